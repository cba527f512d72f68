/*
 * Runs the OpenGL platform on a context made either by an installed window backend or, without a
 * toolkit window, surfaceless through EGL. Opening loads the GL and GLU libraries, binds the entry
 * points, checks a pixel format and records the context. A headless window is a framebuffer
 * object, and pbuffers are further framebuffer objects in the same context, so switching targets
 * is a framebuffer bind. The file-wide gCurrent caches which platform's context was bound last,
 * and bindContext() skips the real call when it matches. Platforms also enter themselves in a
 * fixed table, through which the exit handler drops contexts still open.
 */
#include "Ren/PoWglPlatform.h"

#include "LogApi/Log.h"
#include "Gra/Graster.h"
#include "LogApi/SysLog.h"
#include "Os/OsClock.h"
#include "Os/OsGlProbe.h"
#include "Os/OsLibrary.h"
#include "Ren/GlRenderCore.h"
#include "Ren/PoDx8Platform.h"
#include "Ren/RenGamma.h"
#include "Ren/RenGlEntryPoints.h"
#include "Ren/RenPixelFormat.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

LogFacilityHandle sLog(u"Graphics");

// Set once both GL and GLU have loaded. If GLU fails it stays false, so the next open tries both
// libraries again.
bool gDriverLoaded = false;
const char* gWindowedLibrary = nullptr;
const char* gHeadlessLibrary = nullptr;
const char* gGluLibraryName = nullptr;
void* gGlLibrary = nullptr;
void* gGluLibrary = nullptr;
// The platform whose context was bound last. Null makes the next bindContext() do a real bind, so
// it is cleared wherever a context is opened or destroyed.
PoWglPlatform* gCurrent = nullptr;
RenGlWindowBackend gWindowBackend = nullptr;
// Not owning: the constructor fills a slot and the destructor clears it, so the exit handler does
// not meet a deleted platform.
PoWglPlatform* gLivePlatforms[WglLivePlatformCount] = {};
bool gTableFullLogged = false;
RenPlatformSleep gSleep = &OsSleepMilliseconds;

// Shortens a pointer for the log's 0x%x fields: 0x7f12345678 is printed as 0x12345678. The result
// identifies nothing uniquely and must not be turned back into a pointer.
u32 Low32(const void* address)
{
    return static_cast<u32>(reinterpret_cast<uintptr_t>(address));
}

// Adapts the member lookup to the plain callback RenBindExtensionEntryPoints takes; the first
// argument is the platform passed along with it.
void* PlatformLookup(void* platform, const char* name)
{
    return static_cast<PoWglPlatform*>(platform)->getProcAddress(name);
}

// The swap interval of the headless window: there is no retrace to wait for.
int SwapIntervalShim(int)
{
    return 1;
}

}  // namespace

void RenSetGlWindowBackend(RenGlWindowBackend backend)
{
    gWindowBackend = backend;
}

bool RenHasGlWindowBackend()
{
    return gWindowBackend != nullptr;
}

// Keeps the pointers, not copies, so the strings must stay alive. A null name selects the built-in
// default. Names set after a successful load have no effect, because RenLoadOpenGlDriver() then
// returns early.
void RenSetOpenGlLibraryNames(const char* windowed, const char* headless, const char* glu)
{
    gWindowedLibrary = windowed;
    gHeadlessLibrary = headless;
    gGluLibraryName = glu;
}

