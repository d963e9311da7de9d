// Our widget names match JUCE's; keep the juce namespace explicit here.
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include "FolderTreeViewItem.h"
#include "DataFolders.h"
#include "EditorImages.h"
#include "LookAndFeel.h"

// Builds a tree row from a label and a reveal button, and opens the row's folder in the file
// manager if its path passes a check. The item keeps the text and path so that
// createItemComponent() can build a row component from them on request. A click hands that
// component's own copy of the path to revealFolder(), which asks canReveal() first.
FolderTreeViewItem::FolderTreeViewItem (const juce::String& labelText, juce::ChangeListener* listener,
                                        const juce::String& folderPath)
    : ::TreeViewItem ({}, listener), text (labelText), path (folderPath)
{
}

std::unique_ptr<juce::Component> FolderTreeViewItem::createItemComponent()
{
    return std::make_unique<ItemComponent> (text, path);
}

bool FolderTreeViewItem::customComponentUsesTreeViewMouseHandler() const { return true; }

FolderTreeViewItem::ItemComponent::ItemComponent (const juce::String& labelText, const juce::String& folderPath)
    : path (folderPath)
{
    label.setFont (::LookAndFeel::getStandardFont());
    label.setColour (juce::Label::textColourId, juce::Colour (0xffb6b6bd));
    label.setText (labelText, juce::dontSendNotification);
    button.image = EditorImages::get (EditorImages::folderReveal);
    // Capturing this is sound because the button is a member of the component and goes with it.
    button.onClick = [this] { revealFolder (path); };
    addAndMakeVisible (label);
    addAndMakeVisible (button);
}

void FolderTreeViewItem::ItemComponent::resized()
{
    label.setBounds (1, 0, getWidth() - 1, getHeight());
    // The button ends 10 pixels short of the right edge and overlaps the label; being added later,
    // it lies on top and gets the clicks there.
    button.setBounds (getWidth() - 30, 0, 20, getHeight());
}

bool FolderTreeViewItem::canReveal (const juce::String& folderPath)
{
    if (! juce::File::isAbsolutePath (folderPath) || folderPath.containsAnyOf ("\"\\$`"))
        return false;
    // juce::File keeps ".." as written, so a path could climb out of a folder it seems to be in.
    if (folderPath.contains ("/../") || folderPath.endsWith ("/..") || folderPath.contains ("/./"))
        return false;

    const juce::File folder (folderPath);
    for (const auto& own : { UserDataFolder, CommonDataFolder })
        if (folder == own || folder.isAChildOf (own))
            return true;
    return false;
}

bool FolderTreeViewItem::revealFolder (const juce::String& folderPath)
{
    if (! canReveal (folderPath))
        return false;
    juce::File (folderPath).revealToUser();
    return true;
}
