#include <gtest/gtest.h>
#include "PluginProcessor.h"
#include "TestHelpers.h"

using namespace testing_helpers;
using Layout = juce::AudioProcessor::BusesLayout;

namespace
{
// Makes one output bus per set, in the given order. A disabled set still counts as a bus, so the
// bus count does not depend on the channels.
Layout outputs (std::vector<juce::AudioChannelSet> sets, int inputs = 0)
{
    Layout l;
    for (auto& s : sets)
        l.outputBuses.add (s);
    for (int i = 0; i < inputs; ++i)
        l.inputBuses.add (juce::AudioChannelSet::stereo());
    return l;
}

// Puts a stereo bus first and eight copies of the given set after it. The first bus stays stereo
// even when the others are disabled, so a test that wants it off has to overwrite element 0.
std::vector<juce::AudioChannelSet> nine (juce::AudioChannelSet others)
{
    std::vector<juce::AudioChannelSet> v { juce::AudioChannelSet::stereo() };
    for (int i = 0; i < 8; ++i)
        v.push_back (others);
    return v;
}

juce::MemoryBlock stateOf (PelmoraAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}
} // namespace

TEST (Processor, IdentityAndBuses)
{
    PelmoraAudioProcessor p;
    EXPECT_EQ (p.getName(), "Pelmora");
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_EQ (p.getTotalNumInputChannels(), 0);
    // Stops the test on a wrong count, because the lines below dereference buses 0 to 8.
    ASSERT_EQ (p.getBusCount (false), 9);
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Master");
    EXPECT_EQ (p.getBus (false, 8)->getName(), "Bus 8");
    for (int b = 0; b < 9; ++b)
        EXPECT_EQ (p.getBus (false, b)->getCurrentLayout(), juce::AudioChannelSet::stereo());
}

TEST (Processor, BusLayoutRule)
{
    PelmoraAudioProcessor p;
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto mono = juce::AudioChannelSet::mono();
    const auto off = juce::AudioChannelSet::disabled();
    struct Case { const char* what; Layout layout; bool accepted; };
    // The accepted rows have one or nine outputs, a first bus that is stereo or disabled, and no
    // input. Two stereo outputs are refused for their number alone.
    const Case cases[] = {
        { "one stereo output", outputs ({ stereo }), true },
        { "nine stereo outputs", outputs (nine (stereo)), true },
        { "nine with some disabled", outputs (nine (off)), true },
        { "disabled master", outputs ({ off }), true },
        { "mono output", outputs ({ mono }), false },
        { "two outputs", outputs ({ stereo, stereo }), false },
        { "an input bus", outputs ({ stereo }, 1), false },
        { "nine with a mono one", outputs (nine (mono)), false },
    };
    for (auto& c : cases)
        EXPECT_EQ (p.isBusesLayoutSupported (c.layout), c.accepted) << c.what;
}

TEST (Processor, StateRoundTripAndRejectedBlocks)
{
    PelmoraAudioProcessor a;
    setParam (a, ParamIndex::masterVolume, 1.5f);
    setParam (a, ParamIndex::pad (ParamIndex::pan, 3), -40.0f);
    const auto block = stateOf (a);
    ASSERT_GT (block.getSize(), 9u);
    const auto* bytes = static_cast<const char*> (block.getData());
    EXPECT_EQ (juce::String (bytes, 4), "VC2!");
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);
    EXPECT_FALSE (juce::String (bytes + 8).containsChar ('\n'));

    PelmoraAudioProcessor b;
    b.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_FLOAT_EQ (b.param (ParamIndex::masterVolume), 1.5f);
    EXPECT_FLOAT_EQ (b.param (ParamIndex::pad (ParamIndex::pan, 3)), -40.0f);
    EXPECT_TRUE (b.parameters.modified); // a's changed parameters were never saved as a preset

    // Blocks that do not count leave the state alone.
    auto bad = [&] (juce::MemoryBlock m) {
        PelmoraAudioProcessor c;
        setParam (c, ParamIndex::masterVolume, 0.25f);
        c.setStateInformation (m.getData(), (int) m.getSize());
        return c.param (ParamIndex::masterVolume);
    };
    EXPECT_FLOAT_EQ (bad (juce::MemoryBlock (block.getData(), 8)), 0.25f);
    auto wrongMagic = block;
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    EXPECT_FLOAT_EQ (bad (wrongMagic), 0.25f);
    auto zeroLength = block;
    juce::ByteOrder::littleEndianInt (static_cast<char*> (zeroLength.getData()) + 4);
    std::memset (static_cast<char*> (zeroLength.getData()) + 4, 0, 4);
    EXPECT_FLOAT_EQ (bad (zeroLength), 0.25f);
    juce::MemoryOutputStream garbage;
    garbage.writeInt (0x21324356);
    garbage.writeInt (10);
    garbage.write ("<<not xml!", 10);
    garbage.writeByte (0);
    EXPECT_FLOAT_EQ (bad (garbage.getMemoryBlock()), 0.25f);

    // A block that stops inside a multi-byte UTF-8 sequence is not read past its end
    // (and this one is no XML).
    juce::MemoryOutputStream cut;
    cut.writeInt (0x21324356);
    cut.writeInt (6);
    cut.write ("<a b=\xf4", 6);
    EXPECT_FLOAT_EQ (bad (cut.getMemoryBlock()), 0.25f);

    // A state whose name holds a Latin-1 byte is read, the byte as a replacement character.
    const std::string latin1 = "<Pelmora name=\"Caf\xe9\"><Parameters><PARAM id=\"MASTER_VOLUME\" value=\"0.6\"/>"
                               "</Parameters></Pelmora>";
    juce::MemoryOutputStream named;
    named.writeInt (0x21324356);
    named.writeInt ((int) latin1.size());
    named.write (latin1.data(), latin1.size());
    named.writeByte (0);
    PelmoraAudioProcessor c;
    c.setStateInformation (named.getData(), (int) named.getDataSize());
    EXPECT_FLOAT_EQ (c.param (ParamIndex::masterVolume), 0.6f);
    EXPECT_EQ (c.parameters.currentPreset.name, juce::String::fromUTF8 ("Caf\xef\xbf\xbd"));
}

