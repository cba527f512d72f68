// Sparkling trails: ended trails live out their stages and are then dropped, the pool keeps its
// old specks when full, and moving a trail moves where its specks are born.
#include "Fx/FxSparklingTrails.h"

#include "FxFixture.h"

namespace {

class SparklingTrailsTest : public FxFixture
{
protected:
    FxSparklingTrails* make()
    {
        auto* t = static_cast<FxSparklingTrails*>(NewFxSparklingTrails());
        t->setRenderSettings(settings);
        t->setRunMode(RunModeOperating);
        return t;
    }
};

TEST_F(SparklingTrailsTest, AnEndedTrailLivesOutItsStagesAndIsDropped)
{
    FxSparklingTrails* t = make();
    EXPECT_EQ(t->manager()->maxNumParticles(), 31u);  // 2000 bytes
    ParticleEmitterHandle trail = t->addTrail(Triple(0, 0, -3), Triple(0, 1, 0));
    for (int i = 0; i < 10; ++i)
        t->stepAndRender();
    const u32 live = t->manager()->liveCount();
    // 0.9 a step: 9 after ten steps, 8 where the carried fraction falls short of the ninth.
    EXPECT_GE(live, 8u);
    EXPECT_LE(live, 9u);
    t->endTrail(trail);
    EXPECT_EQ(t->manager()->activeEmitterCount(), 0u);
    t->stepAndRender();
    EXPECT_EQ(t->manager()->liveCount(), live);
    EXPECT_EQ(t->manager()->emitterCount(), 1u);
    // Eight stages of at most 0.15625 + 0.05 s: gone within 50 steps.
    for (int i = 0; i < 60; ++i)
        t->stepAndRender();
    EXPECT_EQ(t->manager()->liveCount(), 0u);
    EXPECT_EQ(t->manager()->emitterCount(), 0u);
    EXPECT_EQ(t->endedTrails(), 0u);
    t->deleteMe();
}

TEST_F(SparklingTrailsTest, AFullPoolKeepsItsOldSpecks)
{
    FxSparklingTrails* t = make();
    t->setMemoryPool(5 * 64);
    t->addTrail(Triple(0, 0, -3), Triple(0, 1, 0));
    for (int i = 0; i < 7; ++i)
        t->stepAndRender();
    ASSERT_EQ(t->manager()->liveCount(), 5u);
    Particle before[5];
    for (int i = 0; i < 5; ++i)
        before[i] = t->manager()->pool()[i];
    t->stepAndRender();
    // The same five specks, a step older: each is in a later stage or one step further in its own.
    for (int i = 0; i < 5; ++i) {
        const Particle& p = t->manager()->pool()[i];
        ASSERT_GE(p.stage, 0) << i;
        const bool older = p.stage > before[i].stage ||
                           (p.stage == before[i].stage && p.stepsLeft + 1 == before[i].stepsLeft);
        EXPECT_TRUE(older) << i;
    }
    EXPECT_EQ(t->manager()->liveCount(), 5u);
    t->deleteMe();
}

TEST_F(SparklingTrailsTest, MovingATrailMovesItsEmitter)
{
    FxSparklingTrails* t = make();
    ParticleEmitterHandle a = t->addTrail(Triple(0, 0, -3), Triple(0, 1, 0));
    ParticleEmitterHandle b = t->addTrail(Triple(1, 0, -3), Triple(0, 1, 0));
    t->moveTrail(b, Triple(4, 5, 6));
    EXPECT_EQ(b->worldPosition.x(), 4.0);
    EXPECT_EQ(a->worldPosition.x(), 0.0);
    EXPECT_EQ(t->manager()->activeEmitterCount(), 2u);
    t->deleteMe();
}

}  // namespace
