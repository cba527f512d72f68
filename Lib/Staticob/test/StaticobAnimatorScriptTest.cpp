// The static-object animator's animation script on the real script engine: the wind and paint-hit
// callbacks with their angle and severity, the emotions they start and wait for, the owner's script
// tick, script loading, and the script package through which scripts ask for emotions.
#include "StaticobAnimatorRig.h"

#include "Emotion/EmotionEngine.h"
#include "Env/EnvAccessors.h"
#include "Script/test/ScriptEngineTestSupport.h"

#include "FakeAnimationAssets.h"
#include "MemScriptAssets.h"
#include "TestLogCapture.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Takes emotion requests as the emotion instance does; reports stops when told to.
struct RecordingEmotionSink final : PixEmotionSink
{
    // One stop for all emotions with the arguments it came with, so a test can check both its form
    // and how many were sent.
    struct StopAll
    {
        int command;
        u32 parts;
        bool force;
    };
    // started keeps every request for the whole test, while running holds those not yet ended.
    // Tests read the history from the first; endOldest and emotionCommandForAll use up the second.
    std::vector<EmotionStartInfo> started;
    std::vector<EmotionStartInfo> running;
    std::vector<StopAll> stops;

    // The oldest running emotion ends.
    void endOldest()
    {
        ASSERT_FALSE(running.empty());
        // The record is copied and taken out of running before the requester hears of the end. A
        // reference would dangle after the erase, and a requester that asks for a new emotion from
        // within the call finds the list already up to date.
        const EmotionStartInfo info = running.front();
        running.erase(running.begin());
        info.requester->emotionStopped(info);
    }
    std::string name(size_t i) const
    {
        // at() throws on an index past the last request, so a missing emotion fails the test
        // instead of reading stray memory. Narrowing each character to a char loses nothing for
        // the plain ASCII names in the script.
        const std::u16string_view text(started.at(i).emotionName.chars());
        return std::string(text.begin(), text.end());
    }

    void* queryInterface(const StringId&, int) override { return nullptr; }
    void emotionCommand(const EmotionStartInfo& info) override
    {
        // Nothing ends by itself here, whatever durations the request carries: an emotion runs
        // until endOldest or a stop for all.
        started.push_back(info);
        running.push_back(info);
    }
    bool emotionCommandAtSlot(const EmotionStartInfo& info, int) override
    {
        emotionCommand(info);
        return true;
    }
    void emotionCommandForAll(int command, u32 parts, bool force) override
    {
        // The stop is noted, then each running emotion is reported to its requester as ended,
        // oldest first. These reports are what bring the animator's runningEmotions back to 0.
        stops.push_back({command, parts, force});
        while (!running.empty())
            endOldest();
    }
    bool isEmotionPlaying(u32, const StringId&) override { return !running.empty(); }
    bool setEmotionBlendParameter(const StringId&, int, float) override { return false; }
    bool changeEmotionAssetNames(int, const StringId*) override { return false; }
};

// The doid sets the phase of the periodic steps, found with step xor doid. With 5 the low five
// bits are zero at steps 5, 37, 69 and 101, since 37 xor 5 = 32 and 69 xor 5 = 64. The expected
// step numbers in the tests depend on it.
constexpr u64 Doid = 5;

// Wind callbacks record their globals; FLAP makes them start an emotion.
const char* const FlagScript = "FLAP = 1\n"
                               "WIND = {}\n"
                               "HITS = {}\n"
                               "function onWindBlowing()\n"
                               "  WIND[getn(WIND) + 1] = { step = STEP, angle = angle, severity = severity }\n"
                               "  if FLAP then animator:doEmotion('flap', 2.7) end\n"
                               "end\n"
                               "function onPaintgunHit()\n"
                               "  HITS[getn(HITS) + 1] = { angle = angle, severity = severity }\n"
                               "  animator:doEmotion('wince', 0)\n"
                               "  animator:doEmotion('shake', 1)\n"
                               "end\n";

