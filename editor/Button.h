#pragma once

#include <JuceHeader.h>

// A push button drawn from a picture of three equal rows (normal, mouse-over,
// pressed or disabled) at half size, or as a plain rounded shape without one.
class Button : public juce::TextButton
{
public:
    Button();

    // Null until the owner assigns a picture.
    juce::Image image;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // The picture row for a state: 2 when pressed or disabled, else 1 when hovered, else 0.
    static int pictureRow (bool highlighted, bool down, bool enabled);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Button)
};
