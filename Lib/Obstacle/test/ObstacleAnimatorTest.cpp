// The obstacle animator: the first six instances of an animated group get static-object animators,
// bound and turning them when the animation mode is not 0, made but unbound when it is 0; nothing
// without a viewer.
#include "Obstacle/Obstacle.h"

#include "Emotion/EmotionEngine.h"
#include "Emotion/EmotionInstance.h"
#include "Env/EnvAccessors.h"
#include "Obstacle/ObstacleTrampoline.h"
#include "Script/FidSafeScriptFactory.h"

#include "MemScriptAssets.h"
#include "NarrowText.h"
#include "ObstacleRecordFixtures.h"
#include "ObstacleRig.h"
#include "RecordingViewer.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

namespace {

// Makes the environment's emotion instances.
struct CountingEmotionFactory final : PixEmotionInstanceFactory
{
    int made = 0;
    EmotionInstance* newEmotionInstance() override
    {
        ++made;
        return new EmotionInstance();
    }
};

// Sets up one obstacle on the source of truth with a ten-instance group whose rotation record says
// 2.0, and steps it twice, so a test starts with whatever animators the first steps made. The
// viewer, the mode, the script record and the emotion factory are the only things that vary
// between tests.
struct AnimatedRig
{
    AnimatedRig(bool viewer, u32 mode, bool script, PixEmotionInstanceFactory* emotions = nullptr)
        : rig(&host, 77, ObstacleSob)
    {
        // The factory and the viewer go into the environment before the first step, so they are
        // already there when the obstacle steps and makes its animators.
        if (emotions != nullptr)
            rig.env->environment()->setVariable(EmotionInstanceFactoryEnvName(), emotions, true);
        // A viewer shows the obstacle.
        if (viewer)
            SetViewer(rig.env->environment(), static_cast<PixViewer*>(&shown));
        rig.connect();
        // The step callback captures this, so the rig has to stay where it was constructed;
        // copying it would leave the host stepping the first one.
        host.setSob([this](s64) { rig.obstacle->step(); });
        rig.obstacle->setRunMode(RunModeOperating);
        ObstacleDasp animation = Arm(33);
        animation.animationMode = mode;
        ObstacleDasp rotation = Arm(36);
        rotation.constantRotation = 2.0;
        for (const ObstacleDasp& r : {StockGroupConfig(10, 3, {}, false), animation, rotation})
            EXPECT_TRUE(rig.receive(r));
        // The script record is optional, so a test can have turning animators with no animation
        // script named.
        if (script) {
            ObstacleDasp file = Arm(44);
            file.animationScript.filename = Leaky(u"Anim/spin.zs");
            EXPECT_TRUE(rig.receive(file));
        }
        rig.obstacle->setPositionAndCarrier(Triple(0, 6000000, 0), 0);
        host.step();
        host.step();
    }
    Obstacle* o() { return rig.obstacle; }

