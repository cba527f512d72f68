// The torch's particle script: loaded through the script engine of the obstacle's domain once the
// obstacle shows its model, its "particles" table built into a particle system on a render node
// of its own at the obstacle's place, and each faulty table reported.
#include "Obstacle/Obstacle.h"

#include "Env/EnvAccessors.h"
#include "Obstacle/ParticleScriptHandler.h"
#include "Particle/ParticleScript.h"
#include "Script/FidSafeScriptFactory.h"
#include "Som/SomAssetManager.h"
#include "Viewer/ViewableHelper1.h"

#include "MemScriptAssets.h"
#include "ObstacleRecordFixtures.h"
#include "ObstacleRig.h"
#include "RecordingViewer.h"
#include "SomLoadRig.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Check that a torch record's script ends up as a running particle system, and that a faulty or
// refused one does not. ParticleRig builds an operating obstacle from a config, a torch and an art
// record, with the script held in memory; settle() then runs the model load, the obstacle's steps
// and the event queue until the script has had its turn. One queue serves models, scripts and
// environment, so settle() drives them together. The tests read the handler and its particle
// system from the obstacle, and the log for faults.
const Triple kPlace(0.0, 6000000.0, 0.0);

struct ParticleRig
{
    ParticleRig(const std::string& script, bool viewer) : rig(&host, 91, ObstacleSob)
    {
        env = rig.env->environment();
        SetSomAssetManager(models.manager->somFactory(), env);
        env->setVariable(EventQueueEnvName, models.vq.queue(), true);
        DefaultScriptFactory(env)->eventQueue = models.vq.queue();
        scripts = std::make_unique<MemScriptAssets>(env, models.vq.queue());
        scripts->put(u"torch/fire.zs", script);
        if (viewer)
            SetViewer(env, &shown);
        rig.connect();
        host.setSob([this](s64) { rig.obstacle->step(); });
        rig.obstacle->setRunMode(RunModeOperating);
        ObstacleDasp config = ConfigEmpty();
        config.config.groupStatus = 1;
        config.config.singleCustom.scale = 1.0;
        ObstacleDasp torch = Arm(43);
        torch.torch.width = 0.2;
        torch.torch.height = 1.0;
        torch.torch.speed = 1.0;
        torch.torch.particleScript.filename = Leaky(u"torch/fire.zs");
        ObstacleDasp art{};
        art.code = ObstacleArtHelperCode;
        art.artHelper.code = 32;
        art.artHelper.header.model.filename = Leaky(u"blocks.model");
        for (const ObstacleDasp& r : {config, torch, art})
            EXPECT_TRUE(rig.receive(r));
        rig.obstacle->setPositionAndCarrier(kPlace, 0);
        // With a viewer set, the particle script handler exists after this step but has no
        // particles yet; the first test looks at it in this state before settle().
        host.step();
    }
    // What was set up on the environment is undone here, while the members are still alive. The
    // obstacle leaves its operating mode before the script engine and factory it loaded through
    // are deleted. The engine may not have been made, hence the check for it.
    ~ParticleRig()
    {
        rig.obstacle->setRunMode(RunModeReboot);
        if (MyFidScriptEngineIfExists(env) != nullptr)
            DeleteMyFidScriptEngine(env);
        DeleteDefaultScriptFactory(env);
        env->setVariable(EventQueueEnvName, nullptr, true);
    }
    ParticleRig(const ParticleRig&) = delete;
    ParticleRig& operator=(const ParticleRig&) = delete;

    // The model loads, then the script loads and runs.
    void settle()
    {
        models.settle();
        host.step();
        // Eight advances of 0.01 move the queue on by 0.08 in small steps, so work posted during
        // one advance can run in a later one; the host step after them lets the obstacle act on
        // the result.
        for (int i = 0; i < 8; ++i)
            models.vq.advance(0.01);
        host.step();
    }
    Obstacle* o() { return rig.obstacle; }

    SomLoadRig models;
    RecordingViewer shown;
    TwoCopyHost host;
    ObstacleRig rig;
    PixEnvironment* env = nullptr;
    std::unique_ptr<MemScriptAssets> scripts;
};

const char* const kFire =
    "particles = { memoryPool = 6400, emitters = { flame = { particleName = 'p', particlesPerFrame = 2 } },"
    " particles = { p = { stages = { { duration = 1 } } } } }";

