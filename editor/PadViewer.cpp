// Our widget names match JUCE's; keep the juce namespace explicit here.
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include "PadViewer.h"
#include "Core.h"
#include "EditorImages.h"
#include "LookAndFeel.h"
#include "Pad.h"
#include "PadGraphics.h"
#include "SampleImporter.h"
#include "Tables.h"

#include <cmath>

namespace layout // the only numbers in this file
{
const juce::Rectangle<int> generateButton { 78, 9, 18, 13 }, lockButton { 94, 8, 20, 14 };
const juce::Rectangle<int> label { 26, 73, 98, 14 };
constexpr int iconX = 6, iconY = 69, iconHeight = 21;
// The waveform box covers y 2 to 69, so the icon at iconY 69 begins directly below it.
constexpr int waveformInset = 2, waveformHeight = 67;
constexpr float waveformCentre = 35.0f, waveformScale = 50.0f;
constexpr int badgeRightInset = 44, badgeY = 7, badgeWidth = 39, badgeHeight = 13;
// The fall is as long as the rise only because flashLength is twice flashPeak; change them
// together, or flashStrength goes negative or the flash ends before it has faded.
constexpr int flashLength = 20, flashPeak = 10;
constexpr int visibilityCorrectionTicks = 20, fadeMs = 100;
const juce::Colour waveformBackground { 0xff111213 }, idleFrame { 0xff303134 }, hoveredFrame { 0xff5b5c61 };
const juce::Colour silencedBars { 0xff282929 }, idleLabel { 0xffb6b6bd };

juce::Rectangle<int> waveformArea (int width)
{
    return { waveformInset, waveformInset, width - 2 * waveformInset, waveformHeight };
}
} // namespace layout

namespace
{
// The key that turns a drop into a copy, as this platform's keyboards name it.
juce::String copyModifierName()
{
#if JUCE_MAC
    return "Option";
#else
    return "Alt";
#endif
}
} // namespace

// lockAttachment is built on lockButton, so the header must keep declaring the button first; that
// order also destroys the attachment before the button it refers to.
PadViewer::PadViewer (Pad& p, juce::AudioProcessorValueTreeState& parameterTree)
    : pad (p),
      lockAttachment (std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
          parameterTree, ParameterIDs[ParamIndex::pad (ParamIndex::genLock, p.index)], lockButton))
{
    pad.addChangeListener (this);

    // Both buttons start hidden: tick and the mouse handlers decide when they show.
    addChildComponent (lockButton);
    lockButton.image = EditorImages::get (EditorImages::padLockToggle);
    lockButton.setHelpText ("Locked pads are not changed by 'Generate Drum Kit'");

    addChildComponent (generateButton);
    generateButton.image = EditorImages::get (EditorImages::padGenerate);
    generateButton.onClick = [this] { pad.generate (true); };
    generateButton.setHelpText ("Generate new sample");

    setHelpText ("Drag to swap pad. " + copyModifierName() + " + Drag to copy pad");
    // Setting the size calls resized, which places the two buttons.
    setSize (tileWidth, tileHeight);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    updateWaveform();
}

PadViewer::~PadViewer()
{
    pad.removeChangeListener (this);
    removeAllChildren();
}

// Only a marked tile shows its pad's colour; the others take one of two greys, whichever pad they
// stand for.
juce::Colour PadViewer::frameColour (juce::Colour colour, bool marked, bool hovered)
{
    if (marked)
        return hovered ? towardsWhite (colour, 0.8333333f) : colour;
    return hovered ? layout::hoveredFrame : layout::idleFrame;
}

int PadViewer::flashStrength (int ticks, bool silenced)
{
    if (ticks < 0 || silenced)
        return 0;
    // A triangle over the ticks: 0 gives 0, 5 gives 5, 10 gives 10, 15 gives 5 and 20 gives 0.
    // Ticks past 20 would turn negative, but tick ends the flash there.
    return layout::flashPeak - std::abs (layout::flashPeak - ticks);
}

juce::Colour PadViewer::barColour (juce::Colour colour, int strength, bool silenced)
{
    // The factor is 1 at rest and falls to 1 / 1.3, about 0.77, at strength 10. Silenced bars
    // ignore both the pad colour and the strength.
    return silenced ? layout::silencedBars : towardsWhite (colour, 1.0f / (1.0f + 0.03f * (float) strength));
}

// Both arguments index name tables unchecked, so the caller must pass a valid pad and instrument.
juce::String PadViewer::labelText (int padIndex, int instrument)
{
    // Pad p plays note 36 + p: C1 to G1.
    return NoteNames[padIndex] + "1 - " + InstrumentNames[instrument];
}

bool PadViewer::isHovered() const
{
    // The false argument leaves children out of each test, so a pointer resting on a button has to
    // be asked for separately.
    return isMouseOver (false) || lockButton.isMouseOver (false) || generateButton.isMouseOver (false);
}

