// Our widget names match JUCE's; keep the juce namespace explicit here.
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include "PresetLoadPanel.h"
#include "Core.h"
#include "DataFolders.h"
#include "EditorImages.h"
#include "FolderTreeViewItem.h"
#include "LookAndFeel.h"

#include <algorithm>

namespace layout // the only numbers of the browser's layout
{
constexpr int width = 979, height = 314;
constexpr int titleHeight = 45;
constexpr int closeFromRight = 29, closeY = 8, closeWidth = 13, closeHeight = 29;
constexpr int treeX = 4, treeY = 50, treeWidth = 175, treeBottomGap = 5;
constexpr int tableX = 187, tableY = 50, tableWidth = 441, tableBottomGap = 9;
constexpr int infoX = 635, infoRightGap = 6, infoY = 47, infoHeight = 48, nameMaxWidth = 260;
constexpr int previewInset = 4, previewY = 93, previewMaxHeight = 210;
constexpr int headerHeight = 43, rowHeight = 30, scrollBarThickness = 5;

constexpr juce::uint32 panelColour = 0xff292a2c, bpmLabelColour = 0x47ffffff;
} // namespace layout


namespace
{
struct ColumnSpec
{
    int id;
    const char* header;
    int width;
    bool sortable;
};

// The widths add up to the table less its scroll bar.
const ColumnSpec columns[] = {
    { PresetLoadPanel::playColumn, "", 46, false },   { PresetLoadPanel::nameColumn, "Name", 207, true },
    { PresetLoadPanel::bpmColumn, "Bpm", 77, true },  { PresetLoadPanel::dateColumn, "Date", 67, true },
    { PresetLoadPanel::actionColumn, "", 39, false },
};
} // namespace

const juce::StringArray PresetBrowserRoots::names { "Factory Presets", "Factory Favorites", "User Presets" };

PresetLoadPanel::PresetLoadPanel (Core& c, juce::AudioProcessorValueTreeState& t)
    : core (c), tree (t), background (EditorImages::get (EditorImages::presetBrowserBackground)),
      preview (c.sequencer, false)
{
    setName ("PresetLoadPanel");

    title.setText ("PRESET BROWSER", juce::dontSendNotification);
    title.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (title);

    addAndMakeVisible (closeButton);
    closeButton.image = EditorImages::get (EditorImages::presetBrowserClose);
    closeButton.onClick = [this] { sendChangeMessage(); };

    addAndMakeVisible (treeView);
    treeView.setDefaultOpenness (true);
    rootItem = std::make_unique<::TreeViewItem> (juce::String(), this);
    treeView.setRootItem (rootItem.get());
    treeView.setRootItemVisible (false);
    auto* factory = new ::TreeViewItem (PresetBrowserRoots::names[PresetBrowserRoots::factory], this);
    rootItem->addSubItem (factory);
    for (const auto& folder : core.parameters.factorySubfolders)
        factory->addSubItem (new ::TreeViewItem (folder, this));
    rootItem->addSubItem (new ::TreeViewItem (PresetBrowserRoots::names[PresetBrowserRoots::favorites], this));
    rootItem->addSubItem (new FolderTreeViewItem (PresetBrowserRoots::names[PresetBrowserRoots::user], this,
                                                  UserPresetsFolder.getFullPathName()));
    treeView.getViewport()->setScrollBarThickness (layout::scrollBarThickness);
    // Answered later by the item's change message, which shows the factory list.
    factory->setSelected (true, true, juce::sendNotification);

    addAndMakeVisible (table);
    table.setHeaderHeight (layout::headerHeight);
    auto& header = table.getHeader();
    for (const auto& column : columns)
        header.addColumn (column.header, column.id, column.width, 30, -1,
                          juce::TableHeaderComponent::visible | (column.sortable ? juce::TableHeaderComponent::sortable : 0));
    header.setSortColumnId (nameColumn, true);
    header.setPopupMenuActive (false); // no column is offered on it
    table.setRowHeight (layout::rowHeight);
    table.getViewport()->setScrollBarThickness (layout::scrollBarThickness);
    table.setMultipleSelectionEnabled (false);
    table.setModel (this);

    addAndMakeVisible (nameLabel);
    addAndMakeVisible (bpmLabel);
    bpmLabel.setColour (juce::Label::textColourId, juce::Colour (layout::bpmLabelColour));
    bpmLabel.setJustificationType (juce::Justification::centredRight);

    addAndMakeVisible (preview);

    // The rows' play buttons follow the sequencer, also when the host stops it.
    core.sequencer.addChangeListener (this);

    confirmDelete = [this] (const juce::String& question, Answer answer)
    {
        juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                          .withIconType (juce::MessageBoxIconType::NoIcon)
                                          .withTitle ({})
                                          .withMessage (question)
                                          .withButton ("OK")
                                          .withButton ("Cancel")
                                          .withAssociatedComponent (getTopLevelComponent()),
                                      [answer] (int result) { answer (result == 1); });
    };

    setSize (layout::width, layout::height);
}

