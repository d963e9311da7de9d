// Our widget names match JUCE's; keep the juce namespace explicit here.
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include "LookAndFeel.h"
#include "EditorImages.h"
#include "FallbackTypeface.h"
#include "PlatformFonts.h"

namespace
{
// An embedded face that draws the characters it lacks from this platform's
// wide-coverage fonts (P8 still holds for every character it has).
juce::Typeface::Ptr loadEmbeddedTypeface (const char* fileName, const char* family)
{
    // The typeface keeps this pointer instead of a copy, which works because an embedded resource
    // stays in place while the program's code is loaded. A missing resource gives null, and
    // callers then fall back to the framework's fonts.
    int numBytes = 0;
    if (const char* data = EditorImages::findResource (fileName, numBytes))
        return new FallbackTypeface (family, "Regular", data, (size_t) numBytes, wideCoverageFontFiles());
    return nullptr;
}
} // namespace

juce::Typeface::Ptr LookAndFeel::getEmbeddedTypeface (const juce::String& family)
{
    // Built once and kept for the whole process: the framework's typeface cache may
    // still hold them after the last look and feel is gone.
    static const juce::Typeface::Ptr montserrat = loadEmbeddedTypeface ("Montserrat-Regular.ttf", "Montserrat");
    // Both faces are created on the first call, whichever family it asks for.
    static const juce::Typeface::Ptr roboto = loadEmbeddedTypeface ("Roboto-Regular.ttf", "Roboto");

    if (family.equalsIgnoreCase ("Montserrat"))
        return montserrat;
    if (family.equalsIgnoreCase ("Roboto"))
        return roboto;
    // Null means either an unknown family or, from the returns above, a face whose resource is
    // missing. Callers treat both alike.
    return nullptr;
}

juce::Font LookAndFeel::makeFont (const juce::String& family, float height)
{
    // The font carries only a name. The framework asks the default look and feel for the face, so
    // the name reaches the embedded font through getTypefaceForFont.
    return juce::Font (family, "Regular", height);
}

juce::Font LookAndFeel::getStandardFont()
{
    return makeFont ("Montserrat", 13.5f);
}

