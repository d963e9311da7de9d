// Our widget names match JUCE's; keep the juce namespace explicit here.
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include "PresetSavePanel.h"

// Paints the prompt's background and turns Escape or a click outside it into a modal result of 0.
PresetSavePanel::PresetSavePanel (juce::String& name, bool userPreset) : presetName (name), isUserPreset (userPreset)
{
    // Without keyboard focus keyPressed would not receive Escape.
    setWantsKeyboardFocus (true);
    setSize (389, 140);
}

void PresetSavePanel::paint (juce::Graphics& g)
{
    g.setColour (findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.5f);
}

bool PresetSavePanel::keyPressed (const juce::KeyPress& key)
{
    // Returning false passes other keys on to the parent components.
    if (key != juce::KeyPress::escapeKey)
        return false;
    exitModalState (0);
    return true;
}

void PresetSavePanel::inputAttemptWhenModal() { exitModalState (0); }
