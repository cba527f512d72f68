// The OpenGL platform. On Linux its window backend draws into a Qt window (installed by the
// platform layer's toolkit module); the headless backend draws on Mesa's surfaceless EGL platform
// into a framebuffer object of the window's size that stands in for the window (tests, CI and
// benchmarks). pbuffers are framebuffer objects in the window's context.
#pragma once

#include "Ren/PixRenPlatform.h"
#include "Ren/RenPixelFormat.h"

#include <string>
#include <vector>

class GrasterDesc;
struct OsEglContext;
class PixEnvironment;
class PoWglPlatform;

// The window openPlatform draws into: a toolkit window of the window backend, or, without one,
// a headless window of that size.
struct RenHeadlessWindow
{
    int width;
    int height;
    void* toolkitWindow = nullptr;
};

// The window backend's context on one toolkit window; contexts share textures with each other.
class PixRenGlWindowContext
{
public:
    virtual bool makeCurrent() = 0;
    virtual void swapBuffers() = 0;
    virtual void* getProcAddress(const char* name) = 0;
    virtual int colorBits() = 0;
    virtual int depthBits() = 0;
    // The pixel formats the window system offers (GLX frame-buffer configurations, EGL
    // configurations), read once; empty when it gives none.
    virtual std::vector<RenPixelFormatRecord> pixelFormats() { return {}; }
    virtual ~PixRenGlWindowContext() = default;
};

// Makes a context on toolkitWindow, or null with a reason in error.
using RenGlWindowBackend = PixRenGlWindowContext* (*)(void* toolkitWindow, u32 flags, std::string* error);
// Installed by the toolkit module during static initialisation.
void RenSetGlWindowBackend(RenGlWindowBackend backend);
bool RenHasGlWindowBackend();

// Framebuffer-object entry points of the platform's own group.
struct WglFramebufferApi
{
    void (*genFramebuffers)(int, unsigned*);
    void (*deleteFramebuffers)(int, const unsigned*);
    void (*bindFramebuffer)(unsigned, unsigned);
    void (*genRenderbuffers)(int, unsigned*);
    void (*deleteRenderbuffers)(int, const unsigned*);
    void (*bindRenderbuffer)(unsigned, unsigned);
    void (*renderbufferStorage)(unsigned, unsigned, int, int);
    void (*framebufferRenderbuffer)(unsigned, unsigned, unsigned, unsigned);
    unsigned (*checkFramebufferStatus)(unsigned);
};

// An off-screen buffer: a framebuffer object with RGBA8 colour and 24-bit depth.
class WglPbuffer final : public PixRenPbuffer
{
public:
    int width() override { return width_; }
    int height() override { return height_; }
    // Framebuffer completeness.
    bool isValid() override;
    void makeCurrent() override;
    void release() override;

private:
    friend class PoWglPlatform;
    WglPbuffer(PoWglPlatform* platform, int width, int height);
    ~WglPbuffer() override;
    void invalidate();

    PoWglPlatform* platform_;
    int width_;
    int height_;
    unsigned framebuffer_ = 0;
    unsigned color_ = 0;
    unsigned depth_ = 0;
};

// A context this platform made (the window's, or a pbuffer's framebuffer in it), kept so that the
// exit handler can release it. Four per platform; further contexts work but are not recorded.
struct WglContextRecord
{
    const void* window = nullptr;
    const void* renderingContext = nullptr;
    unsigned pbuffer = 0;
    PoWglPlatform* owner = nullptr;
};
constexpr int WglContextRecordCount = 4;
// At most this many platforms are live at once for the exit handler; further ones work but are not
// released by it.
constexpr int WglLivePlatformCount = 4;

class PoWglPlatform final : public PixRenPlatform
{
public:
    PoWglPlatform();
    ~PoWglPlatform() override;

    // Stores the environment and registers the process's gamma controller with its performance
    // knobs, when it has them.
    void setEnvironment(PixEnvironment* environment);
    PixEnvironment* environment() const { return environment_; }
    // 0 on success; otherwise 1 and a short reason in errorText. window is a RenHeadlessWindow.
    int openPlatform(void* window, bool chosenExplicitly, char* errorText, int errorTextSize, u32 flags);
    // 1 when not open; otherwise releases the context and returns 0.
    int closePlatform();
    bool isOpen() const { return open_; }

