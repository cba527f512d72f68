// The avatar's event and animation records with their nested helper records, and the physics
// state of a step.
#include "Av3/Avatar3Dasp.h"

#include "RecordRoundTrip.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Takes a string object so that tests can pass names built at run time, such as repeated or random
// characters.
StringIdLeaky leaky(const std::u16string& text)
{
    return StringIdToStringIdLeaky(GetStringId(text.c_str()));
}

// Shared core of the one-argument overloads below. The buffer is prefilled with 0xEE, so that a
// byte counted but not written stands out, and then trimmed to the length the writer returns.
template <class R, class F>
std::vector<u8> bytesOf(const R& r, F marshal)
{
    std::vector<u8> out(256, 0xEE);
    out.resize(marshal(r, out.data(), 256));
    return out;
}

// Each record type gets an overload that names its writer, which lets checkGolden call bytesOf on
// whichever record it is given. The inner call has two arguments and so picks the template, not
// this function again.
std::vector<u8> bytesOf(const Avatar3Deve& r) { return bytesOf(r, [](auto& x, void* b, unsigned n) { return Avatar3DeveMarshal(x, b, n); }); }
std::vector<u8> bytesOf(const Avatar3Danim& r) { return bytesOf(r, [](auto& x, void* b, unsigned n) { return Avatar3DanimMarshal(x, b, n); }); }
std::vector<u8> bytesOf(const Av3BrainDanim& r) { return bytesOf(r, [](auto& x, void* b, unsigned n) { return Av3BrainDanimMarshal(x, b, n); }); }
std::vector<u8> bytesOf(const RovivAvatar3State& r) { return bytesOf(r, [](auto& x, void* b, unsigned n) { return RovivAvatar3StateMarshal(x, b, n); }); }

// Exists for the event and the animation record, the two types that checkGolden is used with; a
// further type would need its own overload here and of bytesOf.
std::string textOf(const Avatar3Deve& r)
{
    std::vector<char> t(8192);
    Avatar3DevePrettyPrintToBuffer(t.data(), static_cast<unsigned>(t.size()), &r);
    return t.data();
}

std::string textOf(const Avatar3Danim& r)
{
    std::vector<char> t(8192);
    Avatar3DanimPrettyPrintToBuffer(t.data(), static_cast<unsigned>(t.size()), &r);
    return t.data();
}

// Bytes, text, read back and parse back.
template <class R>
void checkGolden(const R& r, const std::vector<u8>& bytes, const char* text,
                 Result (*demarshal)(const void*, unsigned, R*, unsigned*), unsigned (*parse)(const char*, unsigned, R*))
{
    // The writer is checked first, then the printer if a text is given. The type R is deduced from
    // the record and from both function pointers, so passing the reader of another record does not
    // compile.
    EXPECT_EQ(bytesOf(r), bytes);
    if (text) {
        EXPECT_EQ(textOf(r), text);
    }
    R back{};
    unsigned used = 0;
    // Inside this helper a failed ASSERT returns to the caller's loop, so the remaining cases
    // still run.
    ASSERT_EQ(demarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &back, &used), Ok);
    EXPECT_EQ(used, bytes.size());
    // Compares the reread record by encoding it again, since values may have been rounded to the
    // wire's steps.
    EXPECT_EQ(bytesOf(back), bytes);
    const std::string printed = textOf(r);
    R parsed{};
    // Parsing is tested even where no expected text is given. The count must cover the whole text,
    // and the text is shown on failure because the numbers alone would not tell where parsing
    // stopped.
    EXPECT_EQ(parse(printed.data(), static_cast<unsigned>(printed.size()), &parsed), printed.size()) << printed;
    EXPECT_EQ(bytesOf(parsed), bytes) << printed;
}

// Starts from an all-zero record, so a case lists just the fields that differ from zero.
Avatar3Deve deve(u32 code)
{
    Avatar3Deve r{};
    r.code = code;
    return r;
}

Avatar3Danim danim(u32 code)
{
    Avatar3Danim r{};
    r.code = code;
    return r;
}

