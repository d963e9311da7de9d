/*
 * Turns note and step triggers into mixed audio for eight pads, either live or as an offline
 * render. In the live path process() walks a block sample by sample; each hit goes through
 * triggerInBlock, which mixes the sounding voices up to that sample before startVoice adds the
 * next one. The offline path has its own voice list and shared pad renders, and takes no voice
 * lock. In the live path that lock guards the voices and the slots they read. Pads generate on
 * threads of their own, and changes noted during a block reach listeners later through a timer.
 */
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
    // Without a message manager the timer is not started, so requests noted in deferredChange are
    // not forwarded from here.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        changeForwarder.startTimer (10);
}

Core::~Core()
{
    // The timer stops first because its callback reads the pads, and the pad threads must have
    // ended before the pads they work on are destroyed.
    changeForwarder.stopTimer();
    formatManager.clearFormats();
    stopPadThreads();
    for (int i = numPads; --i >= 0;)
        pads[(size_t) i].reset();
}

void Core::ChangeForwarder::timerCallback()
{
    for (auto& pad : core.pads)
        pad->deferredChange.forward (*pad);
    core.sequencer.deferredChange.forward (core.sequencer);
}

void Core::stopPadThreads()
{
    // Every thread is signalled before the first wait, so they wind down side by side. The -1
    // waits without a time limit, so a thread is not killed halfway through its work.
    for (auto& pad : pads)
        if (pad != nullptr)
            pad->signalThreadShouldExit();
    for (auto& pad : pads)
        if (pad != nullptr)
            pad->stopThread (-1);
}

float Core::param (int index) const
{
    // The cached pointer is tried first; an index outside the cache, or a call made before it is
    // filled, falls back to the lookup. A parameter found by neither reads as 0.
    if (index >= 0 && (size_t) index < parameterPointers.size())
        if (auto* v = parameterPointers[(size_t) index])
            return v->load (std::memory_order_relaxed);
    if (auto* v = getRawParameterValue (index))
        return v->load (std::memory_order_relaxed);
    return 0.0f;
}

void Core::cacheParameterPointers()
{
    std::vector<std::atomic<float>*> pointers;
    for (int i = 0; i < ParameterIDs.size(); ++i)
        pointers.push_back (getRawParameterValue (i));
    parameterPointers = std::move (pointers);
}

void Core::prepareVoices()
{
    const std::lock_guard<std::mutex> lock (voiceLock);
    liveVoices.prefault();
}

namespace
{
void releaseChokeGroup (Voice& v, int group)
{
    // Group 0 chokes nothing. A matching voice is only marked as releasing and stays in its list
    // until it has ended.
    if (group > 0 && v.chokeGroup == group)
        v.releasing = true;
}
} // namespace

void Core::mixLiveUpTo (int end)
{
    // With triggers at samples 100 and 300 of a 512-sample block, the calls mix 0 to 100, 100 to
    // 300 and 300 to 512. A second trigger on the same sample finds nothing left to mix and
    // returns here.
    const int from = blockMixed;
    if (end <= from)
        return;
    blockMixed = end;
    // Sized for the whole pool and kept on the stack, so the audio thread allocates nothing.
    VoiceOutput outputs[VoicePool::maxVoices];
    int count = 0;
    for (auto& v : liveVoices)
    {
        auto& out = outputs[count++];
        out = { &v, nullptr, nullptr };
        // Voices on buses the host does not provide advance silently, so they end.
        if (v.bus >= 0 && v.bus < blockBuses)
        {
            if (auto* left = blockChannels[2 * v.bus])
                out.left = left + from;
            if (auto* right = blockChannels[2 * v.bus + 1])
                out.right = right + from;
        }
    }
    mixVoices (outputs, count, end - from);
    // Ended voices go only after mixing, because outputs holds pointers into the pool.
    liveVoices.removeEnded();
}

