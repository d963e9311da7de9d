// Our widget names match JUCE's; keep the juce namespace explicit here.
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include "SeqMap.h"
#include "DataFolders.h"
#include "Tables.h"

namespace
{
// Draws the sequencer's step grid and writes mouse edits straight into its cells. Geometry turns a
// step and pad into a rectangle and a mouse position back into a step and row, so both directions
// must change together. The mouse handlers keep the hit in hoveredStep and hoveredRow, and
// editCell or the repeat menu then changes that cell according to the sequencer's edit mode. The
// preview never has a hovered cell, so presses on it change nothing.
enum EditMode { stepOnOff = 0, velocityMode = 1, noteRepeat = 2 };

// Menu ids: repeat counts 1..6, then the velocity modes, then the rates.
constexpr int firstVelocityId = 7;
// This leaves ids 7 to 9 for the velocity modes; a fourth mode would collide with the first rate
// unless this moves up.
constexpr int firstRateId = 10;

constexpr float cellCorner = 2.0f;
const juce::Colour background (0xff111213);
const juce::Colour playingColumn (0xff55575e);
const juce::Colour oddStep (0xff2a2b2e);
const juce::Colour evenStep (0xff212223);
const juce::Colour repeatDots (0xff272727);

constexpr float dimAlpha = (float) 0x4c / 255.0f;
constexpr float highlightAlpha = (float) 0x33 / 255.0f;

// Stored counts, velocities and modes may come from a preset outside their ranges:
// draw and tick what the sequencer plays.
int repeatsOf (const StepCell& c) { return juce::jlimit (1, 6, c.repeatTimes.get()); }
int velocityOf (const StepCell& c) { return juce::jlimit (1, 127, c.velocity.get()); }

// Puts back the default cell, so switching a step off also drops its velocity and repeat settings.
void resetCell (StepCell& c) { c = StepCell(); }
} // namespace

//==============================================================================
SeqMap::Geometry::Geometry (int w, int h, int l, bool i)
    : width (w), height (h), length (juce::jlimit (1, Sequencer::maxSteps, l)), interactive (i)
{
}

// At width 870 and 16 steps, usable is 860, three gaps of 4 take 12, and 848 / 16 gives 53. The
// floor of 2 keeps cellWidth from going negative and stepAt from dividing by zero.
int SeqMap::Geometry::columnWidth() const
{
    const int c = margin();
    const int usable = width - 2 * c + 2;
    if (! interactive)
        return usable / 16;
    // The gaps between groups of four come off first, so a length that is not a
    // multiple of 16 still ends inside the grid; for 16, 32 and 64 steps this is
    // the plain usable width divided by the length.
    return juce::jmax (2, (usable - ((length - 1) / 4) * (c - 2)) / length);
}

int SeqMap::Geometry::cellX (int column) const
{
    const int c = margin();
    if (! interactive)
        return columnWidth() * (column % 16) + c;
    // With columns of 53 and a margin of 6, column 4 starts after one group gap at 4 * 53 + 4 + 6
    // = 222.
    return column * columnWidth() + (column / 4) * (c - 2) + c + (length == 64 ? 1 : 0);
}

juce::Rectangle<float> SeqMap::Geometry::cellBounds (int column, int pad) const
{
    return { (float) cellX (column), (float) rowTop (pad), (float) cellWidth(), (float) cellHeight() };
}

int SeqMap::Geometry::stepAt (int x) const
{
    const int c = margin();
    if (! interactive || x < c || x > width - c - 2)
        return -1;
    const int colW = columnWidth();
    const int groupW = 4 * colW + (c - 2);
    // At 16 steps on width 870 a group is 4 * 53 + 4 = 216 wide, so x = 222 gives group 1, column
    // 0, which is step 4. In the gap at x = 220, 214 / 53 also gives 4.
    const int step = ((x - c) / groupW) * 4 + ((x - c) % groupW) / colW;
    // Rounding can leave spare pixels after the last step: with 6 steps on width 870, x = 862
    // works out as step 6, which does not exist.
    return step < length ? step : -1;
}

