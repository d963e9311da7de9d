/*
 * Checks how preset files on disk become lists in memory, and how loading, favourites and deletion
 * act on those lists. A test writes files into the user and factory folders and then constructs
 * Parameters, or a processor that owns one. Construction scans the folders, so files written later
 * stay unseen until a refresh. An entry is identified by its path relative to its own folder, and
 * the same path may exist on both sides. Favourites are kept in a text file with one factory path
 * per line, which is read at construction and rewritten on changes.
 */
#include <gtest/gtest.h>
#include "LibraryTestHelpers.h"
#include "PluginProcessor.h"
#include "TestHelpers.h"

using namespace library_helpers;

namespace
{
// The match is exact, case included, and null means not listed. The result points into the vector,
// so it must not be used after the list is rebuilt.
const PresetInfo* find (const std::vector<PresetInfo>& list, const juce::String& file)
{
    for (auto& p : list)
        if (p.file == file)
            return &p;
    return nullptr;
}

// Gives the file's content as it stands, so CR LF pairs and a missing final line end can be
// compared exactly.
juce::String bytesOf (const juce::File& f)
{
    juce::MemoryBlock m;
    f.loadFileAsData (m);
    return m.toString();
}

// Names the suite for TEST_F; the set-up comes from the base.
struct PresetLibrary : CleanDataRoot {};
} // namespace

TEST_F (PresetLibrary, ConstructionCreatesTheUserFoldersAndKeepsFavorites)
{
    {
        Parameters params;
        EXPECT_TRUE (UserPresetsFolder.isDirectory());
        EXPECT_TRUE (SamplesFolder.isDirectory());
        EXPECT_TRUE (ExportsFolder.isDirectory());
        ASSERT_TRUE (FavoritesFile.existsAsFile());
        // Favourites start as an empty file, not as a missing one.
        EXPECT_EQ (FavoritesFile.getSize(), 0);
        // With no preset loaded yet, the current preset is a built-in entry, marked as factory and
        // without a date.
        EXPECT_EQ (params.currentPreset.name, "Default");
        EXPECT_EQ (params.currentPreset.file, "Default.pelmora");
        EXPECT_TRUE (params.currentPreset.factory);
        EXPECT_EQ (params.currentPreset.bpm, 120);
        EXPECT_TRUE (params.currentPreset.date.isEmpty());
    }
    // No preset of this name is written here, so the line matches nothing. It must still survive:
    // construction reads the favourites and does not rewrite them.
    writeText (FavoritesFile, "A.pelmora");
    Parameters again;
    EXPECT_EQ (FavoritesFile.loadFileAsString(), "A.pelmora");
}

