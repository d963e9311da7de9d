/*
 * Exercises the processor without a host: a test loads synthetic samples into pads, sets
 * parameters, then sends MIDI through a block or calls the trigger methods directly, and checks
 * the voice list and the rendered samples. Engine owns a prepared processor with no voices, so
 * what a test finds in liveVoices comes from its own triggers. Voices are appended in trigger
 * order, and the tests rely on that when they look at the front, the back or a numbered position.
 * The bypass switch lives in the global settings rather than in the processor, so a guard object
 * has to restore it.
 */
#include <gtest/gtest.h>
#include "PluginProcessor.h"
#include "Settings.h"
#include "TestHelpers.h"

#include <cmath>

using namespace testing_helpers;
using namespace ParamIndex;

namespace
{
struct Engine
{
    explicit Engine (double rate = 44100.0)
    {
        p.prepareToPlay (rate, 64);
        // Voice counts in the tests start from zero, whatever preparation left in the list.
        p.liveVoices.clear();
    }

    // One block of the nine buses with the given MIDI.
    juce::AudioBuffer<float> block (juce::MidiBuffer midi = {}, int numSamples = 64)
    {
        // Nine stereo buses make 18 channels; channels 0 and 1 are the pair the tests read.
        juce::AudioBuffer<float> buffer (18, numSamples);
        buffer.clear();
        p.processBlock (buffer, midi);
        return buffer;
    }

    // Needs at least one live voice. The reference is only good while that voice stays in the
    // list, so read it before rendering past the sample's end.
    Voice& lastVoice() { return p.liveVoices.back(); }

    PelmoraAudioProcessor p;
};

// Holds bypass on for its own lifetime. The destructor also runs when a failed assertion leaves
// the test early, so the setting cannot carry over into later tests.
struct BypassOn
{
    BypassOn() { getSettings().setValue ("bypass", true); }
    ~BypassOn() { getSettings().removeValue ("bypass"); }
};

// The offset is the event's sample position inside the block it is sent with.
juce::MidiBuffer note (int channel, int number, int velocity, int offset = 0)
{
    juce::MidiBuffer m;
    m.addEvent (juce::MidiMessage::noteOn (channel, number, (juce::uint8) velocity), offset);
    return m;
}
} // namespace

TEST (Core, NoteSoundsFromItsSampleOffset)
{
    Engine e;
    // A constant level of 0.5 makes the output show the gains alone: with fade-in and centre pan,
    // output sample 11 should be 0.5 * 1/128 * 0.7071, about 0.00276.
    loadSample (*e.p.pads[0], 1000, 0.5f);
    const auto out = e.block (note (1, 36, 127, 10));
    // The first rendered sample is the start of the fade-in (0), the next 1/128 of it.
    for (int i = 0; i <= 10; ++i)
        ASSERT_EQ (out.getSample (0, i), 0.0f) << i;
    const float centre = std::cos (juce::MathConstants<float>::pi / 4.0f);
    EXPECT_NEAR (out.getSample (0, 11), 0.5f / 128.0f * centre, 1e-6f);
    EXPECT_NEAR (out.getSample (1, 12), 0.5f * 2.0f / 128.0f * centre, 1e-6f);
}