// The windowed argument picks the library on the first successful load only. Later calls keep the
// handles already loaded, whichever mode asked for them, and just bind the core entry points
// again.
bool RenLoadOpenGlDriver(bool windowed)
{
    if (gDriverLoaded) {
        ZLOG(sLog, 3, u"OpenGL driver is already loaded, not loading again.\n");
        RenBindCoreEntryPoints(gGlLibrary, gGluLibrary);
        return true;
    }
    const char* driver = windowed ? (gWindowedLibrary ? gWindowedLibrary : "libGL.so.1")
                                  : (gHeadlessLibrary ? gHeadlessLibrary : "libOpenGL.so.0");
    void* gl = OsLoadLibrary(driver);
    ZLOG(sLog, 3, u"@@@ LoadLibrary(opengl32.dll) returns 0x%x\n", Low32(gl));
    ZLOG(sLog, 3, u"@@@ opengl32.dll is %a here\n", driver);
    if (!gl) {
        ZLOG(sLog, 1, u"Failed to dynamically load the Microsoft OpenGL driver\n");
        SysLogWrite(SysLogSubsysAGP, "OPENGL=failed\n");
        return false;
    }
    ZLOG(sLog, 3, u"Dynamically loaded Microsoft OpenGL driver\n");
    const char* gluName = gGluLibraryName ? gGluLibraryName : "libGLU.so.1";
    void* glu = OsLoadLibrary(gluName);
    ZLOG(sLog, 3, u"@@@ glu32.dll is %a here\n", gluName);
    if (!glu) {
        // The driver stays loaded: drivers are never unloaded.
        ZLOG(sLog, 1, u"Failed to dynamically load the Microsoft GLU driver\n");
        SysLogWrite(SysLogSubsysAGP, "OPENGL=failed\n");
        return false;
    }
    ZLOG(sLog, 3, u"Dynamically loaded Microsoft GLU driver\n");
    gDriverLoaded = true;
    gGlLibrary = gl;
    gGluLibrary = glu;
    RenBindCoreEntryPoints(gl, glu);
    return true;
}

// --- pbuffers -------------------------------------------------------------------------------

WglPbuffer::WglPbuffer(PoWglPlatform* platform, int width, int height)
    : platform_(platform), width_(width), height_(height)
{
}

// Frees no GL objects. invalidate() has to run before deletion, as release() and the failure path
// of makePbuffer() do.
WglPbuffer::~WglPbuffer() = default;

// Asks GL on each call, and leaves this pbuffer's framebuffer bound. A caller that was drawing
// elsewhere must make its own target current again. A dropped pbuffer (name 0) answers false
// without touching the context.
bool WglPbuffer::isValid()
{
    if (!framebuffer_) return false;
    const WglFramebufferApi& api = platform_->fbo_;
    platform_->bindContext();
    api.bindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    const bool complete = api.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    return complete;
}

void WglPbuffer::makeCurrent()
{
    platform_->bindContext();
    platform_->fbo_.bindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
}

void WglPbuffer::invalidate()
{
    ZLOG(sLog, 3, u"pbuffer::invalidate()\n");
    if (!framebuffer_) return;
    // Must come before the names are zeroed: records are found by framebuffer name, and name 0
    // would remove the window's record instead.
    platform_->forgetContext(framebuffer_);
    const WglFramebufferApi& api = platform_->fbo_;
    platform_->bindContext();
    // Deleting a bound framebuffer makes GL fall back to framebuffer 0, which is not the headless
    // window's target, so the window's framebuffer is bound first.
    api.bindFramebuffer(GL_FRAMEBUFFER, platform_->windowFramebuffer_);
    api.deleteFramebuffers(1, &framebuffer_);
    api.deleteRenderbuffers(1, &color_);
    api.deleteRenderbuffers(1, &depth_);
    framebuffer_ = color_ = depth_ = 0;
}

// Deletes the object itself, so the caller's pointer is dead afterwards. Leaving the platform's
// list here is also what lets the loop in closePlatform() end.
void WglPbuffer::release()
{
    invalidate();
    auto& list = platform_->pbuffers_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    delete this;
}

// --- Platform -------------------------------------------------------------------------------

PoWglPlatform::PoWglPlatform()
{
    // Takes the first free slot; slots emptied by destroyed platforms are used again.
    for (PoWglPlatform*& slot : gLivePlatforms) {
        if (!slot) {
            slot = this;
            return;
        }
    }
    // The table is full: this platform works, but the exit handler does not release it.
    if (!gTableFullLogged) {
        gTableFullLogged = true;
        ZLOG(sLog, 2, u"More than %d OpenGL platforms at once: the exit handler releases only the first %d\n",
             WglLivePlatformCount, WglLivePlatformCount);
    }
}

