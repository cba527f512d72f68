// The buggy's records: the bytes of every member of its own (tuning, static, local, tunnel, get-off,
// lock), the engine share and the control step; text forms that read back; refused selectors, counts
// and short input; the wire quantisers; the member table's sends; the edprop table.
#include "Buggy/BuggyDasp.h"

#include "Edprop/EdpropTypeDesc.h"
#include "Edprop/EdpropValue.h"
#include "Tbuf/PoTbuf.h"

#include "KeepingTbufSink.h"
#include "RecordCodec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each codec bundles the print, parse and demarshal functions of one record type, so the templates
// below can serve every record without knowing its fields.
const RecordCodec<BuggyDasp> kDasp = ZAMTA_RECORD_CODEC(BuggyDasp);
const RecordCodec<BuggyDeve> kDeve = ZAMTA_RECORD_CODEC(BuggyDeve);
const RecordCodec<BuggyDanim> kDanim = ZAMTA_RECORD_CODEC(BuggyDanim);
const RecordCodec<RovivBuggyState> kState = ZAMTA_RECORD_CODEC(RovivBuggyState);
const RecordCodec<BuggyUiDasp> kUi = ZAMTA_RECORD_CODEC(BuggyUiDasp);

StringIdLeaky Leaky(const char16_t* text)
{
    return StringIdToStringIdLeaky(GetStringId(text));
}

// The text comes back only up to its first null, so a form has to fit in 2047 characters to arrive
// whole.
template <class R>
std::string Print(const RecordCodec<R>& c, const R& r)
{
    char text[2048];
    c.print(text, sizeof text, &r);
    return text;
}

// Bytes to record, with the outcome checked on the way. The number of bytes used counts only on
// success, where the input must be consumed to its last byte. The checks are EXPECTs because
// gtest's ASSERT macros cannot be used in a function that returns a value, so a caller gets a
// record even when a check has failed.
template <class R>
R Decode(const RecordCodec<R>& c, const std::vector<u8>& bytes, Result expected = Ok)
{
    R r{};
    unsigned used = 0;
    EXPECT_EQ(c.demarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &r, &used), expected);
    if (expected == Ok)
        EXPECT_EQ(used, bytes.size());
    return r;
}

// Reads the text form back and prints it again: the same text.
template <class R>
void ExpectTextRoundTrip(const RecordCodec<R>& c, const R& r)
{
    const std::string text = Print(c, r);
    R back{};
    // The count returned by parse must cover the whole text, including the newline that ends a
    // printed record.
    EXPECT_EQ(c.parse(text.data(), static_cast<unsigned>(text.size()), &back), text.size()) << text;
    EXPECT_EQ(Print(c, back), text);
    // A field missing from the text form would print alike on both sides and still be lost;
    // comparing the packed bytes catches that.
    EXPECT_EQ(PackRecord(c, back), PackRecord(c, r));
}

BuggyDasp PhysProps()
{
    BuggyDasp r{};
    r.code = 32;
    auto& p = r.physProps;
    p.length = 2.2;
    p.height = 0.8;
    p.width = 1.6;
    p.mass = 100;
    p.chassisSpringForce = 20000;
    p.springForce = 55000;
    p.airFriction = 0.02;
    p.centroidStiffness = 0.3;
    p.radius = 0.5;
    // Both ends are exact in a double: -2^23 and 2^23 - 1/64. The byte test can therefore compare
    // them with plain equality after decoding.
    p.resetPos.xPos = -8388608;  // the two ends of the field
    p.resetPos.yPos = 8388607.984375;
    p.resetPos.zPos = 1.5;
    p.resetStep = 300;
    p.isLocked = 1;
    return r;
}

// Code 33 fills the front wheels and any other code the rear ones. Both get the same numbers, so
// the two expected byte strings differ only in their first byte, 0x21 or 0x22.
BuggyDasp Wheels(u32 code)
{
    BuggyDasp r{};
    r.code = code;
    auto& w = code == 33 ? r.frontWheels : r.rearWheels;
    w.tractBuff = 0.2;
    w.airFriction = 0.01;
    w.mass = 200;
    w.radius = 0.6;
    w.restitution = 0.4;
    w.lateralStaticFriction = 10;
    w.lateralDynamicFriction = 0.25;
    return r;
}

