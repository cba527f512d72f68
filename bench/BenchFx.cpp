// One step plus the quads of 100 burning flames, beside 100 bare particle managers holding the
// same particle settings, emitter and pool (the floor the flame effect adds to); one step, puff and
// draw of 100 moving smoke trails of 30 puffs, beside 100 bare particle managers of 30 live
// particles each; and the ground shadow's plain-mode update of a moving owner beside the one
// downward cast it makes (the floor).
#include "Camera/PixAnimoCam.h"
#include "Fid/Fid.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fx/FxFlames.h"
#include "Fx/FxShadow.h"
#include "Fx/FxSmokeTrail2.h"
#include "Particle/ParticleManager.h"
#include "Ren/RenVbuf.h"
#include "Ren/RenVbufFactory.h"
#include "RecordingRenderer.h"
#include "Rnd/LxRandom.h"
#include "RovivTestTesters.h"
#include "TestWobClock.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kFlames = 100;
constexpr int kWarmSteps = 90;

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

struct Rig
{
    Rig()
    {
        FidEnableFidsInThread();
        LxRandom::resetRandom12();
        buffers = NewRenVbufFactory();
        block.rendererHandle = &renderer;
        block.vertexBufferFactory = buffers->asFactory();
        block.currentViewProvider = &camera;
    }
    ~Rig()
    {
        RenFlushReleasedBuffers();
        delete buffers;
    }
    void clear()
    {
        renderer.draws.clear();
        renderer.shapes.clear();
        renderer.state.clear();
        renderer.calls.clear();
        renderer.asked.clear();
    }
    static Triple place(int i) { return Triple((i % 10) - 4.5, (i / 10) * 0.3 - 1.5, -8.0); }

    RecordingRenderer renderer;
    OriginCamera camera;
    PixRenVbufFactoryOwner* buffers = nullptr;
    RenderSettingsBlock block;
};

// count bare managers, each configured, given the particle and emitter, placed and warmed up; each
// iteration steps and draws them all.
template <typename Configure>
void RunBareManagers(benchmark::State& state, Rig& rig, int count, const ParticleScriptParticle& particle,
                     ParticleEmitterSettings emitter, Configure configure)
{
    std::vector<ParticleManager*> managers;
    for (int i = 0; i < count; ++i) {
        ParticleManager* m = NewParticleManager();
        configure(m);
        emitter.particleSettings = m->addParticleSettings(particle);
        ParticleEmitterHandle e = m->addEmitter(emitter);
        m->setRenderSettings(rig.block);
        m->setRunMode(RunModeOperating);
        m->setEmitterPosition(e, Rig::place(i));
        m->startEmitter(e, nullptr);
        managers.push_back(m);
    }
    for (int s = 0; s < kWarmSteps; ++s)
        for (ParticleManager* m : managers)
            m->step();
    u32 live = 0;
    for (ParticleManager* m : managers)
        live += m->liveCount();
    for (auto _ : state) {
        for (ParticleManager* m : managers) {
            m->step();
            m->render();
        }
        rig.clear();
    }
    state.counters["live"] = live;
    for (ParticleManager* m : managers)
        m->deleteMe();
}

void BM_Flames100StepAndRender(benchmark::State& state)
{
    Rig rig;
    std::vector<PiFxFlames*> flames;
    for (int i = 0; i < kFlames; ++i) {
        PiFxFlames* f = NewFxFlames();
        f->setRenderSettings(rig.block);
        f->setRunMode(RunModeOperating);
        f->setEmitterPosition(Rig::place(i));
        f->on();
        flames.push_back(f);
    }
    for (int s = 0; s < kWarmSteps; ++s)
        for (PiFxFlames* f : flames)
            f->step();
    u32 live = 0;
    for (PiFxFlames* f : flames)
        live += static_cast<FxFlames*>(f)->manager()->liveCount();
    for (auto _ : state) {
        for (PiFxFlames* f : flames) {
            f->step();
            f->render();
        }
        rig.clear();
    }
    state.counters["live"] = live;
    for (PiFxFlames* f : flames)
        f->deleteMe();
}
BENCHMARK(BM_Flames100StepAndRender)->Unit(benchmark::kMicrosecond)->Iterations(300);

void BM_BareManagers100StepAndRender(benchmark::State& state)
{
    Rig rig;
    // The flame's particle settings and emitter as a started flame holds them.
    PiFxFlames* model = NewFxFlames();
    model->setRunMode(RunModeOperating);
    const InternalParticleSettingsDesc& desc = *static_cast<FxFlames*>(model)->particleHandle();
    ParticleScriptParticle particle;
    particle.mass = desc.mass;
    particle.massRandomAdd = desc.massRandomAdd;
    particle.initQuadSize = desc.initQuadSize;
    particle.initQuadSizeRandomAdd = desc.initQuadSizeRandomAdd;
    particle.numRgbaChoices = desc.numRgbaChoices;
    for (int i = 0; i < ParticleMaxColors; ++i)
        particle.rgbaChoices[i] = desc.rgbaChoices[i];
    particle.flags = desc.flags;
    particle.facingDirection = desc.facingDirection;
    for (int i = 0; i < ParticleMaxStages; ++i) {
        particle.stages[i] = desc.stages[i];
        particle.stages[i].growthRate = desc.stages[i].growthRate * 30.0;
    }
    ParticleEmitterSettings emitter = static_cast<FxFlames*>(model)->emitterSettings();
    model->deleteMe();
    LxRandom::resetRandom12();

    RunBareManagers(state, rig, kFlames, particle, emitter, [](ParticleManager* m) {
        m->setAdditiveRatio(0.625);
        m->setMemoryPool(FxFlames::DefaultBudget);
        m->setOverwrite(true);
    });
}
BENCHMARK(BM_BareManagers100StepAndRender)->Unit(benchmark::kMicrosecond)->Iterations(300);

