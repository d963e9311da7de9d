#pragma once

#include <JuceHeader.h>
#include "FileExporter.h"
#include "Parameters.h"
#include "Sequencer.h"
#include "Pad.h"
#include "Voice.h"

#include <array>
#include <list>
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

// The engine: pads, voices, sequencer and the per-sample mixing of all voices.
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
    void process (float* const* channels, int busCount, int numSamples, juce::MidiBuffer& midi);
    void handleMidiMessage (const juce::MidiMessage& message, bool offline);
    void triggerPad (Pad& pad, int velocity, bool offline);
    // Offline render of a sequence (time stamps in seconds) into one stereo pair.
    void renderSequence (float* const* stereoOut, int numSamples, const juce::MidiMessageSequence& sequence);
    void releaseAllVoices();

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

    Parameters parameters;
    Model* model = nullptr;
    std::list<Voice> liveVoices;
    std::list<Voice> offlineVoices;
    std::mutex voiceLock;
    std::array<std::unique_ptr<Pad>, 8> pads;
    Sequencer sequencer;
    juce::AudioFormatManager formatManager;

private:
    ModelRunner* modelRunner = nullptr;
};
