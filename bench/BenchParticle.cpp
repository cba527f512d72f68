// One step plus the quads of 10,000 particles under gravity, two sphere force fields and one
// collision plane, beside a plain structure-of-arrays loop doing the same integration and writing
// the same 24-byte quad vertices (the floor).
#include "Camera/PixAnimoCam.h"
#include "Fid/Fid.h"
#include "Particle/ParticleForces.h"
#include "Particle/ParticleManager.h"
#include "Ren/RenVbuf.h"
#include "Ren/RenVbufFactory.h"
#include "RecordingRenderer.h"
#include "Rnd/LxRandom.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr u32 kParticles = 10000;
// Used by the plain loop alone, as the manager's step takes no duration.
constexpr double kDt = 1.0 / 30.0;
// World positions, three units to either side of the emitter's axis. The plain loop uses them as
// they are, while the manager is given them as offsets.
const Triple kField[2] = {Triple(-3, 0, -10), Triple(3, 0, -10)};
constexpr double kFieldRadius = 100, kFieldScale = 5000, kFriction = 0.0, kPlaneY = -5;

// With the eye at the origin and no rotation, a quad facing the camera lies flat in x and y, which
// the plain loop relies on when it writes its corners.
class OriginCamera final : public PixCameraViewSource
{
public:
    void cameraView(CameraView& view) override
    {
        view.position.set(0, 0, 0);
        view.orientation = FastOri::identity();
    }
    void cameraViewAgain(CameraView& view) override { cameraView(view); }
};

// Both benchmarks build one: the first steps its manager, the second only copies the emitted
// particles out of it.
struct Rig
{
    Rig()
    {
        FidEnableFidsInThread();
        LxRandom::resetRandom12();
        buffers = NewRenVbufFactory();
        RenderSettingsBlock block;
        // The block carries pointers to members of this rig, so the manager must be gone before
        // they are. The destructor sees to that by deleting it in its body.
        block.rendererHandle = &renderer;
        block.vertexBufferFactory = buffers->asFactory();
        block.currentViewProvider = &camera;
        manager = NewParticleManager();
        manager->setRenderSettings(block);
        manager->setMemoryPool(kParticles * 64);
        ParticleScriptParticle p;
        p.mass = 0.5f;
        p.flags = ParticleNormalGravity;
        p.initQuadSize = 0.1f;
        p.numForceFields = 2;
        // The emitter stands at (0, -2, -10), so the first field at (-3, 0, -10) gets the offset
        // (-3, 2, 0). Adding the emitter's position gives the world position back.
        for (int i = 0; i < 2; ++i) {
            p.forceFields[i].type = ParticleFieldSphere;
            // Offsets from the emitter at (0, -2, -10).
            p.forceFields[i].offset = Triple(kField[i].x(), kField[i].y() + 2, kField[i].z() + 10);
            p.forceFields[i].flags = ParticleFieldOffsetGiven | ParticleFieldOffsetWorld;
            p.forceFields[i].maxRadius = kFieldRadius;
            p.forceFields[i].scale = kFieldScale;
        }
        p.stages[0].duration = 2000;
        p.stages[0].airFriction = kFriction;
        p.stages[0].numBounce = 255;
        p.stages[0].flags = ParticleStageLast;
        ParticleEmitterSettings es;
        // The particle settings are registered first because the emitter settings refer to them by
        // the handle returned here.
        es.particleSettings = manager->addParticleSettings(p);
        es.coneHalfAngle = 30;
        es.particleInitSpeed = 6;
        es.particleSpeedRandomAdd = 3;
        plane = tester.addPlane(Triple(0, kPlaneY, 0), Triple(0, 1, 0));
        manager->setCollisionTester(&tester);
        emitter = manager->addEmitter(es);
        manager->setRunMode(RunModeOperating);
        // The position is set before the particles are emitted, so that they start from the point
        // the field offsets were worked out for.
        manager->setEmitterPosition(emitter, Triple(0, -2, -10));
        manager->emitParticles(emitter, kParticles);
    }
    // The order matters: deleting the manager releases its buffers, the flush then disposes of
    // what was released, and the factory goes last because the buffers came from it.
    ~Rig()
    {
        manager->setRunMode(RunModeFrozen);
        delete manager;
        RenFlushReleasedBuffers();
        delete buffers;
    }
    RecordingRenderer renderer;
    OriginCamera camera;
    PixRenVbufFactoryOwner* buffers;
    ParticleManager* manager;
    ParticleCollisionTester tester;
    InternalParticlePlaneCollisionPrimitive* plane;
    ParticleEmitterHandle emitter;
};