// Each pad gets a sample of a different length, so the length of the new voice tells which pad was
// hit. Note 36 is pad 0 and note 43 is pad 7, whose sample has 1000 + 7 * 100 = 1700 samples.
TEST (Core, OnlyNoteOnsOfThePadRangeTrigger)
{
    Engine e;
    for (int p = 0; p < 8; ++p)
        loadSample (*e.p.pads[(size_t) p], 1000 + 100 * p);

    // A padLength of 0 means that the message must start no voice.
    struct Case { const char* what; juce::MidiMessage message; int padLength; };
    const Case cases[] = {
        { "velocity 0", juce::MidiMessage::noteOn (1, 36, (juce::uint8) 0), 0 },
        { "note 35", juce::MidiMessage::noteOn (1, 35, (juce::uint8) 100), 0 },
        { "note 44", juce::MidiMessage::noteOn (1, 44, (juce::uint8) 100), 0 },
        { "note-off", juce::MidiMessage::noteOff (1, 36, (juce::uint8) 100), 0 },
        { "controller", juce::MidiMessage::controllerEvent (1, 36, 100), 0 },
        { "note 36 on channel 10", juce::MidiMessage::noteOn (10, 36, (juce::uint8) 100), 1000 },
        { "note 43", juce::MidiMessage::noteOn (1, 43, (juce::uint8) 1), 1700 },
    };
    for (const auto& c : cases)
    {
        // Without this, a voice from the case before would be counted again.
        e.p.liveVoices.clear();
        e.p.handleMidiMessage (c.message, false);
        if (c.padLength == 0)
            EXPECT_TRUE (e.p.liveVoices.empty()) << c.what;
        else
        {
            ASSERT_EQ (e.p.liveVoices.size(), 1u) << c.what;
            EXPECT_EQ (e.lastVoice().length, c.padLength) << c.what;
        }
    }
}

// The expected gain is v / 127 * s + (1 - s), with v the velocity limited to 1..127 and s the
// sensitivity as a fraction. Velocity 90 at 50 % gives 90 * 0.5 / 127 + 0.5, about 0.854; at 0 %
// the velocity has no effect.
TEST (Core, VelocityAndSensitivityGiveTheVoiceGain)
{
    Engine e;
    auto& drum = *e.p.pads[4];
    loadSample (drum, 500);
    struct Case { float velSens; int velocity; float gain; };
    const Case cases[] = {
        { 0, 1, 1.0f }, { 0, 127, 1.0f }, { 100, 127, 1.0f }, { 100, 90, 90.0f / 127.0f },
        { 100, 200, 1.0f }, { 100, -5, 1.0f / 127.0f }, { 100, 0, 1.0f / 127.0f }, { 50, 90, 90.0f * 0.5f / 127.0f + 0.5f },
    };
    for (const auto& c : cases)
    {
        setParam (e.p, pad (velSens, 4), c.velSens);
        // Called directly because the out-of-range velocities 200 and -5 cannot arrive as MIDI,
        // and a note-on of velocity 0 starts no voice on that path.
        e.p.triggerPad (drum, c.velocity, false);
        EXPECT_NEAR (e.lastVoice().gain, c.gain, 1e-6f) << c.velSens << " " << c.velocity;
    }
}

TEST (Core, PanIsEqualPowerAndBypassCentres)
{
    struct Case { float pan; bool bypass; float left, right; };
    // Equal power at the centre: both sides get about 0.7071, whose squares add up to 1.
    const float c = std::sqrt (0.5f);
    const Case cases[] = {
        { -100, false, 1.0f, 0.0f }, { 0, false, c, c }, { 100, false, 0.0f, 1.0f },
        { -100, true, c, c }, { 60, true, c, c },
    };
    for (const auto& k : cases)
    {
        // Declared before the engine, so the setting is in place when the processor is built and
        // is removed after the processor is gone.
        std::unique_ptr<BypassOn> bypass (k.bypass ? new BypassOn() : nullptr);
        Engine e;
        loadSample (*e.p.pads[1], 1000, 0.5f);
        setParam (e.p, pad (pan, 1), k.pan);
        const auto out = e.block (note (1, 37, 127));
        // Sample 64 of the voice: inside the fade-in, 0.5 * 63/128 at the mixer.
        const float x = 0.5f * 63.0f / 128.0f;
        EXPECT_NEAR (out.getSample (0, 63), k.left * x, 1e-5f) << k.pan << " " << k.bypass;
        EXPECT_NEAR (out.getSample (1, 63), k.right * x, 1e-5f) << k.pan << " " << k.bypass;
    }
}

