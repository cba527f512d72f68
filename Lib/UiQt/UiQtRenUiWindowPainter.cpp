/*
 * Draws a scene with OpenGL or Direct3D into a surface laid over a host widget. Starting turns
 * compatibility findings into flags, embeds the surface, opens a platform through a slot and
 * builds the render system on it; stopping takes these down in reverse and clears the settings for
 * the next start. A repaint asks the environment for a frame grabber, draws the scene under an
 * exception guard, lets the grabber read or mark the finished frame, then presents it. The pixel
 * reading and ellipse methods work only inside that grabber call. A free function blends a picture
 * over the current GL frame, and a static initialiser registers the painter with the window layer.
 */
#include "UiQt/UiQtRenUiWindowPainter.h"

#include "Compatibility/CompatibilityChecker.h"
#include "Compatibility/CompatibilitySysInfoGatherer.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/FidExceptFilter.h"
#include "LogApi/Log.h"
#include "LogApi/SysLog.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "Os/OsDialog.h"
#include "Os/OsProcess.h"
#include "Ren/PixRenderSystem.h"
#include "Ren/PoDx8Platform.h"
#include "Ren/PoWglPlatform.h"
#include "Ren/RenGlEntryPoints.h"
#include "UiQt/UiQtGlWindow.h"
#include "UiQt/UiQtNativeWindow.h"
#include "UiWin32/Win32Display.h"
#include "UiWin32/Win32EventLoop.h"
#include "UiWin32/Win32UiWindow.h"
#include "ZamtaProcessApi/LocalFile.h"

#include <QImage>
#include <QOpenGLContext>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

static LogFacilityHandle sLog(u"UiWin32");

namespace {

// Owns one renderer platform; releasing frees the render core it made, closes and frees it.
template <class Platform>
class PlatformSlot : public PixRenUiPlatformSlot
{
public:
    // The slot takes ownership of the platform and deletes it in release(), not in the destructor.
    explicit PlatformSlot(Platform* platform) : platform_(platform) {}
    virtual ~PlatformSlot() = default;
    PixRenPlatform* platform() override { return platform_; }
    // The core goes first, while its platform is still open. The slot ends by deleting itself, so
    // it must come from new and its pointer is dead after this call. A null core is for a platform
    // on which no renderer was built.
    void release(RunModeMixIn* core) override
    {
        if (core)
            core->deleteMe();
        platform_->closePlatform();
        delete platform_;
        delete this;
    }

protected:
    Platform* platform_;
};

class GlSlot final : public PlatformSlot<PoWglPlatform>
{
public:
    explicit GlSlot(PixEnvironment* environment) : PlatformSlot(NewWglPlatform())
    {
        // The environment is handed over before configure() can open the platform.
        platform_->setEnvironment(environment);
    }
    int configure(QWindow* surface, int width, int height, bool chosenExplicitly, char* problem, int size,
                  u32 flags) override
    {
        // The GL platform is given the client size together with the surface; the Direct3D slot
        // ignores the size and passes the surface alone.
        RenHeadlessWindow window{width, height, surface};
        return platform_->openPlatform(&window, chosenExplicitly, problem, size, flags);
    }
};

// Direct3D 8 gets no environment and no explicit flag.
class Dx8Slot final : public PlatformSlot<PoDx8Platform>
{
public:
    Dx8Slot() : PlatformSlot(NewDx8Platform()) {}
    int configure(QWindow* surface, int, int, bool, char* problem, int size, u32 flags) override
    {
        return platform_->openPlatform(surface, problem, size, flags);
    }
};

PixRenUiPlatformSlot* MakeGlSlot(PixEnvironment* environment) { return new GlSlot(environment); }
PixRenUiPlatformSlot* MakeDx8Slot() { return new Dx8Slot; }

const RenUiPainterMakers kRendererMakers{MakeGlSlot, MakeDx8Slot, NewRenderSystem};
// The table in use, read each time a platform or render system is made, so a swap affects the next
// start and not a running painter.
const RenUiPainterMakers* gMakers = &kRendererMakers;

// One row ties a reported problem number to its log name and to the bit it adds to the platform
// flags. A zero bit means the row changes no flag.
struct CompatibilityFlag
{
    int number;
    const char* name;
    u32 platformFlag;
};

// 6001 and 6010 mark a platform unusable; 6011 has no effect.
constexpr CompatibilityFlag kCompatibilityFlags[] = {
    {6001, "OPENGL_UNUSABLE", 0},      {6002, "SWAP_BY_COPY", 0x2},     {6003, "COLOR_32", 0x4},
    {6004, "DEPTH_24", 0x8},           {6005, "NO_PBUFFERS", 0x20},     {6006, "SLEEP_AFTER_PBUFFERS", 0x40},
    {6007, "FORCE_16BIT", 0x80},       {6008, "DXT1_OPAQUE", 0x100},    {6009, "NO_BUFFER_OBJECTS", 0x200},
    {6010, "DIRECTX_UNUSABLE", 0},     {6011, "NO_EFFECT", 0},          {6012, "PLATFORM_0x400", 0x400},
};

const char* SettingName(u32 setting)
{
    switch (setting) {
    case RenUiGraphicsPlatformAuto: return "Auto";
    case RenUiGraphicsPlatformOpenGl: return "OpenGL";
    case RenUiGraphicsPlatformDirectX: return "DirectX";
    default: return "ERROR -- UNDEFINED";
    }
}

// Shows the message and ends the process with code 1. If the box cannot be shown, the same text
// goes to standard error so that the reason is not lost. Callers rely on it not returning: the
// code after them assumes the failed condition is gone.
[[noreturn]] void FailWithBox(const char* caption, const char* text)
{
    if (OsDialogProvider()->show(caption, text, OsDialogButtons::Ok) == OsDialogAnswer::Failed) {
        const std::string line = std::string(caption) + "\n" + text + "\n";
        OsWriteStderr(line.c_str());
    }
    AllowExit();
    OsExitProcess(1);
}

}  // namespace

