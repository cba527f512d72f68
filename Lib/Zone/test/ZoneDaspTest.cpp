// The zone's state record: every member's bytes against the independent packer
// test/data/zone_record_model.py (written from the field tables), with the owner's code base of
// a zone helper, text forms printed and parsed back to the same bytes, and the refused inputs.
#include "Zone/ZoneDasp.h"

#include "Tbuf/PoTbuf.h"

#include "RecordCodec.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

const RecordCodec<ZoneDasp> kDasp = ZAMTA_RECORD_CODEC(ZoneDasp);

// The record's text fields hold a StringIdLeaky, so a test text becomes a StringId first and is
// then converted. Comparisons go back the other way, through StringId(...).
StringIdLeaky Leaky(const char16_t* text)
{
    return StringIdToStringIdLeaky(GetStringId(text));
}

// The buffer has to hold the longest text form in Cases(), because the parse test reads the whole
// text back.
std::string Print(const ZoneDasp& r)
{
    char text[2048];
    kDasp.print(text, sizeof text, &r);
    return text;
}

// Reads one record and requires it to use up the input exactly, so stray bytes at the end fail the
// test. EXPECT is used because gtest's ASSERT macros cannot return from a function with a result;
// after a failure the caller still gets whatever was read.
ZoneDasp Decode(const std::vector<u8>& bytes)
{
    ZoneDasp r{};
    unsigned used = 0;
    EXPECT_EQ(kDasp.demarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &r, &used), Ok);
    EXPECT_EQ(used, bytes.size());
    return r;
}

// The plainest code 34 record, from which the cases change one or two fields so that a difference
// in the bytes points at those fields.
ZoneDasp Common()
{
    ZoneDasp r{};
    r.code = 34;
    r.common.heading = 0.0;
    return r;
}

// One record with the bytes it must pack to. The same table drives packing, reading and the text
// round trip.
struct Case
{
    const char* what;
    ZoneDasp record;
    const char* hex;  // from the model, code base 0
};

