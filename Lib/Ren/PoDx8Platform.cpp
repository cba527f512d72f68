/*
 * Runs one Direct3D 8 device for a window and switches its drawing between that window and
 * off-screen surfaces. Opening goes through the installed source table: load the API, pick
 * formats, create the device, then, unless the device itself presents, an additional swap chain
 * sized to the window. Two globals record the current platform and pbuffer. Going to a pbuffer
 * saves the window's back buffer and makeCurrent puts it back. The platform lists its pbuffers,
 * whose surfaces are dropped on a device reset or close and made again at their next use as a
 * target.
 */
#include "Ren/PoDx8Platform.h"

#include "LogApi/Log.h"
#include "LogApi/SysLog.h"
#include "Os/OsDialog.h"
#include "Ren/PixRenderSystem.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

LogFacilityHandle sLog(u"Graphics");

// Set from outside and not owned here. With no source, createDirect3D fails and so does
// openPlatform.
const RenDx8Source* gSource = nullptr;

// Platforms whose openPlatform succeeded, so that the exit handler can close those still open. A
// platform opened while all 16 slots are taken is simply not entered.
constexpr int LiveRecords = 16;
PoDx8Platform* gLive[LiveRecords] = {};
bool gExitHandlerInstalled = false;

// What the device renders into now.
PoDx8Platform* gCurrentPlatform = nullptr;
// Null while gCurrentPlatform is set means that the window is the target. A pbuffer here goes with
// a back buffer reference held in that platform's savedBackBuffer_.
Dx8Pbuffer* gCurrentPbuffer = nullptr;

// Takes the pointer by reference so that it is null afterwards. Teardown paths overlap and may
// therefore call this again on the same member without a second Release on the object.
template <class T>
void Release(T*& resource)
{
    if (resource) resource->Release();
    resource = nullptr;
}

void ExitHandler()
{
    RenRunDx8ExitHandler();
}

// Does nothing without a buffer; a long text is cut to fit and stays terminated.
void SetError(char* errorText, int errorTextSize, const char* text)
{
    if (errorText && errorTextSize > 0) std::snprintf(errorText, static_cast<size_t>(errorTextSize), "%s", text);
}

u32 Hr(Dx8Result result)
{
    return static_cast<u32>(result);
}

// Both lists try the formats with stencil bits before those without, and differ just in the place
// of D15S1: third here, first in the 16-bit list. chooseFormats takes the first match, so the
// order is the preference, and its loop bound of 7 must equal the length of both arrays.
constexpr u32 kDeepCandidates[] = {Dx8FormatD24S8, Dx8FormatD24X4S4, Dx8FormatD15S1, Dx8FormatD32,
                                   Dx8FormatD24X8, Dx8FormatD16,     Dx8FormatD16Lockable};
constexpr u32 kShallowCandidates[] = {Dx8FormatD15S1, Dx8FormatD24S8, Dx8FormatD24X4S4, Dx8FormatD32,
                                      Dx8FormatD24X8, Dx8FormatD16,   Dx8FormatD16Lockable};

}  // namespace

// Storage bits per pixel, with unused and stencil bits counted in: X8R8G8B8 and D24S8 both give
// 32, and D15S1 gives 16. An unlisted format gives 0, which chooseFormats treats as not deep.
int Dx8FormatBits(u32 format)
{
    switch (format) {
    case Dx8FormatA8R8G8B8:
    case Dx8FormatX8R8G8B8:
    case Dx8FormatD32:
    case Dx8FormatD24S8:
    case Dx8FormatD24X8:
    case Dx8FormatD24X4S4: return 32;
    case Dx8FormatR8G8B8: return 24;
    case Dx8FormatR5G6B5:
    case Dx8FormatX1R5G5B5:
    case Dx8FormatA1R5G5B5:
    case Dx8FormatD15S1:
    case Dx8FormatD16:
    case Dx8FormatD16Lockable: return 16;
    default: return 0;
    }
}

// Keeps the pointer and not a copy, so the table must stay alive for as long as platforms use it.
void RenSetDx8Source(const RenDx8Source* source)
{
    gSource = source;
}

const RenDx8Source* RenCurrentDx8Source()
{
    return gSource;
}

PoDx8Platform* NewDx8Platform()
{
    // Registered once per process, with the first platform made, however many follow.
    if (!gExitHandlerInstalled) {
        gExitHandlerInstalled = true;
        std::atexit(&ExitHandler);
    }
    return ZAMTA_NEW_TAG("PoDx8Platform", SystemNew, false) PoDx8Platform;
}

void RenRunDx8ExitHandler()
{
    ZLOG(sLog, 3, u"DX8 exitDx8ContextHandler\n");
    // closePlatform nulls the slot being visited. The table is a fixed array, so the loop goes on
    // undisturbed, and a second run finds nothing left to close.
    for (PoDx8Platform*& live : gLive)
        if (live) live->closePlatform();
    ZLOG(sLog, 3, u"DX8 end exitDx8ContextHandler\n");
}

