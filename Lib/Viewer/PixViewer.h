// The viewer's faces and the records that pass through them: what a viewable is called with, the
// description the viewer reads each frame, the render settings block every viewable draws with,
// the view parameters, and the faces the render system, the window painter and viewables use.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

struct CameraView;
class GrasterDesc;
class PixCameraAdvisable;
class PixCameraViewSource;
class PixEnvironment;
class PixRenSceneContext;
class PixRenVbufFactory;
class PixRenderSystem;
class PixRenderer;
class StringId;
class TwodRenderer;
struct ViewableDescNode;

// A world object's drawing face, called by the viewer every frame while the object is shown.
class PixViewable
{
public:
    // A face of the object by interface name and index, or null.
    virtual void* getInterface(const StringId& name, int index) = 0;
    virtual void prerender(const Triple& viewPosition) = 0;
    // visible: the viewer's verdict for this frame (1 drawn in view).
    virtual void render(u8* visible) = 0;
    // Called for shown objects through PixRenSceneRenderer::notifyShownViewables.
    virtual void onShownNotified() = 0;

protected:
    ~PixViewable() = default;
};

// One separately switchable piece of a viewable, linked into its owner's list of enabled pieces.
// The owner sets centre, radius and arrived; the viewer writes inView, frameFlag, frameCount,
// veilUp, removeVeilTwo and distance; a static shadow writes hasOffset, offset and renderPass.
struct ViewerSubviewableDescNode
{
    ViewerSubviewableDescNode* next = nullptr;
    ViewerSubviewableDescNode** back = nullptr;
    uintptr_t word0 = 0;
    uintptr_t frameCount = 0;
    uintptr_t wordPair[2] = {0, 0};
    double radius = 0.0;
    uintptr_t particleWord = 0;
    u8 particleByte = 0;
    u8 arrived = 1;
    u8 removeVeilTwo = 0;
    u8 veilUp = 0;
    uintptr_t word1 = 0;
    uintptr_t word2 = 0;
    double distance = 0.0;
    u8 frameFlag = 0;
    u8 inView = 0;
    uintptr_t renderPass = 0;
    u8 hasOffset = 0;
    Triple offset = Triple(0, 0, 0);
    Triple centre = Triple(0, 0, 0);
};

constexpr size_t ViewableNameSize = 128;

// What the viewer reads of a registered viewable every frame. The owner writes the sphere, the
// distance and the shadow bytes; the helper writes shown; the viewer clears staticShadowDirty.
struct ViewableDesc
{
    ViewerSubviewableDescNode** activeSubviewables = nullptr;
    WChar name[ViewableNameSize] = {};
    u8 hasSphere = 0;
    Triple sphereCentre = Triple(0, 0, 0);
    double sphereRadius = 0.0;
    double maxDrawDistance = 0.0;
    u8 staticShadowWanted = 0;
    u8 staticShadowDirty = 0;
    u8 shown = 0;
};

// The shared services a viewable draws with; copied into each viewable.
struct RenderSettingsBlock
{
    PixRenderer* rendererHandle = nullptr;
    void* modelService = nullptr;
    TwodRenderer* twodRenderer = nullptr;
    PixRenVbufFactory* vertexBufferFactory = nullptr;
    void* twoduiManager = nullptr;
    void* interactableManager = nullptr;
    void* twoduiButtonManager = nullptr;
    void* tooltipRenderer = nullptr;
    void* soundManager = nullptr;
    void* textureService = nullptr;
    void* statViewerManager = nullptr;
    void* forceFeedbackManager = nullptr;
    PixCameraAdvisable* advisableView = nullptr;
    PixCameraViewSource* currentViewProvider = nullptr;
    PixEnvironment* environment = nullptr;
};

// The view a frame is drawn with, built from a camera view.
struct ViewerViewParams
{
    Triple position = Triple(0, 0, 0);
    FastOri orientation = FastOri::identity();
    // position plus the orientation applied to (0, 0, -5).
    Triple lookAt = Triple(0, 0, 0);
    double nearClipDistance = 0.0;
    double fieldOfView = 0.0;
    // Viewport width over height.
    double aspect = 0.0;
};

// The view as the camera or the override sees it.
class PixViewerViewSource
{
public:
    virtual void updateView(CameraView& view) = 0;
    virtual void currentView(CameraView* out) = 0;

protected:
    ~PixViewerViewSource() = default;
};

class PixViewerStats
{
public:
    virtual double framesPerSecond() = 0;
    virtual u32 renderCount() = 0;
    virtual u32 worldFrameCount() = 0;

protected:
    ~PixViewerStats() = default;
};

// Registration of viewables; every registered object is culled and drawn each frame.
class PixViewableRegistrar
{
public:
    // Fills outNode and outRenderer; both null when refused.
    virtual void addViewable(PixViewable* object, ViewableDesc* desc, ViewableDescNode** outNode,
                             PixRenSceneContext** outRenderer) = 0;
    virtual void removeViewable(ViewableDescNode* node) = 0;

protected:
    ~PixViewableRegistrar() = default;
};

// Reserves a 24-pixel strip of the window.
class PixViewerViewportInset
{
public:
    virtual void setViewportInset(bool on) = 0;
    virtual void unusedInsetOperation() = 0;

protected:
    ~PixViewerViewportInset() = default;
};

class PixViewer
{
public:
    // Copies the block with rendererHandle taken from node (null for a null node).
    virtual void renderSettingsBlock(RenderSettingsBlock* out, ViewableDescNode* node) = 0;
    virtual void* soundManager() = 0;
    virtual PixCameraAdvisable* advisableView() = 0;
    // Null while there is no camera advisor manager.
    virtual PixViewerViewSource* viewSource() = 0;
    virtual PixViewerStats* stats() = 0;
    // True while the veil is up.
    virtual bool ignoringWorld() = 0;
    virtual void addUuDoid(u64 doid) = 0;
    virtual void removeUuDoid(u64 doid) = 0;
    virtual void setIgnoringWorld(bool on) = 0;
    virtual u8 ignoringWorldRaw() = 0;
    // True when not ignoring the world, else after more than 10 consecutive ready frames.
    virtual bool readyToLift() = 0;
    virtual void setViewOverride(bool on) = 0;
    virtual bool viewOverride() = 0;
    virtual void setOverridePosition(const Triple& position) = 0;
    // The registrar viewable helpers register with.
    virtual PixViewableRegistrar* registrar() = 0;
    // Changes of the physical environment show at once instead of blending: true while the veil
    // hides the world, so the world shows its new sky and light when the veil lifts.
    virtual bool skipsPhysEnvBlend() = 0;

protected:
    ~PixViewer() = default;
};

// A target that a frame is drawn into instead of the window (the screen grabber's).
class PixViewerRenderTarget
{
public:
    // 0 when the target is ready for a frame.
    virtual int beginTarget(void* argument) = 0;
    virtual void endTarget() = 0;

protected:
    ~PixViewerRenderTarget() = default;
};

// Draws one frame of the world; published as "uiRenSceneRenderer".
class PixRenSceneRenderer
{
public:
    // False when the frame is to be aborted.
    virtual bool renderScene(PixRenderSystem* renderSystem, double orthoWidth) = 0;
    // Without HUD and doid labels; false when the target refused.
    virtual bool renderSceneTo(PixViewerRenderTarget* target, void* targetArgument, double orthoWidth) = 0;
    virtual void notifyShownViewables() = 0;

protected:
    ~PixRenSceneRenderer() = default;
};
