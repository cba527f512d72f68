#include "ImLocalWorld/ImChatLocalWorld.h"

#include "Acc/AccManager.h"
#include "ImLocalWorld/ImAccChatSource.h"
#include "ImLocalWorld/ImAccTransportBridge.h"
#include "ImLocalWorld/ImLocalWorldKit.h"
#include "Ui/UiEvent.h"

#include <memory>

namespace {

class ImChatLocalWorld final : public PixImChatLocalWorld, private PixSimInABoxStepListener
{
public:
    ~ImChatLocalWorld()
    {
        user_ = nullptr;
        // The chat source leaves the chat system, the chat system leaves the bridge, the bridge
        // leaves the conversation.
        source_.reset();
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
        sim_->setRunMode(RunModeOperating);
        chat_ = static_cast<PoxAccManager*>(sim_->services()->accManager());
        // The chat system keeps the bridge's face while the conversation's transport comes and goes.
        sim_->setAccMessageTransport(bridge_.configuration());
        if (chat_ != nullptr)
            source_ = std::make_unique<ImAccChatSource>(chat_);
        return true;
    }
    void setUser(PixImChatLocalWorldUser* user) override { user_ = user; }
    void setTransport(PixAccMessageTransport* transport) override { bridge_.setConversation(transport); }
    void setPilotDoid(u64 doid) override
    {
        if (sim_ != nullptr && doid != sim_->services()->pilotDoid())
            sim_->setPilotDoid(doid);
    }
    void begin() override
    {
        if (chat_ != nullptr && chat_->runMode() != RunModeOperating)
            kit_->setOperating(SimComponentChat);
    }
    PiImChatSource* chatSource() override { return source_.get(); }
    PiUiEventSink* fallbackSink() override
    {
        return sim_ != nullptr ? static_cast<PiUiEventSink*>(sim_->services()->uiEventSink()) : nullptr;
    }
    SimInABox* simulation() override { return sim_; }
    void deleteMe() override { delete this; }

private:
    // PixSimInABoxStepListener
    void onStepDone(bool) override {}
    void onAvatarChanged(PiWobAvatar* avatar) override
    {
        const bool inWorld = avatar != nullptr;
        if (inWorld == avatarInWorld_)
            return;
        avatarInWorld_ = inWorld;
        if (user_ != nullptr)
            user_->onPilotAvatarChanged(inWorld);
    }

    ImAccTransportBridge bridge_{nullptr};
    PoImLocalWorldKit* kit_ = nullptr;
    SimInABox* sim_ = nullptr;
    PoxAccManager* chat_ = nullptr;
    std::unique_ptr<ImAccChatSource> source_;
    PixImChatLocalWorldUser* user_ = nullptr;
    bool avatarInWorld_ = false;
};

} // namespace

PixImChatLocalWorld* NewImChatLocalWorld()
{
    return new ImChatLocalWorld();
}