LookAndFeel::LookAndFeel()
{
    // Changing the scheme in place does not recompute the colours that the base class's
    // constructor has already set by id, so the table below sets those one by one.
    auto& scheme = getCurrentColourScheme();
    scheme.setUIColour (ColourScheme::windowBackground, juce::Colour (0xff151617));
    scheme.setUIColour (ColourScheme::widgetBackground, juce::Colour (0xff151617));
    scheme.setUIColour (ColourScheme::outline, juce::Colour (0xff151617));
    scheme.setUIColour (ColourScheme::defaultText, juce::Colour (0xff82828b));
    scheme.setUIColour (ColourScheme::highlightedText, juce::Colour (0xffffffff));

    // Values are ARGB with alpha first: 0x33ffffff is white at 51/255, or 20 percent, and a
    // leading 00 makes the colour invisible, which is how several outlines are switched off. Ids
    // not listed keep the base class's colour.
    static const std::pair<int, juce::uint32> colourIds[] = {
        { juce::DocumentWindow::textColourId, 0xa1ffffff },
        { juce::ResizableWindow::backgroundColourId, 0xff292a2c },
        { juce::AlertWindow::backgroundColourId, 0xff292a2c },
        { juce::AlertWindow::outlineColourId, 0x00000000 },
        { juce::AlertWindow::textColourId, 0xffb6b6bd },
        { juce::Slider::backgroundColourId, 0xff16181b },
        { juce::Slider::thumbColourId, 0xffe7e9ef },
        { juce::Slider::trackColourId, 0xff7a7d8b },
        { juce::Slider::textBoxTextColourId, 0xff82828b },
        { juce::Slider::textBoxBackgroundColourId, 0x00000000 },
        { juce::Slider::textBoxHighlightColourId, 0xff7a7d8b },
        { juce::Slider::textBoxOutlineColourId, 0x00000000 },
        { juce::BubbleComponent::backgroundColourId, 0xff404145 },
        { juce::BubbleComponent::outlineColourId, 0x00000000 },
        { juce::PopupMenu::backgroundColourId, 0xff404145 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xff515257 },
        { juce::PopupMenu::textColourId, 0xffd3d3d6 },
        { juce::PopupMenu::highlightedTextColourId, 0xffd3d3d6 },
        { juce::Label::backgroundColourId, 0x00ffffff },
        { juce::Label::textColourId, 0xffb6b6bd },
        { juce::Label::outlineColourId, 0x00ffffff },
        { juce::ComboBox::textColourId, 0xff82828b },
        { juce::ComboBox::backgroundColourId, 0xff18191b },
        { juce::ComboBox::outlineColourId, 0x33ffffff },
        { juce::ComboBox::buttonColourId, 0xff18191b },
        { juce::ComboBox::arrowColourId, 0xffd9d9d9 },
        { juce::ComboBox::focusedOutlineColourId, 0x00ffffff },
        { juce::ToggleButton::textColourId, 0xffb6b6bd },
        { juce::TextButton::buttonColourId, 0xff3f4043 },
        { juce::TextButton::textColourOffId, 0xffd3d3d6 },
        { juce::TextButton::textColourOnId, 0xffffffff },
        { juce::TextEditor::backgroundColourId, 0xff18191b },
        { juce::TextEditor::textColourId, 0xff82828b },
        { juce::TextEditor::highlightColourId, 0xff7a7d8b },
        { juce::CaretComponent::caretColourId, 0xff82828b },
        { juce::TreeView::selectedItemBackgroundColourId, 0xff515257 },
        { juce::ListBox::backgroundColourId, 0x00000000 },
        { juce::ListBox::outlineColourId, 0x00000000 },
        { juce::TableHeaderComponent::textColourId, 0xffb6b6bd },
        { juce::TableHeaderComponent::backgroundColourId, 0x00ffffff },
        { juce::TableHeaderComponent::outlineColourId, 0x00ffffff },
        { juce::ScrollBar::thumbColourId, 0xffb6b6bd },
        { juce::ScrollBar::trackColourId, 0xff1c1d1e },
    };
    for (const auto& [id, argb] : colourIds)
        setColour (id, juce::Colour (argb));

    // The embedded face, so text draws even where Montserrat is not installed.
    auto sans = getEmbeddedTypeface ("Montserrat");
    // Without the embedded font the system's choice for the standard font takes its place, so the
    // default sans-serif face is still set.
    if (sans == nullptr)
        sans = juce::Font::getDefaultTypefaceForFont (getStandardFont());
    setDefaultSansSerifTypeface (sans);

    // The latest instance constructed becomes the default for the whole process, and fonts are
    // resolved through it.
    juce::LookAndFeel::setDefaultLookAndFeel (this);
}