PoDx8Platform::~PoDx8Platform()
{
    // Closing comes first because it moves the render target back to the window and drops the
    // pbuffers' surfaces while the device still exists. What remains for the loop below are the
    // pbuffer objects.
    if (open_) closePlatform();
    while (!pbuffers_.empty()) {
        Dx8Pbuffer* pbuffer = pbuffers_.back();
        ZLOG(sLog, 3, u"Releasing pbuffer 0x%x (%u, %u)\n", static_cast<u32>(reinterpret_cast<uintptr_t>(pbuffer)),
             pbuffer->width_, pbuffer->height_);
        // release deletes the pbuffer, whose destructor calls removePbuffer and takes it out of
        // pbuffers_. That is what shortens the list and ends this loop.
        pbuffer->release();
    }
    Release(savedBackBuffer_);
    if (gCurrentPlatform == this) {
        gCurrentPlatform = nullptr;
        gCurrentPbuffer = nullptr;
    }
}

// Goes step by step through the source: library, create entry, interface object. Each step is
// logged on its own, so the log shows which one failed. On success direct3D_ holds the object; on
// failure it returns false and the caller has no device to undo.
bool PoDx8Platform::createDirect3D()
{
    bool ok = false;
    if (!gSource || !gSource->loadLibrary || !gSource->loadLibrary()) {
        ZLOG(sLog, 1, u"Failed to dynamically load the Microsoft DirectX API\n");
    } else {
        ZLOG(sLog, 3, u"Dynamically loaded Microsoft DirectX API\n");
        if (!gSource->hasCreateEntry || !gSource->hasCreateEntry() || !gSource->create) {
            ZLOG(sLog, 1, u"Did not find Direct3DCreate%d() in d3d%d.dll (mysterious lack of function)\n", 8, 8);
        } else {
            ZLOG(sLog, 3, u"Found Direct3D create entry-point\n");
            direct3D_ = gSource->create(220);
            if (direct3D_) {
                ZLOG(sLog, 3, u"Create Direct3D API object 0x%08x\n", static_cast<u32>(reinterpret_cast<uintptr_t>(direct3D_)));
            } else {
                // A second try with a lower version number, made when the first number yields no
                // object.
                direct3D_ = gSource->create(120);
                if (direct3D_)
                    ZLOG(sLog, 3, u"Create Direct3D API object 0x%08x (using version hack)\n",
                         static_cast<u32>(reinterpret_cast<uintptr_t>(direct3D_)));
            }
            if (direct3D_)
                ok = true;
            else
                ZLOG(sLog, 1, u"Failed creating Direct3D API object\n");
        }
    }
    if (!ok) SysLogWrite(SysLogSubsysAGP, "DIRECTX=failed\n");
    return ok;
}

void PoDx8Platform::logAdapter()
{
    Dx8AdapterIdentifier id;
    if (!Dx8Failed(direct3D_->GetAdapterIdentifier(0, 0, &id))) {
        // The 64-bit version is four 16-bit numbers, highest first. For 0x0006000E000A0123, high
        // is 0x0006000E and low is 0x000A0123, logged as product 6, version 14, subversion 10,
        // build 291.
        const u32 high = static_cast<u32>(id.driverVersion >> 32);
        const u32 low = static_cast<u32>(id.driverVersion);
        char guid[33] = {};
        // Each call writes two hex digits and a terminator, and the next call overwrites that
        // terminator. Sixteen bytes thus need 32 characters plus the final null, which is the size
        // of guid.
        for (int i = 0; i < 16; ++i) std::snprintf(guid + 2 * i, 3, "%02x", id.deviceIdentifier[i]);
        // Terminates both strings by force, since they are logged with %s and a full array would
        // have no null.
        id.driver[sizeof id.driver - 1] = 0;
        id.description[sizeof id.description - 1] = 0;
        ZLOG(sLog, 2, u"DirectX Adapter Info\n");
        ZLOG(sLog, 2, u"  Driver: %s\n", static_cast<const char*>(id.driver));
        ZLOG(sLog, 2, u"  Description: %s\n", static_cast<const char*>(id.description));
        ZLOG(sLog, 2, u"  Version (64-bit): 0x%016llx\n", static_cast<unsigned long long>(id.driverVersion));
        ZLOG(sLog, 2, u"  Product: %d\n", static_cast<int>(high >> 16));
        ZLOG(sLog, 2, u"  Version: %d\n", static_cast<int>(high & 0xFFFF));
        ZLOG(sLog, 2, u"  SubVersion: %d\n", static_cast<int>(low >> 16));
        ZLOG(sLog, 2, u"  Build: %d\n", static_cast<int>(low & 0xFFFF));
        ZLOG(sLog, 2, u"  VendorId: 0x%08x\n", id.vendorId);
        ZLOG(sLog, 2, u"  DeviceId: 0x%08x\n", id.deviceId);
        ZLOG(sLog, 2, u"  SubSysId: 0x%08x\n", id.subSysId);
        ZLOG(sLog, 2, u"  Revision: 0x%08x\n", id.revision);
        ZLOG(sLog, 2, u"  GUID: 0x%s\n", static_cast<const char*>(guid));
        ZLOG(sLog, 2, u"  WHQLLevel: 0x%08x\n", id.whqlLevel);
    }
    Dx8Caps caps;
    if (!Dx8Failed(direct3D_->GetDeviceCaps(0, Dx8DeviceHardware, &caps))) {
        char text[600];
        std::snprintf(text, sizeof text,
                      "DeviceType=%u Caps=0x%x Caps2=0x%x DevCaps=0x%x PrimitiveMiscCaps=0x%x RasterCaps=0x%x "
                      "TextureCaps=0x%x MaxTextureWidth=%u MaxTextureHeight=%u MaxTextureBlendStages=%u "
                      "MaxSimultaneousTextures=%u MaxStreams=%u VertexShaderVersion=0x%x MaxVertexShaderConst=%u "
                      "PixelShaderVersion=0x%x",
                      caps.deviceType, caps.caps, caps.caps2, caps.devCaps, caps.primitiveMiscCaps, caps.rasterCaps,
                      caps.textureCaps, caps.maxTextureWidth, caps.maxTextureHeight, caps.maxTextureBlendStages,
                      caps.maxSimultaneousTextures, caps.maxStreams, caps.vertexShaderVersion,
                      caps.maxVertexShaderConst, caps.pixelShaderVersion);
        ZLOG(sLog, 2, u"DeviceCaps: %s\n", static_cast<const char*>(text));
    }
}

