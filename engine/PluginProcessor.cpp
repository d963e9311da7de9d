/*
 * Connects the engine to the plug-in host, passing buses, transport, audio and saved state between
 * them. The constructor registers parameter listeners, builds the bus map and loads the current
 * preset; prepareToPlay refreshes the sample rate, the voices and the map. Each audio block first
 * brings the sequencer in line with the host's transport, then hands the engine one channel pair
 * per bus. State travels as XML through the shared parameters object, which also holds the host
 * tempo and playing flag that the sequencer reads.
 */
#include "PluginProcessor.h"
#include "ParameterLayout.h"
#include "PluginEditor.h"
#include "StateBlob.h"
#include "Tables.h"

// Declares nine stereo outputs, all enabled by default. The total has to stay in step with the
// counts isBusesLayoutSupported accepts.
PelmoraAudioProcessor::BusesProperties PelmoraAudioProcessor::makeBuses()
{
    BusesProperties buses;
    buses = buses.withOutput ("Master", juce::AudioChannelSet::stereo(), true);
    for (int b = 1; b <= 8; ++b)
        buses = buses.withOutput ("Bus " + juce::String (b), juce::AudioChannelSet::stereo(), true);
    return buses;
}

PelmoraAudioProcessor::PelmoraAudioProcessor()
    : juce::AudioProcessor (makeBuses()),
      parameterTree (*this, nullptr, "Parameters", createParameterLayout())
{
    // Registered before the preset loads, so parameter changes made by the load reach this
    // listener too.
    for (const auto& id : ParameterIDs)
        parameterTree.addParameterListener (id, this);
    cacheParameterPointers();
    updateBusMap();

    // The factory default preset, when installed; otherwise the defaults stand.
    parameters.loadPreset (parameters.currentPreset, *this, parameterTree);
}

PelmoraAudioProcessor::~PelmoraAudioProcessor()
{
    // A generation still running reads the parameter tree and triggers voices:
    // wait for it before anything it touches goes away.
    stopPadThreads();
    for (const auto& id : ParameterIDs)
        parameterTree.removeParameterListener (id, this);
}

std::atomic<float>* PelmoraAudioProcessor::getRawParameterValue (int index) const
{
    if (index < 0 || index >= ParameterIDs.size())
        return nullptr;
    return parameterTree.getRawParameterValue (ParameterIDs[index]);
}

juce::RangedAudioParameter* PelmoraAudioProcessor::getParameter (int index) const
{
    if (index < 0 || index >= ParameterIDs.size())
        return nullptr;
    return parameterTree.getParameter (ParameterIDs[index]);
}

void PelmoraAudioProcessor::markModified()
{
    Core::markModified();
    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}

void PelmoraAudioProcessor::prepareToPlay (double sampleRate, int)
{
    // The sequencer derives its beats per sample and the length of an exported loop from this
    // rate.
    parameters.sampleRate = sampleRate;
    prepareVoices();
    updateBusMap();
}

// Stores the buffer channel where each output bus starts, or -1 for a bus that is missing,
// disabled or narrower than stereo. Disabled buses take no channels: with bus 1 off, bus 2 starts
// at channel 2 instead of 4.
void PelmoraAudioProcessor::updateBusMap()
{
    for (int b = 0; b < maxBuses; ++b)
    {
        auto* bus = getBus (false, b);
        busFirstChannel[(size_t) b] = (bus != nullptr && bus->isEnabled() && bus->getNumberOfChannels() >= 2)
                                          ? getChannelIndexInProcessBlockBuffer (false, b, 0)
                                          : -1;
    }
}

void PelmoraAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    // Host following and the engine's block share one claim of the sequencer.
    const Sequencer::BlockScope sequencerBlock (sequencer);

    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            // A host that reports no tempo leaves the last one in force.
            if (const auto bpm = position->getBpm())
                parameters.hostBpm = *bpm;

            const bool playing = position->getIsPlaying() || position->getIsRecording();
            if (playing)
            {
                // Only the change from stopped to playing starts the sequencer, so a user who
                // stops it while the host runs is not overruled at the next block.
                if (! parameters.hostPlaying)
                {
                    parameters.hostPlaying = true;
                    if (! sequencer.playing && sequencer.hostSync)
                        sequencer.start (true, true);
                }
                // Follows a start in the same block. With the claim held, a host starting at
                // quarter 8 with 0.25-quarter steps moves the step counter from 0 to 32.
                if (const auto ppq = position->getPpqPosition())
                    if (sequencer.playing && sequencer.hostSync)
                        sequencer.followHostPosition (*ppq);
            }
            else if (parameters.hostPlaying)
            {
                // Cleared even without host sync, because setHostSync reads this flag to choose
                // between starting and stopping.
                parameters.hostPlaying = false;
                if (sequencer.playing && sequencer.hostSync)
                    sequencer.stop (true);
            }
        }
    }

    // Pairs are mapped by bus, not by the count of enabled channels.
    const int numChannels = buffer.getNumChannels();
    for (int b = 0; b < maxBuses; ++b)
    {
        // The map may name channels this buffer lacks: a pair starting at 2 needs four channels.
        // Otherwise both its pointers are null.
        const int first = busFirstChannel[(size_t) b];
        const bool present = first >= 0 && first + 1 < numChannels;
        channelPointers[(size_t) (2 * b)] = present ? buffer.getWritePointer (first) : nullptr;
        channelPointers[(size_t) (2 * b + 1)] = present ? buffer.getWritePointer (first + 1) : nullptr;
    }
    process (channelPointers.data(), maxBuses, buffer.getNumSamples(), midi);
}

juce::AudioProcessorEditor* PelmoraAudioProcessor::createEditor()
{
    return new PelmoraAudioProcessorEditor (*this);
}

void PelmoraAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto xml = parameters.createStateXml (*this, parameterTree, false, false);
    copyXmlToBinary (*xml, destData);
}

void PelmoraAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Blocks that are not a wrapped XML document leave the state as it was.
    if (auto xml = readWrappedStateXml (data, sizeInBytes))
    {
        // Runs before the modified mark is set, so the stored mark stands whatever the reading
        // does to it.
        parameters.readState (*xml, *this, parameterTree);
        // The mark the state was written with; states from before it was kept read as saved.
        parameters.modified = xml->getBoolAttribute ("modified", false);
    }
}

bool PelmoraAudioProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    if (! layout.inputBuses.isEmpty())
        return false;
    // Either the master alone or all nine outputs; a single bus is dropped by disabling it, not by
    // shortening the list.
    if (layout.outputBuses.size() != 1 && layout.outputBuses.size() != 9)
        return false;
    for (const auto& set : layout.outputBuses)
        if (! (set == juce::AudioChannelSet::stereo() || set.isDisabled()))
            return false;
    return true;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PelmoraAudioProcessor();
}
