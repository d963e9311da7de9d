#pragma once

#include <JuceHeader.h>

// Enable or disable a control together with its cursor: the pointing hand (or the
// up-down resize cursor) while enabled, the normal arrow while disabled.
void setEnabledWithCursor (juce::Component& component, bool enabled);
void setEnabledWithResizeCursor (juce::Component& component, bool enabled);
