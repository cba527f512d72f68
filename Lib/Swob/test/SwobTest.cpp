// The object records' bytes and texts, the quantisers' grids and the edprop descriptors' checks.
#include "Swob/SwobDasp.h"
#include "Swob/SwobEdprops.h"
#include "Swob/SwobQuantize.h"

#include "RecordCodec.h"
#include "TestLogCapture.h"
#include "ZamtaCore/StringId.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks one record type's four functions against a fixed pair of bytes and text. The record is
// written and printed, then the expected bytes and the expected text are each read back and
// written again, and both results must give the same bytes. Comparing bytes rather than fields
// means R needs no equality operator, and a value that falls between grid steps can still pass.
template <class R>
void CheckGolden(const RecordCodec<R>& c, const R& record, const std::vector<u8>& bytes, const std::string& text)
{
    // The 0xEE fill makes any byte or pad bit that marshal counts but leaves unwritten show up in
    // the comparison; the buffers below start at zero and would hide it.
    std::vector<u8> out(64, 0xEE);
    // The return value is the number of bytes written, so a wrong length fails the comparison as
    // well as wrong contents.
    out.resize(c.marshal(record, out.data(), 64));
    EXPECT_EQ(out, bytes);
    char printed[1024];
    c.print(printed, sizeof printed, &record);
    EXPECT_EQ(std::string(printed), text);
    R back{};
    unsigned used = 0;
    // A failed ASSERT leaves only this helper; the calling test goes on with its next record.
    ASSERT_EQ(c.demarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &back, &used), Ok);
    EXPECT_EQ(used, bytes.size());
    std::vector<u8> again(64);
    again.resize(c.marshal(back, again.data(), 64));
    EXPECT_EQ(again, bytes);
    R parsed{};
    // The parser must consume the whole text, including the final newline.
    EXPECT_EQ(c.parse(text.data(), static_cast<unsigned>(text.size()), &parsed), text.size());
    std::vector<u8> fromText(64);
    fromText.resize(c.marshal(parsed, fromText.data(), 64));
    EXPECT_EQ(fromText, bytes);
}

TEST(SwobDasp, Offsets)
{
    // Each coordinate 0 is n = (0 + 1000) x 1000 = 1,000,000; one zero bit pads 63 bits to 8 bytes.
    const RecordCodec<SwobOffset> offset{SwobOffsetMarshal, SwobOffsetDemarshal, SwobOffsetPrettyPrintToBuffer,
                                   SwobOffsetPrettyParse};
    // Each coordinate takes 21 bits, highest bit first: 1,000,000 is 0x0F4240, whose first eight
    // of 21 bits are 01111010, the leading 0x7A. The pad bit is the lowest bit of the last byte.
    CheckGolden(offset, SwobOffset{0, 0, 0}, {0x7A, 0x12, 0x03, 0xD0, 0x90, 0x1E, 0x84, 0x80},
                "SwobOffset={xOffset=0.0000000000000000e+00 yOffset=0.0000000000000000e+00 "
                "zOffset=0.0000000000000000e+00}\n");

    // x -1000 is 0, z 500 is 1,500,000, heading 0 is (0 + 181) x 5 + 0.5 = 905; 3 pad bits.
    const RecordCodec<SwobXzOffsetAndHeading> xz{SwobXzOffsetAndHeadingMarshal, SwobXzOffsetAndHeadingDemarshal,
                                           SwobXzOffsetAndHeadingPrettyPrintToBuffer,
                                           SwobXzOffsetAndHeadingPrettyParse};
    // The fields take 21 + 21 + 11 = 53 bits, so 3 pad bits fill 7 bytes. The heading's 905.5 is
    // cut to 905.
    CheckGolden(xz, SwobXzOffsetAndHeading{{-1000.0, 500.0}, 0.0}, {0x00, 0x00, 0x05, 0xB8, 0xD8, 0x1C, 0x48},
                "SwobXzOffsetAndHeading={ xzOffset={xOffset=-1.0000000000000000e+03 zOffset=5.0000000000000000e+02} "
                "heading=0.0000000000000000e+00}\n");

    const RecordCodec<SwobOffsetAndHeading> oh{SwobOffsetAndHeadingMarshal, SwobOffsetAndHeadingDemarshal,
                                         SwobOffsetAndHeadingPrettyPrintToBuffer, SwobOffsetAndHeadingPrettyParse};
    // No padding separates the offset from the heading: the heading's top bit takes the place of
    // the pad bit that ends a lone offset. 63 + 11 = 74 bits, and 6 pad bits make 10 bytes.
    CheckGolden(oh, SwobOffsetAndHeading{{0, 0, 0}, 0.0}, {0x7A, 0x12, 0x03, 0xD0, 0x90, 0x1E, 0x84, 0x80, 0xE2, 0x40},
                "SwobOffsetAndHeading={ offset={xOffset=0.0000000000000000e+00 yOffset=0.0000000000000000e+00 "
                "zOffset=0.0000000000000000e+00} heading=0.0000000000000000e+00}\n");
}

