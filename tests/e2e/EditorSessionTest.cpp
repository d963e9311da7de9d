// A new user's first session, in the real editor of a real processor on the
// display: every step is a click, drag or key press through the window, and after
// each one the engine's state is checked and the window photographed into
// build/snapshots/session/, with a contact sheet of all steps at the end. With
// PELMORA_UPDATE_SNAPSHOTS=1 it also rewrites the README's picture, docs/editor.png.
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "AssertionLog.h"
#include "EditorSession.h"
#include "FakeModel.h"
#include "PresetSavePanel.h"
#include "Settings.h"

#include <array>
#include <functional>

using namespace editor_session;
using editor_testing::dispatchMessages;
using testing_helpers::eventually;

namespace
{
using Access = EditorTestAccess;

// Live triggers per pad (auditions and the sequencer's), as the engine receives them.
struct Triggers : Core::TriggerObserver
{
    void padTriggered (int pad, int, bool offline) override
    {
        if (! offline && juce::isPositiveAndBelow (pad, numPads))
            ++count[(size_t) pad];
    }
    int total() const
    {
        int n = 0;
        for (auto& c : count)
            n += c.load();
        return n;
    }
    void reset()
    {
        for (auto& c : count)
            c = 0;
    }
    std::array<std::atomic<int>, numPads> count {};
};

// What identifies the sample a pad holds: its length and a weighted sum.
struct SampleId
{
    int length = 0;
    double sum = 0.0;
    bool operator== (const SampleId& o) const { return length == o.length && std::abs (sum - o.sum) < 1.0e-9; }
    bool operator!= (const SampleId& o) const { return ! operator== (o); }
};

SampleId idOf (const Pad& pad)
{
    const auto& s = pad.currentSample();
    SampleId id { s.getNumSamples(), 0.0 };
    for (int i = 0; i < s.getNumSamples(); ++i)
        id.sum += (double) s.getSample (0, i) * (double) ((i % 97) + 1);
    return id;
}

// The session: the processor runs as under the standalone's audio callback, which
// the test drives a block at a time while the sequencer plays.
struct Session
{
    Session()
    {
        // Pictures of an earlier run with other steps would mix with this run's.
        juce::File (PELMORA_BINARY_DIR).getChildFile ("snapshots/session").deleteRecursively();
        host.processor.prepareToPlay (44100.0, 512);
        host.processor.triggerObserver = &triggers;
    }
    ~Session() { host.processor.triggerObserver = nullptr; }

    PelmoraAudioProcessor& processor() { return host.processor; }
    PelmoraAudioProcessorEditor& editor() { return window.editor(); }
    Pad& pad (int i) { return *processor().pads[(size_t) i]; }
    PadViewer& tile (int i) { return *Access::padViewers (editor())[i]; }

    void renderBlocks (int n)
    {
        juce::AudioBuffer<float> buffer (processor().getTotalNumOutputChannels(), 512);
        for (int b = 0; b < n; ++b)
        {
            juce::MidiBuffer midi;
            buffer.clear();
            processor().processBlock (buffer, midi);
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    finite = finite && std::isfinite (buffer.getSample (ch, i));
        }
    }

    // The whole window as the display shows it, saved as step n.
    juce::Image photograph (int n, const juce::String& name)
    {
        dispatchMessages (50);
        auto image = editor_testing::snapshot (editor());
        const auto file = "session/" + juce::String (n).paddedLeft ('0', 2) + "-" + name + ".png";
        EXPECT_TRUE (editor_testing::saveIntoBuildFolder (image, file).isNotEmpty()) << file;
        shots.push_back ({ name, image });
        return image;
    }

