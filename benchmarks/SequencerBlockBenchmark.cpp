// A block of the engine while the sequencer plays an empty pattern: what the
// sequencer's own stepping costs per block, with no voice to mix.
#include <benchmark/benchmark.h>
#include "PluginProcessor.h"

static void BM_SequencerPlayingBlock (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    const double rate = blockSize > 256 ? 96000.0 : 48000.0;
    PelmoraAudioProcessor p;
    p.prepareToPlay (rate, blockSize);
    p.parameters.presetBpm = 120;
    p.sequencer.start (true);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        p.process (buffer.getArrayOfWritePointers(), 1, blockSize, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    p.sequencer.stop();
    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK (BM_SequencerPlayingBlock)->Arg (64)->Arg (1024)->Unit (benchmark::kMicrosecond);
