// One frame of 200 animated objects' viewable components (the body pose from the physical mass,
// the ground shadow's update and drawing, the attachments placed, the product step) beside a plain
// loop filling the same transforms (body, shadow, attachment) from the same body states, the floor
// of any frame.
#include "Animob/AnimobViewable1.h"

#include "ContentVp/ContentVp1.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Viewer/ViewableHelper1.h"

#include "FixedViewableHelper.h"
#include "RecordingAnimobViewableRoot.h"
#include "RecordingRenderer.h"
#include "RecordingSom.h"
#include "RovivTestTesters.h"
#include "TestWobClock.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int Objects = 200;

struct Transform
{
    Triple position;
    FastOri orientation;
};

int sViewerToken = 0;

struct Scene
{
    Scene()
    {
        FidEnableFidsInThread();
        store = NewHashingEnvironment();
        env = store->environment();
        env->setVariable(GetStringId(u"somAssetManager"), static_cast<PixSomFactory*>(&models));
        SetViewer(env, reinterpret_cast<PixViewer*>(&sViewerToken));
        clock.currentStepNumber = 100;
        env->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock));
        ground.offset = -1.5;
        directory.shapes = {&ground};
        SetWobPresenceDirectory(env, &directory);
        for (int i = 0; i < Objects; ++i) {
            auto o = std::make_unique<Object>();
            o->root.bodyPosition = Triple(i % 20 - 10.0, -1.0, -5.0 - i / 20);
            o->root.bodyOrientation.setHpr(i * 7.0, 0, 0);
            o->root.attachments = {&o->attachment};
            o->helper.block.rendererHandle = &renderer;
            o->content = NewContentVp1();
            o->content->setEnvironment(env);
            o->content->setDoid(1000 + u64(i));
            o->viewable = NewAnimobViewable1();
            o->viewable->asSubthob()->setEnvironment(env);
            o->viewable->attachContent(o->content, &o->helper);
            o->viewable->setRoot(&o->root);
            o->viewable->setCodeBase(AnimobViewableSelector);
            o->viewable->setMassFace(&o->root);
            o->viewable->asSubthob()->setRunMode(RunModeOperating);
            o->viewable->artHelper()->setModelName(GetStringId(u"Animobs/bench/body.som"));
            o->content->subthobMan()->step();
            models.made.back()->becomeReady();
            o->viewable->asSubthob()->step();
            objects.push_back(std::move(o));
        }
    }
    ~Scene()
    {
        for (auto& o : objects) {
            o->viewable->asSubthob()->releaseSubthob();
            o->content->deleteMe();
        }
        objects.clear();
        store->deleteMe();
    }

    struct Object
    {
        RecordingAnimobViewableRoot root;
        RecordingAnimobAttachment attachment;
        FixedViewableHelper helper;
        ContentVp1* content = nullptr;
        AnimobViewable1* viewable = nullptr;
    };
    PoxHashingEnvironment* store = nullptr;
    PixEnvironment* env = nullptr;
    RecordingSomFactory models;
    TestWobClock clock;
    RovivTestPlane ground;
    RovivTestDirectory directory;
    RecordingRenderer renderer;
    std::vector<std::unique_ptr<Object>> objects;
};

void BM_ViewablePrerender200(benchmark::State& state)
{
    Scene scene;
    s64 step = 100;
    for (auto _ : state) {
        ++step;
        for (auto& o : scene.objects) {
            o->root.step = step;
            o->viewable->prepare();
            u8 visible = 1;
            o->viewable->render(&visible);
        }
        // The doubles' records of the frame are not the component's work: dropped each frame.
        scene.renderer.calls.clear();
        scene.renderer.draws.clear();
        scene.renderer.state.clear();
        scene.renderer.shapes.clear();
        for (auto& o : scene.objects) {
            o->helper.slots.clear();
            o->root.placed.clear();
            o->root.placedValues.clear();
        }
    }
    state.SetItemsProcessed(state.iterations() * Objects);
}

// The floor: the same transforms filled by a plain loop from the same body states: the body's
// lifted transform, the shadow's (the point of the flat ground below the body, lifted toward the
// camera as the shadow lifts, on the ground's orientation) and the attachment's (at the body, at
// rest).
void BM_PlainTransformFill200(benchmark::State& state)
{
    Scene scene;
    struct Transforms
    {
        Transform body, shadow;
        Triple attachment, attachmentVelocity;
    };
    std::vector<Transforms> out(Objects);
    const Triple up(0, 1, 0);
    s64 step = 100;
    for (auto _ : state) {
        ++step;
        Triple camera(0, 0, 0);
        scene.renderer.cameraPosition(&camera);
        for (int i = 0; i < Objects; ++i) {
            Triple p;
            FastOri o;
            scene.objects[size_t(i)]->root.bodyState(step, &p, &o);
            Transforms& t = out[size_t(i)];
            t.body.position = Triple(p.x(), p.y() + AnimobBodyLift, p.z());
            t.body.orientation = o;
            const Triple ground(p.x(), scene.ground.offset, p.z());
            const double lift = std::clamp((camera.y() - ground.y()) * 0.025, 0.04, 40.0);
            t.shadow.position = Triple(ground.x(), ground.y() + lift, ground.z());
            t.shadow.orientation = FastOri::identity();
            t.attachment = p;
            t.attachmentVelocity = Triple(0, 0, 0);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Objects);
}

// The earlier floor, kept for comparison with earlier runs: the lifted body transforms alone.
void BM_BodyTransformOnly200(benchmark::State& state)
{
    Scene scene;
    std::vector<Transform> out(Objects);
    s64 step = 100;
    for (auto _ : state) {
        ++step;
        for (int i = 0; i < Objects; ++i) {
            Triple p;
            FastOri o;
            scene.objects[size_t(i)]->root.bodyState(step, &p, &o);
            out[size_t(i)].position = Triple(p.x(), p.y() + AnimobBodyLift, p.z());
            out[size_t(i)].orientation = o;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Objects);
}

BENCHMARK(BM_ViewablePrerender200);
BENCHMARK(BM_PlainTransformFill200);
BENCHMARK(BM_BodyTransformOnly200);

}  // namespace

BENCHMARK_MAIN();
