/*
 * Manages vertex buffers in one arena that the GPU reads through the NV vertex array range, with
 * fences to tell when memory can be reused. Ordinary buffers keep a system copy in data and get an
 * arena copy in draw when bound; transient ones are written in the arena directly. Unbound buffers
 * wait on a list from oldest to newest, and when the arena is full makeRoom() takes memory back
 * from the oldest end. Two "posts" travel in that list and mark where to wait for the GPU.
 * attach() must come before any allocation, and detach() ends the arena's life.
 */
#include "Ren/VbufAllocationPolicyVAR.h"

#include "LogApi/Log.h"
#include "Ren/RenGlEntryPoints.h"
#include "ZamtaCore/ArenaStore.h"
#include "ZamtaCore/Heap.h"

#include <cstdint>
#include <cstring>

namespace {

LogFacilityHandle sLog(u"Graphics");

constexpr size_t MiB = 1024 * 1024;
// Tried from largest to smallest; the 0 ends the loop in attach(). The first entry is also the
// size of the system memory fallback.
const size_t kArenaSizes[] = {16 * MiB, 12 * MiB, 8 * MiB, 6 * MiB, 5 * MiB, 0};

// The value in the links at both ends of the list.
VbufAllocationRecord* const kEnd = reinterpret_cast<VbufAllocationRecord*>(uintptr_t{0x1122});

// Rounds up to a multiple of 64: 100 gives 128, while 64 and 0 stay as they are.
size_t RoundUp64(size_t size)
{
    return (size + 63) & ~size_t{63};
}

}  // namespace

VbufAllocationPolicyVAR::~VbufAllocationPolicyVAR()
{
    if (core_) detach();
}

// links[0] runs towards the newest record, links[1] towards the oldest.
void VbufAllocationPolicyVAR::append(VbufAllocationRecord* record)
{
    // The ends hold kEnd rather than null, because unlink() leaves null links in a record that is
    // off the list.
    record->links[0] = kEnd;
    record->links[1] = tail_ ? tail_ : kEnd;
    if (tail_)
        tail_->links[0] = record;
    else
        head_ = record;
    tail_ = record;
    ++count_;
}

void VbufAllocationPolicyVAR::insertAfter(VbufAllocationRecord* at, VbufAllocationRecord* record)
{
    // The newest record's links[0] is the kEnd marker, which must not be dereferenced, so this
    // case goes through append().
    if (at == tail_) {
        append(record);
        return;
    }
    record->links[1] = at;
    record->links[0] = at->links[0];
    at->links[0]->links[1] = record;
    at->links[0] = record;
    ++count_;
}

void VbufAllocationPolicyVAR::unlink(VbufAllocationRecord* record)
{
    // Lets bindVbuf() and freeVbuf() call this without first asking whether the record is listed;
    // count_ drops only for a real removal.
    if (!onList(record)) return;
    VbufAllocationRecord* newer = record->links[0];
    VbufAllocationRecord* older = record->links[1];
    if (newer == kEnd)
        tail_ = older == kEnd ? nullptr : older;
    else
        newer->links[1] = older;
    if (older == kEnd)
        head_ = newer == kEnd ? nullptr : newer;
    else
        older->links[0] = newer;
    record->links[0] = record->links[1] = nullptr;
    --count_;
}

