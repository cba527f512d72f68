#include "Vis/VisDoidTable.h"

#include <gtest/gtest.h>

#include <set>

namespace {

struct Rec
{
    u64 doid = 0;
};

std::unique_ptr<Rec> Make(u64 doid)
{
    auto r = std::make_unique<Rec>();
    r->doid = doid;
    return r;
}

// Records are found by doid after the table has doubled, erased ones are gone without hiding
// their neighbours, and iteration visits each record once.
TEST(VisDoidTable, FindsGrowsErasesAndVisitsEachRecordOnce)
{
    VisDoidTable<Rec> t;
    EXPECT_EQ(t.width(), 1024u);
    EXPECT_EQ(t.find(5), nullptr);
    // Doids of several shapes: consecutive, spread over high words, and multiples of the width.
    std::set<u64> doids;
    for (u64 i = 1; i <= 3000; ++i)
        doids.insert(i);
    for (u64 i = 1; i <= 500; ++i)
        doids.insert((i << 40) | 7);
    for (u64 i = 1; i <= 500; ++i)
        doids.insert(i * 1024 * 1024);
    for (u64 d : doids)
        ASSERT_EQ(t.insert(d, Make(d))->doid, d);
    EXPECT_EQ(t.size(), doids.size());
    EXPECT_GE(t.width(), 4096u);
    for (u64 d : doids) {
        Rec* r = t.find(d);
        ASSERT_NE(r, nullptr) << d;
        EXPECT_EQ(r->doid, d);
    }
    // Every other record goes.
    std::set<u64> kept;
    bool drop = false;
    for (u64 d : doids) {
        if (drop)
            t.erase(d);
        else
            kept.insert(d);
        drop = !drop;
    }
    EXPECT_EQ(t.size(), kept.size());
    for (u64 d : doids)
        EXPECT_EQ(t.find(d) != nullptr, kept.count(d) == 1) << d;
    std::set<u64> visited;
    for (auto& slot : t) {
        EXPECT_EQ(slot.second->doid, slot.first);
        EXPECT_TRUE(visited.insert(slot.first).second);
    }
    EXPECT_EQ(visited, kept);
    // Inserting a doid again replaces its record.
    const u64 again = *kept.begin();
    t.insert(again, Make(again));
    EXPECT_EQ(t.size(), kept.size());
    t.erase(123456789);  // unknown: nothing happens
    EXPECT_EQ(t.size(), kept.size());
    t.clear();
    EXPECT_EQ(t.size(), 0u);
    EXPECT_EQ(t.find(again), nullptr);
    EXPECT_TRUE(t.begin() == t.end());
}

}  // namespace