// Only the pointer is kept, so the table must live as long as it is installed. Null brings back
// the real renderers.
void UiQtSetRenUiPainterMakers(const RenUiPainterMakers* makers) { gMakers = makers ? makers : &kRendererMakers; }

UiQtRenUiWindowPainter::UiQtRenUiWindowPainter()
{
    // The watch reports the end of the scene painter to this object, which then drops its pointer
    // in onWatchedFidTerminated().
    sceneWatch_.setContext(this);
    gatherer_ = NewCompatibilitySysInfoGatherer();
    setRunMode(RunModeReboot);
}

// Ends the watch, so that a scene painter dying later does not call back into a destroyed object.
UiQtRenUiWindowPainter::~UiQtRenUiWindowPainter() { sceneWatch_.watch(nullptr); }

void UiQtRenUiWindowPainter::deleteMe() { RunModeMixIn::deleteMe(); }

// Clearing the pointer makes a second call harmless. From then on compatibilityInfo() returns null
// and a start skips the compatibility check.
void UiQtRenUiWindowPainter::releaseResources()
{
    if (gatherer_) {
        gatherer_->release();
        gatherer_ = nullptr;
    }
}

// The scene painter is watched, not owned. Null clears it and ends the watch.
void UiQtRenUiWindowPainter::setScenePainter(PixRenScenePainter* painter)
{
    scenePainter_ = painter;
    sceneWatch_.watch(painter);
}

void UiQtRenUiWindowPainter::onWatchedFidTerminated()
{
    sceneWatch_.watch(nullptr);
    scenePainter_ = nullptr;
}

PixCompatibilitySysInfo* UiQtRenUiWindowPainter::compatibilityInfo() { return gatherer_ ? gatherer_->sysInfo() : nullptr; }

