// Our widget names match JUCE's; keep the juce namespace explicit here.
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include "PadViewer.h"
#include "Pad.h"
#include "Tables.h"

PadViewer::PadViewer (Pad& p, juce::AudioProcessorValueTreeState&) : pad (p)
{
    setName ("PadViewer");
    setSize (118, 91);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void PadViewer::setSelected (bool shouldBeSelected)
{
    selected = shouldBeSelected;
    repaint();
}

void PadViewer::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (selected ? PadColours[pad.index % numPads] : 0xff303134));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.5f);
}

void PadViewer::mouseDown (const juce::MouseEvent&)
{
    setSelected (true);
    sendChangeMessage();
}
