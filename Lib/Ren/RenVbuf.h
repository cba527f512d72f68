// Geometry storage: vertex buffers, index buffers of 16-bit indexes and bundles of both, the
// interfaces through which callers fill them, and the allocation policy that decides where their
// bytes live. Buffers and bundles are released into per-frame pending lists and destroyed when the
// render core flushes them at the end of a frame (RenFlushReleasedBuffers).
#pragma once

#include "Fid/Fid.h"
#include "ZamtaBase/ZamtaBase.h"

#include <cstddef>

class PixRenderCore;
class Ibuf;

using RenVertexIndex = u16;
// Stored in the entry after the last usable index; a changed value means a caller overran it.
constexpr RenVertexIndex IndexSentinel = 0x6283;
// Vertex data is aligned to this.
constexpr size_t FAST_MEMORY_ALLOC_ALIGN = 64;
// Transient buffers a frame registers at most.
constexpr int RenMaxTransientsPerFrame = 512;
// Entries of each bundle list.
constexpr int RenBbufListEntries = 2;

enum VbufKind
{
    VbufKindUpdatable = 0,
    VbufKindRewritable = 1,
    VbufKindTransient = 2,
};

enum RenPrimitiveType
{
    RenPrimitiveNone = 0,
    RenPrimitivePoints = 1,
    RenPrimitiveLines = 2,
    RenPrimitiveLineStrip = 3,
    RenPrimitiveTriangleStrip = 4,
    RenPrimitiveTriangleFan = 5,
    RenPrimitiveTriangleList = 6,
};

// Rewrites a buffer's contents after its memory was lost.
class PixRenBufRefiller
{
public:
    virtual void refill(u32 cookie) = 0;

protected:
    ~PixRenBufRefiller() = default;
};

// Memory for buffer data supplied by a caller. Index arrays are freed with the tracked heap's
// delete[], so an allocator hands out tracked-heap memory (new u8[]) for them.
class PixRenBufAllocator
{
public:
    virtual void* allocate(size_t size, const char* typeName, const char* file, int line, int flag) = 0;

protected:
    ~PixRenBufAllocator() = default;
};

class PixRenVbuf
{
public:
    virtual void release() = 0;

protected:
    ~PixRenVbuf() = default;
};

class PixRenUpdatableVbuf
{
public:
    virtual PixRenVbuf* asVbuf() = 0;
    virtual void release() = 0;
    virtual int capacity() = 0;
    virtual u32 format() = 0;
    virtual void setNumVertices(int count) = 0;
    virtual int numVertices() = 0;
    virtual void* data() = 0;
    virtual void* beginUpdate() = 0;
    virtual void endUpdate() = 0;

protected:
    ~PixRenUpdatableVbuf() = default;
};

class PixRenRewritableVbuf
{
public:
    virtual PixRenVbuf* asVbuf() = 0;
    virtual void release() = 0;
    virtual int capacity() = 0;
    virtual u32 format() = 0;
    virtual void setNumVertices(int count) = 0;
    virtual int numVertices() = 0;
    virtual void* beginRewrite() = 0;
    virtual void endRewrite() = 0;

protected:
    ~PixRenRewritableVbuf() = default;
};

class PixRenTransientVbuf
{
public:
    virtual PixRenTransientVbuf* asTransient() = 0;
    virtual void release() = 0;
    virtual u32 format() = 0;
    virtual PixRenVbuf* asVbuf() = 0;
    // Memory for count vertices, valid until the end of the frame.
    virtual void* reserve(int count, int hint1, int hint2, int hint3) = 0;
    // Both register the buffer for the end of the frame; the arguments are not used.
    virtual void submit(int a, int b) = 0;
    virtual void submitAgain(int a, int b) = 0;

protected:
    ~PixRenTransientVbuf() = default;
};

class PixRenIbuf
{
public:
    virtual void release() = 0;

protected:
    ~PixRenIbuf() = default;
};

class PixRenUpdatableIbuf
{
public:
    virtual PixRenIbuf* asIbuf() = 0;
    virtual void release() = 0;
    virtual RenVertexIndex* indexes() = 0;
    virtual RenVertexIndex* beginUpdate() = 0;
    virtual void endUpdate() = 0;
    virtual void setPrimitiveType(RenPrimitiveType type) = 0;
    virtual RenPrimitiveType primitiveType() = 0;
    virtual void setNumIndexes(int count) = 0;
    virtual int numIndexes() = 0;

protected:
    ~PixRenUpdatableIbuf() = default;
};

