#include "Pad.h"
#include "Alerts.h"
#include "Core.h"
#include "CrashReport.h"
#include "Settings.h"
#include "DataFolders.h"
#include "InstrumentIcons.h"
#include "SampleLimits.h"
#include "Tables.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <soxr.h>

Pad::Pad (Core& c, int i) : juce::Thread ("Pad " + juce::String (i + 1)), core (c), index (i), instrument (i) {}

Pad::~Pad()
{
    // A running generation finishes first: it writes into this pad's slots.
    stopThread (-1);
}

bool Pad::claim()
{
    bool expected = false;
    return busy.compare_exchange_strong (expected, true);
}

void Pad::waitForLiveRenders()
{
    // Live voices copy their cut as they play: voices that began before the last slot
    // switch finish their copies from the idle slot, a bounded piece per hold of the
    // voice lock so the audio thread never waits long. New voices read the current slot.
    constexpr int piece = 1 << 16;
    for (;;)
    {
        const std::lock_guard<std::mutex> wait (core.voiceLock);
        if (core.finishVoiceCopies (idleSample(), piece))
            return;
    }
}

void Pad::generate (bool audition)
{
    if (! claim())
        return;
    sendChangeMessage();
    pushHistory();
    auditionAfterGeneration = audition;
    startGenerationThread();
}

void Pad::setInstrument (int newInstrument, int newGenre, bool regenerate)
{
    if (regenerate && claim())
    {
        pushHistory(); // keeps the old instrument and style
        instrument = newInstrument;
        genre = newGenre;
        auditionAfterGeneration = true;
        startGenerationThread();
        return;
    }
    instrument = newInstrument;
    genre = newGenre;
}

void Pad::startGenerationThread()
{
    if (startThread())
        return;
    // The previous run may still be finishing (busy already cleared, its audition
    // rendering): the thread class starts nothing until it has ended.
    waitForThreadToExit (5000);
    if (startThread())
        return;
    busy = false;
    sendChangeMessage();
}

void Pad::run()
{
    installCrashSignalStack();
    waitForLiveRenders();
    bool ok = false;
    if (instrument == importedInstrument)
    {
        // A variation starts from the imported sample; without one there is nothing to vary.
        if (source.getNumSamples() > 0)
        {
            idleSample().makeCopyOf (source);
            ok = core.generatePadNow (*this);
        }
    }
    else
    {
        ok = core.generatePadNow (*this);
    }

    // A failed run leaves the current sample as it was.
    if (ok)
    {
        limitSamples (idleSample());
        activeSlot.fetch_xor (1);
    }
    busy = false;

    // Asked to exit: the engine is being destroyed, so no audition.
    if (ok && auditionAfterGeneration && ! core.sequencer.playing && ! threadShouldExit())
        core.triggerPad (*this, 90, false);
    else
        sendChangeMessage();
}

void Pad::commitPendingSample (bool asSource)
{
    activeSlot.fetch_xor (1);
    if (asSource)
        source.makeCopyOf (currentSample());
    busy = false;
}

void Pad::audition()
{
    if (! busy)
        core.triggerPad (*this, 90, false);
}

SampleSnapshot Pad::snapshot (bool withLatent) const
{
    SampleSnapshot s;
    s.buffer.makeCopyOf (currentSample());
    s.instrument = instrument;
    s.genre = genre;
    s.samplePath = samplePath;
    if (withLatent)
        s.latent = latent;
    return s;
}

void Pad::pushHistory (bool withLatent)
{
    if (currentSample().getNumSamples() == 0)
        return;
    if (undoHistory.size() >= maxHistory)
        undoHistory.erase (undoHistory.begin());
    undoHistory.push_back (snapshot (withLatent));
    redoHistory.clear();
    samplePath = {};
}

void Pad::previousSample() { stepHistory (undoHistory, redoHistory); }
void Pad::nextSample() { stepHistory (redoHistory, undoHistory); }