// A window takes precedence over a bare handle, which must be a QWidget pointer. The result is
// null when neither is set or the window has no native window yet; startOperating() then makes no
// surface.
QWidget* UiQtRenUiWindowPainter::hostWidget()
{
    if (window_) {
        auto* platform = static_cast<Win32UiWindow*>(window_);
        return platform->nativeWindow() ? UiQtNativeWidget(platform->nativeWindow()) : nullptr;
    }
    return static_cast<QWidget*>(handle_);
}

// Uses the same precedence as hostWidget(). With neither a window nor a handle the size is 0 by 0,
// so callers must be ready for zero.
void UiQtRenUiWindowPainter::clientSize(int* width, int* height)
{
    *width = *height = 0;
    if (window_) {
        auto* platform = static_cast<Win32UiWindow*>(window_);
        *width = platform->clientWidth();
        *height = platform->clientHeight();
    } else if (QWidget* widget = static_cast<QWidget*>(handle_)) {
        *width = widget->width();
        *height = widget->height();
    }
}

// Runs the compatibility script on the gathered system information and records the outcome in
// flags_ and the two unusable marks. It must come before a platform is configured, because flags_
// is passed to the opening call. Without a checker nothing is recorded and the start goes on.
void UiQtRenUiWindowPainter::checkCompatibility()
{
    PoxCompatibilityChecker* checker = NewCompatibilityChecker();
    if (!checker)
        return;
    gatherer_->gatherSystemInfo(0x8CB);
    checker->setSysInfo(gatherer_->sysInfo());
    checker->setVerifyGraphicsDevice(false);
    const u64 length = LocalFileLengthAsObjectName(RenUiCompatibilityScript);
    // One extra zero byte ends the script text; the length passed on does not count it.
    std::vector<char> script(static_cast<size_t>(length) + 1, 0);
    // An empty script counts as missing. The resource is required, so the process ends here
    // instead of starting unchecked.
    if (length == 0 || !LocalFileBloadAsObjectName(RenUiCompatibilityScript, script.data(), length)) {
        checker->release();
        ZLOG(sLog, 1, u"Could not open required resource file %s\n", RenUiCompatibilityScript);
        AllowExit();
        std::exit(1);
    }
    checker->loadScript(RenUiCompatibilityScript, script.data(), static_cast<size_t>(length));
    std::vector<char>().swap(script);
    checker->doCompatibilityCheck();
    PixCompatibilityProblemList* problems = checker->problemList();
    // The list may be null. Bits add up over the problems: 6002 and 6004 together give 0x2 | 0x8 =
    // 0xA. A number not in the table is logged as UNKNOWN and changes nothing.
    for (u32 i = 0; problems && i < problems->numProblems(); ++i) {
        const CompatibilityProblemInfo* problem = problems->nthProblem(i);
        const int number = problem->problemId();
        const char* name = "UNKNOWN";
        for (const CompatibilityFlag& flag : kCompatibilityFlags)
            if (flag.number == number) {
                name = flag.name;
                flags_ |= flag.platformFlag;
            }
        ZLOG(sLog, 3, u"Compatibility Flags: %a(%u) - '%s'.\n", name, static_cast<unsigned>(number),
             problem->description());
        if (number == 6001)
            openGlUnusable_ = true;
        else if (number == 6010)
            directXUnusable_ = true;
    }
    checker->release();
}

void UiQtRenUiWindowPainter::force16BitDisplay()
{
    // X11 cannot change the depth of a running display: only a display already at 16 bits passes.
    Win32DisplayMode mode;
    const char* detail = nullptr;
    if (!Win32CurrentDisplayMode(&mode)) {
        ZLOG(sLog, 2, u"Could not fetch current display settings; this is bad!\n");
        detail = "Could not retrieve the current display settings from Windows.";
    } else if (mode.bitsPerPixel != 16) {
        ZLOG(sLog, 2, u"Could not force 16bit display; this is bad!\n");
        detail = "Please set your display to 16 bit depth and try again.";
    }
    // No detail means the display already has 16 bits. A 24-bit display, or one whose mode cannot
    // be read, ends the process below.
    if (!detail)
        return;
    char text[256];
    std::snprintf(text, sizeof text, "There was an error starting the graphics system.\n%s", detail);
    FailWithBox("Error starting Zamta", text);
}

