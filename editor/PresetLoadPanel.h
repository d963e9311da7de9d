#pragma once

#include <JuceHeader.h>
#include "Button.h"
#include "Parameters.h"
#include "SeqMap.h"
#include "ToggleButton.h"
#include "TreeViewItem.h"

#include <functional>
#include <memory>
#include <vector>

class Core;

// The tree's three top entries; the index names the Parameters list a view shows.
namespace PresetBrowserRoots
{
enum Root { factory = 0, favorites = 1, user = 2 };
extern const juce::StringArray names;
} // namespace PresetBrowserRoots

// The preset browser: a folder tree (factory presets and their sub-folders, factory
// favourites, user presets), a sortable table of the chosen list whose selected row
// is loaded, favourite and delete buttons per row, and a read-only step grid of the
// loaded pattern. It broadcasts a change when its close button asks to close it.
// Message thread only. Lists, tree and layout are in PresetLoadPanel.cpp; the rows,
// their buttons and what those do in PresetLoadPanelRows.cpp.
class PresetLoadPanel : public juce::Component,
                        public juce::ChangeBroadcaster,
                        public juce::TableListBoxModel,
                        public juce::ChangeListener
{
public:
    PresetLoadPanel (Core& core, juce::AudioProcessorValueTreeState& tree);
    ~PresetLoadPanel() override;

    // Shows the current preset's name and tempo and selects its row without loading
    // it; with reopenList it first shows the current preset's root list.
    void syncToCurrentPreset (bool reopenList);
    // Fills the table from a root's list; subFolder indexes the factory sub-folders,
    // -1 for the whole list.
    void showPresetList (int root, int subFolder);
    // Sorts the rows by the header's sort column, then refreshes the table.
    void sortPresets();
    // Move the selection with wrap-around; the preset of the row arrived at loads,
    // also when it is the row already selected (a list of one).
    void selectNextPreset();
    void selectPreviousPreset();
    // Updates the rows (their play buttons follow the sequencer) and repaints.
    void refreshTable();

    // The row stepping to from `selected` (-1 for none) among numRows rows; -1 when
    // there is nothing to select.
    static int steppedRow (int numRows, int selected, bool forwards);
    // Whether a goes before b sorted by a table column (0: no sort column).
    // Text compares by code point, so upper case comes before lower case.
    static bool presetLess (const PresetInfo& a, const PresetInfo& b, int column, bool forwards);
    // The entries whose file contains the folder name; all of them for an empty name.
    static std::vector<PresetInfo> inSubfolder (std::vector<PresetInfo> presets, const juce::String& folder);

    // Row actions, also run by the rows' buttons.
    void onRowPlayClicked (int row, bool wasSelected);
    void toggleFavourite (int row);
    void confirmDeletePreset (int row);

    // Questions to the user; answered at once in tests. The default shows an alert
    // over the editor window.
    using Answer = std::function<void (bool yes)>;
    std::function<void (const juce::String& question, Answer)> confirmDelete;
    // The editor's dimming overlay behind the question.
    std::function<void()> showOverlay, hideOverlay;

    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int row, int width, int height, bool rowIsSelected) override;
    void paintCell (juce::Graphics&, int row, int columnId, int width, int height, bool rowIsSelected) override;
    juce::Component* refreshComponentForCell (int row, int columnId, bool rowSelected,
                                              juce::Component* existing) override;
    void sortOrderChanged (int newSortColumnId, bool isForwards) override;
    void selectedRowsChanged (int lastRowSelected) override;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    void paint (juce::Graphics&) override;
    void resized() override;

    Core& core;
    juce::AudioProcessorValueTreeState& tree;
    juce::Image background;
    juce::Label title;
    ::Button closeButton;
    std::unique_ptr<::TreeViewItem> rootItem; // before the tree: the tree goes first
    juce::TreeView treeView;
    juce::TableListBox table;
    // The rows the table shows: row r is element r.
    std::vector<PresetInfo> visiblePresets;
    bool syncing = false;
    juce::Label nameLabel, bpmLabel;
    SeqMap preview;

    enum Column { playColumn = 1, nameColumn, bpmColumn, dateColumn, actionColumn };

private:
    void arriveAtRow (int row);
    void showPresetLabels (const PresetInfo&);
    void deleteAnswered (const PresetInfo& preset, bool yes);
    juce::TreeViewItem* rootChild (int root) const;

    // Whether the rows' play buttons were last drawn for a playing sequencer.
    bool rowsShowPlaying = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetLoadPanel)
};
