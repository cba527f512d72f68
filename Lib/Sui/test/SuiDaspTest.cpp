// The tunnel's holders and the channel state: exact bytes and texts, the readers' refusals and the
// writers' saturation.
#include "Sui/SuiDasp.h"

#include "Tbuf/PoTbuf.h"

#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks three records in both forms, wire bytes and printed text, against literal values and then
// reads them back. Each bytesOf overload hands its marshaller to marshal, which trims a 64-byte
// buffer to the returned size, so a writer that returns 0 yields an empty vector. The buffer is
// prefilled with 0xEE, which makes a byte that was counted but not written stand out. The helpers
// deve and state start from zeroed records, so the fields a test leaves alone are 0. A
// TestLogCapture has to exist before the call whose log lines it checks.
template <class R, class F>
std::vector<u8> marshal(const R& r, F fn)
{
    std::vector<u8> out(64, 0xEE);
    out.resize(fn(r, out.data(), 64));
    return out;
}

std::vector<u8> bytesOf(const SuiTunnelDeveHolder& r) { return marshal(r, [](auto& x, void* b, unsigned n) { return SuiTunnelDeveHolderMarshal(x, b, n); }); }
std::vector<u8> bytesOf(const SuiTunnelDanimHolder& r) { return marshal(r, [](auto& x, void* b, unsigned n) { return SuiTunnelDanimHolderMarshal(x, b, n); }); }
std::vector<u8> bytesOf(const SuiChannelState& r) { return marshal(r, [](auto& x, void* b, unsigned n) { return SuiChannelStateMarshal(x, b, n); }); }

std::string text(const SuiTunnelDeveHolder& r)
{
    char t[1024];
    SuiTunnelDeveHolderPrettyPrintToBuffer(t, sizeof t, &r);
    return t;
}

std::string text(const SuiTunnelDanimHolder& r)
{
    char t[1024];
    SuiTunnelDanimHolderPrettyPrintToBuffer(t, sizeof t, &r);
    return t;
}

std::string text(const SuiChannelState& r)
{
    char t[1024];
    SuiChannelStatePrettyPrintToBuffer(t, sizeof t, &r);
    return t;
}

SuiTunnelDeveHolder deve(std::vector<u8> raw)
{
    SuiTunnelDeveHolder h{};
    // Code 6 selects the tunnel member and type 0 its raw variant. Callers pass at most 32 bytes,
    // the largest count the reader accepts.
    h.code = 6;
    h.suiTunnel.type = 0;
    h.suiTunnel.raw.raw.count = static_cast<u32>(raw.size());
    for (size_t i = 0; i < raw.size(); ++i)
        h.suiTunnel.raw.raw.bytes[i] = raw[i];
    return h;
}

SuiChannelState state(u32 type)
{
    SuiChannelState s{};
    s.currentValue.type = type;
    return s;
}

}  // namespace

TEST(SuiTunnelDeveHolder, TwoRawBytesInBinaryAndText)
{
    const SuiTunnelDeveHolder h = deve({17, 255});
    // code 6; type bit 0, length 2 in bits 6..1, bit 0 clear; the bytes.
    EXPECT_EQ(bytesOf(h), (std::vector<u8>{0x06, 0x04, 17, 255}));
    EXPECT_EQ(text(h), "SuiTunnelDeveHolder={code=6 suiTunnel={type=0 raw={raw={2:17,255}}}}\n");

    SuiTunnelDeveHolder back{};
    unsigned consumed = 0;
    const u8 wire[] = {0x06, 0x04, 17, 255};
    ASSERT_EQ(SuiTunnelDeveHolderDemarshal(wire, sizeof wire, &back, &consumed), Ok);
    EXPECT_EQ(consumed, 4u);
    EXPECT_EQ(text(back), text(h));

    const std::string t = text(h);
    SuiTunnelDeveHolder parsed{};
    EXPECT_NE(SuiTunnelDeveHolderPrettyParse(t.c_str(), static_cast<unsigned>(t.size()), &parsed), 0u);
    EXPECT_EQ(bytesOf(parsed), bytesOf(h));
}

