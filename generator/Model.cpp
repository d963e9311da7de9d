#include "Model.h"
#include "Alerts.h"
#include "Config.h"
#include "CrashReport.h"
#include "DataFolders.h"
#include "FrequencyTransforms.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>

std::function<void (const juce::String&)> Model::alertHook;

namespace
{
constexpr int latentSize = 128;
constexpr int generatorFrames = 64;
constexpr int trimmedLength = 15616;
constexpr int fadeLength = 256;
constexpr int variationLength = 16384;

// Owns the name strings. Run takes raw pointers into them, so this must outlive the call.
struct ModelNames
{
    Ort::AllocatedStringPtr input, output;
};

// One intra-op thread per session, never spinning: the runtime's defaults start
// a spinning worker per core for every session, which takes the cores a host's
// audio thread needs and makes a kit slower, not faster. A kit's parallelism
// comes from the pads' own threads.
Ort::SessionOptions sessionOptions()
{
    Ort::SessionOptions options;
    // The container's graphs come already simplified: the runtime's graph
    // rewriting doubles the loading time and saves nothing measurable in a run.
    options.SetGraphOptimizationLevel (ORT_DISABLE_ALL);
    options.SetIntraOpNumThreads (1);
    options.SetInterOpNumThreads (1);
    options.SetExecutionMode (ORT_SEQUENTIAL);
    options.AddConfigEntry ("session.intra_op.allow_spinning", "0");
    options.AddConfigEntry ("session.inter_op.allow_spinning", "0");
    return options;
}

// The runtime records usage events in a database of its own under the user's
// cache folder, shared by every process that loads it; a second process (a
// host's plug-in scanner, another standalone) can end this one with SIGBUS at
// exit while the two use that file. The switch is read when the first
// environment is created; an existing setting is kept.
Ort::Env createEnvironment()
{
    setenv ("ORT_DISABLE_TELEMETRY", "1", 0);
    Ort::Env environment (ORT_LOGGING_LEVEL_WARNING, "model-inference");
    environment.DisableTelemetryEvents();
    return environment;
}

// y = x w for one value: the smallest model that takes the runtime through a
// session's creation and a run of a matrix kernel.
constexpr unsigned char warmUpModel[] = {
    0x08, 0x07, 0x12, 0x00, 0x3a, 0x51, 0x0a, 0x11, 0x0a, 0x01, 0x78, 0x0a, 0x01, 0x77, 0x12, 0x01, 0x79, 0x22,
    0x06, 0x4d, 0x61, 0x74, 0x4d, 0x75, 0x6c, 0x12, 0x01, 0x77, 0x2a, 0x0f, 0x08, 0x01, 0x08, 0x01, 0x10, 0x01,
    0x22, 0x04, 0x00, 0x00, 0x80, 0x3f, 0x42, 0x01, 0x77, 0x5a, 0x13, 0x0a, 0x01, 0x78, 0x12, 0x0e, 0x0a, 0x0c,
    0x08, 0x01, 0x12, 0x08, 0x0a, 0x02, 0x08, 0x01, 0x0a, 0x02, 0x08, 0x01, 0x62, 0x13, 0x0a, 0x01, 0x79, 0x12,
    0x0e, 0x0a, 0x0c, 0x08, 0x01, 0x12, 0x08, 0x0a, 0x02, 0x08, 0x01, 0x0a, 0x02, 0x08, 0x01, 0x42, 0x04, 0x0a,
    0x00, 0x10, 0x0d
};

// The runtime makes some of its process-wide objects when it first creates a
// session and runs it, and registers their clean-up at exit then. Made here, they
// are cleaned up after a handler registered later, which can stop our threads first.
void warmUpRuntime (Ort::Env& environment)
{
    try
    {
        Ort::Session session (environment, warmUpModel, sizeof (warmUpModel), sessionOptions());
        float x = 1.0f, y = 0.0f;
        const int64_t shape[] = { 1, 1 };
        auto memory = Ort::MemoryInfo::CreateCpu (OrtDeviceAllocator, OrtMemTypeCPU);
        auto input = Ort::Value::CreateTensor<float> (memory, &x, 1, shape, 2);
        auto output = Ort::Value::CreateTensor<float> (memory, &y, 1, shape, 2);
        const char* inNames[] = { "x" };
        const char* outNames[] = { "y" };
        session.Run (Ort::RunOptions { nullptr }, inNames, &input, 1, outNames, &output, 1);
    }
    catch (const std::exception& e)
    {
        DBG ("Runtime warm-up failed: " << e.what());
    }
}

ModelNames firstNames (Ort::Session& session)
{
    Ort::AllocatorWithDefaultOptions allocator;
    return { session.GetInputNameAllocated (0, allocator), session.GetOutputNameAllocated (0, allocator) };
}
// A variation's polarity is judged on its attack where the source has a low body:
// a kick's pitch-swept start and its long tail come back from the mel bands with
// phases of their own, so over the whole sample the two barely correlate, while
// the first thump is what a listener hears turned over.
constexpr int onsetLength = 882; // 20 ms
constexpr double bodyHz = 300.0;

double dot (const std::vector<double>& a, const std::vector<double>& b)
{
    double sum = 0;
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        sum += a[i] * b[i];
    return sum;
}

// Positive when the variation runs with its source, negative when against it.
double polarityAgreement (const float* source, const float* variation, int count)
{
    const auto sourceBody = spectral::lowPassedStart (source, count, bodyHz, onsetLength),
               variationBody = spectral::lowPassedStart (variation, count, bodyHz, onsetLength);
    double onsetEnergy = 0;
    for (int i = 0; i < std::min (count, onsetLength); ++i)
        onsetEnergy += (double) source[i] * source[i];
    // A low body: a fifth of the attack's energy below bodyHz.
    if (onsetEnergy > 0 && dot (sourceBody, sourceBody) >= 0.2 * onsetEnergy)
        return dot (sourceBody, variationBody);
    double agreement = 0.0;
    for (int i = 0; i < count; ++i)
        agreement += (double) variation[i] * source[i];
    return agreement;
}

// The vocoder renders a sound that runs on from before its first sample (the
// analysis mirrors the sample's start), so its first sample lands mid-waveform:
// a click where the source rises from silence. The variation's start is brought
// down to the source's own start level (against each one's peak) over a short
// raised-cosine ramp, as long as the source takes to reach half its peak (within
// 0.7 to 3 ms); a variation that starts no louder than its source is left alone.
void startAsTheSourceStarts (const float* source, int count, float* variation, int length)
{
    if (count <= 0 || length <= 0)
        return;
    float sourcePeak = 0, variationPeak = 0;
    for (int i = 0; i < count; ++i)
        sourcePeak = std::max (sourcePeak, std::abs (source[i]));
    for (int i = 0; i < length; ++i)
        variationPeak = std::max (variationPeak, std::abs (variation[i]));
    if (sourcePeak <= 0 || variationPeak <= 0)
        return;
    const double sourceStart = std::abs (source[0]) / sourcePeak, variationStart = std::abs (variation[0]) / variationPeak;
    if (variationStart <= sourceStart)
        return;
    int rise = 0;
    while (rise < count && std::abs (source[rise]) < 0.5f * sourcePeak)
        ++rise;
    const int ramp = std::min (length, juce::jlimit (32, 128, rise));
    const double from = sourceStart / variationStart;
    if (! std::isfinite (from))
        return;
    for (int i = 0; i < ramp; ++i)
    {
        const double shape = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * i / ramp);
        variation[i] = (float) (variation[i] * (from + (1.0 - from) * shape));
    }
}
} // namespace

