/*
 * Drives the voice packet receiver and the packet builder against recording sinks and checks what
 * comes out. On the receiving side a packet's sequence decides whether its blocks are played,
 * preceded by concealed ones or counted as late, and the health counters must agree with the
 * sink's log. On the sending side blocks gather in the builder until a fifth one or an explicit
 * send pushes a packet out. The counters and the start jitter live outside the interpreter, so the
 * receiving tests set them up afresh before they count.
 */
#include "ClientHealth/ClientHealthTags.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlFunctions.h"
#include "Tvp/TvpDasp.h"
#include "Voice/VoiceMessageBuilder.h"
#include "Voice/VoiceMessageInterpreter.h"
#include "VoiceTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

namespace {

constexpr u64 Speaker = 77;

// Fields not set here are zero, so a plain header means a single block, no terminal flag and no
// nak. The format's volume travels in units of 8: 100 here reaches the sink as a base volume of
// 800.
TvpVoiceHeader Header(u32 position, bool format = false)
{
    TvpVoiceHeader h{};
    h.opcode = 2;
    h.position = position;
    if (format) {
        h.hasformat = 1;
        h.format[0] = {100, 6, 0};
    }
    return h;
}

class VoiceMessageInterpreterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The counters outlast an interpreter; without the reset a test would also count the
        // packets of the tests before it.
        VoiceHealthReset();
        SetVoiceInterpreterStartJitterForTest(1);
        interpreter = NewVoiceMessageInterpreter(&sink, nullptr, nullptr);
    }
    void TearDown() override
    {
        interpreter->destroy();
        SetVoiceInterpreterStartJitterForTest(0);
    }
    // One block holding its sequence number as its only byte.
    bool send(u32 sequence, bool format = false, bool term = false)
    {
        TvpVoiceHeader h = Header(sequence, format);
        h.isterm = term ? 1 : 0;
        PoTbuf* t = VoiceTbuf({static_cast<u8>(sequence)});
        const bool taken = interpreter->receiveVoicePacket(h, t, Speaker);
        // A refused packet's buffer stays with the caller. A taken one belongs to the interpreter
        // and must not be touched again.
        if (!taken)
            t->deleteMe(TBUF_HERE);
        return taken;
    }
    std::vector<std::string> played() const
    {
        std::vector<std::string> out;
        // The log also holds channel events such as "open 77" and "x"; only received and concealed
        // blocks matter to the callers.
        for (const std::string& e : sink.log)
            if (e[0] == 'r' || e[0] == 'c')
                out.push_back(e);
        return out;
    }

    RecordingMessageSink sink;
    PoxVoiceMessageInterpreter* interpreter = nullptr;
};

TEST_F(VoiceMessageInterpreterTest, SequencesAreConcealedWhenMissingAndDroppedWhenLate)
{
    struct Case
    {
        std::vector<u32> sequences;
        std::vector<std::string> played;
        u64 late;
        u64 immediate;
    };
    // The distance from the expected sequence, modulo 8, decides. After 3, 4 and 6 the expected
    // one is 7, and 4 lies (4 - 7) mod 8 = 5 ahead, so it is late. After 7 the expected one is 0:
    // 2 lies two ahead and plays behind two concealed blocks, while 3 lies three ahead and is
    // dropped.
    const Case cases[] = {
        {{3, 4, 6, 4}, {"r3", "r4", "c", "r6"}, 1, 1},
        {{0, 1, 2, 3}, {"r0", "r1", "r2", "r3"}, 0, 0},
        // Two missing blocks are still concealed; three missing make the block late.
        {{7, 2}, {"r7", "c", "c", "r2"}, 0, 2},
        {{7, 3}, {"r7"}, 1, 0},
        // The sequence wraps at 8.
        {{6, 7, 0, 1}, {"r6", "r7", "r0", "r1"}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.sequences));
        // The interpreter was given the address of sink, so the old one has to go before sink is
        // overwritten. SetUp then makes a new one and clears the counters; the last one is left to
        // the fixture's own TearDown.
        TearDown();
        sink = RecordingMessageSink();
        SetUp();
        bool first = true;
        for (u32 s : c.sequences) {
            // A late block also returns true, because the interpreter has taken its buffer even
            // though it does not play it.
            EXPECT_TRUE(send(s, first));
            first = false;
        }
        EXPECT_EQ(played(), c.played);
        EXPECT_EQ(VoiceHealthValue(VoiceHealthPacketLate), c.late);
        EXPECT_EQ(VoiceHealthValue(VoiceHealthPacketImmediateSilence), c.immediate);
        // Concealed and late blocks do not count as received. The first case plays four entries,
        // one of them concealed, which leaves 3.
        EXPECT_EQ(VoiceHealthValue(VoiceHealthPacketReceive), c.played.size() - c.immediate);
    }
}

