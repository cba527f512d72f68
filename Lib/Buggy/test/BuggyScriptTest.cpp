// The buggy's script: the asset its script member names (or "bg/buggy.zs") runs in the domain's
// script engine; the seats' settings and the tables it has are read over the members as they came
// and sent again; the parts framework is told it ran; the source of truth follows the framework's
// four tuning levels into the "_TUNED" tables.
#include "Buggy/Buggy.h"
#include "Buggy/test/BuggyTestSource.h"
#include "Parts/PartsFramework.h"

#include "Dira/DiraFactoryRegistrant.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Script/FidSafeScriptFactory.h"
#include "ZamtaCore/Heap.h"
#include "Tbuf/PiTbufSink.h"
#include "Tbuf/PoTbuf.h"

#include "MemScriptAssets.h"
#include "TestWobClock.h"
#include "VehicleRig.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr u64 kBuggy = 0x7a20;
constexpr u64 kOwner = 0x61;

const char* const kScript = R"(
BUGGY_PHYSPROPS = { mass = 150, height = 0.9 }
BUGGY_PHYSPROPS_TUNED = { mass = 250, height = 1.1 }
BUGGY_ENGINE = { maxTorque = 1000, nitro = 3, numGears = 4 }
BUGGY_ENGINE_TUNED = { maxTorque = 2000, nitro = 5 }
BUGGY_REAR_WHEELS = { radius = 0.7 }
BUGGY_UI = { keyReleaseTimeout = 9 }
BUGGY_CAMERA_CFG = { fov = 70 }
chassisSettings = { vehicleClass = "Dune Buggy", chassisId = "dune" }
)";

// The members the source of truth sends, decoded.
struct SentMembers final : PiTbufSink
{
    bool doTbuf(PoTbuf* tbuf) override
    {
        BuggyDasp r{};
        unsigned used = 0;
        EXPECT_EQ(BuggyDaspDemarshal(tbuf, 0, tbuf->length(), &r, &used), Ok);
        tbuf->deleteMe(TBUF_HERE);
        records.push_back(r);
        return true;
    }
    void setTbufSinkListener(PiTbufSinkListener*) override {}
    Name name() override { return Name(); }
    // The last record of the code sent, or null.
    const BuggyDasp* last(u32 code) const
    {
        for (auto it = records.rbegin(); it != records.rend(); ++it)
            if (it->code == code)
                return &*it;
        return nullptr;
    }
    std::vector<BuggyDasp> records;
};

struct BuggyScript : ::testing::Test
{
    ~BuggyScript() override
    {
        buggy.reset();
        PixEnvironment* env = rig.sobEnvironment();
        if (MyFidScriptEngineIfExists(env) != nullptr)
            DeleteMyFidScriptEngine(env);
        DeleteDefaultScriptFactory(env);
    }
    // An operating source of truth with its members at the default tuning, its script member as
    // given (empty: none named).
    void make(bool useParts, const char16_t* script = u"bg/buggy.zs")
    {
        buggy = std::make_unique<Buggy>();
        buggy->setStateSink(&sent);
        BuggyTestStartSource(*buggy, rig, rig.sobEnvironment(), kBuggy, kOwner, [&](BuggyDasp& member) {
            member.physProps.useParts = useParts ? 1 : 0;
            member.frontWheels.radius = 0.8;
            member.script.filename = StringIdToStringIdLeaky(GetStringId(script));
        });
    }
    void give(const BuggyDasp& member) { BuggyTestGive(*buggy, member); }
    void run(int steps)
    {
        for (int i = 0; i < steps; ++i) {
            rig.host().step();
            vq.advance(0);
        }
    }
    void setLevel(u32 index, double level)
    {
        EdpropValue v{};
        v.floatRange = level;
        buggy->partsFramework()->setItem(122 + index, v);
    }

    VehicleRig rig;
    VirtualQueue vq;
    MemScriptAssets scripts{rig.sobEnvironment(), vq.queue()};
    SentMembers sent;
    std::unique_ptr<Buggy> buggy;
};

