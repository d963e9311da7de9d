// Our widget names match JUCE's; keep the juce namespace explicit here.
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include "PadSampleEditor.h"
#include "Core.h"
#include "Pad.h"
#include "PadGraphics.h"
#include "SampleImporter.h"
#include "Tables.h"

#include <algorithm>
#include <array>

namespace layout // the only numbers in this file besides the drawing area in the header
{
constexpr int width = 650, height = 215;
constexpr float hitRadius = 5.0f, handleDiameter = 10.0f, lineThickness = 2.0f;
constexpr juce::uint8 fadeAreaAlpha = 28;
const juce::Colour background { 0xff111213 }, outsideBars { 0xff282929 };
const juce::Colour handleLine { 0xff41424d }, handleDot { 0xffe7e9ef };
} // namespace layout

namespace
{
// Maps a fraction of the sample to a pixel: 0 lands on 5, 0.5 on 325 and 1 on 645.
float xOf (float fraction) { return fraction * (float) PadSampleEditor::columns + (float) PadSampleEditor::left; }

// Reads the values in handle order. The first and last are positions in the sample, the middle two
// are fade lengths, all as fractions of the whole sample. Callers work on this copy so that one
// paint or drag step uses the same figures throughout.
std::array<float, 4> envelopeOf (const Pad& pad)
{
    return { pad.envelope[0].load(), pad.envelope[1].load(), pad.envelope[2].load(), pad.envelope[3].load() };
}
} // namespace

// The pad drives this view: its change messages rebuild the stored waveform and restart or stop
// the pulse, while tick only advances a running pulse. The pad may already be generating when the
// view is created, so the counter is set here too. The pad is held by reference and must outlive
// the view.
PadSampleEditor::PadSampleEditor (Pad& p) : pad (p)
{
    setSize (layout::width, layout::height);
    pad.addChangeListener (this);
    updateWaveform();
    pulseCounter = pad.busy ? 0 : -1;
}

PadSampleEditor::~PadSampleEditor() { pad.removeChangeListener (this); }

// Painting and hit testing both take positions from here, so a handle is grabbed where it is
// drawn. Since fades are lengths, moving the sample start carries handle 1 along, and moving the
// end carries handle 2.
float PadSampleEditor::getHandleX (int handle) const
{
    const auto [s, fadeIn, fadeOut, e] = envelopeOf (pad);
    switch (handle)
    {
        case 0: return xOf (s);
        case 1: return xOf (s + fadeIn);
        case 2: return xOf (e - fadeOut);
        case 3: return xOf (e);
        default: return -1.0f;
    }
}

float PadSampleEditor::getHandleY (int handle) const
{
    if (handle == 0 || handle == 3)
        return (float) baseline;
    if (handle == 1 || handle == 2)
        return (float) top;
    return -1.0f;
}

// An index of none gives an empty text, which is how mouseMove clears the help text.
juce::String PadSampleEditor::getHandleText (int handle) const
{
    if (handle < 0 || handle > 3)
        return {};
    const int n = pad.currentSample().getNumSamples();
    // Time is counted at 44100 samples a second and cut to whole milliseconds: 44100 samples with
    // a value of 0.5 give 500ms.
    const float product = (float) n * pad.envelope[handle].load() * 1000.0f;
    return EnvelopeHandleNames[handle] + ": " + juce::String ((int) ((double) product / 44100.0)) + "ms";
}

void PadSampleEditor::updateWaveform() { waveform = columnLevels (pad.currentSample(), columns); }

// A negative counter means no generation is running, and then no repaint is requested.
void PadSampleEditor::tick()
{
    if (pulseCounter < 0)
        return;
    ++pulseCounter;
    repaint();
}

void PadSampleEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateWaveform();
    pulseCounter = pad.busy ? 0 : -1;
    repaint();
}

