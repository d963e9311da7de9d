// Our widget names match JUCE's; keep the juce namespace explicit here.
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include "ShapeButton.h"
#include "LookAndFeel.h"

// The name is left empty, so no text is drawn until the button text is set.
ShapeButton::ShapeButton (juce::Colour normal, juce::Colour over)
    : juce::ShapeButton (juce::String(), normal, over, normal)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

// The base class paints the shape first, then the text and icon go over it. A press also
// suppresses the hover colour.
void ShapeButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // The shape keeps its normal colour while pressed.
    juce::ShapeButton::paintButton (g, highlighted && ! down, false);

    const auto font = ::LookAndFeel::makeFont ("Montserrat", 16.0f);
    g.setFont (font);
    g.setColour (juce::Colour (0xff292929));

    if (icon.isValid())
    {
        const int w = icon.getWidth(), h = icon.getHeight();
        // Text, a gap of 8 and half the icon's width. With a text of 60 and an icon of 40 the
        // group is 88 wide; in a button of 200 it starts at 56, the text ends at 116 and the icon
        // starts at 124.
        const int groupWidth = (int) (font.getStringWidthFloat (getButtonText()) + 8.0f + (float) (w / 2));
        const int gx = (getWidth() - groupWidth) / 2;
        g.drawText (getButtonText(), gx, 0, groupWidth, getHeight(), juce::Justification::centredLeft, true);
        g.drawImage (icon, gx + groupWidth - w / 2, (getHeight() - h / 2) / 2, w / 2, h / 2, 0, 0, w, h);
    }
    else
    {
        g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, true);
    }
}
