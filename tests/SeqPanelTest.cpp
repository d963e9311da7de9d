// The sequencer page built alone on a real processor: layout, the buttons' wiring
// to the sequencer and the parameters, following broadcasts, and what each edit
// mode shows.
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "DataFolders.h"
#include "EditorTestSupport.h"
#include "LookAndFeel.h"
#include "PluginProcessor.h"
#include "SeqPanel.h"
#include "TestHelpers.h"

using namespace editor_testing;

namespace
{
// The panel under test on its own processor, with no editor around it. The members are built
// before the constructor body runs, so the grid is emptied before the panel is made and reads it.
struct Page
{
    Page()
    {
        // A default cell is off, with velocity 90 and one repeat. Resetting the whole grid keeps
        // the expectations below independent of the pattern a new processor starts with.
        for (auto& column : seq.grid)
            for (auto& cell : column)
                cell = StepCell();
        panel = std::make_unique<SeqPanel> (processor, processor.parameterTree);
        panel->setVisible (true); // hit-testing finds only visible components
    }

    // The declaration order matters: members are destroyed in reverse, so the panel goes before
    // the processor it refers to, and the look-and-feel goes last.
    SharedLookAndFeel laf;
    PelmoraAudioProcessor processor;
    Sequencer& seq { processor.sequencer };
    std::unique_ptr<SeqPanel> panel;

    // getBounds() is relative to the parent, so this works only for direct children of the panel.
    // A component nested deeper would be clicked at the wrong place.
    void clickOn (juce::Component& c) { click (*panel, c.getBounds().getCentre()); }