LookAndFeel::~LookAndFeel()
{
    // Only the current default withdraws itself. If another instance has taken over since,
    // resetting here would remove that one; if this one stayed registered, the framework would
    // keep a pointer to a destroyed object.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == this)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

juce::Typeface::Ptr LookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // The default sans-serif name is a placeholder and not a family, so it needs its own test
    // before the lookup by family. If the embedded face is missing, the base class answers, using
    // the face set in the constructor for the placeholder.
    const auto name = font.getTypefaceName();
    if (name == juce::Font::getDefaultSansSerifFontName())
        if (auto face = getEmbeddedTypeface ("Montserrat"))
            return face;
    if (auto face = getEmbeddedTypeface (name))
        return face;
    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

bool LookAndFeel::isVerticalSliderStyle (juce::Slider::SliderStyle s)
{
    // Rotary and button styles are in neither this group nor the horizontal one, so a false result
    // here does not mean horizontal.
    return s == juce::Slider::LinearVertical || s == juce::Slider::LinearBarVertical
        || s == juce::Slider::TwoValueVertical || s == juce::Slider::ThreeValueVertical;
}

bool LookAndFeel::isHorizontalSliderStyle (juce::Slider::SliderStyle s)
{
    return s == juce::Slider::LinearHorizontal || s == juce::Slider::LinearBar
        || s == juce::Slider::TwoValueHorizontal || s == juce::Slider::ThreeValueHorizontal;
}

//==============================================================================
void LookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                                 bool vertical, int thumbStart, int thumbSize, bool, bool)
{
    g.fillAll (bar.findColour (juce::ScrollBar::backgroundColourId));

    // Bars thicker than 15 pixels get one pixel of extra margin. At a width of 16 the slot indent
    // is 1 and the thumb indent 2, so the thumb is 12 wide with a radius of 6; at 10 they are 0
    // and 1, and the thumb is 8 wide with a radius of 4.
    const float slotIndent = juce::jmin (width, height) > 15 ? 1.0f : 0.0f;
    const float thumbIndent = slotIndent + 1.0f;
    const float fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;

    juce::Path slot, thumb;
    juce::Point<float> g1, g2, g3, g4;
    if (vertical)
    {
        slot.addRoundedRectangle (fx + slotIndent + 1.0f, fy + slotIndent,
                                  fw - 2.0f * slotIndent - 2.0f, fh - 2.0f * slotIndent,
                                  (fw - 2.0f * slotIndent) * 0.5f);
        // With no thumb to show the path stays empty, and the later fills and the stroke draw
        // nothing.
        if (thumbSize > 0)
            thumb.addRoundedRectangle (fx + thumbIndent, (float) thumbStart + thumbIndent,
                                       fw - 2.0f * thumbIndent, (float) thumbSize - 2.0f * thumbIndent,
                                       (fw - 2.0f * thumbIndent) * 0.5f);
        // Both gradients run across the bar, not along it. For a width of 20 the track gradient
        // goes from 0 to 14 and the shading from 12 to 20. The other coordinate does not matter,
        // as the colour changes in one direction only.
        g1 = { fx, 0.0f };
        g2 = { fx + fw * 0.7f, 0.0f };
        g3 = { fx + fw * 0.6f, 0.0f };
        g4 = { fx + fw, 0.0f };
    }
    else
    {
        slot.addRoundedRectangle (fx + slotIndent, fy + slotIndent + 1.0f,
                                  fw - 2.0f * slotIndent, fh - 2.0f * slotIndent - 2.0f,
                                  (fh - 2.0f * slotIndent) * 0.5f);
        if (thumbSize > 0)
            thumb.addRoundedRectangle ((float) thumbStart + thumbIndent, fy + thumbIndent,
                                       (float) thumbSize - 2.0f * thumbIndent, fh - 2.0f * thumbIndent,
                                       (fh - 2.0f * thumbIndent) * 0.5f);
        g1 = { 0.0f, fy };
        g2 = { 0.0f, fy + fh * 0.7f };
        g3 = { 0.0f, fy + fh * 0.6f };
        g4 = { 0.0f, fy + fh };
    }

    const auto thumbColour = bar.findColour (juce::ScrollBar::thumbColourId);
    juce::Colour track1, track2;
    if (bar.isColourSpecified (juce::ScrollBar::trackColourId) || isColourSpecified (juce::ScrollBar::trackColourId))
    {
        // The constructor sets a track colour, so this is the usual branch, and equal ends make
        // the first gradient a flat fill.
        track1 = track2 = bar.findColour (juce::ScrollBar::trackColourId);
    }
    else
    {
        // With no track colour set, the track is the thumb's colour under black at about 27
        // percent on one side and 10 percent on the other.
        track1 = thumbColour.overlaidWith (juce::Colour (0x44000000));
        track2 = thumbColour.overlaidWith (juce::Colour (0x19000000));
    }

    g.setGradientFill (juce::ColourGradient (track1, g1, track2, g2, false));
    g.fillPath (slot);

    // A second pass over the same slot darkens its far side, from clear at 60 percent of the
    // thickness to about 10 percent black at the edge.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x00000000), g3, juce::Colour (0x19000000), g4, false));
    g.fillPath (slot);

    g.setColour (thumbColour);
    g.fillPath (thumb);

    {
        // The clip keeps this shading to the far half of the thumb. It must end with the block, or
        // the outline below would be cut in half too.
        juce::Graphics::ScopedSaveState state (g);
        if (vertical)
            g.reduceClipRegion (x + width / 2, y, width, height);
        else
            g.reduceClipRegion (x, y + height / 2, width, height);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x10000000), g3, juce::Colour (0x00000000), g4, false));
        g.fillPath (thumb);
    }

    g.setColour (juce::Colour (0x4c000000));
    g.strokePath (thumb, juce::PathStrokeType (0.4f));
}

