/*
 * Checks how a pad takes in sound files and writes them out again, by running a real processor
 * against files made by sox and numpy rather than by the code under test. An import test makes a
 * fixture in the scratch folder, passes it to importSample and compares the pad's slot with an
 * independent decode or measurement. An export test fills pads with repeatable noise, calls
 * exportToFile or exportFiles and reads the WAVs back. The tests share the data root, the Exports
 * folder and the settings, so helpers undo what they change there and counts start from a deleted
 * folder. PELMORA_DATA_ROOT has to be set before scratch() is used.
 */
#include <gtest/gtest.h>
#include "DataFolders.h"
#include "FakeModel.h"
#include "PluginProcessor.h"
#include "Settings.h"
#include "TestHelpers.h"

#include <algorithm>
#include <cmath>

using namespace testing_helpers;
using namespace ParamIndex;

namespace
{
// The folder is shared by the tests of one run and is not emptied between them, so fixtures need
// file names of their own. A test that counts files, such as the one with the numpy tones, works
// in a subfolder and clears that first.
juce::File scratch()
{
    auto dir = juce::File (std::getenv ("PELMORA_DATA_ROOT")).getChildFile ("import-fixtures");
    dir.createDirectory();
    return dir;
}

// Runs sox with the given arguments (no shell); false when it failed.
bool sox (const juce::StringArray& args)
{
    // -D turns off sox's dither, so the same arguments give the same samples and no random noise
    // is added when the bit depth is reduced.
    juce::StringArray command { "sox", "-D" };
    command.addArray (args);
    juce::ChildProcess process;
    if (! process.start (command))
        return false;
    // Drains the output before waiting, because a child that fills its pipe would stall. This read
    // lasts until the child closes its output, so the 30 seconds below count from then.
    process.readAllProcessOutput();
    return process.waitForProcessToFinish (30000) && process.getExitCode() == 0;
}

// Lets a test write the arguments as a plain braced list. The call at the end passes a StringArray
// and so reaches the overload above, not this one again.
bool sox (std::initializer_list<juce::String> args)
{
    juce::StringArray a;
    for (const auto& s : args)
        a.add (s);
    return sox (a);
}

// The file's first channel as sox itself decodes it, as floats.
std::vector<float> soxDecode (const juce::File& file)
{
    // The whole file name is kept, extension included, so tone.aiff and tone.flac decode to
    // different raw files instead of overwriting each other.
    const auto raw = scratch().getChildFile (file.getFileName() + ".f32");
    // "remix 1" keeps channel one alone and f32 output has no header, so the byte count divided by
    // four is the number of samples. On failure the result is empty, which callers catch by
    // asserting the size.
    if (! sox ({ file.getFullPathName(), "-t", "f32", "-e", "floating-point", raw.getFullPathName(), "remix", "1" }))
        return {};
    juce::MemoryBlock data;
    raw.loadFileAsData (data);
    std::vector<float> out (data.getSize() / sizeof (float));
    std::memcpy (out.data(), data.getData(), out.size() * sizeof (float));
    return out;
}

// A 32-bit float WAV written by numpy (not by the framework's writer): a 440 Hz
// tone at half scale with the given values put at the given sample positions.
bool numpyFloatWav (const juce::File& file, int rate, int numSamples, const std::vector<std::pair<int, const char*>>& values)
{
    // The values are Python expressions pasted into the script, which is why they are strings:
    // np.nan or -np.inf can be given as easily as 3.0. The pair (100, "np.nan") becomes the line
    // x[100] = np.float32(np.nan), run after the tone is made and before it is turned into bytes.
    juce::String placed;
    for (const auto& [at, value] : values)
        placed << "x[" << at << "] = np.float32(" << value << ")\n";
    // Builds the RIFF chunks by hand. Format code 3 is IEEE float, followed by one channel, the
    // rate, rate * 4 bytes per second, 4 bytes per frame and 32 bits. The samples are stored as
    // they are, with no clipping or clean-up on the way to the importer.
    const juce::String script = "import struct, sys\n"
                                "import numpy as np\n"
                                "path, rate, n = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])\n"
                                "x = (0.5 * np.sin(2 * np.pi * 440 * np.arange(n) / rate)).astype(np.float32)\n"
                                + placed +
                                "data = x.astype('<f4').tobytes()\n"
                                "fmt = struct.pack('<HHIIHHH', 3, 1, rate, rate * 4, 4, 32, 0)\n"
                                "body = (b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt\n"
                                "        + b'fact' + struct.pack('<II', 4, n) + b'data' + struct.pack('<I', len(data)) + data)\n"
                                "open(path, 'wb').write(b'RIFF' + struct.pack('<I', len(body)) + body)\n";
    juce::ChildProcess process;
    if (! process.start (juce::StringArray { PELMORA_PYTHON, "-c", script, file.getFullPathName(), juce::String (rate),
                                             juce::String (numSamples) }))
        return false;
    const auto output = process.readAllProcessOutput();
    const bool ok = process.waitForProcessToFinish (30000) && process.getExitCode() == 0;
    // Reports the Python output here, since the caller sees nothing but false.
    EXPECT_TRUE (ok) << output;
    return ok && file.existsAsFile();
}

// Runs the numpy fixture script; its output, or "" when it failed.
juce::String importTones (const juce::String& action, const juce::File& dir)
{
    // A run that succeeds without printing also gives "", so an empty result does not tell success
    // from failure. After "write" the caller therefore looks for the files too, and after
    // "measure" it needs JSON that parses.
    juce::ChildProcess process;
    const auto script = juce::File (PELMORA_SOURCE_DIR).getChildFile ("tests/import_tones.py");
    if (! process.start (juce::StringArray { PELMORA_PYTHON, script.getFullPathName(), action, dir.getFullPathName() }))
        return {};
    const auto out = process.readAllProcessOutput();
    return process.waitForProcessToFinish (60000) && process.getExitCode() == 0 ? out : juce::String();
}

// Counts sign changes in channel 0 between from and to, with zero counted as positive. A sine
// crosses twice per cycle, so a tone of f Hz over n samples at rate r gives about 2 * f * n / r,
// which makes the count a cheap pitch check.
int zeroCrossings (const juce::AudioBuffer<float>& b, int from, int to)
{
    int n = 0;
    for (int i = from + 1; i < to; ++i)
        n += (b.getSample (0, i - 1) < 0.0f) != (b.getSample (0, i) < 0.0f);
    return n;
}

// A fresh processor, prepared at 44.1 kHz with blocks of 64, so no pad state carries over from one
// test or loop pass to the next. Pad indices start at 0, while exported names count from 1: pad
// (2) is written as Pad3. References from pad() are valid while the Engine lives.
struct Engine
{
    Engine() { p.prepareToPlay (44100.0, 64); }
    Pad& pad (int i) { return *p.pads[(size_t) i]; }
    PelmoraAudioProcessor p;
};

// Closes any alert the engine showed; returns how many there were.
int dismissAlerts()
{
    // Gives an alert posted to the message queue time to appear before the desktop is searched.
    // The second run below lets the closed ones go away, so the next call does not count them
    // again.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    int found = 0;
    auto& desktop = juce::Desktop::getInstance();
    // Walks from the last component down, so the indices still to be visited stay valid if closing
    // an alert takes it off the desktop.
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
        {
            ++found;
            alert->exitModalState (0);
        }
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    return found;
}
} // namespace

