/*
 * Hands out data blocks of up to 16,384 bytes from pools, one per size class, so that a request
 * can pop a free list instead of going to the heap. A pool gets its memory in pool blocks, each
 * holding 8 or more data blocks with their headers, and links the free ones through their own
 * storage. newTbufBlock and freeBlock work on those lists under the manager's one lock, except on
 * the thread attached to the manager, which uses a cache per class that needs no lock. Blocks move
 * between cache and pool in batches. With shrinking switched on by the environment there is no
 * cache, and requests trigger a timed test that gives surplus empty pool blocks back to the heap.
 */
#include "Tbuf/PoTbufBlockPoolMan.h"

#include "Tbuf/TbufInUseCount.h"

#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Os/OsProcess.h"
#include "Os/OsThread.h"
#include "ZamtaText/GreenwichTime.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/Lock.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

LogFacilityHandle sLog(u"Tbuf");

struct TbufBlockPool;
struct TbufBlockPoolBlock;

// Bytes in front of each block's storage: the block header with its pool and pool block,
// rounded up so that every block's storage stays 16-byte aligned.
constexpr u32 kOverhead = 64;

// A data block whose header sits kOverhead bytes in front of its storage, inside a pool block. It
// is never deleted on its own: its memory goes away with the whole pool block, without a
// destructor call.
class PoolTbufBlock final : public PiTbufBlock
{
public:
    // Set once in addPoolBlock and kept while the block is free. nextChecked relies on it to tell
    // a real block of the pool from a damaged link.
    TbufBlockPool* pool = nullptr;
    // Leads straight to the inUse counter to adjust, so a release needs no search for the pool
    // block.
    TbufBlockPoolBlock* poolBlock = nullptr;

    u8* storage() { return reinterpret_cast<u8*>(this) + kOverhead; }
    // The free list's link lives in the first word of the storage.
    PoolTbufBlock* nextFree() { PoolTbufBlock* n; std::memcpy(&n, storage(), sizeof n); return n; }
    // Overwrites the first bytes of the data, so call it only for a block nobody reads any more.
    // memcpy avoids reading the raw bytes through a pointer type.
    void setNextFree(PoolTbufBlock* n) { std::memcpy(storage(), &n, sizeof n); }

    void init(u8* data, u32 length, u32 capacity) { setup(data, length, capacity); }
    void clearData() { data_ = nullptr; }

private:
    void deleteMe() override;
};
static_assert(sizeof(PoolTbufBlock) <= kOverhead, "block header fits its overhead");

// Header at the start of each heap allocation of a pool; the data blocks follow directly after it.
// Its address is also the address to pass to delete[].
struct TbufBlockPoolBlock
{
    // Null for the newest pool block. It lets maybeShrinkPool unlink from the middle of the list.
    TbufBlockPoolBlock* previous;
    TbufBlockPoolBlock* next;
    // Blocks of this pool block that are off the pool's free list, whether handed out or waiting
    // in a cache. Changed only under the lock; 0 means that all of them are on the free list, so
    // the memory may be released.
    u32 inUse;
    // The two pads bring the header to 32 bytes with 8-byte pointers (8 + 8 + 4 + 4 + 8), the
    // multiple of 16 that the assertion below asks for.
    u32 pad;
    u64 pad2;
    u8* blocks() { return reinterpret_cast<u8*>(this + 1); }
};
static_assert(sizeof(TbufBlockPoolBlock) % 16 == 0, "pool block header keeps blocks aligned");

class PoTbufBlockPoolManImpl;

// The manager attached to the calling thread (null when none, or while shrinking is on).
constinit thread_local PoTbufBlockPoolManImpl* tAttached __attribute__((tls_model("initial-exec"))) = nullptr;

// Free blocks a class's cache holds at most; a full cache keeps its newest kCacheBatch and gives
// the rest back under one hold of the lock, and an empty one takes up to kCacheBatch from the pool.
constexpr u32 kCachedBlocks = 32;
// Half the cache limit, so that a thread alternating between requests and releases does not take
// the lock each time: after a trim leaves 16 blocks, it takes 17 more releases or 17 requests in a
// row to reach the lock again. Must not exceed kCachedBlocks, or trimCache would run off the end
// of the list.
constexpr u32 kCacheBatch = 16;

