// Our widget names match JUCE's; keep the juce namespace explicit here.
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include "PadSamplePanel.h"
#include "Alerts.h"
#include "Core.h"
#include "DataFolders.h"
#include "EditorImages.h"
#include "FolderTreeViewItem.h"
#include "LookAndFeel.h"
#include "Pad.h"
#include "Tables.h"
#include "TreeViewItem.h"

namespace layout // the only numbers of this panel's layout
{
const juce::Rectangle<int> titleLabel { 8, 10, 103, 22 };
const juce::Rectangle<int> searchBox { 111, 10, 97, 22 };
const juce::Rectangle<int> searchIcon { 117, 17, 8, 8 };
const juce::Rectangle<int> instrumentLabel { 210, 10, 75, 22 };
const juce::Rectangle<int> instrumentFilter { 285, 10, 93, 22 };
const juce::Rectangle<int> closeButton { 383, 11, 20, 22 };
const juce::Rectangle<int> tree { 5, 46, 148, 284 };
const juce::Rectangle<int> table { 156, 42, 254, 292 };
const juce::Rectangle<float> emptyText { 156.0f, 41.0f, 254.0f, 283.0f };

constexpr int width = 410, height = 334;
// The left indent leaves room for the search icon, which lies on top of the box: the box starts at
// x = 111, so text begins about x = 126, just past the icon's right edge at 125.
constexpr int searchIndentLeft = 15, searchIndentTop = 3;
constexpr int rowHeight = 37, scrollBarThickness = 5;
// Column ids start at 1 because a JUCE table header does not accept 0 as an id.
enum Column { envelopeColumn = 1, nameColumn, deleteColumn };
// The three widths add up to 249; with the 5 pixel scroll bar they fill the table's 254 exactly,
// so widening one column means narrowing another.
constexpr int envelopeWidth = 54, nameWidth = 171, deleteWidth = 24;
constexpr float bigFontHeight = 16.0f;
} // namespace layout

namespace
{
const juce::Colour selectedRow { 0xff515257 }, plainRow { 0xff292a2c }, rowLine { 0xff1c1d1e };
const juce::Colour envelopeBack { 0xff111213 }, envelopeColour { 0xff42b29e }, emptyTextColour { 0xffb6b6bd };

const char* const deleteQuestion = "Are you sure you want to permanently delete this sample?";
const char* const renameFailure = "File name already exists or cannot be empty";

juce::MessageBoxOptions alertOptions (const juce::String& message)
{
    return juce::MessageBoxOptions().withIconType (juce::MessageBoxIconType::NoIcon).withTitle ({}).withMessage (message);
}
} // namespace

// The label covers its cell, so the table never sees the click. The message reaches
// changeListenerCallback, which selects the row in the table's place; it is delivered
// asynchronously.
void PadSamplePanel::Label::mouseDown (const juce::MouseEvent&)
{
    sendChangeMessage();
}

