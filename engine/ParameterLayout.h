#pragma once

#include <JuceHeader.h>

// The 99 host parameters, in the order hosts list them (pad by pad).
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// Skew of the two cutoff parameters: the normalised midpoint lands on the
// geometric mean of 20 Hz and 20 kHz.
float cutoffSkew();