// State of one size class. The sizes, bucket and manager are fixed by makePool and are read
// without the lock; the lists and counters need it.
struct TbufBlockPool
{
    u32 blockSize;
    u32 blockAndOverheadSize_;
    u32 blocksInBlockCount_;
    int bucket;
    u32 maxFreePoolBlocks;
    double shrinkInterval;
    // Blocks in all pool blocks held now, whether free, cached or handed out.
    u32 blocksOwned = 0;
    u32 allocationsSinceTest = 0;
    double lastTestTime;
    u32 poolBlocksMade = 0;
    u32 poolBlocksFreed = 0;
    u32 poolBlocksMadeSinceShrink = 0;
    TbufBlockPoolBlock* poolBlocks = nullptr;  // newest first
    PoolTbufBlock* freeList = nullptr;
    PoTbufBlockPoolManImpl* manager;
};

double SystemNow()
{
    return TGetCurrentGreenwichTimeInSeconds();
}

// Only the first character counts: "1" and "10" switch the flag on, while "0", "true" and an unset
// variable leave it off.
bool FlagSet(const char* name)
{
    const char* value = OsGetenv(name);
    return value && value[0] == '1';
}

// Keeps the domain of an object pushed.
class InnerScope
{
public:
    explicit InnerScope(const void* object) : token_(FidPushEntryInner(object)) {}
    ~InnerScope() { FidPopEntry(token_); }
    InnerScope(const InnerScope&) = delete;
    InnerScope& operator=(const InnerScope&) = delete;

private:
    void* token_;
};

// One object serves as both the pool manager and the block manager. pools_ is filled on demand, so
// a class that was never requested has a null entry.
class PoTbufBlockPoolManImpl final : public PixTbufBlockPoolMan, public PiTbufBlockMan
{
public:
    PoTbufBlockPoolManImpl() : lock_(u"TbufBlockPoolMan")
    {
        logIdentity();
        shrinking_ = FlagSet("ZAMTA_TBUF_SHRINKING_POOLS");
        ZLOG(sLog, 3, u"TbufBlockPoolMan:TbufBlockPoolMan Tbuf Pools %s be shrunk\n",
             shrinking_ ? "WILL BE" : "WILL NOT BE");
        reporting_ = FlagSet("ZAMTA_TBUF_REPORTING");
        ZLOG(sLog, 3, u"TbufBlockPoolMan:TbufBlockPoolMan Tbuf Pool Reporting %s\n", reporting_ ? "IS ON" : "IS OFF");
        if (shrinking_) {
            // Text that does not start with a number gives 0, and with an interval of 0
            // newTbufBlock never runs the shrink test.
            if (const char* text = OsGetenv("ZAMTA_TBUF_TEST_MAXFREE_INTERVAL_SECONDS"))
                interval_ = static_cast<double>(std::strtoul(text, nullptr, 10));
            ZLOG(sLog, 3, u"TbufBlockPoolMan::TbufBlockPoolMan Tbuf Shrink will be tested every %f seconds\n",
                 interval_);
        }
    }

    // PixTbufBlockPoolMan
    PiTbufBlockMan* myPiTbufBlockMan() override { return this; }
    void deleteMe() override
    {
        logIdentity();
        // Must come before the deletion: it clears the thread's pointer, which would otherwise
        // still lead newTbufBlock and freeBlock to a deleted manager.
        if (tAttached == this)
            detachFromThread();
        // Cached blocks are not counted in this total, so they do not hold up the deletion; only
        // blocks in callers' hands do.
        if (inUse_.total() == 0) {
            for (TbufBlockPool*& pool : pools_) {
                if (!pool)
                    continue;
                while (TbufBlockPoolBlock* pb = pool->poolBlocks) {
                    // Step on before deleting, since the link lies in the memory being freed.
                    pool->poolBlocks = pb->next;
                    delete[] reinterpret_cast<u8*>(pb);
                }
                delete pool;
                pool = nullptr;
            }
            delete this;
        }
        // Blocks still out keep the manager alive: they come back to it when released.
    }
    bool shrinking() const override { return shrinking_; }
    bool reporting() const override { return reporting_; }
    double shrinkInterval() const override { return interval_; }
    TbufBlockPoolStats poolStats(int bucket) override;
    // Null restores the system clock. Pools already made keep a lastTestTime taken from the
    // earlier clock.
    void setClock(double (*now)()) override { clock_ = now ? now : SystemNow; }
    // Attach one thread at a time: the manager has a single set of caches, and the attached thread
    // uses it without the lock. With shrinking on nothing is attached, so every request takes the
    // locked path where the shrink test runs.
    void attachToThread() override
    {
        if (!shrinking_)
            tAttached = this;
    }
    void detachFromThread() override
    {
        if (tAttached != this)
            return;
        // Blocks left in the cache would be out of reach for other threads, which take blocks only
        // from the pools' lists.
        returnCache();
        tAttached = nullptr;
    }