PadSamplePanel::PadSamplePanel (Core& c)
    : core (c), background (EditorImages::get (EditorImages::sampleBrowserBackground))
{
    setName ("PadSamplePanel");

    // confirmDeleteSample asks through this member, so another callable can stand in for the
    // dialog. Whatever is assigned has to call the answer, because the overlay is taken away only
    // there. A result of 0 counts as no.
    confirmDelete = [this] (const juce::String& question, Answer answer) {
        juce::AlertWindow::showAsync (alertOptions (question).withButton ("OK").withButton ("Cancel")
                                          .withAssociatedComponent (getParentComponent()),
                                      [answer] (int result) { answer (result > 0); });
    };
    // As with the delete question, a replacement has to call closed, or the panel stays dimmed
    // after a failed rename.
    showRenameFailure = [] (const juce::String& message, std::function<void()> closed) {
        juce::AlertWindow::showAsync (alertOptions (message).withButton ("OK"), [closed] (int) { closed(); });
    };

    // The header takes no space but still defines the columns' ids and widths.
    table.setHeaderHeight (0);
    const int columnFlags = juce::TableHeaderComponent::visible;
    table.getHeader().addColumn ({}, layout::envelopeColumn, layout::envelopeWidth, 30, -1, columnFlags);
    table.getHeader().addColumn ({}, layout::nameColumn, layout::nameWidth, 30, -1, columnFlags);
    table.getHeader().addColumn ({}, layout::deleteColumn, layout::deleteWidth, 24, -1, columnFlags);
    table.setRowHeight (layout::rowHeight);
    table.getViewport()->setScrollBarThickness (layout::scrollBarThickness);
    table.setModel (this);
    addAndMakeVisible (table);

    // The root is only a holder: it stays invisible and open, so "User Samples" appears as the top
    // item with its subfolders unfolded.
    tree.setDefaultOpenness (true);
    tree.setRootItemVisible (false);
    root = std::make_unique< ::TreeViewItem> (juce::String(), nullptr);
    auto folderItem = std::make_unique<FolderTreeViewItem> ("User Samples", this, SamplesFolder.getFullPathName());
    {
        // The subfolder items are added in the order of sampleSubfolders. currentFilter turns an
        // item's position back into an index of that list, so sorting or inserting items here
        // would filter by the wrong folder.
        const juce::ScopedLock lock (core.parameters.libraryLock);
        for (const auto& folder : core.parameters.sampleSubfolders)
            folderItem->addSubItem (new ::TreeViewItem (folder.getFileName(), this));
    }
    // A plain pointer kept for selection checks; the line after it hands ownership to the root
    // item.
    userSamples = folderItem.get();
    root->addSubItem (folderItem.release());
    // The tree view does not own its root item. The panel keeps it in root and must detach it
    // before freeing it.
    tree.setRootItem (root.get());
    addAndMakeVisible (tree);

    titleLabel.setText ("Sample Browser", juce::dontSendNotification);
    titleLabel.setFont (::LookAndFeel::getStandardFont());
    addAndMakeVisible (titleLabel);

    searchBox.setIndents (layout::searchIndentLeft, layout::searchIndentTop);
    searchBox.onTextChange = [this] { refresh(); };
    addAndMakeVisible (searchBox);

    searchIcon.setImage (EditorImages::get (EditorImages::sampleBrowserSearchIcon), juce::RectanglePlacement::centred);
    // The icon sits over the search box, so clicks have to pass through it to reach the text
    // editor.
    searchIcon.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (searchIcon);

    instrumentLabel.setText ("Instrument", juce::dontSendNotification);
    instrumentLabel.setFont (::LookAndFeel::getStandardFont());
    addAndMakeVisible (instrumentLabel);

    // Ids are shifted by 2 because 0 is not a valid combo id and 1 is "All". Instrument 3 has id 5
    // and item index 4; passes relies on that index being the instrument plus one.
    instrumentFilter.addItem ("All", 1);
    for (int i = 0; i < InstrumentNames.size(); ++i)
        instrumentFilter.addItem (InstrumentNames[i], i + 2);
    instrumentFilter.onChange = [this] { refresh(); };
    // The notification is asynchronous, so the refresh it causes runs from the message loop, after
    // the constructor has finished.
    instrumentFilter.setSelectedItemIndex (0, juce::sendNotificationAsync);
    addAndMakeVisible (instrumentFilter);

    closeButton.image = EditorImages::get (EditorImages::sampleBrowserClose);
    closeButton.onClick = [this] {
        // Looked up at each click, so the owner can set onClose after construction.
        if (onClose != nullptr)
            onClose();
    };
    addAndMakeVisible (closeButton);

    // Its change message reaches changeListenerCallback, which lists the rows.
    userSamples->setSelected (true, true, juce::sendNotification);

    // Comes last because it triggers resized, which places the children set up above.
    setSize (layout::width, layout::height);
}

PadSamplePanel::~PadSamplePanel()
{
    removeAllChildren();
    // Order matters: the tree lets go of the root item before root frees it, and userSamples is
    // cleared because it points into the same items.
    tree.setRootItem (nullptr);
    userSamples = nullptr;
    root.reset();
    table.setModel (nullptr);
}

juce::String PadSamplePanel::displayName (const juce::File& file)
{
    return file.getFileNameWithoutExtension();
}

// Splits at whitespace and drops empty pieces: "kick  808" gives "kick" and "808". Empty or blank
// text gives no words, which lets every name through.
juce::StringArray PadSamplePanel::searchWords (const juce::String& text)
{
    auto words = juce::StringArray::fromTokens (text, " \n\r\t", {});
    words.removeEmptyStrings (true);
    return words;
}

