// The sample browser built alone on a real processor over a library written into
// the test's own data root: filters, the empty-library text, renames, deletes,
// loading a row into the selected pad, reading the library while its decode pass
// runs, and the editor's wiring.
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "DataFolders.h"
#include "EditorTestSupport.h"
#include "LibraryTestHelpers.h"
#include "LookAndFeel.h"
#include "PadSamplePanel.h"
#include "PluginProcessor.h"
#include "TestHelpers.h"
#include "TreeViewItem.h"

#include <cmath>
#include <iostream>

using namespace editor_testing;
using library_helpers::CleanDataRoot;

namespace
{
// Milliseconds since the epoch, the unit juce::Time takes, so offsets given in seconds are
// multiplied by 1000. Fixed file times keep the newest-first order of the rows the same on each
// run.
constexpr juce::int64 baseTime = 1700000000000;

// A pad-sample file written by hand (not by the system's writer): a decaying tone
// and its envelope, modified `secondsAfter` seconds after a fixed time.
juce::File writeSampleFile (const juce::String& relative, const juce::String& instrument, int secondsAfter,
                            int numSamples = 4096)
{
    // The peak stays below 20000, so the cast to 16 bits cannot overflow.
    std::vector<juce::int16> pcm ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        pcm[(size_t) i] = (juce::int16) (20000.0 * std::exp (-i / 1500.0) * std::sin (i * 0.05));
    // One envelope value for each whole block of 256 samples: 4096 samples give 16 values, 16384
    // give 64, and 20000 give 78 with the remainder dropped.
    std::vector<float> rms ((size_t) (numSamples / 256));
    for (size_t i = 0; i < rms.size(); ++i)
        rms[i] = 0.9f * std::exp (-(float) i / 6.0f);

    // The relative path may name a sub-folder, as in "Kicks/Deep.sample", so the parent folder is
    // created before the file is written.
    const auto file = SamplesFolder.getChildFile (relative);
    file.getParentDirectory().createDirectory();
    // Both arrays are stored as Base64 of their raw bytes in memory. The "Sample End" value 0.75
    // is the one a later test expects in envelope[3] of the pad.
    const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Pad index=\"0\" instrument=\"" + instrument
                      + "\" genre=\"Default\" rms=\"" + juce::Base64::toBase64 (rms.data(), rms.size() * sizeof (float))
                      + "\" sample=\"" + juce::Base64::toBase64 (pcm.data(), pcm.size() * sizeof (juce::int16))
                      + "\" bus=\"0\">\r\n  <Envelope name=\"Sample End\" value=\"0.75\"/>\r\n</Pad>\r\n";
    // Passing nullptr for the line ending leaves the \r\n pairs in the text as they are.
    EXPECT_TRUE (file.replaceWithText (text, false, false, nullptr));
    // This has to come after the write, because writing the file sets its modification time to the
    // present.
    file.setLastModificationTime (juce::Time (baseTime + 1000 * (juce::int64) secondsAfter));
    return file;
}

// Compares red, green and blue one by one and ignores alpha. Each channel may differ by up to the
// tolerance, so with 2 a red of 41 matches 43 but not 44.
bool near (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

// Counts the pixels of the area that lie within 6 of the colour in each channel. The right and
// bottom edges are exclusive, as in juce::Rectangle, and an empty area gives 0.
int pixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += near (image.getPixelAt (x, y), colour, 6) ? 1 : 0;
    return n;
}

// Holds one processor and one browser and replaces the browser's four callbacks with recorders, so
// that no alert opens and each question or failure can be checked. A test writes its files first
// and then calls open(), because the scan belongs to the processor's construction.
struct SampleBrowser : CleanDataRoot
{
    // Builds the processor (which scans the library written so far) and the browser.
    void open (bool waitForDecodePass = true)
    {
        // The pass that decodes the files runs on the "parameters" thread. Waiting for it here
        // gives the tests a library that no longer changes by itself; only the thread test skips
        // the wait.
        processor = std::make_unique<PelmoraAudioProcessor>();
        if (waitForDecodePass)
        {
            ASSERT_TRUE (processor->parameters.waitForThreadToExit (10000));
        }
        // Set before the first refresh, because a browser marked as closed keeps its old rows,
        // which here would be none.
        processor->parameters.sampleBrowserOpen = true;
        panel = std::make_unique<PadSamplePanel> (*processor);
        panel->setVisible (true); // hit-testing finds only visible components
        // The real callbacks are kept before they are replaced, so that the alert window test can
        // put them back.
        defaultConfirmDelete = panel->confirmDelete;
        defaultRenameFailure = panel->showRenameFailure;
        // The answer is stored and not called, so a test can change the library while the question
        // is still open and then reply with pendingAnswer (true) or (false).
        panel->confirmDelete = [this] (const juce::String& question, PadSamplePanel::Answer answer) {
            questions.add (question);
            pendingAnswer = std::move (answer);
        };
        // The failure counts as closed at once, so a refused rename adds both true and false to
        // dims before editName returns.
        panel->showRenameFailure = [this] (const juce::String& message, std::function<void()> closed) {
            failures.add (message);
            closed();
        };
        panel->showOverlay = [this] { dims.push_back (true); };
        panel->hideOverlay = [this] { dims.push_back (false); };
        // The folder item's and the instrument filter's first messages list the rows.
        if (waitForDecodePass)
            dispatchMessages();
    }

