// The size-class block pools behind every thread's block manager.
//
// 19 classes from 32 to 16,384 bytes; each class has a pool that carves large pool blocks into
// blocks of its size and keeps freed blocks on a free list. One lock per manager guards all its
// pools, so a block freed on any thread goes back to the pool that made it. The thread a manager
// is attached to keeps a small cache of free blocks per class: its own allocations and releases
// of its own blocks pop and push that cache without the lock (not while shrinking is on).
//
// Environment, read when a manager is made: ZAMTA_TBUF_SHRINKING_POOLS ("1..." turns on giving
// entirely free pool blocks back), ZAMTA_TBUF_REPORTING ("1..." logs each freed pool block) and,
// with shrinking on, ZAMTA_TBUF_TEST_MAXFREE_INTERVAL_SECONDS (seconds between shrink tests of a
// pool; 30 by default).
#pragma once

#include "Tbuf/PiTbufBlock.h"
#include "ZamtaBase/ZamtaBase.h"

constexpr int TbufBlockPoolClassCount = 19;

// The class of a request of size bytes (may exceed 18 for requests above 16,384).
ZAMTA_KERNEL_API int TbufBlockPoolClass(u32 size);
// The block size of a class.
ZAMTA_KERNEL_API u32 TbufBlockPoolClassSize(int bucket);

// Figures of one pool, for diagnostics and tests.
struct TbufBlockPoolStats
{
    bool exists;
    u32 blockSize;
    u32 blockAndOverheadSize;
    u32 blocksInBlockCount;
    u32 maxFreePoolBlocks;
    u32 blocksOwned;
    u32 poolBlocksHeld;
    u32 poolBlocksEmpty;
    u32 poolBlocksMade;
    u32 poolBlocksFreed;
    u32 freeBlocks;
};

class PixTbufBlockPoolMan
{
public:
    virtual PiTbufBlockMan* myPiTbufBlockMan() = 0;
    // The manager must not be in use by any thread any more; blocks it made must be released.
    virtual void deleteMe() = 0;
    virtual bool shrinking() const = 0;
    virtual bool reporting() const = 0;
    virtual double shrinkInterval() const = 0;
    // On the attached thread the cache is first given back, so the figures are exact; from
    // another thread, blocks in the attached thread's cache count as in use by their pool blocks.
    virtual TbufBlockPoolStats poolStats(int bucket) = 0;
    // The calling thread becomes the manager's attached thread (at most one at a time).
    virtual void attachToThread() = 0;
    // On the attached thread: its cache goes back to the pools and the manager is no thread's.
    virtual void detachFromThread() = 0;
    // Source of the UTC time in seconds for the shrink tests; null restores the system clock.
    virtual void setClock(double (*now)()) = 0;

protected:
    ~PixTbufBlockPoolMan() = default;
};

// A new pool manager, configured from the environment.
ZAMTA_KERNEL_API PixTbufBlockPoolMan* NewTbufBlockPoolMan();
// The pool manager behind the calling thread's DefaultPiTbufBlockMan.
ZAMTA_KERNEL_API PixTbufBlockPoolMan* DefaultTbufBlockPoolMan();