// Tries one platform and takes ownership of the slot. A result of 0 from the slot means success:
// the slot is stored in kept and its platform becomes the current one. Otherwise the slot is
// released at once, with no core since none was built, and kept stays as it was. A null slot
// counts as a failure.
bool UiQtRenUiWindowPainter::configure(PixRenUiPlatformSlot* slot, bool chosenExplicitly, char* problem, int size,
                                       PixRenUiPlatformSlot** kept, const WChar* name)
{
    int width, height;
    clientSize(&width, &height);
    if (slot && slot->configure(surface_, width, height, chosenExplicitly, problem, size, flags_) == 0) {
        *kept = slot;
        platform_ = slot->platform();
        ZLOG(sLog, 3, u"Win32RenUiWindowPainter::configure%sPlatform() succeeded\n", name);
        return true;
    }
    if (slot)
        slot->release(nullptr);
    ZLOG(sLog, 3, u"Win32RenUiWindowPainter::configure%sPlatform() failed\n", name);
    return false;
}

bool UiQtRenUiWindowPainter::configureOpenGl(bool chosenExplicitly)
{
    return configure(gMakers->openGl(environment_), chosenExplicitly, openGlProblem_, sizeof openGlProblem_, &openGl_,
                     u"OpenGL");
}

bool UiQtRenUiWindowPainter::configureDirectX()
{
    return configure(gMakers->directX(), false, directXProblem_, sizeof directXProblem_, &directX_, u"DirectX");
}

void UiQtRenUiWindowPainter::startOperating()
{
    // Emptied first, so that the failure message shows a blank for a platform that was never
    // tried.
    openGlProblem_[0] = directXProblem_[0] = 0;
    openGlUnusable_ = directXUnusable_ = false;
    if (gatherer_)
        checkCompatibility();
    if (flags_ & RenUiPlatformForce16Bit)
        force16BitDisplay();

    int width, height;
    clientSize(&width, &height);
    // The surface must exist before a platform is configured, since configure() opens the platform
    // on it.
    if (QWidget* host = hostWidget(); host && !surface_) {
        // At least 1 by 1, because the client area may still be empty at this point;
        // updateViewport() sets the real size later.
        surface_ = UiQtNewGlWindow(width > 0 ? width : 1, height > 0 ? height : 1);
        container_ = QWidget::createWindowContainer(surface_, host);
        // A window of its own before it shows: the surface then lies inside it, clipped and stacked
        // with the widgets round it, and not below native windows that the window's other widgets
        // make later.
        container_->setAttribute(Qt::WA_NativeWindow);
        container_->setGeometry(0, 0, width, height);
        // A widget painted directly takes its own input: clicks and keys pass through the surface.
        if (!window_) {
            surface_->setFlag(Qt::WindowTransparentForInput);
            container_->setFocusPolicy(Qt::NoFocus);
        }
        container_->show();
    }

    bool choose = true;
    // The unusable marks narrow only the automatic setting; an explicit choice is still tried.
    // With OpenGL marked, Auto becomes DirectX. With both marked nothing is tried, and the missing
    // platform is reported below.
    if (setting_ == RenUiGraphicsPlatformAuto) {
        if (openGlUnusable_ && directXUnusable_)
            choose = false;
        else if (directXUnusable_)
            setting_ = RenUiGraphicsPlatformOpenGl;
        else if (openGlUnusable_)
            setting_ = RenUiGraphicsPlatformDirectX;
    }
    if (choose) {
        ZLOG(sLog, 4, u"Selected graphics platform: %a\n", SettingName(setting_));
        if (setting_ == RenUiGraphicsPlatformAuto || setting_ == RenUiGraphicsPlatformOpenGl) {
            // The other platform is the fallback unless it is marked unusable. Only an explicit
            // OpenGL setting passes true here; OpenGL as a fallback from DirectX passes false. The
            // second attempt runs only after the first failed, so at most one slot is kept.
            if (!configureOpenGl(setting_ == RenUiGraphicsPlatformOpenGl) && !directXUnusable_)
                configureDirectX();
        } else if (setting_ == RenUiGraphicsPlatformDirectX) {
            if (!configureDirectX() && !openGlUnusable_)
                configureOpenGl(false);
        }
    }

    if (!platform_) {
        SysLogWrite(SysLogSubsysAGP, "DRIVER=failed\n");
        char text[512];
        // Text that does not fit the buffer is cut off, still zero-terminated.
        std::snprintf(text, sizeof text,
                      "Zamta cannot find working OpenGL or DirectX graphics support.\rA possible cause might be "
                      "missing or outdated graphics drivers.\rAn update may be available from your computer "
                      "manufacturer.\r\rThe specific problems were:\rOpenGL: %s\rDirectX: %s\r",
                      openGlProblem_, directXProblem_);
        SysLogWrite(SysLogSubsysAGP, "%s", text);
        FailWithBox("Error", text);
    }

    // From here platform_ is set, since the failure above does not return. The environment,
    // platform and viewport are given before the render system starts operating.
    control_ = gMakers->renderSystem();
    control_->setEnvironment(environment_);
    renderer_ = control_->renderSystem();
    renderer_->setPlatform(platform_);
    renderer_->setViewport(0, 0, width, height);
    control_->setRunMode(RunModeOperating);
}

