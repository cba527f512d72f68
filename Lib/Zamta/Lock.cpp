#include "Zamta/Lock.h"

namespace {

// The calling thread's unreleased holds, oldest first. Holds beyond the capacity are counted in
// tUntracked and not listed.
constinit thread_local Lock* tHeld[Lock::kMaxTracked] = {};
constinit thread_local unsigned tHeldCount = 0;
constinit thread_local unsigned tUntracked = 0;

void Track(Lock* lock)
{
    if (tHeldCount < Lock::kMaxTracked)
        tHeld[tHeldCount++] = lock;
    else
        ++tUntracked;
}

void Untrack(Lock* lock)
{
    if (tUntracked > 0) {
        --tUntracked;
        return;
    }
    for (unsigned i = tHeldCount; i > 0; --i) {
        if (tHeld[i - 1] == lock) {
            for (unsigned k = i; k < tHeldCount; ++k)
                tHeld[k - 1] = tHeld[k];
            --tHeldCount;
            return;
        }
    }
}

}  // namespace

Lock::Lock(const WChar* name) : name_(name) {}

Lock::~Lock() = default;

void Lock::hold()
{
    section_.enter();
    Track(this);
}

bool Lock::tryHold()
{
    if (!section_.tryEnter())
        return false;
    Track(this);
    return true;
}

void Lock::release()
{
    Untrack(this);
    section_.leave();
}

unsigned LockHoldsOfThread()
{
    return tHeldCount;
}

void LockReleaseHoldsAbove(unsigned mark)
{
    // Holds past the capacity cannot be named: they stay taken.
    tUntracked = 0;
    while (tHeldCount > mark) {
        Lock* lock = tHeld[tHeldCount - 1];
        lock->release();
    }
}
