// The 3-D painter draws a real frame on Mesa's llvmpipe under Xvfb: the OpenGL viewport sits in the
// client area of a window-layer frame window, the scene painter's clear colour reads back from the
// back buffer, and what the X server shows matches the committed picture.
#include "UiQt/test/XvfbGlFrame.h"

#include "Env/EnvAccessors.h"
#include "Ren/PixRenderSystem.h"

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
    XvfbGlFrame rig;
    if (std::string failed = rig.start(W, H, 50, 60); !failed.empty()) return failed;
    UiQtRenUiWindowPainter* painter = rig.painter;
    Win32UiWindow* frame = rig.frame;
    if (painter->renderer()->viewportWidth() != W || painter->renderer()->viewportHeight() != H)
        return "viewport " + std::to_string(painter->renderer()->viewportWidth());

    Scene scene;
    painter->setScenePainter(&scene);
    painter->repaintAll();
    RenGl.glFinish();
    if (Rgb(scene.background) != "32,80,160") return "background " + Rgb(scene.background);
    if (Rgb(scene.rectangle) != "255,128,0") return "rectangle " + Rgb(scene.rectangle);

    // What the X server shows of the frame window's client area.
    const std::vector<u8> rgba = rig.shownClientArea(W, H);
    if (rgba.empty()) return "nothing grabbed";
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
    SetClientScreenGrabber(rig.environment->environment(), &grabber);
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
    const QPoint origin = rig.client->mapToGlobal(QPoint(0, 0));
    QImage marked = rig.client->screen()->grabWindow(0, origin.x(), origin.y(), W, H).toImage().convertToFormat(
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

    rig.environment->environment()->setVariable(StringId(u"ClientScreenGrabber"), nullptr, true);

    // After a resize the viewport follows the client area.
    frame->setClientSize(200, 100);
    painter->updateViewport();
    if (painter->renderer()->viewportWidth() != 200 || painter->renderer()->viewportHeight() != 100)
        return "resized viewport " + std::to_string(painter->renderer()->viewportWidth()) + "x" +
               std::to_string(painter->renderer()->viewportHeight());

    rig.release();
    return "";
}

TEST(UiQtRenUiWindowPainterXvfbTest, AFrameIsDrawnInsideAFrameWindow)
{
    XvfbDisplay xvfb("1024x768x24");
    ZAMTA_RUN_IN_CHILD(AFrameInAFrameWindow);
}

}  // namespace
