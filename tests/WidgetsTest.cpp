// Picture rows, cursors, the sub-item ticks, tree rows, the drag-export item and
// the two sliders.
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "Button.h"
#include "EditorTestSupport.h"
#include "DataFolders.h"
#include "EnabledWithCursor.h"
#include "ExportCustomComponent.h"
#include "FolderTreeViewItem.h"
#include "LookAndFeel.h"
#include "ShapeButton.h"
#include "Slider.h"
#include "SliderBox.h"
#include "SubComboBox.h"
#include "ToggleButton.h"
#include "TreeViewItem.h"

namespace
{
// The index in this table is the row number that drawnRow returns, so a picture can have at most
// four rows. The colours are opaque and far apart, so they can be compared exactly.
const juce::Colour rowColours[] = { juce::Colour (0xffff0000), juce::Colour (0xff00ff00),
                                    juce::Colour (0xff0000ff), juce::Colour (0xffffff00) };

// A picture whose rows are solid, distinct colours.
juce::Image rowsPicture (int w, int h, int rows)
{
    // The software image type keeps pixels in memory whatever the platform's own image type is,
    // and true clears them to transparent, which drawnRow relies on.
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    for (int r = 0; r < rows; ++r)
    {
        g.setColour (rowColours[r]);
        // Each row takes h / rows pixels: a height of 93 with 3 rows puts them at 0, 31 and 62.
        // The height should divide evenly, or the last lines stay transparent.
        g.fillRect (0, r * h / rows, w, h / rows);
    }
    return image;
}

// Calls the painter on a transparent image without a window, so a test can pass hover and press
// states directly as arguments.
template <typename PaintFn>
juce::Image render (int w, int h, PaintFn&& paint)
{
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    paint (g);
    return image;
}

// Which row colour fills the rectangle (x, y, w, h) exactly, with nothing drawn
// around it; -1 when none does.
int drawnRow (const juce::Image& image, int x, int y, int w, int h)
{
    // The top left pixel of the rectangle sets the colour that all the others have to match. A
    // picture that is one pixel off, scaled wrongly or blended with a neighbouring row breaks one
    // of the two conditions and gives -1.
    const auto c = image.getPixelAt (x, y);
    for (int yy = 0; yy < image.getHeight(); ++yy)
        for (int xx = 0; xx < image.getWidth(); ++xx)
        {
            const bool inside = xx >= x && xx < x + w && yy >= y && yy < y + h;
            const auto p = image.getPixelAt (xx, yy);
            if (inside ? p != c : p.getAlpha() != 0)
                return -1;
        }
    for (int r = 0; r < 4; ++r)
        if (c == rowColours[r])
            return r;
    return -1;
}

using editor_testing::dispatchMessages;
using editor_testing::mouseAt;
} // namespace

