/*
 * Drives a frame from camera to screen over a render core, and keeps the view volume used for
 * visibility tests in step with it. Beginning a frame applies the top camera source, updates the
 * lights and empties the sorter; ending it draws the sorter's grouped, sorted and overlay lists
 * with listener calls between them, and present then swaps the buffers. Drawing remembers the last
 * colour and flags sent, so that repeated state is skipped. A platform must be set before
 * operation starts or a frame begins, since the core and sorter come from it.
 */
#include "Ren/RenderSystem.h"

#include "Env/PixEnvironment.h"
#include "LogApi/Log.h"
#include "Math/MathGeometry.h"
#include "Os/OsClock.h"
#include "Fid/Fid.h"
#include "Ren/DeferredRenderer.h"
#include "Ren/GrasterRenderer.h"
#include "Ren/ImmediateRenderer.h"
#include "Ren/LightManager1.h"
#include "Ren/PixRenPlatform.h"
#include "Ren/TwodRenderer.h"
#include "TimeApi/TimeClock.h"
#include "ZamtaCore/StringId.h"

#include <algorithm>
#include <cmath>

namespace {

LogFacilityHandle sLog(u"Graphics");

// Shared by all render systems in the process. clearConfiguredState, which the constructor runs,
// sets it back to zero, while the present counter runs on.
u32 sFrameCounter = 0;
u32 sPresentCounter = 0;
double sFirstPresentTime = 0.0;

constexpr double kPi = 3.14159265358979323846;

double now()
{
    return PlatformDefaultTimeClock()->time();
}

// (x, y, z) turned about the y axis by degrees.
Triple turnAboutY(const Triple& v, double degrees)
{
    const double a = degrees * kPi / 180.0;
    const double c = std::cos(a);
    const double s = std::sin(a);
    return Triple(v.x() * c + v.z() * s, v.y(), v.z() * c - v.x() * s);
}

// (x, y, z) turned about the x axis by degrees.
Triple turnAboutX(const Triple& v, double degrees)
{
    const double a = degrees * kPi / 180.0;
    const double c = std::cos(a);
    const double s = std::sin(a);
    return Triple(v.x(), v.y() * c + v.z() * s, v.z() * c - v.y() * s);
}

// The downcast is unchecked, so every system handed to the factory must be a RenderSystem.
PixRenderCore* coreOfSystem(PixRenderSystem* system)
{
    return static_cast<RenderSystem*>(system)->renderCore();
}

}  // namespace

bool ViewVolumeOrthoTouchesSphere(const Triple& centre, double radius, const RenViewVolume& volume)
{
    Triple hit;
    // Treats the volume as a tube around the view ray by growing the sphere instead: radius 2 with
    // orthoWidth 10 tests the ray against radius 12.
    return MathRayIntersectsSphere(volume.position, volume.front, centre, radius + volume.orthoWidth, &hit);
}

PixRenderSystemControl* NewRenderSystem()
{
    return new RenderSystem();
}

RenderSystem::RenderSystem()
{
    vbufFactory_ = NewRenVbufFactory();
    RenSetRenderCoreLookup(&coreOfSystem);
    vbufFactory_->setRenderSystem(this);
    clearConfiguredState();
    // The unturned normals agree with the zeroed cached angles; recomputeProjection relies on that
    // pairing to tell when they must be rebuilt.
    localNormals_[0] = Triple(-1, 0, 0);
    localNormals_[1] = Triple(1, 0, 0);
    localNormals_[2] = Triple(0, 1, 0);
    localNormals_[3] = Triple(0, -1, 0);
}

RenderSystem::~RenderSystem()
{
    delete twod_;
    delete vbufFactory_;
}

u32 RenderSystem::frameCount()
{
    return sFrameCounter;
}

u32 RenderSystem::presentCount()
{
    return sPresentCounter;
}

double RenderSystem::firstPresentTime()
{
    return sFirstPresentTime;
}

void RenderSystem::clearConfiguredState()
{
    // Zero matches no perspective angle in use, so the next perspective projection rebuilds the
    // side normals.
    cachedFieldOfView_ = 0.0f;
    cachedVerticalFieldOfView_ = 0.0f;
    sFrameCounter = 0;
    inFrame_ = false;
    environment_ = nullptr;
    orthoWidth_ = 0.0;
    // Frame and camera calls use core_ without a null test, so setPlatform has to run again before
    // them.
    core_ = nullptr;
    cameraSourceCount_ = 0;
    stateSlotCount_ = 0;
    renderSeconds_ = 0.0;
    presentSeconds_ = 0.0;
    cachedOpFlags_ = 0;
    cachedColor_ = 0;
}