TEST_F(BuggyScript, TheScriptsTablesSetTheMembersTheyHaveAndAreSentAgain)
{
    scripts.put(u"bg/buggy.zs", kScript);
    make(false);
    const double frontRadius = buggy->state().frontWheels.radius;
    ASSERT_NE(frontRadius, 0.6);
    run(3);
    ASSERT_TRUE(buggy->scriptRan());
    EXPECT_EQ(buggy->scriptName(), GetStringId(u"bg/buggy.zs"));
    const BuggyDaspCache& state = buggy->state();
    EXPECT_DOUBLE_EQ(state.physProps.mass, 150.0);
    EXPECT_DOUBLE_EQ(state.physProps.height, 0.9);
    EXPECT_DOUBLE_EQ(state.physProps.length, 2.2);  // absent: kept
    EXPECT_DOUBLE_EQ(state.engine.maxTorque, 1000.0);
    EXPECT_EQ(state.engine.numGears, 4u);
    EXPECT_DOUBLE_EQ(state.rearWheels.radius, 0.7);
    // No front wheels table: the member as it came.
    EXPECT_DOUBLE_EQ(state.frontWheels.radius, frontRadius);
    EXPECT_EQ(state.ui.keyReleaseTimeout, 9u);
    EXPECT_EQ(buggy->getVehicleClassIndex(), GetStringId(u"Dune Buggy"));
    // The physics drives with what the script set.
    EXPECT_DOUBLE_EQ(buggy->tuning().engine.maxTorque, 1000.0);
    // Every seat read the camera settings.
    for (int seat = 0; seat < BuggySeatCount; ++seat)
        EXPECT_DOUBLE_EQ(buggy->riders().seat(seat).config().fov, 70.0);
    // The members of the tables found went out again with the script's values.
    const BuggyDasp* engine = sent.last(35);
    ASSERT_NE(engine, nullptr);
    EXPECT_DOUBLE_EQ(engine->engine.maxTorque, 1000.0);
    const BuggyDasp* rear = sent.last(34);
    ASSERT_NE(rear, nullptr);
    EXPECT_DOUBLE_EQ(rear->rearWheels.radius, 0.7);
}

TEST_F(BuggyScript, WithoutAScriptNamedTheBuggyRunsItsDefaultScript)
{
    scripts.put(u"bg/buggy.zs", kScript);
    make(false, u"");
    run(3);
    ASSERT_TRUE(buggy->scriptRan());
    EXPECT_EQ(buggy->scriptName(), GetStringId(u"bg/buggy.zs"));
    EXPECT_DOUBLE_EQ(buggy->state().engine.maxTorque, 1000.0);
}

TEST_F(BuggyScript, AMissingScriptLeavesTheMembersAsTheyCame)
{
    make(true, u"bg/nowhere.zs");
    const double frontRadius = buggy->state().frontWheels.radius;
    run(3);
    EXPECT_FALSE(buggy->scriptRan());
    EXPECT_DOUBLE_EQ(buggy->state().engine.maxTorque, 800.0);
    EXPECT_DOUBLE_EQ(buggy->state().frontWheels.radius, frontRadius);
    EXPECT_TRUE(buggy->readyToGoOperating());
    // The framework is not told of a script that did not run.
    ASSERT_NE(buggy->partsFramework(), nullptr);
    EXPECT_FALSE(buggy->partsFramework()->chassisLoaded());
}

// The script member comes from outside: a name that leaves the resources folder runs nothing.
TEST_F(BuggyScript, AScriptNameLeavingTheResourcesRunsNothing)
{
    scripts.fs.putFile(u"/evil.zs", "BUGGY_ENGINE = { maxTorque = 5 }\n");
    make(false, u"../evil.zs");
    run(3);
    EXPECT_FALSE(buggy->scriptRan());
    EXPECT_DOUBLE_EQ(buggy->state().engine.maxTorque, 800.0);
}