// Runs one animator on a real script engine, with the rig's owner as user and step source and a
// recording sink for its emotions. Time moves in two ways: load advances the queue so that a
// script can arrive, and steps advances owner.step by one for each animator step.
class StaticobAnimatorScriptTest : public ScriptEngineFixture
{
protected:
    void SetUp() override
    {
        ScriptEngineFixture::SetUp();
        // The queue comes first: the script assets are built on it, and the engine starts in an
        // environment that already names it.
        vq = std::make_unique<VirtualQueue>();
        env->setVariable(EventQueueEnvName, vq->queue(), true);
        scripts = std::make_unique<MemScriptAssets>(env, vq->queue());
        scripts->put(u"objects/flag.zs", FlagScript);
        engine = start(u"System")->myScriptEngine();
        a = NewStaticobAnimator1();
        // The animator is given plain pointers to the owner, the engine and the sink, so these
        // must live until TearDown has released it.
        a->setAnimatorUser(&owner);
        a->setStepSource(&owner);
        a->setDoid(Doid);
        // At height 2 the object is above the plane y = 0 and so inside the windy air.
        a->setPosition(Triple(0, 2, 0));
        a->setScriptEngine(engine);
        a->setEmotionSink(&sink);
        owner.space = &air.space;
    }
    void TearDown() override
    {
        // The animator goes first, while the engine, owner and sink it points to still exist.
        a->releaseSubthob();
        // The engine goes before the scripts it loaded and the queue it ran on.
        stop(engines.front());
        scripts.reset();
        env->setVariable(EventQueueEnvName, nullptr, true);
        ScriptEngineFixture::TearDown();
        vq.reset();
    }
    void load(const WChar* name)
    {
        // The script arrives through the queue, so the call alone is not enough. Eight advances of
        // 0.01 give it 0.08 seconds of the queue's time.
        a->setAnimationScript(name);
        for (int i = 0; i < 8; ++i)
            vq->advance(0.01);
    }
    void steps(int n)
    {
        for (int i = 0; i < n; ++i) {
            // The number rises before the animator runs, so the first steps(1) is step 1. STEP is
            // set in the script before a->step(), because onWindBlowing records it during that
            // call.
            ++owner.step;
            RunOk(engine, "STEP = " + std::to_string(owner.step));
            a->step();
        }
    }
    // Each recorded step is followed by a space, so calls at steps 1 and 41 read "1 41 ".
    std::string windSteps() { return Eval(engine, "(function() local s = '' for i = 1, getn(WIND) do s = s .. WIND[i].step .. ' ' end return s end)()"); }

    std::unique_ptr<VirtualQueue> vq;
    std::unique_ptr<MemScriptAssets> scripts;
    PixScriptEngine* engine = nullptr;
    // Wind across the object's z axis, 3.9 long.
    Windy air{Triple(0, 0, 3.9)};
    AnimatorOwner owner;
    RecordingEmotionSink sink;
    StaticobAnimator1* a = nullptr;
};