void Pad::stepHistory (std::vector<SampleSnapshot>& from, std::vector<SampleSnapshot>& to)
{
    if (from.empty() || ! claim())
        return;
    to.push_back (snapshot());
    auto entry = std::move (from.back());
    from.pop_back();

    waitForLiveRenders();
    idleSample() = std::move (entry.buffer);
    latent = std::move (entry.latent);
    instrument = entry.instrument;
    genre = entry.genre;
    samplePath = entry.samplePath;
    activeSlot.fetch_xor (1);
    busy = false;

    if (! busy)
        core.triggerPad (*this, 90, false);
}

bool Pad::transferFrom (Pad& other, bool swap)
{
    // Neither pad may be written while its generation runs.
    if (&other == this || ! claim())
        return false;
    if (! other.claim())
    {
        busy = false;
        return false;
    }

    {
        const std::lock_guard<std::mutex> lock (core.voiceLock);
        auto& mine = slots[(size_t) activeSlot.load()];
        auto& theirs = other.slots[(size_t) other.activeSlot.load()];
        core.finishVoiceCopies (mine);
        if (swap)
            core.finishVoiceCopies (theirs);
        if (swap)
            std::swap (mine, theirs);
        else
            mine.makeCopyOf (theirs);
    }

    const int otherInstrument = other.instrument, otherBus = other.outputBus;
    float otherEnvelope[4];
    for (int i = 0; i < 4; ++i)
        otherEnvelope[i] = other.envelope[i];
    if (swap)
    {
        std::swap (source, other.source);
        std::swap (latent, other.latent);
        other.instrument = instrument.load();
        other.outputBus = outputBus.load();
        for (int i = 0; i < 4; ++i)
            other.envelope[i] = envelope[i].load();
    }
    else
    {
        source.makeCopyOf (other.source);
        latent = other.latent;
    }
    instrument = otherInstrument;
    outputBus = otherBus;
    for (int i = 0; i < 4; ++i)
        envelope[i] = otherEnvelope[i];

    using namespace ParamIndex;
    for (auto kind : { gain, velSens, pan, pitch, low, high })
    {
        auto* mineParam = core.getParameter (ParamIndex::pad (kind, index));
        auto* theirParam = core.getParameter (ParamIndex::pad (kind, other.index));
        if (mineParam == nullptr || theirParam == nullptr)
            continue;
        const float before = mineParam->getValue();
        mineParam->setValueNotifyingHost (theirParam->getValue());
        if (swap)
            theirParam->setValueNotifyingHost (before);
    }

    {
        auto& seq = core.sequencer;
        const std::lock_guard<SequencerLock> lock (seq.lock);
        const int steps = juce::jlimit (0, Sequencer::maxSteps, seq.length.load());
        for (int s = 0; s < steps; ++s)
        {
            if (swap)
                std::swap (seq.grid[s][index], seq.grid[s][other.index]);
            else
                seq.grid[s][index] = seq.grid[s][other.index];
        }
    }

    other.busy = false;
    busy = false;
    return true;
}

void Pad::setEnvelopeValue (int handle, float value)
{
    // A value that is not a number keeps the current one.
    if (handle >= 0 && handle < 4 && std::isfinite (value))
        envelope[handle] = juce::jlimit (0.0f, 1.0f, value);
}

void Pad::setAllOutputBusesToMaster()
{
    for (auto& pad : core.pads)
        pad->outputBus = 0;
}

void Pad::setSequentialOutputBuses()
{
    for (auto& pad : core.pads)
        pad->outputBus = pad->index + 1;
}

juce::Image Pad::getInstrumentIcon (int kind)
{
    const auto strip = getInstrumentIconStrip (kind);
    if (! strip.isValid())
        return {};
    const int rowHeight = strip.getHeight() / 9;
    return strip.getClippedImage ({ 0, rowHeight * (index + 1), strip.getWidth(), rowHeight });
}

void Pad::drawInstrumentIcon (juce::Graphics& g, int x, int y, int height, bool neutral)
{
    const auto strip = getInstrumentIconStrip (instrument);
    if (! strip.isValid())
        return;
    const int w = strip.getWidth();
    const int rowHeight = strip.getHeight() / 9;
    const int row = neutral ? 0 : index + 1;
    g.drawImage (strip, x + (16 - w / 2) / 2, y + (height - rowHeight / 2 + 1) / 2, w / 2, rowHeight / 2,
                 0, row * rowHeight, w, rowHeight);
}