void PadViewer::updateWaveform()
{
    // An emptied pad keeps its last waveform; paint draws none for it.
    const auto& slot = pad.currentSample();
    if (slot.getNumSamples() == 0)
        return;
    // One level per pixel column, as paint draws each bar one pixel wide: a 118 pixel tile asks
    // for 118 - 4 = 114 columns.
    waveform = columnLevels (slot, getWidth() - 2 * layout::waveformInset);
}

void PadViewer::resized()
{
    updateWaveform();
    generateButton.setBounds (layout::generateButton);
    lockButton.setBounds (layout::lockButton);
}

void PadViewer::paint (juce::Graphics& g)
{
    const bool hovered = isHovered();
    const bool marked = selected || itemDragOver;
    const auto colour = padColour (pad.index);
    const auto area = layout::waveformArea (getWidth());

    g.setColour (frameColour (colour, marked, hovered));
    // The frame colour fills the whole tile and the waveform background then covers the middle,
    // leaving a two pixel border at the top and sides and the label strip below.
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.5f);
    g.setColour (layout::waveformBackground);
    g.fillRect (area);

    if (pad.currentSample().getNumSamples() > 0)
    {
        const bool silenced = pad.silenced;
        const int strength = flashStrength (flashTicks, silenced);
        const float amplitude = 1.0f + 0.04f * (float) strength;
        g.setColour (barColour (colour, strength, silenced));
        for (size_t i = 0; i < waveform.size(); ++i)
        {
            // Half the bar's height: level 1 gives 25.5 at rest and 35.5 at strength 10, where
            // amplitude is 1.4. The added 0.5 keeps a one pixel line where the level is 0.
            const float half = waveform[i] * layout::waveformScale * 0.5f * amplitude + 0.5f;
            const float top = layout::waveformCentre - half, bottom = layout::waveformCentre + half;
            if (bottom > top)
                g.fillRect (juce::Rectangle<float> ((float) (layout::waveformInset + (int) i), top, 1.0f, bottom - top));
        }
    }

    pad.drawInstrumentIcon (g, layout::iconX, layout::iconY, layout::iconHeight, marked || hovered);

    g.setFont (::LookAndFeel::getStandardFont());
    g.setColour (marked || hovered ? juce::Colours::white : layout::idleLabel);
    g.drawText (labelText (pad.index, pad.instrument), layout::label, juce::Justification::topLeft, true);

    const bool busy = pad.busy;
    if (busy || itemDragOver || fileDragOver)
    {
        // The tint lies over the bars. A running generation takes precedence over a drag, so the
        // pulse isn't replaced by the steady 0.2.
        g.setColour (colour.withAlpha (alphaByte (busy ? pulseAlpha (busyTicks) : 0.2f)));
        g.fillRect (area);
    }

    if (itemDragOver)
    {
        const bool copy = juce::ModifierKeys::currentModifiers.isAltDown();
        const auto badge = EditorImages::get (copy ? EditorImages::padCopyBadge : EditorImages::padSwapBadge);
        if (badge.isValid())
        {
            // Images are drawn with the current colour's opacity, so without this the badge would
            // be as faint as the tint set just above.
            g.setOpacity (1.0f);
            g.drawImage (badge, getWidth() - layout::badgeRightInset, layout::badgeY, layout::badgeWidth,
                         layout::badgeHeight, 0, 0, badge.getWidth(), badge.getHeight());
        }
    }
}

void PadViewer::tick()
{
    const bool hovered = isHovered();
    // A locked pad keeps its lock in view without the pointer, so the state can be read at a
    // glance.
    lockButton.setVisible (lockButton.getToggleState() || hovered);

    // Step 20 is still repainted, at strength 0, so the tile is already back at rest when the next
    // tick sets -1 and repainting stops.
    if (flashTicks >= layout::flashLength)
        flashTicks = -1;
    else if (flashTicks >= 0)
        ++flashTicks;
    if (busyTicks >= 0)
        ++busyTicks;

    // While a tile hovers over this one, Alt may be pressed or released without a
    // mouse move: the badge follows it.
    if (busyTicks >= 0 || flashTicks >= 0 || itemDragOver)
        repaint();

    // A missed enter or exit leaves the generate button wrong; put it right after a while.
    if (animator.isAnimating())
        return;
    // Only an unbroken disagreement counts: one matching tick restarts the count. At 16 ms a tick,
    // 20 ticks are about 320 ms, and a running fade pauses the count.
    if (hovered == generateButton.isVisible())
    {
        visibilityTicks = 0;
        return;
    }
    if (++visibilityTicks >= layout::visibilityCorrectionTicks)
    {
        generateButton.setAlpha (1.0f); // a fade-out leaves it transparent
        generateButton.setVisible (hovered);
        visibilityTicks = 0;
    }
}

