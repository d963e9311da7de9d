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

    juce::StringArray exportFiles (int mode) override;

    // channels holds 2 * busCount pointers, a stereo pair per bus; a null pair is a
    // bus the host did not enable: its voices advance silently.
    void process (float* const* channels, int busCount, int numSamples, juce::MidiBuffer& midi);
    void handleMidiMessage (const juce::MidiMessage& message, bool offline);
    void triggerPad (Pad& pad, int velocity, bool offline);
    void releaseAllVoices();
    // Offline render of a sequence whose time stamps are in seconds into one stereo
    // pair (stereoOut[0], stereoOut[1]) of numSamples, through the offline voices.
    void renderSequence (float* const* stereoOut, int numSamples, const juce::MidiMessageSequence& sequence);

    // Told of every trigger request before it renders (a seam for tests; null otherwise).
    struct TriggerObserver
    {
        virtual ~TriggerObserver() = default;
        virtual void padTriggered (int pad, int velocity, bool offline) = 0;
    };
    std::atomic<TriggerObserver*> triggerObserver { nullptr };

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
    // Advances one voice by one sample; returns false when it has ended.
    static bool mixVoice (Voice& v, float& left, float& right);
    // The same step with the cosine and sine of the voice's pan angle already known.
    static bool mixVoice (Voice& v, float panCos, float panSin, float& left, float& right);
};