// Takes the desktop's current format for the back buffer and finds a depth format that works with
// it. A 32-bit desktop, or RenPlatformDepth24 on any desktop, tries D24S8 first; a 16-bit desktop
// without the flag starts with D15S1. It writes the two formats into presentParameters_, which
// backBufferSize leaves alone, so the two can be run in either order before a device is created or
// reset.
bool PoDx8Platform::chooseFormats()
{
    Dx8DisplayMode mode;
    const Dx8Result modeResult = direct3D_->GetAdapterDisplayMode(0, &mode);
    if (Dx8Failed(modeResult)) ZLOG(sLog, 1, u"Can't get adapter display mode, error = 0x%08x\n", Hr(modeResult));
    displayFormat_ = mode.format;
    const bool deep = Dx8FormatBits(mode.format) > 16 || (flags_ & RenPlatformDepth24) != 0;
    const u32* candidates = deep ? kDeepCandidates : kShallowCandidates;
    for (int i = 0; i < 7; ++i) {
        if (!Dx8Failed(direct3D_->CheckDepthStencilMatch(0, Dx8DeviceHardware, mode.format, mode.format, candidates[i]))) {
            presentParameters_.backBufferFormat = mode.format;
            presentParameters_.autoDepthStencilFormat = candidates[i];
            colorBits_ = Dx8FormatBits(mode.format);
            // Includes stencil bits, so a D24S8 match is reported as 32 and not 24.
            depthBits_ = Dx8FormatBits(candidates[i]);
            return true;
        }
    }
    ZLOG(sLog, 1, u"Could not find a suitable stencil format (%d bits)\n", Dx8FormatBits(mode.format));
    return false;
}

// Fills in the rest of the present parameters. When the device presents, its own back buffer must
// match the window. Otherwise the window's picture lives in the additional swap chain and the
// device's buffer stays a 32 by 32 token.
void PoDx8Platform::backBufferSize()
{
    int width = 32;
    int height = 32;
    if ((flags_ & RenPlatformDx8DevicePresent) && gSource && gSource->clientSize)
        gSource->clientSize(window_, &width, &height);
    // A minimised window can have a client area of 0 by 0, and a windowed device would read a zero
    // size as a request to use the window's size, so the least asked for is 1.
    presentParameters_.backBufferWidth = static_cast<u32>(std::max(width, 1));
    presentParameters_.backBufferHeight = static_cast<u32>(std::max(height, 1));
    presentParameters_.backBufferCount = 1;
    presentParameters_.multiSampleType = 0;
    presentParameters_.swapEffect = Dx8SwapEffectCopyVsync;
    presentParameters_.deviceWindow = window_;
    presentParameters_.windowed = true;
    presentParameters_.enableAutoDepthStencil = true;
    // lock() maps the back buffer with LockRect, which Direct3D refuses for a back buffer not
    // created as lockable.
    presentParameters_.lockableBackBuffer = true;
}

