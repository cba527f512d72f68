// The client screen's frame and viewport on Xvfb with the 3-D painter on Mesa's llvmpipe: the
// viewport at the stored size inside the frame's client area, its scene shown exactly there, and
// the frame's title; the picture compared with a golden that a viewport one pixel smaller fails.
// Full screen on the display's own modes: a desktop of the viewport's size starts full screen
// without asking, and on a larger desktop the borderless frame shows the viewport from the
// screen's corner until the window comes back.
#include "ClientScreen/ClientScreen.h"

#include "Client/ClientLocalSettings.h"
#include "Client/ClientViewportSize.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Os/OsEnvironment.h"
#include "Os/OsRegistry.h"
#include "Ren/PixRenderSystem.h"
#include "Ren/RenGlEntryPoints.h"
#include "UiQt/UiQtApplication.h"
#include "UiQt/UiQtNativeWindow.h"
#include "UiQt/UiQtRenUiWindowPainter.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiWindow.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"

#include "GoldenImage.h"
#include "RunInChild.h"
#include "XvfbServer.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The viewport size stored in the settings by each test. The display text "320x240x24" in the
// first test and the golden picture depend on these numbers, so they change together.
constexpr int W = 320;
constexpr int H = 240;
// The crop: the viewport and two pixels of what lies beyond its right and bottom edges.
constexpr int CropW = W + 2;
constexpr int CropH = H + 2;
// Written as 0xRRGGBB, the order in which Rgb packs a pixel, so a grabbed pixel compares with it
// directly: red 0x30, green 0xA0, blue 0x50.
constexpr u32 Clear = 0x30A050;

// One flat colour makes the picture easy to judge: a pixel inside the viewport equals Clear, and a
// pixel just outside must differ from it.
class ClearScene final : public PixRenScenePainter
{
public:
    bool paintScene(PixRenderSystem* renderer, double) override
    {
        renderer->view()->clearColorAndDepth(Clear);
        return true;
    }
};

// Reads one pixel of a tightly packed RGBA picture and drops the alpha. For the last viewport
// pixel, x 319 and y 239 in a crop 322 wide, the offset is (239 * 322 + 319) * 4 = 309108. There
// is no bounds check, so callers test for an empty picture first.
u32 Rgb(const std::vector<u8>& rgba, int width, int x, int y)
{
    const u8* p = rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
    return (u32(p[0]) << 16) | (u32(p[1]) << 8) | p[2];
}

// Grabs from the display at the widget's global origin, not from the widget itself, so the result
// holds what is really shown there, including pixels past the widget's edges. An empty vector
// means the grab failed.
std::vector<u8> Grab(QWidget* widget, int width, int height)
{
    const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
    // Window 0 is the whole screen. Format_RGBA8888 fixes the byte order in memory as red, green,
    // blue, alpha, which Rgb relies on.
    const QImage shown = widget->screen()->grabWindow(0, origin.x(), origin.y(), width, height).toImage()
                             .convertToFormat(QImage::Format_RGBA8888);
    // A picture of another size would make the row copies below read past its end.
    if (shown.width() != width || shown.height() != height)
        return {};
    std::vector<u8> rgba(static_cast<size_t>(width) * height * 4);
    // Copied row by row, so the result has no padding whatever line stride the QImage uses.
    for (int y = 0; y < height; ++y)
        std::memcpy(rgba.data() + static_cast<size_t>(y) * width * 4, shown.constScanLine(y),
                    static_cast<size_t>(width) * 4);
    return rgba;
}

