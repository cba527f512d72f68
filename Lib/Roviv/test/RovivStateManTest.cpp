// The physics state log with recording users: forward computation in registration order, the ring,
// invalidation (at once, delayed, older than the log), received records inside and outside the
// window, pushes, the logged step near a step, the random unit, preserving an entry and rollback
// determinism.
#include "Roviv/RovivStateManImpl.h"
#include "RovivClockEnvironment.h"
#include "RovivWordUser.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Fid/FidExceptFilter.h"
#include "Fid/StdFidImpl.h"
#include "Math/MathFpu.h"
#include "Rnd/RndIsaac.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/RunMode.h"

#include "TestLogCapture.h"
#include "TestWobClock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace {

struct Journal
{
    std::vector<std::pair<int, s64>> steps;  // (user id, step) per stepState
    std::vector<s64> jumps;
    std::vector<int> jumpUsers;  // user id per onLatestStepNumberJump
    int releases = 0;
};

// State: one 64-bit value. Step: previous + step, or (mixing) previous x 31 + random bits.
class CountingUser final : public RovivWordUser
{
public:
    CountingUser(int id, Journal* journal) : id_(id), journal_(journal) {}

    const char* rovivUserName() override { return "counter"; }
    void stepState(s64 step, const void* previous, void* state) override
    {
        journal_->steps.push_back({id_, step});
        u64 before = 0;
        if (previous)
            std::memcpy(&before, previous, 8);
        u64 next = before + static_cast<u64>(step);
        if (mixer) {
            const double r = mixer->randomUnit(step, static_cast<u32>(id_));
            u64 bits;
            std::memcpy(&bits, &r, 8);
            next = before * 31u + bits;
        }
        std::memcpy(state, &next, 8);
        if (faultAt == step)
            FidExit();
        if (invalidateAt == step && log) {
            for (s64 s : invalidateSteps)
                log->invalidate(s);
            invalidateAt = 0;
        }
    }
    void initState(s64, void* state) override
    {
        const u64 one = 1;
        std::memcpy(state, &one, 8);
    }
    int demarshalState(s64 step, void* state, const u8* buffer, u32 remaining, u32* used) override
    {
        const int result = RovivWordUser::demarshalState(step, state, buffer, remaining, used);
        if (onRead)
            onRead(step);
        return result;
    }
    void releaseState(void*) override { ++journal_->releases; }
    void onLatestStepNumberJump(s64 newest) override
    {
        journal_->jumps.push_back(newest);
        journal_->jumpUsers.push_back(id_);
        if (log && catchUpOnJump != RovivStateManNoUser) {
            inCallbackOnJump = log->inCallback();
            log->catchUpUser(catchUpOnJump);
        }
    }

    PixRovivStateMan* mixer = nullptr;
    PixRovivStateMan* log = nullptr;
    s64 invalidateAt = 0;
    s64 faultAt = 0;  // the step at which stepState ends its domain
    std::vector<s64> invalidateSteps;
    u32 catchUpOnJump = RovivStateManNoUser;
    bool inCallbackOnJump = false;
    std::function<void(s64)> onRead;  // after this user's part of a record is read

private:
    int id_;
    Journal* journal_;
};

class Root final : public PixRovivStateManRoot
{
public:
    u64 rovivDoid() override { return 7; }
    bool acceptsOutOfWindowPosition() override { return accepts; }
    void recordValues(s64, u32 values[4]) override { std::memset(values, 0, 16); }
    void setCarrierRecord(s64, const u32[4]) override {}
    void onStepComputed(s64) override {}
    bool accepts = false;
};

class FixedGenerator final : public PoRndIsaac
{
public:
    void seed(u32 value) override { seeded = value; }
    u32 random32() override { return 0xFFFFFFFFu; }
    u32 randomBelow(u32) override { return 0; }
    s32 randomInRange(s32 low, s32) override { return low; }
    void deleteMe() override {}
    u32 seeded = 0;
};

u64 Value(void* state)
{
    u64 v = 0;
    std::memcpy(&v, state, 8);
    return v;
}

std::vector<u8> Record(u64 value)
{
    std::vector<u8> r(8);
    std::memcpy(r.data(), &value, 8);
    return r;
}

struct LogFixture : ::testing::Test, RovivClockEnvironment
{
    LogFixture() { FidEnableFidsInThread(); }
    ~LogFixture() override
    {
        for (PixRovivStateManImpl* l : logs)
            l->deleteMe();
    }

