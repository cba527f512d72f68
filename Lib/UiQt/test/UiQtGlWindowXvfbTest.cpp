// The OpenGL platform on Qt windows under Xvfb (Mesa's llvmpipe through GLX): a frame presented in
// a window reads back from the window and from the X server's screen, and two windows' contexts
// share a texture. Each case runs in a child process with its own Xvfb (one Qt application object
// per process).
#include "Fid/Fid.h"
#include "Gra/GraImageFile.h"
#include "Gra/Graster.h"
#include "Os/OsEnvironment.h"
#include "Os/OsProcess.h"
#include "Ren/GlRenderCore.h"
#include "Ren/PoWglPlatform.h"
#include "Ren/RenGamma.h"
#include "Ren/RenGlEntryPoints.h"
#include "UiQt/UiQtApplication.h"
#include "UiQt/UiQtGlWindow.h"
#include "ZamtaCore/StringId.h"

#include "RunInChild.h"
#include "TestLogCapture.h"
#include "XvfbServer.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {


// Renders through OpenGL on a real X server and reads the pixels back, and sets and restores the
// screen's gamma ramp. Each case is a function that returns an empty string on success, else the
// first thing that went wrong; its test starts an Xvfb and runs the function in a child process.
// In the child the application must exist before any window, and the drawing cases then build
// window, platform and render core in that order and take them down in reverse.
constexpr int W = 64;
constexpr int H = 48;

// Plain pointers without a destructor: the case that opened the window deletes the core, then the
// platform, then the window, so that nothing outlives what it was built on.
struct GlWindow
{
    QWindow* window = nullptr;
    PoWglPlatform* platform = nullptr;
    GlRenderCore* core = nullptr;
};

