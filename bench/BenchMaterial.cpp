// Materials and texture assets beside plain peers: the combination of a 1024 x 1024 DXT1 colour
// image with its DXA5 opacity image beside memcpy of the same bytes; the factory's step over 5,000
// animated materials beside a std::vector of the same animation objects stepped by the same
// virtual call; on Mesa's llvmpipe (headless EGL), a material's render state and a bundle drawn
// with it beside the same state set through the core's own setters, and a 512 x 512 DDS file from
// an in-memory file system to a drawable texture beside a bare glCompressedTexImage2D.
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Ren/GlRenderCore.h"
#include "Ren/PixRenderer.h"
#include "Ren/PoWglPlatform.h"
#include "Ren/RenGlEntryPoints.h"
#include "Ren/RenVbufFactory.h"
#include "Ren/RenVertexFormat.h"
#include "Tex/TexAssetManager.h"
#include "MemFileSystem.h"
#include "VirtualQueue.h"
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

// Builds a one-level DDS file in memory: a 128-byte header (the 4-byte magic word and the 124-byte
// structure), then the same compressed block repeated. For side 512 and an 8-byte block that is
// 128 x 128 = 16,384 blocks, so 131,072 bytes, or 131,200 with the header. Header fields not
// written here stay zero.
std::string Dds(int side, const char* fourCc, const std::string& block)
{
    std::string out(128, '\0');
    std::memcpy(&out[0], "DDS ", 4);
    // Stores the lowest byte first, as DDS requires, whatever the host's byte order: 1024 (0x400)
    // becomes 00 04 00 00.
    auto put32 = [&out](size_t at, u32 v) {
        for (int i = 0; i < 4; ++i)
            out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put32(4, 124);
    put32(12, static_cast<u32>(side));
    put32(16, static_cast<u32>(side));
    put32(28, 1);
    std::memcpy(&out[84], fourCc, 4);
    // A block covers 4 x 4 pixels. The division truncates, so side has to be a multiple of 4.
    for (int i = 0; i < (side / 4) * (side / 4); ++i)
        out += block;
    return out;
}

const std::string& Color()
{
    // The explicit length of 8 is needed because the block holds zero bytes: built from the bare
    // literal, the string would end at its very first byte.
    static const std::string d = Dds(1024, "DXT1", std::string("\x00\xF8\x00\xF8\x00\x00\x00\x00", 8));
    return d;
}
const std::string& Opacity()
{
    static const std::string d = Dds(1024, "DXA5", std::string("\x80\x80\x00\x00\x00\x00\x00\x00", 8));
    return d;
}

// The inputs point into static strings that are built here, outside the timed loop. size is
// declared outside the loop because the byte rate is computed from what the last combination
// reported: the combined image counts, not the two inputs.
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
        // The pointer escapes here and ClobberMemory then acts as a read of all memory. Without
        // the pair the compiler could drop the copy, since nothing else reads target.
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

// The library may call a benchmark function several times while it settles on an iteration count,
// so the scene is static and only the first call pays for building it.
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
    // Static because the factory is given its address and is stepped again in later calls of this
    // function.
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
    // Reported so that the time can be set against the number of materials the step really covers.
    state.counters["steppable"] = scene->pox->steppableCount();
}
BENCHMARK(BM_FactoryStep5000)->Unit(benchmark::kMicrosecond);

// The animations have the same type, frame count and speed as those in Materials, but share one
// material and sit in a plain vector, so the loop leaves out whatever the factory does around
// them.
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

// --- On llvmpipe ---------------------------------------------------------------------------------

constexpr int Draws = 2000;

// Copied byte for byte into the vertex buffer, so its layout has to match RenVertexPosition |
// RenVertexColor: three floats and a 32-bit colour, 16 bytes.
struct ColorVertex
{
    float x, y, z;
    u32 color;
};

// The lookup lambda below captures nothing, so it reaches the core through this global. The DDS
// benchmark also uses it as its texture factory.
GlRenderCore* gCore = nullptr;

// The context, quad and two materials shared by the llvmpipe benchmarks. ok turns true only at the
// end of the constructor; if the platform does not open, the other pointers stay null, so a
// benchmark has to test ok before it touches them.
struct GlScene
{
    PoWglPlatform* platform = nullptr;
    GlRenderCore* core = nullptr;
    PixRenBbuf* quad = nullptr;
    PoxMaterialFactory* materials = nullptr;
    PixMaterial* blended = nullptr;
    PixMaterial* opaque = nullptr;
    bool ok = false;

