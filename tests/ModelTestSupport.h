#pragma once

// Shared by the model tests: probe containers written by the project's own
// container tool, and numpy references from tests/model_reference.py.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "CrashReport.h"
#include "Model.h"

#include <map>
#include <memory>

#include <vector>

namespace model_testing
{
inline juce::File scratchFolder()
{
    static const juce::File folder = []
    {
        auto f = juce::File (juce::SystemStats::getEnvironmentVariable ("PELMORA_DATA_ROOT", "/tmp"))
                     .getChildFile ("model-tests");
        f.createDirectory();
        return f;
    }();
    return folder;
}

// Runs python with the given arguments; fails the test on a non-zero exit.
inline bool runPython (const juce::StringArray& args)
{
    juce::StringArray command { PELMORA_PYTHON };
    command.addArray (args);
    juce::ChildProcess process;
    if (! process.start (command))
        return false;
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    const bool ok = process.getExitCode() == 0;
    EXPECT_TRUE (ok) << command.joinIntoString (" ") << "\n" << output;
    return ok;
}

// The probe containers (probes, loud, quiet, wrongshape, bad7, extra, short).
inline juce::File probe (const juce::String& name)
{
    static const bool written = runPython ({ juce::String (PELMORA_SOURCE_DIR) + "/tools/pelmora_models.py",
                                             "probes", scratchFolder().getChildFile ("probes").getFullPathName() });
    EXPECT_TRUE (written);
    return scratchFolder().getChildFile ("probes").getChildFile (name + ".onnx");
}

// A loaded runner over one probe container, kept for the whole test program.
inline Model& loadedProbe (const juce::String& name)
{
    static std::map<juce::String, std::unique_ptr<Model>> models;
    auto& m = models[name];
    if (m == nullptr)
    {
        m = Model::createForFile (probe (name));
        m->ensureLoaded();
        while (m->isThreadRunning())
            juce::Thread::sleep (2);
    }
    return *m;
}

inline juce::File scratchFile (const juce::String& name) { return scratchFolder().getChildFile (name); }

inline void writeFloats (const juce::File& file, const std::vector<float>& values)
{
    file.deleteFile();
    file.appendData (values.data(), values.size() * sizeof (float));
}

inline std::vector<double> readDoubles (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    std::vector<double> values (block.getSize() / sizeof (double));
    memcpy (values.data(), block.getData(), values.size() * sizeof (double));
    return values;
}

// Runs one command of the numpy reference script and returns its output array.
inline std::vector<double> reference (juce::StringArray args)
{
    static int counter = 0;
    const auto out = scratchFile ("reference-" + juce::String (++counter) + ".f64");
    args.insert (0, juce::String (PELMORA_SOURCE_DIR) + "/tests/model_reference.py");
    args.add (out.getFullPathName());
    if (! runPython (args))
        return {};
    return readDoubles (out);
}

inline juce::int64 crashReportSize()
{
    getCrashReportFile().getParentDirectory().createDirectory();
    return getCrashReportFile().getSize();
}
} // namespace model_testing
