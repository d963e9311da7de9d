// Pictures, fonts and the look and feel's drawing, probed on small renders.
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "EditorImages.h"
#include "FallbackTypeface.h"
#include "InstrumentIcons.h"
#include "LookAndFeel.h"
#include "Snapshots.h"

namespace
{
// The image starts fully transparent, so in the tests below a pixel with alpha above zero is one
// that something drew. The software image type keeps the pixels in ordinary memory, where
// getPixelAt can read back what a Graphics has just written.
juce::Image blankImage (int w, int h)
{
    return juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
}

using editor_testing::snapshot;

// A strip stacks its states as rows of equal height, and this compares rows a and b pixel by
// pixel. The row height is an integer division, so a strip 190 pixels high with 9 rows gives rows
// of 21 and its last pixel line takes no part.
bool rowsEqual (const juce::Image& image, int rows, int a, int b)
{
    const int h = image.getHeight() / rows;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, a * h + y) != image.getPixelAt (x, b * h + y))
                return false;
    return true;
}

// Any alpha above zero counts, so one faint edge pixel is enough to call the row drawn. Rows are
// numbered from 0, and the row height is rounded down as in rowsEqual.
bool rowHasInk (const juce::Image& image, int rows, int row)
{
    const int h = image.getHeight() / rows;
    for (int y = row * h; y < (row + 1) * h; ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
                return true;
    return false;
}

} // namespace

// Sizes and rows every user of the pictures relies on.
TEST (EditorImages, EveryPictureHasItsSizeAndDistinctRows)
{
    ::LookAndFeel laf;
    // The height h is that of the whole strip, not of one row: a toggle 232 pixels high with 4
    // rows shows 58 pixels per state.
    struct Expected { EditorImages::Picture picture; int w, h, rows; };
    const Expected table[] = {
        { EditorImages::headerBackground, 2000, 131, 1 }, { EditorImages::logo, 285, 57, 1 },
        { EditorImages::drumKitToggle, 184, 232, 4 }, { EditorImages::generateKitPadPage, 50, 150, 3 },
        { EditorImages::generateKitSequencerPage, 50, 150, 3 }, { EditorImages::playToggle, 58, 232, 4 },
        { EditorImages::previousArrow, 19, 57, 3 }, { EditorImages::nextArrow, 19, 57, 3 },
        { EditorImages::savePreset, 26, 78, 3 }, { EditorImages::exportKit, 28, 93, 3 },
        { EditorImages::settings, 30, 93, 3 }, { EditorImages::padLockToggle, 20, 112, 4 },
        { EditorImages::padGenerate, 24, 66, 3 }, { EditorImages::padSwapBadge, 79, 27, 1 },
        { EditorImages::padCopyBadge, 79, 27, 1 }, { EditorImages::padStripBackground, 1958, 628, 1 },
        { EditorImages::padStripBrowserButton, 247, 174, 3 }, { EditorImages::padStripLoadButton, 248, 174, 3 },
        { EditorImages::padStripDragButton, 248, 174, 3 }, { EditorImages::generateIcon, 24, 22, 1 },
        { EditorImages::sampleBrowserBackground, 820, 669, 1 }, { EditorImages::sampleBrowserSearchIcon, 15, 15, 1 },
        { EditorImages::sampleBrowserClose, 13, 24, 3 }, { EditorImages::deleteButton, 22, 66, 3 },
        { EditorImages::presetBrowserBackground, 1958, 628, 1 }, { EditorImages::presetBrowserClose, 25, 45, 3 },
        { EditorImages::presetPlayToggle, 36, 144, 4 }, { EditorImages::favouriteToggle, 22, 80, 4 },
        { EditorImages::sequencerBackground, 1958, 628, 1 }, { EditorImages::folderReveal, 27, 60, 3 },
        { EditorImages::dragToHost, 21, 20, 1 },
    };
    // A picture added to the enum without an entry in this table makes the counts differ and stops
    // the test here.
    ASSERT_EQ ((int) std::size (table), (int) EditorImages::numPictures);

    for (const auto& e : table)
    {
        // The trace adds the file name to each failure inside the loop, which would otherwise show
        // just the numbers.
        SCOPED_TRACE (EditorImages::getInfo (e.picture).fileName);
        const auto image = EditorImages::get (e.picture);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), e.w);
        EXPECT_EQ (image.getHeight(), e.h);
        EXPECT_EQ (EditorImages::getInfo (e.picture).rows, e.rows);
        // Decoded once: a second request is the same shared image.
        EXPECT_TRUE (EditorImages::get (e.picture) == image);
        // Each row must hold ink and differ from the rows after it, so two states of a control
        // cannot look the same. Four rows give six comparisons; a picture with one row gets the
        // ink check alone.
        for (int a = 0; a < e.rows; ++a)
        {
            EXPECT_TRUE (rowHasInk (image, e.rows, a)) << "row " << a << " is empty";
            for (int b = a + 1; b < e.rows; ++b)
                EXPECT_FALSE (rowsEqual (image, e.rows, a, b)) << "rows " << a << " and " << b << " are identical";
        }
    }

    // Width and height of the strips, in the index order of InstrumentIconFiles. A strip holds
    // nine rows, and some heights leave a remainder: 208 / 9 gives rows of 23 and one spare line
    // at the bottom.
    const int iconSizes[14][2] = { { 27, 225 }, { 22, 198 }, { 26, 216 }, { 26, 234 }, { 28, 252 }, { 24, 234 }, { 16, 252 },
                                   { 26, 198 }, { 29, 190 }, { 29, 208 }, { 18, 235 }, { 30, 253 }, { 24, 216 }, { 19, 189 } };
    for (int i = 0; i < 14; ++i)
    {
        SCOPED_TRACE (InstrumentIconFiles[i]);
        const auto strip = getInstrumentIconStrip (i);
        // The size checks are assertions because the row comparisons below derive their
        // coordinates from the size and would mean nothing on a wrong one.
        ASSERT_EQ (strip.getWidth(), iconSizes[i][0]);
        ASSERT_EQ (strip.getHeight(), iconSizes[i][1]);
        EXPECT_TRUE (getInstrumentIconStrip (i) == strip);
        for (int a = 0; a < 9; ++a)
        {
            EXPECT_TRUE (rowHasInk (strip, 9, a)) << "row " << a << " is empty";
            for (int b = a + 1; b < 9; ++b)
                EXPECT_FALSE (rowsEqual (strip, 9, a, b)) << "rows " << a << " and " << b << " are identical";
        }
    }
    // Valid indices run from 0 to 13. The first index on either side must give an invalid image.
    EXPECT_FALSE (getInstrumentIconStrip (14).isValid());
    EXPECT_FALSE (getInstrumentIconStrip (-1).isValid());
}

