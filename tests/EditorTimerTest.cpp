// The editor's tick (help text, header mirrors), the settings and drag menus, the
// display scale, the reset prompt with the import flow, the save panel and the
// update check against a local service.
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "Alerts.h"
#include "AssertionLog.h"
#include "EditorTestSupport.h"
#include "ExportCustomComponent.h"
#include "PadResetPanel.h"
#include "PresetSavePanel.h"
#include "Settings.h"
#include "Tables.h"
#include "UpdateCheck.h"

using namespace editor_testing;
using A = EditorTestAccess;
using Editor = PelmoraAudioProcessorEditor;

namespace
{
// An absent key and a stored value can mean different things: with "reset" absent the menu ticks
// "Ask Every Time", with "0" it ticks "No". So the keys are removed here, not set to a default.
void clearSettings()
{
    for (auto key : { "reset", "bypass", "bit-rate", "scaling", "update" })
        getSettings().removeValue (key);
}

// Declared first in a test, so it is destroyed last: the keys are cleared again after the editor
// has gone, and also when an ASSERT leaves the test early.
struct Settled
{
    Settled() { clearSettings(); }
    ~Settled() { clearSettings(); }
};

// Text and tick are copied out of the menu, so a list of these outlives a temporary menu such as
// the one createSettingsMenu() returns.
struct MenuEntry
{
    juce::String text;
    bool ticked;
};

// Reads one level: the iterator does not go into submenus unless asked to. Nothing is filtered, so
// an item without text counts as an entry too.
std::vector<MenuEntry> entries (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> result;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        result.push_back ({ it.getItem().text, it.getItem().isTicked });
    return result;
}

// The result points into the menu itself, so the menu must stay alive, unchanged, while the item
// is used; callers keep it in a local for that reason. A missing submenu and a missing item both
// give nullptr.
juce::PopupMenu::Item* findItem (const juce::PopupMenu& menu, const juce::String& sub, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == sub && it.getItem().subMenu != nullptr)
            for (juce::PopupMenu::MenuItemIterator inner (*it.getItem().subMenu); inner.next();)
                if (inner.getItem().text == text)
                    return &inner.getItem();
    return nullptr;
}

juce::String tickedIn (const juce::PopupMenu& menu, const juce::String& sub)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == sub && it.getItem().subMenu != nullptr)
            for (auto& e : entries (*it.getItem().subMenu))
                if (e.ticked)
                    return e.text;
    return "<none>";
}

// Gives nullptr both when nothing is modal and when the modal component on top is of another type,
// so it can check that a prompt is up as well as that it has gone.
template <typename T>
T* modalOfType()
{
    return dynamic_cast<T*> (juce::Component::getCurrentlyModalComponent());
}

// A 0.2 s sine of the given frequency in a temporary WAV file, written by sox.
juce::File soxTone (int hertz)
{
    // This picks an unused name without making the file; sox writes it. If sox cannot start, the
    // returned file does not exist, so callers assert existsAsFile() first. The caller also
    // deletes the file.
    const auto wav = juce::File::createTempFile (".wav");
    juce::ChildProcess sox;
    if (sox.start (juce::StringArray { "sox", "-n", "-r", "44100", "-c", "1", "-b", "16",
                                       wav.getFullPathName(), "synth", "0.2", "sine", juce::String (hertz) }))
        sox.waitForProcessToFinish (10000);
    return wav;
}
} // namespace

// The ticks are made by calling timerCallback() directly, with no messages dispatched during a
// count, so the number of ticks is exact and does not depend on time.
TEST (EditorTimer, HelpTextAppearsAfterFourteenRestingTicksAndNeverBehindAModal)
{
    Settled settled;
    OpenEditor open;
    auto& e = *open.editor;
    juce::Component* under = nullptr;
    // The hook stands in for the real pointer. It reads the local by reference, so assigning to
    // under moves the pointer for the next tick.
    e.componentUnderMouse = [&under] { return under; };

    auto& bpm = A::bpmBox (e);
    auto& sync = A::syncButton (e);
    struct Step
    {
        juce::Component* c;
        int ticks;
        juce::String expected;
        const char* what;
    };
    // The rows build on each other, so their order matters. A component needs 15 ticks in a row:
    // one that finds it and 14 at rest. The first row makes 14 and sees nothing, the second makes
    // the 15th; the sync button gets its 15 as 1 + 14.
    const Step steps[] = {
        { &bpm, 14, "", "first tick only finds the box, 13 resting ticks follow" },
        { &bpm, 1, "BPM - click to edit precisely", "the 14th resting tick" },
        { &bpm, 5, "BPM - click to edit precisely", "stays while resting" },
        { &sync, 1, "", "cleared at once on moving" },
        { &sync, 14, "Host Sync", "then shows the new one" },
        { nullptr, 20, "", "nothing under the pointer" },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.what);
        // Set before the ticks, so the first tick of a row with a new component is the one that
        // notices the move.
        under = s.c;
        for (int i = 0; i < s.ticks; ++i)
            e.timerCallback();
        EXPECT_EQ (A::helpBar (e).getText(), s.expected);
    }

    // A prompt is up: the component behind it never gets there.
    auto* prompt = new PadResetPanel();
    // The prompt is a child of the editor, and the last argument of enterModalState makes the
    // framework delete it once it is dismissed, so nothing here deletes the pointer.
    e.addAndMakeVisible (prompt);
    prompt->enterModalState (false, nullptr, true);
    under = &bpm;
    // Well past the 15 ticks that would show the text if the box were not behind the prompt.
    for (int i = 0; i < 40; ++i)
        e.timerCallback();
    EXPECT_EQ (A::helpBar (e).getText(), "");
    // The prompt itself is not blocked.
    under = &prompt->yesButton;
    prompt->yesButton.setHelpText ("yes");
    // One tick to find the button and 14 at rest, the same count as without a prompt.
    for (int i = 0; i < 15; ++i)
        e.timerCallback();
    EXPECT_EQ (A::helpBar (e).getText(), "yes");
    // The closed prompt is deleted: the pointer no longer lies over its button.
    under = nullptr;
    prompt->exitModalState (0);
    // The dismissed prompt is deleted from the message loop, so messages are run here, while the
    // editor still exists.
    dispatchMessages();
}