TEST(SuiTunnelDeveHolder, EmptyRawAndFullRaw)
{
    EXPECT_EQ(bytesOf(deve({})), (std::vector<u8>{0x06, 0x00}));
    EXPECT_EQ(text(deve({})), "SuiTunnelDeveHolder={code=6 suiTunnel={type=0 raw={raw={0}}}}\n");
    const std::vector<u8> full = bytesOf(deve(std::vector<u8>(32, 0x5A)));
    ASSERT_EQ(full.size(), 34u);
    EXPECT_EQ(full[1], 0x40);  // 32 in bits 6..1
    // A code other than 6 is written alone.
    SuiTunnelDeveHolder other{};
    other.code = 0x1234;
    EXPECT_EQ(bytesOf(other), (std::vector<u8>{0x12, 0x34}));
}

TEST(SuiTunnelDeveHolder, ReaderRefusals)
{
    struct Case
    {
        const char* name;
        std::vector<u8> wire;
        std::u16string line;
    };
    // 0x84 is type bit 1 with length 2. This holder's reader refuses type 1, although the other
    // holder uses it for its stats. The header of the third wire is filled in by the loop.
    const Case cases[] = {
        {"code 7", {0x07, 0x00}, u"bad union selector: 7\n"},
        {"type bit set", {0x06, 0x84, 1, 2}, u"bad union selector: 1\n"},
        {"length 33", std::vector<u8>(40, 0), u"daspc: 33 > 32\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<u8> wire = c.wire;
        // Size 40 marks the over-long case. Its header is code 6, type bit 0 and length 33 shifted
        // past bit 0. The 2 + 33 bytes fit in 40, so the refusal comes from the limit of 32 and
        // not from a short buffer.
        if (wire.size() == 40) {
            wire[0] = 0x06;
            wire[1] = 33 << 1;
        }
        // Each case gets its own capture, made before the call, so a line logged by an earlier
        // case cannot satisfy this one.
        TestLogCapture log(u"daspc");
        SuiTunnelDeveHolder r{};
        unsigned consumed = 0;
        EXPECT_EQ(SuiTunnelDeveHolderDemarshal(wire.data(), static_cast<unsigned>(wire.size()), &r, &consumed), Error);
        EXPECT_TRUE(log.has(c.line, 4));
    }
    // Shorter than its length says.
    TestLogCapture log(u"daspc");
    const u8 cut[] = {0x06, 0x04, 17};
    SuiTunnelDeveHolder r{};
    unsigned consumed = 0;
    EXPECT_EQ(SuiTunnelDeveHolderDemarshal(cut, sizeof cut, &r, &consumed), Error);
    // consumed reports the 2 header bytes plus the 2 that the length asks for, although the wire
    // has just 3; after an error it cannot serve as a read position.
    EXPECT_EQ(consumed, 4u);
    EXPECT_TRUE(log.contains(std::u16string(u" + 4 > 0x"), 4));
}

TEST(SuiTunnelDeveHolder, ParserRefusesRawLongerThan32)
{
    std::string t = "SuiTunnelDeveHolder={code=6 suiTunnel={type=0 raw={raw={33:";
    for (int i = 0; i < 33; ++i)
        t += i ? ",1" : "1";
    t += "}}}}\n";
    SuiTunnelDeveHolder r{};
    EXPECT_EQ(SuiTunnelDeveHolderPrettyParse(t.c_str(), static_cast<unsigned>(t.size()), &r), 0u);
    // The capture starts after the first parse, so the line found below belongs to the static
    // function, which must also leave out null.
    TestLogCapture log(u"daspc");
    PoTbuf* out = nullptr;
    EXPECT_EQ(SuiTunnelDeveHolder::daspPrettyParse(&out, t.c_str(), static_cast<unsigned>(t.size())), 0u);
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(log.contains(std::u16string(u"SuiTunnelDeveHolder::daspPrettyParse: cannot parse my state: ")));
}

TEST(SuiTunnelDanimHolder, StatsTakeThirtyTwoBitsAndCountsLoseHighBits)
{
    SuiTunnelDanimHolder h{};
    h.code = 6;
    h.suiTunnel.type = 1;
    // The type and the four fields take 1 + 4 + 9 + 9 + 9 = 32 bits, packed from the high bit down
    // with no padding; 511 is the largest value a count can carry.
    h.suiTunnel.stats = {5, 100, 3, 511};
    // 1 0101 001100100 000000011 111111111
    EXPECT_EQ(bytesOf(h), (std::vector<u8>{0x06, 0xA9, 0x90, 0x07, 0xFF}));
    EXPECT_EQ(text(h), "SuiTunnelDanimHolder={code=6 suiTunnel={type=1 stats={timeInterval=5 blocksReceivedOnTime=100 "
                       "blocksReceivedLate=3 blocksReceivedEarly=511}}}\n");
    // 512 is bit 9 alone and vanishes from a 9-bit field, while 513 leaves 1. These counts wrap,
    // whereas the integers of the channel state saturate.
    h.suiTunnel.stats = {0, 512, 513, 0};
    // 1 0000 000000000 000000001 000000000
    EXPECT_EQ(bytesOf(h), (std::vector<u8>{0x06, 0x80, 0x00, 0x02, 0x00}));

    SuiTunnelDanimHolder raw{};
    raw.code = 6;
    raw.suiTunnel.raw.raw.count = 1;
    raw.suiTunnel.raw.raw.bytes[0] = 9;
    EXPECT_EQ(bytesOf(raw), (std::vector<u8>{0x06, 0x02, 9}));
    EXPECT_EQ(text(raw), "SuiTunnelDanimHolder={code=6 suiTunnel={type=0 raw={raw={1:9}}}}\n");

    const u8 wire[] = {0x06, 0xA9, 0x90, 0x07, 0xFF};
    SuiTunnelDanimHolder back{};
    unsigned consumed = 0;
    ASSERT_EQ(SuiTunnelDanimHolderDemarshal(wire, sizeof wire, &back, &consumed), Ok);
    EXPECT_EQ(back.suiTunnel.type, 1u);
    EXPECT_EQ(back.suiTunnel.stats.timeInterval, 5u);
    EXPECT_EQ(back.suiTunnel.stats.blocksReceivedOnTime, 100u);
    EXPECT_EQ(back.suiTunnel.stats.blocksReceivedLate, 3u);
    EXPECT_EQ(back.suiTunnel.stats.blocksReceivedEarly, 511u);
}

TEST(SuiChannelState, BytesOfEveryType)
{
    struct Case
    {
        const char* name;
        SuiChannelState s;
        std::vector<u8> bytes;
        const char* text;
    };
    // The type fills the top three bits of the first byte and the value follows at once, with zero
    // bits padding the last byte. Small 21 gives 010 10101 = 0x55; large 0x1ABC gives 011 and 13
    // bits, which is 0x7A, 0xBC.
    std::vector<Case> cases;
    cases.push_back({"null", state(0), {0x00}, "SuiChannelState={ currentValue={type=0}}\n"});
    SuiChannelState b = state(1);
    b.currentValue.boolean = 5;  // non-zero travels as 1
    cases.push_back({"boolean", b, {0x30}, "SuiChannelState={ currentValue={type=1 boolean=5}}\n"});
    SuiChannelState s = state(2);
    s.currentValue.smallInt = 21;
    cases.push_back({"small", s, {0x55}, "SuiChannelState={ currentValue={type=2 smallInt=21}}\n"});
    SuiChannelState l = state(3);
    l.currentValue.largeInt = 0x1ABC;
    cases.push_back({"large", l, {0x7A, 0xBC}, "SuiChannelState={ currentValue={type=3 largeInt=6844}}\n"});
    SuiChannelState c = state(4);
    c.currentValue.coarseAnalog = 1.0;
    cases.push_back({"coarse 1", c, {0x9F}, "SuiChannelState={ currentValue={type=4 coarseAnalog=1.0000000000000000e+00}}\n"});
    c.currentValue.coarseAnalog = -1.0;
    cases.push_back({"coarse -1", c, {0x80}, nullptr});
    c.currentValue.coarseAnalog = 0.0;
    cases.push_back({"coarse 0", c, {0x90}, nullptr});
    SuiChannelState f = state(5);
    f.currentValue.fineAnalog = 0.0;  // trunc(4095.5 + 0.5) = 4096
    cases.push_back({"fine 0", f, {0xB0, 0x00}, nullptr});
    f.currentValue.fineAnalog = 1.0;
    cases.push_back({"fine 1", f, {0xBF, 0xFF}, nullptr});
    SuiChannelState o = state(6);
    // The count takes four bits, so 8 gives 110 1000 and one clear bit, 0xD0; the opaque bytes
    // then start on a byte boundary.
    o.currentValue.opaqueData.count = 8;
    for (u8 i = 0; i < 8; ++i)
        o.currentValue.opaqueData.bytes[i] = static_cast<u8>(i + 1);
    cases.push_back({"opaque 8", o, {0xD0, 1, 2, 3, 4, 5, 6, 7, 8},
                     "SuiChannelState={ currentValue={type=6 opaqueData={8:1,2,3,4,5,6,7,8}}}\n"});
    o.currentValue.opaqueData.count = 0;
    cases.push_back({"opaque empty", o, {0xC0}, "SuiChannelState={ currentValue={type=6 opaqueData={0}}}\n"});
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(bytesOf(k.s), k.bytes);
        if (k.text) {
            EXPECT_EQ(text(k.s), k.text);
        }
        SuiChannelState back{};
        unsigned consumed = 0;
        ASSERT_EQ(SuiChannelStateDemarshal(k.bytes.data(), static_cast<unsigned>(k.bytes.size()), &back, &consumed), Ok);
        EXPECT_EQ(consumed, k.bytes.size());
        // The record read back is compared by marshalling it again, because a field need not
        // return unchanged: boolean 5 travels as 1. The bytes, however, must come out the same.
        EXPECT_EQ(bytesOf(back), k.bytes);
    }
}

