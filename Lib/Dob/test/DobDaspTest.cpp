// The standard object records: exact bytes and texts of every member, decoding limits and the
// text parser.
#include "Dob/DobDasp.h"

#include "Dob/DobConstants.h"
#include "Tbuf/PoTbuf.h"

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

std::vector<u8> marshal(const DobStandardDasp& r)
{
    // The 0xEE filling shows up a byte that is counted in the returned length but never written.
    // The helper is for records of up to 256 bytes, the size it hands over.
    std::vector<u8> out(256, 0xEE);
    out.resize(DobStandardDaspMarshal(r, out.data(), 256));
    return out;
}

std::string print(const DobStandardDasp& r)
{
    char text[DaspPrettyPrintSizeMax];
    DobStandardDaspPrettyPrintToBuffer(text, sizeof text, &r);
    return text;
}

DobStandardDasp code(u32 c)
{
    DobStandardDasp r{};
    r.code = c;
    return r;
}

// One record with its exact wire bytes and its printed text. GoldenBytesAndTexts goes from the
// record to both and from both back to the bytes, so a change of format shows in the rows it
// touches.
struct Golden
{
    const char* name;
    DobStandardDasp record;
    std::vector<u8> bytes;
    const char* text;  // null: not compared
};

// Bits go most significant first here, unlike in the stream of MarshalCodecs.h. A field that ends
// inside a byte can move the ones after it, so a 64-bit number may appear shifted in the expected
// bytes.
std::vector<Golden> goldens()
{
    std::vector<Golden> g;
    // 28 bytes: the code, one byte for the empty clide, 4 for the address, 2 for the port and 20
    // for the packed rest. An empty path adds no host numbers.
    g.push_back({"empty static", code(0), std::vector<u8>(28, 0),
                 "DobStandardDasp={code=0 dStatic={clide=\"\" zivozInetAddr=0.0.0.0 zivozPort=0 visible=0 uuVersion=0 "
                 "uuPending=0 visClass=0 productId=0 ownerDoid=0 isUuDob=0 path={count=0 host=[]}}}\n"});

    DobStandardDasp s = code(0);
    s.dStatic.clide = leaky(u"ab");
    const u8 address[4] = {10, 0, 0, 1};
    // The address is copied byte by byte, so it holds 10, 0, 0, 1 in memory order whatever the
    // byte order of the machine; the port is a plain number and goes out as 0x12 0x34.
    std::memcpy(&s.dStatic.zivozInetAddr, address, 4);
    s.dStatic.zivozPort = 0x1234;
    s.dStatic.visible = 1;
    // The bytes 0xD5 0xEA 0x80 begin with visible 1, uuVersion 10101011, uuPending 1 and visClass
    // 1010101. That makes 17 bits, so productId starts at the second bit of 0x80.
    s.dStatic.uuVersion = 0xAB;
    s.dStatic.uuPending = 1;
    s.dStatic.visClass = 0x55;
    s.dStatic.productId = 0x0102030405060708ull;
    s.dStatic.ownerDoid = 1000000;
    s.dStatic.isUuDob = 1;
    s.dStatic.path.count = 2;
    s.dStatic.path.host[0] = 3;
    s.dStatic.path.host[1] = 12;
    // 6 length bits and 2 x 7 character bits, 2 zero bits; 26 bytes; 2 host numbers.
    g.push_back({"static",
                 s,
                 {0x00, 0x0B, 0x0E, 0x20, 0x0A, 0x00, 0x00, 0x01, 0x12, 0x34, 0xD5, 0xEA, 0x80, 0x81, 0x01, 0x82, 0x02,
                  0x83, 0x03, 0x84, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0xA1, 0x20, 0x41, 0x00, 0x00, 0x03, 0x00, 0x0C},
                 "DobStandardDasp={code=0 dStatic={clide=\"ab\" zivozInetAddr=10.0.0.1 zivozPort=4660 visible=1 "
                 "uuVersion=171 uuPending=1 visClass=85 productId=72623859790382856 ownerDoid=1000000 isUuDob=1 "
                 "path={count=2 host=[=3, =12]}}}\n"});

    DobStandardDasp global = code(1);
    // r comes back as 3000064, not 3000000, so this row also checks that encoding a decoded value
    // again does not drift.
    global.global.globalPos = {3000000.0, 90.0, 45.0};
    global.global.globalParity = 1;
    global.global.globalLayer = 7;
    // r 3,000,000: exponent field 1, mantissa 3527; theta index 16393; phi index 24566.
    g.push_back({"global",
                 global,
                 {0x01, 0x0B, 0x71, 0xD0, 0x02, 0x6F, 0xFB, 0x41, 0xC0},
                 "DobStandardDasp={code=1 global={ globalPos={r=3.0000000000000000e+06 theta=9.0000000000000000e+01 "
                 "phi=4.5000000000000000e+01} globalParity=1 globalLayer=7}}\n"});

    DobStandardDasp local = code(2);
    local.local.globalParity = 1;
    // In 21 bits, 0.0 falls at 1048575.5 and is written as 1048576, 1024 as 21 ones and -1024 as
    // 21 zeros.
    local.local.outAndAbout.localPos = {0.0, 1024.0, -1024.0};
    g.push_back({"local outAndAbout",
                 local,
                 {0x02, 0x00, 0x08, 0x00, 0x40, 0x00, 0x03, 0xFF, 0xFF, 0xE0, 0x00, 0x00},
                 "DobStandardDasp={code=2 local={globalParity=1 posMode=0 outAndAbout={ localPos={"
                 "localX=0.0000000000000000e+00 localY=1.0240000000000000e+03 localZ=-1.0240000000000000e+03}}}}\n"});

    DobStandardDasp carried = code(2);
    // posMode chooses the member that travels. The code byte is followed by 15 bits before the
    // 64-bit number, which therefore starts one bit early: its 0x01 0x02 appears as 0x02 0x04.
    carried.local.posMode = 2;
    carried.local.carriedAndOut = 0x0102030405060708ull;
    g.push_back({"local carriedAndOut",
                 carried,
                 {0x02, 0x00, 0x04, 0x02, 0x04, 0x06, 0x08, 0x0A, 0x0C, 0x0E, 0x10},
                 "DobStandardDasp={code=2 local={globalParity=0 posMode=2 carriedAndOut=72623859790382856}}\n"});

    DobStandardDasp name = code(5);
    // The length byte counts UTF-8 bytes, not characters: 3 for these two, as the second one takes
    // 0xC3 0xA9.
    name.name.name = leaky(u"a\u00e9");
    g.push_back({"name", name, {0x05, 0x03, 0x61, 0xC3, 0xA9}, "DobStandardDasp={code=5 name={name=\"a\xc3\xa9\"}}\n"});

    DobStandardDasp privileges = code(6);
    // With the top bit set the text shows a negative number, and the parser has to bring the same
    // 64 bits back from it.
    privileges.privileges.privilegebits = 0x8000000000000001ull;
    privileges.privileges.optionbits = 0x42;
    g.push_back({"privileges",
                 privileges,
                 {0x06, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x42},
                 "DobStandardDasp={code=6 privileges={privilegebits=-9223372036854775807 optionbits=66}}\n"});

    DobStandardDasp compact = code(7);
    // One useRanges bit of 0 and the 7 bits 1010101 make 0x55.
    compact.initialized.bits = 0x55;
    g.push_back(
        {"initialized compact", compact, {0x07, 0x55}, "DobStandardDasp={code=7 initialized={useRanges=0 bits=85}}\n"});

    DobStandardDasp ranges = code(7);
    // useRanges and the seven flags of the ranges fill one byte, 0x80; a range whose flag is 0
    // adds nothing.
    ranges.initialized.useRanges = 1;
    g.push_back({"initialized ranges, no flags",
                 ranges,
                 {0x07, 0x80},
                 "DobStandardDasp={code=7 initialized={useRanges=1 ranges={extRanges=0 range2=0 range3=0 range4=0 "
                 "range5=0 range8=0 range9=0 dasps2=[] dasps3=[] dasps4=[] dasps5=[] dasps8=[] dasps9=[] ext=[]}}}\n"});

    DobStandardDasp ext = ranges;
    // 0xE0 is useRanges, extRanges and range2, and 0x03 is dasps2[0]. The ext part has a flag byte
    // of its own, where range12 is the fifth flag, 0x08, followed by its 0x10.
    ext.initialized.ranges.extRanges = 1;
    ext.initialized.ranges.range2 = 1;
    ext.initialized.ranges.dasps2[0] = 3;
    ext.initialized.ranges.ext[0].range12 = 1;
    ext.initialized.ranges.ext[0].dasps12[0] = 0x10;
    g.push_back({"initialized ranges with ext",
                 ext,
                 {0x07, 0xE0, 0x03, 0x08, 0x10},
                 "DobStandardDasp={code=7 initialized={useRanges=1 ranges={extRanges=1 range2=1 range3=0 range4=0 "
                 "range5=0 range8=0 range9=0 dasps2=[=3] dasps3=[] dasps4=[] dasps5=[] dasps8=[] dasps9=[] "
                 "ext=[range6=0 range7=0 range10=0 range11=0 range12=1 range13=0 range14=0 range15=0 dasps6=[] "
                 "dasps7=[] dasps10=[] dasps11=[] dasps12=[=16] dasps13=[] dasps14=[] dasps15=[]]}}}\n"});

    DobStandardDasp netLod = code(8);
    // Heading index 90 in 7 bits, typeIndex in 6, objectState in 2 and numColors in 3 make 18
    // bits; the colours start on the next whole byte.
    netLod.netLod.heading = 90.0;
    netLod.netLod.typeIndex = 5;
    netLod.netLod.objectState = 2;
    netLod.netLod.numColors = 2;
    netLod.netLod.colors[0] = 7;
    netLod.netLod.colors[1] = 200;
    g.push_back({"netLod",
                 netLod,
                 {0x08, 0xB4, 0x2C, 0x80, 0x07, 0xC8},
                 "DobStandardDasp={code=8 netLod={heading=9.0000000000000000e+01 typeIndex=5 objectState=2 "
                 "numColors=2 colors=[=7, =200]}}\n"});

    DobStandardDasp retrieve = code(9);
    retrieve.retrieve.step = 1000;
    // retain takes one bit, which moves droppedStep off the byte boundary: 999, or 0x3E7, ends as
    // 0x01 0xF3 0x80.
    retrieve.retrieve.retain = 1;
    retrieve.retrieve.droppedStep = 999;
    g.push_back(
        {"retrieve",
         retrieve,
         {0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0xE8, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0xF3, 0x80},
         "DobStandardDasp={code=9 retrieve={step=1000 retain=1 droppedStep=999}}\n"});

    DobStandardDasp links = code(10);
    // A link is 2 bits of type and 64 of doid. The first link ends inside the byte 0x30, whose
    // next two bits are the type 3 of the second.
    links.doidLinks.numDoids = 2;
    links.doidLinks.doids[0] = {1, 1000000};
    links.doidLinks.doids[1] = {3, 5};
    g.push_back(
        {"doidLinks",
         links,
         {0x0A, 0x10, 0x40, 0x00, 0x00, 0x00, 0x00, 0x03, 0xD0, 0x90, 0x30, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x50},
         "DobStandardDasp={code=10 doidLinks={numDoids=2 doids=[linkType=1 doid=1000000, linkType=3 doid=5]}}\n"});

    DobStandardDasp dist = code(11);
    dist.daspDistTypes.numCc = 1;
    // Codes take only the bytes they need: 24 and 40 one each, 0x8105 two.
    dist.daspDistTypes.ccDaspCode[0] = 24;
    dist.daspDistTypes.interestingSubthobs.count = 2;
    dist.daspDistTypes.interestingSubthobs.subthobInfo[0] = {1, 0x8105};
    dist.daspDistTypes.interestingSubthobs.subthobInfo[1] = {0, 40};
    g.push_back({"daspDistTypes",
                 dist,
                 {0x0B, 0x80, 0x18, 0x20, 0x80, 0x81, 0x05, 0x00, 0x28},
                 "DobStandardDasp={code=11 daspDistTypes={numCc=1 ccDaspCode=[=24] interestingSubthobs={count=2 "
                 "subthobInfo=[subthobType=1 baseDupCode=33029, subthobType=0 baseDupCode=40]}}}\n"});

    DobStandardDasp sphere = code(12);
    // 24 bits over 0 to 8388608 give steps of about 0.5, so 256 is written as 512, or 0x000200,
    // and the upper limit as all ones.
    sphere.boundingSphere.viewRadius = 256.0;
    sphere.boundingSphere.physicsRadius = 8388608.0;
    g.push_back({"boundingSphere",
                 sphere,
                 {0x0C, 0x00, 0x02, 0x00, 0xFF, 0xFF, 0xFF},
                 "DobStandardDasp={code=12 boundingSphere={viewRadius=2.5600000000000000e+02 "
                 "physicsRadius=8.3886080000000000e+06}}\n"});

    DobStandardDasp auth = code(13);
    // The count has 6 bits, so 3 gives 0x0C, and the key bytes start on the next whole byte.
    auth.authentication.sessionKey.count = 3;
    auth.authentication.sessionKey.bytes[0] = 1;
    auth.authentication.sessionKey.bytes[1] = 2;
    auth.authentication.sessionKey.bytes[2] = 3;
    auth.authentication.sessionNumber = 7;
    auth.authentication.timestamp = 0x01020304;
    auth.authentication.whenLoggedInOut = 9;
    auth.authentication.loggedIn = 1;
    g.push_back(
        {"authentication",
         auth,
         {0x0D, 0x0C, 0x01, 0x02, 0x03, 0x00, 0x00, 0x00, 0x07, 0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x00, 0x09, 0x80},
         "DobStandardDasp={code=13 authentication={sessionKey={3:1,2,3} sessionNumber=7 timestamp=16909060 "
         "whenLoggedInOut=9 loggedIn=1}}\n"});
    g.push_back({"authentication without key", code(13),
                 std::vector<u8>{0x0D, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                 "DobStandardDasp={code=13 authentication={sessionKey={0} sessionNumber=0 timestamp=0 "
                 "whenLoggedInOut=0 loggedIn=0}}\n"});
    return g;
}

TEST(DobStandardDasp, GoldenBytesAndTexts)
{
    for (const Golden& g : goldens()) {
        SCOPED_TRACE(g.name);
        const std::vector<u8> bytes = marshal(g.record);
        EXPECT_EQ(bytes, g.bytes);
        if (g.text) {
            EXPECT_EQ(print(g.record), g.text);
        }
        // Decoding gives the record back (it marshals to the same bytes and prints the same text).
        DobStandardDasp back{};
        unsigned consumed = 0;
        ASSERT_EQ(DobStandardDaspDemarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &back, &consumed), Ok);
        EXPECT_EQ(consumed, bytes.size());
        // Bytes are compared rather than fields, because a quantised value may differ from the one
        // first written.
        EXPECT_EQ(marshal(back), g.bytes);
        // The printed text parses back to the same bytes.
        const std::string text = print(g.record);
        DobStandardDasp parsed{};
        EXPECT_EQ(DobStandardDaspPrettyParse(text.data(), static_cast<unsigned>(text.size()), &parsed), text.size());
        EXPECT_EQ(marshal(parsed), g.bytes);
        // Every cut of the bytes fails without reading past it.
        for (unsigned n = 0; n < bytes.size(); ++n) {
            // The vector holds exactly n bytes, so a read past the cut would leave its contents;
            // with n = 0 its data() may be null.
            std::vector<u8> cut(bytes.begin(), bytes.begin() + n);
            TestLogCapture capture;
            EXPECT_EQ(DobStandardDaspDemarshal(cut.data(), n, &back, &consumed), Error) << n;
        }
    }
}