// The committed pictures are exactly what the picture program draws.
TEST (EditorImages, PictureProgramRecreatesTheEmbeddedPictures)
{
    // The path points into the build folder, so the picture program has to be built before this
    // test runs.
    const juce::File program (juce::String (PELMORA_BINARY_DIR) + "/tools/draw_pictures");
    ASSERT_TRUE (program.existsAsFile());
    // The temporary name is used for a folder, not a file: the program gets it as its one
    // argument, and the drawn pictures are read back from there.
    juce::TemporaryFile folder;
    juce::ChildProcess child;
    ASSERT_TRUE (child.start (juce::StringArray { program.getFullPathName(), folder.getFile().getFullPathName() }));
    // Reading until the output ends also waits for the program. Unread output could fill the pipe
    // and block the child, and the exit code is wanted after the program has finished.
    child.readAllProcessOutput();
    ASSERT_EQ (child.getExitCode(), 0u);

    ::LookAndFeel laf;
    // Compares a freshly drawn file with its embedded counterpart without any tolerance. Validity
    // and bounds come first, so the pixel loop never reads outside either image and a missing file
    // counts as a mismatch.
    auto sameAs = [&] (const juce::Image& embedded, const char* fileName)
    {
        const auto drawn = juce::ImageFileFormat::loadFrom (folder.getFile().getChildFile (fileName));
        if (! drawn.isValid() || drawn.getBounds() != embedded.getBounds())
            return false;
        for (int y = 0; y < drawn.getHeight(); ++y)
            for (int x = 0; x < drawn.getWidth(); ++x)
                if (drawn.getPixelAt (x, y) != embedded.getPixelAt (x, y))
                    return false;
        return true;
    };
    for (int i = 0; i < EditorImages::numPictures; ++i)
    {
        const auto p = (EditorImages::Picture) i;
        EXPECT_TRUE (sameAs (EditorImages::get (p), EditorImages::getInfo (p).fileName)) << EditorImages::getInfo (p).fileName;
    }
    for (int i = 0; i < 14; ++i)
        EXPECT_TRUE (sameAs (getInstrumentIconStrip (i), InstrumentIconFiles[i])) << InstrumentIconFiles[i];
    // The folder goes last, because sameAs loads the drawn files from it on each call.
    folder.getFile().deleteRecursively();
}

// Runs in a child process that sees no installed fonts at all.
TEST (Fonts, EmbeddedFacesDrawWithoutInstalledFonts)
{
    // This test body runs in two processes. The parent finds the variable unset, starts this same
    // executable with it set, and judges the outcome; the child skips this block and does the font
    // checks. Without the variable in the child's environment, each child would start another one.
    if (juce::SystemStats::getEnvironmentVariable ("PELMORA_FONT_CHILD", {}).isEmpty())
    {
        juce::TemporaryFile emptyFontFolder;
        ASSERT_TRUE (emptyFontFolder.getFile().createDirectory());
        juce::ChildProcess child;
        // The env command changes the variables for the child alone, so the font folder of the
        // parent's other tests stays as it was. The filter limits the child to this one test.
        ASSERT_TRUE (child.start (juce::StringArray {
            "env", "-u", "PELMORA_DATA_ROOT", "-u", "PELMORA_DATA_ROOT_OWNED", // the child makes and removes its own
            "JUCE_FONT_PATH=" + emptyFontFolder.getFile().getFullPathName(), "PELMORA_FONT_CHILD=1",
            juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
            "--gtest_filter=Fonts.EmbeddedFacesDrawWithoutInstalledFonts" }));
        const auto output = child.readAllProcessOutput();
        EXPECT_EQ (child.getExitCode(), 0u) << output;
        // A filter that matches no test also ends with exit code 0, so the code alone would not
        // prove that the child ran anything. The summary line does.
        EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
        emptyFontFolder.getFile().deleteRecursively();
        // The parent stops here because it may see installed fonts, which would make the checks
        // below meaningless.
        return;
    }

    // Checks the precondition for the rest: with a system copy of either font present, the text
    // could be drawn without the embedded data.
    EXPECT_TRUE (juce::Font::findAllTypefaceNames().isEmpty()) << "the child should see no installed fonts";
    ::LookAndFeel laf;
    const auto montserrat = ::LookAndFeel::getEmbeddedTypeface ("Montserrat");
    const auto roboto = ::LookAndFeel::getEmbeddedTypeface ("Roboto");
    ASSERT_NE (montserrat, nullptr);
    ASSERT_NE (roboto, nullptr);
    EXPECT_EQ (montserrat->getName(), "Montserrat");
    EXPECT_EQ (roboto->getName(), "Roboto");

    // Three ways of asking for a font: by name and style, by name and style flags, and by height
    // alone, which leaves the choice of face to the look and feel.
    const juce::Font fonts[] = { juce::Font ("Montserrat", "Regular", 13.5f), juce::Font ("Roboto", 10.0f, juce::Font::plain),
                                 juce::Font (15.0f) };
    // Comparing the typeface pointers is stricter than comparing names, since another typeface
    // could carry the same name.
    EXPECT_EQ (fonts[0].getTypefacePtr().get(), montserrat.get());
    EXPECT_EQ (fonts[1].getTypefacePtr().get(), roboto.get());
    EXPECT_EQ (fonts[2].getTypefacePtr().get(), montserrat.get()) << "the default sans-serif face is Montserrat";

    for (const auto& font : fonts)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, "Abc", 0.0f, 20.0f);
        // Starting at glyph 0 with a count of -1 covers the whole line. This tests the laid-out
        // glyphs on their own; the render below tests that they reach the pixels.
        const auto bounds = glyphs.getBoundingBox (0, -1, true);
        EXPECT_GT (bounds.getWidth(), 5.0f);
        EXPECT_GT (bounds.getHeight(), 5.0f);

        auto image = blankImage (60, 30);
        {
            juce::Graphics g (image);
            g.setColour (juce::Colours::white);
            g.setFont (font);
            g.drawText ("Abc", image.getBounds(), juce::Justification::centred);
        }
        // The image was transparent and the text is white, so alpha measures how far a glyph
        // covers a pixel. Pixels more than half covered are counted, which leaves out faint edges.
        int inked = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 60; ++x)
                inked += image.getPixelAt (x, y).getAlpha() > 128 ? 1 : 0;
        EXPECT_GT (inked, 20);
    }
}