    PixRovivStateManImpl* make(int users, PoRndIsaac* generator = nullptr, u32 diraType = 1)
    {
        PixRovivStateManImpl* l = NewRovivStateManImpl(generator);
        logs.push_back(l);
        l->setName("Obj");
        l->setEnvironment(env->environment());
        l->setRoot(&root);
        l->setDiraType(diraType);
        for (int i = 0; i < users; ++i) {
            owned.push_back(std::make_unique<CountingUser>(i, &journal));
            EXPECT_EQ(l->stateMan()->registerUser(owned.back().get(), 8), static_cast<u32>(i));
        }
        l->setRunMode(RunModeOperating);
        return l;
    }

    u64 valueAt(PixRovivStateManImpl* l, u32 user, s64 step)
    {
        void* s = l->stateMan()->stateAt("test", user, step);
        return s ? Value(s) : ~0ull;
    }

    Root root;
    Journal journal;
    std::vector<std::unique_ptr<CountingUser>> owned;
    std::vector<PixRovivStateManImpl*> logs;
};

TEST_F(LogFixture, ComputesForwardFromTheOldestStepInRegistrationOrder)
{
    PixRovivStateManImpl* l = make(2);
    // Step 80 (now - 20) starts from the users' default 1; each step adds its number:
    // 1 + (81 + ... + 100) = 1 + 1810.
    EXPECT_EQ(valueAt(l, 0, 100), 1811u);
    EXPECT_EQ(valueAt(l, 1, 100), 1811u);
    ASSERT_EQ(journal.steps.size(), 40u);
    for (size_t i = 0; i < journal.steps.size(); i += 2) {
        EXPECT_EQ(journal.steps[i].first, 0);
        EXPECT_EQ(journal.steps[i + 1].first, 1);
        EXPECT_EQ(journal.steps[i].second, 81 + static_cast<s64>(i / 2));
    }
    // Outside the window nothing is computed.
    EXPECT_EQ(l->stateMan()->stateAt("test", 0, 120), nullptr);
    EXPECT_EQ(l->stateMan()->stateAt("test", 0, 79), nullptr);
    EXPECT_EQ(l->stateMan()->stateAtIfPresent(0, 101), nullptr);
}

TEST_F(LogFixture, TheThirtyThirdUserIsRefused)
{
    PixRovivStateManImpl* l = make(32);
    CountingUser extra(99, &journal);
    EXPECT_EQ(l->stateMan()->registerUser(&extra, 8), 0xffffu);
    EXPECT_EQ(l->userAt(32), nullptr);
    EXPECT_EQ(valueAt(l, 31, 81), 82u);
}

TEST_F(LogFixture, RingAdvancesFortyAndClearsBeyond)
{
    PixRovivStateManImpl* l = make(1);
    l->setRunMode(RunModeFrozen);  // pushes without window checks
    const u64 v = 5;
    l->stateMan()->setUserState(0, 10, &v, 8);
    l->stateMan()->setUserState(0, 49, &v, 8);  // 39 ahead: 10 is still logged
    EXPECT_NE(l->stateMan()->stateAtIfPresent(0, 10), nullptr);
    l->stateMan()->setUserState(0, 50, &v, 8);  // 40 ahead of 10: its entry is reused
    EXPECT_EQ(l->stateMan()->stateAtIfPresent(0, 10), nullptr);
    EXPECT_NE(l->stateMan()->stateAtIfPresent(0, 49), nullptr);
    EXPECT_EQ(journal.releases, 1);
    l->stateMan()->setUserState(0, 91, &v, 8);  // 41 ahead of 50: cleared
    EXPECT_EQ(l->stateMan()->stateAtIfPresent(0, 50), nullptr);
    EXPECT_EQ(l->stateMan()->stateAtIfPresent(0, 49), nullptr);
    EXPECT_NE(l->stateMan()->stateAtIfPresent(0, 91), nullptr);
    EXPECT_EQ(journal.releases, 3);
}

