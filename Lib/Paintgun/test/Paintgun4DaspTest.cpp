// The paintgun's state record: every member's packed bytes and text, the 1/64 m and fixed-point
// rounding of positions, the nested helpers, the 256-byte limit, and refused codes, short input and
// unparsable text.
#include "Paintgun/Paintgun4Dasp.h"

#include "Tbuf/PoTbuf.h"

#include "RecordCodec.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Bundles the record's marshal, demarshal, print and parse functions; the helpers and most checks
// below go through it.
const RecordCodec<Paintgun4Dasp> kDasp = ZAMTA_RECORD_CODEC(Paintgun4Dasp);

std::vector<u8> Bytes(std::initializer_list<u8> head, const std::vector<u8>& tail = {})
{
    std::vector<u8> out(head);
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

std::string Print(const Paintgun4Dasp& r)
{
    char text[1024];
    kDasp.print(text, sizeof text, &r);
    return text;
}

// On success the whole input must have been used, so a reader that stops early fails the test even
// when every field it read is right.
Paintgun4Dasp Decode(const std::vector<u8>& bytes, Result expected = Ok)
{
    Paintgun4Dasp r{};
    unsigned used = 0;
    EXPECT_EQ(kDasp.demarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &r, &used), expected);
    if (expected == Ok) {
        EXPECT_EQ(used, bytes.size());
    }
    return r;
}

StringIdLeaky Leaky(const char16_t* text)
{
    return StringIdToStringIdLeaky(GetStringId(text));
}

Paintgun4Dasp Static()
{
    // The braces zero the record first; uuPending is not set below and is expected as 0 in the
    // printed text.
    Paintgun4Dasp r{};
    r.code = 0;
    r.dStatic.clide = Leaky(u"abcdefgh");
    r.dStatic.zivozInetAddr = 0x0100000A;  // 10.0.0.1, first octet in the low byte
    r.dStatic.zivozPort = 8080;
    r.dStatic.visible = 1;
    r.dStatic.uuVersion = 5;
    r.dStatic.visClass = 3;
    r.dStatic.productId = 42;
    r.dStatic.ownerDoid = 0x1234;
    r.dStatic.isUuDob = 1;
    r.dStatic.path.count = 2;
    r.dStatic.path.host[0] = 1;
    r.dStatic.path.host[1] = 0x0203;
    return r;
}

