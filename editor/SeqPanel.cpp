// Our widget names match JUCE's; keep the juce namespace explicit here.
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include "SeqPanel.h"
#include "EditorImages.h"
#include "Tables.h"

namespace layout // the only numbers of this panel's layout
{
// Bounds as x, y, width, height in the panel's own 979 by 314 pixels. The three buttons are 92
// wide and start 99 apart, which leaves gaps of 7.
const juce::Rectangle<int> editModeButtons[3] = { { 10, 8, 92, 29 }, { 109, 8, 92, 29 }, { 208, 8, 92, 29 } };
const juce::Rectangle<int> stepRateLabel { 320, 0, 78, 45 };
const juce::Rectangle<int> rateButtons[2] = { { 398, 11, 28, 23 }, { 431, 11, 28, 23 } };
const juce::Rectangle<int> lengthLabel { 466, 0, 61, 45 };
const juce::Rectangle<int> lengthButtons[3] = { { 527, 11, 28, 23 }, { 560, 11, 28, 23 }, { 593, 11, 28, 23 } };
const juce::Rectangle<int> swingLabel { 628, 0, 48, 45 };
const juce::Rectangle<int> swingSlider { 668, 6, 195, 33 };
const juce::Rectangle<int> clearButton { 876, 8, 92, 29 };
const juce::Point<int> seqMap { 99, 54 };

// Pad rows, pad 8 at the top, 30 pixels apart like the grid's rows.
constexpr int rowPitch = 30;
// The solo and mute buttons start 3 pixels below the top of their row's icon, so a 23-pixel button
// sits in the middle of the 30-pixel icon. The last of eight rows starts at 63 + 7 * 30 = 273 and
// ends at 296, inside the height of 314.
constexpr int soloX = 10, muteX = 38, buttonTop = 63, buttonSize = 23;
constexpr int iconX = 73, iconTop = 60, iconHeight = 30;

constexpr int width = 979, height = 314;
} // namespace layout

// The swing attachment is built in the initialiser list, so swingSlider must stay declared before
// swingAttachment: the slider then exists when it is attached and outlives the attachment on
// destruction.
SeqPanel::SeqPanel (Core& c, juce::AudioProcessorValueTreeState& tree)
    : core (c),
      sequencer (c.sequencer),
      background (EditorImages::get (EditorImages::sequencerBackground)),
      swingAttachment (std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
          tree, ParameterIDs[ParamIndex::seqSwing], swingSlider)),
      seqMap (c.sequencer, true)
{
    // From here on the sequencer holds a pointer to this panel, which the destructor has to take
    // back.
    sequencer.addChangeListener (this);

    for (int i = 0; i < 3; ++i)
    {
        auto& button = editModeButtons[i];
        addAndMakeVisible (button);
        // JUCE applies a radio group among siblings, and all these buttons are children of this
        // panel. Edit mode, step rate and length therefore need different ids, or lighting a
        // button in one group would switch off another's.
        button.setRadioGroupId (1);
        button.setButtonText (SequencerEditModes[i]);
        // The handler looks for the lit button instead of remembering its own index, so the mode
        // it stores is the one on show whichever button's click arrives. The change message then
        // reaches this panel and the sequencer's other listeners.
        button.onClick = [this] {
            for (int m = 0; m < 3; ++m)
                if (editModeButtons[m].getToggleState())
                {
                    sequencer.editMode = m;
                    sequencer.sendChangeMessage();
                }
        };
        button.setHelpText ("Switch Edit Mode to " + SequencerEditModes[i]);
    }
    // A mode outside 0 to 2 leaves all three buttons dark instead of indexing past the array.
    // Lighting the button without notification keeps its handler from writing the mode back while
    // the panel is being built.
    const int mode = sequencer.editMode;
    if (juce::isPositiveAndBelow (mode, 3))
        editModeButtons[mode].setToggleState (true, juce::dontSendNotification);

    addAndMakeVisible (stepRateLabel);
    stepRateLabel.setText ("Step Rate", juce::dontSendNotification);

    for (int i = 0; i < 2; ++i)
    {
        auto& button = rateButtons[i];
        addAndMakeVisible (button);
        button.setRadioGroupId (2);
        button.setButtonText (SequencerStepRates[i]);
        button.onClick = [this] {
            for (int r = 0; r < 2; ++r)
                if (rateButtons[r].getToggleState())
                    sequencer.setRate (r);
        };
    }

    addAndMakeVisible (lengthLabel);
    lengthLabel.setText ("Length", juce::dontSendNotification);

    for (int i = 0; i < 3; ++i)
    {
        auto& button = lengthButtons[i];
        addAndMakeVisible (button);
        button.setRadioGroupId (3);
        button.setButtonText (juce::String (seqLengthChoices[i]));
        button.onClick = [this, i] { sequencer.setLength (seqLengthChoices[i]); };
    }
    // Gives the buttons their first state; later ones come through changeListenerCallback().
    showRateAndLength();

    addAndMakeVisible (swingLabel);
    swingLabel.setText ("Swing", juce::dontSendNotification);

    addAndMakeVisible (swingSlider);
    // Our slider is vertical by default. Its pop-up shift follows the style, so the pop-up moves
    // sideways with the thumb here.
    swingSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    swingSlider.setTextValueSuffix ("%");
    // The pop-up appears on dragging but not on hovering, and as a child of this panel, not as a
    // window of its own.
    swingSlider.setPopupDisplayEnabled (true, false, this, 2000);

    for (int i = 0; i < numPads; ++i)
    {
        const juce::String n (i + 1);
        auto& solo = soloButtons[i];
        addAndMakeVisible (solo);
        solo.setButtonText ("S");
        // Each array of attachments is declared after its buttons, so it is destroyed first and no
        // attachment outlives the button it listens to. Adding them in pad order keeps the indices
        // of both arrays equal.
        soloAttachments.add (new juce::AudioProcessorValueTreeState::ButtonAttachment (
            tree, ParameterIDs[ParamIndex::pad (ParamIndex::solo, i)], solo));
        solo.setHelpText ("Solo Drum Pad " + n);

        auto& mute = muteButtons[i];
        addAndMakeVisible (mute);
        mute.setButtonText ("M");
        muteAttachments.add (new juce::AudioProcessorValueTreeState::ButtonAttachment (
            tree, ParameterIDs[ParamIndex::pad (ParamIndex::mute, i)], mute));
        mute.setHelpText ("Mute Drum Pad " + n);
    }

    addAndMakeVisible (clearButton);
    clearButton.onClick = [this] { sequencer.clearPattern(); };
    clearButton.setButtonText ("Clear");

    addAndMakeVisible (seqMap);

    // Setting the size calls resized() at once, which lays out the children added above.
    setSize (layout::width, layout::height);
}

