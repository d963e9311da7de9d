// Our widget names match JUCE's; keep the juce namespace explicit here.
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include "SeqPanel.h"

SeqPanel::SeqPanel (Core&, juce::AudioProcessorValueTreeState&)
{
    setName ("SeqPanel");
    setSize (979, 314);
}

void SeqPanel::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff292a2c));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.5f);
}
