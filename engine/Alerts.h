#pragma once

#include <JuceHeader.h>
#include <functional>

// A user-facing failure: an asynchronous warning box with an empty title and the
// framework's OK button, shown on the message thread whatever thread asks.
void showWarning (const juce::String& message);

// Replaces the warning box (tests, fuzzers and tools must not open windows).
extern std::function<void (const juce::String& message)> warningHook;