// The byte round trip in CheckGolden can't see a small decoding error, since a coordinate read as
// 0.0004 would be written as 1,000,000 again. Here the decoded value itself is compared: 1,000,000
// / 1000 - 1000 = 0.
TEST(SwobDasp, OffsetZeroReadsBackAsZero)
{
    u8 bytes[8];
    ASSERT_EQ(SwobOffsetMarshal(SwobOffset{0, 0, 0}, bytes, sizeof bytes), 8u);
    SwobOffset back{};
    unsigned used = 0;
    ASSERT_EQ(SwobOffsetDemarshal(bytes, 8, &back, &used), Ok);
    EXPECT_NEAR(back.xOffset, 0.0, 1e-9);
    EXPECT_NEAR(back.zOffset, 0.0, 1e-9);
}

// The position mode selects which fields follow it, so the record's length varies: 12 bytes in
// mode 2, 13 in mode 0.
TEST(SwobDasp, LocalAndHeading)
{
    const RecordCodec<SwobLocalAndHeading> c{SwobLocalAndHeadingMarshal, SwobLocalAndHeadingDemarshal,
                                       SwobLocalAndHeadingPrettyPrintToBuffer, SwobLocalAndHeadingPrettyParse};
    // Mode 2: 12 zero bits, parity 1, mode 10, the doid, one zero bit, heading -181 (0), 5 pad bits.
    SwobLocalAndHeading carried{};
    carried.local.globalParity = 1;
    carried.local.posMode = 2;
    // The id has its top and bottom bits set, so losing either end of the 64 bits shows. It prints
    // as a signed number, and the parser has to turn that negative number back into the same bits.
    carried.local.carriedAndOut = 0x8000000000000001ull;
    carried.heading = -181.0;
    CheckGolden(c, carried, {0x00, 0x0D, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00},
                "SwobLocalAndHeading={ local={globalParity=1 posMode=2 carriedAndOut=-9223372036854775807} "
                "heading=-1.8100000000000000e+02}\n");

    // Mode 0: 10 zero bits, x 0, y 2097151, z 1048576, heading 228.4 (2047), 5 pad bits.
    SwobLocalAndHeading out{};
    // The 10 zero bits come after the same 12 zero bits, parity and mode as in mode 2, so x starts
    // after 25 bits. The y field is all ones and z has only its top bit set, which gives the run
    // of 22 ones.
    out.local.posMode = 0;
    out.local.outAndAbout.localPos = {-1024.0, 1024.0, 0.0};
    out.heading = 228.4;
    const std::vector<u8> bytes = {0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0xFF, 0xFF, 0xF0, 0x00, 0x00, 0xFF, 0xE0};
    CheckGolden(c, out, bytes,
                "SwobLocalAndHeading={ local={globalParity=0 posMode=0 outAndAbout={ localPos={"
                "localX=-1.0240000000000000e+03 localY=1.0240000000000000e+03 localZ=0.0000000000000000e+00}}} "
                "heading=2.2840000000000001e+02}\n");

    // 12 bytes of a mode-0 record run past the end.
    TestLogCapture log;
    SwobLocalAndHeading r{};
    unsigned used = 0;
    // The heading occupies bits 88 to 98, counted from 0, and 12 bytes end at bit 95, so the input
    // stops inside the heading.
    EXPECT_NE(SwobLocalAndHeadingDemarshal(bytes.data(), 12, &r, &used), Ok);
}

TEST(SwobDasp, ColourKeepsItsLowBits)
{
    const RecordCodec<SwobRgb8BitColor> c{SwobRgb8BitColorMarshal, SwobRgb8BitColorDemarshal,
                                    SwobRgb8BitColorPrettyPrintToBuffer, SwobRgb8BitColorPrettyParse};
    CheckGolden(c, SwobRgb8BitColor{0x123456}, {0x12, 0x34, 0x56}, "SwobRgb8BitColor={color=1193046}\n");
    u8 bytes[3];
    // The top byte 0xAB has no room in the three-byte field and must be dropped without disturbing
    // the other three.
    ASSERT_EQ(SwobRgb8BitColorMarshal(SwobRgb8BitColor{0xAB123456u}, bytes, 3), 3u);
    EXPECT_EQ(bytes[0], 0x12);
    EXPECT_EQ(bytes[2], 0x56);
    EXPECT_EQ(SwobRgb8BitColorMask(0xAB123456u), 0x123456u);
    EXPECT_EQ(SwobRgb8BitColorMask(0x00FFFFFFu), 0xFFFFFFu);
}

