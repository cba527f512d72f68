// The menu entry: its size from texts, styles, mark, arrow and icon; its pixels (bevels, grey
// icons, arrow, text); strict hit testing; and when it needs drawing again.
#include "GuiMenu/GuiMenuWidgetMenuChoice1.h"

#include "Font/FontFunctions.h"
#include "Font/test/FontTestFonts.h"
#include "Fid/Fid.h"
#include "Gra/GraColor.h"
#include "Gra/GraPixels.h"
#include "Gui/ImageCompare.h"
#include "Gui/RasterMap.h"
#include "GuiElement/test/GuiElementTestAssets.h"
#include "DdsTestImage.h"
#include "NarrowText.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Apart from white, the channels of these colours are multiples of 8, so they pass through five
// bits per channel unchanged. They also stay different from each other there, which lets the pixel
// maps tell them apart.
constexpr u32 Background = 0x204060;
constexpr u32 TextColor = 0x000000;
constexpr u32 Selected = 0xC0A000;
constexpr u32 SelectedText = 0xE0E0E0;
constexpr u32 Grey = 0x808080;
constexpr u32 White = 0xFFFFFF;

struct Extent
{
    int width = 0;
    int height = 0;
};

// The wrapped extent of a menu text as the font module measures it.
Extent Measure(const WChar* text, int attributes)
{
    Extent e;
    WChar out[256];
    // Font, size and the wrap width of 110 have to agree with what the widget uses, because the
    // expected sizes are built from these measurements to the pixel. The 256 is the length of the
    // buffer out.
    FontStringWidthHeightBounded(text, false, "Tahoma", attributes, 13, 1, 110, &e.width, &e.height, 256, out,
                                 nullptr);
    return e;
}

// Holds one menu entry through two interfaces, choice for its style and w for the widget itself,
// and the raster it was last drawn into. The members are public because the case lambdas call
// status() and icons() through a MenuChoiceTest pointer, which protected access would refuse
// inside the derived test classes.
class MenuChoiceTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        FidEnableFidsInThread();
        PinTestFonts();
        choice = NewGuiMenuWidgetMenuChoice1();
        w = choice->menuWidget();
        choice->setBackgroundColor(static_cast<int>(Background));
        choice->setTextColor(static_cast<int>(TextColor));
        choice->setSelectedBackgroundColor(static_cast<int>(Selected));
        choice->setSelectedTextColor(static_cast<int>(SelectedText));
        choice->setGrayedTextColor(0x606060);
        choice->setRunMode(RunModeOperating);
    }
    void TearDown() override
    {
        // Not each test draws, so there may be no raster. The member is not cleared here; whoever
        // calls TearDown in the middle of a test has to set it to nullptr before the next SetUp.
        if (raster != nullptr)
            raster->deleteMe();
        // The entry is deleted through its widget interface, so choice must not be used after this
        // either.
        w->deleteMe();
    }

    PixGuiMenuWidgetStatusControls* status()
    {
        // The cast is unchecked, so the name asked for and the type cast to have to belong
        // together. A name the widget does not know gives nullptr.
        return static_cast<PixGuiMenuWidgetStatusControls*>(w->controls(GuiMenuWidgetStatusControlsName()));
    }
    PixGuiMenuWidgetIconControls* icons()
    {
        return static_cast<PixGuiMenuWidgetIconControls*>(w->controls(GuiMenuWidgetIconControlsName()));
    }

    // Draws into a fresh format-8 raster of the widget's size (or the given one) and maps it.
    std::vector<std::string> drawMap(int width = -1, int height = -1)
    {
        // The raster of the previous call is freed first. The new one stays in the member, so a
        // test can look at the same pixels again after the call.
        if (raster != nullptr)
            raster->deleteMe();
        raster = NewGraster(width < 0 ? w->width() : width, height < 0 ? w->height() : height, GraFormat1555,
                            StringId(u"test"));
        w->draw(&raster->desc(), nullptr);
        return palette().map(raster->desc());
    }
    static RasterMap palette()
    {
        RasterMap m(GraFormat1555);
        // Small letters stand for the normal colours and capitals for the bevel and the selected
        // text. The letter g is the background scaled by 0.75: 0x20, 0x40 and 0x60 become 0x18,
        // 0x30 and 0x48.
        m.rgb('b', Background).rgb('s', Selected).rgb('G', Grey).rgb('W', White).rgb('t', TextColor);
        m.rgb('T', SelectedText).rgb('g', GraScaleRgb(Background, 0.75));
        return m;
    }

    GuiMenuWidgetMenuChoice1* choice = nullptr;
    PixGuiMenuWidget* w = nullptr;
    PoGraster* raster = nullptr;
};

