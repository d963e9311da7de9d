// The step grid: where steps and rows are, what clicks and drags write into the
// sequencer's cells, the note-repeat menu, the preview's pages and MIDI drops.
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "DataFolders.h"
#include "EditorTestSupport.h"
#include "LookAndFeel.h"
#include "PluginProcessor.h"
#include "SeqMap.h"

#include <set>
#include <tuple>

using namespace editor_testing;

namespace
{
// The grid's rules, written out again from their description: steps in groups of
// four with c - 2 pixels between groups, margin 4 at 64 steps and 6 otherwise.
int expectedStepAt (int x, int width, int length)
{
    const int c = length == 64 ? 4 : 6;
    const int colW = (width - 2 * c + 2) / length;
    if (x < c || x > width - c - 2)
        return -1;
    const int groupW = 4 * colW + c - 2;
    return ((x - c) / groupW) * 4 + ((x - c) % groupW) / colW;
}

int expectedVelocity (int y, int row)
{
    const int v = (int) ((float) ((8 - row) * 30 - y + 4) * 127.0f / 28.0f);
    return juce::jlimit (1, 127, v);
}

struct Grid
{
    Grid()
    {
        for (auto& column : seq.grid)
            for (auto& cell : column)
                cell = StepCell();
    }

    SharedLookAndFeel laf;
    PelmoraAudioProcessor processor;
    Sequencer& seq { processor.sequencer };
    SeqMap map { seq, true };

    juce::Point<int> centreOf (int step, int pad) const
    {
        return map.geometry().cellBounds (step, pad).getCentre().toInt();
    }

    void moveTo (juce::Point<int> p) { map.mouseMove (mouseAt (map, p)); }
    void press (juce::Point<int> p)
    {
        moveTo (p);
        down = p.toFloat();
        map.mouseDown (mouseAt (map, down, down, false));
    }
    void dragTo (juce::Point<int> p) { map.mouseDrag (mouseAt (map, p.toFloat(), down, true)); }
    void release() { map.mouseUp (mouseAt (map, down, down, false)); }

    juce::Point<float> down;
};

std::set<int> onSteps (const Sequencer& seq, int pad)
{
    std::set<int> steps;
    for (int s = 0; s < Sequencer::maxSteps; ++s)
        if (seq.grid[s][pad].on)
            steps.insert (s);
    return steps;
}

bool isDefault (const StepCell& c)
{
    return ! c.on && c.velocity == 90 && c.repeatTimes == 1 && c.repeatVelocity == 0 && c.repeatRate == 0;
}
} // namespace

TEST (SeqMap, StepsAndRowsUnderThePointer)
{
    SharedLookAndFeel laf;
    PelmoraAudioProcessor processor;
    SeqMap map (processor.sequencer, true);
    ASSERT_EQ (map.getWidth(), 870);
    ASSERT_EQ (map.getHeight(), 250);

    // The examples at 16 steps: x 219 lies in the gap after step 3 and counts as step 4.
    const SeqMap::Geometry sixteen (870, 250, 16, true);
    for (auto [x, step] : { std::pair { 5, -1 }, { 6, 0 }, { 219, 4 }, { 862, 15 }, { 863, -1 } })
        EXPECT_EQ (sixteen.stepAt (x), step) << "x " << x;

    struct Case { int length, colW, cellW; };
    for (const Case c : { Case { 16, 53, 51 }, { 32, 26, 24 }, { 64, 13, 11 } })
    {
        SCOPED_TRACE ("length " + juce::String (c.length));
        processor.sequencer.setLength (c.length);
        const auto g = map.geometry();
        EXPECT_EQ (g.columnWidth(), c.colW);
        EXPECT_EQ (g.cellWidth(), c.cellW);
        for (int x = -2; x < 872; ++x)
            ASSERT_EQ (g.stepAt (x), expectedStepAt (x, 870, c.length)) << "x " << x;

        // Every cell is inside the grid, lies under its own step and leaves the
        // group gaps between steps 3 and 4, 7 and 8, ...
        for (int i = 0; i < c.length; ++i)
        {
            const int x = g.cellX (i);
            EXPECT_EQ (g.stepAt (x), i);
            EXPECT_EQ (g.stepAt (std::min (x + c.cellW - 1, 870 - g.margin() - 2)), i);
            EXPECT_LE (x + c.cellW, 870 - 4);
            if (i > 0)
            {
                EXPECT_EQ (x - g.cellX (i - 1), c.colW + (i % 4 == 0 ? (c.length == 64 ? 2 : 4) : 0));
            }
        }
    }

    // Rows: pad 8 from y 6 to 34 at the top, pad 1 from 216 to 244 at the bottom.
    const SeqMap::Geometry g (870, 250, 16, true);
    EXPECT_EQ (g.rowTop (7), 6);
    EXPECT_EQ (g.rowTop (0), 216);
    EXPECT_EQ (g.cellHeight(), 28);
    for (auto [y, row] : { std::pair { 5, -1 }, { 6, 7 }, { 35, 7 }, { 36, 6 }, { 215, 1 }, { 216, 0 }, { 244, 0 }, { 245, -1 } })
        EXPECT_EQ (g.rowAt (y), row) << "y " << y;

    // Lengths the buttons do not offer (a preset's 20, 63 or 1) still end inside the grid.
    for (int length : { 1, 5, 20, 33, 63 })
    {
        const SeqMap::Geometry odd (870, 250, length, true);
        EXPECT_LE (odd.cellX (length - 1) + odd.cellWidth(), 870 - 4) << length;
        EXPECT_EQ (odd.stepAt (odd.cellX (length - 1)), length - 1) << length;
        EXPECT_EQ (odd.stepAt (866), -1) << length;
    }
}

