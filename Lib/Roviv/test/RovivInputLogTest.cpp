// Step-keyed inputs: the danim log's horizon and replacement rules, the push-to-pull helper's
// window, overwrite and contradiction rules, and the force converter.
#include "Roviv/RovivDanimLog.h"
#include "Roviv/RovivForcePushToPullConverter.h"
#include "Roviv/RovivPushToPullTemplateHelper.h"
#include "Roviv/RovivBallHelper.h"
#include "RovivBallTestRig.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"

#include "TestLogCapture.h"
#include "TestWobClock.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

class RecordingSink final : public PixRovivStateMan
{
public:
    u32 registerUser(PixRovivStateManUser*, u32) override { return 0; }
    void addListener(PixRovivStateManListener* l) override { listener = l; }
    void* stateAtIfPresent(u32, s64) override { return nullptr; }
    int setUserState(u32, s64, const void*, u32) override { return 0; }
    int clearUserState(u32, s64) override { return 0; }
    bool inCallback() override { return false; }
    s64 findLoggedStepNear(s64) override { return 0; }
    s64 latestLoggedStep() override { return 0; }
    void invalidate(s64 step) override { invalidated.push_back(step); }
    double randomUnit(s64, u32) override { return 0; }
    bool randomBelow(s64, u32, double) override { return false; }
    void* stateAt(const char*, u32, s64) override { return nullptr; }

    std::vector<s64> invalidated;
    PixRovivStateManListener* listener = nullptr;
};

struct InputFixture : ::testing::Test
{
    InputFixture()
    {
        FidEnableFidsInThread();
        clock.currentStepNumber = 1000;  // oldest changeable step 980, furthest 1019
        clock.stateWindowLow = -20;
        clock.stateWindowHigh = 19;
    }
    TestWobClock clock;
    RecordingSink sink;
};

TEST_F(InputFixture, DanimHorizonAndStepRules)
{
    RovivDanimLog log(4);
    log.setClock(&clock);
    log.setSink(&sink);
    const u8 a[4] = {1, 2, 3, 4};
    EXPECT_TRUE(log.addDanim(1000 + 1799, 1, a, 4));
    EXPECT_FALSE(log.addDanim(1000 + 1800, 1, a, 4));
    EXPECT_FALSE(log.addDanim(980, 1, a, 4));  // at the oldest changeable step
    EXPECT_TRUE(log.addDanim(981, 1, a, 4));
    EXPECT_EQ(sink.invalidated, (std::vector<s64>{2799, 981}));
    // The same step: replaced only by a higher tag.
    const u8 b[4] = {9, 9, 9, 9};
    EXPECT_FALSE(log.addDanim(981, 1, b, 4));
    EXPECT_EQ(static_cast<const u8*>(log.danimAtStep(981))[0], 1);
    EXPECT_TRUE(log.addDanim(981, 2, b, 4));
    EXPECT_EQ(static_cast<const u8*>(log.danimAtStep(981))[0], 9);
    // A danim larger than the log's size is refused.
    const u8 big[5] = {};
    EXPECT_FALSE(log.addDanim(990, 3, big, 5));
    EXPECT_EQ(log.danimAtStep(990), nullptr);
    EXPECT_EQ(log.earliestStepAfter(981), 2799);
    EXPECT_EQ(log.latestStepAtOrBefore(2000), 981);
    EXPECT_EQ(log.latestStepAtOrBefore(900), 0);
    log.clearFrom(900, 1);  // 2799 has tag 1: freed; 981 has tag 2: kept
    EXPECT_EQ(log.danimAtStep(2799), nullptr);
    EXPECT_NE(log.danimAtStep(981), nullptr);
}

TEST_F(InputFixture, FullDanimLogReplacementRules)
{
    RovivDanimLog log(1);
    log.setClock(&clock);
    log.setSink(&sink);
    const u8 d = 0;
    for (s64 i = 1; i <= 10; ++i)
        ASSERT_TRUE(log.addDanim(1000 + i, 5, &d, 1));
    // Older than every stored danim with a tag not above any: dropped.
    EXPECT_FALSE(log.addDanim(990, 5, &d, 1));
    EXPECT_EQ(log.danimAtStep(990), nullptr);
    // Newer than every stored one: the scan settles on the first entry (step 1001), still changeable.
    TestLogCapture capture(u"Roviv");
    EXPECT_TRUE(log.addDanim(1011, 5, &d, 1));
    EXPECT_EQ(log.danimAtStep(1001), nullptr);
    EXPECT_NE(log.danimAtStep(1011), nullptr);
    EXPECT_TRUE(capture.has(u"Kicking recent danim out!!!\n", 4));
    // Once the stored steps can no longer change, replacing them logs nothing.
    clock.currentStepNumber = 1040;  // oldest changeable step 1020
    TestLogCapture quiet(u"Roviv");
    EXPECT_TRUE(log.addDanim(1030, 5, &d, 1));
    EXPECT_EQ(log.danimAtStep(1002), nullptr);
    EXPECT_TRUE(quiet.lines.empty());
}

