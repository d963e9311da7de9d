#pragma once

#include <JuceHeader.h>
#include "DeferredChange.h"
#include "FileExporter.h"
#include "Voice.h"
#include <atomic>
#include <vector>

class Core;

// One undo or redo entry of a pad.
struct SampleSnapshot
{
    juce::AudioBuffer<float> buffer;
    int instrument = 0;
    int genre = 0;
    juce::String samplePath;
    std::vector<float> latent;
};

// What a render of a pad's current sample takes from the pad and the parameters at
// the moment it starts: the cut, the fades, the speed, the gains and the filters.
struct RenderPlan
{
    int first = 0, length = 0;        // the cut, in slot samples
    int fadeIn = 0;                   // the fade-in's slope length (0: none)
    int fadeOut = 0, fadeOutFrom = 0; // the fade-out's slope length and first sample
    bool triggerFade = false;         // the 128-sample fade of a live trigger's end
    double rate = 44100.0;            // the engine rate
    float speed = 1.0f;               // slot samples per output sample
    int outLength = 0;                // 0: nothing to play
    bool effects = false;             // gains and filters; off under bypass
    bool applyGain = false, applyVolume = false;
    float gain = 1.0f, volume = 1.0f;
    float highPassHz = 0.0f, lowPassHz = 0.0f; // 0: that filter is off

    CutFades fades() const { return { length, fadeIn, fadeOut, fadeOutFrom, triggerFade }; }
};

// One drum pad: two sample slots (the idle one is written, then switched in
// atomically), the imported source, latent, envelope, history and a generation thread.
class Pad : public juce::ChangeBroadcaster, public FileExporter, public juce::Thread
{
public:
    Pad (Core& core, int index);
    ~Pad() override;

    // Generation and history.
    void generate (bool audition);
    void setInstrument (int instrument, int genre, bool regenerate);
    void run() override;
    // Starts the thread for a generation already accepted (busy set); when the
    // thread cannot start, busy is cleared again so the pad never stays stuck.
    void startGenerationThread();
    void commitPendingSample (bool asSource);
    void audition();
    // withLatent false leaves the entry's latent empty: a caller that does not own
    // the pad (a generation may be writing the latent) passes it.
    void pushHistory (bool withLatent = true);
    void previousSample();
    void nextSample();
    // False, changing nothing, when either pad is generating or other is this pad.
    bool transferFrom (Pad& other, bool swap);
    void setEnvelopeValue (int handle, float value);
    void setAllOutputBusesToMaster();
    void setSequentialOutputBuses();
    juce::Image getInstrumentIcon (int instrument);
    void drawInstrumentIcon (juce::Graphics& g, int x, int y, int height, bool neutral);
    void saveAsSample();
    void deleteSampleFile();
    bool hasSampleFile() const;
    juce::AudioFormatManager& getFormatManager();

    // Rendering, import and export.
    juce::AudioBuffer<float> renderProcessed (bool offline);
    // The plan of a render of a slot of numSlotSamples samples, from the current values.
    RenderPlan planRender (int numSlotSamples, bool offline) const;
    // Applies the plan's fades to its cut, copied into cut.
    static void applyFades (float* cut, const RenderPlan& plan);
    void importSample (const juce::File& file, bool resetParameters);
    // Whether importSample can read the file (the format manager opens it and its
    // header is sane); the editor asks before its reset question.
    bool canImport (const juce::File& file);
    juce::String exportToFile (int mode);
    juce::StringArray exportFiles (int mode) override;

    static constexpr size_t maxHistory = 50;
    static constexpr int importLength = 16384;
    // An import cut short at importLength fades out over its last samples.
    static constexpr int importFadeLength = 256;

    const juce::AudioBuffer<float>& currentSample() const { return slots[(size_t) activeSlot.load()]; }
    juce::AudioBuffer<float>& idleSample() { return slots[(size_t) ((activeSlot.load() + 1) % 2)]; }

    Core& core;
    const int index;
    std::atomic<bool> silenced { false };
    std::atomic<bool> auditionAfterGeneration { true };
    std::atomic<int> instrument;
    std::atomic<int> genre { 0 };
    juce::String samplePath;
    std::atomic<int> outputBus { 0 };
    std::atomic<int> activeSlot { 0 };
    std::atomic<bool> busy { false };
    // A change message asked for by the audio thread (a trigger, a mute from the host).
    DeferredChange deferredChange;
    std::vector<SampleSnapshot> undoHistory;
    std::vector<SampleSnapshot> redoHistory;
    juce::AudioBuffer<float> slots[2];
    juce::AudioBuffer<float> source;
    std::vector<float> latent;
    std::atomic<float> envelope[4] = { 0.0f, 0.0f, 0.0f, 1.0f };

    // Returns once no live render still reads the idle slot: call it before writing
    // the idle slot after a switch.
    void waitForLiveRenders();

private:
    // Sets busy if it was clear; false when a generation (or another writer) owns the pad.
    bool claim();
    std::unique_ptr<juce::AudioFormatReader> openForImport (const juce::File& file);
    SampleSnapshot snapshot (bool withLatent = true) const;
    void stepHistory (std::vector<SampleSnapshot>& from, std::vector<SampleSnapshot>& to);
};