TEST (PadImport, FormatsReadTheirFirstChannelAt44100)
{
    const auto dir = scratch();
    struct Case { const char* name; juce::StringArray format; float tolerance; };
    // The lossless formats must match sox's decode almost exactly. Ogg is lossy and two decoders
    // may round differently, so it gets a wider tolerance.
    const Case cases[] = {
        { "pcm16.wav", { "-b", "16" }, 1e-6f },
        { "pcm24.wav", { "-b", "24" }, 1e-6f },
        { "float32.wav", { "-e", "floating-point", "-b", "32" }, 1e-6f },
        { "tone.aiff", { "-b", "16" }, 1e-6f },
        { "tone.flac", { "-b", "24" }, 1e-6f },
        { "tone.ogg", {}, 2e-3f },
    };
    for (const auto& c : cases)
    {
        const auto file = dir.getChildFile (c.name);
        // The first -r 44100 belongs to the null input (-n), the second to the output, so sox does
        // not resample. The two channels carry 440 Hz and 2500 Hz, so reading the wrong one or
        // mixing them fails the comparison.
        juce::StringArray args { "-r", "44100", "-n", "-r", "44100", "-c", "2" };
        args.addArray (c.format);
        args.addArray (juce::StringArray { file.getFullPathName(), "synth", "0.5", "sine", "440", "sine", "2500", "vol", "0.5" });
        ASSERT_TRUE (sox (args)) << c.name;
        const auto reference = soxDecode (file);
        // Half a second is 22050 samples, more than the 16384 a pad keeps, so the import has to
        // cut. The check also guards the indexing of reference below.
        ASSERT_GE (reference.size(), 16384u) << c.name;

        Engine e;
        auto& pad = e.pad (1);
        e.p.liveVoices.clear();
        pad.importSample (file, false);
        ASSERT_EQ (pad.currentSample().getNumSamples(), 16384) << c.name;
        EXPECT_EQ (pad.source.getNumSamples(), 16384) << c.name;
        EXPECT_EQ (pad.instrument, importedInstrument) << c.name;
        // The half second is cut at the pad's length, so it ends with the import's fade.
        float worst = 0.0f;
        for (int k = 0; k < 16384; ++k)
        {
            // Negative before the fade, then 0 at its first sample. The gain there is still 1 and
            // falls in a straight line to 1 / importFadeLength at sample 16383, so the last sample
            // is close to silent but not forced to zero.
            const int intoFade = k - (16384 - Pad::importFadeLength);
            const float gain = intoFade < 0 ? 1.0f : 1.0f - (float) intoFade / (float) Pad::importFadeLength;
            worst = std::max (worst, std::abs (pad.currentSample().getSample (0, k) - gain * reference[(size_t) k]));
        }
        EXPECT_LE (worst, c.tolerance) << c.name;
        EXPECT_EQ (pad.source.getSample (0, 1000), pad.currentSample().getSample (0, 1000));
    }
}