//==============================================================================
void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& background,
                                        bool highlighted, bool down)
{
    const float corner = getButtonCornerSize (button.getHeight());
    // A one-pixel line is centred on its path, so the half-pixel inset keeps the whole outline
    // inside the button.
    const auto bounds = button.getLocalBounds().toFloat().reduced (0.5f, 0.5f);

    // Focus shows as stronger saturation and a disabled button as half opacity. Both are applied
    // before the pressed or hover contrast, so the states combine.
    auto base = background.withMultipliedSaturation (button.hasKeyboardFocus (true) ? 1.3f : 0.9f)
                          .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f);
    // A pressed button is usually hovered too, so the stronger pressed contrast is tested first.
    if (down)
        base = base.contrasting (0.2f);
    else if (highlighted)
        base = base.contrasting (0.05f);

    const bool left = button.isConnectedOnLeft(), right = button.isConnectedOnRight();
    const bool top = button.isConnectedOnTop(), bottom = button.isConnectedOnBottom();
    const auto outline = button.findColour (juce::ComboBox::outlineColourId);

    // A corner stays round only if neither of its two sides touches a neighbour. A button
    // connected on the left gets square left corners and round right ones, so a row of buttons
    // reads as one shape.
    if (left || right || top || bottom)
    {
        juce::Path path;
        path.addRoundedRectangle (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(),
                                  corner, corner,
                                  ! (left || top), ! (right || top), ! (left || bottom), ! (right || bottom));
        g.setColour (base);
        g.fillPath (path);
        g.setColour (outline);
        g.strokePath (path, juce::PathStrokeType (1.0f));
    }
    else
    {
        g.setColour (base);
        g.fillRoundedRectangle (bounds, corner);
        g.setColour (outline);
        g.drawRoundedRectangle (bounds, corner, 1.0f);
    }
}

juce::Font LookAndFeel::getTextButtonFont (juce::TextButton& button, int)
{
    // This runs on every paint through drawButtonText, so the hand cursor is set again each time.
    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    return getStandardFont();
}

void LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool)
{
    const auto font = getTextButtonFont (button, button.getHeight());
    g.setFont (font);
    // Hovering gives the same bright text as being toggled on; a disabled button shows either
    // colour at half opacity.
    g.setColour (button.findColour (button.getToggleState() || highlighted ? juce::TextButton::textColourOnId
                                                                          : juce::TextButton::textColourOffId)
                     .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));

    const int height = button.getHeight(), width = button.getWidth();
    // For a button of 92 by 29, yIndent is min(4, 9) = 4, cornerSize 14 and fontHeight round(8.1)
    // = 8. Each side indent is min(8, 2 + 14 / 2) = 8, which leaves 76 by 21 for the text. A
    // connected side has no round corner to avoid, so its indent falls to 2 + 14 / 4 = 5.
    const int yIndent = juce::jmin (4, juce::roundToInt ((float) height * 0.3f));
    const int cornerSize = juce::jmin (height, width) / 2;
    const int fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    const int leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const int textWidth = width - leftIndent - rightIndent;

    // A button narrower than its indents gets no text. Otherwise the text may wrap to two lines
    // before it is squeezed.
    if (textWidth > 0)
        g.drawFittedText (button.getButtonText(), leftIndent, yIndent, textWidth, height - yIndent * 2,
                          juce::Justification::centred, 2);
}

//==============================================================================
void LookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    // The radius is half of 29, so a field 29 pixels high has fully round ends.
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 14.5f);
}

// The empty body replaces the framework's rectangular outline, which would not follow the rounded
// background.
void LookAndFeel::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) {}

