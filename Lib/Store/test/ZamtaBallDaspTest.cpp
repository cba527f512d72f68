// The ball's records against the bytes of the independent packer store_record_model.py (written
// from the field tables), their text forms, the nested helpers' records, and refused input.
#include "Store/ZamtaBallDasp.h"

#include "RecordWireFile.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// These three codecs bind a record type to its packer, parser and printer. Dasp, Deve and Danim
// each have their own set of codes, so a code only has meaning together with its codec.
const RecordCodec<ZamtaBallDasp> kDasp = ZAMTA_RECORD_CODEC(ZamtaBallDasp);
const RecordCodec<ZamtaBallDeve> kDeve = ZAMTA_RECORD_CODEC(ZamtaBallDeve);
const RecordCodec<ZamtaBallDanim> kDanim = ZAMTA_RECORD_CODEC(ZamtaBallDanim);

constexpr u64 kDoid = 0x0102030405060708ull;

// The name is the key of an entry in ZamtaBallWire.txt, so a case renamed in a test must be
// renamed in that file too.
std::vector<u8> Wire(const std::string& name)
{
    return RecordWire(std::string(ZAMTA_TEST_DATA_DIR) + "/ZamtaBallWire.txt", name);
}

StringIdLeaky Leaky(const char16_t* text)
{
    return StringIdToStringIdLeaky(GetStringId(text));
}

// Value-initialising the record matters: callers set only the fields they care about, and the rest
// still go into the packed bytes that are compared.
ZamtaBallDasp Part(u32 code)
{
    ZamtaBallDasp r{};
    r.code = code;
    return r;
}

// The caller must keep hosts within the fixed path.host array, since the loop copies every element
// and count is taken from the vector.
ZamtaBallDasp Static(const char16_t* clide, std::vector<u32> hosts)
{
    ZamtaBallDasp r = Part(0);
    r.dStatic.clide = Leaky(clide);
    r.dStatic.zivozInetAddr = 0x0100000A;  // 10.0.0.1, first octet in the low byte
    r.dStatic.zivozPort = 8080;
    r.dStatic.visible = 1;
    r.dStatic.uuVersion = 3;
    r.dStatic.visClass = 5;
    r.dStatic.productId = 77;
    r.dStatic.ownerDoid = kDoid;
    r.dStatic.isUuDob = 1;
    r.dStatic.path.count = static_cast<u32>(hosts.size());
    for (size_t i = 0; i < hosts.size(); ++i)
        r.dStatic.path.host[i] = hosts[i];
    return r;
}

// Fills the fields of several position modes whatever the mode is, so that a packer writing the
// wrong one shows up. The text cases below expect none of them for mode 0 and only
// carriedAndHidden for mode 3.
ZamtaBallDasp Local(u32 step, u32 mode, std::vector<u8> state)
{
    ZamtaBallDasp r = Part(2);
    r.local.step = step;
    r.local.globalParity = 1;
    r.local.posMode = mode;
    r.local.hidden.localPos = {1.5, -2.25, 1023.5};
    r.local.carriedAndOut = kDoid;
    r.local.carriedAndHidden = kDoid;
    r.local.rovivState.count = static_cast<u32>(state.size());
    for (size_t i = 0; i < state.size(); ++i)
        r.local.rovivState.bytes[i] = state[i];
    return r;
}

// The values go in by position: radius, mass, restitution, then static before dynamic friction.
ZamtaBallDasp Phys(double radius, double mass, double restitution, double stat, double dyn)
{
    ZamtaBallDasp r = Part(33);
    r.phys = {radius, mass, restitution, stat, dyn};
    return r;
}

TEST(ZamtaBallDasp, PartsPackToTheModelsBytes)
{
    ZamtaBallDasp global = Part(1);
    global.global.globalPos = {6000000.0, 90.0, -45.0};
    global.global.globalParity = 1;
    global.global.globalLayer = 7;
    ZamtaBallDasp name = Part(5);
    name.name.name = Leaky(u"Ball \u00fc");
    ZamtaBallDasp retrieve = Part(9);
    retrieve.retrieve = {1000, 1, 2000};
    ZamtaBallDasp white = Part(32);
    white.color.color = 0xFFFFFF;
    ZamtaBallDasp red = Part(32);
    red.color.color = 0xFF0000;
    ZamtaBallDasp hack = Part(34);
    hack.hackBall = 1;
    // Each name serves twice, as the key of the expected bytes and as the label of a failure.
    // physLow and physHigh sit at the ends of the ranges the wire can hold.
    const std::pair<const char*, ZamtaBallDasp> cases[] = {
        {"static", Static(u"abc", {4, 9})},
        {"staticEmpty", Part(0)},
        {"global", global},
        {"localOut", Local(5, 0, {})},
        {"localOutState", Local(4100, 0, {1, 2, 255})},
        {"localHidden", Local(7, 1, {9})},
        {"localCarried", Local(8, 2, {})},
        {"localCarriedHidden", Local(9, 3, {})},
        {"name", name},
        {"retrieve", retrieve},
        {"colorWhite", white},
        {"colorRed", red},
        {"physLow", Phys(0.01, 50, 0.01, 0.01, 0.01)},
        {"physHigh", Phys(5.12, 459.5, 1.28, 2.56, 2.56)},
        {"physDefault", Phys(0.3, 100, 0.2, 0.3, 0.2)},
        {"hackBall", hack},
    };
    for (const auto& [what, record] : cases) {
        CheckRecordBytes(kDasp, record, Wire(what), what);
        CheckRecordTruncations(kDasp, Wire(what), what);
    }
}

