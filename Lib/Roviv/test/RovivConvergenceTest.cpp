// A source of truth and its clone joined by the loopback: the truth takes inputs the clone never
// sees and sends its state record every step; for latencies 0 to 6, and with a lost record, the
// clone's log ends equal to the truth's inside the step window.
#include "Roviv/RovivStateManImpl.h"
#include "RovivWordUser.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "ZamtaCore/RunMode.h"

#include "TwoCopyHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// State: one 64-bit value that grows by three times the step number.
class DriftUser final : public RovivWordUser
{
public:
    const char* rovivUserName() override { return "drift"; }
    void stepState(s64 step, const void* previous, void* state) override
    {
        u64 v = 0;
        if (previous)
            std::memcpy(&v, previous, 8);
        v += 3u * static_cast<u64>(step);
        std::memcpy(state, &v, 8);
    }
    void initState(s64, void* state) override { std::memset(state, 0, 8); }
    void releaseState(void*) override {}
    void onLatestStepNumberJump(s64) override {}
};

class NullRoot final : public PixRovivStateManRoot
{
public:
    u64 rovivDoid() override { return 11; }
    bool acceptsOutOfWindowPosition() override { return true; }
    void recordValues(s64, u32 values[4]) override { std::memset(values, 0, 16); }
    void setCarrierRecord(s64, const u32[4]) override {}
    void onStepComputed(s64) override {}
};

struct Copy
{
    PixRovivStateManImpl* log;
    DriftUser user;
};

u64 ValueAt(PixRovivStateManImpl* log, s64 step)
{
    void* s = log->stateMan()->stateAt("test", 0, step);
    u64 v = ~0ull;
    if (s)
        std::memcpy(&v, s, 8);
    return v;
}

// Runs 80 steps with inputs in the first 40; drops the record sent at dropAt (0: none).
void RunAndCompare(s64 latency, s64 dropAt, bool reorder)
{
    FidEnableFidsInThread();
    TwoCopyHost host(latency);
    host.setReorder(reorder);
    TestWobClock& clock = host.clock();
    clock.currentStepNumber = 100;
    clock.stateWindowLow = -20;
    clock.stateWindowHigh = 19;
    PoxHashingEnvironment* env = NewHashingEnvironment();
    env->environment()->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock));
    NullRoot root;
    // The blind copy steps without records: it shows that the inputs matter.
    Copy truth, clone, blind;
    for (Copy* c : {&truth, &clone, &blind}) {
        c->log = NewRovivStateManImpl();
        c->log->setName(c == &truth ? "Sob" : "Clob");
        c->log->setEnvironment(env->environment());
        c->log->setRoot(&root);
        c->log->setDiraType(c == &truth ? 1 : 2);
        c->log->stateMan()->registerUser(&c->user, 8);
        c->log->setRunMode(RunModeOperating);
    }
    std::mt19937 inputs(static_cast<unsigned>(latency * 100 + dropAt));
    host.setSob([&](s64 now) {
        if (now < 140 && inputs() % 4 == 0) {
            const u64 pushed = inputs();
            ASSERT_EQ(truth.log->stateMan()->setUserState(0, now, &pushed, 8), 0);
        }
        ASSERT_TRUE(truth.log->ensureComputedTo(now));
        if (now == dropAt)
            host.dropNext();
        u8 bytes[16];
        u32 length = 0;
        ASSERT_EQ(truth.log->marshalAt(now, bytes, sizeof bytes, &length), 0);
        host.send(TwoCopyRecordKind::Dasp, now, std::vector<u8>(bytes, bytes + length));
    });
    host.setClone(
        [&](s64 now) {
            ASSERT_TRUE(clone.log->ensureComputedTo(now));
            ASSERT_TRUE(blind.log->ensureComputedTo(now));
        },
        [&](const TwoCopyRecord& r) {
            const u32 values[4] = {};
            u32 used = 0;
            ASSERT_EQ(clone.log->demarshalAt(r.step, r.bytes.data(), static_cast<u32>(r.bytes.size()), values, &used),
                      0);
        });
    for (int i = 0; i < 80; ++i)
        host.step();
    const s64 now = clock.currentStepNumber;
    int differing = 0, blindDiffering = 0;
    for (s64 s = now - 20; s <= now; ++s) {
        differing += ValueAt(truth.log, s) != ValueAt(clone.log, s);
        blindDiffering += ValueAt(truth.log, s) != ValueAt(blind.log, s);
    }
    EXPECT_EQ(differing, 0) << "latency " << latency << " drop " << dropAt;
    EXPECT_EQ(blindDiffering, 21);
    EXPECT_EQ(host.dropped(), dropAt ? 1 : 0);
    truth.log->deleteMe();
    clone.log->deleteMe();
    blind.log->deleteMe();
    env->deleteMe();
}

TEST(RovivConvergence, CloneEqualsTruthInsideTheWindow)
{
    for (s64 latency = 0; latency <= 6; ++latency)
        RunAndCompare(latency, 0, false);
}

TEST(RovivConvergence, ALostOrReorderedRecordIsMadeGoodByTheNext)
{
    RunAndCompare(3, 125, false);
    RunAndCompare(6, 139, true);
}

}  // namespace