TEST_F(StaticobAnimatorScriptTest, TheWindStartsAnEmotionAndBlowsAgainOnlyWhenNoneRuns)
{
    load(u"objects/flag.zs");
    ASSERT_TRUE(a->scriptLoaded());
    a->setAnimating(true);
    steps(1);
    // The first tick blows at once, before the medium is read (no wind yet).
    EXPECT_EQ(windSteps(), "1 ");
    EXPECT_EQ(Eval(engine, "WIND[1].severity"), "0");
    ASSERT_EQ(sink.started.size(), 1u);
    EXPECT_EQ(sink.name(0), "flap");
    EXPECT_EQ(sink.started[0].startStep, 1u + 2u) << "the script's 2.7 steps are 2";
    EXPECT_EQ(sink.started[0].minDurationSteps, 30u);
    EXPECT_EQ(sink.started[0].maxDurationSteps, 30u);
    EXPECT_EQ(sink.started[0].key, static_cast<u32>(StaticobCallbackWind));
    EXPECT_EQ(a->runningEmotions(StaticobCallbackWind), 1u);
    // While it runs, the periodic steps (step xor doid a multiple of 32: step 37) pass by.
    steps(39);
    // The animator is now at step 40, so the phase steps 5 and 37 have both gone by without a
    // call.
    EXPECT_EQ(windSteps(), "1 ");
    // Its end makes the next step a first tick again: the wind along +z is at 90 degrees, 3.9 long.
    sink.endOldest();
    EXPECT_EQ(a->runningEmotions(StaticobCallbackWind), 0u);
    EXPECT_TRUE(a->firstTick());
    // FLAP must become nil, since 0 counts as true in Lua: onWindBlowing would go on starting
    // emotions, and each would hold back the calls after it.
    RunOk(engine, "FLAP = nil");
    steps(1);
    EXPECT_EQ(windSteps(), "1 41 ");
    EXPECT_EQ(Eval(engine, "abs(WIND[2].angle - 90) < 1e-9"), "1") << Eval(engine, "WIND[2].angle");
    // The wind's length of 3.9 loses its fraction on the way to the severity.
    EXPECT_EQ(Eval(engine, "WIND[2].severity"), "3");
    // Without emotions it blows when (step xor 5) has its low five bits zero: 37 + 32 = 69, 101.
    steps(70);
    // These 70 steps run from 42 to 111, so the next phase step, 133, is not reached. The call at
    // 41 came from the first tick, not from the phase.
    EXPECT_EQ(windSteps(), "1 41 69 101 ");
    EXPECT_EQ(sink.started.size(), 1u);
}

// A hit's velocity is another object's word: one that is not finite or beyond 32 bits is bounded
// before it becomes the severity.
TEST_F(StaticobAnimatorScriptTest, AnUnboundedHitVelocityGivesABoundedSeverity)
{
    load(u"objects/flag.zs");
    a->setAnimating(true);
    struct Case
    {
        double speed;
        const char* severity;
    };
    // Not-a-number and infinity both become 0, while the finite 1e10 is cut to 4294967295, the
    // largest unsigned 32-bit value.
    const Case cases[] = {
        {std::nan(""), "0"},
        {std::numeric_limits<double>::infinity(), "0"},
        {1e10, "4294967295"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.severity);
        PaintgunHitRecord hit;
        hit.shooter = 77;
        hit.velocity = Triple(0, 0, c.speed);
        a->onPaintHit(hit);
        // From the second case on, the emotions of the hit before are still running in the sink;
        // they must not hold back the new hit, so each case adds one entry to HITS.
        steps(1);
        ++n;
        ASSERT_EQ(Eval(engine, "getn(HITS)"), std::to_string(n));
        const std::string severity = "HITS[" + std::to_string(n) + "].severity";
        // The comparison is made inside the script, so it does not depend on how the engine prints
        // a number of this size.
        EXPECT_EQ(Eval(engine, (severity + " == " + c.severity).c_str()), "1") << Eval(engine, severity.c_str());
    }
}

