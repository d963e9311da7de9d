/*
 * Builds step patterns directly in a processor's sequencer grid, exports them, and reads the files
 * back with programs outside the plugin: a Python script turns MIDI into JSON, and sox turns WAV
 * into raw floats. The import tests run the other way, from MIDI files on disk into the grid. Each
 * test makes its own Engine, so cells and parameters start fresh, but the settings and the exports
 * folder are shared by the process, which is why tests that alter them put them back before they
 * end.
 */
#include <gtest/gtest.h>
#include "DataFolders.h"
#include "PluginProcessor.h"
#include "Settings.h"
#include "TestHelpers.h"

#include <map>
#include <set>
#include <tuple>

using namespace testing_helpers;

namespace
{
const juce::File fixtureTool = juce::File (PELMORA_SOURCE_DIR).getChildFile ("tests/midi_fixtures.py");

// Returns the command's standard output. A command that cannot start or ends with a non-zero exit
// code gives an empty string, the same as one that succeeds and prints nothing, so callers judge
// by the result itself: the JSON object, the file, the frame count.
juce::String run (const juce::StringArray& command)
{
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return {};
    // Read before waiting: a child with much to print would block on a full pipe if nobody emptied
    // it.
    auto out = process.readAllProcessOutput();
    process.waitForProcessToFinish (30000);
    return process.getExitCode() == 0 ? out : juce::String();
}

juce::var dumpMidi (const juce::String& path)
{
    // A failed run leaves empty text, which parses to a void var; the first export test catches
    // that with isObject() before it looks inside.
    return juce::JSON::parse (run ({ PELMORA_PYTHON, fixtureTool.getFullPathName(), "dump", path }));
}

juce::File writeFixture (const juce::String& name)
{
    auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name + ".mid");
    // With any earlier copy gone, the existence check below proves that this run wrote the file.
    file.deleteFile();
    EXPECT_TRUE (run ({ PELMORA_PYTHON, fixtureTool.getFullPathName(), "write", name, file.getFullPathName() })
                     .isEmpty());
    EXPECT_TRUE (file.existsAsFile()) << name;
    return file;
}

// The preset's tempo as the preset loader leaves it: in the preset and in its audio-thread copy.
void setPresetTempo (PelmoraAudioProcessor& p, int bpm)
{
    p.parameters.currentPreset.bpm = bpm;
    p.parameters.presetBpm = bpm;
}

// A processor prepared at 120 bpm. At 48000 Hz a 1/16 step then lasts 0.125 s, or 6000 frames, so
// 16 steps make the 96000 frames the audio tests expect.
struct Engine
{
    explicit Engine (double rate = 48000.0)
    {
        p.prepareToPlay (rate, 512);
        setPresetTempo (p, 120);
    }
    PelmoraAudioProcessor p;
    // Refers into p, so p has to be declared, and thus built, first.
    Sequencer& seq = p.sequencer;
};

// (note, velocity, tick) of every note-on, and the same of every note-off.
using Note = std::tuple<int, int, int>;
struct Notes
{
    std::vector<Note> ons, offs;
    // Stays -1 when the track has no set_tempo event, so a missing tempo cannot pass for a real
    // one.
    int tempo = -1;
    int tempoTick = -1;
};

// Splits the first track's events by type and keeps their file order, which the comparisons depend
// on. The dump must hold at least one track.
Notes notesOf (const juce::var& dump)
{
    Notes n;
    for (auto& e : *dump["tracks"][0].getArray())
    {
        const auto type = e["type"].toString();
        if (type == "set_tempo")
        {
            // MIDI tempo counts microseconds per quarter note: 120 bpm is 60000000 / 120 = 500000.
            n.tempo = e["tempo"];
            n.tempoTick = e["tick"];
        }
        else if (type == "note_on")
            n.ons.emplace_back ((int) e["note"], (int) e["velocity"], (int) e["tick"]);
        else if (type == "note_off")
            n.offs.emplace_back ((int) e["note"], (int) e["velocity"], (int) e["tick"]);
    }
    return n;
}

