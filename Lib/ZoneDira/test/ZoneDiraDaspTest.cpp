// The zone world object's state record: every member's bytes against the independent packer
// test/data/zone_dira_record_model.py (written from the field tables), text forms as printed and
// parsed back to the same bytes, and the refused inputs.
#include "ZoneDira/ZoneDiraDasp.h"

#include "Daspc/Daspc.h"
#include "Tbuf/PoTbuf.h"

#include "RecordCodec.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const RecordCodec<ZoneDiraDasp> kDasp = ZAMTA_RECORD_CODEC(ZoneDiraDasp);

// Records hold their text as StringIdLeaky, so a literal is made a string id first and then
// converted.
StringIdLeaky Leaky(const char16_t* text)
{
    return StringIdToStringIdLeaky(GetStringId(text));
}

std::string Print(const ZoneDiraDasp& r)
{
    char text[4096];
    kDasp.print(text, sizeof text, &r);
    return text;
}

// One record and the bytes expected for it. The same list drives the packing, reading and text
// tests, so a new case is covered by all three.
struct Case
{
    const char* what;
    ZoneDiraDasp record;
    const char* hex;  // from the model
};

// Starts from a zeroed member, so whatever a case leaves unset packs as zero. The path's count is
// taken from the list and only that many hosts are filled.
ZoneDiraDaspStatic Static(const char16_t* clide, u32 addr, u32 port, std::vector<u32> hosts)
{
    ZoneDiraDaspStatic s{};
    s.clide = Leaky(clide);
    // The first octet sits in the low byte: 0x0100000a goes out as the bytes 0a 00 00 01, followed
    // by port 8080 as 1f 90.
    s.zivozInetAddr = addr;
    s.zivozPort = port;
    s.path.count = static_cast<u32>(hosts.size());
    for (size_t i = 0; i < hosts.size(); ++i)
        s.path.host[i] = hosts[i];
    return s;
}

