#pragma once

// What the set-up command installs, made in this program's own data root: the
// model container and the factory default preset generated from it.
#include <JuceHeader.h>
#include "DataFolders.h"
#include "../tools/FactoryDefaultPreset.h"

namespace installed_data
{
// The model container the set-up command installs; false, with the reason, when it
// could not be made.
inline bool installContainer (juce::String& error)
{
    const auto container = CommonDataFolder.getChildFile ("model.onnx");
    if (container.existsAsFile())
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
    return true;
}

// The container and the factory default preset generated from it.
inline bool install (juce::String& error)
{
    const auto preset = FactoryPresetsFolder.getChildFile ("Default.pelmora");
    if (! installContainer (error))
        return false;
    if (preset.existsAsFile())
        return true;
    FactoryPresetsFolder.createDirectory();
    return factory_default::write (CommonDataFolder.getChildFile ("model.onnx"), preset, error);
}
} // namespace installed_data