class PixRenRewritableIbuf
{
public:
    virtual PixRenIbuf* asIbuf() = 0;
    virtual void release() = 0;
    virtual RenVertexIndex* beginRewrite() = 0;
    virtual void endRewrite() = 0;
    virtual void setPrimitiveType(RenPrimitiveType type) = 0;
    virtual RenPrimitiveType primitiveType() = 0;
    virtual void setNumIndexes(int count) = 0;
    virtual int numIndexes() = 0;

protected:
    ~PixRenRewritableIbuf() = default;
};

class PixRenBbuf
{
public:
    virtual void release() = 0;
    // The first held vertex buffer whose format has a bit of mask, or null.
    virtual PixRenVbuf* findVbuf(u32 formatMask) = 0;

protected:
    ~PixRenBbuf() = default;
};

class PixRenMutableBbuf
{
public:
    virtual PixRenBbuf* asBbuf() = 0;
    virtual void release() = 0;
    virtual void addVbuf(PixRenVbuf* vbuf) = 0;
    virtual void removeVbuf(PixRenVbuf* vbuf) = 0;
    virtual void clearVbufs() = 0;
    virtual void addIbuf(PixRenIbuf* ibuf) = 0;
    virtual void removeIbuf(PixRenIbuf* ibuf) = 0;
    virtual void clearIbufs() = 0;

protected:
    ~PixRenMutableBbuf() = default;
};

// A vertex buffer's memory as its policy keeps it. The factory clears all but the links before
// the policy sees it.
struct VbufAllocationRecord
{
    VbufAllocationRecord* links[2];
    void* staging;  // the policy's own buffer for transient data
    void* data;     // what callers read and write
    void* draw;     // what the core draws from (an address, or an offset into a buffer object)
    void* raw;      // the raw block behind data
    u32 bytes;      // capacity in bytes, or a buffer object's name
    u16 frameStamp;
    u8 transient;
    u8 dirty;
};

class Vbuf;

// Where a buffer's bytes live. The index operations have shared defaults: indexes stay in the
// tracked heap.
class VbufAllocationPolicy
{
public:
    virtual ~VbufAllocationPolicy() = default;
    virtual void attach(PixRenderCore* core) = 0;
    virtual void detach() = 0;
    virtual void reactivate() = 0;
    virtual void allocRewritable(Vbuf* vbuf, size_t size, VbufAllocationRecord* record) = 0;
    virtual void allocUpdatable(Vbuf* vbuf, PixRenBufAllocator* allocator, size_t size,
                                VbufAllocationRecord* record, const char* file, int line) = 0;
    virtual void allocTransient(Vbuf* vbuf, size_t size, VbufAllocationRecord* record) = 0;
    virtual void restoreVbuf(Vbuf* vbuf, size_t size, VbufAllocationRecord* record) = 0;
    virtual void commitRange(size_t oldSize, size_t newSize, VbufAllocationRecord* record) = 0;
    virtual void freeVbuf(VbufAllocationRecord* record) = 0;
    virtual void beginRewrite(VbufAllocationRecord* record) = 0;
    virtual void reserveTransient(Vbuf* vbuf, int count, int vertexSize, int hint1, int hint2, int hint3,
                                  VbufAllocationRecord* record) = 0;
    virtual void endTransientFrame(VbufAllocationRecord* record) = 0;
    // False when the buffer cannot be made drawable this frame (the draw is skipped).
    virtual bool bindVbuf(int count, int vertexSize, VbufAllocationRecord* record) = 0;
    virtual void unbindVbuf(VbufAllocationRecord* record) = 0;
    virtual void beginUpdate(VbufAllocationRecord* record) = 0;
    virtual void endUpdate(VbufAllocationRecord* record) = 0;
    virtual void initIbuf(Ibuf* ibuf, int maxIndexes, PixRenBufAllocator* allocator, const char* file, int line);
    virtual void freeIbuf(Ibuf* ibuf);
    virtual void beginIbufUpdate(Ibuf* ibuf);
    virtual void endIbufUpdate(Ibuf* ibuf);
    virtual void bindIbuf(Ibuf* ibuf);
    virtual void endFrame() {}

    // Puts an index buffer's fields to their creation values and makes this policy its owner.
    void initIbufRecord(Ibuf* ibuf);
};