TEST(Paintgun4Dasp, MembersPackAndPrintAsSpecified)
{
    struct Case
    {
        const char* what;
        Paintgun4Dasp record;
        std::vector<u8> bytes;
        const char* text;
    };
    Paintgun4Dasp global{};
    global.code = 1;
    // These are the low ends of both ranges, so theta and phi pack to zero bits and the parity and
    // layer are the first bits set in the expected bytes. At the high ends the same two fields are
    // 31 one bits in a row.
    global.global.globalPos.theta = -0.1;
    global.global.globalPos.phi = -90.1;
    global.global.globalParity = 1;
    global.global.globalLayer = 0xAB;
    Paintgun4Dasp globalTop{};
    globalTop.code = 1;
    globalTop.global.globalPos.theta = 360.1;
    globalTop.global.globalPos.phi = 90.1;
    Paintgun4Dasp out{};
    out.code = 2;
    // The step fills 12 bits, followed by one bit of parity and two of posMode. 0xABC with parity
    // 1 and posMode 0 therefore gives 0xAB, 0xC8.
    out.local.step = 0xABC;
    out.local.globalParity = 1;
    Paintgun4Dasp hidden{};
    hidden.code = 2;
    hidden.local.step = 4097;  // passed modulo 4096
    hidden.local.posMode = 1;
    // Each coordinate takes 21 bits over -1024..1024: -1024 is code 0 and 1024 is 2^21 - 1. No
    // code means exactly 0; the one used, 2^20, reads back as 2048 * 2^20 / (2^21 - 1) - 1024,
    // about 0.000488, the localZ of the expected text.
    hidden.local.hidden.localPos = {-1024, 1024, 0};
    hidden.local.rovivState.count = 2;
    hidden.local.rovivState.bytes[0] = 7;
    hidden.local.rovivState.bytes[1] = 9;
    Paintgun4Dasp carried{};
    carried.code = 2;
    carried.local.step = 0x123;
    carried.local.globalParity = 1;
    carried.local.posMode = 2;
    // The value starts in the last bit of the byte that holds parity and posMode, so its bytes
    // appear shifted left by one: 0x01, 0x02, 0x03 are expected as 0x02, 0x04, 0x06.
    carried.local.carriedAndOut = 0x0102030405060708;
    Paintgun4Dasp retrieve{};
    retrieve.code = 9;
    retrieve.retrieve.step = 1234;
    retrieve.retrieve.retain = 1;
    retrieve.retrieve.droppedStep = 5678;
    Paintgun4Dasp retrieveWide{};
    retrieveWide.code = 9;
    retrieveWide.retrieve.step = 0x1122334455667788;
    retrieveWide.retrieve.retain = 1;
    // retain is one bit, which pushes droppedStep right by one. Halved, it is 0x043BB32AA2199108;
    // the retain bit turns the first byte into 0x84, and the lowest bit of droppedStep ends up
    // alone in a last byte, 0x80.
    retrieveWide.retrieve.droppedStep = 0x0877665544332211;
    Paintgun4Dasp name{};
    name.code = 5;
    // The length byte counts UTF-8 bytes, not characters: three characters, of which the last
    // takes two bytes, give 4.
    name.name.name = Leaky(u"Zo\u00e9");
    Paintgun4Dasp ammo{};
    ammo.code = 132;
    // A nested helper has a selector of its own, so two codes, 132 and 32, come before the one
    // byte of maxAmmo.
    ammo.ammoHelper.code = 32;
    ammo.ammoHelper.maxAmmo = 20;
    Paintgun4Dasp unknown{};
    unknown.code = 7;

    const Case cases[] = {
        {"global at the low ends", global, {1, 0, 0, 0, 0, 0, 0, 0x6A, 0xC0}, nullptr},
        {"global at the high ends", globalTop, {1, 0x00, 0x00, 0x3F, 0xFF, 0xFF, 0xFF, 0x80, 0x00}, nullptr},
        {"local out", out, {2, 0xAB, 0xC8, 0},
         "Paintgun4Dasp={code=2 local={step=2748 globalParity=1 posMode=0 rovivState={0}}}\n"},
        {"local hidden",
         hidden,
         {2, 0x00, 0x12, 0x00, 0x00, 0x00, 0x03, 0xFF, 0xFF, 0xF0, 0x00, 0x00, 0x02, 0x07, 0x09},
         "Paintgun4Dasp={code=2 local={step=1 globalParity=0 posMode=1 hidden={ localPos={localX=-1.0240000000000000e+03"
         " localY=1.0240000000000000e+03 localZ=4.8828148283064365e-04}} rovivState={2:7,9}}}\n"},
        {"local carried",
         carried,
         {2, 0x12, 0x3C, 0x02, 0x04, 0x06, 0x08, 0x0A, 0x0C, 0x0E, 0x10, 0x00},
         "Paintgun4Dasp={code=2 local={step=291 globalParity=1 posMode=2 carriedAndOut=72623859790382856"
         " rovivState={0}}}\n"},
        {"retrieve",
         retrieveWide,
         {9, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x84, 0x3B, 0xB3, 0x2A, 0xA2, 0x19, 0x91, 0x08, 0x80},
         nullptr},
        {"retrieve text", retrieve, {}, "Paintgun4Dasp={code=9 retrieve={step=1234 retain=1 droppedStep=5678}}\n"},
        {"static",
         Static(),
         {0,    0x23, 0x0E, 0x2C, 0x79, 0x32, 0xE6, 0xCF, 0xA0, 0x0A, 0x00, 0x00, 0x01, 0x1F, 0x90, 0x82, 0x81, 0x80, 0x00,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x15, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09, 0x1A, 0x41, 0x00, 0x00, 0x01,
          0x02, 0x03},
         "Paintgun4Dasp={code=0 dStatic={clide=\"abcdefgh\" zivozInetAddr=10.0.0.1 zivozPort=8080 visible=1"
         " uuVersion=5 uuPending=0 visClass=3 productId=42 ownerDoid=4660 isUuDob=1 path={count=2 host=[=1, =515]}}}\n"},
        {"name", name, {5, 4, 0x5A, 0x6F, 0xC3, 0xA9}, "Paintgun4Dasp={code=5 name={name=\"Zo\xC3\xA9\"}}\n"},
        {"ammunition", ammo, {132, 32, 20},
         "Paintgun4Dasp={code=132 ammoHelper={PaintgunAmmoHelperDasp={code=32 maxAmmo=20}\n}}\n"},
        {"no member", unknown, {7}, "Paintgun4Dasp={code=7}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty byte list means that only the text is compared with a literal, and a null text
        // that only the bytes are.
        if (!c.bytes.empty()) {
            EXPECT_EQ(PackRecord(kDasp, c.record), c.bytes);
        }
        // Steps print as they are read: modulo 4096.
        if (c.text) {
            // The decoded record is printed where there are bytes, since step 4097 would otherwise
            // not print as the expected 1. Code 7 cannot be decoded, so its record is printed as
            // it was built.
            EXPECT_EQ(Print(c.bytes.empty() || c.record.code == 7 ? c.record : Decode(c.bytes)), c.text);
        }
        // Code 7 selects no member: it packs to its selector alone, but reading it is refused, so
        // there is no round trip to check.
        if (c.record.code == 7)
            continue;
        // Whatever packs reads back to the same bytes; whatever prints parses back to the same text.
        const std::vector<u8> bytes = PackRecord(kDasp, c.record);
        // Bytes are compared, not fields, because fixed-point rounding may change a value on the
        // first trip: a localZ of 0 comes back as 0.000488, yet packs to the same code again.
        EXPECT_EQ(PackRecord(kDasp, Decode(bytes)), bytes);
        const std::string text = Print(c.record);
        Paintgun4Dasp parsed{};
        EXPECT_EQ(kDasp.parse(text.data(), static_cast<unsigned>(text.size()), &parsed), text.size());
        EXPECT_EQ(Print(parsed), text);
    }
}

TEST(Paintgun4Dasp, FixedPointEndsReadBackExactly)
{
    const Paintgun4Dasp back = Decode({2, 0x00, 0x12, 0x00, 0x00, 0x00, 0x03, 0xFF, 0xFF, 0xF0, 0x00, 0x00, 0x00});
    EXPECT_EQ(back.local.step, 1u);
    EXPECT_EQ(back.local.posMode, 1u);
    EXPECT_EQ(back.local.hidden.localPos.localX, -1024.0);
    EXPECT_NEAR(back.local.hidden.localPos.localY, 1024.0, 1e-9);
    // The 10 reserved bits are ignored whatever they hold.
    const Paintgun4Dasp reserved = Decode({2, 0x00, 0x13, 0xFF, 0x80, 0x00, 0x03, 0xFF, 0xFF, 0xF0, 0x00, 0x00, 0x00});
    // The reserved bits are the last bit of 0x13, all of 0xFF and the first bit of 0x80: 1 + 8 + 1
    // = 10. localX starts right after them and still reads as code 0.
    EXPECT_EQ(reserved.local.hidden.localPos.localX, -1024.0);
    EXPECT_EQ(reserved.local.step, 1u);
    // theta and phi at their fields' all-ones come back at the ends of their ranges.
    const Paintgun4Dasp top = Decode({1, 0x00, 0x00, 0x3F, 0xFF, 0xFF, 0xFF, 0x80, 0x00});
    EXPECT_NEAR(top.global.globalPos.theta, 360.1, 1e-9);
    EXPECT_NEAR(top.global.globalPos.phi, 90.1, 1e-9);
    // The 18 bits ahead of the two angles are zero in this input, so r comes back as 0.
    EXPECT_EQ(top.global.globalPos.r, 0.0);
}

TEST(Paintgun4Dasp, StaticStringsAndPathEdges)
{
    Paintgun4Dasp r = Static();
    r.dStatic.clide = StringIdLeaky();
    r.dStatic.path.count = 0;
    const std::vector<u8> bytes = PackRecord(kDasp, r);
    // An empty clide is one zero byte before the address; no hosts: 26 bytes follow.
    ASSERT_EQ(bytes.size(), 1u + 1u + 26u);
    // With the clide down to its zero byte, the next byte is already the first octet of the
    // address, 10.
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 0x0A);
    EXPECT_NE(Print(r).find(" path={count=0 host=[]}"), std::string::npos) << Print(r);
}

