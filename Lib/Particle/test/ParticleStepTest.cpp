// Emission and the per-step integration: masses and gravity, stage timing, texture frames,
// bounces, the distance limit, shrinking, cone sectors and the centre following the particles.
#include "ParticleFixture.h"

#include <cmath>

namespace {

using ParticleStepTest = ParticleFixture;

// One step is a thirtieth of a second, so a speed of 30 moves a particle by 1 per step.
constexpr float Step = 0.033333335f;

TEST_F(ParticleStepTest, MasslessParticleOnlyLosesSpeedToAirFriction)
{
    operate(10);
    manager->setExternalForce(Triple(5, 0, 0));
    ParticleScriptParticle p = OneStage(10);
    p.mass = 0.0f;
    p.flags = ParticleNormalGravity;
    p.stages[0].airFriction = 0.1;
    ParticleEmitterHandle e = emitterFor(manager->addParticleSettings(p), 0, 10);
    manager->emitParticles(e, 1);
    EXPECT_FLOAT_EQ(only().velocity[1], 10.0f);
    manager->step();
    EXPECT_FLOAT_EQ(only().velocity[0], 0.0f);
    EXPECT_FLOAT_EQ(only().velocity[1], 9.0f);
    // The move uses the speed from before friction, 10 and not 9.
    EXPECT_FLOAT_EQ(only().position[1], 10.0f * Step);
    manager->step();
    EXPECT_FLOAT_EQ(only().velocity[1], 8.1f);
}

TEST_F(ParticleStepTest, NormalGravityIsNinePointEightWhateverTheMass)
{
    for (float mass : {0.5f, 0.3f, 0.9f, 0.05f}) {
        SCOPED_TRACE(mass);
        // Going through the frozen mode before operate() clears what the previous mass left
        // behind, so only() finds the single new particle.
        manager->setRunMode(RunModeFrozen);
        operate(10);
        ParticleScriptParticle p = OneStage(10);
        p.mass = mass;
        p.flags = ParticleNormalGravity;
        manager->emitParticles(emitterFor(manager->addParticleSettings(p)), 1);
        for (int i = 0; i < 30; ++i)
            manager->step();
        // One second of free fall.
        EXPECT_NEAR(only().velocity[1], -9.8, 1e-4);
        EXPECT_NEAR(only().velocity[0], 0.0, 1e-9);
    }
    // Inverse gravity pulls the other way, along the up direction given.
    manager->setRunMode(RunModeFrozen);
    operate(10);
    manager->setUpDirection(Triple(1, 0, 0));
    ParticleScriptParticle p = OneStage(10);
    p.mass = 0.25f;
    p.flags = ParticleInverseGravity;
    manager->emitParticles(emitterFor(manager->addParticleSettings(p)), 1);
    manager->step();
    // One step of 9.8 along the up direction, which is x here: 9.8 / 30 is about 0.327.
    EXPECT_NEAR(only().velocity[0], 9.8 / 30.0, 1e-6);
}

// A zero duration does not skip the stage. Stage 0 is still current after the first step, stage 1
// after the second, and the third step ends the last stage and with it the particle.
TEST_F(ParticleStepTest, StageOfDurationZeroLastsOneStep)
{
    operate(10);
    ParticleScriptParticle p;
    p.stages[0].duration = 0.0;
    p.stages[1].duration = 0.0;
    p.stages[1].flags = ParticleStageLast;
    manager->emitParticles(emitterFor(manager->addParticleSettings(p)), 1);
    EXPECT_EQ(only().stage, 0);
    manager->step();
    EXPECT_EQ(only().stage, 0);
    manager->step();
    EXPECT_EQ(only().stage, 1);
    manager->step();
    EXPECT_FALSE(manager->hasLiveParticles());
}

TEST_F(ParticleStepTest, StageDurationInSteps)
{
    operate(10);
    ParticleScriptParticle p = OneStage(0.2);  // six steps
    manager->emitParticles(emitterFor(manager->addParticleSettings(p)), 1);
    // 0.2 seconds at a thirtieth of a second per step is six steps. The particle is still alive
    // after the sixth and dies in the seventh.
    EXPECT_EQ(only().stageLength, 6);
    for (int i = 0; i < 6; ++i) {
        manager->step();
        EXPECT_TRUE(manager->hasLiveParticles()) << i;
    }
    manager->step();
    EXPECT_FALSE(manager->hasLiveParticles());

    // A persistent particle starts its stages again.
    p.flags = ParticlePersistent;
    manager->emitParticles(emitterFor(manager->addParticleSettings(p)), 1);
    // Twenty steps go well past the seventh, where the particle without the persistent flag died.
    for (int i = 0; i < 20; ++i)
        manager->step();
    EXPECT_TRUE(manager->hasLiveParticles());
}

// Frames run from 2 to 5 and wrap. Every case shows 5 at emission, so forward play wraps to 2 on
// its first advance while reverse play goes on to 4. At speed 0.5 the frame changes on every
// second step.
TEST_F(ParticleStepTest, TextureFramesPlayAndWrap)
{
    struct Case
    {
        float speed;
        u8 flags;
        std::vector<int> frames;  // at emission, then after each step
    } cases[] = {
        {1.0f, 0, {5, 2, 3, 4, 5, 2, 3}},
        {0.5f, 0, {5, 5, 2, 2, 3, 3, 4}},
        {1.0f, ParticleStageIndexPlayReverse, {5, 4, 3, 2, 5, 4, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        manager->setRunMode(RunModeFrozen);
        operate(10);
        ParticleScriptParticle p = OneStage(10);
        p.indexPlaySpeed = c.speed;
        p.stages[0].minIndex = 2;
        p.stages[0].maxIndex = 5;
        p.stages[0].randIndex = 0;
        // The flag is added with |= so that those set by OneStage stay.
        p.stages[0].flags |= c.flags;
        manager->emitParticles(emitterFor(manager->addParticleSettings(p)), 1);
        std::vector<int> frames = {only().frame};
        // Index 0 is the emission frame recorded above, so stepping starts at 1.
        for (size_t i = 1; i < c.frames.size(); ++i) {
            manager->step();
            frames.push_back(only().frame);
        }
        EXPECT_EQ(frames, c.frames);
    }
}

// A particle starts 0.1 above the plane and falls 0.2 in one step, ending 0.1 below it. Without a
// bounce left it dies. With one it is put back on the plane and its speed of 6 is turned upwards.
TEST_F(ParticleStepTest, BouncesAgainstAPlane)
{
    ParticleCollisionTester ground;
    ground.addPlane(Triple(0, 0, 0), Triple(0, 1, 0));
    struct Case
    {
        u8 bounces;
        bool survives;
    } cases[] = {{0, false}, {1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bounces);
        manager->setRunMode(RunModeFrozen);
        operate(10);
        // The tester is set again in each case, after operate().
        manager->setCollisionTester(&ground);
        ParticleScriptParticle p = OneStage(10);
        p.stages[0].numBounce = c.bounces;
        ParticleEmitterHandle e = emitterFor(manager->addParticleSettings(p), 0, 6);
        manager->setEmitterDirection(e, Triple(0, -1, 0));
        manager->setEmitterPosition(e, Triple(0, 0.1, 0));
        manager->emitParticles(e, 1);
        manager->step();  // 0.1 - 0.2: below the plane
        EXPECT_EQ(manager->hasLiveParticles(), c.survives);
        if (c.survives) {
            EXPECT_EQ(only().bouncesLeft, 0);
            EXPECT_NEAR(only().velocity[1], 6.0, 1e-5);
            EXPECT_NEAR(manager->worldPosition(liveSlots()[0]).y(), 0.0, 1e-6);
        }
    }
    // The tester is a local of this test, so the manager must let go of it before it is destroyed.
    manager->setCollisionTester(nullptr);
}

// Being behind the plane costs a bounce even when the particle is already moving out. Its velocity
// is not turned and it is not put on the plane: from -1 it rises by 1.5 / 30 = 0.05 to -0.95.
TEST_F(ParticleStepTest, AnOutgoingParticleBehindAPlaneStillSpendsABounce)
{
    ParticleCollisionTester ground;
    ground.addPlane(Triple(0, 0, 0), Triple(0, 1, 0));
    operate(10);
    manager->setCollisionTester(&ground);
    ParticleScriptParticle p = OneStage(10);
    p.stages[0].numBounce = 2;
    ParticleEmitterHandle e = emitterFor(manager->addParticleSettings(p), 0, 1.5);
    manager->setEmitterPosition(e, Triple(0, -1, 0));
    manager->emitParticles(e, 1);
    manager->step();
    EXPECT_EQ(only().bouncesLeft, 1);
    EXPECT_FLOAT_EQ(only().velocity[1], 1.5f);
    EXPECT_NEAR(manager->worldPosition(liveSlots()[0]).y(), -1.0 + 1.5 * Step, 1e-6);
    manager->setCollisionTester(nullptr);
}

TEST_F(ParticleStepTest, ParticlesFartherThanFiveHundredDie)
{
    struct Case
    {
        double distance;
        bool survives;
    } cases[] = {{510, false}, {490, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        manager->setRunMode(RunModeFrozen);
        operate(10);
        // A speed of thirty times the distance covers it in a single step: 510 passes the limit of
        // 500, 490 does not.
        ParticleEmitterHandle e = emitterFor(manager->addParticleSettings(OneStage(10)), 0, c.distance * 30.0);
        manager->setEmitterDirection(e, Triple(1, 0, 0));
        manager->emitParticles(e, 1);
        manager->step();
        EXPECT_EQ(manager->hasLiveParticles(), c.survives);
    }
}

// A rate of 6 takes 0.2 per step: 0.5, 0.3, 0.1. The next step would give -0.1, so the size is
// held at 0.01 and stays there.
TEST_F(ParticleStepTest, ShrinkingStopsAtOneHundredth)
{
    operate(10);
    ParticleScriptParticle p = OneStage(10);
    p.initQuadSize = 0.5f;
    p.stages[0].growthRate = 6.0;  // 0.2 a step
    p.stages[0].flags |= ParticleStageGrowthRateSubtract;
    manager->emitParticles(emitterFor(manager->addParticleSettings(p)), 1);
    manager->step();
    EXPECT_NEAR(only().size, 0.3f, 1e-6);
    manager->step();
    EXPECT_NEAR(only().size, 0.1f, 1e-6);
    manager->step();
    EXPECT_FLOAT_EQ(only().size, 0.01f);
    manager->step();
    EXPECT_FLOAT_EQ(only().size, 0.01f);
}

TEST_F(ParticleStepTest, ConeSectorsOfThreeParticles)
{
    operate(10);
    ParticleScriptParticle p = OneStage(10);
    ParticleEmitterSettings es;
    es.particleSettings = manager->addParticleSettings(p);
    // With a half angle of 90 and no random part the directions lie in the x-z plane, so the y
    // velocity is 0. The speed of 1 makes the velocity equal to the direction.
    es.coneHalfAngle = 90.0;
    es.particleInitSpeed = 1.0;
    ParticleEmitterHandle e = manager->addEmitter(es);
    // The same reset comes again after emission, so that the loop below can replay the draws the
    // emitter made.
    LxRandom::resetRandom12();
    manager->emitParticles(e, 3);

    // Per particle two draws: the polar angle's (no random part here) and the azimuth's.
    LxRandom::resetRandom12();
    const std::vector<u32> slots = liveSlots();
    ASSERT_EQ(slots.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        // The polar draw is thrown away, but it has to be made: without it the azimuths would be
        // computed from the wrong numbers of the sequence.
        LxRandom::getRandomDouble();
        // The random width grows with the index, so the sectors overlap: 0 to 120 degrees, then
        // 120 to 360, then 240 to 600. Angles past 360 need no wrapping, as sine and cosine
        // repeat.
        const double azimuth = k * 120.0 + (k + 1) * 120.0 * LxRandom::getRandomDouble();
        EXPECT_GE(azimuth, k * 120.0);
        EXPECT_LT(azimuth, k * 120.0 + (k + 1) * 120.0);
        // Emitted into slots 1, 2, 3.
        const Particle& q = manager->pool()[k + 1];
        const double a = azimuth * M_PI / 180.0;
        EXPECT_NEAR(q.velocity[0], std::cos(a), 1e-5) << k;
        EXPECT_NEAR(q.velocity[1], 0.0, 1e-5) << k;
        EXPECT_NEAR(q.velocity[2], std::sin(a), 1e-5) << k;
    }
}

// The centre is taken from the positions before the move and follows once they are more than 100
// away. Positions are stored relative to it, so after the second step 150 stored plus a centre of
// 150 gives 300 in the world.
TEST_F(ParticleStepTest, CentreFollowsParticlesBeyondOneHundred)
{
    operate(10);
    ParticleEmitterHandle e = emitterFor(manager->addParticleSettings(OneStage(10)), 0, 4500);  // 150 a step
    manager->setEmitterDirection(e, Triple(1, 0, 0));
    manager->emitParticles(e, 1);
    manager->step();  // summed before the move: 0
    EXPECT_DOUBLE_EQ(manager->centre().x(), 0.0);
    manager->step();  // summed at 150: more than 100 away
    EXPECT_NEAR(manager->centre().x(), 150.0, 1e-3);
    EXPECT_NEAR(manager->worldPosition(liveSlots()[0]).x(), 300.0, 1e-3);
    EXPECT_NEAR(only().position[0], 150.0, 1e-3);
}

TEST_F(ParticleStepTest, StageColourBlendsAndTransitions)
{
    operate(10);
    ParticleScriptParticle p;
    p.rgbaChoices[0] = 0xFF000000;
    p.stages[0].duration = 0.1;  // three steps
    p.stages[0].color = 0xFF0000FF;
    p.stages[0].alpha = 128;
    p.stages[1].duration = 1;
    p.stages[1].color = 0xFFFF0000;
    // Alpha 0 does not hold the transition back: the last check still finds the full stage colour.
    p.stages[1].alpha = 0;
    p.stages[1].colorTransDuration = 4;
    p.stages[1].flags = ParticleStageLast;
    manager->emitParticles(emitterFor(manager->addParticleSettings(p)), 1);
    // Stage 0 start: red byte (255 x 128 + 0 x 128) / 256 = 127.
    EXPECT_EQ(only().color, 0xFF00007Fu);
    // Stage 0 lasts three steps, and the change to stage 1 comes in the fourth.
    for (int i = 0; i < 4; ++i)
        manager->step();
    // Stage 1 began this step from 0xFF00007F; after the step e = 0 gives weight 0.
    EXPECT_EQ(only().stage, 1);
    EXPECT_EQ(only().color, 0xFF00007Fu);
    manager->step();  // e = 1: weight 63
    EXPECT_EQ(only().color, ParticleBlendColor(0xFFFF0000, 0xFF00007F, 63));
    // These steps bring e to 5, past the transition length of 4, so nothing of the old colour is
    // left.
    for (int i = 0; i < 4; ++i)
        manager->step();
    EXPECT_EQ(only().color, 0xFFFF0000u);
}

}  // namespace

namespace {

using ParticleShapeTest = ParticleFixture;

TEST_F(ParticleShapeTest, SurfaceShapesPlaceParticlesOnTheirSurfaces)
{
    operate(200);
    ParticleSettingsHandle s = manager->addParticleSettings(OneStage(10));
    ParticleEmitterSettings sphere;
    sphere.particleSettings = s;
    sphere.emitterShape = ParticleShapeSphere;
    sphere.flags = ParticleEmitterSurfaceOnly;
    sphere.radius = 2.0f;
    sphere.heightRange[0] = -1.0f;
    sphere.heightRange[1] = 1.0f;
    // Surface-only emission puts all 50 at the radius of 2, not inside it.
    manager->emitParticles(manager->addEmitter(sphere), 50);
    for (u32 slot : liveSlots()) {
        const Particle& p = manager->pool()[slot];
        EXPECT_NEAR(
            std::sqrt(p.position[0] * p.position[0] + p.position[1] * p.position[1] + p.position[2] * p.position[2]),
            2.0, 1e-5);
    }
    // Clearing the pool between shapes keeps liveSlots() from returning particles of the previous
    // shape.
    manager->killAllParticles();

    ParticleEmitterSettings cylinder = sphere;
    cylinder.emitterShape = ParticleShapeCylinder;
    // Equal ends of the range pin the height at 0.5. The cylinder's axis is z, so the radius is
    // measured in x and y.
    cylinder.heightRange[0] = cylinder.heightRange[1] = 0.5f;
    manager->emitParticles(manager->addEmitter(cylinder), 50);
    for (u32 slot : liveSlots()) {
        const Particle& p = manager->pool()[slot];
        EXPECT_NEAR(std::hypot(p.position[0], p.position[1]), 2.0, 1e-5);
        EXPECT_FLOAT_EQ(p.position[2], 0.5f);
    }
    manager->killAllParticles();

    ParticleEmitterSettings box = sphere;
    box.emitterShape = ParticleShapeBox;
    // The sizes are full edge lengths, so the faces lie at 1, 2 and 3 from the centre.
    box.boxSize.set(2, 4, 6);
    manager->emitParticles(manager->addEmitter(box), 60);
    int faces = 0;
    for (u32 slot : liveSlots()) {
        const Particle& p = manager->pool()[slot];
        EXPECT_LE(std::fabs(p.position[0]), 1.0f);
        EXPECT_LE(std::fabs(p.position[1]), 2.0f);
        EXPECT_LE(std::fabs(p.position[2]), 3.0f);
        // The comparison is exact, so emission must set the face coordinate to the half size
        // itself. A particle adds 1 however many faces it touches.
        faces +=
            std::fabs(p.position[0]) == 1.0f || std::fabs(p.position[1]) == 2.0f || std::fabs(p.position[2]) == 3.0f;
    }
    EXPECT_EQ(faces, 60);
}

TEST_F(ParticleShapeTest, NoTrailBehindMovesParticlesWithTheSystem)
{
    for (bool trail : {false, true}) {
        SCOPED_TRACE(trail);
        manager->setRunMode(RunModeFrozen);
        operate(10);
        ParticleEmitterSettings es;
        es.particleSettings = manager->addParticleSettings(OneStage(10));
        es.flags = trail ? 0 : ParticleEmitterNoTrailBehind;
        ParticleEmitterHandle e = manager->addEmitter(es);
        manager->setEmitterPosition(e, Triple(0, 0, 0));
        manager->emitParticles(e, 1);
        // No step runs between the move and the check, so the shift of 50 comes from the emitter's
        // position alone. A particle that leaves a trail stays at 0.
        manager->setEmitterPosition(e, Triple(50, 0, 0));
        EXPECT_NEAR(manager->worldPosition(liveSlots()[0]).x(), trail ? 0.0 : 50.0, 1e-5);
    }
}

TEST_F(ParticleShapeTest, StageEmitterInheritsSpeedSizeAndColour)
{
    for (bool inheritSize : {true, false}) {
        SCOPED_TRACE(inheritSize);
        manager->setRunMode(RunModeFrozen);
        operate(20);
        ParticleScriptParticle child = OneStage(10);
        child.flags = ParticleInheritColor | (inheritSize ? 0 : ParticleNoInheritSize);
        child.initQuadSize = 0.5f;
        // Alpha 0 keeps the stage colour out of the mix, so the inherited colour can be compared
        // exactly.
        child.stages[0].alpha = 0;
        ParticleEmitterSettings childEmitter;
        childEmitter.particleSettings = manager->addParticleSettings(child);
        childEmitter.particlesPerFrame = 1;
        childEmitter.particleInitSpeed = 1;
        // The spark emitter has to exist before the parent's settings, whose stage holds its
        // handle.
        ParticleEmitterHandle sparks = manager->addEmitter(childEmitter);

        ParticleScriptParticle parent = OneStage(10);
        parent.initQuadSize = 2.0f;
        parent.rgbaChoices[0] = 0xFF00FF00;
        parent.stages[0].alpha = 0;
        parent.stages[0].emitter = sparks;
        ParticleEmitterHandle e = emitterFor(manager->addParticleSettings(parent), 0, 3);
        manager->setEmitterDirection(e, Triple(1, 0, 0));
        manager->emitParticles(e, 1);
        manager->step();
        const std::vector<u32> live = liveSlots();
        // One parent and the one spark its stage emitted in this step. Particles left from the
        // first pass would break this count.
        ASSERT_EQ(live.size(), 2u);
        const Particle& spark = manager->pool()[live[1]];
        EXPECT_EQ(spark.color, 0xFF00FF00u);
        // The inherited size is a factor: 0.5 times the parent's 2.0 gives 1.0. With the
        // no-inherit flag the child keeps its own 0.5.
        EXPECT_FLOAT_EQ(spark.size, inheritSize ? 1.0f : 0.5f);
        // Speed scale 3 (the parent's speed) along the parent's direction.
        EXPECT_NEAR(spark.velocity[0], 3.0, 1e-5);
        EXPECT_NEAR(spark.velocity[1], 0.0, 1e-5);
    }
}

}  // namespace
