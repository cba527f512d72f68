// The 3-D painter draws a real frame on Mesa's llvmpipe under Xvfb: the OpenGL viewport sits in the
// client area of a window-layer frame window, the scene painter's clear colour reads back from the
// back buffer, and what the X server shows matches the committed picture.
#include "UiQt/UiQtRenUiWindowPainter.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Os/OsEnvironment.h"
#include "Ren/PixRenderSystem.h"
#include "Ren/RenGlEntryPoints.h"
#include "UiQt/UiQtApplication.h"
#include "UiQt/UiQtNativeWindow.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiWindow.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"

#include "GoldenImage.h"
#include "RecordingScreenGrabber.h"
#include "RunInChild.h"
#include "XvfbServer.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int W = 160;
constexpr int H = 120;

// Clears to blue and a rectangle to orange: 40 x 30 pixels, 20 from the left and 10 from the bottom.
class Scene final : public PixRenScenePainter
{
public:
    bool paintScene(PixRenderSystem* renderer, double) override
    {
        renderer->view()->clearColorAndDepth(0x2050A0);
        RenGl.glEnable(GL_SCISSOR_TEST);
        RenGl.glScissor(20, 10, 40, 30);
        RenGl.glClearColor(1.0f, 128.0f / 255.0f, 0.0f, 1.0f);
        RenGl.glClear(GL_COLOR_BUFFER_BIT);
        RenGl.glDisable(GL_SCISSOR_TEST);
        RenGl.glReadPixels(W - 10, H - 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, background);
        RenGl.glReadPixels(30, 20, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rectangle);
        return true;
    }
    u8 background[4] = {};
    u8 rectangle[4] = {};
};

std::string Rgb(const u8* p)
{
    char text[32];
    std::snprintf(text, sizeof text, "%u,%u,%u", p[0], p[1], p[2]);
    return text;
}

