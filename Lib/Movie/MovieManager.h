// The full client's one owner of every movie screen and of the environment music: one movie per
// screen texture name, the user's position and master volume handed to them every frame, the music
// ducked while a movie is heard at full volume, a music HUD, one serial queue of playlist requests,
// and TV channels from the user's channel pobs shown on screens of a fitting rating. Published in
// the environment as "MovieManager". Main thread only.
#pragma once

#include "Math/FastOri.h"
#include "PhysEnv/PhysEnv1.h"
#include "Math/Triple.h"
#include "Movie/Movie.h"
#include "Settings/SettingsManager.h"
#include "Tex/PixTexAsset.h"
#include "ZamtaCore/RunMode.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

class MovieAsxQueue;
class MovieRatings;
class MoviePobChannels;
class PiDnsResolver;
class PiEventQueue;
class PiInetStack;
class PixDataWarehouseFactSender;
class PixEnvironment;
class PixPhysEnv;
class PoxMovieAsxDecoder;
struct RegisteredFactData;

// The music HUD: a title, a duration and an info cell.
class PiMovieMusicHud
{
public:
    virtual void setCells(const std::u16string& title, const std::u16string& duration, const std::u16string& info) = 0;
    virtual void setTranslucency(int value) = 0;
    virtual void setVisible(bool visible) = 0;
    // The window's pin setting.
    virtual void setPinned(bool pinned) = 0;
    virtual ~PiMovieMusicHud() = default;
};
using MovieMusicHudMaker = std::function<std::unique_ptr<PiMovieMusicHud>()>;
// The process's maker of the music HUD in an environment, used by managers given no maker of
// their own; the GUI module sets it at static initialisation. Null while none is set.
using MovieMusicHudEnvMaker = std::unique_ptr<PiMovieMusicHud> (*)(PixEnvironment* env);
void SetMovieMusicHudEnvMaker(MovieMusicHudEnvMaker maker);
MovieMusicHudEnvMaker GetMovieMusicHudEnvMaker();

// The extended music controls' buttons.
enum class MovieMusicButton
{
    Stop,
    MusicHudPin,
    MovieHudPin,
    ThumbsUp,
    ThumbsDown,
    Music,
};

class PiMovieMusicControls
{
public:
    virtual void setButtonState(MovieMusicButton button, bool on) = 0;
    virtual void showMusic(const std::u16string& title, const std::u16string& author, const std::u16string& album,
                           const std::u16string& time, const std::u16string& status) = 0;

protected:
    ~PiMovieMusicControls() = default;
};

// A change of one of the user's owned items.
struct MoviePobChange
{
    u64 pobType = 0;
    u32 kind = 0;  // 0 arrived; 1 and 6 gone
    u64 pobId = 0;
};

class PiMoviePobListener
{
public:
    virtual void onPobChange(const MoviePobChange& change) = 0;

protected:
    ~PiMoviePobListener() = default;
};

// The owned-item service as the manager uses it.
class PiMoviePobService
{
public:
    virtual void addPobListener(PiMoviePobListener* listener) = 0;
    virtual void removePobListener(PiMoviePobListener* listener) = 0;

protected:
    ~PiMoviePobService() = default;
};

// Fact types 414 and 415 (registered once).
const RegisteredFactData* MovieThumbsUpFact();
const RegisteredFactData* MovieThumbsDownFact();

constexpr u32 MovieChannelPobType = 13;