// The pad-sample file operations belong to the sample library.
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

RenderPlan Pad::planRender (int n, bool offline) const
{
    RenderPlan plan;
    const float start = envelope[0], fadeIn = envelope[1], fadeOut = envelope[2], end = envelope[3];
    const bool bypass = getBypassSetting();
    const float nf = (float) n;

    // Cut, kept inside the slot: a start at or past the end gives nothing.
    plan.first = juce::jlimit (0, n, (int) (nf * start));
    plan.length = juce::jlimit (0, n - plan.first, (int) (nf * (end - start)));
    const int len = plan.length;
    if (len <= 0)
        return plan;

    // Fades keep their slopes; the parts reaching outside the cut are dropped.
    plan.fadeIn = (int) std::max (nf * fadeIn, offline ? 0.0f : 128.0f);
    if (fadeOut > 0.0f)
    {
        plan.fadeOut = (int) (nf * fadeOut);
        plan.fadeOutFrom = (int) ((float) len - nf * fadeOut);
    }
    plan.triggerFade = ! offline;

    const double rate = core.parameters.sampleRate.load();
    plan.rate = rate;
    const float semis = bypass ? 0.0f
                               : core.param (ParamIndex::masterPitch) + core.param (ParamIndex::pad (ParamIndex::pitch, index));
    const float speed = (float) ((double) std::pow (2.0f, semis / 12.0f) * (44100.0 / rate));
    if (! (speed > 0.0f) || ! std::isfinite (speed))
        return plan;
    plan.speed = speed;
    plan.outLength = std::max (0, (int) ((float) len / speed));

    plan.effects = ! bypass;
    if (plan.effects)
    {
        const float gain = core.param (ParamIndex::pad (ParamIndex::gain, index));
        plan.applyGain = gain != 0.0f;
        plan.gain = gain <= -100.0f ? 0.0f : std::pow (10.0f, gain * 0.05f);
        plan.volume = core.param (ParamIndex::masterVolume);
        plan.applyVolume = plan.volume != 1.0f;

        // Cutoffs stay below the Nyquist frequency of the engine rate.
        const float nyquistLimit = (float) (rate * 0.499);
        const float low = core.param (ParamIndex::pad (ParamIndex::low, index));
        if (low > 20.0f)
            plan.highPassHz = std::min (low, nyquistLimit);
        const float high = core.param (ParamIndex::pad (ParamIndex::high, index));
        if (high < 20000.0f)
            plan.lowPassHz = std::min (high, nyquistLimit);
    }
    return plan;
}

void Pad::applyFades (float* x, const RenderPlan& plan)
{
    plan.fades().apply (x, 0, plan.length);
}

juce::AudioBuffer<float> Pad::renderProcessed (bool offline)
{
    // The pad's thread may switch slots at any moment: pick the slot once.
    const auto& slot = slots[(size_t) activeSlot.load()];
    const auto plan = planRender (slot.getNumChannels() > 0 ? slot.getNumSamples() : 0, offline);
    const int len = plan.length, outLen = plan.outLength;
    if (outLen <= 0)
        return juce::AudioBuffer<float> (1, 0);

    juce::AudioBuffer<float> cut (1, len);
    cut.copyFrom (0, 0, slot, 0, plan.first, len);
    applyFades (cut.getWritePointer (0), plan);

    juce::AudioBuffer<float> out (1, outLen);
    if (plan.speed == 1.0f)
    {
        out.copyFrom (0, 0, cut, 0, 0, outLen);
    }
    else
    {
        juce::LagrangeInterpolator interpolator;
        interpolator.process ((double) plan.speed, cut.getReadPointer (0), out.getWritePointer (0), outLen, len, 0);
    }

    if (plan.effects)
    {
        auto* y = out.getWritePointer (0);
        if (plan.applyGain)
            juce::FloatVectorOperations::multiply (y, plan.gain, outLen);
        if (plan.applyVolume)
            juce::FloatVectorOperations::multiply (y, plan.volume, outLen);

        auto filter = [&] (juce::dsp::IIR::Coefficients<float>::Ptr coefficients) {
            juce::dsp::IIR::Filter<float> f (coefficients);
            juce::dsp::AudioBlock<float> block (out);
            f.process (juce::dsp::ProcessContextReplacing<float> (block));
        };
        if (plan.highPassHz > 0.0f)
            filter (juce::dsp::IIR::Coefficients<float>::makeHighPass (plan.rate, plan.highPassHz));
        if (plan.lowPassHz > 0.0f)
            filter (juce::dsp::IIR::Coefficients<float>::makeLowPass (plan.rate, plan.lowPassHz));
    }
    return out;
}

