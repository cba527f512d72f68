// The record generator's output for the sample schema in data/SampleRecords.dasp: its text and
// the behaviour of the generated functions.
#include "Daspc/SampleRecords.h"

#include "Tbuf/PoTbuf.h"
#include "UnicodeApi/StdlibU.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Binary mode keeps line endings as they are on disk, so the comparison is byte for byte. A file
// that cannot be opened yields an empty string, which is why the caller first requires the
// generated text to be non-empty.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(RecordGenerator, OutputMatchesTheGoldenFiles)
{
    for (const char* name : {"SampleRecords.h", "SampleRecords.cpp"}) {
        const std::string generated = readFile(std::string(ZAMTA_RECORDS_DIR) + "/" + name);
        const std::string golden = readFile(std::string(ZAMTA_TEST_DATA_DIR) + "/" + name + ".golden");
        ASSERT_FALSE(generated.empty()) << name;
        // On a deliberate change of the generator, copy the generated file over the golden one.
        EXPECT_TRUE(generated == golden) << name << " differs from its golden file";
    }
}

// The 0xEE fill makes a byte that the marshaller counts but does not write stand out from a
// legitimate zero. A refused record returns 0 and so gives an empty vector.
std::vector<u8> marshal(const SampleMixed& r)
{
    std::vector<u8> out(64, 0xEE);
    const unsigned n = SampleMixedMarshal(r, out.data(), static_cast<unsigned>(out.size()));
    out.resize(n);
    return out;
}

StringIdLeaky leaky(const WChar* text)
{
    return StringIdToStringIdLeaky(GetStringId(text));
}

// The angle 1.0 lies between two grid steps, so it changes on the wire, while the colour has its
// top bit set and therefore prints as a negative number. Several tests below depend on these
// values and on the total of 26 bytes.
SampleMixed mixed()
{
    SampleMixed r{};
    r.kind = 7;
    r.angle = 1.0;
    r.name = leaky(u"ab");
    r.numPoints = 2;
    r.where = {100.0, 0.5f, 1};
    r.points[0] = {1.0, -1.0f, 0};
    r.points[1] = {16383.0, 1.0f, 1};
    r.tags[0] = 0xABC;
    r.tags[1] = 0x123;
    r.colour = 0x80FF0001;
    return r;
}

// The count 3 fills one nibble and is padded to a byte, 0x30; the array then starts on a byte
// boundary as 0x12 0x30. The buffer starts as 0xFF, so the zero low nibbles prove that the padding
// is written and not just skipped.
TEST(GeneratedRecords, CountAndArrayOfNibbles)
{
    SampleNibbles r{3, {1, 2, 3}};
    u8 out[8];
    std::memset(out, 0xFF, sizeof out);
    ASSERT_EQ(SampleNibblesMarshal(r, out, sizeof out), 3u);
    EXPECT_EQ(out[0], 0x30);
    EXPECT_EQ(out[1], 0x12);
    EXPECT_EQ(out[2], 0x30);
    SampleNibbles back{};
    unsigned consumed = 0;
    ASSERT_EQ(SampleNibblesDemarshal(out, 3, &back, &consumed), Ok);
    EXPECT_EQ(consumed, 3u);
    EXPECT_EQ(back.count, 3u);
    EXPECT_EQ(back.values[2], 3u);
}

// 3 x 14 + 32 = 74 bits, rounded up to 10 bytes.
TEST(GeneratedRecords, FixedPositionAndColourTakeTenBytes)
{
    EXPECT_EQ(SampleSpotWireSize, 10u);
    SampleSpot s{{1, 2, 3}, 0xFFFFFFFF};
    u8 out[10];
    ASSERT_EQ(SampleSpotMarshal(s, out, sizeof out), 10u);
    // 1, 2, 3 in 14 bits each, then 32 one bits, then 6 zero bits.
    const u8 expected[10] = {0x00, 0x04, 0x00, 0x20, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xC0};
    EXPECT_EQ(std::memcmp(out, expected, 10), 0);
}

