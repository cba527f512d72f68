// The dust arc: its phases, the jump of a zero travel, isOn while frozen, the shared colours and
// the particles of a finished arc.
#include "Fx/FxDustArc.h"

#include "FxFixture.h"

namespace {

class DustArcTest : public FxFixture
{
protected:
    // Returns an arc that is operating but still off. End points, radius and timing are left to
    // the test, which sets what it needs before calling on().
    FxDustArc* make()
    {
        auto* a = static_cast<FxDustArc*>(NewFxDustArc());
        a->setRenderSettings(settings);
        a->setRunMode(RunModeOperating);
        a->setOrientation(FastOri::identity());
        return a;
    }
};

TEST_F(DustArcTest, WaitsTravelsLingersAndSwitchesOff)
{
    struct Case
    {
        int delay, travel, linger;
        int atEnd;  // first step at the end point
        int offAt;
    };
    // The arc reaches its end at delay + travel and goes off at delay + travel + linger + 1: 2 +
    // 25 = 27 and 2 + 25 + 2 + 1 = 30. With zero travel the jump takes the first step after the
    // delay: 3 + 1 = 4, off at 3 + 0 + 1 + 1 = 5.
    const Case cases[] = {{0, 10, 5, 10, 16}, {2, 25, 2, 27, 30}, {3, 0, 1, 4, 5}};
    for (const Case& c : cases) {
        FxDustArc* a = make();
        a->setEndPoints(Triple(0, 0, 0), Triple(10, 0, 0));
        a->setRadius(0.1);
        a->setTiming(c.delay, c.travel, c.linger);
        a->on();
        for (int step = 1; step <= c.offAt; ++step) {
            ASSERT_TRUE(a->isOn()) << step;
            a->step();
            // The base point is the path without the random spray, so it can be checked closely:
            // in the second case step 3 gives 10 x (3 - 2) / 25 = 0.4. The zero-travel case never
            // reaches the division, as step 4 is already its end.
            const double x = a->basePoint().x();
            if (step <= c.delay)
                EXPECT_EQ(x, 0.0) << step;
            else if (step < c.atEnd)
                EXPECT_NEAR(x, 10.0 * (step - c.delay) / c.travel, 1e-12) << step;
            else
                EXPECT_EQ(x, 10.0) << step;
        }
        EXPECT_FALSE(a->isOn()) << c.offAt;
        EXPECT_EQ(a->stepCount(), 0);
        a->deleteMe();
    }
}

TEST_F(DustArcTest, IsOnIsFalseWhileFrozen)
{
    FxDustArc* a = make();
    a->setTiming(0, 10, 5);
    a->on();
    EXPECT_TRUE(a->isOn());
    a->setRunMode(RunModeFrozen);
    EXPECT_FALSE(a->isOn());
    a->deleteMe();
}

TEST_F(DustArcTest, SprayStaysWithinTheRadiusAndEmitsBothKinds)
{
    FxDustArc* a = make();
    // Equal end points hold the base point still, so the distance checked below comes from the
    // spray alone.
    a->setEndPoints(Triple(0, 0, -5), Triple(0, 0, -5));
    a->setRadius(0.5);
    a->setTiming(0, 10, 5);
    a->on();
    for (int i = 0; i < 3; ++i)
        a->step();
    // Sparks and puffs alike: one spark and two puffs a step.
    EXPECT_EQ(a->manager()->liveCount(), 9u);
    // k is at most radius x 1: the spray point lies within the radius of the base point.
    EXPECT_LE(Triple::distance(a->sparkEmitter()->worldPosition, Triple(0, 0, -5)), 0.5);
    // Both emitters share one spray point per step.
    EXPECT_EQ(a->sparkEmitter()->worldPosition.x(), a->puffEmitter()->worldPosition.x());
    a->setSparksOnly(true);
    a->step();
    // Sparks only: the fourth step adds one spark and no puffs, 9 + 1 = 10, while the particles
    // already out live on.
    EXPECT_EQ(a->manager()->liveCount(), 10u);
    a->deleteMe();
}

TEST_F(DustArcTest, AFinishedArcNeitherStepsNorDraws)
{
    FxDustArc* a = make();
    a->setEndPoints(Triple(0, 0, -5), Triple(1, 0, -5));
    // Goes off on step 0 + 2 + 0 + 1 = 3, with particles still alive; without them the checks
    // below would prove nothing.
    a->setTiming(0, 2, 0);
    a->on();
    for (int i = 0; i < 3; ++i)
        a->step();
    ASSERT_FALSE(a->isOn());
    const u32 live = a->manager()->liveCount();
    ASSERT_GT(live, 0u);
    // Copied by value, since a reference into the pool would follow any movement and always
    // compare equal.
    const Particle before = a->manager()->pool()[0];
    a->step();
    a->render();
    EXPECT_EQ(a->manager()->liveCount(), live);
    EXPECT_EQ(a->manager()->pool()[0].position[0], before.position[0]);
    EXPECT_TRUE(renderer.draws.empty());
    a->deleteMe();
}

TEST_F(DustArcTest, ColoursReachArcsMadeLater)
{
    FxDustArc* first = make();
    // Changes colours shared by all arcs: this arc shows them at once, later ones from creation.
    first->setColors(0x11223344, 0x55667788);
    EXPECT_EQ(first->puffSettings()->rgbaChoices[0], 0x11223344u);
    EXPECT_EQ(first->sparkSettings()->rgbaChoices[0], 0x55667788u);
    FxDustArc* later = make();
    EXPECT_EQ(later->puffSettings()->rgbaChoices[0], 0x11223344u);
    EXPECT_EQ(later->sparkSettings()->rgbaChoices[0], 0x55667788u);
    // Back to the colours every arc starts with.
    later->setColors(0xc8ffffff, 0x64ffffff);
    FxDustArc* fresh = make();
    EXPECT_EQ(fresh->puffSettings()->rgbaChoices[0], 0xc8ffffffu);
    EXPECT_EQ(fresh->sparkSettings()->rgbaChoices[0], 0x64ffffffu);
    first->deleteMe();
    later->deleteMe();
    fresh->deleteMe();
}

TEST_F(DustArcTest, OnAgainAfterOffRestartsTheEmitters)
{
    FxDustArc* a = make();
    a->setTiming(0, 10, 5);
    a->on();
    EXPECT_EQ(a->manager()->activeEmitterCount(), 2u);
    a->off();
    EXPECT_EQ(a->manager()->activeEmitterCount(), 0u);
    a->on();
    // Still two, one for puffs and one for sparks: a restart must not pile new emitters on top of
    // the old pair.
    EXPECT_EQ(a->manager()->activeEmitterCount(), 2u);
    EXPECT_EQ(a->manager()->maxNumParticles(), 65u);
    a->deleteMe();
}

}  // namespace
