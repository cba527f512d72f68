// Layout editing: the block and operation limits with their texts, the two material-fit
// refusals, undo and redo by whole operations (same block objects), forgetting redo entries and
// the materials only they kept, the history trim by whole operations, merging, the last
// operation's touched blocks, free group ids and the block listener.
#include "GlobEditRig.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Drives layout editing through a GlobEditRig and watches the effect on the glob's blocks, its
// material table and the undo state. Edits run inside an operation from beginOperation, which
// answers 0 or 1 for an edit and ends with commit or cancel; rig.add makes and commits one of its
// own, so it counts as one undo step. BlockWithMaterials and Materials belong together: the
// block's substitutions index the list passed beside it. Text turns a message that may be null
// into a string that can be compared.
std::u16string Text(const WChar* text)
{
    return text ? std::u16string(text) : std::u16string();
}

// A block naming n materials of its own (substitution k names material k).
GlobBlockDesc BlockWithMaterials(u32 n)
{
    GlobBlockDesc d = GlobTestPlaceholder();
    // n may be at most 16, the number of substitutions in a block; the rest keep the value the
    // placeholder gave them.
    for (u32 k = 0; k < n; ++k)
        d.materialSubstitutions[k] = u8(k);
    return d;
}

// The letter makes names differ within a list and the prefix between lists: prefix "mB" gives
// mBa.dds, mBb.dds and so on. Tests that fill the table need this, because equal materials would
// share one entry.
std::vector<GlobCustomMaterialDesc> Materials(const std::u16string& prefix, u32 n)
{
    std::vector<GlobCustomMaterialDesc> out;
    for (u32 k = 0; k < n; ++k)
        out.push_back(GlobTestMaterial(prefix + std::u16string(1, char16_t(u'a' + k)) + u".dds"));
    return out;
}

// Writes one letter per call, so both the number and the order of the notifications can be checked
// with a single string comparison.
struct Listener final : PixGlobBlockListener
{
    void blockAdded(GlobBlock*) override { events += "a"; }
    void blockRemoved(GlobBlock*) override { events += "r"; }
    void blockChanged(GlobBlock*, const GlobBlockDesc&) override { events += "c"; }
    std::string events;
};

} // namespace

TEST(GlobLayout, TheHundredAndFiftyFirstBlockIsRefused)
{
    GlobEditRig rig;
    PixGlobLayoutOperation* op = rig.layout->beginOperation();
    // The 150th block is added separately below because its pointer is needed for the removal.
    for (int i = 0; i < 149; ++i)
        ASSERT_EQ(op->addBlock(GlobTestPlaceholder(), 0, nullptr, nullptr), 0u);
    EXPECT_EQ(Text(op->lastMessage()), u"");
    GlobBlock* last = nullptr;
    EXPECT_EQ(op->addBlock(GlobTestPlaceholder(), 0, nullptr, &last), 0u);
    EXPECT_NE(last, nullptr);
    EXPECT_EQ(op->addBlock(GlobTestPlaceholder(), 0, nullptr, nullptr), 1u);
    EXPECT_EQ(Text(op->lastMessage()), u"You can't add any more blocks.  You are at the limit.");
    EXPECT_EQ(rig.glob->numBlocks(), 150u);
    // The message stays after later successes.
    EXPECT_EQ(op->removeBlock(last), 0u);
    EXPECT_EQ(Text(op->lastMessage()), u"You can't add any more blocks.  You are at the limit.");
    op->commit();
}

