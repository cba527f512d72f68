/*
 * Implements buffers, which are short arrays of counted blocks, and the managers that hand them
 * out. A buffer uses the slots from head_ up to top_, and skip_ hides bytes at its front; copies
 * share blocks through holds where they can. A thread draws from its own manager, first from a
 * cache that needs no lock and then from a free list under the lock. A deleted buffer goes back to
 * the manager that made it, through the cache on that manager's thread and under the lock
 * elsewhere. Chunks of buffers are freed only with their manager.
 */
#include "Tbuf/PoTbuf.h"

#include "Fid/Fid.h"
#include "Tbuf/TbufInUseCount.h"
#include "Tbuf/TbufRetiredManagers.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/Lock.h"
#include "Zamta/PlatformStore.h"
#include "ZamtaText/Utf8.h"

#include <cstring>
#include <new>
#include <vector>

namespace {

constinit thread_local PoTbufMan* tTbufMan __attribute__((tls_model("initial-exec"))) = nullptr;
// Free buffers the thread's own manager (DefaultTbufMan) keeps for it: that manager's newTbuf and
// freeTbuf on this thread pop and push them without the manager's lock. The buffers are free
// (off the manager's free list); lock and freeList are the manager's, for giving them back.
struct TbufCache
{
    // Other managers used on this thread do not match this pointer and so take the locked path.
    PoTbufMan* man = nullptr;
    PoTbuf* head = nullptr;
    unsigned count = 0;
    // This and freeList are set whenever buffers enter the cache, so both are valid while head is
    // not null.
    Lock* lock = nullptr;
    PoTbuf** freeList = nullptr;
};
constinit thread_local TbufCache tTbufCache __attribute__((tls_model("initial-exec")));

// Whether the process store keeps allocation statistics; fixed when the store is made. Without
// them the statistics calls for a buffer would do nothing, so they are not made.
bool StoreTracks()
{
    static const bool tracks = static_cast<PlatformStore*>(PlatformDefaultStore())->trackDebuggingInfo();
    return tracks;
}

// Buffers a cache holds at most; a full cache keeps its newest kCacheBatch and gives the rest back
// under one hold of the lock, and an empty one takes up to kCacheBatch from the free list.
constexpr unsigned kCachedTbufs = 32;
// Keeping half leaves slack in both directions. The 33rd cached buffer sends 17 back and leaves
// 16; after that it takes 17 more frees, or more than 16 allocations, before the lock is needed
// again.
constexpr unsigned kCacheBatch = 16;

// Under the manager's lock: puts the list of buffers from first in front of *freeList.
void GiveBack(PoTbuf* first, PoTbuf** freeList)
{
    // The list must not be empty. Its end is found by walking it, so the time under the lock grows
    // with its length.
    PoTbuf* last = first;
    while (last->next())
        last = last->next();
    last->setNext(*freeList);
    *freeList = first;
}

// Gives the calling thread's cached buffers back to their manager and ends its cache.
void EndTbufCache()
{
    TbufCache& cache = tTbufCache;
    if (cache.head) {
        cache.lock->hold();
        GiveBack(cache.head, cache.freeList);
        cache.lock->release();
    }
    // This also clears man, so buffers freed later on this thread take the locked path instead of
    // entering a cache that nobody would empty.
    cache = TbufCache{};
}

// Armed once the thread has a manager: ends its cache and retires it when the thread ends.
struct RetireTbufManAtThreadEnd
{
    bool armed = false;
    ~RetireTbufManAtThreadEnd()
    {
        if (armed && tTbufMan != nullptr) {
            // The cache is emptied before the manager is retired, because another thread may take
            // the manager straight after put().
            EndTbufCache();
            TbufRetiredManagers<PoTbufMan>::put(tTbufMan);
            tTbufMan = nullptr;
        }
    }
};
constinit thread_local RetireTbufManAtThreadEnd tRetireTbufMan;

// Marks a free buffer in head_ and top_. A buffer in use has head_ at MaxBlocks or below, so
// freeTbuf can recognise a second free.
constexpr u16 kFreeIndex = 0xFFFF;

// A new block holding a copy of bytes [from, from + n) of block.
PiTbufBlock* CopyOfPart(const PiTbufBlock* block, u32 from, u32 n, const char* file, int line)
{
    PiTbufBlock* copy = NewTbufBlockAnySize(n, file, line);
    // An empty source block may have no data, and roData is fatal then.
    if (n)
        std::memcpy(copy->rwData(), block->roData() + from, n);
    return copy;
}

}  // namespace

