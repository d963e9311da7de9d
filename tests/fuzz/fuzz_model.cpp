// A model container file: any bytes at all, loaded as the model runner loads one.
#include "FuzzSupport.h"
#include "Model.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    initialiseFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const auto file = juce::File::createTempFile ("fuzz.onnx");
    file.replaceWithData (data, size);
    auto model = Model::createForFile (file);
    model->run();
    return 0;
}
