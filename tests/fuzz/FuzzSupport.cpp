/*
 * Shared set-up for the fuzz programs. initialiseFuzzing has to run before the first call of
 * fuzzProcessor, because the processor is built inside that first call and relies on JUCE being
 * up. Neither object is ever deleted, so no destructor of theirs runs at exit.
 */
#include "FuzzSupport.h"
#include "Alerts.h"
#include "Model.h"
#include "PluginProcessor.h"
#include "Tables.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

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

void checkParameterValues (PelmoraAudioProcessor& processor)
{
    for (int i = 0; i < ParameterIDs.size(); ++i)
    {
        auto* param = processor.getParameter (i);
        auto* raw = processor.getRawParameterValue (i);
        // An index that lacks a parameter or a raw value is passed over, not reported.
        if (param == nullptr || raw == nullptr)
            continue;
        const auto& range = param->getNormalisableRange();
        const float plain = raw->load(), normalised = param->getValue();
        // The whole condition is negated, so a NaN, for which each comparison is false, takes the
        // abort path just as an out-of-range number does.
        if (! (std::isfinite (plain) && plain >= range.start && plain <= range.end && std::isfinite (normalised)
               && normalised >= 0.0f && normalised <= 1.0f))
        {
            std::fprintf (stderr, "parameter %s holds %g (normalised %g), outside %g to %g\n",
                          ParameterIDs[i].toRawUTF8(), (double) plain, (double) normalised, (double) range.start,
                          (double) range.end);
            std::abort();
        }
    }
}
