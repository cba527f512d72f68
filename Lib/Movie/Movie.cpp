/*
 * Plays scheduled movies, stills and music on a screen, driven by step on the main thread. load
 * fetches a control file that holds either a schedule or a list of channels, one of which is then
 * fetched as the schedule. The entry due now fills the current of two slots, and the media starts
 * once the listener is in range; the other slot can be prepared ahead so that a switch just flips
 * current_. Slots are shared with the player threads, which get requests and report state through
 * atomic fields. stale_ holds back the playlist work in step until a load has finished.
 */
#include "Movie/Movie.h"

#include "Fid/Fid.h"
#include "Gra/Graster.h"
#include "LogApi/Log.h"
#include "Movie/MovieAudio.h"
#include "Movie/MoviePlayback.h"
#include "Movie/MoviePlayerGst.h"
#include "Movie/MoviePlaylist.h"
#include "Movie/MoviePobChannels.h"
#include "Movie/MovieTexture.h"
#include "Movie/MovieXml.h"
#include "Tex/PixTexAsset.h"
#include "TimeApi/PiTimeClock.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaText/GreenwichTime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
LogFacilityHandle sLog(u"Movie");

bool Contains(const std::u16string& text, const char16_t* part)
{
    return text.find(part) != std::u16string::npos;
}

// Looks for the extension anywhere in the url and minds the case: "a.jpg?x=1" counts as a still,
// "a.JPG" does not.
bool IsStill(const std::u16string& url)
{
    return Contains(url, u".jpg") || Contains(url, u".jpg.dds");
}

// Both .mpg and .mpeg are listed because neither contains the other. Sound files with .wma take
// the same path, since the player thread handles them too.
bool IsVideo(const std::u16string& url)
{
    for (const char16_t* ext : {u".wmv", u".wma", u".asf", u".avi", u".mpg", u".mpeg"})
        if (Contains(url, ext))
            return true;
    return false;
}

// Widens byte by byte, which is right for plain ASCII text only.
std::u16string Ascii(const char* text)
{
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

// One number child of the root; false when absent.
bool NumberChild(const PoXmlElement* root, const WChar* tag, double* out)
{
    for (const PoXmlElement* c = root->firstChild(); c != nullptr; c = c->nextSibling())
        if (MovieXmlIs(c, tag)) {
            // A child with the right tag but no value counts as found and yields 0; just a missing
            // tag returns false.
            const PiXmlValue* value = c->value();
            *out = value != nullptr ? value->doubleValue() : 0;
            return true;
        }
    return false;
}
}  // namespace

std::u16string MoviePlayLoggerUrl(const std::u16string& host, u64 trackId, int durationSeconds, u32 radioId,
                                  u64 pilotDoid)
{
    // The fixed text is about 150 characters and the four numbers add at most 62, so the query is
    // not cut off at 400.
    char query[400];
    std::snprintf(query, sizeof query,
                  "/sitewide/dataservices/radio/radio_logger.jhtml?BrixTrackId=%llu&duration=%d&songSkipped=false"
                  "&isSubscribed=false&stationId=%d&songPosition=1&service=qzv&id=%llu",
                  static_cast<unsigned long long>(trackId), durationSeconds, static_cast<int>(radioId),
                  static_cast<unsigned long long>(pilotDoid));
    return host + Ascii(query);
}

// The textures start without a manager and are rebuilt by setTexAssetManager. The slots are shared
// pointers because a player thread may keep one longer than the movie does.
Movie::Movie()
{
    ZLOG(sLog, 4, u"Movie: creating movie 0x%x", MovieLogId(this));
    for (int i = 0; i < 2; ++i) {
        slots_[i] = std::make_shared<MovieSlot>();
        textures_[i] = std::make_unique<MovieTexture>(nullptr);
    }
    // The default player; the factory is passed on each time a thread is started.
    playerFactory_ = [] { return NewMovieGstPlayer(); };
}

// Asks the threads to quit but does not wait for them. That works because each holds its own
// reference to its slot and none refers to the movie.
Movie::~Movie()
{
    for (auto& slot : slots_)
        slot->quit.store(true);
    for (auto& texture : textures_)
        texture->clear();
    releaseStill(0);
    releaseStill(1);
    if (defaultAsset_ != nullptr)
        defaultAsset_->release();
}

// Slot state times are stamped with this same source, so the waiting times that step works out for
// retries agree with it. Without a clock set, the system's Greenwich time is used.
double Movie::now() const
{
    return clock_ != nullptr ? clock_->time() : TGetCurrentGreenwichTimeInSeconds();
}

void Movie::setState(MovieSlot& slot, int state)
{
    slot.setState(state, now());
}

void Movie::setTexAssetManager(PixTexAssetManager* textures)
{
    ZLOG(sLog, 4, u"setTexAssetManager: setting texAssetManager 0x%x for movie 0x%x", MovieLogId(textures),
         MovieLogId(this));
    texManager_ = textures;
    // Replaces both textures, so frames already shown are lost; this belongs before playback.
    for (auto& texture : textures_)
        texture = std::make_unique<MovieTexture>(textures);
}

PixRenTexture* Movie::movieTexture()
{
    return textures_[current_]->renTexture();
}

// Gives what the current slot shows if that asset exists, otherwise the default one. The result
// can be null, for instance before setName has made a default.
PixTexAsset* Movie::texAsset()
{
    if (shows_[current_] == Shows::Frames && textures_[current_]->asset() != nullptr)
        return textures_[current_]->asset();
    if (shows_[current_] == Shows::Still && stillAssets_[current_] != nullptr)
        return stillAssets_[current_];
    return defaultAsset_;
}

// Compares against the asset on show at this moment; a texture belonging to the other slot gives
// false.
bool Movie::ownsTexAsset(PixRenTexture* texture)
{
    PixTexAsset* asset = texAsset();
    return asset != nullptr && texture != nullptr && asset->renTexture() == texture;
}

