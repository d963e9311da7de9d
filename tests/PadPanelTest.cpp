// The pad strip on a real processor: the instrument and style menu with the message
// loop running, the output bus menu, the favourite star against the sample library,
// the imported pad's slider swap, the bypass switch, the parameter each control
// moves, and renders of a Kick pad and an imported pad.
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "DataFolders.h"
#include "ExportCustomComponent.h"
#include "EditorTestSupport.h"
#include "FakeModel.h"
#include "LibraryTestHelpers.h"
#include "LookAndFeel.h"
#include "PadPanel.h"
#include "PadSamplePanel.h"
#include "PadViewTestSupport.h"
#include "Settings.h"
#include "Tables.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>

using namespace testing_helpers;

namespace
{
// One strip on a real processor, in a window that stands in for the editor.
struct Strip
{
    // pad can be bound through p because p is declared before it and is already constructed.
    // Members are destroyed in reverse, so the model, declared before p, is still there while the
    // processor goes down.
    explicit Strip (int padIndex = 0) : pad (*p.pads[(size_t) padIndex])
    {
        // The same wipe runs in the destructor, so a test neither starts from files an earlier one
        // left nor hands on its own. The strip is built last, once the processor is prepared and
        // has its model.
        library_helpers::wipeDataFolders();
        p.prepareToPlay (44100.0, 64);
        p.setModelRunner (&model);
        rebuild();
    }

    // The order matters. A worker may still be held inside the model, so the model is released
    // first; then the pads are waited for, and only then does the strip go. The wait covers every
    // pad, not just the strip's own, because the processor that owns them is destroyed right
    // afterwards.
    ~Strip()
    {
        model.release();
        for (auto& each : p.pads)
            eventually ([&] { return ! each->busy && ! each->isThreadRunning(); });
        window.removeAllChildren();
        strip.reset();
        library_helpers::wipeDataFolders();
    }

    // A new strip for the pad as it is now, as the editor builds one on selection.
    void rebuild()
    {
        // The assignment below constructs the new strip before it deletes the old one, so both
        // exist for a moment. References taken into the old strip dangle after this call and must
        // be fetched again.
        window.removeAllChildren();
        strip = std::make_unique<PadPanel> (pad, p.parameterTree, browser);
        window.addAndMakeVisible (*strip);
        // At the window's origin, strip and window coordinates are the same, which lets the tests
        // click the window at the bounds of the strip's own children.
        strip->setTopLeftPosition (0, 0);
    }

    // Once the pad is idle, the message loop runs so that queued change messages reach the strip
    // before the caller checks it. A failed wait leaves only this helper: the test is marked as
    // failed but goes on.
    void waitIdle()
    {
        ASSERT_TRUE (eventually ([&] { return ! pad.busy && ! pad.isThreadRunning(); }));
        editor_testing::dispatchMessages (20);
    }

    // Opens the instrument menu and picks an entry as the menu itself does: it ends
    // its modal state with the entry's id, then posts the entry's action; the combo
    // box's own change notification follows both.
    void choose (const juce::String& instrument, const juce::String& style = {}, bool deliver = true)
    {
        auto& combo = strip->instrumentCombo;
        combo.showPopup();
        auto* menuWindow = editor_testing::topModal();
        ASSERT_NE (menuWindow, nullptr) << "the menu is shown";

        // The iterator stays on one level, so the inner loop walks the submenu. The instrument's
        // own entry is chosen first and replaced when an item of its submenu has the style's text;
        // with an empty style the entry itself stays chosen.
        const juce::PopupMenu::Item* chosen = nullptr;
        for (juce::PopupMenu::MenuItemIterator it (*combo.getRootMenu()); it.next();)
        {
            const auto& entry = it.getItem();
            if (entry.text != instrument)
                continue;
            chosen = &entry;
            if (style.isNotEmpty() && entry.subMenu != nullptr)
                for (juce::PopupMenu::MenuItemIterator sub (*entry.subMenu); sub.next();)
                    if (sub.getItem().text == style)
                        chosen = &sub.getItem();
        }
        ASSERT_NE (chosen, nullptr) << instrument << " / " << style;
        // The id and the action are copied out before the menu closes, so nothing after
        // exitModalState reads through the pointer into the menu.
        const int result = chosen->itemID;
        const auto action = chosen->action;
        menuWindow->exitModalState (result);
        if (result != 0 && action != nullptr)
            juce::MessageManager::callAsync (action);
        // With deliver false the posted action stays in the queue, so the caller can change the
        // scene before it runs, as the last test does by destroying the strip first.
        if (deliver)
            editor_testing::dispatchMessages (50);
    }