// Runs the windowed case and returns the first failed check as text, or an empty string on
// success. The early returns come before the temporary folder and the environment exist; after
// that every path runs through the cleanup at the end.
std::string FrameAndViewportOnXvfb()
{
    // Mesa reads these variables when the GL driver is loaded, so they are set before any window
    // or context exists. The renderer string is checked later to prove that they took effect.
    OsSetenv("GALLIUM_DRIVER", "llvmpipe");
    OsSetenv("LIBGL_ALWAYS_SOFTWARE", "1");
    OsSetenv("MESA_SHADER_CACHE_DISABLE", "true");
    FidEnableFidsInThread();
    if (!PlatformEnsureQtApplication()) return "no application object";
    // The checks read pixels back from the X display, so they mean nothing on another Qt platform
    // plugin.
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) return "not on xcb";
    // The root lies four levels above the test data folder. canonical resolves the ".." parts and
    // throws if the path does not exist.
    const std::filesystem::path root = std::filesystem::path(ZAMTA_TEST_DATA_DIR) / ".." / ".." / ".." / "..";
    const std::string rootText = std::filesystem::canonical(root).string();
    // Each byte of the path becomes one char16_t, so the path is taken to be ASCII.
    SetZamtaRootPath(std::u16string(rootText.begin(), rootText.end()).c_str());
    // mkdtemp overwrites the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/zamta-clientxvfb-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    // Set before settings.open(), so the settings work on a fresh folder for this run.
    OsRegistrySetLocations(folder.c_str(), nullptr);
    ClientLocalSettings settings;
    settings.open();
    // Stored before the screen is made, because the viewport is expected to come up at this size.
    SetViewportClientAreaWidth(W);
    SetViewportClientAreaHeight(H);

    MyWin32UiManager ui(UiQtNativeDesktop());
    ui.setRunMode(RunModeOperating);
    PoxHashingEnvironment* env = NewHashingEnvironment();
    std::string failure;
    {
        // The inner block makes the screen end before env->deleteMe() and before the folder is
        // removed. The settings and the manager are declared outside it, so they outlive the
        // screen that holds their addresses.
        ClientScreen screen;
        screen.setEnvironment(env->environment());
        screen.setUiManager(&ui);
        screen.setLocalSettings(&settings);
        screen.setPainter(NewRenUiWindowPainter());
        screen.startOperating();
        ClearScene scene;
        PiRenUiWindowPainter* painter = screen.painter();
        QWidget* viewport = UiQtNativeWidget(screen.viewportWindow()->nativeWindow());
        // Taken before any event is handled; the failure text below shows it beside the final
        // size, which tells whether the viewport was resized after the start.
        const std::string firstSize = viewport != nullptr ? std::to_string(viewport->width()) + "x" +
                                                                std::to_string(viewport->height())
                                                          : std::string();
        QWidget* frame = UiQtNativeWidget(screen.frameWindow()->nativeWindow());
        if (!screen.operating() || painter == nullptr || viewport == nullptr || frame == nullptr) {
            failure = "the screen did not start";
        } else {
            painter->setScenePainter(&scene);
            // Mapping and layout reach the window as X events, so one paint may come too early.
            // Each round handles events for up to 20 ms, paints again, and glFinish waits until
            // the drawing is complete.
            for (int i = 0; i < 20; ++i) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                painter->repaintAll();
                RenGl.glFinish();
            }
            // glGetString needs a current context, so it is read after the paints.
            const std::string renderer = reinterpret_cast<const char*>(RenGl.glGetString(GL_RENDERER));
            const std::vector<u8> rgba = Grab(viewport, CropW, CropH);
            // The checks form one chain, so only the first failure is reported. Mode, renderer and
            // size come before the pixels, since a wrong pixel would say little if one of those
            // were off.
            if (screen.screenMode() != ClientScreenModeWindowed)
                failure = "not windowed on a larger desktop";
            else if (renderer.find("llvmpipe") == std::string::npos)
                failure = "renderer " + renderer;
            else if (viewport->width() != W || viewport->height() != H)
                failure = "viewport " + std::to_string(viewport->width()) + "x" + std::to_string(viewport->height()) +
                          " in a frame of " + std::to_string(frame->width()) + "x" + std::to_string(frame->height()) +
                          " (window " + std::to_string(frame->window()->width()) + "x" +
                          std::to_string(frame->window()->height()) + ", client " +
                          std::to_string(screen.frameWindow()->clientWidth()) + "x" +
                          std::to_string(screen.frameWindow()->clientHeight()) + ", viewport client " +
                          std::to_string(screen.viewportWindow()->clientWidth()) + "x" +
                          std::to_string(screen.viewportWindow()->clientHeight()) + " at " +
                          std::to_string(viewport->x()) + "," + std::to_string(viewport->y()) + " first " + firstSize + ")";
            else if (frame->window()->windowTitle().toStdU16String() != screen.title() || screen.title().empty())
                failure = "frame title differs";
            else if (rgba.empty())
                failure = "nothing grabbed";
            else if (Rgb(rgba, CropW, 0, 0) != Clear || Rgb(rgba, CropW, W - 1, H - 1) != Clear)
                failure = "the scene does not fill the viewport";
            else if (Rgb(rgba, CropW, W, H - 1) == Clear || Rgb(rgba, CropW, W - 1, H) == Clear)
                failure = "the scene shows beyond the viewport";
            else {
                if (const char* dir = std::getenv("ZAMTA_SCREENSHOT_DIR"))
                    SavePng(rgba, CropW, CropH, std::string(dir) + "/client-viewport.png");
                // An empty result means the pictures match; otherwise the text becomes this
                // function's failure.
                failure = CompareWithGolden(rgba, CropW, CropH, "client_viewport");
                // A viewport one pixel narrower must not match.
                if (failure.empty()) {
                    // Simulates the narrower viewport by copying column 320, the first one
                    // outside, over column 319 in each of the 240 viewport rows. In row 0, bytes
                    // 1280 to 1283 replace bytes 1276 to 1279.
                    std::vector<u8> narrower = rgba;
                    for (int y = 0; y < H; ++y)
                        std::memcpy(narrower.data() + (static_cast<size_t>(y) * CropW + W - 1) * 4,
                                    rgba.data() + (static_cast<size_t>(y) * CropW + W) * 4, 4);
                    // Here a match is the failure, since it would mean the comparison is too
                    // tolerant to notice one column. The check is left out while
                    // ZAMTA_UPDATE_GOLDENS is set.
                    if (std::getenv("ZAMTA_UPDATE_GOLDENS") == nullptr &&
                        CompareWithGolden(narrower, CropW, CropH, "client_viewport").empty())
                        failure = "a narrower viewport matches the golden";
                }
            }
            // The scene is declared after the screen and so is destroyed first; the painter must
            // let go of it before that.
            painter->setScenePainter(nullptr);
        }
        // Reached on both branches, also when the start was found to have failed.
        screen.stopOperating();
    }
    env->deleteMe();
    // The registry is taken off the folder before the folder is deleted.
    OsRegistrySetLocations(nullptr, nullptr);
    std::filesystem::remove_all(folder);
    return failure;
}

