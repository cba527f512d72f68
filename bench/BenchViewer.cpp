// The viewer's walk over 2,000 registered viewables with bounding spheres (recording render core,
// no GL; the objects draw nothing) beside a plain structure-of-arrays loop testing the same spheres
// against the six planes of the same view volume; and a frame of 500 one-quad viewables on Mesa's
// llvmpipe through the viewer beside the same quads drawn by a minimal compatibility-GL program.
#include "Env/EnvAccessors.h"
#include "Ren/PixRenderer.h"
#include "UiWin32/PiRenUiWindowPainter.h"
#include "Viewer/Viewer1.h"

#include "RecordingEventQueue.h"
#include "RecordingRenderSystem.h"
#include "RenReferenceRig.h"
#include "VirtualClock.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

// Both culling benchmarks use this count, and both drawing benchmarks use the next one, so the
// times within a pair compare directly.
constexpr int CullViewables = 2000;
constexpr int FrameViewables = 500;
constexpr int Width = 1024;
constexpr int Height = 768;

struct Sphere
{
    double x, y, z, r;
};

std::vector<Sphere> Spheres(int count)
{
    // The fixed seed gives both culling benchmarks the same spheres. The braces below evaluate
    // left to right, so the draws go to x, y, z and radius in that order; y is scaled to -50 to
    // 50, which makes a flat field.
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> across(-200.0, 200.0), radius(0.5, 4.0);
    std::vector<Sphere> out(count);
    for (Sphere& s : out)
        s = {across(random), across(random) * 0.25, across(random), radius(random)};
    return out;
}

// Registration takes the addresses of desc, node and context, so an object must not move while
// registered. The benchmarks therefore hold these objects through unique_ptr, and a growing vector
// moves only the pointers.
class EmptyViewable final : public PixViewable
{
public:
    EmptyViewable()
    {
        desc.activeSubviewables = &active;
        desc.shown = 1;
        desc.hasSphere = 1;
    }
    void* getInterface(const StringId&, int) override { return nullptr; }
    void prerender(const Triple&) override {}
    void render(u8* visible) override { benchmark::DoNotOptimize(*visible); }
    void onShownNotified() override {}

    ViewableDesc desc;
    ViewerSubviewableDescNode* active = nullptr;
    ViewableDescNode* node = nullptr;
    PixRenSceneContext* context = nullptr;
};

// A viewer over a render system, looking down -z from the origin.
struct ViewerRig
{
    // The clock and the queue are built before this body runs, although they are declared below
    // it, so the setup gets pointers to finished objects.
    explicit ViewerRig(PixRenderSystem* system, PixEnvironment* env)
    {
        SetEventTimeClock(env, &clock);
        setup = NewViewer1(&clock);
        setup->setEnvironment(env);
        setup->setEventQueue(&queue);
        setup->setRenderSystem(system);
        setup->setRunMode(3);
        // The override fixes the eye at the origin, so the view doesn't depend on any avatar or
        // camera input.
        setup->viewer()->setViewOverride(true);
        setup->viewer()->setOverridePosition(Triple(0, 0, 0));
    }
    // The setup goes first, while the clock and queue it points to still exist; members are
    // destroyed only after this body.
    ~ViewerRig() { setup->deleteMe(); }

    VirtualClock clock{1000.0};
    RecordingEventQueue queue;
    PixViewerSetup* setup = nullptr;
};

void BM_ViewerCullWalk(benchmark::State& state)
{
    RecordingRenderSystem rs;
    ViewerRig rig(rs.system, rs.henv->environment());
    const std::vector<Sphere> spheres = Spheres(CullViewables);
    std::vector<std::unique_ptr<EmptyViewable>> viewables;
    for (const Sphere& s : spheres) {
        auto v = std::make_unique<EmptyViewable>();
        v->desc.sphereCentre = Triple(s.x, s.y, s.z);
        v->desc.sphereRadius = s.r;
        // The far corners of the field are about 287 from the eye (200, 50, 200), so this limit
        // can reject spheres as well as the view volume. The plain loop uses the same 250.
        v->desc.maxDrawDistance = 250.0;
        rig.setup->viewer()->registrar()->addViewable(v.get(), &v->desc, &v->node, &v->context);
        viewables.push_back(std::move(v));
    }
    PixRenSceneRenderer* scene = rig.setup->sceneRenderer();
    // One frame encloses all the iterations, so beginning and ending a frame is left out of the
    // time.
    rs.system->beginFrame();
    for (auto _ : state) {
        benchmark::DoNotOptimize(scene->renderScene(rs.system, 0.0));
        // The recording core would otherwise keep adding to its list from pass to pass. The
        // clearing is part of the measured time.
        rs.core.calls.clear();
    }
    rs.system->endFrame();
    // Must come before the function returns: the viewables are declared after the rig and so are
    // destroyed before it, which would leave the registrar with dangling pointers.
    for (auto& v : viewables)
        rig.setup->viewer()->registrar()->removeViewable(v->node);
    state.SetItemsProcessed(state.iterations() * CullViewables);
}

