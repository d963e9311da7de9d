/*
 * The plug-in object the host creates: it is the engine (Core) and the JUCE processor at once, and
 * it owns the parameter tree that Core reaches through the virtual getters. Being a member, the
 * tree is built after both bases and destroyed before them, so work that uses it must begin and
 * end within this class's constructor and destructor bodies.
 */
#pragma once

#include <JuceHeader.h>
#include "Core.h"
#include "UpdateCheck.h"

#include <memory>

class PelmoraAudioProcessor : public Core, public juce::AudioProcessor
{
public:
    PelmoraAudioProcessor();
    ~PelmoraAudioProcessor() override;

    std::atomic<float>* getRawParameterValue (int index) const override;
    juce::RangedAudioParameter* getParameter (int index) const override;
    void markModified() override;

    const juce::String getName() const override { return "Pelmora"; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layout) const override;
    // Enabling or disabling a bus shifts the channels of those after it, so the map is rebuilt at
    // once.
    void processorLayoutsChanged() override { updateBusMap(); }

    juce::AudioProcessorValueTreeState parameterTree;

    // The one update check of this processor, run by its first editor.
    std::shared_ptr<UpdateCheckState> updateCheck = std::make_shared<UpdateCheckState>();

private:
    // Static because it runs in the base class initialiser, before any member of this class
    // exists.
    static BusesProperties makeBuses();
    void updateBusMap();

    // First buffer channel of each output bus, or -1 when the bus is not enabled.
    std::array<int, maxBuses> busFirstChannel {};
    // Left and right of bus b sit at 2 * b and 2 * b + 1; refilled in every block, since the
    // buffer's memory may change.
    std::array<float*, 2 * maxBuses> channelPointers {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PelmoraAudioProcessor)
};