// Checks the size formula piece by piece. A plain entry is its text plus 10 in both directions, a
// button or bar entry is 15 wider and 5 higher than its text, and mark, arrow, icon and status
// line each add their own share.
TEST_F(MenuChoiceTest, SizeTable)
{
    const Extent open = Measure(u"Open", 0);
    // A text measured as 0 x 0 would make the sums below meaningless, so the test stops here if
    // the font gives no size.
    ASSERT_GT(open.width, 0);
    ASSERT_GT(open.height, 0);
    // An empty status text is kept as one blank, so it still takes up a line of its own. This is
    // the size of that blank.
    const Extent blank = Measure(u" ", 2);
    const Extent abc = Measure(u"ABC", 0);
    // What counts is that the pointer is not null. There is no menu behind it, so the widget must
    // not call through it while it is set.
    PixGuiMenu* anyMenu = reinterpret_cast<PixGuiMenu*>(this);

    struct Case
    {
        const char* what;
        std::function<void(GuiMenuWidgetMenuChoice1*, PixGuiMenuWidget*, MenuChoiceTest*)> setUp;
        int width;
        int height;
    };
    const Case cases[] = {
        {"plain", [](auto, auto, auto) {}, 10 + open.width, 10 + open.height},
        {"button", [](auto c, auto, auto) { c->setButtonStyle(true); }, 15 + open.width, 5 + open.height},
        {"bar", [](auto c, auto, auto) { c->setBarStyle(true); }, 15 + open.width, 5 + open.height},
        {"empty status", [](auto, auto, auto t) { t->status()->setStatusText(u""); },
         std::max(10 + open.width, 10 + 20 + blank.width + 2), 10 + open.height + blank.height},
        {"mark of five cut to three", [](auto, auto w, auto) { w->setMark(u"ABCDE"); },
         10 + open.width + abc.width + 5, 10 + open.height},
        {"submenu arrow", [anyMenu](auto, auto w, auto) { w->setSubmenu(anyMenu); }, 10 + open.width + 9,
         10 + open.height},
        {"submenu without arrow",
         [anyMenu](auto c, auto w, auto) {
             // With the arrow switched off, the submenu adds nothing, and the width is that of the
             // plain entry again instead of 9 more.
             c->setShowSubmenuArrow(false);
             w->setSubmenu(anyMenu);
         },
         10 + open.width, 10 + open.height},
        {"icon 16 x 40",
         [](auto, auto, auto t) {
             PoGraster* icon = NewGraster(16, 40, GraFormat5551, StringId(u"icon"));
             GraFillRaw(icon->desc(), 0);
             t->icons()->setIcon(&icon->desc());
             // The local reference ends here, before the size is read, so the widget has to hold
             // the icon's raster itself. The icon is higher than the text, which makes the entry
             // 10 + 40 high.
             icon->deleteMe();
         },
         10 + open.width + 16 + 5, 10 + 40},
        {"fixed width", [](auto c, auto, auto) { c->setFixedWidth(77); }, 77, 10 + open.height},
        {"minimum width", [](auto c, auto, auto) { c->setMinWidth(300); }, 300, 10 + open.height},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        // TearDown has freed the raster without clearing the pointer. Left as it is, the next
        // TearDown would free it a second time.
        raster = nullptr;
        SetUp();
        w->setText(u"Open");
        c.setUp(choice, w, this);
        EXPECT_EQ(w->width(), c.width);
        EXPECT_EQ(w->height(), c.height);
    }
    // The widget of the last case is still in use here, with the text "Open" and a minimum width
    // of 300. The checks that follow depend on that case staying last in the table.
    EXPECT_EQ(std::u16string(w->mark()), u"");
    w->setMark(u"ABCDE");
    EXPECT_EQ(std::u16string(w->mark()), u"ABC");
    // Minimum width: the effective width is the larger one; preferred stays measured.
    EXPECT_EQ(w->preferredWidth(), 10 + open.width + abc.width + 5);
    EXPECT_EQ(w->effectiveWidth(), 300);

    // Texts wrap at 110 pixels.
    w->setText(u"A long menu entry text that cannot possibly fit on one line of the menu");
    // Taking off the margin of 10, the mark and its gap of 5 leaves the width of the text alone,
    // which may not pass the wrap limit.
    EXPECT_LE(w->preferredWidth() - 10 - abc.width - 5, 110);
    // The same as saying at least 10 + 2 * open.height, so the text really was broken into two
    // lines or more.
    EXPECT_GT(w->preferredHeight(), 10 + 2 * open.height - 1);
}

