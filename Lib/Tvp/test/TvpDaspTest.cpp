/*
 * Checks the Tvp wire records in three forms: packed bytes, decoded fields and printed text. Small
 * helpers turn a record into a byte vector and back, sample builders supply records whose packed
 * values are easy to trace, and a separate bit packer gives expected bytes that do not come from
 * the encoder under test. Fixed byte strings pin the layout, round trips pin the scaling, and cut
 * or altered records pin what the decoders refuse. Buffers are decoded into a counting sink, which
 * shows whether a receiver was reached. The log is captured around refusals, since the logged line
 * tells which check refused.
 */
#include "Tvp/TvpDasp.h"
#include "Tvp/TvpDoidTable.h"

#include "TestLogCapture.h"
#include "Tbuf/PoTbuf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<u8>;

// The parameter list picks the overload that writes into a caller's buffer;
// TvpConnectionDanimMarshal, for one, also has a form that takes the record alone and returns a
// pointer.
template <class R>
using MarshalFn = unsigned (*)(const R&, void*, unsigned);
template <class R>
using DemarshalFn = Result (*)(const void*, unsigned, R*, unsigned*);

// Encodes into a stack buffer and keeps just the bytes the encoder reports. A refused record
// reports 0 and so comes back as an empty vector.
template <class R>
Bytes Marshal(MarshalFn<R> fn, const R& r)
{
    u8 buffer[1400];
    const unsigned n = fn(r, buffer, sizeof buffer);
    return Bytes(buffer, buffer + n);
}

std::string Hex(const Bytes& b)
{
    std::string s;
    // Room for a space, two digits and the terminator.
    char part[4];
    for (u8 v : b) {
        // The separator goes before each byte but the first, so the expected strings have no blank
        // at either end.
        std::snprintf(part, sizeof part, s.empty() ? "%02X" : " %02X", v);
        s += part;
    }
    return s;
}

// Widens char by char into UTF-16 units, which is right for ASCII text only.
std::u16string Wide(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

// Decodes from an exact heap copy of the bytes, so that the address sanitizer sees any read past
// them.
template <class R>
Result Demarshal(DemarshalFn<R> fn, const Bytes& bytes, R* out, unsigned* consumed)
{
    std::vector<u8> copy(bytes);
    return fn(copy.data(), static_cast<unsigned>(copy.size()), out, consumed);
}

// Every cut of a record is refused with the runtime's bounds line, reading nothing past the cut.
template <class R>
void ExpectEveryCutRefused(DemarshalFn<R> fn, const Bytes& bytes, const char* what)
{
    // Starts at 0, so the empty input is tried too, and stops one byte short of the whole record:
    // an 11-byte binding is cut at 0 to 10.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        // A fresh capture for each cut, so that a bounds line from an earlier cut cannot satisfy
        // this one.
        TestLogCapture log(u"Tvp");
        Bytes part(bytes.begin(), bytes.begin() + cut);
        R r{};
        unsigned consumed = 0;
        EXPECT_EQ(Demarshal(fn, part, &r, &consumed), Error) << what << " cut at " << cut;
        bool bounds = false;
        // rfind with position 0 is a starts-with test; what follows the prefix is left open.
        for (const TestLogCapture::Line& l : log.lines)
            bounds = bounds || l.message.rfind(u"daspc: 0x", 0) == 0;
        EXPECT_TRUE(bounds) << what << " cut at " << cut;
    }
}

StringIdLeaky Text(const char16_t* s)
{
    return StringIdToStringIdLeaky(GetStringId(s));
}

// An independent big-endian bit packer for expected bytes.
class BitPacker
{
public:
    // Writes the low bits of value, highest first, opening a new zero byte whenever the last one
    // is full. For example put(2, 5) and put(0, 3) make 00010 000, the byte 0x10.
    void put(u64 value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            if (bit_ % 8 == 0)
                bytes.push_back(0);
            // Shifting a 64-bit value by 64 or more is undefined, so higher positions count as
            // zero bits. That lets StatsWithCounts write a run of 103 zeros in one call.
            if (i < 64 && ((value >> i) & 1))
                bytes.back() |= static_cast<u8>(0x80 >> (bit_ % 8));
            ++bit_;
        }
    }
    // Fills the current byte with zero bits; at a byte boundary it adds nothing.
    void align()
    {
        while (bit_ % 8 != 0)
            put(0, 1);
    }
    Bytes bytes;

private:
    // Bits written so far; modulo 8 it gives the next free position in the last byte, counted from
    // the top.
    int bit_ = 0;
};

// Rounds half up, for values that are not negative: 12345.6789 s in milliseconds is 12345678.9 and
// gives 12345679.
u64 Round(double v)
{
    return static_cast<u64>(v + 0.5);
}

