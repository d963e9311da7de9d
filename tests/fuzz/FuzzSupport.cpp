#include "FuzzSupport.h"
#include "Alerts.h"
#include "Model.h"
#include "PluginProcessor.h"

void initialiseFuzzing()
{
    // Kept for the life of the process: the fuzzer ends with exit(), and JUCE's
    // shutdown must not run after its own statics are gone.
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juce);
    warningHook = [] (const juce::String&) {};
    Model::alertHook = [] (const juce::String&) {};
}

PelmoraAudioProcessor& fuzzProcessor()
{
    static auto& processor = *new PelmoraAudioProcessor();
    return processor;
}