TEST(Paintgun4Dasp, LongNameIsCutAtAWholeCharacter)
{
    // 250 one-byte characters and a two-byte one: 252 bytes, cut to the 250 that fit whole.
    std::u16string text(250, u'a');
    // The accented letter would take bytes 251 and 252. A cut between them would leave half a
    // character, which is not valid UTF-8, so the whole letter goes.
    text += u'\u00e9';
    Paintgun4Dasp r{};
    r.code = 5;
    r.name.name = Leaky(text.c_str());
    const std::vector<u8> bytes = PackRecord(kDasp, r);
    // The two extra bytes are the selector and the length; the length gives what is left after the
    // cut, not the 252 bytes of the full name.
    ASSERT_EQ(bytes.size(), 2u + 250u);
    EXPECT_EQ(bytes[1], 250);
    EXPECT_LE(bytes.size(), 256u);
    const Paintgun4Dasp back = Decode(bytes);
    // The reader keeps at most 128 code units.
    EXPECT_EQ(std::u16string(back.name.name.chars()), std::u16string(128, u'a'));
}

TEST(Paintgun4Dasp, NestedGrabHelperRecord)
{
    Paintgun4Dasp r{};
    r.code = 128;
    r.grabHelper.code = 32;
    r.grabHelper.icon.filename = Leaky(u"abcdefgh");
    const std::vector<u8> bytes = PackRecord(kDasp, r);
    // After the two selectors comes the length, 8, and then seven bytes: this filename is packed
    // into less than a byte per character, unlike the name member.
    EXPECT_EQ(bytes, Bytes({128, 32, 8, 0xC3, 0x8B, 0x1E, 0x4C, 0xB9, 0xB3, 0xE8}));
    const Paintgun4Dasp back = Decode(bytes);
    EXPECT_EQ(back.code, 128u);
    EXPECT_EQ(std::u16string(back.grabHelper.icon.filename.chars()), u"abcdefgh");
}

