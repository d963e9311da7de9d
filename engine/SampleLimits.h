#pragma once

#include <JuceHeader.h>

// Samples from outside (files, host state, model output) may hold anything. Every
// way into a pad passes them through here, so nothing that plays, renders or exports
// ever meets a NaN, an infinity or a peak far past full scale.
constexpr float maxSampleMagnitude = 4.0f; // 12 dB above full scale

// Replaces non-finite values with 0 and limits the rest to +-maxSampleMagnitude,
// in place, in every channel.
void limitSamples (juce::AudioBuffer<float>& samples);
