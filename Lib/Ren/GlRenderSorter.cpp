/*
 * Collects a frame's ops in three linked lists and hands out arena memory. The sorted and overlay
 * lists are ordered by key on insertion, while the grouped list finds an op's place through two
 * hash tables instead of a walk. One reset empties lists, tables and arena together, so arena
 * pointers must not outlive it.
 */
#include "Ren/GlRenderSorter.h"

#include "Fid/Fid.h"

#include <cstdint>

GlRenderSorter::GlRenderSorter() : arena_(new u8[RenSorterArenaBytes])
{
    reset();
}

GlRenderSorter::~GlRenderSorter() = default;

void GlRenderSorter::attach(PixRenderSystem* system, PixRenderCore* core)
{
    system_ = system;
    core_ = core;
}

void GlRenderSorter::insertSorted(RenOp** head, RenOp* op)
{
    RenOp** link = head;
    // The strict comparison stops at an equal key, so a new op goes ahead of older ones with its
    // key: adding A(5), B(3), C(5) gives B, C, A.
    while (*link && (*link)->sortKey < op->sortKey)
        link = &(*link)->next;
    op->next = *link;
    *link = op;
}

void GlRenderSorter::addSorted(RenOp* op)
{
    insertSorted(&sorted_, op);
}

void GlRenderSorter::addOverlay(RenOp* op)
{
    insertSorted(&overlay_, op);
}

GlRenderSorter::PairEntry* GlRenderSorter::findPair(void* texture, PixRenBbuf* bbuf, int bucket)
{
    for (int i = pairHeads_[bucket]; i >= 0; i = pairs_[i].next)
        if (pairs_[i].texture == texture && pairs_[i].bbuf == bbuf) return &pairs_[i];
    return nullptr;
}

GlRenderSorter::TextureEntry* GlRenderSorter::findTexture(void* texture, int bucket)
{
    for (int i = textureHeads_[bucket]; i >= 0; i = textures_[i].next)
        if (textures_[i].texture == texture) return &textures_[i];
    return nullptr;
}

void GlRenderSorter::addGrouped(RenOp* op)
{
    // Called from an object's drawing code; the tables it grows live from frame to frame, past the
    // caller's domain.
    FidSystemScope system;
    const uintptr_t texture = reinterpret_cast<uintptr_t>(op->texture);
    const uintptr_t bbuf = reinterpret_cast<uintptr_t>(op->bbuf);
    const int pairBucket = static_cast<int>(((texture ^ bbuf) >> 8) & (PairBuckets - 1));
    const int textureBucket = static_cast<int>((texture >> 8) & (TextureBuckets - 1));

    if (PairEntry* pair = findPair(op->texture, op->bbuf, pairBucket)) {
        // Going in second leaves pair->first unchanged, so the table entry stays valid without an
        // update.
        op->next = pair->first->next;
        pair->first->next = op;
        if (op->next && op->next->texture != op->texture) {
            if (TextureEntry* entry = findTexture(op->texture, textureBucket)) entry->last = op;
        }
        return;
    }
    pairs_.push_back({op->texture, op->bbuf, op, pairHeads_[pairBucket]});
    pairHeads_[pairBucket] = static_cast<int>(pairs_.size() - 1);
    if (TextureEntry* entry = findTexture(op->texture, textureBucket)) {
        op->next = entry->last->next;
        entry->last->next = op;
        entry->last = op;
        return;
    }
    // A new texture starts at the head of the list, where it cannot split an existing group.
    op->next = grouped_;
    grouped_ = op;
    textures_.push_back({op->texture, op, textureHeads_[textureBucket]});
    textureHeads_[textureBucket] = static_cast<int>(textures_.size() - 1);
}

void* GlRenderSorter::allocate(u32 bytes)
{
    requested_ += bytes;
    const u32 aligned = (cursor_ + 7u) & ~7u;
    // Subtracting keeps a huge byte count from wrapping round. With the cursor at 13, a request
    // for 10 starts at 16 and leaves the cursor at 26. A failure moves the cursor to the end, so
    // later non-empty requests fail too until reset.
    if (aligned > RenSorterArenaBytes || bytes > RenSorterArenaBytes - aligned) {
        cursor_ = RenSorterArenaBytes;
        return nullptr;
    }
    cursor_ = aligned + bytes;
    return arena_.get() + aligned;
}

void GlRenderSorter::reset()
{
    grouped_ = sorted_ = overlay_ = nullptr;
    // Links are indices because the vectors may move as they grow; 0 is a valid index, so -1 marks
    // an empty bucket.
    for (int& head : pairHeads_) head = -1;
    for (int& head : textureHeads_) head = -1;
    pairs_.clear();
    textures_.clear();
    cursor_ = 0;
    requested_ = 0;
}

void GlRenderSorter::trackHighWater()
{
    // Must run before reset, which zeroes the count; failed requests are included, so the mark can
    // exceed the arena size.
    if (requested_ > highWater_) highWater_ = requested_;
}