// State is changed behind the editor's back, on the processor and its parameters, so what the
// header shows afterwards can have come from the tick alone.
TEST (EditorTimer, TickMirrorsPlayStateTempoAndModifiedPresetName)
{
    Settled settled;
    OpenEditor open;
    auto& e = *open.editor;
    e.componentUnderMouse = [] { return nullptr; };
    auto& p = open.processor.parameters;

    // The two tempos differ so that the box tells which one it follows: 133 with sync off, 97 with
    // sync on.
    p.hostBpm = 97.0;
    p.presetBpm = 133;
    e.timerCallback();
    EXPECT_FALSE (A::syncButton (e).getToggleState());
    EXPECT_DOUBLE_EQ (A::bpmBox (e).getValue(), 133.0);
    EXPECT_TRUE (A::bpmBox (e).isEnabled());

    // The host restores a state saved with host sync on while the window is open:
    // the Sync button and the read-only box show what the sequencer follows.
    {
        // A second processor serves just to produce a state with host sync on; it is gone again at
        // the end of this block, before the tick is checked.
        PelmoraAudioProcessor saved;
        saved.sequencer.setHostSync (true);
        juce::MemoryBlock state;
        saved.getStateInformation (state);
        open.processor.setStateInformation (state.getData(), (int) state.getSize());
    }
    ASSERT_TRUE (open.processor.sequencer.hostSync);
    // Set again after the restore, so the 97 expected below does not depend on what restoring a
    // state does to the host tempo.
    p.hostBpm = 97.0;
    open.processor.sequencer.playing = true;
    // The name and the modified flag are separate: the header joins them as "Crunch*", and the
    // star goes again below when the flag is cleared while the name stays.
    p.currentPreset.name = "Crunch";
    p.modified = true;
    e.timerCallback();
    EXPECT_TRUE (A::syncButton (e).getToggleState());
    EXPECT_DOUBLE_EQ (A::bpmBox (e).getValue(), 97.0);
    EXPECT_FALSE (A::bpmBox (e).isEnabled());
    EXPECT_TRUE (A::playButton (e).getToggleState());
    EXPECT_EQ (A::presetBrowserButton (e).getButtonText(), "Crunch*");

    // The way back is checked too: a tick that only ever switched things on would pass the first
    // half.
    open.processor.sequencer.playing = false;
    open.processor.sequencer.setHostSync (false);
    p.modified = false;
    e.timerCallback();
    EXPECT_FALSE (A::syncButton (e).getToggleState());
    EXPECT_TRUE (A::bpmBox (e).isEnabled());
    EXPECT_FALSE (A::playButton (e).getToggleState());
    EXPECT_EQ (A::presetBrowserButton (e).getButtonText(), "Crunch");
}

