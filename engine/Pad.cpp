#include "Pad.h"
#include "Core.h"

// Skeleton: the operations land with the pad work; these keep the build linking.
Pad::Pad (Core& c, int i) : juce::Thread ("Pad " + juce::String (i + 1)), core (c), index (i), instrument (i) {}

Pad::~Pad()
{
    stopThread (-1);
}

void Pad::generate (bool) {}
void Pad::setInstrument (int newInstrument, int newGenre, bool)
{
    instrument = newInstrument;
    genre = newGenre;
}
void Pad::run() {}
void Pad::commitPendingSample (bool) {}
void Pad::audition() {}
void Pad::pushHistory() {}
void Pad::previousSample() {}
void Pad::nextSample() {}
void Pad::transferFrom (Pad&, bool) {}
void Pad::setEnvelopeValue (int handle, float value)
{
    if (handle >= 0 && handle < 4)
        envelope[handle] = juce::jlimit (0.0f, 1.0f, value);
}
void Pad::setAllOutputBusesToMaster() {}
void Pad::setSequentialOutputBuses() {}
juce::Image Pad::getInstrumentIcon (int) { return {}; }
void Pad::drawInstrumentIcon (juce::Graphics&, int, int, int, bool) {}
void Pad::saveAsSample() { core.parameters.saveSampleFromPad (*this); }
void Pad::deleteSampleFile()
{
    if (juce::File::isAbsolutePath (samplePath))
        core.parameters.deleteSample (juce::File (samplePath));
    samplePath.clear();
}
bool Pad::hasSampleFile() const
{
    return juce::File::isAbsolutePath (samplePath) && juce::File (samplePath).existsAsFile();
}
juce::AudioFormatManager& Pad::getFormatManager() { return core.formatManager; }
juce::AudioBuffer<float> Pad::renderProcessed (bool)
{
    const auto& slot = currentSample();
    juce::AudioBuffer<float> out (1, slot.getNumSamples());
    if (slot.getNumSamples() > 0)
        out.copyFrom (0, 0, slot, 0, 0, slot.getNumSamples());
    return out;
}
void Pad::importSample (const juce::File&, bool) {}
juce::String Pad::exportToFile (int) { return {}; }
juce::StringArray Pad::exportFiles (int mode) { return { exportToFile (mode) }; }