void Movie::setName(const WChar* name)
{
    const std::u16string text = MovieBoundedText(name);
    ZLOG(sLog, 4, u"setting movie name and loading default texture for %s", text.c_str());
    // needsLoad builds its path in exactly this way and compares the two, so a change here has to
    // be made there as well.
    candidatePath_ = MovieBoundedText((u"/Resources/" + text + u".xml").c_str());
    if (texManager_ != nullptr) {
        if (defaultAsset_ != nullptr)
            defaultAsset_->release();
        // One white texel under the screen's name until something plays.
        u32 white = 0xFFFFFF;
        GrasterDesc raster;
        raster.width = 1;
        raster.height = 1;
        raster.setFormat(GraFormatBgrx);
        raster.stride = 4;
        raster.data = reinterpret_cast<u8*>(&white);
        raster.dataSize = 4;
        TexSettings settings;
        settings.width = 1;
        settings.height = 1;
        settings.format = GraFormatBgrx;
        settings.mipmapped = 0;
        settings.flags = 1;
        TexProvideRequest request;
        request.source = &raster;
        request.settings = &settings;
        request.name = text.c_str();
        defaultAsset_ = texManager_->provideTexAsset(request);
    }
    // Both slots go back to the default texture, even if one of them was showing frames.
    shows_[0] = shows_[1] = Shows::Default;
    controlPath_ = candidatePath_;
    name_ = text;
    // Makes needsLoad answer true and pauses the playlist work in step until the new file has been
    // handled.
    stale_ = true;
}

// Returns 1 in every case, so the result says nothing about success; failures show up later in the
// slot's state.
int Movie::load()
{
    // Once a channel list has been read, the control file is not fetched again; just the chosen
    // channel's schedule is.
    if (channelsLoaded_) {
        stale_ = false;
        loadChannel(channelId_);
        return 1;
    }
    // One control request at a time: a call made while one is running changes nothing.
    if (controlRequest_ == nullptr) {
        ZLOG(sLog, 4, u"starting request for movie control file %s", controlPath_.c_str());
        setState(currentSlot(), MovieSlotControlRequested);
        startXmlRequest(RequestKind::Control, controlPath_);
    }
    return 1;
}

void Movie::loadEnvironmentMusic(const WChar* station)
{
    const std::u16string text = MovieBoundedText(station);
    ZLOG(sLog, 4, u"loadEnvironmentMusic: loading music %s for movie 0x%x", text.c_str(), MovieLogId(this));
    // The path is taken as given, without the "/Resources/" prefix and the ".xml" ending that
    // setName adds.
    controlPath_ = text;
    name_ = text;
    stale_ = true;
    // Keeps step from looking for the nearest screen, which would stop the music when there is no
    // screen and no callback.
    environmentMusic_ = true;
}

// False while a control request is running, so that a caller asking repeatedly does not restart
// it. For the name "lobby" the path compared is /Resources/lobby.xml.
bool Movie::needsLoad(const WChar* name) const
{
    if (controlRequest_ != nullptr)
        return false;
    if (controlPath_.empty())
        return true;
    const std::u16string path = MovieBoundedText((u"/Resources/" + MovieBoundedText(name) + u".xml").c_str());
    return path != controlPath_ || stale_;
}

void Movie::startXmlRequest(RequestKind kind, const std::u16string& path)
{
    auto requester = std::make_unique<MovieXmlRequest>(
        [this, kind](MovieXmlRequest*, PoXmlElement* root, const WChar* error, bool parse) {
            if (error == nullptr)
                onParseComplete(kind, root);
            else
                onRequestError(kind, parse, error);
        });
    // The raw pointer is taken before ownership moves to the member. The member has to be set
    // before start, because the handlers ignore a result whose member is null.
    MovieXmlRequest* started = requester.get();
    (kind == RequestKind::Control ? controlRequest_ : channelRequest_) = std::move(requester);
    if (fs_ == nullptr) {
        // Goes through the normal error path, so a missing file system also leaves the control
        // request failed and open to a retry.
        onRequestError(kind, false, u"no file system");
        return;
    }
    started->start(fs_, path);
}

// Runs inside the request's own callback, so the request cannot be destroyed here. It is moved to
// finished_, which the next step empties.
void Movie::onParseComplete(RequestKind kind, PoXmlElement* root)
{
    // The request is dropped after the root has been read: the document owns it.
    std::unique_ptr<MovieXmlRequest> done;
    if (kind == RequestKind::Control && controlRequest_ != nullptr) {
        done = std::move(controlRequest_);
        stale_ = false;
        setState(currentSlot(), MovieSlotControlParsed);
        if (root != nullptr) {
            // A single Channel child is enough to treat the file as a channel list. The playlist
            // is then left alone until the channel's own schedule arrives through the other kind
            // of request.
            for (const PoXmlElement* c = root->firstChild(); c != nullptr; c = c->nextSibling())
                if (MovieXmlIs(c, u"Channel")) {
                    loadAllChannels(root);
                    loadChannel(channelId_);
                    finished_.push_back(std::move(done));
                    return;
                }
        }
    } else if (kind == RequestKind::Channel && channelRequest_ != nullptr) {
        done = std::move(channelRequest_);
    } else {
        // A result that no member is waiting for is dropped.
        return;
    }
    // A stream prepared from the old schedule would take over at the next switch.
    dropAlternate();
    // The old playlist goes away with this assignment, so the element pointers taken from it are
    // nulled right after.
    playlist_ = std::make_unique<MoviePlaylist>(clock_);
    elements_[0] = elements_[1] = nullptr;
    if (root != nullptr)
        readCurrentEntryFromXml(root);
    finished_.push_back(std::move(done));
}

// A control failure puts the slot into a state from which step retries after a while. A channel
// failure just frees channelRequest_, so that another channel request can be started.
void Movie::onRequestError(RequestKind kind, bool parse, const WChar* text)
{
    if (kind == RequestKind::Control && controlRequest_ != nullptr) {
        finished_.push_back(std::move(controlRequest_));
        stale_ = false;
        if (parse)
            ZLOG(sLog, 2, u"onXmlDocumentReadError: couldn't parse xml file for %s: %s\n", controlPath_.c_str(), text);
        else
            ZLOG(sLog, 2, u"onXmlDocumentReadError: couldn't read xml file for %s: %s\n", controlPath_.c_str(), text);
        setState(currentSlot(), MovieSlotControlFailed);
    } else if (kind == RequestKind::Channel && channelRequest_ != nullptr) {
        finished_.push_back(std::move(channelRequest_));
    }
}

