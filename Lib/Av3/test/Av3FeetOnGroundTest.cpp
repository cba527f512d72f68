// Feet on the ground: footprints (spacing, alternating frames, ground that refuses them), the lift
// target of a sunken ankle, the ankle laid onto sloped ground and the five-pose fade of a foot.
#include "Av3/Av3FeetOnGround.h"

#include "Decal/DecalPainter.h"
#include "ZamtaCore/StringId.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Keeps a copy of each decal in the order painted, so the tests can compare neighbours and count
// what was let through.
class RecordingPainter final : public ImpDecalPainter
{
public:
    RecordingPainter() : ImpDecalPainter(nullptr, StringId(u"avFootPrints")) {}
    void paintDecal(const DecalRecord& decal) override { decals.push_back(decal); }
    std::vector<DecalRecord> decals;
};

// Only the presence is set. The tests rely on the other defaults of Av3Ground describing level
// ground at y = 0 that accepts footprints, so a point's height is simply its y.
Av3Ground Flat(u32 presence = 7)
{
    Av3Ground g;
    g.presence = presence;
    return g;
}

TEST(Av3FeetOnGround, FootprintsComeAtLeastTheSpacingApartAndAlternateFrames)
{
    RecordingPainter painter;
    Av3FeetOnGround feet;
    feet.setFootprintPainter(&painter);
    struct Step
    {
        int foot;
        double z;
        bool painted;
    };
    // 0.75 apart is more than sqrt(0.55) (0.7416); 0.74 is less.
    const Step steps[] = {{0, 0.0, true},  {1, -0.75, true}, {0, -1.49, false},
                          {0, -1.5, true}, {1, -2.25, true}, {0, -2.99, false}};
    size_t painted = 0;
    for (const Step& s : steps) {
        feet.footprint(s.foot, Triple(0.1, 0.02, s.z), FastOri::identity(), Flat());
        if (s.painted) {
            ASSERT_EQ(painter.decals.size(), ++painted) << s.z;
            // The frame is the foot's number, so the alternation comes from the order of the feet
            // and not from a counter.
            EXPECT_EQ(painter.decals.back().frame, static_cast<u32>(s.foot));
        } else {
            EXPECT_EQ(painter.decals.size(), painted) << s.z;
        }
    }
    for (size_t k = 1; k < painter.decals.size(); ++k)
        EXPECT_GT(Triple::distance(painter.decals[k].position, painter.decals[k - 1].position), std::sqrt(0.55));
}

TEST(Av3FeetOnGround, AFootprintLiesUnderTheAnkleAlongItsFront)
{
    RecordingPainter painter;
    Av3FeetOnGround feet;
    feet.setFootprintPainter(&painter);
    FastOri ankle;
    ankle.setHpr(30.0, -20.0, 0.0);  // toes turned and pointing down
    // A presence of 9 instead of the helper's 7 shows that the value is taken from the ground.
    feet.footprint(1, Triple(2, 0.03, 5), ankle, Flat(9));
    ASSERT_EQ(painter.decals.size(), 1u);
    const DecalRecord& d = painter.decals[0];
    EXPECT_NEAR(d.position.x_, 2.0, 1e-12);
    // The decal lies 0.04 below the ankle along the normal, here at -0.01, slightly under the
    // surface.
    EXPECT_NEAR(d.position.y_, 0.03 - 0.04, 1e-12);
    EXPECT_NEAR(d.position.z_, 5.0, 1e-12);
    EXPECT_EQ(d.normal.y_, 1.0);
    // The front laid flat and made unit: the same heading, no height.
    Triple flat = ankle.front();
    flat.y_ = 0;
    flat.normalize();
    EXPECT_NEAR(d.direction.x_, flat.x_, 1e-9);
    EXPECT_NEAR(d.direction.y_, 0.0, 1e-12);
    EXPECT_NEAR(d.direction.z_, flat.z_, 1e-9);
    EXPECT_EQ(d.size, 0.3);
    EXPECT_EQ(d.colour, 0xffffffffu);
    EXPECT_EQ(d.frame, 1u);
    EXPECT_EQ(d.presence, 9u);
}