// Takes the volume from one scene rendered with nothing registered, turns it into six plane
// equations and then times only the arithmetic on the arrays.
void BM_PlainSphereSixPlanes(benchmark::State& state)
{
    // The same view volume as the render system makes it: four side planes through the eye, the
    // near and far planes along the front.
    RecordingRenderSystem rs;
    ViewerRig rig(rs.system, rs.henv->environment());
    rs.system->beginFrame();
    rig.setup->sceneRenderer()->renderScene(rs.system, 0.0);
    RenViewVolume volume;
    rs.system->view()->getViewVolume(&volume);
    rs.system->endFrame();
    double nearDistance = 0.0, farDistance = 0.0;
    rs.system->view()->getNearFar(&nearDistance, &farDistance);

    const std::vector<Sphere> spheres = Spheres(CullViewables);
    std::vector<double> xs, ys, zs, rs2, radii, maxSq;
    for (const Sphere& s : spheres) {
        xs.push_back(s.x);
        ys.push_back(s.y);
        zs.push_back(s.z);
        radii.push_back(s.r);
        // Kept squared, so the distance test needs no square root.
        maxSq.push_back(250.0 * 250.0);
    }
    std::vector<u8> visible(spheres.size());
    double nx[6], ny[6], nz[6], d[6];
    const Triple& p = volume.position;
    for (int i = 0; i < 4; ++i) {
        nx[i] = volume.sideNormals[i].x();
        ny[i] = volume.sideNormals[i].y();
        nz[i] = volume.sideNormals[i].z();
        // With this offset, n * c + d is the signed distance of a point c from a plane through the
        // eye. The normals are used as pointing outwards: a positive result is outside, and a
        // sphere is kept while it is no more than its radius outside.
        d[i] = -(nx[i] * p.x() + ny[i] * p.y() + nz[i] * p.z());
    }
    // Near: outside when behind the near plane; far: outside beyond the far plane.
    nx[4] = -volume.front.x(), ny[4] = -volume.front.y(), nz[4] = -volume.front.z();
    // For a centre at depth 5 along the front and a near distance of 1, the value is -5 + 1 = -4,
    // which is inside.
    d[4] = -(nx[4] * p.x() + ny[4] * p.y() + nz[4] * p.z()) + nearDistance;
    nx[5] = volume.front.x(), ny[5] = volume.front.y(), nz[5] = volume.front.z();
    // For a centre at depth 103 and a far distance of 100, the value is 3: a sphere of radius 4
    // still reaches in and is kept, one of radius 2 is not.
    d[5] = -(nx[5] * p.x() + ny[5] * p.y() + nz[5] * p.z()) - farDistance;
    for (auto _ : state) {
        for (size_t k = 0; k < xs.size(); ++k) {
            bool in = true;
            for (int i = 0; i < 6; ++i)
                in = in && nx[i] * xs[k] + ny[i] * ys[k] + nz[i] * zs[k] + d[i] <= radii[k];
            // The distance limit looks at the centre alone; the radius gives no allowance here,
            // unlike in the plane tests.
            const double dx = xs[k] - p.x(), dy = ys[k] - p.y(), dz = zs[k] - p.z();
            visible[k] = in && dx * dx + dy * dy + dz * dz < maxSq[k];
        }
        benchmark::DoNotOptimize(visible.data());
        // Makes the compiler treat the results as read, so it can't drop the writes or merge the
        // passes.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * CullViewables);
}

// One quad in front of the eye per viewable, in a grid.
struct Quad
{
    float x0, y0, x1, y1, z;
    u32 rgb;
};

std::vector<Quad> Quads()
{
    std::vector<Quad> out;
    for (int i = 0; i < FrameViewables; ++i) {
        // The grid has 25 columns and 20 rows. The last quad, i = 499, is in column 24 and row 19,
        // so it starts at x = 12 and y = 4.5, with z = -17. Steps of 1 and 0.5 against sizes of
        // 0.8 and 0.4 leave gaps between the quads.
        const float x = -12.0f + static_cast<float>(i % 25);
        const float y = -5.0f + static_cast<float>(i / 25) * 0.5f;
        out.push_back({x, y, x + 0.8f, y + 0.4f, -15.0f - static_cast<float>(i % 7),
                       0x102030u * static_cast<u32>(1 + i % 7)});
    }
    return out;
}

class QuadViewable final : public PixViewable
{
public:
    explicit QuadViewable(const Quad& q) : q_(q)
    {
        desc.activeSubviewables = &active;
        desc.shown = 1;
        desc.hasSphere = 1;
        // The sphere sits on a corner, not the middle. The quad's diagonal is about 0.89, so a
        // radius of 1 still covers it all.
        desc.sphereCentre = Triple(q.x0, q.y0, q.z);
        desc.sphereRadius = 1.0;
        // Far beyond the deepest quad at z = -21, so distance removes nothing.
        desc.maxDrawDistance = 500.0;
    }
    void* getInterface(const StringId&, int) override { return nullptr; }
    void prerender(const Triple&) override {}
    void render(u8*) override
    {
        // The context pointer is null until the viewer sets it through the address given to
        // addViewable, so this may run only on a registered viewable.
        PixRenderer* r = context->renderer();
        r->setTransform(Triple(0, 0, 0), FastOri::identity(), 1.0);
        r->setLightingMode(0);
        r->setDrawMode(RenDrawModeOpaque);
        r->setColor(q_.rgb);
        // The corners run anticlockwise as seen from the eye, in the same order as in the
        // hand-written loop.
        r->drawQuad(Triple(q_.x0, q_.y0, q_.z), Triple(q_.x1, q_.y0, q_.z), Triple(q_.x1, q_.y1, q_.z),
                    Triple(q_.x0, q_.y1, q_.z));
    }
    void onShownNotified() override {}

    ViewableDesc desc;
    ViewerSubviewableDescNode* active = nullptr;
    ViewableDescNode* node = nullptr;
    PixRenSceneContext* context = nullptr;

private:
    Quad q_;
};

// A non-empty string from open is the reason for failure. The benchmark is then marked as skipped,
// and the caller must return without touching the rig.
bool OpenRig(RenReferenceRig& rig, benchmark::State& state)
{
    const std::string why = rig.open(Width, Height);
    if (!why.empty()) {
        state.SkipWithError(why.c_str());
        return false;
    }
    return true;
}

void BM_ViewerFrame500Viewables(benchmark::State& state)
{
    // Declared first and so destroyed last, after the viewables and the viewer that draw through
    // its system.
    RenReferenceRig gl;
    if (!OpenRig(gl, state))
        return;
    RenderSystem* system = gl.system();
    ViewerRig rig(system, system->environment());
    std::vector<std::unique_ptr<QuadViewable>> viewables;
    for (const Quad& q : Quads()) {
        auto v = std::make_unique<QuadViewable>(q);
        rig.setup->viewer()->registrar()->addViewable(v.get(), &v->desc, &v->node, &v->context);
        viewables.push_back(std::move(v));
    }
    // The first frame builds the driver's state: one frame before the measured ones.
    for (bool first = true; first || state.KeepRunning(); first = false) {
        // While first is true, KeepRunning isn't called, and the timer starts with its first call.
        // The warm-up frame is thus neither timed nor counted as an iteration.
        system->beginFrame();
        system->view()->clearColorAndDepth(0x000000);
        rig.setup->scenePainter()->paintScene(system, 0.0);
        system->endFrame();
        // Waits until the pixels are drawn; without it the time could cover little more than
        // queueing the commands.
        RenGl.glFinish();
        system->present();
    }
    for (auto& v : viewables)
        rig.setup->viewer()->registrar()->removeViewable(v->node);
    state.SetItemsProcessed(state.iterations() * FrameViewables);
}

void BM_HandWrittenGl500Quads(benchmark::State& state)
{
    RenReferenceRig gl;
    if (!OpenRig(gl, state))
        return;
    const std::vector<Quad> quads = Quads();
    // GL calls act on the current context, so this has to precede the projection and the state
    // below.
    gl.platform()->makeCurrent();
    RenReferenceGlViewerProjection(Width, Height);
    RenGl.glEnable(GL_DEPTH_TEST);
    RenGl.glDepthFunc(GL_LEQUAL);
    // With lighting and texturing off, the colour given by glColor4ub reaches the pixels
    // unchanged.
    RenGl.glDisable(GL_LIGHTING);
    RenGl.glDisable(GL_TEXTURE_2D);
    RenGl.glClearColor(0, 0, 0, 1);
    for (bool first = true; first || state.KeepRunning(); first = false) {
        RenGl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (const Quad& q : quads) {
            // The casts keep the low eight bits after the shift: 0x102030 gives 0x10, 0x20 and
            // 0x30.
            RenGl.glColor4ub(static_cast<GLubyte>(q.rgb >> 16), static_cast<GLubyte>(q.rgb >> 8),
                             static_cast<GLubyte>(q.rgb), 255);
            RenGl.glBegin(GL_QUADS);
            RenGl.glVertex3f(q.x0, q.y0, q.z);
            RenGl.glVertex3f(q.x1, q.y0, q.z);
            RenGl.glVertex3f(q.x1, q.y1, q.z);
            RenGl.glVertex3f(q.x0, q.y1, q.z);
            RenGl.glEnd();
        }
        RenGl.glFinish();
        gl.platform()->swapBuffers();
    }
    state.SetItemsProcessed(state.iterations() * FrameViewables);
}

} // namespace

BENCHMARK(BM_ViewerCullWalk);
BENCHMARK(BM_PlainSphereSixPlanes);
// Wall time is used because llvmpipe rasterises on worker threads, whose work the CPU time of the
// calling thread would miss.
BENCHMARK(BM_ViewerFrame500Viewables)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HandWrittenGl500Quads)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
