// Benchmark entry point: like the tests, every run gets a data root of its own so
// it never reads or writes a real user's folders.
#include <JuceHeader.h>
#include <benchmark/benchmark.h>
#include "OwnDataRoot.h"

#include <cstdlib>
#include <unistd.h>

int main (int argc, char** argv)
{
    if (! own_data_root::ensure (argv, "pelmora-bench"))
        return 2;

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    own_data_root::removeIfOwned();
    return 0;
}