    ::LookAndFeel lookAndFeel;
    FakeModel model; // outlives the processor
    PelmoraAudioProcessor p;
    Pad& pad;
    PadSamplePanel browser { p };
    pad_view_testing::TestWindow window { 1000, 330 };
    std::unique_ptr<PadPanel> strip;
};

// Reads the value in the parameter's own units, not normalised to 0..1, so a gain of -6.5 dB comes
// back as -6.5.
float rawValue (PelmoraAudioProcessor& p, int index) { return p.parameterTree.getRawParameterValue (ParameterIDs[index])->load(); }

juce::Colour pixel (const juce::Image& image, juce::Point<int> at) { return image.getPixelAt (at.x, at.y); }

bool near (juce::Colour a, juce::Colour b, int tolerance = 3) { return pad_view_testing::channelDistance (a, b) <= tolerance; }

juce::String hex (juce::Colour c) { return c.toDisplayString (true); }
} // namespace

TEST (PadPanel, StyleMenuGeneratesOnlyForANewChoice)
{
    Strip s (0);
    s.pad.instrument = 0;
    s.pad.genre = 0;
    s.pad.generate (false); // a sample to keep in the history
    s.waitIdle();
    s.rebuild();
    // Fetched after the rebuild, because the strip made by the constructor is gone together with
    // its combo box.
    auto& combo = s.strip->instrumentCombo;
    ASSERT_EQ (combo.getText(), "Kick");
    ASSERT_EQ (combo.subItemText, "Default");

    struct Case
    {
        const char* instrument;
        const char* style;
        bool generates;
        int expectedInstrument, expectedStyle;
        const char* shown;
    };
    // The rows run in order on one pad, and each starts from what the row before left, so they
    // cannot be reordered freely. House / Techno generates the first time and not the second; Clap
    // expects style 2 because Hip Hop / Trap was chosen just before it, and the last Kick expects
    // style 0 left by Snare.
    const Case cases[] = {
        { "Kick", "Default", false, 0, 0, "Kick" },           // the ticked style
        { "Kick", "House / Techno", true, 0, 1, "Kick" },     // another style of the same instrument
        { "Kick", "House / Techno", false, 0, 1, "Kick" },    // now ticked
        { "Kick", "Hip Hop / Trap", true, 0, 2, "Kick" },
        { "Clap", nullptr, true, 4, 2, "Clap" },              // a plain item keeps the style text
        { "Snare", "Default", true, 1, 0, "Snare" },          // a style of another instrument
        { "Kick", nullptr, true, 0, 0, "Kick" },              // the entry itself, keeping the style
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.instrument) + " / " + (c.style != nullptr ? c.style : "-"));
        // Calls and history add up over the whole test, so each row checks the difference. A new
        // choice must cost exactly one model call and add one history entry; the ticked style must
        // do neither.
        const int callsBefore = s.model.calls;
        const auto undoBefore = s.pad.undoHistory.size();
        s.choose (c.instrument, c.style != nullptr ? juce::String (c.style) : juce::String());
        s.waitIdle();
        EXPECT_EQ (s.model.calls - callsBefore, c.generates ? 1 : 0);
        EXPECT_EQ (s.pad.undoHistory.size() - undoBefore, c.generates ? 1u : 0u);
        EXPECT_EQ (s.pad.instrument, c.expectedInstrument);
        EXPECT_EQ (s.pad.genre, c.expectedStyle);
        EXPECT_EQ (combo.getText(), c.shown);
        EXPECT_EQ (combo.subItemText, GenreNames[c.expectedStyle]);
    }

    // While the pad generates, a choice is stored but starts nothing.
    s.model.held = true;
    // The held model keeps the pad generating for as long as the test needs. Waiting until the
    // worker is inside it makes sure the choice below really meets a busy pad.
    s.pad.generate (false);
    ASSERT_TRUE (s.model.waitForInside (1));
    // Read with the running generation already inside the model, so its own call is counted. If
    // the stored choice started a second run after the release, the final comparison would find
    // one call more.
    const int calls = s.model.calls;
    s.choose ("Snare", "Hip Hop / Trap");
    EXPECT_EQ (s.pad.instrument, 1);
    EXPECT_EQ (s.pad.genre, 2);
    s.model.release();
    s.waitIdle();
    EXPECT_EQ (s.model.calls, calls);
}