TEST(DobStandardDasp, DecodedValuesOfTheQuantisedFields)
{
    DobStandardDasp local = code(2);
    local.local.posMode = 1;
    local.local.hidden.localPos = {0.5, -3.0, 1000.0};
    const std::vector<u8> bytes = marshal(local);
    ASSERT_EQ(bytes.size(), 12u);
    DobStandardDasp back{};
    unsigned consumed = 0;
    ASSERT_EQ(DobStandardDaspDemarshal(bytes.data(), 12, &back, &consumed), Ok);
    const double step = 2048.0 / 2097151.0;
    // Rounding to the nearest grid point leaves at most half a step, about 0.0005.
    EXPECT_NEAR(back.local.hidden.localPos.localX, 0.5, step / 2);
    EXPECT_NEAR(back.local.hidden.localPos.localZ, 1000.0, step / 2);
    EXPECT_EQ(back.local.outAndAbout.localPos.localX, 0.0);  // the other members stay clear

    DobStandardDasp netLod = code(8);
    netLod.netLod.heading = 91.4;  // (91.4 + 180) / 3 + 0.5 truncated: index 90, heading 90
    // The temporary vector lives until the decoding call has returned. The 4 bytes are the code
    // and the 18 bits of a record without colours.
    ASSERT_EQ(DobStandardDaspDemarshal(marshal(netLod).data(), 4, &back, &consumed), Ok);
    EXPECT_EQ(back.netLod.heading, 90.0);
}

