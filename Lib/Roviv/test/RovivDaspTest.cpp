// The physics position record: exact bytes and texts of every position mode, the quantiser's ends,
// the low step bits, refusals and the position-or-delete property check.
#include "Roviv/RovivDasp.h"
#include "Roviv/RovivPosOrDel.h"

#include "Tbuf/PoTbuf.h"

#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The buffer is filled with 0xEE first, so a byte that is counted but not written shows up in a
// comparison. A refused record returns length 0 and gives an empty vector. The largest record, 12
// + 1 + 255 = 268 bytes, fits in 512.
std::vector<u8> marshal(const RovivDasp& r)
{
    std::vector<u8> out(512, 0xEE);
    out.resize(RovivDaspMarshal(r, out.data(), 512));
    return out;
}

std::string print(const RovivDasp& r)
{
    char text[4096];
    RovivDaspPrettyPrintToBuffer(text, sizeof text, &r);
    return text;
}

// Code 2 selects the local arm. Everything not set here starts at zero, so the state is empty and
// callers fill in only the field that belongs to their posMode.
RovivDasp local(u32 step, u32 parity, u32 posMode)
{
    RovivDasp r{};
    r.code = 2;
    r.local.step = step;
    r.local.globalParity = parity;
    r.local.posMode = posMode;
    return r;
}

// One record in its three equivalent forms. The test converts between them in both directions, so
// a change to the layout or the text format must update bytes and text together.
struct Golden
{
    const char* name;
    RovivDasp record;
    std::vector<u8> bytes;  // the length byte and the state bytes included
    const char* text;
};

std::vector<Golden> goldens()
{
    std::vector<Golden> g;
    // code 0x02; step 000000000101, parity 1, posMode 00, one pad bit; length 0.
    g.push_back({"local, empty state",
                 local(5, 1, 0),
                 {0x02, 0x00, 0x58, 0x00},
                 "RovivDasp={code=2 local={step=5 globalParity=1 posMode=0 rovivState={0}}}\n"});

    // step 101010111100, parity 0, posMode 01, 10 zero bits, x 0 (21 bits), y 2097151 (21 ones),
    // z round(1024 x 2097151 / 2048) = 1048576 = 1 then 20 zeros: 88 bits after the code.
    RovivDasp hidden = local(0xABC, 0, 1);
    // The two ends of the range and its middle. Zero falls on 1048575.5 grid steps, halfway
    // between two codes, and is rounded up.
    hidden.local.hidden.localPos = {-1024.0, 1024.0, 0.0};
    hidden.local.rovivState.count = 2;
    hidden.local.rovivState.bytes[0] = 1;
    hidden.local.rovivState.bytes[1] = 2;
    g.push_back({"hidden",
                 hidden,
                 {0x02, 0xAB, 0xC2, 0x00, 0x00, 0x00, 0x03, 0xFF, 0xFF, 0xF0, 0x00, 0x00, 0x02, 0x01, 0x02},
                 "RovivDasp={code=2 local={step=2748 globalParity=0 posMode=1 hidden={ localPos={"
                 "localX=-1.0240000000000000e+03 localY=1.0240000000000000e+03 localZ=0.0000000000000000e+00}} "
                 "rovivState={2:1,2}}}\n"});

    // step 1, parity 1, posMode 10, the doid's top bit right after posMode, one pad bit.
    RovivDasp out = local(1, 1, 2);
    // Bits at both ends of the 64-bit field are set, so a shift by one place would lose one of
    // them. The text shows the doid as signed: 2^63 + 1 prints as -9223372036854775807.
    out.local.carriedAndOut = 0x8000000000000001ull;
    g.push_back({"carriedAndOut, top bit set",
                 out,
                 {0x02, 0x00, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00},
                 "RovivDasp={code=2 local={step=1 globalParity=1 posMode=2 carriedAndOut=-9223372036854775807 "
                 "rovivState={0}}}\n"});

    // step 4095, parity 0, posMode 11, doid 1.
    RovivDasp in = local(0xFFF, 0, 3);
    in.local.carriedAndHidden = 1;
    g.push_back({"carriedAndHidden",
                 in,
                 {0x02, 0xFF, 0xF6, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00},
                 "RovivDasp={code=2 local={step=4095 globalParity=0 posMode=3 carriedAndHidden=1 rovivState={0}}}\n"});
    return g;
}

