// The installed model container: its tensor contract, and whether what its
// generators, denoiser and vocoder make sounds like the drums they stand for.
#include "DataFolders.h"
#include "ModelTestSupport.h"
#include "FrequencyTransforms.h"
#include "PluginProcessor.h"
#include "InstalledData.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <numeric>
#include <random>
#include <thread>

using namespace model_testing;

namespace
{
// At this rate the 16384 samples of the vocoder's output last about 0.37 s, and one 32768-point
// FFT bin is about 1.35 Hz wide.
constexpr double sampleRate = 44100.0;

Model& installedModel()
{
    static std::unique_ptr<Model> model = []
    {
        // The container the set-up command installs, in this test program's own data
        // root (the factory preset step of the installer is not needed here).
        juce::String error;
        EXPECT_TRUE (installed_data::installContainer (error)) << error;
        auto m = Model::createForFile (CommonDataFolder.getChildFile ("model.onnx"));
        m->ensureLoaded();
        while (m->isThreadRunning())
            juce::Thread::sleep (2);
        return m;
    }();
    return *model;
}

// The index is both the argument of generate() and the position in Model::sessions, and it is the
// key of results(). The name is used only in messages.
struct Kind
{
    const char* name;
    int index;
};
// The order of the rows decides which draws of the seeded noise each kind receives in results(),
// so moving a row changes the sounds being measured. The indices themselves need not be in
// sequence.
const Kind kinds[] = { { "Kick", 0 }, { "Kick House", 14 }, { "Kick Hip Hop", 15 }, { "Snare", 1 }, { "Snare House", 16 },
                       { "Snare Hip Hop", 17 }, { "Closed Hat", 2 }, { "Open Hat", 3 }, { "Clap", 4 }, { "Clave/Rim", 5 },
                       { "Tom", 6 }, { "Shaker", 7 }, { "Ride", 8 }, { "Crash", 9 }, { "Hand Drum", 10 },
                       { "Snap", 11 }, { "Others", 12 } };

// Power spectrum of the whole sample, 32768-point.
std::vector<double> powerSpectrum (const juce::AudioBuffer<float>& s)
{
    juce::dsp::FFT fft (15);
    // The JUCE transform works in place and needs twice the FFT size as room. A sample shorter
    // than 32768 is padded with zeros, and a longer one is cut.
    std::vector<float> data (2 * 32768, 0.0f);
    for (int i = 0; i < std::min (s.getNumSamples(), 32768); ++i)
        data[(size_t) i] = s.getSample (0, i);
    fft.performFrequencyOnlyForwardTransform (data.data());
    // 32768 / 2 + 1 = 16385 bins, from 0 Hz up to and including 22050 Hz.
    std::vector<double> p (16385);
    for (size_t b = 0; b < p.size(); ++b)
        p[b] = (double) data[b] * data[b];
    return p;
}

double binHz (size_t b) { return (double) b * sampleRate / 32768.0; }

// Power-weighted mean frequency. Bin 0 is left out so that a constant offset doesn't pull the
// result down. The sample must not be silent, since den would be 0.
double centroid (const juce::AudioBuffer<float>& s)
{
    const auto p = powerSpectrum (s);
    double num = 0, den = 0;
    for (size_t b = 1; b < p.size(); ++b)
    {
        num += binHz (b) * p[b];
        den += p[b];
    }
    return num / den;
}

// Share of the power below hz, from 0 to 1, again without the 0 Hz bin. A bin exactly at hz counts
// as above.
double energyBelow (const juce::AudioBuffer<float>& s, double hz)
{
    const auto p = powerSpectrum (s);
    double below = 0, all = 0;
    for (size_t b = 1; b < p.size(); ++b)
    {
        all += p[b];
        below += binHz (b) < hz ? p[b] : 0;
    }
    return below / all;
}

// Frequency of the strongest bin, accurate to about one bin width. The strict comparison keeps the
// lower bin when two are equal.
double dominantHz (const juce::AudioBuffer<float>& s)
{
    const auto p = powerSpectrum (s);
    size_t best = 1;
    for (size_t b = 1; b < p.size(); ++b)
        if (p[b] > p[best])
            best = b;
    return binHz (best);
}

// Seconds until 90% of the sample's energy has passed.
double time90 (const juce::AudioBuffer<float>& s)
{
    double total = 0;
    for (int i = 0; i < s.getNumSamples(); ++i)
        total += (double) s.getSample (0, i) * s.getSample (0, i);
    double run = 0;
    for (int i = 0; i < s.getNumSamples(); ++i)
    {
        run += (double) s.getSample (0, i) * s.getSample (0, i);
        // A silent sample returns 0 at once, since 0 >= 0 holds. The loop falls through to the
        // full length when the buffer is empty or holds NaN, for which the comparison is never
        // true.
        if (run >= 0.9 * total)
            return i / sampleRate;
    }
    return s.getNumSamples() / sampleRate;
}

// Normalised correlation at zero lag over the shorter length, from -1 to 1. It compares waveforms,
// not timbre: an inverted copy gives -1, and a copy shifted in time can score low although it
// sounds the same.
double correlation (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    const int n = std::min (a.getNumSamples(), b.getNumSamples());
    double ab = 0, aa = 0, bb = 0;
    for (int i = 0; i < n; ++i)
    {
        ab += (double) a.getSample (0, i) * b.getSample (0, i);
        aa += (double) a.getSample (0, i) * a.getSample (0, i);
        bb += (double) b.getSample (0, i) * b.getSample (0, i);
    }
    return ab / std::sqrt (aa * bb);
}

// Takes its argument by value because it sorts it. With an even count it returns the upper of the
// two middle values: for 20 results that is v[10], the eleventh smallest. The vector must not be
// empty.
double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v[v.size() / 2];
}

