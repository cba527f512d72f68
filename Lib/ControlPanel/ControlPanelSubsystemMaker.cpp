// The control panel as the client's start-up makes it: the volume sliders and the compass from the
// start; with the first pilot the speed gauge, the guide arrow and the game kits' panel over the arrow are set up
// over the environment's GUI window manager and published; the arrow follows the tracked avatar every step
// and hides at every change of the login identity.
#include "Client/ClientControlPanelSubsystem.h"

#include "ControlPanel/ControlPanelSubsystemMaker.h"

#include "AppApi/PixAccAvatarTracker.h"
#include "AvPrivCommon/AvPrivCommon.h"
#include "ControlPanel/ControlPanelCompass.h"
#include "ControlPanel/ControlPanelGameKitPanel.h"
#include "ControlPanel/ControlPanelGuideArrow.h"
#include "ControlPanel/ControlPanelVolumeSliders.h"
#include "ControlPanel/SpeedControlPanelManager.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Group/Group.h"
#include "Label/PixLabelHelperTagManager.h"
#include "ZamtaCore/Heap.h"
#include "ZsAvInfo/PixZsAvInfoManager.h"

#include <cmath>
#include <memory>

namespace {

// The pilot as the compass reads it: its heading from the avatar tracker's record, its privileges
// from the avatar information manager.
class TrackedPilot final : public PixControlPanelCompassAvatar
{
public:
    explicit TrackedPilot(PixEnvironment* env) : env_(env) {}
    void setDoid(u64 doid) { doid_ = doid; }

    u64 doid() override { return doid_; }
    bool headingDegrees(double* degrees) override
    {
        auto* tracker = static_cast<PixAccAvatarTracker*>(env_->variable(StringId(AccAvatarTrackerEnvName)));
        if (tracker == nullptr)
            return false;
        const AccAvatarInfo& info = tracker->avatarInfo(doid_);
        if (info.valid == 0)
            return false;
        double heading = 0.0, pitch = 0.0, roll = 0.0;
        info.ori.hpr(&heading, &pitch, &roll);
        // The orientation is kept in floats: a thousandth of a degree keeps 90 from reading 89.99.
        *degrees = std::round(heading * 1000.0) / 1000.0;
        return true;
    }
    bool isAdministrator() override { return DoidIsAdministrator(doid_); }
    // Without the avatar information the privilege cannot be read and is not taken away.
    bool hasCompassPrivilege() override
    {
        auto* infos = static_cast<PixZsAvInfoManager*>(env_->variable(ZsAvInfoManEnvName));
        return infos == nullptr || infos->getZsAvInfo(doid_)->hasPrivilege(AvPrivIdCanUseCompass);
    }

private:
    PixEnvironment* env_;
    u64 doid_ = 0;
};

// The environment's helper-tag manager, looked up at each use.
class EnvironmentHelperTags final : public PixControlPanelHelperTags
{
public:
    explicit EnvironmentHelperTags(PixEnvironment* env) : env_(env) {}
    s32 showHelperTag(const WChar* text) override
    {
        PixLabelHelperTagManager* tags = GetLabelHelperTagManager(env_);
        return tags != nullptr ? tags->addHelperTag(text) : -1;
    }
    void removeHelperTag(s32 id) override
    {
        if (PixLabelHelperTagManager* tags = GetLabelHelperTagManager(env_))
            tags->removeHelperTag(id, true);
    }

private:
    PixEnvironment* env_;
};

class ControlPanelSubsystem final : public PixClientControlPanelSubsystem
{
public:
    // The volume sliders keep the sound in line with the volume preferences from the start.
    explicit ControlPanelSubsystem(PixEnvironment* env) : env_(env), helperTags_(env), pilot_(env)
    {
        sliders_.setEnvironment(env_);
        sliders_.setRunMode(RunModeOperating);
        SetControlPanelVolumeSliders(env_, sliders_.volumeSliders());
        // The compass follows its preference over the client window's movie windows.
        ControlPanelCompassServices compass;
        compass.preferences = GetClientPreferencesManager(env_);
        compass.windows =
            static_cast<PixControlPanelPluginWindows*>(env_->variable(StringId(ControlPanelPluginWindowsEnvName)));
        compass.urls = &urls_;
        compass.messages = GetSysMesgSender(env_);
        compass.helperTags = &helperTags_;
        compass_.setServices(compass);
        compass_.setRunMode(RunModeOperating);
    }

