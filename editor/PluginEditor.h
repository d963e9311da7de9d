#pragma once

#include <JuceHeader.h>

#include <functional>
#include <optional>
#include "Button.h"
#include "LookAndFeel.h"
#include "OpenMenus.h"
#include "PadPanel.h"
#include "PadSamplePanel.h"
#include "PadViewer.h"
#include "PresetLoadPanel.h"
#include "SampleImporter.h"
#include "SeqPanel.h"
#include "SliderBox.h"
#include "ToggleButton.h"

class Pad;
class Parameters;
class PelmoraAudioProcessor;

// The plug-in window: a fixed 1000 x 512 editor with the header controls, the pad
// tiles, the selected pad's strip, the sequencer page, the two browsers, a help bar
// and a dimming overlay behind prompts. Which page, pad and browsers are shown
// lives in the processor's Parameters, so a reopened editor looks as it was left.
// Layout, header actions and view switching are in PluginEditor.cpp; the timer and
// display scale in PluginEditorTimer.cpp; menus, prompts and the import flow in
// PluginEditorMenus.cpp.
class PelmoraAudioProcessorEditor : public juce::AudioProcessorEditor,
                                    public juce::DragAndDropContainer,
                                    public juce::ChangeListener,
                                    public juce::Timer,
                                    public SampleImporter
{
public:
    explicit PelmoraAudioProcessorEditor (PelmoraAudioProcessor&);
    ~PelmoraAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void timerCallback() override;

    // Header actions.
    void showPadView();
    void showSequencerView();
    void onPlayToggled();
    void onBpmChanged();
    void onSyncToggled();
    void selectPreviousPreset();
    void selectNextPreset();
    void togglePresetBrowser();

    // Called by the panels, which reach the editor as their parent component.
    void toggleSampleBrowser();
    void showOverlay();
    void hideOverlay();
    void importSample (Pad& pad, const juce::String& path) override;

    void showSavePanel();
    void showDragMenu();
    void showSettingsMenu();
    // The user's "Display Scaling" share of the window's scale; the host's share
    // arrives through setScaleFactor, and the window takes their product.
    void applyDisplayScale (float scale);
    // The "Display Scaling" setting as a scale, when one is stored.
    static std::optional<float> storedDisplayScale();
    static constexpr int minDisplayScalePercent = 100, maxDisplayScalePercent = 200;
    void setScaleFactor (float newScale) override;

    // The settings menu as shown: every item carries its own action.
    juce::PopupMenu createSettingsMenu();
    // Fills a submenu for a yes/no setting.
    static void addSettingSubmenu (juce::PopupMenu& menu, const juce::String& key, bool withAskEveryTime);
    juce::PopupMenu createDragMenu();

    void onUpdatePromptClosed (int result);
    void onResetPanelClosed (int result, const juce::String& path, Pad& pad);
    void onSavePanelClosed (int result);
    static void openUpdatePage();

    // The component the help bar describes; the main mouse pointer's unless replaced (tests).
    std::function<juce::Component*()> componentUnderMouse;

    static constexpr int editorWidth = 1000, editorHeight = 512;

private:
    friend struct EditorTestAccess;

    void layoutLowerArea();
    // The strip of pad i, wired to this window.
    std::unique_ptr<PadPanel> createPadPanel (int pad);
    juce::Rectangle<int> padPanelBounds() const;
    juce::Rectangle<int> seqPanelBounds() const;
    juce::Rectangle<int> presetBrowserBounds() const;
    juce::Rectangle<int> sampleBrowserBounds() const;
    void slide (juce::Component& component, juce::Rectangle<int> to, int milliseconds);
    void showPageImage();
    // Play state, tempo box and preset name as the engine has them now.
    void mirrorEngineState();
    void startModelLoad();

    PelmoraAudioProcessor& processor;
    Parameters& parameters;

    SharedLookAndFeel lookAndFeel;
    juce::Image background, logo;

    ::ToggleButton drumKitButton;
    ::Button generateButton;
    ::ToggleButton sequencerButton;
    ::ToggleButton playButton;
    ::ToggleButton syncButton;
    ::Button previousPresetButton;
    ::Button nextPresetButton;
    juce::TextButton presetBrowserButton;
    ::Button savePresetButton;
    ::Button exportButton;
    ::Button settingsButton;
    SliderBox bpmBox { "BPM - click to edit precisely" };

    juce::OwnedArray<PadViewer> padViewers;
    std::unique_ptr<PadPanel> padPanel;
    SeqPanel seqPanel;
    PresetLoadPanel presetLoadPanel;
    PadSamplePanel padSamplePanel;
    juce::Label helpBar;
    juce::Label overlay;
    juce::ComponentAnimator animator;
    // The header's menus, closed with the window.
    OpenMenus openMenus;

    juce::Component* hoveredComponent = nullptr;
    int hoverTicks = 0;
    bool scalingRestored = false;
    juce::String nameBeforeSave; // the current preset's name when the save panel opened
    float hostScale = 1.0f, userScale = 1.0f;

    void tick();
    void startUpdateCheck();
    void showUpdatePrompt (const juce::String& releaseNotes);
    // Adds a prompt to the window, centred, dims the rest and runs it modally.
    void showPrompt (juce::Component* prompt, std::function<void (int)> onClosed);

    // Starts the model loader without blocking the message thread on a load that
    // is still running; stopped before the editor goes.
    class ModelLoadStarter;
    std::unique_ptr<ModelLoadStarter> modelLoadStarter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PelmoraAudioProcessorEditor)
};
