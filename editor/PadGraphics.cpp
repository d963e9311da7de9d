// Our widget names match JUCE's; keep the juce namespace explicit here.
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include "PadGraphics.h"
#include "Tables.h"

#include <cmath>

// Turns a pad's sample slot into bar heights and supplies the alpha and colour arithmetic for
// painting them. Nothing here keeps state: callers store the levels until the slot changes and
// pass in their own tick counters on each repaint.
std::vector<float> columnLevels (const juce::AudioBuffer<float>& slot, int columns)
{
    std::vector<float> levels ((size_t) juce::jmax (0, columns), 0.0f);
    const int n = slot.getNumSamples();
    if (columns < 1 || n < 1 || slot.getNumChannels() < 1 || slot.hasBeenCleared())
        return levels;

    // Kept as a fraction so that the columns span the whole slot: 1000 samples over 640 columns
    // step by 1.5625, while each window holds 1 sample.
    const float perColumn = (float) n / (float) columns;
    const int window = (int) perColumn;
    if (window < 1)
        return levels;

    const float* x = slot.getReadPointer (0);
    for (int i = 0; i < columns; ++i)
    {
        // Float rounding may not push the last window past the slot's end.
        const int start = juce::jlimit (0, n - window, i == 0 ? 0 : (int) ((float) i * perColumn - perColumn * 0.5f));
        double sum = 0.0;
        for (int k = start; k < start + window; ++k)
            sum += (double) x[k] * (double) x[k];
        levels[(size_t) i] = (float) std::sqrt (sum / window);
    }
    return levels;
}

float pulseAlpha (int ticks)
{
    // Tick 0 gives c = -60 and alpha 0.1; tick 60 gives c = 0 and 60 / 400 + 0.1 = 0.25.
    const int c = ticks % 120 - 60;
    return (float) (60 - std::abs (c)) / 400.0f + 0.1f;
}

juce::uint8 alphaByte (float alpha)
{
    // Written as a negated test so that NaN also ends up as 0.
    if (! (alpha > 0.0f))
        return 0;
    if (alpha >= 1.0f)
        return 255;
    return (juce::uint8) juce::roundToInt (alpha * 255.0f);
}

juce::Colour towardsWhite (juce::Colour colour, float m)
{
    auto channel = [m] (juce::uint8 x) { return (juce::uint8) (int) (255.0f - (255.0f - (float) x) * m); };
    return juce::Colour (channel (colour.getRed()), channel (colour.getGreen()), channel (colour.getBlue()),
                         colour.getAlpha());
}

// The second modulo handles negative indexes: -1 % 8 is -1, plus 8 is 7.
juce::Colour padColour (int padIndex) { return juce::Colour (PadColours[((padIndex % 8) + 8) % 8]); }
