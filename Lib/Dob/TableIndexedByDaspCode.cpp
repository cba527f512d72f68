/*
 * Keeps untyped values under 32-bit codes in a trie of ten-slot chunks and walks that trie without
 * recursion. A lookup turns the code into a path of bytes, top one first: bytes of 128 or more
 * lead through inner chunks into sub-tables, and the first byte below 128 ends in a leaf slot. The
 * chunks of all tables come from two shared pools and go back only through clear(). The iterator
 * holds raw chunk pointers on its own stack, so it must not be used once the table is cleared.
 */
#include "Dob/TableIndexedByDaspCode.h"

#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "ZamtaCore/Heap.h"
#include "Zamta/MemoryBlockPool.h"

#include <cstring>
#include <new>

static LogFacilityHandle sLog(u"Dob");

namespace {

// Made in the system domain at first use and kept for the run.
MemoryBlockPoolHelper* makePool(size_t blockSize)
{
    FidSystemScope system;
    MemoryBlockPoolHelper* pool = ZAMTA_NEW(MemoryBlockPoolHelper)(__FILE__, __LINE__);
    pool->setBlockSize(blockSize);
    return pool;
}

MemoryBlockPoolHelper& leafPool()
{
    static MemoryBlockPoolHelper* pool = makePool(sizeof(VoidTableLeafChunk));
    return *pool;
}

MemoryBlockPoolHelper& innerPool()
{
    static MemoryBlockPoolHelper* pool = makePool(sizeof(VoidTableInnerChunk));
    return *pool;
}

template <class Chunk>
Chunk* newChunk(MemoryBlockPoolHelper& pool, u32 base)
{
    void* block = pool.newBlock();
    std::memset(block, 0, sizeof(Chunk));
    Chunk* chunk = new (block) Chunk{};
    chunk->base = base;
    return chunk;
}

// The chunk of the list holding index x, made on the way when create is set.
template <class Chunk>
Chunk* findChunk(Chunk** head, u32 first, u32 x, bool create, MemoryBlockPoolHelper& pool)
{
    // The list has no gaps, since its n-th chunk starts at first + 10 x n: index 24 in an empty
    // leaf list makes the chunks 0, 10 and 20.
    Chunk** link = head;
    for (u32 base = first;; base += 10) {
        if (!*link) {
            if (!create)
                return nullptr;
            *link = newChunk<Chunk>(pool, base);
        }
        if (x < base + 10)
            return *link;
        link = &(*link)->next;
    }
}

}  // namespace

void** VoidTableIndexedByDaspCode::lookup(u32 code, bool create)
{
    // Moves the first non-zero byte to the top: 0x18 becomes 0x18000000, leaf index 24, while
    // 0x8105 becomes 0x81050000, inner index 129 and then leaf index 5. Code 0 has no such byte,
    // skips the loop and uses leaf index 0.
    u32 shifted = code;
    while (shifted != 0 && (shifted & 0xFF000000u) == 0)
        shifted <<= 8;
    VoidTableIndexedByDaspCode* table = this;
    for (;;) {
        const u32 x = shifted >> 24;
        if (x < 128) {
            VoidTableLeafChunk* chunk = findChunk(&table->leaves, 0, x, create, leafPool());
            if (!chunk)
                return nullptr;
            VoidTableEntry& entry = chunk->entries[x - chunk->base];
            entry.code = code;
            return &entry.value;
        }
        VoidTableInnerChunk* chunk = findChunk(&table->inners, 128, x, create, innerPool());
        if (!chunk)
            return nullptr;
        table = &chunk->entries[x - chunk->base];
        // Zeros move in from below, so after at most four inner steps the index is 0 and a leaf
        // ends the loop.
        shifted <<= 8;
    }
}

void VoidTableIndexedByDaspCode::clear()
{
    while (VoidTableLeafChunk* chunk = leaves) {
        // The link lives inside the block, so it is read before the block goes back to its pool.
        leaves = chunk->next;
        leafPool().deleteBlock(chunk);
    }
    while (VoidTableInnerChunk* chunk = inners) {
        inners = chunk->next;
        for (VoidTableIndexedByDaspCode& sub : chunk->entries)
            sub.clear();
        innerPool().deleteBlock(chunk);
    }
}

size_t VoidTableIndexedByDaspCode::memoryUsage() const
{
    size_t bytes = 0;
    for (const VoidTableLeafChunk* c = leaves; c; c = c->next)
        bytes += sizeof(VoidTableLeafChunk);
    for (const VoidTableInnerChunk* c = inners; c; c = c->next) {
        bytes += sizeof(VoidTableInnerChunk);
        for (const VoidTableIndexedByDaspCode& sub : c->entries)
            bytes += sub.memoryUsage();
    }
    return bytes;
}

bool VoidTableIndexedByDaspCodeIterator::push(int type, void* node)
{
    if (depth_ >= StackMax) {
        ZLOG(sLog, 4, u"VoidTableIndexedByDaspCodeIterator::push: error, stack full at %d nodes\n", StackMax);
        end();
        return false;
    }
    stack_[depth_++] = {type, node};
    return true;
}

void VoidTableIndexedByDaspCodeIterator::end()
{
    depth_ = 0;
    current_ = nullptr;
}

void VoidTableIndexedByDaspCodeIterator::begin(VoidTableIndexedByDaspCode* table)
{
    end();
    slot_ = 0;
    if (table && push(NodeTable, table))
        incr();
}

void VoidTableIndexedByDaspCodeIterator::incr()
{
    current_ = nullptr;
    while (!current_ && depth_ > 0) {
        const Node top = stack_[depth_ - 1];
        switch (top.type) {
        case NodeTable: {
            --depth_;
            auto* table = static_cast<VoidTableIndexedByDaspCode*>(top.node);
            if (!table)
                break;
            // Last in, first out: the leaves, pushed second, are walked before the inner chunks.
            if (table->inners && !push(NodeInnerChunk, table->inners))
                return;
            if (table->leaves && !push(NodeLeafChunk, table->leaves))
                return;
            slot_ = 0;
            break;
        }
        case NodeLeafChunk: {
            // The chunk stays on the stack until its ten slots are used up.
            auto* chunk = static_cast<VoidTableLeafChunk*>(top.node);
            if (slot_ <= 9) {
                current_ = &chunk->entries[slot_++];
                break;
            }
            --depth_;
            if (chunk->next && !push(NodeLeafChunk, chunk->next))
                return;
            slot_ = 0;
            break;
        }
        case NodeInnerChunk: {
            --depth_;
            auto* chunk = static_cast<VoidTableInnerChunk*>(top.node);
            if (chunk->next && !push(NodeInnerChunk, chunk->next))
                return;
            // Entry 9 goes in first so that entry 0 comes out first. Four nested inner chunks, the
            // most that lookup() builds, need 41 of the 50 places: ten nodes for each of the three
            // outer levels and eleven for the last.
            for (int i = 9; i >= 0; --i)
                if (!push(NodeTable, &chunk->entries[i]))
                    return;
            break;
        }
        default:
            ZLOG(sLog, 4, u"VoidTableIndexedByDaspCodeIterator::incr: error, invalid node type %d\n", top.type);
            end();
            return;
        }
    }
}
