// The preset browser built alone on a real processor over real preset files in the
// test's data root: sorting, the tree's lists and sub-folder filter, loading on
// selection (once), syncing to the current preset, favourites against the file's
// bytes, deleting through the confirmation (also the real alert), the rows' play
// buttons, and a picture of the panel.
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "DataFolders.h"
#include "EditorTestSupport.h"
#include "FolderTreeViewItem.h"
#include "LibraryTestHelpers.h"
#include "LookAndFeel.h"
#include "PresetLoadPanel.h"

using namespace editor_testing;
using library_helpers::writePreset;

namespace
{
// One preset to write to disk. The path is relative to the factory or user folder, and the display
// name may differ from the file name: "u1.pelmora" shows as "zed", so a mix-up of the two is
// noticed.
struct PresetFile
{
    bool factory;
    const char* file;
    const char* name;
    const char* bpm;
    float volume; // a distinct master volume tells which preset was loaded
};

// The values are picked to separate cases: lower-case "brushes" sorts after "Default", "MoreKits"
// contains "Kits", "Break" has a tempo of 0, and "sub/u3.pelmora" lies in a user sub-folder.
const PresetFile presetFiles[] = {
    { true, "Default.pelmora", "Default", "120", 1.0f },
    { true, "Kits/Acoustic.pelmora", "Acoustic", "96", 0.2f },
    { true, "Kits/808.pelmora", "808", "140", 0.3f },
    { true, "MoreKits/brushes.pelmora", "brushes", "70", 0.4f },
    { true, "Loops/Break.pelmora", "Break", "0", 0.5f },
    { false, "u1.pelmora", "zed", "110", 0.6f },
    { false, "u2.pelmora", "Alpha", "128", 0.7f },
    { false, "sub/u3.pelmora", "Mid", "90", 0.8f },
};

// Fresh preset folders and a processor that has read them, with the browser on it.
struct PresetBrowser : library_helpers::CleanDataRoot
{
    // The order matters: the folders are cleaned, then the presets and favourites are written, and
    // only then is the processor made, since it reads them as it is built. The panel comes last
    // because it shows the processor's lists.
    void SetUp() override
    {
        CleanDataRoot::SetUp();
        // One fixed date for every file, so the Date column reads the same on every run;
        // noon keeps it the same day in any time zone.
        for (const auto& p : presetFiles)
            writePreset (p.factory ? FactoryPresetsFolder : UserPresetsFolder, p.file, p.name, p.bpm, p.volume)
                .setLastModificationTime (juce::Time (2024, 4, 17, 12, 0));
        FavoritesFile.getParentDirectory().createDirectory();
        // Starts with "Break" as the one favourite. The explicit line ending matches the CRLF the
        // favourites test later expects byte for byte.
        FavoritesFile.replaceWithText ("Loops/Break.pelmora", false, false, "\r\n");
        processor = std::make_unique<PelmoraAudioProcessor>();
        panel = std::make_unique<PresetLoadPanel> (*processor, processor->parameterTree);
        panel->setVisible (true); // hit-testing finds only visible components
        dispatchMessages();       // the tree's first selection and the header's sort
    }

    // The panel refers to the processor and its parameter tree, so it must go first; the data
    // folders are cleaned up once neither is left.
    void TearDown() override
    {
        panel.reset();
        processor.reset();
        CleanDataRoot::TearDown();
    }

    Parameters& parameters() { return processor->parameters; }
    float masterVolume() { return processor->parameterTree.getRawParameterValue ("MASTER_VOLUME")->load(); }
    // The host-facing setter takes a normalised 0 to 1 value, so the volume is divided by its top
    // of 2: 1.5 is sent as 0.75 and masterVolume() reads 1.5 again.
    void setMasterVolume (float v) { processor->parameterTree.getParameter ("MASTER_VOLUME")->setValueNotifyingHost (v / 2.0f); }

    // Names in the order the rows show them, read from the list behind the table and not from its
    // painted cells.
    juce::StringArray shownNames() const
    {
        juce::StringArray names;
        for (const auto& p : panel->visiblePresets)
            names.add (p.name);
        return names;
    }

    // Gives -1 when the name is not in the current list. Rows move with each sort or change of
    // list, so look the row up again after either.
    int rowOf (const juce::String& name) const { return shownNames().indexOf (name); }