// Samples of a WAV file as sox reads them, channels interleaved, with sox's own header facts.
struct Wav
{
    int channels = 0, rate = 0, bits = 0;
    juce::int64 frames = 0;
    std::vector<float> samples;
    // Channels alternate within a frame: frame 100, channel 1 of a stereo file is samples[201].
    // The index is not range-checked.
    float at (juce::int64 frame, int channel) const { return samples[(size_t) (frame * channels + channel)]; }
};

Wav readWithSox (const juce::String& path)
{
    Wav w;
    w.channels = run ({ "soxi", "-c", path }).getIntValue();
    w.rate = run ({ "soxi", "-r", path }).getIntValue();
    w.bits = run ({ "soxi", "-b", path }).getIntValue();
    w.frames = run ({ "soxi", "-s", path }).getLargeIntValue();
    // run() returns text, which cannot carry raw sample bytes, so sox writes them to a temporary
    // file.
    auto raw = juce::File::createTempFile (".f32");
    run ({ "sox", path, "-t", "raw", "-e", "floating-point", "-b", "32", "-L", raw.getFullPathName() });
    juce::MemoryBlock data;
    raw.loadFileAsData (data);
    raw.deleteFile();
    // Four bytes per float with both channels counted: 96000 stereo frames give 192000 samples.
    // The bytes are copied unconverted, so the little-endian order asked of sox has to match the
    // host's.
    w.samples.resize (data.getSize() / 4);
    std::memcpy (w.samples.data(), data.getData(), w.samples.size() * 4);
    return w;
}

// Mode 1 gives a MIDI file and mode 0 a WAV. A count other than one is reported here without
// stopping the test; with no path at all the caller gets an empty string.
juce::String exportOne (Sequencer& seq, int mode)
{
    const auto paths = seq.exportFiles (mode);
    EXPECT_EQ (paths.size(), 1);
    return paths.isEmpty() ? juce::String() : paths[0];
}
} // namespace

