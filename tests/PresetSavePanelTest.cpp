// The save prompt opened from the editor's header over real preset files in the
// test's data root: which buttons a factory and a user preset get, what each
// button writes, the blank-name error, keys that must not end it, and the saved
// preset showing in the browser at once.
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "DataFolders.h"
#include "EditorTestSupport.h"
#include "LibraryTestHelpers.h"
#include "PresetSavePanel.h"

using namespace editor_testing;
using A = EditorTestAccess;

namespace
{
// The click handler is called directly, so no mouse position in the header matters. The cast gives
// null when nothing is modal or when the modal component has another type, so callers assert the
// pointer before using it.
PresetSavePanel* openSavePanel (PelmoraAudioProcessorEditor& e)
{
    A::savePresetButton (e).onClick();
    return dynamic_cast<PresetSavePanel*> (juce::Component::getCurrentlyModalComponent());
}

// Paths are relative to the user folder, the same form as the preset's own file field, so the two
// can be compared directly. Sorting makes the result independent of the order in which the disk
// lists files.
juce::StringArray userFiles()
{
    juce::StringArray files;
    for (const auto& f : UserPresetsFolder.findChildFiles (juce::File::findFiles, true, "*.pelmora"))
        files.add (f.getRelativePathFrom (UserPresetsFolder));
    files.sort (false);
    return files;
}

// A file that cannot be parsed gives a marker text instead of an empty string, so it cannot be
// mistaken for a preset saved with an empty name.
juce::String nameInFile (const juce::String& relative)
{
    const auto xml = juce::parseXML (UserPresetsFolder.getChildFile (relative));
    return xml != nullptr ? xml->getStringAttribute ("name") : juce::String ("<unreadable>");
}

struct SavePanel : library_helpers::CleanDataRoot
{
};
} // namespace

