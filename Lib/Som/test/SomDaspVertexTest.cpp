// Vertex records: the worked examples of their layouts, wire sizes and pad bits, twins; and for
// every record of the model file: marshal, demarshal, print and parse agree, and every
// truncation of a record's bytes is refused without reading past them.
#include "Som/SomDasp.h"

#include "Tbuf/PoTbuf.h"
#include "Tbuf/PoTbufChain.h"

#include "SomRecordBytes.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Decodes one record and checks both the result code and the number of bytes consumed. The checks
// are EXPECT rather than ASSERT because gtest's ASSERT macros need a function returning void.
// After a failed decode the caller therefore still gets a record, zeroed except for whatever the
// decoder wrote.
template <class R>
R demarshal(const Bytes& b, Result (*fn)(const void*, unsigned, R*, unsigned*), unsigned expectUsed)
{
    R r{};
    unsigned used = 0;
    EXPECT_EQ(Ok, fn(b.data(), static_cast<unsigned>(b.size()), &r, &used));
    EXPECT_EQ(expectUsed, used);
    return r;
}

// Full-precision coordinates are 32-bit big-endian codes spread over -2000000 to 2000000, so one
// step is about 0.00093 and a value reads back within about half a step. Normals and texture
// coordinates go through the same wide range, which is why 0.5 returns as 0.49965.
TEST(SomDaspVertex, FullPrecisionExamples)
{
    SomVertexPc pc{{1, 2, 3}, {0x11223344u}};
    // For x = 1 the code is 2000001 / 4000000 * 4294967295, about 2147484721.24, which rounds to
    // 0x80000431. The colour follows unscaled as four bytes, high byte first.
    const Bytes pcBytes = {0x80, 0x00, 0x04, 0x31, 0x80, 0x00, 0x08, 0x63, 0x80, 0x00, 0x0C, 0x95, 0x11, 0x22, 0x33, 0x44};
    EXPECT_EQ(pcBytes, marshal(pc, SomVertexPcMarshal));
    const SomVertexPc pcBack = demarshal(pcBytes, SomVertexPcDemarshal, 16);
    EXPECT_DOUBLE_EQ(0.9997747857123613, pcBack.position.x);
    EXPECT_DOUBLE_EQ(2.000015231082216, pcBack.position.y);
    EXPECT_DOUBLE_EQ(3.0002556764520705, pcBack.position.z);
    EXPECT_EQ(0x11223344u, pcBack.color.externalRgba8);

    SomVertexPw pw{{0, 0, 0}, 0.5};
    // Zero falls between two codes and is written as the lower one, 0x7FFFFFFF, so it reads back
    // as about -0.00047 and not as 0. The weight has 16 bits over 0 to 1: 0.5 * 65535 = 32767.5 is
    // written as 0x8000 and returns as 32768 / 65535.
    const Bytes pwBytes = {0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x80, 0x00};
    EXPECT_EQ(pwBytes, marshal(pw, SomVertexPwMarshal));
    const SomVertexPw pwBack = demarshal(pwBytes, SomVertexPwDemarshal, 14);
    EXPECT_DOUBLE_EQ(-0.0004656596574932337, pwBack.position.y);
    EXPECT_DOUBLE_EQ(0.5000076295109483, pwBack.weight0);

    SomVertexPnt pnt{{1, 2, 3}, {0, 0, 1}, {0.5, 0.25}};
    const Bytes pntBytes = {0x80, 0x00, 0x04, 0x31, 0x80, 0x00, 0x08, 0x63, 0x80, 0x00, 0x0C, 0x95, 0x7F, 0xFF, 0xFF, 0xFF,
                            0x7F, 0xFF, 0xFF, 0xFF, 0x80, 0x00, 0x04, 0x31, 0x80, 0x00, 0x02, 0x18, 0x80, 0x00, 0x01, 0x0C};
    EXPECT_EQ(pntBytes, marshal(pnt, SomVertexPntMarshal));
    const SomVertexPnt pntBack = demarshal(pntBytes, SomVertexPntDemarshal, 32);
    EXPECT_DOUBLE_EQ(-0.0004656596574932337, pntBack.normal.x);
    EXPECT_DOUBLE_EQ(0.9997747857123613, pntBack.normal.z);
    EXPECT_DOUBLE_EQ(0.49965456291101873, pntBack.uv0.u);
    EXPECT_DOUBLE_EQ(0.2500601129140705, pntBack.uv0.v);

    SomVertexPwn pwn{{1, 2, 3}, 0.5, {0, 0, 1}};
    // Fields follow one another with no alignment: the weight takes bytes 12 and 13, so the normal
    // starts at byte 14 and the record is 12 + 2 + 12 = 26 bytes.
    const Bytes pwnBytes = {0x80, 0x00, 0x04, 0x31, 0x80, 0x00, 0x08, 0x63, 0x80, 0x00, 0x0C, 0x95, 0x80,
                            0x00, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x80, 0x00, 0x04, 0x31};
    EXPECT_EQ(pwnBytes, marshal(pwn, SomVertexPwnMarshal));

    // The ends of a full coordinate.
    SomVertexP p{{-2000000.0, 2000000.0, 0.0}};
    const Bytes pBytes = marshal(p, SomVertexPMarshal);
    // The extra parentheses keep the commas of the braced list from being taken as separators
    // between macro arguments.
    EXPECT_EQ((Bytes{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF}), pBytes);
    const SomVertexP pBack = demarshal(pBytes, SomVertexPDemarshal, 12);
    EXPECT_EQ(-2000000.0, pBack.position.x);
    // The top code decodes to a hair above 2000000, so a decoded coordinate can lie slightly
    // outside the nominal range.
    EXPECT_DOUBLE_EQ(2000000.0000000033, pBack.position.y);
}

