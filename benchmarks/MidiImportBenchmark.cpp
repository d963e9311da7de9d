// Pattern import from a file of note-ons without note-offs (as some drum editors and
// generators write them): the import must stay linear in the number of events, so a
// million notes (3 MB) import in well under a second on the message thread.
#include <benchmark/benchmark.h>
#include "PluginProcessor.h"
#include "TestHelpers.h"

static void BM_ImportNoteOnsWithoutNoteOffs (benchmark::State& state)
{
    const int count = (int) state.range (0);
    const auto file = juce::File (std::getenv ("PELMORA_DATA_ROOT")).getChildFile ("note-on-flood.mid");
    if (! testing_helpers::writeNoteOnFlood (file, count))
    {
        state.SkipWithError ("could not write the file");
        return;
    }
    PelmoraAudioProcessor p;
    for (auto _ : state)
        p.sequencer.importMidiPattern (file.getFullPathName());
    if (! p.sequencer.grid[0][0].on)
        state.SkipWithError ("nothing imported");
    state.counters["file_bytes"] = (double) file.getSize();
    file.deleteFile();
}
BENCHMARK (BM_ImportNoteOnsWithoutNoteOffs)->Arg (10000)->Arg (100000)->Arg (1000000)->Unit (benchmark::kMillisecond);