    void TearDown() override
    {
        // The browser was built on a reference to the processor, so it goes first. Resetting an
        // empty pointer does nothing, which covers tests that already destroyed the browser or
        // never called open().
        panel.reset();
        processor.reset();
        CleanDataRoot::TearDown();
    }

    // Joins the names in row order without folder or extension. Files of the same name in two
    // folders look alike here, as in "Snare_a Other Other", so tests that must tell them apart
    // compare the file itself.
    juce::String rowNames() const
    {
        juce::StringArray names;
        for (const auto& e : panel->visibleEntries)
            names.add (e.file.getFileNameWithoutExtension());
        return names.joinIntoString (" ");
    }

    ::TreeViewItem* folderItem (const juce::String& name) const
    {
        // The root's first child is the User Samples item. Only its direct children are searched,
        // and an unknown name gives null.
        auto* userSamples = panel->tree.getRootItem()->getSubItem (0);
        for (int i = 0; i < userSamples->getNumSubItems(); ++i)
            if (auto* item = dynamic_cast< ::TreeViewItem*> (userSamples->getSubItem (i)); item->name == name)
                return item;
        return nullptr;
    }

    // Column 2 holds the name label and column 3 the delete button. The table has cell components
    // only for rows on screen, so the result can be null for a row scrolled out of view.
    PadSamplePanel::Label* nameCell (int row) const
    {
        return dynamic_cast<PadSamplePanel::Label*> (panel->table.getCellComponent (2, row));
    }

    // Types a name into a row's name cell and presses return.
    void editName (int row, const juce::String& typed)
    {
        // The ASSERT macros return from the function they stand in, which is why this helper and
        // clickDelete return void. They end the helper, not the test that called it.
        auto* label = nameCell (row);
        ASSERT_NE (label, nullptr);
        label->showEditor();
        ASSERT_NE (label->getCurrentTextEditor(), nullptr);
        label->getCurrentTextEditor()->setText (typed, false);
        // The argument false means the typed text is kept and not discarded, so this commits the
        // edit as the return key would.
        label->hideEditor (false);
    }

    // Gives the centre in the browser's own coordinates, as clicks are sent to the browser and
    // find their target from there.
    juce::Point<int> centreOf (juce::Component& c) const
    {
        return panel->getLocalPoint (&c, c.getLocalBounds().getCentre());
    }

    void clickDelete (int row)
    {
        // A row outside the visible part has no button to click. The thread test needs this for
        // row 299.
        panel->table.scrollToEnsureRowIsOnscreen (row);
        auto* button = panel->table.getCellComponent (3, row);
        ASSERT_NE (button, nullptr);
        // The click has to land on the button itself; if another component took it, the comparison
        // would fail.
        EXPECT_EQ (click (*panel, centreOf (*button)), button);
    }

    // As the first member it is constructed before the processor and the browser and destroyed
    // after them.
    SharedLookAndFeel laf;
    std::unique_ptr<PelmoraAudioProcessor> processor;
    std::unique_ptr<PadSamplePanel> panel;
    decltype (PadSamplePanel::confirmDelete) defaultConfirmDelete;
    decltype (PadSamplePanel::showRenameFailure) defaultRenameFailure;
    juce::StringArray questions, failures;
    PadSamplePanel::Answer pendingAnswer;
    // One entry for each overlay call in order, true for show and false for hide. A question that
    // was asked and answered therefore leaves { true, false }.
    std::vector<bool> dims;
};
} // namespace

