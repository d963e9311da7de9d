// The pad grid's tiles on a real processor: waveform columns, the trigger flash,
// frame colours, swap and copy drops, the drag threshold through the framework's
// mouse source, file drops and snapshots of every state.
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "DataFolders.h"
#include "EditorImages.h"
#include "EditorTestSupport.h"
#include "PadViewTestSupport.h"
#include "FakeModel.h"
#include "LookAndFeel.h"
#include "PadGraphics.h"
#include "PadPanel.h"
#include "Settings.h"
#include "PadSampleEditor.h"
#include "PadViewer.h"
#include "PluginProcessor.h"
#include "TestHelpers.h"

#include <cmath>
#include <cstdlib>

using namespace pad_view_testing;
using namespace testing_helpers;

namespace
{
// A tile is 118 pixels wide, so a stride of 123 leaves a gap of 5: tile 1 covers x 133 to 250 and
// tile 2 starts at 256. Grid places its tiles with these two values and at() computes mouse
// positions from them, so both must keep using the same pair.
constexpr int tileStride = 123, tileTop = 10;

// The editor's pad row on a real processor, in a window that stands in for the editor.
struct Grid
{
    // Shows the first numTiles pads of the processor. Eight tiles end at 10 + 123 * 7 + 118 = 989,
    // just inside the window's width of 1000. Nothing here runs a timer, so flashes and pulses
    // advance only when a test calls tick().
    explicit Grid (int numTiles = 8)
    {
        p.prepareToPlay (44100.0, 64);
        p.setModelRunner (&model);
        for (int i = 0; i < numTiles; ++i)
        {
            auto* tile = tiles.add (new PadViewer (*p.pads[(size_t) i], p.parameterTree));
            window.addAndMakeVisible (tile);
            tile->setTopLeftPosition (10 + tileStride * i, tileTop);
        }
    }

    // The order matters: a pad thread held inside the model cannot finish until release(), so
    // waiting first would only run into the time limit. The tiles are taken out of the window
    // while both still exist.
    ~Grid()
    {
        model.release();
        for (auto& pad : p.pads)
            eventually ([&] { return ! pad->busy && ! pad->isThreadRunning(); });
        window.removeAllChildren();
    }

    Pad& pad (int i) { return *p.pads[(size_t) i]; }
    PadViewer& tile (int i) { return *tiles[i]; }
    // A point of tile i in window coordinates.
    juce::Point<int> at (int i, int x = 59, int y = 45) { return { 10 + tileStride * i + x, tileTop + y }; }

    // Holds a generation of pad i inside the model until the grid ends or release().
    void generating (int i)
    {
        // Set before generate(), or the pad's thread could pass through the model before anyone
        // waits for it. A failed ASSERT leaves only this function; the calling test carries on.
        model.held = true;
        pad (i).generate (false);
        ASSERT_TRUE (model.waitForInside (1));
    }

    ::LookAndFeel lookAndFeel;
    FakeModel model; // outlives the processor
    PelmoraAudioProcessor p;
    TestWindow window { 1000, 120 };
    // Members are destroyed from the bottom up. The tiles are built on the processor's pads and
    // parameter tree, so they have to stay below p and go first.
    juce::OwnedArray<PadViewer> tiles;
};

juce::Colour pixel (const juce::Image& image, juce::Point<int> at) { return image.getPixelAt (at.x, at.y); }

// Rows of column x whose pixel is exactly the colour.
int rowsOfColour (const juce::Image& image, int x, juce::Colour colour)
{
    // The comparison is exact, so a pixel blended at the edge of a bar is not counted. The
    // expected heights rely on bars that cover whole rows.
    int rows = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        rows += image.getPixelAt (x, y) == colour ? 1 : 0;
    return rows;
}

// Each channel moved towards white: (int) (255 - (255 - x) * m), written out here.
juce::Colour lightened (juce::uint32 argb, double m)
{
    const juce::Colour c (argb);
    // The cast cuts the fraction off instead of rounding. With m = 1 / 1.3 a channel of 200
    // becomes 255 - 55 / 1.3 = 212.69, hence 212.
    auto ch = [m] (int x) { return (juce::uint8) (int) (255.0 - (255.0 - x) * m); };
    return juce::Colour (ch (c.getRed()), ch (c.getGreen()), ch (c.getBlue()), c.getAlpha());
}

// The colour expected when over is painted on an opaque under with the given alpha out of 255. A
// channel of 17 under 255 at alpha 45 gives 17 + 238 * 45 / 255 = 59.
juce::Colour blend (juce::Colour under, juce::Colour over, int alpha)
{
    auto ch = [alpha] (int u, int o) { return (juce::uint8) juce::roundToInt (u + (o - u) * alpha / 255.0); };
    return juce::Colour (ch (under.getRed(), over.getRed()), ch (under.getGreen(), over.getGreen()),
                         ch (under.getBlue(), over.getBlue()));
}
} // namespace