// An entry has to pass all three tests: words, instrument and folder. Each word may occur anywhere
// in the name, in any order and case, so "808 kick" finds "Kick_808_long". The extension is not
// searched.
bool PadSamplePanel::passes (const SampleEntry& entry, const Filter& filter)
{
    const auto name = displayName (entry.file);
    for (const auto& word : filter.words)
        if (! name.containsIgnoreCase (word))
            return false;

    // Item 0 is "All" and switches the test off, as does an empty filter text. Otherwise the
    // stored instrument or the name may match: with item 2 chosen, an entry of instrument 1 passes
    // (1 + 1 = 2), while one of instrument 4 passes only if its name contains the chosen
    // instrument's text.
    if (filter.instrumentItem != 0 && entry.instrument + 1 != filter.instrumentItem && filter.instrumentText.isNotEmpty()
        && ! name.containsIgnoreCase (filter.instrumentText))
        return false;

    // By substring of the path: a folder also admits a sibling whose name starts with its own.
    return filter.folder.isEmpty() || entry.file.getFullPathName().contains (filter.folder);
}

PadSamplePanel::Filter PadSamplePanel::currentFilter() const
{
    Filter filter;
    filter.words = searchWords (searchBox.getText());
    filter.instrumentItem = instrumentFilter.getSelectedItemIndex();
    filter.instrumentText = instrumentFilter.getText();

    // With nothing selected (a modifier-click can deselect) no folder filter applies.
    if (userSamples != nullptr && userSamples->isSelected())
        filter.folder = SamplesFolder.getFullPathName();
    else if (auto* item = tree.getSelectedItem (0))
    {
        // The item's position is the subfolder's index, as built in the constructor. The range
        // check covers a list that has become shorter since; the folder filter then stays empty
        // and admits everything.
        const int k = item->getIndexInParent();
        const juce::ScopedLock lock (core.parameters.libraryLock);
        if (juce::isPositiveAndBelow (k, core.parameters.sampleSubfolders.size()))
            filter.folder = core.parameters.sampleSubfolders[k].getFullPathName();
    }
    return filter;
}

// Rebuilds the rows from the library and the current filters. While the browser is closed it does
// nothing and the old rows remain, so code that opens the browser must set sampleBrowserOpen
// before calling this.
void PadSamplePanel::refresh()
{
    if (! core.parameters.sampleBrowserOpen)
        return;

    const auto filter = currentFilter();
    // The rows are copies of library entries. Painting and the cell callbacks can therefore read
    // them without libraryLock, but a change in the library shows only after a refresh or when the
    // copies are updated too, as renameSample does.
    visibleEntries.clear();
    {
        // The decode pass may be filling entries on its own thread.
        const juce::ScopedLock lock (core.parameters.libraryLock);
        for (const auto& entry : core.parameters.sampleLibrary)
            if (passes (entry, filter))
                visibleEntries.push_back (entry);
    }

    // Selection is kept by row number, so a selection left in place would move to whichever sample
    // now has that row. The callback this causes carries no valid row, and selectedRowsChanged
    // ignores it.
    table.deselectAllRows();
    table.updateContent();
    repaint();
}

void PadSamplePanel::paint (juce::Graphics& g)
{
    g.drawImage (background, getLocalBounds().toFloat());

    // The lock is held just long enough to read the flag, not while drawing.
    bool empty;
    {
        const juce::ScopedLock lock (core.parameters.libraryLock);
        empty = core.parameters.sampleLibrary.empty();
    }
    // Tests the whole library, not the filtered rows: a search without matches shows an empty
    // table and no text.
    if (empty)
    {
        g.setFont (::LookAndFeel::makeFont ("Montserrat", layout::bigFontHeight));
        g.setColour (emptyTextColour);
        g.drawText ("Your favorite samples appear here", layout::emptyText, juce::Justification::centred, true);
    }
}

void PadSamplePanel::resized()
{
    titleLabel.setBounds (layout::titleLabel);
    searchBox.setBounds (layout::searchBox);
    searchIcon.setBounds (layout::searchIcon);
    instrumentLabel.setBounds (layout::instrumentLabel);
    instrumentFilter.setBounds (layout::instrumentFilter);
    closeButton.setBounds (layout::closeButton);
    tree.setBounds (layout::tree);
    table.setBounds (layout::table);
}

