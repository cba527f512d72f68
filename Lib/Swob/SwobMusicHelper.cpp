#include "Swob/SwobMusicHelper.h"

#include "Editor/PixEditableObject.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "AvManClient/PoxAvManClientFactory.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Fid/Fid.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "Music/StreamingMusicPlayer.h"
#include "Tbuf/PiTbufSink.h"
#include "TxmlSources/PoXmlElement.h"
#include "ZamtaRequestApi/Request.h"
#include "TimeApi/TimeClock.h"
#include "TimeApi/PiTimeClock.h"
#include "UnicodeApi/StdlibU.h"
#include "UiWin32/PixOutZamtaWindowSpawner.h"
#include "Swob/SwobEdprops.h"

#include <algorithm>
#include <array>
#include <string>

namespace {

LogFacilityHandle sLog(u"Music");

constexpr u32 ArmChannel = 32;
constexpr u32 ArmPlaying = 33;
constexpr u32 ArmVolume = 34;
constexpr u32 DeveChannel = 16;
constexpr u32 DevePlaying = 17;
constexpr u32 DeveVolume = 18;

// Reasons the helper itself gives for the next stop of its stream.
constexpr int StopMuted = 7;
constexpr int StopNewChannel = 8;
constexpr int StopStopped = 9;

bool Empty(const StringId& id) { return id.isNull() || id.chars()[0] == 0; }

double Now() { return PlatformDefaultTimeClock()->time(); }

std::u16string Station(const WChar* text) { return std::u16string(text != nullptr ? text : u"").substr(0, 191); }

}  // namespace

RegisteredFactData* SwobJukeboxStoppedFact()
{
    static RegisteredFactData* fact =
        RegisterFactType(295, u"A jukebox has stopped streaming a station",
                         u"jukeboxDoid=1234&duration=60.0&playlistUrl=http://radio.example/a.pls&reason=stopped",
                         DataWarehouseFactOriginClient);
    return fact;
}

RegisteredFactData* SwobJukeboxVolumeFact()
{
    static RegisteredFactData* fact =
        RegisterFactType(296, u"A jukebox's volume has changed",
                         u"jukeboxDoid=1234&duration=60.0&playlistUrl=http://radio.example/a.pls&oldVolume=3&newVolume=4",
                         DataWarehouseFactOriginClient);
    return fact;
}

RegisteredFactData* SwobJukeboxListenerStoppedFact()
{
    static RegisteredFactData* fact = RegisterFactType(
        297, u"A user has stopped streaming a jukebox's station",
        u"jukeboxDoid=1234&ownerAvoid=5678&duration=60.0&playlistUrl=http://radio.example/a.pls"
        u"&stationUrl=http://radio.example/&stationGenre=jazz&stationKbpsBitrate=128&stationName=Jazz"
        u"&volume=3&reason=muted",
        DataWarehouseFactOriginFixedHost);
    return fact;
}

const WChar* SwobMusicStopReasonText(int reason)
{
    static const WChar* const texts[] = {u"too many underruns", u"listener privilege revoked", u"cannot connect",
                                         u"connection dropped", u"out of range", u"switching to closer station",
                                         u"muted", u"new channel", u"stopped", u"streaming error"};
    return reason >= 1 && reason <= 10 ? texts[reason - 1] : nullptr;
}

template <class Fill>
void SwobMusicHelper::sendFact(RegisteredFactData* type, u64 subject, Fill fill)
{
    if (facts_ == nullptr)
        return;
    PoxHttpQuery query;
    query.setNumericValue(u"jukeboxDoid", doid_, true);
    WChar duration[64];
    SnprintfU(duration, 64, u"%f", startTime_ != 0.0 ? Now() - startTime_ : 0.0);
    query.setValue(u"duration", duration, true);
    query.setValue(u"playlistUrl", Empty(url_) ? u"" : url_.chars(), true);
    fill(query);
    const float position[3] = {positionKnown_ ? static_cast<float>(position_.x()) : 0.0f,
                               positionKnown_ ? static_cast<float>(position_.y()) : 0.0f,
                               positionKnown_ ? static_cast<float>(position_.z()) : 0.0f};
    FidSystemScope system;
    facts_->sendRegisteredFact(type, subject, position, 0.0, &query);
}