    // root is one of the PresetBrowserRoots values, used as the position under the hidden root
    // item. Leaving out sub gives the top-level entry; otherwise sub is the position of a folder
    // below it.
    juce::TreeViewItem* treeItem (int root, int sub = -1)
    {
        auto* item = panel->rootItem->getSubItem (root);
        return sub < 0 ? item : item->getSubItem (sub);
    }

    // Selects a tree item as a click does and lets its message arrive.
    void chooseInTree (int root, int sub = -1)
    {
        treeItem (root, sub)->setSelected (true, true, juce::sendNotification);
        dispatchMessages();
    }

    // The header reports a new sort asynchronously, so the rows are in their new order only once
    // the messages have run.
    void sortBy (int column, bool forwards)
    {
        panel->table.getHeader().setSortColumnId (column, forwards);
        dispatchMessages();
    }

    juce::Component* cell (int column, int row) { return panel->table.getCellComponent (column, row); }

    // Clicks through the panel at the cell's centre, so the event takes the same hit-testing route
    // as a mouse click. The assertion leaves just this helper, not the calling test.
    void clickCell (int column, int row)
    {
        auto* c = cell (column, row);
        ASSERT_NE (c, nullptr) << "column " << column << " row " << row;
        click (*panel, panel->getLocalPoint (c, c->getLocalBounds().getCentre()));
    }

    // Declared before the panel, so it is destroyed after it. The processor likewise outlives the
    // panel if TearDown has not already reset both.
    SharedLookAndFeel laf;
    std::unique_ptr<PelmoraAudioProcessor> processor;
    std::unique_ptr<PresetLoadPanel> panel;
};

PresetInfo entry (const char* name, int bpm, const char* date)
{
    return PresetInfo (name, juce::String (name) + ".pelmora", date, bpm, false);
}
} // namespace

TEST (PresetBrowserSort, ComparatorByKeyAndDirection)
{
    using P = PresetLoadPanel;
    // less tells whether a must come strictly before b. Equal keys have to give false in both
    // directions, since a sort needs a strict order; "backwards" is therefore not simply the
    // negated forward result.
    struct Case
    {
        int column;
        bool forwards;
        PresetInfo a, b;
        bool less;
    };
    const Case cases[] = {
        { P::nameColumn, true, entry ("Apple", 1, ""), entry ("Banana", 1, ""), true },
        { P::nameColumn, false, entry ("Apple", 1, ""), entry ("Banana", 1, ""), false },
        { P::nameColumn, false, entry ("Banana", 1, ""), entry ("Apple", 1, ""), true },
        { P::nameColumn, true, entry ("Zulu", 1, ""), entry ("alpha", 1, ""), true }, // upper case first
        { P::nameColumn, true, entry ("alpha", 1, ""), entry ("Zulu", 1, ""), false },
        { P::nameColumn, true, entry ("Same", 1, ""), entry ("Same", 2, ""), false },
        { P::nameColumn, false, entry ("Same", 1, ""), entry ("Same", 2, ""), false },
        { P::bpmColumn, true, entry ("x", 90, ""), entry ("y", 100, ""), true }, // numbers, not text
        { P::bpmColumn, false, entry ("x", 90, ""), entry ("y", 100, ""), false },
        { P::bpmColumn, true, entry ("x", 0, ""), entry ("y", 0, ""), false },
        { P::dateColumn, true, entry ("x", 1, "2023-12-31"), entry ("y", 1, "2024-01-02"), true },
        { P::dateColumn, false, entry ("x", 1, "2023-12-31"), entry ("y", 1, "2024-01-02"), false },
        { P::dateColumn, true, entry ("x", 1, ""), entry ("y", 1, "2024-01-02"), true },
        { P::playColumn, true, entry ("a", 1, ""), entry ("b", 2, ""), false },
        { P::actionColumn, true, entry ("a", 1, ""), entry ("b", 2, ""), false },
        { 0, true, entry ("a", 1, ""), entry ("b", 2, ""), false }, // no sort column
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("column " + juce::String (c.column) + (c.forwards ? " forwards " : " backwards ") + c.a.name
                      + " / " + c.b.name);
        // presetLess is called without a panel, so the ordering is tested apart from the header
        // and the table.
        EXPECT_EQ (P::presetLess (c.a, c.b, c.column, c.forwards), c.less);
    }
}