TEST(DobStandardDasp, WriterClampsRangedFieldsToTheirRange)
{
    DobStandardDasp local = code(2);
    local.local.outAndAbout.localPos = {5000.0, -5000.0, 0.0};
    DobStandardDasp edge = code(2);
    // These values lie on the ends of the range, so equal bytes mean that 5000 became 1024 and did
    // not wrap.
    edge.local.outAndAbout.localPos = {1024.0, -1024.0, 0.0};
    EXPECT_EQ(marshal(local), marshal(edge));
    DobStandardDasp sphere = code(12);
    sphere.boundingSphere.viewRadius = -1.0;
    sphere.boundingSphere.physicsRadius = 1e12;
    EXPECT_EQ(marshal(sphere), (std::vector<u8>{0x0C, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF}));
    DobStandardDasp netLod = code(8);
    netLod.netLod.heading = 500.0;
    netLod.netLod.typeIndex = 99;  // above 6 bits: saturates instead of spilling
    // Heading and typeIndex both become all ones, 7 and 6 bits: 0xFF 0xF8.
    EXPECT_EQ(marshal(netLod), (std::vector<u8>{0x08, 0xFF, 0xF8, 0x00}));
}

TEST(DobStandardDasp, RecordsAboveTheLargestMarshalledSizeAreRefused)
{
    TestLogCapture capture;
    DobStandardDasp links = code(10);
    // 31 links of 66 bits are 2046 bits, 256 bytes after rounding up; 30 links need 248 bytes and
    // fit.
    links.doidLinks.numDoids = 31;  // 1 + 1 + 256 bytes
    u8 out[300];
    // The buffer form goes by the size it is given and reports 258 bytes; the tbuf form refuses
    // more than 256 with a null and a log line.
    EXPECT_EQ(DobStandardDaspMarshal(links, out, sizeof out), 258u);
    EXPECT_EQ(DobStandardDaspMarshal(links), nullptr);
    EXPECT_TRUE(capture.has(u"daspc: DobStandardDasp does not fit into 256 bytes\n", 4));
    links.doidLinks.numDoids = 30;
    PoTbuf* tbuf = DobStandardDaspMarshal(links);
    ASSERT_NE(tbuf, nullptr);
    EXPECT_EQ(tbuf->length(), 250u);
    tbuf->deleteMe(__FILE__, __LINE__);

    // A name whose UTF-8 form exceeds 251 bytes is cut at a character boundary.
    std::u16string longName(126, u'\u00e9');  // 252 bytes
    DobStandardDasp name = code(5);
    name.name.name = leaky(longName.c_str());
    const std::vector<u8> bytes = marshal(name);
    // 251 is odd and each character takes 2 bytes, so the cut falls at 250: 125 characters, after
    // the code and the length byte.
    ASSERT_EQ(bytes.size(), 2u + 250u);
    EXPECT_EQ(bytes[1], 250);
    DobStandardDasp back{};
    unsigned consumed = 0;
    ASSERT_EQ(DobStandardDaspDemarshal(bytes.data(), 252, &back, &consumed), Ok);
    EXPECT_EQ(std::u16string(back.name.name.chars()), std::u16string(125, u'\u00e9'));
}