TEST(GeneratedRecords, Strings)
{
    // A null label and an empty one have the same wire form: a 7-bit length of 0, padded to one
    // zero byte. The reader therefore cannot tell them apart.
    SampleLabel empty{};
    u8 out[64];
    EXPECT_EQ(SampleLabelMarshal(empty, out, sizeof out), 1u);  // null: the empty string
    EXPECT_EQ(out[0], 0);
    empty.label = leaky(u"");
    EXPECT_EQ(SampleLabelMarshal(empty, out, sizeof out), 1u);
    EXPECT_EQ(out[0], 0);
    char text[64];
    SampleLabel null{};
    SampleLabelPrettyPrintToBuffer(text, sizeof text, &null);
    EXPECT_STREQ(text, "SampleLabel={label=\"\"}\n");

    // "AB": length 2 in 7 bits, then 0x41 and 0x42 in 7 bits each: ceil(21 / 8) = 3 bytes.
    SampleLabel ab{leaky(u"AB")};
    // 0000010 1000001 1000010 regroups into 00000101 00000110 00010000; the last three bits are
    // padding.
    ASSERT_EQ(SampleLabelMarshal(ab, out, sizeof out), 3u);
    EXPECT_EQ(out[0], 0x05);
    EXPECT_EQ(out[1], 0x06);
    EXPECT_EQ(out[2], 0x10);
    SampleLabel back{};
    unsigned consumed = 0;
    ASSERT_EQ(SampleLabelDemarshal(out, 3, &back, &consumed), Ok);
    EXPECT_TRUE(back.label == GetStringId(u"AB"));
    EXPECT_EQ(consumed, 3u);
    // Quotes print as apostrophes.
    SampleLabel quoted{leaky(u"say \"hi\"")};
    // The double quote delimits the string in the text form, so it is replaced inside the value.
    // Parsing this text would give the apostrophes, not the original quotes.
    SampleLabelPrettyPrintToBuffer(text, sizeof text, &quoted);
    EXPECT_STREQ(text, "SampleLabel={label=\"say 'hi'\"}\n");
}

// The angle travels as a 24-bit grid index, high byte first: 0x8147AE is 8472494, the nearest
// index to 1.0. Decoding it gives the same double that RoundSampleAngle returns, so that function
// predicts what a value becomes after a trip over the wire.
TEST(GeneratedRecords, FixedPointExample)
{
    const std::vector<u8> bytes = marshal(mixed());
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes[0], 7);
    EXPECT_EQ(bytes[1], 0x81);
    EXPECT_EQ(bytes[2], 0x47);
    EXPECT_EQ(bytes[3], 0xAE);
    SampleMixed back{};
    unsigned consumed = 0;
    ASSERT_EQ(SampleMixedDemarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &back, &consumed), Ok);
    EXPECT_EQ(back.angle, 1.0000050663951043);
    EXPECT_EQ(RoundSampleAngle(1.0), 1.0000050663951043);
    EXPECT_EQ(RoundSampleAngle(150.0), 100.0);
}

TEST(GeneratedRecords, MixedRoundTrip)
{
    const SampleMixed r = mixed();
    const std::vector<u8> bytes = marshal(r);
    // kind + angle 4, "ab" 3, numPoints + where 4, two points 58 bits 8, two tags 3, colour 4.
    ASSERT_EQ(bytes.size(), 26u);
    SampleMixed back{};
    unsigned consumed = 0;
    // The angle is not compared below, because it comes back as 1.0000050663951043 and not as 1.0.
    ASSERT_EQ(SampleMixedDemarshal(bytes.data(), 26, &back, &consumed), Ok);
    EXPECT_EQ(consumed, 26u);
    EXPECT_EQ(back.kind, 7u);
    EXPECT_TRUE(back.name == GetStringId(u"ab"));
    EXPECT_EQ(back.numPoints, 2u);
    EXPECT_EQ(back.where.x, 100.0);
    EXPECT_EQ(back.where.flag, 1u);
    EXPECT_EQ(back.points[0].y, -1.0f);
    EXPECT_EQ(back.points[1].x, 16383.0);
    EXPECT_EQ(back.points[1].y, 1.0f);
    EXPECT_EQ(back.tags[0], 0xABCu);
    EXPECT_EQ(back.tags[1], 0x123u);
    EXPECT_EQ(back.colour, 0x80FF0001u);
}

