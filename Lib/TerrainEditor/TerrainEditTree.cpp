/*
 * Keeps a session's edits in a quadtree rooted at the session's block, where a node may carry 256
 * samples of data, and mirrors that data to the terrain database while registered. Writing edits
 * first clears the flagged ground in the target block and the finer blocks below it, then stores
 * the new samples, and recount() carries the totals up to the root. The newest undo point records
 * a block's state before its first change, so saveForUndo() has to come before any write to the
 * samples. undo() and redo() restore a point through the same recording functions, which thereby
 * fill the point for the opposite direction.
 */
#include "TerrainEditor/TerrainEditTree.h"

#include "ZamtaCore/Heap.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr int FineLevel = 17;
// From this level on, recount() adds up the children; at coarser levels it takes the largest
// child.
constexpr int CountLevel = 15;

// Position p at level `from` taken to level `to`: the containing sample when `to` is coarser,
// the first covered one when finer.
int64_t AtLevel(int64_t p, int from, int to)
{
    // Sample 37 at level 18 becomes 37 >> 2 = 9 at level 16 and 37 * 4 = 148 at level 20.
    const int d = from - to;
    if (d >= 0)
        return d >= 63 ? (p < 0 ? -1 : 0) : p >> d;
    return p * (int64_t(1) << std::min(-d, 32));
}

uint32_t RasterU32(const GrasterDesc& r, int x, int y)
{
    return *reinterpret_cast<const uint32_t*>(r.pixel(x, y));
}

uint16_t RasterU16(const GrasterDesc& r, int x, int y)
{
    return *reinterpret_cast<const uint16_t*>(r.pixel(x, y));
}

// The 16 x 16 flags of block (c, r) of the area; false when all are 0.
bool CopyFlags(const GrasterDesc& flags, int c, int r, uint8_t* out)
{
    bool any = false;
    for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 16; ++i) {
            out[j * 16 + i] = *flags.pixel(c * 16 + i, r * 16 + j);
            any |= out[j * 16 + i] != 0;
        }
    return any;
}

}  // namespace

TerrainEditTree::TerrainEditTree(PixTerrainDb* db, const TerrainBlockAddr& blockAddr, u64 stepNumber)
    : db_(db), blockAddr_(blockAddr), stepNumber_(stepNumber)
{
}

// The database holds pointers to the edit data, so everything is unregistered before it is freed.
TerrainEditTree::~TerrainEditTree()
{
    unregisterAll();
    destroyTree(root_);
    for (TerrainUndoPoint* lists : {undoFirst_, redoFirst_})
        while (lists != nullptr) {
            TerrainUndoPoint* next = lists->next;
            destroyPoint(lists);
            lists = next;
        }
}

void TerrainEditTree::destroyTree(TerrainEditBlock* b)
{
    if (b == nullptr)
        return;
    for (TerrainEditBlock* c : b->children)
        destroyTree(c);
    delete b->data;
    delete b;
}

// Nearest gives the deepest existing block on the way to addr, or null in an empty tree. Create
// also makes the missing blocks in between, so a block's ancestors exist whenever it does.
TerrainEditBlock* TerrainEditTree::findBlock(const TerrainBlockAddr& addr, TerrainFindMode mode)
{
    // Only blocks inside the session's block belong to the tree.
    const int below = int(addr.level) - int(blockAddr_.level);
    // The limit of 31 levels also keeps the shift k below within 0 to 30.
    if (addr.face != blockAddr_.face || below < 0 || below > 31 ||
        AtLevel(addr.x, addr.level, blockAddr_.level) != blockAddr_.x ||
        AtLevel(addr.y, addr.level, blockAddr_.level) != blockAddr_.y)
        return nullptr;
    // Points at the link that leads to the current block, the root's or a parent's, so that Create
    // can fill in an empty one.
    TerrainEditBlock** slot = &root_;
    TerrainEditBlock* from = nullptr;
    TerrainBlockAddr walked = blockAddr_;
    for (;;) {
        TerrainEditBlock* b = *slot;
        if (b == nullptr) {
            if (mode == TerrainFindMode::Nearest)
                return from;
            if (mode == TerrainFindMode::Exact)
                return nullptr;
            b = ZAMTA_NEW(TerrainEditBlock);
            b->parent = from;
            b->addr = walked;
            *slot = b;
            ++blockCount_;
        }
        if (SameTerrainBlock(b->addr, addr))
            return b;
        // Each bit of the address picks a child, highest first. From x = 5 at level 15 to x = 22
        // at level 17, k is 1 and the bit is 1, giving 11; then k is 0 and the bit is 0, giving
        // 22.
        const int k = int(addr.level) - int(b->addr.level) - 1;
        const int bx = (addr.x >> k) & 1;
        const int by = (addr.y >> k) & 1;
        walked = TerrainBlockAddr{2 * b->addr.x + bx, 2 * b->addr.y + by, u16(b->addr.level + 1), b->addr.face};
        from = b;
        slot = &b->children[bx + 2 * by];
    }
}