PoWglPlatform::~PoWglPlatform()
{
    for (PoWglPlatform*& slot : gLivePlatforms)
        if (slot == this) slot = nullptr;
    if (open_) closePlatform();
}

int RenLiveWglPlatformCount()
{
    return static_cast<int>(std::count_if(std::begin(gLivePlatforms), std::end(gLivePlatforms),
                                          [](const PoWglPlatform* p) { return p != nullptr; }));
}

// Null restores the real sleep, so gSleep can be called without a check.
void RenSetPlatformSleep(RenPlatformSleep sleep)
{
    gSleep = sleep ? sleep : &OsSleepMilliseconds;
}

// Drops the contexts but deletes no platform. A platform that is not open is passed over.
void RenReleaseWglPlatformsAtExit()
{
    ZLOG(sLog, 3, u"@@@ exitWglContextHandler\n");
    RenRestoreGamma();
    for (PoWglPlatform* platform : gLivePlatforms)
        if (platform) platform->releaseContextsAtExit();
    ZLOG(sLog, 3, u"@@@ end exitWglContextHandler\n");
}

// Name 0 stands for the window itself, other values for a pbuffer's framebuffer. With a window
// backend both handles are the window object; headless, the platform stands in for the window.
// When no slot is free nothing is recorded, and at exit that pbuffer simply goes with the context.
void PoWglPlatform::recordContext(unsigned pbuffer)
{
    for (WglContextRecord& record : contexts_) {
        if (!record.owner) {
            record.window = window_ ? static_cast<const void*>(window_) : static_cast<const void*>(this);
            record.renderingContext = window_ ? static_cast<const void*>(window_) : static_cast<const void*>(context_);
            record.pbuffer = pbuffer;
            record.owner = this;
            return;
        }
    }
}

void PoWglPlatform::forgetContext(unsigned pbuffer)
{
    for (WglContextRecord& record : contexts_)
        if (record.owner && record.pbuffer == pbuffer) record = WglContextRecord{};
}

// Uses invalidate() and not release(), because release() would erase from pbuffers_ during the
// loop and delete objects their holders still point to. Afterwards open_ is false, so a later
// destructor does not close a second time.
void PoWglPlatform::releaseContextsAtExit()
{
    if (!open_) return;
    for (WglPbuffer* pbuffer : pbuffers_) {
        const bool recorded = std::any_of(std::begin(contexts_), std::end(contexts_), [&](const WglContextRecord& r) {
            return r.owner && r.pbuffer != 0 && r.pbuffer == pbuffer->framebuffer_;
        });
        if (recorded) pbuffer->invalidate();
    }
    // The rest of the framebuffers, the window's included, go with the context.
    for (WglPbuffer* pbuffer : pbuffers_) pbuffer->framebuffer_ = pbuffer->color_ = pbuffer->depth_ = 0;
    windowFramebuffer_ = windowColor_ = windowDepth_ = 0;
    forgetContext(0);
    closeContext();
    capture_ = nullptr;
    open_ = false;
}

PoWglPlatform* NewWglPlatform()
{
    return ZAMTA_NEW_TAG("PoWglPlatform", SystemNew, false) PoWglPlatform;
}

// Leaves the framebuffer binding alone: after it, drawing still goes to whichever target was bound
// in that context. makeCurrent() is the call that also selects the window.
void PoWglPlatform::bindContext()
{
    if (gCurrent != this) {
        if (window_)
            window_->makeCurrent();
        else
            OsEglMakeCurrent(context_);
        gCurrent = this;
    }
}

template <class T>
bool PoWglPlatform::fetch(const char* name, T* out)
{
    *out = reinterpret_cast<T>(getProcAddress(name));
    return *out != nullptr;
}