std::string AFrameInAFrameWindow()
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

    MyWin32UiManager manager(UiQtNativeDesktop());
    manager.setRunMode(RunModeOperating);
    Win32UiWindow* frame = manager.newUiWindow();
    frame->setUiWindowType(UiWindowTypeTopLevelWindow);
    frame->setClientSize(W, H);
    frame->setWindowPosition(50, 60, false);
    frame->setRunMode(RunModeOperating);
    QWidget* client = UiQtNativeWidget(frame->nativeWindow());
    if (!client) return "no client widget";
    client->window()->show();

    PoxHashingEnvironment* henv = NewHashingEnvironment();
    UiQtRenUiWindowPainter* painter = NewRenUiWindowPainter();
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
    if (painter->renderer()->viewportWidth() != W || painter->renderer()->viewportHeight() != H)
        return "viewport " + std::to_string(painter->renderer()->viewportWidth());

    Scene scene;
    painter->setScenePainter(&scene);
    painter->repaintAll();
    RenGl.glFinish();
    if (Rgb(scene.background) != "32,80,160") return "background " + Rgb(scene.background);
    if (Rgb(scene.rectangle) != "255,128,0") return "rectangle " + Rgb(scene.rectangle);

    // What the X server shows of the frame window's client area.
    const QPoint origin = client->mapToGlobal(QPoint(0, 0));
    QImage shown = client->screen()->grabWindow(0, origin.x(), origin.y(), W, H).toImage().convertToFormat(
        QImage::Format_RGBA8888);
    if (shown.width() != W || shown.height() != H) return "grabbed " + std::to_string(shown.width());
    std::vector<u8> rgba(static_cast<size_t>(W) * H * 4);
    for (int y = 0; y < H; ++y)
        std::memcpy(rgba.data() + static_cast<size_t>(y) * W * 4, shown.constScanLine(y), static_cast<size_t>(W) * 4);
    // The rectangle covers columns 20 to 59 and, counted from the top, rows 80 to 109.
    const struct
    {
        int x, y;
        const char* rgb;
    } probes[] = {{19, 95, "32,80,160"}, {20, 95, "255,128,0"}, {59, 95, "255,128,0"}, {60, 95, "32,80,160"},
                  {30, 79, "32,80,160"}, {30, 80, "255,128,0"}, {30, 109, "255,128,0"}, {30, 110, "32,80,160"},
                  {0, 0, "32,80,160"},   {W - 1, H - 1, "32,80,160"}};
    for (const auto& probe : probes) {
        const std::string got = Rgb(rgba.data() + (static_cast<size_t>(probe.y) * W + probe.x) * 4);
        if (got != probe.rgb)
            return "shown at " + std::to_string(probe.x) + "," + std::to_string(probe.y) + ": " + got;
    }
    if (const char* dir = std::getenv("ZAMTA_SCREENSHOT_DIR"))
        SavePng(rgba, W, H, std::string(dir) + "/ren-painter-frame.png");
    const std::string differs = CompareWithGolden(rgba, W, H, "ren-painter-frame");
    if (!differs.empty()) return differs;

    // The screen grabber gets the painted picture of the client area.
    RecordingScreenGrabber grabber;
    SetClientScreenGrabber(henv->environment(), &grabber);
    painter->repaintAll();
    if (grabber.pixels.size() != static_cast<size_t>(W) * H) return "grabbed frames: none";
    for (const auto& probe : probes) {
        const u32 rgb = grabber.pixels[static_cast<size_t>(probe.y) * W + probe.x];
        const u8 bytes[3] = {u8(rgb >> 16), u8(rgb >> 8), u8(rgb)};
        if (Rgb(bytes) != probe.rgb)
            return "grabbed at " + std::to_string(probe.x) + "," + std::to_string(probe.y) + ": " + Rgb(bytes);
    }
    // A mark the grabber draws shows on the screen but not in the picture it read before: a disc
    // inside (10, 10) to (30, 30), its corners left out.
    grabber.mark = true;
    painter->repaintAll();
    RenGl.glFinish();
    QImage marked = client->screen()->grabWindow(0, origin.x(), origin.y(), W, H).toImage().convertToFormat(
        QImage::Format_RGB32);
    const struct
    {
        int x, y;
        QRgb rgb;
    } marks[] = {{20, 20, 0xFF0000}, {10, 20, 0xFF0000}, {29, 20, 0xFF0000}, {20, 10, 0xFF0000},
                 {20, 29, 0xFF0000}, {10, 10, 0x2050A0}, {29, 29, 0x2050A0}, {9, 20, 0x2050A0},
                 {30, 20, 0x2050A0}, {20, 30, 0x2050A0}};
    for (const auto& m : marks)
        if ((marked.pixel(m.x, m.y) & 0xFFFFFF) != m.rgb)
            return "marked at " + std::to_string(m.x) + "," + std::to_string(m.y);
    if (grabber.pixels[20 * W + 20] != 0x2050A0) return "the mark reached the grabbed picture";
    if (const char* dir = std::getenv("ZAMTA_SCREENSHOT_DIR"))
        marked.save(QString::fromStdString(std::string(dir) + "/ren-painter-marked.png"));
    grabber.mark = false;

    henv->environment()->setVariable(StringId(u"ClientScreenGrabber"), nullptr, true);

    // After a resize the viewport follows the client area.
    frame->setClientSize(200, 100);
    painter->updateViewport();
    if (painter->renderer()->viewportWidth() != 200 || painter->renderer()->viewportHeight() != 100)
        return "resized viewport " + std::to_string(painter->renderer()->viewportWidth()) + "x" +
               std::to_string(painter->renderer()->viewportHeight());

    painter->deleteMe();
    frame->releaseUiWindow();
    henv->deleteMe();
    return "";
}

TEST(UiQtRenUiWindowPainterXvfbTest, AFrameIsDrawnInsideAFrameWindow)
{
    XvfbDisplay xvfb("1024x768x24");
    ZAMTA_RUN_IN_CHILD(AFrameInAFrameWindow);
}

}  // namespace