TEST(Avatar3Deve, MembersHaveTheirBytesAndTexts)
{
    struct Case
    {
        const char* name;
        Avatar3Deve record;
        std::vector<u8> bytes;
        const char* text;
    };
    std::vector<Case> cases;
    Avatar3Deve focus = deve(70);
    focus.looksChangeFocus = 200;
    cases.push_back({"looksChangeFocus", focus, {70, 200}, "Avatar3Deve={code=70 looksChangeFocus=200}\n"});
    Avatar3Deve options = deve(7);
    // One bit of value, six bits of option and one fill bit: 1, 000101 and 0 make 0x8A.
    options.dobOptions.value = 1;
    options.dobOptions.option = 5;
    cases.push_back({"dobOptions", options, {7, 0x8A}, "Avatar3Deve={code=7 dobOptions={value=1 option=5}}\n"});
    // Sixteen bytes although all is empty: the code, two for factCode, one for the empty name, one
    // for each of the three counts, and nine for the 5-bit colour index with the 64-bit id.
    cases.push_back({"empty looks", deve(127), [] { std::vector<u8> b(16, 0); b[0] = 127; return b; }(),
                     "Avatar3Deve={code=127 looks={factCode=0 skeletonChange=\"\" numPhenoChanges=0 phenoChanges=[] "
                     "numSibChanges=0 sibChanges=[] numColorChanges=0 colorChanges=[] factColorIndex=0 spaDoid=0}}\n"});
    Avatar3Deve looks = deve(127);
    looks.looks.factCode = 0x1234;
    // A 5-bit length and a 7-bit character: 00001 and 1110011 for 's', then four fill bits, give
    // 0x0F 0x30.
    looks.looks.skeletonChange = leaky(u"s");
    looks.looks.numPhenoChanges = 1;
    // The indices 7 and 31 fill 3 and 5 bits and so make up 0xFF. The weight uses the scale of
    // 1/64 steps from -2, so 1.0 is 0xC0.
    looks.looks.phenoChanges[0] = {7, 31, 1.0f};
    looks.looks.numSibChanges = 1;
    looks.looks.sibChanges[0] = {15, -2.0f};
    looks.looks.numColorChanges = 1;
    // The 5-bit index 1 goes ahead of the 24-bit colour, which is therefore shifted by three bits:
    // 0xABCDEF travels as 0x0D 0x5E 0x6F 0x78.
    looks.looks.colorChanges[0] = {1, {0xABCDEF}};
    looks.looks.factColorIndex = 31;
    // The id follows the 5 ones of factColorIndex without fill, so its lowest bit is not at the
    // end of a byte: the value 1 shows as 0x08 in the last one.
    looks.looks.spaDoid = 1;
    // The sibling change (12 bits) is filled up to its byte; the colour change (29 bits) too.
    cases.push_back({"looks", looks,
                     {127, 0x12, 0x34, 0x0F, 0x30, 0x20, 0xFF, 0xC0, 0x40, 0xF0, 0x00, 0x20, 0x0D, 0x5E, 0x6F, 0x78,
                      0xF8, 0, 0, 0, 0, 0, 0, 0, 0x08},
                     nullptr});
    // Member codes belong to their record: the forcefield is 32 in an event but 34 in the state
    // record.
    Avatar3Deve field = deve(32);
    field.forcefield.on = 1;
    cases.push_back({"forcefield", field, {32, 0x80}, "Avatar3Deve={code=32 forcefield={on=1}}\n"});
    Avatar3Deve comm = deve(101);
    comm.commDisplayRequest = 1;
    cases.push_back({"commDisplayRequest", comm, {101, 0x80}, "Avatar3Deve={code=101 commDisplayRequest=1}\n"});
    Avatar3Deve pob = deve(102);
    // The length has 7 bits and one fill bit, so 2 is sent as 0x04. The characters are then whole
    // bytes, followed by the id in eight.
    pob.activatablePob.verb.verb = leaky(u"go");
    pob.activatablePob.poid = 1;
    cases.push_back({"activatablePob", pob, {102, 0x04, 'g', 'o', 0, 0, 0, 0, 0, 0, 0, 1},
                     "Avatar3Deve={code=102 activatablePob={ verb={verb=\"go\"} poid=1}}\n"});
    Avatar3Deve tunnel = deve(6);
    // The most the raw arm takes. The byte 0x40 is the type bit 0, the 6-bit count 100000 and one
    // fill bit.
    tunnel.suiTunnel.raw.raw.count = 32;
    std::vector<u8> tunnelBytes = {6, 0x40};
    for (u8 i = 0; i < 32; ++i) {
        tunnel.suiTunnel.raw.raw.bytes[i] = 0xFF;
        tunnelBytes.push_back(0xFF);
    }
    cases.push_back({"suiTunnel of 32 bytes", tunnel, tunnelBytes, nullptr});
    // A nested record brings its own code byte: 0x83 is the member, 0x10 the helper's code. Then
    // come the 12-bit step 0x005 and the sit bit, 0x00 0x58. In the text the nested record keeps
    // its own name and its newline, which is why a closing brace starts the second line.
    Avatar3Deve brain = deve(131);
    brain.brain.code = 16;
    brain.brain.sit = {5, 1};
    cases.push_back({"brain", brain, {0x83, 0x10, 0x00, 0x58},
                     "Avatar3Deve={code=131 brain={Av3BrainDeve={code=16 sit={step=5 sit=1}}\n}}\n"});
    Avatar3Deve collision = deve(129);
    collision.collidingActorHelper.code = 32;
    // The step takes 12 bits, so 1 is 0x00 0x10 with four fill bits.
    collision.collidingActorHelper.collision.detectStep = 1;
    cases.push_back({"collidingActorHelper", collision, {0x81, 0x20, 0x00, 0x10}, nullptr});
    // The chat helper's record after the member code: its own code, then its one bit.
    Avatar3Deve chat = deve(130);
    chat.accHelper.code = 19;
    chat.accHelper.fakeDeveCodeToPreventEptyUnion = 1;
    cases.push_back({"accHelper", chat, {0x82, 0x13, 0x80},
                     "Avatar3Deve={code=130 accHelper={AccAvatarHelperDeve={code=19 fakeDeveCodeToPreventEptyUnion=1}\n}}\n"});
    // Code 18 is a valid helper code with no data behind it, so the record ends after two bytes
    // and the text shows the code alone.
    Avatar3Deve chatCodeOnly = deve(130);
    chatCodeOnly.accHelper.code = 18;
    cases.push_back({"accHelper without its member", chatCodeOnly, {0x82, 0x12},
                     "Avatar3Deve={code=130 accHelper={AccAvatarHelperDeve={code=18}\n}}\n"});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        checkGolden(c.record, c.bytes, c.text, Avatar3DeveDemarshal, Avatar3DevePrettyParse);
    }
}

