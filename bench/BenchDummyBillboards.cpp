// A frame of 112 far-away people as dummies on llvmpipe (surfaceless EGL): the manager steps each
// dummy towards its latest position and draws every billboard of a body type from one vertex
// buffer; beside it, the same 112 camera-facing quads built in a loop into a plain vertex array
// and drawn with glDrawArrays (the least a frame of them costs).
#include "DummyDira/DummyDiraManager.h"
#include "TimeApi/PiTimeClock.h"

#include "DummyDiraGlScene.h"
#include "RenReferenceRig.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int Width = 320;
constexpr int Height = 240;
constexpr int People = 112;
constexpr double FieldOfView = 60.0;
constexpr double Near = 0.5, Far = 200.0;

// Person i stands in a 14 x 8 grid 20 to 48 units ahead.
Triple Place(int i)
{
    return Triple(-13.0 + 2.0 * (i % 14), -3.0 + (i / 14), -20.0 - 4.0 * (i / 14));
}

struct StepClock final : PiTimeClock
{
    double now = 100.0;
    double time() override { return now; }
    void setTime(double t) override { now = t; }
    void sleep(double s) override { now += s; }
    bool virtualClock() override { return true; }
};

// Pixels of the last frame that differ from the top-left one (the clear colour): both sides must
// cover about the same.
double CoveredPixels(RenReferenceRig& gl)
{
    const std::vector<u8> rgba = gl.readWindow();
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

void BM_DummyBillboards(benchmark::State& state)
{
    RenReferenceRig gl;
    if (!OpenRig(gl, state))
        return;
    StepClock clock;
    DummyDiraGlScene scene(gl.system(), &clock);
    for (int i = 0; i < People; ++i)
        scene.look(i, static_cast<u32>(i % 2), {static_cast<u32>(1 + i % 6), static_cast<u32>(1 + (i + 2) % 6), 4});
    // Positions every second: eight chunks of 14, each person a unit further along x.
    auto positions = [&](double shift) {
        DummyDiraDanim d{};
        d.code = DummyDiraPositionsCode;
        d.posUpdate.numChunks = 8;
        for (int c = 0; c < 8; ++c) {
            DummyDiraChunk& chunk = d.posUpdate.chunkArray[c];
            chunk.baseIndex = static_cast<u32>(14 * c);
            chunk.numUpdates = 14;
            for (int j = 0; j < 14; ++j) {
                const Triple p = Place(14 * c + j);
                chunk.updateArray[j] = {{p.x() + shift, p.y(), p.z()}, 0, 0};
            }
        }
        scene.positions(d);
    };
    positions(0);
    auto frame = [&] {
        scene.frame(0x404040);
        RenGl.glFinish();
    };
    frame();
    int steps = 0;
    for (auto _ : state) {
        clock.now += 1.0 / 30.0;
        if (++steps % 30 == 0)
            positions((steps / 30) % 2);
        frame();
    }
    state.counters["people"] = People;
    state.counters["covered"] = CoveredPixels(gl);
}
BENCHMARK(BM_DummyBillboards)->Unit(benchmark::kMicrosecond);

// The same quads: each frame a loop builds the 112 camera-facing quads (position and texture
// coordinates) into a vertex array, drawn textured with one glDrawArrays.
void BM_PlainQuadsGl(benchmark::State& state)
{
    RenReferenceRig gl;
    if (!OpenRig(gl, state))
        return;
    gl.platform()->makeCurrent();
    GLuint texture = 0;
    std::vector<u8> texels(8 * 128 * 4, 200);
    RenGl.glGenTextures(1, &texture);
    RenGl.glBindTexture(GL_TEXTURE_2D, texture);
    RenGl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    RenGl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    RenGl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 128, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    RenGl.glEnable(GL_TEXTURE_2D);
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
    RenGl.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    std::vector<float> xyz(People * 4 * 3), uv(People * 4 * 2);
    RenGl.glVertexPointer(3, GL_FLOAT, 0, xyz.data());
    RenGl.glTexCoordPointer(2, GL_FLOAT, 0, uv.data());
    double shift = 0.0;
    for (bool first = true; first || state.KeepRunning(); first = false) {
        shift += 1.0 / 30.0;
        for (int i = 0; i < People; ++i) {
            const Triple p = Place(i);
            const float x = float(p.x() + std::fmod(shift, 1.0)), y = float(p.y()), z = float(p.z());
            const float w = i % 2 ? 0.55f : 0.566f, h = i % 2 ? 1.1f : 1.1325f;
            const float v = (i + 0.5f) / 128.0f;
            const float corners[4][3] = {{x - w, y + h, z}, {x - w, y - h, z}, {x + w, y - h, z}, {x + w, y + h, z}};
            const float us[4] = {0.0f, 0.0f, 0.375f, 0.375f};
            for (int k = 0; k < 4; ++k) {
                std::memcpy(&xyz[(i * 4 + k) * 3], corners[k], sizeof corners[k]);
                uv[(i * 4 + k) * 2] = us[k];
                uv[(i * 4 + k) * 2 + 1] = v;
            }
        }
        RenGl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        RenGl.glDrawArrays(GL_QUADS, 0, People * 4);
        RenGl.glFinish();
    }
    state.counters["people"] = People;
    state.counters["covered"] = CoveredPixels(gl);
    RenGl.glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    RenGl.glDisableClientState(GL_VERTEX_ARRAY);
    RenGl.glDeleteTextures(1, &texture);
}
BENCHMARK(BM_PlainQuadsGl)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
