// A 3-D painter on llvmpipe under Xvfb, its viewport in the client area of a window-layer frame
// window, for tests that run in a child process.
#pragma once

#include "UiQt/UiQtRenUiWindowPainter.h"

#include "Env/PoxHashingEnvironment.h"
#include "Os/OsEnvironment.h"
#include "Ren/RenGlEntryPoints.h"
#include "UiQt/UiQtApplication.h"
#include "UiQt/UiQtNativeWindow.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiWindow.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct RenPainterXvfbRig
{
    std::unique_ptr<MyWin32UiManager> manager;
    Win32UiWindow* frame = nullptr;
    QWidget* client = nullptr;
    PoxHashingEnvironment* henv = nullptr;
    UiQtRenUiWindowPainter* painter = nullptr;

    // Empty when the painter is Operating on llvmpipe in a frame window with a client area of
    // width x height at (x, y), else what went wrong.
    std::string open(int width, int height, int x, int y)
    {
        OsSetenv("GALLIUM_DRIVER", "llvmpipe");
        OsSetenv("LIBGL_ALWAYS_SOFTWARE", "1");
        OsSetenv("MESA_SHADER_CACHE_DISABLE", "true");
        FidEnableFidsInThread();
        if (!PlatformEnsureQtApplication()) return "no application object";
        if (QGuiApplication::platformName() != QStringLiteral("xcb")) return "not on xcb";
        const std::filesystem::path root = std::filesystem::path(ZAMTA_TEST_DATA_DIR) / ".." / ".." / ".." / "..";
        const std::string rootText = std::filesystem::canonical(root).string();
        SetZamtaRootPath(std::u16string(rootText.begin(), rootText.end()).c_str());

        manager = std::make_unique<MyWin32UiManager>(UiQtNativeDesktop());
        manager->setRunMode(RunModeOperating);
        frame = manager->newUiWindow();
        frame->setUiWindowType(UiWindowTypeTopLevelWindow);
        frame->setClientSize(width, height);
        frame->setWindowPosition(x, y, false);
        frame->setRunMode(RunModeOperating);
        client = UiQtNativeWidget(frame->nativeWindow());
        if (!client) return "no client widget";
        client->window()->show();

        henv = NewHashingEnvironment();
        painter = NewRenUiWindowPainter();
        painter->setEnvironment(henv->environment());
        painter->setUiWindow(frame);
        painter->setPlatformFlags(0x800);
        painter->setRunMode(RunModeOperating);
        if (painter->runMode() != RunModeOperating) return "painter not operating";
        if (!painter->surface()) return "no surface";
        for (int i = 0; i < 40 && !painter->surface()->isExposed(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const std::string renderer = reinterpret_cast<const char*>(RenGl.glGetString(GL_RENDERER));
        if (renderer.find("llvmpipe") == std::string::npos) return "renderer " + renderer;
        return "";
    }

    // What the X server shows of the client area's top-left width x height pixels, as RGBA rows
    // from the top; empty when the grab has another size.
    std::vector<u8> shown(int width, int height) const
    {
        const QPoint origin = client->mapToGlobal(QPoint(0, 0));
        const QImage image = client->screen()->grabWindow(0, origin.x(), origin.y(), width, height).toImage()
                                 .convertToFormat(QImage::Format_RGBA8888);
        if (image.width() != width || image.height() != height)
            return {};
        std::vector<u8> rgba(static_cast<size_t>(width) * height * 4);
        for (int row = 0; row < height; ++row)
            std::memcpy(rgba.data() + static_cast<size_t>(row) * width * 4, image.constScanLine(row),
                        static_cast<size_t>(width) * 4);
        return rgba;
    }

    void close()
    {
        painter->deleteMe();
        frame->releaseUiWindow();
        henv->deleteMe();
    }
};