TEST_F (PresetLibrary, ListsPresetsWithRelativePathsNamesAndTempos)
{
    writePreset (UserPresetsFolder, "Top.pelmora", "Top", "128.5");
    writePreset (UserPresetsFolder, "Sub/x.pelmora", "In a folder", "");
    writePreset (UserPresetsFolder, "Sub/Deeper/y.pelmora", "Deep", "90");
    writeText (UserPresetsFolder.getChildFile ("garbage.pelmora"), "this is not xml");
    // The added byte opens a three-byte UTF-8 sequence that never continues, so a decoder trusting
    // the lead byte would read beyond the data.
    writeText (UserPresetsFolder.getChildFile ("cut-utf8.pelmora"), "<Pelmora name=\"x\"/>").appendData ("\xe2", 1);
    writeText (UserPresetsFolder.getChildFile ("notes.txt"), "<Pelmora name=\"wrong extension\"/>");
    writeText (UserPresetsFolder.getChildFile ("other-root.pelmora"), "<Something name=\"Odd\" bpm=\"77\"/>");
    // A large preset cut off in the middle of its pads does not parse either.
    const auto big = writePreset (UserPresetsFolder, "Big.pelmora", "Big", "100");
    // 400 pads of 66 characters make about 26400 characters, well past the size at which the list
    // reads only a file's head.
    juce::String bigText = "<Pelmora name=\"Big\" bpm=\"100\"><Parameters/>";
    for (int i = 0; i < 400; ++i)
        bigText << "<Pad index=\"0\" sample=\"" << juce::String::repeatedString ("AAAA", 10) << "\"/>";
    writeText (big, bigText + "</Pelmora>");
    // Loses the end of its last pad and the closing root tag. Its head equals that of Big.pelmora,
    // so looking at the head alone would wrongly list it.
    writeText (UserPresetsFolder.getChildFile ("Cut.pelmora"), bigText.substring (0, bigText.length() - 20));
    writePreset (FactoryPresetsFolder, "Kits/F.pelmora", "Factory one", "95");
    // A folder without presets must still show up among the subfolders.
    FactoryPresetsFolder.getChildFile ("Empty Folder").createDirectory();

    Parameters params;
    // Six of the nine files count: Top, the two in subfolders, cut-utf8, other-root and Big. The
    // garbage, the .txt file and the cut preset are left out.
    ASSERT_EQ (params.userPresets.size(), 6u);
    auto* top = find (params.userPresets, "Top.pelmora");
    auto* sub = find (params.userPresets, "Sub/x.pelmora");
    ASSERT_NE (top, nullptr);
    ASSERT_NE (sub, nullptr);
    ASSERT_NE (find (params.userPresets, "Sub/Deeper/y.pelmora"), nullptr);
    ASSERT_NE (find (params.userPresets, "Big.pelmora"), nullptr);
    EXPECT_EQ (find (params.userPresets, "Cut.pelmora"), nullptr);
    EXPECT_EQ (find (params.userPresets, "garbage.pelmora"), nullptr);
    // Ending inside a UTF-8 sequence is read without stepping past the end.
    ASSERT_NE (find (params.userPresets, "cut-utf8.pelmora"), nullptr);
    EXPECT_EQ (find (params.userPresets, "cut-utf8.pelmora")->name, "x");
    // The root's tag is not tested.
    ASSERT_NE (find (params.userPresets, "other-root.pelmora"), nullptr);
    EXPECT_EQ (find (params.userPresets, "other-root.pelmora")->bpm, 77);

    EXPECT_EQ (top->name, "Top");
    EXPECT_EQ (top->bpm, 128);   // the list keeps the raw integer part
    EXPECT_EQ (sub->bpm, 0);     // absent
    EXPECT_EQ (sub->name, "In a folder");
    EXPECT_FALSE (top->factory);
    EXPECT_FALSE (top->favorite);
    EXPECT_EQ (top->date, UserPresetsFolder.getChildFile ("Top.pelmora").getLastModificationTime().formatted ("%Y-%m-%d"));
    EXPECT_EQ (find (params.userPresets, "Big.pelmora")->name, "Big");

    ASSERT_EQ (params.factoryPresets.size(), 1u);
    EXPECT_EQ (params.factoryPresets[0].file, "Kits/F.pelmora");
    EXPECT_TRUE (params.factoryPresets[0].factory);
    EXPECT_EQ (params.factoryPresets[0].bpm, 95);
    juce::StringArray subfolders;
    for (auto& s : params.factorySubfolders)
        subfolders.add (s);
    // Sorted so that the comparison does not depend on the order in which the folders were
    // scanned.
    subfolders.sort (false);
    EXPECT_EQ (subfolders.joinIntoString ("|"), "Empty Folder|Kits");

    // A refresh without the factory side picks up new user files only.
    writePreset (UserPresetsFolder, "Later.pelmora", "Later");
    writePreset (FactoryPresetsFolder, "Later.pelmora", "Later factory");
    // Passing false leaves the factory list at one entry although a second file now exists. The
    // pointers top and sub belong to the old user list and are not used past this point.
    params.refreshPresetLists (false);
    EXPECT_EQ (params.userPresets.size(), 7u);
    EXPECT_EQ (params.factoryPresets.size(), 1u);
}

