// The vis transport's doid table at 16,000 bound doids: a remove followed by an add (the freed
// number goes to the tail of the free list, the new doid takes its head), and finds of bound
// doids, beside absl::flat_hash_map with a first-in, first-out free list and parity bits.
#include "Tvp/TvpDoidTable.h"

#include <absl/container/flat_hash_map.h>
#include <benchmark/benchmark.h>

#include <deque>
#include <vector>

namespace {

constexpr int Bound = 16000;

// Doids spread like object ids: large and not in order.
u64 DoidOf(u64 i)
{
    return (i * 0x9E3779B97F4A7C15ull) | 1;
}

// The peer: the same mapping over a hash map.
class HashDoidTable
{
public:
    HashDoidTable() : doids_(TvpDoidSlots, 0), parity_(TvpDoidSlots, 0), removed_(TvpDoidSlots, 0)
    {
        for (int i = TvpFirstFreeDoid; i < TvpDoidSlots; ++i)
            free_.push_back(static_cast<u16>(i));
    }
    int addDoid(u64 doid)
    {
        if (free_.empty())
            return -1;
        const u16 n = free_.front();
        free_.pop_front();
        if (removed_[n])
            map_.erase(doids_[n]);
        removed_[n] = 0;
        parity_[n] ^= 1;
        doids_[n] = doid;
        map_[doid] = n;
        return n;
    }
    int findDoid(u64 doid) const
    {
        const auto it = map_.find(doid);
        return it == map_.end() || removed_[it->second] ? -1 : it->second;
    }
    void removeDoid(u64 doid)
    {
        const auto it = map_.find(doid);
        if (it == map_.end() || removed_[it->second])
            return;
        removed_[it->second] = 1;
        free_.push_back(it->second);
    }

private:
    absl::flat_hash_map<u64, u16> map_;
    std::vector<u64> doids_;
    std::vector<u8> parity_;
    std::vector<u8> removed_;
    std::deque<u16> free_;
};

void BM_TvpDoidTable_RemoveAdd(benchmark::State& state)
{
    TvpDoidTable table;
    for (u64 i = 0; i < Bound; ++i)
        table.addDoid(DoidOf(i), nullptr);
    u64 oldest = 0, next = Bound;
    for (auto _ : state) {
        table.removeDoid(DoidOf(oldest++));
        benchmark::DoNotOptimize(table.addDoid(DoidOf(next++), nullptr));
    }
}
BENCHMARK(BM_TvpDoidTable_RemoveAdd);

void BM_AbslDoidTable_RemoveAdd(benchmark::State& state)
{
    HashDoidTable table;
    for (u64 i = 0; i < Bound; ++i)
        table.addDoid(DoidOf(i));
    u64 oldest = 0, next = Bound;
    for (auto _ : state) {
        table.removeDoid(DoidOf(oldest++));
        benchmark::DoNotOptimize(table.addDoid(DoidOf(next++)));
    }
}
BENCHMARK(BM_AbslDoidTable_RemoveAdd);

void BM_TvpDoidTable_Find(benchmark::State& state)
{
    TvpDoidTable table;
    for (u64 i = 0; i < Bound; ++i)
        table.addDoid(DoidOf(i), nullptr);
    u64 i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.findDoid(DoidOf(i)));
        i = (i + 7919) % Bound;
    }
}
BENCHMARK(BM_TvpDoidTable_Find);

void BM_AbslDoidTable_Find(benchmark::State& state)
{
    HashDoidTable table;
    for (u64 i = 0; i < Bound; ++i)
        table.addDoid(DoidOf(i));
    u64 i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.findDoid(DoidOf(i)));
        i = (i + 7919) % Bound;
    }
}
BENCHMARK(BM_AbslDoidTable_Find);

}  // namespace

BENCHMARK_MAIN();