// --- PoTbuf --------------------------------------------------------------------------------------

void PoTbuf::addTail(PiTbufBlock* block)
{
    // Takes over the caller's hold. A caller that goes on using the block calls hold() first, as
    // newCopy does.
    if (top_ >= MaxBlocks)
        TbufFatal("Tbuf: addTail without tail room");
    blocks_[top_++] = block;
}

void PoTbuf::addHead(PiTbufBlock* block, const char* file, int line)
{
    // An empty buffer needs no head room: the block goes into the slot at top_.
    if (head_ == top_) {
        if (top_ >= MaxBlocks)
            TbufFatal("Tbuf: addHead without room");
        blocks_[top_++] = block;
        return;
    }
    if (head_ == 0)
        TbufFatal("Tbuf: addHead without head room");
    // skip_ counts from the first block, so it would hide bytes of the block put in front. The old
    // first block is therefore replaced by a copy of its visible part: 1,000 bytes with a skip of
    // 200 become an 800-byte block and a skip of 0.
    if (skip_ != 0) {
        PiTbufBlock* first = blocks_[head_];
        PiTbufBlock* rest = CopyOfPart(first, skip_, first->length() - skip_, file, line);
        blocks_[head_] = rest;
        first->release(file, line);
        skip_ = 0;
    }
    blocks_[--head_] = block;
}

void PoTbuf::removeHead(const char* file, int line)
{
    if (head_ == top_)
        TbufFatal("Tbuf: removeHead on an empty buffer");
    PiTbufBlock* b = blocks_[head_];
    blocks_[head_++] = nullptr;
    b->release(file, line);
}

void PoTbuf::removeTail(const char* file, int line)
{
    if (head_ == top_)
        TbufFatal("Tbuf: removeTail on an empty buffer");
    PiTbufBlock* b = blocks_[--top_];
    blocks_[top_] = nullptr;
    b->release(file, line);
}

void PoTbuf::setBlock(int i, PiTbufBlock* block, const char* file, int line)
{
    // Index 0 is the block at head_, not the first slot of the array.
    if (i < 0 || i >= blocks())
        TbufFatal("Tbuf: setBlock outside the buffer");
    PiTbufBlock* old = blocks_[head_ + i];
    blocks_[head_ + i] = block;
    old->release(file, line);
}

void PoTbuf::setBytesAtFrontToSkip(u32 n, const char* file, int line)
{
    // Sets the skip instead of adding to it, then drops blocks that are skipped completely. With
    // blocks of 100, 200 and 300 bytes, n = 250 releases the first and leaves a skip of 150 in the
    // second. Afterwards the skip is smaller than the first block's length, or 0 in an empty
    // buffer. Empty blocks at the front go as well, even for n = 0.
    skip_ = n;
    while (head_ < top_ && blocks_[head_]->length() <= skip_) {
        PiTbufBlock* b = blocks_[head_];
        skip_ -= b->length();
        blocks_[head_++] = nullptr;
        b->release(file, line);
    }
    if (head_ == top_)
        skip_ = 0;  // nothing left to skip into
}

u32 PoTbuf::length() const
{
    u32 total = 0;
    for (int i = head_; i < top_; ++i)
        total += blocks_[i]->length();
    return total > skip_ ? total - skip_ : 0;
}

void PoTbuf::setLength(u32 n, const char* file, int line)
{
    // Only shortens; extend is the way to grow.
    if (n >= length())
        return;
    u32 r = n;
    int i = head_;
    while (i < top_) {
        PiTbufBlock* b = blocks_[i];
        if (i == head_ && skip_ != 0 && b->length() <= skip_) {
            skip_ -= b->length();
            blocks_[head_++] = nullptr;
            b->release(file, line);
            i = head_;
            continue;
        }
        // c is the visible part of this block and r what is still to be kept. With blocks of 100
        // and 200 bytes, a skip of 20 and n = 130, the first block gives 80, and the remaining 50
        // are copied out of the second. A cut in the first block keeps the skipped bytes in the
        // copy, because skip_ still counts them.
        const u32 c = b->length() - (i == head_ ? skip_ : 0);
        if (c < r) {
            r -= c;
            ++i;
            continue;
        }
        // The cut lies in this block: keep a copy of its bytes up to the cut.
        blocks_[i] = CopyOfPart(b, 0, b->length() - c + r, file, line);
        // The block is replaced, not shortened in place, since other holders may share it and must
        // keep their length.
        b->release(file, line);
        for (int j = i + 1; j < top_; ++j) {
            PiTbufBlock* later = blocks_[j];
            blocks_[j] = nullptr;
            later->release(file, line);
        }
        top_ = static_cast<u16>(i + 1);
        return;
    }
}

