// Our widget names match JUCE's; keep the juce namespace explicit here.
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include "PadPanel.h"
#include "EditorImages.h"
#include "EnabledWithCursor.h"
#include "Pad.h"
#include "Tables.h"

namespace layout // the only numbers of this panel's layout
{
// All rectangles are { x, y, width, height } in the panel's own pixels. The three wide buttons are
// 124 across with gaps of 10: 245 + 124 = 369, so the next starts at 379, and 379 + 124 = 503 puts
// the last at 513.
const juce::Rectangle<int> soloButton { 10, 11, 23, 23 }, muteButton { 38, 11, 23, 23 }, padLabel { 87, 0, 50, 45 },
    instrumentCombo { 134, 8, 98, 29 }, loadButton { 245, 8, 124, 29 }, dragButton { 379, 8, 124, 29 },
    browserButton { 513, 8, 124, 29 };

// The labels touch each other and fill the strip up to the panel's right edge: 661 + 43 = 704
// starts the second, and 923 + 56 = 979 is the panel's width. Widening one means moving the rest.
const juce::Rectangle<int> sliderLabels[PadPanel::numSoundSliders] = {
    { 661, 0, 43, 45 }, { 704, 0, 67, 45 }, { 771, 0, 50, 45 }, { 821, 0, 47, 45 }, { 868, 0, 55, 45 }, { 923, 0, 56, 45 }
};
// One entry per slider, 53 apart. Entry i here, in sliderLabels and in soundSliders describes the
// same slider, so all three must keep one order.
constexpr int sliderX[PadPanel::numSoundSliders] = { 673, 726, 779, 832, 885, 938 };
constexpr int sliderY = 30, sliderWidth = 19, sliderHeight = 230;

// Ends at 45 + 224 = 269, where the tallest items of the bottom row begin.
const juce::Rectangle<int> sampleEditor { 0, 45, 650, 224 };

// The bottom row's labels span 269 to 314, the panel's full height. The two variation sliders
// share a single rectangle, since only one of them shows at a time.
const juce::Rectangle<int> previousButton { 10, 286, 10, 11 }, nextButton { 22, 286, 10, 11 },
    favouriteButton { 49, 280, 22, 21 }, variationLabel { 72, 269, 70, 45 }, variationSlider { 132, 279, 198, 25 },
    generateButton { 342, 275, 291, 33 }, chokeLabel { 655, 269, 54, 45 }, chokeCombo { 709, 277, 94, 29 },
    outputLabel { 814, 269, 61, 45 }, outputCombo { 875, 277, 94, 29 };

// Used both to place the icon in paint and as the area repainted when the pad changes, so the two
// cannot drift apart.
const juce::Rectangle<int> instrumentIcon { 72, 0, 15, 45 };

// The star's sizes are in the units of its own path, not in panel pixels: an outer radius of 50
// gives a circle 100 across, for a button 22 wide.
constexpr float cornerSize = 3.5f, generateCorner = 14.5f, starInner = 25.0f, starOuter = 50.0f, starOutline = 6.0f;
constexpr int popupTimeoutMs = 2000;
constexpr juce::uint32 stripColour = 0xff292a2c, starOutlineColour = 0xffcecfd3;
constexpr int width = 979, height = 314;
} // namespace layout

namespace
{
struct SoundSliderInfo
{
    // Together with the pad's index this selects the parameter the slider is attached to.
    ParamIndex::PadKind kind;
    const char* label;
    const char* suffix;
    const char* help;
};

// The row number is also the index into sliders, sliderLabels and the layout tables. The VelSens
// row must stay at the index velSens, which setEffectControlsEnabled leaves out.
const SoundSliderInfo soundSliders[PadPanel::numSoundSliders] = {
    { ParamIndex::gain, "Gain", " dB", "Gain change in decibels" },
    { ParamIndex::velSens, "VelSens", "%", "Velocity Sensitivity - determines how much velocity will affect gain" },
    { ParamIndex::pan, "Pan", "", "Pan - negative to left, positive to right" },
    { ParamIndex::pitch, "Pitch", " st", "Pitch change in semitones" },
    { ParamIndex::low, "Lo-Cut", " Hz", "Low Cut Filter" },
    { ParamIndex::high, "Hi-Cut", " Hz", "High Cut Filter" },
};

// The style names shown for a pad's style; empty for a style outside the table.
juce::String styleText (int style)
{
    // The upper bound is exclusive: with a table of n names, style n and negative styles both give
    // the empty string.
    return juce::isPositiveAndBelow (style, GenreNames.size()) ? GenreNames[style] : juce::String();
}

// Turns a kind and a pad into a position in the flat parameter table and returns the ID stored
// there. The constructor's attachments all get their parameter this way.
juce::String idOf (ParamIndex::PadKind kind, int pad) { return ParameterIDs[ParamIndex::pad (kind, pad)]; }
} // namespace

