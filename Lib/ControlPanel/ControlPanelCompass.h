// The compass: a movie window showing which way the user's avatar heads, on while the "Compass"
// preference is on and someone is logged in, for holders of the compass privilege and
// administrators; updated every tenth world step. Closing it turns the preference off and leaves a
// helper tag telling how to bring it back.
#pragma once

#include "ControlPanel/ControlPanelPluginWindow.h"
#include "Settings/ClientPreferencesManager.h"
#include "ZamtaBase/ZamtaBase.h"

class PixSysMesgSender;

// The user's own avatar as the compass reads it.
class PixControlPanelCompassAvatar
{
public:
    virtual u64 doid() = 0;
    // The heading in degrees; false when the avatar cannot tell.
    virtual bool headingDegrees(double* degrees) = 0;
    virtual bool isAdministrator() = 0;
    virtual bool hasCompassPrivilege() = 0;

protected:
    ~PixControlPanelCompassAvatar() = default;
};

class PixControlPanelHelperTags
{
public:
    // The tag's id, -1 when none could be shown.
    virtual s32 showHelperTag(const WChar* text) = 0;
    virtual void removeHelperTag(s32 id) = 0;

protected:
    ~PixControlPanelHelperTags() = default;
};

struct ControlPanelCompassServices
{
    PixClientPreferencesManager* preferences = nullptr;
    PixControlPanelPluginWindows* windows = nullptr;
    PixControlPanelUrls* urls = nullptr;
    PixControlPanelHelperTags* helperTags = nullptr;
    PixSysMesgSender* messages = nullptr;
};

// The heading sent for an avatar heading of h degrees: -h truncated, brought into -179 .. 180.
int CompassHeading(double degrees);

constexpr int CompassNoHeading = 1000;
constexpr const WChar* CompassNoPrivilegeText = u"You do not have the compass privilege";

class ControlPanelCompass final : private PixClientPreferencesNotify, private PixControlPanelPluginWindowUser
{
public:
    ControlPanelCompass() = default;
    ~ControlPanelCompass();
    ControlPanelCompass(const ControlPanelCompass&) = delete;
    ControlPanelCompass& operator=(const ControlPanelCompass&) = delete;

    void setServices(const ControlPanelCompassServices& services) { services_ = services; }
    void setRunMode(int mode);

    // The user's own avatar; null while nobody is logged in.
    void onOwnObjectChanged(PixControlPanelCompassAvatar* avatar);
    void onWorldStep();

    bool shown() const { return window_ != nullptr; }
    bool enabled() const { return enabled_; }
    int lastHeading() const { return lastHeading_; }
    s32 helperTag() const { return helperTag_; }

    void onWindowCall(const WChar*, const WChar*) override {}
    void onWindowClosed() override;

private:
    void onPreferenceChanged(const StringId& name, const StringId& value, int reason) override;
    void onPreferencesReady(bool ready) override;
    void checkPrivilege();
    void update();

    ControlPanelCompassServices services_;
    PixControlPanelCompassAvatar* avatar_ = nullptr;
    PixControlPanelPluginWindow* window_ = nullptr;
    int runMode_ = 0;
    bool enabled_ = false;
    bool checkPrivilege_ = false;
    bool updateNow_ = false;
    int steps_ = 0;
    s32 helperTag_ = -1;
    int lastHeading_ = CompassNoHeading;
};