void TerrainEditTree::notifyChanged(TerrainEditData* data)
{
    if (db_ != nullptr)
        db_->threedModChanged(data);
}

// Frees the node alone, so the caller must have removed its data and children. The index into the
// parent's children has to match the one findBlock() uses.
void TerrainEditTree::deleteBlock(TerrainEditBlock* block)
{
    if (block->parent != nullptr)
        block->parent->children[(block->addr.x & 1) + 2 * (block->addr.y & 1)] = nullptr;
    else
        root_ = nullptr;
    --blockCount_;
    delete block;
}

// Recomputes the block and each ancestor from the bits and the children's stored counts, so the
// blocks below it must be right already.
void TerrainEditTree::recount(TerrainEditBlock* block)
{
    for (TerrainEditBlock* b = block; b != nullptr; b = b->parent) {
        b->editedCount = b->data != nullptr ? uint32_t(b->data->editedCount()) : 0;
        uint32_t v = 0;
        for (TerrainEditBlock* c : b->children) {
            if (c == nullptr)
                continue;
            const uint32_t n = c->subtreeCount + c->editedCount;
            // Children with totals 10, 20, 0 and 5 give 35 at level 15 or finer, but 20 at a
            // coarser level.
            v = b->addr.level >= CountLevel ? v + n : std::max(v, n);
        }
        b->subtreeCount = v;
    }
}

// A block goes into one of the two lists, once per undo point. Later changes under the same point
// thus cannot overwrite the state first recorded.
bool TerrainEditTree::recorded(const TerrainUndoPoint* p, const TerrainBlockAddr& addr) const
{
    for (const TerrainEditData* d = p->savedFirst; d != nullptr; d = d->next)
        if (SameTerrainBlock(d->addr, addr))
            return true;
    for (const TerrainBlockAddrNode* n = p->createdFirst; n != nullptr; n = n->next)
        if (SameTerrainBlock(n->addr, addr))
            return true;
    return false;
}

TerrainEditData* TerrainEditTree::createData(TerrainEditBlock* block)
{
    TerrainEditData* d = ZAMTA_NEW(TerrainEditData);
    d->addr = block->addr;
    d->stacking = stepNumber_;
    block->data = d;
    if (registered_)
        db_->registerThreedMod(d, nullptr);
    TerrainUndoPoint* p = newestPoint();
    // Noted as created so that undo removes the data again. If the point already saved an older
    // state of this block, that copy is what undo needs, and no entry is made.
    if (p != nullptr && !recorded(p, block->addr)) {
        TerrainBlockAddrNode* n = ZAMTA_NEW(TerrainBlockAddrNode);
        n->addr = block->addr;
        n->prev = p->createdLast;
        (p->createdLast != nullptr ? p->createdLast->next : p->createdFirst) = n;
        p->createdLast = n;
    }
    return d;
}

// The old samples go without an undo copy, so this suits a tree without undo points, as reading a
// session file requires.
TerrainEditData* TerrainEditTree::replaceData(TerrainEditBlock* block)
{
    if (block->data != nullptr) {
        if (registered_)
            db_->unregisterThreedMod(block->data);
        delete block->data;
        block->data = nullptr;
    }
    return createData(block);
}

// Must run before the samples change. Repeated calls under one undo point do nothing, and neither
// does a call for data created under it, since undo simply removes that.
void TerrainEditTree::saveForUndo(TerrainEditBlock* block)
{
    TerrainUndoPoint* p = newestPoint();
    if (p == nullptr || block->data == nullptr || recorded(p, block->addr))
        return;
    TerrainEditData* copy = ZAMTA_NEW(TerrainEditData);
    copy->copyFrom(*block->data);
    copy->prev = p->savedLast;
    (p->savedLast != nullptr ? p->savedLast->next : p->savedFirst) = copy;
    p->savedLast = copy;
}

