/*
 * Implements vertex buffers, index buffers and the bundles that group them, on top of an
 * allocation policy that supplies and frees the storage. Updates are bracketed: the begin call
 * marks the buffer locked and returns a pointer, the end call lets the policy finish and unlocks.
 * Releasing hands an object to the shared RenBufferLists, and RenFlushReleasedBuffers() destroys
 * what those lists hold. Transient vertex buffers are reserved and submitted for a frame, and the
 * same flush ends that frame for them.
 */
#include "Ren/RenVbuf.h"

#include "LogApi/Log.h"
#include "Ren/RenBufferLists.h"
#include "ZamtaCore/Heap.h"

#include <cstdint>
#include <cstring>

namespace {

LogFacilityHandle sLog(u"Graphics");

size_t RoundUp64(size_t size)
{
    // The mask needs a power-of-two alignment. With 64, size 100 gives (100 + 63) & ~63 = 128, and
    // 128 stays 128.
    return (size + FAST_MEMORY_ALLOC_ALIGN - 1) & ~(FAST_MEMORY_ALLOC_ALIGN - 1);
}

u8* Align64(u8* address)
{
    const uintptr_t value = reinterpret_cast<uintptr_t>(address);
    return address + (RoundUp64(value) - value);
}

void DropRegistration(void** handle)
{
    // The handle is cleared after removal, so a repeated call does nothing.
    if (*handle) {
        DefaultFidTerminationNotifier()->removeNotify(*handle);
        *handle = nullptr;
    }
}

}  // namespace

// --- Blocks ---------------------------------------------------------------------------------

void* RenAllocAlignedBlock(size_t size, const char* typeName, const char* file, int line)
{
    // The extra space covers the largest shift plus one pointer, which keeps the raw address just
    // below the aligned block. With alignment 64 and 8-byte pointers, raw 0x1010 gives aligned
    // 0x1040 and the saved pointer at 0x1038.
    u8* raw = new (AllocTag{file, line, typeName, SystemNew, false}) u8[size + FAST_MEMORY_ALLOC_ALIGN + sizeof(void*)];
    u8* aligned = Align64(raw + sizeof(void*));
    std::memcpy(aligned - sizeof(void*), &raw, sizeof raw);
    return aligned;
}

void RenFreeAlignedBlock(void* aligned)
{
    if (!aligned) return;
    u8* raw = nullptr;
    // Reads back the address stored by RenAllocAlignedBlock(); a pointer from any other source has
    // no such value in front of it.
    std::memcpy(&raw, static_cast<u8*>(aligned) - sizeof(void*), sizeof raw);
    delete[] raw;
}

// --- Shared index operations ----------------------------------------------------------------

void VbufAllocationPolicy::initIbufRecord(Ibuf* ibuf)
{
    // A plain reset that frees nothing: a record still holding an index array would lose it, which
    // is why Ibuf::destroy() calls freeIbuf() first.
    ibuf->links_[0] = ibuf->links_[1] = nullptr;
    ibuf->fidHandle_ = nullptr;
    ibuf->useCount_ = 0;
    ibuf->spare_ = 0;
    ibuf->locked_ = 0;
    ibuf->dirty_ = 0;
    ibuf->maxIndexes_ = 0;
    ibuf->indexes_ = nullptr;
    ibuf->primitiveType_ = RenPrimitiveNone;
    ibuf->numIndexes_ = 0;
    // This range stands until endIbufUpdate() measures the real one.
    ibuf->highestIndex_ = 32767;
    ibuf->lowestIndex_ = 0;
    ibuf->refiller_ = nullptr;
    ibuf->cookie_ = 0xFFFFFFFF;
    ibuf->pendingNext_ = nullptr;
    ibuf->policy_ = this;
    ibuf->deviceBuffer_ = nullptr;
}

void VbufAllocationPolicy::initIbuf(Ibuf* ibuf, int maxIndexes, PixRenBufAllocator* allocator, const char* file,
                                    int line)
{
    ibuf->maxIndexes_ = static_cast<u32>(maxIndexes);
    // One index beyond the capacity is reserved for the sentinel: 6 indexes take 2 * 6 + 2 = 14
    // bytes, with the sentinel at position 6.
    const size_t bytes = 2 * static_cast<size_t>(maxIndexes) + 2;
    if (allocator)
        ibuf->indexes_ = static_cast<RenVertexIndex*>(allocator->allocate(bytes, "Ibuf", file, line, 0));
    else
        ibuf->indexes_ = new (AllocTag{file, line, "RenVertexIndex[ maxIndexes+1 ]", SystemNew, false})
            RenVertexIndex[static_cast<size_t>(maxIndexes) + 1];
    ibuf->indexes_[maxIndexes] = IndexSentinel;
}