TEST_F(VoiceMessageInterpreterTest, PartialBlocksAreFedInSequenceAcrossTheWrap)
{
    TvpVoiceHeader h = Header(7, true);
    // Sizes are given for every block but the last, which takes the remaining bytes: 9 - 3 - 2 =
    // 4. The position names the first block only, so the three blocks are 7, 0 and 1.
    h.partialdatacount = 2;
    h.partialsizes[0] = 3;
    h.partialsizes[1] = 2;
    PoTbuf* t = VoiceTbuf({7, 7, 7, 0, 0, 1, 1, 1, 1});
    ASSERT_TRUE(interpreter->receiveVoicePacket(h, t, Speaker));
    EXPECT_EQ(played(), (std::vector<std::string>{"r7", "r0", "r1"}));
    ASSERT_NE(sink.last, nullptr);
    ASSERT_EQ(sink.last->blocks.size(), 3u);
    EXPECT_EQ(sink.last->blocks[0], (std::vector<u8>{7, 7, 7}));
    EXPECT_EQ(sink.last->blocks[1], (std::vector<u8>{0, 0}));
    EXPECT_EQ(sink.last->blocks[2], (std::vector<u8>{1, 1, 1, 1}));
    // This counter goes by packets, sorted by how many sizes they carry; the receive counter goes
    // by blocks, hence 1 against 3.
    EXPECT_EQ(VoiceHealthValue(VoiceHealthPacketPartial2), 1u);
    EXPECT_EQ(VoiceHealthValue(VoiceHealthPacketReceive), 3u);
}

TEST_F(VoiceMessageInterpreterTest, PartialSizesRunningPastThePacketDropIt)
{
    struct Case
    {
        std::vector<u32> sizes;
        size_t length;
        bool dropped;
    };
    // A packet is dropped when its sizes add up to more than its length: 5 + 5 + 1 = 11 is more
    // than 10. With 4 + 4 the third block gets the 2 bytes left, with 5 + 5 it gets none.
    const Case cases[] = {
        {{200}, 10, true},
        {{5, 5, 1}, 10, true},
        {{255, 255, 255}, 4, true},
        {{4, 4}, 10, false},
        {{5, 5}, 10, false},  // an empty last block is read as empty
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sizes.size());
        VoiceHealthReset();
        TvpVoiceHeader h = Header(0, true);
        h.partialdatacount = static_cast<u32>(c.sizes.size());
        for (size_t k = 0; k < c.sizes.size(); ++k)
            h.partialsizes[k] = c.sizes[k];
        // The cases share one interpreter and each sends sequence 0. Ending the monologue lets the
        // next case start afresh; otherwise, after blocks 0 to 2, a new 0 would lie five ahead of
        // the expected 3 and count as late.
        h.isterm = 1;
        PoTbuf* t = VoiceTbuf(std::vector<u8>(c.length, 9));
        EXPECT_TRUE(interpreter->receiveVoicePacket(h, t, Speaker));
        // A dropped packet counts as late once, however many blocks it announces, and none of them
        // counts as received.
        EXPECT_EQ(VoiceHealthValue(VoiceHealthPacketLate), c.dropped ? 1u : 0u);
        EXPECT_EQ(VoiceHealthValue(VoiceHealthPacketReceive), c.dropped ? 0u : c.sizes.size() + 1);
    }
}

