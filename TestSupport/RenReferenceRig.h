// A headless platform on Mesa's llvmpipe (surfaceless EGL) with a render system over it, drawing
// the reference scene and reading the window back.
#pragma once

#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Gra/Graster.h"
#include "Ren/GlRenderCore.h"
#include "Ren/PoWglPlatform.h"
#include "Ren/RenGlEntryPoints.h"
#include "Ren/RenVbufFactory.h"
#include "Ren/RenderSystem.h"

#include "RenReferenceScene.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Opens an off-screen OpenGL window, builds a render system over it and returns drawn frames as
// pixels. open has to succeed before anything is drawn; render does its one-time setup on the
// first call, and close, which the destructor also calls, takes the layers down again.
class RenReferenceRig
{
public:
    ~RenReferenceRig() { close(); }

    // Empty when open, else why not. platformFlags: the platform's RenPlatform... flags.
    std::string open(int width, int height, u32 platformFlags = 0)
    {
        // Mesa reads these while loading its driver, so they are set before the platform opens.
        // The final 1 overwrites existing values, and the change holds for the whole process.
        setenv("GALLIUM_DRIVER", "llvmpipe", 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        setenv("EGL_LOG_LEVEL", "fatal", 1);
        FidEnableFidsInThread();
        width_ = width;
        height_ = height;
        platform_ = NewWglPlatform();
        RenHeadlessWindow window{width, height};
        char error[64] = {};
        if (platform_->openPlatform(&window, false, error, sizeof error, platformFlags) != 0) {
            delete platform_;
            // A null platform_ makes close return at once, which is right here because nothing
            // above the platform has been made yet.
            platform_ = nullptr;
            return std::string("no headless OpenGL (EGL on llvmpipe): ") + error;
        }
        henv_ = NewHashingEnvironment();
        control_ = NewRenderSystem();
        control_->setEnvironment(henv_->environment());
        system_ = static_cast<RenderSystem*>(control_->renderSystem());
        system_->setPlatform(platform_);
        // platform_ stays set on this path, so close still frees what was built; that is why close
        // tests the core for null.
        if (control_->renderCore() == nullptr)
            return "no render core";
        system_->setViewport(0, 0, width, height);
        system_->setFillMode(2);
        control_->setRunMode(RunModeOperating);
        return {};
    }

    void close()
    {
        // platform_ doubles as the mark of an open rig, so an explicit close followed by the
        // destructor does the work once.
        if (platform_ == nullptr)
            return;
        if (texture_ != nullptr)
            texture_->releaseRenTexture();
        if (context_ != nullptr)
            context_->deleteMe();
        // Fetched before control_ goes away, because the core is deleted separately afterwards and
        // could no longer be asked for.
        PixRenderCore* core = control_->renderCore();
        control_->deleteMe();
        RenFlushReleasedBuffers();
        if (core != nullptr) {
            core->setRunMode(RunModeFrozen);
            delete core;
        }
        henv_->deleteMe();
        // The platform closes only after the core is gone, and the entry points are cleared last,
        // so that teardown can still make GL calls.
        platform_->closePlatform();
        delete platform_;
        platform_ = nullptr;
        RenClearEntryPoints();
    }

    // Draws one frame of the scene and reads the window back as RGBA, row 0 at the top.
    std::vector<u8> render(const RenReferenceScene& scene)
    {
        // context_ also marks the first frame. A different scene passed later still draws with the
        // projection, lights and texture of the first one.
        if (context_ == nullptr) {
            SetUpRenReferenceScene(scene, system_);
            context_ = system_->newDeferredRenderer();
            uploadTexture(scene);
        }
        // An empty vector tells the caller that the frame could not begin; a drawn frame has width
        // * height * 4 bytes.
        if (!system_->beginFrame())
            return {};
        DrawRenReferenceScene(scene, system_, context_, texture_);
        system_->endFrame();
        return readWindow();
    }

    // The window's pixels as RGBA, row 0 at the top.
    std::vector<u8> readWindow()
    {
        platform_->makeCurrent();
        std::vector<u8> bottomUp(static_cast<size_t>(width_) * height_ * 4);
        RenGl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        RenGl.glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
        std::vector<u8> out(bottomUp.size());
        // OpenGL delivers the bottom row first, so the rows are copied in reverse: with a height
        // of 3, output row 0 comes from row 2, row 1 from row 1 and row 2 from row 0.
        for (int y = 0; y < height_; ++y)
            std::memcpy(&out[static_cast<size_t>(y) * width_ * 4],
                        &bottomUp[static_cast<size_t>(height_ - 1 - y) * width_ * 4], width_ * 4);
        return out;
    }

    // The scene's texture (nearest filtering, clamped), made once.
    PixRenTexture* uploadTexture(const RenReferenceScene& scene)
    {
        if (texture_ != nullptr)
            return texture_;
        texture_ = control_->renderCore()->textureFactory()->createTexture(scene.textureSize, scene.textureSize,
                                                                          GraFormatRgba, 0, false);
        texture_->setFilterMode(0);
        GrasterDesc source;
        source.width = source.height = scene.textureSize;
        source.setFormat(GraFormatRgba);
        // The stride is in bytes, 4 to a texel: a texture size of 2 gives 8 bytes a row and needs
        // 16 bytes in texels.
        source.stride = scene.textureSize * 4;
        source.data = const_cast<u8*>(scene.texels.data());
        texture_->upload(&source, 0, 0, scene.textureSize, scene.textureSize, 0, 0);
        return texture_;
    }

    // The rig keeps ownership of what these three return. They are null before open and must not
    // be used after close.
    RenderSystem* system() { return system_; }
    PixRenderSystemControl* control() { return control_; }
    PoWglPlatform* platform() { return platform_; }

private:
    int width_ = 0, height_ = 0;
    PoWglPlatform* platform_ = nullptr;
    PoxHashingEnvironment* henv_ = nullptr;
    PixRenderSystemControl* control_ = nullptr;
    RenderSystem* system_ = nullptr;
    PixRenSceneContext* context_ = nullptr;
    PixRenTexture* texture_ = nullptr;
};


// The viewer's projection as plain GL sets it (70 degrees across, near 1, far 1000) over the
// viewport, the model-view matrix left the identity.
inline void RenReferenceGlViewerProjection(int width, int height)
{
    RenGl.glViewport(0, 0, width, height);
    RenGl.glMatrixMode(GL_PROJECTION);
    // glFrustum multiplies the current matrix, so without this reset a second call would stack one
    // projection on another.
    RenGl.glLoadIdentity();
    // Half of 70 degrees in radians. glFrustum wants the edges on the near plane, and as that lies
    // at distance 1 the tangent, about 0.700, is the edge itself. A 640 x 320 window has aspect 2,
    // so its top edge is about 0.350.
    const double tanX = std::tan(70.0 * 3.14159265358979 / 360.0);
    const double aspect = static_cast<double>(width) / height;
    RenGl.glFrustum(-tanX, tanX, -tanX / aspect, tanX / aspect, 1.0, 1000.0);
    RenGl.glMatrixMode(GL_MODELVIEW);
    RenGl.glLoadIdentity();
}
