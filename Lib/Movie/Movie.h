// One movie screen of the world (the texture it paints), or the environment music: reads its
// control file, keeps the playlist, chooses the element due now, decides by the listener's distance
// whether to load, show, pause or unload, computes volume and balance, asks the manager for ASX
// answers and runs two decoding slots, each with its own thread. Main thread only.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "Movie/MovieAsxQueue.h"
#include "Movie/MovieSlot.h"
#include "Movie/MovieThread.h"
#include "Movie/MovieXmlRequest.h"
#include "Tex/PixTexAsset.h"
#include "TxmlSources/XmlDocument.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class MovieElement;
class MoviePlaylist;
class MovieTexture;
class PiTfsFileSystem;
class PiTimeClock;
class PixTexAsset;
class PixTexAssetManager;
class PixRenTexture;
struct MoviePobChannel;

// A world object showing a movie screen.
class PiMovieScreen
{
public:
    virtual u64 screenDoid() = 0;
    virtual std::u16string textureName() = 0;
    virtual void maybeAddChannel(u64 channelId, const std::u16string& name) = 0;
    virtual void maybeRemoveChannel(u64 channelId) = 0;

protected:
    ~PiMovieScreen() = default;
};

// Where screens join the movie of their texture name (and leave it).
class PixMovieScreenHost
{
public:
    virtual void addMovieHelper(PiMovieScreen* screen, bool add) = 0;

protected:
    ~PixMovieScreenHost() = default;
};

class Movie;

// What a movie asks of its manager.
class PiMovieOwner
{
public:
    virtual void getUrlFromAsx(const WChar* url, const WChar* name) = 0;
    virtual void showSongRating(Movie* movie) = 0;
    virtual void addPobChannelsToHelper(PiMovieScreen* screen, const std::u16string& rating) = 0;
    virtual void removePobChannelFromHelper(PiMovieScreen* screen, u64 channelId) = 0;
    virtual const MoviePobChannel* findPobChannel(u64 channelId, const std::u16string& rating) = 0;
    virtual u64 pilotDoid() = 0;

protected:
    ~PiMovieOwner() = default;
};

class Movie final : public PiMovieAsxTarget
{
public:
    Movie();
    ~Movie();
    Movie(const Movie&) = delete;
    Movie& operator=(const Movie&) = delete;

    // --- Configuration ---
    void setTexAssetManager(PixTexAssetManager* textures);
    void setFileSystem(PiTfsFileSystem* fs) { fs_ = fs; }
    void setManager(PiMovieOwner* manager) { manager_ = manager; }
    void setClock(PiTimeClock* clock) { clock_ = clock; }
    // The decoders (GStreamer by default) and the folder file media must lie below.
    void setPlayerFactory(MoviePlayerFactory factory) { playerFactory_ = std::move(factory); }
    void setResourceRoot(const std::string& root) { resourceRoot_ = root; }
    // Where the play logger reports ("http://host[:port]"); empty: no report.
    void setPlayLoggerHost(const std::u16string& host) { playLoggerHost_ = host; }
    void setUseSecondThread(bool use) { useSecondThread_ = use; }
    // How long a stopped thread is waited for (10 s).
    void setJoinTimeoutMs(int ms) { joinTimeoutMs_ = ms; }

    // --- Movie face ---
    PixRenTexture* movieTexture();
    PixTexAsset* texAsset();
    void setName(const WChar* name);
    int load();
    void loadEnvironmentMusic(const WChar* station);
    bool needsLoad(const WChar* name) const;
    bool ownsTexAsset(PixRenTexture* texture);
    double positionalVolume() const { return positionalVolume_; }
    void setPositionalVolume(double volume) { positionalVolume_ = volume; }
    void setListener(const Triple& position, const FastOri& orientation);
    void setMoviePosition(const Triple& position, double fullRadius, double zeroRadius, double viewRadius,
                          double unloadRadius, u64 channelId, const std::u16string& rating, u64 doid, bool add);
    // When the effect that placed this movie started it (seconds on its clock; 0 until told).
    void setStartTime(double seconds) { startTime_ = seconds; }
    double startTime() const { return startTime_; }
    void addMovieCallback(PiMovieCallback* callback);
    // A callback that goes away before the movie calls it.
    void removeMovieCallback(PiMovieCallback* callback);
    void addMovieHelper(PiMovieScreen* screen, bool add);
    void maybeChangeMovieBasedOnPosition();
    void startRender();
    void stopRender();
    // Asks the threads to quit; the movie is freed once no thread runs (at once when none does).
    void deleteMe();
    bool isPlaying() const;
    void step();
    void pauseMovie();
    void stopMovie();
    void startMovie();
    void setMasterVolume(double master);
    std::u16string playlistTitle() const;
    std::u16string title() const;
    std::u16string author() const;
    std::u16string album() const;
    u64 trackId() const;
    std::u16string timeText();
    double playedFraction() const;
    int hudAlpha() const;
    std::u16string statusText() const;
    const std::u16string& name() const { return name_; }
    void maybeAddPobChannelsToAllHelpers();
    void maybeRemoveChannel(u64 channelId);
    void loadAllChannels(const PoXmlElement* root);
    void loadChannel(u64 channelId);
    void maybeAddChannelToAllHelpers(u64 id, const std::u16string& name, const std::u16string& tfsUrl,
                                     const std::u16string& asxUrl);

