// The sunlight renderer object on llvmpipe: the file read through the file system, its material
// made by the material factory with a DDS colour map, the sun element drawn where the sun stands
// and the flare elements only once enough of the sun is visible.
#include "TerrainRen/SunlightRenderer1.h"
#include "TerrainRen/AtmosphereRenderer.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Material/PixMaterialFactory.h"
#include "Ren/PixMaterial.h"
#include "HostApi/PiWobPresence.h"
#include "Roviv/RovivContact.h"
#include "World/PixWobPresenceDirectory.h"
#include "Zamta/InterfaceStringId.h"

#include "DdsTestImage.h"
#include "GoldenImage.h"
#include "MemFileSystem.h"
#include "PhysEnvDouble.h"
#include "RecordingWeatherRenderer.h"
#include "PeerSkip.h"
#include "RenReferenceRig.h"
#include "TerrainRenTestDb.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

constexpr int W = 64, H = 64;

u32 RgbAt(const std::vector<u8>& p, int x, int y)
{
    const u8* q = &p[(static_cast<size_t>(y) * W + x) * 4];
    return static_cast<u32>(q[0]) << 16 | static_cast<u32>(q[1]) << 8 | q[2];
}

// A white 16 x 16 map; a red sun element of half-size 0.2 at the sun and a green flare element of
// half-size 0.1 at the screen centre.
const char* kSunFile =
    "<sunlight><material><colormap>sun/white</colormap><lit>0</lit><twosided>1</twosided></material>"
    "<xslicenum>1</xslicenum><yslicenum>1</yslicenum>"
    "<element><size>0.2</size><slice>0</slice><position>1</position><color>#FF0000</color><sun>1</sun></element>"
    "<element><size>0.1</size><slice>0</slice><position>0</position><color>#00FF00</color><sun>0</sun></element>"
    "</sunlight>";

// A ball placed in the world that answers segment tests, and a directory that hands out every
// ball for any line.
class Ball final : public PiWobPresence, public PixRovivTargetTester
{
public:
    Ball(const Triple& at, double radius) : at_(at), radius_(radius) {}
    bool offersTarget = true;
    int asked = 0;

    void* presenceQueryInterface(const StringId& name, s32 index) override
    {
        if (offersTarget && index == 0 && name == InterfaceStringIdFromTypeInfo(typeid(PixRovivTargetTester)))
            return static_cast<PixRovivTargetTester*>(this);
        return nullptr;
    }
    Triple presencePosition() override { return at_; }
    void moveTo(const Triple& at) { at_ = at; }
    const void* targetTesterObject() override { return this; }
    u64 targetValue() override { return 0; }
    u32 collisionClass() override { return 4; }
    // The segment passes within the ball's radius plus the tolerance of its centre.
    bool segmentHit(const Triple& start, const Triple& end, double radius, double, double, RovivHitRecord*,
                    int) override
    {
        ++asked;
        Triple d, toCentre;
        d.setToDifference(end, start);
        toCentre.setToDifference(at_, start);
        const double along = std::clamp(Triple::dotProduct(toCentre, d) / Triple::dotProduct(d, d), 0.0, 1.0);
        Triple nearest = start;
        nearest.addScaled(d, along);
        return Triple::distance(nearest, at_) <= radius_ + radius;
    }
    int sphereHit(const Triple&, const Triple&, double, RovivHitRecord*, int) override { return 0; }
    bool hitAtStep(const Triple&, const Triple&, double, s64, RovivHitRecord*) override { return false; }

private:
    Triple at_;
    double radius_;
};

class BallDirectory final : public PixWobPresenceDirectory
{
public:
    std::vector<Ball*> balls;
    Triple from{1e9, 0, 0}, to{1e9, 0, 0};

    bool addDirectoryUser(PixWobPresenceDirectoryUser*) override { return false; }
    void removeDirectoryUser(PixWobPresenceDirectoryUser*) override {}
    WobPresenceNode* addPresence(PiWobPresence*) override { return nullptr; }
    void updatePresence(WobPresenceNode*, const Triple&, double) override {}
    void removePresence(WobPresenceNode*) override {}
    PixWobPresenceIterator* presencesInSphere(const Triple&, double) override { return nullptr; }
    PixWobPresenceIterator* presencesOnLine(const Triple& a, const Triple& b) override
    {
        from = a;
        to = b;
        auto* it = new Iterator;
        it->list.assign(balls.begin(), balls.end());
        return it;
    }
    void setNodeWatcher(WobPresenceNode*, PixWobPresenceNodeWatcher*) override {}
    void clearNodeWatcher(WobPresenceNode*, PixWobPresenceNodeWatcher*) override {}

private:
    struct Iterator final : PixWobPresenceIterator
    {
        std::vector<Ball*> list;
        size_t next = 0;
        PiWobPresence* nextPresence() override { return next < list.size() ? list[next++] : nullptr; }
        PiWobPresence* nextPresenceWithPosition(Triple*, double*) override { return nextPresence(); }
        void releaseIterator() override { delete this; }
    };
};