void VbufAllocationPolicy::freeIbuf(Ibuf* ibuf)
{
    delete[] ibuf->indexes_;
    ibuf->indexes_ = nullptr;
}

void VbufAllocationPolicy::beginIbufUpdate(Ibuf* ibuf)
{
    ibuf->dirty_ = 1;
}

void VbufAllocationPolicy::endIbufUpdate(Ibuf* ibuf)
{
    u16 lowest = 0, highest = 0;
    if (ibuf->numIndexes_ > 0) {
        lowest = 0xFFFF;
        // Only the first numIndexes_ entries are scanned, so the count must be set before the
        // update ends. Indexes 5, 2, 9 give lowest 2 and highest 9; an empty buffer gives 0 and 0.
        for (u32 i = 0; i < ibuf->numIndexes_; ++i) {
            const u16 index = ibuf->indexes_[i];
            if (index < lowest) lowest = index;
            if (index > highest) highest = index;
        }
    }
    ibuf->lowestIndex_ = lowest;
    ibuf->highestIndex_ = highest;
}

void VbufAllocationPolicy::bindIbuf(Ibuf* ibuf)
{
    ibuf->dirty_ = 0;
}

// --- System memory --------------------------------------------------------------------------

namespace {

void SysMemAlignedBlock(size_t size, VbufAllocationRecord* record, const char* file, int line)
{
    // Four bytes are added to the request before rounding. With alignment 64, size 100 becomes
    // 104, then 128, plus 64 for the shift: 192 bytes.
    u8* raw = new (AllocTag{file, line, "uchar[ bSize+FAST_MEMORY_ALLOC_ALIGN ]", SystemNew, false})
        u8[RoundUp64(size + 4) + FAST_MEMORY_ALLOC_ALIGN];
    // raw is what delete[] needs later, data is the aligned address to use; the two may differ.
    record->raw = raw;
    record->data = Align64(raw);
}

}  // namespace

void RenClearRecordButLinks(VbufAllocationRecord* record)
{
    // Assigning a fresh record would wipe the links, so they are carried across.
    VbufAllocationRecord* links[2] = {record->links[0], record->links[1]};
    *record = VbufAllocationRecord{};
    record->links[0] = links[0];
    record->links[1] = links[1];
}

void VbufAllocationPolicySysMem::allocRewritable(Vbuf*, size_t size, VbufAllocationRecord* record)
{
    SysMemAlignedBlock(size, record, __FILE__, __LINE__);
}

void VbufAllocationPolicySysMem::allocUpdatable(Vbuf*, PixRenBufAllocator* allocator, size_t size,
                                                VbufAllocationRecord* record, const char* file, int line)
{
    if (allocator) {
        record->data = allocator->allocate(size + 4, "Vbuf", file, line, 0);
        // A null raw makes the delete[] in freeVbuf() do nothing, so memory from the allocator is
        // not freed there.
        record->raw = nullptr;
        return;
    }
    SysMemAlignedBlock(size, record, file, line);
}

void VbufAllocationPolicySysMem::allocTransient(Vbuf*, size_t, VbufAllocationRecord* record)
{
    // No storage yet: zero bytes makes the first non-empty reserveTransient() allocate.
    record->bytes = 0;
    record->transient = 1;
}

void VbufAllocationPolicySysMem::reserveTransient(Vbuf*, int count, int vertexSize, int, int, int,
                                                  VbufAllocationRecord* record)
{
    const size_t needed = static_cast<size_t>(count < 0 ? 0 : count) * static_cast<size_t>(vertexSize);
    // Staging only grows, and old contents are not carried over. With 32-byte vertices, 10 take
    // 320 bytes; a later request for 4 needs 128 and reuses the block.
    if (needed > record->bytes) {
        RenFreeAlignedBlock(record->staging);
        record->staging = RenAllocAlignedBlock(needed, "uchar[ bSize+FAST_MEMORY_ALLOC_ALIGN ]", __FILE__, __LINE__);
        record->bytes = static_cast<u32>(needed);
    }
    record->data = record->staging;
}

