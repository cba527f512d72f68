/*
 * Turns a slot's media URL into a URI the player may open, loads it and polls the player until a
 * quit request or a fatal event. Control reaches the thread through the slot's atomic flags, and
 * results go back the same way. threadMutex guards threadRunning, and threadDone is used in both
 * directions: a stop wakes the polling thread with it, and the ending thread wakes the stopper.
 * StartMovieThread must come first, and a new start is refused until SignalDone has run.
 */
#include "Movie/MovieThread.h"

#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "ZamtaText/GreenwichTime.h"
#include "ZamtaText/Utf8.h"

#include <chrono>
#include <thread>
#include <vector>

namespace
{
LogFacilityHandle sLog(u"Movie");

constexpr auto PollPeriod = std::chrono::milliseconds(30);

std::string Utf8(const std::u16string& text)
{
    std::vector<char> bytes(WcharsToUtf8NumBytes(text.c_str()) + 1);
    const size_t n = WcharsToUtf8(bytes.data(), bytes.size(), text.c_str());
    return std::string(bytes.data(), n);
}

double Now()
{
    return TGetCurrentGreenwichTimeInSeconds();
}

bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    size_t i = 0;
    for (; prefix[i] != 0; ++i) {
        if (i >= text.size())
            return false;
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

// The path's components, or false for an empty component list, "..", "." or a NUL.
bool SafeRelativePath(const std::string& path, std::string* out)
{
    std::string result;
    size_t at = 0;
    // The <= allows a last pass at the end of the path, where the part is empty and is skipped.
    // "a//b/" yields the parts "a", "", "b" and "", and so the result "a/b".
    while (at <= path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(at, end - at);
        if (part == ".." || part == "." || part.find('\0') != std::string::npos)
            return false;
        if (!part.empty()) {
            if (!result.empty())
                result += '/';
            result += part;
        }
        at = end + 1;
    }
    if (result.empty())
        return false;
    *out = result;
    return true;
}

// Turns "%41" into 4 * 16 + 1 = 65, the letter A. ok is written only on failure, so the caller
// must set it to true first; the text returned then stops before the bad escape.
std::string PercentDecode(const std::string& text, bool* ok)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        auto hex = [](char c) {
            return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        };
        // Both digits must exist: in "a%4" the sign is at 1, and 1 + 2 reaches the size 3, so the
        // text is refused.
        if (i + 2 >= text.size() || hex(text[i + 1]) < 0 || hex(text[i + 2]) < 0) {
            *ok = false;
            return out;
        }
        out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
        i += 2;
    }
    return out;
}

// Escapes each byte outside the plain set, so a space becomes "%20" and the byte 0xC3 becomes
// "%C3". The bytes are read as unsigned char because a negative value would index outside digits.
std::string FileUri(const std::string& path)
{
    static const char* digits = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : path) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
            c == '_' || c == '.' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += digits[c >> 4];
            uri += digits[c & 15];
        }
    }
    return uri;
}

// What one event code leads to: quit ends the polling loop, priority and text go to the log, and
// status replaces the slot's status text.
struct EventAction
{
    int code;
    bool quit;
    int status;  // MovieStatusNone: unchanged
    int priority;
    const char16_t* text;
};