TEST (PadImport, OtherRatesAndShortFilesAreResampledAndPadded)
{
    const auto dir = scratch();
    Engine e;
    auto& pad = e.pad (0);

    // 48 kHz stereo, 1 s: the left channel's 440 Hz, not the right's 3000 Hz, at 44.1 kHz.
    const auto stereo = dir.getChildFile ("stereo48k.wav");
    ASSERT_TRUE (sox ({ "-r", "48000", "-n", "-r", "48000", "-c", "2", "-b", "16", stereo.getFullPathName(),
                        "synth", "1", "sine", "440", "sine", "3000", "vol", "0.5" }));
    pad.importSample (stereo, false);
    ASSERT_EQ (pad.currentSample().getNumSamples(), 16384);
    // 2 * 440 * 16384 / 44100 is about 327 crossings. The right channel's 3000 Hz would give about
    // 2229, and samples copied without resampling would give about 300, so both mistakes fall far
    // outside the margin of 3.
    EXPECT_NEAR (zeroCrossings (pad.currentSample(), 0, 16384), 2.0 * 440.0 * 16384 / 44100.0, 3.0);
    // A sine of peak 0.5 has an RMS of 0.5 / sqrt (2), about 0.354. The window covers samples 100
    // to 16099, leaving out the resampler's start and the very end, where a cut sound fades.
    EXPECT_NEAR (pad.currentSample().getRMSLevel (0, 100, 16000), 0.5f / std::sqrt (2.0f), 0.01f);

    // 10000 samples at 44.1 kHz: the sound, then silence to 16384.
    const auto shortFile = dir.getChildFile ("short.wav");
    // The "s" suffix makes sox count samples rather than seconds, giving exactly 10000.
    ASSERT_TRUE (sox ({ "-r", "44100", "-n", "-r", "44100", "-c", "1", "-b", "16", shortFile.getFullPathName(),
                        "synth", "10000s", "sine", "440", "vol", "0.5" }));
    const auto reference = soxDecode (shortFile);
    ASSERT_EQ (reference.size(), 10000u);
    pad.importSample (shortFile, false);
    const auto& slot = pad.currentSample();
    ASSERT_EQ (slot.getNumSamples(), 16384);
    float worst = 0.0f;
    // Compared without any fade gain: a sound that fits in the pad is not cut, so its end must
    // stay at full level.
    for (int k = 0; k < 10000; ++k)
        worst = std::max (worst, std::abs (slot.getSample (0, k) - reference[(size_t) k]));
    EXPECT_LT (worst, 1e-6f) << "the sound is kept as it is";
    EXPECT_EQ (slot.getMagnitude (0, 10000, 16384 - 10000), 0.0f) << "then silence";

    // 8 kHz, 0.1 s: 800 samples become about 4410.
    const auto low = dir.getChildFile ("low.wav");
    // 800 samples at 8 kHz last 0.1 s, which is 800 * 44100 / 8000 = 4410 samples at the pad rate.
    ASSERT_TRUE (sox ({ "-r", "8000", "-n", "-r", "8000", "-c", "1", "-b", "16", low.getFullPathName(),
                        "synth", "800s", "sine", "200", "vol", "0.5" }));
    pad.importSample (low, false);
    // Sound must still be there in samples 4000 to 4399, and exact silence must begin by 4460. The
    // 50 samples after 4410 leave room for the resampler's tail.
    EXPECT_GT (pad.currentSample().getMagnitude (0, 4000, 400), 0.1f);
    EXPECT_EQ (pad.currentSample().getMagnitude (0, 4460, 16384 - 4460), 0.0f);
    EXPECT_NEAR (zeroCrossings (pad.currentSample(), 0, 4400), 2.0 * 200.0 * 0.1, 2.0);
}

