#pragma once

#include <JuceHeader.h>
#include "Button.h"
#include "Parameters.h"

#include <functional>
#include <memory>
#include <vector>

class Core;
class TreeViewItem;

// The sample browser, which the editor slides up from below the window: the pad-
// sample library in a table, filtered by search words, instrument and folder.
// Selecting a row loads its file into the selected pad; a name can be edited in
// place (renaming the file) and a row deleted after a confirmation. Message
// thread only.
class PadSamplePanel : public juce::Component, public juce::TableListBoxModel, public juce::ChangeListener
{
public:
    explicit PadSamplePanel (Core& core);
    ~PadSamplePanel() override;

    // Lists the library again while the browser is open; a closed browser keeps its rows.
    void refresh();

    void paint (juce::Graphics&) override;
    void resized() override;

    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int row, int width, int height, bool rowIsSelected) override;
    void paintCell (juce::Graphics&, int row, int columnId, int width, int height, bool rowIsSelected) override;
    juce::Component* refreshComponentForCell (int row, int columnId, bool isRowSelected,
                                              juce::Component* existingComponentToUpdate) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    // The editable name cell of a row. A click asks (through a change message) for
    // its row to be selected; a double-click edits the name.
    class Label : public juce::Label, public juce::ChangeBroadcaster
    {
    public:
        Label() = default;
        void mouseDown (const juce::MouseEvent&) override;

        int row = 0;
        // The file whose name was being edited when the editor opened; the rename
        // acts on it even if the rows changed meanwhile.
        juce::File editedFile;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Label)
    };

    // The name a row shows for a library file.
    static juce::String displayName (const juce::File& file);
    // The search box text as words; blank tokens dropped.
    static juce::StringArray searchWords (const juce::String& text);

    struct Filter
    {
        juce::StringArray words;    // all must occur in the name, case ignored
        int instrumentItem = 0;     // the instrument filter's item index; 0 is "All"
        juce::String instrumentText;
        juce::String folder;        // empty: any folder
    };
    static bool passes (const SampleEntry& entry, const Filter& filter);
    // The filter the controls show now.
    Filter currentFilter() const;

    // Renames the label's file to its edited text; the label then shows the file's name.
    void renameSample (Label& label);
    // Asks before deleting the file (captured when the delete button was clicked).
    // answered, when given, learns whether the file was deleted (false after Cancel
    // or a failure, which is reported).
    void confirmDeleteSample (const juce::File& file, std::function<void (bool deleted)> answered = nullptr);

    // Questions and failures go through these, so tests can answer at once. The
    // defaults show the framework's asynchronous alert windows.
    using Answer = std::function<void (bool yes)>;
    std::function<void (const juce::String& question, Answer)> confirmDelete;
    std::function<void (const juce::String& message, std::function<void()> closed)> showRenameFailure;
    // Wired by the editor: the close button, and the dimming overlay behind an alert.
    std::function<void()> onClose;
    std::function<void()> showOverlay, hideOverlay;

    Core& core;
    juce::TableListBox table;
    std::unique_ptr< ::TreeViewItem> root; // before the tree: the tree goes first
    juce::TreeView tree;
    ::TreeViewItem* userSamples = nullptr; // owned by root
    // The rows: copies of the library entries that pass the filters, in library order.
    std::vector<SampleEntry> visibleEntries;
    juce::Image background;
    juce::Label titleLabel;
    juce::TextEditor searchBox;
    juce::ImageComponent searchIcon;
    juce::Label instrumentLabel;
    juce::ComboBox instrumentFilter;
    ::Button closeButton;

private:
    void dim (bool dimmed) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PadSamplePanel)
};