//==============================================================================
TEST (PadGrid, WaveformColumnsFollowTheSample)
{
    Grid grid (1);
    auto& pad = grid.pad (0);
    auto& tile = grid.tile (0);
    auto& slot = pad.slots[(size_t) pad.activeSlot.load()];

    // Blocks of 10 samples per column at level a(i): column i > 0 straddles half of
    // block i - 1 and half of block i.
    auto block = [] (int i) { return 0.1f * (float) (i % 7); };
    // 1140 samples over 114 columns make 10 per column. The sign flips on each sample, so a
    // column's RMS is simply the level of its block.
    slot.setSize (1, 1140);
    for (int s = 0; s < 1140; ++s)
        slot.setSample (0, s, (s % 2 == 0 ? 1.0f : -1.0f) * block (s / 10));
    tile.updateWaveform();
    ASSERT_EQ (tile.waveform.size(), 114u);
    EXPECT_NEAR (tile.waveform[0], block (0), 1e-6f);
    // The root of the mean of both squared levels, as five samples come from each block. Column 1
    // joins levels 0 and 0.1 and expects sqrt (0.01 / 2) = 0.0707; column 7 joins 0.6 and 0 and
    // expects 0.424.
    for (int i = 1; i < 114; ++i)
        EXPECT_NEAR (tile.waveform[(size_t) i], std::sqrt ((block (i - 1) * block (i - 1) + block (i) * block (i)) / 2.0f), 1e-5f)
            << "column " << i;

    // A generated length: 150-sample windows over a sine of period 150 give amplitude / sqrt 2.
    slot.setSize (1, 17152);
    // 17152 / 114 is 150 in whole numbers, exactly one period of the sine. A full period has the
    // same RMS wherever it starts, so the half-column offset does not matter here and all columns
    // expect 0.5657.
    for (int s = 0; s < 17152; ++s)
        slot.setSample (0, s, 0.8f * std::sin (2.0f * juce::MathConstants<float>::pi * (float) s / 150.0f));
    tile.updateWaveform();
    for (int i = 0; i < 114; ++i)
        EXPECT_NEAR (tile.waveform[(size_t) i], 0.8f / std::sqrt (2.0f), 1e-4f) << "column " << i;

    // With 100 samples for 114 columns the whole-number division leaves no sample per column, and
    // the tile must answer with zeros, not divide by nothing. The cleared slot covers a buffer
    // that still has a length but counts as silent.
    struct Case { const char* what; int numSamples; bool clear; float expected; };
    const Case cases[] = {
        { "fewer samples than columns", 100, false, 0.0f },
        { "a slot flagged as cleared", 5000, true, 0.0f },
    };
    for (const auto& c : cases)
    {
        loadSample (pad, c.numSamples, 0.5f);
        if (c.clear)
            slot.clear();
        tile.updateWaveform();
        ASSERT_EQ (tile.waveform.size(), 114u) << c.what;
        for (auto level : tile.waveform)
            EXPECT_EQ (level, c.expected) << c.what;
    }

    // An emptied pad keeps its last waveform but draws no bars.
    loadSample (pad, 11400, 0.5f);
    tile.updateWaveform();
    // The slot now has no samples at all, unlike the cleared one above. The levels of 0.5 stay in
    // the waveform, so painting them by mistake would show bars in column 50, where the rows below
    // must all be background.
    slot.setSize (1, 0);
    tile.updateWaveform();
    ASSERT_EQ (tile.waveform.size(), 114u);
    EXPECT_NEAR (tile.waveform[50], 0.5f, 1e-6f);
    const auto image = snapshot (tile);
    for (int y = 3; y < 68; ++y)
        EXPECT_EQ (image.getPixelAt (50, y), juce::Colour (0xff111213)) << "row " << y;
}

TEST (PadGrid, FlashRisesAndFallsOverTwentyOneTicksAndNotOnAMutedPad)
{
    Grid grid (1);
    auto& pad = grid.pad (0);
    auto& tile = grid.tile (0);
    loadSample (pad, 11400, 0.5f);
    tile.updateWaveform();

    const auto colour = PadColours[0];
    const auto idle = snapshot (tile);
    // The muted case at the end compares with the same 26 rows, which shows that muting changes
    // the colour of the bars and not their height.
    EXPECT_EQ (rowsOfColour (idle, 50, juce::Colour (colour)), 26) << "level 0.5: half 13 either side of 35";

    // The message is asynchronous: the tile hears of it during dispatchMessages(), which is why
    // the flash is checked only after that call.
    pad.sendChangeMessage(); // what every trigger sends
    dispatchMessages();
    ASSERT_EQ (tile.flashTicks, 0);
    std::vector<int> strengths;
    // The strength is read before each tick, so the list covers ticks 0 to 20 and equals 10 - |t -
    // 10|: tick 4 and tick 16 both give 4. The last tick() ends the flash and sets the counter to
    // -1, its idle value.
    for (int t = 0; t < 21; ++t)
    {
        strengths.push_back (PadViewer::flashStrength (tile.flashTicks, false));
        if (tile.flashTicks == 10)
        {
            // Peak: bars 40 % taller (half 18) and lightened by 1 / (1 + 0.03 * 10).
            const auto peak = snapshot (tile);
            // At strength 10 the factor is 1 / 1.3. The bar's half height goes from 13 to 13 * 1.4
            // = 18.2, drawn as 18, which makes the 36 rows counted below.
            const auto bright = lightened (colour, 1.0 / 1.3);
            EXPECT_EQ (pixel (peak, { 50, 35 }), bright);
            EXPECT_EQ (rowsOfColour (peak, 50, bright), 36);
        }
        tile.tick();
    }
    EXPECT_EQ (strengths, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0 }));
    EXPECT_EQ (tile.flashTicks, -1);
    // An idle tile must stay idle; counting up from -1 would start a new flash by itself.
    tile.tick();
    EXPECT_EQ (tile.flashTicks, -1);

    // Muted: grey bars, and triggers do not flash it.
    setParam (grid.p, ParamIndex::pad (ParamIndex::mute, 0), 1.0f);
    dispatchMessages();
    ASSERT_TRUE (pad.silenced);
    grid.p.triggerPad (pad, 100, false);
    // Sent by hand after the real trigger, so the tile is certain to receive a broadcast and has
    // to ignore it because of the mute, whatever the trigger itself sends.
    pad.sendChangeMessage();
    dispatchMessages();
    EXPECT_EQ (tile.flashTicks, -1);
    // Even the peak of a flash yields nothing on a muted pad, so a flash that is running when the
    // pad gets muted stops showing.
    EXPECT_EQ (PadViewer::flashStrength (10, true), 0);
    const auto muted = snapshot (tile);
    EXPECT_EQ (rowsOfColour (muted, 50, juce::Colour (0xff282929)), 26);
    EXPECT_EQ (rowsOfColour (muted, 50, juce::Colour (colour)), 0);
}

