// A pad-sample file from disk: any bytes at all, read into a pad and written back.
#include "FuzzSupport.h"
#include "PluginProcessor.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    initialiseFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static auto& processor = *new PelmoraAudioProcessor();
    auto& pad = *processor.pads[0];
    if (auto xml = juce::parseXML (juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size)))
    {
        Parameters::readPadXml (*xml, pad);
        Parameters::createPadXml (pad);
    }
    return 0;
}