TEST_F (SampleBrowser, FiltersByEveryWordTheInstrumentAndTheFolder)
{
    // The offsets fall from 60 to 5 seconds, so the files are written in the order in which the
    // rows must appear.
    writeSampleFile ("Kick_20240101T101010.sample", "Kick", 60);
    writeSampleFile ("Kick_20231231T235959.sample", "Kick", 50);
    writeSampleFile ("MyClapTake.sample", "Snare", 40);
    writeSampleFile ("Take_one.sample", "Clap", 30);
    writeSampleFile ("Kicks/Deep.sample", "Kick", 20);
    writeSampleFile ("Kicks2/Boom.sample", "Tom", 10);
    writeSampleFile ("Odd.sample", "Gong", 5);
    open();

    const auto all = "Kick_20240101T101010 Kick_20231231T235959 MyClapTake Take_one Deep Boom Odd";
    EXPECT_EQ (rowNames(), all) << "listed at construction, newest first";
    EXPECT_EQ (panel->tree.getRootItem()->getSubItem (0)->getNumSubItems(), 2);

    // Typing lists the rows again without being asked.
    panel->searchBox.setText ("deep", true);
    dispatchMessages();
    EXPECT_EQ (rowNames(), "Deep");

    struct Case
    {
        const char* search;
        int instrumentItem;     // 0 "All", i + 1 InstrumentNames[i]
        const char* folder;     // "" the User Samples item, "-" nothing selected
        const char* expected;
    };
    // The search ignores case and wants each word somewhere in the name: "kick 01" drops
    // Kick_20231231T235959, which has no "01", and "take one" drops MyClapTake. Instrument item 5
    // is index 4, Clap; it lists Take_one by its instrument and MyClapTake, stored as a Snare, by
    // its name. Folder names do not count: with item 1, Kick, the Tom called Boom in Kicks2 is
    // left out.
    const Case cases[] = {
        { "", 0, "", all },
        { "kick 01", 0, "", "Kick_20240101T101010" },
        { " \tTAKE\r\n ", 0, "", "MyClapTake Take_one" },
        { "take one", 0, "", "Take_one" },
        { "", 5, "", "MyClapTake Take_one" },     // Clap: by instrument or by name
        { "", 7, "", "Boom" },                    // Tom
        { "", 13, "", "" },                       // Others: an unknown instrument passes only by name
        { "", 0, "Kicks", "Deep Boom" },          // a sub-folder admits its sibling Kicks2
        { "", 0, "Kicks2", "Boom" },
        { "deep", 0, "Kicks2", "" },
        { "", 1, "-", "Kick_20240101T101010 Kick_20231231T235959 Deep" },
        { "o", 0, "-", "Take_one Boom Odd" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.search) + " / " + juce::String (c.instrumentItem) + " / " + c.folder);
        panel->searchBox.setText (c.search, true);
        panel->instrumentFilter.setSelectedItemIndex (c.instrumentItem, juce::sendNotificationSync);
        // With nothing selected in the tree the folder filter is off, so files are listed wherever
        // they lie.
        if (juce::String (c.folder) == "-")
            panel->tree.clearSelectedItems();
        else if (juce::String (c.folder).isEmpty())
            panel->tree.getRootItem()->getSubItem (0)->setSelected (true, true);
        else
            folderItem (c.folder)->setSelected (true, true);
        dispatchMessages();
        panel->refresh(); // nothing selected sends no message
        EXPECT_EQ (rowNames(), c.expected);
        EXPECT_EQ (panel->table.getNumRows(), (int) panel->visibleEntries.size());
        // A refresh leaves no row selected, so an old selection cannot point at a different file
        // once the rows have changed.
        EXPECT_EQ (panel->table.getSelectedRow(), -1);
    }
}

TEST_F (SampleBrowser, ShowsTheEmptyLibraryTextOnlyForAnEmptyLibraryAndKeepsItsRowsWhileClosed)
{
    const juce::Rectangle<int> textArea { 156, 41, 254, 283 };
    const juce::Colour textColour { 0xffb6b6bd };
    open();
    EXPECT_EQ (panel->getNumRows(), 0);
    // Counts the pixels in the text's colour while the library is empty. The same area is counted
    // again later with a library that has an entry but shows no row.
    const int emptyCount = pixelsNear (snapshot (*panel), textArea, textColour);

    // A library whose entries are all filtered out shows an empty table, no text.
    auto& pad = *processor->pads[1];
    testing_helpers::loadSample (pad, 2048, 0.4f);
    // Instrument 1 puts "Snare" at the front of the saved file's name, and the fixed clock set
    // next supplies the rest, so the full name can be checked.
    pad.instrument = 1;
    processor->parameters.clock = library_helpers::fixedTime;

    // The browser is closed before the save, so the refresh that follows has a new entry it must
    // not show yet.
    processor->parameters.sampleBrowserOpen = false;
    ASSERT_TRUE (processor->parameters.saveSampleFromPad (pad));
    panel->refresh();
    EXPECT_EQ (panel->getNumRows(), 0) << "a closed browser keeps its rows";

    processor->parameters.sampleBrowserOpen = true;
    panel->refresh();
    EXPECT_EQ (rowNames(), "Snare_20240305T150709");
    panel->searchBox.setText ("nothing", true);
    dispatchMessages();
    EXPECT_EQ (panel->getNumRows(), 0);
    const int filteredCount = pixelsNear (snapshot (*panel), textArea, textColour);
    // Only the difference between the two counts is tested, with a margin of 100 pixels, so a few
    // pixels of a similar colour in the empty table do no harm.
    EXPECT_GT (emptyCount, filteredCount + 100) << "the text is drawn for the empty library only";
}

