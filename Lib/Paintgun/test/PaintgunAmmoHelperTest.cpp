// The ammunition helper: shots left per step in the physics state log of two copies of a gun (the
// source of truth and a clone a few steps behind), a shot learned late making the clone compute the
// following steps again, counts pushed for a step, unlimited and counted ammunition, the count's
// one-byte state, the configuration sent to the clone, the ten edprops, and the properties it
// gives a paint ball; calls from other objects run in the helper's own domain.
#include "Paintgun/PaintgunAmmoHelper.h"
#include "Paintgun/Paintgun4Dasp.h"
#include "Paintgun/PaintgunAmmoHelperBullet.h"

#include "Dob/DobFunctions.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "HostApi/PiWobPresence.h"
#include "HostApi/PixHostManDira.h"
#include "Roviv/RovivBallHelper.h"
#include "Roviv/RovivStateManImpl.h"
#include "ZamtaCore/RunMode.h"

#include "KeepingTbufSink.h"
#include "TestLogCapture.h"
#include "TwoCopyHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// The gun: holds its own ammunition and fires at the steps listed.
struct Gun final : PixPaintgunAmmoHelperUser, PixPaintgunAmmoUser
{
    u64 thirdStepNumber() override { return 0; }
    s64 viewStepNumber() override { return view; }
    const char* name() override { return "gun"; }
    PixPaintgunAmmoUser* ammoUser(s64) override
    {
        domain = FidActiveFidId();
        return held ? this : nullptr;
    }
    u64 doid() override { return 0x51; }
    bool hasShotAt(s64 step) override { return shots.count(step) != 0; }

    std::set<s64> shots;
    s64 view = 0;
    bool held = true;
    unsigned domain = 0;  // the domain active when last asked who holds the ammunition
};

struct Root final : PixRovivStateManRoot
{
    u64 rovivDoid() override { return 0x51; }
    bool acceptsOutOfWindowPosition() override { return false; }
    void recordValues(s64, u32 values[4]) override { std::memset(values, 0, 16); }
    void setCarrierRecord(s64, const u32[4]) override {}
    void onStepComputed(s64) override {}
};

struct HostRecord final : PixHostManDira
{
    void diraActive(bool changed, bool stepped) override { notices += changed && stepped; }
    void diraIdle() override {}
    void countStep() override {}
    int notices = 0;
};

// One copy of the gun: its state log and its ammunition.
struct Copy
{
    Copy(PixEnvironment* env, WobClock* clock, u32 diraType)
    {
        log = NewRovivStateManImpl();
        log->setName("gun");
        log->setEnvironment(env);
        log->setRoot(&root);
        log->setDiraType(diraType);
        ammo.setUser(&gun);
        ammo.setHostRecord(&host);
        ammo.setClock(clock);
        ammo.setStateManager(log->stateMan());
        ammo.setDiraType(diraType);
        ammo.setDaspCodeBase(132);
        log->setRunMode(RunModeOperating);
    }
    ~Copy() { log->deleteMe(); }

    // Maximum and count written while the ammunition is not operating, then operating.
    void load(u32 maximum, s64 step, u32 count)
    {
        ammo.cache().maxAmmo = maximum;
        ammo.cache().maxAmmoPresent = 1;
        ASSERT_TRUE(ammo.setAmmoAtStep(step, count));
        ammo.setRunMode(RunModeOperating);
    }

    Root root;
    Gun gun;
    HostRecord host;
    PixRovivStateManImpl* log;
    PaintgunAmmoHelper ammo;
};

struct AmmoFixture : ::testing::Test
{
    AmmoFixture()
    {
        FidEnableFidsInThread();
        env = NewHashingEnvironment();
        env->environment()->setVariable(WobClockEnvName, static_cast<WobClock*>(&host.clock()));
        host.clock().currentStepNumber = 100;
        host.clock().stateWindowLow = -20;
        host.clock().stateWindowHigh = 19;
    }
    ~AmmoFixture() override { env->deleteMe(); }

    TwoCopyHost host{3};
    PoxHashingEnvironment* env;
};

// A shot sent as the broadcast the clone receives.
std::vector<u8> ShotBytes(s64 step)
{
    Paintgun4Danim r{};
    r.code = 32;
    r.shot.shotStepPaintgun = static_cast<u32>(step % 4096);
    std::vector<u8> out(256);
    out.resize(Paintgun4DanimMarshal(r, out.data(), 256));
    return out;
}

