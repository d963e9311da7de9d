// The editor window: its size and header, where every panel sits in each view
// state and after the header's actions, preset stepping, pad selection and the
// child order, the overlay, what it does to the engine, and pictures of the window.
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "EditorImages.h"
#include "EditorTestSupport.h"
#include "FakeModel.h"

using namespace editor_testing;
using A = EditorTestAccess;

namespace
{
// One combination of page and open browsers. The three flags are compared with the Parameters
// members in the tests below; the name labels failures and also becomes the screenshot's file
// name, so it must stay unique and usable as one.
struct ViewState
{
    bool padPage, presetBrowserOpen, sampleBrowserOpen;
    const char* name;
};

// Two pages times three browser states: none, preset, sample. Both browsers open at once is not in
// the table. Tests pick entries 0 and 3 by index as the two pages with closed browsers, so
// reordering the rows changes what those tests expect.
const ViewState viewStates[] = {
    { true, false, false, "pad-page" },
    { true, true, false, "pad-page-preset-browser" },
    { true, false, true, "pad-page-sample-browser" },
    { false, false, false, "sequencer-page" },
    { false, true, false, "sequencer-page-preset-browser" },
    { false, false, true, "sequencer-page-sample-browser" },
};

// Writes only the parameters. An editor that is already open is not told, so callers reopen it
// afterwards to have it built from these values.
void setViewState (Parameters& p, const ViewState& s)
{
    p.padViewShown = s.padPage;
    p.presetBrowserOpen = s.presetBrowserOpen;
    p.sampleBrowserOpen = s.sampleBrowserOpen;
}

// Where everything must be in a view state of the 1000 x 512 window: the panel
// off the shown page waits beside the window, closed browsers below its bottom edge.
void expectLayout (PelmoraAudioProcessorEditor& e, const ViewState& s)
{
    SCOPED_TRACE (s.name);
    using R = juce::Rectangle<int>;
    // The remaining checks use fixed pixel positions in the editor's own coordinates, so a wrong
    // window size would explain failures further down.
    EXPECT_EQ (e.getLocalBounds(), R (0, 0, 1000, 512));
    // Tiles are 118 wide at a step of 123, which leaves 5 pixels between them. The last one runs
    // from 871 to 989, the same right edge as the panels below (10 + 979).
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (A::padViewers (e)[i]->getBounds(), R (10 + 123 * i, 57, 118, 91)) << "tile " << i;
    // At -1000 the hidden pad panel ends at x = -21, and at 1000 the hidden sequencer panel starts
    // exactly on the window's right edge, so neither shows a pixel.
    EXPECT_EQ (A::padPanel (e).getBounds(), R (s.padPage ? 10 : -1000, 158, 979, 314));
    EXPECT_EQ (A::seqPanel (e).getBounds(), R (s.padPage ? 1000 : 10, 158, 979, 314));
    EXPECT_EQ (A::presetLoadPanel (e).getBounds(), R (10, s.presetBrowserOpen ? 158 : 512, 979, 314));
    // Open, this browser spans x 590 to 1000 and y 148 to 482, so it touches the window's right
    // edge and the top of the help bar. It also covers the right part of whichever panel is shown.
    EXPECT_EQ (A::padSamplePanel (e).getBounds(), R (590, s.sampleBrowserOpen ? 148 : 512, 410, 334));
    EXPECT_EQ (A::helpBar (e).getBounds(), R (0, 482, 1000, 30));
    EXPECT_EQ (A::overlay (e).getBounds(), R (0, 0, 1000, 512));

    // The two page toggles must show opposite states, and the button states are checked along with
    // the bounds because a panel could move without its button following.
    EXPECT_EQ (A::drumKitButton (e).getToggleState(), s.padPage);
    EXPECT_EQ (A::sequencerButton (e).getToggleState(), ! s.padPage);
    EXPECT_EQ (A::presetBrowserButton (e).getToggleState(), s.presetBrowserOpen);
    const auto pageImage = s.padPage ? EditorImages::generateKitPadPage : EditorImages::generateKitSequencerPage;
    EXPECT_TRUE (A::generateButton (e).image == EditorImages::get (pageImage));
}

juce::Point<int> centreOf (juce::Component& c) { return c.getBounds().getCentre(); }

// Cancelling with true puts the animated components at their final positions at once. Without it,
// bounds read after a click would still be those of a slide in progress.
void finishAnimations (PelmoraAudioProcessorEditor& e) { A::animator (e).cancelAllAnimations (true); }

// Reaches a view state from the default one through the header and the strip's
// sample-browser call, as a user would.
void driveTo (PelmoraAudioProcessorEditor& e, const ViewState& s)
{
    // The page is changed before any browser is opened, because a click on a page toggle closes
    // the preset browser. In the other order the sequencer page with the preset browser open would
    // never be reached.
    if (! s.padPage)
        click (e, centreOf (A::sequencerButton (e)));
    if (s.presetBrowserOpen)
        click (e, centreOf (A::presetBrowserButton (e)));
    if (s.sampleBrowserOpen)
        e.toggleSampleBrowser();
    finishAnimations (e);
}

// Compares red, green and blue separately and ignores alpha. The tolerance is inclusive: with the
// default of 2, a red of 0x20 matches 0x22 but not 0x23.
bool sameColour (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

// Accepts the panel itself or a descendant at any depth, since getComponentAt returns the deepest
// component under the point. A null result, for a point where nothing was found, counts as
// outside.
bool isInside (juce::Component* found, juce::Component& panel)
{
    return found == &panel || (found != nullptr && panel.isParentOf (found));
}
} // namespace

TEST (EditorWindow, IsTheInstrumentsOwnFixedSizeWindowWithItsHeader)
{
    OpenEditor open;
    auto& e = *open.editor;
    ASSERT_NE (open.editor, nullptr) << "createEditor gives the instrument's own editor";
    EXPECT_EQ (e.getWidth(), 1000);
    EXPECT_EQ (e.getHeight(), 512);
    EXPECT_FALSE (e.isResizable());

    struct Control
    {
        juce::Component& c;
        juce::Rectangle<int> bounds;
        const char* help;
    };
    // The generate button (x 282 to 309) shares its right edge with the drum kit toggle (x 217 to
    // 309). The toggle's centre is at x = 263, left of that overlap, so the hit test at the centre
    // still holds for both.
    const Control header[] = {
        { A::drumKitButton (e), { 217, 9, 92, 29 }, "" },
        { A::generateButton (e), { 282, 9, 27, 29 }, "Generate a whole new drum kit" },
        { A::sequencerButton (e), { 334, 9, 92, 29 }, "" },
        { A::playButton (e), { 439, 9, 29, 29 }, "" },
        { A::bpmBox (e), { 481, 9, 54, 29 }, "BPM - click to edit precisely" },
        { A::syncButton (e), { 548, 9, 49, 29 }, "Host Sync" },
        { A::previousPresetButton (e), { 631, 18, 12, 11 }, "Load previous preset" },
        { A::nextPresetButton (e), { 643, 18, 12, 11 }, "Load next preset" },
        { A::presetBrowserButton (e), { 655, 9, 223, 29 }, "Open/Close Preset Browser" },
        { A::savePresetButton (e), { 878, 17, 11, 13 }, "Save preset" },
        { A::exportButton (e), { 924, 15, 14, 17 }, "Export drum kit & pattern" },
        { A::settingsButton (e), { 963, 15, 15, 17 }, "" },
    };
    for (const auto& control : header)
    {
        SCOPED_TRACE (control.help);
        EXPECT_EQ (control.c.getBounds(), control.bounds);
        EXPECT_EQ (control.c.getHelpText(), control.help);
        EXPECT_TRUE (control.c.isVisible());
        // Each control is what the mouse finds at its centre: nothing lies over it.
        EXPECT_TRUE (isInside (e.getComponentAt (control.bounds.getCentre()), control.c));
        EXPECT_NE (control.c.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    }
    // The generate button lies over the toggle's right end.
    EXPECT_TRUE (isInside (e.getComponentAt (300, 20), A::generateButton (e)));
    EXPECT_EQ (A::sequencerButton (e).getButtonText(), "Sequencer");
    EXPECT_EQ (A::syncButton (e).getButtonText(), "Sync");
    // The text is the bare preset name here; an asterisk is appended only once the parameters are
    // marked as modified.
    EXPECT_EQ (A::presetBrowserButton (e).getButtonText(), open.processor.parameters.currentPreset.name);

    // Help bar and sample browser stay in front of everything added later.
    juce::Component prompt;
    // A child added this way would normally land in front of its siblings. A higher child index
    // means further forward, so the prompt must end up with a lower index than both components.
    e.addAndMakeVisible (prompt);
    EXPECT_LT (e.getIndexOfChildComponent (&prompt), e.getIndexOfChildComponent (&A::helpBar (e)));
    EXPECT_LT (e.getIndexOfChildComponent (&prompt), e.getIndexOfChildComponent (&A::padSamplePanel (e)));
    e.removeChildComponent (&prompt);
}

TEST (EditorWindow, PanelsSitWhereEachViewStatePutsThemAndReopenAsLeft)
{
    // First direction: the parameters are set and the editor has to build itself from them. A new
    // processor per state keeps one round from leaking into the next.
    for (const auto& state : viewStates)
    {
        OpenEditor open;
        setViewState (open.processor.parameters, state);
        open.reopen();
        expectLayout (*open.editor, state);
    }

    // Opposite direction: the state is reached through the controls, and the parameters must have
    // recorded it, since they are what the next editor is built from.
    for (const auto& state : viewStates)
    {
        OpenEditor open;
        driveTo (*open.editor, state);
        EXPECT_EQ (open.processor.parameters.padViewShown, state.padPage) << state.name;
        EXPECT_EQ (open.processor.parameters.presetBrowserOpen, state.presetBrowserOpen) << state.name;
        EXPECT_EQ (open.processor.parameters.sampleBrowserOpen, state.sampleBrowserOpen) << state.name;
        expectLayout (*open.editor, state);

        // The host saving and restoring its project in between changes nothing.
        open.close();
        // The editor is closed before the round trip, so the layout checked afterwards comes from
        // the restored parameters and not from components that were still in place.
        juce::MemoryBlock saved;
        open.processor.getStateInformation (saved);
        open.processor.setStateInformation (saved.getData(), (int) saved.getSize());
        open.open();
        expectLayout (*open.editor, state);
    }
}

TEST (EditorWindow, PageTogglesSlideThePanelsAndCloseThePresetBrowser)
{
    OpenEditor open;
    auto& e = *open.editor;
    auto& animator = A::animator (e);

    click (e, centreOf (A::presetBrowserButton (e)));
    finishAnimations (e);
    ASSERT_TRUE (open.processor.parameters.presetBrowserOpen);

    // The page already shown: no panel moves, the browser closes.
    click (e, centreOf (A::drumKitButton (e)));
    // The animator is asked straight after the click. Once finishAnimations has run nothing is
    // animating any more, and these checks could not tell a slide from a panel that stayed put.
    EXPECT_FALSE (animator.isAnimating (&A::padPanel (e)));
    EXPECT_FALSE (animator.isAnimating (&A::seqPanel (e)));
    EXPECT_TRUE (animator.isAnimating (&A::presetLoadPanel (e)));
    finishAnimations (e);
    expectLayout (e, viewStates[0]);

    // Another page: both panels slide and the browser closes too.
    click (e, centreOf (A::presetBrowserButton (e)));
    finishAnimations (e);
    click (e, centreOf (A::sequencerButton (e)));
    EXPECT_TRUE (animator.isAnimating (&A::padPanel (e)));
    EXPECT_TRUE (animator.isAnimating (&A::seqPanel (e)));
    finishAnimations (e);
    expectLayout (e, viewStates[3]);

    // The browser's own request to close.
    click (e, centreOf (A::presetBrowserButton (e)));
    finishAnimations (e);
    // The synchronous form calls the listeners before it returns, so no message loop has to run
    // before the animations are finished.
    A::presetLoadPanel (e).sendSynchronousChangeMessage();
    finishAnimations (e);
    expectLayout (e, viewStates[3]);

    // The sample browser toggles back and forth.
    e.toggleSampleBrowser();
    // The second call comes while the first slide is still under way, so the browser must head
    // back below the window and not stay where the interrupted slide was going.
    e.toggleSampleBrowser();
    finishAnimations (e);
    expectLayout (e, viewStates[3]);
}

TEST (EditorWindow, PresetArrowsStepThroughTheListedPresetsWithWrapAround)
{
    // With no selection, stepping back gives the last row and stepping forward the first: 5 rows
    // give 4 and 0. At the ends it wraps, so row 4 of 5 goes on to 0. An empty list gives -1 even
    // when a row number is passed in.
    struct Case
    {
        int rows, selected, previous, next; // -1: nothing selected
    };
    const Case cases[] = {
        { 0, -1, -1, -1 }, { 0, 0, -1, -1 },
        { 1, -1, 0, 0 },   { 1, 0, 0, 0 },
        { 5, -1, 4, 0 },   { 5, 0, 4, 1 },  { 5, 4, 3, 0 },
    };

    OpenEditor open;
    auto& e = *open.editor;
    auto& browser = A::presetLoadPanel (e);
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("rows " + juce::String (c.rows) + " selected " + juce::String (c.selected));
        EXPECT_EQ (PresetLoadPanel::steppedRow (c.rows, c.selected, false), c.previous);
        EXPECT_EQ (PresetLoadPanel::steppedRow (c.rows, c.selected, true), c.next);

        // The rows and the selection are rebuilt for each direction, because the click in the
        // first round has already moved the selection.
        for (const bool forwards : { false, true })
        {
            // Rows whose files do not exist: selecting them loads nothing.
            browser.visiblePresets.clear();
            for (int r = 0; r < c.rows; ++r)
                browser.visiblePresets.emplace_back ("Preset " + juce::String (r), "missing-" + juce::String (r) + ".pelmora",
                                                     "", 120, false);
            // The list box has to learn the new row count before a row is selected, as it ignores
            // rows beyond the count it knows. Deselecting next drops what the previous round left
            // behind.
            browser.table.updateContent();
            browser.table.deselectAllRows();
            // The case with 0 rows and selected 0 has no row to select, so its click runs with an
            // empty selection; the row number itself is exercised only through steppedRow above.
            if (c.selected >= 0 && c.rows > 0)
                browser.table.selectRow (c.selected);

            click (e, centreOf (forwards ? A::nextPresetButton (e) : A::previousPresetButton (e)));
            EXPECT_EQ (browser.table.getSelectedRow(), forwards ? c.next : c.previous) << (forwards ? "next" : "previous");
            // The step must replace the selection and not add to it. None selected is allowed too,
            // for the empty list.
            EXPECT_LE (browser.table.getNumSelectedRows(), 1);
        }
    }
}

TEST (EditorWindow, SelectingAPadRebuildsTheStripBehindAnOpenBrowser)
{
    OpenEditor open;
    auto& e = *open.editor;
    auto& p = open.processor.parameters;
    auto& tiles = A::padViewers (e);
    EXPECT_TRUE (tiles[0]->selected);

    click (e, centreOf (A::presetBrowserButton (e)));
    e.toggleSampleBrowser();
    finishAnimations (e);

    // The address and index are taken before the change because the editor replaces the strip. The
    // old pointer serves afterwards only for comparison, and the new strip has to be fetched
    // again.
    auto* oldStrip = &A::padPanel (e);
    const int oldIndex = e.getIndexOfChildComponent (oldStrip);
    // The mark is set first and then broadcast: the editor reacts to the message by storing the
    // pad, clearing the other tile's mark and building a new strip.
    tiles[3]->setSelected (true);
    tiles[3]->sendSynchronousChangeMessage();

    EXPECT_EQ (p.selectedPad, 3);
    EXPECT_FALSE (tiles[0]->selected);
    EXPECT_TRUE (tiles[3]->selected);
    auto& strip = A::padPanel (e);
    EXPECT_NE (&strip, oldStrip);
    EXPECT_EQ (strip.getBounds(), juce::Rectangle<int> (10, 158, 979, 314));
    // Keeping the old child index is what leaves the new strip behind the browsers; added at the
    // front, it would cover both.
    EXPECT_EQ (e.getIndexOfChildComponent (&strip), oldIndex);
    EXPECT_LT (e.getIndexOfChildComponent (&strip), e.getIndexOfChildComponent (&A::presetLoadPanel (e)));
    // The point (300, 300) lies in the strip and the preset browser but left of the sample
    // browser, which starts at x = 590. The point (800, 300) lies in all three, so the order
    // decides who is found.
    EXPECT_TRUE (isInside (e.getComponentAt (300, 300), A::presetLoadPanel (e))) << "the open preset browser stays visible";
    EXPECT_TRUE (isInside (e.getComponentAt (800, 300), A::padSamplePanel (e))) << "the sample browser stays on top";

    // A tile that broadcasts while already selected keeps its mark.
    tiles[3]->sendSynchronousChangeMessage();
    EXPECT_TRUE (tiles[3]->selected);

    // On the sequencer page the new strip waits off-screen and slides in with its page.
    click (e, centreOf (A::sequencerButton (e)));
    finishAnimations (e);
    tiles[5]->setSelected (true);
    tiles[5]->sendSynchronousChangeMessage();
    EXPECT_EQ (A::padPanel (e).getBounds(), juce::Rectangle<int> (-1000, 158, 979, 314));
    click (e, centreOf (A::drumKitButton (e)));
    finishAnimations (e);
    EXPECT_EQ (A::padPanel (e).getBounds(), juce::Rectangle<int> (10, 158, 979, 314));

    // The choice outlives the editor.
    open.reopen();
    // The tiles are fetched from the new editor, since the earlier references belong to the one
    // that was open before.
    EXPECT_TRUE (A::padViewers (*open.editor)[5]->selected);
    EXPECT_FALSE (A::padViewers (*open.editor)[0]->selected);
}

TEST (EditorWindow, OverlayDimsTheWindowBehindTheHelpBarAndSampleBrowser)
{
    OpenEditor open;
    auto& e = *open.editor;
    auto& overlay = A::overlay (e);
    EXPECT_FALSE (overlay.isVisible());

    click (e, centreOf (A::presetBrowserButton (e)));
    finishAnimations (e);
    e.showOverlay();
    finishAnimations (e);
    EXPECT_TRUE (overlay.isVisible());
    // The component itself is fully opaque once the fade is finished. The dimming comes from its
    // background colour, black with an alpha of 0x80, about half.
    EXPECT_FLOAT_EQ (overlay.getAlpha(), 1.0f);
    EXPECT_EQ (overlay.findColour (juce::Label::backgroundColourId), juce::Colour (0x80000000));
    EXPECT_GT (e.getIndexOfChildComponent (&overlay), e.getIndexOfChildComponent (&A::presetLoadPanel (e)));
    EXPECT_EQ (e.getComponentAt (300, 300), &overlay) << "the dimmed window takes no clicks";
    // The help bar covers y 482 to 512 and is found here although the overlay spans the whole
    // window, so it must lie in front.
    EXPECT_EQ (e.getComponentAt (500, 500), &A::helpBar (e));

    e.hideOverlay();
    finishAnimations (e);
    EXPECT_FALSE (overlay.isVisible());
    // Hiding an overlay that is already hidden must leave it hidden, without making it visible for
    // another fade.
    e.hideOverlay();
    EXPECT_FALSE (overlay.isVisible());
}

TEST (EditorWindow, HeaderControlsDriveTheEngine)
{
    testing_helpers::FakeModel fake;
    OpenEditor open;
    auto& e = *open.editor;
    auto& processor = open.processor;
    processor.setModelRunner (&fake);

    click (e, centreOf (A::playButton (e)));
    EXPECT_TRUE (processor.sequencer.playing);
    click (e, centreOf (A::playButton (e)));
    EXPECT_FALSE (processor.sequencer.playing);

    // The fraction is cut off, not rounded: 133.7 becomes 133 in both places. The synchronous
    // notification lets the result be read on the next line.
    A::bpmBox (e).setValue (133.7, juce::sendNotificationSync);
    EXPECT_EQ (processor.parameters.presetBpm.load(), 133);
    EXPECT_EQ (processor.parameters.currentPreset.bpm, 133) << "a saved preset keeps the tempo";

    click (e, centreOf (A::syncButton (e)));
    EXPECT_TRUE (processor.sequencer.hostSync);
    // The host's values are written by hand and the timer callback is called directly, so the test
    // need not wait for a tick. The host tempo keeps its fraction in the box, unlike the one typed
    // in above.
    processor.parameters.hostBpm = 97.5;
    processor.parameters.currentPreset.name = "Night Kit";
    processor.parameters.modified = true;
    e.timerCallback();
    EXPECT_DOUBLE_EQ (A::bpmBox (e).getValue(), 97.5);
    EXPECT_FALSE (A::bpmBox (e).isEnabled()) << "the host's tempo cannot be edited";
    EXPECT_EQ (A::presetBrowserButton (e).getButtonText(), "Night Kit*");
    // Playback starts here without the button, so the button can only show it by picking up the
    // sequencer's state in the timer callback.
    processor.sequencer.start (true);
    e.timerCallback();
    EXPECT_TRUE (A::playButton (e).getToggleState());
    processor.sequencer.stop();

    // The generate button starts a kit on the sequencer page too.
    click (e, centreOf (A::sequencerButton (e)));
    click (e, { 300, 20 });
    // Generation runs on other threads, so the test polls for up to 500 x 10 ms, about 5 seconds,
    // and leaves as soon as 8 runs have finished.
    for (int i = 0; i < 500 && fake.finished < 8; ++i)
        juce::Thread::sleep (10);
    EXPECT_EQ (fake.finished.load(), 8);
    // The pad threads are stopped before the runner is detached, so none of them is still using
    // the fake when the pointer is cleared.
    processor.stopPadThreads();
    processor.setModelRunner (nullptr);
}

TEST (EditorWindowThreads, ClosingWhileAKitGeneratesOrMessagesArePendingIsSafe)
{
    testing_helpers::FakeModel fake;
    // Set before the click so that the generation stays inside the model. The wait below confirms
    // that a call has got there, which means the editor really closes in the middle of a run.
    fake.held = true;
    OpenEditor open;
    open.processor.setModelRunner (&fake);
    click (*open.editor, { 300, 20 });
    ASSERT_TRUE (fake.waitForInside (1));

    // These messages are asynchronous: they are only queued here. The pads outlive the editor,
    // while the tile and the browser belong to it, so both kinds of sender are pending when it
    // closes.
    for (auto& pad : open.processor.pads)
        pad->sendChangeMessage();
    A::padViewers (*open.editor)[2]->sendChangeMessage();
    A::presetLoadPanel (*open.editor).sendChangeMessage();
    open.close();
    // Delivers what is still queued after the editor has gone; run before the close, it would
    // leave nothing pending to test.
    dispatchMessages();

    // The held call is let go first, so that the pad threads can come to an end when they are
    // stopped.
    fake.release();
    open.processor.stopPadThreads();
    open.processor.setModelRunner (nullptr);
    open.open();
    EXPECT_EQ (open.editor->getWidth(), 1000);
}

TEST (EditorWindowThreads, OpeningStartsTheModelLoaderOffTheMessageThread)
{
    // No container is installed under the test's data root, so the loader's
    // missing-file alert shows that it ran.
    OpenEditor open;
    // The loop sleeps without dispatching messages, so work queued for this thread could not run
    // during it. An alert counted while it waits therefore comes from another thread.
    for (int i = 0; i < 500 && open.alerts.count == 0; ++i)
        juce::Thread::sleep (10);
    EXPECT_GE (open.alerts.count.load(), 1);
}

TEST (EditorWindow, ScreenshotsOfEachPageAndBrowser)
{
    const auto folder = juce::File (PELMORA_BINARY_DIR).getChildFile ("editor-screenshots");
    folder.createDirectory();
    const auto windowColour = juce::Colour (0xff212224);

    for (const auto& state : viewStates)
    {
        SCOPED_TRACE (state.name);
        OpenEditor open;
        setViewState (open.processor.parameters, state);
        open.reopen();
        const auto image = snapshot (*open.editor);
        const auto file = folder.getChildFile (juce::String (state.name) + ".png");
        // A FileOutputStream continues at the end of an existing file, so a picture from an
        // earlier run has to be deleted first.
        file.deleteFile();
        {
            // The inner scope closes the stream, and so writes out the file, before the checks
            // that may end the test.
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            juce::PNGImageFormat().writeImageToStream (image, out);
        }
        ASSERT_EQ (image.getWidth(), 1000);
        ASSERT_EQ (image.getHeight(), 512);

        // The panels start at x = 10, so x = 5 is bare background. At y = 152 the point falls
        // between the tiles, which end at 148, and the panels, which start at 158.
        EXPECT_EQ (image.getPixelAt (5, 300), windowColour) << "window background beside the panels";
        EXPECT_EQ (image.getPixelAt (5, 152), windowColour) << "between the tiles and the panels";
        EXPECT_TRUE (sameColour (image.getPixelAt (200, 4), juce::Colour (0xff202123))) << "header band";
        EXPECT_TRUE (sameColour (image.getPixelAt (995, 497), juce::Colour (0xff151617))) << "help bar";
        // The point x = 995 is right of the panels' edge at 989 but inside the open sample
        // browser. It must therefore show the window colour when that browser is closed and
        // another colour when it is open.
        EXPECT_EQ (image.getPixelAt (995, 300) == windowColour, ! state.sampleBrowserOpen) << "sample browser";
        // The page's toggle shows its lit pill at its left end.
        const auto lit = image.getPixelAt (state.padPage ? 224 : 341, 23);
        // The sample is 7 pixels inside the shown page's toggle (217 + 7 or 334 + 7) at half its
        // height. The tolerance is wider than for the flat areas above, and the actual colour is
        // printed on failure.
        EXPECT_TRUE (sameColour (lit, juce::Colour (0xff7a7d8b), 12)) << lit.toDisplayString (true);
    }
}
