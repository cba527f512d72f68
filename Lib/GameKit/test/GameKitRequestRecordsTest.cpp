// The request and broadcast records: exact bytes (packed independently by game_kit_wire.py),
// texts, world coordinates and fine headings at their range ends, and the sender's refusal of a
// logic block that passes the block.
#include "GameKitRecordFixtures.h"

#include "Tbuf/PoTbuf.h"

#include "CountingTbufSink.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// These codecs let the shared helpers pack, print, parse and read back either record type.
// GamePieceExperienceDeve has no codec here, so its test calls the marshal functions directly.
const auto kDeve = ZAMTA_RECORD_CODEC(GameKitFrameworkDeve);
const auto kDanim = ZAMTA_RECORD_CODEC(GameKitFrameworkDanim);

GameKitFrameworkDeve Deve(u32 code)
{
    GameKitFrameworkDeve r{};
    r.code = code;
    return r;
}

// The name must be a key of the wire data file, because Wire fails the test for an unknown one.
// The record is built by a function, so each row can fill just the union member that its code
// selects.
struct DeveCase
{
    const char* name;
    std::function<GameKitFrameworkDeve()> make;
};

// Each row goes through CheckWire, which compares the packed bytes with the data file and then
// packs again what it parsed from the text and read from the bytes. A field lost on either way
// back shows up as differing bytes.
TEST(GameKitRequestRecords, RequestsPackToTheirBytes)
{
    const DeveCase cases[] = {
        {"pickUp",
         [] {
             GameKitFrameworkDeve r = Deve(18);
             r.pickUp.component = 5;
             return r;
         }},
        {"logicDataEmpty",
         [] {
             GameKitFrameworkDeve r = Deve(19);
             // The block length stays zero but is still written, so the record is three bytes
             // long: code, block id and length.
             r.logicData.blockId = 3;
             return r;
         }},
        {"logicData252",
         [] {
             GameKitFrameworkDeve r = Deve(19);
             r.logicData.blockId = 1;
             // 252 is the longest block the sender accepts. Filling each byte with its own index
             // makes a shifted or swapped byte visible.
             r.logicData.blockLen = 252;
             for (u32 i = 0; i < 252; ++i)
                 r.logicData.blockData[i] = i;
             return r;
         }},
        {"dropOrigin",
         [] {
             GameKitFrameworkDeve r = Deve(17);
             // Position and heading are left at zero, whose packed form is not zero: both are
             // stored as steps above the lower end of their range.
             r.drop.component = 4;
             r.drop.pieceClassId = Leaky(u"a");
             r.drop.pieceScriptId = Leaky(u"");
             r.drop.piecePoid = 77;
             r.drop.skipSinkToGround = 1;
             return r;
         }},
        {"tipAnonymous",
         [] {
             GameKitFrameworkDeve r = Deve(29);
             r.tip = {1, 2, 1000, 1};
             return r;
         }},
        {"placeEmpty",
         [] {
             GameKitFrameworkDeve r = Deve(22);
             r.place.pieceClassId = Leaky(u"");
             r.place.pieceScriptId = Leaky(u"");
             r.place.piecePoid = 9;
             // The first two coordinates are the two ends of the range. Coordinates move in steps
             // of 1/64, so the 30-bit values run from 0 for -8388608 to 2^30 - 1 for
             // 8388607.984375.
             r.place.pos = {-8388608.0, 8388607.984375, 1.5};
             // This is the lowest heading, stored as 0. The fudge heading below is the highest:
             // (228.4 + 181) / 0.2 = 2047, the largest 11-bit value.
             r.place.heading = -181.0;
             r.place.fudgePos = {-1.0, 2.0, -3.0};
             r.place.fudgeHeading = 228.4;
             r.place.isFudged = 1;
             r.place.subcode = 7;
             return r;
         }},
        {"swap",
         [] {
             GameKitFrameworkDeve r = Deve(16);
             r.swap = {2, Leaky(u"rook"), Leaky(u"rook.lua"), 0xFFFFFFFFFFFFFFFFull};
             return r;
         }},
        {"tryOn",
         [] {
             GameKitFrameworkDeve r = Deve(20);
             r.tryOn = {1, 2, 3, 65535};
             return r;
         }},
        {"secureAction",
         [] {
             GameKitFrameworkDeve r = Deve(27);
             r.secureAction = {10, 3, 4};
             return r;
         }},
        {"actionData",
         [] {
             GameKitFrameworkDeve r = Deve(28);
             r.actionData = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
             return r;
         }},
        {"empty",
         [] {
             GameKitFrameworkDeve r = Deve(30);
             r.empty = {5, 6};
             return r;
         }},
        {"clearLayout",
         [] {
             GameKitFrameworkDeve r = Deve(21);
             r.clearLayout.component = 1;
             return r;
         }},
        {"decorate",
         [] {
             GameKitFrameworkDeve r = Deve(23);
             r.decorate.enabled = 1;
             return r;
         }},
        {"putAwayCrap",
         [] {
             GameKitFrameworkDeve r = Deve(24);
             r.putAwayCrap.component = 1;
             return r;
         }},
        {"freezeLayout",
         [] {
             GameKitFrameworkDeve r = Deve(25);
             r.freezeLayout.component = 1;
             return r;
         }},
        {"setEntryPoint",
         [] {
             GameKitFrameworkDeve r = Deve(26);
             r.setEntryPoint.component = 1;
             return r;
         }},
    };
    for (const DeveCase& c : cases)
        CheckWire(kDeve, c.make(), c.name);
    // Sizes the table states.
    EXPECT_EQ(Wire("pickUp"), (std::vector<u8>{0x12, 0x05}));
    // These literals pin the data file itself, so an error shared by the packing script and the
    // codec cannot pass unseen in these cases.
    EXPECT_EQ(Wire("logicDataEmpty"), (std::vector<u8>{0x13, 0x03, 0x00}));
    EXPECT_EQ(Wire("logicData252").size(), 255u);
    // The anonymous flag is the top bit of the last byte and the seven bits after it are padding.
    EXPECT_EQ(Wire("tipAnonymous").back(), 0x80);
    // Code, two lone terminators for the empty texts, then 34 bytes of numbers.
    EXPECT_EQ(Wire("placeEmpty").size(), 1u + 1u + 1u + 34u);
}

