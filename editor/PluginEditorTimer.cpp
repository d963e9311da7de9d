// Our widget names match JUCE's; keep the juce namespace explicit here.
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include "PluginEditor.h"
#include "EnabledWithCursor.h"
#include "PluginProcessor.h"

// The editor's 16 ms tick and its display scale.

void PelmoraAudioProcessorEditor::timerCallback()
{
    const juce::MessageManagerLock lock;
    mirrorEngineState();
}

void PelmoraAudioProcessorEditor::mirrorEngineState()
{
    playButton.setToggleState (processor.sequencer.playing, juce::dontSendNotification);

    // The box shows the host's tempo while it is followed, and only then is read-only.
    const bool followHost = syncButton.getToggleState();
    bpmBox.setValue (followHost ? parameters.hostBpm.load() : (double) parameters.presetBpm.load(),
                     juce::dontSendNotification);
    setEnabledWithResizeCursor (bpmBox, ! followHost);

    const auto name = parameters.currentPreset.name + (parameters.modified ? "*" : "");
    if (presetBrowserButton.getButtonText() != name)
        presetBrowserButton.setButtonText (name);
}

void PelmoraAudioProcessorEditor::applyDisplayScale (float scale)
{
    setScaleFactor (scale);
}
