/*
 * Sources write their wishes into stream objects, and nothing happens to playback until the next
 * step(), which deletes released streams, weighs the others by gain over distance and moves
 * playback to the winner. Playback is one set of shared state: the current stream, its decoder
 * request and its sound player, which play() sets up and stopPlayback() tears down together. The
 * decoder reports back through the listener methods, which update the HUD and pass the event on to
 * the current stream's source in a guarded call. Login events supply the avatar, and until it is
 * known step() only removes streams.
 */
#include "Music/StreamingMusicPlayer.h"

#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "HostApi/PiWobPresence.h"
#include "LogApi/Log.h"
#include "LogApi/PixSysMesgSender.h"
#include "Math/FastOri.h"
#include "Music/PixStreamingMusicListener.h"
#include "Music/ShoutcastPlaylistDecoder.h"
#include "ScriptService/PixDoidDiraMap.h"
#include "Sound/PixSoundAssetManager2.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaCore/PixClientLoginManager.h"
#include "ZamtaRequestApi/Request.h"

#include <algorithm>
#include <string>
#include <typeinfo>
#include <vector>

namespace {
LogFacilityHandle sLog(u"Music");

// Viewport width assumed while the environment names none.
constexpr u64 DefaultViewportWidth = 640;

_dataDrivenSysMesgHandle* MultipleJukeboxesMessage()
{
    // The local static registers the message once, on the first call; later calls return the same
    // handle.
    static _dataDrivenSysMesgHandle* handle = RegisterDataDrivenSysMesg(
        u"MusicCannotStreamMultipleJukeboxes",
        u"Music Message: Several music sources are within earshot; only one of them will be heard", u"");
    return handle;
}
// Registered at start-up.
[[maybe_unused]] _dataDrivenSysMesgHandle* const sMultipleJukeboxesMessage = MultipleJukeboxesMessage();

// Turns null into an empty string, so that log formats, HUD cells and string assignments get a
// real pointer.
const WChar* Text(const WChar* text)
{
    return text != nullptr ? text : u"";
}

// One source's stream: the source's calls only change fields here, and the player reads them on
// its next step. The player owns the object and deletes it in step() or in its own destructor, so
// a source must drop its pointer after releaseStream().
class MusicStream final : public PixMusicStream, public FidTerminationWatch::Context
{
public:
    MusicStream(PixMusicStreamUser* user, int id) : user(user), id(id)
    {
        watch_.setContext(this);
        watch_.watch(user);
    }
    // Ends the watch on the source before the members go, so that no termination is reported to a
    // deleted stream.
    ~MusicStream() { watch_.watch(nullptr); }

    void louder() override { level_ = std::min(level_ + 1, 5); }
    void softer() override { level_ = std::max(level_ - 1, 1); }
    void setLevel(int level) override { level_ = std::clamp(level, 1, 5); }
    int level() override { return level_; }
    void setPlaying(bool playing) override
    {
        // Only starting has preconditions. Stopping is accepted at any time, and a refused start
        // leaves the playing state as it was.
        if (playing && url.empty()) {
            ZLOG(sLog, 2, u"tag=4a12ac19 Attempted to play a stream without configuring a station.\n");
            return;
        }
        if (playing && !positioned) {
            ZLOG(sLog, 2, u"tag=002ed0b6 Attempted to play a stream without configuring a position.\n");
            return;
        }
        playing_ = playing;
    }
    bool playing() override { return playing_; }
    // Only sets a mark, because the stream may be the current one; step() stops its playback first
    // and then deletes it.
    void releaseStream() override { wishesToDie = true; }
    void setStation(const WChar* text, const StringId& mimeType) override
    {
        // Called from the source's own code: the text is kept on the system heap.
        FidSystemScope system;
        url = Text(text);
        mime = mimeType;
        // Set even when the text equals the old one, so setting the same station again on the
        // current stream restarts it.
        stationChanged = true;
    }
    void setPosition(const Triple& p, const Triple& v) override
    {
        position = p;
        velocity = v;
        positioned = true;
    }
    void onWatchedFidTerminated() override
    {
        // The source is gone, so the stream stops counting as audible and the next step removes
        // it.
        playing_ = false;
        wishesToDie = true;
    }
    void stopPlaying() { playing_ = false; }