// The expected ticks follow from 960 per beat: a 1/16 step is 240, pad n plays note 36 + n, and a
// note lasts a sixth of a step. Step 4 on pad 3 is thus note 39 from 960 to 1000.
TEST (PatternMidiExport, ReadBackByAnIndependentParser)
{
    struct Case
    {
        const char* what;
        std::function<void (Engine&)> setUp;
        int tempo;
        std::vector<Note> ons;
        std::vector<Note> offs;
        int end = 3840; // the end-of-track tick: 16 steps of 240
    };
    // Hands back the grid cell itself, so a case can go on to set its repeats.
    auto cell = [] (Engine& e, int step, int pad, int velocity) -> StepCell& {
        auto& c = e.seq.grid[step][pad];
        c.on = true;
        c.velocity = velocity;
        return c;
    };
    const Case cases[] = {
        { "one hit at 1/16", [&] (Engine& e) { cell (e, 0, 0, 90); }, 500000, { { 36, 90, 0 } }, { { 36, 0, 40 } } },
        { "swing 60 moves an odd step", [&] (Engine& e) {
              // Swing 60 puts step 1 at 60% of the 480-tick pair of steps, 288 instead of 240;
              // step 2 stays at 480.
              setParam (e.p, ParamIndex::seqSwing, 60.0f);
              cell (e, 1, 0, 90);
              cell (e, 2, 1, 80);
          },
          500000, { { 36, 90, 288 }, { 37, 80, 480 } }, { { 36, 0, 328 }, { 37, 0, 520 } } },
        { "fading 1/8 repeats on 1/16 steps", [&] (Engine& e) {
              // Three hits share 480 ticks, so they fall 160 apart, and the velocity drops by a
              // third each time: 90, 60, 30.
              auto& c = cell (e, 0, 0, 90);
              c.repeatTimes = 3;
              c.repeatVelocity = 2;
              c.repeatRate = 1;
          },
          500000, { { 36, 90, 0 }, { 36, 60, 160 }, { 36, 30, 320 } }, { { 36, 0, 40 }, { 36, 0, 200 }, { 36, 0, 360 } } },
        { "1/8 steps at 90 bpm", [&] (Engine& e) {
              // 60000000 / 90 is 666666.67, stored as 666666. Rate 0 doubles the step to 480
              // ticks, so the pattern ends at 16 * 480 = 7680.
              setPresetTempo (e.p, 90);
              e.seq.setRate (0);
              cell (e, 1, 7, 127);
          },
          666666, { { 43, 127, 480 } }, { { 43, 0, 560 } }, 7680 },
        { "host tempo under host sync, velocity kept to 127", [&] (Engine& e) {
              // The preset stays at 120 bpm, so a tempo of 600000 (100 bpm) can only have come
              // from the host value.
              e.seq.hostSync = true;
              e.p.parameters.hostBpm = 100.0;
              cell (e, 15, 2, 300);
          },
          600000, { { 38, 127, 3600 } }, { { 38, 0, 3640 } } },
        { "a muted pad is left out", [&] (Engine& e) {
              cell (e, 0, 1, 90);
              cell (e, 0, 2, 91);
              setParam (e.p, ParamIndex::pad (ParamIndex::mute, 2), 1.0f);
          },
          500000, { { 37, 90, 0 } }, { { 37, 0, 40 } } },
        { "a solo leaves the others out", [&] (Engine& e) {
              cell (e, 0, 1, 90);
              cell (e, 4, 3, 91);
              setParam (e.p, ParamIndex::pad (ParamIndex::solo, 3), 1.0f);
          },
          500000, { { 39, 91, 960 } }, { { 39, 0, 1000 } } },
        { "an empty pattern holds the tempo alone", [] (Engine&) {}, 500000, {}, {} },
        { "a 24-step pattern ends after its last step", [&] (Engine& e) {
              e.seq.setLength (24);
              cell (e, 0, 0, 90);
          },
          500000, { { 36, 90, 0 } }, { { 36, 0, 40 } }, 5760 },
        { "a late repeat on the last step keeps its note-off", [&] (Engine& e) {
              // Two hits share 480 ticks, so the second starts at 3600 + 240 = 3840, exactly the
              // pattern's end. Its note-off at 3880 pushes the end of the track there too.
              auto& c = cell (e, 15, 0, 90);
              c.repeatTimes = 2;
              c.repeatRate = 1;
          },
          500000, { { 36, 90, 3600 }, { 36, 90, 3840 } }, { { 36, 0, 3640 }, { 36, 0, 3880 } }, 3880 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Engine e;
        c.setUp (e);
        const auto path = exportOne (e.seq, 1);
        const auto dump = dumpMidi (path);
        // Stops here on a failed dump, because the lines below dereference the track array.
        ASSERT_TRUE (dump.isObject()) << path;
        EXPECT_EQ ((int) dump["format"], 1);
        EXPECT_EQ ((int) dump["ticks_per_beat"], 960);
        ASSERT_EQ (dump["tracks"].size(), 1);
        const auto& events = *dump["tracks"][0].getArray();
        EXPECT_EQ (events.getFirst()["type"].toString(), "set_tempo");
        EXPECT_EQ (events.getLast()["type"].toString(), "end_of_track");
        EXPECT_EQ ((int) events.getLast()["tick"], c.end);
        // The tempo and end-of-track events carry no channel, so the check applies just to events
        // that have one, counted from 0.
        for (auto& ev : events)
        {
            if (ev.hasProperty ("channel"))
            {
                EXPECT_EQ ((int) ev["channel"], 0);
            }
        }

        const auto notes = notesOf (dump);
        EXPECT_EQ (notes.tempo, c.tempo);
        EXPECT_EQ (notes.tempoTick, 0);
        EXPECT_EQ (notes.ons, c.ons);
        EXPECT_EQ (notes.offs, c.offs);
        if (c.ons.empty())
        {
            EXPECT_EQ (events.size(), 2);
        }
    }
}

TEST (PatternMidiExport, FileName)
{
    Engine e;
    e.p.parameters.currentPreset.name = "Kit: one?";
    e.seq.grid[0][0].on = true;
    const juce::File file (exportOne (e.seq, 1));
    EXPECT_EQ (file.getParentDirectory(), ExportsFolder);
    const auto name = file.getFileName();
    EXPECT_TRUE (name.startsWith ("Pelmora-Kit one-")) << name;
    EXPECT_FALSE (name.containsAnyOf (":?")) << name;
    // The last hyphen starts the stamp, whatever the preset name holds: eight digits, a T and six
    // digits make 15 characters, as in 20250101T093005.
    const auto stamp = name.fromLastOccurrenceOf ("-", false, false).upToFirstOccurrenceOf (".", false, false);
    EXPECT_EQ (stamp.length(), 15) << name;
    EXPECT_EQ (stamp[8], 'T') << name;
    EXPECT_TRUE (stamp.removeCharacters ("T").containsOnly ("0123456789")) << name;
    EXPECT_TRUE (name.endsWith (".mid"));
}

TEST (PatternExport, ExportsWithinOneSecondKeepEveryFile)
{
    Engine e;
    // A frozen clock puts the exports in the same second, so their names must collide. juce::Time
    // counts months from 0, hence 01 in the file names.
    e.p.parameters.clock = [] { return juce::Time (2025, 0, 1, 9, 30, 5); };
    e.p.parameters.currentPreset.name = "Groove";
    loadSample (*e.p.pads[0], 2000, 0.5f);
    loadSample (*e.p.pads[1], 2000, 0.25f);
    e.seq.grid[0][0].on = true;
    const auto midi1 = exportOne (e.seq, 1);
    const auto wav1 = exportOne (e.seq, 0);
    // Moving the hit from pad 0 to pad 1 changes the note from 36 to 37 and the level of the
    // sound, so an overwritten first file would show.
    e.seq.grid[0][0].on = false;
    e.seq.grid[0][1].on = true;
    const auto midi2 = exportOne (e.seq, 1);
    const auto wav2 = exportOne (e.seq, 0);

    EXPECT_EQ (juce::File (midi1).getFileName(), "Pelmora-Groove-20250101T093005.mid");
    EXPECT_EQ (juce::File (midi2).getFileName(), "Pelmora-Groove-20250101T093005(2).mid");
    // The number is counted per extension: the first WAV gets none although a MIDI file of that
    // stem exists.
    EXPECT_EQ (juce::File (wav1).getFileName(), "Pelmora-Groove-20250101T093005.wav");
    EXPECT_EQ (juce::File (wav2).getFileName(), "Pelmora-Groove-20250101T093005(2).wav");
    // The first of each still holds its own pattern.
    EXPECT_EQ (notesOf (dumpMidi (midi1)).ons, (std::vector<Note> { { 36, 90, 0 } }));
    EXPECT_EQ (notesOf (dumpMidi (midi2)).ons, (std::vector<Note> { { 37, 90, 0 } }));
    const auto a = readWithSox (wav1), b = readWithSox (wav2);
    EXPECT_EQ (a.frames, 96000);
    EXPECT_EQ (b.frames, 96000);
    EXPECT_GT (std::abs (a.at (100, 0)), 0.1f);
    EXPECT_FALSE (a.samples == b.samples);
}

TEST (PatternAudioExport, LoopLengthFadeAndBitDepth)
{
    // frames is length * 15 / bpm * rate: 16 steps at 120 bpm and 48000 Hz give 96000, and one
    // step at 999 bpm and 8000 Hz gives 120.12, cut to 120.
    struct Case { int bits; int length; int bpm; double rate; juce::int64 frames; };
    const Case cases[] = {
        { 16, 16, 120, 48000.0, 96000 },
        { 24, 16, 120, 48000.0, 96000 },
        { 32, 16, 120, 48000.0, 96000 },
        { 16, 1, 999, 8000.0, 120 }, // shorter than the fade
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.bits) + " bits, " + juce::String (c.frames) + " frames");
        getSettings().setValue ("bit-rate", c.bits);
        Engine e (c.rate);
        setPresetTempo (e.p, c.bpm);
        e.seq.setLength (c.length);
        loadSample (*e.p.pads[0], 200000, 0.5f); // sounds through the whole loop
        e.seq.grid[0][0].on = true;

        const auto w = readWithSox (exportOne (e.seq, 0));
        EXPECT_EQ (w.channels, 2);
        EXPECT_EQ (w.rate, (int) c.rate);
        EXPECT_EQ (w.bits, c.bits);
        ASSERT_EQ (w.frames, c.frames);
        ASSERT_EQ (w.samples.size(), (size_t) c.frames * 2);

        // The fade covers the last 256 frames, or the whole file when it is shorter. The 120-frame
        // case has no steady part to measure, so just its end is checked.
        const auto fade = std::min<juce::int64> (256, c.frames);
        const auto n = c.frames;
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_LT (std::abs (w.at (n - 1, ch)), 0.01f);
            if (fade < n)
            {
                // The voice is steady before the fade; the fade is a straight ramp to 0.
                const float level = w.at (n - fade - 1, ch);
                // Without a real level, a silent file would match the ramp as well.
                ASSERT_GT (level, 0.1f);
                // Steps of 15 from 0 reach 255, the last frame of the fade. The tolerance leaves
                // room for 16-bit rounding, about 0.00003 a step.
                for (juce::int64 j = 0; j < fade; j += 15)
                    EXPECT_NEAR (w.at (n - fade + j, ch), level * (1.0f - (float) j / (float) fade), 2.0e-4f) << j;
            }
        }
    }
    // The setting outlives the Engine and would change the bit depth of later exports.
    getSettings().removeValue ("bit-rate");
}