TEST_F (SampleBrowser, RenamesTheFileOfTheEditedRowOrSaysWhyNot)
{
    writeSampleFile ("Snare_a.sample", "Snare", 20);
    writeSampleFile ("Other.sample", "Kick", 10);
    writeSampleFile ("Kicks/Other.sample", "Kick", 5);
    open();
    ASSERT_EQ (rowNames(), "Snare_a Other Other");

    struct Case
    {
        const char* typed;
        const char* expectedFile;   // under SamplesFolder
        bool refused;
    };
    // The cases build on each other, each starting from the name the one before left. In the
    // fourth, the outer spaces are trimmed and ':' and '/' removed, so "  Snare: take/2 " becomes
    // "Snare take2"; the last shows that this new name also survives a refusal.
    const Case cases[] = {
        { "   ", "Snare_a.sample", true },
        { "Other", "Snare_a.sample", true },          // another file of the same folder
        { "Snare_a", "Snare_a.sample", false },       // unchanged text: no edit at all
        { "  Snare: take/2 ", "Snare take2.sample", false },
        { "Other", "Snare take2.sample", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        failures.clear();
        dims.clear();
        editName (0, c.typed);
        const auto expected = SamplesFolder.getChildFile (c.expectedFile);
        EXPECT_TRUE (expected.existsAsFile());
        // After a refusal the label must go back to the real file name and not keep the rejected
        // text.
        EXPECT_EQ (nameCell (0)->getText(), expected.getFileNameWithoutExtension());
        EXPECT_EQ (panel->visibleEntries[0].file, expected);
        {
            // The browser's rows and the processor's library are separate lists, and a rename has
            // to update both. The library is read under its lock because the decode thread also
            // works on it.
            const juce::ScopedLock l (processor->parameters.libraryLock);
            EXPECT_EQ (processor->parameters.sampleLibrary[0].file, expected);
        }
        EXPECT_EQ (failures.size(), c.refused ? 1 : 0);
        if (c.refused)
        {
            EXPECT_EQ (failures[0], "File name already exists or cannot be empty");
        }
        // The overlay comes and goes once for a refusal, while a successful or unchanged edit
        // never touches it.
        EXPECT_EQ (dims, c.refused ? std::vector<bool> ({ true, false }) : std::vector<bool>());
    }
    EXPECT_FALSE (SamplesFolder.getChildFile ("Snare_a.sample").exists());
    EXPECT_TRUE (SamplesFolder.getChildFile ("Other.sample").existsAsFile());
    EXPECT_TRUE (SamplesFolder.getChildFile ("Kicks/Other.sample").existsAsFile());

    // A rename acts on the file whose editor was opened, even when the rows changed
    // before the name was entered.
    auto* label = nameCell (1);
    label->showEditor();
    const auto edited = panel->visibleEntries[1].file;
    // Row 1 was Other.sample when its editor opened. With the first entry removed, index 1 is
    // Kicks/Other.sample, so a rename that looked the file up by row on commit would hit the wrong
    // one.
    panel->visibleEntries.erase (panel->visibleEntries.begin());
    label->getCurrentTextEditor()->setText ("Renamed", false);
    label->hideEditor (false);
    EXPECT_FALSE (edited.exists());
    EXPECT_TRUE (edited.getSiblingFile ("Renamed.sample").existsAsFile());
    EXPECT_TRUE (SamplesFolder.getChildFile ("Kicks/Other.sample").existsAsFile());
}

TEST_F (SampleBrowser, DeletesTheFileClickedEvenAfterTheRowsMoved)
{
    for (const bool yes : { true, false })
    {
        SCOPED_TRACE (yes ? "OK" : "Cancel");
        // The fixture is set up once per test but this loop runs twice, so the second round has to
        // clear the first round's files itself.
        library_helpers::wipeDataFolders();
        const auto a = writeSampleFile ("A.sample", "Kick", 30);
        const auto b = writeSampleFile ("B.sample", "Snare", 20);
        const auto c = writeSampleFile ("C.sample", "Tom", 10);
        open();
        ASSERT_EQ (rowNames(), "A B C");
        questions.clear();
        dims.clear();

        clickDelete (1);
        ASSERT_EQ (questions, juce::StringArray ("Are you sure you want to permanently delete this sample?"));
        EXPECT_EQ (dims, std::vector<bool> ({ true }));

        // While the question is up a new sample is saved: every row moves down one.
        auto& pad = *processor->pads[0];
        // The saved sample becomes row 0 and B moves from row 1 to row 2. Row 1 is now A, so a
        // delete that remembered the row and not the file would remove A.
        testing_helpers::loadSample (pad, 1024, 0.3f);
        processor->parameters.clock = library_helpers::fixedTime;
        ASSERT_TRUE (processor->parameters.saveSampleFromPad (pad));
        panel->refresh();
        ASSERT_EQ (rowNames(), "Kick_20240305T150709 A B C");

        pendingAnswer (yes);
        EXPECT_EQ (dims, std::vector<bool> ({ true, false }));
        EXPECT_TRUE (a.existsAsFile());
        EXPECT_EQ (b.existsAsFile(), ! yes);
        EXPECT_TRUE (c.existsAsFile());
        EXPECT_EQ (rowNames(), yes ? "Kick_20240305T150709 A C" : "Kick_20240305T150709 A B C");
        // Both go before the next round wipes the data folders and opens new ones, the browser
        // first because it refers to the processor.
        panel.reset();
        processor.reset();
    }
}

TEST_F (SampleBrowser, AFileThatCannotBeDeletedKeepsItsRowAndSaysSo)
{
    const auto a = writeSampleFile ("A.sample", "Kick", 30);
    const auto b = writeSampleFile ("B.sample", "Snare", 20);
    open();
    ASSERT_EQ (rowNames(), "A B");

    library_helpers::CapturedWarnings warnings;
    {
        // The inner block ends the life of this object before the checks and the clean-up that
        // follow.
        library_helpers::ReadOnlyFolder locked (SamplesFolder);
        if (! locked.works())
            GTEST_SKIP() << "cannot make a folder refuse deletions here";
        clickDelete (1);
        ASSERT_TRUE (pendingAnswer);
        // The stored answer is taken out and the member left null before the call, so the callback
        // is gone once it has run.
        std::exchange (pendingAnswer, nullptr) (true);
    }
    EXPECT_TRUE (b.existsAsFile());
    EXPECT_EQ (warnings.messages, juce::StringArray ("Sample delete failed."));
    EXPECT_EQ (rowNames(), "A B");
}

TEST_F (SampleBrowser, RefusesToDeleteOrRenameFilesOutsideTheLibraryFolder)
{
    // Opened before the two files exist, so the scan cannot have listed them. They are then added
    // to the library by hand, which puts entries there that the browser has to refuse.
    open();
    const auto outside = library_helpers::writeText (UserDataFolder.getChildFile ("Elsewhere/outside.sample"), "<Pad/>");
    const auto wrongType = library_helpers::writeText (SamplesFolder.getChildFile ("notes.txt"), "<Pad/>");
    {
        const juce::ScopedLock l (processor->parameters.libraryLock);
        for (const auto& f : { outside, wrongType })
            processor->parameters.sampleLibrary.push_back ({ f, {}, -1 });
    }
    panel->refresh();
    ASSERT_EQ (rowNames(), "notes") << "the other lies outside the User Samples folder";

    // Clearing the selection lifts the folder filter, so the file outside the User Samples folder
    // gets a row and can be tried too.
    panel->tree.clearSelectedItems();
    panel->refresh();
    ASSERT_EQ (rowNames(), "outside notes");
    library_helpers::CapturedWarnings warnings;
    // Each rename and delete is refused, so no row disappears and row 1 is still "notes" in the
    // second round.
    for (int row = 0; row < 2; ++row)
    {
        SCOPED_TRACE (row);
        failures.clear();
        editName (row, "Moved");
        EXPECT_EQ (failures.size(), 1);
        clickDelete (row);
        ASSERT_TRUE (pendingAnswer != nullptr);
        pendingAnswer (true);
        // Cleared so that the check in the next round can only pass if a new question was asked.
        pendingAnswer = nullptr;
    }
    EXPECT_EQ (warnings.messages, juce::StringArray ({ "Sample delete failed.", "Sample delete failed." }));
    EXPECT_TRUE (outside.existsAsFile());
    EXPECT_TRUE (wrongType.existsAsFile());
    EXPECT_FALSE (outside.getSiblingFile ("Moved.sample").exists());
    EXPECT_FALSE (wrongType.getSiblingFile ("Moved.sample").exists());
}

TEST_F (SampleBrowser, SelectingARowLoadsItIntoTheSelectedPadAndAuditionsIt)
{
    const auto a = writeSampleFile ("A.sample", "Clap", 30, 20000);
    const auto b = writeSampleFile ("B.sample", "Tom", 20);
    // The XML breaks off inside a tag, so it cannot be parsed. Its time is set to the base time,
    // which makes it the oldest file and the last row.
    library_helpers::writeText (SamplesFolder.getChildFile ("Broken.sample"), "<Pad inst");
    SamplesFolder.getChildFile ("Broken.sample").setLastModificationTime (juce::Time (baseTime));
    open();
    ASSERT_EQ (rowNames(), "A B Broken");

    // Pad 3 and not pad 0, so that a load into the wrong pad shows up in the check on pad 0 below.
    processor->parameters.selectedPad = 3;
    auto& pad = *processor->pads[3];
    testing_helpers::loadSample (pad, 500, 0.1f);
    auto& other = *processor->pads[0];

    // The envelope cell of row 0, through hit-testing.
    auto* rowComponent = panel->table.getComponentForRowNumber (0);
    ASSERT_NE (rowComponent, nullptr);
    const auto envelopeCell = panel->getLocalPoint (rowComponent, juce::Point<int> (20, 18));
    click (*panel, envelopeCell);
    EXPECT_EQ (panel->table.getSelectedRow(), 0);
    EXPECT_EQ (pad.samplePath, a.getFullPathName());
    // The 20000 samples arrive unchanged, whereas the 4096 samples of B come out as 16384 further
    // down: shorter sounds are lengthened to that size.
    EXPECT_EQ (pad.currentSample().getNumSamples(), 20000);
    EXPECT_EQ (pad.instrument, 4);
    EXPECT_FLOAT_EQ (pad.envelope[3], 0.75f);
    EXPECT_EQ (pad.undoHistory.size(), 1u);
    EXPECT_EQ (processor->liveVoices.size(), 1u) << "auditioned";
    EXPECT_TRUE (other.samplePath.isEmpty());

    // A click on another row's name selects that row, through the label's message.
    click (*panel, centreOf (*nameCell (1)));
    dispatchMessages();
    EXPECT_EQ (panel->table.getSelectedRow(), 1);
    EXPECT_EQ (pad.samplePath, b.getFullPathName());
    EXPECT_EQ (pad.currentSample().getNumSamples(), 16384);
    EXPECT_EQ (pad.undoHistory.size(), 2u);

    // The selected row again: not reloaded. After a refresh it can be loaded again.
    click (*panel, centreOf (*nameCell (1)));
    dispatchMessages();
    EXPECT_EQ (pad.undoHistory.size(), 2u);
    // The same sound loaded again plays again but adds no history entry equal to it.
    panel->refresh();
    const auto played = processor->liveVoices.size();
    click (*panel, centreOf (*nameCell (1)));
    dispatchMessages();
    EXPECT_EQ (pad.undoHistory.size(), 2u);
    EXPECT_EQ (pad.samplePath, b.getFullPathName());
    EXPECT_EQ (processor->liveVoices.size(), played + 1) << "auditioned";

    // A file that does not parse leaves the pad alone.
    const auto voices = processor->liveVoices.size();
    click (*panel, centreOf (*nameCell (2)));
    dispatchMessages();
    // The row is selected all the same; only the pad, its history and the voices stay as they
    // were.
    EXPECT_EQ (panel->table.getSelectedRow(), 2);
    EXPECT_EQ (pad.samplePath, b.getFullPathName());
    EXPECT_EQ (pad.undoHistory.size(), 2u);
    EXPECT_EQ (processor->liveVoices.size(), voices);
}

TEST_F (SampleBrowser, AlertWindowsAskAndTellThroughTheFramework)
{
    const auto a = writeSampleFile ("A.sample", "Kick", 20);
    open();
    // Puts the real callbacks back so that true alert windows open. The overlay recorders stay, so
    // dims still shows when the dimming starts and ends.
    panel->confirmDelete = defaultConfirmDelete;
    panel->showRenameFailure = defaultRenameFailure;

    // A blank name: the one-button alert, the overlay until it closes.
    editName (0, "  ");
    dispatchMessages();
    auto* alert = dynamic_cast<juce::AlertWindow*> (topModal());
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getNumButtons(), 1);
    EXPECT_EQ (dims, std::vector<bool> ({ true }));
    EXPECT_EQ (nameCell (0)->getText(), "A");
    // Ends the alert as a button with result 1 would. The modal callback arrives through the
    // message queue, so its effects can be checked only after the dispatch.
    alert->exitModalState (1);
    dispatchMessages();
    EXPECT_EQ (topModal(), nullptr);
    EXPECT_EQ (dims, std::vector<bool> ({ true, false }));

    // The delete question: OK deletes.
    clickDelete (0);
    dispatchMessages();
    alert = dynamic_cast<juce::AlertWindow*> (topModal());
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getNumButtons(), 2);
    // Asking alone must not delete anything; the file goes only once the answer has come.
    EXPECT_TRUE (a.existsAsFile());
    alert->exitModalState (1);
    dispatchMessages();
    EXPECT_FALSE (a.exists());
    EXPECT_EQ (panel->getNumRows(), 0);

    // An answer arriving after the browser has gone does nothing.
    const auto b = writeSampleFile ("B.sample", "Kick", 30);
    {
        // The scan ran when the processor was built, so a file written now has to be added to the
        // library by hand, under the lock.
        const juce::ScopedLock l (processor->parameters.libraryLock);
        processor->parameters.sampleLibrary.push_back ({ b, {}, 0 });
    }
    panel->refresh();
    clickDelete (0);
    dispatchMessages();
    alert = dynamic_cast<juce::AlertWindow*> (topModal());
    ASSERT_NE (alert, nullptr);
    // The alert is still open and outlives the browser. Its answer then arrives with no browser
    // left, so the callback must not touch the destroyed object, and the file has to stay.
    panel.reset();
    alert->exitModalState (1);
    dispatchMessages();
    EXPECT_TRUE (b.existsAsFile());
}

