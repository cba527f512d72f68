// The volume sliders: a movie window with sliders for the environment, music and voice volumes and
// a switch that mutes all sound. The values are preferences; this keeps the sound in line with
// them, feeds them to the movie and passes the movie's commands to the GUI's action facilitator.
#pragma once

#include "AppApi/PixControlPanelVolumeSliders.h"
#include "ControlPanel/ControlPanelPluginWindow.h"
#include "Settings/ClientPreferencesManager.h"
#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;
class PixGuiManActionFacilitator;

// Where the volumes go; a target without its service does nothing.
class PixControlPanelVolumeTargets
{
public:
    // Sound categories 1 and 2.
    virtual void setEnvironmentVolume(double volume) = 0;
    // The streaming music player and the movie manager.
    virtual void setMusicVolume(double volume) = 0;
    virtual void setVoiceVolume(double volume) = 0;

protected:
    ~PixControlPanelVolumeTargets() = default;
};

// The environment's services, looked up at each change (they may start after the sliders): the
// sound manager for categories 1 and 2, the streaming music player and the movie manager for music,
// the voice control for voice. A service missing from the environment is skipped.
class ControlPanelEnvironmentVolumes final : public PixControlPanelVolumeTargets
{
public:
    void setEnvironment(PixEnvironment* env) { env_ = env; }
    void setEnvironmentVolume(double volume) override;
    void setMusicVolume(double volume) override;
    void setVoiceVolume(double volume) override;

private:
    PixEnvironment* env_ = nullptr;
};

// The services the sliders use; any may be null. `setEnvironment` fills the preferences, the
// action facilitator, the volume targets over the environment's sound services, the client window's
// movie windows and the URL generator's addresses.
struct ControlPanelVolumeSlidersServices
{
    PixClientPreferencesManager* preferences = nullptr;
    PixGuiManActionFacilitator* actions = nullptr;
    PixControlPanelVolumeTargets* volumes = nullptr;
    PixControlPanelPluginWindows* windows = nullptr;
    PixControlPanelUrls* urls = nullptr;
};

class ControlPanelVolumeSliders final : public PixControlPanelVolumeSliders,
                                        private PixClientPreferencesNotify,
                                        private PixControlPanelPluginWindowUser
{
public:
    ControlPanelVolumeSliders();
    ~ControlPanelVolumeSliders();
    ControlPanelVolumeSliders(const ControlPanelVolumeSliders&) = delete;
    ControlPanelVolumeSliders& operator=(const ControlPanelVolumeSliders&) = delete;

    void setEnvironment(PixEnvironment* env);
    void setServices(const ControlPanelVolumeSlidersServices& services) { services_ = services; }
    const ControlPanelVolumeSlidersServices& services() const { return services_; }
    PixControlPanelVolumeSliders* volumeSliders() { return this; }
    void setRunMode(int mode);
    int runMode() const { return runMode_; }

    void showVolumeSliders(bool show) override;
    bool shown() const { return window_ != nullptr; }

    // The music and voice flags (from the own object's permissions); a change is sent to the movie.
    void setMusicEnabled(bool enabled);
    void setVoiceEnabled(bool enabled);

    // As the movie's window reports them.
    void onWindowCall(const WChar* name, const WChar* argument) override;
    void onWindowClosed() override;

private:
    void onPreferenceChanged(const StringId& name, const StringId& value, int reason) override;
    void onPreferencesReady(bool) override {}
    void applyVolumes();
    double volume(const WChar* name);
    void send(const WChar* name, const WChar* value);
    void sendBool(const WChar* name, bool value);
    void startOperating();
    void stopOperating();

    PixEnvironment* env_ = nullptr;
    ControlPanelVolumeSlidersServices services_;
    ControlPanelEnvironmentVolumes ownVolumes_;
    ControlPanelGenericUrls ownUrls_;
    PixControlPanelPluginWindow* window_ = nullptr;
    int runMode_ = 0;
    bool echo_ = true;
    bool musicEnabled_ = false;
    bool voiceEnabled_ = false;
};