TEST(DobStandardDasp, UnknownCodesFailToDecode)
{
    for (const u32 c : {3u, 4u, 14u, 15u, 100u}) {
        // Each code gets a new capture, so that a line logged for one cannot satisfy the check of
        // the next.
        TestLogCapture capture;
        const u8 byte = static_cast<u8>(c);
        DobStandardDasp back{};
        unsigned consumed = 0;
        EXPECT_EQ(DobStandardDaspDemarshal(&byte, 1, &back, &consumed), Error);
        WChar expected[40];
        SnprintfU(expected, 40, u"bad union selector: %d\n", static_cast<int>(c));
        EXPECT_TRUE(capture.has(expected, 4)) << c;
    }
}

TEST(DobGlobalPos, RadiusTravelsAsACustomFloat)
{
    // 3000000 is 2097152 + 3526.75 x 256 and goes out with mantissa 3527, which gives 3000064.
    // Below 2097152, the cases 200 and 511 show that what exceeds a multiple of 256 is dropped.
    struct Case
    {
        double r, decoded;
    } const cases[] = {{256, 256}, {200, 0}, {3000000, 3000064}, {0, 0}, {511, 256}, {2097152, 2097152}};
    for (const Case& c : cases) {
        DobGlobalPos p{c.r, 90.0, 45.0};
        u8 out[16];
        ASSERT_EQ(DobGlobalPosMarshal(p, out, sizeof out), 7u);
        DobGlobalPos back{};
        unsigned consumed = 0;
        ASSERT_EQ(DobGlobalPosDemarshal(out, 7, &back, &consumed), Ok);
        EXPECT_EQ(back.r, c.decoded) << c.r;
    }
    DobGlobalPos p{256, 90.0, 45.0};
    u8 out[7];
    ASSERT_EQ(DobGlobalPosMarshal(p, out, 7), 7u);
    // On its own the position has no code byte in front. The mantissa 1 ends at the second bit of
    // 0x50.
    EXPECT_EQ(std::vector<u8>(out, out + 7), (std::vector<u8>{0x00, 0x00, 0x50, 0x02, 0x6F, 0xFB, 0x00}));
    char text[200];
    DobGlobalPosPrettyPrintToBuffer(text, sizeof text, &p);
    EXPECT_STREQ(text,
                 "DobGlobalPos={r=2.5600000000000000e+02 theta=9.0000000000000000e+01 phi=4.5000000000000000e+01}\n");
}

