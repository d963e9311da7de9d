#pragma once

#include <JuceHeader.h>
#include "Button.h"

// Asked before a file is imported into a pad while the "reset" setting holds no
// answer. Ends its modal state with 2 x (don't ask again) + (yes): 0 no, 1 yes,
// 2 no and don't ask again, 3 yes and don't ask again.
class PadResetPanel : public juce::Component
{
public:
    PadResetPanel();
    ~PadResetPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Label question;
    juce::ToggleButton dontAskAgain;
    ::Button yesButton;
    ::Button noButton;

private:
    void finish (bool yes);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PadResetPanel)
};
