// Our widget names match JUCE's; keep the juce namespace explicit here.
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include "EditorImages.h"

#if PELMORA_HAS_BINARY_DATA
 #include <BinaryData.h>
#endif

namespace
{
// Maps each Picture value to an embedded file: get() takes the file name from this table, has
// findResource() find the bytes, and hands them to JUCE's image cache for decoding. Rows must
// stand in the order of the Picture enum, because getInfo() uses the enum value as an index. A row
// too many stops the build, but a row too few leaves a zero-filled entry with a null file name at
// the end. The height covers the stacked states together, so play_toggle.png, 232 high with 4
// rows, has states 58 pixels high.
const EditorImages::Info pictures[EditorImages::numPictures] = {
    { "header_background.png",          2000, 131, 1 },
    { "logo.png",                        285,  57, 1 },
    { "drum_kit_toggle.png",             184, 232, 4 },
    { "generate_kit_pad.png",             50, 150, 3 },
    { "generate_kit_sequencer.png",       50, 150, 3 },
    { "play_toggle.png",                  58, 232, 4 },
    { "previous_arrow.png",               19,  57, 3 },
    { "next_arrow.png",                   19,  57, 3 },
    { "save_preset.png",                  26,  78, 3 },
    { "export_kit.png",                   28,  93, 3 },
    { "settings.png",                     30,  93, 3 },
    { "pad_lock_toggle.png",              20, 112, 4 },
    { "pad_generate.png",                 24,  66, 3 },
    { "pad_swap_badge.png",               79,  27, 1 },
    { "pad_copy_badge.png",               79,  27, 1 },
    { "pad_strip_background.png",       1958, 628, 1 },
    { "pad_strip_browser_button.png",    247, 174, 3 },
    { "pad_strip_load_button.png",       248, 174, 3 },
    { "pad_strip_drag_button.png",       248, 174, 3 },
    { "generate_icon.png",                24,  22, 1 },
    { "sample_browser_background.png",   820, 669, 1 },
    { "sample_browser_search.png",        15,  15, 1 },
    { "sample_browser_close.png",         13,  24, 3 },
    { "delete_button.png",                22,  66, 3 },
    { "preset_browser_background.png", 1958, 628, 1 },
    { "preset_browser_close.png",         25,  45, 3 },
    { "preset_play_toggle.png",           36, 144, 4 },
    { "favourite_toggle.png",             22,  80, 4 },
    { "sequencer_background.png",       1958, 628, 1 },
    { "folder_reveal.png",                27,  60, 3 },
    { "drag_to_host.png",                 21,  20, 1 },
};
} // namespace

const EditorImages::Info& EditorImages::getInfo (Picture p)
{
    jassert (p >= 0 && p < numPictures);
    // The assertion above stops debug builds alone. The clamp keeps the index inside the table
    // elsewhere, so numPictures gives the last row.
    return pictures[juce::jlimit (0, numPictures - 1, (int) p)];
}

const char* EditorImages::findResource (const char* fileName, int& numBytes)
{
    // Zeroed first, so a failed search reports 0 bytes along with nullptr.
    numBytes = 0;
#if PELMORA_HAS_BINARY_DATA
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const char* name = BinaryData::namedResourceList[i];
        // Resource names are turned into C++ identifiers, so the match uses the original file
        // name, upper and lower case included.
        if (juce::String (BinaryData::getNamedResourceOriginalFilename (name)) == fileName)
            return BinaryData::getNamedResource (name, numBytes);
    }
#else
    juce::ignoreUnused (fileName);
#endif
    return nullptr;
}

juce::Image EditorImages::get (Picture p)
{
    int size = 0;
    if (const char* data = findResource (getInfo (p).fileName, size))
        return juce::ImageCache::getFromMemory (data, size);
    return {};
}