TEST (EditorMenus, SettingsMenuListsItsItemsInOrderWithTicksForEachStoredValue)
{
    Settled settled;
    OpenEditor open;
    auto& e = *open.editor;

    auto top = entries (e.createSettingsMenu());
    std::vector<juce::String> texts;
    for (auto& t : top)
        texts.push_back (t.text);
    EXPECT_EQ (texts, (std::vector<juce::String> { "Reset Pad Parameters after Sample Import", "Bypass Pad Effects",
                                                   "Export Bit Rate", "Display Scaling", "" }));
    // The flag is set by hand, so the extra entry is tested without asking the update service.
    open.processor.updateCheck->available = true;
    top = entries (e.createSettingsMenu());
    // An ASSERT, since back() below needs a list that is not empty; the update entry must come as
    // the sixth, after the five above.
    ASSERT_EQ (top.size(), 6u);
    EXPECT_EQ (top.back().text, "Update to Latest Version");
    open.processor.updateCheck->available = false;

    struct Case
    {
        const char* key;
        const char* stored; // nullptr: absent
        const char* sub;
        const char* ticked;
    };
    // Absent keys show the default each submenu ticks. The "20" row holds a bit rate the menu does
    // not offer: no item is ticked then, not even the 16 bit default.
    const Case cases[] = {
        { "reset", nullptr, "Reset Pad Parameters after Sample Import", "Ask Every Time" },
        { "reset", "", "Reset Pad Parameters after Sample Import", "No" },
        { "reset", "0", "Reset Pad Parameters after Sample Import", "No" },
        { "reset", "1", "Reset Pad Parameters after Sample Import", "Yes" },
        { "bypass", nullptr, "Bypass Pad Effects", "No" },
        { "bypass", "", "Bypass Pad Effects", "No" },
        { "bypass", "1", "Bypass Pad Effects", "Yes" },
        { "bit-rate", nullptr, "Export Bit Rate", "16 bit" },
        { "bit-rate", "24", "Export Bit Rate", "24 bit" },
        { "bit-rate", "32", "Export Bit Rate", "32 bit" },
        { "bit-rate", "20", "Export Bit Rate", "<none>" },
        { "scaling", nullptr, "Display Scaling", "100%" },
        { "scaling", "175", "Display Scaling", "175%" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.key) + "=" + (c.stored == nullptr ? "absent" : c.stored));
        if (c.stored == nullptr)
            getSettings().removeValue (c.key);
        else
            getSettings().setValue (c.key, c.stored);
        // The menu is built anew for each row, after the store has changed, since the ticks are
        // set when the menu is created.
        EXPECT_EQ (tickedIn (e.createSettingsMenu(), c.sub), c.ticked);
    }
    clearSettings();

    // Every submenu's items and what each one's action stores.
    const auto menu = e.createSettingsMenu();
    struct Action
    {
        const char* sub;
        const char* item;
        const char* key;
        const char* stored; // nullptr: removed
    };
    // Gives the first action something to remove; with the key already absent, "Ask Every Time"
    // would pass without doing anything.
    getSettings().setValue ("reset", "1");
    // "16 bit" and "100%" come after another choice of the same key. They show that picking a
    // default stores its value and does not remove the key, unlike "Ask Every Time".
    const Action actions[] = {
        { "Reset Pad Parameters after Sample Import", "Ask Every Time", "reset", nullptr },
        { "Reset Pad Parameters after Sample Import", "No", "reset", "" },
        { "Reset Pad Parameters after Sample Import", "Yes", "reset", "1" },
        { "Bypass Pad Effects", "Yes", "bypass", "1" },
        { "Bypass Pad Effects", "No", "bypass", "" },
        { "Export Bit Rate", "24 bit", "bit-rate", "24" },
        { "Export Bit Rate", "32 bit", "bit-rate", "32" },
        { "Export Bit Rate", "16 bit", "bit-rate", "16" },
        { "Display Scaling", "125%", "scaling", "125" },
        { "Display Scaling", "100%", "scaling", "100" },
    };
    for (const auto& a : actions)
    {
        SCOPED_TRACE (juce::String (a.sub) + " / " + a.item);
        auto* item = findItem (menu, a.sub, a.item);
        // Asserted before use, as a renamed or missing item gives nullptr here.
        ASSERT_NE (item, nullptr);
        EXPECT_TRUE (item->isEnabled);
        ASSERT_TRUE (item->action != nullptr);
        item->action();
        // Presence is checked apart from the value, since reading an absent key just returns a
        // fallback and would not tell a removed key from a stored one.
        EXPECT_EQ (getSettings().containsKey (a.key), a.stored != nullptr);
        if (a.stored != nullptr)
            EXPECT_EQ (getSettings().getValue (a.key), a.stored);
    }
    // The store's value the audio thread reads follows the menu.
    findItem (menu, "Bypass Pad Effects", "Yes")->action();
    EXPECT_TRUE (getBypassSetting());
    findItem (menu, "Bypass Pad Effects", "No")->action();
    EXPECT_FALSE (getBypassSetting());

    // The settings file on disk holds what the menu stored.
    findItem (menu, "Export Bit Rate", "24 bit")->action();
    // Writes pending changes now, so that the second PropertiesFile, which reads the same file
    // with the same options, sees them.
    getSettings().saveIfNeeded();
    juce::PropertiesFile reread (getSettingsFile(), getSettingsOptions());
    EXPECT_EQ (reread.getValue ("bit-rate"), "24");
}

