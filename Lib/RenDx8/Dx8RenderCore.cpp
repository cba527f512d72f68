/*
 * Draws through a Direct3D 8 device while sending it as few state changes as possible. State
 * setters edit a pending state; a draw hands that state, or a material pass, to applyState, which
 * sends what differs from the last one applied, and then sets streams, shader and primitive.
 * Operation must be started before frames, since that attaches the buffer policy and assembles the
 * shaders. Frame start also recovers a lost device. The caches mirror the device, so whatever
 * resets it must mark them unknown, or needed calls would be skipped.
 */
#include "RenDx8/Dx8RenderCore.h"

#include "Fid/Fid.h"
#include "Gra/GraImageFile.h"
#include "Gra/Graster.h"
#include "LogApi/Log.h"
#include "Ren/PixMaterial.h"
#include "Ren/RenBuiltInMesh.h"
#include "Ren/RenVbuf.h"
#include "Ren/RenVertexFormat.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/StringId.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

namespace {

LogFacilityHandle sLog(u"Graphics");

Dx8ScreenshotSaver gSaver = &GraSaveGraster;

// The operating cores, for the exit hook.
constexpr int kMaxCores = 10;
// A core that finds all ten slots taken still operates, but it is not listed and the exit hook
// passes it by.
Dx8RenderCore* gCores[kMaxCores] = {};
bool gExitHookInstalled = false;

void ExitHook()
{
    Dx8RunCoreExitHook();
}
// Read each time shaders are assembled, so a newly set assembler takes effect at the next start of
// operation or device reset.
PiRenDx8ShaderAssembler* gAssembler = nullptr;

// Device state values.
constexpr u32 kCmpLessEqual = 4, kCmpGreater = 5, kCmpNotEqual = 6, kCmpGreaterEqual = 7, kCmpAlways = 8;
constexpr u32 kBlendZero = 1, kBlendOne = 2, kBlendSrcAlpha = 5, kBlendInvSrcAlpha = 6, kBlendDestColor = 9;
constexpr u32 kCullNone = 1, kCullCw = 2, kCullCcw = 3;
constexpr u32 kFillWireframe = 2, kFillSolid = 3;
constexpr u32 kFogLinear = 3;
constexpr u32 kStencilKeep = 1, kStencilReplace = 3;
constexpr u32 kOpDisable = 1, kOpSelectArg1 = 2, kOpSelectArg2 = 3, kOpModulate = 4, kOpBlendTextureAlpha = 13,
              kOpBlendCurrentAlpha = 16;
constexpr u32 kArgDiffuse = 0, kArgCurrent = 1, kArgTexture = 2;
constexpr u32 kFilterPoint = 1, kFilterLinear = 2;
constexpr u32 kAddressWrap = 1, kAddressClamp = 3;

constexpr u32 kFormatPosition = RenVertexPosition;
constexpr u32 kFormatPositionTexture = RenVertexPosition | RenVertexTexCoord0;
constexpr u32 kFormatPositionNormalTexture = RenVertexPosition | RenVertexNormal | RenVertexTexCoord0;
constexpr int kImmediateVertices = 128;

// The index is also the number of the immediate buffer: 0 holds positions, 1 adds texture
// coordinates, 2 adds normals as well.
const u32 kImmediateStrides[3] = {12, 20, 32};

// Holds the widest layout; PackVertices leaves out the parts that the chosen format lacks.
struct Vertex
{
    float p[3];
    float n[3];
    float t[2];
};

// Fills count vertices of the format (12, 20 or 32 bytes) into out.
int PackVertices(const Vertex* vertices, int count, u32 format, float* out)
{
    // Parts are written in the order position, normal, texture coordinates. The result counts
    // floats, not bytes: four full vertices give 4 x 8 = 32.
    int n = 0;
    for (int i = 0; i < count; ++i) {
        for (float f : vertices[i].p) out[n++] = f;
        if (format & RenVertexNormal)
            for (float f : vertices[i].n) out[n++] = f;
        if (format & RenVertexTexCoord0)
            for (float f : vertices[i].t) out[n++] = f;
    }
    return n;
}

}  // namespace

void Dx8SetScreenshotSaver(Dx8ScreenshotSaver saver)
{
    // A null saver brings the default back, so saveScreenshot can call through the pointer without
    // a test.
    gSaver = saver ? saver : &GraSaveGraster;
}

void Dx8SetShaderAssembler(PiRenDx8ShaderAssembler* assembler)
{
    gAssembler = assembler;
}

void Dx8RunCoreExitHook()
{
    for (Dx8RenderCore*& slot : gCores) {
        Dx8RenderCore* core = slot;
        // The slot is emptied before the core is touched, so a second run of the hook finds
        // nothing left to do.
        slot = nullptr;
        if (!core) continue;
        // Textures go first, while the core that owns their factory still exists; the change of
        // run mode follows.
        static_cast<Dx8TextureFactory*>(core->textureFactory())->deleteAll();
        core->setRunMode(RunModeReboot);
    }
}

// The core returned knows its platform and device but is not operating yet; startOperating has
// still to attach the policy and assemble the shaders.
PixRenderCore* Dx8MakeRenderCore(PoDx8Platform* platform, PiRenDx8Device* device, PixRenderSystem*)
{
    Dx8RenderCore* core = ZAMTA_NEW_TAG("Dx8RenderCore", SystemNew, false) Dx8RenderCore;
    core->attachPlatform(platform);
    core->setDirect3DDevice(device, platform);
    return core;
}

Dx8RenderCore::Dx8RenderCore()
{
    modelView_.setIdentity();
    textures_.setDomainOwner(this);
    // Filling the caches with a value that stands for unknown makes the first setting of each
    // state reach the device.
    for (u32& v : renderStates_) v = Dx8UnknownState;
    for (auto& stage : stageStates_)
        for (u32& v : stage) v = Dx8UnknownState;
    applied_.flags = RenStateUnknown;
    for (int i = 0; i < 3; ++i) immediate_[i].stride = static_cast<int>(kImmediateStrides[i]);
}

Dx8RenderCore::~Dx8RenderCore()
{
    // The exit hook walks this table, so a destroyed core must not remain in it.
    std::replace(std::begin(gCores), std::end(gCores), this, static_cast<Dx8RenderCore*>(nullptr));
    for (Immediate& im : immediate_)
        if (im.buffer) im.buffer->Release();
    if (device_) shaders_.freeShaders(device_);
}

void Dx8RenderCore::setDirect3DDevice(PiRenDx8Device* device, PoDx8Platform* platform)
{
    device_ = device;
    Dx8Caps caps;
    if (device_) device_->GetDeviceCaps(&caps);
    ZLOG(sLog, 3, u"Dx8RenderCore::setDirect3DDevice(): Pixel shader version %d.%d detected; using %s lighting.\n",
         Dx8ShaderMajor(caps.pixelShaderVersion), Dx8ShaderMinor(caps.pixelShaderVersion), "vertex");
    ZLOG(sLog, 3, u"Dx8RenderCore::setDirect3DDevice(): %s bloom rendering.\n", "Not using");
    platform_ = platform;
    textures_.setDevice(device);
    // Before the first start there is no policy yet; startOperating hands it the device when it
    // makes one.
    if (policy_) policy_->setDevice(device);
}

void Dx8RenderCore::attachPlatform(PoDx8Platform* platform)
{
    platform_ = platform;
    if (platform_) platform_->makeCurrent();
    ZLOG(sLog, 3, u"Zamta(TM) DirectX %d Renderer:\n", 8);
}

// --- operating -----------------------------------------------------------------------------

void Dx8RenderCore::startOperating()
{
    ZLOG(sLog, 3, u"Dx8RenderCore::startOperating()\n");
    if (!gExitHookInstalled) {
        gExitHookInstalled = true;
        std::atexit(&ExitHook);
    }
    // A core that is started again without having left the table is not entered twice.
    if (std::find(std::begin(gCores), std::end(gCores), this) == std::end(gCores)) {
        Dx8RenderCore** free = std::find(std::begin(gCores), std::end(gCores), nullptr);
        if (free != std::end(gCores)) *free = this;
    }
    pending_.flags |= RenStateDepthCompare | RenStateDepthWrite;
    target_ = nullptr;
    screenshot_.clear();
    // The policy outlives a stop, which merely detaches it, so a restart reuses it and needs only
    // the attach below.
    if (!policy_) {
        ZLOG(sLog, 3, u"Choosing VbufAllocationPolicyDx8\n");
        policy_ = std::make_unique<VbufAllocationPolicyDx8>();
        policy_->setDevice(device_);
    }
    policy_->attach(this);
    shaders_.assemble(gAssembler);
    // With the fixed-function shader set and the remembered handle dropped, the first draw has to
    // select its shader afresh, and the tables are marked changed so they are sent again.
    if (device_) device_->SetVertexShader(Dx8FixedFunctionPosition);
    shaders_.forgetCurrentHandle();
    shaders_.forgetFrameTables();
    shaders_.markAllChanged();
    currentViewport_ = viewports_.empty() ? nullptr : &viewports_.front();
    if (device_) {
        device_->SetStreamSource(0, nullptr, 0);
        device_->SetStreamSource(1, nullptr, 0);
        device_->SetIndices(nullptr, 0);
    }
    stream_[0] = stream_[1] = nullptr;
    indices_ = nullptr;
    // The streams were just set to null on the device and in the cache, so the two agree and
    // comparisons can be trusted from the first draw on.
    streamsKnown_ = true;
    restoreDeviceObjects();
}

