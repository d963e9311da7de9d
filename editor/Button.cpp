// Our widget names match JUCE's; keep the juce namespace explicit here.
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include "Button.h"
#include "LookAndFeel.h"
#include "PictureDrawing.h"

Button::Button() : juce::TextButton (juce::String())
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

int Button::pictureRow (bool highlighted, bool down, bool enabled)
{
    // Tested before hovering, so a button both hovered and pressed gets row 2, not row 1.
    if (down || ! enabled)
        return 2;
    return highlighted ? 1 : 0;
}

void Button::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    if (image.isValid())
    {
        drawPictureRow (g, image, 3, pictureRow (highlighted, down, isEnabled()), getWidth(), getHeight());
    }
    else
    {
        const auto bounds = getLocalBounds().toFloat();
        // Wider than 40 pixels gets the large radius; a width of exactly 40 still gets the small
        // one.
        const float corner = getWidth() > 40 ? 14.5f : 3.5f;
        g.setColour (juce::Colour (down ? 0xffa0a2af : highlighted ? 0xff616265 : 0xff3f4043));
        g.fillRoundedRectangle (bounds, corner);
        g.setColour (juce::Colour (0x33ffffff));
        g.drawRoundedRectangle (bounds, corner, 1.0f);
    }

    // The text is drawn over the picture as well as over the plain shape. The leading :: selects
    // our own LookAndFeel, not JUCE's class of the same name.
    g.setFont (::LookAndFeel::getStandardFont());
    g.setColour (juce::Colour (down ? 0xff292929 : highlighted ? 0xffffffff : 0xffd3d3d6));
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, true);
}
