/*
 * Checks the parameter tables, the data folders, the settings store and the processor's parameter
 * layout against values written out by hand. The same 99 parameters have two orders: ParameterIDs
 * groups them by kind and then by pad, while the host sees them by pad and then by kind, so an
 * index from one order must not be used in the other. The settings test works through the shared
 * getSettings() store, reads the same file through a second store, and removes its keys at the
 * end.
 */
#include <gtest/gtest.h>
#include "DataFolders.h"
#include "ParameterLayout.h"
#include "PluginProcessor.h"
#include "Settings.h"
#include "Tables.h"

TEST (Tables, ParameterIDsFollowTheKindThenPadRule)
{
    // The order matters: kind k fills the eight entries from 2 + 8 * k, one for each pad.
    const char* kinds[] = { "SOLO", "MUTE", "GAIN", "VELSENS", "PAN", "PITCH", "LOW", "HIGH", "VAR", "IMPORT_VAR", "CHOKE", "GEN_LOCK" };
    // Two master entries, 12 kinds times 8 pads, and the swing entry last: 2 + 96 + 1 = 99.
    ASSERT_EQ (ParameterIDs.size(), 99);
    EXPECT_EQ (ParameterIDs[0], "MASTER_VOLUME");
    EXPECT_EQ (ParameterIDs[1], "MASTER_PITCH");
    for (int k = 0; k < 12; ++k)
        for (int p = 0; p < 8; ++p)
            EXPECT_EQ (ParameterIDs[2 + 8 * k + p], "PAD" + juce::String (p + 1) + "_" + kinds[k]);
    // 29 - 2 = 27 = 8 * 3 + 3, so kind 3 (VELSENS) and the fourth pad.
    EXPECT_EQ (ParameterIDs[29], "PAD4_VELSENS");
    EXPECT_EQ (ParameterIDs[98], "SEQ_SWING");
    EXPECT_EQ (InstrumentNames.size(), 14);
    EXPECT_EQ (InstrumentNames[13], "Imported");
    EXPECT_EQ (InstrumentNames.indexOf ("Cowbell"), -1);
}

TEST (DataFolders, LiveUnderTheTestRoot)
{
    const juce::File root (juce::SystemStats::getEnvironmentVariable ("PELMORA_DATA_ROOT", {}));
    // The containment checks below prove nothing without a real root directory, so the test stops
    // here if there is none.
    ASSERT_TRUE (root.isDirectory());
    EXPECT_TRUE (UserDataFolder.isAChildOf (root));
    EXPECT_TRUE (CommonDataFolder.isAChildOf (root));
    EXPECT_TRUE (getSettingsFile().isAChildOf (root));
    EXPECT_EQ (UserDataFolder.getFileName(), "Pelmora");
    EXPECT_EQ (UserDataFolder.getParentDirectory().getFileName(), "Quillmere");
    EXPECT_EQ (FactoryPresetsFolder, CommonDataFolder.getChildFile ("Presets"));
    EXPECT_EQ (FavoritesFile, UserDataFolder.getChildFile ("Favorites"));
    // The settings file sits directly in a Quillmere folder, not in a Pelmora folder below it.
    EXPECT_EQ (getSettingsFile().getFileName(), "Pelmora.profile");
    EXPECT_EQ (getSettingsFile().getParentDirectory().getFileName(), "Quillmere");
}

TEST (Settings, WrittenValuesReachAFreshStoreAndRemovedKeysAreGone)
{
    auto& settings = getSettings();
    settings.setValue ("bit-rate", 24);
    settings.setValue ("update", "0");
    settings.setValue ("reset", true);
    // Written first and then removed, so the fresh store below shows whether removals reach the
    // file as well as writes.
    settings.removeValue ("reset");
    ASSERT_TRUE (getSettingsFile().existsAsFile());

    // A second store knows only what is on disk. There is no explicit save above, so the setters
    // must have saved by themselves.
    juce::PropertiesFile fresh (getSettingsFile(), getSettingsOptions());
    // The fallback of 16 differs from the stored 24, so a lost key cannot pass unnoticed.
    EXPECT_EQ (fresh.getIntValue ("bit-rate", 16), 24);
    EXPECT_EQ (fresh.getValue ("update", "1"), "0");
    EXPECT_FALSE (fresh.containsKey ("reset"));
    EXPECT_FALSE (fresh.getBoolValue ("bypass", false));
    EXPECT_EQ (getSettings().getIntValue ("bit-rate", 16), 24);
    getSettings().removeValue ("bit-rate");
    getSettings().removeValue ("update");
}