// Rows of 31 drawn 14 x 16 centred in a 30 x 30 button: at (8, 7).
TEST (Widgets, ButtonDrawsTheRowOfEachState)
{
    ::LookAndFeel laf;
    ::Button button;
    // Drawn at half size: 28 x 31 becomes 14 x 15.5, rounded up to 16.
    button.image = rowsPicture (28, 93, 3);
    button.setSize (30, 30);

    struct Case { const char* name; bool highlighted, down, enabled; int row; };
    // Pressed and disabled share the last row, and disabled wins over hover.
    const Case cases[] = {
        { "normal", false, false, true, 0 },   { "hover", true, false, true, 1 },
        { "pressed", true, true, true, 2 },    { "disabled", false, false, false, 2 },
        { "disabled, hovered", true, false, false, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        button.setEnabled (c.enabled);
        const auto image = render (30, 30, [&] (juce::Graphics& g) { button.paintButton (g, c.highlighted, c.down); });
        EXPECT_EQ (drawnRow (image, 8, 7, 14, 16), c.row);
    }

    // A disabled parent disables the picture too.
    juce::Component parent;
    // The button's own flag is switched on again, so only the parent can disable it. JUCE's
    // isEnabled also asks the parents, and the painting has to follow that and not the button's
    // flag alone.
    parent.addChildComponent (button);
    button.setEnabled (true);
    parent.setEnabled (false);
    const auto image = render (30, 30, [&] (juce::Graphics& g) { button.paintButton (g, false, false); });
    EXPECT_EQ (drawnRow (image, 8, 7, 14, 16), 2);

    // The 19 x 57 arrow: rows of 19 drawn 10 x 10.
    ::Button arrow;
    // An odd size checks the rounding: half of 19 is 9.5 and becomes 10. In a 12 x 11 button that
    // leaves (1, 0) as the corner.
    arrow.image = rowsPicture (19, 57, 3);
    arrow.setSize (12, 11);
    const auto small = render (12, 11, [&] (juce::Graphics& g) { arrow.paintButton (g, true, false); });
    EXPECT_EQ (drawnRow (small, 1, 0, 10, 10), 1);
}

// The row is 0 for on and 1 for off, plus 2 while hovered. The cases with down set show that
// pressing changes nothing: on and pressed without hover still gives row 0.
TEST (Widgets, ToggleButtonDrawsTheRowOfStateAndHoverOnly)
{
    ::LookAndFeel laf;
    ::ToggleButton toggle;
    toggle.image = rowsPicture (28, 92, 4); // rows of 23: drawn 14 x 12
    toggle.setSize (30, 30);

    struct Case { bool on, highlighted, down; int row; };
    const Case cases[] = {
        { true, false, false, 0 }, { false, false, false, 1 }, { true, true, false, 2 }, { false, true, false, 3 },
        { true, true, true, 2 },   { false, true, true, 3 },   { true, false, true, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("on ") + (c.on ? "1" : "0") + " hover " + (c.highlighted ? "1" : "0")
                      + " down " + (c.down ? "1" : "0"));
        // Sets the state without telling listeners; only the painting is under test.
        toggle.setToggleState (c.on, juce::dontSendNotification);
        const auto image = render (30, 30, [&] (juce::Graphics& g) { toggle.paintButton (g, c.highlighted, c.down); });
        // 14 x 12 centred in 30 x 30 starts at (8, 9).
        EXPECT_EQ (drawnRow (image, 8, 9, 14, 12), c.row);
    }
}

// A button without a picture paints a rounded shape whose corner depends on its width. The step
// lies between 40 and 41 pixels, so both neighbours are checked.
TEST (Widgets, PlainButtonCornerChangesAboveFortyPixels)
{
    ::LookAndFeel laf;
    // Reads how opaque the pixel at (1, 1) is. Its centre is about 2.8 from the centre of a 3.5
    // corner and so inside it, but about 18.4 from the centre of a 14.5 corner and so outside.
    auto cornerAlpha = [] (int width)
    {
        ::Button button;
        button.setSize (width, 29);
        const auto image = render (width, 29, [&] (juce::Graphics& g) { button.paintButton (g, false, false); });
        return (int) image.getPixelAt (1, 1).getAlpha();
    };
    // Corner 3.5 covers (1, 1) almost fully; corner 14.5 leaves it empty.
    EXPECT_GT (cornerAlpha (40), 150);
    EXPECT_LT (cornerAlpha (41), 30);
}

// Finds the icon by its colour in the painted button and checks that text, gap and icon were
// centred together, not each by itself.
TEST (Widgets, ShapeButtonCentresTextAndIconAsOneGroup)
{
    ::LookAndFeel laf;
    ::ShapeButton button (juce::Colours::transparentBlack, juce::Colours::transparentBlack);
    // The shape is painted in transparent colours, so only text and icon leave pixels behind.
    juce::Path shape;
    shape.addRectangle (0.0f, 0.0f, 1.0f, 1.0f);
    button.setShape (shape, false, false, false);
    button.setButtonText ("Generate");
    button.icon = rowsPicture (24, 22, 1);
    button.setSize (291, 33);
    const auto image = render (291, 33, [&] (juce::Graphics& g) { button.paintButton (g, false, false); });

    // The red icon, 12 x 11, sits at the group's right end; the group is centred.
    int left = -1, right = -1, top = -1, bottom = -1;
    // Collects the bounding box of all pixels in the icon's exact colour. The -1 start marks that
    // nothing has been found, so left and top take the first hit before they use the minimum.
    for (int y = 0; y < 33; ++y)
        for (int x = 0; x < 291; ++x)
            if (image.getPixelAt (x, y) == rowColours[0])
            {
                left = left < 0 ? x : juce::jmin (left, x);
                right = juce::jmax (right, x);
                top = top < 0 ? y : juce::jmin (top, y);
                bottom = juce::jmax (bottom, y);
            }
    EXPECT_EQ (right - left + 1, 12);
    EXPECT_EQ (bottom - top + 1, 11);
    EXPECT_EQ (top, (33 - 11) / 2);
    // Measured with the font the button is expected to use, so the check doesn't depend on a fixed
    // text width.
    const float textWidth = ::LookAndFeel::makeFont ("Montserrat", 16.0f).getStringWidthFloat ("Generate");
    // Text, a gap of 8 and the icon's 12 pixels, cut to a whole number. With a text width of 70.4
    // the group is 90 wide, starts at (291 - 90) / 2 = 100 and puts the icon at 178.
    const int group = (int) (textWidth + 8.0f + 12.0f);
    EXPECT_EQ (left, (291 - group) / 2 + group - 12);
}

// The cursor is the sign of a usable control: a hand on buttons and sliders, up and down arrows on
// the number box, and the plain arrow once disabled.
TEST (Widgets, CursorsFollowEnabledState)
{
    ::LookAndFeel laf;
    ::Button button;
    ::ToggleButton toggle;
    ::ShapeButton shape (juce::Colours::white, juce::Colours::grey);
    ::Slider slider;
    ::SliderBox box ("BPM - click to edit precisely");
    for (juce::Component* c : std::initializer_list<juce::Component*> { &button, &toggle, &shape, &slider })
        EXPECT_EQ (c->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    EXPECT_EQ (box.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));
    EXPECT_EQ (box.getHelpText(), "BPM - click to edit precisely");

    // Changes the enabled state and the cursor in one call, so the two can't drift apart. Enabling
    // has to bring the hand back and not leave the plain arrow.
    setEnabledWithCursor (button, false);
    EXPECT_FALSE (button.isEnabled());
    EXPECT_EQ (button.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    setEnabledWithCursor (button, true);
    EXPECT_TRUE (button.isEnabled());
    EXPECT_EQ (button.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    // The number box needs its own variant: the other function would give it a hand when it is
    // enabled again.
    setEnabledWithResizeCursor (box, false);
    EXPECT_FALSE (box.isEnabled());
    EXPECT_EQ (box.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    setEnabledWithResizeCursor (box, true);
    EXPECT_EQ (box.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));
}

// Entries inside a sub-menu get the id of the chosen top entry when their text matches, and -1
// otherwise. JUCE's combo box ticks the items whose id equals the selected id, so the rewritten
// ids decide which sub-entries show a tick.
TEST (Widgets, SubComboBoxMarksOnlyTheNamedSubEntryOfTheChosenEntry)
{
    auto subMenu = [] (std::initializer_list<const char*> texts)
    {
        juce::PopupMenu m;
        // Ids start at 100 in each sub-menu, so they repeat between the two. None equals a
        // top-level id or -1, so an entry the rewrite missed shows up in the comparison.
        int id = 100;
        for (auto* t : texts)
            m.addItem (id++, t);
        return m;
    };
    auto build = [&]
    {
        juce::PopupMenu menu;
        // The last argument gives the sub-menu's own row an id, so the row can be chosen like a
        // plain item.
        menu.addSubMenu ("Kick", subMenu ({ "Default", "House / Techno", "House / Techno" }), true, nullptr, false, 1);
        menu.addSubMenu ("Snare", subMenu ({ "Default", "House / Techno" }), true, nullptr, false, 2);
        menu.addItem (3, "Clap");
        menu.addSeparator();
        return menu;
    };
    // Lists the ids inside sub-menus only, in menu order: three from Kick, then two from Snare.
    // Clap and the separator have no sub-menu and add nothing.
    auto subIds = [] (juce::PopupMenu& menu)
    {
        juce::Array<int> ids;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (auto* sub = it.getItem().subMenu.get())
                for (juce::PopupMenu::MenuItemIterator s (*sub); s.next();)
                    ids.add (s.getItem().itemID);
        return ids;
    };

    struct Case { int chosen; const char* text; juce::Array<int> expected; };
    // Choosing 2 with "Default" marks the fourth id alone, although Kick has a "Default" as well:
    // the parent has to match, not just the text. An empty text marks nothing.
    const Case cases[] = {
        { 1, "House / Techno", { -1, 1, 1, -1, -1 } }, // both same-named entries under Kick
        { 2, "Default", { -1, -1, -1, 2, -1 } },
        { 3, "Default", { -1, -1, -1, -1, -1 } },      // chosen entry has no sub-menu
        { 1, "", { -1, -1, -1, -1, -1 } },
    };
    for (const auto& c : cases)
    {
        // Built afresh for each case, because the rewrite changes the menu in place and would
        // leave its ids to the next case.
        auto menu = build();
        SubComboBox::rewriteSubItemIds (menu, c.chosen, c.text);
        EXPECT_EQ (subIds (menu), c.expected) << c.chosen << " " << c.text;
    }

    // Opening the popup rewrites the box's own menu.
    ::LookAndFeel laf;
    SubComboBox box;
    *box.getRootMenu() = build();
    // Selected without a notification; the marks may only appear when the popup is opened.
    box.setSelectedId (2, juce::dontSendNotification);
    box.subItemText = "House / Techno";
    box.setBounds (0, 0, 98, 29);
    // The popup is placed relative to a component on screen, so the box is put on the desktop
    // first and taken off at the end.
    box.addToDesktop (0);
    box.showPopup();
    box.hidePopup();
    // Snare's second entry is the last of the five, and it takes Snare's id 2. The same text under
    // Kick stays at -1.
    EXPECT_EQ (subIds (*box.getRootMenu()), (juce::Array<int> { -1, -1, -1, -1, 2 }));
    box.removeFromDesktop();
}

namespace
{
// Keeps the senders in the order of their callbacks, so a test can check who sent as well as how
// often.
struct CountingListener : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster* source) override { sources.add (source); }
    juce::Array<juce::ChangeBroadcaster*> sources;
};
} // namespace

// Selects items one after another and compares the whole list of senders each time, so an extra
// message from a deselected item would be seen too.
TEST (Widgets, TreeItemBroadcastsOnceWhenSelectedAndNotOnReselection)
{
    ::LookAndFeel laf;
    CountingListener listener;
    juce::TreeView tree;
    // A TreeView doesn't own its root item, while an item owns its sub-items. The raw pointers are
    // therefore released by the one delete at the end.
    auto* root = new ::TreeViewItem ("root", nullptr);
    auto* first = new ::TreeViewItem ("First", &listener);
    auto* second = new ::TreeViewItem ("Second", &listener);
    root->addSubItem (first);
    root->addSubItem (second);
    tree.setRootItem (root);
    tree.setRootItemVisible (false);

    EXPECT_TRUE (root->mightContainSubItems());
    EXPECT_FALSE (first->mightContainSubItems());
    EXPECT_EQ (first->getItemHeight(), 25);

    // The second argument deselects the others first, as a plain click does.
    first->setSelected (true, true);
    // Change messages are delivered later by the message loop, so it has to run before the list is
    // read.
    dispatchMessages();
    EXPECT_EQ (listener.sources, (juce::Array<juce::ChangeBroadcaster*> { first }));

    first->setSelected (true, true);
    dispatchMessages();
    EXPECT_EQ (listener.sources.size(), 1) << "reselection sends nothing";

    // Two items change state here, but the list may grow by one entry only.
    second->setSelected (true, true);
    dispatchMessages();
    EXPECT_EQ (listener.sources, (juce::Array<juce::ChangeBroadcaster*> { first, second }))
        << "the newly selected item sends, the deselected one does not";

    // The tree must let go of the root before it is deleted; otherwise it would keep a pointer to
    // a dead item.
    tree.setRootItem (nullptr);
    delete root;
}

// Checks the row's layout first, then which paths may be opened in the file manager: those inside
// the project's own folders, and none that leaves them or carries shell characters.
TEST (Widgets, FolderRowLaysOutAndRevealsOnlyTheProjectsFolders)
{
    ::LookAndFeel laf;
    FolderTreeViewItem item ("User Samples", nullptr, SamplesFolder.getFullPathName());
    // Clicks on the row have to reach the tree; otherwise its custom component would keep the item
    // from being selected.
    EXPECT_TRUE (item.customComponentUsesTreeViewMouseHandler());
    auto component = item.createItemComponent();
    // The tree only deals in plain components, so the concrete type is asked for. The assert stops
    // the test before a null row is used.
    auto* row = dynamic_cast<FolderTreeViewItem::ItemComponent*> (component.get());
    ASSERT_NE (row, nullptr);
    row->setSize (148, 25);
    EXPECT_EQ (row->label.getText(), "User Samples");
    EXPECT_EQ (row->label.getBounds(), juce::Rectangle<int> (1, 0, 147, 25));
    // The button ends at 138, ten pixels before the row's right edge, and the label runs on
    // beneath it.
    EXPECT_EQ (row->button.getBounds(), juce::Rectangle<int> (118, 0, 20, 25));
    EXPECT_EQ (row->button.image.getWidth(), 27);
    EXPECT_EQ (row->button.image.getHeight(), 60);

    const auto samples = SamplesFolder.getFullPathName();
    struct Case { juce::String path; bool allowed; };
    // Starting with an allowed folder's path isn't enough. "/../../.." climbs out again, and the
    // names with quotes, $( ) or backticks are refused although they lie under the samples folder.
    // A relative path is refused too.
    const Case cases[] = {
        { samples, true },
        { samples + "/Kicks", true },
        { CommonDataFolder.getChildFile ("Presets").getFullPathName(), true },
        { "/tmp", false },
        { "relative/Samples", false },
        { samples + "/../../..", false },
        { samples + "/a\"; touch x; \"", false },
        { samples + "/$(touch x)", false },
        { samples + "/`touch x`", false },
        { UserDataFolder.getFullPathName() + "Other", false }, // a sibling sharing the prefix
    };
    for (const auto& c : cases)
        EXPECT_EQ (FolderTreeViewItem::canReveal (c.path), c.allowed) << c.path;
    // Revealing applies the same rule and reports a refused path by returning false.
    EXPECT_FALSE (FolderTreeViewItem::revealFolder ("/tmp"));
}

namespace
{
// Stands in for the real export: it notes the mode of each call and returns the list a case has
// prepared, so no files are written.
struct FakeExporter : FileExporter
{
    juce::StringArray exportFiles (int mode) override
    {
        modes.add (mode);
        return result;
    }
    juce::Array<int> modes;
    juce::StringArray result;
};
} // namespace

// A press exports first and then starts a drag with the paths that came back. Empty paths are
// dropped, and if none is left no drag starts.
TEST (Widgets, ExportItemExportsOnPressAndDragsOnlyWrittenFiles)
{
    ::LookAndFeel laf;
    // Exporter and owner are passed by reference and declared before the item, so they outlive it.
    FakeExporter exporter;
    juce::Component owner;
    ExportCustomComponent item (exporter, 1, owner);
    juce::Array<juce::StringArray> drags;
    // Replaces the system's drag with a recorder, since a real one would need a pointer and a drop
    // target.
    item.startDrag = [&] (const juce::StringArray& paths) { drags.add (paths); };
    item.setSize (142, 25);

    struct Case { juce::StringArray written; juce::StringArray dragged; };
    const Case cases[] = {
        { { "/x/Kick.wav" }, { "/x/Kick.wav" } },
        { {}, {} },
        { { "", "/x/Snare.wav", "" }, { "/x/Snare.wav" } }, // pads without samples write nothing
        { { "", "" }, {} },
    };
    for (const auto& c : cases)
    {
        drags.clear();
        exporter.result = c.written;
        // Position and press position are the same and nothing was dragged: the press alone has to
        // set off the export.
        item.mouseDown (mouseAt (item, { 5.0f, 5.0f }, { 5.0f, 5.0f }, false));
        // An empty result means no drag at all, which is different from a drag with an empty list.
        if (c.dragged.isEmpty())
            EXPECT_TRUE (drags.isEmpty()) << c.written.joinIntoString (",");
        else
            EXPECT_EQ (drags, (juce::Array<juce::StringArray> { c.dragged }));
    }
    // One export for each of the four presses, each with the mode given to the constructor, even
    // where nothing was dragged.
    EXPECT_EQ (exporter.modes, (juce::Array<int> { 1, 1, 1, 1 }));

    // In a menu the item takes its title, a fixed size and a help text.
    juce::PopupMenu menu;
    auto inMenu = std::make_unique<ExportCustomComponent> (exporter, 0, owner);
    // The menu takes ownership of the item, so this pointer is good only while the menu lives. It
    // isn't used after the menus are dismissed.
    auto* raw = inMenu.get();
    menu.addCustomItem (1, std::move (inMenu), nullptr, "Drag raw kit");
    juce::Component target;
    target.setBounds (100, 100, 50, 20);
    target.addToDesktop (0);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target));
    // The help text is built from the title given to addCustomItem, so it is read only once the
    // menu is shown.
    EXPECT_EQ (raw->getHelpText(), "Drag raw kit to DAW");
    int w = 0, h = 0;
    raw->getIdealSize (w, h);
    EXPECT_EQ (w, 142);
    EXPECT_EQ (h, 25);
    juce::PopupMenu::dismissAllActiveMenus();
    // Menus finish closing through the message loop. It runs here so that they are gone before
    // their target leaves the desktop.
    dispatchMessages();
    target.removeFromDesktop();
}

