// Edit session files: the header-only file against the record packer's bytes, whole sessions written
// and read back, the save region, and files that stop the reader.
#include "TerrainEditor/TerrainEditFile.h"
#include "TerrainEditor/TerrainEditSession2Dasp.h"

#include "TerrainDb/BwTerrainDb.h"

#include "RecordCodec.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Reads whitespace-separated pairs of a case name and its hex bytes and returns the bytes of the
// first pair with this name. A missing file ends the loop at once, so it gives the same failure as
// a missing name; the empty result then fails the caller's comparison too.
std::vector<u8> ModelBytes(const std::string& name)
{
    std::ifstream in(std::string(ZAMTA_TEST_DATA_DIR) + "/tes2_records.txt");
    std::string n, hex;
    while (in >> n >> hex)
        if (n == name)
            return RecordBytesFromHex(hex);
    ADD_FAILURE() << "no model case " << name;
    return {};
}

using Samples = std::map<std::tuple<int, int, int, int>, std::tuple<u32, u32, bool>>;

// Every sample of every block with data, edited or not (files keep them all).
Samples AllSamples(const TerrainEditTree& tree)
{
    // The key is level, x, y and sample number. The face is left out, so two equal maps say
    // nothing about faces.
    Samples out;
    tree.walk([&](TerrainEditBlock* b) {
        if (b->data)
            for (int s = 0; s < 256; ++s)
                out[{b->addr.level, b->addr.x, b->addr.y, s}] = {b->data->heights[s], b->data->attributes[s],
                                                                 b->data->isEdited(s)};
    });
    return out;
}

// Gives the block data with sample s edited when s % step == 0, heights and attributes from s.
void Fill(TerrainEditTree& tree, const TerrainBlockAddr& addr, int step)
{
    TerrainEditBlock* b = tree.findBlock(addr, TerrainFindMode::Create);
    // A fatal assertion in a helper leaves only the helper: the calling test goes on and fails at
    // its own checks.
    ASSERT_NE(b, nullptr);
    TerrainEditData* d = b->data ? b->data : tree.createData(b);
    for (int s = 0; s < 256; ++s) {
        // Height and attribute differ from sample to sample, so a shifted or swapped sample shows
        // in the comparison: sample 2 of a block at x 5 gets height 10000011.
        d->heights[s] = 10000000u + u32(s) * 3u + u32(addr.x);
        d->attributes[s] = u16(s * 7 + addr.level);
        d->setEdited(s, s % step == 0);
    }
    // The samples went straight into the data, past the tree, so the counts kept in the blocks
    // have to be brought up to date here.
    tree.recount(b);
}

// Packs one block record by hand, without a tree, so that tests can make records with addresses or
// sample counts of their choice.
std::vector<u8> BlockRecord(const TerrainBlockAddr& a, u32 samples = 256)
{
    auto r = std::make_unique<Tes2Dasp>();
    r->code = 21;
    r->block.cubeFace = a.face;
    r->block.fractalLevel = a.level;
    // The signed coordinate is widened before it becomes unsigned, so a negative one keeps its
    // sign bits: -3 is packed as 0xFFFFFFFFFFFFFFFD.
    r->block.xblock = u64(int64_t(a.x));
    r->block.yblock = u64(int64_t(a.y));
    r->block.numSamples = samples;
    // Each sample is marked edited and has height 1000 + i, which is where the 1003 and 1001
    // expected further down come from.
    for (u32 i = 0; i < samples; ++i)
        r->block.samples[i] = Tes2Sample{1000 + i, i, 1};
    std::vector<u8> out(1600);
    // A full record takes 1588 bytes and fits the 1600; the packer's result cuts the buffer to the
    // bytes it used.
    out.resize(Tes2DaspMarshal(*r, out.data(), 1600));
    return out;
}

class TerrainEditFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db = NewTerrainDb(6000000.0);
        db->setRunMode(RunModeOperating);
    }
    // The trees are locals of the test bodies, so they are gone before the database they were
    // built on is deleted.
    void TearDown() override { db->terrainDb()->deleteMe(); }
    PoxTerrainDb* db = nullptr;
};

TEST_F(TerrainEditFileTest, SessionWithoutEditsIsItsHeader)
{
    TerrainEditTree tree(db->terrainDb(), {-1, 1234, 11, 4}, 1234 * 30);
    std::vector<u8> file;
    ASSERT_TRUE(WriteTerrainEditSession(tree, 2, {}, &file));
    EXPECT_EQ(file.size(), 28u);
    EXPECT_EQ(file, ModelBytes("header"));

    // The target starts with another address and step number 0, so the values checked below can
    // only come from the file's header.
    TerrainEditTree back(db->terrainDb(), {0, 0, 0, 0}, 0);
    u32 status = 0;
    ASSERT_TRUE(ReadTerrainEditSession(file.data(), file.size(), &back, &status));
    EXPECT_EQ(status, 2u);
    EXPECT_EQ(back.blockAddr().x, -1);
    EXPECT_EQ(back.blockAddr().y, 1234);
    EXPECT_EQ(back.blockAddr().level, 11);
    EXPECT_EQ(back.blockAddr().face, 4);
    EXPECT_EQ(back.stepNumber(), 1234u * 30u);
}

