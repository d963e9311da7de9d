/*
 * Runs real processors against a clean data root to check how a kit is written and read, both as
 * the host's state block and as a preset file. The two forms share most of their elements but
 * differ in layout and in a few attributes, such as the file name, the sync flag and the modified
 * mark. Small helpers turn a processor into state text and feed hand-written documents back
 * through the same entry point a host uses. Most tests first move values away from their defaults,
 * so that a value which was kept can be told from one which was reset. The later tests compare
 * rendered audio and check the modified mark and the undo history after a restore.
 */
#include <gtest/gtest.h>
#include "LibraryTestHelpers.h"
#include "PluginProcessor.h"
#include "TestHelpers.h"
#include "../tools/FactoryDefaultPreset.h"
#include "ModelTestSupport.h"

#include <climits>
#include <cmath>

using namespace library_helpers;
using testing_helpers::loadSample;
using testing_helpers::setParam;

namespace
{
// Strips the framework's binary wrapping: a 4-byte marker and a 4-byte length before the text, and
// one zero byte after it. A block of 109 bytes therefore holds 100 bytes of text.
juce::String stateText (PelmoraAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
}

// Takes the document through the binary form, as a host would. A failed assertion here only leaves
// this helper, and the calling test goes on, so the document text is printed to identify the
// cause.
void restore (PelmoraAudioProcessor& p, const juce::String& documentText)
{
    auto xml = juce::parseXML (documentText);
    ASSERT_NE (xml, nullptr) << documentText;
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    p.setStateInformation (block.getData(), (int) block.getSize());
}

// The search resumes one character after the start of the last match, so overlapping matches would
// count separately: "aa" occurs twice in "aaa".
int countOf (const juce::String& text, const juce::String& what)
{
    int n = 0;
    for (int i = text.indexOf (what); i >= 0; i = text.indexOf (i + 1, what))
        ++n;
    return n;
}

// Lists files of every extension, so a stray file left behind by a save also changes the counts.
juce::Array<juce::File> userFiles()
{
    return UserPresetsFolder.findChildFiles (juce::File::findFiles, true, "*");
}

struct PresetState : CleanDataRoot {};

// Counts the sequencer's trigger requests per pad.
struct Hits : Core::TriggerObserver
{
    // Registers itself for its whole lifetime and unregisters in the destructor. The processor
    // must outlive it, and a second instance on the same processor would replace the first.
    explicit Hits (PelmoraAudioProcessor& proc) : p (proc) { p.triggerObserver = this; }
    ~Hits() override { p.triggerObserver = nullptr; }
    void padTriggered (int pad, int velocity, bool) override { velocities[pad].push_back (velocity); }
    PelmoraAudioProcessor& p;
    // Velocities in the order they were requested, one list per pad, so the size of a list is the
    // number of hits. The pad number is used as the index without a check and must be 0 to 7.
    std::vector<int> velocities[8];
};
} // namespace

