#pragma once

#include <JuceHeader.h>
#include "FileExporter.h"

#include <functional>

// A popup-menu item that, when pressed, writes its exporter's files and drags them
// out of the editor (into the host). The exporter lives as long as the component
// that opened the menu (its owner); once the owner is gone the item does nothing.
class ExportCustomComponent : public juce::PopupMenu::CustomComponent
{
public:
    ExportCustomComponent (FileExporter& exporter, int mode, juce::Component& owner);

    // Adds an item drawn and dragged by a new component of this kind to a menu.
    static void addToMenu (juce::PopupMenu& menu, int itemId, const juce::String& text, FileExporter& exporter,
                           int mode, juce::Component& owner);

    juce::Image icon;
    FileExporter* exporter;
    int mode;
    juce::Component::SafePointer<juce::Component> owner;

    // Starts the external drag of the written files; replaceable for tests.
    using DragStarter = std::function<void (const juce::StringArray& paths)>;
    DragStarter startDrag;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void getIdealSize (int& idealWidth, int& idealHeight) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportCustomComponent)
};
