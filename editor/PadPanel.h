#pragma once

#include <JuceHeader.h>
#include "PadSampleEditor.h"

class Pad;
class PadSamplePanel;

// The control strip of the selected pad, under the pad tiles.
class PadPanel : public juce::Component
{
public:
    PadPanel (Pad& pad, juce::AudioProcessorValueTreeState& tree, PadSamplePanel& sampleBrowser);

    Pad& pad;
    PadSampleEditor sampleEditor;

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PadPanel)
};
