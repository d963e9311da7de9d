#pragma once

#include <JuceHeader.h>

// A combo box whose chosen top-level entry may carry a sub-menu: when the popup
// opens, only the sub-entry named subItemText under the chosen entry shows a tick.
class SubComboBox : public juce::ComboBox
{
public:
    SubComboBox() = default;

    juce::String subItemText;

    void showPopup() override;

    // Gives every sub-entry of every top-level sub-menu the id -1, except those
    // named subItemText under the entry whose id is chosenId, which get chosenId
    // (so the framework ticks them with the chosen entry).
    static void rewriteSubItemIds (juce::PopupMenu& menu, int chosenId, const juce::String& subItemText);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SubComboBox)
};
