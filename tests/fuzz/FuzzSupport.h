#pragma once

#include <JuceHeader.h>

class PelmoraAudioProcessor;

// Brings JUCE up once for a fuzz program (the data root comes from the
// environment, set by the script that runs the fuzzers) and silences the
// warning boxes, which would otherwise open a window per damaged input.
void initialiseFuzzing();

// One processor for the whole run, kept to the end of the process.
PelmoraAudioProcessor& fuzzProcessor();

// Stops the run (an abort the fuzzer reports) unless every parameter holds a
// finite value inside its range, as the engine reads it and as the host sees it.
void checkParameterValues (PelmoraAudioProcessor& processor);
