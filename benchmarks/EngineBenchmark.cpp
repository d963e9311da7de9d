// The audio thread against its budget: triggers, the blocks after them and the mix
// of many voices, each as a fraction of the block's real time.
#include <benchmark/benchmark.h>
#include "PluginProcessor.h"
#include "TestHelpers.h"

#include <algorithm>
#include <chrono>
#include <vector>
#include <ctime>

using namespace testing_helpers;
using namespace ParamIndex;

namespace
{
using Clock = std::chrono::steady_clock;

// Wall time on the steady clock, so clock adjustments cannot skew it. It includes any time the
// thread spent waiting for a core, which is why the worst blocks are also measured with
// threadSeconds.
double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

// This thread's CPU time: on a shared machine the worst block otherwise measures the
// scheduler, not the engine.
double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

// A generated-length sample on every pad, pitched and with both filters on.
void preparePitchedFilteredPads (PelmoraAudioProcessor& p, double rate, int blockSize)
{
    p.prepareToPlay (rate, blockSize);
    // The fixed seed gives each run the same noise, so results from separate runs can be compared.
    juce::Random random (3);
    for (int i = 0; i < 8; ++i)
    {
        auto& pad = *p.pads[(size_t) i];
        loadSample (pad, 17152);
        // The noise must go into the slot that activeSlot names after loadSample has sized it. It
        // replaces the loaded content with values from -0.5 up to 0.5.
        auto& slot = pad.slots[(size_t) pad.activeSlot.load()];
        for (int k = 0; k < slot.getNumSamples(); ++k)
            slot.setSample (0, k, random.nextFloat() - 0.5f);
        // Pad 0 gets 3.5, pad 3 gets 0.5, pad 4 gets -0.5 and pad 7 gets -3.5. The half steps keep
        // every pad off zero, so none is left unpitched.
        setParam (p, ParamIndex::pad (pitch, i), 3.5f - (float) i);
        setParam (p, ParamIndex::pad (low, i), 120.0f);
        setParam (p, ParamIndex::pad (high, i), 9000.0f);
        setParam (p, ParamIndex::pad (gain, i), -3.0f);
    }
}

// Notes 36 to 43, one per pad, seven samples apart: a 64-sample block gets them at 0, 7, 14 and so
// on up to 49. The modulo keeps the offsets inside blocks too short for that spacing.
juce::MidiBuffer allPads (int blockSize)
{
    juce::MidiBuffer midi;
    for (int i = 0; i < 8; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, 36 + i, (juce::uint8) 100), (i * 7) % blockSize);
    return midi;
}
} // namespace