TEST (EditorMenus, DisplayScaleIsTheHostsScaleTimesTheUsersAndIsRestored)
{
    Settled settled;
    {
        OpenEditor open;
        auto& e = *open.editor;
        // Nothing stored: nothing applied.
        e.timerCallback();
        // The unscaled editor is 1000 x 512; the sizes below are multiples of that.
        EXPECT_EQ (e.getBoundsInParent().getWidth(), 1000);

        const auto menu = e.createSettingsMenu();
        auto* item = findItem (menu, "Display Scaling", "150%");
        ASSERT_NE (item, nullptr);
        item->action();
        EXPECT_EQ (getSettings().getIntValue ("scaling"), 150);
        // The window as the standalone's frame holds it: 1500 x 768.
        EXPECT_EQ (e.getBoundsInParent().getWidth(), 1500);
        EXPECT_EQ (e.getBoundsInParent().getHeight(), 768);
        // The editor's own coordinates do not change with the scale, so its layout stays at 1000 x
        // 512 and only the bounds in the parent grow.
        EXPECT_EQ (e.getLocalBounds(), juce::Rectangle<int> (0, 0, 1000, 512));

        // The host's scale multiplies with the user's, whichever comes first.
        e.setScaleFactor (2.0f);
        // The factors multiply: 2.0 from the host times 1.5 from the user is 3.0, so 1000 becomes
        // 3000.
        EXPECT_EQ (e.getBoundsInParent().getWidth(), 3000);
        // Replaces the user's factor and keeps the host's: 2.0 x 1.25 = 2.5, so 2500 x 1280. It
        // does not write the setting, which is why the editor opened below comes back at 150% and
        // not at 125%.
        e.applyDisplayScale (1.25f);
        EXPECT_EQ (e.getBoundsInParent().getWidth(), 2500);
        EXPECT_EQ (e.getBoundsInParent().getHeight(), 1280);
    }
    // A new editor comes back at the stored scale.
    OpenEditor again;
    again.editor->timerCallback();
    EXPECT_EQ (again.editor->getBoundsInParent().getWidth(), 1500);
    EXPECT_EQ (again.editor->getBoundsInParent().getHeight(), 768);
}

// A stored scale the menu cannot have written reads as 100%, so the window never
// shrinks to nothing, mirrors or grows past any screen.
TEST (EditorMenus, StoredScaleOutsideTheMenuOrNotANumberReadsAsOne)
{
    Settled settled;
    struct Case
    {
        const char* stored;
        int width, height;
    };
    // 99 and 201 lie just outside the accepted 100 to 200. "150abc" would pass for 150 if just its
    // leading digits were read, yet it counts as no number, while spaces around a number are
    // allowed: " 175 " gives 1750 x 896.
    for (const auto& c : { Case { "0", 1000, 512 }, Case { "abc", 1000, 512 }, Case { "-50", 1000, 512 },
                           Case { "5000", 1000, 512 }, Case { "", 1000, 512 }, Case { "99", 1000, 512 },
                           Case { "201", 1000, 512 }, Case { "150abc", 1000, 512 }, Case { "1e3", 1000, 512 },
                           Case { "nan", 1000, 512 }, Case { "100", 1000, 512 }, Case { "125", 1250, 640 },
                           Case { " 175 ", 1750, 896 }, Case { "200", 2000, 1024 } })
    {
        SCOPED_TRACE (juce::String ("stored \"") + c.stored + "\"");
        getSettings().setValue ("scaling", c.stored);
        OpenEditor open;
        // Checked before any tick: the constructor applies the stored scale already, and the tick
        // after it must leave the size alone.
        EXPECT_EQ (open.editor->getBoundsInParent().getWidth(), c.width) << "as built";
        open.editor->timerCallback();
        EXPECT_EQ (open.editor->getBoundsInParent().getWidth(), c.width);
        EXPECT_EQ (open.editor->getBoundsInParent().getHeight(), c.height);
        EXPECT_EQ (open.editor->getLocalBounds(), juce::Rectangle<int> (0, 0, 1000, 512));
    }
}

// A host may close the window in the moment after a menu pick, while the menu's
// windows are hidden but not yet deleted. The look and feel goes with the last
// editor, and no menu window may still be on it then (the framework asserts so
// in the sanitizer builds, where its assertions are logged).
TEST (EditorMenus, ClosingRightAfterAMenuPickLeavesNoMenuOnTheLookAndFeel)
{
    Settled settled;
    // Outlives the editor and the messages run after it, so an assertion raised during the late
    // deletion of the menu is counted too.
    AssertionLog log;
    {
        OpenEditor open;
        open.editor->showSettingsMenu();
        // Picked at once: the framework closes a menu of a process without the
        // keyboard focus within a few milliseconds of message handling.
        ASSERT_NE (topModal(), nullptr);
        // Into "Bypass Pad Effects" and onto "Yes", as a user picks without the mouse.
        for (const int key : { juce::KeyPress::downKey, juce::KeyPress::downKey, juce::KeyPress::rightKey,
                               juce::KeyPress::downKey, juce::KeyPress::returnKey })
        {
            // Looked up again for each key, because the submenu opened by the right key becomes
            // the modal component on top and must get the keys after it.
            auto* menu = topModal();
            ASSERT_NE (menu, nullptr);
            if (auto* peer = menu->getPeer())
                peer->handleKeyPress (juce::KeyPress (key));
        }
        // No messages are run between the return key and this call; running them would let the
        // menu's windows be deleted first, and the case under test would be gone.
        open.close();
    }
    dispatchMessages();
    EXPECT_EQ (log.failures.load(), 0);
    // Proves that the keys did reach "Yes". Without this the test would pass on a menu in which
    // nothing was picked.
    EXPECT_TRUE (getSettings().getBoolValue ("bypass", false));
}

