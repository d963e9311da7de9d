#pragma once

#include <JuceHeader.h>
#include "Button.h"

// The modal prompt that names the current preset before it is saved. It edits the
// name in place and ends with 0 (cancel), 1 (save, or overwrite a user preset) or
// 2 (save a user preset as a new one); a factory preset is offered as "<name> (edit)"
// and always becomes a new user preset. Only its buttons end it.
class PresetSavePanel : public juce::Component
{
public:
    enum Result { cancel = 0, save = 1, saveAsNew = 2 };

    PresetSavePanel (juce::String& presetName, bool isUserPreset);

    // Stores the typed name without its outer blanks and ends with result; a blank
    // name shows the error line instead and keeps the prompt open.
    void submit (int result);

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Label title, nameLabel;
    juce::TextEditor nameEditor;
    juce::Label errorLabel;
    ::Button primaryButton, cancelButton, saveAsNewButton;
    juce::String& presetName;
    const bool isUserPreset;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetSavePanel)
};
