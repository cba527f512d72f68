// The flame: its memory budget and cap, its stages and emitter as start and later changes make
// them, switching on and off, restarting and the mended zero speed.
#include "Fx/FxFlames.h"

#include "FakeTextures.h"
#include "FxFixture.h"

#include <cmath>

namespace {

// Runs one flame at a time, or two side by side, through its run modes and setters, and reads back
// the budget, particle stages and emitter settings it computed. make() hands over a flame that has
// render settings but is not yet operating, so a test can configure it before the start, after it,
// or both. Setters called while operating reach the stages and emitter at the next step(), so
// those tests step once before reading them. The manager, and with it the particle pool, exists
// only while the flame operates. Every flame is ended with deleteMe().
class FlamesTest : public FxFixture
{
protected:
    // The factory returns the interface; the cast gives access to the concrete class, whose
    // budget, manager and handles the tests inspect.
    FxFlames* make()
    {
        auto* f = static_cast<FxFlames*>(NewFxFlames());
        f->setRenderSettings(settings);
        return f;
    }
    // Looks the settings up afresh on each call, so a test sees what the last step() applied. The
    // tests use it only on an operating flame.
    static const InternalParticleSettingsDesc& particle(const FxFlames* f) { return *f->particleHandle(); }
    static const float Growth[8];
};

// Growth per second of the eight stages for a start width of 1. A start width of 0.5 halves these
// once the flame has been changed while operating.
const float FlamesTest::Growth[8] = {1.1f, 1.3f, 1.5f, 1.7f, 2.2f, 4.4f, 8.9f, 14.7f};

TEST_F(FlamesTest, BudgetsAndCap)
{
    FxFlames* f = make();
    // 64 x 30 x 0.5 = 960 bytes, and at 64 bytes a particle that makes 15. The height and speed do
    // not enter until a setter is called: setting the height to 2.0, which is already its default,
    // raises the budget to 4160.
    EXPECT_EQ(f->memoryBudget(), 960u);
    f->setRunMode(RunModeOperating);
    EXPECT_EQ(f->manager()->maxNumParticles(), 15u);
    f->setFlameHeight(2.0);
    // truncate(64 x 30 x (1.0 x 2.0 / 1.2000000476837158 + 0.5) + 0.5)
    EXPECT_EQ(f->memoryBudget(), 4160u);
    EXPECT_EQ(f->manager()->maxNumParticles(), 65u);
    // The pool is the smaller of budget and cap, and a partial particle is dropped: 2000 / 64 =
    // 31.25 gives 31. Raising the cap above the budget brings back the full 4160, not the cap.
    f->setMemoryCap(2000);
    EXPECT_EQ(f->appliedPool(), 2000u);
    EXPECT_EQ(f->manager()->maxNumParticles(), 31u);
    f->setMemoryCap(100000);
    EXPECT_EQ(f->appliedPool(), 4160u);
    // A rate of 3 with height 6 at speed 2: 64 x 30 x (3 x 6 / 2 + 0.5) = 18240, capped at 16000.
    f->setMemoryCap(FxFlames::DefaultCap);
    f->setFlameSpeed(2.0);
    f->setFlameHeight(6.0);
    f->setParticlePerFrame(3.0f);
    EXPECT_EQ(f->memoryBudget(), 18240u);
    EXPECT_EQ(f->appliedPool(), 16000u);
    EXPECT_EQ(f->manager()->maxNumParticles(), 250u);
    f->deleteMe();
}

TEST_F(FlamesTest, BudgetSettersBeforeStartKeepTheirValues)
{
    FxFlames* f = make();
    f->setFlameHeight(2.0);
    // Without a manager on() leaves no trace: the flame does not count as on, and the later start
    // finds no active emitter. The height set beforehand is kept, hence 65 particles.
    f->on();
    f->off();
    f->render();
    f->step();
    EXPECT_FALSE(f->isOn());
    EXPECT_EQ(f->manager(), nullptr);
    EXPECT_EQ(f->appliedPool(), 0u);
    f->setRunMode(RunModeOperating);
    EXPECT_EQ(f->manager()->maxNumParticles(), 65u);
    EXPECT_EQ(f->manager()->activeEmitterCount(), 0u);
    f->deleteMe();
}

TEST_F(FlamesTest, GrowthIsBareAfterStartAndScaledAfterAChange)
{
    FxFlames* f = make();
    f->setParticleStartWidth(0.5);
    f->setRunMode(RunModeOperating);
    for (int i = 0; i < 8; ++i)  // the manager keeps growth per step
        EXPECT_NEAR(particle(f).stages[i].growthRate * 30.0, Growth[i], 1e-6) << i;
    EXPECT_FLOAT_EQ(particle(f).initQuadSize, 0.96f * 0.5f);
    EXPECT_FLOAT_EQ(particle(f).initQuadSizeRandomAdd, 0.04f * 0.5f * 2.0f);
    // Changing the angle alone is enough: the next step() recomputes all stages, and this time the
    // growth is multiplied by the start width of 0.5. Until then it was the bare table, although
    // the width was set before the start.
    f->setFlameAngle(25);
    f->step();
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(particle(f).stages[i].growthRate * 30.0, Growth[i] * 0.5, 1e-6) << i;
    EXPECT_EQ(f->emitterHandle()->settings.coneHalfAngleRandomAdd, 25.0);
    f->deleteMe();
}

TEST_F(FlamesTest, StagesAndEmitterFollowHeightAndSpeed)
{
    FxFlames* f = make();
    f->setRunMode(RunModeOperating);
    f->setFlameHeight(4.0);
    f->setFlameSpeed(2.5);
    f->step();
    // The longest duration of one stage: 4.0 / (8 x 2.5) = 0.2 seconds, split into a fixed 0.14
    // and a random 0.06. Eight such stages last 1.6 seconds, the time needed to rise 4.0 at speed
    // 2.5.
    const double r = 4.0 / (8 * 2.5);
    for (int i = 0; i < 8; ++i) {
        EXPECT_DOUBLE_EQ(particle(f).stages[i].duration, 0.7 * r);
        EXPECT_DOUBLE_EQ(particle(f).stages[i].durationRandomAdd, 0.3 * r);
    }
    const ParticleEmitterSettings& e = f->emitterHandle()->settings;
    EXPECT_DOUBLE_EQ(e.particleInitSpeed, 0.7 * 2.5);
    // The random part is 0.3 x 2.5 x 2 = 1.5 on top of the fixed 1.75.
    EXPECT_NEAR(e.particleSpeedRandomAdd, 0.3 * 2.5 * 2, 1e-6);
    EXPECT_EQ(e.particlesPerFrame, 1.0);
    f->deleteMe();
}

TEST_F(FlamesTest, ConfiguringBeforeOrWhileOperatingGivesTheSameSystem)
{
    FxFlames* before = make();
    before->setFlameAngle(30);
    before->setFlameHeight(3.0);
    before->setFlameSpeed(1.5);
    before->setParticlePerFrame(2.0f);
    before->setRunMode(RunModeOperating);
    FxFlames* after = make();
    after->setRunMode(RunModeOperating);
    after->setFlameAngle(30);
    after->setFlameHeight(3.0);
    after->setFlameSpeed(1.5);
    after->setParticlePerFrame(2.0f);
    // The first flame took its values at the start; this one needs a step to apply them. The
    // comparisons are exact, so both routes must do the same arithmetic.
    after->step();
    EXPECT_EQ(before->manager()->maxNumParticles(), after->manager()->maxNumParticles());
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(particle(before).stages[i].duration, particle(after).stages[i].duration);
    const ParticleEmitterSettings& a = before->emitterHandle()->settings;
    const ParticleEmitterSettings& b = after->emitterHandle()->settings;
    EXPECT_EQ(a.coneHalfAngleRandomAdd, b.coneHalfAngleRandomAdd);
    EXPECT_EQ(a.particleInitSpeed, b.particleInitSpeed);
    EXPECT_EQ(a.particleSpeedRandomAdd, b.particleSpeedRandomAdd);
    EXPECT_EQ(a.particlesPerFrame, b.particlesPerFrame);
    before->deleteMe();
    after->deleteMe();
}

TEST_F(FlamesTest, OnAfterOffRestartsTheEmitterAndSmokeFinishes)
{
    FxFlames* f = make();
    f->setRunMode(RunModeOperating);
    f->on();
    for (int i = 0; i < 5; ++i)
        f->step();
    EXPECT_GT(f->manager()->liveCount(), 0u);
    f->off();
    EXPECT_EQ(f->manager()->activeEmitterCount(), 0u);
    // Switched off, it keeps stepping until its last particle is gone.
    for (int i = 0; i < 200 && f->manager()->hasLiveParticles(); ++i)
        f->step();
    EXPECT_FALSE(f->manager()->hasLiveParticles());
    f->on();
    EXPECT_EQ(f->manager()->activeEmitterCount(), 1u);
    f->step();
    EXPECT_GT(f->manager()->liveCount(), 0u);
    f->deleteMe();
}

TEST_F(FlamesTest, RebootRestoresTheDefaults)
{
    FxFlames* f = make();
    f->setRunMode(RunModeOperating);
    f->setFlameTexture(StringId(u"Fx/other.png"));
    f->setFlameHeight(5.0);
    f->setMemoryCap(3000);
    f->on();
    f->setRunMode(RunModeReboot);
    // A reboot ends in the frozen mode, so the flame has to be set operating again before it has a
    // manager.
    EXPECT_EQ(f->runMode(), RunModeFrozen);
    EXPECT_EQ(f->manager(), nullptr);
    EXPECT_FALSE(f->isOn());
    EXPECT_EQ(f->flameTexture(), StringId(u"Fx/flames7.png"));
    EXPECT_EQ(f->flameHeight(), 2.0);
    // The default speed is a float widened to double, 1.2000000476837158, so comparing with plain
    // 1.2 would fail.
    EXPECT_EQ(f->flameSpeed(), static_cast<double>(1.2f));
    EXPECT_EQ(f->memoryBudget(), 960u);
    f->setRunMode(RunModeOperating);
    EXPECT_EQ(f->manager()->maxNumParticles(), 15u);
    EXPECT_EQ(f->emitterSettings().coneHalfAngleRandomAdd, 15.0);
    f->deleteMe();
}

TEST_F(FlamesTest, WithoutRenderSettingsNothingIsDrawn)
{
    auto* f = static_cast<FxFlames*>(NewFxFlames());
    f->setRunMode(RunModeOperating);
    f->on();
    for (int i = 0; i < 3; ++i)
        f->step();
    f->render();
    // An empty list alone could also mean that the recorder missed the draws; the second flame
    // rules that out.
    EXPECT_TRUE(renderer.draws.empty());
    f->deleteMe();
    // The same flame with the block draws.
    FxFlames* g = make();
    g->setRunMode(RunModeOperating);
    g->setEmitterPosition(Triple(0, 0, -5));
    g->on();
    for (int i = 0; i < 3; ++i)
        g->step();
    g->render();
    EXPECT_FALSE(renderer.draws.empty());
    g->deleteMe();
}

TEST_F(FlamesTest, TheTextureIsLoadedByNameAndTheSameNameDoesNothing)
{
    FakeTextures textures;
    // Set before make() so that the flame has the service when it starts, which is when the first
    // load happens.
    settings.textureService = &textures;
    FxFlames* f = make();
    f->setRunMode(RunModeOperating);
    ASSERT_EQ(textures.loads.size(), 1u);
    EXPECT_EQ(textures.loads[0], u"Fx/flames7.png");
    EXPECT_EQ(textures.givenSettings, &textures.preset);
    f->setFlameTexture(StringId(u"Fx/flames7.png"));
    EXPECT_EQ(textures.loads.size(), 1u);
    f->setFlameTexture(StringId(u"Fx/blueFlames.png"));
    ASSERT_EQ(textures.loads.size(), 2u);
    EXPECT_EQ(textures.loads[1], u"Fx/blueFlames.png");
    // Replacing a texture releases the old one once; the current one is released by deleteMe().
    EXPECT_EQ(textures.made[0]->released, 1);
    f->deleteMe();
    EXPECT_EQ(textures.made[1]->released, 1);
}

TEST_F(FlamesTest, ZeroSpeedGivesBoundedStages)
{
    FxFlames* f = make();
    f->setFlameSpeed(0.0);
    // The budget guards the speed on its own: b = 1.0 x 0.5.
    EXPECT_EQ(f->memoryBudget(), 960u);
    f->setRunMode(RunModeOperating);
    // Every stage fits the particle's stage counter of 65535 steps.
    for (int i = 0; i < 8; ++i) {
        // At 30 steps a second the counter's limit is 65535 / 30 = 2184.5 seconds for the fixed
        // and random parts together. The small tolerance allows for rounding at exactly that
        // limit.
        const ParticleStageSettings& st = particle(f).stages[i];
        EXPECT_GT(st.duration, 0.0) << i;
        EXPECT_LE(30.0 * (st.duration + st.durationRandomAdd), 65535.0 + 1e-6) << i;
    }
    f->on();
    f->step();
    EXPECT_GT(f->manager()->liveCount(), 0u);
    f->deleteMe();
}

TEST_F(FlamesTest, TheSubviewableFollowsTheFlame)
{
    // The flame is given the address of this local, so it is deleted before the test returns.
    ViewerSubviewableDescNode record;
    FxFlames* f = make();
    f->setSubviewableDesc(&record);
    f->setEmitterPosition(Triple(3, 4, 5));
    f->setRunMode(RunModeOperating);
    f->on();
    for (int i = 0; i < 4; ++i)
        f->step();
    f->render();
    EXPECT_EQ(record.particleWord, 1u);
    EXPECT_LT(Triple::distance(record.centre, Triple(3, 4, 5)), 2.0);
    f->deleteMe();
}

}  // namespace