// An ack with one or two entries per list, so that counts and entries both show in the bytes. Hold
// time 1.5 packs to 1500 (05 DC), while 65.535 and view weight 128 reach the top of their 16-bit
// fields. The camera position stays 0, which packs to the bare offset 7,000,000 (6A CF C0).
TvpVduAck SampleAck()
{
    TvpVduAck a{};
    a.sessionId.sessionId = 0x1234;
    a.opcode = 0x0102;
    a.firstHoldTime = 1.5;
    a.lastHoldTime = 65.535;
    a.ackCount = 1;
    a.ackArray[0] = {0xABCD, 7};
    a.resendCount = 1;
    a.resend[0] = {0x3FFE, 0xDEADBEEF};
    a.connectionCount = 2;
    a.connectionArray[0] = 0x0101;
    a.connectionArray[1] = 0x0202;
    a.viewWeight = 128.0;
    a.bandwidthLimit = 0x1234;
    a.cameraFront = {1.0, 0.0, -1.0};
    return a;
}

// Code 17 selects the stats arm. The time does not fall on a whole millisecond, so rounding shows,
// and the second entries sit at the upper ends of their fields: host and port 65535, index 31 in 5
// bits, distance 1000 packing to 65535.
TvpConnectionDanim SampleStats()
{
    TvpConnectionDanim d{};
    d.code = 17;
    TvpConnectionStats& s = d.stats;
    s.time = 12345.6789;
    s.timeMultiplier = 1.0;
    s.minimumRtt = 0.031;
    s.rttEstimate = 0.25;
    s.rttVariance = 0.1;
    s.lossRate = 0.5;
    s.layer = 3;
    s.adjacentSectorCount = 2;
    s.adjacentSectorArray[0] = {7, 200.0};
    s.adjacentSectorArray[1] = {65535, 1000.0};
    s.numCarriedAndHiddenByPilot = 9;
    s.adjacentSectorAddrCount = 2;
    s.adjacentSectorAddrArray[0] = {1, 0x0100007F, 8080};
    s.adjacentSectorAddrArray[1] = {31, 0x04030201, 65535};
    s.desiredBandwidth = 20000;
    return d;
}

}  // namespace