TEST(Av3FeetOnGround, NoFootprintAboveTheGroundOnGroundThatRefusesThemOrWithoutAPainter)
{
    RecordingPainter painter;
    Av3FeetOnGround feet;
    // Without a painter the call does nothing, and it must not be remembered as a footprint
    // either.
    feet.footprint(0, Triple(0, 0, 0), FastOri::identity(), Flat());
    feet.setFootprintPainter(&painter);
    // A height of 0.04 is already too high, while 0.03 in the test above still leaves a print.
    feet.footprint(0, Triple(0, 0.04, 0), FastOri::identity(), Flat());
    Av3Ground refusing = Flat();
    refusing.acceptsFootprints = false;
    feet.footprint(0, Triple(0, 0, 0), FastOri::identity(), refusing);
    EXPECT_TRUE(painter.decals.empty());
    // Nothing painted so far counts as the last footprint.
    feet.footprint(0, Triple(0, 0, 0.1), FastOri::identity(), Flat());
    EXPECT_EQ(painter.decals.size(), 1u);
}

TEST(Av3FeetOnGround, OnSlopedGroundHeightsAndDirectionsFollowTheNormal)
{
    RecordingPainter painter;
    Av3FeetOnGround feet;
    feet.setFootprintPainter(&painter);
    Av3Ground slope = Flat();
    slope.normal = Triple(0, 1, 1);
    slope.normal.normalize();
    slope.point = Triple(0, 0, 0);
    // 0.02 above the slope along its normal.
    Triple ankle = slope.normal;
    ankle.scale(0.02);
    EXPECT_NEAR(Av3FeetOnGround::heightAbove(ankle, slope), 0.02, 1e-12);
    feet.footprint(0, ankle, FastOri::identity(), slope);
    ASSERT_EQ(painter.decals.size(), 1u);
    // The ankle's 0.02 minus the 0.04 drop gives -0.02, measured along the tilted normal and not
    // along y.
    EXPECT_NEAR(Av3FeetOnGround::heightAbove(painter.decals[0].position, slope), -0.02, 1e-12);
    // The identity front is not parallel to this slope, so it has to lose its part along the
    // normal and then be brought back to length 1.
    EXPECT_NEAR(Triple::dotProduct(painter.decals[0].direction, slope.normal), 0.0, 1e-12);
    EXPECT_NEAR(painter.decals[0].direction.length(), 1.0, 1e-12);
}

TEST(Av3FeetOnGround, TheRootMustStandAQuarterAboveTheGround)
{
    // The limit itself counts as high enough.
    EXPECT_TRUE(Av3FeetOnGround::rootHighEnough(Triple(0, 0.25, 0), Flat()));
    EXPECT_FALSE(Av3FeetOnGround::rootHighEnough(Triple(0, 0.24, 0), Flat()));
}

TEST(Av3FeetOnGround, ASunkenAnkleIsLiftedOntoTheGroundAndLoweredWithALowPelvis)
{
    struct Case
    {
        Triple ankle, root;
        double pelvis;
        Triple target;
    };
    // The lift goes up to the ground at y = 0, less the amount by which the root is lower than the
    // pelvis height of 0.9. A root at 1.0 takes nothing off; 0.8 gives 0 - 0.1 = -0.1; 0.5 gives
    // -0.4, which is even below the ankle's own -0.3.
    const Case cases[] = {
        {Triple(0.1, -0.1, 0.2), Triple(0, 1.0, 0), 0.9, Triple(0.1, 0, 0.2)},
        {Triple(0.1, -0.1, 0.2), Triple(0, 0.8, 0), 0.9, Triple(0.1, -0.1, 0.2)},
        {Triple(0.1, -0.3, 0.2), Triple(0, 0.5, 0), 0.9, Triple(0.1, -0.4, 0.2)},
    };
    for (const Case& c : cases) {
        Triple t;
        ASSERT_TRUE(Av3FeetOnGround::liftTarget(c.ankle, Triple(0, 1, 0), c.root, c.pelvis, Flat(), &t));
        EXPECT_NEAR(t.x_, c.target.x_, 1e-12);
        EXPECT_NEAR(t.y_, c.target.y_, 1e-12);
        EXPECT_NEAR(t.z_, c.target.z_, 1e-12);
    }
    // A vertical wall is never met going up.
    Av3Ground wall = Flat();
    wall.normal = Triple(1, 0, 0);
    Triple t;
    // The up direction is perpendicular to the wall's normal, so the line from the ankle runs
    // parallel to the plane and has no meeting point. The result is then false, and callers must
    // not use the target.
    EXPECT_FALSE(Av3FeetOnGround::liftTarget(Triple(-1, 0, 0), Triple(0, 1, 0), Triple(0, 1, 0), 0.9, wall, &t));
}

