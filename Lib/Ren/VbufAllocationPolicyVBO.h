// Vertex data in OpenGL buffer objects: one buffer object per vertex buffer, uploaded at bind time
// when it was written since; transient buffers orphan and map their storage at every reserve.
// Index buffers stay in system memory.
#pragma once

#include "Ren/RenVbuf.h"

class VbufAllocationPolicyVBO final : public VbufAllocationPolicy
{
public:
    void attach(PixRenderCore* core) override;
    void detach() override;
    void reactivate() override {}
    void allocRewritable(Vbuf* vbuf, size_t size, VbufAllocationRecord* record) override;
    void allocUpdatable(Vbuf* vbuf, PixRenBufAllocator* allocator, size_t size, VbufAllocationRecord* record,
                        const char* file, int line) override;
    void allocTransient(Vbuf* vbuf, size_t size, VbufAllocationRecord* record) override;
    void restoreVbuf(Vbuf*, size_t, VbufAllocationRecord*) override {}
    void commitRange(size_t, size_t, VbufAllocationRecord*) override {}
    void freeVbuf(VbufAllocationRecord* record) override;
    void beginRewrite(VbufAllocationRecord* record) override { record->dirty = 1; }
    void reserveTransient(Vbuf* vbuf, int count, int vertexSize, int hint1, int hint2, int hint3,
                          VbufAllocationRecord* record) override;
    void endTransientFrame(VbufAllocationRecord* record) override;
    bool bindVbuf(int count, int vertexSize, VbufAllocationRecord* record) override;
    void unbindVbuf(VbufAllocationRecord*) override {}
    void beginUpdate(VbufAllocationRecord* record) override { record->dirty = 1; }
    void endUpdate(VbufAllocationRecord*) override {}
    void endFrame() override;

    PixRenderCore* core() const { return core_; }
    u32 whiteBuffer() const { return white_; }

private:
    // A system block of size + 4 and a buffer object; a zero name leaves the buffer on client
    // memory.
    void allocWithObject(size_t size, VbufAllocationRecord* record, const char* file, int line);

    PixRenderCore* core_ = nullptr;
    u32 white_ = 0;
};