void PadViewer::setSelected (bool shouldBeSelected)
{
    // Sends no change message: the editor calls this from its own change callback to unmark the
    // previous tile, and a message would select that tile again.
    selected = shouldBeSelected;
    repaint();
}

void PadViewer::mouseEnter (const juce::MouseEvent&)
{
    if (! lockButton.isVisible())
        lockButton.setVisible (true);
    // Only the generate button fades; the lock appears at once.
    if (! generateButton.isVisible())
        animator.fadeIn (&generateButton, layout::fadeMs);
}

void PadViewer::mouseExit (const juce::MouseEvent&)
{
    // Moving onto one of the buttons leaves the pointer on the tile.
    for (juce::Component* child : { (juce::Component*) &lockButton, (juce::Component*) &generateButton })
        if (child->isMouseOverOrDragging() || child->isMouseButtonDown())
            return;

    if (! lockButton.getToggleState())
        lockButton.setVisible (false);
    animator.fadeOut (&generateButton, layout::fadeMs);
    repaint();
}

void PadViewer::mouseDown (const juce::MouseEvent&)
{
    if (! selected)
    {
        selected = true;
        repaint();
        // The message arrives later, on the message loop, and the editor then unmarks the previous
        // tile and builds the strip for this pad.
        sendChangeMessage();
    }
    // A generating pad can be selected but is not played.
    if (! pad.busy)
        pad.core.triggerPad (pad, 90, false);
}

void PadViewer::mouseDrag (const juce::MouseEvent& e)
{
    // A move of exactly 5 pixels is still a click; 6 starts the drag.
    if (e.getDistanceFromDragStart() <= dragThreshold)
        return;
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
    // This handler runs for every further mouse move, so a drag under way must not be started
    // again.
    if (container == nullptr || container->isDragAndDropActive())
        return;
    // The picture under the pointer is the tile with its buttons, at 0.6 of its size.
    const juce::ScaledImage image (createComponentSnapshot (getLocalBounds(), true, 0.6f), 1.0);
    container->startDragging (juce::var (juce::String()), this, image, false);
}

bool PadViewer::isInterestedInDragSource (const SourceDetails& details)
{
    // The drag is recognised by its source component, not its description. The cast gives null for
    // other components and for one deleted during the drag.
    auto* source = dynamic_cast<PadViewer*> (details.sourceComponent.get());
    return source != nullptr && source != this;
}

void PadViewer::itemDragEnter (const SourceDetails&)
{
    itemDragOver = true;
    repaint();
}

void PadViewer::itemDragExit (const SourceDetails&)
{
    itemDragOver = false;
    repaint();
}

void PadViewer::itemDropped (const SourceDetails& details)
{
    // Cleared before any return, or the tile would stay marked and tick would keep repainting it.
    itemDragOver = false;
    repaint();

    auto* source = dynamic_cast<PadViewer*> (details.sourceComponent.get());
    if (source == nullptr || source == this)
        return;
    // Alt may have been pressed after the drag began: read it now.
    const bool swap = ! juce::ModifierKeys::currentModifiers.isAltDown();
    // A pad whose generation is running is not written: only the copy or swap is
    // refused, the target still becomes the selected pad.
    if (pad.transferFrom (source->pad, swap))
    {
        // A copy flashes only this tile; a swap also flashes the source, whose waveform must be
        // rebuilt as well.
        flashTicks = 0;
        updateWaveform();
        if (swap)
        {
            source->flashTicks = 0;
            source->updateWaveform();
            source->repaint();
        }
    }
    selected = true;
    // Sent even when this tile was already selected, unlike in mouseDown, so the editor rebuilds
    // the strip for the pad after the drop.
    sendChangeMessage();
}

bool PadViewer::isInterestedInFileDrag (const juce::StringArray& files)
{
    return SampleImporter::acceptsDrop (pad.getFormatManager(), files);
}

void PadViewer::fileDragEnter (const juce::StringArray& files, int, int)
{
    // The same test guards entering and dropping, so a refused drag never sets the flag that
    // filesDropped would have to clear.
    if (! isInterestedInFileDrag (files))
        return;
    fileDragOver = true;
    repaint();
}

void PadViewer::fileDragExit (const juce::StringArray&)
{
    fileDragOver = false;
    repaint();
}

void PadViewer::filesDropped (const juce::StringArray& files, int, int)
{
    if (! isInterestedInFileDrag (files))
        return;
    fileDragOver = false;
    repaint();
    SampleImporter::importDropped (*this, pad, files);
    updateWaveform();
}

void PadViewer::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The message carries no detail, so the tile reads the pad's state afresh. A busy pad starts
    // its pulse from 0 and no flash; once it reports being idle, the pulse stops and, unless
    // silenced, a flash begins.
    const bool busy = pad.busy;
    if (! pad.silenced && ! busy)
        flashTicks = 0;
    updateWaveform();
    busyTicks = busy ? 0 : -1;
    repaint();
}