constexpr int kTrails = 100;
constexpr int kPuffs = 30;

// Where trail i's emitter is at step s: a slow circle in front of the camera.
Triple TrailAt(int i, int s)
{
    const double a = 0.05 * s + 0.3 * i;
    return Triple(Rig::place(i).x() + 0.6 * std::cos(a), Rig::place(i).y() + 0.6 * std::sin(a), -8.0);
}

void BM_SmokeTrails100StepAndRender(benchmark::State& state)
{
    Rig rig;
    rig.renderer.viewSphere = [](const Triple&, double) { return true; };
    PoxHashingEnvironment* env = NewHashingEnvironment();
    TestWobClock clock;
    env->environment()->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock));
    std::vector<PiFxSmokeTrail2*> trails;
    for (int i = 0; i < kTrails; ++i) {
        PiFxSmokeTrail2* t = NewFxSmokeTrail2();
        t->setEnvironment(env->environment());
        t->setRenderSettings(rig.block);
        t->setRunMode(RunModeOperating);
        trails.push_back(t);
    }
    int s = 0;
    for (; s < kPuffs; ++s) {
        clock.advance();
        for (int i = 0; i < kTrails; ++i) {
            trails[i]->step();
            trails[i]->addPuff(TrailAt(i, s));
        }
    }
    u32 vertices = 0;
    for (auto _ : state) {
        clock.advance();
        for (int i = 0; i < kTrails; ++i) {
            trails[i]->step();
            trails[i]->addPuff(TrailAt(i, s));
            trails[i]->render();
        }
        ++s;
        rig.clear();
    }
    for (PiFxSmokeTrail2* t : trails) {
        auto* trail = static_cast<FxSmokeTrail2*>(t);
        vertices += static_cast<u32>(trail->puffVertices().size() + trail->streakVertices().size());
    }
    state.counters["vertices"] = vertices;
    for (PiFxSmokeTrail2* t : trails)
        t->deleteMe();
    env->deleteMe();
}
BENCHMARK(BM_SmokeTrails100StepAndRender)->Unit(benchmark::kMicrosecond)->Iterations(300);

void BM_BarePuffManagers100StepAndRender(benchmark::State& state)
{
    Rig rig;
    LxRandom::resetRandom12();
    // One particle a step living 30 steps (23 in the first stage, one in each later empty one): 30
    // live, as a trail holds 30 puffs.
    ParticleScriptParticle particle;
    particle.initQuadSize = 0.1f;
    particle.stages[0].duration = 0.77;
    particle.stages[0].growthRate = 0.2;
    ParticleEmitterSettings emitter;
    emitter.particlesPerFrame = 1.0;
    RunBareManagers(state, rig, kTrails, particle, emitter, [](ParticleManager* m) { m->setMemoryPool(4096); });
}
BENCHMARK(BM_BarePuffManagers100StepAndRender)->Unit(benchmark::kMicrosecond)->Iterations(300);

// A flat ground under the shadow, found through the environment as the client finds it.
struct ShadowRig
{
    class UpCompass final : public PixRovivCompass
    {
    public:
        Triple* upAt(Triple* out, const Triple&, s64) override
        {
            out->set(0, 1, 0);
            return out;
        }
    };

    ShadowRig()
    {
        env = NewHashingEnvironment();
        directory.shapes = {&ground};
        SetWobPresenceDirectory(env->environment(), &directory);
        env->environment()->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock));
        env->environment()->setVariable(RovivCompassEnvName, static_cast<PixRovivCompass*>(&compass));
        clock.currentStepNumber = 100;
    }
    ~ShadowRig() { env->deleteMe(); }

    PoxHashingEnvironment* env = nullptr;
    RovivTestPlane ground;
    RovivTestDirectory directory;
    TestWobClock clock;
    UpCompass compass;
};

void BM_ShadowUpdateMoving(benchmark::State& state)
{
    Rig rig;
    ShadowRig world;
    PiFxShadow* shadow = NewFxShadow();
    shadow->setRenderSettings(rig.block);
    shadow->setEnvironment(world.env->environment());
    shadow->setRunMode(RunModeOperating);
    s64 step = 1;
    for (auto _ : state) {
        shadow->update(step, 1.0, Triple(0.001 * static_cast<double>(step % 1000), 2.0, 0.0), 0.0);
        ++step;
    }
    shadow->deleteMe();
}
BENCHMARK(BM_ShadowUpdateMoving)->Unit(benchmark::kNanosecond);

void BM_OneDownwardCast(benchmark::State& state)
{
    ShadowRig world;
    s64 step = 1;
    for (auto _ : state) {
        RovivHitRecord hit;
        bool found = false;
        RovivRayCast(&world.directory, nullptr, Triple(0.001 * static_cast<double>(step % 1000), 2.0, 0.0),
                     Triple(0, -1, 0), &hit, &found, 100.0, 100.0, 30.0, 2.6);
        benchmark::DoNotOptimize(hit);
        ++step;
    }
}
BENCHMARK(BM_OneDownwardCast)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