TEST(GeneratedRecords, DemarshalOneByteShort)
{
    const std::vector<u8> bytes = marshal(mixed());
    TestLogCapture capture;
    SampleMixed back{};
    unsigned consumed = 0;
    // The last field, the 4-byte colour, starts at offset 22, and 22 + 4 is beyond 25. On this
    // failure consumed holds the 26 bytes the record needs, not the number available.
    EXPECT_EQ(SampleMixedDemarshal(bytes.data(), 25, &back, &consumed), Error);
    EXPECT_EQ(consumed, 26u);
    WChar expected[80];
    // The message prints the addresses cut to 32 bits, so the expected text is built with the same
    // casts.
    SnprintfU(expected, 80, u"daspc: 0x%x + %d > 0x%x\n",
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(bytes.data() + 22)), 4,
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(bytes.data() + 25)));
    EXPECT_TRUE(capture.has(expected, 4));
    // Every shorter length fails without reading beyond it.
    for (unsigned n = 0; n < 26; ++n) {
        // Each copy holds exactly n bytes, so a read past n leaves the vector's contents instead
        // of landing in the rest of the full record. At n = 0 the data pointer may be null.
        std::vector<u8> cut(bytes.begin(), bytes.begin() + n);
        EXPECT_EQ(SampleMixedDemarshal(cut.data(), n, &back, &consumed), Error) << n;
    }
    u8 spot[10] = {};
    SampleSpot s{};
    EXPECT_EQ(SampleSpotDemarshal(spot, 9, &s, &consumed), Error);
    // A record of fixed size also reports its full wire size when the input is too short.
    EXPECT_EQ(consumed, 10u);
    EXPECT_EQ(SampleSpotDemarshal(spot, 10, &s, &consumed), Ok);
    EXPECT_EQ(consumed, 10u);
}

TEST(GeneratedRecords, CountAboveCapacityFromTheWireFails)
{
    // The leading nibble 0xF is a count of 15, while the array holds three values. The reader must
    // refuse it rather than write past the array.
    const u8 bytes[] = {0xF0, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE};
    SampleNibbles r{};
    unsigned consumed = 0;
    EXPECT_EQ(SampleNibblesDemarshal(bytes, sizeof bytes, &r, &consumed), Error);
}

TEST(GeneratedRecords, MarshalChecksTheBufferLength)
{
    const SampleMixed r = mixed();
    std::vector<u8> out(26);
    // One byte too few gives 0, never a shortened record.
    EXPECT_EQ(SampleMixedMarshal(r, out.data(), 25), 0u);
    EXPECT_EQ(SampleMixedMarshal(r, out.data(), 26), 26u);
    SamplePoint points[3] = {{1, 0, 1}, {2, 0, 0}, {3, 0, 1}};
    u8 buf[12];
    // A point alone is padded to 4 bytes, so three take 12.
    EXPECT_EQ(SamplePointMarshal(points, 3, buf, 12), 12u);
    EXPECT_EQ(SamplePointMarshal(points, 3, buf, 11), 0u);
    // Zero records need zero bytes, so this 0 is a success. It is the same value as a refusal, and
    // a caller that may pass an empty array has to tell the two apart itself.
    EXPECT_EQ(SamplePointMarshal(points, 0, buf, 0), 0u);
}