PresetLoadPanel::~PresetLoadPanel()
{
    core.sequencer.removeChangeListener (this);
    removeAllChildren();
    table.setModel (nullptr);
    treeView.setRootItem (nullptr);
}

//==============================================================================
juce::TreeViewItem* PresetLoadPanel::rootChild (int root) const
{
    return rootItem->getSubItem (root);
}

void PresetLoadPanel::showPresetLabels (const PresetInfo& preset)
{
    nameLabel.setText (preset.name, juce::dontSendNotification);
    bpmLabel.setText ("Bpm " + juce::String (preset.bpm), juce::dontSendNotification);
}

void PresetLoadPanel::syncToCurrentPreset (bool reopenList)
{
    const juce::ScopedValueSetter<bool> sync (syncing, true);
    const auto current = core.parameters.currentPreset;
    showPresetLabels (current);

    if (reopenList)
    {
        const int root = current.factory ? PresetBrowserRoots::factory : PresetBrowserRoots::user;
        rootChild (root)->setSelected (true, true, juce::dontSendNotification);
        showPresetList (root, -1);
    }

    table.deselectAllRows();
    for (int i = 0; i < (int) visiblePresets.size(); ++i)
        if (visiblePresets[(size_t) i].name == current.name && visiblePresets[(size_t) i].file == current.file)
            table.selectRow (i);
}

void PresetLoadPanel::showPresetList (int root, int subFolder)
{
    table.deselectAllRows();
    const auto& p = core.parameters;
    visiblePresets = root == PresetBrowserRoots::factory     ? p.factoryPresets
                     : root == PresetBrowserRoots::favorites ? p.favoritePresets
                                                             : p.userPresets;
    if (subFolder != -1 && juce::isPositiveAndBelow (subFolder, (int) p.factorySubfolders.size()))
        visiblePresets = inSubfolder (std::move (visiblePresets), p.factorySubfolders[(size_t) subFolder]);
    sortPresets();
}

std::vector<PresetInfo> PresetLoadPanel::inSubfolder (std::vector<PresetInfo> presets, const juce::String& folder)
{
    if (folder.isNotEmpty())
        presets.erase (std::remove_if (presets.begin(), presets.end(),
                                       [&] (const PresetInfo& p) { return ! p.file.contains (folder); }),
                       presets.end());
    return presets;
}

bool PresetLoadPanel::presetLess (const PresetInfo& a, const PresetInfo& b, int column, bool forwards)
{
    // compare gives the code-point order.
    auto ordered = [forwards] (int comparison) { return forwards ? comparison < 0 : comparison > 0; };
    switch (column)
    {
        case nameColumn: return ordered (a.name.compare (b.name));
        case bpmColumn: return forwards ? a.bpm < b.bpm : a.bpm > b.bpm;
        case dateColumn: return ordered (a.date.compare (b.date));
        default: return false;
    }
}