TEST(RovivDasp, GoldenBytesAndTexts)
{
    for (const Golden& c : goldens()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(marshal(c.record), c.bytes);
        EXPECT_EQ(print(c.record), c.text);

        RovivDasp back{};
        unsigned used = 0;
        ASSERT_EQ(RovivDaspDemarshal(c.bytes.data(), static_cast<unsigned>(c.bytes.size()), &back, &used), Ok);
        // The count includes the code byte, the length byte and the state bytes, so a reader can
        // find where the record ends.
        EXPECT_EQ(used, c.bytes.size());
        EXPECT_EQ(back.local.step, c.record.local.step);
        EXPECT_EQ(back.local.posMode, c.record.local.posMode);
        EXPECT_EQ(back.local.carriedAndOut, c.record.local.carriedAndOut);
        EXPECT_EQ(back.local.carriedAndHidden, c.record.local.carriedAndHidden);
        EXPECT_EQ(back.local.rovivState.count, c.record.local.rovivState.count);
        // The hidden position is compared through its bytes, not its fields, because z = 0 reads
        // back as about 0.00049. Marshalling that value again must land on the same grid code.
        EXPECT_EQ(marshal(back), c.bytes);

        RovivDasp parsed{};
        const std::string text = c.text;
        // The parser returns the number of characters consumed, including the final newline; 0
        // means refusal.
        EXPECT_EQ(RovivDaspPrettyParse(text.data(), static_cast<unsigned>(text.size()), &parsed), text.size());
        EXPECT_EQ(marshal(parsed), c.bytes);
    }
}

// Step, parity and posMode take 12 + 1 + 2 = 15 bits. The modes add 0, 73, 64 and 64 bits, which
// round up to 2, 11, 10 and 10 bytes, plus the code byte.
TEST(RovivDasp, HeaderSizesByPosMode)
{
    // Bytes before the length byte: 3, 12, 11, 11.
    const unsigned sizes[4] = {3, 12, 11, 11};
    // The extra byte is the length byte, which is sent even when the state is empty.
    for (u32 mode = 0; mode < 4; ++mode)
        EXPECT_EQ(marshal(local(7, 0, mode)).size(), sizes[mode] + 1) << mode;
}

// The grid has 2097151 steps over 2048 units, about 0.00098 each. Both ends read back exactly,
// while a value between grid points comes back as the nearest one.
TEST(RovivDasp, HiddenPositionReadsBackOnTheGrid)
{
    RovivDasp r = local(0, 0, 1);
    r.local.hidden.localPos = {-1024.0, 1024.0, 0.0};
    const std::vector<u8> bytes = marshal(r);
    RovivDasp back{};
    unsigned used = 0;
    ASSERT_EQ(RovivDaspDemarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &back, &used), Ok);
    EXPECT_EQ(back.local.hidden.localPos.localX, -1024.0);
    EXPECT_EQ(back.local.hidden.localPos.localY, 1024.0);
    // 1048576 x 2048 / 2097151 - 1024
    EXPECT_DOUBLE_EQ(back.local.hidden.localPos.localZ, 1048576.0 * 2048.0 / 2097151.0 - 1024.0);
}

TEST(RovivDasp, OutOfRangeHiddenPositionIsClampedNotSpilled)
{
    // Each coordinate has just 21 bits, so -5000 must become code 0, and 7000 and 1e300 must
    // become 2097151. Larger codes would not fit in the field.
    RovivDasp wild = local(0, 0, 1);
    wild.local.hidden.localPos = {-5000.0, 7000.0, 1.0e300};
    RovivDasp edge = local(0, 0, 1);
    edge.local.hidden.localPos = {-1024.0, 1024.0, 1024.0};
    EXPECT_EQ(marshal(wild), marshal(edge));
}

TEST(RovivDasp, OnlyTheLowTwelveStepBitsTravel)
{
    // 8191 = 4096 + 4095 travels as 4095, 4096 as 0: the receiver widens them near its step.
    EXPECT_EQ(marshal(local(8191, 0, 3)), marshal(local(4095, 0, 3)));
    // Steps 4096 apart give identical bytes, so the record alone cannot tell them apart.
    EXPECT_EQ(marshal(local(4096, 1, 0)), marshal(local(0, 1, 0)));
}

TEST(RovivDasp, FullStateFitsAndOversizedStateIsRefused)
{
    RovivDasp r = local(1, 0, 1);
    // 255 is the largest count one length byte can hold. The length is at index 12, after the
    // hidden header, and the last state byte is at 13 + 254 = 267.
    r.local.rovivState.count = 255;
    for (int i = 0; i < 255; ++i)
        r.local.rovivState.bytes[i] = static_cast<u8>(i);
    const std::vector<u8> bytes = marshal(r);
    ASSERT_EQ(bytes.size(), 12u + 1u + 255u);
    EXPECT_EQ(bytes[12], 255);
    EXPECT_EQ(bytes[13 + 254], 254);

    TestLogCapture log;
    r.local.rovivState.count = 256;
    // 512 bytes would have room for 256 state bytes, so the refusal comes from the count and not
    // from the buffer size.
    u8 buffer[512];
    EXPECT_EQ(RovivDaspMarshal(r, buffer, sizeof buffer), 0u);
    EXPECT_FALSE(log.lines.empty());
}