int SeqMap::Geometry::rowAt (int y) const
{
    if (y < 6 || y > height - 6)
        return -1;
    // Rows are counted from the top but pads from the bottom: at height 250, y = 6 gives pad 7 and
    // y = 216 gives pad 0.
    return 7 - (y - 6) / rowHeight();
}

//==============================================================================
SeqMap::SeqMap (Sequencer& s, bool i) : sequencer (s), interactive (i)
{
    setOpaque (true);
    sequencer.addChangeListener (this);
    setSize (870, 250);
}

SeqMap::~SeqMap()
{
    sequencer.removeChangeListener (this);
}

SeqMap::Geometry SeqMap::geometry() const
{
    return { getWidth(), getHeight(), sequencer.length.load(), interactive };
}

int SeqMap::playingStep() const
{
    const int counter = sequencer.stepCounter.load (std::memory_order_relaxed);
    if (! sequencer.playing.load() || counter < 1)
        return -1;
    // Counter 1 is step 0, and 17 in a 16-step pattern wraps to step 0 again. Geometry's length is
    // at least 1, so the modulo never divides by zero.
    return (counter - 1) % geometry().length;
}

int SeqMap::firstShownStep() const
{
    if (interactive)
        return 0;
    // Integer division rounds down to a page start, so step 37 gives 32. The -1 of a stopped
    // sequencer becomes 0 and shows the first page.
    return juce::jmax (0, playingStep()) / 16 * 16;
}

StepCell* SeqMap::hoveredCell()
{
    if (hoveredStep < 0 || hoveredRow < 0)
        return nullptr;
    return &sequencer.grid[hoveredStep][hoveredRow];
}

void SeqMap::updateHoverStep (int x)
{
    if (interactive)
        hoveredStep = geometry().stepAt (x);
}

int SeqMap::velocityFromY (int y)
{
    const int rowH = geometry().rowHeight();
    // With rows 30 high, y = 230 in the bottom row gives (240 - 230 + 4) * 127 / 28 = 63.5, cut to
    // 63. The clamp below holds a drag that leaves the row at 127 above it or 1 under it.
    const int v = (int) ((float) ((8 - hoveredRow) * rowH - y + 4) * 127.0f / (float) (rowH - 2));
    const int velocity = juce::jlimit (1, 127, v);
    setHelpText ("Velocity: " + juce::String (velocity));
    return velocity;
}

juce::PopupMenu SeqMap::makeRepeatMenu (const StepCell& cell)
{
    juce::PopupMenu times, velocity, rate;
    const int n = repeatsOf (cell);
    times.addItem (1, "None", true, n == 1);
    for (int id = 2; id <= 6; ++id)
        times.addItem (id, juce::String (id) + " times", true, n == id);
    for (int i = 0; i < RepeatVelocityModes.size(); ++i)
        velocity.addItem (firstVelocityId + i, RepeatVelocityModes[i], true, cell.repeatVelocity == i);
    for (int i = 0; i < RepeatRates.size(); ++i)
        rate.addItem (firstRateId + i, RepeatRates[i], true, cell.repeatRate == i);

    juce::PopupMenu menu;
    menu.addSubMenu ("Repeat Times", times);
    menu.addSubMenu ("Repeat Velocity", velocity);
    menu.addSubMenu ("Repeat Rate", rate);
    return menu;
}

void SeqMap::applyRepeatMenuResult (StepCell& cell, int result)
{
    if (result >= 1 && result < firstVelocityId)
    {
        cell.repeatTimes = result;
        if (result > 1) // choosing repeats switches the step on; "None" keeps it as it is
            cell.on = true;
    }
    else if (result >= firstVelocityId && result < firstRateId)
    {
        cell.repeatVelocity = result - firstVelocityId;
    }
    else if (result >= firstRateId && result < firstRateId + RepeatRates.size())
    {
        cell.repeatRate = result - firstRateId;
    }
    repaint();
}