void Dx8RenderCore::stopOperating()
{
    ZLOG(sLog, 3, u"Dx8RenderCore::stopOperating()\n");
    if (device_) device_->SetVertexShader(Dx8FixedFunctionPosition);
    shaders_.forgetCurrentHandle();
    // Purging attaches the policy again after detaching it, so the policy is still in place while
    // the meshes below are released; the detach at the end is the final one.
    purgeForReset();
    shaders_.freeShaders(device_);
    std::replace(std::begin(gCores), std::end(gCores), this, static_cast<Dx8RenderCore*>(nullptr));
    if (pbuffer_) pbuffer_->release();
    pbuffer_ = nullptr;
    for (PixRenBbuf** mesh : {&diskMesh_, &sphereMesh_}) {
        if (*mesh) (*mesh)->release();
        *mesh = nullptr;
    }
    if (policy_) policy_->detach();
}

// Forgets the device without releasing it. setDirect3DDevice has to supply one before the core can
// draw again.
void Dx8RenderCore::clearConfiguredState()
{
    ZLOG(sLog, 3, u"Dx8RenderCore::clearConfiguredState()\n");
    fogStart_ = fogEnd_ = 0.0f;
    device_ = nullptr;
    vbufFactory_ = nullptr;
    cameraPosition_ = Triple(0, 0, 0);
    cameraOrientation_ = FastOri::identity();
    fieldOfView_ = 45.0;
    orthoWidth_ = 0.0;
    platformWidth_ = platformHeight_ = 0;
    offscreen_ = depthReadback_ = inScene_ = false;
    target_ = nullptr;
    for (LightDesc& light : lights_) {
        light = LightDesc();
        light.constantAttenuation = 0.0;
    }
}

// Skips the device when the cached value already matches, so device state changed by any other
// route must be noted in renderStates_ too. device_ must not be null here.
void Dx8RenderCore::setRenderState(u32 state, u32 value)
{
    if (renderStates_[state & 0xFF] == value) return;
    renderStates_[state & 0xFF] = value;
    device_->SetRenderState(state, value);
}

// The same filter for texture stages, with one cache row for each stage and the type masked to the
// row's 32 entries.
void Dx8RenderCore::setStageState(u32 stage, u32 type, u32 value)
{
    if (stageStates_[stage][type & 31] == value) return;
    stageStates_[stage][type & 31] = value;
    device_->SetTextureStageState(stage, type, value);
}

void Dx8RenderCore::restoreDeviceObjects()
{
    if (!device_) return;
    // A new or reset device has lost its settings, so each cache is marked unknown; a stale entry
    // would suppress a call the device needs.
    applied_.flags = RenStateUnknown;
    for (u32& v : renderStates_) v = Dx8UnknownState;
    for (auto& stage : stageStates_)
        for (u32& v : stage) v = Dx8UnknownState;
    stageTextureKnown_[0] = stageTextureKnown_[1] = false;
    stageSampler_[0] = stageSampler_[1] = 0xFF;
    lightingOff_ = false;
    // Where the stencil test is on, a pixel passes while its stencil bit is not 1 and then has it
    // set to 1. Overlapping geometry therefore touches a pixel once until the stencil is cleared.
    const u32 stencil[][2] = {{Dx8RsStencilFail, kStencilKeep},  {Dx8RsStencilZFail, kStencilKeep},
                              {Dx8RsStencilPass, kStencilReplace}, {Dx8RsStencilFunc, kCmpNotEqual},
                              {Dx8RsStencilRef, 1},               {Dx8RsStencilMask, 1},
                              {Dx8RsStencilWriteMask, 1}};
    for (const auto& s : stencil) {
        // These go to the device directly so that a failure can be logged, which means the cache
        // has to be updated by hand.
        renderStates_[s[0]] = s[1];
        const Dx8Result hr = device_->SetRenderState(s[0], s[1]);
        if (Dx8Failed(hr)) ZLOG(sLog, 3, u"SetRenderState(%d, %d) failed: hr = 0x%x\n", s[0], s[1], static_cast<u32>(hr));
    }
    if (currentViewport_) {
        // Marking the viewport as new makes setViewport skip its size comparison, so it sends the
        // viewport without resizing the platform or asking for another reset.
        currentViewport_->isNew = true;
        setViewport(currentViewport_->x, currentViewport_->y, currentViewport_->width, currentViewport_->height);
    }
    for (Immediate& im : immediate_) {
        // Buffers that already exist are kept; purgeForReset nulls those that a reset would
        // invalidate.
        if (im.buffer) continue;
        // Dynamic and write-only memory in the default pool suits the no-overwrite and discard
        // locks of drawImmediate, but it has to be released before a reset.
        const Dx8Result hr = device_->CreateVertexBuffer(static_cast<u32>(im.stride * kImmediateVertices),
                                                         Dx8UsageDynamic | Dx8UsageWriteOnly, 0, Dx8PoolDefault,
                                                         &im.buffer);
        if (Dx8Failed(hr)) im.buffer = nullptr;
        im.cursor = 0;
    }
    // Whether three-stage blending works must be asked anew of the restored device.
    litDetailChecked_ = false;
}

// Direct3D 8 refuses a reset while default-pool resources exist, so they are dropped here: device
// shaders, the pbuffer, the immediate buffers and what the policy holds. Managed textures stay,
// and restoreDeviceObjects rebuilds the immediate buffers afterwards.
void Dx8RenderCore::purgeForReset()
{
    ZLOG(sLog, 3, u"Dx8RenderCore::purgeAllResourcesInPreparationForReset()\n");
    if (!device_) return;
    device_->SetVertexShader(Dx8FixedFunctionPosition);
    shaders_.forgetCurrentHandle();
    shaders_.forgetFrameTables();
    shaders_.deleteDeviceShaders(device_);
    if (pbuffer_) pbuffer_->release();
    pbuffer_ = nullptr;
    if (policy_) {
        // The attach follows the detach at once, so the policy lets go of its old state and is
        // ready for draws after the reset.
        policy_->detach();
        policy_->attach(this);
    }
    shaders_.markAllChanged();
    for (Immediate& im : immediate_) {
        if (im.buffer) im.buffer->Release();
        im.buffer = nullptr;
    }
    forgetStreams();
}

void Dx8RenderCore::forgetStreams()
{
    stream_[0] = stream_[1] = nullptr;
    indices_ = nullptr;
    // Null pointers alone would not do: a draw without a second stream asks for null, would match
    // the cache and skip the call.
    streamsKnown_ = false;
}

// --- frames --------------------------------------------------------------------------------

bool Dx8RenderCore::frameStart()
{
    if (!device_) return false;
    const Dx8Result hr = device_->TestCooperativeLevel();
    // setViewport sets this flag when the window's size has changed on a platform that presents
    // through the device, so a healthy device may be reset here as well.
    const bool resetAsked = currentViewport_ && currentViewport_->needsReset;
    if (Dx8Failed(hr) || resetAsked) {
        purgeForReset();
        // DeviceNotReset means that a reset may now be tried. With any other failure, and no reset
        // asked for, the frame is given up and a later one tests the device again.
        if (Dx8Failed(hr) && hr != Dx8DeviceNotReset && !resetAsked) return false;
        shaders_.freeShaders(device_);
        // Cleared before restoreDeviceObjects runs, because setViewport does not send the viewport
        // while a reset is still pending.
        if (currentViewport_) currentViewport_->needsReset = false;
        if (platform_) platform_->resetDevice();
        shaders_.assemble(gAssembler);
        restoreDeviceObjects();
    }
    device_->BeginScene();
    // Lights are turned into view space with the camera as it stands now, so the camera has to be
    // set before the frame starts.
    applyLights();
    // Blend, alpha test, culling, depth, fog and colour go back to their defaults with each frame.
    // Textures, combine settings, lighting and wireframe carry over from the last one.
    pending_.flags &= ~(RenStateCullOtherWinding | RenStateAlphaTest | RenStateAlphaBlend | RenStateMultiplyBlend |
                        RenStateAdditiveBlend | RenStatePremultipliedBlend | RenStateLinearFog);
    pending_.flags |= RenStateCullBackFaces | RenStateDepthCompare | RenStateDepthWrite;
    pending_.color = 0xFFFFFFFF;
    fogColor_ = 0xFFFFFFFF;
    fogStart_ = 1.0f;
    fogEnd_ = 1000.0f;
    inScene_ = true;
    return true;
}