// Needs playlist_ to exist. It picks the entry first and then looks for the screen's position,
// which must be given completely or not at all.
void Movie::readCurrentEntryFromXml(const PoXmlElement* root)
{
    playlist_->parse(root);
    playlist_->resolveLinks();
    elements_[current_] = loadFromPlaylist();
    if (elements_[current_] == nullptr) {
        ZLOG(sLog, 2, u"readCurrentEntryFromXml: no movie from playlist for movie 0x%x", MovieLogId(this));
        return;
    }
    currentSlot().startOffset.store(elements_[current_]->offset());
    static const WChar* const tags[7] = {u"PosX",          u"PosY",       u"PosZ",     u"FullVolumeRad",
                                         u"ZeroVolumeRad", u"ViewableRad", u"UnloadRad"};
    double values[7] = {};
    int found = 0;
    // Counts the tags that are present: 7 means a screen in space, 0 means sound without a place.
    // With just PosX, PosY and PosZ the count is 3, which ends in NothingToPlay, and the old
    // position and radii stay.
    for (int i = 0; i < 7; ++i)
        found += NumberChild(root, tags[i], &values[i]) ? 1 : 0;
    if (found == 7) {
        screenPosition_.set(values[0], values[1], values[2]);
        fullRadius_ = values[3];
        zeroRadius_ = values[4];
        viewRadius_ = values[5];
        unloadRadius_ = values[6];
        positional_ = true;
    } else if (found == 0) {
        ZLOG(sLog, 4, u"readCurrentEntryFromXml: no positional information so assuming audio file for movie 0x%x",
             MovieLogId(this));
        positional_ = false;
    } else {
        ZLOG(sLog, 2, u"readCurrentEntryFromXml: not all positional information found for movie 0x%x", MovieLogId(this));
        ZLOG(sLog, 2, u"not all positional information was found in xml file %s\n", controlPath_.c_str());
        setState(currentSlot(), MovieSlotNothingToPlay);
    }
}

// Prefers the entry whose time span covers now and falls back to the next one in order. Nothing is
// started here: it fills the slot and leaves the start to the position check. Null means the slot
// was set to NothingToPlay.
MovieElement* Movie::loadFromPlaylist()
{
    ZLOG(sLog, 4, u"loadFromPlaylist: entering for movie 0x%x", MovieLogId(this));
    MovieSlot& slot = currentSlot();
    if (playlist_ == nullptr) {
        ZLOG(sLog, 4, u"loadFromPlaylist: no movie from playlist, movie 0x%x", MovieLogId(this));
        setState(slot, MovieSlotNothingToPlay);
        return nullptr;
    }
    MovieElement* element = playlist_->elementForTime(now());
    if (element != nullptr) {
        ZLOG(sLog, 4, u"loadFromPlaylist: loaded movie %s based on time, movie 0x%x", element->text().c_str(),
             MovieLogId(this));
    } else if ((element = playlist_->nextElement()) != nullptr) {
        ZLOG(sLog, 4, u"loadFromPlaylist: loaded movie %s based on next element, movie 0x%x", element->text().c_str(),
             MovieLogId(this));
    } else {
        ZLOG(sLog, 4, u"loadFromPlaylist: no movie from playlist, movie 0x%x", MovieLogId(this));
        setState(slot, MovieSlotNothingToPlay);
        return nullptr;
    }
    slot.holdAtEnd.store(!callbacks_.empty() || element->hasEndTime());
    if (!element->text().empty()) {
        ZLOG(sLog, 4, u"file %s found to load in this timeframe", element->text().c_str());
        slot.sourceUrl = element->text();
        slot.ended.store(false);
        // maybeChangeMovieBasedOnPosition starts the media when the listener is within the view
        // radius. Until then the flag also stops step from loading the idle slot again.
        loadWhenInRange_ = true;
        slot.startOffset.store(element->offset());
        return element;
    }
    ZLOG(sLog, 2, u"loadFromPlaylist: movie 0x%x from playlist has no url, movie 0x%x", MovieLogId(this),
         MovieLogId(this));
    ZLOG(sLog, 2, u"no movie found to play in this timeframe %s\n", controlPath_.c_str());
    setState(slot, MovieSlotNothingToPlay);
    return nullptr;
}

// Does for the other slot what loadFromPlaylist does for the current one, but looks 20 seconds
// ahead and starts loading at once, without waiting for the listener to come into range.
MovieElement* Movie::loadAltFromPlaylist()
{
    ZLOG(sLog, 4, u"loadAltFromPlaylist: entering for movie 0x%x", MovieLogId(this));
    MovieSlot& slot = alternateSlot();
    MovieElement* element = playlist_ != nullptr ? playlist_->elementForTime(now() + 20) : nullptr;
    if (element != nullptr) {
        ZLOG(sLog, 4, u"loadAltFromPlaylist: loaded movie %s based on time, movie 0x%x", element->text().c_str(),
             MovieLogId(this));
    } else if (playlist_ != nullptr && (element = playlist_->nextElement()) != nullptr) {
        ZLOG(sLog, 4, u"loadAltFromPlaylist: loaded movie %s based on next element, movie 0x%x",
             element->text().c_str(), MovieLogId(this));
    } else {
        ZLOG(sLog, 4, u"loadAltFromPlaylist: no movie from playlist, movie 0x%x", MovieLogId(this));
        setState(slot, MovieSlotNothingToPlay);
        return nullptr;
    }
    slot.holdAtEnd.store(!callbacks_.empty() || element->hasEndTime());
    if (element->text().empty()) {
        ZLOG(sLog, 2, u"loadAltFromPlaylist: movie 0x%x from playlist has no url, movie 0x%x", MovieLogId(this),
             MovieLogId(this));
        ZLOG(sLog, 2, u"no movie found to play in this timeframe %s\n", controlPath_.c_str());
        setState(slot, MovieSlotNothingToPlay);
        return nullptr;
    }
    ZLOG(sLog, 4, u"loadAltFromPlaylist: file %s found to load in this timeframe", element->text().c_str());
    slot.sourceUrl = element->text();
    slot.ended.store(false);
    slot.startOffset.store(element->offset());
    // The prepared stream is asked to pause until step switches to it and sets runRequest. This
    // has to be set before the load below starts the thread.
    slot.pauseRequest.store(true);
    loadMovieBasedOnType(1 - current_);
    loadWhenInRange_ = false;
    return element;
}