int PadSamplePanel::getNumRows()
{
    return (int) visibleEntries.size();
}

void PadSamplePanel::paintRowBackground (juce::Graphics& g, int, int width, int height, bool rowIsSelected)
{
    g.setColour (rowIsSelected ? selectedRow : plainRow);
    g.fillRect (1, 0, width - 1, height);
    g.setColour (rowLine);
    g.drawHorizontalLine (height - 1, 0.0f, (float) width);
}

void PadSamplePanel::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    // Names and delete buttons are components made by refreshComponentForCell, so only the
    // envelope is painted here. The row is checked because the table may ask for rows beyond the
    // last entry.
    if (columnId != layout::envelopeColumn || ! juce::isPositiveAndBelow (row, (int) visibleEntries.size()))
        return;

    g.setColour (envelopeBack);
    g.fillRect (3, 2, width - 5, height - 5);

    // A mirrored envelope, one column per value, centred on the cell's middle line.
    g.setColour (envelopeColour);
    const auto& rms = visibleEntries[(size_t) row].rms;
    // For a row height of 37, half is 17. A value of 0.5 gives a bar from 10.5 to 27.5, and 1
    // gives 2 to 36, both centred on 19. A value of 0 has no height and is skipped. In a cell 54
    // wide at most 49 values are drawn; the rest are cut off.
    const float half = (float) (height - 3) * 0.5f;
    for (int i = 0; i < (int) rms.size() && i < width - 5; ++i)
    {
        const float v = rms[(size_t) i];
        const float top = (1.0f - v) * half + 2.0f, bottom = (1.0f + v) * half + 2.0f;
        if (bottom > top)
            g.fillRect (juce::Rectangle<float> ((float) (i + 3), top, 1.0f, bottom - top));
    }
}

// The table reuses cell components across rows. A component of the right type is updated and
// returned; any other must be deleted here, because the table gives up the old one when it gets
// something else back.
juce::Component* PadSamplePanel::refreshComponentForCell (int row, int columnId, bool, juce::Component* existing)
{
    if (columnId == layout::deleteColumn)
    {
        // Casting null gives null, and deleting null does nothing, so a first call and a component
        // of the wrong type take the same path.
        auto* button = dynamic_cast< ::Button*> (existing);
        if (button == nullptr)
        {
            delete existing;
            button = new ::Button();
            button->image = EditorImages::get (EditorImages::deleteButton);
        }
        // The file is taken when the button is clicked, so a later change of the rows
        // cannot turn the question into one about another file.
        button->onClick = [this, row] {
            if (juce::isPositiveAndBelow (row, (int) visibleEntries.size()))
                confirmDeleteSample (visibleEntries[(size_t) row].file);
        };
        return button;
    }

    if (columnId == layout::nameColumn)
    {
        auto* label = dynamic_cast<Label*> (existing);
        if (label == nullptr)
        {
            delete existing;
            label = new Label();
            label->addChangeListener (this);
            label->setFont (::LookAndFeel::getStandardFont());
            // A single click only selects; a double-click opens the editor. The last false means
            // that losing focus keeps the typed text, so clicking elsewhere also renames.
            label->setEditable (false, true, false);
            label->setHelpText ("Double-click to edit name");
            label->onEditorShow = [this, label] {
                if (auto* editor = label->getCurrentTextEditor())
                    editor->setJustification (juce::Justification::centredLeft);
                // Remembers the file when editing starts. If the rows are refreshed while the user
                // types, the rename still goes to the file that was double-clicked.
                if (juce::isPositiveAndBelow (label->row, (int) visibleEntries.size()))
                    label->editedFile = visibleEntries[(size_t) label->row].file;
            };
            label->onTextChange = [this, label] { renameSample (*label); };
        }
        // The label's handlers are installed once and read this field when they run, so it has to
        // be updated on each reuse.
        label->row = row;
        const bool shown = juce::isPositiveAndBelow (row, (int) visibleEntries.size());
        label->setText (shown ? displayName (visibleEntries[(size_t) row].file) : juce::String(), juce::dontSendNotification);
        return label;
    }

    delete existing;
    return nullptr;
}