// Each row wipes the folders and opens a new editor, so no row depends on what an earlier one
// saved.
TEST_F (SavePanel, ButtonsResultsAndStoredNames)
{
    enum Press { primary, cancel, saveAsNew };
    struct Case
    {
        bool userPreset;
        const char* typed; // nullptr: keep the offered text
        Press press;
        // Name of the current preset after the press. In the cancel rows it is the name from
        // before the prompt, even though "Edited" was typed.
        const char* storedName;
        int newFiles;  // user preset files added
        bool sameFile; // the user preset's own file was rewritten
    };
    // Typed names are trimmed at both ends only: "  Big  Room \t" is stored as "Big  Room", with
    // its two inner spaces kept.
    const Case cases[] = {
        { false, nullptr, primary, "Default (edit)", 1, false },
        { false, "  Big  Room \t", primary, "Big  Room", 1, false },
        { false, "Edited", cancel, "Default", 0, false },
        { true, nullptr, primary, "Mine", 0, true },
        { true, " Mine  Again ", primary, "Mine  Again", 0, true },
        { true, "Copy", saveAsNew, "Copy", 1, false },
        { true, "Edited", cancel, "Mine", 0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.userPreset ? "user " : "factory ") + (c.typed != nullptr ? c.typed : "<offered>")
                      + " press " + juce::String ((int) c.press));
        library_helpers::wipeDataFolders();
        // The file has to exist before the editor is opened, because the list of user presets is
        // used below without being refreshed here. It is also present in the factory rows, where a
        // save must leave it alone.
        library_helpers::writePreset (UserPresetsFolder, "mine.pelmora", "Mine", "100");
        OpenEditor open;
        auto& e = *open.editor;
        auto& p = open.processor.parameters;
        if (c.userPreset)
        {
            ASSERT_EQ (p.userPresets.size(), 1u);
            p.loadPreset (p.userPresets[0], open.processor, open.processor.parameterTree);
        }
        // Both snapshots are taken before the prompt opens, so opening it counts as part of what
        // must not touch the files.
        const auto before = userFiles();
        const auto mineBefore = UserPresetsFolder.getChildFile ("mine.pelmora").loadFileAsString();

        auto* panel = openSavePanel (e);
        ASSERT_NE (panel, nullptr);
        EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (306, 186, 389, 140));
        EXPECT_EQ (panel->nameEditor.getText(), c.userPreset ? "Mine" : "Default (edit)");
        EXPECT_EQ (panel->primaryButton.getButtonText(), c.userPreset ? "Overwrite" : "Save");
        EXPECT_EQ (panel->cancelButton.getButtonText(), "Cancel");
        EXPECT_EQ (panel->saveAsNewButton.isVisible(), c.userPreset);
        EXPECT_EQ (panel->saveAsNewButton.getButtonText(), "Save as new");
        // Button and text box positions are relative to the panel. The cancel button ends at 183 +
        // 92 = 275, which leaves 7 pixels before the primary button at 282.
        EXPECT_EQ (panel->primaryButton.getBounds(), juce::Rectangle<int> (282, 96, 92, 29));
        EXPECT_EQ (panel->cancelButton.getBounds(), juce::Rectangle<int> (183, 96, 92, 29));
        EXPECT_EQ (panel->nameEditor.getBounds(), juce::Rectangle<int> (60, 48, 313, 29));

        // Passing true also sends the text change notification, as typing would.
        if (c.typed != nullptr)
            panel->nameEditor.setText (c.typed, true);
        auto& button = c.press == primary ? panel->primaryButton : c.press == cancel ? panel->cancelButton : panel->saveAsNewButton;
        click (*panel, button.getBounds().getCentre());
        // Runs the messages queued by the click, so that closing the prompt and its follow-up work
        // are done before the checks.
        dispatchMessages();

        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
        EXPECT_FALSE (A::overlay (e).isVisible());
        EXPECT_EQ (p.currentPreset.name, c.storedName);
        const auto after = userFiles();
        // A factory save goes from one file to two, since mine.pelmora is already there.
        // Overwriting keeps the count at one.
        EXPECT_EQ (after.size(), before.size() + c.newFiles);
        // Checked in both directions: overwriting has to change the text of the file, and every
        // other row has to leave it identical. The row that saves under the unchanged name "Mine"
        // still counts as a rewrite, because the saved text differs from the short file written
        // above.
        EXPECT_EQ (UserPresetsFolder.getChildFile ("mine.pelmora").loadFileAsString() != mineBefore, c.sameFile);
        // After a cancel on the factory preset the factory flag is still set and nothing was
        // stored, so the checks below would not hold.
        if (c.press == cancel)
            continue;

        // The saved file holds the stored name, and the browser shows it selected.
        EXPECT_FALSE (p.currentPreset.factory);
        EXPECT_TRUE (after.contains (p.currentPreset.file));
        EXPECT_EQ (nameInFile (p.currentPreset.file), c.storedName);
        auto& browser = A::presetLoadPanel (e);
        EXPECT_TRUE (browser.rootItem->getSubItem (PresetBrowserRoots::user)->isSelected());
        // The row is -1 when nothing is selected. The range check must come before the indexing
        // below.
        const int row = browser.table.getSelectedRow();
        ASSERT_TRUE (juce::isPositiveAndBelow (row, (int) browser.visiblePresets.size()));
        EXPECT_EQ (browser.visiblePresets[(size_t) row].file, p.currentPreset.file);
        EXPECT_EQ (browser.visiblePresets[(size_t) row].name, c.storedName);
        EXPECT_EQ (browser.nameLabel.getText(), c.storedName);
    }
}

