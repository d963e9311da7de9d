// Benchmark entry point: like the tests, benchmarks run with a data root of their
// own, so exports and settings never land in a real user's folders.
#include <JuceHeader.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <unistd.h>

int main (int argc, char** argv)
{
    if (std::getenv ("PELMORA_DATA_ROOT") == nullptr)
    {
        // The data folders are fixed at static initialisation: set the root, then
        // start this program again so they see it.
        char root[] = "/tmp/pelmora-bench-XXXXXX";
        if (mkdtemp (root) == nullptr)
            return 2;
        setenv ("PELMORA_DATA_ROOT", root, 1);
        setenv ("PELMORA_DATA_ROOT_OWNED", "1", 1);
        execv ("/proc/self/exe", argv);
        return 2;
    }

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        benchmark::Initialize (&argc, argv);
        if (benchmark::ReportUnrecognizedArguments (argc, argv))
            result = 1;
        else
            benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    if (std::getenv ("PELMORA_DATA_ROOT_OWNED") != nullptr)
        juce::File (std::getenv ("PELMORA_DATA_ROOT")).deleteRecursively();
    return result;
}
