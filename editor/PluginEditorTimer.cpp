// Our widget names match JUCE's; keep the juce namespace explicit here.
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include "PluginEditor.h"
#include "EnabledWithCursor.h"
#include "PluginProcessor.h"
#include "Settings.h"
#include "UpdateCheck.h"

#include <utility>

// The editor's 16 ms tick, the update check it starts, and its display scale.

namespace
{
constexpr int restingTicksForHelp = 14;
} // namespace

void PelmoraAudioProcessorEditor::timerCallback()
{
    // A failure ends this tick only; the next one runs as usual.
    try
    {
        startUpdateCheck();
        const juce::MessageManagerLock lock;
        tick();
    }
    catch (...)
    {
    }
}

void PelmoraAudioProcessorEditor::tick()
{
    if (! scalingRestored)
    {
        scalingRestored = true;
        if (const auto scale = storedDisplayScale())
            applyDisplayScale (*scale);
    }

    for (auto* tile : padViewers)
        tile->tick();

    // Help text once the pointer has rested on one component; a component behind a
    // modal prompt never counts.
    auto* c = componentUnderMouse ? componentUnderMouse()
                                  : juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
    if (c != hoveredComponent)
    {
        if (c != nullptr && c != juce::Component::getCurrentlyModalComponent())
            c->repaint();
        hoveredComponent = c;
        hoverTicks = 0;
    }
    else if (c != nullptr && ! c->isCurrentlyBlockedByAnotherModalComponent())
    {
        ++hoverTicks;
    }
    helpBar.setText (c != nullptr && hoverTicks >= restingTicksForHelp ? c->getHelpText() : juce::String(),
                     juce::dontSendNotification);

    mirrorEngineState();

    if (padPanel != nullptr)
    {
        padPanel->sampleEditor.tick();
        padPanel->setEffectControlsEnabled (! getBypassSetting());
    }
}

void PelmoraAudioProcessorEditor::mirrorEngineState()
{
    playButton.setToggleState (processor.sequencer.playing, juce::dontSendNotification);

    // The sequencer decides whether the host's tempo is followed (a restored host
    // state may switch it on); the box shows the host's tempo then, and only then
    // is read-only.
    const bool followHost = processor.sequencer.hostSync.load();
    syncButton.setToggleState (followHost, juce::dontSendNotification);
    bpmBox.setValue (followHost ? parameters.hostBpm.load() : (double) parameters.presetBpm.load(),
                     juce::dontSendNotification);
    setEnabledWithResizeCursor (bpmBox, ! followHost);

    const auto name = parameters.currentPreset.name + (parameters.modified ? "*" : "");
    if (presetBrowserButton.getButtonText() != name)
        presetBrowserButton.setButtonText (name);
}

// The service is asked on a thread of its own, so a slow or stalled service never
// holds up the window; its answer comes back as a message to this editor. When
// that editor has closed, the answer waits in the shared state for the next
// editor of the processor. The state is shared, so the processor may go while it runs.
void PelmoraAudioProcessorEditor::startUpdateCheck()
{
    auto state = processor.updateCheck;
    if (state->unshownNotes.isNotEmpty())
        showUpdatePrompt (std::exchange (state->unshownNotes, juce::String()));

    if (state->checked.exchange (true))
        return;

    juce::Component::SafePointer<PelmoraAudioProcessorEditor> editor (this);
    std::weak_ptr<UpdateCheckState> keptState (state);
    const bool launched = launchUpdateCheck (state,
                                             [editor, keptState] (const juce::String& notes)
                                             {
                                                 if (notes.isEmpty())
                                                     return;
                                                 juce::MessageManager::callAsync (
                                                     [editor, keptState, notes]
                                                     {
                                                         if (auto* e = editor.getComponent())
                                                             e->showUpdatePrompt (notes);
                                                         else if (auto s = keptState.lock())
                                                             s->unshownNotes = notes;
                                                     });
                                             });
    if (! launched)
        state->checked = false; // try again next tick
}

void PelmoraAudioProcessorEditor::showUpdatePrompt (const juce::String& releaseNotes)
{
    showOverlay();
    const auto options = juce::MessageBoxOptions()
                             .withIconType (juce::MessageBoxIconType::InfoIcon)
                             .withTitle ("A new version of Pelmora is available - would you like to download it?")
                             .withMessage (releaseNotes)
                             .withButton ("Download Now")
                             .withButton ("Ask Me Later")
                             .withButton ("Don't Ask Again")
                             .withAssociatedComponent (this);
    juce::Component::SafePointer<PelmoraAudioProcessorEditor> editor (this);
    juce::AlertWindow::showAsync (options,
                                  [editor] (int result)
                                  {
                                      if (auto* e = editor.getComponent())
                                          e->onUpdatePromptClosed (result);
                                  });
}

void PelmoraAudioProcessorEditor::onUpdatePromptClosed (int result)
{
    if (result == 1)
        openUpdatePage();
    else if (result == 0)
        disableUpdatePrompt();
    hideOverlay();
}

void PelmoraAudioProcessorEditor::openUpdatePage()
{
    juce::Process::openDocument (downloadPage().toString (false), {});
}

std::optional<float> PelmoraAudioProcessorEditor::storedDisplayScale()
{
    auto& settings = getSettings();
    if (! settings.containsKey ("scaling"))
        return std::nullopt;

    // A hand-edited or damaged value would size the window to nothing, mirror it or
    // make it huge, with no way back to the menu: anything but a percentage in the
    // menu's range reads as 100%.
    const auto text = settings.getValue ("scaling").trim();
    const bool isNumber = text.isNotEmpty() && text.containsOnly ("0123456789.")
                          && text.indexOfChar ('.') == text.lastIndexOfChar ('.') && text != ".";
    const int percent = isNumber ? (int) text.getDoubleValue() : 0;
    if (percent < minDisplayScalePercent || percent > maxDisplayScalePercent)
        return 1.0f;
    return (float) percent / 100.0f;
}

void PelmoraAudioProcessorEditor::applyDisplayScale (float scale)
{
    userScale = scale;
    juce::AudioProcessorEditor::setScaleFactor (hostScale * userScale);

    // AAX scales the window by its size, not by the editor's transform.
    if (processor.wrapperType == juce::AudioProcessor::wrapperType_AAX)
    {
        const juce::MessageManagerLock lock;
        setSize ((int) ((float) editorWidth * scale), (int) ((float) editorHeight * scale));
    }
}

void PelmoraAudioProcessorEditor::setScaleFactor (float newScale)
{
    hostScale = newScale;
    juce::AudioProcessorEditor::setScaleFactor (hostScale * userScale);
}