//==============================================================================
void LookAndFeel::drawTreeviewPlusMinusBox (juce::Graphics& g, const juce::Rectangle<float>& area,
                                            juce::Colour, bool isOpen, bool isMouseOver)
{
    juce::Path triangle;
    // The corners are in unit coordinates. Open gives (0,0), (1,0), (0.5,1), pointing down; closed
    // gives (0,0), (1,0.5), (0,1), pointing right.
    triangle.addTriangle (0.0f, 0.0f, 1.0f, isOpen ? 0.0f : 0.5f, isOpen ? 0.5f : 0.0f, 1.0f);

    // For an area of 15 by 20 the open triangle is 8 by 4 and the closed one 6 by 5, so each is
    // longer across its base than towards its tip. The extra 4 moves both to the right, and jmax
    // keeps a low row from giving a negative size.
    const float dx = isOpen ? 3.5f : 4.5f;
    const float dy = area.getHeight() * 0.25f + (isOpen ? 3.0f : 2.5f);
    const juce::Rectangle<float> target (area.getX() + dx + 4.0f, area.getY() + dy,
                                         juce::jmax (0.0f, area.getWidth() - 2.0f * dx),
                                         juce::jmax (0.0f, area.getHeight() - 2.0f * dy));

    g.setColour (juce::Colour (isMouseOver ? 0xffffffff : 0xffcecfd3));
    // Passing false lets the triangle stretch to the target instead of keeping its proportions.
    g.fillPath (triangle, triangle.getTransformToScaleToFit (target, false));
}

int LookAndFeel::getTreeViewIndentSize (juce::TreeView&) { return 15; }

//==============================================================================
juce::Array<int> LookAndFeel::getWidthsForTextButtons (juce::AlertWindow&, const juce::Array<juce::TextButton*>& buttons)
{
    juce::Array<int> widths;
    // The framework reads one width per button, so the array must be as long as the list. The
    // width ignores the text; drawButtonText fits a long label into it.
    for (int i = 0; i < buttons.size(); ++i)
        widths.add (92);
    return widths;
}

int LookAndFeel::getAlertWindowButtonHeight() { return 29; }
juce::Font LookAndFeel::getAlertWindowFont() { return getStandardFont(); }

//==============================================================================
void LookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int, int)
{
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
}

void LookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                     bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                     bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                                     const juce::Drawable* icon, const juce::Colour* textColourToUse)
{
    if (isSeparator)
    {
        auto r = area.reduced (5, 0);
        // Centres a one-pixel line: at a height of 9, round(4.5 - 0.5) = 4 pixels are removed
        // above it and 4 remain below.
        r.removeFromTop (juce::roundToInt ((float) r.getHeight() * 0.5f - 0.5f));
        g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha ((juce::uint8) 0x4c));
        g.fillRect (r.removeFromTop (1));
        // A separator has no text, icon or shortcut, so nothing below applies to it.
        return;
    }

    // A colour given by the item replaces the theme's, but only while the item is not highlighted.
    const auto textColour = textColourToUse != nullptr ? *textColourToUse : findColour (juce::PopupMenu::textColourId);
    auto r = area.reduced (1);
    juce::Colour colour;

    // An inactive item gets no highlight under the mouse and falls to the dimmed branch.
    if (isHighlighted && isActive)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
        colour = findColour (juce::PopupMenu::highlightedTextColourId);
    }
    else
    {
        colour = textColour.withMultipliedAlpha (isActive ? 1.0f : 0.5f);
    }

    // A ticked item is marked by its colour alone.
    if (isTicked)
        colour = juce::Colour (0xffde7849);
    // The tick colour has replaced both the highlighted and the dimmed colour by now. What is set
    // here also paints the arrow, the text and the shortcut.
    g.setColour (colour);

    // The side margin is a twentieth of the width up to 5 pixels: 3 at a width of 60, and 5 from
    // 100 on.
    r.reduce (juce::jmin (5, area.getWidth() / 20), 0);

    auto font = getPopupMenuFont();
    // An item 22 high leaves 20 after the inset and allows 15.4, so the 13.5 font fits. At 16 high
    // the limit is 14 / 1.3, about 10.8, and the font shrinks to it.
    const float maxFontHeight = (float) r.getHeight() / 1.3f;
    if (font.getHeight() > maxFontHeight)
        font.setHeight (maxFontHeight);
    g.setFont (font);

    // The column is taken even when there is no icon, so the text of items without pictures lines
    // up.
    const auto iconArea = r.removeFromLeft (juce::roundToInt (maxFontHeight));

    // Only image drawables are painted; the cast gives null for a missing icon or another kind of
    // drawable, and the column stays blank.
    if (auto* picture = dynamic_cast<const juce::DrawableImage*> (icon))
    {
        const auto image = picture->getImage();
        const int w = image.getWidth(), h = image.getHeight();
        // The picture is drawn at half its pixel size, centred in the column and in the row, with
        // the added 1 rounding an odd remainder up.
        g.drawImage (image,
                     iconArea.getX() + (iconArea.getWidth() - w / 2 + 1) / 2,
                     r.getY() + (r.getHeight() - h / 2 + 1) / 2,
                     w / 2, h / 2, 0, 0, w, h);
        r.removeFromLeft (juce::roundToInt (maxFontHeight * 0.5f));
    }

    if (hasSubMenu)
    {
        // The arrow's size comes from the full menu font, not from one shrunk to a low row.
        const float arrowH = 0.6f * getPopupMenuFont().getAscent();
        // Cutting the arrow's strip off the right first keeps the text and the shortcut clear of
        // it.
        const float x = (float) r.removeFromRight ((int) arrowH).getX();
        const float centre = (float) r.getCentreY();

        juce::Path path;
        path.startNewSubPath (x, centre - arrowH * 0.5f);
        path.lineTo (x + arrowH * 0.6f, centre);
        path.lineTo (x, centre + arrowH * 0.5f);
        g.strokePath (path, juce::PathStrokeType (2.0f));
    }

    r.removeFromRight (3);
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        // A copy is shrunk, starting from the height already limited to the row: 13.5 becomes
        // about 10.1.
        auto small = font;
        small.setHeight (small.getHeight() * 0.75f);
        small.setHorizontalScale (0.95f);
        g.setFont (small);
        g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