void VbufAllocationPolicySysMem::freeVbuf(VbufAllocationRecord* record)
{
    // The two kinds need different frees: staging has its raw address saved in front of it, while
    // raw is itself the start of the array.
    if (record->transient)
        RenFreeAlignedBlock(record->staging);
    else
        delete[] static_cast<u8*>(record->raw);
    RenClearRecordButLinks(record);
}

// --- Vertex buffers -------------------------------------------------------------------------

void Vbuf::release()
{
    // Dropped at once, so a restore between release and destruction does not call the refiller.
    refiller_ = nullptr;
    RenBufferLists::release(this, &RenBufferLists::get().vbufs);
}

void Vbuf::destroy()
{
    DropRegistration(&fidHandle_);
    policy_->freeVbuf(&record_);
    // Fetched beforehand, since no member may be touched after the destructor. The object lives in
    // a pool block, so it is destroyed explicitly and the block returned instead of using delete.
    RenBufferLists& lists = RenBufferLists::get();
    this->~Vbuf();
    lists.vbufPool.deleteBlock(this);
}

void Vbuf::setNumVertices(int count)
{
    if (count < 0) count = 0;
    if (count > capacity_) {
        ZLOG(sLog, 2, u"Vbuf::setNumVertices(%d) is above the capacity %d; clamped\n", count,
             static_cast<int>(capacity_));
        count = capacity_;
    }
    // The policy gets the old and new sizes in bytes, so this must run before numVertices_
    // changes. Going from 10 to 15 vertices of 32 bytes passes 320 and 480.
    policy_->commitRange(static_cast<size_t>(vertexSize_) * numVertices_, static_cast<size_t>(vertexSize_) * count,
                         &record_);
    numVertices_ = static_cast<u32>(count);
}

void* Vbuf::beginUpdate()
{
    locked_ = 1;
    policy_->beginUpdate(&record_);
    // Read after the policy call, which receives the record and may change it.
    return record_.data;
}

void Vbuf::endUpdate()
{
    policy_->endUpdate(&record_);
    locked_ = 0;
}

void* Vbuf::beginRewrite()
{
    locked_ = 1;
    policy_->beginRewrite(&record_);
    return record_.data;
}

void* Vbuf::reserve(int count, int hint1, int hint2, int hint3)
{
    if (count < 0) count = 0;
    // The policy may move the storage, so a pointer from an earlier reserve() must not be used
    // after this.
    policy_->reserveTransient(this, count, vertexSize_, hint1, hint2, hint3, &record_);
    numVertices_ = static_cast<u32>(count);
    return record_.data;
}

void Vbuf::submit(int, int)
{
    RenBufferLists& lists = RenBufferLists::get();
    // A buffer enters the frame's list once; RenFlushReleasedBuffers() clears the flag. When the
    // list is full the call has no effect.
    if (submitted_ || lists.transientCount >= RenMaxTransientsPerFrame) return;
    lists.transients[lists.transientCount++] = this;
    submitted_ = 1;
}

void Vbuf::fidTerminated(unsigned, void*)
{
    RenBufferLists::releaseForDeadDomain(this);
}

void Vbuf::restore(int)
{
    const size_t size = static_cast<size_t>(vertexSize_) * numVertices_;
    // Runs first so that record_ is up to date for the refill and the zero fill.
    policy_->restoreVbuf(this, size, &record_);
    bool refilled = false;
    if (refiller_) {
        // Local copies keep the target and cookie steady if the refill changes this buffer. A
        // refiller whose guarded call fails is dropped and not asked again.
        PixRenBufRefiller* refiller = refiller_;
        const u32 cookie = cookie_;
        refilled = FidGuardedCall(refiller, [&] { refiller->refill(cookie); });
        if (!refilled) refiller_ = nullptr;
    }
    if (!refilled && record_.data && numVertices_ <= 32767) std::memset(record_.data, 0, size);
}

// --- Index buffers --------------------------------------------------------------------------

void Ibuf::release()
{
    refiller_ = nullptr;
    RenBufferLists::release(this, &RenBufferLists::get().ibufs);
}

void Ibuf::destroy()
{
    DropRegistration(&fidHandle_);
    VbufAllocationPolicy* policy = policy_;
    // Freeing must precede the reset, which sets indexes_ to null.
    policy->freeIbuf(this);
    policy->initIbufRecord(this);
    RenBufferLists& lists = RenBufferLists::get();
    this->~Ibuf();
    lists.ibufPool.deleteBlock(this);
}