std::vector<Case> Cases()
{
    std::vector<Case> cases;
    ZoneDasp r{};
    r.code = 32;
    r.zoneClubId = 0x0102030405060708ull;
    cases.push_back({"club", r, "200102030405060708"});
    // The record is cleared before each case so that nothing set for the previous one carries
    // over; push_back has already stored its own copy.
    r = {};
    r.code = 33;
    r.properlyConfigured = 1;
    cases.push_back({"configured", r, "2180"});
    r = Common();
    cases.push_back({"common with an empty name", r, "22000000000800000020000000800000011ad0000000000000000000000000000000000000"});
    r = Common();
    // The heading is packed in 16 bits as hundredths of a degree above -181. Heading 0 gives 18100
    // (0x46B4), seen shifted by two bits as 11ad0 in the cases above; -181 gives 0, and 474.35
    // gives 65535, the largest value that fits.
    r.common.heading = -181.0;
    cases.push_back({"heading -181", r, "22000000000800000020000000800000000000000000000000000000000000000000000000"});
    r = Common();
    r.common.heading = 474.35;
    cases.push_back({"heading 474.35", r, "2200000000080000002000000080000003fffc000000000000000000000000000000000000"});
    r = Common();
    // Positions are packed in 30 bits as 64ths counted from -8388608. The lower end gives all zero
    // bits, 0 gives 0x20000000, and 8388607.984375 gives 2^30 - 1, all one bits.
    r.common.pos.xPos = -8388608.0;
    r.common.pos.zPos = 8388607.984375;
    cases.push_back({"positions at both ends", r,
                     "22000000000000000020000000fffffffd1ad0000000000000000000000000000000000000"});
    r = Common();
    r.common.active = 1;
    // The active bit, a 6-bit length and one 7-bit character are 1, 000001 and 1011010, which make
    // the bytes 83 68 with two zero bits at the end. The fields after the name start on the next
    // byte, as they do after an empty name.
    r.common.name = Leaky(u"Z");
    cases.push_back({"one-character name", r, "2283680000000800000020000000800000011ad0000000000000000000000000000000000000"});
    r = Common();
    ZoneDaspCommon& c = r.common;
    c.active = 1;
    c.name = Leaky(u"Plaza");
    c.width = 10;
    c.length = 15;
    c.pos = {1000.0, -2000.0, 6000000.5};
    c.heading = 90;
    c.priority = 5;
    c.interior = 1;
    c.usesPoly = 1;
    c.maxHeight = 6000013.5;
    c.minHeight = 6000007;
    c.zonePoly.cubeFace = 2;
    c.zonePoly.numPoints = 3;
    c.zonePoly.zonePolyPoint[0] = {1, 2};
    // The largest value a 30-bit coordinate holds. Three points of two coordinates take 180 bits,
    // which is no whole number of bytes, while the two points of the next case take 120 bits,
    // exactly 15 bytes.
    c.zonePoly.zonePolyPoint[1] = {(1u << 30) - 1u, 7};
    c.zonePoly.zonePolyPoint[2] = {300, 400};
    c.maxCapacity = 50;
    c.zoneHouseName = Leaky(u"None");
    c.zoneEnvControlScript = Leaky(u"env");
    c.zoneWeatherName = Leaky(u"rain");
    c.dispersionExempt = 1;
    c.oneway = 1;
    c.zoneHeight = 6;
    c.zoneType = 11;
    cases.push_back({"every common field, odd point count", r,
                     "228b43661f5840005001e8003e801ffe0c00db8d8081a7716f270f0fc9c3a32180000000040000002fffffffc0000007"
                     "000004b0000019006424edfbb2800f2eeec0272c3a7700c00003c0b0"});
    r = Common();
    r.common.usesPoly = 1;
    r.common.zonePoly.cubeFace = 5;
    r.common.zonePoly.numPoints = 2;
    r.common.zonePoly.zonePolyPoint[0] = {10, 20};
    r.common.zonePoly.zonePolyPoint[1] = {30, 40};
    cases.push_back({"even point count", r,
                     "22000000000800000020000000800000011ad0080000000000005100000000280000014000000780000028000000000000000000"});
    r = {};
    r.code = 35;
    // Each opinion takes two bits, first one highest: 0, 1, 2, 0 is 00 01 10 00, or 18, and the
    // other two groups of four give 61 and a4.
    r.permissionOpinions = {0, 1, 2, 0, 1, 2, 0, 1, 2, 2, 1, 0};
    cases.push_back({"opinions", r, "231861a4"});
    r = {};
    r.code = 36;
    r.soundScapeName.filename = Leaky(u"birds.xmi");
    cases.push_back({"sound scape name", r, "2409c5a7964e6bbc6dd2"});
    r = {};
    r.code = 37;
    // Volumes are seven bits wide: 80 is 1010000, which fills the byte as a0, and 127 below
    // becomes fe.
    r.soundScapeVolume = 80;
    cases.push_back({"sound volume", r, "25a0"});
    r = {};
    r.code = 38;
    // The level is not packed as a plain number: 300 leaves the top bits 10 and 400, in the next
    // case, leaves 11.
    r.soundScapeNestLevel = 300;
    cases.push_back({"sound nest level", r, "2680"});
    r = {};
    r.code = 42;
    r.musicScapeNestLevel = 400;
    cases.push_back({"music nest level", r, "2ac0"});
    r = {};
    r.code = 43;
    r.musicScapeVolumeThroughWalls = 127;
    cases.push_back({"music volume through walls", r, "2bfe"});
    r = {};
    r.code = 44;
    cases.push_back({"unused attribute", r, "2c00"});
    r = {};
    r.code = 45;
    r.namedAttribute.attributeType = 1;
    r.namedAttribute.attributeName = Leaky(u"owner");
    r.namedAttribute.integer = 123456;
    cases.push_back({"integer attribute", r, "2d45dfdf765e400001e240"});
    r = {};
    // The highest code in this table. The attribute type is the top two bits after the code, here
    // 10 for a string, followed by the 6-bit length of the name.
    r.code = 73;
    r.namedAttribute.attributeType = 2;
    r.namedAttribute.attributeName = Leaky(u"useBuggy");
    r.namedAttribute.string = Leaky(u"yes");
    cases.push_back({"string attribute", r, "4988ebcf2c2eb9f3f903f39798"});
    return cases;
}

