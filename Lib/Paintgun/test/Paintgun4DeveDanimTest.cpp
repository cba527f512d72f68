// The paintgun's event and broadcast: shots, hit requests and hit responses with their 12-bit steps
// and 1/64 m coordinates, the nested grab and aim helper records, and each record refusing the
// other's codes.
#include "Paintgun/Paintgun4Dasp.h"

#include "Dob/DobFunctions.h"

#include "RecordCodec.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One codec per record type. Each bundles the marshal, demarshal, print and parse functions used
// below, and a record's leading code byte selects which member they handle.
const RecordCodec<Paintgun4Deve> kDeve = ZAMTA_RECORD_CODEC(Paintgun4Deve);
const RecordCodec<Paintgun4Danim> kDanim = ZAMTA_RECORD_CODEC(Paintgun4Danim);

// The text is read back up to its terminating zero, so a record's whole text must fit in the 1024
// bytes.
template <class R>
std::string Print(const RecordCodec<R>& c, const R& r)
{
    char text[1024];
    c.print(text, sizeof text, &r);
    return text;
}

// Expects the codec to consume exactly the bytes given, so a record with trailing bytes fails here
// too. The checks are non-fatal: after a failure the caller still gets a record, one that began
// zeroed.
template <class R>
R Decode(const RecordCodec<R>& c, const std::vector<u8>& bytes)
{
    R r{};
    unsigned used = 0;
    EXPECT_EQ(c.demarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &r, &used), Ok);
    EXPECT_EQ(used, bytes.size());
    return r;
}

// Compares printed text and packed bytes rather than the structs, so only what the selected member
// prints or sends counts. The parser must also consume the whole text.
template <class R>
void ExpectTextRoundTrip(const RecordCodec<R>& c, const R& r)
{
    const std::string text = Print(c, r);
    R parsed{};
    EXPECT_EQ(c.parse(text.data(), static_cast<unsigned>(text.size()), &parsed), text.size());
    EXPECT_EQ(Print(c, parsed), text);
    EXPECT_EQ(PackRecord(c, parsed), PackRecord(c, r));
}

// The coordinates sit at the edges of what the wire can hold: the lowest and highest values, zero,
// a negative fraction, and 0.01, which lies off the 1/64 grid.
Paintgun4Danim HitResponse()
{
    Paintgun4Danim r{};
    r.code = 33;
    r.hitResponse.shotStep = 0xABC;
    r.hitResponse.hitStep = 0x00F;
    r.hitResponse.hitPos = {-8388608.0, 0.0, 1.0};
    r.hitResponse.hitVel = {0.01, -1.5, 8388607.984375};
    r.hitResponse.hitDoid = 0x7EDCBA9876543210;
    r.hitResponse.hitPresenceId = 7;
    return r;
}

TEST(Paintgun4Deve, ShotAndHitRequest)
{
    Paintgun4Deve shot{};
    shot.code = 16;
    shot.shot.shotStepPaintgun = 0x123 + 4096;  // passed modulo 4096
    shot.shot.shotStepShooter = 0x456;
    // The two steps share three bytes, high bits first: 0x123 and 0x456 become 12 34 56.
    EXPECT_EQ(PackRecord(kDeve, shot), (std::vector<u8>{16, 0x12, 0x34, 0x56}));
    const Paintgun4Deve shotBack = Decode(kDeve, PackRecord(kDeve, shot));
    EXPECT_EQ(Print(kDeve, shotBack), "Paintgun4Deve={code=16 shot={shotStepPaintgun=291 shotStepShooter=1110}}\n");
    // Uses the decoded copy, whose step is already reduced to 291.
    ExpectTextRoundTrip(kDeve, shotBack);

    Paintgun4Deve hit{};
    hit.code = 17;
    hit.hitRequest.shotStep = 0xFFF;
    hit.hitRequest.hitStepPilot = 1;
    hit.hitRequest.hitStepShadow = 0x800;
    hit.hitRequest.hitDoid = 0x0102030405060708;
    hit.hitRequest.hitPresenceId = 0xEE;
    const std::vector<u8> bytes = PackRecord(kDeve, hit);
    // Fields follow each other without byte alignment. Three 12-bit steps end in the middle of a
    // byte, so the 64-bit id is shifted by half a byte, and the last byte is filled up with zero
    // bits: 36 + 64 + 8 = 108 bits take 14 bytes after the code.
    EXPECT_EQ(bytes, (std::vector<u8>{17, 0xFF, 0xF0, 0x01, 0x80, 0x00, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x8E,
                                      0xE0}));
    EXPECT_EQ(Print(kDeve, hit),
              "Paintgun4Deve={code=17 hitRequest={shotStep=4095 hitStepPilot=1 hitStepShadow=2048"
              " hitDoid=72623859790382856 hitPresenceId=238}}\n");
    const Paintgun4Deve back = Decode(kDeve, bytes);
    // Only the top one of the 12 bits is set; a step read as signed would come back negative.
    EXPECT_EQ(back.hitRequest.hitStepShadow, 0x800u);
    EXPECT_EQ(back.hitRequest.hitDoid, 0x0102030405060708u);
    ExpectTextRoundTrip(kDeve, hit);
}

