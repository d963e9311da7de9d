// Export of the pattern as an audio loop: a 64-step "1/16" pattern at 60 bpm and
// 48 kHz is 16 s of audio. Reports the export's speed as a multiple of real time.
#include <benchmark/benchmark.h>
#include "PluginProcessor.h"
#include "TestHelpers.h"

#include <cmath>

namespace
{
void fillPads (PelmoraAudioProcessor& p)
{
    // Generated samples are 17152 samples long at 44100 Hz; a decaying tone stands in.
    for (auto& pad : p.pads)
    {
        auto& slot = pad->slots[(size_t) pad->activeSlot.load()];
        slot.setSize (1, 17152);
        for (int i = 0; i < slot.getNumSamples(); ++i)
            slot.setSample (0, i, 0.5f * std::exp (-i / 3000.0f) * std::sin (0.05f * (float) (i * (pad->index + 1))));
    }
}

void fillPattern (Sequencer& seq)
{
    seq.setLength (64);
    for (int s = 0; s < 64; ++s)
        for (int p = 0; p < 8; ++p)
        {
            auto& c = seq.grid[s][p];
            c.on = (s + p) % (p + 2) == 0 || p == 2;
            c.velocity = 60 + (s * 7 + p * 13) % 60;
            c.repeatTimes = (s % 8 == 3) ? 4 : 1;
            c.repeatRate = s % 3;
        }
}
} // namespace

static void BM_AudioLoopExport64Steps60Bpm (benchmark::State& state)
{
    PelmoraAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    p.parameters.currentPreset.bpm = 60;
    p.parameters.presetBpm = 60;
    fillPads (p);
    fillPattern (p.sequencer);
    const double loopSeconds = 64 * 1.0 * 0.25;

    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        auto paths = p.sequencer.exportFiles (0);
        seconds += (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
        if (paths.isEmpty())
            state.SkipWithError ("export failed");
        benchmark::DoNotOptimize (paths);
        // Exports within one second are numbered, not replaced: keep the folder as a user's is.
        for (const auto& path : paths)
            juce::File (path).deleteFile();
    }
    state.counters["realtime_x"] = loopSeconds * (double) state.iterations() / seconds;
}
BENCHMARK (BM_AudioLoopExport64Steps60Bpm)->Unit (benchmark::kMillisecond);

static void BM_MidiPatternExport64Steps (benchmark::State& state)
{
    PelmoraAudioProcessor p;
    p.parameters.currentPreset.bpm = 60;
    p.parameters.presetBpm = 60;
    fillPattern (p.sequencer);
    for (auto _ : state)
    {
        const auto paths = p.sequencer.exportFiles (1);
        benchmark::DoNotOptimize (paths);
        state.PauseTiming();
        for (const auto& path : paths)
            juce::File (path).deleteFile();
        state.ResumeTiming();
    }
}
BENCHMARK (BM_MidiPatternExport64Steps)->Unit (benchmark::kMillisecond);