bool PoTbuf::locate(u32 offset, int* slot, u32* inBlock) const
{
    // Offsets count from the first visible byte. With a skip of 20 and blocks of 100 and 200
    // bytes, offset 90 becomes position 110, which is byte 10 of the second block.
    u32 pos = offset + skip_;
    for (int i = head_; i < top_; ++i) {
        const u32 len = blocks_[i]->length();
        // The strict comparison steps over empty blocks and makes an offset equal to the length
        // fail.
        if (pos < len) {
            *slot = i;
            *inBlock = pos;
            return true;
        }
        pos -= len;
    }
    return false;
}

Result PoTbuf::find(u32 start, u8 byte, u32* offset) const
{
    int slot;
    u32 in;
    if (!locate(start, &slot, &in))
        return Error;
    // pos is the buffer offset of the byte where the search in the current block begins. Starting
    // at 90 in a first block of 100 bytes, pos is 100 at the second block, and a hit at its byte 5
    // gives 105.
    u32 pos = start;
    for (int i = slot; i < top_; ++i) {
        const PiTbufBlock* b = blocks_[i];
        const u8* data = b->roData();
        const u32 len = b->length();
        if (const void* hit = std::memchr(data + in, byte, len - in)) {
            *offset = pos + static_cast<u32>(static_cast<const u8*>(hit) - (data + in));
            return Ok;
        }
        pos += len - in;
        in = 0;
    }
    return Error;
}

bool PoTbuf::equals(const PoTbuf* other) const
{
    if (!other)
        return false;
    const u32 len = length();
    if (len != other->length())
        return false;
    if (len == 0)
        return true;
    // Compares content, not layout, with one cursor per buffer. Blocks of 100 and 200 bytes match
    // a single block of 300 in two runs. Since the lengths are equal, left reaches 0 before either
    // cursor leaves its buffer.
    int ia = head_, ib = other->head_;
    u32 oa = skip_, ob = other->skip_;
    u32 left = len;
    while (left > 0) {
        const PiTbufBlock* a = blocks_[ia];
        const PiTbufBlock* b = other->blocks_[ib];
        if (oa >= a->length()) {
            ++ia;
            oa = 0;
            continue;
        }
        if (ob >= b->length()) {
            ++ib;
            ob = 0;
            continue;
        }
        u32 n = a->length() - oa;
        if (b->length() - ob < n)
            n = b->length() - ob;
        if (std::memcmp(a->roData() + oa, b->roData() + ob, n) != 0)
            return false;
        oa += n;
        ob += n;
        left -= n;
    }
    return true;
}

PoTbuf* PoTbuf::join(PoTbuf* first, PoTbuf* second, const char* file, int line)
{
    const int need = second->blocks();
    // A null result leaves both buffers unchanged and with the caller. Skipped bytes are possible
    // only at a buffer's front, so those of second would become visible in the middle of the
    // result.
    if (second->skip_ != 0 || first->headRoom() + first->tailRoom() < need)
        return nullptr;
    if (first->tailRoom() < need) {
        // Moves the blocks down just far enough: for 5 blocks and 3 free slots at the tail the
        // shift is 2. Going upwards from head_ means that no block is overwritten before it has
        // been moved.
        const int shift = need - first->tailRoom();
        for (int i = first->head_; i < first->top_; ++i) {
            first->blocks_[i - shift] = first->blocks_[i];
            first->blocks_[i] = nullptr;
        }
        first->head_ = static_cast<u16>(first->head_ - shift);
        first->top_ = static_cast<u16>(first->top_ - shift);
    }
    while (second->head_ < second->top_) {
        PiTbufBlock* b = second->blocks_[second->head_];
        // removeHead releases the block, so the extra hold keeps it alive: a count of 1 goes to 2
        // and back to 1.
        b->hold();
        first->addTail(b);
        second->removeHead(file, line);
    }
    second->deleteMe(file, line);
    return first;
}

