#include "Graph/Graph1.h"
#include "Graph/GraphAnimationAsset.h"

#include "FakeAnimationAssets.h"
#include "Gra/Graster.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr u32 Untouched = 0xA5A5A5A5;
constexpr u32 Back = 0x11223344;
constexpr u32 Fore = 0xFFFFFFFF;

// A format-5 raster (one 32-bit word per pixel) prefilled with Untouched.
struct Raster
{
    Raster(int width, int height) : pixels(static_cast<size_t>(width) * height, Untouched)
    {
        desc.width = width;
        desc.height = height;
        desc.setFormat(GraFormatRgba);
        desc.stride = width * 4;
        desc.data = reinterpret_cast<u8*>(pixels.data());
        desc.dataSize = static_cast<int>(pixels.size() * 4);
    }
    u32 at(int x, int y) const { return pixels[static_cast<size_t>(y) * desc.width + x]; }
    // The column as expected: rows above the bar in the background colour, g rows of bar below.
    void expectColumn(int x, int g, u32 above, const char* what) const
    {
        for (int y = 0; y < desc.height; ++y)
            EXPECT_EQ(at(x, y), y < desc.height - g ? above : Fore) << what << ": column " << x << ", row " << y;
    }
    std::vector<u32> pixels;
    GrasterDesc desc;
};

struct GraphDeleter
{
    void operator()(Graph1* g) const { g->deleteMe(); }
};
using GraphPtr = std::unique_ptr<Graph1, GraphDeleter>;

GraphPtr MakeGraph(u32 samples, bool background)
{
    GraphPtr g(NewGraph1());
    g->setSampleCount(samples);
    if (background)
        g->setBackgroundColor(Back);
    return g;
}

}  // namespace

// 85 samples into a ring of 80 drawn 100 pixels wide and 8 high over the range 0 to 1: columns 0
// to 19 have no sample, columns 20 to 99 show samples 5 to 84, the newest in column 99. Sample i
// is (i % 9) / 8, a bar of i % 9 rows (8: the maximum fills the column).
TEST(Graph1Test, EightySamplesOnAHundredColumnsShowTheNewestOnTheRight)
{
    GraphPtr g = MakeGraph(80, true);
    for (int i = 0; i < 85; ++i)
        g->addSample((i % 9) / 8.0);
    Raster r(100, 8);
    g->draw(&r.desc);
    for (int x = 0; x < 20; ++x)
        r.expectColumn(x, 0, Back, "no sample");
    for (int x = 20; x < 100; ++x)
        r.expectColumn(x, (x - 20 + 5) % 9, Back, "sample");
}

TEST(Graph1Test, BarHeightsAtTheRangeEdges)
{
    struct Case
    {
        double value;
        int rows;  // of 10, range 10 to 20
    };
    const Case cases[] = {
        {20.0, 10},    // the maximum fills the height
        {1e300, 10},   // above it too
        {9.999, 0},    // below the minimum: no bar
        {-1e300, 0},
        {10.0, 0},     // the minimum: a bar of no rows
        {15.0, 5},     // (15 - 10) x 10 / 10
        {19.99, 9},    // truncated, not rounded
        {10.1, 0},     // 0.999...: truncated to 0
    };
    for (const Case& c : cases) {
        GraphPtr g = MakeGraph(1, true);
        g->setRange(10.0, 20.0);
        g->addSample(c.value);
        Raster r(1, 10);
        g->draw(&r.desc);
        r.expectColumn(0, c.rows, Back, "value");
    }
}

// Without a background colour only the bars are written.
TEST(Graph1Test, WithoutBackgroundOnlyBarsAreDrawn)
{
    GraphPtr g = MakeGraph(3, false);
    g->setForegroundColor(Fore);
    g->addSample(0.5);
    g->addSample(-1.0);
    Raster r(5, 4);
    g->draw(&r.desc);
    // Columns 0 and 1 have no sample, column 2 shows the ring's initial minimum (no bar),
    // column 3 the sample 0.5 (2 rows), column 4 the sample below the minimum.
    for (int x : {0, 1, 2, 4})
        r.expectColumn(x, 0, Untouched, "empty");
    r.expectColumn(3, 2, Untouched, "bar");
}