int Core::padOfNote (const juce::uint8* data, int size, int& velocity)
{
    // The mask drops the channel, so notes on any channel count. A note-on with velocity 0 is a
    // note-off in MIDI and plays nothing. Note 36 gives pad 0 and note 43 pad 7; velocity is
    // written only when a pad is found.
    if (size < 3 || (data[0] & 0xf0) != 0x90 || data[2] == 0)
        return -1;
    const int note = data[1];
    if (note < 36 || note > 43)
        return -1;
    velocity = data[2];
    return note - 36;
}

void Core::process (float* const* channels, int busCount, int numSamples, juce::MidiBuffer& midi)
{
    if (numSamples <= 0)
        return;
    busCount = juce::jlimit (0, maxBuses, busCount);

    // The sequencer's play state is claimed once for the block, never per sample.
    const Sequencer::BlockScope sequencerBlock (sequencer);
    const std::lock_guard<std::mutex> lock (voiceLock);
    for (int b = 0; b < 2 * busCount; ++b)
        if (channels[b] != nullptr)
            std::fill (channels[b], channels[b] + numSamples, 0.0f);
    blockChannels = channels;
    blockBuses = busCount;
    blockMixed = 0;

    // Events keep their sample: MIDI first, then the sequencer's step, on each sample.
    auto event = midi.cbegin();
    const auto events = midi.cend();
    for (int c = 0; c < numSamples; ++c)
    {
        blockSample = c;
        // Events placed before the block are stepped over at sample 0 without a trigger, so they
        // cannot hold up the ones behind them.
        for (; event != events && (*event).samplePosition <= c; ++event)
        {
            const auto metadata = *event;
            int velocity = 0;
            const int pad = padOfNote (metadata.data, metadata.numBytes, velocity);
            if (metadata.samplePosition == c && pad >= 0)
                triggerInBlock (*pads[(size_t) pad], velocity);
        }
        sequencer.advance();
    }
    mixLiveUpTo (numSamples);
    // The channel pointers belong to the caller and are dropped while the lock is still held.
    blockChannels = nullptr;
}

void Core::handleMidiMessage (const juce::MidiMessage& message, bool offline)
{
    int velocity = 0;
    const int pad = padOfNote (message.getRawData(), message.getRawDataSize(), velocity);
    if (pad >= 0)
        triggerPad (*pads[(size_t) pad], velocity, offline);
}

void Core::triggerPad (Pad& pad, int velocity, bool offline)
{
    if (auto* observer = triggerObserver.load (std::memory_order_relaxed))
        observer->padTriggered (pad.index, velocity, offline);
    if (offline)
    {
        startVoice (pad, velocity, true);
        return;
    }
    {
        // In-place writers of a pad's current slot (import, copy, swap) hold the lock too.
        const std::lock_guard<std::mutex> lock (voiceLock);
        startVoice (pad, velocity, false);
    }
    // Sent after the lock is released, so the audio thread does not wait for it.
    pad.sendChangeMessage();
}

void Core::triggerInBlock (Pad& pad, int velocity)
{
    if (auto* observer = triggerObserver.load (std::memory_order_relaxed))
        observer->padTriggered (pad.index, velocity, false);
    // What sounded before this sample is mixed before a choke can release it.
    mixLiveUpTo (blockSample);
    startVoice (pad, velocity, false);
    // The message itself is left to the timer, as this runs inside the audio block.
    pad.deferredChange.request();
}

