#pragma once

#include <JuceHeader.h>
#include "FileExporter.h"

#include <functional>

// A popup-menu item that, when pressed, writes its exporter's files and drags them
// out of the editor (into the host).
class ExportCustomComponent : public juce::PopupMenu::CustomComponent
{
public:
    ExportCustomComponent (FileExporter& exporter, int mode);

    // Adds an item drawn and dragged by a new component of this kind to a menu.
    static void addToMenu (juce::PopupMenu& menu, int itemId, const juce::String& text, FileExporter& exporter,
                           int mode);

    juce::Image icon;
    FileExporter* exporter;
    int mode;

    // Starts the external drag of the written files; replaceable for tests.
    using DragStarter = std::function<void (const juce::StringArray& paths)>;
    DragStarter startDrag;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void getIdealSize (int& idealWidth, int& idealHeight) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportCustomComponent)
};