TEST (PatternAudioExport, HitsMutesAndNoTailsCarriedOver)
{
    Engine e;
    loadSample (*e.p.pads[0], 200000, 0.5f);
    loadSample (*e.p.pads[1], 200000, 0.25f);
    e.seq.grid[4][0].on = true;  // 0.5 s in
    e.seq.grid[15][1].on = true; // rings past the end of the loop
    // Gives the first frame with sound in either channel, or -1 for a silent file.
    auto firstSound = [] (const Wav& w) {
        for (juce::int64 i = 0; i < w.frames; ++i)
            if (w.at (i, 0) != 0.0f || w.at (i, 1) != 0.0f)
                return i;
        return (juce::int64) -1;
    };

    const auto a = readWithSox (exportOne (e.seq, 0));
    // Pad 1 is still ringing when the first export ends, so a voice left over would sound at the
    // start of this one.
    const auto b = readWithSox (exportOne (e.seq, 0));
    EXPECT_NEAR (firstSound (a), 24000, 2);
    EXPECT_TRUE (a.samples == b.samples); // the second starts silent as well

    setParam (e.p, ParamIndex::pad (ParamIndex::mute, 0), 1.0f);
    const auto muted = readWithSox (exportOne (e.seq, 0));
    // With pad 0 muted, the first sound is pad 1 on step 15, at frame 90000.
    EXPECT_NEAR (firstSound (muted), 15 * 6000, 2);
    setParam (e.p, ParamIndex::pad (ParamIndex::mute, 0), 0.0f);
    EXPECT_TRUE (readWithSox (exportOne (e.seq, 0)).samples == a.samples);

    // Pads keep their pan in the loop: pad 1 alone, hard left.
    setParam (e.p, ParamIndex::pad (ParamIndex::mute, 0), 1.0f);
    setParam (e.p, ParamIndex::pad (ParamIndex::pan, 1), -100.0f);
    const auto left = readWithSox (exportOne (e.seq, 0));
    float leftPeak = 0.0f, rightPeak = 0.0f;
    for (juce::int64 i = 0; i < left.frames; ++i)
    {
        leftPeak = std::max (leftPeak, std::abs (left.at (i, 0)));
        rightPeak = std::max (rightPeak, std::abs (left.at (i, 1)));
    }
    EXPECT_GT (leftPeak, 0.1f);
    EXPECT_LT (rightPeak, 1.0e-4f);
    setParam (e.p, ParamIndex::pad (ParamIndex::mute, 0), 0.0f);

    // A bit depth the writer cannot make leaves nothing behind and returns no path.
    getSettings().setValue ("bit-rate", 20);
    // Emptied first, so that a file found afterwards could only come from this export.
    ExportsFolder.deleteRecursively();
    EXPECT_TRUE (e.seq.exportFiles (0).isEmpty());
    EXPECT_TRUE (ExportsFolder.findChildFiles (juce::File::findFiles, false).isEmpty());
    getSettings().removeValue ("bit-rate");
}