u32 PoTbuf::copyData(u32 offset, void* destination, u32 n) const
{
    int slot;
    u32 in;
    // The result is the number of bytes copied, which is below n when the buffer ends first and 0
    // when offset is at or past the end.
    if (n == 0 || !locate(offset, &slot, &in))
        return 0;
    u8* out = static_cast<u8*>(destination);
    u32 copied = 0;
    for (int i = slot; i < top_ && copied < n; ++i) {
        const PiTbufBlock* b = blocks_[i];
        u32 piece = b->length() - in;
        if (piece > n - copied)
            piece = n - copied;
        if (piece)
            std::memcpy(out + copied, b->roData() + in, piece);
        copied += piece;
        in = 0;
    }
    return copied;
}

const u8* PoTbuf::getData(u32 offset, void* scratch, u32 n) const
{
    int slot;
    u32 in;
    if (!locate(offset, &slot, &in))
        return nullptr;
    const PiTbufBlock* b = blocks_[slot];
    // No bytes are copied here, so the pointer is good only while the buffer keeps this block.
    // Otherwise scratch must have room for n bytes. The result does not show how much was found,
    // so callers keep offset + n within length().
    if (b->length() - in >= n)
        return b->roData() + in;
    copyData(offset, scratch, n);
    return static_cast<const u8*>(scratch);
}

u8* PoTbuf::rwData(u32 offset, u32 n, const char* file, int line)
{
    (void)n;
    int slot;
    u32 in;
    if (!locate(offset, &slot, &in))
        return nullptr;
    PiTbufBlock* b = blocks_[slot];
    // The pointer reaches to the end of this one block; the next block lies elsewhere in memory.
    if (b->holdCount() == 1)
        return b->rwData() + in;
    // Other holders keep the old bytes, and this buffer goes on with its own copy in the same
    // slot.
    PiTbufBlock* copy = b->newCopy(file, line);
    blocks_[slot] = copy;
    b->release(file, line);
    return copy->rwData() + in;
}

u8* PoTbuf::extend(u32 n, const char* file, int line)
{
    // Returns room for n new bytes at the end, which the caller then fills. It tries the tail
    // block in place, then a larger copy of a shared tail, then a new block. Null means that n is
    // above 65,535 or that no slot is left.
    if (n > TbufBlockMaxSize)
        return nullptr;
    PiTbufBlock* last = tail();
    if (last && last->holdCount() == 1 && last->length() + n <= last->maxLength()) {
        const u32 old = last->length();
        last->setLength(old + n);
        return last->rwData() + old;
    }
    // Small requests get at least 1,024 bytes, so that following ones can often grow the block in
    // place.
    const u32 s = n <= 1024 ? 1024 : n;
    if (last && last->holdCount() >= 2 && last->length() + s <= TbufBlockMaxSize) {
        const u32 old = last->length();
        PiTbufBlock* copy = NewTbufBlockAnySize(old + s, file, line);
        if (old)
            std::memcpy(copy->rwData(), last->roData(), old);
        // The copy arrives with the length old + s and is cut to what is in use. A shared tail of
        // 500 bytes with n = 10 is copied into a block of 1,524 bytes, gets the length 510, and
        // the caller writes from byte 500.
        copy->setLength(old + n);
        blocks_[top_ - 1] = copy;
        last->release(file, line);
        return copy->rwData() + old;
    }
    if (tailRoom() < 1)
        return nullptr;
    PiTbufBlock* block = NewTbufBlockAnySize(s, file, line);
    block->setLength(n);
    if (head_ == top_ && head_ == MaxBlocks)
        head_ = top_ = MaxBlocks - 1;
    addTail(block);
    return block->rwData();
}

PoTbuf* PoTbuf::newCopy(const char* file, int line) const
{
    PoTbuf* copy = DebuggingNewTbuf(file, line);
    if (!copy)
        return nullptr;
    // Starting at the same slot guarantees that the blocks fit and leaves the same head room.
    copy->head_ = copy->top_ = head_;
    u32 skip = skip_;
    for (int i = head_; i < top_; ++i) {
        PiTbufBlock* b = blocks_[i];
        if (skip != 0) {
            if (b->length() <= skip) {
                skip -= b->length();
                continue;
            }
            // A partly skipped block is the one case where bytes are copied. Blocks skipped
            // completely are left out, so the new buffer has a skip of 0.
            copy->addTail(CopyOfPart(b, skip, b->length() - skip, file, line));
            skip = 0;
            continue;
        }
        // The other blocks are shared, each with a hold for the new buffer.
        b->hold();
        copy->addTail(b);
    }
    return copy;
}