// Takes references to the device's own back buffer and depth surface and reads their descriptions.
// Returns null on success, else a text naming the failed step. A failure may leave earlier
// references held, and releaseSurfaces copes with that because it skips null members.
const char* PoDx8Platform::fetchSurfaces()
{
    Dx8Result hr = device_->GetBackBuffer(0, &backBuffer_);
    if (Dx8Failed(hr)) {
        ZLOG(sLog, 1, u"Can't get DirectX device backbuffer, error = 0x%08x\n", Hr(hr));
        return "Getting device backbuffer";
    }
    hr = backBuffer_->GetDesc(&backBufferDesc_);
    if (Dx8Failed(hr)) {
        ZLOG(sLog, 1, u"Can't retrieve DirectX backbuffer format, error = 0x%08x\n", Hr(hr));
        return "Getting backbuffer desc";
    }
    hr = device_->GetDepthStencilSurface(&depthSurface_);
    if (Dx8Failed(hr)) {
        ZLOG(sLog, 1, u"Can't get DirectX device depth stencil surface, error = 0x%08x\n", Hr(hr));
        return "Getting device depth stencil surface";
    }
    hr = depthSurface_->GetDesc(&depthDesc_);
    if (Dx8Failed(hr)) {
        ZLOG(sLog, 1, u"Can't retrieve DirectX depth/stencil format, error = 0x%08x\n", Hr(hr));
        return "Getting DepthStencil desc";
    }
    return nullptr;
}

void PoDx8Platform::releaseSurfaces()
{
    Release(backBuffer_);
    Release(depthSurface_);
}

// Ends an opening that failed before any surface was fetched, so the device and the API object are
// all there is to release. The reason becomes part of the message: "vertex shader 1.0" gives
// "vertex shader 1.0 is not sufficient". It returns 1 so that openPlatform can return the call
// directly.
int PoDx8Platform::giveUp(char* errorText, int errorTextSize, Dx8Result result, const char* reason)
{
    ZLOG(sLog, 1, u"DxPlatform gives up; hr = 0x%x\n", Hr(result));
    if (reason) {
        const std::string text = std::string(reason) + " is not sufficient";
        SetError(errorText, errorTextSize, text.c_str());
    } else {
        SetError(errorText, errorTextSize, "Unknown DirectX error");
    }
    Release(device_);
    Release(direct3D_);
    open_ = false;
    return 1;
}

// Returns 0 on success and 1 on failure with errorText filled; on success the text is empty. An
// open platform is closed first, so a call can also serve to reopen with another window or other
// flags.
int PoDx8Platform::openPlatform(void* window, char* errorText, int errorTextSize, u32 flags)
{
    SetError(errorText, errorTextSize, "");
    if (open_) closePlatform();
    flags_ = flags;
    window_ = window;
    if (!createDirect3D()) {
        SetError(errorText, errorTextSize, "DirectX 8 or higher is required");
        return 1;
    }
    open_ = true;
    logAdapter();
    if (!chooseFormats()) return giveUp(errorText, errorTextSize, Dx8Fail, nullptr);
    backBufferSize();

    bool hardware = false;
    // First choice is a pure device with vertex processing in hardware. The FPU flag, used in both
    // attempts, keeps Direct3D from switching the thread's x87 unit to single precision, which
    // would spoil double arithmetic elsewhere in the program.
    Dx8Result hr = direct3D_->CreateDevice(
        0, Dx8DeviceHardware, window,
        Dx8CreateHardwareVertexProcessing | Dx8CreatePureDevice | Dx8CreateMultithreaded | Dx8CreateFpuPreserve,
        &presentParameters_, &device_);
    if (Dx8Failed(hr)) {
        device_ = nullptr;
        ZLOG(sLog, 2, u"Can't create hardware device (hr = 0x%x) -- trying software\n", Hr(hr));
    } else {
        Dx8Caps caps;
        device_->GetDeviceCaps(&caps);
        // The device was created but lacks pixel or vertex shaders, so it is given back before the
        // second attempt writes device_ anew.
        if (Dx8ShaderMajor(caps.pixelShaderVersion) == 0 || Dx8ShaderMajor(caps.vertexShaderVersion) == 0) {
            ZLOG(sLog, 2, u"Hardware device has ps=%d.%d and vs=%d.%d; trying software\n",
                 Dx8ShaderMajor(caps.pixelShaderVersion), Dx8ShaderMinor(caps.pixelShaderVersion),
                 Dx8ShaderMajor(caps.vertexShaderVersion), Dx8ShaderMinor(caps.vertexShaderVersion));
            Release(device_);
        } else {
            hardware = true;
            softwareVertexProcessing_ = false;
        }
    }
    if (!hardware) {
        hr = direct3D_->CreateDevice(0, Dx8DeviceHardware, window,
                                     Dx8CreateSoftwareVertexProcessing | Dx8CreateFpuPreserve, &presentParameters_,
                                     &device_);
        if (Dx8Failed(hr)) {
            device_ = nullptr;
            ZLOG(sLog, 1, u"Can't create software device (hr = 0x%x)\n", Hr(hr));
            return giveUp(errorText, errorTextSize, hr, nullptr);
        }
        Dx8Caps caps;
        device_->GetDeviceCaps(&caps);
        // With vertex processing in software the test covers vertex shaders alone; missing pixel
        // shaders do not rule the device out here.
        if (Dx8ShaderMajor(caps.vertexShaderVersion) == 0) {
            ZLOG(sLog, 1, u"Software device has vs=%d.%d; this ain't gonna work no more\n",
                 Dx8ShaderMajor(caps.vertexShaderVersion), Dx8ShaderMinor(caps.vertexShaderVersion));
            return giveUp(errorText, errorTextSize, hr, "vertex shader 1.0");
        }
        softwareVertexProcessing_ = true;
    }

    if (const char* failed = fetchSurfaces()) {
        // closePlatform and not giveUp, because fetchSurfaces may already have taken the back
        // buffer or depth surface, and those references have to go before the device.
        closePlatform();
        SetError(errorText, errorTextSize, failed);
        return 1;
    }
    if (!(flags_ & RenPlatformDx8DevicePresent)) {
        int width = 0;
        int height = 0;
        // The sizes stay 0 without a clientSize function; resetSwapChain then makes a 1 by 1
        // chain.
        if (gSource && gSource->clientSize) gSource->clientSize(window_, &width, &height);
        resetSwapChain(width, height);
    }
    Dx8Caps caps;
    device_->GetDeviceCaps(&caps);
    numBlendStages_ = static_cast<int>(caps.maxTextureBlendStages);
    ZLOG(sLog, 2, u"Dx8Platform is happy; colorBits_=%d depthBits_=%d numBlendStages_=%d %a vertex processing\n",
         colorBits_, depthBits_, numBlendStages_, softwareVertexProcessing_ ? "software" : "hardware");
    // Entered last, when nothing can fail any more, so the exit handler does not meet a
    // half-opened platform.
    for (PoDx8Platform*& live : gLive) {
        if (!live) {
            live = this;
            break;
        }
    }
    return 0;
}

