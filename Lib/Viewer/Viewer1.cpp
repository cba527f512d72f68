/*
 * Draws the world's frames from a linked list of registered viewables and decides when the veil
 * over a world still loading may lift. A frame passes from renderScene through drawFrame, which
 * sets the projection and draws terrain and HUD, to a guarded walk that prepares, culls and
 * renders each shown object in that object's own domain. While the world is ignored the same walk
 * counts arrived subviewables instead of rendering, and the frame ends by judging readiness.
 * Setters supply the services before the run mode starts the camera, renderers and sound. An
 * object whose domain ends is unlinked at once, even in mid-walk.
 */
#include "Viewer/Viewer1.h"

#include "Camera/CameraCollVisibilityEnsurer.h"
#include "Camera/CameraUserAdvisableManager.h"
#include "Camera/PixAnimoCam.h"
#include "Camera/PixCameraAdvisor.h"
#include "ContentVp/ContentVp1.h"
#include "Dira/PoxSubthobMan.h"
#include "Dira/StackDiraIterator.h"
#include "Env/EnvAccessors.h"
#include "Env/EnvironmentIntegerPoller.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "Fid/FidEntryCursor.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PiWobPresence.h"
#include "LogApi/Log.h"
#include "Math/FastSqrt.h"
#include "ObstacleApi/PixObstaclette.h"
#include "Perf/PerfKnobManager.h"
#include "Perf/PixPerfKnobManager.h"
#include "Ren/PixRenderSystem.h"
#include "Ren/PixRenderer.h"
#include "Ren/RenVbuf.h"
#include "Ren/RenVbufFactory.h"
#include "Ren/RenVertexFormat.h"
#include "Ren/RenderSystem.h"
#include "Ren/TwodRenderer.h"
#include "Roviv/RovivSingleBall.h"
#include "Sound/SoundMidiMixer.h"
#include "SoundDriver/SoundDrivers.h"
#include "StatViewer/StatViewerManager.h"
#include "Tex/PixTexAsset.h"
#include "Tex/TexAssetManager.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"
#include "Twodui/TwoduiButtonManager.h"
#include "Twodui/TwoduiManager.h"
#include "Ui/UiDistributor.h"
#include "Ui/UiEvent.h"
#include "UiWin32/PiRenUiWindowPainter.h"
#include "Viewer/TerrainStaticShadow.h"
#include "Viewer/ViewerSoundscapePlayer.h"
#include "ZoneApi/PixZoneMan.h"
#include "TerrainCoord/PixTerrainDb.h"
#include "World/PixWorld.h"
#include "ZamtaCore/StringId.h"

#include <charconv>
#include <cmath>
#include <unordered_set>

namespace {

LogFacilityHandle sLog(u"Graphics");

const StringId& removeVeilName()
{
    static const StringId name(u"removeVeil");
    return name;
}

// The manager face each texture asset manager publishes.
const StringId& texAssetManagerName()
{
    static const StringId name(TexAssetManagerEnvVariable);
    return name;
}

// The client's force-feedback device, published while it has one.
const StringId& forceFeedbackName()
{
    static const StringId name(u"forceFeedbackManager");
    return name;
}

// Built on first use and kept, since drawFrame looks this variable up in each frame; its value is
// the greatest distance at which a doid label is drawn, 60 when unset.
const StringId& renderDoidsDistanceName()
{
    static const StringId name(u"renderDoidsDistance");
    return name;
}

const StringId& logSoundScapesName()
{
    static const StringId name(u"LogSoundScapes");
    return name;
}

const StringId& logMusicScapesName()
{
    static const StringId name(u"LogMusicScapes");
    return name;
}

// A value other than 0 leaves the HUD out of the frame.
const StringId& noRenderHudName()
{
    static const StringId name(u"noRenderHud");
    return name;
}

// Left squared to save the root; callers compare it with squared ranges.
double DistanceSquared(const Triple& a, const Triple& b)
{
    const double dx = a.x() - b.x(), dy = a.y() - b.y(), dz = a.z() - b.z();
    return dx * dx + dy * dy + dz * dz;
}

const WChar* TerrainDrawModeName(int mode)
{
    switch (mode) {
    case 1: return u"wire frame";
    case 2: return u"smooth (no tex)";
    case 3: return u"textured (nearest)";
    case 4: return u"textured (linear)";
    default: return u"???";
    }
}

const WChar* NotReadyText(int reason)
{
    switch (reason) {
    case ViewerReady: return u"Viewer reports ready to lift.\n";
    case ViewerWaitingOnUuDobs: return u"Viewer reports waiting on uudobs\n";
    case ViewerWaitingOnNonUuDobs: return u"Viewer reports waiting on non-uu dobs from Vis\n";
    case ViewerWaitingOnPilot: return u"Viewer reports waiting on pilot\n";
    case ViewerWaitingOnTerrain: return u"Viewer reports waiting on terrain\n";
    default: return u"Viewer reports unknown why not ready to lift.\n";
    }
}

// The doid-label overlay: objects labelled while drawn, labels the dummy-object hook gives, and
// the one vertex buffer every label's digit quads are written into.
constexpr int kDoidLabelCapacity = 40;
constexpr int kNodeLabelCapacity = 100;
constexpr int kDoidVertices = 29600;
// Four vertices and six indexes make a quad, so 29600 vertices give 7400 quads and 44400 indexes,
// and the highest vertex number an index has to hold is 29599.
constexpr int kDoidQuads = kDoidVertices / 4;
constexpr int kDoidIndexes = kDoidQuads * 6;
constexpr u32 kDoidVertexFormat = RenVertexPosition | RenVertexTexCoord0;
// One digit's column of the digits texture, and the label steps along the view's right and up.
constexpr float kDoidDigitWidth = 0.078125f;
// Both steps are multiplied by (distance + 3) * 0.3 when a label is drawn. At distance 7 the
// factor is 3, which makes a digit 0.1171875 wide and 0.1875 high.
constexpr double kDoidRightStep = 0.0390625;
constexpr double kDoidUpStep = 0.0625;

// The layout has to follow kDoidVertexFormat: three position floats, then the two texture
// coordinates. drawDoidLabels writes these straight into the vertex buffer.
struct DoidVertex
{
    float x, y, z, u, v;
};

// A face of the presence's object, asked for with index -1 and then 0.
void* PresenceFace(PiWobPresence* presence, const StringId& name)
{
    void* face = presence->presenceQueryInterface(name, -1);
    return face != nullptr ? face : presence->presenceQueryInterface(name, 0);
}
constexpr int kViewportInsetPixels = 24;

class Viewer1;

// The window painter's face over the scene renderer.
class ViewerScenePainter final : public PixRenScenePainter
{
public:
    explicit ViewerScenePainter(PixRenSceneRenderer* renderer) : renderer_(renderer) {}
    // Passes 0 as the orthographic width, which leaves drawFrame to take the projection from the
    // current view.
    bool paintScene(PixRenderSystem* renderSystem, double) override { return renderer_->renderScene(renderSystem, 0.0); }

private:
    PixRenSceneRenderer* renderer_;
};

} // namespace

// One registered viewable.
struct ViewableDescNode final : FidTerminationWatch::Context
{
    void onWatchedFidTerminated() override;

    // What the frame's walk reads and writes, first: one cache line of each node.
    ViewableDescNode* next = nullptr;
    // Not owned. The watch on its domain removes the node when that domain ends, so the walk is
    // not left with a dead pointer.
    PixViewable* object = nullptr;
    // Made with the node and released by removeNode; the registering object gets the same pointer
    // to draw with.
    PixRenSceneContext* deferred = nullptr;
    // Belongs to the registering object and is read in each walk, so it must stay in place until
    // the node is removed.
    ViewableDesc* desc = nullptr;
    // Null until the description asks for a static shadow; updateShadow makes it and deleteShadow
    // clears it.
    TerrainStaticShadow* shadow = nullptr;
    u64 doid = ViewerNoDoid;
    // The object's domain, found once at registration (the watch removes the node when it ends).
    unsigned fid = FidIdLazy;
    // Set by the walk after culling, and handed to the object's render call by address.
    u8 visible = 0;

    // Null for the head, which is how removeNode knows to move head_ instead.
    ViewableDescNode* prev = nullptr;
    FidTerminationWatch watch;
    Viewer1* owner = nullptr;
    PixRenderer* renderer = nullptr;
};