TEST (PadGrid, FrameColourPerState)
{
    Grid grid (2);
    // Declared after the grid and therefore destroyed before it: its destructor still sends a last
    // move through the grid's window.
    PeerMouse mouse (grid.window);
    auto& tile = grid.tile (1);
    loadSample (grid.pad (1), 11400, 0.3f);
    tile.updateWaveform();
    const auto colour = PadColours[1];

    // Selection and a drag over the tile both give the frame the pad's colour, and hovering
    // lightens whichever colour applies. The factor 0.8333333 is 1 / 1.2. Muting leaves the frame
    // alone and turns only the bars grey.
    struct Case { const char* what; bool selected, dragOver, hovered, muted; juce::Colour frame; };
    const Case cases[] = {
        { "idle", false, false, false, false, juce::Colour (0xff303134) },
        { "hovered", false, false, true, false, juce::Colour (0xff5b5c61) },
        { "selected", true, false, false, false, juce::Colour (colour) },
        { "selected and hovered", true, false, true, false, lightened (colour, 0.8333333) },
        { "dragged over", false, true, false, false, juce::Colour (colour) },
        { "dragged over and hovered", false, true, true, false, lightened (colour, 0.8333333) },
        { "muted", false, false, false, true, juce::Colour (0xff303134) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        tile.setSelected (c.selected);
        tile.itemDragOver = c.dragOver;
        setParam (grid.p, ParamIndex::pad (ParamIndex::mute, 1), c.muted ? 1.0f : 0.0f);
        // Hover comes from a real pointer move. The other cases rest on tile 0 instead, so tile 1
        // sees the pointer leave again.
        mouse.move (c.hovered ? grid.at (1) : grid.at (0));
        ASSERT_EQ (tile.isHovered(), c.hovered);
        // Checks the colour rule by itself first; the snapshot then shows that painting uses it
        // with the tile's own state.
        EXPECT_EQ (PadViewer::frameColour (juce::Colour (colour), c.selected || c.dragOver, c.hovered), c.frame);

        const auto image = snapshot (tile);
        EXPECT_EQ (pixel (image, { 0, 45 }), c.frame);
        EXPECT_EQ (pixel (image, { 1, 80 }), c.frame);
        // The bar keeps the pad's colour in the dragged-over cases too, since a tint of that same
        // colour does not change it.
        EXPECT_EQ (pixel (image, { 50, 35 }), c.muted ? juce::Colour (0xff282929) : juce::Colour (colour));
    }
    tile.itemDragOver = false;
}

TEST (PadGrid, DropSwapsOrCopiesTheSoundAndSelectsTheTarget)
{
    // The values that identify a pad's sound, plus its genre. They are copied out before the drop,
    // because the pads themselves change with it.
    struct Look
    {
        int numSamples, instrument, genre;
        float sample, source, latent, envelope[4];
    };
    auto look = [] (Pad& pad)
    {
        Look l {};
        l.numSamples = pad.currentSample().getNumSamples();
        l.sample = pad.currentSample().getSample (0, 0);
        l.source = pad.source.getSample (0, 0);
        l.latent = pad.latent[0];
        l.instrument = pad.instrument;
        l.genre = pad.genre;
        for (int i = 0; i < 4; ++i)
            l.envelope[i] = pad.envelope[i];
        return l;
    };
    // The sound travels; the style stays with the pad.
    auto expectSound = [] (const Look& actual, const Look& sound, const Look& own, const char* what)
    {
        SCOPED_TRACE (what);
        EXPECT_EQ (actual.numSamples, sound.numSamples);
        EXPECT_EQ (actual.sample, sound.sample);
        EXPECT_EQ (actual.source, sound.source);
        EXPECT_EQ (actual.latent, sound.latent);
        EXPECT_EQ (actual.instrument, sound.instrument);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (actual.envelope[i], sound.envelope[i]) << "envelope " << i;
        EXPECT_EQ (actual.genre, own.genre);
    };

    for (bool alt : { false, true })
    {
        SCOPED_TRACE (alt ? "Alt held: copy" : "no Alt: swap");
        // A new grid for each round, as the drops of the first round leave pads, selection and
        // counters changed.
        Grid grid;
        for (int p : { 2, 5 })
        {
            auto& pad = grid.pad (p);
            // Pad 2 gets 2200 samples at level 0.2 and pad 5 gets 2500 at 0.5. All compared values
            // differ between the two, so a part left behind by a swap or copy shows up. The tiles'
            // waveforms are checked against these levels below.
            loadSample (pad, 2000 + 100 * p, 0.1f * (float) p);
            pad.source.setSize (1, 16384);
            pad.source.clear();
            pad.source.setSample (0, 0, (float) p);
            pad.latent.assign (128, (float) p);
            pad.instrument = p == 2 ? 0 : 9;
            pad.genre = p == 2 ? 1 : 0;
            for (int i = 0; i < 4; ++i)
                pad.envelope[i] = 0.01f * (float) (p + i);
            grid.tile (p).updateWaveform();
        }
        const auto two = look (grid.pad (2)), five = look (grid.pad (5));
        // Attached after the setup, so that only broadcasts caused by the drops are counted.
        ChangeCounter targetBroadcasts (grid.tile (5)), sourceBroadcasts (grid.tile (2));

        // Dropping a tile on itself is refused before any drop.
        EXPECT_FALSE (grid.tile (2).isInterestedInDragSource ({ juce::String(), &grid.tile (2), {} }));
        EXPECT_TRUE (grid.tile (5).isInterestedInDragSource ({ juce::String(), &grid.tile (2), {} }));

        grid.tile (5).itemDragEnter ({ juce::String(), &grid.tile (2), {} });
        {
            // Alt is held only around the drop itself and is up again before the messages run. The
            // choice between swap and copy must therefore be made inside itemDropped, not later.
            HeldModifiers keys (alt ? juce::ModifierKeys::altModifier : 0);
            grid.tile (5).itemDropped ({ juce::String(), &grid.tile (2), {} });
        }
        // The new waveforms and the flashes reach the tiles through asynchronous broadcasts, so
        // nothing about them can be checked before this.
        dispatchMessages();

        expectSound (look (grid.pad (5)), two, five, "pad 6");
        expectSound (look (grid.pad (2)), alt ? two : five, two, "pad 3");
        EXPECT_FALSE (grid.tile (5).itemDragOver);
        EXPECT_TRUE (grid.tile (5).selected);
        EXPECT_FALSE (grid.tile (2).selected);
        EXPECT_EQ (targetBroadcasts.count, 1);
        EXPECT_EQ (sourceBroadcasts.count, 0);
        EXPECT_EQ (grid.tile (5).flashTicks, 0);
        EXPECT_EQ (grid.tile (2).flashTicks, alt ? -1 : 0) << "a swap flashes both tiles";
        EXPECT_NEAR (grid.tile (5).waveform[60], 0.2f, 1e-6f) << "the target shows its new sample";
        EXPECT_NEAR (grid.tile (2).waveform[60], alt ? 0.2f : 0.5f, 1e-6f);

        // Onto the tile that is already selected: it stays selected and tells the editor again.
        grid.tile (5).itemDropped ({ juce::String(), &grid.tile (2), {} });
        dispatchMessages();
        EXPECT_TRUE (grid.tile (5).selected);
        EXPECT_EQ (targetBroadcasts.count, 2);
    }
}

TEST (PadGrid, DropsOnOrFromAGeneratingPadMoveNoSoundButSelectTheTarget)
{
    Grid grid;
    loadSample (grid.pad (2), 300, 0.1f);
    loadSample (grid.pad (5), 500, 0.2f);
    grid.generating (5);
    ChangeCounter five (grid.tile (5)), two (grid.tile (2));

    for (bool alt : { false, true })
    {
        HeldModifiers keys (alt ? juce::ModifierKeys::altModifier : 0);
        grid.tile (5).itemDropped ({ juce::String(), &grid.tile (2), {} });
        // The reverse direction: here the generating pad is the source, and its sound must not be
        // taken either.
        grid.tile (2).itemDropped ({ juce::String(), &grid.tile (5), {} });
    }
    dispatchMessages();
    EXPECT_EQ (grid.pad (2).currentSample().getNumSamples(), 300);
    EXPECT_EQ (grid.pad (5).currentSample().getNumSamples(), 500);
    // Only the copy or swap is refused: each drop still selects its target and
    // tells the editor (the broadcasts of one tile arrive as one message).
    EXPECT_TRUE (grid.tile (2).selected);
    // Both tiles end up selected. Selecting one does not clear the other by itself, and nothing in
    // this grid does so.
    EXPECT_TRUE (grid.tile (5).selected);
    EXPECT_EQ (five.count, 1);
    EXPECT_EQ (two.count, 1);
    // No flash, because the sound did not change. The busy checks below show that the refused
    // drops neither ended the generation of pad 5 nor left pad 2 marked as busy.
    EXPECT_EQ (grid.tile (2).flashTicks, -1);
    EXPECT_TRUE (grid.pad (5).busy);
    EXPECT_FALSE (grid.pad (2).busy);
}

// Real presses and moves through the window's peer, so the framework's own drag
// machinery runs as for a user.
TEST (PadGrid, DragStartsOnlyPastFivePixelsAndATileDroppedOnItselfDoesNothing)
{
    Grid grid (3);
    // The lengths 1000, 2000 and 3000 tell the pads apart. Copying pad 0 onto pad 2 gives 1000,
    // 2000, 1000; swapping pads 1 and 0 afterwards gives 2000, 1000, 1000.
    for (int p = 0; p < 3; ++p)
        loadSample (grid.pad (p), 1000 * (p + 1), 0.1f * (float) (p + 1));
    auto& window = grid.window;

    // The limit is a straight-line distance that must exceed 5, not a limit per axis: (3, 4) is
    // exactly 5 and does not start a drag, while (4, 4) is 5.66 and (-5, -3) is 5.83 and do.
    struct Case { int dx, dy; bool starts; };
    const Case cases[] = { { 5, 0, false }, { 0, -5, false }, { 3, 4, false }, { 4, 3, false },
                           { 6, 0, true },  { 0, 6, true },   { 4, 4, true },  { -5, -3, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.dx) + ", " + juce::String (c.dy));
        {
            PeerMouse mouse (window);
            mouse.press (grid.at (0));
            mouse.move (grid.at (0) + juce::Point<int> (c.dx, c.dy));
            EXPECT_EQ (window.isDragAndDropActive(), c.starts);
            mouse.release (grid.at (0) + juce::Point<int> (c.dx, c.dy));
        }
        // A drag can outlast the release for a moment. The next press must not fall into it, or
        // the following case would see the old drag as active.
        ASSERT_TRUE (eventually ([&] { return ! window.isDragAndDropActive(); }, 2000));
        EXPECT_EQ (grid.pad (0).currentSample().getNumSamples(), 1000) << "dropped on itself: nothing changes";
        EXPECT_FALSE (grid.tile (0).itemDragOver);
    }

    // A whole drag from tile 1 onto tile 2, Alt pressed only once the drag runs.
    {
        PeerMouse mouse (window);
        mouse.press (grid.at (0));
        // 21 pixels from the press but still on tile 0, so the drag begins before another tile is
        // reached.
        mouse.move (grid.at (0, 80));
        ASSERT_TRUE (window.isDragAndDropActive());
        mouse.move (grid.at (1));
        EXPECT_TRUE (grid.tile (1).itemDragOver);
        EXPECT_FALSE (grid.tile (2).itemDragOver);
        mouse.move (grid.at (2));
        EXPECT_FALSE (grid.tile (1).itemDragOver) << "left again";
        EXPECT_TRUE (grid.tile (2).itemDragOver);
        // PeerMouse keeps the keyboard flags of the current modifiers in its events, so the move
        // and the release below carry Alt. The drag itself began without it, which shows that the
        // key counts at the drop and not at the start.
        HeldModifiers keys (juce::ModifierKeys::altModifier);
        mouse.move (grid.at (2, 60));
        mouse.release (grid.at (2, 60));
    }
    ASSERT_TRUE (eventually ([&] { return ! window.isDragAndDropActive(); }, 2000));
    EXPECT_EQ (grid.pad (2).currentSample().getNumSamples(), 1000) << "a copy of pad 1";
    EXPECT_EQ (grid.pad (0).currentSample().getNumSamples(), 1000);
    EXPECT_TRUE (grid.tile (2).selected);

    // And without Alt a swap.
    {
        PeerMouse mouse (window);
        mouse.press (grid.at (1));
        // One move of a whole tile both passes the threshold and enters the target, and the
        // release then drops there.
        mouse.move (grid.at (0));
        mouse.release (grid.at (0));
    }
    ASSERT_TRUE (eventually ([&] { return ! window.isDragAndDropActive(); }, 2000));
    EXPECT_EQ (grid.pad (0).currentSample().getNumSamples(), 2000);
    EXPECT_EQ (grid.pad (1).currentSample().getNumSamples(), 1000);
    EXPECT_TRUE (grid.tile (0).selected);
}