TEST (EditorMenus, DragMenuOffersTheKitAndPatternExports)
{
    OpenEditor open;
    const auto menu = open.editor->createDragMenu();
    struct Expect
    {
        int id;
        const char* text;
        FileExporter* exporter;
        int mode;
    };
    // Taken as FileExporter references, so the addresses compare equal to the exporter pointers
    // the menu items hold. The kit is exported by the processor and the pattern by its sequencer,
    // each with modes 0 and 1.
    FileExporter& kit = open.processor;
    FileExporter& pattern = open.processor.sequencer;
    const Expect expected[] = {
        { 1, "Drag raw kit", &kit, 0 },
        { 2, "Drag processed kit", &kit, 1 },
        { 3, "Drag audio loop", &pattern, 0 },
        { 4, "Drag midi pattern", &pattern, 1 },
    };
    size_t i = 0;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next(); ++i)
    {
        // Keeps a surplus menu item from indexing past the table; a missing item is caught by the
        // count after the loop.
        ASSERT_LT (i, std::size (expected));
        const auto& item = it.getItem();
        EXPECT_EQ (item.itemID, expected[i].id);
        EXPECT_EQ (item.text, expected[i].text);
        auto* custom = dynamic_cast<ExportCustomComponent*> (item.customComponent.get());
        ASSERT_NE (custom, nullptr);
        EXPECT_EQ (custom->exporter, expected[i].exporter);
        EXPECT_EQ (custom->mode, expected[i].mode);
    }
    EXPECT_EQ (i, std::size (expected));
}

namespace
{
// Collects the export items at any depth below the menu window. They are held by SafePointer,
// which turns null when an item is deleted, so the list can be kept past the menu's end.
std::vector<juce::Component::SafePointer<ExportCustomComponent>> exportItemsIn (juce::Component& menu)
{
    std::vector<juce::Component::SafePointer<ExportCustomComponent>> items;
    // A std::function, because the lambda calls itself by name for the children.
    std::function<void (juce::Component&)> walk = [&] (juce::Component& c)
    {
        if (auto* item = dynamic_cast<ExportCustomComponent*> (&c))
            items.emplace_back (item);
        for (auto* child : c.getChildren())
            walk (*child);
    };
    walk (menu);
    return items;
}
} // namespace

// Two instruments in one host, and the host deletes one while its header's export
// menu or its pad strip's drag menu is up: the other editor keeps the framework's
// menus running, yet the menu goes with its window and none of its items reaches
// the deleted exporter. The remaining window's menu works on.
TEST (EditorMenus, ExportMenusGoWithTheirWindowWhileAnotherEditorStaysOpen)
{
    Settled settled;
    // Stays open through both rounds, so closing the other editor is never closing the last one.
    OpenEditor remaining;
    for (const bool strip : { false, true })
    {
        SCOPED_TRACE (strip ? "pad strip" : "header");
        // On the heap, so that the test can destroy it at a chosen moment while the menu is up.
        auto closing = std::make_unique<OpenEditor>();
        if (strip)
            A::padPanel (*closing->editor).showDragMenu();
        else
            closing->editor->showDragMenu();
        ASSERT_NE (topModal(), nullptr) << "the menu is up";
        juce::Component::SafePointer<juce::Component> menu (topModal());
        ASSERT_TRUE (menu->isVisible());
        auto items = exportItemsIn (*menu);
        ASSERT_FALSE (items.empty());

        // The destructor closes the editor first; the processor, a member, is destroyed after
        // that.
        closing.reset(); // editor, then processor
        // No messages have run yet, so the menu may still exist as a hidden window. The deletion
        // is checked after the dispatch below.
        EXPECT_TRUE (menu == nullptr || ! menu->isVisible()) << "the menu went with its window";
        EXPECT_EQ (topModal(), nullptr);
        dispatchMessages();
        EXPECT_EQ (menu, nullptr) << "and was deleted";
        int drags = 0;
        for (auto& item : items)
            if (item != nullptr)
            {
                // Replaces the real drag with a counter, so that a press which still reached an
                // exporter would show as a drag.
                item->startDrag = [&drags] (const juce::StringArray&) { ++drags; };
                item->mouseDown (mouseAt (*item, juce::Point<int> (5, 5)));
            }
        EXPECT_EQ (drags, 0) << "a pressed item reaches no deleted exporter";
    }

    // The same steps as in the loop, now with a live exporter: they show that a press on an item
    // does start a drag, without which the zero counted above would prove nothing.
    remaining.editor->showDragMenu();
    ASSERT_NE (topModal(), nullptr);
    juce::StringArray dragged;
    for (auto& item : exportItemsIn (*topModal()))
        if (item->getItem() != nullptr && item->getItem()->text == "Drag midi pattern")
        {
            item->startDrag = [&dragged] (const juce::StringArray& paths) { dragged = paths; };
            item->mouseDown (mouseAt (*item, juce::Point<int> (5, 5)));
        }
    ASSERT_EQ (dragged.size(), 1) << "the remaining window's export works";
    EXPECT_TRUE (juce::File (dragged[0]).existsAsFile());
    // The export leaves a real file behind, which the test removes itself.
    juce::File (dragged[0]).deleteFile();
}