TEST_F (PresetState, HostStateDocumentIsTheGoldenText)
{
    PelmoraAudioProcessor p;
    auto& seq = p.sequencer;
    seq.rateIndex = 5;   // outside the table: written as ""
    auto& cell = seq.grid[0][0];
    cell.on = true;
    cell.velocity = 100;
    cell.repeatTimes = 3;
    cell.repeatVelocity = 1;
    cell.repeatRate = 2;
    // Also outside its table. The last note of the document shows it as an empty text.
    seq.grid[15][7].repeatVelocity = 9;
    p.pads[1]->outputBus = 4;
    p.pads[1]->envelope[1] = 0.125f;
    p.parameters.modified = true;

    const auto text = stateText (p);
    // Handing the state to the host is not a save, so the mark must survive it.
    EXPECT_TRUE (p.parameters.modified);
    // The host form has no line breaks between elements and carries file, date, factory and
    // modified attributes on the root.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Pelmora name=\"Default\" bpm=\"120.0\" "
                                  "file=\"Default.pelmora\" date=\"\" factory=\"1\" modified=\"1\"><Parameters><PARAM id=\"MASTER_PITCH\" "))
        << text.substring (0, 300);
    EXPECT_TRUE (text.contains ("</Parameters><Pad index=\"0\" instrument=\"Kick\" genre=\"Default\" bus=\"0\">"
                                "<Envelope name=\"Sample Start\" value=\"0.0\"/><Envelope name=\"Fade In\" value=\"0.0\"/>"
                                "<Envelope name=\"Fade Out\" value=\"0.0\"/><Envelope name=\"Sample End\" value=\"1.0\"/></Pad>"
                                "<Pad index=\"1\" instrument=\"Snare\" genre=\"Default\" bus=\"4\">"
                                "<Envelope name=\"Sample Start\" value=\"0.0\"/><Envelope name=\"Fade In\" value=\"0.125\"/>"));
    // Table positions are written as texts: repeat velocity 1 becomes "Rising" and repeat rate 2
    // becomes "1/16". The untouched cell beside it shows the initial values, among them velocity
    // 90.
    EXPECT_TRUE (text.contains ("</Pad><Sequencer rate=\"\" length=\"16\" sync=\"0\">"
                                "<Note step=\"0\" index=\"0\" on=\"1\" velocity=\"100\" repeat_times=\"3\" "
                                "repeat_velocity=\"Rising\" repeat_rate=\"1/16\"/>"
                                "<Note step=\"0\" index=\"1\" on=\"0\" velocity=\"90\" repeat_times=\"1\" "
                                "repeat_velocity=\"Constant\" repeat_rate=\"Sync\"/>"));
    EXPECT_TRUE (text.endsWith ("<Note step=\"15\" index=\"7\" on=\"0\" velocity=\"90\" repeat_times=\"1\" "
                                "repeat_velocity=\"\" repeat_rate=\"Sync\"/></Sequencer></Pelmora>"));
    EXPECT_EQ (countOf (text, "<PARAM "), 99);
    EXPECT_EQ (countOf (text, "<Pad "), 8);
    // One note per pad for each of the 16 steps, including cells that are off.
    EXPECT_EQ (countOf (text, "<Note "), 16 * 8);

    // With host sync on the host's tempo is written, and read back as its integer part.
    seq.hostSync = true;
    p.parameters.hostBpm = 128.5;
    const auto synced = stateText (p);
    EXPECT_TRUE (synced.contains ("<Pelmora name=\"Default\" bpm=\"128.5\" ")) << synced.substring (0, 120);
    EXPECT_TRUE (synced.contains ("<Sequencer rate=\"\" length=\"16\" sync=\"1\">"));
    PelmoraAudioProcessor q;
    restore (q, synced);
    EXPECT_EQ (q.parameters.currentPreset.bpm, 128);
    EXPECT_TRUE (q.sequencer.hostSync);
    // The empty rate text matches no table entry, so the index comes back as -1 instead of the 5
    // that was set, and the step falls back to a quarter of a beat.
    EXPECT_EQ (q.sequencer.rateIndex, -1);
    EXPECT_DOUBLE_EQ (q.sequencer.stepLength, 0.25);
}

TEST_F (PresetState, PresetFileUsesTheFrameworksTextFormatAndTheHashedName)
{
    PelmoraAudioProcessor p;
    auto& params = p.parameters;
    // The file name is a hash of the preset name and the time, so a fixed clock is needed to know
    // it in advance.
    params.clock = fixedTime;
    params.currentPreset.name = "Kit";
    params.modified = true;
    loadSample (*p.pads[3], 1000, 0.25f);

    // The last flag asks for a new file. The returned tree is the one written to disk, which
    // allows the exact text comparison below.
    const auto root = params.createStateXml (p, p.parameterTree, true, true);
    // MD5 of "Kit5 Mar 2024 3:07:09pm".
    const auto file = UserPresetsFolder.getChildFile ("ced82391e293f54e50b0017bdc1aec55.pelmora");
    ASSERT_TRUE (file.existsAsFile());
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Pelmora name=\"Kit\" bpm=\"120.0\">\r\n"));
    EXPECT_EQ (text, root->toString());   // declaration, CR LF, wrap 60
    // With each CR LF pair removed, a remaining line feed would be one that was written alone.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
    EXPECT_TRUE (text.contains ("repeat_velocity=\"Constant\"\r\n          repeat_rate=\"Sync\"/>"));   // wrapped at 60
    EXPECT_TRUE (text.endsWith ("</Sequencer>\r\n</Pelmora>\r\n"));
    // The file name and the sync flag appear in the host state above but not in a preset file.
    EXPECT_FALSE (root->hasAttribute ("file"));
    EXPECT_FALSE (root->getChildByName ("Sequencer")->hasAttribute ("sync"));

    EXPECT_FALSE (params.modified);
    EXPECT_FALSE (params.currentPreset.factory);
    EXPECT_EQ (params.currentPreset.file, file.getFileName());
    // The date is taken from the file on disk, not from the fixed clock.
    EXPECT_EQ (params.currentPreset.date, file.getLastModificationTime().formatted ("%Y-%m-%d"));
    // The save itself refreshes the list; nothing here asks for a rescan.
    ASSERT_EQ (params.userPresets.size(), 1u);
    EXPECT_EQ (params.userPresets[0].name, "Kit");
}