bool Dx8RenderCore::beginFrame()
{
    if (platform_) platform_->makeCurrent();
    return frameStart();
}

// Returns 0 when drawing may begin and 1 on failure. The target is filled by endFrame, so its
// descriptor and pixels must stay valid until then.
int Dx8RenderCore::beginFrameToTarget(GrasterDesc* target, int readbackMode, bool allowFallback)
{
    if (!target || !platform_) return 1;
    if (platform_->allowPbuffers()) {
        // A pbuffer at least as large as the target is used again; a new one is made when it is
        // missing, too small or no longer valid.
        if (!pbuffer_ || pbuffer_->width() < target->width || pbuffer_->height() < target->height || !pbuffer_->isValid()) {
            if (pbuffer_) pbuffer_->release();
            pbuffer_ = static_cast<Dx8Pbuffer*>(platform_->makePbuffer(target->width, target->height));
        }
        // An invalid pbuffer gets one chance to be re-established through makeTarget before the
        // frame is refused.
        if (!pbuffer_ || pbuffer_->width() < target->width || pbuffer_->height() < target->height ||
            (!pbuffer_->isValid() && pbuffer_->makeTarget() != 0)) {
            ZLOG(sLog, 3, u"pBuffer is not valid after re-establishing it -- please reboot computer!\n");
            return 1;
        }
        if (pbuffer_->makeTarget() != 0) return 1;
        offscreen_ = true;
    } else if (!allowFallback) {
        return 1;
    } else {
        // Without pbuffers the frame is drawn into the window's own surface, and endFrame reads it
        // back from there since offscreen_ stays false.
        platform_->makeCurrent();
    }
    target_ = target;
    targetWidth_ = target->width;
    targetHeight_ = target->height;
    readbackMode_ = readbackMode;
    depthReadback_ = readbackMode == RenReadbackDepth;
    // The projection is computed from the viewport's size, so it is written again for the new
    // surface, and the shader tables are sent afresh.
    shaders_.markAllChanged();
    writeProjection();
    return frameStart() ? 0 : 1;
}

void Dx8RenderCore::endFrame()
{
    if (device_) device_->EndScene();
    inScene_ = false;
    // Remembered before offscreen_ is cleared below, because the read-back has to know which
    // surface holds the picture.
    Dx8Pbuffer* drawnInto = offscreen_ ? pbuffer_ : nullptr;
    if (offscreen_) {
        if (platform_) platform_->makeCurrent();
        offscreen_ = false;
        shaders_.markAllChanged();
        applied_.flags = RenStateUnknown;
        // Runs while target_ is still set; the test limits the rewrite to frames drawn for a
        // target.
        if (target_) writeProjection();
    }
    RenFlushReleasedBuffers();
    if (target_) readBack(target_, drawnInto, targetWidth_, targetHeight_);
    target_ = nullptr;
    depthReadback_ = false;
    // A screenshot shows the window, so a request that arrives during an offscreen frame stays
    // pending until a window frame ends.
    if (!drawnInto && !screenshot_.empty()) saveScreenshot();
}

// Ends a frame without reading back or saving. The scene is closed only if one was begun, so this
// also serves a frame that failed to start.
void Dx8RenderCore::abortFrame()
{
    if (device_ && inScene_) device_->EndScene();
    inScene_ = false;
    if (offscreen_ && platform_) platform_->makeCurrent();
    offscreen_ = false;
    target_ = nullptr;
    RenFlushReleasedBuffers();
}

void Dx8RenderCore::swapBuffers()
{
    if (platform_) platform_->swapBuffers();
}

void Dx8RenderCore::readBack(GrasterDesc* target, Dx8Pbuffer* pbuffer, int width, int height)
{
    if (!platform_ || !target->data) return;
    u8* pixels = nullptr;
    int pitch = 0;
    int bits = 0;
    // A null pbuffer asks for the window's surface. When the lock fails the target keeps its old
    // contents, and no unlock is due.
    if (platform_->lock(pbuffer, &pixels, &pitch, &bits) != 0) return;
    const int rows = std::min(height, target->height);
    const int columns = std::min(width, target->width);
    for (int y = 0; y < rows; ++y) {
        const u8* src = pixels + static_cast<ptrdiff_t>(y) * pitch;
        u8* dst = target->row(y);
        if (bits == 16) {
            // 16-bit surfaces are copied as they are, two bytes a pixel, and the target's stride
            // caps the length so a row cannot spill into the next.
            std::memcpy(dst, src, static_cast<size_t>(std::min(columns * 2, target->stride)));
        } else if (target->format == GraFormatRgba) {
            for (int x = 0; x < columns; ++x) {
                // The surface stores B, G, R, A and the raster wants R, G, B, A, so bytes 0 and 2
                // change places.
                dst[4 * x + 0] = src[4 * x + 2];
                dst[4 * x + 1] = src[4 * x + 1];
                dst[4 * x + 2] = src[4 * x + 0];
                dst[4 * x + 3] = src[4 * x + 3];
            }
        } else if (target->bytesPerPixel == 2) {
            for (int x = 0; x < columns; ++x) {
                // Packs five bits of each colour above an alpha bit that is always 1. Red 255,
                // green 128, blue 0 gives 0xF800 | 0x0400 | 0 | 1 = 0xFC01.
                const u16 v = static_cast<u16>((src[4 * x + 2] >> 3) << 11 | (src[4 * x + 1] >> 3) << 6 |
                                               (src[4 * x + 0] >> 3) << 1 | 1);
                dst[2 * x] = static_cast<u8>(v);
                dst[2 * x + 1] = static_cast<u8>(v >> 8);
            }
        }
    }
    platform_->unlock();
}

void Dx8RenderCore::saveScreenshot()
{
    const std::u16string name = screenshot_;
    // The request is cleared before the attempt, so a save that fails is not tried again at each
    // frame.
    screenshot_.clear();
    const int width = std::max(viewportWidth(), 1);
    const int height = std::max(viewportHeight(), 1);
    PoGraster* raster = NewGraster(width, height, GraFormatRgba, StringId(u"unsigned char[currentViewport_->viewPortWidth_*4*currentViewport_->viewPortHeight_]"));
    bool ok = false;
    if (raster && platform_) {
        u8* pixels = nullptr;
        int pitch = 0, bits = 0;
        // readBack reports no failure, so a trial lock finds out first whether the surface can be
        // read. It is released at once because readBack takes its own lock.
        if (platform_->lock(nullptr, &pixels, &pitch, &bits) == 0) {
            platform_->unlock();
            readBack(&raster->desc(), nullptr, width, height);
            ZLOG(sLog, 4, u"Saving requested screenshot: %s\n", name.c_str());
            ok = gSaver(raster, name.c_str(), false, 70);
        }
    }
    if (!ok) ZLOG(sLog, 2, u"Could not save screen shot to file '%s'\n", name.c_str());
    ZLOG(sLog, 3, u"Screenshot saved: %s\n", name.c_str());
    if (raster) raster->deleteMe();
}

// --- lights and transforms ------------------------------------------------------------------

