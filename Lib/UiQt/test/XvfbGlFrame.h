// A frame window of the window layer on Xvfb whose client area holds the 3-D painter's OpenGL
// viewport on Mesa's llvmpipe. For scenarios run in a child process under an XvfbDisplay.
#pragma once

#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Os/OsEnvironment.h"
#include "UiQt/UiQtApplication.h"
#include "UiQt/UiQtNativeWindow.h"
#include "UiQt/UiQtRenUiWindowPainter.h"
#include "Ren/PixRenderSystem.h"
#include "Ren/RenGlEntryPoints.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiWindow.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"

#include <QCoreApplication>
#include <QGuiApplication>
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

// A scene that is its clear colour (0xRRGGBB) only.
class XvfbClearScene final : public PixRenScenePainter
{
public:
    explicit XvfbClearScene(u32 rgb) : rgb_(rgb) {}
    bool paintScene(PixRenderSystem* renderer, double) override
    {
        renderer->view()->clearColorAndDepth(rgb_);
        return true;
    }

private:
    u32 rgb_;
};

struct XvfbGlFrame
{
    std::unique_ptr<MyWin32UiManager> ui;
    Win32UiWindow* frame = nullptr;
    QWidget* client = nullptr;
    PoxHashingEnvironment* environment = nullptr;
    UiQtRenUiWindowPainter* painter = nullptr;

    // Empty when the frame (client area width x height at x, y) shows with its viewport operating
    // and exposed on llvmpipe, else what failed.
    std::string start(int width, int height, int x, int y)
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

        ui = std::make_unique<MyWin32UiManager>(UiQtNativeDesktop());
        ui->setRunMode(RunModeOperating);
        frame = ui->newUiWindow();
        frame->setUiWindowType(UiWindowTypeTopLevelWindow);
        frame->setClientSize(width, height);
        frame->setWindowPosition(x, y, false);
        frame->setRunMode(RunModeOperating);
        client = UiQtNativeWidget(frame->nativeWindow());
        if (!client) return "no client widget";
        client->window()->show();

        environment = NewHashingEnvironment();
        painter = NewRenUiWindowPainter();
        painter->setEnvironment(environment->environment());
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

    // What the X server shows of the client area's top left width x height, as RGBA rows; empty
    // when the grab has another size.
    std::vector<u8> shownClientArea(int width, int height)
    {
        const QPoint origin = client->mapToGlobal(QPoint(0, 0));
        const QImage shown = client->screen()->grabWindow(0, origin.x(), origin.y(), width, height).toImage()
                                 .convertToFormat(QImage::Format_RGBA8888);
        if (shown.width() != width || shown.height() != height)
            return {};
        std::vector<u8> rgba(static_cast<size_t>(width) * height * 4);
        for (int y = 0; y < height; ++y)
            std::memcpy(rgba.data() + static_cast<size_t>(y) * width * 4, shown.constScanLine(y),
                        static_cast<size_t>(width) * 4);
        return rgba;
    }

    void release()
    {
        painter->deleteMe();
        frame->releaseUiWindow();
        environment->deleteMe();
    }
};
