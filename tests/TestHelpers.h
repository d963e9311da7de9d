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

// A one-track MIDI file (480 ticks per quarter) of `count` note-ons without a single
// note-off, spread evenly over 16 sixteenth steps: note i is 36 + i % 8 with velocity
// 1 + (i / 8) % 127 on step i * 16 / count. Written byte by byte: a million notes are 3 MB.
inline int floodStep (int i, int count) { return (int) ((juce::int64) i * 16 / count); }
inline int floodVelocity (int i) { return 1 + (i / 8) % 127; }

inline bool writeNoteOnFlood (const juce::File& file, int count)
{
    juce::MemoryOutputStream track;
    int step = 0;
    for (int i = 0; i < count; ++i)
    {
        const int s = floodStep (i, count);
        track.writeByte ((char) ((s - step) * 120)); // one byte while under 128
        step = s;
        if (i == 0)
            track.writeByte ((char) 0x90); // running status from here on
        track.writeByte ((char) (36 + i % 8));
        track.writeByte ((char) floodVelocity (i));
    }
    track.write ("\x00\xff\x2f\x00", 4);

    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.failedToOpen())
        return false;
    out.write ("MThd", 4);
    out.writeIntBigEndian (6);
    out.writeShortBigEndian (0);
    out.writeShortBigEndian (1);
    out.writeShortBigEndian (480);
    out.write ("MTrk", 4);
    out.writeIntBigEndian ((int) track.getDataSize());
    out.write (track.getData(), track.getDataSize());
    out.flush();
    return out.getStatus().wasOk();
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
