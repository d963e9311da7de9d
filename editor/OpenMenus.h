#pragma once

#include <JuceHeader.h>

// The pop-up menus a component has opened that may still be up. Another editor of
// the same process keeps the framework's menus running after this one has gone,
// so a menu left open would outlive what its items act on: the owner closes its
// menus when it goes.
class OpenMenus
{
public:
    OpenMenus() = default;
    ~OpenMenus();

    // Shows the menu asynchronously and remembers its window.
    void show (juce::PopupMenu menu, const juce::PopupMenu::Options& options);

    // Hides and dismisses every remembered menu still up, with its open submenus;
    // the framework deletes their windows.
    void dismissAll();

    // How many of the remembered menus are still up.
    int numShowing() const;

private:
    juce::Array<juce::Component::SafePointer<juce::Component>> windows;

    JUCE_DECLARE_NON_COPYABLE (OpenMenus)
};
