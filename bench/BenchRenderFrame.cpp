// The CPU cost of a frame through the render system on a null GL (every entry point a no-op):
// 10,000 bundles queued through a deferred renderer, grouped by the sorter and submitted by
// endFrame, beside a std::vector of the same records sorted by (texture, bundle) and submitted
// through a function pointer.
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Ren/GlRenderCore.h"
#include "Ren/PixRenderer.h"
#include "Ren/PoWglPlatform.h"
#include "Ren/RenGlEntryPoints.h"
#include "Ren/RenVbufFactory.h"
#include "Ren/RenVertexFormat.h"
#include "Ren/RenderSystem.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

namespace {

// Draws queued per frame, and records sorted per iteration in the vector version, so the two times
// compare directly.
constexpr int Ops = 10000;
// Both index formulas below repeat every 16 draws, so a frame holds 16 distinct (texture, bundle)
// pairs, two bundles to a texture, and each pair occurs 625 times.
constexpr int Textures = 8;
constexpr int Bundles = 16;
// Gives 1,000 transform changes per frame.
constexpr int OpsPerTransform = 10;

template <class Tag, class F>
struct Null;
template <class Tag, class R, class... A>
struct Null<Tag, R (*)(A...)>
{
    static R GLAPIENTRY call(A...)
    {
        if constexpr (!std::is_void_v<R>) return R{};
    }
};

// Overwrites the table without keeping the old pointers, so the real driver stays out of reach for
// the rest of the program. It may run only once everything that needs real GL has been created.
void InstallNullGl()
{
#define BENCH_NULL_SLOT(name)                                \
    {                                                        \
        struct Tag                                           \
        {                                                    \
        };                                                   \
        RenGl.name = &Null<Tag, decltype(RenGl.name)>::call; \
    }
#define BENCH_NULL_EXT_SLOT(name, type) BENCH_NULL_SLOT(name)
    REN_GL_CORE_ENTRY_POINTS(BENCH_NULL_SLOT)
    REN_GLU_ENTRY_POINTS(BENCH_NULL_SLOT)
    REN_GL_EXTENSION_ENTRY_POINTS(BENCH_NULL_EXT_SLOT)
#undef BENCH_NULL_SLOT
#undef BENCH_NULL_EXT_SLOT
}

// The render system, textures and bundles shared by both benchmarks. If the platform cannot be
// opened the constructor returns early, leaving the arrays null and ok false.
struct Frame
{
    PoWglPlatform* platform = nullptr;
    PixRenderSystemControl* control = nullptr;
    RenderSystem* system = nullptr;
    PixRenTexture* textures[Textures] = {};
    PixRenBbuf* bundles[Bundles] = {};
    bool ok = false;

