#include "Swob/SwobMovieHelper.h"

#include "Editor/PixEditableObject.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Tbuf/PiTbufSink.h"
#include "Tex/PixTexAsset.h"
#include "Tex/TexAssetManager.h"

#include <algorithm>
#include <array>
#include <optional>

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

namespace {

constexpr u32 MovieTextureNameLimit = 192;
constexpr s32 MovieSettingMaximum = 255;

}  // namespace

class SwobMovieHelper::Editable final : public PixEditableObject
{
public:
    explicit Editable(SwobMovieHelper* h) : h_(h) {}

    WChar* kindText(WChar* buffer) override
    {
        std::copy_n(u"MovieHelper", 12, buffer);
        return buffer;
    }
    u64 doid() override { return h_->doid_; }
    void* getInterface(const StringId&, int) override { return nullptr; }
    RunMode runMode() override { return h_->runMode(); }
    const WChar* name() override { return u"SwobMovieHelper"; }
    u32 numEdprops() override { return SettingCount; }
    const EdpropTypeDesc* edpropTypeDescs() override { return Descs().data(); }
    bool getEdpropValue(u32 index, EdpropValue* out) override
    {
        if (index == TextureName) {
            if (!texture_)
                return false;
            out->type = EdpropTypeFilename;
            out->filename = Leaky(*texture_);
            return true;
        }
        if (index == ScreenRating) {
            out->type = EdpropTypeString;
            out->string = Leaky(h_->settings_.screenRating);
            return true;
        }
        const u32* value = index < SettingCount ? h_->radius(static_cast<int>(index)) : nullptr;
        if (value == nullptr)
            return false;
        out->type = EdpropTypeIntegerRange;
        out->integerRange = static_cast<s32>(*value);
        return true;
    }
    EdpropSetResult setEdpropValue(u32 index, const EdpropValue& value) override
    {
        if (index >= SettingCount)
            return EdpropSetResultUnidentifiableEdprop;
        if (value.type != Descs()[index].type)
            return EdpropSetResultUnusableValue;
        if (index == TextureName) {
            const std::u16string name = Text(value.filename);
            if (name.size() >= MovieTextureNameLimit)
                return EdpropSetResultUnusableValue;
            texture_ = name;
            return EdpropSetResultOk;
        }
        if (index == ScreenRating)
            return h_->setScreenRating(Text(value.string)) ? EdpropSetResultOk : EdpropSetResultUnusableValue;
        if (value.integerRange < 0 || value.integerRange > MovieSettingMaximum)
            return EdpropSetResultUnusableValue;
        *h_->radius(static_cast<int>(index)) = static_cast<u32>(value.integerRange);
        h_->change(static_cast<int>(index));
        return EdpropSetResultOk;
    }
    u32 numChildren() override { return 0; }
    PixEditableObject* child(u32) override { return nullptr; }
    const WChar* childDescription(u32) override { return nullptr; }
    const WChar* childEditableName(u32) override { return nullptr; }
    void resetToDefaults(EdpropPosOrDel*) override
    {
        texture_ = std::u16string();
        h_->initialiseDefaults();
    }
    bool defaultEdpropValue(u32 index, EdpropValue* out) override
    {
        if (index >= SettingCount)
            return false;
        out->type = Descs()[index].type;
        if (index == TextureName)
            out->filename = Leaky(u"");
        else if (index == ScreenRating)
            out->string = Leaky(u"");
        else
            out->integerRange = index == CurrentChannel ? 0 : 1;
        return true;
    }
    int objectWord() override { return 0; }
    // Buffer to settings: a buffered texture name becomes the screen's; settings to buffer: the
    // screen's texture name is buffered.
    void updateCustomTransferEdprops(EdpropUpdateDirection direction) override
    {
        if (direction == EdpropUpdateDirectionMemberToBuffer)
            texture_ = h_->settings_.textureName;
        else if (texture_)
            h_->setTextureName(*texture_);
    }

private:
    static const std::array<EdpropTypeDesc, SettingCount>& Descs()
    {
        static const std::array<EdpropTypeDesc, SettingCount> descs = [] {
            std::array<EdpropTypeDesc, SettingCount> d;
            const WChar* const names[SettingCount] = {u"textureName",    u"fullVolumeRadius", u"zeroVolumeRadius",
                                                      u"viewableRadius", u"unloadRadius",     u"currentChannel",
                                                      u"screenRating"};
            for (u32 i = 0; i < SettingCount; ++i) {
                if (i == TextureName) {
                    d[i].type = EdpropTypeFilename;
                    d[i].filename.maxLength = MovieTextureNameLimit;
                    d[i].filename.directoryVariable = Leaky(u"Resources");
                    d[i].filename.patternVariable = Leaky(u"*.mov.jpg.dds");
                } else if (i == ScreenRating) {
                    d[i].type = EdpropTypeString;
                    d[i].string.maxLength = SwobMovieRatingLimit;
                } else {
                    d[i].type = EdpropTypeIntegerRange;
                    d[i].integerRange = {0, MovieSettingMaximum, 1, {0, 0}};
                }
                d[i].editableId = names[i];
                d[i].name = names[i];
                d[i].category = u"Uncategorized";
            }
            return d;
        }();
        return descs;
    }

    SwobMovieHelper* h_;
    // The texture name's edprop until it is moved to the settings.
    std::optional<std::u16string> texture_;
};

PixEditableObject* SwobMovieHelper::editableObject()
{
    if (editable_ == nullptr)
        editable_ = new Editable(this);
    return editable_;
}

SwobMovieHelper::~SwobMovieHelper() { delete editable_; }

SwobMovieHelper* NewSwobMovieHelper()
{
    FidSystemScope system;
    return new SwobMovieHelper();
}