TEST(GlobLayout, AnOperationHoldsFourHundredAndFiftyEntries)
{
    GlobEditRig rig;
    PixGlobLayoutOperation* op = rig.layout->beginOperation();
    // 150 adds, 150 changes and 150 removes make exactly 450 entries without exceeding the block
    // limit.
    GlobBlock* blocks[150];
    for (GlobBlock*& b : blocks)
        ASSERT_EQ(op->addBlock(GlobTestPlaceholder(), 0, nullptr, &b), 0u);
    for (GlobBlock* b : blocks)
        ASSERT_EQ(op->changeBlock(b, GlobTestPlaceholder(), 0, nullptr), 0u);
    for (int i = 0; i < 149; ++i)
        ASSERT_EQ(op->removeBlock(blocks[i]), 0u);
    EXPECT_EQ(op->removeBlock(blocks[149]), 0u); // the 450th
    const std::u16string tooBig = u"This is too big an operation.  Try a smaller operation.";
    // The glob is empty by now, so it is the number of entries that refuses this add, not the
    // number of blocks.
    EXPECT_EQ(op->addBlock(GlobTestPlaceholder(), 0, nullptr, nullptr), 1u);
    EXPECT_EQ(Text(op->lastMessage()), tooBig);
    EXPECT_EQ(rig.glob->numBlocks(), 0u);
    // Cancelling takes all 450 back.
    op->cancel();
    // Taking back the removes restores 150 blocks and taking back the adds removes them again,
    // which ends at the empty glob of the start. A cancelled operation leaves nothing to undo.
    EXPECT_EQ(rig.glob->numBlocks(), 0u);
    EXPECT_FALSE(rig.layout->canUndo());

    // A fresh operation: the 451st remove and change are refused too.
    GlobBlock* kept = rig.add(GlobTestPlaceholder());
    op = rig.layout->beginOperation();
    // 225 rounds of two changes reach 450 with a single block, which shows that repeated changes
    // of one block are not merged into one entry.
    for (int i = 0; i < 225; ++i) {
        ASSERT_EQ(op->changeBlock(kept, GlobTestPlaceholder(), 0, nullptr), 0u);
        ASSERT_EQ(op->changeBlock(kept, GlobTestPlaceholder(), 0, nullptr), 0u);
    }
    EXPECT_EQ(op->removeBlock(kept), 1u);
    EXPECT_EQ(Text(op->lastMessage()), tooBig);
    EXPECT_EQ(op->changeBlock(kept, GlobTestPlaceholder(), 0, nullptr), 1u);
    EXPECT_EQ(rig.glob->numBlocks(), 1u);
    op->commit();
}

TEST(GlobLayout, MaterialsThatDoNotFitAreRefusedWithTwoTexts)
{
    GlobEditRig rig;
    // 254 of the 255 entries in use: 15 blocks of 16 materials and one of 14.
    for (u32 b = 0; b < 16; ++b) {
        // 15 * 16 + 14 = 254, which leaves one entry of the table free.
        const u32 n = b < 15 ? 16 : 14;
        const std::vector<GlobCustomMaterialDesc> m = Materials(u"m" + std::u16string(1, char16_t(u'A' + b)), n);
        ASSERT_NE(rig.add(BlockWithMaterials(n), n, m.data()), nullptr) << b;
    }
    ASSERT_EQ(rig.materialsInUse(), 254u);
    GlobBlock* first = rig.glob->nthBlock(0);
    const std::vector<GlobCustomMaterialDesc> two = Materials(u"new", 2);

    PixGlobLayoutOperation* op = rig.layout->beginOperation();
    EXPECT_EQ(op->addBlock(BlockWithMaterials(2), 2, two.data(), nullptr), 1u);
    EXPECT_EQ(Text(op->lastMessage()), u"Too many custom textures.  They won't fit in the glob.");
    // Block 0 would give up 16 materials, but that makes no room: they are still needed to undo
    // the change. Two new ones therefore do not fit into the one free entry.
    EXPECT_EQ(op->changeBlock(first, BlockWithMaterials(2), 2, two.data()), 1u);
    EXPECT_EQ(Text(op->lastMessage()), u"Too many different materials in layout.  Use less variety.");
    // One new material fits.
    EXPECT_EQ(op->addBlock(BlockWithMaterials(1), 1, two.data(), nullptr), 0u);
    op->commit();
    EXPECT_EQ(rig.glob->numBlocks(), 17u);
    // Exactly one more than before, so the two refused calls left no material behind in the table.
    EXPECT_EQ(rig.materialsInUse(), 255u);
}

