#pragma once

#include <JuceHeader.h>
#include "PluginProcessor.h"
#include "Tables.h"

namespace testing_helpers
{
// Sets a parameter by ParameterIDs index to a plain (unnormalised) value.
inline void setParam (PelmoraAudioProcessor& p, int index, float plainValue)
{
    auto* param = p.getParameter (index);
    param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}

// Puts a known sample straight into a pad's current slot.
inline void loadSample (Pad& pad, int numSamples, float value = 0.5f)
{
    auto& slot = pad.slots[(size_t) pad.activeSlot.load()];
    slot.setSize (1, numSamples);
    for (int i = 0; i < numSamples; ++i)
        slot.setSample (0, i, value);
}

// Runs an outside tool (no shell); true when it ran and exited with 0.
inline bool runTool (const juce::StringArray& command, int timeoutMs = 60000)
{
    juce::ChildProcess process;
    if (! process.start (command))
        return false;
    process.readAllProcessOutput();
    return process.waitForProcessToFinish (timeoutMs) && process.getExitCode() == 0;
}

// A play head whose answers the test sets.
struct FakePlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        return info;
    }
    bool hasPosition = true;
    PositionInfo info;
};
} // namespace testing_helpers
