// The avatar's state record: exact bytes and texts of its members, the readers' refusals, the
// writer's limits and the text parser.
#include "Av3/Avatar3Dasp.h"

#include "RecordRoundTrip.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Builds the string ids that the records hold. Both string tests and the random repair below go
// through it, so a record's text fields are set one way throughout the file.
StringIdLeaky leaky(const WChar* text)
{
    return StringIdToStringIdLeaky(GetStringId(text));
}

// Encodes a record and returns just the bytes the writer reports. A return of 0 means the writer
// refused the record, and the caller then gets an empty vector; WriterLimits relies on that.
std::vector<u8> marshal(const Avatar3Dasp& r, unsigned capacity = 256)
{
    // The filler is nonzero, so a byte that the writer counts but does not set shows up as 0xEE.
    // With a zero-filled buffer it would pass for a legitimate zero field.
    std::vector<u8> out(capacity, 0xEE);
    // The writer runs first, into the full buffer, and its return value then trims the vector to
    // the encoded length.
    out.resize(Avatar3DaspMarshal(r, out.data(), capacity));
    return out;
}

// Returns the text up to the first NUL. The vector starts zero-filled and 8192 characters leave
// ample room for the records printed here.
std::string print(const Avatar3Dasp& r)
{
    std::vector<char> text(8192);
    Avatar3DaspPrettyPrintToBuffer(text.data(), static_cast<unsigned>(text.size()), &r);
    return text.data();
}

// Value-initialises the record, so all members start at zero and a test names just the fields that
// matter to it. The zero bytes in the expected encodings depend on this.
Avatar3Dasp code(u32 c)
{
    Avatar3Dasp r{};
    r.code = c;
    return r;
}

// One expected encoding. The byte vector starts with the member code, followed by that member's
// fields packed from the most significant bit down; the loop that uses it also prints, reads and
// parses the record.
struct Golden
{
    const char* name;
    Avatar3Dasp record;
    std::vector<u8> bytes;
    const char* text;  // null: not compared
};

