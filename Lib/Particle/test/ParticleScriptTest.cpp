// Particle systems read from script tables: defaults, texture cells, emitters and particle types,
// the limits on stages, colours and force fields, and the failures that refuse a table.
#include "Particle/ParticleScript.h"
#include "Env/PoxHashingEnvironment.h"
#include "ParticleFixture.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "TestLogCapture.h"

#include <string>

namespace {

// The fixture keeps one Lua engine and one script alive at a time. A test passes table source to
// make(), which evaluates it through table() and builds the script from the result, and the checks
// then read the script and its particle manager.
class ParticleScriptTest : public ParticleFixture
{
protected:
    // The engine gets its environment and name before it is switched to operating, so table() can
    // run code as soon as a test body starts.
    ParticleScriptTest()
    {
        store = NewHashingEnvironment();
        engine = NewScriptLuaEngine1();
        engine->setEnvironment(store->environment());
        engine->setName(StringId(u"ParticleScriptTest"));
        engine->setRunMode(RunModeOperating);
    }
    // Teardown runs against the order of creation: the script goes before the engine that produced
    // its table, and the engine before the store whose environment it uses. After a refused table
    // script is null, and deleting null does nothing.
    ~ParticleScriptTest() override
    {
        delete script;
        engine->deleteMe();
        store->deleteMe();
    }
    // The code is a bare table expression; the "return " put in front turns it into a chunk with a
    // result. EXPECT_EQ does not stop the test, so a chunk that fails to run still hands back
    // whatever result holds.
    ScriptValue table(const std::string& code)
    {
        ScriptValue result;
        EXPECT_EQ(engine->myScriptEngine()->runBufferWithResult(&result, ("return " + code).c_str(), 0, "t"), 0);
        return result;
    }
    // The previous script is deleted first, so cells, emitters and managers taken from it must not
    // be used after the next call. The return value is also kept in script, null included.
    ParticleScript* make(const std::string& code)
    {
        delete script;
        script = NewParticleScript(table(code), &record, settings);
        return script;
    }

    PoxHashingEnvironment* store;
    PoxScriptLuaEngine1* engine;
    // Passed by address to the scripts, so it has to outlive them. It does, because the destructor
    // body deletes the script before members are destroyed.
    ViewerSubviewableDescNode record;
    ParticleScript* script = nullptr;
};

TEST_F(ParticleScriptTest, EmptyTableDefaults)
{
    ASSERT_NE(make("{}"), nullptr);
    ParticleManager* m = script->particleManager();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->runMode(), RunModeOperating);
    // With neither frames nor strips given there is one cell covering the whole sheet. v runs
    // downwards from 1 at the top to 0 at the bottom.
    ASSERT_EQ(script->textureCells().size(), 1u);
    const ParticleTextureCoord& c = script->textureCells()[0];
    EXPECT_EQ(c.u0, 0.0f);
    EXPECT_EQ(c.u1, 1.0f);
    EXPECT_EQ(c.v0, 1.0f);
    EXPECT_EQ(c.v1, 0.0f);
    EXPECT_EQ(script->emitterCount(), 0u);
    EXPECT_EQ(script->particleCount(), 0u);
    // Mode 6 is what a table without additiveMode gets; "additive" gives 5 in the Fountain test.
    EXPECT_EQ(m->blendMode(), 6);
    EXPECT_EQ(m->backFaceCull(), 1);
    EXPECT_EQ(m->fillTolerance(), 2.0f);
    EXPECT_EQ(m->collisionTester(), nullptr);
    EXPECT_EQ(m->additiveRatio(), 0.0);
    EXPECT_EQ(m->maxNumParticles(), 0u);
    EXPECT_FALSE(script->started());
    // An index past the last emitter gives null, here with no emitters at all.
    EXPECT_EQ(script->emitterAt(0), nullptr);
}

