#pragma once

#include <JuceHeader.h>

// Font files of this platform with wide character coverage (Chinese, Japanese,
// Korean, symbols), in the order they are asked for a character the embedded fonts
// lack. Only those present are returned; the set-up installs the first.
juce::Array<juce::File> wideCoverageFontFiles();
