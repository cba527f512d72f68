// The liquid splatter: one step of drops a burst, the speeds from the range, the reflected burst,
// drips, and stopping and starting again.
#include "Fx/FxLiquidSplatter2.h"

#include "FxFixture.h"

#include <cmath>

namespace {

// Fires bursts and drips from an operating splatter and inspects the particles and emitters they
// leave. splat() only aims and arms the two burst emitters; the particles appear at the next
// step(), whereas drip() makes its particle at once. Changed settings are likewise applied by
// step(). count() tells the kinds apart in the single pool that they share.
class SplatterTest : public FxFixture
{
protected:
    FxLiquidSplatter2* make()
    {
        auto* s = static_cast<FxLiquidSplatter2*>(NewFxLiquidSplatter2());
        s->setRenderSettings(settings);
        s->setMemoryPool(7200);
        s->setColor(0xff2040c0);
        s->setRunMode(RunModeOperating);
        return s;
    }
    // A slot is live when its stage is not negative. The kind is recognised by the identity of the
    // settings object, not by its contents.
    static u32 count(FxLiquidSplatter2* s, FxLiquidSplatter2::Kind k)
    {
        ParticleManager* m = s->manager();
        u32 n = 0;
        for (u32 i = 0; i < m->maxNumParticles(); ++i)
            if (m->pool()[i].stage >= 0 && m->settingsOf(m->pool()[i]) == s->settings(k))
                ++n;
        return n;
    }
};

TEST_F(SplatterTest, ABurstIsOneStepOfDropsAndDroplets)
{
    // The largest burst needs 40 drops and 40 droplets, 80 of the 112 particles that 7200 bytes
    // hold, so the pool never cuts it short.
    for (int drops : {3, 10, 40}) {
        FxLiquidSplatter2* s = make();
        s->setDropsPerBurst(drops);
        s->step();  // applies the change
        s->splat(Triple(0, 1, -5), Triple(0, -1, 0), Triple(0, 1, 0));
        EXPECT_TRUE(s->isActive());
        s->step();
        EXPECT_EQ(count(s, FxLiquidSplatter2::Drop), static_cast<u32>(drops));
        EXPECT_EQ(count(s, FxLiquidSplatter2::Droplet), static_cast<u32>(drops));
        for (int i = 0; i < 3; ++i)
            s->step();
        // Three further steps add nothing: the emitters have gone inactive after the one step of
        // emission.
        EXPECT_LE(count(s, FxLiquidSplatter2::Drop), static_cast<u32>(drops));
        EXPECT_FALSE(s->emitter(FxLiquidSplatter2::Drop)->active);
        EXPECT_FALSE(s->emitter(FxLiquidSplatter2::Droplet)->active);
        s->deleteMe();
    }
}

TEST_F(SplatterTest, SpeedsComeFromTheRange)
{
    FxLiquidSplatter2* s = make();
    s->step();
    const ParticleEmitterSettings& drop = s->emitter(FxLiquidSplatter2::Drop)->settings;
    const ParticleEmitterSettings& droplet = s->emitter(FxLiquidSplatter2::Droplet)->settings;
    // The default range is 6 to 12. Drops take 6 plus a random 6, staying inside it; droplets
    // start at the upper end, with 12 plus a random 12.
    EXPECT_EQ(drop.particleInitSpeed, 6.0);
    EXPECT_EQ(drop.particleSpeedRandomAdd, 6.0);
    EXPECT_EQ(droplet.particleInitSpeed, 12.0);
    EXPECT_EQ(droplet.particleSpeedRandomAdd, 12.0);
    s->setSpeedRange(1.0, 2.0);
    s->step();
    EXPECT_EQ(s->emitter(FxLiquidSplatter2::Drop)->settings.particleInitSpeed, 1.0);
    EXPECT_EQ(s->emitter(FxLiquidSplatter2::Droplet)->settings.particleInitSpeed, 2.0);
    // Drop colours: the colour's channels times 0.8 to 1, opaque.
    const InternalParticleSettingsDesc* d = s->settings(FxLiquidSplatter2::Drop);
    for (u32 c : d->rgbaChoices) {
        EXPECT_EQ(c >> 24, 0xffu);
        // The blue channel 0xc0 is 192, and 192 x 0.8 = 153.6 is cut to 153; one less is allowed
        // for rounding.
        EXPECT_GE(c & 0xff, static_cast<u32>(0xc0 * 0.8) - 1);
        EXPECT_LE(c & 0xff, 0xc0u);
    }
    s->deleteMe();
}

TEST_F(SplatterTest, TheBurstIsReflectedAboutTheSurface)
{
    struct Case
    {
        Triple incoming, normal, out;
    };
    // For the slanted case (2, -2, 0) reflected about (0, 1, 0) is (2, 2, 0), which has to come
    // out at unit length: (h, h, 0), with h about 0.707.
    const double h = std::sqrt(0.5);
    const Case cases[] = {
        {Triple(0, -1, 0), Triple(0, 1, 0), Triple(0, 1, 0)},
        {Triple(2, -2, 0), Triple(0, 1, 0), Triple(h, h, 0)},
        {Triple(0, 0, 5), Triple(0, 0, -1), Triple(0, 0, -1)},
    };
    for (const Case& c : cases) {
        FxLiquidSplatter2* s = make();
        s->splat(Triple(0, 0, -5), c.incoming, c.normal);
        const Triple d = s->manager()->emitterDirection(s->emitter(FxLiquidSplatter2::Drop));
        EXPECT_NEAR(Triple::distance(d, c.out), 0.0, 1e-6);
        EXPECT_NE(s->tester()->firstPlane(), nullptr);
        s->deleteMe();
    }
}

TEST_F(SplatterTest, ADripIsOneParticle)
{
    FxLiquidSplatter2* s = make();
    s->drip(Triple(0, 2, -5));
    EXPECT_EQ(count(s, FxLiquidSplatter2::Drip), 1u);
    EXPECT_TRUE(s->isActive());
    s->deleteMe();
}

TEST_F(SplatterTest, AfterStopNothingHappensAndAStartRebuilds)
{
    FxLiquidSplatter2* s = make();
    s->setRunMode(RunModeFrozen);
    EXPECT_EQ(s->manager(), nullptr);
    EXPECT_EQ(s->tester(), nullptr);
    // With the manager and tester gone, each of these calls has to return without touching them.
    s->splat(Triple(0, 0, -5), Triple(0, -1, 0), Triple(0, 1, 0));
    s->splatAt(Triple(0, 0, -5));
    s->drip(Triple(0, 0, -5));
    s->step();
    s->render();
    EXPECT_FALSE(s->isActive());
    s->setRunMode(RunModeOperating);
    ASSERT_NE(s->manager(), nullptr);
    // The pool size survives the stop: 7200 / 64 is 112 in whole numbers.
    EXPECT_EQ(s->manager()->maxNumParticles(), 7200u / 64);
    s->splat(Triple(0, 1, -5), Triple(0, -1, 0), Triple(0, 1, 0));
    s->step();
    EXPECT_GT(count(s, FxLiquidSplatter2::Drop), 0u);
    s->deleteMe();
}

}  // namespace