    // PiTbufBlockMan
    PiTbufBlock* newTbufBlock(u32 size, const char* file, int line) override;
    int blocksInUse() override { return inUse_.total(); }
    int maxBlocksInUse() override { return inUse_.maximum(); }
    void assertSane() override {}

    void freeBlock(PoolTbufBlock* block);

private:
    // Private, so that the manager can end only through deleteMe.
    ~PoTbufBlockPoolManImpl() = default;

    void logIdentity()
    {
        const unsigned pid = OsCurrentProcessId();
        const unsigned tid = OsCurrentThreadId();
        ZLOG(sLog, 4, u"TbufBlockPoolMan::TbufBlockPoolMan PID %d(0x%x) TID %d(0x%x)\n", pid, pid, tid, tid);
    }
    TbufBlockPool* makePool(int bucket);
    void addPoolBlock(TbufBlockPool* pool);
    void maybeShrinkPool(TbufBlockPool* pool);
    void freeAllTbufsInBlock(TbufBlockPool* pool, TbufBlockPoolBlock* pb);
    // Puts the cached blocks back on their pools' free lists, newest first, in front.
    void returnCache();
    // Moves up to kCacheBatch blocks from the front of the pool's free list into the (empty)
    // cache, in order. Under the lock.
    void fillCache(TbufBlockPool* pool);

    // Free blocks of one class kept by the attached thread; they stay off the pool's free list
    // and count in their pool blocks' inUse.
    struct Cache
    {
        PoolTbufBlock* head = nullptr;
        u32 count = 0;
    };
    // Gives all but the newest kCacheBatch blocks of an overfull cache back to the pool.
    void trimCache(TbufBlockPool* pool, Cache& cache);
    // Puts the list of cached blocks from first in front of the pool's free list. Under the lock.
    void giveBack(TbufBlockPool* pool, PoolTbufBlock* first);
    // The block after block on a free list of pool, checked like a pop.
    static PoolTbufBlock* nextChecked(TbufBlockPool* pool, PoolTbufBlock* block)
    {
        // The link lies in the block's storage, so a caller that writes to a block after releasing
        // it destroys the link. Comparing the next block's pool catches this before the bad
        // address is put to use as a block.
        PoolTbufBlock* next = block->nextFree();
        if (next && next->pool != pool)
            TbufFatal("TbufBlockPoolMan: free list written after a release");
        return next;
    }

    Lock lock_;
    TbufBlockPool* pools_[TbufBlockPoolClassCount] = {};
    bool shrinking_ = false;
    bool reporting_ = false;
    double interval_ = 30.0;
    TbufInUseCount inUse_;
    double (*clock_)() = SystemNow;
    Cache cache_[TbufBlockPoolClassCount];  // the attached thread's only
};

// Holds the lock for a scope, so that early returns such as the one in poolStats release it too.
class LockHold
{
public:
    explicit LockHold(Lock& lock) : lock_(lock) { lock_.hold(); }
    ~LockHold() { lock_.release(); }
    LockHold(const LockHold&) = delete;
    LockHold& operator=(const LockHold&) = delete;

private:
    Lock& lock_;
};

// The header leads back to the manager that made the block, whichever thread lets go of it.
void PoolTbufBlock::deleteMe()
{
    pool->manager->freeBlock(this);
}

