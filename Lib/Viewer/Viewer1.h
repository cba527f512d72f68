// The world viewer: keeps one node per registered viewable and, once per frame, fetches the view
// from the camera, culls, lets every visible object prepare and draw through its own deferred
// renderer, draws the terrain, the veil and the HUD, and measures whether the veil may lift.
#pragma once

#include "Viewer/PixViewer.h"
#include "Viewer/PixViewerNeighbours.h"

class PiEventQueue;
class PoUiDistributor;
class PiTimeClock;
class PixCameraUserAdvisableManager;
class PixEnvironment;
class PixRenScenePainter;
class PixRenderSystem;
class PixSomFactory;
class PixSoundManager3;
class PixTexAssetManager;
class StatViewerManager;
class PixTwoduiButtonManager;
class PixTwoduiManager;

// Why the viewer is not ready to lift the veil.
enum ViewerNotReadyReason : int
{
    ViewerReady = 0,
    ViewerWaitingOnUuDobs = 1,
    ViewerWaitingOnNonUuDobs = 2,
    ViewerWaitingOnPilot = 3,
    ViewerWaitingOnTerrain = 4,
};

// The doid the viewer gives an object that has none.
constexpr u64 ViewerNoDoid = 10;

// Wiring, run mode and stepping; returned by NewViewer1.
class PixViewerSetup
{
public:
    virtual void setTerrainRenderer(PixTerrainRenderer* renderer) = 0;
    virtual void setDummyDiraManager(PixViewerDummyDiraHook* hook) = 0;
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual void setUuDobManager(PixUuDobViewerHook* hook) = 0;
    virtual void setTerrainParameter(int parameter) = 0;
    virtual int terrainParameter() = 0;
    virtual PixViewer* viewer() = 0;
    virtual void setVeilPriority(float priority) = 0;
    virtual void step() = 0;
    virtual void setCameraSubject(void* subject) = 0;
    virtual void showCameraControls() = 0;
    // Leaving mode 1 starts operating (mode 3 whatever was asked); any other change stops.
    virtual void setRunMode(int mode) = 0;
    virtual int runMode() = 0;
    virtual void deleteMe() = 0;
    // Drawn with the HUD before renderer A while the world is not ignored.
    virtual void setLabelManager(PixViewerLabels* labels) = 0;
    // Told the view position at the start of each frame.
    virtual void setInteractableManager(PixViewerInteractables* manager) = 0;
    virtual PixViewerInteractables* interactableManager() = 0;
    virtual void setHudRendererA(PixViewerHudRenderer* renderer) = 0;
    virtual void setHudRendererB(PixViewerHudRenderer* renderer) = 0;
    virtual void setHudRendererC(PixViewerHudRenderer* renderer) = 0;
    // Adds the frame listener (phase 8) and pushes the camera source.
    virtual void setRenderSystem(PixRenderSystem* renderSystem) = 0;
    virtual PixRenderSystem* renderSystem() = 0;
    virtual PixRenSceneRenderer* sceneRenderer() = 0;
    // The scene renderer as the window painter draws through it (one frame per paint).
    virtual PixRenScenePainter* scenePainter() = 0;
    virtual PixViewerViewportInset* viewportInset() = 0;
    // Stored only when it differs.
    virtual void setPilotDoid(u64 doid) = 0;
    virtual u64 pilotDoid() = 0;
    virtual void viewPosition(Triple* out) = 0;
    virtual void viewOrientation(FastOri* out) = 0;
    virtual void setTerrainStaticShadows(bool on) = 0;
    // The camera the viewer owns.
    virtual PixCameraUserAdvisableManager* cameraManager() = 0;
    // Registers the debugging hot keys with the distributor (null registers nothing).
    virtual void setUiDistributor(PoUiDistributor* distributor) = 0;
    virtual ViewerNotReadyReason notReadyReason() = 0;
    // The targets of the debugging hot keys: "P" shows and hides the graph, "C", "G" and "R" drive
    // the grabber. Not owned; null leaves the keys without effect.
    virtual void setStatsGraph(PixViewerStatsGraph* graph) = 0;
    virtual void setScreenGrabber(PixViewerScreenGrabber* grabber) = 0;
    // Where the doid-label overlay ("D") takes its digits texture from.
    virtual void setTexAssetManager(PixTexAssetManager* manager) = 0;
    // 0 off, 1 every object, 2 obstaclette managers, 3 avatars.
    virtual int doidOverlayMode() = 0;
    // Told the view's field of view, orientation and position at the start of each frame; both
    // managers go into the render settings block.
    virtual void setTwoduiManager(PixTwoduiManager* manager) = 0;
    virtual PixTwoduiManager* twoduiManager() = 0;
    // Its buttons are drawn first in the HUD.
    virtual void setTwoduiButtonManager(PixTwoduiButtonManager* manager) = 0;
    virtual PixTwoduiButtonManager* twoduiButtonManager() = 0;
    // Further services of the render settings block: the model and sound managers given, and the
    // force-feedback manager given, else the device the client publishes.
    virtual void setModelAssetManager(PixSomFactory* models) = 0;
    virtual void setSoundManager(PixSoundManager3* manager) = 0;
    virtual void setForceFeedbackManager(void* manager) = 0;
    virtual void* forceFeedbackManager() = 0;
    // The viewer's own statistics viewer manager until another is set (that one is not owned;
    // null goes back to the viewer's own).
    virtual void setStatViewerManager(StatViewerManager* manager) = 0;
    virtual StatViewerManager* statViewerManager() = 0;
    // Drawn first in the HUD, with the two-dimensional renderer.
    virtual void setTooltipRenderer(PixViewerHudRenderer* renderer) = 0;
    virtual PixViewerHudRenderer* tooltipRenderer() = 0;

protected:
    ~PixViewerSetup() = default;
};

// clock: the clock stepping measures the frame rate by (the platform's when null).
PixViewerSetup* NewViewer1(PiTimeClock* clock = nullptr);
// The setup face of a viewer NewViewer1 made (as the environment publishes it); null for any other.
PixViewerSetup* ViewerSetupOf(PixViewer* viewer);

// The view parameters of a camera view for a viewport.
ViewerViewParams ViewerViewParamsOf(const CameraView& view, int viewportWidth, int viewportHeight);
