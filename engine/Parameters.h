#pragma once

#include <JuceHeader.h>
#include <atomic>

// Skeleton: the preset library, favourites and sample library land here.
class Parameters : public juce::Thread
{
public:
    Parameters();
    ~Parameters() override;

    void run() override {}

    std::atomic<bool> modified { false };
    std::atomic<bool> hostPlaying { false };
    std::atomic<double> hostBpm { 120.0 };
    std::atomic<double> sampleRate { 44100.0 };
    // Until the preset library lands: the name and tempo (whole bpm) of the current preset.
    struct
    {
        juce::String name { "Default" };
        int bpm = 120;
    } currentPreset;
};
