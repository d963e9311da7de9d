#pragma once

// Shared by the editor tests: the editor opened and closed as a host does, clicks
// through hit-testing, message pumping and snapshots.
#include <JuceHeader.h>
#include "Model.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "Snapshots.h"

#include <atomic>

// The editor's own parts, for tests.
struct EditorTestAccess
{
    using E = PelmoraAudioProcessorEditor;
    static ::ToggleButton& drumKitButton (E& e) { return e.drumKitButton; }
    static ::Button& generateButton (E& e) { return e.generateButton; }
    static ::ToggleButton& sequencerButton (E& e) { return e.sequencerButton; }
    static ::ToggleButton& playButton (E& e) { return e.playButton; }
    static SliderBox& bpmBox (E& e) { return e.bpmBox; }
    static ::ToggleButton& syncButton (E& e) { return e.syncButton; }
    static ::Button& previousPresetButton (E& e) { return e.previousPresetButton; }
    static ::Button& nextPresetButton (E& e) { return e.nextPresetButton; }
    static juce::TextButton& presetBrowserButton (E& e) { return e.presetBrowserButton; }
    static ::Button& savePresetButton (E& e) { return e.savePresetButton; }
    static ::Button& exportButton (E& e) { return e.exportButton; }
    static ::Button& settingsButton (E& e) { return e.settingsButton; }
    static juce::OwnedArray<PadViewer>& padViewers (E& e) { return e.padViewers; }
    static PadPanel& padPanel (E& e) { return *e.padPanel; }
    static SeqPanel& seqPanel (E& e) { return e.seqPanel; }
    static PresetLoadPanel& presetLoadPanel (E& e) { return e.presetLoadPanel; }
    static PadSamplePanel& padSamplePanel (E& e) { return e.padSamplePanel; }
    static juce::Label& helpBar (E& e) { return e.helpBar; }
    static juce::Label& overlay (E& e) { return e.overlay; }
    static juce::ComponentAnimator& animator (E& e) { return e.animator; }
    static void showUpdatePrompt (E& e, const juce::String& notes) { e.showUpdatePrompt (notes); }
};

namespace editor_testing
{
inline void dispatchMessages (int milliseconds = 50)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// A hand-made mouse event on c (it does not move the real pointer).
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> position, juce::Point<float> downPosition,
                                 bool dragged,
                                 juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, downPosition, now, 1, dragged);
}

// Clicks whatever the root shows at that point, as the mouse would.
inline juce::Component* click (juce::Component& root, juce::Point<int> at)
{
    auto* target = root.getComponentAt (at);
    if (target == nullptr)
        return nullptr;
    const auto p = target->getLocalPoint (&root, at).toFloat();
    target->mouseDown (mouseAt (*target, p, p, false));
    target->mouseUp (mouseAt (*target, p, p, false));
    return target;
}

inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<int> position)
{
    return mouseAt (c, position.toFloat(), position.toFloat(), false);
}

// The modal component on top (a pop-up menu or alert), or nullptr.
inline juce::Component* topModal()
{
    auto* manager = juce::ModalComponentManager::getInstance();
    return manager->getNumModalComponents() > 0 ? manager->getModalComponent (0) : nullptr;
}

inline void waitForModelLoader()
{
    while (Model::getInstance()->isThreadRunning())
        juce::Thread::sleep (2);
}

// The model loader's missing-container alert, counted instead of shown. The hook
// changes only while the loader is not running.
struct ModelAlerts
{
    ModelAlerts()
    {
        waitForModelLoader();
        Model::alertHook = [this] (const juce::String&) { ++count; };
    }
    ~ModelAlerts()
    {
        waitForModelLoader();
        Model::alertHook = nullptr;
    }
    std::atomic<int> count { 0 };
};

// A processor with its editor, closed as a host closes it: the processor is told
// first, then the editor is deleted.
struct OpenEditor
{
    // Without `withUpdateCheck` the processor counts as checked already, so the
    // editor never asks the (unreachable) vendor service.
    explicit OpenEditor (bool withUpdateCheck = false)
    {
        processor.updateCheck->checked = ! withUpdateCheck;
        open();
    }
    ~OpenEditor() { close(); }

    void open()
    {
        editor.reset (dynamic_cast<PelmoraAudioProcessorEditor*> (processor.createEditorIfNeeded()));
        // The host's window shows it.
        if (editor != nullptr)
            editor->setVisible (true);
    }

    void close()
    {
        if (editor == nullptr)
            return;
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    void reopen()
    {
        close();
        open();
    }

    ModelAlerts alerts;
    PelmoraAudioProcessor processor;
    std::unique_ptr<PelmoraAudioProcessorEditor> editor;
};
} // namespace editor_testing
