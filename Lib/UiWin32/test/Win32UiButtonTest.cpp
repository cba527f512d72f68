// Buttons over the fake native button: settings kept until the window exists, styles, the
// owner-drawn look pixel by pixel, and the user told of clicks and focus.
#include "UiWin32/Win32UiButton.h"
#include "UiWin32/Win32UiMenuResource.h"
#include "ControlFixture.h"
#include "Font/FontFunctions.h"
#include "Gra/Graster.h"

#include <algorithm>

#include <string>

namespace {

// Each test makes a button, sets it up, and gives it RunModeOperating, which is when the fake
// native window appears in desktop.buttons. Settings made earlier are held by the button and
// applied at that moment, so the order of setters and run mode decides what a test proves. Drawing
// is checked by sending DrawItem with a PixelPainter and reading pixels, texts and focus
// rectangles back. Clicks and focus changes come from the fake window or a Command message and end
// up as strings in the user's notes.
class RecordingButtonUser final : public PixUiButtonUser
{
public:
    std::vector<std::string> notes;
    void onButtonClicked(int id) override { notes.push_back("clicked " + std::to_string(id)); }
    void onButtonFocus(int id, bool gained) override
    {
        notes.push_back(std::string(gained ? "focus " : "blur ") + std::to_string(id));
    }
};

class ButtonTest : public ControlFixture
{
protected:
    // No window exists yet after this call, so fake() may only follow setButtonRunMode.
    PixUiButton* makeButton() { return maker()->newUiButton(); }
    // Windows are indexed in the order they were made, and a released one keeps its place with
    // alive set to false. at() throws if the window was never made.
    FakeNativeButton* fake(int i = 0) { return desktop.buttons.at(static_cast<size_t>(i)).get(); }
    // An unchecked downcast, valid only because the buttons here come from a maker that returns
    // Win32UiButton objects.
    static Win32UiButton* object(PixUiButton* b) { return static_cast<Win32UiButton*>(b); }
};

// Colours are written 0xRRGGBB. The face is not passed to setButtonColours in any test: it is the
// background the button paints by itself, so a change of that colour in the button has to be
// followed here.
constexpr u32 kFace = 0x77CCDD;      // 119, 204, 221
// This and the next three are handed to setButtonColours, whose parameters run highlight, light,
// shadow, dark. The edge checks depend on that order.
constexpr u32 kLight = 0xBBE6EE;     // 187, 230, 238
constexpr u32 kShadow = 0x5C868F;    // 92, 134, 143
constexpr u32 kDark = 0x404040;      // 64, 64, 64
constexpr u32 kHighlight = 0xFFFFFF;

TEST_F(ButtonTest, TheMakerReturnsAButtonThatKeepsItsSettingsUntilItsWindowExists)
{
    PixUiButton* button = makeButton();
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(desktop.buttons.empty());
    button->setButtonText(u"0123456789012345678901234567890123456789");
    EXPECT_EQ(std::u16string(button->buttonText()), u"0123456789012345678901234567890");
    EXPECT_STREQ(object(button)->fontName(), "Microsoft Sans Serif");
    EXPECT_EQ(object(button)->fontStyle(), 1);
    EXPECT_EQ(object(button)->fontHeight(), 11);
    button->setPosition(10, 20);
    button->setWidth(80);
    button->setHeight(24);
    button->setChecked(true);
    button->setFocus(true);
    EXPECT_TRUE(button->checked());
    // The window is made here from everything kept so far: place, size, text, check mark and
    // focus.
    button->setButtonRunMode(RunModeOperating);
    ASSERT_EQ(desktop.buttons.size(), 1u);
    EXPECT_EQ(fake()->parentWindow(), native);
    EXPECT_EQ(fake()->style, Win32ControlStyle::Child);
    EXPECT_EQ(fake()->rect.left, 10);
    // The rectangle holds edges, not sizes: top 20 plus height 24 gives bottom 44.
    EXPECT_EQ(fake()->rect.bottom, 44);
    EXPECT_EQ(fake()->windowText, u"0123456789012345678901234567890");
    EXPECT_TRUE(fake()->isChecked);
    EXPECT_TRUE(fake()->focused);
    EXPECT_TRUE(fake()->visible);
    // The cast picks the sink base of the button, since with several base classes its address can
    // differ from that of the button itself.
    EXPECT_EQ(fake()->sink, static_cast<PiUiAcceleratorSink*>(object(button)));
    // The font is the shared one for the defaults.
    std::string family;
    int attributes = 0, size = 0;
    double em = 0;
    // Reads the face back from the font handle, so the check covers the font really given to the
    // window and not only the button's getters.
    ASSERT_TRUE(FontHandleFace(fake()->font, &family, &attributes, &size, &em));
    EXPECT_EQ(attributes, 1);
    EXPECT_EQ(size, 11);
    // Operating: straight to the window.
    fake()->isChecked = false;
    // The fake's flag was cleared behind the button's back, with no notification. A false answer
    // therefore proves that checked() asks the window and no longer returns the value kept before
    // creation.
    EXPECT_FALSE(button->checked());
    button->setButtonText(u"Go");
    EXPECT_EQ(fake()->windowText, u"Go");
    // A second run-mode call makes no second window.
    button->setButtonRunMode(RunModeOperating);
    EXPECT_EQ(desktop.buttons.size(), 1u);
    button->releaseButton();
    EXPECT_FALSE(fake()->alive);
}

TEST_F(ButtonTest, KindsGiveTheirStylesAndGroupBoxesAndLabelsAreNeverEnabled)
{
    namespace S = Win32ControlStyle;
    // One row is one combination of settings made before creation, with the style and enabled
    // state that must come out.
    struct Case
    {
        bool check, group, label, ownerDrawn;
        u32 style;
        bool enabled;
    };
    // Owner drawing replaces the style of the kind: a group box goes from 0x44000007 to
    // 0x4C00000B, the same value an owner-drawn label gets. The rows holding the bit 0x08000000
    // are exactly those with enabled false. A group box loses its enabled state only when
    // owner-drawn, while a label is disabled either way.
    const Case cases[] = {
        {false, false, false, false, 0x40000000, true},
        {true, false, false, false, 0x40000002, true},
        {false, true, false, false, 0x44000007, true},
        {false, true, false, true, 0x4C00000B, false},
        {false, false, true, false, 0x4C000000, false},
        {false, false, true, true, 0x4C00000B, false},
        {false, false, false, true, 0x4000000B, true},
    };
    // Released windows stay in desktop.buttons, so the index has to go up with each row to reach
    // the row's own window.
    int made = 0;
    for (const Case& c : cases) {
        PixUiButton* button = makeButton();
        button->setCheckBox(c.check);
        button->setGroupBox(c.group);
        button->setStaticLabel(c.label);
        // There is no separate switch for owner drawing: setting colours before the window exists
        // is what selects it.
        if (c.ownerDrawn)
            button->setButtonColours(kHighlight, kLight, kShadow, kDark);
        button->setButtonRunMode(RunModeOperating);
        FakeNativeButton* f = fake(made++);
        EXPECT_EQ(f->style, c.style) << made;
        EXPECT_EQ(f->enabled, c.enabled) << made;
        EXPECT_EQ(button->enabled(), c.enabled) << made;
        // Kinds are only taken before the window exists.
        button->setCheckBox(!c.check);
        EXPECT_EQ(object(button)->windowStyle(), c.style);
        button->releaseButton();
    }
    (void)S::Child;
}

// The two-pixel edge: raised (highlight and light at the left and top, dark shadow and shadow at
// the right and bottom) or sunken (the other way round), on the face colour.
TEST_F(ButtonTest, OwnerDrawnEdgesSitAtTheirPixels)
{
    PixUiButton* button = makeButton();
    // Must come before the run mode, or the window would be created with the plain style.
    button->setButtonColours(kHighlight, kLight, kShadow, kDark);
    button->setButtonText(u"OK");
    button->setWidth(40);
    button->setHeight(20);
    button->setButtonRunMode(RunModeOperating);
    for (const bool sunken : {false, true}) {
        PixelPainter p(40, 20);
        // The item carries the painter's address and is itself passed by address in lParam, so
        // both have to live until send() returns. The painter has the size of the item, which
        // makes column 39 and row 19 the last ones.
        UiNativeDrawItem item = DrawItemFor(fake(), 40, 20, sunken ? Win32OdsSelected : 0, 0, &p);
        // The control's id travels in wParam, and a reply of 1 says that the message was handled.
        EXPECT_EQ(send(Win32Msg::DrawItem, static_cast<u64>(fake()->id), reinterpret_cast<s64>(&item)), 1);
        // Pressing swaps the colours across the diagonal: the outer left and top change from
        // highlight to dark, the outer right and bottom from dark to highlight, and the inner pair
        // likewise.
        const u32 outerLT = sunken ? kDark : kHighlight;
        const u32 innerLT = sunken ? kShadow : kLight;
        const u32 outerRB = sunken ? kHighlight : kDark;
        const u32 innerRB = sunken ? kLight : kShadow;
        // Points halfway along an edge are used, since at the corners two edges compete for the
        // same pixel.
        EXPECT_EQ(p.at(0, 10), outerLT);
        EXPECT_EQ(p.at(20, 0), outerLT);
        EXPECT_EQ(p.at(1, 10), innerLT);
        EXPECT_EQ(p.at(20, 1), innerLT);
        EXPECT_EQ(p.at(39, 10), outerRB);
        EXPECT_EQ(p.at(20, 19), outerRB);
        EXPECT_EQ(p.at(38, 10), innerRB);
        EXPECT_EQ(p.at(20, 18), innerRB);
        // The right and bottom take the corners they share.
        EXPECT_EQ(p.at(39, 0), outerRB);
        EXPECT_EQ(p.at(0, 19), outerRB);
        EXPECT_EQ(p.at(0, 0), outerLT);
        // With two pixels of edge on each side the face spans columns 2 to 37 and rows 2 to 17.
        // These two points are its opposite corners.
        EXPECT_EQ(p.at(2, 2), kFace);
        EXPECT_EQ(p.at(37, 17), kFace);
        ASSERT_EQ(p.texts.size(), 1u);
        EXPECT_EQ(p.texts[0].text, u"OK");
        EXPECT_EQ(p.texts[0].rgb, 0x000000u);
        EXPECT_EQ(p.texts[0].format, Win32DtSingleLine | Win32DtVCenter | Win32DtCenter);
        EXPECT_TRUE(p.focusRects.empty());
    }
    // Greyed: shadow-coloured text; focused: a rectangle 3 pixels inside.
    PixelPainter p(40, 20);
    // Both states are sent at once to show that they act independently: the first changes the text
    // colour, the second adds the rectangle.
    UiNativeDrawItem item = DrawItemFor(fake(), 40, 20, Win32OdsDisabled | Win32OdsFocus, 0, &p);
    send(Win32Msg::DrawItem, static_cast<u64>(fake()->id), reinterpret_cast<s64>(&item));
    ASSERT_EQ(p.texts.size(), 1u);
    EXPECT_EQ(p.texts[0].rgb, kShadow);
    ASSERT_EQ(p.focusRects.size(), 1u);
    EXPECT_EQ(p.focusRects[0].left, 3);
    // Bottom is an edge like the others: height 20 less 3 gives 17.
    EXPECT_EQ(p.focusRects[0].bottom, 17);
}

// Images replace the text: the normal one, or the disabled one while greyed, centred; the button
// keeps its own 16-bit copies, so the caller's pixels may go.
TEST_F(ButtonTest, ImagesAreDrawnCentredFromTheButtonsOwnCopies)
{
    PixUiButton* button = makeButton();
    button->setButtonColours(kHighlight, kLight, kShadow, kDark);
    button->setButtonText(u"OK");
    button->setButtonRunMode(RunModeOperating);
    // The description only points into the given vector, so the vector must stay alive and keep
    // its size while the description is in use. Four pixels of 4 bytes make a stride of 16, and
    // two rows make 32 bytes.
    auto raster = [](std::vector<u8>& bytes, u32 rgb) {
        GrasterDesc d;
        d.width = 4;
        d.height = 2;
        d.setFormat(GraFormatBgrx);
        d.stride = 16;
        bytes.assign(32, 0);
        for (int i = 0; i < 8; ++i) {
            // Blue comes first in memory: 0xFF0000 is stored as 0, 0, 0xFF, and the fourth byte
            // stays 0.
            bytes[i * 4 + 0] = rgb & 0xFF;
            bytes[i * 4 + 1] = (rgb >> 8) & 0xFF;
            bytes[i * 4 + 2] = (rgb >> 16) & 0xFF;
        }
        d.data = bytes.data();
        d.dataSize = 32;
        return d;
    };
    std::vector<u8> redBytes, blueBytes;
    {
        const GrasterDesc red = raster(redBytes, 0xFF0000);
        const GrasterDesc blue = raster(blueBytes, 0x0000FF);
        // The window already exists here, so this also shows that images, unlike the button's
        // kind, are still taken after creation.
        button->setButtonImages(&red, &blue);
    }
    // Overwritten with black instead of freed: a button still reading the caller's memory would
    // draw black and fail the colour check below, with no invalid access.
    std::fill(redBytes.begin(), redBytes.end(), 0);
    std::fill(blueBytes.begin(), blueBytes.end(), 0);
    for (const bool greyed : {false, true}) {
        PixelPainter p(20, 10);
        UiNativeDrawItem item = DrawItemFor(fake(), 20, 10, greyed ? Win32OdsDisabled : 0, 0, &p);
        send(Win32Msg::DrawItem, static_cast<u64>(fake()->id), reinterpret_cast<s64>(&item));
        // Going through 16 bits loses the low three bits of a channel, so both sides are masked:
        // 0xFF0000 is compared as 0xF80000.
        const u32 colour = (greyed ? 0x0000FF : 0xFF0000) & 0xF8F8F8;  // five bits a channel
        // (20 - 4) / 2 = 8, (10 - 2) / 2 = 4
        EXPECT_EQ(p.at(8, 4) & 0xF8F8F8, colour);
        EXPECT_EQ(p.at(11, 5) & 0xF8F8F8, colour);
        // The three face points lie just left of, right of and below the 4 x 2 image, which covers
        // columns 8 to 11 and rows 4 to 5.
        EXPECT_EQ(p.at(7, 4), kFace);
        EXPECT_EQ(p.at(12, 5), kFace);
        EXPECT_EQ(p.at(8, 6), kFace);
        EXPECT_TRUE(p.texts.empty());
    }
}

TEST_F(ButtonTest, ColoursSetAfterCreationChangeOnlyTheColours)
{
    PixUiButton* button = makeButton();
    button->setButtonRunMode(RunModeOperating);
    EXPECT_EQ(fake()->style, Win32ControlStyle::Child);
    button->setButtonColours(0x010203, 0x040506, 0x070809, 0x0A0B0C);
    // The same call made before creation would have given 0x4000000B, as in the table of kinds.
    // Afterwards the style is fixed, yet a DrawItem message is still answered with the new
    // colours.
    EXPECT_EQ(object(button)->windowStyle(), Win32ControlStyle::Child);
    PixelPainter p(30, 30);
    UiNativeDrawItem item = DrawItemFor(fake(), 30, 30, 0, 0, &p);
    send(Win32Msg::DrawItem, static_cast<u64>(fake()->id), reinterpret_cast<s64>(&item));
    EXPECT_EQ(p.at(0, 5), 0x010203u);
    EXPECT_EQ(p.at(1, 5), 0x040506u);
    // At width 30 the inner right column is 28 and the outer one 29, so the four colours appear in
    // argument order from the left edge to the right.
    EXPECT_EQ(p.at(28, 5), 0x070809u);
    EXPECT_EQ(p.at(29, 5), 0x0A0B0Cu);
}

TEST_F(ButtonTest, LabelsAndGroupBoxesDrawWithoutEdgesOrFocus)
{
    PixUiButton* label = makeButton();
    label->setStaticLabel(true);
    label->setButtonColours(kHighlight, kLight, kShadow, kDark);
    label->setButtonText(u"Name");
    label->setButtonRunMode(RunModeOperating);
    PixelPainter p(30, 20);
    // Both state bits are set on purpose: a label must ignore them, where a push button would grey
    // its text and draw a focus rectangle.
    UiNativeDrawItem item = DrawItemFor(fake(0), 30, 20, Win32OdsDisabled | Win32OdsFocus, 0, &p);
    send(Win32Msg::DrawItem, static_cast<u64>(fake(0)->id), reinterpret_cast<s64>(&item));
    EXPECT_EQ(p.at(0, 0), kFace);
    EXPECT_EQ(p.at(29, 19), kFace);
    EXPECT_TRUE(p.focusRects.empty());
    ASSERT_EQ(p.texts.size(), 1u);
    EXPECT_EQ(p.texts[0].rgb, 0x000000u);  // never greyed

    PixUiButton* group = makeButton();
    group->setGroupBox(true);
    group->setButtonColours(kHighlight, kLight, kShadow, kDark);
    group->setButtonText(u"Group");
    group->setButtonRunMode(RunModeOperating);
    // The face colour is also handed to the group box window for erasing its background.
    EXPECT_EQ(fake(1)->eraseColour, kFace);
    PixelPainter g(60, 40);
    UiNativeDrawItem groupItem = DrawItemFor(fake(1), 60, 40, 0, 0, &g);
    send(Win32Msg::DrawItem, static_cast<u64>(fake(1)->id), reinterpret_cast<s64>(&groupItem));
    // Half the font height (11 / 2 = 5) down: the shadow outline from (0, 5) to (58, 38), the light
    // one from (1, 6) to (59, 39), right and bottom exclusive.
    EXPECT_EQ(g.at(0, 5), kShadow);
    EXPECT_EQ(g.at(57, 20), kShadow);
    EXPECT_EQ(g.at(30, 37), kShadow);
    EXPECT_EQ(g.at(58, 20), kLight);
    EXPECT_EQ(g.at(30, 38), kLight);
    EXPECT_EQ(g.at(0, 4), kFace);
    EXPECT_EQ(g.at(59, 39), kFace);
    ASSERT_EQ(g.texts.size(), 1u);
    // The title starts 6 pixels in and ends at row 11, the font height, so the outline at row 5
    // runs behind it. Opaque text covers the line there.
    EXPECT_EQ(g.texts[0].rect.left, 6);
    EXPECT_EQ(g.texts[0].rect.bottom, 11);
    EXPECT_TRUE(g.texts[0].opaque);
}

TEST_F(ButtonTest, ClicksAndFocusReachTheUserWithTheButtonsId)
{
    RecordingButtonUser user;
    PixUiButton* button = makeButton();
    // The number given with the user also becomes the control id of the window, so it is set
    // before the run mode.
    button->setButtonUser(&user, 42);
    button->setButtonRunMode(RunModeOperating);
    EXPECT_EQ(fake()->id, 42);
    fake()->command(Win32Notify::BnClicked);
    fake()->command(Win32Notify::BnSetFocus);
    fake()->command(Win32Notify::BnKillFocus);
    // A notification code the button does not handle must add no note.
    fake()->command(3);  // another code
    EXPECT_EQ(user.notes, (std::vector<std::string>{"clicked 42", "focus 42", "blur 42"}));
    // The button's own key sink takes nothing.
    EXPECT_FALSE(fake()->pressKey(Vk::Return));
    // Without a user nothing is told.
    button->setButtonUser(nullptr, 42);
    fake()->command(Win32Notify::BnClicked);
    EXPECT_EQ(user.notes.size(), 3u);
}

TEST_F(ButtonTest, AMenuItemWithTheSameIdDoesNotTakeTheButtonsClick)
{
    class MenuUser final : public PixUiMenuResourceUser
    {
    public:
        std::vector<u64> commands;
        void onMenuCommand(u64 wParam) override { commands.push_back(wParam); }
    } menuUser;
    PixUiMenuResource* menu = manager.menuResource();
    ASSERT_NE(menu, nullptr);
    menu->setUiMenuResourceUser(&menuUser);
    menu->addCommandItem(-1, u"Seven", 0, 7);
    window->setMenuResource(menu);
    RecordingButtonUser user;
    PixUiButton* button = makeButton();
    // The same number as the menu item, so the id alone cannot tell the two apart.
    button->setButtonUser(&user, 7);
    button->setButtonRunMode(RunModeOperating);
    // A command from the control names it in lParam: it is the button's, whatever menu is shown.
    EXPECT_EQ(send(Win32Msg::Command, 7, reinterpret_cast<s64>(static_cast<PiUiNativeControl*>(fake()))), 0);
    EXPECT_EQ(user.notes, (std::vector<std::string>{"clicked 7"}));
    EXPECT_TRUE(menuUser.commands.empty());
    // The menu's own command (no control) still reaches the menu.
    send(Win32Msg::Command, 7, 0);
    EXPECT_EQ(menuUser.commands, (std::vector<u64>{7}));
    EXPECT_EQ(user.notes.size(), 1u);
    // Taken off the window before the release, so that the window does not keep a pointer to a
    // released menu.
    window->setMenuResource(nullptr);
    menu->releaseUiMenuResource();
}

TEST_F(ButtonTest, StoppingLeavesTheListAndTheManager)
{
    PixUiButton* button = makeButton();
    const int sinks = manager.acceleratorSinkCount();
    // Counted after the button was made, so it already includes it: a button joins the control
    // list when made but becomes a key sink only with its window. That is why release brings the
    // sinks back to the first count and the controls to one less.
    const int controls = window->elementConstructor()->controlCount();
    button->setButtonRunMode(RunModeOperating);
    EXPECT_EQ(manager.acceleratorSinkCount(), sinks + 1);
    button->releaseButton();
    EXPECT_EQ(manager.acceleratorSinkCount(), sinks);
    EXPECT_EQ(window->elementConstructor()->controlCount(), controls - 1);
    EXPECT_FALSE(fake()->alive);
}

}  // namespace
