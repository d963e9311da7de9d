#pragma once

#include <JuceHeader.h>

// The system's fixed vocabulary. Index orders are part of the file formats and of
// parameter addressing: never reorder.
extern const juce::StringArray ParameterIDs;          // 99, ordered by kind, then pad
extern const juce::StringArray InstrumentNames;       // 14; 13 is "Imported"
extern const juce::StringArray GenreNames;            // 3
extern const juce::StringArray EnvelopeHandleNames;   // 4
extern const juce::StringArray SequencerEditModes;    // 3
extern const juce::StringArray SequencerStepRates;    // 2
extern const juce::StringArray RepeatVelocityModes;   // 3
extern const juce::StringArray RepeatRates;           // 3
extern const juce::StringArray NoteNames;             // 12

inline constexpr juce::uint32 PadColours[8] = { 0xffd04848, 0xffd6695e, 0xffde7849, 0xffb87f28,
                                                0xffc85381, 0xff99528c, 0xff7e3dad, 0xff6154a9 };

inline constexpr int numPads = 8;
inline constexpr int numParameters = 99;
inline constexpr int importedInstrument = 13;

// ParameterIDs indexes.
namespace ParamIndex
{
inline constexpr int masterVolume = 0;
inline constexpr int masterPitch = 1;
enum PadKind { solo, mute, gain, velSens, pan, pitch, low, high, variation, importVar, choke, genLock };
inline constexpr int pad (PadKind kind, int padIndex) { return 2 + 8 * (int) kind + padIndex; }
inline constexpr int seqSwing = 98;
} // namespace ParamIndex
