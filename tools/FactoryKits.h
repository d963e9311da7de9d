#pragma once

// The factory kits: the description file tools/factory-kits.json read into kits,
// each kit built in a processor from fixed latents, its loop levelled, and the
// whole set written beside "Default.pelmora", one sub-folder per style. Used by
// the make_factory_presets tool and by the tests.
#include "FactoryDefaultPreset.h"

#include <algorithm>
#include <array>
#include <set>

namespace factory_kits
{
struct Roll
{
    int step = 0, times = 1, rate = 0, shape = 0;
};

struct PadSpec
{
    int instrument = 0, genre = 0;
    juce::int64 seed = 0;
    float level = 0.0f; // peak of the pad's part of the loop, dB against the kick's part
    int pan = 0;
    float pitch = 0.0f, low = 20.0f, high = 20000.0f;
    int choke = 0;
    std::vector<int> velocities; // one per step, 0 = off
    std::vector<Roll> rolls;
};

struct KitSpec
{
    juce::String folder, name;
    int bpm = 120, rateIndex = 1, swing = 0, length = 16;
    std::array<PadSpec, numPads> pads;
    int kickPad = 0; // the pad the levels are measured against

    // Path of the preset file relative to the factory presets folder.
    juce::String relativePath() const { return folder + juce::File::getSeparatorString() + name + ".pelmora"; }
};

// The step letters of a pattern row; -1 for a letter that is none of them.
inline int velocityOf (juce::juce_wchar c)
{
    switch (c)
    {
        case '.': return 0;
        case 'g': return 55;
        case 'o': return 80;
        case 'x': return 100;
        case 'X': return 120;
        default: return -1;
    }
}

namespace detail
{
inline bool onlyKeys (const juce::var& object, std::initializer_list<const char*> allowed, const juce::String& where,
                      juce::String& error)
{
    auto* o = object.getDynamicObject();
    if (o == nullptr)
    {
        error = where + ": not an object";
        return false;
    }
    for (const auto& property : o->getProperties())
    {
        bool known = false;
        for (auto* key : allowed)
            known = known || property.name.toString() == key;
        if (! known)
        {
            error = where + ": unknown key \"" + property.name.toString() + "\"";
            return false;
        }
    }
    return true;
}

// A number in [low, high]; the fallback when the key is absent.
inline bool number (const juce::var& object, const char* key, double low, double high, double fallback, double& out,
                    const juce::String& where, juce::String& error)
{
    const auto v = object.getProperty (key, juce::var());
    if (v.isVoid())
    {
        out = fallback;
        return true;
    }
    if (! (v.isInt() || v.isInt64() || v.isDouble()) || ! ((double) v >= low && (double) v <= high))
    {
        error = where + ": \"" + key + "\" must be a number from " + juce::String (low) + " to " + juce::String (high);
        return false;
    }
    out = (double) v;
    return true;
}

inline bool whole (const juce::var& object, const char* key, int low, int high, int fallback, int& out,
                   const juce::String& where, juce::String& error)
{
    double d = 0.0;
    if (! number (object, key, low, high, fallback, d, where, error))
        return false;
    if (d != std::floor (d))
    {
        error = where + ": \"" + key + "\" must be a whole number";
        return false;
    }
    out = (int) d;
    return true;
}

// The index of a text in a table; -1 when absent or not in it.
inline int choice (const juce::var& v, const juce::StringArray& table)
{
    return v.isString() ? table.indexOf (v.toString()) : -1;
}

inline bool parsePad (const juce::var& object, int length, PadSpec& pad, int& steps, const juce::String& where,
                      juce::String& error)
{
    if (! onlyKeys (object, { "instrument", "style", "seed", "level", "pan", "pitch", "low", "high", "choke", "steps", "rolls" },
                    where, error))
        return false;
    pad.instrument = choice (object["instrument"], InstrumentNames);
    if (pad.instrument < 0 || pad.instrument >= importedInstrument)
    {
        error = where + ": \"instrument\" must name a generated instrument";
        return false;
    }
    pad.genre = object.hasProperty ("style") ? choice (object["style"], GenreNames) : 0;
    if (pad.genre < 0 || (pad.genre != 0 && pad.instrument > 1))
    {
        error = where + ": \"style\" must be a style the instrument has";
        return false;
    }
    double seed = 0.0, level = 0.0, pitch = 0.0, low = 20.0, high = 20000.0;
    if (! object.hasProperty ("seed"))
    {
        error = where + ": no \"seed\"";
        return false;
    }
    if (! number (object, "seed", 0.0, 2147483647.0, 0.0, seed, where, error)
        || ! number (object, "level", -40.0, 0.0, 0.0, level, where, error)
        || ! whole (object, "pan", -100, 100, 0, pad.pan, where, error)
        || ! number (object, "pitch", -24.0, 24.0, 0.0, pitch, where, error)
        || ! number (object, "low", 20.0, 20000.0, 20.0, low, where, error)
        || ! number (object, "high", 20.0, 20000.0, 20000.0, high, where, error)
        || ! whole (object, "choke", 0, 4, 0, pad.choke, where, error))
        return false;
    pad.seed = (juce::int64) seed;
    pad.level = (float) level;
    pad.pitch = (float) pitch;
    pad.low = (float) low;
    pad.high = (float) high;

    pad.velocities.clear();
    for (auto c : object["steps"].toString())
    {
        if (c == ' ' || c == '|')
            continue;
        const int v = velocityOf (c);
        if (v < 0)
        {
            error = where + ": unknown step letter '" + juce::String::charToString (c) + "'";
            return false;
        }
        pad.velocities.push_back (v);
    }
    steps = (int) pad.velocities.size();
    if (length > 0 && steps != length)
    {
        error = where + ": " + juce::String (steps) + " steps where the pattern has " + juce::String (length);
        return false;
    }
    if (std::all_of (pad.velocities.begin(), pad.velocities.end(), [] (int v) { return v == 0; }))
    {
        error = where + ": the pattern never plays the pad";
        return false;
    }

    pad.rolls.clear();
    if (const auto* rolls = object["rolls"].getArray())
        for (const auto& r : *rolls)
        {
            const auto* a = r.getArray();
            Roll roll;
            if (a == nullptr || a->size() != 4 || ! (*a)[0].isInt() || ! (*a)[1].isInt())
            {
                error = where + ": a roll is [step, hits, rate, velocity]";
                return false;
            }
            roll.step = (*a)[0];
            roll.times = (*a)[1];
            roll.rate = choice ((*a)[2], RepeatRates);
            roll.shape = choice ((*a)[3], RepeatVelocityModes);
            if (! juce::isPositiveAndBelow (roll.step, steps) || pad.velocities[(size_t) roll.step] == 0
                || roll.times < 2 || roll.times > 6 || roll.rate < 0 || roll.shape < 0)
            {
                error = where + ": a roll needs a step that is on, 2 to 6 hits, a repeat rate and a velocity shape";
                return false;
            }
            pad.rolls.push_back (roll);
        }
    else if (object.hasProperty ("rolls"))
    {
        error = where + ": \"rolls\" must be a list";
        return false;
    }
    return true;
}
} // namespace detail

// Reads the description; false, with the first fault found, when it is not a
// set of kits this tool can build.
inline bool parse (const juce::String& text, std::vector<KitSpec>& kits, juce::String& error)
{
    using namespace detail;
    kits.clear();
    juce::var root;
    const auto parsed = juce::JSON::parse (text, root);
    if (parsed.failed())
    {
        error = "not JSON: " + parsed.getErrorMessage();
        return false;
    }
    const auto* list = root["kits"].getArray();
    if (list == nullptr || list->isEmpty())
    {
        error = "no \"kits\" list";
        return false;
    }
    std::set<juce::String> paths;
    for (const auto& object : *list)
    {
        KitSpec kit;
        juce::String where = "kit " + juce::String ((int) kits.size() + 1);
        if (! onlyKeys (object, { "folder", "name", "bpm", "rate", "swing", "pads" }, where, error))
            return false;
        kit.folder = object["folder"].toString();
        kit.name = object["name"].toString();
        where = "kit \"" + kit.name + "\"";
        // The names become a folder and a file: nothing the file system would change.
        for (const auto& n : { kit.folder, kit.name })
            if (n.trim().isEmpty() || n != n.trim() || juce::File::createLegalFileName (n) != n || n.startsWith ("."))
            {
                error = where + ": folder and name must be non-empty file names";
                return false;
            }
        if (! paths.insert (kit.relativePath().toLowerCase()).second)
        {
            error = where + ": a second kit of that name in its folder";
            return false;
        }
        kit.rateIndex = object.hasProperty ("rate") ? choice (object["rate"], SequencerStepRates) : 1;
        if (kit.rateIndex < 0)
        {
            error = where + ": \"rate\" must be \"1/8\" or \"1/16\"";
            return false;
        }
        if (! whole (object, "bpm", 40, 300, 120, kit.bpm, where, error)
            || ! whole (object, "swing", 0, 100, 0, kit.swing, where, error))
            return false;
        const auto* pads = object["pads"].getArray();
        if (pads == nullptr || pads->size() != numPads)
        {
            error = where + ": \"pads\" must list eight pads";
            return false;
        }
        kit.length = 0;
        kit.kickPad = -1;
        bool snare = false;
        for (int i = 0; i < numPads; ++i)
        {
            int steps = 0;
            if (! parsePad ((*pads)[i], kit.length, kit.pads[(size_t) i], steps, where + " pad " + juce::String (i + 1), error))
                return false;
            kit.length = steps;
            if (kit.pads[(size_t) i].instrument == 0 && kit.kickPad < 0)
                kit.kickPad = i;
            snare = snare || kit.pads[(size_t) i].instrument == 1;
        }
        if (kit.length != 16 && kit.length != 32 && kit.length != 64)
        {
            error = where + ": a pattern has 16, 32 or 64 steps";
            return false;
        }
        if (kit.kickPad < 0 || ! snare)
        {
            error = where + ": a kit has a Kick and a Snare";
            return false;
        }
        kits.push_back (kit);
    }
    return true;
}

inline void setParameter (PelmoraAudioProcessor& p, int index, float value)
{
    auto* parameter = p.getParameter (index);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// The loudest samples of the pattern on the main stereo bus at the engine rate:
// of one pass as the audio-loop export writes it (its last 256 samples faded),
// and of the pattern looped (played twice in a row, so the last steps' tails run
// into the first). All pads, or only pad `only`.
struct LoopPeaks
{
    float exported = 0.0f, looped = 0.0f;
};

inline LoopPeaks loopPeaks (PelmoraAudioProcessor& p, int only = -1)
{
    const double bpm = p.sequencer.currentTempo();
    const auto timed = factory_default::patternPlayedTwice (p, bpm, only);

    const double rate = p.parameters.sampleRate.load();
    const int n = (int) ((double) p.sequencer.length.load() * (60.0 / bpm) * p.sequencer.stepLength.load() * rate);
    juce::AudioBuffer<float> out (2, 2 * n);
    p.renderSequence (out.getArrayOfWritePointers(), out.getNumSamples(), *timed.getTrack (0));
    LoopPeaks peaks;
    peaks.looped = out.getMagnitude (0, out.getNumSamples());
    // The first pass holds only the first copy's hits: the export's samples, before its fade.
    const int fade = juce::jmin (256, n);
    juce::AudioBuffer<float> first (2, n);
    for (int ch = 0; ch < 2; ++ch)
        first.copyFrom (ch, 0, out, ch, 0, n);
    first.applyGainRamp (n - fade, fade, 1.0f, 0.0f);
    peaks.exported = first.getMagnitude (0, n);
    return peaks;
}

inline float toDb (float gain) { return juce::Decibels::gainToDecibels (gain, -200.0f); }

// The level the kit is judged by: the export's peak, or the looped peak less 1 dB.
inline float judgedPeakDb (PelmoraAudioProcessor& p)
{
    const auto peaks = loopPeaks (p);
    return std::max (toDb (peaks.exported), toDb (peaks.looped) - 1.0f);
}

// Sets the pad gains so that each pad's part peaks at its level against the kick's
// part, then moves them together (and, where that would take a gain out of its
// range, the master volume) until the exported loop peaks at -2 dBFS; where the
// loop played round is louder than the export by more than a dB, it is that one
// that is brought to -1 dBFS, so a looping host never clips either.
inline bool levelKit (PelmoraAudioProcessor& p, const KitSpec& kit, juce::String& error)
{
    constexpr float target = -2.0f, tolerance = 0.2f;
    std::array<float, numPads> solo {};
    for (int i = 0; i < numPads; ++i)
        setParameter (p, ParamIndex::pad (ParamIndex::gain, i), 0.0f);
    for (int i = 0; i < numPads; ++i)
    {
        solo[(size_t) i] = toDb (loopPeaks (p, i).looped);
        if (solo[(size_t) i] < -150.0f)
        {
            error = kit.name + ": pad " + juce::String (i + 1) + " is silent";
            return false;
        }
    }
    std::array<float, numPads> relative {};
    for (int i = 0; i < numPads; ++i)
        relative[(size_t) i] = kit.pads[(size_t) i].level - (solo[(size_t) i] - solo[(size_t) kit.kickPad]);

    // The gains move together only as far as every one stays inside its range
    // (-12 to 12 dB), so the balance holds; the master volume takes the rest.
    const float lowest = *std::min_element (relative.begin(), relative.end());
    const float highest = *std::max_element (relative.begin(), relative.end());
    const float minBase = -12.0f - lowest, maxBase = 12.0f - highest;
    auto fit = [&] (float base) { return minBase <= maxBase ? juce::jlimit (minBase, maxBase, base) : 0.5f * (minBase + maxBase); };
    auto setGains = [&] (float base)
    {
        for (int i = 0; i < numPads; ++i)
        {
            const float db = juce::jlimit (-12.0f, 12.0f, std::round ((base + relative[(size_t) i]) * 10.0f) / 10.0f);
            setParameter (p, ParamIndex::pad (ParamIndex::gain, i), db);
        }
    };

    float base = 0.0f, peak = 0.0f;
    for (int round = 0; round < 8; ++round)
    {
        const float fitted = fit (base);
        setGains (fitted);
        peak = judgedPeakDb (p);
        if (fitted != base)
            break;
        if (std::abs (peak - target) < tolerance)
            return true;
        base += target - peak;
    }
    for (int round = 0; round < 6 && std::abs (peak - target) >= tolerance; ++round)
    {
        const float volume = p.param (ParamIndex::masterVolume) * juce::Decibels::decibelsToGain (target - peak);
        setParameter (p, ParamIndex::masterVolume, juce::jlimit (0.01f, 2.0f, std::round (volume * 100.0f) / 100.0f));
        peak = judgedPeakDb (p);
    }
    if (std::abs (peak - target) >= 0.5f)
    {
        error = kit.name + ": its loop cannot be levelled (peak " + juce::String (peak, 2) + " dBFS)";
        return false;
    }
    return true;
}

// Builds the kit in a processor: sounds, sound settings, pattern, tempo and levels.
inline bool build (Model& model, const KitSpec& kit, PelmoraAudioProcessor& p, juce::String& error)
{
    // A processor starts from whatever factory default it finds: every value is set here.
    for (int i = 0; i < numParameters; ++i)
    {
        auto* parameter = p.getParameter (i);
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
    }
    // Levelled at the rate the loop export is judged at.
    p.parameters.sampleRate = 48000.0;

    for (int i = 0; i < numPads; ++i)
    {
        const auto& described = kit.pads[(size_t) i];
        auto& pad = *p.pads[(size_t) i];
        pad.instrument = described.instrument;
        pad.genre = described.genre;
        pad.outputBus = 0;
        pad.samplePath = {};
        for (int h = 0; h < 4; ++h)
            pad.envelope[h] = h == 3 ? 1.0f : 0.0f;
        pad.latent = factory_default::latentFromSeed (described.seed);
        // Variation 0 keeps the latent exactly: the kit sounds the same from every run.
        auto& slot = pad.slots[(size_t) pad.activeSlot.load()];
        if (! model.generate (slot, pad.latent, 0.0f, ModelIndex::forInstrument (described.instrument, described.genre)))
        {
            error = kit.name + ": generation failed for " + InstrumentNames[described.instrument];
            return false;
        }
        setParameter (p, ParamIndex::pad (ParamIndex::pan, i), (float) described.pan);
        setParameter (p, ParamIndex::pad (ParamIndex::pitch, i), described.pitch);
        setParameter (p, ParamIndex::pad (ParamIndex::low, i), described.low);
        setParameter (p, ParamIndex::pad (ParamIndex::high, i), described.high);
        setParameter (p, ParamIndex::pad (ParamIndex::choke, i), (float) described.choke);
    }
    setParameter (p, ParamIndex::seqSwing, (float) kit.swing);

    auto& seq = p.sequencer;
    seq.hostSync = false;
    seq.setRate (kit.rateIndex);
    seq.setLength (kit.length);
    for (int s = 0; s < Sequencer::maxSteps; ++s)
        for (int i = 0; i < numPads; ++i)
        {
            auto& cell = seq.grid[s][i];
            cell = StepCell();
            if (s < kit.length && kit.pads[(size_t) i].velocities[(size_t) s] > 0)
            {
                cell.on = true;
                cell.velocity = kit.pads[(size_t) i].velocities[(size_t) s];
            }
        }
    for (int i = 0; i < numPads; ++i)
        for (const auto& roll : kit.pads[(size_t) i].rolls)
        {
            auto& cell = seq.grid[roll.step][i];
            cell.repeatTimes = roll.times;
            cell.repeatRate = roll.rate;
            cell.repeatVelocity = roll.shape;
        }

    p.parameters.currentPreset = PresetInfo (kit.name, kit.relativePath(), {}, kit.bpm, true);
    p.parameters.presetBpm = kit.bpm;
    return levelKit (p, kit, error);
}

// The description file in the source tree.
inline juce::File descriptionFile (const juce::File& sourceRoot) { return sourceRoot.getChildFile ("tools/factory-kits.json"); }

// Writes "Default.pelmora" and every kit of the description into the presets
// folder; false, with a reason, at the first fault.
inline bool writeAll (const juce::File& container, const juce::File& description, const juce::File& presetsFolder,
                      juce::String& error)
{
    std::vector<KitSpec> kits;
    if (! description.existsAsFile())
    {
        error = "no kit description " + description.getFullPathName();
        return false;
    }
    if (! parse (description.loadFileAsString(), kits, error))
    {
        error = description.getFileName() + ": " + error;
        return false;
    }
    auto model = factory_default::loadModel (container, error);
    if (model == nullptr)
        return false;
    presetsFolder.createDirectory();
    if (! factory_default::write (*model, presetsFolder.getChildFile ("Default.pelmora"), error))
        return false;
    for (const auto& kit : kits)
    {
        PelmoraAudioProcessor p;
        if (! build (*model, kit, p, error) || ! factory_default::writePreset (p, presetsFolder.getChildFile (kit.relativePath()), error))
            return false;
    }
    return true;
}
} // namespace factory_kits