// Compressed records are one continuous bit string, high bit first, padded only at the end to a
// whole byte. The expected bytes show 14 bits per position coordinate, 8 per weight, 6 per normal
// component, 6 per bone index, 18 per texture coordinate and an untouched 32-bit colour.
TEST(SomDaspVertex, CompressedExamples)
{
    SomVertexPcC14 pc{{0, 0, 0}, {0x11223344u}};
    // Each position coordinate covers -1.024 to 1.023 in 16383 steps. Zero gives 1.024 / 2.047 *
    // 16383, about 8195.502, so code 8196 is written and reads back as 0.0000623. The colour
    // starts at bit 42, two bits into the sixth byte, so its bytes appear shifted: 42 + 32 = 74
    // bits, or 10 bytes with 6 pad bits.
    const Bytes pcBytes = {0x80, 0x12, 0x00, 0x48, 0x01, 0x04, 0x48, 0x8C, 0xD1, 0x00};
    EXPECT_EQ(pcBytes, marshal(pc, SomVertexPcC14Marshal));
    const SomVertexPcC14 pcBack = demarshal(pcBytes, SomVertexPcC14Demarshal, 10);
    EXPECT_DOUBLE_EQ(6.225965940287459e-05, pcBack.position.x);
    EXPECT_EQ(0x11223344u, pcBack.color.externalRgba8);

    SomVertexPwtC14 pwt{{0.5, -0.25, 1.0}, 0.75, {0.5, 0.25}};
    // The weight is 0.75 * 255 = 191.25, stored as 191 and read back as 191 / 255 = 0.749.
    const Bytes pwtBytes = {0xBE, 0x95, 0x83, 0x3F, 0xD1, 0xEF, 0xE0, 0x10, 0x08, 0x02, 0x00};
    EXPECT_EQ(pwtBytes, marshal(pwt, SomVertexPwtC14Marshal));
    const SomVertexPwtC14 pwtBack = demarshal(pwtBytes, SomVertexPwtC14Demarshal, 11);
    EXPECT_DOUBLE_EQ(0.4999735701641943, pwtBack.position.x);
    EXPECT_DOUBLE_EQ(-0.2499558688884821, pwtBack.position.y);
    EXPECT_DOUBLE_EQ(1.0000098272599645, pwtBack.position.z);
    EXPECT_DOUBLE_EQ(0.7490196078431373, pwtBack.weight0);
    // Texture coordinates run from -256 in steps of 1/512, so multiples of 1/512 within the range
    // survive exactly. Here 0.5 is code 131072 + 256 and 0.25 is code 131072 + 128.
    EXPECT_EQ(0.5, pwtBack.uv0.u);
    EXPECT_EQ(0.25, pwtBack.uv0.v);

    SomVertexPnC14 pn{{0.5, -0.25, 1.0}, {0, 1, -1}};
    const Bytes pnBytes = {0xBE, 0x95, 0x83, 0x3F, 0xD1, 0xE0, 0xFC, 0x00};
    EXPECT_EQ(pnBytes, marshal(pn, SomVertexPnC14Marshal));
    const SomVertexPnC14 pnBack = demarshal(pnBytes, SomVertexPnC14Demarshal, 8);
    // A normal component has 64 codes over -1 to 1. Zero would be 31.5 and becomes 32, which
    // decodes to 32 / 63 * 2 - 1 = 0.01587, while 1 and -1 are codes 63 and 0 and stay exact.
    EXPECT_DOUBLE_EQ(0.015873015873015817, pnBack.normal.x);
    EXPECT_EQ(1.0, pnBack.normal.y);
    EXPECT_EQ(-1.0, pnBack.normal.z);

    SomVertexPwiwintC14 wi{{0.5, -0.25, 1.0}, 0.75, 5, 0.25, 17, {0, 0, 1}, {0.5, 0.25}};
    // Each weight is followed directly by its index: codes 191, 5, 64, 17, then the normal and the
    // texture coordinates. The total is 42 + 14 + 14 + 18 + 36 = 124 bits, hence 16 bytes with 4
    // pad bits.
    const Bytes wiBytes = {0xBE, 0x95, 0x83, 0x3F, 0xD1, 0xEF, 0xC5, 0x40,
                           0x46, 0x08, 0x3F, 0x80, 0x40, 0x20, 0x08, 0x00};
    EXPECT_EQ(wiBytes, marshal(wi, SomVertexPwiwintC14Marshal));
    const SomVertexPwiwintC14 wiBack = demarshal(wiBytes, SomVertexPwiwintC14Demarshal, 16);
    EXPECT_DOUBLE_EQ(0.7490196078431373, wiBack.weight0);
    EXPECT_DOUBLE_EQ(0.25098039215686274, wiBack.weight1);
    EXPECT_EQ(5u, wiBack.index0);
    EXPECT_EQ(17u, wiBack.index1);
    EXPECT_DOUBLE_EQ(0.015873015873015817, wiBack.normal.y);
    EXPECT_EQ(1.0, wiBack.normal.z);

    // This takes the fields to their limits: index 63 is the largest that fits in six bits, -256
    // is texture code 0, and 255.998046875 is code 262143, all 18 bits set.
    SomVertexPwiwitC14 wit{{0, 0, 0}, 1.0, 63, 0.0, 0, {-256.0, 255.998046875}};
    EXPECT_EQ((Bytes{0x80, 0x12, 0x00, 0x48, 0x01, 0x3F, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xC0}),
              marshal(wit, SomVertexPwiwitC14Marshal));

    SomVertexPwncC14 pwnc{{0, 0, 0}, 1.0, {0, 0, 1}, {0x11223344u}};
    EXPECT_EQ((Bytes{0x80, 0x12, 0x00, 0x48, 0x01, 0x3F, 0xE0, 0x83, 0xF1, 0x12, 0x23, 0x34, 0x40}),
              marshal(pwnc, SomVertexPwncC14Marshal));

    // Pad bits are zero on writing.
    SomVertexPC14 low{{-1.024, -1.024, -1.024}};
    EXPECT_EQ((Bytes{0, 0, 0, 0, 0, 0}), marshal(low, SomVertexPC14Marshal));
    SomVertexPC14 high{{1.023, 1.023, 1.023}};
    // Three coordinates fill 42 bits, so the sixth byte carries two value bits and six pad bits:
    // all ones followed by zeros is 0xC0.
    EXPECT_EQ((Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xC0}), marshal(high, SomVertexPC14Marshal));
    // Values beyond a compressed field's range are kept at its ends, not wrapped into neighbours.
    SomVertexPwC14 over{{5.0, -5.0, 0.0}, 7.0};
    const Bytes overBytes = marshal(over, SomVertexPwC14Marshal);
    const SomVertexPwC14 overBack = demarshal(overBytes, SomVertexPwC14Demarshal, 7);
    EXPECT_DOUBLE_EQ(1.0229999999999997, overBack.position.x);
    EXPECT_EQ(-1.024, overBack.position.y);
    EXPECT_EQ(1.0, overBack.weight0);
}

