#pragma once

#include <JuceHeader.h>
#include "Button.h"
#include "ToggleButton.h"

#include <memory>
#include <vector>

class Pad;

// One tile of the pad grid: the pad's waveform, instrument icon and note label, a
// lock toggle and a generate button that appear on hover. A click selects and
// auditions the pad; a tile dragged onto another swaps the two pads (Alt held:
// copies); audio files dropped on it are imported. It flashes on every trigger,
// pulses while its pad generates and broadcasts when it becomes the selected tile.
class PadViewer : public juce::Component,
                  public juce::ChangeBroadcaster,
                  public juce::DragAndDropTarget,
                  public juce::FileDragAndDropTarget,
                  public juce::ChangeListener
{
public:
    PadViewer (Pad& pad, juce::AudioProcessorValueTreeState& parameterTree);
    ~PadViewer() override;

    // One step of the animations, from the editor's 16 ms timer.
    void tick();
    void setSelected (bool shouldBeSelected);
    void updateWaveform();

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    // The pointer is on the tile or on one of its two buttons.
    bool isHovered() const;

    // Drawing rules, shared by paint and the tests. A tile is marked while it is
    // selected or another tile is dragged over it.
    static juce::Colour frameColour (juce::Colour padColour, bool marked, bool hovered);
    // The flash strength 0..10 (0 when idle or silenced) and the bar colour for it.
    static int flashStrength (int flashTicks, bool silenced);
    static juce::Colour barColour (juce::Colour padColour, int strength, bool silenced);
    static juce::String labelText (int padIndex, int instrument);

    static constexpr int tileWidth = 118, tileHeight = 91;
    static constexpr int dragThreshold = 5; // pixels a press must move before a drag starts

    Pad& pad;
    std::vector<float> waveform;
    ::ToggleButton lockButton;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> lockAttachment;
    ::Button generateButton;
    bool selected = false;
    bool itemDragOver = false;
    bool fileDragOver = false;
    int flashTicks = -1;
    int visibilityTicks = 0;
    int busyTicks = -1;
    juce::ComponentAnimator animator;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PadViewer)
};
