// The decoding thread of a slot: builds a player for the slot's media URL, runs it and polls it
// every 30 ms (events, run and pause requests, position, duration, volume, frames) until the
// slot's quit request, then tears it down.
#pragma once

#include "Movie/MovieSlot.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

// Event codes a player reports.
enum MovieEvent
{
    MovieEventComplete = 1,
    MovieEventUserAbort = 2,
    MovieEventErrorAbort = 3,
    MovieEventStreamErrorStopped = 6,
    MovieEventBuffering = 17,
    MovieEventLengthChanged = 30,
};

// Results of loading a player.
enum MoviePlayerLoad
{
    MoviePlayerLoaded = 0,
    MoviePlayerFailed = 1,     // the slot goes to state 8
    MoviePlayerNotYet = 2,     // state 9: load again
    MoviePlayerNotFound = 3,   // no source for the URL: state 8 with the not-found texts
};

// The media pipeline one thread drives.
class PiMoviePlayer
{
public:
    virtual ~PiMoviePlayer() = default;
    // A load still waiting for its source gives up once *quit is set.
    virtual void setQuitFlag(const std::atomic<bool>* quit) { (void)quit; }
    // Builds the pipeline for the URI and starts it playing.
    virtual int load(const std::string& uri) = 0;
    // One event, waiting at most 1 ms; false when there is none.
    virtual bool nextEvent(int* code) = 0;
    // 100-ns units; false when not known yet.
    virtual bool position(s64* position, s64* duration) = 0;
    virtual void setVolume(double hundredthsOfDb, double balance) = 0;
    virtual bool pause() = 0;
    virtual bool run() = 0;
    virtual bool seek(double seconds) = 0;
    // The newest decoded frame into the slot's back buffer (converted); false without one.
    virtual bool takeFrame(MovieSlot& slot) = 0;
    virtual void unload() = 0;
};

using MoviePlayerFactory = std::function<std::unique_ptr<PiMoviePlayer>()>;

// The URI the player may open for a media URL: http, https, mms and mmsh URLs as they are, and
// "file:" URLs or plain names of files below the resource root; empty for anything else.
std::string MovieMediaUri(const std::u16string& url, const std::string& resourceRoot);

// Runs the thread's whole life on the calling thread (the slot is kept alive by the argument).
void MovieThreadProc(std::shared_ptr<MovieSlot> slot, MoviePlayerFactory factory, std::string resourceRoot);

// Starts a thread for the slot (detached; it signals slot->threadDone as it ends). False when the
// slot still has a thread.
bool StartMovieThread(const std::shared_ptr<MovieSlot>& slot, MoviePlayerFactory factory, std::string resourceRoot);
// Sets the quit request and waits up to timeoutMs for the thread to end; false on time-out (the
// thread keeps its own reference to the slot and ends by itself).
bool StopMovieThread(const std::shared_ptr<MovieSlot>& slot, int timeoutMs = 10000);
