#include "ControlPanel/ControlPanelVolumeSliders.h"

#include "AppApi/PixGuiManActionFacilitator.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "Music/StreamingMusicPlayer.h"
#include "SoundDriver/PixSoundManager3.h"
#include "Tex/PixTexAsset.h"
#include "Tex/TexAssetManager.h"
#include "UnicodeApi/StdlibU.h"
#include "Voice/PixVoiceControl.h"
#include "ZamtaCore/StringId.h"

#include <cstdio>
#include <string>

namespace {

LogFacilityHandle sLog(u"ControlPanel");

constexpr const WChar* EnvironmentVolume = u"EnvironmentVolume";
constexpr const WChar* MusicVolume = u"MusicVolume";
constexpr const WChar* VoiceVolume = u"VoiceVolume";
constexpr const WChar* MuteAllSound = u"MuteAllSound";
constexpr const WChar* DefaultVolume = u"0.5";

bool Is(const StringId& name, const WChar* text)
{
    return name.chars() != nullptr && std::u16string_view(name.chars()) == text;
}

}  // namespace

void ControlPanelEnvironmentVolumes::setEnvironmentVolume(double volume)
{
    PixSoundManager3* sounds = env_ != nullptr ? GetSoundManager3(env_) : nullptr;
    if (sounds == nullptr)
        return;
    sounds->setMasterVolume(volume, 1);
    sounds->setMasterVolume(volume, 2);
}

void ControlPanelEnvironmentVolumes::setMusicVolume(double volume)
{
    if (env_ == nullptr)
        return;
    if (PixStreamingMusicPlayer* player = GetStreamingMusicPlayer(env_))
        player->setMusicVolume(volume);
    if (auto* movies = static_cast<PixTexMovieManager*>(env_->variable(GetStringId(TexMovieManagerEnvVariable))))
        movies->setMovieMasterVolume(volume);
}

void ControlPanelEnvironmentVolumes::setVoiceVolume(double volume)
{
    if (PixVoiceControl* voice = env_ != nullptr ? GetVoiceControl(env_) : nullptr)
        voice->setVoiceDouble(volume);
}

ControlPanelVolumeSliders::ControlPanelVolumeSliders() = default;

ControlPanelVolumeSliders::~ControlPanelVolumeSliders()
{
    if (runMode_ == RunModeOperating)
        stopOperating();
}

void ControlPanelVolumeSliders::setEnvironment(PixEnvironment* env)
{
    env_ = env;
    if (env == nullptr)
        return;
    services_.preferences = GetClientPreferencesManager(env);
    services_.actions = GetGuiManActionFacilitator(env);
    ownVolumes_.setEnvironment(env);
    services_.volumes = &ownVolumes_;
    services_.windows =
        static_cast<PixControlPanelPluginWindows*>(env->variable(StringId(ControlPanelPluginWindowsEnvName)));
    services_.urls = &ownUrls_;
}

void ControlPanelVolumeSliders::setRunMode(int mode)
{
    if (mode == runMode_)
        return;
    if (mode == RunModeOperating)
        startOperating();
    else if (runMode_ == RunModeOperating)
        stopOperating();
    runMode_ = mode;
}

void ControlPanelVolumeSliders::startOperating()
{
    echo_ = true;
    if (PixClientPreferencesManager* prefs = services_.preferences) {
        prefs->addClientPreferencesNotify(this);
        prefs->setPreferenceDefault(GetStringId(EnvironmentVolume), GetStringId(DefaultVolume));
        prefs->setPreferenceDefault(GetStringId(MusicVolume), GetStringId(DefaultVolume));
        prefs->setPreferenceDefault(GetStringId(VoiceVolume), GetStringId(DefaultVolume));
        prefs->setIntegerPreferenceDefault(GetStringId(MuteAllSound), 0);
    }
}

void ControlPanelVolumeSliders::stopOperating()
{
    if (services_.preferences != nullptr)
        services_.preferences->removeClientPreferencesNotify(this);
    if (window_ != nullptr) {
        window_->deleteWindow();
        window_ = nullptr;
    }
}

double ControlPanelVolumeSliders::volume(const WChar* name)
{
    if (services_.preferences == nullptr)
        return 0.5;
    const StringId value = services_.preferences->preference(GetStringId(name));
    return value.chars() != nullptr ? StrtodU(value.chars(), nullptr) : 0.0;
}

void ControlPanelVolumeSliders::applyVolumes()
{
    if (services_.volumes == nullptr)
        return;
    services_.volumes->setEnvironmentVolume(volume(EnvironmentVolume));
    services_.volumes->setMusicVolume(volume(MusicVolume));
    services_.volumes->setVoiceVolume(volume(VoiceVolume));
}

