// Writes small seed corpora for the fuzz programs with the system's own writers.
#include <JuceHeader.h>
#include "PluginProcessor.h"
#include "TestHelpers.h"

namespace
{
void write (const juce::File& dir, const juce::String& name, const juce::MemoryBlock& data)
{
    dir.createDirectory();
    dir.getChildFile (name).replaceWithData (data.getData(), data.getSize());
}

void stateSeeds (const juce::File& dir)
{
    PelmoraAudioProcessor p;
    juce::MemoryBlock block;
    p.getStateInformation (block);
    write (dir, "default.state", block);
    testing_helpers::setParam (p, ParamIndex::masterVolume, 1.7f);
    testing_helpers::setParam (p, ParamIndex::pad (ParamIndex::choke, 2), 3.0f);
    p.getStateInformation (block);
    write (dir, "changed.state", block);
}

void sampleSeeds (const juce::File& dir)
{
    PelmoraAudioProcessor p;
    auto& pad = *p.pads[4];
    testing_helpers::loadSample (pad, 600, 0.4f);
    pad.latent.assign (128, 0.25f);
    const auto text = Parameters::createPadXml (pad)->toString();
    write (dir, "pad.sample", juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
        return 2;
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File root (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    stateSeeds (root.getChildFile ("state"));
    sampleSeeds (root.getChildFile ("sample"));
    return 0;
}