TEST_F(StaticobAnimatorScriptTest, APaintHitStopsTheRunningEmotionsOnceAndCallsWithTheHitVector)
{
    load(u"objects/flag.zs");
    a->setAnimating(true);
    steps(1);
    ASSERT_EQ(a->runningEmotions(StaticobCallbackWind), 1u);
    PaintgunHitRecord hit;
    hit.shooter = 77;
    hit.velocity = Triple(0, 0, -2.5);
    a->onPaintHit(hit);
    steps(1);
    EXPECT_EQ(Eval(engine, "getn(HITS)"), "1");
    // A velocity along -z is at -90 degrees, opposite the +z wind at 90, and its length of 2.5
    // becomes severity 2.
    EXPECT_EQ(Eval(engine, "abs(HITS[1].angle + 90) < 1e-9"), "1") << Eval(engine, "HITS[1].angle");
    EXPECT_EQ(Eval(engine, "HITS[1].severity"), "2");
    // One stop of every emotion (the engine's codes 4, 7, forced) before the hit's two emotions.
    ASSERT_EQ(sink.stops.size(), 1u);
    EXPECT_EQ(sink.stops[0].command, 4);
    EXPECT_EQ(sink.stops[0].parts, 7u);
    EXPECT_TRUE(sink.stops[0].force);
    // The wind's flap from step 1, then the wince and the shake of the hit.
    ASSERT_EQ(sink.started.size(), 3u);
    EXPECT_EQ(sink.name(1), "wince");
    // The script's offsets 0 and 1 are added to the current step 2, so the wince starts at step 2
    // and the shake at step 3.
    EXPECT_EQ(sink.started[1].startStep, 2u);
    EXPECT_EQ(sink.name(2), "shake");
    EXPECT_EQ(sink.started[2].startStep, 3u);
    EXPECT_EQ(sink.started[2].key, static_cast<u32>(StaticobCallbackPaintHit));
    EXPECT_EQ(a->runningEmotions(StaticobCallbackWind), 0u);
    EXPECT_EQ(a->runningEmotions(StaticobCallbackPaintHit), 2u);
    EXPECT_EQ(windSteps(), "1 ") << "no wind while the hit's emotions run";
    // The hit is handled once.
    steps(3);
    EXPECT_EQ(Eval(engine, "getn(HITS)"), "1");
    // Stopping the animation stops the emotions and clears the first tick.
    a->setAnimating(false);
    // The second stop comes from setAnimating(false); it ends the wince and the shake, which takes
    // the count to 0.
    EXPECT_EQ(sink.stops.size(), 2u);
    EXPECT_EQ(a->runningEmotions(StaticobCallbackPaintHit), 0u);
    EXPECT_FALSE(a->firstTick());
}

TEST_F(StaticobAnimatorScriptTest, EmotionsAskedOutsideACallbackDoNothing)
{
    load(u"objects/flag.zs");
    // A periodic tick of the owner's script asks for one.
    owner.onTick = [&] { RunOk(engine, "animator:doEmotion('flap', 0)"); };
    // The tick's script reaches the animator through this global, here outside any callback.
    engine->setGlobalUserType("animator", static_cast<PixStaticobAnimator*>(a), "PixStaticobAnimator");
    // This clears the first tick, so of steps 1 to 5 just step 5 ticks the owner's script.
    a->setAnimating(false);
    steps(5);
    EXPECT_EQ(owner.ticks, 1) << "step 5 xor doid 5 has its low six bits zero";
    // The same request made straight from C++ is dropped too. A started emotion carries its
    // callback's number as key, and here no callback is in progress.
    a->doEmotion(u"flap", 0);
    EXPECT_TRUE(sink.started.empty());
    EXPECT_EQ(a->runningEmotions(StaticobCallbackWind), 0u);
}

TEST_F(StaticobAnimatorScriptTest, TheOwnersScriptTicksOnItsPhaseOnRequestAndOnlyInModeNone)
{
    load(u"objects/flag.zs");
    // The first tick runs it at once.
    steps(1);
    EXPECT_EQ(owner.ticks, 1);
    a->setAnimating(false);
    // Phase 5 + 8 x 6 + 3 = 56: of steps 2 to 100 only step 56.
    a->setWorkIndex(6);
    steps(99);
    // The phase comes round every 64 steps, so after 56 the next is 120, beyond the step 100
    // reached here.
    EXPECT_EQ(owner.ticks, 2);
    // The next step is 130, off the phase (120 and 184 are on it), so the tick that follows can
    // come from the request alone.
    owner.step = 129;
    a->requestScriptTick();
    steps(1);
    EXPECT_EQ(owner.ticks, 3) << "the requested tick";
    steps(1);
    EXPECT_EQ(owner.ticks, 3);
    // Another mode neither ticks nor takes requests.
    a->setAnimationMode(StaticobAnimator1AnimationModeWindmill, Triple(0, 1, 0));
    a->requestScriptTick();
    steps(70);
    // Steps 132 to 201 contain the phase step 184 and follow a fresh request, yet neither gives a
    // tick.
    EXPECT_EQ(owner.ticks, 3);
}

