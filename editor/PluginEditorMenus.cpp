// Our widget names match JUCE's; keep the juce namespace explicit here.
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include "PluginEditor.h"
#include "Alerts.h"
#include "ExportCustomComponent.h"
#include "Pad.h"
#include "PadResetPanel.h"
#include "PluginProcessor.h"
#include "PresetSavePanel.h"
#include "Settings.h"

// The header's menus, the save panel and the sample-import flow with its reset prompt.

namespace
{
constexpr int settingsMenuItemHeight = 30;
} // namespace

// A setting can be missing, stored as no or stored as yes, and exactly one item is ticked. A
// missing key ticks "Ask Every Time" where that is offered and "No" otherwise. The actions run
// after this has returned, so they capture key by value and fetch the settings again.
void PelmoraAudioProcessorEditor::addSettingSubmenu (juce::PopupMenu& menu, const juce::String& key,
                                                     bool withAskEveryTime)
{
    auto& settings = getSettings();
    const bool present = settings.containsKey (key);
    const bool yes = settings.getBoolValue (key, false);

    // Removing the key is what brings the question back: importSample() asks whenever it is
    // missing.
    if (withAskEveryTime)
        menu.addItem ("Ask Every Time", true, ! present, [key] { getSettings().removeValue (key); });
    menu.addItem ("No", true, ! yes && (present || ! withAskEveryTime), [key] { getSettings().setValue (key, ""); });
    menu.addItem ("Yes", true, yes, [key] { getSettings().setValue (key, true); });
}

juce::PopupMenu PelmoraAudioProcessorEditor::createSettingsMenu()
{
    auto& settings = getSettings();
    juce::PopupMenu menu;

    juce::PopupMenu reset;
    addSettingSubmenu (reset, "reset", true);
    menu.addSubMenu ("Reset Pad Parameters after Sample Import", reset);

    juce::PopupMenu bypass;
    addSettingSubmenu (bypass, "bypass", false);
    menu.addSubMenu ("Bypass Pad Effects", bypass);

    // A number item is ticked when its number is stored, the first also when none is.
    auto addNumbers = [&settings] (juce::PopupMenu& sub, const juce::String& key, std::initializer_list<int> numbers,
                                   const juce::String& unit, std::function<void (int)> before)
    {
        // With nothing stored, 16 is ticked for the bit rate; with 24 stored, only 24 is. The list
        // must not be empty, since first is read from its start.
        const bool present = settings.containsKey (key);
        const int stored = settings.getIntValue (key);
        const int first = *numbers.begin();
        for (const int n : numbers)
            sub.addItem (juce::String (n) + unit, true, present ? stored == n : n == first,
                         [key, n, before]
                         {
                             // before is optional: the bit rate menu passes nullptr.
                             if (before)
                                 before (n);
                             getSettings().setValue (key, n);
                         });
    };

    juce::PopupMenu bitRate;
    addNumbers (bitRate, "bit-rate", { 16, 24, 32 }, " bit", nullptr);
    menu.addSubMenu ("Export Bit Rate", bitRate);

    juce::PopupMenu scaling;
    // The menu is shown asynchronously, so an action could run after the window has gone. The
    // pointer is then null: the choice is still stored, but no scale is applied.
    juce::Component::SafePointer<PelmoraAudioProcessorEditor> editor (this);
    addNumbers (scaling, "scaling", { 100, 125, 150, 175, 200 }, "%",
                [editor] (int n)
                {
                    if (auto* e = editor.getComponent())
                        e->applyDisplayScale ((float) n / 100.0f);
                });
    menu.addSubMenu ("Display Scaling", scaling);

    menu.addSeparator();
    if (processor.updateCheck->available)
        menu.addItem ("Update to Latest Version", [] { openUpdatePage(); });
    return menu;
}

void PelmoraAudioProcessorEditor::showSettingsMenu()
{
    openMenus.show (createSettingsMenu(), juce::PopupMenu::Options()
                                              .withStandardItemHeight (settingsMenuItemHeight)
                                              .withTargetComponent (&settingsButton));
}

juce::PopupMenu PelmoraAudioProcessorEditor::createDragMenu()
{
    juce::PopupMenu menu;
    FileExporter& kit = processor;
    FileExporter& pattern = processor.sequencer;
    ExportCustomComponent::addToMenu (menu, 1, "Drag raw kit", kit, 0, *this);
    ExportCustomComponent::addToMenu (menu, 2, "Drag processed kit", kit, 1, *this);
    ExportCustomComponent::addToMenu (menu, 3, "Drag audio loop", pattern, 0, *this);
    ExportCustomComponent::addToMenu (menu, 4, "Drag midi pattern", pattern, 1, *this);
    return menu;
}

void PelmoraAudioProcessorEditor::showDragMenu()
{
    openMenus.show (createDragMenu(), juce::PopupMenu::Options().withTargetComponent (&exportButton));
}

void PelmoraAudioProcessorEditor::showPrompt (juce::Component* prompt, std::function<void (int)> onClosed)
{
    showOverlay();
    // In front of every panel, the always-on-top sample browser included, so its
    // buttons can always be clicked.
    prompt->setAlwaysOnTop (true);
    addAndMakeVisible (prompt);
    prompt->setTopLeftPosition (editorWidth / 2 - prompt->getWidth() / 2, editorHeight / 2 - prompt->getHeight() / 2);
    juce::Component::SafePointer<PelmoraAudioProcessorEditor> editor (this);
    prompt->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [editor, onClosed] (int result)
                                 {
                                     // Nothing to do once the window is gone.
                                     if (editor.getComponent() != nullptr)
                                         onClosed (result);
                                 }),
                             true);
}

void PelmoraAudioProcessorEditor::importSample (Pad& pad, const juce::String& path)
{
    // A file that cannot be read is refused before any question about it.
    if (! juce::File::isAbsolutePath (path) || ! pad.canImport (juce::File (path)))
    {
        showWarning ("Sample load failed.");
        return;
    }
    auto& settings = getSettings();
    if (settings.containsKey ("reset"))
    {
        pad.importSample (juce::File (path), settings.getBoolValue ("reset", false));
        return;
    }
    showPrompt (new PadResetPanel(), [this, path, &pad] (int result) { onResetPanelClosed (result, path, pad); });
}

void PelmoraAudioProcessorEditor::onResetPanelClosed (int result, const juce::String& path, Pad& pad)
{
    hideOverlay();
    // The sample is imported whatever the answer, which decides only about the reset. 1 resets
    // this once, 2 keeps the parameters and remembers that, 3 resets and remembers, and any other
    // result, such as 0, keeps them this once.
    pad.importSample (juce::File (path), result == 1 || result == 3);
    if (result == 2 || result == 3)
    {
        auto& settings = getSettings();
        settings.setValue ("reset", result == 3);
        settings.saveIfNeeded();
    }
}

void PelmoraAudioProcessorEditor::showSavePanel()
{
    // The panel writes the accepted name into the current preset before the save.
    nameBeforeSave = parameters.currentPreset.name;
    showPrompt (new PresetSavePanel (parameters.currentPreset.name, ! parameters.currentPreset.factory),
                [this] (int result) { onSavePanelClosed (result); });
}

void PelmoraAudioProcessorEditor::onSavePanelClosed (int result)
{
    hideOverlay();
    if (result != 1 && result != 2)
        return;
    // A save that failed (and said so) leaves the preset as it was, its name too.
    if (parameters.createStateXml (processor, processor.parameterTree, true, result == 2) == nullptr)
    {
        parameters.currentPreset.name = nameBeforeSave;
        return;
    }
    presetLoadPanel.syncToCurrentPreset (true);
}