PoTbuf* PoTbuf::newPartialCopy(u32 offset, u32 length, const char* file, int line) const
{
    PoTbuf* copy = newCopy(file, line);
    if (!copy)
        return nullptr;
    // 32-bit sum: offsets past 65,535 stay correct.
    copy->setBytesAtFrontToSkip(copy->skip_ + offset, file, line);
    // Shortening replaces the block at the cut, so the source buffer stays as it is. With blocks
    // of 100 and 200 bytes, offset 120 and length 50, the first block is dropped, the skip is 20,
    // and 70 bytes of the second are copied.
    copy->setLength(length, file, line);
    return copy;
}

int PoTbuf::getIovec(u32 offset, Iovec* iovecs, int max, bool flag) const
{
    (void)flag;
    int slot;
    u32 in;
    if (max <= 0 || !locate(offset, &slot, &in))
        return 0;
    int filled = 0;
    for (int i = slot; i < top_ && filled < max; ++i) {
        PiTbufBlock* b = blocks_[i];
        // Entries point into the blocks without a copy or a hold, so they are valid only while the
        // buffer keeps these blocks. Shared blocks are not separated first: a write through an
        // entry shows for their other holders too.
        iovecs[filled].data = b->rwData() + in;
        iovecs[filled].length = b->length() - in;
        ++filled;
        in = 0;
    }
    return filled;
}

u32 PoTbuf::extractUtf8(char* out, u32 size) const
{
    if (size == 0)
        return 0;
    out[0] = 0;
    Buffer o{reinterpret_cast<u8*>(out), reinterpret_cast<u8*>(out), size};
    u32 skip = skip_;
    for (int i = head_; i < top_; ++i) {
        // Stops while there is still a byte for the terminator.
        if (o.remaining < 2)
            break;
        const PiTbufBlock* b = blocks_[i];
        if (b->length() <= skip) {
            skip -= b->length();
            continue;
        }
        u8* data = const_cast<u8*>(b->roData()) + skip;
        Buffer in{data, data, b->length() - skip};
        skip = 0;
        // A failed conversion ends the loop, but what was converted up to then is kept and
        // terminated.
        if (WcharsToUtf8(o, in) != Ok)
            break;
    }
    u32 n = static_cast<u32>(o.position - o.start);
    // When the output is completely full, its last byte gives way to the terminator: 10 bytes in a
    // size of 10 are reported as 9.
    if (n == size)
        --n;
    out[n] = 0;
    return n;
}

PiTbufBlock* PoTbuf::contentsAsSingleBlock(const char* file, int line) const
{
    if (head_ == top_)
        return NewTbufBlock(0, file, line);
    if (top_ - head_ == 1 && skip_ == 0) {
        // The result is the buffer's own block with one more hold, so the caller releases it as it
        // would a new one. It may be shared, so writing to it calls for TbufBlockWritableData.
        blocks_[head_]->hold();
        return blocks_[head_];
    }
    const u32 len = length();
    // One block cannot hold more; the caller gets null and the buffer is unchanged.
    if (len > TbufBlockMaxSize)
        return nullptr;
    PiTbufBlock* block = NewTbufBlockAnySize(len, file, line);
    copyData(0, block->rwData(), len);
    return block;
}

void PoTbuf::deleteMe(const char* file, int line)
{
    // Counts the buffer out under the position that DebuggingNewTbuf counted it in with. This has
    // to happen before freeTbuf, after which the buffer may already be in use again.
    if (debugFile_ && head_ != kFreeIndex && StoreTracks())
        DebuggingNewFree("PoTbuf", debugFile_, static_cast<int>(debugLine_), 1);
    owner_->freeTbuf(this, file, line);
}

// --- PoTbufMan -----------------------------------------------------------------------------------

struct PoTbufMan::State
{
    Lock lock{u"TbufMan"};
    PoTbuf* freeList = nullptr;
    // The start of each chunk, which deleteMe needs for delete[]; the free list alone does not
    // show where chunks begin.
    std::vector<PoTbuf*> chunkArrays;
    u32 chunks = 0;
    u32 chunkLimit = MaxChunks;
    TbufInUseCount inUse;
};

