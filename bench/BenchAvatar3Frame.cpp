// A frame of 50 skinned, walking avatars on Mesa's llvmpipe through the viewer (each avatar's
// viewable, its skin posed by its brain's walk and skinned on the processor every frame), beside
// the same meshes skinned once at one step and drawn from static vertex buffers by a minimal
// compatibility-GL program. The avatars are the tests' pilot avatars (the load rig's skeleton,
// skin configuration and garments over a memory file system), each garment a grid of 24 x 24
// vertices bound to two joints, so an avatar has 2,880 skinned vertices.
#include "Av3/Av3Brain.h"
#include "Av3/Avatar3.h"
#include "Av3/AvatarUi1.h"
#include "Av3/PixAv3AnimatableSkeleton.h"
#include "Ren/PixRenderer.h"
#include "Skute/ImpSkuteAggregateSkin.h"
#include "Skute/SkuteSkinning.h"
#include "UiWin32/PiRenUiWindowPainter.h"
#include "Viewer/Viewer1.h"
#include "Zamta/InterfaceStringId.h"

#include "Av3WalkingWorld.h"
#include "Avatar3LoadRig.h"
#include "RecordingEventQueue.h"
#include "SavePng.h"
#include "SkuteTestFigureScene.h"
#include "SkuteTestMesh.h"
#include "VirtualClock.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kAvatars = 50;
constexpr int Width = 640;
constexpr int Height = 480;
constexpr u32 Background = 0x203040;
constexpr u64 Local = 0x0100007Full | (7777ull << 32);
constexpr u32 WalkFrames = 30;
constexpr u32 GridSide = 24;
// Steps between putting the walkers back at their places, so they stay in view.
constexpr int WalkSteps = 48;
// The viewer's eye: the override position, looking down -z.
const Triple Eye(0, 1.0, 0);

// A garment: a grid of GridSide x GridSide vertices facing +z from (x0, y0) to (x1, y1) at depth z,
// in the feature-colour material "fc_part<skin>"; each vertex bound to joint `top` and joint
// `bottom`, the second's weight growing down the garment.
std::string Garment(int skin, double x0, double y0, double x1, double y1, double z, u32 top, u32 bottom)
{
    SkuteTestFile f;
    const std::string material = "fc_part" + std::to_string(skin);
    f.materials = {std::u16string(material.begin(), material.end())};
    f.scale = 33;
    f.numJoints = 32;
    SkuteTestLod lod;
    lod.maxVisDistance = 500;
    SkuteTestVertexBuffer& vb = lod.vertexBuffer;
    std::vector<double> weights0, weights1;
    std::vector<u32> joints0, joints1;
    for (u32 i = 0; i < GridSide; ++i)
        for (u32 j = 0; j < GridSide; ++j) {
            const double s = static_cast<double>(j) / (GridSide - 1), t = static_cast<double>(i) / (GridSide - 1);
            vb.positions.push_back({x0 + (x1 - x0) * s, y1 - (y1 - y0) * t, z});
            vb.normals.push_back({0, 0, 1});
            vb.uvs.push_back({0.0, 0.0});
            weights0.push_back(1.0 - t);
            joints0.push_back(top);
            weights1.push_back(t);
            joints1.push_back(bottom);
        }
    vb.numVertices = GridSide * GridSide;
    vb.weightBlocks = {{weights0, joints0}, {weights1, joints1}};
    vb.indexBuffers = {{0, SkuteTestGridIndices(GridSide)}};
    f.lods = {lod};
    const std::vector<u8> bytes = SkuteTestWriter::write(f);
    return std::string(bytes.begin(), bytes.end());
}

// Where avatar i stands: five rows 2 apart from 5 in front of the eye, each of ten 0.8 apart, every
// other row shifted half a place so the rows behind show between those in front.
Triple Place(int i)
{
    const int row = i / 10;
    return Triple(-3.6 + 0.8 * (i % 10) + 0.4 * (row % 2), 1.02, -5.0 - 2.0 * row);
}