TEST(Avatar3Deve, VerbIsCutAtACharacterBoundary)
{
    // 44 two-byte characters are 88 bytes: 43 of them (86 bytes) travel, and the count says so.
    Avatar3Deve pob = deve(102);
    pob.activatablePob.verb.verb = leaky(std::u16string(44, u'\u00e9'));
    const std::vector<u8> bytes = bytesOf(pob);
    ASSERT_EQ(bytes.size(), 2u + 86u + 8u);
    // The count sits above one fill bit, hence the shift. The last character occupies bytes 86 and
    // 87, and both halves are checked to show that it was not split.
    EXPECT_EQ(bytes[1], 86 << 1);
    EXPECT_EQ(bytes[86], 0xC3);
    EXPECT_EQ(bytes[87], 0xA9);
    Avatar3Deve back{};
    unsigned used = 0;
    // Reads its own output to show that the reader limits characters more tightly than the writer
    // limits bytes.
    ASSERT_EQ(Avatar3DeveDemarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &back, &used), Ok);
    // The reader keeps at most 30 characters.
    EXPECT_EQ(std::u16string(back.activatablePob.verb.verb.chars()), std::u16string(30, u'\u00e9'));
}

TEST(Avatar3Deve, ReaderRefusals)
{
    struct Case
    {
        const char* name;
        std::vector<u8> bytes;
        const char16_t* log;
    };
    // 0x42 is the type bit 0, a count of 33 and a fill bit. All 33 bytes are supplied, so the
    // refusal comes from the limit and not from missing input.
    std::vector<u8> tooLong = {6, 0x42};
    tooLong.resize(2 + 33, 1);
    // Several codes here are good elsewhere: type 1, helper 132 and brain code 32 are accepted in
    // the animation record but refused in an event. When the nested code is wrong, the message
    // names that code, 20 or 32, and not the outer member's.
    const std::vector<Case> cases = {
        {"statistics in the event", {6, 0x80, 0, 0, 0}, u"bad union selector: 1\n"},
        {"33 raw bytes", tooLong, u"daspc: 33 > 32\n"},
        {"unknown member", {128, 0x10, 0, 0}, u"bad union selector: 128\n"},
        {"unknown helper member", {0x84, 0x10, 0, 0}, u"bad union selector: 132\n"},
        {"chat helper record with a wrong code", {0x82, 0x14, 0x80}, u"bad union selector: 20\n"},
        {"chat helper record cut short", {0x82}, nullptr},
        {"nested record with a wrong code", {0x83, 0x20, 0xFF, 0xF8}, u"bad union selector: 32\n"},
        {"short nested record", {0x83, 0x10, 0xFF}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case keeps the messages of earlier refusals out of the check.
        TestLogCapture log(u"daspc");
        Avatar3Deve r{};
        unsigned used = 0;
        EXPECT_EQ(Avatar3DeveDemarshal(c.bytes.data(), static_cast<unsigned>(c.bytes.size()), &r, &used), Error);
        if (c.log) {
            EXPECT_TRUE(log.has(c.log, 4));
        } else {
            EXPECT_FALSE(log.lines.empty());
        }
    }
}

TEST(Avatar3Danim, MembersHaveTheirBytesAndTexts)
{
    struct Case
    {
        const char* name;
        Avatar3Danim record;
        std::vector<u8> bytes;
        const char* text;
    };
    std::vector<Case> cases;
    cases.push_back({"teleportIn", danim(32), {32, 0}, "Avatar3Danim={code=32 teleportIn={dummy=0}}\n"});
    Avatar3Danim login = danim(34);
    // The timestamp has 32 bits here, against 64 in the state record, so the flag is already in
    // the sixth byte.
    login.loginState = {1, 1};
    cases.push_back({"loginState", login, {34, 0, 0, 0, 1, 0x80},
                     "Avatar3Danim={code=34 loginState={timestamp=1 loggedIn=1}}\n"});
    // 2^29 for each coordinate at the origin, 905 for heading 0.
    cases.push_back({"teleportOut at the origin", danim(33),
                     {33, 0x80, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x1C, 0x48, 0x00},
                     "Avatar3Danim={code=33 teleportOut={ pos={xPos=0.0000000000000000e+00 yPos=0.0000000000000000e+00 "
                     "zPos=0.0000000000000000e+00} heading=0.0000000000000000e+00 layer=0}}\n"});
    Avatar3Danim out = danim(33);
    // A coordinate is a 30-bit count of 1/64 steps up from -2^23. The first value, 2^23 - 1/64, is
    // therefore all ones, the second all zeros, and 1.0 is 2^29 + 64.
    out.teleportOut.pos = {8388607.984375, -8388608.0, 1.0};
    // The top of the heading scale, 2047 in 11 bits. With 905 for heading 0, one step is 228.4 /
    // (2047 - 905) = 0.2.
    out.teleportOut.heading = 228.4;
    out.teleportOut.layer = 255;
    cases.push_back({"teleportOut at the range ends", out,
                     {33, 0xFF, 0xFF, 0xFF, 0xFC, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x10, 0x3F, 0xFF, 0xF8}, nullptr});
    Avatar3Danim stats = danim(6);
    stats.suiTunnel.type = 1;
    // All four fields at their maximum. The type bit, 4 bits and three times 9 bits are exactly
    // 32, so the result is four 0xFF bytes without fill.
    stats.suiTunnel.stats = {15, 511, 511, 511};
    cases.push_back({"suiTunnel statistics", stats, {6, 0xFF, 0xFF, 0xFF, 0xFF},
                     "Avatar3Danim={code=6 suiTunnel={type=1 stats={timeInterval=15 blocksReceivedOnTime=511 "
                     "blocksReceivedLate=511 blocksReceivedEarly=511}}}\n"});
    Avatar3Danim raw = danim(6);
    // The type stays 0, which selects the raw arm. Its count of 2 lies between the type bit and a
    // fill bit: 0x04.
    raw.suiTunnel.raw.raw.count = 2;
    raw.suiTunnel.raw.raw.bytes[0] = 12;
    raw.suiTunnel.raw.raw.bytes[1] = 255;
    cases.push_back({"suiTunnel raw", raw, {6, 0x04, 12, 255},
                     "Avatar3Danim={code=6 suiTunnel={type=0 raw={raw={2:12,255}}}}\n"});
    Avatar3Danim focus = danim(35);
    // The same one-byte field as in the event, where its code is 70.
    focus.looksChangeFocus = 3;
    cases.push_back({"looksChangeFocus", focus, {35, 3}, "Avatar3Danim={code=35 looksChangeFocus=3}\n"});
    Avatar3Danim brain = danim(131);
    brain.brain.code = 32;
    // The largest step that 12 bits hold. With the sit bit and three fill bits it gives 0xFF 0xF8.
    brain.brain.sit = {4095, 1};
    cases.push_back({"brain", brain, {0x83, 0x20, 0xFF, 0xF8},
                     "Avatar3Danim={code=131 brain={Av3BrainDanim={code=32 sit={step=4095 sit=1}}\n}}\n"});
    Avatar3Danim collision = danim(129);
    collision.collidingActorHelper.code = 32;
    collision.collidingActorHelper.collision.actionStep = 1;
    cases.push_back({"collidingActorHelper", collision, {0x81, 0x20, 0x00, 0x10}, nullptr});
    Avatar3Danim perm = danim(132);
    perm.permHelper.code = 32;
    // Mask and values are two full 64-bit numbers, so the record is 2 + 16 bytes long whatever
    // bits are set.
    perm.permHelper.permChange = {0x3D36, 0x2000};
    cases.push_back({"permHelper", perm, {0x84, 32, 0, 0, 0, 0, 0, 0, 0x3D, 0x36, 0, 0, 0, 0, 0, 0, 0x20, 0x00},
                     "Avatar3Danim={code=132 permHelper={PermAvatarHelperDanim={code=32 permChange={mask=15670 "
                     "values=8192}}\n}}\n"});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        checkGolden(c.record, c.bytes, c.text, Avatar3DanimDemarshal, Avatar3DanimPrettyParse);
    }

    // The brain's animation sent with the composite code is the same bytes.
    Av3BrainDanim composite{};
    // The composite is 0x8320: the member code 131 in the high byte and the brain's own code 32 in
    // the low one. The writer sends both, so the helper record encoded alone equals the one nested
    // in the avatar's animation.
    composite.code = 131 * 256 + 32;
    composite.sit = {4095, 1};
    EXPECT_EQ(bytesOf(composite), bytesOf(brain));
}