// Runs under the lock, on the first request for a class. The new pool has no memory yet;
// newTbufBlock adds the first pool block.
TbufBlockPool* PoTbufBlockPoolManImpl::makePool(int bucket)
{
    InnerScope scope(this);
    TbufBlockPool* pool = ZAMTA_NEW(TbufBlockPool);
    pool->blockSize = TbufBlockPoolClassSize(bucket);
    pool->blockAndOverheadSize_ = pool->blockSize + kOverhead;
    // Aims at about 16 KB per pool block, but never fewer than 8 blocks. The 32-byte class needs
    // 96 bytes a block and gets 16384 / 96 = 170; the 1024-byte class needs 1088 and gets 15; from
    // the 2048-byte class on it is 8, which makes 131,616 bytes for the 16,384-byte class.
    pool->blocksInBlockCount_ = pool->blockAndOverheadSize_ >= 2048 ? 8 : 16384 / pool->blockAndOverheadSize_;
    pool->bucket = bucket;
    // Bucket 10 is the 1024-byte class; it may keep 10 empty pool blocks through a shrink, the
    // others 1.
    pool->maxFreePoolBlocks = bucket == 10 ? 10 : 1;
    pool->shrinkInterval = interval_;
    pool->lastTestTime = clock_();
    pool->manager = this;
    return pool;
}

// Grows the pool by one pool block and puts all its blocks on the free list. Needs the lock.
void PoTbufBlockPoolManImpl::addPoolBlock(TbufBlockPool* pool)
{
    InnerScope scope(this);
    const size_t bytes = sizeof(TbufBlockPoolBlock) +
                         static_cast<size_t>(pool->blockAndOverheadSize_) * pool->blocksInBlockCount_;
    u8* memory = new (AllocTag{__FILE__, __LINE__,
                               "uchar[ sizeof( TbufBlockPoolBlock ) + (pool->blockAndOverheadSize_ * "
                               "pool->blocksInBlockCount_) ]",
                               SystemNew, false}) u8[bytes];
    // The empty braces zero the header, so previous is null and inUse 0, as the new head of the
    // list needs.
    TbufBlockPoolBlock* pb = new (memory) TbufBlockPoolBlock{};
    pb->next = pool->poolBlocks;
    if (pool->poolBlocks)
        pool->poolBlocks->previous = pb;
    pool->poolBlocks = pb;
    // Push in reverse so that the free list hands blocks out in address order.
    for (u32 i = pool->blocksInBlockCount_; i-- > 0;) {
        PoolTbufBlock* block = new (pb->blocks() + static_cast<size_t>(i) * pool->blockAndOverheadSize_) PoolTbufBlock;
        block->pool = pool;
        block->poolBlock = pb;
        block->clearData();
        block->setNextFree(pool->freeList);
        pool->freeList = block;
    }
    pool->blocksOwned += pool->blocksInBlockCount_;
    ++pool->poolBlocksMade;
    ++pool->poolBlocksMadeSinceShrink;
}

// Tries the attached thread's cache first and falls back to the pool under the lock, growing the
// pool when its list is empty. The block gets the requested size as its length and the full class
// size as its capacity: 100 bytes come as length 100, capacity 128.
PiTbufBlock* PoTbufBlockPoolManImpl::newTbufBlock(u32 size, const char* file, int line)
{
    (void)file;
    (void)line;
    const int bucket = TbufBlockPoolClass(size);
    if (bucket >= TbufBlockPoolClassCount)
        TbufFatal("TbufBlockPoolMan: block request above 16384 bytes");
    // No lock here, because only the attached thread touches cache_. The pool block's inUse stays
    // as it is, since a cached block already counts there.
    if (tAttached == this) {
        Cache& cache = cache_[bucket];
        if (PoolTbufBlock* block = cache.head) {
            PoolTbufBlock* next = nextChecked(block->pool, block);
            cache.head = next;
            --cache.count;
            block->init(block->storage(), size, block->pool->blockSize);
            inUse_.attachedAdd(1);
            return block;
        }
    }
    // Reached by threads that are not attached, and by the attached one when its cache for this
    // class is empty.
    LockHold hold(lock_);
    TbufBlockPool* pool = pools_[bucket];
    if (!pool)
        pool = pools_[bucket] = makePool(bucket);
    ++pool->allocationsSinceTest;
    // The test is driven by requests alone, so an idle pool does not shrink. At the default of 30
    // seconds, a pool last tested at 100 is tested by the first request after 130.
    if (shrinking_ && pool->shrinkInterval != 0.0) {
        const double now = clock_();
        if (now - pool->lastTestTime > interval_) {
            maybeShrinkPool(pool);
            pool->allocationsSinceTest = 0;
            pool->lastTestTime = now;
        }
    }
    if (!pool->freeList)
        addPoolBlock(pool);
    PoolTbufBlock* block = pool->freeList;
    // Checked before the list head moves, so a damaged link is noticed before it becomes the head.
    PoolTbufBlock* next = nextChecked(pool, block);
    pool->freeList = next;
    block->init(block->storage(), size, pool->blockSize);
    ++block->poolBlock->inUse;
    inUse_.lockedAdd(1);
    // While the lock is held anyway, stock the cache for the next requests. No pool block is added
    // for this: from a fresh pool of 8 blocks, one is handed out and 7 are cached.
    if (tAttached == this)
        fillCache(pool);
    return block;
}

