/*
 * Checks Model::generate and the Hann window against values worked out separately: a numpy
 * reference for the sound, and a second copy of the seeded noise for the latent vector. Tests of
 * the latent call seedNoise first and then generate, since each run takes the next 128 values from
 * one noise stream in the model. From that follow the checks on mixing, on retries of quiet
 * results and on pads running in several threads. Failed runs must leave the caller's buffer as it
 * was and add to the crash report.
 */
#include "ModelTestSupport.h"
#include "FrequencyTransforms.h"

#include <cmath>
#include <random>
#include <set>
#include <thread>

using namespace model_testing;

namespace
{
// Repeats the model's noise with the same generator and distribution, so equal seeds must give
// equal floats. One distribution object serves the whole count, because it may hold back a value
// between calls. The standard does not fix its algorithm, so exact equality holds only within one
// standard library.
std::vector<float> draws (uint32_t seed, int count)
{
    std::mt19937 generator (seed);
    std::normal_distribution<float> normal (0.0f, 1.0f);
    std::vector<float> values ((size_t) count);
    for (auto& v : values)
        v = normal (generator);
    return values;
}

float peakOf (const juce::AudioBuffer<float>& b) { return b.getMagnitude (0, 0, b.getNumSamples()); }
} // namespace

TEST (HannWindow, PeriodicAndExactlySymmetric)
{
    // A periodic window of length 4 is 0, 0.5, 1, 0.5, with its end point left out; the symmetric
    // kind would give 0, 0.75, 0.75, 0.
    float four[4];
    makeHannWindow (four, 4);
    EXPECT_FLOAT_EQ (four[0], 0.0f);
    EXPECT_FLOAT_EQ (four[1], 0.5f);
    EXPECT_FLOAT_EQ (four[2], 1.0f);
    EXPECT_FLOAT_EQ (four[3], 0.5f);

    std::vector<float> w (2048);
    makeHannWindow (w.data(), 2048);
    EXPECT_EQ (w[1024], 1.0f);
    // Starts at 1 because the partner of the first value would be index 2048, one past the end.
    // The comparison is exact, so rounding must not differ between the halves.
    for (int k = 1; k < 2048; ++k)
        ASSERT_EQ (w[(size_t) (2048 - k)], w[(size_t) k]) << k;
}

TEST (Generate, EverySampleMatchesTheNumpyPipeline)
{
    struct Case
    {
        const char* container;
        int modelIndex, n;
    };
    for (const Case c : { Case { "probes", 0, 2048 }, Case { "probes", 15, 2048 }, Case { "probes", 3, 1024 },
                          Case { "loud", 0, 2048 }, Case { "loud", 12, 1024 } })
    {
        SCOPED_TRACE (juce::String (c.container) + " model " + juce::String (c.modelIndex));
        auto& model = loadedProbe (c.container);
        const auto expected = reference ({ "generate", c.container, juce::String (c.n) });
        // The length grows with n: 2048 gives 18176 samples and 1024 gives 17152.
        ASSERT_EQ (expected.size(), (size_t) (c.n + 16128));

        juce::AudioBuffer<float> target;
        std::vector<float> latent;
        ASSERT_TRUE (model.generate (target, latent, 0.5f, c.modelIndex));
        ASSERT_EQ (target.getNumChannels(), 1);
        ASSERT_EQ (target.getNumSamples(), c.n + 16128);

        // The tolerance scales with the reference's peak: at a peak of 0.4 a sample may be off by
        // 4e-6.
        double peak = 0;
        for (double v : expected)
            peak = std::max (peak, std::abs (v));
        for (int j = 0; j < target.getNumSamples(); ++j)
            ASSERT_NEAR (target.getSample (0, j), expected[(size_t) j], 1e-5 * peak) << j;

        // The tail after the sound is exactly zero; the limiter leaves a peak of 1.
        for (int j = 15616; j < target.getNumSamples(); ++j)
            ASSERT_EQ (target.getSample (0, j), 0.0f) << j;
        // The loud probe's raw peak of 2.5 is brought down to 1, while 0.4 is already below 1 and
        // must not be raised.
        if (juce::String (c.container) == "loud")
            EXPECT_NEAR (peakOf (target), 1.0f, 1e-6f);
        else
            EXPECT_NEAR (peakOf (target), 0.4f, 1e-4f);
    }
}

