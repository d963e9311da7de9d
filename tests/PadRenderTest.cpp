/*
 * These tests check what renderProcessed makes of a stored sample: its length, its pitch, the
 * envelope's cut and fades, gain, filters and bypass. Each builds a processor whose pad holds
 * repeatable noise or a sine, sets parameters, renders and compares the output with values worked
 * out from the stored samples or with a second render. The argument of renderProcessed selects the
 * live form (false), which adds short trigger fades, or the offline form (true), which does not.
 * Bypass is a program-wide setting, so the order of rendering and switching matters there.
 */
#include <gtest/gtest.h>
#include "PluginProcessor.h"
#include "Settings.h"
#include "TestHelpers.h"

#include <cmath>

using namespace testing_helpers;
using namespace ParamIndex;

namespace
{
constexpr int padIndex = 2;

// A processor with noise written straight into the active slot of one pad. The seed is fixed, so
// two objects of the same length hold equal samples, and a plain one can serve as the reference
// for one with changed settings. The noise lies in -0.8 to 0.8. A length of 0 gives an empty slot.
struct Render
{
    explicit Render (double rate = 44100.0, int numSamples = 17152)
    {
        p.prepareToPlay (rate, 64);
        auto& slot = pad().slots[(size_t) pad().activeSlot.load()];
        slot.setSize (1, numSamples);
        juce::Random random (7);
        for (int i = 0; i < numSamples; ++i)
            slot.setSample (0, i, random.nextFloat() * 1.6f - 0.8f);
    }

    Pad& pad() { return *p.pads[(size_t) padIndex]; }
    // Points into the slot itself, so fetch it again after the slot is refilled or resized.
    const float* stored() { return pad().currentSample().getReadPointer (0); }
    // Takes an int because the case tables store the kind that way.
    void set (int kind, float value) { setParam (p, ParamIndex::pad ((PadKind) kind, padIndex), value); }

    PelmoraAudioProcessor p;
};

std::vector<float> samplesOf (const juce::AudioBuffer<float>& b)
{
    return std::vector<float> (b.getReadPointer (0), b.getReadPointer (0) + b.getNumSamples());
}

// A sine at the given frequency and rate.
void fillSine (Pad& pad, int numSamples, double frequency, double rate)
{
    // Replaces the noise and sets a new length. The rate is the one the stored sample is meant
    // for, 44.1 kHz in these tests, not the engine's.
    auto& slot = pad.slots[(size_t) pad.activeSlot.load()];
    slot.setSize (1, numSamples);
    for (int i = 0; i < numSamples; ++i)
        slot.setSample (0, i, (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / rate));
}

// Counts sign changes in [from, to); a sine gives two per cycle.
int zeroCrossings (const juce::AudioBuffer<float>& b, int from, int to)
{
    int n = 0;
    for (int i = from + 1; i < to; ++i)
        n += (b.getSample (0, i - 1) < 0.0f) != (b.getSample (0, i) < 0.0f);
    return n;
}

float rms (const juce::AudioBuffer<float>& b, int from, int to) { return b.getRMSLevel (0, from, to - from); }

// Turns the shared bypass setting on for one scope. Renders meant as an unbypassed reference have
// to be made before this object exists.
struct BypassOn
{
    BypassOn() { getSettings().setValue ("bypass", true); }
    ~BypassOn() { getSettings().removeValue ("bypass"); }
};
} // namespace

// The live render fades over 128 samples at each end: sample 0 is silent, sample 64 at half level,
// and the last one at 1/128. The offline render must equal the stored sample bit for bit.
TEST (PadRender, DefaultsCutWithTriggerFadesAndOfflineIsTheStoredSample)
{
    Render r;
    const auto live = r.pad().renderProcessed (false);
    ASSERT_EQ (live.getNumSamples(), 17152);
    const float* x = r.stored();
    for (int k = 0; k < 17152; ++k)
    {
        float g = 1.0f;
        if (k < 128)
            g *= (float) k / 128.0f;
        if (k >= 17152 - 128)
            g *= 1.0f - (float) (k - (17152 - 128)) / 128.0f;
        ASSERT_NEAR (live.getSample (0, k), x[k] * g, 1e-6f) << k;
    }
    EXPECT_EQ (samplesOf (r.pad().renderProcessed (true)), std::vector<float> (x, x + 17152));
}