// Releases in the reverse order of dependence: pbuffer surfaces, swap chain, device surfaces,
// device, API object. Returns 1 when the platform was not open. The pbuffer objects survive
// without surfaces until they are released or the platform is destroyed.
int PoDx8Platform::closePlatform()
{
    if (!open_) return 1;
    ZLOG(sLog, 3, u"DX8 closePlatform()\n");
    // A saved back buffer means that a pbuffer has been the target. The window's surfaces are
    // bound again before the pbuffers lose theirs.
    if (savedBackBuffer_) makeCurrent();
    resetPbuffers();
    Release(swapChain_);
    Release(swapChainDepth_);
    releaseSurfaces();
    Release(device_);
    Release(direct3D_);
    for (PoDx8Platform*& live : gLive)
        if (live == this) live = nullptr;
    open_ = false;
    gCurrentPlatform = nullptr;
    gCurrentPbuffer = nullptr;
    ZLOG(sLog, 3, u"DX8 clearCurrentContext()\n");
    return 0;
}

// Makes the window the target. savedBackBuffer_ is non-null from the switch to a pbuffer until the
// return to the window, so without it there is no target to restore and just the records change.
void PoDx8Platform::makeCurrent()
{
    if (gCurrentPlatform == this && !gCurrentPbuffer) return;
    ZLOG(sLog, 5, u"DX8 makeCurrent(0x%08x)\n", static_cast<u32>(reinterpret_cast<uintptr_t>(this)));
    if (savedBackBuffer_ && device_) {
        // The window's depth surface is the swap chain's own when there is one, else the device's.
        // makePbufferCurrent and resetPbuffers choose in the same way.
        PiRenDx8Surface* depth = swapChainDepth_ ? swapChainDepth_ : depthSurface_;
        const Dx8Result hr = device_->SetRenderTarget(savedBackBuffer_, depth);
        if (Dx8Failed(hr)) ZLOG(sLog, 1, u"makeCurrent() restoring color surface failed; hr = 0x%x\n", Hr(hr));
    }
    Release(savedBackBuffer_);
    gCurrentPlatform = this;
    gCurrentPbuffer = nullptr;
}

void PoDx8Platform::clearCurrentContext()
{
    if (gCurrentPlatform != this) return;
    ZLOG(sLog, 3, u"DX8 clearCurrentContext()\n");
    // Emptying the records first gets past the early return in makeCurrent, which then restores
    // the window's target if one was saved and enters this platform as current again.
    gCurrentPlatform = nullptr;
    gCurrentPbuffer = nullptr;
    makeCurrent();
}

void PoDx8Platform::swapBuffers()
{
    if (!open_) return;
    // The || binds before the ?:, so the device presents either when the flag asks for it or when
    // no swap chain could be made.
    const Dx8Result hr = (flags_ & RenPlatformDx8DevicePresent) || !swapChain_ ? device_->Present() : swapChain_->Present();
    if (hr == Dx8DeviceLost) {
        // Limits the log while the device is lost: after a message the counter is 30, so the next
        // one comes with the 30th further lost present. The device is not reset here; that is
        // resetDevice's work.
        if (--lostCounter_ <= 0) {
            ZLOG(sLog, 2, u"Direct3D device lost and not available for 30 frames, waiting\n");
            lostCounter_ = 30;
        }
    }
}