TEST_F (SampleBrowser, SnapshotOfRowsWithTheirEnvelopes)
{
    writeSampleFile ("Kick_20240101T101010.sample", "Kick", 30);
    writeSampleFile ("Snare take2.sample", "Snare", 20);
    writeSampleFile ("Kicks/Deep.sample", "Kick", 10);
    open();
    ASSERT_EQ (panel->getNumRows(), 3);
    // Selects the middle row so that the image shows a plain and a selected background side by
    // side.
    panel->table.selectRow (1);

    const auto image = snapshot (*panel);
    EXPECT_NE (saveIntoBuildFolder (image, "sample-browser.png"), juce::String());
    EXPECT_TRUE (matchesGolden (image, "sample-browser"));

    auto* row0 = panel->table.getComponentForRowNumber (0);
    auto* row1 = panel->table.getComponentForRowNumber (1);
    ASSERT_TRUE (row0 != nullptr && row1 != nullptr);
    // The envelope's first columns are tall around the cell's middle line.
    const auto middle0 = panel->getLocalPoint (row0, juce::Point<int> (4, row0->getHeight() / 2));
    EXPECT_TRUE (near (image.getPixelAt (middle0.x, middle0.y), juce::Colour (0xff42b29e), 8));
    // Past the envelope's end the cell stays dark.
    const auto pastEnd = panel->getLocalPoint (row0, juce::Point<int> (40, row0->getHeight() / 2));
    EXPECT_TRUE (near (image.getPixelAt (pastEnd.x, pastEnd.y), juce::Colour (0xff111213), 8));
    // Row backgrounds: plain, selected, and the line between rows.
    const int nameRight = 54 + 168;
    const auto plain = panel->getLocalPoint (row0, juce::Point<int> (nameRight, 3));
    const auto selected = panel->getLocalPoint (row1, juce::Point<int> (nameRight, 3));
    const auto line = panel->getLocalPoint (row0, juce::Point<int> (nameRight, row0->getHeight() - 1));
    EXPECT_TRUE (near (image.getPixelAt (plain.x, plain.y), juce::Colour (0xff292a2c)));
    EXPECT_TRUE (near (image.getPixelAt (selected.x, selected.y), juce::Colour (0xff515257)));
    EXPECT_TRUE (near (image.getPixelAt (line.x, line.y), juce::Colour (0xff1c1d1e)));
    EXPECT_EQ (nameCell (1)->getText(), "Snare take2");
}