// The order matters: TextFormsAsPrinted picks cases by index (0 and 1 static, 2 and 3 global, 4 to
// 7 local, 8 to 10 name, 11 retrieve, 12 zone). Append new cases at the end.
std::vector<Case> Cases()
{
    std::vector<Case> cases;
    ZoneDiraDasp r{};
    r.code = 0;
    r.dStatic = Static(u"Zone", 0x0100000au, 8080, {1, 2, 3, 4, 5});
    r.dStatic.visible = 1;
    r.dStatic.uuVersion = 3;
    r.dStatic.visClass = 10;
    r.dStatic.productId = 0x0102030405060708ull;
    r.dStatic.ownerDoid = 77;
    r.dStatic.isUuDob = 1;
    cases.push_back({"static with a path of 5", r,
                     "0012d6fdd9400a0000011f90818500810182028303840000000000000026c28000010002000300040005"});
    // Clearing the record also puts code back to 0, so this is a static record again. Without the
    // reset, values of the previous case would leak into the expected bytes.
    r = {};
    // Hosts go out in 16 bits each, so 65535 is the largest one and ends the record as ff ff.
    r.dStatic = Static(u"", 0x0100007fu, 1, {7, 6, 5, 4, 3, 2, 65535});
    r.dStatic.uuVersion = 255;
    r.dStatic.uuPending = 1;
    r.dStatic.visClass = 127;
    cases.push_back({"static with a path of 7", r,
                     "00007f00000100017fff800000000000000000000000000000000380000700060005000400030002ffff"});
    r = {};
    r.code = 1;
    r.global.globalPos = {6000000.0, 123.4, -45.6};
    r.global.globalParity = 1;
    r.global.globalLayer = 200;
    cases.push_back({"global", r, "011371d5f18fce7200"});
    r.global.globalPos = {2097152.0, -0.1, 90.1};
    r.global.globalParity = 0;
    r.global.globalLayer = 0;
    cases.push_back({"global at the ends of its ranges", r, "01080000003fff8000"});
    r = {};
    r.code = 2;
    r.local.local.globalParity = 1;
    // The four local cases cover one posMode each. The mode selects the union member that is
    // packed: 0 outAndAbout, 1 hidden, 2 carriedAndOut, 3 carriedAndHidden.
    r.local.local.posMode = 0;
    r.local.local.outAndAbout.localPos = {-1024.0, 0.5, 1023.75};
    r.local.heading = -181.0;
    cases.push_back({"local out and about", r, "02000800000002003ffffeff0000"});
    r = {};
    r.code = 2;
    r.local.local.posMode = 1;
    r.local.local.hidden.localPos = {12.0, -34.0, 567.25};
    r.local.heading = 90.2;
    cases.push_back({"local hidden", r, "0200020040bffdef0018dcffa980"});
    r = {};
    r.code = 2;
    r.local.local.globalParity = 1;
    r.local.local.posMode = 2;
    r.local.local.carriedAndOut = 0x1122334455667788ull;
    cases.push_back({"local carried", r, "02000c22446688aaccef107120"});
    r = {};
    r.code = 2;
    r.local.local.posMode = 3;
    r.local.local.carriedAndHidden = 42;
    r.local.heading = 228.4;
    cases.push_back({"local carried and hidden", r, "0200060000000000000054ffe0"});
    r = {};
    r.code = 5;
    r.name.name = Leaky(u"");
    cases.push_back({"empty name", r, "0500"});
    r.name.name = Leaky(u"Z");
    cases.push_back({"one-character name", r, "05015a"});
    // The count in front of a name is in UTF-8 bytes, not characters: these 8 characters take 10
    // bytes, since each accented letter needs two, so the count is 0a.
    r.name.name = Leaky(u"Zone \u00e9t\u00e9");
    cases.push_back({"name beyond ASCII", r, "050a5a6f6e6520c3a974c3a9"});
    r = {};
    r.code = 9;
    r.retrieve = {0x0102030405060708ull, 1, 99};
    cases.push_back({"retrieve", r, "090102030405060708800000000000003180"});
    r = {};
    r.code = 128;
    // The zone's record follows the object's code directly: 80 is 128, 21 is 33, and the single
    // flag bit fills the top of the last byte, 80.
    r.zone.code = 33;
    r.zone.properlyConfigured = 1;
    cases.push_back({"zone member", r, "802180"});
    return cases;
}

TEST(ZoneDiraDasp, MembersPackAsTheModelAndReadBack)
{
    for (const Case& k : Cases()) {
        SCOPED_TRACE(k.what);
        const std::vector<u8> bytes = RecordBytesFromHex(k.hex);
        EXPECT_EQ(PackRecord(kDasp, k.record), bytes);
        ZoneDiraDasp back{};
        unsigned used = 0;
        ASSERT_EQ(kDasp.demarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &back, &used), Ok);
        EXPECT_EQ(used, bytes.size());
        EXPECT_EQ(back.code, k.record.code);
        // Packing the record read back and comparing bytes checks the packed members of any case
        // at once, without a list of fields for each member.
        EXPECT_EQ(PackRecord(kDasp, back), bytes);
    }
}

TEST(ZoneDiraDasp, TheZoneMemberReadsAsTheOwnersCodePlusItsOwn)
{
    ZoneDiraDasp r{};
    r.code = 128;
    r.zone.code = 33;
    r.zone.properlyConfigured = 1;
    const std::vector<u8> bytes = PackRecord(kDasp, r);
    u32 code = 0;
    u32 used = 0;
    ASSERT_EQ(DaspCodeDemarshal(bytes.data(), static_cast<u32>(bytes.size()), &code, &used), Ok);
    EXPECT_EQ(used, 2u);
    // The two codes are read as one number, the owner's in the high byte: 128 x 256 + 33 = 0x8021.
    // Only those two bytes are used; the flag byte stays unread.
    EXPECT_EQ(code, 0x8000u + 33u);
}

