#include "FuzzSupport.h"

void initialiseFuzzing()
{
    // Kept for the life of the process: the fuzzer ends with exit(), and JUCE's
    // shutdown must not run after its own statics are gone.
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juce);
}