juce::Font LookAndFeel::getPopupMenuFont() { return getStandardFont(); }

//==============================================================================
void LookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    // Inside a property panel the box fills a row, so it is drawn with square corners there.
    const float corner = box.findParentComponentOfClass<juce::ChoicePropertyComponent>() != nullptr ? 0.0f : 14.5f;
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, corner);

    const float cx = (float) (width - 13), cy = (float) (height / 2 + 1);
    // The sign turns the triangle over. For a box of 100 by 29 the centre is (87, 15): closed, the
    // base is at y 13 and the tip at 17, pointing down; with the list open they swap and it points
    // up.
    const float s = box.isPopupActive() ? 2.0f : -2.0f;
    juce::Path chevron;
    chevron.addTriangle (cx - 4.0f, cy + s, cx + 4.0f, cy + s, cx, cy - s);

    // The first child is the box's text label. It covers most of the box, and the mouse over it
    // does not count as being over the box itself, so both are asked.
    auto* text = box.getNumChildComponents() > 0 ? box.getChildComponent (0) : nullptr;
    const bool hovered = box.isMouseOver() || (text != nullptr && text->isMouseOver());
    if (box.isEnabled() && hovered)
        g.setColour (juce::Colours::white);
    else
        g.setColour (box.findColour (juce::ComboBox::arrowColourId).withAlpha (box.isEnabled() ? 0.9f : 0.2f));
    g.fillPath (chevron);
}

juce::Font LookAndFeel::getComboBoxFont (juce::ComboBox&) { return getStandardFont(); }

void LookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label ends 21 pixels before the right edge, and the arrow starts 17 before it, so the
    // text never runs under the arrow.
    label.setBounds (4, 1, box.getWidth() - 25, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
    // The label lies over the box and receives the mouse, so it needs its own copy of the help
    // text and the cursor. A help text changed later reaches it at the next layout.
    label.setHelpText (box.getHelpText());
    label.setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

//==============================================================================
void LookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    // During editing the text editor shows the text, so drawing it here too would show it twice.
    if (! label.isBeingEdited())
    {
        const float alpha = label.isEnabled() ? 1.0f : 0.5f;
        const auto font = getLabelFont (label);

        auto* parent = label.getParentComponent();
        // The casts give false for a label without a parent, so the test below reaches parent only
        // when it is not null.
        const bool inControl = dynamic_cast<juce::ComboBox*> (parent) != nullptr
                            || dynamic_cast<juce::Slider*> (parent) != nullptr;
        // The text of a combo box or slider lights up when the mouse is over either the label or
        // the control around it. Other labels do not react.
        if (inControl && (label.isMouseOver() || parent->isMouseOver()) && parent->isEnabled())
            g.setColour (juce::Colours::white);
        else
            g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
        g.setFont (font);

        const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds());
        // As many lines as fit are allowed: a height of 40 with a 13.5 font gives 2. jmax keeps
        // one line when the area is lower than the font.
        g.drawFittedText (label.getText(), area, label.getJustificationType(),
                          juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())),
                          label.getMinimumHorizontalScale());

        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }

    g.drawRect (label.getLocalBounds());
}