TEST (PadImport, OtherRatesAreBandLimitedAndKeepLevelAndTime)
{
    // Tones, clicks and pad-rate files from numpy, imported, then measured by numpy again.
    const auto dir = scratch().getChildFile ("tones");
    // Clears old fixtures first, since the number of WAV files found here is later compared with
    // the number of measured cases.
    dir.deleteRecursively();
    ASSERT_TRUE (dir.createDirectory());
    ASSERT_TRUE (importTones ("write", dir).isEmpty());
    const auto files = dir.findChildFiles (juce::File::findFiles, false, "*.wav");
    ASSERT_FALSE (files.isEmpty());

    Engine e;
    auto& pad = e.pad (5);
    for (const auto& file : files)
    {
        pad.importSample (file, false);
        const auto& slot = pad.currentSample();
        ASSERT_EQ (slot.getNumSamples(), 16384) << file.getFileName();
        // The imported slot is saved as raw floats beside its WAV under the same base name, where
        // the measuring step can pick it up.
        ASSERT_TRUE (file.withFileExtension ("f32").replaceWithData (slot.getReadPointer (0), 16384 * sizeof (float)));
    }

    // Output that is empty or not JSON does not parse to an object, so a failed measuring run
    // stops at the null check instead of passing with no cases.
    const auto measures = juce::JSON::parse (importTones ("measure", dir));
    auto* cases = measures.getDynamicObject();
    ASSERT_NE (cases, nullptr);
    EXPECT_EQ (cases->getProperties().size(), files.size());
    // The kind chooses which measurements apply. A kind not known here is a failure, so a new sort
    // of fixture cannot go by unchecked.
    for (const auto& c : cases->getProperties())
    {
        SCOPED_TRACE (c.name.toString());
        const auto kind = c.value["kind"].toString();
        if (kind == "tone")
        {
            EXPECT_NEAR ((double) c.value["level_db"], 0.0, 0.1);
            EXPECT_LE ((double) c.value["rest_db"], -80.0) << "aliases, images and noise";
            // A peak of 0.5 under the fade's last gain, 1 / importFadeLength, can leave at most
            // 0.5 / importFadeLength. The extra 1e-4 is for rounding.
            EXPECT_LE ((double) c.value["last"], 0.5 / Pad::importFadeLength + 1e-4) << "the cut second fades out";
        }
        else if (kind == "alias")
            EXPECT_LE ((double) c.value["left_db"], -80.0);
        else if (kind == "click")
            EXPECT_LE (std::abs ((double) c.value["offset"]), 2.0);
        else if (kind == "copy")
        {
            EXPECT_EQ ((double) c.value["worst"], 0.0) << "a file at the pad rate is taken unchanged";
            EXPECT_LE ((double) c.value["fade_worst"], 1e-6) << "up to the fade of a cut";
        }
        else
            ADD_FAILURE() << kind;
    }
}

TEST (PadImport, UnreadableFilesChangeNothingAndAlert)
{
    // Has the extension of a sound file but holds text, so it exists and fails on its content. The
    // missing.flac below fails earlier, because there is nothing to open.
    const auto fake = scratch().getChildFile ("notes.wav");
    ASSERT_TRUE (fake.replaceWithText ("this is not a sound\n"));
    Engine e;
    auto& pad = e.pad (3);
    loadSample (pad, 1000, 0.25f);
    pad.samplePath = "/lib/OpenHat_1.sample";
    const int instrumentBefore = pad.instrument;
    // Starts from a desktop with no alerts, so the count after each import belongs to that import
    // alone.
    ASSERT_EQ (dismissAlerts(), 0);

    for (const auto& file : { fake, scratch().getChildFile ("missing.flac") })
    {
        // Asks for a reset as well, with the state set up above: a refused import must leave the
        // sample, instrument, path and undo history as they were, and must not leave the pad
        // marked busy.
        pad.importSample (file, true);
        EXPECT_EQ (pad.currentSample().getNumSamples(), 1000);
        EXPECT_EQ (pad.currentSample().getSample (0, 0), 0.25f);
        EXPECT_EQ (pad.instrument, instrumentBefore);
        EXPECT_TRUE (pad.undoHistory.empty());
        EXPECT_EQ (pad.samplePath, "/lib/OpenHat_1.sample");
        EXPECT_FALSE (pad.busy);
        EXPECT_EQ (dismissAlerts(), 1) << file.getFileName();
    }
}

TEST (PadImport, ResetRestoresTheSoundDefaultsOnRequest)
{
    const auto file = scratch().getChildFile ("reset.wav");
    ASSERT_TRUE (sox ({ "-r", "44100", "-n", "-r", "44100", "-c", "1", "-b", "16", file.getFullPathName(), "synth", "0.2", "sine", "440" }));
    // The parameters a reset is expected to touch, each paired by index with a value in its own
    // units. Choke is set separately because it must survive both passes.
    const PadKind kinds[] = { gain, velSens, pan, pitch, low, high };
    const float values[] = { -5.0f, 40.0f, 30.0f, 7.0f, 300.0f, 5000.0f };
    for (bool reset : { false, true })
    {
        Engine e;
        auto& pad = e.pad (6);
        loadSample (pad, 500);
        pad.samplePath = "/lib/Tom_1.sample";
        for (int i = 0; i < 6; ++i)
            setParam (e.p, ParamIndex::pad (kinds[i], 6), values[i]);
        setParam (e.p, ParamIndex::pad (choke, 6), 2);
        const float envelope[] = { 0.1f, 0.2f, 0.3f, 0.8f };
        for (int i = 0; i < 4; ++i)
            pad.setEnvelopeValue (i, envelope[i]);

        pad.importSample (file, reset);
        // A successful import stores exactly one undo step, holding the 500 samples that were
        // there before. The library path is cleared, as the sound no longer comes from that file.
        ASSERT_EQ (pad.undoHistory.size(), 1u);
        EXPECT_EQ (pad.undoHistory.back().buffer.getNumSamples(), 500);
        EXPECT_TRUE (pad.samplePath.isEmpty());
        for (int i = 0; i < 6; ++i)
        {
            auto* param = e.p.getParameter (ParamIndex::pad (kinds[i], 6));
            // getDefaultValue() is normalised to 0..1, so it is converted to the parameter's own
            // units before it is compared with param().
            const float expected = reset ? param->convertFrom0to1 (param->getDefaultValue()) : values[i];
            EXPECT_NEAR (e.p.param (ParamIndex::pad (kinds[i], 6)), expected, 1e-3f) << reset << " " << i;
        }
        // Choke keeps its 2 with and without the reset.
        EXPECT_EQ (e.p.param (ParamIndex::pad (choke, 6)), 2.0f);
        // After a reset the envelope is 0, 0, 0, 1. Without one the four values set above stay as
        // they are.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (pad.envelope[i], reset ? (i == 3 ? 1.0f : 0.0f) : envelope[i]) << reset << " " << i;
    }
}