// The surface comes with a reference that the caller must release or hand on. Null on failure.
PiRenDx8Surface* PoDx8Platform::windowBackBuffer()
{
    PiRenDx8Surface* surface = nullptr;
    const Dx8Result hr = swapChain_ ? swapChain_->GetBackBuffer(0, &surface) : device_->GetBackBuffer(0, &surface);
    return Dx8Failed(hr) ? nullptr : surface;
}

// Makes a swap chain and a depth surface of the given size and binds them. Both members are
// overwritten, so the old objects must have been released before, as resizeBuffers does. The size
// is recorded first and unclamped, so a repeated resize to the same size returns early even if
// creation failed.
void PoDx8Platform::resetSwapChain(int width, int height)
{
    swapChainWidth_ = width;
    swapChainHeight_ = height;
    Dx8PresentParameters parameters = presentParameters_;
    parameters.backBufferWidth = static_cast<u32>(std::max(width, 1));
    parameters.backBufferHeight = static_cast<u32>(std::max(height, 1));
    Dx8Result hr = device_->CreateAdditionalSwapChain(&parameters, &swapChain_);
    if (Dx8Failed(hr)) {
        swapChain_ = nullptr;
        ZLOG(sLog, 1, u"Dx8Platform::resetSwapChain() can't create DirectX swap chain, error = 0x%08x\n", Hr(hr));
        return;
    }
    hr = device_->CreateDepthStencilSurface(parameters.backBufferWidth, parameters.backBufferHeight,
                                            presentParameters_.autoDepthStencilFormat, 0, &swapChainDepth_);
    if (Dx8Failed(hr)) {
        swapChainDepth_ = nullptr;
        ZLOG(sLog, 1, u"Dx8Platform::resetSwapChain() can't create DirectX depth stencil surface, error = 0x%08x\n",
             Hr(hr));
    }
    PiRenDx8Surface* back = nullptr;
    hr = swapChain_->GetBackBuffer(0, &back);
    if (Dx8Failed(hr)) {
        ZLOG(sLog, 1, u"Dx8Platform::resetSwapChain() failed to get swapchain backbuffer hr=0x%x\n", Hr(hr));
        return;
    }
    if (gCurrentPlatform == this && gCurrentPbuffer) {
        Release(savedBackBuffer_);
        // While a pbuffer is current the new back buffer is not bound but stored for makeCurrent
        // to bind later. The member takes over the reference, hence no Release on this path.
        savedBackBuffer_ = back;
        return;
    }
    hr = device_->SetRenderTarget(back, swapChainDepth_);
    if (Dx8Failed(hr)) ZLOG(sLog, 1, u"resetSwapChain() restoring device original surfaces failed; hr = 0x%x\n", Hr(hr));
    // The device holds its own reference to a bound render target, so the one from GetBackBuffer
    // can go.
    back->Release();
}

// Binds the device's own surfaces before releasing the swap chain's, so that the device no longer
// holds references to the buffers being given up.
void PoDx8Platform::resizeBuffers()
{
    const Dx8Result hr = device_->SetRenderTarget(backBuffer_, depthSurface_);
    if (Dx8Failed(hr))
        ZLOG(sLog, 1, u"Dx8Platform::resizeBuffers() restoring device original surfaces failed; hr = 0x%x\n", Hr(hr));
    Release(swapChainDepth_);
    Release(swapChain_);
}

void PoDx8Platform::resize(int width, int height)
{
    if (!open_ || (flags_ & RenPlatformDx8DevicePresent)) return;
    if (width == swapChainWidth_ && height == swapChainHeight_) return;
    resizeBuffers();
    resetSwapChain(width, height);
}

PixRenPbuffer* PoDx8Platform::makePbuffer(int width, int height)
{
    ZLOG(sLog, 3, u"DX8 makePbuffer( %d, %d )\n", width, height);
    if (!open_ || width <= 0 || height <= 0) return nullptr;
    Dx8Pbuffer* pbuffer = ZAMTA_NEW_TAG("Dx8Pbuffer", SystemNew, false) Dx8Pbuffer(this, width, height);
    // Listed before create is tried, so that a failed pbuffer leaves by the same way as any other:
    // release, destructor, removePbuffer.
    pbuffers_.push_back(pbuffer);
    if (!pbuffer->create()) {
        ZLOG(sLog, 1, u"PoDx8Platform::makePbuffer( %d, %d ) failed\n", width, height);
        pbuffer->release();
        return nullptr;
    }
    return pbuffer;
}

// Called from the pbuffer's destructor while its surface still exists. A lock on it is undone and
// the window becomes the target, so that neither keeps pointing at the deleted object.
void PoDx8Platform::removePbuffer(Dx8Pbuffer* pbuffer)
{
    pbuffers_.erase(std::remove(pbuffers_.begin(), pbuffers_.end(), pbuffer), pbuffers_.end());
    if (lockedPbuffer_ == pbuffer) unlock();
    if (gCurrentPbuffer == pbuffer) makeCurrent();
}