void UiQtRenUiWindowPainter::stopOperating()
{
    RunModeMixIn* core = nullptr;
    if (control_) {
        // Fetched before the control is deleted, because the core outlives it and is freed by the
        // slot.
        core = control_->renderCore();
        control_->deleteMe();  // stops it and releases its resources
        control_ = nullptr;
    }
    renderer_ = nullptr;
    // Only the slot whose platform was in use gets the core, so it is freed once and before that
    // platform closes.
    if (openGl_)
        openGl_->release(openGl_->platform() == platform_ ? core : nullptr);
    if (directX_)
        directX_->release(directX_->platform() == platform_ ? core : nullptr);
    openGl_ = directX_ = nullptr;
    platform_ = nullptr;
    // The container goes after the slots, because the platform was opened on the surface inside
    // it.
    delete container_.data();  // and the surface it holds
    container_ = nullptr;
    surface_ = nullptr;
    painting_ = false;
    window_ = nullptr;
    handle_ = nullptr;
    // The window, handle, setting and scene painter are all cleared too, so they must be set again
    // before the next start.
    setting_ = RenUiGraphicsPlatformAuto;
    flags_ = 0;
    setScenePainter(nullptr);
    transition_ = nullptr;
}

void UiQtRenUiWindowPainter::repaintWholeScene()
{
    if (!scenePainter_ || !renderer_)
        return;
    painting_ = true;
    // A frame that did not begin is neither ended nor aborted. The grabber is left in place, so
    // repaintRect() can still notify it.
    if (!renderer_->beginFrame()) {
        painting_ = false;
        return;
    }
    bool drawn = false;
    // Local copies for the guarded call: if the scene painter dies while painting, the watch sets
    // scenePainter_ to null.
    PixRenScenePainter* scene = scenePainter_;
    PixRenderSystem* renderer = renderer_;
    if (!FidGuardedCall(scene, [&] { drawn = scene->paintScene(renderer, 0.0); })) {
        ZLOG(sLog, 4, u"Win32RenUiWindowPainter::repaintWholeScene - I hit an exception while rendering");
        drawn = false;
    }
    painting_ = false;
    if (!drawn) {
        ZLOG(sLog, 4, u"Aborting scene because of error in rendering (probably object death)\n");
        renderer_->abortFrame();
        return;
    }
    renderer_->endFrame();
    // The manager is looked up after a drawn frame and cached, so its idle state first counts on
    // the following frame. While none is found, the lookup repeats with each drawn frame.
    if (transition_) {
        PlatformEventLoopSetInteractive(!transition_->clientIdle());
    } else if (environment_) {
        transition_ = static_cast<PixOutZamtaTransitionManager*>(environment_->variable(OutZamtaTransitionManagerEnvName));
    }
    // The grabber gets the frame as drawn, before the buffers swap: it may read the picture and
    // mark it.
    if (PixClientScreenGrabber* grabber = frameGrabber_) {
        // Cleared before the call, which tells repaintRect() that the frame was handed over and
        // keeps a nested repaint from handing it over again.
        frameGrabber_ = nullptr;
        // Opens the window in which readPicture() and fillEllipse() work; outside it they do
        // nothing.
        inFrame_ = true;
        grabber->addMovieFrame(this);
        inFrame_ = false;
    }
    renderer_->present();
}

