/*
 * Carries out layout edits on a glob and records each one in a ring of log entries supplied by the
 * caller. Entries from tail_ up to head_ can be undone, and the redoCount_ entries from head_
 * onwards can be redone; groupEnd marks the last entry of each operation. An edit runs from
 * begin() to endLayoutEdit(), and within it each operation runs from beginOperation() to commit()
 * or cancel(). Entries for removed or changed blocks keep references to custom materials, so they
 * must be discarded and not just overwritten. Without a log the edits still work but cannot be
 * undone.
 */
#include "Glob/GlobLayoutEditor.h"

#include "Glob/Glob.h"

#include <algorithm>

PixGlobLayout* Glob::beginLayoutEdit(GlobLogEntry* log, u32, bool releaseFrozen)
{
    if (releaseFrozen)
        releaseFrozenBatches();
    PixGlobLayout* layout = editor_.begin(log);
    layoutEditOpen_ = true;
    return layout;
}

u32 GlobLayoutEditor::logLength() const
{
    // With a history of 100 and 50 blocks the ring has 251 slots: 100 old entries, 150 for the
    // open operation and one that stays empty, so that head_ equal to tail_ always means no
    // entries.
    return glob_->historyLength() + 3 * glob_->maxBlocks() + 1;
}

PixGlobLayout* GlobLayoutEditor::begin(GlobLogEntry* log)
{
    reset();
    log_ = log;
    if (log_)
        for (u32 i = 0; i < logLength(); ++i)
            log_[i] = GlobLogEntry();
    open_ = true;
    return this;
}

void GlobLayoutEditor::reset()
{
    // This must come before log_ is cleared, because discarding the entries gives back their
    // material references.
    if (log_)
        forgetHistory();
    log_ = nullptr;
    listener_ = nullptr;
    head_ = tail_ = redoCount_ = 0;
    operationEntries_ = 0;
    operationOpen_ = false;
    open_ = false;
}

void GlobLayoutEditor::endLayoutEdit(bool notify)
{
    // The edit is closed before the user is told, so globChanged() finds the glob with no layout
    // edit open.
    reset();
    glob_->layoutEditOpen_ = false;
    if (notify && glob_->user())
        glob_->user()->globChanged();
}

u32 GlobLayoutEditor::numBlocks()
{
    return glob_->numBlocks();
}

GlobBlock* GlobLayoutEditor::nthBlock(u32 index)
{
    return glob_->nthBlock(index);
}

// Writes the lowest unused ids in ascending order and returns how many were found, which may be
// fewer than n. If blocks use 0 and 2, asking for two ids gives 1 and 3. Id 255 is not handed out.
u32 GlobLayoutEditor::freeGroupIds(u8* out, u32 n)
{
    bool used[256] = {};
    for (GlobBlock* b = glob_->active_; b; b = b->next)
        for (u8 g : b->desc.groups) {
            if (g == GlobNoGroup)
                break;
            used[g] = true;
        }
    u32 written = 0;
    for (u32 id = 0; id < 255 && written < n; ++id)
        if (!used[id])
            out[written++] = u8(id);
    return written;
}

u8 GlobLayoutEditor::freeGroupId()
{
    u8 id = GlobNoGroup;
    return freeGroupIds(&id, 1) == 1 ? id : GlobNoGroup;
}

void GlobLayoutEditor::setLodRanges(const double ranges[4])
{
    glob_->setLodRanges(ranges);
}

void GlobLayoutEditor::position(Triple* out)
{
    *out = glob_->position();
}

void GlobLayoutEditor::orientation(FastOri* out)
{
    *out = glob_->orientation();
}

PixGlobLayoutOperation* GlobLayoutEditor::beginOperation()
{
    operationEntries_ = 0;
    if (log_) {
        // Whole operations leave the history from its oldest end until it is short enough.
        s64 excess = s64(held()) - s64(glob_->historyLength());
        if (excess > 0) {
            bool endDiscarded = false;
            // Runs past the excess until an operation's last entry is gone, so no half operation
            // can be undone. With 105 entries held, a limit of 100 and an oldest operation of 8
            // entries, all 8 go and 97 remain.
            while (tail_ != head_ && (excess > 0 || !endDiscarded)) {
                endDiscarded = log_[tail_].groupEnd;
                discard(&log_[tail_]);
                tail_ = next(tail_);
                --excess;
            }
        }
    }
    operationOpen_ = true;
    return this;
}

