/*
 * Fixes the locations of the user's and the shared data, and finds unused file names.
 */
#include "DataFolders.h"
#include "PlatformFolders.h"

// The two roots must stay above the rest: constants in one file are initialised from top to
// bottom.
const juce::File UserDataFolder = PlatformFolders::userApplicationData().getChildFile ("Quillmere").getChildFile ("Pelmora");
const juce::File CommonDataFolder = PlatformFolders::commonApplicationData().getChildFile ("Quillmere").getChildFile ("Pelmora");
const juce::File FactoryPresetsFolder = CommonDataFolder.getChildFile ("Presets");
const juce::File ExportsFolder = UserDataFolder.getChildFile ("Exports");
const juce::File SamplesFolder = UserDataFolder.getChildFile ("Samples");
const juce::File UserPresetsFolder = UserDataFolder.getChildFile ("Presets");
const juce::File FavoritesFile = UserDataFolder.getChildFile ("Favorites");

juce::File firstFreeFile (const juce::File& wanted)
{
    // Only a name is chosen, with a number in brackets if needed; nothing is created.
    return wanted.exists() ? wanted.getNonexistentSibling (true) : wanted;
}
