/*
 * Drives a real processor and checks when the sequencer triggers pads, at what velocity, and how
 * it reacts to edits, host position and stop. In the timing tests a fixture prepares the
 * processor, `Recorder::run` feeds it one sample at a time, and the observer callback notes each
 * trigger with the current sample number. `Timing` works out the expected sample numbers by
 * itself, adding up beats the same way, so hits can be compared for exact equality. Sample numbers
 * advance only through `run`; tests that call the processor in blocks look at positions, counters
 * or audio levels instead.
 */
#include <gtest/gtest.h>
#include "PluginProcessor.h"
#include "TestHelpers.h"

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

using namespace testing_helpers;

namespace
{
// At this rate and 120 bpm a beat lasts 24000 samples, so a 1/16 step takes 6000 and a 1/8 step
// 12000. Most round numbers in the tables below come from this.
constexpr double rate48k = 48000.0;

// The preset's tempo as the preset loader leaves it: in the preset and in its audio-thread copy.
void setPresetTempo (PelmoraAudioProcessor& p, int bpm)
{
    // The value is stored without a range check, so that tempos such as 0 and 5000 reach the
    // sequencer as they are.
    p.parameters.currentPreset.bpm = bpm;
    p.parameters.presetBpm = bpm;
}

// Records every trigger request with the sample it came on and the sequencer's state.
struct Recorder : Core::TriggerObserver
{
    struct Hit
    {
        // Counted over all `run` calls since the recorder was made; starting the sequencer again
        // does not reset it.
        long sample;
        int pad;
        int velocity;
        int column;     // the grid column of the step that fired last
        double position;
    };

    // The processor keeps a plain pointer to one observer, so a second recorder on the same
    // processor would replace the first. The destructor clears the pointer, which requires the
    // processor to outlive the recorder.
    explicit Recorder (PelmoraAudioProcessor& proc) : p (proc) { p.triggerObserver = this; }
    ~Recorder() override { p.triggerObserver = nullptr; }

    void padTriggered (int pad, int velocity, bool offline) override
    {
        // By the time a trigger arrives the counter has moved past the step that fired, hence the
        // - 1: step 10 leaves it at 11, and (11 - 1) % 16 = 10. For a repeat this is the column
        // that fired last, which need not be the one the repeat belongs to.
        if (! offline)
            hits.push_back ({ now, pad, velocity, (p.sequencer.stepCounter - 1) % p.sequencer.length,
                              p.sequencer.position });
    }

    std::vector<Hit> forPad (int pad) const
    {
        std::vector<Hit> out;
        for (auto& h : hits)
            if (h.pad == pad)
                out.push_back (h);
        return out;
    }

    // Drives Core::process one sample at a time, so every hit knows its sample.
    void run (long samples)
    {
        float left = 0.0f, right = 0.0f;
        float* channels[2] = { &left, &right };
        juce::MidiBuffer midi;
        // `now` goes up after the call, so a trigger raised inside it sees the index of the sample
        // being processed, and the first sample is 0.
        for (long i = 0; i < samples; ++i, ++now)
            p.process (channels, 1, 1, midi);
    }

    PelmoraAudioProcessor& p;
    long now = 0;
    std::vector<Hit> hits;
};

struct Fixture
{
    explicit Fixture (double sampleRate = rate48k, int bpm = 120)
    {
        p.prepareToPlay (sampleRate, 512);
        setPresetTempo (p, bpm);
    }
    // The order matters: the recorder needs the finished processor to register with, and is
    // destroyed before it, while the pointer can still be cleared.
    PelmoraAudioProcessor p;
    Recorder rec { p };
    Sequencer& seq = p.sequencer;
};

// Independent model of the timing: position grows by d per sample, the first d
// added on the sample a step or repeat is counted from.
struct Timing
{
    // At 120 bpm and 48 kHz this is 120 / 60 / 48000 = 1/24000.
    double d;         // beats per sample
    double step;      // beats per step
    float swing;

