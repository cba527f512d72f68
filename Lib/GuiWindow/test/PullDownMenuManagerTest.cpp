// The pull-down menu over the recording desktop: placement, option sizes from the font measure,
// the hit rule of a release, hover highlighting, dismissal (outside, close, foreground change), the
// user told once, and the menu's picture with a bold option.
#include "GuiWindow/PullDownMenuManager1.h"

#include "Fid/Fid.h"
#include "Font/FontFunctions.h"
#include "Font/FontWidgitFace.h"
#include "GoldenImage.h"
#include "Gra/GraPixels.h"
#include "MemoryUiWindowPainter.h"
#include "ProjectFonts.h"
#include "RecordingNativeDesktop.h"
#include "UiWin32/PiGraUiWindowPainter.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Keeps every value in the order it was told, so one comparison with a vector checks both the
// value and how often the menu reported.
struct Chooser final : PixPullDownMenuSelectUser
{
    void onPullDownMenuSelect(PixPullDownMenuManager*, int value) override { values.push_back(value); }
    std::vector<int> values;
};

// The measured extent of one option text.
void Measure(const WChar* text, bool bold, int* width, int* height)
{
    // Expected sizes are measured, not written down as numbers. The face and the heights, 15 for
    // plain and 16 for bold, have to stay those the menu draws with, or every size and hit test
    // below is off.
    FontUnantialiasedStringWidthHeight(text, "Tahoma", bold ? 1 : 0, bold ? 16 : 15, 1, width, height);
}

// Runs the real menu manager on windows of a recording desktop, with painters that draw into
// memory. Tests open a menu with openWith(), feed it events through mouse() or the desktop, and
// check the chooser, the menu's run mode and its pixels.
class PullDownMenuTest : public ::testing::Test
{
protected:
    RecordingDesktop desktop;
    // Holds a pointer to the desktop, which must therefore be declared above it so that it is
    // built earlier and destroyed later.
    MyWin32UiManager ui{&desktop};
    Win32UiWindow* frame = nullptr;
    PoPullDownMenuManager1* manager = nullptr;
    PixPullDownMenuManager* menu = nullptr;
    Chooser chooser;
    PiWidgitFont* previousFont = nullptr;

    void SetUp() override
    {
        FidEnableFidsInThread();
        UseProjectFonts();
        // The widgit font is shared beyond this fixture, so the earlier one is kept here and put
        // back in TearDown.
        previousFont = FontInstallWidgitFont();
        ui.setRunMode(RunModeOperating);
        frame = ui.newUiWindow();
        frame->setUiWindowType(UiWindowTypeTopLevelWindow);
        frame->setWindowPosition(100, 50, false);
        frame->setClientSize(640, 480);
        frame->setRunMode(RunModeOperating);
        manager = NewPullDownMenuManager1();
        // The window factory and painter maker are in place before the manager starts operating,
        // ready for the first menu.
        manager->setUiWindowFactory(&ui);
        manager->setPainterMaker(&MemoryUiWindowPainter::make);
        manager->setRunMode(RunModeOperating);
        menu = manager->pullDownMenuManager();
    }
    void TearDown() override
    {
        // The manager goes before the frame and before the font is put back, so no menu is left
        // that was opened with either.
        manager->deleteMe();
        frame->releaseUiWindow();
        WidgitSetFont(previousFont);
    }

    void openWith(std::initializer_list<std::pair<const WChar*, bool>> options)
    {
        // Options get 10, 11, 12 and so on in list order, so the value reported tells which option
        // was picked.
        int value = 10;
        for (const auto& [text, bold] : options)
            menu->addPullDownMenuOption(text, value++, bold);
        menu->setPullDownMenuUser(&chooser);
        // Switching the run mode is what opens the window, so options and user have to be set by
        // then.
        menu->setPullDownMenuRunMode(RunModeOperating);
    }
    // A mouse event of the menu's window (buttons: state, x, y; moves: x, y).
    void mouse(s32 type, s32 state, int x, int y, PiUiWindow* window = nullptr)
    {
        UiEvent event;
        event.type = type;
        event.window = window != nullptr ? window : manager->menuUiWindow();
        if (type == UiEventTypeMousePositionChange) {
            event.value0 = x;
            event.value1 = y;
        } else {
            event.value0 = state;
            event.value1 = x;
            event.value2 = y;
        }
        auto* w = static_cast<Win32UiWindow*>(manager->menuUiWindow());
        // A failed ASSERT leaves only this helper, not the calling test, which goes on and fails
        // at its own checks.
        ASSERT_NE(w, nullptr);
        w->uiEventSink()->onUiEvent(event);
    }
    // Keeps the top five bits of each channel, so white reads as 0xF8F8F8 and 0x0000FF as
    // 0x0000F8. It reads the painter made last, which is that of the menu opened most recently.
    u32 pixel(int x, int y) { return GraGetPixel(*MemoryUiWindowPainter::lastMade()->lockRaster(), x, y) & 0xF8F8F8; }
};

