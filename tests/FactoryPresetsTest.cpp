// The factory presets as the set-up command installs them, from the installed
// container: the same bytes from every run of the tool, every preset loading with
// all its pads played, its loop levelled with kick and snare in front, and the
// preset browser showing each style folder and taking every kit as a favourite.
// The description's reader refuses what it cannot build.
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "DataFolders.h"
#include "EditorTestSupport.h"
#include "InstalledData.h"
#include "LookAndFeel.h"
#include "ModelTestSupport.h"
#include "PresetLoadPanel.h"
#include "Settings.h"

#include <map>
#include <set>

using namespace editor_testing;

namespace
{
// Relative path (with '/') -> file, of every preset under a folder.
std::map<juce::String, juce::File> presetsUnder (const juce::File& folder)
{
    // The map is sorted by path and its keys hold the style folder, so a kit in a folder A reads
    // "A/B.pelmora" on each platform. Two sets of presets can then be matched key by key, wherever
    // their root folders lie.
    std::map<juce::String, juce::File> found;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*.pelmora", juce::File::findFiles))
        found[entry.getFile().getRelativePathFrom (folder).replaceCharacter ('\\', '/')] = entry.getFile();
    return found;
}

// Takes the highest sample over all channels. Silence gives -200 rather than minus infinity, so
// results can be compared with a starting value of -200; a peak of 0.5 gives about -6 dB.
float peakDb (const juce::AudioBuffer<float>& b) { return juce::Decibels::gainToDecibels (b.getMagnitude (0, b.getNumSamples()), -200.0f); }

// The installed set in this program's own data root, made afresh for every test:
// other tests empty the data folders or leave a default of their own there.
struct FactoryPresets : testing::Test
{
    // A fatal failure here makes the test framework skip the test body, while TearDown still runs.
    // The tests can therefore rely on a filled preset folder.
    void SetUp() override
    {
        juce::String error;
        ASSERT_TRUE (installed_data::installContainer (error)) << error;
        // The installer may copy its cached set into this folder, and a directory copy leaves
        // files that are already there. Without emptying it first, a preset left by another test
        // would be counted as an installed one.
        FactoryPresetsFolder.deleteRecursively();
        FavoritesFile.deleteFile();
        ASSERT_TRUE (installed_data::installFactoryPresets (error)) << error;
        presets = presetsUnder (FactoryPresetsFolder);
    }

    void TearDown() override
    {
        // Every processor made later in this program would start from the default otherwise.
        FactoryPresetsFolder.deleteRecursively();
        FavoritesFile.deleteFile();
        ExportsFolder.deleteRecursively();
    }

    std::map<juce::String, juce::File> presets;
};
} // namespace

TEST_F (FactoryPresets, TheToolWritesTheSameBytesFromTheSameContainer)
{
    // Also guards the comparison below against an empty set, which would pass without comparing a
    // single file.
    ASSERT_TRUE (presets.count ("Default.pelmora"));
    juce::TemporaryFile again;
    // Only the unused path is wanted from the temporary file; the tool makes a folder of that
    // name.
    const auto folder = again.getFile();
    juce::String error;
    ASSERT_TRUE (factory_kits::writeAll (CommonDataFolder.getChildFile ("model.onnx"),
                                         factory_kits::descriptionFile (juce::File (PELMORA_SOURCE_DIR)), folder, error))
        << error;
    const auto second = presetsUnder (folder);
    // With equal counts, finding each installed path in the second set is enough to show that the
    // two sets of paths are the same.
    ASSERT_EQ (second.size(), presets.size());
    for (const auto& [path, file] : presets)
    {
        ASSERT_TRUE (second.count (path)) << path;
        juce::MemoryBlock a, b;
        ASSERT_TRUE (file.loadFileAsData (a) && second.at (path).loadFileAsData (b));
        EXPECT_TRUE (a == b) << path << " differs between two runs";
    }
    // The temporary file object removes its path with a plain delete, which fails on a folder that
    // still has files in it.
    folder.deleteRecursively();
}