StringId SwobMusicHelperMimeTypeName(u32 mimeType)
{
    static const StringId pls = GetStringId(u"audio/scpls");
    static const StringId plsX = GetStringId(u"audio/x-scpls");
    if (mimeType == 0)
        return pls;
    if (mimeType == 1)
        return plsX;
    return StringIdNull;
}

// The stream's callbacks, passed on to the helper.
class SwobMusicHelper::StreamUser final : public PixMusicStreamUser
{
public:
    explicit StreamUser(SwobMusicHelper* helper) : helper_(helper) {}
    void onStreamingMusicError(PixMusicStream*, const WChar*) override {}
    void onStreamingMusicStarted(PixMusicStream*, const WChar* station, const WChar* genre, const WChar* url,
                                 int kbps) override
    {
        helper_->onStreamingMusicStarted(station, genre, url, kbps);
    }
    void onStreamingMusicStopped(PixMusicStream*, int reason) override { helper_->onStreamingMusicStopped(reason); }
    void onStreamingMusicMetadata(PixMusicStream*, const WChar*, const WChar*) override {}

private:
    SwobMusicHelper* helper_;
};

// The avatar service's answer whether the owner may hear music.
class SwobMusicHelper::PrivilegeCheck final : public PixAvManClientXmlUser
{
public:
    explicit PrivilegeCheck(SwobMusicHelper* helper) : helper_(helper) {}
    ~PrivilegeCheck() { cancel(); }
    bool pending() const { return request_ != nullptr; }
    void start(PoxAvManClientFactory* factory, u64 doid)
    {
        PixAvManClient* client = factory->newAvManClient(__FILE__, __LINE__);
        if (client == nullptr)
            return;
        client->setService(u"AvPriv");
        client->setCommand(u"checkpriv");
        client->setAuthDoid(1);
        client->setXmlUser(this);
        client->setAvManDoid(doid);
        if (PoxHttpQuery* query = client->httpQuery()) {
            query->setNumericValue(u"doid", doid, true);
            query->setNumericValue(u"avprivid", MusicListenerPrivilege, true);
        }
        request_ = client->avManClientRequest();
        doid_ = doid;
        if (request_ != nullptr)
            request_->startRequest();
    }
    void cancel()
    {
        if (PixRequest* r = request_) {
            request_ = nullptr;
            doid_ = 0;
            r->cancelRequest();
        }
    }
    void onAvManClientXmlUserResult(PixRequest*, PoXmlElement* root) override
    {
        request_ = nullptr;
        doid_ = 0;
        u64 hasBit = 0;
        if (root != nullptr)
            root->searchTreeForNumericValue(u"avprivhasbit", &hasBit, -1);
        if (hasBit != 0 && helper_->sourceOfTruth())
            helper_->startOrStop(true);
    }
    void onAvManClientXmlUserError(PixRequest*, const WChar*) override
    {
        request_ = nullptr;
        doid_ = 0;
    }

private:
    static constexpr u64 MusicListenerPrivilege = 18;
    SwobMusicHelper* helper_;
    PixRequest* request_ = nullptr;
    u64 doid_ = 0;
};

// The station chooser's navigation and closing.
class SwobMusicHelper::ChooserUser final : public PixOutZamtaWindowUser
{
public:
    explicit ChooserUser(SwobMusicHelper* helper) : helper_(helper) {}
    bool onOutZamtaWindowNavigate(const WChar* url) override { return helper_->allowNavigation(url); }
    void onOutZamtaWindowClosing(PixOutZamtaWindow* window) override
    {
        if (helper_->chooser_ == window)
            helper_->chooser_ = nullptr;
    }

private:
    SwobMusicHelper* helper_;
};