    void makeCurrent() override;
    // Finishes the frame; the headless window then copies its pixels into the capture raster when
    // one is set.
    void swapBuffers() override;
    // Headless window only: a raster of the window's size in RGBA (format 5) or BGRA (6) that every
    // swapBuffers fills, row 0 at the top; null stops the copies. False (nothing set) for another
    // size or format, or a window backend.
    bool setCaptureRaster(GrasterDesc* raster);
    int colorBits() override { return open_ ? colorBits_ : 0; }
    int depthBits() override { return open_ ? depthBits_ : 0; }
    bool allowVertexBufferObjects() override { return open_ && !(flags_ & RenPlatformNoBufferObjects); }
    bool allowPbuffers() override { return open_ && !(flags_ & RenPlatformNoPbuffers); }
    int dxt1Format() override { return (flags_ & RenPlatformDxt1Opaque) ? 0x83F0 : 0x83F1; }
    void* getProcAddress(const char* name) override;
    // "WGL_ARB_pbuffer" when framebuffer objects exist, and "WGL_EXT_swap_control".
    const char* extensionsString() override;
    PixRenPbuffer* makePbuffer(int width, int height) override;
    PixRenderCore* makeRenderCore(PixRenderSystem* system) override;
    void releasePbuffers() override;
    void clearCurrentContext() override;
    void appendName(WChar* buffer, int size) override;
    void* direct3DDevice() override { return nullptr; }

    const WglFramebufferApi& framebuffers() const { return fbo_; }
    const WglContextRecord* contextRecords() const { return contexts_; }
    // Releases every recorded context (pbuffers first) and leaves the platform closed; the exit
    // handler's step for each live platform.
    void releaseContextsAtExit();
    // The framebuffer standing in for the window.
    unsigned windowFramebuffer() const { return windowFramebuffer_; }

private:
    friend class WglPbuffer;
    bool makeFramebuffer(int width, int height, unsigned* framebuffer, unsigned* color, unsigned* depth);
    void bindContext();
    void closeContext();
    template <class T>
    bool fetch(const char* name, T* out);
    void recordContext(unsigned pbuffer);
    void copyIntoCapture();
    void forgetContext(unsigned pbuffer);

    PixEnvironment* environment_ = nullptr;
    bool open_ = false;
    u32 flags_ = 0;
    int colorBits_ = 0;
    int depthBits_ = 0;
    OsEglContext* context_ = nullptr;
    PixRenGlWindowContext* window_ = nullptr;
    WglFramebufferApi fbo_{};
    bool hasFramebuffers_ = false;
    unsigned windowFramebuffer_ = 0;
    unsigned windowColor_ = 0;
    unsigned windowDepth_ = 0;
    std::string extensions_;
    std::vector<WglPbuffer*> pbuffers_;
    WglContextRecord contexts_[WglContextRecordCount];
    GrasterDesc* capture_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

// The live platforms (at most WglLivePlatformCount; null entries are free).
int RenLiveWglPlatformCount();
// The platforms' part of the exit handler: logs, restores the gamma ramp and releases every live
// platform's recorded contexts.
void RenReleaseWglPlatformsAtExit();
// How releasePbuffers waits after destroying the pbuffers with flag 0x40 (tests replace it).
using RenPlatformSleep = void (*)(unsigned milliseconds);
void RenSetPlatformSleep(RenPlatformSleep sleep);

PoWglPlatform* NewWglPlatform();

// Loads the OpenGL and GLU libraries once per process and binds the core entry points; false
// (logged, "OPENGL=failed" in the start-up log) when either is missing. The window backend's
// driver is libGL.so.1 (GLX), the headless one libOpenGL.so.0 (EGL).
bool RenLoadOpenGlDriver(bool windowed);
// Replaces the names the driver is loaded from (null: the defaults "libGL.so.1" with a window,
// "libOpenGL.so.0" without, and "libGLU.so.1"), before the driver is loaded.
void RenSetOpenGlLibraryNames(const char* windowed, const char* headless, const char* glu);