TEST(SwobDasp, OutOfRangeValuesAreClampedToTheirField)
{
    // -2000 writes as -1000 and 5000 as the top of the field, 1097.151; a NaN heading as -181.
    u8 wild[8], edge[8];
    // Both calls must yield x = 0 and y = 2,097,151, the largest 21-bit number: 2,097,151 / 1000 -
    // 1000 = 1097.151.
    ASSERT_EQ(SwobOffsetMarshal(SwobOffset{-2000.0, 5000.0, 0.0}, wild, 8), 8u);
    ASSERT_EQ(SwobOffsetMarshal(SwobOffset{-1000.0, 1097.151, 0.0}, edge, 8), 8u);
    EXPECT_EQ(std::vector<u8>(wild, wild + 8), std::vector<u8>(edge, edge + 8));
    // A heading above its field's 228.4 writes as 228.4, one below -181 as -181.
    struct Heading
    {
        double wild, edge;
    };
    for (const Heading& c : {Heading{500.0, 228.4}, Heading{-300.0, -181.0}}) {
        u8 wildBytes[7], edgeBytes[7];
        // Both offsets stay at zero, so only the heading bits can make the two byte arrays differ.
        ASSERT_EQ(SwobXzOffsetAndHeadingMarshal(SwobXzOffsetAndHeading{{0.0, 0.0}, c.wild}, wildBytes, 7), 7u);
        ASSERT_EQ(SwobXzOffsetAndHeadingMarshal(SwobXzOffsetAndHeading{{0.0, 0.0}, c.edge}, edgeBytes, 7), 7u);
        EXPECT_EQ(std::vector<u8>(wildBytes, wildBytes + 7), std::vector<u8>(edgeBytes, edgeBytes + 7)) << c.wild;
    }
}

