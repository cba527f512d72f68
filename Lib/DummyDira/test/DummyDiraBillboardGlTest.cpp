// The dummies' billboards drawn on Mesa's llvmpipe through the render system: three people of both
// body types, each a camera-facing quad striped with its palette colours, compared with golden
// pictures cropped to each; other colours fail the goldens.
#include "DummyDira/AveAssetManager.h"
#include "DummyDira/DummyDiraManager.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Ren/PixRenderer.h"
#include "Tbuf/PiTbufBlock.h"
#include "Zamta/InterfaceStringId.h"

#include "GoldenImage.h"
#include "PeerSkip.h"
#include "RecordingDoidDiraMap.h"
#include "RenReferenceRig.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int W = 320;
constexpr int H = 240;
constexpr u32 Clear = 0x203040;

// Index 1 red, 2 green, 3 blue, 4 white, 5 yellow, 6 purple; the rest black.
struct Palette final : PixAveAssetManager
{
    AveAsset* requestAveAsset(const WChar*) override { return nullptr; }
    int nearestPaletteIndex(u32) override { return 0; }
    u32 paletteColor(int index) override
    {
        static const u32 colors[] = {0xFF000000, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFFFFFF00, 0xFF8000C0};
        return index >= 0 && index < 7 ? colors[index] : 0xFF000000;
    }
};

struct Focus final : PixSkeletonJointPlacement
{
    bool jointPlacement(int, Triple* p, FastOri* o) override
    {
        *p = Triple(0, 0, 0);
        *o = FastOri::identity();
        return true;
    }
};

struct TvpDoids final : PixVisTvpDoidMap
{
    u64 doidForTvpDoid(u16 value) override { return 2000 + value; }
};

struct Person
{
    u32 type;
    Triple position;
    std::vector<u32> colors;
};

struct Crop
{
    const char* name;
    int x, y, width, height;
};

std::vector<u8> Cut(const std::vector<u8>& window, const Crop& c)
{
    std::vector<u8> out;
    for (int y = c.y; y < c.y + c.height; ++y)
        out.insert(out.end(), window.begin() + (static_cast<long>(y) * W + c.x) * 4,
                   window.begin() + (static_cast<long>(y) * W + c.x + c.width) * 4);
    return out;
}

void Deliver(PixDobDupSink* sink, int dupType, const u8* data, unsigned n)
{
    PiTbufBlock* b = NewTbufBlock(n, __FILE__, __LINE__);
    std::memcpy(b->rwData(), data, n);
    b->setLength(n);
    DobDup dup;
    dup.dupType = dupType;
    dup.payload = b;
    sink->receiveDup(dup);
}