void Dx8RenderCore::applyLights()
{
    // Light 0 is the directional one; lights 1 to 3 have positions. In a depth read-back all of
    // them are left out and the directional colours stay zero.
    const LightDesc& sun = lights_[0];
    float direction[3] = {0.0f, 0.0f, 1.0f};
    u32 diffuse = 0, ambient = 0;
    if (sun.enabled && !depthReadback_) {
        Triple d;
        FastOri::applyInverse(sun.direction, cameraOrientation_, &d);
        direction[0] = static_cast<float>(d.x());
        direction[1] = static_cast<float>(d.y());
        direction[2] = static_cast<float>(d.z());
        diffuse = sun.diffuse;
        ambient = sun.ambient;
    }
    shaders_.setDirectional(direction, diffuse, ambient);
    int slot = 0;
    int points = 0, spots = 0;
    if (!depthReadback_) {
        // Points take the first slots and spots the following ones, so two counts describe the
        // layout. With light 1 a spot, 2 a point and 3 a spot, the slots hold 2, 1, 3 with one
        // point and two spots.
        for (int pass = 0; pass < 2; ++pass)
            for (int i = 1; i < 4; ++i) {
                const LightDesc& light = lights_[i];
                // A cutoff above 90 degrees marks a light without a cone, as in OpenGL, where 180
                // means a point light.
                const bool point = light.spotCutoff > 90.0;
                if (!light.enabled || point != (pass == 0)) continue;
                Triple position, spot;
                // The camera's position is subtracted first and its rotation undone second; the
                // other order would turn the light about the wrong centre.
                FastOri::applyInverse(Triple(light.position.x() - cameraPosition_.x(),
                                             light.position.y() - cameraPosition_.y(),
                                             light.position.z() - cameraPosition_.z()),
                                      cameraOrientation_, &position);
                FastOri::applyInverse(light.direction, cameraOrientation_, &spot);
                const float p[3] = {static_cast<float>(position.x()), static_cast<float>(position.y()),
                                    static_cast<float>(position.z())};
                const float s[3] = {point ? 0.0f : static_cast<float>(spot.x()), point ? 0.0f : static_cast<float>(spot.y()),
                                    point ? 0.0f : static_cast<float>(spot.z())};
                // Folds three coefficients into one factor of distance that agrees with the full
                // formula at distance 10: (c + 10 l + 100 q) / 10 = 0.1 c + l + 10 q.
                const float attenuation = static_cast<float>(0.1 * light.constantAttenuation + light.linearAttenuation +
                                                             10.0 * light.quadraticAttenuation);
                // The cone is passed as a cosine: a cutoff of 60 degrees becomes 0.5, and -1, the
                // cosine of 180 degrees, leaves a point light open on all sides.
                const float cone =
                    point ? -1.0f : static_cast<float>(std::cos(light.spotCutoff * 3.14159265358979323846 / 180.0));
                shaders_.setPositional(slot++, light.diffuse, p, cone, attenuation, s);
                (point ? points : spots)++;
            }
    }
    shaders_.buildFrameTables(points, spots, depthReadback_);
}

void Dx8RenderCore::getLight(int index, LightDesc* out)
{
    if (index >= 0 && index < 4 && out) *out = lights_[index];
}

void Dx8RenderCore::setLight(int index, const LightDesc* light, int)
{
    // Takes effect at the next frame start, where applyLights reads the table; a frame already
    // running keeps its lights.
    if (index >= 0 && index < 4 && light) lights_[index] = *light;
}

void Dx8RenderCore::getProjection(double* fieldOfView, float* aspect, float* nearPlane, float* farPlane)
{
    if (fieldOfView) *fieldOfView = fieldOfView_;
    if (aspect) *aspect = aspect_;
    if (nearPlane) *nearPlane = near_;
    if (farPlane) *farPlane = far_;
}

void Dx8RenderCore::writeProjection()
{
    // A field of view of zero marks an orthographic projection, so setOrthographic needs no flag
    // of its own. Both orthographic setters fill orthoBox_ before they come here.
    if (orthoRect_ || fieldOfView_ == 0.0) {
        shaders_.setOrthographic(orthoBox_[0], orthoBox_[1], orthoBox_[2], orthoBox_[3], orthoBox_[4], orthoBox_[5],
                                 viewportWidth(), viewportHeight());
        return;
    }
    const int offset = currentViewport_ && currentViewport_->offsetInUse ? currentViewport_->heightOffset : 0;
    shaders_.setPerspective(fieldOfView_, aspect_, near_, far_, viewportWidth(), viewportHeight(), offset);
}

void Dx8RenderCore::setPerspective(double verticalFieldOfView, float aspect, float nearPlane, float farPlane)
{
    fieldOfView_ = verticalFieldOfView;
    aspect_ = aspect;
    near_ = nearPlane;
    far_ = farPlane;
    orthoRect_ = false;
    writeProjection();
}

void Dx8RenderCore::setOrthographic(double width, float aspect, double nearPlane, double farPlane)
{
    fieldOfView_ = 0.0;
    orthoWidth_ = width;
    aspect_ = aspect;
    near_ = static_cast<float>(nearPlane);
    far_ = static_cast<float>(farPlane);
    // The height follows from width and aspect: width 200 at aspect 2 gives the box -100, 100,
    // -50, 50, in the order left, right, top, bottom that setOrthographicRect also uses.
    const float half = static_cast<float>(width / (aspect * 2.0));
    const float w = static_cast<float>(width / 2);
    const float box[6] = {-w, w, -half, half, near_, far_};
    std::memcpy(orthoBox_, box, sizeof box);
    orthoRect_ = false;
    writeProjection();
}

void Dx8RenderCore::setOrthographicRect(float left, float right, float top, float bottom, float nearPlane, float farPlane)
{
    const float box[6] = {left, right, top, bottom, nearPlane, farPlane};
    std::memcpy(orthoBox_, box, sizeof box);
    fieldOfView_ = 0.0;
    orthoWidth_ = right - left;
    // The box has y growing downwards, so height is bottom less top: 0 to 640 across and 0 to 480
    // down give 1.333.
    aspect_ = (right - left) / (bottom - top);
    near_ = nearPlane;
    far_ = farPlane;
    orthoRect_ = true;
    writeProjection();
}

void Dx8RenderCore::loadModelView(const Mat4Float& matrix)
{
    // A copy is kept besides the one the shaders get, so that drawScaled can start from the
    // current matrix and put it back.
    modelView_ = matrix;
    float m[4][4];
    const float* e = matrix.elements();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m[r][c] = e[r * 4 + c];
    shaders_.setModelView(m);
}

// Loads the view as the model-view matrix, so points in world coordinates can be drawn until a
// model transform replaces it. Both pointers must be valid.
void Dx8RenderCore::setCamera(const Triple* position, const FastOri* orientation)
{
    cameraPosition_ = *position;
    cameraOrientation_ = *orientation;
    FastOri inverse = *orientation;
    // Negating x, y and z of a unit quaternion gives its inverse, and the view must undo the
    // camera's rotation. An unrotated camera at 0,0,5 yields the translation 0,0,-5.
    inverse.x = -orientation->x;
    inverse.y = -orientation->y;
    inverse.z = -orientation->z;
    Triple translation;
    FastOri::applyInverse(Triple(-position->x(), -position->y(), -position->z()), *orientation, &translation);
    Mat4Float view;
    inverse.mat4Float(&view, translation, 1.0f, 1.0f, 1.0f);
    loadModelView(view);
}

// Joins model and view in one matrix from the camera stored at this moment. After setCamera, which
// loads a plain view, the transform has to be set again.
void Dx8RenderCore::setModelTransform(const RenTransform* transform)
{
    FastOri inverse = cameraOrientation_;
    inverse.x = -cameraOrientation_.x;
    inverse.y = -cameraOrientation_.y;
    inverse.z = -cameraOrientation_.z;
    FastOri orientation;
    FastOri::apply(transform->orientation, inverse, &orientation);
    Triple translation;
    // The model's place relative to the camera is turned into the camera's axes, in the way
    // applyLights places its lights.
    FastOri::applyInverse(Triple(transform->position.x() - cameraPosition_.x(),
                                 transform->position.y() - cameraPosition_.y(),
                                 transform->position.z() - cameraPosition_.z()),
                          cameraOrientation_, &translation);
    Mat4Float model;
    orientation.mat4Float(&model, translation, static_cast<float>(transform->scaleX),
                          static_cast<float>(transform->scaleY), static_cast<float>(transform->scaleZ));
    loadModelView(model);
}

void Dx8RenderCore::loadModelMatrix(const Mat4Float* matrix)
{
    if (matrix) loadModelView(*matrix);
}

void Dx8RenderCore::loadIdentityModelView()
{
    Mat4Float identity;
    identity.setIdentity();
    loadModelView(identity);
}