TEST (PadPanel, HistoryButtonsFollowTheLists)
{
    Strip s (1);
    EXPECT_FALSE (s.strip->previousButton.isEnabled());
    EXPECT_FALSE (s.strip->nextButton.isEnabled());

    s.pad.instrument = 0;
    s.pad.genre = 2;
    editor_testing::click (s.window, s.strip->generateButton.getBounds().getCentre());
    s.waitIdle();
    // This generation is started on the pad rather than through the strip, which has to follow it
    // all the same. Instrument 6 shows as Tom, so the two history entries can be told apart by the
    // combo box's text.
    s.pad.setInstrument (6, 0, true);
    s.waitIdle();
    EXPECT_TRUE (s.strip->previousButton.isEnabled()) << "two generations are in the undo list";
    EXPECT_FALSE (s.strip->nextButton.isEnabled());

    // One step back goes from Tom to Kick with style 2 and gives the next button something to
    // return to. The step forward below uses that up, so the button is disabled again.
    s.strip->showPreviousSample();
    s.waitIdle();
    EXPECT_EQ (s.strip->instrumentCombo.getText(), "Kick") << "the restored entry's instrument";
    EXPECT_EQ (s.strip->instrumentCombo.subItemText, "Hip Hop / Trap");
    EXPECT_TRUE (s.strip->nextButton.isEnabled());
    EXPECT_EQ (s.strip->nextButton.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    s.strip->showNextSample();
    s.waitIdle();
    EXPECT_EQ (s.strip->instrumentCombo.getText(), "Tom");
    EXPECT_FALSE (s.strip->nextButton.isEnabled());
    EXPECT_EQ (s.strip->nextButton.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
}

TEST (PadPanel, OutputMenuSetsOneOrAllBuses)
{
    Strip s (2);
    auto& combo = s.strip->outputCombo;
    ASSERT_EQ (combo.getNumItems(), 11);
    EXPECT_EQ (combo.getText(), "Master");

    // The combo's menu selects by id with an asynchronous notification.
    auto pick = [&] (int id)
    {
        combo.setSelectedId (id, juce::sendNotificationAsync);
        editor_testing::dispatchMessages (30);
    };

    // Item ids are one above the bus number, so id 6 puts the pad on bus 5. The loop then checks
    // that a plain choice touches no other pad.
    pick (6);
    EXPECT_EQ (s.pad.outputBus, 5);
    for (int k = 0; k < numPads; ++k)
    {
        if (k != 2)
        {
            EXPECT_EQ (s.p.pads[(size_t) k]->outputBus, 0) << "pad " << k;
        }
    }

    // This item writes to all pads at once, pad k getting bus k + 1. The strip belongs to pad
    // index 2, so its own text must become Bus 3, although the item picked was not that bus.
    pick (PadPanel::sequentialAllId);
    for (int k = 0; k < numPads; ++k)
        EXPECT_EQ (s.p.pads[(size_t) k]->outputBus, k + 1) << "pad " << k;
    EXPECT_EQ (combo.getText(), "Bus 3") << "the strip shows its own pad's new bus";

    pick (PadPanel::resetAllId);
    for (int k = 0; k < numPads; ++k)
        EXPECT_EQ (s.p.pads[(size_t) k]->outputBus, 0) << "pad " << k;
    EXPECT_EQ (combo.getText(), "Master");

    // A bus no item stands for shows no selection.
    s.pad.outputBus = 12;
    s.pad.sendSynchronousChangeMessage();
    EXPECT_EQ (combo.getSelectedId(), 0);
    // Clearing the selection must not travel back through the combo box's handler and overwrite
    // the bus the pad holds.
    EXPECT_EQ (s.pad.outputBus, 12);
}

TEST (PadPanel, StarSavesAndDeletesTheLibraryFile)
{
    Strip s (3);
    // With the variable unset, root is an empty File, which counts as nobody's parent, so the
    // assertion stops the test before the star is clicked.
    const juce::File root (std::getenv ("PELMORA_DATA_ROOT"));
    ASSERT_TRUE (SamplesFolder.isAChildOf (root)) << "the test writes only into its own data root";
    s.pad.generate (false);
    s.waitIdle();

    auto& parameters = s.p.parameters;
    // The saved file's name carries the time, so a fixed clock makes it repeatable. The clock is
    // moved on by hand further down.
    parameters.clock = library_helpers::fixedTime;
    auto& star = s.strip->favouriteButton;
    EXPECT_FALSE (star.getToggleState());
    const auto at = star.getBounds().getCentre();
    // Copies the file list while holding the library's lock, so the comparisons work on a snapshot
    // and the lock is not held during them.
    auto libraryFiles = [&]
    {
        const juce::ScopedLock l (parameters.libraryLock);
        juce::Array<juce::File> files;
        for (auto& e : parameters.sampleLibrary)
            files.add (e.file);
        return files;
    };

    editor_testing::click (s.window, at);
    const juce::File first (s.pad.samplePath);
    EXPECT_TRUE (star.getToggleState());
    EXPECT_TRUE (first.existsAsFile());
    EXPECT_EQ (first.getParentDirectory(), SamplesFolder);
    ASSERT_FALSE (libraryFiles().isEmpty());
    EXPECT_EQ (libraryFiles()[0], first) << "the saved sample leads the library";

    // Unticking asks the browser's delete question first; Cancel keeps star and file.
    juce::StringArray questions;
    PadSamplePanel::Answer pending;
    // Stores the question and its answer callback instead of showing a dialog. The test can then
    // look at the star and the file while the question is still open, and answer it when it likes.
    s.browser.confirmDelete = [&] (const juce::String& q, PadSamplePanel::Answer a)
    {
        questions.add (q);
        pending = std::move (a);
    };
    editor_testing::click (s.window, at);
    EXPECT_EQ (questions, juce::StringArray ("Are you sure you want to permanently delete this sample?"));
    EXPECT_TRUE (star.getToggleState()) << "the star stays on while the question is up";
    EXPECT_TRUE (first.existsAsFile());
    ASSERT_TRUE (pending);
    // The exchange empties pending before the answer runs. A later ASSERT_TRUE (pending) therefore
    // proves that a new question was asked, not that an old callback is still lying around.
    std::exchange (pending, nullptr) (false);
    EXPECT_TRUE (star.getToggleState());
    EXPECT_TRUE (first.existsAsFile());
    EXPECT_EQ (juce::File (s.pad.samplePath), first);

    editor_testing::click (s.window, at);
    ASSERT_TRUE (pending);
    std::exchange (pending, nullptr) (true);
    EXPECT_FALSE (star.getToggleState());
    EXPECT_FALSE (first.exists()) << "the confirmed untick deletes the library file";
    EXPECT_TRUE (s.pad.samplePath.isEmpty());
    EXPECT_FALSE (libraryFiles().contains (first));

    // The first file was named from the same fixed time. Moving the clock on by 61 seconds changes
    // both the seconds and the minute, so the second save must get a different name.
    parameters.clock = [] { return library_helpers::fixedTime() + juce::RelativeTime::seconds (61.0); };
    editor_testing::click (s.window, at);
    const juce::File second (s.pad.samplePath);
    EXPECT_TRUE (star.getToggleState());
    EXPECT_TRUE (second.existsAsFile());
    EXPECT_NE (second.getFileName(), first.getFileName()) << "a new time-stamped name";

    // A save the folder refuses is reported, and the star stays off.
    editor_testing::click (s.window, at);
    ASSERT_TRUE (pending);
    std::exchange (pending, nullptr) (true);
    ASSERT_FALSE (star.getToggleState());
    // Locked only after the delete above, which itself needs to write to the folder. Being
    // declared after s, the guard is destroyed before the strip's destructor wipes the folders.
    library_helpers::ReadOnlyFolder locked (SamplesFolder);
    if (! locked.works())
        GTEST_SKIP() << "this machine cannot make a folder refuse writes";
    library_helpers::CapturedWarnings warnings;
    editor_testing::click (s.window, at);
    EXPECT_FALSE (star.getToggleState());
    EXPECT_TRUE (s.pad.samplePath.isEmpty());
    EXPECT_EQ (warnings.messages, juce::StringArray ("Sample save failed."));
}

TEST (PadPanel, ImportedPadShowsItsOwnVariationSlider)
{
    Strip s (4);
    auto& strip = *s.strip;
    EXPECT_TRUE (strip.variationSlider.isVisible());
    EXPECT_FALSE (strip.importVariationSlider.isVisible());

    s.pad.instrument = importedInstrument;
    s.pad.sendSynchronousChangeMessage();
    EXPECT_FALSE (strip.variationSlider.isVisible());
    EXPECT_TRUE (strip.importVariationSlider.isVisible());
    EXPECT_EQ (strip.instrumentCombo.getText(), "Imported");
    EXPECT_EQ (strip.instrumentCombo.getSelectedId(), 0) << "no item stands for an imported sample";

    // A strip built for the imported pad starts that way, and its slider is the
    // 1 to 10 step count without a suffix.
    s.rebuild();
    // The earlier reference, strip, points into the strip that rebuild has just destroyed, so the
    // rest of the test uses this one.
    auto& rebuilt = *s.strip;
    EXPECT_FALSE (rebuilt.variationSlider.isVisible());
    EXPECT_TRUE (rebuilt.importVariationSlider.isVisible());
    EXPECT_EQ (rebuilt.instrumentCombo.getText(), "Imported");
    EXPECT_EQ (rebuilt.importVariationSlider.getMinimum(), 1.0);
    EXPECT_EQ (rebuilt.importVariationSlider.getMaximum(), 10.0);
    EXPECT_EQ (rebuilt.importVariationSlider.getTextFromValue (4.0), "4");
    EXPECT_EQ (rebuilt.importVariationSlider.getSliderStyle(), juce::Slider::LinearHorizontal);

    const int calls = s.model.calls;
    // Called directly, as if the combo box had reported a change. Its text, Imported, matches no
    // item, so the handler must leave the pad's instrument alone instead of falling back to some
    // entry.
    rebuilt.applyInstrumentSelection();
    EXPECT_EQ (s.pad.instrument, importedInstrument) << "the imported text starts nothing";
    EXPECT_EQ (s.model.calls, calls);

    s.pad.instrument = 7;
    s.pad.sendSynchronousChangeMessage();
    EXPECT_TRUE (rebuilt.variationSlider.isVisible());
    EXPECT_FALSE (rebuilt.importVariationSlider.isVisible());
    EXPECT_EQ (rebuilt.instrumentCombo.getText(), "Shaker");
}

TEST (PadPanel, BypassDisablesExactlyTheEffectControls)
{
    // Needs a whole editor instead of the Strip helper, because the bypass setting reaches the
    // controls through the editor's timer callback.
    editor_testing::OpenEditor open;
    auto& strip = EditorTestAccess::padPanel (*open.editor);
    const std::set<juce::Component*> effects { &strip.sliderLabels[PadPanel::gain],  &strip.sliders[PadPanel::gain],
                                               &strip.sliderLabels[PadPanel::pan],   &strip.sliders[PadPanel::pan],
                                               &strip.sliderLabels[PadPanel::pitch], &strip.sliders[PadPanel::pitch],
                                               &strip.sliderLabels[PadPanel::lowCut], &strip.sliders[PadPanel::lowCut],
                                               &strip.sliderLabels[PadPanel::highCut], &strip.sliders[PadPanel::highCut] };
    // A set drops duplicates, so a size of ten proves that the five labels and five sliders are
    // different components.
    ASSERT_EQ (effects.size(), 10u);
    // The history buttons follow the pad's lists, not the setting.
    const std::set<juce::Component*> history { &strip.previousButton, &strip.nextButton };

    auto& settings = getSettings();
    for (const bool bypass : { true, false })
    {
        SCOPED_TRACE (bypass ? "bypass on" : "bypass off");
        settings.setValue ("bypass", bypass ? juce::var (true) : juce::var (""));
        // Called by hand, so the test does not have to wait for the timer to fire.
        open.editor->timerCallback();
        for (auto* child : strip.getChildren())
        {
            if (history.count (child) != 0)
                continue;
            // The loop goes over the strip's actual children, not a list kept here, so a control
            // added later is checked too: it must stay enabled under bypass unless it is entered
            // in effects or history.
            const bool expected = ! (bypass && effects.count (child) != 0);
            EXPECT_EQ (child->isEnabled(), expected) << child->getName() << " " << child->getHelpText();
        }
        EXPECT_TRUE (strip.sliders[PadPanel::velSens].isEnabled());
        EXPECT_TRUE (strip.sliderLabels[PadPanel::velSens].isEnabled());
    }
    // The settings object is fetched through a global function and outlives this editor, so a
    // value left behind could disable controls in a later test.
    settings.removeValue ("bypass");
}

TEST (PadPanel, EachControlMovesItsOwnParameter)
{
    using Move = std::function<void (PadPanel&)>;
    using Pick = std::function<::Slider& (PadPanel&)>;
    struct Case
    {
        const char* what;
        ParamIndex::PadKind kind;
        Move move;
        float expected;
        Pick slider;      // the slider moved, if any
        const char* text; // its value text there, with the suffix
    };
    // Builds a Pick for one entry of the sliders array. The written-out reference return type is
    // needed, since deduction would drop the reference and try to return a slider by value.
    auto sound = [] (int i) -> Pick { return [i] (PadPanel& s) -> ::Slider& { return s.sliders[i]; }; };
    const Pick variation = [] (PadPanel& s) -> ::Slider& { return s.variationSlider; };
    const Pick importVariation = [] (PadPanel& s) -> ::Slider& { return s.importVariationSlider; };
    // The lambda captures by copy because pick and value are parameters of slide and are gone when
    // the row runs. The synchronous notification has the parameter updated before setValue
    // returns.
    auto slide = [] (Pick pick, double value) -> Move
    { return [=] (PadPanel& s) { pick (s).setValue (value, juce::sendNotificationSync); }; };

    // The expected values are in the parameters' own units. The choke combo box's ids start one
    // above the value, so id 4 must give 3. The rows without a slider have no text to check.
    const Case cases[] = {
        { "solo", ParamIndex::solo, [] (PadPanel& s) { s.soloButton.setToggleState (true, juce::sendNotificationSync); }, 1.0f, nullptr, nullptr },
        { "mute", ParamIndex::mute, [] (PadPanel& s) { s.muteButton.setToggleState (true, juce::sendNotificationSync); }, 1.0f, nullptr, nullptr },
        { "gain", ParamIndex::gain, slide (sound (PadPanel::gain), -6.5), -6.5f, sound (PadPanel::gain), "-6.5 dB" },
        { "velsens", ParamIndex::velSens, slide (sound (PadPanel::velSens), 40.0), 40.0f, sound (PadPanel::velSens), "40%" },
        { "pan", ParamIndex::pan, slide (sound (PadPanel::pan), -30.0), -30.0f, sound (PadPanel::pan), "-30" },
        { "pitch", ParamIndex::pitch, slide (sound (PadPanel::pitch), 7.3), 7.3f, sound (PadPanel::pitch), "7.3 st" },
        { "lo-cut", ParamIndex::low, slide (sound (PadPanel::lowCut), 500.0), 500.0f, sound (PadPanel::lowCut), "500.0 Hz" },
        { "hi-cut", ParamIndex::high, slide (sound (PadPanel::highCut), 8000.0), 8000.0f, sound (PadPanel::highCut), "8000 Hz" },
        { "variation", ParamIndex::variation, slide (variation, 37.0), 37.0f, variation, "37%" },
        { "import variation", ParamIndex::importVar, slide (importVariation, 6.0), 6.0f, importVariation, "6" },
        { "choke", ParamIndex::choke, [] (PadPanel& s) { s.chokeCombo.setSelectedId (4, juce::sendNotificationSync); }, 3.0f, nullptr, nullptr },
    };

    // Two pads show that the parameter index depends on the pad and not just on the kind of
    // control. Each gets a new processor, so its parameters start from their initial values.
    for (const int padIndex : { 0, 6 })
    {
        Strip s (padIndex);
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + " of pad " + juce::String (padIndex + 1));
            float before[numParameters];
            for (int i = 0; i < numParameters; ++i)
                before[i] = rawValue (s.p, i);
            c.move (*s.strip);
            const int target = ParamIndex::pad (c.kind, padIndex);
            // Goes through all parameters of the plugin, so a control wired to a second one, or to
            // another pad's, is caught. The target may be off by 0.01 after its conversion to and
            // from float; the others must not move at all.
            for (int i = 0; i < numParameters; ++i)
            {
                if (i == target)
                    EXPECT_NEAR (rawValue (s.p, i), c.expected, 0.01f) << ParameterIDs[i];
                else
                    EXPECT_EQ (rawValue (s.p, i), before[i]) << ParameterIDs[i] << " moved as well";
            }
            if (c.slider != nullptr)
            {
                auto& slider = c.slider (*s.strip);
                EXPECT_EQ (slider.getTextFromValue (slider.getValue()), c.text);
            }
        }
    }
}

