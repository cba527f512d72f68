#include "Swob/SwobMovieHelper.h"

#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Tbuf/PiTbufSink.h"
#include "Tex/PixTexAsset.h"
#include "Tex/TexAssetManager.h"

namespace {

LogFacilityHandle sLog(u"Movie");

constexpr u32 ArmBase = 32;
constexpr u32 DeveBase = 16;

std::u16string Text(const StringIdLeaky& id) { return id.chars() != nullptr ? std::u16string(id.chars()) : u""; }

StringIdLeaky Leaky(const std::u16string& text) { return StringIdToStringIdLeaky(GetStringId(text.c_str())); }

}  // namespace

s64 SwobMovieHelper::activeStep()
{
    s64 active = 0;
    if (user_ != nullptr)
        FidGuardedCall(user_, [&] { active = user_->activeStepNumber(); });
    return active;
}

u32* SwobMovieHelper::radius(int setting)
{
    switch (setting) {
    case FullVolumeRadius:
        return &settings_.fullVolumeRadius;
    case ZeroVolumeRadius:
        return &settings_.zeroVolumeRadius;
    case ViewableRadius:
        return &settings_.viewableRadius;
    case UnloadRadius:
        return &settings_.unloadRadius;
    case CurrentChannel:
        return &settings_.currentChannel;
    default:
        return nullptr;
    }
}

void SwobMovieHelper::setPositionOverride(const Triple& position, bool present)
{
    position_ = position;
    present_ = present;
    overrideChanged_ = true;
}

void SwobMovieHelper::change(int setting)
{
    flags_[setting].send = true;
    flags_[setting].valid = true;
    sendPending_ = true;
    if (runMode() == RunModeOperating) {
        onChanged(setting);
    } else {
        notifyPending_ = true;
        flags_[setting].notify = true;
    }
}

void SwobMovieHelper::onChanged(int setting)
{
    if (setting == TextureName)
        textureKnown_ = true;
    else if (setting == CurrentChannel || setting == ScreenRating)
        settingsChanged_ = true;
    // New radii reach the manager with the next update a place, channel or rating change starts.
}

void SwobMovieHelper::initialiseDefaults()
{
    if (!sourceOfTruth())
        return;
    for (int setting = FullVolumeRadius; setting <= UnloadRadius; ++setting) {
        *radius(setting) = 1;
        change(setting);
    }
    settings_.currentChannel = 0;
    change(CurrentChannel);
    setScreenRating(u"");
}

void SwobMovieHelper::setTextureName(const std::u16string& name)
{
    if (name == settings_.textureName && textureKnown_)
        return;
    settings_.textureName = name;
    textureKnown_ = true;
    change(TextureName);
}

bool SwobMovieHelper::setScreenRating(const std::u16string& rating)
{
    if (rating.size() >= SwobMovieRatingLimit)
        return false;
    settings_.screenRating = rating;
    change(ScreenRating);
    return true;
}

void SwobMovieHelper::receiveDasp(const SwobMovieHelperDasp& record)
{
    const int setting = static_cast<int>((record.code & 0xff) - ArmBase);
    if (setting < 0 || setting >= SettingCount)
        return;
    notifyPending_ = true;
    if (setting == TextureName)
        settings_.textureName = Text(record.textureName.filename);
    else if (setting == ScreenRating)
        settings_.screenRating = Text(record.screenRating);
    else if (setting == FullVolumeRadius)
        settings_.fullVolumeRadius = record.fullVolumeRadius;
    else if (setting == ZeroVolumeRadius)
        settings_.zeroVolumeRadius = record.zeroVolumeRadius;
    else if (setting == ViewableRadius)
        settings_.viewableRadius = record.viewableRadius;
    else if (setting == UnloadRadius)
        settings_.unloadRadius = record.unloadRadius;
    else
        settings_.currentChannel = record.currentChannel;
    flags_[setting].valid = flags_[setting].notify = true;
}

void SwobMovieHelper::receiveDeve(u64 sender, const SwobMovieHelperDeve& record)
{
    if (!sourceOfTruth())
        return;
    u64 owner = 0;
    if (user_ != nullptr)
        FidGuardedCall(user_, [&] { owner = user_->ownerAvatarDoid(); });
    if (sender != owner) {
        ZLOG(sLog, 4, u"Movie %llu: Deve from non owner doid\n", static_cast<unsigned long long>(doid_));
        return;
    }
    const int setting = static_cast<int>((record.code & 0xff) - DeveBase);
    // The texture and the rating are the editor's, not commands.
    u32* value = radius(setting);
    if (value == nullptr)
        return;
    const u32 values[] = {0, record.fullVolumeRadius, record.zeroVolumeRadius, record.viewableRadius,
                          record.unloadRadius, record.currentChannel};
    *value = values[setting];
    change(setting);
}

