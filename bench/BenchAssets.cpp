// A budget pass over 10,000 assets of mixed sizes (half fit the budget), beside the same walk
// done directly over a std::vector: stable sort by priority and two prefix-sum walks.
#include "Asset/PoAssetManager2.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int AssetCount = 10000;

int SizeOf(int i) { return 100 + (i * 7919) % 900; }

// Sizes by asset index; a direct-load asset is "loaded" without a file.
class SizedLoader final : public PiAssetLoader
{
public:
    void assetNotFound(PiAsset*) override {}
    int assetLoaded(PiAsset*, PoTbufChain*) override { return 0; }
    void purgeAsset(PiAsset*) override {}
    int assetSize(PiAsset* a) override { return sizes[a]; }
    int nonPurgableSize(PiAsset*) override { return 0; }
    std::unordered_map<PiAsset*, int> sizes;
};

void BM_AssetManager2BudgetPass(benchmark::State& state)
{
    SizedLoader loader;
    PoAssetManager2* m = NewAssetManager2();
    long long total = 0;
    for (int i = 0; i < AssetCount; ++i) {
        PiAsset2* a = m->newAsset();
        std::string text = "asset" + std::to_string(i);
        std::u16string name(text.begin(), text.end());
        a->setName(name.c_str());
        loader.sizes[a] = SizeOf(i);
        a->setLoader(&loader);
        a->setDirectLoad(true);
        a->start();
        total += SizeOf(i);
    }
    m->setMaxMemory(static_cast<int>(total / 2));
    m->setRunMode(3);
    // The first pass loads the half that fits (each load repositions and restarts the walk); the
    // timed passes are the steady state.
    m->budgetPass();
    for (auto _ : state)
        m->budgetPass();
    m->deleteMe();
}
BENCHMARK(BM_AssetManager2BudgetPass);

struct PlainAsset
{
    double priority;
    int size;
    double waited;
    int desired;
};

void BM_VectorBudgetWalk(benchmark::State& state)
{
    std::vector<PlainAsset> assets;
    long long total = 0;
    for (int i = 0; i < AssetCount; ++i) {
        assets.push_back({0.0, SizeOf(i), 1.0, 2});
        total += SizeOf(i);
    }
    const long long budget = total / 2;
    for (auto _ : state) {
        std::stable_sort(assets.begin(), assets.end(),
                         [](const PlainAsset& x, const PlainAsset& y) { return x.priority > y.priority; });
        long long sum = 0;
        for (PlainAsset& a : assets) {
            sum += a.size;
            if (sum > budget) {
                a.waited = 0.0;
                a.desired = 2;
            }
        }
        sum = 0;
        for (PlainAsset& a : assets) {
            sum += a.size;
            if (sum > budget)
                break;
            a.waited = std::min(a.waited + 0.2, 1.0);
            if (a.waited >= 1.0)
                a.desired = 3;
        }
        benchmark::DoNotOptimize(assets.data());
    }
}
BENCHMARK(BM_VectorBudgetWalk);

} // namespace

BENCHMARK_MAIN();