// Every open editor holds the same instance; it stays the default until the last goes.
TEST (LookAndFeelDrawing, EditorsShareOneLookAndFeelUntilTheLastCloses)
{
    auto first = std::make_unique<SharedLookAndFeel>();
    auto second = std::make_unique<SharedLookAndFeel>();
    // The addresses are compared, because two separate instances with equal settings would look
    // the same in any drawing.
    EXPECT_EQ (&first->get(), &second->get());
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &first->get());
    // Releasing one holder must leave the instance alive and still installed as the default, since
    // the second holder goes on using it.
    first.reset();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &second->get());
    // A label without a parent takes its colours from the default look and feel, so this reads
    // through the shared instance after the first holder has gone.
    EXPECT_EQ (juce::Label().findColour (juce::Label::textColourId), juce::Colour (0xffb6b6bd));
    second.reset();
    // Once the last holder goes, the default must no longer be this program's class. The cast
    // gives null for any other look and feel.
    EXPECT_EQ (dynamic_cast< ::LookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}

// The corner rule: 6 below 20 pixels of height, 14.5 from 20 up.
TEST (LookAndFeelDrawing, ButtonCornerDependsOnHeight)
{
    ::LookAndFeel laf;
    // Renders an untitled button at the given height and returns how many of the 25 corner pixels
    // are nearly opaque. The limit of 200 leaves out partly covered edge pixels, so the count
    // follows the shape of the corner.
    auto cornerInk = [] (int height)
    {
        juce::TextButton button;
        button.setSize (80, height);
        const auto image = snapshot (button);
        // Opaque pixels in the top-left 5 x 5 block: a round corner leaves more of it empty.
        int n = 0;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x)
                n += image.getPixelAt (x, y).getAlpha() > 200 ? 1 : 0;
        return n;
    };
    // 19 and 20 lie directly on either side of the switch. If the limit moved by a single pixel,
    // both buttons would get the same corner and one of the bounds below would fail.
    const int small = cornerInk (19), tall = cornerInk (20);
    EXPECT_GE (small, 6);
    EXPECT_LE (tall, 1);
    EXPECT_GT (small, tall + 4);
}

// Draws the same item in the four combinations of ticked and highlighted. A tick must show in the
// text colour and nowhere else, and highlighting must change the background without changing that
// colour.
TEST (LookAndFeelDrawing, TickedPopupItemIsOrangeWithoutTickMark)
{
    ::LookAndFeel laf;
    struct Case { bool ticked, highlighted; };
    for (const auto c : { Case { true, false }, Case { true, true }, Case { false, false }, Case { false, true } })
    {
        SCOPED_TRACE (juce::String ("ticked ") + (c.ticked ? "yes" : "no") + ", highlighted " + (c.highlighted ? "yes" : "no"));
        auto image = blankImage (150, 25);
        {
            juce::Graphics g (image);
            // The flags after the area are, in order: separator, active, highlighted, ticked, has
            // a sub-menu.
            laf.drawPopupMenuItem (g, image.getBounds(), false, true, c.highlighted, c.ticked, false,
                                   "Item", {}, nullptr, nullptr);
        }
        // An item paints a background just when highlighted. Otherwise the image stays transparent
        // here, because the menu's own background is drawn by a separate call.
        const auto background = c.highlighted ? juce::Colour (0xff515257) : juce::Colour (0x00000000);
        // The icon column (x 6 to 23) keeps the background: no tick mark.
        for (int y = 1; y < 24; ++y)
            for (int x = 6; x < 24; ++x)
                ASSERT_EQ (image.getPixelAt (x, y).getARGB(), background.getARGB()) << x << "," << y;

        int orange = 0, grey = 0;
        for (int y = 0; y < 25; ++y)
            for (int x = 24; x < 150; ++x)
            {
                const auto p = image.getPixelAt (x, y);
                // On a plain row the glyph edges are translucent and are dropped by the alpha
                // limit. On a highlighted row the edges are opaque blends, which pass this line
                // but match neither exact colour below.
                if (p == background || p.getAlpha() < 250)
                    continue;
                // Fully covered text pixels show the text colour itself.
                if (p == juce::Colour (0xffde7849))
                    ++orange;
                if (p == juce::Colour (0xffd3d3d6))
                    ++grey;
            }
        // Both counts are checked in each case, so text drawn in a mixture of the two colours
        // fails as well.
        if (c.ticked)
        {
            EXPECT_GT (orange, 3);
            EXPECT_EQ (grey, 0);
        }
        else
        {
            EXPECT_EQ (orange, 0);
            EXPECT_GT (grey, 3);
        }
    }
}

// An icon is drawn when it is a DrawableImage. Any other kind of Drawable tried here must leave
// the item exactly as it is without an icon, including the position of the text.
TEST (LookAndFeelDrawing, PopupItemDrawsOnlyPictureIconsAtHalfSize)
{
    ::LookAndFeel laf;
    auto draw = [&] (const juce::Drawable* icon)
    {
        auto image = blankImage (150, 25);
        juce::Graphics g (image);
        laf.drawPopupMenuItem (g, image.getBounds(), false, true, false, false, false, "Item", {}, icon, nullptr);
        return image;
    };
    // The outer loop runs over the columns, so the result is the leftmost column holding exactly
    // this colour, or -1 when it does not occur. Blended edge pixels do not match.
    auto firstInkColumn = [] (const juce::Image& image, juce::Colour colour)
    {
        for (int x = 0; x < image.getWidth(); ++x)
            for (int y = 0; y < image.getHeight(); ++y)
                if (image.getPixelAt (x, y) == colour)
                    return x;
        return -1;
    };

    // A filled path is a valid Drawable but not a picture. Red occurs nowhere else in the item, so
    // a single red pixel would show that the path was drawn.
    juce::DrawablePath notAPicture;
    juce::Path square;
    square.addRectangle (0.0f, 0.0f, 10.0f, 10.0f);
    notAPicture.setPath (square);
    notAPicture.setFill (juce::Colours::red);
    const auto plain = draw (nullptr);
    const auto withPath = draw (&notAPicture);
    EXPECT_EQ (firstInkColumn (withPath, juce::Colours::red), -1);
    EXPECT_EQ (firstInkColumn (withPath, juce::Colour (0xffd3d3d6)), firstInkColumn (plain, juce::Colour (0xffd3d3d6)))
        << "no gap for an icon that is not drawn";

    // A 20 x 20 picture: drawn 10 x 10 centred in the 18-pixel icon column (x 6 to 23),
    // and the text moves right by round(17.7 / 2) = 9 pixels.
    juce::Image picture (juce::Image::ARGB, 20, 20, true, juce::SoftwareImageType());
    picture.clear (picture.getBounds(), juce::Colours::blue);
    juce::DrawableImage icon (picture);
    const auto withPicture = draw (&icon);
    // With integer division this is 6 + 9 / 2 = 10, so the blue square covers columns 10 to 19 and
    // leaves four columns of the icon area free on each side.
    EXPECT_EQ (firstInkColumn (withPicture, juce::Colours::blue), 6 + (18 - 10 + 1) / 2);
    // Measuring the shift against the item without an icon cancels out the blank space in front of
    // the first letter, so the font's own spacing does not matter.
    EXPECT_EQ (firstInkColumn (withPicture, juce::Colour (0xffd3d3d6)), firstInkColumn (plain, juce::Colour (0xffd3d3d6)) + 9);
}