TEST (SeqMap, VelocityFromClickHeight)
{
    for (int length : { 16, 32, 64 })
    {
        Grid t;
        t.seq.setLength (length);
        t.seq.editMode = 1;
        const auto g = t.map.geometry();
        const int step = length - 1;
        for (int pad : { 7, 3, 0 })
        {
            SCOPED_TRACE ("length " + juce::String (length) + " pad " + juce::String (pad));
            const int top = g.rowTop (pad), x = t.centreOf (step, pad).x;
            struct Case { int y, velocity; };
            for (const Case c : { Case { top, 127 }, { top + 14, 63 }, { top + 28, 1 }, { top + 7, -1 }, { top + 20, -1 } })
            {
                const int expected = c.velocity > 0 ? c.velocity : expectedVelocity (c.y, pad);
                t.press ({ x, c.y });
                EXPECT_EQ (t.seq.grid[step][pad].velocity, expected) << "y " << c.y;
                EXPECT_TRUE (t.seq.grid[step][pad].on);
                EXPECT_EQ (t.map.getHelpText(), "Velocity: " + juce::String (expected));
                t.release();
                EXPECT_EQ (t.map.getHelpText(), "");
            }

            // A drag above or below the row keeps to it and clamps.
            t.press ({ x, top + 14 });
            t.dragTo ({ x, top - 40 });
            EXPECT_EQ (t.seq.grid[step][pad].velocity, 127);
            t.dragTo ({ x, top + 90 });
            EXPECT_EQ (t.seq.grid[step][pad].velocity, 1);
            t.release();
        }

        // Pointing shows an on cell's velocity, nothing over an off cell.
        t.seq.grid[0][0].on = true;
        t.seq.grid[0][0].velocity = 77;
        t.moveTo (t.centreOf (0, 0));
        EXPECT_EQ (t.map.getHelpText(), "Velocity: 77");
        t.moveTo (t.centreOf (1, 0));
        EXPECT_EQ (t.map.getHelpText(), "");
    }
}

