#pragma once

#include <JuceHeader.h>
#include <vector>

class Pad;

// The selected pad's waveform with its envelope: four handles (sample start, end
// of the fade-in, start of the fade-out, sample end) dragged along the sample, a
// click that auditions the pad, and audio files dropped to import. The view pulses
// in the pad's colour while the pad generates.
class PadSampleEditor : public juce::Component, public juce::ChangeListener, public juce::FileDragAndDropTarget
{
public:
    explicit PadSampleEditor (Pad& pad);
    ~PadSampleEditor() override;

    // One step of the generation pulse, from the editor's 16 ms timer.
    void tick();

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    // Where handle i (0 to 3) is drawn; -1 for any other index.
    float getHandleX (int handle) const;
    float getHandleY (int handle) const;
    // "Sample Start: 12ms": the handle's position, or for a fade its length.
    juce::String getHandleText (int handle) const;
    void updateWaveform();

    static constexpr int none = -1;
    static constexpr int columns = 640;     // waveform columns, from x = left
    static constexpr int left = 5;
    static constexpr int baseline = 215;    // a level of 0
    static constexpr int levelHeight = 192; // a level of 1, up from the baseline
    static constexpr int top = 23;          // the fade handles
    static constexpr int minimumFlatWidth = 9; // pixels between the fades' inner ends

    Pad& pad;
    std::vector<float> waveform;
    int hoveredHandle = none;
    int draggedHandle = none;
    float dragStartValue = 0.0f;
    bool dropHighlight = false;
    int pulseCounter = -1;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PadSampleEditor)
};
