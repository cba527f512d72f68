// Vertex and index data of the Direct3D 8 core: kept in system memory where callers write it and
// copied into a device buffer at bind time when it changed; idle device buffers are kept for reuse,
// least recently used first, and given back in batches of ten when the device runs out; transient
// buffers are written straight into a device buffer locked with discard (through an aligned
// staging block when the driver's address is not 16-aligned). Everything goes back before a reset.
//
// Record fields: draw = the device vertex buffer; bytes = its size; staging = its locked address
// (transient buffers between reserve and bind); data = the system copy, or where a transient buffer
// is written; raw = the system block (non-transient) or the bytes reserved this frame (transient).
#pragma once

#include "Ren/PiRenDx8Device.h"
#include "Ren/RenVbuf.h"

#include <vector>

class VbufAllocationPolicyDx8 final : public VbufAllocationPolicy
{
public:
    ~VbufAllocationPolicyDx8() override;

    void setDevice(PiRenDx8Device* device) { device_ = device; }
    PixRenderCore* core() const { return core_; }

    void attach(PixRenderCore* core) override { core_ = core; }
    void detach() override;
    void reactivate() override {}
    void allocRewritable(Vbuf* vbuf, size_t size, VbufAllocationRecord* record) override;
    void allocUpdatable(Vbuf* vbuf, PixRenBufAllocator* allocator, size_t size, VbufAllocationRecord* record,
                        const char* file, int line) override;
    void allocTransient(Vbuf* vbuf, size_t size, VbufAllocationRecord* record) override;
    void restoreVbuf(Vbuf*, size_t, VbufAllocationRecord*) override {}
    void commitRange(size_t oldSize, size_t newSize, VbufAllocationRecord* record) override;
    void freeVbuf(VbufAllocationRecord* record) override;
    void beginRewrite(VbufAllocationRecord* record) override { record->dirty = 1; }
    void reserveTransient(Vbuf* vbuf, int count, int vertexSize, int hint1, int hint2, int hint3,
                          VbufAllocationRecord* record) override;
    void endTransientFrame(VbufAllocationRecord* record) override;
    bool bindVbuf(int count, int vertexSize, VbufAllocationRecord* record) override;
    void unbindVbuf(VbufAllocationRecord* record) override;
    void beginUpdate(VbufAllocationRecord* record) override { record->dirty = 1; }
    void endUpdate(VbufAllocationRecord*) override {}
    void freeIbuf(Ibuf* ibuf) override;
    void bindIbuf(Ibuf* ibuf) override;

    static PiRenDx8VertexBuffer* deviceBuffer(const VbufAllocationRecord* record)
    {
        return static_cast<PiRenDx8VertexBuffer*>(record->draw);
    }
    static PiRenDx8IndexBuffer* deviceBuffer(const Ibuf* ibuf)
    {
        return static_cast<PiRenDx8IndexBuffer*>(ibuf->deviceBuffer_);
    }
    int idleCount() const { return static_cast<int>(idle_.size()); }
    int transientCount() const { return static_cast<int>(transients_.size()); }
    int indexCount() const { return static_cast<int>(indexes_.size()); }

private:
    // A device vertex buffer of the size, giving back idle and then unlocked transient buffers
    // while the device refuses; null when nothing is left to give back.
    PiRenDx8VertexBuffer* createVertexBuffer(u32 bytes);
    PiRenDx8IndexBuffer* createIndexBuffer(u32 bytes);
    void releaseDevice(VbufAllocationRecord* record);
    // Unlocks a transient buffer, dropping what was staged.
    void unlockTransient(VbufAllocationRecord* record);
    bool removeIdle(VbufAllocationRecord* record);

    PixRenderCore* core_ = nullptr;
    PiRenDx8Device* device_ = nullptr;
    std::vector<VbufAllocationRecord*> idle_;        // least recently used first
    std::vector<VbufAllocationRecord*> transients_;  // in order of allocation
    std::vector<Ibuf*> indexes_;                     // least recently bound first
};