// The expected strings are written out by hand, because a layout mistake made alike in encoder and
// decoder would pass a round trip.
TEST(TvpDaspTest, GoldenBytes)
{
    TvpSessionId session{0x1234};
    EXPECT_EQ(Hex(Marshal(TvpSessionIdMarshal, session)), "12 34");

    // Hold times in milliseconds; positions + 7,000,000 in 24 bits; front (c + 1) x 32767.5;
    // one ack, one resend, two connections; view weight 128 x 511.9921875; bandwidth 15 bits.
    EXPECT_EQ(Hex(Marshal(TvpVduAckMarshal, SampleAck())),
              "12 34 01 02 05 DC FF FF "
              "6A CF C0 6A CF C0 6A CF C0 "
              "FF FF 80 00 00 00 "
              "02 AB CD 07 "
              "02 3F FE DE AD BE EF "
              "10 01 01 02 02 "
              "FF FF 24 68");

    TvpDigestDanim digest{};
    digest.startDoid = 0x0102;
    digest.step12 = 0xABC;
    EXPECT_EQ(Hex(Marshal(TvpDigestDanimMarshal, digest)), "01 02 AB C0 00");
    // The count takes 6 bits after the 12 of step12: 8 is 001000, which completes the C2 byte and
    // leaves two bits in the next. Zero bits then pad to a byte boundary before the digests, 3
    // bits each, so 0 to 7 become 05 39 77.
    digest.numDigests = 8;
    for (u32 i = 0; i < 8; ++i)
        digest.digests[i] = i;
    EXPECT_EQ(Hex(Marshal(TvpDigestDanimMarshal, digest)), "01 02 AB C2 00 05 39 77");
    // A ninth digest no longer fits the three full bytes: 7 is 111 and opens a byte of its own,
    // E0. The count, now 001001, turns the byte before the digests into 40.
    digest.numDigests = 9;
    digest.digests[8] = 7;
    EXPECT_EQ(Hex(Marshal(TvpDigestDanimMarshal, digest)), "01 02 AB C2 40 05 39 77 E0");

    // The fifth byte holds the format flag, the nak flag, a 3-bit count and a 3-bit position: 0 1
    // 010 101 is 55. The partial sizes follow with one byte each.
    TvpVoiceHeader voice{};
    voice.sessionId.sessionId = 0x1234;
    voice.opcode = 5;
    voice.hasnak = 1;
    voice.partialdatacount = 2;
    voice.position = 5;
    voice.partialsizes[0] = 0x11;
    voice.partialsizes[1] = 0x22;
    EXPECT_EQ(Hex(Marshal(TvpVoiceHeaderMarshal, voice)), "12 34 00 05 55 11 22");
    // With the format flag set the fifth byte is 1 0 000 011, or 83, and a 16-bit format follows
    // it: 10 bits, 3 bits and 3 bits, here 1111111111 101 010, or FF EA.
    TvpVoiceHeader formatted{};
    formatted.sessionId.sessionId = 0x1234;
    formatted.opcode = 5;
    formatted.hasformat = 1;
    formatted.partialdatacount = 0;
    formatted.position = 3;
    formatted.format[0] = {0x3FF, 5, 2};
    EXPECT_EQ(Hex(Marshal(TvpVoiceHeaderMarshal, formatted)), "12 34 00 05 83 FF EA");

    // Length 2 in the top six bits after the code, 'a' and 'b' in 7 bits each, padded.
    TvpConnectionDanim redirect{};
    redirect.code = 16;
    redirect.redirect.hostname = Text(u"ab");
    redirect.redirect.ipAddr = 0x0100000A;  // 10.0.0.1 in network order
    // The port is a number and goes out high byte first, while the address goes out in the byte
    // order it already has in memory.
    redirect.redirect.tcpPort = 0x1F90;
    EXPECT_EQ(Hex(Marshal(TvpConnectionDanimMarshal, redirect)), "10 0B 0E 20 0A 00 00 01 1F 90");

    // A code that selects neither arm is encoded as the code byte alone. The decoder does not take
    // such a record; RejectedRecords feeds it the same byte.
    TvpConnectionDanim other{};
    other.code = 5;
    EXPECT_EQ(Hex(Marshal(TvpConnectionDanimMarshal, other)), "05");

    // Number 300 is 2 x 128 + 44, so its halves travel as 0x82 and 0x2C. The top bit of the first
    // byte marks the binding, and the second byte is the selector of the nested arm.
    TvpDoidTableDasp binding{};
    binding.code = 0x80 | (300 >> 7);
    binding.arm.code = 300 & 0x7F;
    binding.arm.mapping = {5, 1};
    EXPECT_EQ(Hex(Marshal(TvpDoidTableDaspMarshal, binding)), "82 2C 00 00 00 00 00 00 00 05 80");
    // The table writes its announcements through a function of its own, so its 11 bytes must match
    // what the record's encoder produces, or the peer's decoder would read something else.
    u8 announced[TvpDoidAnnouncementSize];
    TvpDoidTable::announcement(300, 5, 1, announced);
    EXPECT_EQ(Hex(Bytes(announced, announced + sizeof announced)), "82 2C 00 00 00 00 00 00 00 05 80");

    // The arm on its own is 10 bytes, as it lacks the leading code byte of the binding.
    TvpDoidTableDaspArm arm{};
    arm.code = 0;
    arm.mapping = {0x0102030405060708ull, 0};
    EXPECT_EQ(Hex(Marshal(TvpDoidTableDaspArmMarshal, arm)), "00 01 02 03 04 05 06 07 08 00");

    TvpInvisibleDasp invisible{0x3FFE};
    EXPECT_EQ(Hex(Marshal(TvpInvisibleDaspMarshal, invisible)), "3F FE");
}

