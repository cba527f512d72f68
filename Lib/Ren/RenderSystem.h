// The render system: owns the core's sorter hook-up, the camera and projection with the view
// volume derived from them, and drives a frame through its fixed passes.
#pragma once

#include "Ren/PixRenderSystem.h"
#include "Ren/PixRenderer.h"
#include "Ren/RenVbufFactory.h"

#include <vector>

// The forward declaration is enough because this class only stores and returns a pointer to it;
// code that calls through the pointer or deletes it needs Ren/TwodRenderer.h.
class TwodRenderer;

// One object plays all four roles: renderSystem(), view() and grasterRendererFactory() each return
// this under another interface. A change made through one interface is therefore seen through the
// others, for example a camera set through PixRenView by the renderers that read viewTranslation()
// and viewRotation().
class RenderSystem final : public PixRenderSystem,
                           public PixGrasterRendererFactory,
                           public PixRenView,
                           public PixRenderSystemControl
{
public:
    RenderSystem();
    // Copying is barred because the object hands out its own address and that of viewGeneration_,
    // and holds raw pointers; a copy would share those pointers while callers still watched the
    // first object.
    RenderSystem(const RenderSystem&) = delete;
    RenderSystem& operator=(const RenderSystem&) = delete;
    ~RenderSystem() override;

    // PixRenderSystemControl
    void startOperating() override;
    void stopOperating() override;
    void clearConfiguredState() override;
    void releaseResources() override;
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    PixRenderSystem* renderSystem() override { return this; }
    PixRenderCore* renderCore() override { return core_; }

    // PixRenderSystem
    void pushCameraSource(PixRenCameraSource* source) override;
    void popCameraSource() override;
    bool beginFrame() override;
    bool readyToRender() override { return true; }
    int beginFrameToTarget(GrasterDesc* target, int readbackMode, bool allowFallback) override;
    void abortFrame() override;
    void endFrame() override;
    void present() override;
    // Reads 0.0 until a first value has been stored, as does lastPresentSeconds().
    double lastRenderSeconds() override { return renderSeconds_; }
    double lastPresentSeconds() override { return presentSeconds_; }
    int colorDepthBits() override;
    PixRenSceneContext* newDeferredRenderer() override;
    PixRenSceneContext* newImmediateRenderer() override;
    PixRenView* view() override { return this; }
    PixGrasterRendererFactory* grasterRendererFactory() override { return this; }

    // PixGrasterRendererFactory
    GrasterRenderer* newGrasterRenderer(GrasterDesc* target) override;
    PixRenTextureFactory* textureFactory() override;
    PixRenVbufFactory* vbufFactory() override;
    PixEnvironment* environment() override { return environment_; }
    void shutdown() override {}
    void setPlatform(PixRenPlatform* platform) override;
    // The fill, viewport, lighting, fog, light and clear calls written inline here dereference
    // core_ without a test. It starts null, so they need the core to be hooked up first.
    void setFillMode(int mode) override { core_->setFillMode(mode); }
    // Goes straight to the core. This call itself touches neither aspect_ and viewVolume_ nor the
    // screen size TwodRenderer keeps, which changes only in its refreshScreenSize().
    void setViewport(int x, int y, int width, int height) override { core_->setViewport(x, y, width, height); }
    int viewportWidth() override { return core_->viewportWidth(); }
    int viewportHeight() override { return core_->viewportHeight(); }
    void pushViewport(int offset) override { core_->pushViewport(offset); }
    void restoreViewPort() override { core_->restoreViewPort(); }
    void setLightingMode(int mode) override { core_->setLightingMode(mode); }
    int lightingMode() override { return core_->lightingMode(); }

    // PixRenView
    void setCamera(const Triple* position, const FastOri* orientation) override;
    void setNearFar(double nearDistance, double farDistance) override;
    void getNearFar(double* nearDistance, double* farDistance) override;
    void setFieldOfView(double degrees) override;
    void setOrthographicWidth(double width) override;
    void setOrthographic(double width, double height) override;
    void getFieldOfView(double* degrees) override { *degrees = fieldOfView_; }
    // Hands out a copy, so a caller that keeps it holds a snapshot that does not follow later
    // camera or projection changes.
    void getViewVolume(RenViewVolume* out) override { *out = viewVolume_; }
    // noFog_ wins over the request: with it set, setFogEnabled(true) passes false to the core.
    // fogEnabled() asks the core, so it need not echo what was last requested here.
    void setFogEnabled(bool on) override { core_->enableFog(on && !noFog_); }
    bool fogEnabled() override { return core_->fogEnabled(); }
    void setFogColor(u8 red, u8 green, u8 blue) override;
    void setFogColorRgb(u32 rgb) override { core_->setFogColorRgb(rgb); }
    void setFogStart(double distance) override { core_->setFogStart(distance); }
    double fogStart() override { return core_->fogStart(); }
    void setFogEnd(double distance) override { core_->setFogEnd(distance); }
    double fogEnd() override { return core_->fogEnd(); }
    int maxLights() override { return core_->maxLights(); }
    void getLight(int index, LightDesc* out) override { core_->getLight(index, out); }
    void setLight(int index, const LightDesc* light) override { core_->setLight(index, light, 0); }
    void clearColorAndDepth(u32 rgb) override { core_->clearColorAndDepth(rgb); }
    void clearDepth() override { core_->clearDepth(); }
    void clearColor(u32 rgb) override { core_->clearColor(rgb); }
    PixRenFrameListener* addFrameListener(PixRenFrameListener* listener, u32 mask) override;
    void removeFrameListener(PixRenFrameListener* listener) override;

    // For the renderers.
    bool isSphereVisible(const Triple* centre, double radius);
    Triple viewTranslation() const { return viewTranslation_; }
    FastOri viewRotation() const { return viewRotation_; }
    // Changes whenever the camera is set (never 0), so renderers copy the view only when it moved.
    const u64* viewGeneration() const { return &viewGeneration_; }
    // Null (and one log line) when all RenStateSlotCapacity records of the frame are taken.
    RenStateSlot* pushStateSlot();
    void popStateSlot(RenStateSlot* slot);
    // Null until the sorter is hooked up; twodRenderer() is likewise null until one is stored.
    PixRenderSorter* renderSorter() const { return sorter_; }
    TwodRenderer* twodRenderer() const { return twod_; }
    bool inFrame() const { return inFrame_; }

    // Frames begun since the last clearConfiguredState (process-wide).
    static u32 frameCount();
    // Frames presented in this process and the monotonic time the first one's swap ended (0
    // before it), for benchmark programs.
    static u32 presentCount();
    static double firstPresentTime();

private:
    void applyCameraSource();
    void updateLights();
    void startFrame();
    void resetRenderState();
    void drawList(RenOp* op);
    void drawOp(RenOp* op, bool incremental);
    void notify(u32 phase);
    void recomputeProjection();
    void aspectFromViewport();

    struct Listener
    {
        // Stored per listener, so two listeners can be registered with different masks.
        u32 mask;
        PixRenFrameListener* listener;
    };

    PixRenderCore* core_ = nullptr;
    PixRenderSorter* sorter_ = nullptr;
    // A fixed array with no growth, so cameraSourceCount_ has to stay between 0 and
    // RenCameraSourceCapacity.
    PixRenCameraSource* cameraSources_[RenCameraSourceCapacity] = {};
    int cameraSourceCount_ = 0;
    double renderSeconds_ = 0.0;
    double presentSeconds_ = 0.0;
    // The records live inside the render system and are not reallocated, so a RenStateSlot pointer
    // keeps its address while other slots are taken or given back.
    RenStateSlot stateSlots_[RenStateSlotCapacity] = {};
    int stateSlotCount_ = 0;
    TwodRenderer* twod_ = nullptr;
    PixRenVbufFactoryOwner* vbufFactory_ = nullptr;
    bool inFrame_ = false;
    double fieldOfView_ = 1.0;
    double orthoWidth_ = 0.0;
    // The near and far distances start usable, at 1 and 1000, before setNearFar is called.
    double near_ = 1.0;
    double far_ = 1000.0;
    Triple cameraPosition_ = Triple(0, 0, 0);
    Triple viewTranslation_ = Triple(0, 0, 0);
    // The starting camera and view agree: an unrotated camera at the origin needs no translation
    // and no rotation. Code that changes the camera must keep the two pairs in step.
    FastOri cameraOrientation_ = FastOri::identity();
    FastOri viewRotation_ = FastOri::identity();
    // Starts at 1, so a renderer that remembers 0 as "nothing copied yet" sees a difference on its
    // first comparison and copies the view.
    u64 viewGeneration_ = 1;
    Triple localNormals_[4];
    RenViewVolume viewVolume_;
    // Starts at 0 while fieldOfView_ starts at 1, so the cached pair does not match the initial
    // field of view. It is a float beside a double, so compare the two only after converting to
    // the same type.
    float cachedFieldOfView_ = 0.0f;
    float cachedVerticalFieldOfView_ = 0.0f;
    float aspect_ = 1.0f;
    bool noFog_ = false;
    PixEnvironment* environment_ = nullptr;
    int cachedOpFlags_ = 0;
    u32 cachedColor_ = 0;
    // Holds bare pointers: destroying the vector does not destroy the listeners. Adding an entry
    // can reallocate the storage, so iterators into it must not be kept across addFrameListener.
    std::vector<Listener> listeners_;
};