struct Model::GenerationWork
{
    // Sized for the largest generator (n = 2048); smaller ones use the front.
    std::vector<float> z = std::vector<float> ((size_t) latentSize);
    std::vector<float> frames = std::vector<float> ((size_t) 2048 * generatorFrames);
    juce::AudioBuffer<float> result { 1, 2048 + 16128 };
    spectral::InverseStft transform;
};

Model::Model (const juce::File& file)
    : juce::Thread ("model"),
      environment (createEnvironment()),
      noiseGenerator ((uint32_t) std::time (nullptr)),
      containerFile (file)
{
}

Model::~Model()
{
    // Ends after the record being read; sessions go before the environment.
    stopThread (-1);
}

struct Model::Run
{
    explicit Run (Model& m) : model (m)
    {
        model.activeRuns.fetch_add (1);
        admitted = ! model.closed.load();
    }
    ~Run() { model.activeRuns.fetch_sub (1); }
    Run (const Run&) = delete;
    Run& operator= (const Run&) = delete;

    Model& model;
    bool admitted = false;
};

Model* Model::getInstance()
{
    // Process-wide, shared by every processor, and never destroyed: the pad threads
    // of a processor a host never deleted may still ask for runs while the process
    // exits. It is closed by a handler registered after the runtime set up its own
    // objects, so it runs before they go.
    static std::mutex m;
    static Model* instance = nullptr;
    const std::lock_guard<std::mutex> lock (m);
    if (instance == nullptr)
    {
        instance = new Model (CommonDataFolder.getChildFile ("model.onnx"));
        warmUpRuntime (instance->environment);
        std::atexit ([] { instance->close(); });
    }
    return instance;
}

