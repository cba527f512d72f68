// The movie player on GStreamer: playbin with the video into an appsink (BGR, top line first) and
// the audio through volume and audiopanorama.
#pragma once

#include "Movie/MovieThread.h"

#include <functional>
#include <memory>

struct MovieGstOptions
{
    // Audio into an appsink whose stereo S16 samples go to pcmTap (on a streaming thread), in
    // place of the desktop's audio output.
    std::function<void(const s16* samples, size_t frames)> pcmTap;
    // Network sources give up after this many seconds without data.
    int networkTimeoutSeconds = 15;
    // Off, video frames are handed on as fast as they are decoded, none dropped for lateness
    // (throughput measurements).
    bool paced = true;
};

// Starts GStreamer once, under the system domain; call on the main thread. False when it could
// not start.
bool MovieGstInit();

std::unique_ptr<PiMoviePlayer> NewMovieGstPlayer(const MovieGstOptions& options = MovieGstOptions());