TEST (LookAndFeelDrawing, SortedHeaderColumnShowsTriangleRightOfTheName)
{
    ::LookAndFeel laf;
    juce::TableHeaderComponent header;
    // The measured width of the name, rounded up, marks where the text ends. The font must be the
    // one the header draws with; a narrower measure would let letters count as part of the
    // triangle.
    const int tw = (int) std::ceil (::LookAndFeel::makeFont ("Montserrat", 16.0f).getStringWidthFloat ("BPM"));
    // Counts the ink from three pixels after the name to the right edge. Flags of 0 mean an
    // unsorted column, for which this must be zero.
    auto inkRight = [&] (int flags)
    {
        auto image = blankImage (120, 43);
        juce::Graphics g (image);
        laf.drawTableHeaderColumn (g, header, "BPM", 2, 120, 43, false, false, flags);
        int n = 0;
        for (int y = 0; y < 43; ++y)
            for (int x = tw + 3; x < 120; ++x)
                n += image.getPixelAt (x, y).getAlpha() > 128 ? 1 : 0;
        return n;
    };
    // Returns the width of the triangle near its bottom minus the width near its top, so the sign
    // tells the direction: positive points up, negative points down.
    auto rowsOf = [&] (int flags)
    {
        // Widest row of the triangle: its base (cy + 2 forwards, cy - 2 backwards), cy = 22.
        auto image = blankImage (120, 43);
        juce::Graphics g (image);
        laf.drawTableHeaderColumn (g, header, "BPM", 2, 120, 43, false, false, flags);
        auto width = [&] (int y)
        {
            int n = 0;
            for (int x = tw + 3; x < tw + 13; ++x)
                n += image.getPixelAt (x, y).getAlpha() > 128 ? 1 : 0;
            return n;
        };
        // With cy = 22 the forward triangle has its base at y = 24 and its tip at y = 20, so row
        // 23 is wide and row 20 narrow. The backward one has its base at y = 20, which turns the
        // difference negative.
        return width (23) - width (20);
    };
    EXPECT_EQ (inkRight (0), 0);
    EXPECT_GT (inkRight (juce::TableHeaderComponent::sortedForwards), 8);
    EXPECT_GT (rowsOf (juce::TableHeaderComponent::sortedForwards), 0) << "points up: wide at the bottom";
    EXPECT_LT (rowsOf (juce::TableHeaderComponent::sortedBackwards), 0) << "points down: wide at the top";
}

TEST (LookAndFeelDrawing, ComboChevronFlipsWhileItsPopupIsOpenAndFadesWhenDisabled)
{
    ::LookAndFeel laf;
    juce::ComboBox box;
    box.addItem ("One", 1);
    box.addItem ("Two", 2);
    box.setBounds (100, 100, 100, 29);
    // The box becomes a window of its own so that it can open a real popup, whose state the
    // chevron follows.
    box.addToDesktop (0);
    box.setVisible (true);

    // Chevron centre: (width - 13, height / 2 + 1) = (87, 15); rows 13 and 17 are its two ends.
    auto inkOnRow = [] (const juce::Image& image, int y)
    {
        int n = 0;
        for (int x = 82; x <= 92; ++x)
            n += image.getPixelAt (x, y).getBrightness() > 0.5f ? 1 : 0;
        return n;
    };

    const auto closed = snapshot (box);
    EXPECT_GT (inkOnRow (closed, 13), inkOnRow (closed, 16)) << "points down while closed";

    box.showPopup();
    ASSERT_TRUE (box.isPopupActive());
    const auto open = snapshot (box);
    // The popup is closed as soon as the picture is taken, so the disabled state further down is
    // drawn with the box closed.
    box.hidePopup();
    EXPECT_GT (inkOnRow (open, 16), inkOnRow (open, 13)) << "points up while open";

    // Inside the closed chevron: alpha 0.9 enabled, 0.2 disabled, over the box's 0xff18191b.
    auto expected = [] (float alpha) { return juce::Colour (0xff18191b).interpolatedWith (juce::Colour (0xffd9d9d9), alpha); };
    // Comparing red is enough because both colours are almost grey. The tolerance of 4 absorbs
    // rounding and is tiny beside the distance between the two expected values.
    auto near = [] (juce::Colour a, juce::Colour b) { return std::abs ((int) a.getRed() - (int) b.getRed()) <= 4; };
    EXPECT_TRUE (near (closed.getPixelAt (87, 14), expected (0.9f))) << closed.getPixelAt (87, 14).toDisplayString (true);
    box.setEnabled (false);
    const auto disabled = snapshot (box);
    EXPECT_TRUE (near (disabled.getPixelAt (87, 14), expected (0.2f))) << disabled.getPixelAt (87, 14).toDisplayString (true);
    box.removeFromDesktop();
}