TEST (PadResetPanel, ButtonsEndWithTheFourResultCodes)
{
    struct Case
    {
        bool dontAsk, yes;
        int code;
    };
    // The code is made of two bits: "Yes" adds 1 and "Don't ask again" adds 2. Both together give
    // 3, and "No" alone gives 0.
    for (const auto& c : { Case { false, false, 0 }, Case { false, true, 1 }, Case { true, false, 2 },
                           Case { true, true, 3 } })
    {
        SCOPED_TRACE (c.code);
        // Not one of the four codes, so a callback that never ran is told apart from the answer 0.
        int result = -1;
        auto* panel = new PadResetPanel();
        EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, 0, 329, 160));
        EXPECT_EQ (panel->question.getText(), "Reset pad parameters after sample import?\n(Recommended for first time "
                                              "use to generate variations of imported)");
        EXPECT_EQ (panel->dontAskAgain.getButtonText(), "Don't ask again");
        EXPECT_FALSE (panel->dontAskAgain.getToggleState());
        EXPECT_EQ (panel->noButton.getBounds(), juce::Rectangle<int> (123, 120, 92, 25));
        EXPECT_EQ (panel->yesButton.getBounds(), juce::Rectangle<int> (222, 120, 92, 25));
        EXPECT_EQ (panel->dontAskAgain.getBounds(), juce::Rectangle<int> (15, 77, 130, 30));
        panel->addToDesktop (0);
        // The panel is deleted by the framework when it is dismissed, so a new one is made for
        // each case.
        panel->enterModalState (false, juce::ModalCallbackFunction::create ([&result] (int r) { result = r; }), true);
        panel->dontAskAgain.setToggleState (c.dontAsk, juce::dontSendNotification);
        (c.yes ? panel->yesButton : panel->noButton).onClick();
        // The callback comes through the message loop, not from within onClick().
        dispatchMessages();
        EXPECT_EQ (result, c.code);
    }
}

TEST (EditorImportFlow, ResetPromptDecidesTheImportAndRemembersDontAskAgain)
{
    Settled settled;
    ModelAlerts alerts;
    OpenEditor open;
    auto& e = *open.editor;
    const auto wav = soxTone (220);
    ASSERT_TRUE (wav.existsAsFile());

    auto& pad = *open.processor.pads[0];
    auto* gain = open.processor.getParameter (ParamIndex::pad (ParamIndex::gain, 0));
    // Moves the gain off its default so that a reset can be seen: a default of 0.5 would give
    // 0.35. Values are on the parameter's 0 to 1 scale.
    auto setGain = [gain] { gain->setValueNotifyingHost (gain->getDefaultValue() * 0.5f + 0.1f); };

    struct Case
    {
        int code;
        bool resets;
        const char* stored; // nullptr: left absent
    };
    for (const auto& c : { Case { 0, false, nullptr }, Case { 1, true, nullptr }, Case { 2, false, "0" },
                           Case { 3, true, "1" } })
    {
        SCOPED_TRACE (c.code);
        // Without the key the prompt comes up; the answer stored by code 2 or 3 would otherwise
        // suppress it in the next case.
        getSettings().removeValue ("reset");
        setGain();
        e.importSample (pad, wav.getFullPathName());
        auto* prompt = modalOfType<PadResetPanel>();
        ASSERT_NE (prompt, nullptr);
        EXPECT_EQ (prompt->getParentComponent(), &e);
        // Centred in the 1000 x 512 editor: (1000 - 329) / 2 = 335.5, which comes out as 336, and
        // (512 - 160) / 2 = 176.
        EXPECT_EQ (prompt->getBounds(), juce::Rectangle<int> (336, 176, 329, 160));
        EXPECT_TRUE (A::overlay (e).isVisible());

        // Codes 2 and 3 carry the "Don't ask again" bit; the lowest bit picks the button below.
        prompt->dontAskAgain.setToggleState (c.code >= 2, juce::dontSendNotification);
        ((c.code & 1) ? prompt->yesButton : prompt->noButton).onClick();
        dispatchMessages();
        EXPECT_EQ (modalOfType<PadResetPanel>(), nullptr);
        EXPECT_FALSE (A::overlay (e).isVisible());
        EXPECT_EQ (gain->getValue() == gain->getDefaultValue(), c.resets);
        // The tone is loaded whatever the answer, which decides just whether the pad's parameters
        // are reset.
        EXPECT_GT (pad.currentSample().getMagnitude (0, 0, pad.currentSample().getNumSamples()), 0.1f);
        EXPECT_EQ (getSettings().containsKey ("reset"), c.stored != nullptr);
        if (c.stored != nullptr)
        {
            EXPECT_EQ (getSettings().getValue ("reset"), c.stored);
            // Saved at once.
            juce::PropertiesFile reread (getSettingsFile(), getSettingsOptions());
            EXPECT_EQ (reread.getValue ("reset"), c.stored);
        }
    }

    // After "Yes" with "Don't ask again": no prompt, and the pad is reset.
    setGain();
    e.importSample (pad, wav.getFullPathName());
    EXPECT_EQ (modalOfType<PadResetPanel>(), nullptr);
    EXPECT_FLOAT_EQ (gain->getValue(), gain->getDefaultValue());

    // A prompt still up when the editor closes: its late answer does nothing.
    getSettings().removeValue ("reset");
    e.importSample (pad, wav.getFullPathName());
    auto* prompt = modalOfType<PadResetPanel>();
    ASSERT_NE (prompt, nullptr);
    // Closing the editor may or may not delete the prompt, so it is watched and answered below if
    // it is still there.
    juce::Component::SafePointer<PadResetPanel> left (prompt);
    open.close();
    dispatchMessages();
    if (left != nullptr)
    {
        // Ticked on purpose: if the late answer still took effect, it would store the "reset" key,
        // which is what the check below looks for.
        left->dontAskAgain.setToggleState (true, juce::dontSendNotification);
        left->yesButton.onClick();
        dispatchMessages();
    }
    EXPECT_FALSE (getSettings().containsKey ("reset"));
    wav.deleteFile();
}

