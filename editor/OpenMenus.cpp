// Our widget names match JUCE's; keep the juce namespace explicit here.
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include "OpenMenus.h"

OpenMenus::~OpenMenus() { dismissAll(); }

void OpenMenus::show (juce::PopupMenu menu, const juce::PopupMenu::Options& options)
{
    windows.removeIf ([] (const auto& w) { return w == nullptr || ! w->isVisible(); });

    auto* before = juce::Component::getCurrentlyModalComponent();
    menu.showMenuAsync (options);
    // The framework makes the new menu's window modal before it returns.
    auto* window = juce::Component::getCurrentlyModalComponent();
    if (window != nullptr && window != before)
        windows.add (window);
}

void OpenMenus::dismissAll()
{
    for (auto& w : windows)
    {
        auto* window = w.getComponent();
        if (window == nullptr)
            continue;

        // Its open submenus are modal above it; they go first.
        for (;;)
        {
            auto* top = juce::Component::getCurrentlyModalComponent();
            if (top == nullptr || top == window || top->getName() != window->getName()
                || ! window->isCurrentlyBlockedByAnotherModalComponent())
                break;
            top->setVisible (false);
            top->exitModalState (0);
        }
        window->setVisible (false);
        // Ending its modal state without a pick lets the framework delete it.
        window->exitModalState (0);
    }
    windows.clear();
}

int OpenMenus::numShowing() const
{
    int n = 0;
    for (auto& w : windows)
        if (w != nullptr && w->isVisible())
            ++n;
    return n;
}