TEST (PadImportThreads, AGeneratingPadIsNotWritten)
{
    const auto file = scratch().getChildFile ("busy.wav");
    ASSERT_TRUE (sox ({ "-r", "44100", "-n", "-r", "44100", "-c", "1", "-b", "16", file.getFullPathName(), "synth", "0.2", "sine", "440" }));
    // Declared outside the inner block so that it outlives the Engine, which holds a pointer to
    // it.
    FakeModel model;
    {
        Engine e;
        e.p.setModelRunner (&model);
        auto& pad = e.pad (2);
        loadSample (pad, 700, 0.5f);
        // Has to be set before generate(), so that the run stops inside the model. waitForInside()
        // then confirms it is there, and the import below surely meets a pad that is still
        // generating.
        model.held = true;
        pad.generate (false);
        ASSERT_TRUE (model.waitForInside (1));
        pad.importSample (file, true);
        EXPECT_EQ (pad.currentSample().getNumSamples(), 700);
        EXPECT_EQ (pad.source.getNumSamples(), 0);
        EXPECT_NE (pad.instrument, importedInstrument);
        // One undo step in all, although both a generation and an import were asked for: the
        // refused import must not add its own.
        EXPECT_EQ (pad.undoHistory.size(), 1u);
        model.release();
        // Waits for the worker thread to end as well as for the busy flag, so the slot can be read
        // without a race. The 17152 samples show that the generation finished normally despite the
        // import in between.
        ASSERT_TRUE (eventually ([&] { return ! pad.busy && ! pad.isThreadRunning(); }));
        EXPECT_EQ (pad.currentSample().getNumSamples(), 17152);
    }
}

//==============================================================================
namespace
{
// Sets the export bit depth for one scope. The setting is shared by the whole program, so the
// destructor removes it and later tests get the default again. It has to be alive while the export
// runs.
struct BitRate
{
    explicit BitRate (int bits) { getSettings().setValue ("bit-rate", bits); }
    ~BitRate() { getSettings().removeValue ("bit-rate"); }
};

std::unique_ptr<juce::AudioFormatReader> readWav (const juce::String& path)
{
    juce::WavAudioFormat wav;
    // The reader takes over the stream, hence release(). With the flag true, the stream is also
    // deleted if the data is not a WAV, in which case the result is null.
    return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (juce::File (path).createInputStream().release(), true));
}

// Reads the left channel alone, which is the whole of a mono export. Integer files come back
// scaled to floats, so the result can be compared directly with a pad's samples.
std::vector<float> readAll (juce::AudioFormatReader& reader)
{
    juce::AudioBuffer<float> b (1, (int) reader.lengthInSamples);
    reader.read (&b, 0, b.getNumSamples(), 0, true, false);
    return std::vector<float> (b.getReadPointer (0), b.getReadPointer (0) + b.getNumSamples());
}

// loadSample sets the length, then the active slot is overwritten in place. The fixed seed gives
// the same noise on every run, so pads filled this way differ in length but not in content. Values
// stay between -0.9 and 0.9, so integer formats have no reason to clip.
void fillNoise (Pad& pad, int numSamples)
{
    loadSample (pad, numSamples);
    auto& slot = pad.slots[(size_t) pad.activeSlot.load()];
    juce::Random random (11);
    for (int i = 0; i < numSamples; ++i)
        slot.setSample (0, i, random.nextFloat() * 1.8f - 0.9f);
}

// The Exports folder replaced by a plain file, so nothing can be written into it.
struct BlockedExports
{
    BlockedExports()
    {
        // A folder has to be gone before a plain file can take its name.
        ExportsFolder.deleteRecursively();
        ExportsFolder.replaceWithText ("not a folder");
    }
    // Frees the name again, so that later exports can create the folder.
    ~BlockedExports() { ExportsFolder.deleteFile(); }
};
} // namespace

