#include "Sequencer.h"
#include "Core.h"
#include "DataFolders.h"
#include "Settings.h"
#include "Tables.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

Sequencer::Sequencer (Core& c) : core (c)
{
    // This capacity is also the queue's limit: advance() compares the size with it before a push
    // and drops the repeat when the queue is full.
    pendingRepeats.reserve ((size_t) maxPendingRepeats);
}

Sequencer::~Sequencer() = default;

double Sequencer::presetTempo() const
{
    return (double) core.parameters.presetBpm.load();
}

double Sequencer::currentTempo() const
{
    const double bpm = hostSync ? core.parameters.hostBpm.load() : presetTempo();
    if (! (bpm >= 10.0)) // also catches NaN
        return 10.0;
    return bpm > 999.0 ? 999.0 : bpm;
}

float Sequencer::swingAmount() const
{
    return core.param (ParamIndex::seqSwing);
}

double Sequencer::rateFactor (int repeatRate) const
{
    const int steps = rateIndex.load (std::memory_order_relaxed);
    if (repeatRate == 1) // "1/8"
        return steps == 1 ? 2.0 : 1.0;
    if (repeatRate == 2) // "1/16"
        return steps == 0 ? 0.5 : 1.0;
    return 1.0;
}

double Sequencer::repeatDelay (int step, int k, int n, int repeatRate, float swing) const
{
    const float h = (step % 2 == 0) ? 1.0f : -1.0f;
    // Swing delays odd steps, so the gap after an even step grows and the gap after an odd one
    // shrinks by the same amount. Swing 50 gives 1.167 and 0.833, which still add up to two steps.
    const float stretch = h * swing / 100.0f / 3.0f + 1.0f;
    return (double) stretch * stepLength.load (std::memory_order_relaxed) * k / n * rateFactor (repeatRate);
}

// With v 100 and n 4, k from 1 to 3 gives 25, 50, 75 when rising and 75, 50, 25 when fading. The
// floor of 1 matters because a MIDI note-on with velocity 0 means note-off.
int Sequencer::repeatVelocityFor (int v, int k, int n, int mode)
{
    if (mode == 0)
        return v;
    if (mode == 2)
        return std::max (1, (n - k) * v / n);
    return std::max (1, k * v / n);
}

double Sequencer::beatsPerSample() const
{
    return currentTempo() / 60.0 / core.parameters.sampleRate.load (std::memory_order_relaxed);
}

void Sequencer::beginBlock()
{
    if (blockDepth++ > 0)
        return;
    claimTried = false;
    claimed = false;
}

void Sequencer::endBlock()
{
    if (--blockDepth > 0 || ! claimed)
        return;
    claimed = false;
    // Nothing else changes the play state while the claim is held.
    playResetsSeen = playResets.load (std::memory_order_relaxed);
    lock.unlock();
}

bool Sequencer::claimForBlock()
{
    if (claimTried)
        return claimed;
    claimTried = true;
    claimed = lock.try_lock();
    if (! claimed)
        return false;

    const int start = deferredStart.exchange (-1);
    if (start >= 0)
        resetPlay (start == 0);
    else if (missedSamples > 0 && playResets.load (std::memory_order_relaxed) == playResetsSeen)
    {
        // Move on by the samples that played without the claim: their steps and
        // repeats come due and fire from the next sample, one step per sample.
        const double beats = missedSamples * beatsPerSample();
        position.store (position.load (std::memory_order_relaxed) + beats, std::memory_order_relaxed);
        for (auto& r : pendingRepeats)
            r.elapsed += beats;
    }
    missedSamples = 0;
    playResetsSeen = playResets.load (std::memory_order_relaxed);
    return true;
}