namespace {

// Releases the lock on every way out of a scope, such as the early null return in newTbuf.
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

}  // namespace

PoTbufMan::PoTbufMan() : state_(ZAMTA_NEW(State)) {}

PoTbuf* PoTbufMan::newTbuf()
{
    const auto ready = [this](PoTbuf* t) {
        t->skip_ = 0;
        t->next_ = nullptr;
        t->owner_ = this;
        // Starting at NewHead leaves the slots below it as head room for addHead.
        t->head_ = t->top_ = PoTbuf::NewHead;
        // Without a file deleteMe reports no statistics, which suits buffers that were not counted
        // in.
        t->debugFile_ = nullptr;
        t->debugLine_ = 0;
        return t;
    };
    TbufCache& cache = tTbufCache;
    if (cache.man == this) {
        if (PoTbuf* t = cache.head) {
            cache.head = t->next_;
            --cache.count;
            // attachedAdd goes with the cache paths, which run without the lock; lockedAdd is
            // called with the lock held.
            state_->inUse.attachedAdd(1);
            return ready(t);
        }
    }
    LockHold hold(state_->lock);
    if (!state_->freeList) {
        // At the limit the caller gets null, so callers check the result.
        if (state_->chunks >= state_->chunkLimit)
            return nullptr;
        // Chunks belong to the manager's domain (the system domain).
        FidSystemScope system;
        constexpr int AllocationSize = ChunkSize;
        PoTbuf* chunk = ZAMTA_NEW_TAG("PoTbuf[ AllocationSize ]", SystemNew, false) PoTbuf[AllocationSize];
        state_->chunkArrays.push_back(chunk);
        // Linking from the last element to the first makes the list hand buffers out in address
        // order.
        for (int i = AllocationSize - 1; i >= 0; --i) {
            chunk[i].next_ = state_->freeList;
            state_->freeList = &chunk[i];
        }
        ++state_->chunks;
    }
    PoTbuf* t = state_->freeList;
    state_->freeList = t->next_;
    state_->inUse.lockedAdd(1);
    if (cache.man == this && state_->freeList) {
        // The cache is empty here: the front of the free list becomes the cache.
        PoTbuf* last = state_->freeList;
        // last already stands for one buffer, so counting starts at 1. At most 16 are taken, fewer
        // when the free list ends first, and they do not count as in use.
        unsigned taken = 1;
        while (last->next_ && taken < kCacheBatch) {
            last = last->next_;
            ++taken;
        }
        cache.head = state_->freeList;
        cache.count = taken;
        cache.lock = &state_->lock;
        cache.freeList = &state_->freeList;
        state_->freeList = last->next_;
        last->next_ = nullptr;
    }
    return ready(t);
}

void PoTbufMan::deleteMe()
{
    // Cached buffers lie inside the chunks deleted below, so this thread's cache must let go of
    // them first.
    if (tTbufCache.man == this)
        EndTbufCache();
    {
        // The inner scope gives the lock back before delete state_ destroys it.
        LockHold hold(state_->lock);
        if (state_->inUse.total() != 0)
            TbufFatal("TbufMan: deleted with buffers in use");
    }
    FidSystemScope system;
    for (PoTbuf* chunk : state_->chunkArrays)
        delete[] chunk;
    delete state_;
    delete this;
}

void PoTbufMan::freeTbuf(PoTbuf* tbuf, const char* file, int line)
{
    // Recognises a second free as long as the buffer has not been handed out again, since newTbuf
    // resets head_.
    if (tbuf->head_ == kFreeIndex)
        TbufFatal("TbufMan: buffer freed twice");
    // Blocks are released before the manager's lock is taken, so freeing them does not lengthen
    // the time it is held.
    for (int i = tbuf->head_; i < tbuf->top_; ++i) {
        PiTbufBlock* b = tbuf->blocks_[i];
        tbuf->blocks_[i] = nullptr;
        b->release(file, line);
    }
    tbuf->head_ = tbuf->top_ = kFreeIndex;
    tbuf->skip_ = 0;
    TbufCache& cache = tTbufCache;
    if (cache.man == this) {
        tbuf->next_ = cache.head;
        cache.head = tbuf;
        cache.lock = &state_->lock;
        cache.freeList = &state_->freeList;
        state_->inUse.attachedAdd(-1);
        if (++cache.count > kCachedTbufs) {
            // Fifteen steps from the newest buffer reach the 16th, where the list is cut. The
            // older ones behind it go back together.
            PoTbuf* kept = tbuf;
            for (unsigned i = 1; i < kCacheBatch; ++i)
                kept = kept->next_;
            PoTbuf* first = kept->next_;
            kept->next_ = nullptr;
            cache.count = kCacheBatch;
            LockHold hold(state_->lock);
            GiveBack(first, &state_->freeList);
        }
        return;
    }
    LockHold hold(state_->lock);
    tbuf->next_ = state_->freeList;
    state_->freeList = tbuf;
    state_->inUse.lockedAdd(-1);
}