TEST (PadGrid, ClickSelectsOnceAndAuditionsUnlessGenerating)
{
    // Records the velocity of each live trigger by pad; offline ones are left out. Declared before
    // the grid so that it outlives the processor that points to it.
    struct Hits : Core::TriggerObserver
    {
        void padTriggered (int pad, int velocity, bool offline) override
        {
            if (! offline)
                velocities[pad].push_back (velocity);
        }
        std::vector<int> velocities[8];
    } hits;

    Grid grid (5);
    grid.p.triggerObserver = &hits;
    for (int p = 0; p < 5; ++p)
        loadSample (grid.pad (p), 4000, 0.5f);
    ChangeCounter three (grid.tile (3)), four (grid.tile (4));
    {
        PeerMouse mouse (grid.window);
        mouse.click (grid.at (3));
        dispatchMessages();
        EXPECT_TRUE (grid.tile (3).selected);
        EXPECT_EQ (three.count, 1);
        EXPECT_EQ (hits.velocities[3], (std::vector<int> { 90 }));
        EXPECT_EQ (grid.tile (3).flashTicks, 0) << "the audition's broadcast flashes the tile";

        // Another spot on the same tile. The selection is not sent again, but the pad is
        // auditioned a second time.
        mouse.click (grid.at (3, 20, 60));
        dispatchMessages();
        EXPECT_EQ (three.count, 1) << "clicking the selected tile sends nothing";
        EXPECT_EQ (hits.velocities[3].size(), 2u);

        grid.generating (4);
        // Lets the tile hear that its pad is generating before the click; this also starts its
        // busy counter at 0.
        dispatchMessages();
        mouse.click (grid.at (4));
        dispatchMessages();
        EXPECT_TRUE (grid.tile (4).selected);
        EXPECT_EQ (four.count, 1);
        EXPECT_TRUE (hits.velocities[4].empty()) << "no audition during a generation";
        EXPECT_EQ (grid.tile (4).busyTicks, 0);
        // The busy counter moves with tick() and not with messages, which is why it was still 0
        // after two rounds of dispatching.
        grid.tile (4).tick();
        EXPECT_EQ (grid.tile (4).busyTicks, 1);
    }
    grid.p.triggerObserver = nullptr;
}

