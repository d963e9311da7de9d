/*
 * Tests for finite values before clamping, because a NaN compares false with both limits and would
 * pass jlimit unchanged.
 */
#include "SampleLimits.h"

#include <cmath>

void limitSamples (juce::AudioBuffer<float>& samples)
{
    for (int c = 0; c < samples.getNumChannels(); ++c)
    {
        auto* x = samples.getWritePointer (c);
        for (int i = 0; i < samples.getNumSamples(); ++i)
            x[i] = std::isfinite (x[i]) ? juce::jlimit (-maxSampleMagnitude, maxSampleMagnitude, x[i]) : 0.0f;
    }
}