void SwobMusicHelper::openChooser()
{
    if (chooser_ != nullptr) {
        chooser_->setMinimized(false);
        return;
    }
    auto* spawner = env_ != nullptr ? static_cast<PixOutZamtaWindowSpawner*>(
                                          env_->variable(StringId(OutZamtaWindowSpawnerEnvName)))
                                    : nullptr;
    if (spawner == nullptr)
        return;
    if (chooserUser_ == nullptr)
        chooserUser_ = new ChooserUser(this);
    const std::string digits = std::to_string(doid_);
    const std::u16string id(digits.begin(), digits.end());
    OutZamtaWindowCreator creator;
    creator.idNameId_ = GetStringId(u"Zamta_Shoutcast");
    creator.idName_ = id.c_str();
    creator.urlString_ = SwobMusicStationDirectoryUrl;
    creator.advice_.x = 10;
    creator.advice_.y = 10;
    creator.flags_ = 0;
    creator.user_ = chooserUser_;
    FidSystemScope system;
    chooser_ = spawner->newOutZamtaWindow(creator);
    // No window while browser windows cannot open: the chooser stays closed.
    if (chooser_ != nullptr)
        chooser_->setTitle(GetStringId(u"CommonWord: Choose A Station"));
}

void SwobMusicHelper::stopOperating()
{
    if (PixOutZamtaWindow* window = chooser_) {
        chooser_ = nullptr;
        FidSystemScope system;
        window->releaseOutZamtaWindow();
    }
}

namespace {

const WChar* const MimeTypeEdpropNames[] = {u"ShoutcastPlaylist", u"ShoutcastPlaylistX"};

EdpropValue IntegerEdprop(s32 v)
{
    EdpropValue value;
    value.type = EdpropTypeIntegerRange;
    value.integerRange = v;
    return value;
}

}  // namespace

void InitSwobMusicHelperMimeTypeEdpropTypeDesc(EdpropTypeDesc* desc)
{
    desc->type = EdpropTypeEnumeration;
    desc->enumeration.count = 2;
    desc->enumeration.names = MimeTypeEdpropNames;
}

bool CheckSwobMusicHelperMimeTypeEdpropValue(const EdpropValue& value)
{
    return value.type == EdpropTypeEnumeration && value.enumeration < 2;
}

void InitSwobMusicHelperVolumeEdpropTypeDesc(EdpropTypeDesc* desc)
{
    desc->type = EdpropTypeIntegerRange;
    desc->integerRange = {SwobMusicVolumeMin, SwobMusicVolumeMax, 1, {0, 0}};
}

bool CheckSwobMusicHelperVolumeEdpropValue(const EdpropValue& value)
{
    return value.type == EdpropTypeIntegerRange && value.integerRange >= SwobMusicVolumeMin &&
           value.integerRange <= SwobMusicVolumeMax;
}

// The replicated state as edprops; a set value changes the state as a command of the owner would.
class SwobMusicHelper::Editable final : public PixEditableObject
{
public:
    explicit Editable(SwobMusicHelper* h) : h_(h) {}

