#pragma once

#include <JuceHeader.h>

// The slim fader: vertical, no text box, moved by the distance dragged (never
// jumping to the pointer), with its value pop-up kept level with the thumb.
class Slider : public juce::Slider
{
public:
    Slider();

    void mouseDown (const juce::MouseEvent&) override;
    void resized() override;

    // Moves the shown value pop-up beside the thumb; does nothing without one.
    void updatePopupPosition();

    // The pop-up's shift from the slider's centre for the current value.
    juce::Point<int> getPopupOffset();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Slider)
};
