#include "Core.h"
#include "CrashReport.h"
#include "Model.h"
#include "Mpg123AudioFormat.h"
#include "Settings.h"
#include "Tables.h"

#include <algorithm>
#include <cmath>

Core::Core() : sequencer (*this)
{
    model = Model::getInstance();
    for (int i = 0; i < numPads; ++i)
        pads[(size_t) i] = std::make_unique<Pad> (*this, i);
    formatManager.registerBasicFormats();
    // The framework's own MP3 decoder reads out of bounds on malformed frames.
    formatManager.registerFormat (new Mpg123AudioFormat(), false);
    // Load the settings store here, on the constructing thread, so the audio thread
    // never does the first read of its file.
    getSettings();
    installCrashHandler();
}

Core::~Core()
{
    formatManager.clearFormats();
    stopPadThreads();
    for (int i = numPads; --i >= 0;)
        pads[(size_t) i].reset();
}

void Core::stopPadThreads()
{
    for (auto& pad : pads)
        if (pad != nullptr)
            pad->signalThreadShouldExit();
    for (auto& pad : pads)
        if (pad != nullptr)
            pad->stopThread (-1);
}

float Core::param (int index) const
{
    if (auto* v = getRawParameterValue (index))
        return v->load (std::memory_order_relaxed);
    return 0.0f;
}

namespace
{
// Advances one voice by one sample into (left, right); returns false when it has ended.
forcedinline bool mixVoice (Voice& v, float& left, float& right)
{
    float x = v.samples[(size_t) v.position] * v.gain;
    if (v.releasing)
    {
        v.level *= v.releaseCoefficient;
        x *= v.level;
    }
    left += v.panLeft * x;
    right += v.panRight * x;
    return ++v.position < (int) v.samples.size();
}
} // namespace

void Core::process (float* const* channels, int busCount, int numSamples, juce::MidiBuffer& midi)
{
    if (numSamples <= 0)
        return;
    busCount = juce::jlimit (0, maxBuses, busCount);

    for (int c = 0; c < numSamples; ++c)
    {
        for (const auto metadata : midi)
            if (metadata.samplePosition == c)
                handleMidiMessage (metadata.getMessage().withTimeStamp (c), false);

        sequencer.advance();

        float left[maxBuses] = {}, right[maxBuses] = {};
        const std::lock_guard<std::mutex> lock (voiceLock);
        for (auto it = liveVoices.begin(); it != liveVoices.end();)
        {
            // Voices on buses the host does not provide advance silently, so they end.
            float l = 0.0f, r = 0.0f;
            const bool alive = mixVoice (*it, l, r);
            if (it->bus >= 0 && it->bus < busCount)
            {
                left[it->bus] += l;
                right[it->bus] += r;
            }
            it = alive ? std::next (it) : liveVoices.erase (it);
        }
        for (int b = 0; b < busCount; ++b)
        {
            if (channels[2 * b] != nullptr)
                channels[2 * b][c] = left[b];
            if (channels[2 * b + 1] != nullptr)
                channels[2 * b + 1][c] = right[b];
        }
    }
}

void Core::handleMidiMessage (const juce::MidiMessage& message, bool offline)
{
    const auto* data = message.getRawData();
    if (message.getRawDataSize() < 3 || (data[0] & 0xf0) != 0x90 || data[2] == 0)
        return;
    const int note = data[1];
    if (note < 36 || note > 43)
        return;
    triggerPad (*pads[(size_t) (note - 36)], data[2], offline);
}

void Core::triggerPad (Pad& pad, int velocity, bool offline)
{
    if (auto* observer = triggerObserver.load (std::memory_order_relaxed))
        observer->padTriggered (pad.index, velocity, offline);
    auto& target = offline ? offlineVoices : liveVoices;
    {
        // A live trigger holds the lock for its whole render: in-place writers of a
        // pad's current slot (import, copy, swap) hold it too.
        std::unique_lock<std::mutex> lock (voiceLock, std::defer_lock);
        if (! offline)
            lock.lock();

        if (pad.currentSample().getNumSamples() > 0 && ! pad.silenced)
        {
            const int v = velocity > 127 ? 127 : (velocity <= 0 ? 1 : velocity);
            const float s = param (ParamIndex::pad (ParamIndex::velSens, pad.index)) / 100.0f;
            const int group = (int) param (ParamIndex::pad (ParamIndex::choke, pad.index));
            if (group > 0)
                for (auto& other : target)
                    if (other.chokeGroup == group)
                        other.releasing = true;
            const float pan = getBypassSetting() ? 0.0f : param (ParamIndex::pad (ParamIndex::pan, pad.index));
            const int bus = pad.outputBus;

            const auto rendered = pad.renderProcessed (false);
            if (rendered.getNumSamples() > 0)
            {
                Voice voice;
                const auto* data = rendered.getReadPointer (0);
                // Built rather than assigned: GCC 12 warns falsely (free-nonheap-object) on assign here.
                voice.samples = std::vector<float> (data, data + rendered.getNumSamples());
                voice.gain = (float) v * s / 127.0f + (1.0f - s);
                voice.setPanAngle ((float) ((double) (pan + 100.0f) * (juce::MathConstants<double>::pi / 2.0) / 200.0));
                voice.bus = bus;
                voice.chokeGroup = group;
                voice.releaseCoefficient = (float) std::exp (-1.0 / (parameters.sampleRate.load() * 0.003));
                target.push_back (std::move (voice));
            }
        }
    }
    if (! offline)
        pad.sendChangeMessage();
}