juce::Font LookAndFeel::getLabelFont (juce::Label& label)
{
    // A plain 15-point font is what a new label starts with, so it is taken to mean that no font
    // was chosen. A label that asks for exactly that font is therefore replaced as well; any other
    // font is kept.
    if (label.getFont() == juce::Font (15.0f))
        return makeFont ("Montserrat", dynamic_cast<juce::Slider*> (label.getParentComponent()) != nullptr ? 13.5f : 16.0f);
    return label.getFont();
}

//==============================================================================
void LookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                    float sliderPos, float minSliderPos, float maxSliderPos,
                                    juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Bar styles get only the rounded background. Their value is shown by the text box, so no
    // track or thumb is drawn.
    if (style == juce::Slider::LinearBar || style == juce::Slider::LinearBarVertical)
    {
        g.setColour (slider.findColour (juce::Slider::backgroundColourId));
        g.fillRoundedRectangle (slider.getLocalBounds().toFloat(), 14.5f);
        return;
    }

    const bool horizontal = style == juce::Slider::LinearHorizontal || style == juce::Slider::TwoValueHorizontal
                         || style == juce::Slider::ThreeValueHorizontal;
    const bool twoValue = style == juce::Slider::TwoValueHorizontal || style == juce::Slider::TwoValueVertical;
    const bool threeValue = style == juce::Slider::ThreeValueHorizontal || style == juce::Slider::ThreeValueVertical;
    const float fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;

    // The track is 3 pixels thick, or a quarter of the slider's breadth when that is less: a
    // horizontal slider 8 high gets 2.
    const float trackWidth = juce::jmin (3.0f, horizontal ? fh * 0.25f : fw * 0.25f);
    // The start is the end with the lowest value, left or bottom. A vertical track therefore runs
    // upwards, against the y axis.
    const juce::Point<float> start (horizontal ? fx : fx + fw * 0.5f, horizontal ? fy + fh * 0.5f : fy + fh);
    const juce::Point<float> end (horizontal ? fx + fw : start.x, horizontal ? start.y : fy);
    const juce::PathStrokeType stroke (trackWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path background;
    background.startNewSubPath (start);
    background.lineTo (end);
    g.setColour (slider.findColour (juce::Slider::backgroundColourId));
    g.strokePath (background, stroke);

    auto pointAt = [&] (float pos, bool fromOrigin) -> juce::Point<float>
    {
        if (fromOrigin) // one-value styles: offset by the track position
            return horizontal ? juce::Point<float> (pos, fy + fh * 0.5f) : juce::Point<float> (fx + fw * 0.5f, pos);
        return horizontal ? juce::Point<float> (pos, fh * 0.5f) : juce::Point<float> (fw * 0.5f, pos); // as the framework places them
    };

    juce::Point<float> minPoint, maxPoint, valuePoint;
    if (twoValue || threeValue)
    {
        minPoint = pointAt (minSliderPos, false);
        maxPoint = pointAt (maxSliderPos, false);
        valuePoint = pointAt (sliderPos, false);
    }
    else
    {
        // A slider with one value is filled from the start of the track to the thumb.
        minPoint = start;
        maxPoint = valuePoint = pointAt (sliderPos, true);
    }

    juce::Path valueTrack;
    valueTrack.startNewSubPath (minPoint);
    // With three values the fill runs from the minimum to the current value and stops at the
    // thumb; with two it spans the whole range.
    valueTrack.lineTo (threeValue ? valuePoint : maxPoint);
    g.setColour (slider.findColour (juce::Slider::trackColourId));
    g.strokePath (valueTrack, stroke);

    const auto thumbColour = slider.findColour (juce::Slider::thumbColourId);
    // A two-value slider has no current value to mark, only the two pointers below.
    if (! twoValue)
    {
        // The number from getSliderThumbRadius is used as the full width of the circle here, so
        // the thumb is 16 pixels across.
        const auto diameter = (float) getSliderThumbRadius (slider);
        g.setColour (thumbColour);
        g.fillEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (valuePoint));
    }

    if (twoValue || threeValue)
    {
        // With a 3-pixel track the pointers are 6 wide, and moving them back by 3 centres them on
        // their value. A slider 20 high, with its centre at 10, has the minimum pointer from y 4
        // to 10 and the maximum from 10 to 16, so both stay visible when the values meet. The
        // clamps hold them inside a narrow slider.
        const float sr = juce::jmin (trackWidth, (horizontal ? fh : fw) * 0.4f);
        const float size = trackWidth * 2.0f;
        if (horizontal)
        {
            drawPointer (g, minSliderPos - sr, juce::jmax (0.0f, fy + fh * 0.5f - size), size, thumbColour, 2);
            drawPointer (g, maxSliderPos - trackWidth, juce::jmin (fy + fh - size, fy + fh * 0.5f), size, thumbColour, 4);
        }
        else
        {
            // The same layout turned: the minimum goes left of the track and the maximum right of
            // it.
            drawPointer (g, juce::jmax (0.0f, fx + fw * 0.5f - size), minSliderPos - trackWidth, size, thumbColour, 1);
            drawPointer (g, juce::jmin (fx + fw - size, fx + fw * 0.5f), maxSliderPos - sr, size, thumbColour, 3);
        }
    }
}

