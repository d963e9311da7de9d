/*
 * Tests what a pad becomes as XML and as a .sample file, and how the library of such files is
 * kept. A pad is written with Parameters::createPadXml() and read back with readPadXml(), directly
 * or by saving and loading a file; the helpers build and decode the base64 attributes in between.
 * The scan tests fill the samples folder first, let Parameters go through it on its own thread,
 * then wait for that thread and take libraryLock before they check the list. Most tests use a
 * fixture derived from CleanDataRoot; the thread test has none and wipes the folders itself.
 */
#include <gtest/gtest.h>
#include "LibraryTestHelpers.h"
#include "PluginProcessor.h"
#include "TestHelpers.h"

#include <cmath>

using namespace library_helpers;
using testing_helpers::loadSample;

namespace
{
juce::MemoryBlock decode (const juce::String& base64)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE (juce::Base64::convertFromBase64 (out, base64));
    return out.getMemoryBlock();
}

std::vector<int> pcmOf (const juce::XmlElement& e)
{
    const auto bytes = decode (e.getStringAttribute ("sample"));
    std::vector<int> v;
    // Two bytes make a sample, low byte first, and the cast restores the sign: ff ff is -1. An odd
    // byte at the end is left out.
    for (size_t i = 0; i + 1 < bytes.getSize(); i += 2)
        v.push_back ((juce::int16) juce::ByteOrder::littleEndianShort (static_cast<const char*> (bytes.getData()) + i));
    return v;
}

std::vector<float> floatsOf (const juce::String& base64)
{
    const auto bytes = decode (base64);
    std::vector<float> v (bytes.getSize() / 4);
    std::memcpy (v.data(), bytes.getData(), v.size() * 4);
    return v;
}

juce::String pcmBase64 (const std::vector<int>& values)
{
    juce::MemoryOutputStream out;
    for (int v : values)
        out.writeShort ((short) v);
    return juce::Base64::toBase64 (out.getData(), out.getDataSize());
}

void setSamples (Pad& pad, const std::vector<float>& values)
{
    auto& slot = pad.slots[(size_t) pad.activeSlot.load()];
    slot.setSize (1, (int) values.size());
    for (size_t i = 0; i < values.size(); ++i)
        slot.setSample (0, (int) i, values[i]);
}

std::vector<float> latentRamp (float offset)
{
    std::vector<float> v (128);
    for (int i = 0; i < 128; ++i)
        v[(size_t) i] = offset + 0.01f * (float) i;
    return v;
}

struct PadSample : CleanDataRoot {};
struct SampleLibrary : CleanDataRoot {};
} // namespace