void Model::close()
{
    closed = true;
    // A load request let in before may start the loader again: stop it until every
    // admitted run has left.
    for (;;)
    {
        signalThreadShouldExit();
        if (activeRuns.load() == 0)
            break;
        juce::Thread::sleep (1);
    }
    stopThread (-1);

    for (auto& session : sessions)
        session.reset();
    const std::lock_guard<std::mutex> lock (workLock);
    spareWork.clear();
}

std::unique_ptr<Model> Model::createForFile (const juce::File& file)
{
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<Model> (new Model (file));
}

// Polls every 2 ms and returns at once when no load is running, whether or not one ever took
// place. It must not be called on the loader thread, which would wait for itself.
void Model::waitForLoader() const
{
    while (isThreadRunning())
        juce::Thread::sleep (2);
}

void Model::ensureLoaded()
{
    const Run run (*this);
    if (! run.admitted)
        return;
    waitForLoader();
    if (! loaded)
        startThread();
}

void Model::seedNoise (uint32_t seed)
{
    const std::lock_guard<std::mutex> lock (noiseLock);
    noiseGenerator.seed (seed);
    // The distribution may hold back a second value from its last draw; without the reset that
    // value would come out first, despite the new seed.
    normal.reset();
}

void Model::showLoadingAlert()
{
    const auto message = juce::String ("Model loading failed. Please contact ") + supportAddress;
    // The hook runs directly on the loader thread and replaces the window.
    if (alertHook)
    {
        alertHook (message);
        return;
    }

    // Posted to the message thread; the loader waits neither for it nor for the answer.
    showWarning (message);
}

void Model::run()
{
    installCrashSignalStack();
    juce::FileInputStream in (containerFile);
    if (! in.openedOk())
    {
        showLoadingAlert();
        return;
    }

    std::vector<char> buffer;
    try
    {
        const auto options = sessionOptions();
        for (int i = 0; i < ModelIndex::count; ++i)
        {
            if (beforeRecord)
                beforeRecord (i);
            if (threadShouldExit())
                return;

            uint8_t header[4];
            if (in.read (header, 4) != 4)
                break; // the file ends early: sessions read so far stay
            const uint32_t length = (uint32_t) header[0] | ((uint32_t) header[1] << 8)
                                    | ((uint32_t) header[2] << 16) | ((uint32_t) header[3] << 24);

            // A length past the end of the file is a file that ends early; it is
            // never allocated.
            if ((juce::int64) length > in.getNumBytesRemaining())
                break;
            if (buffer.size() < length)
                buffer.resize (length);
            if (in.read (buffer.data(), (int) length) != (int) length)
                break; // a record cut short is never turned into a session

            sessions[(size_t) i] = std::make_unique<Ort::Session> (environment, buffer.data(), (size_t) length, options);
        }
    }
    catch (const std::exception& e)
    {
        // A rejected record ends the pass; the models are not tried again.
        DBG ("Model load ended: " << e.what());
    }

    loaded = true;
}

// Throws for a bad index as well as an empty slot, so callers must be inside a try block.
Ort::Session& Model::sessionFor (int index)
{
    if (index < 0 || index >= ModelIndex::count || sessions[(size_t) index] == nullptr)
        throw std::runtime_error ("model " + std::to_string (index) + " is not loaded");
    return *sessions[(size_t) index];
}

bool Model::recordFailure (const char* what)
{
    reportModelFailure (what);
    return false;
}

int Model::fftSizeOf (int modelIndex)
{
    const bool isKick = modelIndex == ModelIndex::kick || modelIndex == ModelIndex::kickHouse
                        || modelIndex == ModelIndex::kickHipHop;
    return isKick ? 2048 : 1024;
}

void Model::runGenerator (Ort::Session& session, std::vector<float>& latent, std::vector<float>& frames, int n)
{
    if (latent.size() != (size_t) latentSize)
        throw std::invalid_argument ("a latent holds 128 values");
    frames.resize ((size_t) 2 * (size_t) (n / 2) * generatorFrames);
    runGenerator (session, latent.data(), frames.data(), n);
}

