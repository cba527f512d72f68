// The internet-radio playlist decoder: fetches a Shoutcast playlist over HTTP and plays its entries
// one after another through stream clients, passing their events on to its listener. It stops
// (and deletes itself) after the last entry, on any failure, or when cancelled.
#pragma once

#include "Music/PixStreamingMusicListener.h"

class ShoutcastPlaylistDecoder;

PoxStreamingMusicDecoder* NewShoutcastPlaylistDecoder();

// Test seam: what plays each entry (null: the stream client).
using ShoutcastEntryDecoderMaker = PoxStreamingMusicDecoder* (*)();
void SetShoutcastEntryDecoderMakerForTest(ShoutcastEntryDecoderMaker maker);