TEST (PadExport, NamesCarryPadInstrumentAndTimeStamp)
{
    Engine e;
    auto& pad = e.pad (2);
    fillNoise (pad, 2000);
    struct Case { int instrument; const char* prefix; };
    // The three prefixes differ, so no name is taken yet when a case makes its first export. That
    // matters because a repeat within one second gets a number such as (2), which would spoil the
    // stamp's length.
    const Case cases[] = { { 2, "Pelmora-Pad3-Closed Hat-" }, { 5, "Pelmora-Pad3-ClaveRim-" }, { 13, "Pelmora-Pad3-Imported-" } };
    for (const auto& c : cases)
    {
        pad.instrument = c.instrument;
        const juce::File file (pad.exportToFile (0));
        ASSERT_TRUE (file.existsAsFile()) << c.prefix;
        EXPECT_EQ (file.getParentDirectory(), ExportsFolder);
        const auto name = file.getFileName();
        EXPECT_TRUE (name.startsWith (c.prefix)) << name;
        EXPECT_TRUE (name.endsWith (".wav")) << name;
        // What is left between prefix and extension is a stamp such as 20250101T093005: eight
        // digits, a T and six digits, 15 characters in all. The length is asserted before the
        // character at index 8 is looked at.
        const auto stamp = name.fromFirstOccurrenceOf (c.prefix, false, false).upToLastOccurrenceOf (".wav", false, false);
        ASSERT_EQ (stamp.length(), 15) << name;
        EXPECT_TRUE (stamp.substring (0, 8).containsOnly ("0123456789") && stamp[8] == 'T'
                     && stamp.substring (9).containsOnly ("0123456789")) << stamp;
        EXPECT_EQ (pad.exportFiles (0).size(), 1);
    }
}

TEST (PadExport, BitDepthsKeepTheSampleWithinTheirPrecision)
{
    Engine e;
    auto& pad = e.pad (4);
    fillNoise (pad, 17152);
    const float* x = pad.currentSample().getReadPointer (0);
    struct Case { int bits; float tolerance; };
    // The tolerance is one step of the integer format, 1/32767 for 16 bits and 1/8388607 for 24.
    // At 32 bits the file holds floats, so the samples must come back exactly.
    for (const Case c : { Case { 16, 1.0f / 32767.0f }, Case { 24, 1.0f / 8388607.0f }, Case { 32, 0.0f } })
    {
        BitRate rate (c.bits);
        const auto path = pad.exportToFile (0);
        auto reader = readWav (path);
        ASSERT_NE (reader, nullptr) << c.bits;
        EXPECT_EQ (reader->numChannels, 1u);
        EXPECT_EQ (reader->sampleRate, 44100.0);
        EXPECT_EQ ((int) reader->bitsPerSample, c.bits);
        const auto back = readAll (*reader);
        ASSERT_EQ (back.size(), 17152u);
        float worst = 0.0f;
        for (size_t k = 0; k < back.size(); ++k)
            worst = std::max (worst, std::abs (back[k] - x[k]));
        EXPECT_LE (worst, c.tolerance) << c.bits;
    }
}

TEST (PadExport, ProcessedExportIsTheRenderAtTheEngineRate)
{
    Engine e;
    // Replaces the 44.1 kHz set by Engine, so the export has to follow the engine's rate and not
    // the pad's.
    e.p.prepareToPlay (48000.0, 64);
    auto& pad = e.pad (0);
    fillNoise (pad, 17152);
    setParam (e.p, ParamIndex::pad (gain, 0), -6.0f);
    BitRate rate (32);
    auto reader = readWav (pad.exportToFile (1));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    const auto back = readAll (*reader);
    // 17152 * 48000 / 44100 is 18668.8, and the expected length is that rounded down.
    ASSERT_EQ (back.size(), 18668u);
    const auto render = pad.renderProcessed (true);
    // Exact equality works because the export was made at 32 bits, which stores the floats without
    // rounding.
    EXPECT_EQ (back, std::vector<float> (render.getReadPointer (0), render.getReadPointer (0) + 18668));
}

