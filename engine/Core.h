#pragma once

#include <JuceHeader.h>
#include "FileExporter.h"
#include "Parameters.h"
#include "Sequencer.h"
#include "Pad.h"
#include "Voice.h"
#include "VoicePool.h"

#include <array>
#include <limits>
#include <memory>
#include <mutex>

class Model;

// The two model runs a pad's generation makes. Both write into target (the pad's
// idle slot) and return false when the run failed, leaving the pad's sample alone.
// The process-wide Model serves them unless another runner is put in its place.
class ModelRunner
{
public:
    virtual ~ModelRunner() = default;
    virtual bool generate (juce::AudioBuffer<float>& target, std::vector<float>& latent, float variation, int modelIndex) = 0;
    virtual bool generateVariation (juce::AudioBuffer<float>& target, int steps) = 0;
};

// The engine: pads, voices, sequencer and the block-wise mixing of all voices.
class Core : public juce::AudioProcessorValueTreeState::Listener, public FileExporter
{
public:
    static constexpr int maxBuses = 9;

    Core();
    ~Core() override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;
    virtual std::atomic<float>* getRawParameterValue (int index) const = 0;
    virtual juce::RangedAudioParameter* getParameter (int index) const = 0;

    // The kit: eight entries in pad order, "" for a pad without a sample.
    juce::StringArray exportFiles (int mode) override;

    // channels holds 2 * busCount pointers, a stereo pair per bus; a null pair is a
    // bus the host did not enable: its voices advance silently.
    // Voices are mixed a block at a time, split at every MIDI and sequencer event so
    // each trigger starts on its own sample; the voice lock is taken once per block.
    void process (float* const* channels, int busCount, int numSamples, juce::MidiBuffer& midi);
    void handleMidiMessage (const juce::MidiMessage& message, bool offline);
    // A live trigger takes the voice lock only while it fixes what its voice needs.
    void triggerPad (Pad& pad, int velocity, bool offline);
    // A trigger from inside process (the sequencer's): the voice lock is already held,
    // and the voices are mixed up to the current sample before the new one starts.
    void triggerInBlock (Pad& pad, int velocity);
    // Touches the voice storage and caches the parameter pointers; call it before
    // the audio thread runs (prepareToPlay).
    void prepareVoices();
    // Offline render of a sequence (time stamps in seconds) into one stereo pair.
    void renderSequence (float* const* stereoOut, int numSamples, const juce::MidiMessageSequence& sequence);
    void releaseAllVoices();
    // Has the live voices reading from slot copy at most budget more samples of their
    // cuts; true once none reads from it. Call it with the voice lock held before
    // writing a slot a voice may read (a current slot in place, or an idle one).
    bool finishVoiceCopies (const juce::AudioBuffer<float>& slot, int budget = std::numeric_limits<int>::max());

    // Runs the model for the pad into its idle slot, on the pad's thread; false when
    // the run failed.
    bool generatePadNow (Pad& pad);
    // Starts a generation, without audition, on every unlocked pad that is not busy.
    void generateKit();

    // Asks every pad thread to stop and waits for each: a running generation finishes
    // first. Called before anything the threads read is destroyed.
    void stopPadThreads();

    // Puts another model runner in the Model's place (nullptr restores the Model).
    // Set it while no pad is generating.
    void setModelRunner (ModelRunner* runner) { modelRunner = runner; }

    // Told of every trigger request before it renders (a seam for tests; null otherwise).
    struct TriggerObserver
    {
        virtual ~TriggerObserver() = default;
        virtual void padTriggered (int pad, int velocity, bool offline) = 0;
    };
    std::atomic<TriggerObserver*> triggerObserver { nullptr };

    // For a change no parameter carries (an envelope edited in the editor): marks the
    // preset modified; the processor also tells the host its state changed.
    virtual void markModified() { parameters.modified = true; }

    // Reads a parameter's current raw value by ParameterIDs index.
    float param (int index) const;
    // Looks every parameter up once, so param() reads without a lookup by name.
    void cacheParameterPointers();

    Parameters parameters;
    Model* model = nullptr;
    VoicePool liveVoices;
    std::vector<Voice> offlineVoices;
    std::mutex voiceLock;
    std::array<std::unique_ptr<Pad>, 8> pads;
    Sequencer sequencer;
    juce::AudioFormatManager formatManager;

private:
    // Starts a voice for the pad into the live pool (voice lock held) or the offline list.
    void startVoice (Pad& pad, int velocity, bool offline);
    // Mixes the live voices from the block's last mixed sample up to end.
    void mixLiveUpTo (int end);
    // The pad a note-on of 36..43 plays, or -1; velocity gets the note's velocity.
    static int padOfNote (const juce::uint8* data, int size, int& velocity);

    ModelRunner* modelRunner = nullptr;
    std::vector<std::atomic<float>*> parameterPointers;

    // The block process() is mixing (valid while it holds the voice lock).
    float* const* blockChannels = nullptr;
    int blockBuses = 0, blockMixed = 0, blockSample = 0;

    // Within one offline render, each pad's hits share one render of it.
    std::array<juce::AudioBuffer<float>, 8> offlineRenders;
    std::array<bool, 8> offlineRendered {};

    // Sends, on the message thread, the change messages the audio thread asked for.
    // Last, so it stops before anything it reads goes.
    struct ChangeForwarder : juce::Timer
    {
        explicit ChangeForwarder (Core& c) : core (c) {}
        void timerCallback() override;
        Core& core;
    };
    ChangeForwarder changeForwarder { *this };
};