// Twenty results of each generator, each from fresh noise.
const std::map<int, std::vector<juce::AudioBuffer<float>>>& results()
{
    // Drawn once and then kept, as 340 generator runs are too many to repeat per test. The first
    // call reseeds the shared model with 42 and uses up its noise, so a test with a seed of its
    // own must call results() before seeding.
    static const auto all = []
    {
        std::map<int, std::vector<juce::AudioBuffer<float>>> r;
        auto& model = installedModel();
        model.seedNoise (42);
        for (const auto& k : kinds)
        {
            std::vector<float> latent;
            for (int i = 0; i < 20; ++i)
            {
                juce::AudioBuffer<float> sample;
                EXPECT_TRUE (model.generate (sample, latent, 1.0f, k.index)) << k.name;
                r[k.index].push_back (sample);
            }
        }
        return r;
    }();
    return all;
}

// Applies f to the cached results of one kind. The parameter is a plain function pointer, so a
// lambda passed here can't capture anything and must return exactly double. An index that isn't in
// kinds makes at() throw.
std::vector<double> measure (int index, double (*f) (const juce::AudioBuffer<float>&))
{
    std::vector<double> v;
    for (const auto& s : results().at (index))
        v.push_back (f (s));
    return v;
}

// Short-time level in dB below the loudest 10 ms of the sample, one value per
// 10 ms window.
std::vector<double> envelopeDb (const juce::AudioBuffer<float>& s)
{
    constexpr int window = 441;
    std::vector<double> level;
    // Only whole windows count. A sample of 15616 samples gives 35 values, and its last 181
    // samples are ignored.
    for (int start = 0; start + window <= s.getNumSamples(); start += window)
        level.push_back (s.getRMSLevel (0, start, window));
    const double top = *std::max_element (level.begin(), level.end());
    for (auto& l : level)
        l = 20.0 * std::log10 (std::max (l, 1.0e-12) / top);
    return level;
}

double levelAtSeconds (const juce::AudioBuffer<float>& s, double seconds)
{
    // The cast truncates to the window that contains the given time: 0.2941 s gives 29.41, so
    // window 29, covering 0.29 to 0.30 s. There is no range check, so the time must lie within the
    // sample's whole windows.
    return envelopeDb (s)[(size_t) (seconds * sampleRate / 441.0)];
}

// Peak over RMS of the first 200 ms, in dB.
double crestDb (const juce::AudioBuffer<float>& s)
{
    const int span = (int) (0.2 * sampleRate);
    // A peak of 1.0 over an RMS of 0.25 gives about 12 dB. The sample must hold at least 8820
    // samples for both measurements.
    return 20.0 * std::log10 (s.getMagnitude (0, 0, span) / s.getRMSLevel (0, 0, span));
}

// Spectral flatness (geometric over arithmetic mean of the power) from 500 Hz to
// 16 kHz: near 1 for noise, small for a few clear partials.
double flatness (const juce::AudioBuffer<float>& s)
{
    const auto p = powerSpectrum (s);
    double logSum = 0, sum = 0;
    int count = 0;
    for (size_t b = 1; b < p.size(); ++b)
        if (binHz (b) >= 500.0 && binHz (b) <= 16000.0)
        {
            // The small offset keeps an empty bin from giving log (0), which would drag the whole
            // mean to minus infinity.
            logSum += std::log (p[b] + 1.0e-20);
            sum += p[b];
            ++count;
        }
    // The geometric mean is taken as the exponential of the mean logarithm, because a product of
    // thousands of powers would overflow or underflow.
    return std::exp (logSum / count) / (sum / count);
}

// A kind's mean spectrogram: 1024-point Hann frames every 512 samples, in dB,
// floored 60 dB below its loudest cell.
std::vector<double> meanSpectrogram (const std::vector<juce::AudioBuffer<float>>& samples)
{
    constexpr int size = 1024, frames = 27;
    juce::dsp::FFT fft (10);
    std::vector<float> window ((size_t) size);
    makeHannWindow (window.data(), size);
    std::vector<double> mean ((size_t) frames * (size / 2), 0.0);
    for (const auto& s : samples)
        for (int f = 0; f < frames; ++f)
        {
            std::vector<float> data (2 * size, 0.0f);
            // The last frame starts at 512 * 26 = 13312 and ends at 14336, so each sample must be
            // at least that long.
            for (int i = 0; i < size; ++i)
                data[(size_t) i] = s.getSample (0, 512 * f + i) * window[(size_t) i];
            fft.performFrequencyOnlyForwardTransform (data.data());
            for (int b = 0; b < size / 2; ++b)
                mean[(size_t) (f * size / 2 + b)] += 20.0 * std::log10 (data[(size_t) b] + 1.0e-12) / (double) samples.size();
        }
    const double top = *std::max_element (mean.begin(), mean.end());
    // The floor is applied after averaging. Without it, differences between nearly silent cells
    // would weigh in the correlation as much as audible ones.
    for (auto& m : mean)
        m = std::max (m, top - 60.0);
    return mean;
}

// Unlike correlation(), this removes the means first, so a constant level offset in dB between two
// spectrograms has no effect. Both vectors must have the same length.
double pearson (const std::vector<double>& a, const std::vector<double>& b)
{
    const double ma = std::accumulate (a.begin(), a.end(), 0.0) / (double) a.size();
    const double mb = std::accumulate (b.begin(), b.end(), 0.0) / (double) b.size();
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return ab / std::sqrt (aa * bb);
}

// Log-mel frames in dB, as the variation pipeline analyses a sample.
std::vector<double> unflooredLogMelDb (const juce::AudioBuffer<float>& s)
{
    std::vector<float> x (4096);
    const auto a = spectral::makeAnalysisBuffer (s.getReadPointer (0), std::min (16384, s.getNumSamples()));
    spectral::logMel (a.data(), x.data());
    const double toDb = spectral::logMelScale * 20.0 / std::log (10.0);
    std::vector<double> db (x.size());
    for (size_t i = 0; i < x.size(); ++i)
        db[i] = x[i] * toDb;
    return db;
}

// The same floored 80 dB below the loudest cell (the usual floor of a spectrogram
// comparison).
std::vector<double> floored (std::vector<double> db)
{
    const double floorDb = *std::max_element (db.begin(), db.end()) - 80.0;
    for (auto& v : db)
        v = std::max (v, floorDb);
    return db;
}

std::vector<double> logMelDb (const juce::AudioBuffer<float>& s) { return floored (unflooredLogMelDb (s)); }