// Reads the packed numbers back and checks them against the values that went in, then packs values
// outside the ranges. The step of 1/64 is exact in a double, so coordinates must match without
// tolerance; the heading step of 0.2 is not, so headings get a tiny one.
TEST(GameKitRequestRecords, WorldCoordinatesAndFineHeadings)
{
    // The drop at the origin carries 0x20000000 three times and the heading 905.
    const std::vector<u8> drop = Wire("dropOrigin");
    // Code, component, the text "a" with its terminator, the empty script text, then 21 bytes of
    // numbers. The size is asserted first because the iterators below reach up to offset 17.
    ASSERT_EQ(drop.size(), 1u + 1u + 2u + 1u + 21u);
    // The eight bytes of piecePoid start at offset 5, so the position starts at 13. Its first 30
    // bits are 0x20000000, which is 8388608 * 64, and the final binary 10 already belongs to the
    // second coordinate.
    EXPECT_EQ(std::vector<u8>(drop.begin() + 13, drop.begin() + 17), (std::vector<u8>{0x80, 0x00, 0x00, 0x02}));
    GameKitFrameworkDeve r{};
    unsigned used = 0;
    ASSERT_EQ(GameKitFrameworkDeveDemarshal(drop.data(), static_cast<unsigned>(drop.size()), &r, &used), Ok);
    EXPECT_EQ(r.drop.pos.xPos, 0.0);
    EXPECT_EQ(r.drop.pos.yPos, 0.0);
    EXPECT_EQ(r.drop.pos.zPos, 0.0);
    // The stored heading is 181 / 0.2 = 905 steps, and going back through 905 * 0.2 - 181 may
    // leave a rounding remainder.
    EXPECT_NEAR(r.drop.heading, 0.0, 1e-13);
    EXPECT_EQ(r.drop.skipSinkToGround, 1u);

    // Range ends read back exactly (within a rounding of the 0.2 step for headings).
    const std::vector<u8> place = Wire("placeEmpty");
    ASSERT_EQ(GameKitFrameworkDeveDemarshal(place.data(), static_cast<unsigned>(place.size()), &r, &used), Ok);
    struct Value
    {
        double got, want, tolerance;
    } values[] = {
        {r.place.pos.xPos, -8388608.0, 0.0},     {r.place.pos.yPos, 8388607.984375, 0.0},
        {r.place.pos.zPos, 1.5, 0.0},            {r.place.heading, -181.0, 1e-12},
        {r.place.fudgePos.xPos, -1.0, 0.0},      {r.place.fudgePos.yPos, 2.0, 0.0},
        {r.place.fudgePos.zPos, -3.0, 0.0},      {r.place.fudgeHeading, 228.4, 1e-12},
    };
    for (const Value& v : values)
        EXPECT_NEAR(v.got, v.want, v.tolerance);
    EXPECT_EQ(r.place.isFudged, 1u);
    EXPECT_EQ(r.place.subcode, 7u);

    // Beyond the ends: written as the ends.
    GameKitFrameworkDeve far = r;
    far.place.pos = {-1e9, 1e9, 1.5};
    far.place.heading = -500.0;
    far.place.fudgeHeading = 500.0;
    EXPECT_EQ(PackRecord(kDeve, far), place);
}