// The stats arm against a packer of the test's own, with the factors and roundings written out.
TEST(TvpDaspTest, StatsArmScaledFields)
{
    const TvpConnectionDanim d = SampleStats();
    const TvpConnectionStats& s = d.stats;
    BitPacker p;
    p.put(17, 8);
    p.put(Round(s.time * 1000), 42);
    p.put(Round(s.timeMultiplier * 10), 5);
    p.put(Round(s.minimumRtt * 1000), 12);
    p.put(Round(s.rttEstimate * 1000), 12);
    p.put(Round(s.rttVariance * 1000), 8);
    // The factor is 63999.0234375, so a loss rate of 0.5 scales to 31999.51 and is sent as 32000.
    p.put(Round(s.lossRate * (65535 / 1.024)), 16);
    p.put(s.layer, 8);
    p.put(2, 5);
    // Up to here 116 bits are written; 4 more reach byte 15, where the sector entries start on a
    // boundary.
    p.put(0, 4);
    for (int i = 0; i < 2; ++i) {
        p.put(s.adjacentSectorArray[i].host, 16);
        // Distance 200 becomes 13107 and 1000 becomes 65535, the largest value of the field.
        p.put(Round(s.adjacentSectorArray[i].distance * 65.535), 16);
    }
    p.put(s.numCarriedAndHiddenByPilot, 16);
    p.put(2, 5);
    p.put(0, 3);
    for (int i = 0; i < 2; ++i) {
        const TvpAdjacentSectorAddr& a = s.adjacentSectorAddrArray[i];
        p.put(a.arrayIndex, 5);
        // The address is held in network order, so its bytes are read as they lie in memory and
        // joined first byte highest; the packer then puts them out in that same order.
        const u8* ip = reinterpret_cast<const u8*>(&a.ipAddr);
        p.put((u64{ip[0]} << 24) | (ip[1] << 16) | (ip[2] << 8) | ip[3], 32);
        p.put(a.tcpPort, 16);
    }
    // Each address entry is 53 bits, so the padding needed depends on the number of entries: two
    // make 106 bits and need 6 more.
    p.align();
    p.put(s.desiredBandwidth, 15);
    // The 15-bit bandwidth sits in the upper bits of its two bytes with one zero bit below it.
    p.put(0, 1);
    const Bytes bytes = Marshal(TvpConnectionDanimMarshal, d);
    EXPECT_EQ(Hex(bytes), Hex(p.bytes));
    // 8 + 112 bits, 2 x 32, 24, 2 x 53 and 6 pad bits, 16.
    EXPECT_EQ(bytes.size(), 1u + 14u + 8u + 3u + 14u + 2u);

    // Decoding divides by the factors.
    TvpConnectionDanim back{};
    unsigned consumed = 0;
    ASSERT_EQ(Demarshal(TvpConnectionDanimDemarshal, bytes, &back, &consumed), Ok);
    EXPECT_EQ(consumed, bytes.size());
    const TvpConnectionStats& b = back.stats;
    // The decoded doubles are compared exactly, so the expected values repeat the decoder's
    // division of the rounded integer. Fields that fall on a whole step, such as 0.031 as 31 /
    // 1000, return the value set; the time and the loss rate return the nearest step instead.
    EXPECT_EQ(b.time, 12345679 / 1000.0);
    EXPECT_EQ(b.timeMultiplier, 1.0);
    EXPECT_EQ(b.minimumRtt, 0.031);
    EXPECT_EQ(b.rttEstimate, 0.25);
    EXPECT_EQ(b.rttVariance, 0.1);
    EXPECT_EQ(b.lossRate, 32000 / 63999.0234375);
    EXPECT_EQ(b.adjacentSectorArray[0].distance, 13107 / 65.535);
    EXPECT_EQ(b.adjacentSectorArray[1].distance, 65535 / 65.535);
    EXPECT_EQ(b.adjacentSectorAddrArray[1].arrayIndex, 31u);
    EXPECT_EQ(b.adjacentSectorAddrArray[1].ipAddr, 0x04030201u);
    EXPECT_EQ(b.adjacentSectorAddrArray[1].tcpPort, 65535u);
    EXPECT_EQ(b.desiredBandwidth, 20000u);
}

TEST(TvpDaspTest, RoundTrips)
{
    TvpVduAck ack = SampleAck();
    // The two outer values are the ends of the 24-bit field: -7,000,000 packs to 0 and 9,777,215
    // to 16,777,215, or FF FF FF.
    ack.cameraPos = {-7000000.0, 12.0, 9777215.0};
    const Bytes bytes = Marshal(TvpVduAckMarshal, ack);
    TvpVduAck back{};
    unsigned consumed = 0;
    ASSERT_EQ(Demarshal(TvpVduAckDemarshal, bytes, &back, &consumed), Ok);
    EXPECT_EQ(consumed, bytes.size());
    EXPECT_EQ(back.sessionId.sessionId, 0x1234u);
    EXPECT_EQ(back.firstHoldTime, 1.5);
    EXPECT_EQ(back.lastHoldTime, 65.535);
    EXPECT_EQ(back.cameraPos.x, -7000000.0);
    EXPECT_EQ(back.cameraPos.y, 12.0);
    EXPECT_EQ(back.cameraPos.z, 9777215.0);
    EXPECT_EQ(back.cameraFront.x, 1.0);
    // Zero lies halfway between two steps of the front field: 32767.5 rounds up to 32768 and
    // decodes to about 0.000015. A front component of 0 therefore does not survive the trip
    // exactly, while 1 and -1 do.
    EXPECT_EQ(back.cameraFront.y, 32768 / 32767.5 - 1);
    EXPECT_EQ(back.cameraFront.z, -1.0);
    EXPECT_EQ(back.viewWeight, 128.0);
    EXPECT_EQ(back.ackArray[0].seqNo, 0xABCDu);
    EXPECT_EQ(back.ackArray[0].count, 7u);
    EXPECT_EQ(back.resend[0].doid, 0x3FFEu);
    EXPECT_EQ(back.resend[0].code, 0xDEADBEEFu);
    EXPECT_EQ(back.connectionArray[1], 0x0202u);
    EXPECT_EQ(back.bandwidthLimit, 0x1234u);

    TvpConnectionDanim redirect{};
    redirect.code = 16;
    redirect.redirect.hostname = Text(u"vis.example.org");
    redirect.redirect.ipAddr = 0x0100007F;
    redirect.redirect.tcpPort = 443;
    TvpConnectionDanim r{};
    ASSERT_EQ(Demarshal(TvpConnectionDanimDemarshal, Marshal(TvpConnectionDanimMarshal, redirect), &r, &consumed), Ok);
    EXPECT_EQ(std::u16string(r.redirect.hostname.chars()), u"vis.example.org");
    EXPECT_EQ(r.redirect.ipAddr, 0x0100007Fu);
    EXPECT_EQ(r.redirect.tcpPort, 443u);

    TvpDoidTableDasp binding{};
    // All ones in both selectors and in the doid, so that a bit lost or moved between the doid and
    // the parity would show.
    binding.code = 0xFF;
    binding.arm.code = 0x7F;
    binding.arm.mapping = {~0ull, 1};
    TvpDoidTableDasp b{};
    ASSERT_EQ(Demarshal(TvpDoidTableDaspDemarshal, Marshal(TvpDoidTableDaspMarshal, binding), &b, &consumed), Ok);
    EXPECT_EQ(b.arm.mapping.doid, ~0ull);
    EXPECT_EQ(b.arm.mapping.parity, 1u);
    EXPECT_EQ(consumed, 11u);
}

