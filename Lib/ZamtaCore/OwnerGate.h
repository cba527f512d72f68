// Mutual exclusion in which one thread, the owner, enters without a locked instruction.
#pragma once

#include "Os/OsThread.h"
#include "ZamtaCore/Lock.h"
#include "ZamtaBase/ZamtaBase.h"

#include <atomic>

// The thread that makes the gate owns it: it marks itself busy with plain stores and checks
// that no other thread is inside. Any other thread holds the caller's lock, says so, makes every
// thread pass a memory barrier (OsProcessBarrier) and waits until the owner is not busy; an owner
// that finds another thread there holds the lock too. Without the process barrier the gate has
// no owner and every thread holds the lock.
//
//     if (gate.ownedByThisThread() && gate.ownerTryEnter()) { ...; gate.ownerLeave(); }
//     else { lock.hold(); gate.enterLocked(); ...; gate.leaveLocked(); lock.release(); }
class OwnerGate
{
public:
    OwnerGate() : owner_(OsProcessBarrierAvailable() ? OsThreadMark() : nullptr) {}
    OwnerGate(const OwnerGate&) = delete;
    OwnerGate& operator=(const OwnerGate&) = delete;

    bool ownedByThisThread() const { return owner_ == OsThreadMark(); }

    // The owner's entry: true when it is inside; false when another thread is, and the owner
    // must go through the lock.
    bool ownerTryEnter()
    {
        busy_.store(true, std::memory_order_relaxed);
        // Another thread's process barrier orders this store before the load below.
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (others_.load(std::memory_order_acquire) == 0)
            return true;
        busy_.store(false, std::memory_order_release);
        return false;
    }
    void ownerLeave() { busy_.store(false, std::memory_order_release); }

    // Entry of a thread holding the lock: once it returns the owner is not inside, and stays
    // out until leaveLocked.
    void enterLocked()
    {
        others_.fetch_add(1, std::memory_order_seq_cst);
        if (owner_ == nullptr || ownedByThisThread())
            return;
        OsProcessBarrier();
        while (busy_.load(std::memory_order_acquire))
            OsYieldThread();
    }
    void leaveLocked() { others_.fetch_sub(1, std::memory_order_release); }

private:
    const void* owner_;
    std::atomic<bool> busy_{false};
    // Threads inside or waiting through the lock.
    std::atomic<int> others_{0};
};

// An owner gate with the lock that other threads go through, entered and left in nested pairs
// by any thread: the owner's outermost entry passes the gate without a locked instruction when no
// other thread is inside, any other entry holds the lock.
//
//     gate.enter(); ...; gate.leave();
class OwnerLockGate
{
public:
    explicit OwnerLockGate(const WChar* lockName) : lock_(lockName) {}
    OwnerLockGate(const OwnerLockGate&) = delete;
    OwnerLockGate& operator=(const OwnerLockGate&) = delete;

    void enter()
    {
        if (gate_.ownedByThisThread()) {
            if (ownerDepth_++ > 0 || gate_.ownerTryEnter())
                return;
            ownerTakeLock();
            return;
        }
        enterForeign();
    }
    void leave()
    {
        if (gate_.ownedByThisThread() && !ownerLocked_) {
            if (--ownerDepth_ == 0)
                gate_.ownerLeave();
            return;
        }
        leaveLocked();
    }
    // After a fault inside: the calling thread is out of every entry it made (the fault's guard
    // releases its holds of the lock).
    void abandon()
    {
        if (gate_.ownedByThisThread()) {
            if (ownerLocked_)
                gate_.leaveLocked();
            else
                gate_.ownerLeave();
            ownerDepth_ = 0;
            ownerLocked_ = false;
        } else {
            if (foreignDepth_ > 0)
                gate_.leaveLocked();
            foreignDepth_ = 0;
        }
    }

private:
    [[gnu::noinline]] void ownerTakeLock()
    {
        lock_.hold();
        gate_.enterLocked();
        ownerLocked_ = true;
    }
    [[gnu::noinline]] void enterForeign()
    {
        lock_.hold();
        if (foreignDepth_++ == 0)
            gate_.enterLocked();
    }
    // Leaves an entry of another thread, or of the owner that took the lock.
    [[gnu::noinline]] void leaveLocked()
    {
        if (gate_.ownedByThisThread()) {
            if (--ownerDepth_ == 0) {
                ownerLocked_ = false;
                gate_.leaveLocked();
                lock_.release();
            }
            return;
        }
        if (--foreignDepth_ == 0)
            gate_.leaveLocked();
        lock_.release();
    }

    Lock lock_;
    OwnerGate gate_;
    unsigned ownerDepth_ = 0;   // owner only
    bool ownerLocked_ = false;  // owner only: its outermost entry took the lock
    unsigned foreignDepth_ = 0; // under the lock
};