// The screen started on the Xvfb display with a viewport of W x H; the frame and the scene shown
// from the screen's corner after a few paints.
struct XvfbScreen
{
    // Prepares everything up to, but not including, startOperating(), which the tests call
    // themselves. The ui member is built before this body runs, so callers make sure of the Qt
    // application object before creating an XvfbScreen.
    XvfbScreen()
    {
        OsSetenv("GALLIUM_DRIVER", "llvmpipe");
        OsSetenv("LIBGL_ALWAYS_SOFTWARE", "1");
        OsSetenv("MESA_SHADER_CACHE_DISABLE", "true");
        FidEnableFidsInThread();
        const std::filesystem::path root = std::filesystem::path(ZAMTA_TEST_DATA_DIR) / ".." / ".." / ".." / "..";
        const std::string rootText = std::filesystem::canonical(root).string();
        SetZamtaRootPath(std::u16string(rootText.begin(), rootText.end()).c_str());
        char pattern[] = "/tmp/zamta-clientxvfb-XXXXXX";
        folder = mkdtemp(pattern);
        OsRegistrySetLocations(folder.c_str(), nullptr);
        settings.open();
        SetViewportClientAreaWidth(W);
        SetViewportClientAreaHeight(H);
        ui.setRunMode(RunModeOperating);
        env = NewHashingEnvironment();
        screen.setEnvironment(env->environment());
        screen.setUiManager(&ui);
        screen.setLocalSettings(&settings);
        screen.setPainter(NewRenUiWindowPainter());
    }
    // Runs on every early return of a test, so a failed check needs no cleanup of its own. The
    // scene is detached and the screen stopped before the environment it was given is deleted.
    ~XvfbScreen()
    {
        if (screen.painter() != nullptr)
            screen.painter()->setScenePainter(nullptr);
        screen.stopOperating();
        env->deleteMe();
        OsRegistrySetLocations(nullptr, nullptr);
        std::filesystem::remove_all(folder);
    }
    // window() climbs to the top-level widget, so the geometry compared is that of the whole
    // frame.
    QWidget* frame() { return UiQtNativeWidget(screen.frameWindow()->nativeWindow())->window(); }
    // The screen's top left W + 2 x H + 2 pixels once the scene was painted.
    std::vector<u8> corner()
    {
        // Paints like the windowed case but grabs at the display's 0,0 rather than at the
        // viewport's origin, so a frame placed elsewhere shows up as a wrong picture.
        screen.painter()->setScenePainter(&scene);
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            screen.painter()->repaintAll();
            RenGl.glFinish();
        }
        const QImage shown =
            QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, CropW, CropH).toImage().convertToFormat(
                QImage::Format_RGBA8888);
        if (shown.width() != CropW || shown.height() != CropH)
            return {};
        std::vector<u8> rgba(static_cast<size_t>(CropW) * CropH * 4);
        for (int y = 0; y < CropH; ++y)
            std::memcpy(rgba.data() + static_cast<size_t>(y) * CropW * 4, shown.constScanLine(y),
                        static_cast<size_t>(CropW) * 4);
        return rgba;
    }

    std::string folder;
    ClientLocalSettings settings;
    MyWin32UiManager ui{UiQtNativeDesktop()};
    // Owned here: made in the constructor and released with deleteMe() in the destructor.
    PoxHashingEnvironment* env = nullptr;
    ClearScene scene;
    // Declared last so that it is destroyed first, while the settings, the manager and the scene
    // it was given still exist.
    ClientScreen screen;
};

