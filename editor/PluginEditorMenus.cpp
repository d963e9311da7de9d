// Our widget names match JUCE's; keep the juce namespace explicit here.
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "Settings.h"

// The header's menus, the save panel and the sample-import flow. The settings and
// drag-to-host menus and the save panel are not offered yet: their buttons do
// nothing. An import follows the "reset" setting (no reset while it is absent).

void PelmoraAudioProcessorEditor::showSettingsMenu() {}

void PelmoraAudioProcessorEditor::showDragMenu() {}

void PelmoraAudioProcessorEditor::showSavePanel() {}

void PelmoraAudioProcessorEditor::importSample (Pad& pad, const juce::String& path)
{
    pad.importSample (juce::File (path), getSettings().getBoolValue ("reset", false));
}
