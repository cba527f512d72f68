// Vertex data copied into one arena of driver memory declared as a vertex array range, recycled in
// least-recently-used order under fences. Two fence posts travel through the list of records that
// hold arena memory: memory is reused only after its record has passed a post whose fence has
// completed, and released memory the card may still read waits for the release fence.
#pragma once

#include "Ren/RenVbuf.h"

class PoxArenaStore;

class VbufAllocationPolicyVAR final : public VbufAllocationPolicy
{
public:
    static constexpr int DeferredReleasesMax = 256;

    ~VbufAllocationPolicyVAR() override;

    void attach(PixRenderCore* core) override;
    void detach() override;
    void reactivate() override;
    void allocRewritable(Vbuf* vbuf, size_t size, VbufAllocationRecord* record) override;
    void allocUpdatable(Vbuf* vbuf, PixRenBufAllocator* allocator, size_t size, VbufAllocationRecord* record,
                        const char* file, int line) override;
    void allocTransient(Vbuf*, size_t, VbufAllocationRecord* record) override { record->transient = 1; }
    void restoreVbuf(Vbuf*, size_t, VbufAllocationRecord*) override {}
    void commitRange(size_t oldSize, size_t newSize, VbufAllocationRecord* record) override;
    void freeVbuf(VbufAllocationRecord* record) override;
    void beginRewrite(VbufAllocationRecord* record) override { record->dirty = 1; }
    void reserveTransient(Vbuf* vbuf, int count, int vertexSize, int hint1, int hint2, int hint3,
                          VbufAllocationRecord* record) override;
    void endTransientFrame(VbufAllocationRecord* record) override;
    // False when the arena cannot make room: the draw is skipped this frame.
    bool bindVbuf(int count, int vertexSize, VbufAllocationRecord* record) override;
    void unbindVbuf(VbufAllocationRecord* record) override;
    void beginUpdate(VbufAllocationRecord* record) override { record->dirty = 1; }
    void endUpdate(VbufAllocationRecord*) override {}

    size_t arenaSize() const { return arenaSize_; }
    void* arena() const { return arena_; }
    bool arenaFromSystemMemory() const { return systemBlock_ != nullptr; }
    u16 generation() const { return generation_; }
    int listCount() const { return count_; }
    int deferredCount() const { return deferredCount_; }

private:
    bool holdsArena(const VbufAllocationRecord* record) const
    {
        return record->draw && record->frameStamp == generation_;
    }
    bool onList(const VbufAllocationRecord* record) const { return record->links[0] != nullptr; }
    void append(VbufAllocationRecord* record);
    void insertAfter(VbufAllocationRecord* at, VbufAllocationRecord* record);
    void unlink(VbufAllocationRecord* record);
    // Arena memory of bytes, making room as needed; null when none can be made.
    void* allocate(size_t bytes);
    bool makeRoom();
    void waitForFence(unsigned fence);
    void deferRelease(void* memory);
    void runDeferredReleases();

    PixRenderCore* core_ = nullptr;
    void* arena_ = nullptr;
    size_t arenaSize_ = 0;
    void* systemBlock_ = nullptr;
    PoxArenaStore* store_ = nullptr;
    u16 generation_ = 0;
    VbufAllocationRecord* head_ = nullptr;
    VbufAllocationRecord* tail_ = nullptr;
    int count_ = 0;
    VbufAllocationRecord posts_[2] = {};
    VbufAllocationRecord fillers_[2] = {};
    unsigned postFence_ = 0;
    unsigned releaseFence_ = 0;
    int deferredCount_ = 0;
    void** deferred_ = nullptr;
};
