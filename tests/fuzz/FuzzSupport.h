#pragma once

#include <JuceHeader.h>

// Brings JUCE up once for a fuzz program (the data root comes from the
// environment, set by the script that runs the fuzzers).
void initialiseFuzzing();