// The steps build on each other: each save changes the current preset that the next one starts
// from, so their order matters.
TEST_F (PresetState, SaveRules)
{
    PelmoraAudioProcessor p;
    auto& params = p.parameters;
    params.clock = fixedTime;

    // A factory preset is always saved as a new user file.
    ASSERT_TRUE (params.currentPreset.factory);
    params.currentPreset.name = "Kit";
    // The last flag is false, yet a new file appears, because the current preset is a factory one.
    params.createStateXml (p, p.parameterTree, true, false);
    EXPECT_FALSE (params.currentPreset.factory);
    const auto first = UserPresetsFolder.getChildFile (params.currentPreset.file);
    // Same name and same fixed time as in the test above, hence the same hash.
    EXPECT_EQ (first.getFileName(), "ced82391e293f54e50b0017bdc1aec55.pelmora");

    // "Save" on a user preset overwrites its file, also under a new name.
    params.currentPreset.name = "Kit renamed";
    params.createStateXml (p, p.parameterTree, true, false);
    // After a rename the file name is no longer the hash of the name inside the file, so neither
    // can be worked out from the other.
    EXPECT_EQ (UserPresetsFolder.getChildFile (params.currentPreset.file), first);
    EXPECT_EQ (userFiles().size(), 1);
    EXPECT_EQ (juce::parseXML (first)->getStringAttribute ("name"), "Kit renamed");

    // Two "Save as new" of one name within one second keep both files.
    params.currentPreset.name = "Kit";
    params.createStateXml (p, p.parameterTree, true, true);
    const auto second = UserPresetsFolder.getChildFile (params.currentPreset.file);
    // Name and clock equal those of the first save, so the plain hash would give the first file
    // again and overwrite it. The save has to pick another name.
    EXPECT_NE (second, first);
    EXPECT_TRUE (first.existsAsFile());
    EXPECT_TRUE (second.existsAsFile());
    EXPECT_EQ (params.userPresets.size(), 2u);

    // A "file" from a host state that leaves the user folder saves as new inside it.
    const auto outside = UserDataFolder.getParentDirectory().getChildFile ("x.pelmora");
    // Two paths that lead out of the folder, one with a different extension, and an empty one.
    const juce::String paths[] = { "../../x.pelmora", outside.getFullPathName(), "notes.txt", "" };
    for (auto& path : paths)
    {
        restore (p, "<Pelmora name=\"Host\" bpm=\"100\" file=\"" + path + "\" factory=\"0\"/>");
        // Reading keeps the path exactly as given. It is judged only when the preset is saved.
        EXPECT_EQ (params.currentPreset.file, path);
        // Moves the time on by one second for each file present, so every save here gets its own
        // hash although all are named "Host". With two files the clock reads 3:07:11pm.
        params.clock = [&] { return fixedTime() + juce::RelativeTime::seconds (userFiles().size()); };
        params.createStateXml (p, p.parameterTree, true, false);
        const auto saved = UserPresetsFolder.getChildFile (params.currentPreset.file);
        // Checked on the resolved file, because joining an absolute path to the folder would give
        // that absolute path.
        EXPECT_TRUE (saved.isAChildOf (UserPresetsFolder)) << path;
        EXPECT_TRUE (saved.existsAsFile()) << path;
        EXPECT_NE (saved.getFileName(), "x.pelmora");
        EXPECT_FALSE (outside.exists()) << path;
        EXPECT_FALSE (UserPresetsFolder.getChildFile ("notes.txt").exists());
    }

    // A save that fails keeps the modified mark and the current preset.
    const auto before = params.currentPreset;
    const int filesBefore = userFiles().size();
    params.modified = true;
    CapturedWarnings warnings;
    {
        // The lock object lives only for this one save, so the checks below run after it is gone.
        ReadOnlyFolder locked (UserPresetsFolder);
        if (! locked.works())
            GTEST_SKIP() << "cannot make a folder read-only here";
        params.createStateXml (p, p.parameterTree, true, true);
    }
    EXPECT_EQ (warnings.messages, juce::StringArray ("Preset save failed."));
    EXPECT_TRUE (params.modified);
    EXPECT_EQ (params.currentPreset.file, before.file);
    EXPECT_EQ (params.currentPreset.date, before.date);
    EXPECT_EQ (userFiles().size(), filesBefore);
}