// Counts below 1 become 1 without a message, and counts above 32 are cut to 32 with one. The limit
// itself, 32, passes silently.
TEST_F(ParticleScriptTest, FramesAreBounded)
{
    struct Case
    {
        const char* code;
        u32 frames;
        int logLines;
    } cases[] = {{"{frames = 0}", 1, 0}, {"{frames = 40}", 32, 1}, {"{frames = 32}", 32, 0}, {"{frames = -3}", 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        TestLogCapture log(u"Particle");
        ASSERT_NE(make(c.code), nullptr);
        EXPECT_EQ(script->frames(), c.frames);
        EXPECT_EQ(script->textureCells().size(), c.frames);
        // The message for 40 is looked for in every case, so the other rows prove that it stays
        // absent.
        EXPECT_EQ(log.count(u"particle script frames is 40; 32 is max\n", 2), c.logLines);
    }
    TestLogCapture log(u"Particle");
    ASSERT_NE(make("{strips = 100}"), nullptr);
    EXPECT_EQ(script->strips(), 32u);
    EXPECT_TRUE(log.has(u"particle script strips_ is 100; 32 is max\n", 2));
}

TEST_F(ParticleScriptTest, TextureCells)
{
    // One cell of a 4 x 2 sheet spanning cells 5 and 6 (second row, columns 1 and 2).
    ASSERT_NE(make("{frames = 4, strips = 2, indexFrames = {{5, 6}}}"), nullptr);
    ASSERT_EQ(script->textureCells().size(), 1u);
    const ParticleTextureCoord& c = script->textureCells()[0];
    // Column 1 of 4 starts at 1/4 and column 2 ends at 3/4. Row 1 of 2 starts at 1 - 1/2 = 0.5 and
    // ends at 0.
    EXPECT_EQ(c.u0, 0.25f);
    EXPECT_EQ(c.u1, 0.75f);
    EXPECT_EQ(c.v0, 0.5f);
    EXPECT_EQ(c.v1, 0.0f);

    // Without indexFrames: row by row from the top.
    ASSERT_NE(make("{frames = 2, strips = 2}"), nullptr);
    ASSERT_EQ(script->textureCells().size(), 4u);
    const ParticleTextureCoord& third = script->textureCells()[2];  // row 1, column 0
    EXPECT_EQ(third.u0, 0.0f);
    EXPECT_EQ(third.u1, 0.5f);
    EXPECT_EQ(third.v0, 0.5f);
    EXPECT_EQ(third.v1, 0.0f);
}

// The two emitters differ in one point that matters: "sparks" is named by a stage of "drop",
// "main" by none. The unknown emitter "nowhere" in "spark" does not refuse the table.
const char* const Fountain = R"({
    memoryPool = 6400, additiveMode = "additive", fillTolerance = 3, additiveRatio = 0.5,
    emitters = {
        main = {particleName = "drop", particlesPerFrame = 2, emitterShape = "box", coneHalfAngle = 20,
                cageStart = {0, 1, 0}, nodeName = "spout"},
        sparks = {particleName = "spark", particlesPerFrame = 1},
    },
    particles = {
        drop = {mass = 0.5, normalGravity = 1, rgbaChoices = {{255, 0, 0, 255}, 2164260863},
                stages = {{duration = 1, emitterName = "sparks"}, {duration = 0.5, color = {1, 2, 3, 4}, additiveBlend = 1}}},
        spark = {stages = {{duration = 0.2, emitterName = "nowhere"}}},
    },
})";

