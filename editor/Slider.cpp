// Our widget names match JUCE's; keep the juce namespace explicit here.
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include "Slider.h"
#include "LookAndFeel.h"

Slider::Slider()
{
    setSliderStyle (juce::Slider::LinearVertical);
    setSliderSnapsToMousePosition (false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    onValueChange = [this] { updatePopupPosition(); };
}

void Slider::mouseDown (const juce::MouseEvent& e)
{
    juce::Slider::mouseDown (e);
    updatePopupPosition();
}

void Slider::resized()
{
    juce::Slider::resized();
    // A drag moves the value by the distance dragged; over the track's own length,
    // so the thumb stays under the pointer and a drag past an end reaches it.
    const auto track = getLookAndFeel().getSliderLayout (*this).sliderBounds;
    const auto style = getSliderStyle();
    const int length = ::LookAndFeel::isHorizontalSliderStyle (style) ? track.getWidth() : track.getHeight();
    if (length > 0)
        setMouseDragSensitivity (length);
}

juce::Point<int> Slider::getPopupOffset()
{
    if (! (getMaximum() > getMinimum()))
        return {};
    const juce::NormalisableRange<float> range ((float) getMinimum(), (float) getMaximum(), (float) getInterval(),
                                                (float) getSkewFactor(), false);
    const double p = range.convertTo0to1 ((float) getValue());
    const int r = getLookAndFeel().getSliderThumbRadius (*this);
    const auto style = getSliderStyle();

    int dx = 0, dy = 0;
    if (::LookAndFeel::isVerticalSliderStyle (style))
        dy = (int) ((double) (getHeight() - 2 * r) * (0.5 - p));
    if (::LookAndFeel::isHorizontalSliderStyle (style))
        dx = (int) ((double) (getWidth() - 2 * r) * (p - 0.5));
    return { dx, dy };
}

void Slider::updatePopupPosition()
{
    // The framework places the pop-up beside the slider's centre whenever the value
    // changes, before this runs; shifting it by the thumb's distance from the centre
    // keeps it level with the thumb.
    if (auto* popup = getCurrentPopupDisplay())
        popup->setBounds (popup->getBounds() + getPopupOffset());
}
