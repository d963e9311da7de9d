// Writes small seed corpora for the fuzz programs with the system's own writers.
#include <JuceHeader.h>
#include "PluginProcessor.h"
#include "TestHelpers.h"

namespace
{
// Creates the folder on each call, so the callers need no set-up of their own. A seed of the same
// name is replaced, which lets the program run again on the same root.
void write (const juce::File& dir, const juce::String& name, const juce::MemoryBlock& data)
{
    dir.createDirectory();
    dir.getChildFile (name).replaceWithData (data.getData(), data.getSize());
}

// Both states come from one processor, so the second file differs from the first by two parameter
// changes: a global one and the choke of the pad with index 2.
void stateSeeds (const juce::File& dir)
{
    PelmoraAudioProcessor p;
    juce::MemoryBlock block;
    p.getStateInformation (block);
    write (dir, "default.state", block);
    testing_helpers::setParam (p, ParamIndex::masterVolume, 1.7f);
    testing_helpers::setParam (p, ParamIndex::pad (ParamIndex::choke, 2), 3.0f);
    p.getStateInformation (block);
    write (dir, "changed.state", block);
}

void sampleSeeds (const juce::File& dir)
{
    PelmoraAudioProcessor p;
    auto& pad = *p.pads[4];
    testing_helpers::loadSample (pad, 600, 0.4f);
    pad.latent.assign (128, 0.25f);
    // The byte count leaves out the terminating null, so the seed ends with the document's last
    // character.
    const auto text = Parameters::createPadXml (pad)->toString();
    write (dir, "pad.sample", juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
}

// A preset written by the system's own writer from a processor whose pads hold
// samples and whose pattern has notes.
void presetSeeds (const juce::File& dir)
{
    PelmoraAudioProcessor p;
    for (int i = 0; i < 8; ++i)
    {
        // The last argument runs from 0.1 for pad 0 to 0.8 for pad 7, so the pads get different
        // samples.
        testing_helpers::loadSample (*p.pads[(size_t) i], 300, 0.1f * (float) (i + 1));
        p.pads[(size_t) i]->latent.assign (128, 0.25f);
    }
    p.pads[2]->outputBus = 4;
    p.pads[5]->setEnvelopeValue (0, 0.2f);
    p.sequencer.grid[0][0].on = true;
    p.sequencer.grid[4][1].on = true;
    p.sequencer.grid[4][1].repeatTimes = 3;
    // A null document leaves the corpus without a kit, and the later seeds are still written.
    if (auto doc = p.parameters.createPresetXml (p, p.parameterTree, false))
    {
        const auto text = doc->toString();
        write (dir, "kit.pelmora", juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    }
}

// Short audio files in every format the import reads; the first byte of a seed
// picks the extension the fuzz program gives the file.
void importSeeds (const juce::File& dir)
{
    dir.createDirectory();
    juce::AudioBuffer<float> sound (2, 300);
    // The second channel has twice the frequency of the first, so the two differ, and the peak
    // stays at 0.8, below full scale.
    for (int i = 0; i < 300; ++i)
        for (int ch = 0; ch < 2; ++ch)
            sound.setSample (ch, i, std::sin ((float) i * 0.05f * (float) (ch + 1)) * 0.8f);

    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    juce::AudioFormat* formats[] = { &wav, &aiff, &flac, &ogg };
    for (int f = 0; f < 4; ++f)
    {
        juce::MemoryBlock block;
        // A writer that is created takes ownership of the stream. If creation fails the stream is
        // still ours, hence the delete below.
        auto* stream = new juce::MemoryOutputStream (block, false);
        // Index 3 is Ogg Vorbis, which gets 16 bits and quality index 4; the other three get 24
        // bits.
        const int bits = f == 3 ? 16 : 24;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            formats[f]->createWriterFor (stream, f == 0 ? 48000.0 : 44100.0, 2, bits, {}, f == 3 ? 4 : 0));
        if (writer == nullptr)
        {
            delete stream;
            continue;
        }
        writer->writeFromAudioSampleBuffer (sound, 0, sound.getNumSamples());
        // Destroying the writer completes the file and flushes the stream into the block, so this
        // has to come before the block is read.
        writer.reset();
        juce::MemoryBlock seed;
        seed.append ("\0", 1);
        // fuzz_import takes this byte modulo 5 as an index into its extensions, whose first four
        // stand in the order of formats: 2 gives .flac. The top bit stays clear, so the import's
        // second argument is false.
        static_cast<char*> (seed.getData())[0] = (char) f;
        seed.append (block.getData(), block.getSize());
        write (dir, "seed" + juce::String (f), seed);
    }
}
// MIDI files written with the framework's own writer: a drum pattern, two tracks.
void midiSeeds (const juce::File& dir)
{
    for (int variant = 0; variant < 2; ++variant)
    {
        juce::MidiFile file;
        file.setTicksPerQuarterNote (variant == 0 ? 960 : 96);
        // Variant 0 gets one track, variant 1 two.
        for (int t = 0; t <= variant; ++t)
        {
            juce::MidiMessageSequence track;
            track.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0);
            for (int step = 0; step < 16; ++step)
            {
                // A step is a quarter of a quarter note: 240 ticks at 960, 24 ticks at 96. The
                // note-off 20 ticks later therefore falls before the next step in both files.
                const double tick = step * file.getTimeFormat() / 4.0;
                // Notes stay within 36 to 45: step 4 of track 0 gives 36 + 12 % 10 = 38. Velocity
                // rises from 40 to 115, inside the MIDI limit of 127.
                const int note = 36 + (step * 3 + t) % 10;
                track.addEvent (juce::MidiMessage::noteOn (10, note, (juce::uint8) (40 + step * 5)), tick);
                track.addEvent (juce::MidiMessage::noteOff (10, note), tick + 20);
            }
            track.updateMatchedPairs();
            file.addTrack (track);
        }
        juce::MemoryOutputStream out;
        file.writeTo (out);
        write (dir, "pattern" + juce::String (variant) + ".mid", out.getMemoryBlock());
    }
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
        return 2;
    juce::ScopedJuceInitialiser_GUI juce;
    // getChildFile also accepts an absolute path, so the argument may be either kind.
    const juce::File root (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    stateSeeds (root.getChildFile ("state"));
    sampleSeeds (root.getChildFile ("sample"));
    presetSeeds (root.getChildFile ("preset"));
    importSeeds (root.getChildFile ("import"));
    midiSeeds (root.getChildFile ("midi"));
    return 0;
}