TEST_F (SampleBrowser, TheEditorSlidesItAndDimsBehindItsQuestion)
{
    writeSampleFile ("A.sample", "Kick", 20);
    // This local object hides the fixture's open(), so the fixture's own processor and browser
    // stay null. The sample is written first because the editor's processor scans the library when
    // it is built.
    OpenEditor open;
    auto& editor = *open.editor;
    auto& browser = EditorTestAccess::padSamplePanel (editor);
    auto& overlay = EditorTestAccess::overlay (editor);
    auto& animator = EditorTestAccess::animator (editor);
    ASSERT_FALSE (open.processor.parameters.sampleBrowserOpen);

    editor.toggleSampleBrowser();
    // Passing true moves the components straight to their final positions, so the test need not
    // wait for the slide. The open browser sits at y = 148 and the closed one at y = 512, with the
    // same x.
    animator.cancelAllAnimations (true);
    EXPECT_EQ (browser.getPosition(), juce::Point<int> (590, 148));
    dispatchMessages();
    EXPECT_EQ (browser.getNumRows(), 1);

    PadSamplePanel::Answer answer;
    // Only the question is replaced here. The overlay callbacks stay those the editor set, since
    // they are what this test checks.
    browser.confirmDelete = [&] (const juce::String&, PadSamplePanel::Answer a) { answer = std::move (a); };
    auto* deleteButton = browser.table.getCellComponent (3, 0);
    ASSERT_NE (deleteButton, nullptr);
    click (editor, editor.getLocalPoint (deleteButton, deleteButton->getLocalBounds().getCentre()));
    ASSERT_TRUE (answer != nullptr);
    animator.cancelAllAnimations (true);
    EXPECT_TRUE (overlay.isVisible());
    answer (false);
    animator.cancelAllAnimations (true);
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_EQ (browser.getNumRows(), 1);

    click (editor, editor.getLocalPoint (&browser.closeButton, browser.closeButton.getLocalBounds().getCentre()));
    animator.cancelAllAnimations (true);
    EXPECT_FALSE (open.processor.parameters.sampleBrowserOpen);
    EXPECT_EQ (browser.getPosition(), juce::Point<int> (590, 512));
}

