#include "Parameters.h"
#include "ParametersSupport.h"
#include "SafeXml.h"
#include "Alerts.h"
#include "Core.h"
#include "CrashReport.h"
#include "DataFolders.h"
#include "SampleLimits.h"
#include "Tables.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>


// A pad as an XML element, in presets, states and pad-sample files.
using namespace ParametersSupport;

std::unique_ptr<juce::XmlElement> Parameters::createPadXml (const Pad& pad)
{
    auto e = std::make_unique<juce::XmlElement> ("Pad");
    e->setAttribute ("index", pad.index);
    e->setAttribute ("instrument", tableText (InstrumentNames, pad.instrument));
    e->setAttribute ("genre", tableText (GenreNames, pad.genre));
    if (! pad.latent.empty() && ! pad.busy)
        e->setAttribute ("input", floatsToBase64 (pad.latent.data(), std::min<size_t> (pad.latent.size(), 128)));

    const auto& slot = pad.currentSample();
    const int n = slot.getNumChannels() > 0 ? slot.getNumSamples() : 0;
    if (n > 0)
    {
        const float* x = slot.getReadPointer (0);
        const auto rms = rmsEnvelope (x, n);
        e->setAttribute ("rms", floatsToBase64 (rms.data(), rms.size()));

        juce::MemoryBlock pcm ((size_t) n * 2);
        auto* out = static_cast<char*> (pcm.getData());
        for (int k = 0; k < n; ++k)
        {
            const auto v = (juce::uint16) encodeSample (x[k]);
            out[2 * k] = (char) (v & 0xff);
            out[2 * k + 1] = (char) (v >> 8);
        }
        e->setAttribute ("sample", juce::Base64::toBase64 (pcm.getData(), pcm.getSize()));
    }
    e->setAttribute ("bus", pad.outputBus.load());

    for (int h = 0; h < EnvelopeHandleNames.size(); ++h)
    {
        auto* env = e->createNewChildElement ("Envelope");
        env->setAttribute ("name", EnvelopeHandleNames[h]);
        env->setAttribute ("value", (double) pad.envelope[h].load());
    }
    return e;
}

bool Parameters::readPadXml (const juce::XmlElement& e, Pad& pad)
{
    // The slots and the latent belong to whoever holds the busy flag. It is claimed
    // before the history entry is taken: a running generation writes (and may
    // reallocate) the latent, so a busy pad's entry is taken without it.
    bool expected = false;
    const bool claimed = pad.busy.compare_exchange_strong (expected, true);

    // An unknown style counts as "Default"; an unknown instrument keeps the pad's own.
    const int genre = juce::jmax (0, GenreNames.indexOf (e.getStringAttribute ("genre", GenreNames[0])));
    const int named = InstrumentNames.indexOf (e.getStringAttribute ("instrument", InstrumentNames[0]));
    const int instrument = named >= 0 ? named : pad.instrument.load();

    juce::MemoryBlock sampleBytes;
    const bool hasSample = claimed && e.hasAttribute ("sample");
    if (hasSample)
        decodeBase64 (e.getStringAttribute ("sample"), sampleBytes);
    const int c = (int) juce::jmin<size_t> (sampleBytes.getSize() / 2, (size_t) std::numeric_limits<int>::max());
    const auto* in = static_cast<const juce::uint8*> (sampleBytes.getData());
    auto storedValue = [in] (int k) { return (juce::int16) (juce::uint16) (in[2 * k] | (in[2 * k + 1] << 8)); };

    // An element holding the pad's own sound as stored (a state restored over the same
    // kit, the same file loaded twice) adds no history entry the user would step
    // through without hearing a change.
    auto holdsCurrentSound = [&]
    {
        const auto& current = pad.currentSample();
        if (! hasSample || current.getNumChannels() < 1 || current.getNumSamples() != juce::jmax (16384, c)
            || instrument != pad.instrument.load() || genre != pad.genre.load())
            return false;
        const float* x = current.getReadPointer (0);
        for (int k = 0; k < current.getNumSamples(); ++k)
            if (k < c ? encodeSample (x[k]) != storedValue (k) : x[k] != 0.0f)
                return false;
        return true;
    };
    if (holdsCurrentSound())
        pad.samplePath = {};
    else
        pad.pushHistory (claimed);

    pad.genre = genre;
    pad.instrument = instrument;

    if (claimed)
    {
        juce::MemoryBlock bytes;
        if (e.hasAttribute ("input") && decodeBase64 (e.getStringAttribute ("input"), bytes))
        {
            const auto values = bytesToFloats (bytes, 128);
            pad.latent.resize (128, 0.0f);
            for (size_t i = 0; i < values.size(); ++i)
                pad.latent[i] = std::isfinite (values[i]) ? values[i] : 0.0f;
        }

        if (hasSample)
        {
            pad.waitForLiveRenders();
            auto& idle = pad.idleSample();
            idle.setSize (1, juce::jmax (16384, c), false, true, false);
            idle.clear();
            auto* out = idle.getWritePointer (0);
            for (int k = 0; k < c; ++k)
                out[k] = (float) storedValue (k) / 32767.0f;
            limitSamples (idle);
            pad.commitPendingSample (pad.instrument == importedInstrument);
        }
        else
        {
            pad.busy = false;
        }
    }

    for (const auto* child : e.getChildIterator())
    {
        const int handle = EnvelopeHandleNames.indexOf (child->getStringAttribute ("name"));
        const double value = child->getDoubleAttribute ("value", 0.0);
        if (handle >= 0 && std::isfinite (value))
            pad.setEnvelopeValue (handle, (float) juce::jlimit (0.0, 1.0, value));
    }

    pad.sendChangeMessage();
    return claimed;
}
