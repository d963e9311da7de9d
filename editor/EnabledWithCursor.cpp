// Our widget names match JUCE's; keep the juce namespace explicit here.
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include "EnabledWithCursor.h"

void setEnabledWithCursor (juce::Component& component, bool enabled)
{
    component.setEnabled (enabled);
    component.setMouseCursor (enabled ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void setEnabledWithResizeCursor (juce::Component& component, bool enabled)
{
    component.setEnabled (enabled);
    component.setMouseCursor (enabled ? juce::MouseCursor::UpDownResizeCursor : juce::MouseCursor::NormalCursor);
}
