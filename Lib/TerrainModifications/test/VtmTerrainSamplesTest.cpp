// A vector terrain modification's samples on the real terrain database: headers bounded, samples
// that start undefined, heights only and attributes only, bytes that do not decode.
#include "TerrainModifications/VtmTerrainSamples.h"

#include "TerrainDb/BwTerrainDb.h"

#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

const TerrainBlockAddr Block{100, 200, 12, 1};

VtmHeader HeaderOf(const TerrainBlockAddr& b, u32 dx = 0, u32 dy = 0)
{
    return VtmHeader{b.face, b.level, u64(int64_t(b.x)), u64(int64_t(b.y)), dx, dy, 77};
}

std::vector<u8> Samples(const std::vector<VtmSample>& samples)
{
    auto d = std::make_unique<VtmData>();
    d->numSamples = u32(samples.size());
    std::copy(samples.begin(), samples.end(), d->samples);
    std::vector<u8> out(1600);
    out.resize(VtmDataMarshal(*d, out.data(), 1600));
    return out;
}

// The coordinate of sample (i, j) of the block: a level-12 sample is 2^14 face units.
TerrainCoord At(int i, int j)
{
    return TerrainCoord{Block.face, (Block.x * 16 + i) << 14, (Block.y * 16 + j) << 14};
}

TEST(VtmTerrainSamples, HeadersAreBounded)
{
    TestLogCapture log;
    struct Case
    {
        VtmHeader header;
        bool taken;
    };
    const Case cases[] = {
        {HeaderOf(Block), true},
        {HeaderOf({(1 << 25) - 1, 0, 25, 0}), true},
        {HeaderOf({0, 0, 26, 0}), false},
        {HeaderOf({1 << 12, 0, 12, 0}), false},
        {HeaderOf({0, -1, 12, 0}), false},
        {HeaderOf({0, 0, 12, 6}), false},
    };
    for (const Case& c : cases) {
        VtmTerrainSamples s(1);
        EXPECT_EQ(s.setHeader(c.header), c.taken) << c.header.detailLevel << " " << int64_t(c.header.x0);
        EXPECT_EQ(s.hasHeader(), c.taken);
    }
    VtmTerrainSamples wide(1);
    ASSERT_TRUE(wide.setHeader(HeaderOf(Block, 3, 1)));
    int32_t x0, y0, x1, y1;
    wide.rectangle(&x0, &y0, &x1, &y1);
    EXPECT_EQ(x1 - x0, 4 * 16);
    EXPECT_EQ(y1 - y0, 2 * 16);
    EXPECT_EQ(x0, 1600);
    EXPECT_EQ(wide.stackingKey(), 77u);
    // No samples before a header.
    VtmTerrainSamples none(1);
    const std::vector<u8> bytes = Samples({{1, 5, 5}});
    EXPECT_FALSE(none.setSamples(bytes.data(), u32(bytes.size())));
}

TEST(VtmTerrainSamples, UndefinedSamplesLeaveTheTerrain)
{
    PoxTerrainDb* db = NewTerrainDb(6000000.0);
    db->setRunMode(RunModeOperating);
    PixTerrainDb* face = db->terrainDb();
    const TerrainHeight plain0 = face->heightAt(At(0, 0)), plain1 = face->heightAt(At(1, 0));
    TerrainBlockView view;
    ASSERT_TRUE(db->findBlock(Block, &view));
    const TerrainAttrId attr0 = view.attributes[1 * 19 + 1], attr1 = view.attributes[1 * 19 + 2];

    VtmTerrainSamples s(0x5151);
    ASSERT_TRUE(s.setHeader(HeaderOf(Block)));
    // Until its samples arrive every one is undefined: nothing covered.
    TerrainCoverage cover;
    s.coverage(Block, &cover);
    EXPECT_TRUE(cover.empty());
    const std::vector<u8> bytes = Samples({{1, plain0 + 55555, 0xFFFF}, {1, 0xFFFFFFFF, 0x2A}, {1, 0xFFFFFFFF, 0xFFFF}});
    ASSERT_TRUE(s.setSamples(bytes.data(), u32(bytes.size())));
    s.coverage(Block, &cover);
    EXPECT_TRUE(cover.test(1 * 19 + 1));
    EXPECT_FALSE(cover.test(1 * 19 + 2));  // attribute only: not in the height coverage
    EXPECT_FALSE(cover.test(1 * 19 + 3));

    face->registerThreedMod(&s, nullptr);
    EXPECT_EQ(face->heightAt(At(0, 0)), plain0 + 55555);
    EXPECT_EQ(face->heightAt(At(1, 0)), plain1);
    ASSERT_TRUE(db->findBlock(Block, &view));
    EXPECT_EQ(view.attributes[1 * 19 + 1], attr0);  // height only: the terrain's attribute stays
    EXPECT_NE(attr1, 0x2A);
    std::vector<TerrainAttrId> attrs(361, 7);
    s.applyAttributes(Block, attrs.data());
    EXPECT_EQ(attrs[1 * 19 + 1], 7);     // height only
    EXPECT_EQ(attrs[1 * 19 + 2], 0x2A);  // attribute only
    EXPECT_EQ(attrs[1 * 19 + 3], 7);     // neither
    face->unregisterThreedMod(&s);
    EXPECT_EQ(face->heightAt(At(0, 0)), plain0);

    // Bytes that do not decode change nothing.
    TestLogCapture log;
    std::vector<u8> broken = bytes;
    broken.resize(5);
    EXPECT_FALSE(s.setSamples(broken.data(), u32(broken.size())));
    EXPECT_EQ(s.height(0), plain0 + 55555);
    EXPECT_EQ(s.attribute(1), 0x2A);
    EXPECT_EQ(s.height(3), VtmTerrainSamples::UndefinedHeight);
    face->deleteMe();
}

}  // namespace
