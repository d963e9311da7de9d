#include "InstrumentIcons.h"

const InstrumentIconSize InstrumentIconSizes[14] = {
    { 27, 225 }, { 22, 198 }, { 26, 216 }, { 26, 234 }, { 28, 252 }, { 24, 234 }, { 16, 252 },
    { 26, 198 }, { 29, 190 }, { 29, 208 }, { 18, 235 }, { 30, 253 }, { 24, 216 }, { 19, 189 }
};

juce::Image getInstrumentIconStrip (int instrument)
{
    if (instrument < 0 || instrument >= 14)
        return {};
    // Placeholder strip until the embedded pictures exist: right size, transparent.
    const auto size = InstrumentIconSizes[instrument];
    static juce::Image cache[14];
    static juce::SpinLock lock;
    const juce::SpinLock::ScopedLockType sl (lock);
    if (! cache[instrument].isValid())
        cache[instrument] = juce::Image (juce::Image::ARGB, size.width, size.height, true);
    return cache[instrument];
}
