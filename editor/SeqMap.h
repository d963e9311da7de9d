#pragma once

#include <JuceHeader.h>
#include "Sequencer.h"

// The step grid: one row per pad (pad 1 at the bottom), one column per step. The
// interactive grid edits the sequencer's cells in its edit mode (on/off with drag
// painting, velocity by click height, note repeats from a menu) and shows the
// sounding step; the read-only preview shows the 16-step page holding it. Both take
// a dropped MIDI file as the new pattern. Message thread only.
class SeqMap : public juce::Component, public juce::ChangeListener, public juce::FileDragAndDropTarget
{
public:
    SeqMap (Sequencer&, bool interactive);
    ~SeqMap() override;

    // Where cells are for a grid of a size and pattern length; paint, the mouse and
    // tests share it. Lengths outside 1..64 are taken as the nearest of them.
    struct Geometry
    {
        Geometry (int width, int height, int length, bool interactive);

        int rowHeight() const { return (height - 10) / 8; }
        int cellHeight() const { return rowHeight() - 2; }
        int rowTop (int pad) const { return height - rowHeight() * (pad + 1) - 4; }
        int margin() const { return length == 64 ? 4 : 6; }
        int columns() const { return interactive ? length : 16; }
        int columnWidth() const;
        int cellWidth() const { return columnWidth() - 2; }
        int cellX (int column) const;
        juce::Rectangle<float> cellBounds (int column, int pad) const;

        // The step under x (a point in a gap between groups of four counts as the
        // next group's first step), or -1; interactive grids only.
        int stepAt (int x) const;
        // The pad of the row under y, or -1.
        int rowAt (int y) const;

        int width, height, length;
        bool interactive;
    };

    Geometry geometry() const;

    void updateHoverStep (int x);
    // Velocity for a click at y in the hovered row, 1 at its bottom to 127 at its top;
    // also shows it as the help text.
    int velocityFromY (int y);

    // The note-repeat menu for a cell, each entry ticked where it is the cell's value.
    static juce::PopupMenu makeRepeatMenu (const StepCell&);
    void applyRepeatMenuResult (StepCell&, int result);

    // The step that sounded last while playing, else -1.
    int playingStep() const;
    // The first step drawn: the preview shows the 16-step page holding the playhead.
    int firstShownStep() const;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    // MIDI files by extension, case ignored; never one of our own exports.
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    Sequencer& sequencer;
    const bool interactive;
    int hoveredStep = -1;
    int hoveredRow = -1;
    bool dragState = true; // what a drag paints in "Step On/Off" mode

private:
    StepCell* hoveredCell();
    // Applies the current edit mode's change to one cell (not the repeat menu).
    void editCell (StepCell& cell, int y);
    void paintCell (juce::Graphics&, const Geometry&, int step, int column, int pad, int mode, int playing);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SeqMap)
};
