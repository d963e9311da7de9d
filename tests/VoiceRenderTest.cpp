// Live voices compute their samples as they play: what they play equals the pad's
// whole offline render of the same trigger, and the audio thread never allocates.
#include <gtest/gtest.h>
#include "PluginProcessor.h"
#include "TestHelpers.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <thread>
#include <chrono>

using namespace testing_helpers;
using namespace ParamIndex;

//==============================================================================
// Counts the allocations of the thread that asks for it. Replacing the global
// allocation functions is the hook; a sanitizer brings its own, so they stay out there.
#if ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
#define PELMORA_COUNTS_ALLOCATIONS 1
// glibc's own entry points under other names. The replacements below forward to them, because
// calling malloc from inside the replaced malloc would recurse without end.
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);

namespace
{
// One flag per thread, so allocations that other threads make during a measured stretch are not
// counted.
thread_local bool countingAllocations = false;
// Shared by all threads and therefore atomic. It is only raised here, so a test sets it to zero
// before it measures.
std::atomic<int> allocationCount { 0 };

// Goes straight to __libc_malloc instead of the replaced malloc, so one new raises the count by
// one and not by two. A request for zero bytes becomes one byte, because operator new has to hand
// out a non-null pointer. A null result can then only mean failure and becomes bad_alloc.
void* countedAllocation (std::size_t size)
{
    if (countingAllocations)
        allocationCount.fetch_add (1);
    if (void* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace


// Catches allocations that never pass through operator new, such as C code and buffers that call
// malloc directly. A null result is passed on as it is, since malloc reports failure that way.
extern "C" void* malloc (std::size_t size)
{
    if (countingAllocations)
        allocationCount.fetch_add (1);
    return __libc_malloc (size);
}

extern "C" void* calloc (std::size_t n, std::size_t size)
{
    if (countingAllocations)
        allocationCount.fetch_add (1);
    return __libc_calloc (n, size);
}

// Counts each call, even one that shrinks a block or leaves it in place, because the caller can't
// know beforehand whether memory will move.
extern "C" void* realloc (void* p, std::size_t size)
{
    if (countingAllocations)
        allocationCount.fetch_add (1);
    return __libc_realloc (p, size);
}

void* operator new (std::size_t size) { return countedAllocation (size); }
void* operator new[] (std::size_t size) { return countedAllocation (size); }
// free is not replaced, and the blocks above come from __libc_malloc, so free is the matching
// release. The delete forms have to be replaced together with the new forms, so that both sides
// use the same heap.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
#endif

namespace
{
constexpr int padIndex = 2;

// A processor with one pad full of noise, ready to be triggered. Each user builds its own, so no
// voice or parameter carries over from one case to the next.
struct Engine
{
    Engine (double rate, int numSamples)
    {
        // Prepared for blocks of 64 samples, while the first test below passes blocks of up to
        // 2048. Voices therefore can't rely on the announced size as an upper limit.
        p.prepareToPlay (rate, 64);
        // Written straight into the active slot without waiting for live renders. That is possible
        // only here, because no voice has been triggered yet.
        auto& slot = pad().slots[(size_t) pad().activeSlot.load()];
        slot.setSize (1, numSamples);
        // The fixed seed gives the same noise on each run, so a failing sample index can be found
        // again. nextFloat lies in 0 to 1, which the loop maps to -0.8 to 0.8: 0.5 becomes 0.
        juce::Random random (11);
        for (int i = 0; i < numSamples; ++i)
            slot.setSample (0, i, random.nextFloat() * 1.6f - 0.8f);
    }

    Pad& pad() { return *p.pads[(size_t) padIndex]; }

    PelmoraAudioProcessor p;
};

// Pad 0 answers to note 36, so padIndex 2 is sent as note 38. The offset counts samples from the
// start of the block the buffer is passed with.
juce::MidiBuffer noteAt (int pad, int velocity, int offset)
{
    juce::MidiBuffer m;
    m.addEvent (juce::MidiMessage::noteOn (1, 36 + pad, (juce::uint8) velocity), offset);
    return m;
}
} // namespace

// Renders the pad offline first, then plays the same trigger through processBlock in uneven blocks
// and compares sample by sample. Release fade and pan are not part of the offline render, so the
// test applies them to the expected values itself.
TEST (VoiceRender, PlaysWhatTheOfflineRenderOfTheSameTriggerHolds)
{
    enum Stop { plays, choked, releasedAll };
    struct Case
    {
        const char* what;
        double rate;
        int numSamples;
        // Pad and master pitch add up: -24 and -24 make the -48 of the first case. The extremes
        // can only be reached with both together.
        float padPitch, masterPitch, lowCut, highCut;
        // Positions as fractions of the sample. In the case named as a cut shorter than 128
        // samples, 0.5 and 0.505 lie about 82 samples apart on a length of 16384.
        float envelope[4];
        Stop stop;
        int bus; // 3: a bus the host left out
    };
    const Case cases[] = {
        { "pitch -48", 44100.0, 17152, -24, -24, 20, 20000, { 0, 0, 0, 1 }, plays, 0 },
        { "pitch -12 at 96 kHz", 96000.0, 17152, -12, 0, 20, 20000, { 0, 0, 0, 1 }, plays, 0 },
        { "pitch 0 at 44.1 kHz", 44100.0, 17152, 0, 0, 20, 20000, { 0, 0, 0, 1 }, plays, 0 },
        { "pitch 0 at 48 kHz", 48000.0, 17152, 0, 0, 20, 20000, { 0, 0, 0, 1 }, plays, 0 },
        { "pitch +12 at 48 kHz", 48000.0, 17152, 12, 0, 20, 20000, { 0, 0, 0, 1 }, plays, 0 },
        { "pitch +48 at 96 kHz", 96000.0, 17152, 24, 24, 20, 20000, { 0, 0, 0, 1 }, plays, 0 },
        { "both cut-offs at their top", 48000.0, 17152, 3.5f, 0, 20000, 20000 - 1, { 0, 0, 0, 1 }, plays, 0 },
        { "both cut-offs at their bottom", 44100.0, 17152, 0, 0, 20.1f, 20, { 0, 0, 0, 1 }, plays, 0 },
        { "filters and pitch at 96 kHz", 96000.0, 17152, -7.3f, -12, 180, 4000, { 0, 0, 0, 1 }, plays, 0 },
        { "overlapping fades", 48000.0, 16384, 2, 0, 300, 9000, { 0.2f, 0.5f, 0.6f, 0.7f }, plays, 0 },
        { "cut shorter than 128 samples", 44100.0, 16384, 0, 0, 20, 20000, { 0.5f, 0, 0, 0.505f }, plays, 0 },
        { "cut shorter than 128, pitched", 96000.0, 100, -5, 0, 500, 20000, { 0, 0, 0, 1 }, plays, 0 },
        { "choke mid-voice", 48000.0, 17152, -12, 0, 100, 12000, { 0, 0, 0, 1 }, choked, 0 },
        { "release of all voices mid-voice", 96000.0, 17152, 5, -12, 20, 20000, { 0, 0, 0, 1 }, releasedAll, 0 },
        { "a bus the host left out", 48000.0, 17152, -12, 0, 200, 5000, { 0, 0, 0, 1 }, plays, 3 },
    };
    // Block sizes that do not divide anything, including one sample and a host's largest.
    const int blocks[] = { 61, 1, 2048, 17, 512, 64, 333 };

    for (const auto& c : cases)
    {
        Engine e (c.rate, c.numSamples);
        // All parameters have to be set before the reference is rendered and before the note is
        // sent, because both must see the same values.
        setParam (e.p, ParamIndex::pad (pitch, padIndex), c.padPitch);
        setParam (e.p, masterPitch, c.masterPitch);
        setParam (e.p, ParamIndex::pad (low, padIndex), c.lowCut);
        setParam (e.p, ParamIndex::pad (high, padIndex), c.highCut);
        // Gain and master volume don't appear in the expected values further down, so the offline
        // render has to contain them already. A voice that missed one or applied it twice would
        // fail the comparison.
        setParam (e.p, ParamIndex::pad (gain, padIndex), -4.5f);
        setParam (e.p, masterVolume, 0.8f);
        for (int k = 0; k < 4; ++k)
            e.pad().envelope[k] = c.envelope[k];
        e.pad().outputBus = c.bus;
        // Bus 3 is switched off in the layout while the pad still points to it. The voice must
        // then run to its end in silence and must not spill into bus 0 or another pair.
        if (c.bus != 0)
        {
            auto layout = e.p.getBusesLayout();
            layout.outputBuses.getReference (c.bus) = juce::AudioChannelSet::disabled();
            ASSERT_TRUE (e.p.setBusesLayout (layout));
        }
        if (c.stop == choked)
        {
            // Pads 2 and 5 share choke group 2, so a hit on pad 5 cuts the voice of pad 2.
            setParam (e.p, ParamIndex::pad (choke, padIndex), 2);
            setParam (e.p, ParamIndex::pad (choke, 5), 2);
            loadSample (*e.p.pads[5], 10, 0.0f); // its own voice adds nothing
        }

        const auto reference = e.pad().renderProcessed (false);
        const int length = reference.getNumSamples();
        ASSERT_GT (length, 0) << c.what;
        // 23 lies inside the first block of 61 samples, so the voice has to start in the middle of
        // a block. The stop comes after a third of the render: a length of 3000 gives 1023.
        const int startAt = 23, stopAt = startAt + length / 3;

        // The left channel of bus 0, from the note's block on, until the voice has ended.
        const bool heard = c.bus == 0;
        std::vector<float> played;
        int block = 0, done = 0;
        bool stopped = false;
        // The largest int is never reached by a sample position, so a case without a stop gets no
        // fade in its expected values.
        int releaseFrom = std::numeric_limits<int>::max();
        // Before the first block no voice is live yet. Without the test on done the loop would end
        // before the note was sent.
        while (! e.p.liveVoices.empty() || done == 0)
        {
            // The seven sizes repeat in a round of 3036 samples, so block borders fall at shifting
            // places along the voice.
            const int n = blocks[block++ % (int) std::size (blocks)];
            // Velocity 127 is full level. The expected values hold no velocity factor, so a lower
            // one would need one there.
            juce::MidiBuffer midi = done == 0 ? noteAt (padIndex, 127, startAt) : juce::MidiBuffer();
            // The choking note goes into the block that contains stopAt, at its place inside it.
            // With done 2127, n 512 and stopAt 2500 the offset is 373, and the fade has to begin
            // at exactly that sample.
            if (! stopped && c.stop == choked && stopAt >= done && stopAt < done + n)
            {
                midi.addEvent (juce::MidiMessage::noteOn (1, 36 + 5, (juce::uint8) 100), stopAt - done);
                stopped = true;
                releaseFrom = stopAt;
            }
            // releaseAllVoices carries no sample offset, so the release counts from the start of
            // the block about to be played. That can be earlier than stopAt, which is why
            // releaseFrom takes done.
            if (! stopped && c.stop == releasedAll && stopAt < done + n)
            {
                // Released between blocks: from the first sample of the next one.
                e.p.releaseAllVoices();
                stopped = true;
                releaseFrom = done;
            }
            juce::AudioBuffer<float> buffer (e.p.getTotalNumOutputChannels(), n);
            buffer.clear();
            e.p.processBlock (buffer, midi);
            played.insert (played.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
            // Channels 0 and 1 belong to bus 0. The other pairs must be exactly zero, in the case
            // with the left out bus as well.
            for (int ch = 2; ch < buffer.getNumChannels(); ++ch)
                ASSERT_EQ (buffer.getMagnitude (ch, 0, n), 0.0f) << c.what << " bus pair " << ch / 2;
            done += n;
            // Stops the loop if a voice never leaves liveVoices; otherwise the test would hang
            // instead of failing.
            ASSERT_LT (done, 4 * length + 100000) << c.what << ": the voice never ended";
        }
        // The voice ends with its last sample.
        ASSERT_GE ((int) played.size(), startAt + length) << c.what;
        // The voice should be gone after the block that holds its last sample. The largest block
        // is 2048, so at most 2047 samples can follow that last one.
        EXPECT_LT ((int) played.size() - (startAt + length), 2048) << c.what;

        // Equal-power pan at the centre: cos(pi/4) is about 0.707, so each side gets that share of
        // the render.
        const float left = std::cos (juce::MathConstants<float>::pi / 4.0f);
        // Per-sample factor of an exponential release with a time constant of 3 ms. At 48 kHz that
        // is 144 samples and a factor of about 0.9931; after 144 samples the level has dropped to
        // about 0.37.
        const float coefficient = (float) std::exp (-1.0 / (c.rate * 0.003));
        float level = 1.0f;
        const float* y = reference.getReadPointer (0);
        // A silent render would match silent output and prove nothing, so the reference must hold
        // real signal.
        if (heard)
            ASSERT_GT (reference.getMagnitude (0, 0, length), 0.01f) << c.what;
        for (int k = 0; k < (int) played.size(); ++k)
        {
            // Negative before the note starts, where silence is expected, as it is again once i
            // reaches length.
            const int i = k - startAt;
            float expected = 0.0f;
            if (heard && i >= 0 && i < length)
            {
                expected = y[i];
                // Compared with k, the position in the whole stream, because releaseFrom is
                // counted from the first block and not from the note. The level drops before it is
                // applied, so the first released sample is already one factor down.
                if (k >= releaseFrom)
                {
                    level *= coefficient;
                    expected *= level;
                }
                expected *= left;
            }
            ASSERT_NEAR (played[(size_t) k], expected, 1.0e-6f) << c.what << " at " << i;
        }
    }
}

// Steps through the order in which a full pool gives up voices: one that is already releasing goes
// first, and otherwise the oldest. A stolen voice stays in liveVoices while it fades, so the list
// can for a while be longer than maxSounding.
TEST (VoiceRender, AFullPoolReleasesTheOldestReleasingVoiceFirst)
{
    Engine e (48000.0, 17152);
    auto& pad = e.pad();
    juce::AudioBuffer<float> buffer (18, 64);
    juce::MidiBuffer none;

    // No block is processed between the triggers, so no voice can end and the pool is exactly
    // full.
    for (int i = 0; i < VoicePool::maxSounding; ++i)
        e.p.triggerPad (pad, 100, false);
    ASSERT_EQ (e.p.liveVoices.size(), (size_t) VoicePool::maxSounding);
    auto& third = e.p.liveVoices[2];
    third.releasing = true;
    // Voices are recognised by their start order from here on. Another trigger can change the
    // container, so neither the reference nor a position in it is relied on afterwards.
    const auto thirdStarted = third.startOrder;
    const auto firstStarted = e.p.liveVoices.front().startOrder;

    e.p.triggerPad (pad, 100, false);
    EXPECT_EQ (e.p.liveVoices.size(), (size_t) VoicePool::maxSounding + 1) << "the stolen voice fades out first";
    for (auto& v : e.p.liveVoices)
    {
        // Compares in both directions: the third voice must be stolen, and no other voice may be.
        // The first voice, although the oldest, must not even be releasing.
        EXPECT_EQ (v.stolen, v.startOrder == thirdStarted);
        if (v.startOrder == firstStarted)
            EXPECT_FALSE (v.releasing);
    }

    // The next one takes the oldest, with the 3 ms release; faded voices are gone after
    // ~40 ms, the rest still sound.
    e.p.triggerPad (pad, 100, false);
    EXPECT_TRUE (e.p.liveVoices.front().stolen);
    // 40 blocks of 64 samples are 2560 samples, about 53 ms at 48 kHz. That outlasts the fade of
    // both stolen voices, while a sample of 17152 still has far to go.
    for (int b = 0; b < 40; ++b)
        e.p.processBlock (buffer, none);
    EXPECT_EQ (e.p.liveVoices.size(), (size_t) VoicePool::maxSounding);
    for (auto& v : e.p.liveVoices)
        EXPECT_FALSE (v.stolen);

    // A burst far past the pool keeps it at its size and every voice sound.
    for (int i = 0; i < 1000; ++i)
        e.p.triggerPad (pad, 100, false);
    // Without blocks in between nothing can fade away, so this is the hard limit on sounding and
    // fading voices together.
    EXPECT_LE (e.p.liveVoices.size(), (size_t) VoicePool::maxVoices);
    e.p.processBlock (buffer, none);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
}

// Runs processBlock with counting switched on for this thread only, which plays the part of the
// audio thread. Pitches, filters, buses, chokes, the sequencer and change listeners are all in
// use, so their paths are measured too.
TEST (VoiceRender, TheAudioThreadNeverAllocates)
{
#if ! PELMORA_COUNTS_ALLOCATIONS
    GTEST_SKIP() << "a sanitizer owns the allocation functions";
#else
    // The hook itself counts.
    allocationCount = 0;
    // Three allocations are expected: the vector object, its 100 floats and the malloc. If
    // operator new called the replaced malloc the count would be 5; if the hook were not in place,
    // it would be 0 and the zero expected below would mean nothing.
    countingAllocations = true;
    auto* probe = new std::vector<float> (100);
    void* raw = std::malloc (16);
    countingAllocations = false;
    std::free (raw);
    delete probe;
    ASSERT_EQ (allocationCount.load(), 3);

    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int blockSize : { 32, 64, 100, 512, 2048 })
        {
            PelmoraAudioProcessor p;
            p.prepareToPlay (rate, blockSize);
            // Spreads the eight pads over different pitches and cut-offs: pad 3 gets pitch -3, a
            // low cut of 200 and a high cut of 14000. Buses 0, 1 and 2 take turns.
            for (int i = 0; i < 8; ++i)
            {
                loadSample (*p.pads[(size_t) i], 17152, 0.1f);
                setParam (p, ParamIndex::pad (pitch, i), -24.0f + 7.0f * (float) i);
                setParam (p, ParamIndex::pad (low, i), 60.0f * (float) i + 20.0f);
                setParam (p, ParamIndex::pad (high, i), 20000.0f - 2000.0f * (float) i);
                p.pads[(size_t) i]->outputBus = i % 3;
            }
            setParam (p, masterPitch, -12.0f);
            // Pads 1 and 2 choke each other, and each prepared MIDI buffer hits both, so the choke
            // path runs in the measured blocks.
            setParam (p, ParamIndex::pad (choke, 1), 1);
            setParam (p, ParamIndex::pad (choke, 2), 1);
            for (int s = 0; s < 16; ++s)
                for (int pad = 0; pad < 8; ++pad)
                {
                    // Step 0 plays pads 0, 3 and 6, and step 1 plays pads 2 and 5. Steps 1, 5, 9
                    // and 13 also repeat their hits four times.
                    p.sequencer.grid[s][pad].on = (s + pad) % 3 == 0;
                    p.sequencer.grid[s][pad].repeatTimes = s % 4 == 1 ? 4 : 1;
                }
            p.parameters.presetBpm = 300;
            p.sequencer.start (true);

            // Every pad at once, at a few offsets.
            std::vector<juce::MidiBuffer> midi (4);
            // The MIDI buffers are filled before counting starts, because addEvent may allocate.
            // The modulo keeps offsets inside short blocks: k 3 and pad 7 give 46, which becomes
            // 14 in a block of 32.
            for (int k = 0; k < 4; ++k)
                for (int pad = 0; pad < 8; ++pad)
                    midi[(size_t) k].addEvent (juce::MidiMessage::noteOn (1, 36 + pad, (juce::uint8) (30 + 12 * pad)),
                                               (k * 13 + pad) % blockSize);
            juce::AudioBuffer<float> buffer (18, blockSize);

            // Listeners, as an open editor's pad tiles and step grid are.
            struct Listener : juce::ChangeListener
            {
                void changeListenerCallback (juce::ChangeBroadcaster*) override { ++calls; }
                int calls = 0;
            } listener;
            for (auto& pad : p.pads)
                pad->addChangeListener (&listener);
            p.sequencer.addChangeListener (&listener);

            // Eight blocks run uncounted, so the measurement starts with voices already sounding
            // and the sequencer running.
            for (int b = 0; b < 8; ++b)
                p.processBlock (buffer, midi[(size_t) b % 4]);

            // The message thread runs between blocks, as in a host, so what the audio
            // thread asks of it is taken away and the next block asks anew.
            allocationCount = 0;
            // About half a second of audio: 689 blocks of 32 samples at 44.1 kHz, but only 10 of
            // 2048. The lower limit of 8 guards against shorter runs if the rates or sizes change.
            const int blocks = std::max (8, (int) (rate * 0.5) / blockSize);
            for (int b = 0; b < blocks; ++b)
            {
                // The flag encloses processBlock alone. The message loop below runs on the same
                // thread and may allocate, so it has to stay outside.
                countingAllocations = true;
                p.processBlock (buffer, midi[(size_t) b % 4]);
                countingAllocations = false;
                if (b % 16 == 0)
                    juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            }
            EXPECT_EQ (allocationCount.load(), 0) << rate << " Hz, " << blockSize << "-sample blocks";
            // An engine that had fallen silent would reach a count of zero without doing any work.
            EXPECT_FALSE (p.liveVoices.empty());
            // The listeners still hear of the triggers and steps.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
            EXPECT_GT (listener.calls, 0);
            // The listener is declared after the processor and is destroyed first. Left
            // registered, it would leave pads and sequencer with pointers to a dead object.
            for (auto& pad : p.pads)
                pad->removeChangeListener (&listener);
            p.sequencer.removeChangeListener (&listener);
        }
#endif
}

// Starts a slow voice, changes its pad's sample after three blocks in one of three ways, and
// expects the voice to go on as the render taken before the change.
TEST (VoiceRender, AVoiceKeepsItsCutWhenTheSlotIsWrittenWhileItPlays)
{
    // A voice copies its cut as it plays; every writer of a slot has it finish first.
    enum Writer { copyFromOtherPad, swapWithOtherPad, nextGeneration };
    for (auto writer : { copyFromOtherPad, swapWithOtherPad, nextGeneration })
    {
        Engine e (96000.0, 17152);
        setParam (e.p, ParamIndex::pad (pitch, padIndex), -24.0f); // reads the cut slowly
        setParam (e.p, ParamIndex::pad (low, padIndex), 150.0f);
        // Content unlike the noise of pad 2, so a voice that read the new sample would miss the
        // reference.
        loadSample (*e.p.pads[6], 17152, -0.3f);
        const auto reference = e.pad().renderProcessed (false);
        const int length = reference.getNumSamples();

        std::vector<float> played;
        juce::MidiBuffer none;
        for (int block = 0; block == 0 || ! e.p.liveVoices.empty(); ++block)
        {
            juce::AudioBuffer<float> buffer (e.p.getTotalNumOutputChannels(), 256);
            buffer.clear();
            auto midi = block == 0 ? noteAt (padIndex, 127, 0) : juce::MidiBuffer();
            e.p.processBlock (buffer, midi);
            played.insert (played.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 256);
            // By now 768 samples have been played. At -24 semitones the voice reads at a quarter
            // speed or less, so no more than about 192 of the cut's 17152 samples are needed yet
            // and nearly all of it is still ahead.
            if (block != 2)
                continue;
            auto& pad = e.pad();
            if (writer == copyFromOtherPad)
                ASSERT_TRUE (pad.transferFrom (*e.p.pads[6], false));
            else if (writer == swapWithOtherPad)
                ASSERT_TRUE (pad.transferFrom (*e.p.pads[6], true));
            else
            {
                // A sample comes in through the idle slot, then the one after it
                // overwrites the slot the voice started from.
                for (int pass = 0; pass < 2; ++pass)
                {
                    // Has to come before the slot is touched: setSize and clear would otherwise
                    // change memory that a voice is still reading.
                    pad.waitForLiveRenders();
                    // Fetched anew in each pass, because the switch below makes the other slot the
                    // idle one. The second pass therefore gets the slot the voice began with.
                    auto& idle = pad.idleSample();
                    idle.setSize (1, 17152);
                    idle.clear();
                    // Flips the index between 0 and 1. After both passes it is back at its first
                    // value, now with cleared content.
                    pad.activeSlot.fetch_xor (1);
                }
            }
        }
        ASSERT_GE ((int) played.size(), length);
        // Only the centre pan is applied here: the note starts at offset 0 and nothing releases
        // it, so played and reference share the same index.
        const float left = std::cos (juce::MathConstants<float>::pi / 4.0f);
        for (int i = 0; i < length; ++i)
            ASSERT_NEAR (played[(size_t) i], reference.getSample (0, i) * left, 1.0e-6f) << writer << " at " << i;
    }
}

TEST (VoiceRenderThreads, SamplesComeInWhileTheAudioThreadPlaysThePad)
{
    // A generation's pattern: wait for live voices, write the idle slot, switch. The
    // audio thread keeps triggering the pad, so voices read both slots at every moment.
    Engine e (48000.0, 17152);
    setParam (e.p, ParamIndex::pad (pitch, padIndex), -20.0f);
    std::atomic<bool> done { false };
    // Written by the audio thread and read after the join. A non-finite sample is noted here
    // instead of being asserted inside the thread.
    std::atomic<bool> finite { true };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (e.p.getTotalNumOutputChannels(), 128);
        for (int block = 0; ! done; ++block)
        {
            // A new note every 384 samples, at changing offsets. At -20 semitones a voice lasts
            // far longer than that, so many overlap and some started from the slot that is about
            // to be written.
            auto midi = block % 3 == 0 ? noteAt (padIndex, 100, block % 128) : juce::MidiBuffer();
            e.p.processBlock (buffer, midi);
            if (! std::isfinite (buffer.getSample (0, 127)))
                finite = false;
        }
    });
    auto& pad = e.pad();
    for (int pass = 0; pass < 60; ++pass)
    {
        pad.waitForLiveRenders();
        auto& idle = pad.idleSample();
        // The length changes in each pass, from 9000 up to 14723, so setSize has to allocate new
        // memory. A voice still reading the slot would be left with freed samples, hence the wait
        // before it.
        idle.setSize (1, 9000 + 97 * pass);
        for (int i = 0; i < idle.getNumSamples(); ++i)
            idle.setSample (0, i, (float) ((i + pass) % 50) / 50.0f - 0.5f);
        // Switched only once the slot is completely filled, so a new trigger never starts from a
        // half-written sample.
        pad.activeSlot.fetch_xor (1);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    // Must be set before the join, because the audio loop ends only on this flag.
    done = true;
    audio.join();
    EXPECT_TRUE (finite);
}