// Needs the context bound and all entries of fbo_ present. The names are written even when the
// result is incomplete, so the caller can delete them. The new framebuffer stays bound on return.
bool PoWglPlatform::makeFramebuffer(int width, int height, unsigned* framebuffer, unsigned* color, unsigned* depth)
{
    fbo_.genFramebuffers(1, framebuffer);
    fbo_.genRenderbuffers(1, color);
    fbo_.genRenderbuffers(1, depth);
    fbo_.bindRenderbuffer(GL_RENDERBUFFER, *color);
    fbo_.renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    fbo_.bindRenderbuffer(GL_RENDERBUFFER, *depth);
    fbo_.renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    fbo_.bindFramebuffer(GL_FRAMEBUFFER, *framebuffer);
    fbo_.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, *color);
    fbo_.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, *depth);
    return fbo_.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void PoWglPlatform::setEnvironment(PixEnvironment* environment)
{
    environment_ = environment;
    RenListenToGammaKnobs(environment);
}

int PoWglPlatform::openPlatform(void* window, bool, char* errorText, int errorTextSize, u32 flags)
{
    auto fail = [&](const char* reason) {
        if (errorText && errorTextSize > 0) std::snprintf(errorText, static_cast<size_t>(errorTextSize), "%s", reason);
        return 1;
    };
    // Cleared up front, so a successful open leaves an empty text rather than an old reason.
    if (errorText && errorTextSize > 0) errorText[0] = 0;
    flags_ = flags;
    ZLOG(sLog, 3, u"@@@ openPlatform( HWND 0x%x )\n", Low32(window));
    const RenHeadlessWindow* size = static_cast<const RenHeadlessWindow*>(window);
    // A null window counts as headless here, so the driver load is tried first and the missing
    // window is reported after it. Width and height are checked for headless windows only.
    const bool windowed = size && size->toolkitWindow;
    if (!RenLoadOpenGlDriver(windowed)) return fail("OpenGL is not installed");
    if (!size || (!windowed && (size->width <= 0 || size->height <= 0))) return fail("Windowed OpenGL");
    // Forces the bindContext() below to bind the new context even if this platform was the last
    // one current.
    gCurrent = nullptr;
    if (windowed) {
        std::string why;
        window_ = gWindowBackend ? gWindowBackend(size->toolkitWindow, flags, &why) : nullptr;
        ZLOG(sLog, 3, u"@@@ window context on 0x%x: %a\n", Low32(size->toolkitWindow), window_ ? "made" : why.c_str());
        if (!window_) return fail("OpenGL context");
    } else {
        u32 error = 0;
        context_ = OsEglCreateContext(&error);
        ZLOG(sLog, 3, u"@@@ eglCreateContext (surfaceless) returns 0x%x, error 0x%x\n", Low32(context_), error);
        if (!context_) return fail("OpenGL context");
    }
    bindContext();
    // The chain stops at the first missing entry, leaving later pointers unfetched, so fbo_ may be
    // used only when hasFramebuffers_ is true. A real window can do without and merely loses
    // pbuffers; a headless one cannot open.
    hasFramebuffers_ = fetch("glGenFramebuffers", &fbo_.genFramebuffers) &&
                       fetch("glDeleteFramebuffers", &fbo_.deleteFramebuffers) &&
                       fetch("glBindFramebuffer", &fbo_.bindFramebuffer) &&
                       fetch("glGenRenderbuffers", &fbo_.genRenderbuffers) &&
                       fetch("glDeleteRenderbuffers", &fbo_.deleteRenderbuffers) &&
                       fetch("glBindRenderbuffer", &fbo_.bindRenderbuffer) &&
                       fetch("glRenderbufferStorage", &fbo_.renderbufferStorage) &&
                       fetch("glFramebufferRenderbuffer", &fbo_.framebufferRenderbuffer) &&
                       fetch("glCheckFramebufferStatus", &fbo_.checkFramebufferStatus);
    if (windowed) {
        // The window draws into its default framebuffer.
        windowFramebuffer_ = 0;
        colorBits_ = window_->colorBits();
        depthBits_ = window_->depthBits();
        // The window system's formats; without them, the one the context has.
        std::vector<RenPixelFormatRecord> formats = window_->pixelFormats();
        ZLOG(sLog, 3, u"@@@ %d pixel formats from the window system\n", static_cast<int>(formats.size()));
        if (formats.empty())
            formats = {{1, RenAcceleration::Full, true, hasFramebuffers_, true, true, colorBits_, depthBits_,
                        RenSwapMethod::Exchange}};
        if (RenChoosePixelFormat(formats, flags_, false) < 0) {
            closeContext();
            return fail("OpenGL pixel format");
        }
        RenBindExtensionEntryPoints(&PlatformLookup, this);
        // Set last, after the failure exits, so a failed open leaves the platform closed and
        // closePlatform() answers 1.
        open_ = true;
        recordContext(0);
        return 0;
    }
    if (!hasFramebuffers_ || !makeFramebuffer(size->width, size->height, &windowFramebuffer_, &windowColor_, &windowDepth_)) {
        closeContext();
        return fail("OpenGL pixel format");
    }
    // The headless window's one format: RGBA8 with 24-bit depth, fully accelerated.
    const std::vector<RenPixelFormatRecord> formats = {
        {1, RenAcceleration::Full, true, true, true, true, 24, 24, RenSwapMethod::Exchange}};
    if (RenChoosePixelFormat(formats, flags_, false) < 0) {
        closeContext();
        return fail("OpenGL pixel format");
    }
    colorBits_ = 24;
    depthBits_ = 24;
    width_ = size->width;
    height_ = size->height;
    RenBindExtensionEntryPoints(&PlatformLookup, this);
    open_ = true;
    recordContext(0);
    return 0;
}