// Gives position and size as one text, for example "0,0 320x240", so that one string comparison
// checks all four numbers and the same text serves in the failure message.
std::string Geometry(QWidget* w)
{
    return std::to_string(w->x()) + "," + std::to_string(w->y()) + " " + std::to_string(w->width()) + "x" +
           std::to_string(w->height());
}

// The scene fills the screen's top left W x H and nothing beyond.
std::string SceneInTheCorner(const std::vector<u8>& rgba, const char* name)
{
    // Must come first, since the pixel reads below would run outside an empty vector.
    if (rgba.empty())
        return "nothing grabbed";
    // Saved before the pixel checks, so a picture that fails them can still be looked at. The name
    // is the file name without its extension.
    if (const char* dir = std::getenv("ZAMTA_SCREENSHOT_DIR"))
        SavePng(rgba, CropW, CropH, std::string(dir) + "/" + name + ".png");
    // Two opposite corners, 0,0 and 319,239, stand for the whole rectangle.
    if (Rgb(rgba, CropW, 0, 0) != Clear || Rgb(rgba, CropW, W - 1, H - 1) != Clear)
        return "the scene does not fill the corner";
    // The pixels 320,239 and 319,240 lie just past the right and bottom edges; one of them in the
    // scene's colour means the viewport is too large or shifted.
    if (Rgb(rgba, CropW, W, H - 1) == Clear || Rgb(rgba, CropW, W - 1, H) == Clear)
        return "the scene shows beyond the viewport";
    return "";
}