    PixMusicStreamUser* user;
    int id;
    std::u16string url;
    StringId mime;
    bool stationChanged = false;
    Triple position;
    Triple velocity;
    bool positioned = false;
    bool wishesToDie = false;

private:
    int level_ = 5;
    bool playing_ = false;
    FidTerminationWatch watch_;
};

// Plays at most one stream at a time. It owns its streams, the sound player and the HUD, while the
// services handed in through the setters are borrowed and not deleted here.
class StreamingMusicPlayer final : public PoxStreamingMusicPlayer,
                                   public PixStreamingMusicPlayer,
                                   public PixStreamingMusicListener,
                                   public PiClientLoginNotify,
                                   public PixDoidDiraMapRequester
{
public:
    ~StreamingMusicPlayer()
    {
        // The sources are not called back while the player goes away.
        current_ = nullptr;
        // Comes before the HUD is deleted, because stopping playback still hides the HUD.
        stopPlayback();
        if (watch_ != nullptr)
            watch_->cancelRequest();
        if (loginManager_ != nullptr)
            loginManager_->removeClientLoginNotify(loginRegistration_);
        for (MusicStream* s : streams_)
            delete s;
        if (hud_ != nullptr)
            hud_->deleteMe();
    }

    void setSoundAssetManager(PixSoundAssetManager2* manager) override { sounds_ = manager; }
    void setInetStack(PiInetStack* stack) override { stack_ = stack; }
    void setDnsResolver(PiDnsResolver* resolver) override { resolver_ = resolver; }
    void setHttpClientFactory(PixHttpClientFactory* factory) override { factory_ = factory; }
    void registerLoginDoidListener(PixClientLoginManager* manager) override
    {
        // The registration number is kept because the destructor needs it to take this listener
        // off the manager again.
        loginManager_ = manager;
        if (manager != nullptr)
            loginRegistration_ = manager->addClientLoginNotify(this);
    }
    void setDoidDiraMapper(PixDoidDiraMap* mapper) override { mapper_ = mapper; }
    void setSysMesgSender(PixSysMesgSender* sender) override { sender_ = sender; }
    void setVolumeSource(PixMusicVolumeSource* source) override { volumeSource_ = source; }
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    PixStreamingMusicPlayer* asStreamingMusicPlayer() override { return this; }
    void deleteMe() override { delete this; }
    void setDecoderMaker(PoxStreamingMusicDecoder* (*maker)()) override { decoderMaker_ = maker; }
    void setHudMaker(PixMusicHud* (*maker)(PixEnvironment*)) override { hudMaker_ = maker; }

    // --- The sources' face ---
    PixMusicStream* addStream(PixMusicStreamUser* user) override
    {
        // Called from the source's own code; the stream outlives a fault that ends it.
        FidSystemScope system;
        MusicStream* stream = new MusicStream(user, ++lastId_);
        streams_.push_back(stream);
        ZLOG(sLog, 4, u"Adding new stream %d for user %d\n", stream->id, static_cast<int>(streams_.size()));
        return stream;
    }
    // Takes effect on the gain at the next step, but zero or less stops the stream only at the
    // next hearing check.
    void setMusicVolume(double volume) override { musicVolume_ = volume; }

    void step() override
    {
        // The index moves on only when a stream is kept; after an erase the next stream has slid
        // into the same place.
        for (size_t i = 0; i < streams_.size();) {
            MusicStream* s = streams_[i];
            if (!s->wishesToDie) {
                ++i;
                continue;
            }
            ZLOG(sLog, 4, u"Killing stream %d which no longer wishes to live\n", s->id);
            // Playback has to end before the delete, or current_ would point to a freed stream.
            if (s == current_)
                stopPlayback();
            streams_.erase(streams_.begin() + static_cast<long>(i));
            delete s;
        }
        if (avatar_ == nullptr)
            return;
        bool refreshHud = false;
        // The countdown starts at 0, so the first step with an avatar checks at once. It is then
        // set to 90, which lets 90 steps pass before the check runs again, about 11 seconds at 8
        // steps a second.
        if (hearingCountdown_-- <= 0) {
            const bool could = canHear_;
            canHear_ = avatar_->canHearMusic() && musicVolume_ > 0;
            if (could && !canHear_) {
                if (musicVolume_ <= 0)
                    ZLOG(sLog, 3, u"stopping stream because current pilot has muted, or set music volume to zero.\n");
                else
                    ZLOG(sLog, 3, u"stopping stream because current pilot is not allowed to hear music.\n");
                // Clears current_ as well, so that the HUD refresh at the end of this step keeps
                // the HUD hidden.
                stopPlayback();
            }
            hearingCountdown_ = MusicHearingCheckSteps;
            refreshHud = true;
        }
        Triple pilot;
        FastOri orientation = FastOri::identity();
        int audible = 0;
        MusicStream* best = nullptr;
        double bestLoudness = 0;
        double currentLoudness = 0;
        if (canHear_) {
            if (PiWobPresence* presence = avatar_->avatarMainPresence()) {
                const u32 visible = avatar_->visibleStepNumber();
                double radius = 0;
                presence->presencePositionAt(visible, &pilot, &radius);
                presence->presenceOrientationAt(visible, &orientation);
            }
            for (MusicStream* s : streams_) {
                if (!s->playing() || s->level() <= 0)
                    continue;
                Triple offset = s->position;
                offset.subtract(pilot);
                const double distance = offset.length();
                // Written as a negation so that a distance that is not a number is rejected too,
                // along with exactly 1600.
                if (!(distance < MusicMaxDistance))
                    continue;
                // Loudness falls with distance. At level 5 (gain 1.0) a stream 100 away has 0.01
                // and is audible, 200 away it has 0.005 and just passes, and beyond that it is
                // dropped. At level 1 (gain 0.1) the limit is near 20, so this test cuts off well
                // before the maximum distance.
                const double loudness = MusicLevelGain(s->level()) / distance;
                if (loudness < MusicAudibleLoudness)
                    continue;
                ++audible;
                // Stays 0 when the current stream is out of earshot or not playing, so that any
                // audible stream beats it below.
                if (s == current_)
                    currentLoudness = loudness;
                // The strict comparison gives a tie to the stream that was added first.
                if (best == nullptr || loudness > bestLoudness) {
                    best = s;
                    bestLoudness = loudness;
                }
            }
        }
        // Also taken when the pilot may not hear music, since the loop is skipped then. Repeating
        // this on each silent step does no harm, because stopPlayback() copes with nothing
        // playing.
        if (audible == 0) {
            stopPlayback();
        } else {
            if (audible > 1 && !warned_) {
                if (sender_ != nullptr) {
                    _dataDrivenSysMesgHandle* handle = MultipleJukeboxesMessage();
                    sender_->sendDataDrivenSysMesg(handle, sender_->messageBodyFormatter(handle), 0, 1,
                                                   SysMesgMessageTypeInformation);
                }
                // Set even without a sender and not reset, so the notice goes out at most once in
                // the player's life.
                warned_ = true;
            }
            // The current stream holds on unless another is strictly louder, so equal sources do
            // not take turns. When it is the loudest itself, both values are equal and only a
            // station change causes a restart.
            if (current_ != nullptr && !(bestLoudness > currentLoudness)) {
                if (current_->stationChanged) {
                    ZLOG(sLog, 4, u"Restarting stream after station change on curStream\n");
                    // Saved because stopPlayback() sets current_ to null.
                    MusicStream* again = current_;
                    stopPlayback();
                    play(again);
                    again->stationChanged = false;
                }
            } else {
                stopPlayback();
                play(best);
                // play() has just read the new station, so the mark is cleared; left set, it would
                // restart the stream on the next step.
                best->stationChanged = false;
                refreshHud = true;
            }
        }
        if (current_ != nullptr) {
            Triple rel = current_->position;
            rel.subtract(pilot);
            // Speed comes from how the offset changed since the last step, so it covers the
            // movement of both source and pilot. If x went from 10 to 8, the difference is 2 and
            // the velocity is 2 * 8 = 16 per second, positive because the gap is closing.
            Triple velocity = previousRel_;
            velocity.subtract(rel);
            velocity.set(velocity.x() * MusicStepsPerSecond, velocity.y() * MusicStepsPerSecond,
                         velocity.z() * MusicStepsPerSecond);
            // Stored before the rotation below, so a pilot who merely turns on the spot gives the
            // source no velocity.
            previousRel_ = rel;
            FastOri inverse;
            // The inverse of the pilot's orientation turns the world offset into one seen from the
            // pilot, which is what places the sound left or right, ahead or behind.
            FastOri::invert(orientation, &inverse);
            FastOri::apply(rel, inverse, &rel);
            rel.setZ(-rel.z());
            // Small movements count as standing still. The limit of 10 is on the squared speed, so
            // it is about 3.16 per second or 0.4 per step.
            if (velocity.lengthSquared() < MusicStillVelocitySquared)
                velocity = Triple(0, 0, 0);
            if (soundPlayer_ != nullptr) {
                // The three volumes multiply: a master of 0.5, a music volume of 0.8 and level 4
                // (gain 0.6) give 0.24. Without a volume source the master counts as 1.0.
                const double master = volumeSource_ != nullptr ? volumeSource_->musicSourceVolume(0) : 1.0;
                soundPlayer_->set3d(rel, velocity, master * musicVolume_ * MusicLevelGain(current_->level()),
                                    MusicSoundRange);
            }
        }
        if (refreshHud)
            refreshHudVisibility();
    }

    // --- The decoder's events ---
    void onStreamingMusicError(PixRequest*, const WChar* text) override
    {
        ZLOG(sLog, 3, u"onStreamingMusicError( %s )\n", Text(text));
        // A local copy, since the source's code runs below and the event must stay tied to one
        // stream. The guarded call returns false when that code faults, which is logged here
        // instead of ending the player.
        MusicStream* s = current_;
        if (s == nullptr || s->user == nullptr)
            return;
        if (!FidGuardedCall(s->user, [&] { s->user->onStreamingMusicError(s, text); }))
            ZLOG(sLog, 2, u"onStreamingMusicError( %s ) segfaulted in user call.\n", Text(text));
    }
    void onStreamingMusicStarted(PixRequest*, const WChar* station, const WChar* genre, const WChar* url,
                                 int kbps) override
    {
        // The HUD is built on the first start of a stream and then reused. If no maker is set it
        // stays null, and the next start tries again.
        if (hud_ == nullptr)
            buildHud();
        if (hud_ != nullptr) {
            hud_->setText(stationCell_, Text(station));
            hud_->setText(secondLabel_, u"URL");
            hud_->setText(secondValue_, Text(url));
        }
        refreshHudVisibility();
        ZLOG(sLog, 4, u"onStreamingMusicStarted( station: %s  genre: %s  url: %s  rate: %d kbps)\n", Text(station),
             Text(genre), Text(url), kbps);
        MusicStream* s = current_;
        if (s == nullptr || s->user == nullptr)
            return;
        if (!FidGuardedCall(s->user, [&] { s->user->onStreamingMusicStarted(s, station, genre, url, kbps); }))
            ZLOG(sLog, 2, u"onStreamingMusicStarted, our stream user %d segfaulted on us\n", s->id);
    }
    void onStreamingMusicMetadata(PixRequest*, const WChar* song, const WChar* url) override
    {
        // The song takes over the row that showed the URL. A null song leaves the row as it is.
        if (hud_ != nullptr && song != nullptr) {
            hud_->setText(secondLabel_, u"Song");
            hud_->setText(secondValue_, song);
            refreshHudVisibility();
        }
        ZLOG(sLog, 4, u"onStreamingMusicMetadata(song: %s, url: %s)\n", Text(song), Text(url));
        MusicStream* s = current_;
        if (s == nullptr || s->user == nullptr)
            return;
        if (!FidGuardedCall(s->user, [&] { s->user->onStreamingMusicMetadata(s, song, url); }))
            ZLOG(sLog, 2, u"onStreamingMusicMetadata() segfaulted in user call\n");
    }
    void onStreamingMusicStopped(PixRequest* request) override
    {
        // A stream that ended by itself drops its request here, so stopPlayback() will not cancel
        // it later. A request being cancelled by stopPlayback() no longer matches, as request_ is
        // already null. current_ stays set, so step() does not start the ended station over again
        // while it remains the loudest.
        if (request == request_)
            request_ = nullptr;
        if (hud_ != nullptr)
            hud_->setVisible(false);
        MusicStream* s = current_;
        if (s == nullptr || s->user == nullptr)
            return;
        if (!FidGuardedCall(s->user, [&] { s->user->onStreamingMusicStopped(s, 10); }))
            ZLOG(sLog, 2, u"onStreamingMusicStopped() segfaulted in user call.\n");
    }

    // --- The user and the avatar ---
    void onLoginDoidChange(u64 doid, const WChar*, u64) override
    {
        // Stored before the lookup starts, because onDoidInterface() compares each answer with it.
        pilotDoid_ = doid;
        if (watch_ != nullptr) {
            PixRequest* watch = watch_;
            watch_ = nullptr;
            watch->cancelRequest();
        }
        // The old avatar must not be used for the new user; step() leaves playback alone until the
        // lookup answers.
        avatar_ = nullptr;
        if (doid == 0) {
            ZLOG(sLog, 4, u"onLoginDoidChange, stopping stream on log-off\n");
            stopPlayback();
            canHear_ = false;
            return;
        }
        if (mapper_ != nullptr) {
            static const StringId avatarName = InterfaceStringIdFromTypeInfo(typeid(PiWobAvatar));
            watch_ = mapper_->interfaceOf(doid, avatarName, this);
            if (watch_ != nullptr)
                watch_->startRequest();
        }
    }
    void onDoidInterface(u64 doid, void* face) override
    {
        // Drops a late answer for a user who is no longer the one logged in.
        if (doid != pilotDoid_)
            return;
        // The cast from void* is valid only because the lookup asked for exactly this interface;
        // change both together.
        avatar_ = static_cast<PiWobAvatar*>(face);
        ZLOG(sLog, 4, u"onDoidDiraMappingChanged to doid %llu, avatarWob=%d\n", static_cast<unsigned long long>(doid),
             avatar_ != nullptr ? 1 : 0);
    }

private:
    // Starts a decoder for the stream. Call stopPlayback() first: the request and sound player
    // pointers are overwritten here without being released. On failure current_ is null again and
    // the stream is marked as not playing, so step() does not retry it until its source calls
    // setPlaying(true).
    void play(MusicStream* stream)
    {
        if (!canHear_ || stream == nullptr)
            return;
        // Set before the request starts, so that events reported during the start already find
        // their stream.
        current_ = stream;
        if (stream->mime != StringId(u"audio/scpls") && stream->mime != StringId(u"audio/x-scpls")) {
            ZLOG(sLog, 1, u"Asked to play URL %s with unknown MIME type %s\n", stream->url.c_str(),
                 Text(stream->mime.chars()));
            stream->stopPlaying();
            current_ = nullptr;
            return;
        }
        PoxStreamingMusicDecoder* decoder = decoderMaker_ != nullptr ? decoderMaker_() : NewShoutcastPlaylistDecoder();
        soundPlayer_ =
            sounds_ != nullptr ? sounds_->makeStreamingSoundPlayer(SoundFormatPcmCD, SoundMode3d, 0.9) : nullptr;
        if (soundPlayer_ == nullptr) {
            ZLOG(sLog, 3, u"Could not make a streaming sound player for %s\n", stream->url.c_str());
            // The decoder exists by now but was never started, so it is given up through its
            // request; this class does not delete decoders itself.
            decoder->streamingRequest()->cancelRequest();
            stream->stopPlaying();
            current_ = nullptr;
            return;
        }
        decoder->setInetStack(stack_);
        decoder->setDnsResolver(resolver_);
        decoder->setStreamingSoundPlayer(soundPlayer_);
        decoder->setEnvironment(environment_);
        decoder->setUrl(stream->url.c_str());
        decoder->setHttpClientFactory(factory_);
        decoder->setSysMesgSender(sender_);
        decoder->setStreamingMusicListener(this);
        // Kept before the start, so that a stop reported from within startRequest() can still
        // clear it. The decoder gets all its settings before this point.
        request_ = decoder->streamingRequest();
        request_->startRequest();
    }

    // Ends playback and may be called when nothing plays. The order matters: the request is
    // cancelled before the sound player it writes to is deleted, and current_ is cleared last so
    // that a stop reported during the cancel still reaches the source.
    void stopPlayback()
    {
        if (hud_ != nullptr)
            hud_->setVisible(false);
        if (request_ != nullptr) {
            PixRequest* request = request_;
            // Cleared before the cancel, so that a nested call cannot cancel the same request
            // twice.
            request_ = nullptr;
            request->cancelRequest();
        }
        delete soundPlayer_;
        soundPlayer_ = nullptr;
        current_ = nullptr;
    }

    void buildHud()
    {
        hud_ = hudMaker_ != nullptr ? hudMaker_(environment_) : nullptr;
        if (hud_ == nullptr)
            return;
        const u64 viewport = environment_ != nullptr
                                 ? EnvIntegerVariable(environment_, StringId(u"viewportWidth"), DefaultViewportWidth)
                                 : DefaultViewportWidth;
        const int rows[] = {3, 15, 15, 3};
        // The outer rows and columns are margins of 3. With a viewport of 640 the value column is
        // 564 wide and the whole grid 3 + 50 + 564 + 3 = 620, which leaves 10 on each side when
        // placed at x = 10.
        const int columns[] = {3, 50, static_cast<int>(viewport) - 76, 3};
        hud_->setLayout(4, rows, 4, columns);
        hud_->setPosition(10, 35, u"Music Information");
        stationLabel_ = hud_->addTextCell(1, 1, u"Station");
        stationCell_ = hud_->addTextCell(1, 2, u"");
        secondLabel_ = hud_->addTextCell(2, 1, u"URL");
        secondValue_ = hud_->addTextCell(2, 2, u"");
        hud_->setCellFont(stationCell_, u"Tahoma", 48, -1, -1);
        hud_->setCellFont(secondValue_, u"Tahoma", 48, -1, -1);
        hud_->setCellFont(stationLabel_, u"Tahoma", 48, 2, 1);
        hud_->setCellFont(secondLabel_, u"Tahoma", 48, 2, 1);
        hud_->setLook(150, 0x9090FF);
    }

    void refreshHudVisibility()
    {
        if (hud_ == nullptr)
            return;
        // Read anew on each call, so a changed setting shows at the latest with the next hearing
        // check. Without an environment, or with the variable unset, the HUD stays hidden.
        const u64 shown = environment_ != nullptr ? EnvIntegerVariable(environment_, StringId(u"musicHud"), 0) : 0;
        hud_->setVisible(shown != 0 && current_ != nullptr);
    }

    PixSoundAssetManager2* sounds_ = nullptr;
    PiInetStack* stack_ = nullptr;
    PiDnsResolver* resolver_ = nullptr;
    PixHttpClientFactory* factory_ = nullptr;
    PixClientLoginManager* loginManager_ = nullptr;
    unsigned loginRegistration_ = 0;
    PixDoidDiraMap* mapper_ = nullptr;
    PixSysMesgSender* sender_ = nullptr;
    PixMusicVolumeSource* volumeSource_ = nullptr;
    PixEnvironment* environment_ = nullptr;
    PoxStreamingMusicDecoder* (*decoderMaker_)() = nullptr;
    PixMusicHud* (*hudMaker_)(PixEnvironment*) = nullptr;

    // Owned here. The order is the order of adding, which decides ties in loudness.
    std::vector<MusicStream*> streams_;
    int lastId_ = 0;
    // Points to an element of streams_ or is null.
    MusicStream* current_ = nullptr;
    PixRequest* request_ = nullptr;
    // Owned; made in play() and deleted in stopPlayback().
    PiStreamingSoundPlayer* soundPlayer_ = nullptr;
    double musicVolume_ = 1.0;
    u64 pilotDoid_ = 0;
    PiWobAvatar* avatar_ = nullptr;
    PixRequest* watch_ = nullptr;
    int hearingCountdown_ = 0;
    bool canHear_ = false;
    bool warned_ = false;
    // Offset from pilot to source at the previous step, in world axes.
    Triple previousRel_;
    PixMusicHud* hud_ = nullptr;
    int stationLabel_ = 0;
    int stationCell_ = 0;
    int secondLabel_ = 0;
    int secondValue_ = 0;
};
}  // namespace

double MusicLevelGain(int level)
{
    // Indexed by level, so the table needs an entry for each level from 0 to 5. Level 3 gives
    // 0.35, and level 7 is cut to 5 and gives 1.0.
    static const double gains[] = {0.0, 0.1, 0.2, 0.35, 0.6, 1.0};
    if (level <= 0)
        return 0.0;
    return gains[std::min(level, 5)];
}

// The caller owns the player and ends it with deleteMe(), as the interface's destructor is
// protected.
PoxStreamingMusicPlayer* NewStreamingMusicPlayer()
{
    return new StreamingMusicPlayer();
}

namespace {
// Initialised with a constant, so it is ready before any start-up code of another module registers
// a maker.
MusicHudMaker sHudMaker = nullptr;
}

void SetStreamingMusicHudMaker(MusicHudMaker maker)
{
    // Replaces the earlier maker, and null takes it away. A player keeps the maker it was given
    // through setHudMaker().
    sHudMaker = maker;
}

MusicHudMaker GetStreamingMusicHudMaker()
{
    return sHudMaker;
}