// Every document here is accepted in part or in full. Usable values are applied, and the rest are
// clamped, defaulted or ignored as the rows state.
TEST_F (PresetState, ReaderNeverRejectsADocument)
{
    struct Case
    {
        const char* what;
        juce::String document;
        // Runs on the processor after the document has been restored, so it sees the prepared
        // values wherever the reader left them alone.
        std::function<void (PelmoraAudioProcessor&)> check;
    };
    const Case cases[] = {
        { "a bare root changes only the current preset",
          "<Pelmora/>",
          [] (PelmoraAudioProcessor& p) {
              // 0.3 is the value set before the restore. Without a parameter element the
              // parameters stay as they were, while an existing but incomplete one resets the
              // missing ones, as the next row shows.
              EXPECT_FLOAT_EQ (p.param (ParamIndex::masterVolume), 0.3f);
              EXPECT_EQ (p.parameters.currentPreset.name, "");
              EXPECT_EQ (p.parameters.currentPreset.file, "");
              EXPECT_EQ (p.parameters.currentPreset.bpm, 0);
              EXPECT_FALSE (p.parameters.currentPreset.factory);
              // With host sync on, the preset's bpm would not decide the tempo.
              p.sequencer.hostSync = false;
              EXPECT_DOUBLE_EQ (p.sequencer.currentTempo(), 10.0);   // a missing bpm plays at the clamped tempo
              EXPECT_EQ (p.sequencer.length, 32);
              EXPECT_EQ (p.pads[2]->outputBus, 5);
          } },
        { "the first child is the parameter tree; missing parameters take defaults; unknown elements are skipped",
          "<Pelmora name=\"N\" bpm=\"abc\"><Parameters><PARAM id=\"PAD2_PAN\" value=\"-30\"/>"
          "<PARAM id=\"PAD3_PAN\" value=\"1e300\"/></Parameters>"
          "<Unknown index=\"2\" bus=\"1\"/><Pad index=\"1\" instrument=\"Tom\" bus=\"3\"/></Pelmora>",
          [] (PelmoraAudioProcessor& p) {
              // The ids count pads from one and the index from zero, so PAD2_PAN is the pan of pad
              // index 1.
              EXPECT_FLOAT_EQ (p.param (ParamIndex::pad (ParamIndex::pan, 1)), -30.0f);
              EXPECT_FLOAT_EQ (p.param (ParamIndex::pad (ParamIndex::pan, 2)), 100.0f);   // clamped into range
              auto* volume = p.getParameter (ParamIndex::masterVolume);
              EXPECT_FLOAT_EQ (volume->getValue(), volume->getDefaultValue());
              // Text that is not a number reads as 0, the same as a missing bpm.
              EXPECT_EQ (p.parameters.currentPreset.bpm, 0);
              EXPECT_EQ (p.pads[1]->instrument, 6);
              EXPECT_EQ (p.pads[1]->outputBus, 3);
              // The unknown element names index 2 and bus 1. Had it been taken for a pad, this bus
              // would no longer be 5.
              EXPECT_EQ (p.pads[2]->outputBus, 5);
          } },
        { "pad indexes outside 0..7 and buses outside 0..8 are ignored; tags ignore case",
          "<Pelmora><Parameters/><Pad index=\"9\" instrument=\"Tom\"/><Pad index=\"-1\" instrument=\"Tom\"/>"
          "<pad index=\"2\" instrument=\"Ride\" bus=\"12\"/><PAD instrument=\"Crash\"/></Pelmora>",
          [] (PelmoraAudioProcessor& p) {
              // Pads 3 to 7 still hold the instrument equal to their own index, so pad numbers 9
              // and -1 were dropped and not wrapped or clamped onto a real pad.
              for (int i = 3; i < 8; ++i)
                  EXPECT_EQ (p.pads[(size_t) i]->instrument, i);
              EXPECT_EQ (p.pads[1]->instrument, 1);
              EXPECT_EQ (p.pads[2]->instrument, 8);
              // A bus outside the range keeps the old one, whereas a missing bus, as on pad 0
              // below, selects 0.
              EXPECT_EQ (p.pads[2]->outputBus, 5);
              EXPECT_EQ (p.pads[0]->instrument, 9);   // no index: pad 0
              EXPECT_EQ (p.pads[0]->outputBus, 0);    // no bus: Master
          } },
        { "sequencer attributes: unknown rate, lengths outside 1..64, sync only when present",
          "<Pelmora><Parameters/><SEQUENCER rate=\"1/4\" length=\"65\"/><sequencer length=\"0\"/></Pelmora>",
          [] (PelmoraAudioProcessor& p) {
              // "1/4" is not in the rate table and the second element has no rate at all, so the
              // index ends at -1 with the fallback step of 0.25 beat.
              EXPECT_EQ (p.sequencer.rateIndex, -1);
              EXPECT_DOUBLE_EQ (p.sequencer.stepLength, 0.25);
              // Lengths 65 and 0 are refused, not clamped: the result is the earlier 32 and not 64
              // or 1.
              EXPECT_EQ (p.sequencer.length, 32);
              EXPECT_TRUE (p.sequencer.hostSync);
          } },
        { "notes: out-of-range cells ignored, missing attributes take their defaults",
          "<Pelmora><Parameters/><Sequencer rate=\"1/8\" length=\"16\" sync=\"0\">"
          "<Note step=\"70\" index=\"0\" on=\"1\"/><Note step=\"1\" index=\"8\" on=\"1\"/>"
          "<Note step=\"2\" index=\"3\" on=\"yes\"/>"
          "<Note step=\"3\" index=\"3\" on=\"0\" velocity=\"64\" repeat_times=\"2\" repeat_velocity=\"Fading\" repeat_rate=\"Bogus\"/>"
          "</Sequencer></Pelmora>",
          [] (PelmoraAudioProcessor& p) {
              auto& s = p.sequencer;
              EXPECT_EQ (s.rateIndex, 0);
              EXPECT_DOUBLE_EQ (s.stepLength, 0.5);
              EXPECT_EQ (s.length, 16);
              EXPECT_FALSE (s.hostSync);
              // Counts over the whole grid, so an out-of-range note that landed in some other cell
              // would be found. Only step 2 on pad 3 is on, since "yes" reads as true.
              int on = 0;
              for (auto& column : s.grid)
                  for (auto& cell : column)
                      on += cell.on ? 1 : 0;
              EXPECT_EQ (on, 1);
              const auto& c = s.grid[2][3];
              EXPECT_TRUE (c.on);
              // A missing velocity or repeat count reads as 0, not as the 90 and 1 that a new cell
              // holds.
              EXPECT_EQ (c.velocity, 0);
              EXPECT_EQ (c.repeatTimes, 0);
              EXPECT_EQ (c.repeatVelocity, -1);
              EXPECT_EQ (c.repeatRate, 2);   // absent: kept
              EXPECT_EQ (s.grid[3][3].velocity, 64);
              EXPECT_EQ (s.grid[3][3].repeatVelocity, 2);
              // An unknown rate text gives -1, while an absent rate keeps what the cell had, as in
              // the cell above.
              EXPECT_EQ (s.grid[3][3].repeatRate, -1);
              // Written back: unknown texts as "".
              const auto text = stateText (p);
              EXPECT_TRUE (text.contains ("<Note step=\"2\" index=\"3\" on=\"1\" velocity=\"0\" repeat_times=\"0\" "
                                          "repeat_velocity=\"\" repeat_rate=\"1/16\"/>"));
              EXPECT_TRUE (text.contains ("repeat_velocity=\"Fading\" repeat_rate=\"\"/>"));
          } },
        { "a huge repeat count and velocity 0 play clamped",
          "<Pelmora bpm=\"120\"><Parameters/><Sequencer rate=\"1/16\" length=\"16\">"
          "<Note step=\"0\" index=\"2\" on=\"1\" velocity=\"0\" repeat_times=\"99999999999999\"/></Sequencer></Pelmora>",
          [] (PelmoraAudioProcessor& p) {
              // The number does not fit an int and ends at the largest one, so the repeats must be
              // limited at playback.
              EXPECT_EQ (p.sequencer.grid[0][2].repeatTimes, INT_MAX);
              p.sequencer.hostSync = false;
              setParam (p, ParamIndex::seqSwing, 0.0f);
              // Attached before the start, so the very first trigger is recorded too.
              Hits hits (p);
              p.sequencer.start (true);
              float l = 0, r = 0;
              float* channels[2] = { &l, &r };
              juce::MidiBuffer midi;
              // One step at 120 bpm, 1/16: 5512.5 samples at 44.1 kHz.
              for (int i = 0; i < 5400; ++i)
                  p.process (channels, 1, 1, midi);
              // The stored count plays as six hits. The size is asserted first because the next
              // line reads the first entry, where velocity 0 has been raised to 1.
              ASSERT_EQ (hits.velocities[2].size(), 6u);
              EXPECT_EQ (hits.velocities[2][0], 1);
          } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new processor per row, moved away from its defaults, so that a kept value differs from
        // a reset one: volume 0.3, bus 5, length 32, host sync on, repeat rate 2.
        PelmoraAudioProcessor p;
        setParam (p, ParamIndex::masterVolume, 0.3f);
        p.pads[2]->outputBus = 5;
        p.sequencer.setLength (32);
        p.sequencer.hostSync = true;
        p.sequencer.grid[2][3].repeatRate = 2;
        p.parameters.modified = true;
        restore (p, c.document);
        // None of the documents carries a modified attribute, so each restore has to clear the
        // mark set above.
        EXPECT_FALSE (p.parameters.modified);
        c.check (p);
    }
}

TEST_F (PresetState, NonFiniteParameterValuesReadAsMissing)
{
    // The parameters one note on pad 1 goes through, each away from its default first.
    const std::pair<int, float> touched[] = {
        { ParamIndex::masterVolume, 0.5f },
        { ParamIndex::masterPitch, 3.0f },
        { ParamIndex::pad (ParamIndex::gain, 0), -6.0f },
        { ParamIndex::pad (ParamIndex::pitch, 0), 2.0f },
        { ParamIndex::pad (ParamIndex::pan, 0), 40.0f },
        { ParamIndex::pad (ParamIndex::velSens, 0), 30.0f },
        { ParamIndex::pad (ParamIndex::low, 0), 200.0f },
        { ParamIndex::pad (ParamIndex::high, 0), 5000.0f },
    };
    // Five spellings, each read through both entry points. "1e999" looks like an ordinary number
    // but is too large for a double and becomes infinite.
    for (const char* value : { "nan", "NaN", "inf", "-inf", "1e999" })
        for (const bool fromFile : { false, true })
        {
            SCOPED_TRACE (juce::String (value) + (fromFile ? " in a preset file" : " in a host state"));
            juce::String document = "<Pelmora name=\"Odd\"><Parameters>";
            for (const auto& [index, plain] : touched)
                document << "<PARAM id=\"" << ParameterIDs[index] << "\" value=\"" << value << "\"/>";
            document << "</Parameters></Pelmora>";

            PelmoraAudioProcessor p;
            p.prepareToPlay (44100.0, 512);
            // Without these values, a reader that simply skipped the bad entries would also pass,
            // because the parameters would still be at their defaults.
            for (const auto& [index, plain] : touched)
                setParam (p, index, plain);
            if (fromFile)
            {
                writeText (UserPresetsFolder.getChildFile ("odd.pelmora"), document);
                p.parameters.loadPreset (PresetInfo ("Odd", "odd.pelmora", {}, 120, false), p, p.parameterTree);
            }
            else
            {
                restore (p, document);
            }
            // Shows that the document was really read before its effect on the parameters is
            // judged.
            ASSERT_EQ (p.parameters.currentPreset.name, "Odd");

            for (const auto& [index, plain] : touched)
            {
                auto* param = p.getParameter (index);
                // Compares normalised values. A NaN would fail here too, since it equals nothing,
                // not even itself.
                EXPECT_EQ (param->getValue(), param->getDefaultValue()) << ParameterIDs[index];
            }

            // One note on pad 1 plays a finite, audible sound.
            loadSample (*p.pads[0], 8000, 0.5f);
            // 18 channels are nine stereo pairs, one for each bus from 0 to 8.
            juce::AudioBuffer<float> out (18, 512);
            out.clear();
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 0);
            p.processBlock (out, midi);
            // Collected into one flag, so a bad render reports once and not for each sample.
            bool finite = true;
            for (int ch = 0; ch < out.getNumChannels(); ++ch)
                for (int k = 0; k < out.getNumSamples(); ++k)
                    finite = finite && std::isfinite (out.getSample (ch, k));
            EXPECT_TRUE (finite);
            // Silence is finite as well, so the check above would pass on a muted pad. This one
            // requires real output on the first channel.
            EXPECT_GT (out.getMagnitude (0, 0, 512), 0.1f);

            // Nothing that is not a number survives a round trip of the state.
            auto written = juce::parseXML (stateText (p));
            ASSERT_NE (written, nullptr);
            auto* tree = written->getChildByName ("Parameters");
            ASSERT_NE (tree, nullptr);
            for (const auto* param : tree->getChildIterator())
                EXPECT_TRUE (std::isfinite (param->getDoubleAttribute ("value"))) << param->getStringAttribute ("id");
        }
}