// Each entry keeps its own bytes whatever the danim size; a shorter danim reads back zero-filled,
// and every entry's data is aligned for the caller's record type.
TEST_F(InputFixture, DanimDataIsKeptPerEntryAndZeroFilled)
{
    for (const u32 size : {8u, 16u, 40u, 1000u}) {
        SCOPED_TRACE(size);
        RovivDanimLog log(size);
        log.setClock(&clock);
        std::vector<u8> bytes(size);
        for (s64 i = 1; i <= 10; ++i) {
            for (u32 b = 0; b < size; ++b)
                bytes[b] = static_cast<u8>(i * 16 + b);
            ASSERT_TRUE(log.addDanim(1000 + i, 1, bytes.data(), size));
        }
        for (s64 i = 1; i <= 10; ++i) {
            const u8* got = static_cast<const u8*>(log.danimAtStep(1000 + i));
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(got) % alignof(std::max_align_t), 0u);
            for (u32 b = 0; b < size; ++b)
                ASSERT_EQ(got[b], static_cast<u8>(i * 16 + b)) << "step " << 1000 + i << " byte " << b;
        }
        // Replaced by a higher tag with three bytes: the rest of the entry reads zero, the others stay.
        const u8 three[3] = {0xA1, 0xA2, 0xA3};
        ASSERT_TRUE(log.addDanim(1004, 2, three, 3));
        const u8* got = static_cast<const u8*>(log.danimAtStep(1004));
        EXPECT_EQ(got[0], 0xA1);
        EXPECT_EQ(got[2], 0xA3);
        for (u32 b = 3; b < size; ++b)
            ASSERT_EQ(got[b], 0) << "byte " << b;
        const u8* next = static_cast<const u8*>(log.danimAtStep(1005));
        EXPECT_EQ(next[0], static_cast<u8>(5 * 16));
        EXPECT_EQ(next[size - 1], static_cast<u8>(5 * 16 + size - 1));
    }
}

TEST_F(InputFixture, PushToPullWindowAndOverwrite)
{
    RovivPushToPullTemplate<u32> data;
    data.helper().setClock(&clock);
    data.helper().setSink(&sink);
    EXPECT_EQ(sink.listener, &data.helper());
    EXPECT_FALSE(data.addData(980, 1u));  // not after the oldest changeable step
    EXPECT_FALSE(data.addData(1020, 1u));
    EXPECT_TRUE(data.addData(1019, 7u));
    EXPECT_TRUE(data.addData(990, 8u));
    EXPECT_EQ(sink.invalidated, (std::vector<s64>{1019, 990}));
    ASSERT_NE(data.dataAtStep(990), nullptr);
    EXPECT_EQ(*data.dataAtStep(990), 8u);
    EXPECT_EQ(data.dataAtStep(991), nullptr);
    // The same value again: one entry and one line.
    TestLogCapture log(u"Roviv");
    EXPECT_FALSE(data.addData(990, 8u));
    EXPECT_EQ(data.helper().entryCount(), 2u);
    EXPECT_EQ(log.lines.size(), 1u);
    EXPECT_TRUE(log.has(u"Safe overwrite of data at step 990, ignoring\n", 4));
    // A computed step keeps its data for a recomputation after a late input; a new push for it
    // replaces the data and makes the log compute the step again.
    sink.listener->onRovivStep(990, false);
    EXPECT_EQ(data.helper().entryCount(), 2u);
    ASSERT_NE(data.dataAtStep(990), nullptr);
    EXPECT_EQ(*data.dataAtStep(990), 8u);
    sink.invalidated.clear();
    EXPECT_TRUE(data.addData(990, 9u));
    EXPECT_EQ(*data.dataAtStep(990), 9u);
    EXPECT_EQ(data.helper().entryCount(), 2u);
    EXPECT_EQ(sink.invalidated, (std::vector<s64>{990}));
    // Not yet computed: the same value again is ignored.
    EXPECT_FALSE(data.addData(990, 9u));
    // Entries that leave the window are dropped.
    clock.currentStepNumber = 1040;
    EXPECT_EQ(data.dataAtStep(1019), nullptr);
    EXPECT_EQ(data.dataAtStep(1030), nullptr);
    EXPECT_EQ(data.helper().entryCount(), 0u);
}

