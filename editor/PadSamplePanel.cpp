// Our widget names match JUCE's; keep the juce namespace explicit here.
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include "PadSamplePanel.h"

PadSamplePanel::PadSamplePanel (Core&)
{
    setName ("PadSamplePanel");
    setSize (410, 334);
}

void PadSamplePanel::refresh() {}

void PadSamplePanel::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff292a2c));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.5f);
}