void Ibuf::checkSentinel(const WChar* message)
{
    // Finds writes past the end after the fact: with capacity 6, a seventh index overwrites
    // position 6. It only logs and does not restore the sentinel.
    if (indexes_[maxIndexes_] != IndexSentinel) ZLOG(sLog, 2, message, static_cast<int>(maxIndexes_));
}

RenVertexIndex* Ibuf::beginUpdate()
{
    locked_ = 1;
    // Checking here shows damage done since the last update; the check in endUpdate() shows damage
    // done during this one.
    checkSentinel(u"Ibuf::beginUpdate() problem found (maxIndexes_ = %d)\n");
    policy_->beginIbufUpdate(this);
    return indexes_;
}

void Ibuf::endUpdate()
{
    checkSentinel(u"Ibuf::endUpdate() problem found (maxIndexes_ = %d)\n");
    policy_->endIbufUpdate(this);
    locked_ = 0;
}

// Takes the same steps as beginUpdate() and leaves the old indexes in place; only the log text
// differs.
RenVertexIndex* Ibuf::beginRewrite()
{
    locked_ = 1;
    checkSentinel(u"Ibuf::beginRewrite() problem found (maxIndexes_ = %d)\n");
    policy_->beginIbufUpdate(this);
    return indexes_;
}

void Ibuf::endRewrite()
{
    checkSentinel(u"Ibuf::endRewrite() problem found (maxIndexes_ = %d)\n");
    policy_->endIbufUpdate(this);
    locked_ = 0;
}

void Ibuf::setNumIndexes(int count)
{
    // Must precede the cast below: -1 as unsigned would be 4294967295 and end up clamped to the
    // capacity instead of 0.
    if (count < 0) count = 0;
    if (static_cast<u32>(count) > maxIndexes_) {
        ZLOG(sLog, 2, u"Ibuf::setNumIndexes(%d) is above maxIndexes_ %d; clamped\n", count,
             static_cast<int>(maxIndexes_));
        count = static_cast<int>(maxIndexes_);
    }
    numIndexes_ = static_cast<u32>(count);
}

void Ibuf::fidTerminated(unsigned, void*)
{
    RenBufferLists::releaseForDeadDomain(this);
}

// --- Bundles --------------------------------------------------------------------------------

void Bbuf::release()
{
    RenBufferLists::release(this, &RenBufferLists::get().bbufs);
}

void Bbuf::destroy()
{
    FidInnerScope scope(this);
    // A copy's buffers belong to the bundle alone: they go with it.
    Vbuf* copiedVbufs[RenBbufListEntries] = {};
    Ibuf* copiedIbufs[RenBbufListEntries] = {};
    // Clearing the lists erases the pointers, so they are saved first. It also lowers the use
    // counts before the buffers are released below.
    if (madeByCopy_) {
        for (int i = 0; i < vbufCount_; ++i) copiedVbufs[i] = vbufs_[i];
        for (int i = 0; i < ibufCount_; ++i) copiedIbufs[i] = ibufs_[i];
    }
    madeByCopy_ = 0;
    DropRegistration(&fidHandle_);
    clearVbufs();
    clearIbufs();
    for (Vbuf* vbuf : copiedVbufs)
        if (vbuf) vbuf->release();
    for (Ibuf* ibuf : copiedIbufs)
        if (ibuf) ibuf->release();
    delete this;
}

PixRenVbuf* Bbuf::findVbuf(u32 formatMask)
{
    // One shared bit is enough, and the earliest match wins: mask 0x6 finds format 0x4. A zero
    // mask finds nothing.
    for (int i = 0; i < vbufCount_; ++i)
        if (vbufs_[i]->format_ & formatMask) return vbufs_[i];
    return nullptr;
}

void Bbuf::recomputeTransient()
{
    // The whole list is scanned again because removing one transient buffer may leave another.
    hasTransient_ = 0;
    for (int i = 0; i < vbufCount_; ++i)
        if (vbufs_[i]->record_.transient) hasTransient_ = 1;
}

void Bbuf::addVbuf(PixRenVbuf* handle)
{
    if (!handle) return;
    if (vbufCount_ == RenBbufListEntries) {
        ZLOG(sLog, 2, u"Bbuf::addVbuf() refused: the bundle already holds %d vertex buffers\n", vbufCount_);
        return;
    }
    Vbuf* vbuf = Vbuf::from(handle);
    vbufs_[vbufCount_++] = vbuf;
    combinedFormat_ |= vbuf->format_;
    // Counted per entry, so a buffer added twice is counted twice.
    ++vbuf->useCount_;
    recomputeTransient();
}

