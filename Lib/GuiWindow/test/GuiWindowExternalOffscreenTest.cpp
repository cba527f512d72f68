// An external window on Qt's offscreen platform: its page, a line of text on white, reaches its own
// top-level window through the format-8 raster painter, as the golden picture has it; a page with
// another text does not match it.
#include "Fid/Fid.h"
#include "Font/FontWidgitFace.h"
#include "GoldenImage.h"
#include "GuiWindow/GuiWindowExternal1.h"
#include "GuiElement/GuiElementContainerHelper1.h"
#include "GuiElement/GuiElementFontAttributes.h"
#include "GuiElement/GuiElementText1.h"
#include "UiQt/UiQtGraUiWindowPainter.h"
#include "UiQt/UiQtNativeWindow.h"
#include "UiQt/test/NativeWindowShot.h"
#include "UiQt/test/OffscreenApp.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

PiGraUiWindowPainter* NewQtPainter() { return NewGraUiWindowPainter(); }

// The window's client area as shown.
std::vector<u8> Shot(PoxGuiWindowExternal* w, int& width, int& height)
{
    return NativeWindowShot(static_cast<Win32UiWindow*>(w->guiWindowExternal()->uiWindow()), width, height);
}

PoxGuiWindowExternal* Open(MyWin32UiManager& ui, const WChar* text)
{
    PoxGuiWindowExternal* w = NewGuiWindowExternal1(1024, 768);
    w->setUiWindowFactory(&ui);
    w->setPainterMaker(&NewQtPainter);
    w->setRunMode(RunModeOperating);
    PiGuiWindowBasicAttributes* basic = w->guiWindowExternal()->guiWindowBasicAttributes();
    basic->setWidth(160);
    basic->setHeight(90);
    w->guiWindowExternal()->setAbsolutePosition(40, 50);
    w->guiWindowExternal()->setGuiWindowExternalRunMode(3);
    // A line of black Tahoma 15 on the page.
    PiGuiElementText* element = w->guiWindowExternal()->myGuiWindow()->guiElementConstructor()->createNewTextElement();
    PiGuiElementFontAttributes* font = element->guiElementFontAttributes();
    font->setFontUseAntiAliasStrings(false);
    font->setFont("Tahoma");
    font->setFontPointSize(15);
    font->setFontColor(0);
    font->setFontBackgroundColor(0xFFFFFF);
    PiGuiElementBasicAttributes* attributes = element->guiElementBasicAttributes();
    attributes->setPosition(10, 12);
    attributes->setWidth(120);
    attributes->setHeight(20);
    element->setTextValue(text);
    element->setRunMode(RunModeOperating);
    return w;
}

TEST(ExternalWindowOffscreen, ThePageShowsInItsOwnTopLevelWindow)
{
    EnsureOffscreenApp();
    FidEnableFidsInThread();
    PiWidgitFont* previousFont = FontInstallWidgitFont();
    MyWin32UiManager ui(UiQtNativeDesktop());
    ui.setRunMode(RunModeOperating);

    PoxGuiWindowExternal* w = Open(ui, u"Welcome aboard");
    int width = 0, height = 0;
    const std::vector<u8> shot = Shot(w, width, height);
    ASSERT_GT(width, 100);
    ASSERT_GT(height, 30);
    EXPECT_EQ(CompareWithGolden(shot, width, height, "external-window-page"), "");
    w->deleteMe();

    // A page saying something else is told apart (not while goldens are rewritten).
    const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS");
    if (update == nullptr || std::string(update) != "1") {
        PoxGuiWindowExternal* other = Open(ui, u"Welcome abroad");
        int otherWidth = 0, otherHeight = 0;
        const std::vector<u8> wrong = Shot(other, otherWidth, otherHeight);
        EXPECT_NE(CompareWithGolden(wrong, otherWidth, otherHeight, "external-window-page"), "");
        other->deleteMe();
    }

    WidgitSetFont(previousFont);
    FidSystemScope system;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
