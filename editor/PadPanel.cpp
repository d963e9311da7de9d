// Our widget names match JUCE's; keep the juce namespace explicit here.
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include "PadPanel.h"

PadPanel::PadPanel (Pad& p, juce::AudioProcessorValueTreeState&, PadSamplePanel&) : pad (p), sampleEditor (p)
{
    setName ("PadPanel");
    addAndMakeVisible (sampleEditor);
    sampleEditor.setBounds (0, 45, 650, 224);
    setSize (979, 314);
}

void PadPanel::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff292a2c));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.5f);
}