TEST(ZoneDasp, MembersPackAsTheModelAndReadBack)
{
    for (const Case& k : Cases()) {
        SCOPED_TRACE(k.what);
        const std::vector<u8> bytes = RecordBytesFromHex(k.hex);
        EXPECT_EQ(PackRecord(kDasp, k.record), bytes);
        const ZoneDasp back = Decode(bytes);
        EXPECT_EQ(back.code, k.record.code);
        // Only the code is compared directly. Packing the decoded record again shows that the
        // other members came back too, down to the precision of the packed form.
        EXPECT_EQ(PackRecord(kDasp, back), bytes);
        // Under a zone helper at offset 128 the code reads as 0x8000 plus its own.
        ZoneDasp based = k.record;
        based.code += 0x8000;
        // Code 32 becomes 0x8020 and packs as 80 20, so the based form is the plain one with a
        // single byte 80 in front.
        std::vector<u8> expected = bytes;
        expected.insert(expected.begin(), 0x80);
        EXPECT_EQ(PackRecord(kDasp, based), expected);
        EXPECT_EQ(Decode(expected).code, based.code);
    }
}

TEST(ZoneDasp, TextFormsParseBackToTheSameBytes)
{
    for (const Case& k : Cases()) {
        SCOPED_TRACE(k.what);
        const std::string text = Print(k.record);
        ZoneDasp parsed{};
        // The parser returns 0 for text it refuses. The printed numbers must carry enough digits
        // to land on the same packed step again, or the bytes below would differ.
        EXPECT_GT(kDasp.parse(text.data(), static_cast<unsigned>(text.size()), &parsed), 0u) << text;
        EXPECT_EQ(PackRecord(kDasp, parsed), RecordBytesFromHex(k.hex)) << text;
    }
}

TEST(ZoneDasp, TextFormsAsPrinted)
{
    ZoneDasp r{};
    r.code = 38;
    r.soundScapeNestLevel = 300;
    // The nest level prints as a floating-point number even though it is set from a whole one; the
    // other numbers in these short records print as integers.
    EXPECT_EQ(Print(r), "ZoneDasp={code=38 soundScapeNestLevel=3.0000000000000000e+02}\n");
    r = {};
    r.code = 33;
    r.properlyConfigured = 1;
    EXPECT_EQ(Print(r), "ZoneDasp={code=33 properlyConfigured=1}\n");
    r = {};
    r.code = 35;
    r.permissionOpinions = {0, 1, 2, 0, 1, 2, 0, 1, 2, 2, 1, 0};
    EXPECT_EQ(Print(r), "ZoneDasp={code=35 permissionOpinions={Paintguns=0 Buggies=1 Jetpacks=2 Zamtaballs=0 Dynavs=1 "
                        "GameGear=2 ChangeClothing=0 Forcefield=1 LiveMap=2 DropAnything=2 PickupAnything=1 "
                        "Portazones=0}}\n");
    r = {};
    r.code = 45;
    r.namedAttribute.attributeType = 1;
    r.namedAttribute.attributeName = Leaky(u"owner");
    r.namedAttribute.integer = 7;
    EXPECT_EQ(Print(r), "ZoneDasp={code=45 namedAttribute={attributeType=1 attributeName=\"owner\" integer=7}}\n");
    r = {};
    r.code = 36;
    r.soundScapeName.filename = Leaky(u"a.xmi");
    EXPECT_EQ(Print(r), "ZoneDasp={code=36 soundScapeName={filename=\"a.xmi\"}}\n");
    r = Common();
    r.common.zonePoly.numPoints = 2;
    r.common.zonePoly.zonePolyPoint[0] = {1, 2};
    r.common.zonePoly.zonePolyPoint[1] = {3, 4};
    // A common record prints as a long line, so only fragments of it are checked. The point list
    // stops after numPoints entries.
    EXPECT_NE(Print(r).find(" zonePoly={cubeFace=0 numPoints=2 zonePolyPoint=[x=1 y=2, x=3 y=4]}"), std::string::npos)
        << Print(r);
    EXPECT_NE(Print(r).find(" heading=0.0000000000000000e+00 priority=0"), std::string::npos) << Print(r);
}

