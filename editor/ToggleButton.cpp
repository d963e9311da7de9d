// Our widget names match JUCE's; keep the juce namespace explicit here.
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include "ToggleButton.h"
#include "LookAndFeel.h"
#include "PictureDrawing.h"

ToggleButton::ToggleButton() : juce::ToggleButton (juce::String())
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

// A lit button keeps its fill under the mouse and only its text turns white; an unlit one changes
// both.
void ToggleButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const bool on = getToggleState();
    if (image.isValid())
    {
        drawPictureRow (g, image, 4, pictureRow (on, highlighted), getWidth(), getHeight());
    }
    else
    {
        g.setColour (juce::Colour (on ? 0xff7a7d8b : highlighted ? 0xff505154 : 0xff3f4043));
        // A radius of 14.5 is half the height of the 29-pixel buttons and gives them round ends;
        // buttons up to 40 wide get slightly rounded corners.
        g.fillRoundedRectangle (getLocalBounds().toFloat(), getWidth() > 40 ? 14.5f : 3.5f);
    }

    g.setFont (::LookAndFeel::getStandardFont());
    g.setColour (juce::Colour (highlighted ? 0xffffffff : on ? 0xff292929 : 0xffd3d3d6));
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, true);
}
