// The plug-in state a host hands back: any bytes at all.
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
    processor.setStateInformation (data, (int) size);
    checkParameterValues (processor);
    juce::MemoryBlock out;
    processor.getStateInformation (out);
    return 0;
}