// Mean absolute log-mel difference in dB after the two are brought to the same
// level (their summed mel magnitudes made equal): the change of the sound's
// shape, not of its loudness against its highest sample, which for a burst of
// noise is a matter of chance. The other's cells are floored only after the
// match, at the source's floor: floored at its own, the cells of a short drum's
// silent tail would all stand apart by the two levels' difference.
double shapeDistanceDb (const juce::AudioBuffer<float>& source, const juce::AudioBuffer<float>& other)
{
    const auto a = logMelDb (source), quiet = unflooredLogMelDb (other), b = floored (quiet);
    const double floorDb = *std::min_element (a.begin(), a.end());
    double sumA = 0, sumB = 0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        sumA += std::pow (10.0, a[i] / 20.0);
        sumB += std::pow (10.0, b[i] / 20.0);
    }
    const double offset = 20.0 * std::log10 (sumB / sumA);
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::abs (std::max (quiet[i] - offset, floorDb) - a[i]);
    return sum / (double) a.size();
}

// The shape of a sample's spectrum over its whole length: each mel band's mean
// level in dB.
std::vector<double> bandProfileDb (const juce::AudioBuffer<float>& s)
{
    const auto db = logMelDb (s);
    std::vector<double> profile (128, 0.0);
    for (int f = 0; f < 32; ++f)
        for (int m = 0; m < 128; ++m)
            profile[(size_t) m] += db[(size_t) (f * 128 + m)] / 32.0;
    return profile;
}

// Mean absolute log-mel difference in dB, both analysed as the variation
// pipeline analyses its input, over the top 80 dB of the source (quieter cells
// count as 80 dB down, the usual floor of a spectrogram comparison).
double logMelDistanceDb (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    std::vector<float> xa (4096), xb (4096);
    const auto aa = spectral::makeAnalysisBuffer (a.getReadPointer (0), std::min (16384, a.getNumSamples()));
    const auto ab = spectral::makeAnalysisBuffer (b.getReadPointer (0), std::min (16384, b.getNumSamples()));
    spectral::logMel (aa.data(), xa.data());
    spectral::logMel (ab.data(), xb.data());
    // Undoes the scaling of logMel() and turns natural logarithms into decibels; 20 / ln (10) is
    // about 8.69 dB per unit.
    const double toDb = spectral::logMelScale * 20.0 / std::log (10.0);
    // The floor comes from the first argument alone, so the order matters: a is the reference.
    // With a top of 0 dB, cells at -90 and -100 dB both count as -80 and add no difference.
    const double top = *std::max_element (xa.begin(), xa.end()) * toDb;
    double sum = 0;
    for (size_t i = 0; i < xa.size(); ++i)
        sum += std::abs (std::max (xa[i] * toDb, top - 80.0) - std::max (xb[i] * toDb, top - 80.0));
    return sum / 4096.0;
}
} // namespace

TEST (ModelContainer, RecordsMeetTheTensorContract)
{
    auto& model = installedModel();
    EXPECT_LT (CommonDataFolder.getChildFile ("model.onnx").getSize(), 20 * 1024 * 1024);
    ASSERT_TRUE (model.loaded);

    using Shape = std::vector<int64_t>;
    struct Tensor
    {
        const char* name; // empty: any name
        ONNXTensorElementDataType type;
        Shape shape;
    };
    // An ASSERT in this lambda leaves only the lambda, so a wrong tensor count ends that one check
    // before expected is read out of range, and the test carries on with the next.
    auto check = [] (Ort::Session& s, bool input, const std::vector<Tensor>& expected)
    {
        Ort::AllocatorWithDefaultOptions allocator;
        const size_t count = input ? s.GetInputCount() : s.GetOutputCount();
        ASSERT_EQ (count, expected.size());
        for (size_t i = 0; i < count; ++i)
        {
            // The returned name owns its memory through the allocator, and info below refers into
            // type. Both owners are therefore kept as locals while they are read.
            auto name = input ? s.GetInputNameAllocated (i, allocator) : s.GetOutputNameAllocated (i, allocator);
            const auto type = input ? s.GetInputTypeInfo (i) : s.GetOutputTypeInfo (i);
            const auto info = type.GetTensorTypeAndShapeInfo();
            if (*expected[i].name != 0)
            {
                EXPECT_STREQ (name.get(), expected[i].name);
            }
            EXPECT_EQ (info.GetElementType(), expected[i].type);
            EXPECT_EQ (info.GetShape(), expected[i].shape);
        }
    };
    const auto f32 = ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT;
    for (int i = 0; i < ModelIndex::count; ++i)
    {
        SCOPED_TRACE (i);
        ASSERT_NE (model.sessions[(size_t) i], nullptr);
        auto& s = *model.sessions[(size_t) i];
        if (i == ModelIndex::denoiser)
        {
            check (s, true, { { "x.1", f32, { 1, 1, 32, 128 } }, { "timesteps", ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64, { 1 } } });
            check (s, false, { { "", f32, { 1, 1, 32, 128 } } });
        }
        else if (i == ModelIndex::vocoder)
        {
            check (s, true, { { "input.1", f32, { 1, 128, 32 } } });
            check (s, false, { { "", f32, { 1, 1, 16384 } } });
        }
        else
        {
            // The three kick kinds have twice as many bins per frame: their output is 1 x 2 x 1024
            // x 64, that of the other generators 1 x 2 x 512 x 64.
            const int64_t n = (i == 0 || i == 14 || i == 15) ? 2048 : 1024;
            check (s, true, { { "", f32, { 1, 128 } } });
            check (s, false, { { "", f32, { 1, 2, n / 2, 64 } } });
        }
    }
}

namespace
{
std::atomic<int> runtimeWarnings { 0 };

void countRuntimeWarnings (void*, OrtLoggingLevel severity, const char*, const char*, const char*, const char* message)
{
    if (severity >= ORT_LOGGING_LEVEL_WARNING)
    {
        ++runtimeWarnings;
        std::fprintf (stderr, "runtime: %s\n", message);
    }
}
} // namespace