// Searched from the top by code, so the order of the rows does not matter as long as each code
// appears once. Completion is handled before the search and has no row here.
const EventAction EventActions[] = {
    {2, true, MovieStatusNone, 4, u"The user has terminated playback."},
    {3, true, MovieStatusGraphError, 3, u"An operation was aborted because of an error."},
    {5, false, MovieStatusNone, 4, u"A video renderer requires a repaint."},
    {6, true, MovieStatusStreamError, 3, u"A stream has stopped because of an error."},
    {7, false, MovieStatusNone, 3, u"An error has occurred in a stream. The stream is still playing."},
    {8, true, MovieStatusStopFailed, 3, u"An asynchronous command to run the graph has failed."},
    {9, false, MovieStatusNone, 4, u"The video palette has changed."},
    {10, false, MovieStatusNone, 4, u"The native video size has changed."},
    {11, false, MovieStatusNone, 4, u"The graph is dropping samples, for quality control."},
    {12, true, MovieStatusNone, 3, u"The filter graph is shutting down, prior to being destroyed."},
    {13, false, MovieStatusNone, 4, u"The reference clock has changed."},
    {14, false, MovieStatusNone, 4, u"A pause request has completed."},
    {16, false, MovieStatusNone, 4, u"The graph is opening a file, or has finished opening a file."},
    {17, false, MovieStatusNone, 4, u"The graph is buffering data, or has stopped buffering data."},
    {18, false, MovieStatusNone, 4, u"The video renderer is switching out of full-screen mode."},
    {19, false, MovieStatusNone, 4, u"A video window is being activated or deactivated."},
    {20, false, MovieStatusNone, 4, u"A filter is requesting that the graph be restarted."},
    {21, true, MovieStatusNone, 4, u"The video renderer was destroyed or removed from the graph."},
    {22, false, MovieStatusNone, 4, u"The display mode has changed."},
    {23, true, MovieStatusStarved, 3, u"received EC_STARVATION event on movie."},
    {24, false, MovieStatusNone, 4, u"A filter is passing a text string to the application."},
    {25, false, MovieStatusNone, 4, u"Notifies a filter of the video renderer's window."},
    {26, false, MovieStatusNone, 4, u"A stream-control stop command has taken effect."},
    {27, false, MovieStatusNone, 4, u"A stream-control start command has taken effect."},
    {28, false, MovieStatusNone, 4, u"The end of a segment has been reached."},
    {29, false, MovieStatusNone, 4, u"A new segment has started."},
    {30, false, MovieStatusNone, 4, u"The length of a source has changed."},
    {48, false, MovieStatusNone, 4, u"Not supported."},
    {49, true, MovieStatusNone, 4, u"Not supported."},
    {512, true, MovieStatusCaptureError, 3, u"A device error has occurred in an audio capture filter."},
    {513, true, MovieStatusAudioRendererError, 3, u"A device error has occurred in an audio renderer filter."},
};

// Acts on one event; true when the thread is to end.
bool HandleEvent(MovieSlot& slot, PiMoviePlayer& player, int code)
{
    // At the end of the media the thread keeps running in both cases. With holdAtEnd the movie is
    // rewound and a pause is requested; Poll looks at pauseRequest after the events, so that pause
    // happens in the same pass.
    if (code == MovieEventComplete) {
        if (slot.holdAtEnd.load()) {
            player.seek(0);
            slot.callbacksPending.store(true);
            slot.pauseRequest.store(true);
        } else {
            slot.ended.store(true);
        }
        return false;
    }
    for (const EventAction& action : EventActions) {
        if (action.code != code)
            continue;
        ZLOG(sLog, action.priority, u"%s", action.text);
        if (action.status != MovieStatusNone)
            slot.status.store(action.status);
        return action.quit;
    }
    ZLOG(sLog, 4, u"received event (%d) on movie.", code);
    return false;
}

// Leaves the slot in one of three states: playing, not yet available or failed. Only the playing
// state lets MovieThreadProc poll the player, and only the not-yet state ends the thread without
// waiting for a quit.
void Load(MovieSlot& slot, PiMoviePlayer& player, const std::string& resourceRoot)
{
    ZLOG(sLog, 4, u"loadMovieInternal: loading movie internally for movie %s", slot.mediaUrl.c_str());
    slot.status.store(MovieStatusLoading);
    slot.setState(MovieSlotLoading, Now());
    const std::string uri = MovieMediaUri(slot.mediaUrl, resourceRoot);
    // A URL that MovieMediaUri refuses never reaches the player and is reported like a missing
    // source.
    const int result = uri.empty() ? MoviePlayerNotFound : player.load(uri);
    switch (result) {
    case MoviePlayerLoaded:
        break;
    case MoviePlayerNotYet:
        slot.setState(MovieSlotNotYetAvailable, Now());
        return;
    case MoviePlayerNotFound:
        ZLOG(sLog, 3, u"loadMovieInternal: Could not add source filter to graph!  (hr==VFW_E_NOT_FOUND)");
        slot.setState(MovieSlotFailed, Now());
        return;
    default:
        ZLOG(sLog, 3, u"loadMovieInternal: Could not add source filter to graph! Are you sure this file isn't DRM?  "
                      u"hr=0x%x",
             0x80004005u);
        slot.setState(MovieSlotFailed, Now());
        return;
    }
    ZLOG(sLog, 4, u"loadMovieInternal: movie %s loaded successfully, starting render", slot.mediaUrl.c_str());
    // The seek comes before the playing state is stored, so whoever sees that state finds the
    // start offset already requested.
    if (slot.startOffset.load() > 0)
        player.seek(slot.startOffset.load());
    slot.status.store(MovieStatusPlaying);
    slot.setState(MovieSlotPlaying, Now());
}