TEST_F (SavePanel, BlankNameShowsTheErrorAndKeysDoNotEndIt)
{
    OpenEditor open;
    auto& e = *open.editor;
    auto& p = open.processor.parameters;
    const auto name = p.currentPreset.name;
    auto* panel = openSavePanel (e);
    ASSERT_NE (panel, nullptr);
    // Turns null when the panel is deleted, so the test can ask whether the prompt still exists
    // without touching a dangling pointer.
    juce::Component::SafePointer<PresetSavePanel> alive (panel);

    // The same panel is refused three times. Its bounds must be equal after each round, so the
    // growth from 140 to 155 happens once and does not add up.
    for (const auto* blank : { "", "   ", " \t " })
    {
        SCOPED_TRACE (juce::String ("\"") + blank + "\"");
        panel->nameEditor.setText (blank, true);
        // The bounds are read again for every click, because the buttons move down by 15 pixels,
        // from 96 to 111, once the error is shown.
        click (*panel, panel->primaryButton.getBounds().getCentre());
        dispatchMessages();
        ASSERT_TRUE (alive != nullptr);
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), panel);
        EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (306, 186, 389, 155)) << "grows downwards only";
        EXPECT_TRUE (panel->errorLabel.isVisible());
        EXPECT_EQ (panel->errorLabel.getText(), "Name cannot be empty");
        EXPECT_EQ (panel->nameEditor.getBounds(), juce::Rectangle<int> (60, 46, 313, 28));
        EXPECT_EQ (panel->errorLabel.getBounds(), juce::Rectangle<int> (60, 71, 313, 28));
        EXPECT_EQ (panel->primaryButton.getBounds(), juce::Rectangle<int> (282, 111, 92, 29));
        EXPECT_EQ (panel->cancelButton.getBounds(), juce::Rectangle<int> (183, 111, 92, 29));
        EXPECT_EQ (p.currentPreset.name, name);
        EXPECT_TRUE (userFiles().isEmpty());
    }

    // Return and Escape in the text box leave the prompt open.
    panel->nameEditor.setText ("Typed", true);
    for (const int key : { juce::KeyPress::returnKey, juce::KeyPress::escapeKey })
    {
        // Both handlers are called directly, so the result does not depend on which component has
        // the keyboard focus.
        panel->nameEditor.keyPressed (juce::KeyPress (key));
        panel->keyPressed (juce::KeyPress (key));
        dispatchMessages();
        ASSERT_TRUE (alive != nullptr);
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), panel);
    }
    EXPECT_EQ (panel->nameEditor.getText(), "Typed");

    panel->nameEditor.setCaretVisible (false); // it blinks
    const auto image = snapshot (*panel);
    const auto path = saveIntoBuildFolder (image, "preset-save-error.png");
    EXPECT_TRUE (matchesGolden (image, "preset-save-error"));
    EXPECT_EQ (image.getPixelAt (5, 5), panel->findColour (juce::ResizableWindow::backgroundColourId)) << path;

    click (*panel, panel->cancelButton.getBounds().getCentre());
    dispatchMessages();
    EXPECT_EQ (alive, nullptr);
    EXPECT_EQ (p.currentPreset.name, name);
    EXPECT_TRUE (userFiles().isEmpty());
}

TEST_F (SavePanel, ASaveThatFailsKeepsTheNameFileAndFactoryFlag)
{
    OpenEditor open;
    auto& e = *open.editor;
    auto& p = open.processor.parameters;
    const auto before = p.currentPreset;
    ASSERT_TRUE (before.factory);
    // Set by hand so that a failed save which cleared the mark would be noticed.
    p.modified = true;

    library_helpers::CapturedWarnings warnings;
    // The folder is locked only after the editor is open, so just the saves meet the refusal.
    library_helpers::ReadOnlyFolder locked (UserPresetsFolder);
    if (! locked.works())
        GTEST_SKIP() << "cannot make a folder refuse writes here";
    // The second attempt shows that the first put the old name back. If "Default (edit)" had
    // stayed current, the prompt would now offer "Default (edit) (edit)".
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        SCOPED_TRACE (attempt);
        auto* panel = openSavePanel (e);
        ASSERT_NE (panel, nullptr);
        EXPECT_EQ (panel->nameEditor.getText(), before.name + " (edit)") << "the offer does not grow";
        click (*panel, panel->primaryButton.getBounds().getCentre());
        dispatchMessages();
        // The prompt closes even though the save failed; the failure is reported through the
        // warning checked after the loop.
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
        EXPECT_EQ (p.currentPreset.name, before.name);
        EXPECT_EQ (p.currentPreset.file, before.file);
        EXPECT_EQ (p.currentPreset.factory, before.factory);
        EXPECT_TRUE (p.modified);
    }
    EXPECT_EQ (warnings.messages, juce::StringArray ({ "Preset save failed.", "Preset save failed." }));
    EXPECT_TRUE (userFiles().isEmpty());
}