// The rig, an environment with the vertex-buffer factory, a file system holding the sunlight file
// and a white 16 x 16 DXT1 map, and a material factory over them.
class SunlightGlFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string why = gl.open(W, H);
        if (!why.empty())
            ZAMTA_SKIP_WITHOUT_PEER(why);
        system = gl.system();
        scene = system->newImmediateRenderer();
        store = NewHashingEnvironment();
        env = store->environment();
        env->setVariable(GetStringId(u"renVbufFactory"), system->vbufFactory());
        const std::string white = {'\xFF', '\xFF', '\xFF', '\xFF', 0, 0, 0, 0};
        fs.putFile(u"/Resources/sun/white.dds", DdsTestImage(16, 16, "DXT1", 1, white));
        textures = std::make_unique<TerrainTestTextures>(system->textureFactory());
        materials = NewImpMaterialFactory1();
        materials->setRootPath(u"Resources/");
        materials->setEventQueue(vq.queue());
        materials->setTexAssetManager(textures->manager());
        materials->setRenTextureFactory(system->textureFactory());
        materials->setFileSystem(&fs);
        materials->start();
        SetMaterialFactory(materials, env);
    }

    void TearDown() override
    {
        if (system == nullptr)
            return;
        sun.setRunMode(RunModeFrozen);
        SetMaterialFactory(nullptr, env);
        materials->factory()->destroy();
        textures.reset();
        scene->deleteMe();
        store->deleteMe();
        RenFlushReleasedBuffers();
    }

    // Starts the renderer on the file and steps the queue until its geometry and material are ready.
    void load(const char* xml)
    {
        fs.putFile(u"/sun.xml", xml);
        sun.setEnvironment(env);
        sun.setFileSystem(&fs);
        sun.setFileName(GetStringId(u"/sun.xml"));
        sun.setRunMode(RunModeOperating);
        for (int i = 0; i < 20 && !(sun.built() && sun.material() != nullptr && sun.material()->isLoaded()); ++i) {
            vq.advance(0.5);
            materials->step();
        }
    }

    // One frame cleared to black with what draw puts in it; empty when the frame could not begin.
    std::vector<u8> picture(const std::function<void(PixRenderer*)>& draw)
    {
        PixRenderer* r = BeginRenReferenceFrame(system, scene, 0x000000);
        if (r == nullptr)
            return {};
        draw(r);
        scene->endScene();
        system->endFrame();
        std::vector<u8> out = gl.readWindow();
        system->present();
        return out;
    }

    // The sun elements, the flare elements or both.
    std::vector<u8> frame(bool sunElements, bool flares)
    {
        return picture([&](PixRenderer* r) {
            if (sunElements)
                sun.drawSunElements(r);
            if (flares)
                sun.drawFlareElements(r);
        });
    }

    RenReferenceRig gl;
    RenderSystem* system = nullptr;
    PixRenSceneContext* scene = nullptr;
    PoxHashingEnvironment* store = nullptr;
    PixEnvironment* env = nullptr;
    MemFileSystem fs;
    std::unique_ptr<TerrainTestTextures> textures;
    VirtualQueue vq;
    PoxMaterialFactory* materials = nullptr;
    SunlightRenderer1 sun;
};

using SunlightRenderer1Gl = SunlightGlFixture;

