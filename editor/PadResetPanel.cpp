// Our widget names match JUCE's; keep the juce namespace explicit here.
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include "PadResetPanel.h"

// Builds a small modal question whose two buttons both end in finish, which packs the answer and
// the tick box into one modal result. The caller has to run it modally and read that number.
PadResetPanel::PadResetPanel()
{
    addAndMakeVisible (question);
    addAndMakeVisible (dontAskAgain);
    addAndMakeVisible (yesButton);
    addAndMakeVisible (noButton);

    question.setText ("Reset pad parameters after sample import?\n"
                      "(Recommended for first time use to generate variations of imported)",
                      juce::dontSendNotification);
    dontAskAgain.setButtonText ("Don't ask again");
    yesButton.setButtonText ("Yes");
    noButton.setButtonText ("No");
    yesButton.onClick = [this] { finish (true); };
    noButton.onClick = [this] { finish (false); };

    // Comes last because it triggers resized, which lays out the widgets.
    setSize (329, 160);
}

// Detaches the member widgets while they all still exist.
PadResetPanel::~PadResetPanel() { removeAllChildren(); }

// Ticked plus Yes gives 2 * 1 + 1 = 3.
void PadResetPanel::finish (bool yes) { exitModalState (2 * (dontAskAgain.getToggleState() ? 1 : 0) + (yes ? 1 : 0)); }

void PadResetPanel::paint (juce::Graphics& g)
{
    g.setColour (findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.5f);
}

void PadResetPanel::resized()
{
    auto area = getLocalBounds().reduced (15);
    question.setBounds (area.removeFromTop (62));
    dontAskAgain.setBounds (area.removeFromTop (30).removeFromLeft (130));
    auto buttons = area.removeFromBottom (25);
    // Strips are cut from the right, so Yes takes the outer place and No sits 7 pixels to its
    // left.
    yesButton.setBounds (buttons.removeFromRight (92));
    buttons.removeFromRight (7);
    noButton.setBounds (buttons.removeFromRight (92));
}
