#pragma once

// Builds the factory "Default.pelmora": a playable kit of eight pads generated
// from fixed latents (instruments "Kick" to "Shaker") with a simple pattern at
// 120 bpm. Used by the make_factory_presets tool and by the tests.
#include <JuceHeader.h>
#include "Model.h"
#include "PluginProcessor.h"
#include "Tables.h"

#include <cmath>

namespace factory_default
{
// A fixed latent: normally distributed values from a generator with this seed.
inline std::vector<float> latentFromSeed (juce::int64 seed)
{
    juce::Random random (seed);
    std::vector<float> v (128);
    for (size_t i = 0; i < v.size(); i += 2)
    {
        // Box-Muller from two uniform draws.
        const double u1 = juce::jmax (1.0e-12, random.nextDouble()), u2 = random.nextDouble();
        const double r = std::sqrt (-2.0 * std::log (u1));
        v[i] = (float) (r * std::cos (juce::MathConstants<double>::twoPi * u2));
        v[i + 1] = (float) (r * std::sin (juce::MathConstants<double>::twoPi * u2));
    }
    return v;
}

// The default kit's fixed latent of a pad.
inline std::vector<float> latentFor (int pad) { return latentFromSeed (0x5eed + pad); }

// step -> velocity (0 = off) for each pad, 16 steps of 1/16.
inline int patternVelocity (int pad, int step)
{
    switch (pad)
    {
        case 0: return step % 4 == 0 ? 110 : 0;                                   // Kick
        case 1: return step % 8 == 4 ? 100 : 0;                                   // Snare
        case 2: return step % 2 == 0 && step != 14 ? (step % 4 == 0 ? 90 : 70) : 0; // Closed Hat
        case 3: return step == 14 ? 80 : 0;                                       // Open Hat
        case 4: return step == 12 ? 90 : 0;                                       // Clap
        case 5: return step == 7 || step == 10 ? 70 : 0;                          // Clave/Rim
        case 6: return step == 15 ? 85 : 0;                                       // Tom
        case 7: return step % 2 == 1 ? 55 : 0;                                    // Shaker
        default: return 0;
    }
}

// Mix levels a drummer would set, in dB before the kit is levelled: the kick
// and snare lead, the rest sit under them.
inline float relativeGainDb (int pad)
{
    static const float gains[] = { 0.0f, -1.0f, -8.0f, -8.0f, -4.0f, -9.0f, -4.0f, -11.0f };
    return gains[pad];
}

// The pattern's hits played twice in a row (its tempo events once), timed in
// seconds: of all pads, or of pad `only` alone.
inline juce::MidiFile patternPlayedTwice (PelmoraAudioProcessor& p, double bpm, int only = -1)
{
    const auto once = p.sequencer.patternHits (bpm);
    const double loopTicks = (double) p.sequencer.length.load() * p.sequencer.stepLength.load() * 960.0;
    juce::MidiMessageSequence twice;
    for (int copy = 0; copy < 2; ++copy)
        for (int i = 0; i < once.getNumEvents(); ++i)
        {
            const auto& m = once.getEventPointer (i)->message;
            if (m.isMetaEvent() ? copy == 0 : (only < 0 || m.getNoteNumber() == 36 + only))
                twice.addEvent (m, copy * loopTicks);
        }
    twice.sort();
    juce::MidiFile timed;
    timed.setTicksPerQuarterNote (960);
    timed.addTrack (twice);
    timed.convertTimestampTicksToSeconds();
    return timed;
}

// The loudest sample of the pattern on the main stereo bus, played twice in a
// row as a loop plays (the last step's tail runs into the next first step).
inline float patternPeak (PelmoraAudioProcessor& p, double bpm)
{
    const auto timed = patternPlayedTwice (p, bpm);
    const double loopTicks = (double) p.sequencer.length.load() * p.sequencer.stepLength.load() * 960.0;

    const double rate = p.parameters.sampleRate.load();
    const double loopSeconds = loopTicks / 960.0 * 60.0 / bpm;
    const int numSamples = (int) ((2.0 * loopSeconds + 1.0) * rate);
    juce::AudioBuffer<float> out (2, numSamples);
    p.renderSequence (out.getArrayOfWritePointers(), numSamples, *timed.getTrack (0));
    return out.getMagnitude (0, numSamples);
}

// Sets the pads' gains to their mix levels, then moves them together until the
// pattern peaks at -2 dBFS, so a standalone user never starts out clipping.
inline void levelPads (PelmoraAudioProcessor& p, double bpm)
{
    float offset = 0.0f;
    for (int round = 0; round < 6; ++round)
    {
        for (int i = 0; i < numPads; ++i)
        {
            auto* gain = p.getParameter (ParamIndex::pad (ParamIndex::gain, i));
            const float db = juce::jlimit (-12.0f, 12.0f, std::round ((relativeGainDb (i) + offset) * 10.0f) / 10.0f);
            gain->setValueNotifyingHost (gain->convertTo0to1 (db));
        }
        const float peakDb = juce::Decibels::gainToDecibels (patternPeak (p, bpm), -200.0f);
        if (std::abs (peakDb + 2.0f) < 0.25f)
            return;
        offset += -2.0f - peakDb;
    }
}

// A runner of its own over the container, loaded; null (with a reason) when it does not load.
inline std::unique_ptr<Model> loadModel (const juce::File& container, juce::String& error)
{
    auto model = Model::createForFile (container);
    model->ensureLoaded();
    while (model->isThreadRunning())
        juce::Thread::sleep (5);
    if (! model->loaded)
    {
        error = "the model container did not load: " + container.getFullPathName();
        return nullptr;
    }
    return model;
}

// Writes the processor's current kit as a preset file; false, with a reason, when
// the file cannot be written.
inline bool writePreset (PelmoraAudioProcessor& p, const juce::File& output, juce::String& error)
{
    const auto xml = p.parameters.createPresetXml (p, p.parameterTree, false);
    output.getParentDirectory().createDirectory();
    if (! xml->writeTo (output))
    {
        error = "cannot write " + output.getFullPathName();
        return false;
    }
    return true;
}

// Writes the preset with a loaded model; false (with a reason) when a model run
// fails or the file cannot be written.
inline bool write (Model& model, const juce::File& output, juce::String& error)
{
    model.seedNoise (120);

    PelmoraAudioProcessor p;
    for (int i = 0; i < numPads; ++i)
    {
        auto& pad = *p.pads[(size_t) i];
        pad.instrument = i;
        pad.genre = 0;
        pad.outputBus = 0;
        pad.latent = latentFor (i);
        const float variation = p.param (ParamIndex::pad (ParamIndex::variation, i)) / 100.0f;
        // No audio runs in this program, so the current slot is written in place.
        auto& slot = pad.slots[(size_t) pad.activeSlot.load()];
        if (! model.generate (slot, pad.latent, variation, ModelIndex::forInstrument (i, 0)))
        {
            error = "generation failed for " + InstrumentNames[i];
            return false;
        }
    }

    auto& seq = p.sequencer;
    seq.setRate (1);
    seq.setLength (16);
    for (int s = 0; s < 16; ++s)
        for (int i = 0; i < numPads; ++i)
        {
            auto& cell = seq.grid[s][i];
            cell = StepCell();
            const int v = patternVelocity (i, s);
            cell.on = v > 0;
            if (v > 0)
                cell.velocity = v;
        }

    levelPads (p, 120.0);

    p.parameters.currentPreset = PresetInfo ("Default", "Default.pelmora", {}, 120, true);
    p.parameters.presetBpm = 120;
    seq.hostSync = false;
    return writePreset (p, output, error);
}

// Writes the preset; false (with a reason) when the container does not load, a
// model run fails or the file cannot be written.
inline bool write (const juce::File& container, const juce::File& output, juce::String& error)
{
    auto model = loadModel (container, error);
    return model != nullptr && write (*model, output, error);
}
} // namespace factory_default