// Values beyond a field are written at its nearest end; NaN as 0.
TEST(TvpDaspTest, EncoderClampsScaledValues)
{
    struct Case
    {
        double pos;
        double front;
        double weight;
        const char* bytes;  // cameraPos.x, cameraFront.x, viewWeight
    };
    // The first two rows lie just outside or beyond the ranges on either side. The last lies just
    // inside the lower ends and must round to 1 rather than clamp to 0: -6999999.4 gives 0.6,
    // front -0.99996 gives 1.31 and weight 0.001 gives 0.51.
    const Case cases[] = {
        {-7000001.0, -2.0, -1.0, "00 00 00 00 00 00 00"},
        {9777216.0, 2.0, 129.0, "FF FF FF FF FF FF FF"},
        {NAN, NAN, NAN, "00 00 00 00 00 00 00"},
        {-6999999.4, -0.99996, 0.001, "00 00 01 00 01 00 01"},
    };
    for (const Case& c : cases) {
        TvpVduAck a{};
        a.cameraPos.x = c.pos;
        a.cameraFront.x = c.front;
        a.viewWeight = c.weight;
        const Bytes b = Marshal(TvpVduAckMarshal, a);
        // The byte offsets picked out below hold only for a report whose three lists are empty,
        // which is 30 bytes long.
        ASSERT_EQ(b.size(), 30u);
        EXPECT_EQ(Hex({b[8], b[9], b[10], b[17], b[18], b[26], b[27]}), c.bytes) << c.pos;
    }
}

TEST(TvpDaspTest, HostnamesTheWireCannotCarryAreRefused)
{
    TestLogCapture log(u"Tvp");
    TvpConnectionDanim d{};
    d.code = 16;
    // The length field has 6 bits, so 63 characters is the longest name; at 7 bits each they take
    // 441 bits, and with the length and one pad bit 56 bytes.
    const std::u16string longest(63, u'h');
    d.redirect.hostname = Text(longest.c_str());
    const Bytes bytes = Marshal(TvpConnectionDanimMarshal, d);
    ASSERT_EQ(bytes.size(), 1u + (6u + 7u * 63u + 7u) / 8u + 6u);
    EXPECT_EQ(bytes[1] >> 2, 63);

    const std::u16string tooLong(64, u'h');
    // One name is a character too long, the other is short but has a character above 0x7F, which 7
    // bits cannot hold.
    for (const std::u16string& name : {tooLong, std::u16string(u"h\u00E9te")}) {
        d.redirect.hostname = Text(name.c_str());
        u8 buffer[1400];
        // Both forms of the encoder must report the refusal, the buffer form with 0 bytes and the
        // other with null.
        EXPECT_EQ(TvpConnectionDanimMarshal(d, buffer, sizeof buffer), 0u);
        EXPECT_EQ(TvpConnectionDanimMarshal(d), nullptr);
    }
    EXPECT_TRUE(log.has(u"daspc: TvpConnectionDanim holds a text its field cannot carry\n"));
}

