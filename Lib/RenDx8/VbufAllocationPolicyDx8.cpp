/*
 * Moves vertex and index bytes into Direct3D 8 buffers and decides which of those buffers to give
 * up when the device refuses a new one. A non-transient record keeps its bytes in system memory:
 * bindVbuf fills a device buffer when the record is dirty, and unbindVbuf then lists that buffer
 * as reclaimable. A transient record runs reserve, write through data, bind, and end of frame, and
 * holds a locked buffer between the first and third step. The three lists hold plain pointers to
 * records owned elsewhere, so a record has to leave its list before it is cleared or freed.
 */
#include "RenDx8/VbufAllocationPolicyDx8.h"

#include "LogApi/Log.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

LogFacilityHandle sLog(u"Graphics");

constexpr u32 kUsage = Dx8UsageDynamic | Dx8UsageWriteOnly;
// Discard throws away the old contents at each lock, so every fill starts at offset 0 and nothing
// can be patched in place. Direct3D 8 accepts it only for buffers created with the dynamic usage
// above.
constexpr u32 kLockFlags = Dx8LockDiscard | Dx8LockNoSystemLock;
constexpr size_t kEvictionBatch = 10;

const char kBlockName[] = "uchar[ bSize+FAST_MEMORY_ALLOC_ALIGN ]";

// For a transient record raw holds a number cast to a pointer, so it must never be dereferenced or
// freed. It is meaningful only once reserveTransient has stored the size.
size_t StagedBytes(const VbufAllocationRecord* record)
{
    return static_cast<size_t>(reinterpret_cast<uintptr_t>(record->raw));
}

// True when data is a separate block that has to be copied and freed. Test staging first: with
// staging null, any non-null data would also give true.
bool StagingInUse(const VbufAllocationRecord* record)
{
    return record->data && record->data != record->staging;
}

// Keeps the order of the remaining items, on which the least-recently-used lists depend. An absent
// item just gives false, so callers need not check membership.
template <class T>
bool Remove(std::vector<T*>& list, T* item)
{
    auto found = std::find(list.begin(), list.end(), item);
    if (found == list.end()) return false;
    list.erase(found);
    return true;
}

}  // namespace

VbufAllocationPolicyDx8::~VbufAllocationPolicyDx8()
{
    detach();
}

// Zeroing draw and bytes makes the record count as having no device buffer, so the next bind
// creates one. The lists are left alone; unlisting is the caller's part.
void VbufAllocationPolicyDx8::releaseDevice(VbufAllocationRecord* record)
{
    if (PiRenDx8VertexBuffer* buffer = deviceBuffer(record)) buffer->Release();
    record->draw = nullptr;
    record->bytes = 0;
}

bool VbufAllocationPolicyDx8::removeIdle(VbufAllocationRecord* record)
{
    return Remove(idle_, record);
}

void VbufAllocationPolicyDx8::unlockTransient(VbufAllocationRecord* record)
{
    if (record->staging) {
        // Must run while staging is still set, because the comparison of data with staging tells
        // whether there is a separate block to free.
        if (StagingInUse(record)) RenFreeAlignedBlock(record->data);
        if (PiRenDx8VertexBuffer* buffer = deviceBuffer(record)) buffer->Unlock();
    }
    record->staging = nullptr;
    record->data = nullptr;
}

// Transient records stay listed, since they remain allocated until freeVbuf; only their device
// buffers go. A second call, such as the destructor's, finds the other lists empty and skips
// transients without a buffer.
void VbufAllocationPolicyDx8::detach()
{
    ZLOG(sLog, 4, u"%d reusable vtxbufs\n", idleCount());
    for (VbufAllocationRecord* record : idle_) releaseDevice(record);
    idle_.clear();
    ZLOG(sLog, 4, u"%d transient vtxbufs\n", transientCount());
    for (VbufAllocationRecord* record : transients_) {
        if (!deviceBuffer(record)) continue;
        unlockTransient(record);
        releaseDevice(record);
    }
    ZLOG(sLog, 4, u"%d idxbufs\n", indexCount());
    for (Ibuf* ibuf : indexes_) {
        if (PiRenDx8IndexBuffer* buffer = deviceBuffer(ibuf)) buffer->Release();
        ibuf->deviceBuffer_ = nullptr;
    }
    indexes_.clear();
    core_ = nullptr;
}

