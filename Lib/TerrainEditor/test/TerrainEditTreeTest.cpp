// The edit block tree on the real terrain database: random sequences of edits, erasures, undo points,
// undo and redo compared after every step with a plain map of samples kept here; the rules of flags
// over finer edits, the undo history's length, erasure removing blocks, the cross-level falls-on
// rules and the database's heights under registered edits.
#include "TerrainEditor/TerrainEditTree.h"

#include "TerrainDb/BwTerrainDb.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <tuple>
#include <vector>

namespace {

constexpr u16 Face = 2;
const TerrainBlockAddr Session{3, 5, 10, Face};

// A raster of columns x rows blocks over its own pixels.
template <class T>
struct Raster
{
    Raster(int columns, int rows, T fill = T()) : pixels(size_t(columns) * 16 * size_t(rows) * 16, fill)
    {
        desc.width = columns * 16;
        desc.height = rows * 16;
        desc.bytesPerPixel = int(sizeof(T));
        desc.stride = desc.width * int(sizeof(T));
        desc.data = reinterpret_cast<u8*>(pixels.data());
        desc.dataSize = int(pixels.size() * sizeof(T));
    }
    T& at(int x, int y) { return pixels[size_t(y) * size_t(desc.width) + size_t(x)]; }
    std::vector<T> pixels;
    GrasterDesc desc;
};

// Edited samples by (level, x, y) of the sample at its level.
using Key = std::tuple<int, int64_t, int64_t>;
using Samples = std::map<Key, std::pair<TerrainHeight, TerrainAttrId>>;

Samples TreeSamples(const TerrainEditTree& tree)
{
    Samples out;
    tree.walk([&](TerrainEditBlock* b) {
        if (b->data == nullptr)
            return;
        for (int s = 0; s < 256; ++s)
            if (b->data->isEdited(s))
                out[{b->addr.level, int64_t(b->addr.x) * 16 + (s & 15), int64_t(b->addr.y) * 16 + (s >> 4)}] = {
                    b->data->heights[s], b->data->attributes[s]};
    });
    return out;
}

// The counters a tree must hold, computed from its blocks.
void ExpectCountsConsistent(const TerrainEditTree& tree)
{
    uint32_t blocks = 0;
    tree.walk([&](TerrainEditBlock* b) {
        ++blocks;
        const uint32_t own = b->data ? uint32_t(b->data->editedCount()) : 0;
        EXPECT_EQ(b->editedCount, own);
        uint32_t sub = 0;
        for (TerrainEditBlock* c : b->children)
            if (c)
                sub = b->addr.level >= 15 ? sub + c->subtreeCount + c->editedCount
                                          : std::max(sub, c->subtreeCount + c->editedCount);
        EXPECT_EQ(b->subtreeCount, sub);
    });
    EXPECT_EQ(tree.blockCount(), blocks);
}

int DataCount(const TerrainEditTree& tree)
{
    int n = 0;
    tree.walk([&](TerrainEditBlock* b) { n += b->data != nullptr; });
    return n;
}

// The model: removing under flag 1 at the level and finer, then writing every non-zero flag.
void ModelClear(Samples& m, const TerrainBlockAddr& block, Raster<u8>& flags, int c, int r)
{
    for (auto it = m.begin(); it != m.end();) {
        const auto [level, x, y] = it->first;
        const int d = level - block.level;
        if (d < 0) {
            ++it;
            continue;
        }
        const int64_t fx = (x >> d) - int64_t(block.x) * 16, fy = (y >> d) - int64_t(block.y) * 16;
        if (fx >= 0 && fx < 16 && fy >= 0 && fy < 16 && flags.at(c * 16 + int(fx), r * 16 + int(fy)) == 1)
            it = m.erase(it);
        else
            ++it;
    }
}

bool AnyFlag(Raster<u8>& flags, int c, int r)
{
    for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 16; ++i)
            if (flags.at(c * 16 + i, r * 16 + j) != 0)
                return true;
    return false;
}

class TerrainEditTreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db = NewTerrainDb(6000000.0);
        db->setRunMode(RunModeOperating);
    }
    void TearDown() override { db->terrainDb()->deleteMe(); }

    PoxTerrainDb* db = nullptr;
};

