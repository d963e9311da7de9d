/*
 * Tests four fixed paths in order of preference and keeps those that exist, so the first entry is
 * the best one present; outside Linux and BSD the list is empty.
 */
#include "PlatformFonts.h"

juce::Array<juce::File> wideCoverageFontFiles()
{
    juce::Array<juce::File> found;
#if JUCE_LINUX || JUCE_BSD
    // Debian's packages: fonts-droid-fallback, fonts-wqy-microhei, fonts-noto-cjk, fonts-dejavu-core.
    for (const char* path : { "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
                              "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
                              "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
                              "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf" })
        if (juce::File (path).existsAsFile())
            found.add (juce::File (path));
#endif
    return found;
}