TEST(Av3FeetOnGround, TheAnkleOnTheGroundKeepsItsRightAndTakesTheNormalAsUp)
{
    FastOri ankle;
    ankle.setHpr(30.0, -25.0, 10.0);
    Triple normal(0.2, 1.0, -0.3);
    normal.normalize();
    const FastOri laid = Av3FeetOnGround::onGround(ankle, normal);
    EXPECT_NEAR(Triple::dotProduct(laid.up(), normal), 1.0, 1e-5);
    // The right is the old right made perpendicular to the normal.
    Triple right = ankle.right();
    right.subtractScaled(normal, Triple::dotProduct(right, normal));
    right.normalize();
    EXPECT_NEAR(Triple::dotProduct(laid.right(), right), 1.0, 1e-5);
    EXPECT_NEAR(Triple::dotProduct(laid.front(), normal), 0.0, 1e-5);
}

TEST(Av3FeetOnGround, AFootThatStartsOrStopsBeingAdjustedFadesOverFivePoses)
{
    Av3FeetOnGround feet;
    double hipKnee = 0, ankleToe = 0;
    // The weights start at 1: the first poses fade in too.
    int initial = 0;
    // Each call uses up one pose of the fade, so the loop ends by itself: five calls return true
    // and the sixth false.
    while (feet.fadeWeights(0, &hipKnee, &ankleToe))
        ++initial;
    EXPECT_EQ(initial, 5);
    // A foot begins as not adjusted, so only a change of state may start a fade.
    feet.setAdjusted(0, false);  // no change: no fade
    EXPECT_FALSE(feet.fadeWeights(0, &hipKnee, &ankleToe));
    feet.setAdjusted(0, true);
    // The weight drops by 0.2 before it is handed out, so the first pose gets 0.8 and the fifth
    // still returns true with weight 0. Hip and knee get a fifth of the ankle's weight, 0.16 on
    // the first pose.
    const double expected[] = {0.8, 0.6, 0.4, 0.2, 0.0};
    for (double w : expected) {
        ASSERT_TRUE(feet.fadeWeights(0, &hipKnee, &ankleToe));
        EXPECT_NEAR(ankleToe, w, 1e-6);
        EXPECT_NEAR(hipKnee, 0.2 * w, 1e-6);
    }
    EXPECT_FALSE(feet.fadeWeights(0, &hipKnee, &ankleToe));
    // The other foot is on its own.
    int other = 0;
    // Foot 1 still has its whole initial fade, untouched by the calls for foot 0.
    while (feet.fadeWeights(1, &hipKnee, &ankleToe))
        ++other;
    EXPECT_EQ(other, 5);
    // Going back to unadjusted is a change as well and starts a new fade.
    feet.setAdjusted(0, false);
    EXPECT_TRUE(feet.fadeWeights(0, &hipKnee, &ankleToe));
}

}  // namespace