struct Crowd : Av3WalkingWorld
{
    Crowd()
    {
        error = figure.open(Width, Height, Triple(0, 0.2, 0));
        if (!error.empty())
            return;
        system = figure.system;
        rig = std::make_unique<Avatar3LoadRig>();
        env = rig->env;
        MemFileSystem& fs = rig->models.files;
        env->setVariable(GetStringId(u"contentTexAssetManager"), figure.tex->manager());
        env->setVariable(MaterialFactoryEnvName, figure.materials->factory());
        rig->skutes->deleteMe();
        rig->skutes = NewImpSkuteAggregateSkinFactory(&fs, system->vbufFactory(), env);

        fs.putFile(u"/Resources/av/ft0.skeleton", Avatar3TestSkeletonModel(Av3WalkingSkeletonJoints()));
        fs.putFile(u"/Resources/av/ft0.agsc", Avatar3FeatureColourSkinConfig("Skinned"));
        const Avatar3DefaultClothing& ft0 = Avatar3DefaultClothingFor(u"ft0", 0);
        // Head and hair on the neck and head, the body down the spine, each leg's half of the
        // trousers from its hip to its knee, each shoe from its ankle to its toe.
        const std::string garments[5] = {Garment(0, -0.12, 0.55, 0.12, 0.85, 0.00, 23, 22),
                                         Garment(1, -0.15, 0.78, 0.15, 0.95, 0.02, 23, 23),
                                         Garment(2, -0.25, 0.00, 0.25, 0.55, 0.00, 11, 9),
                                         Garment(3, -0.20, -0.95, 0.20, 0.02, 0.01, 1, 2),
                                         Garment(4, -0.20, -1.00, 0.20, -0.85, 0.02, 3, 4)};
        for (int s = 0; s < 5; ++s)
            fs.putFile(u"/Resources/av/ft0/" + std::u16string(Avatar3AssetNames::SkinFolder(s)) + u"/" +
                           ft0.skute[0][s] + u".skute",
                       garments[s]);
        layFloor(env, rig->clock, Local);

        // The viewer, published where the avatars' viewables register.
        SetEventTimeClock(env, &viewClock);
        viewer = NewViewer1(&viewClock);
        viewer->setEnvironment(env);
        viewer->setEventQueue(&viewQueue);
        viewer->setRenderSystem(system);
        viewer->setRunMode(3);
        SetViewer(env, viewer->viewer());
        viewer->viewer()->setViewOverride(true);
        viewer->viewer()->setOverridePosition(Eye);

        makeClips(WalkFrames, 20.0, Triple(1, 0, 0));
        admins.resize(kAvatars);
        for (int i = 0; i < kAvatars; ++i) {
            const u64 doid = 0x5000 + static_cast<u64>(i);
            rig->host.admins[doid] = &admins[static_cast<size_t>(i)];
            Avatar3* a = makePilot(env, doid, Local, rig->clock.currentStepNumber, Place(i));
            avatars.push_back(a);
            for (u32 s = 0; s < 8; ++s) {
                Avatar3Dasp r{};
                r.code = 51 + s;
                r.skin.numTextureNames = 1;
                Avatar3LoadRigFeed(a, r);
            }
            Avatar3Dasp h{};
            h.code = 50;
            h.skinHeader.skeletonName.filename = StringIdToStringIdLeaky(GetStringId(u"ft0"));
            Avatar3LoadRigFeed(a, h);
        }
        for (int i = 0; i < 60 && !allLoaded(); ++i) {
            step();
            figure.materials->step();
        }
        if (!allLoaded()) {
            error = "the avatars did not load";
            return;
        }
        for (Avatar3* a : avatars)
            giveWalk(a, env);
        keys.held = true;
        for (int i = 0; i < 20; ++i)
            step();
    }
    ~Crowd()
    {
        for (Avatar3* a : avatars) {
            a->brain()->gait().table().clear();
            delete a;
        }
        avatars.clear();
        endEngine();
        if (viewer != nullptr) {
            SetViewer(env, nullptr);
            viewer->deleteMe();
        }
        if (rig) {
            SetWobPresenceDirectory(env, nullptr);
            SetEventTimeClock(env, nullptr);
            env->setVariable(MaterialFactoryEnvName, nullptr);
            rig.reset();
        }
    }
    Crowd(const Crowd&) = delete;
    Crowd& operator=(const Crowd&) = delete;

