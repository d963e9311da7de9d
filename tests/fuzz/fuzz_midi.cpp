// A MIDI file dropped on the step grid: any bytes at all.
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
    static const auto file = juce::File::createTempFile ("fuzz.mid");
    file.replaceWithData (data, size);
    processor.sequencer.importMidiPattern (file.getFullPathName());
    const int length = processor.sequencer.length;
    if (length < 1 || length > Sequencer::maxSteps)
        __builtin_trap();
    return 0;
}
