#pragma once

#include <JuceHeader.h>
#include "Button.h"
#include "Core.h"
#include "SeqMap.h"
#include "Slider.h"
#include "ToggleButton.h"

// The sequencer page: edit mode, step rate, length, swing and "Clear" along the
// top; solo, mute and the instrument icon of each pad down the left (pad 8 at the
// top); the interactive step grid beside them. It edits the sequencer directly and
// follows its broadcasts, so a loaded preset shows its rate and length.
class SeqPanel : public juce::Component, public juce::ChangeListener
{
public:
    SeqPanel (Core&, juce::AudioProcessorValueTreeState&);
    ~SeqPanel() override;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // The step counts of the three length buttons.
    static constexpr int seqLengthChoices[3] = { 16, 32, 64 };

    Core& core;
    Sequencer& sequencer;
    juce::Image background;
    ::ToggleButton editModeButtons[3];
    ::Slider swingSlider;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> swingAttachment;
    juce::Label stepRateLabel;
    ::ToggleButton rateButtons[2];
    juce::Label lengthLabel;
    ::ToggleButton lengthButtons[3];
    juce::Label swingLabel;
    ::Button clearButton;
    ::ToggleButton soloButtons[8];
    juce::OwnedArray<juce::AudioProcessorValueTreeState::ButtonAttachment> soloAttachments;
    ::ToggleButton muteButtons[8];
    juce::OwnedArray<juce::AudioProcessorValueTreeState::ButtonAttachment> muteAttachments;
    SeqMap seqMap;

private:
    // Lights the rate and length buttons the sequencer stands at; none of a group
    // when its value has no button.
    void showRateAndLength();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SeqPanel)
};
