/*
 * Gives vertex buffer records an OpenGL buffer object whose name sits in the record's bytes field.
 * Ordinary records are written through a client block, which bindVbuf uploads when dirty is set.
 * Transient records with a name have no client copy: reserveTransient maps new storage and
 * bindVbuf or endTransientFrame unmaps it, a non-null data marking the live mapping. A zero name
 * makes reserveTransient and bindVbuf work from client memory instead. The white buffer that
 * attach fills is what endFrame leaves bound.
 */
#include "Ren/VbufAllocationPolicyVBO.h"

#include "LogApi/Log.h"
#include "Ren/RenGlEntryPoints.h"
#include "ZamtaCore/Heap.h"

#include <cstdint>
#include <memory>

namespace {

LogFacilityHandle sLog(u"Graphics");

// One value holds the four colour bytes of one vertex, so attach uploads 30000 x 4 = 120000 bytes.
constexpr int WhiteValues = 30000;

// The record's buffer object name (0: none, the data stays in client memory).
GLuint Name(const VbufAllocationRecord* record)
{
    return static_cast<GLuint>(record->bytes);
}

}  // namespace

void VbufAllocationPolicyVBO::attach(PixRenderCore* core)
{
    core_ = core;
    GLuint name = 0;
    RenGl.glGenBuffersARB(1, &name);
    white_ = name;
    std::unique_ptr<u32[]> white(new (AllocTag{__FILE__, __LINE__, "unsigned int[30000]", SystemNew, false})
                                     u32[WhiteValues]);
    for (int i = 0; i < WhiteValues; ++i) white[i] = 0xFFFFFFFF;
    RenGl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, white_);
    RenGl.glBufferDataARB(GL_ARRAY_BUFFER_ARB, WhiteValues * 4, white.get(), GL_STATIC_DRAW_ARB);
    RenGl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
}

// Zeroing white_ makes a second detach delete nothing and endFrame return at once.
void VbufAllocationPolicyVBO::detach()
{
    if (white_) {
        const GLuint name = white_;
        RenGl.glDeleteBuffersARB(1, &name);
    }
    white_ = 0;
    core_ = nullptr;
}

void VbufAllocationPolicyVBO::allocWithObject(size_t size, VbufAllocationRecord* record, const char* file, int line)
{
    record->data = RenAllocAlignedBlock(size + 4, "uchar[ bSize+FAST_MEMORY_ALLOC_ALIGN ]", file, line);
    record->raw = record->data;
    GLuint name = 0;
    RenGl.glGenBuffersARB(1, &name);
    record->bytes = name;
    // A zero name is logged but not fatal: the client block exists, and bindVbuf then draws from
    // it.
    if (name == 0) ZLOG(sLog, 1, u"glGenBuffersARB() returned a 0 buffer id!\n");
}

void VbufAllocationPolicyVBO::allocRewritable(Vbuf*, size_t size, VbufAllocationRecord* record)
{
    allocWithObject(size, record, __FILE__, __LINE__);
}

void VbufAllocationPolicyVBO::allocUpdatable(Vbuf*, PixRenBufAllocator* allocator, size_t size,
                                             VbufAllocationRecord* record, const char* file, int line)
{
    if (allocator) {
        record->data = allocator->allocate(size + 4, "Vbuf", file, line, 0);
        // The allocator owns this memory, so raw stays null and freeVbuf does not release the
        // block; the zero name keeps the buffer in client memory.
        record->raw = nullptr;
        record->bytes = 0;
        return;
    }
    allocWithObject(size, record, file, line);
}

void VbufAllocationPolicyVBO::allocTransient(Vbuf*, size_t, VbufAllocationRecord* record)
{
    // Only the name is made here and the size is ignored; storage comes with reserveTransient.
    GLuint name = 0;
    RenGl.glGenBuffersARB(1, &name);
    record->bytes = name;
    record->transient = 1;
    if (name == 0) ZLOG(sLog, 1, u"glGenBuffersARB() returned a 0 buffer id!\n");
}

void VbufAllocationPolicyVBO::freeVbuf(VbufAllocationRecord* record)
{
    // A transient record's raw may hold a byte count instead of a pointer (see reserveTransient),
    // so only its staging block may be freed.
    if (record->transient) {
        RenFreeAlignedBlock(record->staging);
    } else {
        RenFreeAlignedBlock(record->raw);
    }
    const GLuint name = Name(record);
    if (name) RenGl.glDeleteBuffersARB(1, &name);
    RenClearRecordButLinks(record);
}