TEST (Generate, LatentMixesTheSeededDraw)
{
    auto& model = loadedProbe ("probes");
    juce::AudioBuffer<float> target;

    std::vector<float> latent;
    // Seeding comes right before the run, so that the run takes the first 128 values of the
    // stream.
    model.seedNoise (1234);
    ASSERT_TRUE (model.generate (target, latent, 0.3f, 2));
    EXPECT_EQ (latent, draws (1234, 128)); // an empty latent becomes the noise itself

    // At 1 the old latent drops out entirely; at 0.25 an old value of -0.5 adds -0.375 to a
    // quarter of the noise.
    for (float v : { 1.0f, 0.5f, 0.25f })
    {
        std::vector<float> previous (128);
        // A ramp from -0.5 to 0.77, different at each index, so that mixing the wrong elements
        // would show.
        for (size_t i = 0; i < 128; ++i)
            previous[i] = 0.01f * (float) i - 0.5f;
        latent = previous;
        model.seedNoise (99);
        ASSERT_TRUE (model.generate (target, latent, v, 4));
        const auto z = draws (99, 128);
        for (size_t i = 0; i < 128; ++i)
            ASSERT_EQ (latent[i], v * z[i] + (1.0f - v) * previous[i]) << v << " " << i;
    }
}

TEST (Generate, QuietResultIsRetriedOnlyBelowFivePercent)
{
    auto& model = loadedProbe ("quiet");
    // Kept constant and copied for each case, so the second case does not start from the first
    // one's result.
    const std::vector<float> start (128, 0.25f);

    // The probe is always quiet, so a small variation retries until the bound:
    // one run and 16 retries, each mixing fresh noise into the latent.
    for (const auto& [v, runs] : { std::pair { 0.04f, 1 + Model::quietRetryLimit }, std::pair { 0.05f, 1 } })
    {
        // The value 0.05 itself is the edge: it must run once, and only smaller variations are
        // retried.
        SCOPED_TRACE (v);
        auto latent = start;
        juce::AudioBuffer<float> target;
        model.seedNoise (7);
        ASSERT_TRUE (model.generate (target, latent, v, 1));
        EXPECT_NEAR (peakOf (target), 0.02f, 1e-4f); // quiet results are not raised

        auto expected = start;
        // All runs draw from one stream: run r uses the values from 128 * r on, so a retry never
        // sees the same noise again.
        const auto z = draws (7, 128 * runs);
        // Each run mixes into the result of the run before, not into the start. With 17 runs the
        // start's share falls to 0.96 to the power 17, about one half.
        for (int r = 0; r < runs; ++r)
            for (size_t i = 0; i < 128; ++i)
                expected[i] = v * z[(size_t) r * 128 + i] + (1.0f - v) * expected[i];
        EXPECT_EQ (latent, expected);
    }
}

TEST (Generate, FailuresLeaveTheTargetAndRecordTheStack)
{
    struct Case
    {
        const char* container;
        int modelIndex;
    };
    // A wrong output shape; a session that was never loaded; no generator at all.
    for (const Case c : { Case { "wrongshape", 1 }, Case { "bad7", 9 }, Case { "probes", 13 } })
    {
        SCOPED_TRACE (juce::String (c.container) + " " + juce::String (c.modelIndex));
        auto& model = loadedProbe (c.container);
        // Filled with a ramp of a length that generate does not produce, so a resize, a clear or a
        // partial write would be noticed.
        juce::AudioBuffer<float> target (1, 500);
        for (int j = 0; j < 500; ++j)
            target.setSample (0, j, 0.001f * (float) j);
        const juce::AudioBuffer<float> before (target);
        std::vector<float> latent (128, 0.5f);

        const auto reportBefore = crashReportSize();
        EXPECT_FALSE (model.generate (target, latent, 0.5f, c.modelIndex));
        EXPECT_GT (crashReportSize(), reportBefore);
        // The length is checked first so that the loop below cannot read outside a shortened
        // buffer.
        ASSERT_EQ (target.getNumSamples(), 500);
        for (int j = 0; j < 500; ++j)
            ASSERT_EQ (target.getSample (0, j), before.getSample (0, j));
    }
}

TEST (Generate, DamagedLatentStartsAfresh)
{
    auto& model = loadedProbe ("probes");
    juce::AudioBuffer<float> target;
    // Seven values instead of 128 count as no latent at all: the result is the plain noise, not a
    // half-and-half mix.
    std::vector<float> latent (7, 1.0f);
    model.seedNoise (5);
    ASSERT_TRUE (model.generate (target, latent, 0.5f, 3));
    EXPECT_EQ (latent, draws (5, 128));
}