TEST(Avatar3Danim, ReaderRefusals)
{
    // One capture serves all three refusals; the messages looked for differ, so they cannot be
    // confused. The truncated teleportOut in between is checked by its return value.
    TestLogCapture log(u"daspc");
    std::vector<u8> tooLong = {6, 0x42};
    tooLong.resize(2 + 33, 1);
    Avatar3Danim r{};
    unsigned used = 0;
    EXPECT_EQ(Avatar3DanimDemarshal(tooLong.data(), static_cast<unsigned>(tooLong.size()), &r, &used), Error);
    EXPECT_TRUE(log.has(u"daspc: 33 > 32\n", 4));
    // Five bytes of a member that needs fifteen: the input ends within the second coordinate.
    const u8 shortOut[] = {33, 0x80, 0, 0, 2};
    EXPECT_EQ(Avatar3DanimDemarshal(shortOut, sizeof shortOut, &r, &used), Error);
    const u8 unknown[] = {36, 0};
    EXPECT_EQ(Avatar3DanimDemarshal(unknown, sizeof unknown, &r, &used), Error);
    EXPECT_TRUE(log.has(u"bad union selector: 36\n", 4));
}

TEST(RovivAvatar3State, AlwaysSixBytes)
{
    struct Case
    {
        const char* name;
        RovivAvatar3StateOri ori;
        std::vector<u8> bytes;
    };
    // The fields are 2 bits of axis, 16 of w and 15 each of xy and yz: 48 bits, so there is no
    // fill. In the first case the axis bits 10 and 16 ones of w are followed by 16384 for xy 0 and
    // by 15 zeros for yz -1.
    const std::vector<Case> cases = {
        {"w 1, xy 0, yz -1", {2, 1.0f, 0.0f, -1.0f}, {0xBF, 0xFF, 0xE0, 0x00, 0x00, 0x00}},
        {"w -1, xy 1, yz 0", {0, -1.0f, 1.0f, 0.0f}, {0x00, 0x00, 0x3F, 0xFF, 0xC0, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RovivAvatar3State state{c.ori};
        EXPECT_EQ(bytesOf(state), c.bytes);
        RovivAvatar3State back{};
        unsigned used = 0;
        ASSERT_EQ(RovivAvatar3StateDemarshal(c.bytes.data(), 6, &back, &used), Ok);
        EXPECT_EQ(used, 6u);
        // The axis is an integer and must return exactly. The components are not compared here
        // because a zero does not survive the rounding, as shown below.
        EXPECT_EQ(back.curOri.rejectedAxis, c.ori.rejectedAxis);
    }
    // xy 0 travels as 16384 and reads back as 2 x 16384 / 32767 - 1.
    const u8 wire[] = {0xBF, 0xFF, 0xE0, 0x00, 0x00, 0x00};
    RovivAvatar3State back{};
    unsigned used = 0;
    ASSERT_EQ(RovivAvatar3StateDemarshal(wire, sizeof wire, &back, &used), Ok);
    EXPECT_EQ(back.curOri.w, 1.0f);
    // The scale has 32767 steps, an odd number, so no code falls on zero. The nearest reads back
    // as 1 / 32767, about 0.00003.
    EXPECT_EQ(back.curOri.xy, static_cast<float>(2.0 * 16384 / 32767 - 1));
    EXPECT_EQ(back.curOri.yz, -1.0f);

    TestLogCapture log(u"daspc");
    EXPECT_EQ(RovivAvatar3StateDemarshal(wire, 5, &back, &used), Error);
    EXPECT_FALSE(log.lines.empty());

    char text[256];
    RovivAvatar3StatePrettyPrintToBuffer(text, sizeof text, &back);
    const std::string printed = text;
    // Tests that the text starts this way. It stops before the value of xy, which is no round
    // number.
    EXPECT_EQ(printed.rfind("RovivAvatar3State={ curOri={rejectedAxis=2 w=1.0000000000000000e+00 xy=", 0), 0u);
    RovivAvatar3State parsed{};
    EXPECT_EQ(RovivAvatar3StatePrettyParse(printed.data(), static_cast<unsigned>(printed.size()), &parsed), printed.size());
    // Although xy is slightly off zero after reading, it is rounded to 16384 again, so the parsed
    // record gives the original bytes.
    EXPECT_EQ(bytesOf(parsed), std::vector<u8>(wire, wire + 6));
}

// The alphabet leaves out quotes, backslashes and braces and has one letter outside ASCII, so that
// two-byte characters occur too. Dividing by 2 turns bytes into units, and the 1 taken off
// excludes the terminating zero.
std::u16string randomText(std::mt19937& random, u32 max)
{
    static const char16_t chars[] = u"abcdefghijklmnopqrstuvwxyz0123456789 ._-\u00e9";
    std::u16string s;
    for (u32 n = random() % (max + 1); n > 0; --n)
        s += chars[random() % (sizeof chars / 2 - 1)];
    return s;
}

TEST(Avatar3Deve, PrintedAndParsedBackGivesTheSameBytes)
{
    const RecordCodec<Avatar3Deve> codec{Avatar3DeveDemarshal, Avatar3DeveMarshal, Avatar3DevePrettyPrintToBuffer,
                                         Avatar3DevePrettyParse};
    ExpectPrintParseRoundTrips(codec, {6, 7, 32, 33, 70, 101, 102, 103, 127, 130, 131},
                            [](Avatar3Deve& r, std::mt19937& random) {
                                // The reader keeps 30 characters of a verb, so a longer one would
                                // come back shortened and the bytes would differ.
                                r.activatablePob.verb.verb = leaky(randomText(random, 30));
                                std::u16string plain = randomText(random, 28);
                                // This name travels in 7-bit characters, so the accented letter is
                                // replaced by 'x'. The replacement is one for one and the length
                                // stays at 28 or less, within the 5-bit count.
                                for (char16_t& ch : plain)
                                    ch = ch > 0x7F ? u'x' : ch;
                                r.looks.skeletonChange = leaky(plain);
                            });
}

TEST(Avatar3Danim, PrintedAndParsedBackGivesTheSameBytes)
{
    const RecordCodec<Avatar3Danim> codec{Avatar3DanimDemarshal, Avatar3DanimMarshal, Avatar3DanimPrettyPrintToBuffer,
                                          Avatar3DanimPrettyParse};
    // The repair step is empty because the members listed here hold numbers and raw bytes but no
    // strings, so random wire contents need no correction before printing.
    ExpectPrintParseRoundTrips(codec, {6, 32, 33, 34, 35, 131, 132}, [](Avatar3Danim&, std::mt19937&) {});
}

}  // namespace