    bool allLoaded()
    {
        for (Avatar3* a : avatars)
            if (!a->everythingLoaded() || a->aggregateSkin() == nullptr)
                return false;
        return true;
    }
    // One world step of every avatar; every WalkSteps steps the walkers go back to their places.
    void step()
    {
        rig->clock.advance();
        rig->models.settle();
        if (++steps % WalkSteps == 0)
            for (int i = 0; i < kAvatars; ++i)
                avatars[static_cast<size_t>(i)]->body()->setPosVel(rig->clock.currentStepNumber, Place(i),
                                                                    Triple(0, 0, 0));
        for (Avatar3* a : avatars)
            a->step();
    }
    // One frame through the viewer, finished by llvmpipe.
    void viewerFrame()
    {
        system->beginFrame();
        system->view()->clearColorAndDepth(Background);
        viewer->scenePainter()->paintScene(system, 0.0);
        system->endFrame();
        RenGl.glFinish();
    }
    // The pixels of the window that are not the background.
    double litPixels()
    {
        const std::vector<u8> rgba = figure.gl.readWindow();
        size_t lit = 0;
        for (size_t i = 0; i + 3 < rgba.size(); i += 4)
            lit += ((static_cast<u32>(rgba[i]) << 16) | (static_cast<u32>(rgba[i + 1]) << 8) | rgba[i + 2]) !=
                   Background;
        if (const char* folder = std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
            SavePng(rgba, Width, Height, std::string(folder) + "/" + (peer ? "peer" : "viewer") + ".png");
        return static_cast<double>(lit);
    }

    SkuteTestFigureScene figure;
    RenderSystem* system = nullptr;
    std::unique_ptr<Avatar3LoadRig> rig;
    PixEnvironment* env = nullptr;
    VirtualClock viewClock{1000.0};
    RecordingEventQueue viewQueue;
    PixViewerSetup* viewer = nullptr;
    std::vector<StubDiraAdmin> admins;
    std::vector<Avatar3*> avatars;
    int steps = 0;
    bool peer = false;
    std::string error;
};

// False, the benchmark skipped, when the crowd could not be made.
bool Ready(const Crowd& crowd, benchmark::State& state)
{
    if (crowd.error.empty())
        return true;
    state.SkipWithError(crowd.error.c_str());
    return false;
}

void BM_Avatar3ViewerFrame50Walking(benchmark::State& state)
{
    Crowd crowd;
    if (!Ready(crowd, state))
        return;
    // llvmpipe compiles its shaders on the first frames.
    for (int warm = 0; warm < 3; ++warm) {
        crowd.step();
        crowd.viewerFrame();
    }
    const u32 runs = crowd.avatars[0]->aggregateSkin()->skinningRuns();
    for (auto _ : state) {
        state.PauseTiming();
        crowd.step();
        state.ResumeTiming();
        crowd.viewerFrame();
    }
    state.counters["lit"] = crowd.litPixels();
    // Skinning runs of one avatar per frame: one per garment when its skin is posed afresh every frame.
    state.counters["skinnings"] = static_cast<double>(crowd.avatars[0]->aggregateSkin()->skinningRuns() - runs) /
                                  static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kAvatars);
}
BENCHMARK(BM_Avatar3ViewerFrame50Walking)->Unit(benchmark::kMillisecond)->UseRealTime();