// Three ways to start: a video gets a player thread, a still becomes a texture and counts as
// playing at once, and any other url is sent to the manager to be resolved, with the answer coming
// back through asxReadComplete.
void Movie::loadMovieBasedOnType(int index)
{
    ZLOG(sLog, 4, u"loadMovieBasedOnType: entering for movie 0x%x", MovieLogId(this));
    MovieSlot& slot = *slots_[index];
    const std::u16string url = slot.sourceUrl;
    // A video url whose slot is NotYetAvailable fails this test and ends up in the last branch,
    // where the manager is asked for it.
    if (IsVideo(url) && slot.state.load() != MovieSlotNotYetAvailable) {
        ZLOG(sLog, 4, u"creating thread to load %s", url.c_str());
        setState(slot, MovieSlotLoading);
        slot.mediaUrl = url;
        createMovieThread(index);
        shows_[index] = Shows::Frames;
    } else if (IsStill(url)) {
        ZLOG(sLog, 4, u"loading image to movie screen %s", url.c_str());
        textures_[index]->clear();
        setState(slot, MovieSlotPlaying);
        // Must come before the new asset is stored and before shows_ is set, because it releases
        // the old still and can reset shows_ to Default.
        releaseStill(index);
        if (texManager_ != nullptr)
            stillAssets_[index] = texManager_->getOrMakeTexAsset(url.c_str(), texManager_->presetSettings0());
        shows_[index] = Shows::Still;
    } else if (url.empty()) {
        return;
    } else {
        ZLOG(sLog, 4, u"retrieving url from asx file %s", url.c_str());
        setState(slot, MovieSlotAsxRequested);
        if (manager_ != nullptr)
            manager_->getUrlFromAsx(url.c_str(), name_.c_str());
        shows_[index] = Shows::Frames;
    }
}

// Nulling the pointer keeps the asset from being released twice. shows_ is reset just when it
// pointed at this still, so a slot showing frames keeps them.
void Movie::releaseStill(int index)
{
    if (stillAssets_[index] != nullptr)
        stillAssets_[index]->release();
    stillAssets_[index] = nullptr;
    if (shows_[index] == Shows::Still)
        shows_[index] = Shows::Default;
}

void Movie::asxReadComplete(const WChar* mediaUrl, const WChar* asxUrl)
{
    ZLOG(sLog, 4, u"asxReadComplete: read complete with url %s for movie 0x%x", mediaUrl != nullptr ? mediaUrl : u"(null)",
         MovieLogId(this));
    // An empty answer leaves the slot's state as it was.
    if (mediaUrl == nullptr || *mediaUrl == 0) {
        ZLOG(sLog, 2, u"asxReadComplete: not all information was found in xml file for %s, no url returned from asx file\n",
             controlPath_.c_str());
        return;
    }
    const std::u16string asx = MovieBoundedText(asxUrl);
    // The answer is matched by the url that was asked for. If a slot has moved on to another entry
    // meanwhile, its sourceUrl differs and the late answer starts nothing. The current slot is
    // tried first, and just one slot is served.
    for (int index : {current_, 1 - current_}) {
        MovieSlot& slot = *slots_[index];
        if (asx != slot.sourceUrl)
            continue;
        slot.mediaUrl = MovieBoundedText(mediaUrl);
        if (index == current_)
            ZLOG(sLog, 4, u"creating thread for main movie %s from asx file", slot.mediaUrl.c_str());
        else
            ZLOG(sLog, 4, u"creating thread for preload movie %s from asx file", slot.mediaUrl.c_str());
        createMovieThread(index);
        return;
    }
    ZLOG(sLog, 2, u"asxReadComplete: no control exists for asx %s, returned url %s\n", asx.c_str(), mediaUrl);
}

void Movie::asxReadFailed(const WChar* asxUrl)
{
    // The failure belongs to the slot whose request it was (the current one first).
    int index = current_;
    // Without a url the failure is charged to the current slot.
    if (asxUrl != nullptr) {
        const std::u16string asx = MovieBoundedText(asxUrl);
        if (asx != slots_[current_]->sourceUrl) {
            if (asx != slots_[1 - current_]->sourceUrl) {
                ZLOG(sLog, 4, u"asxReadFailed: no control exists for asx %s", asx.c_str());
                return;
            }
            index = 1 - current_;
        }
    }
    ZLOG(sLog, 4, u"asxReadFailed: dns lookup failed for movie %s", slots_[index]->sourceUrl.c_str());
    setState(*slots_[index], MovieSlotAsxFailed);
}

void Movie::loadPlaylist(PoXmlElement* root)
{
    ZLOG(sLog, 4, u"loadPlaylist: loading playlist 0x%x for movie 0x%x", MovieLogId(root), MovieLogId(this));
    if (root == nullptr) {
        ZLOG(sLog, 2, u"loadPlaylist: playlist for movie 0x%x has no supplant", MovieLogId(this));
        return;
    }
    // An existing playlist is kept and gets the new root as its supplant; a new one is made just
    // when there is none.
    if (playlist_ == nullptr)
        playlist_ = std::make_unique<MoviePlaylist>(clock_);
    playlist_->setCurrentSupplant(root);
    playlist_->resolveLinks();
    stale_ = false;
    // step does its playlist work only for a slot that is rendering, so without this the loaded
    // entry would never be followed by another.
    currentSlot().rendering.store(true);
    elements_[current_] = loadFromPlaylist();
    // Restarts the time from which hudAlpha is worked out.
    lastSwitch_ = now();
    if (manager_ != nullptr)
        manager_->showSongRating(this);
}

bool Movie::hasThread(int index) const
{
    MovieSlot& slot = *slots_[index];
    // threadRunning is read under the slot's mutex, unlike the atomic fields around it.
    std::lock_guard<std::mutex> hold(slot.threadMutex);
    return slot.threadRunning;
}