// Blocks of vertex data aligned to FAST_MEMORY_ALLOC_ALIGN with the raw address in the 8-byte word
// just below the aligned address.
void* RenAllocAlignedBlock(size_t size, const char* typeName, const char* file, int line);
void RenFreeAlignedBlock(void* aligned);
// Clears a record except its two links.
void RenClearRecordButLinks(VbufAllocationRecord* record);

// The system-memory policy, used when no render core offers one.
class VbufAllocationPolicySysMem : public VbufAllocationPolicy
{
public:
    void attach(PixRenderCore*) override {}
    void detach() override {}
    void reactivate() override {}
    void allocRewritable(Vbuf* vbuf, size_t size, VbufAllocationRecord* record) override;
    void allocUpdatable(Vbuf* vbuf, PixRenBufAllocator* allocator, size_t size, VbufAllocationRecord* record,
                        const char* file, int line) override;
    void allocTransient(Vbuf* vbuf, size_t size, VbufAllocationRecord* record) override;
    void restoreVbuf(Vbuf*, size_t, VbufAllocationRecord*) override {}
    void commitRange(size_t, size_t, VbufAllocationRecord*) override {}
    void freeVbuf(VbufAllocationRecord* record) override;
    void beginRewrite(VbufAllocationRecord*) override {}
    void reserveTransient(Vbuf* vbuf, int count, int vertexSize, int hint1, int hint2, int hint3,
                          VbufAllocationRecord* record) override;
    void endTransientFrame(VbufAllocationRecord* record) override { record->data = nullptr; }
    bool bindVbuf(int, int, VbufAllocationRecord* record) override
    {
        record->draw = record->data;
        return true;
    }
    void unbindVbuf(VbufAllocationRecord* record) override { record->draw = nullptr; }
    void beginUpdate(VbufAllocationRecord*) override {}
    void endUpdate(VbufAllocationRecord*) override {}
};

// A vertex buffer (from a process-wide pool of blocks named "Vbuf").
class Vbuf final : public PixRenUpdatableVbuf,
                   public PixRenVbuf,
                   public PixRenRewritableVbuf,
                   public PixRenTransientVbuf,
                   public PixFidTerminationNotify
{
public:
    static Vbuf* from(PixRenVbuf* vbuf) { return static_cast<Vbuf*>(vbuf); }

    // PixRenVbuf and the others
    PixRenVbuf* asVbuf() override { return this; }
    PixRenTransientVbuf* asTransient() override { return this; }
    void release() override;
    int capacity() override { return capacity_; }
    u32 format() override { return format_; }
    // Counts above the capacity are clamped (logged).
    void setNumVertices(int count) override;
    int numVertices() override { return static_cast<int>(numVertices_); }
    void* data() override { return record_.data; }
    void* beginUpdate() override;
    void endUpdate() override;
    void* beginRewrite() override;
    void endRewrite() override { locked_ = 0; }
    void* reserve(int count, int hint1, int hint2, int hint3) override;
    void submit(int a, int b) override;
    void submitAgain(int a, int b) override { submit(a, b); }
    void fidTerminated(unsigned fidId, void* handle) override;

    // For policies that lose device memory: re-allocate, refill through the callback, or zero.
    void restore(int unused);

    int vertexSize() const { return vertexSize_; }
    int useCount() const { return useCount_; }
    bool locked() const { return locked_ != 0; }
    u32 cookie() const { return cookie_; }
    VbufAllocationRecord* record() { return &record_; }
    VbufAllocationPolicy* policy() const { return policy_; }

private:
    friend class RenVbufFactory;
    friend class Bbuf;
    friend struct RenBufferLists;
    friend void RenFlushReleasedBuffers();
    friend int RenPendingReleaseCount();
    Vbuf() = default;
    ~Vbuf() = default;
    void destroy();

    void* fidHandle_ = nullptr;
    u16 capacity_ = 0;
    u16 useCount_ = 0;
    u32 numVertices_ = 0;
    u8 vertexSize_ = 0;
    u8 locked_ = 0;
    u32 format_ = 0;
    VbufAllocationPolicy* policy_ = nullptr;
    VbufAllocationRecord record_{};
    PixRenBufRefiller* refiller_ = nullptr;
    u32 cookie_ = 0xFFFFFFFF;
    Vbuf* pendingNext_ = nullptr;
    u8 submitted_ = 0;  // on this frame's transient list
};

