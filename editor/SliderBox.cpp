// Our widget names match JUCE's; keep the juce namespace explicit here.
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include "SliderBox.h"

#include <cmath>

SliderBox::SliderBox (const juce::String& helpText)
{
    setHelpText (helpText);
    setSliderStyle (juce::Slider::LinearBarVertical);
    setSliderSnapsToMousePosition (false);
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
}

double SliderBox::snapValue (double attemptedValue, DragMode dragMode)
{
    if (isEnabled() && dragMode == absoluteDrag)
        return std::round (attemptedValue);
    return attemptedValue;
}
