// The render system's faces: the main face that drives frames, the view face (camera,
// projection, fog, lights, clears and frame listeners), the control face, camera sources, frame
// listeners and the view volume handed to culling.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "Ren/PixRenderCore.h"
#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/RunMode.h"

#include <emmintrin.h>

class PixEnvironment;
class PixRenPlatform;
class PixRenSceneContext;
class GrasterRenderer;
class PixGrasterRendererFactory;
class PixRenTextureFactory;
class PixRenVbufFactory;

// The view volume used for culling. The side normals point out of the volume through planes that
// contain the camera position.
struct RenViewVolume
{
    bool perspective = true;
    Triple position = Triple(0, 0, 0);
    Triple sideNormals[4] = {Triple(-1, 0, 0), Triple(1, 0, 0), Triple(0, 1, 0), Triple(0, -1, 0)};
    Triple front = Triple(0, 0, -1);
    double orthoWidth = 0.0;
};

// True when a sphere may be visible in an orthographic view volume.
bool ViewVolumeOrthoTouchesSphere(const Triple& centre, double radius, const RenViewVolume& volume);

// The view volume's sphere test, set up once for a loop over many spheres: the side planes'
// normals are kept by component in pairs, so that the four plane tests run two at a time.
class RenSphereCuller
{
public:
    explicit RenSphereCuller(const RenViewVolume& volume)
        : volume_(&volume), perspective_(volume.perspective), x_(volume.position.x()), y_(volume.position.y()),
          z_(volume.position.z())
    {
        const Triple* n = volume.sideNormals;
        nx01_ = _mm_set_pd(n[1].x(), n[0].x());
        ny01_ = _mm_set_pd(n[1].y(), n[0].y());
        nz01_ = _mm_set_pd(n[1].z(), n[0].z());
        nx23_ = _mm_set_pd(n[3].x(), n[2].x());
        ny23_ = _mm_set_pd(n[3].y(), n[2].y());
        nz23_ = _mm_set_pd(n[3].z(), n[2].z());
    }

    // True when the sphere may be visible: inside or touching each side plane (x n + y n + z n,
    // in that order, not above the radius). The volume must outlive the culler.
    bool touches(const Triple& centre, double radius) const
    {
        if (!perspective_)
            return ViewVolumeOrthoTouchesSphere(centre, radius, *volume_);
        // All four planes without early exits: the answer of a culling loop is hard to predict.
        const __m128d x = _mm_set1_pd(centre.x() - x_);
        const __m128d y = _mm_set1_pd(centre.y() - y_);
        const __m128d z = _mm_set1_pd(centre.z() - z_);
        const __m128d r = _mm_set1_pd(radius);
        const __m128d d01 = _mm_add_pd(_mm_add_pd(_mm_mul_pd(x, nx01_), _mm_mul_pd(y, ny01_)), _mm_mul_pd(z, nz01_));
        const __m128d d23 = _mm_add_pd(_mm_add_pd(_mm_mul_pd(x, nx23_), _mm_mul_pd(y, ny23_)), _mm_mul_pd(z, nz23_));
        const __m128d outside = _mm_or_pd(_mm_cmpgt_pd(d01, r), _mm_cmpgt_pd(d23, r));
        return _mm_movemask_pd(outside) == 0;
    }

private:
    const RenViewVolume* volume_;
    bool perspective_;
    double x_, y_, z_;
    __m128d nx01_, ny01_, nz01_, nx23_, ny23_, nz23_;
};

// True when a sphere may be visible in the view volume.
inline bool ViewFrustumTouchesSphere(const Triple& centre, double radius, const RenViewVolume& volume)
{
    return RenSphereCuller(volume).touches(centre, radius);
}

class PixRenCameraSource
{
public:
    virtual void getCamera(Triple* position, FastOri* orientation) = 0;

protected:
    ~PixRenCameraSource() = default;
};

// Frame phases, in the order endFrame reaches them.
constexpr u32 RenPhaseBeforeGrouped = 1;
constexpr u32 RenPhaseBeforeSorted = 2;
constexpr u32 RenPhaseBeforeOverlay = 4;
constexpr u32 RenPhaseAfterOverlay = 8;

class PixRenFrameListener
{
public:
    virtual void onRenderPhase(u32 phase) = 0;

protected:
    ~PixRenFrameListener() = default;
};