TEST(ZoneDasp, RefusedInput)
{
    TestLogCapture log;
    ZoneDasp r{};
    unsigned used = 0;
    // Attribute type 3.
    std::vector<u8> bytes = {0x2c, 0xC0};
    // Byte 2c is code 44, and C0 puts 11 in the two type bits, which is the selector 3 that the
    // log line reports.
    EXPECT_NE(kDasp.demarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &r, &used), Ok);
    EXPECT_TRUE(log.contains(std::string("bad union selector: 3")));
    // An unknown code.
    bytes = {0x4a, 0x00};
    // 0x4a is 74, one above the highest attribute code in Cases().
    EXPECT_NE(kDasp.demarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &r, &used), Ok);
    // Data that ends inside a member.
    bytes = RecordBytesFromHex("200102030405");
    // The club id needs eight bytes after the code, and only five are there.
    EXPECT_NE(kDasp.demarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &r, &used), Ok);
    // A point count above 16.
    bytes = RecordBytesFromHex("22000000000800000020000000800000011ad0000000000000000880000000000000000000");
    // Room for 17 points is added so that the record is refused for its count and not because the
    // data runs out: 17 points take 1020 bits, and 136 bytes are appended.
    bytes.resize(bytes.size() + 17 * 8, 0);
    EXPECT_NE(kDasp.demarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &r, &used), Ok);
    // Text that is not this record.
    const char text[] = "OtherDasp={code=33 properlyConfigured=1}";
    // The body is valid for this record and only the name in front differs. The length leaves out
    // the terminating null.
    EXPECT_EQ(kDasp.parse(text, sizeof text - 1, &r), 0u);
}

// Values out of range do not make packing fail; they are moved to the nearest end that the field
// can hold. Priority 16 becomes 15, the most four bits hold, and the height stops at 2^26 - 1
// tenths, which is 6710886.3.
TEST(ZoneDasp, WriterClampsRangesAndCutsTexts)
{
    ZoneDasp r = Common();
    r.common.heading = 1000.0;
    r.common.maxHeight = 1e9;
    r.common.width = -5;
    r.common.priority = 16;
    r.common.zonePoly.numPoints = 20;
    const ZoneDasp back = Decode(PackRecord(kDasp, r));
    EXPECT_DOUBLE_EQ(back.common.heading, 474.35);
    EXPECT_DOUBLE_EQ(back.common.maxHeight, 6710886.3);
    EXPECT_EQ(back.common.width, 0.0);
    EXPECT_EQ(back.common.priority, 15u);
    EXPECT_EQ(back.common.zonePoly.numPoints, 16u);
    // A name longer than 32 characters keeps its first 32.
    r = Common();
    r.common.name = Leaky(u"abcdefghijklmnopqrstuvwxyz0123456789");
    const ZoneDasp cut = Decode(PackRecord(kDasp, r));
    EXPECT_EQ(StringId(cut.common.name), GetStringId(u"abcdefghijklmnopqrstuvwxyz012345"));
}

