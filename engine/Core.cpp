#include "Core.h"
#include "Model.h"
#include "Tables.h"

#include <cmath>

Core::Core() : sequencer (*this)
{
    model = Model::getInstance();
    for (int i = 0; i < numPads; ++i)
        pads[(size_t) i] = std::make_unique<Pad> (*this, i);
    formatManager.registerBasicFormats();
}

Core::~Core()
{
    formatManager.clearFormats();
    for (int i = numPads; --i >= 0;)
        pads[(size_t) i].reset();
}

float Core::param (int index) const
{
    if (auto* v = getRawParameterValue (index))
        return v->load (std::memory_order_relaxed);
    return 0.0f;
}

bool Core::mixVoice (Voice& v, float& left, float& right)
{
    return mixVoice (v, std::cos (v.panAngle), std::sin (v.panAngle), left, right);
}

bool Core::mixVoice (Voice& v, float panCos, float panSin, float& left, float& right)
{
    float x = v.samples[(size_t) v.position] * v.gain;
    if (v.releasing)
    {
        v.level *= v.releaseCoefficient;
        x *= v.level;
    }
    left += panCos * x;
    right += panSin * x;
    return ++v.position < (int) v.samples.size();
}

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
    const auto& slot = pad.slots[(size_t) pad.activeSlot.load()];
    if (slot.getNumSamples() > 0 && ! pad.silenced)
    {
        auto& target = offline ? offlineVoices : liveVoices;
        std::unique_lock<std::mutex> lock (voiceLock, std::defer_lock);
        if (! offline)
            lock.lock();

        const int v = velocity > 127 ? 127 : (velocity <= 0 ? 1 : velocity);
        const float s = param (ParamIndex::pad (ParamIndex::velSens, pad.index)) / 100.0f;
        const int group = (int) param (ParamIndex::pad (ParamIndex::choke, pad.index));
        if (group > 0)
            for (auto& other : target)
                if (other.chokeGroup == group)
                    other.releasing = true;
        const float pan = param (ParamIndex::pad (ParamIndex::pan, pad.index));

        Voice voice;
        voice.bus = pad.outputBus;
        voice.samples.assign (slot.getReadPointer (0), slot.getReadPointer (0) + slot.getNumSamples());
        voice.gain = (float) v * s / 127.0f + (1.0f - s);
        voice.panAngle = (float) ((double) (pan + 100.0f) * (juce::MathConstants<double>::pi / 2.0) / 200.0);
        voice.chokeGroup = group;
        voice.releaseCoefficient = (float) std::exp (-1.0 / (parameters.sampleRate.load() * 0.003));
        if (! voice.samples.empty())
            target.push_back (std::move (voice));
    }
    if (! offline)
        pad.sendChangeMessage();
}

void Core::renderSequence (float* const* stereoOut, int numSamples, const juce::MidiMessageSequence& sequence)
{
    // Each render starts silent: no tails of an earlier one.
    offlineVoices.clear();

    // Events by the sample they fall on (truncated), in sequence order within a sample,
    // so the render walks them with a cursor instead of scanning them every sample.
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

    // A voice's pan never changes, so its two gains are worked out once, kept in list
    // order beside the voices (new voices are only ever appended).
    struct PanGains { float cos, sin; };
    std::vector<PanGains> pans;

    size_t next = 0;
    for (int c = 0; c < numSamples; ++c)
    {
        for (; next < due.size() && due[next].first == c; ++next)
            handleMidiMessage (sequence.getEventPointer (due[next].second)->message, true);
        if (pans.size() < offlineVoices.size())
        {
            auto it = std::prev (offlineVoices.end(), (long) (offlineVoices.size() - pans.size()));
            for (; it != offlineVoices.end(); ++it)
                pans.push_back ({ std::cos (it->panAngle), std::sin (it->panAngle) });
        }

        float left = 0.0f, right = 0.0f;
        size_t kept = 0, i = 0;
        for (auto it = offlineVoices.begin(); it != offlineVoices.end(); ++i)
        {
            if (mixVoice (*it, pans[i].cos, pans[i].sin, left, right))
            {
                pans[kept++] = pans[i];
                ++it;
            }
            else
                it = offlineVoices.erase (it);
        }
        pans.resize (kept);
        stereoOut[0][c] = left;
        stereoOut[1][c] = right;
    }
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

juce::StringArray Core::exportFiles (int mode)
{
    juce::StringArray paths;
    for (auto& pad : pads)
        paths.add (pad->exportFiles (mode)[0]);
    return paths;
}