BuggyDasp Engine()
{
    BuggyDasp r{};
    r.code = 35;
    auto& e = r.engine;
    // Torque travels as a nine-bit count of tens: 800 packs as 80 (001010000) and the 20 below as
    // 2 (000000010). Nine bits end at 511, hence the 5110 that the quantiser test expects for
    // 9000.
    e.maxTorque = 800;
    e.minTorque = 20;
    e.maxRpm = 200;
    e.minRpm = 13;
    e.upShift = 0.85;
    e.downShift = 0.25;
    e.numGears = 3;
    e.gearRatio1 = 4.0;
    e.gearRatio2 = 2.75;
    e.gearRatio3 = 1.75;
    e.gearRatio4 = 0.45;
    e.inertia = 500;
    e.nitro = 2.0;
    return r;
}

BuggyDasp Ui()
{
    BuggyDasp r{};
    r.code = 37;
    auto& u = r.ui;
    u.doesUnlock = 1;
    u.wheelLowSpeed = 0;
    u.wheelHiSpeed = 25;
    u.wheelToGoalSensitivityAtLowSpeed = u.wheelToGoalSensitivityAtHiSpeed = 1;
    u.mouseToGoalHeadingSensitivity = u.mouseToGoalPitchSensitivity = 1;
    u.mouseToGoalLowHeadingLimit = u.mouseToGoalLowPitchLimit = -60;
    u.mouseToGoalHiHeadingLimit = u.mouseToGoalHiPitchLimit = 60;
    u.cameraBackDistance = 6.5;
    u.cameraUpDistance = 0.9;
    u.cameraFocusHeightAboveSeat = 1.0;
    u.cameraFocusDistanceInFrontOfSeat = -1.0;
    u.defaultBrakeLevel = 0.4;
    u.brakeIncrement = 0.04;
    u.keyReleaseTimeout = 5;
    u.numberOfSpeeds = 3;
    u.passengerLowPitchLimit = 0;
    u.passengerHiPitchLimit = 90;
    u.passengerLowHeadingLimit = -90;
    u.passengerHiHeadingLimit = 90;
    // The four pedal levels travel as eleven-bit counts of thousandths above -1. This one is (-0.3
    // + 1) / 0.001 = 700, and 1.047 is 2047, the last count that eleven bits hold.
    u.pedalAtReverse = -0.3;
    u.pedalAtLevel1 = -1;     // count 0
    u.pedalAtLevel2 = 1.0;    // count 2000
    u.pedalAtLevel3 = 1.047;  // the largest the field carries
    return r;
}

// Fills the one name that the code calls for: the chassis for 36, the script's filename otherwise.
// On the wire both names are a length byte followed by seven bits a character, so "ab" becomes 02,
// then 1100001 1100010 and two zero bits.
BuggyDasp Text(u32 code, const char16_t* text)
{
    BuggyDasp r{};
    r.code = code;
    if (code == 36)
        r.res.chassis = Leaky(text);
    else
        r.script.filename = Leaky(text);
    return r;
}

// The mode decides which of the position members set here reaches the bytes; with mode 0 none
// does, and the roviv state follows the head directly.
BuggyDasp Local(u32 mode)
{
    BuggyDasp r{};
    r.code = 2;
    r.local.step = 0x123;
    r.local.globalParity = 1;
    r.local.posMode = mode;
    r.local.hidden.localPos.localX = 1.0;
    r.local.hidden.localPos.localY = -2.0;
    r.local.hidden.localPos.localZ = 1024.0;
    // Both carried members get the same value, so modes 2 and 3 differ only in their mode bits (3c
    // against 3e). The step, parity and mode take 12 + 1 + 2 = 15 bits, so the value starts one
    // bit before a byte edge and its bytes 01 02 03 show up doubled, as 02 04 06.
    r.local.carriedAndOut = r.local.carriedAndHidden = 0x0102030405060708ull;
    r.local.rovivState.count = 2;
    r.local.rovivState.bytes[0] = 0xAA;
    r.local.rovivState.bytes[1] = 0x55;
    return r;
}

// Expected bytes packed by hand from the field widths, most significant bit first.
struct DaspCase
{
    const char* what;
    BuggyDasp record;
    const char* hex;
};

TEST(BuggyDaspBytes, EveryOwnMemberPacksToItsBytesAndReadsBack)
{
    BuggyDasp stat{};
    stat.code = 0;
    // The packed form has the octets in reading order, 0a 00 00 01, followed by the port 8080 as
    // 1f 90.
    stat.dStatic.zivozInetAddr = 0x0100000A;  // 10.0.0.1, first octet in the low byte
    stat.dStatic.zivozPort = 8080;
    stat.dStatic.visible = 1;
    stat.dStatic.uuVersion = 5;
    stat.dStatic.visClass = 3;
    stat.dStatic.productId = 42;
    stat.dStatic.ownerDoid = 7;
    stat.dStatic.isUuDob = 1;
    stat.dStatic.path.count = 2;
    // Hosts go out high byte first and here start on a byte edge, so the expected bytes end in 12
    // 34 be ef.
    stat.dStatic.path.host[0] = 0x1234;
    stat.dStatic.path.host[1] = 0xBEEF;
    const DaspCase cases[] = {
        {"static, empty class id, two hosts", stat, "00000a0000011f90828180000000000000150000000000000003c1001234beef"},
        {"local none", Local(0), "02123802aa55"},
        {"local hidden", Local(1), "02123a00400ffdff001fffff02aa55"},
        {"local carried and out", Local(2), "02123c020406080a0c0e1002aa55"},
        {"local carried and hidden", Local(3), "02123e020406080a0c0e1002aa55"},
        {"physProps", PhysProps(), "2006e01401405a0a1b8027100249f00280000001fffffffc00000c002590"},
        {"frontWheels", Wheels(33), "21020027105f01944c4b4001e84800"},
        {"rearWheels", Wheels(34), "22020027105f01944c4b4001e84800"},
        {"engine", Engine(), "232800be8082d48fa6c82265785a07d03200"},
        {"res", Text(36, u"ab"), "2402c388"},
        {"ui", Ui(), "258001f46432190c8a41101d0a41101d09e4a7229c926fca028056d2f119408ca11940af0007d0ffe0"},
        {"script", Text(38, u"bg/buggy.zs"), "260bc59d7e2eb9f3f95deb98"},
    };
    for (const DaspCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<u8> bytes = RecordBytesFromHex(c.hex);
        // Packing is held against the hand-made bytes first; then the decoded record is packed
        // again. Bytes are compared instead of fields because the wire rounds many of the doubles
        // to its own steps.
        EXPECT_EQ(PackRecord(kDasp, c.record), bytes);
        const BuggyDasp back = Decode(kDasp, bytes);
        EXPECT_EQ(PackRecord(kDasp, back), bytes);
        // One byte short is refused.
        Decode(kDasp, std::vector<u8>(bytes.begin(), bytes.end() - 1), Error);
    }
    // Repacking can hide a value that was read back slightly off, since it may round to the same
    // count. The pedal levels and the reset position are therefore also compared as values.
    const BuggyDasp ui = Decode(kDasp, PackRecord(kDasp, Ui()));
    EXPECT_DOUBLE_EQ(ui.ui.pedalAtLevel1, -1.0);
    EXPECT_DOUBLE_EQ(ui.ui.pedalAtLevel2, 1.0);
    EXPECT_DOUBLE_EQ(ui.ui.pedalAtLevel3, 1.047);
    const BuggyDasp phys = Decode(kDasp, PackRecord(kDasp, PhysProps()));
    EXPECT_EQ(phys.physProps.resetPos.xPos, -8388608.0);
    EXPECT_EQ(phys.physProps.resetPos.yPos, 8388607.984375);
    EXPECT_EQ(std::u16string(Decode(kDasp, RecordBytesFromHex("260bc59d7e2eb9f3f95deb98")).script.filename.chars()),
              u"bg/buggy.zs");
}

TEST(BuggyDaspBytes, UnknownSelectorsAndPositionModesAreRefused)
{
    // The codes lie in the gaps between known selectors and beyond the last one, 38. Eight zero
    // bytes follow each, so the input does not simply end after the selector.
    for (const char* hex : {"03", "0a", "27", "86", "ff"}) {
        SCOPED_TRACE(hex);
        Decode(kDasp, RecordBytesFromHex(std::string(hex) + "0000000000000000"), Error);
    }
    // A selector has meaning only within its record type: 32 is physProps in a BuggyDasp and the
    // get-off in a BuggyDanim, while the get-off of a BuggyDeve is 16.
    Decode(kDeve, RecordBytesFromHex("200000"), Error);   // 32 is a broadcast code
    Decode(kDanim, RecordBytesFromHex("100000"), Error);  // 16 is an event code
}

TEST(BuggyDaspBytes, TunnelBlocksHoldAtMostThirtyTwoBytes)
{
    BuggyDeve r{};
    r.code = 6;
    r.suiTunnel.raw.raw.count = 32;
    for (u32 i = 0; i < 32; ++i)
        r.suiTunnel.raw.raw.bytes[i] = static_cast<u8>(i);
    std::vector<u8> bytes = PackRecord(kDeve, r);
    // One byte for the code, one for the type bit and the count, then the block itself.
    ASSERT_EQ(bytes.size(), 1u + 1u + 32u);
    // The count has six bits and could say up to 63, so the limit of 32 has to be enforced by the
    // reader; the field's width does not do it.
    EXPECT_EQ(bytes[1], 32u << 1);  // type 0, count 32, one zero bit
    EXPECT_EQ(Decode(kDeve, bytes).suiTunnel.raw.raw.bytes[31], 31u);
    // A count of 33 is refused when read.
    bytes[1] = 33u << 1;
    // The extra byte makes the input long enough for a count of 33, so the refusal comes from the
    // count and not from missing data.
    bytes.push_back(32);
    Decode(kDeve, bytes, Error);
    // Type 1 is not an event.
    Decode(kDeve, RecordBytesFromHex("068000"), Error);
}

TEST(BuggyDaspBytes, GetOffLockAndStatisticsPackToTheirBytes)
{
    BuggyDeve getOff{};
    getOff.code = 16;
    getOff.getOff.seat = 2;
    getOff.getOff.thrown = 1;
    getOff.getOff.thrownStep = 0x5ABC;  // the low 12 bits travel
    // The 5 in these bytes is not the top digit of the step. It is seat 2 (010) followed by the
    // thrown bit (1), giving 0101; the step adds only abc.
    EXPECT_EQ(PackRecord(kDeve, getOff), RecordBytesFromHex("105abc"));
    BuggyDanim danimGetOff{};
    danimGetOff.code = 32;
    danimGetOff.getOff = getOff.getOff;
    EXPECT_EQ(PackRecord(kDanim, danimGetOff), RecordBytesFromHex("205abc"));
    // Decoding does not restore the upper bits of the step: 0x5ABC comes back as 0xABC, and
    // whoever needs the full step has to work it out from another source.
    EXPECT_EQ(Decode(kDanim, RecordBytesFromHex("205abc")).getOff.thrownStep, 0xABCu);
    BuggyDeve lock{};
    lock.code = 33;
    lock.isLocked.isLocked = 1;
    EXPECT_EQ(PackRecord(kDeve, lock), RecordBytesFromHex("2180"));
    BuggyDanim stats{};
    stats.code = 6;
    // Type 1 selects the statistics, which a BuggyDanim accepts and a BuggyDeve refuses. With
    // every field at its largest value, the type bit, four bits of interval and three counts of
    // nine bits fill exactly 32 bits, all ones.
    stats.suiTunnel.type = 1;
    stats.suiTunnel.stats.timeInterval = 15;
    stats.suiTunnel.stats.blocksReceivedOnTime = 511;
    stats.suiTunnel.stats.blocksReceivedLate = 511;
    stats.suiTunnel.stats.blocksReceivedEarly = 511;
    EXPECT_EQ(PackRecord(kDanim, stats), RecordBytesFromHex("06ffffffff"));
    EXPECT_EQ(Decode(kDanim, RecordBytesFromHex("06ffffffff")).suiTunnel.stats.blocksReceivedEarly, 511u);
}

