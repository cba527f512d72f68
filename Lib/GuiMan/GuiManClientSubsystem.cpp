// The GUI manager and its volume control as the client's GUI subsystem.
#include "Client/ClientGuiSubsystem.h"
#include "Env/PixEnvironment.h"
#include "Env/EnvAccessors.h"
#include "GuiMan/GuiManPageFaces.h"
#include "GuiMan/GuiManRemoteHudMan.h"
#include "GuiMan/GuiManStartUp.h"
#include "GuiMan/GuiVoiceDucking.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/StringId.h"

namespace {

class GuiManClientSubsystem final : public PixClientGuiSubsystem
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
        // login manager; its HUDs get windows once the client has a page maker.
        if (started_.gui != nullptr) {
            remoteHuds_ = NewGuiManRemoteHudMan();
            remoteHuds_->setEnvironment(env_);
            remoteHuds_->setRunMode(RunModeOperating);
        }
    }
    void setPilotDoid(u64 doid) override
    {
        if (started_.gui != nullptr)
            started_.gui->setPilotDoid(doid);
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
    PixEnvironment* env_;
    GuiManStarted started_;
    GuiVoiceDucking ducking_;
    GuiManRemoteHudMan* remoteHuds_ = nullptr;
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
