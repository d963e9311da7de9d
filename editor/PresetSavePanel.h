#pragma once

#include <JuceHeader.h>

// The preset save prompt, ended with 0 cancel, 1 save, 2 save as new. For now a
// plain panel of its final size that only cancels (Escape or a click beside it);
// it keeps the name it will write back into.
class PresetSavePanel : public juce::Component
{
public:
    PresetSavePanel (juce::String& presetName, bool isUserPreset);

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void inputAttemptWhenModal() override;

    juce::String& presetName;
    const bool isUserPreset;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetSavePanel)
};