void VbufAllocationPolicyVAR::attach(PixRenderCore* core)
{
    core_ = core;
    // Records stamped under an earlier arena no longer match, so their old addresses are not
    // released into the new store.
    ++generation_;
    arena_ = nullptr;
    arenaSize_ = 0;
    for (const size_t* size = kArenaSizes; *size && RenGl.wglAllocateMemoryNV; ++size) {
        arena_ = RenGl.wglAllocateMemoryNV(static_cast<GLsizei>(*size), 0.0f, 0.2f, 0.7f);
        if (arena_) {
            arenaSize_ = *size;
            break;
        }
    }
    // systemBlock_ is set only on this path, which is how detach() picks the matching free call.
    if (!arena_) {
        systemBlock_ = RenAllocAlignedBlock(kArenaSizes[0], "uchar[ bSize+FAST_MEMORY_ALLOC_ALIGN ]", __FILE__,
                                            __LINE__);
        arena_ = systemBlock_;
        arenaSize_ = kArenaSizes[0];
    }
    store_ = NewArenaStore1(arena_, arenaSize_);
    RenGl.glEnableClientState(GL_VERTEX_ARRAY_RANGE_NV);
    RenGl.glVertexArrayRangeNV(static_cast<GLsizei>(arenaSize_), arena_);
    GLuint fence = 0;
    RenGl.glGenFencesNV(1, &fence);
    postFence_ = fence;
    // A fence must have been set once before it can be waited on, so both fences are set as soon
    // as they are made.
    RenGl.glSetFenceNV(postFence_, GL_ALL_COMPLETED_NV);

    // The arena starts taken: post 1, filler 1, post 2, filler 2.
    head_ = tail_ = nullptr;
    count_ = 0;
    // The fillers hold the arena in two halves, so the first allocations already go through
    // makeRoom() and its posts. Subtracting gives the second filler the odd byte, if any. A filler
    // whose allocation failed has a null draw and is skipped there.
    for (int i = 0; i < 2; ++i) {
        posts_[i] = VbufAllocationRecord{};
        fillers_[i] = VbufAllocationRecord{};
        append(&posts_[i]);
        const size_t half = i == 0 ? arenaSize_ / 2 : arenaSize_ - arenaSize_ / 2;
        fillers_[i].draw = store_->alloc(half);
        fillers_[i].frameStamp = generation_;
        append(&fillers_[i]);
    }
    fence = 0;
    RenGl.glGenFencesNV(1, &fence);
    releaseFence_ = fence;
    RenGl.glSetFenceNV(releaseFence_, GL_ALL_COMPLETED_NV);
    deferredCount_ = 0;
    deferred_ = new (AllocTag{__FILE__, __LINE__, "void*[ DeferredReleasesMax ]", SystemNew, false})
        void*[DeferredReleasesMax];
}

void VbufAllocationPolicyVAR::detach()
{
    // A second detach finds both pointers null and does nothing.
    if (!core_ && !store_) return;
    while (head_) unlink(head_);
    RenGl.glDisableClientState(GL_VERTEX_ARRAY_RANGE_NV);
    GLuint fence = postFence_;
    RenGl.glDeleteFencesNV(1, &fence);
    // Releases still pending are dropped without being run, since the whole arena goes away with
    // them.
    delete[] deferred_;
    deferred_ = nullptr;
    deferredCount_ = 0;
    fence = releaseFence_;
    RenGl.glDeleteFencesNV(1, &fence);
    if (systemBlock_)
        RenFreeAlignedBlock(systemBlock_);
    else if (arena_ && RenGl.wglFreeMemoryNV)
        RenGl.wglFreeMemoryNV(arena_);
    if (store_) store_->deleteMe();
    // freeVbuf() and allocate() test this for null, so a record that outlives the arena can still
    // be freed.
    store_ = nullptr;
    core_ = nullptr;
    arena_ = nullptr;
    arenaSize_ = 0;
    systemBlock_ = nullptr;
}

void VbufAllocationPolicyVAR::reactivate()
{
    // Sets the vertex array range state again for the current arena, or turns it off when none is
    // attached.
    if (core_) {
        RenGl.glEnableClientState(GL_VERTEX_ARRAY_RANGE_NV);
        RenGl.glVertexArrayRangeNV(static_cast<GLsizei>(arenaSize_), arena_);
    } else {
        RenGl.glDisableClientState(GL_VERTEX_ARRAY_RANGE_NV);
    }
}

void VbufAllocationPolicyVAR::waitForFence(unsigned fence)
{
    // Pbuffers are framebuffer objects of the window's context: no context to switch.
    RenGl.glFinishFenceNV(fence);
    // Set again at once, so the next wait covers the commands issued up to this point.
    RenGl.glSetFenceNV(fence, GL_ALL_COMPLETED_NV);
}