TEST_F(StaticobAnimatorScriptTest, NoScriptMeansNoTicksOrCallbacks)
{
    TestLogCapture log(u"Staticob");
    a->setAnimating(true);
    load(u"objects/missing.zs");
    EXPECT_FALSE(a->scriptLoaded());
    // Seventy steps take in the phase steps 5 and 69, at which a loaded script would let the owner
    // tick.
    steps(70);
    EXPECT_EQ(owner.ticks, 0);
    EXPECT_TRUE(sink.started.empty());
    // One line for the failed load, not one for each step that finds no script.
    EXPECT_EQ(log.count(u"StaticobAnimator1: animation script did not load"), 1);
    // A name longer than 192 characters is refused; the loaded script stays.
    load(u"objects/flag.zs");
    ASSERT_TRUE(a->scriptLoaded());
    const std::u16string tooLong(193, u'a');
    a->setAnimationScript(tooLong.c_str());
    EXPECT_TRUE(a->scriptLoaded());
    EXPECT_EQ(log.count(u"StaticobAnimator1: animation script name longer than 192 characters refused"), 1);
    // An empty name unloads it.
    a->setAnimationScript(u"");
    EXPECT_FALSE(a->scriptLoaded());
}

TEST_F(StaticobAnimatorScriptTest, TheEnvironmentsEmotionInstancePlaysTheEmotions)
{
    struct Factory final : PixEmotionInstanceFactory
    {
        // Each call overwrites it, so comparing it with the first instance shows whether a second
        // one was made.
        EmotionInstance* made = nullptr;
        EmotionInstance* newEmotionInstance() override { return made = new EmotionInstance(); }
    } factory;
    env->setVariable(EmotionInstanceFactoryEnvName(), static_cast<PixEmotionInstanceFactory*>(&factory), true);
    StaticobAnimator1* other = NewStaticobAnimator1();
    other->setEnvironment(env);
    ASSERT_NE(factory.made, nullptr);
    EXPECT_EQ(other->emotionInstance(), factory.made);
    EmotionInstance* first = factory.made;
    other->setEnvironment(env);
    EXPECT_EQ(factory.made, first) << "made once";
    other->releaseSubthob();
    // The factory is a local of this test, so the environment must let go of it before it goes out
    // of scope.
    env->setVariable(EmotionInstanceFactoryEnvName(), nullptr, true);
}

// Asset names that record who listens to them under which key.
struct ListenedNames final : FakeSkuteAssetNameInfo
{
    ListenedNames() : FakeSkuteAssetNameInfo(&events) {}
    void addSkuteAssetNameInfoUser(PixSkuteAssetNameInfoUser* user, u32 key) override { users.push_back({user, key}); }
    void removeSkuteAssetNameInfoUser(PixSkuteAssetNameInfoUser* user) override
    {
        std::erase_if(users, [user](const auto& u) { return u.first == user; });
    }
    FakeAnimationEvents events;
    std::vector<std::pair<PixSkuteAssetNameInfoUser*, u32>> users;
};