// Needs a block with data. The node stays in the tree and its counts stay as they were, so callers
// recount or delete it themselves.
void TerrainEditTree::removeData(TerrainEditBlock* block)
{
    saveForUndo(block);
    if (registered_)
        db_->unregisterThreedMod(block->data);
    delete block->data;
    block->data = nullptr;
}

void TerrainEditTree::registerAll()
{
    // Without a database registered_ stays false, which is why code that tests registered_ can use
    // db_ without a null check.
    if (registered_ || db_ == nullptr)
        return;
    registered_ = true;
    walk([this](TerrainEditBlock* b) {
        if (b->data != nullptr)
            db_->registerThreedMod(b->data, nullptr);
    });
}

void TerrainEditTree::unregisterAll()
{
    if (!registered_)
        return;
    registered_ = false;
    walk([this](TerrainEditBlock* b) {
        if (b->data != nullptr)
            db_->unregisterThreedMod(b->data);
    });
}

void TerrainEditTree::applyEdits(const TerrainBlockAddr& first, int columns, int rows, const GrasterDesc& flags,
                                 const GrasterDesc& heights, const GrasterDesc& attributes)
{
    uint8_t local[256];
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const TerrainBlockAddr target{first.x + c, first.y + r, first.level, first.face};
            // A block without flags is skipped before Create could add an empty node for it.
            if (!CopyFlags(flags, c, r, local))
                continue;
            if (TerrainEditBlock* existing = findBlock(target, TerrainFindMode::Exact))
                clearEdits(local, target, existing);
            // Looked up again rather than reusing existing, because clearEdits() may have deleted
            // that block.
            TerrainEditBlock* node = findBlock(target, TerrainFindMode::Create);
            if (node == nullptr)
                continue;
            if (node->data == nullptr)
                createData(node);
            saveForUndo(node);
            TerrainEditData* d = node->data;
            int fresh = 0;
            for (int s = 0; s < 256; ++s) {
                if (local[s] == 0)
                    continue;
                // Counts just the samples whose bit was off, so overwriting an edited sample does
                // not count it twice.
                if (!d->isEdited(s))
                    ++fresh;
                d->setEdited(s, true);
                // Sample 37 is column 5, row 2; in the second block of the first row it reads
                // pixel (21, 2).
                const int x = c * 16 + (s & 15), y = r * 16 + (s >> 4);
                d->heights[s] = RasterU32(heights, x, y);
                d->attributes[s] = RasterU16(attributes, x, y);
            }
            if (fresh != 0) {
                if (target.level >= FineLevel)
                    fineSampleCount_ += uint32_t(fresh);
                recount(node);
            }
            // Told even when no bit was newly set, since heights or attributes may have changed.
            notifyChanged(d);
        }
}

void TerrainEditTree::eraseEdits(const TerrainBlockAddr& first, int columns, int rows, const GrasterDesc& flags)
{
    uint8_t local[256];
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const TerrainBlockAddr target{first.x + c, first.y + r, first.level, first.face};
            if (!CopyFlags(flags, c, r, local))
                continue;
            // If the target block does not exist, there is nothing finer below it to erase either.
            if (TerrainEditBlock* existing = findBlock(target, TerrainFindMode::Exact))
                clearEdits(local, target, existing);
        }
}