TEST(RovivDasp, BadInputIsRefused)
{
    struct Case
    {
        const char* name;
        std::vector<u8> bytes;
    };
    // The first three cases alter the valid empty-state record 02 00 58 00: another selector, no
    // length byte, and a length of 3 with one byte following. The fourth needs 11 bytes before its
    // length byte and has 5.
    const Case cases[] = {
        {"unknown selector", {0x03, 0x00, 0x58, 0x00}},
        {"cut before the length byte", {0x02, 0x00, 0x58}},
        {"state longer than the data", {0x02, 0x00, 0x58, 0x03, 0x01}},
        {"cut inside the carrier doid", {0x02, 0x00, 0x1D, 0x00, 0x00}},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestLogCapture log;
        RovivDasp r{};
        unsigned used = 0;
        EXPECT_NE(RovivDaspDemarshal(c.bytes.data(), static_cast<unsigned>(c.bytes.size()), &r, &used), Ok);
    }
}

TEST(RovivDasp, UnparsableTextIsRefused)
{
    // Well formed except for its count: 256 values are announced and 256 are listed, one more than
    // a state may hold.
    std::string tooLong = "RovivDasp={code=2 local={step=1 globalParity=0 posMode=0 rovivState={256:";
    for (int i = 0; i < 256; ++i)
        tooLong += i ? ",1" : "1";
    tooLong += "}}}\n";
    const std::string cases[] = {"OtherDasp={code=2}\n", tooLong};
    for (const std::string& text : cases) {
        RovivDasp r{};
        EXPECT_EQ(RovivDaspPrettyParse(text.data(), static_cast<unsigned>(text.size()), &r), 0u);
        // Capture starts after the direct parse, so the single line expected below belongs to
        // daspPrettyParse alone. Its message is matched by prefix, leaving the text after the
        // colon free.
        TestLogCapture log;
        PoTbuf* out = nullptr;
        EXPECT_EQ(RovivDasp::daspPrettyParse(&out, text.data(), static_cast<unsigned>(text.size())), 0u);
        EXPECT_EQ(out, nullptr);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].priority, 4);
        EXPECT_EQ(log.lines[0].message.rfind(u"RovivDasp::daspPrettyParse: cannot parse my state: ", 0), 0u);
    }
}

TEST(RovivDasp, RecordLargerThanItsBlockIsRefused)
{
    // One 256-byte block: a hidden record (12 bytes and the length byte) carries at most 243 state
    // bytes in it.
    RovivDasp r = local(1, 0, 1);
    r.local.rovivState.count = 243;
    PoTbuf* fits = RovivDaspMarshal(r);
    ASSERT_NE(fits, nullptr);
    // The caller owns the returned buffer and must release it.
    fits->deleteMe(TBUF_HERE);
    // 12 + 1 + 244 = 257 bytes, one more than the block. The count is still below 255, so it is
    // the block size that refuses this record, with a null result.
    r.local.rovivState.count = 244;
    TestLogCapture log;
    EXPECT_EQ(RovivDaspMarshal(r), nullptr);
}

TEST(RovivPosOrDel, DescriptorAndCheck)
{
    EdpropTypeDesc desc;
    InitRovivPosOrDelEdpropTypeDesc(&desc);
    EXPECT_EQ(desc.type, EdpropTypePosOrDel);
    EXPECT_EQ(desc.posOrDel.maxDistance, 3000000.0);

    struct Case
    {
        const char* name;
        u8 deleteFlag;
        Triple position;
        bool accepted;
    };
    // Without the delete flag a position must lie strictly farther from the origin than 3000000;
    // with the flag set, even the origin is accepted.
    const Case cases[] = {
        {"origin", 0, Triple(0, 0, 0), false},
        {"exactly at the limit", 0, Triple(0, 3000000.0, 0), false},
        {"just beyond the limit", 0, Triple(0, 3000000.5, 0), true},
        {"on the surface", 0, Triple(0, 0, -6000000.0), true},
        {"delete at the origin", 1, Triple(0, 0, 0), true},
        {"delete anywhere", 1, Triple(1, 2, 3), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EdpropValue v;
        v.type = EdpropTypePosOrDel;
        // For this property type the posMode field carries the delete flag.
        v.posOrDel.posMode = c.deleteFlag;
        v.posOrDel.position = c.position;
        EXPECT_EQ(CheckRovivPosOrDelEdpropValue(v), c.accepted);
    }
    // The same position passes above as position-or-delete, so the type alone causes this refusal.
    EdpropValue other;
    other.type = EdpropTypeCartesianPos;
    other.cartesianPos = Triple(0, 0, -6000000.0);
    EXPECT_FALSE(CheckRovivPosOrDelEdpropValue(other));
}

}  // namespace
