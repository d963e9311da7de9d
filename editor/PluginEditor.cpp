// Our widget names match JUCE's; keep the juce namespace explicit here.
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include "PluginEditor.h"
#include "CrashReport.h"
#include "EditorImages.h"
#include "Model.h"
#include "PluginProcessor.h"
#include "Settings.h"
#include "Tables.h"

namespace layout // the only numbers of the window's layout
{
// generateButton covers the right end of drumKitButton: 282 + 27 and 217 + 92 both give 309. It
// must therefore be added as a child after the drum kit button, or the latter would lie in front
// and take its clicks.
const juce::Rectangle<int> drumKitButton { 217, 9, 92, 29 }, generateButton { 282, 9, 27, 29 },
    sequencerButton { 334, 9, 92, 29 }, playButton { 439, 9, 29, 29 }, bpmBox { 481, 9, 54, 29 },
    syncButton { 548, 9, 49, 29 }, previousPresetButton { 631, 18, 12, 11 }, nextPresetButton { 643, 18, 12, 11 },
    presetBrowserButton { 655, 9, 223, 29 }, savePresetButton { 878, 17, 11, 13 },
    exportButton { 924, 15, 14, 17 }, settingsButton { 963, 15, 15, 17 };

const juce::Rectangle<int> logo { 18, 10, 142, 28 }, versionText { 165, 24, 27, 10 };

constexpr int tileX = 10, tileY = 57, tileGap = 5;
constexpr int panelX = 10, panelY = 158, sampleBrowserY = 148, helpBarHeight = 30;

constexpr int pageSlideMs = 150, presetBrowserSlideMs = 100, sampleBrowserSlideMs = 150, overlayFadeMs = 100;

constexpr juce::uint32 windowColour = 0xff212224, versionColour = 0xffcecfd3;
} // namespace layout

// Waits, on a thread of its own, for a model load that may still be running, then
// starts the loader unless the models are loaded: the window opens at once, and a
// load that failed to open the container is retried by the next editor. Nothing
// here waits past a request to stop (a load another window starts meanwhile just
// carries on), so the closing editor's wait is short and bounded.
class PelmoraAudioProcessorEditor::ModelLoadStarter : public juce::Thread
{
public:
    explicit ModelLoadStarter (Model& m) : juce::Thread ("model start"), model (m) { startThread(); }
    ~ModelLoadStarter() override { stopThread (stopWaitMs); }

    void run() override
    {
        installCrashSignalStack();
        while (model.isThreadRunning())
        {
            if (threadShouldExit())
                return;
            sleep (2);
        }
        // Starting returns at once, and does nothing when a load has begun since.
        if (! threadShouldExit() && ! model.loaded)
            model.startThread();
    }

private:
    static constexpr int stopWaitMs = 2000;
    Model& model;
};

