// One conversation's private world: it makes the world, host, viewer, chat system and their asset
// managers through a component kit, wires them through the conversation's environment, steps them
// thirty times a second on the messenger's event queue, finds the user's avatar as soon as the host
// knows it and hands the conversation what it needs through its services.
#pragma once

#include "EventApi/PiEventQueue.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PixAvatarViewControls.h"
#include "ImQt/QtUiInputState.h"
#include "ScriptService/PixDoidDiraMap.h"
#include "ZamtaCore/RunMode.h"

#include <span>
#include <string>
#include <utility>
#include <vector>

class PiTfsFileSystem;
class PiTimeClock;
class PiUiFocusDistributor;
class PiUiInputState;
class PiUiWindow;
class PixEnvironment;
class PixRequest;

// The components, in the order they are made.
enum SimComponent : int
{
    SimComponentWorld,
    SimComponentViewer,
    SimComponentHost,
    SimComponentChat,
    SimComponentInteractables,
    SimComponentTextures,
    SimComponentMaterials,
    SimComponentEmotions,
    SimComponentMorphs,
    SimComponentModels,
    SimComponentTerrain,
    SimComponentHotSpots,
    SimComponentLights,
    SimComponentUiDistributor,
    SimComponentFilter,
    // Made while the others are configured.
    SimComponentSkinFactory,
    SimComponentTerrainView,
    SimComponentDupSink,
    SimComponentCount
};

// Faces of the components that the simulation publishes or hands on.
enum SimFace : int
{
    SimFaceContentTextures,
    SimFaceModels,  // the models' factory (PixSomFactory)
    SimFaceVbufFactory,
    SimFaceEmotionInstances,
    SimFaceWorld,
    SimFaceDiraFactories,
    SimFaceLightSource,
    SimFaceClusterTimeClock,
    SimFaceViewer,
    SimFaceSceneRenderer,
    SimFaceDiraMan,
    SimFaceDoidDiraMap,
    SimFaceHost,
    SimFaceMorphs,
    SimFaceChat,
    SimFaceUiEventSink,
    SimFaceCount
};

// What the components are configured with: the conversation's collaborators and the fixed settings.
struct SimInABoxSetup
{
    PixEnvironment* environment = nullptr;
    PiEventQueue* eventQueue = nullptr;
    void* perfKnobManager = nullptr;
    void* renderSystem = nullptr;
    PiUiFocusDistributor* uiFocusDistributor = nullptr;
    PiUiWindow* uiWindow = nullptr;
    void* viewerListener = nullptr;
    void* soundAdaptor = nullptr;
    void* dobCluster = nullptr;
    void* avMan = nullptr;
    // The toolkit's keyboard-modifier, cursor and button state, for the UI distributor.
    PiUiInputState* inputState = nullptr;
    // The conversation's chat record transport (kept; handed on only to a chat system that exists).
    void* accTransport = nullptr;
    PiTfsFileSystem* resourcesFileSystem = nullptr;
    PiTfsFileSystem* localFileSystem = nullptr;
    u64 pilotDoid = 0;
    u32 interactionValues[2] = {0, 0};

    // Textures.
    const WChar* textureName = u"TAC";
    u32 textureColour = 0xCC0000;
    int textureLimits[2] = {1024, 64};
    // Materials and models.
    const WChar* materialPathPrefix = u"Resources/";
    int modelFlag = 1;
    // Profanity filter.
    const WChar* systemDictionary = u"/resources/filter/system.txt";
    const WChar* userDictionary = u"filter/filter.txt";
    WChar replacementCharacter = 42;
    // World: two flags, then a value before the view.
    int worldFlags[2] = {1, 0};
    int worldValue = 0;
    // Viewer: two settings, then a further one after the terrain view.
    int viewerSettings[3] = {1, 0, 1};
    // Host: two pairs of settings and its host id.
    int hostSettings[4] = {0, 1, 0, 0};
    u32 hostId = 1;
    // Morphs.
    u64 morphBudget = 500000000;
    // Chat system.
    int chatSetting = 0;
};

