// Position quantisers and reference frames.
#include "Dob/DobPosition.h"

#include "Dob/DobConstants.h"
#include "Edprop/EdpropTypeDesc.h"
#include "Edprop/EdpropValue.h"
#include "Math/FastOri.h"
#include "Math/OriDasp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double Step = 2048.0 / 2097151.0;

DobRefFrame frameAt(double r, double theta, double phi)
{
    DobRefFrame f;
    f.setDobGlobalPos(DobGlobalPos{r, theta, phi});
    return f;
}

TEST(DobQuantisers, LocalPositionIsClampedToTheFrame)
{
    const DobRefFrame frame = frameAt(6400000.0, 10.0, 20.0);
    ASSERT_TRUE(frame.isValid());
    const Triple o = frame.origin();
    struct Case
    {
        double offset, expected;
    } const cases[] = {{1024, 1024}, {2000, 1024}, {-1024, -1024}, {-5000, -1024}};
    for (const Case& c : cases) {
        DobLocalPos local{};
        DobGetPosByDobRefFrame(Triple(o.x() + c.offset, o.y(), o.z()), frame, &local);
        EXPECT_EQ(local.localX, c.expected) << c.offset;
        // Index 2097151 at the top, 0 at the bottom.
        EXPECT_EQ(std::floor((local.localX + 1024.0) / Step + 0.5), std::floor((c.expected + 1024.0) / Step + 0.5));
    }
}

TEST(DobRefFrame, NeedsRecentering)
{
    DobRefFrame never;
    EXPECT_FALSE(never.isValid());
    EXPECT_TRUE(never.needsRecentering(Triple(0, 0, 0)));
    const DobRefFrame frame = frameAt(6400000.0, 10.0, 20.0);
    const Triple o = frame.origin();
    EXPECT_TRUE(frame.needsRecentering(Triple(o.x() + 1024.0, o.y(), o.z())));
    EXPECT_TRUE(frame.needsRecentering(Triple(o.x(), o.y() - 1024.0, o.z())));
    EXPECT_FALSE(frame.needsRecentering(Triple(o.x(), o.y(), o.z() + 1023.99)));
    EXPECT_FALSE(frame.needsRecentering(o));
}

TEST(DobRefFrame, ZeroRadiusMakesTheFrameNotValid)
{
    DobRefFrame frame = frameAt(6400000.0, 10.0, 20.0);
    frame.setDobGlobalPos(DobGlobalPos{0.0, 10.0, 20.0});
    EXPECT_FALSE(frame.isValid());
    const DobGlobalPos g = frame.getDobGlobalPos();
    EXPECT_EQ(g.r, 0.0);
    EXPECT_EQ(g.theta, 0.0);
    EXPECT_EQ(g.phi, 0.0);
}

TEST(DobRefFrame, FarOriginLiesOnTheLatticeUnclamped)
{
    const DobRefFrame frame = frameAt(6400000.0, 33.3, -12.5);
    const Triple o = frame.origin();
    for (const double c : {o.x(), o.y(), o.z()}) {
        EXPECT_GT(std::fabs(c), 1024.0);
        const double m = (c + 1024.0) * 2097151.0 / 2048.0;
        EXPECT_NEAR(m, std::round(m), 1e-3) << c;
    }
    // Near the expected cartesian point (r cos(phi) sin(theta), r sin(phi), r cos(phi) cos(theta)).
    const double t = 33.3 * M_PI / 180.0, p = -12.5 * M_PI / 180.0;
    EXPECT_NEAR(o.x(), 6400000.0 * std::cos(p) * std::sin(t), Step);
    EXPECT_NEAR(o.y(), 6400000.0 * std::sin(p), Step);
    EXPECT_NEAR(o.z(), 6400000.0 * std::cos(p) * std::cos(t), Step);
}