void PoTbufBlockPoolManImpl::fillCache(TbufBlockPool* pool)
{
    PoolTbufBlock* first = pool->freeList;
    // The request took the last free block; the cache stays empty and the next request comes back
    // to the lock.
    if (!first)
        return;
    PoolTbufBlock* last = first;
    u32 taken = 1;
    for (;;) {
        // Stops at the end of the list or at 16 blocks, with last on the final block to take.
        PoolTbufBlock* next = nextChecked(pool, last);
        if (!next || taken == kCacheBatch)
            break;
        last = next;
        ++taken;
    }
    // Cached blocks count as in use in their pool blocks. The loop stops short of last, which is
    // counted on its own below.
    for (PoolTbufBlock* b = first; b != last; b = b->nextFree())
        ++b->poolBlock->inUse;
    ++last->poolBlock->inUse;
    // Read last's link before cutting it, or the rest of the pool's list would be lost.
    pool->freeList = last->nextFree();
    last->setNextFree(nullptr);
    Cache& cache = cache_[pool->bucket];
    cache.head = first;
    cache.count = taken;
}

// Puts the block at the front of a list, so the block released last is handed out first. The
// attached thread uses its cache even for blocks that another thread requested.
void PoTbufBlockPoolManImpl::freeBlock(PoolTbufBlock* block)
{
    TbufBlockPool* pool = block->pool;
    block->clearData();
    if (tAttached == this) {
        Cache& cache = cache_[pool->bucket];
        block->setNextFree(cache.head);
        cache.head = block;
        inUse_.attachedAdd(-1);
        // The 33rd block triggers the trim, which keeps 16 and gives back 17.
        if (++cache.count > kCachedBlocks)
            trimCache(pool, cache);
        return;
    }
    LockHold hold(lock_);
    block->setNextFree(pool->freeList);
    pool->freeList = block;
    // The block now goes onto the pool's list, so unlike in the cached case its pool block's count
    // drops.
    --block->poolBlock->inUse;
    inUse_.lockedAdd(-1);
}

void PoTbufBlockPoolManImpl::trimCache(TbufBlockPool* pool, Cache& cache)
{
    // Fifteen steps from the head reach the 16th block, the last to keep. The walk and the cut
    // need no lock, as the cache belongs to this thread; only the hand-over does.
    PoolTbufBlock* kept = cache.head;
    for (u32 i = 1; i < kCacheBatch; ++i)
        kept = nextChecked(pool, kept);
    PoolTbufBlock* first = nextChecked(pool, kept);
    kept->setNextFree(nullptr);
    cache.count = kCacheBatch;
    LockHold hold(lock_);
    giveBack(pool, first);
}

// Needs at least one block in the list, because last is used after the loop. returnCache checks
// for this, and trimCache always has 17 to give.
void PoTbufBlockPoolManImpl::giveBack(TbufBlockPool* pool, PoolTbufBlock* first)
{
    PoolTbufBlock* last = first;
    for (PoolTbufBlock* b = first; b; b = nextChecked(pool, b)) {
        --b->poolBlock->inUse;
        last = b;
    }
    last->setNextFree(pool->freeList);
    pool->freeList = first;
}