TEST (PadExport, ExportsWithinOneSecondKeepEveryFile)
{
    Engine e;
    // Stops the clock, so every export below gets the same time stamp and the names really
    // compete. Months count from 0 in juce::Time, so this is January.
    e.p.parameters.clock = [] { return juce::Time (2025, 0, 1, 9, 30, 5); };
    // Gives each pad its own length, 1000 + p, so a file's length later shows which pad it came
    // from.
    for (int p = 0; p < 8; ++p)
        fillNoise (e.pad (p), 1000 + p);
    auto& pad = e.pad (1);
    pad.instrument = 2;
    BitRate rate (16);

    // Raw, processed and two kit exports, all in the same second: each a file of its own,
    // none written over, the later ones numbered after the first.
    juce::StringArray paths { pad.exportToFile (0), pad.exportToFile (1) };
    paths.addArray (e.p.exportFiles (0));
    paths.addArray (e.p.exportFiles (1));
    // Two single exports and two kits of eight make 18.
    ASSERT_EQ (paths.size(), 18);
    EXPECT_EQ (juce::File (paths[0]).getFileName(), "Pelmora-Pad2-Closed Hat-20250101T093005.wav");
    EXPECT_EQ (juce::File (paths[1]).getFileName(), "Pelmora-Pad2-Closed Hat-20250101T093005(2).wav");
    // Index 3 is the second entry of the first kit, which is pad 1 again. It is the third file to
    // want that name, hence (3).
    EXPECT_EQ (juce::File (paths[2 + 1]).getFileName(), "Pelmora-Pad2-Closed Hat-20250101T093005(3).wav");
    juce::StringArray distinct (paths);
    distinct.removeDuplicates (false);
    EXPECT_EQ (distinct.size(), paths.size());
    for (int i = 0; i < paths.size(); ++i)
    {
        // Maps a position in the list back to its pad. The first two are pad 1, then the kits run
        // from pad 0 to 7: position 11 gives (11 - 2) % 8 = 1, so 1001 samples are expected.
        const int p = i < 2 ? 1 : (i - 2) % 8;
        auto reader = readWav (paths[i]);
        ASSERT_NE (reader, nullptr) << paths[i];
        EXPECT_EQ (reader->lengthInSamples, 1000 + p) << paths[i];
    }
}

TEST (PadExport, KitExportAndFailuresWriteNothingPartial)
{
    Engine e;
    // Pads 3 and 5 are left empty on purpose.
    for (int p : { 0, 1, 2, 4, 6, 7 })
        fillNoise (e.pad (p), 1000 + p);
    EXPECT_EQ (e.pad (3).exportToFile (0), "");

    const auto kit = e.p.exportFiles (1);
    ASSERT_EQ (kit.size(), 8);
    for (int p = 0; p < 8; ++p)
    {
        // A kit result has an entry for each of the eight pads in pad order, with "" where nothing
        // was written, so an index in the list can be used as a pad number.
        if (p == 3 || p == 5)
            EXPECT_EQ (kit[p], "") << p;
        else
        {
            ASSERT_TRUE (kit[p].contains ("-Pad" + juce::String (p + 1) + "-")) << kit[p];
            EXPECT_TRUE (juce::File (kit[p]).existsAsFile()) << p;
        }
    }

    // A bit depth the WAV writer does not take.
    {
        BitRate rate (12);
        // Removes the kit files written above, so the count of 0 below shows that the failed
        // export left nothing behind, not even a partial file.
        ExportsFolder.deleteRecursively();
        EXPECT_EQ (e.pad (0).exportToFile (0), "");
        EXPECT_EQ (ExportsFolder.getNumberOfChildFiles (juce::File::findFiles), 0);
    }
    // A folder that cannot be written.
    {
        BlockedExports blocked;
        EXPECT_EQ (e.pad (0).exportToFile (0), "");
        EXPECT_EQ (e.p.exportFiles (0), juce::StringArray ({ "", "", "", "", "", "", "", "" }));
        // The plain file must still be there: a failed export may not delete it to make way for a
        // folder.
        EXPECT_TRUE (ExportsFolder.existsAsFile());
    }
}

TEST (PadImport, AHeaderClaimingAbsurdSampleSizesIsRefusedAtOnce)
{
    // An AIFF header (found by fuzzing) claiming 6208 bits per sample and 176 million
    // frames: the framework's reader would grind through it for many seconds.
    const unsigned char header[] = { 'F', 'O', 'R', 'M', 0x00, 0x00, 0x07, 0x36, 'A', 'I', 'F', 'F',
                                     'C', 'O', 'M', 'M', 0x00, 0x00, 0x00, 0x12, 0x00, 0x02, 0x0a, 0x7f,
                                     0xd3, 0xff, 0x18, 0x40, 0x40, 0x0e, 0xac, 0x44, 0x00, 0x00, 0x00, 0x00,
                                     0x00, 0x00 };
    juce::MemoryBlock bytes (header, sizeof (header));
    for (int i = 0; i < 160; ++i)
        bytes.append ("\x99", 1);
    const auto file = scratch().getChildFile ("huge.aiff");
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    Engine e;
    auto& pad = e.pad (1);
    loadSample (pad, 500, 0.5f);
    const auto started = juce::Time::getMillisecondCounterHiRes();
    pad.importSample (file, false);
    // The time limit is the point of the test. Refusing the file after grinding through it would
    // satisfy the other checks but not this one.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 2000.0);
    EXPECT_EQ (pad.currentSample().getNumSamples(), 500);
    EXPECT_FALSE (pad.busy);
    EXPECT_EQ (dismissAlerts(), 1);
}

