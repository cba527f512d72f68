// The terrain kick-up: its pool from the rate, emission at full and half speed, stopping when
// still, the landing burst, and stepping with the ground's push.
#include "Fx/FxTerrainKickUp.h"

#include "FxFixture.h"
#include "RovivTestTesters.h"

namespace {

// Sets velocities on a kick-up and reads the results back from its dust and stone emitters and its
// particle manager. Content hands it a presence directory and a step number fixed at 100, so
// nothing here depends on a moving clock. Rates are given per second but checked per step, at 30
// steps a second.
class Content final : public PixFxKickUpContent
{
public:
    PixWobPresenceDirectory* presenceDirectory() override { return &directory; }
    s64 currentStep() override { return 100; }
    RovivTestDirectory directory;
};

class KickUpTest : public FxFixture
{
protected:
    // Rate and maximum speed go in before the start. The caller must call deleteMe within the
    // test, while content still exists.
    FxTerrainKickUp* make(double perSecond, double speed)
    {
        auto* k = static_cast<FxTerrainKickUp*>(NewFxTerrainKickUp());
        k->setRenderSettings(settings);
        k->setContentProvider(&content);
        k->setParticlePerSecondAndSpeed(perSecond, speed);
        k->setRunMode(RunModeOperating);
        return k;
    }
    Content content;
};

TEST_F(KickUpTest, PoolFromTheRate)
{
    FxTerrainKickUp* k = make(65, 20);
    // truncate(64 x (2.0 x 0.05 + 0.5 x 0.95) x 65) = truncate(2391.999...) = 2391 bytes: 37 particles.
    EXPECT_EQ(k->manager()->maxNumParticles(), 2391u / 64);
    k->deleteMe();
}

TEST_F(KickUpTest, EmissionFollowsTheSpeedSquared)
{
    struct Case
    {
        Triple velocity;
        double dust, stone, speed;
    };
    // Base rate 1 a step (30 a second), maximum speed 20.
    const Case cases[] = {
        {Triple(20, 0, 0), 0.95, 0.5, 3.5},
        {Triple(0, 0, -40), 0.95, 0.5, 3.5},        // above the maximum: clamped
        {Triple(10, 0, 0), 0.25 * 0.95, 0.25 * 0.5, 3.5},
        {Triple(6, 0, 0), 0.0, 0.0, 3.0},           // rate 0.09 is below 0.2
    };
    // The emitted share is (speed / 20) squared, so speed 10 gives 0.25. Each case takes a new
    // kick-up, so no earlier velocity can affect it.
    for (const Case& c : cases) {
        FxTerrainKickUp* k = make(30, 20);
        k->setVelocity(c.velocity);
        EXPECT_NEAR(k->dustEmitter().particlesPerFrame, c.dust, 1e-12);
        EXPECT_NEAR(k->stoneEmitter().particlesPerFrame, c.stone, 1e-12);
        EXPECT_NEAR(k->stoneHandle()->settings.particleSpeedRandomAdd, c.speed, 1e-12);
        // Holds for the slowest case too: its rates are zero, yet it still counts as emitting.
        EXPECT_TRUE(k->emitting());
        k->deleteMe();
    }
}

TEST_F(KickUpTest, StandingStillStopsAndMovingRestarts)
{
    FxTerrainKickUp* k = make(30, 20);
    k->setVelocity(Triple(20, 0, 0));
    EXPECT_EQ(k->manager()->activeEmitterCount(), 2u);
    k->setVelocity(Triple(0, 0, 0));
    EXPECT_FALSE(k->emitting());
    EXPECT_EQ(k->manager()->activeEmitterCount(), 0u);
    EXPECT_EQ(k->particleSpeed(), 0.0);
    k->setVelocity(Triple(20, 0, 0));
    EXPECT_EQ(k->manager()->activeEmitterCount(), 2u);
    k->deleteMe();
}

// A landing is a fall that ends between two setVelocity calls, here y from -3 to 0. Speed 1 alone
// would give a share of 1 / 400, below the 0.2 limit and so no dust, but the landing gives the
// full rate.
TEST_F(KickUpTest, ALandingGivesAFullBurst)
{
    FxTerrainKickUp* k = make(30, 20);
    k->setVelocity(Triple(0, -3, 0));
    k->setVelocity(Triple(1, 0, 0));
    // The count is the index of the last stage, hence stages[6] below.
    EXPECT_EQ(k->dustStageCount(), 6);
    EXPECT_NEAR(k->dustEmitter().particlesPerFrame, 0.95, 1e-12);
    EXPECT_NEAR(k->particleSpeed(), 3.5, 1e-12);
    // The dust now ends at its seventh stage.
    EXPECT_EQ(k->dustEmitter().particleSettings->stages[6].flags & ParticleStageLast, ParticleStageLast);
    k->deleteMe();
}

TEST_F(KickUpTest, StepsWithTheGroundPlane)
{
    // 300 a second is 10 a step, so at full speed about 9.5 dust and 5 stone particles are due
    // each step.
    FxTerrainKickUp* k = make(300, 20);
    k->setGroundPlane(Triple(0, 1, 0), Triple(0, 0, 0));
    EXPECT_NE(k->manager()->collisionTester(), nullptr);
    k->setPosition(Triple(0, 0.1, -5));
    k->setVelocity(Triple(20, 0, 0));
    for (int i = 0; i < 5; ++i)
        k->step();
    EXPECT_GT(k->manager()->liveCount(), 0u);
    // Removing the plane must also take away the collision tester that setting it installed.
    k->removeGroundPlane();
    EXPECT_EQ(k->manager()->collisionTester(), nullptr);
    k->deleteMe();
}

}  // namespace