TEST (EditorImportFlow, AFileNoFormatReadsIsRefusedBeforeTheResetQuestion)
{
    Settled settled;
    OpenEditor open;
    auto& e = *open.editor;
    getSettings().removeValue ("reset");
    const auto fake = juce::File::createTempFile (".wav");
    ASSERT_TRUE (fake.replaceWithText ("this is not a sound\n"));
    auto& pad = *open.processor.pads[0];
    // Length and undo history are noted before the import, to show afterwards that the refused
    // file changed neither.
    const int samples = pad.currentSample().getNumSamples();
    const auto history = pad.undoHistory.size();

    juce::StringArray warnings;
    warningHook = [&] (const juce::String& m) { warnings.add (m); };
    e.importSample (pad, fake.getFullPathName());
    dispatchMessages();
    // The hook refers to a local list, so it is taken out before that list goes out of scope.
    warningHook = nullptr;
    EXPECT_EQ (modalOfType<PadResetPanel>(), nullptr) << "no question about a file that cannot be read";
    EXPECT_FALSE (A::overlay (e).isVisible());
    // Compares the whole list, so a second warning for the same file would fail as well.
    EXPECT_EQ (warnings, juce::StringArray ("Sample load failed."));
    EXPECT_EQ (pad.currentSample().getNumSamples(), samples);
    EXPECT_EQ (pad.undoHistory.size(), history);
    fake.deleteFile();
}

namespace
{
// What the pointer reaches at a component's centre, through the window (or, for a
// window of its own, through the desktop).
juce::Component* hitAtCentreOf (juce::Component& root, juce::Component& c)
{
    // A prompt in a window of its own is not inside root, so root cannot find it. The search then
    // goes over the desktop in screen coordinates, which also notices a window lying in front.
    if (root.isOnDesktop() && root.getParentComponent() == nullptr && ! root.isParentOf (&c))
        return juce::Desktop::getInstance().findComponentAt (c.getScreenBounds().getCentre());
    return root.getComponentAt (root.getLocalPoint (&c, c.getLocalBounds().getCentre()));
}

// The click goes to whatever root shows at that point. Callers compare the result with c, so a
// component covering c fails the test. c must lie inside root.
juce::Component* clickAtCentreOf (juce::Component& root, juce::Component& c)
{
    return click (root, root.getLocalPoint (&c, c.getLocalBounds().getCentre()));
}
} // namespace