TEST (PadPanel, SnapshotsOfAKickPadAndAnImportedPad)
{
    Strip s (0);
    s.pad.instrument = 0;
    s.pad.genre = 1;
    s.pad.generate (false);
    s.waitIdle();
    // A decaying tone, so the waveform shows.
    auto& slot = s.pad.slots[(size_t) s.pad.activeSlot.load()];
    // Writes straight into the slot the pad plays from, which is possible here because waitIdle
    // has seen the worker stop. No change message is sent; the rebuild below makes a strip that
    // reads the new samples.
    for (int i = 0; i < slot.getNumSamples(); ++i)
        slot.setSample (0, i, std::exp (-(float) i / 3000.0f) * std::sin ((float) i * 0.01f));
    s.rebuild();

    const juce::Colour padColour (PadColours[0]), stripColour (0xff292a2c), emptyTrack (0xff16181b);
    const juce::Point<int> lowerGain { 682, 235 }, lowerLoCut { 894, 235 }, lowerHiCut { 947, 235 },
        variationEnd { 290, 291 }, generateLeft { 356, 291 }, starCentre { 60, 291 }, besideSliders { 658, 150 };

    auto kick = editor_testing::snapshot (*s.strip);
    const auto kickPath = editor_testing::saveIntoBuildFolder (kick, "pad-panel-kick.png");
    EXPECT_TRUE (editor_testing::matchesGolden (kick, "pad-panel-kick"));
    // The points above are fixed positions in a render of 979 by 314, so any other size ends the
    // test before they are read.
    ASSERT_EQ (kick.getWidth(), 979);
    ASSERT_EQ (kick.getHeight(), 314);
    EXPECT_TRUE (near (pixel (kick, besideSliders), stripColour)) << hex (pixel (kick, besideSliders)) << " " << kickPath;
    EXPECT_TRUE (near (pixel (kick, lowerGain), padColour)) << "gain 0 dB fills the lower half: " << hex (pixel (kick, lowerGain));
    EXPECT_TRUE (near (pixel (kick, lowerHiCut), padColour)) << "hi-cut at its top: " << hex (pixel (kick, lowerHiCut));
    EXPECT_TRUE (near (pixel (kick, lowerLoCut), emptyTrack)) << "lo-cut at its bottom: " << hex (pixel (kick, lowerLoCut));
    EXPECT_TRUE (near (pixel (kick, variationEnd), padColour)) << "variation at 100%: " << hex (pixel (kick, variationEnd));
    EXPECT_TRUE (near (pixel (kick, generateLeft), padColour)) << hex (pixel (kick, generateLeft));
    EXPECT_TRUE (near (pixel (kick, starCentre), stripColour)) << "an empty star: " << hex (pixel (kick, starCentre));

    // The same pad with an imported sample kept as a favourite.
    s.pad.instrument = importedInstrument;
    // A real click flips the toggle before its handler runs. The same two steps are done by hand
    // here, without a notification, so that setting the state does not start the handler as well.
    s.strip->favouriteButton.setToggleState (true, juce::dontSendNotification);
    s.strip->toggleSampleFavourite();
    s.pad.sendSynchronousChangeMessage();
    auto imported = editor_testing::snapshot (*s.strip);
    const auto importedPath = editor_testing::saveIntoBuildFolder (imported, "pad-panel-imported.png");
    // The same point was filled in the first render, where variation stood at 100%. Finding it
    // empty now shows that the import slider has taken the other one's place.
    EXPECT_TRUE (near (pixel (imported, variationEnd), emptyTrack))
        << "3 of 10 steps leaves the end empty: " << hex (pixel (imported, variationEnd)) << " " << importedPath;
    EXPECT_TRUE (near (pixel (imported, starCentre), padColour)) << "a filled star: " << hex (pixel (imported, starCentre));
    EXPECT_TRUE (near (pixel (imported, lowerGain), padColour));
}

