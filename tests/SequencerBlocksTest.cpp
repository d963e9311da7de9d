#include <gtest/gtest.h>
#include "EditorTestSupport.h"
#include "TestHelpers.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

using namespace testing_helpers;
using namespace editor_testing;

namespace
{
void setPresetTempo (PelmoraAudioProcessor& p, int bpm)
{
    p.parameters.currentPreset.bpm = bpm;
    p.parameters.presetBpm = bpm;
}

struct TriggerCount : Core::TriggerObserver
{
    void padTriggered (int, int, bool offline) override
    {
        if (! offline)
            ++count;
    }
    std::atomic<int> count { 0 };
};

// Holds the sequencer's lock on a thread of its own, as a long edit would, until released.
struct LockHolder
{
    explicit LockHolder (SequencerLock& l)
        : thread ([this, &l] {
              const std::lock_guard<SequencerLock> held (l);
              std::unique_lock<std::mutex> g (m);
              holding = true;
              cv.notify_all();
              cv.wait (g, [this] { return released; });
          })
    {
        std::unique_lock<std::mutex> g (m);
        cv.wait (g, [this] { return holding; });
    }
    ~LockHolder()
    {
        release();
        thread.join();
    }
    void release()
    {
        const std::lock_guard<std::mutex> g (m);
        released = true;
        cv.notify_all();
    }

    std::mutex m;
    std::condition_variable cv;
    bool holding = false, released = false;
    std::thread thread;
};
} // namespace

// Each block touches the sequencer's lock at most twice (one try and one release),
// whether it follows the host or plays on its own, with the editor painting the
// pattern and the pattern edited between blocks.
TEST (SequencerBlocks, AtMostTwoLockCallsPerBlockWithTheEditorOpen)
{
    OpenEditor open;
    auto& p = open.processor;
    for (auto& pad : p.pads)
        loadSample (*pad, 200);
    TriggerCount triggers;
    p.triggerObserver = &triggers;
    std::atomic<int> lockCalls { 0 };
    p.sequencer.lock.counter = &lockCalls;

    struct Case
    {
        double rate;
        int blockSize;
        bool hostSync;
    };
    for (const auto& c : { Case { 48000.0, 64, false }, Case { 96000.0, 1024, false }, Case { 48000.0, 64, true },
                           Case { 96000.0, 1024, true } })
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + juce::String (c.blockSize) + (c.hostSync ? ", host" : ""));
        p.prepareToPlay (c.rate, c.blockSize);
        setPresetTempo (p, 240);
        p.sequencer.setHostSync (false);
        p.sequencer.stop();

        FakePlayHead head;
        head.info.setBpm (240.0);
        head.info.setIsPlaying (c.hostSync);
        head.info.setPpqPosition (0.0);
        p.setPlayHead (&head);
        if (c.hostSync)
        {
            p.sequencer.setHostSync (true);
            p.sequencer.start (true);
        }
        else
            p.sequencer.start (true);

        juce::AudioBuffer<float> buffer (18, c.blockSize);
        juce::MidiBuffer midi;
        std::mt19937 random (3);
        const int before = triggers.count;
        int most = 0;
        double ppq = 0.0;
        for (int block = 0; block < 200; ++block)
        {
            auto& cell = p.sequencer.grid[random() % 16][random() % 8];
            cell.on = ! cell.on;
            cell.repeatTimes = 1 + (int) (random() % 6);
            if (block % 50 == 0)
                p.sequencer.setLength (block % 100 == 0 ? 32 : 16);
            if (block % 20 == 0)
                dispatchMessages (5); // the editor's timer and repaints

            head.info.setPpqPosition (ppq);
            lockCalls = 0;
            p.processBlock (buffer, midi);
            most = std::max (most, lockCalls.load());
            ppq += c.blockSize * 240.0 / 60.0 / c.rate;
        }
        EXPECT_LE (most, 2);
        EXPECT_GT (triggers.count - before, 20); // the pattern did play
        p.setPlayHead (nullptr);
    }
    p.sequencer.lock.counter = nullptr;
    p.triggerObserver = nullptr;
    p.sequencer.setHostSync (false);
    p.sequencer.stop();
}