void UiQtRenUiWindowPainter::repaintRect(int, int, int, int)
{
    // The surface is the platform's own window: nothing is erased or composed, the frame is drawn.
    if (runMode() != RunModeOperating)
        return;
    // Asked each time: a grabber that stops operating withdraws itself from the environment.
    PixClientScreenGrabber* grabber = environment_ ? GetClientScreenGrabber(environment_) : nullptr;
    // Doubles as the delivery mark: still set after the repaint, it means the scene was not drawn.
    // The grabber thus gets one call for each repaint, with or without a picture.
    frameGrabber_ = grabber;
    repaintWholeScene();
    // A frame not drawn is handed over still, without a picture.
    if (frameGrabber_) {
        frameGrabber_ = nullptr;
        grabber->addMovieFrame(this);
    }
}

int UiQtRenUiWindowPainter::width()
{
    int width, height;
    clientSize(&width, &height);
    return width;
}

int UiQtRenUiWindowPainter::height()
{
    int width, height;
    clientSize(&width, &height);
    return height;
}

// True only during the grabber's call, with the platform's context made current and the needed GL
// functions loaded. Callers must test it before any GL call.
bool UiQtRenUiWindowPainter::frameCurrent()
{
    if (!inFrame_ || !platform_)
        return false;
    platform_->makeCurrent();
    return QOpenGLContext::currentContext() && RenGl.glReadPixels && RenGl.glScissor;
}

// The stride counts pixels, not bytes, and must be at least the width. Pixels come out as
// 0x00RRGGBB: the bytes 12 34 56 (hex) give 0x00123456, and the alpha is dropped. On false the
// caller's buffer is untouched.
bool UiQtRenUiWindowPainter::readPicture(u32* pixels, int stride)
{
    int width, height;
    clientSize(&width, &height);
    if (!pixels || stride < width || width <= 0 || height <= 0 || !frameCurrent())
        return false;
    std::vector<u8> rgba(static_cast<size_t>(width) * height * 4);
    RenGl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    RenGl.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // GL rows run bottom-up.
    for (int y = 0; y < height; ++y) {
        // With a 640 by 480 frame, output row 0 comes from GL row 479, at byte 479 * 640 * 4 =
        // 1226240.
        const u8* in = rgba.data() + static_cast<size_t>(height - 1 - y) * width * 4;
        u32* out = pixels + static_cast<size_t>(y) * stride;
        for (int x = 0; x < width; ++x, in += 4)
            out[x] = (u32(in[0]) << 16) | (u32(in[1]) << 8) | in[2];
    }
    return true;
}

