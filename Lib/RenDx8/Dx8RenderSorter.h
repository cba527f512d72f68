// The Direct3D 8 core's render sorter: the sorted and overlay lists and the frame arena as in the
// OpenGL core, and a grouped list that keeps draws of one vertex layout together (lighting, the
// first and second vertex buffers' formats), within a layout those of one vertex buffer, and within
// those orders by texture.
#pragma once

#include "Ren/GlRenderSorter.h"
#include "Ren/PixRenderCore.h"

class Dx8RenderSorter final : public PixRenderSorter
{
public:
    Dx8RenderSorter() { reset(); }

    void attach(PixRenderSystem*, PixRenderCore*) override {}
    void addSorted(RenOp* op) override { lists_.addSorted(op); }
    void addOverlay(RenOp* op) override { lists_.addOverlay(op); }
    void addGrouped(RenOp* op) override;
    void* allocate(u32 bytes) override { return lists_.allocate(bytes); }
    void reset() override;
    // Logs when this frame's requested bytes rise above the high-water level.
    void trackHighWater() override;
    // Buckets 0 to 63 in order; each vertex buffer's chain is put in front of the result, so the
    // chains come out in reverse order with each chain's own order kept.
    RenOp* groupedOps() override;
    RenOp* sortedOps() override { return lists_.sortedOps(); }
    RenOp* overlayOps() override { return lists_.overlayOps(); }

    // Lit (op flag 0x10) in bit 31, the first vertex buffer's format, the second's shifted left by
    // 15; 0x29 for the first when the op has no bundle.
    static u32 keyOf(const RenOp* op);
    static int bucketOf(u32 key) { return static_cast<int>((key ^ key >> 8 ^ key >> 16) & 63); }
    u32 highWater() const { return highWater_; }

private:
    struct VbufEntry
    {
        const void* vbuf;
        RenOp* first;
        int count;
        VbufEntry* next;
    };
    struct KeyEntry
    {
        u32 key;
        VbufEntry* vbufs;
        KeyEntry* next;
    };

    GlRenderSorter lists_;
    KeyEntry* buckets_[64];
    u32 highWater_ = 0;
};
