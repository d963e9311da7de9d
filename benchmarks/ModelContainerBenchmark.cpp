// The procedural model container: loading all nineteen sessions, one
// generation per kind and style, and one variation of 1 and 10 steps.
#include <JuceHeader.h>
#include <benchmark/benchmark.h>

#include "Model.h"

namespace
{
juce::File container()
{
    static const juce::File file = []
    {
        auto f = juce::File::createTempFile ("pelmora-bench-model.onnx");
        juce::ChildProcess python;
        python.start (juce::StringArray { "/usr/bin/python3", juce::String (PELMORA_SOURCE_DIR) + "/tools/pelmora_models.py",
                                          "container", f.getFullPathName() });
        python.waitForProcessToFinish (300000);
        return f;
    }();
    return file;
}

void waitForLoad (Model& m)
{
    while (m.isThreadRunning())
        juce::Thread::sleep (1);
}

Model& loadedModel()
{
    static std::unique_ptr<Model> model = []
    {
        auto m = Model::createForFile (container());
        m->ensureLoaded();
        waitForLoad (*m);
        return m;
    }();
    return *model;
}

void BM_LoadContainer (benchmark::State& state)
{
    const auto file = container();
    for (auto _ : state)
    {
        auto m = Model::createForFile (file);
        m->ensureLoaded();
        waitForLoad (*m);
        benchmark::DoNotOptimize (m->loaded.load());
    }
    state.counters["MB"] = (double) file.getSize() / (1024.0 * 1024.0);
}
BENCHMARK (BM_LoadContainer)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (5);

void BM_GenerateKind (benchmark::State& state)
{
    auto& model = loadedModel();
    juce::AudioBuffer<float> target;
    std::vector<float> latent;
    model.generate (target, latent, 1.0f, (int) state.range (0)); // first run of a session
    for (auto _ : state)
        benchmark::DoNotOptimize (model.generate (target, latent, 1.0f, (int) state.range (0)));
}
BENCHMARK (BM_GenerateKind)->DenseRange (0, 12)->DenseRange (14, 17)->Unit (benchmark::kMillisecond)->UseRealTime();

void BM_Variation (benchmark::State& state)
{
    auto& model = loadedModel();
    juce::AudioBuffer<float> source;
    std::vector<float> latent;
    model.generate (source, latent, 1.0f, 1);
    source.setSize (1, 16384, true);
    for (auto _ : state)
    {
        juce::AudioBuffer<float> target (source);
        benchmark::DoNotOptimize (model.generateVariation (target, (int) state.range (0)));
    }
}
BENCHMARK (BM_Variation)->Arg (1)->Arg (10)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace
