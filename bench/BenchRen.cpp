// The OpenGL render core beside the same OpenGL calls made directly, on Mesa's llvmpipe through the
// headless platform and on a null GL (every entry point a no-op: the CPU cost of our code alone):
// bundles drawn with alternating state, mipmapped and S3TC uploads, and target read-backs.
#include "Fid/Fid.h"
#include "Gra/GraColor.h"
#include "Gra/Graster.h"
#include "Gra/RenDecompressDxt.h"
#include "Os/OsGlProbe.h"
#include "Ren/GlRenTexture.h"
#include "Ren/GlRenderCore.h"
#include "Ren/PoWglPlatform.h"
#include "Ren/RenGlEntryPoints.h"
#include "Ren/RenVbufFactory.h"
#include "Ren/RenVertexFormat.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

namespace {

// Draws in one benchmark iteration. The count is even, so the odd and even states go on
// alternating across iterations: draw 9,999 is odd and the next iteration starts again at 0.
constexpr int Calls = 10000;

// Sixteen bytes with the colour at offset 12. The direct path hands this layout to GL as its
// stride, and the constructor below copies it straight into a vertex buffer, so both depend on the
// field order.
struct ColorVertex
{
    // The quad's corners lie at 0 and 1, and the unit orthographic rectangle set in Prepare
    // matches them.
    float x, y, z;
    // Read by GL as four unsigned bytes, red first. On a little-endian machine 0xFF0000FF is
    // stored as FF 00 00 FF, which is opaque red.
    u32 color;
};

// The lookup lambda captures nothing, so it finds the core through this global. It must be set
// before anything asks the lookup for a core.
GlRenderCore* gCoreForLookup = nullptr;

// One headless platform and core for the whole program.
struct Scene
{
    PoWglPlatform* platform = nullptr;
    GlRenderCore* core = nullptr;
    PixRenVbufFactory* factory = nullptr;
    PixRenBbuf* quad = nullptr;
    ColorVertex vertices[4];
    RenVertexIndex indexes[6] = {0, 1, 2, 0, 2, 3};
    // The capability bits as the core first reported them. Benchmarks clear single bits from this
    // value and write it back whole when they finish.
    u32 fullCapabilities = 0;
    // Fetched apart from the RenGl table, so NullGl does not replace it. It can be null, and its
    // benchmark tests for that.
    void (*generateMipmap)(GLenum) = nullptr;
    // Set as the constructor's last step. While it is false the pointers above may be null, so
    // benchmarks test it before using the core or the platform.
    bool ok = false;