// One output sample advances 2^(semitones / 12) * 44100 / rate stored samples, with pad and master
// pitch added together; the length is 17152 divided by that step, cut to a whole number. In the
// last case 7 - 2 = 5 semitones at 96 kHz give a step of 0.6132 and 27971 samples.
TEST (PadRender, RateAndPitchSetLengthAndFrequency)
{
    struct Case { double rate; float padPitch, masterPitch; int length; double inHz, outHz; };
    const Case cases[] = {
        { 48000.0, 0, 0, 18668, 1000.0, 1000.0 },   // 17152 / 0.91875
        { 44100.0, 12, 0, 8576, 500.0, 1000.0 },    // an octave up halves the length
        { 44100.0, -12, 0, 34304, 1000.0, 500.0 },
        { 96000.0, 7, -2, (int) (17152.0f / (float) (std::pow (2.0f, 5.0f / 12.0f) * (44100.0 / 96000.0))),
          600.0, 600.0 * std::pow (2.0, 5.0 / 12.0) },
    };
    for (const auto& c : cases)
    {
        Render r (c.rate);
        fillSine (r.pad(), 17152, c.inHz, 44100.0);
        r.set (pitch, c.padPitch);
        setParam (r.p, masterPitch, c.masterPitch);
        const auto out = r.pad().renderProcessed (true);
        EXPECT_EQ (out.getNumSamples(), c.length) << c.rate << " " << c.padPitch;
        // The pitch is heard at the engine rate: count zero crossings over the middle.
        const int from = out.getNumSamples() / 4, to = 3 * out.getNumSamples() / 4;
        // Two crossings per cycle over the middle half. In the first case 9334 samples at 48 kHz
        // and 1000 Hz give about 389.
        const double expected = 2.0 * c.outHz * (to - from) / c.rate;
        EXPECT_NEAR (zeroCrossings (out, from, to), expected, 3.0) << c.rate << " " << c.padPitch;
    }
}

// -12 and +12 semitones cancel and the engine runs at the stored rate, so the step is exactly 1
// and the samples must come out unchanged, not just close.
TEST (PadRender, OppositePitchesCopyWithoutInterpolating)
{
    Render r;
    r.set (pitch, -12);
    setParam (r.p, masterPitch, 12);
    EXPECT_EQ (samplesOf (r.pad().renderProcessed (true)), std::vector<float> (r.stored(), r.stored() + 17152));
}

// Envelope values are fractions of the whole sample: index 0 is the start, 1 the fade-in, 2 the
// fade-out and 3 the end. Of 16384 samples, 0.25 to 0.75 keeps 4096 up to 12288.
TEST (PadRender, EnvelopeCutsAndFades)
{
    Render r (44100.0, 16384);
    r.pad().setEnvelopeValue (0, 0.25f);
    r.pad().setEnvelopeValue (3, 0.75f);
    auto out = r.pad().renderProcessed (true);
    EXPECT_EQ (samplesOf (out), std::vector<float> (r.stored() + 4096, r.stored() + 12288));

    // Fade-in 0.125 and fade-out 0.0625 of the whole sample: 2048 and 1024 samples.
    r.pad().setEnvelopeValue (1, 0.125f);
    r.pad().setEnvelopeValue (2, 0.0625f);
    out = r.pad().renderProcessed (true);
    ASSERT_EQ (out.getNumSamples(), 8192);
    const float* x = r.stored() + 4096;
    EXPECT_EQ (out.getSample (0, 0), 0.0f);
    // Halfway through the 2048-sample fade-in the level is 0.5. Sample 4000 lies between the fades
    // and must be untouched, and the last sample is one step of 1/1024 above silence.
    EXPECT_NEAR (out.getSample (0, 1024), x[1024] * 0.5f, 1e-6f);
    EXPECT_EQ (out.getSample (0, 4000), x[4000]);
    EXPECT_NEAR (out.getSample (0, 8192 - 1024 + 512), x[8192 - 512] * 0.5f, 1e-6f);
    EXPECT_NEAR (out.getSample (0, 8191), x[8191] / 1024.0f, 1e-6f);
}