// Clears flagged samples in the block and its descendants. It may delete the block, so the caller
// must not use the pointer afterwards.
void TerrainEditTree::clearEdits(const uint8_t* flags, const TerrainBlockAddr& flagsAddr, TerrainEditBlock* block)
{
    saveForUndo(block);
    const TerrainBlockAddr& b = block->addr;
    if (b.face != flagsAddr.face)
        return;
    // The flags sample under each of the block's samples (-1 outside the flags' block).
    auto flagIndex = [&](int s) {
        // Flags of block x = 5 at level 17 start at sample 80. A level 18 block with x = 11 has
        // samples 176 to 191, which halve to 88 to 95 and so fall on flag columns 8 to 15.
        const int64_t x = AtLevel(int64_t(b.x) * 16 + (s & 15), b.level, flagsAddr.level) - int64_t(flagsAddr.x) * 16;
        const int64_t y = AtLevel(int64_t(b.y) * 16 + (s >> 4), b.level, flagsAddr.level) - int64_t(flagsAddr.y) * 16;
        return x < 0 || x > 15 || y < 0 || y > 15 ? -1 : int(y) * 16 + int(x);
    };
    bool overlap = false;
    for (int s = 0; s < 256 && !overlap; ++s)
        overlap = flagIndex(s) >= 0;
    if (!overlap)
        return;
    bool changed = false;
    if (TerrainEditData* d = block->data) {
        bool remains = false;
        for (int s = 0; s < 256; ++s) {
            const int f = flagIndex(s);
            if (f >= 0 && flags[f] == 1) {
                if (d->isEdited(s) && b.level >= FineLevel)
                    --fineSampleCount_;
                d->setEdited(s, false);
                // Set even when this sample held no edit, because finer blocks below may have
                // edits on the same ground.
                changed = true;
            } else if (d->isEdited(s)) {
                remains = true;
            }
        }
        if (remains)
            notifyChanged(d);
        else
            removeData(block);
    } else {
        // A block without data still has to be passed through to reach its children.
        changed = true;
    }
    if (changed) {
        recount(block);
        // Goes by index, as the call may delete the child and empty its slot. Each child recounts
        // up to the root, so this block's subtree total ends up right.
        for (int i = 0; i < 4; ++i)
            if (block->children[i] != nullptr)
                clearEdits(flags, flagsAddr, block->children[i]);
    }
    // Tested after the children, so a block whose last child has just gone is deleted as well.
    if (block->data == nullptr && std::none_of(std::begin(block->children), std::end(block->children),
                                               [](const TerrainEditBlock* c) { return c != nullptr; }))
        deleteBlock(block);
}

void TerrainEditTree::editInfo(const TerrainBlockAddr& first, int columns, int rows, GrasterDesc* levels,
                               GrasterDesc* counts)
{
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const TerrainBlockAddr target{first.x + c, first.y + r, first.level, first.face};
            TerrainEditBlock* node = findBlock(target, TerrainFindMode::Nearest);
            uint32_t count = 0;
            TerrainEditBlock* n = node;
            while (n != nullptr && n->addr.level > CountLevel)
                n = n->parent;
            // A session finer than the counting level has no block there: 0.
            if (n != nullptr) {
                // A target coarser than level 15 that exists also counts what lies below it;
                // subtreeCount there is the largest child total, not a sum.
                if (n->addr.level < CountLevel && n->addr.level == target.level)
                    count = n->subtreeCount;
                for (TerrainEditBlock* a = n; a != nullptr; a = a->parent)
                    count += a->editedCount;
            }
            for (int j = 0; j < 16; ++j)
                for (int i = 0; i < 16; ++i) {
                    *reinterpret_cast<uint32_t*>(counts->pixel(c * 16 + i, r * 16 + j)) = count;
                    *reinterpret_cast<uint16_t*>(levels->pixel(c * 16 + i, r * 16 + j)) = 0xFFFF;
                }
            // A nearest block that is merely an ancestor is not marked, so edits coarser than the
            // target leave 0xFFFF. Descendants fall on the target's own 16 x 16 pixels, so the
            // next target's reset does not wipe them.
            if (node != nullptr && SameTerrainBlock(node->addr, target))
                markLevels(node, first, columns, rows, levels);
        }
}

void TerrainEditTree::markLevels(TerrainEditBlock* block, const TerrainBlockAddr& first, int columns, int rows,
                                 GrasterDesc* levels)
{
    if (TerrainEditData* d = block->data) {
        for (int s = 0; s < 256; ++s) {
            if (!d->isEdited(s))
                continue;
            const int64_t x =
                AtLevel(int64_t(block->addr.x) * 16 + (s & 15), block->addr.level, first.level) - int64_t(first.x) * 16;
            const int64_t y =
                AtLevel(int64_t(block->addr.y) * 16 + (s >> 4), block->addr.level, first.level) - int64_t(first.y) * 16;
            if (x < 0 || y < 0 || x >= int64_t(columns) * 16 || y >= int64_t(rows) * 16)
                continue;
            u16* p = reinterpret_cast<u16*>(levels->pixel(int(x), int(y)));
            // The finest level wins where several edits share a pixel. The empty mark needs its
            // own test, as 0xFFFF is larger than any level.
            if (*p == 0xFFFF || *p < block->addr.level)
                *p = block->addr.level;
        }
    }
    for (TerrainEditBlock* c : block->children)
        if (c != nullptr)
            markLevels(c, first, columns, rows, levels);
}

