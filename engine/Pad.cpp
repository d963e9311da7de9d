#include "Pad.h"
#include "Core.h"
#include "Settings.h"
#include "Tables.h"

#include <algorithm>
#include <cmath>

// Skeleton: the operations land with the pad work; these keep the build linking.
Pad::Pad (Core& c, int i) : juce::Thread ("Pad " + juce::String (i + 1)), core (c), index (i), instrument (i) {}

Pad::~Pad()
{
    stopThread (-1);
}

void Pad::generate (bool) {}
void Pad::setInstrument (int newInstrument, int newGenre, bool)
{
    instrument = newInstrument;
    genre = newGenre;
}
void Pad::run() {}
void Pad::startGenerationThread() { startThread(); }
void Pad::commitPendingSample (bool) {}
void Pad::audition() {}
void Pad::pushHistory() {}
void Pad::previousSample() {}
void Pad::nextSample() {}
void Pad::transferFrom (Pad&, bool) {}
void Pad::setEnvelopeValue (int handle, float value)
{
    if (handle >= 0 && handle < 4)
        envelope[handle] = juce::jlimit (0.0f, 1.0f, value);
}
void Pad::setAllOutputBusesToMaster() {}
void Pad::setSequentialOutputBuses() {}
juce::Image Pad::getInstrumentIcon (int) { return {}; }
void Pad::drawInstrumentIcon (juce::Graphics&, int, int, int, bool) {}
void Pad::saveAsSample() { core.parameters.saveSampleFromPad (*this); }
void Pad::deleteSampleFile()
{
    if (juce::File::isAbsolutePath (samplePath))
        core.parameters.deleteSample (juce::File (samplePath));
    samplePath.clear();
}
bool Pad::hasSampleFile() const
{
    return juce::File::isAbsolutePath (samplePath) && juce::File (samplePath).existsAsFile();
}
juce::AudioFormatManager& Pad::getFormatManager() { return core.formatManager; }
juce::AudioBuffer<float> Pad::renderProcessed (bool offline)
{
    // The pad's thread may switch slots at any moment: pick the slot once.
    const auto& slot = slots[(size_t) activeSlot.load()];
    const int n = slot.getNumChannels() > 0 ? slot.getNumSamples() : 0;
    const float start = envelope[0], fadeIn = envelope[1], fadeOut = envelope[2], end = envelope[3];
    const bool bypass = getBypassSetting();
    const float nf = (float) n;

    // Cut, kept inside the slot: a start at or past the end gives nothing.
    const int first = juce::jlimit (0, n, (int) (nf * start));
    const int len = juce::jlimit (0, n - first, (int) (nf * (end - start)));
    if (len <= 0)
        return juce::AudioBuffer<float> (1, 0);

    juce::AudioBuffer<float> cut (1, len);
    cut.copyFrom (0, 0, slot, 0, first, len);
    auto* x = cut.getWritePointer (0);

    // Fades keep their slopes; the parts reaching outside the cut are dropped.
    const int a = (int) std::max (nf * fadeIn, offline ? 0.0f : 128.0f);
    for (int k = 0; k < std::min (a, len); ++k)
        x[k] *= (float) k / (float) a;
    if (fadeOut > 0.0f)
    {
        const int b = (int) (nf * fadeOut);
        const int from = (int) ((float) len - nf * fadeOut);
        for (int k = std::max (0, -from); k < b && from + k < len; ++k)
            x[from + k] *= 1.0f - (float) k / (float) b;
    }
    if (! offline)
        for (int k = std::max (0, 128 - len); k < 128; ++k)
            x[len - 128 + k] *= 1.0f - (float) k / 128.0f;

    const double rate = core.parameters.sampleRate.load();
    const float semis = bypass ? 0.0f
                               : core.param (ParamIndex::masterPitch) + core.param (ParamIndex::pad (ParamIndex::pitch, index));
    const float speed = (float) ((double) std::pow (2.0f, semis / 12.0f) * (44100.0 / rate));
    if (! (speed > 0.0f) || ! std::isfinite (speed))
        return juce::AudioBuffer<float> (1, 0);
    const int outLen = (int) ((float) len / speed);
    if (outLen <= 0)
        return juce::AudioBuffer<float> (1, 0);

    juce::AudioBuffer<float> out (1, outLen);
    if (speed == 1.0f)
    {
        out.copyFrom (0, 0, cut, 0, 0, outLen);
    }
    else
    {
        juce::LagrangeInterpolator interpolator;
        interpolator.process ((double) speed, cut.getReadPointer (0), out.getWritePointer (0), outLen, len, 0);
    }

    if (! bypass)
    {
        auto* y = out.getWritePointer (0);
        const float gain = core.param (ParamIndex::pad (ParamIndex::gain, index));
        if (gain != 0.0f)
            juce::FloatVectorOperations::multiply (y, gain <= -100.0f ? 0.0f : std::pow (10.0f, gain * 0.05f), outLen);
        const float volume = core.param (ParamIndex::masterVolume);
        if (volume != 1.0f)
            juce::FloatVectorOperations::multiply (y, volume, outLen);

        // Cutoffs stay below the Nyquist frequency of the engine rate.
        const float nyquistLimit = (float) (rate * 0.499);
        auto filter = [&] (juce::dsp::IIR::Coefficients<float>::Ptr coefficients) {
            juce::dsp::IIR::Filter<float> f (coefficients);
            juce::dsp::AudioBlock<float> block (out);
            f.process (juce::dsp::ProcessContextReplacing<float> (block));
        };
        const float low = core.param (ParamIndex::pad (ParamIndex::low, index));
        if (low > 20.0f)
            filter (juce::dsp::IIR::Coefficients<float>::makeHighPass (rate, std::min (low, nyquistLimit)));
        const float high = core.param (ParamIndex::pad (ParamIndex::high, index));
        if (high < 20000.0f)
            filter (juce::dsp::IIR::Coefficients<float>::makeLowPass (rate, std::min (high, nyquistLimit)));
    }
    return out;
}

void Pad::importSample (const juce::File&, bool) {}
juce::String Pad::exportToFile (int) { return {}; }
juce::StringArray Pad::exportFiles (int mode) { return { exportToFile (mode) }; }
