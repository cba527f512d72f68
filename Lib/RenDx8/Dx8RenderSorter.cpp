/*
 * Files each grouped draw under its layout key, then its first vertex buffer, then its texture,
 * and joins the chains into one list on request. addGrouped() takes its nodes from the frame arena
 * behind allocate(), so reset() clears the bucket heads together with that arena.
 */
#include "RenDx8/Dx8RenderSorter.h"

#include "LogApi/Log.h"
#include "Ren/RenVbuf.h"

#include <cstring>
#include <functional>
#include <new>

namespace {

LogFacilityHandle sLog(u"Graphics");

}  // namespace

u32 Dx8RenderSorter::keyOf(const RenOp* op)
{
    // Flag 0x10 is bit 4 and moves to bit 31, so a lit draw of format 0x29 gets the key
    // 0x80000029.
    u32 key = static_cast<u32>(op->flags & RenOpLighting) << 27;
    const Bbuf* bbuf = op->bbuf ? Bbuf::from(op->bbuf) : nullptr;
    if (!bbuf || bbuf->vbufCount() == 0) return key | 0x29;
    key |= bbuf->vbuf(0)->format();
    if (bbuf->vbufCount() > 1) key |= bbuf->vbuf(1)->format() << 15;
    return key;
}

void Dx8RenderSorter::reset()
{
    lists_.reset();
    for (KeyEntry*& head : buckets_) head = nullptr;
}

void Dx8RenderSorter::trackHighWater()
{
    const u32 requested = lists_.requestedBytes();
    if (requested > highWater_) {
        ZLOG(sLog, 4, u"DX8: deferredOpMemory this frame is %d bytes; up from %d bytes\n", static_cast<int>(requested),
             static_cast<int>(highWater_));
        highWater_ = requested;
    }
}

void Dx8RenderSorter::addGrouped(RenOp* op)
{
    const u32 key = keyOf(op);
    std::memcpy(&op->sortKey, &key, sizeof key);
    const void* vbuf = op->bbuf && Bbuf::from(op->bbuf)->vbufCount() > 0 ? Bbuf::from(op->bbuf)->vbuf(0) : nullptr;

    // Different keys can share a bucket: 0x29 and 0x80000029 both land in bucket 41. The chain is
    // kept ascending by key.
    KeyEntry** keyLink = &buckets_[bucketOf(key)];
    while (*keyLink && (*keyLink)->key < key) keyLink = &(*keyLink)->next;
    if (!*keyLink || (*keyLink)->key != key) {
        void* memory = allocate(sizeof(KeyEntry));
        // Without memory the draw is left out of the grouped list.
        if (!memory) return;
        *keyLink = new (memory) KeyEntry{key, nullptr, *keyLink};
    }
    VbufEntry** vbufLink = &(*keyLink)->vbufs;
    while (*vbufLink && std::less<const void*>()((*vbufLink)->vbuf, vbuf)) vbufLink = &(*vbufLink)->next;
    if (!*vbufLink || (*vbufLink)->vbuf != vbuf) {
        void* memory = allocate(sizeof(VbufEntry));
        if (!memory) return;
        *vbufLink = new (memory) VbufEntry{vbuf, nullptr, 0, *vbufLink};
    }
    VbufEntry* entry = *vbufLink;
    // Before the first op with an equal or larger texture.
    RenOp** link = &entry->first;
    // Bounded by the count and not by a null link, since groupedOps() ties the tail of one chain
    // to the head of another.
    for (int i = 0; i < entry->count && !std::less_equal<const void*>()(op->texture, (*link)->texture); ++i)
        link = &(*link)->next;
    op->next = *link;
    *link = op;
    ++entry->count;
}

RenOp* Dx8RenderSorter::groupedOps()
{
    RenOp* result = nullptr;
    for (KeyEntry* bucket : buckets_)
        for (KeyEntry* k = bucket; k; k = k->next)
            for (VbufEntry* v = k->vbufs; v; v = v->next) {
                if (v->count == 0) continue;
                RenOp* last = v->first;
                for (int i = 1; i < v->count; ++i) last = last->next;
                last->next = result;
                result = v->first;
            }
    return result;
}
