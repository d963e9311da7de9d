// Our widget names match JUCE's; keep the juce namespace explicit here.
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include "PadPanel.h"
#include "ExportCustomComponent.h"
#include "Pad.h"
#include "PadSamplePanel.h"
#include "SampleImporter.h"
#include "Tables.h"

// What the strip's controls do: instrument and style, output bus, history,
// favourite, loading and drag-out. Construction, layout and refresh are in PadPanel.cpp.

namespace
{
constexpr int dragMenuWidth = 172;
} // namespace

void PadPanel::applyInstrumentSelection()
{
    if (instrumentCombo.getText() == InstrumentNames[importedInstrument])
        return;
    const int id = instrumentCombo.getSelectedId();
    if (id < 1 || id > importedInstrument)
        return;
    pad.setInstrument (id - 1, GenreNames.indexOf (instrumentCombo.subItemText), true);
}

void PadPanel::applyOutputBusSelection()
{
    const int index = outputCombo.getSelectedItemIndex();
    if (index < 0)
        return;
    if (index <= numPads)
    {
        pad.outputBus = index;
        return;
    }
    if (outputCombo.getSelectedId() == resetAllId)
        pad.setAllOutputBusesToMaster();
    else
        pad.setSequentialOutputBuses();
    // The handler runs once more for the pad's own new bus and stores it again.
    outputCombo.setSelectedItemIndex (pad.outputBus, juce::sendNotificationAsync);
}

void PadPanel::showPreviousSample()
{
    pad.previousSample();
    showInstrument();
    repaint();
}

void PadPanel::showNextSample()
{
    pad.nextSample();
    showInstrument();
    repaint();
}

void PadPanel::toggleSampleFavourite()
{
    if (favouriteButton.getToggleState())
    {
        pad.saveAsSample();
        // A save that failed (and was reported) leaves the star off.
        showFavourite();
        sampleBrowser.refresh();
        return;
    }

    // The file may have been renamed in the browser: unticking asks the browser's
    // delete question first, and the star stays on until the file is gone.
    showFavourite();
    if (! pad.hasSampleFile())
    {
        pad.samplePath.clear();
        sampleBrowser.refresh();
        return;
    }
    const juce::String path = pad.samplePath;
    Pad& target = pad;
    juce::Component::SafePointer<PadPanel> safe (this);
    sampleBrowser.confirmDeleteSample (juce::File (path), [safe, &target, path] (bool deleted)
                                       {
                                           // The pad may have taken another sample meanwhile.
                                           if (deleted && target.samplePath == path)
                                               target.samplePath.clear();
                                           if (auto* strip = safe.getComponent())
                                               strip->showFavourite();
                                       });
}

void PadPanel::chooseSampleFile()
{
    juce::Component::SafePointer<PadPanel> safe (this);
    askForSampleFile ([safe] (const juce::File& file)
                      {
                          if (auto* strip = safe.getComponent())
                              strip->onSampleFileChosen (file);
                      });
}

void PadPanel::launchFileChooser (std::function<void (const juce::File&)> answer)
{
    fileChooser = std::make_unique<juce::FileChooser> ("Load Sample", juce::File(),
                                                       pad.getFormatManager().getWildcardForAllFormats());
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [answer = std::move (answer)] (const juce::FileChooser& chooser) { answer (chooser.getResult()); });
}

void PadPanel::onSampleFileChosen (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return;
    if (auto* importer = findParentComponentOfClass<SampleImporter>())
        importer->importSample (pad, file.getFullPathName());
}

juce::PopupMenu PadPanel::createDragMenu()
{
    juce::PopupMenu menu;
    FileExporter& exporter = pad;
    ExportCustomComponent::addToMenu (menu, 1, "Drag raw sample", exporter, 0, *this);
    ExportCustomComponent::addToMenu (menu, 2, "Drag processed sample", exporter, 1, *this);
    return menu;
}

void PadPanel::showDragMenu()
{
    openMenus.show (createDragMenu(),
                    juce::PopupMenu::Options().withTargetComponent (&dragButton).withMinimumWidth (dragMenuWidth));
}
