#include "Sequencer.h"
#include "Core.h"

Sequencer::Sequencer (Core& c) : core (c) {}
Sequencer::~Sequencer() = default;

void Sequencer::start (bool fromStart)
{
    {
        const std::lock_guard<std::mutex> l (lock);
        stepCounter = fromStart ? 0 : 1;
        position = 0.0;
        pendingRepeats.clear();
        playing = true;
    }
    sendChangeMessage();
}

void Sequencer::stop()
{
    playing = false;
    core.releaseAllVoices();
    sendChangeMessage();
}

void Sequencer::setRate (int i)
{
    rateIndex = i;
    stepLength = i == 0 ? 0.5 : 0.25;
}

void Sequencer::setLength (int steps) { length = steps; sendChangeMessage(); }
void Sequencer::setHostSync (bool on) { hostSync = on; }

void Sequencer::followHostPosition (double ppq)
{
    const std::lock_guard<std::mutex> l (lock);
    position = ppq;
}

void Sequencer::clearPattern() {}
void Sequencer::importMidiPattern (const juce::String&) {}
juce::StringArray Sequencer::exportFiles (int) { return {}; }