// Each control is configured first and attached to its parameter afterwards, because an attachment
// writes the parameter's current value into the control as soon as it is made. The pad is held
// beyond construction and used again in the destructor, so it must outlive the panel.
PadPanel::PadPanel (Pad& p, juce::AudioProcessorValueTreeState& tree, PadSamplePanel& browser)
    : pad (p),
      sampleBrowser (browser),
      background (EditorImages::get (EditorImages::padStripBackground)),
      sampleEditor (p),
      generateButton (juce::Colour (PadColours[p.index]), juce::Colour (PadColours[p.index]).brighter (0.2f))
{
    setName ("PadPanel");
    const int index = pad.index;
    const juce::Colour padColour (PadColours[index]);

    addAndMakeVisible (soloButton);
    soloButton.setButtonText ("S");
    soloButton.setHelpText ("Solo drum pad");
    soloAttachment = std::make_unique<ButtonAttachment> (tree, idOf (ParamIndex::solo, index), soloButton);

    addAndMakeVisible (muteButton);
    muteButton.setButtonText ("M");
    muteButton.setHelpText ("Mute drum pad");
    muteAttachment = std::make_unique<ButtonAttachment> (tree, idOf (ParamIndex::mute, index), muteButton);

    addAndMakeVisible (padLabel);
    padLabel.setText ("Pad " + juce::String (index + 1), juce::dontSendNotification);

    addAndMakeVisible (instrumentCombo);
    buildInstrumentCombo();
    // Set after the combo is built and shows the pad's instrument, so filling it in cannot be
    // taken for a user's choice.
    instrumentCombo.onChange = [this] { applyInstrumentSelection(); };

    addAndMakeVisible (browserButton);
    browserButton.image = EditorImages::get (EditorImages::padStripBrowserButton);
    browserButton.setHelpText ("Open/Close Sample Browser");
    browserButton.onClick = [this]
    {
        // The callback is optional; while none is set, a click does nothing.
        if (onToggleSampleBrowser)
            onToggleSampleBrowser();
    };

    addAndMakeVisible (loadButton);
    loadButton.image = EditorImages::get (EditorImages::padStripLoadButton);
    loadButton.setHelpText ("Drag & drop samples to the editor below for direct import. Click Generate button for "
                            "variations of imported samples afterwards.");
    loadButton.onClick = [this] { chooseSampleFile(); };

    addAndMakeVisible (dragButton);
    dragButton.image = EditorImages::get (EditorImages::padStripDragButton);
    dragButton.onClick = [this] { showDragMenu(); };

    for (int i = 0; i < numSoundSliders; ++i)
    {
        addAndMakeVisible (sliderLabels[i]);
        sliderLabels[i].setText (soundSliders[i].label, juce::dontSendNotification);
        sliderLabels[i].setJustificationType (juce::Justification::centred);
    }

    addAndMakeVisible (sampleEditor);

    // Shared by the sound sliders and both variation sliders. Capturing padColour by reference is
    // fine because the lambda is only called inside this constructor.
    auto setUpSlider = [this, &padColour] (::Slider& slider, const juce::String& suffix, const juce::String& help)
    {
        slider.setColour (juce::Slider::trackColourId, padColour);
        // The value bubble appears while dragging but not on hover, and is a child of this panel
        // rather than a desktop window.
        slider.setPopupDisplayEnabled (true, false, this, layout::popupTimeoutMs);
        slider.setTextValueSuffix (suffix);
        slider.setHelpText (help);
    };
    // Added after the labels so that the sliders lie in front: they start at y 30 while the labels
    // reach down to 45.
    for (int i = 0; i < numSoundSliders; ++i)
    {
        addAndMakeVisible (sliders[i]);
        setUpSlider (sliders[i], soundSliders[i].suffix, soundSliders[i].help);
        // No range is set here because the attachment takes it from the parameter.
        sliderAttachments[i] = std::make_unique<SliderAttachment> (tree, idOf (soundSliders[i].kind, index), sliders[i]);
    }

    addAndMakeVisible (previousButton);
    previousButton.image = EditorImages::get (EditorImages::previousArrow);
    previousButton.setHelpText ("Previous sample");
    previousButton.onClick = [this] { showPreviousSample(); };

    addAndMakeVisible (nextButton);
    nextButton.image = EditorImages::get (EditorImages::nextArrow);
    nextButton.setHelpText ("Next sample");
    nextButton.onClick = [this] { showNextSample(); };
    // The pad's change messages only report later changes, so the first state has to be set by
    // hand, as it is for the favourite star, the variation sliders and the output bus.
    showHistoryButtons();

    addAndMakeVisible (favouriteButton);
    {
        juce::Path star;
        star.addStar ({}, 5, layout::starInner, layout::starOuter, 0.0f);
        juce::DrawablePath off, on;
        off.setPath (star);
        off.setFill (juce::Colours::transparentBlack);
        off.setStrokeFill (juce::Colour (layout::starOutlineColour));
        off.setStrokeType (juce::PathStrokeType (layout::starOutline));
        on.setPath (star);
        on.setFill (padColour);
        on.setStrokeFill (padColour);
        on.setStrokeType (juce::PathStrokeType (layout::starOutline));
        // The first image is for the off state and the last for the on state; the null ones fall
        // back on these. The button makes its own copies, so the local drawables may go at the end
        // of the block.
        favouriteButton.setImages (&off, nullptr, nullptr, nullptr, &on);
    }
    // The button flips its own state before onClick runs. At other times its state comes from the
    // pad, through showFavourite.
    favouriteButton.setClickingTogglesState (true);
    favouriteButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // Without this the button would fill its background while on, putting a box behind the star.
    favouriteButton.setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    favouriteButton.setHelpText ("Favorite sample");
    favouriteButton.onClick = [this] { toggleSampleFavourite(); };
    showFavourite();

    addAndMakeVisible (variationLabel);
    variationLabel.setText ("Variation", juce::dontSendNotification);

    // Both variation sliders are added hidden, and showVariationSlider reveals the one that suits
    // the pad. Each stays attached to its own parameter, so the hidden one keeps following its
    // value.
    addChildComponent (variationSlider);
    variationSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    setUpSlider (variationSlider, "%",
                 "Lower variation will generate more similar samples while higher variation will generate more "
                 "random samples");
    variationAttachment = std::make_unique<SliderAttachment> (tree, idOf (ParamIndex::variation, index), variationSlider);

    addChildComponent (importVariationSlider);
    importVariationSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    setUpSlider (importVariationSlider, {},
                 "Lower variation will generate similar samples while higher variation will generate more random "
                 "samples");
    importVariationAttachment =
        std::make_unique<SliderAttachment> (tree, idOf (ParamIndex::importVar, index), importVariationSlider);
    showVariationSlider();

    addAndMakeVisible (generateButton);
    {
        // The shape is in the button's own coordinates, hence the zero origin. It neither resizes
        // the button nor keeps its proportions, so it stretches to the bounds resized() gives.
        juce::Path shape;
        const auto area = layout::generateButton.withZeroOrigin().toFloat();
        shape.addRoundedRectangle (area, layout::generateCorner);
        generateButton.setShape (shape, false, false, true);
    }
    generateButton.setButtonText ("Generate");
    generateButton.icon = EditorImages::get (EditorImages::generateIcon);
    generateButton.setHelpText ("Generate new sample");
    generateButton.onClick = [this] { pad.generate (true); };

    addAndMakeVisible (chokeLabel);
    chokeLabel.setText ("Choke", juce::dontSendNotification);

    addAndMakeVisible (chokeCombo);
    // The items come from the parameter's own choices, so the order matches its values; if the
    // parameter is missing or of another type, the list stays empty. IDs start at 1 because a
    // combo box reads 0 as no selection.
    if (auto* choke = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (idOf (ParamIndex::choke, index))))
        chokeCombo.addItemList (choke->choices, 1);
    chokeCombo.setHelpText ("Add two or more pads to any of the 4 Choke Groups to make them mute each other. "
                            "Example: Closed Hat mutes Open Hat");
    // Must follow the filling of the list: the attachment finds the item from the parameter's
    // normalised value and the number of items. With five items, value 2 is 0.5, and 0.5 * 4
    // selects index 2.
    chokeAttachment = std::make_unique<ComboBoxAttachment> (tree, idOf (ParamIndex::choke, index), chokeCombo);

    addAndMakeVisible (outputLabel);
    outputLabel.setText ("Output", juce::dontSendNotification);

    addAndMakeVisible (outputCombo);
    // Item index equals bus number, with Master at 0 and "Bus 3" at 3, and showOutputBus relies on
    // it. New items must therefore go after the buses.
    outputCombo.addItem ("Master", masterId);
    for (int bus = 1; bus <= numPads; ++bus)
        outputCombo.addItem ("Bus " + juce::String (bus), masterId + bus);
    outputCombo.addSeparator();
    // These last two are commands, not buses. Their IDs must stay clear of masterId to masterId +
    // numPads.
    outputCombo.addItem ("Sequential All", sequentialAllId);
    outputCombo.addItem ("Reset All", resetAllId);
    outputCombo.setHelpText ("Output Bus");
    showOutputBus();
    outputCombo.onChange = [this] { applyOutputBusSelection(); };

    pad.addChangeListener (this);
    // Triggers resized(), which places all the children.
    setSize (layout::width, layout::height);
}