PelmoraAudioProcessorEditor::PelmoraAudioProcessorEditor (PelmoraAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      parameters (p.parameters),
      background (EditorImages::get (EditorImages::headerBackground)),
      logo (EditorImages::get (EditorImages::logo)),
      seqPanel (p, p.parameterTree),
      presetLoadPanel (p, p.parameterTree),
      padSamplePanel (p)
{
    parameters.selectedPad = juce::jlimit (0, numPads - 1, parameters.selectedPad);
    const bool padPage = parameters.padViewShown;

    auto wire = [this] (juce::Component& c, const juce::String& helpText)
    {
        addAndMakeVisible (c);
        c.setHelpText (helpText);
    };

    wire (drumKitButton, {});
    drumKitButton.image = EditorImages::get (EditorImages::drumKitToggle);
    drumKitButton.setRadioGroupId (1);
    drumKitButton.onClick = [this] { showPadView(); };

    wire (generateButton, "Generate a whole new drum kit");
    showPageImage();
    generateButton.onClick = [this] { processor.generateKit(); };

    wire (sequencerButton, {});
    sequencerButton.setButtonText ("Sequencer");
    sequencerButton.setRadioGroupId (1);
    sequencerButton.onClick = [this] { showSequencerView(); };
    (padPage ? drumKitButton : sequencerButton).setToggleState (true, juce::dontSendNotification);

    wire (playButton, {});
    playButton.image = EditorImages::get (EditorImages::playToggle);
    playButton.onClick = [this] { onPlayToggled(); };

    wire (bpmBox, "BPM - click to edit precisely");
    bpmBox.setRange (10.0, 999.0, 0.1);
    bpmBox.onValueChange = [this] { onBpmChanged(); };

    wire (syncButton, "Host Sync");
    syncButton.setButtonText ("Sync");
    syncButton.setToggleState (processor.sequencer.hostSync, juce::dontSendNotification);
    syncButton.onClick = [this] { onSyncToggled(); };

    wire (previousPresetButton, "Load previous preset");
    previousPresetButton.image = EditorImages::get (EditorImages::previousArrow);
    previousPresetButton.onClick = [this] { selectPreviousPreset(); };

    wire (nextPresetButton, "Load next preset");
    nextPresetButton.image = EditorImages::get (EditorImages::nextArrow);
    nextPresetButton.onClick = [this] { selectNextPreset(); };

    wire (presetBrowserButton, "Open/Close Preset Browser");
    presetBrowserButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    presetBrowserButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff82828b));
    presetBrowserButton.setColour (juce::ComboBox::outlineColourId, juce::Colour (0x00000000));
    presetBrowserButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0x00ffffff));
    presetBrowserButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0x00ffffff));
    presetBrowserButton.setClickingTogglesState (true);
    presetBrowserButton.onClick = [this] { togglePresetBrowser(); };
    presetBrowserButton.setToggleState (parameters.presetBrowserOpen, juce::dontSendNotification);

    wire (savePresetButton, "Save preset");
    savePresetButton.image = EditorImages::get (EditorImages::savePreset);
    savePresetButton.onClick = [this] { showSavePanel(); };

    wire (exportButton, "Export drum kit & pattern");
    exportButton.image = EditorImages::get (EditorImages::exportKit);
    exportButton.onClick = [this] { showDragMenu(); };

    wire (settingsButton, {});
    settingsButton.image = EditorImages::get (EditorImages::settings);
    settingsButton.onClick = [this] { showSettingsMenu(); };

    for (int i = 0; i < numPads; ++i)
    {
        auto* tile = padViewers.add (new PadViewer (*processor.pads[(size_t) i], processor.parameterTree));
        addAndMakeVisible (tile);
        tile->addChangeListener (this);
    }
    padViewers[parameters.selectedPad]->setSelected (true);

    padPanel = createPadPanel (parameters.selectedPad);
    addAndMakeVisible (*padPanel);

    addAndMakeVisible (seqPanel);
    addAndMakeVisible (presetLoadPanel);
    presetLoadPanel.addChangeListener (this);
    presetLoadPanel.showOverlay = [this] { showOverlay(); };
    presetLoadPanel.hideOverlay = [this] { hideOverlay(); };
    presetLoadPanel.syncToCurrentPreset (true);

    addAndMakeVisible (padSamplePanel);
    padSamplePanel.setAlwaysOnTop (true);
    padSamplePanel.onClose = [this] { toggleSampleBrowser(); };
    padSamplePanel.showOverlay = [this] { showOverlay(); };
    padSamplePanel.hideOverlay = [this] { hideOverlay(); };

    addAndMakeVisible (helpBar);
    helpBar.setFont (::LookAndFeel::getStandardFont());
    helpBar.setJustificationType (juce::Justification::centred);
    helpBar.setColour (juce::Label::textColourId, juce::Colour (0xa1b6b6bd));
    helpBar.setColour (juce::Label::backgroundColourId, juce::Colour (0xff151617));
    helpBar.setAlwaysOnTop (true);

    addChildComponent (overlay);
    overlay.setColour (juce::Label::backgroundColourId, juce::Colour (0x80000000));
    // In front of the always-on-top sample browser too, so a prompt dims all of it.
    overlay.setAlwaysOnTop (true);

    mirrorEngineState();
    startTimer (16);
    setSize (editorWidth, editorHeight);

    if (const auto scale = storedDisplayScale())
        applyDisplayScale (*scale);

    modelLoadStarter = std::make_unique<ModelLoadStarter> (*processor.model);
}

PelmoraAudioProcessorEditor::~PelmoraAudioProcessorEditor()
{
    stopTimer();
    // A prompt still open goes with the window; its answer is dropped.
    for (int i = juce::Component::getNumCurrentlyModalComponents(); --i >= 0;)
        if (auto* prompt = juce::Component::getCurrentlyModalComponent (i); prompt != nullptr && isParentOf (prompt))
            prompt->exitModalState (0);
    // Menus this window opened go with it, also while other editors keep the
    // framework's menus running: their items act on this processor.
    openMenus.dismissAll();
    // The look and feel goes with the last editor of the process. A menu's windows
    // are deleted only after their pick has been handled, so one just picked from
    // may still be on it: they let go of it now.
    if (lookAndFeel.getReferenceCount() == 1)
        juce::PopupMenu::dismissAllActiveMenus();
    modelLoadStarter.reset();
    presetLoadPanel.removeChangeListener (this);
    removeAllChildren();
    // The strip holds a reference to the sample browser: let it go first.
    padPanel.reset();
}

void PelmoraAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (layout::windowColour));
    // The background is fitted to the window's width and drawn at half its height; an image that
    // is not valid is skipped.
    if (background.isValid())
        g.drawImage (background, 0, 0, editorWidth, background.getHeight() / 2, 0, 0, background.getWidth(),
                     background.getHeight());
    // Only the position comes from the layout; the size is half the image's own, with an odd pixel
    // dropped by the integer division.
    if (logo.isValid())
        g.drawImage (logo, layout::logo.getX(), layout::logo.getY(), logo.getWidth() / 2, logo.getHeight() / 2, 0, 0,
                     logo.getWidth(), logo.getHeight());

    g.setFont (::LookAndFeel::makeFont ("Roboto", 10.0f));
    g.setColour (juce::Colour (layout::versionColour));
    g.drawText ("v" + juce::String (JucePlugin_VersionString), layout::versionText, juce::Justification::centredLeft,
                true);
}

void PelmoraAudioProcessorEditor::resized()
{
    drumKitButton.setBounds (layout::drumKitButton);
    generateButton.setBounds (layout::generateButton);
    sequencerButton.setBounds (layout::sequencerButton);
    playButton.setBounds (layout::playButton);
    bpmBox.setBounds (layout::bpmBox);
    syncButton.setBounds (layout::syncButton);
    previousPresetButton.setBounds (layout::previousPresetButton);
    nextPresetButton.setBounds (layout::nextPresetButton);
    presetBrowserButton.setBounds (layout::presetBrowserButton);
    savePresetButton.setBounds (layout::savePresetButton);
    exportButton.setBounds (layout::exportButton);
    settingsButton.setBounds (layout::settingsButton);
    layoutLowerArea();
}

void PelmoraAudioProcessorEditor::layoutLowerArea()
{
    for (int i = 0; i < padViewers.size(); ++i)
    {
        auto* tile = padViewers[i];
        tile->setTopLeftPosition (layout::tileX + i * (tile->getWidth() + layout::tileGap), layout::tileY);
    }
    padPanel->setBounds (padPanelBounds());
    seqPanel.setBounds (seqPanelBounds());
    presetLoadPanel.setBounds (presetBrowserBounds());
    padSamplePanel.setBounds (sampleBrowserBounds());
    helpBar.setBounds (0, getHeight() - layout::helpBarHeight, getWidth(), layout::helpBarHeight);
    overlay.setBounds (getLocalBounds());
}

std::unique_ptr<PadPanel> PelmoraAudioProcessorEditor::createPadPanel (int pad)
{
    auto strip = std::make_unique<PadPanel> (*processor.pads[(size_t) pad], processor.parameterTree, padSamplePanel);
    strip->onToggleSampleBrowser = [this] { toggleSampleBrowser(); };
    return strip;
}

// Off-page panels wait beside the window (the strip on the left, the sequencer on
// the right); closed browsers wait just below its bottom edge.
juce::Rectangle<int> PelmoraAudioProcessorEditor::padPanelBounds() const
{
    // In a window 1000 wide the hidden strip waits at x = -1000, which hides it completely as long
    // as it is no wider than the window.
    const int x = parameters.padViewShown ? layout::panelX : -getWidth();
    return padPanel->getLocalBounds().withPosition (x, layout::panelY);
}

juce::Rectangle<int> PelmoraAudioProcessorEditor::seqPanelBounds() const
{
    const int x = parameters.padViewShown ? getWidth() : layout::panelX;
    return seqPanel.getLocalBounds().withPosition (x, layout::panelY);
}

juce::Rectangle<int> PelmoraAudioProcessorEditor::presetBrowserBounds() const
{
    const int y = parameters.presetBrowserOpen ? layout::panelY : getHeight();
    return presetLoadPanel.getLocalBounds().withPosition (layout::panelX, y);
}

juce::Rectangle<int> PelmoraAudioProcessorEditor::sampleBrowserBounds() const
{
    const int y = parameters.sampleBrowserOpen ? layout::sampleBrowserY : getHeight();
    return padSamplePanel.getLocalBounds().withPosition (getWidth() - padSamplePanel.getWidth(), y);
}

void PelmoraAudioProcessorEditor::slide (juce::Component& component, juce::Rectangle<int> to, int milliseconds)
{
    animator.animateComponent (&component, to, 1.0f, milliseconds, false, 1.0, 1.0);
}

void PelmoraAudioProcessorEditor::showPageImage()
{
    generateButton.image = EditorImages::get (parameters.padViewShown ? EditorImages::generateKitPadPage
                                                                      : EditorImages::generateKitSequencerPage);
    generateButton.repaint();
}