// One pass over the player, made only while the slot is playing. It sets *end but never clears it,
// so the caller must start with false.
void Poll(MovieSlot& slot, PiMoviePlayer& player, bool* end)
{
    int code = 0;
    // At most one event is handled in each pass; further ones wait for the next pass.
    if (player.nextEvent(&code) && HandleEvent(slot, player, code))
        *end = true;
    s64 position = 0;
    s64 duration = 0;
    if (player.position(&position, &duration)) {
        slot.position.store(position);
        slot.duration.store(duration);
        // An unknown length of 0 gives the fraction 0 instead of a division by zero; position 250
        // of duration 1000 gives 0.25.
        slot.playedFraction.store(duration > 0 ? static_cast<double>(position) / static_cast<double>(duration) : 0);
    }
    player.setVolume(slot.volume.load(), slot.balance.load());
    // The count rises only after the player has reported a frame, so a reader that sees a new
    // number can look for the frame at once.
    if (player.takeFrame(slot))
        slot.frameGeneration.fetch_add(1);

    slot.tickRequest.store(false);
    // Pause is served before run, so when both requests are set the pass ends with the movie
    // running and rendering true.
    if (slot.pauseRequest.load()) {
        slot.rendering.store(false);
        player.pause();
        slot.pauseRequest.store(false);
    }
    if (slot.runRequest.load()) {
        player.run();
        slot.rendering.store(true);
        slot.runRequest.store(false);
    }
    slot.spareRequest1.store(false);
    slot.spareRequest2.store(false);
}

// The flag changes under the mutex, so a stopper cannot check it, miss this notification and then
// sleep through its whole time-out. The caller must still hold a reference to the slot here.
void SignalDone(MovieSlot& slot)
{
    std::lock_guard<std::mutex> hold(slot.threadMutex);
    slot.threadRunning = false;
    slot.threadDone.notify_all();
}
}  // namespace

const WChar* MovieStatusText(int status)
{
    // Indexed by MovieStatus, so the texts must stay in the order of that enum; a missing text
    // would leave a null at the end of the array.
    static const WChar* const texts[MovieStatusCount] = {
        u"",
        u"Loading...",
        u"Playing",
        u"Error on filtergraph, aborting",
        u"Error causing abort",
        u"Filtergraph falied to stop when requested",
        u"Media stream starved, restart manually",
        u"Error in audio capture filter, aborting",
        u"Error in audio renderer, aborting",
    };
    return status >= 0 && status < MovieStatusCount ? texts[status] : u"";
}

std::string MovieMediaUri(const std::u16string& url, const std::string& resourceRoot)
{
    std::string text = Utf8(url);
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F)
            return std::string();
    for (const char* scheme : {"http://", "https://", "mms://", "mmsh://"})
        if (StartsWithNoCase(text, scheme))
            return text.size() > std::string(scheme).size() ? text : std::string();
    if (resourceRoot.empty())
        return std::string();
    std::string relative;
    if (StartsWithNoCase(text, "file://")) {
        bool ok = true;
        std::string path = PercentDecode(text.substr(7), &ok);
        if (!ok || path.empty() || path[0] != '/')
            return std::string();
        std::string root = resourceRoot;
        while (root.size() > 1 && root.back() == '/')
            root.pop_back();
        // The comparison includes the slash after the root; without it the root "/srv/media" would
        // also accept "/srv/media2/a.wmv".
        if (path.compare(0, root.size() + 1, root + "/") != 0)
            return std::string();
        relative = path.substr(root.size() + 1);
    } else {
        // A colon means a scheme not accepted above or a drive letter, as in "c:\a.wmv".
        if (text.find(':') != std::string::npos)
            return std::string();
        // Backslashes become slashes before the checks that follow, so "\a.wmv" counts as absolute
        // and "..\a.wmv" is split into components and refused.
        for (char& c : text)
            if (c == '\\')
                c = '/';
        if (text.empty() || text[0] == '/')
            return std::string();
        relative = text;
    }
    std::string safe;
    if (!SafeRelativePath(relative, &safe))
        return std::string();
    std::string root = resourceRoot;
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return FileUri(root + "/" + safe);
}