// The framework places the pop-up beside the slider's middle; the slider then shifts it by the
// thumb's distance from that middle. The offset is checked first, then the pop-up's real place.
TEST (Widgets, SliderPopupStaysLevelWithTheThumb)
{
    ::LookAndFeel laf;
    juce::Component parent;
    parent.setSize (600, 600);
    ::Slider slider;
    slider.setRange (0.0, 100.0);
    slider.setBounds (200, 180, 19, 230);
    parent.addAndMakeVisible (slider);
    // Shown on drag but not on hover, as a child of parent, so its bounds can be compared directly
    // with the slider's.
    slider.setPopupDisplayEnabled (true, false, &parent, 2000);

    struct Case { double value; int dy; };
    // The maximum is at the top, so its offset is negative. The thumb's range ends 99 pixels from
    // the middle, while half the height is 115.
    for (const auto c : { Case { 0.0, 99 }, Case { 50.0, 0 }, Case { 100.0, -99 } })
    {
        SCOPED_TRACE (c.value);
        slider.setValue (c.value, juce::dontSendNotification);
        // The middle in the slider's own coordinates, since mouse events use those: (209, 295)
        // minus (200, 180) is (9, 115).
        const auto centre = slider.getBounds().getCentre().toFloat() - slider.getPosition().toFloat();
        slider.mouseDown (mouseAt (slider, centre, centre, false));
        auto* popup = slider.getCurrentPopupDisplay();
        ASSERT_NE (popup, nullptr);
        EXPECT_EQ (slider.getPopupOffset(), juce::Point<int> (0, c.dy));
        // Placed beside the slider's centre by the framework, then moved by the offset.
        EXPECT_NEAR (popup->getBounds().getCentreY(), slider.getBounds().getCentreY() + c.dy, 1);
        // The press lands in the middle, which stands for 50. A slider that jumped to the pointer
        // would lose the 0 or the 100 here.
        EXPECT_EQ (slider.getValue(), c.value) << "a click without a drag keeps the value";
        // Ends the gesture, so the next case starts with a new press and not inside an old drag.
        slider.mouseUp (mouseAt (slider, centre, centre, false));
    }

    // A value change re-places the pop-up and the callback shifts it again.
    slider.setValue (50.0, juce::dontSendNotification);
    const auto centre = juce::Point<float> (9.0f, 115.0f);
    slider.mouseDown (mouseAt (slider, centre, centre, false));
    // The synchronous notification runs the callback before the next line, so the new place can be
    // read at once. The middle is 295, and the pop-up should now be near 196.
    slider.setValue (100.0, juce::sendNotificationSync);
    ASSERT_NE (slider.getCurrentPopupDisplay(), nullptr);
    EXPECT_NEAR (slider.getCurrentPopupDisplay()->getBounds().getCentreY(), slider.getBounds().getCentreY() - 99, 1);
    slider.mouseUp (mouseAt (slider, centre, centre, false));

    // Horizontal: the shift is across. Without a pop-up nothing moves.
    ::Slider plain;
    plain.setSliderStyle (juce::Slider::LinearHorizontal);
    plain.setRange (0.0, 1.0);
    plain.setBounds (10, 10, 230, 25);
    parent.addAndMakeVisible (plain);
    plain.setValue (1.0, juce::dontSendNotification);
    EXPECT_EQ (plain.getPopupOffset(), juce::Point<int> (99, 0));
    // Counted before the press: a pop-up would show up as one more child of parent.
    const int children = parent.getNumChildComponents();
    plain.mouseDown (mouseAt (plain, { 20.0f, 12.0f }, { 20.0f, 12.0f }, false));
    // Called on purpose while no pop-up exists. It has to cope with the null and must not move the
    // slider instead.
    plain.updatePopupPosition();
    EXPECT_EQ (plain.getCurrentPopupDisplay(), nullptr);
    EXPECT_EQ (parent.getNumChildComponents(), children);
    EXPECT_EQ (plain.getBounds(), juce::Rectangle<int> (10, 10, 230, 25));
    EXPECT_EQ (plain.getValue(), 1.0);
    plain.mouseUp (mouseAt (plain, { 20.0f, 12.0f }, { 20.0f, 12.0f }, false));
}