// Makes, configures, runs and releases the components, so that the simulation's orders stay its own.
class PixSimInABoxKit
{
public:
    virtual void make(SimComponent component) = 0;
    // Configures a made component from the setup (its own settings and the faces of components configured
    // before it); the component publishes the faces it registers through helpers of its own module.
    virtual void configure(SimComponent component, const SimInABoxSetup& setup) = 0;
    virtual void setOperating(SimComponent component) = 0;
    virtual bool operating(SimComponent component) = 0;
    // Stops and frees a made component; nothing when it was not made.
    virtual void release(SimComponent component) = 0;
    // The face of a made component, null otherwise.
    virtual void* face(SimFace face) = 0;

    virtual void setPilotDoid(SimComponent component, u64 doid) = 0;
    virtual void setUiFocusDistributor(PiUiFocusDistributor* distributor) = 0;
    virtual void setAccMessageTransport(void* transport) = 0;
    virtual void setChatSource(PiWobPresence* presence) = 0;
    virtual void setLocatar(PiWobAvatar* avatar) = 0;
    virtual void setHostName(const std::u16string& name) = 0;
    virtual void setCameraAdvisor(void* advisor) = 0;
    // The host's own address, for the avatar's pilot mode.
    virtual u64 hostAddress() = 0;
    // The UI distributor handed to the avatar.
    virtual void* uiDistributor() = 0;

    // Advances the world's step number, steps it and answers its goal offset (steps its clock's
    // goal lies ahead of its step; negative while the world runs ahead).
    virtual s64 stepWorld() = 0;
    // The per-step call of the viewer, chat system, texture and model managers.
    virtual void step(SimComponent component) = 0;
    // Seconds per step as the world paces itself.
    virtual double worldStepPeriod() = 0;
    virtual void updatePendingMaterials() = 0;
    // The scene renderer's late-step notification.
    virtual void lateStep() = 0;

protected:
    ~PixSimInABoxKit() = default;
};

class PixSimInABoxStepListener
{
public:
    virtual void onStepDone(bool onSchedule) = 0;
    virtual void onAvatarChanged(PiWobAvatar* avatar) = 0;

protected:
    ~PixSimInABoxStepListener() = default;
};

class SimInABoxServices
{
public:
    virtual PixEnvironment* environment() = 0;
    virtual u64 pilotDoid() = 0;
    virtual void* viewer() = 0;
    virtual void* accManager() = 0;
    virtual void* uiEventSink() = 0;
    virtual void* hostMan() = 0;
    virtual void* clusterTimeClock() = 0;
    virtual PiWobAvatar* pilotAvatar() = 0;
    virtual void* contentTexAssetManager() = 0;
    // Kept for the next start.
    virtual void setInteractionValues(u32 first, u32 second) = 0;

protected:
    ~SimInABoxServices() = default;
};

class PixSimInABoxViewController
{
public:
    virtual void setAvatarView(u32 value) = 0;
    virtual u32 avatarView() = 0;

protected:
    ~PixSimInABoxViewController() = default;
};