TEST (PadGrid, LockShowsWhenLockedOrHoveredAndGenerateFadesInOnHover)
{
    Grid grid (3);
    auto& tile = grid.tile (2);
    auto& pad = grid.pad (2);
    PeerMouse mouse (grid.window);
    // Puts the pointer on a known place off tile 2, so that its buttons start hidden.
    mouse.move (grid.at (0));
    EXPECT_FALSE (tile.lockButton.isVisible());
    EXPECT_FALSE (tile.generateButton.isVisible());
    EXPECT_EQ (tile.lockButton.getBounds(), juce::Rectangle<int> (94, 8, 20, 14));
    EXPECT_EQ (tile.generateButton.getBounds(), juce::Rectangle<int> (78, 9, 18, 13));

    // The toggle follows its parameter, and a locked pad shows it without hover.
    const int lockIndex = ParamIndex::pad (ParamIndex::genLock, 2);
    setParam (grid.p, lockIndex, 1.0f);
    EXPECT_TRUE (tile.lockButton.getToggleState());
    // The toggle state follows the parameter at once, but without hover the button is shown or
    // hidden by the next tick.
    tile.tick();
    EXPECT_TRUE (tile.lockButton.isVisible());
    setParam (grid.p, lockIndex, 0.0f);
    tile.tick();
    EXPECT_FALSE (tile.lockButton.isVisible());

    // Hover shows both; clicking the lock sets the parameter.
    mouse.move (grid.at (2));
    EXPECT_TRUE (tile.lockButton.isVisible());
    EXPECT_TRUE (tile.generateButton.isVisible());
    EXPECT_LT (tile.generateButton.getAlpha(), 1.0f) << "fading in";
    // Passing true jumps the running fades to their end, so full opacity can be checked without
    // waiting for real time.
    tile.animator.cancelAllAnimations (true);
    EXPECT_EQ (tile.generateButton.getAlpha(), 1.0f);
    // (104, 15) is the middle of the lock button's bounds given above. The pointer is now over a
    // child component, where a check of the tile alone would report that it had left.
    mouse.click (grid.at (2, 104, 15));
    EXPECT_EQ (grid.p.param (lockIndex), 1.0f);
    EXPECT_TRUE (tile.isHovered()) << "the pointer on a button is still on the tile";

    // Leaving keeps the lock of a locked pad and fades the generate button out.
    mouse.move (grid.at (2));
    mouse.move (grid.at (0));
    EXPECT_TRUE (tile.lockButton.isVisible());
    // Hidden as soon as the pointer leaves, with no tick and no wait for the fade.
    EXPECT_FALSE (tile.generateButton.isVisible());
    setParam (grid.p, lockIndex, 0.0f);

    // The generate button starts an auditioned generation.
    mouse.move (grid.at (2));
    tile.animator.cancelAllAnimations (true);
    // Held before the click, so the generation cannot finish before busy and the audition flag are
    // read.
    grid.model.held = true;
    mouse.click (grid.at (2, 87, 15));
    ASSERT_TRUE (grid.model.waitForInside (1));
    EXPECT_TRUE (pad.busy);
    EXPECT_TRUE (pad.auditionAfterGeneration);
    grid.model.release();
    ASSERT_TRUE (eventually ([&] { return ! pad.busy && ! pad.isThreadRunning(); }));
    // The thread reports its end by a broadcast, so the tile updates its waveform and leaves the
    // busy state only here.
    dispatchMessages();
    EXPECT_EQ (tile.waveform.size(), 114u) << "the new sample is drawn";
    EXPECT_EQ (tile.busyTicks, -1);

    // A missed exit is put right after 20 ticks.
    mouse.move (grid.at (0));
    tile.animator.cancelAllAnimations (true);
    // Imitates a button left showing although the pointer is on another tile. 19 ticks must leave
    // it alone and the 20th hides it.
    tile.generateButton.setVisible (true);
    for (int t = 0; t < 19; ++t)
        tile.tick();
    EXPECT_TRUE (tile.generateButton.isVisible());
    tile.tick();
    EXPECT_FALSE (tile.generateButton.isVisible());
}