TEST(BuggyDaspBytes, EngineShareIsFiveBytesAndControlStepEight)
{
    RovivBuggyState s{};
    s.gear = 3;
    s.engineState = 2;
    s.engineTime = 40000;
    s.engineShiftTimeDelta = 6;
    // Gear 3 and state 2 make 011 0010, then 40000 follows as 1001110001000000, then 6 in sixteen
    // bits and one zero bit: 40 bits in all.
    EXPECT_EQ(PackRecord(kState, s), RecordBytesFromHex("653880000c"));
    // The size does not depend on the contents: an all-zero state takes the same five bytes.
    EXPECT_EQ(PackRecord(kState, RovivBuggyState{}).size(), 5u);
    const RovivBuggyState back = Decode(kState, RecordBytesFromHex("653880000c"));
    EXPECT_EQ(back.engineTime, 40000u);
    EXPECT_EQ(back.engineShiftTimeDelta, 6u);
    ExpectTextRoundTrip(kState, s);

    BuggyUiDasp u{};
    u.bits = 0x85;
    u.heading = -0.5;
    u.headingDelta = 1.25;
    u.gasPedal = 0.9;
    u.brake = 0.95;
    u.elapsedTimeSinceGasPedalEvent = 17;
    EXPECT_EQ(PackRecord(kUi, u), RecordBytesFromHex("853e9965db3b6110"));
    EXPECT_EQ(PackRecord(kUi, BuggyUiDasp{}).size(), 8u);
    EXPECT_DOUBLE_EQ(Decode(kUi, RecordBytesFromHex("853e9965db3b6110")).gasPedal, 0.9);
    ExpectTextRoundTrip(kUi, u);
}

TEST(BuggyDaspText, OwnMembersPrintTheirFieldsAndReadBack)
{
    const std::string engine = Print(kDasp, Engine());
    // Doubles are printed with 17 significant digits, which is enough for each to be read back as
    // exactly the same double.
    EXPECT_EQ(engine.rfind("BuggyDasp={code=35 engine={maxTorque=8.0000000000000000e+02 ", 0), 0u) << engine;
    EXPECT_NE(engine.find(" numGears=3 "), std::string::npos);
    EXPECT_EQ(engine.substr(engine.size() - 3), "}}\n");
    for (const BuggyDasp& r : {PhysProps(), Wheels(33), Wheels(34), Engine(), Text(36, u"ab"), Ui(),
                               Text(38, u"bg/buggy.zs")}) {
        SCOPED_TRACE(r.code);
        ExpectTextRoundTrip(kDasp, r);
    }
    BuggyDasp out{};
    // The text names another record type, so parse uses none of its 19 characters and reports the
    // refusal as 0.
    EXPECT_EQ(kDasp.parse("BuggyDeve={code=16}", 19, &out), 0u);
}

TEST(BuggyDaspBytes, LongHostPathFitsTheNewBuffer)
{
    // A static member with a full host path is longer than 256 bytes.
    BuggyDasp r{};
    r.code = 0;
    r.dStatic.clide = Leaky(std::u16string(47, u'c').c_str());
    // 127 hosts take 254 bytes, which alone would still fit in 256; the 47 characters of the clide
    // and the fixed fields carry the record past it.
    r.dStatic.path.count = 127;
    for (u32 i = 0; i < 127; ++i)
        r.dStatic.path.host[i] = static_cast<u16>(i * 3);
    const std::vector<u8> bytes = PackRecord(kDasp, r);
    ASSERT_GT(bytes.size(), 256u);
    // The marshalled buffer belongs to the caller, who copies out what is needed and then releases
    // it with deleteMe.
    PoTbuf* tbuf = BuggyDaspMarshal(r);
    ASSERT_NE(tbuf, nullptr);
    std::vector<u8> held(tbuf->length());
    tbuf->copyData(0, held.data(), static_cast<u32>(held.size()));
    EXPECT_EQ(held, bytes);
    tbuf->deleteMe(TBUF_HERE);
}

struct QuantiserCase
{
    double (*round)(double);
    double value;
    double expected;
};

TEST(BuggyEdprops, QuantisersKeepValuesOnTheWireGrid)
{
    // The cases cover both ends of a range and the rounding between. Mass starts at 10 and goes in
    // steps of 0.5: 9 is raised to 10, 600 is cut to 10 + 1023 x 0.5 = 521.5, 100.2 falls to 100
    // and 100.3 rises to 100.5.
    const QuantiserCase cases[] = {
        {RoundBuggyMass, 9, 10},          {RoundBuggyMass, 600, 521.5},      {RoundBuggyMass, 100.2, 100},
        {RoundBuggyMass, 100.3, 100.5},   {RoundBuggyTorque, 4996, 5000},    {RoundBuggyTorque, -5, 0},
        {RoundBuggyTorque, 9000, 5110},   {RoundBuggyPedal, 2, 1.047},       {RoundBuggyPedal, -0.3004, -0.3},
        {RoundBuggyLength, 2.204, 2.2},   {RoundBuggySpringForce, 55400, 55000},
        {RoundBuggyAngleLimit, -300, -270}, {RoundBuggyCameraDistance, 6.54, 6.5},
        {RoundBuggyInertia, 499.6, 500},  {RoundBuggyNitro, 50, 40.95},      {RoundBuggyRadius, 0.48, 0.5},
    };
    for (const QuantiserCase& c : cases) {
        SCOPED_TRACE(c.value);
        // Steps such as 0.001 have no exact binary form, so the results are compared within a
        // small tolerance.
        EXPECT_NEAR(c.round(c.value), c.expected, 1e-9);
    }
}

TEST(BuggyEdprops, TableHoldsTheSeventySevenPropertiesInOrder)
{
    // An ASSERT, because the entries below index the table up to 76 and must not run past its end.
    ASSERT_EQ(BuggyEdpropTableCount, 77u);
    const EdpropTypeDesc* t = BuggyEdpropTable();
    struct Entry
    {
        u32 index;
        const char16_t* id;
        const char16_t* category;
        u64 flags;
    };
    // Samples spread over the whole table: a property inserted or dropped anywhere before one of
    // them shifts it and shows up as a wrong id.
    const Entry entries[] = {
        {0, u"objectName", u"Standard", 0},         {1, u"script", u"Ui", 0},
        {5, u"wheelToGoalSensitivityAtLoSpeed", u"Ui", 0}, {16, u"cameraFocusLengthInFrontOfSeat", u"Ui", 0},
        {24, u"numberOfSpeeds", u"Ui", 0},          {28, u"pedalAtSpeedLevel3", u"Ui", 0},
        {29, u"maxTorque", u"Engine", 0},           {41, u"nitro", u"Engine", 0},
        {42, u"chassis", u"Uncategorized", 0},      {44, u"chassisRadius", u"Uncategorized", 0},
        {54, u"frontWheelRestitution", u"FrontWheels", 0}, {61, u"rearWheelRestitution", u"RearWheels", 0},
        {65, u"centroidStiffness", u"Uncategorized", 0}, {66, u"posOrDel", u"Standard", 1},
        {67, u"isLocked", u"Debug", 0},             {70, u"resetStep", u"Debug", 0},
        {71, u"productId", u"Product", 0},          {72, u"ownerDoid", u"Owner", 4},
        {76, u"droppedStep", u"Standard", 0},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.index);
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(t[e.index].editableId)), e.id);
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(t[e.index].name)), e.id);
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(t[e.index].category)), e.category);
        EXPECT_EQ(t[e.index].flags, e.flags);
    }
    // The descriptors carry the edit range, not the wire's.
    EXPECT_EQ(t[47].type, EdpropTypeFloatRange);
    EXPECT_FLOAT_EQ(t[47].floatRange.minimum, 10.0f);
    EXPECT_FLOAT_EQ(t[47].floatRange.maximum, 500.0f);
    EXPECT_FLOAT_EQ(t[47].floatRange.step, 0.5f);
    EXPECT_EQ(t[35].type, EdpropTypeIntegerRange);
    EXPECT_EQ(t[35].integerRange.minimum, 1);
    EXPECT_EQ(t[35].integerRange.maximum, 4);
    EdpropValue value;
    value.type = EdpropTypeFloatRange;
    value.floatRange = 500.0f;
    // The edit range is narrower than the wire's. 500.5 is on the mass grid and would travel
    // unchanged, yet it is refused as an edit because the range stops at 500.
    EXPECT_TRUE(CheckBuggyMassEdpropValue(value));
    value.floatRange = 500.5f;
    EXPECT_FALSE(CheckBuggyMassEdpropValue(value));
    value.floatRange = 9.5f;
    EXPECT_FALSE(CheckBuggyMassEdpropValue(value));
}