TEST(Paintgun4Dasp, NestedArtHelperRecord)
{
    struct Case
    {
        const char* what;
        Paintgun4Dasp record;
        std::vector<u8> bytes;
        const char* text;
    };
    Paintgun4Dasp header{};
    header.code = 131;
    header.artHelper.code = 32;
    header.artHelper.header.model.filename = Leaky(u"gun.mdl");
    header.artHelper.header.hasSkinComponent = 1;
    Paintgun4Dasp skin{};
    skin.code = 131;
    skin.artHelper.code = 33;
    SwobArtHelperSkinHeader& h = skin.artHelper.skinHeader;
    h.step = 0x123;
    h.version = 3;
    h.skeletonName.filename = Leaky(u"sk");
    h.numSiblingWeights = 2;
    h.siblingWeights[0] = 0.5f;
    h.siblingWeights[1] = -2.0f;
    h.numFeatureColors = 1;
    h.featureColors[0] = 0x123456;
    h.numSkins = 2;
    const Case cases[] = {
        {"header", header, {0x83, 0x20, 0x07, 0xCF, 0xD7, 0x72, 0xED, 0xB9, 0x36, 0x00, 0x40},
         "Paintgun4Dasp={code=131 artHelper={SwobArtHelperDasp={code=32 header={ model={filename=\"gun.mdl\"}"
         " hasSkinHeader=0 hasSkinComponent=1}}\n}}\n"},
        {"skin header", skin,
         {0x83, 0x21, 0x12, 0x30, 0x31, 0x73, 0xD6, 0x20, 0xA0, 0x00, 0x08, 0x12, 0x34, 0x56, 0x20}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PackRecord(kDasp, c.record), c.bytes);
        const Paintgun4Dasp back = Decode(c.bytes);
        EXPECT_EQ(back.code, 131u);
        EXPECT_EQ(back.artHelper.code, c.record.artHelper.code);
        EXPECT_EQ(PackRecord(kDasp, back), c.bytes);
        const std::string text = Print(back);
        if (c.text) {
            EXPECT_EQ(text, c.text);
        }
        Paintgun4Dasp parsed{};
        EXPECT_EQ(kDasp.parse(text.data(), static_cast<unsigned>(text.size()), &parsed), text.size());
        // Packing the parsed record compares everything that is sent without naming each field,
        // and shows that the text loses nothing the bytes hold.
        EXPECT_EQ(PackRecord(kDasp, parsed), c.bytes);
    }
    // 0.5 comes back without any rounding, so the comparison needs no tolerance.
    EXPECT_EQ(Decode(cases[1].bytes).artHelper.skinHeader.siblingWeights[0], 0.5f);
    EXPECT_EQ(Decode(cases[1].bytes).artHelper.skinHeader.featureColors[0], 0x123456u);
}