namespace {

// Stands in for the leg solver and only notes which foot was to be moved where, so no skeleton is
// needed.
class RecordingLegs final : public PixAv3LegSolver
{
public:
    void solveLeg(int foot, const Triple& target) override
    {
        feet.push_back(foot);
        targets.push_back(target);
    }
    std::vector<int> feet;
    std::vector<Triple> targets;
};

TEST(Av3FeetOnGround, OnlyASunkenFootIsLiftedAndAFootAboveTheGroundIsLeftAlone)
{
    struct Case
    {
        double ankleHeight, rootHeight;
        bool footprint, adjusted;
    };
    // The four heights separate the two limits: 0.10 is too high for a print, 0.02 is low enough
    // for a print but not sunken, and -0.05 gets both a print and a lift. In the last row the root
    // at 0.24 misses the 0.25 minimum, which blocks the print too.
    const Case cases[] = {
        {0.10, 1.0, false, false},
        {0.02, 1.0, true, false},
        {-0.05, 1.0, true, true},
        {-0.05, 0.24, false, false},  // the root stands too low: no fitting at all
    };
    for (const Case& c : cases) {
        RecordingPainter painter;
        RecordingLegs legs;
        Av3FeetOnGround feet;
        feet.setFootprintPainter(&painter);
        FastOri ankle;
        ankle.setHpr(10.0, -30.0, 0.0);
        // fitFoot() changes the ankle in place, so the old value is kept for the exact comparison
        // below.
        const FastOri before = ankle;
        const bool adjusted = feet.fitFoot(1, Triple(0.1, c.ankleHeight, 0.3), &ankle, Triple(0, c.rootHeight, 0),
                                           Triple(0, 1, 0), 0.9, Flat(), &legs);
        EXPECT_EQ(adjusted, c.adjusted) << c.ankleHeight;
        EXPECT_EQ(painter.decals.size(), c.footprint ? 1u : 0u) << c.ankleHeight;
        if (c.adjusted) {
            ASSERT_EQ(legs.feet, std::vector<int>{1});
            EXPECT_NEAR(legs.targets[0].x_, 0.1, 1e-12);
            // The root at 1.0 is above the pelvis height of 0.9, so nothing is taken off and the
            // target lies exactly on the ground.
            EXPECT_NEAR(legs.targets[0].y_, 0.0, 1e-12);
            EXPECT_NEAR(legs.targets[0].z_, 0.3, 1e-12);
            // The ankle started pitched by -30 degrees, so an upright up axis shows that it was
            // laid onto the ground.
            EXPECT_NEAR(ankle.up().y_, 1.0, 1e-5);
        } else {
            EXPECT_TRUE(legs.feet.empty()) << c.ankleHeight;
            EXPECT_TRUE(ankle.x == before.x && ankle.y == before.y && ankle.z == before.z && ankle.w == before.w);
        }
    }
}

TEST(Av3FeetOnGround, AFootThatSinksAndComesUpFadesEachTime)
{
    Av3FeetOnGround feet;
    double hipKnee = 0, ankleToe = 0;
    // Uses up the fade that every foot starts with, so that later fades can come only from
    // fitFoot().
    while (feet.fadeWeights(0, &hipKnee, &ankleToe)) {
    }
    FastOri ankle = FastOri::identity();
    const Triple root(0, 1, 0), up(0, 1, 0);
    // A foot 0.2 above the ground stays unadjusted, so no fade starts. Neither a painter nor a
    // solver is given; the state of the foot is still tracked and returned.
    feet.fitFoot(0, Triple(0, 0.2, 0), &ankle, root, up, 0.9, Flat(), nullptr);
    EXPECT_FALSE(feet.fadeWeights(0, &hipKnee, &ankleToe));
    EXPECT_TRUE(feet.fitFoot(0, Triple(0, -0.1, 0), &ankle, root, up, 0.9, Flat(), nullptr));
    int fades = 0;
    while (feet.fadeWeights(0, &hipKnee, &ankleToe))
        ++fades;
    EXPECT_EQ(fades, 5);
    // Coming back up ends the adjustment, and that change starts the fade again.
    EXPECT_FALSE(feet.fitFoot(0, Triple(0, 0.2, 0), &ankle, root, up, 0.9, Flat(), nullptr));
    EXPECT_TRUE(feet.fadeWeights(0, &hipKnee, &ankleToe));
}

}  // namespace
