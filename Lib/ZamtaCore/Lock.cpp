#include "ZamtaCore/Lock.h"
#include "ZamtaCore/LockInternal.h"

constinit thread_local LockHoldList tLockHolds __attribute__((tls_model("initial-exec"))) = {{}, 0, 0};

namespace {

using HoldList = LockHoldList;

void Track(HoldList& list, Lock* lock)
{
    if (list.count < Lock::kMaxTracked)
        list.held[list.count++] = lock;
    else
        ++list.untracked;
}

// A listed lock loses its newest entry; a lock not listed was one of the untracked holds.
void Untrack(HoldList& list, Lock* lock)
{
    for (unsigned i = list.count; i > 0; --i) {
        if (list.held[i - 1] == lock) {
            for (unsigned k = i; k < list.count; ++k)
                list.held[k - 1] = list.held[k];
            --list.count;
            return;
        }
    }
    if (list.untracked > 0)
        --list.untracked;
}

// Another hold for the owner, or the free lock taken for the thread named by self.
inline bool TryTake(std::atomic<u32>& state, std::atomic<const void*>& owner, u32& depth, const void* self)
{
    if (owner.load(std::memory_order_relaxed) == self) {
        ++depth;
        return true;
    }
    u32 expected = 0;
    if (!state.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
        return false;
    owner.store(self, std::memory_order_relaxed);
    depth = 1;
    return true;
}

}  // namespace

Lock::Lock(const WChar* name) : name_(name) {}

Lock::~Lock() = default;

bool Lock::tryHold()
{
    HoldList& list = tLockHolds;
    if (!TryTake(state_, owner_, depth_, &list))
        return false;
    Track(list, this);
    return true;
}

void Lock::hold()
{
    HoldList& list = tLockHolds;
    if (!TryTake(state_, owner_, depth_, &list))
        waitForLock();
    Track(list, this);
}

// After a failed try: marks the lock as waited for, sleeps until a release frees it, takes it.
void Lock::waitForLock()
{
    while (state_.exchange(2, std::memory_order_acquire) != 0)
        state_.wait(2, std::memory_order_relaxed);
    owner_.store(&tLockHolds, std::memory_order_relaxed);
    depth_ = 1;
}

void Lock::release()
{
    HoldList& list = tLockHolds;
    Untrack(list, this);
    // A thread that does not hold the lock releases nothing.
    if (owner_.load(std::memory_order_relaxed) != &list || --depth_ > 0)
        return;
    owner_.store(nullptr, std::memory_order_relaxed);
    if (state_.exchange(0, std::memory_order_release) == 2)
        state_.notify_one();
}

unsigned LockHoldsOfThread()
{
    return tLockHolds.count;
}

void LockReleaseHoldsAbove(unsigned mark)
{
    // Holds past the capacity cannot be named: they stay taken.
    HoldList& list = tLockHolds;
    list.untracked = 0;
    while (list.count > mark) {
        Lock* lock = list.held[list.count - 1];
        lock->release();
    }
}
