// The platform's windows for a dialog scene on Qt's offscreen platform: the scene's window manager
// makes Qt windows, children of an 800 x 600 frame, and drawn texts take the project's fonts; the
// client area of a dialog's window as Qt shows it. The shared words are loaded and asked for
// before any test of the program runs, since a word keeps the text it had when first asked for.
#pragma once

#include "DialogScene.h"
#include "Font/FontWidgitFace.h"
#include "Font/test/FontTestFonts.h"
#include "UiQt/UiQtGraUiWindowPainter.h"
#include "UiQt/UiQtNativeWindow.h"
#include "UiQt/test/NativeWindowShot.h"
#include "UiQt/test/OffscreenApp.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiWindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <typeinfo>
#include <vector>

class QtDialogDesktop
{
public:
    explicit QtDialogDesktop(DialogScene& scene) : scene_(scene)
    {
        EnsureOffscreenApp();
        // A caret that does not blink: the same picture whenever it is taken.
        QApplication::setCursorFlashTime(0);
        PinTestFonts();
        grid_ = FontInstallWidgitFont();
        ui.setRunMode(RunModeOperating);
        frame_ = ui.newUiWindow();
        frame_->setUiWindowType(UiWindowTypeTopLevelWindow);
        frame_->setClientSize(800, 600);
        frame_->setRunMode(RunModeOperating);
        frame_->setVisible(true);
        scene_.managerSetup()->setFrameWindow(frame_);
        scene_.managerSetup()->setViewportWindow(&scene_.viewport);
        scene_.managerSetup()->setPlatformWindowMakers(&ui, &NewPainter);
    }
    ~QtDialogDesktop()
    {
        scene_.managerSetup()->setPlatformWindowMakers(nullptr, nullptr);
        scene_.managerSetup()->setFrameWindow(nullptr);
        scene_.managerSetup()->setViewportWindow(nullptr);
        frame_->releaseUiWindow();
        WidgitSetFont(grid_);
        FidSystemScope system;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QtDialogDesktop(const QtDialogDesktop&) = delete;
    QtDialogDesktop& operator=(const QtDialogDesktop&) = delete;

    // The window's client area; its size is written to width and height (empty: no Qt window).
    static std::vector<u8> shot(PiGuiWindow* w, int* width, int* height)
    {
        {
            FidSystemScope system;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        auto* platform =
            static_cast<Win32UiWindow*>(w->getInterface(InterfaceStringIdFromTypeInfo(typeid(PiUiWindow)), 0));
        return NativeWindowShot(platform, *width, *height);
    }
    // The button of that id drawn white instead of its colour; false when the window has none.
    static bool whitenButton(PiGuiWindow* w, const WChar* id)
    {
        PiGuiElementButton* button = w->guiElementContainer()->getButtonElement(id);
        if (button == nullptr)
            return false;
        button->guiElementFontAttributes()->setFontBackgroundColor(0xFFFFFF);
        button->regenerateButtonImage();
        button->guiElementBasicAttributes()->redraw();
        return true;
    }
    // The rectangle x, y, w, h of a picture width pixels wide.
    static std::vector<u8> crop(const std::vector<u8>& rgba, int width, int x, int y, int w, int h)
    {
        std::vector<u8> out;
        for (int row = y; row < y + h; ++row) {
            const auto from = rgba.begin() + (static_cast<std::ptrdiff_t>(row) * width + x) * 4;
            out.insert(out.end(), from, from + static_cast<std::ptrdiff_t>(w) * 4);
        }
        return out;
    }

    MyWin32UiManager ui{UiQtNativeDesktop()};

private:
    static PiGraUiWindowPainter* NewPainter() { return NewGraUiWindowPainter(); }

    DialogScene& scene_;
    PiWidgitFont* grid_ = nullptr;
    Win32UiWindow* frame_ = nullptr;
};

class EnglishDialogWords final : public testing::Environment
{
public:
    void SetUp() override
    {
        FidEnableFidsInThread();
        DialogScene::LoadWords();
        for (GuiConstantsCommonWord* word : {&GuiConstantsCommonWordOk, &GuiConstantsCommonWordCancel,
                                             &GuiConstantsCommonWordYes, &GuiConstantsCommonWordNo})
            static_cast<void>(word->text());
    }
};
inline testing::Environment* const sEnglishDialogWords = testing::AddGlobalTestEnvironment(new EnglishDialogWords);
