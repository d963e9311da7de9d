#pragma once

#include <JuceHeader.h>

class Core;

// The sample browser, which the editor slides up from below the window.
class PadSamplePanel : public juce::Component
{
public:
    explicit PadSamplePanel (Core& core);

    // Lists the library again while the browser is open.
    void refresh();

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PadSamplePanel)
};