namespace {

// The faces are separate base classes over one object, so the setup, the viewer, the registrar and
// the view source all act on the same state. The destructor is private: deleteMe is the way to end
// one.
class Viewer1 final : public PixRenSceneRenderer,
                      public PixViewerViewportInset,
                      public PixViewerSetup,
                      public PixViewer,
                      public PixViewerViewSource,
                      public PixViewableRegistrar,
                      public PixViewerStats,
                      public PixRenFrameListener,
                      public PiEventHandler,
                      public PixRenCameraSource
{
public:
    explicit Viewer1(PiTimeClock* clock)
        : clock_(clock != nullptr ? clock : PlatformDefaultTimeClock()),
          contentVp_(NewContentVp1()),
          camera_(NewCameraUserAdvisableManager(clock)),
          ensurer_(NewCameraCollVisibilityEnsurer(clock)),
          ownStats_(NewStatViewerManager())
    {
        // walkNodes takes subviewable distances with FastSqrt, so it is set up before a frame can
        // run.
        FastSqrt::initialize();
        // Until something moves it, the camera stands on the z axis with its focus and subject
        // 1000000 units nearer the origin.
        camera_->setPos(Triple(0, 0, 7000000.0));
        camera_->setFocusPos(Triple(0, 0, 6000000.0));
        camera_->setSubjectPos(Triple(0, 0, 6000000.0));
        resetState();
    }

    void removeNode(ViewableDescNode* node, bool aborted);
    // Makes, recomputes or deletes the node's static shadow as its description asks.
    void updateShadow(ViewableDescNode* node);
    void deleteShadow(ViewableDescNode* node);
    PixTerrainDb* terrainDb();
    PixDiraMan* diraMan();
    // The view override's new state, to the dira manager when there is one.
    void tellDiraManViewOverride();

    // --- PixRenSceneRenderer ---
    bool renderScene(PixRenderSystem* renderSystem, double orthoWidth) override
    {
        // Frames drawn under the veil count in renderCalls_ only, so the frame rate and the world
        // frame count cover frames of the world alone.
        if (!ignoringWorld_) {
            ++framesSinceStep_;
            ++worldFrames_;
        }
        ++renderCalls_;
        return drawFrame(renderSystem, orthoWidth, false);
    }
    bool renderSceneTo(PixViewerRenderTarget* target, void* targetArgument, double orthoWidth) override
    {
        // A target that fails to begin (any result but 0) is not ended. Frames drawn here leave
        // out the HUD and add nothing to the frame counters.
        if (target == nullptr || target->beginTarget(targetArgument) != 0)
            return false;
        const bool result = drawFrame(renderSystem_, orthoWidth, true);
        target->endTarget();
        return result;
    }
    void notifyShownViewables() override
    {
        for (ViewableDescNode* node = head_; node != nullptr;) {
            // Read before the call, because the object may unregister itself in it and its node
            // would then be freed.
            ViewableDescNode* next = node->next;
            if (node->desc->shown) {
                PixViewable* object = node->object;
                FidGuardedCall(object, [object] { object->onShownNotified(); });
            }
            node = next;
        }
    }

    // --- PixViewerViewportInset ---
    void setViewportInset(bool on) override
    {
        // A repeated state is ignored, so pushes and restores of the viewport alternate.
        if (on == insetOn_ || renderSystem_ == nullptr)
            return;
        insetOn_ = on;
        if (on)
            renderSystem_->pushViewport(kViewportInsetPixels);
        else
            renderSystem_->restoreViewPort();
    }
    void unusedInsetOperation() override {}

    // --- PixViewerSetup ---
    void setTerrainRenderer(PixTerrainRenderer* renderer) override { terrainRenderer_ = renderer; }
    void setDummyDiraManager(PixViewerDummyDiraHook* hook) override { dummyHook_ = hook; }
    void setEnvironment(PixEnvironment* environment) override
    {
        environment_ = environment;
        contentVp_->setEnvironment(environment);
    }
    void setEventQueue(PiEventQueue* queue) override { eventQueue_ = queue; }
    void setUuDobManager(PixUuDobViewerHook* hook) override { uuHook_ = hook; }
    void setTerrainParameter(int parameter) override { terrainParameter_ = parameter; }
    int terrainParameter() override { return terrainParameter_; }
    PixViewer* viewer() override { return this; }
    void setVeilPriority(float priority) override { veilPriority_ = priority; }
    void step() override;
    void setCameraSubject(void* subject) override { cameraSubject_ = subject; }
    void showCameraControls() override
    {
        if (!camera_->userControlsShown())
            camera_->showUserControls();
    }
    void setRunMode(int mode) override
    {
        if (mode == runMode_)
            return;
        // runMode_ holds just 1 (stopped) or 3 (operating). The requested mode is compared only
        // with the current one, and any difference switches to the other state.
        if (runMode_ == 1) {
            startOperating();
            runMode_ = 3;
        } else {
            stopOperating();
            runMode_ = 1;
        }
    }
    int runMode() override { return runMode_; }
    void deleteMe() override;
    void setLabelManager(PixViewerLabels* labels) override { labels_ = labels; }
    void setInteractableManager(PixViewerInteractables* manager) override { interactables_ = manager; }
    PixViewerInteractables* interactableManager() override { return interactables_; }
    void setHudRendererA(PixViewerHudRenderer* renderer) override { hudA_ = renderer; }
    void setHudRendererB(PixViewerHudRenderer* renderer) override { hudB_ = renderer; }
    void setHudRendererC(PixViewerHudRenderer* renderer) override { hudC_ = renderer; }
    void setModelAssetManager(PixSomFactory* models) override { models_ = models; }
    void setSoundManager(PixSoundManager3* manager) override { sound_ = manager; }
    void setForceFeedbackManager(void* manager) override { forceFeedback_ = manager; }
    void* forceFeedbackManager() override
    {
        // A device given by setter wins; otherwise the environment is asked on each call, so one
        // published later is found without a restart.
        if (forceFeedback_ != nullptr || environment_ == nullptr)
            return forceFeedback_;
        return environment_->variable(forceFeedbackName());
    }
    void setStatViewerManager(StatViewerManager* manager) override { givenStats_ = manager; }
    // The viewer's own manager fills in when none was given. Only that one is deleted with the
    // viewer.
    StatViewerManager* statViewerManager() override { return givenStats_ != nullptr ? givenStats_ : ownStats_; }
    void setTooltipRenderer(PixViewerHudRenderer* renderer) override { tooltips_ = renderer; }
    PixViewerHudRenderer* tooltipRenderer() override { return tooltips_; }
    // While operating, the frame renderers and the terrain renderer move to the new system: they
    // are released before the old one goes and made again over the new one.
    void setRenderSystem(PixRenderSystem* renderSystem) override
    {
        if (renderSystem == renderSystem_)
            return;
        const bool operating = runMode_ != 1;
        if (operating)
            detachRenderers();
        // The overlay's buffers belong to the old system's factory; the next frame makes new ones.
        releaseDoidBuffers();
        // The listener and the camera source were put on the old system when it was set, so they
        // come off before the pointer changes.
        if (renderSystem_ != nullptr) {
            renderSystem_->view()->removeFrameListener(this);
            renderSystem_->popCameraSource();
        }
        renderSystem_ = renderSystem;
        if (renderSystem_ != nullptr) {
            renderSystem_->view()->addFrameListener(this, RenPhaseAfterOverlay);
            renderSystem_->pushCameraSource(this);
        }
        if (operating)
            attachRenderers();
    }
    PixRenderSystem* renderSystem() override { return renderSystem_; }
    PixRenSceneRenderer* sceneRenderer() override { return this; }
    PixRenScenePainter* scenePainter() override { return &painter_; }
    PixViewerViewportInset* viewportInset() override { return this; }
    void setPilotDoid(u64 doid) override
    {
        if (doid != pilotDoid_)
            pilotDoid_ = doid;
    }
    u64 pilotDoid() override { return pilotDoid_; }
    void viewPosition(Triple* out) override { *out = view_.position; }
    void viewOrientation(FastOri* out) override { *out = view_.orientation; }
    void setTerrainStaticShadows(bool on) override { staticShadows_ = on; }
    void setUiDistributor(PoUiDistributor* distributor) override;
    PixCameraUserAdvisableManager* cameraManager() override { return camera_; }
    ViewerNotReadyReason notReadyReason() override { return reason_; }
    void setStatsGraph(PixViewerStatsGraph* graph) override { statsGraph_ = graph; }
    void setScreenGrabber(PixViewerScreenGrabber* grabber) override { screenGrabber_ = grabber; }
    void setTexAssetManager(PixTexAssetManager* manager) override { texAssets_ = manager; }
    int doidOverlayMode() override { return doidOverlayMode_; }
    void setTwoduiManager(PixTwoduiManager* manager) override { twodui_ = manager; }
    PixTwoduiManager* twoduiManager() override { return twodui_; }
    void setTwoduiButtonManager(PixTwoduiButtonManager* manager) override { twoduiButtons_ = manager; }
    PixTwoduiButtonManager* twoduiButtonManager() override { return twoduiButtons_; }

    // --- PixViewer ---
    void renderSettingsBlock(RenderSettingsBlock* out, ViewableDescNode* node) override
    {
        *out = sharedBlock();
        // The one field that depends on the viewable; a null node gives a null handle.
        out->rendererHandle = node != nullptr ? node->renderer : nullptr;
    }
    void* soundManager() override { return sound_; }
    PixCameraAdvisable* advisableView() override { return camera_->cameraAdvisable(); }
    PixViewerViewSource* viewSource() override { return camera_ != nullptr ? this : nullptr; }
    PixViewerStats* stats() override { return this; }
    bool ignoringWorld() override { return ignoringWorld_; }
    // Called from the objects' services; the set outlives the caller's domain.
    void addUuDoid(u64 doid) override
    {
        FidSystemScope system;
        uuDoids_.insert(doid);
    }
    void removeUuDoid(u64 doid) override
    {
        FidSystemScope system;
        uuDoids_.erase(doid);
    }
    void setIgnoringWorld(bool on) override;
    u8 ignoringWorldRaw() override { return ignoringWorld_ ? 1 : 0; }
    // With the world ignored, ten ready frames in a row are not yet enough; the eleventh makes
    // this true.
    bool readyToLift() override { return !ignoringWorld_ || readyFrames_ > 10; }
    void setViewOverride(bool on) override
    {
        // Both directions drop an earlier override position, so setOverridePosition has to come
        // after setViewOverride(true).
        overridePositionSet_ = false;
        viewOverride_ = on;
        if (on) {
            // Freezes the view as last fetched. The ensurer is detached for as long as the
            // override lasts and given back to the camera when it ends.
            frozenView_ = view_;
            camera_->setVisibilityEnsurer(nullptr);
        } else {
            camera_->setVisibilityEnsurer(ensurer_->visibilityEnsurer());
        }
        tellDiraManViewOverride();
    }
    bool viewOverride() override { return viewOverride_; }
    void setOverridePosition(const Triple& position) override
    {
        // Only the position of the frozen view changes; its orientation and projection stay as
        // they were. getCamera also moves the camera here, but only while the override is on.
        overridePositionSet_ = true;
        overridePosition_ = position;
        frozenView_.position = position;
        if (uuHook_ != nullptr)
            uuHook_->onViewerIgnoringWorld();
    }
    PixViewableRegistrar* registrar() override { return this; }
    bool skipsPhysEnvBlend() override { return ignoringWorld_; }

    // --- PixViewerViewSource ---
    void updateView(CameraView& view) override
    {
        // The provider is filled in by startOperating and cleared by resetState, so this does
        // nothing while the viewer is stopped.
        if (PixCameraViewSource* provider = block_.currentViewProvider)
            provider->cameraViewAgain(view);
    }
    void currentView(CameraView* out) override
    {
        // During an override the frozen copy is the answer and the camera is not asked.
        if (viewOverride_) {
            *out = frozenView_;
            return;
        }
        PixCameraViewSource* provider = camera_->cameraViewSource();
        // Guarded, because the provider may belong to another domain. A failed call can leave the
        // output as the caller filled it, so callers give it starting values.
        FidGuardedCall(provider, [provider, out] { provider->cameraView(*out); });
    }

    // --- PixViewableRegistrar ---
    void addViewable(PixViewable* object, ViewableDesc* desc, ViewableDescNode** outNode,
                     PixRenSceneContext** outRenderer) override;
    void removeViewable(ViewableDescNode* node) override { removeNode(node, false); }

    // --- PixViewerStats ---
    double framesPerSecond() override { return framesPerSecond_; }
    u32 renderCount() override { return renderCalls_; }
    u32 worldFrameCount() override { return worldFrames_; }

    // --- PixRenFrameListener ---
    void onRenderPhase(u32 phase) override
    {
        // The labels gathered during the walk are drawn in this later phase, over the finished
        // frame.
        if (phase == RenPhaseAfterOverlay)
            drawDoidLabels();
    }

    // --- PiEventHandler ---
    void onEvent(unsigned id) override;
    Name name() override { return Name(u"Viewer1"); }

    // --- PixRenCameraSource ---
    void getCamera(Triple* outPosition, FastOri* outOrientation) override
    {
        PixCameraViewSource* provider = camera_->cameraViewSource();
        // The camera itself is moved to the override position, so the view it computes below
        // starts from there too.
        if (viewOverride_ && overridePositionSet_) {
            camera_->setPos(overridePosition_);
            camera_->setFocusPos(overridePosition_);
        }
        // The camera fills a copy, so a call that fails halfway leaves the last good view in
        // view_.
        CameraView fresh = view_;
        if (FidGuardedCall(provider, [provider, &fresh] { provider->cameraView(fresh); }))
            view_ = fresh;
        else
            ZLOG(sLog, 2, u"Caught exception while in the viewer camera\n");
        // The camera is still asked during an override, but its answer gives way to the frozen
        // view before anything is returned.
        if (viewOverride_)
            view_ = frozenView_;
        *outPosition = view_.position;
        *outOrientation = view_.orientation;
    }

private:
    ~Viewer1() = default;

    // Only assigns values and releases nothing. stopOperating must therefore cancel the event,
    // free the poller and detach the renderers first, or their handles would be lost. The services
    // given through setters stay, while the veil priority and the static shadow switch return to
    // their defaults.
    void resetState()
    {
        view_ = CameraView{Triple(0, 0, 0), FastOri::identity(), 0.1, CameraProjectionPerspective, 0.0, 0.0};
        frozenView_ = view_;
        viewOverride_ = overridePositionSet_ = false;
        eventId_ = EventIdNull;
        terrainDrawMode_ = 4;
        veilPriority_ = 0.91f;
        staticShadows_ = true;
        framesPerSecond_ = 0.0;
        lastStep_ = 0.0;
        framesSinceStep_ = renderCalls_ = worldFrames_ = 0;
        readyFrames_ = 0;
        reason_ = ViewerReady;
        block_ = RenderSettingsBlock{};
        perfKnobs_ = nullptr;
        diraMan_ = nullptr;
    }
    void startOperating();
    void stopOperating();
    // Holds at most one pending event: a request made while eventId_ is set is dropped.
    void scheduleForceMarch(double delay)
    {
        if (eventQueue_ != nullptr && eventId_ == EventIdNull)
            eventId_ = eventQueue_->addEventWithDelay(this, delay);
    }
    void removeForceMarch()
    {
        if (eventQueue_ != nullptr && eventId_ != EventIdNull)
            eventQueue_->removeEvent(eventId_);
        eventId_ = EventIdNull;
    }
    // Answers 0, the value that leaves the veil alone, when no poller was made.
    u64 removeVeilValue() { return removeVeil_ != nullptr ? removeVeil_->value() : 0; }
    // The frame renderers over the render system and the terrain renderer started over them.
    void attachRenderers();
    void startSoundPlayer(ViewerSoundscapePlayer& player, PixSoundMidiDriver* driver, PixZoneMan* zones);
    void stopSoundPlayer(ViewerSoundscapePlayer& player);
    void detachRenderers();
    // The block with the services the environment publishes as they are now.
    RenderSettingsBlock sharedBlock()
    {
        RenderSettingsBlock block = block_;
        block.modelService = models_;
        block.forceFeedbackManager = forceFeedbackManager();
        block.textureService = textureAssets();
        block.twoduiManager = twodui_;
        block.interactableManager = interactables_;
        block.twoduiButtonManager = twoduiButtons_;
        block.tooltipRenderer = tooltips_;
        block.soundManager = sound_;
        block.statViewerManager = statViewerManager();
        return block;
    }

    // The texture asset manager given, else the one the environment publishes.
    PixTexAssetManager* textureAssets()
    {
        if (texAssets_ != nullptr || environment_ == nullptr)
            return texAssets_;
        return static_cast<PixTexAssetManager*>(environment_->variable(texAssetManagerName()));
    }
    // The cast is unchecked, so a system passed to setRenderSystem has to be a RenderSystem.
    TwodRenderer* twod() { return renderSystem_ != nullptr ? static_cast<RenderSystem*>(renderSystem_)->twodRenderer() : nullptr; }
    bool drawFrame(PixRenderSystem* renderSystem, double orthoWidth, bool skipHud);
    void drawHud();
    void walk(bool drawWorld, bool skipHud, u64 removeVeil, const RenViewVolume& volume);
    // The walk inside walk's guard.
    void walkNodes(bool drawWorld, bool skipHud, u64 removeVeil, const RenViewVolume& volume);
    void countForReadiness(ViewableDescNode* node);
    // The doid-label overlay: its resources, the keys' mode step, collection and drawing.
    void advanceDoidOverlay();
    void makeDoidResources();
    void releaseDoidResources();
    void releaseDoidBuffers();
    void considerDoidLabel(ViewableDescNode* node, PiWobPresence* presence, const Triple& viewPosition);
    void drawDoidLabels();
    void countSphere(ViewableDescNode* node, const Triple& centre, double radius);
    void evaluateReadiness(const ViewerViewParams& params);

    PiTimeClock* clock_;
    ViewerScenePainter painter_{this};
    ContentVp1* contentVp_;
    PixCameraUserAdvisableManager* camera_;
    PixCameraCollVisibilityEnsurer* ensurer_;
    int runMode_ = 1;

    PixEnvironment* environment_ = nullptr;
    PiEventQueue* eventQueue_ = nullptr;
    PixRenderSystem* renderSystem_ = nullptr;
    PixTerrainRenderer* terrainRenderer_ = nullptr;
    PixTerrainDrawable* terrain_ = nullptr;
    PixUuDobViewerHook* uuHook_ = nullptr;
    PixViewerDummyDiraHook* dummyHook_ = nullptr;
    PixViewerLabels* labels_ = nullptr;
    PixViewerInteractables* interactables_ = nullptr;
    PixTwoduiManager* twodui_ = nullptr;
    PixTwoduiButtonManager* twoduiButtons_ = nullptr;
    PixViewerHudRenderer* hudA_ = nullptr;
    PixViewerHudRenderer* hudB_ = nullptr;
    PixViewerHudRenderer* hudC_ = nullptr;
    PixViewerHudRenderer* tooltips_ = nullptr;
    PixSomFactory* models_ = nullptr;
    PixSoundManager3* sound_ = nullptr;
    void* forceFeedback_ = nullptr;
    StatViewerManager* ownStats_ = nullptr;
    StatViewerManager* givenStats_ = nullptr;
    PixPerfKnobManager* perfKnobs_ = nullptr;
    PoxEnvironmentIntegerPoller* removeVeil_ = nullptr;
    // Shared by the terrain renderer and the doid labels; both it and deferred_ exist only while
    // renderers are attached.
    PixRenSceneContext* immediate_ = nullptr;
    PixRenSceneContext* deferred_ = nullptr;
    PixRenLightSource* lights_ = nullptr;
    void* cameraSubject_ = nullptr;
    int terrainParameter_ = 0;
    u64 pilotDoid_ = 0;

    // Objects whose services reported themselves here are counted against the uu distance and
    // percentage, the rest against the other pair. Emptied when the world starts being ignored.
    std::unordered_set<u64> uuDoids_;
    // The view last fetched by getCamera. The frame's projection, culling position and labels are
    // taken from it.
    CameraView view_{};
    CameraView frozenView_{};
    bool viewOverride_ = false;
    bool overridePositionSet_ = false;
    Triple overridePosition_ = Triple(0, 0, 0);

    double framesPerSecond_ = 0.0;
    double lastStep_ = 0.0;
    u32 framesSinceStep_ = 0;
    u32 renderCalls_ = 0;
    u32 worldFrames_ = 0;

    bool ignoringWorld_ = false;
    // Consecutive ready frames; one frame that fails a readiness test sets it back to 0.
    int readyFrames_ = 0;
    ViewerNotReadyReason reason_ = ViewerReady;
    unsigned eventId_ = EventIdNull;

    bool insetOn_ = false;
    int terrainDrawMode_ = 4;
    float veilPriority_ = 0.91f;
    bool staticShadows_ = true;
    // The debugging hot keys.
    struct KeySink final : PiUiEventSink
    {
        void onUiEvent(UiEvent& event) override;
        // Null once the viewer that registered last is deleted, which turns the remaining key
        // bindings into no-ops.
        Viewer1* owner = nullptr;
    };
    // Outlives the viewer: the distributor keeps its bindings and has no way to drop them.
    KeySink* keySink_ = nullptr;
    PoUiDistributor* uiDistributor_ = nullptr;
    PixTerrainDb* terrainDb_ = nullptr;
    PixDiraMan* diraMan_ = nullptr;
    RenderSettingsBlock block_{};
    // Set by removeNode when an object's domain ended during the frame, and turned into
    // drawFrame's false result.
    bool frameAborted_ = false;

    // Readiness counters of the frame.
    double uuDistanceSquared_ = 0.0;
    double nonUuDistanceSquared_ = 0.0;
    // These count subviewables, not objects: those of viewables near enough to matter, and how
    // many of them have arrived.
    u32 uuTotal_ = 0, uuArrived_ = 0, nonUuTotal_ = 0, nonUuArrived_ = 0;
    bool pilotSeen_ = false;
    Triple walkPosition_ = Triple(0, 0, 0);

    ViewerDoidLabelEntry doidLabels_[kDoidLabelCapacity] = {};
    int doidLabelCount_ = 0;
    int doidOverlayMode_ = 0;
    struct NodeLabel
    {
        u64 doid;
        ViewableDescNode* node;
        double distanceSquared;
    };
    // Gathered by the walk and emptied by drawDoidLabels. removeNode takes out the entries of a
    // node that goes away in between, since drawing follows the node pointer.
    NodeLabel nodeLabels_[kNodeLabelCapacity] = {};
    int nodeLabelCount_ = 0;
    // Worked out by drawFrame before the walk, for considerDoidLabel to compare with.
    double doidDistanceSquared_ = 0.0;
    u32 doidFrame_ = 0;
    PixTexAssetManager* texAssets_ = nullptr;
    PixTexAsset* doidTexture_ = nullptr;
    PixRenUpdatableVbuf* doidVbuf_ = nullptr;
    PixRenUpdatableIbuf* doidIbuf_ = nullptr;
    PixRenMutableBbuf* doidBbuf_ = nullptr;
    PixViewerStatsGraph* statsGraph_ = nullptr;
    // The ambient players, each over a mixer of its own while operating.
    ViewerSoundscapePlayer soundscapes_{ViewerSoundscapePropertyNames()};
    ViewerSoundscapePlayer musicscapes_{ViewerMusicscapePropertyNames()};
    PixViewerScreenGrabber* screenGrabber_ = nullptr;

    // New nodes go in at the front, so one registered during a walk is first visited in the next
    // frame.
    ViewableDescNode* head_ = nullptr;
    // The walk's current and next node; a removal during the walk moves them on.
    ViewableDescNode* walkNode_ = nullptr;
    ViewableDescNode* walkNext_ = nullptr;
    // Which call into the walk's current object is running.
    enum WalkCall { WalkCallNone, WalkCallPrerender, WalkCallRender };
    WalkCall walkCall_ = WalkCallNone;
};

void Viewer1::startOperating()
{
    // Until the camera gives a view: the compass's point above the z axis.
    view_.position = Triple(0, 0, 0);
    if (auto* compass = environment_ != nullptr
                            ? static_cast<PixRovivCompass*>(environment_->variable(RovivCompassEnvName))
                            : nullptr) {
        Triple above(0, 0, 0);
        // If the compass fails, the view stays at the origin set above.
        if (FidGuardedCall(compass, [compass, &above] { compass->pointAbove(&above, Triple(0, 0, 1)); }))
            view_.position = above;
    }
    view_.orientation = FastOri::identity();
    view_.fieldOfView = 70.0;
    view_.nearClipDistance = 1.0;
    view_.projectionType = CameraProjectionPerspective;
    view_.orthographicWidth = 1.0;
    framesSinceStep_ = renderCalls_ = worldFrames_ = 0;
    // A starting value for the smoothed rate in step, which blends measured frames into it.
    framesPerSecond_ = 30.0;
    lastStep_ = 0.0;
    // Without an event clock there is no poller, removeVeilValue stays at 0, and the environment
    // variable cannot lift the veil.
    if (environment_ != nullptr && GetEventTimeClock(environment_) != nullptr) {
        removeVeil_ = NewEnvironmentIntegerPoller();
        // evaluateReadiness shortens the interval to 10 once enough ready frames have passed.
        removeVeil_->setPollInterval(100.0);
        removeVeil_->setEnvironment(environment_);
        removeVeil_->setVariableName(removeVeilName());
        removeVeil_->setDefaultValue(0);
        removeVeil_->setRunMode(RunModeOperating);
    }

    // The camera.
    block_.advisableView = camera_->cameraAdvisable();
    // Kept in the block for updateView as well as for the viewables, which get a copy through
    // renderSettingsBlock.
    block_.currentViewProvider = camera_->cameraViewSource();
    block_.environment = environment_;
    camera_->setGuiWindowManager(environment_ != nullptr ? GetGuiWindowManager(environment_) : nullptr);
    camera_->setEnvironment(environment_);
    camera_->setUserCameraControlsAllowed(true);
    camera_->setRunMode(RunModeOperating);
    if (environment_ != nullptr) {
        ensurer_->setCompass(static_cast<PixRovivCompass*>(environment_->variable(RovivCompassEnvName)));
        ensurer_->setPresenceDirectory(GetWobPresenceDirectory(environment_));
        ensurer_->setWobClock(GetWobClock(environment_));
    }
    camera_->setVisibilityEnsurer(ensurer_->visibilityEnsurer());
    ensurer_->setRunMode(RunModeOperating);
    if (environment_ != nullptr)
        environment_->setVariable(StringId(u"cameraLookAroundTool"), camera_->dragInput());

    // Comes after the camera and environment fields of block_ are filled, because the terrain
    // renderer is given a copy of the block here and would miss later changes.
    attachRenderers();
    lights_ = contentVp_->renLightSource();
    ZLOG(sLog, 5, u"Terrain draw mode is %s\n", TerrainDrawModeName(terrainDrawMode_));
    PixZoneMan* zones = environment_ != nullptr ? GetZoneMan(environment_) : nullptr;
    startSoundPlayer(soundscapes_, environment_ != nullptr ? GetDlsSoundMidiDriver(environment_) : nullptr, zones);
    startSoundPlayer(musicscapes_, environment_ != nullptr ? GetGmSoundMidiDriver(environment_) : nullptr, zones);
    // Optional: without it the readiness distances and required fractions are all taken as 0.
    perfKnobs_ = environment_ != nullptr ? GetPerfKnobManager(environment_) : nullptr;
}

void Viewer1::startSoundPlayer(ViewerSoundscapePlayer& player, PixSoundMidiDriver* driver, PixZoneMan* zones)
{
    // The mixer is created in the system domain, the same one stopSoundPlayer releases it in. Each
    // player gets a mixer of its own, while both share the zones.
    FidSystemScope system;
    PoxSoundMidiMixer* mixer = NewSoundMidiMixer();
    mixer->setMidiDriver(driver);
    mixer->setRunMode(RunModeOperating);
    player.setMixer(mixer);
    player.setMidiDriver(driver);
    player.setZoneMan(zones);
}

void Viewer1::stopSoundPlayer(ViewerSoundscapePlayer& player)
{
    FidSystemScope system;
    // A player that was not started has no mixer. A running one is frozen before it is deleted.
    if (PoxSoundMidiMixer* mixer = player.mixer()) {
        mixer->setRunMode(RunModeFrozen);
        mixer->deleteMe();
    }
    // The player outlives its mixer, being a member of the viewer, so the stale pointers are
    // cleared.
    player.setMixer(nullptr);
    player.setMidiDriver(nullptr);
    player.setZoneMan(nullptr);
}

// Used at the start and again when the render system changes. Without a render system the frame
// renderers stay null and the terrain renderer is given null for its renderer and view.
void Viewer1::attachRenderers()
{
    block_.twodRenderer = twod();
    block_.vertexBufferFactory = renderSystem_ != nullptr ? renderSystem_->vbufFactory() : nullptr;
    // Made before the terrain block below, which hands immediate_ on.
    if (renderSystem_ != nullptr) {
        immediate_ = renderSystem_->newImmediateRenderer();
        deferred_ = renderSystem_->newDeferredRenderer();
    }
    if (terrainRenderer_ != nullptr) {
        // The two client references are the viewer and its terrain parameter.
        terrainRenderer_->setClientData(this);
        terrainRenderer_->setRenderer(immediate_);
        // The integer travels as the pointer's value; it is not an address to follow.
        terrainRenderer_->setClientData2(reinterpret_cast<void*>(static_cast<intptr_t>(terrainParameter_)));
        terrainRenderer_->setView(renderSystem_ != nullptr ? renderSystem_->view() : nullptr);
        terrainRenderer_->setEnvironment(environment_);
        terrainRenderer_->setRenderContext(sharedBlock());
        terrainRenderer_->startOperating();
        // Taken after the start, once all the settings are in. A null terrain_ makes the frame,
        // the force march and the readiness test pass over the terrain.
        terrain_ = terrainRenderer_->drawable();
    }
}

void Viewer1::detachRenderers()
{
    // The terrain renderer draws through immediate_, so it stops before that renderer is deleted.
    if (terrainRenderer_ != nullptr)
        terrainRenderer_->stopOperating();
    terrain_ = nullptr;
    if (immediate_ != nullptr)
        immediate_->deleteMe();
    if (deferred_ != nullptr)
        deferred_->deleteMe();
    immediate_ = deferred_ = nullptr;
    // Both came from the render system being left, so later copies of the block must not carry
    // them.
    block_.twodRenderer = nullptr;
    block_.vertexBufferFactory = nullptr;
}

// Undoes startOperating but leaves the list alone: registered viewables stay registered while the
// viewer is stopped.
void Viewer1::stopOperating()
{
    if (removeVeil_ != nullptr) {
        removeVeil_->setRunMode(RunModeFrozen);
        removeVeil_->deleteMe();
        removeVeil_ = nullptr;
    }
    // Needs the event id, which resetState below would wipe.
    removeForceMarch();
    detachRenderers();
    stopSoundPlayer(soundscapes_);
    stopSoundPlayer(musicscapes_);
    ensurer_->setRunMode(RunModeFrozen);
    camera_->setRunMode(RunModeFrozen);
    lights_ = nullptr;
    resetState();
}

void Viewer1::deleteMe()
{
    // The sink is shared by the whole process, so it is let go only if no later viewer has taken
    // it over.
    if (keySink_ != nullptr && keySink_->owner == this)
        keySink_->owner = nullptr;
    if (runMode_ != 1)
        stopOperating();
    // removeNode advances head_ each time, which ends the loop. This runs before the viewer itself
    // goes, since each node points back to it.
    while (head_ != nullptr)
        removeNode(head_, false);
    releaseDoidResources();
    setRenderSystem(nullptr);
    camera_->deleteMe();
    ensurer_->deleteMe();
    contentVp_->deleteMe();
    ownStats_->deleteMe();
    delete this;
}

void Viewer1::addViewable(PixViewable* object, ViewableDesc* desc, ViewableDescNode** outNode,
                          PixRenSceneContext** outRenderer)
{
    *outNode = nullptr;
    *outRenderer = nullptr;
    // Both outputs are already null at this point, so a refused registration leaves the caller
    // with nothing to release.
    if (object == nullptr || desc == nullptr || renderSystem_ == nullptr) {
        ZLOG(sLog, 2, u"Viewer1: a viewable cannot be registered without an object, a description and a render system\n");
        return;
    }
    ViewableDescNode* node;
    {
        // The node and its deferred renderer belong to the viewer, whatever domain registers:
        // they are released after the registering domain's heap is gone.
        FidSystemScope system;
        node = new ViewableDescNode;
        node->deferred = renderSystem_->newDeferredRenderer();
    }
    node->owner = this;
    node->object = object;
    node->desc = desc;
    // Worked out once from the object's address; the walk uses it to enter the object's domain
    // without a lookup.
    node->fid = FidManagerFidIdFromAddress(object);
    // The context is set before the watch begins, so a termination can find its node.
    node->watch.setContext(node);
    node->watch.watch(object);
    node->renderer = node->deferred->renderer();
    node->next = head_;
    if (head_ != nullptr)
        head_->prev = node;
    head_ = node;
    *outNode = node;
    *outRenderer = node->deferred;
}

// Reached from the registrar, from deleteMe and from the watch on an ended domain; only the last
// passes aborted as true. It may run inside a call the walk is making, which is why the walk's
// pointers are mended before anything is freed.
void Viewer1::removeNode(ViewableDescNode* node, bool aborted)
{
    if (node == nullptr)
        return;
    if (aborted)
        frameAborted_ = true;
    // A null current node tells walkNodes that the node it was working on is gone.
    if (walkNode_ == node)
        walkNode_ = nullptr;
    // The walk goes on with the node after this one.
    if (walkNext_ == node)
        walkNext_ = node->next;
    // The shadow was given the node's deferred renderer and description, so it goes before the
    // renderer does.
    deleteShadow(node);
    // A label waiting for the overlay keeps no pointer to a node that is gone.
    int kept = 0;
    for (int i = 0; i < nodeLabelCount_; ++i)
        if (nodeLabels_[i].node != node)
            nodeLabels_[kept++] = nodeLabels_[i];
    nodeLabelCount_ = kept;
    node->deferred->deleteMe();
    // Ends the watch before the node is freed, so a later termination cannot call back into it.
    node->watch.watch(nullptr);
    if (node->prev != nullptr)
        node->prev->next = node->next;
    else
        head_ = node->next;
    if (node->next != nullptr)
        node->next->prev = node->prev;
    // The node was allocated in the system domain by addViewable, so it is deleted there.
    FidSystemScope system;
    delete node;
}

void Viewer1::setUiDistributor(PoUiDistributor* distributor)
{
    uiDistributor_ = distributor;
    if (distributor == nullptr)
        return;
    if (keySink_ == nullptr) {
        // One sink for the process, never freed, owned by the viewer that registered last.
        static KeySink* const shared = [] {
            FidSystemScope system;
            return new KeySink;
        }();
        keySink_ = shared;
    }
    // The newest registration takes the keys; an earlier viewer's hot keys stop reaching it.
    keySink_->owner = this;
    // Control alone reaches the sink and does nothing; control with shift runs the commands.
    for (char key : {'A', 'P', 'S', 'W'})
        distributor->addKeyBinding(key, 3, 2, keySink_);
    for (char key : {'C', 'D', 'F', 'H', 'M', 'N', 'P', 'Q', 'R', 'U', 'G'})
        distributor->addKeyBinding(key, 3, 3, keySink_);
}

void Viewer1::KeySink::onUiEvent(UiEvent& event)
{
    // Acts on key-down only, and only with control and shift held together.
    if (event.type != UiEventTypeKeyDown || (event.modifierFlags & UiModifierFlagsControl) == 0 ||
        (event.modifierFlags & UiModifierFlagsShift) == 0)
        return;
    PixEnvironment* env = owner != nullptr ? owner->environment_ : nullptr;
    if (env == nullptr)
        return;
    switch (event.value0) {
    case 'F': EnvToggleInteger(env, GetStringId(u"flipHud")); break;
    case 'H': EnvToggleInteger(env, GetStringId(u"hostHud")); break;
    case 'M': EnvToggleInteger(env, GetStringId(u"musicHud")); break;
    case 'Q': EnvToggleInteger(env, GetStringId(u"downloadHud")); break;
    case 'N': EnvModToggleInteger(env, ZoneDisplayNeighborhoodEnvName, 4); break;
    case 'U': EnvSetInteger(env, GetStringId(u"flipCamera"), 2); break;
    case 'D': owner->advanceDoidOverlay(); break;
    case 'P':
        if (PixViewerStatsGraph* graph = owner->statsGraph_)
            graph->setShown(!graph->shown());
        break;
    case 'C':
        if (PixViewerScreenGrabber* grabber = owner->screenGrabber_)
            grabber->switchOff();
        break;
    case 'G':
        if (PixViewerScreenGrabber* grabber = owner->screenGrabber_) {
            if (grabber->running())
                grabber->stop();
            else
                grabber->start(0);
        }
        break;
    case 'R':
        if (PixViewerScreenGrabber* grabber = owner->screenGrabber_)
            grabber->reset();
        break;
    default: break;
    }
}

// Asks the environment until it answers with something, then keeps the pointer.
PixTerrainDb* Viewer1::terrainDb()
{
    if (terrainDb_ == nullptr && environment_ != nullptr)
        terrainDb_ = static_cast<PixTerrainDb*>(environment_->variable(TerrainDbEnvName));
    return terrainDb_;
}

PixDiraMan* Viewer1::diraMan()
{
    // Kept once found; resetState drops it, so the next start looks it up afresh.
    if (diraMan_ == nullptr && environment_ != nullptr)
        diraMan_ = static_cast<PixDiraMan*>(environment_->variable(DiraManEnvName));
    return diraMan_;
}

void Viewer1::tellDiraManViewOverride()
{
    if (PixDiraMan* dira = diraMan())
        dira->setViewOverride(viewOverride_);
}

// Runs for each shown node at the start of its turn in the walk, and moves the shadow towards what
// the description's two flags ask for.
void Viewer1::updateShadow(ViewableDescNode* node)
{
    ViewableDesc* desc = node->desc;
    // Switching static shadows off only stops new ones from being made; an existing shadow stays
    // until the description no longer wants it.
    if (desc->staticShadowWanted && node->shadow == nullptr && staticShadows_) {
        FidSystemScope system;
        TerrainStaticShadow* shadow = NewTerrainStaticShadow();
        shadow->setTerrainDb(terrainDb());
        shadow->setDescription(desc);
        shadow->setObject(node->object);
        shadow->setRenderer(node->deferred);
        shadow->setRenderSystem(renderSystem_);
        shadow->setEnvironment(environment_);
        shadow->setEventQueue(eventQueue_);
        // Straight down with a slight lean along x. Normalized it is about (-0.196, 0, -0.981).
        Triple light(-0.2, 0, -1);
        light.normalize();
        shadow->setLightDirection(light);
        shadow->setRunMode(RunModeOperating);
        node->shadow = shadow;
        // Cleared so that the test at the end does not ask a shadow just started to recompute as
        // well.
        desc->staticShadowDirty = 0;
    } else if (!desc->staticShadowWanted && node->shadow != nullptr) {
        deleteShadow(node);
        desc->staticShadowDirty = 0;
    }
    // A dirty mark on a node without a shadow is left set until there is one.
    if (node->shadow != nullptr && desc->staticShadowDirty) {
        node->shadow->recompute();
        desc->staticShadowDirty = 0;
    }
}

void Viewer1::deleteShadow(ViewableDescNode* node)
{
    if (node->shadow == nullptr)
        return;
    FidSystemScope system;
    // Taken out of operation before it is deleted, and in the system domain where it was made.
    node->shadow->setRunMode(RunModeFrozen);
    node->shadow->deleteMe();
    node->shadow = nullptr;
}

void Viewer1::step()
{
    camera_->step();
    const double now = clock_->time();
    const double dt = now - lastStep_;
    lastStep_ = now;
    // A step of 0.001 or less, or of 10 or more, would give a meaningless rate, so the average is
    // left as it is. The first step after a start is often such a one, as lastStep_ begins at 0.
    if (dt > 0.001 && dt < 10.0) {
        // The old rate's weight fades with the time passed. With dt = 1 it is about 0.497, so a
        // rate of 30 and 60 new frames give 0.497 * 30 + 60 * 0.503, about 45.
        const double c = std::exp(-0.7 * dt);
        framesPerSecond_ = c * framesPerSecond_ + framesSinceStep_ * (1.0 - c) / dt;
        framesSinceStep_ = 0;
    }
    if (ignoringWorld_) {
        const u64 value = removeVeilValue();
        if (value >= 1) {
            // The flag is written directly instead of through setIgnoringWorld, so the force march
            // has to be cancelled here too.
            ignoringWorld_ = false;
            ZLOG(sLog, 5, u"veil lifting due to removeVeil environment Setting %d\n", static_cast<int>(value));
            removeForceMarch();
            // An override does not outlast the veil on this path: the camera gets its ensurer back
            // and the dira manager is told.
            if (viewOverride_) {
                viewOverride_ = false;
                camera_->setVisibilityEnsurer(ensurer_->visibilityEnsurer());
                tellDiraManViewOverride();
            }
        }
    }
}

void Viewer1::setIgnoringWorld(bool on)
{
    if (on == ignoringWorld_)
        return;
    ignoringWorld_ = on;
    if (on) {
        // A zero delay hands the first terrain preparation to the event queue rather than doing it
        // inside this call.
        scheduleForceMarch(0.0);
        // Readiness is judged from scratch: the run of ready frames and the set of uu doids both
        // start empty, and objects report themselves again.
        readyFrames_ = 0;
        uuDoids_.clear();
        reason_ = ViewerReady;
        if (uuHook_ != nullptr)
            uuHook_->onViewerIgnoringWorld();
        return;
    }
    // With the veil lifted the terrain is prepared by drawing it, so the background march ends.
    removeForceMarch();
    ZLOG(sLog, 5, u"Stopping ignoring 3d world.\n");
    ZLOG(sLog, 5, u"%s", NotReadyText(reason_));
    ZLOG(sLog, 5, u"# of consecutive ready frames = %d\n", readyFrames_);
    ZLOG(sLog, 5, u"position that view computes with: (%lf, %lf, %lf)\n", view_.position.x(), view_.position.y(),
         view_.position.z());
}

void Viewer1::onEvent(unsigned)
{
    // The event has fired. Without clearing its id, scheduleForceMarch would take it for a pending
    // one and refuse to schedule the next.
    eventId_ = EventIdNull;
    double delay = 0.03;
    // Until a pilot is known there is no point to prepare around, so the event only comes back
    // every 0.03.
    if (pilotDoid_ != 0) {
        CameraView view{};
        view.nearClipDistance = 0.1;
        currentView(&view);
        const ViewerViewParams params = ViewerViewParamsOf(
            view, renderSystem_ != nullptr ? renderSystem_->viewportWidth() : 0,
            renderSystem_ != nullptr ? renderSystem_->viewportHeight() : 0);
        // prepare answers true while terrain work remains. Each event does one round of it and
        // comes back after 0.005.
        const bool busy = terrain_ != nullptr && terrain_->prepare(params);
        delay = 0.005;
        // The chain ends here by not rescheduling; with no terrain at all it ends at the first
        // round.
        if (!busy) {
            ZLOG(sLog, 6, u"Terrain finished force marching.\n");
            return;
        }
    }
    ZLOG(sLog, 7, u"Rescheduling terrain force march.\n");
    scheduleForceMarch(delay);
}

bool Viewer1::drawFrame(PixRenderSystem* renderSystem, double orthoWidth, bool skipHud)
{
    ZLOG(sLog, 9, u"renderSceneInternal start\n");
    frameAborted_ = false;
    if (renderSystem == nullptr)
        renderSystem = renderSystem_;
    if (renderSystem == nullptr || renderSystem_ == nullptr)
        return false;
    const double doidDistance =
        environment_ != nullptr ? environment_->doubleVariable(renderDoidsDistanceName(), 60.0) : 60.0;
    const double doidDistanceSquared = doidDistance * doidDistance;
    doidDistanceSquared_ = doidDistanceSquared;

    // A positive width from the caller comes first, then that of an orthographic view; when
    // neither gives one, the field of view is used.
    if (orthoWidth <= 0.0 && view_.projectionType == CameraProjectionOrthographic)
        orthoWidth = view_.orthographicWidth;
    if (orthoWidth > 0.0)
        renderSystem->view()->setOrthographicWidth(orthoWidth);
    else
        renderSystem->view()->setFieldOfView(view_.fieldOfView);
    if (twodui_ != nullptr) {
        twodui_->setCameraFov(view_.fieldOfView);
        twodui_->setCameraOri(view_.orientation);
        twodui_->setCameraPos(view_.position);
    }
    if (interactables_ != nullptr)
        interactables_->setViewPosition(view_.position);
    if (environment_ != nullptr) {
        soundscapes_.update(view_.position, environment_->integerVariable(logSoundScapesName(), 0) != 0, environment_);
        musicscapes_.update(view_.position, environment_->integerVariable(logMusicScapesName(), 0) != 0);
    }

    const ViewerViewParams params =
        ViewerViewParamsOf(view_, renderSystem_->viewportWidth(), renderSystem_->viewportHeight());
    renderSystem_->setFillMode(2);

    const bool drawWorld = !ignoringWorld_;
    const u64 removeVeil = removeVeilValue();
    // The veil is a black clear and a full-screen rectangle at the veil's priority. The frame
    // still goes on to the walk below, where readiness is counted.
    if (ignoringWorld_) {
        renderSystem_->view()->clearColor(0);
        if (TwodRenderer* twodRenderer = twod()) {
            twodRenderer->setColor(0);
            twodRenderer->drawRect(0.0f, 0.0f, 1.0f, 1.0f, veilPriority_, TwodFilter);
        }
    }
    if (drawWorld && terrain_ != nullptr)
        terrain_->draw(params);
    if (!skipHud && (environment_ == nullptr || environment_->integerVariable(noRenderHudName(), 0) == 0))
        drawHud();

    RenViewVolume volume;
    renderSystem_->view()->getViewVolume(&volume);
    // Copied once, so culling, distances and readiness in this frame are all measured from one
    // point.
    walkPosition_ = view_.position;
    if (drawWorld && dummyHook_ != nullptr)
        dummyHook_->setView(walkPosition_, volume);

    // With no knob manager both distances are 0, and then only spheres that contain the viewer are
    // counted.
    const double nonUu = perfKnobs_ != nullptr ? perfKnobs_->veilSensitivityDistance() : 0.0;
    const double uu = perfKnobs_ != nullptr ? perfKnobs_->veilUuSensitivityDistance() : 0.0;
    nonUuDistanceSquared_ = nonUu * nonUu;
    uuDistanceSquared_ = uu * uu;
    // The counters hold one frame's walk, so they start from 0 before it.
    uuTotal_ = uuArrived_ = nonUuTotal_ = nonUuArrived_ = 0;
    pilotSeen_ = false;

    walk(drawWorld, skipHud, removeVeil, volume);

    if (doidOverlayMode_ != 0 && drawWorld && !skipHud && dummyHook_ != nullptr) {
        // The hook's count is brought into the array's range: -1 becomes 0 and 55 becomes 40.
        const int filled =
            dummyHook_->fillDoidLabels(volume, doidDistanceSquared, doidLabels_, kDoidLabelCapacity);
        doidLabelCount_ = filled < 0 ? 0 : filled > kDoidLabelCapacity ? kDoidLabelCapacity : filled;
    }
    // The frame's end: the sun's flare shows only in frames of the world with their HUD.
    if (terrain_ != nullptr)
        terrain_->setSunVisible(drawWorld && !skipHud);
    // Has to follow the walk, which filled the counters it judges.
    if (ignoringWorld_)
        evaluateReadiness(params);
    return !frameAborted_;
}

void Viewer1::drawHud()
{
    renderSystem_->setFillMode(2);
    TwodRenderer* twodRenderer = twod();
    if (tooltips_ != nullptr)
        tooltips_->renderHud(twodRenderer);
    if (twoduiButtons_ != nullptr)
        twoduiButtons_->renderTwodButtons();
    // Object labels are left out under the veil, as the objects they belong to are not drawn; the
    // other HUD parts still are.
    if (labels_ != nullptr && !ignoringWorld_)
        labels_->renderLabels(twodRenderer, viewSource());
    if (hudA_ != nullptr)
        hudA_->renderHud(twodRenderer);
    if (hudB_ != nullptr)
        hudB_->renderHud(twodRenderer);
    if (hudC_ != nullptr)
        hudC_->renderHud(twodRenderer);
}

void Viewer1::walk(bool drawWorld, bool skipHud, u64 removeVeil, const RenViewVolume& volume)
{
    // One guard for the whole walk; each call into an object runs in that object's domain, so a
    // fault or an escaping exception there ends the object's domain and lands here, ending the walk.
    walkCall_ = WalkCallNone;
    const bool completed =
        FidGuardedCall(nullptr, [this, drawWorld, skipHud, removeVeil, &volume] { walkNodes(drawWorld, skipHud, removeVeil, volume); });
    if (!completed) {
        // walkCall_ keeps the value it had when the guard was left, and so tells which kind of
        // call failed.
        if (walkCall_ == WalkCallRender)
            ZLOG(sLog, 2, u"Viewer1: caught fault while rendering wob\n");
        else
            ZLOG(sLog, 2, u"Viewer1: caught fault while prerendering wob\n");
        // The failed turn began a scene and did not reach its end. If the object's domain took its
        // node along, removeNode has set walkNode_ to null and there is nothing left to close.
        if (walkNode_ != nullptr)
            walkNode_->deferred->endScene();
    }
    walkNode_ = walkNext_ = nullptr;
    walkCall_ = WalkCallNone;
}

void Viewer1::walkNodes(bool drawWorld, bool skipHud, u64 removeVeil, const RenViewVolume& volume)
{
    const Triple position = walkPosition_;
    const StringId& presenceName = InterfaceStringId<PiWobPresence>();
    // Each call into an object enters its domain through the cursor: a few stores, no library call.
    FidEntryCursor domains;
    const RenSphereCuller culler(volume);
    // The position in the list is kept in members, not locals, so that a removal made from inside
    // an object's call can move it.
    for (walkNode_ = head_; walkNode_ != nullptr; walkNode_ = walkNext_) {
        ViewableDescNode* node = walkNode_;
        walkNext_ = node->next;
        if (ViewableDescNode* next = walkNext_) {
            // The nodes, descriptions and renderers lie apart in memory: fetch the next ones early.
            if (next->next != nullptr)
                __builtin_prefetch(next->next);
            __builtin_prefetch(&next->desc->shown);
            __builtin_prefetch(next->object);
            __builtin_prefetch(next->deferred);
        }
        ViewableDesc* desc = node->desc;
        if (!desc->shown)
            continue;
        updateShadow(node);

        // Looked up anew in each frame; an object without a presence keeps the no-doid value and
        // gets no label.
        node->doid = ViewerNoDoid;
        node->deferred->beginScene();
        PixViewable* object = node->object;
        // No destructor leaves the object's domain: an exception must leave its entry on the stack
        // for the guard to charge.
        walkCall_ = WalkCallPrerender;
        FidEntryCursor::Token entry = domains.enter(node->fid);
        auto* presence = static_cast<PiWobPresence*>(object->getInterface(presenceName, -1));
        if (presence == nullptr)
            presence = static_cast<PiWobPresence*>(object->getInterface(presenceName, 0));
        if (presence != nullptr)
            node->doid = presence->presenceDoid();
        // Called for each shown object, in view or not, and ahead of the culling, so changes it
        // makes to its sphere or subviewables count in this frame.
        object->prerender(position);
        domains.leave(entry);
        walkCall_ = WalkCallNone;
        // The object unregistered itself during the call. Its node and deferred renderer are
        // freed, so not even endScene may be called.
        if (walkNode_ == nullptr)
            continue;

        // An object without a bounding sphere passes both tests.
        bool inView = true, inRange = true;
        if (desc->hasSphere) {
            inView = culler.touches(desc->sphereCentre, desc->sphereRadius);
            // Measured to the sphere's centre, with the limit itself excluded: with a maximum of
            // 100, a centre exactly 100 away is out of range.
            inRange = DistanceSquared(desc->sphereCentre, position) < desc->maxDrawDistance * desc->maxDrawDistance;
        }
        node->visible = inView && inRange ? 1 : 0;
        // Only the view test matters here. The subviewables of an object that is in view but out
        // of range are still updated.
        if (inView) {
            for (ViewerSubviewableDescNode* sub = *desc->activeSubviewables; sub != nullptr; sub = sub->next) {
                if (!culler.touches(sub->centre, sub->radius)) {
                    sub->inView = 0;
                } else {
                    sub->inView = 1;
                    sub->removeVeilTwo = removeVeil == 2 ? 1 : 0;
                    sub->veilUp = ignoringWorld_ ? 1 : 0;
                    sub->frameCount = 0;
                }
                sub->frameFlag = 0;
                // Written for subviewables outside the view as well.
                sub->distance = FastSqrt::sqrt(static_cast<float>(DistanceSquared(sub->centre, position)));
            }
        }
        if (ignoringWorld_)
            countForReadiness(node);
        if (drawWorld && node->visible) {
            // The tint comes from the light colour at the sphere's centre, and is set before the
            // object draws.
            if (lights_ != nullptr)
                node->deferred->setTint(lights_->lightColour(&desc->sphereCentre));
            walkCall_ = WalkCallRender;
            entry = domains.enter(node->fid);
            object->render(&node->visible);
            domains.leave(entry);
            // Rendering may also have removed the node, in which case nothing of it may be touched
            // again.
            if (walkNode_ == nullptr) {
                walkCall_ = WalkCallNone;
                continue;
            }
            if (doidOverlayMode_ != 0 && !skipHud && node->doid != ViewerNoDoid) {
                entry = domains.enter(node->fid);
                // Runs in the object's domain because it calls the object's presence.
                considerDoidLabel(node, presence, position);
                domains.leave(entry);
                if (walkNode_ == nullptr) {
                    walkCall_ = WalkCallNone;
                    continue;
                }
            }
            walkCall_ = WalkCallNone;
        }
        // Closes the scene begun at the top of this turn, whether or not the object was drawn.
        node->deferred->endScene();
    }
}

// Measures an object by its presence's position and radius when it has one, and otherwise by the
// spheres of its active subviewables.
void Viewer1::countForReadiness(ViewableDescNode* node)
{
    PixViewable* object = node->object;
    bool counted = false;
    Triple centre(0, 0, 0);
    double radius = 0.0;
    // The guard keeps a failing object from ending the frame; counted then stays false and the
    // subviewables are used instead.
    FidGuardedCall(object, [object, &counted, &centre, &radius] {
        auto* presence = static_cast<PiWobPresence*>(object->getInterface(InterfaceStringId<PiWobPresence>(), -1));
        if (presence == nullptr)
            presence = static_cast<PiWobPresence*>(object->getInterface(InterfaceStringId<PiWobPresence>(), 0));
        // A result of 0 from presencePositionAt means that the position was filled in.
        if (presence != nullptr && presence->presenceDoid() != 0 &&
            presence->presencePositionAt(presence->presenceCurrentStep(), &centre, &radius) == 0)
            counted = true;
    });
    if (counted) {
        countSphere(node, centre, radius);
        return;
    }
    for (ViewerSubviewableDescNode* sub = *node->desc->activeSubviewables; sub != nullptr; sub = sub->next)
        countSphere(node, sub->centre, sub->radius);
}

void Viewer1::countSphere(ViewableDescNode* node, const Triple& centre, double radius)
{
    // Compares squares without a root. A centre 50 away with radius 30 gives 2500 - 900 = 1600,
    // which counts when the knob's distance is more than 40. A viewer inside the sphere gives a
    // negative value.
    const double d = DistanceSquared(centre, walkPosition_) - radius * radius;
    const bool uu = uuDoids_.count(node->doid) != 0;
    if (uu && !(d < uuDistanceSquared_))
        return;
    if (!uu && !(d < nonUuDistanceSquared_))
        return;
    for (ViewerSubviewableDescNode* sub = *node->desc->activeSubviewables; sub != nullptr; sub = sub->next) {
        if (uu) {
            ++uuTotal_;
            uuArrived_ += sub->arrived ? 1 : 0;
        } else {
            ++nonUuTotal_;
            nonUuArrived_ += sub->arrived ? 1 : 0;
            // The pilot counts as seen once one of its subviewables has arrived. With no pilot
            // doid the flag stays false, and evaluateReadiness reports waiting on the pilot.
            if (sub->arrived && pilotDoid_ != 0 && node->doid == pilotDoid_)
                pilotSeen_ = true;
        }
    }
}

// Terrain is tested first and ends the judgement. The other tests all run, each overwriting the
// reason of the one before, so a missing pilot hides missing objects.
void Viewer1::evaluateReadiness(const ViewerViewParams& params)
{
    if (terrain_ != nullptr && terrain_->prepare(params)) {
        reason_ = ViewerWaitingOnTerrain;
        readyFrames_ = 0;
        return;
    }
    const double nonUuRequired = perfKnobs_ != nullptr ? perfKnobs_->veilReadyPercentage() * 0.01 : 0.0;
    const double uuRequired = perfKnobs_ != nullptr ? perfKnobs_->veilUuReadyPercentage() * 0.01 : 0.0;
    // Nothing to wait for counts as complete, which also avoids dividing by 0. With 18 of 20
    // arrived the fraction is 0.9, too little for a required 95 percent.
    const double nonUuFraction = nonUuTotal_ == 0 ? 1.0 : static_cast<double>(nonUuArrived_) / nonUuTotal_;
    if (nonUuFraction < nonUuRequired) {
        reason_ = ViewerWaitingOnNonUuDobs;
        readyFrames_ = 0;
    } else {
        // Counted up on the first test alone; the tests that follow set it back to 0 when they
        // fail.
        ++readyFrames_;
        reason_ = ViewerReady;
    }
    const double uuFraction = uuTotal_ == 0 ? 1.0 : static_cast<double>(uuArrived_) / uuTotal_;
    if (uuFraction < uuRequired) {
        reason_ = ViewerWaitingOnUuDobs;
        readyFrames_ = 0;
    }
    if (!pilotSeen_) {
        reason_ = ViewerWaitingOnPilot;
        readyFrames_ = 0;
    }
    // A busy dira manager holds the count; the reason stays.
    if (PixDiraMan* dira = diraMan(); dira != nullptr && dira->readinessLoad() > 3.0)
        readyFrames_ = 0;
    // Once the veil may lift, the poller looks more often, so a change of the removeVeil variable
    // is noticed sooner.
    if (readyFrames_ > 10 && removeVeil_ != nullptr)
        removeVeil_->setPollInterval(10.0);
}


void Viewer1::advanceDoidOverlay()
{
    // The buffers are made at the first key press and kept when the mode comes round to 0 again.
    if (doidBbuf_ == nullptr)
        makeDoidResources();
    // Steps through 0, 1, 2, 3 and back to 0: off, all objects, objects with an obstaclette
    // manager, avatars.
    doidOverlayMode_ = (doidOverlayMode_ + 1) % 4;
}

void Viewer1::makeDoidResources()
{
    // Kept by the viewer whatever domain presses the key.
    FidSystemScope system;
    // Held apart from the buffers, so it survives a change of render system. If no texture manager
    // is there yet, the next call tries again.
    if (doidTexture_ == nullptr) {
        if (PixTexAssetManager* textures = textureAssets()) {
            static const TexSettings settings{};
            doidTexture_ = textures->getOrMakeTexAsset(u"Viewer/doids.dds", &settings);
        }
    }
    PixRenVbufFactory* factory = renderSystem_ != nullptr ? renderSystem_->vbufFactory() : nullptr;
    if (factory == nullptr || doidBbuf_ != nullptr)
        return;
    doidVbuf_ = factory->newVbuf(kDoidVertices, kDoidVertexFormat, __FILE__, __LINE__);
    doidIbuf_ = factory->newIbuf(kDoidIndexes, __FILE__, __LINE__);
    // One buffer without the other is of no use, so whichever was made is released and all the
    // pointers return to null.
    if (doidVbuf_ == nullptr || doidIbuf_ == nullptr) {
        ZLOG(sLog, 2, u"Viewer1: no buffers for the doid labels\n");
        releaseDoidBuffers();
        return;
    }
    doidIbuf_->setPrimitiveType(RenPrimitiveTriangleList);
    RenVertexIndex* out = doidIbuf_->beginUpdate();
    // Two triangles share each quad's first and third corners: quad 1 gets 4, 5, 6 and 4, 6, 7.
    // The pattern does not depend on the labels, so later frames change only the number of indexes
    // used.
    for (int q = 0; q < kDoidQuads; ++q) {
        const auto b = static_cast<RenVertexIndex>(4 * q);
        RenVertexIndex* quad = out + 6 * q;
        quad[0] = b;
        quad[1] = static_cast<RenVertexIndex>(b + 1);
        quad[2] = static_cast<RenVertexIndex>(b + 2);
        quad[3] = b;
        quad[4] = static_cast<RenVertexIndex>(b + 2);
        quad[5] = static_cast<RenVertexIndex>(b + 3);
    }
    doidIbuf_->setNumIndexes(kDoidIndexes);
    doidIbuf_->endUpdate();
    // Made last, so a doidBbuf_ that is not null means that both other buffers exist too.
    doidBbuf_ = factory->newBbuf();
    doidBbuf_->addVbuf(doidVbuf_->asVbuf());
    doidBbuf_->addIbuf(doidIbuf_->asIbuf());
}

void Viewer1::releaseDoidResources()
{
    releaseDoidBuffers();
    FidSystemScope system;
    if (doidTexture_ != nullptr)
        doidTexture_->release();
    doidTexture_ = nullptr;
}

void Viewer1::releaseDoidBuffers()
{
    FidSystemScope system;
    // The bundle lets go of the two buffers before they are released themselves.
    if (doidBbuf_ != nullptr) {
        doidBbuf_->clearVbufs();
        doidBbuf_->clearIbufs();
        doidBbuf_->release();
    }
    if (doidVbuf_ != nullptr)
        doidVbuf_->release();
    if (doidIbuf_ != nullptr)
        doidIbuf_->release();
    doidBbuf_ = nullptr;
    doidVbuf_ = nullptr;
    doidIbuf_ = nullptr;
    // Labels waiting to be drawn are dropped along with the buffers.
    nodeLabelCount_ = doidLabelCount_ = 0;
}

void Viewer1::considerDoidLabel(ViewableDescNode* node, PiWobPresence* presence, const Triple& viewPosition)
{
    // Further objects in the frame simply go without a label once 100 are waiting.
    if (nodeLabelCount_ >= kNodeLabelCapacity)
        return;
    Triple reference(0, 0, 0);
    bool placed = false;
    // Mode 1 takes objects without a presence too; the other two modes need one to ask for the
    // face.
    bool selected = doidOverlayMode_ == 1;
    if (presence != nullptr) {
        double radius = 0.0;
        placed = presence->presencePositionAt(presence->presenceCurrentStep(), &reference, &radius) == 0;
        if (doidOverlayMode_ == 3)
            selected = PresenceFace(presence, InterfaceStringId<PiWobAvatar>()) != nullptr;
        else if (doidOverlayMode_ == 2)
            selected = PresenceFace(presence, InterfaceStringId<PixObstacletteManager>()) != nullptr;
    }
    if (!selected)
        return;
    if (!placed) {
        // Without a position from the presence, distance is measured to the first active
        // subviewable, or to the origin when there is none.
        ViewerSubviewableDescNode* first = *node->desc->activeSubviewables;
        reference = first != nullptr ? first->centre : Triple(0, 0, 0);
    }
    const double d = DistanceSquared(reference, viewPosition);
    if (d < doidDistanceSquared_)
        nodeLabels_[nodeLabelCount_++] = NodeLabel{node->doid, node, d};
}

void Viewer1::drawDoidLabels()
{
    const int total = nodeLabelCount_ + doidLabelCount_;
    if (total == 0)
        return;
    // The number left out moves on after four calls, so labels that overlap can be told apart in
    // turn. With three labels it is 0 for calls 0 to 3, 1 for 4 to 7, 2 for 8 to 11, and then 0
    // again.
    const int hidden = static_cast<int>(doidFrame_ / 4);
    ++doidFrame_;
    if (doidFrame_ / 4 >= static_cast<u32>(total))
        doidFrame_ = 0;
    // A change of render system released the buffers, so an overlay still switched on makes them
    // again here.
    if (doidBbuf_ == nullptr && doidOverlayMode_ != 0)
        makeDoidResources();
    // The collected labels are dropped even though nothing can be drawn, or they would add to the
    // next frame's.
    if (doidBbuf_ == nullptr || immediate_ == nullptr || renderSystem_ == nullptr) {
        nodeLabelCount_ = doidLabelCount_ = 0;
        return;
    }

    const Triple viewPosition = view_.position;
    Triple right, up;
    // The steps are turned by the view's orientation, so the digits lie flat to the viewer
    // whichever way it looks.
    FastOri::apply(Triple(kDoidRightStep, 0, 0), view_.orientation, &right);
    FastOri::apply(Triple(0, kDoidUpStep, 0), view_.orientation, &up);
    auto* out = static_cast<DoidVertex*>(doidVbuf_->beginUpdate());
    int used = 0;
    // One quad per digit, the first with its corner at the label; skipped whole when it does not fit.
    auto label = [&](u64 doid, const Triple& at, double distance) {
        // The largest 64-bit number has exactly 20 digits. to_chars adds no terminating zero, so
        // the array is just long enough.
        char text[20];
        const auto end = std::to_chars(text, text + sizeof text, doid).ptr;
        const int digits = static_cast<int>(end - text);
        if (used + 4 * digits > kDoidVertices)
            return;
        // The size grows with the distance, which keeps far labels readable; the added 3 keeps
        // near ones from shrinking to nothing.
        const double factor = (distance + 3.0) * 0.3;
        const double rx = right.x() * factor, ry = right.y() * factor, rz = right.z() * factor;
        const double ux = up.x() * factor, uy = up.y() * factor, uz = up.z() * factor;
        // Taken relative to the viewer before narrowing to float, since coordinates in the
        // millions would lose their fractions. The transform set below adds the view position
        // back.
        double cx = at.x() - viewPosition.x(), cy = at.y() - viewPosition.y(), cz = at.z() - viewPosition.z();
        for (int i = 0; i < digits; ++i) {
            // Digits lie side by side in the texture: a 7 spans 0.546875 to 0.625.
            const float u0 = static_cast<float>(text[i] - '0') * kDoidDigitWidth, u1 = u0 + kDoidDigitWidth;
            auto put = [&](double x, double y, double z, float u, float v) {
                out[used++] = DoidVertex{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), u, v};
            };
            // The corners go round the quad, lower left first, to suit the indexes written by
            // makeDoidResources.
            put(cx, cy, cz, u0, 1.0f);
            put(cx + rx, cy + ry, cz + rz, u1, 1.0f);
            put(cx + rx + ux, cy + ry + uy, cz + rz + uz, u1, 0.0f);
            put(cx + ux, cy + uy, cz + uz, u0, 0.0f);
            cx += rx;
            cy += ry;
            cz += rz;
        }
    };
    for (int i = 0; i < nodeLabelCount_; ++i) {
        if (i == hidden)
            continue;
        const NodeLabel& entry = nodeLabels_[i];
        const double distance = std::sqrt(entry.distanceSquared);
        // The label is repeated at each active subviewable, all sized by the one distance measured
        // for the object.
        for (ViewerSubviewableDescNode* sub = *entry.node->desc->activeSubviewables; sub != nullptr; sub = sub->next)
            label(entry.doid, sub->centre, distance);
    }
    for (int i = 0; i < doidLabelCount_; ++i) {
        if (i == hidden)
            continue;
        const ViewerDoidLabelEntry& entry = doidLabels_[i];
        const Triple at(entry.x, entry.y, entry.z);
        label(entry.doid, at, std::sqrt(DistanceSquared(at, viewPosition)));
    }
    doidVbuf_->setNumVertices(used);
    doidVbuf_->endUpdate();
    doidIbuf_->beginUpdate();
    // Four vertices become six indexes: ten digits use 40 vertices and 60 indexes.
    doidIbuf_->setNumIndexes(used / 4 * 6);
    doidIbuf_->endUpdate();
    // Emptied before the early return, so the next frame starts with no labels either way.
    nodeLabelCount_ = doidLabelCount_ = 0;
    if (used == 0)
        return;

