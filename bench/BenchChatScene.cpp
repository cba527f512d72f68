// A conversation's local world, its real components (the world, its host, the avatars and the
// chat prop, in domain heaps of their own as in the application) on a virtual clock, so a step
// runs exactly when the queue is advanced to it:
// - one step with 2 and with 7 avatars seated at the chat prop, beside a step of the same world
//   holding no objects (the floor);
// - one frame of the chat view (400 x 300) with 2 seated avatars, drawn by the world's own viewer
//   on Mesa's llvmpipe and finished, beside clearing the same size on the same context and
//   finishing.
#include "Av3/Avatar3Dasp.h"
#include "Av3/Avatar3Edprops.h"
#include "Editor/EdpropFunctions.h"
#include "Host/HostDobState.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Host/HostMan.h"
#include "ImLocalWorld/ImChatLocalWorld.h"
#include "ImLocalWorld/ImChatScene.h"
#include "ImLocalWorld/SimInABox.h"
#include "Ren/PixRenderSystem.h"
#include "Ren/RenGlEntryPoints.h"
#include "Viewer/Viewer1.h"
#include "PhysEnv/PhysEnv1.h"
#include "Script/FidSafeScriptFactory.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/StringId.h"

#include "MemFileSystem.h"
#include "MemScriptAssets.h"
#include "PhysEnvDouble.h"
#include "RenReferenceRig.h"
#include "SomWrittenModel.h"
#include "VirtualQueue.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

constexpr u64 Pilot = 10;

std::string FileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A participant's whole look: colour scheme, skeleton, every skin, one accoutrement, the
// forcefield and an outfit, each named by the avatar's own edprop table.
std::u16string WholeLook(const std::u16string& skeleton)
{
    const EdpropTypeDesc* table = Avatar3EdpropDescriptors();
    const auto wavp = [&](u32 index, const std::u16string& value) {
        return u"<WAVP><WA>/" + std::u16string(table[index].editableId) + u"</WA><WAT>" +
               std::u16string(EdpropTypeNames[table[index].type]) + u"</WAT><WV>" + value + u"</WV></WAVP>";
    };
    std::u16string text = u"<edprops>";
    text += wavp(Avatar3EdpropColorSchemeEyes, u"eyes01.png");
    text += wavp(Avatar3EdpropSkeletonName, skeleton);
    for (u32 skin = 0; skin < 8; ++skin)
        text += Avatar3EdpropSkute[skin] >= 0
                    ? wavp(static_cast<u32>(Avatar3EdpropSkute[skin]), u"kmt0sk0" + std::u16string(1, u'0' + skin))
                    : wavp(static_cast<u32>(Avatar3EdpropTexture[skin]), u"tmt0sk07.png");
    text += wavp(Avatar3EdpropAccoutrementFirst, u"501");
    text += wavp(Avatar3EdpropForcefield, u"0");
    text += u"<WAVP><WA>/lastAppliedOutfit</WA><WAT>EdpropTypeDoid</WAT><WV>77</WV></WAVP>";
    return text + u"</edprops>";
}

struct ChatSceneWorld
{
    ChatSceneWorld()
    {
        FidEnableFidsInThread();
        previousStore = DefaultStore();
        SetDefaultStore(PlatformDefaultStore());
        henv = NewHashingEnvironment();
        env = henv->environment();
        env->setVariable(GetStringId(PhysEnvEnvName), static_cast<PixPhysEnv*>(&physEnv));
        resources.putFile(u"/resources/filter/system.txt", "darn\n");
        const std::filesystem::path props = std::filesystem::path(ZAMTA_GENERATED_RESOURCES_DIR) / "chatprop";
        resources.putFile(u"/Resources/chatprop/m000ch_auto4p.model", FileBytes(props / "m000ch_auto4p.model"));
        resources.putFile(u"/Resources/chatprop/m000ch_auto7p.model", FileBytes(props / "m000ch_auto7p.model"));
        scripts = std::make_unique<MemScriptAssets>(env, vq.queue());
        scripts->put(ImChatPropScript,
                     FileBytes(std::filesystem::path(ZAMTA_CONTENT_RESOURCES_DIR) / "experience" / "imautoprop.zs"));
        setup.environment = env;
        setup.eventQueue = vq.queue();
        setup.resourcesFileSystem = &resources;
        setup.localFileSystem = &local;
        setup.pilotDoid = Pilot;
        world = NewImChatLocalWorld();
    }
    ~ChatSceneWorld()
    {
        world->deleteMe();
        DeleteDefaultScriptFactory(env);
        env->setVariable(ScriptAssetManagerEnvName, nullptr);
        scripts.reset();
        henv->deleteMe();
        SetDefaultStore(previousStore);
    }
    // Starts the world; with avatars (the user's first), begins the scene and seats them. False
    // when it did not.
    bool start(int avatars, const std::u16string& skeleton = u"mt0")
    {
        if (!world->start(setup))
            return false;
        world->begin();
        if (avatars == 0)
            return true;
        world->beginScene();
        const std::u16string look = WholeLook(skeleton);
        for (int i = 0; i < avatars; ++i) {
            PoXmlDocument* document = NewXmlDocument(TBUF_HERE);
            PoTbufChain* chain = HostChainOfBytes(reinterpret_cast<const u8*>(look.data()), look.size() * 2);
            const bool placed = document->readFromTbufChain(chain) &&
                                world->placeAvatar(i == 0 ? Pilot : 4300 + 101 * static_cast<u64>(i), document->rootElement());
            document->release();
            if (!placed)
                return false;
        }
        for (int i = 0; i < 200 && !world->scene()->seated(); ++i)
            vq.advance(0.1);
        vq.advance(2.0);
        return world->scene()->seated();
    }
    void step() { vq.advance(world->simulation()->nextStepTime() - vq.clock.time()); }

