// The movie helper: a placed object that is a movie screen. It plays nothing itself: the source of
// truth keeps the screen's replicated settings (texture, four distances, channel, rating) and every
// copy tells the movie manager where the screen stands and how it is set up; the channels the
// movie manager offers for the screen are its menu entries. Only the owner's commands count.
#pragma once

#include "Math/Triple.h"
#include "Movie/Movie.h"
#include "Swob/SwobMovieHelperDasp.h"
#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"

#include <map>
#include <string>

class PiTbufSink;
class PixEditableObject;
class PixEnvironment;

// The root that drives the helper.
class PixSwobMovieHelperUser
{
public:
    // 0 while the object is not active in the world.
    virtual s64 activeStepNumber() = 0;
    // The only sender whose commands are obeyed.
    virtual u64 ownerAvatarDoid() = 0;

protected:
    ~PixSwobMovieHelperUser() = default;
};

constexpr u32 SwobMovieHelperType = 137;
constexpr int SwobMovieInteractions = 16;
// Rating texts are shorter than this.
constexpr size_t SwobMovieRatingLimit = 8;

struct SwobMovieSettings
{
    std::u16string textureName;
    u32 fullVolumeRadius = 0;
    u32 zeroVolumeRadius = 0;
    u32 viewableRadius = 0;
    u32 unloadRadius = 0;
    u32 currentChannel = 0;
    std::u16string screenRating;
};

class SwobMovieHelper final : public RunModeMixIn, public PiMovieScreen
{
public:
    void setEnvironment(PixEnvironment* env) { env_ = env; }
    void setDoid(u64 doid) { doid_ = doid; }
    // 1 on the source of truth.
    void setDiraType(u32 type) { diraType_ = type; }
    void setUser(PixSwobMovieHelperUser* user) { user_ = user; }
    void setHelperType(u32 type) { codeBase_ = type << 8; }
    // The object's record sinks: state records to the clones, deves to the source of truth.
    void setSinks(PiTbufSink* daspSink, PiTbufSink* deveSink)
    {
        daspSink_ = daspSink;
        deveSink_ = deveSink;
    }
    // Replaces the screen position of the next update.
    void setPosition(const Triple& position, const Triple&) { position_ = position; }
    // The screen's place, and whether it is in the world at all (false: it leaves its movie).
    void setPositionOverride(const Triple& position, bool present);
    bool readyToGoOperating() { return true; }
    void releaseSubthob() { deleteMe(); }

    // On the source of truth: no texture, radii 1, channel 0, no rating.
    void initialiseDefaults();
    // The settings' editor: the texture name, and a rating shorter than 8 units (else false).
    void setTextureName(const std::u16string& name);
    bool setScreenRating(const std::u16string& rating);
    // The settings as edprops: "textureName" (kept in the edprops buffer until it is moved to the
    // settings), the four radii, "currentChannel" and "screenRating".
    PixEditableObject* editableObject();
    // Entry n is the channel of id n + 1 while the object is active.
    StringId nthInteractionName(StringId* out, int index, bool* shown);
    void executeNthInteraction(int index);
    void receiveDasp(const SwobMovieHelperDasp& record);
    void receiveDeve(u64 sender, const SwobMovieHelperDeve& record);
    int step();

    const SwobMovieSettings& settings() const { return settings_; }

    // PiMovieScreen: the movie manager's side.
    u64 screenDoid() override { return doid_; }
    // Empty until the texture is known.
    std::u16string textureName() override;
    void maybeAddChannel(u64 channelId, const std::u16string& name) override;
    void maybeRemoveChannel(u64 channelId) override;

    void clearConfiguredState() override;
    ~SwobMovieHelper() override;

private:
    enum SettingIndex
    {
        TextureName,
        FullVolumeRadius,
        ZeroVolumeRadius,
        ViewableRadius,
        UnloadRadius,
        CurrentChannel,
        ScreenRating,
        SettingCount
    };
    struct Flags
    {
        bool valid = false;
        bool notify = false;
        bool send = false;
    };
    bool sourceOfTruth() const { return diraType_ == 1; }
    s64 activeStep();
    u32* radius(int setting);
    void change(int setting);
    void onChanged(int setting);
    void sendChanges();
    void updateManager();

    PixEnvironment* env_ = nullptr;
    PixSwobMovieHelperUser* user_ = nullptr;
    PiTbufSink* daspSink_ = nullptr;
    PiTbufSink* deveSink_ = nullptr;
    u64 doid_ = 0;
    u32 diraType_ = 0;
    u32 codeBase_ = 0;
    Triple position_{};
    bool overrideChanged_ = false;
    bool present_ = false;
    bool settingsChanged_ = false;
    bool textureKnown_ = false;
    bool notifyPending_ = false;
    bool sendPending_ = false;
    SwobMovieSettings settings_;
    Flags flags_[SettingCount];
    std::map<u64, std::u16string> channels_;
    class Editable;
    Editable* editable_ = nullptr;
};

// A new helper, Frozen.
SwobMovieHelper* NewSwobMovieHelper();
