// The hash-table template beside std::unordered_map, and the pointer heap beside
// std::priority_queue.
#include "ZamtaCore/HashFunctions.h"
#include "ZamtaCore/HashTableTemplate.h"
#include "ZamtaCore/ZamtaHeapFunctions.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <queue>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

// Times two containers against standard ones on the same work: a hash table beside
// std::unordered_map, and a pointer heap beside std::priority_queue. Paired benchmarks draw their
// keys or times from generators with equal seeds, so both sides get identical data. Tables are
// sized before timing starts, and the loops then insert and clear, or look up present and absent
// keys. The heaps are filled first and then held at a steady size, and HeapState carries the root,
// count and placeholder position that the heap functions need between calls.
struct DoidPolicy
{
    static u32 hash(u64 k) { return DoidHash(k); }
    static bool keyMatch(u64 a, u64 b) { return a == b; }
};

// std::unordered_map gets the same hash function, so the comparison is about the tables.
struct DoidStdHash
{
    size_t operator()(u64 k) const { return DoidHash(k); }
};

std::vector<u64> Keys(size_t n, unsigned seed)
{
    std::mt19937_64 rng(seed);
    std::vector<u64> keys(n);
    for (u64& k : keys)
        k = rng();
    return keys;
}

// Doubles from 16 until every key could have its own bucket: 1000 keys give 1024 buckets, 100000
// give 131072.
unsigned BucketsFor(size_t n)
{
    unsigned b = 16;
    while (b < n)
        b *= 2;
    return b;
}