// The new point becomes the newest one, so saves and creations from here on are recorded in it.
TerrainUndoPoint* TerrainEditTree::appendUndoPoint()
{
    TerrainUndoPoint* p = ZAMTA_NEW(TerrainUndoPoint);
    p->prev = undoLast_;
    (undoLast_ != nullptr ? undoLast_->next : undoFirst_) = p;
    undoLast_ = p;
    ++undoCount_;
    return p;
}

// Takes the point out of the undo list without freeing it; its links are cleared so it can join
// the redo list.
void TerrainEditTree::unlinkUndo(TerrainUndoPoint* p)
{
    (p->prev != nullptr ? p->prev->next : undoFirst_) = p->next;
    (p->next != nullptr ? p->next->prev : undoLast_) = p->prev;
    p->prev = p->next = nullptr;
    --undoCount_;
}

void TerrainEditTree::destroyPoint(TerrainUndoPoint* p)
{
    for (TerrainEditData* d = p->savedFirst; d != nullptr;) {
        TerrainEditData* next = d->next;
        delete d;
        d = next;
    }
    for (TerrainBlockAddrNode* n = p->createdFirst; n != nullptr;) {
        TerrainBlockAddrNode* next = n->next;
        delete n;
        n = next;
    }
    delete p;
}

void TerrainEditTree::newUndoPoint()
{
    // A new step makes the undone ones unreachable, so the redo list is emptied.
    while (redoFirst_ != nullptr) {
        TerrainUndoPoint* next = redoFirst_->next;
        destroyPoint(redoFirst_);
        redoFirst_ = next;
    }
    if (undoCount_ >= MaxUndoPoints) {
        TerrainUndoPoint* oldest = undoFirst_;
        unlinkUndo(oldest);
        destroyPoint(oldest);
    }
    appendUndoPoint();
}

void TerrainEditTree::undo()
{
    TerrainUndoPoint* p = undoLast_;
    if (p == nullptr)
        return;
    unlinkUndo(p);
    // Appended before restore(), so that the state being undone is recorded in q. That point then
    // moves to the front of the redo list, while p is used up.
    TerrainUndoPoint* q = appendUndoPoint();
    restore(p);
    destroyPoint(p);
    unlinkUndo(q);
    q->next = redoFirst_;
    if (redoFirst_ != nullptr)
        redoFirst_->prev = q;
    redoFirst_ = q;
}

void TerrainEditTree::redo()
{
    TerrainUndoPoint* p = redoFirst_;
    if (p == nullptr)
        return;
    redoFirst_ = p->next;
    if (redoFirst_ != nullptr)
        redoFirst_->prev = nullptr;
    p->next = nullptr;
    // Records the present state for the next undo and stays on the undo list. The limit needs no
    // check, since each redo point came from an undo that took one off that list.
    appendUndoPoint();
    restore(p);
    destroyPoint(p);
}

void TerrainEditTree::restore(TerrainUndoPoint* p)
{
    // Data created under the point is removed first. removeData() saves it into the newest point
    // on the way, which lets the opposite step bring it back.
    for (TerrainBlockAddrNode* n = p->createdFirst; n != nullptr; n = n->next) {
        TerrainEditBlock* b = findBlock(n->addr, TerrainFindMode::Exact);
        if (b != nullptr && b->data != nullptr) {
            removeData(b);
            // The block's count goes with its data.
            recount(b);
        }
    }
    for (TerrainEditData* copy = p->savedFirst; copy != nullptr; copy = copy->next) {
        // Create, because clearing may have deleted the node along with its data. Data made here
        // is noted as created, so the opposite step removes it again.
        TerrainEditBlock* node = findBlock(copy->addr, TerrainFindMode::Create);
        if (node == nullptr)
            continue;
        if (node->data == nullptr)
            createData(node);
        // Does nothing for data just created; otherwise it must precede copyFrom(), which
        // overwrites the present samples.
        saveForUndo(node);
        node->data->copyFrom(*copy);
        recount(node);
        notifyChanged(node->data);
    }
}