TEST_F(TerrainEditFileTest, BlocksWrittenAndReadBack)
{
    // The three blocks form one chain: 21 >> 1 = 10 and -11 >> 1 = -6 lead from level 18 to 17,
    // then 10 >> 1 = 5 and -6 >> 1 = -3 to the session's block. The negative y has to round down,
    // not towards 0.
    const TerrainBlockAddr session{5, -3, 16, 1};
    TerrainEditTree tree(db->terrainDb(), session, 99);
    Fill(tree, session, 3);
    Fill(tree, {10, -6, 17, 1}, 1);
    Fill(tree, {21, -11, 18, 1}, 5);
    std::vector<u8> file;
    ASSERT_TRUE(WriteTerrainEditSession(tree, 1, {}, &file));
    // The size of a block record doesn't depend on how many samples are edited: steps 3, 1 and 5
    // all give 1588 bytes.
    EXPECT_EQ(file.size(), 28u + 3u * 1588u);

    TerrainEditTree back(db->terrainDb(), {}, 0);
    u32 status = 0;
    ASSERT_TRUE(ReadTerrainEditSession(file.data(), file.size(), &back, &status));
    EXPECT_EQ(status, 1u);
    EXPECT_EQ(AllSamples(back), AllSamples(tree));
    // Edited samples at level 17 and finer: 256 + 52.
    EXPECT_EQ(back.fineSampleCount(), 256u + 52u);
    EXPECT_EQ(back.blockCount(), tree.blockCount());
    // The root's own 86 edited samples are not part of its subtree count.
    EXPECT_EQ(back.root()->subtreeCount, 256u + 52u);
    EXPECT_FALSE(back.registered());
}

TEST_F(TerrainEditFileTest, SaveRegionPassesTouchingBlocks)
{
    // Level 10 blocks are 2^20 face units wide.
    const int32_t s = 1 << 20;
    struct Case
    {
        TerrainSaveRegion region;
        bool passes;
    };
    // In face units the block covers 3s to 4s in x and 5s to 6s in y. Its edges count as inside,
    // so each refused region below misses it by exactly one unit.
    const TerrainBlockAddr block{3, 5, 10, 0};
    const Case cases[] = {
        {{0, 0, 0, 0}, true},                                    // no region
        {{0, 0, -5, 100}, true},                                 // xmax not above 0: no region
        {{4 * s, 6 * s, 9 * s, 9 * s}, true},                    // touching at the far corner
        {{4 * s + 1, 0, 9 * s, 9 * s}, false},                   // right of the block
        {{0, 0, 3 * s, 5 * s}, true},                            // touching at the near corner
        {{0, 0, 3 * s - 1, 9 * s}, false},                       // left of the block
        {{0, 0, 9 * s, 5 * s - 1}, false},                       // above
        {{0, 6 * s + 1, 9 * s, 9 * s}, false},                   // below
    };
    for (const Case& c : cases)
        EXPECT_EQ(TerrainBlockInSaveRegion(block, c.region), c.passes)
            << c.region.xmin << " " << c.region.ymin << " " << c.region.xmax << " " << c.region.ymax;

    TerrainEditTree tree(db->terrainDb(), {1, 2, 9, 0}, 5);
    Fill(tree, block, 2);
    Fill(tree, {2, 4, 10, 0}, 2);
    std::vector<u8> file;
    // The region lies 10 units inside block (3, 5). Block (2, 4) ends at 3s and 5s, so it doesn't
    // even touch the region and only one record is written.
    ASSERT_TRUE(WriteTerrainEditSession(tree, 1, {3 * s + 10, 5 * s + 10, 4 * s - 10, 6 * s - 10}, &file));
    EXPECT_EQ(file.size(), 28u + 1588u);
}