// The runtime keeps one logger per process, the first environment's: the load is
// made in a process of its own, whose first environment counts what it is told.
// Death tests run before all others, so the container is written to a scratch
// file, not installed: tests that run without an installed one stay as they are.
TEST (ModelContainerDeathTest, LoadsWithoutARuntimeWarning)
{
    const auto container = scratchFile ("warnings-model.onnx");
    if (! container.existsAsFile())
        ASSERT_TRUE (runPython ({ juce::String (PELMORA_SOURCE_DIR) + "/tools/pelmora_models.py", "container",
                                  container.getFullPathName() }));
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (
        {
            // As the instrument's own environment does: no usage database.
            setenv ("ORT_DISABLE_TELEMETRY", "1", 0);
            Ort::Env environment (ORT_LOGGING_LEVEL_WARNING, "container-test", countRuntimeWarnings, nullptr);
            environment.DisableTelemetryEvents();
            auto m = Model::createForFile (container);
            m->ensureLoaded();
            while (m->isThreadRunning())
                juce::Thread::sleep (2);
            const bool loaded = m->loaded;
            m.reset();
            std::fprintf (stderr, "%d warnings\n", runtimeWarnings.load());
            std::_Exit (loaded && runtimeWarnings == 0 ? 0 : 1);
        },
        testing::ExitedWithCode (0), "");
}

TEST (ModelContainer, EveryGeneratorGivesAPlayableDrum)
{
    for (const auto& k : kinds)
    {
        SCOPED_TRACE (k.name);
        for (const auto& s : results().at (k.index))
        {
            const float peak = s.getMagnitude (0, 0, s.getNumSamples());
            EXPECT_GE (peak, 0.1f);
            EXPECT_LE (peak, 1.0f);
            int onset = 0;
            // The onset is the first sample to reach a tenth of the peak, and it must come within
            // 220 samples. A silent sample would give onset 0, so silence is caught by the peak
            // check above, not here.
            while (onset < s.getNumSamples() && std::abs (s.getSample (0, onset)) < 0.1f * peak)
                ++onset;
            EXPECT_LT (onset, (int) (0.005 * sampleRate));
            for (int i = 0; i < s.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (s.getSample (0, i)));
        }
    }
}

TEST (ModelContainer, KindsSoundLikeTheirInstruments)
{
    std::map<int, double> centroids, decays, pitches;
    for (const auto& k : kinds)
    {
        // Medians over the twenty results keep a single unusual draw from deciding a comparison
        // between kinds.
        centroids[k.index] = median (measure (k.index, centroid));
        decays[k.index] = median (measure (k.index, time90));
        pitches[k.index] = median (measure (k.index, dominantHz));
        std::printf ("%-14s centroid %7.0f Hz  t90 %5.3f s  dominant %6.0f Hz\n", k.name, centroids[k.index],
                     decays[k.index], pitches[k.index]);
    }

    EXPECT_LT (centroids[0], centroids[6]); // Kick below Tom
    EXPECT_LT (centroids[6], centroids[1]); // Tom below Snare
    EXPECT_LT (centroids[1], centroids[2]); // Snare below Closed Hat

    for (int kick : { 0, 14, 15 })
        for (double share : measure (kick, [] (const juce::AudioBuffer<float>& s) { return energyBelow (s, 150.0); }))
            EXPECT_GT (share, 0.5) << kick;

    for (double t : measure (2, time90))
        EXPECT_LT (t, 0.080);
    EXPECT_GT (decays[3], 0.080);
    EXPECT_GT (decays[3], 2 * decays[2]);

    // Cymbals ring on after the short hits (they also die away inside the sample,
    // as every kind does).
    for (int shortHit : { 2, 5, 7, 11, 16 })
    {
        EXPECT_GT (decays[8], decays[shortHit]) << shortHit;
        EXPECT_GT (decays[9], decays[shortHit]) << shortHit;
    }

    // The Kick styles differ from each other in decay or pitch.
    auto differ = [&] (int a, int b)
    {
        // Differences are relative to the larger value. Decays of 0.10 and 0.12 s differ, since
        // 0.02 exceeds 0.15 * 0.12 = 0.018.
        return std::abs (decays[a] - decays[b]) > 0.15 * std::max (decays[a], decays[b])
               || std::abs (pitches[a] - pitches[b]) > 0.1 * std::max (pitches[a], pitches[b]);
    };
    EXPECT_TRUE (differ (0, 14));
    EXPECT_TRUE (differ (0, 15));
    EXPECT_TRUE (differ (14, 15));
}

// Every drum has died away before the release that ends the pad sample (an open
// hat too, which a player chokes), so no tail is cut off.
TEST (ModelContainer, EveryKindDiesAwayBeforeTheRelease)
{
    // The gate's release begins 60 ms before the sound ends.
    const double releaseStart = (15616.0 - 0.06 * sampleRate) / sampleRate;
    for (const auto& k : kinds)
    {
        double loudest = -200.0;
        for (const auto& s : results().at (k.index))
        {
            const double level = levelAtSeconds (s, releaseStart);
            EXPECT_LT (level, -30.0) << k.name;
            loudest = std::max (loudest, level);
        }
        std::printf ("%-14s at most %6.1f dB when the release begins\n", k.name, loudest);
    }
}

TEST (ModelContainer, CymbalsDecayAndRideAndCrashDiffer)
{
    // As far apart as a clap is from a snare.
    const double rideCrash = pearson (meanSpectrogram (results().at (8)), meanSpectrogram (results().at (9)));
    const double clapSnare = pearson (meanSpectrogram (results().at (4)), meanSpectrogram (results().at (1)));
    std::printf ("spectrogram correlation: ride/crash %.3f, clap/snare %.3f\n", rideCrash, clapSnare);
    EXPECT_LT (rideCrash, clapSnare);

    // The ride rings with a few clear partials; the crash is a noisier burst,
    // louder in its first 30 ms.
    EXPECT_LT (median (measure (8, flatness)), 0.5 * median (measure (9, flatness)));
    auto burst = [] (const juce::AudioBuffer<float>& s) { return (double) s.getRMSLevel (0, 0, (int) (0.03 * sampleRate)); };
    EXPECT_GT (median (measure (9, burst)), median (measure (8, burst)));
}