    Scene()
    {
        // Mesa reads these variables when its driver is loaded, so they have to be set before
        // openPlatform. The final 1 overrides a value inherited from the shell, and with the
        // shader cache off no run profits from shaders compiled by an earlier one.
        setenv("GALLIUM_DRIVER", "llvmpipe", 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        setenv("EGL_LOG_LEVEL", "fatal", 1);
        FidEnableFidsInThread();
        platform = NewWglPlatform();
        RenHeadlessWindow window{64, 64};
        if (platform->openPlatform(&window, false, nullptr, 0, 0) != 0) return;
        core = static_cast<GlRenderCore*>(platform->makeRenderCore(nullptr));
        core->setRunMode(RunModeOperating);
        gCoreForLookup = core;
        RenSetRenderCoreLookup([](PixRenderSystem*) -> PixRenderCore* { return gCoreForLookup; });
        PixRenVbufFactoryOwner* owner = NewRenVbufFactory();
        // No render system is created here, so there is no object at this address and it must not
        // be dereferenced. The lookup installed above ignores its argument and returns the one
        // core whatever system it is asked about.
        owner->setRenderSystem(reinterpret_cast<PixRenderSystem*>(uintptr_t{0x1000}));
        factory = owner->asFactory();
        core->setVbufFactory(factory);
        core->setViewport(0, 0, 64, 64);
        // Taken before any benchmark has masked a bit, so this is the full set to restore.
        fullCapabilities = core->capabilities();
        generateMipmap = reinterpret_cast<void (*)(GLenum)>(OsEglGetProcAddress("glGenerateMipmap"));

        const ColorVertex v[4] = {{0, 0, 0, 0xFF0000FF}, {1, 0, 0, 0xFF0000FF}, {1, 1, 0, 0xFF0000FF}, {0, 1, 0, 0xFF0000FF}};
        // Kept in the scene as well as in the vertex buffer: the direct path draws from this
        // client array, the core from the bundle, and both show the same two triangles.
        std::memcpy(vertices, v, sizeof v);
        PixRenUpdatableVbuf* vbuf = factory->newVbuf(4, RenVertexPosition | RenVertexColor, __FILE__, __LINE__);
        std::memcpy(vbuf->beginUpdate(), vertices, sizeof vertices);
        vbuf->setNumVertices(4);
        vbuf->endUpdate();
        PixRenUpdatableIbuf* ibuf = factory->newIbuf(6, __FILE__, __LINE__);
        std::memcpy(ibuf->beginUpdate(), indexes, sizeof indexes);
        ibuf->setNumIndexes(6);
        ibuf->setPrimitiveType(RenPrimitiveTriangleList);
        ibuf->endUpdate();
        quad = factory->newBbufCopy(vbuf, ibuf, __FILE__, __LINE__);
        // The buffers are released only after the bundle has been made from them. The bundle
        // itself is kept for the life of the program.
        vbuf->release();
        ibuf->release();
        ok = true;
    }
};

Scene& TheScene()
{
    // Built on the first call and never deleted, so no GL teardown runs at exit. A failed open is
    // remembered too: the constructor is not tried again, and each later benchmark sees ok as
    // false.
    static Scene* scene = new Scene;
    return *scene;
}

// Every entry point a no-op returning zero.
template <class Tag, class F>
struct Null;
// Takes the slot's function pointer type apart into result and arguments, so the no-op has the
// exact signature of the entry point it replaces. The primary template has no body, so a slot of
// any other type fails to compile.
template <class Tag, class R, class... A>
struct Null<Tag, R (*)(A...)>
{
    static R GLAPIENTRY call(A...)
    {
        // A void entry point gets an empty body; others return zero, GL_FALSE or a null pointer.
        // Memory passed by pointer is left untouched, so a glGen call made through this table
        // writes no names.
        if constexpr (!std::is_void_v<R>) return R{};
    }
};

// Swaps the global RenGl table for no-ops for as long as the object lives. Calls that go through
// the table then cost only the call itself, and the destructor puts the real driver back.
struct NullGl
{
    // The member initialiser runs before the constructor's body, so this copy holds the real
    // pointers before the first slot is overwritten.
    RenGlEntryPoints saved = RenGl;
    NullGl()
    {
// Each slot has its own block and its own local Tag, which gives it a separate instantiation of
// Null even where two entry points share a signature.
#define BENCH_NULL_SLOT(name)                                   \
    {                                                           \
        struct Tag                                              \
        {                                                       \
        };                                                      \
        RenGl.name = &Null<Tag, decltype(RenGl.name)>::call;    \
    }
// The extension list passes a type as a second argument. It is dropped here because decltype of
// the slot already supplies it.
#define BENCH_NULL_EXT_SLOT(name, type) BENCH_NULL_SLOT(name)
        REN_GL_CORE_ENTRY_POINTS(BENCH_NULL_SLOT)
        REN_GLU_ENTRY_POINTS(BENCH_NULL_SLOT)
        REN_GL_EXTENSION_ENTRY_POINTS(BENCH_NULL_EXT_SLOT)
#undef BENCH_NULL_SLOT
#undef BENCH_NULL_EXT_SLOT
    }
    ~NullGl() { RenGl = saved; }
};

// Opens a frame and leaves it open. Each caller ends it with abortFrame after its loop.
void Prepare(Scene& s)
{
    s.core->beginFrame();
    // The unit rectangle matches the quad, so each draw covers the whole 64 by 64 viewport.
    s.core->setOrthographicRect(0, 1, 1, 0, -1, 1);
    s.core->setLightingMode(0);
    s.core->setDepthMode(0);
}

// Times the core's path. Prepare still talks to the real driver; the no-op table goes in only
// after it and comes out before the frame is closed.
void DrawThroughCore(benchmark::State& state, bool null)
{
    Scene& s = TheScene();
    // Returns before s.core is touched, since it may be null when the platform could not be
    // opened.
    if (!s.ok) return state.SkipWithError("no headless OpenGL");
    Prepare(s);
    std::unique_ptr<NullGl> nullGl(null ? new NullGl : nullptr);
    for (auto _ : state) {
        for (int i = 0; i < Calls; ++i) {
            // Blend mode and colour both change on each draw, so no draw can reuse the state of
            // the one before it.
            s.core->setBlendMode((i & 1) ? 2 : 1, false);
            s.core->setColor((i & 1) ? 0xFF00FF00 : 0xFFFF0000);
            s.core->drawBbuf(s.quad, nullptr);
        }
        // Makes the time include rasterising, not just queuing, on llvmpipe. With the null table
        // this too is a no-op.
        RenGl.glFinish();
    }
    // The real entry points must be back before abortFrame, or closing the frame would not reach
    // the driver.
    nullGl.reset();
    s.core->abortFrame();
    // Counts bundles, so the reported rate is bundles per second and not iterations per second.
    state.SetItemsProcessed(state.iterations() * Calls);
}

void DrawDirectly(benchmark::State& state, bool null)
{
    Scene& s = TheScene();
    if (!s.ok) return state.SkipWithError("no headless OpenGL");
    Prepare(s);
    std::unique_ptr<NullGl> nullGl(null ? new NullGl : nullptr);
    // With no array buffer bound, the pointers given below are client memory addresses. With one
    // bound, GL would read them as offsets into it.
    RenGl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    RenGl.glEnableClientState(GL_VERTEX_ARRAY);
    RenGl.glEnableClientState(GL_COLOR_ARRAY);
    for (auto _ : state) {
        for (int i = 0; i < Calls; ++i) {
            // Odd draws blend and alpha-test while even ones switch both off, in step with the
            // draws for which the core version alternates modes 2 and 1.
            if (i & 1) {
                RenGl.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                RenGl.glEnable(GL_BLEND);
                RenGl.glAlphaFunc(GL_GREATER, 0.0f);
                RenGl.glEnable(GL_ALPHA_TEST);
            } else {
                RenGl.glDisable(GL_BLEND);
                RenGl.glDisable(GL_ALPHA_TEST);
            }
            const u32 color = (i & 1) ? 0xFF00FF00 : 0xFFFF0000;
            RenGl.glColor4ubv(reinterpret_cast<const GLubyte*>(&color));
            RenGl.glVertexPointer(3, GL_FLOAT, sizeof(ColorVertex), &s.vertices[0].x);
            RenGl.glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(ColorVertex), &s.vertices[0].color);
            // Six indexes, none outside 0 to 3, make the two triangles. GL_UNSIGNED_SHORT requires
            // RenVertexIndex to be 16 bits wide.
            RenGl.glDrawRangeElements(GL_TRIANGLES, 0, 3, 6, GL_UNSIGNED_SHORT, s.indexes);
        }
        RenGl.glFinish();
    }
    // Comes before the reset so that the disable goes to the same table as the enable above: both
    // reach the driver or neither does.
    RenGl.glDisableClientState(GL_COLOR_ARRAY);
    nullGl.reset();
    s.core->abortFrame();
    state.SetItemsProcessed(state.iterations() * Calls);
}

void BM_DrawBbuf_Core_Llvmpipe(benchmark::State& state) { DrawThroughCore(state, false); }
void BM_DrawBbuf_Direct_Llvmpipe(benchmark::State& state) { DrawDirectly(state, false); }
void BM_DrawBbuf_Core_NullGl(benchmark::State& state) { DrawThroughCore(state, true); }
void BM_DrawBbuf_Direct_NullGl(benchmark::State& state) { DrawDirectly(state, true); }
// An iteration is 10,000 draws, so 1 ms in the report means 100 ns per draw.
BENCHMARK(BM_DrawBbuf_Core_Llvmpipe)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawBbuf_Direct_Llvmpipe)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawBbuf_Core_NullGl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawBbuf_Direct_NullGl)->Unit(benchmark::kMillisecond);