// A restore during playback keeps the sequencer running but sends it back to step 0, so it does
// not continue from a position that belonged to the old pattern.
TEST_F (PresetState, ReadingRestartsAPlayingSequencer)
{
    PelmoraAudioProcessor p;
    p.sequencer.start (true);
    p.sequencer.stepCounter = 5;
    restore (p, "<Pelmora><Parameters/><Sequencer length=\"16\"/></Pelmora>");
    EXPECT_TRUE (p.sequencer.playing);
    EXPECT_EQ (p.sequencer.stepCounter, 0);
}

// Two processors, the original and one restored from its state, must render identical samples. The
// test data is chosen so that storing it loses nothing.
TEST_F (PresetState, RoundTripThroughTheProcessorRendersTheSame)
{
    PelmoraAudioProcessor a;
    for (int i = 0; i < 8; ++i)
    {
        // Sample values the 16-bit coding keeps exactly, and lengths it does not pad.
        auto& pad = *a.pads[(size_t) i];
        auto& slot = pad.slots[(size_t) pad.activeSlot.load()];
        // Lengths run from 16384 to 19884. Shorter sounds come back padded to 16384 samples, as
        // the last test shows, and would then differ.
        slot.setSize (1, 16384 + 500 * i);
        for (int k = 0; k < slot.getNumSamples(); ++k)
        {
            const float x = 0.6f * std::sin ((float) k * (0.01f + 0.004f * (float) i)) * std::exp (-(float) k / 3000.0f);
            // Cuts the value down to a whole 16-bit step. For x = 0.6 the product is about
            // 19660.2, so 19660 / 32767 is stored, and the 16-bit coding can return it unchanged.
            slot.setSample (0, k, (float) (int) (x * 32767.0f) / 32767.0f);
        }
        // Pads 0, 3 and 6 go to bus 0 and the others to the bus with their own number.
        pad.outputBus = i % 3 == 0 ? 0 : i;
        pad.latent.assign (128, 0.1f * (float) i);
        pad.envelope[2] = 0.05f * (float) i;
    }
    setParam (a, ParamIndex::masterVolume, 0.8f);
    setParam (a, ParamIndex::pad (ParamIndex::pan, 1), 40.0f);
    setParam (a, ParamIndex::pad (ParamIndex::pitch, 2), 3.0f);
    setParam (a, ParamIndex::seqSwing, 30.0f);
    a.sequencer.setRate (1);
    a.sequencer.setLength (32);
    // Fills every third step and moves across the pads. Step 9, for example, is on pad 1 with
    // velocity 49 and two repeats.
    for (int s = 0; s < 32; s += 3)
    {
        a.sequencer.grid[s][s % 8].on = true;
        a.sequencer.grid[s][s % 8].velocity = 40 + s;
        a.sequencer.grid[s][s % 8].repeatTimes = 1 + s % 4;
    }
    a.parameters.currentPreset.bpm = 133;
    a.parameters.presetBpm = 133;
    // The test does not set the mark itself; it comes from the edits above.
    ASSERT_TRUE (a.parameters.modified);

    juce::MemoryBlock block;
    a.getStateInformation (block);
    EXPECT_TRUE (a.parameters.modified);

    PelmoraAudioProcessor b;
    b.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_TRUE (b.parameters.modified);
    EXPECT_EQ (b.parameters.currentPreset.bpm, 133);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (b.pads[(size_t) i]->outputBus, a.pads[(size_t) i]->outputBus);
        EXPECT_EQ (b.pads[(size_t) i]->latent, a.pads[(size_t) i]->latent);
    }

    // Both processors are prepared and started in the same way. 40 blocks of 512 are 20480
    // samples, about 0.46 seconds, with two notes added on top of the pattern.
    auto render = [] (PelmoraAudioProcessor& p) {
        p.prepareToPlay (44100.0, 512);
        p.sequencer.start (true);
        juce::AudioBuffer<float> out (18, 512), all (18, 512 * 40);
        for (int n = 0; n < 40; ++n)
        {
            juce::MidiBuffer midi;
            // The notes fall inside blocks, not at their edges: this one at sample 3 * 512 + 17 =
            // 1553, the next at 9 * 512 + 300 = 4908.
            if (n == 3)
                midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 17);
            if (n == 9)
                midi.addEvent (juce::MidiMessage::noteOn (1, 41, (juce::uint8) 64), 300);
            out.clear();
            p.processBlock (out, midi);
            for (int ch = 0; ch < 18; ++ch)
                all.copyFrom (ch, n * 512, out, ch, 0, 512);
        }
        return all;
    };
    const auto fromA = render (a), fromB = render (b);
    double energy = 0.0;
    for (int ch = 0; ch < 18; ++ch)
        for (int k = 0; k < fromA.getNumSamples(); ++k)
        {
            // Exact equality, without a tolerance. The assertion ends the test at the first
            // difference, which also names where the two renders part.
            ASSERT_EQ (fromA.getSample (ch, k), fromB.getSample (ch, k)) << "channel " << ch << " sample " << k;
            energy += (double) fromA.getSample (ch, k) * fromA.getSample (ch, k);
        }
    // Two silent renders would match as well, so the output must also carry energy.
    EXPECT_GT (energy, 1.0);
}