void Sequencer::advance()
{
    if (! playing.load (std::memory_order_relaxed))
        return;
    if (! inBlock())
    {
        // A sample on its own is a block of its own: the claim is given back after it.
        const BlockScope single (*this);
        advance();
        return;
    }
    if (! claimForBlock())
    {
        ++missedSamples;
        return;
    }

    const double d = beatsPerSample();

    // Fire due repeats in queuing order, compacting the list as they go.
    size_t kept = 0;
    for (size_t i = 0; i < pendingRepeats.size(); ++i)
    {
        auto r = pendingRepeats[i];
        r.elapsed += d;
        if (r.elapsed >= r.delay)
            core.triggerInBlock (*core.pads[(size_t) r.pad], r.velocity);
        else
            pendingRepeats[kept++] = r;
    }
    pendingRepeats.resize (kept);

    const double pos = position.load (std::memory_order_relaxed) + d;
    position.store (pos, std::memory_order_relaxed);

    const int counter = stepCounter.load (std::memory_order_relaxed);
    const float e = (counter % 2 == 1) ? swingAmount() / 100.0f / 3.0f : 0.0f;
    const double step = stepLength.load (std::memory_order_relaxed);
    if (pos < ((double) counter + (double) e) * step)
        return;

    const int len = juce::jlimit (1, maxSteps, length.load (std::memory_order_relaxed));
    const int s = counter % len;
    stepCounter.store (counter + 1, std::memory_order_relaxed);
    const float swing = swingAmount();

    for (int p = 0; p < numPads; ++p)
    {
        const StepCell& c = grid[s][p];
        if (! c.on)
            continue;
        const int v = juce::jlimit (1, 127, c.velocity.get());
        core.triggerInBlock (*core.pads[(size_t) p], v);

        const int n = juce::jlimit (1, 6, c.repeatTimes.get());
        const int mode = c.repeatVelocity;
        const int rate = c.repeatRate;
        for (int k = 1; k < n; ++k)
            if (pendingRepeats.size() < pendingRepeats.capacity())
                pendingRepeats.push_back ({ 0.0, repeatDelay (s, k, n, rate, swing), p, repeatVelocityFor (v, k, n, mode) });
    }
    deferredChange.request();
}

void Sequencer::resetPlay (bool fromStart)
{
    stepCounter = fromStart ? 0 : 1;
    position = 0.0;
    pendingRepeats.clear();
    deferredStart = -1;
    playResets.fetch_add (1, std::memory_order_relaxed);
    playing = true;
}

void Sequencer::start (bool fromStart, bool fromAudioThread)
{
    if (fromAudioThread && inBlock())
    {
        if (claimForBlock())
            resetPlay (fromStart);
        else
        {
            // Another thread holds the play state: the next claimed block starts.
            deferredStart = fromStart ? 0 : 1;
            playing = true;
        }
    }
    else
    {
        const std::lock_guard<SequencerLock> l (lock);
        resetPlay (fromStart);
    }
    announce (fromAudioThread);
}

void Sequencer::stop (bool fromAudioThread)
{
    deferredStart = -1;
    playing = false;
    core.releaseAllVoices();
    announce (fromAudioThread);
}

void Sequencer::announce (bool fromAudioThread)
{
    if (fromAudioThread)
        deferredChange.request();
    else
        sendChangeMessage();
}

void Sequencer::setRate (int i)
{
    rateIndex = i;
    stepLength = i == 0 ? 0.5 : 0.25;
    if (playing)
    {
        // Continue from the next step at the new rate.
        const std::lock_guard<SequencerLock> l (lock);
        position = stepCounter.load() * stepLength.load();
        playResets.fetch_add (1, std::memory_order_relaxed);
    }
}

void Sequencer::setLength (int steps)
{
    steps = juce::jlimit (1, maxSteps, steps);
    const int old = juce::jlimit (1, maxSteps, length.load());
    // Growing repeats the old pattern in whole copies: 16 to 48 fills steps 16 to 47, while 16 to
    // 40 fills 16 to 31 and leaves 32 to 39 as they were. Shrinking changes no cells.
    if (steps > old)
        for (int i = 0; i < old; ++i)
            for (int j = 1; j < steps / old; ++j)
                for (int p = 0; p < numPads; ++p)
                    grid[i + j * old][p] = grid[i][p];
    length = steps;
    sendChangeMessage();
}

void Sequencer::setHostSync (bool on)
{
    // Acts only on the change from off to on, so setting it again does not restart the pattern.
    // Turning it off lets playback run on at the preset's tempo.
    if (! hostSync && on)
    {
        if (core.parameters.hostPlaying)
            start (false);
        else if (playing)
            stop();
    }
    hostSync = on;
}

void Sequencer::followHostPosition (double ppq)
{
    if (! std::isfinite (ppq))
        return;

    // Inside a block the block's claim covers it; a block without the claim leaves
    // the position to the next block, which follows the host again.
    std::unique_lock<SequencerLock> l (lock, std::defer_lock);
    if (! inBlock())
        l.lock();
    else if (! claimForBlock())
        return;

    const double old = position.load();
    if (std::abs (old - ppq) > 0.1)
    {
        const double step = stepLength.load();
        const double r = std::round (ppq / step);
        // A step that fired under 0.1 beat ago counts as the one at the new position.
        const double bump = (old - (stepCounter.load() - 1) * step) < 0.1 ? 1.0 : 0.0;
        const double next = r + bump;
        stepCounter = next < 0.0 ? 0 : (int) std::min (next, (double) std::numeric_limits<int>::max() / 2);
    }
    position = ppq;
}

