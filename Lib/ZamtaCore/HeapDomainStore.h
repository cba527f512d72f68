// The calling thread's domain store slot: the store the heap allocates from while the thread has
// a current store.
//
// The domain manager keeps the slot right without the heap knowing about domains: wherever the
// thread's active domain may change (an entry pushed or popped, the domain stack cut after a
// fault or swapped by a fiber switch) it empties the slot, and the next allocation fills it
// through the lookup the manager installed. An empty slot without a lookup means the process
// store (PlatformDefaultStore).
#pragma once

#include "ZamtaCore/Heap.h"

// Gives the store of the calling thread's active domain (the process store for the system
// domain); null only while the process store cannot be made yet, and the allocation is then a
// plain block.
using HeapDomainStoreFn = PixStore* (*)();
ZAMTA_KERNEL_API void SetHeapDomainStoreFn(HeapDomainStoreFn fn);

// The slot: the store of the active domain, or null when not known. The domain stack empties it
// directly (one store); a fiber switch through the address the domain module hands out with its
// own per-thread slots. Initial-exec: the kernel library is linked, never opened later.
extern constinit thread_local PixStore* tHeapDomainStore __attribute__((tls_model("initial-exec")));

inline void HeapForgetDomainStore()
{
    tHeapDomainStore = nullptr;
}