TEST_F (PresetLibrary, PresetsWithBytesThatAreNotUtf8AreListedAndLoaded)
{
    // A name edited by hand in Latin-1: a small file, and one past the size at which
    // the list reads only the file's head.
    const juce::String head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Pelmora name=\"Caf";
    const juce::String tail = "\" bpm=\"97\"><Parameters><PARAM id=\"MASTER_VOLUME\" value=\"0.4\"/></Parameters>";
    const juce::String pads = juce::String::repeatedString ("<Pad index=\"9\" sample=\"AAAA\"/>", 400);
    for (const bool big : { false, true })
    {
        SCOPED_TRACE (big ? "big" : "small");
        const auto file = UserPresetsFolder.getChildFile (big ? "latin1-big.pelmora" : "latin1.pelmora");
        // The file is built by appending, so remains of an earlier one would end up in front of
        // the header.
        file.deleteFile();
        // No Parameters object has been constructed yet, so the user folder may not exist.
        file.getParentDirectory().createDirectory();
        file.appendText (head);
        // In Latin-1 this is an accented e, but in UTF-8 it announces two more bytes, and a
        // quotation mark follows instead. The name is therefore expected to end in the replacement
        // character U+FFFD.
        file.appendData ("\xe9", 1);
        file.appendText (tail + (big ? pads : juce::String()) + "</Pelmora>");
        // Ties each pass to the path it is meant for: the pads add 400 * 30 = 12000 bytes, and
        // without them the file stays far below 8192.
        ASSERT_EQ (file.getSize() > 8192, big);

        PelmoraAudioProcessor p;
        auto* entry = find (p.parameters.userPresets, file.getFileName());
        ASSERT_NE (entry, nullptr);
        EXPECT_EQ (entry->name, juce::String::fromUTF8 ("Caf\xef\xbf\xbd"));
        EXPECT_EQ (entry->bpm, 97);

        // Listing may stop at the head, but loading needs the whole file, so the odd byte has to
        // be tolerated there too.
        p.parameters.loadPreset (*entry, p, p.parameterTree);
        EXPECT_FLOAT_EQ (p.param (ParamIndex::masterVolume), 0.4f);
        EXPECT_EQ (p.parameters.currentPreset.file, file.getFileName());
    }
}

