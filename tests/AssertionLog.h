#pragma once

// Counts the framework's assertion failures while it is the current logger. They
// are logged only in builds with JUCE_LOG_ASSERTIONS (the sanitizer build); every
// message is still printed.
#include <JuceHeader.h>

#include <atomic>
#include <cstdio>
#include <functional>

struct AssertionLog : juce::Logger
{
    AssertionLog() { juce::Logger::setCurrentLogger (this); }
    ~AssertionLog() override { juce::Logger::setCurrentLogger (nullptr); }

    void logMessage (const juce::String& message) override
    {
        std::fprintf (stderr, "%s\n", message.toRawUTF8());
        if (message.contains ("JUCE Assertion failure"))
        {
            ++failures;
            if (onFailure)
                onFailure (message);
        }
    }

    std::atomic<int> failures { 0 };
    std::function<void (const juce::String&)> onFailure;
};
