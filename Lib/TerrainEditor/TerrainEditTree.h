// An edit session's edits: a quad tree of blocks under the session's block, each with optional
// edit data, the counters, registration with the terrain database, and the undo and redo history.
#pragma once

#include "TerrainEditor/TerrainEditData.h"

#include "Gra/Graster.h"

#include <cstdint>

struct TerrainEditBlock
{
    TerrainEditBlock* parent = nullptr;
    TerrainBlockAddr addr{};
    // Index bx + 2 by, bx and by being bit 0 of the child's x and y.
    TerrainEditBlock* children[4] = {};
    TerrainEditData* data = nullptr;
    uint32_t editedCount = 0;
    uint32_t subtreeCount = 0;
};

struct TerrainBlockAddrNode
{
    TerrainBlockAddrNode* prev = nullptr;
    TerrainBlockAddrNode* next = nullptr;
    TerrainBlockAddr addr{};
};

struct TerrainUndoPoint
{
    TerrainUndoPoint* prev = nullptr;
    TerrainUndoPoint* next = nullptr;
    // Copies of blocks' data before their first change after the point, in order.
    TerrainEditData* savedFirst = nullptr;
    TerrainEditData* savedLast = nullptr;
    // Blocks that had no data when first changed after the point, in order.
    TerrainBlockAddrNode* createdFirst = nullptr;
    TerrainBlockAddrNode* createdLast = nullptr;
};

enum class TerrainFindMode
{
    Create,
    Nearest,
    Exact,
};

class TerrainEditTree
{
public:
    static constexpr int MaxUndoPoints = 10;

    // Without a database (null) the tree is never registered and tells no one of changes.
    TerrainEditTree(PixTerrainDb* db, const TerrainBlockAddr& blockAddr, u64 stepNumber);
    ~TerrainEditTree();
    TerrainEditTree(const TerrainEditTree&) = delete;
    TerrainEditTree& operator=(const TerrainEditTree&) = delete;

    const TerrainBlockAddr& blockAddr() const { return blockAddr_; }
    void setBlockAddr(const TerrainBlockAddr& addr) { blockAddr_ = addr; }
    u64 stepNumber() const { return stepNumber_; }
    void setStepNumber(u64 n) { stepNumber_ = n; }
    TerrainEditBlock* root() const { return root_; }
    uint32_t blockCount() const { return blockCount_; }
    uint32_t fineSampleCount() const { return fineSampleCount_; }
    bool registered() const { return registered_; }

    // Rasters: flags 8-bit, heights 32-bit, attributes 16-bit; block (c, r) of the area covers
    // pixels c x 16 to c x 16 + 15, r x 16 to r x 16 + 15.
    void applyEdits(const TerrainBlockAddr& first, int columns, int rows, const GrasterDesc& flags,
                    const GrasterDesc& heights, const GrasterDesc& attributes);
    void eraseEdits(const TerrainBlockAddr& first, int columns, int rows, const GrasterDesc& flags);
    // Counts (32-bit) and levels (16-bit) of the area; heights and attributes are the caller's.
    void editInfo(const TerrainBlockAddr& first, int columns, int rows, GrasterDesc* levels, GrasterDesc* counts);

    bool canUndo() const { return undoFirst_ != nullptr; }
    bool canRedo() const { return redoFirst_ != nullptr; }
    void newUndoPoint();
    void undo();
    void redo();

    void registerAll();  // nothing without a database
    void unregisterAll();

    TerrainEditBlock* findBlock(const TerrainBlockAddr& addr, TerrainFindMode mode);
    // New data for a block without (registered when the tree is, recorded by the newest point).
    TerrainEditData* createData(TerrainEditBlock* block);
    // Replaces a block's data by fresh data (the old one unregistered and freed, unrecorded).
    TerrainEditData* replaceData(TerrainEditBlock* block);
    void recount(TerrainEditBlock* block);
    void addFineSamples(int n) { fineSampleCount_ += uint32_t(n); }

    // Calls visit(block) in pre-order: a block, then its children in index order.
    template <class F>
    void walk(F&& visit) const
    {
        walkFrom(root_, visit);
    }

private:
    template <class F>
    static void walkFrom(TerrainEditBlock* b, F& visit)
    {
        if (b == nullptr)
            return;
        visit(b);
        for (TerrainEditBlock* c : b->children)
            walkFrom(c, visit);
    }

    bool recorded(const TerrainUndoPoint* p, const TerrainBlockAddr& addr) const;
    TerrainUndoPoint* newestPoint() const { return undoLast_; }
    void saveForUndo(TerrainEditBlock* block);
    void removeData(TerrainEditBlock* block);
    void deleteBlock(TerrainEditBlock* block);
    void notifyChanged(TerrainEditData* data);
    void clearEdits(const uint8_t* flags, const TerrainBlockAddr& flagsAddr, TerrainEditBlock* block);
    void markLevels(TerrainEditBlock* block, const TerrainBlockAddr& first, int columns, int rows,
                    GrasterDesc* levels);
    void restore(TerrainUndoPoint* p);
    TerrainUndoPoint* appendUndoPoint();
    void unlinkUndo(TerrainUndoPoint* p);
    static void destroyPoint(TerrainUndoPoint* p);
    void destroyTree(TerrainEditBlock* b);

    PixTerrainDb* db_;
    TerrainBlockAddr blockAddr_;
    u64 stepNumber_;
    TerrainEditBlock* root_ = nullptr;
    uint32_t blockCount_ = 0;
    uint32_t fineSampleCount_ = 0;
    bool registered_ = false;
    int undoCount_ = 0;
    TerrainUndoPoint* undoFirst_ = nullptr;  // oldest
    TerrainUndoPoint* undoLast_ = nullptr;
    TerrainUndoPoint* redoFirst_ = nullptr;  // most recently undone
};

inline bool SameTerrainBlock(const TerrainBlockAddr& a, const TerrainBlockAddr& b)
{
    return a.x == b.x && a.y == b.y && a.level == b.level && a.face == b.face;
}