namespace {

// Counts the records it is handed and keeps a copy of the latest. It returns answer to the
// decoder, which is Ok unless a test sets it otherwise.
template <class R>
class RecordingSink : public PiDaspRecordSink<R>
{
public:
    Result doDaspRecord(const R* record) override
    {
        ++calls;
        last = *record;
        return answer;
    }
    int calls = 0;
    R last{};
    Result answer = Ok;
};

// Decodes a whole buffer to a recording sink; reports the sink's calls.
template <class R>
std::function<Result(PoTbuf*, int*)> SinkDecoder(Result (*toSink)(PoTbuf*, unsigned, unsigned, PiDaspRecordSink<R>*))
{
    // Wrapping the typed decoder and its sink in one function type lets records of different types
    // share a single case table.
    return [toSink](PoTbuf* t, int* calls) {
        RecordingSink<R> sink;
        const Result r = toSink(t, 0, t->length(), &sink);
        *calls = sink.calls;
        return r;
    };
}

// Builds a buffer of one block, so the bytes must fit in its 1400. The caller ends the buffer with
// deleteMe.
PoTbuf* BufferOf(const Bytes& bytes)
{
    PiTbufBlock* block = NewTbufBlock(1400, __FILE__, __LINE__);
    std::memcpy(block->rwData(), bytes.data(), bytes.size());
    block->setLength(static_cast<u32>(bytes.size()));
    PoTbuf* tbuf = DebuggingNewTbuf(__FILE__, __LINE__);
    tbuf->addTail(block);
    return tbuf;
}

}  // namespace

// Stats with the given counts and zero entries, padded: the sector count follows 103 bits of
// fields after the code, the address count a further 4 + 32 x n + 16 bits.
Bytes StatsWithCounts(u32 sectors, u32 addresses)
{
    BitPacker p;
    p.put(17, 8);
    p.put(0, 103);
    p.put(sectors, 5);
    p.put(0, 4);
    // The entries are written out even for counts above the capacity, so that a refusal comes from
    // the count and not from a lack of bytes.
    for (u32 i = 0; i < sectors; ++i)
        p.put(0, 32);
    p.put(0, 16);
    p.put(addresses, 5);
    p.put(0, 3);
    for (u32 i = 0; i < addresses; ++i)
        p.put(0, 53);
    p.align();
    p.put(0, 16);
    return p.bytes;
}

// Invalid selectors and counts above the arrays' capacity are refused with the runtime's line,
// and no receiver is called; the same layouts at the capacity are handed over.
TEST(TvpDaspTest, RejectedRecords)
{
    const auto connection = SinkDecoder(TvpConnectionDanimDemarshalToSink);
    const auto binding = SinkDecoder(TvpDoidTableDaspDemarshalToSink);
    const auto arm = SinkDecoder(TvpDoidTableDaspArmDemarshalToSink);
    const auto ack = SinkDecoder(TvpVduAckDemarshalToSink);
    struct Case
    {
        const char* what;
        std::function<Result(PoTbuf*, int*)> decode;
        Bytes bytes;
        std::u16string line;  // empty: accepted
    };
    // An ack report with every count zero is 30 bytes; its counts are bytes 23, 24 and 25.
    const Bytes ackBase = Marshal(TvpVduAckMarshal, TvpVduAck{});
    ASSERT_EQ(ackBase.size(), 30u);
    // Overwrites one count byte of the empty report. The ack and resend counts fill the upper 7
    // bits, hence the shift by 1 in the cases (101 becomes 0xCA); the connection count fills the
    // upper 5, hence the shift by 3 (22 becomes 0xB0).
    auto ackWith = [&](size_t at, u8 v) {
        Bytes b = ackBase;
        b[at] = v;
        // Zero bytes to serve as entries: 101 resends of 6 bytes need 606, the most among these
        // cases. Bytes left over after the record do not make the decoder refuse it.
        b.resize(b.size() + 700, 0);
        return b;
    };
    // The refused counts are the first above the capacity, 101 or 22, and for acks and sector
    // addresses also the largest the field can hold, 127 in 7 bits and 31 in 5.
    const Case cases[] = {
        {"connection code 5", connection, {0x05}, u"bad union selector: 5\n"},
        {"connection code 0", connection, {0x00, 0, 0}, u"bad union selector: 0\n"},
        {"connection code 18", connection, Bytes(30, 0x12), u"bad union selector: 18\n"},
        {"binding code 0x7F", binding, {0x7F, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0}, u"bad union selector: 127\n"},
        {"binding code 0", binding, Bytes(11, 0), u"bad union selector: 0\n"},
        {"binding with arm code 0x80", binding, {0x82, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0}, u"bad union selector: 128\n"},
        {"arm code 0x80", arm, {0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0}, u"bad union selector: 128\n"},
        {"arm code 0xFF", arm, {0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0}, u"bad union selector: 255\n"},
        {"101 acks", ack, ackWith(23, 101 << 1), u"daspc: 101 > 100\n"},
        {"127 acks", ack, ackWith(23, 127 << 1), u"daspc: 127 > 100\n"},
        {"101 resends", ack, ackWith(24, 101 << 1), u"daspc: 101 > 100\n"},
        {"22 connections", ack, ackWith(25, 22 << 3), u"daspc: 22 > 21\n"},
        {"22 sectors", connection, StatsWithCounts(22, 0), u"daspc: 22 > 21\n"},
        {"31 sector addresses", connection, StatsWithCounts(0, 31), u"daspc: 31 > 21\n"},
        {"100 acks", ack, ackWith(23, 100 << 1), u""},
        {"100 resends", ack, ackWith(24, 100 << 1), u""},
        {"21 connections", ack, ackWith(25, 21 << 3), u""},
        {"21 sectors and addresses", connection, StatsWithCounts(21, 21), u""},
        {"arm code 0x7F", arm, {0x7F, 0, 0, 0, 0, 0, 0, 0, 0, 0}, u""},
    };
    for (const Case& c : cases) {
        TestLogCapture log(u"Tvp");
        PoTbuf* t = BufferOf(c.bytes);
        // Starts at a value that is neither outcome, so that 0 can come only from the sink's own
        // count.
        int calls = -1;
        EXPECT_EQ(c.decode(t, &calls), c.line.empty() ? Ok : Error) << c.what;
        EXPECT_EQ(calls, c.line.empty() ? 1 : 0) << c.what;
        if (!c.line.empty()) {
            EXPECT_TRUE(log.has(c.line)) << c.what;
        }
        t->deleteMe(__FILE__, __LINE__);
    }
}