static void BM_RenderPitchedFiltered (benchmark::State& state)
{
    PelmoraAudioProcessor p;
    preparePitchedFilteredPads (p, 48000.0, 64);
    for (auto _ : state)
    {
        auto out = p.pads[0]->renderProcessed (false);
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }
    // The rate flag divides the audio seconds rendered by the measured time, and the invert flag
    // turns that over, leaving time spent per second of audio. A 64-sample block lasts 1.333 ms,
    // so a render of 0.4 ms reports 0.3.
    state.counters["of_64_block_48k"] = benchmark::Counter ((double) state.iterations() * 64.0 / 48000.0,
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_RenderPitchedFiltered)->Unit (benchmark::kMicrosecond);

// Eight pads started in one 64-sample block at 96 kHz with Master Pitch -12 st, and
// the blocks that follow while the eight voices sound.
static void BM_EightPadsInOneBlock96k (benchmark::State& state)
{
    constexpr double rate = 96000.0;
    constexpr int blockSize = 64;
    constexpr int blocksAfter = 400;
    const double blockSeconds = blockSize / rate;

    PelmoraAudioProcessor p;
    preparePitchedFilteredPads (p, rate, blockSize);
    setParam (p, masterPitch, -12.0f);
    juce::AudioBuffer<float> buffer (18, blockSize);
    auto trigger = allPads (blockSize);
    juce::MidiBuffer none;

    double triggerTotal = 0.0, triggerWorst = 0.0, afterTotal = 0.0, afterWorst = 0.0;
    double triggerWorstCpu = 0.0, afterWorstCpu = 0.0;
    // Every after-block's CPU time, for the tail below the single worst (which on a
    // shared machine is mostly an interrupt or a neighbour's cache traffic).
    std::vector<double> afterCpu;
    afterCpu.reserve ((size_t) blocksAfter * 4000);
    for (auto _ : state)
    {
        auto start = Clock::now();
        double cpu = threadSeconds();
        p.processBlock (buffer, trigger);
        const double t = secondsSince (start);
        triggerWorstCpu = std::max (triggerWorstCpu, threadSeconds() - cpu);
        triggerTotal += t;
        triggerWorst = std::max (triggerWorst, t);
        for (int b = 0; b < blocksAfter; ++b)
        {
            start = Clock::now();
            cpu = threadSeconds();
            p.processBlock (buffer, none);
            const double a = secondsSince (start);
            const double aCpu = threadSeconds() - cpu;
            afterWorstCpu = std::max (afterWorstCpu, aCpu);
            if (afterCpu.size() < afterCpu.capacity())
                afterCpu.push_back (aCpu);
            afterTotal += a;
            afterWorst = std::max (afterWorst, a);
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        state.PauseTiming();
        {
            const std::lock_guard<std::mutex> lock (p.voiceLock);
            p.liveVoices.clear();
        }
        state.ResumeTiming();
    }
    const double n = (double) state.iterations();
    state.counters["trigger_block"] = triggerTotal / n / blockSeconds;
    state.counters["trigger_block_worst"] = triggerWorst / blockSeconds;
    state.counters["after_block"] = afterTotal / (n * blocksAfter) / blockSeconds;
    state.counters["after_block_worst"] = afterWorst / blockSeconds;
    state.counters["trigger_block_worst_cpu"] = triggerWorstCpu / blockSeconds;
    state.counters["after_block_worst_cpu"] = afterWorstCpu / blockSeconds;
    if (! afterCpu.empty())
    {
        const auto at = afterCpu.begin() + (std::ptrdiff_t) ((double) afterCpu.size() * 0.999);
        std::nth_element (afterCpu.begin(), at, afterCpu.end());
        state.counters["after_block_p999_cpu"] = *at / blockSeconds;
    }
}
BENCHMARK (BM_EightPadsInOneBlock96k)->Unit (benchmark::kMillisecond);

// 64 voices sounding on nine buses at 48 kHz, at the host's smallest and largest
// common blocks. args: block size, and 1 for pitched and filtered pads.
static void BM_Mix64VoicesNineBuses (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    const int blockSize = (int) state.range (0);
    const bool effects = state.range (1) != 0;

    PelmoraAudioProcessor p;
    if (effects)
        preparePitchedFilteredPads (p, rate, blockSize);
    else
    {
        p.prepareToPlay (rate, blockSize);
        for (auto& pad : p.pads)
            loadSample (*pad, 17152, 0.25f);
    }
    // Eight voices for each of the eight pads. The loop below then edits the voices directly,
    // giving a mix that triggering alone would not set up.
    for (int v = 0; v < 64; ++v)
        p.triggerPad (*p.pads[(size_t) (v % 8)], 100, false);
    int v = 0;
    for (auto& voice : p.liveVoices)
    {
        // Buses 0 to 8 in turn. As 64 is 7 * 9 + 1, bus 0 gets eight voices and the others seven.
        voice.bus = v % 9;
        voice.releasing = v % 4 == 0;
        voice.releaseCoefficient = 0.99999f;
        // The start positions all differ (0, 211, 422, and 9 for voice 19), so the voices do not
        // all reach their rewind point in the same block.
        voice.position = (v * 211) % 4000;
        ++v;
    }

    juce::AudioBuffer<float> buffer (18, blockSize);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        p.processBlock (buffer, midi);
        // Keep all 64 voices sounding.
        for (auto& voice : p.liveVoices)
            if (voice.position > voice.length - 2 * blockSize)
            {
                // A voice is rewound while it still has almost two blocks left, before a block can
                // run past its end. The releasing flag is saved around resetState so that sixteen
                // of the 64 voices stay in release throughout.
                const bool releasing = voice.releasing;
                voice.resetState();
                voice.releasing = releasing;
            }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    // With fewer voices the figure would describe a lighter load, so it is reported as an error
    // instead.
    if (p.liveVoices.size() != 64)
        state.SkipWithError ("voices ended");
    state.counters["of_real_time"] = benchmark::Counter ((double) state.iterations() * blockSize / rate,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_Mix64VoicesNineBuses)->Args ({ 64, 0 })->Args ({ 2048, 0 })->Args ({ 64, 1 })->Args ({ 2048, 1 })
    ->Unit (benchmark::kMicrosecond);