// Pins the exact text of a record: the code, then only the member that the code selects. Doubles
// are printed with 17 significant digits, enough to parse back to the same value, and a block
// lists blockLen elements, not its whole capacity. Code 31 selects no member, so its text ends
// after the code.
TEST(GameKitRequestRecords, RequestTexts)
{
    GameKitFrameworkDeve drop = Deve(17);
    drop.drop = {4, Leaky(u"a"), Leaky(u"b"), 77, {0.5, -1.0, 2.0}, 90.0, 1};
    EXPECT_EQ(Print(kDeve, drop),
              "GameKitFrameworkDeve={code=17 drop={component=4 pieceClassId=\"a\" pieceScriptId=\"b\" piecePoid=77 "
              "pos={xPos=5.0000000000000000e-01 yPos=-1.0000000000000000e+00 zPos=2.0000000000000000e+00} "
              "heading=9.0000000000000000e+01 skipSinkToGround=1}}\n");
    GameKitFrameworkDeve logic = Deve(19);
    logic.logicData.blockId = 7;
    logic.logicData.blockLen = 2;
    logic.logicData.blockData[0] = 9;
    logic.logicData.blockData[1] = 10;
    EXPECT_EQ(Print(kDeve, logic), "GameKitFrameworkDeve={code=19 logicData={blockId=7 blockLen=2 blockData=[=9, =10]}}\n");
    GameKitFrameworkDeve tip = Deve(29);
    tip.tip = {1, 2, 3, 1};
    EXPECT_EQ(Print(kDeve, tip), "GameKitFrameworkDeve={code=29 tip={avoid=1 tipjarDoid=2 tipAmount=3 isAnonymous=1}}\n");
    EXPECT_EQ(Print(kDeve, Deve(31)), "GameKitFrameworkDeve={code=31}\n");
    GameKitFrameworkDeve action = Deve(28);
    action.actionData = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(Print(kDeve, action),
              "GameKitFrameworkDeve={code=28 actionData={to=1 code=2 num1=3 num2=4 num3=5 num4=6 num5=7 num6=8 "
              "num7=9 num8=10}}\n");
}

// Reading and writing differ for a code without a member: the reader returns Error and logs the
// selector, whereas the writer puts out the code and succeeds. That is why CheckWire has its
// readable argument.
TEST(GameKitRequestRecords, SelectorsWithoutMember)
{
    TestLogCapture log(u"daspc");
    GameKitFrameworkDeve r{};
    GameKitFrameworkDanim b{};
    GamePieceExperienceDeve e{};
    unsigned used = 0;
    const u8 deve[] = {31};
    EXPECT_EQ(GameKitFrameworkDeveDemarshal(deve, 1, &r, &used), Error);
    EXPECT_TRUE(log.has(u"bad union selector: 31\n", 4));
    const u8 danim[] = {35};
    EXPECT_EQ(GameKitFrameworkDanimDemarshal(danim, 1, &b, &used), Error);
    EXPECT_TRUE(log.has(u"bad union selector: 35\n", 4));
    for (u8 code : {u8{143}, u8{255}}) {
        EXPECT_EQ(GamePieceExperienceDeveDemarshal(&code, 1, &e, &used), Error);
        EXPECT_TRUE(log.has(u"bad union selector: " + std::u16string(code == 143 ? u"143" : u"255") + u"\n", 4));
    }
    // Without a member the code is all that is written.
    std::vector<u8> out(8);
    e.code = 255;
    EXPECT_EQ(GamePieceExperienceDeveMarshal(e, out.data(), 8), 1u);
    EXPECT_EQ(out[0], 255);
}

