// Bit-stream records of the record generator (data/SampleStreamRecords.dasp): their exact bytes,
// the clamping writer, the bounded reader and the text form of every bit-stream statement.
#include "Daspc/SampleStreamRecords.h"

#include "TestLogCapture.h"
#include "UnicodeApi/StdlibU.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

StringIdLeaky leaky(const WChar* text)
{
    return StringIdToStringIdLeaky(GetStringId(text));
}

std::vector<u8> marshal(const SampleStream& r, unsigned capacity = 64)
{
    std::vector<u8> out(capacity, 0xEE);
    const unsigned n = SampleStreamMarshal(r, out.data(), capacity);
    out.resize(n);
    return out;
}

std::string print(const SampleStream& r)
{
    char text[512];
    SampleStreamPrettyPrintToBuffer(text, sizeof text, &r);
    return text;
}

SampleStream texts()
{
    SampleStream r{};
    r.code = 0;
    r.texts.shortText = leaky(u"abc");
    r.texts.utf = leaky(u"a\u00e9\u20ac");
    r.texts.key.count = 2;
    r.texts.key.bytes[0] = 0xAA;
    r.texts.key.bytes[1] = 0x55;
    return r;
}

SampleStream wide()
{
    SampleStream r{};
    r.code = 2;
    r.choice.flag = 1;
    r.choice.mode = 0;
    r.choice.wide.big = 0x123456789Aull;
    r.choice.wide.whole = 0xFEDCBA9876543210ull;
    const u8 address[4] = {10, 1, 2, 3};
    std::memcpy(&r.choice.wide.address, address, 4);
    r.choice.wide.radius = 256;
    r.choice.wide.level = 16;
    return r;
}

struct Bytes
{
    const char* name;
    SampleStream record;
    std::vector<u8> bytes;
};

TEST(RecordStream, ExactBytesOfEveryStatement)
{
    SampleStream coded{};
    coded.code = 2;
    coded.choice.mode = 1;
    coded.choice.count = 2;
    coded.choice.codes[0] = 5;
    coded.choice.codes[1] = 0x8105;
    coded.choice.coded[0] = {7, 0};
    coded.choice.coded[1] = {1, 0x7F};
    SampleStream far{};
    far.code = 2;
    far.choice.flag = 1;
    far.choice.mode = 3;
    far.choice.far = 0x0102030405060708ull;
    SampleStream lone{};
    lone.code = 5;
    SampleStream twoByteCode{};
    twoByteCode.code = 300;
    const Bytes cases[] = {
        // Code 0; string: 3-bit length 3, 7 bits per character; UTF-8: byte count 3 ("a" and the
        // two bytes of e-acute; the euro sign does not fit 4 bytes); bytes: 2-bit count, 6 zero bits.
        {"texts", texts(), {0x00, 0x78, 0x71, 0x63, 0x03, 0x61, 0xC3, 0xA9, 0x80, 0xAA, 0x55}},
        // Code 2; flag 1, mode 0; 40 + 64 bits; address first octet first; radius 256 is the custom
        // float 1; level 16 in steps of 3 is index 5; zero bits to the byte.
        {"wide", wide(), {0x02, 0x82, 0x46, 0x8A, 0xCF, 0x13, 0x5F, 0xDB, 0x97, 0x53, 0x0E,
                          0xCA, 0x86, 0x42, 0x01, 0x40, 0x20, 0x40, 0x60, 0x00, 0x0A, 0x80}},
        // Mode 1: count 2; codes 5 and 0x8105 in byte form; elements (tag, 2 zero bits, code).
        {"codes", coded, {0x02, 0x30, 0x2C, 0x08, 0x2F, 0x00, 0x08, 0xFE}},
        {"far", far, {0x02, 0xE0, 0x20, 0x40, 0x60, 0x80, 0xA0, 0xC0, 0xE1, 0x00}},
        // A code without a member travels alone; a code above 127 takes its two significant bytes.
        {"lone", lone, {0x05}},
        {"two-byte code", twoByteCode, {0x01, 0x2C}},
    };
    for (const Bytes& c : cases)
        EXPECT_EQ(marshal(c.record), c.bytes) << c.name;
}

TEST(RecordStream, WriterClampsEveryValueToItsField)
{
    SampleStream r = wide();
    r.choice.flag = 6;
    r.choice.wide.big = ~0ull;
    r.choice.wide.whole = 0;
    std::memset(&r.choice.wide.address, 0, 4);
    r.choice.wide.radius = 0;
    r.choice.wide.level = 100;
    const std::vector<u8> expected = {0x02, 0x9F, 0xFF, 0xFF, 0xFF, 0xFF, 0xE0, 0x00, 0x00, 0x00, 0x00,
                                      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00};
    EXPECT_EQ(marshal(r), expected);
    r.choice.wide.level = -5;
    EXPECT_EQ(marshal(r)[20], 0x00);
    SampleStream coded{};
    coded.code = 2;
    coded.choice.mode = 1;
    coded.choice.count = 3;  // above the arrays' capacity of 2: 5 + 2 x 8 + 2 x 13 bits
    EXPECT_EQ(marshal(coded), (std::vector<u8>{0x02, 0x30, 0x00, 0x00, 0x00, 0x00, 0x00}));
}