TEST(DobRefFrame, SetFromPosHoldsTheDecodedGlobalPosition)
{
    DobRefFrame frame;
    frame.setFromPos(Triple(1000000.0, 2000000.0, 5000000.0));
    ASSERT_TRUE(frame.isValid());
    const DobGlobalPos g = frame.getDobGlobalPos();
    // What a receiver of the 7-byte form decodes: marshalling it again gives the same bytes.
    u8 a[7], b[7];
    ASSERT_EQ(DobGlobalPosMarshal(g, a, 7), 7u);
    DobGlobalPos back{};
    unsigned consumed = 0;
    ASSERT_EQ(DobGlobalPosDemarshal(a, 7, &back, &consumed), Ok);
    EXPECT_EQ(back.r, g.r);
    EXPECT_EQ(back.theta, g.theta);
    EXPECT_EQ(back.phi, g.phi);
    ASSERT_EQ(DobGlobalPosMarshal(back, b, 7), 7u);
    EXPECT_EQ(std::vector<u8>(a, a + 7), std::vector<u8>(b, b + 7));
    EXPECT_NEAR(g.r, std::sqrt(1e12 + 4e12 + 25e12), 3000.0);
}

TEST(DobQuantisers, SimulatorRoundTripIsBitIdentical)
{
    // Sender: a frame at the first position, then its own state rounded before sending.
    const Triple start(1234567.891, -2345678.123, 5432109.876);
    DobRefFrame sender;
    sender.setFromPos(start);
    // The frame's origin lies within a few hundred units of the start (the global position's grid).
    Triple pos(start.x() + 12.3456789, start.y() - 17.000123, start.z() + 100.5);
    Triple vel(3.14159, -250.0, 99.999);
    ASSERT_FALSE(sender.needsRecentering(pos));
    DobRoundPosVelByDobRefFrame(pos, vel, sender, &pos, &vel);

    DobStandardDasp global{};
    global.code = 1;
    global.global.globalPos = sender.getDobGlobalPos();
    DobStandardDasp local{};
    local.code = 2;
    DobGetPosByDobRefFrame(pos, sender, &local.local.outAndAbout.localPos);
    u8 g[32], l[32];
    const unsigned gn = DobStandardDaspMarshal(global, g, sizeof g);
    const unsigned ln = DobStandardDaspMarshal(local, l, sizeof l);
    ASSERT_EQ(gn, 9u);
    ASSERT_EQ(ln, 12u);

    // Receiver: the frame from the global member, the position from the local member.
    DobStandardDasp rg{}, rl{};
    unsigned consumed = 0;
    ASSERT_EQ(DobStandardDaspDemarshal(g, gn, &rg, &consumed), Ok);
    ASSERT_EQ(DobStandardDaspDemarshal(l, ln, &rl, &consumed), Ok);
    DobRefFrame receiver;
    receiver.setDobGlobalPos(rg.global.globalPos);
    const DobLocalPos& lp = rl.local.outAndAbout.localPos;
    const Triple received = receiver.toGlobal(Triple(lp.localX, lp.localY, lp.localZ));
    EXPECT_EQ(received.x(), pos.x());
    EXPECT_EQ(received.y(), pos.y());
    EXPECT_EQ(received.z(), pos.z());

    // Velocity on its 18-bit grid; a second rounding changes nothing.
    Triple again = pos, vel2 = vel;
    DobRoundPosVelByDobRefFrame(again, vel2, sender, &again, &vel2);
    EXPECT_EQ(again.x(), pos.x());
    EXPECT_EQ(vel2.y(), vel.y());
    EXPECT_NEAR(vel.x(), 3.14159, 2048.0 / 262143.0 / 2);
}

TEST(DobQuantisers, SmallDeltaAgainstTheLastSentState)
{
    const Triple refPos(100, 200, 300), refVel(1, 2, 3);
    Triple pos, vel;
    DobRoundPosVelBySmallDeltaPos(Triple(150.0001, 200, 500), Triple(1.5, 2, -200), refPos, refVel, &pos, &vel);
    EXPECT_NEAR(pos.x(), 150.0001, 204.8 / 2097151.0);
    EXPECT_EQ(pos.z(), 300 + 102.4);  // beyond the delta range: its bound
    EXPECT_EQ(vel.z(), 3 - 102.4);
}