TEST(GameKitBroadcastRecords, BroadcastsPackToTheirBytes)
{
    GameKitFrameworkDanim max{};
    max.code = 32;
    // Each field is at its largest value: 12, 8, 8 and 5 bits make 33 one bits, so the fifth byte
    // after the code holds a single bit and reads 0x80.
    max.detector = {4095, 255, 255, 31};
    CheckWire(kDanim, max, "detectorMax");
    EXPECT_EQ(Wire("detectorMax"), (std::vector<u8>{0x20, 0xFF, 0xFF, 0xFF, 0xFF, 0x80}));

    GameKitFrameworkDanim small{};
    small.code = 32;
    small.detector = {1, 2, 3, 4};
    CheckWire(kDanim, small, "detectorSmall");
    // The fields are packed from the high bit down without gaps: step 1 gives 0x001, component 2
    // gives 0x02 and trigger 3 gives 0x03, together 00 10 20 3. The five bits of detector 4,
    // 00100, then complete the 0x32 and leave one zero bit for the last byte.
    EXPECT_EQ(Wire("detectorSmall"), (std::vector<u8>{0x20, 0x00, 0x10, 0x20, 0x32, 0x00}));

    GameKitFrameworkDanim logic{};
    logic.code = 33;
    logic.logicData.blockId = 7;
    logic.logicData.blockLen = 2;
    logic.logicData.blockData[0] = 9;
    logic.logicData.blockData[1] = 10;
    CheckWire(kDanim, logic, "broadcastLogic");
    EXPECT_EQ(Wire("broadcastLogic"), (std::vector<u8>{0x21, 0x07, 0x02, 0x09, 0x0A}));
    EXPECT_EQ(Print(kDanim, logic),
              "GameKitFrameworkDanim={code=33 logicData={blockId=7 blockLen=2 blockData=[=9, =10]}}\n");

    GameKitFrameworkDanim action{};
    action.code = 34;
    u64* numbers[] = {&action.actionData.to,   &action.actionData.code, &action.actionData.num1,
                      &action.actionData.num2, &action.actionData.num3, &action.actionData.num4,
                      &action.actionData.num5, &action.actionData.num6, &action.actionData.num7,
                      &action.actionData.num8};
    // Every number repeats one byte eight times, a different one for each field, so swapped fields
    // would change the bytes. The size of 81 is the code and ten eight-byte numbers.
    for (u64 i = 0; i < 10; ++i)
        *numbers[i] = i * 0x0101010101010101ull;
    CheckWire(kDanim, action, "broadcastAction");
    EXPECT_EQ(Wire("broadcastAction").size(), 81u);

    GameKitFrameworkDanim detector{};
    detector.code = 32;
    detector.detector = {12, 1, 2, 3};
    EXPECT_EQ(Print(kDanim, detector),
              "GameKitFrameworkDanim={code=32 detector={step=12 component=1 trigger=2 detector=3}}\n");
}

// Two separate limits are tested. A block length above 252 is refused as a value even where the
// bytes would fit, as 3 + 253 = 256 would, and a record whose total passes 256 bytes is refused
// for its size. The two cases log different messages.
TEST(GameKitBroadcastRecords, SenderRefusesLogicBlocksBeyond252Bytes)
{
    GameKitFrameworkDanim r{};
    r.code = 33;
    r.logicData.blockLen = 252;
    CountingSink sink;
    GameKitFrameworkDanimMarshalToSink(r, &sink);
    EXPECT_EQ(sink.bytes, 255u);

    TestLogCapture log(u"daspc");
    r.logicData.blockLen = 253;
    GameKitFrameworkDanimMarshalToSink(r, &sink);
    // The sink keeps adding up, so the total of the first record staying at 255 means that the
    // refused one sent not even its code.
    EXPECT_EQ(sink.bytes, 255u) << "nothing more was sent";
    EXPECT_TRUE(log.has(u"daspc: GameKitFrameworkDanim holds a value its field cannot carry\n", 4));
    EXPECT_EQ(GameKitFrameworkDanimMarshal(r), nullptr);

    GameKitFrameworkDeve request{};
    request.code = 19;
    request.logicData.blockLen = 255;
    EXPECT_EQ(GameKitFrameworkDeveMarshal(request), nullptr);

    // A long owner's prefix leaves less room: 252 bytes with a four-byte code pass the block.
    request.code = 0x80818213;
    request.logicData.blockLen = 252;
    EXPECT_EQ(GameKitFrameworkDeveMarshal(request), nullptr);
    EXPECT_TRUE(log.has(u"daspc: GameKitFrameworkDeve does not fit into 256 bytes\n", 4));
    // 4 + 2 + 250 is exactly 256, so a completely full buffer is still accepted.
    request.logicData.blockLen = 250;
    PoTbuf* tbuf = GameKitFrameworkDeveMarshal(request);
    ASSERT_NE(tbuf, nullptr);
    EXPECT_EQ(tbuf->length(), 256u);
    // The marshal function hands the buffer to its caller, who has to release it.
    tbuf->deleteMe(TBUF_HERE);
}

}  // namespace
