// Our widget names match JUCE's; keep the juce namespace explicit here.
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include "TreeViewItem.h"
#include "LookAndFeel.h"

TreeViewItem::TreeViewItem (const juce::String& itemName, juce::ChangeListener* listener) : name (itemName)
{
    // A null listener is allowed: the row then works without reporting its selection.
    if (listener != nullptr)
        addChangeListener (listener);
    setDrawsInLeftMargin (true);
}

// Asked afresh each time, so a row counts as a branch as soon as it gets its first child.
bool TreeViewItem::mightContainSubItems() { return getNumSubItems() > 0; }

int TreeViewItem::getItemHeight() const { return 25; }

void TreeViewItem::paintItem (juce::Graphics& g, int width, int height)
{
    g.setFont (::LookAndFeel::getStandardFont());
    g.setColour (juce::Colour (0xffb6b6bd));
    g.drawText (name, 6, 0, width - 6, height, juce::Justification::centredLeft, true);
}

void TreeViewItem::itemSelectionChanged (bool isNowSelected)
{
    // The change message is asynchronous, so the listener hears of the selection after this call
    // has returned.
    if (isNowSelected)
        sendChangeMessage();
}