PadPanel::~PadPanel()
{
    // The pad lives on after the panel and would otherwise call a destroyed listener.
    pad.removeChangeListener (this);
    removeAllChildren();
}

// Fills the combo's own menu directly, since submenus and icons cannot be added through its plain
// item calls. Imported is left out of the list, so it can be shown but not picked.
void PadPanel::buildInstrumentCombo()
{
    auto* menu = instrumentCombo.getRootMenu();
    // A menu is shown asynchronously and may still be open when the panel goes. The item actions
    // hold this pointer instead of a bare this, and do nothing once it is null.
    juce::Component::SafePointer<PadPanel> safe (this);
    for (int i = 0; i < importedInstrument; ++i)
    {
        auto icon = std::make_unique<juce::DrawableImage> (pad.getInstrumentIcon (i));
        // Kick and Snare carry their styles; choosing one picks instrument and style.
        if (i < 2)
        {
            juce::PopupMenu styles;
            for (int g = 0; g < GenreNames.size(); ++g)
                styles.addItem (GenreNames[g],
                                [safe, i, g]
                                {
                                    if (auto* strip = safe.getComponent())
                                        strip->selectInstrumentStyle (i, g);
                                });
            // The entry gets an ID of its own as well as a submenu, so setSelectedId can find it:
            // Kick is index 0 and ID 1, Snare index 1 and ID 2.
            menu->addSubMenu (InstrumentNames[i], styles, true, std::move (icon), false, i + 1);
        }
        else
        {
            menu->addItem (i + 1, InstrumentNames[i], true, false, std::move (icon));
        }
    }
    // Comes after the loop because selecting by ID needs the items to exist.
    showInstrument();
}