void Movie::createMovieThread(int index)
{
    if (hasThread(index)) {
        ZLOG(sLog, 2, u"destroying stale movie (%s) thread.\n", controlPath_.c_str());
        destroyMovieThread(index);
        return;
    }
    if (!StartMovieThread(slots_[index], playerFactory_, resourceRoot_)) {
        ZLOG(sLog, 2, u"null movie (%s) thread after it was created.\n", controlPath_.c_str());
        return;
    }
    ZLOG(sLog, 4, u"created new movie (%s) thread.\n", controlPath_.c_str());
}

// Reports the play before stopping the thread, while the element with its track id and duration is
// still set. There is a report just when the playlist has a radio id, a manager exists and a
// logger host is set. The slot may be a new object afterwards, so references to it must be fetched
// again.
void Movie::destroyMovieThread(int index)
{
    ZLOG(sLog, 4, u"destroyMovieThread: entering %s for movie 0x%x", controlPath_.c_str(), MovieLogId(this));
    if (!hasThread(index))
        return;
    if (playlist_ != nullptr && static_cast<u32>(playlist_->radioId()) != 0 && manager_ != nullptr &&
        !playLoggerHost_.empty()) {
        MovieElement* element = elements_[index];
        lastPlayLogger_ = MoviePlayLoggerUrl(playLoggerHost_, element != nullptr ? element->trackId() : 0,
                                             element != nullptr ? static_cast<int>(element->duration()) : 0,
                                             static_cast<u32>(playlist_->radioId()), manager_->pilotDoid());
        // The manager's asx request doubles as a plain fetch. No slot has this url as its source,
        // so an answer matches nothing and is ignored.
        manager_->getUrlFromAsx(lastPlayLogger_.c_str(), name_.c_str());
    }
    ZLOG(sLog, 4, u"destroyMovieThread: quitting and closing thread %s for movie 0x%x", controlPath_.c_str(),
         MovieLogId(this));
    // A thread that does not end in time keeps its own reference to the slot.
    if (!StopMovieThread(slots_[index], joinTimeoutMs_))
        slots_[index] = std::make_shared<MovieSlot>();
}

void Movie::maybeChangeMovieBasedOnPosition()
{
    const double dx = listener_.x() - screenPosition_.x();
    const double dy = listener_.y() - screenPosition_.y();
    const double dz = listener_.z() - screenPosition_.z();
    const double d2 = dx * dx + dy * dy + dz * dz;
    MovieSlot& slot = currentSlot();
    // While an entry waits to be loaded, this is the one check made, and it works with squared
    // distances. With a view radius of 20, a listener 25 away gives 625 against 400 and the entry
    // keeps waiting.
    if (loadWhenInRange_) {
        if (d2 <= viewRadius_ * viewRadius_) {
            ZLOG(sLog, 4, u"maybeChangeMovieBasedOnPosition: loading movie (%s) because we are in range.",
                 slot.sourceUrl.c_str());
            loadMovieBasedOnType(current_);
            loadWhenInRange_ = false;
        }
        return;
    }
    if (slot.state.load() != MovieSlotPlaying)
        return;
    // Two radii give two stages. With view 20 and unload 60, a listener at 40 pauses the stream
    // but keeps its thread, and at 70 the movie is stopped altogether.
    const bool inside = d2 <= viewRadius_ * viewRadius_;
    if (!inside && inView_) {
        ZLOG(sLog, 4, u"maybeChangeMovieBasedOnPosition: stopping movie (%s) because we are out of range.",
             slot.sourceUrl.c_str());
        inView_ = false;
        stopRender();
    } else if (inside && !inView_) {
        ZLOG(sLog, 4, u"maybeChangeMovieBasedOnPosition: starting movie (%s) ending because we are in range.",
             slot.sourceUrl.c_str());
        inView_ = true;
        startRender();
    }
    // Fetches the slot again and tests the state once more, because the calls above may have acted
    // on it.
    if (currentSlot().state.load() == MovieSlotPlaying && d2 > unloadRadius_ * unloadRadius_) {
        ZLOG(sLog, 4, u"maybeChangeMovieBasedOnPosition: destroying movie thread (%s) because we outside of unload radius.",
             currentSlot().sourceUrl.c_str());
        stopMovie();
    }
}

void Movie::setMasterVolume(double master)
{
    MovieSlot& slot = currentSlot();
    slot.masterVolume.store(master);
    // Uses the positional volume left by the last setListener, so a new master volume is heard
    // without the listener having to move.
    slot.volume.store(MovieMasterVolume(master, positionalVolume_));
}

// The position is stored in any case, since the range and nearest-screen checks need it; volume
// and balance are worked out just for a playing slot.
void Movie::setListener(const Triple& position, const FastOri& orientation)
{
    listener_ = position;
    orientation_ = orientation;
    MovieSlot& slot = currentSlot();
    if (slot.state.load() != MovieSlotPlaying)
        return;
    const double master = slot.masterVolume.load();
    // With the master at 0 the distance does not matter, so the level is written directly and
    // positionalVolume_ keeps its last value.
    if (master == 0) {
        slot.volume.store(-10000);
        return;
    }
    const double dx = screenPosition_.x() - position.x();
    const double dy = screenPosition_.y() - position.y();
    const double dz = screenPosition_.z() - position.z();
    // Takes the squared distance, not the distance itself.
    const double v = MoviePositionalVolume(dx * dx + dy * dy + dz * dz, fullRadius_, zeroRadius_);
    positionalVolume_ = v;
    // The direction in the listener's frame: its components along the listener's axes.
    const Triple right = orientation.right();
    const Triple up = orientation.up();
    const Triple back = orientation.back();
    // A screen 3 units away along the listener's right axis gives lx 3, ly 0 and lz 0.
    const double lx = dx * right.x() + dy * right.y() + dz * right.z();
    const double ly = dx * up.x() + dy * up.y() + dz * up.z();
    const double lz = dx * back.x() + dy * back.y() + dz * back.z();
    slot.balance.store(MovieBalance(lx, ly, lz));
    slot.volume.store(MovieSlotVolume(master, v));
}