TEST(GeneratedRecords, ArrayDemarshal)
{
    SamplePoint points[3] = {{1, 0, 1}, {2, 0.5f, 0}, {3, -0.5f, 1}};
    u8 buf[12];
    ASSERT_EQ(SamplePointMarshal(points, 3, buf, 12), 12u);
    SamplePoint back[3] = {};
    // Starts at a value that no call here should report, so a call that leaves consumed unwritten
    // is noticed.
    unsigned consumed = 99;
    EXPECT_EQ(SamplePointDemarshal(buf, 12, back, SamplePointWireSize, 3, &consumed), Ok);
    EXPECT_EQ(consumed, 12u);
    EXPECT_EQ(back[2].x, 3.0);
    EXPECT_EQ(back[1].flag, 0u);
    EXPECT_EQ(SamplePointDemarshal(buf, 12, back, SamplePointWireSize, 0, &consumed), Ok);
    EXPECT_EQ(consumed, 0u);
    TestLogCapture capture;
    SamplePoint more[4] = {};
    // Three points use up the 12 bytes, so the fourth would start at offset 12, the end of the
    // input. Unlike the single-record reader, the array form sets consumed to 0 on this failure.
    EXPECT_EQ(SamplePointDemarshal(buf, 12, more, SamplePointWireSize, 4, &consumed), Error);
    EXPECT_EQ(consumed, 0u);
    EXPECT_TRUE(capture.has(u"daspc: 12 >= 12\n", 4));
    EXPECT_EQ(more[2].x, 3.0);  // decoded elements stay
}

TEST(GeneratedRecords, PrintedText)
{
    char text[512];
    const SampleMixed r = mixed();
    const int n = SampleMixedPrettyPrintToBuffer(text, sizeof text, &r);
    // The text shows the angle as held, 1.0, and not rounded to its grid. Array elements have no
    // braces, and plain numbers in an array keep a bare "=".
    const std::string expected =
        "SampleMixed={kind=7 angle=1.0000000000000000e+00 name=\"ab\" numPoints=2 where={x=1.0000000000000000e+02 "
        "y=5.0000000000000000e-01 flag=1} points=[x=1.0000000000000000e+00 y=-1.0000000000000000e+00 flag=0, "
        "x=1.6383000000000000e+04 y=1.0000000000000000e+00 flag=1] tags=[=2748, =291] colour=-2130771967}\n";
    EXPECT_EQ(std::string(text), expected);
    EXPECT_EQ(n, static_cast<int>(expected.size()));
    // A short buffer: its last byte becomes 0.
    char shortText[10];
    // Ten bytes hold nine characters and the terminator; the result counts the characters stored,
    // not the length the full text would need.
    EXPECT_EQ(SampleMixedPrettyPrintToBuffer(shortText, sizeof shortText, &r), 9);
    EXPECT_EQ(shortText[9], 0);
    EXPECT_EQ(std::string(shortText), "SampleMix");
}

TEST(GeneratedRecords, ParseRoundTripAndReorderedItems)
{
    char text[512];
    const SampleMixed r = mixed();
    const int n = SampleMixedPrettyPrintToBuffer(text, sizeof text, &r);
    SampleMixed back{};
    EXPECT_EQ(SampleMixedPrettyParse(text, static_cast<unsigned>(n), &back), static_cast<unsigned>(n));
    // Comparing the marshalled bytes covers the whole record in one step, with the angle compared
    // as its grid index.
    EXPECT_EQ(marshal(back), marshal(r));

    const char* reordered = "SampleNibbles={ unknown={a=1} values=[=4] count=1 other=\"x y\" }";
    SampleNibbles nib{};
    // values comes before count: the array is passed over, the rest is read.
    EXPECT_EQ(SampleNibblesPrettyParse(reordered, static_cast<unsigned>(std::strlen(reordered)), &nib),
              static_cast<unsigned>(std::strlen(reordered)));
    EXPECT_EQ(nib.count, 1u);
    EXPECT_EQ(nib.values[0], 0u);
    const char* ok = "SampleNibbles={ unknown={a=1} count=2 extra=5 values=[=4, =5] } rest";
    // The closing brace is character 63 and the blank after it is counted too, which leaves "rest"
    // unread. In the same way the newline that ends printed text is part of the count.
    EXPECT_EQ(SampleNibblesPrettyParse(ok, static_cast<unsigned>(std::strlen(ok)), &nib), 64u);
    EXPECT_EQ(nib.count, 2u);
    EXPECT_EQ(nib.values[0], 4u);
    EXPECT_EQ(nib.values[1], 5u);
    const char* point = "SamplePoint={flag=1 y=0.25 x=3}";
    SamplePoint p{};
    EXPECT_EQ(SamplePointPrettyParse(point, static_cast<unsigned>(std::strlen(point)), &p), 31u);
    EXPECT_EQ(p.x, 3.0);
    EXPECT_EQ(p.y, 0.25f);
    EXPECT_EQ(p.flag, 1u);
}