TEST(SomDaspVertex, PadBitsAreIgnoredAndShortDataIsRefused)
{
    const Bytes ones(7, 0xFF);
    // The six pad bits are ones here, which the writer does not produce, and the reader must still
    // accept them and decode z as the top of the range.
    const SomVertexPC14 p = demarshal(Bytes(6, 0xFF), SomVertexPC14Demarshal, 6);
    EXPECT_DOUBLE_EQ(1.0229999999999997, p.position.z);
    TestLogCapture log(u"daspc");
    SomVertexPwC14 w{};
    unsigned used = 0;
    // The length argument decides, not the size of the array: the record needs 42 + 8 = 50 bits,
    // so six bytes lack the last two bits of the weight.
    EXPECT_EQ(Error, SomVertexPwC14Demarshal(ones.data(), 6, &w, &used));
    EXPECT_EQ(Ok, SomVertexPwC14Demarshal(ones.data(), 7, &w, &used));
    EXPECT_EQ(7u, used);
    const Bytes b46(46, 0);
    SomVertexPwnctt big{};
    EXPECT_EQ(Error, SomVertexPwncttDemarshal(b46.data(), 45, &big, &used));
    EXPECT_EQ(Ok, SomVertexPwncttDemarshal(b46.data(), 46, &big, &used));
    EXPECT_EQ(46u, used);

    // In a buffer the next record starts right after the wire size.
    SomVertexPcttC14 two[2] = {};
    two[1].color.externalRgba8 = 0xCAFEF00Du;
    Bytes buf(38);
    ASSERT_EQ(38u, SomVertexPcttC14Marshal(two, 2, buf.data(), 38));
    SomVertexPcttC14 back[2] = {};
    ASSERT_EQ(Ok, SomVertexPcttC14Demarshal(buf.data(), 38, back, SomVertexPcttC14WireSize, 2, &used));
    EXPECT_EQ(38u, used);
    EXPECT_EQ(0xCAFEF00Du, back[1].color.externalRgba8);
    SomVertexPncttC14 n{};
    const Bytes nb(21, 0);
    EXPECT_EQ(Ok, SomVertexPncttC14Demarshal(nb.data(), 21, &n, &used));
    EXPECT_EQ(21u, used);
}