TEST_F(ParticleScriptTest, EmittersAndParticleTypes)
{
    ASSERT_NE(make(Fountain), nullptr);
    ParticleManager* m = script->particleManager();
    // A memoryPool of 6400 gives room for 100 particles, so 64 units count for one.
    EXPECT_EQ(m->maxNumParticles(), 100u);
    EXPECT_EQ(m->blendMode(), 5);
    EXPECT_EQ(m->fillTolerance(), 3.0f);
    EXPECT_EQ(m->additiveRatio(), 0.5);
    ASSERT_EQ(script->emitterCount(), 2u);
    ASSERT_EQ(script->particleCount(), 2u);
    // Emitters are looked up by name rather than index, because Lua promises no order for string
    // keys.
    ParticleEmitterIdName* main = script->findEmitter(StringId(u"main"));
    ParticleEmitterIdName* sparks = script->findEmitter(StringId(u"sparks"));
    ASSERT_NE(main, nullptr);
    ASSERT_NE(sparks, nullptr);
    EXPECT_EQ(main->settings.emitterShape, ParticleShapeBox);
    EXPECT_EQ(main->settings.coneHalfAngle, 20.0);
    EXPECT_EQ(main->nodeName, StringId(u"spout"));
    EXPECT_EQ(main->flags & ParticleScriptCageStartGiven, ParticleScriptCageStartGiven);
    EXPECT_EQ(main->settings.heightRange[0], -1.0f);
    // The stage names "sparks": that emitter is driven by the stage.
    EXPECT_NE(sparks->settings.flags & ParticleEmitterStageDriven, 0);
    EXPECT_EQ(main->settings.flags & ParticleEmitterStageDriven, 0);

    const InternalParticleSettingsDesc* drop = main->settings.particleSettings;
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(drop->flags, ParticleNormalGravity);
    EXPECT_EQ(drop->numRgbaChoices, 2u);
    // Four components are packed with red in the lowest byte and alpha in the highest. The second
    // choice is one number, 2164260863, which is already the packed 0x80FFFFFF.
    EXPECT_EQ(drop->rgbaChoices[0], 0xFF0000FFu);
    EXPECT_EQ(drop->rgbaChoices[1], 0x80FFFFFFu);
    // The stage's emitter name has been resolved to the handle of the emitter itself.
    EXPECT_EQ(drop->stages[0].emitter, sparks->handle);
    EXPECT_EQ(drop->stages[0].flags & ParticleStageLast, 0);
    EXPECT_EQ(drop->stages[1].color, 0x04030201u);
    EXPECT_EQ(drop->stages[1].flags, ParticleStageLast | ParticleStageAdditiveBlend);
    const InternalParticleSettingsDesc* spark = sparks->settings.particleSettings;
    ASSERT_NE(spark, nullptr);
    EXPECT_EQ(spark->stages[0].emitter, nullptr);  // "nowhere" names no emitter

    // Only the emitter no stage drives starts.
    script->startEmitters();
    EXPECT_TRUE(script->started());
    EXPECT_EQ(m->activeEmitterCount(), 1u);
    // Each step the emitter adds two drops, and every drop (new ones too) one spark.
    m->step();
    EXPECT_EQ(m->liveCount(), 4u);
    m->step();
    EXPECT_EQ(m->liveCount(), 10u);
    script->stopEmitters();
    EXPECT_FALSE(script->started());
    EXPECT_EQ(m->activeEmitterCount(), 0u);
}

// A refused table gives a null script and a logged reason. The nine stages and nine colours are
// each one more than the limit of eight.
TEST_F(ParticleScriptTest, RefusedTables)
{
    struct Case
    {
        const char* code;
        const char16_t* log;
    } cases[] = {
        {R"({emitters = {a = {particleName = "missing"}}, particles = {p = {stages = {{duration = 1}}}}})",
         u"referencing a non-existant particle, missing"},
        {"{particles = {p = {normalGravity = 1, inverseGravity = 1}}}",
         u"cannot specify normalGavity and inverseGravity"},
        {"{particles = {p = {stages = {{}, {}, {}, {}, {}, {}, {}, {}, {}}}}}",
         u"ScriptValue specifies too many stages: 9, max: 8"},
        {"{particles = {p = {rgbaChoices = {1, 2, 3, 4, 5, 6, 7, 8, 9}}}}",
         u"num rgbaChoices:9 cannot specify more than 8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        TestLogCapture log(u"Particle");
        EXPECT_EQ(make(c.code), nullptr);
        EXPECT_TRUE(log.has(c.log, 2));
    }
}

// The accepted side of the limits in RefusedTables. The last-stage flag must land on index 7 and
// not on index 6.
TEST_F(ParticleScriptTest, EightStagesAndEightColoursAreAccepted)
{
    ASSERT_NE(make("{particles = {p = {rgbaChoices = {1, 2, 3, 4, 5, 6, 7, 8}, "
                   "stages = {{}, {}, {}, {}, {}, {}, {}, {duration = 2}}}}}"),
              nullptr);
    const ParticleIdName* p = script->particleAt(0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->handle->numRgbaChoices, 8u);
    EXPECT_EQ(p->handle->rgbaChoices[7], 8u);
    EXPECT_EQ(p->handle->stages[7].flags, ParticleStageLast);
    EXPECT_EQ(p->handle->stages[6].flags, 0);
    EXPECT_EQ(p->handle->stages[7].duration, 2.0);
}

// Unlike a ninth stage or colour, a fifth force field does not refuse the table: the first four
// are kept and one message is logged.
TEST_F(ParticleScriptTest, FifthForceFieldIsIgnored)
{
    TestLogCapture log(u"Particle");
    ASSERT_NE(make(R"({particles = {p = {forceFields = {
        {type = "sphere", maxRadius = 5}, {type = "sin"}, {}, {type = "vortex", scale = 2}, {type = "sphere"}}}}})"),
              nullptr);
    const InternalParticleSettingsDesc* p = script->particleAt(0)->handle;
    EXPECT_EQ(p->numForceFields, 4u);
    EXPECT_EQ(p->fieldSettings[0].type, ParticleFieldSphere);
    EXPECT_EQ(p->fieldSettings[0].maxRadius, 5.0);
    EXPECT_EQ(p->fieldSettings[0].minRadius, 0.1);
    EXPECT_EQ(p->fieldSettings[1].type, ParticleFieldSin);
    EXPECT_EQ(p->fieldSettings[2].type, ParticleFieldDirectional);
    // The unknown type "vortex" falls back to directional, like the empty entry before it, yet its
    // scale of 2 is still read.
    EXPECT_EQ(p->fieldSettings[3].type, ParticleFieldDirectional);
    EXPECT_EQ(p->fieldSettings[3].scale, 2.0);
    EXPECT_EQ(log.count(u"Cannot specify more than 4 forceFields\n", 2), 1);
    EXPECT_EQ(log.count(u"ParticleScript force type 'vortex' is unknown; expected sphere, sin, or directional\n", 2),
              1);
}

