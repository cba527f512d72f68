#include "Os/OsThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Spins until the counter reaches value, giving way now and then on a busy machine.
void WaitFor(const std::atomic<int>& counter, int value)
{
    for (unsigned spins = 1; counter.load(std::memory_order_acquire) != value; ++spins)
        if (spins % 4096 == 0)
            OsYieldThread();
}

// Store buffering: one thread stores x and loads y with only a compiler barrier between, the
// other stores y, calls the process barrier and loads x. The barrier forbids both loads seeing
// the old values, an outcome the processor allows without it.
TEST(OsProcessBarrier, NoThreadMissesTheOthersStore)
{
    if (!OsProcessBarrierAvailable())
        GTEST_SKIP() << "the kernel offers no process barrier";
    constexpr int Rounds = 10000;
    std::atomic<int> x{0};
    std::atomic<int> y{0};
    std::atomic<int> round{0};
    std::atomic<int> doneA{0};
    std::atomic<int> doneB{0};
    int seenA = 0;
    int seenB = 0;
    int bothOld = 0;
    std::thread a([&] {
        for (int i = 1; i <= Rounds; ++i) {
            WaitFor(round, i);
            x.store(1, std::memory_order_relaxed);
            std::atomic_signal_fence(std::memory_order_seq_cst);
            seenA = y.load(std::memory_order_relaxed);
            doneA.store(i, std::memory_order_release);
        }
    });
    std::thread b([&] {
        for (int i = 1; i <= Rounds; ++i) {
            WaitFor(round, i);
            y.store(1, std::memory_order_relaxed);
            OsProcessBarrier();
            seenB = x.load(std::memory_order_relaxed);
            doneB.store(i, std::memory_order_release);
        }
    });
    for (int i = 1; i <= Rounds; ++i) {
        x.store(0, std::memory_order_relaxed);
        y.store(0, std::memory_order_relaxed);
        round.store(i, std::memory_order_release);
        WaitFor(doneA, i);
        WaitFor(doneB, i);
        if (seenA == 0 && seenB == 0)
            ++bothOld;
    }
    a.join();
    b.join();
    EXPECT_EQ(bothOld, 0);
}

}  // namespace

TEST(OsThreadMark, StableOnAThreadAndDistinctBetweenLiveThreads)
{
    const void* mine = OsThreadMark();
    EXPECT_NE(mine, nullptr);
    EXPECT_EQ(OsThreadMark(), mine);
    const void* other = nullptr;
    const void* otherAgain = nullptr;
    std::thread([&] {
        other = OsThreadMark();
        otherAgain = OsThreadMark();
    }).join();
    EXPECT_NE(other, nullptr);
    EXPECT_EQ(other, otherAgain);
    EXPECT_NE(other, mine);
}