// The host state keeps the kit's modified mark both ways; a state from before the
// mark was stored reads as saved, and only a preset save clears it.
TEST_F (PresetState, ModifiedMarkTravelsWithTheHostState)
{
    for (const bool changed : { true, false })
    {
        SCOPED_TRACE (changed ? "modified" : "saved");
        PelmoraAudioProcessor a;
        a.parameters.modified = changed;
        juce::MemoryBlock block;
        a.getStateInformation (block);
        EXPECT_EQ (a.parameters.modified.load(), changed);

        PelmoraAudioProcessor b;
        // Starts from the opposite value, so the expected one can only have come from the state.
        b.parameters.modified = ! changed;
        b.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (b.parameters.modified.load(), changed);
    }

    PelmoraAudioProcessor old;
    old.parameters.modified = true;
    restore (old, "<Pelmora name=\"Kit\" bpm=\"100\" file=\"\" factory=\"0\"/>");
    EXPECT_FALSE (old.parameters.modified);

    // A preset file keeps its format: no mark in it, and saving clears the mark.
    old.parameters.modified = true;
    // Here the save is what clears the mark. The state taken further down must therefore carry a
    // cleared mark into a processor that had it set.
    auto saved = old.parameters.createStateXml (old, old.parameterTree, true, true);
    ASSERT_NE (saved, nullptr);
    EXPECT_FALSE (saved->hasAttribute ("modified"));
    EXPECT_FALSE (old.parameters.modified);
    const auto file = UserPresetsFolder.getChildFile (old.parameters.currentPreset.file);
    EXPECT_FALSE (file.loadFileAsString().contains ("modified"));
    juce::MemoryBlock block;
    old.getStateInformation (block);
    PelmoraAudioProcessor reopened;
    reopened.parameters.modified = true;
    reopened.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_FALSE (reopened.parameters.modified);
}