int LookAndFeel::getSliderThumbRadius (juce::Slider&) { return 16; }

juce::Label* LookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);
    label->setHelpText (slider.getHelpText());
    // The label makes a new text editor for each edit, so these settings have to be applied
    // whenever one opens. The label owns this function, so the captured pointer cannot outlive it.
    label->onEditorShow = [label]
    {
        if (auto* editor = label->getCurrentTextEditor())
        {
            editor->setIndents (4, 6);
            // At most seven characters can be typed, digits and a point only, so neither a minus
            // sign nor a unit can be entered.
            editor->setInputRestrictions (7, "0123456789.");
            editor->setJustification (juce::Justification (juce::Justification::horizontallyCentred
                                                           | juce::Justification::top));
        }
    };
    return label;
}

juce::Font LookAndFeel::getSliderPopupFont (juce::Slider&) { return getStandardFont(); }

int LookAndFeel::getSliderPopupPlacement (juce::Slider& slider)
{
    // The value bubble opens to the side of the slider's travel, so it does not cover the track.
    // Rotary and button styles use the second case.
    if (isVerticalSliderStyle (slider.getSliderStyle()))
        return juce::BubbleComponent::left | juce::BubbleComponent::right;
    return juce::BubbleComponent::above | juce::BubbleComponent::below;
}

//==============================================================================
void LookAndFeel::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header,
                                         const juce::String& columnName, int, int width, int height,
                                         bool isMouseOver, bool, int columnFlags)
{
    const auto font = makeFont ("Montserrat", 16.0f);
    g.setFont (font);
    g.setColour (isMouseOver ? juce::Colours::white : header.findColour (juce::TableHeaderComponent::textColourId));

    const bool forwards = (columnFlags & juce::TableHeaderComponent::sortedForwards) != 0;
    const bool backwards = (columnFlags & juce::TableHeaderComponent::sortedBackwards) != 0;
    // A column that is not sorted carries neither flag and gets no triangle.
    if (forwards || backwards)
    {
        // The triangle follows the text, which starts at 0: for a name 50 wide it spans 54 to 62
        // with its tip at 58. Forwards puts the base below and the tip above, pointing up;
        // backwards turns it over. The width is rounded up so the gap is never under 4 pixels.
        const float tw = (float) (int) std::ceil (font.getStringWidthFloat (columnName));
        const float o = forwards ? 2.0f : -2.0f;
        const float cy = (float) (height / 2 + 1);
        juce::Path triangle;
        triangle.addTriangle (tw + 4.0f, cy + o, tw + 12.0f, cy + o, tw + 8.0f, cy - o);
        g.fillPath (triangle);
    }

    g.drawFittedText (columnName, 0, 0, width, height, juce::Justification::centredLeft, 1, 0.0f);
}
