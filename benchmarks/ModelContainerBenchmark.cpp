// The procedural model container: loading all nineteen sessions, one
// generation per kind and style, a kit of eight at once, one variation of 1 and
// 10 steps (and the default 3) and its two models alone, and the graphs against
// a plain numpy evaluation of them.
#include <JuceHeader.h>
#include <benchmark/benchmark.h>

#include "Model.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include <sys/resource.h>
#include <time.h>

namespace
{
// Runs the script once, on the first call, and waits up to five minutes for it. Later calls return
// the same path, so the load benchmark, the shared model and the numpy comparison all use one
// file.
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

// Call it after ensureLoaded: with no thread running it returns at once. Polling can add about a
// millisecond to a measured load.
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
    // Fetched before the loop so that writing the container is not timed. Each iteration then
    // builds a new Model, and destroying that model at the end of the scope is part of the
    // measured time.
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
// Index 13 is left out: the two ranges cover 0 to 12 and 14 to 17, one benchmark for each.
BENCHMARK (BM_GenerateKind)->DenseRange (0, 12)->DenseRange (14, 17)->Unit (benchmark::kMillisecond)->UseRealTime();

void BM_Variation (benchmark::State& state)
{
    auto& model = loadedModel();
    juce::AudioBuffer<float> source;
    std::vector<float> latent;
    model.generate (source, latent, 1.0f, 1);
    // Passing true keeps the generated audio while the buffer is set to 16384 samples.
    source.setSize (1, 16384, true);
    for (auto _ : state)
    {
        // A fresh copy for each iteration, so whatever a variation writes to its buffer does not
        // become the source of the next. The copy is inside the measured time.
        juce::AudioBuffer<float> target (source);
        benchmark::DoNotOptimize (model.generateVariation (target, (int) state.range (0)));
    }
}
BENCHMARK (BM_Variation)->Arg (1)->Arg (3)->Arg (10)->Unit (benchmark::kMillisecond)->UseRealTime();

// The two models of a variation on their own: one denoiser run (a variation makes
// one per step) and the vocoder's one run.
void BM_VariationModel (benchmark::State& state)
{
    auto& model = loadedModel();
    const bool vocoder = state.range (0) == ModelIndex::vocoder;
    auto& session = *model.sessions[(size_t) state.range (0)];
    std::vector<float> in (4096, -0.5f), out (vocoder ? 16384 : 4096);
    int64_t timestep = 180;
    auto memory = Ort::MemoryInfo::CreateCpu (OrtDeviceAllocator, OrtMemTypeCPU);
    const int64_t melShape[] = { 1, 1, 32, 128 }, vocoderIn[] = { 1, 128, 32 }, vocoderOut[] = { 1, 1, 16384 }, stepShape[] = { 1 };
    Ort::AllocatorWithDefaultOptions allocator;
    auto outName = session.GetOutputNameAllocated (0, allocator);
    const char* outNames[] = { outName.get() };
    for (auto _ : state)
    {
        auto output = Ort::Value::CreateTensor<float> (memory, out.data(), out.size(), vocoder ? vocoderOut : melShape, vocoder ? 3 : 4);
        if (vocoder)
        {
            const char* inNames[] = { "input.1" };
            auto input = Ort::Value::CreateTensor<float> (memory, in.data(), in.size(), vocoderIn, 3);
            session.Run (Ort::RunOptions { nullptr }, inNames, &input, 1, outNames, &output, 1);
        }
        else
        {
            const char* inNames[] = { "x.1", "timesteps" };
            std::array<Ort::Value, 2> inputs { Ort::Value::CreateTensor<float> (memory, in.data(), in.size(), melShape, 4),
                                               Ort::Value::CreateTensor<int64_t> (memory, &timestep, 1, stepShape, 1) };
            session.Run (Ort::RunOptions { nullptr }, inNames, inputs.data(), 2, outNames, &output, 1);
        }
        benchmark::DoNotOptimize (out.data());
    }
}
BENCHMARK (BM_VariationModel)->Arg (ModelIndex::denoiser)->Arg (ModelIndex::vocoder)->Unit (benchmark::kMillisecond)->UseRealTime();

double secondsOf (const std::function<void()>& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

// "Generate a whole new drum kit": the eight default pads' generators at once,
// each on a thread of its own as the pads run them. The counter compares the
// kit's wall time with one generation of the same kinds (their median), run
// back to back on one thread, and with one generation on a thread started for
// it, as a pad runs it. The others say where a kit's time goes, as medians over
// the kits' threads: a thread's wait from the kit's start until it calls the
// generator, its wall and CPU time inside the call, and the page faults it
// takes there.
void BM_GenerateKit (benchmark::State& state)
{
    auto& model = loadedModel();
    std::vector<juce::AudioBuffer<float>> targets (8);
    std::vector<std::vector<float>> latents (8);
    std::vector<double> kits, singles, freshSingles, starts, walls, cpus, faults;
    std::array<std::vector<double>, 8> singlesOf;
    std::mutex statsLock;
    const auto threadCpu = []
    {
        timespec ts {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
        return (double) ts.tv_sec + 1.0e-9 * (double) ts.tv_nsec;
    };
    const auto threadFaults = []
    {
        rusage usage {};
        getrusage (RUSAGE_THREAD, &usage);
        return (double) (usage.ru_minflt + usage.ru_majflt);
    };
    for (auto _ : state)
    {
        const auto kitStart = std::chrono::steady_clock::now();
        kits.push_back (secondsOf ([&]
        {
            std::vector<std::thread> threads;
            for (int p = 0; p < 8; ++p)
                threads.emplace_back ([&, p]
                {
                    const auto begin = std::chrono::steady_clock::now();
                    const double cpu0 = threadCpu(), faults0 = threadFaults();
                    model.generate (targets[(size_t) p], latents[(size_t) p], 1.0f, p);
                    const double cpu = threadCpu() - cpu0, fault = threadFaults() - faults0;
                    const auto end = std::chrono::steady_clock::now();
                    const std::lock_guard<std::mutex> lock (statsLock);
                    starts.push_back (std::chrono::duration<double> (begin - kitStart).count());
                    walls.push_back (std::chrono::duration<double> (end - begin).count());
                    cpus.push_back (cpu);
                    faults.push_back (fault);
                });
            for (auto& t : threads)
                t.join();
        }));
        state.PauseTiming();
        for (int p = 0; p < 8; ++p)
        {
            singles.push_back (secondsOf ([&] { model.generate (targets[(size_t) p], latents[(size_t) p], 1.0f, p); }));
            singlesOf[(size_t) p].push_back (singles.back());
        }
        for (int p = 0; p < 8; ++p)
            freshSingles.push_back (secondsOf ([&]
            {
                std::thread t ([&] { model.generate (targets[(size_t) p], latents[(size_t) p], 1.0f, p); });
                t.join();
            }));
        state.ResumeTiming();
    }
    const auto median = [] (std::vector<double> v)
    {
        std::sort (v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["x_one_generation"] = median (kits) / median (singles);
    state.counters["one_ms"] = 1.0e3 * median (singles);
    // A kit lasts at least as long as its slowest kind (a kick) alone.
    double slowest = 0.0;
    for (const auto& times : singlesOf)
        slowest = std::max (slowest, median (times));
    state.counters["slowest_kind_ms"] = 1.0e3 * slowest;
    state.counters["x_slowest_kind"] = median (kits) / slowest;
    // A pad starts a thread for every generation: one generation run that way.
    state.counters["one_on_new_thread_ms"] = 1.0e3 * median (freshSingles);
    state.counters["x_one_on_new_thread"] = median (kits) / median (freshSingles);
    state.counters["thread_start_ms"] = 1.0e3 * median (starts);
    state.counters["thread_wall_ms"] = 1.0e3 * median (walls);
    state.counters["thread_cpu_ms"] = 1.0e3 * median (cpus);
    state.counters["thread_faults"] = median (faults);
}
BENCHMARK (BM_GenerateKit)->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (1.0);

// The generator graphs alone (a session run, no inverse transform), against a
// node-by-node numpy evaluation of the same graphs timed in the same run
// (tools/onnx_numpy.py). The counters are numpy's median time over the
// runtime's, per generator; "slowest" is the smallest of them.
void BM_GraphsAgainstNumpy (benchmark::State& state)
{
    auto& model = loadedModel();
    std::mt19937 random (1);
    std::normal_distribution<float> normal;
    std::map<int, double> runtime;
    for (auto _ : state)
    {
        for (int i = 0; i < ModelIndex::count; ++i)
        {
            if (i == ModelIndex::denoiser || i == ModelIndex::vocoder)
                continue;
            auto& session = *model.sessions[(size_t) i];
            std::vector<float> latent (128);
            std::vector<double> times;
            for (int r = 0; r < 20; ++r)
            {
                for (auto& v : latent)
                    v = normal (random);
                times.push_back (secondsOf ([&] { benchmark::DoNotOptimize (Model::runGenerator (session, latent)); }));
            }
            std::sort (times.begin(), times.end());
            runtime[i] = times[times.size() / 2];
        }
    }

    juce::ChildProcess python;
    python.start (juce::StringArray { "/usr/bin/python3", juce::String (PELMORA_SOURCE_DIR) + "/tools/onnx_numpy.py", "time",
                                      container().getFullPathName(), "generators", "10" });
    const auto lines = juce::StringArray::fromLines (python.readAllProcessOutput().trim());
    double slowest = 1.0e9;
    for (const auto& line : lines)
    {
        const int index = line.upToFirstOccurrenceOf (" ", false, false).getIntValue();
        const double seconds = line.fromFirstOccurrenceOf (" ", false, false).getDoubleValue();
        if (runtime.count (index) == 0 || seconds <= 0.0)
            continue;
        const double ratio = seconds / runtime[index];
        state.counters["numpy_x_" + std::to_string (index)] = ratio;
        slowest = std::min (slowest, ratio);
    }
    state.counters["numpy_x_slowest"] = slowest;
}
BENCHMARK (BM_GraphsAgainstNumpy)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (1);
} // namespace