TEST(SomDaspVertex, IndexTextKeepsEightBitsAndTwinsPrintTheSameFields)
{
    // Index text is reduced to its low eight bits, so 300 becomes 300 - 256 = 44. That is wider
    // than the six bits an index gets on the wire. The text also names just two of the fields, and
    // the parser accepts it and consumes all of it.
    const std::string t = "SomVertexPwiwitC14={index0=300 index1=63}";
    SomVertexPwiwitC14 r{};
    EXPECT_EQ(t.size(), SomVertexPwiwitC14PrettyParse(t.c_str(), static_cast<unsigned>(t.size()), &r));
    EXPECT_EQ(44u, r.index0);
    EXPECT_EQ(63u, r.index1);

    SomVertexPwn full{{0.25, -0.5, 0.75}, 0.5, {0, 0.6, 0.8}};
    SomVertexPwnC14 compressed;
    // The byte copy depends on both twins having the same size and field order in memory. The
    // assertion catches a size difference at compile time; the text comparison below covers the
    // names, order and values of the fields.
    static_assert(sizeof(SomVertexPwn) == sizeof(SomVertexPwnC14));
    std::memcpy(&compressed, &full, sizeof full);
    const std::string a = print(full, SomVertexPwnPrettyPrintToBuffer);
    const std::string b = print(compressed, SomVertexPwnC14PrettyPrintToBuffer);
    // The leading type names differ by design, so they are cut off before comparing. The
    // compressed twin prints the same digits because its values lose precision on marshalling, not
    // in memory.
    EXPECT_EQ(a.substr(std::strlen("SomVertexPwn")), b.substr(std::strlen("SomVertexPwnC14")));
    EXPECT_EQ("SomVertexPwn={ position={x=2.5000000000000000e-01 y=-5.0000000000000000e-01 z=7.5000000000000000e-01} "
              "weight0=5.0000000000000000e-01 normal={x=0.0000000000000000e+00 y=5.9999999999999998e-01 "
              "z=8.0000000000000004e-01}}\n",
              a);
    EXPECT_EQ(26u, marshal(full, SomVertexPwnMarshal).size());
    EXPECT_EQ(9u, marshal(compressed, SomVertexPwnC14Marshal).size());
}