// Positions are fixed and ignore the panel's actual size.
void PadPanel::resized()
{
    soloButton.setBounds (layout::soloButton);
    muteButton.setBounds (layout::muteButton);
    padLabel.setBounds (layout::padLabel);
    instrumentCombo.setBounds (layout::instrumentCombo);
    loadButton.setBounds (layout::loadButton);
    dragButton.setBounds (layout::dragButton);
    browserButton.setBounds (layout::browserButton);
    for (int i = 0; i < numSoundSliders; ++i)
    {
        sliderLabels[i].setBounds (layout::sliderLabels[i]);
        sliders[i].setBounds (layout::sliderX[i], layout::sliderY, layout::sliderWidth, layout::sliderHeight);
    }
    sampleEditor.setBounds (layout::sampleEditor);
    previousButton.setBounds (layout::previousButton);
    nextButton.setBounds (layout::nextButton);
    favouriteButton.setBounds (layout::favouriteButton);
    variationLabel.setBounds (layout::variationLabel);
    variationSlider.setBounds (layout::variationSlider);
    importVariationSlider.setBounds (layout::variationSlider);
    generateButton.setBounds (layout::generateButton);
    chokeLabel.setBounds (layout::chokeLabel);
    chokeCombo.setBounds (layout::chokeCombo);
    outputLabel.setBounds (layout::outputLabel);
    outputCombo.setBounds (layout::outputCombo);
}

