#pragma once

#include <JuceHeader.h>
#include "FileExporter.h"
#include <atomic>
#include <mutex>
#include <vector>

class Core;

// One cell of the grid: one step of one pad.
struct StepCell
{
    bool on = false;
    int velocity = 90;
    int repeatTimes = 1;
    int repeatVelocity = 0;
    int repeatRate = 0;
};

// One note repeat waiting to be played.
struct RepeatEvent
{
    double elapsed = 0.0;
    double delay = 0.0;
    int pad = 0;
    int velocity = 90;
};

// Skeleton: the step sequencer's timing lands with the sequencer work.
class Sequencer : public juce::ChangeBroadcaster, public FileExporter
{
public:
    static constexpr int maxSteps = 64;

    explicit Sequencer (Core& core);
    ~Sequencer() override;

    void advance() {}
    void start (bool fromStart);
    void stop();
    void setRate (int rateIndex);
    void setLength (int steps);
    void setHostSync (bool on);
    void followHostPosition (double ppq);
    void clearPattern();
    void importMidiPattern (const juce::String& path);
    juce::StringArray exportFiles (int mode) override;

    Core& core;
    std::atomic<bool> playing { false };
    std::atomic<bool> hostSync { false };
    std::atomic<int> editMode { 0 };
    std::atomic<int> rateIndex { 1 };
    std::atomic<double> stepLength { 0.25 };
    std::atomic<int> length { 16 };
    std::atomic<double> position { 0.0 };
    std::atomic<int> stepCounter { 0 };
    StepCell grid[maxSteps][8];
    std::vector<RepeatEvent> pendingRepeats;
    std::mutex lock;
};
