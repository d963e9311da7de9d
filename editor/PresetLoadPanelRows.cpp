// Our widget names match JUCE's; keep the juce namespace explicit here.
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include "PresetLoadPanel.h"
#include "Alerts.h"
#include "Core.h"
#include "EditorImages.h"
#include "LookAndFeel.h"

// The browser's table rows: their painting, their buttons and what the buttons do.

namespace rows // the only numbers of the rows' drawing
{
// In a row 300 pixels wide, the drawing ends at x 296 and the separator runs from x 20 to there.
constexpr int lineStart = 20, rightGap = 4, bpmTextWidth = 31;
constexpr juce::uint32 selectedColour = 0xff515257, lineColour = 0xff303235, textColour = 0xffb6b6bd;
} // namespace rows

namespace
{
const juce::String deleteQuestion ("Are you sure you want to permanently delete this preset?");

// Row buttons keep the row they were last refreshed for, read when clicked.
void setRowOf (juce::Component& c, int row, bool rowSelected)
{
    // The table hands one button from row to row as it refreshes, so the row travels with the
    // component instead of being fixed in its click handler.
    c.getProperties().set ("row", row);
    c.getProperties().set ("rowSelected", rowSelected);
}
int rowOf (const juce::Component& c) { return c.getProperties()["row"]; }
bool rowSelectedOf (const juce::Component& c) { return c.getProperties()["rowSelected"]; }

// Hearts and play buttons share one class, so this mark tells them apart; a missing mark reads as
// false.
bool isFavouriteToggle (juce::Component* c) { return c != nullptr && c->getProperties()["favourite"]; }
} // namespace

// A stopped sequencer starts whichever row is clicked. A running one stops only from the row that
// was already selected; from another row it plays on and just the selection moves, which loads
// that preset. wasSelected is the state at the last refresh, before this click.
void PresetLoadPanel::onRowPlayClicked (int row, bool wasSelected)
{
    auto& seq = core.sequencer;
    if (! seq.playing)
        seq.start (false);
    else if (wasSelected)
        seq.stop();
    if (juce::isPositiveAndBelow (row, (int) visiblePresets.size()))
        table.selectRow (row);
    // The selection may not have changed, as when the selected row stops playback, so the play
    // buttons are brought up to date here.
    refreshTable();
}

void PresetLoadPanel::toggleFavourite (int row)
{
    if (! juce::isPositiveAndBelow (row, (int) visiblePresets.size()) || ! visiblePresets[(size_t) row].factory)
        return;
    // This refers into visiblePresets and is invalid once that list is replaced below.
    auto& entry = visiblePresets[(size_t) row];
    entry.favorite = ! entry.favorite;
    const bool nowFavourite = entry.favorite;
    // Both mark the factory entry and rewrite the favourites file.
    if (nowFavourite)
        core.parameters.addFavorite (entry);
    else
        core.parameters.removeFavorite (entry);

    // Elsewhere the row stays and only its heart changes; in the favourites list the removed entry
    // has to disappear.
    if (! nowFavourite && rootChild (PresetBrowserRoots::favorites)->isSelected())
    {
        // Row numbers are about to shift: with row 2 removed, a selection left on row 3 would
        // stand for the former row 4.
        table.deselectAllRows();
        visiblePresets = core.parameters.favoritePresets;
        // The copied list comes in its stored order; this restores the header's order and redraws
        // the rows.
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
    // The answer may arrive after the panel is gone; the pointer is then null and nothing is
    // deleted.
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
    // Runs for either answer, and before a warning can appear.
    if (hideOverlay)
        hideOverlay();
    if (! yes)
        return;
    // A preset whose file stays on disk keeps its row, and the view stays as it is.
    if (! core.parameters.deleteUserPreset (preset))
    {
        showWarning ("Preset delete failed.");
        return;
    }
    // Rebuilds the list from the current preset's root, so the deleted row drops out.
    syncToCurrentPreset (true);
}

//==============================================================================
int PresetLoadPanel::getNumRows()
{
    return (int) visiblePresets.size();
}

// A selected row is filled and has no separator; at a width of 24 or less an unselected row draws
// nothing.
void PresetLoadPanel::paintRowBackground (juce::Graphics& g, int, int width, int height, bool rowIsSelected)
{
    const int right = width - rows::rightGap;
    if (rowIsSelected)
    {
        g.setColour (juce::Colour (rows::selectedColour));
        g.fillRect (0, 0, right, height);
    }
    else if (right > rows::lineStart)
    {
        g.setColour (juce::Colour (rows::lineColour));
        g.fillRect (rows::lineStart, height - 1, right - rows::lineStart, 1);
    }
}

void PresetLoadPanel::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    if (! juce::isPositiveAndBelow (row, (int) visiblePresets.size()))
        return;
    const auto& entry = visiblePresets[(size_t) row];
    g.setFont (::LookAndFeel::getStandardFont());
    g.setColour (juce::Colour (rows::textColour));
    // Tempos are right-aligned to x 31, or to the column's edge if that is narrower, so their
    // digits line up. The play and action columns draw no text, as they hold buttons.
    if (columnId == nameColumn)
        g.drawText (entry.name, 0, 0, width, height, juce::Justification::centredLeft, true);
    else if (columnId == bpmColumn)
        g.drawText (juce::String (entry.bpm), 0, 0, juce::jmin (width, rows::bpmTextWidth), height,
                    juce::Justification::centredRight, true);
    else if (columnId == dateColumn)
        g.drawText (entry.date, 0, 0, width, height, juce::Justification::centredLeft, true);
}

// Reuses the cell's button when it is of the right kind and builds one otherwise, then writes the
// row's current state into it. Handlers are set only on creation, so whatever varies by row must
// be set on each refresh.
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
            // A click must not flip the picture by itself: the toggle shows whether this row is
            // playing, as set below.
            play->setClickingTogglesState (false);
            // The handler belongs to the button it points to, and reads the row at click time.
            play->onClick = [this, play] { onRowPlayClicked (rowOf (*play), rowSelectedOf (*play)); };
        }
        play->setToggleState (rowSelected && core.sequencer.playing.load(), juce::dontSendNotification);
        setRowOf (*play, row, rowSelected);
        // Gives ownership back to the table; without the release the button would be deleted on
        // return.
        return owned.release();
    }

    if (columnId != actionColumn)
        return nullptr;

    if (entry.factory)
    {
        // The cell may still hold the delete button of a user preset shown here before, so the
        // mark is checked ahead of the cast.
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