// Builds the table at run time, since the string ids have to be created first. A new member needs
// a row here and its code in the list of the random round trip at the end of the file.
std::vector<Golden> goldens()
{
    std::vector<Golden> g;
    // A one-bit member takes the top bit of its byte and the other seven bits are zero fill: 1
    // becomes 0x80 after the code 37 (0x25).
    Avatar3Dasp comm = code(37);
    comm.commDisplay = 1;
    g.push_back({"commDisplay", comm, {0x25, 0x80}, "Avatar3Dasp={code=37 commDisplay=1}\n"});

    Avatar3Dasp afw = code(38);
    afw.afwDisplay = 1;
    g.push_back({"afwDisplay", afw, {0x26, 0x80}, "Avatar3Dasp={code=38 afwDisplay=1}\n"});

    // An empty class identifier is one zero byte; the rest of the header is 26 bytes.
    std::vector<u8> emptyStatic(28, 0);
    g.push_back({"empty clide", code(0), emptyStatic,
                 "Avatar3Dasp={code=0 dStatic={clide=\"\" zivozInetAddr=0.0.0.0 zivozPort=0 visible=0 uuVersion=0 "
                 "uuPending=0 visClass=0 productId=0 ownerDoid=0 isUuDob=0 path={count=0 host=[]}}}\n"});
    Avatar3Dasp one = code(0);
    one.dStatic.clide = leaky(u"A");
    // One byte longer than the empty case. The length takes 6 bits and the character 7: 000001
    // then 1000001 for 'A', then three fill bits, giving 0x06 0x08. The empty name is 6 bits of
    // length and 2 of fill.
    std::vector<u8> oneBytes(29, 0);
    oneBytes[1] = 0x06;
    oneBytes[2] = 0x08;
    g.push_back({"one-character clide", one, oneBytes, nullptr});

    // Arm 1: one fill bit, nine zero bits, three 21-bit coordinates, then an empty physics state.
    Avatar3Dasp hidden = code(2);
    // The 12-bit step 0x123 gives 0x12 and the upper half of 0x3A. The lower half, 1010, is parity
    // 1, posMode 01 and the fill bit.
    hidden.local.step = 0x123;
    hidden.local.globalParity = 1;
    hidden.local.posMode = 1;
    // Both ends of the coordinate range: 1024 is 21 ones and -1024 is 21 zeros. Alternating them
    // shows where one coordinate stops and the next begins inside the shared bytes.
    hidden.local.hidden.localPos = {1024.0, -1024.0, 1024.0};
    g.push_back({"local hidden", hidden,
                 {0x02, 0x12, 0x3A, 0x00, 0x7F, 0xFF, 0xFC, 0x00, 0x00, 0x1F, 0xFF, 0xFF, 0x00},
                 "Avatar3Dasp={code=2 local={step=291 globalParity=1 posMode=1 hidden={ localPos={"
                 "localX=1.0240000000000000e+03 localY=-1.0240000000000000e+03 localZ=1.0240000000000000e+03}} "
                 "rovivState={0}}}\n"});

    // With posMode 0 no position follows the step, so the physics state comes right after the two
    // header bytes: a count byte of 3, then its three bytes.
    Avatar3Dasp free = code(2);
    free.local.step = 5;
    free.local.rovivState.count = 3;
    free.local.rovivState.bytes[0] = 12;
    free.local.rovivState.bytes[1] = 0;
    free.local.rovivState.bytes[2] = 255;
    g.push_back({"local free", free, {0x02, 0x00, 0x50, 0x03, 12, 0, 255},
                 "Avatar3Dasp={code=2 local={step=5 globalParity=0 posMode=0 rovivState={3:12,0,255}}}\n"});

    // Unlike the hidden arm, this one has no fill after posMode. The 64-bit id starts in the last
    // bit of the third byte, so its remaining bytes appear doubled: 0x01 0x02 0x03 travel as 0x02
    // 0x04 0x06. One fill bit then realigns the physics count.
    Avatar3Dasp carried = code(2);
    carried.local.posMode = 3;
    carried.local.carriedAndHidden = 0x0102030405060708ull;
    g.push_back({"local carried and hidden", carried,
                 {0x02, 0x00, 0x06, 0x02, 0x04, 0x06, 0x08, 0x0A, 0x0C, 0x0E, 0x10, 0x00},
                 "Avatar3Dasp={code=2 local={step=0 globalParity=0 posMode=3 carriedAndHidden=72623859790382856 "
                 "rovivState={0}}}\n"});

    Avatar3Dasp low = code(1);
    // The bottom of each angle's range lies slightly below 0 and -90 and is sent as all zeros, so
    // a tiny negative angle still has a code.
    low.global.globalPos = {0.0, -0.1, -90.1};
    g.push_back({"global at the low ends", low, {0x01, 0, 0, 0, 0, 0, 0, 0, 0}, nullptr});
    Avatar3Dasp high = code(1);
    // Both angles at their tops plus the parity bit form an unbroken run of 32 ones, after 18 zero
    // bits. Then come 00000111 for layer 7 and six fill bits: 58 bits in eight bytes.
    high.global.globalPos = {0.0, 360.1, 90.1};
    high.global.globalParity = 1;
    high.global.globalLayer = 7;
    g.push_back({"global at the high ends", high, {0x01, 0x00, 0x00, 0x3F, 0xFF, 0xFF, 0xFF, 0xC1, 0xC0}, nullptr});

    Avatar3Dasp name = code(5);
    // The count is in UTF-8 bytes, not characters: 'a' takes one and the accented letter two, so
    // it is 3.
    name.name.name = leaky(u"a\u00e9");
    g.push_back({"name", name, {0x05, 0x03, 0x61, 0xC3, 0xA9}, "Avatar3Dasp={code=5 name={name=\"a\xc3\xa9\"}}\n"});

    Avatar3Dasp priv = code(6);
    // Sets the top and the bottom bit of the 64-bit mask. The wire has it big-endian, while the
    // text prints it as a signed number, hence the negative value that the parser has to accept.
    priv.privileges.privilegebits = 0x8000000000000001ull;
    priv.privileges.optionbits = 5;
    g.push_back({"privileges", priv, {0x06, 0x80, 0, 0, 0, 0, 0, 0, 0x01, 0x05},
                 "Avatar3Dasp={code=6 privileges={privilegebits=-9223372036854775807 optionbits=5}}\n"});

    Avatar3Dasp lod = code(8);
    // The colours start on a byte of their own after the packed header fields, and just numColors
    // of them are written: 9 and 255 become the last two bytes.
    lod.netLod.heading = 180.0;
    lod.netLod.typeIndex = 5;
    lod.netLod.objectState = 2;
    lod.netLod.numColors = 2;
    lod.netLod.colors[0] = 9;
    lod.netLod.colors[1] = 255;
    g.push_back({"netLod", lod, {0x08, 0xF0, 0x2C, 0x80, 0x09, 0xFF},
                 "Avatar3Dasp={code=8 netLod={heading=1.8000000000000000e+02 typeIndex=5 objectState=2 numColors=2 "
                 "colors=[=9, =255]}}\n"});

    Avatar3Dasp retrieve = code(9);
    retrieve.retrieve.step = 1;
    retrieve.retrieve.retain = 1;
    // The full 64-bit value and the one-bit flag are all ones, which gives 65 set bits: eight 0xFF
    // bytes and a final 0x80.
    retrieve.retrieve.droppedStep = 0xFFFFFFFFFFFFFFFFull;
    g.push_back({"retrieve", retrieve,
                 {0x09, 0, 0, 0, 0, 0, 0, 0, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x80}, nullptr});

    Avatar3Dasp teleporting = code(16);
    // This step travels in full as eight big-endian bytes, unlike the 12-bit step of the local
    // member.
    teleporting.teleportingState.playTeleportInAnimationAfterStep = 0x1234;
    g.push_back({"teleportingState", teleporting, {0x10, 0, 0, 0, 0, 0, 0, 0x12, 0x34},
                 "Avatar3Dasp={code=16 teleportingState={playTeleportInAnimationAfterStep=4660}}\n"});

    Avatar3Dasp login = code(32);
    login.loginState.timestamp = 0x0102030405060708ull;
    login.loginState.loggedIn = 1;
    g.push_back({"loginState", login, {0x20, 1, 2, 3, 4, 5, 6, 7, 8, 0x80},
                 "Avatar3Dasp={code=32 loginState={timestamp=72623859790382856 loggedIn=1}}\n"});

    // One byte of count and fill, then 3 x 70 bits in 27 bytes.
    Avatar3Dasp susp = code(33);
    susp.suspensions.suspensionsSize = 3;
    // Each entry is a 7-bit avPrivId and a 63-bit time with no fill between entries, so the second
    // id already starts in the last two bits of the first entry's ninth byte.
    susp.suspensions.suspensions[0] = {1, 5};
    susp.suspensions.suspensions[1] = {2, 6};
    // The largest values that fit: 127 fills the 7 bits and 2^63 - 1 the 63 bits.
    susp.suspensions.suspensions[2] = {127, 0x7FFFFFFFFFFFFFFFull};
    g.push_back({"three suspensions", susp,
                 {0x21, 0x06, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x14, 0x10, 0x00, 0x00, 0x00, 0x00,
                  0x00, 0x00, 0x00, 0x6F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xC0},
                 "Avatar3Dasp={code=33 suspensions={suspensionsSize=3 suspensions=[avPrivId=1 time=5, avPrivId=2 "
                 "time=6, avPrivId=127 time=9223372036854775807]}}\n"});

    Avatar3Dasp field = code(34);
    field.forcefield.on = 1;
    g.push_back({"forcefield", field, {0x22, 0x80}, "Avatar3Dasp={code=34 forcefield={on=1}}\n"});
    Avatar3Dasp chat = code(42);
    chat.autoChatGroup.on = 1;
    g.push_back({"autoChatGroup", chat, {0x2A, 0x80}, "Avatar3Dasp={code=42 autoChatGroup={on=1}}\n"});

    Avatar3Dasp ori = code(35);
    // Seven values, one of them negative, share eight bytes after the code.
    ori.oriAdvisorTuningDasp = {89.5, -90.0, 165.5, 0.0, 0.99, 5115.0, 5.0};
    g.push_back({"oriAdvisorTuningDasp", ori, {0x23, 0xB3, 0x80, 0x3F, 0xEB, 0x4C, 0x7F, 0xF8, 0x02}, nullptr});

    // 276 bits: keyUpDelay all ones, the speeds at the tops of their ranges, the rest zero.
    Avatar3Dasp ui = code(36);
    // The 6 ones of the delay run into the 20 ones of the speed: 26 bits are three 0xFF bytes and
    // the top two bits of the next, 0xC0.
    ui.uiTuningDasp.keyUpDelay = 63;
    ui.uiTuningDasp.sprintingSpeed = 160.0;
    ui.uiTuningDasp.jumpStrengthFactor = 8.0;
    std::vector<u8> uiBytes(36, 0);
    uiBytes[0] = 0x24;
    uiBytes[1] = 0xFF;
    uiBytes[2] = 0xFF;
    uiBytes[3] = 0xFF;
    uiBytes[4] = 0xC0;  // 6 + 20 bits
    uiBytes[34] = 0x0F;  // the last 8 bits end at bit 276: 4 bits of byte 34, 4 of byte 35
    uiBytes[35] = 0xF0;
    g.push_back({"uiTuningDasp", ui, uiBytes, nullptr});

    // 1 + 16 x 3 + 1 + 1 bytes.
    Avatar3Dasp scheme = code(39);
    scheme.colorScheme.colorSchemeSize = 16;
    // The count takes 5 bits, 10000 for 16, and three fill bits: 0x80. The array is full at this
    // size.
    std::vector<u8> schemeBytes = {0x27, 0x80};
    for (u32 i = 0; i < 16; ++i) {
        // Colour k has the bytes k, 2k and 3k, at most 16, 32 and 48, so none carries into its
        // neighbour. As the three differ, a swapped byte order would be noticed.
        scheme.colorScheme.colorSchemeArray[i].color = 0x010203 * (i + 1);
        u32 c = 0x010203 * (i + 1);
        schemeBytes.insert(schemeBytes.end(), {u8(c >> 16), u8(c >> 8), u8(c)});
    }
    // The two empty file names, eyes and hair, still cost one byte each.
    schemeBytes.insert(schemeBytes.end(), {0, 0});
    g.push_back({"colorScheme of 16 colours", scheme, schemeBytes, nullptr});

    Avatar3Dasp eyes = code(39);
    eyes.colorScheme.colorSchemeSize = 1;
    eyes.colorScheme.colorSchemeArray[0].color = 0xFFFFFF;
    // File names use a 5-bit length and 7-bit characters: 00001 and 1100101 for 'e', then four
    // fill bits, give 0x0E 0x50. The empty hair name is the final zero byte.
    eyes.colorScheme.colorSchemeEyes.filename = leaky(u"e");
    g.push_back({"colorScheme with eyes", eyes, {0x27, 0x08, 0xFF, 0xFF, 0xFF, 0x0E, 0x50, 0x00},
                 "Avatar3Dasp={code=39 colorScheme={colorSchemeSize=1 colorSchemeArray=[color=16777215] "
                 "colorSchemeEyes={filename=\"e\"} colorSchemeHair={filename=\"\"}}}\n"});

    Avatar3Dasp acc = code(40);
    acc.accoutrements.upperBodyPoid = 1;
    acc.accoutrements.lastAppliedOutfit = 0xFFFFFFFFFFFFFFFFull;
    // The code and 96 bytes of ids. The first id is big-endian in bytes 1 to 8, so its value 1
    // lands in byte 8; the last one fills bytes 89 to 96.
    std::vector<u8> accBytes(97, 0);
    accBytes[0] = 0x28;
    accBytes[8] = 1;
    for (int i = 89; i < 97; ++i)
        accBytes[i] = 0xFF;
    g.push_back({"accoutrements", acc, accBytes, nullptr});
    // There is no shortcut for an outfit without items: the zero ids keep their full width, so the
    // length is the same as above.
    g.push_back({"empty accoutrements", code(40), [] { std::vector<u8> b(97, 0); b[0] = 0x28; return b; }(), nullptr});

    // The step and the empty name fill three bytes, then the two counts.
    g.push_back({"empty skin", code(51), {0x33, 0, 0, 0, 0, 0},
                 "Avatar3Dasp={code=51 skin={step=0 skuteName={filename=\"\"} numTextureNames=0 textureNames=[] "
                 "numPhenomorphWeights=0 phenomorphWeights=[]}}\n"});
    // Code 58 uses the same record field, skin, as code 51; the code alone says which slot is
    // meant.
    Avatar3Dasp skin = code(58);
    skin.skin.step = 0xABC;
    skin.skin.skuteName.filename = leaky(u"ab");
    skin.skin.numTextureNames = 1;
    skin.skin.textureNames[0].filename = leaky(u"t");
    skin.skin.numPhenomorphWeights = 2;
    // A weight is one byte that counts 1/64 steps up from -2: 1.0 is (1 + 2) x 64 = 192, or 0xC0,
    // and -2.0 is 0x00.
    skin.skin.phenomorphWeights[0] = 1.0f;
    skin.skin.phenomorphWeights[1] = -2.0f;
    g.push_back({"skin slot 7", skin, {0x3A, 0xAB, 0xC1, 0x61, 0xC4, 0x20, 0x0F, 0x40, 0x10, 0xC0, 0x00},
                 "Avatar3Dasp={code=58 skin={step=2748 skuteName={filename=\"ab\"} numTextureNames=1 "
                 "textureNames=[filename=\"t\"] numPhenomorphWeights=2 phenomorphWeights=[=1.0000000000000000e+00, "
                 "=-2.0000000000000000e+00]}}\n"});
    // Hair and head have the layout of a skin but their own codes and their own fields in the
    // record.
    Avatar3Dasp hair = code(41);
    hair.intrinsicHair.step = 1;
    g.push_back({"intrinsicHair", hair, {0x29, 0x00, 0x10, 0x00, 0x00, 0x00}, nullptr});
    Avatar3Dasp head = code(43);
    head.intrinsicHead.numPhenomorphWeights = 1;
    // The top of the weight scale: 255 / 64 - 2 = 1.984375. Exactly 2.0 has no code.
    head.intrinsicHead.phenomorphWeights[0] = 1.984375f;
    g.push_back({"intrinsicHead", head, {0x2B, 0x00, 0x00, 0x00, 0x00, 0x08, 0xFF}, nullptr});

    Avatar3Dasp header = code(50);
    header.skinHeader.step = 1;
    header.skinHeader.version = 3;
    header.skinHeader.numSiblingWeights = 1;
    // Zero lies in the middle of the weight scale, so this weight is sent as 0x80, not as a zero
    // byte.
    header.skinHeader.siblingWeights[0] = 0.0f;
    header.skinHeader.numFeatureColors = 1;
    header.skinHeader.featureColors[0].color = 0x123456;
    // The count takes four bits, so 8 is 1000 and four fill bits, 0x80.
    header.skinHeader.numSkins = 8;
    g.push_back({"skinHeader", header, {0x32, 0x00, 0x10, 0x30, 0x00, 0x10, 0x80, 0x08, 0x12, 0x34, 0x56, 0x80},
                 "Avatar3Dasp={code=50 skinHeader={step=1 version=3 skeletonName={filename=\"\"} numSiblingWeights=1 "
                 "siblingWeights=[=0.0000000000000000e+00] numFeatureColors=1 featureColors=[color=1193046] "
                 "numSkins=8}}\n"});
    return g;
}