TEST(RecordStream, RoundTripAndDecodedValues)
{
    const SampleStream r = wide();
    const std::vector<u8> bytes = marshal(r);
    SampleStream back{};
    unsigned consumed = 0;
    ASSERT_EQ(SampleStreamDemarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &back, &consumed), Ok);
    EXPECT_EQ(consumed, 22u);
    EXPECT_EQ(back.choice.wide.big, 0x123456789Aull);
    EXPECT_EQ(back.choice.wide.whole, 0xFEDCBA9876543210ull);
    EXPECT_EQ(std::memcmp(&back.choice.wide.address, "\x0a\x01\x02\x03", 4), 0);
    EXPECT_EQ(back.choice.wide.radius, 256.0);
    EXPECT_EQ(back.choice.wide.level, 15.0);

    const std::vector<u8> t = marshal(texts());
    ASSERT_EQ(SampleStreamDemarshal(t.data(), static_cast<unsigned>(t.size()), &back, &consumed), Ok);
    EXPECT_EQ(consumed, 11u);
    EXPECT_EQ(std::u16string(back.texts.shortText.chars()), u"abc");
    EXPECT_EQ(std::u16string(back.texts.utf.chars()), u"a\u00e9");
    EXPECT_EQ(back.texts.key.count, 2u);
    EXPECT_EQ(back.texts.key.bytes[1], 0x55);
}

TEST(RecordStream, ReaderStaysWithinTheLengthAndChecksSelectors)
{
    const std::vector<u8> bytes = marshal(wide());
    SampleStream back{};
    unsigned consumed = 0;
    // Every shorter length fails (the sanitizer build catches a read beyond the copy).
    for (unsigned n = 0; n < bytes.size(); ++n) {
        std::vector<u8> cut(bytes.begin(), bytes.begin() + n);
        TestLogCapture capture;
        EXPECT_EQ(SampleStreamDemarshal(cut.data(), n, &back, &consumed), Error) << n;
        EXPECT_EQ(capture.lines.size(), 1u) << n;
    }
    TestLogCapture capture;
    const u8 lone[] = {0x05};
    EXPECT_EQ(SampleStreamDemarshal(lone, 1, &back, &consumed), Error);
    EXPECT_TRUE(capture.has(u"bad union selector: 5\n", 4));
    const u8 mode2[] = {0x02, 0x40};
    EXPECT_EQ(SampleStreamDemarshal(mode2, 2, &back, &consumed), Error);
    EXPECT_TRUE(capture.has(u"bad union selector: 2\n", 4));
}

TEST(RecordStream, RecordThatDoesNotFitIsRefused)
{
    TestLogCapture capture;
    u8 out[21];
    EXPECT_EQ(SampleStreamMarshal(wide(), out, sizeof out), 0u);
    EXPECT_TRUE(capture.has(u"daspc: SampleStream does not fit into 21 bytes\n", 4));
}

TEST(RecordStream, TextFormAndParse)
{
    // The text form shows the record as it is held (the wire cuts the UTF-8 text).
    EXPECT_EQ(print(texts()),
              "SampleStream={code=0 texts={shortText=\"abc\" utf=\"a\xc3\xa9\xe2\x82\xac\" key={2:170,85}}}\n");
    SampleStream lone{};
    lone.code = 5;
    EXPECT_EQ(print(lone), "SampleStream={code=5}\n");
    EXPECT_EQ(print(wide()),
              "SampleStream={code=2 choice={flag=1 mode=0 wide={big=78187493530 whole=-81985529216486896 "
              "address=10.1.2.3 radius=2.5600000000000000e+02 level=1.6000000000000000e+01}}}\n");

    // Any name before "={", keys in any order, unknown items skipped.
    const std::string text = "Other={ texts={ key={1:7} junk=3 shortText=\"xy\" } code=0 }";
    SampleStream back{};
    EXPECT_EQ(SampleStreamPrettyParse(text.data(), static_cast<unsigned>(text.size()), &back), text.size());
    EXPECT_EQ(back.code, 0u);
    EXPECT_EQ(std::u16string(back.texts.shortText.chars()), u"xy");
    EXPECT_EQ(back.texts.key.count, 1u);
    EXPECT_EQ(back.texts.key.bytes[0], 7);

    const std::string printed = print(wide());
    ASSERT_EQ(SampleStreamPrettyParse(printed.data(), static_cast<unsigned>(printed.size()), &back), printed.size());
    EXPECT_EQ(marshal(back), marshal(wide()));

    // A byte string with more bytes than its capacity, or a cut one, fails the parse.
    for (const char* bad : {"S={texts={key={4:1,2,3,4}}}", "S={texts={key={2:1}}}"})
        EXPECT_EQ(SampleStreamPrettyParse(bad, static_cast<unsigned>(std::strlen(bad)), &back), 0u) << bad;
}

}  // namespace
