// Interning and copying names: StringId beside std::unordered_set<std::u16string> and
// std::u16string.
#include "ZamtaCore/StringId.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_set>
#include <vector>

namespace {

constexpr int kNames = 1024;

// Names of 6 to 29 units, like the kernel's property and service names.
std::vector<std::u16string> MakeNames(const char16_t* prefix)
{
    std::vector<std::u16string> out;
    for (int i = 0; i < kNames; ++i) {
        std::u16string s = prefix;
        s.append(static_cast<size_t>(i % 24), u'x');
        for (char c : std::to_string(i))
            s += static_cast<char16_t>(c);
        out.push_back(s);
    }
    return out;
}

void BM_StringId_GetExisting(benchmark::State& state)
{
    const auto names = MakeNames(u"exist");
    std::vector<StringId> held;
    for (const auto& n : names)
        held.push_back(GetStringId(n.c_str()));
    size_t i = 0;
    for (auto _ : state) {
        StringId id = GetStringId(names[i].c_str());
        benchmark::DoNotOptimize(id.chars());
        i = (i + 1) % kNames;
    }
}
BENCHMARK(BM_StringId_GetExisting);
BENCHMARK(BM_StringId_GetExisting)->Threads(4);

// The same, each thread looking up only its own part of the names: threads that work on
// different objects. The rows above walk all names on every thread, so each lookup meets an
// entry whose count another thread changed last.
void BM_StringId_GetExistingOwnNames(benchmark::State& state)
{
    const auto names = MakeNames(u"exist");
    std::vector<StringId> held;
    for (const auto& n : names)
        held.push_back(GetStringId(n.c_str()));
    const size_t part = kNames / static_cast<size_t>(state.threads());
    const size_t first = static_cast<size_t>(state.thread_index()) * part;
    size_t i = 0;
    for (auto _ : state) {
        StringId id = GetStringId(names[first + i].c_str());
        benchmark::DoNotOptimize(id.chars());
        i = i + 1 == part ? 0 : i + 1;
    }
}
BENCHMARK(BM_StringId_GetExistingOwnNames)->Threads(1);
BENCHMARK(BM_StringId_GetExistingOwnNames)->Threads(4);

void BM_UnorderedSet_FindExisting(benchmark::State& state)
{
    const auto names = MakeNames(u"exist");
    std::unordered_set<std::u16string> set(names.begin(), names.end());
    size_t i = 0;
    for (auto _ : state) {
        auto it = set.find(names[i]);
        benchmark::DoNotOptimize(&*it);
        i = (i + 1) % kNames;
    }
}
BENCHMARK(BM_UnorderedSet_FindExisting);
BENCHMARK(BM_UnorderedSet_FindExisting)->Threads(4);

// A new text: the entry is made, then removed when its only StringId goes.
void BM_StringId_GetNew(benchmark::State& state)
{
    const auto names = MakeNames(u"fresh");
    size_t i = 0;
    for (auto _ : state) {
        StringId id = GetStringId(names[i].c_str());
        benchmark::DoNotOptimize(id.chars());
        i = (i + 1) % kNames;
    }
}
BENCHMARK(BM_StringId_GetNew);

void BM_UnorderedSet_InsertErase(benchmark::State& state)
{
    const auto names = MakeNames(u"fresh");
    std::unordered_set<std::u16string> set;
    set.reserve(kNames);
    size_t i = 0;
    for (auto _ : state) {
        auto it = set.insert(names[i]).first;
        benchmark::DoNotOptimize(&*it);
        set.erase(it);
        i = (i + 1) % kNames;
    }
}
BENCHMARK(BM_UnorderedSet_InsertErase);

void BM_StringId_Copy(benchmark::State& state)
{
    StringId source(u"a-property-name-of-some-length");
    for (auto _ : state) {
        StringId copy = source;
        benchmark::DoNotOptimize(copy.chars());
    }
}
BENCHMARK(BM_StringId_Copy);
BENCHMARK(BM_StringId_Copy)->Threads(4);

// Each thread copies a name of its own.
void BM_StringId_CopyOwnName(benchmark::State& state)
{
    std::u16string text = u"a-property-name-of-some-length";
    text += static_cast<char16_t>(u'0' + state.thread_index());
    StringId source(text.c_str());
    for (auto _ : state) {
        StringId copy = source;
        benchmark::DoNotOptimize(copy.chars());
    }
}
BENCHMARK(BM_StringId_CopyOwnName)->Threads(1);
BENCHMARK(BM_StringId_CopyOwnName)->Threads(4);

void BM_U16String_Copy(benchmark::State& state)
{
    std::u16string source(u"a-property-name-of-some-length");
    for (auto _ : state) {
        std::u16string copy = source;
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_U16String_Copy);
BENCHMARK(BM_U16String_Copy)->Threads(4);

}  // namespace

BENCHMARK_MAIN();