    WChar* kindText(WChar* buffer) override
    {
        std::copy_n(u"MusicHelper", 12, buffer);
        return buffer;
    }
    u64 doid() override { return h_->doid_; }
    void* getInterface(const StringId&, int) override { return nullptr; }
    RunMode runMode() override { return h_->runMode(); }
    const WChar* name() override { return u"SwobMusicHelper"; }
    u32 numEdprops() override { return SwobMusicHelperEdpropCount; }
    const EdpropTypeDesc* edpropTypeDescs() override { return Descs().data(); }
    bool getEdpropValue(u32 index, EdpropValue* out) override
    {
        return Value(index, h_->url_, h_->mimeType_, h_->statePlaying_, h_->stateVolume_, out);
    }
    EdpropSetResult setEdpropValue(u32 index, const EdpropValue& value) override
    {
        if (index >= SwobMusicHelperEdpropCount)
            return EdpropSetResultUnidentifiableEdprop;
        static constexpr bool (*checks[SwobMusicHelperEdpropCount])(const EdpropValue&) = {
            CheckSwobLongStringEdpropValue, CheckSwobMusicHelperMimeTypeEdpropValue, CheckSwobBooleanEdpropValue,
            CheckSwobMusicHelperVolumeEdpropValue};
        if (!checks[index](value))
            return EdpropSetResultUnusableValue;
        switch (index) {
        case SwobMusicHelperEdpropChannel:
            h_->url_ = StringId(value.string);
            h_->change(h_->channelFlags_, &SwobMusicHelper::onChannelChanged);
            break;
        case SwobMusicHelperEdpropMimeType:
            h_->mimeType_ = value.enumeration;
            h_->change(h_->channelFlags_, &SwobMusicHelper::onChannelChanged);
            break;
        case SwobMusicHelperEdpropPlaying:
            if (h_->statePlaying_ != static_cast<u32>(value.integerRange)) {
                h_->statePlaying_ = static_cast<u32>(value.integerRange);
                h_->change(h_->playingFlags_, &SwobMusicHelper::onPlayingChanged);
            }
            break;
        default:
            h_->stateVolume_ = static_cast<u32>(value.integerRange);
            h_->change(h_->volumeFlags_, &SwobMusicHelper::onVolumeChanged);
            break;
        }
        return EdpropSetResultOk;
    }
    u32 numChildren() override { return 0; }
    PixEditableObject* child(u32) override { return nullptr; }
    const WChar* childDescription(u32) override { return nullptr; }
    const WChar* childEditableName(u32) override { return nullptr; }
    void resetToDefaults(EdpropPosOrDel*) override { h_->initialiseDefaults(); }
    bool defaultEdpropValue(u32 index, EdpropValue* out) override
    {
        return Value(index, StringIdEmpty, 0, 0, SwobMusicVolumeDefault, out);
    }
    int objectWord() override { return 0; }

private:
    // The edprop of that index for these state values; false beyond the table.
    static bool Value(u32 index, const StringId& url, u32 mimeType, u32 playing, u32 volume, EdpropValue* out)
    {
        switch (index) {
        case SwobMusicHelperEdpropChannel:
            out->type = EdpropTypeString;
            out->string = StringIdToStringIdLeaky(url.isNull() ? StringIdEmpty : url);
            return true;
        case SwobMusicHelperEdpropMimeType:
            out->type = EdpropTypeEnumeration;
            out->enumeration = mimeType;
            return true;
        case SwobMusicHelperEdpropPlaying:
        case SwobMusicHelperEdpropVolume:
            *out = IntegerEdprop(static_cast<s32>(index == SwobMusicHelperEdpropPlaying ? playing : volume));
            return true;
        default:
            return false;
        }
    }
    static const std::array<EdpropTypeDesc, SwobMusicHelperEdpropCount>& Descs()
    {
        static const std::array<EdpropTypeDesc, SwobMusicHelperEdpropCount> descs = [] {
            std::array<EdpropTypeDesc, SwobMusicHelperEdpropCount> d;
            InitSwobLongStringEdpropTypeDesc(&d[SwobMusicHelperEdpropChannel]);
            InitSwobMusicHelperMimeTypeEdpropTypeDesc(&d[SwobMusicHelperEdpropMimeType]);
            InitSwobBooleanEdpropTypeDesc(&d[SwobMusicHelperEdpropPlaying]);
            InitSwobMusicHelperVolumeEdpropTypeDesc(&d[SwobMusicHelperEdpropVolume]);
            const WChar* const names[] = {u"channel", u"mimeType", u"playing", u"volume"};
            for (u32 i = 0; i < SwobMusicHelperEdpropCount; ++i) {
                d[i].editableId = names[i];
                d[i].name = names[i];
                d[i].category = u"Uncategorized";
            }
            return d;
        }();
        return descs;
    }

    SwobMusicHelper* h_;
};

PixEditableObject* SwobMusicHelper::editableObject()
{
    if (editable_ == nullptr)
        editable_ = new Editable(this);
    return editable_;
}

SwobMusicHelper::~SwobMusicHelper()
{
    delete editable_;
    delete chooserUser_;
    delete privilegeCheck_;
    delete streamUser_;
}

