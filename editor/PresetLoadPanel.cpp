// Our widget names match JUCE's; keep the juce namespace explicit here.
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include "PresetLoadPanel.h"
#include "Core.h"
#include "LookAndFeel.h"

// Shows presets in a table and turns a row selection into a preset load. syncToCurrentPreset
// copies the factory or user list into visiblePresets, which the table reads through the model
// methods, then selects the current preset with syncing set so that selectedRowsChanged does not
// load it again. A selection made outside that call goes on to loadPreset.
PresetLoadPanel::PresetLoadPanel (Core& c, juce::AudioProcessorValueTreeState& t) : core (c), tree (t)
{
    setName ("PresetLoadPanel");
    table.getHeader().addColumn ("Name", 1, 436);
    table.setRowHeight (30);
    table.setModel (this);
    addAndMakeVisible (table);
    setSize (979, 314);
}

PresetLoadPanel::~PresetLoadPanel()
{
    // The table is destroyed after visiblePresets, so it must let go of this model first.
    table.setModel (nullptr);
}

void PresetLoadPanel::syncToCurrentPreset (bool reopenList)
{
    const juce::ScopedValueSetter<bool> sync (syncing, true);
    const auto& current = core.parameters.currentPreset;
    if (reopenList)
    {
        visiblePresets = current.factory ? core.parameters.factoryPresets : core.parameters.userPresets;
        // The table caches its row count and has to reread it before selectRow can reach the rows
        // of a longer list.
        table.updateContent();
    }
    table.deselectAllRows();
    // Name and file must both match; without a match nothing stays selected.
    for (int i = 0; i < (int) visiblePresets.size(); ++i)
        if (visiblePresets[(size_t) i].name == current.name && visiblePresets[(size_t) i].file == current.file)
            table.selectRow (i);
}

void PresetLoadPanel::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff292a2c));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.5f);
}

void PresetLoadPanel::resized()
{
    table.setBounds (187, 50, 441, getHeight() - 59);
}

int PresetLoadPanel::getNumRows()
{
    return (int) visiblePresets.size();
}

void PresetLoadPanel::paintRowBackground (juce::Graphics& g, int, int width, int height, bool rowIsSelected)
{
    if (rowIsSelected)
        g.fillAll (juce::Colour (0xff515257));
}

void PresetLoadPanel::paintCell (juce::Graphics& g, int row, int, int width, int height, bool)
{
    if (! juce::isPositiveAndBelow (row, (int) visiblePresets.size()))
        return;
    g.setFont (::LookAndFeel::getStandardFont());
    g.setColour (juce::Colour (0xffb6b6bd));
    g.drawText (visiblePresets[(size_t) row].name, 0, 0, width, height, juce::Justification::centredLeft, true);
}

void PresetLoadPanel::selectedRowsChanged (int lastRowSelected)
{
    // An emptied selection arrives as -1 and loads nothing.
    if (syncing || ! juce::isPositiveAndBelow (lastRowSelected, (int) visiblePresets.size()))
        return;
    core.parameters.loadPreset (visiblePresets[(size_t) lastRowSelected], core, tree);
}