void RenderSystem::startOperating()
{
    // Covers the whole body, so the renderer made below belongs to the system and not to the
    // domain of whoever calls. It is made only when absent and keeps the sorter and core it was
    // given; releaseResources must drop it before a new one can be made.
    FidSystemScope system;
    if (twod_ == nullptr)
        twod_ = new TwodRenderer(sorter_, core_);
    if (environment_ != nullptr) {
        environment_->setVariable(GetStringId(u"twodRenderer"), twod_);
        noFog_ = environment_->integerVariable(GetStringId(u"noFog"), 0) == 1;
    }
    if (core_ != nullptr) {
        core_->setVbufFactory(vbufFactory_->asFactory());
        core_->setRunMode(RunModeOperating);
    }
}

void RenderSystem::stopOperating()
{
    if (core_ != nullptr)
        core_->setRunMode(RunModeFrozen);
}

void RenderSystem::releaseResources()
{
    delete twod_;
    twod_ = nullptr;
}

void RenderSystem::setPlatform(PixRenPlatform* platform)
{
    core_ = platform->makeRenderCore(this);
    if (core_ == nullptr)
        return;
    // The sorter comes from the core, and attach hands it both this system and that core.
    sorter_ = core_->renderSorter();
    if (sorter_ != nullptr)
        sorter_->attach(this, core_);
}

PixRenSceneContext* RenderSystem::newDeferredRenderer()
{
    return new DeferredRenderer(this, sorter_, core_);
}

PixRenSceneContext* RenderSystem::newImmediateRenderer()
{
    return new ImmediateRenderer(this, core_);
}

GrasterRenderer* RenderSystem::newGrasterRenderer(GrasterDesc* target)
{
    // The entry is pushed to learn the domain id of the caller, which the renderer receives. It
    // must be popped on every way out, so a new return path needs its own pop.
    void* token = FidPushEntryInner(static_cast<PixRenderSystemControl*>(this));
    const unsigned callingFid = FidCallingEntryFidId(token);
    auto* renderer = new GrasterRenderer(target, callingFid, this);
    FidPopEntry(token);
    return renderer;
}

PixRenTextureFactory* RenderSystem::textureFactory()
{
    return core_ != nullptr ? core_->textureFactory() : nullptr;
}

PixRenVbufFactory* RenderSystem::vbufFactory()
{
    return vbufFactory_->asFactory();
}

int RenderSystem::colorDepthBits()
{
    PixRenPlatform* platform = core_->platform();
    // Depths below 24 count as 16, anything else as 32, and so does a core without a platform.
    return platform != nullptr && platform->colorBits() < 24 ? 16 : 32;
}

void RenderSystem::pushCameraSource(PixRenCameraSource* source)
{
    // A source refused here must not be popped later, because popCameraSource takes off whatever
    // is on top. The stack keeps plain pointers, so a source has to live until it is popped.
    if (cameraSourceCount_ >= RenCameraSourceCapacity) {
        ZLOG(sLog, 2, u"RenderSystem::pushCameraSource - the camera stack is full (%d)\n", RenCameraSourceCapacity);
        return;
    }
    cameraSources_[cameraSourceCount_++] = source;
}

void RenderSystem::popCameraSource()
{
    if (cameraSourceCount_ > 0)
        --cameraSourceCount_;
}

void RenderSystem::applyCameraSource()
{
    if (cameraSourceCount_ == 0)
        return;
    Triple position;
    FastOri orientation = FastOri::identity();
    // Only the top source counts. Going through setCamera updates the view volume along with the
    // core; with an empty stack the last camera stays.
    cameraSources_[cameraSourceCount_ - 1]->getCamera(&position, &orientation);
    setCamera(&position, &orientation);
}

void RenderSystem::updateLights()
{
    PixLightManager* lights = environment_ != nullptr ? GetLightManager(environment_) : nullptr;
    if (lights == nullptr)
        return;
    Triple position;
    // Reads the camera back from the core, so the camera source must be applied before this runs.
    core_->getCameraPosition(&position);
    lights->updateLights(1, 0, &position);
}