TEST (Core, ChokeGroupsReleaseAndReleasedVoicesDecayUntilTheirEnd)
{
    Engine e;
    auto& a = *e.p.pads[0];
    auto& b = *e.p.pads[1];
    auto& free = *e.p.pads[2];
    loadSample (a, 400);
    loadSample (b, 400);
    loadSample (free, 400);
    setParam (e.p, pad (choke, 0), 1);
    setParam (e.p, pad (choke, 1), 1);

    e.p.triggerPad (a, 100, false);
    e.p.triggerPad (free, 100, false);
    e.p.triggerPad (b, 100, false);
    // Kept across the later triggers, so the test depends on liveVoices leaving iterators valid
    // when a voice is appended.
    auto it = e.p.liveVoices.begin();
    EXPECT_TRUE (it->releasing);            // pad 0, choked by pad 1
    EXPECT_FALSE (std::next (it)->releasing); // group 0 is never choked
    EXPECT_FALSE (e.lastVoice().releasing);

    // The list now holds a, free, b, b, so position 2 is the earlier b voice and position 3 the
    // new one.
    e.p.triggerPad (b, 100, false);         // chokes its own earlier voice
    EXPECT_TRUE (std::next (it, 2)->releasing);
    e.p.triggerPad (free, 100, false);      // group 0 chokes nothing
    EXPECT_FALSE (std::next (it, 3)->releasing);
    ASSERT_EQ (e.p.liveVoices.size(), 5u);

    // The release has a time constant of 3 ms, which is 132.3 samples at 44100 Hz. After 132
    // samples the level is therefore close to 1/e.
    e.block ({}, 132);
    EXPECT_NEAR (e.p.liveVoices.front().level, std::exp (-132.0 / (44100.0 * 0.003)), 1e-4);
    EXPECT_NEAR (e.p.liveVoices.front().level, 0.368, 0.002);
    // 132 + 267 = 399 of the 400 samples are played, so all five voices have one sample left.
    e.block ({}, 267);
    EXPECT_EQ (e.p.liveVoices.size(), 5u) << "a releasing voice stays until its last sample";
    e.block ({}, 1);
    EXPECT_TRUE (e.p.liveVoices.empty());
}

TEST (Core, VoicesAfterReleaseAllPlayAtFullLevel)
{
    Engine e;
    auto& drum = *e.p.pads[3];
    loadSample (drum, 2000, 0.5f);
    e.p.triggerPad (drum, 127, false);
    e.p.releaseAllVoices();
    EXPECT_TRUE (e.p.liveVoices.front().releasing);
    e.p.triggerPad (drum, 127, false);
    EXPECT_FALSE (e.lastVoice().releasing);
    // 1000 samples are about 7.6 release time constants, which takes the first voice to roughly
    // 0.0005. With 2000 samples of material neither voice has ended yet.
    e.block ({}, 1000);
    ASSERT_EQ (e.p.liveVoices.size(), 2u);
    EXPECT_LT (e.p.liveVoices.front().level, 0.001f);
    EXPECT_EQ (e.lastVoice().level, 1.0f);
}

TEST (Core, SoloAndMuteSilencePads)
{
    Engine e;
    // One character per pad in pad order, x for silenced. A pad is silenced when it is muted, or
    // when some pad is soloed and it is not.
    auto silenced = [&] {
        juce::String s;
        for (auto& pad : e.p.pads)
            s << (pad->silenced ? "x" : ".");
        return s;
    };
    setParam (e.p, pad (solo, 1), 1);
    EXPECT_EQ (silenced(), "x.xxxxxx");
    setParam (e.p, pad (mute, 1), 1);
    EXPECT_EQ (silenced(), "xxxxxxxx") << "mute wins over solo";
    setParam (e.p, pad (solo, 1), 0);
    EXPECT_EQ (silenced(), ".x......");
    setParam (e.p, pad (mute, 6), 1);
    setParam (e.p, pad (solo, 6), 1);
    EXPECT_EQ (silenced(), "xxxxxxxx");
    // Pad 6 is still both soloed and muted: its solo silences the others and its mute silences
    // itself.
    setParam (e.p, pad (mute, 1), 0);
    EXPECT_EQ (silenced(), "xxxxxxxx");
    setParam (e.p, pad (mute, 6), 0);
    EXPECT_EQ (silenced(), "xxxxxx.x");

    // A silenced pad makes no voice; one already sounding plays on.
    loadSample (*e.p.pads[6], 500);
    loadSample (*e.p.pads[0], 500);
    // Pad 6 is the soloed one, so it gets a voice while pad 0 gets none.
    e.p.triggerPad (*e.p.pads[6], 100, false);
    e.p.triggerPad (*e.p.pads[0], 100, false);
    EXPECT_EQ (e.p.liveVoices.size(), 1u);
    setParam (e.p, pad (solo, 6), 0);
    setParam (e.p, pad (mute, 6), 1);
    e.block ({}, 10);
    EXPECT_EQ (e.p.liveVoices.size(), 1u);
    EXPECT_EQ (e.p.liveVoices.front().position, 10);
}