void SeqMap::changeListenerCallback (juce::ChangeBroadcaster*)
{
    repaint();
}

//==============================================================================
void SeqMap::mouseMove (const juce::MouseEvent& e)
{
    updateHoverStep (e.x);
    hoveredRow = interactive ? geometry().rowAt (e.y) : -1;
    const auto* cell = hoveredCell();
    if (sequencer.editMode == velocityMode && cell != nullptr && cell->on)
        setHelpText ("Velocity: " + juce::String (velocityOf (*cell)));
    else
        setHelpText ({});
    repaint();
}

void SeqMap::mouseExit (const juce::MouseEvent&)
{
    hoveredStep = hoveredRow = -1;
    repaint();
}

void SeqMap::mouseDown (const juce::MouseEvent& e)
{
    // A press without a move before it (a menu just closed, a touch) still hits
    // the cell under it.
    updateHoverStep (e.x);
    if (interactive)
        hoveredRow = geometry().rowAt (e.y);

    auto* cell = hoveredCell();
    if (cell == nullptr)
        return;

    switch (sequencer.editMode.load())
    {
        case stepOnOff:
            // The first cell decides whether the drag paints cells on or off.
            dragState = ! cell->on;
            editCell (*cell, e.y);
            break;

        case velocityMode:
            editCell (*cell, e.y);
            break;

        case noteRepeat:
        {
            const auto at = e.getScreenPosition();
            // The menu answers later, when the pointer may be over another cell, so the callback
            // keeps the step and pad that were pressed. The safe pointer covers a grid deleted
            // meanwhile, and 0 means the menu was dismissed.
            makeRepeatMenu (*cell).showMenuAsync (
                juce::PopupMenu::Options().withTargetScreenArea ({ at.x, at.y, 1, 1 }).withStandardItemHeight (25),
                [safe = juce::Component::SafePointer<SeqMap> (this), step = hoveredStep, pad = hoveredRow] (int result) {
                    if (safe != nullptr && result != 0)
                        safe->applyRepeatMenuResult (safe->sequencer.grid[step][pad], result);
                });
            break;
        }

        default:
            break;
    }
    repaint();
}

void SeqMap::mouseDrag (const juce::MouseEvent& e)
{
    updateHoverStep (e.x); // the row stays: a drag runs along one pad's row
    auto* cell = hoveredCell();
    if (cell == nullptr)
        return;

    // In note repeat mode editCell does nothing, so a drag changes no cell.
    editCell (*cell, e.y);
    repaint();
}

void SeqMap::editCell (StepCell& cell, int y)
{
    switch (sequencer.editMode.load())
    {
        case stepOnOff:
            if (dragState)
                cell.on = true;
            else
                resetCell (cell);
            break;

        case velocityMode:
            cell.velocity = velocityFromY (y);
            cell.on = true;
            break;

        default:
            break;
    }
}

void SeqMap::mouseUp (const juce::MouseEvent&)
{
    setHelpText ({});
}

//==============================================================================
void SeqMap::paint (juce::Graphics& g)
{
    g.fillAll (background);
    // Geometry would take a length below 1 as 1 and draw a column, so an empty pattern stops here.
    if (sequencer.length.load() < 1)
        return;

    const auto geo = geometry();
    // -1 matches no edit mode, so the preview draws plain cells.
    const int mode = interactive ? sequencer.editMode.load() : -1;
    const int playing = playingStep();
    const int first = firstShownStep();
    const int last = interactive ? geo.length : juce::jmin (geo.length, first + 16);

    for (int step = first; step < last; ++step)
        for (int pad = 0; pad < 8; ++pad)
            paintCell (g, geo, step, step - first, pad, mode, playing);
}