    PixStore* previousStore = nullptr;
    VirtualQueue vq{1000.0};
    PhysEnvDouble physEnv;
    MemFileSystem resources;
    MemFileSystem local;
    PoxHashingEnvironment* henv = nullptr;
    PixEnvironment* env = nullptr;
    std::unique_ptr<MemScriptAssets> scripts;
    ImChatLocalWorldSetup setup;
    PixImChatLocalWorld* world = nullptr;
};

void BM_ChatWorldStep(benchmark::State& state)
{
    const int avatars = static_cast<int>(state.range(0));
    ChatSceneWorld scene;
    if (!scene.start(avatars)) {
        state.SkipWithError("the avatars were not seated");
        return;
    }
    auto* host = static_cast<HostMan*>(static_cast<PixHostMan*>(scene.world->simulation()->services()->hostMan()));
    state.counters["objects"] = static_cast<double>(host->diraCount());
    for (auto _ : state)
        scene.step();
}

// The chat view's size.
constexpr int ViewWidth = 400, ViewHeight = 300;

// The avatars' bare skeleton of 32 joints, drawn as lines from the hips: the head above, two
// hands and two feet, the others at the hips.
std::string BareSkeleton()
{
    std::vector<std::u16string> names;
    for (int j = 0; j < 32; ++j)
        names.push_back(u"bone" + std::u16string(1, char16_t(u'A' + j)));
    std::vector<const WChar*> joints;
    for (const std::u16string& n : names)
        joints.push_back(n.c_str());
    std::vector<Triple> at(32, Triple(0, 0, 0));
    std::vector<int> parents(32, 0);
    parents[0] = -1;
    at[1] = Triple(0, 0.8, 0);
    at[2] = Triple(-0.4, 0.3, 0);
    at[3] = Triple(0.4, 0.3, 0);
    at[4] = Triple(-0.15, -0.9, 0);
    at[5] = Triple(0.15, -0.9, 0);
    return SomWrittenJointModel(joints, at, parents);
}

void BM_ChatViewFrame(benchmark::State& state)
{
    RenReferenceRig gl;
    const std::string why = gl.open(ViewWidth, ViewHeight);
    if (!why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    {
        ChatSceneWorld scene;
        scene.setup.renderSystem = static_cast<PixRenderSystem*>(gl.system());
        scene.resources.putFile(u"/Resources/av/skeleton.skeleton", BareSkeleton());
        if (!scene.start(2, u"skeleton")) {
            state.SkipWithError("the avatars were not seated");
            return;
        }
        auto* viewer = static_cast<PixViewer*>(scene.env->variable(StringId(u"viewer")));
        PixViewerSetup* setup = ViewerSetupOf(viewer);
        if (setup == nullptr) {
            state.SkipWithError("the world has no viewer");
            return;
        }
        // Where the seated scene is in view, as the chat view's camera sees it.
        viewer->setViewOverride(true);
        viewer->setOverridePosition(Triple(1, 6000001.5, 5));
        PixRenderSystem* system = gl.system();
        for (auto _ : state) {
            if (!system->beginFrame())
                break;
            setup->sceneRenderer()->renderScene(system, 0.0);
            system->endFrame();
            RenGl.glFinish();
            system->present();
        }
    }
}

void BM_BareClear(benchmark::State& state)
{
    RenReferenceRig gl;
    const std::string why = gl.open(ViewWidth, ViewHeight);
    if (!why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    RenGl.glViewport(0, 0, ViewWidth, ViewHeight);
    for (auto _ : state) {
        RenGl.glClearColor(0.5f, 0.6f, 0.8f, 1.0f);
        RenGl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        RenGl.glFinish();
    }
}

}  // namespace

BENCHMARK(BM_ChatViewFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareClear)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChatWorldStep)->Arg(0)->Arg(2)->Arg(7)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
