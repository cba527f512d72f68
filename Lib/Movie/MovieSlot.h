// A decoding slot: what a movie and its decoding thread share. The slot is reference-counted
// (std::shared_ptr) by the movie and by its thread, so a thread given up after the join time-out
// keeps only its own slot alive. Every field that crosses threads is atomic: the request flags are
// set by the main thread and cleared by the thread; state, times, position, duration, the status
// index and the frame generation are written by the thread. The texts are written by the main
// thread only while no thread runs. Frames pass through a mutex-guarded double buffer.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

enum MovieSlotState
{
    MovieSlotIdle = 0,
    MovieSlotControlRequested = 1,
    MovieSlotControlFailed = 2,
    MovieSlotControlParsed = 3,
    MovieSlotNothingToPlay = 4,
    MovieSlotAsxRequested = 5,
    MovieSlotAsxFailed = 6,
    MovieSlotLoading = 7,
    MovieSlotFailed = 8,
    MovieSlotNotYetAvailable = 9,
    MovieSlotPlaying = 10,
};

// The status texts a slot can show (the status field holds an index).
enum MovieStatus
{
    MovieStatusNone = 0,
    MovieStatusLoading,
    MovieStatusPlaying,
    MovieStatusGraphError,
    MovieStatusStreamError,
    MovieStatusStopFailed,
    MovieStatusStarved,
    MovieStatusCaptureError,
    MovieStatusAudioRendererError,
    MovieStatusCount,
};
const WChar* MovieStatusText(int status);

// One decoded frame converted to X8R8G8B8 (rows of width words, top line first).
struct MovieFrame
{
    std::vector<u32> pixels;
    int width = 0;
    int height = 0;
};

struct MovieSlot
{
    // Main thread, while no thread runs.
    std::u16string mediaUrl;
    std::u16string sourceUrl;

    // Set by the main thread, cleared by the thread.
    std::atomic<bool> tickRequest{false};
    std::atomic<bool> runRequest{false};
    std::atomic<bool> pauseRequest{false};
    std::atomic<bool> spareRequest1{false};
    std::atomic<bool> spareRequest2{false};
    std::atomic<bool> quit{false};

    std::atomic<bool> rendering{false};
    std::atomic<bool> holdAtEnd{false};
    std::atomic<bool> ended{false};
    std::atomic<bool> callbacksPending{false};
    std::atomic<double> startOffset{0};
    std::atomic<int> state{MovieSlotIdle};
    std::atomic<double> stateTime{0};
    std::atomic<int> status{MovieStatusNone};
    // Hundredths of a decibel (-10000 silent to 0) and -10000 (left) to 10000 (right).
    std::atomic<double> volume{0};
    std::atomic<double> balance{0};
    std::atomic<double> masterVolume{0};
    // 100-ns units.
    std::atomic<s64> position{0};
    std::atomic<s64> duration{0};
    std::atomic<double> playedFraction{0};
    // Counts frames published by the thread.
    std::atomic<u64> frameGeneration{0};
    // Textures granted as powers of two (otherwise the video size).
    std::atomic<bool> powerOfTwoTextures{false};

    // A thread runs for the slot (set by the main thread when it starts one, cleared by the thread
    // as its last step, under threadMutex, with threadDone notified).
    std::mutex threadMutex;
    std::condition_variable threadDone;
    bool threadRunning = false;

    // The frame the thread writes and the one the main thread takes.
    std::mutex frameMutex;
    MovieFrame back;
    bool backFresh = false;

    void setState(int newState, double time)
    {
        state.store(newState);
        stateTime.store(time);
    }
    // Swaps the newest frame into out (true when there was a new one).
    bool takeFrame(MovieFrame& out)
    {
        std::lock_guard<std::mutex> hold(frameMutex);
        if (!backFresh)
            return false;
        std::swap(out, back);
        backFresh = false;
        return true;
    }
};
