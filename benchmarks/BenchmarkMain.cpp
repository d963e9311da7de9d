// Benchmark entry point: like the tests, every run gets a data root of its own so
// it never reads or writes a real user's folders.
#include <JuceHeader.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <unistd.h>

int main (int argc, char** argv)
{
    if (std::getenv ("PELMORA_DATA_ROOT") == nullptr)
    {
        char root[] = "/tmp/pelmora-bench-XXXXXX";
        if (mkdtemp (root) == nullptr)
            return 2;
        setenv ("PELMORA_DATA_ROOT", root, 1);
        setenv ("PELMORA_DATA_ROOT_OWNED", "1", 1);
        execv ("/proc/self/exe", argv);
        return 2;
    }

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    if (std::getenv ("PELMORA_DATA_ROOT_OWNED") != nullptr)
        juce::File (std::getenv ("PELMORA_DATA_ROOT")).deleteRecursively();
    return 0;
}