// One avatar's meshes skinned at one step: a buffer object of positions and normals and one of
// indices per component.
struct StaticMesh
{
    GLuint vertices = 0, indices = 0;
    GLsizei count = 0;
    u32 rgb = 0;
};

struct StaticAvatar
{
    Triple position;
    FastOri orientation;
    std::vector<StaticMesh> meshes;
};

// The world transform of an orientation and position as a column-major GL matrix, relative to the eye.
void ModelMatrix(const Triple& position, const FastOri& orientation, GLfloat out[16])
{
    const Triple axes[3] = {Triple(1, 0, 0), Triple(0, 1, 0), Triple(0, 0, 1)};
    for (int c = 0; c < 3; ++c) {
        Triple turned;
        FastOri::apply(axes[c], orientation, &turned);
        out[4 * c + 0] = static_cast<GLfloat>(turned.x());
        out[4 * c + 1] = static_cast<GLfloat>(turned.y());
        out[4 * c + 2] = static_cast<GLfloat>(turned.z());
        out[4 * c + 3] = 0;
    }
    out[12] = static_cast<GLfloat>(position.x() - Eye.x());
    out[13] = static_cast<GLfloat>(position.y() - Eye.y());
    out[14] = static_cast<GLfloat>(position.z() - Eye.z());
    out[15] = 1;
}