// --- Uploads ----------------------------------------------------------------------------------

std::vector<u8>& Picture()
{
    // Filled once, on first use, so the 4,194,304 bytes are not generated inside a timed loop.
    // Each byte is bits 24 to 31 of i times a large odd constant, which varies from byte to byte
    // yet is the same on every run: byte 1 is 0x9E and byte 2 is 0x3C.
    static std::vector<u8> pixels = [] {
        std::vector<u8> p(1024 * 1024 * 4);
        for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<u8>((i * 2654435761u) >> 24);
        return p;
    }();
    return pixels;
}

// The descriptor borrows the static pixels and does not own them. Rows are 4,096 bytes with no
// padding.
GrasterDesc PictureDesc()
{
    GrasterDesc d;
    d.width = d.height = 1024;
    d.setFormat(GraFormatRgba);
    d.stride = 1024 * 4;
    d.data = Picture().data();
    return d;
}

void MipmappedUpload(benchmark::State& state, bool halving)
{
    Scene& s = TheScene();
    if (!s.ok) return state.SkipWithError("no headless OpenGL");
    s.platform->makeCurrent();
    // Clearing the bit has to come before createTexture, so that the texture is created and filled
    // by a core that does not report GL mipmap generation.
    s.core->setCapabilities(halving ? (s.fullCapabilities & ~GlCapGenerateMipmap) : s.fullCapabilities);
    const GrasterDesc source = PictureDesc();
    for (auto _ : state) {
        PixRenTexture* texture = s.core->createTexture(1024, 1024, GraFormatRgba, 0, true);
        texture->upload(&source, 0, 0, 1024, 1024, 0, 0);
        // Creation, upload and release are all timed, and glFinish keeps the driver from deferring
        // the upload past the end of the iteration.
        RenGl.glFinish();
        texture->releaseRenTexture();
    }
    // The core is shared by all benchmarks here, so a mask left in place would change what later
    // ones measure.
    s.core->setCapabilities(s.fullCapabilities);
}