TEST(SuiChannelState, AnalogValuesReadBackOnTheirGrid)
{
    const u8 top[] = {0x9F}, middle[] = {0x90};
    SuiChannelState s{};
    unsigned consumed = 0;
    ASSERT_EQ(SuiChannelStateDemarshal(top, 1, &s, &consumed), Ok);
    EXPECT_EQ(s.currentValue.coarseAnalog, 1.0);
    ASSERT_EQ(SuiChannelStateDemarshal(middle, 1, &s, &consumed), Ok);
    // The 5-bit grid has 32 points, 2/31 apart, and none of them is 0. The writer sends 0.0 as 16,
    // which reads back as about 0.032.
    EXPECT_EQ(s.currentValue.coarseAnalog, 16 * (2.0 / 31.0) - 1.0);
}

TEST(SuiChannelState, IntegersAboveTheirFieldsSaturate)
{
    SuiChannelState s = state(2);
    s.currentValue.smallInt = 40;
    // Five bits hold at most 31, so 40 goes out as 010 11111 = 0x5F; 13 bits hold at most 8191, so
    // 9000 goes out as 0x7F, 0xFF.
    EXPECT_EQ(bytesOf(s), (std::vector<u8>{0x5F}));
    SuiChannelState l = state(3);
    l.currentValue.largeInt = 9000;
    EXPECT_EQ(bytesOf(l), (std::vector<u8>{0x7F, 0xFF}));
}

TEST(SuiChannelState, UnknownTypeWritesNothingAndReaderRefusals)
{
    TestLogCapture log(u"daspc");
    EXPECT_TRUE(bytesOf(state(7)).empty());
    const u8 seven[] = {0xE0};
    SuiChannelState s{};
    unsigned consumed = 0;
    EXPECT_EQ(SuiChannelStateDemarshal(seven, 1, &s, &consumed), Error);
    EXPECT_TRUE(log.has(u"bad union selector: 7\n", 4));
    std::vector<u8> nine(12, 0);
    // One header byte and 9 data bytes would fit in the 12 given, so the refusal is down to the
    // limit of 8 and not to a short buffer.
    nine[0] = 0xD2;  // opaque, length 9
    EXPECT_EQ(SuiChannelStateDemarshal(nine.data(), static_cast<unsigned>(nine.size()), &s, &consumed), Error);
    EXPECT_TRUE(log.has(u"daspc: 9 > 8\n", 4));
    const char* parse = "SuiChannelState={ currentValue={type=6 opaqueData={9:1,2,3,4,5,6,7,8,9}}}\n";
    EXPECT_EQ(SuiChannelStatePrettyParse(parse, static_cast<unsigned>(std::strlen(parse)), &s), 0u);
}