void RenderSystem::startFrame()
{
    ++sFrameCounter;
    inFrame_ = true;
    if (twod_ != nullptr)
        twod_->refreshScreenSize();
    sorter_->reset();
    // Takes back all slots at once; a pointer from pushStateSlot is therefore good only until the
    // next frame starts.
    stateSlotCount_ = 0;
    resetRenderState();
}

bool RenderSystem::beginFrame()
{
    applyCameraSource();
    updateLights();
    // The camera and lights are already updated by now, even if the core refuses. The frame
    // counter, sorter and slots change only when it accepts.
    const bool started = core_->beginFrame();
    if (started)
        startFrame();
    return started;
}

int RenderSystem::beginFrameToTarget(GrasterDesc* target, int readbackMode, bool allowFallback)
{
    applyCameraSource();
    updateLights();
    const int result = core_->beginFrameToTarget(target, readbackMode, allowFallback);
    // Zero is success here, unlike the bool of beginFrame; any other result goes back to the
    // caller with no frame started.
    if (result == 0)
        startFrame();
    return result;
}

void RenderSystem::abortFrame()
{
    inFrame_ = false;
    core_->abortFrame();
}

void RenderSystem::notify(u32 phase)
{
    // Walks the live list, so a listener must not add or remove listeners from its callback. One
    // whose mask holds several phases is called in each.
    for (const Listener& entry : listeners_) {
        if ((entry.mask & phase) != 0)
            entry.listener->onRenderPhase(phase);
    }
}

void RenderSystem::endFrame()
{
    const double start = now();
    if (twod_ != nullptr)
        twod_->refreshScreenSize();
    sorter_->trackHighWater();
    notify(RenPhaseBeforeGrouped);
    // Set after the listeners have run, so a depth mode left by one of them does not reach the
    // list.
    core_->setDepthMode(3);
    drawList(sorter_->groupedOps());
    notify(RenPhaseBeforeSorted);
    core_->setDepthMode(2);
    drawList(sorter_->sortedOps());
    notify(RenPhaseBeforeOverlay);
    const int width = core_->viewportWidth();
    // Overlay x runs from 0 to 1 and y from 0 to height / width, which keeps units square: 1600 x
    // 1200 gives 0.75. A zero width falls back to 1.
    const float h = width > 0 ? static_cast<float>(core_->viewportHeight()) / static_cast<float>(width) : 1.0f;
    core_->setOrthographicRect(0.0f, 1.0f, h, 0.0f, -1.0f, 1.0f);
    core_->setDepthMode(0);
    core_->setLightingMode(0);
    core_->enableFog(false);
    drawList(sorter_->overlayOps());
    notify(RenPhaseAfterOverlay);
    core_->endFrame();
    inFrame_ = false;
    // Covers the work of this method alone, not the time spent queueing operations since the frame
    // began.
    renderSeconds_ = now() - start;
}

void RenderSystem::present()
{
    const double start = now();
    core_->swapBuffers();
    presentSeconds_ = now() - start;
    // The old count is tested, so the time is taken once per process, on the first present.
    if (sPresentCounter++ == 0)
        sFirstPresentTime = OsMonotonicSeconds();
}

void RenderSystem::resetRenderState()
{
    // The cached colour and flags must describe exactly what is sent to the core below; drawOp
    // skips calls on the strength of them.
    cachedColor_ = 0xFFFFFFFF;
    cachedOpFlags_ = 0;
    core_->loadIdentityModelView();
    core_->setColor(0xFFFFFFFF);
    core_->setTexture(1, nullptr);
    core_->setTexture(0, nullptr);
    core_->setTextureEnvMode(0, 0);
    core_->setCullBackFaces(false);
    core_->setLightingMode(0);
    core_->clearTextureTransform();
}

void RenderSystem::drawList(RenOp* op)
{
    resetRenderState();
    for (; op != nullptr; op = op->next)
        drawOp(op, true);
    // Keeps the last operation's matrix from carrying over into listeners and the next list.
    const RenTransform identity;
    core_->setModelTransform(&identity);
}

