// Hosts construct a processor just to query it, so start-up must stay fast with a
// well-filled library: 200 presets (the factory default among them) and 500
// pad-sample files, each of realistic size.
#include <JuceHeader.h>
#include <benchmark/benchmark.h>
#include "DataFolders.h"
#include "PluginProcessor.h"
#include "Tables.h"

namespace
{
juce::String base64Of (const std::vector<char>& bytes)
{
    return juce::Base64::toBase64 (bytes.data(), bytes.size());
}

// The caller owns the returned element: writePreset hands it to its root, and fillLibrary holds it
// in a unique_ptr. The index also picks the instrument name, and callers keep it within 0 to 7.
juce::XmlElement* makePad (int index, juce::Random& random)
{
    auto* pad = new juce::XmlElement ("Pad");
    pad->setAttribute ("index", index);
    pad->setAttribute ("instrument", InstrumentNames[index]);
    pad->setAttribute ("genre", GenreNames[0]);
    // The sizes matter more than the content, which is random. The sample's 32768 bytes become
    // 43692 base64 characters, so the eight pads' samples alone make a preset about 350 KB.
    std::vector<char> latent (512), rms (64 * 4), sample (16384 * 2);
    for (auto* v : { &latent, &rms, &sample })
        for (auto& b : *v)
            b = (char) random.nextInt (256);
    pad->setAttribute ("input", base64Of (latent));
    pad->setAttribute ("rms", base64Of (rms));
    pad->setAttribute ("sample", base64Of (sample));
    pad->setAttribute ("bus", 0);
    for (int e = 0; e < 4; ++e)
    {
        auto* env = pad->createNewChildElement ("Envelope");
        env->setAttribute ("name", EnvelopeHandleNames[e]);
        env->setAttribute ("value", e == 3 ? 1.0 : 0.0);
    }
    return pad;
}

void writePreset (const juce::File& file, const juce::String& name, juce::Random& random)
{
    juce::XmlElement root ("Pelmora");
    root.setAttribute ("name", name);
    root.setAttribute ("bpm", 120.0);
    auto* tree = root.createNewChildElement ("Parameters");
    for (auto& id : ParameterIDs)
    {
        auto* param = tree->createNewChildElement ("PARAM");
        param->setAttribute ("id", id);
        param->setAttribute ("value", 0.0);
    }
    for (int p = 0; p < 8; ++p)
        root.addChildElement (makePad (p, random));
    auto* seq = root.createNewChildElement ("Sequencer");
    seq->setAttribute ("rate", "1/16");
    seq->setAttribute ("length", 16);
    for (int s = 0; s < 16; ++s)
        for (int p = 0; p < 8; ++p)
        {
            // Every step and pad gets an element whether it sounds or not: 16 * 8 = 128 notes, of
            // which 32 are on.
            auto* note = seq->createNewChildElement ("Note");
            note->setAttribute ("step", s);
            note->setAttribute ("index", p);
            note->setAttribute ("on", (s + p) % 4 == 0 ? 1 : 0);
            note->setAttribute ("velocity", 90);
            note->setAttribute ("repeat_times", 1);
            note->setAttribute ("repeat_velocity", "Constant");
            note->setAttribute ("repeat_rate", "Sync");
        }
    // The preset may belong in a subfolder that does not exist yet, such as one of the "Kits"
    // folders.
    file.getParentDirectory().createDirectory();
    root.writeTo (file);
}

void fillLibrary()
{
    // The benchmark library may call the benchmark function several times while it settles on an
    // iteration count, and the files need writing only once.
    static bool done = false;
    if (done)
        return;
    done = true;
    juce::Random random (7);
    writePreset (FactoryPresetsFolder.getChildFile ("Default.pelmora"), "Default", random);
    // Together with Default this makes 50 factory presets, the numbered ones spread over the five
    // folders "Kits 0" to "Kits 4". The 150 user presets below bring the total to 200.
    for (int i = 1; i < 50; ++i)
        writePreset (FactoryPresetsFolder.getChildFile ("Kits " + juce::String (i % 5)).getChildFile ("F" + juce::String (i) + ".pelmora"),
                     "Factory " + juce::String (i), random);
    for (int i = 0; i < 150; ++i)
        writePreset (UserPresetsFolder.getChildFile ("U" + juce::String (i) + ".pelmora"), "User " + juce::String (i), random);
    SamplesFolder.createDirectory();
    for (int i = 0; i < 500; ++i)
    {
        std::unique_ptr<juce::XmlElement> pad (makePad (i % 8, random));
        const auto file = SamplesFolder.getChildFile ("Kick_" + juce::String (i) + ".sample");
        pad->writeTo (file);
        // Random times within a span of about eleven and a half days, so the order by date differs
        // from the order of creation.
        file.setLastModificationTime (juce::Time (1700000000000 + (juce::int64) random.nextInt (1000000) * 1000));
    }
}

void ProcessorConstructAndDestroy (benchmark::State& state)
{
    fillLibrary();
    {
        // One processor is built and destroyed before timing, so that costs paid only by the first
        // in the process stay out of the result.
        PelmoraAudioProcessor warmUp;
    }
    for (auto _ : state)
    {
        auto p = std::make_unique<PelmoraAudioProcessor>();
        benchmark::DoNotOptimize (p.get());
        // Destroyed explicitly inside the loop, as the measured time is meant to cover both ends
        // of a processor's life.
        p.reset();
    }
}
BENCHMARK (ProcessorConstructAndDestroy)->Unit (benchmark::kMillisecond)->MinTime (2.0);
} // namespace
