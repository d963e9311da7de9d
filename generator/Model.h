#pragma once

#include <JuceHeader.h>
#include <onnxruntime_cxx_api.h>

#include "Scheduler.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

// The numbering of the nineteen models, which is also the record order of the
// model container file.
namespace ModelIndex
{
constexpr int count = 19;
constexpr int kick = 0;
constexpr int denoiser = 13;
constexpr int kickHouse = 14;
constexpr int kickHipHop = 15;
constexpr int snareHouse = 16;
constexpr int snareHipHop = 17;
constexpr int vocoder = 18;

// The generator of an instrument (0 to 12) and style (0 to 2).
constexpr int forInstrument (int instrument, int genre)
{
    return instrument <= 1 && genre != 0 ? 13 + 2 * instrument + genre : instrument;
}
} // namespace ModelIndex

// The process-wide owner of the models: loads the container "model.onnx" into
// inference sessions on its own thread ("model") and runs the two pipelines the
// pads call.
class Model : public juce::Thread
{
public:
    static Model* getInstance();
    ~Model() override;

    // The loader. Reads the nineteen records of the container into sessions.
    void run() override;

    // Waits for a running load, then starts one unless the models are loaded.
    void ensureLoaded();

    // Ends the loader after its current record and waits for the runs in progress;
    // runs asked for later fail at once, and the sessions are let go. The
    // process-wide runner is closed when the process exits (or the module unloads),
    // before the runtime's own objects go.
    void close();

    // Both write into target (a pad's idle slot) and return false when the run
    // failed, leaving target as it was.
    bool generate (juce::AudioBuffer<float>& target, std::vector<float>& latent, float variation, int modelIndex);
    bool generateVariation (juce::AudioBuffer<float>& target, int steps);

    // One run of a generator session on a latent of 128 values. The frames
    // are bound with the shape the pipeline expects of the model's index; the
    // runtime refuses a model whose output has another.
    static void runGenerator (Ort::Session& session, std::vector<float>& latent, std::vector<float>& frames, int n);
    // The same over buffers the caller keeps: 128 latent values, 64 x n frames.
    static void runGenerator (Ort::Session& session, float* latent, float* frames, int n);
    // The same, sized from the output shape the session itself declares (for
    // tests and benchmarks that run a generator on its own).
    static std::vector<float> runGenerator (Ort::Session& session, std::vector<float>& latent);
    // One denoiser run: into eps, the noise it predicts in the 32 x 128 log-mel
    // frames x (frame-major) at timestep t.
    static void runDenoiser (Ort::Session& session, float* x, int t, float* eps);
    // One vocoder run on the 32 x 128 normalised log-mel frames x (frame-major)
    // into 16384 samples of audio; y is scratch of the frames' size.
    static void runVocoder (Ort::Session& session, const float* x, float* y, float* audio);
    // The FFT size of a generator: 2048 for the "Kick" ones, 1024 for the others.
    static int fftSizeOf (int modelIndex);

    // Seeds the shared noise generator (tests make the draws known this way).
    void seedNoise (uint32_t seed);

    // A runner of its own over another container; for tests and tools, never the
    // process-wide one.
    static std::unique_ptr<Model> createForFile (const juce::File& containerFile);

    // Replaces the missing-file alert window (tests must not open windows).
    static std::function<void (const juce::String& message)> alertHook;

    // Called on the loader thread before each record is read; tests use it to
    // ask for a stop at a known point.
    std::function<void (int record)> beforeRecord;

    static constexpr int quietRetryLimit = 16;

    std::atomic<bool> loaded { false };
    Ort::Env environment;
    std::array<std::unique_ptr<Ort::Session>, ModelIndex::count> sessions;
    std::mt19937 noiseGenerator;
    std::normal_distribution<float> normal { 0.0f, 1.0f };
    std::mutex noiseLock; // the 128 draws of one generation never interleave with another's
    Scheduler scheduler;

private:
    explicit Model (const juce::File& containerFile);

    // The work buffers of one generation, kept for the next: several pads
    // generate at once, so each takes a set of its own from the spares (and a
    // new one when none is spare) and gives it back when it is done.
    struct GenerationWork;
    using WorkPtr = std::unique_ptr<GenerationWork>;
    WorkPtr takeGenerationWork();
    void giveBack (WorkPtr work);

    void waitForLoader() const;
    void showLoadingAlert();
    Ort::Session& sessionFor (int index);
    bool recordFailure (const char* what);

    // One pipeline run or load request, refused once the runner is closed.
    struct Run;
    std::atomic<int> activeRuns { 0 };
    std::atomic<bool> closed { false };

    const juce::File containerFile;
    std::mutex workLock; // held only to take or give back a set of work buffers
    std::vector<WorkPtr> spareWork;
};