TEST (PadGrid, FileDropsTakeAudioByExtensionOutsideTheExportsFolder)
{
    Grid grid (2);
    auto& tile = grid.tile (1);
    const auto exports = ExportsFolder.getFullPathName();
    const juce::String elsewhere = "/tmp/pelmora-drops";

    // Only the first file decides, as the last two cases show. The extension is compared without
    // regard to case and belongs to the file's own name, so folder.wav/kick is refused. A relative
    // path is refused too. The exports folder counts with its subfolders, but neither a sibling
    // whose name merely begins alike nor another folder called Exports is part of it.
    struct Case { juce::StringArray files; bool accepted; };
    const Case cases[] = {
        { { elsewhere + "/kick.wav" }, true },
        { { elsewhere + "/KICK.WAV" }, true },
        { { elsewhere + "/loop.flac" }, true },
        { { elsewhere + "/loop.aiff" }, true },
        { { elsewhere + "/loop.ogg" }, true },
        { { elsewhere + "/loop.mp3" }, true },
        { { elsewhere + "/notes.txt" }, false },
        { { elsewhere + "/kick" }, false },
        { { elsewhere + "/folder.wav/kick" }, false },
        { { "kick.wav" }, false },
        { { exports + "/Pelmora-Pad1-Kick-20250101T093005.wav" }, false },
        { { exports + "/older/kick.wav" }, false },
        { { exports + "-old/kick.wav" }, true }, // a sibling folder sharing the name's start
        { { elsewhere + "/Exports/kick.wav" }, true },
        { {}, false },
        { { elsewhere + "/notes.txt", elsewhere + "/kick.wav" }, false },
        { { elsewhere + "/kick.wav", elsewhere + "/notes.txt" }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.files.joinIntoString (" | "));
        grid.window.imports.clear();
        EXPECT_EQ (tile.isInterestedInFileDrag (c.files), c.accepted);
        // Called for refused files as well, where a real drag would stop after the interest check:
        // the tile has to check the files again itself, here and in filesDropped.
        tile.fileDragEnter (c.files, 10, 10);
        EXPECT_EQ (tile.fileDragOver, c.accepted);
        const auto image = snapshot (tile);
        EXPECT_EQ (pixel (image, { 5, 5 }) != juce::Colour (0xff111213), c.accepted) << "tinted while over";
        tile.filesDropped (c.files, 10, 10);
        EXPECT_FALSE (tile.fileDragOver);
        // An accepted drop passes on exactly one import, with the tile's pad index 1 and the first
        // path, even if more files were dropped.
        if (c.accepted)
            EXPECT_EQ (grid.window.imports, (std::vector<std::pair<int, juce::String>> { { 1, c.files[0] } }));
        else
            EXPECT_TRUE (grid.window.imports.empty());
        tile.fileDragExit (c.files);
    }
}

