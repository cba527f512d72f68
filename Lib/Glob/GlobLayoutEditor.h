// The layout and operation faces of one glob, with its operation log: a ring of entries from which
// whole operations are undone and redone.
#pragma once

#include "Glob/GlobLayout.h"

class Glob;
class PixGlobWriter;

class GlobLayoutEditor final : public PixGlobLayout, public PixGlobLayoutOperation
{
public:
    explicit GlobLayoutEditor(Glob* glob) : glob_(glob) {}

    // Opens an edit; log (may be none) must hold logLength() entries.
    PixGlobLayout* begin(GlobLogEntry* log);
    bool isOpen() const { return open_; }
    PixGlobBlockListener* listener() const { return open_ ? listener_ : nullptr; }
    // The ring's length: history length + 3 x max blocks + 1.
    u32 logLength() const;
    // Drops every entry (clearing the layout while an edit is open).
    void emptyLog() { forgetHistory(); }
    // Drops the log's entries and closes the edit without telling anyone.
    void reset();

    // PixGlobLayout
    void setBlockListener(PixGlobBlockListener* listener) override { listener_ = listener; }
    void endLayoutEdit(bool notify) override;
    u32 numBlocks() override;
    GlobBlock* nthBlock(u32 index) override;
    u8 freeGroupId() override;
    u32 freeGroupIds(u8* out, u32 n) override;
    void setLodRanges(const double ranges[4]) override;
    PixGlobLayoutOperation* beginOperation() override;
    bool canUndo() override { return log_ && head_ != tail_; }
    bool canRedo() override { return redoCount_ != 0; }
    u32 mergeWithPrevious() override;
    bool lastOperationTouched(GlobBlock* block) override;
    void undo() override;
    void redo() override;
    void forgetHistory() override
    {
        forgetRedo();
        forgetUndo();
    }
    void forgetUndo() override;
    void forgetRedo() override;
    void position(Triple* out) override;
    void orientation(FastOri* out) override;

    // PixGlobLayoutOperation
    u32 addBlock(const GlobBlockDesc& desc, u32 count, const GlobCustomMaterialDesc* descs, GlobBlock** out) override;
    u32 removeBlock(GlobBlock* block) override;
    u32 changeBlock(GlobBlock* block, const GlobBlockDesc& desc, u32 count, const GlobCustomMaterialDesc* descs) override;
    const WChar* lastMessage() override { return message_; }
    void commit() override;
    void cancel() override;

private:
    u32 next(u32 i) const { return i + 1 == logLength() ? 0 : i + 1; }
    u32 prev(u32 i) const { return i == 0 ? logLength() - 1 : i - 1; }
    u32 held() const { return (head_ + logLength() - tail_) % logLength(); }
    GlobLogEntry* record();
    void discard(GlobLogEntry* entry);
    void toggle(GlobLogEntry* entry);
    void undoStep();
    void redoStep();
    void rollback();
    bool refuse(const WChar* message);
    bool operationFull() const;
    void recomputeReadiness();

    Glob* glob_;
    GlobLogEntry* log_ = nullptr;
    PixGlobBlockListener* listener_ = nullptr;
    u32 head_ = 0;
    u32 tail_ = 0;
    u32 redoCount_ = 0;
    u32 operationEntries_ = 0;
    bool operationOpen_ = false;
    bool open_ = false;
    const WChar* message_ = u"";
};