void VbufAllocationPolicyDx8::allocRewritable(Vbuf*, size_t size, VbufAllocationRecord* record)
{
    record->data = RenAllocAlignedBlock(size + 4, kBlockName, __FILE__, __LINE__);
    record->raw = record->data;
}

void VbufAllocationPolicyDx8::allocUpdatable(Vbuf*, PixRenBufAllocator* allocator, size_t size,
                                             VbufAllocationRecord* record, const char* file, int line)
{
    if (allocator) {
        record->data = allocator->allocate(size + 4, "Vbuf", file, line, 0);
        // With raw null, freeVbuf never passes the allocator's memory to RenFreeAlignedBlock.
        record->raw = nullptr;
        return;
    }
    record->data = RenAllocAlignedBlock(size + 4, kBlockName, file, line);
    record->raw = record->data;
}

// Allocates no memory: data gets an address only in reserveTransient.
void VbufAllocationPolicyDx8::allocTransient(Vbuf*, size_t, VbufAllocationRecord* record)
{
    record->transient = 1;
    record->raw = nullptr;
    transients_.push_back(record);
}

void VbufAllocationPolicyDx8::commitRange(size_t oldSize, size_t newSize, VbufAllocationRecord* record)
{
    if (!deviceBuffer(record) || record->transient) return;
    // A shrink of up to a quarter keeps the device buffer. With oldSize 1000, new sizes 750 to
    // 1000 keep it, while 749 or 1001 release it and the next bind makes one of the right size.
    if (oldSize - oldSize / 4 <= newSize && newSize <= oldSize) return;
    removeIdle(record);
    releaseDevice(record);
}

void VbufAllocationPolicyDx8::freeVbuf(VbufAllocationRecord* record)
{
    // The two kinds must stay apart here: a transient raw is a byte count, not a block. Unlocking
    // also comes before the release below.
    if (record->transient) {
        unlockTransient(record);
        Remove(transients_, record);
    } else {
        RenFreeAlignedBlock(record->raw);
        removeIdle(record);
    }
    releaseDevice(record);
    RenClearRecordButLinks(record);
}

PiRenDx8VertexBuffer* VbufAllocationPolicyDx8::createVertexBuffer(u32 bytes)
{
    if (!device_) return nullptr;
    // Ends because each pass either returns or gives up at least one buffer. With 23 idle records
    // the batches are 10, 10 and 3, and after that transients go one per pass.
    for (;;) {
        PiRenDx8VertexBuffer* buffer = nullptr;
        const Dx8Result hr = device_->CreateVertexBuffer(bytes, kUsage, 0, Dx8PoolDefault, &buffer);
        if (!Dx8Failed(hr) && buffer) return buffer;
        if (!idle_.empty()) {
            const size_t n = std::min(kEvictionBatch, idle_.size());
            // Nothing is lost: these records keep their system copy, and bindVbuf marks them dirty
            // when it makes a new buffer.
            for (size_t i = 0; i < n; ++i) releaseDevice(idle_[i]);
            idle_.erase(idle_.begin(), idle_.begin() + static_cast<std::ptrdiff_t>(n));
            continue;
        }
        // Then the most recent unlocked transient buffer that holds one.
        VbufAllocationRecord* victim = nullptr;
        // A record with staging set is skipped because its caller may still be writing to the
        // locked memory.
        for (auto it = transients_.rbegin(); it != transients_.rend(); ++it)
            if (!(*it)->staging && deviceBuffer(*it)) {
                victim = *it;
                break;
            }
        if (!victim) {
            ZLOG(sLog, 1, u"Internal DirectX error: Out of vertex buffers. HR = %d\n", hr);
            return nullptr;
        }
        releaseDevice(victim);
    }
}