namespace
{
// Input samples read past the last output sample's place: the resampler's filter reaches up to
// about 250 beyond it, in proportion to the ratio for rates above the pad rate. Twice that makes
// the result end exactly as it would from the whole file.
juce::int64 resamplerReach (double rate)
{
    return (juce::int64) std::ceil (512.0 * std::max (1.0, rate / 44100.0));
}

// Band-limited conversion of count samples at rate to the pad rate, filling out from its start
// with at most outLength samples; what the input does not reach stays as it was.
void resampleToPadRate (const float* in, int count, double rate, float* out, int outLength)
{
    const auto quality = soxr_quality_spec (SOXR_HQ, 0);
    std::unique_ptr<soxr, decltype (&soxr_delete)> resampler (
        soxr_create (rate, 44100.0, 1, nullptr, nullptr, &quality, nullptr), &soxr_delete);
    if (resampler == nullptr)
        return;

    size_t used = 0, done = 0;
    // The resampler takes a bounded piece of the input per call.
    while (used < (size_t) count && done < (size_t) outLength)
    {
        size_t inDone = 0, outDone = 0;
        if (soxr_process (resampler.get(), in + used, (size_t) count - used, &inDone,
                          out + done, (size_t) outLength - done, &outDone) != nullptr
            || (inDone == 0 && outDone == 0))
            return;
        used += inDone;
        done += outDone;
    }
    // End of input: what the filter still holds.
    while (done < (size_t) outLength)
    {
        size_t outDone = 0;
        if (soxr_process (resampler.get(), nullptr, 0, nullptr, out + done, (size_t) outLength - done, &outDone) != nullptr
            || outDone == 0)
            return;
        done += outDone;
    }
}
} // namespace

std::unique_ptr<juce::AudioFormatReader> Pad::openForImport (const juce::File& file)
{
    std::unique_ptr<juce::AudioFormatReader> reader (getFormatManager().createReaderFor (file));
    // A damaged header can claim millions of bits per sample or an absurd rate, which
    // would stall the editor in the reader or ask for gigabytes: no real file does.
    if (reader != nullptr
        && (reader->bitsPerSample < 1 || reader->bitsPerSample > 64 || reader->numChannels < 1
            || reader->numChannels > 1024 || ! std::isfinite (reader->sampleRate) || reader->sampleRate > 1.0e6))
        reader.reset();
    return reader;
}

bool Pad::canImport (const juce::File& file)
{
    return openForImport (file) != nullptr;
}