    RecordingViewer shown;
    // The host is declared before the rig because the rig is constructed with its address; in
    // reverse order of destruction the rig also goes first, while host and viewer still exist.
    TwoCopyHost host;
    ObstacleRig rig;
};

TEST(ObstacleAnimator, TheFirstSixInstancesTurn)
{
    AnimatedRig r(true, StaticobAnimator1AnimationModeConstantRotation, false);
    for (u32 k = 0; k < 10; ++k) {
        ObstacleTrampoline* t = r.o()->instance(k);
        ASSERT_NE(t, nullptr);
        // Instances 0 to 5 have an animator and are bound to it; instances 6 to 9 exist but stay
        // unbound.
        if (k < 6) {
            ASSERT_NE(r.o()->animator(k), nullptr) << k;
            EXPECT_EQ(t->boundAnimator(), r.o()->animator(k));
        } else {
            EXPECT_EQ(t->boundAnimator(), nullptr) << k;
        }
    }
    // This is a copy, since the pose is overwritten by later steps; the one read after them can be
    // a reference.
    const FastOri before = r.o()->layout().poses[0].orientation;
    // The angle is compared as a difference because the constructor has already stepped the
    // obstacle twice, so it need not start at zero.
    const double angle = r.o()->animator(0)->angle();
    r.host.step();
    r.host.step();
    // 2 degrees a step about the local up.
    EXPECT_NEAR(r.o()->animator(0)->angle() - angle, 4.0, 1e-9);
    const FastOri& now = r.o()->layout().poses[0].orientation;
    const FastOri& turned = r.o()->animator(0)->currentOrientation();
    EXPECT_EQ(now.x, turned.x);
    EXPECT_EQ(now.y, turned.y);
    EXPECT_EQ(now.w, turned.w);
    // One changed component is enough to show that the layout's pose itself moved, not just the
    // animator's angle.
    EXPECT_FALSE(now.x == before.x && now.y == before.y && now.z == before.z && now.w == before.w);
    // The instance's colliding model stands at that orientation.
    FastOri model;
    r.o()->instance(0)->pose(nullptr, &model);
    EXPECT_EQ(model.y, turned.y);
}

TEST(ObstacleAnimator, EachAnimatorPlaysEmotionsFromTheFirstModelTypesArt)
{
    // Declared before the rig so that it outlives the environment holding its pointer.
    CountingEmotionFactory emotions;
    AnimatedRig r(true, StaticobAnimator1AnimationModeConstantRotation, true, &emotions);
    PixSkuteAssetNameInfo* names = r.o()->artHelper(0)->skuteAssetNameInfo();
    ASSERT_NE(names, nullptr);
    for (u32 k = 0; k < 6; ++k) {
        StaticobAnimator1* a = r.o()->animator(k);
        ASSERT_NE(a, nullptr) << k;
        // Pointer equality: all six animators and their emotion instances share the one name table
        // of art helper 0.
        EXPECT_EQ(a->emotionNames(), names) << k;
        ASSERT_NE(a->emotionInstance(), nullptr) << k;
        EXPECT_EQ(a->emotionInstance()->assetNameProvider(), names) << k;
    }
    // Ten group instances still give a count of 6, and a further step must leave it there.
    EXPECT_EQ(emotions.made, 6) << "one instance per animator, made once";
    r.host.step();
    EXPECT_EQ(emotions.made, 6);
}

TEST(ObstacleAnimator, ModeZeroMakesAnimatorsButBindsNone)
{
    // The viewer is present and a script is named, so mode 0 alone accounts for the missing
    // binding.
    AnimatedRig r(true, 0, true);
    for (u32 k = 0; k < 6; ++k) {
        EXPECT_NE(r.o()->animator(k), nullptr) << k;
        EXPECT_EQ(r.o()->instance(k)->boundAnimator(), nullptr) << k;
    }
}

// The animation script named by the record loads into the engine of the obstacle's domain, for
// each animator, bound or not.
TEST(ObstacleAnimator, TheAnimationScriptLoadsForEachAnimator)
{
    // Both elements are spelled as u32 because a braced list in a range for must deduce a single
    // type.
    for (u32 mode : {u32{StaticobAnimator1AnimationModeConstantRotation}, u32{0}}) {
        SCOPED_TRACE(mode);
        RecordingViewer shown;
        VirtualQueue vq;
        TwoCopyHost host;
        ObstacleRig rig(&host, 77, ObstacleSob);
        PixEnvironment* env = rig.env->environment();
        SetViewer(env, static_cast<PixViewer*>(&shown));
        env->setVariable(EventQueueEnvName, vq.queue(), true);
        // The script factory gets the same virtual queue as the environment, so script loading
        // moves only when the test advances that queue.
        DefaultScriptFactory(env)->eventQueue = vq.queue();
        {
            // The inner scope ends the script assets before the default script factory is deleted
            // and the queue variable is cleared.
            MemScriptAssets scripts(env, vq.queue());
            // Each load appends one x to a global, with the or covering the first load, when it is
            // still nil. Three animators loading into one shared engine give "xxx"; separate
            // engines would each hold a single "x".
            scripts.put(u"Anim/spin.zs", "SPIN_LOADS = (SPIN_LOADS or '') .. 'x'\n");
            rig.connect();
            host.setSob([&](s64) { rig.obstacle->step(); });
            rig.obstacle->setRunMode(RunModeOperating);
            ObstacleDasp animation = Arm(33);
            animation.animationMode = mode;
            ObstacleDasp file = Arm(44);
            file.animationScript.filename = Leaky(u"Anim/spin.zs");
            for (const ObstacleDasp& r : {StockGroupConfig(3, 3, {}, false), animation, file})
                EXPECT_TRUE(rig.receive(r));
            rig.obstacle->setPositionAndCarrier(Triple(0, 6000000, 0), 0);
            for (int i = 0; i < 6; ++i) {
                // The queue advances before each step, so what it delivers is there for the
                // obstacle's next step; six rounds cover 0.06 in all.
                vq.advance(0.01);
                host.step();
            }
            for (u32 k = 0; k < 3; ++k) {
                ASSERT_NE(rig.obstacle->animator(k), nullptr) << k;
                EXPECT_TRUE(rig.obstacle->animator(k)->scriptLoaded()) << k;
            }
            PixScriptEngine* engine = MyFidScriptEngineIfExists(env);
            ASSERT_NE(engine, nullptr);
            EXPECT_EQ(NarrowText(static_cast<const WChar*>(engine->getGlobal("SPIN_LOADS"))), "xxx");
            // The engine goes before the scripts it loaded.
            rig.obstacle->setRunMode(RunModeReboot);
            rig.obstacle->deleteMe();
            // Cleared so that the rig keeps no pointer to the deleted obstacle.
            rig.obstacle = nullptr;
            DeleteMyFidScriptEngine(env);
        }
        DeleteDefaultScriptFactory(env);
        env->setVariable(EventQueueEnvName, nullptr, true);
    }
}

TEST(ObstacleAnimator, NothingWithoutAViewer)
{
    // Mode and script are both set as for a turning obstacle, so only the absent viewer can
    // explain that no animator is made.
    AnimatedRig r(false, StaticobAnimator1AnimationModeConstantRotation, true);
    for (u32 k = 0; k < 6; ++k)
        EXPECT_EQ(r.o()->animator(k), nullptr) << k;
    EXPECT_EQ(r.o()->instance(0)->boundAnimator(), nullptr);
}

}  // namespace
