// Materials beside plain peers: the combination of a 1024 x 1024 DXT1 colour image with its DXA5
// opacity image beside memcpy of the same bytes, and the factory's step over 5,000 animated
// materials beside a std::vector of the same animation objects stepped by the same virtual call.
#include "Fid/Fid.h"
#include "Material/ImpMaterial1.h"
#include "Material/ImpMaterialAnimation.h"
#include "Material/MaterialDds.h"
#include "Material/PixMaterialFactory.h"
#include "Ren/PixRenderCore.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Dds(int side, const char* fourCc, const std::string& block)
{
    std::string out(128, '\0');
    std::memcpy(&out[0], "DDS ", 4);
    auto put32 = [&out](size_t at, u32 v) {
        for (int i = 0; i < 4; ++i)
            out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put32(4, 124);
    put32(12, static_cast<u32>(side));
    put32(16, static_cast<u32>(side));
    put32(28, 1);
    std::memcpy(&out[84], fourCc, 4);
    for (int i = 0; i < (side / 4) * (side / 4); ++i)
        out += block;
    return out;
}

const std::string& Color()
{
    static const std::string d = Dds(1024, "DXT1", std::string("\x00\xF8\x00\xF8\x00\x00\x00\x00", 8));
    return d;
}
const std::string& Opacity()
{
    static const std::string d = Dds(1024, "DXA5", std::string("\x80\x80\x00\x00\x00\x00\x00\x00", 8));
    return d;
}

void BM_CombineDiffuseAlphaDds(benchmark::State& state)
{
    const MaterialDdsInput color{reinterpret_cast<const u8*>(Color().data()), Color().size(), u"c"};
    const MaterialDdsInput opacity{reinterpret_cast<const u8*>(Opacity().data()), Opacity().size(), u"o"};
    u32 size = 0;
    for (auto _ : state) {
        const u8* out = nullptr;
        bool alpha = false;
        CombineDiffuseAlphaDds(color, opacity, MaterialDdsInput(), &out, &size, &alpha);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<s64>(state.iterations()) * size);
}
BENCHMARK(BM_CombineDiffuseAlphaDds);

void BM_MemcpySameBytes(benchmark::State& state)
{
    // The combined image's size: the header and 65,536 blocks of 16 bytes.
    const size_t size = 128 + 65536 * 16;
    std::vector<u8> source(size, 0x5A), target(size);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), size);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<s64>(state.iterations()) * static_cast<s64>(size));
}
BENCHMARK(BM_MemcpySameBytes);

struct Materials
{
    Materials()
    {
        FidEnableFidsInThread();
        pox = NewImpMaterialFactory1();
        for (int i = 0; i < 5000; ++i) {
            PixMaterial* m = pox->factory()->newMaterial(u"m", StringId());
            m->setIntProp(MaterialAnimType, 2);
            m->setIntProp(MaterialNumFrames, 8);
            m->setFloatProp(MaterialAnimSpeed, 15);
            materials.push_back(m);
        }
    }
    PoxMaterialFactory* pox;
    std::vector<PixMaterial*> materials;
};

void BM_FactoryStep5000(benchmark::State& state)
{
    // Without a render-texture factory the step only reclaims; a counting factory steps them.
    class NoTextures final : public PixRenTextureFactory
    {
    public:
        PixRenTexture* createTexture(int, int, int, u8, bool) override { return nullptr; }
        PixRenTexture* createCompressedTexture(int, int, int, u8, bool) override { return nullptr; }
        int textureBytes(int, int, int, bool) override { return 0; }
    };
    static NoTextures textures;
    static Materials* scene = [] {
        FidEnableFidsInThread();
        auto* s = new Materials;
        s->pox->setRenTextureFactory(&textures);
        for (PixMaterial* m : s->materials)
            m->updateMaterial();
        return s;
    }();
    for (auto _ : state)
        scene->pox->step();
    state.counters["steppable"] = scene->pox->steppableCount();
}
BENCHMARK(BM_FactoryStep5000)->Unit(benchmark::kMicrosecond);

void BM_VectorOfAnimations5000(benchmark::State& state)
{
    static std::vector<ImpMaterialAnimation*>* animations = [] {
        FidEnableFidsInThread();
        auto* v = new std::vector<ImpMaterialAnimation*>;
        PoxMaterialFactory* pox = NewImpMaterialFactory1();
        PixMaterial* m = pox->factory()->newMaterial(u"m", StringId());
        m->setIntProp(MaterialNumFrames, 8);
        m->setFloatProp(MaterialAnimSpeed, 15);
        for (int i = 0; i < 5000; ++i)
            v->push_back(ImpMaterialAnimation::make(2, m));
        return v;
    }();
    for (auto _ : state)
        for (ImpMaterialAnimation* a : *animations)
            a->step();
    benchmark::DoNotOptimize(animations->front()->u);
}
BENCHMARK(BM_VectorOfAnimations5000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