void Core::renderSequence (float* const* stereoOut, int numSamples, const juce::MidiMessageSequence& sequence)
{
    // Voices left over from an earlier render would otherwise sound at the start.
    offlineVoices.clear();
    if (numSamples <= 0)
        return;

    // Each event's sample index, in the sequence's order within one sample.
    const double rate = parameters.sampleRate.load();
    std::vector<std::pair<int, int>> due;
    due.reserve ((size_t) sequence.getNumEvents());
    for (int i = 0; i < sequence.getNumEvents(); ++i)
    {
        const double at = sequence.getEventTime (i) * rate;
        if (at > -1.0 && at < (double) numSamples)
            due.emplace_back ((int) at, i);
    }
    std::stable_sort (due.begin(), due.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });

    size_t next = 0;
    for (int c = 0; c < numSamples; ++c)
    {
        for (; next < due.size() && due[next].first == c; ++next)
            handleMidiMessage (sequence.getEventPointer (due[next].second)->message, true);

        float left = 0.0f, right = 0.0f;
        for (auto it = offlineVoices.begin(); it != offlineVoices.end();)
            it = mixVoice (*it, left, right) ? std::next (it) : offlineVoices.erase (it);
        stereoOut[0][c] = left;
        stereoOut[1][c] = right;
    }
    offlineVoices.clear();
}

void Core::releaseAllVoices()
{
    const std::lock_guard<std::mutex> lock (voiceLock);
    for (auto& v : liveVoices)
        v.releasing = true;
}

void Core::parameterChanged (const juce::String& parameterID, float)
{
    parameters.modified = true;
    if (! (parameterID.endsWith ("_SOLO") || parameterID.endsWith ("_MUTE")))
        return;

    bool anySolo = false;
    for (int p = 0; p < numPads; ++p)
        anySolo = anySolo || param (ParamIndex::pad (ParamIndex::solo, p)) != 0.0f;

    for (int p = 0; p < numPads; ++p)
    {
        auto& pad = *pads[(size_t) p];
        const bool old = pad.silenced;
        bool now = param (ParamIndex::pad (ParamIndex::mute, p)) != 0.0f;
        if (anySolo && param (ParamIndex::pad (ParamIndex::solo, p)) == 0.0f)
            now = true;
        pad.silenced = now;
        if (old != now)
            pad.sendChangeMessage();
    }
}

bool Core::generatePadNow (Pad& pad)
{
    parameters.modified = true;
    auto& idle = pad.idleSample();
    const int instrument = pad.instrument;

    if (instrument == importedInstrument)
    {
        const int steps = (int) param (ParamIndex::pad (ParamIndex::importVar, pad.index));
        return modelRunner != nullptr ? modelRunner->generateVariation (idle, steps)
                                      : model->generateVariation (idle, steps);
    }

    // An instrument outside the generators' table has no model to run.
    if (instrument < 0 || instrument >= importedInstrument)
        return false;
    int modelIndex = instrument;
    const int genre = pad.genre;
    if ((instrument == 0 || instrument == 1) && (genre == 1 || genre == 2))
        modelIndex = 13 + 2 * instrument + genre;
    const float variation = param (ParamIndex::pad (ParamIndex::variation, pad.index)) / 100.0f;
    return modelRunner != nullptr ? modelRunner->generate (idle, pad.latent, variation, modelIndex)
                                  : model->generate (idle, pad.latent, variation, modelIndex);
}

void Core::generateKit()
{
    for (int p = 0; p < numPads; ++p)
    {
        auto& pad = *pads[(size_t) p];
        if (param (ParamIndex::pad (ParamIndex::genLock, p)) != 0.0f)
            continue;
        bool expected = false;
        if (! pad.busy.compare_exchange_strong (expected, true))
            continue;
        pad.sendChangeMessage();
        pad.pushHistory();
        pad.auditionAfterGeneration = false;
        pad.startGenerationThread();
    }
}

juce::StringArray Core::exportFiles (int mode)
{
    juce::StringArray paths;
    for (auto& pad : pads)
        paths.add (pad->exportToFile (mode));
    return paths;
}