class PixRenView
{
public:
    virtual void setCamera(const Triple* position, const FastOri* orientation) = 0;
    virtual void setNearFar(double nearDistance, double farDistance) = 0;
    virtual void getNearFar(double* nearDistance, double* farDistance) = 0;
    // Horizontal degrees; the aspect follows the viewport.
    virtual void setFieldOfView(double degrees) = 0;
    // The aspect follows the viewport.
    virtual void setOrthographicWidth(double width) = 0;
    virtual void setOrthographic(double width, double height) = 0;
    // 0 when orthographic.
    virtual void getFieldOfView(double* degrees) = 0;
    virtual void getViewVolume(RenViewVolume* out) = 0;
    virtual void setFogEnabled(bool on) = 0;
    virtual bool fogEnabled() = 0;
    virtual void setFogColor(u8 red, u8 green, u8 blue) = 0;
    virtual void setFogColorRgb(u32 rgb) = 0;
    virtual void setFogStart(double distance) = 0;
    virtual double fogStart() = 0;
    virtual void setFogEnd(double distance) = 0;
    virtual double fogEnd() = 0;
    virtual int maxLights() = 0;
    virtual void getLight(int index, LightDesc* out) = 0;
    virtual void setLight(int index, const LightDesc* light) = 0;
    virtual void clearColorAndDepth(u32 rgb) = 0;
    virtual void clearDepth() = 0;
    virtual void clearColor(u32 rgb) = 0;
    // Called at each phase whose bit is in mask, in the order of registration.
    virtual PixRenFrameListener* addFrameListener(PixRenFrameListener* listener, u32 mask) = 0;
    // Removes the first registration of the listener.
    virtual void removeFrameListener(PixRenFrameListener* listener) = 0;

protected:
    ~PixRenView() = default;
};

class PixRenderSystem
{
public:
    // At most RenCameraSourceCapacity; a push beyond is refused and logged.
    virtual void pushCameraSource(PixRenCameraSource* source) = 0;
    // Nothing on an empty stack.
    virtual void popCameraSource() = 0;
    // True when a frame started.
    virtual bool beginFrame() = 0;
    virtual bool readyToRender() = 0;
    // 0 when a frame into the target started, else the core's refusal.
    virtual int beginFrameToTarget(GrasterDesc* target, int readbackMode, bool allowFallback) = 0;
    virtual void abortFrame() = 0;
    // Draws the grouped, sorted and overlay lists, telling the frame listeners between them.
    virtual void endFrame() = 0;
    virtual void present() = 0;
    virtual double lastRenderSeconds() = 0;
    virtual double lastPresentSeconds() = 0;
    // 16 below 24 platform colour bits, else 32.
    virtual int colorDepthBits() = 0;
    // A new deferred renderer; the caller ends it with its deleteMe.
    virtual PixRenSceneContext* newDeferredRenderer() = 0;
    // A new immediate renderer; the caller ends it with its deleteMe.
    virtual PixRenSceneContext* newImmediateRenderer() = 0;
    virtual PixRenView* view() = 0;
    virtual PixGrasterRendererFactory* grasterRendererFactory() = 0;
    virtual PixRenTextureFactory* textureFactory() = 0;
    virtual PixRenVbufFactory* vbufFactory() = 0;
    virtual PixEnvironment* environment() = 0;
    virtual void shutdown() = 0;
    virtual void setPlatform(PixRenPlatform* platform) = 0;
    virtual void setFillMode(int mode) = 0;
    virtual void setViewport(int x, int y, int width, int height) = 0;
    virtual int viewportWidth() = 0;
    virtual int viewportHeight() = 0;
    virtual void pushViewport(int offset) = 0;
    virtual void restoreViewPort() = 0;
    virtual void setLightingMode(int mode) = 0;
    virtual int lightingMode() = 0;

protected:
    ~PixRenderSystem() = default;
};

class PixGrasterRendererFactory
{
public:
    // A raster renderer drawing into target, in the render system's domain; null on failure.
    virtual GrasterRenderer* newGrasterRenderer(GrasterDesc* target) = 0;

protected:
    ~PixGrasterRendererFactory() = default;
};

constexpr int RenCameraSourceCapacity = 3;
constexpr int RenStateSlotCapacity = 20;

// The owner's face: run mode, environment, and the faces and core it hands out.
class PixRenderSystemControl : public RunModeMixIn
{
public:
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual PixRenderSystem* renderSystem() = 0;
    // Null before setPlatform.
    virtual PixRenderCore* renderCore() = 0;
};

PixRenderSystemControl* NewRenderSystem();