void Model::runGenerator (Ort::Session& session, float* latent, float* frames, int n)
{
    const size_t frameCount = (size_t) 2 * (size_t) (n / 2) * generatorFrames;
    auto memory = Ort::MemoryInfo::CreateCpu (OrtDeviceAllocator, OrtMemTypeCPU);
    const int64_t inShape[] = { 1, latentSize };
    const int64_t outShape[] = { 1, 2, n / 2, generatorFrames };
    auto input = Ort::Value::CreateTensor<float> (memory, latent, (size_t) latentSize, inShape, 2);
    auto output = Ort::Value::CreateTensor<float> (memory, frames, frameCount, outShape, 4);
    auto names = firstNames (session);
    const char* inNames[] = { names.input.get() };
    const char* outNames[] = { names.output.get() };
    session.Run (Ort::RunOptions { nullptr }, inNames, &input, 1, outNames, &output, 1);
}

Model::WorkPtr Model::takeGenerationWork()
{
    {
        const std::lock_guard<std::mutex> lock (workLock);
        if (! spareWork.empty())
        {
            auto work = std::move (spareWork.back());
            spareWork.pop_back();
            return work;
        }
    }
    return WorkPtr (new GenerationWork());
}

void Model::giveBack (WorkPtr work)
{
    const std::lock_guard<std::mutex> lock (workLock);
    spareWork.push_back (std::move (work));
}

std::vector<float> Model::runGenerator (Ort::Session& session, std::vector<float>& latent)
{
    const auto shape = session.GetOutputTypeInfo (0).GetTensorTypeAndShapeInfo().GetShape();
    if (shape.size() != 4 || shape[2] <= 0)
        throw std::invalid_argument ("not a generator model");
    std::vector<float> frames;
    runGenerator (session, latent, frames, 2 * (int) shape[2]);
    return frames;
}

bool Model::generate (juce::AudioBuffer<float>& target, std::vector<float>& latent, float variation, int modelIndex)
{
    const Run run (*this);
    if (! run.admitted)
        return false;
    waitForLoader();

    const int n = fftSizeOf (modelIndex);
    const int s = n / 2 + 512;
    const int length = n + 16128;
    const double v = (double) variation;

    // Every attempt is made in a buffer of its own, so a failure leaves the
    // target exactly as it was.
    WorkPtr work;
    bool haveResult = false;

    try
    {
        if (modelIndex == ModelIndex::denoiser || modelIndex == ModelIndex::vocoder)
            throw std::invalid_argument ("not a generator model");
        auto& session = sessionFor (modelIndex);

        // A latent of another size (a damaged file) starts afresh.
        if (! latent.empty() && latent.size() != (size_t) latentSize)
            latent.clear();

        work = takeGenerationWork();
        auto& z = work->z;
        auto& result = work->result;
        result.setSize (1, length, false, false, true);

        for (int attempt = 0;; ++attempt)
        {
            {
                const std::lock_guard<std::mutex> lock (noiseLock);
                for (auto& value : z)
                    value = normal (noiseGenerator);
            }

            if (latent.empty())
                latent = z;
            else
                for (size_t i = 0; i < (size_t) latentSize; ++i)
                    latent[i] = variation * z[i] + (1.0f - variation) * latent[i];

            runGenerator (session, latent.data(), work->frames.data(), n);

            // Only the samples kept after the trim are taken from the transform.
            auto* out = result.getWritePointer (0);
            work->transform.run (work->frames.data(), n, s, trimmedLength, out);
            std::fill (out + trimmedLength, out + length, 0.0f);
            result.applyGainRamp (0, trimmedLength - fadeLength, fadeLength, 1.0f, 0.0f);

            const float peak = result.getMagnitude (0, 0, length);
            if (peak > 1.0f)
                result.applyGain ((float) (1.0 / (double) peak));
            haveResult = true;

            if (! (v < 0.05 && (double) result.getMagnitude (0, 0, length) < 0.03))
                break;
            // Quiet results are tried again with fresh noise, a bounded number of
            // times, and not after the pad's thread is asked to stop.
            if (attempt >= quietRetryLimit || juce::Thread::currentThreadShouldExit())
                break;
        }
    }
    catch (const std::exception& e)
    {
        return recordFailure (e.what());
    }
    catch (...)
    {
        juce::Logger::outputDebugString (juce::SystemStats::getStackBacktrace());
        return false;
    }

    if (! haveResult)
        return false;
    target.makeCopyOf (work->result, true);
    giveBack (std::move (work));
    return true;
}