TEST (LookAndFeelDrawing, DisabledControlsDrawAtHalfAlpha)
{
    ::LookAndFeel laf;
    juce::TextButton button;
    button.setSize (80, 29);
    // The button has no text, so its centre shows the background fill alone.
    const auto enabled = snapshot (button).getPixelAt (40, 14);
    button.setEnabled (false);
    const auto disabled = snapshot (button).getPixelAt (40, 14);
    EXPECT_EQ (enabled.getAlpha(), 255);
    // Half of 255 is 127.5, and the tolerance of 2 allows for rounding in either direction.
    EXPECT_NEAR (disabled.getAlpha(), 128, 2);

    // Label text: half alpha when disabled.
    juce::Label label ({}, "MMMM");
    // Large letters with thick strokes are used so that some pixels are fully covered; the highest
    // alpha is then the alpha of the text colour itself.
    label.setSize (80, 30);
    // Returns the highest alpha in the image. This measures the text because the label's
    // background is transparent; an opaque one would give 255 whether the label is enabled or not.
    auto maxAlpha = [] (const juce::Image& image)
    {
        int a = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                a = juce::jmax (a, (int) image.getPixelAt (x, y).getAlpha());
        return a;
    };
    EXPECT_EQ (maxAlpha (snapshot (label)), 255);
    label.setEnabled (false);
    EXPECT_NEAR (maxAlpha (snapshot (label)), 128, 2);
}

// Three cases: a label inside a slider gets the small font, a label without a parent the larger
// one, and a label with a font set on it keeps that font.
TEST (LookAndFeelDrawing, LabelFontsFollowTheirParent)
{
    ::LookAndFeel laf;
    juce::Slider slider;
    juce::Label inSlider, alone, explicitFont;
    slider.addAndMakeVisible (inSlider);
    explicitFont.setFont (juce::Font ("Roboto", 11.0f, juce::Font::plain));
    EXPECT_EQ (laf.getLabelFont (inSlider), juce::Font ("Montserrat", "Regular", 13.5f));
    EXPECT_EQ (laf.getLabelFont (alone), juce::Font ("Montserrat", "Regular", 16.0f));
    EXPECT_EQ (laf.getLabelFont (explicitFont), juce::Font ("Roboto", 11.0f, juce::Font::plain));
}

TEST (LookAndFeelDrawing, SliderTextBoxAcceptsSevenDigitsOrDots)
{
    ::LookAndFeel laf;
    juce::Slider slider (juce::Slider::LinearBarVertical, juce::Slider::TextBoxBelow);
    slider.setHelpText ("help");
    slider.setRange (0.0, 10000.0, 0.1);
    slider.setSize (60, 30);
    // The look and feel returns a label that the caller must own. It is declared after the slider,
    // so it is destroyed first and leaves its parent while that still exists.
    std::unique_ptr<juce::Label> label (laf.createSliderTextBox (slider));
    EXPECT_EQ (label->getHelpText(), "help");
    slider.addAndMakeVisible (*label);
    label->setEditable (true);
    // The text editor exists just while the label is being edited, so it has to be opened before
    // it can be fetched and typed into.
    label->showEditor();
    auto* editor = label->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    // The length limit counts the text already present. The editor opens with the label's text, so
    // it is emptied to leave all seven places free.
    editor->setText ({});
    // The letter and the minus sign are dropped first, leaving 123.45678. The limit then keeps
    // seven characters, the dot included, which gives 123.456.
    editor->insertTextAtCaret ("12a3.4-5678");
    EXPECT_EQ (editor->getText(), "123.456");
}

TEST (LookAndFeelDrawing, ScrollBarSlotIndentStartsAboveFifteenPixels)
{
    ::LookAndFeel laf;
    // Slot inset on the across axis: slotIndent + 1, so x = 1 for a 15-pixel bar and 2 for a 16-pixel one.
    auto firstSlotColumn = [&] (int thickness)
    {
        auto image = blankImage (thickness, 100);
        juce::ScrollBar bar (true);
        // A transparent background leaves the slot as the first thing met from the left; a
        // coloured one could be found at column 0.
        bar.setColour (juce::ScrollBar::backgroundColourId, juce::Colours::transparentBlack);
        {
            juce::Graphics g (image);
            // The thumb starts at 60 and has size 0, so it cannot cover the slot on the row that
            // is read.
            laf.drawScrollbar (g, bar, 0, 0, thickness, 100, true, 60, 0, false, false);
        }
        for (int x = 0; x < thickness; ++x)
            if (image.getPixelAt (x, 50).getAlpha() > 200)
                return x;
        return -1;
    };
    EXPECT_EQ (firstSlotColumn (15), 1);
    EXPECT_EQ (firstSlotColumn (16), 2);
}