TEST_F(InputFixture, ContradictingPushEndsThePushersDomain)
{
    RovivPushToPullTemplate<u32> data;
    data.helper().setClock(&clock);
    data.helper().setSink(&sink);
    ASSERT_TRUE(data.addData(1001, 1u));
    void* pusher = nullptr;
    {
        FidSystemScope system;
        const unsigned fid = FidProcessManager()->newFid(0x10000);
        pusher = FidProcessManager()->allocateIn(fid, 16);
    }
    TestLogCapture log(u"Roviv");
    EXPECT_FALSE(FidGuardedCall(pusher, [&] { data.addData(1001, 2u); }));
    EXPECT_TRUE(log.has(
        u"RovivPushToPullTemplateHelper::addDataVoid() discarding new data, but does not match oldData. FidExit\n", 4));
    EXPECT_EQ(*data.dataAtStep(1001), 1u);
}

TEST_F(InputFixture, ForceConverter)
{
    PoxHashingEnvironment* henv = NewHashingEnvironment();
    henv->environment()->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock));
    PixRovivForcePushToPullConverter* c = NewRovivForcePushToPullConverter();
    c->subthob()->setEnvironment(henv->environment());
    c->setStateMan(&sink);
    const Triple f(1, 2, 3);
    TestLogCapture log(u"Roviv");
    c->forceSink()->pushForce(1005, 0, 0, f);
    c->forceSink()->pushForce(1005, 0, 0, f);
    EXPECT_TRUE(log.has(u"Safe overwrite of data at step 1005, ignoring\n", 4));
    EXPECT_EQ(sink.invalidated, std::vector<s64>{1005});
    Triple out(9, 9, 9);
    c->forceSource()->forceAtStep(&out, 1005);
    EXPECT_EQ(out.x(), 1.0);
    EXPECT_EQ(out.z(), 3.0);
    c->forceSource()->forceAtStep(&out, 1006);
    EXPECT_EQ(out.x(), 0.0);
    EXPECT_EQ(out.y(), 0.0);
    EXPECT_EQ(out.z(), 0.0);
    EXPECT_TRUE(c->subthob()->readyToGoOperating());
    EXPECT_EQ(c->subthob()->step(), 0);
    c->subthob()->releaseSubthob();
    henv->deleteMe();
}

TEST_F(InputFixture, PushedForcesMoveABallThatPullsThem)
{
    // A ball of 2 kg at rest, no gravity or drag; 4 N along x pushed for each step it computes.
    // Runge-Kutta integrates a constant force exactly: after n steps of 1/30 s, x = (n / 30)^2.
    PoxHashingEnvironment* henv = NewHashingEnvironment();
    henv->environment()->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock));
    PixRovivForcePushToPullConverter* c = NewRovivForcePushToPullConverter();
    c->subthob()->setEnvironment(henv->environment());
    c->setStateMan(&sink);
    for (s64 s = 990; s <= 1010; ++s)
        c->forceSink()->pushForce(s, 0, 0, Triple(4, 0, 0));

    MapStore store;
    TestRoot root;
    PoxRovivBallHelper* ball = NewRovivBallHelper();
    ball->setStateSink(&store);
    ball->setRoot(&root);
    ball->setMass(2.0);
    ball->setRadius(0.1);
    ball->setThinMediumDragGain(0.0);
    ball->disableCollisions(RovivMedium{0.0, 1.0, Triple(0, 0, 0), 20.0, 0.0}, false);
    ASSERT_TRUE(ball->addForceSource(c->forceSource()));
    ball->setRunMode(RunModeOperating);
    RovivBallState rest;
    rest.active = 1;
    rest.position = Triple(0, 0, 0);
    rest.velocity = Triple(0, 0, 0);
    store.states[990] = rest;
    Stepper stepper(ball, nullptr, 4);
    for (s64 s = 990; s < 1005; ++s)
        stepper.computeStep(s);
    const RovivBallState* end = store.stateAt(1005);
    ASSERT_NE(end, nullptr);
    const double t = 15.0 / 30.0;
    EXPECT_NEAR(end->position.x(), t * t, 1e-9);
    EXPECT_NEAR(end->velocity.x(), 2.0 * t, 1e-9);
    EXPECT_NEAR(end->position.y(), 0.0, 1e-12);
    ball->release();
    c->subthob()->releaseSubthob();
    henv->deleteMe();
}

}  // namespace
