// Skute skins: decoding the reference 4,096-vertex skinned sheet from memory beside assimp
// importing the same mesh as binary glTF from memory (no post-processing), and the skin cache's
// look-up of a held skin among 1,000 cached names beside std::unordered_map<std::string, void*>.
#include "Fid/Fid.h"
#include "Skute/ImpSkuteAggregateSkinFactory.h"
#include "Skute/SkuteDecoder.h"
#include "SkuteTestMesh.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

void BM_SkuteDecodeSheet4k(benchmark::State& state)
{
    // The file is built in memory before the loop, so writing it is not timed.
    const std::vector<u8> file = SkuteTestWriter::write(SkuteTestMeshFile());
    const StringId name(u"sheet.skute");
    SkuteDecoder decoder;
    for (auto _ : state) {
        // The unique_ptr deletes the skin at the end of each pass, so the figure includes freeing
        // it, just as the assimp loop includes destroying its importer.
        std::unique_ptr<SkuteStaticSkin1> skin(decoder.decodeSkuteBytes(file.data(), static_cast<u32>(file.size()), name));
        if (!skin)
            state.SkipWithError("not decoded");
        benchmark::DoNotOptimize(skin.get());
    }
}
BENCHMARK(BM_SkuteDecodeSheet4k)->Unit(benchmark::kMicrosecond);

void BM_AssimpGlbSheet4k(benchmark::State& state)
{
    // If the file cannot be opened the string is empty, the import yields no scene, and the loop
    // reports assimp's error.
    std::ifstream in(ZAMTA_BENCH_SKUTE_GLB, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (auto _ : state) {
        Assimp::Importer importer;
        // The importer owns the scene, so nothing is deleted here. The "glb" hint stands in for
        // the file extension, which memory does not have.
        const aiScene* scene = importer.ReadFileFromMemory(file.data(), file.size(), 0, "glb");
        if (!scene || scene->mNumMeshes != 1 || scene->mMeshes[0]->mNumVertices != 4096)
            state.SkipWithError(importer.GetErrorString());
        benchmark::DoNotOptimize(scene);
    }
}
BENCHMARK(BM_AssimpGlbSheet4k)->Unit(benchmark::kMicrosecond);

constexpr int CachedSkins = 1000;

// For 7 this gives av/ft0/part7.skute. The digits are ASCII, so widening them one by one is
// enough.
std::u16string SkinName(int i)
{
    std::u16string name = u"av/ft0/part";
    for (char c : std::to_string(i))
        name.push_back(static_cast<char16_t>(c));
    return name + u".skute";
}

// The factory's cache holding 1,000 small skins, every one held by the calling domain.
struct CacheFixture
{
    CacheFixture()
    {
        FidEnableFidsInThread();
        factory = NewImpSkuteAggregateSkinFactory(nullptr, nullptr, nullptr);
        SkuteTestFile small;
        small.lods.resize(1);
        small.lods[0].vertexBuffer.numVertices = 3;
        small.lods[0].vertexBuffer.positions = {{0, 0, 0}, {0.5, 0, 0}, {0, 0.5, 0}};
        const std::vector<u8> bytes = SkuteTestWriter::write(small);
        for (int i = 0; i < CachedSkins; ++i) {
            // names and skins are filled in step, so that skins[i] is the skin cached under
            // names[i]; the look-up benchmark depends on this.
            names.push_back(GetStringId(SkinName(i).c_str()));
            SkuteStaticSkin1* skin = factory->decodeSkuteBytes(bytes.data(), static_cast<u32>(bytes.size()), names.back());
            if (!skin)
                std::abort();
            // The pointer that the cache returns replaces the decoded one, and the reference is
            // taken on that.
            skin = factory->cacheLoadedSkin(skin);
            factory->addSkinRefcount(skin);
            skins.push_back(skin);
        }
    }
    ImpSkuteAggregateSkinFactory* factory;
    std::vector<StringId> names;
    std::vector<SkuteStaticSkin1*> skins;
};

// Filled on first use and never deleted, so the references taken on the skins last for the whole
// run.
CacheFixture& Cache()
{
    static CacheFixture* fixture = new CacheFixture();
    return *fixture;
}

void BM_SkuteCacheLookupHeld(benchmark::State& state)
{
    CacheFixture& cache = Cache();
    size_t i = 0;
    for (auto _ : state) {
        SkuteStaticSkin1* skin = cache.factory->lookupCachedSkin(cache.names[i]);
        // Comparing pointers proves that the cache returned the held skin itself and not another
        // copy. The map benchmark makes a like check in its loop.
        if (skin != cache.skins[i])
            state.SkipWithError("wrong skin");
        benchmark::DoNotOptimize(skin);
        i = i + 1 == cache.names.size() ? 0 : i + 1;
    }
}
BENCHMARK(BM_SkuteCacheLookupHeld);

void BM_UnorderedMapLookup(benchmark::State& state)
{
    std::unordered_map<std::string, void*> map;
    std::vector<std::string> keys;
    // The vector has its final size before addresses are taken, so each key keeps a distinct,
    // valid pointer.
    std::vector<int> values(CachedSkins);
    for (int i = 0; i < CachedSkins; ++i) {
        const std::u16string name = SkinName(i);
        // Each char16_t is cut down to a char, which loses nothing because the names are ASCII.
        keys.emplace_back(name.begin(), name.end());
        map.emplace(keys.back(), &values[i]);
    }
    size_t i = 0;
    for (auto _ : state) {
        // The keys are ready-made strings, so a find hashes and compares the text but does not
        // build a string.
        auto it = map.find(keys[i]);
        if (it == map.end() || it->second != &values[i])
            state.SkipWithError("wrong value");
        benchmark::DoNotOptimize(it->second);
        i = i + 1 == keys.size() ? 0 : i + 1;
    }
}
BENCHMARK(BM_UnorderedMapLookup);

}  // namespace

BENCHMARK_MAIN();
