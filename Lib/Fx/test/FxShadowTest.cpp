// The ground shadow over real test presences: fading with the ground's distance, the lift toward
// the camera, skipped casts while the object stands still, grid mode's probes, and no ground.
#include "Fx/FxShadow.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"

#include "FxFixture.h"
#include "RovivTestTesters.h"
#include "TestWobClock.h"

namespace {

class UpCompass final : public PixRovivCompass
{
public:
    Triple* upAt(Triple* out, const Triple&, s64) override
    {
        out->set(0, 1, 0);
        return out;
    }
};

class ShadowTest : public FxFixture
{
protected:
    ShadowTest()
    {
        env = NewHashingEnvironment();
        ground.doid = 7;
        directory.shapes = {&ground};
        SetWobPresenceDirectory(env->environment(), &directory);
        env->environment()->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock));
        env->environment()->setVariable(RovivCompassEnvName, static_cast<PixRovivCompass*>(&compass));
        clock.currentStepNumber = 100;
    }
    ~ShadowTest() override { env->deleteMe(); }

    FxShadow* make()
    {
        auto* s = static_cast<FxShadow*>(NewFxShadow());
        s->setRenderSettings(settings);
        s->setSubviewableDesc(&record);
        s->setEnvironment(env->environment());
        s->setRunMode(RunModeOperating);
        return s;
    }

    PoxHashingEnvironment* env = nullptr;
    RovivTestPlane ground;
    RovivTestDirectory directory;
    TestWobClock clock;
    UpCompass compass;
    ViewerSubviewableDescNode record;
};

TEST_F(ShadowTest, FadesWithTheGroundsDistance)
{
    struct Case
    {
        double height;
        double opacity;
        bool hidden;
    };
    // No lift: the camera on the ground and a minimum of 0.
    const Case cases[] = {{1, 1.0, false}, {20, 1.0, false}, {25, 0.5, false}, {29, 0.1, false}, {35, 0.0, true}};
    for (const Case& c : cases) {
        FxShadow* s = make();
        s->setLift(0.0, 40.0, 0.025);
        s->update(1, 1.0, Triple(3, c.height, -2), 0.0);
        EXPECT_NEAR(s->opacity(), c.opacity, 1e-9) << c.height;
        EXPECT_EQ(s->hidden(), c.hidden) << c.height;
        s->deleteMe();
    }
}

TEST_F(ShadowTest, LiftsTowardTheCamera)
{
    camera.position.set(0, 100, 0);
    FxShadow* s = make();
    s->update(1, 0.5, Triple(0, 1, 0), 0.0);
    EXPECT_NEAR(s->lift(), 2.5, 1e-12);
    EXPECT_NEAR(s->centre().y(), 2.5, 1e-12);
    EXPECT_NEAR(record.centre.y(), 2.5, 1e-12);
    EXPECT_NEAR(record.radius, 0.5 * 1.3, 1e-12);
    // Clamped to the minimum and the maximum.
    camera.position.set(0, 0.5, 0);
    s->update(2, 0.5, Triple(0, 1, 1), 0.0);
    EXPECT_NEAR(s->lift(), 0.04, 1e-12);
    s->setLift(0.1, 1.0, 0.03);
    camera.position.set(0, 1000, 0);
    s->update(3, 0.5, Triple(0, 1, 2), 0.0);
    EXPECT_NEAR(s->lift(), 1.0, 1e-12);
    s->deleteMe();
}

// A shadow that stands still keeps its lift and quad only while nothing they come from changes:
// the camera rising or sinking, or new lift limits, lift it again and move its corners.
TEST_F(ShadowTest, AStillShadowFollowsTheCameraAndItsLiftLimits)
{
    FxShadow* s = make();
    const auto cornersAt = [&](s64 step) {
        s->update(step, 0.5, Triple(0, 1, 0), 0.0);
        s->render();
        EXPECT_EQ(s->lastVertices().size(), 4u);
        return s->lastVertices().empty() ? 0.0 : static_cast<double>(s->lastVertices()[0].y);
    };
    camera.position.set(0, 100, 0);  // 100 x 0.025 = 2.5 above the ground, 1.5 above the body
    EXPECT_NEAR(cornersAt(1), 1.5, 1e-6);
    EXPECT_NEAR(cornersAt(2), 1.5, 1e-6);
    camera.position.set(0, 40, 0);  // 1.0
    EXPECT_NEAR(cornersAt(3), 0.0, 1e-6);
    EXPECT_NEAR(s->lift(), 1.0, 1e-12);
    s->setLift(0.04, 0.5, 0.025);  // at most 0.5
    EXPECT_NEAR(cornersAt(4), -0.5, 1e-6);
    EXPECT_NEAR(record.centre.y(), 0.5, 1e-12);
    camera.position.set(0, 100, 0);
    EXPECT_NEAR(cornersAt(5), -0.5, 1e-6);
    s->deleteMe();
}

