/*
 * Compares the scheduler's tables, noising and denoising step with closed formulas and with values
 * from the reference helper. Both addNoise and step change the passed array in place, so tests
 * that need the input again work on copies. Setting noiseOverride makes the noise predictable, and
 * nullptr brings back the built-in random source.
 */
#include "ModelTestSupport.h"
#include "Scheduler.h"

#include <cmath>
#include <random>

using namespace model_testing;

TEST (Scheduler, TablesMatchAFloat32Computation)
{
    Scheduler s;
    ASSERT_EQ (s.Timesteps.size(), 50u);
    // Counts down in twenties: index 0 is 980 and index 49 is 0.
    for (size_t i = 0; i < 50; ++i)
        EXPECT_EQ (s.Timesteps[i], 980 - 20 * (int) i);

    const auto expected = reference ({ "schedule" });
    ASSERT_EQ (expected.size(), 1000u);
    ASSERT_EQ (s.AlphasCumprod.size(), 1000u);
    for (size_t i = 0; i < 1000; ++i)
        EXPECT_NEAR (s.AlphasCumprod[i], expected[i], 1e-6) << i;

    EXPECT_EQ (s.AlphasCumprod[0], 0.9999f);
    EXPECT_NEAR (s.AlphasCumprod[180], 0.7096, 1e-4);
    EXPECT_NEAR (s.AlphasCumprod[999], 4.04e-5, 0.01e-5);
}

TEST (Scheduler, StepAtZeroGivesThePredictedCleanSampleWhateverTheNoise)
{
    Scheduler s;
    std::vector<float> x (Scheduler::arraySize), eps (Scheduler::arraySize);
    std::mt19937 rng (3);
    std::normal_distribution<float> normal;
    for (int k = 0; k < Scheduler::arraySize; ++k)
    {
        x[(size_t) k] = normal (rng);
        eps[(size_t) k] = normal (rng);
    }

    const float a = s.AlphasCumprod[0];
    std::vector<float> clean (x);
    // Solves x = sqrt(a) * clean + sqrt(1 - a) * eps for clean. The comparison below is exact, so
    // a rearranged formula or a change from float, here or in step, could fail it by the last bit.
    for (int k = 0; k < Scheduler::arraySize; ++k)
        clean[(size_t) k] = (x[(size_t) k] - std::sqrt (1.0f - a) * eps[(size_t) k]) / std::sqrt (a);

    // Noise of 1000 would show through even a tiny factor, so equal results for 0 and 1000 mean
    // that it does not enter at t = 0.
    for (float noiseValue : { 0.0f, 1000.0f })
    {
        s.noiseOverride = [noiseValue] (float* n, int count) { std::fill (n, n + count, noiseValue); };
        auto y = x;
        s.step (y.data(), eps.data(), 0);
        EXPECT_EQ (y, clean) << noiseValue;
    }
    // The real random source too.
    s.noiseOverride = nullptr;
    auto y = x;
    s.step (y.data(), eps.data(), 0);
    EXPECT_EQ (y, clean);
}

TEST (Scheduler, AddNoiseAndStepMatchClosedForms)
{
    Scheduler s;
    std::vector<float> x (Scheduler::arraySize), eps (Scheduler::arraySize), noise (Scheduler::arraySize);
    std::mt19937 rng (5);
    std::normal_distribution<float> normal;
    for (int k = 0; k < Scheduler::arraySize; ++k)
    {
        x[(size_t) k] = normal (rng);
        eps[(size_t) k] = normal (rng);
        noise[(size_t) k] = normal (rng);
    }
    writeFloats (scratchFile ("sched-x.f32"), x);
    writeFloats (scratchFile ("sched-eps.f32"), eps);
    writeFloats (scratchFile ("sched-noise.f32"), noise);
    // Supplies the same noise as the file written above; count must not exceed the vector's size.
    s.noiseOverride = [&noise] (float* n, int count) { std::copy (noise.begin(), noise.begin() + count, n); };

    for (int t : { 20, 100, 180 })
    {
        SCOPED_TRACE (t);
        const auto expected = reference ({ "scheduler", scratchFile ("sched-x.f32").getFullPathName(),
                                           scratchFile ("sched-eps.f32").getFullPathName(),
                                           scratchFile ("sched-noise.f32").getFullPathName(), juce::String (t) });
        // The reference holds the noised array followed by the stepped one, hence the offset of
        // arraySize below.
        ASSERT_EQ (expected.size(), 2u * Scheduler::arraySize);
        auto noised = x, stepped = x;
        s.addNoise (noised.data(), t);
        s.step (stepped.data(), eps.data(), t);
        for (int k = 0; k < Scheduler::arraySize; ++k)
        {
            ASSERT_NEAR (noised[(size_t) k], expected[(size_t) k], 1e-5) << k;
            ASSERT_NEAR (stepped[(size_t) k], expected[(size_t) (Scheduler::arraySize + k)], 1e-4) << k;
        }
    }
}

TEST (Scheduler, RealNoiseIsFreshEachCall)
{
    Scheduler s;
    std::vector<float> a (Scheduler::arraySize, 1.0f), b (Scheduler::arraySize, 1.0f);
    s.addNoise (a.data(), 0);
    s.addNoise (b.data(), 0);
    EXPECT_NE (a, b);
    // At t = 0 the noise has a standard deviation of 0.01 around sqrt(0.9999).
    double sum = 0, sq = 0;
    for (float v : a)
    {
        sum += v - std::sqrt (0.9999);
        sq += (v - std::sqrt (0.9999)) * (v - std::sqrt (0.9999));
    }
    // Both sums hold deviations from sqrt(0.9999), so the expected mean is 0, and the variance is
    // the mean square minus the squared mean. The expected 0.01 is sqrt(1 - 0.9999).
    const double mean = sum / a.size(), sd = std::sqrt (sq / a.size() - mean * mean);
    EXPECT_NEAR (mean, 0.0, 0.001);
    EXPECT_NEAR (sd, 0.01, 0.001);
}

TEST (Scheduler, EveryInferenceTimestepStepsToFiniteValues)
{
    Scheduler s;
    s.noiseOverride = [] (float* n, int count) { std::fill (n, n + count, 1.0f); };
    // Runs from 980 down to 0, so both ends of the table are covered. The arrays are rebuilt each
    // time because step overwrites x.
    for (int t : s.Timesteps)
    {
        std::vector<float> x (Scheduler::arraySize, 0.5f), eps (Scheduler::arraySize, -0.25f);
        s.step (x.data(), eps.data(), t);
        for (float v : x)
            ASSERT_TRUE (std::isfinite (v)) << t;
    }
}