void Sequencer::clearPattern()
{
    // Cells beyond the current length keep their contents.
    const int len = juce::jlimit (1, maxSteps, length.load());
    for (int s = 0; s < len; ++s)
        for (auto& cell : grid[s])
            cell = StepCell();
    sendChangeMessage();
}

//==============================================================================
void Sequencer::importMidiPattern (const juce::String& path)
{
    if (! juce::File::isAbsolutePath (path))
        return;
    juce::FileInputStream in { juce::File (path) };
    if (in.failedToOpen())
        return;

    // Only a file that parses, counts in ticks and places a note replaces the pattern.
    // Note-offs are never read, so the reader is spared matching them: its matching
    // takes quadratic time on a file of note-ons alone.
    juce::MidiFile midi;
    if (! midi.readFrom (in, false))
        return;
    const int ticksPerQuarter = midi.getTimeFormat();
    if (ticksPerQuarter <= 0)
        return;

    // The fullest track that plays notes: a conductor track of tempo changes and markers
    // often holds more events than the drums.
    const juce::MidiMessageSequence* track = nullptr;
    for (int i = 0; i < midi.getNumTracks(); ++i)
    {
        const auto* candidate = midi.getTrack (i);
        const bool playsNotes = std::any_of (candidate->begin(), candidate->end(),
                                             [] (const auto* event) { return event->message.isNoteOn(); });
        if (playsNotes && (track == nullptr || candidate->getNumEvents() > track->getNumEvents()))
            track = candidate;
    }
    if (track == nullptr)
        return;

    // The lowest octave that holds a note-on gives pads 0 to 7.
    int octave = std::numeric_limits<int>::max();
    for (const auto* event : *track)
        if (event->message.isNoteOn())
            octave = std::min (octave, event->message.getNoteNumber() / 12);

    struct Hit { int step, pad, velocity; };
    std::vector<Hit> hits;
    const double stepsPerQuarter = rateIndex.load() != 0 ? 4.0 : 2.0;
    const int len = juce::jlimit (1, maxSteps, length.load());
    const double t0 = track->getEventTime (0);
    for (const auto* event : *track)
    {
        const double ticks = std::trunc (event->message.getTimeStamp() - t0);
        // The nearest step, so a hit played a little early still lands on its own step.
        const double step = std::floor (ticks * stepsPerQuarter / ticksPerQuarter + 0.5);
        if (step >= len)
            break;
        if (step < 0.0)
            continue;
        const auto& m = event->message;
        const int pad = m.isNoteOn() ? m.getNoteNumber() - 12 * octave : numPads;
        if (pad < numPads)
            hits.push_back ({ (int) step, pad, (int) m.getVelocity() });
    }
    // A file whose notes all miss the pads or the pattern's length keeps the user's pattern.
    if (hits.empty())
        return;

    clearPattern();
    for (const auto& hit : hits)
    {
        auto& cell = grid[hit.step][hit.pad];
        cell.on = true;
        cell.velocity = hit.velocity;
    }
}

juce::MidiMessageSequence Sequencer::patternHits (double bpm) const
{
    juce::MidiMessageSequence hits;
    hits.addEvent (juce::MidiMessage::tempoMetaEvent ((int) (60.0 / bpm * 1000000.0)), 0.0);

    // A step of 0.25 beat is 240 ticks, with notes of 40 ticks.
    const int tps = (int) (stepLength.load() * 960.0);
    const int noteLength = tps / 6;
    const float swing = swingAmount();
    const float swingTicks = swing / 100.0f / 3.0f * (float) tps;
    auto add = [&] (int pad, int velocity, double time) {
        // Pads become notes 36 to 43, all in one octave starting at 36, so importMidiPattern()
        // maps them back to the same pads.
        hits.addEvent (juce::MidiMessage::noteOn (1, 36 + pad, (juce::uint8) velocity), time);
        hits.addEvent (juce::MidiMessage::noteOff (1, 36 + pad, (juce::uint8) 0), time + noteLength);
    };

    const int len = juce::jlimit (1, maxSteps, length.load());
    for (int i = 0; i < len; ++i)
    {
        for (int p = 0; p < numPads; ++p)
        {
            const StepCell& c = grid[i][p];
            if (core.pads[(size_t) p]->silenced || ! c.on)
                continue;
            const float t = (float) (i * tps) + (i % 2 == 1 ? swingTicks : 0.0f);
            const int v = juce::jlimit (1, 127, c.velocity.get());
            add (p, v, t);

            const int n = juce::jlimit (1, 6, c.repeatTimes.get());
            const float h = (i % 2 == 0) ? 1.0f : -1.0f;
            const double g = rateFactor (c.repeatRate);
            for (int k = 1; k < n; ++k)
            {
                const float span = (h * swing / 100.0f / 3.0f + 1.0f) * (float) tps * (float) k / (float) n;
                add (p, repeatVelocityFor (v, k, n, c.repeatVelocity), (double) t + (double) span * g);
            }
        }
    }
    return hits;
}

