// The manager's pool, buffers, emitter timing, slot allocation and configuration bounds.
#include "ParticleFixture.h"
#include "TestLogCapture.h"

#include <limits>

namespace {

using ParticleManagerTest = ParticleFixture;

TEST_F(ParticleManagerTest, MemoryPoolIsSixtyFourBytesAParticle)
{
    // The byte count is divided by 64 and the remainder dropped: 6463 still gives 100 particles
    // with 63 bytes over, and 63 gives none, in which case there is no pool at all.
    struct Case
    {
        u32 bytes;
        u32 particles;
    } cases[] = {{6400, 100}, {63, 0}, {64, 1}, {6463, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        manager->setRenderSettings(settings);
        manager->setMemoryPool(c.bytes);
        EXPECT_EQ(manager->maxNumParticles(), c.particles);
        EXPECT_EQ(manager->pool() != nullptr, c.particles != 0);
        manager->setMemoryPool(0);
    }
    EXPECT_EQ(manager->bytesPerParticle(), 64u);
    // The pool is counted at 64 bytes a particle, so the struct must not grow beyond that.
    EXPECT_LE(sizeof(Particle), 64u);
}

TEST_F(ParticleManagerTest, AdditiveRatioSplitsTheBuffersRoundingEach)
{
    // 37.5 and 62.5 are both rounded up, to 38 and 63, so the two capacities together exceed the
    // pool of 100 by one.
    operate(100, 0.625);
    EXPECT_EQ(manager->normalCapacity(), 38u);
    EXPECT_EQ(manager->additiveCapacity(), 63u);
    ASSERT_NE(manager->vertexBuffer(false), nullptr);
    ASSERT_NE(manager->vertexBuffer(true), nullptr);
    // Capacity is counted in vertices, four to a particle.
    EXPECT_EQ(manager->vertexBuffer(false)->capacity(), 4 * 38);
    EXPECT_EQ(manager->vertexBuffer(true)->capacity(), 4 * 63);
    EXPECT_EQ(manager->vertexBuffer(true)->format(), 49u);

    // Without an additive share there is no additive buffer.
    manager->setAdditiveRatio(0.0);
    // The new ratio takes effect at once, although the manager is already operating.
    EXPECT_EQ(manager->normalCapacity(), 100u);
    EXPECT_EQ(manager->vertexBuffer(true), nullptr);
}

TEST_F(ParticleManagerTest, EmissionRateCarriesFractions)
{
    // The fraction left over is carried to the next step. At 2.25 the carry grows 0.25, 0.5, 0.75
    // and reaches 1 in the fourth step, which emits 3. All three rates are exact in binary, so no
    // rounding error can shift the step in which the extra particle appears.
    struct Case
    {
        double perStep;
        std::vector<u32> emitted;  // per step
    } cases[] = {{0.5, {0, 1, 0, 1, 0, 1}}, {2.25, {2, 2, 2, 3, 2, 2}}, {1.0, {1, 1, 1, 1, 1, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.perStep);
        manager->setRunMode(RunModeFrozen);
        operate(100);
        // A stage of 100 seconds outlasts the six steps by far. No particle dies, so the growth of
        // liveCount is exactly what was emitted.
        ParticleSettingsHandle s = manager->addParticleSettings(OneStage(100));
        ParticleEmitterHandle e = emitterFor(s, c.perStep);
        manager->startEmitter(e, nullptr);
        u32 before = 0;
        for (u32 expected : c.emitted) {
            manager->step();
            EXPECT_EQ(manager->liveCount() - before, expected);
            before = manager->liveCount();
        }
    }
}

// A rate read from a script may be no finite number: it emits nothing, and a later rate emits as
// from a fresh start.
TEST_F(ParticleManagerTest, ARateThatIsNoFiniteNumberEmitsNothing)
{
    // Converting NaN or an infinity to an integer is undefined in C++, so such a rate must not
    // reach the particle count or the carried fraction.
    const double rates[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity()};
    for (double rate : rates) {
        SCOPED_TRACE(rate);
        manager->setRunMode(RunModeFrozen);
        operate(100);
        ParticleSettingsHandle s = manager->addParticleSettings(OneStage(100));
        ParticleEmitterHandle e = emitterFor(s, rate);
        manager->startEmitter(e, nullptr);
        manager->step();
        manager->step();
        EXPECT_EQ(manager->liveCount(), 0u);
        // The first emitter is still there when the second starts. A count of exactly 2 shows that
        // it adds nothing and leaves nothing behind.
        ParticleEmitterHandle f = emitterFor(s, 2.0);
        manager->startEmitter(f, nullptr);
        manager->step();
        EXPECT_EQ(manager->liveCount(), 2u);
    }
}

TEST_F(ParticleManagerTest, LoopCountAndEmissionLimit)
{
    operate(100);
    ParticleSettingsHandle s = manager->addParticleSettings(OneStage(100));
    ParticleEmitterSettings endless;
    endless.particleSettings = s;
    endless.particlesPerFrame = 10;
    // The limit equals the rate, so a cycle emits all its particles in a single step.
    endless.particleEmissionLimit = 10;
    endless.loopDelay = 0.25f;  // 7.5 steps: eight steps without emission
    endless.loopCount = -1;
    ParticleEmitterHandle e = manager->addEmitter(endless);
    manager->startEmitter(e, nullptr);
    std::vector<u32> live;
    for (int i = 0; i < 20; ++i) {
        manager->step();
        live.push_back(manager->liveCount());
    }
    // Step 1 emits 10 and eight quiet steps follow, so 10 stands nine times. Step 10 brings 20,
    // and step 19, nine steps later, brings 30.
    const std::vector<u32> expected = {10, 10, 10, 10, 10, 10, 10, 10, 10, 20, 20, 20, 20, 20, 20, 20, 20, 20, 30, 30};
    EXPECT_EQ(live, expected);
    EXPECT_EQ(manager->activeEmitterCount(), 1u);

    // Count 0: one cycle, then the emitter stops.
    manager->setRunMode(RunModeFrozen);
    operate(100);
    // Freezing discarded the earlier settings, so the old handle cannot be used again and s is set
    // anew.
    s = manager->addParticleSettings(OneStage(100));
    ParticleEmitterSettings once = endless;
    once.particleSettings = s;
    once.loopCount = 0;
    e = manager->addEmitter(once);
    manager->startEmitter(e, nullptr);
    manager->step();
    EXPECT_EQ(manager->liveCount(), 10u);
    // The emitter becomes inactive in the very step in which it reaches its limit.
    EXPECT_EQ(manager->activeEmitterCount(), 0u);
    // 15 steps are longer than the delay of eight, so a second cycle would show up here.
    for (int i = 0; i < 15; ++i)
        manager->step();
    EXPECT_EQ(manager->liveCount(), 10u);
}

TEST_F(ParticleManagerTest, FullPoolOverwritesOnlyOverwritableParticles)
{
    operate(10);
    manager->setOverwrite(true);
    ParticleSettingsHandle keep = manager->addParticleSettings(OneStage(100));
    ParticleScriptParticle spare = OneStage(100);
    spare.flags = ParticleOverwritable;
    ParticleSettingsHandle overwritable = manager->addParticleSettings(spare);
    ParticleEmitterHandle first = emitterFor(keep);
    ParticleEmitterHandle second = emitterFor(overwritable);

    manager->emitParticles(first, 10);
    EXPECT_EQ(manager->liveCount(), 10u);
    // What counts is whether the particle in the slot may be overwritten, not the newcomer. The
    // pool is full of particles that may not, so these five are dropped although they are
    // overwritable themselves.
    manager->emitParticles(second, 5);
    EXPECT_EQ(manager->liveCount(), 10u);
    for (u32 i = 0; i < 10; ++i)
        EXPECT_EQ(manager->settingsOf(manager->pool()[i]), keep) << i;

    // Once some particles may be overwritten, a new one takes the next of them.
    manager->killAllParticles();
    manager->emitParticles(second, 10);
    // Three of the ten overwritable particles give up their slots, so the live count stays at 10
    // while three slots change their settings.
    manager->emitParticles(first, 3);
    EXPECT_EQ(manager->liveCount(), 10u);
    u32 kept = 0;
    for (u32 i = 0; i < 10; ++i)
        kept += manager->settingsOf(manager->pool()[i]) == keep ? 1 : 0;
    EXPECT_EQ(kept, 3u);
}

TEST_F(ParticleManagerTest, WithoutOverwriteAFullPoolEmitsFewer)
{
    operate(4);
    ParticleEmitterHandle e = emitterFor(manager->addParticleSettings(OneStage(100)));
    // Seven are asked for and four fit; the other three are dropped without disturbing those
    // already alive.
    manager->emitParticles(e, 7);
    EXPECT_EQ(manager->liveCount(), 4u);
}

TEST_F(ParticleManagerTest, FillToleranceIsClamped)
{
    // Pairs of the value given and the value kept. The range is 1 to 1000, and both ends are valid
    // themselves.
    const float cases[][2] = {{0.5f, 1.0f}, {5000.0f, 1000.0f}, {3.0f, 3.0f}, {1.0f, 1.0f}, {1000.0f, 1000.0f}};
    for (const auto& c : cases) {
        manager->setFillTolerance(c[0]);
        EXPECT_EQ(manager->fillTolerance(), c[1]) << c[0];
    }
}

TEST_F(ParticleManagerTest, ZeroDirectionLeavesTheEmitterDirection)
{
    operate(10);
    ParticleEmitterHandle e = emitterFor(manager->addParticleSettings(OneStage(1)));
    // The direction is normalised: a length of 3 comes back as 1.
    manager->setEmitterDirection(e, Triple(0, 0, 3));
    Triple d = manager->emitterDirection(e);
    EXPECT_NEAR(d.x(), 0.0, 1e-6);
    EXPECT_NEAR(d.y(), 0.0, 1e-6);
    EXPECT_NEAR(d.z(), 1.0, 1e-6);
    // A zero vector has no direction to normalise, so the call leaves the previous one in place.
    manager->setEmitterDirection(e, Triple(0, 0, 0));
    d = manager->emitterDirection(e);
    EXPECT_NEAR(d.z(), 1.0, 1e-6);
    EXPECT_NEAR(d.y(), 0.0, 1e-6);
}

TEST_F(ParticleManagerTest, WithoutRenderSettingsNothingIsEmittedOrDrawn)
{
    RenderSettingsBlock none;  // no renderer: the block is not taken
    manager->setRenderSettings(none);
    // 6400 bytes would make 100 particles, but without a renderer no pool is created. The
    // emitting, stepping and drawing calls below must all cope with its absence.
    manager->setMemoryPool(6400);
    manager->setRunMode(RunModeOperating);
    EXPECT_EQ(manager->pool(), nullptr);
    ParticleEmitterHandle e = emitterFor(manager->addParticleSettings(OneStage(1)), 3);
    manager->emitParticles(e, 5);
    manager->startEmitter(e, nullptr);
    manager->step();
    manager->render();
    EXPECT_EQ(manager->liveCount(), 0u);
    EXPECT_TRUE(renderer.draws.empty());
}

TEST_F(ParticleManagerTest, RemovingSettingsOrEmitterKillsTheirParticles)
{
    operate(20);
    ParticleSettingsHandle a = manager->addParticleSettings(OneStage(100));
    ParticleSettingsHandle b = manager->addParticleSettings(OneStage(100));
    ParticleEmitterHandle ea = emitterFor(a);
    ParticleEmitterHandle eb = emitterFor(b);
    ParticleEmitterHandle eb2 = emitterFor(b);
    manager->emitParticles(ea, 3);
    manager->emitParticles(eb, 4);
    manager->emitParticles(eb2, 5);
    EXPECT_EQ(manager->liveCount(), 12u);

    // Takes away the 4 particles of eb and leaves the 5 of eb2, which share its settings: 12 - 4 =
    // 8.
    manager->removeEmitter(eb);
    EXPECT_EQ(manager->liveCount(), 8u);
    // Kills the 3 particles that ea made from these settings, 8 - 3 = 5, but ea itself remains.
    // That is why the emitter count at the end is 2: ea and eb2.
    manager->removeParticleSettings(a);
    EXPECT_EQ(manager->liveCount(), 5u);
    EXPECT_EQ(manager->settingsCount(), 1u);
    for (u32 slot : liveSlots())
        EXPECT_EQ(manager->settingsOf(manager->pool()[slot]), b);
    // The emitter of the removed settings emits nothing and stepping stays sound.
    manager->emitParticles(ea, 3);
    EXPECT_EQ(manager->liveCount(), 5u);
    for (int i = 0; i < 3; ++i)
        manager->step();
    EXPECT_EQ(manager->liveCount(), 5u);

    // Unknown handles are ignored.
    manager->removeEmitter(eb);
    manager->removeParticleSettings(a);
    EXPECT_EQ(manager->emitterCount(), 2u);
}

TEST_F(ParticleManagerTest, MassAboveTheByteIsClampedWithOneLogLine)
{
    TestLogCapture log(u"Particle");
    operate(10);
    ParticleScriptParticle heavy = OneStage(10);
    heavy.mass = 1.5f;  // 384 / 256
    ParticleEmitterHandle e = emitterFor(manager->addParticleSettings(heavy));
    // The mass is stored in one byte in units of 1/256, so 384 is cut to 255. Three particles are
    // made to show that the message does not repeat with each of them.
    manager->emitParticles(e, 3);
    for (u32 slot : liveSlots())
        EXPECT_EQ(manager->pool()[slot].mass, 255);
    EXPECT_EQ(log.count(u"mass", 2), 1);

    ParticleScriptParticle light = OneStage(10);
    light.mass = 0.5f;
    manager->killAllParticles();
    manager->emitParticles(emitterFor(manager->addParticleSettings(light)), 1);
    // 0.5 x 256 = 128 fits the byte and is stored unchanged.
    EXPECT_EQ(only().mass, 128);
}

TEST_F(ParticleManagerTest, StopOperatingDiscardsTheConfiguration)
{
    operate(10);
    ParticleEmitterHandle e = emitterFor(manager->addParticleSettings(OneStage(10)));
    manager->emitParticles(e, 2);
    // Leaving the operating mode drops settings, emitters and pool together. Handles obtained
    // before are void afterwards, so a test that operates again has to add everything anew.
    manager->setRunMode(RunModeFrozen);
    EXPECT_EQ(manager->settingsCount(), 0u);
    EXPECT_EQ(manager->emitterCount(), 0u);
    EXPECT_EQ(manager->pool(), nullptr);
    EXPECT_FALSE(manager->hasLiveParticles());
}

TEST_F(ParticleManagerTest, TemplateHasNoPool)
{
    manager->setRenderSettings(settings);
    // 640 bytes would be ten particles. Being a template overrides this, even though the size was
    // set first.
    manager->setMemoryPool(640);
    manager->setTemplateImportance(true, 0.5);
    manager->setRunMode(RunModeOperating);
    EXPECT_EQ(manager->pool(), nullptr);
    EXPECT_EQ(manager->maxNumParticles(), 0u);
}

TEST(ParticleUnits, RotationUnitsAndColourBlend)
{
    // A full turn is 4096 units, so 90 degrees are 1024. Angles outside one turn wrap round: -90
    // becomes 4096 - 1024 = 3072, and 450 counts as 90.
    EXPECT_EQ(ParticleRotationUnits(0), 0);
    EXPECT_EQ(ParticleRotationUnits(90), 1024);
    EXPECT_EQ(ParticleRotationUnits(-90), 3072);
    EXPECT_EQ(ParticleRotationUnits(450), 1024);
    EXPECT_EQ(ParticleRotationUnits(1), 11);  // 11.377 truncated
    // (a w + b (256 - w)) / 256 per byte.
    EXPECT_EQ(ParticleBlendColor(0xFFFFFFFF, 0x00000000, 256), 0xFFFFFFFFu);
    // The weight runs to 256, not 255, so that 256 gives the first colour exactly. At 128 a byte
    // of 255 against 0 becomes 127.5, cut to 0x7F.
    EXPECT_EQ(ParticleBlendColor(0xFF0000FF, 0x00FF0000, 128), 0x7F7F007Fu);
    // Blending a colour with itself must not darken it: (255 a + a) / 256 = a for each byte.
    EXPECT_EQ(ParticleBlendColor(0x10203040, 0x10203040, 255), 0x10203040u & 0xFFFFFFFFu);
}

}  // namespace
