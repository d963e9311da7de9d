#pragma once

#include <JuceHeader.h>

// The one process-wide settings store, created on first use.
juce::PropertiesFile& getSettings();

// The settings store's options, and the file they resolve to on this platform.
juce::PropertiesFile::Options getSettingsOptions();
juce::File getSettingsFile();