TEST(DobGlobalPos, FieldsParseInAnyOrderAndUnknownKeysAreSkipped)
{
    const std::string printed = "DobGlobalPos={r=2.5e+02 theta=9.0e+01 phi=4.5e+01}";
    // The unknown key extra holds a group of its own, so the parser must pass that closing brace
    // without taking it for the end of the record.
    const std::string reordered = "DobGlobalPos={phi=4.5e+01 extra={a=1} r=2.5e+02 other=7 theta=9.0e+01}";
    DobGlobalPos a{}, b{};
    EXPECT_EQ(DobGlobalPosPrettyParse(printed.data(), static_cast<unsigned>(printed.size()), &a), printed.size());
    EXPECT_EQ(DobGlobalPosPrettyParse(reordered.data(), static_cast<unsigned>(reordered.size()), &b), reordered.size());
    EXPECT_EQ(a.r, 250.0);
    EXPECT_EQ(a.theta, 90.0);
    EXPECT_EQ(a.phi, 45.0);
    EXPECT_EQ(b.r, a.r);
    EXPECT_EQ(b.theta, a.theta);
    EXPECT_EQ(b.phi, a.phi);
    // Its exact prefix is required.
    const std::string other = "DobOtherPos={r=1}";
    // Zero consumed means failure. DobStandardDaspPrettyParse is less strict and takes other type
    // names.
    EXPECT_EQ(DobGlobalPosPrettyParse(other.data(), static_cast<unsigned>(other.size()), &a), 0u);
}