TEST(ZoneDiraDasp, TextFormsParseBackToTheSameBytes)
{
    for (const Case& k : Cases()) {
        SCOPED_TRACE(k.what);
        const std::string text = Print(k.record);
        ZoneDiraDasp parsed{};
        // parse answers 0 for refused text, as RefusedInput shows, so anything above 0 is a
        // success.
        EXPECT_GT(kDasp.parse(text.data(), static_cast<unsigned>(text.size()), &parsed), 0u) << text;
        EXPECT_EQ(PackRecord(kDasp, parsed), RecordBytesFromHex(k.hex)) << text;
    }
}

TEST(ZoneDiraDasp, TextFormsAsPrinted)
{
    const std::vector<Case> cases = Cases();
    EXPECT_EQ(Print(cases[0].record),
              "ZoneDiraDasp={code=0 dStatic={clide=\"Zone\" zivozInetAddr=10.0.0.1 zivozPort=8080 visible=1 "
              "uuVersion=3 uuPending=0 visClass=10 productId=72623859790382856 ownerDoid=77 isUuDob=1 "
              "path={count=5 host=[=1, =2, =3, =4, =5]}}}\n");
    EXPECT_NE(Print(cases[1].record).find(" path={count=7 host=[=7, =6, =5, =4, =3, =2, =65535]}}}\n"),
              std::string::npos)
        << Print(cases[1].record);
    // Two path entries, 5 and 7.
    ZoneDiraDasp two{};
    two.code = 0;
    two.dStatic = Static(u"Zone", 0x0100000au, 1, {5, 7});
    EXPECT_NE(Print(two).find(" isUuDob=0 path={count=2 host=[=5, =7]}}}\n"), std::string::npos) << Print(two);
    // Doubles are printed with 17 significant digits, enough to read back the same value. That is
    // why 123.4 appears as 1.2340000000000001e+02.
    EXPECT_EQ(Print(cases[2].record),
              "ZoneDiraDasp={code=1 global={ globalPos={r=6.0000000000000000e+06 theta=1.2340000000000001e+02 "
              "phi=-4.5600000000000001e+01} globalParity=1 globalLayer=200}}\n");
    EXPECT_EQ(Print(cases[4].record),
              "ZoneDiraDasp={code=2 local={ local={globalParity=1 posMode=0 outAndAbout={ localPos={"
              "localX=-1.0240000000000000e+03 localY=5.0000000000000000e-01 localZ=1.0237500000000000e+03}}} "
              "heading=-1.8100000000000000e+02}}\n");
    EXPECT_NE(Print(cases[5].record).find("posMode=1 hidden={ localPos={localX="), std::string::npos)
        << Print(cases[5].record);
    // Doids are printed in decimal: this is 0x1122334455667788. Of the union only the member
    // chosen by posMode appears.
    EXPECT_EQ(Print(cases[6].record), "ZoneDiraDasp={code=2 local={ local={globalParity=1 posMode=2 "
                                      "carriedAndOut=1234605616436508552} heading=0.0000000000000000e+00}}\n");
    EXPECT_NE(Print(cases[7].record).find("posMode=3 carriedAndHidden=42} heading=2.2840000000000001e+02"),
              std::string::npos)
        << Print(cases[7].record);
    EXPECT_EQ(Print(cases[9].record), "ZoneDiraDasp={code=5 name={name=\"Z\"}}\n");
    EXPECT_EQ(Print(cases[11].record),
              "ZoneDiraDasp={code=9 retrieve={step=72623859790382856 retain=1 droppedStep=99}}\n");
    // The nested zone record brings its own name, braces and closing newline, hence the line break
    // before the last two braces.
    EXPECT_EQ(Print(cases[12].record), "ZoneDiraDasp={code=128 zone={ZoneDasp={code=33 properlyConfigured=1}\n}}\n");
}