TEST_F(TerrainEditTreeTest, RandomSequencesFollowAPlainSampleMap)
{
    std::mt19937 rng(20261217);
    for (int round = 0; round < 6; ++round) {
        TerrainEditTree tree(db->terrainDb(), Session, 1000 + u64(round));
        tree.registerAll();
        Samples model;
        std::vector<Samples> undo, redo;
        for (int step = 0; step < 80; ++step) {
            const int op = int(rng() % 10);
            if (op <= 4) {
                // As the editor does, edits after an undo start a new point (a redo would otherwise
                // mix the undone state with the newer edits).
                if (tree.canRedo()) {
                    tree.newUndoPoint();
                    redo.clear();
                    if (undo.size() >= 10)
                        undo.erase(undo.begin());
                    undo.push_back(model);
                }
                // An area of 1 or 2 blocks each way at level 10, 11 or 12 inside the session.
                const int level = 10 + int(rng() % 3);
                const int span = 1 << (level - 10);
                const int columns = span == 1 ? 1 : 1 + int(rng() % 2);
                const int rows = span == 1 ? 1 : 1 + int(rng() % 2);
                const TerrainBlockAddr first{Session.x * span + int(rng() % (span - columns + 1)),
                                             Session.y * span + int(rng() % (span - rows + 1)), u16(level), Face};
                Raster<u8> flags(columns, rows);
                Raster<uint32_t> heights(columns, rows);
                Raster<uint16_t> attrs(columns, rows);
                // Runs of one flag value so that whole areas are flagged alike.
                const int x0 = int(rng() % (columns * 16)), y0 = int(rng() % (rows * 16));
                const u8 value = u8(rng() % 3);
                for (int y = 0; y < rows * 16; ++y)
                    for (int x = 0; x < columns * 16; ++x) {
                        flags.at(x, y) = (x >= x0 && y >= y0) ? value : u8(rng() % 5 == 0 ? 2 : 0);
                        heights.at(x, y) = 10000000u + rng() % 100000u;
                        attrs.at(x, y) = u16(rng());
                    }
                const bool erase = op == 4;
                for (int r = 0; r < rows; ++r)
                    for (int c = 0; c < columns; ++c) {
                        if (!AnyFlag(flags, c, r))
                            continue;
                        const TerrainBlockAddr target{first.x + c, first.y + r, first.level, Face};
                        ModelClear(model, target, flags, c, r);
                        if (erase)
                            continue;
                        for (int j = 0; j < 16; ++j)
                            for (int i = 0; i < 16; ++i)
                                if (flags.at(c * 16 + i, r * 16 + j) != 0)
                                    model[{level, int64_t(target.x) * 16 + i, int64_t(target.y) * 16 + j}] = {
                                        heights.at(c * 16 + i, r * 16 + j), attrs.at(c * 16 + i, r * 16 + j)};
                    }
                if (erase)
                    tree.eraseEdits(first, columns, rows, flags.desc);
                else
                    tree.applyEdits(first, columns, rows, flags.desc, heights.desc, attrs.desc);
            } else if (op < 7) {
                tree.newUndoPoint();
                redo.clear();
                if (undo.size() >= 10)
                    undo.erase(undo.begin());
                undo.push_back(model);
            } else if (op < 9) {
                ASSERT_EQ(tree.canUndo(), !undo.empty());
                tree.undo();
                if (!undo.empty()) {
                    redo.push_back(model);
                    model = undo.back();
                    undo.pop_back();
                }
            } else {
                ASSERT_EQ(tree.canRedo(), !redo.empty());
                tree.redo();
                if (!redo.empty()) {
                    undo.push_back(model);
                    model = redo.back();
                    redo.pop_back();
                }
            }
            ASSERT_EQ(TreeSamples(tree), model) << "round " << round << " step " << step << " op " << op;
            ExpectCountsConsistent(tree);
            ASSERT_EQ(db->threedModCount(), DataCount(tree));
        }
        tree.unregisterAll();
        EXPECT_EQ(db->threedModCount(), 0);
    }
}