// A block never waits for another thread that holds the sequencer's lock; the
// samples it played without the play state count when the lock is free again, so
// the pattern is where it would have been.
TEST (SequencerThreads, BlocksNeverWaitForAThreadHoldingTheLock)
{
    auto makeProcessor = [] {
        auto p = std::make_unique<PelmoraAudioProcessor>();
        p->prepareToPlay (48000.0, 64);
        setPresetTempo (*p, 240);
        for (auto& pad : p->pads)
            loadSample (*pad, 100);
        for (int s = 0; s < 16; ++s)
            p->sequencer.grid[s][s % 8].on = true;
        p->sequencer.grid[3][2].repeatTimes = 4;
        p->sequencer.start (true);
        return p;
    };
    auto reference = makeProcessor();
    auto held = makeProcessor();

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    auto play = [&] (PelmoraAudioProcessor& p, int blocks) {
        for (int b = 0; b < blocks; ++b)
            p.process (buffer.getArrayOfWritePointers(), 1, 64, midi);
    };
    play (*reference, 40);
    play (*held, 40);

    {
        LockHolder holder (held->sequencer.lock);
        std::atomic<bool> played { false };
        std::thread audio ([&] {
            play (*held, 100);
            played = true;
        });
        for (int i = 0; i < 200 && ! played; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        EXPECT_TRUE (played.load()) << "the audio thread waited for the lock's holder";
        holder.release();
        audio.join();
    }
    play (*reference, 100);

    // The held blocks' steps fire one per sample from the next block on.
    play (*reference, 20);
    play (*held, 20);
    EXPECT_NEAR (held->sequencer.position.load(), reference->sequencer.position.load(), 1e-9);
    EXPECT_EQ (held->sequencer.stepCounter.load(), reference->sequencer.stepCounter.load());
    EXPECT_EQ (held->sequencer.pendingRepeats.size(), reference->sequencer.pendingRepeats.size());
}

// One thread plays host-synced blocks through the processor while another edits the
// pattern, copies and swaps pads, changes rate and length and restarts.
TEST (SequencerThreads, PatternEditsWhileHostBlocksPlay)
{
    PelmoraAudioProcessor p;
    p.prepareToPlay (48000.0, 128);
    setPresetTempo (p, 300);
    for (auto& pad : p.pads)
        loadSample (*pad, 300);

    std::atomic<bool> done { false };
    std::thread audio ([&] {
        FakePlayHead head;
        head.info.setBpm (300.0);
        p.setPlayHead (&head);
        juce::AudioBuffer<float> buffer (18, 128);
        juce::MidiBuffer midi;
        double ppq = 0.0;
        for (int block = 0; block < 20000; ++block)
        {
            // The host loops every 400 blocks and stops now and then.
            head.info.setIsPlaying (block % 400 < 350);
            head.info.setPpqPosition (ppq);
            ppq = block % 400 == 399 ? 0.0 : ppq + 128 * 300.0 / 60.0 / 48000.0;
            p.processBlock (buffer, midi);
        }
        p.setPlayHead (nullptr);
        done = true;
    });

    std::mt19937 random (11);
    auto pick = [&] (int n) { return (int) (random() % (unsigned) n); };
    while (! done)
    {
        auto& c = p.sequencer.grid[pick (64)][pick (8)];
        switch (pick (10))
        {
            case 0: c.on = ! c.on; break;
            case 1: c.repeatTimes = 1 + pick (6); c.velocity = 1 + pick (127); break;
            case 2: p.sequencer.setLength (16 << pick (3)); break;
            case 3: p.sequencer.setRate (pick (2)); break;
            case 4: p.pads[(size_t) pick (8)]->transferFrom (*p.pads[(size_t) pick (8)], pick (2) == 0); break;
            case 5: p.sequencer.setHostSync (pick (2) == 0); break;
            case 6: if (pick (20) == 0) p.sequencer.start (true); break;
            case 7: if (pick (40) == 0) p.sequencer.stop(); break;
            default: p.sequencer.clearPattern(); break;
        }
    }
    audio.join();
    p.sequencer.stop();
    EXPECT_LE (p.sequencer.pendingRepeats.size(), (size_t) Sequencer::maxPendingRepeats);
}