TEST (PadImport, NonFiniteAndHugeSamplesAreMadeFiniteAndLimited)
{
    // Covers values that are not finite, finite ones far beyond the limit, and 3.0, which lies
    // within the limit of 4 and has to pass unchanged.
    const std::vector<std::pair<int, const char*>> placed = {
        { 100, "np.nan" }, { 200, "np.inf" }, { 300, "-np.inf" }, { 400, "1e30" },
        { 500, "-1e30" },  { 600, "3.0" },    { 700, "5.0" },     { 800, "-4.5" },
    };
    // At the pad rate the samples are copied; at 48 kHz they are resampled, and a
    // bad value must not spread over its neighbours.
    for (const int rate : { 44100, 48000 })
    {
        SCOPED_TRACE (rate);
        const auto file = scratch().getChildFile ("nonfinite-" + juce::String (rate) + ".wav");
        // 20000 samples fill the pad at both rates: at 48 kHz they become 20000 * 44100 / 48000 =
        // 18375, still more than 16384, so no padding lowers the audible count.
        ASSERT_TRUE (numpyFloatWav (file, rate, 20000, placed));

        Engine e;
        auto& pad = e.pad (0);
        pad.importSample (file, false);
        const auto& x = pad.currentSample();
        ASSERT_EQ (x.getNumSamples(), 16384);
        bool finite = true;
        int audible = 0;
        for (int k = 0; k < x.getNumSamples(); ++k)
        {
            finite = finite && std::isfinite (x.getSample (0, k)) && std::isfinite (pad.source.getSample (0, k));
            // A half-scale sine is above 0.05 for about 94 percent of the time, roughly 15300 of
            // 16384 samples. Needing more than 14000 allows for the end fade, but fails if one bad
            // value silences a long stretch around it.
            audible += std::abs (x.getSample (0, k)) > 0.05f ? 1 : 0;
        }
        EXPECT_TRUE (finite);
        EXPECT_LE (x.getMagnitude (0, 0, 16384), 4.0f);
        EXPECT_LE (pad.source.getMagnitude (0, 0, 16384), 4.0f);
        EXPECT_GT (audible, 14000);

        if (rate == 44100)
        {
            // Values that are not finite become 0, and larger ones are held at 4 with their sign
            // kept. These exact positions hold at the pad rate alone, since resampling moves and
            // blends samples.
            const std::pair<int, float> expected[] = { { 100, 0.0f }, { 200, 0.0f }, { 300, 0.0f }, { 400, 4.0f },
                                                       { 500, -4.0f }, { 600, 3.0f }, { 700, 4.0f }, { 800, -4.0f } };
            for (const auto& [k, v] : expected)
                EXPECT_EQ (x.getSample (0, k), v) << k;
            // A sample away from the placed values must still be the plain tone, so the clean-up
            // does not alter good input.
            EXPECT_NEAR (x.getSample (0, 1000), 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * 1000.0 / 44100.0), 1e-6);
        }

        // What plays and what is exported is finite too.
        const auto played = pad.renderProcessed (false);
        bool playedFinite = true;
        for (int k = 0; k < played.getNumSamples(); ++k)
            playedFinite = playedFinite && std::isfinite (played.getSample (0, k));
        EXPECT_TRUE (playedFinite);
        BitRate bits (32);
        auto reader = readWav (pad.exportToFile (0));
        ASSERT_NE (reader, nullptr);
        const auto back = readAll (*reader);
        ASSERT_EQ (back.size(), 16384u);
        EXPECT_TRUE (std::all_of (back.begin(), back.end(), [] (float v) { return std::isfinite (v) && std::abs (v) <= 4.0f; }));
    }
}

TEST (PadExport, AnEmptyCutExportsNothing)
{
    Engine e;
    fillNoise (e.pad (0), 4000);
    fillNoise (e.pad (1), 4000);
    struct Case { float start, end; };
    // envelope[0] is where the cut starts and envelope[3] where it ends, as fractions of the
    // sample. An end before the start and an end equal to it both leave nothing to write.
    for (const Case c : { Case { 0.6f, 0.4f }, Case { 0.5f, 0.5f } })
    {
        SCOPED_TRACE (c.start);
        auto& pad = e.pad (0);
        pad.envelope[0] = c.start;
        pad.envelope[3] = c.end;
        ExportsFolder.deleteRecursively();
        EXPECT_EQ (pad.exportToFile (1), "");
        EXPECT_EQ (ExportsFolder.getNumberOfChildFiles (juce::File::findFiles), 0);

        const auto kit = e.p.exportFiles (1);
        ASSERT_EQ (kit.size(), 8);
        EXPECT_EQ (kit[0], "");
        EXPECT_TRUE (juce::File (kit[1]).existsAsFile());
        // Pad 1 is the only other pad with a sample, so exactly one file may appear. The folder
        // was emptied at the start of this pass, which keeps the count from including the pass
        // before.
        EXPECT_EQ (ExportsFolder.getNumberOfChildFiles (juce::File::findFiles), 1);

        // The stored sample is not cut: its export still writes.
        auto reader = readWav (pad.exportToFile (0));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->lengthInSamples, 4000);
    }
}