// One block's flags, heights and attributes.
struct BlockEdit
{
    Raster<u8> flags{1, 1};
    Raster<uint32_t> heights{1, 1};
    Raster<uint16_t> attrs{1, 1};

    void set(int i, int j, u8 flag, uint32_t height, uint16_t attr = 0)
    {
        flags.at(i, j) = flag;
        heights.at(i, j) = height;
        attrs.at(i, j) = attr;
    }
    void apply(TerrainEditTree& tree, const TerrainBlockAddr& at)
    {
        tree.applyEdits(at, 1, 1, flags.desc, heights.desc, attrs.desc);
    }
};

TEST_F(TerrainEditTreeTest, FlagsOverFinerEdits)
{
    TerrainEditTree tree(db->terrainDb(), Session, 7);
    const TerrainBlockAddr fine{Session.x * 2, Session.y * 2, 11, Face};
    BlockEdit below;
    for (int s = 0; s < 256; ++s)
        below.set(s & 15, s >> 4, 1, 111);
    below.apply(tree, fine);
    // The session block has no data: samples flagged 1 remove the finer edits under them, 0 and 2 keep
    // them, and flag 2 is written all the same.
    BlockEdit over;
    over.set(0, 0, 1, 500);  // covers fine samples 0..1 x 0..1
    over.set(1, 0, 2, 600);  // covers fine samples 2..3 x 0..1
    over.apply(tree, Session);
    TerrainEditBlock* fineBlock = tree.findBlock(fine, TerrainFindMode::Exact);
    ASSERT_NE(fineBlock, nullptr);
    for (int s : {0, 1, 16, 17})
        EXPECT_FALSE(fineBlock->data->isEdited(s)) << s;
    for (int s : {2, 3, 18, 19, 4, 255})
        EXPECT_TRUE(fineBlock->data->isEdited(s)) << s;
    EXPECT_EQ(fineBlock->editedCount, 252u);
    TerrainEditBlock* top = tree.root();
    EXPECT_TRUE(top->data->isEdited(0));
    EXPECT_TRUE(top->data->isEdited(1));
    EXPECT_EQ(top->data->heights[1], 600u);

    // The session block now has data and no edited sample flagged 1: its finer blocks are not visited.
    BlockEdit again;
    again.set(0, 0, 2, 700);
    again.set(5, 5, 2, 800);
    again.apply(tree, Session);
    EXPECT_EQ(fineBlock->editedCount, 252u);
    EXPECT_EQ(top->data->heights[0], 700u);
    EXPECT_EQ(top->editedCount, 3u);
}

TEST_F(TerrainEditTreeTest, ErasingEverySampleRemovesTheLeafAndKeepsAParentWithData)
{
    TerrainEditTree tree(db->terrainDb(), Session, 7);
    const TerrainBlockAddr fine{Session.x * 2 + 1, Session.y * 2, 11, Face};
    const TerrainBlockAddr sibling{Session.x * 2, Session.y * 2 + 1, 11, Face};
    BlockEdit e;
    e.set(3, 4, 1, 1);
    e.set(9, 9, 1, 2);
    e.apply(tree, fine);
    e.apply(tree, sibling);
    BlockEdit top;
    top.set(15, 15, 1, 3);
    top.apply(tree, Session);
    EXPECT_EQ(tree.blockCount(), 3u);
    tree.eraseEdits(fine, 1, 1, e.flags.desc);
    EXPECT_EQ(tree.findBlock(fine, TerrainFindMode::Exact), nullptr);
    EXPECT_EQ(tree.blockCount(), 2u);
    tree.eraseEdits(sibling, 1, 1, e.flags.desc);
    EXPECT_EQ(tree.blockCount(), 1u);
    ASSERT_NE(tree.root(), nullptr);
    EXPECT_EQ(tree.root()->subtreeCount, 0u);
    // The last sample erased: the root goes as well.
    tree.eraseEdits(Session, 1, 1, top.flags.desc);
    EXPECT_EQ(tree.root(), nullptr);
    EXPECT_EQ(tree.blockCount(), 0u);
}