    // A cell's centre in the panel's coordinates.
    juce::Point<int> cellCentre (int step, int pad) const
    {
        // Cell bounds are relative to the grid, so the grid's position in the panel is added. The
        // centre is cut to whole pixels.
        return panel->seqMap.getPosition() + panel->seqMap.geometry().cellBounds (step, pad).getCentre().toInt();
    }
};

// Counts delivered change messages. A ChangeBroadcaster posts them asynchronously and merges those
// still pending, so the count rises only when the message queue runs.
struct Counter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

// Collects the toggle states of n adjacent buttons, so that one comparison checks both that the
// right button is lit and that the others are not.
std::vector<bool> lit (const ::ToggleButton* buttons, int n)
{
    std::vector<bool> on;
    for (int i = 0; i < n; ++i)
        on.push_back (buttons[i].getToggleState());
    return on;
}

// Compares red, green and blue separately and ignores alpha. The tolerance is inclusive: with the
// default 2, 0x2a matches 0x2c but not 0x2d.
bool near (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

// Writes a minimal preset into the user presets folder, replacing a file of the same name. The
// sequencer text goes in as it stands, so it must be well-formed XML. The ASSERT leaves only this
// function; the calling test goes on.
void writePreset (const juce::String& file, const juce::String& sequencer)
{
    const auto f = UserPresetsFolder.getChildFile (file);
    f.getParentDirectory().createDirectory();
    ASSERT_TRUE (f.replaceWithText ("<Pelmora name=\"" + file + "\" bpm=\"120\">" + sequencer + "</Pelmora>"));
}
} // namespace

TEST (SeqPanel, LayoutLinesUpWithTheGrid)
{
    Page t;
    auto& panel = *t.panel;
    EXPECT_EQ (panel.getWidth(), 979);
    EXPECT_EQ (panel.getHeight(), 314);
    // The grid ends at x 969 and y 304, which leaves 10 pixels of panel at the right and at the
    // bottom.
    EXPECT_EQ (panel.seqMap.getBounds(), juce::Rectangle<int> (99, 54, 870, 250));

    // The top strip's controls, left to right, inside the panel's top 45 pixels.
    std::vector<juce::Component*> strip { &panel.editModeButtons[0], &panel.editModeButtons[1], &panel.editModeButtons[2],
                                          &panel.stepRateLabel,      &panel.rateButtons[0],     &panel.rateButtons[1],
                                          &panel.lengthLabel,        &panel.lengthButtons[0],   &panel.lengthButtons[1],
                                          &panel.lengthButtons[2],   &panel.swingLabel,         &panel.swingSlider,
                                          &panel.clearButton };
    for (size_t i = 0; i < strip.size(); ++i)
    {
        const auto b = strip[i]->getBounds();
        EXPECT_TRUE (juce::Rectangle<int> (0, 0, 979, 45).contains (b)) << i;
        EXPECT_TRUE (strip[i]->isVisible()) << i;
        // getRight() is the first pixel past a component, so neighbours may touch but not overlap.
        // The slider is exempt from the check against its label; the clear button is still checked
        // against the slider.
        if (i > 0 && strip[i] != &panel.swingSlider)
        {
            EXPECT_GE (b.getX(), strip[i - 1]->getRight()) << i;
        }
    }

    // Each pad's solo and mute buttons sit beside its grid row, pad 8 at the top,
    // and are hit there; the icon column lies between them and the grid.
    const auto g = panel.seqMap.geometry();
    for (int pad = 0; pad < 8; ++pad)
    {
        SCOPED_TRACE ("pad " + juce::String (pad + 1));
        // Row positions are relative to the grid, whose top is at 54. Pad 8's row top of 6 becomes
        // 60 and its bottom 88; pad 1's row runs from 270 to 298.
        const int rowTop = 54 + g.rowTop (pad), rowBottom = rowTop + g.cellHeight();
        for (auto* b : { &panel.soloButtons[pad], &panel.muteButtons[pad] })
        {
            EXPECT_GE (b->getY(), rowTop);
            EXPECT_LE (b->getBottom(), rowBottom);
            EXPECT_LT (b->getRight(), 73);
            // getComponentAt returns the topmost visible component, so this also fails when
            // something else covers the button.
            EXPECT_EQ (panel.getComponentAt (b->getBounds().getCentre()), b);
        }
        EXPECT_LT (panel.soloButtons[pad].getRight(), panel.muteButtons[pad].getX());
    }
    EXPECT_EQ (panel.soloButtons[7].getHelpText(), "Solo Drum Pad 8");
    EXPECT_EQ (panel.muteButtons[0].getHelpText(), "Mute Drum Pad 1");
    EXPECT_EQ (panel.editModeButtons[2].getHelpText(), "Switch Edit Mode to Note Repeat");
    EXPECT_EQ (panel.getComponentAt (t.cellCentre (0, 0)), &panel.seqMap);
}

TEST (SeqPanel, ButtonsDriveTheSequencerAndParameters)
{
    Page t;
    auto& panel = *t.panel;
    Counter broadcasts;
    // The sequencer holds a plain pointer to this listener. The counter is declared after the page
    // and so dies first, which is why it is removed at the end of the test.
    t.seq.addChangeListener (&broadcasts);

    // Edit mode: a click sets it and broadcasts, also a second click on the same button.
    EXPECT_EQ (lit (panel.editModeButtons, 3), (std::vector<bool> { true, false, false }));
    t.clickOn (panel.editModeButtons[1]);
    // The queue has to run after each click: two clicks before a single dispatch could arrive as
    // one merged message and count once.
    dispatchMessages();
    EXPECT_EQ (t.seq.editMode.load(), 1);
    EXPECT_EQ (broadcasts.count, 1);
    t.clickOn (panel.editModeButtons[1]);
    dispatchMessages();
    EXPECT_EQ (t.seq.editMode.load(), 1);
    EXPECT_EQ (broadcasts.count, 2);
    EXPECT_EQ (lit (panel.editModeButtons, 3), (std::vector<bool> { false, true, false }));

    // Rate: while playing the pattern goes on at eighth steps from the current step.
    t.seq.start (true);
    t.seq.stepCounter = 10;
    t.clickOn (panel.rateButtons[0]);
    EXPECT_EQ (t.seq.rateIndex.load(), 0);
    EXPECT_EQ (t.seq.stepLength.load(), 0.5);
    // The step is kept and the position recalculated: 10 steps of 0.5 give 5.0. These values are
    // exact in binary, so plain equality works.
    EXPECT_EQ (t.seq.position.load(), 5.0);
    EXPECT_EQ (lit (panel.rateButtons, 2), (std::vector<bool> { true, false }));
    t.seq.stop();
    dispatchMessages();
    broadcasts.count = 0;

    // "32" doubles a 16-step pattern; "16" afterwards keeps steps 16 to 31.
    for (int s = 0; s < 16; ++s)
        t.seq.grid[s][s % 8].on = true;
    // Step 3 is on at pad 4 only, so this cell is off. Finding its 17 again at step 3 + 16 = 19
    // shows that off cells are copied with their settings too.
    t.seq.grid[3][5].velocity = 17;
    t.clickOn (panel.lengthButtons[1]);
    dispatchMessages();
    EXPECT_EQ (t.seq.length.load(), 32);
    EXPECT_EQ (lit (panel.lengthButtons, 3), (std::vector<bool> { false, true, false }));
    for (int s = 0; s < 16; ++s)
        for (int p = 0; p < 8; ++p)
            EXPECT_EQ (t.seq.grid[s + 16][p].on, t.seq.grid[s][p].on) << s << " " << p;
    EXPECT_EQ (t.seq.grid[19][5].velocity, 17);
    t.clickOn (panel.lengthButtons[0]);
    EXPECT_EQ (t.seq.length.load(), 16);
    // Step 15 was on at pad 15 % 8 = 7, so doubling put its copy at step 31. It must survive there
    // although the pattern now ends at step 15.
    EXPECT_TRUE (t.seq.grid[31][7].on);

    // "Clear" at 32 steps resets steps 0 to 31 only.
    t.clickOn (panel.lengthButtons[1]);
    // Every column is filled, also those past the length, so that a reset that stops early and one
    // that runs too far both show.
    for (auto& column : t.seq.grid)
        for (auto& cell : column)
        {
            cell.on = true;
            cell.repeatTimes = 4;
        }
    t.clickOn (panel.clearButton);
    for (int s = 0; s < Sequencer::maxSteps; ++s)
        for (int p = 0; p < 8; ++p)
        {
            EXPECT_EQ ((bool) t.seq.grid[s][p].on, s >= 32) << s;
            EXPECT_EQ (t.seq.grid[s][p].repeatTimes, s >= 32 ? 4 : 1) << s;
        }

    // Solo and mute are bound to their pad's parameters; the swing slider to the swing.
    auto* solo8 = t.processor.getParameter (ParamIndex::pad (ParamIndex::solo, 7));
    auto* mute1 = t.processor.getParameter (ParamIndex::pad (ParamIndex::mute, 0));
    t.clickOn (panel.soloButtons[7]);
    t.clickOn (panel.muteButtons[0]);
    EXPECT_EQ (solo8->getValue(), 1.0f);
    EXPECT_EQ (mute1->getValue(), 1.0f);
    // Pad 2 is neither muted nor soloed itself, so only another pad's solo can silence it.
    EXPECT_TRUE (t.processor.pads[1]->silenced) << "pad 2 is left out by pad 8's solo";
    // The other direction: the parameter changes and the button has to follow.
    testing_helpers::setParam (t.processor, ParamIndex::pad (ParamIndex::mute, 0), 0.0f);
    EXPECT_FALSE (panel.muteButtons[0].getToggleState());

    testing_helpers::setParam (t.processor, ParamIndex::seqSwing, 60.0f);
    EXPECT_EQ (panel.swingSlider.getValue(), 60.0);
    EXPECT_EQ (panel.swingSlider.getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ (panel.swingSlider.getTextFromValue (60.0), "60%");
    // A synchronous notification reaches the slider's listeners before setValue returns, so the
    // parameter can be read on the next line without running the queue.
    panel.swingSlider.setValue (25.0, juce::sendNotificationSync);
    EXPECT_EQ (t.processor.param (ParamIndex::seqSwing), 25.0f);

    // Dragging shows the value with "%" in a pop-up on the panel.
    const auto thumb = panel.swingSlider.getLocalBounds().getCentre().toFloat();
    // The press and the current position are the same point, so this starts a drag without moving.
    // The slider's pop-up exists from the press on, and the mouseUp below ends the drag.
    panel.swingSlider.mouseDown (mouseAt (panel.swingSlider, thumb, thumb, false));
    auto* popup = panel.swingSlider.getCurrentPopupDisplay();
    ASSERT_NE (popup, nullptr);
    EXPECT_EQ (popup->getParentComponent(), &panel);
    panel.swingSlider.mouseUp (mouseAt (panel.swingSlider, thumb, thumb, false));

    t.seq.removeChangeListener (&broadcasts);
}

TEST (SeqPanel, ButtonsFollowALoadedPreset)
{
    Page t;
    auto& panel = *t.panel;
    auto& params = t.processor.parameters;
    EXPECT_EQ (lit (panel.rateButtons, 2), (std::vector<bool> { false, true }));
    EXPECT_EQ (lit (panel.lengthButtons, 3), (std::vector<bool> { true, false, false }));

    writePreset ("Long.pelmora", "<Sequencer rate=\"1/8\" length=\"64\"/>");
    params.loadPreset (PresetInfo ("Long", "Long.pelmora", {}, 120, false), t.processor, t.processor.parameterTree);
    // The lit buttons are compared only after the queue has run, since the sequencer's change
    // messages are delivered there.
    dispatchMessages();
    EXPECT_EQ (lit (panel.rateButtons, 2), (std::vector<bool> { true, false }));
    EXPECT_EQ (lit (panel.lengthButtons, 3), (std::vector<bool> { false, false, true }));

    // A rate and a length no button stands for light none; a click still works.
    writePreset ("Odd.pelmora", "<Sequencer rate=\"1/32\" length=\"20\">"
                                "<Note step=\"19\" index=\"0\" on=\"1\" velocity=\"400\" repeat_times=\"12\"/></Sequencer>");
    params.loadPreset (PresetInfo ("Odd", "Odd.pelmora", {}, 120, false), t.processor, t.processor.parameterTree);
    dispatchMessages();
    // An unknown rate becomes index -1, which matches neither button, while the length of 20 is
    // kept as it is.
    EXPECT_EQ (t.seq.rateIndex.load(), -1);
    EXPECT_EQ (t.seq.length.load(), 20);
    EXPECT_EQ (lit (panel.rateButtons, 2), (std::vector<bool> { false, false }));
    EXPECT_EQ (lit (panel.lengthButtons, 3), (std::vector<bool> { false, false, false }));

    // A panel built now shows the same; the odd cell is drawn inside the grid.
    SeqPanel fresh (t.processor, t.processor.parameterTree);
    EXPECT_EQ (lit (fresh.rateButtons, 2), (std::vector<bool> { false, false }));
    EXPECT_EQ (lit (fresh.lengthButtons, 3), (std::vector<bool> { false, false, false }));
    const auto cell = fresh.seqMap.geometry().cellBounds (19, 0);
    EXPECT_LE (cell.getRight(), 870.0f - 4.0f);
    // Its velocity of 400 draws as a full bar that stays in its own row.
    t.seq.editMode = 1;
    const auto image = snapshot (fresh.seqMap);
    const auto above = fresh.seqMap.geometry().cellBounds (19, 1);
    // Two pixels below the cell's top, which only a bar of nearly full height reaches.
    EXPECT_EQ (image.getPixelAt ((int) cell.getCentreX(), (int) cell.getY() + 2), juce::Colour (PadColours[0]));
    // Unlimited, 400 / 127 of a 28 pixel cell would be about 88 pixels and cover this spot in pad
    // 2's row. It must keep the plain colour of an off cell in an odd column.
    EXPECT_EQ (image.getPixelAt ((int) above.getCentreX(), (int) above.getBottom() - 3), juce::Colour (0xff2a2b2e));
    t.seq.editMode = 0;

    t.clickOn (panel.lengthButtons[0]);
    dispatchMessages();
    EXPECT_EQ (t.seq.length.load(), 16);
    EXPECT_EQ (lit (panel.lengthButtons, 3), (std::vector<bool> { true, false, false }));
}

TEST (SeqPanel, SnapshotsOfEachMode)
{
    Page t;
    auto& seq = t.seq;
    // Pad 1: steps 0 (velocity 127), 4 (64), 8 (1); pad 3: step 2 with 3 "Constant"
    // repeats, step 6 with 4 "Rising", step 10 with 4 "Fading"; pad 8: step 15.
    for (auto [step, velocity] : { std::pair { 0, 127 }, { 4, 64 }, { 8, 1 } })
    {
        seq.grid[step][0].on = true;
        seq.grid[step][0].velocity = velocity;
    }
    // The second number is the stored repeatVelocity: 0 for constant, 1 for rising, 2 for fading.
    for (auto [step, mode] : { std::pair { 2, 0 }, { 6, 1 }, { 10, 2 } })
    {
        seq.grid[step][2].on = true;
        seq.grid[step][2].repeatTimes = step == 2 ? 3 : 4;
        seq.grid[step][2].repeatVelocity = mode;
    }
    seq.grid[15][7].on = true;

    // Reads a pixel of the panel's image at a point given in grid coordinates; 99 and 54 are the
    // grid's position in the panel.
    const auto at = [&] (const juce::Image& image, juce::Point<float> p) {
        return image.getPixelAt ((int) p.x + 99, (int) p.y + 54);
    };
    const auto g = t.panel->seqMap.geometry();
    const auto cell = [&] (int step, int pad) { return g.cellBounds (step, pad); };
    const juce::Colour pad1 (PadColours[0]), pad3 (PadColours[2]), pad8 (PadColours[7]);
    // The unfilled part of a bar: the pad's colour at alpha 0x4c, about 30 percent, over the dark
    // background. A channel of 200 over 17 comes out at roughly 71.
    const juce::Colour dim1 = juce::Colour (0xff111213).overlaidWith (pad1.withAlpha ((juce::uint8) 0x4c));
    const juce::Colour dim3 = juce::Colour (0xff111213).overlaidWith (pad3.withAlpha ((juce::uint8) 0x4c));

    for (int mode = 0; mode < 3; ++mode)
    {
        SCOPED_TRACE ("mode " + juce::String (mode));
        t.clickOn (t.panel->editModeButtons[mode]);
        dispatchMessages();
        const auto image = snapshot (*t.panel);
        EXPECT_NE (saveIntoBuildFolder (image, "seq-panel-mode" + juce::String (mode) + ".png"), "");
        // Only the repeat mode is compared with a stored image; the other two rest on the pixel
        // checks below.
        if (mode == 2)
            EXPECT_TRUE (matchesGolden (image, "seq-panel-repeats"));

        // Panel frame and the off cells are the same in every mode.
        EXPECT_EQ (image.getPixelAt (500, 2).getAlpha(), 255);
        EXPECT_TRUE (near (at (image, cell (1, 0).getCentre()), juce::Colour (0xff2a2b2e)));
        EXPECT_TRUE (near (at (image, cell (0, 1).getCentre()), juce::Colour (0xff212223)));
        // Sampled 15 pixels left of the centre because in mode 2 a cell without repeats has its
        // dots in the middle. In mode 1 the default velocity of 90 fills about 20 of 28 pixels, so
        // the bar still covers this height.
        EXPECT_TRUE (near (at (image, cell (15, 7).getCentre().translated (-15, 0)), pad8));

        const auto velocity64 = cell (4, 0);
        const auto velocity1 = cell (8, 0);
        if (mode == 1)
        {
            // Velocity bars: full at 127; at 64 the upper half is dim; at 1 almost all.
            EXPECT_TRUE (near (at (image, cell (0, 0).getCentre().translated (0, -12)), pad1));
            // A bar for 64 is 64 / 127 of 28, about 14 pixels, so its edge lies near the cell's
            // centre. Sampling 9 pixels to either side stays clear of that edge.
            EXPECT_TRUE (near (at (image, velocity64.getCentre().translated (0, -9)), dim1));
            EXPECT_TRUE (near (at (image, velocity64.getCentre().translated (0, 9)), pad1));
            EXPECT_TRUE (near (at (image, velocity1.getCentre()), dim1));
        }
        else
        {
            // Outside the velocity mode the height says nothing about velocity: even a cell at
            // velocity 1 is filled completely.
            EXPECT_TRUE (near (at (image, velocity64.getCentre().translated (0, -9)), pad1));
            EXPECT_TRUE (near (at (image, velocity1.getCentre().translated (-15, 0)), pad1));
        }

        const auto constant = cell (2, 2), rising = cell (6, 2), fading = cell (10, 2);
        const float third = constant.getWidth() / 3.0f, quarter = rising.getWidth() / 4.0f;
        // Picks the point half a pixel inside the right end of the first sub-cell of width w,
        // where the gap is drawn. With a 51 pixel cell and three repeats that is 16.5 pixels from
        // the left.
        const auto gapOf = [&] (juce::Rectangle<float> r, float w) {
            return juce::Point<float> (r.getX() + w - 0.5f, r.getCentreY());
        };
        if (mode == 2)
        {
            // Three sub-cells with a gap between; rising bars grow, fading ones shrink.
            EXPECT_TRUE (near (at (image, { constant.getX() + third * 0.5f, constant.getCentreY() }), pad3));
            // For a negative check a wide tolerance is the stricter one: the gap has to differ
            // clearly from the pad's colour, not just by a blended edge.
            EXPECT_FALSE (near (at (image, gapOf (constant, third)), pad3, 40));
            // Three pixels below the top only a tall bar shows. The offsets 0.5 and 3.5 quarters
            // are the middles of the first and the last of four sub-cells.
            const float nearTop = rising.getY() + 3.0f;
            EXPECT_TRUE (near (at (image, { rising.getX() + quarter * 0.5f, nearTop }), dim3));
            EXPECT_TRUE (near (at (image, { rising.getX() + quarter * 3.5f, nearTop }), pad3));
            EXPECT_TRUE (near (at (image, { fading.getX() + quarter * 0.5f, nearTop }), pad3));
            EXPECT_TRUE (near (at (image, { fading.getX() + quarter * 3.5f, nearTop }), dim3));
            // A cell without repeats carries three dots.
            const auto dots = cell (0, 0);
            EXPECT_TRUE (near (at (image, { dots.getX() + dots.getWidth() * 0.5f, dots.getY() + 8.5f }), juce::Colour (0xff272727)));
            EXPECT_TRUE (near (at (image, { dots.getX() + dots.getWidth() * 0.5f, dots.getY() + 19.5f }), juce::Colour (0xff272727)));
        }
        else
        {
            // In the other modes the repeats are not drawn, so the place of the gap has the pad's
            // full colour.
            EXPECT_TRUE (near (at (image, gapOf (constant, third)), pad3));
            EXPECT_TRUE (near (at (image, { rising.getX() + quarter * 0.5f, rising.getCentreY() }), pad3));
        }
    }

    // Playing: the sounding column's off cells in grey, its on cells brightened;
    // the hovered cell brightened too.
    t.clickOn (t.panel->editModeButtons[0]);
    seq.playing = true;
    // The counter holds the step to come, so the sounding one is (32 - 1) % 16 = 15. A value past
    // the length also checks the wrap.
    seq.stepCounter = 16 + 16; // step 15 fired last
    // The hovered cell lies outside the sounding column, so the two kinds of highlight can be told
    // apart.
    t.panel->seqMap.mouseMove (mouseAt (t.panel->seqMap, cell (5, 5).getCentre(), cell (5, 5).getCentre(), false));
    const auto image = snapshot (*t.panel);
    EXPECT_NE (saveIntoBuildFolder (image, "seq-panel-playing.png"), "");
    // White at alpha 0x33 is a 20 percent overlay: a channel of 0x2a, 42, rises to about 85.
    const auto bright = [] (juce::Colour c) { return c.overlaidWith (juce::Colours::white.withAlpha ((juce::uint8) 0x33)); };
    EXPECT_TRUE (near (at (image, cell (15, 0).getCentre()), juce::Colour (0xff55575e)));
    EXPECT_TRUE (near (at (image, cell (15, 7).getCentre()), bright (pad8)));
    EXPECT_TRUE (near (at (image, cell (5, 5).getCentre()), bright (juce::Colour (0xff2a2b2e))));
    // The column before the sounding one has to be back at its plain colour.
    EXPECT_TRUE (near (at (image, cell (14, 0).getCentre()), juce::Colour (0xff212223)));
    seq.playing = false;
    // Stopping playback does not end the hover. The pointer has to leave the grid before the cell
    // loses its highlight, which the new snapshot then checks.
    t.panel->seqMap.mouseExit (mouseAt (t.panel->seqMap, { 0.0f, 0.0f }, { 0.0f, 0.0f }, false));
    EXPECT_TRUE (near (at (snapshot (*t.panel), cell (5, 5).getCentre()), juce::Colour (0xff2a2b2e)));
}