TEST_F (PresetState, FactoryDefaultPlaysOnNoteThirtySix)
{
    const auto preset = FactoryPresetsFolder.getChildFile ("Default.pelmora");
    juce::String error;
    // The file has to be written before the processor is created, because the processor picks up
    // the default kit while it is being constructed.
    ASSERT_TRUE (factory_default::write (model_testing::probe ("probes"), preset, error)) << error;

    PelmoraAudioProcessor p;
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (p.pads[(size_t) i]->instrument, i);
        EXPECT_GT (p.pads[(size_t) i]->currentSample().getNumSamples(), 0);
    }
    EXPECT_EQ (p.parameters.currentPreset.bpm, 120);
    EXPECT_TRUE (p.sequencer.grid[0][0].on);

    p.prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> out (18, 512);
    juce::MidiBuffer midi;
    // The sequencer is not started in this test, so the sound measured below has to come from this
    // note.
    midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 0);
    double energy = 0.0;
    for (int block = 0; block < 8; ++block)
    {
        out.clear();
        p.processBlock (out, midi);
        // The note is sent in the first block only; left in the buffer, it would trigger again in
        // each of the eight.
        midi.clear();
        energy += out.getRMSLevel (0, 0, 512) + out.getRMSLevel (1, 0, 512);
    }
    EXPECT_GT (energy, 0.01);
}