TEST (PadRender, GainVolumeAndFilters)
{
    Render plain;
    const auto reference = plain.pad().renderProcessed (true);

    struct Case { const char* what; int index; float value; float expectedGain; };
    const Case cases[] = {
        { "gain -6", ParamIndex::pad (gain, padIndex), -6.0f, std::pow (10.0f, -0.3f) },
        { "gain +12", ParamIndex::pad (gain, padIndex), 12.0f, std::pow (10.0f, 0.6f) },
        { "master volume 0.5", masterVolume, 0.5f, 0.5f },
        { "low cut 20", ParamIndex::pad (low, padIndex), 20.0f, 1.0f },
        { "high cut 20000", ParamIndex::pad (high, padIndex), 20000.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        Render r;
        setParam (r.p, c.index, c.value);
        const auto out = r.pad().renderProcessed (true);
        for (int k = 0; k < out.getNumSamples(); k += 97)
            ASSERT_NEAR (out.getSample (0, k), reference.getSample (0, k) * c.expectedGain, 1e-5f) << c.what << " " << k;
    }
    EXPECT_NEAR (std::pow (10.0f, -0.3f), 0.501f, 0.001f);

    Render lowCut;
    lowCut.set (low, 20.1f);
    EXPECT_NE (samplesOf (lowCut.pad().renderProcessed (true)), samplesOf (reference));
}

// The dry render is taken before the cutoff is set, so the ratio of the two levels is the filter's
// effect alone. A low cut must remove 100 Hz and pass 10 kHz, a high cut the reverse, at both
// engine rates.
TEST (PadRender, FiltersCutTheRightSide)
{
    // A 1 kHz cutoff on 100 Hz and 10 kHz tones, checked after the filter settles.
    struct Case { int kind; double toneHz; float minGain, maxGain; };
    const Case cases[] = {
        { low, 100.0, 0.0f, 0.02f }, { low, 10000.0, 0.97f, 1.02f },
        { high, 100.0, 0.97f, 1.02f }, { high, 10000.0, 0.0f, 0.02f },
    };
    for (const auto& c : cases)
    {
        for (double rate : { 44100.0, 48000.0 })
        {
            Render r (rate);
            fillSine (r.pad(), 17152, c.toneHz, 44100.0);
            const auto dry = r.pad().renderProcessed (true);
            r.set (c.kind, 1000.0f);
            const auto wet = r.pad().renderProcessed (true);
            // The first half is skipped while the filter settles, and the last 200 samples are
            // left out to keep clear of the end.
            const int from = wet.getNumSamples() / 2, to = wet.getNumSamples() - 200;
            const float g = rms (wet, from, to) / rms (dry, from, to);
            EXPECT_GE (g, c.minGain) << c.kind << " " << c.toneHz << " " << rate;
            EXPECT_LE (g, c.maxGain) << c.kind << " " << c.toneHz << " " << rate;
        }
    }

    // A cutoff above the Nyquist frequency of a low engine rate still filters soundly.
    Render slow (22050.0);
    // At 22.05 kHz the Nyquist frequency is 11025 Hz, below both cutoffs. The check is that the
    // output stays finite.
    slow.set (high, 15000.0f);
    slow.set (low, 14000.0f);
    const auto out = slow.pad().renderProcessed (true);
    for (int k = 0; k < out.getNumSamples(); ++k)
        ASSERT_TRUE (std::isfinite (out.getSample (0, k))) << k;
}

// With bypass on, pad and master pitch, gain, both filters and master volume must have no effect,
// so the result equals an untouched live render. At 88.2 kHz the length doubles to 34304 although
// the pitch is set to 7.
TEST (PadRender, BypassKeepsStoredPitchAndDropsEffects)
{
    Render plain;
    const auto reference = samplesOf (plain.pad().renderProcessed (false));

    BypassOn bypass;
    Render r;
    r.set (pitch, 7);
    r.set (gain, -6);
    r.set (low, 2000);
    r.set (high, 3000);
    setParam (r.p, masterVolume, 0.2f);
    setParam (r.p, masterPitch, -3);
    EXPECT_EQ (samplesOf (r.pad().renderProcessed (false)), reference);

    // The trigger fades and the engine rate still apply.
    Render fast (88200.0);
    fast.set (pitch, 7);
    EXPECT_EQ (fast.pad().renderProcessed (false).getNumSamples(), 2 * 17152);
}

TEST (PadRender, DegenerateCutsAndFadesStayInsideTheBuffer)
{
    struct Case { const char* what; int numSamples; float start, fadeIn, fadeOut, end; int length; };
    // Lengths come from cutting to whole samples. For 0.4 to 0.6 the expected 3276 is the whole
    // part of 0.2 * 16384 = 3276.8; cutting both ends separately would give 9830 - 6553 = 3277.
    // Values outside 0..1 count as 0 or 1, so that case keeps the full 16384.
    const Case cases[] = {
        { "start past end", 16384, 0.8f, 0.0f, 0.0f, 0.3f, 0 },
        { "start at end", 16384, 0.5f, 0.0f, 0.0f, 0.5f, 0 },
        { "start at the last sample", 16384, 1.0f, 0.0f, 0.0f, 1.0f, 0 },
        { "cut shorter than the trigger fades", 100, 0.0f, 0.0f, 0.0f, 1.0f, 100 },
        { "one-sample cut", 16384, 0.5f, 0.0f, 0.0f, 0.50007f, 1 },
        { "fades longer than the cut", 16384, 0.4f, 0.9f, 0.9f, 0.6f, 3276 },
        { "values outside 0..1", 16384, -0.5f, 2.0f, 3.0f, 1.5f, 16384 },
        { "empty slot", 0, 0.0f, 0.0f, 0.0f, 1.0f, 0 },
    };
    for (const auto& c : cases)
    {
        Render r (44100.0, c.numSamples);
        // Set directly: the pad-sample reader may store values without ordering them.
        r.pad().envelope[0] = c.start;
        r.pad().envelope[1] = c.fadeIn;
        r.pad().envelope[2] = c.fadeOut;
        r.pad().envelope[3] = c.end;
        for (bool offline : { false, true })
        {
            const auto out = r.pad().renderProcessed (offline);
            EXPECT_EQ (out.getNumSamples(), c.length) << c.what;
            // The stored noise stays within 0.8 and fades can just lower it, so a louder sample
            // would mean a fade factor outside 0..1 or a read beyond the slot.
            for (int k = 0; k < out.getNumSamples(); ++k)
                ASSERT_LE (std::abs (out.getSample (0, k)), 0.8f) << c.what << " " << k;
        }
        // Cleared so that the count below concerns this trigger alone: a cut with nothing to play
        // must not start a voice.
        r.p.liveVoices.clear();
        r.p.triggerPad (r.pad(), 100, false);
        EXPECT_EQ (r.p.liveVoices.size(), c.length > 0 ? 1u : 0u) << c.what;
    }
}