TEST_F(PullDownMenuTest, AnUnplacedMenuOpensAtTwoTwoSizedByItsOptions)
{
    openWith({{u"Open", false}, {u"Save as", true}});
    ASSERT_EQ(menu->runMode(), RunModeOperating);
    auto* window = static_cast<Win32UiWindow*>(manager->menuUiWindow());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->visible());
    EXPECT_EQ(window->windowX(), 2);
    EXPECT_EQ(window->windowY(), 2);
    int w1, h1, w2, h2;
    Measure(u"Open", false, &w1, &h1);
    Measure(u"Save as", true, &w2, &h2);
    // The width follows the widest option, plus 7 once. The height adds 3 to each option, so two
    // options add 6.
    EXPECT_EQ(window->clientWidth(), std::max(w1, w2) + 7);
    EXPECT_EQ(window->clientHeight(), h1 + 3 + h2 + 3);
}

TEST_F(PullDownMenuTest, APositionInAWindowIsOnTheScreenAndNeverNegative)
{
    // The frame was placed at x 100, so an offset of -200 leads off the left of the screen and is
    // brought back to 0. Each axis is treated on its own: y keeps its plain sum.
    menu->setPullDownMenuPosition(-200, 30, frame);
    openWith({{u"One", false}});
    int fx = 0, fy = 0;
    UiWindowScreenCoordinates(frame, &fx, &fy);
    auto* window = static_cast<Win32UiWindow*>(manager->menuUiWindow());
    EXPECT_EQ(window->windowX(), 0);
    EXPECT_EQ(window->windowY(), fy + 30);
}

TEST_F(PullDownMenuTest, ALongOptionIsCutTo31Units)
{
    // W is a wide letter, so even one unit more or less than 31 would change the measured width.
    const std::u16string forty(40, u'W');
    openWith({{forty.c_str(), false}});
    int w31, h31;
    Measure(std::u16string(31, u'W').c_str(), false, &w31, &h31);
    EXPECT_EQ(static_cast<Win32UiWindow*>(manager->menuUiWindow())->clientWidth(), w31 + 7);
}

TEST_F(PullDownMenuTest, AReleasePicksTheOptionUnderItOrMinusOneInTheGaps)
{
    int w, h;
    Measure(u"First", false, &w, &h);
    // Each option owns its text height plus 3, counted from y 1. With h = 13 the first takes y 1
    // to 16 and the second starts at 17, while y 0 belongs to none.
    const int rowHeight = h + 3;
    int w2, h2;
    Measure(u"Second", false, &w2, &h2);
    // The menu is its widest option plus 7 wide; its last column still picks.
    const int menuWidth = std::max(w, w2) + 7;
    struct Case
    {
        int x, y;
        int value;
    } cases[] = {
        {5, 1, 10},                          // just below the first option's top
        {5, rowHeight, 10},                  // its bottom row belongs to it
        {5, rowHeight + 1, 11},              // the second option
        {5, 0, -1},                          // the top edge lies above every option
        {0, 5, -1},                          // the left edge is outside
        {menuWidth - 1, 5, 10},              // the last column inside
    };
    for (const Case& c : cases) {
        // The chooser outlives the rounds, so it is emptied each time. The menu is opened anew as
        // well, because every release closes it, even one that picks nothing.
        chooser.values.clear();
        openWith({{u"First", false}, {u"Second", false}});
        mouse(UiEventTypeLeftMouseButton, UiButtonStateDown, c.x, c.y);
        // A press only arms the menu; the choice falls on release. This holds for the edge cases
        // (5, 0) and (0, 5) too: they lie inside the window, so the press does not dismiss it.
        EXPECT_TRUE(chooser.values.empty());
        mouse(UiEventTypeLeftMouseButton, UiButtonStateUp, c.x, c.y);
        EXPECT_EQ(chooser.values, std::vector<int>{c.value}) << c.x << "," << c.y;
        EXPECT_EQ(menu->runMode(), RunModeReboot);
        EXPECT_EQ(manager->menuUiWindow(), nullptr);
    }
}

TEST_F(PullDownMenuTest, DismissalsTellTheUserMinusOneOnce)
{
    // A press outside the menu.
    openWith({{u"A", false}});
    int w, h;
    Measure(u"A", false, &w, &h);
    // The menu is w + 7 wide, so x = w + 20 is 13 past its right edge. Here the press alone
    // dismisses it, with no release needed.
    mouse(UiEventTypeLeftMouseButton, UiButtonStateDown, w + 20, 2);
    EXPECT_EQ(chooser.values, std::vector<int>{-1});
    EXPECT_EQ(menu->runMode(), RunModeReboot);

    // Another window coming to the foreground; the menu's own window does not dismiss it.
    chooser.values.clear();
    openWith({{u"A", false}});
    auto* window = static_cast<Win32UiWindow*>(manager->menuUiWindow());
    desktop.send(window->nativeWindow(), Win32Msg::Activate, 1, 0);
    EXPECT_TRUE(chooser.values.empty());
    desktop.send(frame->nativeWindow(), Win32Msg::Activate, 1, 0);
    EXPECT_EQ(chooser.values, std::vector<int>{-1});
    // The menu is already gone, so a second activation must add no further -1.
    desktop.send(frame->nativeWindow(), Win32Msg::Activate, 1, 0);
    EXPECT_EQ(chooser.values, std::vector<int>{-1});

    // Closing the menu by its run mode tells nobody.
    chooser.values.clear();
    openWith({{u"A", false}});
    // The caller is closing the menu itself, so no -1 is reported, unlike in the dismissals above.
    menu->setPullDownMenuRunMode(RunModeReboot);
    EXPECT_TRUE(chooser.values.empty());
    EXPECT_EQ(manager->menuUiWindow(), nullptr);
}