// One row of the size table: the constant under test, the size it must have, and the record's name
// so that a failure says which row is wrong.
struct SizeCase
{
    const char* name;
    unsigned wireSize;
    unsigned expected;
};

// Builds a row from the record name alone, turning it into text and pasting it onto WireSize, so
// the name in a failure message cannot differ from the constant checked.
#define SOM_SIZE(R, n) {#R, R##WireSize, n}

// Full sizes are sums of whole fields: 12 for a position, normal or none, 2 for a weight, 4 for a
// colour and 8 per texture pair. Compressed sizes round the bit total up, for example 42 + 8 + 18
// + 32 + 36 + 36 = 172 bits gives 22 bytes for SomVertexPwncttC14.
TEST(SomDaspVertex, WireSizesOfTheFiftyRecords)
{
    const SizeCase cases[] = {
        SOM_SIZE(SomVertexP, 12),        SOM_SIZE(SomVertexPc, 16),        SOM_SIZE(SomVertexPct, 24),
        SOM_SIZE(SomVertexPctt, 32),     SOM_SIZE(SomVertexPt, 20),        SOM_SIZE(SomVertexPtt, 28),
        SOM_SIZE(SomVertexPw, 14),       SOM_SIZE(SomVertexPwc, 18),       SOM_SIZE(SomVertexPwct, 26),
        SOM_SIZE(SomVertexPwctt, 34),    SOM_SIZE(SomVertexPwt, 22),       SOM_SIZE(SomVertexPwtt, 30),
        SOM_SIZE(SomVertexPC14, 6),      SOM_SIZE(SomVertexPcC14, 10),     SOM_SIZE(SomVertexPctC14, 14),
        SOM_SIZE(SomVertexPcttC14, 19),  SOM_SIZE(SomVertexPtC14, 10),     SOM_SIZE(SomVertexPttC14, 15),
        SOM_SIZE(SomVertexPwC14, 7),     SOM_SIZE(SomVertexPwcC14, 11),    SOM_SIZE(SomVertexPwctC14, 15),
        SOM_SIZE(SomVertexPwcttC14, 20), SOM_SIZE(SomVertexPwtC14, 11),    SOM_SIZE(SomVertexPwttC14, 16),
        SOM_SIZE(SomVertexPn, 24),       SOM_SIZE(SomVertexPnc, 28),       SOM_SIZE(SomVertexPnct, 36),
        SOM_SIZE(SomVertexPnctt, 44),    SOM_SIZE(SomVertexPnt, 32),       SOM_SIZE(SomVertexPntt, 40),
        SOM_SIZE(SomVertexPwn, 26),      SOM_SIZE(SomVertexPwnc, 30),      SOM_SIZE(SomVertexPwnct, 38),
        SOM_SIZE(SomVertexPwnctt, 46),   SOM_SIZE(SomVertexPwnt, 34),      SOM_SIZE(SomVertexPwntt, 42),
        SOM_SIZE(SomVertexPnC14, 8),     SOM_SIZE(SomVertexPncC14, 12),    SOM_SIZE(SomVertexPnctC14, 16),
        SOM_SIZE(SomVertexPncttC14, 21), SOM_SIZE(SomVertexPntC14, 12),    SOM_SIZE(SomVertexPnttC14, 17),
        SOM_SIZE(SomVertexPwnC14, 9),    SOM_SIZE(SomVertexPwncC14, 13),   SOM_SIZE(SomVertexPwnctC14, 17),
        SOM_SIZE(SomVertexPwncttC14, 22), SOM_SIZE(SomVertexPwntC14, 13),  SOM_SIZE(SomVertexPwnttC14, 18),
        SOM_SIZE(SomVertexPwiwintC14, 16), SOM_SIZE(SomVertexPwiwitC14, 14),
    };
    // Catches a row dropped from or added to the table, which the loop below would not notice.
    EXPECT_EQ(50u, sizeof cases / sizeof cases[0]);
    for (const SizeCase& c : cases)
        EXPECT_EQ(c.expected, c.wireSize) << c.name;
}

