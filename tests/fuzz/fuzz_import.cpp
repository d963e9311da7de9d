// Audio file bytes imported into a pad. The first byte picks the file's extension,
// so every registered reader sees damaged input of its own format.
#include "FuzzSupport.h"
#include "PluginProcessor.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    initialiseFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = fuzzProcessor();
    static const char* const extensions[] = { ".wav", ".aiff", ".flac", ".ogg", ".mp3" };
    if (size < 1)
        return 0;
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile (juce::String ("fuzz-import") + extensions[data[0] % 5]);
    file.replaceWithData (data + 1, size - 1);
    processor.pads[0]->importSample (file, (data[0] & 0x80) != 0);
    const auto& slot = processor.pads[0]->currentSample();
    for (int i = 0; i < slot.getNumSamples(); ++i)
        if (! std::isfinite (slot.getSample (0, i)) || std::abs (slot.getSample (0, i)) > 4.0f)
            __builtin_trap();
    file.deleteFile();
    return 0;
}