TEST_F(VoiceMessageInterpreterTest, FirstPacketWithoutFormatIsRefusedAndCounted)
{
    TvpVoiceHeader h = Header(0);
    // The nak flag must reach the sink even though the packet itself is refused, so naks is 1
    // while no channel is made.
    h.hasnak = 1;
    PoTbuf* t = VoiceTbuf({1});
    EXPECT_FALSE(interpreter->receiveVoicePacket(h, t, Speaker));
    t->deleteMe(TBUF_HERE);
    EXPECT_EQ(VoiceHealthValue(VoiceHealthPacketNoFormat), 1u);
    EXPECT_EQ(sink.naks, 1);
    EXPECT_TRUE(sink.made.empty());
    // Once the format is known, packets without it play.
    EXPECT_TRUE(send(0, true));
    EXPECT_TRUE(send(1));
    EXPECT_EQ(played(), (std::vector<std::string>{"r0", "r1"}));
    ASSERT_EQ(sink.made.size(), 1u);
    EXPECT_EQ(sink.made[0].format.baseVolume, 800u);
    EXPECT_EQ(sink.made[0].format.soundFormat, 6u);
    // The jitter is the interpreter's own start value from SetUp, not the 0 in the packet's
    // format.
    EXPECT_EQ(sink.made[0].format.jitter, 1u);
}

TEST_F(VoiceMessageInterpreterTest, SilentSpeakerTimesOutAfterThreeConcealedBlocksAndJitterRisesToFour)
{
    sink.buffered = 0.0;  // the player has run dry
    sink.concealResult = 0.0;
    for (u32 round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        sink.log.clear();
        VoiceHealthReset();
        ASSERT_TRUE(send(0, true));
        // With nothing buffered, each of three calls conceals one block and returns 0.02. The
        // fourth conceals no more: it closes the channel, counts a timeout and returns 0.04.
        for (int poll = 0; poll < 3; ++poll)
            EXPECT_NEAR(interpreter->serviceVoice(), 0.02, 1e-12);
        EXPECT_EQ(VoiceHealthValue(VoiceHealthPacketSilence), 3u);
        EXPECT_EQ(VoiceHealthValue(VoiceHealthMonologueTimeout), 0u);
        EXPECT_EQ(interpreter->serviceVoice(), 0.04);
        EXPECT_EQ(VoiceHealthValue(VoiceHealthMonologueTimeout), 1u);
        // Each timeout raises the jitter by one up to 4, so the five rounds end at 2, 3, 4, 4, 4.
        // The channel of a round was opened before its timeout and therefore has the previous
        // value: 1, 2, 3, 4, 4.
        const u32 expected = std::min<u32>(2 + round, 4);
        EXPECT_EQ(interpreter->jitter(), expected);
        EXPECT_EQ(VoiceHealthValue(VoiceHealthReceiveJitter), expected);
        EXPECT_EQ(sink.log, (std::vector<std::string>{"open 77", "r0", "c", "c", "c", "x"}));
        // The next monologue's players buffer for the raised jitter.
        EXPECT_EQ(sink.made.back().format.jitter, round == 0 ? 1u : std::min<u32>(1 + round, 4));
    }
}

TEST_F(VoiceMessageInterpreterTest, TerminalPacketClosesTheChannelAndFormatChangeRestartsIt)
{
    EXPECT_TRUE(send(0, true));
    // The terminal packet still carries a block of its own, which belongs to the monologue it
    // ends.
    EXPECT_TRUE(send(1, false, true));
    EXPECT_EQ(VoiceHealthValue(VoiceHealthMonologueTerm), 1u);
    EXPECT_EQ(sink.closed, 1);
    // The record keeps its format: the next monologue needs none.
    EXPECT_TRUE(send(2));
    EXPECT_EQ(sink.made.size(), 2u);
    TvpVoiceHeader h = Header(3, true);
    // A format that differs from the remembered one closes the running channel and opens another,
    // so this packet accounts for the second close and the third start. The volume becomes 50 * 8
    // = 400.
    h.format[0].baseVolume = 50;
    PoTbuf* t = VoiceTbuf({3});
    EXPECT_TRUE(interpreter->receiveVoicePacket(h, t, Speaker));
    EXPECT_EQ(sink.closed, 2);
    ASSERT_EQ(sink.made.size(), 3u);
    EXPECT_EQ(sink.made[2].format.baseVolume, 400u);
    EXPECT_EQ(VoiceHealthValue(VoiceHealthMonologueStart), 3u);
}