    // All steps at half size, four to a row, each with its name underneath.
    juce::Image contactSheet() const
    {
        constexpr int w = 500, h = 256, label = 22, columns = 4;
        const int rows = ((int) shots.size() + columns - 1) / columns;
        juce::Image sheet (juce::Image::RGB, columns * w, juce::jmax (1, rows) * (h + label), true);
        juce::Graphics g (sheet);
        g.fillAll (juce::Colour (0xff151617));
        for (size_t i = 0; i < shots.size(); ++i)
        {
            const int x = (int) (i % columns) * w, y = (int) (i / columns) * (h + label);
            g.drawImage (shots[i].second, x, y, w, h, 0, 0, shots[i].second.getWidth(), shots[i].second.getHeight());
            g.setColour (juce::Colour (0xffcecfd3));
            g.setFont (14.0f);
            g.drawText (juce::String ((int) i + 1) + ". " + shots[i].first, x + 6, y + h, w - 12, label,
                        juce::Justification::centredLeft, true);
        }
        return sheet;
    }

    AssertionLog assertions;
    editor_testing::OpenEditor host;
    EditorWindow window { host };
    Triggers triggers;
    bool finite = true;
    std::vector<std::pair<juce::String, juce::Image>> shots;
};
} // namespace

TEST (EditorSession, ANewUsersFirstSession)
{
    juce::String error;
    ASSERT_TRUE (installed_data::install (error)) << error;
    Session s;
    auto& e = s.editor();
    auto& params = s.processor().parameters;
    int stepNumber = 0;
    auto step = [&] (const char* name, std::function<void()> body)
    {
        // Each step builds on the ones before: after a fatal failure the rest would only repeat it.
        if (::testing::Test::HasFatalFailure())
            return;
        SCOPED_TRACE (name);
        body();
        const auto image = s.photograph (++stepNumber, name);
        // The README shows the window with a freshly generated kit.
        if (juce::String (name) == "generate-kit" && juce::SystemStats::getEnvironmentVariable ("PELMORA_UPDATE_SNAPSHOTS", {}) == "1")
        {
            const auto readmeImage = juce::File (PELMORA_SOURCE_DIR).getChildFile ("docs/editor.png");
            readmeImage.getParentDirectory().createDirectory();
            readmeImage.deleteFile();
            juce::FileOutputStream out (readmeImage);
            EXPECT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out));
        }
    };

    step ("open", [&] {
        // The factory default: a kit on every pad, the pad page, pad 1 selected.
        ASSERT_TRUE (eventually ([&] { return s.processor().model->loaded.load(); }, 60000)) << "models load";
        EXPECT_EQ (params.currentPreset.name, "Default");
        EXPECT_TRUE (params.currentPreset.factory);
        EXPECT_TRUE (params.padViewShown);
        for (int i = 0; i < numPads; ++i)
            EXPECT_GT (s.pad (i).currentSample().getNumSamples(), 1000) << "pad " << i;
        EXPECT_EQ (s.host.alerts.count, 0) << "the installed container loads without an alert";
    });

    step ("generate-kit", [&] {
        std::vector<SampleId> before;
        for (int i = 0; i < numPads; ++i)
            before.push_back (idOf (s.pad (i)));
        s.window.click (Access::generateButton (e));
        ASSERT_TRUE (eventually ([&] {
            for (int i = 0; i < numPads; ++i)
                if (s.pad (i).busy || idOf (s.pad (i)) == before[(size_t) i])
                    return false;
            return true;
        }, 240000)) << "every pad got a new sample";
        for (int i = 0; i < numPads; ++i)
            EXPECT_FALSE (s.tile (i).waveform.empty()) << "tile " << i << " shows its new sample";
        EXPECT_TRUE (params.modified);
        EXPECT_TRUE (eventually ([&] { return Access::presetBrowserButton (e).getButtonText() == "Default*"; }, 1000))
            << "the preset name shows it was changed";
        // The pointer resting on the button explains it in the help bar.
        s.window.move (s.window.centreOf (Access::generateButton (e)));
        EXPECT_TRUE (eventually ([&] { return Access::helpBar (e).getText() == "Generate a whole new drum kit"; }, 2000));
    });

    step ("audition-each-pad", [&] {
        s.triggers.reset();
        for (int i = 0; i < numPads; ++i)
        {
            s.window.click (s.window.centreOf (s.tile (i)));
            EXPECT_EQ (params.selectedPad, i);
            EXPECT_EQ (&Access::padPanel (e).pad, &s.pad (i)) << "the strip shows the clicked pad";
            EXPECT_EQ (s.triggers.count[(size_t) i].load(), 1) << "pad " << i << " sounded once";
        }
        EXPECT_EQ (s.triggers.total(), numPads);
    });

    step ("swap-pads", [&] {
        const auto first = idOf (s.pad (0)), second = idOf (s.pad (1));
        const int instrument0 = s.pad (0).instrument, instrument1 = s.pad (1).instrument;
        s.window.drag (s.window.centreOf (s.tile (0)), s.window.centreOf (s.tile (1)));
        ASSERT_TRUE (eventually ([&] { return ! e.isDragAndDropActive(); }, 2000));
        EXPECT_EQ (idOf (s.pad (0)), second);
        EXPECT_EQ (idOf (s.pad (1)), first);
        EXPECT_EQ ((int) s.pad (0).instrument, instrument1);
        EXPECT_EQ ((int) s.pad (1).instrument, instrument0);
        EXPECT_EQ (params.selectedPad, 1) << "the tile dropped on is selected";
    });

    step ("copy-pad", [&] {
        const auto source = idOf (s.pad (2)), other = idOf (s.pad (3));
        ASSERT_NE (source, other);
        {
            pad_view_testing::HeldModifiers alt (juce::ModifierKeys::altModifier);
            s.window.drag (s.window.centreOf (s.tile (2)), s.window.centreOf (s.tile (3)));
        }
        ASSERT_TRUE (eventually ([&] { return ! e.isDragAndDropActive(); }, 2000));
        EXPECT_EQ (idOf (s.pad (3)), source);
        EXPECT_EQ (idOf (s.pad (2)), source) << "a copy leaves its source as it was";
        EXPECT_EQ (params.selectedPad, 3);
    });

    step ("edit-envelope", [&] {
        auto& sampleEditor = Access::padPanel (e).sampleEditor;
        auto& pad = s.pad (3);
        const float start = pad.envelope[0];
        params.modified = false;
        const auto handle = s.window.at (sampleEditor, { juce::roundToInt (sampleEditor.getHandleX (0)),
                                                         juce::roundToInt (sampleEditor.getHandleY (0)) });
        s.window.move (handle);
        s.window.drag (handle, handle + juce::Point<int> (64, 0));
        EXPECT_NEAR (pad.envelope[0], start + 64.0f / (float) PadSampleEditor::columns, 0.01f)
            << "the sample start moved by a tenth of the sample";
        EXPECT_TRUE (params.modified);
        s.triggers.reset();
        s.window.click (s.window.at (sampleEditor, { sampleEditor.getWidth() / 2, sampleEditor.getHeight() / 2 }));
        EXPECT_EQ (s.triggers.count[3].load(), 1) << "a click beside the handles auditions the pad";
    });

    step ("change-instrument-and-style", [&] {
        auto& strip = Access::padPanel (e);
        auto& pad = s.pad (params.selectedPad);
        auto* combo = EditorWindow::find<SubComboBox> (strip);
        ASSERT_NE (combo, nullptr);
        const auto before = idOf (pad);
        s.window.click (*combo);
        ASSERT_TRUE (s.window.pickMenuItem ("Snare", false)) << "the instrument menu is open";
        ASSERT_TRUE (s.window.pickMenuItem ("House / Techno"));
        ASSERT_TRUE (eventually ([&] { return ! pad.busy && idOf (pad) != before; }, 120000)) << "a new snare";
        EXPECT_EQ (pad.instrument.load(), 1);
        EXPECT_EQ (pad.genre.load(), 1);
        EXPECT_EQ (combo->getText(), "Snare");
    });

    step ("save-pad-to-library", [&] {
        auto& pad = s.pad (params.selectedPad);
        auto* star = EditorWindow::findButton (Access::padPanel (e), "Favorite sample");
        ASSERT_NE (star, nullptr);
        s.window.click (*star);
        ASSERT_TRUE (pad.hasSampleFile()) << "the pad's sample is a library file now";
        const juce::ScopedLock sl (params.libraryLock);
        ASSERT_FALSE (params.sampleLibrary.empty());
        EXPECT_EQ (params.sampleLibrary.front().file, juce::File (pad.samplePath));
        EXPECT_TRUE (star->getToggleState());
    });

    step ("browse-and-load-back", [&] {
        const int saved = params.selectedPad, other = (saved + 1) % numPads;
        const auto savedPath = s.pad (saved).samplePath;
        const int savedLength = s.pad (saved).currentSample().getNumSamples();
        s.window.click (s.window.centreOf (s.tile (other)));
        ASSERT_EQ (params.selectedPad, other);
        auto* open = EditorWindow::findButton (Access::padPanel (e), "Open/Close Sample Browser");
        ASSERT_NE (open, nullptr);
        s.window.click (*open);
        s.window.settle();
        EXPECT_TRUE (params.sampleBrowserOpen);
        auto& browser = Access::padSamplePanel (e);
        auto* table = EditorWindow::find<juce::TableListBox> (browser);
        ASSERT_NE (table, nullptr);
        ASSERT_GE (table->getNumRows(), 1) << "the saved sample is listed";
        s.window.click (s.window.at (*table, table->getCellPosition (1, 0, true).getCentre()));
        auto& pad = s.pad (other);
        EXPECT_EQ (pad.samplePath, savedPath) << "the newest library sample, loaded into the selected pad";
        EXPECT_EQ (pad.instrument.load(), 1);
        EXPECT_EQ (pad.currentSample().getNumSamples(), savedLength);
    });

    step ("save-panel-over-sample-browser", [&] {
        // The save panel opened with the sample browser up lies in front of it, and
        // the dimming covers the browser too.
        auto& browser = Access::padSamplePanel (e);
        ASSERT_TRUE (params.sampleBrowserOpen);
        const juce::Point<int> inBrowser (800, 160);
        ASSERT_TRUE (browser.getBounds().contains (inBrowser));
        const auto before = editor_testing::snapshot (e).getPixelAt (inBrowser.x, inBrowser.y);
        s.window.click (Access::savePresetButton (e));
        auto* panel = dynamic_cast<PresetSavePanel*> (editor_testing::topModal());
        ASSERT_NE (panel, nullptr) << "the save panel is up";
        s.window.settle();
        // ("Save as new" shows for a user preset only.)
        for (auto* b : { &panel->primaryButton, &panel->saveAsNewButton, &panel->cancelButton })
            if (b->isVisible())
                EXPECT_EQ (e.getComponentAt (e.getLocalPoint (b, b->getLocalBounds().getCentre())), b)
                << b->getButtonText() << " is in front";
        EXPECT_EQ (e.getComponentAt (inBrowser), &Access::overlay (e));
        const auto dimmed = editor_testing::snapshot (e).getPixelAt (inBrowser.x, inBrowser.y);
        EXPECT_LT (dimmed.getBrightness(), before.getBrightness() * 0.75f + 0.01f) << "the browser is dimmed";
    });

    step ("cancel-save-panel", [&] {
        auto* panel = dynamic_cast<PresetSavePanel*> (editor_testing::topModal());
        ASSERT_NE (panel, nullptr);
        s.window.click (panel->cancelButton);
        ASSERT_TRUE (eventually ([] { return editor_testing::topModal() == nullptr; }, 2000)) << "the click closed it";
        s.window.settle();
        EXPECT_FALSE (Access::overlay (e).isVisible());
        EXPECT_TRUE (params.sampleBrowserOpen);
        auto* hit = e.getComponentAt (juce::Point<int> (800, 160));
        EXPECT_TRUE (hit == &Access::padSamplePanel (e) || Access::padSamplePanel (e).isParentOf (hit))
            << "the browser is on top again";
    });

    step ("sequencer-page", [&] {
        // The sample browser closed from the strip first, out of the way of the page.
        if (auto* browserButton = EditorWindow::findButton (Access::padPanel (e), "Open/Close Sample Browser"))
            s.window.click (*browserButton);
        s.window.settle();
        EXPECT_FALSE (params.sampleBrowserOpen);
        EXPECT_EQ (Access::padSamplePanel (e).getY(), e.getHeight());
        s.window.click (Access::sequencerButton (e));
        s.window.settle();
        EXPECT_FALSE (params.padViewShown);
        EXPECT_EQ (Access::seqPanel (e).getX(), 10);
        EXPECT_LT (Access::padPanel (e).getRight(), 0);
    });

    step ("paint-pattern", [&] {
        auto& panel = Access::seqPanel (e);
        auto& sequencer = s.processor().sequencer;
        s.window.click (panel.clearButton);
        for (int st = 0; st < Sequencer::maxSteps; ++st)
            for (int p = 0; p < numPads; ++p)
                ASSERT_FALSE (sequencer.grid[st][p].on.get()) << "cleared";
        s.window.click (panel.editModeButtons[0]);
        ASSERT_EQ (sequencer.editMode.load(), 0) << "Step On/Off";

        auto& map = panel.seqMap;
        auto cell = [&] (int stepIndex, int padIndex)
        { return s.window.at (map, map.geometry().cellBounds (stepIndex, padIndex).getCentre().roundToInt()); };
        // Four on the floor for the kick, painted in one drag across steps 0 to 3 of a
        // row and then single clicks; the snare on 4 and 12.
        s.window.drag (cell (0, 1), cell (3, 1), 6);
        for (int st : { 0, 4, 8, 12 })
            s.window.click (cell (st, 0));
        for (int st : { 4, 12 })
            s.window.click (cell (st, 2));
        for (int st = 0; st < 16; ++st)
        {
            EXPECT_EQ (sequencer.grid[st][0].on.get(), st % 4 == 0) << "pad 1 step " << st;
            EXPECT_EQ (sequencer.grid[st][1].on.get(), st < 4) << "pad 2 step " << st;
            EXPECT_EQ (sequencer.grid[st][2].on.get(), st == 4 || st == 12) << "pad 3 step " << st;
        }
    });

    step ("rate-length-swing", [&] {
        auto& panel = Access::seqPanel (e);
        auto& sequencer = s.processor().sequencer;
        const int otherRate = sequencer.rateIndex == 0 ? 1 : 0;
        s.window.click (panel.rateButtons[otherRate]);
        EXPECT_EQ (sequencer.rateIndex.load(), otherRate);
        s.window.click (panel.lengthButtons[1]);
        EXPECT_EQ (sequencer.length.load(), 32);
        const float swingBefore = s.processor().param (ParamIndex::seqSwing);
        const auto track = panel.swingSlider.getBounds();
        s.window.drag (s.window.at (panel, track.getCentre()), s.window.at (panel, { track.getRight() - 4, track.getCentreY() }));
        EXPECT_GT (s.processor().param (ParamIndex::seqSwing), swingBefore) << "swing rose";
        EXPECT_TRUE (panel.lengthButtons[1].getToggleState());
        EXPECT_TRUE (panel.rateButtons[otherRate].getToggleState());
    });

    step ("tempo-typed", [&] {
        auto& box = Access::bpmBox (e);
        s.window.click (box);
        auto* typing = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent());
        ASSERT_NE (typing, nullptr) << "a click opens the tempo for typing";
        s.window.press (juce::KeyPress ('a', juce::ModifierKeys::ctrlModifier, 0));
        s.window.type ("128");
        s.window.press (juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_EQ (params.presetBpm.load(), 128);
        EXPECT_DOUBLE_EQ (box.getValue(), 128.0);
    });

    step ("play", [&] {
        auto& sequencer = s.processor().sequencer;
        s.triggers.reset();
        s.window.click (Access::playButton (e));
        EXPECT_TRUE (sequencer.playing.load());
        // Four seconds of audio callbacks: the first half of the 32-step loop at 128 bpm
        // holds the kick's four steps and the snare's two, whichever step rate is chosen.
        s.renderBlocks (345);
        dispatchMessages (50);
        EXPECT_TRUE (s.finite);
        EXPECT_GE (s.triggers.count[0].load(), 4) << "the painted kick plays";
        EXPECT_GE (s.triggers.count[2].load(), 2) << "the painted snare plays";
        EXPECT_EQ (s.triggers.count[5].load(), 0) << "an empty row stays silent";
        EXPECT_TRUE (Access::playButton (e).getToggleState());
        s.window.click (Access::playButton (e));
        EXPECT_FALSE (sequencer.playing.load());
    });

    step ("settings-menu", [&] {
        // The export bit depth, picked from the settings menu's sub-menu with the pointer.
        s.window.click (Access::settingsButton (e));
        ASSERT_NE (editor_testing::topModal(), nullptr) << "the settings menu is open";
        ASSERT_TRUE (s.window.pickMenuItem ("Export Bit Rate", false));
        ASSERT_TRUE (s.window.pickMenuItem ("24 bit"));
        EXPECT_TRUE (eventually ([&] { return editor_testing::topModal() == nullptr; }, 2000)) << "the menu closed";
        EXPECT_EQ (getSettings().getIntValue ("bit-rate"), 24);
    });

    step ("save-preset-as-new", [&] {
        auto saveAs = [&] (const juce::String& name, const juce::String& button)
        {
            s.window.click (Access::savePresetButton (e));
            auto* panel = dynamic_cast<PresetSavePanel*> (editor_testing::topModal());
            ASSERT_NE (panel, nullptr) << "the save panel is up";
            auto* text = EditorWindow::find<juce::TextEditor> (*panel);
            ASSERT_NE (text, nullptr);
            s.window.click (*text);
            s.window.press (juce::KeyPress ('a', juce::ModifierKeys::ctrlModifier, 0));
            s.window.type (name);
            auto* b = EditorWindow::findButton (*panel, button);
            ASSERT_NE (b, nullptr) << button;
            s.window.click (*b);
            ASSERT_TRUE (eventually ([] { return editor_testing::topModal() == nullptr; }, 2000));
            s.window.settle();
            EXPECT_FALSE (Access::overlay (e).isVisible());
            EXPECT_EQ (params.currentPreset.name, name);
            EXPECT_FALSE (params.currentPreset.factory);
            EXPECT_FALSE (params.modified);
            EXPECT_TRUE (UserPresetsFolder.getChildFile (params.currentPreset.file).existsAsFile());
        };
        // The factory default is saved as a new user preset; that one again under a new name.
        saveAs ("My First Kit", "Save");
        const auto first = params.currentPreset.file;
        saveAs ("My Second Kit", "Save as new");
        EXPECT_NE (params.currentPreset.file, first);
        EXPECT_TRUE (UserPresetsFolder.getChildFile (first).existsAsFile()) << "the first is kept";
        EXPECT_EQ (params.userPresets.size(), 2u);
    });

    step ("load-factory-kit", [&] {
        auto& sequencer = s.processor().sequencer;
        s.window.click (Access::presetBrowserButton (e));
        s.window.settle();
        EXPECT_TRUE (params.presetBrowserOpen);
        auto& browser = Access::presetLoadPanel (e);
        // The browser shows the user presets, the saved one selected; the factory
        // kits are a click away, one folder per style under "Factory Presets".
        auto* factory = browser.treeView.getRootItem()->getSubItem (PresetBrowserRoots::factory);
        ASSERT_NE (factory, nullptr);
        const auto& folders = params.factorySubfolders;
        ASSERT_GE (factory->getNumSubItems(), 6) << "the style folders are listed";
        const auto folderIndex = (int) (std::find (folders.begin(), folders.end(), juce::String ("Hip Hop")) - folders.begin());
        ASSERT_LT (folderIndex, (int) folders.size()) << "a \"Hip Hop\" folder";
        auto* folderItem = factory->getSubItem (folderIndex);
        s.window.click (s.window.at (browser.treeView, folderItem->getItemPosition (true).getCentre()));
        ASSERT_GE (browser.visiblePresets.size(), 2u);
        for (const auto& p : browser.visiblePresets)
            EXPECT_TRUE (p.factory && p.file.startsWith ("Hip Hop" + juce::File::getSeparatorString())) << p.file;

        const auto chosen = browser.visiblePresets[1];
        const auto name = browser.table.getCellPosition (PresetLoadPanel::nameColumn, 1, true);
        s.window.click (s.window.at (browser.table, name.getCentre()));
        EXPECT_EQ (params.currentPreset.name, chosen.name);
        EXPECT_EQ (params.currentPreset.file, chosen.file);
        EXPECT_TRUE (params.currentPreset.factory);
        EXPECT_FALSE (params.modified);
        EXPECT_EQ (params.presetBpm.load(), chosen.bpm);
        EXPECT_EQ (Access::presetBrowserButton (e).getButtonText(), chosen.name);
        // The kit's own pattern, as its file holds it.
        const auto xml = juce::parseXML (FactoryPresetsFolder.getChildFile (chosen.file));
        ASSERT_NE (xml, nullptr);
        const auto* pattern = xml->getChildByName ("Sequencer");
        ASSERT_NE (pattern, nullptr);
        EXPECT_EQ (sequencer.length.load(), pattern->getIntAttribute ("length"));
        int hits = 0;
        for (const auto* note : pattern->getChildIterator())
        {
            const int st = note->getIntAttribute ("step"), pad = note->getIntAttribute ("index");
            EXPECT_EQ (sequencer.grid[st][pad].on.get(), note->getBoolAttribute ("on")) << st << " " << pad;
            hits += note->getBoolAttribute ("on") ? 1 : 0;
        }
        EXPECT_GT (hits, 8);
    });

    step ("favourite-factory-preset", [&] {
        // The loaded kit's heart makes it a favourite, listed under "Factory Favorites".
        auto& browser = Access::presetLoadPanel (e);
        ASSERT_EQ (browser.table.getSelectedRow(), 1);
        const auto chosen = browser.visiblePresets[1];
        auto* heart = browser.table.getCellComponent (PresetLoadPanel::actionColumn, 1);
        ASSERT_NE (heart, nullptr);
        s.window.click (*heart);
        EXPECT_EQ (FavoritesFile.loadFileAsString(), chosen.file);
        auto* favourites = browser.treeView.getRootItem()->getSubItem (PresetBrowserRoots::favorites);
        s.window.click (s.window.at (browser.treeView, favourites->getItemPosition (true).getCentre()));
        ASSERT_EQ (browser.visiblePresets.size(), 1u);
        EXPECT_EQ (browser.visiblePresets[0].file, chosen.file);
        EXPECT_EQ (browser.table.getSelectedRow(), -1) << "a new list starts unselected";
        EXPECT_EQ (params.currentPreset.name, chosen.name) << "showing a list loads nothing";
    });

    step ("reopen-editor", [&] {
        const int selected = params.selectedPad;
        s.window.reopen();
        auto& again = s.editor();
        s.window.settle();
        EXPECT_FALSE (params.padViewShown);
        EXPECT_TRUE (Access::sequencerButton (again).getToggleState()) << "the sequencer page is shown again";
        EXPECT_EQ (params.selectedPad, selected);
        EXPECT_EQ (&Access::padPanel (again).pad, &s.pad (selected));
        EXPECT_TRUE (Access::presetBrowserButton (again).getToggleState()) << "the preset browser stays open";
        EXPECT_EQ (Access::presetLoadPanel (again).getY(), 158);
        EXPECT_EQ (Access::padSamplePanel (again).getY(), again.getHeight()) << "the sample browser stays closed";
        // Back to the pad page through the window, which closes the browser.
        s.window.click (Access::drumKitButton (again));
        s.window.settle();
        EXPECT_TRUE (params.padViewShown);
        EXPECT_FALSE (params.presetBrowserOpen);
        EXPECT_EQ (Access::padPanel (again).getX(), 10);
    });

    EXPECT_EQ (s.assertions.failures.load(), 0) << "no framework assertion failed";
    const auto sheet = editor_testing::saveIntoBuildFolder (s.contactSheet(), "session/contact-sheet.png");
    EXPECT_TRUE (sheet.isNotEmpty());
    std::printf ("session contact sheet: %s\n", sheet.toRawUTF8());
}
