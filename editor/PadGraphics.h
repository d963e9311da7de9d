#pragma once

#include <JuceHeader.h>
#include <vector>

// Drawing rules the pad tiles and the sample editor share.

// One RMS level per column over a pad's sample slot: column i averages the
// (int) (n / columns) samples of channel 0 starting half a column before
// i * n / columns (column 0 starts at 0). All levels are 0 for a slot without
// samples, without a channel or flagged as cleared, or with fewer samples than columns.
std::vector<float> columnLevels (const juce::AudioBuffer<float>& slot, int columns);

// The generation pulse: alpha rising from 0.1 to 0.25 and back every 120 ticks.
float pulseAlpha (int ticks);

// An alpha fraction as a byte: 0 at or below 0, 255 at or above 1, else rounded.
juce::uint8 alphaByte (float alpha);

// Each of red, green and blue moved towards white: (int) (255 - (255 - x) * m); alpha kept.
juce::Colour towardsWhite (juce::Colour colour, float m);

// The colour of pad index p (any index, taken mod 8).
juce::Colour padColour (int padIndex);
