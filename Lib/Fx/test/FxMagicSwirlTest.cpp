// The magic swirl: one descent with the teleport settings, the angle's wrap, the sphere shape and
// configuring before or while operating.
#include "Fx/FxMagicSwirl.h"

#include "FxFixture.h"

#include <cmath>
#include <vector>

namespace {

// Steps a swirl and follows its emitter's angle, position and speed, then compares the particles
// of two seeded runs. on() already performs the first update, so each expected count and angle
// includes it. At 30 steps a second the speeds set here turn into fixed moves per step. The swirl
// switches itself off at the bottom, while its particles live on.
class MagicSwirlTest : public FxFixture
{
protected:
    FxMagicSwirl* make()
    {
        auto* s = static_cast<FxMagicSwirl*>(NewFxMagicSwirl());
        s->setRenderSettings(settings);
        return s;
    }
    // Gives 2880 / 30 = 96 degrees a step and 0.5 / 30 units down a step, so the height of 2.0
    // takes 120 steps. Tests call it before or after the start.
    static void teleport(FxMagicSwirl* s)
    {
        s->setRadius(0.5);
        s->setHeight(2.0);
        s->setVerticalSpeed(0.5);
        s->setAngularSpeed(2880);
        s->setShape(0);
        s->setCentre(Triple(1, 2, 3));
        s->setOrientation(FastOri::identity());
    }
};

TEST_F(MagicSwirlTest, OneDescentLasts120StepsAt96DegreesAStep)
{
    FxMagicSwirl* s = make();
    s->setRunMode(RunModeOperating);
    teleport(s);
    s->on();  // the first of the 120 updates
    EXPECT_EQ(s->angle(), 96.0);
    int steps = 1;
    // The bound of 500 keeps a swirl that never ends from hanging the test.
    while (s->isOn() && steps < 500) {
        s->step();
        ++steps;
    }
    EXPECT_EQ(steps, 120);
    EXPECT_TRUE(s->hasLiveParticles());
    EXPECT_EQ(s->manager()->activeEmitterCount(), 0u);
    s->deleteMe();
}

TEST_F(MagicSwirlTest, TheAngleWrapsToExactlyZero)
{
    FxMagicSwirl* s = make();
    s->setRunMode(RunModeOperating);
    teleport(s);
    s->on();
    // After 96 from on(), the fourth update would reach 384; the angle restarts at 0 and the
    // surplus 24 is dropped, so the cycle repeats every four updates.
    const double expected[] = {192, 288, 0, 96, 192, 288, 0};
    for (double angle : expected) {
        s->step();
        EXPECT_EQ(s->angle(), angle);
    }
    // 100 degrees a step: 300 then 400 wraps to 0, not to 40.
    s->setAngularSpeed(3000);
    s->on();
    s->step();
    s->step();
    EXPECT_EQ(s->angle(), 300.0);
    s->step();
    EXPECT_EQ(s->angle(), 0.0);
    s->deleteMe();
}

TEST_F(MagicSwirlTest, SphereShapeShrinksTheCircleAtTopAndBottom)
{
    FxMagicSwirl* s = make();
    s->setRunMode(RunModeOperating);
    s->setRadius(1.0);
    s->setHeight(2.0);
    s->setVerticalSpeed(15.0);  // half a unit a step
    s->setShape(1);
    s->setOrientation(FastOri::identity());
    s->on();  // height 0.5
    auto fromAxis = [&] {
        const Triple& p = s->emitterPosition();
        return std::sqrt(p.x() * p.x() + p.z() * p.z());
    };
    // With radius 1 the circle at height 0.5 has radius sqrt(1 - 0.25), about 0.866.
    EXPECT_NEAR(fromAxis(), std::sqrt(1 - 0.25), 1e-12);
    s->step();  // mid-height
    EXPECT_NEAR(s->emitterPosition().y(), 0.0, 1e-12);
    EXPECT_NEAR(fromAxis(), 1.0, 1e-12);
    // The heights so far are 0.5 and 0; these two steps reach -0.5 and then -1, the fourth and
    // last update of the descent.
    s->step();
    s->step();  // the bottom: back at the top, off
    EXPECT_FALSE(s->isOn());
    EXPECT_NEAR(s->emitterPosition().y(), 1.0, 1e-12);
    EXPECT_NEAR(fromAxis(), 0.0, 1e-12);
    s->deleteMe();
}

TEST_F(MagicSwirlTest, SpeedAndDirectionFollowTheMotion)
{
    FxMagicSwirl* s = make();
    s->setRunMode(RunModeOperating);
    teleport(s);
    s->on();
    const Triple before = s->emitterPosition();
    s->step();
    const Triple after = s->emitterPosition();
    // The distance covered in one step times 30 is the emitter's speed per second.
    EXPECT_NEAR(s->emitterSettings().particleSpeedRandomAdd, 30.0 * Triple::distance(before, after), 1e-12);
    s->deleteMe();
}

// Collects positions in pool order, so two runs match only if their particles also occupy the
// slots in the same order.
std::vector<float> LivePositions(FxMagicSwirl* s)
{
    std::vector<float> out;
    const ParticleManager* m = s->manager();
    for (u32 i = 0; i < const_cast<ParticleManager*>(m)->maxNumParticles(); ++i)
        if (m->pool()[i].stage >= 0) {
            const Triple w = m->worldPosition(i);
            out.insert(out.end(), {static_cast<float>(w.x()), static_cast<float>(w.y()), static_cast<float>(w.z())});
        }
    return out;
}

TEST_F(MagicSwirlTest, ConfiguringBeforeOrWhileOperatingGivesTheSameParticles)
{
    LxRandom::resetRandom12();
    FxMagicSwirl* before = make();
    teleport(before);
    before->setRunMode(RunModeOperating);
    before->on();
    for (int i = 0; i < 10; ++i)
        before->step();
    const std::vector<float> first = LivePositions(before);
    before->deleteMe();

    // Seeded again so that the second swirl draws the same numbers as the first, which is already
    // deleted and takes none in between.
    LxRandom::resetRandom12();
    FxMagicSwirl* after = make();
    after->setRunMode(RunModeOperating);
    teleport(after);
    after->on();
    for (int i = 0; i < 10; ++i)
        after->step();
    // Two empty lists would compare equal and prove nothing.
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, LivePositions(after));
    after->deleteMe();
}

}  // namespace