TEST_F(TerrainEditTreeTest, ElevenUndoPointsKeepTen)
{
    TerrainEditTree tree(db->terrainDb(), Session, 7);
    EXPECT_FALSE(tree.canUndo());
    tree.undo();  // nothing to undo: nothing happens
    tree.redo();
    for (int i = 0; i < 11; ++i) {
        tree.newUndoPoint();
        BlockEdit e;
        e.set(i, 0, 1, 1000u + u32(i));
        e.apply(tree, Session);
    }
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(tree.canUndo()) << i;
        tree.undo();
    }
    EXPECT_FALSE(tree.canUndo());
    // The first edit came before the oldest point kept.
    ASSERT_NE(tree.root(), nullptr);
    EXPECT_EQ(tree.root()->editedCount, 1u);
    EXPECT_TRUE(tree.root()->data->isEdited(0));

    // Undo then redo gives the same samples back; a new point empties the redo list.
    const Samples before = TreeSamples(tree);
    tree.redo();
    tree.redo();
    const Samples redone = TreeSamples(tree);
    EXPECT_EQ(redone.size(), 3u);
    tree.undo();
    tree.undo();
    EXPECT_EQ(TreeSamples(tree), before);
    EXPECT_TRUE(tree.canRedo());
    tree.newUndoPoint();
    EXPECT_FALSE(tree.canRedo());
}

TEST_F(TerrainEditTreeTest, GridSamplesFallOnDataAcrossLevels)
{
    TerrainEditData d;
    d.addr = {40, 60, 12, Face};
    d.setEdited(0, true);     // sample (0, 0)
    d.setEdited(17, true);    // sample (1, 1)
    d.setEdited(255, true);   // sample (15, 15)
    d.heights[0] = 10;
    d.heights[17] = 11;
    d.heights[255] = 12;
    // A finer block (level 13, x 81): grid column c lies at level-13 sample 81 x 16 + c - 1, inside
    // data sample (81 x 16 + c - 1) / 2 - 40 x 16, i.e. 8 + (c - 1) / 2.
    struct Case
    {
        TerrainBlockAddr block;
        int column, row;
        int sample;
    };
    const Case cases[] = {
        {{80, 120, 13, Face}, 1, 1, 0},       // finer, the data's first sample
        {{80, 120, 13, Face}, 2, 2, 0},       // finer, same containing sample
        {{80, 120, 13, Face}, 3, 3, 17},      // finer, the next one
        {{80, 120, 13, Face}, 0, 0, -1},      // the border before the data
        {{81, 121, 13, Face}, 16, 16, 255},   // finer, the data's last sample
        {{81, 121, 13, Face}, 17, 17, -1},    // beyond the data
        {{40, 60, 12, Face}, 1, 1, 0},        // the same level
        {{20, 30, 11, Face}, 1, 1, 0},        // coarser: the first data sample covered
        {{20, 30, 11, Face}, 2, 2, 2 * 16 + 2},
        {{10, 15, 10, Face}, 1, 1, 0},
        {{10, 15, 10, Face}, 4, 4, 3 * 4 * 16 + 3 * 4},
        {{10, 15, 10, Face}, 5, 5, -1},       // coarser, beyond
        {{40, 60, 12, u16(Face + 1)}, 1, 1, 0},  // the face is compared by coverage and apply
    };
    for (const Case& c : cases)
        EXPECT_EQ(d.sampleUnder(c.block, c.column, c.row), c.sample) << c.block.level << " " << c.column;
    TerrainCoverage cover;
    d.coverage({80, 120, 13, Face}, &cover);
    EXPECT_TRUE(cover.test(1 * 19 + 1));
    EXPECT_TRUE(cover.test(2 * 19 + 2));
    EXPECT_TRUE(cover.test(3 * 19 + 3));
    EXPECT_FALSE(cover.test(1 * 19 + 3));  // data sample (1, 0) is not edited
    d.coverage({40, 60, 12, u16(Face + 1)}, &cover);
    EXPECT_TRUE(cover.empty());
    std::vector<TerrainHeight> heights(361, 5);
    std::vector<int32_t> cx(361, 9), cy(361, 9);
    d.applyHeights({80, 120, 13, Face}, heights.data(), cx.data(), cy.data());
    EXPECT_EQ(heights[1 * 19 + 1], 10u);
    EXPECT_EQ(heights[3 * 19 + 3], 11u);
    EXPECT_EQ(cx[3 * 19 + 3], 0);
    EXPECT_EQ(heights[1 * 19 + 3], 5u);
    EXPECT_EQ(cy[1 * 19 + 3], 9);
    int32_t x0, y0, x1, y1;
    d.rectangle(&x0, &y0, &x1, &y1);
    EXPECT_EQ(x0, 640);
    EXPECT_EQ(y0, 960);
    EXPECT_EQ(x1, 656);
    EXPECT_EQ(y1, 976);
}