// A ride is no fixed chord: its bell's pitch differs from press to press, and a
// shimmering wash rings high above it. A clave or rim shot has a woody body
// under its knock.
TEST (ModelContainer, RideVariesAndWashesAndClaveHasABody)
{
    const auto hz = measure (8, dominantHz);
    const double spread = 12.0 * std::log2 (*std::max_element (hz.begin(), hz.end()) / *std::min_element (hz.begin(), hz.end()));
    auto above5k = [] (const juce::AudioBuffer<float>& s) { return 1.0 - energyBelow (s, 5000.0); };
    auto body = [] (const juce::AudioBuffer<float>& s) { return energyBelow (s, 1000.0) - energyBelow (s, 150.0); };
    const double wash = median (measure (8, above5k)), wood = median (measure (5, body));
    std::printf ("ride: strongest partial spread %.1f semitones, %.0f %% of the energy above 5 kHz; clave/rim %.0f %% "
                 "from 150 Hz to 1 kHz\n", spread, 100 * wash, 100 * wood);
    EXPECT_GE (spread, 3.0);
    EXPECT_GE (wash, 0.2);
    EXPECT_GE (wood, 0.1);
}

TEST (ModelContainer, HouseKickIsPunchyAndShort)
{
    for (const auto& s : results().at (ModelIndex::kickHouse))
    {
        EXPECT_GT (crestDb (s), 7.0);
        EXPECT_LT (levelAtSeconds (s, 0.29), -18.0);
        const auto env = envelopeDb (s);
        EXPECT_LT (std::max_element (env.begin(), env.end()) - env.begin(), 2); // loudest within the first 20 ms
    }
}

// Two fresh latents give two audibly different drums.
TEST (ModelContainer, FreshSamplesNeverRepeatThemselves)
{
    auto& model = installedModel();
    results();
    model.seedNoise (99);
    for (int index : { 0, 14, 15, 2, 3, 7, 8, 9, 4, 1, 16, 17, 5, 6, 10, 11, 12 })
    {
        SCOPED_TRACE (index);
        // Forty presses in a row at the default variation (a fresh latent each time).
        std::vector<float> latent;
        std::vector<juce::AudioBuffer<float>> presses (40);
        for (auto& s : presses)
            ASSERT_TRUE (model.generate (s, latent, 1.0f, index));
        double worst = 0;
        for (size_t a = 0; a < presses.size(); ++a)
            for (size_t b = a + 1; b < presses.size(); ++b)
                worst = std::max (worst, correlation (presses[a], presses[b]));
        EXPECT_LT (worst, 0.9);
    }
}

// The largest rise, in dB, of the sound's level (20 ms windows, every 5 ms) over
// its lowest level since the loudest window, until the level first falls below
// -40 dB. Windows longer than half a period of the lowest kick hardly ripple
// with its phase.
double largestLevelRiseDb (const juce::AudioBuffer<float>& s)
{
    constexpr int window = 882, hop = 220;
    std::vector<double> level;
    for (int start = 0; start + window <= s.getNumSamples(); start += hop)
        level.push_back (20.0 * std::log10 (std::max ((double) s.getRMSLevel (0, start, window), 1.0e-12)));
    const auto peak = std::max_element (level.begin(), level.end());
    double lowest = *peak, rise = 0;
    for (auto l = peak + 1; l != level.end() && *l > *peak - 40.0; ++l)
    {
        lowest = std::min (lowest, *l);
        rise = std::max (rise, *l - lowest);
    }
    return rise;
}

// A kick falls away from its peak without a second hit: a noise under the body
// that cancels it for a moment and lets go, or a body whose wandering phase
// stands still for a moment, is heard as a double kick. Such kicks are rare, so
// many presses are heard.
TEST (ModelContainer, FreshKicksNeverSwellAgain)
{
    auto& model = installedModel();
    results();
    model.seedNoise (45);
    for (int index : { 0, 14, 15 })
    {
        SCOPED_TRACE (index);
        std::vector<float> latent;
        juce::AudioBuffer<float> s;
        double worst = 0;
        for (int i = 0; i < 200; ++i)
        {
            ASSERT_TRUE (model.generate (s, latent, 1.0f, index));
            worst = std::max (worst, largestLevelRiseDb (s));
        }
        EXPECT_LT (worst, 3.0);
    }
}

TEST (ModelContainer, LatentControlsHowMuchTheSoundChanges)
{
    auto& model = installedModel();
    results(); // drawn first, so this test's draws do not depend on the order tests run in
    model.seedNoise (7);
    for (const auto& k : kinds)
    {
        SCOPED_TRACE (k.name);
        std::vector<float> latent;
        juce::AudioBuffer<float> previous, next;
        ASSERT_TRUE (model.generate (previous, latent, 1.0f, k.index));
        // Small steps stay close, also after many of them.
        double sum = 0;
        constexpr int steps = 30;
        for (int i = 0; i < steps; ++i)
        {
            // The same latent goes back in each time, so the steps build on one another. Each
            // result is compared with the one just before it, not with the starting sound.
            ASSERT_TRUE (model.generate (next, latent, 0.01f, k.index));
            sum += correlation (previous, next);
            previous.makeCopyOf (next);
        }
        EXPECT_GT (sum / steps, 0.9);

        const auto& fresh = results().at (k.index);
        double freshSum = 0;
        for (size_t i = 1; i < fresh.size(); ++i)
            freshSum += correlation (fresh[i - 1], fresh[i]);
        // The counterpart of the small steps: the 19 neighbouring pairs of fresh results must on
        // average be clearly unlike each other.
        EXPECT_LT (freshSum / (double) (fresh.size() - 1), 0.5);
    }
}

// Times the 10 ms envelope climbs back by 6 dB or more over its lowest level since
// the last climb, after the loudest window and while above -40 dB (a second hit,
// or a notch the sound falls into and comes back out of).
int envelopeReRises (const juce::AudioBuffer<float>& s)
{
    const auto env = envelopeDb (s);
    const auto peak = (size_t) (std::max_element (env.begin(), env.end()) - env.begin());
    double lowest = env[peak];
    int count = 0;
    for (size_t i = peak + 1; i < env.size(); ++i)
    {
        if (env[i] < lowest)
            lowest = env[i];
        else if (env[i] - lowest >= 6.0 && env[i] > -40.0)
        {
            ++count;
            lowest = env[i];
        }
    }
    return count;
}