TEST_F(AmmoFixture, ClonesCountAlikeAfterLateShotsAndPushedCounts)
{
    Copy sob(env->environment(), &host.clock(), 1);
    Copy clone(env->environment(), &host.clock(), 0);
    sob.load(10, 100, 10);
    clone.load(10, 100, 10);

    host.setClone([](s64) {},
                  [&](const TwoCopyRecord& r) {
                      Paintgun4Danim d{};
                      unsigned used = 0;
                      ASSERT_EQ(Paintgun4DanimDemarshal(r.bytes.data(), static_cast<unsigned>(r.bytes.size()), &d,
                                                        &used),
                                Ok);
                      const s64 step = static_cast<s64>(DobExpandStepNumber(
                          d.shot.shotStepPaintgun, static_cast<u64>(host.clock().currentStepNumber)));
                      clone.gun.shots.insert(step);
                      clone.log->stateMan()->invalidate(step + 1);
                  });
    auto shoot = [&](s64 step) {
        sob.gun.shots.insert(step);
        host.send(TwoCopyRecordKind::Danim, step, ShotBytes(step));
    };

    // Shots at 101 and 103; the clone hears of each three steps later.
    host.step();  // 101
    shoot(101);
    host.step();  // 102
    host.step();  // 103
    shoot(103);
    EXPECT_EQ(sob.ammo.ammoAtStep(103), 9u);
    EXPECT_EQ(clone.ammo.ammoAtStep(103), 10u);  // not yet known there
    host.step();  // 104: the first shot arrives and step 102 on is computed again
    EXPECT_EQ(clone.ammo.ammoAtStep(103), 9u);
    EXPECT_EQ(clone.ammo.ammoAtStep(104), 9u);
    host.step();
    host.step();
    host.step();  // 107
    for (Copy* c : {&sob, &clone}) {
        EXPECT_EQ(c->ammo.ammoAtStep(104), 8u);
        EXPECT_EQ(c->ammo.ammoAtStep(107), 8u);
    }

    // A refill pushed for step 105 on both copies: the following steps count again from 10.
    for (Copy* c : {&sob, &clone}) {
        c->ammo.refillAtStep(105);
        EXPECT_EQ(c->ammo.ammoAtStep(106), 10u);
        EXPECT_EQ(c->ammo.ammoAtStep(107), 10u);
    }
    // Counts above the maximum are stored as the maximum.
    EXPECT_TRUE(sob.ammo.setAmmoAtStep(106, 50));
    EXPECT_EQ(sob.ammo.ammoAtStep(107), 10u);
}

// The source of truth's logged state of a step, read by the clone, sets the clone's count there
// and the steps after it follow from it.
TEST_F(AmmoFixture, CloneTakesTheLoggedCountOfAStep)
{
    Copy sob(env->environment(), &host.clock(), 1);
    Copy clone(env->environment(), &host.clock(), 0);
    sob.load(10, 100, 10);
    clone.load(10, 100, 10);
    sob.gun.shots = {100, 101, 102};
    host.clock().advance(5);  // 105
    ASSERT_EQ(sob.ammo.ammoAtStep(103), 7u);
    ASSERT_EQ(clone.ammo.ammoAtStep(103), 10u);
    ASSERT_TRUE(sob.log->ensureComputedTo(103));
    u8 bytes[256];
    u32 length = 0;
    ASSERT_EQ(sob.log->marshalAt(103, bytes, sizeof bytes, &length), 0);
    const u32 values[4] = {};
    u32 used = 0;
    ASSERT_EQ(clone.log->demarshalAt(103, bytes, length, values, &used), 0);
    EXPECT_EQ(clone.ammo.ammoAtStep(103), 7u);
    EXPECT_EQ(clone.ammo.ammoAtStep(105), 7u);
    // A shot the clone learns of at 104 counts from there.
    clone.gun.shots.insert(104);
    clone.log->stateMan()->invalidate(105);
    EXPECT_EQ(clone.ammo.ammoAtStep(105), 6u);
}

