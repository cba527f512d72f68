// The music helper: a placed object that streams an internet radio station to the users near it.
// The source of truth keeps the replicated state (station playlist, playing, volume) and publishes
// it as state records; every copy plays the station through the streaming music player as a source
// at the object's position. Commands reach the source of truth as deves; only the owner's count.
#pragma once

#include "Math/Triple.h"
#include "Swob/SwobMusicHelperDasp.h"
#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"

#include <string>

class PiTbufSink;
class PixEditableObject;
struct EdpropTypeDesc;
struct EdpropValue;
class PixOutZamtaWindow;
class PixDataWarehouseFactSender;
class PixEnvironment;
struct RegisteredFactData;
class PixMusicStream;
class PixStreamingMusicPlayer;

// The root that drives the helper.
class PixSwobMusicHelperUser
{
public:
    // 0 while the object is not active in the world.
    virtual s64 activeStepNumber() = 0;
    // The only sender whose commands are obeyed.
    virtual u64 ownerAvatarDoid() = 0;
    // Whether the avatar of a doid is present on this host (and then whether it may hear music).
    // An absent owner's right is asked of the avatar service.
    virtual bool avatarPresent(u64 doid, bool* canHearMusic) = 0;

protected:
    ~PixSwobMusicHelperUser() = default;
};

// The avatar that looks at the jukebox's menu.
struct SwobMusicListener
{
    u64 doid = 0;
    bool canHearMusic = false;
    bool canControlMusic = false;
};

constexpr u32 SwobMusicHelperType = 136;
constexpr int SwobMusicVolumeMin = 1;
constexpr int SwobMusicVolumeMax = 5;
constexpr int SwobMusicVolumeDefault = 3;
constexpr int SwobMusicInteractions = 7;
// The radio directory page whose station links (".pls" playlists) the chooser follows.
constexpr const WChar* SwobMusicStationDirectoryUrl = u"https://directory.shoutcast.com/";

// The jukebox's facts: its owner stopped a station or changed its volume; a user stopped hearing it.
RegisteredFactData* SwobJukeboxStoppedFact();
RegisteredFactData* SwobJukeboxVolumeFact();
RegisteredFactData* SwobJukeboxListenerStoppedFact();
// The text of a stream's stop reason 1-10 (null for any other).
const WChar* SwobMusicStopReasonText(int reason);

// The MIME type a station playlist is played with (null for an unknown kind).
StringId SwobMusicHelperMimeTypeName(u32 mimeType);

// The edprops: "channel", "mimeType", "playing", "volume".
enum SwobMusicHelperEdprop : u32
{
    SwobMusicHelperEdpropChannel = 0,
    SwobMusicHelperEdpropMimeType = 1,
    SwobMusicHelperEdpropPlaying = 2,
    SwobMusicHelperEdpropVolume = 3,
    SwobMusicHelperEdpropCount = 4,
};
// The playlist kinds "ShoutcastPlaylist" and "ShoutcastPlaylistX"; the check takes values below 2.
void InitSwobMusicHelperMimeTypeEdpropTypeDesc(EdpropTypeDesc* desc);
bool CheckSwobMusicHelperMimeTypeEdpropValue(const EdpropValue& value);
// Integer range 1 .. 5.
void InitSwobMusicHelperVolumeEdpropTypeDesc(EdpropTypeDesc* desc);
bool CheckSwobMusicHelperVolumeEdpropValue(const EdpropValue& value);

class SwobMusicHelper final : public RunModeMixIn
{
public:
    void setEnvironment(PixEnvironment* env) { env_ = env; }
    void setDoid(u64 doid) { doid_ = doid; }
    // 1 on the source of truth.
    void setDiraType(u32 type) { diraType_ = type; }
    void setUser(PixSwobMusicHelperUser* user) { user_ = user; }
    void setHelperType(u32 type) { codeBase_ = type << 8; }
    // The object's record sinks: state records to the clones, deves to the source of truth.
    void setSinks(PiTbufSink* daspSink, PiTbufSink* deveSink)
    {
        daspSink_ = daspSink;
        deveSink_ = deveSink;
    }
    void setPosition(const Triple& position, const Triple& velocity);
    bool readyToGoOperating() { return true; }
    void releaseSubthob() { deleteMe(); }

