// The MIDI file reader and the sequencer on small files written here byte by byte, with the
// exact stream of messages a recording synthesiser receives.
#include "SoundDriver/MidiSequence.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

using Bytes = std::vector<u8>;

Bytes Chunk(const char* id, const Bytes& body)
{
    Bytes out(id, id + 4);
    const u32 n = static_cast<u32>(body.size());
    for (int shift : {24, 16, 8, 0})
        out.push_back(static_cast<u8>(n >> shift));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes Header(u16 format, u16 tracks, u16 division)
{
    return Chunk("MThd", {static_cast<u8>(format >> 8), static_cast<u8>(format), static_cast<u8>(tracks >> 8),
                          static_cast<u8>(tracks), static_cast<u8>(division >> 8), static_cast<u8>(division)});
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Format 0, 96 ticks a quarter: a note, its end by running status, a tempo change to 250,000 us,
// a program change, a text event, a system-exclusive message and a channel-volume change.
Bytes FormatZero()
{
    return Cat({Header(0, 1, 96), Chunk("MTrk", {0x00, 0x90, 0x3c, 0x40,        // tick 0: note on
                                                 0x60, 0x3c, 0x00,              // tick 96: running status
                                                 0x00, 0xff, 0x51, 0x03, 0x03, 0xd0, 0x90,  // tempo 250,000
                                                 0x00, 0xc0, 0x05,              // program 5
                                                 0x00, 0xff, 0x01, 0x03, 'a', 'b', 'c',
                                                 0x00, 0xf0, 0x02, 0x7e, 0xf7,
                                                 0x60, 0xb0, 0x07, 0x64,        // tick 192: volume 100
                                                 0x00, 0xff, 0x2f, 0x00})});
}

using Message = std::tuple<double, int, int, int>;

std::vector<Message> Messages(const MidiSequence& s)
{
    std::vector<Message> out;
    for (const MidiEvent& e : s.events)
        out.emplace_back(e.micros, e.status, e.data1, e.data2);
    return out;
}

TEST(MidiFileTest, FormatZeroWithRunningStatusTempoAndMetaEvents)
{
    const Bytes file = FormatZero();
    MidiSequence s;
    std::string error;
    ASSERT_TRUE(ReadMidiFile(file.data(), file.size(), &s, &error)) << error;
    EXPECT_EQ(s.format, 0);
    EXPECT_EQ(s.division, 96);
    // 96 ticks at 500,000 us a quarter, then 96 at 250,000.
    const std::vector<Message> expected = {
        {0, 0x90, 0x3c, 0x40}, {500000, 0x90, 0x3c, 0}, {500000, 0xc0, 5, 0}, {750000, 0xb0, 7, 100}};
    EXPECT_EQ(Messages(s), expected);
    EXPECT_EQ(s.lengthMicros, 750000);
}

TEST(MidiFileTest, FormatOneMergesTracksUnderTheFirstTracksTempoAndSkipsUnknownChunks)
{
    // Track 0 holds the tempo (1 s a quarter); track 1 a note of 384 ticks (two quarters) on
    // channel 2 and a pitch bend; an unknown chunk between them is skipped.
    const Bytes file = Cat({Header(1, 2, 192),
                            Chunk("MTrk", {0x00, 0xff, 0x51, 0x03, 0x0f, 0x42, 0x40, 0x00, 0xff, 0x2f, 0x00}),
                            Chunk("XFIH", {1, 2, 3}),
                            Chunk("MTrk", {0x00, 0x91, 0x40, 0x7f, 0x83, 0x00, 0x81, 0x40, 0x00, 0x60, 0xe1, 0x00,
                                           0x40, 0x00, 0xff, 0x2f, 0x00})});
    MidiSequence s;
    std::string error;
    ASSERT_TRUE(ReadMidiFile(file.data(), file.size(), &s, &error)) << error;
    const std::vector<Message> expected = {
        {0, 0x91, 0x40, 0x7f}, {2000000, 0x81, 0x40, 0}, {2500000, 0xe1, 0, 0x40}};
    EXPECT_EQ(Messages(s), expected);
    EXPECT_EQ(s.lengthMicros, 2500000);
}

TEST(MidiFileTest, DamagedFilesAreRefused)
{
    const Bytes good = FormatZero();
    Bytes longTrack = good;
    longTrack[14 + 7] += 1;  // the track's length runs one byte past the image
    Bytes cutEvent = Cat({Header(0, 1, 96), Chunk("MTrk", {0x00, 0x90, 0x3c})});
    Bytes cutMeta = Cat({Header(0, 1, 96), Chunk("MTrk", {0x00, 0xff, 0x51, 0x03, 0x07})});
    Bytes noStatus = Cat({Header(0, 1, 96), Chunk("MTrk", {0x00, 0x3c, 0x40})});
    Bytes badVlq = Cat({Header(0, 1, 96), Chunk("MTrk", {0x81, 0x81, 0x81, 0x81, 0x00, 0x90, 0x3c, 0x40})});
    Bytes formatTwo = Cat({Header(2, 1, 96), Chunk("MTrk", {0x00, 0xff, 0x2f, 0x00})});
    Bytes missingTrack = Cat({Header(1, 2, 96), Chunk("MTrk", {0x00, 0xff, 0x2f, 0x00})});
    Bytes noHeader(good.begin() + 14, good.end());
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"track past the image", longTrack}, {"event cut off", cutEvent},   {"meta cut off", cutMeta},
        {"no running status", noStatus},     {"five-byte delta", badVlq},   {"format 2", formatTwo},
        {"missing track", missingTrack},     {"no header", noHeader},       {"empty", Bytes()},
    };
    for (const auto& [what, bytes] : cases) {
        MidiSequence s;
        std::string error;
        EXPECT_FALSE(ReadMidiFile(bytes.data(), bytes.size(), &s, &error)) << what;
        EXPECT_FALSE(error.empty()) << what;
        EXPECT_TRUE(s.events.empty()) << what;
    }
}