TEST(SwobQuantize, Grids)
{
    struct Case
    {
        const char* name;
        // All the quantisers share this signature, so one loop can run the whole table.
        double (*round)(double);
        double in;
        double expected;
    };
    // Positions lie on a grid of 1/64: 0.007 x 64 = 0.448 goes to 0, 0.01 x 64 = 0.64 to 1.
    // Normalizing turns the angle by whole circles before rounding: 179.5 - 360 = -180.5, which is
    // 2.5 steps of 0.2 above -181 and goes up to 3, giving -180.4. 179 stays as it is, and 540
    // needs two turns to reach -180.
    const Case cases[] = {
        {"offset below", RoundSwobOffsetCoordinate, -2000.0, -1000.0},
        {"offset above", RoundSwobOffsetCoordinate, 5000.0, 1097.151},
        {"offset step", RoundSwobOffsetCoordinate, 1.0004, 1.0},
        {"heading step", RoundSwobHeading, 10.09, 10.0},
        {"heading top", RoundSwobHeading, 500.0, 228.4},
        {"uint12", RoundSwobUint12, 7.4, 7.0},
        {"uint12 top", RoundSwobUint12, 5000.0, 4095.0},
        {"position below half a step", RoundSwobPositionCoordinate, 0.007, 0.0},
        {"position above half a step", RoundSwobPositionCoordinate, 0.01, 0.015625},
        {"position step", RoundSwobPositionCoordinate, 0.015625, 0.015625},
        {"scale bottom", RoundSwobScale, 0.0, 0.1},
        {"scale top", RoundSwobScale, 20.0, 10.0},
        {"unit fraction", RoundSwobUnitFraction, 0.504, 0.5},
        {"unit fraction top", RoundSwobUnitFraction, 2.0, 1.27},
        {"clamp heading", ClampAndRoundSwobHeading, 200.0, 180.0},
        {"clamp heading low", ClampAndRoundSwobHeading, -300.0, -181.0},
        {"normalize 540", NormalizeAndRoundSwobHeading, 540.0, -180.0},
        {"normalize -190", NormalizeAndRoundSwobHeading, -190.0, 170.0},
        {"normalize 179.5", NormalizeAndRoundSwobHeading, 179.5, -180.4},
        {"normalize -181", NormalizeAndRoundSwobHeading, -181.0, -181.0},
        {"normalize 179", NormalizeAndRoundSwobHeading, 179.0, 179.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.round(c.in), c.expected, 1e-9) << c.name;
}

EdpropValue FloatValue(float v)
{
    EdpropValue value;
    value.type = EdpropTypeFloatRange;
    value.floatRange = v;
    return value;
}

// Type and length are chosen separately, so a text of acceptable length can be paired with the
// wrong type.
EdpropValue TextValue(EdpropType type, size_t length)
{
    EdpropValue value;
    value.type = type;
    const std::u16string text(length, u'a');
    value.string = StringIdToStringIdLeaky(GetStringId(text.c_str()));
    return value;
}

TEST(SwobEdprops, DescriptorsAndChecks)
{
    // One descriptor is reused throughout, so each Init call has to replace the type left by the
    // previous one.
    EdpropTypeDesc d;
    InitSwobHeadingEdpropTypeDesc(&d);
    EXPECT_EQ(d.type, EdpropTypeFloatRange);
    EXPECT_EQ(d.floatRange.minimum, -181.0f);
    EXPECT_EQ(d.floatRange.maximum, 180.0f);
    EXPECT_EQ(d.floatRange.step, 0.2f);
    EXPECT_TRUE(CheckSwobHeadingEdpropValue(FloatValue(180.0f)));
    // 180.5 would fit the record's heading field, which reaches 228.4, but the property's own
    // maximum is 180. The checks refuse a value where the quantisers clamp it.
    EXPECT_FALSE(CheckSwobHeadingEdpropValue(FloatValue(180.5f)));
    EXPECT_TRUE(CheckSwobScaleEdpropValue(FloatValue(0.1f)));
    EXPECT_FALSE(CheckSwobScaleEdpropValue(FloatValue(0.05f)));
    // The limit is tighter than the quantiser's, which lets unit fractions reach 1.27.
    EXPECT_FALSE(CheckSwobUnitFractionEdpropValue(FloatValue(1.01f)));

    InitSwobModelFilenameEdpropTypeDesc(&d);
    EXPECT_EQ(d.type, EdpropTypeFilename);
    EXPECT_EQ(d.filename.maxLength, 192u);
    EXPECT_EQ(std::u16string(d.filename.directoryVariable.chars()), u"somAssetDirectoryFullPath");
    EXPECT_EQ(std::u16string(d.filename.patternVariable.chars()), u"somAssetExpectedFilePattern");
    // The maximum length is exclusive: with 192, a text of 191 characters is the longest accepted.
    // Names follow the same pattern at 127 and 128.
    EXPECT_TRUE(CheckSwobModelFilenameEdpropValue(TextValue(EdpropTypeFilename, 191)));
    EXPECT_FALSE(CheckSwobModelFilenameEdpropValue(TextValue(EdpropTypeFilename, 192)));
    // Ten characters are well within the limit, so it is the String type that gets this value
    // refused.
    EXPECT_FALSE(CheckSwobModelFilenameEdpropValue(TextValue(EdpropTypeString, 10)));
    EXPECT_TRUE(CheckSwobNameEdpropValue(TextValue(EdpropTypeString, 127)));
    EXPECT_FALSE(CheckSwobNameEdpropValue(TextValue(EdpropTypeString, 128)));

    InitSwobVisClassEdpropTypeDesc(&d);
    // This must be an ASSERT, because the lines below index the names up to 15.
    ASSERT_EQ(d.enumeration.count, 16u);
    EXPECT_EQ(std::u16string(d.enumeration.names[0]), u"Undefined");
    EXPECT_EQ(std::u16string(d.enumeration.names[13]), u"InternalDummythobManager");
    EXPECT_EQ(std::u16string(d.enumeration.names[15]), u"Lot");
    EdpropValue e;
    e.type = EdpropTypeEnumeration;
    e.enumeration = 15;
    EXPECT_TRUE(CheckSwobVisClassEdpropValue(e));
    // The names are numbered from 0, so 16 is the first value past the end.
    e.enumeration = 16;
    EXPECT_FALSE(CheckSwobVisClassEdpropValue(e));

    EdpropValue b;
    // A Boolean property is held as an integer range, so 2 has to be refused by value, not by
    // type.
    b.type = EdpropTypeIntegerRange;
    b.integerRange = 1;
    EXPECT_TRUE(CheckSwobBooleanEdpropValue(b));
    b.integerRange = 2;
    EXPECT_FALSE(CheckSwobBooleanEdpropValue(b));

    InitSwobUint64EdpropTypeDesc(&d);
    EXPECT_EQ(d.type, EdpropTypeUint64);
    InitSwobColorEdpropTypeDesc(&d);
    EXPECT_EQ(d.type, EdpropTypeRgb8BitColor);
}

}  // namespace
