// The GUI manager and its volume control as the client's GUI subsystem.
#include "Client/ClientGuiSubsystem.h"
#include "Env/PixEnvironment.h"
#include "Env/EnvAccessors.h"
#include "GuiMan/GuiManGuiCommands.h"
#include "GuiMan/GuiManPageFaces.h"
#include "GuiMan/GuiManRemoteHudMan.h"
#include "GuiMan/GuiManStartUp.h"
#include "GuiMan/GuiVoiceDucking.h"
#include "HostApi/PiWobAvatar.h"
#include "ScriptService/PixDoidDiraMap.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaRequestApi/Request.h"

#include <typeinfo>

namespace {

class GuiManClientSubsystem final : public PixClientGuiSubsystem, private PixDoidDiraMapRequester
{
public:
    // The volume control lowers other sound while voice plays, through the ducking source.
    explicit GuiManClientSubsystem(PixEnvironment* env)
        : env_(env), started_(StartGuiMan(env, GuiManServices())), ducking_(started_.volume)
    {
        if (started_.volume != nullptr)
            env_->setVariable(GetStringId(VoiceDuckingSourceEnvName), static_cast<PixVoiceDuckingSource*>(&ducking_),
                              true);
        // The remote HUD manager comes after the GUI manager and follows the pilot of the client
        // login manager; its HUDs get windows once the client window publishes its page maker.
        if (started_.gui != nullptr) {
            remoteHuds_ = NewGuiManRemoteHudMan();
            remoteHuds_->setEnvironment(env_);
            remoteHuds_->setPageMaker(started_.pageMaker);
            remoteHuds_->setRunMode(RunModeOperating);
        }
    }
    // The GUI commands act on the login's avatar: asked of the doid map at each login, handed to
    // them whenever its object comes up and taken back when it ends.
    void setPilotDoid(u64 doid) override
    {
        if (started_.gui != nullptr)
            started_.gui->setPilotDoid(doid);
        followPilotAvatar(doid);
    }
    void setOutZamtaFocusListener(PixOutZamtaTransitionNotify* listener) override
    {
        if (started_.gui != nullptr)
            started_.gui->setOutZamtaFocusListener(listener);
    }
    void step() override
    {
        if (started_.gui != nullptr)
            started_.gui->step();
    }
    void stop() override
    {
        followPilotAvatar(0);
        const StringId duckingName = GetStringId(VoiceDuckingSourceEnvName);
        if (env_->variable(duckingName) == static_cast<PixVoiceDuckingSource*>(&ducking_))
            env_->setVariable(duckingName, nullptr, true);
        if (remoteHuds_ != nullptr) {
            if (GetGuiManRemoteHudMan(env_) == remoteHuds_->remoteHudMan())
                SetGuiManRemoteHudMan(env_, nullptr);
            remoteHuds_->deleteMe();
            remoteHuds_ = nullptr;
        }
        StopGuiMan(env_, &started_);
        delete this;
    }

private:
    void followPilotAvatar(u64 doid)
    {
        if (avatarRequest_ != nullptr) {
            PixRequest* request = avatarRequest_;
            avatarRequest_ = nullptr;
            request->cancelRequest();
        }
        if (started_.commands == nullptr)
            return;
        started_.commands->setPilotAvatar(nullptr);
        auto* map = doid != 0 ? static_cast<PixDoidDiraMap*>(env_->variable(DoidDiraMapEnvName)) : nullptr;
        if (map != nullptr)
            avatarRequest_ = map->interfaceOf(doid, InterfaceStringIdFromTypeInfo(typeid(PiWobAvatar)), this);
        if (avatarRequest_ != nullptr)
            avatarRequest_->startRequest();
    }
    void onDoidInterface(u64, void* face) override
    {
        if (started_.commands != nullptr)
            started_.commands->setPilotAvatar(static_cast<PiWobAvatar*>(face));
    }

    PixEnvironment* env_;
    GuiManStarted started_;
    GuiVoiceDucking ducking_;
    GuiManRemoteHudMan* remoteHuds_ = nullptr;
    PixRequest* avatarRequest_ = nullptr;
};

PixClientGuiSubsystem* MakeGuiManClientSubsystem(PixEnvironment* env)
{
    if (env == nullptr)
        return nullptr;
    // Its windows, viewer and pages come with the client window.
    return ZAMTA_NEW_TAG("GuiManClientSubsystem", SystemNew, false) GuiManClientSubsystem(env);
}

const bool sRegistered = [] {
    SetClientGuiSubsystemMaker(&MakeGuiManClientSubsystem);
    return true;
}();

} // namespace