// Evicted entries get a null deviceBuffer_, which makes bindIbuf rebuild and refill them. The Ibuf
// being bound cannot evict itself, as it is listed only once it has a buffer.
PiRenDx8IndexBuffer* VbufAllocationPolicyDx8::createIndexBuffer(u32 bytes)
{
    if (!device_) return nullptr;
    for (;;) {
        PiRenDx8IndexBuffer* buffer = nullptr;
        const Dx8Result hr = device_->CreateIndexBuffer(bytes, kUsage, Dx8FormatIndex16, Dx8PoolDefault, &buffer);
        if (!Dx8Failed(hr) && buffer) return buffer;
        if (indexes_.empty()) {
            ZLOG(sLog, 1, u"Internal DirectX error: Out of index buffers. HR = %d\n", hr);
            return nullptr;
        }
        const size_t n = std::min(kEvictionBatch, indexes_.size());
        for (size_t i = 0; i < n; ++i) {
            if (PiRenDx8IndexBuffer* old = deviceBuffer(indexes_[i])) old->Release();
            indexes_[i]->deviceBuffer_ = nullptr;
        }
        indexes_.erase(indexes_.begin(), indexes_.begin() + static_cast<std::ptrdiff_t>(n));
    }
}

void VbufAllocationPolicyDx8::reserveTransient(Vbuf*, int count, int vertexSize, int, int, int,
                                               VbufAllocationRecord* record)
{
    // Negative inputs are clamped before the conversion to size_t, which would turn them into huge
    // sizes.
    const size_t size = static_cast<size_t>(std::max(count, 0)) * static_cast<size_t>(std::max(vertexSize, 0));
    // Reserved again in the same frame: the earlier reservation goes.
    unlockTransient(record);
    // A 4000-byte buffer is reused for 3000 to 4000 bytes; 2999 or 4001 replaces it.
    if (deviceBuffer(record) && (record->bytes < size || size < record->bytes - record->bytes / 4)) releaseDevice(record);
    if (!deviceBuffer(record)) {
        PiRenDx8VertexBuffer* buffer = createVertexBuffer(static_cast<u32>(size));
        if (!buffer) return;
        record->draw = buffer;
        record->bytes = static_cast<u32>(size);
    }
    u8* locked = nullptr;
    const Dx8Result hr = deviceBuffer(record)->Lock(0, static_cast<u32>(size), &locked, kLockFlags);
    if (Dx8Failed(hr) || !locked) {
        ZLOG(sLog, 2, u"Vertex buffer lock failed: hr = 0x%x\n", static_cast<u32>(hr));
        // A lock that succeeded without an address still has to be paired with an unlock. On
        // either failure data stays null.
        if (!Dx8Failed(hr)) deviceBuffer(record)->Unlock();
        return;
    }
    record->staging = locked;
    record->raw = reinterpret_cast<void*>(static_cast<uintptr_t>(size));
    // A locked address ending in 0x8 gets a separate block, which bindVbuf copies; one ending in
    // 0x0 is handed out itself, leaving data equal to staging.
    if (reinterpret_cast<uintptr_t>(locked) % 16 != 0)
        record->data = RenAllocAlignedBlock(size, kBlockName, __FILE__, __LINE__);
    else
        record->data = locked;
}

void VbufAllocationPolicyDx8::endTransientFrame(VbufAllocationRecord* record)
{
    unlockTransient(record);
}