void Core::startVoice (Pad& pad, int velocity, bool offline)
{
    const auto& slot = pad.currentSample();
    // Returning before the choke below means that an empty or silenced pad does not cut off other
    // voices.
    if (slot.getNumSamples() <= 0 || slot.getNumChannels() <= 0 || pad.silenced)
        return;

    const int v = velocity > 127 ? 127 : (velocity <= 0 ? 1 : velocity);
    const float s = param (ParamIndex::pad (ParamIndex::velSens, pad.index)) / 100.0f;
    const int group = (int) param (ParamIndex::pad (ParamIndex::choke, pad.index));
    // The choke runs before the new voice exists, so a hit releases earlier voices of its own
    // group but never itself.
    if (offline)
        for (auto& other : offlineVoices)
            releaseChokeGroup (other, group);
    else
        for (auto& other : liveVoices)
            releaseChokeGroup (other, group);
    const float pan = getBypassSetting() ? 0.0f : param (ParamIndex::pad (ParamIndex::pan, pad.index));

    Voice* voice = nullptr;
    if (offline)
    {
        // Every hit of a pad in one offline render plays the same render of it.
        const auto p = (size_t) pad.index;
        // The first hit renders the pad; later hits read the same buffer, which must therefore
        // stay in place until the offline voices are cleared.
        if (! offlineRendered[p])
        {
            offlineRenders[p] = pad.renderProcessed (false);
            offlineRendered[p] = true;
        }
        const auto& rendered = offlineRenders[p];
        if (rendered.getNumSamples() <= 0)
            return;
        offlineVoices.emplace_back();
        voice = &offlineVoices.back();
        voice->input = rendered.getReadPointer (0);
        voice->inputLength = voice->length = rendered.getNumSamples();
    }
    else
    {
        // Live hits are not rendered ahead: the plan's settings are stored in the voice.
        // plan.length is the size of the cut taken from the slot, plan.outLength the length the
        // voice plays.
        const auto plan = pad.planRender (slot.getNumSamples(), false);
        if (plan.outLength <= 0)
            return;
        voice = liveVoices.start (plan.length);
        if (voice == nullptr)
            return;
        // The cut is copied as the voice plays (see Voice::source).
        voice->source = slot.getReadPointer (0, plan.first);
        voice->copied = 0;
        voice->fades = plan.fades();
        liveVoices.clearMargins (*voice, plan.length);

        voice->length = plan.outLength;
        voice->speed = plan.speed;
        voice->effects = plan.effects;
        voice->applyGain = plan.applyGain;
        voice->padGain = plan.gain;
        voice->applyVolume = plan.applyVolume;
        voice->volume = plan.volume;
        auto setFilter = [] (float* c, const std::array<float, 6>& k) {
            // a0 is 1: the other five are the filter's as they stand.
            c[0] = k[0]; c[1] = k[1]; c[2] = k[2]; c[3] = k[4]; c[4] = k[5];
        };
        using Design = juce::dsp::IIR::ArrayCoefficients<float>;
        // A cut-off of 0 turns the filter off, and no coefficients are designed for it.
        voice->highPass = plan.effects && plan.highPassHz > 0.0f;
        if (voice->highPass)
            setFilter (voice->highPassCoefficients, Design::makeHighPass (plan.rate, plan.highPassHz));
        voice->lowPass = plan.effects && plan.lowPassHz > 0.0f;
        if (voice->lowPass)
            setFilter (voice->lowPassCoefficients, Design::makeLowPass (plan.rate, plan.lowPassHz));
    }

    voice->resetState();
    // Sensitivity blends between full level and velocity: at velocity 64, s = 0 gives 1, s = 0.5
    // about 0.75 and s = 1 about 0.5.
    voice->gain = (float) v * s / 127.0f + (1.0f - s);
    // Maps pan -100..100 to an angle of 0 to pi/2, with the centre at pi/4.
    voice->setPanAngle ((float) ((double) (pan + 100.0f) * (juce::MathConstants<double>::pi / 2.0) / 200.0));
    voice->bus = pad.outputBus;
    voice->chokeGroup = group;
    // A time constant of 3 ms: at 48000 Hz that is 144 samples, giving about 0.993 per sample.
    voice->releaseCoefficient = (float) std::exp (-1.0 / (parameters.sampleRate.load() * 0.003));
}