// Adds nothing to the fixture; the separate name makes a test suite of its own that can be
// selected by a filter.
struct SampleBrowserThreads : SampleBrowser {};

// The "parameters" thread fills each entry's envelope and instrument while the
// browser copies, paints and edits the library on the message thread.
TEST_F (SampleBrowserThreads, ListsRenamesAndDeletesWhileTheDecodePassFillsTheLibrary)
{
    constexpr int numFiles = 300;
    // Later files are newer, so Take_299 is row 0 and Take_000 is row 299. The padding to three
    // digits keeps all names the same length.
    for (int i = 0; i < numFiles; ++i)
        writeSampleFile ("Take_" + juce::String (i).paddedLeft ('0', 3) + ".sample", "Shaker", i, 16384);
    // Without the wait, the decode pass can still be running when this returns. No messages are
    // dispatched either, so the rows come from the explicit refreshes below.
    open (false);
    auto& parameters = processor->parameters;

    int refreshesDuringPass = 0;
    bool edited = false;
    // The newest file renamed, the oldest deleted, while the pass walks the library.
    auto edit = [&] {
        // Set before the work, so that an edit that fails partway is not tried again on the next
        // turn of the loop.
        edited = true;
        editName (0, "Renamed");
        // The rename does not change the number of rows, so the oldest file is still at index 299.
        clickDelete (numFiles - 1);
        ASSERT_TRUE (pendingAnswer != nullptr);
        pendingAnswer (true);
    };
    while (parameters.isThreadRunning())
    {
        panel->refresh();
        // Painting reads the rows and their envelopes while the other thread is filling the
        // library.
        snapshot (*panel);
        ++refreshesDuringPass;
        if (! edited)
            edit();
    }
    // On a fast machine the pass may end before the loop's first turn. The edit is then done here,
    // so the checks below hold in both cases.
    if (! edited)
    {
        panel->refresh();
        edit();
    }
    ASSERT_TRUE (parameters.waitForThreadToExit (10000));
    std::cout << refreshesDuringPass << " refreshes during the decode pass\n";

    // The rows are copies of the library entries, so this refresh fetches the envelopes and
    // instruments filled in since the last one.
    panel->refresh();
    // 300 files less the deleted one leave 299 rows; the renamed file keeps its place at the top.
    ASSERT_EQ (panel->getNumRows(), numFiles - 1);
    EXPECT_EQ (panel->visibleEntries[0].file.getFileName(), "Renamed.sample");
    EXPECT_FALSE (SamplesFolder.getChildFile ("Take_000.sample").exists());
    // Every entry the pass reached before the rename is filled; the renamed one may not be.
    for (size_t i = 1; i < panel->visibleEntries.size(); ++i)
    {
        // 16384 samples in blocks of 256 give 64 values. Instrument 7 is the index of Shaker, the
        // name each file was written with.
        EXPECT_EQ (panel->visibleEntries[i].rms.size(), 64u) << i;
        EXPECT_EQ (panel->visibleEntries[i].instrument, 7) << i;
    }
}
