/*
 * Compares the mel filter bank, the log-mel analysis and the model's variations with values
 * obtained from the reference helper, and checks how variations handle awkward input and a failing
 * denoiser. Samples come from drumLike; where a reference needs one, it is written to a scratch
 * file while the code under test gets the same floats from memory. The variation tests run on
 * models from loadedProbe, and the comparison with the reference needs the scheduler's noise set
 * to zero first.
 */
#include "ModelTestSupport.h"
#include "FrequencyTransforms.h"

#include <cmath>

using namespace model_testing;

namespace
{
// A decaying two-tone burst over noise, shaped like a drum hit; the noise keeps
// every mel cell well above float rounding.
std::vector<float> drumLike (int length, float top, float bottom)
{
    std::vector<float> s ((size_t) length);
    // The fixed seed makes the noise, and so the whole sample, the same for the same arguments.
    juce::Random random (17);
    for (int k = 0; k < length; ++k)
    {
        const double t = k / 44100.0;
        s[(size_t) k] = (float) (std::exp (-t * 12) * (0.7 * std::sin (2 * M_PI * 80 * t) + 0.3 * std::sin (2 * M_PI * 1700 * t))
                                 + 0.1 * std::exp (-t * 5) * (random.nextFloat() * 2 - 1));
    }
    // Exact extremes, so the gain rule (largest value, not magnitude) shows.
    float hi = *std::max_element (s.begin(), s.end()), lo = *std::min_element (s.begin(), s.end());
    // Each side is scaled on its own: with top 0.5 and bottom 0.9 the largest sample becomes 0.5
    // and the smallest -0.9.
    for (auto& v : s)
        v = v >= 0 ? v / hi * top : v / -lo * bottom;
    return s;
}

// Replaces the scheduler's random noise with zeros so that results can be compared with a
// reference. The destructor removes the override even when an ASSERT ends the test early. The
// model must outlive this object.
struct ZeroSchedulerNoise
{
    explicit ZeroSchedulerNoise (Model& m) : model (m)
    {
        model.scheduler.noiseOverride = [] (float* n, int count) { std::fill (n, n + count, 0.0f); };
    }
    ~ZeroSchedulerNoise() { model.scheduler.noiseOverride = nullptr; }
    Model& model;
};

juce::AudioBuffer<float> bufferOf (const std::vector<float>& s)
{
    juce::AudioBuffer<float> b (1, (int) s.size());
    b.copyFrom (0, 0, s.data(), (int) s.size());
    return b;
}
} // namespace

TEST (MelFilterBank, MatchesTheNumpyConstruction)
{
    const auto& bank = spectral::melFilterBank();
    // 128 bands of 1024 bins each, stored band after band, so band m starts at m * 1024.
    ASSERT_EQ (bank.size(), 128u * 1024u);
    const auto expected = reference ({ "melbank" });
    ASSERT_EQ (expected.size(), bank.size());
    int nonZero = 0;
    for (size_t i = 0; i < bank.size(); ++i)
    {
        ASSERT_NEAR (bank[i], expected[i], 1.5e-6) << i;
        // Counting catches stray entries small enough to pass the tolerance above.
        nonZero += bank[i] != 0.0f ? 1 : 0;
    }
    EXPECT_EQ (nonZero, 2013);
    EXPECT_FLOAT_EQ (bank[0], 0.022401f);
    EXPECT_FLOAT_EQ (bank[1], 0.019705f);
    EXPECT_FLOAT_EQ (bank[127 * 1024 + 1000], 0.001045f);
    for (int m = 0; m < 128; ++m)
        EXPECT_EQ (bank[(size_t) m * 1024 + 1023], 0.0f);
}

