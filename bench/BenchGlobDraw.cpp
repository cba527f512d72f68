// Drawing a glob of 150 blocks of a loaded model on llvmpipe (surfaceless EGL): block by block,
// and as the gagged mode's frozen batches, beside the same triangles in one vertex buffer drawn
// with plain OpenGL calls (the most a batch can reach).
#include "Env/EnvAccessors.h"
#include "Glob/Glob.h"
#include "GlobImmediateFrame.h"
#include "GlobTestOwner.h"
#include "Ren/RenGeometryAggregator.h"
#include "RenReferenceRig.h"
#include "SavePng.h"
#include "SomLoadRig.h"
#include "TimeApi/PoVirtTimeClock.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int Width = 320;
constexpr int Height = 240;
constexpr int Blocks = 150;
// As the frame helper sets the view.
constexpr double FieldOfView = 60.0;
constexpr double Near = 0.5, Far = 200.0;
// The glob in front of the camera (at the origin, looking down -z).
const Triple GlobPosition(-15.0, -10.0, -40.0);

Triple BlockOrigin(int i)
{
    return Triple(2.0 * (i % 15), 2.0 * (i / 15), 0.0);
}

// The squares model's two families: corners (0,0,0), (s,1,0), (s,0,s), (0,1,s), s = family + 1,
// as triangles 0 1 2 and 0 2 3.
std::vector<float> WorldTriangles()
{
    std::vector<float> out;
    for (int i = 0; i < Blocks; ++i) {
        const double s = (i % 2) + 1.0;
        const Triple c[4] = {{0, 0, 0}, {s, 1, 0}, {s, 0, s}, {0, 1, s}};
        for (int k : {0, 1, 2, 0, 2, 3}) {
            const Triple o = BlockOrigin(i);
            out.push_back(float(c[k].x() + o.x() + GlobPosition.x()));
            out.push_back(float(c[k].y() + o.y() + GlobPosition.y()));
            out.push_back(float(c[k].z() + o.z() + GlobPosition.z()));
        }
    }
    return out;
}

// A glob of 150 blocks of the squares model, loaded with its render buffers in the rig's render
// system; gagged, it builds its frozen batches.
struct GlobScene
{
    explicit GlobScene(RenReferenceRig& gl, bool gagged) : system(gl.system())
    {
        models.manager->setVbufFactory(system->vbufFactory());
        models.manager->setGraphicsEnabled(true);
        clock.setTime(100.0);
        SetEventTimeClock(models.env, &clock);
        models.env->setIntegerVariable(GetStringId(u"Gag"), gagged ? 1 : 0, true);
        scene = system->newImmediateRenderer();
        aggregator = NewRenGeometryAggregator();
        aggregator->setVbufFactory(system->vbufFactory());
        aggregator->setRunMode(RunModeOperating);
        desc.skipGrowth = 1;
        desc.eyeDistance = 40.0;
        glob = NewDrawnGlob(&owner, models.env, &models.materials, &desc, scene);
        glob->setGeometryAggregator(aggregator->aggregator());
        for (int i = 0; i < Blocks; ++i) {
            GlobBlockDesc d = GlobDefaultBlockDesc();
            d.bublName = GetStringId(u"blocks.model");
            d.blockFamilyIndex = u32(i % 2);
            const Triple o = BlockOrigin(i);
            d.transform1.setElement(3, 0, float(o.x()));
            d.transform1.setElement(3, 1, float(o.y()));
            d.transform2 = d.transform1;
            glob->addBlock(d, 0, 0);
        }
        glob->setPose(GlobPosition, FastOri::identity());
        glob->setRunMode(RunModeOperating);
        models.settle();
        glob->step();
    }
    ~GlobScene()
    {
        glob->releaseFrozenBatches();
        glob->setRunMode(RunModeFrozen);
        glob->clear();
        delete glob;
        aggregator->setRunMode(RunModeFrozen);
        aggregator->deleteMe();
        scene->deleteMe();
    }
    void frame()
    {
        DrawGlobFrame(system, scene, glob, 0x404040);
        RenGl.glFinish();
    }

    RenderSystem* system;
    SomLoadRig models;
    PoVirtTimeClock clock;
    GlobTestOwner owner;
    ViewerSubviewableDesc desc;
    PixRenSceneContext* scene = nullptr;
    PoxRenGeometryAggregator* aggregator = nullptr;
    Glob* glob = nullptr;
};

// Pixels of the last frame that differ from the top-left one (the clear colour, grey): the runs
// must cover the same pixels.
double CoveredPixels(RenReferenceRig& gl, const char* name)
{
    const std::vector<u8> rgba = gl.readWindow();
    if (const char* dir = std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(rgba, Width, Height, std::string(*dir ? dir : "/tmp") + "/bench-glob-" + name + ".png");
    double covered = 0;
    for (size_t i = 0; i < rgba.size(); i += 4)
        covered += rgba[i] != rgba[0] || rgba[i + 1] != rgba[1] || rgba[i + 2] != rgba[2];
    return covered;
}

bool OpenRig(RenReferenceRig& rig, benchmark::State& state)
{
    const std::string why = rig.open(Width, Height);
    if (!why.empty())
        state.SkipWithError(why.c_str());
    return why.empty();
}

void Measure(benchmark::State& state, bool gagged)
{
    RenReferenceRig gl;
    if (!OpenRig(gl, state))
        return;
    GlobScene s(gl, gagged);
    if (!s.glob->isLoaded() || s.glob->frozenBatchesBuilt() != gagged) {
        state.SkipWithError("the glob did not load, or its batches are not as asked");
        return;
    }
    s.frame(); // the first frame uploads the buffers
    for (auto _ : state)
        s.frame();
    state.counters["triangles"] = 2.0 * Blocks;
    state.counters["covered"] = CoveredPixels(gl, gagged ? "frozen" : "blocks");
}

void BM_GlobDrawBlocks(benchmark::State& state)
{
    Measure(state, false);
}
BENCHMARK(BM_GlobDrawBlocks)->Unit(benchmark::kMicrosecond);

void BM_GlobDrawFrozen(benchmark::State& state)
{
    Measure(state, true);
}
BENCHMARK(BM_GlobDrawFrozen)->Unit(benchmark::kMicrosecond);

// The same triangles, already in world coordinates, in one static buffer object: one
// glDrawArrays per frame.
void BM_OneVertexBufferGl(benchmark::State& state)
{
    RenReferenceRig gl;
    if (!OpenRig(gl, state))
        return;
    const std::vector<float> triangles = WorldTriangles();
    gl.platform()->makeCurrent();
    GLuint buffer = 0;
    RenGl.glGenBuffersARB(1, &buffer);
    RenGl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer);
    RenGl.glBufferDataARB(GL_ARRAY_BUFFER_ARB, GLsizeiptrARB(triangles.size() * sizeof(float)), triangles.data(),
                          GL_STATIC_DRAW_ARB);
    RenGl.glViewport(0, 0, Width, Height);
    RenGl.glMatrixMode(GL_PROJECTION);
    RenGl.glLoadIdentity();
    const double aspect = double(Width) / Height;
    const double tanX = std::tan(FieldOfView * M_PI / 360.0);
    RenGl.glFrustum(-tanX * Near, tanX * Near, -tanX / aspect * Near, tanX / aspect * Near, Near, Far);
    RenGl.glMatrixMode(GL_MODELVIEW);
    RenGl.glLoadIdentity();
    RenGl.glDisable(GL_LIGHTING);
    RenGl.glDisable(GL_CULL_FACE);
    RenGl.glEnable(GL_DEPTH_TEST);
    RenGl.glClearColor(0.25f, 0.25f, 0.25f, 1);
    RenGl.glColor4ub(255, 255, 255, 255);
    RenGl.glEnableClientState(GL_VERTEX_ARRAY);
    RenGl.glVertexPointer(3, GL_FLOAT, 0, nullptr);
    const GLsizei count = GLsizei(triangles.size() / 3);
    for (bool first = true; first || state.KeepRunning(); first = false) {
        RenGl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        RenGl.glDrawArrays(GL_TRIANGLES, 0, count);
        RenGl.glFinish();
    }
    state.counters["triangles"] = 2.0 * Blocks;
    state.counters["covered"] = CoveredPixels(gl, "gl");
    RenGl.glDisableClientState(GL_VERTEX_ARRAY);
    RenGl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    RenGl.glDeleteBuffersARB(1, &buffer);
}
BENCHMARK(BM_OneVertexBufferGl)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