namespace
{
// The id and name pointers are borrowed, so their text must outlive the row.
struct Expected
{
    const char* id;
    const char* name;
    float start, end, interval, def;
    int version;
};
} // namespace

TEST (ParameterLayout, EveryParameterInHostOrder)
{
    PelmoraAudioProcessor processor;
    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), 99);

    std::vector<Expected> expected;
    expected.push_back ({ "MASTER_VOLUME", "Master Volume", 0, 2, 0.01f, 1, 2 });
    expected.push_back ({ "MASTER_PITCH", "Master Pitch", -24, 24, 0.1f, 0, 2 });
    // Owns the text behind the pointers in expected. Growing the array moves the String objects
    // but not their characters, so pointers taken earlier stay valid.
    static juce::StringArray names;
    for (int p = 1; p <= 8; ++p)
    {
        const juce::String n = "Drum Pad " + juce::String (p);
        struct Row { const char* suffix; const char* nameSuffix; float s, e, i, d; int v; };
        // Rows stand in host order, where PAN and PITCH come before VELSENS. Pad p starts at host
        // index 2 + 12 * (p - 1).
        const Row rows[] = { { "SOLO", " Solo", 0, 1, 1, 0, 1 },      { "MUTE", " Mute", 0, 1, 1, 0, 1 },
                             { "GAIN", " Gain", -12, 12, 0.1f, 0, 1 }, { "PAN", " Pan", -100, 100, 1, 0, 1 },
                             { "PITCH", " Pitch", -24, 24, 0.1f, 0, 1 },
                             { "VELSENS", " Velocity Sensitivity", 0, 100, 1, 100, 1 },
                             { "LOW", " Low Cut", 20, 20000, 0.1f, 20, 1 }, { "HIGH", " High Cut", 20, 20000, 1, 20000, 1 },
                             { "VAR", " Variation", 1, 100, 1, 100, 1 }, { "IMPORT_VAR", " Import Variation", 1, 10, 1, 3, 2 },
                             { "CHOKE", " Choke", 0, 4, 1, 0, 1 },      { "GEN_LOCK", " Gen Lock", 0, 1, 1, 0, 1 } };
        for (auto& r : rows)
        {
            names.add ("PAD" + juce::String (p) + "_" + r.suffix);
            names.add (n + r.nameSuffix);
            expected.push_back ({ names[names.size() - 2].toRawUTF8(), names[names.size() - 1].toRawUTF8(), r.s, r.e, r.i, r.d, r.v });
        }
    }
    expected.push_back ({ "SEQ_SWING", "Sequencer Swing", 0, 100, 1, 0, 1 });

    for (int i = 0; i < 99; ++i)
    {
        auto* rp = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (rp, nullptr);
        const auto& e = expected[(size_t) i];
        SCOPED_TRACE (e.id);
        EXPECT_EQ (rp->getParameterID(), e.id);
        EXPECT_EQ (rp->getName (100), e.name);
        const auto& range = rp->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, e.start);
        EXPECT_FLOAT_EQ (range.end, e.end);
        // The interval is compared for float parameters only; the ranges of other parameter types
        // are checked by their ends.
        if (dynamic_cast<juce::AudioParameterFloat*> (rp) != nullptr)
            EXPECT_FLOAT_EQ (range.interval, e.interval);
        // JUCE reports defaults normalised to 0..1, so the value is converted back to plain units
        // first.
        EXPECT_FLOAT_EQ (rp->convertFrom0to1 (rp->getDefaultValue()), e.def);
        EXPECT_EQ (rp->getVersionHint(), e.version);
    }

    // Host index 7 is pad 1's velocity sensitivity, ParameterIDs index 7 is pad 6's solo.
    EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (params[7])->getParameterID(), "PAD1_VELSENS");
    EXPECT_EQ (ParameterIDs[7], "PAD6_SOLO");

    auto* low = processor.getParameter (ParamIndex::pad (ParamIndex::low, 0));
    // This skew puts the middle of the control at the geometric mean of the range: sqrt (20 *
    // 20000) = 632.456.
    EXPECT_FLOAT_EQ (low->getNormalisableRange().skew, 0.19889385f);
    EXPECT_NEAR (low->getNormalisableRange().convertFrom0to1 (0.5f), 632.456f, 0.01f);
    auto* choke = processor.getParameter (ParamIndex::pad (ParamIndex::choke, 0));
    EXPECT_FLOAT_EQ (choke->convertTo0to1 (4.0f), 1.0f);
}
