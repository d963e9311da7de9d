#pragma once

#include <JuceHeader.h>

// A browser tree row showing a name; selecting it sends a change message to the
// listener given at construction (deselecting sends nothing).
class TreeViewItem : public juce::TreeViewItem, public juce::ChangeBroadcaster
{
public:
    TreeViewItem (const juce::String& name, juce::ChangeListener* listener);

    juce::String name;

    bool mightContainSubItems() override;
    int getItemHeight() const override;
    void paintItem (juce::Graphics&, int width, int height) override;
    void itemSelectionChanged (bool isNowSelected) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TreeViewItem)
};