TEST(DobQuantisers, OrientationsRoundAsTheReceiverDecodes)
{
    FastOri ori;
    ori.setHpr(30.0, -20.0, 10.0);
    FastOri rounded = ori;
    OriDaspFine wire{};
    DobRoundAndGetOri(&rounded, &wire);
    FastOri received;
    DobSetOri(wire, &received);
    EXPECT_TRUE(FastOri::equal(rounded, received));
    // The frame plays no part.
    FastOri a, b;
    DobSetOriByDobRefFrame(wire, DobRefFrame(), &a);
    DobSetOriByDobRefFrame(wire, frameAt(6400000.0, 1, 2), &b);
    EXPECT_TRUE(FastOri::equal(a, received));
    EXPECT_TRUE(FastOri::equal(b, received));
    FastOri coarse = ori;
    DobRoundOriCoarse(&coarse);
    OriDaspCoarse cw{};
    DobGetOri(coarse, &cw);
    FastOri c2;
    DobSetOri(cw, &c2);
    EXPECT_TRUE(FastOri::equal(coarse, c2));
}

TEST(DobQuantisers, RangedTypes)
{
    EXPECT_EQ(DobRoundQuarterDelta(1.1), 1.0);
    EXPECT_EQ(DobRoundQuarterDelta(1.2), 1.25);
    EXPECT_EQ(DobRoundQuarterDelta(500.0), 128.0);
    EXPECT_NEAR(DobRoundCentiDelta(3.14159), 3.14, 1e-9);
    EXPECT_EQ(DobRoundCoarseHeading(91.4), 90.0);
    EXPECT_NEAR(DobRoundUnitComponent(0.33), 0.35, 1e-12);
    EXPECT_EQ(DobRoundQuarterCoordinate(1000.1), 1000.0);
    EXPECT_NEAR(DobRoundCentiCoordinate(-12345.678), -12345.68, 1e-6);
    EXPECT_EQ(DobRoundQuarterPositive(-3.0), 0.0);
    EXPECT_EQ(DobRoundPosCoordinate(1024.0), 1024.0);
    // The edprop range, not the quantiser bound, is accepted.
    EdpropTypeDesc desc;
    InitDobCentiDeltaEdpropTypeDesc(&desc);
    EXPECT_EQ(desc.type, EdpropTypeFloatRange);
    EXPECT_EQ(desc.floatRange.maximum, 1024.0f);
    EXPECT_EQ(desc.floatRange.step, 0.01f);
    EdpropValue v;
    v.floatRange = 1024.0f;
    EXPECT_TRUE(CheckDobCentiDeltaEdpropValue(v));
    v.floatRange = 1500.0f;
    EXPECT_FALSE(CheckDobCentiDeltaEdpropValue(v));
    InitDobQuarterCoordinateEdpropTypeDesc(&desc);
    EXPECT_EQ(desc.floatRange.minimum, -8388608.0f);
    v.floatRange = -8388600.0f;
    EXPECT_TRUE(CheckDobQuarterCoordinateEdpropValue(v));
    v.floatRange = -8388608.0f;  // below the check's bound of -8388607.75
    EXPECT_FALSE(CheckDobQuarterCoordinateEdpropValue(v));
    InitDobDoidVisLinkTypeEdpropTypeDesc(&desc);
    EXPECT_EQ(desc.enumeration.count, 4u);
    EXPECT_EQ(std::u16string(desc.enumeration.names[3]), u"Unused3");
    v.enumeration = 4;
    EXPECT_FALSE(CheckDobDoidVisLinkTypeEdpropValue(v));
    v.enumeration = 1;
    EXPECT_TRUE(CheckSubthobTypeEdpropValue(v));
}

}  // namespace