TEST_F (PresetBrowser, HeaderSortIsStableAndFollowsTheCurrentPreset)
{
    chooseInTree (PresetBrowserRoots::factory);
    EXPECT_EQ (shownNames(), juce::StringArray ({ "808", "Acoustic", "Break", "Default", "brushes" }));
    // "Default" is the current preset of a new processor, so its row is the one to be selected
    // after each sort, wherever it moves.
    EXPECT_EQ (panel->table.getSelectedRow(), rowOf ("Default")) << "the header's sort selects the current preset";

    sortBy (PresetLoadPanel::nameColumn, false);
    EXPECT_EQ (shownNames(), juce::StringArray ({ "brushes", "Default", "Break", "Acoustic", "808" }));
    EXPECT_EQ (panel->table.getSelectedRow(), rowOf ("Default"));

    // By number the tempos run 0, 70, 96, 120, 140; compared as text, "120" and "140" would come
    // before "70".
    sortBy (PresetLoadPanel::bpmColumn, true);
    EXPECT_EQ (shownNames(), juce::StringArray ({ "Break", "brushes", "Acoustic", "Default", "808" }));
    EXPECT_EQ (panel->table.getSelectedRow(), rowOf ("Default"));

    // Equal keys keep the order they had.
    panel->visiblePresets = { entry ("b", 120, ""), entry ("a", 100, ""), entry ("c", 120, ""), entry ("d", 120, "") };
    // The header is still on bpm forwards: "a" with 100 goes first, and b, c and d, equal at 120,
    // stay in their order.
    panel->sortPresets();
    EXPECT_EQ (shownNames(), juce::StringArray ({ "a", "b", "c", "d" }));
    sortBy (PresetLoadPanel::bpmColumn, false);
    // Backwards puts the 120s first but still as b, c, d. Reversing the forward result would have
    // given d, c, b, a.
    EXPECT_EQ (shownNames(), juce::StringArray ({ "b", "c", "d", "a" }));
    EXPECT_EQ (panel->table.getNumRows(), 4);
}