void VbufAllocationPolicyVAR::runDeferredReleases()
{
    if (deferredCount_ == 0) return;
    // The GPU may still be reading the deferred blocks, so none goes back to the store before the
    // fence has passed.
    waitForFence(releaseFence_);
    // At most 128 go per call, the oldest first: of 200 pending, 128 are released and the other 72
    // move to the front.
    const int released = deferredCount_ < 128 ? deferredCount_ : 128;
    for (int i = 0; i < released; ++i) store_->release(deferred_[i]);
    std::memmove(deferred_, deferred_ + released, static_cast<size_t>(deferredCount_ - released) * sizeof(void*));
    deferredCount_ -= released;
}

void VbufAllocationPolicyVAR::deferRelease(void* memory)
{
    // A full queue is run first, which frees at least one place. The queue exists only while
    // attached.
    if (deferredCount_ == DeferredReleasesMax) runDeferredReleases();
    deferred_[deferredCount_++] = memory;
}

// Releases the arena memory of the oldest unbound buffer, one block per successful call. Returns
// false once nothing but the posts is listed, which means that the rest of the arena is bound or
// reserved.
bool VbufAllocationPolicyVAR::makeRoom()
{
    bool firstPost = true;
    for (;;) {
        if (count_ < 3) {
            // Only the posts are left: what is bound and reserved exceeds the arena.
            ZLOG(sLog, 2, u"VbufAllocationPolicyVAR: arena size 0x%lx bytes\n", static_cast<unsigned long long>(arenaSize_));
            ZLOG(sLog, 2, u"Wooah! We're trying to commit more simultaneous outstanding Vbuf memory than there is!\n");
            return false;
        }
        VbufAllocationRecord* oldest = head_;
        unlink(oldest);
        // A post at the oldest end means the records behind it are next to be reclaimed, so the
        // GPU is waited for before any of them is taken.
        if (oldest == &posts_[0] || oldest == &posts_[1]) {
            runDeferredReleases();
            waitForFence(postFence_);
            // The first post met in a call, or any post in a short list, goes to the newest end.
            // Otherwise it goes near the middle, which spaces the two posts out: with count_ 10
            // the walk takes five steps and the post lands after the sixth record.
            if (firstPost || count_ <= 5) {
                append(oldest);
            } else {
                VbufAllocationRecord* at = head_;
                for (int i = 0; i < count_ / 2 && at->links[0] != kEnd; ++i) at = at->links[0];
                insertAfter(at, oldest);
            }
            firstPost = false;
            continue;
        }
        void* memory = oldest->draw;
        // The buffer loses its arena copy here; an ordinary one is copied in again from data at
        // its next bind.
        oldest->draw = nullptr;
        if (oldest->frameStamp == generation_ && memory) {
            store_->release(memory);
            return true;
        }
    }
}

// Retries after each reclaimed block, because one block may be too small or not adjacent to other
// free memory. It ends because each successful makeRoom() shortens the list.
void* VbufAllocationPolicyVAR::allocate(size_t bytes)
{
    if (!store_ || bytes == 0) return nullptr;
    for (;;) {
        if (void* memory = store_->alloc(bytes)) return memory;
        if (!makeRoom()) return nullptr;
    }
}

void VbufAllocationPolicyVAR::allocRewritable(Vbuf* vbuf, size_t size, VbufAllocationRecord* record)
{
    allocUpdatable(vbuf, nullptr, size, record, __FILE__, __LINE__);
}

void VbufAllocationPolicyVAR::allocUpdatable(Vbuf*, PixRenBufAllocator* allocator, size_t size,
                                             VbufAllocationRecord* record, const char* file, int line)
{
    if (allocator) {
        record->data = allocator->allocate(size + 4, "Vbuf", file, line, 0);
        // raw records only blocks allocated by this class, so freeVbuf() does not hand it memory
        // that came from the allocator.
        record->raw = nullptr;
        return;
    }
    // bindVbuf() copies a length rounded up to 64, so the block is rounded too: a size of 100
    // gives 128 bytes, and the copy reads 128.
    record->data = RenAllocAlignedBlock(RoundUp64(size + 4), "uchar[ bSize+FAST_MEMORY_ALLOC_ALIGN ]", file, line);
    record->raw = record->data;
}