void Dx8RenderCore::setViewport(int x, int y, int width, int height)
{
    // The first call creates the viewport it works on; isNew then keeps that first size from being
    // taken for a change.
    if (!currentViewport_) {
        viewports_.emplace_back();
        currentViewport_ = &viewports_.back();
    }
    ViewportNode& node = *currentViewport_;
    // A sub-viewport asks for its full height less its offset: that is the same size.
    const bool sameHeight =
        height == platformHeight_ || (node.offsetInUse && height - node.heightOffset == platformHeight_);
    // With an offset of 20 in use, a requested height of 620 equals a platform height of 600,
    // since 620 - 20 = 600, and nothing is resized.
    if (!node.isNew && (width != platformWidth_ || !sameHeight)) {
        // Where the device itself presents, a new size needs a device reset, which is left to the
        // next frameStart. Other platforms are resized at once.
        if (platform_ && (platform_->flags() & RenPlatformDx8DevicePresent))
            node.needsReset = true;
        else if (platform_)
            platform_->resize(width, height);
    }
    platformWidth_ = width;
    platformHeight_ = height;
    node.x = x;
    node.y = y;
    node.width = width;
    node.height = height;
    // While a reset is pending the viewport is not sent; restoreDeviceObjects calls this method
    // again once the reset is done.
    if (!node.needsReset && device_) {
        // The device viewport starts at 0,0 whatever x and y are, and negative sizes become 0 so
        // the unsigned fields do not wrap to huge values.
        const Dx8Viewport v{0, 0, static_cast<u32>(std::max(width, 0)), static_cast<u32>(std::max(height, 0)), 0.0f, 1.0f};
        device_->SetViewport(&v);
    }
    node.isNew = false;
}

// --- state setters --------------------------------------------------------------------------

void Dx8RenderCore::enableFog(bool on)
{
    if (on)
        pending_.flags |= RenStateLinearFog;
    else
        pending_.flags &= ~RenStateLinearFog;
}

void Dx8RenderCore::setTexture(int stage, PixRenTexture* texture)
{
    if (stage == 0 || stage == 1) pending_.texture[stage] = texture;
}

void Dx8RenderCore::setBlendPreset(int preset)
{
    // Preset 4 is the opaque mode with the alpha test switched on. Numbers outside 1 to 6 leave
    // the blend as it was.
    switch (preset) {
    case 1: setBlendMode(1, false); break;
    case 2: setBlendMode(2, false); break;
    case 3: setBlendMode(3, false); break;
    case 4: setBlendMode(1, true); break;
    case 5: setBlendMode(4, false); break;
    // 6 (premultiplied) is given its meaning here rather than ignored.
    case 6: setBlendMode(5, false); break;
    default: break;
    }
}

void Dx8RenderCore::setDepthMode(int mode)
{
    // The mode works as two bits, 1 for writing and 2 for comparing, so 3 sets both. Any other
    // number leaves both off, and applyState then switches the depth buffer off.
    pending_.flags &= ~(RenStateDepthCompare | RenStateDepthWrite);
    if (mode == 1 || mode == 3) pending_.flags |= RenStateDepthWrite;
    if (mode == 2 || mode == 3) pending_.flags |= RenStateDepthCompare;
}

void Dx8RenderCore::setCullBackFaces(bool cull)
{
    // Both winding flags are cleared first, so passing false draws faces from either side.
    pending_.flags &= ~(RenStateCullOtherWinding | RenStateCullBackFaces);
    if (cull) pending_.flags |= RenStateCullBackFaces;
}

void Dx8RenderCore::setTextureTransform(const float transform[4])
{
    std::memcpy(pending_.textureTransform, transform, sizeof pending_.textureTransform);
    // The flag is what makes applyState look at the four numbers; without it the identity
    // transform is sent.
    pending_.flags |= RenStateTextureTransform;
}

void Dx8RenderCore::setLightingMode(int mode)
{
    if (mode == 1)
        pending_.flags |= RenStateLighting;
    else
        pending_.flags &= ~RenStateLighting;
}

void Dx8RenderCore::setFillMode(int mode)
{
    if (mode == 1)
        pending_.flags |= RenStateWireframe;
    else
        pending_.flags &= ~RenStateWireframe;
}

void Dx8RenderCore::setBlendMode(int mode, bool alphaTest)
{
    // The old blend flags are removed before one is set, so at most one of them holds at a time.
    // Mode 1 sets none and means opaque.
    pending_.flags &= ~(RenStateAlphaTest | RenStateAlphaBlend | RenStateMultiplyBlend | RenStateAdditiveBlend |
                        RenStatePremultipliedBlend);
    if (alphaTest) pending_.flags |= RenStateAlphaTest;
    if (mode == 2) pending_.flags |= RenStateAlphaBlend;
    if (mode == 3) pending_.flags |= RenStateMultiplyBlend;
    if (mode == 4) pending_.flags |= RenStateAdditiveBlend;
    if (mode == 5) pending_.flags |= RenStatePremultipliedBlend;
}

void Dx8RenderCore::setTextureEnvMode(int stage, u8 mode)
{
    if (stage != 0 && stage != 1) return;
    pending_.combine[stage][0] = mode;
    // Either stage is enough to switch the combine path on; it goes off again only when both
    // stages are back at mode 0.
    if (mode != 0)
        pending_.flags |= RenStateUseCombine;
    else if (pending_.combine[0][0] == 0 && pending_.combine[1][0] == 0)
        pending_.flags &= ~RenStateUseCombine;
}

void Dx8RenderCore::clearColorAndDepth(u32 rgb)
{
    // The stencil is cleared as well, so stencilled drawing may touch each pixel once more. During
    // a depth read-back the colour is forced to white and the given one ignored; otherwise alpha
    // is made opaque.
    if (device_)
        device_->Clear(0, nullptr, Dx8ClearTarget | Dx8ClearZBuffer | Dx8ClearStencil,
                       depthReadback_ ? 0xFFFFFFFFu : 0xFF000000u | rgb, 1.0f, 0);
}

void Dx8RenderCore::clearColor(u32 rgb)
{
    if (device_) device_->Clear(0, nullptr, Dx8ClearTarget, depthReadback_ ? 0xFFFFFFFFu : 0xFF000000u | rgb, 1.0f, 0);
}

void Dx8RenderCore::clearDepth()
{
    if (device_) device_->Clear(0, nullptr, Dx8ClearZBuffer | Dx8ClearStencil, 0, 1.0f, 0);
}

// --- state application ----------------------------------------------------------------------