// Expects a display of exactly W x H. Returns an empty string on success, otherwise the first
// failed check.
std::string DesktopOfTheViewportSizeOnXvfb()
{
    if (!PlatformEnsureQtApplication()) return "no application object";
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) return "not on xcb";
    XvfbScreen s;
    s.screen.startOperating();
    if (!s.screen.operating()) return "the screen did not start";
    // Called once the screen operates; this step, not startOperating(), is expected to bring full
    // screen here.
    s.screen.applyStartupScreenMode();
    if (s.screen.screenMode() != ClientScreenModeFullscreen) return "not full screen";
    if (!s.screen.fullscreenSafe()) return "full screen not marked safe";
    // Both dialogs have to be absent: neither a question beforehand nor a countdown afterwards.
    if (s.screen.confirmDialog() != nullptr || s.screen.countdownDialog() != nullptr) return "a confirmation asked";
    // Either of these two states passes. The failed state, which the larger desktop expects, does
    // not.
    if (s.screen.displayState() != ClientDisplayStateDesktop && s.screen.displayState() != ClientDisplayStateChanged)
        return "display state " + std::to_string(static_cast<int>(s.screen.displayState()));
    // Lets the window system's answers arrive, so that the geometry read next is the settled one.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (Geometry(s.frame()) != "0,0 " + std::to_string(W) + "x" + std::to_string(H))
        return "frame at " + Geometry(s.frame());
    return SceneInTheCorner(s.corner(), "client-fullscreen-desktop");
}

// Expects a display larger than W x H and goes from window to full screen and back, comparing the
// frame's geometry at each stage.
std::string FullScreenOnALargerDesktopOnXvfb()
{
    if (!PlatformEnsureQtApplication()) return "no application object";
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) return "not on xcb";
    XvfbScreen s;
    s.screen.startOperating();
    if (!s.screen.operating()) return "the screen did not start";
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Remembered before the switch, as the place and size the frame must return to.
    const std::string windowed = Geometry(s.frame());
    if (s.screen.screenMode() != ClientScreenModeWindowed) return "not windowed at first";
    // Without a dialog maker the switch happens at once: the mode of another size fails (state 3)
    // and the borderless frame's client area starts at the screen's corner.
    s.screen.setLoginDoid(42);
    s.screen.setFullscreenMode(ClientScreenModeFullscreen);
    if (s.screen.screenMode() != ClientScreenModeFullscreen) return "not full screen";
    // The screen mode and the display state are separate: the screen counts as full screen
    // although the display, at 1024x768, did not change its mode.
    if (s.screen.displayState() != ClientDisplayStateFailed)
        return "display state " + std::to_string(static_cast<int>(s.screen.displayState()));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // The frame takes the viewport's size, 320x240, and not that of the desktop, so the rest of
    // the desktop stays uncovered.
    if (Geometry(s.frame()) != "0,0 " + std::to_string(W) + "x" + std::to_string(H))
        return "full-screen frame at " + Geometry(s.frame());
    if (const std::string scene = SceneInTheCorner(s.corner(), "client-fullscreen-larger"); !scene.empty())
        return scene;
    // Back to the window where it was.
    s.screen.setFullscreenMode(ClientScreenModeWindowed);
    // The move back also needs its events handled before the geometry can be compared.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (Geometry(s.frame()) != windowed)
        return "windowed frame at " + Geometry(s.frame()) + ", first " + windowed;
    return "";
}

TEST(ClientScreenXvfb, ADesktopOfTheViewportsSizeStartsFullScreenWithoutAsking)
{
    // The text is width, height and colour depth; the first two must equal W and H, or the desktop
    // no longer has the viewport's size.
    XvfbDisplay xvfb("320x240x24");
    // The child process gets its own Qt application and environment variables, so nothing carries
    // over between the tests. The display is created first and lives until the test ends.
    ZAMTA_RUN_IN_CHILD(DesktopOfTheViewportSizeOnXvfb);
}

TEST(ClientScreenXvfb, OnALargerDesktopFullScreenShowsTheViewportFromTheScreensCorner)
{
    // Larger than the viewport both ways, so the pixels beyond its right and bottom edges are on
    // the display too.
    XvfbDisplay xvfb("1024x768x24");
    ZAMTA_RUN_IN_CHILD(FullScreenOnALargerDesktopOnXvfb);
}

TEST(ClientScreenXvfb, TheViewportShowsTheSceneAtTheStoredSizeInTheTitledFrame)
{
    // On a desktop of this size the screen is expected to stay windowed, which leaves room for the
    // frame around the viewport.
    XvfbDisplay xvfb("1024x768x24");
    ZAMTA_RUN_IN_CHILD(FrameAndViewportOnXvfb);
}

}  // namespace