TEST_F(SunlightRenderer1Gl, TheSunIsDrawnWhereItStandsAndTheFlareOnceVisible)
{
    load(kSunFile);
    ASSERT_TRUE(sun.built());
    ASSERT_NE(sun.material(), nullptr);
    ASSERT_TRUE(sun.material()->isLoaded());

    // The light travels along +z: the sun straight ahead of the camera looking down -z.
    sun.setSunDirection(0, 0, 1);
    SunlightViewInput view;
    view.eye = Triple(0, 0, 0);
    view.fovDegrees = 60;
    view.nearDistance = 1;
    sun.update(view);
    float x = 1, y = 1;
    EXPECT_TRUE(sun.screenPosition(&x, &y));
    EXPECT_FLOAT_EQ(x, 0);
    EXPECT_FLOAT_EQ(y, 0);
    EXPECT_FLOAT_EQ(sun.tracker().visibility(), 0.1f);

    const std::vector<u8> sunFrame = frame(true, false);
    ASSERT_EQ(sunFrame.size(), size_t(W * H * 4));
    EXPECT_EQ(RgbAt(sunFrame, W / 2, H / 2), 0xFF0000u);
    EXPECT_EQ(RgbAt(sunFrame, 1, 1), 0x000000u);
    // The flare shows once the visibility reaches 0.03 and more: 0.1 after one update.
    const std::vector<u8> flareFrame = frame(false, true);
    ASSERT_EQ(flareFrame.size(), size_t(W * H * 4));
    EXPECT_NE(RgbAt(flareFrame, W / 2, H / 2), 0x000000u);
    EXPECT_EQ((RgbAt(flareFrame, W / 2, H / 2) >> 16) & 0xFF, 0u);  // green only
    EXPECT_EQ(RgbAt(flareFrame, 1, 1), 0x000000u);

    // The sun behind the camera: off screen, nothing drawn, the visibility eases down.
    sun.setSunDirection(0, 0, -1);
    sun.update(view);
    EXPECT_FALSE(sun.screenPosition(&x, &y));
    EXPECT_FLOAT_EQ(sun.tracker().visibility(), 0.0f);
    const std::vector<u8> behind = frame(true, true);
    ASSERT_EQ(behind.size(), size_t(W * H * 4));
    EXPECT_EQ(RgbAt(behind, W / 2, H / 2), 0x000000u);

    sun.setRunMode(RunModeFrozen);
    EXPECT_FALSE(sun.built());
}

// Additive squares: a red sun element of half-size 0.2 at the sun, a green flare element of
// half-size 0.1 halfway to the opposite side of the screen centre, flare opacity 0.4.
const char* kOffCentreFile =
    "<sunlight><material><colormap>sun/white</colormap><lit>0</lit><twosided>1</twosided>"
    "<drawmode>5</drawmode></material><opacity>0.4</opacity>"
    "<xslicenum>1</xslicenum><yslicenum>1</yslicenum>"
    "<element><size>0.2</size><slice>0</slice><position>1</position><color>#FF0000</color><sun>1</sun></element>"
    "<element><size>0.1</size><slice>0</slice><position>-0.5</position><color>#00FF00</color><sun>0</sun></element>"
    "</sunlight>";

