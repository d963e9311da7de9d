// Our widget names match JUCE's; keep the juce namespace explicit here.
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include "ExportCustomComponent.h"
#include "EditorImages.h"

ExportCustomComponent::ExportCustomComponent (FileExporter& fileExporter, int exportMode, juce::Component& ownerOfMenu)
    : juce::PopupMenu::CustomComponent (true),
      icon (EditorImages::get (EditorImages::dragToHost)),
      exporter (&fileExporter),
      mode (exportMode),
      owner (&ownerOfMenu),
      startDrag ([] (const juce::StringArray& paths)
                 { juce::DragAndDropContainer::performExternalDragDropOfFiles (paths, true); })
{
}

void ExportCustomComponent::addToMenu (juce::PopupMenu& menu, int itemId, const juce::String& text,
                                       FileExporter& exporter, int mode, juce::Component& owner)
{
    juce::PopupMenu::Item item (text);
    item.itemID = itemId;
    item.customComponent = new ExportCustomComponent (exporter, mode, owner);
    menu.addItem (std::move (item));
}

void ExportCustomComponent::getIdealSize (int& idealWidth, int& idealHeight)
{
    if (auto* menuItem = getItem())
        setHelpText (menuItem->text + " to DAW");
    idealWidth = 142;
    idealHeight = 25;
}

void ExportCustomComponent::paint (juce::Graphics& g)
{
    if (isItemHighlighted())
        g.fillAll (findColour (juce::PopupMenu::highlightedBackgroundColourId));

    g.setFont (getLookAndFeel().getPopupMenuFont());
    g.setColour (findColour (juce::PopupMenu::textColourId));
    const auto text = getItem() != nullptr ? getItem()->text : juce::String();
    g.drawText (text, 10, 0, juce::jmax (0, getWidth() - 10), getHeight(), juce::Justification::centredLeft, true);

    if (icon.isValid())
    {
        const int w = icon.getWidth(), h = icon.getHeight();
        g.drawImage (icon, getWidth() - 20, (getHeight() - h / 2) / 2, w / 2, h / 2, 0, 0, w, h);
    }
}

void ExportCustomComponent::mouseDown (const juce::MouseEvent&)
{
    // The exporter may have gone with the window that opened this menu.
    if (exporter == nullptr || owner == nullptr)
        return;

    // The files exist before the drag starts. A pad without a sample contributes an
    // empty entry, which is no file to drag.
    auto paths = exporter->exportFiles (mode);
    paths.removeEmptyStrings();
    if (! paths.isEmpty() && startDrag != nullptr)
        startDrag (paths);
}
