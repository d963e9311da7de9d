// Our widget names match JUCE's; keep the juce namespace explicit here.
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include "PresetSavePanel.h"
#include "LookAndFeel.h"

namespace layout // the only numbers of the prompt's layout
{
// The middle band is what the title and button strip leave: 140 - 44 - 59 = 37 pixels, or 52 with
// the error line.
constexpr int width = 389, height = 140, heightWithError = 155;
constexpr int titleHeight = 44, buttonStripHeight = 59, buttonInset = 15, buttonWidth = 92, buttonGap = 7;
constexpr int nameLabelWidth = 60, editorMaxWidth = 313;
constexpr int rowLift = 10;                            // the name row moves up while the error shows
constexpr int editorInset = 4, editorInsetWithError = 12;
constexpr int errorDrop = 25;                          // the error line sits below the text box
constexpr int textIndentLeft = 10, textIndentTop = 6;
constexpr float corner = 3.5f;
constexpr juce::uint32 errorColour = 0xffd6695e;
} // namespace layout

// The name is held by reference and written by submit, so the caller's string must outlive the
// prompt.
PresetSavePanel::PresetSavePanel (juce::String& name, bool userPreset) : presetName (name), isUserPreset (userPreset)
{
    title.setText ("SAVE PRESET", juce::dontSendNotification);
    title.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (title);

    nameLabel.setText ("Name", juce::dontSendNotification);
    nameLabel.setFont (::LookAndFeel::getStandardFont());
    nameLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (nameLabel);

    addAndMakeVisible (nameEditor);
    // A factory preset is saved as a new user preset: offer a name that says so.
    nameEditor.setText (isUserPreset ? presetName : presetName + " (edit)", true);
    nameEditor.setIndents (layout::textIndentLeft, layout::textIndentTop);

    errorLabel.setText ("Name cannot be empty", juce::dontSendNotification);
    errorLabel.setFont (::LookAndFeel::getStandardFont());
    errorLabel.setColour (juce::Label::textColourId, juce::Colour (layout::errorColour));
    // Added hidden; its visibility doubles as the error state that resized reads.
    addChildComponent (errorLabel);

    primaryButton.setButtonText (isUserPreset ? "Overwrite" : "Save");
    primaryButton.onClick = [this] { submit (save); };
    addAndMakeVisible (primaryButton);

    cancelButton.setButtonText ("Cancel");
    // Skips submit, so the caller's name stays as it was even if the text was edited.
    cancelButton.onClick = [this] { exitModalState (cancel); };
    addAndMakeVisible (cancelButton);

    saveAsNewButton.setButtonText ("Save as new");
    saveAsNewButton.onClick = [this] { submit (saveAsNew); };
    // For a factory preset this button gets no parent and never shows, though resized still places
    // it.
    if (isUserPreset)
        addAndMakeVisible (saveAsNewButton);

    // Comes last because the size change runs resized, which lays out the children.
    setSize (layout::width, layout::height);
}

// A name of blanks alone counts as empty. The error line, once shown, stays until the prompt ends.
void PresetSavePanel::submit (int result)
{
    const auto typed = nameEditor.getText();
    if (typed.trim().isEmpty())
    {
        setSize (getWidth(), layout::heightWithError);
        errorLabel.setVisible (true);
        // setSize laid the children out while the error was still hidden, and does nothing on a
        // second blank try, so the layout is run again now that the label is visible.
        resized();
        return;
    }
    // Stored before the modal state ends, so the name is in place for whoever handles the result.
    presetName = typed.trim();
    exitModalState (result);
}

void PresetSavePanel::paint (juce::Graphics& g)
{
    g.setColour (findColour (juce::ResizableWindow::backgroundColourId));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), layout::corner);
}

void PresetSavePanel::resized()
{
    const int w = getWidth(), h = getHeight();
    const bool error = errorLabel.isVisible();
    const int middle = h - layout::titleHeight - layout::buttonStripHeight;

    title.setBounds (0, 0, w, layout::titleHeight);

    // Normally the text box starts at 44 + 4 = 48 and is 37 - 8 = 29 high. With the error it
    // starts at 34 + 12 = 46 and is 52 - 24 = 28 high, which puts the error line at 71.
    const int y = layout::titleHeight - (error ? layout::rowLift : 0);
    nameLabel.setBounds (0, y, layout::nameLabelWidth, middle);
    const int inset = error ? layout::editorInsetWithError : layout::editorInset;
    const juce::Rectangle<int> textBox (layout::nameLabelWidth, y + inset,
                                        juce::jmin (layout::editorMaxWidth, w - layout::nameLabelWidth),
                                        middle - 2 * inset);
    nameEditor.setBounds (textBox);
    errorLabel.setBounds (textBox.translated (0, layout::errorDrop));

    // The strip shrinks to 29 high, from x 15 to 374 at the default width. Each removal takes from
    // what is left, so the order sets the places: primary at 282, cancel at 183, and the third
    // button at the left edge.
    auto strip = juce::Rectangle<int> (0, layout::titleHeight + middle, w, layout::buttonStripHeight)
                     .reduced (layout::buttonInset);
    primaryButton.setBounds (strip.removeFromRight (layout::buttonWidth));
    strip.removeFromRight (layout::buttonGap);
    cancelButton.setBounds (strip.removeFromRight (layout::buttonWidth));
    saveAsNewButton.setBounds (strip.removeFromLeft (layout::buttonWidth));
}