void Pad::importSample (const juce::File& file, bool resetParameters)
{
    // A generating pad is not written until its run ends.
    if (! claim())
        return;

    auto reader = openForImport (file);
    if (reader == nullptr)
    {
        busy = false;
        showWarning ("Sample load failed.");
        return;
    }

    pushHistory();

    const double rate = reader->sampleRate > 0.0 ? reader->sampleRate : 44100.0;
    const bool exactRate = rate == 44100.0;
    // Only as much of a long file as the result needs, with the resampler's look-ahead.
    const auto needed = (juce::int64) std::ceil (importLength * rate / 44100.0) + (exactRate ? 0 : resamplerReach (rate));
    const int count = (int) juce::jlimit ((juce::int64) 0, needed, reader->lengthInSamples);
    // Material that goes on past the pad's length is cut there.
    const bool cutShort = (double) reader->lengthInSamples * 44100.0 / rate > (double) importLength;

    juce::AudioBuffer<float> read (1, count);
    read.clear();
    if (count > 0)
        reader->read (&read, 0, count, 0, true, false);
    reader.reset();
    limitSamples (read); // before resampling, which would spread a NaN

    juce::AudioBuffer<float> imported (1, importLength);
    imported.clear();
    // A file at the pad rate is taken as it is; any other is band-limited to the lower of the
    // two Nyquist frequencies, so nothing above the pad's folds back into its range.
    if (exactRate)
        imported.copyFrom (0, 0, read, 0, 0, std::min (count, importLength));
    else if (count > 0)
        resampleToPadRate (read.getReadPointer (0), count, rate, imported.getWritePointer (0), importLength);
    limitSamples (imported); // resampling may overshoot the limit a little
    // A cut ends with a short fade, not a click.
    if (cutShort)
    {
        const int fade = std::min (importFadeLength, importLength);
        imported.applyGainRamp (0, importLength - fade, fade, 1.0f, 0.0f);
    }
    source = std::move (imported);
    instrument = importedInstrument;

    if (resetParameters)
    {
        using namespace ParamIndex;
        for (auto kind : { gain, velSens, pan, pitch, low, high })
            if (auto* param = core.getParameter (ParamIndex::pad (kind, index)))
                param->setValueNotifyingHost (param->getDefaultValue());
        const float defaults[] = { 0.0f, 0.0f, 0.0f, 1.0f };
        for (int i = 0; i < 4; ++i)
            envelope[i] = defaults[i];
    }
    sendChangeMessage();

    {
        const std::lock_guard<std::mutex> lock (core.voiceLock);
        auto& slot = slots[(size_t) activeSlot.load()];
        core.finishVoiceCopies (slot);
        slot.makeCopyOf (source);
    }
    busy = false;
}

namespace
{
// Writes one channel as a WAV file; on any failure nothing is left behind.
bool writeMonoWav (const juce::File& file, const juce::AudioBuffer<float>& samples, double rate, int bits)
{
    auto fail = [&] {
        file.deleteFile();
        return false;
    };
    auto stream = std::make_unique<juce::FileOutputStream> (file, 16384);
    if (! stream->openedOk() || ! stream->setPosition (0) || stream->truncate().failed())
        return fail();

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 1, bits, {}, 0));
    if (writer == nullptr)
    {
        stream.reset();
        return fail();
    }
    stream.release(); // the writer owns it now

    bool ok = writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
    ok = writer->flush() && ok;
    writer.reset(); // closes the file

    // A buffered stream reports a full disk only when it closes: read the result back.
    if (ok)
    {
        std::unique_ptr<juce::AudioFormatReader> check (wav.createReaderFor (file.createInputStream().release(), true));
        ok = check != nullptr && check->numChannels == 1 && check->lengthInSamples == samples.getNumSamples();
    }
    return ok || fail();
}
} // namespace

juce::String Pad::exportToFile (int mode)
{
    if (currentSample().getNumSamples() == 0)
        return {};

    const auto stamp = core.parameters.clock().toISO8601 (false).substring (0, 15);
    const auto name = juce::File::createLegalFileName ("Pelmora-Pad" + juce::String (index + 1) + "-"
                                                       + InstrumentNames[instrument] + "-" + stamp + ".wav");
    juce::AudioBuffer<float> samples;
    double rate = 44100.0;
    if (mode == 0)
        samples.makeCopyOf (currentSample());
    else
    {
        samples = renderProcessed (true);
        rate = core.parameters.sampleRate;
    }
    // An empty cut (start at or after end) renders nothing: no file to offer.
    if (samples.getNumSamples() == 0)
        return {};

    ExportsFolder.createDirectory();
    const auto file = firstFreeFile (ExportsFolder.getChildFile (name));
    const int bits = getSettings().getIntValue ("bit-rate", 16);
    return writeMonoWav (file, samples, rate, bits) ? file.getFullPathName() : juce::String();
}

juce::StringArray Pad::exportFiles (int mode) { return { exportToFile (mode) }; }