class MovieManager final : public RunModeMixIn,
                           public PixTexMovieManager,
                           public PixMovieScreenHost,
                           public PiMovieOwner,
                           public PixSettingsManagerUser,
                           public PixPhysEnvListener,
                           public PiMoviePobListener
{
public:
    MovieManager();
    ~MovieManager() override;

    // --- Configuration (before Operating) ---
    // Publishes the manager as "MovieManager".
    void setEnvironment(PixEnvironment* env);
    void setFileSystem(PiTfsFileSystem* fs) { fs_ = fs; }
    void setInetStack(PiInetStack* stack) { inetStack_ = stack; }
    void setDnsResolver(PiDnsResolver* resolver) { dns_ = resolver; }
    void setEventQueue(PiEventQueue* queue) { eventQueue_ = queue; }
    void setFactSender(PixDataWarehouseFactSender* sender) { factSender_ = sender; }
    void setPobService(PiMoviePobService* service) { pobService_ = service; }
    void setMusicHudMaker(MovieMusicHudMaker maker) { hudMaker_ = std::move(maker); }
    void setMusicControls(PiMovieMusicControls* controls) { controls_ = controls; }
    // Given to every movie made from now on.
    void setPlayerFactory(MoviePlayerFactory factory) { playerFactory_ = std::move(factory); }
    void setResourceRoot(const std::string& root) { resourceRoot_ = root; }
    void setViewportSize(int width, int height)
    {
        viewportWidth_ = width;
        viewportHeight_ = height;
    }

    // --- Manager face ---
    void startOperating() override;
    void stopOperating() override;
    void clearConfiguredState() override;
    PixTexAsset* getMovieTexAsset(const WChar* name);
    bool shouldDeleteTexture(PixRenTexture* texture);
    void setAvatarPosition(const Triple& position, const FastOri& orientation);
    void setEnvironmentMusicPlaylist(const WChar* station);
    bool loadMusic(const WChar* station);
    void setHudsVisible(bool visible);
    void pauseMovie();
    void toggleMovie(bool on);
    void toggleMusic(bool on);
    void toggleUseSecondThread(bool on);
    void setMovieMasterVolume(double volume) override;
    void toggleMusicHud(bool on);
    void toggleMovieHud(bool on);
    void setMoviePosition(const Triple& position, double fullRadius, double zeroRadius, double viewRadius,
                          double unloadRadius, u64 channelId, const std::u16string& rating, const WChar* name,
                          u64 doid, bool add) override;
    void addMovieCallback(const WChar* name, PiMovieCallback* callback) override;
    void removeMovieCallback(const WChar* name, PiMovieCallback* callback) override;
    void addMovieHelper(PiMovieScreen* screen, bool add) override;
    bool isMoviePlaying(const WChar* name);
    bool hasMovie(const WChar* name) override;
    bool setMovieStartTime(const WChar* name, double seconds) override;
    bool startMovieRender(const WChar* name) override;
    bool stopMovieRender(const WChar* name) override;
    bool prepareMovieTexAsset(const WChar* name) override;
    void startMovie();
    void stopMovie();
    bool rating1ContainsRating2(const std::u16string& rating1, const std::u16string& rating2) const;
    void makeMusicHud();
    void step();
    void onNewChannelPobRecieved(u64 pobId);
    void onOldChannelPobRemoved(u64 pobId);
    void onLoginDoidChange(u64 doid);
    // The extended music controls' buttons.
    void onMusicButton(MovieMusicButton button);

    // --- What movies ask ---
    void getUrlFromAsx(const WChar* url, const WChar* name) override;
    void showSongRating(Movie* movie) override;
    void addPobChannelsToHelper(PiMovieScreen* screen, const std::u16string& rating) override;
    void removePobChannelFromHelper(PiMovieScreen* screen, u64 channelId) override;
    const MoviePobChannel* findPobChannel(u64 channelId, const std::u16string& rating) override;
    u64 pilotDoid() override { return pilotDoid_; }

    // --- Listener faces ---
    PixRenTexture* movieTexture(const StringId& name) override;
    bool movieReady(PixRenTexture* texture) override { return shouldDeleteTexture(texture); }
    void onBoolSettingChanged(u32 id, bool value) override;
    void onIntegerSettingChanged(u32, s64) override {}
    void physEnvChanged(PixPhysEnv* env) override;
    void onPobChange(const MoviePobChange& change) override;

    // --- Inspection ---
    Movie* movie(const std::u16string& name);
    Movie* musicMovie() { return music_; }
    size_t movieCount() const { return movies_.size(); }
    size_t asxWaiting() const;
    const MoviePobChannels& pobChannels() const { return *pobChannels_; }
    bool movieOn() const { return movieOn_; }
    bool musicOn() const { return musicOn_; }
    bool musicHudMade() const { return hud_ != nullptr; }
    bool hudsVisible() const { return hudsVisible_; }
    bool channelsChanged() const { return channelsChanged_; }
    const std::u16string& station() const { return station_; }
    bool musicStartPending() const { return musicStartPending_; }
    double masterVolume() const { return masterVolume_; }
    bool thumbsUp() const { return thumbsUp_; }
    bool thumbsDown() const { return thumbsDown_; }

private:
    Movie* findOrMake(const std::u16string& name, bool logMaking);
    void configure(Movie* movie);
    void startMusic();
    void stopMusic();
    void startRequest(u64 pobId, const std::u16string& path);
    void onParseComplete(MovieXmlRequest* request, PoXmlElement* root);
    void onRequestError(MovieXmlRequest* request, bool parse, const WChar* text);
    void sendThumbsFact(const RegisteredFactData* type, bool on);
    bool settingMusicOn() const;

    PixEnvironment* env_ = nullptr;
    PiTfsFileSystem* fs_ = nullptr;
    PiInetStack* inetStack_ = nullptr;
    PiDnsResolver* dns_ = nullptr;
    PiEventQueue* eventQueue_ = nullptr;
    PixDataWarehouseFactSender* factSender_ = nullptr;
    PiMoviePobService* pobService_ = nullptr;
    bool listeningToPobs_ = false;
    MovieMusicHudMaker hudMaker_;
    PiMovieMusicControls* controls_ = nullptr;
    MoviePlayerFactory playerFactory_;
    std::string resourceRoot_;
    int viewportWidth_ = 0;
    int viewportHeight_ = 0;

    Movie* music_ = nullptr;
    std::map<std::u16string, Movie*> movies_;
    PoxMovieAsxDecoder* decoder_ = nullptr;
    std::unique_ptr<MovieAsxQueue> queue_;
    Triple avatarPosition_{0, 0, 0};
    FastOri avatarOrientation_{0, 0, 0, 1};
    SettingsManager* settings_ = nullptr;
    PiTimeClock* clock_ = nullptr;
    PixPhysEnv* physEnv_ = nullptr;
    std::unique_ptr<MoviePobChannels> pobChannels_;
    std::unique_ptr<MovieRatings> ratings_;
    MovieXmlRequest* ratingsRequest_ = nullptr;
    std::vector<std::unique_ptr<MovieXmlRequest>> requests_;
    std::vector<std::unique_ptr<MovieXmlRequest>> finished_;
    bool channelsChanged_ = false;
    bool movieOn_ = false;
    bool musicOn_ = false;
    bool useSecondThread_ = false;
    bool hudsVisible_ = false;
    bool musicStartPending_ = false;
    u64 pilotDoid_ = 0;
    double masterVolume_ = 1.0;
    std::u16string station_;
    std::unique_ptr<PiMovieMusicHud> hud_;
    bool thumbsUp_ = false;
    bool thumbsDown_ = false;
    bool musicButton_ = false;
    bool musicHudSticky_ = false;
    bool movieHudSticky_ = false;
};

// The manager, Frozen; it goes Operating once configured.
MovieManager* NewMovieManager();