TEST(Paintgun4Dasp, RecordsNeverExceed256Bytes)
{
    // Posmode 1 with all 255 physics bytes: 1 + 11 + 1 + 255 bytes would not fit.
    Paintgun4Dasp r{};
    r.code = 2;
    r.local.posMode = 1;
    r.local.rovivState.count = 255;
    TestLogCapture log(u"daspc");
    std::vector<u8> out(512);
    // The buffer of 512 bytes would hold the 268 that are needed; the limit belongs to the record,
    // not to the caller's buffer. Marshal reports the refusal by returning 0 and the allocating
    // form below by returning null.
    EXPECT_EQ(kDasp.marshal(r, out.data(), 512), 0u);
    EXPECT_TRUE(log.contains(std::string("daspc: Paintgun4Dasp does not fit into 256 bytes\n"), 4));
    EXPECT_EQ(Paintgun4DaspMarshal(r), nullptr);
    // 243 physics bytes fit exactly.
    r.local.rovivState.count = 243;
    // 1 + 11 + 1 + 243 = 256, so the limit itself is still allowed.
    EXPECT_EQ(kDasp.marshal(r, out.data(), 512), 256u);
    // Nor is a longer one read: 1 + 11 + 1 + 255 bytes are refused as short input.
    std::vector<u8> longer(268, 0);
    // The selector and the 11 bytes of a posMode 1 position put the count of physics bytes at
    // index 1 + 11 = 12.
    longer[0] = 2;
    longer[2] = 0x02;  // posMode 1
    longer[12] = 255;
    Paintgun4Dasp back{};
    unsigned used = 0;
    // All 268 bytes are there, so the refusal comes from the 256-byte limit and not from missing
    // input.
    EXPECT_EQ(kDasp.demarshal(longer.data(), 268, &back, &used), 1);
    longer[12] = 243;
    EXPECT_EQ(kDasp.demarshal(longer.data(), 256, &back, &used), Ok);
    EXPECT_EQ(used, 256u);
}