TEST(TvpDaspTest, EveryCutIsRefused)
{
    ExpectEveryCutRefused(TvpSessionIdDemarshal, Marshal(TvpSessionIdMarshal, TvpSessionId{0x1234}), "session");
    ExpectEveryCutRefused(TvpVduAckDemarshal, Marshal(TvpVduAckMarshal, SampleAck()), "ack");
    ExpectEveryCutRefused(TvpConnectionDanimDemarshal, Marshal(TvpConnectionDanimMarshal, SampleStats()), "stats");
    TvpConnectionDanim redirect{};
    redirect.code = 16;
    redirect.redirect.hostname = Text(u"host.example");
    ExpectEveryCutRefused(TvpConnectionDanimDemarshal, Marshal(TvpConnectionDanimMarshal, redirect), "redirect");
    // The codes must be valid selectors, or the longer cuts would be refused for the selector
    // instead of the missing bytes.
    TvpDoidTableDasp binding{};
    binding.code = 0x82;
    binding.arm.code = 0x2C;
    ExpectEveryCutRefused(TvpDoidTableDaspDemarshal, Marshal(TvpDoidTableDaspMarshal, binding), "binding");
    ExpectEveryCutRefused(TvpDoidTableDaspArmDemarshal, Marshal(TvpDoidTableDaspArmMarshal, binding.arm), "arm");
    TvpDigestDanim digest{};
    // 63 is the largest count 6 bits hold; the digests then take 189 bits, which makes a record of
    // 29 bytes.
    digest.numDigests = 63;
    ExpectEveryCutRefused(TvpDigestDanimDemarshal, Marshal(TvpDigestDanimMarshal, digest), "digest");
    TvpVoiceHeader voice{};
    // Format and partial sizes are both present, so that the cuts also fall inside the optional
    // parts.
    voice.hasformat = 1;
    voice.partialdatacount = 3;
    ExpectEveryCutRefused(TvpVoiceHeaderDemarshal, Marshal(TvpVoiceHeaderMarshal, voice), "voice");
    ExpectEveryCutRefused(TvpInvisibleDaspDemarshal, Marshal(TvpInvisibleDaspMarshal, TvpInvisibleDasp{5}),
                          "invisible");
}

