#include "Core.h"
#include "CrashReport.h"
#include "Model.h"
#include "Tables.h"

#include <cmath>

Core::Core() : sequencer (*this)
{
    model = Model::getInstance();
    for (int i = 0; i < numPads; ++i)
        pads[(size_t) i] = std::make_unique<Pad> (*this, i);
    formatManager.registerBasicFormats();
    installCrashHandler();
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
    float x = v.samples[(size_t) v.position] * v.gain;
    if (v.releasing)
    {
        v.level *= v.releaseCoefficient;
        x *= v.level;
    }
    left += std::cos (v.panAngle) * x;
    right += std::sin (v.panAngle) * x;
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