TEST (Core, EmptyBlocksAndSimultaneousNotes)
{
    Engine e;
    loadSample (*e.p.pads[0], 1000);
    e.p.triggerPad (*e.p.pads[0], 100, false);

    auto midi = note (1, 36, 100, 0);
    // With zero samples not even offset 0 lies inside the block: the note starts nothing and the
    // live voice does not advance.
    e.p.process (nullptr, Core::maxBuses, 0, midi);
    ASSERT_EQ (e.p.liveVoices.size(), 1u);
    EXPECT_EQ (e.p.liveVoices.front().position, 0);

    e.p.liveVoices.clear();
    // The buffer still holds the first note at offset 0, so this makes two on the same sample;
    // both must sound.
    midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 64); // outside the block
    e.block (midi);
    EXPECT_EQ (e.p.liveVoices.size(), 2u);
}

TEST (Core, OfflineRenderMixesOneSequenceIntoOnePair)
{
    Engine e;
    auto& a = *e.p.pads[0];
    auto& b = *e.p.pads[5];
    loadSample (a, 3000, 0.5f);
    loadSample (b, 3000, 0.25f);
    b.outputBus = 4; // every bus goes into the one pair
    setParam (e.p, pad (pan, 0), -100);
    setParam (e.p, pad (pan, 5), 100);

    juce::MidiMessageSequence seq;
    seq.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 127), 100.0 / 44100.0);
    // A fractional position: 200.4 samples starts the voice at sample 200.
    seq.addEvent (juce::MidiMessage::noteOn (1, 41, (juce::uint8) 127), 200.4 / 44100.0);
    seq.addEvent (juce::MidiMessage::noteOff (1, 36), 300.0 / 44100.0);

    juce::AudioBuffer<float> out (2, 4000), again (2, 4000);
    // Renders 1000 samples although both voices last 3000, so they are cut off while sounding.
    // That is what gives the second render something it could wrongly pick up.
    e.p.renderSequence (out.getArrayOfWritePointers(), 1000, seq);
    EXPECT_TRUE (e.p.liveVoices.empty());
    // Offline triggers render like live ones: sample 1 of each voice is 1/128 into its fade-in.
    EXPECT_EQ (out.getSample (0, 100), 0.0f);
    EXPECT_NEAR (out.getSample (0, 101), 0.5f / 128.0f, 1e-6f);
    EXPECT_EQ (out.getSample (1, 200), 0.0f);
    EXPECT_NEAR (out.getSample (1, 201), 0.25f / 128.0f, 1e-6f);
    // Pad 0 is 101 samples into its fade-in here, about 0.395; pad 5 is panned hard right and adds
    // nothing on this side.
    EXPECT_NEAR (out.getSample (0, 201), 0.5f * 101.0f / 128.0f, 1e-6f);

    // Voices still sounding at the end of a render do not leak into the next.
    e.p.renderSequence (again.getArrayOfWritePointers(), 1000, seq);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ (out.getSample (ch, i), again.getSample (ch, i)) << ch << " " << i;
}