TEST(TvpDaspTest, TextForm)
{
    TvpDigestDanim digest{};
    digest.startDoid = 258;
    digest.step12 = 17;
    digest.numDigests = 2;
    digest.digests[0] = 1;
    digest.digests[1] = 6;
    char text[4096];
    TvpDigestDanimPrettyPrintToBuffer(text, sizeof text, &digest);
    // Array elements of a plain number type print with an empty name, hence the bare equals signs.
    EXPECT_STREQ(text, "TvpDigestDanim={startDoid=258 step12=17 numDigests=2 digests=[=1, =6]}\n");

    TvpConnectionDanim redirect{};
    redirect.code = 16;
    redirect.redirect.hostname = Text(u"ab");
    redirect.redirect.ipAddr = 0x0100000A;
    redirect.redirect.tcpPort = 8080;
    TvpConnectionDanimPrettyPrintToBuffer(text, sizeof text, &redirect);
    EXPECT_STREQ(text, "TvpConnectionDanim={code=16 redirect={hostname=\"ab\" ipAddr=10.0.0.1 tcpPort=8080}}\n");

    TvpVduAck ack = SampleAck();
    // The arrays still hold the sample's entries; with the counts at 0 their brackets print empty,
    // so printing goes by the counts.
    ack.resendCount = 0;
    ack.connectionCount = 0;
    TvpVduAckPrettyPrintToBuffer(text, sizeof text, &ack);
    // Numbers print in decimal, so 0x1234 shows as 4660. Doubles print with 17 significant digits,
    // enough to parse back to the identical value, which is why 65.535 appears as
    // 6.5534999999999997e+01.
    EXPECT_STREQ(text,
                 "TvpVduAck={ sessionId={sessionId=4660} opcode=258 firstHoldTime=1.5000000000000000e+00 "
                 "lastHoldTime=6.5534999999999997e+01 cameraPos={x=0.0000000000000000e+00 y=0.0000000000000000e+00 "
                 "z=0.0000000000000000e+00} cameraFront={x=1.0000000000000000e+00 y=0.0000000000000000e+00 "
                 "z=-1.0000000000000000e+00} ackCount=1 ackArray=[seqNo=43981 count=7] resendCount=0 resend=[] "
                 "connectionCount=0 connectionArray=[] viewWeight=1.2800000000000000e+02 bandwidthLimit=4660}\n");

    // Each record's text parses back to the same bytes.
    struct Case
    {
        const char* what;
        std::function<int(char*, unsigned)> print;
        // The parser yields the packed record in a new buffer, not a struct, so the result is
        // compared with the encoder's bytes. It returns the number of characters it used.
        std::function<unsigned(PoTbuf**, const char*, unsigned)> parse;
        Bytes bytes;
    };
    TvpVoiceHeader voice{};
    voice.hasformat = 1;
    voice.format[0] = {512, 3, 1};
    voice.partialdatacount = 1;
    voice.partialsizes[0] = 200;
    const TvpVduAck fullAck = SampleAck();
    const TvpConnectionDanim stats = SampleStats();
    TvpDoidTableDasp binding{};
    binding.code = 0x82;
    binding.arm.code = 0x2C;
    binding.arm.mapping = {5, 1};
    const Case cases[] = {
        {"ack", [&](char* b, unsigned n) { return TvpVduAckPrettyPrintToBuffer(b, n, &fullAck); },
         TvpVduAck::daspPrettyParse, Marshal(TvpVduAckMarshal, fullAck)},
        {"stats", [&](char* b, unsigned n) { return TvpConnectionDanimPrettyPrintToBuffer(b, n, &stats); },
         TvpConnectionDanim::daspPrettyParse, Marshal(TvpConnectionDanimMarshal, stats)},
        {"redirect", [&](char* b, unsigned n) { return TvpConnectionDanimPrettyPrintToBuffer(b, n, &redirect); },
         TvpConnectionDanim::daspPrettyParse, Marshal(TvpConnectionDanimMarshal, redirect)},
        {"voice", [&](char* b, unsigned n) { return TvpVoiceHeaderPrettyPrintToBuffer(b, n, &voice); },
         TvpVoiceHeader::daspPrettyParse, Marshal(TvpVoiceHeaderMarshal, voice)},
        {"binding", [&](char* b, unsigned n) { return TvpDoidTableDaspPrettyPrintToBuffer(b, n, &binding); },
         TvpDoidTableDasp::daspPrettyParse, Marshal(TvpDoidTableDaspMarshal, binding)},
        {"digest", [&](char* b, unsigned n) { return TvpDigestDanimPrettyPrintToBuffer(b, n, &digest); },
         TvpDigestDanim::daspPrettyParse, Marshal(TvpDigestDanimMarshal, digest)},
    };
    for (const Case& c : cases) {
        const int n = c.print(text, sizeof text);
        PoTbuf* parsed = nullptr;
        // The whole text must be used up, the closing newline included.
        ASSERT_EQ(c.parse(&parsed, text, static_cast<unsigned>(n)), static_cast<unsigned>(n)) << c.what << ": " << text;
        ASSERT_NE(parsed, nullptr);
        Bytes got(parsed->length());
        u8 scratch[1400];
        // The data is read through the pointer getData returns, not from scratch directly.
        std::memcpy(got.data(), parsed->getData(0, scratch, parsed->length()), got.size());
        parsed->deleteMe(__FILE__, __LINE__);
        EXPECT_EQ(Hex(got), Hex(c.bytes)) << c.what << ": " << text;
    }

    TestLogCapture log(u"Tvp");
    PoTbuf* parsed = nullptr;
    // A square bracket stands where the record's brace belongs. The parser must return 0, leave
    // the buffer pointer null and log the text it was given.
    const std::string bad = "TvpVduAck=[ackCount=1]";
    EXPECT_EQ(TvpVduAck::daspPrettyParse(&parsed, bad.data(), static_cast<unsigned>(bad.size())), 0u);
    EXPECT_EQ(parsed, nullptr);
    EXPECT_TRUE(log.has(u"TvpVduAck::daspPrettyParse: cannot parse my state: " + Wide(bad) + u"\n"));
}