TEST (SeqMap, StepOnOffClicksAndDrags)
{
    struct Case
    {
        const char* name;
        int length;
        std::set<int> onBefore; // pad 1's steps, with velocity 40 and 3 repeats
        int pressStep, dragRowPad;
        std::vector<int> dragX; // drag positions as steps (-1: the grid's right margin)
        std::set<int> onAfter;
    };
    const Case cases[] = {
        { "a click switches an off cell on", 16, {}, 5, 1, {}, { 5 } },
        { "a click switches an on cell off", 16, { 5, 6 }, 5, 1, {}, { 6 } },
        { "a drag from an off cell paints on", 16, { 4 }, 2, 1, { 3, 4, 5, 7 }, { 2, 3, 4, 5, 7 } },
        { "a drag from an on cell paints off", 16, { 2, 3, 4, 5, 6 }, 2, 1, { 3, 4 }, { 5, 6 } },
        { "a drag stays on the pressed row", 16, {}, 0, 5, { 1, 2 }, { 0, 1, 2 } },
        { "a drag into the margin does nothing", 16, {}, 14, 1, { -1 }, { 14 } },
        { "at 64 steps", 64, {}, 60, 1, { 61, 62, 63 }, { 60, 61, 62, 63 } },
        { "at 32 steps", 32, { 31 }, 30, 1, { 31 }, { 30, 31 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Grid t;
        t.seq.setLength (c.length);
        for (int s : c.onBefore)
        {
            t.seq.grid[s][1].on = true;
            t.seq.grid[s][1].velocity = 40;
            t.seq.grid[s][1].repeatTimes = 3;
        }
        t.press (t.centreOf (c.pressStep, 1));
        for (int s : c.dragX)
        {
            const int x = s < 0 ? 868 : t.centreOf (s, 1).x;
            t.dragTo ({ x, t.centreOf (0, c.dragRowPad).y });
        }
        t.release();

        EXPECT_EQ (onSteps (t.seq, 1), c.onAfter);
        EXPECT_TRUE (onSteps (t.seq, 5).empty());
        for (int s = 0; s < Sequencer::maxSteps; ++s)
        {
            const auto& cell = t.seq.grid[s][1];
            if (! cell.on)
                EXPECT_TRUE (isDefault (cell)) << "step " << s << " went off and is reset";
            else if (c.onBefore.count (s) != 0)
                EXPECT_EQ (cell.velocity, 40) << "step " << s << " kept";
            else
                EXPECT_EQ (cell.velocity, 90) << "step " << s << " new";
        }
    }

    // Outside the cells (the top 6 pixels, the right margin) nothing happens.
    Grid t;
    t.press ({ 100, 3 });
    t.press ({ 866, 100 });
    for (int p = 0; p < 8; ++p)
        EXPECT_TRUE (onSteps (t.seq, p).empty());
}

TEST (SeqMap, RepeatMenuEntriesAndResults)
{
    using Entry = std::tuple<int, juce::String, bool>;
    auto entries = [] (const juce::PopupMenu& menu) {
        std::vector<Entry> all;
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().itemID != 0)
                all.emplace_back (it.getItem().itemID, it.getItem().text, it.getItem().isTicked);
        return all;
    };
    auto ticked = [&] (const juce::PopupMenu& menu) {
        std::vector<int> ids;
        for (auto& [id, text, tick] : entries (menu))
            if (tick)
                ids.push_back (id);
        return ids;
    };

    StepCell cell;
    cell.repeatTimes = 3;
    cell.repeatVelocity = 2;
    cell.repeatRate = 1;
    const auto menu = SeqMap::makeRepeatMenu (cell);

    juce::StringArray heads;
    for (juce::PopupMenu::MenuItemIterator it (menu, false); it.next();)
        if (it.getItem().subMenu != nullptr)
            heads.add (it.getItem().text);
    EXPECT_EQ (heads, juce::StringArray ({ "Repeat Times", "Repeat Velocity", "Repeat Rate" }));

    const std::vector<Entry> expected = {
        { 1, "None", false },    { 2, "2 times", false }, { 3, "3 times", true },   { 4, "4 times", false },
        { 5, "5 times", false }, { 6, "6 times", false }, { 7, "Constant", false }, { 8, "Rising", false },
        { 9, "Fading", true },   { 10, "Sync", false },   { 11, "1/8", true },      { 12, "1/16", false },
    };
    EXPECT_EQ (entries (menu), expected);
    EXPECT_EQ (ticked (SeqMap::makeRepeatMenu (StepCell())), (std::vector<int> { 1, 7, 10 }));

    // Values a preset stored outside the tables tick what the sequencer plays, and
    // never an entry of another sub-menu.
    StepCell odd;
    odd.repeatTimes = 9;
    odd.repeatVelocity = -1;
    odd.repeatRate = -1;
    EXPECT_EQ (ticked (SeqMap::makeRepeatMenu (odd)), (std::vector<int> { 6 }));
    odd.repeatTimes = 0;
    odd.repeatVelocity = 5;
    EXPECT_EQ (ticked (SeqMap::makeRepeatMenu (odd)), (std::vector<int> { 1 }));

    struct Case { bool onBefore; int result; bool on; int times, velocity, rate; };
    const Case cases[] = {
        { false, 0, false, 2, 1, 1 },  // dismissed
        { false, 3, true, 3, 1, 1 },   // repeats switch the step on
        { true, 1, true, 1, 1, 1 },    // "None" keeps it on with one hit
        { false, 1, false, 1, 1, 1 },  // ... and does not switch it on
        { false, 6, true, 6, 1, 1 },
        { true, 7, true, 2, 0, 1 },
        { false, 9, false, 2, 2, 1 },  // modes and rates leave the step as it is
        { true, 10, true, 2, 1, 0 },
        { true, 12, true, 2, 1, 2 },
        { true, 13, true, 2, 1, 1 },   // not an entry
        { true, -1, true, 2, 1, 1 },
    };
    Grid t;
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("result " + juce::String (c.result));
        StepCell s;
        s.on = c.onBefore;
        s.repeatTimes = 2;
        s.repeatVelocity = 1;
        s.repeatRate = 1;
        t.map.applyRepeatMenuResult (s, c.result);
        EXPECT_EQ ((bool) s.on, c.on);
        EXPECT_EQ (s.repeatTimes, c.times);
        EXPECT_EQ (s.repeatVelocity, c.velocity);
        EXPECT_EQ (s.repeatRate, c.rate);
        EXPECT_EQ (s.velocity, 90);
    }
}

