// The gun's body on the copies: the source of truth's frame and state records place the body of
// every other copy where the source of truth has it, and each state record is logged as a
// correction for its widened step.
#include "Paintgun/Paintgun4.h"
#include "Paintgun/Paintgun4Dasp.h"
#include "Roviv/RovivSimpleObject.h"

#include "ExpectTriple.h"
#include "PaintgunThreeCopies.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace paintgun_test;

// The body's position at step, or nothing (false) when the body has no state there.
bool BodyAt(Copy& copy, s64 step, Triple* position)
{
    double radius = 0;
    return copy.gun->body()->presence()->presencePositionAt(static_cast<u64>(step), position, &radius) == 0;
}

EdpropPosOrDel LyingAt(const Triple& position)
{
    EdpropPosOrDel v{};
    v.posMode = 0;
    v.position = position;
    return v;
}

TEST(Paintgun4BodyRecords, TheSourceOfTruthsRecordsPlaceTheOtherCopiesBodies)
{
    ThreeCopyHost host;
    // A place on the world's globe (a frame's origin travels as a radius of 2^21 m and more).
    const Triple laid(3.0, 4000000.5, -4.0);
    ASSERT_TRUE(host.copy(Sob).gun->setEdpropPosOrDel(LyingAt(laid)));
    host.run(30);
    Triple atSob;
    ASSERT_TRUE(BodyAt(host.copy(Sob), host.now(), &atSob));
    // Where it was put, on the body's grid of 2048 m / 2^21.
    ExpectTriple(atSob, laid.x(), laid.y(), laid.z(), 1e-3);
    for (int i : {Pilot, Viewer}) {
        Triple p;
        ASSERT_TRUE(BodyAt(host.copy(i), host.now(), &p)) << "copy " << i;
        ExpectTriple(p, atSob.x(), atSob.y(), atSob.z(), 1e-3);
    }
}

TEST(Paintgun4BodyRecords, AStateRecordIsLoggedAsACorrectionForItsWidenedStep)
{
    ThreeCopyHost host;
    TestLogCapture log{u"Paintgun"};
    // A state record for step 4097 (low 12 bits 1), received at step 4100 by a clone; its body
    // refuses the record (no frame yet), which changes nothing of the line.
    host.clock().currentStepNumber = 4100;
    Paintgun4Dasp r{};
    r.code = 2;
    r.local.step = 4097 & 0xFFF;
    r.local.posMode = 0;
    u8 bytes[256];
    const unsigned n = Paintgun4DaspMarshal(r, bytes, sizeof bytes);
    ASSERT_GT(n, 0u);
    host.copy(Viewer).receive(DaspKind, 0, std::vector<u8>(bytes, bytes + n));
    EXPECT_TRUE(log.has(u"***Paintgun 16962 receive roviv correction for step 4097\n"));
}

}  // namespace