// A close request of the menu's window dismisses the first menu; once a menu has closed, later
// close requests are passed over until the manager is reset.
TEST_F(PullDownMenuTest, ACloseRequestDismissesOnlyUntilAMenuHasClosed)
{
    openWith({{u"A", false}});
    auto* window = static_cast<Win32UiWindow*>(manager->menuUiWindow());
    desktop.send(window->nativeWindow(), Win32Msg::Close, 0, 0);
    EXPECT_EQ(chooser.values, std::vector<int>{-1});
    EXPECT_EQ(manager->menuUiWindow(), nullptr);

    chooser.values.clear();
    openWith({{u"A", false}});
    // The earlier pointer belongs to a window that has closed, so it is fetched again after each
    // opening.
    window = static_cast<Win32UiWindow*>(manager->menuUiWindow());
    desktop.send(window->nativeWindow(), Win32Msg::Close, 0, 0);
    // The first menu's closing is still remembered, so this request neither reports nor closes,
    // and the menu stays operating.
    EXPECT_TRUE(chooser.values.empty());
    EXPECT_EQ(menu->runMode(), RunModeOperating);

    // Leaving and re-entering the operating mode clears that memory. It also takes down the menu
    // still open, without telling the chooser: the final check finds a single -1.
    manager->setRunMode(RunModeReboot);
    manager->setRunMode(RunModeOperating);
    EXPECT_EQ(manager->menuUiWindow(), nullptr);
    openWith({{u"A", false}});
    window = static_cast<Win32UiWindow*>(manager->menuUiWindow());
    desktop.send(window->nativeWindow(), Win32Msg::Close, 0, 0);
    EXPECT_EQ(chooser.values, std::vector<int>{-1});
}

TEST_F(PullDownMenuTest, WithoutOptionsNothingOpens)
{
    menu->setPullDownMenuRunMode(RunModeOperating);
    // The request to operate is not kept pending: the run mode falls straight back to
    // RunModeReboot.
    EXPECT_EQ(menu->runMode(), RunModeReboot);
    EXPECT_EQ(manager->menuUiWindow(), nullptr);
}

TEST_F(PullDownMenuTest, HoveringHighlightsOnlyTheOptionUnderThePointer)
{
    menu->setHighlightedBackgroundColor(0x0000FF);
    openWith({{u"One", false}, {u"Two", false}});
    int w, h;
    Measure(u"One", false, &w, &h);
    // Two pixels into the second row: the first row is h + 3 high. With h = 13 that is y 18,
    // against y 2 for the first.
    const int second = h + 3 + 2;
    // A spot left of the text in each row.
    EXPECT_EQ(pixel(2, 2), 0xF8F8F8u);
    mouse(UiEventTypeMousePositionChange, 0, 5, 2);
    // The pointer is at x 5 but the pixel read is at x 2, so the highlight must fill the row and
    // not just the text.
    EXPECT_EQ(pixel(2, 2), 0x0000F8u);
    EXPECT_EQ(pixel(2, second), 0xF8F8F8u);
    mouse(UiEventTypeMousePositionChange, 0, 5, second);
    // Moving on has to repaint the row that was left as well as the one entered.
    EXPECT_EQ(pixel(2, 2), 0xF8F8F8u);
    EXPECT_EQ(pixel(2, second), 0x0000F8u);
}

TEST_F(PullDownMenuTest, TheMenuPictureWithABoldOption)
{
    openWith({{u"Teleport here", false}, {u"Invite to chat", true}, {u"Ignore", false}});
    GrasterDesc* raster = MemoryUiWindowPainter::lastMade()->lockRaster();
    ASSERT_NE(raster, nullptr);
    std::vector<u8> rgba(static_cast<size_t>(raster->width) * raster->height * 4);
    for (int y = 0; y < raster->height; ++y)
        for (int x = 0; x < raster->width; ++x) {
            // The pixel comes as 0xRRGGBB and is spread into four bytes, red first. Alpha is set
            // to 255 because the raster's colour carries none to copy.
            const u32 c = GraGetPixel(*raster, x, y);
            u8* out = &rgba[(static_cast<size_t>(y) * raster->width + x) * 4];
            out[0] = static_cast<u8>(c >> 16);
            out[1] = static_cast<u8>(c >> 8);
            out[2] = static_cast<u8>(c);
            out[3] = 255;
        }
    // The offscreen test compares with this same golden, so a change to it must suit both ways of
    // drawing the menu.
    EXPECT_EQ(CompareWithGolden(rgba, raster->width, raster->height, "pull-down-bold-option"), "");
}

}  // namespace