TEST_F (PresetLibrary, FavoritesMatchExactlyAndFollowTheFactoryList)
{
    writePreset (FactoryPresetsFolder, "A.pelmora", "A");
    writePreset (FactoryPresetsFolder, "Sub/B.pelmora", "B");
    writePreset (FactoryPresetsFolder, "C.pelmora", "C");
    writePreset (UserPresetsFolder, "A.pelmora", "User A");
    // Duplicated line, a line differing in case only, a line naming nothing, mixed line ends.
    writeText (FavoritesFile, "A.pelmora\r\nsub/b.pelmora\nA.pelmora\rMissing.pelmora\r\nC.pelmora");

    Parameters params;
    // Five lines give two favourites: A counts once, "sub/b" differs from "Sub/B" in case, and
    // Missing names no file.
    ASSERT_EQ (params.favoritePresets.size(), 2u);
    EXPECT_TRUE (find (params.factoryPresets, "A.pelmora")->favorite);
    EXPECT_FALSE (find (params.factoryPresets, "Sub/B.pelmora")->favorite);
    EXPECT_TRUE (find (params.factoryPresets, "C.pelmora")->favorite);
    // The user preset has the same relative path as a favourite, but the favourites file refers to
    // the factory side only.
    EXPECT_FALSE (find (params.userPresets, "A.pelmora")->favorite);
    EXPECT_NE (find (params.favoritePresets, "A.pelmora"), nullptr);
    EXPECT_NE (find (params.favoritePresets, "C.pelmora"), nullptr);

    // Rewriting drops lines naming no factory preset; CR LF between lines, none at the end.
    EXPECT_TRUE (params.writeFavorites());
    const auto expectedPair = bytesOf (FavoritesFile);
    // Either order is accepted, because the factory list follows the folder scan and the
    // favourites follow that list.
    EXPECT_TRUE (expectedPair == "A.pelmora\r\nC.pelmora" || expectedPair == "C.pelmora\r\nA.pelmora") << expectedPair;

    params.removeFavorite (*find (params.factoryPresets, "A.pelmora"));
    EXPECT_FALSE (find (params.factoryPresets, "A.pelmora")->favorite);
    // Removing a favourite rewrites the file at once, with no separate call to writeFavorites().
    EXPECT_EQ (bytesOf (FavoritesFile), "C.pelmora");

    params.addFavorite (*find (params.factoryPresets, "Sub/B.pelmora"));
    EXPECT_TRUE (find (params.factoryPresets, "Sub/B.pelmora")->favorite);
    EXPECT_TRUE (find (params.favoritePresets, "Sub/B.pelmora")->favorite);
    // An added favourite goes to the end of the list and of the file.
    EXPECT_EQ (bytesOf (FavoritesFile), "C.pelmora\r\nSub/B.pelmora");

    // A user preset never becomes a favourite.
    params.addFavorite (*find (params.userPresets, "A.pelmora"));
    EXPECT_EQ (params.favoritePresets.size(), 2u);

    params.removeFavorite (*find (params.factoryPresets, "C.pelmora"));
    params.removeFavorite (*find (params.factoryPresets, "Sub/B.pelmora"));
    EXPECT_TRUE (params.favoritePresets.empty());
    // Removing the last favourite empties the file but does not delete it.
    EXPECT_TRUE (FavoritesFile.existsAsFile());
    EXPECT_EQ (FavoritesFile.getSize(), 0);

    // Read back at the next start, in the factory list's order.
    params.addFavorite (*find (params.factoryPresets, "Sub/B.pelmora"));
    Parameters next;
    ASSERT_EQ (next.favoritePresets.size(), 1u);
    EXPECT_EQ (next.favoritePresets[0].file, "Sub/B.pelmora");
}

TEST_F (PresetLibrary, LoadingReadsTheEntrysOwnFolder)
{
    using testing_helpers::setParam;
    // Both files have the same relative path, so only the entry's factory flag can tell which
    // folder to read. The volumes 0.5 and 1.5 show which file was used.
    writePreset (FactoryPresetsFolder, "Same.pelmora", "Factory", "100", 0.5f);
    writePreset (UserPresetsFolder, "Same.pelmora", "User", "110", 1.5f);
    writeText (UserPresetsFolder.getChildFile ("Broken.pelmora"), "<Pelmora name=\"x\"><Parameters>");

    PelmoraAudioProcessor p;
    auto& params = p.parameters;
    ASSERT_NE (find (params.factoryPresets, "Same.pelmora"), nullptr);
    ASSERT_NE (find (params.userPresets, "Same.pelmora"), nullptr);

    // Set by hand to show that a successful load clears it.
    params.modified = true;
    params.loadPreset (*find (params.factoryPresets, "Same.pelmora"), p, p.parameterTree);
    EXPECT_FLOAT_EQ (p.param (ParamIndex::masterVolume), 0.5f);
    EXPECT_EQ (params.currentPreset.name, "Factory");
    EXPECT_TRUE (params.currentPreset.factory);
    EXPECT_EQ (params.currentPreset.file, "Same.pelmora");
    EXPECT_EQ (params.currentPreset.date, find (params.factoryPresets, "Same.pelmora")->date);
    EXPECT_FALSE (params.modified);

    params.loadPreset (*find (params.userPresets, "Same.pelmora"), p, p.parameterTree);
    EXPECT_FLOAT_EQ (p.param (ParamIndex::masterVolume), 1.5f);
    EXPECT_FALSE (params.currentPreset.factory);
    EXPECT_EQ (params.currentPreset.bpm, 110);

    // A file that is gone or does not parse changes nothing.
    setParam (p, ParamIndex::masterVolume, 0.75f);
    // Neither file is in the user list, one being absent and the other not parsing, so the entries
    // are built by hand.
    params.loadPreset (PresetInfo ("Gone", "Gone.pelmora", {}, 90, false), p, p.parameterTree);
    params.loadPreset (PresetInfo ("Broken", "Broken.pelmora", {}, 90, false), p, p.parameterTree);
    EXPECT_FLOAT_EQ (p.param (ParamIndex::masterVolume), 0.75f);
    EXPECT_EQ (params.currentPreset.name, "User");
    EXPECT_TRUE (params.modified);
}