void BM_Mipmaps_GraScaleHalving(benchmark::State& state) { MipmappedUpload(state, true); }
void BM_Mipmaps_GenerateMipmapSgis(benchmark::State& state) { MipmappedUpload(state, false); }

void BM_Mipmaps_glGenerateMipmap(benchmark::State& state)
{
    Scene& s = TheScene();
    if (!s.ok || !s.generateMipmap) return state.SkipWithError("no glGenerateMipmap");
    s.platform->makeCurrent();
    for (auto _ : state) {
        GLuint name = 0;
        RenGl.glGenTextures(1, &name);
        RenGl.glBindTexture(GL_TEXTURE_2D, name);
        RenGl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1024, 1024, 0, GL_RGBA, GL_UNSIGNED_BYTE, Picture().data());
        // Derives levels 1 to 10, from 512 by 512 down to 1 by 1, out of the level 0 just
        // specified.
        s.generateMipmap(GL_TEXTURE_2D);
        RenGl.glFinish();
        RenGl.glDeleteTextures(1, &name);
    }
}
BENCHMARK(BM_Mipmaps_GraScaleHalving)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mipmaps_GenerateMipmapSgis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mipmaps_glGenerateMipmap)->Unit(benchmark::kMillisecond);

void Dxt5Upload(benchmark::State& state, bool compressed)
{
    Scene& s = TheScene();
    if (!s.ok) return state.SkipWithError("no headless OpenGL");
    s.platform->makeCurrent();
    s.core->setCapabilities(compressed ? s.fullCapabilities : (s.fullCapabilities & ~GlCapS3tc));
    // DXT5 stores each 4 by 4 block in 16 bytes. 1024 / 4 gives 256 blocks a side, so this is
    // 1,048,576 bytes, a quarter of the RGBA size.
    std::vector<u8> blocks(256 * 256 * 16);
    // A repeatable pattern serves as image data because every 16-byte value is a decodable DXT5
    // block.
    for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = static_cast<u8>((i * 40503u) >> 8);
    for (auto _ : state) {
        PixRenTexture* texture = s.core->createCompressedTexture(1024, 1024, RenDxt5, 0, false);
        texture->uploadCompressed(blocks.data(), static_cast<int>(blocks.size()), RenDxt5, 0, 1024, 1024);
        RenGl.glFinish();
        texture->releaseRenTexture();
    }
    s.core->setCapabilities(s.fullCapabilities);
}
void BM_Dxt5_UploadedCompressed(benchmark::State& state) { Dxt5Upload(state, true); }
void BM_Dxt5_DecodedAndUploaded(benchmark::State& state) { Dxt5Upload(state, false); }
BENCHMARK(BM_Dxt5_UploadedCompressed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dxt5_DecodedAndUploaded)->Unit(benchmark::kMillisecond);

