// Our widget names match JUCE's; keep the juce namespace explicit here.
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include "SubComboBox.h"

void SubComboBox::rewriteSubItemIds (juce::PopupMenu& menu, int chosenId, const juce::String& text)
{
    bool hasEntry = false;
    // A menu with nothing but separators counts as empty and is left alone.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        hasEntry = hasEntry || ! it.getItem().isSeparator;
    if (! hasEntry)
        return;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        auto& entry = it.getItem();
        if (entry.subMenu == nullptr)
            continue;
        for (juce::PopupMenu::MenuItemIterator sub (*entry.subMenu); sub.next();)
        {
            auto& subEntry = sub.getItem();
            // The name alone is not enough: with entry 3 chosen, a sub-entry of the same name
            // under entry 4 still gets -1.
            subEntry.itemID = (entry.itemID == chosenId && subEntry.text == text) ? chosenId : -1;
        }
    }
}

void SubComboBox::showPopup()
{
    // Must come before the base class opens the popup, since it ticks entries by comparing their
    // ids with the selected one.
    if (auto* menu = getRootMenu())
        rewriteSubItemIds (*menu, getSelectedId(), subItemText);
    juce::ComboBox::showPopup();
}
