#pragma once

// Snapshots for the editor tests: a component painted into an image, written into
// the build folder for people to look at, and compared with a committed golden
// image in tests/snapshots. Goldens change only when PELMORA_UPDATE_SNAPSHOTS=1 is
// set; a mismatch saves the actual image beside the build's other snapshots.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace editor_testing
{
// The component and its children as they paint, in a software image so the
// result does not depend on the display.
inline juce::Image snapshot (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true,
                       juce::SoftwareImageType());
    juce::Graphics g (image);
    c.paintEntireComponent (g, true);
    return image;
}

// Writes an image as build/snapshots/<name> (sub-folders allowed); returns its path,
// or an empty string when it could not be written.
inline juce::String saveIntoBuildFolder (const juce::Image& image, const juce::String& name)
{
    const auto file = juce::File (PELMORA_BINARY_DIR).getChildFile ("snapshots").getChildFile (name);
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out) ? file.getFullPathName() : juce::String();
}

// The largest difference of one colour channel (alpha included).
inline int channelDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()));
}

// How many pixels differ by more than `tolerance` in some channel; every pixel
// counts when the sizes differ.
inline int pixelsDifferingBy (const juce::Image& a, const juce::Image& b, int tolerance,
                              juce::Point<int>* first = nullptr)
{
    if (a.getBounds() != b.getBounds())
        return juce::jmax (a.getWidth() * a.getHeight(), b.getWidth() * b.getHeight(), 1);
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (channelDistance (a.getPixelAt (x, y), b.getPixelAt (x, y)) > tolerance)
                if (count++ == 0 && first != nullptr)
                    *first = { x, y };
    return count;
}

inline juce::File goldenFile (const juce::String& name)
{
    return juce::File (PELMORA_SOURCE_DIR).getChildFile ("tests/snapshots").getChildFile (name + ".png");
}

inline bool updatingSnapshots()
{
    const char* value = std::getenv ("PELMORA_UPDATE_SNAPSHOTS");
    return value != nullptr && std::strcmp (value, "1") == 0;
}

// Compares `actual` with tests/snapshots/<name>.png: at most `budget` pixels may
// differ by more than `tolerance` in a channel (room for antialiasing, not for a
// changed control). On a mismatch the actual image is written as
// build/snapshots/failed/<name>.png and the message names it. With
// PELMORA_UPDATE_SNAPSHOTS=1 the golden is rewritten instead.
inline ::testing::AssertionResult matchesGolden (const juce::Image& actual, const juce::String& name,
                                                 int tolerance = 3, int budget = 50)
{
    const auto golden = goldenFile (name);
    if (updatingSnapshots())
    {
        golden.getParentDirectory().createDirectory();
        golden.deleteFile();
        juce::FileOutputStream out (golden);
        if (! (out.openedOk() && juce::PNGImageFormat().writeImageToStream (actual, out)))
            return ::testing::AssertionFailure() << "could not rewrite " << golden.getFullPathName();
        return ::testing::AssertionSuccess() << "rewrote " << golden.getFullPathName();
    }

    const auto expected = golden.existsAsFile() ? juce::ImageFileFormat::loadFrom (golden) : juce::Image();
    juce::Point<int> first;
    const int differing = expected.isValid() ? pixelsDifferingBy (actual, expected, tolerance, &first) : -1;
    const auto failed = juce::File (PELMORA_BINARY_DIR).getChildFile ("snapshots/failed").getChildFile (name + ".png");
    if (differing >= 0 && differing <= budget)
    {
        failed.deleteFile(); // a picture from an earlier failure would mislead
        return ::testing::AssertionSuccess();
    }

    const auto saved = saveIntoBuildFolder (actual, "failed/" + name + ".png");
    auto failure = ::testing::AssertionFailure();
    if (! expected.isValid())
        failure << "no golden image " << golden.getFullPathName();
    else if (expected.getBounds() != actual.getBounds())
        failure << name << ": golden is " << expected.getWidth() << "x" << expected.getHeight() << ", actual "
                << actual.getWidth() << "x" << actual.getHeight();
    else
        failure << name << ": " << differing << " pixels differ by more than " << tolerance << " (at most " << budget
                << " may), the first at (" << first.x << ", " << first.y << "): golden "
                << expected.getPixelAt (first.x, first.y).toDisplayString (true) << ", actual "
                << actual.getPixelAt (first.x, first.y).toDisplayString (true);
    return failure << "; actual image: " << (saved.isEmpty() ? juce::String ("(not written)") : saved)
                   << "; rerun with PELMORA_UPDATE_SNAPSHOTS=1 if the change is intended";
}
} // namespace editor_testing
