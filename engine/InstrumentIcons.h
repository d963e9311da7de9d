#pragma once

#include <JuceHeader.h>

// One embedded image strip per instrument kind: nine equal rows, row 0 neutral,
// row p + 1 in the colour of pad p. Drawn at half their pixel size.
struct InstrumentIconSize { int width, height; };
extern const InstrumentIconSize InstrumentIconSizes[14];

// File names of the strips among the embedded pictures, indexed like InstrumentNames.
extern const char* const InstrumentIconFiles[14];

// The strip of InstrumentNames[instrument]; an empty image for an index outside the table.
juce::Image getInstrumentIconStrip (int instrument);