TEST_F (PresetLibrary, ProcessorStartsFromTheFactoryDefaultWhenInstalled)
{
    {
        PelmoraAudioProcessor p;
        auto* volume = p.getParameter (ParamIndex::masterVolume);
        // Without a default preset on disk, the parameter keeps its own default.
        EXPECT_FLOAT_EQ (volume->getValue(), volume->getDefaultValue());
        EXPECT_EQ (p.parameters.currentPreset.name, "Default");
        EXPECT_EQ (p.parameters.currentPreset.bpm, 120);
        EXPECT_TRUE (p.parameters.currentPreset.factory);
        EXPECT_TRUE (p.parameters.currentPreset.date.isEmpty());
    }
    // Name and tempo differ on purpose from the built-in "Default" and 120, so the checks below
    // can tell whether they came from the file or from the entry.
    writePreset (FactoryPresetsFolder, "Default.pelmora", "House Kit", "124", 0.25f);
    PelmoraAudioProcessor p;
    EXPECT_FLOAT_EQ (p.param (ParamIndex::masterVolume), 0.25f);
    // The list entry replaces what the reader took from the file's root.
    EXPECT_EQ (p.parameters.currentPreset.name, "Default");
    EXPECT_EQ (p.parameters.currentPreset.bpm, 120);
    EXPECT_TRUE (p.parameters.currentPreset.factory);
    // Loading the default during construction must not count as an edit.
    EXPECT_FALSE (p.parameters.modified);
}

TEST_F (PresetLibrary, DeletingActsOnListedUserPresetsOnly)
{
    const auto listed = writePreset (UserPresetsFolder, "Mine.pelmora", "Mine");
    const auto factory = writePreset (FactoryPresetsFolder, "Mine.pelmora", "Factory");
    Parameters params;
    // Written after the scan, so it exists on disk but not in the list.
    const auto unlisted = writePreset (UserPresetsFolder, "New.pelmora", "Not yet listed");

    // Deletion goes by the list and not by the disk: an unknown entry is refused and its file
    // stays.
    EXPECT_FALSE (params.deleteUserPreset (PresetInfo ("x", "New.pelmora", {}, 0, false)));
    EXPECT_TRUE (unlisted.existsAsFile());
    EXPECT_TRUE (factory.existsAsFile());
    EXPECT_EQ (params.userPresets.size(), 1u);

    {
        // A deletion that fails keeps its entry.
        ReadOnlyFolder locked (UserPresetsFolder);
        // Skipped where the folder cannot be made read-only. The enclosing block ends the lock
        // before the next deletion, which has to succeed.
        if (locked.works())
        {
            EXPECT_FALSE (params.deleteUserPreset (params.userPresets[0]));
            EXPECT_TRUE (listed.existsAsFile());
            EXPECT_EQ (params.userPresets.size(), 1u);
        }
    }

    EXPECT_TRUE (params.deleteUserPreset (params.userPresets[0]));
    EXPECT_FALSE (listed.existsAsFile());
    EXPECT_TRUE (params.userPresets.empty());
    // The factory file of the same name must survive the deletion of the user's.
    EXPECT_TRUE (factory.existsAsFile());
}