void SwobMusicHelper::checkPrivilege(u64 sender)
{
    if (privilegeCheck_ != nullptr && privilegeCheck_->pending())
        return;
    bool canHear = false;
    bool present = false;
    if (user_ != nullptr && sender != 0)
        FidGuardedCall(user_, [&] { present = user_->avatarPresent(sender, &canHear); });
    if (present) {
        if (canHear)
            startOrStop(true);
        return;
    }
    PoxAvManClientFactory* factory = env_ != nullptr ? GetAvManClientFactory(env_) : nullptr;
    if (factory == nullptr) {
        ZLOG(sLog, 3, u"Music %llu: no avatar service to ask for the listener right\n",
             static_cast<unsigned long long>(doid_));
        return;
    }
    if (privilegeCheck_ == nullptr)
        privilegeCheck_ = new PrivilegeCheck(this);
    privilegeCheck_->start(factory, sender);
}

s64 SwobMusicHelper::activeStep()
{
    s64 active = 0;
    if (user_ != nullptr)
        FidGuardedCall(user_, [&] { active = user_->activeStepNumber(); });
    return active;
}

u64 SwobMusicHelper::owner()
{
    u64 doid = 0;
    if (user_ != nullptr)
        FidGuardedCall(user_, [&] { doid = user_->ownerAvatarDoid(); });
    return doid;
}

void SwobMusicHelper::setPosition(const Triple& position, const Triple& velocity)
{
    position_ = position;
    velocity_ = velocity;
    positionKnown_ = true;
    positionChanged_ = true;
}

void SwobMusicHelper::initialiseDefaults()
{
    if (!sourceOfTruth())
        return;
    url_ = StringIdEmpty;
    mimeType_ = 0;
    change(channelFlags_, &SwobMusicHelper::onChannelChanged);
    // Playing is set only when it differs.
    if (statePlaying_ != 0) {
        statePlaying_ = 0;
        change(playingFlags_, &SwobMusicHelper::onPlayingChanged);
    }
    stateVolume_ = SwobMusicVolumeDefault;
    change(volumeFlags_, &SwobMusicHelper::onVolumeChanged);
}

void SwobMusicHelper::change(Flags& setting, void (SwobMusicHelper::*notify)())
{
    setting.send = true;
    setting.valid = true;
    sendPending_ = true;
    if (runMode() == RunModeOperating) {
        (this->*notify)();
    } else {
        notifyPending_ = true;
        setting.notify = true;
    }
}

void SwobMusicHelper::onChannelChanged()
{
    if (stream_ != nullptr && appliedPlaying_ != 0)
        stopOverride_ = StopNewChannel;
    appliedMimeType_ = mimeType_;
    appliedChannel_ = url_;
    channelChanged_ = true;
}

void SwobMusicHelper::onPlayingChanged()
{
    appliedPlaying_ = static_cast<int>(statePlaying_);
    if (stream_ != nullptr && appliedPlaying_ == 0)
        stopOverride_ = StopStopped;
    playingChanged_ = true;
}

void SwobMusicHelper::onVolumeChanged()
{
    appliedVolume_ = stateVolume_;
    volumeChanged_ = true;
}

void SwobMusicHelper::receiveDasp(const SwobMusicHelperDasp& record)
{
    notifyPending_ = true;
    switch (record.code & 0xff) {
    case ArmChannel:
        url_ = SafeUnicodeStringTableCopyStringId(record.channel.url.url.chars());
        mimeType_ = record.channel.mimeType;
        channelFlags_.valid = channelFlags_.notify = true;
        break;
    case ArmPlaying:
        statePlaying_ = record.playing;
        playingFlags_.valid = playingFlags_.notify = true;
        break;
    case ArmVolume:
        stateVolume_ = record.volume;
        volumeFlags_.valid = volumeFlags_.notify = true;
        break;
    default:
        break;
    }
}

void SwobMusicHelper::deliverChanges()
{
    if (!notifyPending_)
        return;
    if (channelFlags_.notify) {
        channelFlags_.notify = false;
        onChannelChanged();
    }
    if (playingFlags_.notify) {
        playingFlags_.notify = false;
        onPlayingChanged();
    }
    if (volumeFlags_.notify) {
        volumeFlags_.notify = false;
        onVolumeChanged();
    }
    notifyPending_ = false;
}

