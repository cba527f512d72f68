// Scope that holds a lock (when given one) until its end.
#pragma once

#include "Zamta/Lock.h"

// Takes the lock on construction and releases it at scope end; held_ makes repeated doLock or
// doUnlock calls harmless, so an early doUnlock is not followed by a second release.
class LockHolder
{
public:
    explicit LockHolder(Lock* lock) : lock_(lock), held_(false) { doLock(); }
    // A copy takes its own hold, even if other has let go.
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