void PresetLoadPanel::sortPresets()
{
    auto& header = table.getHeader();
    const int column = header.getSortColumnId();
    const bool forwards = header.isSortedForwards();
    std::stable_sort (visiblePresets.begin(), visiblePresets.end(),
                      [column, forwards] (const PresetInfo& a, const PresetInfo& b)
                      { return presetLess (a, b, column, forwards); });
    refreshTable();
}

void PresetLoadPanel::refreshTable()
{
    rowsShowPlaying = core.sequencer.playing.load();
    table.updateContent();
    repaint();
}

int PresetLoadPanel::steppedRow (int numRows, int selected, bool forwards)
{
    if (numRows <= 0)
        return -1;
    if (forwards)
        return (juce::jmax (-1, selected) + 1) % numRows;
    return (selected <= 0 || selected > numRows ? numRows : selected) - 1;
}

void PresetLoadPanel::selectNextPreset()
{
    arriveAtRow (steppedRow ((int) visiblePresets.size(), table.getSelectedRow(), true));
}

void PresetLoadPanel::selectPreviousPreset()
{
    arriveAtRow (steppedRow ((int) visiblePresets.size(), table.getSelectedRow(), false));
}

void PresetLoadPanel::arriveAtRow (int row)
{
    if (row < 0)
        return;
    // With one row the arrows arrive where they are; the table reports no change
    // then, but the preset is loaded again all the same, so an edit can be reverted.
    const bool already = table.getNumSelectedRows() == 1 && table.getSelectedRow() == row;
    table.selectRow (row);
    if (already)
        selectedRowsChanged (row);
}

void PresetLoadPanel::sortOrderChanged (int, bool)
{
    sortPresets();
    syncToCurrentPreset (false);
}

void PresetLoadPanel::selectedRowsChanged (int lastRowSelected)
{
    if (! juce::isPositiveAndBelow (lastRowSelected, (int) visiblePresets.size()))
        return;
    const auto entry = visiblePresets[(size_t) lastRowSelected];
    // A preset that cannot be read leaves the engine as it was.
    if (! syncing)
        core.parameters.loadPreset (entry, core, tree);
    showPresetLabels (entry);
}

void PresetLoadPanel::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &core.sequencer)
    {
        if (core.sequencer.playing.load() != rowsShowPlaying)
            refreshTable();
        return;
    }

    for (int i = 0; i < rootItem->getNumSubItems(); ++i)
    {
        auto* item = rootChild (i);
        // A message that arrives after its item lost the selection is stale.
        if (source == dynamic_cast<juce::ChangeBroadcaster*> (item))
        {
            if (item->isSelected())
                showPresetList (i, -1);
            return;
        }
        for (int l = 0; l < item->getNumSubItems(); ++l)
        {
            auto* sub = item->getSubItem (l);
            if (source == dynamic_cast<juce::ChangeBroadcaster*> (sub))
            {
                if (sub->isSelected())
                    showPresetList (i, l);
                return;
            }
        }
    }
}

//==============================================================================
void PresetLoadPanel::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (layout::panelColour));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.5f);
    if (background.isValid())
        g.drawImage (background, getLocalBounds().toFloat());
}

void PresetLoadPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    title.setBounds (0, 0, w, layout::titleHeight);
    closeButton.setBounds (w - layout::closeFromRight, layout::closeY, layout::closeWidth, layout::closeHeight);
    treeView.setBounds (layout::treeX, layout::treeY, layout::treeWidth, h - layout::treeY - layout::treeBottomGap);
    table.setBounds (layout::tableX, layout::tableY, layout::tableWidth, h - layout::tableY - layout::tableBottomGap);

    const int infoWidth = w - layout::infoRightGap - layout::infoX;
    bpmLabel.setBounds (layout::infoX, layout::infoY, infoWidth, layout::infoHeight);
    nameLabel.setBounds (layout::infoX, layout::infoY, juce::jmin (infoWidth, layout::nameMaxWidth), layout::infoHeight);
    const int previewWidth = infoWidth - 2 * layout::previewInset;
    preview.setBounds (layout::infoX + layout::previewInset, layout::previewY, previewWidth,
                       juce::jmin (layout::previewMaxHeight, h - layout::previewY));
}