void PelmoraAudioProcessorEditor::showPadView()
{
    // The flag has to change before slide() is called, because both bounds functions read it to
    // work out the targets. When the page is already shown there is nothing to slide.
    if (! parameters.padViewShown)
    {
        parameters.padViewShown = true;
        slide (seqPanel, seqPanelBounds(), layout::pageSlideMs);
        slide (*padPanel, padPanelBounds(), layout::pageSlideMs);
        showPageImage();
    }
    // A click on the page button also closes an open preset browser, even if the page did not
    // change. sendNotification runs the button's onClick, so togglePresetBrowser() clears the flag
    // and slides the browser out.
    if (presetBrowserButton.getToggleState())
        presetBrowserButton.setToggleState (false, juce::sendNotification);
}

void PelmoraAudioProcessorEditor::showSequencerView()
{
    if (parameters.padViewShown)
    {
        parameters.padViewShown = false;
        slide (*padPanel, padPanelBounds(), layout::pageSlideMs);
        slide (seqPanel, seqPanelBounds(), layout::pageSlideMs);
        showPageImage();
    }
    if (presetBrowserButton.getToggleState())
        presetBrowserButton.setToggleState (false, juce::sendNotification);
}

void PelmoraAudioProcessorEditor::onPlayToggled()
{
    if (playButton.getToggleState())
        processor.sequencer.start (true);
    else
        processor.sequencer.stop();
    // The preset rows' play buttons follow the sequencer.
    presetLoadPanel.refreshTable();
}

void PelmoraAudioProcessorEditor::onBpmChanged()
{
    // The preset keeps the tempo it is saved with; the sequencer reads the mirror.
    parameters.currentPreset.bpm = (int) bpmBox.getValue();
    parameters.presetBpm = parameters.currentPreset.bpm;
}

void PelmoraAudioProcessorEditor::onSyncToggled()
{
    processor.sequencer.setHostSync (syncButton.getToggleState());
}

// The browser loads the preset of the row it selects.
void PelmoraAudioProcessorEditor::selectPreviousPreset() { presetLoadPanel.selectPreviousPreset(); }
void PelmoraAudioProcessorEditor::selectNextPreset() { presetLoadPanel.selectNextPreset(); }

void PelmoraAudioProcessorEditor::togglePresetBrowser()
{
    // The button leads and the flag follows, and the flag must be set before presetBrowserBounds()
    // reads it. toFront (false) raises the browser without giving it the keyboard focus.
    parameters.presetBrowserOpen = presetBrowserButton.getToggleState();
    slide (presetLoadPanel, presetBrowserBounds(), layout::presetBrowserSlideMs);
    presetLoadPanel.toFront (false);
}

void PelmoraAudioProcessorEditor::toggleSampleBrowser()
{
    // No header button holds this state, so the flag itself is flipped, again before the bounds
    // are worked out. refresh() runs on closing as well as on opening.
    parameters.sampleBrowserOpen = ! parameters.sampleBrowserOpen;
    slide (padSamplePanel, sampleBrowserBounds(), layout::sampleBrowserSlideMs);
    padSamplePanel.refresh();
}

void PelmoraAudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    for (int i = 0; i < padViewers.size(); ++i)
    {
        if (source != padViewers[i])
            continue;

        // A tile dropped onto itself has just marked itself: keep that mark.
        const int previous = parameters.selectedPad;
        if (previous != i && juce::isPositiveAndBelow (previous, padViewers.size()))
            padViewers[previous]->setSelected (false);
        parameters.selectedPad = i;

        // The new strip takes the old one's place in the child order, so an open
        // browser stays in front of it.
        const int childIndex = getIndexOfChildComponent (padPanel.get());
        auto strip = createPadPanel (i);
        animator.cancelAnimation (padPanel.get(), false);
        removeChildComponent (padPanel.get());
        padPanel = std::move (strip);
        addAndMakeVisible (*padPanel, childIndex);
        padPanel->setBounds (padPanelBounds());
        return;
    }

    if (source == &presetLoadPanel && presetBrowserButton.getToggleState())
        presetBrowserButton.setToggleState (false, juce::sendNotification);
}

void PelmoraAudioProcessorEditor::showOverlay()
{
    const juce::MessageManagerLock lock;
    animator.fadeIn (&overlay, layout::overlayFadeMs);
    overlay.toFront (false);
    // The help bar still names what lies under the pointer.
    helpBar.toFront (false);
}

void PelmoraAudioProcessorEditor::hideOverlay()
{
    const juce::MessageManagerLock lock;
    // fadeOut() hides the overlay itself and fades a snapshot in its place, so the setVisible()
    // call below does not cut the fade short.
    if (overlay.isVisible())
        animator.fadeOut (&overlay, layout::overlayFadeMs);
    overlay.setVisible (false);
}