    // Fire samples of steps 0 .. count - 1 after a start from the beginning.
    std::vector<long> steps (int count) const
    {
        std::vector<long> out;
        double pos = 0.0;
        for (long n = 0; (int) out.size() < count; ++n)
        {
            // Added up sample by sample instead of multiplied, because rounding builds up
            // differently and could move a step by one sample. As the first `d` is already in on
            // sample 0, a step due at beat 0.25 fires near sample 5999, not 6001.
            pos += d;
            const int k = (int) out.size();
            // Odd steps come late by up to a third of a step: swing 100 moves step 1 from 6000 to
            // about 8000 samples. The division is done in float and only the result widened, which
            // affects the last digits and so can decide a sample.
            const double e = (k % 2 == 1) ? (double) (swing / 100.0f / 3.0f) : 0.0;
            if (pos >= (k + e) * step)
                out.push_back (n);
        }
        return out;
    }

    // Sample on which something queued on sample `from` with a delay of `beats` fires.
    long after (long from, double beats) const
    {
        // Begins at zero on the queuing sample and adds the first `d` on the next one. `beats` has
        // to be reachable with a positive `d`, as the loop has no other end.
        double elapsed = 0.0;
        for (long n = from + 1;; ++n)
            if ((elapsed += d) >= beats)
                return n;
    }
};

Timing timingFor (int bpm, double sampleRate, int rateIndex, float swing)
{
    // Index 0 stands for eighth steps of half a beat; other values give sixteenths.
    return { bpm / 60.0 / sampleRate, rateIndex == 0 ? 0.5 : 0.25, swing };
}
} // namespace

TEST (Sequencer, StartsStoppedWithDefaults)
{
    Fixture f;
    EXPECT_FALSE (f.seq.playing);
    EXPECT_EQ (f.seq.rateIndex, 1);
    EXPECT_EQ (f.seq.stepLength, 0.25);
    EXPECT_EQ (f.seq.length, 16);
    for (auto& column : f.seq.grid)
        for (auto& c : column)
            ASSERT_TRUE (! c.on && c.velocity == 90 && c.repeatTimes == 1 && c.repeatVelocity == 0
                         && c.repeatRate == 0);
    // Without a start the position must not advance into step 0, although samples are being
    // processed.
    f.rec.run (100);
    EXPECT_TRUE (f.rec.hits.empty());
}

