// Folder trees: adding and finding items in a root of 50,000 items beside absl::flat_hash_map
// holding the same ids, and saving and reloading 10,000 dirty entries through a file beside the
// same key/value lines written and read with std::unordered_map and stdio.
#include "Organizer/OrganizerStorage.h"
#include "Organizer/PoxOrganizerFolder.h"
#include "OrganizerTestDoubles.h"

#include <absl/container/flat_hash_map.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unordered_map>

namespace {

constexpr int kItems = 50000;
// Includes the root's own entry: the save benchmarks use one root and 9,999 items.
constexpr int kEntries = 10000;

// Owns the storage, the tree builder and, once a benchmark assigns it, the root folder. The
// destructor releases the root first because it was given faces of the other two, then the
// builder, which was given the storage's.
struct Tree
{
    Tree()
    {
        storage = NewOrganizerStorage();
        builder = NewOrganizerFolderTreeBuilder();
        builder->setStorage(storage->storageFace());
    }
    ~Tree()
    {
        if (root != nullptr)
            root->release();
        builder->deleteMe();
        storage->deleteMe();
    }
    // Wires up the storage and builder before the folder goes operating. The result is not stored
    // in root: the caller either assigns it there or releases it itself.
    PixOrganizerFolder* newRoot()
    {
        PoxOrganizerFolder* f = NewOrganizerRootFolder();
        f->setStorage(storage->storageFace());
        f->setTreeBuilder(builder->builderFace());
        f->setRunMode(RunModeOperating);
        return f->folderFace();
    }
    OrganizerStorage* storage;
    OrganizerFolderTreeBuilder* builder;
    PixOrganizerFolder* root = nullptr;
};

// Distinct ids, 7919 apart and starting at 2^32, so they do not fit in 32 bits: Id(1) is
// 4294975215. The cast comes before the multiplication, which is thus done in 64 bits.
u64 Id(int i)
{
    return 0x100000000ull + static_cast<u64>(i) * 7919u;
}

void BM_OrganizerAddItem(benchmark::State& state)
{
    for (auto _ : state) {
        Tree tree;
        tree.root = tree.newRoot();
        for (int i = 0; i < kItems; ++i)
            tree.root->addItem(Id(i));
        benchmark::DoNotOptimize(tree.root->childCount(false));
        // Freeing the items is not timed. Clearing root keeps the Tree destructor from releasing
        // it a second time.
        state.PauseTiming();
        tree.root->release();
        tree.root = nullptr;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_OrganizerAddItem)->Unit(benchmark::kMillisecond);

// What the peer map points to. Each entry is its own heap allocation, so the map's side pays for
// one object per item as well.
struct Node
{
    u64 id;
    double time;
};

void BM_FlatHashMapAdd(benchmark::State& state)
{
    for (auto _ : state) {
        absl::flat_hash_map<u64, Node*> map;
        for (int i = 0; i < kItems; ++i)
            map.emplace(Id(i), new Node{Id(i), 0.0});
        benchmark::DoNotOptimize(map.size());
        state.PauseTiming();
        // The map holds plain pointers, so the nodes have to be deleted by hand, here off the
        // clock.
        for (auto& entry : map)
            delete entry.second;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_FlatHashMapAdd)->Unit(benchmark::kMillisecond);

void BM_OrganizerFindItem(benchmark::State& state)
{
    Tree tree;
    tree.root = tree.newRoot();
    for (int i = 0; i < kItems; ++i)
        tree.root->addItem(Id(i));
    int i = 0;
    for (auto _ : state) {
        // Every id looked up was added above, so the iterator is used without a check. Each lookup
        // hands out an iterator that must be released.
        PixOrganizerFolderIterator* it = tree.root->findItem(Id(i), true);
        benchmark::DoNotOptimize(it->itemId());
        it->release();
        // Wraps to the first id, because the number of iterations is not tied to kItems.
        if (++i == kItems)
            i = 0;
    }
}
BENCHMARK(BM_OrganizerFindItem);

void BM_FlatHashMapFind(benchmark::State& state)
{
    absl::flat_hash_map<u64, Node*> map;
    for (int i = 0; i < kItems; ++i)
        map.emplace(Id(i), new Node{Id(i), 0.0});
    int i = 0;
    for (auto _ : state) {
        auto found = map.find(Id(i));
        benchmark::DoNotOptimize(found->second->id);
        if (++i == kItems)
            i = 0;
    }
    for (auto& entry : map)
        delete entry.second;
}
BENCHMARK(BM_FlatHashMapFind);

// Creating a directory that already exists is no error, so one left by an interrupted run is
// reused. Each caller passes its own name, since it removes the whole directory at the end.
std::string ScratchDir(const char* name)
{
    std::filesystem::path dir = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(dir);
    return dir.string();
}

void BM_OrganizerSaveReload(benchmark::State& state)
{
    std::string dir = ScratchDir("zamta-bench-organizer");
    for (auto _ : state) {
        Tree tree;
        tree.root = tree.newRoot();
        for (int i = 0; i < kEntries - 1; ++i)
            tree.root->addItem(Id(i));
        FileResource out(dir);
        out.setName(u"Folders.conf");
        tree.root->saveToStorage(out.keyTable(), u"g");
        out.save();
        // A second resource on the same directory and name, so that the entries come from the file
        // and not from the table just filled.
        FileResource in(dir);
        in.setName(u"Folders.conf");
        in.load(3);
        // A separate root, loaded under the same key "g" that the save used. It is not the tree's
        // root, so it is released here.
        PixOrganizerFolder* copy = tree.newRoot();
        copy->loadFromStorage(in.keyTable(), u"g", 0);
        benchmark::DoNotOptimize(copy->childCount(false));
        copy->release();
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_OrganizerSaveReload)->Unit(benchmark::kMillisecond);

void BM_UnorderedMapStdioSaveReload(benchmark::State& state)
{
    std::string dir = ScratchDir("zamta-bench-organizer-peer");
    std::string file = dir + "/Folders.conf";
    for (auto _ : state) {
        std::unordered_map<std::string, std::string> table;
        char key[32], value[64];
        std::snprintf(key, sizeof key, "g0");
        std::snprintf(value, sizeof value, "@1@0.000000@My Things");
        table.emplace(key, value);
        for (int i = 1; i < kEntries; ++i) {
            std::snprintf(key, sizeof key, "g%d", i);
            if (i + 1 < kEntries)
                std::snprintf(value, sizeof value, "%d@%llu@%f@", i + 1, static_cast<unsigned long long>(Id(i)), 0.0);
            else
                std::snprintf(value, sizeof value, "@%llu@%f@", static_cast<unsigned long long>(Id(i)), 0.0);
            table.emplace(key, value);
        }
        FILE* f = std::fopen((file + ".tmp").c_str(), "wb");
        for (const auto& entry : table)
            std::fprintf(f, "%s\t%s\n", entry.first.c_str(), entry.second.c_str());
        std::fclose(f);
        // Renamed only after fclose has flushed the data, so the final name never stands for a
        // half-written file.
        std::rename((file + ".tmp").c_str(), file.c_str());
        std::unordered_map<std::string, std::string> back;
        f = std::fopen(file.c_str(), "rb");
        char line[256];
        while (std::fgets(line, sizeof line, f) != nullptr) {
            std::string text(line);
            // Splits at the first tab. The length taken leaves out the tab and the newline: for
            // "g1", a tab, "ab" and a newline, the size is 6 and the tab at 2, so 2 characters are
            // kept.
            size_t tab = text.find('\t');
            if (tab != std::string::npos)
                back.emplace(text.substr(0, tab), text.substr(tab + 1, text.size() - tab - 2));
        }
        std::fclose(f);
        benchmark::DoNotOptimize(back.size());
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_UnorderedMapStdioSaveReload)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
