#pragma once

#include <JuceHeader.h>

// The one process-wide settings store, created on first use.
juce::PropertiesFile& getSettings();

// The "bypass" setting as last written: a copy the store keeps up to date on every
// change, so the audio thread never waits on the store's lock (held during saves).
bool getBypassSetting();

// The settings store's options, and the file they resolve to on this platform.
juce::PropertiesFile::Options getSettingsOptions();
juce::File getSettingsFile();