TEST_F (FactoryPresets, EveryPresetLoadsWithAllItsPadsPlayed)
{
    // The processor has to be made after SetUp has installed the files, because its preset list is
    // read straight after construction, with no rescan.
    PelmoraAudioProcessor p;
    auto& params = p.parameters;
    std::map<juce::String, int> perFolder;
    ASSERT_EQ (params.factoryPresets.size(), presets.size()) << "every installed file parses and is listed";
    for (const auto& info : params.factoryPresets)
    {
        SCOPED_TRACE (info.file.toStdString());
        const auto relative = info.file.replaceCharacter ('\\', '/');
        // Cuts at the last slash, so "A/B.pelmora" gives "A". A preset at the top level gives an
        // empty string; it is left out of the style counts and need not have choking hats.
        const auto folder = relative.contains ("/") ? relative.upToLastOccurrenceOf ("/", false, false) : juce::String();
        if (folder.isNotEmpty())
            ++perFolder[folder];
        // A name a producer recognises: words, not a number alone; the file is named after it.
        EXPECT_TRUE (info.name.containsAnyOf ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"));
        EXPECT_EQ (relative.fromLastOccurrenceOf ("/", false, false), info.name + ".pelmora");

        params.loadPreset (info, p, p.parameterTree);
        EXPECT_EQ (params.currentPreset.name, info.name);
        // Loading moves many parameters, and none of those changes may count as an edit by the
        // user.
        EXPECT_FALSE (params.modified);
        EXPECT_EQ (params.presetBpm.load(), info.bpm);
        EXPECT_GE (info.bpm, 60);
        EXPECT_LE (info.bpm, 180);
        auto& seq = p.sequencer;
        const int length = seq.length.load();
        EXPECT_TRUE (length == 16 || length == 32 || length == 64) << length;

        bool kick = false, snare = false;
        // -1 means that no such hat was seen. In a style folder a missing closed hat fails the
        // check for a group above 0, and a missing open hat fails the equality. If a kit has
        // several hats of one kind, the last pad decides.
        int closedHatChoke = -1, openHatChoke = -1;
        for (int i = 0; i < numPads; ++i)
        {
            const auto& pad = *p.pads[(size_t) i];
            const int instrument = pad.instrument.load();
            EXPECT_TRUE (juce::isPositiveAndBelow (instrument, importedInstrument)) << "pad " << i;
            EXPECT_GT (pad.currentSample().getNumSamples(), 1000) << "pad " << i << " has its sample";
            int hits = 0;
            // Counts only steps inside the pattern's length: in a 16-step pattern a hit stored at
            // step index 20 would not save a silent pad.
            for (int s = 0; s < length; ++s)
                hits += seq.grid[s][i].on.get() ? 1 : 0;
            EXPECT_GT (hits, 0) << "the pattern plays pad " << i << " (" << InstrumentNames[instrument] << ")";
            kick = kick || instrument == 0;
            snare = snare || instrument == 1;
            // Parameter values are floating point, so the choke group is rounded before groups are
            // compared for equality.
            const int choke = juce::roundToInt (p.param (ParamIndex::pad (ParamIndex::choke, i)));
            if (instrument == 2)
                closedHatChoke = choke;
            if (instrument == 3)
                openHatChoke = choke;
        }
        EXPECT_TRUE (kick && snare);
        if (folder.isNotEmpty())
        {
            // Equality alone would accept two hats that both have group 0, or a kit with neither
            // hat, where both are still -1.
            EXPECT_GT (closedHatChoke, 0) << "the hats choke each other";
            EXPECT_EQ (closedHatChoke, openHatChoke);
        }
    }
    // The three limits are separate conditions: six folders of two kits give only 12, so some
    // folders must hold more, or there must be more folders, to reach 24.
    EXPECT_GE (perFolder.size(), 6u);
    int kits = 0;
    for (const auto& [folder, count] : perFolder)
    {
        EXPECT_GE (count, 2) << folder;
        kits += count;
    }
    EXPECT_GE (kits, 24);
}

TEST_F (FactoryPresets, EveryLoopPeaksJustBelowFullScaleWithKickAndSnareLeading)
{
    PelmoraAudioProcessor p;
    // Sets the rate at which the loop and the soloed parts are rendered; the exported file must
    // carry the same 48000 Hz.
    p.prepareToPlay (48000.0, 512);
    juce::WavAudioFormat wav;
    for (const auto& info : p.parameters.factoryPresets)
    {
        SCOPED_TRACE (info.file.toStdString());
        p.parameters.loadPreset (info, p, p.parameterTree);

        // The loop as "Drag audio loop" writes it.
        const auto files = p.sequencer.exportFiles (0);
        ASSERT_EQ (files.size(), 1);
        // The reader takes over the stream, and the true flag has the stream deleted as well when
        // no reader can be made from it.
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (files[0]), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->sampleRate, 48000.0);
        juce::AudioBuffer<float> loop (2, (int) reader->lengthInSamples);
        reader->read (&loop, 0, loop.getNumSamples(), 0, true, true);
        // Destroying the reader closes the file, which some platforms require before it can be
        // deleted.
        reader.reset();
        juce::File (files[0]).deleteFile();
        const float mix = peakDb (loop);
        // The window from -3 to -1 dBFS is a linear peak between about 0.71 and 0.89, so a loop
        // that reaches full scale fails just as a quiet one does.
        EXPECT_GE (mix, -3.0f);
        EXPECT_LE (mix, -1.0f);

        // Each pad's part alone (soloed), rendered as the export renders it.
        std::array<float, numPads> part {};
        const double bpm = p.sequencer.currentTempo();
        for (int i = 0; i < numPads; ++i)
        {
            auto* solo = p.getParameter (ParamIndex::pad (ParamIndex::solo, i));
            solo->setValueNotifyingHost (1.0f);
            juce::MidiFile timed;
            // The hits carry ticks, but the renderer is given seconds. At 960 ticks a quarter
            // note, a sixteenth is 240 ticks, which is 0.125 s at 120 BPM or 6000 samples at 48000
            // Hz.
            timed.setTicksPerQuarterNote (960);
            timed.addTrack (p.sequencer.patternHits (bpm));
            timed.convertTimestampTicksToSeconds();
            // As long as the exported loop, so that a part's peak is searched over the same
            // stretch of time as the mix.
            juce::AudioBuffer<float> alone (2, loop.getNumSamples());
            p.renderSequence (alone.getArrayOfWritePointers(), alone.getNumSamples(), *timed.getTrack (0));
            part[(size_t) i] = peakDb (alone);
            // The solo must be taken back before the next pad; otherwise the pads soloed so far
            // would sound together and the later peaks would not belong to one pad.
            solo->setValueNotifyingHost (0.0f);
        }
        // -200 is also the floor of peakDb. A kit without a kick or snare keeps -200 there, which
        // cannot be greater than the others, so the check fails.
        float kick = -200.0f, snare = -200.0f, others = -200.0f;
        for (int i = 0; i < numPads; ++i)
        {
            const int instrument = p.pads[(size_t) i]->instrument.load();
            // Several pads of one kind count by their loudest, and everything that is neither kick
            // nor snare shares one slot. With parts at -4 for the kick, -5 for the snare, and -9
            // and -7 for two hats, the others stand at -7 and both checks pass.
            auto& slot = instrument == 0 ? kick : instrument == 1 ? snare : others;
            slot = std::max (slot, part[(size_t) i]);
        }
        EXPECT_GT (kick, others) << "the kick leads";
        EXPECT_GT (snare, others) << "the snare leads";
        std::printf ("%-45s peak %6.2f dBFS, kick %6.2f, snare %6.2f, loudest other %6.2f\n", info.file.toRawUTF8(), mix,
                     kick, snare, others);
    }
}