TEST_F (PadSample, WritesTheSixteenBitCodeTheRmsEnvelopeAndTheLatent)
{
    PelmoraAudioProcessor p;
    auto& pad = *p.pads[2];

    // Coding table: scale by 32767, truncate toward zero, saturate, non-finite gives 0.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // 0.5 gives 16383.5 and is cut to 16383; 0.99999 gives 32766.67 and is cut to 32766.
    // Saturation stops at -32767, one short of what 16 bits could hold. Infinity counts as
    // non-finite and gives 0, not the largest value.
    const std::vector<std::pair<float, int>> table { { 1.0f, 32767 }, { -1.0f, -32767 }, { 0.5f, 16383 },
                                                     { 1.5f, 32767 }, { -1.5f, -32767 }, { -0.5f, -16383 },
                                                     { 0.99999f, 32766 }, { 0.0f, 0 }, { nan, 0 }, { inf, 0 }, { -inf, 0 } };
    std::vector<float> values;
    for (auto& c : table)
        values.push_back (c.first);
    setSamples (pad, values);
    auto e = Parameters::createPadXml (pad);
    const auto pcm = pcmOf (*e);
    ASSERT_EQ (pcm.size(), table.size());
    for (size_t i = 0; i < table.size(); ++i)
        EXPECT_EQ (pcm[i], table[i].second) << "input " << table[i].first;
    // Fewer than 256 samples: an empty envelope, a full sample.
    ASSERT_TRUE (e->hasAttribute ("rms"));
    // The attribute is there but empty, unlike on a pad without a sample, where it is missing.
    EXPECT_TRUE (e->getStringAttribute ("rms").isEmpty());

    // The envelope of a ramp against a double-precision reference.
    std::vector<float> ramp (1000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = (float) i / 1000.0f;
    setSamples (pad, ramp);
    e = Parameters::createPadXml (pad);
    const auto rms = floatsOf (e->getStringAttribute ("rms"));
    // 1000 / 256 gives 3 windows, though a fourth from 640 to 895 would still fit.
    ASSERT_EQ (rms.size(), 3u);
    for (size_t i = 0; i < rms.size(); ++i)
    {
        // From the second on, a window is centred on a multiple of 256: samples 0 to 255, then 128
        // to 383, then 384 to 639. The first cannot start before the sample, so it shares half its
        // range with the second.
        const size_t start = i == 0 ? 0 : 256 * i - 128;
        double sum = 0.0;
        for (size_t k = start; k < start + 256; ++k)
            sum += (double) ramp[k] * (double) ramp[k];
        // Two roots: the inner one is the RMS, and what is stored is the root of that. An RMS of
        // 0.25 is stored as 0.5.
        EXPECT_NEAR (rms[i], std::sqrt (std::sqrt (sum / 256.0)), 1e-6) << i;
    }
    EXPECT_EQ (pcmOf (*e).size(), 1000u);

    // Attribute order, table texts, latent only while idle, envelope children.
    pad.instrument = 5;
    pad.genre = 0;
    pad.outputBus = 2;
    pad.latent = latentRamp (-0.5f);
    pad.envelope[1] = 0.25f;
    e = Parameters::createPadXml (pad);
    juce::StringArray names;
    for (int i = 0; i < e->getNumAttributes(); ++i)
        names.add (e->getAttributeName (i));
    // The order is part of the check, so adding or moving an attribute in the writer fails here.
    EXPECT_EQ (names.joinIntoString (" "), "index instrument genre input rms sample bus");
    EXPECT_EQ (e->getStringAttribute ("index"), "2");
    EXPECT_EQ (e->getStringAttribute ("instrument"), "Clave/Rim");
    EXPECT_EQ (e->getStringAttribute ("genre"), "Default");
    EXPECT_EQ (e->getStringAttribute ("bus"), "2");
    EXPECT_EQ (floatsOf (e->getStringAttribute ("input")), pad.latent);
    ASSERT_EQ (e->getNumChildElements(), 4);
    EXPECT_EQ (e->getChildElement (1)->getStringAttribute ("name"), "Fade In");
    EXPECT_EQ (e->getChildElement (1)->getStringAttribute ("value"), "0.25");
    EXPECT_EQ (e->getChildElement (3)->getStringAttribute ("value"), "1.0");

    // While a pad generates, its latent is left out of the XML. The flag is set by hand, with no
    // thread behind it, so the test also has to clear it.
    pad.busy = true;
    // Indices outside the tables, above or below, are written as empty text.
    pad.instrument = 40;
    pad.genre = -1;
    EXPECT_FALSE (Parameters::createPadXml (pad)->hasAttribute ("input"));
    EXPECT_EQ (Parameters::createPadXml (pad)->getStringAttribute ("instrument"), "");
    EXPECT_EQ (Parameters::createPadXml (pad)->getStringAttribute ("genre"), "");
    pad.busy = false;

    // No sample, no latent: neither "input", "rms" nor "sample".
    auto& empty = *p.pads[0];
    e = Parameters::createPadXml (empty);
    EXPECT_FALSE (e->hasAttribute ("input"));
    EXPECT_FALSE (e->hasAttribute ("rms"));
    EXPECT_FALSE (e->hasAttribute ("sample"));
}

TEST_F (PadSample, ReadsSamplesScaledAndPaddedIntoTheIdleSlot)
{
    PelmoraAudioProcessor p;
    auto& pad = *p.pads[1];

    juce::XmlElement e ("Pad");
    e.setAttribute ("instrument", "Tom");
    e.setAttribute ("sample", pcmBase64 ({ -32768, 32767, 16383, 0, -1 }));
    EXPECT_TRUE (Parameters::readPadXml (e, pad));
    const auto& slot = pad.currentSample();
    ASSERT_EQ (slot.getNumChannels(), 1);
    // Five samples are filled up with zeros to 16384; the 20000 further down are past that length
    // and get no padding.
    ASSERT_EQ (slot.getNumSamples(), 16384);
    // -32768 / 32767 goes slightly below -1 and is kept so: reading divides by the 32767 that
    // writing multiplies by, and does not clamp.
    EXPECT_FLOAT_EQ (slot.getSample (0, 0), -1.0000305f);
    EXPECT_FLOAT_EQ (slot.getSample (0, 1), 1.0f);
    EXPECT_FLOAT_EQ (slot.getSample (0, 2), 16383.0f / 32767.0f);
    EXPECT_FLOAT_EQ (slot.getSample (0, 4), -1.0f / 32767.0f);
    EXPECT_EQ (slot.getMagnitude (0, 5, 16384 - 5), 0.0f);
    EXPECT_EQ (pad.instrument, 6);
    EXPECT_FALSE (pad.busy);

    // A longer sample keeps its length.
    e.setAttribute ("sample", pcmBase64 (std::vector<int> (20000, 100)));
    Parameters::readPadXml (e, pad);
    EXPECT_EQ (pad.currentSample().getNumSamples(), 20000);
    // One entry after two loads: the first found a pad without a sample and left nothing to undo.
    EXPECT_EQ (pad.undoHistory.size(), 1u);

    // Without a sample the slots stay; instrument, style and envelope change, history grows.
    juce::XmlElement noSample ("Pad");
    noSample.setAttribute ("instrument", "Kick");
    noSample.setAttribute ("genre", "Hip Hop / Trap");
    auto* env = noSample.createNewChildElement ("Envelope");
    env->setAttribute ("name", "Sample End");
    env->setAttribute ("value", 0.5);
    const int slotBefore = pad.activeSlot;
    // A made-up path: reading an element must unlink the pad from its former file, even if the
    // element brings no sample.
    pad.samplePath = "/somewhere/x.sample";
    Parameters::readPadXml (noSample, pad);
    EXPECT_EQ (pad.activeSlot, slotBefore);
    EXPECT_EQ (pad.currentSample().getNumSamples(), 20000);
    EXPECT_EQ (pad.instrument, 0);
    EXPECT_EQ (pad.genre, 2);
    EXPECT_FLOAT_EQ (pad.envelope[3], 0.5f);
    EXPECT_EQ (pad.undoHistory.size(), 2u);
    EXPECT_TRUE (pad.samplePath.isEmpty());
}

TEST_F (PadSample, RoundTripThroughAPadSampleFile)
{
    PelmoraAudioProcessor p;
    // The file name contains the time, so a fixed clock makes it predictable. The slash of
    // "Clave/Rim" does not get into the name.
    p.parameters.clock = fixedTime;
    auto& from = *p.pads[2];
    std::vector<float> ramp (17152);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = std::sin ((float) i * 0.05f) * 0.8f;
    setSamples (from, ramp);
    from.instrument = 5;
    from.outputBus = 2;
    from.latent = latentRamp (0.1f);
    from.envelope[0] = 0.1f;
    from.envelope[2] = 0.2f;

    from.saveAsSample();
    const auto file = SamplesFolder.getChildFile ("ClaveRim_20240305T150709.sample");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (from.samplePath, file.getFullPathName());
    EXPECT_TRUE (from.hasSampleFile());
    ASSERT_FALSE (p.parameters.sampleLibrary.empty());
    EXPECT_EQ (p.parameters.sampleLibrary.front().file, file);
    EXPECT_EQ (p.parameters.sampleLibrary.front().instrument, 5);
    EXPECT_EQ (p.parameters.sampleLibrary.front().rms, floatsOf (Parameters::createPadXml (from)->getStringAttribute ("rms")));
    // Written with the framework's text format.
    EXPECT_TRUE (file.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Pad "));

    auto& to = *p.pads[6];
    to.outputBus = 4;
    loadSample (to, 100, 0.3f);
    p.parameters.loadSampleIntoPad (file, to);
    const auto& slot = to.currentSample();
    ASSERT_EQ (slot.getNumSamples(), 17152);
    // Cutting to 16 bits loses less than one step of 1/32767. The latent is stored as whole floats
    // and has to come back exactly.
    for (int i = 0; i < slot.getNumSamples(); ++i)
        ASSERT_NEAR (slot.getSample (0, i), ramp[(size_t) i], 1.0f / 32767.0f) << i;
    EXPECT_EQ (to.latent, from.latent);
    EXPECT_EQ (to.instrument, 5);
    EXPECT_EQ (to.genre, 0);
    for (int h = 0; h < 4; ++h)
        EXPECT_FLOAT_EQ (to.envelope[h], from.envelope[h]);
    // The file was written from a pad on bus 2, but a pad keeps its own output when a sample is
    // loaded into it.
    EXPECT_EQ (to.outputBus, 4);
    EXPECT_EQ (to.samplePath, file.getFullPathName());
    EXPECT_EQ (to.undoHistory.size(), 1u);
    EXPECT_EQ (p.liveVoices.size(), 1u);   // auditioned

    // An "Imported" file also becomes the pad's source.
    from.instrument = importedInstrument;
    p.parameters.clock = [] { return fixedTime() + juce::RelativeTime::seconds (1); };
    ASSERT_TRUE (p.parameters.saveSampleFromPad (from));
    auto& imported = *p.pads[7];
    p.parameters.loadSampleIntoPad (juce::File (from.samplePath), imported);
    ASSERT_EQ (imported.source.getNumSamples(), 17152);
    EXPECT_EQ (imported.source.getSample (0, 100), imported.currentSample().getSample (0, 100));

    // A generating pad keeps its sample and latent and is not linked to the file.
    auto& busy = *p.pads[0];
    loadSample (busy, 300, 0.7f);
    busy.latent = latentRamp (5.0f);
    // Set by hand in place of a running generation. Loading then still takes instrument and
    // envelope from the file, but leaves sample, latent and path alone and does not audition.
    busy.busy = true;
    p.liveVoices.clear();
    p.parameters.loadSampleIntoPad (file, busy);
    EXPECT_EQ (busy.currentSample().getNumSamples(), 300);
    EXPECT_EQ (busy.latent, latentRamp (5.0f));
    EXPECT_EQ (busy.instrument, 5);
    EXPECT_FLOAT_EQ (busy.envelope[2], 0.2f);
    EXPECT_TRUE (busy.samplePath.isEmpty());
    EXPECT_TRUE (busy.busy);
    EXPECT_TRUE (p.liveVoices.empty());
}

TEST_F (SampleLibrary, ScanOrdersNewestFirstAndTheDecodePassFillsEntries)
{
    // Milliseconds since 1970. The modification times are set explicitly, because files written in
    // one test run could be too close together to order.
    const juce::int64 base = 1700000000000;
    struct File { const char* path; const char* instrument; int secondsAfter; };
    const File files[] = { { "Kick_a.sample", "Kick", 10 }, { "Snare_b.sample", "Snare", 30 },
                           { "Folder/Tom_c.sample", "Tom", 20 }, { "Odd_d.sample", "Gong", 40 } };
    {
        // This processor serves to write the files. It is gone, with its own Parameters, before
        // params below scans the finished folder.
        PelmoraAudioProcessor p;
        auto& pad = *p.pads[0];
        loadSample (pad, 1024, 0.5f);
        for (auto& f : files)
        {
            auto e = Parameters::createPadXml (pad);
            e->setAttribute ("instrument", f.instrument);
            const auto file = SamplesFolder.getChildFile (f.path);
            file.getParentDirectory().createDirectory();
            ASSERT_TRUE (e->writeTo (file));
            file.setLastModificationTime (juce::Time (base + 1000 * f.secondsAfter));
        }
    }
    const auto broken = writeText (SamplesFolder.getChildFile ("Broken.sample"), "<Pad rms=\"AAAA");
    broken.setLastModificationTime (juce::Time (base + 1000 * 50));
    const auto noRms = writeText (SamplesFolder.getChildFile ("NoRms.sample"), "<Pad instrument=\"Kick\"/>");
    // A byte that is not UTF-8 typed into the file: decoded all the same.
    {
        const auto file = SamplesFolder.getChildFile ("Folder/Tom_c.sample");
        const auto text = file.loadFileAsString();
        ASSERT_TRUE (text.contains ("instrument=\"Tom\""));
        file.deleteFile();
        // The rest of the file is put back around the comment, so the element itself is unchanged.
        // The file had to be deleted first, since appendText() adds to what is there.
        file.appendText (text.upToFirstOccurrenceOf ("<Pad", false, false) + "<!-- caf");
        file.appendData ("\xe9", 1);
        file.appendText (" -->" + text.fromFirstOccurrenceOf ("<Pad", true, false));
        // Rewriting gave the file the current time; without this line it would come first in the
        // order.
        file.setLastModificationTime (juce::Time (base + 1000 * 20));
    }
    noRms.setLastModificationTime (juce::Time (base));
    writeText (SamplesFolder.getChildFile ("notes.txt"), "not a sample");

    Parameters params;
    // The entries are filled on the object's own thread. Its end is awaited before the lock is
    // taken, as waiting with the lock held could block a thread that needs it.
    ASSERT_TRUE (params.waitForThreadToExit (10000));
    const juce::ScopedLock l (params.libraryLock);
    juce::StringArray order;
    for (auto& e : params.sampleLibrary)
        order.add (e.file.getFileName());
    // Offsets of 50, 40, 30, 20, 10 and 0 seconds, with the file from the subfolder sorted in
    // among the others. A broken file is listed too, the text file is not.
    EXPECT_EQ (order.joinIntoString (" "), "Broken.sample Odd_d.sample Snare_b.sample Tom_c.sample Kick_a.sample NoRms.sample");
    EXPECT_EQ (params.sampleLibrary[1].instrument, -1);   // not in the table
    EXPECT_EQ (params.sampleLibrary[1].rms.size(), 4u);
    EXPECT_EQ (params.sampleLibrary[2].instrument, 1);
    EXPECT_EQ (params.sampleLibrary[3].instrument, 6);
    ASSERT_EQ (params.sampleLibrary[3].rms.size(), 4u);
    EXPECT_NEAR (params.sampleLibrary[3].rms[0], std::sqrt (0.5f), 1e-6);
    EXPECT_TRUE (params.sampleLibrary[0].rms.empty());
    EXPECT_EQ (params.sampleLibrary[0].instrument, -1);
    EXPECT_TRUE (params.sampleLibrary[5].rms.empty());
    // The file says "Kick", yet without an "rms" attribute the entry gets no instrument either.
    EXPECT_EQ (params.sampleLibrary[5].instrument, -1);
    ASSERT_EQ (params.sampleSubfolders.size(), 1);
    EXPECT_EQ (params.sampleSubfolders[0], SamplesFolder.getChildFile ("Folder"));
    EXPECT_TRUE (compareByModificationTime (SamplesFolder.getChildFile ("Snare_b.sample"), SamplesFolder.getChildFile ("Kick_a.sample")));
    // JUCE reports time 0 for a missing file, so it sorts as the oldest.
    EXPECT_TRUE (compareByModificationTime (noRms, SamplesFolder.getChildFile ("missing.sample")));
}

TEST_F (SampleLibrary, SavesRenamesAndDeletesOnlyLibraryFiles)
{
    PelmoraAudioProcessor p;
    auto& params = p.parameters;
    params.clock = fixedTime;
    auto& pad = *p.pads[2];
    loadSample (pad, 2000, 0.25f);
    pad.instrument = 2;

    // Two saves within one second give two files.
    ASSERT_TRUE (params.saveSampleFromPad (pad));
    const juce::File first (pad.samplePath);
    ASSERT_TRUE (params.saveSampleFromPad (pad));
    const juce::File second (pad.samplePath);
    EXPECT_EQ (first.getFileName(), "ClosedHat_20240305T150709.sample");
    EXPECT_NE (first, second);
    EXPECT_TRUE (first.existsAsFile());
    EXPECT_TRUE (second.existsAsFile());
    ASSERT_EQ (params.sampleLibrary.size(), 2u);
    EXPECT_EQ (params.sampleLibrary[0].file, second);

    // Refused renames change nothing.
    const auto outside = writeText (UserDataFolder.getChildFile ("x.sample"), "keep");
    const auto unlisted = writeText (SamplesFolder.getChildFile ("Unlisted.sample"), "keep");
    struct Case { juce::File file; juce::String name; };
    // In turn: a name already taken, the file's own name, nothing, blanks, a way out of the
    // folder, a subfolder, an absolute path, then two files the library does not list, one inside
    // the samples folder and one outside.
    const Case refused[] = { { first, second.getFileNameWithoutExtension() }, { first, first.getFileNameWithoutExtension() },
                             { first, "" }, { first, "   " }, { first, "../x" }, { first, "sub/x" }, { first, "/tmp/x" },
                             { unlisted, "Other" }, { outside, "Other" } };
    for (auto& c : refused)
    {
        // renameSample() changes its argument when it succeeds, hence a copy, which must be
        // unchanged after a refusal.
        auto f = c.file;
        EXPECT_FALSE (params.renameSample (f, c.name)) << c.name;
        EXPECT_EQ (f, c.file);
    }
    EXPECT_TRUE (first.existsAsFile());
    EXPECT_TRUE (outside.existsAsFile());
    EXPECT_EQ (params.sampleLibrary[1].file, first);

    auto renamed = first;
    ASSERT_TRUE (params.renameSample (renamed, "My Hat"));
    EXPECT_EQ (renamed, SamplesFolder.getChildFile ("My Hat.sample"));
    EXPECT_TRUE (renamed.existsAsFile());
    EXPECT_FALSE (first.existsAsFile());
    EXPECT_EQ (params.sampleLibrary[1].file, renamed);

    // Deletes act on library files only, compared case-sensitively.
    EXPECT_FALSE (params.deleteSample (unlisted));
    // On a file system that ignores case this path would reach the renamed file, so the comparison
    // with the list has to refuse it.
    EXPECT_FALSE (params.deleteSample (SamplesFolder.getChildFile ("my hat.sample")));
    EXPECT_TRUE (unlisted.existsAsFile());
    EXPECT_TRUE (params.deleteSample (renamed));
    EXPECT_FALSE (renamed.existsAsFile());
    ASSERT_EQ (params.sampleLibrary.size(), 1u);

    pad.deleteSampleFile();
    EXPECT_FALSE (second.existsAsFile());
    EXPECT_TRUE (pad.samplePath.isEmpty());
    EXPECT_FALSE (pad.hasSampleFile());
    EXPECT_TRUE (params.sampleLibrary.empty());

    // A save that cannot be written leaves the library and the pad's path alone.
    pad.samplePath = second.getFullPathName();
    ReadOnlyFolder locked (SamplesFolder);
    // Some accounts, such as root, can write regardless of permissions, and the save would then
    // succeed.
    if (! locked.works())
        GTEST_SKIP() << "cannot make a folder read-only here";
    CapturedWarnings warnings;
    EXPECT_FALSE (params.saveSampleFromPad (pad));
    EXPECT_EQ (warnings.messages, juce::StringArray ("Sample save failed."));
    EXPECT_TRUE (params.sampleLibrary.empty());
    EXPECT_EQ (pad.samplePath, second.getFullPathName());
}

TEST_F (PadSample, MalformedElementsLoadWhatTheyCan)
{
    PelmoraAudioProcessor p;
    auto& pad = *p.pads[3];

    struct Case
    {
        const char* what;
        juce::String xml;
        std::function<void (Pad&)> check;
    };
    // 100 bytes are 25 floats, so values 0 to 24 are replaced, the last with 1.24, and value 25
    // keeps the 9 it had.
    const auto latent100 = juce::Base64::toBase64 (latentRamp (1.0f).data(), 100);
    // Four characters carry three bytes: the sample 1000 whole and half of the next. Decoding
    // stops at the exclamation marks, so what follows them is lost. The check leaves out sample 1,
    // of which one byte was read, and finds silence at 2.
    const auto halfValid = pcmBase64 ({ 1000, 2000, 3000 }).substring (0, 4) + "!!!!" + pcmBase64 ({ 5, 5, 5, 5 });
    const Case cases[] = {
        { "latent of the wrong length fills its start",
          "<Pad input=\"" + latent100 + "\"/>",
          [] (Pad& pd) {
              ASSERT_EQ (pd.latent.size(), 128u);
              EXPECT_FLOAT_EQ (pd.latent[0], 1.0f);
              EXPECT_FLOAT_EQ (pd.latent[24], 1.24f);
              EXPECT_FLOAT_EQ (pd.latent[25], 9.0f);   // kept
          } },
        { "latent that does not decode is kept",
          "<Pad input=\"***\"/>",
          [] (Pad& pd) { EXPECT_EQ (pd.latent, std::vector<float> (128, 9.0f)); } },
        { "sample text with an error keeps what decoded before it",
          "<Pad sample=\"" + halfValid + "\"/>",
          [] (Pad& pd) {
              ASSERT_EQ (pd.currentSample().getNumSamples(), 16384);
              EXPECT_FLOAT_EQ (pd.currentSample().getSample (0, 0), 1000.0f / 32767.0f);
              EXPECT_EQ (pd.currentSample().getSample (0, 2), 0.0f);
          } },
        { "non-finite envelope values keep the current ones",
          "<Pad><Envelope name=\"Fade In\" value=\"nan\"/><Envelope name=\"Fade Out\" value=\"inf\"/>"
          "<Envelope name=\"Sample End\" value=\"1e999\"/><Envelope name=\"Bogus\" value=\"0.5\"/></Pad>",
          [] (Pad& pd) {
              // nan, inf and 1e999, which overflows to infinity, are dropped, and a name that fits
              // none of the four values changes nothing.
              EXPECT_FLOAT_EQ (pd.envelope[1], 0.3f);
              EXPECT_FLOAT_EQ (pd.envelope[2], 0.3f);
              EXPECT_FLOAT_EQ (pd.envelope[3], 0.3f);
              EXPECT_FLOAT_EQ (pd.envelope[0], 0.3f);
          } },
        { "huge values are clamped or ignored",
          "<Pad index=\"99999999999999999999\" bus=\"-99999999999999\" instrument=\"Gong\" genre=\"Polka\">"
          "<Other name=\"Sample Start\" value=\"1e300\"/><Envelope name=\"Fade In\" value=\"-1e300\"/></Pad>",
          [] (Pad& pd) {
              EXPECT_EQ (pd.instrument, 4);   // unknown instrument keeps the current one
              EXPECT_EQ (pd.genre, 0);        // unknown style counts as "Default"
              // Children are matched by their name attribute, not by their tag, so even an element
              // called Other sets the start. Finite values are limited to the range 0 to 1.
              EXPECT_FLOAT_EQ (pd.envelope[0], 1.0f);
              EXPECT_FLOAT_EQ (pd.envelope[1], 0.0f);
          } },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Values that no case writes, so what was kept can be told from what was set, and nothing
        // carries over from the case before.
        pad.latent.assign (128, 9.0f);
        pad.instrument = 4;
        pad.genre = 1;
        for (int h = 0; h < 4; ++h)
            pad.envelope[h] = 0.3f;
        auto xml = juce::parseXML (c.xml);
        ASSERT_NE (xml, nullptr);
        Parameters::readPadXml (*xml, pad);
        c.check (pad);
        EXPECT_FALSE (pad.busy);
    }

    // A truncated file changes nothing.
    const auto truncated = writeText (SamplesFolder.getChildFile ("Cut.sample"),
                                      "<?xml version=\"1.0\"?><Pad instrument=\"Snare\" sample=\"AAAA");
    pad.instrument = 4;
    const auto historyBefore = pad.undoHistory.size();
    // Cut inside an attribute, the text is not XML at all, and the load gives up before the pad or
    // its history changes.
    p.parameters.loadSampleIntoPad (truncated, pad);
    EXPECT_EQ (pad.instrument, 4);
    EXPECT_EQ (pad.undoHistory.size(), historyBefore);

    // One that ends inside a UTF-8 sequence loads without the parser reading past
    // its end; a Latin-1 byte typed into one reads as a replacement character.
    const auto cutUtf8 = writeText (SamplesFolder.getChildFile ("Utf8.sample"), "<Pad instrument=\"Snare\"/>");
    cutUtf8.appendData ("\xe2", 1);
    p.parameters.loadSampleIntoPad (cutUtf8, pad);
    EXPECT_EQ (pad.instrument, 1);
    EXPECT_EQ (pad.samplePath, cutUtf8.getFullPathName());

    const auto latin1 = SamplesFolder.getChildFile ("Latin1.sample");
    latin1.appendText ("<Pad note=\"caf");
    // In Latin-1 this byte is an accented letter; in UTF-8 it announces two more bytes, which the
    // quotation mark after it is not. The attributes behind it still have to be read.
    latin1.appendData ("\xe9", 1);
    latin1.appendText ("\" instrument=\"Tom\" sample=\"" + pcmBase64 ({ 16383, -16383 }) + "\"/>");
    p.parameters.loadSampleIntoPad (latin1, pad);
    EXPECT_EQ (pad.instrument, 6);
    ASSERT_EQ (pad.currentSample().getNumSamples(), 16384);
    EXPECT_FLOAT_EQ (pad.currentSample().getSample (0, 1), -16383.0f / 32767.0f);
}

TEST (SampleLibraryThreads, DecodePassRunsWhileTheMessageThreadSavesRenamesAndDeletes)
{
    wipeDataFolders();
    {
        PelmoraAudioProcessor writer;
        loadSample (*writer.pads[0], 16384, 0.5f);
        const auto xml = Parameters::createPadXml (*writer.pads[0]);
        SamplesFolder.createDirectory();
        // This many files keep the decoding busy for a while, so that it overlaps with the loop
        // below.
        for (int i = 0; i < 300; ++i)
            ASSERT_TRUE (xml->writeTo (SamplesFolder.getChildFile ("Kick_" + juce::String (i) + ".sample")));
    }

    PelmoraAudioProcessor p;
    auto& params = p.parameters;
    auto& pad = *p.pads[1];
    loadSample (pad, 4096, 0.1f);
    int n = 0;
    // A second passes per round, so the saved files get names of their own.
    params.clock = [&n] { return fixedTime() + juce::RelativeTime::seconds (n); };
    // Ends with the decoding or after 200 rounds, in which at most 66 files are deleted, so the
    // 300 written above are not used up.
    while (params.isThreadRunning() && n < 200)
    {
        ++n;
        ASSERT_TRUE (params.saveSampleFromPad (pad));
        juce::File f;
        {
            const juce::ScopedLock l (params.libraryLock);
            // Saves go to the front, so the last entry is an older one, which the thread may not
            // have decoded yet. It is copied out under the lock, which is released before the file
            // operation.
            f = params.sampleLibrary.back().file;
        }
        if (n % 3 == 0)
            EXPECT_TRUE (params.deleteSample (f));
        else if (n % 3 == 1)
            EXPECT_TRUE (params.renameSample (f, "Renamed " + juce::String (n)));
    }
    ASSERT_TRUE (params.waitForThreadToExit (20000));

    const juce::ScopedLock l (params.libraryLock);
    for (auto& e : params.sampleLibrary)
    {
        EXPECT_TRUE (e.file.existsAsFile()) << e.file.getFullPathName();
        // Files saved from the 4096-sample pad have 4096 / 256 = 16 values; those written at the
        // start have 16384 / 256 = 64, also after a rename. A mixed-up entry would show the wrong
        // count for its name.
        if (! e.rms.empty())
            EXPECT_EQ (e.rms.size(), e.file.getFileName().startsWith ("Snare_") ? 16u : 64u);
    }
    wipeDataFolders();
}
