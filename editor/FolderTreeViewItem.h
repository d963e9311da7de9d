#pragma once

#include <JuceHeader.h>
#include "Button.h"
#include "TreeViewItem.h"

// A tree row for a folder of the project's: a label and a button that shows the
// folder in the file manager.
class FolderTreeViewItem : public ::TreeViewItem
{
public:
    FolderTreeViewItem (const juce::String& text, juce::ChangeListener* listener, const juce::String& path);

    juce::String text;
    juce::String path;

    std::unique_ptr<juce::Component> createItemComponent() override;
    bool customComponentUsesTreeViewMouseHandler() const override;

    class ItemComponent : public juce::Component
    {
    public:
        ItemComponent (const juce::String& text, const juce::String& path);

        juce::Label label;
        ::Button button;

        void resized() override;

    private:
        juce::String path;
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ItemComponent)
    };

    // Only the project's own data folders (and folders inside them) are shown: the
    // file manager is started through a shell, so a path must also hold no character
    // that the shell would read inside double quotes.
    static bool canReveal (const juce::String& path);
    // Shows the folder when canReveal allows it; returns whether it did.
    static bool revealFolder (const juce::String& path);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FolderTreeViewItem)
};
