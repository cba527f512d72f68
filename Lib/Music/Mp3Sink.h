// The MP3 sink of internet radio: MPEG audio in, 16-bit mono PCM at 44,100 Hz out to a streaming
// sound player. Decoding runs on a GStreamer pipeline (parser and mpg123 decoder) driven from the
// sink's own calls: each 522-byte source block is pushed (up to eight in one push) and the PCM
// yielded so far is pulled without waiting. A sink closed without a fault leaves its stopped
// pipeline to the next sink.
//
// Pacing: nothing is decoded before the input first reaches 4,096 bytes; blocks are converted only
// while the player is at most 90 % full; an input backlog above 1 MiB ends the stream; PCM goes
// to the player in pieces of at most 16,384 bytes.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiStreamingSoundPlayer;
class PoTbuf;

constexpr u32 Mp3SinkBlockBytes = 522;
constexpr u32 Mp3SinkPrebufferBytes = 4096;
constexpr u32 Mp3SinkMaxBacklogBytes = 0x100000;
constexpr u32 Mp3SinkMaxPieceBytes = 16384;
constexpr double Mp3SinkMaxFill = 0.9;
// Seconds of sound a streaming player can hold ahead of its play position; its fill level is its
// buffered time over this.
constexpr double Mp3SinkPlayerCapacitySeconds = 1.0;

class Mp3Sink
{
public:
    virtual ~Mp3Sink() = default;
    // True while a decoder is open.
    virtual bool hasDecoder() = 0;
    // Takes the buffer; false when the stream cannot go on (no decoder, backlog above 1 MiB, a
    // decoding error).
    virtual bool receiveMp3Data(PoTbuf* tbuf) = 0;
    // Converts what the input holds while the player has room; false after a decoding error.
    virtual bool decode() = 0;
    // No more input comes (the stream has ended): decode then converts the last partial block too
    // and takes from the decoder the frames it still holds.
    virtual void endOfStream() = 0;
    // After endOfStream: everything received has reached the player.
    virtual bool finished() = 0;
    // Bytes received and not yet converted.
    virtual u32 pendingBytes() = 0;
    virtual bool preBuffering() = 0;
    // "MP3 Decoder".
    virtual const WChar* sinkName() = 0;
};

// Opens the decoder at once; without the GStreamer elements the sink has no decoder (logged once).
Mp3Sink* NewMp3Sink(PiStreamingSoundPlayer* player);

// Test seam: the pipeline text used by sinks made from now on (null: the standard one).
void SetMp3SinkPipelineForTest(const char* pipeline);
