#pragma once

#include <JuceHeader.h>
#include "Button.h"
#include "OpenMenus.h"
#include "PadSampleEditor.h"
#include "ShapeButton.h"
#include "Slider.h"
#include "SubComboBox.h"
#include "ToggleButton.h"

#include <functional>
#include <memory>

class Pad;
class PadSamplePanel;

// The control strip of the selected pad, under the pad tiles: solo and mute, the
// instrument and style menu, loading, drag-out and the sample browser button, the
// six sound sliders, the sample history, the favourite star, the variation amount,
// Generate, the choke group and the output bus, around the pad's sample editor.
// It exists for one pad; the editor builds a new strip when another is selected.
// Construction, layout and refresh are in PadPanel.cpp, the controls' actions in
// PadPanelActions.cpp.
class PadPanel : public juce::Component, public juce::ChangeListener
{
public:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;

    PadPanel (Pad& pad, juce::AudioProcessorValueTreeState& tree, PadSamplePanel& sampleBrowser);
    ~PadPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    // Gain, Pan, Pitch, Lo-Cut and Hi-Cut with their labels; "Bypass Pad Effects"
    // turns them off. VelSens still shapes the hits, so it stays.
    void setEffectControlsEnabled (bool enabled);

    void selectInstrumentStyle (int instrument, int style);
    void applyInstrumentSelection();
    void applyOutputBusSelection();
    void showPreviousSample();
    void showNextSample();
    void toggleSampleFavourite();
    void chooseSampleFile();
    void onSampleFileChosen (const juce::File& file);
    void showDragMenu();
    juce::PopupMenu createDragMenu();

    // What the browser button asks of the editor, which slides the browser in or out.
    std::function<void()> onToggleSampleBrowser;
    // Asks the user for a sample file and answers with it (an empty file when
    // cancelled); the real file chooser unless a test answers at once.
    std::function<void (std::function<void (const juce::File&)>)> askForSampleFile =
        [this] (std::function<void (const juce::File&)> answer) { launchFileChooser (std::move (answer)); };

    // The six sound sliders, left to right.
    enum SoundSlider { gain, velSens, pan, pitch, lowCut, highCut, numSoundSliders };
    // Output combo ids past the eight buses.
    enum OutputItem { masterId = 1, sequentialAllId = 10, resetAllId = 11 };

    Pad& pad;
    PadSamplePanel& sampleBrowser;
    juce::Image background;
    ::ToggleButton soloButton;
    std::unique_ptr<ButtonAttachment> soloAttachment;
    ::ToggleButton muteButton;
    std::unique_ptr<ButtonAttachment> muteAttachment;
    juce::Label padLabel;
    SubComboBox instrumentCombo;
    ::Button browserButton, loadButton, dragButton;
    juce::Label sliderLabels[numSoundSliders];
    PadSampleEditor sampleEditor;
    ::Slider sliders[numSoundSliders];
    std::unique_ptr<SliderAttachment> sliderAttachments[numSoundSliders];
    ::Button previousButton, nextButton;
    juce::DrawableButton favouriteButton { "Favorite", juce::DrawableButton::ImageFitted };
    juce::Label variationLabel;
    ::Slider variationSlider;
    std::unique_ptr<SliderAttachment> variationAttachment;
    ::Slider importVariationSlider;
    std::unique_ptr<SliderAttachment> importVariationAttachment;
    ::ShapeButton generateButton;
    juce::Label chokeLabel;
    juce::ComboBox chokeCombo;
    std::unique_ptr<ComboBoxAttachment> chokeAttachment;
    juce::Label outputLabel;
    juce::ComboBox outputCombo;
    std::unique_ptr<juce::FileChooser> fileChooser;
    // The drag menu goes with the strip.
    OpenMenus openMenus;

private:
    void buildInstrumentCombo();
    // Instrument and style, history buttons, star, output bus and variation slider
    // as the pad has them now; sends nothing.
    void showInstrument();
    void showHistoryButtons();
    void showFavourite();
    void showOutputBus();
    void showVariationSlider();
    void launchFileChooser (std::function<void (const juce::File&)> answer);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PadPanel)
};