juce::File Sequencer::exportFile (const juce::String& extension) const
{
    const auto stamp = core.parameters.clock().toISO8601 (false).substring (0, 15);
    const auto name = "Pelmora-" + core.parameters.currentPreset.name + "-" + stamp + extension;
    return firstFreeFile (ExportsFolder.getChildFile (juce::File::createLegalFileName (name)));
}

bool Sequencer::writeMidiFile (const juce::File& file, const juce::MidiMessageSequence& hits) const
{
    // The track ends where the pattern does, so a host sizing the clip by the file loops it
    // at the pattern's length; never before a note a late repeat leaves sounding past it.
    auto track = hits;
    const double patternEnd = juce::jlimit (1, maxSteps, length.load()) * (double) (int) (stepLength.load() * 960.0);
    track.addEvent (juce::MidiMessage::endOfTrack(), std::max (patternEnd, track.getEndTime()));
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (960);
    midi.addTrack (track);
    juce::FileOutputStream out (file, 16384);
    if (out.failedToOpen() || ! midi.writeTo (out, 1))
        return false;
    out.flush();
    return out.getStatus().wasOk();
}

bool Sequencer::writeAudioLoop (const juce::File& file, const juce::MidiMessageSequence& hits, double bpm)
{
    juce::MidiFile timed;
    timed.setTicksPerQuarterNote (960);
    timed.addTrack (hits);
    // Uses the tempo event that patternHits() puts first; without one, MIDI's default of 120 bpm
    // would apply.
    timed.convertTimestampTicksToSeconds();

    const double rate = core.parameters.sampleRate.load();
    // 16 steps of 0.25 beat at 120 bpm last 2 seconds. Sound still ringing at that point is cut,
    // hence the short fade below.
    const double seconds = length.load() * (60.0 / bpm) * stepLength.load();
    const int numSamples = juce::jmax (0, (int) (seconds * rate));
    juce::AudioBuffer<float> loop (2, numSamples);
    core.renderSequence (loop.getArrayOfWritePointers(), numSamples, *timed.getTrack (0));
    const int fade = juce::jmin (256, numSamples);
    loop.applyGainRamp (numSamples - fade, fade, 1.0f, 0.0f);

    auto stream = std::make_unique<juce::FileOutputStream> (file, 16384);
    if (stream->failedToOpen())
        return false;
    const int bits = getSettings().getIntValue ("bit-rate", 16);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, bits, {}, 0));
    if (writer == nullptr)
        return false; // the stream is still ours, and closes with nothing written
    // The writer now owns the stream and deletes it, so keeping it here too would delete it twice.
    stream.release();
    const bool written = writer->writeFromAudioSampleBuffer (loop, 0, numSamples) && writer->flush();
    writer.reset(); // finishes the header and closes the file
    // Closing the file reports no error, so the size is checked against the sample data: 96000
    // stereo samples at 16 bits need 384000 bytes.
    return written && file.getSize() >= (juce::int64) numSamples * 2 * (bits / 8);
}

juce::StringArray Sequencer::exportFiles (int mode)
{
    const double bpm = currentTempo();
    const auto hits = patternHits (bpm);
    ExportsFolder.createDirectory();
    const auto file = exportFile (mode == 0 ? ".wav" : ".mid");

    const bool ok = mode == 0 ? writeAudioLoop (file, hits, bpm) : writeMidiFile (file, hits);
    if (! ok)
    {
        file.deleteFile();
        return {};
    }
    return { file.getFullPathName() };
}