TEST_F(AmmoFixture, CountsPushedOutsideTheWindowAreRefusedAndLogged)
{
    Copy sob(env->environment(), &host.clock(), 1);
    sob.load(251, 100, 251);
    TestLogCapture log(u"Paintgun");
    struct Case
    {
        s64 step;
        bool taken;
    };
    // The window: after 80 up to 119.
    for (const Case c : {Case{80, false}, Case{81, true}, Case{119, true}, Case{120, false}, Case{30, false}}) {
        SCOPED_TRACE(c.step);
        EXPECT_EQ(sob.ammo.setAmmoAtStep(c.step, 7), c.taken);
    }
    EXPECT_TRUE(log.has(u"PaintgunAmmoHelper: count 7 for step 80 not taken\n", 4));
    EXPECT_TRUE(log.has(u"PaintgunAmmoHelper: count 7 for step 30 not taken\n", 4));
    EXPECT_EQ(log.count(u"not taken"), 3);
    EXPECT_EQ(sob.ammo.ammoAtStep(82), 7u);
    // Not operating, the count is written into the log, inside the window only.
    Copy frozen(env->environment(), &host.clock(), 0);
    frozen.ammo.cache().maxAmmo = 20;
    EXPECT_TRUE(frozen.ammo.setAmmoAtStep(100, 15));
    EXPECT_EQ(frozen.ammo.ammoAtStep(100), 15u);
    EXPECT_FALSE(frozen.ammo.setAmmoAtStep(0, 15));
    EXPECT_TRUE(log.has(u"PaintgunAmmoHelper: count 15 for step 0 not taken\n", 4));
}

// Asked to print its state the ammunition says that it does not, and prints nothing else.
TEST_F(AmmoFixture, PrintingTheStateOnlySaysItIsNotPrinted)
{
    Copy sob(env->environment(), &host.clock(), 1);
    sob.load(10, 100, 10);
    TestLogCapture log(u"Paintgun");
    u8 count = 7;
    sob.ammo.printState(&count);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_TRUE(log.has(u"     bummer, I don't yet print out my state\n", 4));
}