// Needs a log, and forgetRedo() must have run first: the slot at head_ may otherwise hold a redo
// entry whose material references would be lost.
GlobLogEntry* GlobLayoutEditor::record()
{
    GlobLogEntry* entry = &log_[head_];
    head_ = next(head_);
    entry->groupEnd = false;
    return entry;
}

void GlobLayoutEditor::discard(GlobLogEntry* entry)
{
    // Only these two kinds own references through their description; an added entry carries the
    // default description.
    if (entry->kind == GlobLogRemoved || entry->kind == GlobLogChanged) {
        glob_->releaseMaterials(entry->desc);
        glob_->rebuildMaterialTable();
    }
    *entry = GlobLogEntry();
}

void GlobLayoutEditor::forgetRedo()
{
    if (log_) {
        u32 i = head_;
        for (u32 k = 0; k < redoCount_; ++k, i = next(i))
            discard(&log_[i]);
    }
    redoCount_ = 0;
}

void GlobLayoutEditor::forgetUndo()
{
    if (!log_)
        return;
    for (; tail_ != head_; tail_ = next(tail_))
        discard(&log_[tail_]);
}

bool GlobLayoutEditor::refuse(const WChar* message)
{
    message_ = message;
    return true;
}

bool GlobLayoutEditor::operationFull() const
{
    return operationEntries_ >= 3 * glob_->maxBlocks();
}

// All checks come before the first change, so a refused call leaves the glob, the log and the redo
// entries as they were.
u32 GlobLayoutEditor::addBlock(const GlobBlockDesc& desc, u32 count, const GlobCustomMaterialDesc* descs,
                               GlobBlock** out)
{
    GlobBlockDesc copy = desc;
    if (!glob_->materialsFit(count, descs, copy))
        return refuse(GlobMessageTooManyTextures);
    if (operationFull())
        return refuse(GlobMessageOperationTooBig);
    if (glob_->numBlocks() >= glob_->maxBlocks() || !glob_->free_)
        return refuse(GlobMessageBlockLimit);
    ++operationEntries_;
    forgetRedo();
    // Turns the copy's substitutions from indices into descs into slots of the glob's material
    // table, which is the form blocks store.
    glob_->acquireMaterials(count, descs, &copy);
    GlobBlock* block = glob_->addBlock(copy, 0, 0);
    if (log_) {
        GlobLogEntry* entry = record();
        entry->kind = GlobLogAdded;
        entry->desc = GlobDefaultBlockDesc();
        entry->block = block;
    }
    if (out)
        *out = block;
    return 0;
}

u32 GlobLayoutEditor::removeBlock(GlobBlock* block)
{
    if (operationFull())
        return refuse(GlobMessageOperationTooBig);
    if (!glob_->isActive(block))
        return 1;
    ++operationEntries_;
    forgetRedo();
    if (log_)
        glob_->releaseBlock(block, record());
    else
        glob_->removeBlock(block);
    return 0;
}

u32 GlobLayoutEditor::changeBlock(GlobBlock* block, const GlobBlockDesc& desc, u32 count,
                                  const GlobCustomMaterialDesc* descs)
{
    GlobBlockDesc copy = desc;
    if (!glob_->materialsFit(count, descs, copy))
        return refuse(GlobMessageTooManyMaterials);
    if (operationFull())
        return refuse(GlobMessageOperationTooBig);
    if (!glob_->isActive(block))
        return 1;
    ++operationEntries_;
    forgetRedo();
    // The new materials are acquired before the old ones are released, so a material used by both
    // descriptions is not destroyed and made again.
    glob_->acquireMaterials(count, descs, &copy);
    if (log_) {
        GlobLogEntry* entry = record();
        entry->kind = GlobLogChanged;
        entry->block = block;
        // The entry takes over the old description together with its material references, which is
        // why only the branch without a log releases them.
        entry->desc = block->desc;
    } else {
        glob_->releaseMaterials(block->desc);
        glob_->rebuildMaterialTable();
    }
    glob_->changeBlock(block, copy);
    return 0;
}