TEST (PatternExport, WriteFailuresReturnNoPaths)
{
    // A plain file where the exports folder should be: nothing can be written.
    Engine e;
    e.seq.grid[0][0].on = true;
    loadSample (*e.p.pads[0], 1000);
    ExportsFolder.deleteRecursively();
    ASSERT_TRUE (ExportsFolder.replaceWithText ("in the way"));
    EXPECT_TRUE (e.seq.exportFiles (1).isEmpty());
    EXPECT_TRUE (e.seq.exportFiles (0).isEmpty());
    EXPECT_TRUE (ExportsFolder.deleteFile());
    // With the obstacle gone the same Engine exports again, so a failure leaves no lasting state
    // and the folder is created anew.
    EXPECT_EQ (e.seq.exportFiles (1).size(), 1);
}

namespace
{
using Cell = std::tuple<int, int, int>; // step, pad, velocity

// Looks at all maxSteps steps, not just the pattern's length, so cells past the end are compared
// as well.
std::set<Cell> onCells (const Sequencer& seq)
{
    std::set<Cell> cells;
    for (int s = 0; s < Sequencer::maxSteps; ++s)
        for (int p = 0; p < 8; ++p)
            if (seq.grid[s][p].on)
                cells.insert ({ s, p, (int) seq.grid[s][p].velocity });
    return cells;
}
} // namespace