// Takes the lock itself, so call it without holding it.
void PoTbufBlockPoolManImpl::returnCache()
{
    LockHold hold(lock_);
    for (int bucket = 0; bucket < TbufBlockPoolClassCount; ++bucket) {
        Cache& cache = cache_[bucket];
        // A block in the cache came from this class's pool, so pools_[bucket] is not null here.
        if (cache.head)
            giveBack(pools_[bucket], cache.head);
        cache = Cache{};
    }
}

// Takes the blocks of one pool block off the free list by address range. It must run before that
// memory is freed, because the links lie inside it. It walks the pool's whole free list each time.
void PoTbufBlockPoolManImpl::freeAllTbufsInBlock(TbufBlockPool* pool, TbufBlockPoolBlock* pb)
{
    ZLOG(sLog, 4, u"TbufBlockPoolMan::freeAllTbufsInBlock pool 0x%llx blockBlock 0x%llx\n",
         static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pool)),
         static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pb)));
    const u8* begin = pb->blocks();
    const u8* end = begin + static_cast<size_t>(pool->blockAndOverheadSize_) * pool->blocksInBlockCount_;
    PoolTbufBlock* lastFree = nullptr;
    PoolTbufBlock* current = pool->freeList;
    while (current) {
        const u8* memory = reinterpret_cast<const u8*>(current);
        PoolTbufBlock* nextFree = current->nextFree();
        ZLOG(sLog, 4, u"TbufBlockPoolMan::freeAllTbufsInBlock lastFree 0x%llx currentFree 0x%llx memory 0x%llx\n",
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(lastFree)),
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(current)),
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(memory)));
        if (memory >= begin && memory < end) {
            ZLOG(sLog, 4,
                 u"TbufBlockPoolMan::freeAllTbufsInBlock Freeing Block: lastFree 0x%llx currentFree 0x%llx "
                 u"nextFree 0x%llx\n",
                 static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(lastFree)),
                 static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(current)),
                 static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(nextFree)));
            if (lastFree)
                lastFree->setNextFree(nextFree);
            else
                pool->freeList = nextFree;
        } else {
            // Only a block that stays becomes the predecessor, so a run of neighbouring removed
            // blocks is skipped as one.
            lastFree = current;
        }
        current = nextFree;
    }
}

// Gives empty pool blocks beyond maxFreePoolBlocks back to the heap. Needs the lock. One pass
// counts the empty ones and a second frees the surplus, newest first: with 4 empty and a limit of
// 1, the 3 newest empty ones go and the oldest stays.
void PoTbufBlockPoolManImpl::maybeShrinkPool(TbufBlockPool* pool)
{
    InnerScope scope(this);
    const unsigned pid = OsCurrentProcessId();
    const unsigned tid = OsCurrentThreadId();
    const int size = static_cast<int>(pool->blockSize);
    ZLOG(sLog, 3, u"TbufBlockPoolMan::maybeShrinkPool Starts for process %d(0x%x), thread %d(0x%x) Size %d at %f\n",
         pid, pid, tid, tid, size, clock_());
    u32 empty = 0;
    for (TbufBlockPoolBlock* pb = pool->poolBlocks; pb; pb = pb->next) {
        ZLOG(sLog, 4, u"TbufBlockPoolMan::maybeShrinkPool currentBlock 0x%llx allocated %d free %d next 0x%llx\n",
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pb)), static_cast<int>(pb->inUse),
             static_cast<int>(pool->blocksInBlockCount_ - pb->inUse),
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pb->next)));
        if (pb->inUse == 0)
            ++empty;
    }
    if (empty > pool->maxFreePoolBlocks) {
        TbufBlockPoolBlock* pb = pool->poolBlocks;
        while (pb && empty > pool->maxFreePoolBlocks) {
            // Read now, since pb may be deleted further down.
            TbufBlockPoolBlock* next = pb->next;
            ZLOG(sLog, 4,
                 u"TbufBlockPoolMan::maybeShrinkPool(2) currentBlock 0x%llx allocated %d free %d next 0x%llx\n",
                 static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pb)), static_cast<int>(pb->inUse),
                 static_cast<int>(pool->blocksInBlockCount_ - pb->inUse),
                 static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(next)));
            if (pb->inUse == 0) {
                // Only a pool block with inUse 0 gets here, so the free list holds all its blocks
                // and none is left pointing into freed memory.
                freeAllTbufsInBlock(pool, pb);
                if (pb->previous)
                    pb->previous->next = pb->next;
                else
                    pool->poolBlocks = pb->next;
                if (pb->next)
                    pb->next->previous = pb->previous;
                if (reporting_)
                    ZLOG(sLog, 4, u"TbufBlockPoolMan:: Freeing Block of %d %d byte Tbufs (Bucket #%d) @0x%llx\n",
                         static_cast<int>(pool->blocksInBlockCount_), size, pool->bucket,
                         static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pb)));
                delete[] reinterpret_cast<u8*>(pb);
                pool->blocksOwned -= pool->blocksInBlockCount_;
                ++pool->poolBlocksFreed;
                --empty;
            }
            pb = next;
        }
    }
    pool->poolBlocksMadeSinceShrink = 0;
    ZLOG(sLog, 3, u"TbufBlockPoolMan::maybeShrinkPool Ends for process %d(0x%x), thread %d(0x%x) Size %d at %f\n",
         pid, pid, tid, tid, size, clock_());
}

