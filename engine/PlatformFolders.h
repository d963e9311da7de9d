#pragma once

#include <JuceHeader.h>

// Where this platform keeps per-user and machine-wide application data.
// PELMORA_DATA_ROOT (read once, at start) moves everything under one folder,
// so tests and trial runs never touch a real user's files.
namespace PlatformFolders
{
// The per-user application-data folder ($XDG_CONFIG_HOME, else ~/.config).
juce::File userApplicationData();
// The machine-wide application-data folder (/opt).
juce::File commonApplicationData();
// The folder that holds the settings store's company folder.
juce::File settingsParent();
} // namespace PlatformFolders