TEST (SeqMap, RepeatMenuOpensOnAClickAndWritesTheClickedCell)
{
    Grid t;
    t.seq.editMode = 2;
    t.press (t.centreOf (6, 3));
    // Taken at once: without a focused window the menu closes itself on its first timer tick.
    auto* menu = topModal();
    ASSERT_NE (menu, nullptr);
    EXPECT_TRUE (onSteps (t.seq, 3).empty()) << "the click alone changes nothing";

    // The pointer moves on before the choice: the clicked cell still gets it.
    t.moveTo (t.centreOf (9, 1));
    menu->exitModalState (4);
    dispatchMessages();
    EXPECT_EQ (topModal(), nullptr);
    EXPECT_TRUE (t.seq.grid[6][3].on);
    EXPECT_EQ (t.seq.grid[6][3].repeatTimes, 4);
    EXPECT_TRUE (isDefault (t.seq.grid[9][1]));

    // A grid closed while its menu is up ignores the late choice.
    auto map = std::make_unique<SeqMap> (t.seq, true);
    const auto at = map->geometry().cellBounds (2, 2).getCentre();
    map->mouseMove (mouseAt (*map, at, at, false));
    map->mouseDown (mouseAt (*map, at, at, false));
    menu = topModal();
    ASSERT_NE (menu, nullptr);
    map.reset();
    menu->exitModalState (5);
    dispatchMessages();
    EXPECT_TRUE (isDefault (t.seq.grid[2][2]));
}

TEST (SeqMap, PreviewShowsThePageOfTheSoundingStep)
{
    Grid t;
    SeqMap preview (t.seq, false);
    preview.setSize (330, 210);
    const auto g = preview.geometry();
    EXPECT_EQ (g.columnWidth(), 20);

    t.seq.setLength (64);
    t.seq.grid[0][0].on = true;   // page 0, column 0
    t.seq.grid[33][2].on = true;  // page 2, column 1
    t.seq.grid[34][4].on = true;  // page 2, column 2: sounding
    auto pixel = [&] (int column, int pad) {
        const auto p = g.cellBounds (column, pad).getCentre().toInt();
        return snapshot (preview).getPixelAt (p.x, p.y);
    };
    const juce::Colour pad1 (0xffd04848), pad3 (0xffde7849), pad5 (0xffc85381);
    const juce::Colour even (0xff212223), odd (0xff2a2b2e), sounding (0xff55575e);

    EXPECT_EQ (preview.firstShownStep(), 0);
    EXPECT_EQ (pixel (0, 0), pad1);
    EXPECT_EQ (pixel (1, 2), odd);

    t.seq.playing = true;
    t.seq.stepCounter = 35; // step 34 fired last
    EXPECT_EQ (preview.playingStep(), 34);
    EXPECT_EQ (preview.firstShownStep(), 32);
    EXPECT_EQ (pixel (0, 0), even);
    EXPECT_EQ (pixel (1, 2), pad3);
    EXPECT_EQ (pixel (2, 7), sounding);
    EXPECT_EQ (pixel (2, 4), pad5.overlaidWith (juce::Colours::white.withAlpha ((juce::uint8) 0x33)));
    EXPECT_NE (saveIntoBuildFolder (snapshot (preview), "seq-preview-page2.png"), "");

    // The counter wraps with the length: counter 64 + 3 plays step 2 of page 0.
    t.seq.stepCounter = 67;
    EXPECT_EQ (preview.firstShownStep(), 0);
    EXPECT_EQ (pixel (0, 0), pad1);

    // A 20-step pattern's second page holds steps 16 to 19 only.
    t.seq.setLength (20);
    t.seq.stepCounter = 18;
    EXPECT_EQ (preview.firstShownStep(), 16);
    EXPECT_EQ (pixel (4, 0), juce::Colour (0xff111213));
    t.seq.playing = false;

    // The preview takes no clicks.
    t.seq.setLength (16);
    const auto p = g.cellBounds (3, 3).getCentre();
    preview.mouseMove (mouseAt (preview, p, p, false));
    preview.mouseDown (mouseAt (preview, p, p, false));
    EXPECT_FALSE (t.seq.grid[3][3].on);
    EXPECT_EQ (preview.hoveredStep, -1);
}