// Returns 0 on success. Pbuffers have no depth surface of their own: the window's stays bound, so
// drawing into a pbuffer with depth writes changes the window's depth values too.
int PoDx8Platform::makePbufferCurrent(Dx8Pbuffer* pbuffer)
{
    ZLOG(sLog, 5, u"DX8 makeCurrent(0x%08x,0x%08x)\n", static_cast<u32>(reinterpret_cast<uintptr_t>(this)),
         static_cast<u32>(reinterpret_cast<uintptr_t>(pbuffer)));
    if (!open_) return 1;
    // Saved on leaving the window and kept when going from one pbuffer straight to another, so it
    // refers to the window's buffer and not to a pbuffer.
    if (!savedBackBuffer_) {
        savedBackBuffer_ = windowBackBuffer();
        if (!savedBackBuffer_) {
            ZLOG(sLog, 1, u"Dx8Platform::makeCurrent() on pbuffer failed GetBackBuffer() hr=0x%x\n", Hr(Dx8Fail));
            return 1;
        }
    }
    PiRenDx8Surface* depth = swapChainDepth_ ? swapChainDepth_ : depthSurface_;
    const Dx8Result hr = device_->SetRenderTarget(pbuffer->surface(), depth);
    if (Dx8Failed(hr)) {
        ZLOG(sLog, 1, u"Dx8Platform::makeCurrent() on pbuffer failed SetRenderTarget() hr=0x%x\n", Hr(hr));
        Release(savedBackBuffer_);
        return 1;
    }
    gCurrentPlatform = this;
    gCurrentPbuffer = pbuffer;
    return 0;
}

// Strips the pbuffers of everything that belongs to the device but keeps the objects. Direct3D 8
// refuses Reset while such render targets exist, so this has to run before it. The lock goes first
// because it holds a further reference to a surface.
void PoDx8Platform::resetPbuffers()
{
    if (locked_) unlock();
    if (gCurrentPlatform == this && gCurrentPbuffer && savedBackBuffer_ && device_) {
        PiRenDx8Surface* depth = swapChainDepth_ ? swapChainDepth_ : depthSurface_;
        const Dx8Result hr = device_->SetRenderTarget(savedBackBuffer_, depth);
        if (Dx8Failed(hr)) ZLOG(sLog, 1, u"Dx8Platform::resetPbuffers(): failed restoring color surface 0x%x\n", Hr(hr));
        gCurrentPbuffer = nullptr;
    }
    Release(savedBackBuffer_);
    for (Dx8Pbuffer* pbuffer : pbuffers_) pbuffer->dropSurface();
}

// Maps a pbuffer, or the window's back buffer when pbuffer is null, for reading. One lock at a
// time: a second call returns 1 until unlock. The pixels are valid up to that unlock, rows are
// pitch bytes apart, and each output pointer may be null. A pbuffer whose surface was dropped is
// refused and not recreated.
int PoDx8Platform::lock(Dx8Pbuffer* pbuffer, u8** pixels, int* pitch, int* bitsPerPixel)
{
    if (locked_ || !open_) return 1;
    PiRenDx8Surface* surface = nullptr;
    if (pbuffer) {
        surface = pbuffer->surface();
        if (!surface) return 1;
        // Evens out the two cases: GetBackBuffer hands over a reference, surface() is balanced by
        // this one, and unlock can release exactly one either way.
        surface->AddRef();
    } else {
        const Dx8Result hr = swapChain_ ? swapChain_->GetBackBuffer(0, &surface) : device_->GetBackBuffer(0, &surface);
        if (Dx8Failed(hr)) {
            ZLOG(sLog, 1, u"PoDx8Platform::lock() Failed getting backbuffer: hr=0x%x\n", Hr(hr));
            return 1;
        }
    }
    Dx8LockedRect locked;
    const Dx8Result hr = surface->LockRect(&locked, nullptr, Dx8LockReadOnly);
    if (Dx8Failed(hr)) {
        ZLOG(sLog, 1, u"Dx8Platform::lock( pbuf 0x%x ) failed hr=0x%x\n",
             static_cast<u32>(reinterpret_cast<uintptr_t>(pbuffer)), Hr(hr));
        surface->Release();
        return 1;
    }
    locked_ = true;
    lockedPbuffer_ = pbuffer;
    lockedSurface_ = surface;
    if (pixels) *pixels = static_cast<u8*>(locked.bits);
    if (pitch) *pitch = locked.pitch;
    // Holds for pbuffers too, since Dx8Pbuffer::create uses the back buffer's format.
    if (bitsPerPixel) *bitsPerPixel = Dx8FormatBits(backBufferDesc_.format);
    return 0;
}