TEST (PatternMidiImport, FixturesWrittenByMido)
{
    // The same file lands differently by rate: "quarters" hits step 4 at rate 1 but step 2 at rate
    // 0, where steps are twice as long. Its note on step 8 there would be step 16 at rate 1, past
    // the 16 steps, so that row leaves it out.
    struct Case { const char* fixture; int rateIndex; std::set<Cell> expected; };
    const Case cases[] = {
        { "lowest38", 1, { { 0, 2, 100 }, { 4, 7, 70 }, { 12, 3, 55 }, { 12, 2, 30 } } },
        { "quarters", 1, { { 4, 3, 61 }, { 4, 0, 62 } } },
        { "quarters", 0, { { 2, 3, 61 }, { 2, 0, 62 }, { 8, 1, 63 } } },
        { "humanised", 1, { { 0, 0, 100 }, { 4, 1, 101 }, { 8, 2, 102 }, { 12, 3, 103 }, { 15, 4, 104 } } },
        { "humanised", 0, { { 0, 0, 100 }, { 2, 1, 101 }, { 4, 2, 102 }, { 6, 3, 103 }, { 8, 4, 104 }, { 8, 5, 105 } } },
        { "two_tracks_10_12", 1, { { 0, 2, 90 }, { 1, 2, 90 }, { 2, 2, 90 }, { 3, 2, 90 }, { 4, 2, 90 }, { 5, 2, 90 } } },
        { "two_tracks_12_12", 1, { { 0, 0, 90 }, { 1, 0, 90 }, { 2, 0, 90 }, { 3, 0, 90 }, { 4, 0, 90 }, { 5, 0, 90 } } },
        { "conductor_and_drums", 1, { { 0, 0, 90 }, { 1, 1, 90 }, { 2, 2, 90 }, { 3, 3, 90 }, { 4, 4, 90 }, { 5, 5, 90 }, { 6, 6, 90 }, { 7, 7, 90 } } },
        { "unmatched_note_ons", 1, { { 0, 2, 90 }, { 1, 2, 90 }, { 2, 2, 90 }, { 3, 2, 90 } } },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.fixture) + " rate " + juce::String (c.rateIndex));
        Engine e;
        e.seq.setRate (c.rateIndex);
        // Something to clear, and a cell past the length that must stay.
        e.seq.grid[9][6].on = true;
        // Clearing has to reset the repeats as well as switch the cell off: the check at the end
        // wants 1 again.
        e.seq.grid[9][6].repeatTimes = 4;
        e.seq.grid[40][5].on = true;
        e.seq.importMidiPattern (writeFixture (c.fixture).getFullPathName());
        auto expected = c.expected;
        // Step 40 lies beyond the 16 steps; 90 is the velocity a cell has when none was set.
        expected.insert ({ 40, 5, 90 });
        EXPECT_EQ (onCells (e.seq), expected);
        EXPECT_EQ (e.seq.grid[9][6].repeatTimes, 1);
    }
}