//==============================================================================
// Writes a picture of everything the look and feel draws, for a person to look at.
TEST (LookAndFeelGallery, WritesSnapshot)
{
    ::LookAndFeel laf;
    // The sections below are placed from top to bottom with y as a running position. Anything
    // added has to fit in these 2100 pixels, since drawing beyond the edge is cut off.
    auto gallery = blankImage (1400, 2100);
    juce::Graphics g (gallery);
    g.fillAll (juce::Colour (0xff212224));

    // Every picture at half size, rows as they are stacked.
    int x = 10, y = 10, lineHeight = 0;
    // Places pictures from left to right and starts a new line when the next one would pass the
    // right margin. A picture 2000 wide placed at x = 10 takes up 1000 and moves x to 1020. The
    // tallest picture of a line sets the distance to the next.
    auto place = [&] (const juce::Image& image)
    {
        const int w = image.getWidth() / 2, h = image.getHeight() / 2;
        if (x + w > gallery.getWidth() - 10)
        {
            x = 10;
            y += lineHeight + 10;
            lineHeight = 0;
        }
        g.drawImage (image, x, y, w, h, 0, 0, image.getWidth(), image.getHeight());
        x += w + 10;
        lineHeight = juce::jmax (lineHeight, h);
    };
    for (int i = 0; i < EditorImages::numPictures; ++i)
        place (EditorImages::get ((EditorImages::Picture) i));
    for (int i = 0; i < 14; ++i)
        place (getInstrumentIconStrip (i));

    x = 10;
    // The last line of pictures has not been closed by a wrap, so its height is added here before
    // the widgets start.
    y += lineHeight + 20;
    // Draws a component at a given place without showing it. The saved state restores origin and
    // clip on return, so that neither affects what is drawn next; the clip keeps the component
    // inside its own bounds, as a window would.
    auto drawComponent = [&] (juce::Component& c, int cx, int cy)
    {
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (cx, cy);
        g.reduceClipRegion (c.getLocalBounds());
        c.paintEntireComponent (g, true);
    };

    // Text buttons: normal, highlighted, down, toggled, disabled, 19 px high.
    const int buttonsY = y;
    {
        int bx = 10;
        const char* names[] = { "Normal", "Hover", "Down", "On", "Disabled", "Short" };
        // The index picks the state: 1 hover, 2 down, 3 toggled on, 4 disabled, 5 the low button
        // with the small corner.
        for (int i = 0; i < 6; ++i)
        {
            juce::TextButton button (names[i]);
            button.setSize (92, i == 5 ? 19 : 29);
            button.setToggleState (i == 3, juce::dontSendNotification);
            button.setEnabled (i != 4);
            juce::Graphics::ScopedSaveState state (g);
            g.setOrigin (bx, y);
            g.reduceClipRegion (button.getLocalBounds());
            // Hover and down normally come from the mouse, so the drawing methods are called
            // directly with those two flags instead of painting the component.
            laf.drawButtonBackground (g, button, button.findColour (juce::TextButton::buttonColourId), i == 1, i == 2);
            laf.drawButtonText (g, button, i == 1, i == 2);
            bx += 100;
        }
    }

    // Combo boxes: closed, open, disabled.
    {
        int bx = 620;
        for (int i = 0; i < 3; ++i)
        {
            juce::ComboBox box;
            box.addItem ("Kick", 1);
            box.setSelectedId (1);
            box.setSize (98, 29);
            box.setEnabled (i != 2);
            // The popup has to be really open for the chevron to turn. The box's position on the
            // desktop does not affect its place in the gallery, which is drawn from its local
            // bounds.
            if (i == 1)
            {
                box.setBounds (0, 0, 98, 29);
                box.addToDesktop (0);
                box.showPopup();
            }
            drawComponent (box, bx, y);
            box.hidePopup();
            bx += 110;
        }
    }
    y += 45;

    // Sliders of each linear style.
    {
        int sx = 10;
        const juce::Slider::SliderStyle styles[] = { juce::Slider::LinearVertical, juce::Slider::LinearHorizontal,
                                                     juce::Slider::LinearBar, juce::Slider::LinearBarVertical,
                                                     juce::Slider::TwoValueHorizontal, juce::Slider::ThreeValueVertical };
        for (auto style : styles)
        {
            // The two bar styles show their value as text on the bar itself, so they keep a text
            // box. The others are drawn without one to leave the whole area to the track and
            // thumbs.
            juce::Slider slider (style, style == juce::Slider::LinearBar || style == juce::Slider::LinearBarVertical
                                            ? juce::Slider::TextBoxBelow : juce::Slider::NoTextBox);
            slider.setRange (0.0, 100.0);
            const bool vertical = ::LookAndFeel::isVerticalSliderStyle (style);
            // Upright sliders take 30 x 150 and lying ones 190 x 30, so the next slider starts 50
            // or 210 pixels further right.
            slider.setSize (vertical ? 30 : 190, vertical ? 150 : 30);
            if (style == juce::Slider::TwoValueHorizontal || style == juce::Slider::ThreeValueVertical)
            {
                // The outer values are set before the middle one, because a three-value slider
                // holds its middle value between them.
                slider.setMinAndMaxValues (20.0, 80.0);
                if (style == juce::Slider::ThreeValueVertical)
                    slider.setValue (50.0);
            }
            else
            {
                slider.setValue (65.0);
            }
            drawComponent (slider, sx, y);
            sx += slider.getWidth() + 20;
        }
    }

    // Scroll bars, vertical and horizontal.
    {
        juce::ScrollBar vertical (true), horizontal (false);
        for (auto* bar : { &vertical, &horizontal })
        {
            // The limits come first, since the current range is confined to them. A start of 30
            // and a size of 25 put the thumb over 30 to 55 of 100.
            bar->setRangeLimits (0.0, 100.0);
            bar->setCurrentRange (30.0, 25.0);
        }
        vertical.setSize (10, 150);
        horizontal.setSize (150, 10);
        drawComponent (vertical, 900, y);
        drawComponent (horizontal, 930, y);
    }

    // Tree view triangles, closed and open, plain and hovered.
    for (int i = 0; i < 4; ++i)
    {
        juce::Graphics::ScopedSaveState state (g);
        // Odd indices are open and the last two are hovered, which gives closed, open, closed
        // hovered, open hovered.
        laf.drawTreeviewPlusMinusBox (g, juce::Rectangle<float> (930.0f + 30.0f * (float) i, (float) y + 30.0f, 25.0f, 25.0f),
                                      juce::Colours::transparentBlack, i % 2 == 1, i >= 2);
    }
    // The tallest widgets of this row are 150 pixels high, which leaves a gap of 20.
    y += 170;

    // A popup menu: normal, highlighted, ticked, ticked and highlighted, inactive, sub-menu, picture icon, separator.
    const int menuY = y;
    {
        // The factor 9 below is the number of items: nine rows of 25 pixels make a menu 225 high.
        // The clip uses the same height, so a tenth item would be cut off unless the factor
        // changes too.
        const int menuX = 10, itemW = 200, itemH = 25;
        g.saveState();
        g.setOrigin (menuX, y);
        g.reduceClipRegion (0, 0, itemW, itemH * 9);
        laf.drawPopupMenuBackground (g, itemW, itemH * 9);
        // The items get a pointer to this icon, so it is declared outside the loop that draws
        // them.
        juce::DrawableImage icon (EditorImages::get (EditorImages::dragToHost));
        // The probes at the end find the rows by their order in this list: normal, highlighted,
        // ticked, ticked and highlighted, inactive. New items belong after these.
        struct Item { const char* text; bool highlighted, ticked, active, sub, separator, picture; const char* shortcut; };
        const Item items[] = {
            { "Normal", false, false, true, false, false, false, "" }, { "Highlighted", true, false, true, false, false, false, "" },
            { "Ticked", false, true, true, false, false, false, "" }, { "Ticked, highlighted", true, true, true, false, false, false, "" },
            { "Inactive", false, false, false, false, false, false, "" }, { "Sub-menu", false, false, true, true, false, false, "" },
            { "Drag raw kit", false, false, true, false, false, true, "" }, { "", false, false, true, false, true, false, "" },
            { "Shortcut", false, false, true, false, false, false, "Ctrl+S" },
        };
        int iy = 0;
        for (const auto& item : items)
        {
            laf.drawPopupMenuItem (g, { 0, iy, itemW, itemH }, item.separator, item.active, item.highlighted, item.ticked,
                                   item.sub, item.text, item.shortcut, item.picture ? &icon : nullptr, nullptr);
            iy += itemH;
        }
        g.restoreState();
    }

    // An alert window.
    {
        juce::AlertWindow alert ("Sample load failed.", "The file could not be read.", juce::MessageBoxIconType::NoIcon);
        alert.addButton ("OK", 1);
        alert.addButton ("Cancel", 0);
        // The size is set after the buttons, because adding a button lays the window out again and
        // gives it a size of its own.
        alert.setSize (340, 140);
        drawComponent (alert, 240, y);
    }

    // A table header with a column sorted each way.
    {
        juce::TableHeaderComponent header;
        // The second argument is the column's id, which setSortColumnId refers to later. The
        // widths add up to 140 + 80 + 120 = 340, the width of the header.
        header.addColumn ("Name", 1, 140);
        header.addColumn ("BPM", 2, 80);
        header.addColumn ("Date", 3, 120);
        header.setSize (340, 43);
        header.setSortColumnId (1, true);
        drawComponent (header, 600, y);
        header.setSortColumnId (3, false);
        drawComponent (header, 600, y + 50);
    }

    // A label and a text editor.
    {
        juce::Label label ({}, "Label text");
        label.setSize (120, 30);
        drawComponent (label, 600, y + 110);
        juce::TextEditor editor;
        editor.setText ("Typed name");
        editor.setSize (200, 29);
        drawComponent (editor, 740, y + 110);
    }

    const juce::File out (juce::String (PELMORA_BINARY_DIR) + "/gallery/look_and_feel.png");
    ASSERT_TRUE (out.getParentDirectory().createDirectory());
    // An output stream on an existing file continues at its end, so without this the new picture
    // would follow the old one and the old one would be read back.
    out.deleteFile();
    juce::FileOutputStream stream (out);
    ASSERT_TRUE (stream.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (gallery, stream));
    // The stream is still open when the file is read again, so its buffered bytes must be written
    // out first.
    stream.flush();

    // Probes of the picture as written: widgets whose colours the look and feel fixes.
    const auto written = juce::ImageFileFormat::loadFrom (out);
    ASSERT_TRUE (written.isValid());
    ASSERT_EQ (written.getWidth(), gallery.getWidth());
    const juce::Colour page (0xff212224);
    // Compares the three colour channels one by one, with the tolerance included, and ignores
    // alpha. A tolerance of 0 asks for the exact colour.
    auto near = [&] (int px, int py, juce::Colour expected, int tolerance) {
        const auto c = written.getPixelAt (px, py);
        return std::abs (c.getRed() - expected.getRed()) <= tolerance && std::abs (c.getGreen() - expected.getGreen()) <= tolerance
               && std::abs (c.getBlue() - expected.getBlue()) <= tolerance;
    };
    // Returns the brightness of the lightest pixel in the area. On these dark backgrounds that is
    // the text, whose exact position the probes then need not know.
    auto brightest = [&] (juce::Rectangle<int> area) {
        float most = 0.0f;
        for (int py = area.getY(); py < area.getBottom(); ++py)
            for (int px = area.getX(); px < area.getRight(); ++px)
                most = juce::jmax (most, written.getPixelAt (px, py).getBrightness());
        return most;
    };
    // Counts how many pixels of an area come close to a colour, which shows coloured text without
    // relying on the place of a letter.
    auto countNear = [&] (juce::Rectangle<int> area, juce::Colour expected, int tolerance) {
        int n = 0;
        for (int py = area.getY(); py < area.getBottom(); ++py)
            for (int px = area.getX(); px < area.getRight(); ++px)
                n += near (px, py, expected, tolerance) ? 1 : 0;
        return n;
    };

    // The page between widgets.
    EXPECT_TRUE (near (5, 5, page, 0));
    // The first button covers x = 10 to 101 and the second starts at 110, so 106 lies in the gap
    // between them.
    EXPECT_TRUE (near (106, buttonsY + 14, page, 0));

    // Buttons (the n-th at x = 10 + 100 n): the normal one in the button colour with
    // light text, hover and down brighter, the disabled one half way to the page.
    const juce::Colour button (0xff3f4043);
    // The probe is 8 pixels in from the button's left edge and halfway down, clear of the centred
    // text. The probes of the other buttons use the same offset: 118, 218 and 418.
    EXPECT_TRUE (near (18, buttonsY + 14, button, 3));
    EXPECT_GT (brightest ({ 10, buttonsY, 92, 29 }), 0.7f);
    const float normal = written.getPixelAt (18, buttonsY + 14).getBrightness();
    EXPECT_GT (written.getPixelAt (118, buttonsY + 14).getBrightness(), normal);
    EXPECT_GT (written.getPixelAt (218, buttonsY + 14).getBrightness(), normal);
    const auto disabled = written.getPixelAt (418, buttonsY + 14);
    // Half alpha over the page gives the midpoint of the two colours: for red, 0x21 = 33 and 0x3f
    // = 63 make 48.
    EXPECT_TRUE (near (418, buttonsY + 14, page.interpolatedWith (button, 0.5f), 3)) << disabled.toString();

    // Popup menu rows of 25 px: background, highlighted row, orange text of the
    // ticked rows, dimmed text of the inactive row.
    const juce::Colour menu (0xff404145), highlighted (0xff515257), ticked (0xffde7849);
    // The menu spans x = 10 to 209, and 190 lies to the right of the item texts. Adding 12 reaches
    // the middle of a 25-pixel row.
    EXPECT_TRUE (near (190, menuY + 12, menu, 0));
    EXPECT_TRUE (near (190, menuY + 25 + 12, highlighted, 0));
    // The normal row must hold no orange at all, which shows that the counts in the two ticked
    // rows below come from the tick.
    EXPECT_EQ (countNear ({ 10, menuY, 200, 25 }, ticked, 40), 0);
    EXPECT_GT (countNear ({ 10, menuY + 50, 200, 25 }, ticked, 40), 20);
    EXPECT_GT (countNear ({ 10, menuY + 75, 200, 25 }, ticked, 40), 20);
    EXPECT_LT (brightest ({ 10, menuY + 100, 200, 25 }), brightest ({ 10, menuY, 200, 25 }) - 0.15f);

    // The alert window's own background beside its text.
    EXPECT_TRUE (near (246, menuY + 70, juce::Colour (0xff292a2c), 2));
}