TEST_F (FactoryPresets, TheBrowserShowsEachStyleFolderAndTakesEveryKitAsAFavourite)
{
    // Declared before the panel so that it outlives it, as locals are destroyed in reverse order.
    SharedLookAndFeel laf;
    PelmoraAudioProcessor p;
    PresetLoadPanel panel (p, p.parameterTree);
    panel.setVisible (true);
    dispatchMessages();

    const auto& folders = p.parameters.factorySubfolders;
    ASSERT_GE (folders.size(), 6u);
    auto* factoryItem = panel.rootItem->getSubItem (PresetBrowserRoots::factory);
    ASSERT_EQ (factoryItem->getNumSubItems(), (int) folders.size());
    // Keeps the files in the order of the clicks, because the favourites file is compared as text
    // and its order matters.
    std::vector<juce::String> hearted;
    for (int l = 0; l < (int) folders.size(); ++l)
    {
        const auto folder = folders[(size_t) l];
        SCOPED_TRACE (folder.toStdString());
        // The tree hands out JUCE's base item, which has no name field; the program's own class of
        // the same name, found in the global namespace, has it.
        auto* item = dynamic_cast<::TreeViewItem*> (factoryItem->getSubItem (l));
        ASSERT_NE (item, nullptr);
        EXPECT_EQ (item->name, folder) << "the tree names the folder";
        factoryItem->getSubItem (l)->setSelected (true, true, juce::sendNotification);
        dispatchMessages();
        std::set<juce::String> shown, expected;
        for (const auto& info : panel.visiblePresets)
            shown.insert (info.file.replaceCharacter ('\\', '/'));
        // The slash after the folder name matters: without it a folder "A" would also claim the
        // presets of a folder "A B".
        for (const auto& [path, file] : presets)
            if (path.startsWith (folder + "/"))
                expected.insert (path);
        EXPECT_EQ (shown, expected) << "the folder's presets, and only those";
        ASSERT_GE (panel.visiblePresets.size(), 2u);

        // The first row loads; its heart, clicked, makes it a favourite.
        panel.table.selectRow (0);
        dispatchMessages();
        EXPECT_EQ (p.parameters.currentPreset.name, panel.visiblePresets[0].name);
        auto* heart = panel.table.getCellComponent (PresetLoadPanel::actionColumn, 0);
        ASSERT_NE (heart, nullptr);
        // The heart's centre is converted to the panel's coordinates because the click is sent to
        // the panel, so the real route from a mouse position to the cell is exercised.
        click (panel, panel.getLocalPoint (heart, heart->getLocalBounds().getCentre()));
        EXPECT_TRUE (panel.visiblePresets[0].favorite);
        hearted.push_back (panel.visiblePresets[0].file);
    }
    // One path a line with CRLF between them and none after the last, written by the time the last
    // click returns.
    EXPECT_EQ (FavoritesFile.loadFileAsString(), juce::StringArray (hearted.data(), (int) hearted.size()).joinIntoString ("\r\n"));

    // A later start lists them under "Factory Favorites".
    PelmoraAudioProcessor later;
    // Read from a second processor, which can only know the favourites from the file. Sets are
    // compared because the order of the list is not part of this check.
    std::set<juce::String> favourites;
    for (const auto& info : later.parameters.favoritePresets)
        favourites.insert (info.file);
    EXPECT_EQ (favourites, std::set<juce::String> (hearted.begin(), hearted.end()));
}