// Sends the core only the state that differs from the previous operation, or all of it when
// incremental is false. An operation with its own state gets none of this, only its matrix, and
// sets up the rest in draw.
void RenderSystem::drawOp(RenOp* op, bool incremental)
{
    if ((op->flags & RenOpOwnState) == 0) {
        if ((cachedOpFlags_ & RenOpOwnState) != 0) {
            // The previous operation changed the core behind the cache, so nothing remembered can
            // be trusted and everything is sent again.
            incremental = false;
            core_->setTexture(1, nullptr);
            core_->setTextureEnvMode(0, 0);
        }
        core_->setTexture(0, static_cast<PixRenTexture*>(op->texture));
        if (op->color != cachedColor_ || !incremental) {
            cachedColor_ = op->color;
            core_->setColor(op->color);
        }
        // Flags going from 0x02 to 0x22 leave 0x20, which lies in the 0x2E group and so sends the
        // blend mode again. Colour is no part of the flags and is compared separately above.
        const int changed = incremental ? ((cachedOpFlags_ ^ op->flags) & 0xFF) : 0xFF;
        cachedOpFlags_ = op->flags;
        if (changed != 0) {
            if ((changed & 0x2E) != 0) {
                int mode = 1;
                // Needs both bits, and comes first so that no single-flag case below can claim
                // such an operation.
                if ((op->flags & 0x28) == 0x28)
                    mode = 5;
                else if ((op->flags & RenOpAlphaBlend) != 0)
                    mode = 2;
                else if ((op->flags & RenOpMultiplyBlend) != 0)
                    mode = 3;
                else if ((op->flags & RenOpAdditiveBlend) != 0)
                    mode = 4;
                core_->setBlendMode(mode, (op->flags & RenOpAlphaTest) != 0);
            }
            if ((changed & RenOpCullBackFaces) != 0)
                core_->setCullBackFaces((op->flags & RenOpCullBackFaces) != 0);
            core_->setLightingMode((op->flags & RenOpLighting) != 0 ? 1 : 0);
        }
        // Two operations in a row may carry different matrices, so a transform is sent each time
        // the flag is on. The clear is sent only when the flag has just gone off or all state is
        // being resent.
        if (((op->flags | changed) & RenOpTextureTransform) != 0) {
            if ((op->flags & RenOpTextureTransform) != 0)
                core_->setTextureTransform(op->textureTransform);
            else
                core_->clearTextureTransform();
        }
    } else {
        // Leaves the own-state flag in the cache, which makes the next ordinary operation resend
        // everything.
        cachedOpFlags_ = op->flags;
    }
    // Without a matrix, the operation draws under whatever model transform the core already has.
    if (op->modelMatrix != nullptr)
        core_->loadModelMatrix(op->modelMatrix);
    op->draw(core_);
}

void RenderSystem::setCamera(const Triple* position, const FastOri* orientation)
{
    core_->setCamera(position, orientation);
    cameraPosition_ = *position;
    cameraOrientation_ = *orientation;
    FastOri::invert(*orientation, &viewRotation_);
    // Not rotated, so it applies before viewRotation_: with the camera at (10, 0, 5), the point
    // (12, 0, 5) first becomes (2, 0, 0) and is then turned.
    viewTranslation_ = Triple(-position->x(), -position->y(), -position->z());
    ++viewGeneration_;
    viewVolume_.position = *position;
    Triple front = orientation->front();
    // Brought to unit length for the visibility tests; a zero vector is kept as it is to avoid
    // dividing by zero.
    const double length = std::sqrt(front.x() * front.x() + front.y() * front.y() + front.z() * front.z());
    if (length > 0.0)
        front = Triple(front.x() / length, front.y() / length, front.z() / length);
    viewVolume_.front = front;
    // Must come last, as it turns the side normals by the orientation stored above.
    recomputeProjection();
}

void RenderSystem::setNearFar(double nearDistance, double farDistance)
{
    near_ = nearDistance;
    far_ = farDistance;
    recomputeProjection();
}

void RenderSystem::getNearFar(double* nearDistance, double* farDistance)
{
    *nearDistance = near_;
    *farDistance = far_;
}

void RenderSystem::aspectFromViewport()
{
    const int height = core_->viewportHeight();
    // A viewport without height keeps the previous aspect.
    if (height != 0)
        aspect_ = static_cast<float>(core_->viewportWidth()) / static_cast<float>(height);
}

void RenderSystem::setFieldOfView(double degrees)
{
    // The angle is horizontal and must not be 0, which recomputeProjection takes to mean
    // orthographic. Each setter clears the other mode's value for that reason.
    fieldOfView_ = degrees;
    orthoWidth_ = 0.0;
    aspectFromViewport();
    recomputeProjection();
}

void RenderSystem::setOrthographicWidth(double width)
{
    orthoWidth_ = width;
    fieldOfView_ = 0.0;
    aspectFromViewport();
    recomputeProjection();
}