void BM_ParticleStepAndQuads10000(benchmark::State& state)
{
    Rig rig;
    // A pool too small for all the particles would otherwise make the step look cheaper than it
    // is.
    if (rig.manager->liveCount() != kParticles)
        state.SkipWithError("not all particles emitted");
    for (auto _ : state) {
        rig.manager->step();
        rig.manager->render();
        // The renderer records what it is asked to draw. Emptying its lists in each pass keeps
        // them from growing over the run, and this small cost is part of the measured time.
        rig.renderer.draws.clear();
        rig.renderer.shapes.clear();
        rig.renderer.state.clear();
        rig.renderer.calls.clear();
    }
    state.counters["live"] = rig.manager->liveCount();
    state.SetItemsProcessed(state.iterations() * kParticles);
}
// A fixed count below the 255 bounces a particle has: one resting on the plane bounces every step.
BENCHMARK(BM_ParticleStepAndQuads10000)->Unit(benchmark::kMicrosecond)->Iterations(250);

// Six fields of four bytes each make the 24 bytes of one vertex.
struct QuadVertex
{
    float x, y, z;
    u32 colour;
    float u, v;
};

// The same particles in plain arrays: gravity, the two fields, friction, the plane, then a quad
// facing the camera for each.
void BM_PlainSoaStepAndQuads10000(benchmark::State& state)
{
    Rig rig;
    std::vector<float> px(kParticles), py(kParticles), pz(kParticles), vx(kParticles), vy(kParticles),
        vz(kParticles), size(kParticles);
    std::vector<u32> colour(kParticles);
    // The start state is copied from a freshly emitted rig. Position comes through worldPosition
    // and not from the pool entry, because the loop below works in world coordinates.
    for (u32 i = 0; i < kParticles; ++i) {
        const Particle& p = rig.manager->pool()[i];
        const Triple w = rig.manager->worldPosition(i);
        px[i] = static_cast<float>(w.x());
        py[i] = static_cast<float>(w.y());
        pz[i] = static_cast<float>(w.z());
        vx[i] = p.velocity[0];
        vy[i] = p.velocity[1];
        vz[i] = p.velocity[2];
        size[i] = p.size;
        colour[i] = p.color;
    }
    std::vector<QuadVertex> quads(4 * kParticles);
    // The radius is compared as a square, 10000, so a particle outside a field costs no square
    // root.
    const double r2max = kFieldRadius * kFieldRadius;
    for (auto _ : state) {
        for (u32 i = 0; i < kParticles; ++i) {
            // The sum starts from gravity again for each particle, and the fields add to it.
            double fx = 0, fy = -9.8, fz = 0;
            for (const Triple& c : kField) {
                const double dx = c.x() - px[i], dy = c.y() - py[i], dz = c.z() - pz[i];
                const double r2 = dx * dx + dy * dy + dz * dz;
                if (r2 < r2max) {
                    // The pull grows towards the rim, and dividing by the distance turns (dx, dy,
                    // dz) into a direction. At distance 10, k is 5000 / 9900 / 10, about 0.0505,
                    // which gives an acceleration of about 0.505 towards the centre. The strict
                    // comparison above keeps the first divisor positive.
                    const double k = kFieldScale / (r2max - r2) / std::sqrt(r2);
                    fx += dx * k;
                    fy += dy * k;
                    fz += dz * k;
                }
            }
            // With kFriction at 0 this is 1 and changes nothing, but the multiplication stays part
            // of the integration.
            const double keep = 1.0 - kFriction * kDt;
            vx[i] = static_cast<float>((vx[i] + fx * kDt) * keep);
            vy[i] = static_cast<float>((vy[i] + fy * kDt) * keep);
            vz[i] = static_cast<float>((vz[i] + fz * kDt) * keep);
            // The position moves by the velocity just updated, so the order of these two groups of
            // lines affects the path.
            px[i] += static_cast<float>(vx[i] * kDt);
            py[i] += static_cast<float>(vy[i] * kDt);
            pz[i] += static_cast<float>(vz[i] * kDt);
            // A particle that has passed the plane is mirrored back above it: -5.2 becomes -10 +
            // 5.2 = -4.8. Its vertical speed changes sign and keeps its size.
            if (py[i] < kPlaneY) {
                py[i] = static_cast<float>(2 * kPlaneY - py[i]);
                vy[i] = -vy[i];
            }
        }
        for (u32 i = 0; i < kParticles; ++i) {
            const float s = size[i];
            QuadVertex* q = &quads[4 * i];
            // The corners run from bottom left through bottom right and top right to top left,
            // with v at 1 along the bottom. size is half the side, so 0.1 gives a quad 0.2 wide.
            q[0] = {px[i] - s, py[i] - s, pz[i], colour[i], 0, 1};
            q[1] = {px[i] + s, py[i] - s, pz[i], colour[i], 1, 1};
            q[2] = {px[i] + s, py[i] + s, pz[i], colour[i], 1, 0};
            q[3] = {px[i] - s, py[i] + s, pz[i], colour[i], 0, 0};
        }
        // Exposing the pointer and then clobbering memory forces the vertex writes to happen,
        // though nothing reads them.
        benchmark::DoNotOptimize(quads.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}
// The same fixed count as the manager's benchmark, so both carry their particles through 250 steps
// from the start.
BENCHMARK(BM_PlainSoaStepAndQuads10000)->Unit(benchmark::kMicrosecond)->Iterations(250);

} // namespace

BENCHMARK_MAIN();