// Dragging gives whole numbers, while values that arrive another way keep their decimal. snapValue
// is tested by itself first, then the same rule through typed text and a real drag.
TEST (Widgets, SliderBoxRoundsOnlyAbsoluteDragsOfAnEnabledBox)
{
    ::LookAndFeel laf;
    ::SliderBox box ("BPM");
    box.setRange (10.0, 999.0, 0.1);

    struct Case { juce::Slider::DragMode mode; bool enabled; double in, out; };
    // Halves round away from zero: 120.5 gives 121 and -2.5 gives -3. The last also shows that
    // snapValue doesn't apply the range, which starts at 10.
    const Case cases[] = {
        { juce::Slider::absoluteDrag, true, 120.5, 121.0 },  { juce::Slider::absoluteDrag, true, 120.4, 120.0 },
        { juce::Slider::absoluteDrag, true, -2.5, -3.0 },    { juce::Slider::absoluteDrag, false, 120.5, 120.5 },
        { juce::Slider::velocityDrag, true, 120.5, 120.5 },  { juce::Slider::velocityDrag, false, 120.5, 120.5 },
        { juce::Slider::notDragging, true, 120.5, 120.5 },   { juce::Slider::notDragging, false, 120.5, 120.5 },
    };
    for (const auto& c : cases)
    {
        box.setEnabled (c.enabled);
        EXPECT_EQ (box.snapValue (c.in, c.mode), c.out) << c.in << " mode " << (int) c.mode << " enabled " << c.enabled;
    }

    // A disabled parent counts as a disabled box.
    juce::Component parent;
    parent.addChildComponent (box);
    box.setEnabled (true);
    parent.setEnabled (false);
    EXPECT_EQ (box.snapValue (120.5, juce::Slider::absoluteDrag), 120.5);
    // Enabled again because the same box is typed into and dragged below.
    parent.setEnabled (true);

    // Typed text keeps its decimal.
    box.setSize (54, 29);
    box.setValue (120.0, juce::dontSendNotification);
    // A JUCE slider shows its text box as a Label among its children, and it is found by type
    // since the slider offers no access to it.
    juce::Label* text = nullptr;
    for (auto* child : box.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            text = label;
    ASSERT_NE (text, nullptr);
    // The synchronous notification makes the slider take the text as if the user had typed it. No
    // drag is running, so the value isn't rounded.
    text->setText ("120.5", juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (box.getValue(), 120.5);

    // Dragging up a few pixels moves in whole numbers.
    box.setValue (120.0, juce::dontSendNotification);
    // The middle of the 54 x 29 box, so that press and drag both stay well inside it.
    const juce::Point<float> down (27.0f, 14.0f);
    box.mouseDown (mouseAt (box, down, down, false));
    box.mouseDrag (mouseAt (box, down.translated (0.0f, -4.0f), down, true));
    box.mouseUp (mouseAt (box, down.translated (0.0f, -4.0f), down, true));
    // Four pixels must be worth at least one whole step, and the second check shows that the
    // result has no decimal left.
    EXPECT_GE (box.getValue(), 121.0);
    EXPECT_EQ (box.getValue(), std::round (box.getValue()));
}

// Drags on the strip's own slider shapes: the thumb stays under the pointer and a
// drag past an end reaches it.
TEST (Widgets, SliderThumbFollowsThePointerToBothEnds)
{
    ::LookAndFeel laf;
    // Shape, range and starting value of one slider. horizontal also decides which way a drag
    // counts as upwards.
    struct Case
    {
        const char* what;
        bool horizontal;
        int width, height;
        double minimum, maximum, start;
    };
    // Gain starts at 6 and not in the middle of its range, so there the press doesn't land on the
    // centre of the thumb. The thumb still has to move by the same distance as the pointer.
    const Case cases[] = {
        { "variation", true, 198, 25, 0.0, 100.0, 50.0 },
        { "pan", false, 19, 230, -100.0, 100.0, 0.0 },
        { "gain", false, 19, 230, -24.0, 24.0, 6.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ::Slider slider;
        if (c.horizontal)
            slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setRange (c.minimum, c.maximum);
        slider.setSize (c.width, c.height);

        // The thumb's place in pixels for the present value, so movement can be compared in pixels
        // whatever the range is.
        auto thumb = [&] { return (double) slider.getPositionOfValue (slider.getValue()); };
        // A move of d pixels towards the maximum.
        auto along = [&] (juce::Point<float> p, float d) { return c.horizontal ? p.translated (d, 0.0f) : p.translated (0.0f, -d); };
        // The first two distances stay inside the track. 400 is longer than any of the sliders, so
        // it has to end at the maximum or the minimum.
        for (const float d : { 37.0f, -52.0f, 400.0f, -400.0f })
        {
            SCOPED_TRACE (d);
            // Put back for each distance, because the drag before has left the value elsewhere.
            slider.setValue (c.start, juce::dontSendNotification);
            const auto before = thumb();
            const juce::Point<float> down ((float) c.width * 0.5f, (float) c.height * 0.5f);
            slider.mouseDown (mouseAt (slider, down, down, false));
            const auto to = along (down, d);
            slider.mouseDrag (mouseAt (slider, to, down, true));
            slider.mouseUp (mouseAt (slider, to, down, true));
            // Absolute distances are compared because pixel positions fall as a vertical slider's
            // value rises. Half a pixel is allowed for rounding.
            if (std::abs (d) < 100.0f)
                EXPECT_NEAR (std::abs (thumb() - before), std::abs (d), 0.5) << "the thumb moves as far as the pointer";
            else
                EXPECT_EQ (slider.getValue(), d > 0 ? c.maximum : c.minimum) << "a drag past the end reaches it";
        }
    }
}

// Types into the real editor and confirms with return. Text that isn't a plain decimal number
// leaves the value alone, and a number outside the range is moved to its nearest end.
TEST (Widgets, SliderBoxTakesOnlyPlainNumbersTyped)
{
    ::LookAndFeel laf;
    ::SliderBox box ("BPM");
    box.setRange (10.0, 999.0, 0.1);
    box.setSize (54, 29);
    juce::Label* text = nullptr;
    // The box's editable label; a null here would mean there is nothing to type into, so the test
    // stops.
    for (auto* child : box.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            text = label;
    ASSERT_NE (text, nullptr);

    struct Case { const char* typed; double value; };
    // "1e3" and "0x20" are numbers to some parsers but have to be refused here. Spaces around a
    // number and a leading plus are accepted. ".5" is a valid 0.5 and is then raised to 10, while
    // "2000" comes down to 999.
    const Case cases[] = {
        { "abc", 120.0 }, { "", 120.0 },     { "1e3", 120.0 },   { "12a", 120.0 }, { "1.2.3", 120.0 },
        { ".", 120.0 },   { " ", 120.0 },    { "0x20", 120.0 },  { "140", 140.0 }, { " 97.5 ", 97.5 },
        { ".5", 10.0 },   { "5", 10.0 },     { "2000", 999.0 },  { "-50", 10.0 },  { "+130", 130.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("\"") + c.typed + "\"");
        // Typed into the box's own text editor, then confirmed with return.
        box.setValue (120.0, juce::dontSendNotification);
        // The editor exists only while the label is being edited, so it is opened and fetched anew
        // for each case.
        text->showEditor();
        auto* editor = text->getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        // Selects the old number so that the insertion replaces it; otherwise the typed text would
        // be joined to it.
        editor->selectAll();
        editor->insertTextAtCaret (c.typed);
        // Makes sure the editor hasn't filtered any characters out, so a refusal comes from
        // reading the text and not from a different text.
        EXPECT_EQ (editor->getText(), juce::String (c.typed)) << "what is typed is what is read";
        editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        dispatchMessages(); // the editor reports return through a message
        // Return has to close the editor even when the text is refused.
        EXPECT_EQ (text->getCurrentTextEditor(), nullptr);
        EXPECT_DOUBLE_EQ (box.getValue(), c.value);
        // After a refused or limited entry the label must not go on showing what was typed: "2000"
        // has to turn into the text for 999.
        EXPECT_EQ (text->getText(), box.getTextFromValue (c.value)) << "the box shows the value it keeps";
    }

    // At most seven characters are taken.
    text->showEditor();
    text->getCurrentTextEditor()->insertTextAtCaret ("123456789");
    // Nine characters are inserted at once, so the limit has to hold for a paste as well as for
    // single keys.
    EXPECT_EQ (text->getCurrentTextEditor()->getText().length(), 7);
    // Closes the editor and discards its text, so the nine digits never reach the value.
    text->hideEditor (true);
}
