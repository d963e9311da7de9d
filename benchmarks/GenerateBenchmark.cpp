// Generation with the probe models: one pad, and eight pads at once.
#include <JuceHeader.h>
#include <benchmark/benchmark.h>

#include "Model.h"

#include <thread>

namespace
{
// Built on the first call and shared by both benchmarks. Each fetches it before its loop, so
// neither the script nor the load is timed.
Model& probeModel()
{
    static std::unique_ptr<Model> model = []
    {
        const auto folder = juce::File::createTempFile ("pelmora-bench-probes");
        juce::ChildProcess python;
        python.start (juce::StringArray { "/usr/bin/python3", juce::String (PELMORA_SOURCE_DIR) + "/tools/pelmora_models.py",
                                          "probes", folder.getFullPathName() });
        python.waitForProcessToFinish (120000);
        auto m = Model::createForFile (folder.getChildFile ("probes.onnx"));
        m->ensureLoaded();
        // Generation must not start while the model's thread is still running, so this polls until
        // it ends.
        while (m->isThreadRunning())
            juce::Thread::sleep (2);
        return m;
    }();
    return *model;
}

void BM_GenerateProbe (benchmark::State& state)
{
    auto& model = probeModel();
    juce::AudioBuffer<float> target;
    std::vector<float> latent;
    for (auto _ : state)
        benchmark::DoNotOptimize (model.generate (target, latent, 0.5f, (int) state.range (0)));
}
BENCHMARK (BM_GenerateProbe)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->UseRealTime();

void BM_GenerateProbeEightPads (benchmark::State& state)
{
    auto& model = probeModel();
    // Each thread has a buffer and a latent of its own, sized before any thread starts; only the
    // model is shared.
    std::vector<juce::AudioBuffer<float>> targets (8);
    std::vector<std::vector<float>> latents (8);
    for (auto _ : state)
    {
        std::vector<std::thread> threads;
        for (int p = 0; p < 8; ++p)
            threads.emplace_back ([&, p] { model.generate (targets[(size_t) p], latents[(size_t) p], 0.5f, p); });
        for (auto& t : threads)
            t.join();
    }
}
// Real time is needed because the work runs on the spawned threads, and the main thread's CPU time
// would leave it out.
BENCHMARK (BM_GenerateProbeEightPads)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace
