// The calling thread's lock holds, shared by the lock and the guarded calls; not exported.
#pragma once

#include "ZamtaCore/Lock.h"

// The calling thread's unreleased holds, oldest first. Holds beyond the capacity are counted in
// untracked and not listed. Its address also names the thread as a lock's owner.
struct LockHoldList
{
    Lock* held[Lock::kMaxTracked];
    unsigned count;
    unsigned untracked;
};

extern constinit thread_local LockHoldList tLockHolds __attribute__((tls_model("initial-exec")));

// LockHoldsOfThread without a call.
inline unsigned LockHoldsOfThreadHere() { return tLockHolds.count; }
