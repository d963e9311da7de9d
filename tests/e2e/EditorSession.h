#pragma once

// The editor of a real processor in a real window, for the session test and the
// editor soak: the window sits on the display, the framework's own mouse source is
// driven through its peer (so hit-testing, hover, drags and menus work as for a
// user) and key presses go to the focused component as the peer delivers them.
// Include after defining DONT_SET_USING_JUCE_NAMESPACE.
#include <JuceHeader.h>
#include "EditorTestSupport.h"
#include "InstalledData.h"
#include "PadViewTestSupport.h"

namespace editor_session
{
// The editor on the display at a spot clear of the screen's centre, where the
// server's own pointer rests.
struct EditorWindow
{
    explicit EditorWindow (editor_testing::OpenEditor& h) : host (h) { show(); }
    ~EditorWindow() { hide(); }

    PelmoraAudioProcessorEditor& editor() { return *host.editor; }

    void show()
    {
        auto& e = editor();
        e.setTopLeftPosition (20, 20);
        e.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        e.setVisible (true);
        e.toFront (true);
        mouse = std::make_unique<pad_view_testing::PeerMouse> (e);
        editor_testing::dispatchMessages (100);
    }

    void hide()
    {
        mouse.reset();
        if (host.editor != nullptr && host.editor->isOnDesktop())
            host.editor->removeFromDesktop();
    }

    // The editor closed as a host closes it, and a new one opened in its place.
    void reopen()
    {
        hide();
        host.reopen();
        show();
    }

    // A point of a component, in editor coordinates.
    juce::Point<int> at (juce::Component& c, juce::Point<int> local)
    {
        return editor().getLocalPoint (&c, local);
    }
    juce::Point<int> centreOf (juce::Component& c) { return at (c, c.getLocalBounds().getCentre()); }

    void click (juce::Point<int> p)
    {
        mouse->click (p);
        editor_testing::dispatchMessages (20);
    }
    void click (juce::Component& c) { click (centreOf (c)); }

    // Press, move there in a few steps (each pumping messages), release.
    void drag (juce::Point<int> from, juce::Point<int> to, int steps = 8)
    {
        mouse->press (from);
        editor_testing::dispatchMessages (10);
        for (int i = 1; i <= steps; ++i)
        {
            mouse->move (from + (to - from) * i / steps);
            editor_testing::dispatchMessages (5);
        }
        mouse->release (to);
        editor_testing::dispatchMessages (20);
    }

    void move (juce::Point<int> p)
    {
        mouse->move (p);
        editor_testing::dispatchMessages (5);
    }

    // A key as the window's peer delivers it to the focused component.
    void press (const juce::KeyPress& key)
    {
        if (auto* peer = editor().getPeer())
            peer->handleKeyPress (key);
        editor_testing::dispatchMessages (5);
    }
    void type (const juce::String& text)
    {
        for (auto c : text)
            press (juce::KeyPress (c, {}, c));
    }

    // The first component under root (root included) of type T that passes the test.
    template <typename T>
    static T* find (juce::Component& root, std::function<bool (T&)> test = [] (T&) { return true; })
    {
        if (auto* t = dynamic_cast<T*> (&root); t != nullptr && test (*t))
            return t;
        for (auto* child : root.getChildren())
            if (auto* found = find<T> (*child, test))
                return found;
        return nullptr;
    }

    // A button by its text or, for picture buttons, its help text.
    static juce::Button* findButton (juce::Component& root, const juce::String& text)
    {
        return find<juce::Button> (root, [&] (juce::Button& b)
                                   { return b.isShowing() && (b.getButtonText() == text || b.getHelpText() == text); });
    }

    // The item of an open pop-up menu (or one of its sub-menus) with that text, or
    // nullptr. Menus are windows of their own; their items are found by the text
    // they give assistive technology.
    static juce::Component* findMenuItem (const juce::String& text)
    {
        std::function<juce::Component* (juce::Component&)> search = [&] (juce::Component& c) -> juce::Component*
        {
            if (auto* handler = c.getAccessibilityHandler())
                if (handler->getRole() == juce::AccessibilityRole::menuItem && handler->getTitle() == text)
                    return &c;
            for (auto* child : c.getChildren())
                if (auto* found = search (*child))
                    return found;
            return nullptr;
        };
        auto& desktop = juce::Desktop::getInstance();
        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* window = desktop.getComponent (i))
                if (auto* found = search (*window))
                    return found;
        return nullptr;
    }

    // Rests the pointer on a menu item (a sub-menu opens) and picks it with Return,
    // through the menu window's own peer. False when no such item is showing.
    bool pickMenuItem (const juce::String& text, bool click = true)
    {
        auto* item = findMenuItem (text);
        if (item == nullptr)
            return false;
        auto* menuWindow = item->getTopLevelComponent();
        pad_view_testing::PeerMouse menuMouse (*menuWindow);
        const auto at = menuWindow->getLocalPoint (item, item->getLocalBounds().getCentre());
        menuMouse.move (at);
        editor_testing::dispatchMessages (300);
        if (click)
        {
            // The pointer has highlighted it: Return picks it, as from the keyboard.
            if (auto* peer = menuWindow->getPeer())
                peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
            editor_testing::dispatchMessages (50);
        }
        return true;
    }

    // Slides and fades jump to their end.
    void settle()
    {
        EditorTestAccess::animator (editor()).cancelAllAnimations (true);
        editor_testing::dispatchMessages (30);
    }

    editor_testing::OpenEditor& host;
    std::unique_ptr<pad_view_testing::PeerMouse> mouse;
};
} // namespace editor_session