// Every record of the model file, through each of its functions. A record comes from random bytes
// (on every other try with small counts at the front); what it demarshals to
// must marshal, demarshal, print and parse back to the same bytes, and each shorter prefix of its
// bytes, in a buffer of exactly that size, must be refused.
template <class R>
void roundTrip(const char* name, Result (*demarshal)(const void*, unsigned, R*, unsigned*),
               unsigned (*marshal)(const R&, void*, unsigned), int (*print)(char*, unsigned, const R*),
               unsigned (*parse)(const char*, unsigned, R*), PoTbuf* (*toTbuf)(const R&),
               Result (*fromChain)(PoTbufChain*, unsigned, unsigned, R*, unsigned*))
{
    SCOPED_TRACE(name);
    auto r1 = std::make_unique<R>();
    auto r2 = std::make_unique<R>();
    // The fixed seed makes each run use the same bytes, so a failure can be repeated.
    std::mt19937 random(7);
    int done = 0;
    // Stops after three usable records or forty attempts, whichever comes first. Inputs that are
    // refused or do not write back to the same length use up an attempt without counting as done.
    for (int attempt = 0; attempt < 40 && done < 3; ++attempt) {
        Bytes input(70000);
        for (u8& b : input)
            b = static_cast<u8>(random());
        if (attempt % 2) {
            input[0] = 0;
            input[1] = 0x01;
            // After an empty texture list: one blend of one texture.
            input[18] = 1 << 2;
            input[19] = 1 << 6;
        }
        unsigned used = 0;
        if (demarshal(input.data(), static_cast<unsigned>(input.size()), r1.get(), &used) != Ok)
            continue;
        Bytes b1(70000);
        // The buffer is cut to the count the writer returns. A return of zero leaves it empty, and
        // the attempt is then skipped.
        b1.resize(marshal(*r1, b1.data(), static_cast<unsigned>(b1.size())));
        // Names longer than their fields' capacity are read but not written again; a name read with
        // a zero unit ends there.
        if (b1.empty() || b1.size() != used)
            continue;
        ++done;
        ASSERT_EQ(used, b1.size());
        ASSERT_EQ(Ok, demarshal(b1.data(), static_cast<unsigned>(b1.size()), r2.get(), &used));
        EXPECT_EQ(b1.size(), used);
        Bytes b2(70000);
        b2.resize(marshal(*r2, b2.data(), static_cast<unsigned>(b2.size())));
        // The comparison is between two written forms, not with the random input, whose pad bits
        // may be set while written ones are zero. Comparing bytes also spares each record type an
        // equality operator.
        EXPECT_EQ(b1, b2);

        std::vector<char> text(600000);
        print(text.data(), static_cast<unsigned>(text.size()), r2.get());
        const std::string t = text.data();
        // The parser must consume the whole text, not merely succeed. Since this is an ASSERT, a
        // mismatch ends the run for this record type, while the caller goes on to the next.
        ASSERT_EQ(t.size(), parse(t.c_str(), static_cast<unsigned>(t.size()), r2.get())) << t.substr(0, 200);
        Bytes b3(70000);
        b3.resize(marshal(*r2, b3.data(), static_cast<unsigned>(b3.size())));
        EXPECT_EQ(b1, b3);

        // Through a new buffer and a chain.
        PoTbuf* tbuf = toTbuf(*r1);
        ASSERT_NE(nullptr, tbuf);
        EXPECT_EQ(b1.size(), tbuf->length());
        PoTbufChain* chain = PoTbufChain::fromTbuf(tbuf);
        // The chain form must read the same record from offset 0 and report the same length as the
        // flat form.
        ASSERT_EQ(Ok, fromChain(chain, 0, chain->chainLength(), r2.get(), &used));
        EXPECT_EQ(b1.size(), used);
        chain->deleteMe(__FILE__, __LINE__);

        TestLogCapture quiet(u"daspc");
        // Lengths 0 to 64 are each tried, then every 97th, to keep long records quick: a record of
        // 200 bytes is tested at 0 to 64 and at 161.
        for (size_t k = 0; k < b1.size(); k += (k < 64 ? 1 : 97)) {
            // A heap block of exactly k bytes lets a memory checker such as AddressSanitizer
            // notice a read past the prefix. For k = 0 one byte is allocated, though the length
            // passed is still 0.
            std::unique_ptr<u8[]> exact(new u8[k ? k : 1]);
            std::memcpy(exact.get(), b1.data(), k);
            EXPECT_EQ(Error, demarshal(exact.get(), static_cast<unsigned>(k), r2.get(), &used)) << k;
        }
    }
    // Without this check a record type whose forty attempts were all skipped would pass untested.
    EXPECT_GT(done, 0);
}

