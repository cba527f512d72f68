// The Direct3D 8 platform: one device for the client window, its depth-stencil format, frames
// presented through the device or a swap chain of the window's own, lost devices, off-screen
// render targets (pbuffers) and CPU access to rendered pixels. The Direct3D object comes from the
// installed source; on Linux there is none, so the platform fails to open and the window painter
// falls back to OpenGL.
#pragma once

#include "Ren/PiRenDx8Device.h"
#include "Ren/PixRenPlatform.h"

#include <vector>

class PoDx8Platform;
class PixEnvironment;

// Platform flag: present through the device itself at the window's size (else a 32 x 32 back
// buffer and a swap chain for the window).
constexpr u32 RenPlatformDx8DevicePresent = 0x800;
// Platform flag: no dithering.
constexpr u32 RenPlatformNoDither = 0x400;

// Where the platform finds Direct3D: the library and its create entry, the window's client size,
// and the maker of the render core. Installed by the Direct3D 8 renderer's module.
struct RenDx8Source
{
    // False: the library cannot be loaded.
    bool (*loadLibrary)();
    // False: the library has no create entry.
    bool (*hasCreateEntry)();
    // The Direct3D object for an SDK version, or null.
    PiRenDx8Direct3D* (*create)(u32 sdkVersion);
    void (*clientSize)(void* window, int* width, int* height);
    PixRenderCore* (*makeCore)(PoDx8Platform* platform, PiRenDx8Device* device, PixRenderSystem* system);
};
// Null: no Direct3D (the library does not load).
void RenSetDx8Source(const RenDx8Source* source);
const RenDx8Source* RenCurrentDx8Source();

class Dx8Pbuffer final : public PixRenPbuffer
{
public:
    Dx8Pbuffer(PoDx8Platform* platform, int width, int height) : platform_(platform), width_(width), height_(height) {}
    ~Dx8Pbuffer() override;

    int width() override { return width_; }
    int height() override { return height_; }
    bool isValid() override { return surface_ != nullptr; }
    void makeCurrent() override { makeTarget(); }
    void release() override;

    // Re-creates a dropped colour surface and renders into it: 0, or 1 on failure.
    int makeTarget();
    // The colour surface; false (logged) on failure.
    bool create();
    void dropSurface();
    PiRenDx8Surface* surface() const { return surface_; }

private:
    friend class PoDx8Platform;
    PoDx8Platform* platform_;
    int width_;
    int height_;
    PiRenDx8Surface* surface_ = nullptr;
};

class PoDx8Platform final : public PixRenPlatform
{
public:
    ~PoDx8Platform() override;

    // 0 success, 1 failure with the reason in errorText.
    int openPlatform(void* window, char* errorText, int errorTextSize, u32 flags);
    // 1 when not open, else 0.
    int closePlatform();

    void makeCurrent() override;
    void swapBuffers() override;
    int colorBits() override { return open_ ? colorBits_ : 0; }
    int depthBits() override { return open_ ? depthBits_ : 0; }
    bool allowVertexBufferObjects() override { return false; }
    bool allowPbuffers() override { return true; }
    int dxt1Format() override { return 0; }
    void* getProcAddress(const char*) override { return nullptr; }
    const char* extensionsString() override { return nullptr; }
    PixRenPbuffer* makePbuffer(int width, int height) override;
    PixRenderCore* makeRenderCore(PixRenderSystem* system) override;
    void releasePbuffers() override {}
    void clearCurrentContext() override;
    // " (DX8)".
    void appendName(WChar* buffer, int size) override;
    void* direct3DDevice() override { return open_ ? device_ : nullptr; }

    PiRenDx8Device* device() const { return open_ ? device_ : nullptr; }
    // CPU access to a pbuffer's colour surface, or with null to the window's back buffer: 0, or 1
    // when something is locked already or the lock fails.
    int lock(Dx8Pbuffer* pbuffer, u8** pixels, int* pitch, int* bitsPerPixel);
    void unlock();
    // After the core found the device lost and resettable. Ends the process (code 1) when no
    // depth-stencil format fits any more.
    void resetDevice();
    void resize(int width, int height);

    bool isOpen() const { return open_; }
    u32 flags() const { return flags_; }
    bool softwareVertexProcessing() const { return softwareVertexProcessing_; }
    int numBlendStages() const { return numBlendStages_; }
    u32 depthFormat() const { return presentParameters_.autoDepthStencilFormat; }
    const Dx8PresentParameters& presentParameters() const { return presentParameters_; }
    PixEnvironment* environment() const { return environment_; }
    int lostFrameCounter() const { return lostCounter_; }
    size_t pbufferCount() const { return pbuffers_.size(); }
    bool hasSwapChain() const { return swapChain_ != nullptr; }
    PixRenderCore* renderCore() const { return renderCore_; }

    // Renders into the pbuffer: 0, or 1 on failure.
    int makePbufferCurrent(Dx8Pbuffer* pbuffer);
    void removePbuffer(Dx8Pbuffer* pbuffer);

private:
    bool createDirect3D();
    void logAdapter();
    bool chooseFormats();
    void backBufferSize();
    // 0, or the message's error text on failure.
    const char* fetchSurfaces();
    void releaseSurfaces();
    void resetSwapChain(int width, int height);
    void resizeBuffers();
    void resetPbuffers();
    int giveUp(char* errorText, int errorTextSize, Dx8Result result, const char* reason);
    PiRenDx8Surface* windowBackBuffer();

    bool open_ = false;
    bool softwareVertexProcessing_ = true;
    u32 flags_ = 0;
    void* window_ = nullptr;
    PiRenDx8Direct3D* direct3D_ = nullptr;
    PiRenDx8Device* device_ = nullptr;
    PiRenDx8Surface* backBuffer_ = nullptr;
    PiRenDx8Surface* depthSurface_ = nullptr;
    PiRenDx8SwapChain* swapChain_ = nullptr;
    PiRenDx8Surface* swapChainDepth_ = nullptr;
    Dx8PresentParameters presentParameters_;
    u32 displayFormat_ = Dx8FormatUnknown;
    int colorBits_ = 0;
    int depthBits_ = 0;
    PixRenderCore* renderCore_ = nullptr;
    PixEnvironment* environment_ = nullptr;
    int numBlendStages_ = 0;
    Dx8SurfaceDesc backBufferDesc_;
    Dx8SurfaceDesc depthDesc_;
    int swapChainWidth_ = 0;
    int swapChainHeight_ = 0;
    std::vector<Dx8Pbuffer*> pbuffers_;
    PiRenDx8Surface* savedBackBuffer_ = nullptr;
    bool locked_ = false;
    Dx8Pbuffer* lockedPbuffer_ = nullptr;
    PiRenDx8Surface* lockedSurface_ = nullptr;
    int lostCounter_ = 30;
};

PoDx8Platform* NewDx8Platform();

// Closes every open Direct3D 8 platform (the process's exit handler).
void RenRunDx8ExitHandler();

// Appends suffix to the UTF-16 text in buffer (size units, terminator included), cut to fit.
void RenAppendPlatformName(WChar* buffer, int size, const WChar* suffix);
