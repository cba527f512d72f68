// Standard MIDI Files (formats 0 and 1) read into one time-ordered stream of channel messages,
// and the sequencer that plays such a stream on a synthesiser.
//
// The reader walks the "MThd" header and the "MTrk" chunks (other chunks are skipped), reads
// variable-length delta times and running status, keeps channel messages and the tempo meta event
// (FF 51), and skips the other meta events and system-exclusive messages. Events of all tracks
// are merged by tick, those of a lower track first at equal ticks. Each event's time in
// microseconds follows from the tempo map: 500,000 us per quarter note until the first tempo
// event; with an SMPTE division (high bit set) a tick lasts 1,000,000 / (frames per second x
// ticks per frame) us. A chunk or a track whose length runs past the image, or an event cut off
// by the end of its track, refuses the file.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <string>
#include <vector>

struct MidiEvent
{
    u64 tick = 0;
    // Microseconds from the start of the sequence.
    double micros = 0;
    // A channel message: status 0x80..0xEF and one or two data bytes (data2 0 when unused).
    u8 status = 0;
    u8 data1 = 0;
    u8 data2 = 0;
};

struct MidiSequence
{
    u16 format = 0;
    u16 tracks = 0;
    u16 division = 0;
    std::vector<MidiEvent> events;
    // Microseconds up to the last event of any track (end-of-track included).
    double lengthMicros = 0;
};

// False with the reason in *error when the image is no readable MIDI file.
bool ReadMidiFile(const u8* image, size_t length, MidiSequence* sequence, std::string* error);

// What the sequencer plays on: short channel messages.
class PixMidiSynth
{
public:
    virtual void send(u8 status, u8 data1, u8 data2) = 0;

protected:
    ~PixMidiSynth() = default;
};

// Plays a sequence in frames of the output rate: each advance sends the events due within the
// frames, in order; at the end it starts again while loops remain (loop count 0: for ever).
class MidiSequencer
{
public:
    MidiSequencer(const MidiSequence* sequence, PixMidiSynth* synth, u32 loopCount, u32 frameRate = 44100)
        : sequence_(sequence), synth_(synth), loopsLeft_(loopCount), forever_(loopCount == 0), rate_(frameRate)
    {
    }
    // Moves the play position by frames; false once the sequence has ended.
    bool advance(u32 frames);
    bool done() const { return done_; }

private:
    const MidiSequence* sequence_;
    PixMidiSynth* synth_;
    u32 loopsLeft_;
    bool forever_;
    u32 rate_;
    size_t next_ = 0;
    // Frames played since the start of the current pass.
    u64 frame_ = 0;
    bool done_ = false;
};