TEST_F(ParticleScriptTest, AdditiveRatioAtOrBelowZeroIsNotApplied)
{
    // The string 'x' reads as zero, so it ends up with the same untouched default as 0 and -1.
    for (const char* code : {"{additiveRatio = 0}", "{additiveRatio = -1}", "{additiveRatio = 'x'}"}) {
        SCOPED_TRACE(code);
        ASSERT_NE(make(code), nullptr);
        EXPECT_EQ(script->particleManager()->additiveRatio(), 0.0);
    }
    TestLogCapture log(u"Particle");
    ASSERT_NE(make("{additiveMode = 'glow'}"), nullptr);
    // An unknown mode is logged and leaves the default 6; the table is still accepted.
    EXPECT_EQ(script->particleManager()->blendMode(), 6);
    EXPECT_TRUE(
        log.has(u"ParticleScript additiveMode 'glow' is unknown; expected additive, filter or premultiplied\n", 2));
}

TEST_F(ParticleScriptTest, ValuesOfTheWrongKindReadAsZero)
{
    ASSERT_NE(make(R"({memoryPool = "lots", emitters = {e = {particleName = "p", particlesPerFrame = {1}}},
                      particles = {p = {mass = {0.5}, stages = {{duration = "long", numBounce = -4, alpha = 300}}}}})"),
              nullptr);
    EXPECT_EQ(script->particleManager()->maxNumParticles(), 0u);
    EXPECT_EQ(script->emitterAt(0)->settings.particlesPerFrame, 0.0);
    const InternalParticleSettingsDesc* p = script->particleAt(0)->handle;
    EXPECT_EQ(p->mass, 0.0f);
    EXPECT_EQ(p->stages[0].duration, 0.0);
    // A negative bounce count stops at 0 instead of wrapping round to a large one.
    EXPECT_EQ(p->stages[0].numBounce, 0);
    // Alpha is not clamped to 255 but keeps its low byte: 300 becomes 44.
    EXPECT_EQ(p->stages[0].alpha, 300 & 0xFF);
}

// A colour given as a number beyond the 64-bit range, infinite or not a number keeps the default.
TEST_F(ParticleScriptTest, ColoursBeyondTheRangeKeepTheirDefault)
{
    // In Lua 1/0 is infinite and 0/0 is not a number. 4294967296 + 5 fits in 64 bits, so it is
    // accepted and cut to its low 32 bits, which leaves 5; -1 becomes all ones in the same way.
    ASSERT_NE(make("{particles = {p = {rgbaChoices = {1/0, 0/0, -1, 4294967296 + 5}, stages = {{color = 1e300}}}}}"),
              nullptr);
    const InternalParticleSettingsDesc* p = script->particleAt(0)->handle;
    EXPECT_EQ(p->rgbaChoices[0], 0u);
    EXPECT_EQ(p->rgbaChoices[1], 0u);
    EXPECT_EQ(p->rgbaChoices[2], 0xFFFFFFFFu);
    EXPECT_EQ(p->rgbaChoices[3], 5u);
    // The default of a stage colour is opaque white, while that of an rgbaChoices entry is 0.
    EXPECT_EQ(p->stages[0].color, 0xFFFFFFFFu);
}

}  // namespace