// step picks the cell data and the playhead test, while column picks the place on screen; they
// differ once the preview is past its first page.
void SeqMap::paintCell (juce::Graphics& g, const Geometry& geo, int step, int column, int pad, int mode, int playing)
{
    const StepCell& cell = sequencer.grid[step][pad];
    const bool on = cell.on;
    const juce::Colour padColour (PadColours[pad]);
    const float top = (float) geo.rowTop (pad);
    const float m = (float) geo.cellHeight();
    auto r = geo.cellBounds (column, pad);

    if (mode == velocityMode && on)
    {
        g.setColour (padColour.withAlpha (dimAlpha));
        g.fillRoundedRectangle (r, cellCorner);
        // At row height 30 the bar's top can drop by at most 27 of the cell's 28 pixels, so
        // velocity 1 still shows a sliver while 127 fills the cell.
        const float barTop = top + (float) (127 - velocityOf (cell)) / 127.0f * (float) (geo.rowHeight() - 3);
        // r shrinks to the bar here, so the later fill and highlight cover only the bar.
        r = r.withTop (barTop).withHeight (juce::jmax (0.0f, top + m - barTop));
    }

    const auto colour = on ? padColour : step == playing ? playingColumn : step % 2 == 1 ? oddStep : evenStep;

    if (mode == noteRepeat && on)
    {
        const int n = repeatsOf (cell);
        const int shape = cell.repeatVelocity;
        const float h = r.getWidth();
        for (int k = 0; k < n; ++k)
        {
            // Each repeat but the last gives up a pixel as a gap: a width of 51 with 3 repeats
            // gives 16, 16 and 17.
            const float w = juce::jmax (0.0f, h / (float) n - (k < n - 1 ? 1.0f : 0.0f));
            const juce::Rectangle<float> sub (r.getX() + (float) k * h / (float) n, top, w, m);
            g.setColour (colour);
            if (shape == 0)
            {
                g.fillRoundedRectangle (sub, cellCorner);
                continue;
            }
            g.setColour (colour.withAlpha (dimAlpha));
            g.fillRoundedRectangle (sub, cellCorner);
            // Bars grow along the step while rising and shrink while fading; any
            // other stored mode plays as rising.
            const int empty = shape == 2 ? k : n - 1 - k;
            // With 4 repeats in a 28-pixel cell, rising bars leave 21, 14, 7 and 0 pixels empty at
            // the top, and fading bars the reverse.
            const float e = juce::jmin (m, (float) empty * m / (float) n);
            g.setColour (colour);
            g.fillRoundedRectangle (sub.withTop (top + e), cellCorner);
        }
        if (n == 1)
        {
            g.setColour (repeatDots);
            for (int k = 0; k < 3; ++k)
                g.fillEllipse (r.getX() + h * 0.5f - 1.5f, top + 7.0f + 5.5f * (float) k, 3.0f, 3.0f);
        }
    }
    else
    {
        g.setColour (colour);
        g.fillRoundedRectangle (r, cellCorner);
    }

    // An on cell keeps its pad colour under the playhead, so this highlight is what marks it; an
    // off cell already has the playing colour.
    if ((step == playing && on) || (step == hoveredStep && pad == hoveredRow))
    {
        g.setColour (juce::Colours::white.withAlpha (highlightAlpha));
        g.fillRoundedRectangle (r, cellCorner);
    }
}

//==============================================================================
bool SeqMap::isInterestedInFileDrag (const juce::StringArray& files)
{
    if (files.isEmpty() || ! juce::File::isAbsolutePath (files[0]))
        return false;
    const juce::File file (files[0]);
    const auto extension = file.getFileExtension();
    if (! extension.equalsIgnoreCase (".mid") && ! extension.equalsIgnoreCase (".midi"))
        return false;
    return ! file.isAChildOf (ExportsFolder);
}

void SeqMap::filesDropped (const juce::StringArray& files, int, int)
{
    // The drop is tested again, so a file of another type never reaches importMidiPattern.
    if (! isInterestedInFileDrag (files))
        return;
    sequencer.importMidiPattern (files[0]);
    repaint();
}
