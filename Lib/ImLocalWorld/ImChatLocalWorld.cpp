/*
 * Runs a small simulation as the world behind a chat conversation. start() builds the kit, the
 * simulation, the chat source and the scene in that order, and the destructor takes them down in
 * nearly the reverse order. Records travel through the bridge, whose transport can be swapped at
 * any time, while avatars go through the scene to the kit's object host. Steps, pilot changes and
 * look changes come back as listener calls and are passed to the user if one is set. Before
 * start() the accessors return null and the avatar calls do nothing or return false.
 */
#include "ImLocalWorld/ImChatLocalWorld.h"

#include "Acc/AccManager.h"
#include "ImLocalWorld/ImAccChatSource.h"
#include "ImLocalWorld/ImAccTransportBridge.h"
#include "ImLocalWorld/ImChatScene.h"
#include "ImLocalWorld/ImChatSceneObjects.h"
#include "ImLocalWorld/ImLocalWorldKit.h"
#include "Ui/UiEvent.h"
#include "Viewer/Viewer1.h"

#include <memory>

namespace {

class ImChatLocalWorld final : public PixImChatLocalWorld, private PixSimInABoxStepListener, private PixImSceneLookUser
{
public:
    ~ImChatLocalWorld()
    {
        // Cleared first, so steps, avatar changes and look changes raised during the teardown are
        // not reported to the user.
        user_ = nullptr;
        // The scene's avatars and props leave the host before the host goes.
        scene_.reset();
        // The chat source leaves the chat system, the chat system leaves the bridge, the bridge
        // leaves the conversation.
        source_.reset();
        // Null when start() never succeeded. An operating simulation is frozen before it is
        // deleted, and the kit goes after it because the simulation was created on the kit.
        if (sim_ != nullptr) {
            if (sim_->runMode() == RunModeOperating)
                sim_->setRunMode(RunModeFrozen);
            sim_->deleteMe();
        }
        if (kit_ != nullptr)
            kit_->deleteMe();
    }