// The loudest sample of the loop "Drag audio loop" writes, in dBFS.
float exportedPeakDb (PelmoraAudioProcessor& p)
{
    const auto files = p.sequencer.exportFiles (0);
    // Failures return 100 dB, far above the -1 the caller allows, so they show up as a failed
    // level. The framework's ASSERT macros cannot be used in a function that returns a value.
    if (files.size() != 1)
        return 100.0f;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (files[0]), true));
    if (reader == nullptr)
        return 100.0f;
    juce::AudioBuffer<float> loop (2, (int) reader->lengthInSamples);
    reader->read (&loop, 0, loop.getNumSamples(), 0, true, true);
    reader.reset();
    juce::File (files[0]).deleteFile();
    return peakDb (loop);
}

TEST (FactoryKitLevels, FollowTheContainerTheyAreMadeFrom)
{
    // The kits are parsed once and built anew from each container, so levels fixed for the
    // installed drums alone would miss the window here.
    std::vector<factory_kits::KitSpec> kits;
    juce::String error;
    ASSERT_TRUE (factory_kits::parse (factory_kits::descriptionFile (juce::File (PELMORA_SOURCE_DIR)).loadFileAsString(), kits, error))
        << error;
    // Probe containers whose every generator gives one fixed sound, far from the
    // drums of the installed one: at a peak of 0.4, and at 2.5 (normalised on generation).
    for (const char* container : { "probes", "loud" })
    {
        auto& model = model_testing::loadedProbe (container);
        ASSERT_TRUE (model.loaded.load()) << container;
        std::set<juce::String> folders;
        for (const auto& kit : kits)
        {
            // The insertion reports false for a folder already in the set. The set is made anew
            // for each container, so both containers go through every style.
            if (! folders.insert (kit.folder).second)
                continue; // the first kit of each style is enough
            SCOPED_TRACE (std::string (container) + " " + kit.name.toStdString());
            PelmoraAudioProcessor p;
            ASSERT_TRUE (factory_kits::build (model, kit, p, error)) << error;
            p.prepareToPlay (48000.0, 512);
            const float peak = exportedPeakDb (p);
            EXPECT_GE (peak, -3.0f);
            EXPECT_LE (peak, -1.0f);
        }
    }
    // A container too quiet for any gain and master volume is refused, not shipped quiet.
    PelmoraAudioProcessor p;
    // Cleared so that the reason checked below can only come from this build.
    error.clear();
    // The sounds of this container peak near 0.02, about -34 dBFS, so a hit would need some 31 dB
    // more to reach the lower limit of -3.
    EXPECT_FALSE (factory_kits::build (model_testing::loadedProbe ("quiet"), kits.front(), p, error));
    EXPECT_TRUE (error.contains ("cannot be levelled")) << error;
    // The peak helper deletes the loops it has read but leaves their folder.
    ExportsFolder.deleteRecursively();
}