TEST(ObstacleParticleScript, TheScriptsParticlesRiseAtTheObstacle)
{
    ParticleRig r(kFire, true);
    // Before the model loads the script builds nothing.
    ParticleScriptHandler* before = r.o()->particleScript();
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->particles(), nullptr);
    r.settle();
    ParticleScriptHandler* h = r.o()->particleScript();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->file(), GetStringId(u"torch/fire.zs"));
    ParticleScript* p = h->particles();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->emitterCount(), 1u);
    EXPECT_TRUE(p->started());
    // Its own render node, registered with the viewer beside the obstacle's; the emitter stands at
    // the obstacle.
    ASSERT_NE(h->viewableHelper(), nullptr);
    EXPECT_EQ(h->viewableHelper()->renderDesc(0)->enabled, 1);
    EXPECT_TRUE(Triple::equal(p->emitterAt(0)->handle->worldPosition, kPlace));
    EXPECT_EQ(r.shown.registered.size(), 2u);
    // The emitter runs, aimed along the world's radial up at the obstacle (particles themselves
    // need a renderer, which the recording viewer does not give).
    EXPECT_TRUE(p->emitterAt(0)->handle->active);
    // Radial up is the place divided by its length: (0, 6000000, 0) gives (0, 1, 0).
    EXPECT_TRUE(Triple::equal(p->emitterAt(0)->handle->direction, Triple(0, 1, 0)));

    // A torch record without a script takes the particles away.
    ObstacleDasp torch = Arm(43);
    torch.torch.width = 0.2;
    torch.torch.height = 1.0;
    torch.torch.speed = 1.0;
    ASSERT_TRUE(r.rig.receive(torch));
    r.host.step();
    EXPECT_EQ(r.o()->particleScript(), nullptr);
    EXPECT_EQ(r.shown.registered.size(), 1u);
}

TEST(ObstacleParticleScript, FaultyTablesAreReportedAndBuildNothing)
{
    // The three scripts fail at different points: particles is no table, the table has no
    // emitters, and an emitter names a particle that is not defined.
    struct Case
    {
        const char* script;
        const char16_t* log;
    } cases[] = {
        {"particles = 5", u"Asset error (doid 91): script torch/fire.zs variable 'particles' must be a particle "
                          u"system table.\n"},
        {"particles = { particles = {} }",
         u"Asset error (doid 91): script torch/fire.zs 'particles' table contains no emitters.\n"},
        {"particles = { emitters = { a = { particleName = 'missing' } }, particles = { p = { stages = { { duration = 1 "
         "} } } } }",
         u"Asset error(doid 91): could not create particle system from script torch/fire.zs\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        TestLogCapture log(u"Obstacle");
        ParticleRig r(c.script, true);
        r.settle();
        // The handler stays although its script is faulty, unlike the refused name in the next
        // test, where there is no handler at all.
        ASSERT_NE(r.o()->particleScript(), nullptr);
        EXPECT_EQ(r.o()->particleScript()->particles(), nullptr);
        // Exactly one report, though the host is stepped three times in all.
        EXPECT_EQ(log.count(c.log), 1);
    }
}

TEST(ObstacleParticleScript, ANameOutsideTheResourceRootIsRefused)
{
    TestLogCapture log(u"Obstacle");
    ParticleRig r(kFire, true);
    // The file is put in place so that the missing handler is down to the name and not to an
    // absent file. The new record replaces the rig's valid script before settle(), and that script
    // is not kept as a fallback.
    r.scripts->fs.putFile(u"/secret.zs", kFire);
    ObstacleDasp torch = Arm(43);
    torch.torch.width = 0.2;
    torch.torch.height = 1.0;
    torch.torch.speed = 1.0;
    torch.torch.particleScript.filename = Leaky(u"../secret.zs");
    ASSERT_TRUE(r.rig.receive(torch));
    r.settle();
    EXPECT_EQ(r.o()->particleScript(), nullptr);
    EXPECT_EQ(log.count(u"Obstacle 91: particle script ../secret.zs refused\n"), 1);
}

// The rig sets no viewer here, and the script that works in the first test gets no handler even
// after the model has settled.
TEST(ObstacleParticleScript, NoneWhileNotShown)
{
    ParticleRig r(kFire, false);
    r.settle();
    EXPECT_EQ(r.o()->particleScript(), nullptr);
}

}  // namespace
