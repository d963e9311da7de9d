/*
 * Looks up an instrument's icon strip among the embedded pictures by file name, and falls back to
 * a blank strip from the size table when the picture is absent.
 */
#include "InstrumentIcons.h"
#include "EditorImages.h"

// The first strip, 225 pixels high, has nine rows of 25; for 190, dividing by nine gives 21 and
// leaves one pixel over.
const InstrumentIconSize InstrumentIconSizes[14] = {
    { 27, 225 }, { 22, 198 }, { 26, 216 }, { 26, 234 }, { 28, 252 }, { 24, 234 }, { 16, 252 },
    { 26, 198 }, { 29, 190 }, { 29, 208 }, { 18, 235 }, { 30, 253 }, { 24, 216 }, { 19, 189 }
};

const char* const InstrumentIconFiles[14] = {
    "icon_kick.png", "icon_snare.png", "icon_closed_hat.png", "icon_open_hat.png", "icon_clap.png",
    "icon_clave_rim.png", "icon_tom.png", "icon_shaker.png", "icon_ride.png", "icon_crash.png",
    "icon_hand_drum.png", "icon_snap.png", "icon_others.png", "icon_imported.png"
};

juce::Image getInstrumentIconStrip (int instrument)
{
    if (instrument < 0 || instrument >= 14)
        return {};

    int numBytes = 0;
    if (const char* data = EditorImages::findResource (InstrumentIconFiles[instrument], numBytes))
        return juce::ImageCache::getFromMemory (data, numBytes);

    // A build without its pictures: a transparent strip of the right size.
    const auto size = InstrumentIconSizes[instrument];
    // Blank strips are made on first request and then shared; the lock covers both test and fill.
    static juce::Image cache[14];
    static juce::SpinLock lock;
    const juce::SpinLock::ScopedLockType sl (lock);
    if (! cache[instrument].isValid())
        cache[instrument] = juce::Image (juce::Image::ARGB, size.width, size.height, true);
    return cache[instrument];
}