void RenderSystem::setOrthographic(double width, double height)
{
    orthoWidth_ = width;
    // Taken from the arguments, not the viewport, so height must not be 0; 40 by 20 gives 2.
    aspect_ = static_cast<float>(width / height);
    fieldOfView_ = 0.0;
    recomputeProjection();
}

void RenderSystem::recomputeProjection()
{
    if (fieldOfView_ != 0.0) {
        // Derives the vertical angle from the horizontal one: 90 degrees at aspect 1.5 gives 2 x
        // atan(1 / 1.5), about 67.4.
        const double vertical = 2.0 * std::atan(std::tan(fieldOfView_ * kPi / 360.0) / aspect_) * 180.0 / kPi;
        core_->setPerspective(vertical, aspect_, static_cast<float>(near_), static_cast<float>(far_));
        // Compared as floats because the cached values are floats; comparing the doubles could
        // differ every time and redo the trigonometry.
        if (static_cast<float>(fieldOfView_) != cachedFieldOfView_ ||
            static_cast<float>(vertical) != cachedVerticalFieldOfView_) {
            // Tilts each outward normal by half the angle: at 90 degrees (-1, 0, 0) becomes about
            // (-0.707, 0, 0.707).
            localNormals_[0] = turnAboutY(Triple(-1, 0, 0), fieldOfView_ / 2.0);
            localNormals_[1] = turnAboutY(Triple(1, 0, 0), -fieldOfView_ / 2.0);
            localNormals_[2] = turnAboutX(Triple(0, 1, 0), -vertical / 2.0);
            localNormals_[3] = turnAboutX(Triple(0, -1, 0), vertical / 2.0);
            cachedFieldOfView_ = static_cast<float>(fieldOfView_);
            cachedVerticalFieldOfView_ = static_cast<float>(vertical);
        }
    } else {
        core_->setOrthographic(orthoWidth_, aspect_, near_, far_);
        localNormals_[0] = Triple(-1, 0, 0);
        localNormals_[1] = Triple(1, 0, 0);
        localNormals_[2] = Triple(0, 1, 0);
        localNormals_[3] = Triple(0, -1, 0);
        cachedFieldOfView_ = 0.0f;
        cachedVerticalFieldOfView_ = 0.0f;
    }
    // Done even when the local normals are unchanged, because the camera may have turned.
    for (int i = 0; i < 4; ++i)
        FastOri::apply(localNormals_[i], cameraOrientation_, &viewVolume_.sideNormals[i]);
    viewVolume_.perspective = orthoWidth_ == 0.0;
    viewVolume_.orthoWidth = orthoWidth_;
}

void RenderSystem::setFogColor(u8 red, u8 green, u8 blue)
{
    // Red lands in bits 16 to 23: 0x12, 0x34, 0x56 pack to 0x123456.
    setFogColorRgb(static_cast<u32>(red) << 16 | static_cast<u32>(green) << 8 | blue);
}

PixRenFrameListener* RenderSystem::addFrameListener(PixRenFrameListener* listener, u32 mask)
{
    // The list outlives the domain of whoever registers.
    FidSystemScope system;
    listeners_.push_back(Listener{mask, listener});
    return listener;
}

void RenderSystem::removeFrameListener(PixRenFrameListener* listener)
{
    // Drops the first match only, so a listener added twice must be removed twice; an unknown one
    // is ignored. The listener itself is not deleted.
    auto it = std::find_if(listeners_.begin(), listeners_.end(),
                           [listener](const Listener& entry) { return entry.listener == listener; });
    if (it != listeners_.end())
        listeners_.erase(it);
}

bool RenderSystem::isSphereVisible(const Triple* centre, double radius)
{
    return ViewFrustumTouchesSphere(*centre, radius, viewVolume_);
}

RenStateSlot* RenderSystem::pushStateSlot()
{
    // Callers must be ready for null. A slot is handed out uncleared, with whatever its last user
    // left in it.
    if (stateSlotCount_ >= RenStateSlotCapacity) {
        ZLOG(sLog, 2, u"RenderSystem::pushStateSlot - all %d state records are taken\n", RenStateSlotCapacity);
        return nullptr;
    }
    return &stateSlots_[stateSlotCount_++];
}

void RenderSystem::popStateSlot(RenStateSlot*)
{
    // The argument is ignored and the newest slot is dropped, so slots must be returned in reverse
    // order.
    if (stateSlotCount_ > 0)
        --stateSlotCount_;
}