TEST(ZoneDiraDasp, RefusedInput)
{
    TestLogCapture log;
    ZoneDiraDasp r{};
    unsigned used = 0;
    // 3 is not the code of a member, so the union has nothing to select and the reader logs the
    // number.
    std::vector<u8> bytes = {0x03, 0x00};
    EXPECT_NE(kDasp.demarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &r, &used), Ok);
    EXPECT_TRUE(log.contains(std::string("bad union selector: 3")));
    // A global member cut short.
    bytes = RecordBytesFromHex("011371d5f18fce");
    EXPECT_NE(kDasp.demarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &r, &used), Ok);
    // A static member whose path runs past the data.
    bytes = RecordBytesFromHex("00007f00000100017fff800000000000000000000000000000000380000700");
    EXPECT_NE(kDasp.demarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &r, &used), Ok);
    // The zone's own text form is not accepted on its own; the object's parser wants its outer
    // record around it.
    const char text[] = "ZoneDasp={code=33 properlyConfigured=1}";
    EXPECT_EQ(kDasp.parse(text, sizeof text - 1, &r), 0u);
}

// A record longer than its 256-byte block is refused, never written past the block.
TEST(ZoneDiraDasp, ARecordBeyondItsBlockIsRefused)
{
    TestLogCapture log;
    ZoneDiraDasp r{};
    r.code = 0;
    r.dStatic = Static(u"Zone", 0, 0, {});
    // 127 hosts would need 1 + 5 + 26 + 2 x 127 = 286 bytes, 30 more than the block holds.
    r.dStatic.path.count = 127;
    // The buffer is larger than the block and filled with a marker, so a write past byte 256 would
    // show in the loop below.
    std::vector<u8> buffer(1024, 0xEE);
    EXPECT_EQ(kDasp.marshal(r, buffer.data(), static_cast<unsigned>(buffer.size())), 0u);
    EXPECT_TRUE(log.contains(std::string("does not fit into 256 bytes")));
    for (size_t i = 256; i < buffer.size(); ++i)
        ASSERT_EQ(buffer[i], 0xEE) << i;
    // 1 code byte, 5 of the class id (6 + 4 x 7 bits), 26 and 2 a host.
    r.dStatic.path.count = 100;
    EXPECT_EQ(kDasp.marshal(r, buffer.data(), static_cast<unsigned>(buffer.size())), 232u);
}

// A class id of 64 characters does not fit its 6-bit count: 63 go out, and the count never wraps.
TEST(ZoneDiraDasp, AClassIdBeyondItsCountIsCut)
{
    // 64 would wrap to 0 in six bits. The last character differs from the others, so the
    // comparison at the end shows that it is the one dropped.
    const std::u16string clide = std::u16string(63, u'c') + u"X";
    ZoneDiraDasp r{};
    r.code = 0;
    r.dStatic = Static(clide.c_str(), 0, 0, {});
    u8 bytes[256];
    const unsigned n = kDasp.marshal(r, bytes, sizeof bytes);
    // 1 code byte, 6 + 63 x 7 bits of class id in 56 bytes, 26 more.
    ASSERT_EQ(n, 83u);
    // The count takes the top six bits of the byte after the code; the two low bits already belong
    // to the first character.
    EXPECT_EQ(bytes[1] >> 2, 63);
    ZoneDiraDasp back{};
    unsigned used = 0;
    ASSERT_EQ(kDasp.demarshal(bytes, n, &back, &used), Ok);
    EXPECT_EQ(used, n);
    EXPECT_EQ(std::u16string(back.dStatic.clide.chars()), std::u16string(63, u'c'));
}

// A name longer than 251 UTF-8 bytes is cut at a character boundary.
TEST(ZoneDiraDasp, ALongNameIsCutAtACharacterBoundary)
{
    // 225 characters, but 265 bytes: the limit that applies is the one in bytes.
    std::u16string name(125, u'a');
    name += std::u16string(10, u'\u00e9');  // 125 + 20 bytes
    name += std::u16string(60, u'b');       // 205 bytes
    name += std::u16string(30, u'\u00e9');  // 265 bytes
    ZoneDiraDasp r{};
    r.code = 5;
    r.name.name = Leaky(name.c_str());
    const std::vector<u8> bytes = PackRecord(kDasp, r);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes[1], 251);  // 205 bytes, then 23 of the two-byte characters
    // The count must equal the bytes that really follow, or a reader would run past the name or
    // stop inside it.
    EXPECT_EQ(bytes.size(), 2u + bytes[1]);
}

}  // namespace