TEST (SeqMap, MidiFilesDroppedOnTheGrid)
{
    Grid t;
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("seqmap-drops");
    temp.deleteRecursively();
    temp.createDirectory();
    const juce::File tool (juce::File (PELMORA_SOURCE_DIR).getChildFile ("tests/midi_fixtures.py"));
    auto writeFixture = [&] (const char* fixture, const juce::String& name) {
        const auto file = temp.getChildFile (name);
        juce::ChildProcess python;
        EXPECT_TRUE (python.start ({ PELMORA_PYTHON, tool.getFullPathName(), "write", fixture, file.getFullPathName() }));
        python.waitForProcessToFinish (30000);
        EXPECT_TRUE (file.existsAsFile()) << name;
        return file.getFullPathName();
    };

    struct Case { juce::String path; bool taken; };
    const Case cases[] = {
        { temp.getChildFile ("beat.mid").getFullPathName(), true },
        { temp.getChildFile ("beat.MID").getFullPathName(), true },
        { temp.getChildFile ("beat.midi").getFullPathName(), true },
        { temp.getChildFile ("beat.mid.wav").getFullPathName(), false },
        { temp.getChildFile ("beat.wav").getFullPathName(), false },
        { ExportsFolder.getChildFile ("Pelmora-Default-20260101T000000.mid").getFullPathName(), false },
        { ExportsFolder.getFullPathName() + "-old/beat.mid", true }, // beside the folder, not in it
        { "beat.mid", false },
        { {}, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (t.map.isInterestedInFileDrag (juce::StringArray (c.path)), c.taken) << c.path;
    EXPECT_FALSE (t.map.isInterestedInFileDrag ({}));

    // A file written by an independent MIDI writer becomes the pattern.
    t.seq.grid[9][6].on = true;
    t.map.filesDropped ({ writeFixture ("lowest38", "Beat.MID") }, 10, 10);
    std::set<std::tuple<int, int, int>> cells;
    for (int s = 0; s < Sequencer::maxSteps; ++s)
        for (int p = 0; p < 8; ++p)
            if (t.seq.grid[s][p].on)
                cells.insert ({ s, p, (int) t.seq.grid[s][p].velocity });
    const std::set<std::tuple<int, int, int>> imported { { 0, 2, 100 }, { 4, 7, 70 }, { 12, 3, 55 }, { 12, 2, 30 } };
    EXPECT_EQ (cells, imported);

    // One that does not parse leaves the pattern as it was; so does the preview's drop.
    SeqMap preview (t.seq, false);
    preview.filesDropped ({ writeFixture ("garbage", "broken.mid") }, 10, 10);
    t.map.filesDropped ({ writeFixture ("cut_short", "cut.mid") }, 10, 10);
    EXPECT_TRUE (t.seq.grid[0][2].on);
    EXPECT_TRUE (t.seq.grid[12][3].on);
    EXPECT_FALSE (t.seq.grid[9][6].on);
    temp.deleteRecursively();
}