    // --- ASX answers (through the manager's queue) ---
    void asxReadComplete(const WChar* mediaUrl, const WChar* asxUrl) override;
    void loadPlaylist(PoXmlElement* root) override;
    void asxReadFailed(const WChar* asxUrl) override;

    // --- Inspection ---
    MovieSlot& currentSlot() { return *slots_[current_]; }
    MovieSlot& alternateSlot() { return *slots_[1 - current_]; }
    bool positional() const { return positional_; }
    bool stale() const { return stale_; }
    const std::u16string& controlPath() const { return controlPath_; }
    const Triple& screenPosition() const { return screenPosition_; }
    double viewableRadius() const { return viewRadius_; }
    u64 channelId() const { return channelId_; }
    const std::u16string& screenRating() const { return rating_; }
    bool channelKnown(u64 id) const { return channels_.count(id) != 0; }
    // The play-logger requests made (the URLs queued with the manager).
    const std::u16string& lastPlayLoggerUrl() const { return lastPlayLogger_; }

private:
    struct Props
    {
        u64 doid = 0;
        double full = 0, zero = 0, view = 0, unload = 0;
        Triple position{0, 0, 0};
        u64 channelId = 0;
        std::u16string rating;
    };
    struct Channel
    {
        std::u16string name;
        std::u16string url;
    };
    enum class RequestKind
    {
        Control,
        Channel,
    };

    double now() const;
    void setState(MovieSlot& slot, int state);
    void startXmlRequest(RequestKind kind, const std::u16string& path);
    void onParseComplete(RequestKind kind, PoXmlElement* root);
    void onRequestError(RequestKind kind, bool parse, const WChar* text);
    void readCurrentEntryFromXml(const PoXmlElement* root);
    MovieElement* loadFromPlaylist();
    MovieElement* loadAltFromPlaylist();
    void loadMovieBasedOnType(int slotIndex);
    void createMovieThread(int slotIndex);
    void destroyMovieThread(int slotIndex);
    void clearSlot(int slotIndex);
    void releaseStill(int slotIndex);
    bool hasThread(int slotIndex) const;
    // Ends the alternate slot's preparation, if any.
    void dropAlternate();
    void maybeFree();

    std::shared_ptr<MovieSlot> slots_[2];
    std::unique_ptr<MovieTexture> textures_[2];
    MovieElement* elements_[2] = {nullptr, nullptr};
    int current_ = 0;

    PixTexAssetManager* texManager_ = nullptr;
    PixTexAsset* defaultAsset_ = nullptr;
    // Each slot's still image (a prepared slot keeps its own until it takes over).
    PixTexAsset* stillAssets_[2] = {nullptr, nullptr};
    // The screen shows the decoded frames (the default texture until the first frame).
    enum class Shows
    {
        Default,
        Frames,
        Still
    };
    // What the screen shows while the slot is the current one.
    Shows shows_[2] = {Shows::Default, Shows::Default};
    PiMovieOwner* manager_ = nullptr;
    PiTimeClock* clock_ = nullptr;
    PiTfsFileSystem* fs_ = nullptr;
    MoviePlayerFactory playerFactory_;
    std::string resourceRoot_;
    std::u16string playLoggerHost_;
    std::u16string lastPlayLogger_;

    std::u16string controlPath_;
    std::u16string candidatePath_;
    std::u16string timeText_;
    // Triple and FastOri leave their components unset; both points start at the origin.
    Triple listener_{0, 0, 0};
    FastOri orientation_{0, 0, 0, 1};
    Triple screenPosition_{0, 0, 0};
    double fullRadius_ = 0, zeroRadius_ = 0, viewRadius_ = 0, unloadRadius_ = 0;
    u64 channelId_ = 0;
    std::u16string rating_;
    double positionalVolume_ = -10000;
    std::u16string name_;
    bool loadWhenInRange_ = false;
    bool stale_ = false;
    bool inView_ = false;
    bool useSecondThread_ = false;
    double lastSwitch_ = 0;
    double startTime_ = 0;
    bool positional_ = false;
    bool environmentMusic_ = false;
    bool channelsLoaded_ = false;
    bool deleting_ = false;

    int joinTimeoutMs_ = 10000;
    std::unique_ptr<MovieXmlRequest> controlRequest_;
    std::unique_ptr<MovieXmlRequest> channelRequest_;
    // Requests that answered, released on the next step (their documents are still in the call).
    std::vector<std::unique_ptr<MovieXmlRequest>> finished_;
    std::unique_ptr<MoviePlaylist> playlist_;
    std::map<u64, Props> screens_;
    u64 proximityCountdown_ = 0;
    std::map<u64, PiMovieScreen*> helpers_;
    std::map<u64, Channel> channels_;
    std::vector<PiMovieCallback*> callbacks_;
};

// The play logger's URL for a stopped song.
std::u16string MoviePlayLoggerUrl(const std::u16string& host, u64 trackId, int durationSeconds, u32 radioId,
                                  u64 pilotDoid);