void SwobMovieHelper::sendChanges()
{
    if (!sendPending_)
        return;
    for (int setting = 0; setting < SettingCount; ++setting) {
        if (!flags_[setting].send)
            continue;
        flags_[setting].send = false;
        SwobMovieHelperDasp record{};
        record.code = codeBase_ + ArmBase + static_cast<u32>(setting);
        record.textureName.filename = Leaky(settings_.textureName);
        record.fullVolumeRadius = settings_.fullVolumeRadius;
        record.zeroVolumeRadius = settings_.zeroVolumeRadius;
        record.viewableRadius = settings_.viewableRadius;
        record.unloadRadius = settings_.unloadRadius;
        record.currentChannel = settings_.currentChannel;
        record.screenRating = Leaky(settings_.screenRating);
        if (daspSink_ != nullptr)
            SwobMovieHelperDaspMarshalToSink(record, daspSink_);
    }
    sendPending_ = false;
}

void SwobMovieHelper::updateManager()
{
    if (!(overrideChanged_ || settingsChanged_) || !textureKnown_ || env_ == nullptr)
        return;
    auto* manager = static_cast<PixTexMovieManager*>(env_->variable(GetStringId(TexMovieManagerEnvVariable)));
    // Without a manager the flags stay set and the next step tries again.
    if (manager == nullptr)
        return;
    {
        FidSystemScope system;
        manager->setMoviePosition(position_, settings_.fullVolumeRadius, settings_.zeroVolumeRadius,
                                  settings_.viewableRadius, settings_.unloadRadius, settings_.currentChannel,
                                  settings_.screenRating, settings_.textureName.c_str(), doid_, present_);
        if (auto* host = dynamic_cast<PixMovieScreenHost*>(manager))
            host->addMovieHelper(this, true);
    }
    overrideChanged_ = false;
    settingsChanged_ = false;
}

int SwobMovieHelper::step()
{
    if (notifyPending_) {
        for (int setting = 0; setting < SettingCount; ++setting) {
            if (flags_[setting].notify) {
                flags_[setting].notify = false;
                onChanged(setting);
            }
        }
        notifyPending_ = false;
    }
    updateManager();
    if (sourceOfTruth())
        sendChanges();
    return 1;
}

StringId SwobMovieHelper::nthInteractionName(StringId* out, int index, bool* shown)
{
    *out = StringIdNull;
    *shown = false;
    if (index < 0 || activeStep() == 0)
        return *out;
    auto it = channels_.find(static_cast<u64>(index) + 1);
    if (it == channels_.end())
        return *out;
    *shown = true;
    *out = GetStringId(it->second.c_str());
    return *out;
}

void SwobMovieHelper::executeNthInteraction(int index)
{
    if (index < 0 || activeStep() == 0)
        return;
    auto it = channels_.find(static_cast<u64>(index) + 1);
    if (it == channels_.end())
        return;
    SwobMovieHelperDeve record{};
    record.code = codeBase_ + DeveBase + CurrentChannel;
    // The record carries the channel id's low 8 bits.
    record.currentChannel = static_cast<u32>(it->first & 0xff);
    if (deveSink_ != nullptr)
        SwobMovieHelperDeveMarshalToSink(record, deveSink_);
}

std::u16string SwobMovieHelper::textureName()
{
    return textureKnown_ ? settings_.textureName : std::u16string();
}

void SwobMovieHelper::maybeAddChannel(u64 channelId, const std::u16string& name)
{
    channels_[channelId] = name;
}

void SwobMovieHelper::maybeRemoveChannel(u64 channelId)
{
    channels_.erase(channelId);
}

void SwobMovieHelper::clearConfiguredState()
{
    env_ = nullptr;
    daspSink_ = deveSink_ = nullptr;
    doid_ = 0;
    diraType_ = 0;
    codeBase_ = 0;
    overrideChanged_ = present_ = settingsChanged_ = textureKnown_ = false;
    notifyPending_ = sendPending_ = false;
    settings_ = SwobMovieSettings{};
    for (Flags& p : flags_)
        p = Flags{};
}

SwobMovieHelper* NewSwobMovieHelper()
{
    FidSystemScope system;
    return new SwobMovieHelper();
}