TEST (GenerateThreads, EightPadsDrawDisjointBlocks)
{
    auto& model = loadedProbe ("probes");
    model.seedNoise (2024);
    std::vector<std::vector<float>> latents (8);
    std::vector<juce::AudioBuffer<float>> targets (8);
    // Integers rather than a vector of bool, whose packed elements share memory and could not be
    // written from several threads without a race.
    std::vector<int> ok (8, 0);
    std::vector<std::thread> threads;
    for (size_t p = 0; p < 8; ++p)
        threads.emplace_back ([&, p] { ok[p] = model.generate (targets[p], latents[p], 1.0f, (int) p) ? 1 : 0; });
    for (auto& t : threads)
        t.join();

    const auto z = draws (2024, 8 * 128);
    // Which pad gets which block depends on the threads' timing, so only the set of blocks is
    // checked. Eight different blocks for eight pads mean that none was shared; a draw split
    // between two pads would match no block.
    std::set<int> blocks;
    for (size_t p = 0; p < 8; ++p)
    {
        EXPECT_EQ (ok[p], 1);
        for (int b = 0; b < 8; ++b)
            if (std::equal (latents[p].begin(), latents[p].end(), z.begin() + b * 128))
                blocks.insert (b);
    }
    EXPECT_EQ (blocks.size(), 8u);
}

// Generations share kept work buffers: pads of both FFT sizes generating at once,
// round after round, get exactly what each gets alone (the probe generators
// give the same frames whatever the latent).
TEST (GenerateThreads, PadsAtOnceGetWhatEachGetsAlone)
{
    auto& model = loadedProbe ("probes");
    // Includes kinds of both transform sizes, such as 0 and 15 with 2048 and 3 with 1024.
    const std::vector<int> kinds { 0, 1, 2, 14, 3, 15, 4, 16, 5, 17 };
    std::vector<juce::AudioBuffer<float>> alone (kinds.size());
    for (size_t p = 0; p < kinds.size(); ++p)
    {
        std::vector<float> latent;
        ASSERT_TRUE (model.generate (alone[p], latent, 1.0f, kinds[p]));
    }

    for (int round = 0; round < 3; ++round)
    {
        std::vector<juce::AudioBuffer<float>> targets (kinds.size());
        std::vector<std::vector<float>> latents (kinds.size());
        std::vector<int> ok (kinds.size(), 0);
        std::vector<std::thread> threads;
        // The kinds move on by one pad each round: in round 1 pad 0 makes kinds[1] and pad 9 wraps
        // round to kinds[0]. The expected sound below is looked up with the same shift.
        for (size_t p = 0; p < kinds.size(); ++p)
            threads.emplace_back ([&, p] { ok[p] = model.generate (targets[p], latents[p], 1.0f, kinds[(p + (size_t) round) % kinds.size()]) ? 1 : 0; });
        for (auto& t : threads)
            t.join();

        for (size_t p = 0; p < kinds.size(); ++p)
        {
            const auto& expected = alone[(p + (size_t) round) % kinds.size()];
            SCOPED_TRACE ("round " + std::to_string (round) + " pad " + std::to_string (p));
            ASSERT_EQ (ok[p], 1);
            ASSERT_EQ (targets[p].getNumSamples(), expected.getNumSamples());
            for (int j = 0; j < expected.getNumSamples(); ++j)
                ASSERT_EQ (targets[p].getSample (0, j), expected.getSample (0, j)) << j;
        }
    }
}

TEST (GenerateThreads, QuietRetryStopsWhenThePadThreadIsAskedToExit)
{
    auto& model = loadedProbe ("quiet");
    // The request to exit belongs to the thread, and generate is not passed it, so the call has to
    // be made from a juce::Thread.
    struct PadLike : juce::Thread
    {
        explicit PadLike (Model& m) : juce::Thread ("Pad 1"), model (m) {}
        void run() override
        {
            signalThreadShouldExit(); // as a closing processor would
            ok = model.generate (target, latent, 0.04f, 1);
        }
        Model& model;
        juce::AudioBuffer<float> target;
        std::vector<float> latent = std::vector<float> (128, 0.25f);
        bool ok = false;
    } pad (model);

    model.seedNoise (3);
    pad.startThread();
    // The wait also makes it safe to read the thread's fields afterwards, as the thread has ended
    // by then.
    ASSERT_TRUE (pad.waitForThreadToExit (60000));
    // Being asked to exit is not a failure: the quiet sound of the first run is kept and reported
    // as a success.
    EXPECT_TRUE (pad.ok);
    const auto z = draws (3, 128);
    for (size_t i = 0; i < 128; ++i)
        ASSERT_EQ (pad.latent[i], 0.04f * z[i] + (1.0f - 0.04f) * 0.25f); // one run, no retry
}