// Every text longer than its field's limit is cut at the limit, with a log line naming the field;
// a text at its limit is written whole without one.
TEST(ZoneDasp, LongTextsAreCutAtTheirLimitsWithALogLine)
{
    struct Text
    {
        const char* field;
        u32 limit;
        // Each setter builds the whole record anew, since the fields belong to different codes and
        // a field is packed only under its own code.
        std::function<void(ZoneDasp&, const StringIdLeaky&)> set;
        std::function<StringIdLeaky(const ZoneDasp&)> get;
    };
    const Text texts[] = {
        {"ZoneDaspCommon.name", 32, [](ZoneDasp& r, const StringIdLeaky& t) { r = Common(), r.common.name = t; },
         [](const ZoneDasp& r) { return r.common.name; }},
        {"ZoneDaspCommon.zoneHouseName", 40,
         [](ZoneDasp& r, const StringIdLeaky& t) { r = Common(), r.common.zoneHouseName = t; },
         [](const ZoneDasp& r) { return r.common.zoneHouseName; }},
        {"ZoneDaspCommon.zoneEnvControlScript", 40,
         [](ZoneDasp& r, const StringIdLeaky& t) { r = Common(), r.common.zoneEnvControlScript = t; },
         [](const ZoneDasp& r) { return r.common.zoneEnvControlScript; }},
        {"ZoneDaspCommon.zoneWeatherName", 16,
         [](ZoneDasp& r, const StringIdLeaky& t) { r = Common(), r.common.zoneWeatherName = t; },
         [](const ZoneDasp& r) { return r.common.zoneWeatherName; }},
        {"ZoneDaspScapeName.filename", 192,
         [](ZoneDasp& r, const StringIdLeaky& t) { r = {}, r.code = 40, r.musicScapeName.filename = t; },
         [](const ZoneDasp& r) { return r.musicScapeName.filename; }},
        {"ZoneDaspNamedAttribute.attributeName", 60,
         [](ZoneDasp& r, const StringIdLeaky& t) {
             r = {}, r.code = 50, r.namedAttribute.attributeType = 1, r.namedAttribute.attributeName = t;
         },
         [](const ZoneDasp& r) { return r.namedAttribute.attributeName; }},
        {"ZoneDaspNamedAttribute.string", 192,
         [](ZoneDasp& r, const StringIdLeaky& t) {
             // The string is packed only with attribute type 2, so this row needs that type and a
             // short name that is not cut itself.
             r = {}, r.code = 51, r.namedAttribute.attributeType = 2, r.namedAttribute.attributeName = Leaky(u"a"),
             r.namedAttribute.string = t;
         },
         [](const ZoneDasp& r) { return r.namedAttribute.string; }},
    };
    for (const Text& t : texts) {
        SCOPED_TRACE(t.field);
        std::u16string text;
        // Nine characters over the limit, in a repeating alphabet, so that a shifted or wrongly
        // cut text does not match the expected one.
        for (u32 i = 0; i < t.limit + 9; ++i)
            text.push_back(static_cast<char16_t>(u'a' + i % 26));
        const std::string line = std::string("daspc: ") + t.field + " longer than " + std::to_string(t.limit) +
                                 " characters: cut";
        ZoneDasp r{};
        TestLogCapture log;
        // The text at its limit goes first. The capture keeps earlier lines, so after the long
        // text the check for a missing line could no longer hold.
        t.set(r, Leaky(text.substr(0, t.limit).c_str()));
        EXPECT_EQ(StringId(t.get(Decode(PackRecord(kDasp, r)))), GetStringId(text.substr(0, t.limit).c_str()));
        EXPECT_FALSE(log.contains(line));
        t.set(r, Leaky(text.c_str()));
        EXPECT_EQ(StringId(t.get(Decode(PackRecord(kDasp, r)))), GetStringId(text.substr(0, t.limit).c_str()));
        EXPECT_TRUE(log.contains(line, 4));
    }
}

}  // namespace