TEST_F (PresetState, ARestoredStateAddsNoHistoryEntryEqualToTheSoundItBrings)
{
    // The factory default holds a kit; a saved session over that same kit is restored
    // the way a restarted host does it: into a new processor that has loaded the default.
    juce::String session;
    {
        // Lives in its own scope, so the processor that made the session is gone before the
        // restarted one is created.
        PelmoraAudioProcessor first;
        for (int i = 0; i < 8; ++i)
            loadSample (*first.pads[(size_t) i], 16384 + 64 * i, 0.1f + 0.05f * (float) i);
        // A generated sample is not a whole number of 16-bit steps: stored, it is.
        first.pads[2]->slots[(size_t) first.pads[2]->activeSlot.load()].setSample (0, 7, 0.123456789f);
        FactoryPresetsFolder.createDirectory();
        // The default file and the session text come from the same processor, so both describe the
        // same kit.
        ASSERT_TRUE (first.parameters.createPresetXml (first, first.parameterTree, false)
                         ->writeTo (FactoryPresetsFolder.getChildFile ("Default.pelmora")));
        session = stateText (first);
    }

    PelmoraAudioProcessor restarted;
    ASSERT_GT (restarted.pads[0]->currentSample().getNumSamples(), 0) << "the default kit is loaded";
    for (int round = 0; round < 2; ++round) // some hosts restore twice
    {
        SCOPED_TRACE (round);
        restore (restarted, session);
        for (int i = 0; i < 8; ++i)
        {
            // The restored sound equals the one already loaded, so an undo entry would only lead
            // back to the same sound. The second round must not add one either.
            EXPECT_TRUE (restarted.pads[(size_t) i]->undoHistory.empty()) << "pad " << i;
            EXPECT_EQ (restarted.pads[(size_t) i]->currentSample().getNumSamples(), 16384 + 64 * i);
        }
    }

    // A state that brings another sound still keeps the one it replaces.
    PelmoraAudioProcessor other;
    loadSample (*other.pads[4], 2000, 0.7f);
    restore (restarted, stateText (other));
    EXPECT_EQ (restarted.pads[4]->undoHistory.size(), 1u);
    // The entry holds the replaced sound at its own length, 16384 + 256 = 16640 samples.
    EXPECT_EQ (restarted.pads[4]->undoHistory[0].buffer.getNumSamples(), 16384 + 64 * 4);
    EXPECT_TRUE (restarted.pads[0]->undoHistory.empty());
    // The new sound had 2000 samples and comes back padded to 16384.
    EXPECT_EQ (restarted.pads[4]->currentSample().getNumSamples(), 16384);
}
