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

// The wanted file when its name is free, else the next free name beside it ("name(2).ext"):
// saves and exports are named to the second, and two within one second must not
// overwrite each other (a host may still be reading the earlier export).
juce::File firstFreeFile (const juce::File& wanted);
