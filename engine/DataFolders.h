#pragma once

#include <JuceHeader.h>

// Computed once at start-up; never created here (Parameters creates the user folders).
extern const juce::File UserDataFolder;
extern const juce::File CommonDataFolder;
extern const juce::File FactoryPresetsFolder;
extern const juce::File ExportsFolder;
extern const juce::File SamplesFolder;
extern const juce::File UserPresetsFolder;
extern const juce::File FavoritesFile;