// A tone that fades slowly stays near its loudest over many frames, so a draw of
// noise that lifts a few late frames above its onset (here by nine tenths of the
// timestep's noise deviation) must not become the drum's start: from the onset
// on, the denoiser's estimate of the band only falls.
TEST (ModelContainer, DenoiserLetsNoNoiseSwellOutlastTheOnset)
{
    auto& model = installedModel();
    auto& denoiser = *model.sessions[(size_t) ModelIndex::denoiser];
    constexpr int frames = spectral::melFrames, bands = spectral::melBands, band = 18;
    std::vector<float> clean ((size_t) (frames * bands), -1.4f);
    for (int f = 0; f < frames; ++f)
    {
        clean[(size_t) (f * bands + band)] = 2.3f - 0.02f * (float) f;
        clean[(size_t) (f * bands + band - 1)] = clean[(size_t) (f * bands + band + 1)] = 1.0f - 0.02f * (float) f;
    }
    for (const int t : { 180, 140, 100 })
    {
        SCOPED_TRACE (t);
        const float a = model.scheduler.AlphasCumprod[(size_t) t];
        const float lift = 0.9f * std::sqrt ((1.0f - a) / a);
        std::vector<float> x (clean.size()), eps (clean.size());
        for (size_t i = 0; i < x.size(); ++i)
        {
            const int f = (int) i / bands, m = (int) i % bands;
            const bool swell = f >= 9 && f <= 16 && std::abs (m - band) <= 1;
            x[i] = std::sqrt (a) * (clean[i] + (swell ? lift : 0.0f));
        }
        Model::runDenoiser (denoiser, x.data(), t, eps.data());

        auto estimate = [&] (int f)
        {
            const size_t i = (size_t) (f * bands + band);
            return (x[i] - std::sqrt (1.0f - a) * eps[i]) / std::sqrt (a);
        };
        for (int f = 1; f < frames; ++f)
            EXPECT_LE (estimate (f), estimate (f - 1) + 0.01f) << "frame " << f;
    }
}

// A ringing partial whose pitch drifts a little, as a struck bar's or a bell's
// does: the vocoder alone, on the partial's own bands, renders it ringing out
// smoothly. A high partial's bands are wide, and rendered as the bands smear it
// the partial pulsed with the frames, or cancelled itself where its energy moved
// from bin to bin.
TEST (ModelContainer, VocoderRingsAPartialOutSmoothly)
{
    auto& model = installedModel();
    auto& vocoder = *model.sessions[(size_t) ModelIndex::vocoder];
    constexpr int length = 16384;
    for (const auto [from, to] : { std::pair { 560.0, 585.0 }, { 1500.0, 1600.0 }, { 2400.0, 2500.0 } })
    {
        SCOPED_TRACE (from);
        juce::AudioBuffer<float> source (1, length);
        double phase = 0.0, overtone = 0.0;
        for (int i = 0; i < length; ++i)
        {
            const double t = i / sampleRate, hz = from + (to - from) * i / (length - 1);
            phase += juce::MathConstants<double>::twoPi * hz / sampleRate;
            overtone += juce::MathConstants<double>::twoPi * 1.51 * hz / sampleRate;
            source.setSample (0, i, (float) (0.5 * std::exp (-t / 0.25) * std::sin (phase) + 0.25 * std::exp (-t / 0.2) * std::sin (overtone)));
        }
        source.applyGainRamp (0, length - 256, 256, 1.0f, 0.0f);

        std::vector<float> x (4096), y (4096);
        const auto analysis = spectral::makeAnalysisBuffer (source.getReadPointer (0), length);
        spectral::logMel (analysis.data(), x.data());
        juce::AudioBuffer<float> rendered (1, length);
        Model::runVocoder (vocoder, x.data(), y.data(), rendered.getWritePointer (0));

        EXPECT_EQ (envelopeReRises (rendered), 0);
        // Over its first 300 ms it never falls 6 dB under the source's envelope
        // (both against their own loudest 10 ms).
        const auto a = envelopeDb (source), b = envelopeDb (rendered);
        for (size_t i = 0; i < 30; ++i)
            EXPECT_GT (b[i], a[i] - 6.0) << i * 10 << " ms";
    }
}

namespace
{
// A kind's first sample as a pad holds it once imported: 16384 samples, faded out.
juce::AudioBuffer<float> importedSource (int kind)
{
    juce::AudioBuffer<float> source (results().at (kind).front());
    source.setSize (1, 16384, true);
    source.applyGainRamp (0, 16384 - 256, 256, 1.0f, 0.0f);
    return source;
}
// The first 20 ms of a sample below 300 Hz, through a brick-wall filter of the
// whole sample's transform.
std::vector<double> onsetBelow300Hz (const juce::AudioBuffer<float>& s)
{
    constexpr int order = 15, size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<juce::dsp::Complex<float>> time ((size_t) size), spectrum ((size_t) size);
    for (int i = 0; i < std::min (s.getNumSamples(), size); ++i)
        time[(size_t) i] = s.getSample (0, i);
    fft.perform (time.data(), spectrum.data(), false);
    for (int b = 0; b < size; ++b)
        if (std::min (b, size - b) * sampleRate / size > 300.0)
            spectrum[(size_t) b] = 0.0f;
    fft.perform (spectrum.data(), time.data(), true);
    std::vector<double> onset (882);
    for (size_t i = 0; i < onset.size(); ++i)
        onset[i] = time[i].real();
    return onset;
}

double normalisedDot (const std::vector<double>& a, const std::vector<double>& b)
{
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        ab += a[i] * b[i];
        aa += a[i] * a[i];
        bb += b[i] * b[i];
    }
    return ab / std::sqrt (aa * bb + 1.0e-30);
}

double firstSampleLevel (const juce::AudioBuffer<float>& s)
{
    return std::abs (s.getSample (0, 0)) / s.getMagnitude (0, 0, s.getNumSamples());
}

