/*
 * Defines the name lists, generating the parameter IDs in the order that the index arithmetic of
 * ParamIndex expects.
 */
#include "Tables.h"

namespace
{
juce::StringArray makeParameterIDs()
{
    // Must follow the order of ParamIndex::PadKind: PAD3_GAIN is kind 2, pad 2, so index 2 + 8 * 2
    // + 2 = 20.
    static const char* const kinds[] = { "SOLO", "MUTE", "GAIN", "VELSENS", "PAN", "PITCH",
                                         "LOW", "HIGH", "VAR", "IMPORT_VAR", "CHOKE", "GEN_LOCK" };
    juce::StringArray ids { "MASTER_VOLUME", "MASTER_PITCH" };
    for (auto* kind : kinds)
        for (int p = 0; p < 8; ++p)
            ids.add ("PAD" + juce::String (p + 1) + "_" + kind);
    // Lands at 2 + 12 * 8 = 98, which is ParamIndex::seqSwing.
    ids.add ("SEQ_SWING");
    return ids;
}
} // namespace

const juce::StringArray ParameterIDs = makeParameterIDs();
const juce::StringArray InstrumentNames { "Kick", "Snare", "Closed Hat", "Open Hat", "Clap", "Clave/Rim", "Tom",
                                          "Shaker", "Ride", "Crash", "Hand Drum", "Snap", "Others", "Imported" };
const juce::StringArray GenreNames { "Default", "House / Techno", "Hip Hop / Trap" };
const juce::StringArray EnvelopeHandleNames { "Sample Start", "Fade In", "Fade Out", "Sample End" };
const juce::StringArray SequencerEditModes { "Step On/Off", "Velocity", "Note Repeat" };
const juce::StringArray SequencerStepRates { "1/8", "1/16" };
// Sequencer::repeatVelocityFor() tests these positions as bare numbers: 0 is constant, 2 is
// fading.
const juce::StringArray RepeatVelocityModes { "Constant", "Rising", "Fading" };
const juce::StringArray RepeatRates { "Sync", "1/8", "1/16" };
const juce::StringArray NoteNames { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
