/*
 * Keeps a map from texture name to movie plus one separate music movie, and drives them from step,
 * which expects to be called once a frame. Texture lookups and screen reports create movies on
 * demand. Callbacks from settings, login, the physical environment and pobs arrive in between;
 * they start or stop playback directly, or leave flags such as channelsChanged_ and
 * musicStartPending_ for the next step. The setters come first, then startOperating, which builds
 * the music movie, the decoder and the queue. Stopping drops the services that were looked up but
 * keeps the movies and their map entries.
 */
#include "Movie/MovieManager.h"

#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "Movie/MovieAsxDecoder.h"
#include "Movie/MovieAsxQueue.h"
#include "Movie/MovieAudio.h"
#include "Movie/MoviePlayerGst.h"
#include "Movie/MoviePobChannels.h"
#include "Movie/MovieRatings.h"
#include "Movie/MovieText.h"
#include "TimeApi/PiTimeClock.h"
#include "TxmlSources/XmlDocument.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaText/GreenwichTime.h"

#include <atomic>
#include <string>

namespace
{
LogFacilityHandle sLog(u"MovieManager");

constexpr const WChar* RatingsFile = u"/Resources/movie/ratingHeirarchy.xml";

// Widens byte by byte without decoding, so the result is right only for ASCII text. The callers
// here pass decimal digits from std::to_string.
std::u16string Ascii(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// Constant-initialised, so a maker set during another module's static initialisation is not
// overwritten when this module's own statics are set up.
std::atomic<MovieMusicHudEnvMaker> sHudEnvMaker{nullptr};
}  // namespace

void SetMovieMusicHudEnvMaker(MovieMusicHudEnvMaker maker)
{
    sHudEnvMaker.store(maker);
}

MovieMusicHudEnvMaker GetMovieMusicHudEnvMaker()
{
    return sHudEnvMaker.load();
}

// The function-local static registers the type on the first call and returns the same pointer
// afterwards. The keys in the text are the three that sendThumbsFact fills in: avatardoid, songId
// and clickon_off.
const RegisteredFactData* MovieThumbsUpFact()
{
    static RegisteredFactData* const type = RegisterFactType(
        414, u"Avatar thumbs up on song", u"avatardoid=69101&songId=12345&clickon_off=1", DataWarehouseFactOriginNone);
    return type;
}

const RegisteredFactData* MovieThumbsDownFact()
{
    static RegisteredFactData* const type = RegisterFactType(
        415, u"Avatar thumbs down on song", u"avatardoid=69101&songId=12345&clickon_off=1", DataWarehouseFactOriginNone);
    return type;
}

MovieManager::MovieManager()
{
    ZLOG(sLog, 4, u"allocatePreconfigResources: entering for MovieManager 0x%x", MovieLogId(this));
    pobChannels_ = std::make_unique<MoviePobChannels>();
    ratings_ = std::make_unique<MovieRatings>();
}

// Listeners are withdrawn first, so no callback can reach a half-destroyed manager. The movies and
// the music go next, then the queue, which was built on the decoder and so is destroyed while the
// decoder still stands.
MovieManager::~MovieManager()
{
    if (listeningToPobs_ && pobService_ != nullptr)
        pobService_->removePobListener(this);
    if (settings_ != nullptr)
        settings_->removeUser(this);
    if (physEnv_ != nullptr)
        physEnv_->removeListener(this);
    for (auto& [name, movie] : movies_)
        movie->deleteMe();
    movies_.clear();
    if (music_ != nullptr)
        music_->deleteMe();
    music_ = nullptr;
    queue_.reset();
    if (decoder_ != nullptr)
        decoder_->deleteMe();
    // The entry is cleared only if it still names this manager, so another manager published later
    // stays in place. The cast matters: with several base classes this and its PixTexMovieManager
    // base can have different addresses, and setEnvironment stored the latter.
    if (env_ != nullptr && env_->variable(GetStringId(u"MovieManager")) == static_cast<PixTexMovieManager*>(this))
        env_->setVariable(GetStringId(u"MovieManager"), nullptr, true);
}

void MovieManager::setEnvironment(PixEnvironment* env)
{
    env_ = env;
    if (env_ != nullptr)
        env_->setVariable(GetStringId(u"MovieManager"), static_cast<PixTexMovieManager*>(this), true);
}

// Can run again after stopOperating. The music movie and the decoder are made once and reused,
// while the queue is rebuilt and the playback flags go back to their defaults on each start.
void MovieManager::startOperating()
{
    ZLOG(sLog, 4, u"startOperating: starting MovieManager 0x%x", MovieLogId(this));
    if (music_ == nullptr) {
        music_ = new Movie();
        music_->setManager(this);
    }
    avatarPosition_.set(0, 0, 0);
    avatarOrientation_ = FastOri::identity();
    if (decoder_ == nullptr)
        decoder_ = NewMovieAsxDecoder();
    decoder_->setInetStack(inetStack_);
    if (dns_ != nullptr)
        decoder_->setDnsResolver(dns_);
    if (eventQueue_ != nullptr)
        decoder_->setEventQueue(eventQueue_);
    // The queue gets a lookup by name instead of movie pointers, so a movie deleted while its
    // playlist request waits is found as null and not as a dangling pointer. The music movie can
    // be passed directly because it lives until the destructor.
    queue_ = std::make_unique<MovieAsxQueue>(
        decoder_, [this](const std::u16string& name) -> PiMovieAsxTarget* { return movie(name); }, music_);
    // Needed on each start, since the assignment above destroyed the previous queue that the
    // decoder knew as its user.
    decoder_->setUser(queue_.get());
    if (env_ != nullptr) {
        // The environment hands back untyped variables, so these casts rely on the services having
        // been published under exactly these types. A missing service leaves null, and the users
        // of settings_ and physEnv_ test for that.
        settings_ = static_cast<SettingsManager*>(env_->variable(GetStringId(u"SettingsManager")));
        if (settings_ != nullptr)
            settings_->addUser(this);
        clock_ = static_cast<PiTimeClock*>(env_->variable(GetStringId(u"authTimeClock")));
        physEnv_ = static_cast<PixPhysEnv*>(env_->variable(GetStringId(PhysEnvEnvName)));
    }
    ratings_->clear();
    ratingsRequest_ = nullptr;
    channelsChanged_ = false;
    // The flag keeps a second start from registering twice, and tells stopOperating and the
    // destructor whether there is a registration to take back.
    if (pobService_ != nullptr && !listeningToPobs_) {
        pobService_->addPobListener(this);
        listeningToPobs_ = true;
    }
    masterVolume_ = 1.0;
    movieOn_ = true;
    musicOn_ = true;
    useSecondThread_ = true;
    hudsVisible_ = false;
    pilotDoid_ = 0;
    station_.clear();
    musicStartPending_ = false;
    musicHudSticky_ = false;
    movieHudSticky_ = false;
    // Told at once of the present environment.
    if (physEnv_ != nullptr)
        physEnv_->addListener(this);
}

// Playback stops while the services are still set. The movies stay in the map, so screens find
// them again after the next start.
void MovieManager::stopOperating()
{
    ZLOG(sLog, 4, u"stopOperating: stopping MovieManager 0x%x", MovieLogId(this));
    stopMovie();
    stopMusic();
    // The services found at the start may go away while the manager is stopped.
    if (settings_ != nullptr)
        settings_->removeUser(this);
    settings_ = nullptr;
    if (physEnv_ != nullptr)
        physEnv_->removeListener(this);
    physEnv_ = nullptr;
    if (listeningToPobs_ && pobService_ != nullptr)
        pobService_->removePobListener(this);
    listeningToPobs_ = false;
}

// env_ is kept although it is configuration too, because the destructor needs it to withdraw the
// published "MovieManager" entry.
void MovieManager::clearConfiguredState()
{
    ZLOG(sLog, 4, u"clearConfiguredState: entering for MovieManager 0x%x", MovieLogId(this));
    fs_ = nullptr;
    inetStack_ = nullptr;
    dns_ = nullptr;
    movieOn_ = false;
    musicOn_ = false;
}

Movie* MovieManager::movie(const std::u16string& name)
{
    auto found = movies_.find(name);
    return found != movies_.end() ? found->second : nullptr;
}

size_t MovieManager::asxWaiting() const
{
    return queue_ != nullptr ? queue_->size() : 0;
}

// Hands a movie the services known at this moment. New movies pass through once, the music movie
// before each playlist. clock_ is looked up in startOperating, so a movie configured before the
// first start gets a null clock.
void MovieManager::configure(Movie* movie)
{
    movie->setFileSystem(fs_);
    if (env_ != nullptr)
        movie->setTexAssetManager(static_cast<PixTexAssetManager*>(env_->variable(GetStringId(u"texAssetManager"))));
    movie->setClock(clock_);
    if (playerFactory_)
        movie->setPlayerFactory(playerFactory_);
    else
        MovieGstInit();  // on the main thread, before a decoding thread makes a player
    movie->setResourceRoot(resourceRoot_);
}

// Gives the movie its services, name and thread choice before it enters the map, so lookups by
// name do not meet a half-configured one. Can return null, and callers must check.
Movie* MovieManager::findOrMake(const std::u16string& name, bool logMaking)
{
    if (Movie* found = movie(name))
        return found;
    if (logMaking)
        ZLOG(sLog, 4, u"getMovieTexAsset: no movie exists with string %s in MovieManager 0x%x, creating", name.c_str(),
             MovieLogId(this));
    // Whoever asks, the movie and its entry live on the system heap.
    FidSystemScope system;
    // Declared outside the guarded call so the result can be tested afterwards; while it is null
    // nothing is entered in the map, and a later request for the name tries again.
    Movie* made = nullptr;
    FidGuardedCall(this, [&] {
        FidSystemScope inner;
        made = new Movie();
        made->setManager(this);
        configure(made);
        made->setName(name.c_str());
        made->setUseSecondThread(useSecondThread_);
    });
    if (made != nullptr)
        movies_[name] = made;
    return made;
}

// The usual way a movie comes to life: the first request for a name makes it, and it is loaded
// when it reports the need and movies are switched on. With movies off the asset is still
// returned, just without a load.
PixTexAsset* MovieManager::getMovieTexAsset(const WChar* name)
{
    // Asked from materials and icons, whose code may run in an object's domain: the movie, its
    // HUD and its load stay on the system heap.
    FidSystemScope system;
    const std::u16string text = MovieBoundedText(name);
    // Names containing "Moodicon" do not bring up the music HUD; any other name does, even if its
    // movie never plays.
    if (text.find(u"Moodicon") == std::u16string::npos)
        makeMusicHud();
    Movie* movie = findOrMake(text, true);
    if (movie == nullptr)
        return nullptr;
    if (movie->needsLoad(text.c_str()) && movieOn_) {
        ZLOG(sLog, 4, u"getMovieTexAsset: loading movie with string %s in MovieManager 0x%x", text.c_str(),
             MovieLogId(this));
        movie->load();
    }
    return movie->texAsset();
}

PixRenTexture* MovieManager::movieTexture(const StringId& name)
{
    PixTexAsset* asset = getMovieTexAsset(name.chars());
    return asset != nullptr ? asset->renTexture() : nullptr;
}

// Like getMovieTexAsset, but makes no HUD and leaves rendering stopped, so the movie waits for
// startMovieRender. The result is false only if the movie could not be made; true does not mean
// that it was loaded.
bool MovieManager::prepareMovieTexAsset(const WChar* name)
{
    FidSystemScope system;
    const std::u16string text = MovieBoundedText(name);
    Movie* movie = findOrMake(text, true);
    if (movie == nullptr)
        return false;
    if (movie->needsLoad(text.c_str()) && movieOn_)
        movie->load();
    movie->stopRender();
    return true;
}

// Looks for the movie whose asset owns the texture and deletes that movie with it. The answer is
// true even if no movie owns it, so a foreign texture may be deleted as well.
bool MovieManager::shouldDeleteTexture(PixRenTexture* texture)
{
    ZLOG(sLog, 4, u"shouldDeleteTexture: entering for MovieManager 0x%x", MovieLogId(this));
    for (auto it = movies_.begin(); it != movies_.end(); ++it)
        if (it->second->ownsTexAsset(texture)) {
            // Saved before the erase, which invalidates the iterator. Taking the entry out first
            // also means that lookups by name during stopMovie no longer find the dying movie.
            Movie* owner = it->second;
            movies_.erase(it);
            owner->stopMovie();
            owner->deleteMe();
            break;
        }
    return true;
}

// Only stored here; the movies receive it in the next step, before they judge their distance and
// volume.
void MovieManager::setAvatarPosition(const Triple& position, const FastOri& orientation)
{
    avatarPosition_ = position;
    avatarOrientation_ = orientation;
}

void MovieManager::getUrlFromAsx(const WChar* url, const WChar* name)
{
    ZLOG(sLog, 4, u"getUrlFromAsx: entering for MovieManager 0x%x movieAsx %s", MovieLogId(this),
         url != nullptr ? url : u"(null)");
    if (queue_ != nullptr)
        queue_->getUrlFromAsx(url, name);
}

// The old station is stopped before the music movie is reconfigured. Before the first
// startOperating there is no music movie and the station is dropped; physEnvChanged is the one
// that remembers a station in station_.
void MovieManager::setEnvironmentMusicPlaylist(const WChar* station)
{
    ZLOG(sLog, 4, u"setEnvironmentMusicPlaylist: setting station %s for MovieManager 0x%x",
         station != nullptr ? station : u"(null)", MovieLogId(this));
    stopMusic();
    if (music_ == nullptr)
        return;
    configure(music_);
    music_->setUseSecondThread(useSecondThread_);
    music_->loadEnvironmentMusic(station);
}

// False means that the load did not start, either for want of a music movie or because load
// returned 0. physEnvChanged and step use this to decide whether to try again.
bool MovieManager::loadMusic(const WChar* station)
{
    ZLOG(sLog, 4, u"loadMusic: entering for MovieManager 0x%x", MovieLogId(this));
    setEnvironmentMusicPlaylist(station);
    return music_ != nullptr && music_->load() != 0;
}

void MovieManager::startMusic()
{
    if (music_ != nullptr)
        music_->startMovie();
}

void MovieManager::stopMusic()
{
    if (music_ != nullptr)
        music_->stopMovie();
}

// The wish is kept even while no HUD exists; makeMusicHud applies it once one is made.
void MovieManager::setHudsVisible(bool visible)
{
    ZLOG(sLog, 4, u"setHudsVisible: entering for MovieManager 0x%x isVisible %s", MovieLogId(this),
         visible ? u"visible" : u"not visible");
    hudsVisible_ = visible;
    if (hud_ != nullptr)
        hud_->setVisible(visible);
}

void MovieManager::pauseMovie()
{
    ZLOG(sLog, 4, u"pauseMovie: entering for MovieManager 0x%x", MovieLogId(this));
    for (auto& [name, movie] : movies_)
        movie->pauseMovie();
}

// The flag also gates step and the loads in getMovieTexAsset, so while it is off new movies are
// created but neither loaded there nor stepped.
void MovieManager::toggleMovie(bool on)
{
    ZLOG(sLog, 4, u"toggleMovie: entering for MovieManager 0x%x toggleState %d", MovieLogId(this), on ? 1 : 0);
    movieOn_ = on;
    if (on)
        startMovie();
    else
        stopMovie();
}

void MovieManager::toggleMusic(bool on)
{
    ZLOG(sLog, 4, u"toggleMusic: entering for MovieManager 0x%x toggleState %d", MovieLogId(this), on ? 1 : 0);
    musicOn_ = on;
    if (on)
        startMusic();
    else
        stopMusic();
}

// Reaches the existing movies here; later ones get the choice from useSecondThread_ in findOrMake.
void MovieManager::toggleUseSecondThread(bool on)
{
    ZLOG(sLog, 4, u"toggleUseSecondThread: entering for MovieManager 0x%x toggleState %d", MovieLogId(this), on ? 1 : 0);
    useSecondThread_ = on;
    for (auto& [name, movie] : movies_)
        movie->setUseSecondThread(on);
    if (music_ != nullptr)
        music_->setUseSecondThread(on);
}

void MovieManager::setMovieMasterVolume(double volume)
{
    ZLOG(sLog, 4, u"setMovieMasterVolume: entering for MovieManager 0x%x volume %d", MovieLogId(this),
         static_cast<int>(volume));
    masterVolume_ = volume;
}

void MovieManager::toggleMusicHud(bool on)
{
    ZLOG(sLog, 4, u"toggleMusicHud: entering for MovieManager 0x%x toggleState %d", MovieLogId(this), on ? 1 : 0);
    musicHudSticky_ = on;
    if (controls_ != nullptr)
        controls_->setButtonState(MovieMusicButton::MusicHudPin, on);
}

void MovieManager::toggleMovieHud(bool on)
{
    ZLOG(sLog, 4, u"toggleMovieHud: entering for MovieManager 0x%x toggleState %d", MovieLogId(this), on ? 1 : 0);
    movieHudSticky_ = on;
    if (controls_ != nullptr)
        controls_->setButtonState(MovieMusicButton::MovieHudPin, on);
}

// A screen may report its place before its texture is first asked for, so the movie is made here
// if needed. It is not loaded by this call.
void MovieManager::setMoviePosition(const Triple& position, double fullRadius, double zeroRadius, double viewRadius,
                                    double unloadRadius, u64 channelId, const std::u16string& rating, const WChar* name,
                                    u64 doid, bool add)
{
    // Screens call from their objects' code; what is kept of them lives on the system heap.
    FidSystemScope system;
    if (Movie* movie = findOrMake(MovieBoundedText(name), false))
        movie->setMoviePosition(position, fullRadius, zeroRadius, viewRadius, unloadRadius, channelId, rating, doid, add);
}

// Does not make a movie: a callback for an unknown name is silently dropped, so the movie has to
// exist first.
void MovieManager::addMovieCallback(const WChar* name, PiMovieCallback* callback)
{
    FidSystemScope system;
    if (Movie* found = movie(MovieBoundedText(name)))
        found->addMovieCallback(callback);
}

void MovieManager::removeMovieCallback(const WChar* name, PiMovieCallback* callback)
{
    if (Movie* found = movie(MovieBoundedText(name)))
        found->removeMovieCallback(callback);
}

void MovieManager::addMovieHelper(PiMovieScreen* screen, bool add)
{
    if (screen == nullptr)
        return;
    FidSystemScope system;
    if (Movie* movie = findOrMake(MovieBoundedText(screen->textureName().c_str()), false))
        movie->addMovieHelper(screen, add);
}

bool MovieManager::isMoviePlaying(const WChar* name)
{
    Movie* found = movie(MovieBoundedText(name));
    return found != nullptr && found->isPlaying();
}

bool MovieManager::hasMovie(const WChar* name)
{
    return movie(MovieBoundedText(name)) != nullptr;
}

// Like the two render calls below, this acts only on an existing movie and returns whether the
// name was known. It says nothing about whether the movie plays.
bool MovieManager::setMovieStartTime(const WChar* name, double seconds)
{
    Movie* found = movie(MovieBoundedText(name));
    if (found != nullptr)
        found->setStartTime(seconds);
    return found != nullptr;
}

bool MovieManager::startMovieRender(const WChar* name)
{
    Movie* found = movie(MovieBoundedText(name));
    if (found != nullptr)
        found->startRender();
    return found != nullptr;
}

bool MovieManager::stopMovieRender(const WChar* name)
{
    Movie* found = movie(MovieBoundedText(name));
    if (found != nullptr)
        found->stopRender();
    return found != nullptr;
}

void MovieManager::startMovie()
{
    ZLOG(sLog, 4, u"startMovie: entering for MovieManager 0x%x", MovieLogId(this));
    for (auto& [name, movie] : movies_)
        movie->startMovie();
}

void MovieManager::stopMovie()
{
    ZLOG(sLog, 4, u"stopMovie: entering for MovieManager 0x%x", MovieLogId(this));
    for (auto& [name, movie] : movies_)
        movie->stopMovie();
}

bool MovieManager::rating1ContainsRating2(const std::u16string& rating1, const std::u16string& rating2) const
{
    return ratings_->contains(rating1, rating2);
}

// Goes through all pob channels and either offers or withdraws each one, so running it again after
// a rating change also takes away channels that no longer fit. The screen's rating is the
// containing side of the test, the channel's rating the contained one.
void MovieManager::addPobChannelsToHelper(PiMovieScreen* screen, const std::u16string& rating)
{
    for (const MoviePobChannel* channel : pobChannels_->all()) {
        if (rating1ContainsRating2(rating, channel->rating))
            screen->maybeAddChannel(channel->channelId, channel->channelName);
        else
            screen->maybeRemoveChannel(channel->channelId);
    }
}

void MovieManager::removePobChannelFromHelper(PiMovieScreen* screen, u64 channelId)
{
    for (size_t i = 0, n = pobChannels_->all().size(); i < n; ++i)
        screen->maybeRemoveChannel(channelId);
}

const MoviePobChannel* MovieManager::findPobChannel(u64 channelId, const std::u16string& rating)
{
    return pobChannels_->findChannel(channelId,
                                     [&](const std::u16string& channelRating) { return rating1ContainsRating2(rating, channelRating); });
}

// Acts for the music movie only. A stored value of 1 lights thumbs up and 2 thumbs down; any other
// value, such as the 3 that onMusicButton stores when a thumb is taken back, leaves both dark.
void MovieManager::showSongRating(Movie* movie)
{
    if (movie != music_ || controls_ == nullptr || settings_ == nullptr)
        return;
    const int value = settings_->getSongIdVal(movie->trackId());
    thumbsUp_ = value == 1;
    thumbsDown_ = value == 2;
    controls_->setButtonState(MovieMusicButton::ThumbsUp, thumbsUp_);
    controls_->setButtonState(MovieMusicButton::ThumbsDown, thumbsDown_);
}

// A pobId of 0 stands for the ratings file; other ids tie the request to that pob's entry.
void MovieManager::startRequest(u64 pobId, const std::u16string& path)
{
    auto request = std::make_unique<MovieXmlRequest>(
        [this](MovieXmlRequest* done, PoXmlElement* root, const WChar* error, bool parse) {
            if (error == nullptr)
                onParseComplete(done, root);
            else
                onRequestError(done, parse, error);
        });
    // The request is stored and its owner recorded before start, because an answer is matched by
    // comparing pointers and could arrive from within start itself.
    MovieXmlRequest* started = request.get();
    requests_.push_back(std::move(request));
    if (pobId == 0)
        ratingsRequest_ = started;
    else
        pobChannels_->setRequest(pobId, started);
    if (fs_ == nullptr) {
        onRequestError(started, false, u"no file system");
        return;
    }
    started->start(fs_, path);
}

// Each pob has its own control file: pob 42 is read from /Resources/lgb/pob42.xml. The shared
// ratings file is asked for alongside, unless it is already parsed or under way; after a failed
// read the next arriving pob tries it again.
void MovieManager::onNewChannelPobRecieved(u64 pobId)
{
    ZLOG(sLog, 4, u"onNewChannelPobRecieved: entering for MovieManager 0x%x pobPid %llu", MovieLogId(this),
         MovieUll(pobId));
    if (pobChannels_->onNewPob(pobId)) {
        ZLOG(sLog, 4, u"starting request for pob channel control file");
        startRequest(pobId, u"/Resources/lgb/pob" + Ascii(std::to_string(pobId)) + u".xml");
    }
    if (!ratings_->parsed() && ratingsRequest_ == nullptr) {
        ZLOG(sLog, 4, u"starting request for pob ratings control file");
        startRequest(0, RatingsFile);
    }
}

void MovieManager::onParseComplete(MovieXmlRequest* request, PoXmlElement* root)
{
    if (request == ratingsRequest_) {
        ratingsRequest_ = nullptr;
        ZLOG(sLog, 4, u"onParseComplete: entering for MovieManager 0x%x pobRatingsRequest_ root %X", MovieLogId(this),
             root);
        ZLOG(sLog, 4, u"onParseComplete: calling parseRatingsTree for MovieManager 0x%x", MovieLogId(this));
        ratings_->parse(root);
    } else {
        ZLOG(sLog, 4, u"onParseComplete: entering for MovieManager 0x%x pobChannelRequest_ root %X", MovieLogId(this),
             root);
        // The answer goes to the entry of its own request.
        if (pobChannels_->onControlFile(request, root))
            channelsChanged_ = true;
    }
    for (auto it = requests_.begin(); it != requests_.end(); ++it)
        if (it->get() == request) {
            // The code is still running inside this request's own callback, so destroying the
            // request here would destroy the function being executed. It is parked in finished_,
            // which step empties at the start of the next frame.
            finished_.push_back(std::move(*it));
            requests_.erase(it);
            break;
        }
}

void MovieManager::onRequestError(MovieXmlRequest* request, bool parse, const WChar* text)
{
    if (request != ratingsRequest_)
        return;  // a pob's entry keeps its request
    if (parse)
        ZLOG(sLog, 2, u"onParseError: entering for MovieManager 0x%x pobRatingsRequest_ error %s", MovieLogId(this), text);
    else
        ZLOG(sLog, 2, u"onXmlDocumentReadError: entering for MovieManager 0x%x pobRatingsRequest_ error %s",
             MovieLogId(this), text);
    ratingsRequest_ = nullptr;
    for (auto it = requests_.begin(); it != requests_.end(); ++it)
        if (it->get() == request) {
            finished_.push_back(std::move(*it));
            requests_.erase(it);
            break;
        }
}

void MovieManager::onOldChannelPobRemoved(u64 pobId)
{
    ZLOG(sLog, 4, u"onOldChannelPobRemoved: entering for MovieManager 0x%x pobPid %llu", MovieLogId(this),
         MovieUll(pobId));
    // The screens drop the channel while its entry still stands.
    const MoviePobChannel* entry = pobChannels_->find(pobId);
    // Only the last reference takes the channel off the screens; with two pobs for the same entry
    // the first removal leaves it showing.
    if (entry != nullptr && entry->references <= 1)
        for (auto& [name, movie] : movies_)
            movie->maybeRemoveChannel(entry->channelId);
    u64 channelId = 0;
    pobChannels_->onPobRemoved(pobId, &channelId);
    channelsChanged_ = true;
}

// Only pobs of type 13 count. Kind 0 adds one, kinds 1 and 6 remove one, and other kinds are
// ignored.
void MovieManager::onPobChange(const MoviePobChange& change)
{
    if (change.pobType != MovieChannelPobType)
        return;
    if (change.kind == 0)
        onNewChannelPobRecieved(change.pobId);
    else if (change.kind == 1 || change.kind == 6)
        onOldChannelPobRemoved(change.pobId);
}

// Safe to call repeatedly: an existing HUD only has its visibility applied again. The manager's
// own maker takes precedence over the process-wide one, and if neither yields a HUD the next call
// tries again.
void MovieManager::makeMusicHud()
{
    if (hud_ == nullptr) {
        if (hudMaker_)
            hud_ = hudMaker_();
        else if (MovieMusicHudEnvMaker make = GetMovieMusicHudEnvMaker(); make != nullptr && env_ != nullptr)
            hud_ = make(env_);
        if (hud_ != nullptr) {
            hud_->setCells(u"", u"", u"");
            hud_->setTranslucency(100);
            hud_->setPinned(true);
        }
    }
    if (hud_ != nullptr)
        hud_->setVisible(hudsVisible_);
}

// Without a settings manager this is false, so step then neither suspends nor resumes the music by
// itself.
bool MovieManager::settingMusicOn() const
{
    return settings_ != nullptr && settings_->getMusicOn();
}

// One frame: movies first, because their loudest volume decides what the music does, then the HUD,
// then the music.
void MovieManager::step()
{
    finished_.clear();
    // The starting value means that no movie is heard, and 0 is full volume. With movies switched
    // off it stays at -10000, so the music is free to play.
    double loudest = -10000;
    bool hudWritten = false;
    int translucency = 0;
    if (movieOn_) {
        // Calls made from this loop may add movies, since inserting into a map keeps its iterators
        // valid, but must not erase the movie being stepped.
        for (auto& [name, movie] : movies_) {
            movie->setMasterVolume(masterVolume_);
            movie->setListener(avatarPosition_, avatarOrientation_);
            movie->maybeChangeMovieBasedOnPosition();
            movie->step();
            loudest = std::max(loudest, movie->positionalVolume());
            // There is one HUD for all movies, so if several play, the last one in name order is
            // the one shown.
            if (hud_ != nullptr && movie->isPlaying()) {
                hud_->setCells(movie->title(), movie->timeText(), movie->statusText());
                translucency = 150;
                hudWritten = true;
            }
            if (channelsChanged_)
                movie->maybeAddPobChannelsToAllHelpers();
        }
        // Cleared only after the movies have seen it; a channel change that comes while movies are
        // off waits until they are on again.
        channelsChanged_ = false;
    }
    if (hud_ != nullptr) {
        if (!hudWritten)
            hud_->setCells(u"", u"", u"Not Playing");
        // A pinned movie HUD stays at 150. Otherwise it is 150 while a movie plays and 0 when none
        // does.
        hud_->setTranslucency(movieHudSticky_ ? 150 : translucency);
    }
    if (musicOn_ && music_ != nullptr) {
        music_->step();
        music_->maybeChangeMovieBasedOnPosition();
        music_->setPositionalVolume(MovieDuckedMusicVolume(loudest));
        music_->setMasterVolume(masterVolume_);
        // A station whose load failed is tried again each frame until load succeeds. An empty
        // station_ holds the retry back, which covers a pending start left over from an area that
        // has since been left.
        if (musicStartPending_ && !station_.empty() && loadMusic(station_.c_str()))
            musicStartPending_ = false;
        if (controls_ != nullptr)
            controls_->showMusic(music_->title(), music_->author(), music_->album(), music_->timeText(),
                                 music_->statusText());
        // A movie at full volume suspends the music by clearing musicOn_ but leaves the user's
        // setting alone. The next frame then takes the other branch, and once the loudest movie
        // falls to, say, -500, the untouched setting lets the music start again. Music the user
        // switched off is not revived.
        if (loudest == 0 && settingMusicOn())
            toggleMusic(false);
    } else {
        if (controls_ != nullptr)
            controls_->showMusic(u"", u"", u"", u"", u"Not Playing");
        if (loudest != 0 && settingMusicOn())
            toggleMusic(true);
    }
}

// A nonzero id applies the user's stored choices, with both movies and music on if there are no
// settings. An id of 0 means nobody is logged in and switches both off.
void MovieManager::onLoginDoidChange(u64 doid)
{
    ZLOG(sLog, 4, u"onLoginDoidChange: changing pilotDoid %d for MovieManager 0x%x", static_cast<int>(doid),
         MovieLogId(this));
    pilotDoid_ = doid;
    if (doid != 0) {
        toggleMovie(settings_ != nullptr ? settings_->getMovieOn() : true);
        toggleMusic(settings_ != nullptr ? settings_->getMusicOn() : true);
    } else {
        toggleMovie(false);
        toggleMusic(false);
    }
}

// Two settings take effect here and other ids are ignored; the movie setting is read in
// onLoginDoidChange instead.
void MovieManager::onBoolSettingChanged(u32 id, bool value)
{
    if (id == SettingMusicOn) {
        toggleMusic(value);
    } else if (id == SettingMoviestickyOn) {
        movieHudSticky_ = value;
        makeMusicHud();
        if (hud_ != nullptr)
            hud_->setPinned(musicHudSticky_);
    }
}

void MovieManager::physEnvChanged(PixPhysEnv* env)
{
    if (env == nullptr)
        return;
    const StringId file = env->audioControlFile();
    const std::u16string name = MovieBoundedText(file.chars());
    ZLOG(sLog, 4, u"onPhysEnvChanged: new audioFile %s from physEnv for MovieManager 0x%x", name.c_str(),
         MovieLogId(this));
    if (name.empty()) {
        station_.clear();
        stopMusic();
        return;
    }
    // Moving between areas with the same audio file must not restart the song. An area without a
    // file clears station_ above, so coming back to the old station does load it again.
    if (name == station_)
        return;
    station_ = name;
    // The station is remembered even with music off. A failed load is left to step, which repeats
    // it.
    if (musicOn_ && !loadMusic(station_.c_str()))
        musicStartPending_ = true;
}

// Reports the song playing now, or song 0 without a music movie. The position sent is always the
// origin.
void MovieManager::sendThumbsFact(const RegisteredFactData* type, bool on)
{
    if (factSender_ == nullptr || type == nullptr)
        return;
    PoxHttpQuery query;
    query.setValue(u"avatardoid", Ascii(std::to_string(pilotDoid_)).c_str(), true);
    query.setValue(u"songId", Ascii(std::to_string(music_ != nullptr ? music_->trackId() : 0)).c_str(), true);
    query.setValue(u"clickon_off", on ? u"1" : u"0", true);
    const float position[3] = {0.0f, 0.0f, 0.0f};
    factSender_->sendRegisteredFact(type, pilotDoid_, position, TGetCurrentGreenwichTimeInSeconds(), &query);
}

void MovieManager::onMusicButton(MovieMusicButton button)
{
    if (controls_ == nullptr)
        return;
    const u64 track = music_ != nullptr ? music_->trackId() : 0;
    switch (button) {
    // Stops the movies but leaves movieOn_ set, so they are still stepped and may be started
    // again. The music is not touched.
    case MovieMusicButton::Stop:
        for (auto& [name, movie] : movies_)
            movie->stopMovie();
        break;
    case MovieMusicButton::MusicHudPin:
        // With settings present the stored value is the one flipped, not the member, so the two
        // agree afterwards even if they had drifted apart. The toggle has to come first, because
        // the next line stores the member it sets.
        toggleMusicHud(settings_ != nullptr ? !settings_->getStickyOn() : !musicHudSticky_);
        if (settings_ != nullptr)
            settings_->setStickyOn(musicHudSticky_, true);
        break;
    case MovieMusicButton::MovieHudPin:
        toggleMovieHud(settings_ != nullptr ? !settings_->getMoviestickyOn() : !movieHudSticky_);
        if (settings_ != nullptr)
            settings_->setMoviestickyOn(movieHudSticky_, true);
        break;
    // The thumbs exclude each other. Pressing up while down is lit gives up on and down off, sends
    // fact 414 with clickon_off=1 and stores 1 for the track. Pressing up again turns it off,
    // sends 0 and stores 3. Only the pressed thumb sends a fact.
    case MovieMusicButton::ThumbsUp:
        thumbsUp_ = !thumbsUp_;
        thumbsDown_ = false;
        sendThumbsFact(MovieThumbsUpFact(), thumbsUp_);
        controls_->setButtonState(MovieMusicButton::ThumbsUp, thumbsUp_);
        controls_->setButtonState(MovieMusicButton::ThumbsDown, thumbsDown_);
        if (settings_ != nullptr)
            settings_->setSongIdVal(thumbsUp_ ? 1 : 3, track);
        break;
    case MovieMusicButton::ThumbsDown:
        thumbsDown_ = !thumbsDown_;
        thumbsUp_ = false;
        sendThumbsFact(MovieThumbsDownFact(), thumbsDown_);
        controls_->setButtonState(MovieMusicButton::ThumbsUp, thumbsUp_);
        controls_->setButtonState(MovieMusicButton::ThumbsDown, thumbsDown_);
        if (settings_ != nullptr)
            settings_->setSongIdVal(thumbsDown_ ? 2 : 3, track);
        break;
    // Flips the stored setting only; the music itself is switched in onBoolSettingChanged when
    // that change is reported back.
    case MovieMusicButton::Music:
        musicButton_ = !musicButton_;
        if (settings_ != nullptr)
            settings_->setMusicOn(!settings_->getMusicOn(), true);
        break;
    }
}

MovieManager* NewMovieManager()
{
    return new MovieManager();
}