TEST_F(StaticobAnimatorScriptTest, TheEmotionInstancePlaysFromTheGivenAssetNames)
{
    struct Factory final : PixEmotionInstanceFactory
    {
        EmotionInstance* made = nullptr;
        EmotionInstance* newEmotionInstance() override { return made = new EmotionInstance(); }
    } factory;
    env->setVariable(EmotionInstanceFactoryEnvName(), static_cast<PixEmotionInstanceFactory*>(&factory), true);
    ListenedNames names;
    ListenedNames others;
    {
        // Given before the instance exists: it gets them when made.
        StaticobAnimator1* before = NewStaticobAnimator1();
        before->setEmotionSettings(&names, 7);
        // Nothing can listen before there is an instance; the names and the key 7 wait in the
        // animator until setEnvironment makes one.
        EXPECT_TRUE(names.users.empty());
        before->setEnvironment(env);
        ASSERT_NE(factory.made, nullptr);
        EXPECT_EQ(factory.made->assetNameProvider(), &names);
        ASSERT_EQ(names.users.size(), 1u);
        EXPECT_EQ(names.users[0].second, 7u);
        // Given again to a running instance: it moves to the new names.
        before->setEmotionSettings(&others, 2);
        EXPECT_EQ(factory.made->assetNameProvider(), &others);
        EXPECT_TRUE(names.users.empty());
        ASSERT_EQ(others.users.size(), 1u);
        EXPECT_EQ(others.users[0].second, 2u);
        // Stopping releases the instance, which stops listening.
        before->setRunMode(RunModeOperating);
        before->setRunMode(RunModeFrozen);
        EXPECT_EQ(before->emotionInstance(), nullptr);
        EXPECT_TRUE(others.users.empty());
        before->releaseSubthob();
    }
    env->setVariable(EmotionInstanceFactoryEnvName(), nullptr, true);
}

TEST_F(StaticobAnimatorScriptTest, StoppingReleasesTheEmotionInstanceAndRebootingResetsTheMotion)
{
    struct Factory final : PixEmotionInstanceFactory
    {
        // A count rather than a pointer: the first instance is freed before the second is made,
        // and the allocator may give both the same address.
        int made = 0;
        EmotionInstance* newEmotionInstance() override
        {
            ++made;
            return new EmotionInstance();
        }
    } factory;
    env->setVariable(EmotionInstanceFactoryEnvName(), static_cast<PixEmotionInstanceFactory*>(&factory), true);
    StaticobAnimator1* b = NewStaticobAnimator1();
    EXPECT_EQ(b->runMode(), static_cast<int>(RunModeFrozen));
    b->setEnvironment(env);
    ASSERT_NE(b->emotionInstance(), nullptr);
    b->setRunMode(RunModeOperating);
    EXPECT_EQ(b->runMode(), static_cast<int>(RunModeOperating));
    // Out of operating the instance goes; the next environment makes another.
    b->setRunMode(RunModeFrozen);
    EXPECT_EQ(b->emotionInstance(), nullptr);
    b->setEnvironment(env);
    EXPECT_NE(b->emotionInstance(), nullptr);
    EXPECT_EQ(factory.made, 2);

    b->setAnimatorUser(&owner);
    b->setStepSource(&owner);
    b->setScriptEngine(engine);
    b->setAnimationScript(u"objects/flag.zs");
    for (int i = 0; i < 8; ++i)
        vq->advance(0.01);
    ASSERT_TRUE(b->scriptLoaded());
    b->setModeProperty(0, StaticobAnimator1AnimationModeWindmill);
    ASSERT_TRUE(b->readyToGoOperating());
    b->setAnimationMode(StaticobAnimator1AnimationModeConstantRotation, Triple(0, 1, 0));
    b->setConstantRotation(4);
    b->setInertia(8);
    b->setFriction(0.5);
    b->setPosition(Triple(1, 2, 3));
    b->setAnimating(true);
    b->setRunMode(RunModeOperating);
    ++owner.step;
    b->step();
    // The motion and the flags must differ from their defaults before the reboot, or the checks
    // after it would hold without any reset.
    ASSERT_NE(b->angle(), 0.0);
    b->setAnimating(false);
    ASSERT_FALSE(b->firstTick());

    // A reboot clears the motion, the flags and the names.
    b->setRunMode(RunModeReboot);
    // Reboot is not a mode the animator stays in: it resets and ends up frozen.
    EXPECT_EQ(b->runMode(), static_cast<int>(RunModeFrozen));
    EXPECT_EQ(b->emotionInstance(), nullptr);
    EXPECT_EQ(b->angle(), 0.0);
    EXPECT_EQ(b->angularVelocity(), 0.0);
    EXPECT_EQ(b->inverseInertia(), 2.0);
    EXPECT_TRUE(b->firstTick());
    EXPECT_FALSE(b->animating());
    EXPECT_FALSE(b->scriptLoaded());
    EXPECT_FALSE(b->readyToGoOperating());
    EXPECT_EQ(b->animationMode(), static_cast<u32>(StaticobAnimator1AnimationModeNone));
    const FastOri& o = b->currentOrientation();
    const Triple front = o.front();
    EXPECT_EQ(front.x(), FastOri::identity().front().x());
    EXPECT_EQ(front.z(), FastOri::identity().front().z());
    // The same script name loads again.
    b->setAnimationScript(u"objects/flag.zs");
    for (int i = 0; i < 8; ++i)
        vq->advance(0.01);
    EXPECT_TRUE(b->scriptLoaded());
    b->releaseSubthob();
    env->setVariable(EmotionInstanceFactoryEnvName(), nullptr, true);
}