// A low body: at least 30 % of the first 20 ms' energy below 300 Hz.
bool hasLowBody (const juce::AudioBuffer<float>& s)
{
    const auto body = onsetBelow300Hz (s);
    double bodyEnergy = 0, onsetEnergy = 0;
    for (size_t i = 0; i < body.size(); ++i)
    {
        bodyEnergy += body[i] * body[i];
        onsetEnergy += (double) s.getSample (0, (int) i) * s.getSample (0, (int) i);
    }
    return bodyEnergy >= 0.3 * onsetEnergy;
}

// The schedule's noise drawn from a fixed seed while it lives, so a test's figures
// are the same every run.
class SeededScheduleNoise
{
public:
    SeededScheduleNoise (Model& m, unsigned seed) : model (m), random (seed)
    {
        model.scheduler.noiseOverride = [this] (float* n, int count) { std::generate (n, n + count, [this] { return normal (random); }); };
    }
    ~SeededScheduleNoise() { model.scheduler.noiseOverride = nullptr; }

private:
    Model& model;
    std::mt19937 random;
    std::normal_distribution<float> normal;
};
} // namespace

TEST (ModelContainer, VariationOfAnImportedSampleStaysTheSameDrum)
{
    auto& model = installedModel();
    const SeededScheduleNoise noise (model, 2024);

    for (const auto& k : kinds)
    {
        SCOPED_TRACE (k.name);
        const auto source = importedSource (k.index);

        juce::AudioBuffer<float> one (source);
        ASSERT_TRUE (model.generateVariation (one, 1));
        const double near = shapeDistanceDb (source, one);
        std::printf ("variation of %-14s 1 step %5.2f dB (%5.2f at peak level), %d re-rises, correlation %+.2f\n", k.name, near,
                     logMelDistanceDb (source, one), envelopeReRises (one), correlation (source, one));
        EXPECT_LT (near, 2.0);
        EXPECT_EQ (envelopeReRises (one), envelopeReRises (source));

        // Ten steps start from fresh noise each time: three of them.
        for (int run = 0; run < 3; ++run)
        {
            juce::AudioBuffer<float> ten (source);
            ASSERT_TRUE (model.generateVariation (ten, 10));
            const double far = shapeDistanceDb (source, ten);
            const double shape = pearson (bandProfileDb (source), bandProfileDb (ten));
            std::printf ("             %-14s 10 steps %5.2f dB (%5.2f at peak level), %d re-rises, correlation %+.2f, spectrum shape "
                         "%.3f, below 150 Hz %.2f (source %.2f)\n",
                         "", far, logMelDistanceDb (source, ten), envelopeReRises (ten), correlation (source, ten), shape,
                         energyBelow (ten, 150.0), energyBelow (source, 150.0));
            EXPECT_GT (far, near);
            // Neither a second hit nor a notch the tail falls into and climbs out of.
            EXPECT_EQ (envelopeReRises (ten), envelopeReRises (source));
            // Still the same kind of drum: the shape of its spectrum stays, and a
            // kick keeps about half of its energy in its low body.
            EXPECT_GT (shape, 0.85);
            if (k.index == 0 || k.index == 14 || k.index == 15)
            {
                EXPECT_GT (energyBelow (ten, 150.0), 0.4);
            }
            const float peak = ten.getMagnitude (0, 0, 16384);
            EXPECT_GT (peak, 0.1f);
            EXPECT_LT (peak, 1.0f);
            for (int i = 0; i < 16384; ++i)
                ASSERT_TRUE (std::isfinite (ten.getSample (0, i)));
        }
    }

    std::vector<double> tonalOneStep;
    for (const auto& k : kinds)
    {
        SCOPED_TRACE (k.name);
        const auto source = importedSource (k.index);
        // The polarity stays: a variation never runs against its source, whichever
        // way round the source is (a drum with a low body is judged on its attack,
        // which the test of the variation's start checks), and a drum with a tonal
        // body (kicks, tom, hand drum, the pitched "Others") follows its source's
        // waveform.
        const bool tonal = k.index == 0 || k.index == 14 || k.index == 15 || k.index == 6 || k.index == 10 || k.index == 12;
        const bool lowBody = hasLowBody (source);
        for (const float polarity : { 1.0f, -1.0f })
        {
            juce::AudioBuffer<float> turned (source);
            turned.applyGain (polarity);
            for (const int steps : { 1, 10 })
            {
                juce::AudioBuffer<float> variation (turned);
                ASSERT_TRUE (model.generateVariation (variation, steps));
                const double c = correlation (turned, variation);
                if (! lowBody)
                {
                    EXPECT_GE (c, 0.0) << polarity << " " << steps;
                }
                if (tonal && steps == 1)
                {
                    EXPECT_GT (c, 0.05) << polarity;
                    tonalOneStep.push_back (c);
                }
            }
        }
    }
    const double tonalMean = std::accumulate (tonalOneStep.begin(), tonalOneStep.end(), 0.0) / (double) tonalOneStep.size();
    std::printf ("tonal kinds' one-step correlation with their source: mean %.2f\n", tonalMean);
    EXPECT_GT (tonalMean, 0.3);
}


// A variation starts as its source starts, without a click, and keeps the
// polarity of the attack a listener hears: a kick's first thump is never turned
// over, whichever way round the source is.
TEST (ModelContainer, VariationStartsAndStrikesAsItsSourceDoes)
{
    auto& model = installedModel();
    const SeededScheduleNoise noise (model, 77);

    double worstStart = 0, worstOnset = 1;
    for (const auto& k : kinds)
    {
        SCOPED_TRACE (k.name);
        const auto source = importedSource (k.index);
        const bool lowBody = hasLowBody (source);
        for (const float polarity : { 1.0f, -1.0f })
        {
            juce::AudioBuffer<float> turned (source);
            turned.applyGain (polarity);
            for (const int steps : { 1, 3, 10 })
                for (int run = 0; run < (lowBody && steps == 3 ? 6 : 1); ++run)
                {
                    juce::AudioBuffer<float> variation (turned);
                    ASSERT_TRUE (model.generateVariation (variation, steps));
                    const double start = firstSampleLevel (variation);
                    EXPECT_LE (start, firstSampleLevel (turned) + 0.05) << steps << " steps";
                    worstStart = std::max (worstStart, start);
                    if (lowBody)
                    {
                        const double onset = normalisedDot (onsetBelow300Hz (turned), onsetBelow300Hz (variation));
                        EXPECT_GT (onset, 0.0) << polarity << " " << steps << " steps";
                        worstOnset = std::min (worstOnset, onset);
                    }
                }
        }
    }
    std::printf ("variations: first sample at most %.3f of the peak; lowest onset correlation below 300 Hz %+.2f\n", worstStart,
                 worstOnset);
}