struct RecordingSynth final : PixMidiSynth
{
    void send(u8 status, u8 data1, u8 data2) override { sent.emplace_back(status, data1, data2); }
    std::vector<std::tuple<int, int, int>> sent;
};

TEST(MidiSequencerTest, EventsGoOutWhenTheirFrameIsReachedAndTheSequenceLoops)
{
    const Bytes file = FormatZero();
    MidiSequence s;
    ASSERT_TRUE(ReadMidiFile(file.data(), file.size(), &s, nullptr));
    RecordingSynth synth;
    MidiSequencer sequencer(&s, &synth, 2);
    // 500,000 us is frame 22,050 at 44,100 Hz; 750,000 us frame 33,075.
    EXPECT_TRUE(sequencer.advance(22049));
    EXPECT_EQ(synth.sent.size(), 1u);
    EXPECT_TRUE(sequencer.advance(1));
    EXPECT_EQ(synth.sent.size(), 3u);
    EXPECT_TRUE(sequencer.advance(11024));
    EXPECT_EQ(synth.sent.size(), 3u);
    // The end of the first pass starts the second at once.
    EXPECT_TRUE(sequencer.advance(1));
    const std::vector<std::tuple<int, int, int>> pass = {
        {0x90, 0x3c, 0x40}, {0x90, 0x3c, 0}, {0xc0, 5, 0}, {0xb0, 7, 100}};
    std::vector<std::tuple<int, int, int>> expected = pass;
    expected.push_back(pass[0]);
    EXPECT_EQ(synth.sent, expected);
    EXPECT_FALSE(sequencer.advance(33075)) << "two passes played";
    EXPECT_TRUE(sequencer.done());
    expected.insert(expected.end(), pass.begin() + 1, pass.end());
    EXPECT_EQ(synth.sent, expected);
    EXPECT_FALSE(sequencer.advance(100));
    EXPECT_EQ(synth.sent.size(), expected.size());
}

}  // namespace
