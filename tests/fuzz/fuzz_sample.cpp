// A pad-sample file from disk: any bytes at all, loaded into a pad through the
// library's own file reader and written back.
#include "FuzzSupport.h"
#include "DataFolders.h"
#include "PluginProcessor.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    initialiseFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = fuzzProcessor();
    static const auto file = SamplesFolder.getChildFile ("fuzz.sample");
    auto& pad = *processor.pads[0];
    file.replaceWithData (data, size);
    processor.parameters.loadSampleIntoPad (file, pad);
    const auto& slot = pad.currentSample();
    for (int i = 0; i < slot.getNumSamples(); ++i)
        if (! std::isfinite (slot.getSample (0, i)))
            __builtin_trap();
    for (int e = 0; e < 4; ++e)
        if (! (pad.envelope[e] >= 0.0f && pad.envelope[e] <= 1.0f))
            __builtin_trap();
    Parameters::createPadXml (pad);
    // Auditions pile up without an audio callback to end them.
    const std::lock_guard<std::mutex> lock (processor.voiceLock);
    processor.liveVoices.clear();
    return 0;
}