// False only when no device buffer could be made. For a dirty non-transient record, data must hold
// at least count * vertexSize bytes.
bool VbufAllocationPolicyDx8::bindVbuf(int count, int vertexSize, VbufAllocationRecord* record)
{
    const size_t size = static_cast<size_t>(std::max(count, 0)) * static_cast<size_t>(std::max(vertexSize, 0));
    if (deviceBuffer(record) && !record->transient && record->bytes < size) {
        // Grown past its device buffer without a range commit: a bigger one.
        removeIdle(record);
        releaseDevice(record);
    }
    if (!deviceBuffer(record)) {
        PiRenDx8VertexBuffer* buffer = createVertexBuffer(static_cast<u32>(size));
        if (!buffer) return false;
        record->draw = buffer;
        record->bytes = static_cast<u32>(size);
        if (!record->transient) record->dirty = 1;
    } else if (!record->transient) {
        // Off the idle list while bound, so createVertexBuffer cannot evict it.
        removeIdle(record);
    }
    if (record->transient) {
        if (record->data && record->staging) {
            if (StagingInUse(record)) {
                // Limited to the reserved size: 400 bytes reserved and 600 bound copies 400. A
                // later bind in the same frame finds staging null and copies nothing.
                std::memcpy(record->staging, record->data, std::min(size, StagedBytes(record)));
                RenFreeAlignedBlock(record->data);
            }
            deviceBuffer(record)->Unlock();
            record->staging = nullptr;
            record->data = nullptr;
        }
        return true;
    }
    if (record->dirty) {
        u8* locked = nullptr;
        const Dx8Result hr = deviceBuffer(record)->Lock(0, static_cast<u32>(size), &locked, kLockFlags);
        if (Dx8Failed(hr)) return true;  // stays dirty: filled at the next bind
        if (locked && size > 0)
            std::memcpy(locked, record->data, size);
        else
            ZLOG(sLog, 3, u"pd->vertexBuffer_->Lock( 0, %d ) returned null pointer!", static_cast<int>(size));
        const Dx8Result unlocked = deviceBuffer(record)->Unlock();
        // Cleared only after a real address and a successful unlock; otherwise the next bind tries
        // again.
        if (!Dx8Failed(unlocked) && locked) record->dirty = 0;
    }
    return true;
}

void VbufAllocationPolicyDx8::unbindVbuf(VbufAllocationRecord* record)
{
    if (record->transient || !deviceBuffer(record)) return;
    // Removing before appending moves the record to the most recently used end without listing it
    // twice.
    removeIdle(record);
    idle_.push_back(record);
}

void VbufAllocationPolicyDx8::freeIbuf(Ibuf* ibuf)
{
    if (PiRenDx8IndexBuffer* buffer = deviceBuffer(ibuf)) buffer->Release();
    ibuf->deviceBuffer_ = nullptr;
    Remove(indexes_, ibuf);
    VbufAllocationPolicy::freeIbuf(ibuf);
}

void VbufAllocationPolicyDx8::bindIbuf(Ibuf* ibuf)
{
    // Read before the base class call, since this earlier value decides the refill. Nothing below
    // clears dirty_; a failed lock sets it again.
    bool dirty = ibuf->dirty_ != 0;
    VbufAllocationPolicy::bindIbuf(ibuf);
    if (!deviceBuffer(ibuf)) {
        // Sized for maxIndexes_ at two bytes each, so numIndexes_ can grow up to that limit
        // without a new buffer.
        PiRenDx8IndexBuffer* buffer = createIndexBuffer(2 * ibuf->maxIndexes_);
        if (!buffer) return;
        ibuf->deviceBuffer_ = buffer;
        dirty = true;
    } else {
        Remove(indexes_, ibuf);
    }
    indexes_.push_back(ibuf);
    if (!dirty) return;
    // With maxIndexes_ 300 and numIndexes_ 400, 300 indexes or 600 bytes are copied, which is what
    // the buffer holds.
    const u32 count = std::min(ibuf->numIndexes_, ibuf->maxIndexes_);
    u8* locked = nullptr;
    const Dx8Result hr = deviceBuffer(ibuf)->Lock(0, 2 * count, &locked, kLockFlags);
    if (Dx8Failed(hr) || !locked) {
        ZLOG(sLog, 2, u"Index buffer lock failed: hr = 0x%x\n", static_cast<u32>(hr));
        if (!Dx8Failed(hr)) deviceBuffer(ibuf)->Unlock();
        ibuf->dirty_ = 1;
        return;
    }
    std::memcpy(locked, ibuf->indexes_, 2 * static_cast<size_t>(count));
    deviceBuffer(ibuf)->Unlock();
}