// The number of elements must equal the count exactly. The comma in the SamplePoint cases stops
// the field parse, and the result then comes from matching braces: 22 is just past the closing
// brace, while the text without one gives 0. A non-zero result therefore does not prove that the
// fields were all read.
TEST(GeneratedRecords, ParseFailures)
{
    struct Case
    {
        const char* text;
        unsigned result;
    };
    const Case cases[] = {
        {"SampleNibbles={count=2 values=[=1, =2, =3]}", 0},  // more elements than the count
        {"SampleNibbles={count=2 values=[=1]}", 0},          // fewer
        {"SampleNibbles={count=4 values=[=1, =2, =3, =4]}", 0},  // beyond the capacity
        {"SampleLabel={label=\"x\"}", 0},                      // another record
        {"SamplePoint={x=1, y=2} tail", 22},                 // the first "{" balanced
        {"SamplePoint={x=1, y=2", 0},
    };
    for (const Case& c : cases) {
        SampleNibbles nib{};
        SamplePoint p{};
        const unsigned len = static_cast<unsigned>(std::strlen(c.text));
        // Chooses the parser by the first 11 characters. The SampleLabel text thus goes to the
        // SampleNibbles parser, which must reject the foreign name.
        const unsigned got = std::strncmp(c.text, "SamplePoint", 11) == 0 ? SamplePointPrettyParse(c.text, len, &p)
                                                                         : SampleNibblesPrettyParse(c.text, len, &nib);
        EXPECT_EQ(got, c.result) << c.text;
    }
    SamplePoint p{};
    const char* t = "SamplePoint={x=1, y=2} tail";
    SamplePointPrettyParse(t, static_cast<unsigned>(std::strlen(t)), &p);
    EXPECT_EQ(p.x, 1.0);  // fields read so far stay
}

// Numbers too large for their field are cut, not refused: 0x1FF keeps 8 bits and becomes 0xFF,
// 0x1FFFFFFFF keeps 32. Fields absent from the text do not fail the parse.
TEST(GeneratedRecords, ParsedUnsignedKeepsTheFieldsLowBits)
{
    const char* t = "SampleMixed={kind=0x1FF numPoints=0 colour=0x1FFFFFFFF}";
    SampleMixed r{};
    ASSERT_NE(SampleMixedPrettyParse(t, static_cast<unsigned>(std::strlen(t)), &r), 0u);
    EXPECT_EQ(r.kind, 0xFFu);
    EXPECT_EQ(r.colour, 0xFFFFFFFFu);
}

}  // namespace

TEST(GeneratedRecords, FieldlessRecordPacksIntoOneEmptyBlockAndParsesBack)
{
    const SampleEmpty r{};
    // Zero bytes is the correct size here, so success shows in the non-null buffer and not in its
    // length.
    PoTbuf* tbuf = SampleEmptyMarshal(r);
    ASSERT_NE(tbuf, nullptr);
    EXPECT_EQ(tbuf->length(), 0u);
    tbuf->deleteMe(__FILE__, __LINE__);

    char text[64];
    // Fourteen characters and the newline.
    EXPECT_EQ(SampleEmptyPrettyPrintToBuffer(text, sizeof text, &r), 15);
    EXPECT_STREQ(text, "SampleEmpty={}\n");
    PoTbuf* parsed = nullptr;
    EXPECT_EQ(SampleEmpty::daspPrettyParse(&parsed, text, 15), 15u);
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(parsed->length(), 0u);
    parsed->deleteMe(__FILE__, __LINE__);
    SampleEmpty out;
    // The record has no field x, so the item is skipped and its 17 characters still count as read.
    EXPECT_EQ(SampleEmptyPrettyParse("SampleEmpty={x=3}", 17, &out), 17u);
}