void SwobMusicHelper::sendChanges()
{
    if (!sendPending_)
        return;
    auto send = [&](Flags& setting, u32 arm, auto fill) {
        if (!setting.send)
            return;
        SwobMusicHelperDasp record{};
        record.code = codeBase_ + arm;
        fill(record);
        setting.send = false;
        if (daspSink_ != nullptr)
            SwobMusicHelperDaspMarshalToSink(record, daspSink_);
    };
    send(channelFlags_, ArmChannel, [&](SwobMusicHelperDasp& r) {
        r.channel.url.url = StringIdToStringIdLeaky(url_);
        r.channel.mimeType = mimeType_;
    });
    send(playingFlags_, ArmPlaying, [&](SwobMusicHelperDasp& r) { r.playing = statePlaying_; });
    send(volumeFlags_, ArmVolume, [&](SwobMusicHelperDasp& r) { r.volume = stateVolume_; });
    sendPending_ = false;
}

void SwobMusicHelper::startOrStop(bool start)
{
    if (Empty(url_))
        return;
    if (start) {
        startTime_ = Now();
    } else {
        sendFact(SwobJukeboxStoppedFact(), owner(), [](PoxHttpQuery& q) { q.setValue(u"reason", u"stopped", true); });
        startTime_ = 0.0;
    }
    const u32 wanted = start ? 1 : 0;
    if (statePlaying_ != wanted) {
        statePlaying_ = wanted;
        change(playingFlags_, &SwobMusicHelper::onPlayingChanged);
    }
}

void SwobMusicHelper::receiveDeve(u64 sender, const SwobMusicHelperDeve& record)
{
    if (!sourceOfTruth())
        return;
    if (sender != owner()) {
        ZLOG(sLog, 4, u"Music %llu: Deve from non owner doid\n", static_cast<unsigned long long>(doid_));
        return;
    }
    switch (record.code & 0xff) {
    case DeveChannel: {
        const StringId url = SafeUnicodeStringTableCopyStringId(record.channel.url.url.chars());
        if (url != url_ && statePlaying_ != 0) {
            sendFact(SwobJukeboxStoppedFact(), owner(),
                     [](PoxHttpQuery& q) { q.setValue(u"reason", u"new channel", true); });
            startTime_ = Now();
        }
        url_ = url;
        mimeType_ = record.channel.mimeType;
        // Flagged even when nothing changed: the clones hear it again.
        change(channelFlags_, &SwobMusicHelper::onChannelChanged);
        break;
    }
    case DevePlaying:
        if (record.playing == 0) {
            startOrStop(false);
        } else {
            checkPrivilege(sender);
        }
        break;
    case DeveVolume: {
        const u32 v = appliedVolume_;
        u32 next = v;
        if (record.volume != 0 && v < SwobMusicVolumeMax)
            next = v + 1;
        else if (record.volume == 0 && v > SwobMusicVolumeMin)
            next = v - 1;
        if (next == v)
            break;
        sendFact(SwobJukeboxVolumeFact(), owner(), [&](PoxHttpQuery& q) {
            q.setNumericValue(u"oldVolume", stateVolume_, true);
            q.setNumericValue(u"newVolume", next, true);
        });
        stateVolume_ = next;
        change(volumeFlags_, &SwobMusicHelper::onVolumeChanged);
        break;
    }
    default:
        break;
    }
}