// --- Read-back --------------------------------------------------------------------------------

void ReadBack(benchmark::State& state, int format, int mode)
{
    Scene& s = TheScene();
    if (!s.ok) return state.SkipWithError("no headless OpenGL");
    GrasterDesc target;
    target.width = 1024;
    target.height = 768;
    target.setFormat(format);
    // Follows setFormat because the row size depends on the format's bytes per pixel.
    target.stride = 1024 * target.bytesPerPixel;
    std::vector<u8> data(static_cast<size_t>(target.stride) * 768);
    // The target only points at the vector, which therefore has to outlive the loop.
    target.data = data.data();
    for (auto _ : state) {
        s.core->beginFrameToTarget(&target, mode, false);
        s.core->clearColorAndDepth(0x336699);
        s.core->endFrame();
    }
}
void BM_ReadBack_Core_5551(benchmark::State& state) { ReadBack(state, GraFormat5551, RenReadbackColor); }
void BM_ReadBack_Core_Rgba8(benchmark::State& state) { ReadBack(state, GraFormatRgba, RenReadbackColor); }
// Depth is read into a target described as 5551, whose 16-bit pixels are as wide as a 16-bit depth
// value.
void BM_ReadBack_Core_Depth16(benchmark::State& state) { ReadBack(state, GraFormat5551, RenReadbackDepth); }

// The caller must pass a bytesPerPixel that agrees with format and type, since glReadPixels writes
// without knowing the vector's size. Rows of 2,048 or 4,096 bytes are multiples of four, so GL's
// default pack alignment adds no padding.
void BareReadPixels(benchmark::State& state, GLenum format, GLenum type, int bytesPerPixel)
{
    Scene& s = TheScene();
    if (!s.ok) return state.SkipWithError("no headless OpenGL");
    PixRenPbuffer* pbuffer = s.platform->makePbuffer(1024, 768);
    std::vector<u8> data(static_cast<size_t>(1024) * 768 * bytesPerPixel);
    for (auto _ : state) {
        pbuffer->makeCurrent();
        RenGl.glViewport(0, 0, 1024, 768);
        // The same colour that ReadBack clears to: 0x336699 is 51, 102 and 153, and divided by 255
        // these are 0.2, 0.4 and 0.6.
        RenGl.glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
        RenGl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        RenGl.glFinish();
        RenGl.glReadPixels(0, 0, 1024, 768, format, type, data.data());
    }
    pbuffer->release();
    // Makes the platform's own context current again, so that later GL calls do not aim at the
    // released pbuffer.
    s.platform->makeCurrent();
}
void BM_ReadBack_BareGlReadPixels_Rgba8(benchmark::State& state) { BareReadPixels(state, GL_RGBA, GL_UNSIGNED_BYTE, 4); }
void BM_ReadBack_BareGlReadPixels_5551(benchmark::State& state)
{
    // Five, five, five and one bits fill two bytes with red at the top. The clear colour becomes
    // 6, 12, 19 and 1, which packs to 0x3327.
    BareReadPixels(state, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 2);
}
void BM_ReadBack_BareGlReadPixels_Depth16(benchmark::State& state)
{
    BareReadPixels(state, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 2);
}
BENCHMARK(BM_ReadBack_Core_5551)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBack_Core_Rgba8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBack_Core_Depth16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBack_BareGlReadPixels_Rgba8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBack_BareGlReadPixels_5551)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBack_BareGlReadPixels_Depth16)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