// Fills the struct step by step and returns the reason when the platform does not open; core is
// then still null.
std::string Open(GlWindow* out)
{
    out->window = UiQtNewGlWindow(W, H);
    out->window->show();
    // A shown window is exposed only after events from the X server are processed. The wait is
    // bounded: 20 rounds of at most 20 ms, about 0.4 s.
    for (int i = 0; i < 20 && !out->window->isExposed(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    out->platform = NewWglPlatform();
    RenHeadlessWindow window{W, H, out->window};
    char error[64];
    if (out->platform->openPlatform(&window, false, error, sizeof error, 0) != 0)
        return std::string("openPlatform failed: ") + error;
    out->core = static_cast<GlRenderCore*>(out->platform->makeRenderCore(nullptr));
    out->core->setRunMode(RunModeOperating);
    out->core->setViewport(0, 0, W, H);
    return "";
}

// The variables choose Mesa's software renderer and turn off its shader cache. They have to be set
// before the driver is loaded, so they precede the application object and any context.
QApplication* MakeApplication()
{
    OsSetenv("GALLIUM_DRIVER", "llvmpipe");
    OsSetenv("LIBGL_ALWAYS_SOFTWARE", "1");
    OsSetenv("MESA_SHADER_CACHE_DISABLE", "true");
    FidEnableFidsInThread();
    return PlatformEnsureQtApplication();
}

std::string Rgb(const u8* p)
{
    char text[32];
    std::snprintf(text, sizeof text, "%u,%u,%u", p[0], p[1], p[2]);
    return text;
}

std::string PresentedFrameReadsBack()
{
    if (!MakeApplication()) return "no application object";
    // On another Qt platform the window would not be an X window, and neither GLX nor the screen
    // grab would be tested.
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) return "not on xcb";
    GlWindow gl;
    std::string failure = Open(&gl);
    if (!failure.empty()) return failure;
    const std::string renderer = reinterpret_cast<const char*>(RenGl.glGetString(GL_RENDERER));
    if (renderer.find("llvmpipe") == std::string::npos) return "renderer " + renderer;
    // The chooser read the X server's frame-buffer configurations: among them a fully accelerated,
    // double-buffered RGBA window format of 24 colour and 24 depth bits.
    const std::vector<RenPixelFormatRecord> formats = UiQtReadGlxPixelFormats();
    const bool deep = std::any_of(formats.begin(), formats.end(), [](const RenPixelFormatRecord& f) {
        return f.acceleration == RenAcceleration::Full && f.drawToWindow && f.doubleBuffer && f.rgba &&
               f.colorBits == 24 && f.depthBits >= 24;
    });
    if (formats.size() < 2 || !deep) return std::to_string(formats.size()) + " GLX configurations, none deep";
    if (!gl.core->beginFrame()) return "beginFrame";
    // 0x20C040 is red 0x20, green 0xC0, blue 0x40, which Rgb prints as 32,192,64. The same text is
    // expected from the back buffer and from the screen.
    gl.core->clearColorAndDepth(0x20C040);
    std::vector<u8> pixel(4);
    // Read before the swap, because the back buffer's content is undefined after it.
    RenGl.glReadPixels(W / 2, H / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    if (Rgb(pixel.data()) != "32,192,64") return "back buffer " + Rgb(pixel.data());
    gl.core->endFrame();
    gl.core->swapBuffers();
    RenGl.glFinish();
    // What the X server shows.
    QImage shown = gl.window->screen()->grabWindow(gl.window->winId()).toImage().convertToFormat(QImage::Format_RGBA8888);
    if (shown.width() != W || shown.height() != H) return "grabbed " + std::to_string(shown.width()) + "x" + std::to_string(shown.height());
    // Four bytes a pixel: the centre is row 24, byte 32 * 4 = 128.
    if (Rgb(shown.constScanLine(H / 2) + (W / 2) * 4) != "32,192,64") return "screen " + Rgb(shown.constScanLine(H / 2) + (W / 2) * 4);
    // Only the variable's presence counts; its value is not used as the path.
    if (const char* path = std::getenv("ZAMTA_SAVE_SCREENSHOTS")) {
        (void)path;
        shown.save(QStringLiteral("/tmp/r65-qt-window.png"));
    }
    // The core leaves Operating before it is deleted, and the platform closes only once the core
    // is gone.
    gl.core->setRunMode(RunModeFrozen);
    delete gl.core;
    if (gl.platform->closePlatform() != 0) return "closePlatform";
    delete gl.platform;
    delete gl.window;
    return "";
}

// The texture is created and filled in the first window's context and drawn in the second's, so
// the right colour can appear only if the two contexts share objects.
std::string TwoWindowsShareATexture()
{
    if (!MakeApplication()) return "no application object";
    GlWindow a, b;
    std::string failure = Open(&a);
    if (failure.empty()) failure = Open(&b);
    if (!failure.empty()) return failure;
    // The second window was opened last, so the first one's context is made current explicitly
    // before the texture is created.
    a.platform->makeCurrent();
    PixRenTexture* texture = a.core->createTexture(1, 1, GraFormatRgba, 0, false);
    const u8 texel[4] = {200, 100, 50, 255};
    GrasterDesc source;
    source.width = 1;
    source.height = 1;
    source.setFormat(GraFormatRgba);
    source.stride = 4;
    source.data = const_cast<u8*>(texel);
    texture->upload(&source, 0, 0, 1, 1, 0, 0);
    // Commands of one context must be complete before another context can rely on their result, so
    // the upload is finished here.
    RenGl.glFinish();

    if (!b.core->beginFrame()) return "beginFrame";
    // Bottom is H and top is 0, so y runs downwards, and x runs from 0 to 1 over the full width.
    // The quad below therefore covers the whole viewport, centre pixel included.
    b.core->setOrthographicRect(0.0f, 1.0f, H, 0.0f, -1.0f, 1.0f);
    b.core->setLightingMode(0);
    b.core->setCullBackFaces(false);
    b.core->setDepthMode(0);
    // Black behind a white drawing colour: a quad that is not drawn reads 0,0,0, and a drawn one
    // shows the texel untinted as 200,100,50.
    b.core->clearColorAndDepth(0);
    b.core->setColor(0xFFFFFFFF);
    b.core->setTexture(0, texture);
    const Triple p0(0, 0, 0), p1(1, 0, 0), p2(1, H, 0), p3(0, H, 0);
    b.core->drawQuad(&p0, &p1, &p2, &p3);
    std::vector<u8> pixel(4);
    RenGl.glReadPixels(W / 2, H / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    b.core->endFrame();
    if (Rgb(pixel.data()) != "200,100,50") return "second window drew " + Rgb(pixel.data());
    // Released while both contexts still exist, before the loop takes the windows down.
    texture->releaseRenTexture();
    for (GlWindow* w : {&a, &b}) {
        w->core->setRunMode(RunModeFrozen);
        delete w->core;
        w->platform->closePlatform();
        delete w->platform;
        delete w->window;
    }
    return "";
}

// Xvfb's one CRTC: its ramp is read and resampled, set and put back.
std::string GammaOnXvfb()
{
    if (!MakeApplication()) return "no application object";
    TestLogCapture log(u"Graphics");
    RenGammaController gamma;
    // The first apply is a probe: the log captured since before it tells a server without gamma
    // support from a controller that failed to set its ramp.
    gamma.apply(1.0);
    for (const auto& line : log.lines)
        if (line.message.find(u"cannot do gamma adjustment") != std::u16string::npos) return "no RandR gamma here";
    if (!gamma.rampSet()) return "no ramp set";
    gamma.apply(2.0);
    gamma.restore();
    if (gamma.rampSet()) return "still set after restore";
    return "";
}

// The ramp set while the application ran is not put back through the display connection that
// ended with it (the program's quit path ends the application before the exit handlers run).
std::string GammaAfterTheApplicationEnded()
{
    QApplication* application = MakeApplication();
    if (application == nullptr) return "no application object";
    RenGammaController gamma;
    gamma.apply(2.0);
    if (!gamma.rampSet()) return "no ramp set";
    // Ends the display connection while the controller still holds a set ramp. The restore that
    // follows has no result to check; the case passes when the child gets through it and returns.
    delete application;
    gamma.restore();
    return "";
}

TEST(UiQtGlWindowXvfbTest, APresentedFrameReadsBackFromTheWindowAndTheScreen)
{
    // A local of the test, so the server is there for as long as the child runs.
    XvfbDisplay xvfb("1280x1024x24");
    ZAMTA_RUN_IN_CHILD(PresentedFrameReadsBack);
}

TEST(UiQtGlWindowXvfbTest, TwoWindowsShareATexture)
{
    XvfbDisplay xvfb("1280x1024x24");
    ZAMTA_RUN_IN_CHILD(TwoWindowsShareATexture);
}

TEST(UiQtGlWindowXvfbTest, GammaRampOfTheXvfbScreen)
{
    XvfbDisplay xvfb("1280x1024x24");
    ZAMTA_RUN_IN_CHILD(GammaOnXvfb);
}

TEST(UiQtGlWindowXvfbTest, TheRampIsNotPutBackOverTheEndedApplicationsDisplay)
{
    XvfbDisplay xvfb("1280x1024x24");
    ZAMTA_RUN_IN_CHILD(GammaAfterTheApplicationEnded);
}

}  // namespace