TEST(GlobLayout, UndoAndRedoWholeOperationsWithTheSameBlocks)
{
    GlobEditRig rig;
    Listener listener;
    rig.layout->setBlockListener(&listener);
    EXPECT_FALSE(rig.layout->canUndo());
    GlobBlock* a = rig.add(GlobTestPlaceholder());
    GlobBlock* b = rig.add(GlobTestPlaceholder());
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(rig.layout->canUndo());
    EXPECT_FALSE(rig.layout->canRedo());

    rig.layout->undo();
    EXPECT_EQ(rig.glob->numBlocks(), 1u);
    // The block added last goes first, and the remaining one is the same object, so pointers held
    // by callers stay valid.
    EXPECT_EQ(rig.glob->nthBlock(0), a);
    rig.layout->undo();
    EXPECT_EQ(rig.glob->numBlocks(), 0u);
    EXPECT_FALSE(rig.layout->canUndo());
    EXPECT_TRUE(rig.layout->canRedo());

    rig.layout->redo();
    EXPECT_EQ(rig.glob->numBlocks(), 1u);
    EXPECT_EQ(rig.glob->nthBlock(0), a);
    EXPECT_TRUE(rig.layout->canRedo());
    rig.layout->redo();
    EXPECT_EQ(rig.glob->nthBlock(1), b);
    EXPECT_FALSE(rig.layout->canRedo());
    // Two adds, two removals by undo and two adds by redo. The listener hears undo and redo as
    // ordinary edits.
    EXPECT_EQ(listener.events, "aarraa");

    // A change is undone to the description before it.
    GlobBlockDesc changed = GlobTestPlaceholder();
    changed.id = 7;
    PixGlobLayoutOperation* op = rig.layout->beginOperation();
    EXPECT_EQ(op->changeBlock(a, changed, 0, nullptr), 0u);
    op->commit();
    EXPECT_EQ(a->id(), 7);
    rig.layout->undo();
    // -1 is the id that the placeholder had before the change.
    EXPECT_EQ(a->id(), -1);
    rig.layout->redo();
    EXPECT_EQ(a->id(), 7);
}

TEST(GlobLayout, ANewOperationAfterUndoForgetsRedoAndItsMaterials)
{
    GlobEditRig rig;
    const std::vector<GlobCustomMaterialDesc> m = Materials(u"only", 1);
    ASSERT_NE(rig.add(BlockWithMaterials(1), 1, m.data()), nullptr);
    EXPECT_EQ(rig.materialsInUse(), 1u);
    rig.layout->undo();
    // The removed entry keeps the material for redo.
    EXPECT_EQ(rig.glob->numBlocks(), 0u);
    EXPECT_EQ(rig.materialsInUse(), 1u);
    // A new operation discards the undone one. Its entry held the last reference to the material,
    // so the table goes from 1 entry to 0.
    ASSERT_NE(rig.add(GlobTestPlaceholder()), nullptr);
    EXPECT_FALSE(rig.layout->canRedo());
    EXPECT_EQ(rig.materialsInUse(), 0u);
}

TEST(GlobLayout, HistoryIsTrimmedByWholeOperationsAboveItsLength)
{
    struct Case
    {
        // With 1 extra entry there are 201; dropping the first operation leaves 199 in 99 + 1 =
        // 100 operations. With 2 there are 202, and dropping it leaves 200, so again 100 undos.
        // The dropped operation held the two adds, which is why two blocks remain.
        u32 lastOperationEntries; // after 1 + 99 operations of two entries (200 entries)
        u32 undos;
        u32 blocksLeft;
    };
    // 200 entries: nothing goes. 201: the first operation goes whole (both its entries).
    for (const Case c : {Case{0, 100, 0}, Case{1, 100, 2}, Case{2, 100, 2}}) {
        GlobEditRig rig;
        PixGlobLayoutOperation* op = rig.layout->beginOperation();
        GlobBlock *a = nullptr, *b = nullptr;
        op->addBlock(GlobTestPlaceholder(), 0, nullptr, &a);
        op->addBlock(GlobTestPlaceholder(), 0, nullptr, &b);
        op->commit();
        for (int i = 0; i < 99; ++i) {
            op = rig.layout->beginOperation();
            op->changeBlock(a, GlobTestPlaceholder(), 0, nullptr);
            op->changeBlock(b, GlobTestPlaceholder(), 0, nullptr);
            op->commit();
        }
        if (c.lastOperationEntries) {
            op = rig.layout->beginOperation();
            for (u32 k = 0; k < c.lastOperationEntries; ++k)
                op->changeBlock(a, GlobTestPlaceholder(), 0, nullptr);
            op->commit();
        }
        // An operation that is cancelled without entries adds no undo step: the first case still
        // counts 100.
        rig.layout->beginOperation()->cancel();
        u32 undos = 0;
        // The bound ends the loop even if canUndo stays true.
        while (rig.layout->canUndo() && undos < 1000) {
            rig.layout->undo();
            ++undos;
        }
        EXPECT_EQ(undos, c.undos) << c.lastOperationEntries;
        EXPECT_EQ(rig.glob->numBlocks(), c.blocksLeft) << c.lastOperationEntries;
    }
}