TEST_F(MenuChoiceTest, BevelPixelMaps)
{
    struct Case
    {
        const char* what;
        bool button, bar, pressed, selected, grayed;
        std::vector<std::string> map;
    };
    // A raised bevel has one white pixel at the top and left and two grey ones at the bottom and
    // right.
    const std::vector<std::string> raised = {"WWWWWG", "WbbbGG", "WbbbGG", "WGGGGG", "GGGGGG"};
    // The pressed bevel swaps the sides: two grey pixels at the top and left, one white at the
    // bottom and right. In 6 x 5 pixels both leave a face of 3 x 2, which moves from (1, 1) to (2,
    // 2) when pressed.
    const std::vector<std::string> pressed = {"GGGGGW", "GGGGGW", "GGbbbW", "GGbbbW", "WWWWWW"};
    // Greying takes the bevel off a button but not off a bar item. A bar item looks pressed as
    // soon as it is selected, even though its pressed flag is off.
    const Case cases[] = {
        {"plain choice: no bevel", false, false, false, false, false, {"bbbbbb", "bbbbbb", "bbbbbb", "bbbbbb", "bbbbbb"}},
        {"button raised", true, false, false, false, false, raised},
        {"button pressed", true, false, true, false, false, pressed},
        {"grayed button: no bevel", true, false, false, false, true,
         {"bbbbbb", "bbbbbb", "bbbbbb", "bbbbbb", "bbbbbb"}},
        {"bar item raised", false, true, false, false, false, raised},
        {"grayed bar item keeps its bevel", false, true, false, false, true, raised},
        {"selected bar item pressed on the selected background", false, true, false, true, false,
         {"GGGGGW", "GGGGGW", "GGsssW", "GGsssW", "WWWWWW"}},
        {"selected choice", false, false, false, true, false, {"ssssss", "ssssss", "ssssss", "ssssss", "ssssss"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One widget serves the whole table, so each flag is written for each case, the false ones
        // too. A flag left out would carry over from the case before.
        choice->setButtonStyle(c.button);
        choice->setBarStyle(c.bar);
        choice->setSelectable(true);
        w->setSelected(c.selected);
        w->setPressed(c.pressed);
        w->setTextGrayedOut(c.grayed);
        EXPECT_EQ(drawMap(6, 5), c.map);
    }
}

TEST_F(MenuChoiceTest, IconsArrowAndText)
{
    // A grey format-7 icon: the background darkened by 0.75 where its mask is set.
    PoGraster* icon = NewGraster(2, 2, GraFormat5551, StringId(u"icon"));
    // The lowest bit of a pixel is its mask. It is set in 0xFFFF and 0x0001, the left column, and
    // clear in 0x0000 and 0xFFFE, the right one. The left column therefore darkens the background
    // in both rows whatever its colour, and the right one leaves it alone.
    GraStore16(icon->desc().pixel(0, 0), 0xFFFF);
    GraStore16(icon->desc().pixel(1, 0), 0x0000);
    GraStore16(icon->desc().pixel(0, 1), 0x0001);
    GraStore16(icon->desc().pixel(1, 1), 0xFFFE);
    icons()->setIcon(&icon->desc());
    icon->deleteMe();
    icons()->setIconGrayedOut(true);
    EXPECT_EQ(w->width(), 10 + 2 + 5);
    EXPECT_EQ(w->height(), 10 + 2);
    // No text: the icon sits at x 1, centred vertically (y 5).
    std::vector<std::string> map = drawMap(8, 12);
    EXPECT_EQ(map[5], "bgbbbbbb");
    EXPECT_EQ(map[6], "bgbbbbbb");
    icons()->setIconVisible(false);
    map = drawMap(8, 12);
    EXPECT_EQ(map[5], "bbbbbbbb");
    icons()->setIcon(nullptr);

    // The submenu arrow: a filled triangle (w - 9, h/2 - 4), (w - 9, h/2 + 4), (w - 5, h/2).
    w->setSubmenu(reinterpret_cast<PixGuiMenu*>(this));
    // In a raster of 14 x 10 the corners are (5, 1), (5, 9) and (9, 5). Row 5 is inked between x 5
    // and 9, so 6 and 7 lie inside and 3 and 11 outside. Rows 0 and 9 are clear at x 6.
    map = drawMap(14, 10);
    EXPECT_EQ(map[5][6], 't');
    EXPECT_EQ(map[5][7], 't');
    EXPECT_EQ(map[5][11], 'b');
    EXPECT_EQ(map[5][3], 'b');
    EXPECT_EQ(map[0][6], 'b');
    EXPECT_EQ(map[9][6], 'b');

    // Text: only background and the plain text colour (no key, no blending); selected text uses the
    // selected colours.
    w->setSubmenu(nullptr);
    w->setText(u"Menu");
    for (bool selected : {false, true}) {
        choice->setSelectable(true);
        w->setSelected(selected);
        // Drawn at the widget's own size this time, so that the whole text is on the raster.
        map = drawMap();
        int ink = 0;
        for (const std::string& row : map)
            for (char ch : row) {
                EXPECT_TRUE(ch == (selected ? 's' : 'b') || ch == (selected ? 'T' : 't')) << ch;
                ink += ch == (selected ? 'T' : 't');
            }
        // Without a lower bound on the ink, a text that was not drawn at all would pass the colour
        // checks.
        EXPECT_GT(ink, 10);
        // The text starts at x 6, y 5: nothing inked left of column 6 or above row 5.
        for (int y = 0; y < static_cast<int>(map.size()); ++y)
            for (int x = 0; x < 6; ++x)
                EXPECT_EQ(map[y][x], selected ? 's' : 'b');
        for (int x = 0; x < static_cast<int>(map[0].size()); ++x)
            for (int y = 0; y < 5; ++y)
                EXPECT_EQ(map[y][x], selected ? 's' : 'b');
    }
}

// Icon names are asked of the graphic asset manager by their asset file: a ".dds" file unless the
// name is a "jpg", "jpeg", "png" or "tga" picture (in any letter case).
TEST_F(MenuChoiceTest, IconNamesLoadTheirAssetFiles)
{
    GuiElementTestAssets assets;
    PiGraAssetManager* gra = assets.assets();
    struct Case
    {
        const WChar* name;
        const WChar* file;
    };
    // The ending after the last dot decides, so "a.b.jpeg" stays as it is. The letter case of
    // "rock.PNG" is kept in the name asked for, and "a.gif" gets ".dds" added because gif is not
    // one of the picture endings.
    for (const Case& c : {Case{u"Menu/open", u"Menu/open.dds"}, Case{u"rock.PNG", u"rock.PNG"},
                          Case{u"Menu/a.jpg", u"Menu/a.jpg"}, Case{u"a.b.jpeg", u"a.b.jpeg"},
                          Case{u"a.tga", u"a.tga"}, Case{u"a.gif", u"a.gif.dds"}}) {
        icons()->setIconName(c.name, gra, nullptr);
        // The file itself need not exist: an asset can be found as soon as it has been asked for.
        // The check comes directly after the request because the next name replaces this one.
        EXPECT_NE(gra->findAsset(GetStringId(c.file), GraFormat5551, 0), nullptr) << NarrowText(c.file);
        // Where ".dds" was added, the bare name must not have been asked for as well.
        if (NarrowText(c.name) != NarrowText(c.file)) {
            EXPECT_EQ(gra->findAsset(GetStringId(c.name), GraFormat5551, 0), nullptr) << NarrowText(c.name);
        }
    }

    // A bare name shows the picture of its ".dds" file.
    const std::string red = {'\x00', '\xF8', '\x00', '\xF8', 0, 0, 0, 0};
    assets.fs.putFile(u"/resources/Menu/save.dds", DdsTestImage(8, 8, "DXT1", 1, red));
    icons()->setIconName(u"Menu/save", gra, nullptr);
    // The icon is not there as soon as it is asked for, so time is moved on in steps of 0.1 until
    // it appears. The limit of five steps turns a failed load into a failed check instead of an
    // endless loop.
    for (int i = 0; i < 5 && icons()->iconGrasterDesc() == nullptr; ++i)
        assets.vq.advance(0.1);
    ASSERT_NE(icons()->iconGrasterDesc(), nullptr);
    EXPECT_EQ(icons()->iconGrasterDesc()->width, 8);
    EXPECT_EQ(icons()->iconGrasterDesc()->height, 8);
    EXPECT_EQ(w->width(), 10 + 8 + 5);
    EXPECT_EQ(w->height(), 10 + 8);
    // Without a text the icon sits at x 1, centred vertically (y 5).
    RasterMap map = palette();
    map.rgb('R', 0xF80000);
    // The map returned here is dropped because palette() has no letter for red. The call is made
    // for the raster it leaves behind, which the next line maps with R added.
    drawMap();
    const std::vector<std::string> rows = map.map(raster->desc());
    // The widget is 23 x 18, so the icon covers rows 5 to 12 and columns 1 to 8. One background
    // pixel, eight red ones and fourteen more of background make up the 23.
    for (int y = 0; y < w->height(); ++y)
        EXPECT_EQ(rows[static_cast<size_t>(y)], y >= 5 && y < 13 ? "bRRRRRRRRbbbbbbbbbbbbbb" : std::string(23, 'b'))
            << "row " << y;

    // An empty name removes the icon and asks for nothing.
    icons()->setIconName(u"", gra, nullptr);
    EXPECT_EQ(icons()->iconGrasterDesc(), nullptr);
    // An empty name with the suffix added would be ".dds", so this is the request that must not
    // have been made.
    EXPECT_EQ(gra->findAsset(GetStringId(u".dds"), GraFormat5551, 0), nullptr);
    EXPECT_EQ(w->width(), 10);
}

// Two choices of one domain wait for the same icon, whose file is not there: one giving it up
// lets go of its own reference only, so the other keeps the asset; it goes with the last.
TEST_F(MenuChoiceTest, ChoicesSharingAnIconEachHoldTheirOwn)
{
    GuiElementTestAssets assets;
    PiGraAssetManager* gra = assets.assets();
    const StringId file = GetStringId(u"Menu/missing.dds");
    // This second widget is not known to the fixture, so the test has to delete it itself.
    GuiMenuWidgetMenuChoice1* other = NewGuiMenuWidgetMenuChoice1();
    other->setRunMode(RunModeOperating);
    auto* otherIcons =
        static_cast<PixGuiMenuWidgetIconControls*>(other->menuWidget()->controls(GuiMenuWidgetIconControlsName()));
    icons()->setIconName(u"Menu/missing", gra, nullptr);
    otherIcons->setIconName(u"Menu/missing", gra, nullptr);
    PiGraAsset* waited = gra->findAsset(file, GraFormat5551, 0);
    ASSERT_NE(waited, nullptr);
    EXPECT_EQ(waited->status(), 2);
    icons()->setIconName(u"", gra, nullptr);
    // Comparing with the pointer found earlier shows that it is still the same asset and not one
    // that was dropped and asked for anew.
    EXPECT_EQ(gra->findAsset(file, GraFormat5551, 0), waited) << "the other choice still waits for it";
    // Deleting a widget has to give up its icon as well. This was the last holder, so waited must
    // not be used from here on.
    other->menuWidget()->deleteMe();
    EXPECT_EQ(gra->findAsset(file, GraFormat5551, 0), nullptr);
}

// The four border lines do not belong to the entry. If it were 40 wide at x 10, right would be 50,
// and the x values inside would run from 11 to 49.
TEST_F(MenuChoiceTest, ContainsPointIsStrict)
{
    w->setText(u"Open");
    w->setPosition(10, 20);
    const int right = 10 + w->width();
    const int bottom = 20 + w->height();
    struct Case
    {
        int x, y;
        bool inside;
    };
    // Each miss lies on just one edge, with its other coordinate well inside, so a single wrong
    // comparison shows up in its own case.
    for (const Case& c : {Case{11, 21, true}, Case{10, 25, false}, Case{15, 20, false}, Case{right - 1, bottom - 1, true},
                          Case{right, 25, false}, Case{15, bottom, false}}) {
        EXPECT_EQ(w->containsPoint(c.x, c.y), c.inside) << c.x << "," << c.y;
    }
}

TEST_F(MenuChoiceTest, RedrawAndStatusReturnValues)
{
    w->setText(u"Open");
    EXPECT_TRUE(w->needsRedraw());
    drawMap();
    EXPECT_FALSE(w->needsRedraw());
    // State changes against what was drawn.
    choice->setSelectable(true);
    w->setSelected(true);
    EXPECT_TRUE(w->needsRedraw());
    // Going back to the state last drawn takes the need for drawing away again, with no drawing in
    // between. The widget compares with what is on the raster and does not merely remember that
    // something changed.
    w->setSelected(false);
    EXPECT_FALSE(w->needsRedraw());
    auto* flashing =
        static_cast<PixGuiMenuWidgetFlashingControls*>(w->controls(GuiMenuWidgetFlashingControlsName()));
    ASSERT_NE(flashing, nullptr);
    flashing->setFlashingPeriod(4);  // only stored
    EXPECT_FALSE(w->needsRedraw());
    flashing->setFlashOn(true);
    EXPECT_TRUE(w->needsRedraw());
    flashing->setFlashOn(false);
    EXPECT_FALSE(w->needsRedraw());

    // Status text: set, equal again, cleared, cleared again.
    EXPECT_EQ(status()->statusText(), nullptr);
    // The return value tells whether the text changed. Going from none to an empty text is a
    // change, because the empty one is kept as a blank.
    EXPECT_TRUE(status()->setStatusText(u""));
    EXPECT_EQ(std::u16string(status()->statusText()), u" ");
    drawMap();
    // The argument is empty while the stored text is a blank, yet the two have to count as equal.
    // Otherwise the entry would ask to be drawn again each time the same empty text is set.
    EXPECT_FALSE(status()->setStatusText(u""));
    EXPECT_FALSE(w->needsRedraw());
    EXPECT_TRUE(status()->setStatusText(u"Busy"));
    drawMap();
    EXPECT_TRUE(status()->setStatusText(nullptr));
    EXPECT_EQ(status()->statusText(), nullptr);
    drawMap();
    EXPECT_FALSE(status()->setStatusText(nullptr));

    // Each of these marks the widget for drawing again.
    struct Case
    {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"text", [&] { w->setText(u"Close"); }},
        {"mark", [&] { w->setMark(u"x"); }},
        {"grayed", [&] { w->setTextGrayedOut(true); }},
        {"position", [&] { w->setPosition(1, 2); }},
        {"width", [&] { w->setWidth(50); }},
        {"height", [&] { w->setHeight(20); }},
    };
    // The changes pile up on one widget. Drawing first and asserting that nothing is pending makes
    // sure that the mark comes from this change and is not left over from the one before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drawMap();
        ASSERT_FALSE(w->needsRedraw());
        c.change();
        EXPECT_TRUE(w->needsRedraw());
    }
    // Icon visibility marks only with an icon.
    drawMap();
    // This test never sets an icon, so hiding it changes nothing that could be seen.
    icons()->setIconVisible(false);
    EXPECT_FALSE(w->needsRedraw());
    EXPECT_EQ(w->controls(StringId(u"unknown")), nullptr);
}

}  // namespace

