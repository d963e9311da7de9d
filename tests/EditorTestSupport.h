#pragma once

// What editor tests share: synthetic mouse events, painting a component into an
// image, pumping the message loop, and the menu or alert that is up.
#include <JuceHeader.h>

namespace editor_test
{
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> position, juce::Point<float> downPosition,
                                 bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, downPosition, now, 1, dragged);
}

inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<int> position)
{
    return mouseAt (c, position.toFloat(), position.toFloat(), false);
}

// Presses and releases at a point of root on whatever component is hit there.
inline void click (juce::Component& root, juce::Point<int> at)
{
    auto* target = root.getComponentAt (at);
    if (target == nullptr)
        return;
    const auto p = target->getLocalPoint (&root, at).toFloat();
    target->mouseDown (mouseAt (*target, p, p, false));
    target->mouseUp (mouseAt (*target, p, p, false));
}

inline juce::Image snapshot (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    c.paintEntireComponent (g, true);
    return image;
}

// Writes an image into the build folder for people to look at; returns its path.
inline juce::String saveIntoBuildFolder (const juce::Image& image, const juce::String& name)
{
    const auto file = juce::File (PELMORA_BINARY_DIR).getChildFile ("snapshots").getChildFile (name);
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out) ? file.getFullPathName() : juce::String();
}

inline void dispatchMessages (int milliseconds = 50)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// The modal component on top (a pop-up menu or alert), or nullptr.
inline juce::Component* topModal()
{
    auto* manager = juce::ModalComponentManager::getInstance();
    return manager->getNumModalComponents() > 0 ? manager->getModalComponent (0) : nullptr;
}
} // namespace editor_test
