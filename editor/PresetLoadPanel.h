#pragma once

#include <JuceHeader.h>
#include "Parameters.h"

#include <vector>

class Core;

// The preset browser: lists presets in a table and loads the one whose row is
// selected. It broadcasts a change when it asks to be closed.
class PresetLoadPanel : public juce::Component, public juce::ChangeBroadcaster, public juce::TableListBoxModel
{
public:
    PresetLoadPanel (Core& core, juce::AudioProcessorValueTreeState& tree);
    ~PresetLoadPanel() override;

    // Shows the current preset's list (with reopenList) and selects its row
    // without loading it.
    void syncToCurrentPreset (bool reopenList);

    void paint (juce::Graphics&) override;
    void resized() override;

    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int row, int width, int height, bool rowIsSelected) override;
    void paintCell (juce::Graphics&, int row, int columnId, int width, int height, bool rowIsSelected) override;
    void selectedRowsChanged (int lastRowSelected) override;

    Core& core;
    juce::AudioProcessorValueTreeState& tree;
    juce::TableListBox table;
    // The rows the table shows: row r is element r.
    std::vector<PresetInfo> visiblePresets;
    bool syncing = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetLoadPanel)
};
