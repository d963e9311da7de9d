#pragma once

#include <JuceHeader.h>

// The value box (tempo): a bar slider dragged up and down in whole numbers and
// typed in with decimals.
class SliderBox : public juce::Slider
{
public:
    explicit SliderBox (const juce::String& helpText);

    // Whole numbers (halves away from zero) while dragging absolutely on an enabled
    // box; typed values, velocity dragging and a disabled box keep the value as given.
    double snapValue (double attemptedValue, DragMode dragMode) override;

    // Typed text: a plain decimal number ("120", "97.5", ".5") is taken, clamped to
    // the range; any other text (empty, letters, exponents, two points) keeps the
    // value as it was.
    double getValueFromText (const juce::String& text) override;

    // The value text box takes whatever is typed (at most 7 characters), so a letter
    // is seen and refused on return instead of dropped silently ("1e3" must not
    // become 13).
    void lookAndFeelChanged() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderBox)
};