TEST (PadGrid, SnapshotsOfEachState)
{
    Grid grid (4);
    for (int p = 0; p < 4; ++p)
    {
        auto& slot = grid.pad (p).slots[(size_t) grid.pad (p).activeSlot.load()];
        slot.setSize (1, 17152);
        // A decaying sine, down to about 37 % after 3000 samples, so the bars visibly shrink to
        // the right; the pitch rises with the pad number.
        for (int s = 0; s < 17152; ++s)
            slot.setSample (0, s, std::exp (-(float) s / 3000.0f) * std::sin ((float) s * 0.05f * (float) (p + 1)));
        grid.tile (p).updateWaveform();
    }
    EXPECT_EQ (PadViewer::labelText (0, 0), "C1 - Kick");
    EXPECT_EQ (PadViewer::labelText (3, 3), "D#1 - Open Hat");
    EXPECT_EQ (PadViewer::labelText (7, 13), "G1 - Imported");
    // Notes go up by semitones from C1, so pad 5 is F1. An instrument number without a name leaves
    // the part after the dash empty and must not read past the list of names.
    EXPECT_EQ (PadViewer::labelText (5, 40), "F1 - ");

    grid.tile (1).setSelected (true);
    grid.generating (2);
    dispatchMessages();
    for (int t = 0; t < 30; ++t)
        grid.tile (2).tick();
    setParam (grid.p, ParamIndex::pad (ParamIndex::mute, 3), 1.0f);
    dispatchMessages();

    const juce::Colour background (0xff111213);
    const auto idle = snapshot (grid.tile (0)), selected = snapshot (grid.tile (1));
    const auto busy = snapshot (grid.tile (2)), muted = snapshot (grid.tile (3));
    saveIntoBuildFolder (idle, "pad-grid/idle.png");
    saveIntoBuildFolder (selected, "pad-grid/selected.png");
    saveIntoBuildFolder (busy, "pad-grid/busy.png");
    saveIntoBuildFolder (muted, "pad-grid/muted.png");

    // Labels: grey on an idle tile, white on the selected one.
    auto brightest = [] (const juce::Image& image)
    {
        // Letters have soft edges, so no single pixel is certain to hold the text colour. The
        // brightest pixel in the label's area stands for it; brightness is the largest channel,
        // here 0xbd / 255 = 0.74 for the grey label.
        float most = 0.0f;
        for (int y = 73; y < 87; ++y)
            for (int x = 26; x < 110; ++x)
                most = juce::jmax (most, image.getPixelAt (x, y).getBrightness());
        return most;
    };
    EXPECT_NEAR (brightest (idle), juce::Colour (0xffb6b6bd).getBrightness(), 0.02f);
    EXPECT_NEAR (brightest (selected), 1.0f, 0.02f);
    EXPECT_EQ (pixel (idle, { 5, 5 }), background);
    EXPECT_EQ (pixel (selected, { 0, 45 }), juce::Colour (PadColours[1]));

    // The pulse after 30 ticks: alpha (60 - |30 - 60|) / 400 + 0.1 = 0.175 of the pad colour.
    EXPECT_EQ (grid.tile (2).busyTicks, 30);
    // 0.175 * 255 = 44.6, rounded to 45. One step of difference per channel is allowed for the
    // renderer's own rounding.
    EXPECT_LE (channelDistance (pixel (busy, { 5, 5 }), blend (background, juce::Colour (PadColours[2]), 45)), 1);
    EXPECT_EQ (pixel (muted, { 0, 45 }), juce::Colour (0xff303134));

    // Badges while tile 1 hovers over tile 4: swap, then copy once Alt is down.
    grid.tile (3).itemDragEnter ({ juce::String(), &grid.tile (0), {} });
    const auto swap = snapshot (grid.tile (3));
    juce::Image copy;
    {
        // No drag event comes between the two snapshots, so the badge has to look at the modifier
        // keys each time it is painted.
        HeldModifiers keys (juce::ModifierKeys::altModifier);
        copy = snapshot (grid.tile (3));
    }
    grid.tile (3).itemDragExit ({ juce::String(), &grid.tile (0), {} });
    saveIntoBuildFolder (swap, "pad-grid/swap-badge.png");
    saveIntoBuildFolder (copy, "pad-grid/copy-badge.png");
    // Without this a missing image could leave the badge blank and the comparison below would fail
    // for a misleading reason.
    ASSERT_TRUE (EditorImages::get (EditorImages::padSwapBadge).isValid());

    // The area from x 74 to 112 and y 7 to 19, 507 pixels in all. More than 40 of them must differ
    // between the two badges, and outside it Alt may not change a single pixel.
    const juce::Rectangle<int> badge (118 - 44, 7, 39, 13);
    int differing = 0, outside = 0;
    for (int y = 0; y < 91; ++y)
        for (int x = 0; x < 118; ++x)
        {
            const bool differs = swap.getPixelAt (x, y) != copy.getPixelAt (x, y);
            (badge.contains (x, y) ? differing : outside) += differs ? 1 : 0;
        }
    EXPECT_GT (differing, 40) << "the two badges read differently";
    EXPECT_EQ (outside, 0);
    // Dragged over: the coloured frame and the tint over the waveform.
    EXPECT_EQ (pixel (swap, { 0, 45 }), juce::Colour (PadColours[3]));
    EXPECT_LE (channelDistance (pixel (swap, { 5, 60 }), blend (background, juce::Colour (PadColours[3]), 51)), 1);

    saveIntoBuildFolder (snapshot (grid.window), "pad-grid/row.png");
}