void PadSamplePanel::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (auto* label = dynamic_cast<Label*> (source))
    {
        // The message arrives after the click, and the rows may have become fewer in between.
        // Selecting the row leads to selectedRowsChanged, which loads the sample into the pad.
        if (juce::isPositiveAndBelow (label->row, (int) visibleEntries.size()))
            table.selectRow (label->row, false, true);
        return;
    }

    // A tree item's selection message arrives late: ignore one no longer selected.
    if (auto* item = dynamic_cast< ::TreeViewItem*> (source); item != nullptr && ! item->isSelected())
        return;
    refresh();
}

void PadSamplePanel::selectedRowsChanged (int lastRowSelected)
{
    // Also reached when the selection is cleared, as in refresh, with no valid row; nothing is
    // loaded then.
    if (! juce::isPositiveAndBelow (lastRowSelected, (int) visibleEntries.size()))
        return;
    const int padIndex = core.parameters.selectedPad;
    if (! juce::isPositiveAndBelow (padIndex, (int) core.pads.size()))
        return;
    // Parses the file, applies it, links the pad to it and auditions it unless the pad is generating.
    core.parameters.loadSampleIntoPad (visibleEntries[(size_t) lastRowSelected].file, *core.pads[(size_t) padIndex]);
}

void PadSamplePanel::renameSample (Label& label)
{
    auto file = label.editedFile;
    // Cleared at once so that a later rename cannot pick up this file again; without a remembered
    // file the label's current row decides.
    label.editedFile = juce::File();
    if (file == juce::File() && juce::isPositiveAndBelow (label.row, (int) visibleEntries.size()))
        file = visibleEntries[(size_t) label.row].file;
    if (file == juce::File())
        return;

    // Kept because file is read after the call as the renamed file, while the rows still hold the
    // old path and are found by it.
    const auto oldFile = file;
    // Outer spaces and characters not allowed in file names are removed: "  Kick/1 " becomes
    // "Kick1". The result can be empty, which the failure message allows for.
    const auto newName = juce::File::createLegalFileName (label.getText().trim());
    const bool ok = core.parameters.renameSample (file, newName);
    if (ok)
        for (auto& entry : visibleEntries)
            if (entry.file == oldFile)
                entry.file = file;

    // Replaces the typed text with the file's actual name, which may differ after the clean-up.
    // Without dontSendNotification this would call onTextChange and start another rename.
    label.setText (displayName (file), juce::dontSendNotification);

    if (! ok)
    {
        // The overlay stays until the message is closed. The safe pointer covers a panel destroyed
        // while the message is still open.
        dim (true);
        showRenameFailure (renameFailure, [safe = juce::Component::SafePointer<PadSamplePanel> (this)] {
            if (safe != nullptr)
                safe->dim (false);
        });
    }
}

// Shared by the delete buttons, which pass no callback, and the pad strip's star, which does. The
// file is captured by value, so a refresh while the question is open cannot change what is
// deleted.
void PadSamplePanel::confirmDeleteSample (const juce::File& file, std::function<void (bool deleted)> answered)
{
    dim (true);
    confirmDelete (deleteQuestion, [safe = juce::Component::SafePointer<PadSamplePanel> (this), file,
                                    answered = std::move (answered)] (bool yes) {
        // If the panel is gone, nothing is deleted and answered is not called, so callers must not
        // depend on getting a reply.
        if (safe == nullptr)
            return;
        safe->dim (false);
        bool deleted = false;
        if (yes)
        {
            // A file that stays on disk keeps its row; the user is told.
            deleted = safe->core.parameters.deleteSample (file);
            if (! deleted)
                showWarning ("Sample delete failed.");
        }
        // Called after a cancel too, with false, so the caller can restore its display. It runs
        // before the refresh, and deleted is true only when deleteSample reported success.
        if (answered)
            answered (deleted);
        if (yes)
            safe->refresh();
    });
}

// Both hooks are optional; an unset one means no dimming. Each dim (true) needs a matching dim
// (false) once the dialog has been answered.
void PadSamplePanel::dim (bool dimmed) const
{
    if (const auto& hook = dimmed ? showOverlay : hideOverlay; hook != nullptr)
        hook();
}
