// The interaction menu as it shows over the frame window on Qt's offscreen platform.
#include "Wob/WobInteractableManager.h"

#include "Fid/Fid.h"
#include "Font/test/FontTestFonts.h"
#include "GoldenCrop.h"
#include "GoldenImage.h"
#include "GuiMenu/GuiMenuManager2.h"
#include "GuiMenu/GuiMenuUiPlatform.h"
#include "UiQt/UiQtGraUiWindowPainter.h"
#include "UiQt/UiQtNativeWindow.h"
#include "UiQt/test/OffscreenApp.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiWindow.h"
#include "WobTestObjects.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

PiGraUiWindowPainter* NewPainter()
{
    return NewGraUiWindowPainter();
}

// The frame with the interaction menu of an object with five interactions (the second hidden),
// the default one selected; the menu's rectangle in RGBA.
std::vector<u8> MenuShot(int defaultIndex, GoldenCrop* crop)
{
    MyWin32UiManager ui(UiQtNativeDesktop());
    ui.setRunMode(RunModeOperating);
    Win32UiWindow* frame = ui.newUiWindow();
    frame->setUiWindowType(UiWindowTypeTopLevelWindow);
    frame->setClientSize(320, 240);
    frame->setWindowPosition(10, 10, false);
    frame->setRunMode(RunModeOperating);
    GuiMenuUiPlatform platform(&ui, frame, &NewPainter);
    GuiMenuManager2* menus = NewGuiMenuManager2();
    menus->setPlatform(&platform);
    menus->setRunMode(RunModeOperating);
    KeepingMenuManager keeping(menus->menuManager());

    // Neither an environment nor a pilot is set, as showing the menu needs neither; only a choice
    // would need someone to run it for.
    WobInteractableManager* manager = NewWobInteractableManager();
    manager->setMenuManager(&keeping);
    manager->setRunMode(RunModeOperating);
    TestObject object(42, 5);
    object.names = {u"Sit", u"Hidden", u"Pick up", u"Wave", u"Dance"};
    object.shown[1] = false;
    object.defaultIndex = defaultIndex;
    manager->interactionMenu()->showInteractionMenu(&object, 40, 30, 0);
    menus->step();

    std::vector<u8> rgba;
    if (keeping.made.size() == 1) {
        PixGuiMenu* menu = keeping.made[0];
        *crop = {"interaction-menu", menu->windowX(), menu->windowY(), menu->windowWidth(), menu->windowHeight()};
        QWidget* frameWidget = UiQtNativeWidget(frame->nativeWindow());
        QImage shot;
        if (frameWidget != nullptr) {
            FidSystemScope system;
            shot = frameWidget->grab().toImage().convertToFormat(QImage::Format_RGBA8888);
        }
        // QImage::pixel() may be asked only for points inside the image. A failed grab leaves an
        // image of size 0, which this test also turns away.
        if (shot.width() >= crop->x + crop->width && shot.height() >= crop->y + crop->height)
            for (int y = crop->y; y < crop->y + crop->height; ++y)
                for (int x = crop->x; x < crop->x + crop->width; ++x) {
                    const QRgb p = shot.pixel(x, y);
                    // Alpha is fixed at 255, so comparisons rest on the colours alone.
                    rgba.insert(rgba.end(), {u8(qRed(p)), u8(qGreen(p)), u8(qBlue(p)), 255});
                }
    }
    manager->deleteMe();
    menus->deleteMe();
    frame->releaseUiWindow();
    FidSystemScope system;
    // Qt carries out deleteLater() when its events are processed, and no event loop runs here. The
    // pending deletions are therefore sent by hand, before the next picture is made.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return rgba;
}

TEST(WobInteractionMenuOffscreen, TheMenuShowsTheShownInteractionsWithTheDefaultSelected)
{
    // Comes first because Qt needs its application object before a widget can be made.
    EnsureOffscreenApp();
    FidEnableFidsInThread();
    PinTestFonts();
    GoldenCrop crop{};
    const std::vector<u8> shot = MenuShot(3, &crop);
    ASSERT_FALSE(shot.empty());
    EXPECT_EQ(crop.x, 40);
    EXPECT_EQ(crop.y, 30);
    // Four entries stand one above the other.
    EXPECT_GT(crop.height, crop.width / 4);
    const std::string golden = CompareWithGolden(shot, crop.width, crop.height, crop.name);
    EXPECT_TRUE(golden.empty()) << golden;

    // The same menu with another entry selected is another picture.
    const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS");
    if (update == nullptr || std::string(update) != "1") {
        GoldenCrop other{};
        const std::vector<u8> wrong = MenuShot(0, &other);
        // Moving the selection from "Wave" (3) to "Sit" (0) must leave the size alone. With equal
        // sizes, the mismatch expected below can come only from the pixels, which shows that the
        // comparison notices the selected entry.
        ASSERT_EQ(wrong.size(), shot.size());
        EXPECT_FALSE(CompareWithGolden(wrong, other.width, other.height, crop.name).empty());
    }
}

}  // namespace
