/*
 * Gives the renderer OpenGL contexts on Qt windows and the list of GLX configurations from which
 * it picks a pixel format. A static initialiser hands MakeContext to the renderer, which gets back
 * a UiQtGlContext wrapping the given window. The window has to come first, since the context takes
 * its format and is made current on it. The configuration list takes another path: it asks libGL
 * directly over Qt's X11 connection and turns the answers into renderer records.
 */
#include "UiQt/UiQtGlWindow.h"

#include "Fid/Fid.h"
#include "Os/OsLibrary.h"
#include "Ren/PoWglPlatform.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QWindow>

#include <string>

#include <X11/Xlib.h>
#include <GL/glx.h>
#include <GL/glxext.h>

namespace {

class UiQtGlContext final : public PixRenGlWindowContext
{
public:
    explicit UiQtGlContext(QWindow* window) : window_(window) {}

    // Format and share context are taken up by QOpenGLContext::create, so both are set before it.
    bool create()
    {
        FidSystemScope system;
        context_.setFormat(window_->format());
        if (QOpenGLContext* shared = QOpenGLContext::globalShareContext()) context_.setShareContext(shared);
        return context_.create();
    }

    bool makeCurrent() override
    {
        FidSystemScope system;
        return context_.makeCurrent(window_);
    }
    void swapBuffers() override
    {
        FidSystemScope system;
        context_.swapBuffers(window_);
    }
    void* getProcAddress(const char* name) override
    {
        return reinterpret_cast<void*>(context_.getProcAddress(name));
    }
    int colorBits() override
    {
        // The format of the created context, which may differ from the one asked for; 8 bits each
        // of red, green and blue give 24.
        const QSurfaceFormat f = context_.format();
        return f.redBufferSize() + f.greenBufferSize() + f.blueBufferSize();
    }
    int depthBits() override { return context_.format().depthBufferSize(); }
    std::vector<RenPixelFormatRecord> pixelFormats() override { return UiQtReadGlxPixelFormats(); }
    ~UiQtGlContext() override
    {
        FidSystemScope system;
        context_.doneCurrent();
    }

private:
    QWindow* window_;
    QOpenGLContext context_;
};

// The window and the error string must not be null. On failure the half-made context is deleted
// and the reason written to error; on success the caller gets a new object.
PixRenGlWindowContext* MakeContext(void* toolkitWindow, u32, std::string* error)
{
    QWindow* window = static_cast<QWindow*>(toolkitWindow);
    if (window->surfaceType() != QSurface::OpenGLSurface) {
        *error = "the window is not an OpenGL surface";
        return nullptr;
    }
    auto* context = new UiQtGlContext(window);
    if (!context->create()) {
        delete context;
        *error = "QOpenGLContext::create failed";
        return nullptr;
    }
    return context;
}

using GetFbConfigs = GLXFBConfig* (*)(Display*, int, int*);
using GetFbConfigAttrib = int (*)(Display*, GLXFBConfig, int, int*);

}  // namespace

RenPixelFormatRecord UiQtPixelFormatFromGlx(const UiQtGlxConfig& c)
{
    RenPixelFormatRecord r{};
    r.id = c.id;
    r.acceleration = c.caveat == GLX_SLOW_CONFIG ? RenAcceleration::Generic : RenAcceleration::Full;
    // Both conditions count: a configuration with the window bit that X cannot render to is not a
    // window format.
    r.drawToWindow = c.xRenderable != 0 && (c.drawableType & GLX_WINDOW_BIT) != 0;
    r.drawToPbuffer = (c.drawableType & GLX_PBUFFER_BIT) != 0;
    r.doubleBuffer = c.doubleBuffer != 0;
    r.rgba = (c.renderType & GLX_RGBA_BIT) != 0;
    r.colorBits = c.red + c.green + c.blue;
    r.depthBits = c.depth;
    r.swapMethod = c.swapMethod == GLX_SWAP_COPY_OML       ? RenSwapMethod::Copy
                   : c.swapMethod == GLX_SWAP_EXCHANGE_OML ? RenSwapMethod::Exchange
                                                           : RenSwapMethod::Undefined;
    return r;
}

std::vector<RenPixelFormatRecord> UiQtReadGlxPixelFormats()
{
    FidSystemScope system;
    std::vector<RenPixelFormatRecord> out;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display) return out;
    // Loaded and looked up at run time, so a machine without the library or these entry points
    // gives an empty list.
    void* gl = OsLoadLibrary("libGL.so.1");
    if (!gl) return out;
    auto getConfigs = reinterpret_cast<GetFbConfigs>(OsLibrarySymbol(gl, "glXGetFBConfigs"));
    auto getAttrib = reinterpret_cast<GetFbConfigAttrib>(OsLibrarySymbol(gl, "glXGetFBConfigAttrib"));
    if (!getConfigs || !getAttrib) return out;
    int count = 0;
    GLXFBConfig* configs = getConfigs(display, DefaultScreen(display), &count);
    if (!configs) return out;
    for (int i = 0; i < count; ++i) {
        // An attribute the server does not know reads as 0, which the conversion takes as no slow
        // caveat, a clear bit or an undefined swap method.
        auto attribute = [&](int name) {
            int value = 0;
            return getAttrib(display, configs[i], name, &value) == Success ? value : 0;
        };
        const UiQtGlxConfig c{attribute(GLX_FBCONFIG_ID), attribute(GLX_CONFIG_CAVEAT),   attribute(GLX_X_RENDERABLE),
                              attribute(GLX_DRAWABLE_TYPE), attribute(GLX_RENDER_TYPE),   attribute(GLX_DOUBLEBUFFER),
                              attribute(GLX_RED_SIZE),      attribute(GLX_GREEN_SIZE),    attribute(GLX_BLUE_SIZE),
                              attribute(GLX_DEPTH_SIZE),    attribute(GLX_SWAP_METHOD_OML)};
        out.push_back(UiQtPixelFormatFromGlx(c));
    }
    // The array is Xlib's to free; the records hold plain numbers and outlive it.
    XFree(configs);
    return out;
}

namespace {

const bool gInstalled = [] {
    RenSetGlWindowBackend(&MakeContext);
    return true;
}();

}  // namespace

bool UiQtGlWindowsAvailable()
{
    FidSystemScope system;
    if (qGuiApp == nullptr)
        return false;
    QOpenGLContext probe;
    probe.setFormat(QSurfaceFormat::defaultFormat());
    return probe.create();
}

QWindow* UiQtNewGlWindow(int width, int height)
{
    FidSystemScope system;
    auto* window = new QWindow;
    window->setSurfaceType(QSurface::OpenGLSurface);
    // The process's format, with the colour and depth bits the renderer chooses.
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setDepthBufferSize(24);
    // The native window's visual is fixed when it is created, so the format has to be set before
    // create().
    window->setFormat(format);
    window->resize(width, height);
    window->create();
    return window;
}