    // On the source of truth: channel empty, mime type 0, not playing, volume 3.
    void initialiseDefaults();
    // The edprops of the replicated state (the editor sets them on the source of truth).
    PixEditableObject* editableObject();
    // The menu word of entry 0-6 for the asking avatar, or the null id (shown cleared).
    StringId nthInteractionName(StringId* out, int index, const SwobMusicListener& asking, bool* shown);
    void executeNthInteraction(int index, const SwobMusicListener& asking);
    // A state record (its arm code first) on a copy.
    void receiveDasp(const SwobMusicHelperDasp& record);
    // A command on the source of truth.
    void receiveDeve(u64 sender, const SwobMusicHelperDeve& record);
    int step();

    // The stream's reports.
    void onStreamingMusicStarted(const WChar* station, const WChar* genre, const WChar* url, int kbps);
    void onStreamingMusicStopped(int reason);
    // The station chooser's navigation: a playlist link becomes a channel command.
    bool allowNavigation(const WChar* url);

    // Applied (replicated) values and this user's mute.
    StringId channel() const { return appliedChannel_; }
    int playing() const { return appliedPlaying_; }
    int volume() const { return static_cast<int>(appliedVolume_); }
    bool muted() const { return muted_; }
    bool hasStream() const { return stream_ != nullptr; }

    void startOperating() override;
    void stopOperating() override;
    void clearConfiguredState() override;

private:
    struct Flags
    {
        bool valid = false;
        bool notify = false;
        bool send = false;
    };
    bool sourceOfTruth() const { return diraType_ == 1; }
    s64 activeStep();
    u64 owner();
    void change(Flags& setting, void (SwobMusicHelper::*notify)());
    void onChannelChanged();
    void onPlayingChanged();
    void onVolumeChanged();
    void deliverChanges();
    void sendChanges();
    void updateStream();
    void startOrStop(bool start);
    void sendDeve(u32 arm, u32 value, StringId url = StringIdNull);
    // Sends a fact about the jukebox: its doid, the streaming time, the playlist, then extra values.
    template <class Fill>
    void sendFact(RegisteredFactData* type, u64 subject, Fill fill);

    PixEnvironment* env_ = nullptr;
    PixSwobMusicHelperUser* user_ = nullptr;
    PiTbufSink* daspSink_ = nullptr;
    PiTbufSink* deveSink_ = nullptr;
    PixStreamingMusicPlayer* player_ = nullptr;
    PixMusicStream* stream_ = nullptr;
    PixDataWarehouseFactSender* facts_ = nullptr;
    class StreamUser;
    StreamUser* streamUser_ = nullptr;
    class ChooserUser;
    ChooserUser* chooserUser_ = nullptr;
    PixOutZamtaWindow* chooser_ = nullptr;
    void openChooser();
    class PrivilegeCheck;
    PrivilegeCheck* privilegeCheck_ = nullptr;
    class Editable;
    Editable* editable_ = nullptr;
    // Starts the stream when the owner may hear music (asked of the avatar service when the
    // owner's avatar is not on this host).
    void checkPrivilege(u64 sender);
    u64 doid_ = 0;
    u32 diraType_ = 0;
    u32 codeBase_ = 0;
    std::u16string stationUrl_;
    std::u16string stationName_;
    std::u16string stationGenre_;
    int stationKbps_ = 0;
    double startTime_ = 0.0;
    int stopOverride_ = 0;
    bool volumeChanged_ = false;
    bool playingChanged_ = false;
    bool channelChanged_ = false;
    bool positionChanged_ = false;
    Triple position_{};
    Triple velocity_{};
    bool positionKnown_ = false;
    bool muted_ = false;
    // Replicated state.
    bool notifyPending_ = false;
    bool sendPending_ = false;
    StringId url_;
    u32 mimeType_ = 0;
    Flags channelFlags_;
    u32 statePlaying_ = 0;
    Flags playingFlags_;
    u32 stateVolume_ = 0;
    Flags volumeFlags_;
    // Applied copies.
    u32 appliedVolume_ = 1;
    int appliedPlaying_ = 0;
    StringId appliedChannel_;
    u32 appliedMimeType_ = 0;

public:
    ~SwobMusicHelper() override;
};

// A new helper, Frozen.
SwobMusicHelper* NewSwobMusicHelper();