TEST(Avatar3Dasp, MembersHaveTheirBytesAndTexts)
{
    // Each row goes through four checks: write, print, read back, and parse back. Records are
    // compared through their encoded bytes, so precision lost to the wire's scales does not count
    // as a difference.
    for (const Golden& c : goldens()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(marshal(c.record), c.bytes);
        if (c.text) {
            EXPECT_EQ(print(c.record), c.text);
        }

        Avatar3Dasp back{};
        unsigned used = 0;
        // A failed ASSERT leaves the whole test, because the loop is in the test body; later rows
        // are then not run.
        ASSERT_EQ(Avatar3DaspDemarshal(c.bytes.data(), static_cast<unsigned>(c.bytes.size()), &back, &used), Ok);
        EXPECT_EQ(used, c.bytes.size());
        EXPECT_EQ(marshal(back), c.bytes);
        if (c.text) {
            EXPECT_EQ(print(back), c.text);
        }

        const std::string text = print(c.record);
        Avatar3Dasp parsed{};
        // Runs for rows without an expected text too. The parser has to consume all of it,
        // including the final newline, and the printed numbers must be precise enough to yield the
        // same bytes again.
        EXPECT_EQ(Avatar3DaspPrettyParse(text.data(), static_cast<unsigned>(text.size()), &parsed), text.size());
        EXPECT_EQ(marshal(parsed), c.bytes);
    }
}

