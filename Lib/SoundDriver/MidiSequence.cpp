/*
 * Reads a format 0 or 1 MIDI file into one list of channel events with times in microseconds, and
 * plays such a list by counting frames. ReadMidiFile takes the chunks apart and ReadTrack collects
 * a track's events in ticks; after a merge by tick the tempo events turn ticks into times and are
 * dropped. MidiSequencer::advance then sends the events that have come due to the synthesiser,
 * pass after pass while loops remain.
 */
#include "SoundDriver/MidiSequence.h"

#include <algorithm>

namespace {

constexpr double DefaultTempo = 500000;

class Reader
{
public:
    Reader(const u8* p, size_t n) : p_(p), n_(n) {}
    // byte, be and skip do not check the end themselves, so left has to be asked first. As long as
    // that holds, at_ stays within n_ and the subtraction cannot wrap.
    bool left(size_t count) const { return n_ - at_ >= count; }
    size_t position() const { return at_; }
    u8 byte() { return p_[at_++]; }
    u32 be(int bytes)
    {
        u32 v = 0;
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | p_[at_++];
        return v;
    }
    void skip(size_t count) { at_ += count; }
    // A variable-length quantity of at most four bytes.
    bool vlq(u32* out)
    {
        u32 v = 0;
        for (int i = 0; i < 4; ++i) {
            if (!left(1))
                return false;
            const u8 b = byte();
            // Seven bits a byte, high part first: 0x81 0x48 gives 1 x 128 + 72 = 200.
            v = (v << 7) | (b & 0x7f);
            if ((b & 0x80) == 0) {
                *out = v;
                return true;
            }
        }
        // The fourth byte still had its top bit set.
        return false;
    }

private:
    const u8* p_;
    size_t n_;
    size_t at_ = 0;
};

struct Timed
{
    MidiEvent event;
    // Tempo events carry their tempo; channel events 0.
    u32 tempo = 0;
    u32 track = 0;
    u64 order = 0;
};

bool Fail(std::string* error, const char* why)
{
    if (error != nullptr)
        *error = why;
    return false;
}

bool ReadTrack(const u8* data, size_t length, u32 track, std::vector<Timed>* out, u64* lastTick, std::string* error)
{
    Reader r(data, length);
    u64 tick = 0;
    u8 status = 0;
    u64 order = 0;
    while (r.left(1)) {
        u32 delta = 0;
        if (!r.vlq(&delta))
            return Fail(error, "delta time cut off");
        tick += delta;
        if (!r.left(1))
            return Fail(error, "event cut off");
        u8 b = r.byte();
        if (b == 0xff) {
            u32 size = 0;
            if (!r.left(1))
                return Fail(error, "meta event cut off");
            const u8 type = r.byte();
            if (!r.vlq(&size) || !r.left(size))
                return Fail(error, "meta event cut off");
            if (type == 0x51 && size == 3) {
                Timed t;
                t.event.tick = tick;
                t.tempo = r.be(3);
                t.track = track;
                t.order = order++;
                out->push_back(t);
            } else {
                r.skip(size);
            }
            // End of track: whatever follows it in the chunk is ignored.
            if (type == 0x2f)
                break;
            continue;
        }
        if (b == 0xf0 || b == 0xf7) {
            u32 size = 0;
            if (!r.vlq(&size) || !r.left(size))
                return Fail(error, "system-exclusive message cut off");
            r.skip(size);
            continue;
        }
        const bool running = (b & 0x80) == 0;
        if (!running)
            status = b;
        else if (status == 0)
            return Fail(error, "running status without a status");
        if (status >= 0xf0)
            return Fail(error, "unknown system message");
        const int kind = status >> 4;
        const int dataBytes = kind == 0xc || kind == 0xd ? 1 : 2;
        Timed t;
        t.event.tick = tick;
        t.event.status = status;
        t.track = track;
        t.order = order++;
        // With running status b already is the first data byte, so a note-on needs one more byte
        // and a program change none.
        int needed = running ? dataBytes - 1 : dataBytes;
        if (!r.left(static_cast<size_t>(needed)))
            return Fail(error, "channel message cut off");
        t.event.data1 = running ? b : r.byte();
        if (dataBytes == 2)
            t.event.data2 = r.byte();
        if ((t.event.data1 | t.event.data2) & 0x80)
            return Fail(error, "data byte out of range");
        out->push_back(t);
    }
    *lastTick = std::max(*lastTick, tick);
    return true;
}

}  // namespace

