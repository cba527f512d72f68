#include "ZamtaCore/Align.h"
#include "ZamtaCore/Lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

TEST(Align, Cases)
{
    alignas(64) static char block[256];
    char* base = block;
    struct Case
    {
        long offset;
        size_t alignment;
        long expected;
    };
    const Case cases[] = {
        {5, 4, 8}, {8, 4, 8}, {0, 16, 0}, {1, 16, 16}, {17, 16, 32}, {7, 1, 7}, {33, 32, 64},
    };
    for (const Case& c : cases) {
        char* p = base + c.offset;
        Align(&p, base, c.alignment);
        EXPECT_EQ(base + c.expected, p) << c.offset << " / " << c.alignment;
    }
}

TEST(Align, RelativeToAnUnalignedBase)
{
    alignas(16) static char block[64];
    char* base = block + 3;
    char* p = base + 5;
    Align(&p, base, 4);
    EXPECT_EQ(base + 8, p);
}

TEST(Align, TypedPointer)
{
    alignas(16) static int words[16];
    int* base = words;
    int* p = words + 1;  // 4 bytes past the base
    Align(&p, base, 16);
    EXPECT_EQ(words + 4, p);
}

TEST(AlignDeathTest, AlignmentMustBeAPowerOfTwo)
{
    static char block[16];
    char* p = block + 1;
    EXPECT_DEATH(Align(&p, block, 3), "power of two");
}

TEST(Lock, IsReentrantAndNamed)
{
    static const WChar kName[] = u"Test::lock";
    Lock lock(kName);
    EXPECT_EQ(kName, lock.name());
    lock.hold();
    lock.hold();
    std::atomic<bool> taken{false};
    std::thread other([&] {
        lock.hold();
        taken = true;
        lock.release();
    });
    lock.release();
    // Still held once: the other thread waits.
    for (int i = 0; i < 1000 && !taken; ++i)
        std::this_thread::yield();
    EXPECT_FALSE(taken.load());
    lock.release();
    other.join();
    EXPECT_TRUE(taken.load());
}

}  // namespace

TEST(Lock, HoldsAreListedPerThreadAndReleasedAboveAMark)
{
    Lock a(u"a");
    Lock b(u"b");
    const unsigned before = LockHoldsOfThread();
    a.hold();
    const unsigned mark = LockHoldsOfThread();
    EXPECT_EQ(mark, before + 1);
    {
        LockHolder holdB(&b);
        a.hold();  // re-entrant: a second hold of its own
        EXPECT_EQ(LockHoldsOfThread(), before + 3);
        a.release();
    }
    b.hold();
    a.hold();
    LockReleaseHoldsAbove(mark);
    EXPECT_EQ(LockHoldsOfThread(), mark);
    // b is free for another thread; a is still held once here.
    bool bFree = false;
    bool aFree = true;
    std::thread other([&] {
        bFree = b.tryHold();
        if (bFree)
            b.release();
        aFree = a.tryHold();
        if (aFree)
            a.release();
    });
    other.join();
    EXPECT_TRUE(bFree);
    EXPECT_FALSE(aFree);
    a.release();
    EXPECT_EQ(LockHoldsOfThread(), before);
}

TEST(Lock, ExcludesContendingThreads)
{
    Lock lock(u"counter");
    long counter = 0;  // written only under the lock
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                LockHolder outer(&lock);
                LockHolder inner(&lock);  // re-entrant hold inside
                const long seen = counter;
                if (i % 64 == 0)
                    std::this_thread::yield();  // let others find the lock taken
                counter = seen + 1;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(counter, long{kThreads} * kRounds);
    EXPECT_TRUE(lock.tryHold());
    lock.release();
}

// True when another thread can take the lock at once.
static bool FreeForAnotherThread(Lock& lock)
{
    bool taken = false;
    std::thread probe([&] {
        taken = lock.tryHold();
        if (taken)
            lock.release();
    });
    probe.join();
    return taken;
}

TEST(Lock, ReleasingAListedLockPastTheCapacityTakesItsEntry)
{
    // One lock more than the list holds: the last is counted only.
    constexpr unsigned kLocks = Lock::kMaxTracked + 1;
    std::vector<std::unique_ptr<Lock>> locks;
    for (unsigned i = 0; i < kLocks; ++i)
        locks.push_back(std::make_unique<Lock>(u"many"));
    const unsigned before = LockHoldsOfThread();
    for (auto& lock : locks)
        lock->hold();
    EXPECT_EQ(LockHoldsOfThread(), before + Lock::kMaxTracked);
    // The oldest goes first: its entry leaves the list, the counted hold stays.
    locks[0]->release();
    EXPECT_EQ(LockHoldsOfThread(), before + Lock::kMaxTracked - 1);
    EXPECT_TRUE(FreeForAnotherThread(*locks[0]));
    // Held again, it is listed in the free place.
    locks[0]->hold();
    EXPECT_EQ(LockHoldsOfThread(), before + Lock::kMaxTracked);
    // The counted hold's release leaves the list as it is.
    locks[kLocks - 1]->release();
    EXPECT_EQ(LockHoldsOfThread(), before + Lock::kMaxTracked);
    EXPECT_TRUE(FreeForAnotherThread(*locks[kLocks - 1]));
    // A fault's clean-up now frees every lock still held.
    LockReleaseHoldsAbove(before);
    EXPECT_EQ(LockHoldsOfThread(), before);
    for (unsigned i = 0; i < kLocks; ++i)
        EXPECT_TRUE(FreeForAnotherThread(*locks[i])) << i;
}

TEST(Lock, ReleaseByAThreadThatDoesNotHoldItChangesNothing)
{
    Lock lock(u"held");
    lock.hold();
    std::thread other([&] { lock.release(); });
    other.join();
    EXPECT_FALSE(FreeForAnotherThread(lock));
    lock.release();
    EXPECT_TRUE(FreeForAnotherThread(lock));
}