TEST_F(TerrainEditTreeTest, DatabaseHeightsFollowRegisteredEdits)
{
    PixTerrainDb* face = db->terrainDb();
    TerrainEditTree tree(face, Session, 7);
    // Level-10 sample (3 x 16 + 5, 5 x 16 + 7): a sample is 2^16 face units at level 10.
    const TerrainCoord at{Face, (3 * 16 + 5) << 16, (5 * 16 + 7) << 16};
    const TerrainHeight plain = face->heightAt(at);
    BlockEdit e;
    e.set(5, 7, 1, plain + 123456);
    e.apply(tree, Session);
    EXPECT_EQ(face->heightAt(at), plain) << "unregistered edits stay out of the terrain";
    tree.registerAll();
    EXPECT_EQ(face->heightAt(at), plain + 123456);
    e.set(5, 7, 1, plain + 7);
    tree.newUndoPoint();
    e.apply(tree, Session);
    EXPECT_EQ(face->heightAt(at), plain + 7);
    tree.undo();
    EXPECT_EQ(face->heightAt(at), plain + 123456);
    tree.unregisterAll();
    EXPECT_EQ(face->heightAt(at), plain);
    EXPECT_EQ(db->threedModCount(), 0);
}

TEST_F(TerrainEditTreeTest, EditInfoCountsAndLevels)
{
    TerrainEditTree tree(db->terrainDb(), Session, 7);
    Raster<u16> levels(2, 1);
    Raster<uint32_t> counts(2, 1, 77);
    // No blocks: counts 0, levels 0xFFFF.
    tree.editInfo(Session, 1, 1, &levels.desc, &counts.desc);
    EXPECT_EQ(counts.at(0, 0), 0u);
    EXPECT_EQ(levels.at(15, 15), 0xFFFF);
    // Two samples at level 12 under sample (0, 0) of the session block and one at level 10.
    const TerrainBlockAddr fine{Session.x * 4, Session.y * 4, 12, Face};
    BlockEdit e;
    e.set(0, 0, 1, 1);
    e.set(3, 3, 1, 1);
    e.set(4, 0, 1, 1);
    e.apply(tree, fine);
    BlockEdit top;
    top.set(6, 6, 1, 1);
    top.apply(tree, Session);
    tree.editInfo(Session, 1, 1, &levels.desc, &counts.desc);
    // Below level 15 the children's counts combine by their maximum.
    EXPECT_EQ(counts.at(0, 0), 3u + 1u);
    EXPECT_EQ(levels.at(0, 0), 12);
    EXPECT_EQ(levels.at(1, 0), 12);
    EXPECT_EQ(levels.at(6, 6), 10);
    EXPECT_EQ(levels.at(2, 0), 0xFFFF);
    // A session finer than level 15 counts 0.
    const TerrainBlockAddr deep{Session.x << 6, Session.y << 6, 16, Face};
    TerrainEditTree fineTree(db->terrainDb(), deep, 8);
    top.apply(fineTree, deep);
    tree.editInfo(Session, 1, 1, &levels.desc, &counts.desc);
    fineTree.editInfo(deep, 1, 1, &levels.desc, &counts.desc);
    EXPECT_EQ(counts.at(6, 6), 0u);
    EXPECT_EQ(levels.at(6, 6), 16);
}

}  // namespace