TEST_F(BuggyScript, ANewScriptMemberRunsThatScript)
{
    scripts.put(u"bg/buggy.zs", kScript);
    scripts.put(u"bg/racer.zs", "BUGGY_ENGINE = { maxTorque = 1500 }\n");
    make(false);
    run(3);
    ASSERT_DOUBLE_EQ(buggy->state().engine.maxTorque, 1000.0);
    BuggyDasp member = BuggyTestMember(38);
    member.script.filename = StringIdToStringIdLeaky(GetStringId(u"bg/racer.zs"));
    give(member);
    run(3);
    EXPECT_TRUE(buggy->scriptRan());
    EXPECT_EQ(buggy->scriptName(), GetStringId(u"bg/racer.zs"));
    EXPECT_DOUBLE_EQ(buggy->state().engine.maxTorque, 1500.0);
    // What the new script has no key for keeps its value.
    EXPECT_EQ(buggy->state().engine.numGears, 4u);
}

TEST_F(BuggyScript, TheFrameworkIsToldTheScriptRanWhileBuggyUsesParts)
{
    scripts.put(u"bg/buggy.zs", kScript);
    make(true);
    run(3);
    PartsFramework* parts = buggy->partsFramework();
    ASSERT_NE(parts, nullptr);
    EXPECT_TRUE(parts->chassisLoaded());
    EXPECT_EQ(parts->scriptEngine(), buggy->scriptEngine());
    EXPECT_EQ(parts->chassisId(), GetStringId(u"dune"));
}

TEST_F(BuggyScript, LeavingOperationForgetsTheScriptUntilItsMembersComeAgain)
{
    scripts.put(u"bg/buggy.zs", kScript);
    make(true);
    run(3);
    ASSERT_TRUE(buggy->scriptRan());
    PartsFramework* parts = buggy->partsFramework();
    ASSERT_TRUE(parts->chassisLoaded());
    buggy->setRunMode(BuggyFrozen);
    EXPECT_FALSE(buggy->scriptRan());
    EXPECT_TRUE(buggy->scriptName().isNull());
    EXPECT_FALSE(parts->chassisLoaded());
    // The members again: the script runs again.
    for (u32 code : {32u, 33u, 34u, 35u, 36u, 37u, 38u}) {
        BuggyDasp member = BuggyTestMember(code);
        member.physProps.useParts = 1;
        give(member);
    }
    buggy->step();
    EXPECT_TRUE(buggy->scriptRan());
    EXPECT_DOUBLE_EQ(buggy->state().engine.maxTorque, 1000.0);
    EXPECT_TRUE(parts->chassisLoaded());
}