void SwobMusicHelper::updateStream()
{
    if (activeStep() == 0) {
        if (sourceOfTruth() && statePlaying_ != 0) {
            statePlaying_ = 0;
            change(playingFlags_, &SwobMusicHelper::onPlayingChanged);
        }
        if (stream_ != nullptr)
            stream_->setPlaying(false);
        positionKnown_ = false;
    }
    if (player_ == nullptr || Empty(appliedChannel_) || !positionKnown_ ||
        !(volumeChanged_ || playingChanged_ || channelChanged_ || positionChanged_))
        return;
    if (stream_ == nullptr) {
        if (streamUser_ == nullptr)
            streamUser_ = new StreamUser(this);
        stream_ = player_->addStream(streamUser_);
        if (stream_ == nullptr)
            return;
    }
    if (positionChanged_)
        stream_->setPosition(position_, velocity_);
    if (channelChanged_) {
        stationUrl_.clear();
        stationName_.clear();
        stationGenre_.clear();
        stationKbps_ = 0;
        stream_->setStation(appliedChannel_.chars(), SwobMusicHelperMimeTypeName(appliedMimeType_));
        channelChanged_ = false;
    }
    if (volumeChanged_) {
        stream_->setLevel(static_cast<int>(appliedVolume_));
        volumeChanged_ = false;
    }
    if (playingChanged_) {
        stream_->setPlaying(appliedPlaying_ != 0 && !muted_);
        playingChanged_ = false;
    }
}

int SwobMusicHelper::step()
{
    deliverChanges();
    updateStream();
    if (sourceOfTruth())
        sendChanges();
    return 1;
}

StringId SwobMusicHelper::nthInteractionName(StringId* out, int index, const SwobMusicListener& a, bool* shown)
{
    *out = StringIdNull;
    *shown = false;
    if (activeStep() == 0)
        return *out;
    const bool own = a.doid == owner();
    const bool control = a.canControlMusic;
    const bool hear = a.canHearMusic;
    const bool stream = stream_ != nullptr;
    const bool play = appliedPlaying_ != 0;
    bool offered = false;
    const WChar* word = nullptr;
    switch (index) {
    case 0:
        offered = own && control && hear;
        word = u"CommonWord: Change Station";
        break;
    case 1:
        offered = own && control && stream && play && hear && appliedVolume_ < SwobMusicVolumeMax;
        word = u"CommonWord: Louder";
        break;
    case 2:
        offered = own && control && stream && play && hear && appliedVolume_ > SwobMusicVolumeMin;
        word = u"CommonWord: Softer";
        break;
    case 3:
        offered = own && control && hear && stream && !play && !Empty(appliedChannel_);
        word = u"CommonWord: Play";
        break;
    case 4:
        offered = own && stream && play;
        word = u"CommonWord: Stop";
        break;
    case 5:
        offered = !own && hear && stream && play;
        word = muted_ ? u"CommonWord: Unmute" : u"CommonWord: Mute";
        break;
    case 6:
        offered = stream && hear && !stationUrl_.empty();
        word = u"CommonWord: Station Info";
        break;
    default:
        break;
    }
    if (!offered)
        return *out;
    *shown = true;
    *out = GetStringId(word);
    return *out;
}

void SwobMusicHelper::sendDeve(u32 arm, u32 value, StringId url)
{
    SwobMusicHelperDeve record{};
    record.code = codeBase_ + arm;
    if (arm == DeveChannel) {
        record.channel.url.url = StringIdToStringIdLeaky(url);
        record.channel.mimeType = value;
    } else if (arm == DevePlaying) {
        record.playing = value;
    } else {
        record.volume = value;
    }
    if (deveSink_ != nullptr)
        SwobMusicHelperDeveMarshalToSink(record, deveSink_);
}

void SwobMusicHelper::executeNthInteraction(int index, const SwobMusicListener& a)
{
    if (!a.canHearMusic || activeStep() == 0)
        return;
    const bool own = a.doid == owner();
    const bool stream = stream_ != nullptr;
    const bool play = appliedPlaying_ != 0;
    switch (index) {
    case 0:
        if (own)
            openChooser();
        break;
    case 1:
        if (own && stream && play && appliedVolume_ < SwobMusicVolumeMax)
            sendDeve(DeveVolume, 1);
        break;
    case 2:
        if (own && stream && play && appliedVolume_ > 0)
            sendDeve(DeveVolume, 0);
        break;
    case 3:
        if (own && stream && !play && !Empty(appliedChannel_))
            sendDeve(DevePlaying, 1);
        break;
    case 4:
        if (own && stream && play)
            sendDeve(DevePlaying, 0);
        break;
    case 5:
        if (stream && play) {
            muted_ = !muted_;
            if (muted_)
                stopOverride_ = StopMuted;
            playingChanged_ = true;
        }
        break;
    case 6:
        if (stream && !stationUrl_.empty() && env_ != nullptr) {
            auto* spawner =
                static_cast<PixOutZamtaWindowSpawner*>(env_->variable(StringId(OutZamtaWindowSpawnerEnvName)));
            if (spawner != nullptr) {
                FidSystemScope system;
                spawner->createOrReuseOutZamtaWindow(u"Zamta_StationInfo", stationUrl_.c_str(), false);
            }
        }
        break;
    default:
        break;
    }
}