// Owns the window context and deletes it, or destroys the EGL one. GL objects must be deleted
// earlier or left to go with the context, since no context is bound afterwards.
void PoWglPlatform::closeContext()
{
    if (window_) {
        delete window_;
        window_ = nullptr;
    } else {
        OsEglDestroyContext(context_);
        context_ = nullptr;
    }
    gCurrent = nullptr;
}

int PoWglPlatform::closePlatform()
{
    if (!open_) return 1;
    // Whoever made a pbuffer has released it by now (the core does when it stops).
    while (!pbuffers_.empty()) pbuffers_.back()->release();
    bindContext();
    if (hasFramebuffers_) {
        fbo_.bindFramebuffer(GL_FRAMEBUFFER, 0);
        // Zero for a real window, whose default framebuffer is not ours to delete; non-zero for a
        // headless one.
        if (windowFramebuffer_) {
            fbo_.deleteFramebuffers(1, &windowFramebuffer_);
            fbo_.deleteRenderbuffers(1, &windowColor_);
            fbo_.deleteRenderbuffers(1, &windowDepth_);
        }
    }
    windowFramebuffer_ = windowColor_ = windowDepth_ = 0;
    forgetContext(0);
    closeContext();
    capture_ = nullptr;
    open_ = false;
    return 0;
}

void PoWglPlatform::makeCurrent()
{
    if (!open_) return;
    bindContext();
    if (hasFramebuffers_) fbo_.bindFramebuffer(GL_FRAMEBUFFER, windowFramebuffer_);
}

// A real window presents its back buffer. Headless there is nothing to present, so it waits for GL
// to finish and copies the image if a capture raster is set.
void PoWglPlatform::swapBuffers()
{
    if (!open_) return;
    if (window_) {
        bindContext();
        window_->swapBuffers();
    } else {
        RenGl.glFinish();
        if (capture_) copyIntoCapture();
    }
}

// The raster is kept by pointer, so it and its data must live until null is passed or the platform
// closes. It must match the headless window's size exactly, with four bytes per pixel: a width of
// 640 needs a stride of at least 2560. A refused raster leaves the previous one in place.
bool PoWglPlatform::setCaptureRaster(GrasterDesc* raster)
{
    if (!raster) {
        capture_ = nullptr;
        return true;
    }
    if (!open_ || window_ || raster->width != width_ || raster->height != height_ || !raster->data ||
        (raster->format != GraFormatRgba && raster->format != GraFormatBgrx) || raster->stride < width_ * 4)
        return false;
    capture_ = raster;
    return true;
}