// An index buffer (from a process-wide pool of blocks named "Ibuf"). Its fields belong to its
// policy and the core that draws it.
class Ibuf final : public PixRenIbuf,
                   public PixRenUpdatableIbuf,
                   public PixRenRewritableIbuf,
                   public PixFidTerminationNotify
{
public:
    static Ibuf* from(PixRenIbuf* ibuf) { return static_cast<Ibuf*>(ibuf); }

    PixRenIbuf* asIbuf() override { return this; }
    void release() override;
    RenVertexIndex* indexes() override { return indexes_; }
    RenVertexIndex* beginUpdate() override;
    void endUpdate() override;
    RenVertexIndex* beginRewrite() override;
    void endRewrite() override;
    void setPrimitiveType(RenPrimitiveType type) override { primitiveType_ = type; }
    RenPrimitiveType primitiveType() override { return primitiveType_; }
    // Counts above maxIndexes_ are clamped (logged).
    void setNumIndexes(int count) override;
    int numIndexes() override { return static_cast<int>(numIndexes_); }
    void fidTerminated(unsigned fidId, void* handle) override;

    void* links_[2] = {nullptr, nullptr};
    void* fidHandle_ = nullptr;
    u8 useCount_ = 0;
    u8 spare_ = 0;
    u8 locked_ = 0;
    u8 dirty_ = 0;
    u32 maxIndexes_ = 0;
    RenVertexIndex* indexes_ = nullptr;
    RenPrimitiveType primitiveType_ = RenPrimitiveNone;
    u32 numIndexes_ = 0;
    u16 highestIndex_ = 32767;
    u16 lowestIndex_ = 0;
    PixRenBufRefiller* refiller_ = nullptr;
    u32 cookie_ = 0xFFFFFFFF;
    Ibuf* pendingNext_ = nullptr;
    VbufAllocationPolicy* policy_ = nullptr;
    void* deviceBuffer_ = nullptr;

private:
    friend class RenVbufFactory;
    friend struct RenBufferLists;
    friend void RenFlushReleasedBuffers();
    friend int RenPendingReleaseCount();
    Ibuf() = default;
    ~Ibuf() = default;
    void checkSentinel(const WChar* message);
    void destroy();
};

// A bundle of at most two vertex buffers and two index buffers.
class Bbuf final : public PixRenBbuf, public PixRenMutableBbuf, public PixFidTerminationNotify
{
public:
    static Bbuf* from(PixRenBbuf* bbuf) { return static_cast<Bbuf*>(bbuf); }

    PixRenBbuf* asBbuf() override { return this; }
    void release() override;
    PixRenVbuf* findVbuf(u32 formatMask) override;
    // A third entry is refused (logged).
    void addVbuf(PixRenVbuf* vbuf) override;
    void removeVbuf(PixRenVbuf* vbuf) override;
    void clearVbufs() override;
    void addIbuf(PixRenIbuf* ibuf) override;
    void removeIbuf(PixRenIbuf* ibuf) override;
    void clearIbufs() override;
    void fidTerminated(unsigned fidId, void* handle) override;

    int vbufCount() const { return vbufCount_; }
    Vbuf* vbuf(int index) const { return vbufs_[index]; }
    int ibufCount() const { return ibufCount_; }
    Ibuf* ibuf(int index) const { return ibufs_[index]; }
    u32 combinedFormat() const { return combinedFormat_; }
    bool madeByCopy() const { return madeByCopy_ != 0; }
    bool hasTransient() const { return hasTransient_ != 0; }

    // Filled in by the core at each draw.
    u32 drawnVertices = 0;
    u32 drawnIndexes = 0;
    // An index past the vertices was logged for this bundle.
    bool skipLogged = false;

private:
    friend class RenVbufFactory;
    friend struct RenBufferLists;
    friend void RenFlushReleasedBuffers();
    friend int RenPendingReleaseCount();
    Bbuf() = default;
    ~Bbuf() = default;
    void recomputeTransient();
    void destroy();

    void* fidHandle_ = nullptr;
    u32 spare_ = 0;
    int vbufCount_ = 0;
    Vbuf* vbufs_[RenBbufListEntries] = {};
    int ibufCount_ = 0;
    Ibuf* ibufs_[RenBbufListEntries] = {};
    u32 combinedFormat_ = 0;
    u8 madeByCopy_ = 0;
    u8 hasTransient_ = 0;
    Bbuf* pendingNext_ = nullptr;
};

// Ends the frame for every registered transient buffer, then destroys every released bundle,
// vertex buffer and index buffer; a release while this runs destroys at once. Called by the render
// core when a frame ends or is aborted.
void RenFlushReleasedBuffers();
// Buffers and bundles waiting for the next flush (tests and leak checks).
int RenPendingReleaseCount();