TEST(Paintgun4Danim, HitResponseOnTheSixtyFourthGrid)
{
    const Paintgun4Danim r = HitResponse();
    const std::vector<u8> bytes = PackRecord(kDanim, r);
    // Each coordinate takes 30 bits: the value times 64, rounded, plus 2^29. So -8388608 is sent
    // as all zeros, 0 as 0x20000000, 0.01 (0.64, rounded to 1) as 0x20000001, and 8388607.984375
    // as thirty ones.
    EXPECT_EQ(bytes, (std::vector<u8>{33,   0xAB, 0xC0, 0x0F, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x08, 0x00,
                                      0x00, 0x10, 0x20, 0x00, 0x00, 0x01, 0x7F, 0xFF, 0xFE, 0x83, 0xFF, 0xFF, 0xFF,
                                      0xF7, 0xED, 0xCB, 0xA9, 0x87, 0x65, 0x43, 0x21, 0x00, 0x70}));
    const Paintgun4Danim back = Decode(kDanim, bytes);
    // Rounded to the nearest 1/64 before it is sent: what the receiver uses.
    EXPECT_EQ(back.hitResponse.hitPos.xPos, -8388608.0);
    EXPECT_EQ(back.hitResponse.hitPos.yPos, 0.0);
    EXPECT_EQ(back.hitResponse.hitPos.zPos, 1.0);
    EXPECT_EQ(back.hitResponse.hitVel.xPos, 0.015625);
    EXPECT_EQ(back.hitResponse.hitVel.yPos, -1.5);
    EXPECT_EQ(back.hitResponse.hitVel.zPos, 8388607.984375);
    EXPECT_EQ(back.hitResponse.hitDoid, 0x7EDCBA9876543210u);
    EXPECT_EQ(back.hitResponse.hitPresenceId, 7u);
    EXPECT_EQ(Print(kDanim, back),
              "Paintgun4Danim={code=33 hitResponse={shotStep=2748 hitStep=15 hitPos={xPos=-8.3886080000000000e+06"
              " yPos=0.0000000000000000e+00 zPos=1.0000000000000000e+00} hitVel={xPos=1.5625000000000000e-02"
              " yPos=-1.5000000000000000e+00 zPos=8.3886079843750000e+06} hitDoid=9141386507638288912"
              " hitPresenceId=7}}\n");
    ExpectTextRoundTrip(kDanim, back);

    Paintgun4Danim shot{};
    shot.code = 32;
    shot.shot.shotStepPaintgun = 0x123;
    shot.shot.shotStepShooter = 0x456;
    EXPECT_EQ(PackRecord(kDanim, shot), (std::vector<u8>{32, 0x12, 0x34, 0x56}));
}