    Frame()
    {
        // Has to precede openPlatform, because Mesa picks its driver from the environment when it
        // loads.
        setenv("GALLIUM_DRIVER", "llvmpipe", 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        setenv("EGL_LOG_LEVEL", "fatal", 1);
        FidEnableFidsInThread();
        platform = NewWglPlatform();
        RenHeadlessWindow window{64, 64};
        if (platform->openPlatform(&window, false, nullptr, 0, 0) != 0)
            return;
        PoxHashingEnvironment* env = NewHashingEnvironment();
        control = NewRenderSystem();
        control->setEnvironment(env->environment());
        system = static_cast<RenderSystem*>(control->renderSystem());
        system->setPlatform(platform);
        system->setViewport(0, 0, 64, 64);
        control->setRunMode(RunModeOperating);
        // Iterating by reference to pointer writes each new texture into its array slot.
        for (PixRenTexture*& t : textures)
            t = system->textureFactory()->createTexture(4, 4, 5, 0x11, false);
        const float v[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        const RenVertexIndex idx[6] = {0, 1, 2, 0, 2, 3};
        for (PixRenBbuf*& b : bundles) {
            PixRenUpdatableVbuf* vbuf = system->vbufFactory()->newVbuf(4, RenVertexPosition, __FILE__, __LINE__);
            std::memcpy(vbuf->beginUpdate(), v, sizeof v);
            vbuf->setNumVertices(4);
            vbuf->endUpdate();
            PixRenUpdatableIbuf* ibuf = system->vbufFactory()->newIbuf(6, __FILE__, __LINE__);
            std::memcpy(ibuf->beginUpdate(), idx, sizeof idx);
            ibuf->setNumIndexes(6);
            ibuf->setPrimitiveType(RenPrimitiveTriangleList);
            ibuf->endUpdate();
            b = system->vbufFactory()->newBbufCopy(vbuf, ibuf, __FILE__, __LINE__);
            vbuf->release();
            ibuf->release();
        }
        // Comes after the textures and bundles, so their creation uses the real driver and only
        // the frames run on no-ops.
        InstallNullGl();
        ok = true;
    }
};

Frame& TheFrame()
{
    // Constructed once and never destroyed. Both benchmarks therefore see the same texture and
    // bundle addresses.
    static Frame* frame = new Frame;
    return *frame;
}

void BM_Frame10kOps_RenderSystem(benchmark::State& state)
{
    Frame& f = TheFrame();
    if (!f.ok) {
        state.SkipWithError("no headless OpenGL");
        return;
    }
    PixRenSceneContext* scene = f.system->newDeferredRenderer();
    PixRenderer* r = scene->renderer();
    // Queues one whole frame but leaves endFrame to the caller, so that the sorter's list can be
    // inspected while the frame is still open.
    auto queueFrame = [&] {
        f.system->beginFrame();
        scene->beginScene();
        for (int i = 0; i < Ops; ++i) {
            if (i % OpsPerTransform == 0)
                r->setTransform(Triple(i * 0.01, 0, -10), FastOri::identity(), 1.0);
            // Steps of 7 modulo 8 and 5 modulo 16 reach all textures and bundles: the draws start
            // with (0, 0), (7, 5), (6, 10), (5, 15). Neighbouring draws never share a texture, so
            // the grouping has real work to do.
            r->setTexture(f.textures[(i * 7) % Textures]);
            r->drawBbuf(f.bundles[(i * 5) % Bundles]);
        }
        scene->endScene();
    };
    for (auto _ : state) {
        queueFrame();
        f.system->endFrame();
    }
    // Every op found room in the frame arena.
    queueFrame();
    int queued = 0;
    // Walks the list before endFrame, and outside the timed loop so that the count costs no
    // measured time. A figure below 10,000 would show that draws were lost.
    for (RenOp* op = f.system->renderSorter()->groupedOps(); op != nullptr; op = op->next)
        ++queued;
    state.counters["queued"] = queued;
    f.system->endFrame();
    scene->deleteMe();
}

// Carries its own matrix, so std::sort moves the whole 80 bytes (with 64-bit pointers) rather than
// an index or a pointer.
struct Record
{
    PixRenTexture* texture;
    PixRenBbuf* bundle;
    float matrix[16];
};

void Submit(PixRenTexture*, PixRenBbuf*, const float*) {}
// Because the pointer is volatile, the compiler must load it for each call and cannot inline or
// drop the empty function behind it.
void (*volatile gSubmit)(PixRenTexture*, PixRenBbuf*, const float*) = &Submit;

void BM_Frame10kOps_VectorSort(benchmark::State& state)
{
    Frame& f = TheFrame();
    std::vector<Record> records;
    // Room for a whole frame is allocated once, outside the timing. The clear in the loop keeps
    // that capacity.
    records.reserve(Ops);
    for (auto _ : state) {
        records.clear();
        // Column-major identity with a translation of (0, 0, -10). Element 12 is the x
        // translation, which changes every ten records just as setTransform does in the other
        // benchmark.
        float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -10, 1};
        for (int i = 0; i < Ops; ++i) {
            if (i % OpsPerTransform == 0)
                matrix[12] = static_cast<float>(i * 0.01);
            Record rec{f.textures[(i * 7) % Textures], f.bundles[(i * 5) % Bundles], {}};
            std::memcpy(rec.matrix, matrix, sizeof matrix);
            records.push_back(rec);
        }
        // Pointer order says nothing about the objects but brings equal ones together: eight runs
        // of 1,250 records by texture, each split into two runs of 625 by bundle. The sort is not
        // stable, so records of the same pair may change places.
        std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
            return a.texture != b.texture ? a.texture < b.texture : a.bundle < b.bundle;
        });
        for (const Record& rec : records)
            gSubmit(rec.texture, rec.bundle, rec.matrix);
        // Makes the compiler treat the records as used, so that filling and sorting them is not
        // optimised away.
        benchmark::DoNotOptimize(records.data());
    }
}

}  // namespace

BENCHMARK(BM_Frame10kOps_RenderSystem)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frame10kOps_VectorSort)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