bool Dx8RenderCore::applyState(const RenRenderState& given)
{
    if (!device_) return false;
    // A depth read-back wants only what writes depth. The false result tells the caller to skip
    // the draw, so blended overlays and the like leave no trace in it.
    if (depthReadback_ && !(given.flags & RenStateDepthWrite)) return false;
    RenRenderState state = given;
    if (depthReadback_) {
        // Textures, colours and blending are dropped for the depth pass and replaced by one plain
        // state, the same for all geometry.
        state = RenRenderState();
        state.flags = RenStateDepthCompare | RenStateDepthWrite | RenStateCullBackFaces;
    }
    const bool unknown = (applied_.flags & RenStateUnknown) != 0;
    // After a reset or a change of surface nothing is known about the device, so each group below
    // counts as changed. Otherwise the exclusive or leaves the flags that differ.
    const u32 changed = unknown ? 0xFFFFFFFFu : state.flags ^ applied_.flags;
    const u32 f = state.flags;

    if (changed & (RenStateDepthCompare | RenStateDepthWrite | RenStateLinearFog)) {
        if (!(f & (RenStateDepthCompare | RenStateDepthWrite))) {
            setRenderState(Dx8RsZEnable, 0);
        } else {
            // Direct3D writes no depth while the z-buffer is off, so writing without comparing
            // keeps it on and lets the comparison pass always.
            setRenderState(Dx8RsZEnable, 1);
            setRenderState(Dx8RsZWriteEnable, (f & RenStateDepthWrite) ? 1 : 0);
            setRenderState(Dx8RsZFunc, (f & RenStateDepthCompare) ? kCmpLessEqual : kCmpAlways);
        }
        if (f & RenStateLinearFog) {
            setRenderState(Dx8RsFogEnable, 1);
            setRenderState(Dx8RsFogVertexMode, kFogLinear);
        } else {
            setRenderState(Dx8RsFogEnable, 0);
        }
        shaders_.setFog((f & RenStateLinearFog) != 0, fogStart_, fogEnd_);
    }
    if (changed & RenStateStencil) setRenderState(Dx8RsStencilEnable, (f & RenStateStencil) ? 1 : 0);
    const u32 blendBits = RenStateAlphaBlend | RenStateMultiplyBlend | RenStateAdditiveBlend | RenStatePremultipliedBlend;
    if (changed & (blendBits | RenStateAlphaTest)) {
        if (!(f & blendBits)) {
            setRenderState(Dx8RsAlphaBlendEnable, 0);
            if (f & RenStateAlphaTest) {
                setRenderState(Dx8RsAlphaTestEnable, 1);
                // Without blending the test cuts out holes: pixels with an alpha of 128 or more
                // are kept and the others dropped.
                setRenderState(Dx8RsAlphaFunc, kCmpGreaterEqual);
                setRenderState(Dx8RsAlphaRef, 0x80);
            } else {
                setRenderState(Dx8RsAlphaTestEnable, 0);
            }
        } else {
            // With blending the test merely drops pixels of zero alpha. The reference and function
            // differ from the opaque case, so both are set in each branch.
            setRenderState(Dx8RsAlphaTestEnable, 1);
            setRenderState(Dx8RsAlphaFunc, kCmpGreater);
            setRenderState(Dx8RsAlphaRef, 0);
            setRenderState(Dx8RsAlphaBlendEnable, 1);
            // The starting pair is the premultiplied blend, whose colour already contains its
            // alpha; the branches below replace it for the other three modes.
            u32 source = kBlendOne, destination = kBlendInvSrcAlpha;
            if (f & RenStateAlphaBlend) source = kBlendSrcAlpha, destination = kBlendInvSrcAlpha;
            else if (f & RenStateMultiplyBlend) source = kBlendDestColor, destination = kBlendZero;
            else if (f & RenStateAdditiveBlend) source = kBlendSrcAlpha, destination = kBlendOne;
            setRenderState(Dx8RsSrcBlend, source);
            setRenderState(Dx8RsDestBlend, destination);
        }
    }
    if (changed & RenStateWireframe) setRenderState(Dx8RsFillMode, (f & RenStateWireframe) ? kFillWireframe : kFillSolid);
    if (changed & (RenStateCullOtherWinding | RenStateCullBackFaces)) {
        // The other winding wins if both flags are set, and neither flag means that nothing is
        // culled.
        u32 cull = kCullNone;
        if (f & RenStateCullOtherWinding)
            cull = kCullCcw;
        else if (f & RenStateCullBackFaces)
            cull = kCullCw;
        setRenderState(Dx8RsCullMode, cull);
    }
    // Dithering depends on the platform and not on the render state, so it is settled once after
    // each loss of state: off at 24 bits or more, or where the platform forbids it.
    if (unknown) {
        const bool noDither =
            platform_ && (platform_->colorBits() > 23 || (platform_->flags() & RenPlatformNoDither));
        setRenderState(Dx8RsDitherEnable, noDither ? 0 : 1);
    }
    if (!lightingOff_) {
        setRenderState(Dx8RsLighting, 0);
        lightingOff_ = true;
    }
    if (f & RenStateLinearFog) {
        // Fog must fade blended surfaces into having no effect: white leaves the background alone
        // when multiplied, and black adds nothing in the additive and premultiplied modes.
        u32 fog = fogColor_;
        if (f & RenStateMultiplyBlend)
            fog = 0xFFFFFFFF;
        else if (f & (RenStateAdditiveBlend | RenStatePremultipliedBlend))
            fog = 0xFF000000;
        setRenderState(Dx8RsFogColor, fog);
    }
    applyTextures(state, unknown);
    // The four numbers are compared only while the flag is set; with it off before and now,
    // leftover values make no difference.
    const bool transformChanged =
        unknown || ((f ^ applied_.flags) & RenStateTextureTransform) ||
        ((f & RenStateTextureTransform) &&
         std::memcmp(state.textureTransform, applied_.textureTransform, sizeof state.textureTransform) != 0);
    if (transformChanged) {
        const float identity[4] = {1.0f, 1.0f, 0.0f, 0.0f};
        shaders_.setTextureTransform((f & RenStateTextureTransform) ? state.textureTransform : identity);
    }
    if (unknown || state.color != applied_.color) shaders_.setVertexColor(state.color);
    // Recorded once all groups are handled, because the comparisons above and in applyTextures
    // still need the previous state.
    applied_ = state;
    // Stage 0 was disabled: whatever combine settings come next must set the stages up again.
    if (!state.texture[0]) std::memset(applied_.combine[0], 0xFF, sizeof applied_.combine[0]);
    return true;
}

void Dx8RenderCore::bindStageTexture(int stage, PixRenTexture* texture, u8 samplerOverride)
{
    Dx8RenTexture* dx8 = static_cast<Dx8RenTexture*>(texture);
    // The known flag is needed besides the pointer: after a reset the cached null would match a
    // request for no texture, though the device has not been told.
    if (!stageTextureKnown_[stage] || stageTexture_[stage] != texture) {
        device_->SetTexture(static_cast<u32>(stage), dx8 ? dx8->deviceTexture() : nullptr);
        stageTexture_[stage] = texture;
        stageTextureKnown_[stage] = true;
    }
    // The sampler settings belong to the texture, so an empty stage keeps those it had.
    if (!dx8) return;
    u8 mode = dx8->samplerMode();
    if (samplerOverride != 0xFF) {
        // Each half of the override counts by itself, and 0xF in a half keeps the texture's own
        // setting. Mode 0x13 with override 0xF0 gives 0x10: filter 0, wrap as before.
        if ((samplerOverride & 0x0F) != 0x0F) mode = static_cast<u8>((mode & 0xF0) | (samplerOverride & 0x0F));
        if ((samplerOverride & 0xF0) != 0xF0) mode = static_cast<u8>((mode & 0x0F) | (samplerOverride & 0xF0));
    }
    if (stageSampler_[stage] == mode) return;
    stageSampler_[stage] = mode;
    const u32 s = static_cast<u32>(stage);
    const int filter = mode & 0x0F;
    setStageState(s, Dx8TssMagFilter, filter == 0 ? kFilterPoint : kFilterLinear);
    setStageState(s, Dx8TssMinFilter, filter == 0 ? kFilterPoint : kFilterLinear);
    // Filter 0 is point sampling throughout, 1 and 2 smooth within a level but pick a single
    // level, and 3 or more also blend between levels.
    setStageState(s, Dx8TssMipFilter, filter <= 2 ? kFilterPoint : kFilterLinear);
    const u32 address = (mode & 0xF0) ? kAddressWrap : kAddressClamp;
    setStageState(s, Dx8TssAddressU, address);
    setStageState(s, Dx8TssAddressV, address);
}

