#pragma once

#include <JuceHeader.h>

// The user's locale as ISO codes, read from the C library's locale data for the
// user's environment without touching the process's global locale. Empty when the
// environment names no locale or the locale lacks the field.
juce::String userRegionCode();   // ISO 3166 two-letter country, e.g. "CN"
juce::String userLanguageCode(); // ISO 639 language, e.g. "zh"