TEST (PadPanel, LoadDragAndBrowserButtonsReachTheirTargets)
{
    {
        Strip s (5);
        juce::File chosen;
        // Stands in for the file dialog and answers at once with whatever chosen holds. An empty
        // File, as on the first call, is what a cancelled dialog gives.
        s.strip->askForSampleFile = [&chosen] (std::function<void (const juce::File&)> answer) { answer (chosen); };
        s.strip->chooseSampleFile();
        EXPECT_TRUE (s.window.imports.empty()) << "a cancelled dialog does nothing";
        const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kick.wav");
        chosen = file;
        s.strip->chooseSampleFile();
        ASSERT_EQ (s.window.imports.size(), 1u);
        EXPECT_EQ (s.window.imports[0].first, 5);
        EXPECT_EQ (s.window.imports[0].second, file.getFullPathName());

        struct Entry
        {
            int id;
            const char* text;
            int mode;
        };
        const Entry expected[] = { { 1, "Drag raw sample", 0 }, { 2, "Drag processed sample", 1 } };
        auto menu = s.strip->createDragMenu();
        int n = 0;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next(); ++n)
        {
            // Keeps a surplus menu item from indexing past the two expected entries. The count
            // after the loop covers the opposite case, since an empty menu would pass the loop
            // unchecked.
            ASSERT_LT (n, 2);
            const auto& item = it.getItem();
            EXPECT_EQ (item.itemID, expected[n].id);
            EXPECT_EQ (item.text, expected[n].text);
            auto* exportItem = dynamic_cast<ExportCustomComponent*> (item.customComponent.get());
            ASSERT_NE (exportItem, nullptr);
            EXPECT_EQ (exportItem->exporter, static_cast<FileExporter*> (&s.pad));
            EXPECT_EQ (exportItem->mode, expected[n].mode);
        }
        EXPECT_EQ (n, 2);
    }

    // The browser button slides the editor's sample browser, also from a strip
    // rebuilt for another pad.
    editor_testing::OpenEditor open;
    auto& e = *open.editor;
    auto& parameters = open.processor.parameters;
    const bool wasOpen = parameters.sampleBrowserOpen;
    // The strip is looked up again on each click because selecting another pad replaces it. Its
    // position is added to turn the button's bounds into editor coordinates.
    auto clickBrowserButton = [&]
    {
        auto& strip = EditorTestAccess::padPanel (e);
        editor_testing::click (e, strip.browserButton.getBounds().getCentre() + strip.getPosition());
    };
    // Jumps running animations to their end, so the click meets components at their final places.
    // The same is done after the browser has opened.
    EditorTestAccess::animator (e).cancelAllAnimations (true);
    clickBrowserButton();
    EXPECT_NE (parameters.sampleBrowserOpen, wasOpen);
    auto& tiles = EditorTestAccess::padViewers (e);
    tiles[4]->setSelected (true);
    tiles[4]->sendSynchronousChangeMessage();
    EditorTestAccess::animator (e).cancelAllAnimations (true);
    // An open browser covers the strip's right end, not its button.
    clickBrowserButton();
    EXPECT_EQ (parameters.sampleBrowserOpen, wasOpen);
}

TEST (PadPanel, LateMessagesAfterTheStripIsGoneDoNothing)
{
    Strip s (2);
    s.pad.instrument = 0;
    s.pad.genre = 0;
    s.rebuild();
    s.choose ("Snare", "House / Techno", false);
    // Three kinds of message are now waiting: the menu's action, this notification and the pad's
    // change message. The strip is destroyed before any of them is dispatched.
    s.strip->outputCombo.setSelectedId (PadPanel::sequentialAllId, juce::sendNotificationAsync);
    s.pad.sendChangeMessage();
    const int calls = s.model.calls;
    s.window.removeAllChildren();
    s.strip.reset();
    editor_testing::dispatchMessages (50);
    // Had the menu's action still been applied, the instrument would be 1, and the sequential
    // choice would have left pad k on bus k + 1.
    EXPECT_EQ (s.pad.instrument, 0);
    EXPECT_EQ (s.model.calls, calls);
    for (auto& pad : s.p.pads)
        EXPECT_EQ (pad->outputBus, 0);
}