void GlobLayoutEditor::recomputeReadiness()
{
    glob_->invalidateReadiness();
    glob_->computeLoaded();
    glob_->computeCollisionReady();
}

void GlobLayoutEditor::commit()
{
    // An operation that changed nothing sets no mark, so it does not become an empty undo step.
    if (log_ && operationEntries_ > 0)
        log_[prev(head_)].groupEnd = true;
    recomputeReadiness();
    operationEntries_ = 0;
    operationOpen_ = false;
}

void GlobLayoutEditor::cancel()
{
    if (operationEntries_ > 0 && log_)
        rollback();
    // rollback() leaves the cancelled entries as redo entries; they are discarded here so that
    // redo() cannot bring them back.
    forgetRedo();
    recomputeReadiness();
    operationEntries_ = 0;
    operationOpen_ = false;
}

// Applies an entry in reverse and leaves in it what is needed to reverse that again, so undo and
// redo share this one method. An added entry relies on releaseBlock() turning it into a removed
// one.
void GlobLayoutEditor::toggle(GlobLogEntry* entry)
{
    switch (entry->kind) {
    case GlobLogAdded:
        glob_->releaseBlock(entry->block, entry);
        break;
    case GlobLogRemoved: {
        GlobBlock* block = glob_->addBlock(entry->desc, entry->word1, entry->word2);
        // The references now belong to the block again, so the description is reset without
        // releasing anything.
        entry->desc = GlobDefaultBlockDesc();
        entry->kind = GlobLogAdded;
        entry->block = block;
        break;
    }
    case GlobLogChanged: {
        const GlobBlockDesc current = entry->block->desc;
        glob_->changeBlock(entry->block, entry->desc);
        entry->desc = current;
        break;
    }
    default: break;
    }
}

void GlobLayoutEditor::undoStep()
{
    head_ = prev(head_);
    ++redoCount_;
    toggle(&log_[head_]);
}

void GlobLayoutEditor::redoStep()
{
    toggle(&log_[head_]);
    head_ = next(head_);
    --redoCount_;
}

void GlobLayoutEditor::rollback()
{
    while (head_ != tail_ && !log_[prev(head_)].groupEnd)
        undoStep();
}

void GlobLayoutEditor::undo()
{
    if (log_ && head_ != tail_) {
        const u32 last = prev(head_);
        // The mark would stop rollback() at once. It is put back afterwards, since redo() needs it
        // to know where the operation ends.
        log_[last].groupEnd = false;
        rollback();
        log_[last].groupEnd = true;
    }
    recomputeReadiness();
}

void GlobLayoutEditor::redo()
{
    while (log_ && redoCount_ != 0) {
        // Read before redoStep(), which moves head_ on to the next entry.
        const bool end = log_[head_].groupEnd;
        redoStep();
        if (end)
            break;
    }
    recomputeReadiness();
}

u32 GlobLayoutEditor::mergeWithPrevious()
{
    if (operationOpen_ || !log_ || held() <= 1)
        return 1;
    // The newest entry's own mark is passed over and the next older one is cleared. With marks on
    // entries 1 and 3, clearing the one on 1 makes entries 0 to 3 a single operation.
    u32 i = prev(head_);
    while (i != tail_) {
        i = prev(i);
        if (log_[i].groupEnd) {
            log_[i].groupEnd = false;
            return 0;
        }
    }
    return 1;
}

// Looks only at entries back to the previous operation's mark. A block that the operation removed
// does not count as touched.
bool GlobLayoutEditor::lastOperationTouched(GlobBlock* block)
{
    if (operationOpen_ || !log_ || head_ == tail_)
        return false;
    u32 i = prev(head_);
    for (;;) {
        const GlobLogEntry& e = log_[i];
        if ((e.kind == GlobLogAdded || e.kind == GlobLogChanged) && e.block == block)
            return true;
        if (i == tail_)
            return false;
        i = prev(i);
        if (log_[i].groupEnd)
            return false;
    }
}