    // The labels' own clip range, given back to the world's frames afterwards.
    PixRenView* view = renderSystem_->view();
    double nearDistance = 0.0, farDistance = 0.0;
    view->getNearFar(&nearDistance, &farDistance);
    view->setNearFar(0.5, 1000.0);
    immediate_->beginScene();
    PixRenderer* r = immediate_->renderer();
    // Only the position is given; the quads' steps already carry the orientation.
    r->setTransform(viewPosition, FastOri::identity(), 1.0);
    r->setLightingMode(0);
    r->setCullBackFaces(false);
    r->setDrawMode(RenDrawModeBlended);
    r->setColor(doidOverlayMode_ == 2 ? 0xFF8080u : doidOverlayMode_ == 3 ? 0x80FF80u : 0xFFFFFFu);
    r->setTexture(doidTexture_ != nullptr ? doidTexture_->renTexture() : nullptr);
    r->drawBbuf(doidBbuf_->asBbuf());
    r->setTexture(nullptr);
    immediate_->endScene();
    view->setNearFar(nearDistance, farDistance);
}
} // namespace

// Stands after Viewer1 because it needs the complete class. Passing true makes the frame in
// progress report failure.
void ViewableDescNode::onWatchedFidTerminated() { owner->removeNode(this, true); }

// Turns a camera view into the numbers the terrain works with. lookAt is the point 5 units ahead
// along the view's own -z: at (0, 0, 10) with the identity orientation it is (0, 0, 5).
ViewerViewParams ViewerViewParamsOf(const CameraView& view, int viewportWidth, int viewportHeight)
{
    ViewerViewParams params;
    params.position = view.position;
    params.orientation = view.orientation;
    Triple ahead;
    FastOri::apply(Triple(0, 0, -5.0), view.orientation, &ahead);
    params.lookAt.setToSum(view.position, ahead);
    params.nearClipDistance = view.nearClipDistance;
    params.fieldOfView = view.fieldOfView;
    // A height of 0, as passed when there is no render system, gives an aspect of 0 instead of a
    // division by 0.
    params.aspect = viewportHeight != 0 ? static_cast<double>(viewportWidth) / viewportHeight : 0.0;
    return params;
}

// The caller ends the viewer with deleteMe.
PixViewerSetup* NewViewer1(PiTimeClock* clock) { return new Viewer1(clock); }

// A checked cast from one face to another: null when the argument is null or some other kind of
// viewer.
PixViewerSetup* ViewerSetupOf(PixViewer* viewer)
{
    return dynamic_cast<Viewer1*>(viewer);
}
