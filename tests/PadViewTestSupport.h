#pragma once

// Shared by the pad view tests: a stand-in editor window and real mouse input
// through its peer; snapshots, message pumping and hand-made events come from the
// editor tests' support. Include after defining DONT_SET_USING_JUCE_NAMESPACE.
#include <JuceHeader.h>
#include "EditorTestSupport.h"
#include "Pad.h"
#include "SampleImporter.h"

#include <utility>
#include <vector>

namespace pad_view_testing
{
using editor_testing::channelDistance;
using editor_testing::dispatchMessages;
using editor_testing::mouseAt;
using editor_testing::saveIntoBuildFolder;
using editor_testing::snapshot;

// Stands in for the editor window: a desktop window that is the drag-and-drop
// container of its children and the importer of files dropped on them. It keeps
// clear of the screen's centre, where the server's own pointer rests.
struct TestWindow : juce::Component, juce::DragAndDropContainer, SampleImporter
{
    TestWindow (int width, int height)
    {
        setOpaque (true);
        setBounds (20, 20, width, height);
        addToDesktop (0);
        setVisible (true);
    }

    ~TestWindow() override
    {
        removeAllChildren();
        removeFromDesktop();
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff212224)); }
    void importSample (Pad& pad, const juce::String& path) override { imports.emplace_back (pad.index, path); }

    std::vector<std::pair<int, juce::String>> imports;
};

// The framework's own mouse source driven through the window's peer, so hover,
// buttons and drags are tracked exactly as for a user's mouse. The display's pointer
// follows; its own motion events reach the window only when messages are dispatched.
struct PeerMouse
{
    explicit PeerMouse (juce::Component& w) : window (w), alive (&w) {}
    ~PeerMouse()
    {
        if (down)
            release (last);
        move ({ -50, -50 });
    }

    void move (juce::Point<int> at) { send (at, down ? juce::ModifierKeys::leftButtonModifier : 0); }
    void press (juce::Point<int> at)
    {
        move (at);
        down = true;
        send (at, juce::ModifierKeys::leftButtonModifier);
    }
    void release (juce::Point<int> at)
    {
        down = false;
        send (at, 0);
    }
    void click (juce::Point<int> at)
    {
        press (at);
        release (at);
    }

    juce::Component& window;
    juce::Point<int> last;
    bool down = false;

private:
    // A window that goes away on a click (a pop-up menu) gets nothing more.
    juce::Component::SafePointer<juce::Component> alive;

    void send (juce::Point<int> at, int buttons)
    {
        last = at;
        if (alive == nullptr)
            return;
        // Hover checks ask the display where the pointer is: put it there too.
        juce::Desktop::setMousePosition (window.localPointToGlobal (at));
        if (auto* peer = window.getPeer())
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at.toFloat(),
                                    juce::ModifierKeys::currentModifiers.withoutMouseButtons().withFlags (buttons),
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    juce::Time::currentTimeMillis());
    }
};

// Sets or clears Alt as the framework sees it; restores the previous keys when it ends.
struct HeldModifiers
{
    explicit HeldModifiers (int flags) : before (juce::ModifierKeys::currentModifiers)
    {
        juce::ModifierKeys::currentModifiers = before.withoutFlags (juce::ModifierKeys::allKeyboardModifiers).withFlags (flags);
    }
    ~HeldModifiers() { juce::ModifierKeys::currentModifiers = before; }
    juce::ModifierKeys before;
};
} // namespace pad_view_testing