TEST_F(VoiceMessageInterpreterTest, HealthCountersAreWrittenByName)
{
    // The same sequences as the first case above: three blocks received, one concealed and one
    // late, with the monologue still open at the end.
    send(3, true);
    send(4);
    send(6);
    send(4);
    PoXmlElement* sample = NewXmlElement();
    sample->setTag(u"vr");
    PoXmlElement* group = AddComplexSubElement(sample, ClientHealthChannelNameVoice.chars());
    const StringId* tags[] = {
        &ClientHealthDataVoiceMonologueStart,        &ClientHealthDataVoiceMonologueTerm,
        &ClientHealthDataVoiceMonologueTimeout,      &ClientHealthDataVoicePacketReceive,
        &ClientHealthDataVoicePacketSilence,         &ClientHealthDataVoicePacketImmediateSilence,
        &ClientHealthDataVoicePacketLate,            &ClientHealthDataVoicePacketNoFormat,
        &ClientHealthDataVoicePacketPartial0,        &ClientHealthDataVoicePacketPartial1,
        &ClientHealthDataVoicePacketPartial2,        &ClientHealthDataVoicePacketPartial3,
        &ClientHealthDataVoiceReceiveJitter,         &ClientHealthDataVoiceHasSse,
    };
    for (const StringId* tag : tags)
        AddComplexSubElement(group, tag->chars());
    // An item that already holds a value keeps it.
    SetXmlValueAtPath(group, ClientHealthDataVoicePacketNoFormat.chars(), u"preset");
    VoiceMessageInterpreterClientHealth().fill(sample);
    std::map<std::u16string, std::u16string> values;
    // Elements without a value, or with a null string, are entered as empty, so that an item left
    // unfilled shows up as a mismatch and not as a crash.
    for (PoXmlElement* c = group->firstChild(); c != nullptr; c = c->nextSibling())
        values[c->tag()] = c->value() != nullptr && c->value()->stringValue() ? c->value()->stringValue() : u"";
    // As many as there are tags in the list: fill has put values into the items present and added
    // no others.
    EXPECT_EQ(values.size(), 14u);
    EXPECT_EQ(values[u"ms"], u"1");
    EXPECT_EQ(values[u"me"], u"0");
    EXPECT_EQ(values[u"pr"], u"3");
    EXPECT_EQ(values[u"pis"], u"1");
    EXPECT_EQ(values[u"pl"], u"1");
    EXPECT_EQ(values[u"pnf"], u"preset");
    // All four packets carried a single block. The late one is counted here too, although it is
    // not in "pr".
    EXPECT_EQ(values[u"pp0"], u"4");
    EXPECT_EQ(values[u"rj"], u"0");
    EXPECT_EQ(values[u"sse"], u"1");
    sample->deleteMe();
}

// Records a packet before deciding on it, so refused ones are seen too. Accepting means taking
// over the buffer, which is why it is deleted here; when false is returned it stays with the
// builder.
struct RecordingPacketSink final : PixVoicePacketSink
{
    bool sendVoicePacket(TvpVoiceHeader& header, PoTbuf* tbuf, u64 doid) override
    {
        headers.push_back(header);
        payloads.push_back(VoiceBytes(tbuf));
        doids.push_back(doid);
        if (!accept)
            return false;
        tbuf->deleteMe(TBUF_HERE);
        return true;
    }
    std::vector<TvpVoiceHeader> headers;
    std::vector<std::vector<u8>> payloads;
    std::vector<u64> doids;
    bool accept = true;
};