// A doid of 0 places the movie itself, which switches off the choice among screens. Any other doid
// adds, updates or removes one candidate from which step picks the nearest.
void Movie::setMoviePosition(const Triple& position, double fullRadius, double zeroRadius, double viewRadius,
                             double unloadRadius, u64 channelId, const std::u16string& rating, u64 doid, bool add)
{
    if (doid == 0) {
        screenPosition_ = position;
        fullRadius_ = fullRadius;
        zeroRadius_ = zeroRadius;
        viewRadius_ = viewRadius;
        unloadRadius_ = unloadRadius;
        positional_ = true;
    } else if (add) {
        Props& p = screens_[doid];
        p.doid = doid;
        p.position = position;
        p.full = fullRadius;
        p.zero = zeroRadius;
        p.view = viewRadius;
        p.unload = unloadRadius;
        p.channelId = channelId;
        p.rating = rating;
    } else {
        screens_.erase(doid);
    }
    // 61 is the value at which step runs its proximity check, so the change takes effect in the
    // next step.
    proximityCountdown_ = 61;
}

void Movie::addMovieCallback(PiMovieCallback* callback)
{
    FidSystemScope system;
    // Registered for one call: step empties the list when it runs the callbacks. Adding the same
    // pointer twice means two calls, and removeMovieCallback takes out both.
    callbacks_.push_back(callback);
}

void Movie::removeMovieCallback(PiMovieCallback* callback)
{
    callbacks_.erase(std::remove(callbacks_.begin(), callbacks_.end(), callback), callbacks_.end());
}

void Movie::addMovieHelper(PiMovieScreen* screen, bool add)
{
    if (screen == nullptr)
        return;
    // Helpers are keyed by the screen's doid, and adding a second screen with the same doid
    // replaces the first. The pointer must still be valid at removal, as the doid is read from it
    // again; the movie does not own the screen.
    const u64 doid = screen->screenDoid();
    if (add)
        helpers_[doid] = screen;
    else
        helpers_.erase(doid);
}

void Movie::startRender()
{
    ZLOG(sLog, 4, u"startRender: starting render for movie 0x%x", MovieLogId(this));
    MovieSlot& slot = currentSlot();
    // Does nothing unless the slot is playing and paused, so repeated calls do not pile up
    // requests.
    if (slot.state.load() == MovieSlotPlaying && !slot.rendering.load()) {
        slot.runRequest.store(true);
        slot.rendering.store(true);
        proximityCountdown_ = 61;
    }
}

// With rendering off, step also skips the playlist, so a paused movie does not move on to its next
// entry.
void Movie::stopRender()
{
    ZLOG(sLog, 4, u"stopRender: stopping render for movie 0x%x", MovieLogId(this));
    MovieSlot& slot = currentSlot();
    if (slot.rendering.load()) {
        slot.pauseRequest.store(true);
        slot.rendering.store(false);
    }
}

void Movie::deleteMe()
{
    ZLOG(sLog, 4, u"deleteMe: entering for movie 0x%x", MovieLogId(this));
    // Each thread holds its own slot; none of them reaches the movie.
    currentSlot().quit.store(true);
    alternateSlot().quit.store(true);
    channels_.clear();
    helpers_.clear();
    screens_.clear();
    delete this;
}

bool Movie::isPlaying() const
{
    return slots_[current_]->state.load() == MovieSlotPlaying;
}

// Sets quit back to false, so the slot's thread must have ended or been detached from it before.
// The urls and the ended flag are left as they are.
void Movie::clearSlot(int index)
{
    MovieSlot& slot = *slots_[index];
    slot.tickRequest.store(false);
    slot.runRequest.store(false);
    slot.pauseRequest.store(false);
    slot.rendering.store(false);
    slot.quit.store(false);
    setState(slot, MovieSlotIdle);
    textures_[index]->clear();
}

void Movie::stopMovie()
{
    ZLOG(sLog, 4, u"stopMovie: entering %s for movie 0x%x", controlPath_.c_str(), MovieLogId(this));
    shows_[current_] = Shows::Default;
    destroyMovieThread(current_);
    // With this set, step no longer picks entries, and playback resumes only after a load.
    stale_ = true;
    textures_[current_]->clear();
    // The state goes back to Idle unless a thread is still using the slot.
    if (currentSlot().state.load() != MovieSlotIdle && !hasThread(current_))
        setState(currentSlot(), MovieSlotIdle);
    // Nothing stays prepared for a stopped movie: its stream would stay open and later take over
    // out of its schedule.
    dropAlternate();
}

// Ends the prepared stream without the play report that destroyMovieThread sends, as nobody has
// heard it. The thread is stopped before clearSlot, which would otherwise take back its quit
// request.
void Movie::dropAlternate()
{
    const int index = 1 - current_;
    if (hasThread(index) && !StopMovieThread(slots_[index], joinTimeoutMs_))
        slots_[index] = std::make_shared<MovieSlot>();
    clearSlot(index);
    releaseStill(index);
    shows_[index] = Shows::Default;
    slots_[index]->sourceUrl.clear();
    slots_[index]->mediaUrl.clear();
    elements_[index] = nullptr;
}

// Just marks the slot as rendering; the next step then does the loading if the slot is idle.
void Movie::startMovie()
{
    ZLOG(sLog, 4, u"startMovie: entering %s for movie 0x%x", controlPath_.c_str(), MovieLogId(this));
    currentSlot().rendering.store(true);
}

// A toggle: calling it twice brings the movie back. It has no effect unless the current slot is
// playing.
void Movie::pauseMovie()
{
    ZLOG(sLog, 4, u"pauseMovie: entering %s for movie 0x%x", controlPath_.c_str(), MovieLogId(this));
    if (!isPlaying())
        return;
    if (currentSlot().rendering.load()) {
        ZLOG(sLog, 4, u"pauseMovie: pausing %s for movie 0x%x", controlPath_.c_str(), MovieLogId(this));
        stopRender();
    } else {
        ZLOG(sLog, 4, u"pauseMovie: unpausing %s for movie 0x%x", controlPath_.c_str(), MovieLogId(this));
        startRender();
    }
}