// The 12-bit steps of a received record widen to the step nearest the receiver's own.
TEST(Paintgun4Danim, TwelveBitStepsWidenAtTheWindowEdges)
{
    // now is the receiver's own step; sent is the sender's full step, of which only the low 12
    // bits travel.
    struct Case
    {
        u64 now;
        u64 sent;
    };
    // The window runs from 2047 steps behind to 2048 ahead. From 10000, the sent 3856 could mean
    // 7952 or 12048, equally far away, and the later one is expected. The other pairs cross a
    // multiple of 4096: 4096 travels as 0 and must not widen to 0 when the receiver is at 4095.
    const Case cases[] = {
        {10000, 10000}, {10000, 10000 - 2047}, {10000, 10000 + 2048}, {4095, 4096}, {4096, 4095}, {8191, 8200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        Paintgun4Danim r = HitResponse();
        r.hitResponse.shotStep = static_cast<u32>(c.sent % 4096);
        const Paintgun4Danim back = Decode(kDanim, PackRecord(kDanim, r));
        EXPECT_EQ(DobExpandStepNumber(back.hitResponse.shotStep, c.now), c.sent);
    }
}

// The outer code selects the helper, and the helper's record starts with a code of its own. The
// grab record goes three levels deep: 128, 128, then 32 for the transition.
TEST(Paintgun4DeveDanim, NestedHelperRecords)
{
    Paintgun4Deve aim{};
    aim.code = 129;
    aim.aimHelper.code = 16;
    aim.aimHelper.transitionRequest.latency = 3;
    aim.aimHelper.transitionRequest.step = 100;
    aim.aimHelper.transitionRequest.toState = 2;
    aim.aimHelper.transitionRequest.who = 99;
    const std::vector<u8> bytes = PackRecord(kDeve, aim);
    // Fatal, because the next checks index the first two bytes.
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes[0], 129);
    EXPECT_EQ(bytes[1], 16);
    const Paintgun4Deve back = Decode(kDeve, bytes);
    EXPECT_EQ(back.aimHelper.transitionRequest.toState, 2u);
    EXPECT_EQ(back.aimHelper.transitionRequest.who, 99u);
    ExpectTextRoundTrip(kDeve, aim);

    Paintgun4Danim grab{};
    grab.code = 128;
    grab.grabHelper.code = 128;
    grab.grabHelper.stateMachine.code = 32;
    grab.grabHelper.stateMachine.transition.step = 5;
    grab.grabHelper.stateMachine.transition.toState = 1;
    grab.grabHelper.stateMachine.transition.who = 7;
    const Paintgun4Danim g = Decode(kDanim, PackRecord(kDanim, grab));
    EXPECT_EQ(g.grabHelper.stateMachine.transition.who, 7u);
    ExpectTextRoundTrip(kDanim, grab);
}

TEST(Paintgun4DeveDanim, EachRefusesTheOthersCodes)
{
    struct Case
    {
        bool deve;
        u8 code;
    };
    // Besides the other record's codes, each gets the code just past its own shot and hit codes:
    // 18 and 34.
    const Case cases[] = {{true, 32}, {true, 33}, {true, 18}, {false, 16}, {false, 17}, {false, 34}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        TestLogCapture log(u"daspc");
        // 40 bytes are more than the 36 of a full hit response, so a refusal comes from the code
        // and not from running out of input.
        const std::vector<u8> bytes(40, 0);
        std::vector<u8> in = bytes;
        in[0] = c.code;
        unsigned used = 0;
        Result res = Ok;
        if (c.deve) {
            Paintgun4Deve r{};
            res = kDeve.demarshal(in.data(), 40, &r, &used);
        } else {
            Paintgun4Danim r{};
            res = kDanim.demarshal(in.data(), 40, &r, &used);
        }
        EXPECT_EQ(res, 1);
        // Short input also returns 1, so the log line is what shows that the selector was the
        // reason.
        EXPECT_TRUE(log.contains(std::string("bad union selector: ") + std::to_string(c.code) + "\n", 4));
    }
    // A hit response one byte short.
    std::vector<u8> bytes = PackRecord(kDanim, HitResponse());
    // The cut takes away the last four bits of hitPresenceId, so everything before it still
    // decodes and only the final field runs out.
    bytes.pop_back();
    TestLogCapture log(u"daspc");
    Paintgun4Danim r{};
    unsigned used = 0;
    EXPECT_EQ(kDanim.demarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &r, &used), 1);
    EXPECT_TRUE(log.contains(std::string("daspc: 0x"), 4));
}

}  // namespace