TEST(ZamtaBallDasp, TheExamplesOfTheTables)
{
    ZamtaBallDasp hack = Part(34);
    hack.hackBall = 1;
    // Code 34 is 0x22. The flag is a single bit and fields fill a byte from its top bit down, so 1
    // becomes 0x80, with the rest of the byte as padding.
    EXPECT_EQ(PackRecord(kDasp, hack), (std::vector<u8>{0x22, 0x80}));
    ZamtaBallDasp white = Part(32);
    white.color.color = 0xFFFFFF;
    EXPECT_EQ(PackRecord(kDasp, white), (std::vector<u8>{0x20, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(PackRecord(kDasp, Part(0))[1], 0);
    // With no state bytes, the step, parity, mode and state count share the three bytes after the
    // code.
    EXPECT_EQ(PackRecord(kDasp, Local(5, 0, {})).size(), 4u);
    ZamtaBallDasp retrieve = Part(9);
    EXPECT_EQ(PackRecord(kDasp, retrieve).size(), 18u);
}

TEST(ZamtaBallDasp, PhysicalValuesRoundTripAtTheEndsOfTheirRanges)
{
    struct Case
    {
        double radius, mass;
        u32 radiusWire, massWire;
    };
    // The wire holds steps above the minimum: radius is 0.01 + 0.01 * n and mass is 50 + 0.1 * n.
    // So 0.3 gives 29 and 100 gives 500, while 511 and 4095 are the largest values of 9 and 12
    // bits.
    for (const Case& c : {Case{0.01, 50, 0, 0}, Case{5.12, 459.5, 511, 4095}, Case{0.3, 100, 29, 500}}) {
        const std::vector<u8> bytes = PackRecord(kDasp, Phys(c.radius, c.mass, 0.01, 0.01, 0.01));
        ASSERT_EQ(bytes.size(), 7u);
        // Radius takes all of byte 1 and the top bit of byte 2. For 29, byte 1 is 14 and the bit
        // is 1: 14 * 2 + 1.
        EXPECT_EQ((u32(bytes[1]) << 1) | (bytes[2] >> 7), c.radiusWire) << c.radius;
        // Mass follows at once, in the low 7 bits of byte 2 and the top 5 of byte 3. For 500 these
        // are 15 and 20: 15 * 32 + 20.
        EXPECT_EQ(((u32(bytes[2]) & 0x7F) << 5) | (bytes[3] >> 3), c.massWire) << c.mass;
        ZamtaBallDasp back{};
        unsigned used = 0;
        ASSERT_EQ(kDasp.demarshal(bytes.data(), 7, &back, &used), Ok);
        // Such tight tolerances hold only because the cases lie on whole steps; a radius between
        // two steps would come back rounded.
        EXPECT_NEAR(back.phys.radius, c.radius, 1e-12);
        EXPECT_NEAR(back.phys.mass, c.mass, 1e-9);
    }
}

TEST(ZamtaBallDasp, TextForms)
{
    ZamtaBallDasp white = Part(32);
    white.color.color = 0xFFFFFF;
    ZamtaBallDasp hack = Part(34);
    hack.hackBall = 1;
    ZamtaBallDasp retrieve = Part(9);
    retrieve.retrieve = {1000, 1, 2000};
    ZamtaBallDasp name = Part(5);
    name.name.name = Leaky(u"Ball");
    // The physical values are exact binary fractions, so their 17 digits end in zeros; 0.3 would
    // print as 2.9999999999999999e-01. A state prints as its count, then a colon and the bytes, or
    // as the count alone when empty.
    const std::pair<ZamtaBallDasp, const char*> cases[] = {
        {white, "ZamtaBallDasp={code=32 color={color=16777215}}\n"},
        {hack, "ZamtaBallDasp={code=34 hackBall=1}\n"},
        {retrieve, "ZamtaBallDasp={code=9 retrieve={step=1000 retain=1 droppedStep=2000}}\n"},
        {name, "ZamtaBallDasp={code=5 name={name=\"Ball\"}}\n"},
        {Phys(0.5, 100, 0.25, 0.5, 0.75),
         "ZamtaBallDasp={code=33 phys={radius=5.0000000000000000e-01 mass=1.0000000000000000e+02 "
         "restitution=2.5000000000000000e-01 staticSurfaceFriction=5.0000000000000000e-01 "
         "dynamicSurfaceFriction=7.5000000000000000e-01}}\n"},
        {Local(5, 0, {}), "ZamtaBallDasp={code=2 local={step=5 globalParity=1 posMode=0 rovivState={0}}}\n"},
        {Local(5, 0, {1, 2}), "ZamtaBallDasp={code=2 local={step=5 globalParity=1 posMode=0 rovivState={2:1,2}}}\n"},
        {Local(5, 3, {}),
         "ZamtaBallDasp={code=2 local={step=5 globalParity=1 posMode=3 carriedAndHidden=72623859790382856 "
         "rovivState={0}}}\n"},
    };
    for (const auto& [record, text] : cases) {
        // Printed from the packed form, as a received record is.
        const std::vector<u8> bytes = PackRecord(kDasp, record);
        ZamtaBallDasp back{};
        unsigned used = 0;
        ASSERT_EQ(kDasp.demarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &back, &used), Ok) << text;
        EXPECT_EQ(RecordText(kDasp, back), text);
    }
}

// A helper's record is carried whole: one byte of the ball's own code, 128, then exactly the bytes
// the helper's marshal function writes, starting with the helper's code.
TEST(ZamtaBallDasp, NestedHelpersRecordsFollowTheirCodes)
{
    DswobGrabHelperDasp grab{};
    grab.code = 32;
    std::vector<u8> inner(256);
    // The marshal function returns the length it wrote, and the buffer shrinks to that. A return
    // of 0 leaves it empty, which the next assertion catches before an empty helper record could
    // pass as expected.
    inner.resize(DswobGrabHelperDaspMarshal(grab, inner.data(), 256));
    ASSERT_FALSE(inner.empty());
    ZamtaBallDasp outer = Part(128);
    outer.grabHelper = grab;
    std::vector<u8> expected = {128};
    expected.insert(expected.end(), inner.begin(), inner.end());
    CheckRecordBytes(kDasp, outer, expected, "grabHelper");
}

TEST(ZamtaBallDeveDanim, MembersAndTheirBytes)
{
    ZamtaBallDanim dribble{};
    dribble.code = 32;
    // 0x1234 has two different bytes, so a swapped byte order would show; in text it is 4660.
    dribble.dribble = 0x1234;
    CheckRecordBytes(kDanim, dribble, Wire("danimDribble"), "danimDribble");
    EXPECT_EQ(RecordText(kDanim, dribble), "ZamtaBallDanim={code=32 dribble=4660}\n");
    DswobStateMachineDeve throwEvent{};
    throwEvent.code = 16;
    throwEvent.transitionRequest = {3, 100, 4, kDoid};
    std::vector<u8> inner(256);
    inner.resize(DswobStateMachineDeveMarshal(throwEvent, inner.data(), 256));
    ASSERT_FALSE(inner.empty());
    // Deve nests the throw helper under 129 in the same way as Dasp nests the grab helper under
    // 128.
    ZamtaBallDeve deve{};
    deve.code = 129;
    deve.throwHelper = throwEvent;
    std::vector<u8> expected = {129};
    expected.insert(expected.end(), inner.begin(), inner.end());
    CheckRecordBytes(kDeve, deve, expected, "throwHelper");
}

TEST(ZamtaBallDasp, RefusedInput)
{
    // The capture must exist before the first demarshal, because the refusal is checked by its log
    // line as well as by its result.
    TestLogCapture log(u"daspc");
    const u8 three[] = {3, 0, 0};
    ZamtaBallDasp r{};
    unsigned used = 0;
    EXPECT_NE(kDasp.demarshal(three, sizeof three, &r, &used), Ok);
    EXPECT_TRUE(log.has(u"bad union selector: 3\n"));
    // A colour needs three bytes after its code and gets one here.
    const u8 shortColor[] = {32, 0xFF};
    EXPECT_NE(kDasp.demarshal(shortColor, sizeof shortColor, &r, &used), Ok);
    // 33 selects the physical values in a Dasp, but a Danim refuses it.
    const u8 danimCode[] = {33, 0};
    ZamtaBallDanim d{};
    EXPECT_NE(kDanim.demarshal(danimCode, sizeof danimCode, &d, &used), Ok);
    PoTbuf* out = nullptr;
    TestLogCapture ball;
    const char bad[] = "ZamtaBallDasp={code=oops";
    // The length leaves out the terminating null. Refused text gives 0 and must leave out null, so
    // the caller has no buffer to release.
    EXPECT_EQ(ZamtaBallDasp::daspPrettyParse(&out, bad, sizeof bad - 1), 0u);
    EXPECT_EQ(out, nullptr);
}

}  // namespace