void Dx8RenderCore::applyTextures(const RenRenderState& state, bool unknown)
{
    // The three tables turn combine numbers into device values: operation 0 with arguments 1 and 2
    // becomes modulate, diffuse, texture. Numbers are cut to 2 before the lookup so they stay
    // inside.
    static const u32 kOps[3] = {kOpModulate, kOpSelectArg1, kOpBlendCurrentAlpha};
    static const u32 kFirst[3] = {kArgCurrent, kArgDiffuse, kArgTexture};
    static const u32 kSecond[3] = {kArgTexture, kArgDiffuse, kArgTexture};
    PixRenTexture* t0 = state.texture[0];
    PixRenTexture* t1 = state.texture[1];
    const bool combineChanged = unknown || std::memcmp(state.combine, applied_.combine, sizeof state.combine) != 0 ||
                                ((state.flags ^ applied_.flags) & RenStateUseCombine);
    if (!t0) {
        // A disabled stage ends the device's chain, so with stage 0 off the vertex colour reaches
        // the screen alone.
        setStageState(0, Dx8TssColorOp, kOpDisable);
        setStageState(0, Dx8TssAlphaOp, kOpDisable);
        bindStageTexture(0, nullptr, 0xFF);
    } else {
        bindStageTexture(0, t0, state.samplerOverride[0]);
        if (!t1) {
            const u8 mode = state.combine[0][0];
            if (!(state.flags & RenStateUseCombine) && mode != 3 && mode != 4) {
                for (u32 op : {Dx8TssColorOp, Dx8TssAlphaOp}) setStageState(0, op, kOpModulate);
                setStageState(0, Dx8TssColorArg1, kArgCurrent);
                setStageState(0, Dx8TssColorArg2, kArgTexture);
                setStageState(0, Dx8TssAlphaArg1, kArgCurrent);
                setStageState(0, Dx8TssAlphaArg2, kArgTexture);
            } else {
                const u8 op = std::min<u8>(mode, 2);
                const u8 first = std::min<u8>(state.combine[0][1], 2);
                const u8 second = std::min<u8>(state.combine[0][2], 2);
                setStageState(0, Dx8TssColorOp, kOps[op]);
                setStageState(0, Dx8TssAlphaOp, kOps[op]);
                setStageState(0, Dx8TssColorArg1, kFirst[first]);
                setStageState(0, Dx8TssColorArg2, kSecond[second]);
                setStageState(0, Dx8TssAlphaArg1, kFirst[first]);
                setStageState(0, Dx8TssAlphaArg2, kSecond[second]);
            }
        }
    }
    if (!t1) {
        setStageState(1, Dx8TssColorOp, kOpDisable);
        setStageState(1, Dx8TssAlphaOp, kOpDisable);
        // Stage 2 may still be on from the three-stage detail setup further down, so it is
        // switched off along with stage 1.
        setStageState(2, Dx8TssColorOp, kOpDisable);
        setStageState(2, Dx8TssAlphaOp, kOpDisable);
        bindStageTexture(1, nullptr, 0xFF);
        return;
    }
    bindStageTexture(1, t1, state.samplerOverride[1]);
    if (!combineChanged) return;
    if (state.combine[0][0] == 1) {
        // Stage 0 passes its texture through and stage 1 multiplies it by the second texture. The
        // vertex colour takes no part in the result's colour.
        setStageState(0, Dx8TssColorOp, kOpSelectArg2);
        setStageState(0, Dx8TssColorArg1, kArgDiffuse);
        setStageState(0, Dx8TssColorArg2, kArgTexture);
        setStageState(1, Dx8TssColorOp, kOpModulate);
        setStageState(1, Dx8TssColorArg1, kArgTexture);
        setStageState(1, Dx8TssColorArg2, kArgCurrent);
        setStageState(1, Dx8TssAlphaOp, kOpSelectArg2);
        setStageState(1, Dx8TssAlphaArg2, kArgCurrent);
        setStageState(2, Dx8TssColorOp, kOpDisable);
        return;
    }
    // Lit detail needs three stages: take texture 0, mix in texture 1 by its own alpha, then
    // multiply by the vertex colour. It is tried until the device has refused it once.
    if (!litDetailChecked_ || litDetailWorks_) {
        setStageState(0, Dx8TssColorOp, kOpSelectArg2);
        setStageState(0, Dx8TssColorArg1, kArgCurrent);
        setStageState(0, Dx8TssColorArg2, kArgTexture);
        setStageState(1, Dx8TssColorOp, kOpBlendTextureAlpha);
        // The alpha weighs the first argument. With texture first and an alpha of 0.25 the result
        // is a quarter of texture 1 and three quarters of texture 0; with the arguments swapped
        // the shares swap too.
        const bool textureFirst = state.combine[1][3] == 3;
        setStageState(1, Dx8TssColorArg1, textureFirst ? kArgTexture : kArgCurrent);
        setStageState(1, Dx8TssColorArg2, textureFirst ? kArgCurrent : kArgTexture);
        setStageState(1, Dx8TssAlphaOp, kOpSelectArg2);
        setStageState(1, Dx8TssAlphaArg2, kArgCurrent);
        setStageState(2, Dx8TssColorOp, kOpModulate);
        setStageState(2, Dx8TssColorArg1, kArgCurrent);
        setStageState(2, Dx8TssColorArg2, kArgDiffuse);
        setStageState(2, Dx8TssAlphaOp, kOpModulate);
        setStageState(2, Dx8TssAlphaArg1, kArgCurrent);
        setStageState(2, Dx8TssAlphaArg2, kArgDiffuse);
        u32 passes = 0;
        // The device can judge only the stages as they are set now, so the question comes after
        // the setup. A platform with fewer than three blend stages is not asked.
        const Dx8Result hr =
            platform_ && platform_->numBlendStages() < 3 ? Dx8Fail : device_->ValidateDevice(&passes);
        litDetailChecked_ = true;
        litDetailWorks_ = !Dx8Failed(hr);
        if (litDetailWorks_) return;
        // Stage 2 has to be undone before the two-stage fallback, or it would multiply by the
        // vertex colour a second time.
        setStageState(2, Dx8TssColorOp, kOpDisable);
        setStageState(2, Dx8TssAlphaOp, kOpDisable);
        ZLOG(sLog, 3, u"DirectX determines that lit detail textures don't appear to work (hr = 0x%x)\n",
             static_cast<u32>(hr));
    }
    // The fallback multiplies vertex colour, texture 0 and texture 1 in two stages, so the detail
    // texture darkens instead of being mixed in.
    setStageState(0, Dx8TssColorOp, kOpModulate);
    setStageState(0, Dx8TssColorArg1, kArgDiffuse);
    setStageState(0, Dx8TssColorArg2, kArgTexture);
    setStageState(1, Dx8TssColorOp, kOpModulate);
    setStageState(1, Dx8TssColorArg1, kArgCurrent);
    setStageState(1, Dx8TssColorArg2, kArgTexture);
}

// --- drawing --------------------------------------------------------------------------------

void Dx8RenderCore::setStreams(PiRenDx8VertexBuffer* stream0, u32 stride0, PiRenDx8VertexBuffer* stream1, u32 stride1,
                               PiRenDx8IndexBuffer* indices)
{
    // The stride is compared as well as the buffer, since the same buffer read with another stride
    // gives other vertices. An unknown state sends all three settings.
    if (!streamsKnown_ || stream_[0] != stream0 || streamStride_[0] != stride0) {
        device_->SetStreamSource(0, stream0, stride0);
        stream_[0] = stream0;
        streamStride_[0] = stride0;
    }
    if (!streamsKnown_ || stream_[1] != stream1 || streamStride_[1] != stride1) {
        device_->SetStreamSource(1, stream1, stride1);
        stream_[1] = stream1;
        streamStride_[1] = stride1;
    }
    if (!streamsKnown_ || indices_ != indices) {
        device_->SetIndices(indices, 0);
        indices_ = indices;
    }
    streamsKnown_ = true;
}

void Dx8RenderCore::drawImmediate(int buffer, u32 format, const void* vertices, int count, u32 primitive, int primitives)
{
    // The state comes first: it is false without a device or for geometry that a depth read-back
    // leaves out, and then no buffer space is used up.
    if (!applyState(pending_)) return;
    Immediate& im = immediate_[buffer];
    if (!im.buffer) return;
    // No-overwrite promises the device that vertices it may still be reading are left alone, which
    // holds because each draw writes behind the cursor's last position.
    u32 flags = Dx8LockNoOverwrite;
    // From cursor 124, four vertices end exactly at 128 and still fit; from 126 they would end at
    // 130, so the buffer starts over. Discard then gives fresh memory while the device finishes
    // with the old.
    if (im.cursor + count >= kImmediateVertices + 1) {
        im.cursor = 0;
        flags = Dx8LockDiscard;
    }
    u8* locked = nullptr;
    const Dx8Result hr = im.buffer->Lock(static_cast<u32>(im.cursor * im.stride), static_cast<u32>(count * im.stride),
                                         &locked, flags);
    if (Dx8Failed(hr) || !locked) {
        ZLOG(sLog, 2, u"Temporary vertex buffer lock failed (0x%x, hr=0x%x)\n",
             static_cast<u32>(reinterpret_cast<uintptr_t>(im.buffer)), static_cast<u32>(hr));
        return;
    }
    std::memcpy(locked, vertices, static_cast<size_t>(count * im.stride));
    im.buffer->Unlock();
    setStreams(im.buffer, static_cast<u32>(im.stride), nullptr, 0, nullptr);
    const bool platformSoftware = platform_ && platform_->softwareVertexProcessing();
    // Lighting is read from the applied state and not the pending one, because a depth read-back
    // puts its own unlit state in place.
    shaders_.select(device_, 0, format, 0, (applied_.flags & RenStateLighting) != 0, platformSoftware);
    // Drawing begins at the cursor, where the vertices were just written; it moves on only
    // afterwards.
    device_->DrawPrimitive(primitive, static_cast<u32>(im.cursor), static_cast<u32>(primitives));
    im.cursor += count;
}

void Dx8RenderCore::drawLine(const Triple* a, const Triple* b)
{
    const float v[6] = {static_cast<float>(a->x()), static_cast<float>(a->y()), static_cast<float>(a->z()),
                        static_cast<float>(b->x()), static_cast<float>(b->y()), static_cast<float>(b->z())};
    drawImmediate(0, kFormatPosition, v, 2, Dx8PrimitiveLineList, 1);
}

