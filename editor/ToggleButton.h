#pragma once

#include <JuceHeader.h>

// A toggle drawn from a picture of four equal rows (on, off, on with mouse-over,
// off with mouse-over) at half size, or as a plain rounded shape without one.
class ToggleButton : public juce::ToggleButton
{
public:
    ToggleButton();

    juce::Image image;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // Pressing does not change the picture: only the state and the hover do.
    static int pictureRow (bool on, bool highlighted) { return (on ? 0 : 1) + (highlighted ? 2 : 0); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToggleButton)
};