void PoWglPlatform::copyIntoCapture()
{
    // Selects the window's framebuffer, so the copy shows the window even if a pbuffer was the
    // target; the window stays bound.
    makeCurrent();
    const size_t row = static_cast<size_t>(width_) * 4;
    std::vector<u8> bottomUp(row * static_cast<size_t>(height_));
    RenGl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    RenGl.glReadPixels(0, 0, width_, height_, capture_->format == GraFormatRgba ? GL_RGBA : GL_BGRA,
                       GL_UNSIGNED_BYTE, bottomUp.data());
    RenGl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // GL returns the bottom row first, so rows are flipped: at height 480, raster row 0 comes from
    // row 479. Bytes between the row's end and the stride are not written.
    for (int y = 0; y < height_; ++y)
        std::memcpy(capture_->data + static_cast<size_t>(y) * capture_->stride,
                    &bottomUp[static_cast<size_t>(height_ - 1 - y) * row], row);
}

void* PoWglPlatform::getProcAddress(const char* name)
{
    // Answered before the window or EGL lookup, so the name resolves in both modes. The name must
    // not be null, since a std::string is built from it.
    if (std::string(name) == "wglSwapIntervalEXT") return reinterpret_cast<void*>(&SwapIntervalShim);
    return window_ ? window_->getProcAddress(name) : OsEglGetProcAddress(name);
}

const char* PoWglPlatform::extensionsString()
{
    // Kept in a member so that the returned pointer outlives the call; the next call rewrites the
    // text.
    extensions_ = hasFramebuffers_ ? "WGL_ARB_pbuffer WGL_EXT_swap_control" : "WGL_EXT_swap_control";
    return extensions_.c_str();
}

PixRenPbuffer* PoWglPlatform::makePbuffer(int width, int height)
{
    ZLOG(sLog, 3, u"@@@ makePbuffer( %d, %d )\n", width, height);
    if (!open_ || (flags_ & RenPlatformNoPbuffers) || !hasFramebuffers_ || width <= 0 || height <= 0) return nullptr;
    bindContext();
    WglPbuffer* pbuffer = ZAMTA_NEW_TAG("WglPbuffer", SystemNew, false) WglPbuffer(this, width, height);
    const bool complete = makeFramebuffer(width, height, &pbuffer->framebuffer_, &pbuffer->color_, &pbuffer->depth_);
    // makeFramebuffer() leaves the new target bound; without this, drawing meant for the window
    // would land in the pbuffer.
    fbo_.bindFramebuffer(GL_FRAMEBUFFER, windowFramebuffer_);
    if (!complete) {
        ZLOG(sLog, 1, u"tag=c17655e4 Failure to allocate Pbuffer: 0x%x %a\n", 0u, "Invalid Pixel Format");
        pbuffer->invalidate();
        delete pbuffer;
        return nullptr;
    }
    pbuffers_.push_back(pbuffer);
    recordContext(pbuffer->framebuffer_);
    return pbuffer;
}

PixRenderCore* PoWglPlatform::makeRenderCore(PixRenderSystem*)
{
    GlRenderCore* core = ZAMTA_NEW_TAG("GlRenderCore", SystemNew, false) GlRenderCore(this);
    core->attach();
    return core;
}

// Drops the GL objects but keeps the pbuffers in the list, so isValid() turns false while their
// holders must still call release().
void PoWglPlatform::releasePbuffers()
{
    for (WglPbuffer* pbuffer : pbuffers_) pbuffer->invalidate();
    if (open_) RenGl.glFlush();
    if (flags_ & RenPlatformSleepAfterPbuffers) gSleep(800);
}

// Clears the cache first so that makeCurrent() really binds, even when gCurrent already names this
// platform. On a closed platform just the cache is cleared.
void PoWglPlatform::clearCurrentContext()
{
    gCurrent = nullptr;
    makeCurrent();
}

void PoWglPlatform::appendName(WChar* buffer, int size)
{
    RenAppendPlatformName(buffer, size, u" (OGL)");
}
