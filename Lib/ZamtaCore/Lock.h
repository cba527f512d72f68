// The kernel's lock: named, re-entrant, and released by a guarded call when a fault lands while
// the call holds it.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <atomic>

// A re-entrant critical section with a name for diagnostics. The holding thread may hold it
// again; each hold needs its release. The name is not copied and must outlive the lock.
// Uncontended, a hold is one compare-and-swap and a release one exchange; a thread that finds
// the lock taken sleeps on its state word until the release wakes it.
//
// Each thread keeps the list of the holds it has not released (the most recent kMaxTracked). A
// guarded call notes the list's length when it starts; when a fault inside it is handled, the
// holds taken since are released, so that the next user of the lock does not wait for ever.
class ZAMTA_KERNEL_API Lock
{
public:
    static constexpr unsigned kMaxTracked = 64;

    explicit Lock(const WChar* name);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    void hold();
    bool tryHold();
    void release();
    const WChar* name() const { return name_; }

private:
    void waitForLock();

    std::atomic<u32> state_{0};  // 0 free, 1 held, 2 held with threads waiting
    u32 depth_ = 0;              // holds of the owner, written by the owner only
    std::atomic<const void*> owner_{nullptr};  // the holding thread's state, null when free
    const WChar* name_;
};

// Holds the calling thread has not released (tracked ones, at most Lock::kMaxTracked).
ZAMTA_KERNEL_API unsigned LockHoldsOfThread();
// Releases, most recent first, the calling thread's holds beyond the first mark ones.
ZAMTA_KERNEL_API void LockReleaseHoldsAbove(unsigned mark);

// Scope that holds a lock (when given one) until its end.
class LockHolder
{
public:
    explicit LockHolder(Lock* lock) : lock_(lock), held_(false) { doLock(); }
    LockHolder(const LockHolder& other) : lock_(other.lock_), held_(false) { doLock(); }
    LockHolder& operator=(const LockHolder& other)
    {
        if (this != &other) {
            doUnlock();
            lock_ = other.lock_;
            doLock();
        }
        return *this;
    }
    ~LockHolder() { doUnlock(); }

    void doLock()
    {
        if (lock_ != nullptr && !held_) {
            lock_->hold();
            held_ = true;
        }
    }
    void doUnlock()
    {
        if (lock_ != nullptr && held_) {
            held_ = false;
            lock_->release();
        }
    }

private:
    Lock* lock_;
    bool held_;
};