void ControlPanelVolumeSliders::onPreferenceChanged(const StringId& name, const StringId& value, int)
{
    PixControlPanelVolumeTargets* volumes = services_.volumes;
    const double number = value.chars() != nullptr ? StrtodU(value.chars(), nullptr) : 0.0;
    if (Is(name, MuteAllSound)) {
        const bool mute = services_.preferences != nullptr && services_.preferences->integerPreference(name) != 0;
        if (mute) {
            ZLOG(sLog, 4, u"VolumeSliders: Muting volume");
            if (volumes != nullptr) {
                volumes->setEnvironmentVolume(0.0);
                volumes->setMusicVolume(0.0);
                volumes->setVoiceVolume(0.0);
            }
        } else {
            ZLOG(sLog, 4, u"VolumeSliders: Unmuting volume");
            applyVolumes();
        }
        sendBool(u"Zamta_MuteAllSound", mute);
    } else if (Is(name, EnvironmentVolume)) {
        ZLOG(sLog, 4, u"VolumeSliders: Setting Environment Volume %f", number);
        if (volumes != nullptr)
            volumes->setEnvironmentVolume(number);
        send(u"Zamta_EnvironmentVolume", value.chars());
    } else if (Is(name, MusicVolume)) {
        ZLOG(sLog, 4, u"VolumeSliders: Setting Music Volume %f", number);
        if (volumes != nullptr)
            volumes->setMusicVolume(number);
        send(u"Zamta_MusicVolume", value.chars());
    } else if (Is(name, VoiceVolume)) {
        ZLOG(sLog, 4, u"VolumeSliders: Setting Voice Volume %f", number);
        if (volumes != nullptr)
            volumes->setVoiceVolume(number);
        send(u"Zamta_VoiceVolume", value.chars());
    }
}

void ControlPanelVolumeSliders::send(const WChar* name, const WChar* value)
{
    if (window_ == nullptr || !echo_)
        return;
    PoxHttpQuery query;
    query.setCaseSensitive(true);
    query.setValue(name, value != nullptr ? value : u"", true);
    window_->sendToMovie(query.queryString());
}

void ControlPanelVolumeSliders::sendBool(const WChar* name, bool value)
{
    if (window_ == nullptr || !echo_)
        return;
    PoxHttpQuery query;
    query.setCaseSensitive(true);
    query.setBoolValue(name, value, true);
    window_->sendToMovie(query.queryString());
}

void ControlPanelVolumeSliders::showVolumeSliders(bool show)
{
    if (!show) {
        onWindowClosed();
        return;
    }
    if (window_ != nullptr || services_.windows == nullptr || services_.urls == nullptr)
        return;
    const std::u16string url = services_.urls->urlFor(u"VolumeSlidersFlashUrl");
    if (url.empty())
        return;
    window_ = services_.windows->createPluginWindow(1, url.c_str(), this, ControlPanelPluginPlacement(),
                                                    u"Zamta_VolumeSlidersWindow");
    if (window_ == nullptr)
        return;
    PixClientPreferencesManager* prefs = services_.preferences;
    const auto text = [&](const WChar* name) {
        const StringId v = prefs != nullptr ? prefs->preference(GetStringId(name)) : StringId();
        return std::u16string(v.chars() != nullptr ? v.chars() : u"");
    };
    send(u"Zamta_EnvironmentVolume", text(EnvironmentVolume).c_str());
    send(u"Zamta_VoiceVolume", text(VoiceVolume).c_str());
    send(u"Zamta_MusicVolume", text(MusicVolume).c_str());
    sendBool(u"Zamta_MuteAllSound", prefs != nullptr && prefs->integerPreference(GetStringId(MuteAllSound)) != 0);
    sendBool(u"Zamta_EnvironmentVolume", false);
    send(u"Zamta_MuteAllSound", u"1");
    send(u"Zamta_MusicVolume", u"0.3");
    sendBool(u"Zamta_VoiceEnabled", voiceEnabled_);
    sendBool(u"Zamta_MusicEnabled", musicEnabled_);
}

void ControlPanelVolumeSliders::onWindowClosed()
{
    if (window_ == nullptr)
        return;
    PixControlPanelPluginWindow* window = window_;
    window_ = nullptr;
    window->deleteWindow();
}

void ControlPanelVolumeSliders::onWindowCall(const WChar* name, const WChar* argument)
{
    if (name == nullptr || std::u16string_view(name) != u"guiCommand")
        return;
    echo_ = false;
    if (services_.actions != nullptr) {
        PoxHttpQuery query;
        query.setQueryString(argument != nullptr ? argument : u"");
        services_.actions->performQuery(&query);
    }
    echo_ = true;
}

void ControlPanelVolumeSliders::setMusicEnabled(bool enabled)
{
    if (enabled == musicEnabled_)
        return;
    musicEnabled_ = enabled;
    sendBool(u"Zamta_MusicEnabled", enabled);
}

void ControlPanelVolumeSliders::setVoiceEnabled(bool enabled)
{
    if (enabled == voiceEnabled_)
        return;
    voiceEnabled_ = enabled;
    sendBool(u"Zamta_VoiceEnabled", enabled);
}
