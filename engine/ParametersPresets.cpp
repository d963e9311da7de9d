/*
 * Keeps the user, factory and favourite lists in step with the preset folders and the favourites
 * file. A list entry holds only display data and a path relative to its folder, so loading reads
 * the file again and hands it to readState. Favourites are stored as factory-relative paths and
 * become entries again by matching them against the scanned factory files.
 */
#include "Parameters.h"
#include "ParametersSupport.h"
#include "SafeXml.h"
#include "Alerts.h"
#include "Core.h"
#include "CrashReport.h"
#include "DataFolders.h"
#include "SampleLimits.h"
#include "Tables.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>


// The preset lists and the favourites.
using namespace ParametersSupport;

// With includeFactory false only userPresets is rebuilt, which is enough after a save. Iterators
// into a rebuilt list do not survive the call.
void Parameters::refreshPresetLists (bool includeFactory)
{
    auto collect = [] (const juce::File& folder, bool factory, auto&& add) {
        if (! folder.isDirectory())
            return;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*.pelmora", juce::File::findFiles))
        {
            const auto& file = entry.getFile();
            auto root = readPresetRoot (file, entry.getFileSize());
            if (root == nullptr)
                continue;
            add (PresetInfo (root->getStringAttribute ("name"), file.getRelativePathFrom (folder),
                             localDate (entry.getModificationTime()), readInt (*root, "bpm"), factory));
        }
    };

    userPresets.clear();
    collect (UserPresetsFolder, false, [this] (PresetInfo info) { userPresets.push_back (std::move (info)); });

    if (! includeFactory)
        return;

    const auto lines = juce::StringArray::fromLines (FavoritesFile.loadFileAsString());
    factoryPresets.clear();
    favoritePresets.clear();
    collect (FactoryPresetsFolder, true, [this, &lines] (PresetInfo info) {
        // The match is case-sensitive and on the whole relative path. A line without a scanned
        // factory file gives no entry, so the next writeFavorites drops it.
        if (lines.contains (info.file, false))
        {
            info.favorite = true;
            favoritePresets.push_back (info);
        }
        factoryPresets.push_back (std::move (info));
    });

    factorySubfolders.clear();
    if (FactoryPresetsFolder.isDirectory())
        for (const auto& entry : juce::RangedDirectoryIterator (FactoryPresetsFolder, false, "*", juce::File::findDirectories))
            factorySubfolders.push_back (entry.getFile().getRelativePathFrom (FactoryPresetsFolder));
}

void Parameters::loadPreset (PresetInfo preset, Core& core, juce::AudioProcessorValueTreeState& tree)
{
    const auto folder = preset.factory ? FactoryPresetsFolder : UserPresetsFolder;
    const auto file = folder.getChildFile (preset.file);
    if (preset.file.isEmpty() || ! file.isAChildOf (folder) || ! file.existsAsFile())
        return;
    auto root = parseXmlFile (file);
    if (root == nullptr)
        return;
    readState (*root, core, tree);
    // readState has just filled currentPreset from the document, whose file form carries no file,
    // date or factory attributes. Without the list entry put back here, a later save would not
    // find the file to overwrite.
    currentPreset = preset;
    presetBpm = preset.bpm;
}

void Parameters::addFavorite (PresetInfo preset)
{
    // Favourites exist only for factory presets.
    if (! preset.factory)
        return;
    for (auto& p : factoryPresets)
        if (sameFile (p, preset))
        {
            p.favorite = true;
            break;
        }
    preset.favorite = true;
    favoritePresets.push_back (preset);
    writeFavorites();
}

// Taken by value so that a caller may pass an element of favoritePresets: erasing moves elements,
// and a reference could change during the comparison.
void Parameters::removeFavorite (PresetInfo preset)
{
    for (auto& p : factoryPresets)
        if (sameFile (p, preset))
        {
            p.favorite = false;
            break;
        }
    favoritePresets.erase (std::remove_if (favoritePresets.begin(), favoritePresets.end(),
                                           [&] (const PresetInfo& p) { return sameFile (p, preset); }),
                           favoritePresets.end());
    writeFavorites();
}

bool Parameters::writeFavorites()
{
    juce::StringArray lines;
    for (const auto& p : favoritePresets)
        lines.add (p.file);
    return FavoritesFile.replaceWithText (lines.joinIntoString ("\n"), false, false, "\r\n");
}

bool Parameters::deleteUserPreset (PresetInfo preset)
{
    const auto it = std::find_if (userPresets.begin(), userPresets.end(),
                                  [&] (const PresetInfo& p) { return sameFile (p, preset); });
    if (it == userPresets.end())
        return false;

    // The path comes from the listed entry, not the argument. deleteFile also succeeds when the
    // file is already gone, so a stale entry is removed too.
    const auto file = UserPresetsFolder.getChildFile (it->file);
    if (! file.isAChildOf (UserPresetsFolder) || ! file.hasFileExtension ("pelmora") || file.isDirectory())
        return false;
    // A file that could not be deleted stays listed, so the list never hides a
    // preset that is still on disk.
    if (! file.deleteFile())
        return false;
    userPresets.erase (it);
    return true;
}