    bool start(const ImChatLocalWorldSetup& setup) override
    {
        // Succeeds once at most. The checks come before anything is created, so a refused first
        // call leaves nothing to undo and may be repeated with a complete setup.
        if (sim_ != nullptr || setup.environment == nullptr || setup.eventQueue == nullptr)
            return false;
        kit_ = NewImLocalWorldKit();
        sim_ = NewSimInABox(kit_);
        sim_->setEnvironment(setup.environment);
        sim_->setAvMan(setup.avMan);
        sim_->setPerfKnobManager(setup.perfKnobManager);
        sim_->setSoundAdaptor(setup.soundAdaptor);
        sim_->setResourcesFileSystem(setup.resourcesFileSystem);
        sim_->setLocalFileSystem(setup.localFileSystem);
        sim_->setDobCluster(setup.dobCluster);
        sim_->setStepListener(this);
        sim_->setEventQueue(setup.eventQueue);
        sim_->setPilotDoid(setup.pilotDoid);
        sim_->setUiFocusDistributor(setup.uiFocusDistributor);
        sim_->setRenderSystem(setup.renderSystem);
        sim_->setUiWindow(setup.uiWindow);
        // The settings above are in place before the simulation starts operating.
        sim_->setRunMode(RunModeOperating);
        chat_ = static_cast<PoxAccManager*>(sim_->services()->accManager());
        // The chat system keeps the bridge's face while the conversation's transport comes and goes.
        sim_->setAccMessageTransport(bridge_.configuration());
        // Without a chat manager there is no source, and chatSource() stays null.
        if (chat_ != nullptr)
            source_ = std::make_unique<ImAccChatSource>(chat_);
        // The objects were built without a host, so they get one before the scene can use them.
        objects_.setHost(kit_->objectHost());
        objects_.setLookUser(this);
        // The same objects fill both of the scene's first two roles.
        scene_ = std::make_unique<ImChatScene>(&objects_, &objects_, setup.eventQueue, setup.pilotDoid);
        return true;
    }
    void setUser(PixImChatLocalWorldUser* user) override { user_ = user; }
    void setTransport(PixAccMessageTransport* transport) override { bridge_.setConversation(transport); }
    void setPilotDoid(u64 doid) override
    {
        // The simulation is told only of a real change: with pilot 5 set, a second call with 5
        // skips it. The scene is given the doid each time.
        if (sim_ != nullptr && doid != sim_->services()->pilotDoid())
            sim_->setPilotDoid(doid);
        if (scene_ != nullptr)
            scene_->setPilotDoid(doid);
    }
    void begin() override
    {
        // A non-null chat manager implies that start() made the kit. If chat is already operating,
        // another call changes nothing.
        if (chat_ != nullptr && chat_->runMode() != RunModeOperating)
            kit_->setOperating(SimComponentChat);
    }
    void beginScene() override
    {
        // A call before start() leaves begun_ false, so a later call can still begin the scene.
        // The flag is set before the scene runs, so a call made from within begin() does not begin
        // it twice.
        if (scene_ != nullptr && !begun_) {
            begun_ = true;
            scene_->begin();
        }
    }
    bool placeAvatar(u64 doid, const PoXmlElement* edprops) override
    {
        if (scene_ == nullptr)
            return false;
        const std::u16string text = ImEdpropsText(edprops);
        // Missing edprops reach the scene as a null pointer, not as an empty text. The text is
        // local, so the pointer is good only during this call.
        const ImChatScene::Placement placed = scene_->placeAvatar(doid, edprops != nullptr ? &text : nullptr);
        // Only the pilot's look is noted as received, and only when the scene answers Placed. Any
        // other answer makes this method return false.
        if (placed == ImChatScene::Placed && doid == sim_->services()->pilotDoid())
            objects_.lookCheck().setReceivedLook(edprops);
        return placed == ImChatScene::Placed;
    }
    bool hasAvatar(u64 doid) override { return scene_ != nullptr && scene_->hasAvatar(doid); }
    bool applyEdprops(u64 doid, const PoXmlElement* edprops) override
    {
        // The presence test comes first, so a look for an avatar that is not in the scene is
        // refused instead of creating one.
        return hasAvatar(doid) && edprops != nullptr && objects_.applyEdprops(doid, ImEdpropsText(edprops));
    }
    void removeAvatar(u64 doid) override
    {
        if (scene_ != nullptr)
            scene_->removeParticipant(doid);
    }
    ImChatScene* scene() override { return scene_.get(); }
    PiImChatSource* chatSource() override { return source_.get(); }
    PiUiEventSink* fallbackSink() override
    {
        return sim_ != nullptr ? static_cast<PiUiEventSink*>(sim_->services()->uiEventSink()) : nullptr;
    }
    PixRenScenePainter* scenePainter() override
    {
        PixViewerSetup* viewer = sim_ != nullptr ? ViewerSetupOf(static_cast<PixViewer*>(sim_->services()->viewer())) : nullptr;
        return viewer != nullptr ? viewer->scenePainter() : nullptr;
    }
    SimInABox* simulation() override { return sim_; }
    void deleteMe() override { delete this; }

private:
    // PixSimInABoxStepListener
    void onStepDone(bool onSchedule) override
    {
        if (user_ != nullptr)
            user_->onStepDone(onSchedule);
    }
    void onAvatarChanged(PiWobAvatar* avatar) override
    {
        const bool inWorld = avatar != nullptr;
        // Only a change between present and absent is reported. Null to A reports true, A to B
        // reports nothing, and B to null reports false.
        if (inWorld == avatarInWorld_)
            return;
        // Updated before the user is called and also when there is no user, so one set later is
        // not told of an avatar already present.
        avatarInWorld_ = inWorld;
        if (user_ != nullptr)
            user_->onPilotAvatarChanged(inWorld);
    }
    // PixImSceneLookUser
    void onLookChanged(u64 doid, PoXmlElement* edprops) override
    {
        if (user_ != nullptr)
            user_->onLookChanged(doid, edprops);
    }

    // Declared first and so destroyed last among the members. It begins with no conversation, so
    // its face can be given to the chat system before a transport is set.
    ImAccTransportBridge bridge_{nullptr};
    PoImLocalWorldKit* kit_ = nullptr;
    SimInABox* sim_ = nullptr;
    PoxAccManager* chat_ = nullptr;
    std::unique_ptr<ImAccChatSource> source_;
    // Declared before scene_, which holds pointers to it, so member destruction also ends the
    // scene first.
    ImChatSceneObjects objects_{nullptr};
    std::unique_ptr<ImChatScene> scene_;
    bool begun_ = false;
    PixImChatLocalWorldUser* user_ = nullptr;
    bool avatarInWorld_ = false;
};

} // namespace

PixImChatLocalWorld* NewImChatLocalWorld()
{
    return new ImChatLocalWorld();
}