void PoDx8Platform::unlock()
{
    if (!locked_) return;
    const Dx8Result hr = lockedSurface_->UnlockRect();
    if (Dx8Failed(hr))
        ZLOG(sLog, 1, u"Dx8Platform::unlock() with pbuf 0x%x backBuf 0x%x failed hr=0x%x\n",
             static_cast<u32>(reinterpret_cast<uintptr_t>(lockedPbuffer_)),
             static_cast<u32>(reinterpret_cast<uintptr_t>(lockedSurface_)), Hr(hr));
    Release(lockedSurface_);
    lockedPbuffer_ = nullptr;
    locked_ = false;
}

// Resets the device in place, for instance after a display mode change. Everything that refers to
// device memory goes first: pbuffer surfaces, swap chain, then the device's back buffer and depth
// surface, since Reset fails while any of them is still held. Formats are chosen again because the
// desktop's may differ now. Afterwards the surfaces and the swap chain are built as in
// openPlatform.
void PoDx8Platform::resetDevice()
{
    if (!open_) return;
    resetPbuffers();
    if (!(flags_ & RenPlatformDx8DevicePresent)) resizeBuffers();
    if (!chooseFormats()) {
        ZLOG(sLog, 1, u"Could not reestablish device pixel format - aborting");
        OsDialogProvider()->show("DirectX", "Could not reestablish device pixel format - aborting", OsDialogButtons::Ok);
        std::exit(1);
    }
    releaseSurfaces();
    backBufferSize();
    Dx8Result hr = device_->Reset(&presentParameters_);
    if (Dx8Failed(hr)) ZLOG(sLog, 1, u"Reset() failed; hr = 0x%x\n", Hr(hr));
    if (fetchSurfaces()) return;
    if (!(flags_ & RenPlatformDx8DevicePresent)) {
        int width = 0;
        int height = 0;
        if (gSource && gSource->clientSize) gSource->clientSize(window_, &width, &height);
        resetSwapChain(width, height);
    }
    device_->BeginScene();
    // Clears the new buffers to opaque black and presents them once, so that the window does not
    // show undefined contents until the next frame.
    device_->Clear(0, nullptr, Dx8ClearTarget | Dx8ClearZBuffer | Dx8ClearStencil, 0xFF000000, 0.0f, 0);
    device_->EndScene();
    hr = swapChain_ ? swapChain_->Present() : device_->Present();
    (void)hr;
}

// Null when the platform is closed or the source cannot make cores. The environment is noted even
// then, and system may be null here.
PixRenderCore* PoDx8Platform::makeRenderCore(PixRenderSystem* system)
{
    environment_ = system ? system->environment() : nullptr;
    if (!open_ || !gSource || !gSource->makeCore) return nullptr;
    renderCore_ = gSource->makeCore(this, device_, system);
    return renderCore_;
}

// Appends as much of suffix as fits; size counts characters including the terminator. With "Zam"
// and " (DX8)", size 10 gives the full "Zam (DX8)", while size 8 stops at length 7 and gives "Zam
// (DX".
void RenAppendPlatformName(WChar* buffer, int size, const WChar* suffix)
{
    if (!buffer || size <= 0) return;
    int length = 0;
    while (length < size && buffer[length]) ++length;
    if (length == size) return;  // not terminated: left alone
    for (int i = 0; suffix[i] && length + 1 < size; ++i) buffer[length++] = suffix[i];
    buffer[length] = 0;
}

void PoDx8Platform::appendName(WChar* buffer, int size)
{
    RenAppendPlatformName(buffer, size, u" (DX8)");
}

Dx8Pbuffer::~Dx8Pbuffer()
{
    // Before dropSurface, because removePbuffer may have to unlock this surface or replace it as
    // render target. It also means that the platform must outlive its pbuffers, which its
    // destructor ensures by releasing them.
    platform_->removePbuffer(this);
    dropSurface();
}

bool Dx8Pbuffer::create()
{
    PiRenDx8Device* device = platform_->device();
    if (!device) return false;
    // Uses the window's back buffer format, which lock relies on for the bits per pixel, no
    // multisampling, and a lockable surface so that lock can map it.
    const Dx8Result hr = device->CreateRenderTarget(static_cast<u32>(width_), static_cast<u32>(height_),
                                                    platform_->presentParameters().backBufferFormat, 0, true, &surface_);
    if (Dx8Failed(hr)) {
        surface_ = nullptr;
        ZLOG(sLog, 1, u"Dx8Pbuffer::create( %d, %d ): failed color buffer with hr=0x%x\n", width_, height_, Hr(hr));
        return false;
    }
    return true;
}

void Dx8Pbuffer::dropSurface()
{
    Release(surface_);
}

int Dx8Pbuffer::makeTarget()
{
    // After a device reset or a reopen the surface is missing and is made here, on first use. Its
    // earlier contents are gone, so the caller has to draw it afresh.
    if (!surface_ && !create()) return 1;
    return platform_->makePbufferCurrent(this);
}

void Dx8Pbuffer::release()
{
    delete this;
}