TEST_F(ShadowTest, AStillObjectIsProbedAgainAtThe60thStep)
{
    FxShadow* s = make();
    s->update(1, 1.0, Triple(0, 2, 0), 30.0);
    EXPECT_EQ(s->probes(), 1u);
    for (s64 t = 2; t <= 60; ++t)
        s->update(t, 1.0, Triple(0, 2, 0), 30.0);
    EXPECT_EQ(s->probes(), 1u);
    s->update(61, 1.0, Triple(0, 2, 0), 30.0);
    EXPECT_EQ(s->probes(), 2u);
    // Moving, turning or growing probes at once.
    s->update(62, 1.0, Triple(0, 2, 0.1), 30.0);
    s->update(63, 1.0, Triple(0, 2, 0.1), 31.0);
    s->update(64, 1.1, Triple(0, 2, 0.1), 31.0);
    EXPECT_EQ(s->probes(), 5u);
    s->deleteMe();
}

TEST_F(ShadowTest, PlainQuadLiesOnTheGroundTurnedByTheHeading)
{
    camera.position.set(0, 4, 0);  // lift 0.1
    FxShadow* s = make();
    s->update(1, 1.0, Triple(5, 2, 5), 90.0);
    s->render();
    const auto& v = s->lastVertices();
    ASSERT_EQ(v.size(), 4u);
    const double half = 1.3;
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(v[k].y, 0.1 - 2.0, 1e-6) << k;
        EXPECT_NEAR(std::abs(v[k].x), half, 1e-6) << k;
        EXPECT_NEAR(std::abs(v[k].z), half, 1e-6) << k;
        EXPECT_EQ(v[k].u, static_cast<float>(k % 2));
        EXPECT_EQ(v[k].v, static_cast<float>(k / 2));
        EXPECT_EQ(v[k].color, 68u << 24 | 0x0f0f0fu);
    }
    // Turned a quarter about up: the right axis is -z, so corner 1 lies at -z.
    EXPECT_NEAR(v[1].z - v[0].z, -2 * half, 1e-6);
    EXPECT_NEAR(v[1].x - v[0].x, 0.0, 1e-6);
    s->deleteMe();
}

TEST_F(ShadowTest, GridModeProbesOnePointARender)
{
    FxShadow* s = make();
    s->setRunMode(RunModeFrozen);
    s->setGridCells(2);
    s->setRunMode(RunModeOperating);
    s->update(100, 1.0, Triple(0, 3, 0), 0.0);
    s->render();  // nothing drawn for more than 10 steps: every point
    EXPECT_EQ(s->gridProbes(), 9u);
    ASSERT_EQ(s->lastVertices().size(), 9u);
    // On the ground, lifted by the minimum 0.04 (the camera is on the ground).
    EXPECT_NEAR(s->lift(), 0.04, 1e-12);
    for (const auto& v : s->lastVertices())
        EXPECT_NEAR(v.y, 0.04 - 3.0, 1e-6);
    EXPECT_EQ(s->lastVertices()[8].u, 1.0f);
    EXPECT_EQ(s->lastVertices()[8].v, 1.0f);
    s->update(101, 1.0, Triple(0, 3, 0), 0.0);
    s->render();
    EXPECT_EQ(s->gridProbes(), 10u);
    s->update(102, 1.0, Triple(0, 3, 0), 0.0);
    s->render();
    EXPECT_EQ(s->gridProbes(), 11u);
    s->deleteMe();
}

TEST_F(ShadowTest, NoGroundHidesTheShadowUntilGroundIsFound)
{
    FxShadow* s = make();
    s->update(1, 1.0, Triple(0, 40, 0), 0.0);
    EXPECT_TRUE(s->hidden());
    EXPECT_EQ(s->lastProbedStep(), 0);
    s->render();
    EXPECT_TRUE(s->lastVertices().empty());
    s->update(2, 1.0, Triple(0, 10, 0), 0.0);
    EXPECT_FALSE(s->hidden());
    s->deleteMe();
}

TEST_F(ShadowTest, GroundPoseFollowsATiltedGround)
{
    FxShadow* s = make();
    Triple p;
    FastOri o;
    s->update(1, 1.0, Triple(0, 2, 0), 0.0);
    EXPECT_FALSE(s->getGroundPose(&p, &o));
    ground.normal.set(0, std::cos(0.3), std::sin(0.3));
    s->update(2, 1.0, Triple(0, 2, 0.5), 0.0);
    ASSERT_FALSE(s->hidden()) << s->lastProbedStep();
    ASSERT_TRUE(s->getGroundPose(&p, &o)) << s->centre().x() << " " << s->centre().y() << " " << s->centre().z();
    EXPECT_NEAR(Triple::distance(o.up(), ground.normal), 0.0, 1e-5);
    EXPECT_NEAR(Triple::distance(p, s->centre()), 0.0, 1e-12);
    s->deleteMe();
}

TEST_F(ShadowTest, RebootRestoresTheTexture)
{
    FxShadow* s = make();
    s->setTexture(StringId(u"Fx/diffuseRoundShadow.png"));
    s->setRunMode(RunModeReboot);
    EXPECT_EQ(s->texture(), StringId(u"Fx/basicRoundShadow2.png"));
    s->deleteMe();
}

}  // namespace