TEST_F(AmmoFixture, UnlimitedNeverCountsDown)
{
    struct Case
    {
        const char* what;
        u32 maximum;
        u32 count;
        u32 after;  // two steps later, the gun firing at both
    };
    const Case cases[] = {
        {"unlimited", 251, 251, 251}, {"counted", 10, 10, 8},  {"last shot", 10, 1, 0},
        {"empty", 10, 0, 0},          {"more than the maximum", 10, 50, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Copy gun(env->environment(), &host.clock(), 1);
        gun.ammo.cache().maxAmmo = c.maximum;
        gun.ammo.cache().maxAmmoPresent = 1;
        ASSERT_TRUE(gun.ammo.setAmmoAtStep(100, c.count));
        gun.gun.shots = {100, 101};
        EXPECT_EQ(gun.ammo.ammoAtStep(102), c.after);
        gun.ammo.setRunMode(RunModeOperating);
        gun.ammo.refillAtStep(102);
        EXPECT_EQ(gun.ammo.ammoAtStep(103), c.maximum);
    }
    // Nobody holding the gun: no shot counts.
    Copy gun(env->environment(), &host.clock(), 1);
    gun.load(10, 100, 10);
    gun.gun.held = false;
    gun.gun.shots = {100};
    EXPECT_EQ(gun.ammo.ammoAtStep(101), 10u);
    EXPECT_EQ(gun.ammo.holderDoidAtStep(100), 0u);
    gun.gun.held = true;
    EXPECT_EQ(gun.ammo.holderDoidAtStep(100), 0x51u);
}

TEST_F(AmmoFixture, CountTravelsAsOneByte)
{
    Copy gun(env->environment(), &host.clock(), 1);
    for (const u32 count : {251u, 0u, 17u}) {
        SCOPED_TRACE(count);
        u8 out[8] = {};
        u32 written = 0;
        EXPECT_EQ(gun.ammo.marshalState(0, &count, out, sizeof out, &written), 0);
        ASSERT_EQ(written, 1u);
        EXPECT_EQ(out[0], count);
        u32 back = 0xFFFFFFFF;
        u32 used = 0;
        EXPECT_EQ(gun.ammo.demarshalState(0, &back, out, 1, &used), 0);
        EXPECT_EQ(used, 1u);
        EXPECT_EQ(back, count);
    }
    // Nothing to read: refused, the state left as it was.
    u32 state = 5;
    u32 used = 0;
    TestLogCapture log(u"daspc");
    EXPECT_NE(gun.ammo.demarshalState(0, &state, nullptr, 0, &used), 0);
    EXPECT_EQ(state, 5u);
}

TEST_F(AmmoFixture, ConfigurationReachesTheClone)
{
    Copy sob(env->environment(), &host.clock(), 1);
    Copy clone(env->environment(), &host.clock(), 0);
    sob.ammo.setRunMode(RunModeOperating);
    sob.ammo.resetEdprops();
    EdpropValue v;
    v.type = EdpropTypeIntegerRange;
    v.integerRange = 30;
    EXPECT_EQ(sob.ammo.setEdprop(2, v), EdpropSetResultOk);  // minDelay
    EXPECT_EQ(sob.ammo.minDelay(), 30u);
    KeepingTbufSink sink;
    sob.ammo.step(&sink);
    // Every member once, under the gun's member code, minDelay with its last value.
    ASSERT_EQ(sink.records.size(), 9u);
    for (const std::vector<u8>& r : sink.records)
        EXPECT_EQ(r[0], 132);
    EXPECT_EQ(sink.records[0], (std::vector<u8>{132, 32, 251}));
    EXPECT_EQ(sink.records[1], (std::vector<u8>{132, 33, 30}));
    EXPECT_EQ(sink.records[2], (std::vector<u8>{132, 34, 129}));
    EXPECT_EQ(sink.records[4], (std::vector<u8>{132, 36, 0}));
    EXPECT_EQ(sink.records[5], (std::vector<u8>{132, 37, 80}));
    // The clone reads each from the member code on and is ready without a colour member.
    for (const std::vector<u8>& r : sink.records) {
        if (r[1] == 36)
            continue;
        PaintgunAmmoHelperDasp d{};
        unsigned used = 0;
        ASSERT_EQ(PaintgunAmmoHelperDaspDemarshal(r.data() + 1, static_cast<unsigned>(r.size() - 1), &d, &used), Ok);
        clone.ammo.applyDasp(d);
    }
    EXPECT_TRUE(clone.ammo.configurationComplete());
    clone.ammo.step(&sink);
    EXPECT_EQ(clone.ammo.minDelay(), 30u);
    EXPECT_EQ(clone.ammo.maxAmmo(), 251u);
    EXPECT_EQ(clone.ammo.initVel(), 130.0);
    EXPECT_TRUE(clone.ammo.explodes());
    EXPECT_EQ(sink.records.size(), 9u);  // a clone sends nothing
    // The source of truth sends nothing more until something changes.
    sob.ammo.step(&sink);
    EXPECT_EQ(sink.records.size(), 9u);
}

TEST_F(AmmoFixture, Edprops)
{
    Copy gun(env->environment(), &host.clock(), 1);
    gun.ammo.setRunMode(RunModeOperating);
    gun.ammo.resetEdprops();
    gun.gun.view = 100;
    auto integer = [](s32 v) {
        EdpropValue e;
        e.type = EdpropTypeIntegerRange;
        e.integerRange = v;
        return e;
    };
    auto real = [](float v) {
        EdpropValue e;
        e.type = EdpropTypeFloatRange;
        e.floatRange = v;
        return e;
    };
    auto enumeration = [](u32 v) {
        EdpropValue e;
        e.type = EdpropTypeEnumeration;
        e.enumeration = v;
        return e;
    };
    auto text = [](const std::u16string& v) {
        EdpropValue e;
        e.type = EdpropTypeString;
        e.string = StringIdToStringIdLeaky(GetStringId(v.c_str()));
        return e;
    };
    struct Case
    {
        const char* what;
        u32 index;
        EdpropValue value;
        EdpropSetResult result;
    };
    const Case cases[] = {
        {"300 shots", 0, integer(300), EdpropSetResultUnusableValue},
        {"unlimited", 0, integer(251), EdpropSetResultOk},
        {"colour 7", 6, enumeration(7), EdpropSetResultUnusableValue},
        {"colour as integer", 6, integer(5), EdpropSetResultUnusableValue},
        {"colour 5", 6, enumeration(5), EdpropSetResultOk},
        {"empty effect", 8, text(u""), EdpropSetResultOk},
        {"32 characters", 8, text(std::u16string(32, u'x')), EdpropSetResultUnusableValue},
        {"speed 130.4", 4, real(130.4f), EdpropSetResultOk},
        {"speed 255", 4, real(255.0f), EdpropSetResultOk},
        {"speed 255.5", 4, real(255.5f), EdpropSetResultUnusableValue},
        {"delay 0", 2, integer(0), EdpropSetResultUnusableValue},
        {"index 10", 10, integer(1), EdpropSetResultUnidentifiableEdprop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(gun.ammo.setEdprop(c.index, c.value), c.result);
    }
    EdpropValue v;
    ASSERT_TRUE(gun.ammo.getEdprop(8, &v));
    EXPECT_EQ(std::u16string(v.string.chars()), u"None");
    // The last speed set was 255.
    ASSERT_TRUE(gun.ammo.getEdprop(4, &v));
    EXPECT_EQ(v.floatRange, 255.0f);
    EXPECT_EQ(gun.ammo.cache().color.unique, 0u);
    EXPECT_EQ(gun.ammo.cache().color.index, 5u);
    EXPECT_EQ(gun.ammo.paintColor(), 0xFF2832CFu);
    ASSERT_TRUE(gun.ammo.getEdprop(6, &v));
    EXPECT_EQ(v.enumeration, 5u);
    // The count set at the current step shows from the next one.
    ASSERT_TRUE(gun.ammo.getEdprop(0, &v));
    EXPECT_EQ(v.integerRange, 251);
    EXPECT_GT(gun.host.notices, 0);
    EXPECT_FALSE(gun.ammo.getEdprop(10, &v));
    EXPECT_FALSE(gun.ammo.defaultEdprop(10, &v));
    // A smaller maximum limits the count at the view step once reported.
    EXPECT_EQ(gun.ammo.setEdprop(1, integer(10)), EdpropSetResultOk);
    EXPECT_EQ(gun.ammo.ammoAtStep(101), 10u);
}

// Records the properties a ball is given, in order.
struct BallProps final : PixRovivBallCustomPhysPropsSink
{
    s64 propsStep() override { return 0; }
    void setPropsMass(double v) override { set.emplace_back("mass", v); }
    void setPropsRadius(double v) override { set.emplace_back("radius", v); }
    void setPropsMinHitRadius(double v) override { set.emplace_back("minHitRadius", v); }
    void setPropsDensity(double v) override { set.emplace_back("density", v); }
    void setPropsBounceFactor(double v) override { set.emplace_back("bounce", v); }
    void setPropsStaticFrictionGain(double v) override { set.emplace_back("staticFriction", v); }
    void setPropsKineticFrictionGain(double v) override { set.emplace_back("kineticFriction", v); }
    void setPropsDenseMediumDragGain(double v) override { set.emplace_back("denseDrag", v); }
    void setPropsThinMediumDragGain(double v) override { set.emplace_back("thinDrag", v); }
    void setPropsDenseMediumFactor(double v) override { set.emplace_back("denseFactor", v); }
    void beginChanges() override { set.emplace_back("begin", 0); }
    void endChanges() override { set.emplace_back("end", 0); }
    std::vector<std::pair<std::string, double>> set;
};

TEST(AmmoAdvisor, GivesEveryPaintBallTheSameNineProperties)
{
    PaintgunAmmoHelper helper;
    PixPaintgunAdvisor* advisor = static_cast<PixPaintgunAmmo&>(helper).advisor();
    ASSERT_NE(advisor, nullptr);
    BallProps ball;
    advisor->adviseBall(&ball);
    const std::vector<std::pair<std::string, double>> expected = {
        {"mass", 6.0},           {"radius", 0.05},         {"minHitRadius", 0.1},
        {"density", 0.25},       {"bounce", 0.5},          {"staticFriction", 0.3},
        {"kineticFriction", 0.2}, {"denseDrag", 0.95},     {"thinDrag", 1.0},
    };
    EXPECT_EQ(ball.set, expected);
}

// A struck object that notes the domain it is asked for its faces in.
struct DomainVictim final : PiWobPresence
{
    void* presenceQueryInterface(const StringId&, s32) override
    {
        domain = FidActiveFidId();
        return nullptr;
    }
    u64 presenceDoid() override { return 0x77; }
    u8 presenceKind() override { return 1; }
    Triple presencePosition() override { return Triple(1, 0, 1); }
    unsigned domain = 0;
};

TEST(AmmoDomain, CallsFromOtherObjectsRunInTheHelpersOwnDomain)
{
    FidEnableFidsInThread();
    unsigned fid = 0;
    {
        FidSystemScope system;
        fid = FidProcessManager()->newFid(0x100000);
    }
    auto* helper = new (FidProcessManager()->allocateIn(fid, sizeof(PaintgunAmmoHelper))) PaintgunAmmoHelper;
    ASSERT_EQ(FidManagerFidIdFromAddress(helper), fid);
    Gun gun;
    helper->setUser(&gun);
    const unsigned outside = FidActiveFidId();
    ASSERT_NE(outside, fid);
    EXPECT_EQ(helper->holderDoidAtStep(12), 0x51u);
    EXPECT_EQ(gun.domain, fid);
    EXPECT_EQ(FidActiveFidId(), outside);
    // The balls' effect objects enter the helper's domain too.
    PaintgunAmmoHelperBullet* bullet = helper->newBulletEffect(RenderSettingsBlock{});
    DomainVictim victim;
    bullet->hitReported(40, nullptr, &victim, Triple(1, 0, 1), Triple(0, 0, 1));
    EXPECT_EQ(victim.domain, fid);
    EXPECT_EQ(FidActiveFidId(), outside);
    bullet->release();
    helper->~PaintgunAmmoHelper();
}

}  // namespace