void PadSampleEditor::paint (juce::Graphics& g)
{
    const auto colour = padColour (pad.index);
    g.fillAll (layout::background);

    const bool busy = pad.busy;
    if (dropHighlight || busy)
        g.fillAll (colour.withAlpha (alphaByte (busy ? pulseAlpha (pulseCounter) : 0.2f)));

    // The background and the pulse are already painted, so an empty pad still shows generation and
    // drop feedback.
    if (pad.currentSample().getNumSamples() == 0)
        return;

    const auto [s, fadeIn, fadeOut, e] = envelopeOf (pad);
    const float startX = xOf (s), fadeInX = xOf (s + fadeIn), fadeOutX = xOf (e - fadeOut), endX = xOf (e);
    const float base = (float) baseline;

    for (size_t k = 0; k < waveform.size(); ++k)
    {
        const float x = (float) ((int) k + left);
        const float y = base - waveform[k] * (float) levelHeight;
        // Bars between the two fade handles get the full colour; the rest start out grey and may
        // be partly recoloured below.
        g.setColour (x >= fadeInX && x <= fadeOutX ? colour : layout::outsideBars);
        g.fillRect (juce::Rectangle<float> (x, y, 1.0f, base + 1.0f - y));

        // Below the fade line a faded column shows in the pad's colour.
        float gain = -1.0f;
        // With a fade of length 0 its two edges coincide and no column passes the test, so the
        // division by the fade length is never reached with 0.
        if (x > startX && x <= fadeInX)
            gain = (x - startX) / (fadeIn * (float) columns);
        else if (x >= fadeOutX && x < endX)
            gain = (endX - x) / (fadeOut * (float) columns);
        if (gain >= 0.0f)
        {
            // The coloured part ends at the fade line or at the bar's own top, whichever is lower.
            // At gain 0.5 the line is 96 pixels up: a bar of 144 pixels is coloured to 96, one of
            // 48 entirely.
            const float lineY = std::max (base - gain * (float) levelHeight, y);
            g.setColour (colour);
            g.fillRect (juce::Rectangle<float> (x, lineY, 1.0f, base + 1.0f - lineY));
        }
    }

    const float handleTop = (float) top;
    juce::Path fadeAreas;
    fadeAreas.addTriangle (startX, base, startX, handleTop, fadeInX, handleTop);
    fadeAreas.addTriangle (endX, base, endX, handleTop, fadeOutX, handleTop);
    g.setColour (colour.withAlpha (layout::fadeAreaAlpha));
    g.fillPath (fadeAreas);

    // Each line is drawn before the dot at its left end, and the next dot covers its right end, so
    // the dots stay on top.
    for (int i = 0; i < 4; ++i)
    {
        const juce::Point<float> at (getHandleX (i), getHandleY (i));
        if (i < 3)
        {
            g.setColour (layout::handleLine);
            g.drawLine ({ at, { getHandleX (i + 1), getHandleY (i + 1) } }, layout::lineThickness);
        }
        g.setColour (layout::handleDot);
        g.fillEllipse (juce::Rectangle<float> (layout::handleDiameter, layout::handleDiameter).withCentre (at));
    }
}

// The first handle within 5 pixels on both axes wins, so the lower index is taken where two
// overlap. The result is stored because mouseDown relies on it instead of testing again.
void PadSampleEditor::mouseMove (const juce::MouseEvent& e)
{
    hoveredHandle = none;
    for (int i = 0; i < 4 && hoveredHandle == none; ++i)
        if (std::abs ((float) e.x - getHandleX (i)) <= layout::hitRadius
            && std::abs ((float) e.y - getHandleY (i)) <= layout::hitRadius)
            hoveredHandle = i;

    setHelpText (getHandleText (hoveredHandle));
    setMouseCursor (hoveredHandle == none ? juce::MouseCursor::NormalCursor : juce::MouseCursor::LeftRightResizeCursor);
}

void PadSampleEditor::mouseDown (const juce::MouseEvent&)
{
    if (hoveredHandle == none)
    {
        // A click away from the handles auditions the pad, except while it is generating.
        if (! pad.busy)
            pad.core.triggerPad (pad, 90, false);
        return;
    }
    draggedHandle = hoveredHandle;
    // For handles 1 and 2 this is a fade length, not a position.
    dragStartValue = pad.envelope[draggedHandle];
}

void PadSampleEditor::mouseDrag (const juce::MouseEvent& e)
{
    if (draggedHandle == none)
        return;

    // Every event starts again from the value at the press, so a refused move
    // leaves the handle where the last accepted one put it.
    const float delta = (float) e.getDistanceFromDragStartX() / (float) columns;
    auto candidate = envelopeOf (pad);
    // Dragging the fade-out's start to the right shortens the fade.
    candidate[(size_t) draggedHandle] = draggedHandle == 2 ? dragStartValue - delta : dragStartValue + delta;
    const auto [s, fadeIn, fadeOut, end] = candidate;
    // The move is checked on the copy before anything is written. With start 0, end 1 and both
    // fades 0.1, the flat part is 0.8 * 640 = 512 pixels and the move is accepted; below 9 it is
    // dropped.
    if ((end - fadeOut - s - fadeIn) * (float) columns < (float) minimumFlatWidth)
        return;

    pad.setEnvelopeValue (draggedHandle, candidate[(size_t) draggedHandle]);
    // The envelope is part of the preset: the "*" and the host learn of the edit.
    pad.core.markModified();
    // Read back from the pad after the write, so the text shows the value it now holds.
    setHelpText (getHandleText (draggedHandle));
    repaint();
}

void PadSampleEditor::mouseUp (const juce::MouseEvent&) { draggedHandle = none; }

bool PadSampleEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    return SampleImporter::acceptsDrop (pad.getFormatManager(), files);
}

void PadSampleEditor::fileDragEnter (const juce::StringArray& files, int, int)
{
    if (! isInterestedInFileDrag (files))
        return;
    dropHighlight = true;
    repaint();
}

void PadSampleEditor::fileDragExit (const juce::StringArray&)
{
    dropHighlight = false;
    repaint();
}

void PadSampleEditor::filesDropped (const juce::StringArray& files, int, int)
{
    if (! isInterestedInFileDrag (files))
        return;
    // A drop ends the drag without an exit call, so the highlight is cleared here.
    dropHighlight = false;
    repaint();
    // The view redraws with the pad's next change message.
    SampleImporter::importDropped (*this, pad, files);
}