TEST(Paintgun4Dasp, RefusedInput)
{
    struct Case
    {
        const char* what;
        std::vector<u8> bytes;
        const char* line;  // the start of the logged line
    };
    // Each input has a selector without a member or ends before its last field. The cut name
    // announces 7 characters and brings two bytes; the short retrieve is the full 18-byte record
    // without its final 0x80.
    const Case cases[] = {
        {"code 7", {7, 0, 0}, "bad union selector: 7\n"},
        {"art helper arm 31", {131, 31, 0}, "bad union selector: 31\n"},
        {"art helper name cut", {131, 32, 0x07, 0xCF, 0xD7}, "daspc: 0x"},
        {"retrieve one byte short",
         {9, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x84, 0x3B, 0xB3, 0x2A, 0xA2, 0x19, 0x91, 0x08},
         "daspc: 0x"},
        {"static without its hosts", {0, 0x00, 0x0A, 0, 0, 1, 0x1F, 0x90, 0x82, 0x81, 0x80, 0, 0, 0, 0, 0, 0, 0x15, 0, 0,
                                      0, 0, 0, 0, 0x09, 0x1A, 0x41, 0x00}, "daspc: 0x"},
        {"empty", {}, "daspc: 0x"},
        {"nested helper cut", {132, 36, 0xFF}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestLogCapture log(u"daspc");
        Paintgun4Dasp r{};
        unsigned used = 0;
        EXPECT_NE(kDasp.demarshal(c.bytes.data(), static_cast<unsigned>(c.bytes.size()), &r, &used), Ok);
        // A null line, as for the nested helper, means that the failure is checked but not what is
        // logged.
        if (c.line) {
            ASSERT_FALSE(log.lines.empty());
            EXPECT_EQ(log.lines[0].priority, 4);
            EXPECT_TRUE(log.contains(std::string(c.line), 4));
        }
    }
}

TEST(Paintgun4Dasp, TextInAnyOrderAndWithUnknownKeys)
{
    const std::string printed = "Paintgun4Dasp={code=9 retrieve={step=1234 retain=1 droppedStep=5678}}\n";
    // Besides the changed order and the unknown key, this text has no closing newline; the parser
    // must still use all of it and give the same record.
    const std::string shuffled = "Paintgun4Dasp={code=9 retrieve={droppedStep=5678 extra=3 retain=1 step=1234}}";
    Paintgun4Dasp a{};
    Paintgun4Dasp b{};
    ASSERT_NE(kDasp.parse(printed.data(), static_cast<unsigned>(printed.size()), &a), 0u);
    ASSERT_EQ(kDasp.parse(shuffled.data(), static_cast<unsigned>(shuffled.size()), &b), shuffled.size());
    EXPECT_EQ(PackRecord(kDasp, a), PackRecord(kDasp, b));
    // Without the opening literal nothing parses, and the packing parse says so in the log.
    const std::string wrong = "Paintgun4Deve={code=16}";
    EXPECT_EQ(kDasp.parse(wrong.data(), static_cast<unsigned>(wrong.size()), &a), 0u);
    TestLogCapture log;
    // Starts as null so that the check after the call shows that a failed parse hands out no
    // buffer.
    PoTbuf* out = nullptr;
    EXPECT_EQ(Paintgun4Dasp::daspPrettyParse(&out, wrong.data(), static_cast<unsigned>(wrong.size())), 0u);
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(log.contains(std::string("Paintgun4Dasp::daspPrettyParse: cannot parse my state: ")));
    // A rovivState count above 255 fails the parse.
    const std::string tooMany = "Paintgun4Dasp={code=2 local={step=1 rovivState={256:1}}}";
    // 256 is the first count that the record's single count byte cannot hold.
    EXPECT_EQ(kDasp.parse(tooMany.data(), static_cast<unsigned>(tooMany.size()), &a), 0u);
}

}  // namespace