TEST (FactoryKitDescription, RefusesWhatItCannotBuild)
{
    const juce::String hat = R"({ "instrument": "Closed Hat", "seed": 3, "steps": "x..." })";
    // Builds the description of one kit with eight pads: the given kick, a snare and six closed
    // hats. The extra text lands inside the kit's object after its tempo, so a repeated "bpm"
    // there replaces the 120. A kick text that holds two pads gives nine.
    auto kit = [&] (const juce::String& kick, const juce::String& extra = {}, const juce::String& name = "Test 01 - Room")
    {
        juce::String pads = kick + R"(, { "instrument": "Snare", "seed": 2, "steps": "..x." })";
        for (int i = 0; i < 6; ++i)
            pads += ", " + hat;
        return R"({ "kits": [ { "folder": "Test", "name": ")" + name + R"(", "bpm": 120)" + extra + R"(, "pads": [ )" + pads
               + " ] } ] }";
    };
    const juce::String kick = R"({ "instrument": "Kick", "seed": 1, "steps": "x..." })";
    struct Case
    {
        const char* what;
        juce::String text;
        // A piece of the message that parse must give. Checking for it shows that the text was
        // refused for the fault meant and not for another one.
        const char* reason;
    };
    // The base kit (16 steps wanted, four given) is refused for its length alone.
    const Case cases[] = {
        { "not JSON", "{ kits", "not JSON" },
        { "no kits", "{}", "no \"kits\"" },
        { "four steps", kit (kick), "16, 32 or 64" },
        { "unknown letter", kit (R"({ "instrument": "Kick", "seed": 1, "steps": "x..q" })"), "unknown step letter" },
        { "rows differ", kit (R"({ "instrument": "Kick", "seed": 1, "steps": "x...x" })"), "where the pattern has 5" },
        { "style of a hat", kit (R"({ "instrument": "Open Hat", "style": "House / Techno", "seed": 1, "steps": "x..." })"), "\"style\"" },
        { "nine pads", kit (kick + ", " + hat), "eight pads" },
        { "silent pad", kit (R"({ "instrument": "Kick", "seed": 1, "steps": "...." })"), "never plays" },
        { "roll off a step", kit (R"({ "instrument": "Kick", "seed": 1, "steps": "x...", "rolls": [[1, 3, "Sync", "Rising"]] })"), "roll" },
        { "unknown key", kit (R"({ "instrument": "Kick", "seed": 1, "steps": "x...", "gain": 3 })"), "unknown key" },
        { "no seed", kit (R"({ "instrument": "Kick", "steps": "x..." })"), "no \"seed\"" },
        { "imported", kit (R"({ "instrument": "Imported", "seed": 1, "steps": "x..." })"), "generated instrument" },
        { "path in a name", kit (kick, {}, "../Test"), "file names" },
        { "tempo", kit (kick, R"(, "bpm": 1000)"), "\"bpm\"" },
    };
    // Most kits here also have only four steps, so their own fault has to be reported before the
    // length. In the case of differing rows the kick's five steps set the pattern's length, and
    // the snare with four is the row refused.
    for (const auto& c : cases)
    {
        std::vector<factory_kits::KitSpec> kits;
        juce::String error;
        EXPECT_FALSE (factory_kits::parse (c.text, kits, error)) << c.what;
        EXPECT_TRUE (error.contains (c.reason)) << c.what << ": " << error;
    }

    // The shipped description reads, kit by kit.
    std::vector<factory_kits::KitSpec> kits;
    juce::String error;
    EXPECT_TRUE (factory_kits::parse (factory_kits::descriptionFile (juce::File (PELMORA_SOURCE_DIR)).loadFileAsString(), kits, error))
        << error;
    EXPECT_GE (kits.size(), 24u);
}