bool SwobMusicHelper::allowNavigation(const WChar* url)
{
    const std::u16string_view u(url != nullptr ? url : u"");
    if (u.size() > 10 && u.substr(u.size() - 4) == u".pls") {
        sendDeve(DeveChannel, 0, GetStringId(std::u16string(u).c_str()));
        return false;
    }
    return true;
}

void SwobMusicHelper::onStreamingMusicStarted(const WChar* station, const WChar* genre, const WChar* url, int kbps)
{
    stationName_ = Station(station);
    stationGenre_ = Station(genre);
    stationUrl_ = Station(url);
    stationKbps_ = kbps;
    startTime_ = Now();
}

void SwobMusicHelper::onStreamingMusicStopped(int reason)
{
    const int why = stopOverride_ != 0 ? stopOverride_ : reason;
    const u64 pilot = env_ != nullptr ? env_->integerVariable(GetStringId(u"pilotDoid")) : 0;
    sendFact(SwobJukeboxListenerStoppedFact(), pilot, [&](PoxHttpQuery& q) {
        q.setNumericValue(u"ownerAvoid", owner(), true);
        q.setValue(u"stationUrl", stationUrl_.c_str(), true);
        q.setValue(u"stationGenre", stationGenre_.c_str(), true);
        q.setNumericValue(u"stationKbpsBitrate", static_cast<u64>(stationKbps_ < 0 ? 0 : stationKbps_), true);
        q.setValue(u"stationName", stationName_.c_str(), true);
        q.setNumericValue(u"volume", stateVolume_, true);
        if (const WChar* text = SwobMusicStopReasonText(why))
            q.setValue(u"reason", text, true);
    });
    stopOverride_ = 0;
    startTime_ = 0.0;
}

void SwobMusicHelper::startOperating()
{
    player_ = env_ != nullptr ? GetStreamingMusicPlayer(env_) : nullptr;
    facts_ = env_ != nullptr ? GetDataWarehouseFactSender(env_) : nullptr;
    if (player_ == nullptr)
        ZLOG(sLog, 3, u"%llu found no StreamingMusicPlayer in the environment\n",
             static_cast<unsigned long long>(doid_));
}

void SwobMusicHelper::clearConfiguredState()
{
    // An answer must not reach a helper that is wired anew.
    if (privilegeCheck_ != nullptr)
        privilegeCheck_->cancel();
    env_ = nullptr;
    daspSink_ = deveSink_ = nullptr;
    player_ = nullptr;
    facts_ = nullptr;
    // The stream stays with the player, which ends it.
    stream_ = nullptr;
    doid_ = 0;
    diraType_ = 0;
    codeBase_ = 0;
    stationUrl_.clear();
    stationName_.clear();
    stationGenre_.clear();
    stationKbps_ = 0;
    startTime_ = 0.0;
    stopOverride_ = 0;
    volumeChanged_ = playingChanged_ = channelChanged_ = positionChanged_ = false;
    positionKnown_ = muted_ = false;
    appliedPlaying_ = 0;
    appliedVolume_ = 1;
    appliedChannel_ = StringIdNull;
    appliedMimeType_ = 0;
    notifyPending_ = sendPending_ = false;
    url_ = StringIdNull;
    mimeType_ = statePlaying_ = stateVolume_ = 0;
    channelFlags_ = playingFlags_ = volumeFlags_ = Flags{};
}

SwobMusicHelper* NewSwobMusicHelper()
{
    FidSystemScope system;
    return new SwobMusicHelper();
}