bool ReadMidiFile(const u8* image, size_t length, MidiSequence* sequence, std::string* error)
{
    *sequence = MidiSequence();
    if (image == nullptr)
        return Fail(error, "no image");
    Reader r(image, length);
    if (!r.left(14) || r.be(4) != 0x4d546864)
        return Fail(error, "no MThd header");
    const u32 headerLength = r.be(4);
    if (headerLength < 6 || !r.left(headerLength))
        return Fail(error, "header chunk runs past the image");
    sequence->format = static_cast<u16>(r.be(2));
    sequence->tracks = static_cast<u16>(r.be(2));
    sequence->division = static_cast<u16>(r.be(2));
    r.skip(headerLength - 6);
    if (sequence->format > 1)
        return Fail(error, "only formats 0 and 1 are played");
    if (sequence->division == 0)
        return Fail(error, "division 0");
    std::vector<Timed> timed;
    u64 lastTick = 0;
    u32 found = 0;
    while (found < sequence->tracks && r.left(8)) {
        const u32 id = r.be(4);
        const u32 size = r.be(4);
        if (!r.left(size))
            return Fail(error, "chunk runs past the image");
        // The chunk is stepped over first and ReadTrack gets a reader of just its bytes, so a
        // damaged track cannot read into the next chunk.
        const size_t start = r.position();
        r.skip(size);
        if (id != 0x4d54726b)
            continue;
        if (!ReadTrack(image + start, size, found, &timed, &lastTick, error))
            return false;
        ++found;
    }
    if (found < sequence->tracks)
        return Fail(error, "fewer tracks than the header names");
    // At equal ticks the lower track comes first, and the stable sort keeps the order within a
    // track.
    std::stable_sort(timed.begin(), timed.end(), [](const Timed& a, const Timed& b) {
        if (a.event.tick != b.event.tick)
            return a.event.tick < b.event.tick;
        return a.track < b.track;
    });
    // Ticks to microseconds along the tempo map.
    const bool smpte = (sequence->division & 0x8000) != 0;
    // The high byte is a negative frame rate: 0xE728 gives 256 - 231 = 25 frames of 40 ticks, so a
    // tick lasts 1e6 / 1000 = 1000 microseconds. Tempo events do not change this.
    const double smpteTick =
        smpte ? 1e6 / (static_cast<double>(256 - (sequence->division >> 8)) * (sequence->division & 0xff)) : 0;
    double tempo = DefaultTempo;
    u64 tick = 0;
    double micros = 0;
    auto advanceTo = [&](u64 to) {
        // At the default tempo and a division of 480 a tick is 500000 / 480, about 1041.7
        // microseconds. The sort keeps to from falling below tick, which the unsigned difference
        // needs.
        const double perTick = smpte ? smpteTick : tempo / sequence->division;
        micros += static_cast<double>(to - tick) * perTick;
        tick = to;
    };
    for (Timed& t : timed) {
        advanceTo(t.event.tick);
        t.event.micros = micros;
        if (t.event.status == 0) {
            // A tempo of 0 would put the ticks after it at one moment, so the previous tempo
            // stays.
            if (t.tempo > 0)
                tempo = t.tempo;
            continue;
        }
        sequence->events.push_back(t.event);
    }
    // Runs on to the latest tick of the tracks, so a rest after the last note belongs to the
    // length.
    advanceTo(lastTick);
    sequence->lengthMicros = micros;
    return true;
}

bool MidiSequencer::advance(u32 frames)
{
    if (done_ || sequence_ == nullptr)
        return false;
    frame_ += frames;
    for (;;) {
        // Computed from the whole frame count each time, so rounding does not add up over calls.
        const double now = static_cast<double>(frame_) * 1e6 / rate_;
        const std::vector<MidiEvent>& events = sequence_->events;
        while (next_ < events.size() && events[next_].micros <= now) {
            const MidiEvent& e = events[next_++];
            synth_->send(e.status, e.data1, e.data2);
        }
        if (next_ < events.size() || now < sequence_->lengthMicros)
            return true;
        // The end of a pass: again while loops remain, the frames past the end counting on.
        if (!forever_ && --loopsLeft_ == 0) {
            done_ = true;
            return false;
        }
        const u64 passFrames = static_cast<u64>(sequence_->lengthMicros * rate_ / 1e6);
        // A pass shorter than one frame would take nothing off frame_, and endless looping would
        // not leave this loop.
        if (passFrames == 0) {
            done_ = true;
            return false;
        }
        frame_ -= passFrames;
        next_ = 0;
    }
}
