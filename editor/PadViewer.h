#pragma once

#include <JuceHeader.h>

class Pad;

// One tile of the pad grid under the header: shows its pad and selects it when
// clicked. It marks itself selected first, then broadcasts a change to the editor.
class PadViewer : public juce::Component, public juce::ChangeBroadcaster
{
public:
    PadViewer (Pad& pad, juce::AudioProcessorValueTreeState& tree);

    // Marks or unmarks this pad as the selected one.
    void setSelected (bool shouldBeSelected);

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

    Pad& pad;
    bool selected = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PadViewer)
};