TEST(Avatar3Dasp, ReadsBackTheQuantisedValues)
{
    // A step number travels as its low 12 bits.
    Avatar3Dasp step = code(2);
    step.local.step = 0x7123;
    EXPECT_EQ(marshal(step), (std::vector<u8>{0x02, 0x12, 0x30, 0x00}));

    const u8 lod[] = {0x08, 0xF0, 0x2C, 0x80, 0x09, 0xFF};
    Avatar3Dasp r{};
    unsigned used = 0;
    ASSERT_EQ(Avatar3DaspDemarshal(lod, sizeof lod, &r, &used), Ok);
    // Plain equality holds because 180 falls exactly on a step of the heading's scale.
    EXPECT_EQ(r.netLod.heading, 180.0);

    // Three bytes for step and empty name, a zero texture count, then 0x10, which is 00010 and
    // three fill bits: two weights. They read back as 192 / 64 - 2 and 0 / 64 - 2.
    const u8 skin[] = {0x33, 0, 0, 0, 0, 0x10, 0xC0, 0x00};
    ASSERT_EQ(Avatar3DaspDemarshal(skin, sizeof skin, &r, &used), Ok);
    EXPECT_EQ(r.code, 51u);
    EXPECT_EQ(r.skin.phenomorphWeights[0], 1.0f);
    EXPECT_EQ(r.skin.phenomorphWeights[1], -2.0f);

    const u8 high[] = {0x01, 0x00, 0x00, 0x3F, 0xFF, 0xFF, 0xFF, 0xC1, 0xC0};
    ASSERT_EQ(Avatar3DaspDemarshal(high, sizeof high, &r, &used), Ok);
    // These range ends have no exact binary form, so the comparison allows the small rounding of
    // the scaling; the skin weights above are exact.
    EXPECT_DOUBLE_EQ(r.global.globalPos.theta, 360.1);
    EXPECT_DOUBLE_EQ(r.global.globalPos.phi, 90.1);
}