unsigned PoTbufMan::percentInUse()
{
    LockHold hold(state_->lock);
    // Measured against MaxChunks, even when setChunkLimit has set another limit. The 64-bit
    // product cannot overflow, and the result is rounded down.
    return static_cast<unsigned>(static_cast<u64>(state_->inUse.total()) * 100 / (u64{MaxChunks} * ChunkSize));
}

unsigned PoTbufMan::tbufsInUse()
{
    // Read without the lock, so other threads may change the count while the caller looks at it.
    return static_cast<unsigned>(state_->inUse.total());
}

unsigned PoTbufMan::maxTbufsInUse()
{
    return static_cast<unsigned>(state_->inUse.maximum());
}

void PoTbufMan::setChunkLimit(u32 limit)
{
    LockHold hold(state_->lock);
    // Zero restores the default. A limit below the number of existing chunks frees none of them;
    // it only stops new ones.
    state_->chunkLimit = limit == 0 ? MaxChunks : limit;
}

PoTbufMan* NewTbufMan()
{
    FidSystemScope system;
    return ZAMTA_NEW_TAG("TbufMan", SystemNew, false) PoTbufMan;
}

PoTbufMan* DefaultTbufMan()
{
    PoTbufMan* man = tTbufMan;
    if (!man) {
        // A retired manager brings its chunks and free buffers along, so it is preferred to a new
        // one.
        man = TbufRetiredManagers<PoTbufMan>::take();
        if (!man)
            man = NewTbufMan();
        // This connects the cache to the manager; without it newTbuf and freeTbuf would take the
        // lock on every call.
        tTbufCache.man = man;
        tTbufMan = man;
        tRetireTbufMan.armed = true;
    }
    return man;
}

PoTbufMan* TbufCurrentTbufManIfAny()
{
    // Unlike DefaultTbufMan this does not make a manager, so it is null on a thread that has not
    // needed one.
    return tTbufMan;
}

PoTbuf* RealNewTbuf()
{
    return DefaultTbufMan()->newTbuf();
}

PoTbuf* DebuggingNewTbuf(const char* file, int line)
{
    PoTbuf* t = DefaultTbufMan()->newTbuf();
    if (!t)
        return nullptr;
    // Set after newTbuf, which clears both fields.
    t->debugFile_ = file;
    t->debugLine_ = static_cast<u32>(line);
    if (StoreTracks())
        DebuggingNewAllocate("PoTbuf", file, line, 1, false);
    return t;
}

PiTbufBlock* TbufToTbufBlock(PoTbuf* tbuf, const char* file, int line)
{
    // The block has its own hold before the buffer goes, so deleting the buffer does not free it.
    // The buffer is deleted even when its contents are too long for one block and the result is
    // null.
    PiTbufBlock* block = tbuf->contentsAsSingleBlock(file, line);
    tbuf->deleteMe(file, line);
    return block;
}

PoTbuf* NewTbufCopyOfTbufBlock(PiTbufBlock* block, const char* file, int line)
{
    PoTbuf* t = DebuggingNewTbuf(file, line);
    if (!t)
        return nullptr;
    // The buffer gets a hold of its own and the caller keeps the one it had. When no buffer is
    // available, the count is left unchanged.
    block->hold();
    t->addTail(block);
    return t;
}

PiTbufBlock* TbufBlockFromPartOfTbuf(const PoTbuf* tbuf, u32 offset, u32 length, const char* file, int line)
{
    if (length > TbufBlockMaxSize)
        return nullptr;
    PiTbufBlock* block = NewTbufBlockAnySize(length, file, line);
    // The new block's length is length whatever copyData finds, so offset + length has to lie
    // within tbuf.
    if (length)
        tbuf->copyData(offset, block->rwData(), length);
    return block;
}