namespace
{
// Text drawn in white on black, large enough that glyphs and boxes differ clearly:
// as the editor draws it, or from the glyphs' outlines. The framework's glyph cache
// tells fonts apart by name, style and size, not by typeface, so a second typeface of
// the same name is drawn from its outlines to keep the two apart.
juce::Image drawnText (const juce::Font& font, const juce::String& text, bool fromOutlines = false)
{
    auto image = blankImage (160, 40);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colours::white);
    // The caller's font height is replaced, so fonts of different sizes can be compared. Both ways
    // of drawing then use the same baseline at y = 30.
    const auto f = font.withHeight (28.0f);
    if (fromOutlines)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (f, text, 0.0f, 30.0f);
        juce::Path outlines;
        glyphs.createPath (outlines);
        g.fillPath (outlines);
    }
    else
    {
        g.setFont (f);
        g.drawSingleLineText (text, 0, 30);
    }
    return image;
}

// Counts the positions at which two images differ in any way. Both must have the same size, which
// holds for pictures from drawnText: they are all 160 x 40.
int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return n;
}

// Measures brightness and not alpha, because drawnText fills the whole image with opaque black
// before the white text.
int inkedPixels (const juce::Image& a)
{
    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            n += a.getPixelAt (x, y).getBrightness() > 0.5f ? 1 : 0;
    return n;
}

