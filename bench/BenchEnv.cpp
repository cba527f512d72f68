// Environment lookups beside std::unordered_map: integer and pointer variables found by name, for
// stores of 100 and 1,000 variables. The maps are keyed once by the text (hashed on every
// lookup, as the store hashes the name's text) and once by the interned pointer (the identity the
// store compares by).
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "ZamtaCore/HashFunctions.h"
#include "ZamtaCore/StringId.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Times lookups of names already present, in the environment store and in standard maps filled
// with the same names. Each benchmark takes its size from the argument, builds its names and
// container outside the timed loop, and then either looks up all the names or finds a single
// pointer among them. The sums and pointers go to DoNotOptimize so the lookups are not removed,
// but their values are not checked.
std::vector<StringId> Names(size_t n)
{
    std::vector<StringId> names;
    for (size_t i = 0; i < n; ++i) {
        // Different i give different texts with a long common prefix; i = 3 gives
        // benchVariable23757.
        const std::string text = "benchVariable" + std::to_string(i * 7919);
        const std::u16string wide(text.begin(), text.end());
        names.push_back(GetStringId(wide.c_str(), static_cast<int>(wide.size())));
    }
    return names;
}

// Hashes the characters on each call, so the cost of a lookup grows with the length of the name.
struct TextHash
{
    size_t operator()(const std::u16string& s) const { return std::hash<std::u16string>()(s); }
};

void BM_Environment_IntegerLookup(benchmark::State& state)
{
    const auto n = static_cast<size_t>(state.range(0));
    const auto names = Names(n);
    PoxHashingEnvironment* store = NewHashingEnvironment();
    PixEnvironment* env = store->environment();
    for (size_t i = 0; i < n; ++i)
        env->setIntegerVariable(names[i], i);
    for (auto _ : state) {
        u64 sum = 0;
        // Name i holds the value i, so the sum is 4950 for 100 names. A missing name would add the
        // default 0 and pass unnoticed.
        for (const StringId& name : names)
            sum += env->integerVariable(name, 0);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
    store->deleteMe();
}

void BM_UnorderedMapText_IntegerLookup(benchmark::State& state)
{
    const auto n = static_cast<size_t>(state.range(0));
    const auto names = Names(n);
    std::vector<std::u16string> keys;
    std::unordered_map<std::u16string, u64, TextHash> map;
    for (size_t i = 0; i < n; ++i) {
        // The lookup keys are separate strings from those inside the map, so a hit has to compare
        // characters as well as hash them.
        keys.emplace_back(names[i].chars());
        map.emplace(keys.back(), i);
    }
    for (auto _ : state) {
        u64 sum = 0;
        for (const std::u16string& key : keys) {
            auto it = map.find(key);
            sum += it == map.end() ? 0 : it->second;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}

void BM_UnorderedMapIdentity_IntegerLookup(benchmark::State& state)
{
    const auto n = static_cast<size_t>(state.range(0));
    const auto names = Names(n);
    // Hash and equality use the address alone. This works because the lookups pass the same
    // pointers that were inserted; equal text at another address would not be found.
    std::unordered_map<const WChar*, u64> map;
    for (size_t i = 0; i < n; ++i)
        map.emplace(names[i].chars(), i);
    for (auto _ : state) {
        u64 sum = 0;
        for (const StringId& name : names) {
            auto it = map.find(name.chars());
            sum += it == map.end() ? 0 : it->second;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}

// A service found through its accessor (one pointer variable among n).
void BM_Environment_ServiceAccessor(benchmark::State& state)
{
    const auto n = static_cast<size_t>(state.range(0));
    const auto names = Names(n);
    PoxHashingEnvironment* store = NewHashingEnvironment();
    PixEnvironment* env = store->environment();
    for (size_t i = 0; i < n; ++i)
        env->setIntegerVariable(names[i], i);
    // The environment's own address serves as the value: the loop only reads the pointer back and
    // never uses it as a viewer.
    SetViewer(env, reinterpret_cast<PixViewer*>(env));
    for (auto _ : state)
        benchmark::DoNotOptimize(GetViewer(env));
    // One lookup per iteration, so the item count is not multiplied by n as it is in the integer
    // benchmarks.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    store->deleteMe();
}

void BM_UnorderedMapText_ServiceLookup(benchmark::State& state)
{
    const auto n = static_cast<size_t>(state.range(0));
    const auto names = Names(n);
    std::unordered_map<std::u16string, void*, TextHash> map;
    for (size_t i = 0; i < n; ++i)
        map.emplace(names[i].chars(), nullptr);
    int viewer = 0;
    map.emplace(u"Viewer", &viewer);
    // Built before the loop so that constructing the string is not timed; hashing it still is.
    const std::u16string key(u"Viewer");
    for (auto _ : state) {
        auto it = map.find(key);
        benchmark::DoNotOptimize(it == map.end() ? nullptr : it->second);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

}  // namespace

BENCHMARK(BM_Environment_IntegerLookup)->Arg(100)->Arg(1000);
BENCHMARK(BM_UnorderedMapText_IntegerLookup)->Arg(100)->Arg(1000);
BENCHMARK(BM_UnorderedMapIdentity_IntegerLookup)->Arg(100)->Arg(1000);
BENCHMARK(BM_Environment_ServiceAccessor)->Arg(100)->Arg(1000);
BENCHMARK(BM_UnorderedMapText_ServiceLookup)->Arg(100)->Arg(1000);

BENCHMARK_MAIN();
