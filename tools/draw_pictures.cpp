// Our widget names match JUCE's; keep the juce namespace explicit here.
#define DONT_SET_USING_JUCE_NAMESPACE 1
// Draws every editor picture and instrument icon strip at its exact pixel size and
// writes them as PNGs (by default into editor/images of the source tree).
// Usage: draw_pictures [output folder]
// The drawing is deterministic, so running it again re-creates the same pictures.
#include <JuceHeader.h>

#include "EditorImages.h"
#include "InstrumentIcons.h"
#include "LookAndFeel.h"
#include "Tables.h"

#include <functional>
#include <iostream>

namespace
{
using juce::Colour;
using juce::Graphics;
using juce::Path;
using Rect = juce::Rectangle<float>;

// Colours of the three-state line icons: normal, mouse-over, pressed or disabled.
const Colour iconStates[3] = { Colour (0xffcecfd3), Colour (0xffffffff), Colour (0xff6a6b6d) };

// Heights are in picture pixels. The name resolves to the embedded face only while the LookAndFeel
// object made in main exists.
juce::Font font (float height) { return LookAndFeel::makeFont ("Montserrat", height); }

// Pictures with several states stack them as rows of equal height, counted from the top. The
// division is whole, so leftover pixels stay unused at the bottom: 100 pixels in 3 rows give 33
// each, and the last row of pixels stays blank.
Rect rowArea (const juce::Image& image, int rows, int row)
{
    const int h = image.getHeight() / rows;
    return { 0.0f, (float) (row * h), (float) image.getWidth(), (float) h };
}

// A square of the given side, centred in an area.
Rect centredSquare (Rect area, float side) { return Rect (side, side).withCentre (area.getCentre()); }

// Round ends and joints reach half the thickness beyond the path. That is why the pictograms inset
// their points by at least t * 0.5 where a line should stay inside its area.
void strokeRound (Graphics& g, const Path& p, float thickness)
{
    g.strokePath (p, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

//==============================================================================
// Small pictograms, each drawn into an area in one colour.

void drawTriangle (Graphics& g, Rect a, bool pointsRight)
{
    // The margins are 22% of the width and 20% of the height on each side, so a 20 by 30 area
    // holds a triangle 11.2 wide and 18 high. The tip lies at mid-height on the side it points to.
    Path p;
    const auto r = a.reduced (a.getWidth() * 0.22f, a.getHeight() * 0.2f);
    if (pointsRight)
        p.addTriangle (r.getX(), r.getY(), r.getRight(), r.getCentreY(), r.getX(), r.getBottom());
    else
        p.addTriangle (r.getRight(), r.getY(), r.getX(), r.getCentreY(), r.getRight(), r.getBottom());
    g.fillPath (p);
}

// Laid out on a grid of 12 units of u across a centred square. The top right corner is cut off
// over 2.5 units, while the other three are rounded with a radius of one unit.
void drawFloppy (Graphics& g, Rect a)
{
    const auto r = centredSquare (a, juce::jmin (a.getWidth(), a.getHeight()) * 0.86f);
    const float u = r.getWidth() / 12.0f;
    Path body;
    body.startNewSubPath (r.getX() + u, r.getY());
    body.lineTo (r.getRight() - 2.5f * u, r.getY());
    body.lineTo (r.getRight(), r.getY() + 2.5f * u);
    body.lineTo (r.getRight(), r.getBottom() - u);
    body.quadraticTo (r.getRight(), r.getBottom(), r.getRight() - u, r.getBottom());
    body.lineTo (r.getX() + u, r.getBottom());
    body.quadraticTo (r.getX(), r.getBottom(), r.getX(), r.getBottom() - u);
    body.lineTo (r.getX(), r.getY() + u);
    body.quadraticTo (r.getX(), r.getY(), r.getX() + u, r.getY());
    body.closeSubPath();
    body.addRectangle (r.getX() + 3.0f * u, r.getY() + 1.2f * u, 5.0f * u, 3.0f * u);
    body.addRectangle (r.getX() + 2.5f * u, r.getY() + 6.8f * u, 7.0f * u, 4.0f * u);
    // Even-odd filling turns the two rectangles inside the outline into holes, the shutter above
    // and the label below. With the default winding rule they could fill in and vanish.
    body.setUsingNonZeroWinding (false);
    g.fillPath (body);
}

// A tray open at the top with an arrow rising out of it. The shaft and the head are separate
// strokes that meet at the same tip, 0.6 t below the top edge, so moving one means moving the
// other.
void drawExportTray (Graphics& g, Rect a)
{
    const auto r = centredSquare (a, juce::jmin (a.getWidth(), a.getHeight()) * 0.9f);
    const float t = r.getWidth() * 0.13f;
    Path tray;
    tray.startNewSubPath (r.getX() + t * 0.5f, r.getY() + r.getHeight() * 0.55f);
    tray.lineTo (r.getX() + t * 0.5f, r.getBottom() - t * 0.5f);
    tray.lineTo (r.getRight() - t * 0.5f, r.getBottom() - t * 0.5f);
    tray.lineTo (r.getRight() - t * 0.5f, r.getY() + r.getHeight() * 0.55f);
    strokeRound (g, tray, t);
    Path arrow;
    arrow.startNewSubPath (r.getCentreX(), r.getBottom() - r.getHeight() * 0.3f);
    arrow.lineTo (r.getCentreX(), r.getY() + t * 0.6f);
    strokeRound (g, arrow, t);
    Path head;
    head.startNewSubPath (r.getCentreX() - r.getWidth() * 0.25f, r.getY() + r.getHeight() * 0.27f);
    head.lineTo (r.getCentreX(), r.getY() + t * 0.6f);
    head.lineTo (r.getCentreX() + r.getWidth() * 0.25f, r.getY() + r.getHeight() * 0.27f);
    strokeRound (g, head, t);
}

// The outline has four points per tooth, 32 in all and 11.25 degrees apart. Of each four, the
// first two lie on the outer radius and the next two on the inner one, which gives slanted flanks
// between the teeth and the gaps.
void drawGear (Graphics& g, Rect a)
{
    const auto r = centredSquare (a, juce::jmin (a.getWidth(), a.getHeight()) * 0.92f);
    const auto c = r.getCentre();
    const float outer = r.getWidth() * 0.5f, inner = outer * 0.72f, hole = outer * 0.32f;
    Path p;
    const int teeth = 8;
    for (int i = 0; i < teeth * 4; ++i)
    {
        const float angle = juce::MathConstants<float>::twoPi * (float) i / (float) (teeth * 4);
        const float radius = (i % 4 == 0 || i % 4 == 1) ? outer : inner;
        const auto pt = c.getPointOnCircumference (radius, angle);
        if (i == 0)
            p.startNewSubPath (pt);
        else
            p.lineTo (pt);
    }
    p.closeSubPath();
    p = p.createPathWithRoundedCorners (outer * 0.08f);
    p.addEllipse (Rect (hole * 2.0f, hole * 2.0f).withCentre (c));
    // The hub is an ellipse inside the outline, and the even-odd rule makes it a hole through
    // which the background shows.
    p.setUsingNonZeroWinding (false);
    g.fillPath (p);
}

// The width is the smaller of 78% of the area's width and 62% of its height, so the shackle fits
// above the body. In a 20 by 30 area w is 15.6, the body spans about 13.9 to 26.4 in height, and
// the shackle's line peaks near 5.3.
void drawLock (Graphics& g, Rect a, bool closed)
{
    const float w = juce::jmin (a.getWidth() * 0.78f, a.getHeight() * 0.62f);
    const Rect body (a.getCentreX() - w * 0.5f, a.getBottom() - a.getHeight() * 0.12f - w * 0.8f, w, w * 0.8f);
    g.fillRoundedRectangle (body, w * 0.12f);
    const float t = w * 0.17f;
    const float sw = w * 0.62f;
    // The shackle is sw wide over its outer edges; left and right are the centre lines of its
    // legs, half a thickness further in.
    const float left = a.getCentreX() - sw * 0.5f + t * 0.5f, right = a.getCentreX() + sw * 0.5f - t * 0.5f;
    const float top = body.getY() - w * 0.55f;
    Path shackle;
    // The leg starts inside the body, so its round end is hidden there.
    shackle.startNewSubPath (left, body.getY() + t * 0.5f);
    shackle.lineTo (left, top + (right - left) * 0.5f);
    // Angles count clockwise from the top, so this half circle runs from the left leg over the top
    // to the right. It continues the current line rather than starting a new one.
    shackle.addCentredArc ((left + right) * 0.5f, top + (right - left) * 0.5f, (right - left) * 0.5f,
                           (right - left) * 0.5f, 0.0f, -juce::MathConstants<float>::halfPi,
                           juce::MathConstants<float>::halfPi);
    // When open, the right leg stops just below the bend and the whole shackle moves right and up.
    // The left leg then ends 0.035 w above the body, but its round end has a radius of 0.085 w and
    // still touches it.
    shackle.lineTo (right, closed ? body.getY() + t * 0.5f : top + (right - left) * 0.5f + t * 0.2f);
    if (! closed)
        shackle.applyTransform (juce::AffineTransform::translation (w * 0.22f, -w * 0.12f));
    strokeRound (g, shackle, t);
}

// Two arrows chasing each other round a circle.
void drawCircularArrows (Graphics& g, Rect a, float thicknessRatio = 0.14f)
{
    // Uses the largest centred square, with a line thickness relative to its side, so the arrows
    // keep their proportions at any size.
    const auto r = centredSquare (a, juce::jmin (a.getWidth(), a.getHeight()));
    const auto c = r.getCentre();
    const float t = r.getWidth() * thicknessRatio;
    const float radius = r.getWidth() * 0.5f - t * 1.1f;
    for (int k = 0; k < 2; ++k)
    {
        // Each arc covers half a turn less 0.75 radians, and the second is the first turned by pi.
        // The first runs from 0.35 to 2.74 and the next starts at 3.49; the first arrow head has
        // its tip at 3.06, inside that gap.
        const float start = juce::MathConstants<float>::pi * (float) k + 0.35f;
        const float end = start + juce::MathConstants<float>::pi - 0.75f;
        Path arc;
        arc.addCentredArc (c.x, c.y, radius, radius, 0.0f, start, end, true);
        strokeRound (g, arc, t);
        // Arrow head at the end of the arc, pointing along it.
        const auto tip = c.getPointOnCircumference (radius, end + 0.32f);
        // The base of the head lies 0.12 radians before the arc's end, so head and line overlap
        // without a seam.
        const auto inside = c.getPointOnCircumference (radius - t * 1.3f, end - 0.12f);
        const auto outside = c.getPointOnCircumference (radius + t * 1.3f, end - 0.12f);
        Path head;
        head.addTriangle (tip, inside, outside);
        g.fillPath (head);
    }
}

void drawPlay (Graphics& g, Rect a)
{
    // The triangle is moved right by 12% of its box. Its centre of mass then lies at about 45% of
    // the box's width instead of 33%, so it looks centred in the round button.
    const auto r = centredSquare (a, juce::jmin (a.getWidth(), a.getHeight()) * 0.36f);
    Path p;
    p.addTriangle (r.getX() + r.getWidth() * 0.12f, r.getY(), r.getRight() + r.getWidth() * 0.12f, r.getCentreY(),
                   r.getX() + r.getWidth() * 0.12f, r.getBottom());
    g.fillPath (p.createPathWithRoundedCorners (r.getWidth() * 0.08f));
}

void drawStop (Graphics& g, Rect a)
{
    // Slightly smaller than the play symbol's box, 30% against 36% of the area, because a full
    // square looks heavier than a triangle.
    const auto r = centredSquare (a, juce::jmin (a.getWidth(), a.getHeight()) * 0.3f);
    g.fillRoundedRectangle (r, r.getWidth() * 0.12f);
}

void drawMagnifier (Graphics& g, Rect a)
{
    // The margin on all four sides comes from the width, and the lens is sized by the width too,
    // so this expects a roughly square area.
    const auto r = a.reduced (a.getWidth() * 0.06f);
    const float t = r.getWidth() * 0.14f;
    const Rect lens (r.getX() + t * 0.5f, r.getY() + t * 0.5f, r.getWidth() * 0.62f, r.getWidth() * 0.62f);
    g.drawEllipse (lens, t);
    Path handle;
    // Three quarters of pi clockwise from the top is the lower right of the lens. The handle
    // starts on the ring itself, so the two strokes join.
    handle.startNewSubPath (lens.getCentre().getPointOnCircumference (lens.getWidth() * 0.5f, juce::MathConstants<float>::pi * 0.75f));
    handle.lineTo (r.getRight() - t * 0.5f, r.getBottom() - t * 0.5f);
    strokeRound (g, handle, t * 1.2f);
}

void drawChevronDown (Graphics& g, Rect a, float thickness)
{
    // The inset of 0.7 thickness is more than the half thickness by which the round ends stick
    // out, so the stroke stays inside the area.
    const auto r = a.reduced (thickness * 0.7f);
    Path p;
    p.startNewSubPath (r.getX(), r.getY());
    p.lineTo (r.getCentreX(), r.getBottom());
    p.lineTo (r.getRight(), r.getY());
    strokeRound (g, p, thickness);
}

void drawDelete (Graphics& g, Rect a)
{
    const auto r = centredSquare (a, juce::jmin (a.getWidth(), a.getHeight()) * 0.86f);
    const float t = r.getWidth() * 0.1f;
    g.drawEllipse (r.reduced (t * 0.5f), t);
    // Insetting by 32% on each side leaves the cross the middle 36% of the ring. Its two strokes
    // are separate parts of one path.
    const auto x = r.reduced (r.getWidth() * 0.32f);
    Path cross;
    cross.startNewSubPath (x.getTopLeft());
    cross.lineTo (x.getBottomRight());
    cross.startNewSubPath (x.getTopRight());
    cross.lineTo (x.getBottomLeft());
    strokeRound (g, cross, t);
}

// Starts in the notch, 28% down the middle, goes round the left side to the point at the bottom
// and returns by the mirrored right side. The path is closed, so favouriteToggle can both fill and
// outline it.
Path heartPath (Rect r)
{
    Path p;
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    p.startNewSubPath (x + w * 0.5f, y + h * 0.28f);
    p.cubicTo (x + w * 0.5f, y, x, y, x, y + h * 0.32f);
    p.cubicTo (x, y + h * 0.62f, x + w * 0.4f, y + h * 0.8f, x + w * 0.5f, y + h);
    p.cubicTo (x + w * 0.6f, y + h * 0.8f, x + w, y + h * 0.62f, x + w, y + h * 0.32f);
    p.cubicTo (x + w, y, x + w * 0.5f, y, x + w * 0.5f, y + h * 0.28f);
    p.closeSubPath();
    return p;
}

void drawFolder (Graphics& g, Rect a)
{
    // Line and margins scale with the height alone. The tab takes 38% of the width and slopes down
    // to the folder's top edge at the halfway mark.
    const float t = a.getHeight() * 0.11f;
    const auto r = a.reduced (t * 0.6f);
    Path p;
    p.startNewSubPath (r.getX(), r.getBottom());
    p.lineTo (r.getX(), r.getY());
    p.lineTo (r.getX() + r.getWidth() * 0.38f, r.getY());
    p.lineTo (r.getX() + r.getWidth() * 0.5f, r.getY() + r.getHeight() * 0.2f);
    p.lineTo (r.getRight(), r.getY() + r.getHeight() * 0.2f);
    p.lineTo (r.getRight(), r.getBottom());
    p.closeSubPath();
    g.strokePath (p, juce::PathStrokeType (t, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void drawRevealFolder (Graphics& g, Rect a)
{
    const auto r = centredSquare (a, juce::jmin (a.getWidth(), a.getHeight()) * 0.95f);
    // The folder is trimmed at the right and the top so that the arrow's tip can reach past its
    // outline into the free corner.
    drawFolder (g, r.withTrimmedRight (r.getWidth() * 0.12f).withTrimmedTop (r.getHeight() * 0.1f));
    const float t = r.getHeight() * 0.11f;
    // A small arrow leaving the folder: "show me where it is".
    Path arrow;
    const auto from = juce::Point<float> (r.getCentreX() - r.getWidth() * 0.05f, r.getBottom() - r.getHeight() * 0.3f);
    const auto to = juce::Point<float> (r.getRight() - t * 0.5f, r.getY() + t * 0.5f);
    arrow.startNewSubPath (from);
    arrow.lineTo (to);
    // The head is one horizontal and one vertical stroke, each 30% of the side, meeting at the
    // tip. On a diagonal shaft this reads as an arrow head.
    arrow.startNewSubPath (to.x - r.getWidth() * 0.3f, to.y);
    arrow.lineTo (to);
    arrow.lineTo (to.x, to.y + r.getHeight() * 0.3f);
    strokeRound (g, arrow, t);
}

void drawDragOut (Graphics& g, Rect a)
{
    // A box with an arrow leaving it towards the host.
    const auto r = centredSquare (a, juce::jmin (a.getWidth(), a.getHeight()) * 0.92f);
    const float t = r.getWidth() * 0.12f;
    Path box;
    // The box is left open at the top right: its line starts 45% along the top, goes round by the
    // left and the bottom, and stops 55% down the right side. The arrow passes through the
    // opening.
    box.startNewSubPath (r.getX() + r.getWidth() * 0.45f, r.getY() + t * 0.5f);
    box.lineTo (r.getX() + t * 0.5f, r.getY() + t * 0.5f);
    box.lineTo (r.getX() + t * 0.5f, r.getBottom() - t * 0.5f);
    box.lineTo (r.getRight() - t * 0.5f, r.getBottom() - t * 0.5f);
    box.lineTo (r.getRight() - t * 0.5f, r.getY() + r.getHeight() * 0.55f);
    strokeRound (g, box, t);
    Path arrow;
    const juce::Point<float> tip (r.getRight() - t * 0.5f, r.getY() + t * 0.5f);
    arrow.startNewSubPath (r.getCentreX() - t * 0.5f, r.getCentreY() + t * 0.5f);
    arrow.lineTo (tip);
    arrow.startNewSubPath (tip.x - r.getWidth() * 0.35f, tip.y);
    arrow.lineTo (tip);
    arrow.lineTo (tip.x, tip.y + r.getHeight() * 0.35f);
    strokeRound (g, arrow, t);
}

void drawList (Graphics& g, Rect a)
{
    const float t = a.getHeight() * 0.14f;
    for (int i = 0; i < 3; ++i)
    {
        // Spreads the three line centres so that the outer ones lie half a thickness inside the
        // area. For a height of 22, t is 3.08 and the centres fall at 1.54, 11 and 20.46.
        const float y = a.getY() + t * 0.5f + (a.getHeight() - t) * (float) i / 2.0f;
        g.fillEllipse (a.getX(), y - t * 0.5f, t, t);
        Path line;
        // Starting at 2.2 t leaves room after the bullet: the line's round end begins at 1.7 t,
        // which is 0.7 t clear of the dot.
        line.startNewSubPath (a.getX() + t * 2.2f, y);
        line.lineTo (a.getRight() - t * 0.5f, y);
        strokeRound (g, line, t);
    }
}

void drawLoadArrow (Graphics& g, Rect a)
{
    // An arrow down into a tray: bring a file in.
    const float t = a.getWidth() * 0.13f;
    // Draws straight into the given area without squaring it, and sizes the line by the width, so
    // the caller should pass a square as padStripButton does.
    Path tray;
    tray.startNewSubPath (a.getX() + t * 0.5f, a.getY() + a.getHeight() * 0.6f);
    tray.lineTo (a.getX() + t * 0.5f, a.getBottom() - t * 0.5f);
    tray.lineTo (a.getRight() - t * 0.5f, a.getBottom() - t * 0.5f);
    tray.lineTo (a.getRight() - t * 0.5f, a.getY() + a.getHeight() * 0.6f);
    strokeRound (g, tray, t);
    Path arrow;
    arrow.startNewSubPath (a.getCentreX(), a.getY() + t * 0.5f);
    arrow.lineTo (a.getCentreX(), a.getBottom() - a.getHeight() * 0.32f);
    // The head's tip is the shaft's lower end, 32% above the bottom, which keeps the arrow clear
    // of the tray's floor.
    arrow.startNewSubPath (a.getCentreX() - a.getWidth() * 0.25f, a.getBottom() - a.getHeight() * 0.55f);
    arrow.lineTo (a.getCentreX(), a.getBottom() - a.getHeight() * 0.32f);
    arrow.lineTo (a.getCentreX() + a.getWidth() * 0.25f, a.getBottom() - a.getHeight() * 0.55f);
    strokeRound (g, arrow, t);
}

void drawSwapArrows (Graphics& g, Rect a)
{
    const float t = a.getHeight() * 0.14f;
    const auto r = a.reduced (t * 0.6f);
    Path p;
    // Both the line positions and the arrow heads use 28% of the height, so the upper head just
    // reaches the top and the lower one the bottom. The heads overlap in height but sit at
    // opposite ends.
    const float y1 = r.getY() + r.getHeight() * 0.28f, y2 = r.getBottom() - r.getHeight() * 0.28f;
    const float head = r.getHeight() * 0.28f;
    p.startNewSubPath (r.getX(), y1);
    p.lineTo (r.getRight(), y1);
    p.startNewSubPath (r.getRight() - head, y1 - head);
    p.lineTo (r.getRight(), y1);
    p.lineTo (r.getRight() - head, y1 + head);
    p.startNewSubPath (r.getRight(), y2);
    p.lineTo (r.getX(), y2);
    p.startNewSubPath (r.getX() + head, y2 - head);
    p.lineTo (r.getX(), y2);
    p.lineTo (r.getX() + head, y2 + head);
    strokeRound (g, p, t);
}

void drawTwoSheets (Graphics& g, Rect a)
{
    const float t = a.getHeight() * 0.12f;
    const auto r = a.reduced (t * 0.6f);
    const float w = r.getWidth() * 0.66f, h = r.getHeight() * 0.74f;
    // The rear sheet is an outline and the front one is solid, so they stay distinct in a single
    // colour. The front is drawn last and covers the lower right corner of the rear outline.
    g.drawRoundedRectangle (Rect (r.getX(), r.getY(), w, h), t, t);
    g.fillRoundedRectangle (Rect (r.getRight() - w, r.getBottom() - h, w, h), t);
}

//==============================================================================
// Instrument pictograms, drawn in one colour into a square-ish area.

void drawKick (Graphics& g, Rect a)
{
    const auto r = centredSquare (a, juce::jmin (a.getWidth(), a.getHeight()));
    const float t = r.getWidth() * 0.11f;
    // Takes 10% off the bottom after the stroke inset, which leaves room for the legs and makes
    // the drum slightly wider than high.
    const auto shell = r.reduced (t * 0.5f).withTrimmedBottom (r.getHeight() * 0.1f);
    g.drawEllipse (shell, t);
    g.fillEllipse (centredSquare (shell, shell.getWidth() * 0.36f));
    Path legs;
    legs.startNewSubPath (shell.getX() + shell.getWidth() * 0.18f, shell.getBottom() - shell.getHeight() * 0.12f);
    legs.lineTo (shell.getX() + t * 0.2f, r.getBottom() - t * 0.5f);
    legs.startNewSubPath (shell.getRight() - shell.getWidth() * 0.18f, shell.getBottom() - shell.getHeight() * 0.12f);
    legs.lineTo (shell.getRight() - t * 0.2f, r.getBottom() - t * 0.5f);
    strokeRound (g, legs, t * 0.9f);
}

// A drum seen from the side: top ellipse, body, lacing.
void drawDrumShell (Graphics& g, Rect body, float t, bool lacing)
{
    // The rim's height is 30% of the width, and the curved underside uses the same ratio so that
    // both look seen from one angle.
    const float eh = body.getWidth() * 0.3f;
    const Rect top (body.getX(), body.getY(), body.getWidth(), eh);
    Path shell;
    shell.startNewSubPath (body.getX(), body.getY() + eh * 0.5f);
    shell.lineTo (body.getX(), body.getBottom() - eh * 0.5f);
    // The angle falls from 1.5 pi to 0.5 pi, so the arc goes from the left side through the bottom
    // to the right. Rising to 2.5 pi instead would carry it over the top.
    shell.addCentredArc (body.getCentreX(), body.getBottom() - eh * 0.5f, body.getWidth() * 0.5f, eh * 0.5f, 0.0f,
                         1.5f * juce::MathConstants<float>::pi, juce::MathConstants<float>::halfPi, false);
    shell.lineTo (body.getRight(), body.getY() + eh * 0.5f);
    strokeRound (g, shell, t);
    g.drawEllipse (top, t);
    if (lacing)
    {
        // Five points a quarter of the width apart alternate between y0 and y1, which draws a W
        // between the rim and the curved underside.
        Path zig;
        const int n = 4;
        const float y0 = body.getY() + eh, y1 = body.getBottom() - eh * 0.5f - t;
        for (int i = 0; i <= n; ++i)
        {
            const float x = body.getX() + body.getWidth() * (float) i / (float) n;
            const float y = (i % 2 == 0) ? y0 : y1;
            if (i == 0)
                zig.startNewSubPath (x, y);
            else
                zig.lineTo (x, y);
        }
        strokeRound (g, zig, t * 0.7f);
    }
}

void drawSnare (Graphics& g, Rect a)
{
    const auto r = centredSquare (a, juce::jmin (a.getWidth(), a.getHeight()));
    const float t = r.getWidth() * 0.1f;
    // A wide, shallow drum with two sticks resting on its head.
    const Rect body (r.getX() + t * 0.5f, r.getY() + r.getHeight() * 0.42f, r.getWidth() - t, r.getHeight() * 0.54f);
    // The rim is sized from the body's height instead of its width, unlike in drawDrumShell. For a
    // 100 pixel square the body is 90 by 54 and the rim 22.7 high, where drawDrumShell would use
    // 27.
    const float eh = body.getHeight() * 0.42f;
    g.drawEllipse (Rect (body.getX(), body.getY(), body.getWidth(), eh), t);
    Path shell;
    shell.startNewSubPath (body.getX(), body.getY() + eh * 0.5f);
    shell.lineTo (body.getX(), body.getBottom() - eh * 0.5f);
    shell.addCentredArc (body.getCentreX(), body.getBottom() - eh * 0.5f, body.getWidth() * 0.5f, eh * 0.5f, 0.0f,
                         1.5f * juce::MathConstants<float>::pi, juce::MathConstants<float>::halfPi, false);
    shell.lineTo (body.getRight(), body.getY() + eh * 0.5f);
    strokeRound (g, shell, t);
    // The sticks slope inwards and end within the rim, at 42% of the width from either side, which
    // leaves 16% between their tips.
    Path sticks;
    sticks.startNewSubPath (r.getX() + r.getWidth() * 0.1f, r.getY() + t * 0.6f);
    sticks.lineTo (r.getX() + r.getWidth() * 0.42f, body.getY() + eh * 0.4f);
    sticks.startNewSubPath (r.getRight() - r.getWidth() * 0.1f, r.getY() + t * 0.6f);
    sticks.lineTo (r.getRight() - r.getWidth() * 0.42f, body.getY() + eh * 0.4f);
    strokeRound (g, sticks, t);
}

// A flat plate with a smaller bell raised by 0.7 t, filled as one shape. A positive tilt turns it
// clockwise about the given centre, so the plate's middle stays where the caller put it.
void drawCymbal (Graphics& g, juce::Point<float> centre, float width, float t, float tilt = 0.0f)
{
    Path p;
    p.addEllipse (centre.x - width * 0.5f, centre.y - t * 0.9f, width, t * 1.8f);
    p.addEllipse (centre.x - width * 0.12f, centre.y - t * 1.6f, width * 0.24f, t * 1.8f);
    p.applyTransform (juce::AffineTransform::rotation (tilt, centre.x, centre.y));
    g.fillPath (p);
}

void drawHat (Graphics& g, Rect a, bool open)
{
    const auto r = centredSquare (a, juce::jmin (a.getWidth(), a.getHeight()));
    const float t = r.getWidth() * 0.1f;
    // Closed, the plates' centres are 13% of the height apart; since each is 18% thick, they
    // overlap. Open, they are 33% apart and leave a visible gap of about 15%.
    const float topY = r.getY() + r.getHeight() * (open ? 0.22f : 0.32f);
    const float bottomY = r.getY() + r.getHeight() * (open ? 0.55f : 0.45f);
    Path stand;
    stand.startNewSubPath (r.getCentreX(), r.getY() + t * 0.5f);
    stand.lineTo (r.getCentreX(), r.getBottom() - t);
    stand.startNewSubPath (r.getCentreX() - r.getWidth() * 0.3f, r.getBottom() - t * 0.5f);
    stand.lineTo (r.getCentreX(), r.getBottom() - r.getHeight() * 0.2f);
    stand.lineTo (r.getCentreX() + r.getWidth() * 0.3f, r.getBottom() - t * 0.5f);
    strokeRound (g, stand, t * 0.8f);
    drawCymbal (g, { r.getCentreX(), topY }, r.getWidth() * 0.95f, t);
    Path lower;
    lower.addEllipse (r.getCentreX() - r.getWidth() * 0.475f, bottomY - t * 0.9f, r.getWidth() * 0.95f, t * 1.8f);
    g.fillPath (lower);
    if (open)
    {
        Path lines;
        for (int i = -1; i <= 1; i += 2)
        {
            // The strokes run only from 38% to 39% of the height, so with their round ends they
            // look like two dots between the plates.
            lines.startNewSubPath (r.getCentreX() + (float) i * r.getWidth() * 0.3f, topY + t * 1.6f);
            lines.lineTo (r.getCentreX() + (float) i * r.getWidth() * 0.3f, bottomY - t * 1.6f);
        }
        strokeRound (g, lines, t * 0.6f);
    }
}

void drawClap (Graphics& g, Rect a)
{
    const auto r = centredSquare (a, juce::jmin (a.getWidth(), a.getHeight()));
    const float t = r.getWidth() * 0.09f;
    // Two palms meeting, tilted towards each other, with motion strokes above.
    for (int side = -1; side <= 1; side += 2)
    {
        Path palm;
        const Rect hand (r.getCentreX() - r.getWidth() * 0.17f, r.getY() + r.getHeight() * 0.3f,
                         r.getWidth() * 0.3f, r.getHeight() * 0.62f);
        palm.addRoundedRectangle (hand, hand.getWidth() * 0.45f);
        // Each hand is first turned about the bottom centre and then moved sideways. Swapping the
        // two steps would change where the turn carries it.
        palm.applyTransform (juce::AffineTransform::rotation ((float) side * 0.42f, r.getCentreX(), r.getBottom())
                                 .translated ((float) side * r.getWidth() * 0.1f, 0.0f));
        // The left hand is filled and the right one outlined, so they can be told apart although
        // they share one colour.
        if (side < 0)
            g.fillPath (palm);
        else
            g.strokePath (palm, juce::PathStrokeType (t));
    }
    Path burst;
    burst.startNewSubPath (r.getCentreX(), r.getY() + t * 0.5f);
    burst.lineTo (r.getCentreX(), r.getY() + r.getHeight() * 0.16f);
    burst.startNewSubPath (r.getX() + r.getWidth() * 0.2f, r.getY() + r.getHeight() * 0.1f);
    burst.lineTo (r.getX() + r.getWidth() * 0.3f, r.getY() + r.getHeight() * 0.22f);
    burst.startNewSubPath (r.getRight() - r.getWidth() * 0.2f, r.getY() + r.getHeight() * 0.1f);
    burst.lineTo (r.getRight() - r.getWidth() * 0.3f, r.getY() + r.getHeight() * 0.22f);
    strokeRound (g, burst, t);
}

void drawClaves (Graphics& g, Rect a)
{
    const auto r = centredSquare (a, juce::jmin (a.getWidth(), a.getHeight()));
    // Thicker than the lines of most pictograms here, because each stroke is a whole stick. The
    // inset of 0.6 t keeps the round ends inside the square.
    const float t = r.getWidth() * 0.16f;
    Path sticks;
    sticks.startNewSubPath (r.getX() + t * 0.6f, r.getY() + t * 0.6f);
    sticks.lineTo (r.getRight() - t * 0.6f, r.getBottom() - t * 0.6f);
    sticks.startNewSubPath (r.getRight() - t * 0.6f, r.getY() + t * 0.6f);
    sticks.lineTo (r.getX() + t * 0.6f, r.getBottom() - t * 0.6f);
    strokeRound (g, sticks, t);
}

void drawTom (Graphics& g, Rect a)
{
    const float t = a.getWidth() * 0.13f;
    const float w = a.getWidth() - t;
    // Sized from the width alone and centred in height. With the stroke the drum is about 1.61
    // times as high as the area is wide, so a lower area would be overdrawn above and below.
    const Rect body (a.getX() + t * 0.5f, a.getCentreY() - w * 0.85f, w, w * 1.7f);
    drawDrumShell (g, body, t, false);
}

void drawShaker (Graphics& g, Rect a)
{
    const auto r = centredSquare (a, juce::jmin (a.getWidth(), a.getHeight()));
    const float t = r.getWidth() * 0.1f;
    Path egg;
    egg.addEllipse (r.getX() + r.getWidth() * 0.22f, r.getY() + r.getHeight() * 0.12f, r.getWidth() * 0.5f, r.getHeight() * 0.74f);
    // Leans the ellipse clockwise by 0.5 radians, about 29 degrees, around the centre of the
    // square.
    egg.applyTransform (juce::AffineTransform::rotation (0.5f, r.getCentreX(), r.getCentreY()));
    g.fillPath (egg);
    Path motion;
    // The two motion arcs lie almost exactly half a turn apart: 3.5 to 4.4 radians is the lower
    // left, 0.35 to 1.25 the upper right. Each starts a new line, so no stroke joins them across
    // the egg.
    motion.addCentredArc (r.getCentreX(), r.getCentreY(), r.getWidth() * 0.46f, r.getHeight() * 0.46f, 0.0f, 3.5f, 4.4f, true);
    motion.addCentredArc (r.getCentreX(), r.getCentreY(), r.getWidth() * 0.46f, r.getHeight() * 0.46f, 0.0f, 0.35f, 1.25f, true);
    strokeRound (g, motion, t);
}

void drawRide (Graphics& g, Rect a)
{
    const auto r = centredSquare (a, juce::jmin (a.getWidth(), a.getHeight()));
    const float t = r.getWidth() * 0.1f;
    Path stand;
    // The pole begins just below the cymbal's centre, so the plate, drawn afterwards, covers its
    // upper end.
    stand.startNewSubPath (r.getCentreX(), r.getY() + r.getHeight() * 0.35f);
    stand.lineTo (r.getCentreX(), r.getBottom() - t * 0.5f);
    stand.startNewSubPath (r.getCentreX() - r.getWidth() * 0.25f, r.getBottom() - t * 0.5f);
    stand.lineTo (r.getCentreX() + r.getWidth() * 0.25f, r.getBottom() - t * 0.5f);
    strokeRound (g, stand, t * 0.8f);
    drawCymbal (g, { r.getCentreX(), r.getY() + r.getHeight() * 0.33f }, r.getWidth(), t * 1.2f, -0.18f);
}

void drawCrash (Graphics& g, Rect a)
{
    const auto r = centredSquare (a, juce::jmin (a.getWidth(), a.getHeight()));
    const float t = r.getWidth() * 0.1f;
    // The centre sits below the middle because the rays above need the space: the middle one ends
    // at 52% of the width from it, about 3% below the top edge.
    const juce::Point<float> c (r.getCentreX(), r.getY() + r.getHeight() * 0.55f);
    drawCymbal (g, c, r.getWidth() * 0.8f, t * 1.1f, 0.3f);
    Path rays;
    for (int i = 0; i < 3; ++i)
    {
        const float angle = -0.9f + 0.9f * (float) i;
        rays.startNewSubPath (c.getPointOnCircumference (r.getWidth() * 0.3f, angle));
        rays.lineTo (c.getPointOnCircumference (r.getWidth() * 0.52f, angle));
    }
    strokeRound (g, rays, t * 0.8f);
}

void drawHandDrum (Graphics& g, Rect a)
{
    // A conga: a tall barrel narrowing towards its foot.
    const float t = a.getWidth() * 0.12f;
    const float w = a.getWidth() - t;
    // The height is limited to the area as well as to 1.9 times the width, so unlike drawTom it
    // shrinks to fit a low area.
    const float h = juce::jmin (a.getHeight(), w * 1.9f);
    const Rect r (a.getX() + t * 0.5f, a.getCentreY() - h * 0.5f, w, h);
    const float eh = w * 0.3f;
    Path body;
    body.startNewSubPath (r.getX(), r.getY() + eh * 0.5f);
    body.cubicTo (r.getX() - w * 0.05f, r.getY() + h * 0.45f, r.getX() + w * 0.2f, r.getBottom() - h * 0.2f,
                  r.getX() + w * 0.22f, r.getBottom());
    body.lineTo (r.getRight() - w * 0.22f, r.getBottom());
    body.cubicTo (r.getRight() - w * 0.2f, r.getBottom() - h * 0.2f, r.getRight() + w * 0.05f, r.getY() + h * 0.45f,
                  r.getRight(), r.getY() + eh * 0.5f);
    // The body's line is left open at the top; the filled head drawn next covers both of its ends.
    // The foot is 56% as wide as the head.
    strokeRound (g, body, t);
    g.fillEllipse (Rect (r.getX(), r.getY(), w, eh));
}

void drawSnap (Graphics& g, Rect a)
{
    const auto r = centredSquare (a, juce::jmin (a.getWidth(), a.getHeight()));
    const float t = r.getWidth() * 0.12f;
    // A hand seen from the side: thumb and middle finger pressed together, a spark where they snap.
    const juce::Point<float> tip (r.getX() + r.getWidth() * 0.55f, r.getY() + r.getHeight() * 0.45f);
    Path hand;
    hand.startNewSubPath (r.getX() + r.getWidth() * 0.12f, r.getBottom() - t * 0.6f);
    hand.lineTo (r.getX() + r.getWidth() * 0.2f, r.getY() + r.getHeight() * 0.5f);
    hand.lineTo (tip);                                                                   // middle finger
    hand.startNewSubPath (r.getX() + r.getWidth() * 0.62f, r.getBottom() - t * 0.6f);
    hand.quadraticTo (r.getX() + r.getWidth() * 0.78f, r.getY() + r.getHeight() * 0.55f, tip.x, tip.y); // thumb
    hand.startNewSubPath (r.getX() + r.getWidth() * 0.12f, r.getBottom() - t * 0.6f);
    hand.lineTo (r.getX() + r.getWidth() * 0.62f, r.getBottom() - t * 0.6f);            // palm
    strokeRound (g, hand, t);
    Path spark;
    // The rays spread from a point slightly up and right of the fingertips. Their angles of -0.2,
    // 0.6 and 1.4 radians point up and to the right, away from the hand.
    const juce::Point<float> s (tip.x + r.getWidth() * 0.06f, tip.y - r.getHeight() * 0.06f);
    for (int i = 0; i < 3; ++i)
    {
        const float angle = -0.2f + 0.8f * (float) i;
        spark.startNewSubPath (s.getPointOnCircumference (r.getWidth() * 0.14f, angle));
        spark.lineTo (s.getPointOnCircumference (r.getWidth() * 0.3f, angle));
    }
    strokeRound (g, spark, t * 0.8f);
}

void drawOthers (Graphics& g, Rect a)
{
    const auto r = centredSquare (a, juce::jmin (a.getWidth(), a.getHeight()));
    const float t = r.getWidth() * 0.1f;
    g.drawRoundedRectangle (r.reduced (t * 0.5f), r.getWidth() * 0.2f, t);
    const float d = r.getWidth() * 0.15f;
    // Three dots, 15% of the width each and 24% apart, so 9% of the width remains free between
    // neighbours.
    for (int i = -1; i <= 1; ++i)
        g.fillEllipse (Rect (d, d).withCentre ({ r.getCentreX() + (float) i * r.getWidth() * 0.24f, r.getCentreY() }));
}

void drawImported (Graphics& g, Rect a)
{
    const auto r = centredSquare (a, juce::jmin (a.getWidth(), a.getHeight()));
    // Bar heights as shares of the square, centred on its middle like a waveform. There must be n
    // of them, since the loop reads one for each bar.
    const float heights[] = { 0.3f, 0.65f, 1.0f, 0.55f, 0.8f, 0.35f };
    const int n = 6;
    const float step = r.getWidth() / (float) n;
    for (int i = 0; i < n; ++i)
    {
        const float h = r.getHeight() * heights[i];
        // A bar takes 70% of its step and leaves 15% free on both sides, which makes the gaps 30%
        // of a step.
        g.fillRoundedRectangle (Rect (r.getX() + step * (float) i + step * 0.15f, r.getCentreY() - h * 0.5f, step * 0.7f, h),
                                step * 0.3f);
    }
}

using Pictogram = std::function<void (Graphics&, Rect)>;

// Indexed by instrument number in instrumentStrip, so the order must match InstrumentIconSizes and
// InstrumentIconFiles. The two hats need lambdas because drawHat takes an extra argument.
const Pictogram instrumentPictograms[14] = {
    drawKick, drawSnare, [] (Graphics& g, Rect a) { drawHat (g, a, false); }, [] (Graphics& g, Rect a) { drawHat (g, a, true); },
    drawClap, drawClaves, drawTom, drawShaker, drawRide, drawCrash, drawHandDrum, drawSnap, drawOthers, drawImported
};

//==============================================================================
// Pictures built from the pieces above.

juce::Image blank (const EditorImages::Info& info)
{
    // Starts fully transparent, so whatever is not drawn shows the background. The software image
    // type uses JUCE's own renderer rather than the platform's, which keeps the pixels repeatable.
    return juce::Image (juce::Image::ARGB, info.width, info.height, true, juce::SoftwareImageType());
}

// One icon drawn per row in the three button colours.
juce::Image threeStateIcon (const EditorImages::Info& info, const Pictogram& draw, float inset = 0.0f)
{
    // The pictograms do not set a colour themselves, so it has to be set before each one. The
    // inset applies within a row and keeps line edges from spilling into the neighbouring state.
    auto image = blank (info);
    Graphics g (image);
    for (int row = 0; row < 3; ++row)
    {
        g.setColour (iconStates[row]);
        draw (g, rowArea (image, 3, row).reduced (inset));
    }
    return image;
}

void drawPill (Graphics& g, Rect area, Colour colour)
{
    // A corner radius of half the height makes the ends full half circles. The colour stays set
    // afterwards, so callers choose their text colour after this call.
    g.setColour (colour);
    g.fillRoundedRectangle (area, area.getHeight() * 0.5f);
}

juce::Image drumKitToggle (const EditorImages::Info& info)
{
    struct State { juce::uint32 pill, text; };
    // One pair of pill and text colours for each row. The first and third rows share a pill colour
    // and differ only in the text.
    const State states[4] = { { 0xff7a7d8b, 0xff292929 }, { 0xff3f4043, 0xffd3d3d6 },
                              { 0xff7a7d8b, 0xffffffff }, { 0xff505154, 0xffffffff } };
    auto image = blank (info);
    Graphics g (image);
    for (int row = 0; row < 4; ++row)
    {
        const auto area = rowArea (image, 4, row);
        drawPill (g, area, Colour (states[row].pill));
        g.setColour (Colour (states[row].text));
        g.setFont (font (27.0f));
        // The kit's generate button covers the right end of the pill.
        g.drawText ("Drum Kit", area.withTrimmedRight (50.0f).withTrimmedLeft (6.0f), juce::Justification::centred, false);
    }
    return image;
}

juce::Image generateKit (const EditorImages::Info& info, bool padPage)
{
    struct State { juce::uint32 disc, arrows; };
    const State pad[3] = { { 0xffb6b8bf, 0xff292929 }, { 0xffc8cbdd, 0xffffffff }, { 0xffc8cbdd, 0xff292929 } };
    const State seq[3] = { { 0xff696a6c, 0xffd3d3d6 }, { 0xff8b8d92, 0xffffffff }, { 0xff8b8d92, 0xff292929 } };
    auto image = blank (info);
    Graphics g (image);
    for (int row = 0; row < 3; ++row)
    {
        const auto& s = padPage ? pad[row] : seq[row];
        // The pixel of margin keeps the disc's smoothed edge from being cut at the row's border.
        // The arrows then use the middle 60% of the disc.
        const auto area = rowArea (image, 3, row).reduced (1.0f);
        g.setColour (Colour (s.disc));
        g.fillEllipse (area);
        g.setColour (Colour (s.arrows));
        drawCircularArrows (g, area.reduced (area.getWidth() * 0.2f));
    }
    return image;
}

juce::Image playToggle (const EditorImages::Info& info)
{
    auto image = blank (info);
    Graphics g (image);
    for (int row = 0; row < 4; ++row)
    {
        // Row order is on, off, on with mouse-over, off with mouse-over. The parity therefore
        // gives the state, and the on rows show the stop symbol, the action a click would take.
        const bool on = row % 2 == 0, hover = row >= 2;
        const auto area = rowArea (image, 4, row).reduced (1.0f);
        g.setColour (Colour (hover ? 0xffffffff : 0xffcecfd3));
        g.fillEllipse (area);
        g.setColour (Colour (on ? 0xff2c2929 : 0xff292a2c));
        if (on)
            drawStop (g, area);
        else
            drawPlay (g, area);
    }
    return image;
}

juce::Image lockToggle (const EditorImages::Info& info)
{
    // Rows: on, off, on with mouse-over, off with mouse-over.
    const juce::uint32 colours[4] = { 0xffcecfd3, 0xff6a6b6d, 0xffffffff, 0xffcecfd3 };
    auto image = blank (info);
    Graphics g (image);
    for (int row = 0; row < 4; ++row)
    {
        g.setColour (Colour (colours[row]));
        // Even rows draw the closed lock. The unlocked mouse-over row has the same colour as the
        // normal locked one, so only the shackle tells them apart.
        drawLock (g, rowArea (image, 4, row).reduced (1.0f, 2.0f), row % 2 == 0);
    }
    return image;
}

juce::Image badge (const EditorImages::Info& info, const juce::String& word, const Pictogram& symbol)
{
    auto image = blank (info);
    Graphics g (image);
    const Rect area (0.0f, 0.0f, (float) info.width, (float) info.height);
    // About 90% opaque, so a little of what lies under the badge shows through.
    g.setColour (Colour (0xe6151617));
    g.fillRoundedRectangle (area.reduced (0.5f), 7.0f);
    g.setColour (Colour (0xffe7e9ef));
    // The symbol ends at x = 26 and the text area starts at 30, so a word that fits never touches
    // it.
    symbol (g, Rect (6.0f, 6.0f, 20.0f, 15.0f));
    g.setFont (font (19.0f));
    g.drawText (word, area.withTrimmedLeft (30.0f).withTrimmedRight (4.0f), juce::Justification::centred, false);
    return image;
}

juce::Image padStripButton (const EditorImages::Info& info, const juce::String& text, const Pictogram& symbol)
{
    struct State { juce::uint32 pill, content; };
    const State states[3] = { { 0xff3f4043, 0xffd3d3d6 }, { 0xff505154, 0xffffffff }, { 0xff2e2f31, 0xff6a6b6d } };
    auto image = blank (info);
    Graphics g (image);
    for (int row = 0; row < 3; ++row)
    {
        const auto area = rowArea (image, 3, row);
        drawPill (g, area, Colour (states[row].pill));
        g.setColour (Colour (states[row].content));
        // Made anew for each row, because the shrinking below changes its height.
        auto f = font (26.0f);
        const float iconSize = 22.0f, gap = 12.0f;
        float textWidth = f.getStringWidthFloat (text);
        // Space left for the text after 20 pixels of margin at either end, the icon and the gap. A
        // button 300 pixels wide leaves 226.
        const float room = area.getWidth() - 40.0f - iconSize - gap;
        if (textWidth > room)
        {
            // Text width grows in proportion to font height, so this makes the text just fit. With
            // room for 226 and a text of 250 pixels, the height falls from 26 to about 23.5.
            f.setHeight (f.getHeight() * room / textWidth);
            textWidth = room;
        }
        const float groupWidth = iconSize + gap + textWidth;
        // Icon, gap and text are centred as one group, not the text alone.
        const float x = area.getCentreX() - groupWidth * 0.5f;
        symbol (g, Rect (x, area.getCentreY() - iconSize * 0.5f, iconSize, iconSize));
        g.setFont (f);
        // The two extra pixels absorb rounding in the measured width, which could otherwise cut
        // off the last letter.
        g.drawText (text, Rect (x + iconSize + gap, area.getY(), textWidth + 2.0f, area.getHeight()),
                    juce::Justification::centredLeft, false);
    }
    return image;
}

juce::Image presetPlayToggle (const EditorImages::Info& info)
{
    // Rows: on (stop), off (play), on with mouse-over, off with mouse-over.
    auto image = blank (info);
    Graphics g (image);
    for (int row = 0; row < 4; ++row)
    {
        const bool on = row % 2 == 0, hover = row >= 2;
        const auto area = rowArea (image, 4, row).reduced (2.0f);
        g.setColour (Colour (hover ? 0xffffffff : 0xff82828b));
        // A ring instead of a filled disc. Expanding the area by 15% on each side draws the
        // symbols 1.3 times as large, so the triangle's box takes about 47% of the ring's area
        // instead of 36%.
        g.drawEllipse (area.reduced (1.0f), 2.0f);
        if (on)
            drawStop (g, area.expanded (area.getWidth() * 0.15f));
        else
            drawPlay (g, area.expanded (area.getWidth() * 0.15f));
    }
    return image;
}

juce::Image favouriteToggle (const EditorImages::Info& info)
{
    // Rows: on (filled), off (outline), on with mouse-over, off with mouse-over.
    auto image = blank (info);
    Graphics g (image);
    for (int row = 0; row < 4; ++row)
    {
        const bool on = row % 2 == 0, hover = row >= 2;
        // The margins leave room for the outline, whose 2 pixel stroke extends one pixel beyond
        // the path. The filled heart uses the same path, so switching the state does not move it.
        const auto heart = heartPath (rowArea (image, 4, row).reduced (2.5f, 3.0f));
        if (on)
        {
            g.setColour (Colour (hover ? 0xfff08a5c : 0xffde7849));
            g.fillPath (heart);
        }
        else
        {
            g.setColour (Colour (hover ? 0xffffffff : 0xff82828b));
            g.strokePath (heart, juce::PathStrokeType (2.0f));
        }
    }
    return image;
}

juce::Image logo (const EditorImages::Info& info)
{
    auto image = blank (info);
    Graphics g (image);
    const float h = (float) info.height;
    // The mark: a pad, struck.
    const Rect mark (2.0f, 4.0f, h - 8.0f, h - 8.0f);
    g.setColour (Colour (0xff7a7d8b));
    g.drawRoundedRectangle (mark.reduced (2.5f), 9.0f, 5.0f);
    g.setColour (Colour (0xffcecfd3));
    g.fillEllipse (mark.reduced (mark.getWidth() * 0.3f));
    g.setColour (Colour (0xffcecfd3));
    g.setFont (font (40.0f));
    g.drawText ("Pelmora", Rect (mark.getRight() + 14.0f, 0.0f, (float) info.width - mark.getRight() - 14.0f, h),
                juce::Justification::centredLeft, false);
    return image;
}

juce::Image headerBackground (const EditorImages::Info& info)
{
    auto image = blank (info);
    Graphics g (image);
    const float w = (float) info.width;
    // The band is 92 picture pixels high and the rest of the height holds the shadow, which fades
    // from about 44% black to nothing at the bottom. The picture must be taller than the band for
    // it to show.
    g.setColour (Colour (0xff202123));
    g.fillRect (Rect (0.0f, 0.0f, w, 92.0f));
    // Soft shadow below the band.
    g.setGradientFill (juce::ColourGradient (Colour (0x70000000), 0.0f, 92.0f, Colour (0x00000000), 0.0f, (float) info.height, false));
    g.fillRect (Rect (0.0f, 92.0f, w, (float) info.height - 92.0f));
    // Recessed pills behind the page toggles, the tempo box, the Sync toggle and the preset area.
    const std::pair<float, float> pills[] = { { 217.0f, 426.0f }, { 481.0f, 534.0f }, { 548.0f, 597.0f }, { 622.0f, 900.0f } };
    for (auto [left, right] : pills)
    {
        // The pairs are left and right edges in the panel's own pixels, doubled here: 217 to 426
        // becomes x = 434 and a width of 418. At 56 high from y = 18, each pill is centred in the
        // band.
        const Rect pill (left * 2.0f, 18.0f, (right - left) * 2.0f, 56.0f);
        g.setColour (Colour (0xff18191b));
        g.fillRoundedRectangle (pill, 28.0f);
        g.setColour (Colour (0x40000000));
        g.drawRoundedRectangle (pill.reduced (1.0f), 27.0f, 2.0f);
    }
    return image;
}

// Section frames: a dark groove with a faint light edge under it.
void drawGroove (Graphics& g, Rect r, float corner)
{
    // The light edge goes first, two pixels lower, and the dark line then covers most of it so
    // that only a rim shows. It reaches two pixels below r, so the layout must leave that much
    // free.
    g.setColour (Colour (0x14ffffff));
    g.drawRoundedRectangle (r.translated (0.0f, 2.0f).reduced (1.0f), corner, 2.0f);
    g.setColour (Colour (0xff1c1d1e));
    g.drawRoundedRectangle (r.reduced (1.0f), corner, 2.0f);
}

void drawInset (Graphics& g, Rect r, float corner, Colour fill)
{
    // The fill comes first, so the 20% black border darkens its edge and makes the area look
    // sunken.
    g.setColour (fill);
    g.fillRoundedRectangle (r, corner);
    g.setColour (Colour (0x33000000));
    g.drawRoundedRectangle (r.reduced (1.0f), corner, 2.0f);
}

// Panel layouts are given in the panel's own pixels; the pictures are twice that.
Rect x2 (float x, float y, float w, float h) { return { x * 2.0f, y * 2.0f, w * 2.0f, h * 2.0f }; }

juce::Image padStripBackground (const EditorImages::Info& info)
{
    // The frames and the editor area do not overlap: in panel pixels the left frames end at 41 and
    // start again at 273, while the editor area covers 45 to 269.
    auto image = blank (info);
    Graphics g (image);
    drawGroove (g, x2 (4, 4, 642, 37), 12.0f);       // pad header: solo, mute, instrument, buttons
    drawGroove (g, x2 (654, 4, 321, 261), 12.0f);    // sound sliders
    drawGroove (g, x2 (4, 273, 642, 37), 12.0f);     // variation and generate
    drawGroove (g, x2 (654, 273, 321, 37), 12.0f);   // choke and output
    drawInset (g, x2 (0, 45, 650, 224), 0.0f, Colour (0xff111213)); // behind the sample editor
    return image;
}

juce::Image sampleBrowserBackground (const EditorImages::Info& info)
{
    auto image = blank (info);
    Graphics g (image);
    const Rect all (0.0f, 0.0f, (float) info.width, (float) info.height);
    g.setColour (Colour (0xff292a2c));
    g.fillRoundedRectangle (all, 7.0f);
    g.setColour (Colour (0xff202123));
    g.fillRoundedRectangle (x2 (0, 0, 410, 40), 7.0f);
    // Squares off the lower half of the title bar, so only its top corners stay round and its
    // bottom edge is straight.
    g.fillRect (x2 (0, 20, 410, 20));
    drawInset (g, x2 (111, 10, 97, 22), 22.0f, Colour (0xff18191b)); // search box
    drawInset (g, x2 (4, 44, 150, 287), 8.0f, Colour (0xff232426)); // folders
    drawGroove (g, x2 (155, 41, 256, 293), 8.0f);                    // samples
    g.setColour (Colour (0xff3a3b3f));
    // Drawn last so that the outline lies over the title bar and the sections instead of being
    // covered by them.
    g.drawRoundedRectangle (all.reduced (1.0f), 7.0f, 2.0f);
    return image;
}

juce::Image presetBrowserBackground (const EditorImages::Info& info)
{
    auto image = blank (info);
    Graphics g (image);
    g.setColour (Colour (0xff202123));
    // There is no overall fill here, so the picture stays transparent around the sections. The
    // rectangle below again squares off the title bar's lower corners.
    g.fillRoundedRectangle (x2 (0, 0, 979, 45), 7.0f);
    g.fillRect (x2 (0, 20, 979, 25));
    drawInset (g, x2 (4, 50, 175, 259), 8.0f, Colour (0xff232426)); // folders
    drawGroove (g, x2 (185, 48, 445, 259), 8.0f);                   // presets
    drawGroove (g, x2 (633, 48, 342, 259), 8.0f);                   // details
    // Lies inside the details frame, so it has to be drawn within those bounds if either is moved.
    drawInset (g, x2 (639, 93, 330, 210), 6.0f, Colour (0xff111213)); // preview
    return image;
}

juce::Image sequencerBackground (const EditorImages::Info& info)
{
    auto image = blank (info);
    Graphics g (image);
    drawGroove (g, x2 (4, 4, 971, 37), 12.0f);   // edit modes, rate, length, swing, clear
    drawGroove (g, x2 (4, 49, 92, 261), 12.0f);  // solo, mute and icon of each pad
    drawInset (g, x2 (97, 52, 874, 254), 6.0f, Colour (0xff111213)); // step grid
    // Row guides between the pads.
    g.setColour (Colour (0xff232426));
    // Seven lines separate eight pads. In panel pixels they are 30 apart, from y = 89 to 269, and
    // half a panel pixel high, which is one pixel in the picture.
    for (int r = 1; r < 8; ++r)
        g.fillRect (x2 (10, 59.0f + 30.0f * (float) r, 80, 0.5f));
    return image;
}

juce::Image picture (EditorImages::Picture p)
{
    // The size comes from the same table that main uses for the file name. A new picture needs its
    // own case here, since a value without one ends in an empty image.
    const auto& info = EditorImages::getInfo (p);
    using E = EditorImages;
    switch (p)
    {
        case E::headerBackground:         return headerBackground (info);
        case E::logo:                     return logo (info);
        case E::drumKitToggle:            return drumKitToggle (info);
        case E::generateKitPadPage:       return generateKit (info, true);
        case E::generateKitSequencerPage: return generateKit (info, false);
        case E::playToggle:               return playToggle (info);
        // One drawing serves both arrows; the lambda fixes the direction, as a pictogram takes
        // only the graphics context and the area.
        case E::previousArrow:            return threeStateIcon (info, [] (Graphics& g, Rect a) { drawTriangle (g, a, false); });
        case E::nextArrow:                return threeStateIcon (info, [] (Graphics& g, Rect a) { drawTriangle (g, a, true); });
        case E::savePreset:               return threeStateIcon (info, drawFloppy, 1.0f);
        case E::exportKit:                return threeStateIcon (info, drawExportTray, 1.0f);
        case E::settings:                 return threeStateIcon (info, drawGear, 1.0f);
        case E::padLockToggle:            return lockToggle (info);
        // Slightly thicker than the default ratio of 0.14, which makes the arrows heavier relative
        // to their size.
        case E::padGenerate:              return threeStateIcon (info, [] (Graphics& g, Rect a) { drawCircularArrows (g, a, 0.16f); }, 1.0f);
        case E::padSwapBadge:             return badge (info, "swap", drawSwapArrows);
        case E::padCopyBadge:             return badge (info, "copy", drawTwoSheets);
        case E::padStripBackground:       return padStripBackground (info);
        case E::padStripBrowserButton:    return padStripButton (info, "Browser", drawList);
        case E::padStripLoadButton:       return padStripButton (info, "Load Sample", drawLoadArrow);
        case E::padStripDragButton:       return padStripButton (info, "Drag Sample", drawDragOut);
        case E::generateIcon:
        {
            // A single state, so it is drawn once over the whole picture instead of through
            // threeStateIcon.
            auto image = blank (info);
            Graphics g (image);
            g.setColour (Colour (0xff292929));
            drawCircularArrows (g, Rect (0.0f, 0.0f, (float) info.width, (float) info.height), 0.15f);
            return image;
        }
        case E::sampleBrowserBackground:  return sampleBrowserBackground (info);
        case E::sampleBrowserSearchIcon:
        {
            auto image = blank (info);
            Graphics g (image);
            g.setColour (Colour (0xff82828b));
            drawMagnifier (g, Rect (0.0f, 0.0f, (float) info.width, (float) info.height));
            return image;
        }
        // Line thickness and inset are in pixels, so they are chosen for this picture; the preset
        // browser's close button uses 3 pixels and a larger inset.
        case E::sampleBrowserClose:       return threeStateIcon (info, [] (Graphics& g, Rect a) { drawChevronDown (g, a.reduced (1.0f, 0.5f), 2.0f); });
        case E::deleteButton:             return threeStateIcon (info, drawDelete, 1.0f);
        case E::presetBrowserBackground:  return presetBrowserBackground (info);
        case E::presetBrowserClose:       return threeStateIcon (info, [] (Graphics& g, Rect a) { drawChevronDown (g, a.reduced (2.0f, 2.5f), 3.0f); });
        case E::presetPlayToggle:         return presetPlayToggle (info);
        case E::favouriteToggle:          return favouriteToggle (info);
        case E::sequencerBackground:      return sequencerBackground (info);
        case E::folderReveal:             return threeStateIcon (info, drawRevealFolder, 1.0f);
        case E::dragToHost:
        {
            auto image = blank (info);
            Graphics g (image);
            g.setColour (Colour (0xffd3d3d6));
            drawDragOut (g, Rect (0.0f, 0.0f, (float) info.width, (float) info.height).reduced (1.0f));
            return image;
        }
        case E::numPictures:
        default: break;
    }
    return {};
}

juce::Image instrumentStrip (int instrument)
{
    const auto size = InstrumentIconSizes[instrument];
    juce::Image image (juce::Image::ARGB, size.width, size.height, true, juce::SoftwareImageType());
    Graphics g (image);
    // Nine rows: a neutral light one first, then one in each of the eight pad colours, which is
    // why the colour index is row - 1. A height that is not a multiple of nine leaves blank pixels
    // at the bottom.
    const int rowHeight = size.height / 9;
    for (int row = 0; row < 9; ++row)
    {
        g.setColour (row == 0 ? Colour (0xffe7e9ef) : Colour (PadColours[row - 1]));
        const Rect area (0.0f, (float) (row * rowHeight), (float) size.width, (float) rowHeight);
        instrumentPictograms[instrument] (g, area.reduced (1.0f));
    }
    return image;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    // Encodes into memory first, so a failed encoding returns before the existing file is touched.
    // Only a complete picture replaces it.
    juce::MemoryOutputStream out;
    juce::PNGImageFormat png;
    if (! png.writeImageToStream (image, out))
        return false;
    return file.replaceWithData (out.getData(), out.getDataSize());
}
} // namespace

int main (int argc, char** argv)
{
    // JUCE must be initialised before fonts and images are used, and this object must outlive
    // them, so it comes first in main.
    juce::ScopedJuceInitialiser_GUI juce;
    // Resolves "Montserrat" to the embedded face while drawing.
    LookAndFeel lookAndFeel;
    // Without the embedded face JUCE would fall back to another font and the lettering would
    // change without any error, so the tool stops before writing a file.
    if (LookAndFeel::getEmbeddedTypeface ("Montserrat") == nullptr)
    {
        std::cerr << "draw_pictures: the embedded fonts are missing; run cmake again after adding editor/fonts\n";
        return 1;
    }

    // A relative argument counts from the current folder; an absolute path is taken as it is.
    const juce::File folder = argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])
                                       : juce::File (PELMORA_SOURCE_DIR).getChildFile ("editor/images");
    // Succeeds when the folder already exists, so repeated runs overwrite the pictures in place.
    if (! folder.createDirectory())
    {
        std::cerr << "draw_pictures: cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    int failures = 0;
    // A failed picture is counted and the rest are still written. The cast relies on the enum
    // values running from 0 to numPictures - 1 without gaps.
    for (int i = 0; i < EditorImages::numPictures; ++i)
    {
        const auto p = (EditorImages::Picture) i;
        failures += writePng (picture (p), folder.getChildFile (EditorImages::getInfo (p).fileName)) ? 0 : 1;
    }
    // The same index picks the strip's size, its pictogram and its file name, so those three
    // tables must stay in step.
    for (int i = 0; i < 14; ++i)
        failures += writePng (instrumentStrip (i), folder.getChildFile (InstrumentIconFiles[i])) ? 0 : 1;

    if (failures > 0)
        std::cerr << "draw_pictures: " << failures << " pictures could not be written\n";
    // Any failure gives exit code 1, so a build step that runs the tool can stop there.
    return failures == 0 ? 0 : 1;
}