// Loads the embedded font data directly, without the fallback layer, as a reference for what the
// font itself can draw. Returns null when the resource is not found.
juce::Typeface::Ptr bareEmbeddedMontserrat()
{
    int size = 0;
    const char* data = EditorImages::findResource ("Montserrat-Regular.ttf", size);
    return data != nullptr ? juce::Typeface::createSystemTypefaceFor (data, (size_t) size) : nullptr;
}
} // namespace

// The editor's look, the embedded font as the file holds it, and the face the
// editor draws it through.
class LookAndFeelFonts : public ::testing::Test
{
protected:
    // The members are fetched while the fixture is constructed, where an assertion cannot stop the
    // test. Checked here, a missing typeface keeps the test body from running and using a null
    // pointer.
    void SetUp() override
    {
        ASSERT_NE (bare, nullptr);
        ASSERT_NE (face, nullptr);
    }

    ::LookAndFeel laf;
    const juce::Typeface::Ptr bare = bareEmbeddedMontserrat();
    // A plain pointer that does not own the typeface. The cast gives null when the embedded face
    // is missing or is not a FallbackTypeface, which SetUp reports.
    FallbackTypeface* const face = dynamic_cast<FallbackTypeface*> (::LookAndFeel::getEmbeddedTypeface ("Montserrat").get());
};

TEST_F (LookAndFeelFonts, CharactersTheEmbeddedFontLacksDrawAsGlyphsNotBoxes)
{
    // Without a fallback font there is nothing that could draw the characters below, so the test
    // stops with a hint at the cause.
    ASSERT_GT (face->getNumFallbacks(), 0) << "no wide-coverage font installed (tools/install-deps.sh)";

    const auto standard = ::LookAndFeel::getStandardFont();
    EXPECT_EQ (standard.getTypefacePtr().get(), face) << "the editor's text goes through the fallback face";

    // Two different Chinese characters: boxes would look alike, glyphs do not.
    const juce::String drum = juce::CharPointer_UTF8 ("\xe9\xbc\x93"), sound = juce::CharPointer_UTF8 ("\xe5\xa3\xb0");
    const auto boxes = drawnText (juce::Font (bare), drum, true);
    const auto a = drawnText (standard, drum), b = drawnText (standard, sound);
    editor_testing::saveIntoBuildFolder (boxes, "fonts/box.png");
    editor_testing::saveIntoBuildFolder (a, "fonts/drum.png");
    editor_testing::saveIntoBuildFolder (b, "fonts/sound.png");
    // A blank picture would also differ from the box, so the amount of ink is checked as well.
    EXPECT_GT (inkedPixels (a), 40);
    EXPECT_GT (differingPixels (a, b), 80) << "two characters, two glyphs";
    EXPECT_GT (differingPixels (a, boxes), 80) << "not the embedded font's missing-glyph box";
    // The result names the face that draws a character: 0 is the embedded font, and anything
    // higher is one of the fallbacks.
    EXPECT_GT (face->faceFor (drum[0]), 0);

    // A symbol too, and the rest of a mixed name keeps its own width.
    const juce::String star = juce::CharPointer_UTF8 ("\xe2\x98\x85");
    EXPECT_GT (face->faceFor (star[0]), 0);
    const auto starDrawn = drawnText (standard, star);
    EXPECT_GT (differingPixels (starDrawn, drawnText (juce::Font (bare), star, true)), 40);
}

TEST_F (LookAndFeelFonts, PlainTextStillUsesTheEmbeddedFont)
{
    for (const juce::String text : { "Kick_20240101T101010", "Snare take2 - AVAWAY", "Bpm 128.5 % & (x)" })
    {
        SCOPED_TRACE (text);
        // Both sides are drawn from outlines, so a count of 0 means the same glyph shapes at the
        // same positions. A character taken from another font would change some pixels.
        EXPECT_EQ (differingPixels (drawnText (::LookAndFeel::getStandardFont(), text, true), drawnText (juce::Font (bare), text, true)), 0);
        // This goes through the ordinary text drawing, which the outline comparison above
        // bypasses.
        EXPECT_GT (inkedPixels (drawnText (::LookAndFeel::getStandardFont(), text)), 100);
        // The reference font is set to 13.5, the height of the standard font. Equal widths mean
        // that existing layouts of plain text do not move.
        EXPECT_FLOAT_EQ (::LookAndFeel::getStandardFont().getStringWidthFloat (text), juce::Font (bare).withHeight (13.5f).getStringWidthFloat (text));
        for (auto c : text)
            EXPECT_EQ (face->faceFor (c), 0) << (int) c;
    }
    // The fallback fonts must not change the line metrics, because a different ascent or descent
    // would shift the text vertically wherever it is laid out.
    EXPECT_FLOAT_EQ (face->getAscent(), bare->getAscent());
    EXPECT_FLOAT_EQ (face->getDescent(), bare->getDescent());
}