TEST_F (PresetBrowser, TreeShowsEachListAndFiltersSubfoldersBySubstring)
{
    const auto& folders = parameters().factorySubfolders;
    // The tree has one child per factory sub-folder, in the same order, which lets the cases below
    // use an index into the list as a tree position.
    ASSERT_EQ (treeItem (PresetBrowserRoots::factory)->getNumSubItems(), (int) folders.size());
    EXPECT_EQ (panel->rootItem->getNumSubItems(), 3);
    EXPECT_FALSE (panel->treeView.isRootItemVisible());
    EXPECT_NE (dynamic_cast<FolderTreeViewItem*> (treeItem (PresetBrowserRoots::user)), nullptr);

    // Compares by file and sorts first, so the result does not depend on how the table is sorted
    // at the moment.
    auto filesOf = [] (const std::vector<PresetInfo>& presets)
    {
        juce::StringArray files;
        for (const auto& p : presets)
            files.add (p.file);
        files.sort (false);
        return files;
    };
    struct Case
    {
        const char* folder;
        juce::StringArray files;
    };
    const Case cases[] = {
        { "Kits", { "Kits/808.pelmora", "Kits/Acoustic.pelmora", "MoreKits/brushes.pelmora" } }, // inside "MoreKits" too
        { "MoreKits", { "MoreKits/brushes.pelmora" } },
        { "Loops", { "Loops/Break.pelmora" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.folder);
        const int index = (int) (std::find (folders.begin(), folders.end(), juce::String (c.folder)) - folders.begin());
        // A folder missing from the list gives an index equal to its size, which stops the test
        // before a tree item that does not exist is used.
        ASSERT_LT (index, (int) folders.size());
        chooseInTree (PresetBrowserRoots::factory, index);
        EXPECT_EQ (filesOf (panel->visiblePresets), c.files);
    }
    EXPECT_EQ (filesOf (PresetLoadPanel::inSubfolder (parameters().factoryPresets, {})),
               filesOf (parameters().factoryPresets)) << "an empty folder name keeps the whole list";

    chooseInTree (PresetBrowserRoots::favorites);
    EXPECT_EQ (shownNames(), juce::StringArray ({ "Break" }));
    chooseInTree (PresetBrowserRoots::user);
    // The user list takes in presets from sub-folders too: "Mid" comes from "sub/u3.pelmora".
    EXPECT_EQ (shownNames(), juce::StringArray ({ "Alpha", "Mid", "zed" }));

    // A message from an item that has lost the selection since it was sent is dropped.
    treeItem (PresetBrowserRoots::favorites)->setSelected (true, true, juce::sendNotification);
    // Selected silently, so the one message waiting is the favourites item's. Were it obeyed, the
    // table would show "Break" while the tree shows the user list.
    treeItem (PresetBrowserRoots::user)->setSelected (true, true, juce::dontSendNotification);
    dispatchMessages();
    EXPECT_EQ (shownNames(), juce::StringArray ({ "Alpha", "Mid", "zed" }));
}

TEST_F (PresetBrowser, SyncSelectsTheCurrentPresetsListAndRowWithoutLoading)
{
    struct Case
    {
        const char* file;
        int root;
    };
    const Case cases[] = { { "Kits/808.pelmora", PresetBrowserRoots::factory }, { "sub/u3.pelmora", PresetBrowserRoots::user } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        PresetInfo current;
        for (const auto& list : { parameters().factoryPresets, parameters().userPresets })
            for (const auto& p : list)
                if (p.file == c.file)
                    current = p;
        ASSERT_EQ (current.file, c.file);
        // Set directly, without loading, so the processor still holds other sound settings and a
        // load by the browser would be visible.
        parameters().currentPreset = current;
        // No preset file has a volume of 1.5; loading "808" would make it 0.3 and "Mid" 0.8.
        setMasterVolume (1.5f);

        // As the editor opens: a new browser, synced before its own first messages arrive.
        panel = std::make_unique<PresetLoadPanel> (*processor, processor->parameterTree);
        panel->syncToCurrentPreset (true);
        // The new panel's own first messages arrive after the sync and must not undo the selection
        // it made.
        dispatchMessages();

        EXPECT_TRUE (treeItem (c.root)->isSelected());
        EXPECT_EQ (panel->treeView.getNumSelectedItems(), 1);
        const int row = panel->table.getSelectedRow();
        // The row is -1 with nothing selected, so it is checked before it is used as an index.
        ASSERT_TRUE (juce::isPositiveAndBelow (row, (int) panel->visiblePresets.size()));
        EXPECT_EQ (panel->visiblePresets[(size_t) row].file, current.file);
        EXPECT_EQ (panel->table.getNumSelectedRows(), 1);
        // Both presets lie in sub-folders, yet the sync shows the whole factory or user list, not
        // the folder's part of it.
        EXPECT_EQ (panel->visiblePresets.size(),
                   (c.root == PresetBrowserRoots::factory ? parameters().factoryPresets : parameters().userPresets).size());
        EXPECT_EQ (panel->nameLabel.getText(), current.name);
        EXPECT_EQ (panel->bpmLabel.getText(), "Bpm " + juce::String (current.bpm));
        EXPECT_FLOAT_EQ (masterVolume(), 1.5f) << "nothing was loaded";
    }
}

TEST_F (PresetBrowser, SelectingARowLoadsItOnceAndTheArrowsWrapAround)
{
    chooseInTree (PresetBrowserRoots::factory);
    const int breakRow = rowOf ("Break");
    // Selecting a row loads its preset within the call, so no messages need to run before the
    // checks. The volume 0.5 belongs to "Break" alone.
    panel->table.selectRow (breakRow);
    EXPECT_EQ (parameters().currentPreset.file, "Loops/Break.pelmora");
    EXPECT_NEAR (masterVolume(), 0.5f, 1e-6);
    EXPECT_EQ (panel->bpmLabel.getText(), "Bpm 0");
    EXPECT_EQ (panel->nameLabel.getText(), "Break");

    // Marks the state: a second load would put the volume back to 0.5.
    setMasterVolume (1.5f);
    panel->table.selectRow (breakRow);
    EXPECT_FLOAT_EQ (masterVolume(), 1.5f) << "the loaded row selected again loads nothing";

    const int n = (int) panel->visiblePresets.size();
    // The list has five rows, so next goes from row 4 to row 0 and previous from row 0 back to row
    // 4.
    panel->table.selectRow (n - 1);
    panel->selectNextPreset();
    EXPECT_EQ (panel->table.getSelectedRow(), 0);
    EXPECT_EQ (parameters().currentPreset.name, panel->visiblePresets[0].name);
    panel->selectPreviousPreset();
    EXPECT_EQ (panel->table.getSelectedRow(), n - 1);
    EXPECT_EQ (parameters().currentPreset.name, panel->visiblePresets[(size_t) n - 1].name);

    panel->table.deselectAllRows();
    // With no row selected, previous starts from the end of the list.
    panel->selectPreviousPreset();
    EXPECT_EQ (panel->table.getSelectedRow(), n - 1);

    // An unreadable preset leaves the engine as it was, but the labels show the row.
    FactoryPresetsFolder.getChildFile ("Kits/808.pelmora").replaceWithText ("not xml");
    // The file was spoiled after the processor had listed it, so its row is still there and the
    // fault shows only on loading.
    const auto before = parameters().currentPreset.file;
    panel->table.selectRow (rowOf ("808"));
    EXPECT_EQ (parameters().currentPreset.file, before);
    EXPECT_EQ (panel->nameLabel.getText(), "808");

    panel->visiblePresets.clear();
    // The table has to learn that its list is now empty. The arrows must then select nothing
    // rather than wrap around within zero rows.
    panel->refreshTable();
    panel->selectNextPreset();
    panel->selectPreviousPreset();
    EXPECT_EQ (panel->table.getSelectedRow(), -1);
}

TEST_F (PresetBrowser, HeartsWriteTheFavouritesFile)
{
    chooseInTree (PresetBrowserRoots::factory);
    const auto before = shownNames();
    // The global ToggleButton is meant, not JUCE's. Factory and favourites rows carry this heart,
    // while user rows have a plain ::Button that deletes; the casts tell the two apart.
    auto* heart = dynamic_cast<::ToggleButton*> (cell (PresetLoadPanel::actionColumn, rowOf ("Break")));
    ASSERT_NE (heart, nullptr);
    EXPECT_TRUE (heart->getToggleState());
    EXPECT_EQ (dynamic_cast<::Button*> (cell (PresetLoadPanel::actionColumn, rowOf ("Break"))), nullptr);

    clickCell (PresetLoadPanel::actionColumn, rowOf ("Acoustic"));
    clickCell (PresetLoadPanel::actionColumn, rowOf ("808"));
    // New favourites are appended in the order of the clicks, not in table order, with CRLF
    // between entries and none after the last.
    EXPECT_EQ (FavoritesFile.loadFileAsString(), "Loops/Break.pelmora\r\nKits/Acoustic.pelmora\r\nKits/808.pelmora");
    EXPECT_EQ (shownNames(), before) << "favouriting leaves the factory list as it is";
    EXPECT_TRUE (panel->visiblePresets[(size_t) rowOf ("808")].favorite);
    EXPECT_TRUE (dynamic_cast<::ToggleButton*> (cell (PresetLoadPanel::actionColumn, rowOf ("808")))->getToggleState());

    chooseInTree (PresetBrowserRoots::favorites);
    EXPECT_EQ (shownNames(), juce::StringArray ({ "808", "Acoustic", "Break" }));
    clickCell (PresetLoadPanel::actionColumn, rowOf ("Acoustic"));
    EXPECT_EQ (shownNames(), juce::StringArray ({ "808", "Break" })) << "un-favouriting here removes the row at once";
    // Removing an entry from the middle closes the gap and keeps the order of the others.
    EXPECT_EQ (FavoritesFile.loadFileAsString(), "Loops/Break.pelmora\r\nKits/808.pelmora");
    // The processor's own factory list has to follow, not just the rows on show: "Break" and "808"
    // are left as favourites.
    for (const auto& p : parameters().factoryPresets)
        EXPECT_EQ (p.favorite, p.file != "Kits/Acoustic.pelmora" && p.file != "Default.pelmora"
                                   && p.file != "MoreKits/brushes.pelmora") << p.file;
}

TEST_F (PresetBrowser, DeleteActsOnThePresetClickedEvenAfterAResort)
{
    int overlays = 0;
    // Counts open overlays: 1 while a question waits for its answer, 0 once it has been given. A
    // missed or doubled hide would show as another number.
    panel->showOverlay = [&] { ++overlays; };
    panel->hideOverlay = [&] { --overlays; };
    juce::String question;
    PresetLoadPanel::Answer pending;
    // Takes the place of the alert and keeps the answer callback, so the test decides when the
    // reply comes and what happens in between.
    panel->confirmDelete = [&] (const juce::String& q, PresetLoadPanel::Answer a)
    {
        question = q;
        pending = std::move (a);
    };

    chooseInTree (PresetBrowserRoots::user);
    EXPECT_NE (dynamic_cast<::Button*> (cell (PresetLoadPanel::actionColumn, 0)), nullptr);
    EXPECT_EQ (dynamic_cast<::ToggleButton*> (cell (PresetLoadPanel::actionColumn, 0)), nullptr);

    // Cancelled: only the overlay goes.
    clickCell (PresetLoadPanel::actionColumn, rowOf ("Alpha"));
    EXPECT_EQ (question, "Are you sure you want to permanently delete this preset?");
    EXPECT_EQ (overlays, 1);
    ASSERT_TRUE (pending);
    // Emptying pending before the call means a later non-empty check proves that a new question
    // was asked, and that no answer is given twice.
    std::exchange (pending, nullptr) (false);
    EXPECT_EQ (overlays, 0);
    EXPECT_TRUE (UserPresetsFolder.getChildFile ("u2.pelmora").existsAsFile());
    EXPECT_EQ (parameters().userPresets.size(), 3u);

    // Asked about "Alpha" in row 0; row 0 shows "zed" by the time the answer comes.
    clickCell (PresetLoadPanel::actionColumn, rowOf ("Alpha"));
    // Turns the order from Alpha, Mid, zed into zed, Mid, Alpha while the question is open. A
    // panel that remembered row 0 would now delete "u1.pelmora".
    sortBy (PresetLoadPanel::nameColumn, false);
    ASSERT_EQ (rowOf ("zed"), 0);
    ASSERT_TRUE (pending);
    std::exchange (pending, nullptr) (true);
    EXPECT_EQ (overlays, 0);
    EXPECT_FALSE (UserPresetsFolder.getChildFile ("u2.pelmora").exists());
    EXPECT_TRUE (UserPresetsFolder.getChildFile ("u1.pelmora").existsAsFile());
    EXPECT_TRUE (UserPresetsFolder.getChildFile ("sub/u3.pelmora").existsAsFile());
    EXPECT_EQ (parameters().userPresets.size(), 2u);
    EXPECT_TRUE (treeItem (PresetBrowserRoots::factory)->isSelected()) << "back to the current preset's list";
    EXPECT_EQ (panel->table.getSelectedRow(), rowOf ("Default"));

    // Deleting the current preset: its row goes, the labels still name it.
    chooseInTree (PresetBrowserRoots::user);
    // Selecting the row loads "Mid" and so makes it the current preset, which the deletion then
    // takes away.
    panel->table.selectRow (rowOf ("Mid"));
    ASSERT_EQ (parameters().currentPreset.file, "sub/u3.pelmora");
    clickCell (PresetLoadPanel::actionColumn, rowOf ("Mid"));
    std::exchange (pending, nullptr) (true);
    EXPECT_FALSE (UserPresetsFolder.getChildFile ("sub/u3.pelmora").exists());
    EXPECT_EQ (shownNames(), juce::StringArray ({ "zed" }));
    EXPECT_TRUE (treeItem (PresetBrowserRoots::user)->isSelected());
    // The current preset no longer has a row, so nothing is selected, and "zed" is not loaded in
    // its place.
    EXPECT_EQ (panel->table.getSelectedRow(), -1);
    EXPECT_EQ (panel->nameLabel.getText(), "Mid");

    // An answer arriving after the browser has gone does nothing.
    clickCell (PresetLoadPanel::actionColumn, rowOf ("zed"));
    // The callback lives on in the test while the panel it was made for is destroyed, so it has to
    // notice that before it touches anything.
    panel.reset();
    std::exchange (pending, nullptr) (true);
    EXPECT_TRUE (UserPresetsFolder.getChildFile ("u1.pelmora").existsAsFile());
}

TEST_F (PresetBrowser, APresetFileThatCannotBeDeletedKeepsItsRowAndSaysSo)
{
    PresetLoadPanel::Answer pending;
    panel->confirmDelete = [&] (const juce::String&, PresetLoadPanel::Answer a) { pending = std::move (a); };
    chooseInTree (PresetBrowserRoots::user);
    const auto before = shownNames();

    // Collects the warnings shown during the test, so the message can be compared.
    library_helpers::CapturedWarnings warnings;
    {
        // The block limits the lock to the deletion itself; it ends before the checks and before
        // TearDown cleans the folders.
        library_helpers::ReadOnlyFolder locked (UserPresetsFolder);
        // File permissions do not bind an administrator account, for one, and the deletion would
        // then succeed, so the test is skipped.
        if (! locked.works())
            GTEST_SKIP() << "cannot make a folder refuse deletions here";
        clickCell (PresetLoadPanel::actionColumn, rowOf ("Alpha"));
        ASSERT_TRUE (pending);
        std::exchange (pending, nullptr) (true);
    }
    EXPECT_TRUE (UserPresetsFolder.getChildFile ("u2.pelmora").existsAsFile());
    EXPECT_EQ (warnings.messages, juce::StringArray ("Preset delete failed."));
    EXPECT_EQ (shownNames(), before) << "the row stays";
    EXPECT_TRUE (treeItem (PresetBrowserRoots::user)->isSelected()) << "the view stays";
    // The processor's list keeps its three entries as well, so the table and the files on disk
    // still agree.
    EXPECT_EQ (parameters().userPresets.size(), 3u);
}

TEST_F (PresetBrowser, ArrowsReloadTheOnlyPresetOfAList)
{
    // The "Loops" folder holds one preset.
    const auto loops = std::find (parameters().factorySubfolders.begin(), parameters().factorySubfolders.end(), "Loops");
    ASSERT_NE (loops, parameters().factorySubfolders.end());
    // The position in the folder list doubles as the position in the tree.
    chooseInTree (PresetBrowserRoots::factory, (int) (loops - parameters().factorySubfolders.begin()));
    ASSERT_EQ (shownNames(), juce::StringArray ("Break"));

    // With a single row, next and previous both land on row 0 again. Selecting a loaded row loads
    // nothing by itself, as an earlier test shows, so the arrows have to bring about the reload
    // themselves.
    for (const bool next : { true, false, true })
    {
        SCOPED_TRACE (next ? "next" : "previous");
        // Stands for an edit by the user; the reload must bring back the preset's own 0.5 and
        // clear the modified flag.
        setMasterVolume (1.5f);
        next ? panel->selectNextPreset() : panel->selectPreviousPreset();
        EXPECT_EQ (panel->table.getSelectedRow(), 0);
        EXPECT_EQ (parameters().currentPreset.file, "Loops/Break.pelmora");
        EXPECT_NEAR (masterVolume(), 0.5f, 1e-6) << "the edited preset is loaded again";
        EXPECT_FALSE (parameters().modified);
    }
}

TEST_F (PresetBrowser, DeleteThroughTheRealAlertWindow)
{
    chooseInTree (PresetBrowserRoots::user);
    // Cancel goes first, because the OK round needs the file still in place.
    for (const bool ok : { false, true })
    {
        SCOPED_TRACE (ok ? "OK" : "Cancel");
        clickCell (PresetLoadPanel::actionColumn, rowOf ("zed"));
        dispatchMessages();
        auto* alert = dynamic_cast<juce::AlertWindow*> (topModal());
        ASSERT_NE (alert, nullptr);
        // The window describes itself as its title and message: no title here.
        EXPECT_EQ (alert->getDescription(), ". Are you sure you want to permanently delete this preset?");
        EXPECT_EQ (alert->getName(), "");
        EXPECT_EQ (alert->getNumButtons(), 2);
        // Ends the alert with the result its buttons would give, 1 for OK and 0 for Cancel. The
        // panel hears of it through a message, hence the dispatch that follows.
        alert->exitModalState (ok ? 1 : 0);
        dispatchMessages();
        EXPECT_EQ (topModal(), nullptr);
        EXPECT_EQ (UserPresetsFolder.getChildFile ("u1.pelmora").existsAsFile(), ! ok);
        // After Cancel the user list still shows "zed". After OK the view is back on the factory
        // list, which has no such name, so the row is -1.
        EXPECT_EQ (rowOf ("zed") >= 0, ! ok);
    }
}

TEST_F (PresetBrowser, RowPlayButtonsStartStopAndFollowTheSequencer)
{
    auto& seq = processor->sequencer;
    chooseInTree (PresetBrowserRoots::factory);
    // Starts with no row selected, so that the first play click has to select its row itself.
    panel->table.deselectAllRows();
    // Fetches the cell anew on each call, so it reads the component the table holds for that row
    // now.
    auto playShown = [this] (int row)
    { return dynamic_cast<::ToggleButton*> (cell (PresetLoadPanel::playColumn, row))->getToggleState(); };

    // Stopped: starts and selects (loads) the row.
    const int acoustic = rowOf ("Acoustic");
    clickCell (PresetLoadPanel::playColumn, acoustic);
    EXPECT_TRUE (seq.playing);
    EXPECT_EQ (panel->table.getSelectedRow(), acoustic);
    EXPECT_EQ (parameters().currentPreset.name, "Acoustic");
    EXPECT_TRUE (playShown (acoustic));

    // Playing, another row: loads it and keeps playing.
    const int drums = rowOf ("808");
    // The same button that stops the sequencer on the selected row only switches presets on
    // another one, so both the row and the playing state decide what a click does.
    clickCell (PresetLoadPanel::playColumn, drums);
    EXPECT_TRUE (seq.playing);
    EXPECT_EQ (parameters().currentPreset.name, "808");
    EXPECT_TRUE (playShown (drums));
    EXPECT_FALSE (playShown (acoustic));

    // Playing, the selected row: stops.
    clickCell (PresetLoadPanel::playColumn, drums);
    EXPECT_FALSE (seq.playing);
    EXPECT_FALSE (playShown (drums));

    // Started and stopped elsewhere (the header, the host): the icon follows the broadcast.
    seq.start (true);
    // The sequencer's change notice arrives as a message, so the icon is right only after the
    // dispatch.
    dispatchMessages();
    EXPECT_TRUE (playShown (drums));
    seq.stop();
    dispatchMessages();
    EXPECT_FALSE (playShown (drums));
}

TEST_F (PresetBrowser, PictureOfTheFactoryList)
{
    auto& seq = processor->sequencer;
    // Lights steps 0, 4, 8 and 12 on pad 0, and step 2 on pad 5 next, to give the preview a known
    // pattern for the pixel checks at the end.
    for (int step = 0; step < 16; step += 4)
        seq.grid[step][0].on = true;
    seq.grid[2][5].on = true;
    chooseInTree (PresetBrowserRoots::factory);
    // This loads "Break" as well; the pixel checks below rely on the pattern set above still being
    // there afterwards.
    panel->table.selectRow (rowOf ("Break"));

    EXPECT_EQ (panel->getWidth(), 979);
    EXPECT_EQ (panel->getHeight(), 314);
    EXPECT_EQ (panel->treeView.getBounds(), juce::Rectangle<int> (4, 50, 175, 259));
    EXPECT_EQ (panel->table.getBounds(), juce::Rectangle<int> (187, 50, 441, 255));
    EXPECT_EQ (panel->preview.getBounds(), juce::Rectangle<int> (639, 93, 330, 210));
    EXPECT_EQ (panel->closeButton.getBounds(), juce::Rectangle<int> (950, 8, 13, 29));
    EXPECT_FALSE (panel->preview.interactive);

    // Counts the panel's change messages, by which it asks its owner to close it.
    struct Closer : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++asked; }
        int asked = 0;
    } closer;
    panel->addChangeListener (&closer);
    click (*panel, panel->closeButton.getBounds().getCentre());
    // Change broadcasts are asynchronous, so the count rises only here.
    dispatchMessages();
    EXPECT_EQ (closer.asked, 1) << "the close button asks the editor to close the browser";
    // closer ends with the test body while the panel lives on until TearDown, so it must not stay
    // registered.
    panel->removeChangeListener (&closer);

    // Taken once, after the selection and the click, so the golden image and the pixel probes
    // judge the same picture.
    const auto image = snapshot (*panel);
    const auto path = saveIntoBuildFolder (image, "preset-browser.png");
    EXPECT_TRUE (path.isNotEmpty());
    EXPECT_TRUE (matchesGolden (image, "preset-browser"));

    // The selected row's background, beside its name.
    const auto rowArea = panel->getLocalArea (&panel->table, panel->table.getRowPosition (rowOf ("Break"), true));
    const auto rowProbe = juce::Point<int> (rowArea.getX() + 200, rowArea.getY() + 3);
    EXPECT_EQ (image.getPixelAt (rowProbe.x, rowProbe.y), juce::Colour (0xff515257)) << path;
    // A lit preview cell differs from an unlit one in the same row.
    const auto g = panel->preview.geometry();
    // Cell bounds are relative to the preview, so its position is added to get a point in the
    // panel's picture.
    auto at = [&] (int step, int pad)
    { return panel->preview.getPosition() + g.cellBounds (step, pad).getCentre().toInt(); };
    // On pad 0, step 0 is lit and step 1 is not, while steps 0 and 4 are both lit and must match.
    EXPECT_NE (image.getPixelAt (at (0, 0).x, at (0, 0).y), image.getPixelAt (at (1, 0).x, at (1, 0).y)) << path;
    EXPECT_EQ (image.getPixelAt (at (0, 0).x, at (0, 0).y), image.getPixelAt (at (4, 0).x, at (4, 0).y)) << path;
    EXPECT_NE (image.getPixelAt (at (2, 5).x, at (2, 5).y), image.getPixelAt (at (3, 5).x, at (3, 5).y)) << path;
}
