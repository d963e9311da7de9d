#pragma once

// What the set-up command installs, made in this program's own data root: the
// model container and the factory default preset generated from it.
#include <JuceHeader.h>
#include "DataFolders.h"
#include "../tools/FactoryDefaultPreset.h"

namespace installed_data
{
// False, with the reason, when either could not be made.
inline bool install (juce::String& error)
{
    const auto container = CommonDataFolder.getChildFile ("model.onnx");
    const auto preset = FactoryPresetsFolder.getChildFile ("Default.pelmora");
    if (container.existsAsFile() && preset.existsAsFile())
        return true;
    CommonDataFolder.createDirectory();
    juce::ChildProcess python;
    if (! python.start (juce::StringArray { "/usr/bin/python3", juce::String (PELMORA_SOURCE_DIR) + "/tools/pelmora_models.py",
                                            "container", container.getFullPathName() }))
    {
        error = "python did not start";
        return false;
    }
    const auto output = python.readAllProcessOutput();
    if (! python.waitForProcessToFinish (300000) || python.getExitCode() != 0)
    {
        error = output;
        return false;
    }
    FactoryPresetsFolder.createDirectory();
    return factory_default::write (container, preset, error);
}
} // namespace installed_data