TEST(DobStandardDasp, ParserRules)
{
    // Any type name; an absent field keeps 0.
    const std::string any = "Whatever={code=6 privileges={optionbits=3}}";
    DobStandardDasp r{};
    EXPECT_EQ(DobStandardDaspPrettyParse(any.data(), static_cast<unsigned>(any.size()), &r), any.size());
    EXPECT_EQ(r.code, 6u);
    EXPECT_EQ(r.privileges.optionbits, 3u);
    EXPECT_EQ(r.privileges.privilegebits, 0u);
    // A session key of more than 63 bytes fails the parse.
    std::string key = "DobStandardDasp={code=13 authentication={sessionKey={64:";
    // 64 numbers are one more than the 6-bit count can hold.
    for (int i = 0; i < 64; ++i)
        key += i ? ",1" : "1";
    key += "}}}";
    EXPECT_EQ(DobStandardDaspPrettyParse(key.data(), static_cast<unsigned>(key.size()), &r), 0u);
    // The capture starts after the direct parse, so the single line counted comes from
    // daspPrettyParse.
    TestLogCapture capture;
    PoTbuf* out = nullptr;
    EXPECT_EQ(DobStandardDasp::daspPrettyParse(&out, key.data(), static_cast<unsigned>(key.size())), 0u);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(capture.lines.size(), 1u);
    // A struct without its closing brace: the balanced group is taken as consumed.
    const std::string open = "DobStandardDasp={code=6 privileges={optionbits=3 x=[1,2} junk}";
    EXPECT_EQ(DobStandardDaspPrettyParse(open.data(), static_cast<unsigned>(open.size()), &r), open.size());
}