void Core::renderSequence (float* const* stereoOut, int numSamples, const juce::MidiMessageSequence& sequence)
{
    // Voices left over from an earlier render would otherwise sound at the start.
    offlineVoices.clear();
    // Clearing the flags makes each render use the pads' present settings.
    for (auto& done : offlineRendered)
        done = false;
    if (numSamples <= 0)
        return;

    // Each event's sample index, in the sequence's order within one sample.
    const double rate = parameters.sampleRate.load();
    std::vector<std::pair<int, int>> due;
    due.reserve ((size_t) sequence.getNumEvents());
    for (int i = 0; i < sequence.getNumEvents(); ++i)
    {
        const double at = sequence.getEventTime (i) * rate;
        // The cast truncates towards zero, so an event less than one sample early still lands on
        // sample 0.
        if (at > -1.0 && at < (double) numSamples)
            due.emplace_back ((int) at, i);
    }
    std::stable_sort (due.begin(), due.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
    // An event starts at most one voice, so the list does not grow past this while rendering.
    offlineVoices.reserve (due.size());

    std::fill (stereoOut[0], stereoOut[0] + numSamples, 0.0f);
    std::fill (stereoOut[1], stereoOut[1] + numSamples, 0.0f);
    int mixed = 0;
    size_t active = 0; // voices before this index have ended
    auto mixUpTo = [&] (int end) {
        constexpr size_t batch = 64;
        VoiceOutput outputs[batch];
        for (size_t i = active; i < offlineVoices.size(); i += batch)
        {
            const size_t count = std::min (batch, offlineVoices.size() - i);
            for (size_t k = 0; k < count; ++k)
                outputs[k] = { &offlineVoices[i + k], stereoOut[0] + mixed, stereoOut[1] + mixed };
            mixVoices (outputs, (int) count, end - mixed);
        }
        // Only ended voices at the front are skipped for good; one behind a voice still sounding
        // stays in the batches until that one ends.
        while (active < offlineVoices.size() && offlineVoices[active].ended())
            ++active;
        mixed = end;
    };
    for (const auto& [at, index] : due)
    {
        // Mixing up to the event first lets its choke take effect from its own sample on.
        mixUpTo (at);
        handleMidiMessage (sequence.getEventPointer (index)->message, true);
    }
    mixUpTo (numSamples);

    // The voices go first, since they read from the buffers freed below.
    offlineVoices.clear();
    for (int p = 0; p < numPads; ++p)
    {
        offlineRenders[(size_t) p] = {};
        offlineRendered[(size_t) p] = false;
    }
}

bool Core::finishVoiceCopies (const juce::AudioBuffer<float>& slot, int budget)
{
    if (slot.getNumChannels() <= 0 || slot.getNumSamples() <= 0)
        return true;
    const float* begin = slot.getReadPointer (0);
    const float* end = begin + slot.getNumSamples();
    for (auto& v : liveVoices)
    {
        // The budget lets a caller spread the copying over several short holds of the lock. With
        // 1000 allowed and two voices needing 600 and 800, the second gets 400 and the result is
        // false, so the caller has to call again.
        if (budget <= 0)
            return false;
        if (v.readsFrom (begin, end))
            budget -= v.finishCopy (budget);
    }
    for (auto& v : liveVoices)
        if (v.readsFrom (begin, end))
            return false;
    return true;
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

    // Every pad is worked out again because one solo affects them all. A mute always silences,
    // even on a soloed pad; while any solo is on, pads without one are silenced too.
    for (int p = 0; p < numPads; ++p)
    {
        auto& pad = *pads[(size_t) p];
        const bool old = pad.silenced;
        bool now = param (ParamIndex::pad (ParamIndex::mute, p)) != 0.0f;
        if (anySolo && param (ParamIndex::pad (ParamIndex::solo, p)) == 0.0f)
            now = true;
        pad.silenced = now;
        // The host may change parameters inside its audio callback.
        if (old != now)
            pad.deferredChange.request();
    }
}

bool Core::generatePadNow (Pad& pad)
{
    parameters.modified = true;
    // The model writes to the idle slot, so the current one can go on playing meanwhile.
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
    // Genres 1 and 2 have models of their own for the first two instruments: instrument 0 maps to
    // 14 and 15, instrument 1 to 16 and 17. Otherwise the instrument number is the model index.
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
        // Claiming busy in one atomic step skips a pad already generating and keeps two callers
        // from both starting it.
        if (! pad.busy.compare_exchange_strong (expected, true))
            continue;
        pad.sendChangeMessage();
        pad.pushHistory();
        // Set before the thread starts, so the new generation sees it.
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