// After a load that worked or failed, the thread stays until it is asked to quit, or until an
// event ends it; a failed slot therefore keeps its failed state visible. The by-value slot pointer
// keeps the slot alive up to the last access.
void MovieThreadProc(std::shared_ptr<MovieSlot> slot, MoviePlayerFactory factory, std::string resourceRoot)
{
    ZLOG(sLog, 4, u"MovieThreadProc: starting thread for movie %s", slot->mediaUrl.c_str());
    std::unique_ptr<PiMoviePlayer> player = factory ? factory() : nullptr;
    if (player == nullptr) {
        ZLOG(sLog, 3, u"loadMovieInternal: could not create filter graph for movie (%s)!", slot->mediaUrl.c_str());
        slot->setState(MovieSlotFailed, Now());
    } else {
        // Set before Load, because a load waiting for its source can only be given up through this
        // flag.
        player->setQuitFlag(&slot->quit);
        Load(*slot, *player, resourceRoot);
    }
    // Ends early so that a later start can load again. The state and startOffset are kept for that
    // attempt, unlike in the normal ending below.
    if (slot->state.load() == MovieSlotNotYetAvailable) {
        if (player != nullptr)
            player->unload();
        SignalDone(*slot);
        return;
    }
    // A quit asked for while loading is kept: the loop then ends at once.
    bool end = false;
    while (!slot->quit.load() && !end) {
        if (player != nullptr && slot->state.load() == MovieSlotPlaying)
            Poll(*slot, *player, &end);
        std::unique_lock<std::mutex> hold(slot->threadMutex);
        // Sleeps for one poll period with the mutex released. StopMovieThread's notification cuts
        // the sleep short, and the predicate sends any other wake-up back to sleep.
        slot->threadDone.wait_for(hold, PollPeriod, [&] { return slot->quit.load(); });
    }
    ZLOG(sLog, 4, u"MovieThreadProc: closing thread for movie %s", slot->mediaUrl.c_str());
    ZLOG(sLog, 4, u"unloadCurrentMovie: unloading current movie %s for movie", slot->mediaUrl.c_str());
    slot->setState(MovieSlotIdle, Now());
    slot->startOffset.store(0);
    if (player != nullptr)
        player->unload();
    // The player is destroyed before SignalDone, so once a stop has succeeded after this ending no
    // player is still at work on the slot.
    player.reset();
    ZLOG(sLog, 4, u"MovieThreadProc: movie thread closed");
    slot->quit.store(false);
    SignalDone(*slot);
}

// The slot is claimed under the mutex before the thread exists, so of two simultaneous calls only
// one starts a thread.
bool StartMovieThread(const std::shared_ptr<MovieSlot>& slot, MoviePlayerFactory factory, std::string resourceRoot)
{
    {
        std::lock_guard<std::mutex> hold(slot->threadMutex);
        if (slot->threadRunning)
            return false;
        slot->threadRunning = true;
    }
    // A quit request left from an earlier run would end the new thread's loop at once.
    slot->quit.store(false);
    // The thread's own objects outlive any domain of the caller.
    FidSystemScope system;
    std::thread(MovieThreadProc, slot, std::move(factory), std::move(resourceRoot)).detach();
    return true;
}

// Succeeds at once when no thread runs. After a time-out the quit request stays set, and
// StartMovieThread keeps refusing the slot until the old thread has signalled its end.
bool StopMovieThread(const std::shared_ptr<MovieSlot>& slot, int timeoutMs)
{
    std::unique_lock<std::mutex> hold(slot->threadMutex);
    if (!slot->threadRunning)
        return true;
    slot->quit.store(true);
    slot->threadDone.notify_all();
    // The wait releases the mutex, which SignalDone needs. The result is the predicate's last
    // value, so a thread that ended just at the limit still counts as stopped.
    if (slot->threadDone.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return !slot->threadRunning; }))
        return true;
    ZLOG(sLog, 2, u"waited too long for movie thread to quit.\n");
    return false;
}
