// Trigger-time rendering and voice mixing, against the audio thread's budget.
#include <benchmark/benchmark.h>
#include "PluginProcessor.h"
#include "TestHelpers.h"

using namespace testing_helpers;
using namespace ParamIndex;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 64;
constexpr double blockSeconds = blockSize / rate; // 1.33 ms

// A generated-length sample on pad 0, pitched and with both filters on.
void preparePitchedFilteredPad (PelmoraAudioProcessor& p)
{
    p.prepareToPlay (rate, blockSize);
    auto& pad = *p.pads[0];
    loadSample (pad, 17152);
    auto& slot = pad.slots[(size_t) pad.activeSlot.load()];
    juce::Random random (3);
    for (int i = 0; i < slot.getNumSamples(); ++i)
        slot.setSample (0, i, random.nextFloat() - 0.5f);
    setParam (p, ParamIndex::pad (pitch, 0), 3.5f);
    setParam (p, ParamIndex::pad (low, 0), 120.0f);
    setParam (p, ParamIndex::pad (high, 0), 9000.0f);
    setParam (p, ParamIndex::pad (gain, 0), -3.0f);
}

void fractionOf (benchmark::State& state, double budgetSeconds, const char* name)
{
    state.counters[name] = benchmark::Counter ((double) state.iterations() * budgetSeconds,
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

static void BM_RenderPitchedFiltered (benchmark::State& state)
{
    PelmoraAudioProcessor p;
    preparePitchedFilteredPad (p);
    for (auto _ : state)
    {
        auto out = p.pads[0]->renderProcessed (false);
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }
    fractionOf (state, blockSeconds, "of_64_block");
}
BENCHMARK (BM_RenderPitchedFiltered)->Unit (benchmark::kMicrosecond);

static void BM_EightPitchedFilteredTriggers (benchmark::State& state)
{
    PelmoraAudioProcessor p;
    preparePitchedFilteredPad (p);
    for (auto _ : state)
    {
        for (int i = 0; i < 8; ++i)
            p.triggerPad (*p.pads[0], 100, false);
        state.PauseTiming();
        p.liveVoices.clear();
        state.ResumeTiming();
    }
    fractionOf (state, blockSeconds, "of_64_block");
}
BENCHMARK (BM_EightPitchedFilteredTriggers)->Unit (benchmark::kMicrosecond);

static void BM_Mix64VoicesNineBuses (benchmark::State& state)
{
    PelmoraAudioProcessor p;
    p.prepareToPlay (rate, blockSize);
    for (int v = 0; v < 64; ++v)
    {
        Voice voice;
        voice.samples.assign (48000, 0.25f);
        voice.bus = v % 9;
        voice.setPanAngle (0.3f + 0.01f * (float) v);
        voice.releasing = v % 4 == 0;
        voice.releaseCoefficient = 0.99999f;
        p.liveVoices.push_back (std::move (voice));
    }
    juce::AudioBuffer<float> buffer (18, blockSize);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        p.processBlock (buffer, midi);
        // Keep all 64 voices sounding.
        for (auto& v : p.liveVoices)
            if (v.position > 40000)
                v.position = 0;
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    if (p.liveVoices.size() != 64)
        state.SkipWithError ("voices ended");
    fractionOf (state, blockSeconds, "of_real_time");
}
BENCHMARK (BM_Mix64VoicesNineBuses)->Unit (benchmark::kMicrosecond);