TEST(Avatar3Dasp, ReaderIgnoresTheFillOfTheHiddenArm)
{
    // The nine zero bits before localX set to ones.
    const u8 bytes[] = {0x02, 0x12, 0x3A, 0xFF, 0xFF, 0xFF, 0xFC, 0x00, 0x00, 0x1F, 0xFF, 0xFF, 0x00};
    Avatar3Dasp r{};
    unsigned used = 0;
    ASSERT_EQ(Avatar3DaspDemarshal(bytes, sizeof bytes, &r, &used), Ok);
    EXPECT_EQ(used, sizeof bytes);
    EXPECT_EQ(r.local.posMode, 1u);
    EXPECT_EQ(r.local.hidden.localPos.localX, 1024.0);
    EXPECT_EQ(r.local.hidden.localPos.localY, -1024.0);
}

TEST(Avatar3Dasp, ReaderRefusals)
{
    struct Case
    {
        const char* name;
        std::vector<u8> bytes;
        // Kept apart from the vector, so that a complete record can be offered with a shorter
        // length: the 9-byte case is cut to 8 this way.
        unsigned length;
        const char16_t* log;
    };
    // The case of 65 suspensions supplies no entries at all, yet expects the message about the
    // limit: the count must be checked before any entry is read. The 7-bit count itself could
    // express up to 127. In the last case the physics state claims 5 bytes and 2 are there.
    const std::vector<Case> cases = {
        {"unknown code", {0x03, 0x00}, 2, u"bad union selector: 3\n"},
        {"code between the skins and the looks", {0x2C, 0x00}, 2, u"bad union selector: 44\n"},
        {"9-byte record read with 8", {0x10, 0, 0, 0, 0, 0, 0, 0x12, 0x34}, 8, nullptr},
        {"65 suspensions", {0x21, 65 << 1}, 2, u"daspc: 65 > 64\n"},
        {"physics state longer than the input", {0x02, 0x00, 0x00, 0x05, 1, 2}, 6, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A capture for each case, so a message from an earlier refusal cannot satisfy a later
        // check.
        TestLogCapture log(u"daspc");
        Avatar3Dasp r{};
        unsigned used = 77;
        EXPECT_EQ(Avatar3DaspDemarshal(c.bytes.data(), c.length, &r, &used), Error);
        if (c.log) {
            EXPECT_TRUE(log.has(c.log, 4));
        } else {
            // Records cut short are held to logging something; the wording is left open.
            EXPECT_FALSE(log.lines.empty());
        }
    }
}

TEST(Avatar3Dasp, WriterLimits)
{
    // A name over 251 bytes of UTF-8 is cut at a character boundary: the count is the bytes written.
    std::u16string longName = u"a";
    for (int i = 0; i < 126; ++i)
        longName += u"\u00e9";
    Avatar3Dasp name = code(5);
    name.name.name = leaky(longName.c_str());
    // The name is 1 + 126 x 2 = 253 bytes. The limit of 251 takes 'a' and 125 accented letters, so
    // the last letter is dropped whole and the bytes at 251 and 252 are a complete character.
    const std::vector<u8> bytes = marshal(name);
    ASSERT_EQ(bytes.size(), 2u + 251u);
    EXPECT_EQ(bytes[1], 251);
    EXPECT_EQ(bytes[2], 'a');
    EXPECT_EQ(bytes[251], 0xC3);
    EXPECT_EQ(bytes[252], 0xA9);

    // A header with 127 hosts needs 282 bytes: more than a record may take.
    Avatar3Dasp big = code(0);
    big.dStatic.path.count = 127;
    TestLogCapture log(u"daspc");
    EXPECT_EQ(marshal(big).size(), 0u);
    // The overload without a buffer reports the same refusal with a null pointer.
    EXPECT_EQ(Avatar3DaspMarshal(big), nullptr);
    big.dStatic.path.count = 114;  // 28 + 228 bytes: exactly 256
    EXPECT_EQ(marshal(big).size(), 256u);
}

TEST(Avatar3Dasp, ParserTakesPartialAndUnknownItems)
{
    const std::string text = "Avatar3Dasp={code=6 privileges={ optionbits=5 colour=7}}";
    Avatar3Dasp r{};
    // A leftover value, to show that an item missing from the text ends up as zero instead of
    // keeping what the record held.
    r.privileges.privilegebits = 99;
    // The unknown item is skipped, not refused, and counts as consumed. The text also parses
    // without the final newline that the printer adds.
    EXPECT_EQ(Avatar3DaspPrettyParse(text.data(), static_cast<unsigned>(text.size()), &r), text.size());
    EXPECT_EQ(r.code, 6u);
    EXPECT_EQ(r.privileges.privilegebits, 0u);
    EXPECT_EQ(r.privileges.optionbits, 5u);

    const std::string wrongName = "Avatar3Deve={code=6}";
    EXPECT_EQ(Avatar3DaspPrettyParse(wrongName.data(), static_cast<unsigned>(wrongName.size()), &r), 0u);
    // The colour list lacks its closing bracket. A syntax error makes the whole parse return 0,
    // unlike an unknown name.
    const std::string unclosed = "Avatar3Dasp={code=8 netLod={numColors=2 colors=[=1, =2}}";
    EXPECT_EQ(Avatar3DaspPrettyParse(unclosed.data(), static_cast<unsigned>(unclosed.size()), &r), 0u);

    TestLogCapture log(u"daspc");
    PoTbuf* out = nullptr;
    // On failure the output pointer stays null, and the log line quotes the rejected text.
    EXPECT_EQ(Avatar3Dasp::daspPrettyParse(&out, wrongName.data(), static_cast<unsigned>(wrongName.size())), 0u);
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(log.has(u"Avatar3Dasp::daspPrettyParse: cannot parse my state: Avatar3Deve={code=6}\n"));
}

// Random text of at most max characters that the text form carries unchanged.
StringIdLeaky randomText(std::mt19937& random, u32 max, bool wide)
{
    // Holds no quotes, backslashes, braces or control characters, which have a meaning in the text
    // form or need escaping.
    static const char16_t plain[] = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ._-";
    // Characters of two, three and two UTF-8 bytes, to vary the byte length against the character
    // count.
    static const char16_t other[] = u"\u00e9\u4e16\u00fc";
    std::u16string s;
    // The length runs from 0 to max inclusive, so empty strings occur as well.
    const u32 n = random() % (max + 1);
    for (u32 i = 0; i < n; ++i)
        s += wide && random() % 4 == 0 ? other[random() % 3] : plain[random() % (sizeof plain / 2 - 1)];
    // The divisions by 2 above turn the array's bytes into units, and the subtracted 1 keeps the
    // terminating zero from being picked.
    return leaky(s.c_str());
}

// Strings read from random bytes may hold units the text form cannot carry: replace them with valid text.
void validStrings(Avatar3Dasp& r, std::mt19937& random)
{
    // The lengths used here fit their counts: 47 characters in 6 bits, and 28 in the 5 bits of a
    // file name. These fields take 7-bit characters, so wide is off.
    r.dStatic.clide = randomText(random, 47, false);
    // 80 characters of at most three bytes are 240, below the 251 at which the writer would cut
    // the name and spoil the comparison.
    r.name.name = randomText(random, 80, true);
    r.colorScheme.colorSchemeEyes.filename = randomText(random, 28, false);
    r.colorScheme.colorSchemeHair.filename = randomText(random, 28, false);
    r.skinHeader.skeletonName.filename = randomText(random, 28, false);
    for (Avatar3DaspSkin* skin : {&r.skin, &r.intrinsicHair, &r.intrinsicHead}) {
        skin->skuteName.filename = randomText(random, 28, false);
        // Fills the whole array whatever the count says; entries past the count are not written to
        // the wire.
        for (Avatar3DaspFile& f : skin->textureNames)
            f.filename = randomText(random, 28, false);
    }
}

// Every member over random wire contents: what is read, printed and parsed back gives the same bytes.
TEST(Avatar3Dasp, PrintedAndParsedBackGivesTheSameBytes)
{
    const RecordCodec<Avatar3Dasp> codec{Avatar3DaspDemarshal, Avatar3DaspMarshal, Avatar3DaspPrettyPrintToBuffer,
                                         Avatar3DaspPrettyParse};
    // Lists the codes to try. The skin slots are sampled by 51, 55 and 58; codes such as 3 and 44,
    // which the reader refuses, have no place here.
    ExpectPrintParseRoundTrips(codec, {0, 1, 2, 5, 6, 8, 9, 16, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 50, 51, 55, 58},
                               validStrings);
}

}  // namespace