// Coordinates run from the top left, with right and bottom exclusive. An empty or inverted box
// draws nothing.
void UiQtRenUiWindowPainter::fillEllipse(int left, int top, int right, int bottom, u32 rgb)
{
    int width, height;
    clientSize(&width, &height);
    if (right <= left || bottom <= top || !frameCurrent())
        return;
    // One scissored clear per row of the ellipse, the clear colour and scissor put back after.
    GLfloat clear[4];
    GLint box[4];
    RenGl.glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    RenGl.glGetIntegerv(GL_SCISSOR_BOX, box);
    const bool scissor = RenGl.glIsEnabled(GL_SCISSOR_TEST);
    RenGl.glEnable(GL_SCISSOR_TEST);
    RenGl.glClearColor(((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f, 1.0f);
    const double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
    const double rx = (right - left) / 2.0, ry = (bottom - top) / 2.0;
    for (int y = top; y < bottom; ++y) {
        const double dy = (y + 0.5 - cy) / ry;
        if (dy * dy > 1.0)
            continue;
        // For a box from 0,0 to 4,4, row 0 has dy = -0.75 and half = 1.32, so x0 = 1 and x1 = 2:
        // two pixels. Row 1 has half = 1.94 and fills 0 to 3.
        const double half = rx * std::sqrt(1.0 - dy * dy);
        // The pixels whose centres lie inside.
        const int x0 = static_cast<int>(std::ceil(cx - half - 0.5));
        const int x1 = static_cast<int>(std::floor(cx + half - 0.5));
        if (x1 < x0)
            continue;
        // GL counts rows from the bottom, so the row is flipped: row 0 of a 480-high frame is
        // scissor row 479.
        RenGl.glScissor(x0, height - 1 - y, x1 - x0 + 1, 1);
        RenGl.glClear(GL_COLOR_BUFFER_BIT);
    }
    RenGl.glClearColor(clear[0], clear[1], clear[2], clear[3]);
    RenGl.glScissor(box[0], box[1], box[2], box[3]);
    if (!scissor)
        RenGl.glDisable(GL_SCISSOR_TEST);
}

void UiQtRenUiWindowPainter::repaintAll()
{
    int width, height;
    clientSize(&width, &height);
    repaintRect(0, 0, width, height);
}

// Call after the host changes size: the embedded container and the viewport do not follow by
// themselves. It does not repaint.
void UiQtRenUiWindowPainter::updateViewport()
{
    if (runMode() != RunModeOperating || !renderer_)
        return;
    int width, height;
    clientSize(&width, &height);
    if (container_)
        container_->setGeometry(0, 0, width, height);
    renderer_->setViewport(0, 0, width, height);
}

// Changes only the render system's run mode. The painter itself stays operating, so repaintRect()
// still tries to draw.
void UiQtRenUiWindowPainter::freezeRenderSystem()
{
    if (control_)
        control_->setRunMode(RunModeFrozen);
}

void UiQtRenUiWindowPainter::resumeRenderSystem()
{
    if (control_)
        control_->setRunMode(RunModeOperating);
}

UiQtRenUiWindowPainter* NewRenUiWindowPainter() { return new UiQtRenUiWindowPainter; }

// Draws the picture at the viewport's top left corner and puts back the GL state it changes. The
// caller must have made the context current; without one, or without the old fixed-function calls,
// nothing is drawn.
void UiQtBlendOverFrame(const QImage& picture)
{
    if (picture.isNull() || !QOpenGLContext::currentContext() || !RenGl.glDrawPixels || !RenGl.glPushAttrib)
        return;
    // GL rows run bottom-up; the colours are premultiplied by their opacity.
    const QImage rows = picture.convertToFormat(QImage::Format_RGBA8888_Premultiplied).mirrored(false, true);
    GLint viewport[4] = {0, 0, 0, 0};
    RenGl.glGetIntegerv(GL_VIEWPORT, viewport);
    // The height is a divisor below. It also places the picture: 100 rows in a 600-high viewport
    // start at -1 + 2 * 500 / 600 = 0.67, so the top row meets the viewport's top.
    if (viewport[3] <= 0)
        return;
    // The pixel store is client state, which the attribute stack does not keep.
    const GLenum store[] = {GL_UNPACK_ALIGNMENT, GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS};
    GLint kept[4];
    for (int i = 0; i < 4; ++i)
        RenGl.glGetIntegerv(store[i], &kept[i]);
    // Saves the enables, blending, colour mask, zoom, raster position, matrix mode and active
    // texture unit, which are then changed freely. The matrices themselves are not covered and are
    // pushed separately.
    RenGl.glPushAttrib(GL_ALL_ATTRIB_BITS);
    for (GLenum capability : {GL_DEPTH_TEST, GL_LIGHTING, GL_FOG, GL_ALPHA_TEST, GL_STENCIL_TEST, GL_SCISSOR_TEST,
                              GL_CULL_FACE})
        RenGl.glDisable(capability);
    // Texturing would apply to the pixels too.
    GLint units = 1;
    if (RenGl.glActiveTextureARB)
        RenGl.glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
    // Each unit has its own texture enables, so every one is switched off. Without multitexture
    // there is just the one unit.
    for (GLint unit = 0; unit < units; ++unit) {
        if (RenGl.glActiveTextureARB)
            RenGl.glActiveTextureARB(GL_TEXTURE0_ARB + unit);
        RenGl.glDisable(GL_TEXTURE_1D);
        RenGl.glDisable(GL_TEXTURE_2D);
        RenGl.glDisable(GL_TEXTURE_CUBE_MAP);
    }
    RenGl.glEnable(GL_BLEND);
    // The source factor is one because the colours already carry their opacity. Half-opaque white,
    // stored as 128, over a grey of 200 gives 128 + 200 * 127 / 255, about 228.
    RenGl.glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    RenGl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    RenGl.glPixelZoom(1.0f, 1.0f);
    // Identity matrices make the raster position below a plain viewport coordinate, whatever
    // transform the scene left behind.
    RenGl.glMatrixMode(GL_PROJECTION);
    RenGl.glPushMatrix();
    RenGl.glLoadIdentity();
    RenGl.glMatrixMode(GL_MODELVIEW);
    RenGl.glPushMatrix();
    RenGl.glLoadIdentity();
    // The picture's lowest row, in the viewport's own coordinates from -1 to 1.
    RenGl.glRasterPos2f(-1.0f, -1.0f + 2.0f * static_cast<float>(viewport[3] - rows.height()) / viewport[3]);
    RenGl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    RenGl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    RenGl.glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    RenGl.glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    RenGl.glDrawPixels(rows.width(), rows.height(), GL_RGBA, GL_UNSIGNED_BYTE, rows.constBits());
    // The matrices are popped before the attributes, so that the caller's matrix mode is what
    // remains at the end.
    RenGl.glMatrixMode(GL_PROJECTION);
    RenGl.glPopMatrix();
    RenGl.glMatrixMode(GL_MODELVIEW);
    RenGl.glPopMatrix();
    RenGl.glPopAttrib();
    for (int i = 0; i < 4; ++i)
        RenGl.glPixelStorei(store[i], kept[i]);
}

namespace {

PiRenUiWindowPainter* MakeRenUiWindowPainter()
{
    return NewRenUiWindowPainter();
}

// The client's screen finds the painter through this hook.
const bool sPainterMakerInstalled = [] {
    // Runs during static initialisation, so the maker is registered before main(). The constant
    // exists only to trigger the call; this object file must be linked in for it to happen.
    Win32SetRenUiWindowPainterMaker(&MakeRenUiWindowPainter);
    return true;
}();

}  // namespace