void BM_StaticBuffersFrame50PreSkinned(benchmark::State& state)
{
    Crowd crowd;
    if (!Ready(crowd, state))
        return;
    crowd.peer = true;
    for (int warm = 0; warm < 3; ++warm)
        crowd.step();
    // Each avatar's components skinned once in the pose the viewer would draw, at its place.
    crowd.figure.gl.platform()->makeCurrent();
    std::vector<StaticAvatar> figures;
    const u32 colors[8] = {0xb1825e, 0x802a10, 0x00ff88, 0xa86264, 0xd7d4c1, 0x808080, 0x808080, 0x808080};
    for (Avatar3* a : crowd.avatars) {
        const s64 p = static_cast<s64>(a->physicsStep());
        auto* self = static_cast<PixAv3AnimatableSkeleton*>(
            a->getInterface(InterfaceStringId<PixAv3AnimatableSkeleton>(), 0));
        StaticAvatar figure;
        const SkeletonPoseResult* posed = a->posedSkeleton();
        if (self == nullptr || posed == nullptr || !self->stateAtStep(p, &figure.position, &figure.orientation)) {
            state.SkipWithError("no pose");
            return;
        }
        std::vector<SkuteSkinningJoint> joints(posed->count);
        SkuteSkinningPose pose;
        SkuteSkinningPoseFromSkeleton(*posed, joints.data(), &pose);
        std::vector<Mat4Float> matrices(joints.size());
        for (size_t j = 0; j < joints.size(); ++j)
            SkuteJointMatrix(joints[j], &matrices[j]);
        ImpSkuteAggregateSkin* skin = a->aggregateSkin();
        for (u32 c = 0; c < skin->numComponents(); ++c) {
            const u32 n = skin->numVertices(0, c);
            if (n == 0 || skin->influences(0, c) == nullptr)
                continue;
            std::vector<SkuteBaseVertex> skinned(n);
            SkuteSkinTwoJointsScalar(skinned.data(), skin->baseVertices(0, c), skin->influences(0, c), matrices.data(),
                                     n);
            for (u32 l = 0; l < skin->numIndexLists(0, c); ++l) {
                const ImpSkuteFileIndexBuf& list = skin->indexList(0, c, l);
                StaticMesh mesh;
                mesh.rgb = colors[c];
                mesh.count = static_cast<GLsizei>(list.numIndices);
                RenGl.glGenBuffersARB(1, &mesh.vertices);
                RenGl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, mesh.vertices);
                RenGl.glBufferDataARB(GL_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(n * sizeof(SkuteBaseVertex)),
                                      skinned.data(), GL_STATIC_DRAW_ARB);
                RenGl.glGenBuffersARB(1, &mesh.indices);
                RenGl.glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, mesh.indices);
                RenGl.glBufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB,
                                      static_cast<GLsizeiptrARB>(list.numIndices * sizeof(u16)), list.indices.get(),
                                      GL_STATIC_DRAW_ARB);
                figure.meshes.push_back(mesh);
            }
        }
        figures.push_back(figure);
    }
    RenGl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    RenGl.glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    RenReferenceGlViewerProjection(Width, Height);
    // The figure's sun: ambient 0x40, diffuse 0xC0, from (-0.5, -0.3, -1).
    const GLfloat toSun[4] = {0.5f, 0.3f, 1.0f, 0.0f};
    const GLfloat ambient[4] = {0.25f, 0.25f, 0.25f, 1.0f}, diffuse[4] = {0.75f, 0.75f, 0.75f, 1.0f};
    RenGl.glLightfv(GL_LIGHT0, GL_POSITION, toSun);
    RenGl.glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    RenGl.glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    RenGl.glEnable(GL_LIGHT0);
    RenGl.glEnable(GL_LIGHTING);
    RenGl.glEnable(GL_COLOR_MATERIAL);
    RenGl.glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    RenGl.glEnable(GL_NORMALIZE);
    RenGl.glEnable(GL_DEPTH_TEST);
    RenGl.glDepthFunc(GL_LEQUAL);
    RenGl.glDisable(GL_TEXTURE_2D);
    RenGl.glDisable(GL_CULL_FACE);
    RenGl.glDisable(GL_BLEND);
    RenGl.glEnableClientState(GL_VERTEX_ARRAY);
    RenGl.glEnableClientState(GL_NORMAL_ARRAY);
    RenGl.glClearColor(static_cast<GLfloat>((Background >> 16) & 0xFF) / 255, static_cast<GLfloat>((Background >> 8) & 0xFF) / 255,
                       static_cast<GLfloat>(Background & 0xFF) / 255, 1);
    std::vector<std::vector<GLfloat>> models;
    for (const StaticAvatar& f : figures) {
        models.emplace_back(16);
        ModelMatrix(f.position, f.orientation, models.back().data());
    }
    const auto frame = [&] {
        RenGl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (size_t i = 0; i < figures.size(); ++i) {
            RenGl.glLoadMatrixf(models[i].data());
            for (const StaticMesh& mesh : figures[i].meshes) {
                RenGl.glColor4ub(static_cast<GLubyte>(mesh.rgb >> 16), static_cast<GLubyte>(mesh.rgb >> 8),
                                 static_cast<GLubyte>(mesh.rgb), 255);
                RenGl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, mesh.vertices);
                RenGl.glVertexPointer(3, GL_FLOAT, sizeof(SkuteBaseVertex), nullptr);
                RenGl.glNormalPointer(GL_FLOAT, sizeof(SkuteBaseVertex),
                                      reinterpret_cast<const void*>(offsetof(SkuteBaseVertex, nx)));
                RenGl.glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, mesh.indices);
                RenGl.glDrawElements(GL_TRIANGLES, mesh.count, GL_UNSIGNED_SHORT, nullptr);
            }
        }
        RenGl.glFinish();
    };
    for (int warm = 0; warm < 3; ++warm)
        frame();
    for (auto _ : state)
        frame();
    state.counters["lit"] = crowd.litPixels();
    RenGl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    RenGl.glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    RenGl.glDisableClientState(GL_VERTEX_ARRAY);
    RenGl.glDisableClientState(GL_NORMAL_ARRAY);
    for (StaticAvatar& f : figures)
        for (StaticMesh& mesh : f.meshes) {
            RenGl.glDeleteBuffersARB(1, &mesh.vertices);
            RenGl.glDeleteBuffersARB(1, &mesh.indices);
        }
    state.SetItemsProcessed(state.iterations() * kAvatars);
}
BENCHMARK(BM_StaticBuffersFrame50PreSkinned)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