std::u16string Movie::playlistTitle() const
{
    return playlist_ != nullptr ? playlist_->title() : u"Unknown";
}

std::u16string Movie::title() const
{
    // The element counts only while there is a playlist, because it belongs to that playlist.
    return playlist_ != nullptr && elements_[current_] != nullptr ? elements_[current_]->title() : u"Unknown";
}

std::u16string Movie::author() const
{
    return playlist_ != nullptr && elements_[current_] != nullptr ? elements_[current_]->author() : u"Unknown";
}

std::u16string Movie::album() const
{
    return playlist_ != nullptr && elements_[current_] != nullptr ? elements_[current_]->album() : u"Unknown";
}

u64 Movie::trackId() const
{
    return elements_[current_] != nullptr ? elements_[current_]->trackId() : 0;
}

std::u16string Movie::timeText()
{
    const MovieSlot& slot = *slots_[current_];
    timeText_ = MovieTimeText(slot.position.load(), slot.duration.load());
    return timeText_;
}

double Movie::playedFraction() const
{
    const MovieSlot& slot = *slots_[current_];
    const s64 duration = slot.duration.load();
    // A duration of 0, as before the length is known, returns 0 and avoids dividing by it. A
    // position of 30 in a duration of 120 gives 0.25.
    if (playlist_ == nullptr || elements_[current_] == nullptr || duration == 0)
        return 0;
    return static_cast<double>(slot.position.load()) / static_cast<double>(duration);
}

int Movie::hudAlpha() const
{
    return MovieHudAlpha(now() - lastSwitch_);
}

std::u16string Movie::statusText() const
{
    const WChar* text = MovieStatusText(slots_[current_]->status.load());
    // A status without a text comes back as an empty string, since a string must not be built from
    // null.
    return text != nullptr ? std::u16string(text) : std::u16string();
}

void Movie::maybeAddPobChannelsToAllHelpers()
{
    ZLOG(sLog, 4, u"maybeAddPobChannelsToAllHelpers: entering for Movie 0x%x", MovieLogId(this));
    if (manager_ == nullptr)
        return;
    for (auto& [doid, screen] : helpers_)
        manager_->addPobChannelsToHelper(screen, rating_);
}

void Movie::maybeRemoveChannel(u64 channelId)
{
    ZLOG(sLog, 4, u"maybeRemoveChannel: entering for Movie 0x%x on channel %llu", MovieLogId(this), MovieUll(channelId));
    if (manager_ == nullptr)
        return;
    for (auto& [doid, screen] : helpers_)
        manager_->removePobChannelFromHelper(screen, channelId);
}

// The root must not be null; the caller has checked it. Fields may come in any order inside a
// Channel, so they are gathered first, and an entry with id 0 or no name is skipped.
void Movie::loadAllChannels(const PoXmlElement* root)
{
    ZLOG(sLog, 4, u"loadAllChannels: entering for Movie 0x%x root %X", MovieLogId(this), root);
    for (const PoXmlElement* c = root->firstChild(); c != nullptr; c = c->nextSibling()) {
        if (!MovieXmlIs(c, u"Channel"))
            continue;
        // Declared inside the loop, so a field missing from one channel does not take over the
        // value of the channel before it.
        u64 id = 0;
        std::u16string name, tfs;
        for (const PoXmlElement* f = c->firstChild(); f != nullptr; f = f->nextSibling()) {
            if (MovieXmlIs(f, u"ChannelId"))
                id = MovieXmlNumber(f);
            else if (MovieXmlIs(f, u"ChannelName"))
                name = MovieXmlText(f);
            else if (MovieXmlIs(f, u"TFSurl"))
                tfs = MovieXmlText(f);
        }
        if (id != 0 && !name.empty())
            maybeAddChannelToAllHelpers(id, name, tfs, std::u16string());
    }
    // Set even when no channel was usable; from now on load asks for a channel and not for the
    // control file.
    channelsLoaded_ = true;
}

void Movie::maybeAddChannelToAllHelpers(u64 id, const std::u16string& name, const std::u16string& tfsUrl,
                                        const std::u16string& asxUrl)
{
    ZLOG(sLog, 4, u"maybeAddChannelToAllHelpers: entering for Movie 0x%x channel %llu channelName %s tfsUrl %s asxUrl %s",
         MovieLogId(this), MovieUll(id), name.c_str(), tfsUrl.c_str(), asxUrl.c_str());
    // A channel that arrives without any url removes an earlier one with the same id.
    if (tfsUrl.empty() && asxUrl.empty()) {
        ZLOG(sLog, 2, u"no valid tfs or asx url given for channel %llu in movie 0x%x", MovieUll(id), MovieLogId(this));
        channels_.erase(id);
        return;
    }
    Channel& channel = channels_[id];
    channel.name = name;
    // The tfs url wins when both are given.
    channel.url = !tfsUrl.empty() ? tfsUrl : asxUrl;
    for (auto& [doid, screen] : helpers_)
        screen->maybeAddChannel(id, name);
}

// Looks among the channels of the control file first and then asks the manager for one that fits
// the rating. If neither knows the id, the helpers are offered the manager's channels.
void Movie::loadChannel(u64 channelId)
{
    ZLOG(sLog, 4, u"loadChannel: entering for Movie 0x%x channel %llu", MovieLogId(this), MovieUll(channelId));
    auto builtIn = channels_.find(channelId);
    if (builtIn != channels_.end()) {
        if (channelRequest_ == nullptr) {
            ZLOG(sLog, 4, u"loadChannel: requesting built in channel for Movie 0x%x channel %llu", MovieLogId(this),
                 MovieUll(channelId));
            startXmlRequest(RequestKind::Channel, builtIn->second.url);
        }
        // Also returns when a channel request is already running, so a built-in channel never
        // falls through to the manager's.
        return;
    }
    const MoviePobChannel* pob = manager_ != nullptr ? manager_->findPobChannel(channelId, rating_) : nullptr;
    if (pob != nullptr && channelRequest_ == nullptr) {
        ZLOG(sLog, 4, u"loadChannel: requesting channel from MovieManager 0x%x for Movie 0x%x channel %llu",
             MovieLogId(manager_), MovieLogId(this), MovieUll(channelId));
        startXmlRequest(RequestKind::Channel, !pob->tfsUrl.empty() ? pob->tfsUrl : pob->asxUrl);
        return;
    }
    if (pob == nullptr)
        maybeAddPobChannelsToAllHelpers();
}