void Bbuf::removeVbuf(PixRenVbuf* handle)
{
    Vbuf* vbuf = Vbuf::from(handle);
    for (int i = 0; i < vbufCount_; ++i) {
        if (vbufs_[i] != vbuf) continue;
        // Closes the gap and keeps the order: removing B from A, B, C leaves A, C. Only the first
        // matching entry goes.
        for (int j = i + 1; j < vbufCount_; ++j) vbufs_[j - 1] = vbufs_[j];
        vbufs_[--vbufCount_] = nullptr;
        --vbuf->useCount_;
        combinedFormat_ &= ~vbuf->format_;
        recomputeTransient();
        return;
    }
}

void Bbuf::clearVbufs()
{
    for (int i = 0; i < vbufCount_; ++i) {
        // Gives back the use taken by addVbuf(); the buffer itself is not released.
        --vbufs_[i]->useCount_;
        vbufs_[i] = nullptr;
    }
    vbufCount_ = 0;
    combinedFormat_ = 0;
    hasTransient_ = 0;
}

void Bbuf::addIbuf(PixRenIbuf* handle)
{
    if (!handle) return;
    // A refused buffer leaves both the list and its use count unchanged.
    if (ibufCount_ == RenBbufListEntries) {
        ZLOG(sLog, 2, u"Bbuf::addIbuf() refused: the bundle already holds %d index buffers\n", ibufCount_);
        return;
    }
    Ibuf* ibuf = Ibuf::from(handle);
    ibufs_[ibufCount_++] = ibuf;
    ++ibuf->useCount_;
}

void Bbuf::removeIbuf(PixRenIbuf* handle)
{
    Ibuf* ibuf = Ibuf::from(handle);
    // A handle that is not in the list changes nothing; otherwise the later entries move down as
    // in removeVbuf().
    for (int i = 0; i < ibufCount_; ++i) {
        if (ibufs_[i] != ibuf) continue;
        for (int j = i + 1; j < ibufCount_; ++j) ibufs_[j - 1] = ibufs_[j];
        ibufs_[--ibufCount_] = nullptr;
        --ibuf->useCount_;
        return;
    }
}

void Bbuf::clearIbufs()
{
    for (int i = 0; i < ibufCount_; ++i) {
        --ibufs_[i]->useCount_;
        ibufs_[i] = nullptr;
    }
    ibufCount_ = 0;
}

void Bbuf::fidTerminated(unsigned, void*)
{
    RenBufferLists::releaseForDeadDomain(this);
}

// --- End of frame ---------------------------------------------------------------------------

RenBufferLists& RenBufferLists::get()
{
    // Built once, on first use. The static holds only a pointer, so no destructor runs at exit and
    // late releases still find the lists.
    static RenBufferLists* lists = [] {
        FidSystemScope system;
        return ZAMTA_NEW_LEAKY(RenBufferLists);
    }();
    return *lists;
}

RenBufferLists::RenBufferLists()
{
    // The block size must match the object, since destroy() hands the memory of each Vbuf and Ibuf
    // back to these pools.
    vbufPool.setBlockSize(sizeof(Vbuf));
    vbufPool.setBlockName(Name(u"Vbuf"));
    ibufPool.setBlockSize(sizeof(Ibuf));
    ibufPool.setBlockName(Name(u"Ibuf"));
}

void RenFlushReleasedBuffers()
{
    RenBufferLists& lists = RenBufferLists::get();
    // Done before any destruction: a buffer can be both submitted and released, and destroying it
    // first would leave a dangling pointer in transients.
    for (int i = 0; i < lists.transientCount; ++i) {
        Vbuf* vbuf = lists.transients[i];
        vbuf->submitted_ = 0;
        vbuf->policy_->endTransientFrame(&vbuf->record_);
    }
    lists.transientCount = 0;
    lists.flushing = true;
    // Bundles go first because Bbuf::destroy() lowers the use counts of its buffers, which must
    // still exist then.
    RenBufferLists::destroyAll(&lists.bbufs);
    RenBufferLists::destroyAll(&lists.vbufs);
    RenBufferLists::destroyAll(&lists.ibufs);
    lists.flushing = false;
}

int RenPendingReleaseCount()
{
    RenBufferLists& lists = RenBufferLists::get();
    // Counts the objects on the three release lists; submitted transients are not included.
    return RenBufferLists::count(lists.bbufs) + RenBufferLists::count(lists.vbufs) + RenBufferLists::count(lists.ibufs);
}
