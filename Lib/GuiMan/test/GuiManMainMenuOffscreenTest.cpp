// The main menu bar on Qt's offscreen platform: with a pilot logged in, the main menu builds its
// bar through the real menu manager, the menu support fills it with the rows of the menu table,
// and the frame shows it along its bottom edge.
#include "Fid/Fid.h"
#include "Font/test/FontTestFonts.h"
#include "GuiMan/GuiManMainMenu1.h"
#include "GuiMan/GuiManMenuItemDefs.h"
#include "GuiMan/GuiManMenuSupport2.h"
#include "GuiMenu/GuiMenuManager2.h"
#include "GuiMenu/GuiMenuUiPlatform.h"
#include "GuiMenuApi/PixGuiMenu.h"
#include "Env/PoxHashingEnvironment.h"
#include "UiQt/UiQtGraUiWindowPainter.h"
#include "UiQt/UiQtNativeWindow.h"
#include "UiQt/test/OffscreenApp.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiWindow.h"

#include "BarKeepingSupport.h"
#include "GoldenImage.h"
#include "MainMenuBarWords.h"

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// Every test of this program that draws text takes its fonts from the project's configuration,
// pinned before the first of them runs: the first font loaded decides for the whole process.
class PinnedFonts final : public testing::Environment
{
public:
    void SetUp() override { PinTestFonts(); }
};
testing::Environment* const sPinnedFonts = testing::AddGlobalTestEnvironment(new PinnedFonts);

constexpr int W = 900;
constexpr int H = 120;
constexpr int BarHeight = 24;

PiGraUiWindowPainter* NewPainter() { return NewGraUiWindowPainter(); }

// The frame's bottom rows, where the bar lies, as RGBA.
std::vector<u8> BarRows(QWidget* frame)
{
    QImage shot;
    {
        FidSystemScope system;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        shot = frame->grab().toImage().convertToFormat(QImage::Format_RGB32);

    }
    std::vector<u8> rgba;
    if (shot.width() < W || shot.height() < H)
        return rgba;
    for (int y = H - BarHeight; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const QRgb p = shot.pixel(x, y);
            rgba.insert(rgba.end(), {static_cast<u8>(qRed(p)), static_cast<u8>(qGreen(p)), static_cast<u8>(qBlue(p)), 255});
        }
    return rgba;
}

// The rectangle x, y, width, height of the bar rows.
std::vector<u8> Crop(const std::vector<u8>& rows, int x, int y, int width, int height)
{
    std::vector<u8> rgba;
    for (int r = y; r < y + height; ++r) {
        const auto from = rows.begin() + (static_cast<std::ptrdiff_t>(r) * W + x) * 4;
        rgba.insert(rgba.end(), from, from + static_cast<std::ptrdiff_t>(width) * 4);
    }
    return rgba;
}

constexpr int kPlacesRow = 90;

TEST(MainMenuOffscreen, TheBarLiesAlongTheBottomWithItsMenus)
{
    EnsureOffscreenApp();
    FidEnableFidsInThread();
    PinTestFonts();
    MyWin32UiManager ui(UiQtNativeDesktop());
    ui.setRunMode(RunModeOperating);
    Win32UiWindow* frame = ui.newUiWindow();
    frame->setUiWindowType(UiWindowTypeTopLevelWindow);
    frame->setClientSize(W, H);
    frame->setWindowPosition(10, 10, false);
    frame->setRunMode(RunModeOperating);
    GuiMenuUiPlatform platform(&ui, frame, &NewPainter);
    PoxHashingEnvironment* env = NewHashingEnvironment();
    GuiMenuManager2* menus = NewGuiMenuManager2();
    menus->setPlatform(&platform);
    menus->setRunMode(RunModeOperating);

    PoxGuiManMenuSupport* support = NewGuiManMenuSupport2();
    support->setEnvironment(env->environment());
    PoxGuiManMainMenu* mainMenu = NewGuiManMainMenu1();
    mainMenu->setEnvironment(env->environment());
    mainMenu->setMenuManager(menus->menuManager());
    BarKeepingSupport kept(support->menuSupport());
    mainMenu->setMenuSupport(&kept);
    support->setMainMenu(mainMenu->guiManMainMenu());
    support->setRunMode(RunModeOperating);
    mainMenu->setRunMode(RunModeOperating);
    EXPECT_FALSE(mainMenu->guiManMainMenu()->mainMenuOpen());

    LabelTheMainMenuBar(u"Places");
    mainMenu->onLoginDoidChange(1000);
    ASSERT_TRUE(mainMenu->guiManMainMenu()->mainMenuOpen());
    EXPECT_EQ(mainMenu->guiManMainMenu()->mainMenuHeight(), 25);
    for (int i = 0; i < 3; ++i) {
        mainMenu->step();
        menus->step();
    }

    QWidget* frameWidget = UiQtNativeWidget(frame->nativeWindow());
    ASSERT_NE(frameWidget, nullptr);
    const std::vector<u8> bar = BarRows(frameWidget);
    ASSERT_FALSE(bar.empty());
    EXPECT_EQ(CompareWithGolden(bar, W, BarHeight, "main-menu-bar"), "");

    // One word changed shows in the picture. The change (a dozen pixels) is below the whole bar's
    // tolerance, so the word's entry is compared on its own; the rest of the rebuilt bar, its
    // availability button at the right end included, stays as it was.
    LabelTheMainMenuBar(u"Placez");
    mainMenu->guiManMainMenu()->relayoutMainMenu();
    menus->step();
    ASSERT_NE(kept.bar, nullptr);
    const u32 places = support->menuSupport()->itemWidget(kPlacesRow);
    ASSERT_NE(places, 0u);
    const int x = kept.bar->widgetXPos(places), y = kept.bar->widgetYPos(places);
    const int width = kept.bar->widgetWidth(places), height = kept.bar->widgetHeight(places);
    ASSERT_TRUE(x >= 0 && y >= 0 && width > 0 && height > 0 && x + width <= W && y + height <= BarHeight);
    const std::vector<u8> relabelled = BarRows(frameWidget);
    ASSERT_FALSE(relabelled.empty());
    EXPECT_EQ(CompareWithGolden(Crop(relabelled, x, y, width, height), width, height, "main-menu-bar-placez"), "");
    if (std::getenv("ZAMTA_UPDATE_GOLDENS") == nullptr) {
        EXPECT_EQ(CompareWithGolden(relabelled, W, BarHeight, "main-menu-bar"), "");
        // The entry as first drawn, with the old word, is not the new picture.
        EXPECT_NE(CompareWithGolden(Crop(bar, x, y, width, height), width, height, "main-menu-bar-placez"), "");
    }

    // Logged out: no bar.
    mainMenu->onLoginDoidChange(0);
    EXPECT_FALSE(mainMenu->guiManMainMenu()->mainMenuOpen());
    EXPECT_EQ(mainMenu->guiManMainMenu()->mainMenuHeight(), 1);

    mainMenu->setRunMode(RunModeFrozen);
    support->setRunMode(RunModeFrozen);
    mainMenu->deleteMe();
    support->deleteMe();
    fillGuiManMenuItemDefs();
    menus->setRunMode(RunModeFrozen);
    menus->deleteMe();
    env->deleteMe();
    frame->releaseUiWindow();
    FidSystemScope system;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