void Movie::step()
{
    // The requests put here by their own callbacks can be destroyed now that those callbacks have
    // returned.
    finished_.clear();
    MovieSlot* slot = &currentSlot();
    if (slot->rendering.load() && !stale_ && playlist_ != nullptr) {
        MovieElement* element = elements_[current_];
        const int state = slot->state.load();
        // An entry is over when its stream has ended or its time is up. Expiry counts only in the
        // Idle and Playing states, so a load in progress is not cut off, and not while a new
        // schedule is being fetched.
        const bool over = slot->ended.load() ||
                          (element != nullptr && element->isExpired() &&
                           (state == MovieSlotIdle || state == MovieSlotPlaying) && channelRequest_ == nullptr);
        if (over) {
            ZLOG(sLog, 4, u"step: loading new movie from playlist for movie 0x%x", MovieLogId(this));
            destroyMovieThread(current_);
            lastSwitch_ = now();
            // The prepared slot takes over only if it is already playing.
            if (useSecondThread_ && alternateSlot().state.load() == MovieSlotPlaying) {
                // All clean-up of the old slot has to precede the change of current_, which
                // decides which slot the index means.
                clearSlot(current_);
                releaseStill(current_);
                shows_[current_] = Shows::Default;
                elements_[current_] = nullptr;
                current_ = 1 - current_;
                // Lifts the pause that loadAltFromPlaylist asked for.
                currentSlot().runRequest.store(true);
                currentSlot().rendering.store(true);
            } else {
                // What the other slot holds is not ready (or is for this element): it starts afresh.
                dropAlternate();
                clearSlot(current_);
                // clearSlot has just switched rendering off; left that way, the next step would
                // skip this whole block.
                currentSlot().rendering.store(true);
                elements_[current_] = loadFromPlaylist();
            }
            if (manager_ != nullptr)
                manager_->showSongRating(this);
            // The old pointer may no longer be valid: destroyMovieThread can put a new slot in
            // place, and current_ may have changed.
            slot = &currentSlot();
        }
        // A slot waiting to be loaded by position is not loaded again.
        if (slot->state.load() == MovieSlotIdle && !loadWhenInRange_) {
            ZLOG(sLog, 4, u"step: reloading stopped movie from playlist for movie 0x%x", MovieLogId(this));
            elements_[current_] = loadFromPlaylist();
        }
        MovieElement* current = elements_[current_];
        // With 15 seconds left in the entry, now + 20 lies outside its span and preparation
        // begins; at 30 seconds left it does not. Entries with a duration of 0 are never prepared
        // for.
        if (useSecondThread_ && current != nullptr && current->duration() != 0 &&
            !current->containsTime(now() + 20)) {
            MovieSlot& alt = alternateSlot();
            const int altState = alt.state.load();
            // A still counts as playing as soon as it is loaded, so a prepared still is looked up
            // again each step and follows changes in the schedule. A prepared stream is left
            // running.
            if (altState == MovieSlotIdle || (altState == MovieSlotPlaying && IsStill(alt.sourceUrl)))
                elements_[1 - current_] = loadAltFromPlaylist();
        }
    }
    // Frames reach the texture on the main thread.
    if (currentSlot().state.load() == MovieSlotPlaying)
        textures_[current_]->step(currentSlot());

    // The nearest screen, now and then.
    if (proximityCountdown_ >= 61) {
        if (!positional_ && !environmentMusic_) {
            const Props* nearest = nullptr;
            // Also the farthest distance at which a screen is considered. At equal distances the
            // first one met stays chosen.
            double best = 6000000;
            for (const auto& [doid, p] : screens_) {
                const double dx = p.position.x() - listener_.x();
                const double dy = p.position.y() - listener_.y();
                const double dz = p.position.z() - listener_.z();
                const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
                if (d < best) {
                    best = d;
                    nearest = &p;
                }
            }
            if (nearest != nullptr) {
                screenPosition_ = nearest->position;
                fullRadius_ = nearest->full;
                zeroRadius_ = nearest->zero;
                viewRadius_ = nearest->view;
                unloadRadius_ = nearest->unload;
                const u64 channel = nearest->channelId;
                if (nearest->rating != rating_) {
                    rating_ = nearest->rating;
                    maybeAddPobChannelsToAllHelpers();
                }
                // A new channel stops the movie, which marks it stale; the next load then asks for
                // channelId_.
                if (channel != channelId_) {
                    channelId_ = channel;
                    stopMovie();
                }
            } else if (callbacks_.empty()) {
                stopMovie();
            }
        }
        proximityCountdown_ = 0;
    } else {
        ++proximityCountdown_;
    }

    // Retries by state.
    MovieSlot& cur = currentSlot();
    // The choice depends on the state and on the time spent in it. Starting a retry sets a new
    // state with a new time, so the wait begins again from there.
    switch (MovieRetryFor(cur.state.load(), now() - cur.stateTime.load())) {
    case MovieRetry::ControlFile:
        if (cur.state.load() == MovieSlotControlFailed)
            ZLOG(sLog, 4, u"FAILEDCONTROL retry for %s", controlPath_.c_str());
        else
            ZLOG(sLog, 4, u"FAILEDURL retry for %s", controlPath_.c_str());
        load();
        break;
    case MovieRetry::ByType:
        if (cur.state.load() == MovieSlotAsxFailed)
            ZLOG(sLog, 4, u"FAILEDDNS retry for %s", cur.mediaUrl.c_str());
        loadMovieBasedOnType(current_);
        break;
    case MovieRetry::None:
        break;
    }

    if (cur.callbacksPending.load()) {
        std::vector<PiMovieCallback*> pending;
        // The list is swapped out first, so a callback can add or remove callbacks without
        // disturbing the loop. Those added meanwhile wait for the next round.
        pending.swap(callbacks_);
        for (PiMovieCallback* callback : pending)
            callback->onMovieCallback();
        cur.callbacksPending.store(false);
    }
}
