#include "Parameters.h"
#include "Core.h"
#include "DataFolders.h"
#include "Tables.h"

#include <algorithm>
#include <climits>

namespace
{
// The leading integer part of an attribute (the framework's rule), saturated to
// the int range so huge values in a file stay well defined.
int readInt (const juce::XmlElement& e, const juce::Identifier& name, int defaultValue = 0)
{
    if (! e.hasAttribute (name))
        return defaultValue;
    const auto* text = e.getStringAttribute (name).toRawUTF8();
    while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n')
        ++text;
    bool negative = false;
    if (*text == '-' || *text == '+')
        negative = *text++ == '-';
    long long v = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        v = std::min<long long> (v * 10 + (*text - '0'), (long long) INT_MAX + 1);
    v = negative ? -v : v;
    return (int) juce::jlimit<long long> (INT_MIN, INT_MAX, v);
}

juce::String localDate (juce::Time t)
{
    return t.formatted ("%Y-%m-%d");
}

// Reads the root element of a preset file with its attributes. Preset files carry
// eight samples; the lists need only the root's attributes, so a large file is not
// parsed whole when its head holds the whole root tag and its tail closes it.
std::unique_ptr<juce::XmlElement> readPresetRoot (const juce::File& file)
{
    constexpr juce::int64 headSize = 8192;
    const auto size = file.getSize();
    if (size > headSize)
    {
        if (auto root = juce::XmlDocument (file).getDocumentElement (true))
        {
            juce::FileInputStream in (file);
            if (in.openedOk() && in.setPosition (size - 256))
            {
                const auto tail = in.readEntireStreamAsString().trimEnd();
                if (tail.endsWith ("</" + root->getTagName() + ">"))
                    return root;
            }
        }
    }
    return juce::parseXML (file);
}

bool sameFile (const PresetInfo& a, const PresetInfo& b)
{
    return a.file == b.file;
}
} // namespace

PresetInfo::PresetInfo (const juce::String& n, const juce::String& f, const juce::String& d, int b, bool isFactory)
    : name (n), file (f), date (d), bpm (b), factory (isFactory)
{
}

bool compareByModificationTime (const juce::File& a, const juce::File& b)
{
    return a.getLastModificationTime().toMilliseconds() > b.getLastModificationTime().toMilliseconds();
}

Parameters::Parameters() : juce::Thread ("parameters")
{
    UserPresetsFolder.createDirectory();
    SamplesFolder.createDirectory();
    ExportsFolder.createDirectory();
    if (! FavoritesFile.exists())
        FavoritesFile.create();

    refreshPresetLists (true);
    scanSampleLibrary();
    startThread();
}

Parameters::~Parameters()
{
    // The pass only fills display data: a processor deleted right after a host's
    // query should not wait for the whole library to be read.
    stopThread (-1);
}

void Parameters::run()
{
}

void Parameters::refreshPresetLists (bool includeFactory)
{
    auto collect = [] (const juce::File& folder, bool factory, auto&& add) {
        if (! folder.isDirectory())
            return;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*.pelmora", juce::File::findFiles))
        {
            const auto& file = entry.getFile();
            auto root = readPresetRoot (file);
            if (root == nullptr)
                continue;
            add (PresetInfo (root->getStringAttribute ("name"), file.getRelativePathFrom (folder),
                             localDate (file.getLastModificationTime()), readInt (*root, "bpm"), factory));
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
    if (preset.file.isEmpty() || ! file.existsAsFile())
        return;
    auto root = juce::parseXML (file);
    if (root == nullptr)
        return;
    readState (*root, core, tree);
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

void Parameters::readState (const juce::XmlElement& root, Core&, juce::AudioProcessorValueTreeState& tree)
{
    if (auto* first = root.getFirstChildElement())
        tree.replaceState (juce::ValueTree::fromXml (*first));

    currentPreset = PresetInfo (root.getStringAttribute ("name"), root.getStringAttribute ("file"),
                                root.getStringAttribute ("date"), readInt (root, "bpm"),
                                root.getBoolAttribute ("factory", false));
    presetBpm = currentPreset.bpm;
    modified = false;
}

void Parameters::scanSampleLibrary()
{
}