TEST (LogMel, MatchesNumpy)
{
    struct Case
    {
        const char* name;
        std::vector<float> sample;
    };
    const Case cases[] = {
        { "peaks 0.5 and -0.9", drumLike (16384, 0.5f, 0.9f) },
        { "peaks 1 and -0.3", drumLike (16384, 1.0f, 0.3f) },
        { "short", drumLike (3000, 0.8f, 0.8f) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto input = scratchFile ("logmel-in.f32");
        writeFloats (input, c.sample);
        const auto expected = reference ({ "logmel", input.getFullPathName() });
        ASSERT_EQ (expected.size(), 4096u);

        const auto analysis = spectral::makeAnalysisBuffer (c.sample.data(), (int) c.sample.size());
        std::vector<float> x (4096);
        spectral::logMel (analysis.data(), x.data());
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR (x[i], expected[i], 1e-4) << i;
    }

    // Scaled by the largest value: 0.5 becomes 0.95, so -0.9 becomes -1.71.
    const auto s = drumLike (16384, 0.5f, 0.9f);
    const auto a = spectral::makeAnalysisBuffer (s.data(), (int) s.size());
    EXPECT_NEAR (*std::min_element (a.begin(), a.end()), -1.71f, 1e-5f);
    EXPECT_NEAR (*std::max_element (a.begin(), a.end()), 0.95f, 1e-6f);
}

TEST (LogMel, SilenceGivesTheFloorEverywhere)
{
    const std::vector<float> silent (16384, 0.0f);
    const auto a = spectral::makeAnalysisBuffer (silent.data(), 16384);
    std::vector<float> x (4096);
    spectral::logMel (a.data(), x.data());
    // Silence is raised to 1e-5 before the logarithm: (-11.513 + 6.025) / 3.667 is about -1.497.
    // Each cell takes the same path, so exact equality is expected.
    const auto floorValue = (float) ((std::log (1e-5) + 6.025) / 3.667);
    for (float v : x)
        ASSERT_EQ (v, floorValue);
}

TEST (Variation, StepsRunTheDenoiserAtTheScheduledTimesteps)
{
    auto& model = loadedProbe ("probes");
    ZeroSchedulerNoise zero (model);
    const auto sample = drumLike (16384, 0.7f, 0.6f);
    const auto input = scratchFile ("variation-in.f32");
    writeFloats (input, sample);

    // Each step count has a reference of its own, since the number of steps changes the result.
    for (int steps : { 1, 3, 10 })
    {
        SCOPED_TRACE (steps);
        const auto expected = reference ({ "variation", input.getFullPathName(), juce::String (steps) });
        ASSERT_EQ (expected.size(), 4096u);

        // Rebuilt for each round because generateVariation writes its result over its input.
        auto target = bufferOf (sample);
        ASSERT_TRUE (model.generateVariation (target, steps));
        ASSERT_EQ (target.getNumSamples(), 16384);
        // The probe vocoder copies the band-major mel input to its first samples.
        for (int i = 0; i < 4096; ++i)
            ASSERT_NEAR (target.getSample (0, i), expected[(size_t) i], 2e-4) << i;
        for (int i = 4096; i < 16384; ++i)
            ASSERT_EQ (target.getSample (0, i), 0.0f);
    }
}

TEST (Variation, AwkwardInputsGiveFiniteSamples)
{
    auto& model = loadedProbe ("probes");
    std::vector<float> negative (16384), longer = drumLike (20000, 0.9f, 0.9f);
    // Starts at -0.7 and rises towards -0.2 without reaching zero, so there is no positive peak to
    // scale by.
    for (size_t i = 0; i < negative.size(); ++i)
        negative[i] = -0.2f - 0.5f * std::exp (-(float) i / 2000.0f);

    struct Case
    {
        const char* name;
        std::vector<float> sample;
    };
    // Inputs shorter and longer than 16384 samples must still give exactly 16384 mono samples.
    for (const auto& c : { Case { "negative everywhere", negative }, Case { "silent", std::vector<float> (16384, 0.0f) },
                           Case { "20000 samples", longer }, Case { "100 samples", drumLike (100, 0.5f, 0.5f) } })
    {
        SCOPED_TRACE (c.name);
        auto target = bufferOf (c.sample);
        ASSERT_TRUE (model.generateVariation (target, 4));
        ASSERT_EQ (target.getNumChannels(), 1);
        ASSERT_EQ (target.getNumSamples(), 16384);
        for (int i = 0; i < 16384; ++i)
            ASSERT_TRUE (std::isfinite (target.getSample (0, i))) << i;
    }

    // A sample below zero everywhere is scaled by its largest magnitude.
    const auto a = spectral::makeAnalysisBuffer (negative.data(), 16384);
    // The largest magnitude is 0.7, so the gain is 0.95 / 0.7, about 1.357. Dividing by the
    // largest value, which is negative here, would flip the sign of the sample.
    EXPECT_NEAR (*std::min_element (a.begin(), a.end()), -0.95f, 1e-6f);
}

TEST (Variation, FailingDenoiserLeavesTheTarget)
{
    for (const char* container : { "wrongshape", "bad7" })
    {
        SCOPED_TRACE (container);
        auto& model = loadedProbe (container);
        const auto sample = drumLike (16384, 0.7f, 0.6f);
        auto target = bufferOf (sample);
        // The report may already hold entries from earlier failures, so only its growth is
        // checked.
        const auto reportBefore = crashReportSize();
        EXPECT_FALSE (model.generateVariation (target, 2));
        EXPECT_GT (crashReportSize(), reportBefore);
        ASSERT_EQ (target.getNumSamples(), 16384);
        // Compared without tolerance, so even a rescaled or partly overwritten target would show.
        for (int i = 0; i < 16384; ++i)
            ASSERT_EQ (target.getSample (0, i), sample[(size_t) i]);
    }
}
