#include "UiQt/UiQtGlWindow.h"

#include "Fid/Fid.h"
#include "Ren/PoWglPlatform.h"

#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QWindow>

#include <string>

namespace {

class UiQtGlContext final : public PixRenGlWindowContext
{
public:
    explicit UiQtGlContext(QWindow* window) : window_(window) {}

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
        const QSurfaceFormat f = context_.format();
        return f.redBufferSize() + f.greenBufferSize() + f.blueBufferSize();
    }
    int depthBits() override { return context_.format().depthBufferSize(); }
    ~UiQtGlContext() override
    {
        FidSystemScope system;
        context_.doneCurrent();
    }

private:
    QWindow* window_;
    QOpenGLContext context_;
};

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

const bool gInstalled = [] {
    RenSetGlWindowBackend(&MakeContext);
    return true;
}();

}  // namespace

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
    window->setFormat(format);
    window->resize(width, height);
    window->create();
    return window;
}