// Draws a flat shape of three or four corners. The lighting flag chooses between two layouts, and
// a normal is worked out only when it is needed.
void Dx8RenderCore::drawCorners(const Triple* const* corners, const float (*texture)[2], int count, u32 primitive,
                                int primitives)
{
    Vertex v[4] = {};
    const bool lit = (pending_.flags & RenStateLighting) != 0;
    // Kept when the corners lie on a line or coincide, where the cross product is too short to be
    // normalised.
    double n[3] = {1, 0, 0};
    if (lit) {
        const Triple *a = corners[0], *b = corners[1], *c = corners[2];
        const double ux = b->x() - a->x(), uy = b->y() - a->y(), uz = b->z() - a->z();
        const double vx = c->x() - a->x(), vy = c->y() - a->y(), vz = c->z() - a->z();
        // The normal comes from the first three corners in their order: 0,0,0 then 1,0,0 then
        // 0,1,0 gives 0,0,1, and the reverse order turns it round. A fourth corner does not affect
        // it.
        const double cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
        const double length = std::sqrt(cx * cx + cy * cy + cz * cz);
        if (length >= 1e-12) n[0] = cx / length, n[1] = cy / length, n[2] = cz / length;
    }
    for (int i = 0; i < count; ++i) {
        v[i].p[0] = static_cast<float>(corners[i]->x());
        v[i].p[1] = static_cast<float>(corners[i]->y());
        v[i].p[2] = static_cast<float>(corners[i]->z());
        for (int k = 0; k < 3; ++k) v[i].n[k] = static_cast<float>(n[k]);
        v[i].t[0] = texture[i][0];
        v[i].t[1] = texture[i][1];
    }
    // Room for the largest case, four corners of eight floats each; a caller with more corners
    // would need both arrays enlarged.
    float packed[4 * 8];
    const u32 format = lit ? kFormatPositionNormalTexture : kFormatPositionTexture;
    PackVertices(v, count, format, packed);
    // Buffer 2 has the stride of 32 with normals and buffer 1 the stride of 20 without, so buffer
    // and format must be chosen together.
    drawImmediate(lit ? 2 : 1, format, packed, count, primitive, primitives);
}

void Dx8RenderCore::drawTriangle(const Triple* a, const Triple* b, const Triple* c)
{
    static const float kTex[3][2] = {{0, 0}, {0, 1}, {1, 1}};
    const Triple* corners[3] = {a, b, c};
    drawCorners(corners, kTex, 3, Dx8PrimitiveTriangleList, 1);
}

void Dx8RenderCore::drawQuad(const Triple* a, const Triple* b, const Triple* c, const Triple* d)
{
    static const float kTex[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    const Triple* corners[4] = {a, b, c, d};
    // The fan makes the triangles a, b, c and a, c, d, so the corners must be given in order
    // around the edge.
    drawCorners(corners, kTex, 4, Dx8PrimitiveTriangleFan, 2);
}

void Dx8RenderCore::drawScaled(PixRenBbuf*& mesh, bool sphere, double radius)
{
    FidSystemScope system;
    // The mesh is made at the first draw and kept in the member passed by reference, until
    // stopOperating releases it. If making it fails, the next draw tries again.
    if (!mesh) mesh = RenNewBuiltInMeshBbuf(vbufFactory_, sphere, false);
    if (!mesh) return;
    const Mat4Float saved = modelView_;
    Mat4Float scaled = modelView_;
    float* e = scaled.elements();
    // Only the first twelve elements are scaled; the last four stay, so the radius changes the
    // size of the mesh and not its place.
    for (int i = 0; i < 12; ++i) e[i] = static_cast<float>(e[i] * radius);
    loadModelView(scaled);
    drawBbuf(mesh, nullptr);
    // The caller's matrix is put back, so a sphere or disk leaves no scale behind for later draws.
    loadModelView(saved);
}

void Dx8RenderCore::drawSphere(const Triple*, double radius, int, int)
{
    // The position and the two counts have no effect: the sphere appears at the origin of the
    // current model-view matrix, and the model transform places it.
    drawScaled(sphereMesh_, true, radius);
}

void Dx8RenderCore::drawDisk(double radius, int)
{
    drawScaled(diskMesh_, false, radius);
}

int Dx8RenderCore::drawBbuf(PixRenBbuf* bbuf, PixMaterial* passes)
{
    // Without a material the pending state is used for a single draw. With one, each pass brings
    // its own state and pending_ is neither read nor changed.
    if (!passes) return applyState(pending_) ? drawBbufOnce(bbuf) : 0;
    int drawn = 0;
    const int count = passes->numPasses();
    for (int pass = 0; pass < count; ++pass) {
        RenRenderState state;
        // The local state is storage on offer; the pointer returned is the one to use, and null
        // skips that pass. The results add up, so two passes over 300 indices give 600.
        const RenRenderState* filled = passes->fillRenderState(&state, pass);
        if (filled && applyState(*filled)) drawn += drawBbufOnce(bbuf);
    }
    return drawn;
}

// Expects the state to have been applied already, because the shader choice reads applied_.
// Returns the number of indices drawn, or 0 if nothing could be bound.
int Dx8RenderCore::drawBbufOnce(PixRenBbuf* handle)
{
    if (!handle || !policy_ || !device_) return 0;
    FidSystemScope system;
    Bbuf* bbuf = Bbuf::from(handle);
    if (bbuf->vbufCount() == 0) return 0;
    // The first vertex buffer sets the count; an empty one ends the draw before anything is bound.
    bbuf->drawnVertices = static_cast<u32>(bbuf->vbuf(0)->numVertices());
    if (bbuf->drawnVertices == 0) return 0;
    PiRenDx8VertexBuffer* streams[2] = {};
    u32 formats[2] = {};
    u32 strides[2] = {};
    const int vbufs = std::min(bbuf->vbufCount(), 2);
    for (int i = 0; i < vbufs; ++i) {
        Vbuf* vbuf = bbuf->vbuf(i);
        if (!policy_->bindVbuf(vbuf->numVertices(), vbuf->vertexSize(), vbuf->record())) {
            // When the second bind fails, the first buffer is unbound again, so binds and unbinds
            // stay paired on this early way out.
            for (int k = 0; k < i; ++k) policy_->unbindVbuf(bbuf->vbuf(k)->record());
            return 0;
        }
        streams[i] = VbufAllocationPolicyDx8::deviceBuffer(vbuf->record());
        formats[i] = vbuf->format();
        strides[i] = static_cast<u32>(vbuf->vertexSize());
    }
    const bool software = platform_ && platform_->softwareVertexProcessing();
    shaders_.select(device_, 0, formats[0], formats[1], (applied_.flags & RenStateLighting) != 0, software);
    int total = 0;
    for (int i = 0; i < std::min(bbuf->ibufCount(), 2); ++i) {
        Ibuf* ibuf = bbuf->ibuf(i);
        policy_->bindIbuf(ibuf);
        // Set again for each index buffer, but the cache lets through only what changed, so the
        // second round usually sends just the indices.
        setStreams(streams[0], strides[0], streams[1], strides[1], VbufAllocationPolicyDx8::deviceBuffer(ibuf));
        const u32 n = ibuf->numIndexes_;
        u32 type = 0, primitives = 0;
        // Six indices make 3 lines, 5 strip segments, 4 triangles as a strip or fan, or 2 separate
        // triangles. The guards keep the unsigned subtraction from wrapping when there are too
        // few.
        switch (ibuf->primitiveType_) {
        case RenPrimitiveLines: type = Dx8PrimitiveLineList, primitives = n / 2; break;
        case RenPrimitiveLineStrip: type = Dx8PrimitiveLineStrip, primitives = n > 0 ? n - 1 : 0; break;
        case RenPrimitiveTriangleStrip: type = Dx8PrimitiveTriangleStrip, primitives = n > 1 ? n - 2 : 0; break;
        case RenPrimitiveTriangleFan: type = Dx8PrimitiveTriangleFan, primitives = n > 1 ? n - 2 : 0; break;
        case RenPrimitiveTriangleList: type = Dx8PrimitiveTriangleList, primitives = n / 3; break;
        case RenPrimitivePoints: ZLOG(sLog, 1, u"no points in DirectX"); break;
        default: break;
        }
        // Points and unknown types leave type at 0 and are skipped here, as are index buffers too
        // short for one primitive or without a device buffer.
        if (type && primitives && VbufAllocationPolicyDx8::deviceBuffer(ibuf)) {
            const u32 lowest = ibuf->lowestIndex_;
            // The device wants the range of vertices used: indices from 10 to 25 make 25 - 10 + 1
            // = 16. Raising highest to at least lowest keeps the count from dropping below 1.
            const u32 highest = std::max<u32>(ibuf->highestIndex_, lowest);
            device_->DrawIndexedPrimitive(type, lowest, highest - lowest + 1, 0, primitives);
            total += static_cast<int>(n);
        }
    }
    // The vertex buffers stay bound until both index buffers have been drawn, since each draw
    // reads from them.
    for (int i = 0; i < vbufs; ++i) policy_->unbindVbuf(bbuf->vbuf(i)->record());
    bbuf->drawnIndexes = static_cast<u32>(total);
    return total;
}