// The script package, over an animator of its own that records the calls.
struct RecordingAnimator final : PixStaticobAnimator
{
    // Names are kept as strings, so the record stays valid after the script's own text is gone.
    std::vector<std::pair<std::u16string, s32>> calls;
    void doEmotion(const WChar* name, s32 stepOffset) override { calls.emplace_back(name, stepOffset); }
};

TEST(StaticobAnimatorBindingPackage, IsFiledAtLevelOneAndItsCloseRemovesItsNames)
{
    ExpectPackageFiled("PiStaticobAnimator", 1);
    ExpectCloseRemoves("PiStaticobAnimator", {"PixStaticobAnimator", "castToPixStaticobAnimator"});
}

class StaticobAnimatorBindingsTest : public ScriptEngineFixture
{
protected:
    void SetUp() override
    {
        ScriptEngineFixture::SetUp();
        engine = start(u"System")->myScriptEngine();
        // The pointer is cast to the interface that the type name beside it states, so the two
        // agree.
        engine->setGlobalUserType("A", static_cast<PixStaticobAnimator*>(&animator), "PixStaticobAnimator");
    }
    PixScriptEngine* engine = nullptr;
    RecordingAnimator animator;
};

TEST_F(StaticobAnimatorBindingsTest, DoEmotionPassesTheNameAndTheTruncatedOffset)
{
    RunOk(engine, "A:doEmotion('wave', 2.7)\nA:doEmotion('nod', -3)\n"
                  "B = castToPixStaticobAnimator(A)\nB:doEmotion('bow', 0)\n");
    ASSERT_EQ(animator.calls.size(), 3u);
    // The 2.7 is cut to 2, the -3 shows that negative offsets get through, and the third call
    // shows that the cast gives back the same animator.
    EXPECT_EQ(animator.calls[0], (std::pair<std::u16string, s32>(u"wave", 2)));
    EXPECT_EQ(animator.calls[1], (std::pair<std::u16string, s32>(u"nod", -3)));
    EXPECT_EQ(animator.calls[2], (std::pair<std::u16string, s32>(u"bow", 0)));
}

TEST_F(StaticobAnimatorBindingsTest, DoEmotionRefusesWrongArgumentsAndCallsNothing)
{
    const std::string message =
        "error in function 'doEmotion'. in func toluaI_PiStaticobAnimator_PixStaticobAnimator_doEmotion00";
    // In turn: no offset, name and number swapped, one argument too many, and a plain table in the
    // animator's place (the dot passes it as the first argument).
    for (const char* call : {"A:doEmotion('wave')", "A:doEmotion(3, 'wave')", "A:doEmotion('wave', 1, 2)",
                             "A.doEmotion({}, 'wave', 1)"}) {
        const std::string error = ErrorOf(engine, call);
        EXPECT_NE(error.find(message), std::string::npos) << call << ": " << error;
    }
    EXPECT_TRUE(animator.calls.empty());
}

}  // namespace