TEST_F(BuggyScript, TheFrameworksLevelsMoveTheValuesTowardsTheTunedTables)
{
    scripts.put(u"bg/buggy.zs", kScript);
    make(true);
    const double frontRadius = buggy->state().frontWheels.radius;
    run(3);
    for (u32 i = 0; i < BuggyPartsLevelCount; ++i)
        setLevel(i, 1.0);
    run(2);
    const BuggyDaspCache& state = buggy->state();
    EXPECT_DOUBLE_EQ(state.engine.maxTorque, 1000.0);
    // Engine level 3: the tuned table; a key the tuned table lacks keeps its base.
    setLevel(BuggyLevelEngine, 3.0);
    run(2);
    EXPECT_DOUBLE_EQ(state.engine.maxTorque, 2000.0);
    EXPECT_DOUBLE_EQ(state.engine.minTorque, 20.0);
    EXPECT_DOUBLE_EQ(state.engine.nitro, 3.0);  // the nitro level is its own
    EXPECT_DOUBLE_EQ(buggy->tuning().engine.maxTorque, 2000.0);
    ASSERT_NE(sent.last(35), nullptr);
    EXPECT_DOUBLE_EQ(sent.last(35)->engine.maxTorque, 2000.0);
    // Chassis level 2: halfway; the length is no level's.
    setLevel(BuggyLevelChassis, 2.0);
    run(2);
    EXPECT_DOUBLE_EQ(state.physProps.mass, 200.0);
    EXPECT_NEAR(state.physProps.height, 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(state.physProps.length, 2.2);
    // Nitro level 5: clamped to the tuned table.
    setLevel(BuggyLevelNitro, 5.0);
    run(2);
    EXPECT_DOUBLE_EQ(state.engine.nitro, 5.0);
    EXPECT_DOUBLE_EQ(state.engine.maxTorque, 2000.0);
    // Wheel level 3 without tuned wheel tables: the wheels keep their values.
    setLevel(BuggyLevelWheels, 3.0);
    run(2);
    EXPECT_DOUBLE_EQ(state.rearWheels.radius, 0.7);
    EXPECT_DOUBLE_EQ(state.frontWheels.radius, frontRadius);
    // Level 0 or below: the base table.
    setLevel(BuggyLevelEngine, 0.0);
    run(2);
    EXPECT_DOUBLE_EQ(state.engine.maxTorque, 1000.0);
}

// In the domain its factory asks for, as in the program: the buggy's script runs in that domain's
// engine (the tests' own "bg/buggy.zs"), the domain stays within its size, and the domain's end
// leaves the script assets and the engine factory whole.
TEST(BuggyScriptDomainTest, TheScriptRunsInTheBuggysOwnDomain)
{
    FidEnableFidsInThread();
    PiDiraFactory* f = GetOrMakeDiraFactory(GetStringId(u"Buggy"));
    ASSERT_NE(f, nullptr);
    const unsigned fid = DefaultFidManager_->newFid(f->diraHeapSize());
    ASSERT_NE(fid, 0u);
    BuggyTestDomainStore domainStore;
    TestWobClock clock;
    clock.currentStepNumber = 5000;
    PoxHashingEnvironment* store = NewHashingEnvironment();
    PixEnvironment* env = store->environment();
    env->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock));
    VirtualQueue vq;
    auto scripts = std::make_unique<MemScriptAssets>(env, vq.queue());
    std::ifstream in(std::string(ZAMTA_TEST_DATA_DIR) + "/bg/buggy.zs");
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_FALSE(text.str().empty());
    scripts->put(u"bg/buggy.zs", text.str());

    Buggy* buggy = nullptr;
    unsigned peak = 0;
    const bool ran = FidGuardedCall(nullptr, [&] {
        void* token = FidPushEntry(fid);
        buggy = static_cast<Buggy*>(f->createDira());
        buggy->setEnvironment(env);
        buggy->setDoid(0x40000003);
        buggy->setDiraType(1);
        for (u32 code : {32u, 33u, 34u, 35u, 36u, 37u, 38u}) {
            PoTbuf* t = BuggyDaspMarshal(BuggyTestMember(code));
            buggy->daspSink()->takeDasp(t, 0, t->length());
        }
        buggy->setRunMode(BuggyOperating);
        FidPopEntry(token);
        for (s64 s = 5001; s <= 5040; ++s) {
            clock.currentStepNumber = s;
            token = FidPushEntry(fid);
            buggy->step();
            FidPopEntry(token);
            // The main loop runs the queue outside any object's domain.
            vq.advance(0);
            peak = std::max(peak, DefaultFidManager_->fidCommittedBytes(fid));
        }
    });
    ASSERT_TRUE(ran);
    ASSERT_NE(buggy, nullptr);
    EXPECT_TRUE(buggy->scriptRan());
    EXPECT_DOUBLE_EQ(buggy->state().engine.maxTorque, 900.0);
    EXPECT_EQ(buggy->state().engine.numGears, 4u);
    std::printf("buggy domain with its script: %u bytes committed at the most, of %u reserved\n", peak,
                DefaultFidManager_->fidReservedBytes(fid));
    EXPECT_LT(peak, DefaultFidManager_->fidReservedBytes(fid));
    {
        void* token = FidPushEntry(fid);
        buggy->setRunMode(BuggyFrozen);
        delete buggy;
        FidPopEntry(token);
    }
    FidSafeScriptFactory* engines = DefaultScriptFactory(env);
    ASSERT_NE(engines->engineOfFid(fid), nullptr);
    DefaultFidManager_->terminateFid(fid);
    // The domain's engine went with it; the system's (which every engine stands on), the factory
    // and the assets outlive it.
    EXPECT_EQ(engines->engineOfFid(fid), nullptr);
    ASSERT_NE(engines->engineOfFid(FidIdSystem), nullptr);
    scripts->put(u"bg/other.zs", "x = 1\n");
    DeleteMyFidScriptEngine(env);
    DeleteDefaultScriptFactory(env);
    scripts.reset();
    store->deleteMe();
}

}  // namespace