// With the always-on-top sample browser open, every prompt and the dimming overlay
// lie in front of it: each prompt button is reached at its centre and works, and
// the browser is dimmed like the rest.
TEST (EditorImportFlow, PromptsAndTheOverlayComeInFrontOfTheOpenSampleBrowser)
{
    Settled settled;
    ModelAlerts alerts;
    OpenEditor open;
    auto& e = *open.editor;
    // Whether the browser starts open comes from the processor's parameters, so it is toggled only
    // when closed.
    if (! open.processor.parameters.sampleBrowserOpen)
        e.toggleSampleBrowser();
    // Sends moving components straight to their final places, so the positions tested below are
    // not caught halfway.
    A::animator (e).cancelAllAnimations (true);
    auto& browser = A::padSamplePanel (e);
    ASSERT_EQ (browser.getY(), 148) << "the browser is open";

    const auto wav = soxTone (330);
    ASSERT_TRUE (wav.existsAsFile());

    // The reset prompt: every button on top, "Don't ask again" and "Yes" clicked.
    e.importSample (*open.processor.pads[1], wav.getFullPathName());
    auto* reset = modalOfType<PadResetPanel>();
    ASSERT_NE (reset, nullptr);
    A::animator (e).cancelAllAnimations (true);
    for (juce::Component* b : { (juce::Component*) &reset->yesButton, (juce::Component*) &reset->noButton,
                                (juce::Component*) &reset->dontAskAgain })
        EXPECT_EQ (hitAtCentreOf (e, *b), b) << b->getName();
    // Shifted 150 down from the browser's centre to get clear of the prompt, which ends at y = 176
    // + 160 = 336.
    EXPECT_EQ (e.getComponentAt (browser.getBounds().getCentre().translated (0, 150)), &A::overlay (e))
        << "the browser is dimmed";
    // x = 800 lies to the right of both panels: the reset prompt ends at 336 + 329 = 665 and the
    // save panel at 306 + 389 = 695.
    EXPECT_EQ (e.getComponentAt (juce::Point<int> (800, 160)), &A::overlay (e));
    EXPECT_EQ (clickAtCentreOf (e, reset->dontAskAgain), &reset->dontAskAgain);
    EXPECT_EQ (clickAtCentreOf (e, reset->yesButton), &reset->yesButton);
    dispatchMessages();
    EXPECT_EQ (modalOfType<PadResetPanel>(), nullptr);
    EXPECT_EQ (getSettings().getValue ("reset"), "1") << "the clicks reached the prompt";
    EXPECT_FALSE (A::overlay (e).isVisible());

    // The save panel: its buttons on top ("Save as new" shows for a user preset
    // only); "Cancel" clicked.
    A::savePresetButton (e).onClick();
    auto* save = modalOfType<PresetSavePanel>();
    ASSERT_NE (save, nullptr);
    A::animator (e).cancelAllAnimations (true);
    for (juce::Component* b : { (juce::Component*) &save->primaryButton, (juce::Component*) &save->saveAsNewButton,
                                (juce::Component*) &save->cancelButton })
        if (b->isVisible())
            EXPECT_EQ (hitAtCentreOf (e, *b), b) << b->getName();
    EXPECT_EQ (e.getComponentAt (juce::Point<int> (800, 160)), &A::overlay (e));
    EXPECT_EQ (clickAtCentreOf (e, save->cancelButton), &save->cancelButton);
    dispatchMessages();
    EXPECT_EQ (modalOfType<PresetSavePanel>(), nullptr);
    EXPECT_FALSE (A::overlay (e).isVisible());

    // The update prompt, a window of its own in front of the editor's.
    e.setTopLeftPosition (0, 0);
    // Gives the editor a real window, so that it and the alert can be compared in screen
    // coordinates.
    e.addToDesktop (0);
    dispatchMessages();
    A::showUpdatePrompt (e, "Faster kits");
    dispatchMessages();
    auto* alert = modalOfType<juce::AlertWindow>();
    ASSERT_NE (alert, nullptr);
    A::animator (e).cancelAllAnimations (true);
    EXPECT_EQ (e.getComponentAt (juce::Point<int> (800, 160)), &A::overlay (e));
    juce::Component* later = nullptr;
    int buttons = 0;
    for (auto* child : alert->getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (child))
        {
            ++buttons;
            EXPECT_EQ (hitAtCentreOf (e, *b), b) << b->getButtonText();
            if (b->getButtonText() == "Ask Me Later")
                later = b;
        }
    // Guards the loop above, which would pass without a check if the alert had no text buttons.
    EXPECT_EQ (buttons, 3);
    ASSERT_NE (later, nullptr);
    // The alert is its own root here, as it is not a child of the editor.
    EXPECT_EQ (clickAtCentreOf (*alert, *later), later);
    dispatchMessages (150);
    EXPECT_EQ (modalOfType<juce::AlertWindow>(), nullptr);
    EXPECT_FALSE (A::overlay (e).isVisible());
    // "Ask Me Later" leaves no trace in the settings.
    EXPECT_FALSE (getSettings().containsKey ("update"));
    e.removeFromDesktop();
    wav.deleteFile();
}

TEST (EditorImportFlow, SavePanelOpensCentredAndCancelOnlyRemovesTheOverlay)
{
    OpenEditor open;
    auto& e = *open.editor;
    auto& p = open.processor.parameters;
    // A copy, so the comparison at the end would notice a name changed while the panel was open.
    const auto name = p.currentPreset.name;
    const bool modified = p.modified;
    A::savePresetButton (e).onClick();
    auto* panel = modalOfType<PresetSavePanel>();
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (306, 186, 389, 140));
    // Compares addresses: the panel works on the preset's own name and not on a copy, so
    // cancelling has to leave that string as it was.
    EXPECT_EQ (&panel->presetName, &p.currentPreset.name);
    EXPECT_EQ (panel->isUserPreset, ! p.currentPreset.factory);
    EXPECT_TRUE (A::overlay (e).isVisible());

    panel->cancelButton.onClick();
    dispatchMessages();
    EXPECT_EQ (modalOfType<PresetSavePanel>(), nullptr);
    EXPECT_FALSE (A::overlay (e).isVisible());
    EXPECT_EQ (p.currentPreset.name, name);
    EXPECT_EQ (p.modified, modified);
}