TEST(DobStandardDanim, MigrationAdvisoryAndUnknownCodes)
{
    DobStandardDanim d{};
    d.code = 10;
    d.migrationAdvisory = {0x1234, 0x56};
    u8 out[8];
    ASSERT_EQ(DobStandardDanimMarshal(d, out, sizeof out), 4u);
    EXPECT_EQ(std::vector<u8>(out, out + 4), (std::vector<u8>{0x0A, 0x12, 0x34, 0x56}));
    char text[100];
    DobStandardDanimPrettyPrintToBuffer(text, sizeof text, &d);
    EXPECT_STREQ(text, "DobStandardDanim={code=10 migrationAdvisory={host=4660 layer=86}}\n");

    // For code 6 the writer puts out the code alone, although migrationAdvisory is still filled,
    // while the reader refuses that same byte.
    d.code = 6;
    ASSERT_EQ(DobStandardDanimMarshal(d, out, sizeof out), 1u);
    EXPECT_EQ(out[0], 6);
    TestLogCapture capture;
    DobStandardDanim back{};
    unsigned consumed = 0;
    EXPECT_EQ(DobStandardDanimDemarshal(out, 1, &back, &consumed), Error);
    EXPECT_TRUE(capture.has(u"bad union selector: 6\n", 4));
}

}  // namespace