void VbufAllocationPolicyVAR::commitRange(size_t oldSize, size_t newSize, VbufAllocationRecord* record)
{
    // Only growth matters: the arena block was sized for the old length, so it is given up and the
    // next bind takes a larger one. Unlinking first keeps makeRoom() from releasing the same block
    // again.
    if (record->transient || !holdsArena(record) || newSize <= oldSize) return;
    unlink(record);
    deferRelease(record->draw);
    record->draw = nullptr;
}

void VbufAllocationPolicyVAR::freeVbuf(VbufAllocationRecord* record)
{
    unlink(record);
    RenFreeAlignedBlock(record->raw);
    if (store_) {
        // A transient record holds this frame's memory in data and last frame's in draw. After a
        // bind both name the same block, so just one of them is released.
        void* arenaMemory = record->transient ? (record->data ? record->data : record->draw) : record->draw;
        if (arenaMemory && record->frameStamp == generation_) store_->release(arenaMemory);
    }
    RenClearRecordButLinks(record);
}

void VbufAllocationPolicyVAR::reserveTransient(Vbuf*, int count, int vertexSize, int, int, int,
                                               VbufAllocationRecord* record)
{
    // A negative count is taken as 0, for which allocate() returns null.
    const size_t bytes = RoundUp64(static_cast<size_t>(count < 0 ? 0 : count) * static_cast<size_t>(vertexSize));
    if (record->data && record->frameStamp == generation_) {
        // Reserved again in this frame: keep the memory when it holds the request.
        if (bytes <= record->bytes) return;
        deferRelease(record->data);
        record->data = nullptr;
    }
    if (holdsArena(record) && onList(record)) {
        // Last frame's memory, reused when it holds the request.
        unlink(record);
        // bytes stays at the block's full capacity on reuse: a block of 4096 serves a request for
        // 3000, rounded to 3008, and can still serve 4096 later.
        if (bytes <= record->bytes) {
            record->data = record->draw;
            record->draw = nullptr;
            return;
        }
        deferRelease(record->draw);
        record->draw = nullptr;
    }
    record->draw = nullptr;
    record->data = allocate(bytes);
    record->bytes = record->data ? static_cast<u32>(bytes) : 0;
    record->frameStamp = generation_;
}

void VbufAllocationPolicyVAR::endTransientFrame(VbufAllocationRecord* record)
{
    // draw is set only if the buffer was bound, so the GPU may be using it and it joins the list
    // to be reused or reclaimed. Memory reserved but never bound goes straight back to the store.
    if (record->draw && record->frameStamp == generation_) {
        append(record);
    } else if (record->data && record->frameStamp == generation_ && store_) {
        store_->release(record->data);
    }
    record->data = nullptr;
}

bool VbufAllocationPolicyVAR::bindVbuf(int count, int vertexSize, VbufAllocationRecord* record)
{
    // The data was written in the arena, so there is nothing to copy. Without memory the bind
    // succeeds only for a count of 0.
    if (record->transient) {
        record->draw = record->data;
        return record->data != nullptr || count == 0;
    }
    // Off the list while bound, so the makeRoom() calls made by allocate() cannot take this
    // buffer's memory.
    unlink(record);
    const size_t bytes = RoundUp64(static_cast<size_t>(count) * static_cast<size_t>(vertexSize));
    if (bytes == 0) return true;
    if (holdsArena(record)) {
        // An arena copy that is still held is refreshed only when the system copy has changed.
        if (record->dirty) {
            std::memcpy(record->draw, record->data, bytes);
            record->dirty = 0;
        }
        return true;
    }
    void* memory = allocate(bytes);
    if (!memory) return false;
    record->dirty = 0;
    record->frameStamp = generation_;
    record->draw = memory;
    std::memcpy(memory, record->data, bytes);
    return true;
}

void VbufAllocationPolicyVAR::unbindVbuf(VbufAllocationRecord* record)
{
    // Returns as the newest record, so the buffers unused for longest are reclaimed first.
    // Transient ones wait for endTransientFrame().
    if (!record->transient && holdsArena(record)) append(record);
}