TEST (ModelContainerThreads, LoadingAndRunningStartNoWorkerPools)
{
    auto threadCount = []
    {
        return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
    };
    installedModel(); // the container is written
    // Eight pad threads of a processor stand beside the loader, as in a host.
    PelmoraAudioProcessor processor;
    const int before = threadCount();

    auto model = Model::createForFile (CommonDataFolder.getChildFile ("model.onnx"));
    std::atomic<int> whileLoading { 0 };
    model->beforeRecord = [&] (int record)
    {
        if (record == ModelIndex::count - 1)
            whileLoading = threadCount();
    };
    model->ensureLoaded();
    while (model->isThreadRunning())
        juce::Thread::sleep (2);
    ASSERT_TRUE (model->loaded);
    // Eighteen sessions made: the loader and at most two threads of the runtime's own.
    EXPECT_LE (whileLoading.load(), before + 1 + 2);

    juce::AudioBuffer<float> target;
    for (const auto& k : kinds)
    {
        std::vector<float> latent;
        ASSERT_TRUE (model->generate (target, latent, 1.0f, k.index));
    }
    juce::AudioBuffer<float> imported (target);
    imported.setSize (1, 16384, true);
    ASSERT_TRUE (model->generateVariation (imported, 2));

    // A kit: eight generations at once, each on a thread of its own as the pads
    // run them; the threads are counted as each one ends.
    std::atomic<int> started { 0 }, mostDuringKit { 0 };
    std::vector<std::thread> pads;
    for (int p = 0; p < 8; ++p)
        pads.emplace_back ([&, p]
        {
            ++started;
            while (started < 8)
                std::this_thread::yield();
            juce::AudioBuffer<float> sample;
            std::vector<float> latent;
            EXPECT_TRUE (model->generate (sample, latent, 1.0f, p));
            const int now = threadCount();
            for (int seen = mostDuringKit; seen < now && ! mostDuringKit.compare_exchange_weak (seen, now);)
                ;
        });
    for (auto& t : pads)
        t.join();
    EXPECT_LE (mostDuringKit.load(), before + 8 + 2);

    // The loader has ended; at most two threads of the runtime's own may stay.
    EXPECT_LE (threadCount(), before + 2);
}

TEST (ModelContainer, RuntimeAgreesWithANumpyEvaluationOfTheGraphs)
{
    auto& model = installedModel();
    std::mt19937 random (11);
    std::normal_distribution<float> normal;
    // Kinds without square partials: those flip sign wherever two correct
    // evaluations round an edge differently.
    for (int index : { 0, 1, 6, 12, 14 })
    {
        SCOPED_TRACE (index);
        std::vector<float> latent (128);
        for (auto& v : latent)
            v = normal (random);
        const auto frames = Model::runGenerator (*model.sessions[(size_t) index], latent);

        const auto in = scratchFolder().getChildFile ("numpy-latent.f32"), out = scratchFolder().getChildFile ("numpy-frames.f64");
        in.replaceWithData (latent.data(), latent.size() * sizeof (float));
        ASSERT_TRUE (runPython ({ juce::String (PELMORA_SOURCE_DIR) + "/tools/onnx_numpy.py", "run",
                                  CommonDataFolder.getChildFile ("model.onnx").getFullPathName(), juce::String (index),
                                  in.getFullPathName(), out.getFullPathName() }));
        juce::MemoryBlock expected;
        ASSERT_TRUE (out.loadFileAsData (expected));
        ASSERT_EQ (expected.getSize(), frames.size() * sizeof (double));
        const auto* e = static_cast<const double*> (expected.getData());
        double peak = 0, worst = 0;
        for (size_t i = 0; i < frames.size(); ++i)
        {
            peak = std::max (peak, std::abs (e[i]));
            worst = std::max (worst, std::abs (e[i] - (double) frames[i]));
        }
        EXPECT_LT (worst, 1.0e-4 * peak);
    }
}

TEST (ModelContainer, FactoryKitPeaksJustBelowFullScale)
{
    // Needed only for the container file, which the preset is written from.
    installedModel();
    const auto preset = FactoryPresetsFolder.getChildFile ("Default.pelmora");
    // Every processor made later in this program would start from it otherwise.
    struct Remove
    {
        juce::File file;
        // A destructor also runs when an ASSERT leaves the test early. As remove is declared
        // before p, the processor is destroyed before its preset is deleted.
        ~Remove() { file.deleteFile(); }
    } remove { preset };
    juce::String error;
    ASSERT_TRUE (factory_default::write (CommonDataFolder.getChildFile ("model.onnx"), preset, error)) << error;

    // Loaded as a user's first start loads it, and its pattern played as a loop.
    PelmoraAudioProcessor p;
    const float peakDb = juce::Decibels::gainToDecibels (factory_default::patternPeak (p, 120.0));
    std::printf ("factory pattern peak %.2f dBFS, pad gains", peakDb);
    for (int pad = 0; pad < 8; ++pad)
        std::printf (" %.1f", p.param (ParamIndex::pad (ParamIndex::gain, pad)));
    std::printf (" dB\n");
    // The range is about 0.71 to 0.89 of full scale. A silent pattern reads -100 dB and fails
    // here.
    EXPECT_GE (peakDb, -3.0f);
    EXPECT_LE (peakDb, -1.0f);

    auto gainOf = [&] (int pad) { return p.param (ParamIndex::pad (ParamIndex::gain, pad)); };
    // Pads 0 and 1 must each have more gain than the other six; they aren't compared with each
    // other.
    for (int pad = 2; pad < 8; ++pad)
    {
        EXPECT_GT (gainOf (0), gainOf (pad)) << pad;
        EXPECT_GT (gainOf (1), gainOf (pad)) << pad;
    }
}
