#pragma once

#include <JuceHeader.h>
#include "DeferredChange.h"
#include "FileExporter.h"
#include <atomic>
#include <mutex>
#include <vector>

class Core;

// A single value that one thread writes and others read while it changes: every
// access is whole (a reader sees the old or the new value), with no ordering implied.
// Copying copies the value, so structs of these copy like plain structs.
template <typename T>
class Relaxed
{
public:
    Relaxed (T v = T()) noexcept : value (v) {}
    Relaxed (const Relaxed& other) noexcept : value (other.get()) {}
    Relaxed& operator= (const Relaxed& other) noexcept { set (other.get()); return *this; }
    Relaxed& operator= (T v) noexcept { set (v); return *this; }
    operator T() const noexcept { return get(); }

    T get() const noexcept { return value.load (std::memory_order_relaxed); }
    void set (T v) noexcept { value.store (v, std::memory_order_relaxed); }

private:
    std::atomic<T> value;
};

// The sequencer's mutex. Every lock, try-lock and unlock goes through an optional
// counter, so a test can see how often a thread touched it.
class SequencerLock
{
public:
    void lock() { count(); mutex.lock(); }
    bool try_lock() { count(); return mutex.try_lock(); }
    void unlock() { count(); mutex.unlock(); }

    std::atomic<std::atomic<int>*> counter { nullptr };

private:
    void count() noexcept
    {
        if (auto* c = counter.load (std::memory_order_relaxed))
            c->fetch_add (1, std::memory_order_relaxed);
    }
    std::mutex mutex;
};

// One cell of the grid: one step of one pad. The editor and preset reader write
// fields on the message thread while the audio thread plays them.
struct StepCell
{
    Relaxed<bool> on { false };
    Relaxed<int> velocity { 90 };
    Relaxed<int> repeatTimes { 1 };    // hits in the step, its own included: 1 to 6
    Relaxed<int> repeatVelocity { 0 }; // RepeatVelocityModes index
    Relaxed<int> repeatRate { 0 };     // RepeatRates index
};

// One note repeat waiting to be played.
struct RepeatEvent
{
    double elapsed = 0.0; // beats since it was queued
    double delay = 0.0;   // beats after which it fires
    int pad = 0;
    int velocity = 90;
};

// The step sequencer: a pattern of up to 64 steps by eight pads, advanced once per
// sample on the audio thread from Core::process, which holds the voice lock.
//
// The audio thread claims the play state (position, counter, repeats) once per block
// with a try-lock and keeps it to the end of the block. A block that finds the lock
// held by another thread (a restart, a rate change, a pad copy) does not wait: it
// counts its samples, and the next claimed block moves the play state on by them
// unless the other thread restarted or repositioned it meanwhile.
class Sequencer : public juce::ChangeBroadcaster, public FileExporter
{
public:
    // One audio block, on the thread that processes blocks. Blocks may nest (the
    // processor's host following around the engine's mixing); the outermost one
    // releases the claim.
    class BlockScope
    {
    public:
        explicit BlockScope (Sequencer& s) : seq (s) { seq.beginBlock(); }
        ~BlockScope() { seq.endBlock(); }
        BlockScope (const BlockScope&) = delete;
        BlockScope& operator= (const BlockScope&) = delete;

    private:
        Sequencer& seq;
    };

    static constexpr int maxSteps = 64;
    static constexpr int maxRepeatsPerStep = 8 * 5;
    // A repeat lasts less than a beat and a step fires at most once per sample, so far
    // fewer than this are ever waiting; the list is allocated once, never on the audio thread.
    static constexpr int maxPendingRepeats = maxSteps * maxRepeatsPerStep;

    explicit Sequencer (Core& core);
    ~Sequencer() override;

    // One sample, inside a BlockScope.
    void advance();
    // fromAudioThread: started or stopped by the host's transport, inside the audio
    // callback (a BlockScope), where the change message is only asked for.
    void start (bool fromStart, bool fromAudioThread = false);
    void stop (bool fromAudioThread = false);
    void setRate (int rateIndex);
    void setLength (int steps);
    void setHostSync (bool on);
    void followHostPosition (double ppq);
    void clearPattern();
    void importMidiPattern (const juce::String& path);
    juce::StringArray exportFiles (int mode) override;

    // Beats per minute the pattern plays at: the host's while host sync is on, else
    // the preset's, kept to 10..999 so a bad value neither stalls nor floods.
    double currentTempo() const;

    // The delay in beats of repeat k of n after a step s fired, and its velocity.
    double repeatDelay (int step, int k, int n, int repeatRate, float swing) const;
    static int repeatVelocityFor (int velocity, int k, int n, int mode);

    // Every hit of the pattern that plays (silenced pads left out) as note-ons and
    // note-offs in ticks at 960 per quarter note, after a tempo event for bpm: the
    // same times and velocities advance() plays. Both exports are made from it.
    juce::MidiMessageSequence patternHits (double bpm) const;

    Core& core;
    std::atomic<bool> playing { false };
    std::atomic<bool> hostSync { false };
    std::atomic<int> editMode { 0 };
    std::atomic<int> rateIndex { 1 };
    std::atomic<double> stepLength { 0.25 };
    std::atomic<int> length { 16 };
    std::atomic<double> position { 0.0 };
    std::atomic<int> stepCounter { 0 };
    StepCell grid[maxSteps][8];
    std::vector<RepeatEvent> pendingRepeats;
    SequencerLock lock;
    // The change message the audio thread asked for (a step fired, a host start or stop).
    DeferredChange deferredChange;

private:
    void beginBlock();
    void endBlock();
    // Inside a block: tries the lock on the block's first need of it; true while held.
    bool claimForBlock();
    // Whether this thread is inside a block (only read on the thread that runs blocks).
    bool inBlock() const noexcept { return blockDepth > 0; }
    void resetPlay (bool fromStart);
    double beatsPerSample() const;

    // The change message of a start or stop: only asked for on the audio thread.
    void announce (bool fromAudioThread);
    double presetTempo() const;
    float swingAmount() const;
    // Span factor of a repeat rate on the current step rate.
    double rateFactor (int repeatRate) const;
    juce::File exportFile (const juce::String& extension) const;
    bool writeMidiFile (const juce::File& file, const juce::MidiMessageSequence& hits) const;
    bool writeAudioLoop (const juce::File& file, const juce::MidiMessageSequence& hits, double bpm);

    // Restarts and repositionings made under the lock; a block compares it with the
    // count it last saw to know whether its missed samples still count.
    std::atomic<unsigned> playResets { 0 };
    // A host start that came in a block without the claim: 0 from the start, 1 from
    // step 1, -1 none. Applied by the next claimed block.
    std::atomic<int> deferredStart { -1 };

    // Used only by the thread that runs blocks.
    int blockDepth = 0;
    bool claimTried = false;
    bool claimed = false;
    int missedSamples = 0;
    unsigned playResetsSeen = 0;
};