TEST_F(TerrainEditFileTest, BadFilesKeepWhatWasReadAndLog)
{
    const TerrainBlockAddr session{2, 3, 12, 4};
    TerrainEditTree source(db->terrainDb(), session, 7);
    std::vector<u8> header;
    ASSERT_TRUE(WriteTerrainEditSession(source, 1, {}, &header));
    // At level 13 the session's block (2, 3) covers x 4 to 5 and y 6 to 7, so this record belongs
    // to it.
    const std::vector<u8> good = BlockRecord({4, 6, 13, 4});
    struct Case
    {
        const char* what;
        std::vector<u8> bad;
    };
    std::vector<u8> cut = BlockRecord({5, 6, 13, 4});
    cut.resize(cut.size() - 1);
    // Most records break one rule only. The one at level 27 still lies under the session's block
    // (4 << 14 >> 15 = 2), so its level alone must stop it, while x 6 at level 13 leads to block 3
    // and not 2.
    const Case cases[] = {
        {"cut short", cut},
        {"face 6", BlockRecord({4, 6, 13, 6})},
        {"another face", BlockRecord({4, 6, 13, 3})},
        {"level above 25", BlockRecord({4 << 14, 6 << 14, 27, 4})},
        {"coarser than the session", BlockRecord({1, 1, 11, 4})},
        {"outside the session's block", BlockRecord({6, 6, 13, 4})},
        {"unknown record", {22, 0, 0, 0}},
        {"a second header, which would move the session under its blocks", header},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestLogCapture log;
        std::vector<u8> file = header;
        // The bad record stands between two good ones, so the reader has already stored a block
        // when it meets the bad one.
        file.insert(file.end(), good.begin(), good.end());
        file.insert(file.end(), c.bad.begin(), c.bad.end());
        file.insert(file.end(), good.begin(), good.end());
        TerrainEditTree tree(db->terrainDb(), {}, 0);
        u32 status = 0;
        EXPECT_FALSE(ReadTerrainEditSession(file.data(), file.size(), &tree, &status));
        // Either the session reader or the record unpacker may be the one to report the file, so
        // the messages of both are counted.
        EXPECT_GT(log.count(std::u16string(u"TerrainEditor2: session file")) + log.count(std::u16string(u"daspc")), 0);
        TerrainEditBlock* b = tree.findBlock({4, 6, 13, 4}, TerrainFindMode::Exact);
        ASSERT_NE(b, nullptr);
        ASSERT_NE(b->data, nullptr);
        EXPECT_EQ(b->data->heights[3], 1003u);
        EXPECT_EQ(b->editedCount, 256u);
    }
}

TEST_F(TerrainEditFileTest, RepeatedAndShortBlocks)
{
    // At level 17 the root's own samples already count as fine ones, which lets the fine count
    // below follow the replacement.
    const TerrainBlockAddr session{2, 3, 17, 4};
    TerrainEditTree source(db->terrainDb(), session, 7);
    std::vector<u8> file;
    ASSERT_TRUE(WriteTerrainEditSession(source, 1, {}, &file));
    const std::vector<u8> full = BlockRecord(session);
    const std::vector<u8> two = BlockRecord(session, 2);
    file.insert(file.end(), full.begin(), full.end());
    file.insert(file.end(), two.begin(), two.end());
    TerrainEditTree tree(db->terrainDb(), {}, 0);
    // Registered before the read, so block data enters the database as it is read and the replaced
    // data has to be taken out again.
    tree.registerAll();
    u32 status = 0;
    ASSERT_TRUE(ReadTerrainEditSession(file.data(), file.size(), &tree, &status));
    // The second record replaced the first: two samples, the rest 0 and not edited; the first data
    // left the database.
    ASSERT_NE(tree.root(), nullptr);
    EXPECT_EQ(tree.root()->editedCount, 2u);
    EXPECT_EQ(tree.root()->data->heights[1], 1001u);
    EXPECT_EQ(tree.root()->data->heights[2], 0u);
    EXPECT_EQ(tree.fineSampleCount(), 2u);
    EXPECT_EQ(db->threedModCount(), 1);
    tree.unregisterAll();
}

TEST_F(TerrainEditFileTest, FieldsThatDoNotFitAreNotWritten)
{
    TestLogCapture log;
    std::vector<u8> file{1, 2, 3};
    TerrainEditTree unplaced(db->terrainDb(), {0, 0, 0xFFFF, 0}, 7);
    EXPECT_FALSE(WriteTerrainEditSession(unplaced, 0, {}, &file));
    TerrainEditTree placed(db->terrainDb(), {0, 0, 3, 0}, 7);
    EXPECT_FALSE(WriteTerrainEditSession(placed, 16, {}, &file));
    TerrainEditTree faced(db->terrainDb(), {0, 0, 3, 8}, 7);
    EXPECT_FALSE(WriteTerrainEditSession(faced, 1, {}, &file));
    // One message for each refused write: the level 0xFFFF, the status 16 and the face 8. Status
    // 15 is still accepted below.
    EXPECT_EQ(log.count(std::u16string(u"does not fit"), 2), 3);
    EXPECT_TRUE(WriteTerrainEditSession(placed, 15, {}, &file));
}

}  // namespace
