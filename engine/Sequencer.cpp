#include "Sequencer.h"
#include "Core.h"
#include "Tables.h"

#include <cmath>
#include <limits>

Sequencer::Sequencer (Core& c) : core (c)
{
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

double Sequencer::repeatDelay (int step, int k, int n, int repeatRate, float swing) const
{
    const float h = (step % 2 == 0) ? 1.0f : -1.0f;
    const float stretch = h * swing / 100.0f / 3.0f + 1.0f;
    const bool sixteenthSteps = rateIndex.load (std::memory_order_relaxed) == 1;
    double g = 1.0;
    if (repeatRate == 1)
        g = sixteenthSteps ? 2.0 : 1.0;
    else if (repeatRate == 2)
        g = rateIndex.load (std::memory_order_relaxed) == 0 ? 0.5 : 1.0;
    return (double) stretch * stepLength.load (std::memory_order_relaxed) * k / n * g;
}

int Sequencer::repeatVelocityFor (int v, int k, int n, int mode)
{
    if (mode == 0)
        return v;
    if (mode == 2)
        return std::max (1, (n - k) * v / n);
    return std::max (1, k * v / n);
}

void Sequencer::advance()
{
    if (! playing.load (std::memory_order_relaxed))
        return;

    const std::lock_guard<std::mutex> l (lock);
    const double d = currentTempo() / 60.0 / core.parameters.sampleRate.load (std::memory_order_relaxed);

    // Fire due repeats in queuing order, compacting the list as they go.
    size_t kept = 0;
    for (size_t i = 0; i < pendingRepeats.size(); ++i)
    {
        auto r = pendingRepeats[i];
        r.elapsed += d;
        if (r.elapsed >= r.delay)
            core.triggerPad (*core.pads[(size_t) r.pad], r.velocity, false);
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
        core.triggerPad (*core.pads[(size_t) p], v, false);

        const int n = juce::jlimit (1, 6, c.repeatTimes.get());
        const int mode = c.repeatVelocity;
        const int rate = c.repeatRate;
        for (int k = 1; k < n; ++k)
            if (pendingRepeats.size() < pendingRepeats.capacity())
                pendingRepeats.push_back ({ 0.0, repeatDelay (s, k, n, rate, swing), p, repeatVelocityFor (v, k, n, mode) });
    }
    sendChangeMessage();
}

void Sequencer::start (bool fromStart)
{
    {
        const std::lock_guard<std::mutex> l (lock);
        stepCounter = fromStart ? 0 : 1;
        position = 0.0;
        pendingRepeats.clear();
        playing = true;
    }
    sendChangeMessage();
}

void Sequencer::stop()
{
    playing = false;
    core.releaseAllVoices();
    sendChangeMessage();
}

void Sequencer::setRate (int i)
{
    rateIndex = i;
    stepLength = i == 0 ? 0.5 : 0.25;
    if (playing)
    {
        // Continue from the next step at the new rate.
        const std::lock_guard<std::mutex> l (lock);
        position = stepCounter.load() * stepLength.load();
    }
}

void Sequencer::setLength (int steps)
{
    steps = juce::jlimit (1, maxSteps, steps);
    const int old = juce::jlimit (1, maxSteps, length.load());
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

    const std::lock_guard<std::mutex> l (lock);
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
    const int len = juce::jlimit (1, maxSteps, length.load());
    for (int s = 0; s < len; ++s)
        for (auto& cell : grid[s])
            cell = StepCell();
    sendChangeMessage();
}

void Sequencer::importMidiPattern (const juce::String&) {}
juce::StringArray Sequencer::exportFiles (int) { return {}; }