// The first and last pixel centres, along one axis of 64 pixels spanning -1 to 1, inside [lo, hi].
std::pair<int, int> PixelSpan(double lo, double hi)
{
    int first = -1, last = -1;
    for (int i = 0; i < W; ++i) {
        const double centre = -1 + (2 * i + 1) / double(W);
        if (centre >= lo && centre <= hi) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    return {first, last};
}

TEST_F(SunlightRenderer1Gl, TheSquaresLieOnTheLineThroughTheSunWithTheFlareFadedByItsOpacity)
{
    load(kOffCentreFile);
    ASSERT_TRUE(sun.built());
    ASSERT_TRUE(sun.material() != nullptr && sun.material()->isLoaded());

    // The sun at screen (0.5, 0.25): towards it (0.5 t, 0.25 t, -1) in camera space, t = tan 30.
    const double t = std::tan(30.0 * 3.14159265358979323846 / 180.0);
    sun.setSunDirection(-0.5 * t, -0.25 * t, 1);
    SunlightViewInput view;
    view.fovDegrees = 60;
    view.nearDistance = 1;
    for (int i = 0; i < 3; ++i)
        sun.update(view);
    float x = 0, y = 0;
    ASSERT_TRUE(sun.screenPosition(&x, &y));
    EXPECT_NEAR(x, 0.5, 1e-5);
    EXPECT_NEAR(y, 0.25, 1e-5);
    // Visibility 0.3: the flare at alpha trunc(0.4 x 0.3 x 255) = 30.
    const std::vector<u8> dim = frame(true, true);
    for (int i = 0; i < 7; ++i)
        sun.update(view);
    EXPECT_FLOAT_EQ(sun.tracker().visibility(), 1.0f);
    const std::vector<u8> full = frame(true, true);
    ASSERT_EQ(full.size(), size_t(W * H * 4));
    ASSERT_EQ(dim.size(), full.size());

    // Sun square: x in [0.3, 0.7], y in [0.05, 0.45] (rows counted from the top).
    const auto [sunLeft, sunRight] = PixelSpan(0.3, 0.7);
    const auto [sunTop, sunBottom] = PixelSpan(-0.45, -0.05);
    const int sunRow = (sunTop + sunBottom) / 2, sunColumn = (sunLeft + sunRight) / 2;
    EXPECT_EQ(RgbAt(full, sunColumn, sunRow), 0xFF0000u);
    for (int c : {sunLeft, sunRight})
        EXPECT_EQ(RgbAt(full, c, sunRow), 0xFF0000u) << c;
    for (int c : {sunLeft - 1, sunRight + 1})
        EXPECT_EQ(RgbAt(full, c, sunRow), 0x000000u) << c;
    for (int r : {sunTop, sunBottom})
        EXPECT_EQ(RgbAt(full, sunColumn, r), 0xFF0000u) << r;
    for (int r : {sunTop - 1, sunBottom + 1})
        EXPECT_EQ(RgbAt(full, sunColumn, r), 0x000000u) << r;

    // Flare square at -0.5 x (0.5, 0.25): x in [-0.35, -0.15], y in [-0.225, -0.025], green at
    // alpha trunc(0.4 x 255) = 102 added to black.
    const auto [flareLeft, flareRight] = PixelSpan(-0.35, -0.15);
    const auto [flareTop, flareBottom] = PixelSpan(0.025, 0.225);
    const int flareRow = (flareTop + flareBottom) / 2, flareColumn = (flareLeft + flareRight) / 2;
    for (int c : {flareLeft, flareColumn, flareRight}) {
        const u32 rgb = RgbAt(full, c, flareRow);
        EXPECT_EQ(rgb & 0xFF00FF, 0u) << c;
        EXPECT_NEAR(int(rgb >> 8 & 0xFF), 102, 1) << c;
    }
    for (int c : {flareLeft - 1, flareRight + 1})
        EXPECT_EQ(RgbAt(full, c, flareRow), 0x000000u) << c;
    for (int r : {flareTop - 1, flareBottom + 1})
        EXPECT_EQ(RgbAt(full, flareColumn, r), 0x000000u) << r;
    EXPECT_NEAR(int(RgbAt(dim, flareColumn, flareRow) >> 8 & 0xFF), 30, 1);
    EXPECT_EQ(RgbAt(dim, sunColumn, sunRow), 0xFF0000u);

    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(full, W, H, "/tmp/sunlight-flare.png");
    const std::string golden = CompareWithGolden(full, W, H, "sunlight-flare");
    EXPECT_TRUE(golden.empty()) << golden;
    // The dimmer flare of a lower visibility does not pass for it.
    if (!std::getenv("ZAMTA_UPDATE_GOLDENS"))
        EXPECT_FALSE(CompareWithGolden(dim, W, H, "sunlight-flare").empty());
}

TEST_F(SunlightRenderer1Gl, AnObjectInFrontOfTheSunFadesTheFlareOutByATenthPerUpdate)
{
    BallDirectory directory;
    SetWobPresenceDirectory(env, &directory);
    load(kSunFile);
    ASSERT_TRUE(sun.built());
    ASSERT_TRUE(sun.material() != nullptr && sun.material()->isLoaded());

    // The sun straight ahead of the camera looking down -z.
    sun.setSunDirection(0, 0, 1);
    SunlightViewInput view;
    view.eye = Triple(0, 0, 0);
    view.fovDegrees = 60;
    view.nearDistance = 1;
    for (int i = 0; i < 10; ++i)
        sun.update(view);
    EXPECT_FLOAT_EQ(sun.tracker().visibility(), 1.0f);
    // The directory is asked about the segment from the camera 1,000 towards the sun.
    EXPECT_NEAR(Triple::distance(directory.from, Triple(0, 0, 0)), 0, 1e-9);
    EXPECT_NEAR(Triple::distance(directory.to, Triple(0, 0, -1000)), 0, 1e-9);

    auto centre = [&](bool sunElements, bool flares) {
        const std::vector<u8> picture = frame(sunElements, flares);
        return picture.size() == size_t(W * H * 4) ? RgbAt(picture, W / 2, H / 2) : 0xFFFFFFFFu;
    };
    // A ball of radius 2 at 500 along the line hides the sun: a tenth less per update.
    Ball ball(Triple(0, 1.5, -500), 2);
    directory.balls.push_back(&ball);
    for (int i = 0; i < 9; ++i)
        sun.update(view);
    EXPECT_NEAR(sun.tracker().visibility(), 0.1f, 1e-5);
    EXPECT_EQ(centre(false, true) & 0xFF00FF, 0u);
    EXPECT_NE(centre(false, true), 0u);  // still drawn at 0.1
    const std::vector<u8> fading = frame(true, true);
    sun.update(view);
    EXPECT_NEAR(sun.tracker().visibility(), 0.0f, 1e-5);
    EXPECT_EQ(centre(false, true), 0x000000u);
    // The sun elements are drawn whatever hides the sun.
    EXPECT_EQ(centre(true, false), 0xFF0000u);
    const std::vector<u8> occluded = frame(true, true);
    ASSERT_EQ(occluded.size(), size_t(W * H * 4));
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(occluded, W, H, "/tmp/sunlight-occluded.png");
    const std::string golden = CompareWithGolden(occluded, W, H, "sunlight-occluded");
    EXPECT_TRUE(golden.empty()) << golden;
    // The last flare drawn before the sun was hidden does not pass for it.
    if (!std::getenv("ZAMTA_UPDATE_GOLDENS"))
        EXPECT_FALSE(CompareWithGolden(fading, W, H, "sunlight-occluded").empty());

    // Moved 2.02 off the line (beyond radius and tolerance 0.01): the sun is back.
    ball.moveTo(Triple(0, 2.02, -500));
    sun.update(view);
    EXPECT_NEAR(sun.tracker().visibility(), 0.1f, 1e-5);
    // Within the tolerance it hides again.
    ball.moveTo(Triple(0, 2.005, -500));
    sun.update(view);
    EXPECT_NEAR(sun.tracker().visibility(), 0.0f, 1e-5);
    // An object without a target tester hides nothing.
    ball.offersTarget = false;
    const int asked = ball.asked;
    sun.update(view);
    EXPECT_NEAR(sun.tracker().visibility(), 0.1f, 1e-5);
    EXPECT_EQ(ball.asked, asked);
    SetWobPresenceDirectory(env, nullptr);
    sun.setRunMode(RunModeFrozen);
}

TEST_F(SunlightRenderer1Gl, TheAtmospheresSkyFrameDrawsTheSunUnlessTheWeatherHidesDecorations)
{
    fs.putFile(u"/sun.xml", kSunFile);
    env->setVariable(FileSystemResourcesEnvName, &fs);
    PhysEnvDouble physEnv;
    physEnv.sunlight = GetStringId(u"/sun.xml");
    physEnv.sunPos = Triple(0, 0, -1);  // the light travels along +z: the sun straight ahead
    env->setVariable(GetStringId(PhysEnvEnvName), &physEnv);
    RecordingWeatherRenderer weather;
    SetWeatherRenderer(env, &weather);
    AtmosphereRenderer atmosphere;
    atmosphere.setEnvironment(env);
    atmosphere.setView(system->view());
    atmosphere.setRenderer(scene);
    atmosphere.setRunMode(RunModeOperating);
    ASSERT_NE(atmosphere.sunlight(), nullptr);
    for (int i = 0; i < 20 && !(atmosphere.sunlight()->built() && atmosphere.sunlight()->material() != nullptr &&
                                atmosphere.sunlight()->material()->isLoaded());
         ++i) {
        vq.advance(0.5);
        materials->step();
    }
    ASSERT_TRUE(atmosphere.sunlight()->built());
    atmosphere.sunLight();  // the light record the sun direction comes from
    SunlightViewInput view;
    view.fovDegrees = 60;
    atmosphere.setSunlightView(view);
    atmosphere.setViewState(Triple(0, 0, 6001000));  // 1,000 above the sphere: in the atmosphere

    auto sky = [&] { return picture([&](PixRenderer*) { atmosphere.drawSky(); }); };
    const std::vector<u8> shown = sky();
    ASSERT_EQ(shown.size(), size_t(W * H * 4));
    EXPECT_EQ(RgbAt(shown, W / 2, H / 2), 0xFF0000u);
    EXPECT_EQ(RgbAt(shown, 1, 1), 0xB0C0FFu);  // the sky's clear colour without a dome
    weather.hide = true;
    const std::vector<u8> hidden = sky();
    ASSERT_EQ(hidden.size(), size_t(W * H * 4));
    EXPECT_EQ(RgbAt(hidden, W / 2, H / 2), 0xB0C0FFu);

    atmosphere.setRunMode(RunModeFrozen);
    SetWeatherRenderer(env, nullptr);
    env->setVariable(GetStringId(PhysEnvEnvName), nullptr);
    env->setVariable(FileSystemResourcesEnvName, nullptr);
}

} // namespace
