// A preset file in the user presets folder: any bytes at all, loaded as the preset
// browser loads one.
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
    UserPresetsFolder.createDirectory();
    UserPresetsFolder.getChildFile ("fuzz.pelmora").replaceWithData (data, size);
    processor.parameters.loadPreset (PresetInfo ("fuzz", "fuzz.pelmora", {}, 120, false), processor,
                                     processor.parameterTree);
    checkParameterValues (processor);
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return 0;
}
