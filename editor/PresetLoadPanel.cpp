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
constexpr int rowLineStart = 20, rowRightGap = 4, bpmTextWidth = 31;

constexpr juce::uint32 panelColour = 0xff292a2c, selectedRowColour = 0xff515257, rowLineColour = 0xff303235,
                       cellTextColour = 0xffb6b6bd, bpmLabelColour = 0x47ffffff;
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

const juce::String deleteQuestion ("Are you sure you want to permanently delete this preset?");

// Row buttons keep the row they were last refreshed for, read when clicked.
void setRowOf (juce::Component& c, int row, bool rowSelected)
{
    c.getProperties().set ("row", row);
    c.getProperties().set ("rowSelected", rowSelected);
}
int rowOf (const juce::Component& c) { return c.getProperties()["row"]; }
bool rowSelectedOf (const juce::Component& c) { return c.getProperties()["rowSelected"]; }

bool isFavouriteToggle (juce::Component* c) { return c != nullptr && c->getProperties()["favourite"]; }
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
    const int row = steppedRow ((int) visiblePresets.size(), table.getSelectedRow(), true);
    if (row >= 0)
        table.selectRow (row);
}

void PresetLoadPanel::selectPreviousPreset()
{
    const int row = steppedRow ((int) visiblePresets.size(), table.getSelectedRow(), false);
    if (row >= 0)
        table.selectRow (row);
}

//==============================================================================
void PresetLoadPanel::onRowPlayClicked (int row, bool wasSelected)
{
    auto& seq = core.sequencer;
    if (! seq.playing)
        seq.start (false);
    else if (wasSelected)
        seq.stop();
    if (juce::isPositiveAndBelow (row, (int) visiblePresets.size()))
        table.selectRow (row);
    refreshTable();
}

void PresetLoadPanel::toggleFavourite (int row)
{
    if (! juce::isPositiveAndBelow (row, (int) visiblePresets.size()) || ! visiblePresets[(size_t) row].factory)
        return;
    auto& entry = visiblePresets[(size_t) row];
    entry.favorite = ! entry.favorite;
    const bool nowFavourite = entry.favorite;
    // Both mark the factory entry and rewrite the favourites file.
    if (nowFavourite)
        core.parameters.addFavorite (entry);
    else
        core.parameters.removeFavorite (entry);

    if (! nowFavourite && rootChild (PresetBrowserRoots::favorites)->isSelected())
    {
        table.deselectAllRows();
        visiblePresets = core.parameters.favoritePresets;
        sortPresets();
    }
}

void PresetLoadPanel::confirmDeletePreset (int row)
{
    if (! juce::isPositiveAndBelow (row, (int) visiblePresets.size()) || visiblePresets[(size_t) row].factory)
        return;
    // The answer acts on the preset the user clicked, whatever the rows show by then.
    const auto preset = visiblePresets[(size_t) row];
    if (showOverlay)
        showOverlay();
    juce::Component::SafePointer<PresetLoadPanel> safe (this);
    confirmDelete (deleteQuestion,
                   [safe, preset] (bool yes)
                   {
                       if (safe != nullptr)
                           safe->deleteAnswered (preset, yes);
                   });
}

void PresetLoadPanel::deleteAnswered (const PresetInfo& preset, bool yes)
{
    if (hideOverlay)
        hideOverlay();
    if (! yes)
        return;
    core.parameters.deleteUserPreset (preset);
    syncToCurrentPreset (true);
}

//==============================================================================
int PresetLoadPanel::getNumRows()
{
    return (int) visiblePresets.size();
}

void PresetLoadPanel::paintRowBackground (juce::Graphics& g, int, int width, int height, bool rowIsSelected)
{
    const int right = width - layout::rowRightGap;
    if (rowIsSelected)
    {
        g.setColour (juce::Colour (layout::selectedRowColour));
        g.fillRect (0, 0, right, height);
    }
    else if (right > layout::rowLineStart)
    {
        g.setColour (juce::Colour (layout::rowLineColour));
        g.fillRect (layout::rowLineStart, height - 1, right - layout::rowLineStart, 1);
    }
}

void PresetLoadPanel::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    if (! juce::isPositiveAndBelow (row, (int) visiblePresets.size()))
        return;
    const auto& entry = visiblePresets[(size_t) row];
    g.setFont (::LookAndFeel::getStandardFont());
    g.setColour (juce::Colour (layout::cellTextColour));
    if (columnId == nameColumn)
        g.drawText (entry.name, 0, 0, width, height, juce::Justification::centredLeft, true);
    else if (columnId == bpmColumn)
        g.drawText (juce::String (entry.bpm), 0, 0, juce::jmin (width, layout::bpmTextWidth), height,
                    juce::Justification::centredRight, true);
    else if (columnId == dateColumn)
        g.drawText (entry.date, 0, 0, width, height, juce::Justification::centredLeft, true);
}

juce::Component* PresetLoadPanel::refreshComponentForCell (int row, int columnId, bool rowSelected,
                                                           juce::Component* existing)
{
    // The table hands the existing component over: whatever is not returned is deleted.
    std::unique_ptr<juce::Component> owned (existing);
    if (! juce::isPositiveAndBelow (row, (int) visiblePresets.size()))
        return nullptr;
    const auto& entry = visiblePresets[(size_t) row];

    if (columnId == playColumn)
    {
        auto* play = dynamic_cast<::ToggleButton*> (owned.get());
        if (play == nullptr)
        {
            owned = std::make_unique<::ToggleButton>();
            play = static_cast<::ToggleButton*> (owned.get());
            play->image = EditorImages::get (EditorImages::presetPlayToggle);
            play->setClickingTogglesState (false);
            play->onClick = [this, play] { onRowPlayClicked (rowOf (*play), rowSelectedOf (*play)); };
        }
        play->setToggleState (rowSelected && core.sequencer.playing.load(), juce::dontSendNotification);
        setRowOf (*play, row, rowSelected);
        return owned.release();
    }

    if (columnId != actionColumn)
        return nullptr;

    if (entry.factory)
    {
        auto* heart = isFavouriteToggle (owned.get()) ? static_cast<::ToggleButton*> (owned.get()) : nullptr;
        if (heart == nullptr)
        {
            owned = std::make_unique<::ToggleButton>();
            heart = static_cast<::ToggleButton*> (owned.get());
            heart->getProperties().set ("favourite", true);
            heart->image = EditorImages::get (EditorImages::favouriteToggle);
            heart->onClick = [this, heart] { toggleFavourite (rowOf (*heart)); };
        }
        heart->setToggleState (entry.favorite, juce::dontSendNotification);
        setRowOf (*heart, row, rowSelected);
        return owned.release();
    }

    auto* remove = dynamic_cast<::Button*> (owned.get());
    if (remove == nullptr)
    {
        owned = std::make_unique<::Button>();
        remove = static_cast<::Button*> (owned.get());
        remove->image = EditorImages::get (EditorImages::deleteButton);
        remove->onClick = [this, remove] { confirmDeletePreset (rowOf (*remove)); };
    }
    setRowOf (*remove, row, rowSelected);
    return owned.release();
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