    void setPilotDoid(u64 doid) override
    {
        pilot_.setDoid(doid);
        compass_.onOwnObjectChanged(doid != 0 ? &pilot_ : nullptr);
        if (arrow_ != nullptr)
            arrow_->onLoginDoidChange(doid);
        if (doid == 0 || gauge_ != nullptr)
            return;
        gauge_ = std::make_unique<SpeedControlPanelManager1>();
        env_->setVariable(SpeedControlPanelManagerEnvName, gauge_->speedControlPanelManager(), true);
        gauge_->setEnvironment(env_);
        gauge_->setWindowGeometry(582, 445, 128, 100);
        gauge_->setFadeDuration(8.0);
        gauge_->setFadeDelay(7.0);
        gauge_->setWindowManager(GetGuiWindowManager(env_));
        gauge_->setEnvironment(env_);
        gauge_->setRunMode(RunModeOperating);

        arrow_.reset(NewControlPanelGuideArrow());
        env_->setVariable(ControlPanelGuideArrowEnvName, arrow_->guideArrow(), true);
        arrow_->setEnvironment(env_);
        arrow_->setImageBaseAndSize(u"", 49, 49);
        arrow_->setWindowName(StringId(u"Zamta_Guide_Arrow"));
        arrow_->setWindowTitle(u"Guide Arrow");
        arrow_->setRunMode(RunModeOperating);
        // Game kits make their heads-up windows and point the arrow through it.
        kitPanel_ = std::make_unique<ControlPanelGameKitPanel>(env_, arrow_->guideArrow());
        env_->setVariable(StringId(GameKitControlPanelEnvName), kitPanel_->gameKitControlPanel(), true);
    }
    void step() override
    {
        compass_.onWorldStep();
        if (arrow_ != nullptr)
            arrow_->updateFromTrackedAvatar();
        if (gauge_ != nullptr)
            gauge_->stepSpeedGauge();
    }
    void stop() override
    {
        SetControlPanelVolumeSliders(env_, nullptr);
        sliders_.setRunMode(RunModeFrozen);
        compass_.setRunMode(RunModeFrozen);
        if (kitPanel_ != nullptr) {
            env_->setVariable(StringId(GameKitControlPanelEnvName), nullptr, true);
            kitPanel_.reset();
        }
        if (arrow_ != nullptr) {
            env_->setVariable(ControlPanelGuideArrowEnvName, nullptr, true);
            arrow_->setRunMode(RunModeFrozen);
            arrow_.reset();
        }
        if (gauge_ != nullptr) {
            env_->setVariable(SpeedControlPanelManagerEnvName, nullptr, true);
            gauge_->setRunMode(RunModeFrozen);
            gauge_.reset();
        }
        delete this;
    }

    ControlPanelGuideArrow* arrow() { return arrow_.get(); }
    ControlPanelGameKitPanel* kitPanel() { return kitPanel_.get(); }
    SpeedControlPanelManager1* gauge() { return gauge_.get(); }
    ControlPanelVolumeSliders* sliders() { return &sliders_; }
    ControlPanelCompass* compass() { return &compass_; }

private:
    PixEnvironment* env_;
    ControlPanelVolumeSliders sliders_;
    ControlPanelGenericUrls urls_;
    EnvironmentHelperTags helperTags_;
    TrackedPilot pilot_;
    ControlPanelCompass compass_;
    std::unique_ptr<SpeedControlPanelManager1> gauge_;
    std::unique_ptr<ControlPanelGuideArrow> arrow_;
    std::unique_ptr<ControlPanelGameKitPanel> kitPanel_;
};

PixClientControlPanelSubsystem* MakeControlPanelSubsystem(PixEnvironment* env)
{
    if (env == nullptr)
        return nullptr;
    return ZAMTA_NEW_TAG("ControlPanelSubsystem", SystemNew, false) ControlPanelSubsystem(env);
}

const bool sRegistered = [] {
    SetClientControlPanelSubsystemMaker(&MakeControlPanelSubsystem);
    return true;
}();

}  // namespace

SpeedControlPanelManager1* ControlPanelSubsystemSpeedGauge(PixClientControlPanelSubsystem* subsystem)
{
    return subsystem != nullptr ? static_cast<ControlPanelSubsystem*>(subsystem)->gauge() : nullptr;
}

ControlPanelGuideArrow* ControlPanelSubsystemGuideArrow(PixClientControlPanelSubsystem* subsystem)
{
    return subsystem != nullptr ? static_cast<ControlPanelSubsystem*>(subsystem)->arrow() : nullptr;
}

ControlPanelGameKitPanel* ControlPanelSubsystemGameKitPanel(PixClientControlPanelSubsystem* subsystem)
{
    return subsystem != nullptr ? static_cast<ControlPanelSubsystem*>(subsystem)->kitPanel() : nullptr;
}

ControlPanelVolumeSliders* ControlPanelSubsystemVolumeSliders(PixClientControlPanelSubsystem* subsystem)
{
    return subsystem != nullptr ? static_cast<ControlPanelSubsystem*>(subsystem)->sliders() : nullptr;
}

ControlPanelCompass* ControlPanelSubsystemCompass(PixClientControlPanelSubsystem* subsystem)
{
    return subsystem != nullptr ? static_cast<ControlPanelSubsystem*>(subsystem)->compass() : nullptr;
}