// Stands in for the cache's owner. It logs each change in the order it is told, allows every send
// except the engine's when sendEngine is off, and counts the host entry updates.
struct CacheUser final : BuggyDaspCacheUser
{
    void dStaticChanged() override { told.push_back("dStatic"); }
    bool maySendDStatic() override { return true; }
    void globalChanged() override { told.push_back("global"); }
    bool maySendGlobal() override { return true; }
    void localChanged() override { told.push_back("local"); }
    bool maySendLocal() override { return true; }
    void retrieveChanged() override { told.push_back("retrieve"); }
    bool maySendRetrieve() override { return true; }
    void physPropsChanged() override { told.push_back("physProps"); }
    bool maySendPhysProps() override { return true; }
    void frontWheelsChanged() override { told.push_back("frontWheels"); }
    bool maySendFrontWheels() override { return true; }
    void rearWheelsChanged() override { told.push_back("rearWheels"); }
    bool maySendRearWheels() override { return true; }
    void engineChanged() override { told.push_back("engine"); }
    bool maySendEngine() override { return sendEngine; }
    void resChanged() override { told.push_back("res"); }
    bool maySendRes() override { return true; }
    void uiChanged() override { told.push_back("ui"); }
    bool maySendUi() override { return true; }
    void scriptChanged() override { told.push_back("script"); }
    bool maySendScript() override { return true; }
    u32 runMode() override { return mode; }
    void updateHostEntry() override { ++updates; }

    std::vector<std::string> told;
    bool sendEngine = true;
    // The cache asks for this when a change is posted: with 3 the owner is told at once, with 1
    // the news waits for notify.
    u32 mode = 3;
    int updates = 0;
};

TEST(BuggyDaspCacheTest, LocalChangesQueueNothingAndNameGoesWithoutAsking)
{
    BuggyDaspCache cache;
    cache.clear();
    CacheUser user;
    KeepingTbufSink sink;
    // The pattern for every change is to write the member first and then post it.
    cache.local.step = 5;
    cache.postLocal(&user, 1);
    cache.flush(&sink, &user, 0);
    EXPECT_TRUE(sink.records.empty());
    // The posted local member is marked as present in the cache even though nothing went to the
    // sink.
    EXPECT_EQ(cache.localPresent, 1u);

    cache.name.name = Leaky(u"Dune");
    cache.postName(&user, 1);
    EXPECT_EQ(user.updates, 1);
    EXPECT_TRUE(user.told.empty());  // a name is never reported to the owner
    cache.flush(&sink, &user, 0);
    ASSERT_EQ(sink.records.size(), 1u);
    // Code 5, length 4, then D, u, n, e at eight bits a character, unlike the seven bits of the
    // chassis and script names.
    EXPECT_EQ(sink.records[0], RecordBytesFromHex("050444756e65"));
}

TEST(BuggyDaspCacheTest, TuningChangesAreToldAtOnceWhileOperatingAndSentInMemberOrder)
{
    BuggyDaspCache cache;
    cache.clear();
    CacheUser user;
    KeepingTbufSink sink;
    cache.engine = Engine().engine;
    cache.postEngine(&user, 1);
    cache.physProps = PhysProps().physProps;
    cache.postPhysProps(&user, 1);
    // The owner hears of changes in the order they were posted, so the engine (35) comes before
    // physProps (32).
    EXPECT_EQ(user.told, (std::vector<std::string>{"engine", "physProps"}));
    // A member refused at flush time stays queued. The first flush sends physProps alone; the
    // second sends the engine and does not repeat physProps, which is why the sink then holds
    // exactly two records.
    user.sendEngine = false;
    cache.flush(&sink, &user, 0);
    ASSERT_EQ(sink.records.size(), 1u);
    EXPECT_EQ(sink.records[0][0], 32u);
    user.sendEngine = true;
    cache.flush(&sink, &user, 0);
    ASSERT_EQ(sink.records.size(), 2u);
    EXPECT_EQ(sink.records[1], RecordBytesFromHex("232800be8082d48fa6c82265785a07d03200"));

    // While frozen the change waits for the next notification pass.
    user.told.clear();
    user.mode = 1;
    cache.postUi(&user, 1);
    EXPECT_TRUE(user.told.empty());
    cache.notify(&user);
    EXPECT_EQ(user.told, std::vector<std::string>{"ui"});
}

}  // namespace