TEST(VoiceMessageBuilderTest, FourBlocksGoOutBeforeAFifthIsAdded)
{
    RecordingPacketSink target;
    VoiceMessageBuilder builder;
    builder.setFormat(100, 6, 2);
    // Four blocks of 3, 4, 5 and 6 bytes fill a packet, but it stays pending until the next block
    // needs room.
    for (u8 k = 0; k < 4; ++k)
        builder.addBlock(VoiceTbuf(std::vector<u8>(3u + k, k)), &target, 5);
    EXPECT_TRUE(target.headers.empty());
    builder.addBlock(VoiceTbuf({4, 4}), &target, 5);
    ASSERT_EQ(target.headers.size(), 1u);
    const TvpVoiceHeader& h = target.headers[0];
    EXPECT_EQ(h.opcode, 2u);
    EXPECT_EQ(h.position, 0u);
    // Three sizes describe four blocks; the last one's 6 bytes follow from the payload length, 18
    // - 3 - 4 - 5.
    EXPECT_EQ(h.partialdatacount, 3u);
    EXPECT_EQ(h.partialsizes[0], 3u);
    EXPECT_EQ(h.partialsizes[1], 4u);
    EXPECT_EQ(h.partialsizes[2], 5u);
    EXPECT_EQ(target.payloads[0], (std::vector<u8>{0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3}));
    EXPECT_EQ(target.doids[0], 5u);
    // The next packet starts at sequence 4 and is terminal.
    builder.markTerminal();
    builder.send(&target, 5);
    ASSERT_EQ(target.headers.size(), 2u);
    EXPECT_EQ(target.headers[1].position, 4u);
    EXPECT_EQ(target.headers[1].isterm, 1u);
    EXPECT_EQ(target.headers[1].partialdatacount, 0u);
    EXPECT_EQ(builder.nextSequence(), 5u);
    // The terminal flag holds for one packet and is cleared after sending, whereas the format
    // stays for the packets after it.
    EXPECT_EQ(builder.header().isterm, 0u);
    EXPECT_EQ(builder.header().hasformat, 1u);
}

TEST(VoiceMessageBuilderTest, PacketBytesFollowTheHeaderFieldWidths)
{
    // sessionId 0, opcode 2; hasformat 1, hasnak 0, isterm 1, partialdatacount 2, position 5;
    // baseVolume 100 / 8 = 12 (10 bits), soundFormat 6 (3 bits), jitter 2 (3 bits); sizes 80, 80.
    RecordingPacketSink target;
    VoiceMessageBuilder builder;
    // The fifth block pushes out the first four and stays pending. With the two added below, the
    // second packet holds three blocks and so carries two sizes.
    for (int k = 0; k < 5; ++k)
        builder.addBlock(VoiceTbuf({1}), &target, 1);  // the first packet takes positions 0 to 3
    builder.addBlock(VoiceTbuf({2}), &target, 1);
    builder.addBlock(VoiceTbuf({3}), &target, 1);
    builder.setFormat(100, 6, 2);
    builder.markTerminal();
    builder.send(&target, 1);
    ASSERT_EQ(target.headers.size(), 2u);
    TvpVoiceHeader h = target.headers[1];
    EXPECT_EQ(h.position, 4u);
    // Position and sizes are replaced in a copy of the header to give recognisable bits; the
    // blocks really sent were one byte each.
    h.position = 5;
    h.partialsizes[0] = 80;
    h.partialsizes[1] = 80;
    u8 wire[16];
    const unsigned n = TvpVoiceHeaderMarshal(h, wire, sizeof wire);
    std::string hex;
    for (unsigned k = 0; k < n; ++k) {
        // Two hex digits, the space and the terminating zero.
        char b[4];
        std::snprintf(b, sizeof b, "%02X ", wire[k]);
        hex += b;
    }
    // B5 is 1 0 1 10 101: format, no nak, terminal, two sizes, position 5. 03 32 is 0000001100 110
    // 010: volume 12, sound format 6, jitter 2. Each 50 is a size of 80.
    EXPECT_EQ(hex, "00 00 00 02 B5 03 32 50 50 ");
}

TEST(VoiceMessageBuilderTest, RefusedPacketIsReleasedByTheBuilder)
{
    RecordingPacketSink target;
    target.accept = false;
    VoiceMessageBuilder builder;
    builder.addBlock(VoiceTbuf({1, 2}), &target, 1);
    builder.send(&target, 1);
    EXPECT_EQ(target.headers.size(), 1u);
    // A refused packet is not kept for another try.
    EXPECT_FALSE(builder.hasPending());
}

}  // namespace
