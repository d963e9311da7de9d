#pragma once

#include <JuceHeader.h>

// A shape button with a text and an optional icon drawn at half size to its right,
// the two centred as one group.
class ShapeButton : public juce::ShapeButton
{
public:
    // The pressed colour is the normal colour.
    ShapeButton (juce::Colour normalColour, juce::Colour overColour);

    juce::Image icon;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShapeButton)
};