void VbufAllocationPolicyVBO::reserveTransient(Vbuf*, int count, int vertexSize, int, int, int,
                                               VbufAllocationRecord* record)
{
    // A negative count becomes 0 before the cast, which would otherwise turn it into a huge size.
    const size_t bytes = static_cast<size_t>(count < 0 ? 0 : count) * static_cast<size_t>(vertexSize);
    const GLuint name = Name(record);
    if (name == 0) {
        // Client memory: a staging block that only grows, as on the system-memory policy.
        if (!record->staging || bytes > reinterpret_cast<uintptr_t>(record->raw)) {
            RenFreeAlignedBlock(record->staging);
            record->staging = RenAllocAlignedBlock(bytes, "uchar[ bSize+FAST_MEMORY_ALLOC_ALIGN ]", __FILE__, __LINE__);
            // raw serves as the staging block's capacity here, compared with the next request to
            // decide whether the block must grow.
            record->raw = reinterpret_cast<void*>(static_cast<uintptr_t>(bytes));
        }
        record->data = record->staging;
        record->draw = nullptr;
        return;
    }
    if (record->data) {
        // Reserved again in this frame: the earlier mapping goes first.
        RenGl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, name);
        RenGl.glUnmapBufferARB(GL_ARRAY_BUFFER_ARB);
        record->data = nullptr;
    }
    RenGl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, name);
    RenGl.glBufferDataARB(GL_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(bytes + 63), nullptr, GL_STREAM_DRAW_ARB);
    u8* mapped = static_cast<u8*>(RenGl.glMapBufferARB(GL_ARRAY_BUFFER_ARB, GL_WRITE_ONLY_ARB));
    RenGl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    if (!mapped) {
        record->data = nullptr;
        record->draw = nullptr;
        return;
    }
    const uintptr_t address = reinterpret_cast<uintptr_t>(mapped);
    // Rounds up to 64 bytes, which the 63 spare bytes leave room for. A map at 0x1010 gives
    // 0x1040: data moves 48 bytes on, and draw holds 48 as the offset into the buffer object.
    const uintptr_t aligned = (address + 63) & ~uintptr_t{63};
    record->data = mapped + (aligned - address);
    record->draw = reinterpret_cast<void*>(aligned - address);
}

void VbufAllocationPolicyVBO::endTransientFrame(VbufAllocationRecord* record)
{
    const GLuint name = Name(record);
    if (name && record->data) {
        RenGl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, name);
        RenGl.glUnmapBufferARB(GL_ARRAY_BUFFER_ARB);
        RenGl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    }
    // The staging block survives for the next reserve, but an unnamed record cannot be bound until
    // then.
    record->data = nullptr;
}

bool VbufAllocationPolicyVBO::bindVbuf(int count, int vertexSize, VbufAllocationRecord* record)
{
    const GLuint name = Name(record);
    if (name == 0) {
        // No buffer object: draw from client memory.
        RenGl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        record->draw = record->data;
        return record->data != nullptr;
    }
    RenGl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, name);
    if (record->transient) {
        // GL must not draw from a mapped buffer. Clearing data stops endTransientFrame from
        // unmapping again, and the early return keeps the draw offset set by reserveTransient.
        if (record->data) {
            RenGl.glUnmapBufferARB(GL_ARRAY_BUFFER_ARB);
            record->data = nullptr;
        }
        return true;
    }
    if (record->dirty) {
        RenGl.glBufferDataARB(GL_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(count) * vertexSize, record->data,
                              GL_DYNAMIC_DRAW_ARB);
        record->dirty = 0;
    }
    // With a buffer object bound, null means offset 0 into it.
    record->draw = nullptr;
    return true;
}

void VbufAllocationPolicyVBO::endFrame()
{
    if (!white_) return;
    RenGl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, white_);
    // The null pointer is an offset into the white buffer, hence the check of white_ above: with
    // no buffer bound it would be a client address.
    RenGl.glColorPointer(4, GL_UNSIGNED_BYTE, 4, nullptr);
}
