#pragma once

#include <JuceHeader.h>

class Core;

// The sequencer page.
class SeqPanel : public juce::Component
{
public:
    SeqPanel (Core& core, juce::AudioProcessorValueTreeState& tree);

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SeqPanel)
};