void PadPanel::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (layout::stripColour));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), layout::cornerSize);
    // The image is stretched over the whole strip. If it could not be loaded, the plain rounded
    // strip beneath stays visible.
    if (background.isValid())
        g.drawImage (background, getLocalBounds().toFloat());
    pad.drawInstrumentIcon (g, layout::instrumentIcon.getX(), layout::instrumentIcon.getY(),
                            layout::instrumentIcon.getHeight(), false);
}

// The message does not say what changed, so everything read from the pad is refreshed. The show
// methods update the controls without notification, so this does not come back as a user's edit.
// Controls attached to parameters are not listed, as their attachments keep them current.
void PadPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    repaint (layout::instrumentIcon);
    showHistoryButtons();
    showFavourite();
    showInstrument();
    showOutputBus();
    showVariationSlider();
}

// Switches the gain, pan, pitch and two filter sliders with their labels; velocity sensitivity
// stays usable either way.
void PadPanel::setEffectControlsEnabled (bool enabled)
{
    for (int i = 0; i < numSoundSliders; ++i)
    {
        if (i == velSens)
            continue;
        sliderLabels[i].setEnabled (enabled);
        sliders[i].setEnabled (enabled);
    }
}

void PadPanel::showInstrument()
{
    const int instrument = pad.instrument;
    if (instrument == importedInstrument)
    {
        // Imported has no item in the list, so its name is set as plain text instead of being
        // selected by ID.
        instrumentCombo.setText (InstrumentNames[importedInstrument], juce::dontSendNotification);
        return;
    }
    instrumentCombo.setSelectedId (instrument + 1, juce::dontSendNotification);
    instrumentCombo.subItemText = styleText (pad.genre);
}

void PadPanel::showHistoryButtons()
{
    setEnabledWithCursor (previousButton, ! pad.undoHistory.empty());
    setEnabledWithCursor (nextButton, ! pad.redoHistory.empty());
}

void PadPanel::showFavourite() { favouriteButton.setToggleState (pad.hasSampleFile(), juce::dontSendNotification); }

void PadPanel::showOutputBus()
{
    // A bus no item stands for shows no selection.
    const int bus = pad.outputBus;
    // The range includes numPads: 0 is Master and 1 to numPads are the buses. The separator does
    // not count towards the index.
    if (juce::isPositiveAndNotGreaterThan (bus, numPads))
        outputCombo.setSelectedItemIndex (bus, juce::dontSendNotification);
    else
        outputCombo.setSelectedId (0, juce::dontSendNotification);
}

void PadPanel::showVariationSlider()
{
    // The two visibilities are opposites of one flag, so exactly one slider shows in the shared
    // rectangle.
    const bool imported = pad.instrument >= importedInstrument;
    importVariationSlider.setVisible (imported);
    variationSlider.setVisible (! imported);
}

void PadPanel::selectInstrumentStyle (int instrument, int style)
{
    instrumentCombo.setSelectedId (instrument + 1, juce::dontSendNotification);
    instrumentCombo.subItemText = styleText (style);
}