TEST (Sequencer, StepTimesFollowRateSwingAndTempo)
{
    struct Case
    {
        const char* what;
        int rateIndex;
        float swing;
        // What the preset holds goes to the processor, what should be played goes to the model.
        // The two differ only in the rows that test the limits of 10 and 999 bpm.
        int presetBpm;
        int playedBpm;
        long roundStep1; // the step 1 time in round numbers (one sample either side allowed)
        double sampleRate = rate48k;
    };
    // The round numbers are beats times samples per beat. Tempo 10 makes a beat 288000 samples, a
    // quarter of which is 72000; at 999 bpm a step is 720.7 samples. At 32768 Hz and 120 bpm `d`
    // is 1/16384, which a double holds exactly, so those sums have no rounding error.
    const Case cases[] = {
        { "1/16", 1, 0.0f, 120, 120, 6000 },
        { "1/8", 0, 0.0f, 120, 120, 12000 },
        { "1/16 swing 100", 1, 100.0f, 120, 120, 8000 },
        { "1/8 swing 100", 0, 100.0f, 120, 120, 16000 },
        { "1/16 swing 50", 1, 50.0f, 120, 120, 7000 },
        { "tempo 0 plays at 10", 1, 0.0f, 0, 10, 72000 },
        { "tempo 5000 plays at 999", 1, 0.0f, 5000, 999, 721 },
        { "binary rate: steps land exactly on their beat", 1, 0.0f, 120, 120, 4096, 32768.0 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Fixture f (c.sampleRate, c.presetBpm);
        setParam (f.p, ParamIndex::seqSwing, c.swing);
        f.seq.setRate (c.rateIndex);
        for (int s = 0; s < 16; ++s)
            f.seq.grid[s][0].on = true;
        // Eighteen steps are two more than the pattern has, so the run goes through the wrap to
        // columns 0 and 1.
        const auto expected = timingFor (c.playedBpm, c.sampleRate, c.rateIndex, c.swing).steps (18);
        // Checks the model itself against a figure worked out by hand, so that model and sequencer
        // cannot agree on a wrong tempo or swing unnoticed.
        EXPECT_NEAR (expected[1], c.roundStep1, 1);

        f.seq.start (true);
        // The + 1 includes the sample of the last expected step. A step that came late would be
        // missing from the count.
        f.rec.run (expected.back() + 1);
        const auto hits = f.rec.forPad (0);
        ASSERT_EQ (hits.size(), 18u);
        for (size_t k = 0; k < hits.size(); ++k)
        {
            EXPECT_EQ (hits[k].sample, expected[k]) << "step " << k;
            EXPECT_EQ (hits[k].column, (int) k % 16) << "step " << k;
            EXPECT_EQ (hits[k].velocity, 90);
        }
        EXPECT_EQ (hits[0].sample, 0); // step 0 on the very first sample
    }
}

TEST (Sequencer, NoteRepeatsTimingAndVelocities)
{
    struct Case
    {
        const char* what;
        int rateIndex;
        int step;          // the cell's step
        float swing;
        int repeatRate;    // 0 Sync, 1 1/8, 2 1/16
        int times;
        int mode;          // 0 Constant, 1 Rising, 2 Fading
        int velocity;
        std::vector<int> velocities;
        long roundSpacing; // samples between hits in round numbers
        double sampleRate = rate48k;
    };
    // The first hit has the cell's own velocity; a ramp applies to the repeats. Rising gives
    // repeat k of 4 the share k/4, so 100 is followed by 25, 50, 75, and Fading runs the other
    // way. Fractions are cut off, 127 / 2 to 63, but no hit falls below 1. Spacing is the span
    // divided by the count: 6000 / 4 = 1500.
    const Case cases[] = {
        { "Sync on 1/16", 1, 0, 0.0f, 0, 4, 0, 100, { 100, 100, 100, 100 }, 1500 },
        { "1/8 on 1/16 spans two steps", 1, 0, 0.0f, 1, 4, 0, 100, { 100, 100, 100, 100 }, 3000 },
        { "1/16 on 1/16", 1, 0, 0.0f, 2, 4, 0, 100, { 100, 100, 100, 100 }, 1500 },
        { "Sync on 1/8", 0, 0, 0.0f, 0, 4, 0, 100, { 100, 100, 100, 100 }, 3000 },
        { "1/8 on 1/8", 0, 0, 0.0f, 1, 4, 0, 100, { 100, 100, 100, 100 }, 3000 },
        { "1/16 on 1/8 spans half a step", 0, 0, 0.0f, 2, 4, 0, 100, { 100, 100, 100, 100 }, 1500 },
        { "Rising", 1, 0, 0.0f, 0, 4, 1, 100, { 100, 25, 50, 75 }, 1500 },
        { "Fading", 1, 0, 0.0f, 0, 4, 2, 100, { 100, 75, 50, 25 }, 1500 },
        { "Rising from velocity 1", 1, 0, 0.0f, 0, 6, 1, 1, { 1, 1, 1, 1, 1, 1 }, 1000 },
        { "swing 60 stretches after an even step", 1, 2, 60.0f, 0, 3, 0, 90, { 90, 90, 90 }, 2400 },
        { "swing 60 shrinks after an odd step", 1, 1, 60.0f, 0, 3, 0, 90, { 90, 90, 90 }, 1600 },
        { "velocity from a file is kept to 127", 1, 0, 0.0f, 0, 2, 1, 300, { 127, 63 }, 3000 },
        { "binary rate: repeats land exactly", 1, 0, 0.0f, 0, 4, 0, 90, { 90, 90, 90, 90 }, 1024, 32768.0 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Fixture f (c.sampleRate);
        setParam (f.p, ParamIndex::seqSwing, c.swing);
        f.seq.setRate (c.rateIndex);
        auto& cell = f.seq.grid[c.step][3];
        cell.on = true;
        cell.velocity = c.velocity;
        cell.repeatTimes = c.times;
        cell.repeatVelocity = c.mode;
        cell.repeatRate = c.repeatRate;

        const auto timing = timingFor (120, c.sampleRate, c.rateIndex, c.swing);
        // Asks for one step more than the cell's index, so the last entry is the sample on which
        // the cell itself fires.
        const long fired = timing.steps (c.step + 1).back();
        // Span of the repeats: one step, an eighth or a sixteenth, stretched by swing.
        const double eighth = 0.5, sixteenth = 0.25;
        const double span = c.repeatRate == 1 ? eighth : c.repeatRate == 2 ? sixteenth : timing.step;
        // Swing delays odd steps, so the gap after an even step grows and the one after an odd
        // step shrinks. Swing 60 gives factors of 1.2 and 0.8: three hits in 6000 samples are then
        // 2400 or 1600 apart.
        const float h = c.step % 2 == 0 ? 1.0f : -1.0f;
        const float stretch = h * c.swing / 100.0f / 3.0f + 1.0f;
        std::vector<long> expected { fired };
        // Each delay is counted from the cell's own hit, not from the repeat before, so rounding
        // does not add up along the chain. The last repeat comes at (times - 1) / times of the
        // span.
        for (int k = 1; k < c.times; ++k)
            expected.push_back (timing.after (fired, (double) stretch * span * k / c.times));

        f.seq.start (true);
        f.rec.run (expected.back() + 10);
        const auto hits = f.rec.forPad (3);
        ASSERT_EQ (hits.size(), (size_t) c.times);
        for (size_t k = 0; k < hits.size(); ++k)
        {
            EXPECT_EQ (hits[k].sample, expected[k]) << "hit " << k;
            EXPECT_EQ (hits[k].velocity, c.velocities[k]) << "hit " << k;
            if (k > 0)
            {
                EXPECT_NEAR (hits[k].sample - hits[k - 1].sample, c.roundSpacing, 1) << "hit " << k;
            }
        }
        // An extra repeat one spacing later would lie beyond the ten spare samples, so the hit
        // count alone would miss it; an empty queue rules it out.
        EXPECT_TRUE (f.seq.pendingRepeats.empty());
    }
}

TEST (Sequencer, OffCellsAndStopQueueOrFireNoRepeats)
{
    Fixture f;
    // Taken by reference, because the cell is switched on further down for the second half of the
    // test.
    auto& off = f.seq.grid[0][5];
    off.repeatTimes = 6;
    off.velocity = 127;
    f.seq.start (true);
    f.rec.run (10);
    EXPECT_TRUE (f.rec.hits.empty());
    EXPECT_TRUE (f.seq.pendingRepeats.empty());

    // Repeats queued before a stop never fire; the next start drops them.
    off.on = true;
    f.seq.start (true);
    f.rec.run (1);
    // Step 0 fires on the first sample. Of six hits one has sounded, and the other five are
    // waiting.
    EXPECT_EQ (f.seq.pendingRepeats.size(), 5u);
    f.seq.stop();
    // 12000 samples are half a beat, while the five repeats were due within one step of 6000, so
    // each of them would have had time to fire.
    f.rec.run (12000);
    EXPECT_EQ (f.rec.hits.size(), 1u);
    f.seq.start (true);
    EXPECT_TRUE (f.seq.pendingRepeats.empty());
}

TEST (Sequencer, RepeatsNeverOutgrowTheirPreallocatedList)
{
    // Every cell on with six repeats at the fastest tempo and the longest spans.
    Fixture f (8000.0, 999);
    setParam (f.p, ParamIndex::seqSwing, 100.0f);
    // Read before the start as the reference value: a changed capacity at the end would mean the
    // list had to reallocate while audio was being processed.
    const auto capacity = f.seq.pendingRepeats.capacity();
    ASSERT_GE (capacity, (size_t) Sequencer::maxPendingRepeats);
    for (auto& column : f.seq.grid)
        for (auto& c : column)
        {
            c.on = true;
            c.repeatTimes = 6;
            // An eighth spans two sixteenth steps, so repeats of one step are still waiting when
            // the next steps add theirs. Each step queues 8 pads times 5 repeats, which is 40
            // entries.
            c.repeatRate = 1;
        }
    f.seq.start (true);
    size_t most = 0;
    // A step takes about 120 samples at 8 kHz and 999 bpm, so this covers some 33 steps, two full
    // passes of the pattern. The size is read after every sample to catch the peak.
    for (int i = 0; i < 4000; ++i)
    {
        f.rec.run (1);
        most = std::max (most, f.seq.pendingRepeats.size());
    }
    EXPECT_EQ (f.seq.pendingRepeats.capacity(), capacity);
    EXPECT_LT (most, capacity);
}

TEST (Sequencer, LengthChangesCopyAndClearKeepsCellsPastTheLength)
{
    Fixture f;
    for (int s = 0; s < Sequencer::maxSteps; ++s)
        f.seq.grid[s][0].velocity = 1000 + s; // marks where each cell came from
    for (int s = 0; s < 16; ++s)
    {
        f.seq.grid[s][s % 8].on = true;
        f.seq.grid[s][7].repeatTimes = 1 + s % 6;
    }

    f.seq.setLength (64);
    EXPECT_EQ (f.seq.length, 64);
    for (int s = 16; s < 64; ++s)
    {
        // Going from 16 straight to 64 fills the new part with three copies: step 37, for
        // instance, comes from step 5 and carries 1005.
        EXPECT_EQ (f.seq.grid[s][0].velocity, 1000 + s % 16) << s;
        EXPECT_EQ (f.seq.grid[s][7].repeatTimes, 1 + (s % 16) % 6) << s;
        for (int p = 0; p < 8; ++p)
            EXPECT_EQ ((bool) f.seq.grid[s][p].on, p == (s % 16) % 8) << s << " " << p;
    }

    // Shortening keeps the cells; lengthening again copies 0..15 over 16..31 only.
    f.seq.grid[20][0].velocity = 5;
    f.seq.grid[40][0].velocity = 6;
    f.seq.setLength (16);
    EXPECT_EQ (f.seq.grid[20][0].velocity, 5);
    f.seq.setLength (32);
    // Step 20 is overwritten from step 4, whose mark is 1004, so the 5 is gone; step 40 lies past
    // the new length and keeps its 6.
    EXPECT_EQ (f.seq.grid[20][0].velocity, 1004);
    EXPECT_EQ (f.seq.grid[40][0].velocity, 6);

    // 16 -> 32 doubles; 32 -> 64 doubles again.
    f.seq.grid[3][1].velocity = 77;
    f.seq.setLength (16);
    f.seq.setLength (32);
    // Makes step 19 differ from step 3. After the doubling to 64, step 51 must hold 78, as 51 - 32
    // = 19; a copy made from the first 16 steps only would have put 77 there.
    f.seq.grid[19][1].velocity = 78;
    f.seq.setLength (64);
    EXPECT_EQ (f.seq.grid[35][1].velocity, 77);
    EXPECT_EQ (f.seq.grid[51][1].velocity, 78);

    f.seq.setLength (16);
    f.seq.clearPattern();
    for (int p = 0; p < 8; ++p)
    {
        const auto& c = f.seq.grid[7][p];
        EXPECT_TRUE (! c.on && c.velocity == 90 && c.repeatTimes == 1);
    }
    EXPECT_EQ (f.seq.grid[20][0].velocity, 1004);
    // The copy of step 7 at 16 + 7 = 23 stays lit, although step 7 itself was just cleared.
    EXPECT_TRUE (f.seq.grid[23][7].on);
}

TEST (Sequencer, RateSwitchWhilePlayingContinuesFromTheNextStep)
{
    Fixture f;
    f.seq.grid[10][2].on = true;
    f.seq.start (true);
    // Ends as soon as step 9 has fired, with step 10 next in line but not yet due.
    while (f.seq.stepCounter < 10)
        f.rec.run (1);
    ASSERT_TRUE (f.rec.forPad (2).empty());
    f.seq.setRate (0);
    EXPECT_EQ (f.seq.stepLength, 0.5);
    EXPECT_DOUBLE_EQ (f.seq.position, 5.0);
    const long now = f.rec.now;
    f.rec.run (1);
    const auto hits = f.rec.forPad (2);
    ASSERT_EQ (hits.size(), 1u);
    // The switch puts the position right on step 10's beat at the new rate, so it fires on the
    // very next sample instead of being skipped or delayed.
    EXPECT_EQ (hits[0].sample, now);
    EXPECT_EQ (hits[0].column, 10);

    // While stopped only the rate changes.
    f.seq.stop();
    f.seq.setRate (1);
    EXPECT_EQ (f.seq.stepLength, 0.25);
    // The position is still 5.0 plus the one sample processed since the switch; while playing it
    // would have been recalculated for the new rate.
    EXPECT_DOUBLE_EQ (f.seq.position, 5.0 + 1.0 / 24000.0);
}

TEST (Sequencer, HostLoopBackToTheStartPlaysStepZeroAtOnce)
{
    Fixture f;
    FakePlayHead head;
    f.p.setPlayHead (&head);
    head.info.setBpm (120.0);
    head.info.setIsPlaying (true);
    f.seq.setHostSync (true);
    f.seq.grid[0][4].on = true;
    f.seq.grid[15][5].on = true;

    // Blocks of 480 samples are 0.02 beat at 120 bpm and 48 kHz.
    juce::AudioBuffer<float> buffer (18, 480);
    juce::MidiBuffer midi;
    // The last block begins at 394 * 0.02 = 7.88 beats and ends at 7.9, between step 31 at 7.75
    // and the loop point at 8.0. These calls bypass `Recorder::run`, so each hit has sample number
    // 0 and only column and position are of use.
    for (int b = 0; b <= 394; ++b)
    {
        head.info.setPpqPosition (b * 0.02);
        f.p.processBlock (buffer, midi);
    }
    EXPECT_EQ (f.seq.stepCounter, 32); // steps 0..31 have fired by 7.9 beats
    ASSERT_EQ (f.rec.forPad (4).size(), 2u);

    head.info.setPpqPosition (0.0);
    f.p.processBlock (buffer, midi);
    const auto hits = f.rec.forPad (4);
    ASSERT_EQ (hits.size(), 3u);
    EXPECT_EQ (hits[2].column, 0);
    EXPECT_LT (hits[2].position, 2.0 / 24000.0); // on the block's first sample
    // A single block is far shorter than a step of 6000 samples, so step 0 alone has fired since
    // the jump.
    EXPECT_EQ (f.seq.stepCounter, 1);
    // The play head is a local declared after the fixture and is destroyed first, so the processor
    // has to let go of it here.
    f.p.setPlayHead (nullptr);
}

TEST (Sequencer, HostJumpsRealign)
{
    // A jump to 5.0 beats, some time after step 8 fired at 2.0: under 0.1 beat after
    // a step, the step nearest the new position (20) counts as played.
    struct Case { const char* what; long samplesAfterStep; int firstColumn; double firstAt; };
    // 1200 samples are 0.05 beat. There step 20 counts as played, and the first hit is step 21 at
    // 21 * 0.25 = 5.25 beats. At 0.15 beat step 20 still plays, right at 5.0.
    const Case cases[] = {
        { "0.05 beat after a step", 1200, 21 % 16, 5.25 },
        { "0.15 beat after a step", 3600, 20 % 16, 5.0 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Fixture f;
        // Written directly, because `setHostSync (true)` with a host that is not playing would
        // stop the sequencer.
        f.seq.hostSync = true;
        for (int s = 0; s < 16; ++s)
            f.seq.grid[s][s % 8].on = true;
        f.seq.start (true);
        f.seq.followHostPosition (2.0);
        EXPECT_EQ (f.seq.stepCounter, 8);
        // The one extra sample is the one on which step 8 fires; the distance is counted from
        // there. Both distances stay short of step 9, which is 6000 samples on.
        f.rec.run (1 + c.samplesAfterStep);
        ASSERT_EQ (f.rec.hits.size(), 1u);
        EXPECT_EQ (f.rec.hits[0].column, 8);

        f.rec.hits.clear();
        f.seq.followHostPosition (5.0);
        EXPECT_DOUBLE_EQ (f.seq.position, 5.0);
        while (f.rec.hits.empty())
            f.rec.run (1);
        EXPECT_EQ (f.rec.hits[0].column, c.firstColumn);
        EXPECT_NEAR (f.rec.hits[0].position, c.firstAt, 1.0 / 24000.0);
    }

    // A move of exactly 0.1 beat moves only the position; a little more re-aligns.
    Fixture f;
    f.seq.start (true);
    f.seq.followHostPosition (0.13);
    ASSERT_EQ (f.seq.stepCounter, 1);
    // Decimal fractions are not exact in binary, so the target is computed and the next line makes
    // sure that the difference is exactly 0.1 and the limit itself is tested.
    const double exactly = 0.13 - 0.1;
    ASSERT_EQ (0.13 - exactly, 0.1);
    f.seq.followHostPosition (exactly);
    EXPECT_EQ (f.seq.stepCounter, 1);
    EXPECT_EQ (f.seq.position, exactly);
    f.seq.followHostPosition (0.13);
    // From 0.13 to 0.02 is 0.11 beat, just past the limit, so this time the counter changes as
    // well.
    f.seq.followHostPosition (0.02);
    EXPECT_EQ (f.seq.stepCounter, 0);

    // Before the host's start (pre-roll) the counter stays at 0.
    f.seq.followHostPosition (-3.0);
    EXPECT_EQ (f.seq.stepCounter, 0);
    EXPECT_EQ (f.seq.position, -3.0);
}

TEST (Sequencer, HostSyncSwitchFollowsTheTransport)
{
    Fixture f;
    f.seq.start (true);
    f.seq.setHostSync (true); // host stopped: the sequencer stops
    EXPECT_TRUE (f.seq.hostSync);
    EXPECT_FALSE (f.seq.playing);

    f.seq.setHostSync (false);
    f.p.parameters.hostPlaying = true;
    f.seq.setHostSync (true); // host running: restart with counter 1
    EXPECT_TRUE (f.seq.playing);
    EXPECT_EQ (f.seq.stepCounter, 1);
    EXPECT_EQ (f.seq.position, 0.0);

    // Switching sync off keeps a running sequencer running, at the preset tempo.
    f.p.parameters.hostBpm = 60.0;
    EXPECT_EQ (f.seq.currentTempo(), 60.0);
    f.seq.setHostSync (false);
    EXPECT_TRUE (f.seq.playing);
    EXPECT_EQ (f.seq.currentTempo(), 120.0);

    // Host tempos are kept in range as well.
    f.seq.hostSync = true;
    // NaN compares false with everything, so it could slip through a plain range check; it has to
    // end at the lower limit like 0 and -5.
    for (double bpm : { 0.0, -5.0, std::nan ("") })
    {
        f.p.parameters.hostBpm = bpm;
        EXPECT_EQ (f.seq.currentTempo(), 10.0) << bpm;
    }
    f.p.parameters.hostBpm = 1.0e6;
    EXPECT_EQ (f.seq.currentTempo(), 999.0);
}

TEST (Sequencer, StopReleasesEverySoundingVoiceWithin30ms)
{
    PelmoraAudioProcessor p;
    p.prepareToPlay (rate48k, 512);
    loadSample (*p.pads[0], 48000);
    loadSample (*p.pads[1], 48000);
    p.sequencer.grid[0][0].on = true;

    juce::AudioBuffer<float> buffer (2, 480);
    juce::MidiBuffer midi;
    // The second voice comes from a MIDI note and not from the pattern, so the stop is tested on
    // voices the sequencer did not start.
    midi.addEvent (juce::MidiMessage::noteOn (1, 37, (juce::uint8) 127), 0);
    p.sequencer.start (true);
    p.process (buffer.getArrayOfWritePointers(), 1, 480, midi);
    const float before = buffer.getMagnitude (0, 400, 80);
    ASSERT_GT (before, 0.1f);
    ASSERT_EQ (p.liveVoices.size(), 2u);

    midi.clear();
    p.sequencer.stop();
    // Three blocks of 480 samples are 1440, or 30 ms at 48 kHz. The levels are then read over the
    // last 10 samples and must be below a thousandth of what they were.
    for (int block = 0; block < 3; ++block)
        p.process (buffer.getArrayOfWritePointers(), 1, 480, midi);
    EXPECT_LT (buffer.getMagnitude (0, 470, 10), before * 1.0e-3f);
    EXPECT_LT (buffer.getMagnitude (1, 470, 10), before * 1.0e-3f);

    // Later triggers play at full level again.
    midi.addEvent (juce::MidiMessage::noteOn (1, 37, (juce::uint8) 127), 0);
    p.process (buffer.getArrayOfWritePointers(), 1, 480, midi);
    // Only one pad sounds now, where `before` was measured with two, so the limit is a fraction of
    // it. A release gain left at zero would fail here.
    EXPECT_GT (buffer.getMagnitude (0, 400, 80), before * 0.3f);
}

TEST (SequencerThreads, GridEditsWhilePlaying)
{
    PelmoraAudioProcessor p;
    p.prepareToPlay (rate48k, 64);
    // The fastest tempo gives a step about every 721 samples, or 11 blocks, so that many steps
    // fire while the grid is being changed.
    setPresetTempo (p, 999);
    for (auto& pad : p.pads)
        loadSample (*pad, 200);
    p.sequencer.start (true);

    std::atomic<bool> done { false };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        // 3000 blocks of 64 samples are 192000, four seconds of audio. The flag is set after the
        // last one and ends the editing loop on the main thread.
        for (int block = 0; block < 3000; ++block)
            p.process (buffer.getArrayOfWritePointers(), 1, 64, midi);
        done = true;
    });

    // The fixed seed repeats the same sequence of choices on each run; how the two threads
    // interleave still varies.
    std::mt19937 random (7);
    auto pick = [&] (int n) { return (int) (random() % (unsigned) n); };
    const int lengths[] = { 16, 32, 64 };
    while (! done)
    {
        auto& c = p.sequencer.grid[pick (64)][pick (8)];
        switch (pick (9))
        {
            case 0: c.on = ! c.on; break;
            case 1: c.velocity = 1 + pick (127); break;
            case 2: c.repeatTimes = 1 + pick (6); break;
            case 3: c.repeatVelocity = pick (3); c.repeatRate = pick (3); break;
            case 4: p.sequencer.setLength (lengths[pick (3)]); break;
            case 5: p.sequencer.clearPattern(); break;
            case 6: p.sequencer.setRate (pick (2)); break;
            case 7: p.triggerPad (*p.pads[(size_t) pick (8)], 90, false); break; // an audition
            // One draw in nine lands here and one in fifty of those restarts, roughly one edit in
            // 450. Frequent restarts would keep the pattern from getting past its first steps.
            default: if (pick (50) == 0) p.sequencer.start (true); break;
        }
    }
    // The list is read below without any lock, so the audio thread must have ended by then. The
    // join is also needed before `audio` goes out of scope, since destroying a joinable thread
    // terminates the program.
    audio.join();
    p.sequencer.stop();
    EXPECT_LE (p.sequencer.pendingRepeats.size(), (size_t) Sequencer::maxPendingRepeats);
}
