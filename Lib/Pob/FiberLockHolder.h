// A scoped hold of a fiber lock: acquire tries at once and, given a waiting fiber, waits in it;
// leaving the scope releases what is held.
//
//     FiberLockHolder hold;
//     if (hold.acquire(fiber, lock, true, __FILE__, __LINE__) != 0)
//         return;                          // not held
#pragma once

#include "Fiber/FiberLock.h"
#include "FiberApi/PixFiber.h"

class FiberLockHolder
{
public:
    FiberLockHolder() = default;
    FiberLockHolder(const FiberLockHolder&) = delete;
    FiberLockHolder& operator=(const FiberLockHolder&) = delete;
    ~FiberLockHolder() { release(); }

    // 0 when the lock is held. Without a fiber a busy lock gives the try's failure at once; with
    // one, the wait's result (a granted lock whose wait was cancelled is released again).
    int acquire(PixFiber* waiter, PixFiberLock* lock, bool exclusive, const char* file, int line)
    {
        release();
        lock_ = lock;
        const int tried = lock->tryLock(exclusive, file, line);
        if (tried == 0)
            return 0;
        if (waiter == nullptr) {
            lock_ = nullptr;
            return tried;
        }
        int granted = 1;
        const WaitResult result = waiter->wait(lock->newLockRequest(exclusive, &granted, file, line));
        if (result == WaitResultCompleted && granted == 0)
            return 0;
        if (granted == 0)
            lock->unlock();
        lock_ = nullptr;
        return result == WaitResultCompleted ? 1 : static_cast<int>(result);
    }
    // Releases a held lock.
    void release()
    {
        if (lock_ != nullptr) {
            PixFiberLock* lock = lock_;
            lock_ = nullptr;
            lock->unlock();
        }
    }
    PixFiberLock* held() const { return lock_; }

private:
    PixFiberLock* lock_ = nullptr;
};