    GlScene()
    {
        // Mesa reads these while it loads the driver and creates the context, so they have to be
        // set before openPlatform. With the shader cache off, no run profits from shaders compiled
        // by an earlier one.
        setenv("GALLIUM_DRIVER", "llvmpipe", 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        setenv("EGL_LOG_LEVEL", "fatal", 1);
        FidEnableFidsInThread();
        platform = NewWglPlatform();
        RenHeadlessWindow window{64, 64};
        if (platform->openPlatform(&window, false, nullptr, 0, 0) != 0)
            return;
        core = static_cast<GlRenderCore*>(platform->makeRenderCore(nullptr));
        core->setRunMode(RunModeOperating);
        gCore = core;
        RenSetRenderCoreLookup([](PixRenderSystem*) -> PixRenderCore* { return gCore; });
        PixRenVbufFactoryOwner* owner = NewRenVbufFactory();
        // The lookup above ignores its argument, so this address is only a non-null handle. There
        // is no object behind it and it must not be dereferenced.
        owner->setRenderSystem(reinterpret_cast<PixRenderSystem*>(uintptr_t{0x1000}));
        PixRenVbufFactory* factory = owner->asFactory();
        core->setVbufFactory(factory);
        core->setViewport(0, 0, 64, 64);
        const ColorVertex v[4] = {{0, 0, 0, 0xFFFFFFFF}, {1, 0, 0, 0xFFFFFFFF}, {1, 1, 0, 0xFFFFFFFF},
                                  {0, 1, 0, 0xFFFFFFFF}};
        PixRenUpdatableVbuf* vbuf = factory->newVbuf(4, RenVertexPosition | RenVertexColor, __FILE__, __LINE__);
        std::memcpy(vbuf->beginUpdate(), v, sizeof v);
        vbuf->setNumVertices(4);
        vbuf->endUpdate();
        PixRenUpdatableIbuf* ibuf = factory->newIbuf(6, __FILE__, __LINE__);
        // Two triangles that share the diagonal from corner 0 to corner 2.
        const RenVertexIndex indexes[6] = {0, 1, 2, 0, 2, 3};
        std::memcpy(ibuf->beginUpdate(), indexes, sizeof indexes);
        ibuf->setNumIndexes(6);
        ibuf->setPrimitiveType(RenPrimitiveTriangleList);
        ibuf->endUpdate();
        quad = factory->newBbufCopy(vbuf, ibuf, __FILE__, __LINE__);
        vbuf->release();
        ibuf->release();
        materials = NewImpMaterialFactory1();
        materials->setRenTextureFactory(core);
        materials->start();
        // The two materials differ in colour map and draw mode, so drawing them in turn forces a
        // state change at every draw.
        blended = materials->factory()->newMaterial(u"blended", StringId());
        blended->setMapProp(MaterialColorMap, u"#ff00ff00");
        blended->setIntProp(MaterialDrawModeProp, RenDrawModeBlended);
        opaque = materials->factory()->newMaterial(u"opaque", StringId());
        opaque->setMapProp(MaterialColorMap, u"#ffff0000");
        for (PixMaterial* m : {blended, opaque}) {
            m->setBoolProp(MaterialLit, false);
            m->setBoolProp(MaterialFog, false);
            m->updateMaterial();
        }
        materials->step();
        ok = true;
    }
};

// Built on first use, so a run whose filter leaves out the llvmpipe benchmarks opens no context. A
// failed scene is kept too, and opening is not tried again. It is never deleted, so no OpenGL
// teardown runs at exit.
GlScene& TheGlScene()
{
    static GlScene* scene = new GlScene;
    return *scene;
}

// The projection spans 0 to 1 in x and y, like the quad's corners, so a draw covers the whole 64 x
// 64 viewport. The caller ends the frame with abortFrame.
void BeginDraws(GlScene& s)
{
    s.core->beginFrame();
    s.core->setOrthographicRect(0, 1, 1, 0, -1, 1);
}

void BM_MaterialStateAndDraw_Llvmpipe(benchmark::State& state)
{
    GlScene& s = TheGlScene();
    if (!s.ok)
        return state.SkipWithError("no headless OpenGL");
    BeginDraws(s);
    RenRenderState pass;
    for (auto _ : state) {
        for (int i = 0; i < Draws; ++i) {
            // Even draws are opaque and odd ones blended, 1,000 of each per iteration.
            // BM_SameStateDirect_Llvmpipe has to keep the same order to stay comparable.
            PixMaterial* m = (i & 1) ? s.blended : s.opaque;
            m->fillRenderState(&pass, 0);
            s.core->applyPassState(pass);
            s.core->drawBbuf(s.quad, nullptr);
        }
        // Waits for the rasterizer; otherwise the loop would time little more than the queuing of
        // commands.
        RenGl.glFinish();
    }
    s.core->abortFrame();
    state.SetItemsProcessed(state.iterations() * Draws);
}
BENCHMARK(BM_MaterialStateAndDraw_Llvmpipe)->Unit(benchmark::kMillisecond);

void BM_SameStateDirect_Llvmpipe(benchmark::State& state)
{
    GlScene& s = TheGlScene();
    if (!s.ok)
        return state.SkipWithError("no headless OpenGL");
    // Filled before timing, so the loop pays for the setters and the draw but not for
    // fillRenderState. Index 0 is opaque and 1 blended, to match i & 1. The mode numbers below are
    // written by hand and have to follow any change to the two materials.
    RenRenderState states[2];
    s.opaque->fillRenderState(&states[0], 0);
    s.blended->fillRenderState(&states[1], 0);
    BeginDraws(s);
    for (auto _ : state) {
        for (int i = 0; i < Draws; ++i) {
            const RenRenderState& p = states[i & 1];
            s.core->setTexture(0, p.texture[0]);
            s.core->setColor(p.color);
            s.core->setCullBackFaces(true);
            s.core->setDepthMode((i & 1) ? 2 : 3);  // blended passes write no depth
            s.core->setBlendMode((i & 1) ? 2 : 1, false);
            s.core->setLightingMode(0);
            s.core->drawBbuf(s.quad, nullptr);
        }
        RenGl.glFinish();
    }
    s.core->abortFrame();
    state.SetItemsProcessed(state.iterations() * Draws);
}
BENCHMARK(BM_SameStateDirect_Llvmpipe)->Unit(benchmark::kMillisecond);

const std::string& Dds512()
{
    static const std::string d = Dds(512, "DXT1", std::string("\x00\xF8\x00\xF8\x00\x00\x00\x00", 8));
    return d;
}

void BM_DdsFromMemFsToTexture_Llvmpipe(benchmark::State& state)
{
    GlScene& s = TheGlScene();
    if (!s.ok)
        return state.SkipWithError("no headless OpenGL");
    static VirtualQueue* vq = new VirtualQueue;
    static MemFileSystem* fs = new MemFileSystem;
    static PoxHashingEnvironment* henv = NewHashingEnvironment();
    // Runs once, after vq, fs and henv, which it uses, and after the test of s.ok, which ensures
    // that gCore is set. The file is stored under /Resources while the loop asks for plain
    // big.dds, so the directory has to come from the lookup.
    static PoxTexAssetManager* tex = [] {
        fs->putFile(u"/Resources/big.dds", Dds512());
        SetLocalFileSystem(henv->environment(), fs);
        PoxTexAssetManager* m = NewTexAssetManager();
        m->setEventQueue(vq->queue());
        m->setTextureFactory(gCore);
        m->setEnvironment(henv->environment());
        m->setRunMode(RunModeOperating);
        return m;
    }();
    TexSettings settings;
    for (auto _ : state) {
        PixTexAsset* t = tex->manager()->getOrMakeTexAsset(u"big.dds", &settings);
        benchmark::DoNotOptimize(t->renTexture());
        RenGl.glFinish();
        // Our reference goes first, so that it does not hold the asset when the manager purges.
        t->release();
        tex->purgeAll();  // the file and its texture go: the next round reads and uploads anew
    }
}
BENCHMARK(BM_DdsFromMemFsToTexture_Llvmpipe)->Unit(benchmark::kMicrosecond);

void BM_BareCompressedTexImage2D_Llvmpipe(benchmark::State& state)
{
    GlScene& s = TheGlScene();
    if (!s.ok || RenGl.glCompressedTexImage2DARB == nullptr)
        return state.SkipWithError("no headless OpenGL with S3TC");
    const std::string& dds = Dds512();
    for (auto _ : state) {
        GLuint name = 0;
        RenGl.glGenTextures(1, &name);
        RenGl.glBindTexture(GL_TEXTURE_2D, name);
        // Skips the 128-byte header: 131,200 - 128 = 131,072 bytes, exactly the 16,384 blocks of 8
        // bytes that a 512 x 512 image needs.
        RenGl.glCompressedTexImage2DARB(GL_TEXTURE_2D, 0, 0x83F1, 512, 512, 0, static_cast<GLsizei>(dds.size() - 128),
                                        dds.data() + 128);
        RenGl.glFinish();
        RenGl.glDeleteTextures(1, &name);
    }
}
BENCHMARK(BM_BareCompressedTexImage2D_Llvmpipe)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