// Returns zeros, with exists false, for a bucket out of range or a class not requested yet.
TbufBlockPoolStats PoTbufBlockPoolManImpl::poolStats(int bucket)
{
    TbufBlockPoolStats s{};
    if (bucket < 0 || bucket >= TbufBlockPoolClassCount)
        return s;
    // Gives this thread's cached blocks back first, so that they show as free. Done before the
    // hold below because returnCache takes the lock itself. Called from another thread, the
    // figures count cached blocks as in use.
    if (tAttached == this)
        returnCache();
    LockHold hold(lock_);
    const TbufBlockPool* pool = pools_[bucket];
    if (!pool)
        return s;
    s.exists = true;
    s.blockSize = pool->blockSize;
    s.blockAndOverheadSize = pool->blockAndOverheadSize_;
    s.blocksInBlockCount = pool->blocksInBlockCount_;
    s.maxFreePoolBlocks = pool->maxFreePoolBlocks;
    s.blocksOwned = pool->blocksOwned;
    s.poolBlocksMade = pool->poolBlocksMade;
    s.poolBlocksFreed = pool->poolBlocksFreed;
    for (const TbufBlockPoolBlock* pb = pool->poolBlocks; pb; pb = pb->next) {
        ++s.poolBlocksHeld;
        if (pb->inUse == 0)
            ++s.poolBlocksEmpty;
    }
    for (PoolTbufBlock* b = pool->freeList; b; b = b->nextFree())
        ++s.freeBlocks;
    return s;
}

}  // namespace

// Gives the smallest class that fits size; newTbufBlock rejects results beyond the last class.
int TbufBlockPoolClass(u32 size)
{
    // Two classes per power of two: the class of m = (size - 1) / 16 is read from its highest
    // bit and the bit below it.
    const u32 m = size == 0 ? 0 : (size - 1) >> 4;
    // Sizes 0 to 32 share class 0. Returning here also keeps the shift by top - 1 below from going
    // negative for m = 1.
    if (m < 2)
        return 0;
    const int top = static_cast<int>(std::bit_width(m)) - 1;
    // Size 100 gives m = 6 (binary 110), top = 2, so 3 + 1 = class 4, 128 bytes. Size 96 gives m =
    // 5 (binary 101), so 3 + 0 = class 3, which it fills exactly.
    return 2 * top - 1 + static_cast<int>((m >> (top - 1)) & 1);
}

// Inverse of TbufBlockPoolClass: 32, 48, 64, 96, 128 and so on up to 16,384 for bucket 18. An odd
// bucket is one and a half times the even one before it. The two functions must change together,
// or blocks would be too small for their requests.
u32 TbufBlockPoolClassSize(int bucket)
{
    const u32 base = 32u << (bucket / 2);
    return (bucket & 1) ? base + base / 2 : base;
}

// The caller ends the manager with deleteMe. It starts unattached, so every request takes the lock
// until attachToThread is called.
PixTbufBlockPoolMan* NewTbufBlockPoolMan()
{
    return ZAMTA_NEW_TAG("TbufBlockPoolMan", SystemNew, false) PoTbufBlockPoolManImpl;
}