// A ring larger than the raster: the newest samples that fit, oldest first.
TEST(Graph1Test, NarrowRasterShowsTheNewestSamples)
{
    GraphPtr g = MakeGraph(6, true);
    g->setRange(0.0, 8.0);
    for (int i = 1; i <= 6; ++i)
        g->addSample(i);
    Raster r(4, 8);
    g->draw(&r.desc);
    for (int x = 0; x < 4; ++x)
        r.expectColumn(x, x + 3, Back, "sample");
}

TEST(Graph1Test, DrawBeforeTheFirstSampleDrawsTheBackgroundOnly)
{
    GraphPtr g = MakeGraph(10, true);
    Raster r(6, 3);
    g->draw(&r.desc);
    for (int x = 0; x < 6; ++x)
        r.expectColumn(x, 0, Back, "background");

    GraphPtr bare = MakeGraph(10, false);
    Raster untouched(6, 3);
    bare->draw(&untouched.desc);
    for (int x = 0; x < 6; ++x)
        untouched.expectColumn(x, 0, Untouched, "nothing");
}

// The ring keeps the size it was made with.
TEST(Graph1Test, SampleCountIsFixedByTheFirstSample)
{
    GraphPtr g = MakeGraph(2, true);
    g->addSample(1.0);
    g->setSampleCount(4);
    g->addSample(1.0);
    g->addSample(0.0);
    Raster r(4, 2);
    g->draw(&r.desc);
    r.expectColumn(0, 0, Back, "no sample");
    r.expectColumn(1, 0, Back, "no sample");
    r.expectColumn(2, 2, Back, "second");
    r.expectColumn(3, 0, Back, "third");
}

class AnimationAssetTest : public ::testing::Test
{
protected:
    FakeAnimationEvents log;
    FakeSkuteAssetNameInfo info{&log};
    FakeAnimationAssetManager manager{&log};
};

TEST_F(AnimationAssetTest, TheNewAssetIsTakenBeforeTheOldOneIsReleased)
{
    FakeAnimationAsset* old = manager.add("old");
    old->addReference();
    FakeAnimationAsset* walk = manager.add("av/walk#2");
    PixAnimationAsset* slot = old;
    GetAnimationAssetForSkeleton(&slot, &manager, &info, u"av", u"walk", 2);
    EXPECT_EQ(slot, walk);
    EXPECT_EQ(walk->references, 1);
    EXPECT_EQ(old->references, 0);
    EXPECT_EQ(log.events, (std::vector<std::string>{"compose av/walk#2", "lookup av/walk#2", "release old"}));
}

// Asked again for the asset it holds, the slot keeps it: the new reference comes first.
TEST_F(AnimationAssetTest, TheSameAssetStaysReferenced)
{
    FakeAnimationAsset* walk = manager.add("av/walk#0");
    walk->addReference();
    PixAnimationAsset* slot = walk;
    GetAnimationAssetForSkeleton(&slot, &manager, &info, u"av", u"walk", 0);
    EXPECT_EQ(slot, walk);
    EXPECT_EQ(walk->references, 1);
    EXPECT_EQ(log.events, (std::vector<std::string>{"compose av/walk#0", "lookup av/walk#0", "release av/walk#0"}));
}

TEST_F(AnimationAssetTest, TheSlotIsClearedWhenNoAssetIsFound)
{
    struct Case
    {
        const char* what;
        bool withInfo;
        int composeResult;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"no asset of that name", true, 0, {"compose av/run#1", "lookup av/run#1", "release old"}},
        {"name not composed", true, 1, {"compose av/run#1", "release old"}},
        {"no name information", false, 0, {"release old"}},
    };
    for (const Case& c : cases) {
        log.events.clear();
        FakeAnimationAsset* old = manager.add("old");
        old->addReference();
        info.result = c.composeResult;
        PixAnimationAsset* slot = old;
        GetAnimationAssetForSkeleton(&slot, &manager, c.withInfo ? &info : nullptr, u"av", u"run", 1);
        EXPECT_EQ(slot, nullptr) << c.what;
        EXPECT_EQ(old->references, 0) << c.what;
        EXPECT_EQ(log.events, c.events) << c.what;
    }
}

TEST_F(AnimationAssetTest, AnEmptySlotReleasesNothing)
{
    FakeAnimationAsset* walk = manager.add("av/walk#1");
    PixAnimationAsset* slot = nullptr;
    GetAnimationAssetForSkeleton(&slot, &manager, &info, u"av", u"walk", 1);
    EXPECT_EQ(slot, walk);
    EXPECT_EQ(log.events, (std::vector<std::string>{"compose av/walk#1", "lookup av/walk#1"}));
}