class SimInABox final : public RunModeMixIn,
                        public PiEventHandler,
                        public SimInABoxServices,
                        public PixSimInABoxViewController,
                        private PixDoidDiraMapRequester
{
public:
    // The kit must outlive the simulation.
    explicit SimInABox(PixSimInABoxKit* kit) : kit_(kit) { setup_.inputState = &inputState_; }
    ~SimInABox() override;
    SimInABox(const SimInABox&) = delete;
    SimInABox& operator=(const SimInABox&) = delete;

    SimInABoxServices* services() { return this; }
    PixSimInABoxViewController* viewController() { return this; }

    void setEnvironment(PixEnvironment* environment) { setup_.environment = environment; }
    // Also takes the queue's clock.
    void setEventQueue(PiEventQueue* queue);
    // Passed on only while the chat system is Operating.
    void setChatSource(PiWobPresence* presence);
    void setPerfKnobManager(void* manager) { setup_.perfKnobManager = manager; }
    void setStepListener(PixSimInABoxStepListener* listener) { stepListener_ = listener; }
    void setRenderSystem(void* renderSystem) { setup_.renderSystem = renderSystem; }
    void setUiFocusDistributor(PiUiFocusDistributor* distributor);
    void setUiWindow(PiUiWindow* window) { setup_.uiWindow = window; }
    void setViewerListener(void* listener) { setup_.viewerListener = listener; }
    void setAccMessageTransport(void* transport);
    void setSoundAdaptor(void* adaptor) { setup_.soundAdaptor = adaptor; }
    void setDobCluster(void* cluster) { setup_.dobCluster = cluster; }
    // Passes the doid to the made host, world, viewer and interactable manager and drops a
    // pending avatar request.
    void setPilotDoid(u64 doid);
    void setResourcesFileSystem(PiTfsFileSystem* fs) { setup_.resourcesFileSystem = fs; }
    void setLocalFileSystem(PiTfsFileSystem* fs) { setup_.localFileSystem = fs; }
    PiTfsFileSystem* resourcesFileSystem() const { return setup_.resourcesFileSystem; }
    PiTfsFileSystem* localFileSystem() const { return setup_.localFileSystem; }
    void setLocatar(PiWobAvatar* avatar);
    // At most 128 units are kept.
    void setHostName(const std::u16string& name);
    void setAvMan(void* avMan) { setup_.avMan = avMan; }

    // The avatar-mapping user: the map's report for the pilot's doid.
    void onDoidDiraMappingChanged(u64 doid, PiWobAvatar* avatar);

    // State, for the conversation and tests.
    int stepCount() const { return stepCount_; }
    double nextStepTime() const { return nextStepTime_; }
    unsigned stepEventId() const { return stepEventId_; }
    bool avatarReady() const { return avatarReady_; }
    bool mapRequestPending() const { return mapRequest_ != nullptr; }

    // RunModeMixIn
    void startOperating() override;
    void stopOperating() override;
    void clearConfiguredState() override;

    // PiEventHandler
    void onEvent(unsigned id) override;
    Name name() override;

    // SimInABoxServices
    PixEnvironment* environment() override { return setup_.environment; }
    u64 pilotDoid() override { return setup_.pilotDoid; }
    void* viewer() override { return kit_->face(SimFaceViewer); }
    void* accManager() override { return kit_->face(SimFaceChat); }
    void* uiEventSink() override { return uiEventSink_; }
    void* hostMan() override { return kit_->face(SimFaceHost); }
    void* clusterTimeClock() override { return kit_->face(SimFaceClusterTimeClock); }
    PiWobAvatar* pilotAvatar() override { return avatar_; }
    void* contentTexAssetManager() override { return kit_->face(SimFaceContentTextures); }
    void setInteractionValues(u32 first, u32 second) override;

    // PixSimInABoxViewController
    void setAvatarView(u32 value) override;
    u32 avatarView() override { return avatarView_; }

private:
    void onDoidInterface(u64 doid, void* face) override;
    void step();
    void publish(const WChar* name, void* value, bool ours = true);
    void dropMapRequest();
    bool made(SimComponent component) const { return made_[component]; }

    PixSimInABoxKit* kit_;
    QtUiInputState inputState_;
    SimInABoxSetup setup_;
    PiTimeClock* clock_ = nullptr;
    PixSimInABoxStepListener* stepListener_ = nullptr;
    void* uiEventSink_ = nullptr;
    bool made_[SimComponentCount] = {};
    // What startOperating published, withdrawn at stopOperating unless replaced since.
    std::vector<std::pair<std::u16string, void*>> published_;
    u32 avatarView_ = 0;
    PixRequest* mapRequest_ = nullptr;
    bool avatarReady_ = false;
    PiWobAvatar* avatar_ = nullptr;
    unsigned stepEventId_ = EventIdNull;
    int stepCount_ = 0;
    double nextStepTime_ = 0.0;
};

// The order in which a stopping simulation releases the components.
std::span<const SimComponent> SimInABoxReleaseOrder();

// A new simulation, Frozen, over the kit.
SimInABox* NewSimInABox(PixSimInABoxKit* kit);