TEST (PatternMidiImport, AMillionNoteOnsWithoutNoteOffs)
{
    const auto file = juce::File (std::getenv ("PELMORA_DATA_ROOT")).getChildFile ("note-on-flood.mid");
    constexpr int count = 1000000;
    ASSERT_TRUE (writeNoteOnFlood (file, count));
    std::map<std::pair<int, int>, int> last; // (step, pad) to the velocity of its last note
    // Later notes overwrite earlier ones on the same cell, the rule the import is held to.
    for (int i = 0; i < count; ++i)
        last[{ floodStep (i, count), i % 8 }] = floodVelocity (i);
    std::set<Cell> expected;
    for (const auto& [cell, velocity] : last)
        expected.insert ({ cell.first, cell.second, velocity });
    // 16 steps times 8 pads: the flood reaches every cell of the pattern.
    ASSERT_EQ (expected.size(), 128u);

    Engine e;
    e.seq.importMidiPattern (file.getFullPathName());
    EXPECT_EQ (onCells (e.seq), expected);
    file.deleteFile();
}

TEST (PatternMidiImport, UnusableFilesLeaveThePatternUnchanged)
{
    for (auto* fixture : { "smpte", "division_zero", "zero_tracks", "garbage", "cut_short", "controllers_only",
                           "kick35_groove", "past_the_length", "late_notes" })
    {
        SCOPED_TRACE (fixture);
        Engine e;
        e.seq.grid[0][0].on = true;
        e.seq.grid[5][5].on = true;
        // An unusual velocity shows up a cell that was cleared and set again.
        e.seq.grid[5][5].velocity = 33;
        const auto before = onCells (e.seq);
        e.seq.importMidiPattern (writeFixture (fixture).getFullPathName());
        EXPECT_EQ (onCells (e.seq), before);
    }
    Engine e;
    e.seq.grid[0][0].on = true;
    e.seq.importMidiPattern ("/nonexistent/file.mid");
    e.seq.importMidiPattern ("relative.mid");
    EXPECT_TRUE (e.seq.grid[0][0].on);
}
