#pragma once

#include <JuceHeader.h>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class Core;
class Pad;

// One preset of a library list.
struct PresetInfo
{
    PresetInfo() = default;
    PresetInfo (const juce::String& name, const juce::String& file, const juce::String& date, int bpm, bool factory);

    juce::String name;
    juce::String file;      // relative to its presets folder
    juce::String date;      // "%Y-%m-%d", local; may be empty
    int bpm = 0;
    bool factory = false;
    bool favorite = false;
};

// One pad-sample file of the library.
struct SampleEntry
{
    juce::File file;
    std::vector<float> rms;   // empty until decoded
    int instrument = -1;      // InstrumentNames index; -1 when unknown or not yet decoded
};

// The library's order: true when a was modified later than b.
bool compareByModificationTime (const juce::File& a, const juce::File& b);

// The engine's state and library object: current preset and its modified mark,
// the preset lists and favourites, the sample library, what the audio side records
// for the sequencer and pads, and the editor's view state (which outlives editors).
// Its thread makes one decode pass over the sample library after start-up.
class Parameters : public juce::Thread
{
public:
    Parameters();
    ~Parameters() override;

    void run() override;

    // Preset library.
    void refreshPresetLists (bool includeFactory);
    void loadPreset (PresetInfo preset, Core& core, juce::AudioProcessorValueTreeState& tree);
    void addFavorite (PresetInfo preset);
    void removeFavorite (PresetInfo preset);
    bool writeFavorites();
    bool deleteUserPreset (PresetInfo preset);

    // Preset document. createStateXml gives the host-state form (toFile false; it
    // stores the modified mark and leaves it set) or the file form, which it also
    // writes to the user presets folder, clearing the mark: as a new file
    // for "save as new", for a factory preset and for a current file outside that
    // folder, else over the current file. A write that fails is reported to the
    // user, leaves the current preset's file, date and factory flag and the modified
    // mark as they were, and returns null.
    std::unique_ptr<juce::XmlElement> createStateXml (Core& core, juce::AudioProcessorValueTreeState& tree,
                                                      bool toFile, bool saveAsNew);
    void readState (const juce::XmlElement& root, Core& core, juce::AudioProcessorValueTreeState& tree);
    // The document alone, without side effects (the factory preset tool writes it).
    std::unique_ptr<juce::XmlElement> createPresetXml (Core& core, juce::AudioProcessorValueTreeState& tree,
                                                       bool hostForm) const;

    // The "Pad" element of presets and pad-sample files.
    static std::unique_ptr<juce::XmlElement> createPadXml (const Pad& pad);
    // Applies an element to a pad. A busy pad (a generation is writing its slots)
    // takes only instrument, style and envelope; returns whether the pad took the
    // element's latent and sample too.
    static bool readPadXml (const juce::XmlElement& element, Pad& pad);

    // Sample library. Saves report a failure to the user and leave the library and
    // the pad as they were; deletes and renames act only on library files.
    bool saveSampleFromPad (Pad& pad);
    bool deleteSample (const juce::File& file);
    bool renameSample (juce::File& file, const juce::String& newName);
    void loadSampleIntoPad (const juce::File& file, Pad& pad);
    void scanSampleLibrary();

    std::atomic<bool> modified { false };
    PresetInfo currentPreset { "Default", "Default.pelmora", {}, 120, true };
    std::vector<PresetInfo> factoryPresets;
    std::vector<juce::String> factorySubfolders;
    std::vector<PresetInfo> favoritePresets;
    std::vector<PresetInfo> userPresets;
    std::vector<SampleEntry> sampleLibrary;      // newest first; guarded by libraryLock
    juce::Array<juce::File> sampleSubfolders;
    std::atomic<bool> hostPlaying { false };
    std::atomic<double> hostBpm { 120.0 };
    std::atomic<double> sampleRate { 44100.0 };
    // The current preset's tempo (whole bpm), mirrored for the audio thread.
    std::atomic<int> presetBpm { 120 };

    bool padViewShown = true;
    bool sampleBrowserOpen = false;
    bool presetBrowserOpen = false;
    int selectedPad = 0;

    // Held by whoever reads or changes sampleLibrary (the decode pass runs on this
    // object's own thread while the message thread lists and edits the library).
    juce::CriticalSection libraryLock;

    // Local time source for saved file names.
    std::function<juce::Time()> clock = [] { return juce::Time::getCurrentTime(); };

private:
    JUCE_DECLARE_NON_COPYABLE (Parameters)
};