SeqPanel::~SeqPanel()
{
    // Must happen before the members go, or a later broadcast would call a destroyed panel.
    sequencer.removeChangeListener (this);
    removeAllChildren();
}

void SeqPanel::showRateAndLength()
{
    // Without notification: the buttons only show the sequencer's state.
    const int rate = sequencer.rateIndex;
    // Each button is compared with the stored value, so the old one goes dark in the same pass.
    // With rate index 1 the first button is set off and the second on.
    for (int i = 0; i < 2; ++i)
        rateButtons[i].setToggleState (i == rate, juce::dontSendNotification);

    const int length = sequencer.length;
    // Compares step counts, not indices: a length of 32 lights the middle button.
    for (int i = 0; i < 3; ++i)
        lengthButtons[i].setToggleState (seqLengthChoices[i] == length, juce::dontSendNotification);
}

// The source is ignored because the panel registers with the sequencer alone. JUCE delivers change
// messages later on the message thread and may merge several into one, so the state is read afresh
// here, not taken from the message.
void SeqPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    repaint();
    showRateAndLength();
}

void SeqPanel::resized()
{
    for (int i = 0; i < 3; ++i)
        editModeButtons[i].setBounds (layout::editModeButtons[i]);
    stepRateLabel.setBounds (layout::stepRateLabel);
    for (int i = 0; i < 2; ++i)
        rateButtons[i].setBounds (layout::rateButtons[i]);
    lengthLabel.setBounds (layout::lengthLabel);
    for (int i = 0; i < 3; ++i)
        lengthButtons[i].setBounds (layout::lengthButtons[i]);
    swingLabel.setBounds (layout::swingLabel);
    swingSlider.setBounds (layout::swingSlider);
    clearButton.setBounds (layout::clearButton);

    for (int r = 0; r < numPads; ++r)
    {
        // Rows count from the top and pads from the bottom: row 0 holds pad index 7 at y 63, row 7
        // holds pad index 0 at y 273. paint() uses the same reversal for the icons, and the two
        // must agree.
        const int pad = numPads - 1 - r;
        const int y = layout::buttonTop + layout::rowPitch * r;
        soloButtons[pad].setBounds (layout::soloX, y, layout::buttonSize, layout::buttonSize);
        muteButtons[pad].setBounds (layout::muteX, y, layout::buttonSize, layout::buttonSize);
    }

    // Only the position is set, so the grid keeps the size it already has.
    seqMap.setTopLeftPosition (layout::seqMap);
}

// Painted back to front: the plain rounded shape, which is all that shows when the picture is not
// valid, then the picture stretched over the whole panel, then the icons.
void SeqPanel::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff292a2c));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.5f);
    if (background.isValid())
        g.drawImage (background, getLocalBounds().toFloat());

    for (int r = 0; r < numPads; ++r)
        core.pads[(size_t) (numPads - 1 - r)]->drawInstrumentIcon (g, layout::iconX, layout::iconTop + layout::rowPitch * r,
                                                                     layout::iconHeight, false);
}