// Generations finish on the pads' threads while the views paint, and after they close.
TEST (PadGridThreads, ViewsFollowGenerationsAndCloseWithBroadcastsPending)
{
    Grid grid;
    auto editor = std::make_unique<PadSampleEditor> (grid.pad (1));
    grid.window.addAndMakeVisible (*editor);
    for (int p = 0; p < 8; ++p)
        loadSample (grid.pad (p), 5000, 0.25f);

    grid.model.held = true;
    grid.p.generateKit();
    // Waits until all eight threads are inside the model, so that the release lets them finish
    // close together while the views are painting.
    ASSERT_TRUE (grid.model.waitForInside (8));
    dispatchMessages();
    grid.model.release();
    // Paint and tick while the eight threads switch slots and broadcast.
    for (int round = 0; round < 20; ++round)
    {
        for (auto* tile : grid.tiles)
        {
            tile->tick();
            snapshot (*tile);
        }
        editor->tick();
        snapshot (*editor);
        // Lets some broadcasts arrive between the paints, so the tiles are drawn before, during
        // and after the change to their new samples.
        dispatchMessages (5);
    }
    for (int p = 0; p < 8; ++p)
        ASSERT_TRUE (eventually ([&] { return ! grid.pad (p).busy && ! grid.pad (p).isThreadRunning(); }));
    // The last broadcasts may be sent just before a thread ends, after the loop's final round, so
    // they are delivered here before the views are checked.
    dispatchMessages();
    for (int p = 0; p < 8; ++p)
    {
        EXPECT_EQ (grid.tile (p).busyTicks, -1) << p;
        // For a steady positive level a column's RMS equals the first sample, so this shows that
        // each tile holds its pad's current sample and not the 0.25 loaded before.
        EXPECT_NEAR (grid.tile (p).waveform[40], grid.pad (p).currentSample().getSample (0, 0), 1e-6f) << p;
    }
    EXPECT_EQ (editor->pulseCounter, -1);

    // A generation that ends after its views have gone.
    grid.model.held = true;
    grid.pad (1).generate (false);
    ASSERT_TRUE (grid.model.waitForInside (1));
    // Leaves a message of the tile itself pending while the tile is destroyed. Neither this nor
    // the broadcast of the pad that finishes later may reach a deleted view, which the last
    // dispatchMessages() puts to the test.
    grid.tile (1).sendChangeMessage();
    editor.reset();
    grid.window.removeAllChildren();
    grid.tiles.clear();
    grid.model.release();
    ASSERT_TRUE (eventually ([&] { return ! grid.pad (1).busy && ! grid.pad (1).isThreadRunning(); }));
    dispatchMessages();
}

// In the real editor: a file dropped on a tile goes through the editor's import,
// and the editor's timer drives the tiles and the strip's sample editor.
TEST (PadGrid, InTheEditorDropsImportAndTheTimerAnimates)
{
    editor_testing::OpenEditor open;
    ASSERT_NE (open.editor, nullptr);
    auto& tiles = EditorTestAccess::padViewers (*open.editor);
    ASSERT_EQ (tiles.size(), 8);

    const auto folder = juce::File::createTempFile ("drops");
    ASSERT_TRUE (folder.createDirectory());
    const auto wav = folder.getChildFile ("tone.wav");
    // Half a second at 44100 Hz with a period of 100 samples and an amplitude of 0.5. The test
    // needs sox on the search path; without it the next line fails.
    const juce::String command = "sox -n -r 44100 -c 1 -b 16 " + wav.getFullPathName().quoted() + " synth 0.5 sine 441 vol 0.5";
    ASSERT_EQ (std::system (command.toRawUTF8()), 0);

    // Answered once already: the import runs without the reset prompt.
    getSettings().setValue ("reset", "");
    auto& pad = *open.processor.pads[3];
    tiles[3]->filesDropped ({ wav.getFullPathName() }, 10, 10);
    // Removed right after the drop, so the entry does not carry over into other tests that use the
    // same settings.
    getSettings().removeValue ("reset");
    pad_view_testing::dispatchMessages();
    EXPECT_EQ (pad.instrument, importedInstrument);
    EXPECT_EQ (pad.currentSample().getNumSamples(), Pad::importLength);
    EXPECT_NEAR (tiles[3]->waveform[57], 0.5f / std::sqrt (2.0f), 0.01f) << "the tile shows the imported tone";
    const int flash = tiles[3]->flashTicks; // the editor's own timer may have run meanwhile
    ASSERT_GE (flash, 0) << "the import's broadcast flashes the tile";
    // At 20 the next tick would end the flash and give -1, so the step to flash + 1 checked below
    // needs a lower value.
    ASSERT_LT (flash, 20);
    // Called directly and with no messages dispatched since the counter was read, so the editor's
    // own timer cannot add a tick in between.
    open.editor->timerCallback();
    EXPECT_EQ (tiles[3]->flashTicks, flash + 1);

    auto& strip = EditorTestAccess::padPanel (*open.editor);
    // Starts the pulse by hand, as no generation is running; it is set back to the idle -1 below
    // before the editor closes.
    strip.sampleEditor.pulseCounter = 0;
    open.editor->timerCallback();
    EXPECT_EQ (strip.sampleEditor.pulseCounter, 1);
    strip.sampleEditor.pulseCounter = -1;
    folder.deleteRecursively();
}

TEST (PadGrid, HelpTextsNameThisPlatformsCopyKey)
{
    Grid grid (1);
#if JUCE_MAC
    const juce::String key ("Option");
#else
    const juce::String key ("Alt");
#endif
    // Only the tile's own text depends on the platform, because it names the key that turns a swap
    // into a copy. The texts of the two buttons are the same everywhere.
    EXPECT_EQ (grid.tile (0).getHelpText(), "Drag to swap pad. " + key + " + Drag to copy pad");
    EXPECT_EQ (grid.tile (0).lockButton.getHelpText(), "Locked pads are not changed by 'Generate Drum Kit'");
    EXPECT_EQ (grid.tile (0).generateButton.getHelpText(), "Generate new sample");
}