void Model::runDenoiser (Ort::Session& session, float* x, int t, float* eps)
{
    constexpr size_t size = (size_t) Scheduler::arraySize;
    auto memory = Ort::MemoryInfo::CreateCpu (OrtDeviceAllocator, OrtMemTypeCPU);
    Ort::AllocatorWithDefaultOptions allocator;
    auto outName = session.GetOutputNameAllocated (0, allocator);
    const char* inNames[] = { "x.1", "timesteps" };
    const char* outNames[] = { outName.get() };
    const int64_t melShape[] = { 1, 1, spectral::melFrames, spectral::melBands };
    const int64_t stepShape[] = { 1 };
    int64_t timestep = t;
    std::array<Ort::Value, 2> inputs { Ort::Value::CreateTensor<float> (memory, x, size, melShape, 4),
                                       Ort::Value::CreateTensor<int64_t> (memory, &timestep, 1, stepShape, 1) };
    auto output = Ort::Value::CreateTensor<float> (memory, eps, size, melShape, 4);
    session.Run (Ort::RunOptions { nullptr }, inNames, inputs.data(), 2, outNames, &output, 1);
}

void Model::runVocoder (Ort::Session& session, const float* x, float* y, float* audio)
{
    // Back from the frames' normalisation to log-mel, band-major.
    for (int f = 0; f < spectral::melFrames; ++f)
        for (int m = 0; m < spectral::melBands; ++m)
            y[m * spectral::melFrames + f] = (float) ((double) x[f * spectral::melBands + m] * spectral::logMelScale - spectral::logMelOffset);

    auto memory = Ort::MemoryInfo::CreateCpu (OrtDeviceAllocator, OrtMemTypeCPU);
    Ort::AllocatorWithDefaultOptions allocator;
    auto outName = session.GetOutputNameAllocated (0, allocator);
    const char* inNames[] = { "input.1" };
    const char* outNames[] = { outName.get() };
    const int64_t inShape[] = { 1, spectral::melBands, spectral::melFrames };
    const int64_t outShape[] = { 1, 1, variationLength };
    auto input = Ort::Value::CreateTensor<float> (memory, y, (size_t) Scheduler::arraySize, inShape, 3);
    auto output = Ort::Value::CreateTensor<float> (memory, audio, (size_t) variationLength, outShape, 3);
    session.Run (Ort::RunOptions { nullptr }, inNames, &input, 1, outNames, &output, 1);
}

bool Model::generateVariation (juce::AudioBuffer<float>& target, int steps)
{
    const Run run (*this);
    if (! run.admitted)
        return false;
    waitForLoader();

    try
    {
        auto& denoiser = sessionFor (ModelIndex::denoiser);
        auto& vocoder = sessionFor (ModelIndex::vocoder);

        const int stepCount = juce::jlimit (1, scheduler.InferenceStepCount, steps);
        const int numSamples = target.getNumChannels() > 0 ? target.getNumSamples() : 0;
        // Longer sources are cut to the length the vocoder gives back.
        const int used = std::min (numSamples, variationLength);
        const float* source = numSamples > 0 ? target.getReadPointer (0) : nullptr;

        const auto analysis = spectral::makeAnalysisBuffer (source, used);
        std::vector<float> x ((size_t) Scheduler::arraySize), eps ((size_t) Scheduler::arraySize);
        std::vector<float> y ((size_t) Scheduler::arraySize), audio ((size_t) variationLength);
        spectral::logMel (analysis.data(), x.data());

        const int j0 = scheduler.InferenceStepCount - stepCount;
        scheduler.addNoise (x.data(), scheduler.Timesteps[(size_t) j0]);

        for (int j = j0; j < scheduler.InferenceStepCount; ++j)
        {
            const int t = scheduler.Timesteps[(size_t) j];
            runDenoiser (denoiser, x.data(), t, eps.data());
            scheduler.step (x.data(), eps.data(), t);
        }
        runVocoder (vocoder, x.data(), y.data(), audio.data());

        startAsTheSourceStarts (source, used, audio.data(), variationLength);
        // The vocoder hears only magnitudes, the same for a sample and its inverted
        // copy. The source, still in the target, tells which way round the drum
        // goes: a result that runs against it is turned over, so an imported kick
        // keeps its polarity.
        if (polarityAgreement (source, audio.data(), used) < 0.0)
            for (auto& v : audio)
                v = -v;

        // Only now is the target touched: a failure above leaves it as it was.
        target.setSize (1, variationLength, false, true, false);
        target.copyFrom (0, 0, audio.data(), variationLength);
        target.applyGainRamp (0, variationLength - fadeLength, fadeLength, 1.0f, 0.0f);
    }
    catch (const std::exception& e)
    {
        return recordFailure (e.what());
    }
    catch (...)
    {
        juce::Logger::outputDebugString (juce::SystemStats::getStackBacktrace());
        return false;
    }
    return true;
}