TEST(GlobLayout, MergingJoinsTheLastTwoOperations)
{
    GlobEditRig rig;
    EXPECT_EQ(rig.layout->mergeWithPrevious(), 1u);
    rig.add(GlobTestPlaceholder());
    EXPECT_EQ(rig.layout->mergeWithPrevious(), 1u); // one entry
    rig.add(GlobTestPlaceholder());
    rig.add(GlobTestPlaceholder());
    PixGlobLayoutOperation* op = rig.layout->beginOperation();
    EXPECT_EQ(rig.layout->mergeWithPrevious(), 1u); // an operation is open
    op->cancel();
    EXPECT_EQ(rig.layout->mergeWithPrevious(), 0u);
    // The second and third adds are one step now: undo goes from three blocks to one, and redo
    // brings both back.
    rig.layout->undo();
    EXPECT_EQ(rig.glob->numBlocks(), 1u);
    rig.layout->redo();
    EXPECT_EQ(rig.glob->numBlocks(), 3u);
}

TEST(GlobLayout, LastOperationTouchedAddedAndChangedBlocksOnly)
{
    GlobEditRig rig;
    GlobBlock* changed = rig.add(GlobTestPlaceholder());
    GlobBlock* removed = rig.add(GlobTestPlaceholder());
    GlobBlock* earlier = rig.add(GlobTestPlaceholder());
    PixGlobLayoutOperation* op = rig.layout->beginOperation();
    GlobBlock* added = nullptr;
    op->addBlock(GlobTestPlaceholder(), 0, nullptr, &added);
    op->changeBlock(changed, GlobTestPlaceholder(), 0, nullptr);
    op->removeBlock(removed);
    // While the operation is open, the answer still refers to the one committed before it, which
    // added the block named earlier.
    EXPECT_FALSE(rig.layout->lastOperationTouched(added)); // still open
    op->commit();
    EXPECT_TRUE(rig.layout->lastOperationTouched(added));
    EXPECT_TRUE(rig.layout->lastOperationTouched(changed));
    EXPECT_FALSE(rig.layout->lastOperationTouched(removed));
    EXPECT_FALSE(rig.layout->lastOperationTouched(earlier));
}

TEST(GlobLayout, FreeGroupIdsSkipThoseInUse)
{
    GlobEditRig rig;
    GlobBlockDesc d = GlobTestPlaceholder();
    GlobAddGroup(&d, 0, 0);
    GlobAddGroup(&d, 2, 0);
    rig.add(d);
    u8 ids[4] = {};
    EXPECT_EQ(rig.layout->freeGroupIds(ids, 3), 3u);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[1], 3);
    EXPECT_EQ(ids[2], 4);
    // Asking does not reserve: id 1 was handed out above and is still the lowest free one.
    EXPECT_EQ(rig.layout->freeGroupId(), 1);
    u8 all[256];
    // There are 255 usable ids, 0 to 254. With two in use 253 are left, so the answer can be
    // smaller than the number asked for.
    EXPECT_EQ(rig.layout->freeGroupIds(all, 256), 253u);
}

TEST(GlobLayout, WithoutALogChangesStayAndEndingTellsTheUser)
{
    GlobEditRig rig;
    rig.layout->endLayoutEdit(true);
    EXPECT_EQ(rig.owner.changes, 1);
    // rig.layout must be replaced by the new layout, because rig.add and the operations below go
    // through it.
    rig.layout = rig.glob->beginLayoutEdit(nullptr, 0, false);
    GlobBlock* a = rig.add(GlobTestPlaceholder());
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(rig.layout->canUndo());
    // With no history, undo does nothing and the block stays.
    rig.layout->undo();
    EXPECT_EQ(rig.glob->numBlocks(), 1u);
    const std::vector<GlobCustomMaterialDesc> m = Materials(u"x", 1);
    PixGlobLayoutOperation* op = rig.layout->beginOperation();
    EXPECT_EQ(op->changeBlock(a, BlockWithMaterials(1), 1, m.data()), 0u);
    EXPECT_EQ(rig.materialsInUse(), 1u);
    // No entry holds on to the block's material for a later undo, so removing the block empties
    // the table. With a log the material would have stayed in use.
    EXPECT_EQ(op->removeBlock(a), 0u);
    op->commit();
    EXPECT_EQ(rig.materialsInUse(), 0u);
    EXPECT_EQ(rig.glob->numBlocks(), 0u);
}