// Applies X to each listed record type. A new record needs one line here, and its functions must
// follow the naming pattern that SOM_ROUND_TRIP pastes together.
#define SOM_RECORDS(X) \
    X(SomTriple) \
    X(SomTripleC14) \
    X(SomTripleC6) \
    X(SomUv) \
    X(SomUvC18) \
    X(SomRgba8) \
    X(SomRgb8) \
    X(SomMaterialProperties) \
    X(SomFileTypeVersion) \
    X(SomFileHeader1) \
    X(SomSkeletonJointParentIndex) \
    X(SomSkeletonJointMaxWorldOri) \
    X(SomSkeletonJointName) \
    X(SomFilePreComponents1) \
    X(SomFilePreComponents2) \
    X(SomFilePreComponents10) \
    X(SomFileComponentHeader1) \
    X(SomFileComponentHeader9) \
    X(SomFileVbufIbufHeader1) \
    X(SomFileVbufIbufHeader2) \
    X(SomFileVbufIbufHeader10) \
    X(SomFileSettings1) \
    X(SomFileLodDistance) \
    X(SomFileGenericIndex) \
    X(SomFileCollisionsHeader) \
    X(SomFileCollisionMeshHeader) \
    X(SomFileCollisionVertex) \
    X(SomFileCollisionPolygonHeader) \
    X(SomFileCollisionIndex) \
    X(SomVertexIndex) \
    X(SomVertexIndex4) \
    X(SomVertexIndex5) \
    X(SomVertexIndex6) \
    X(SomVertexIndex7) \
    X(SomVertexIndex8) \
    X(SomVertexIndex9) \
    X(SomVertexIndex10) \
    X(SomVertexIndex11) \
    X(SomVertexIndex12) \
    X(SomVertexIndex13) \
    X(SomVertexIndex14) \
    X(SomVertexIndex15) \
    X(SomVertexIndexArray4) \
    X(SomVertexIndexArray5) \
    X(SomVertexIndexArray6) \
    X(SomVertexIndexArray7) \
    X(SomVertexIndexArray8) \
    X(SomVertexIndexArray9) \
    X(SomVertexIndexArray10) \
    X(SomVertexIndexArray11) \
    X(SomVertexIndexArray12) \
    X(SomVertexIndexArray13) \
    X(SomVertexIndexArray14) \
    X(SomVertexIndexArray15) \
    X(SomVertexP) \
    X(SomVertexPc) \
    X(SomVertexPct) \
    X(SomVertexPctt) \
    X(SomVertexPt) \
    X(SomVertexPtt) \
    X(SomVertexPw) \
    X(SomVertexPwc) \
    X(SomVertexPwct) \
    X(SomVertexPwctt) \
    X(SomVertexPwt) \
    X(SomVertexPwtt) \
    X(SomVertexPC14) \
    X(SomVertexPcC14) \
    X(SomVertexPctC14) \
    X(SomVertexPcttC14) \
    X(SomVertexPtC14) \
    X(SomVertexPttC14) \
    X(SomVertexPwC14) \
    X(SomVertexPwcC14) \
    X(SomVertexPwctC14) \
    X(SomVertexPwcttC14) \
    X(SomVertexPwtC14) \
    X(SomVertexPwttC14) \
    X(SomVertexPn) \
    X(SomVertexPnc) \
    X(SomVertexPnct) \
    X(SomVertexPnctt) \
    X(SomVertexPnt) \
    X(SomVertexPntt) \
    X(SomVertexPwn) \
    X(SomVertexPwnc) \
    X(SomVertexPwnct) \
    X(SomVertexPwnctt) \
    X(SomVertexPwnt) \
    X(SomVertexPwntt) \
    X(SomVertexPnC14) \
    X(SomVertexPncC14) \
    X(SomVertexPnctC14) \
    X(SomVertexPncttC14) \
    X(SomVertexPntC14) \
    X(SomVertexPnttC14) \
    X(SomVertexPwnC14) \
    X(SomVertexPwncC14) \
    X(SomVertexPwnctC14) \
    X(SomVertexPwncttC14) \
    X(SomVertexPwntC14) \
    X(SomVertexPwnttC14) \
    X(SomVertexPwiwintC14) \
    X(SomVertexPwiwitC14)

TEST(SomDaspRecords, EveryRecordRoundTripsAndRefusesItsTruncations)
{
// Marshal and Demarshal are each named twice because they are overloaded: the parameter types of
// roundTrip select the flat-buffer form the first time and the PoTbuf or chain form the second.
// The macro supplies its own semicolon, as the list has no separators.
#define SOM_ROUND_TRIP(R)                                                                                   \
    roundTrip<R>(#R, R##Demarshal, R##Marshal, R##PrettyPrintToBuffer, R##PrettyParse, R##Marshal, R##Demarshal);
    SOM_RECORDS(SOM_ROUND_TRIP)
#undef SOM_ROUND_TRIP
}

}  // namespace