TEST (Processor, FollowsTheHostTransport)
{
    PelmoraAudioProcessor p;
    FakePlayHead head;
    p.setPlayHead (&head);
    p.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (18, 64);
    juce::MidiBuffer midi;

    // Stopped host: tempo still stored, a free-running sequencer keeps running.
    head.info.setBpm (133.0);
    head.info.setIsPlaying (false);
    p.sequencer.start (true);
    p.processBlock (buffer, midi);
    EXPECT_DOUBLE_EQ (p.parameters.hostBpm, 133.0);
    EXPECT_TRUE (p.sequencer.playing);
    p.sequencer.stop();

    // Host starts with sync on: the sequencer starts from the first step. After the
    // block it has moved on from the host position by one block at the host tempo.
    const double block = 64 * 133.0 / 60.0 / 48000.0;
    p.sequencer.hostSync = true;
    head.info.setIsPlaying (true);
    head.info.setPpqPosition (4.0);
    p.processBlock (buffer, midi);
    EXPECT_TRUE (p.sequencer.playing);
    EXPECT_TRUE (p.parameters.hostPlaying);
    EXPECT_NEAR (p.sequencer.position, 4.0 + block, 1e-9);
    EXPECT_EQ (p.sequencer.stepCounter, 17); // re-aligned to step 16, which then fired

    // A jump while both play re-aligns the sequencer to the host.
    head.info.setPpqPosition (12.0);
    p.processBlock (buffer, midi);
    EXPECT_NEAR (p.sequencer.position, 12.0 + block, 1e-9);
    // Position 12.0 at four steps per quarter note is step 48, and firing it leaves the counter at
    // 49.
    EXPECT_EQ (p.sequencer.stepCounter, 49);

    // Host stops with sync off: the sequencer keeps running.
    p.sequencer.hostSync = false;
    head.info.setIsPlaying (false);
    p.processBlock (buffer, midi);
    EXPECT_FALSE (p.parameters.hostPlaying);
    EXPECT_TRUE (p.sequencer.playing);

    // With sync on, the host stopping stops the sequencer.
    p.sequencer.hostSync = true;
    // Plays one block first, so that the next one sees the host change from playing to stopped
    // while sync is on.
    head.info.setIsPlaying (true);
    p.processBlock (buffer, midi);
    head.info.setIsPlaying (false);
    p.processBlock (buffer, midi);
    EXPECT_FALSE (p.sequencer.playing);
    // The play head is declared after the processor and so destroyed before it; clearing the
    // pointer keeps the processor from outliving what it points to.
    p.setPlayHead (nullptr);
}

TEST (Processor, VoicesOnDisabledBusesEndAndNeverPileUp)
{
    PelmoraAudioProcessor p;
    // Only "Master" enabled, as in the standalone program.
    Layout layout = outputs (nine (juce::AudioChannelSet::disabled()));
    ASSERT_TRUE (p.setBusesLayout (layout));
    p.prepareToPlay (44100.0, 64);
    // Note 38 below plays this pad, as note 36 plays pad 0. Its bus 3 is one of the disabled ones.
    auto& pad = *p.pads[2];
    loadSample (pad, 300);
    pad.outputBus = 3;

    juce::AudioBuffer<float> buffer (2, 64);
    size_t most = 0;
    for (int block = 0; block < 40; ++block)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 38, (juce::uint8) 100), 0);
        p.processBlock (buffer, midi);
        most = std::max (most, p.liveVoices.size());
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), 0.0f);
    }
    // A 300-sample voice triggered every 64 samples: at most five overlap.
    EXPECT_LE (most, 5u);

    // A disabled master bus is handled without dividing by its channel count.
    auto allOff = nine (juce::AudioChannelSet::disabled());
    allOff[0] = juce::AudioChannelSet::disabled();
    ASSERT_TRUE (p.setBusesLayout (outputs (allOff)));
    juce::AudioBuffer<float> empty (0, 64);
    juce::MidiBuffer midi;
    p.processBlock (empty, midi);
}

TEST (Processor, BusThreeSoundsOnlyOnItsPair)
{
    PelmoraAudioProcessor p;
    p.prepareToPlay (44100.0, 64);
    auto& pad = *p.pads[0];
    loadSample (pad, 1000);
    pad.outputBus = 3;
    juce::AudioBuffer<float> buffer (18, 64);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 127), 0);
    p.processBlock (buffer, midi);
    for (int ch = 0; ch < 18; ++ch)
    {
        const float mag = buffer.getMagnitude (ch, 0, 64);
        // Bus b occupies channels 2b and 2b + 1, so bus 3 is 6 and 7. The others must be exactly
        // zero, which also catches a copy leaking into the master pair.
        if (ch == 6 || ch == 7)
            EXPECT_GT (mag, 0.1f) << ch;
        else
            EXPECT_EQ (mag, 0.0f) << ch;
    }
}