TEST_F(LogFixture, InvalidationRollsBackAndRecomputes)
{
    PixRovivStateManImpl* l = make(1);
    EXPECT_EQ(valueAt(l, 0, 100), 1811u);
    journal.steps.clear();
    l->stateMan()->invalidate(95);
    EXPECT_EQ(journal.jumps, std::vector<s64>{94});
    EXPECT_EQ(l->stateMan()->stateAtIfPresent(0, 95), nullptr);
    EXPECT_EQ(valueAt(l, 0, 100), 1811u);
    EXPECT_EQ(journal.steps.size(), 6u);  // 95 .. 100
    // After the newest step nothing happens.
    l->stateMan()->invalidate(101);
    EXPECT_EQ(journal.jumps.size(), 1u);
}

TEST_F(LogFixture, UserCatchesUpOnItsRollbackNoticeOnce)
{
    PixRovivStateManImpl* l = make(3);
    EXPECT_EQ(valueAt(l, 0, 100), 1811u);
    // The first user, told of the rollback, asks that the third be told at once.
    owned[0]->log = l->stateMan();
    owned[0]->catchUpOnJump = 2;
    l->stateMan()->invalidate(95);
    EXPECT_TRUE(owned[0]->inCallbackOnJump);
    EXPECT_EQ(journal.jumpUsers, (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(journal.jumps, (std::vector<s64>{94, 94, 94}));
    // Outside a rollback there is nothing to catch up on.
    l->stateMan()->catchUpUser(1);
    l->stateMan()->catchUpUser(31);  // no such user
    EXPECT_EQ(journal.jumps.size(), 3u);
    EXPECT_FALSE(l->stateMan()->inCallback());
    // The next rollback tells everyone again, once each.
    l->stateMan()->invalidate(90);
    EXPECT_EQ(journal.jumpUsers, (std::vector<int>{0, 2, 1, 0, 2, 1}));
    EXPECT_EQ(journal.jumps.back(), 89);
}

TEST_F(LogFixture, UserCatchesUpOnTheRecordBeingReadOnceItsPartIsIn)
{
    PixRovivStateManImpl* l = make(3);
    PixRovivStateMan* log = l->stateMan();
    EXPECT_EQ(valueAt(l, 0, 100), 1811u);
    std::vector<u8> record;
    for (u64 v : {500u, 600u, 700u}) {
        const std::vector<u8> r = Record(v);
        record.insert(record.end(), r.begin(), r.end());
    }
    // While the third user reads its part: the first two users' parts are in, but their caches do
    // not hold them until they catch up; the third user's own part is not in yet.
    struct Seen
    {
        bool inCallback = false;
        void* firstBefore = reinterpret_cast<void*>(1);
        u64 first = 0, second = 0;
        void* third = reinterpret_cast<void*>(1);
    } seen;
    owned[2]->onRead = [&](s64 step) {
        seen.inCallback = log->inCallback();
        seen.firstBefore = log->cachedStateAt(0, step);
        log->catchUpUser(0);
        log->catchUpUser(2);
        log->catchUpUser(1);
        log->catchUpUser(40);  // no such user
        if (void* s = log->cachedStateAt(0, step))
            seen.first = Value(s);
        if (void* s = log->cachedStateAt(1, step))
            seen.second = Value(s);
        seen.third = log->cachedStateAt(2, step);
    };
    // A source of truth reads a record from before the window at once, at the oldest step (80).
    const u32 values[4] = {};
    u32 used = 0;
    ASSERT_EQ(l->demarshalAt(50, record.data(), 24, values, &used), 0);
    owned[2]->onRead = nullptr;
    EXPECT_EQ(used, 24u);
    EXPECT_TRUE(seen.inCallback);
    EXPECT_EQ(seen.firstBefore, nullptr);
    EXPECT_EQ(seen.first, 500u);
    EXPECT_EQ(seen.second, 600u);
    EXPECT_EQ(seen.third, nullptr);
    // Once the record is read every user's cache holds its part.
    const u64 expected[3] = {500, 600, 700};
    for (u32 u = 0; u < 3; ++u) {
        void* cached = log->cachedStateAt(u, 80);
        ASSERT_NE(cached, nullptr) << u;
        EXPECT_EQ(Value(cached), expected[u]);
        EXPECT_EQ(cached, log->stateAtIfPresent(u, 80));
        EXPECT_EQ(log->cachedStateAt(u, 81), nullptr);
    }
    EXPECT_FALSE(log->inCallback());
    // Asking for another step moves that user's cache there.
    void* at90 = log->stateAt("test", 0, 90);
    EXPECT_EQ(log->cachedStateAt(0, 90), at90);
    EXPECT_EQ(log->cachedStateAt(0, 80), nullptr);
    EXPECT_EQ(Value(at90), 500u + 81 + 82 + 83 + 84 + 85 + 86 + 87 + 88 + 89 + 90);
    // The second user's cache still names step 80; once the ring has reused that entry for step
    // 120 it gives nothing rather than the state of 120.
    for (int i = 0; i < 25; ++i) {
        clock.advance();
        ASSERT_TRUE(l->ensureComputedTo(clock.currentStepNumber));
    }
    EXPECT_EQ(log->stateAtIfPresent(1, 80), nullptr);
    ASSERT_NE(log->stateAtIfPresent(1, 120), nullptr);
    EXPECT_EQ(log->cachedStateAt(1, 80), nullptr);
    // A rollback clears every cache.
    EXPECT_NE(log->stateAt("test", 2, 124), nullptr);
    EXPECT_NE(log->cachedStateAt(2, 124), nullptr);
    log->invalidate(110);
    EXPECT_EQ(log->cachedStateAt(2, 124), nullptr);
}

// The floating-point unit is put back to 53-bit round-to-nearest (x87 and SSE) before a step is
// computed when anything has moved it, with one line each time; an unchanged unit gives no line.
TEST_F(LogFixture, StepPutsTheFloatingPointUnitBackWhenItWasMoved)
{
    PixRovivStateManImpl* l = make(1);
    // A new thread starts at the x87 unit's extended precision: set it first.
    MathCheckAndSetFpuPrecisionAndRounding();
    ASSERT_EQ(MathCheckAndSetFpuPrecisionAndRounding(), Ok);
    TestLogCapture log(u"Roviv");
    const std::u16string line = u"FPU rounding mode unset itself; set back to 53 bits\n";
    EXPECT_EQ(valueAt(l, 0, 100), 1811u);
    EXPECT_EQ(log.count(line), 0);
    struct Move
    {
        const char* what;
        void (*apply)();
    };
    const Move moves[] = {
        {"x87 extended precision", [] { SetPlatformMathFpuPrecision(MathFpuPrecisionExtended); }},
        {"x87 and SSE rounding down", [] { SetPlatformMathFpuRounding(MathFpuRoundingDown); }},
        {"x87 and SSE rounding toward zero", [] { SetPlatformMathFpuRounding(MathFpuRoundingChop); }},
#if defined(__x86_64__) || defined(__i386__)
        {"SSE rounding up alone", [] { _mm_setcsr((_mm_getcsr() & ~0x6000u) | 0x4000u); }},
#endif
        {"x87 extended precision again", [] { SetPlatformMathFpuPrecision(MathFpuPrecisionExtended); }},
    };
    int expectedLines = 0;
    for (const Move& m : moves) {
        m.apply();
        clock.advance();
        ASSERT_TRUE(l->ensureComputedTo(clock.currentStepNumber)) << m.what;
        EXPECT_EQ(log.count(line, 4), ++expectedLines) << m.what;
        EXPECT_EQ(PlatformMathFpuPrecision(), MathFpuPrecisionDouble) << m.what;
        EXPECT_EQ(PlatformMathFpuRounding(), MathFpuRoundingNearest) << m.what;
        EXPECT_EQ(MathCheckAndSetFpuPrecisionAndRounding(), Ok) << m.what;
        // The next step, with nothing moved, logs nothing.
        clock.advance();
        ASSERT_TRUE(l->ensureComputedTo(clock.currentStepNumber)) << m.what;
        EXPECT_EQ(log.count(line), expectedLines) << m.what;
    }
    MathCheckAndSetFpuPrecisionAndRounding();
}

namespace {

struct StepListener final : PixRovivStateManListener
{
    void onRovivStep(s64 step, bool fromDemarshal) override { heard.push_back({step, fromDemarshal}); }
    std::vector<std::pair<s64, bool>> heard;
};

} // namespace

TEST_F(LogFixture, EighteenListenersHearEveryStepComputedOrReceived)
{
    PixRovivStateManImpl* l = make(1);
    StepListener listeners[19];
    for (StepListener& each : listeners)
        l->stateMan()->addListener(&each);  // the nineteenth finds no free slot
    EXPECT_EQ(valueAt(l, 0, 82), 1u + 81u + 82u);
    // Step 80 starts from the record-less defaults (a demarshal); 81 and 82 are computed.
    const std::vector<std::pair<s64, bool>> expected{{80, true}, {81, false}, {82, false}};
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ(listeners[i].heard, expected) << i;
    EXPECT_TRUE(listeners[18].heard.empty());
    const std::vector<u8> r = Record(5);
    const u32 values[4] = {};
    u32 used = 0;
    ASSERT_EQ(l->demarshalAt(82, r.data(), 8, values, &used), 0);
    EXPECT_EQ(valueAt(l, 0, 83), 5u + 83u);
    EXPECT_EQ(listeners[17].heard.size(), 5u);
    EXPECT_EQ(listeners[17].heard[3], (std::pair<s64, bool>{82, true}));
    EXPECT_EQ(listeners[17].heard[4], (std::pair<s64, bool>{83, false}));
}

TEST_F(LogFixture, InvalidationOlderThanEveryEntryResetsPreservingOne)
{
    clock.stateWindowLow = -60;  // the window holds more steps than the log
    PixRovivStateManImpl* l = make(1);
    const u64 at100 = valueAt(l, 0, 100);
    EXPECT_EQ(at100, 1u + (41u + 100u) * 60u / 2u);
    EXPECT_EQ(l->stateMan()->stateAtIfPresent(0, 60), nullptr);
    TestLogCapture log(u"Roviv");
    l->stateMan()->invalidate(61);
    EXPECT_TRUE(
        log.has(u"Obj: 7: resetLogPreservingOneEntry. now: 100, toStep: 40, fromStep: 100, preservedStep: 0\n", 5));
    // The object goes on from the state of step 100, placed at the oldest changeable step 40.
    EXPECT_EQ(valueAt(l, 0, 40), at100);
    EXPECT_EQ(valueAt(l, 0, 41), at100 + 41u);
}

TEST_F(LogFixture, InvalidationDuringAComputationIsDelayedToTheEarliestStep)
{
    PixRovivStateManImpl* l = make(1);
    EXPECT_EQ(valueAt(l, 0, 99), 1u + (81u + 99u) * 19u / 2u);
    owned[0]->log = l->stateMan();
    owned[0]->invalidateAt = 100;
    owned[0]->invalidateSteps = {97, 95};
    TestLogCapture log(u"Roviv");
    EXPECT_EQ(valueAt(l, 0, 100), 1811u);
    EXPECT_TRUE(log.has(u"Obj: delayed invalidate step 97 while stepping to step 100\n", 5));
    EXPECT_TRUE(log.has(u"Obj: delayed invalidate step 95 while stepping to step 100\n", 5));
    EXPECT_EQ(journal.jumps, std::vector<s64>{94});
}

TEST_F(LogFixture, ReceivedRecords)
{
    PixRovivStateManImpl* l = make(1, nullptr, 2);
    root.accepts = false;
    const u32 values[4] = {};
    EXPECT_EQ(valueAt(l, 0, 100), 1811u);
    // Inside the window: kept and applied when step 95 is computed again.
    const std::vector<u8> r = Record(500);
    u32 used = 0;
    EXPECT_EQ(l->demarshalAt(95, r.data(), 8, values, &used), 0);
    EXPECT_EQ(valueAt(l, 0, 95), 500u);
    EXPECT_EQ(valueAt(l, 0, 100), 500u + 96 + 97 + 98 + 99 + 100);
    // Outside the window a clone refuses it while it has a state.
    TestLogCapture log(u"Roviv");
    EXPECT_EQ(l->demarshalAt(50, r.data(), 8, values, &used), 1);
    EXPECT_TRUE(log.has(u"Obj: position update step 50 is out of range (now=100)\n", 5));
    // A source of truth applies it at once at the oldest changeable step.
    PixRovivStateManImpl* truth = make(1, nullptr, 1);
    EXPECT_EQ(valueAt(truth, 0, 100), 1811u);
    EXPECT_EQ(truth->demarshalAt(50, r.data(), 8, values, &used), 0);
    EXPECT_EQ(used, 8u);
    EXPECT_EQ(valueAt(truth, 0, 80), 500u);
    EXPECT_EQ(valueAt(truth, 0, 100), 500u + 1810u);
    // A record longer than 256 bytes is refused, never copied.
    const std::vector<u8> big(257, 1);
    EXPECT_EQ(truth->demarshalAt(95, big.data(), 257, values, &used), 1);
    EXPECT_EQ(valueAt(truth, 0, 100), 500u + 1810u);
    // Marshal: each user's bytes in order.
    u8 out[16];
    u32 length = 0;
    EXPECT_EQ(truth->marshalAt(100, out, sizeof out, &length), 0);
    EXPECT_EQ(length, 8u);
    EXPECT_EQ(Value(out), 2310u);
}

// A record without bytes gives every user its default at the record's step; a push without data
// marks the state present and keeps its bytes. Neither reads the missing data.
TEST_F(LogFixture, EmptyRecordAndPushWithoutDataReadNothing)
{
    PixRovivStateManImpl* l = make(2);
    EXPECT_EQ(valueAt(l, 0, 100), 1811u);
    const u32 values[4] = {};
    u32 used = 99;
    EXPECT_EQ(l->demarshalAt(95, nullptr, 0, values, &used), 0);
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(valueAt(l, 0, 95), 1u);
    EXPECT_EQ(valueAt(l, 1, 95), 1u);
    EXPECT_EQ(valueAt(l, 0, 98), 1u + 96 + 97 + 98);
    EXPECT_EQ(l->stateMan()->setUserState(1, 98, nullptr, 0), 0);
    ASSERT_NE(l->stateMan()->stateAtIfPresent(1, 98), nullptr);
    EXPECT_EQ(Value(l->stateMan()->stateAtIfPresent(1, 98)), 1u + 96 + 97 + 98);
    EXPECT_EQ(valueAt(l, 1, 100), 1u + 96 + 97 + 98 + 99 + 100);
    // The same while an entry is preserved.
    l->preserveEntry(100);
    EXPECT_EQ(l->stateMan()->setUserState(0, 100, nullptr, 0), 0);
    l->restorePreservedEntry(100);
    EXPECT_EQ(Value(l->stateMan()->stateAtIfPresent(0, 100)), 1u + 96 + 97 + 98 + 99 + 100);
}

// The log belongs to its object's domain: a restart it asks for, or a fault of one of its users
// while it computes, ends that domain even when another object's code called it; the caller's call
// goes on with the failed answer. Its entries are that domain's memory, whoever asked first.
TEST_F(LogFixture, RestartsAndFaultsEndTheLogsObjectNotItsCaller)
{
    // Blocks come from the active domain's heap while the thread has a store.
    struct StoreScope
    {
        StoreScope() : previous(DefaultStore()) { SetDefaultStore(PlatformDefaultStore()); }
        ~StoreScope() { SetDefaultStore(previous); }
        PixStore* previous;
    } store;
    // The users' journal grows in whichever domain is active: room is made for it here, so that
    // none of it becomes a domain's memory that ends.
    journal.steps.reserve(4096);
    journal.jumps.reserve(256);
    journal.jumpUsers.reserve(256);
    struct Domain
    {
        unsigned id;
        void* object;
    };
    auto newDomain = [] {
        FidSystemScope system;
        Domain d{FidProcessManager()->newFid(0x10000), nullptr};
        d.object = FidProcessManager()->allocateIn(d.id, 16);
        return d;
    };
    auto alive = [](const Domain& d) { return FidProcessManager()->isValidFid(d.id); };
    // Made inside the object's domain; never deleted here, as its memory ends with the domain.
    auto makeIn = [&](const Domain& d, int users) {
        PixRovivStateManImpl* l = nullptr;
        // As the world makes its objects: with the domain pushed by its id.
        EXPECT_TRUE(FidGuardedCall(nullptr, [&] {
            void* token = FidPushEntry(d.id);
            l = NewRovivStateManImpl();
            FidPopEntry(token);
        }));
        EXPECT_EQ(FidManagerFidIdFromAddress(l), d.id);
        l->setName("Obj");
        l->setEnvironment(env->environment());
        l->setRoot(&root);
        l->setDiraType(1);
        for (int i = 0; i < users; ++i) {
            owned.push_back(std::make_unique<CountingUser>(i, &journal));
            l->stateMan()->registerUser(owned.back().get(), 8);
        }
        l->setRunMode(RunModeOperating);
        return l;
    };
    const Domain a = newDomain();
    const Domain caller = newDomain();
    PixRovivStateManImpl* la = makeIn(a, 2);
    u64 value = 0;
    EXPECT_TRUE(FidGuardedCall(caller.object, [&] { value = valueAt(la, 1, 100); }));
    EXPECT_EQ(value, 1811u);
    EXPECT_EQ(FidManagerFidIdFromAddress(la->stateMan()->stateAtIfPresent(1, 100)), a.id);
    // A change to a step that can no longer change, asked by the caller.
    EXPECT_TRUE(FidGuardedCall(caller.object, [&] { la->stateMan()->invalidate(80); }));
    EXPECT_FALSE(alive(a));
    EXPECT_TRUE(alive(caller));

    // A user faulting at step 90 while the caller asks for step 100.
    const Domain c = newDomain();
    PixRovivStateManImpl* lc = makeIn(c, 2);
    owned.back()->faultAt = 90;
    void* answer = &value;
    EXPECT_TRUE(FidGuardedCall(caller.object, [&] { answer = lc->stateMan()->stateAt("test", 0, 100); }));
    EXPECT_EQ(answer, nullptr);
    EXPECT_FALSE(alive(c));
    EXPECT_TRUE(alive(caller));

    // A record that a user cannot read, handed over by the caller.
    const Domain d = newDomain();
    PixRovivStateManImpl* ld = makeIn(d, 1);
    const u32 values[4] = {};
    const u8 shortRecord[3] = {1, 2, 3};
    int result = 0;
    EXPECT_TRUE(FidGuardedCall(caller.object, [&] { result = ld->demarshalAt(50, shortRecord, 3, values, nullptr); }));
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(alive(d));
    EXPECT_TRUE(alive(caller));

    // A push outside the window from the caller: refused with 1, the object ends.
    const Domain e = newDomain();
    PixRovivStateManImpl* le = makeIn(e, 1);
    const u64 v = 3;
    result = 0;
    EXPECT_TRUE(FidGuardedCall(caller.object, [&] { result = le->stateMan()->setUserState(0, 120, &v, 8); }));
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(alive(e));
    EXPECT_TRUE(alive(caller));

    // From inside its own domain the log simply works, and a restart there ends that domain as
    // before, abandoning the call.
    const Domain f = newDomain();
    PixRovivStateManImpl* lf = makeIn(f, 1);
    value = 0;
    EXPECT_TRUE(FidGuardedCall(lf, [&] { value = valueAt(lf, 0, 100); }));
    EXPECT_EQ(value, 1811u);
    EXPECT_FALSE(FidGuardedCall(lf, [&] { lf->stateMan()->invalidate(80); }));
    EXPECT_FALSE(alive(f));
    EXPECT_TRUE(alive(caller));
}

TEST_F(LogFixture, PushOutsideTheWindowRestartsTheDomain)
{
    PixRovivStateManImpl* l = make(1);
    EXPECT_EQ(valueAt(l, 0, 100), 1811u);
    unsigned fid = 0;
    void* object = nullptr;
    {
        FidSystemScope system;
        fid = FidProcessManager()->newFid(0x10000);
        object = FidProcessManager()->allocateIn(fid, 16);
    }
    const u64 v = 3;
    for (s64 step : {80, 120}) {
        EXPECT_FALSE(FidGuardedCall(object, [&] { l->stateMan()->setUserState(0, step, &v, 8); })) << step;
        {
            FidSystemScope system;
            fid = FidProcessManager()->newFid(0x10000);
            object = FidProcessManager()->allocateIn(fid, 16);
        }
    }
    // Inside the window the push replaces the state and later steps follow it.
    EXPECT_EQ(l->stateMan()->setUserState(0, 98, &v, 8), 0);
    EXPECT_EQ(valueAt(l, 0, 98), 3u);
    EXPECT_EQ(valueAt(l, 0, 100), 3u + 99 + 100);
}

TEST_F(LogFixture, FindLoggedStepNear)
{
    PixRovivStateManImpl* l = make(1);
    EXPECT_EQ(l->stateMan()->findLoggedStepNear(90), 0);  // nothing logged
    ASSERT_TRUE(l->ensureComputedTo(100));
    struct Case
    {
        s64 now, asked, expected;
    };
    const Case cases[] = {
        {100, 90, 90},    // logged and in the window
        {100, 500, 100},  // after the newest: the newest
        {100, 0, 80},     // long before: the oldest logged, searching upwards
        {130, 90, 90},    // none in the window (110 .. 149): the first found
        {115, 90, 95},    // the nearest logged step inside the window (95 .. 134)
    };
    for (const Case& c : cases) {
        clock.currentStepNumber = c.now;
        EXPECT_EQ(l->stateMan()->findLoggedStepNear(c.asked), c.expected) << c.now << " " << c.asked;
    }
}

TEST_F(LogFixture, LatestLoggedStepIsTheNewest)
{
    PixRovivStateManImpl* l = make(1);
    EXPECT_EQ(l->stateMan()->latestLoggedStep(), 0);  // nothing logged
    ASSERT_TRUE(l->ensureComputedTo(100));
    // Steps 61 to 100 are logged; the newest is the answer whether or not it is in the window.
    for (s64 now : {100, 130, 95}) {
        clock.currentStepNumber = now;
        EXPECT_EQ(l->stateMan()->latestLoggedStep(), 100) << now;
    }
}

TEST_F(LogFixture, RandomUnit)
{
    PixRovivStateManImpl* l = make(1);
    const double a = l->stateMan()->randomUnit(1234, 5);
    EXPECT_EQ(a, l->stateMan()->randomUnit(1234, 5));
    PoRndIsaac* reference = NewRndIsaac();
    reference->seed(1234u ^ 7u ^ 5u);
    EXPECT_EQ(a, static_cast<double>(reference->random32()) / 4294967295.0);
    reference->deleteMe();
    EXPECT_NE(a, l->stateMan()->randomUnit(1235, 5));

    FixedGenerator top;
    PixRovivStateManImpl* fixed = make(0, &top);
    EXPECT_EQ(fixed->stateMan()->randomUnit(0x100000002ll, 1), 1.0);
    EXPECT_EQ(top.seeded, 2u ^ 7u ^ 1u);
    EXPECT_FALSE(fixed->stateMan()->randomBelow(1, 1, 1.0));
    logs.pop_back();
    fixed->deleteMe();
}

TEST_F(LogFixture, PreserveAndRestoreAnEntry)
{
    PixRovivStateManImpl* l = make(1);
    EXPECT_EQ(valueAt(l, 0, 100), 1811u);
    l->preserveEntry(100);
    EXPECT_EQ(l->stateMan()->stateAtIfPresent(0, 100), nullptr);
    EXPECT_EQ(valueAt(l, 0, 12345), 1811u);  // the copy answers for every step
    const u64 v = 42;
    l->stateMan()->setUserState(0, 100, &v, 8);  // acts on the copy
    l->restorePreservedEntry(100);
    void* s = l->stateMan()->stateAtIfPresent(0, 100);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Value(s), 42u);
}

// Users mixing the previous state with the random unit; a record that arrives k steps late gives
// the same log as one that arrives on time.
TEST_F(LogFixture, LateRecordsGiveBitIdenticalLogs)
{
    std::mt19937 schedule(79);
    for (int run = 0; run < 100; ++run) {
        const s64 recordStep = 100 + static_cast<s64>(schedule() % 20);
        const s64 lateness = static_cast<s64>(schedule() % 7);
        const u64 recordValue = schedule();
        std::vector<u64> finals[2];
        for (int late = 0; late < 2; ++late) {
            clock.currentStepNumber = 100;
            PixRovivStateManImpl* l = make(2);
            for (int i = 0; i < 2; ++i)
                owned[owned.size() - 1 - i]->mixer = l->stateMan();
            const std::vector<u8> r = Record(recordValue);
            std::vector<u8> both = r;
            both.insert(both.end(), r.begin(), r.end());
            const u32 values[4] = {};
            for (s64 now = 100; now <= 140; ++now) {
                clock.currentStepNumber = now;
                if (now == recordStep + (late ? lateness : 0)) {
                    u32 used = 0;
                    ASSERT_EQ(l->demarshalAt(recordStep, both.data(), 16, values, &used), 0);
                }
                ASSERT_TRUE(l->ensureComputedTo(now));
            }
            for (s64 s = 121; s <= 140; ++s)
                for (u32 u = 0; u < 2; ++u)
                    finals[late].push_back(valueAt(l, u, s));
        }
        ASSERT_EQ(finals[0], finals[1]) << "record " << recordStep << " late by " << lateness;
    }
}

}  // namespace