// The people as the dummy server sends them, base (0, 0, 0), drawn in one frame.
std::vector<u8> Draw(const std::vector<Person>& people, std::string* why)
{
    RenReferenceRig gl;
    *why = gl.open(W, H);
    if (!why->empty())
        return {};
    RenderSystem* system = gl.system();
    PixRenSceneContext* context = system->newDeferredRenderer();
    PoxHashingEnvironment* henv = NewHashingEnvironment();
    PixEnvironment* env = henv->environment();
    RecordingDoidDiraMap map;
    Palette palette;
    Focus focus;
    TvpDoids tvpDoids;
    VirtualClock clock;
    env->setVariable(StringId(DoidDiraMapEnvName), static_cast<PixDoidDiraMap*>(&map), true);
    env->setVariable(StringId(AveAssetManagerEnvName), static_cast<PixAveAssetManager*>(&palette), true);
    map.setFace(1, InterfaceStringIdFromTypeInfo(typeid(PixSkeletonJointPlacement)), &focus);

    DummyDiraManager* manager = NewDummyDiraManager();
    manager->setEnvironment(env);
    manager->setTimeClock(&clock);
    manager->setRenderSystem(system);
    manager->setRenderer(context->renderer());
    manager->setRunMode(RunModeOperating);
    manager->setLoginDoid(1);
    PixDobDupSink* sink = manager->dupSink(manager->registerTvpDoidMap(&tvpDoids));
    manager->typeData(0);

    DummyDiraDanim batch{};
    batch.code = DummyDiraPositionsCode;
    batch.posUpdate.numChunks = 1;
    batch.posUpdate.chunkArray[0].numUpdates = static_cast<u32>(people.size());
    for (size_t i = 0; i < people.size(); ++i) {
        DummyDiraDasp r{};
        r.code = DummyDiraDummiesCode;
        r.dummies.code = DummyDiraSlotCodeBase + static_cast<u32>(i);
        r.dummies.visual.tvpDoid = static_cast<u32>(10 + i);
        r.dummies.visual.visible = 1;
        r.dummies.visual.typeIndex = people[i].type;
        r.dummies.visual.numColors = static_cast<u32>(people[i].colors.size());
        std::copy(people[i].colors.begin(), people[i].colors.end(), r.dummies.visual.colors);
        u8 bytes[64];
        Deliver(sink, 1, bytes, DummyDiraDaspMarshal(r, bytes, sizeof bytes));
        const Triple& p = people[i].position;
        batch.posUpdate.chunkArray[0].updateArray[i] = {{p.x(), p.y(), p.z()}, 0, 0};
    }
    u8 bytes[256];
    Deliver(sink, 3, bytes, DummyDiraDanimMarshal(batch, bytes, sizeof bytes));

    std::vector<u8> picture;
    if (BeginRenReferenceFrame(system, context, Clear) != nullptr) {
        RenViewVolume volume;
        system->view()->getViewVolume(&volume);
        manager->render(Triple(0, 0, 0), FastOri::identity(), volume);
        context->endScene();
        system->endFrame();
        picture = gl.readWindow();
    }
    manager->setRunMode(RunModeFrozen);
    manager->deleteMe();
    henv->deleteMe();
    context->deleteMe();
    RenFlushReleasedBuffers();
    return picture;
}

const std::vector<Person> Scene = {
    {0, Triple(-2.0, 0.0, -8.0), {1, 2, 3}},
    {1, Triple(1.5, 0.5, -6.0), {4}},
    {0, Triple(6.5, -3.0, -14.0), {5, 6}},
};

const Crop Crops[] = {
    {"dummy-billboard-three-colours", 60, 60, 60, 110},
    {"dummy-billboard-one-colour", 200, 40, 70, 120},
    {"dummy-billboard-far", 270, 150, 40, 60},
};

TEST(DummyDiraBillboardGl, BillboardsShowEachPersonsColours)
{
    std::string why;
    const std::vector<u8> window = Draw(Scene, &why);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    ASSERT_EQ(window.size(), static_cast<size_t>(W * H * 4));
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(window, W, H, "/tmp/dummy-billboards.png");
    for (const Crop& c : Crops) {
        const std::string golden = CompareWithGolden(Cut(window, c), c.width, c.height, c.name);
        EXPECT_TRUE(golden.empty()) << c.name << ": " << golden;
    }
}

TEST(DummyDiraBillboardGl, OtherColoursOrPlacesFailTheGoldens)
{
    const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS");
    if (update != nullptr && std::string(update) == "1")
        GTEST_SKIP() << "rewriting goldens";
    // One colour swapped in each person, and the far one a unit to the left.
    std::vector<Person> swapped = Scene;
    swapped[0].colors = {1, 3, 2};
    swapped[1].colors = {5};
    swapped[2].position = Triple(5.5, -3.0, -14.0);
    std::string why;
    const std::vector<u8> window = Draw(swapped, &why);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    ASSERT_EQ(window.size(), static_cast<size_t>(W * H * 4));
    for (const Crop& c : Crops)
        EXPECT_FALSE(CompareWithGolden(Cut(window, c), c.width, c.height, c.name).empty()) << c.name;
}

}  // namespace
