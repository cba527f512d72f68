// The render sorter: grouping by texture and bundle, the sorted and overlay lists with equal keys,
// and the frame arena with its count of requested bytes.
#include "Ren/GlRenderSorter.h"

#include "DomainRun.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

namespace {

struct TestOp final : RenOp
{
    void draw(PixRenderCore*) override {}
    std::string name;
};
static_assert(std::is_trivially_destructible_v<RenOp>);

void* Fake(uintptr_t address)
{
    return reinterpret_cast<void*>(address);
}
PixRenBbuf* FakeBbuf(uintptr_t address)
{
    return reinterpret_cast<PixRenBbuf*>(address);
}

std::vector<std::string> Names(RenOp* head)
{
    std::vector<std::string> out;
    for (RenOp* op = head; op; op = op->next) out.push_back(static_cast<TestOp*>(op)->name);
    return out;
}

class GlRenderSorterTest : public ::testing::Test
{
protected:
    TestOp* op(const std::string& name, void* texture, PixRenBbuf* bbuf, float key = 0.0f)
    {
        ops_.push_back(std::make_unique<TestOp>());
        TestOp* o = ops_.back().get();
        o->name = name;
        o->texture = texture;
        o->bbuf = bbuf;
        o->sortKey = key;
        return o;
    }
    GlRenderSorter sorter;
    std::vector<std::unique_ptr<TestOp>> ops_;
};

TEST_F(GlRenderSorterTest, GroupsByTextureThenBundleLaterTexturesFirst)
{
    void* A = Fake(0x10000);
    void* B = Fake(0x20000);
    sorter.addGrouped(op("A1", A, FakeBbuf(0x100)));
    sorter.addGrouped(op("B1", B, FakeBbuf(0x100)));
    sorter.addGrouped(op("A2", A, FakeBbuf(0x200)));
    EXPECT_EQ(Names(sorter.groupedOps()), (std::vector<std::string>{"B1", "A1", "A2"}));
}

TEST_F(GlRenderSorterTest, PairInsertBeforeAnotherTextureMovesTheTexturesEnd)
{
    // Textures whose addresses differ only in the low byte share every bucket.
    void* A = Fake(0x30010);
    void* B = Fake(0x30020);
    PixRenBbuf* one = FakeBbuf(0x30100);
    sorter.addGrouped(op("A1", A, one));
    sorter.addGrouped(op("B1", B, one));
    sorter.addGrouped(op("B1b", B, one));  // after B1, before A1: now the last op of B
    sorter.addGrouped(op("B2", B, FakeBbuf(0x30200)));
    sorter.addGrouped(op("A1b", A, one));  // after A1 at the end of the list: A's last stays A1
    sorter.addGrouped(op("A2", A, FakeBbuf(0x30300)));
    EXPECT_EQ(Names(sorter.groupedOps()), (std::vector<std::string>{"B1", "B1b", "B2", "A1", "A2", "A1b"}));
}

TEST_F(GlRenderSorterTest, SortedAndOverlayAscendingNewBeforeEqual)
{
    sorter.addSorted(op("k2", nullptr, nullptr, 2.0f));
    sorter.addSorted(op("k1", nullptr, nullptr, 1.0f));
    sorter.addSorted(op("k3", nullptr, nullptr, 3.0f));
    sorter.addSorted(op("k1b", nullptr, nullptr, 1.0f));
    EXPECT_EQ(Names(sorter.sortedOps()), (std::vector<std::string>{"k1b", "k1", "k2", "k3"}));
    sorter.addOverlay(op("o5", nullptr, nullptr, 5.0f));
    sorter.addOverlay(op("o5b", nullptr, nullptr, 5.0f));
    sorter.addOverlay(op("o-1", nullptr, nullptr, -1.0f));
    EXPECT_EQ(Names(sorter.overlayOps()), (std::vector<std::string>{"o-1", "o5b", "o5"}));
    EXPECT_EQ(sorter.groupedOps(), nullptr);

    sorter.addGrouped(op("g", Fake(0x40000), nullptr));
    sorter.reset();
    EXPECT_EQ(sorter.sortedOps(), nullptr);
    EXPECT_EQ(sorter.overlayOps(), nullptr);
    EXPECT_EQ(sorter.groupedOps(), nullptr);
    // The tables are empty again: a known pair of the last frame starts a new group.
    sorter.addGrouped(op("g2", Fake(0x40000), nullptr));
    EXPECT_EQ(Names(sorter.groupedOps()), (std::vector<std::string>{"g2"}));
}

TEST_F(GlRenderSorterTest, ArenaAlignsCountsAndFailsForTheRestOfTheFrame)
{
    u8* first = static_cast<u8*>(sorter.allocate(1));
    ASSERT_NE(first, nullptr);
    u8* second = static_cast<u8*>(sorter.allocate(16));
    EXPECT_EQ(second - first, 8);  // 8-byte alignment
    EXPECT_EQ(reinterpret_cast<uintptr_t>(second) % 8, 0u);
    EXPECT_EQ(sorter.requestedBytes(), 17u);

    // Ops are placement-constructed in the arena and never destroyed.
    void* place = sorter.allocate(sizeof(TestOp));
    ASSERT_NE(place, nullptr);
    struct ArenaOp final : RenOp
    {
        void draw(PixRenderCore*) override {}
    };
    RenOp* arenaOp = new (place) ArenaOp;
    arenaOp->sortKey = 4.0f;
    sorter.addSorted(arenaOp);
    EXPECT_EQ(sorter.sortedOps(), arenaOp);

    const u32 before = sorter.requestedBytes();
    EXPECT_EQ(sorter.allocate(RenSorterArenaBytes), nullptr);
    EXPECT_EQ(sorter.allocate(1), nullptr);  // the cursor went to the end
    EXPECT_EQ(sorter.requestedBytes(), before + RenSorterArenaBytes + 1);
    sorter.trackHighWater();
    EXPECT_EQ(sorter.highWater(), before + RenSorterArenaBytes + 1);

    sorter.reset();
    EXPECT_EQ(sorter.requestedBytes(), 0u);
    sorter.trackHighWater();
    EXPECT_EQ(sorter.highWater(), before + RenSorterArenaBytes + 1);  // only grows
    EXPECT_NE(sorter.allocate(RenSorterArenaBytes), nullptr);  // the whole arena
    EXPECT_EQ(sorter.allocate(0), sorter.allocate(0));          // empty requests at the end still fit
    EXPECT_EQ(sorter.allocate(1), nullptr);
}

// An object's drawing code queues its ops from inside its own domain, with domain heaps as in the
// application: the tables the sorter keeps from frame to frame are none of that domain's heap and
// outlive it (the sorter goes on grouping, and is freed, after the domain ended).
TEST_F(GlRenderSorterTest, TablesGrownInsideAnObjectsDomainOutliveIt)
{
    constexpr int Count = 300;  // enough distinct pairs and textures to grow both tables often
    std::vector<RenOp*> queued;
    for (int i = 0; i < Count; ++i)
        queued.push_back(op("t" + std::to_string(i), Fake(0x100000 + 0x100 * uintptr_t(i)), FakeBbuf(0x100)));
    DomainRun object;
    object([&] {
        for (RenOp* o : queued) sorter.addGrouped(o);
    });
    object.end();
    EXPECT_EQ(Names(sorter.groupedOps()).size(), size_t(Count));
    // The next frame groups again in the tables kept from the last one, then grows them.
    sorter.reset();
    for (int i = 0; i < 2 * Count; ++i)
        sorter.addGrouped(op("n" + std::to_string(i), Fake(0x100000 + 0x100 * uintptr_t(i)), FakeBbuf(0x200)));
    sorter.addGrouped(op("n0b", Fake(0x100000), FakeBbuf(0x200)));
    const std::vector<std::string> names = Names(sorter.groupedOps());
    ASSERT_EQ(names.size(), size_t(2 * Count + 1));
    EXPECT_EQ(names.front(), "n" + std::to_string(2 * Count - 1));
    EXPECT_EQ(names[names.size() - 2], "n0");
    EXPECT_EQ(names.back(), "n0b");
}

TEST_F(GlRenderSorterTest, AttachRemembersSystemAndCore)
{
    auto* system = reinterpret_cast<PixRenderSystem*>(Fake(0x1000));
    auto* core = reinterpret_cast<PixRenderCore*>(Fake(0x2000));
    sorter.attach(system, core);
    EXPECT_EQ(sorter.renderSystem(), system);
    EXPECT_EQ(sorter.renderCore(), core);
}

}  // namespace