void BM_HashTableTemplate_InsertClear(benchmark::State& state)
{
    const auto n = static_cast<size_t>(state.range(0));
    const auto keys = Keys(n, 1);
    SimpleHashTable<u64, u64, DoidPolicy> table(BucketsFor(n));
    for (auto _ : state) {
        for (u64 k : keys)
            table.add(k, k);
        benchmark::DoNotOptimize(table.members());
        // Emptying is part of the timed work, and it lets the next round add the same keys to an
        // empty table.
        table.removeAllMembers();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}

void BM_UnorderedMap_InsertClear(benchmark::State& state)
{
    const auto n = static_cast<size_t>(state.range(0));
    const auto keys = Keys(n, 1);
    std::unordered_map<u64, u64, DoidStdHash> map;
    // Reserving here keeps rehashing during growth out of the timed loop.
    map.reserve(n);
    for (auto _ : state) {
        for (u64 k : keys)
            map.emplace(k, k);
        benchmark::DoNotOptimize(map.size());
        map.clear();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}

void BM_HashTableTemplate_Find(benchmark::State& state)
{
    const auto n = static_cast<size_t>(state.range(0));
    const auto keys = Keys(n, 2);
    // A different seed gives random 64-bit keys that are practically certain to be absent from the
    // table.
    const auto misses = Keys(n, 3);
    SimpleHashTable<u64, u64, DoidPolicy> table(BucketsFor(n));
    for (u64 k : keys)
        table.add(k, k);
    for (auto _ : state) {
        u64 sum = 0;
        for (size_t i = 0; i < n; ++i) {
            if (const u64* v = table.lookup(keys[i]))
                sum += *v;
            if (table.lookup(misses[i]))
                ++sum;
        }
        benchmark::DoNotOptimize(sum);
    }
    // Each index makes one hit and one miss, so n = 1000 counts as 2000 lookups per iteration.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n * 2));
}

void BM_UnorderedMap_Find(benchmark::State& state)
{
    const auto n = static_cast<size_t>(state.range(0));
    const auto keys = Keys(n, 2);
    const auto misses = Keys(n, 3);
    std::unordered_map<u64, u64, DoidStdHash> map;
    map.reserve(n);
    for (u64 k : keys)
        map.emplace(k, k);
    for (auto _ : state) {
        u64 sum = 0;
        for (size_t i = 0; i < n; ++i) {
            auto it = map.find(keys[i]);
            if (it != map.end())
                sum += it->second;
            if (map.find(misses[i]) != map.end())
                ++sum;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n * 2));
}

struct TimeNode : ZamtaHeapNode
{
    // The cast holds only while every node in the heap is a TimeNode. Equal times come before each
    // other in neither direction.
    bool comesBefore(const ZamtaHeapNode* other) const override
    {
        return time < static_cast<const TimeNode*>(other)->time;
    }
    double time = 0;
};

struct HeapState
{
    ZamtaHeapNode* root = nullptr;
    unsigned count = 0;
    unsigned zombie = 0;

    void push(TimeNode* node)
    {
        // Plain assignment drops any other flag a reused node still carries.
        node->flags = ZamtaHeapNode::FlagLive;
        // A placeholder still occupies a counted position, so filling it leaves count alone. The
        // position is forgotten only once the insertion succeeds.
        if (zombie) {
            if (ZamtaHeapFunctions::heapInsert(&root, count, node, zombie))
                zombie = 0;
            return;
        }
        // Positions start at 1, so the new node goes to the raised count: with 3 entries it is
        // inserted at 4. A failed insertion takes the increment back.
        ++count;
        if (!ZamtaHeapFunctions::heapInsert(&root, count, node, count))
            --count;
    }
    TimeNode* pop()
    {
        while (count > 0) {
            ZamtaHeapNode* top = root;
            // Read before the deletion, which may change the node's flags. Roots that are not live
            // are removed and skipped, and null means the heap ran out.
            const bool live = top->isLive();
            ZamtaHeapFunctions::heapDeleteRoot(&root, &count, &zombie);
            if (live)
                return static_cast<TimeNode*>(top);
        }
        return nullptr;
    }
};

// Hold model: the heap keeps n entries; each step takes the earliest and puts it back later.
// A removed root may stay in the tree as the zombie placeholder until the next insertion fills
// its position, so that step inserts a spare node instead and the old root becomes the spare.
void BM_ZamtaHeap_Hold(benchmark::State& state)
{
    const auto n = static_cast<size_t>(state.range(0));
    std::mt19937_64 rng(4);
    std::uniform_real_distribution<double> gap(0.0, 1.0);
    // One node more than the heap holds, to serve as the spare. The vector must not grow
    // afterwards, because the heap keeps pointers into it.
    std::vector<TimeNode> nodes(n + 1);
    HeapState heap;
    for (size_t i = 0; i < n; ++i) {
        nodes[i].time = gap(rng);
        heap.push(&nodes[i]);
    }
    TimeNode* spare = &nodes[n];
    for (auto _ : state) {
        // Not checked for null: every step puts one entry back, so the heap never runs empty as
        // long as n is at least 1.
        TimeNode* top = heap.pop();
        TimeNode* next = top;
        if (top->isZombie()) {
            next = spare;
            spare = top;
        }
        // Only the node going in gets a new time; a placeholder still in the tree keeps its own.
        next->time = top->time + gap(rng);
        heap.push(next);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_PriorityQueue_Hold(benchmark::State& state)
{
    const auto n = static_cast<size_t>(state.range(0));
    std::mt19937_64 rng(4);
    std::uniform_real_distribution<double> gap(0.0, 1.0);
    std::vector<TimeNode> nodes(n);
    // std::priority_queue puts the greatest element on top, so the comparison is reversed to bring
    // up the earliest time.
    auto later = [](const TimeNode* a, const TimeNode* b) { return b->time < a->time; };
    std::priority_queue<TimeNode*, std::vector<TimeNode*>, decltype(later)> queue(later);
    for (size_t i = 0; i < n; ++i) {
        nodes[i].time = gap(rng);
        queue.push(&nodes[i]);
    }
    for (auto _ : state) {
        TimeNode* top = queue.top();
        // The pop must precede the time change, since altering the key of a queued node would
        // break the queue's order.
        queue.pop();
        top->time += gap(rng);
        queue.push(top);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

BENCHMARK(BM_HashTableTemplate_InsertClear)->Arg(1000)->Arg(100000);
BENCHMARK(BM_UnorderedMap_InsertClear)->Arg(1000)->Arg(100000);
BENCHMARK(BM_HashTableTemplate_Find)->Arg(1000)->Arg(100000);
BENCHMARK(BM_UnorderedMap_Find)->Arg(1000)->Arg(100000);
BENCHMARK(BM_ZamtaHeap_Hold)->Arg(1000)->Arg(60000);
BENCHMARK(BM_PriorityQueue_Hold)->Arg(1000)->Arg(60000);

}  // namespace

BENCHMARK_MAIN();
