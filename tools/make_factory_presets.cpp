// make_factory_presets <model.onnx> <kits description> <presets folder>
// Writes the factory presets from an installed model container: "Default.pelmora"
// and every kit of the description (tools/factory-kits.json), each in the
// sub-folder of its style. The same container and description give the same bytes.
#include "FactoryKits.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::cerr << "usage: make_factory_presets <model.onnx> <kits description> <presets folder>\n";
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    juce::String error;
    Model::alertHook = [] (const juce::String& message) { std::cerr << message << "\n"; };
    if (! factory_kits::writeAll (cwd.getChildFile (argv[1]), cwd.getChildFile (argv[2]), cwd.getChildFile (argv[3]), error))
    {
        std::cerr << "make_factory_presets: " << error << "\n";
        return 1;
    }
    return 0;
}