namespace {

// Entries of each kind drawn one under the other: plain with a status line, selected with a mark,
// a submenu entry, raised and pressed buttons, a grey button and a selected bar item.
TEST_F(MenuChoiceTest, EntryGallery)
{
    struct Entry
    {
        const WChar* text;
        std::function<void(GuiMenuWidgetMenuChoice1*, PixGuiMenuWidget*, MenuChoiceTest*)> setUp;
    };
    PixGuiMenu* anyMenu = reinterpret_cast<PixGuiMenu*>(this);
    const Entry entries[] = {
        {u"Open", [](auto, auto, auto t) { t->status()->setStatusText(u"Ctrl+O"); }},
        {u"Save",
         [](auto c, auto w, auto) {
             c->setSelectable(true);
             w->setSelected(true);
             w->setMark(u"x");
         }},
        {u"Recent", [anyMenu](auto, auto w, auto) { w->setSubmenu(anyMenu); }},
        {u"OK", [](auto c, auto, auto) { c->setButtonStyle(true); }},
        {u"Cancel",
         [](auto c, auto w, auto) {
             c->setButtonStyle(true);
             w->setPressed(true);
         }},
        {u"Grey", [](auto c, auto w, auto) {
             c->setButtonStyle(true);
             w->setTextGrayedOut(true);
         }},
        {u"Bar", [](auto c, auto w, auto) {
             c->setBarStyle(true);
             c->setSelectable(true);
             w->setSelected(true);
         }},
    };
    // The entries are 110 wide and start at x 5, which leaves a border of 5 on both sides of the
    // 120 pixels.
    PoGraster* page = NewGraster(120, 260, GraFormat1555, StringId(u"page"));
    GraFill(page->desc(), 0xFFFFFF);
    int y = 0;
    for (const Entry& e : entries) {
        TearDown();
        raster = nullptr;
        // Each entry gets a fresh widget, so the style of one cannot leak into the next.
        SetUp();
        w->setText(e.text);
        e.setUp(choice, w, this);
        choice->setFixedWidth(110);
        GrasterDesc view;
        // The view shares the pixels of the page. The widget draws as if into a raster of its own
        // size, and the result lands at (5, y), so the page has to outlive the view.
        GraSubDesc(page->desc(), view, 5, y, w->width(), w->height());
        w->draw(&view, nullptr);
        y += w->height() + 2;
    }
    // By now y also counts the gap of 2 after the last entry, so the entries themselves end at row
    // 258 at the latest.
    ASSERT_LE(y, 260);
    // Written before the comparison, so the picture can be looked at when the comparison fails.
    ImageCompare::WritePng("/tmp/h72-menu-entries.png", page->desc().width, page->desc().height,
                           ImageCompare::ToRgb(page->desc()));
    // The comparison answers with a text, and an empty one means that the page matches.
    EXPECT_EQ(ImageCompare::CompareWithGolden(page->desc(), std::string(ZAMTA_TEST_DATA_DIR) + "/menu-entries.png"),
              "");
    page->deleteMe();
}

}  // namespace
