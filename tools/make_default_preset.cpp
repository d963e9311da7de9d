// make_default_preset <model.onnx> <Default.pelmora>
// Writes the factory default preset from an installed model container.
#include "FactoryDefaultPreset.h"

#include <iostream>

// Exit codes tell callers what happened: 2 for a wrong argument count, 1 for a failed write, 0 for
// success.
int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: make_default_preset <model.onnx> <Default.pelmora>\n";
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    juce::String error;
    // Installed before the write so that messages raised through the hook during it reach stderr.
    Model::alertHook = [] (const juce::String& message) { std::cerr << message << "\n"; };
    if (! factory_default::write (cwd.getChildFile (argv[1]), cwd.getChildFile (argv[2]), error))
    {
        std::cerr << "make_default_preset: " << error << "\n";
        return 1;
    }
    return 0;
}
