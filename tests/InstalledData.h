#pragma once

// What the set-up command installs, made in this program's own data root: the
// model container and the factory presets generated from it.
#include <JuceHeader.h>
#include "DataFolders.h"
#include "../tools/FactoryKits.h"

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

// A key of what the factory presets are made from: the container, the kit
// description and this program (whose engine renders and levels them).
inline juce::String factoryPresetsKey (const juce::File& container, const juce::File& description)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    juce::MemoryOutputStream key;
    key << juce::MD5 (container).toHexString() << juce::MD5 (description).toHexString()
        << self.getFullPathName() << self.getSize() << self.getLastModificationTime().toMilliseconds();
    return juce::MD5 (key.getMemoryBlock()).toHexString();
}

// The factory presets, made once per build of a test program: every test process
// has a data root of its own, so the set is written into the build folder the
// first time (other processes wait for it) and copied from there.
inline bool installFactoryPresets (juce::String& error)
{
    const auto container = CommonDataFolder.getChildFile ("model.onnx");
    const auto description = factory_kits::descriptionFile (juce::File (PELMORA_SOURCE_DIR));
#ifdef PELMORA_BINARY_DIR
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const auto cacheRoot = juce::File (PELMORA_BINARY_DIR).getChildFile ("factory-presets-cache").getChildFile (self.getFileName());
    const auto key = factoryPresetsKey (container, description);
    const auto cache = cacheRoot.getChildFile (key);
    {
        juce::InterProcessLock lock ("pelmora-factory-presets-" + juce::MD5 (cacheRoot.getFullPathName().toUTF8()).toHexString());
        const juce::InterProcessLock::ScopedLockType held (lock);
        if (! held.isLocked())
        {
            error = "the factory preset cache cannot be locked";
            return false;
        }
        const auto complete = cache.getChildFile ("complete");
        if (! complete.existsAsFile())
        {
            // Sets this program made in an earlier build or from another container are stale.
            cacheRoot.deleteRecursively();
            if (! factory_kits::writeAll (container, description, cache.getChildFile ("Presets"), error))
                return false;
            complete.create();
        }
        FactoryPresetsFolder.getParentDirectory().createDirectory();
        if (! cache.getChildFile ("Presets").copyDirectoryTo (FactoryPresetsFolder))
        {
            error = "cannot copy the factory presets into " + FactoryPresetsFolder.getFullPathName();
            return false;
        }
    }
    return true;
#else
    return factory_kits::writeAll (container, description, FactoryPresetsFolder, error);
#endif
}

// The container and the factory presets generated from it.
inline bool install (juce::String& error)
{
    if (! installContainer (error))
        return false;
    if (FactoryPresetsFolder.getChildFile ("Default.pelmora").existsAsFile())
        return true;
    return installFactoryPresets (error);
}
} // namespace installed_data
