// The internet-radio stream client: plays one Shoutcast (ICY) stream. It resolves the URL's host,
// connects over TCP, asks for the stream with in-band metadata, checks the ICY answer, feeds the
// audio to an MP3 sink and reports start, song titles, errors and the end to its listener. It
// deletes itself when it stops (after any error, when the server closes, or when cancelled).
#pragma once

#include "Music/PixStreamingMusicListener.h"

PoxStreamingMusicDecoder* NewShoutcastDecoder();

// Seconds between the MP3 sink's pumps while streaming.
constexpr double ShoutcastPumpSeconds = 0.25;
