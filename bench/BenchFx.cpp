// One step plus the quads of 100 burning flames, beside 100 bare particle managers holding the
// same particle settings, emitter and pool (the floor the flame effect adds to).
#include "Camera/PixAnimoCam.h"
#include "Fid/Fid.h"
#include "Fx/FxFlames.h"
#include "Particle/ParticleManager.h"
#include "Ren/RenVbuf.h"
#include "Ren/RenVbufFactory.h"
#include "RecordingRenderer.h"
#include "Rnd/LxRandom.h"

#include <benchmark/benchmark.h>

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
    }
    static Triple place(int i) { return Triple((i % 10) - 4.5, (i / 10) * 0.3 - 1.5, -8.0); }

    RecordingRenderer renderer;
    OriginCamera camera;
    PixRenVbufFactoryOwner* buffers = nullptr;
    RenderSettingsBlock block;
};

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

    std::vector<ParticleManager*> managers;
    for (int i = 0; i < kFlames; ++i) {
        ParticleManager* m = NewParticleManager();
        m->setAdditiveRatio(0.625);
        m->setMemoryPool(FxFlames::DefaultBudget);
        m->setOverwrite(true);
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
BENCHMARK(BM_BareManagers100StepAndRender)->Unit(benchmark::kMicrosecond)->Iterations(300);

}  // namespace

BENCHMARK_MAIN();
