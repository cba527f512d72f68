// An avatar drawn on Mesa's llvmpipe once its skeleton and skin have loaded through the real model
// loader, configuration manager, skute factory and skin helper: its five garments in the feature
// colours of its skin header at the bind pose, against a golden; an ignored avatar drawn as its
// bare skeleton, against another; the same picture drawn by the viewer through the avatar's
// viewable at its place; an avatar hidden for one step draws nothing for two frames. The pilot's
// avatar standing and walking on a floor, its skin drawn in its brain's pose: standing at the
// height its skeleton gives, its feet on the floor, its legs apart while it walks.
#include "Av3/Avatar3.h"
#include "Av3/Avatar3Looks.h"
#include "Av3/Av3Brain.h"
#include "Av3/Av3Skeleton.h"
#include "Av3/AvatarUi1.h"
#include "Av3/PixAv3AnimatableSkeleton.h"
#include "Av3/PixAv3Gaze.h"

#include "Acc/AccAvatarTracker1.h"

#include "Av3PoseRig.h"
#include "Av3TestClips.h"
#include "Avatar3LoadRig.h"
#include "Av3WalkingWorld.h"
#include "DirectDoidDiraMap.h"
#include "GoldenImage.h"
#include "PeerSkip.h"
#include "RecordingRenderer.h"
#include "RecordingSom.h"
#include "RenReferenceRig.h"
#include "RovivTestTesters.h"
#include "SkuteTestFigureScene.h"
#include "VirtualQueue.h"

#include "Material/PixMaterialFactory.h"
#include "Ren/PixRenderer.h"
#include "Ren/RenVbuf.h"
#include "Rnd/LxRandom.h"
#include "Zamta/InterfaceStringId.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "Emotion/EmotionEngine.h"
#include "Emotion/test/EmotionFileWriter.h"
#include "Emotion/test/EmotionTestDoubles.h"
#include "Animation/AnimationAssetManager.h"
#include "Som/test/SomBlockOnlyRenderable.h"
#include "Skute/ImpSkuteAggregateSkin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int W = 160;
constexpr int H = 120;
// The part of the window the avatar covers.
constexpr int CropX = 40, CropY = 4, CropW = 80, CropH = 112;
constexpr u32 Background = 0x203040;

// A garment: a flat quad facing +z from (x0, y0) to (x1, y1) at depth z, in the feature-colour
// material "fc_part<skin>".
std::string Garment(int skin, double x0, double y0, double x1, double y1, double z)
{
    const std::string material = "fc_part" + std::to_string(skin);
    SkuteTestFile f = SkuteTestFigureQuad(std::u16string(material.begin(), material.end()).c_str(), x0, y0, x1, y1);
    // Coordinates up to 2 (the file's scale exponent 33).
    f.scale = 33;
    for (SkuteTestTriple& p : f.lods[0].vertexBuffer.positions)
        p.z = z;
    f.lods[0].vertexBuffer.weightBlocks = {{std::vector<double>(4, 1.0), std::vector<u32>(4, 0)}};
    const std::vector<u8> bytes = SkuteTestWriter::write(f);
    return std::string(bytes.begin(), bytes.end());
}

// Eight components drawn rigidly on a joint (the root unless `joints` names another).
std::string DrawnConfig(const std::vector<int>& joints = {})
{
    return Avatar3FeatureColourSkinConfig("Null", joints);
}

class Avatar3DrawGlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string why = figure.open(W, H, Triple(0, 0.2, 0));
        if (!why.empty())
            ZAMTA_SKIP_WITHOUT_PEER(why);
        system = figure.system;
        scene = figure.scene;
        rig = std::make_unique<Avatar3LoadRig>();
        PixEnvironment* env = rig->env;
        MemFileSystem& fs = rig->models.files;
        // The scene's texture and material services of the GL device replace the recording ones.
        env->setVariable(GetStringId(u"contentTexAssetManager"), figure.tex->manager());
        env->setVariable(MaterialFactoryEnvName, figure.materials->factory());
        rig->skutes->deleteMe();
        rig->skutes = NewImpSkuteAggregateSkinFactory(&fs, system->vbufFactory(), env);

        fs.putFile(u"/Resources/av/ft0.agsc", DrawnConfig());
        const Avatar3DefaultClothing& ft0 = Avatar3DefaultClothingFor(u"ft0", 0);
        // In the skeleton's bind pose: feet at 0, the root joint at 1.
        const std::string garments[5] = {Garment(0, -0.12, 1.55, 0.12, 1.85, 0.00),
                                         Garment(1, -0.15, 1.78, 0.15, 1.95, 0.02),
                                         Garment(2, -0.25, 1.00, 0.25, 1.55, 0.00),
                                         Garment(3, -0.20, 0.15, 0.20, 1.02, 0.01),
                                         Garment(4, -0.24, 0.00, 0.24, 0.15, 0.02)};
        for (int s = 0; s < 5; ++s)
            fs.putFile(u"/Resources/av/ft0/" + std::u16string(Avatar3AssetNames::SkinFolder(s)) + u"/" +
                           ft0.skute[0][s] + u".skute",
                       garments[s]);
    }
    void TearDown() override
    {
        if (rig) {
            delete rig->avatar;
            rig->avatar = nullptr;
            rig->env->setVariable(MaterialFactoryEnvName, nullptr);
            rig.reset();
        }
    }

    // A shown avatar of skeleton "ft0" with every skin member received, stepped until loaded.
    bool loadedAvatar()
    {
        rig->makeAvatar(true);
        return loadLooks();
    }
    // Every skin member and a header of skeleton "ft0" handed to the avatar, stepped until loaded.
    virtual void stepOnce() { rig->step(); }
    bool loadLooks()
    {
        for (u32 s = 0; s < 8; ++s) {
            Avatar3Dasp r{};
            r.code = 51 + s;
            r.skin.numTextureNames = 1;
            EXPECT_TRUE(Avatar3LoadRigFeed(rig->avatar, r));
        }
        Avatar3Dasp h{};
        h.code = 50;
        h.skinHeader.skeletonName.filename = StringIdToStringIdLeaky(GetStringId(u"ft0"));
        EXPECT_TRUE(Avatar3LoadRigFeed(rig->avatar, h));
        for (int i = 0; i < 40 && !rig->avatar->everythingLoaded(); ++i) {
            stepOnce();
            figure.materials->step();
        }
        return rig->avatar->everythingLoaded();
    }

    // One frame, the camera at the origin looking down -z, the avatar's feet 4 in front of it.
    std::vector<u8> frame(u32 number, bool* drew)
    {
        PixRenderer* r = BeginRenReferenceFrame(system, scene, Background);
        EXPECT_NE(r, nullptr);
        if (r == nullptr)
            return {};
        *drew = rig->avatar->drawBody(r, Triple(0, -1.0, -4), FastOri::identity(), number, 4.0);
        scene->endScene();
        system->endFrame();
        return CropRgba(figure.gl.readWindow(), W, H, CropX, CropY, CropW, CropH);
    }
    static void save(const std::vector<u8>& rgba, const char* name)
    {
        if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
            SavePng(rgba, CropW, CropH, std::string("/tmp/") + name + ".png");
    }
    static const u8* At(const std::vector<u8>& rgba, int x, int y)
    {
        return &rgba[(static_cast<size_t>(y) * CropW + x) * 4];
    }

    SkuteTestFigureScene figure;
    RenderSystem* system = nullptr;
    PixRenSceneContext* scene = nullptr;
    std::unique_ptr<Avatar3LoadRig> rig;
};

TEST_F(Avatar3DrawGlTest, TheLoadedSkinAndTheBareSkeletonMatchTheirGoldens)
{
    ASSERT_TRUE(loadedAvatar());
    ASSERT_NE(rig->avatar->aggregateSkin(), nullptr);
    bool drew = false;
    const std::vector<u8> dressed = frame(1, &drew);
    ASSERT_FALSE(dressed.empty());
    EXPECT_TRUE(drew);
    save(dressed, "av3-avatar-dressed");
    // Each garment in its skeleton's default feature colour (the header named none), lit by the
    // scene's sun facing it: ambient 0x40 plus diffuse 0xC0 times cos, the sun from
    // (-0.5, -0.3, -1) on a normal of +z (Python: 64 / 255 + 192 / 255 / sqrt(1.34) = 0.90143);
    // hair 10, head 0, upper body 5, lower body 3, shoes 13.
    constexpr double Lit = 0.90143;
    struct Spot
    {
        int x, y;
        u32 color;
    };
    for (const Spot& spot : {Spot{40, 25, 0x802a10}, Spot{40, 32, 0xb1825e}, Spot{40, 46, 0x00ff88},
                             Spot{40, 70, 0xa86264}, Spot{40, 88, 0xd7d4c1}}) {
        const u8* got = At(dressed, spot.x, spot.y);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(got[c], Lit * ((spot.color >> (16 - 8 * c)) & 0xFF), 2.0) << spot.x << "," << spot.y;
    }
    std::string failure = CompareWithGolden(dressed, CropW, CropH, "av3-avatar-dressed");
    EXPECT_TRUE(failure.empty()) << failure;

    rig->avatar->setAvatarIsBeingIgnore(true);
    const std::vector<u8> bare = frame(2, &drew);
    EXPECT_TRUE(drew);
    save(bare, "av3-avatar-bare");
    failure = CompareWithGolden(bare, CropW, CropH, "av3-avatar-bare");
    EXPECT_TRUE(failure.empty()) << failure;
    // Each picture fails the other's golden.
    if (const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS"); !update || std::string(update) != "1") {
        EXPECT_FALSE(CompareWithGolden(bare, CropW, CropH, "av3-avatar-dressed").empty());
        EXPECT_FALSE(CompareWithGolden(dressed, CropW, CropH, "av3-avatar-bare").empty());
    }
}

TEST_F(Avatar3DrawGlTest, TheViewerDrawsTheAvatarThroughItsViewableAtItsPlace)
{
    // The viewer's kind of scene: deferred.
    PixRenSceneContext* deferred = system->newDeferredRenderer();
    rig->viewer.scene = deferred;
    ASSERT_TRUE(loadedAvatar());
    const s64 p = static_cast<s64>(rig->avatar->physicsStep());
    ASSERT_NE(p, 0);
    Triple position, velocity;
    ASSERT_TRUE(rig->avatar->bodyAt(p, &position, &velocity));
    // The pilot's own avatar (never hidden for a camera inside it), seen from outside.
    const u64 local = 0x0100007Full | (7777ull << 32);
    rig->env->setIntegerVariable(GetStringId(u"localHostAddr"), local);
    rig->avatar->setPilotMode(local, nullptr);
    ASSERT_EQ(rig->avatar->pilotMode(), 2);
    PixRenderer* r = BeginRenReferenceFrame(system, deferred, Background);
    ASSERT_NE(r, nullptr);
    // The scene's origin moves the avatar's place to 4 in front of the camera, feet 1 below it.
    Triple offset(0, -1.0, -4);
    offset.subtract(position);
    deferred->setOriginOffset(offset);
    u8 visible = 1;
    rig->avatar->viewable()->prerender(Triple(0, 0, 0));
    rig->avatar->viewable()->render(&visible);
    deferred->endScene();
    system->endFrame();
    const std::vector<u8> drawn = CropRgba(figure.gl.readWindow(), W, H, CropX, CropY, CropW, CropH);
    save(drawn, "av3-avatar-viewable");
    // The same picture as the body drawn at that place directly.
    const std::string failure = CompareWithGolden(drawn, CropW, CropH, "av3-avatar-dressed");
    EXPECT_TRUE(failure.empty()) << failure;
    // The body is there: the upper body's green at the middle.
    const u8* shirt = At(drawn, 40, 46);
    EXPECT_LT(shirt[0], 40);
    EXPECT_GT(shirt[1], 200);
    delete rig->avatar;
    rig->avatar = nullptr;
    deferred->deleteMe();
}

TEST_F(Avatar3DrawGlTest, AHiddenAvatarDrawsNothingForTwoFrames)
{
    ASSERT_TRUE(loadedAvatar());
    bool drew = true;
    rig->avatar->hideForOneStep();
    const std::vector<u8> first = frame(1, &drew);
    EXPECT_FALSE(drew);
    frame(2, &drew);
    EXPECT_FALSE(drew);
    const std::vector<u8> third = frame(3, &drew);
    EXPECT_TRUE(drew);
    ASSERT_FALSE(first.empty());
    // Nothing but the background in the hidden frame, the avatar in the third.
    const u8* middle = At(first, CropW / 2, CropH / 2);
    EXPECT_EQ((middle[0] << 16) | (middle[1] << 8) | middle[2], static_cast<int>(Background));
    const u8* shown = At(third, CropW / 2, CropH / 2);
    EXPECT_NE((shown[0] << 16) | (shown[1] << 8) | shown[2], static_cast<int>(Background));
}

// The pilot's avatar on a floor at height 0, over a skeleton whose root joint is its origin (the
// test joints with the root moved down to the hips' height): the legs reach 1.0 below it. Dressed
// as the figure above lowered by 1, the lower-body garment on the hip of legs 1-4 and the shoes'
// garment (in the shoes' colour) on the hip of legs 5-8, so each leg's garment follows its hip.
class Avatar3WalkingDrawGlTest : public Avatar3DrawGlTest, protected Av3WalkingWorld
{
protected:
    static constexpr u64 Local = 0x0100007Full | (7777ull << 32);
    static constexpr u32 WalkFrames = 30;
    // The legs swing sideways about their hips this far either way.
    static constexpr double Swing = 20.0;

    void SetUp() override
    {
        Avatar3DrawGlTest::SetUp();
        if (IsSkipped() || rig == nullptr)
            return;
        MemFileSystem& fs = rig->models.files;
        fs.putFile(u"/Resources/av/ft0.skeleton", Avatar3TestSkeletonModel(Av3WalkingSkeletonJoints()));
        fs.putFile(u"/Resources/av/ft0.agsc", DrawnConfig({headJoint(), headJoint(), 0, 1, 5}));
        const Avatar3DefaultClothing& ft0 = Avatar3DefaultClothingFor(u"ft0", 0);
        const std::string garments[5] = {Garment(0, -0.12, 0.55, 0.12, 0.85, 0.00),
                                         Garment(1, -0.15, 0.78, 0.15, 0.95, 0.02),
                                         Garment(2, -0.25, 0.00, 0.25, 0.55, 0.00),
                                         Garment(3, 0.02, -1.00, 0.18, 0.02, 0.01),
                                         Garment(4, -0.18, -1.00, -0.02, 0.02, 0.01)};
        for (int s = 0; s < 5; ++s)
            fs.putFile(u"/Resources/av/ft0/" + std::u16string(Avatar3AssetNames::SkinFolder(s)) + u"/" +
                           ft0.skute[0][s] + u".skute",
                       garments[s]);
        layFloor(rig->env, rig->clock, Local);
    }
    // The joint the head and hair garments are rigid on.
    virtual int headJoint() const { return 0; }
    void TearDown() override
    {
        if (rig && rig->avatar != nullptr)
            rig->avatar->brain()->gait().table().clear();
        endEngine();
        Avatar3DrawGlTest::TearDown();
        if (rig)
            SetWobPresenceDirectory(rig->env, nullptr);
    }

    // The pilot's avatar placed standing at the origin, loaded, its brain given a standing clip
    // and a walk that swings the legs apart and together twice a stride.
    bool standingAvatar()
    {
        SetViewer(rig->env, &rig->viewer);
        rig->avatar =
            makePilot(rig->env, Avatar3LoadRig::Doid, Local, rig->clock.currentStepNumber, Triple(0, 1.02, 0));
        if (!loadLooks())
            return false;
        makeClips(WalkFrames, Swing, Triple(0, 0, 1));
        giveWalk(rig->avatar, rig->env);
        LxRandom::resetRandom12();
        return true;
    }
    void stepOnce() override
    {
        rig->clock.advance();
        rig->step();
    }
    void steps(int n)
    {
        for (int i = 0; i < n; ++i)
            stepOnce();
    }
    // The ball's height over the floor now.
    double height()
    {
        Triple p(0, 0, 0), v(0, 0, 0);
        EXPECT_TRUE(rig->avatar->bodyAt(rig->clock.currentStepNumber, &p, &v));
        return p.y();
    }
    // The world heights of the two toes (joints 4 and 8) in the pose at the physics step.
    std::pair<double, double> toes()
    {
        const SkeletonPoseResult* pose =
            rig->avatar->skeleton()->poseFace()->worldPoseAtStep(static_cast<s64>(rig->avatar->physicsStep()));
        EXPECT_NE(pose, nullptr);
        if (pose == nullptr || pose->count < 9)
            return {-100.0, -100.0};
        return {pose->positions[4].y(), pose->positions[8].y()};
    }
    // The body drawn with its origin level with the camera, 4 in front of it.
    std::vector<u8> drawn(u32 number)
    {
        PixRenderer* r = BeginRenReferenceFrame(system, scene, Background);
        EXPECT_NE(r, nullptr);
        if (r == nullptr)
            return {};
        EXPECT_TRUE(rig->avatar->drawBody(r, Triple(0, 0, -4), FastOri::identity(), number, 4.0));
        scene->endScene();
        system->endFrame();
        return CropRgba(figure.gl.readWindow(), W, H, CropX, CropY, CropW, CropH);
    }

};

// The skeleton's root height: its toe's height under the ankle (0.08) plus the ankle's depth under
// the root (0.05 + 0.45 + 0.42); the joint positions of the model file lie on a 0.00093 grid.
constexpr double RootHeight = 0.08 + 0.05 + 0.45 + 0.42;
constexpr double GridSlack = 0.003;
// The ball is held at the standing height, the root height plus 0.02, give or take the 0.005 the
// ground-follow leaves alone; the skeleton's origin is the ball's centre.
constexpr double StandingHeight = RootHeight + 0.02;
constexpr double HeldWithin = 0.005 + GridSlack;

TEST_F(Avatar3WalkingDrawGlTest, AStandingAvatarStandsAtItsSkeletonsHeightWithItsFeetOnTheFloor)
{
    ASSERT_TRUE(standingAvatar());
    EXPECT_NEAR(rig->avatar->skeletonDescription().rootHeight, RootHeight, GridSlack);
    steps(40);
    EXPECT_NEAR(height(), StandingHeight, HeldWithin);
    // The toes stand root height under the origin: 0.02 over the floor.
    const auto [right, left] = toes();
    EXPECT_NEAR(right, StandingHeight - RootHeight, HeldWithin);
    EXPECT_NEAR(left, StandingHeight - RootHeight, HeldWithin);

    const std::vector<u8> standing = drawn(1);
    ASSERT_FALSE(standing.empty());
    save(standing, "av3-avatar-standing");
    std::string failure = CompareWithGolden(standing, CropW, CropH, "av3-avatar-standing");
    EXPECT_TRUE(failure.empty()) << failure;
}

TEST_F(Avatar3WalkingDrawGlTest, AWalkingAvatarIsDrawnInItsBrainsPoseWithItsFeetOnTheFloor)
{
    ASSERT_TRUE(standingAvatar());
    steps(20);
    keys.held = true;
    // A swung leg's toe rises by its reach under the hip (0.45 + 0.42 + 0.08) times
    // (1 - cos 20 degrees) (Python: 0.95 * (1 - cos(radians(20))) = 0.05729).
    constexpr double Rise = 0.05729;
    // Both toes rise together as the legs swing apart; the picture with the legs widest apart.
    double widest = 0.0;
    std::vector<u8> widestPicture;
    for (int i = 0; i < 45; ++i) {
        steps(1);
        EXPECT_NEAR(height(), StandingHeight, HeldWithin) << i;
        const auto [right, left] = toes();
        // Neither foot sinks into the floor; neither rises above a swung leg's reach.
        EXPECT_GE(std::min(right, left), StandingHeight - RootHeight - HeldWithin) << i;
        EXPECT_LE(std::max(right, left), StandingHeight - RootHeight + Rise + HeldWithin) << i;
        const double lifted = std::min(right, left) - (StandingHeight - RootHeight);
        if (lifted > widest) {
            widest = lifted;
            widestPicture = drawn(static_cast<u32>(i + 2));
        }
    }
    // The legs were swung well apart at some step.
    EXPECT_GT(widest, Rise / 2);
    ASSERT_FALSE(widestPicture.empty());
    save(widestPicture, "av3-avatar-walking");
    std::string failure = CompareWithGolden(widestPicture, CropW, CropH, "av3-avatar-walking");
    EXPECT_TRUE(failure.empty()) << failure;
    if (const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS"); !update || std::string(update) != "1")
        EXPECT_FALSE(CompareWithGolden(widestPicture, CropW, CropH, "av3-avatar-standing").empty());
}

// The avatar tracker hears of the drawn pose's head: this skeleton's head (joint 23) lies over its
// neck (22), over the top of the spine, 0.2 + 0.2 + 0.2 + 0.05 + 0.1 = 0.75 straight above the root
// joint, which stands at the ball; the tracker is told it 0.1 higher, along the world's up.
TEST_F(Avatar3WalkingDrawGlTest, TheAvatarTrackerIsToldTheHeadOfTheDrawnPose)
{
    PoxAccAvatarTracker1* tracker = NewAccAvatarTracker1();
    tracker->setEnvironment(rig->env);
    tracker->setRunMode(RunModeOperating);
    ASSERT_TRUE(standingAvatar());
    steps(40);
    ASSERT_FALSE(drawn(1).empty());
    const AccAvatarInfo& info = tracker->accAvatarTracker()->avatarInfo(Avatar3LoadRig::Doid);
    EXPECT_EQ(info.valid, 1);
    EXPECT_NEAR(info.pos.y(), StandingHeight, HeldWithin);
    Triple rise;
    rise.setToDifference(info.headPos, info.pos);
    EXPECT_NEAR(rise.y(), 0.75 + 0.1, GridSlack);
    EXPECT_NEAR(std::hypot(rise.x(), rise.z()), 0.0, GridSlack);
    // Not the tracker's own guess, 0.75 over the body.
    EXPECT_GT(std::fabs(rise.y() - 0.75), 0.02);
    tracker->deleteMe();
}

// The point 3 from the eye, 45 degrees to the left of the front of the body's orientation.
Triple LeftOfFront(const Triple& eye, const FastOri& body)
{
    Triple side;
    FastOri::apply(Triple(-std::sqrt(0.5), 0, -std::sqrt(0.5)), body, &side);
    side.scale(3.0);
    side.add(eye);
    return side;
}

// Another avatar's head for the gaze to look at, found by doid.
class LookTarget final : public PixAv3AnimatableSkeleton, public DirectDoidDiraMap
{
public:
    u64 ownerDoid() override { return Doid; }
    int humanoidPointIndex(const WChar* name) override { return std::u16string(name) == u"Head" ? 4 : -1; }
    bool humanoidPointWorld(int, Triple* position, FastOri* orientation) override
    {
        *position = head;
        *orientation = FastOri::identity();
        return true;
    }
    bool stateAtStep(s64, Triple* position, FastOri* orientation) override
    {
        *position = head;
        *orientation = FastOri::identity();
        return true;
    }
    void* interfaceOfDoid(u64 doid, const StringId& name, int) override
    {
        return doid == Doid && name == InterfaceStringId<PixAv3AnimatableSkeleton>()
                   ? static_cast<PixAv3AnimatableSkeleton*>(this)
                   : nullptr;
    }

    static constexpr u64 Doid = 4242;
    Triple head{0, 0, 0};
};

// The head and hair rigid on the head joint, which hangs from a neck: the gaze turns both.
class Avatar3GazeDrawGlTest : public Avatar3WalkingDrawGlTest
{
protected:
    int headJoint() const override { return 23; }
    void SetUp() override
    {
        Avatar3WalkingDrawGlTest::SetUp();
        if (rig != nullptr)
            rig->env->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&target));
    }
    void TearDown() override
    {
        if (rig != nullptr)
            rig->env->setVariable(DoidDiraMapEnvName, nullptr);
        Avatar3WalkingDrawGlTest::TearDown();
    }
    PixAv3AnimatableSkeleton* skeletonFace()
    {
        return static_cast<PixAv3AnimatableSkeleton*>(
            rig->avatar->getInterface(InterfaceStringId<PixAv3AnimatableSkeleton>(), 0));
    }
    // Steps, each drawn as a frame would be.
    std::vector<u8> stepsDrawn(int n)
    {
        std::vector<u8> last;
        for (int i = 0; i < n; ++i) {
            stepOnce();
            last = drawn(static_cast<u32>(i + 1));
        }
        return last;
    }

    LookTarget target;
};

// The head models come from their own factory; everything else from the rig's model loader.
class HeadModels final : public PixSomFactory
{
public:
    PixSom* makeSom(const StringId& name) override
    {
        const std::u16string n = name.chars();
        if (n.rfind(u"cm/", 0) == 0)
            return recorded.makeSom(name);
        return loader->makeSom(name);
    }
    const WChar* name() override { return u"HeadModels"; }
    RecordingSom* model(const std::u16string& n)
    {
        for (auto& m : recorded.made)
            if (std::u16string(m->modelName.chars()) == n)
                return m.get();
        return nullptr;
    }
    PixSomFactory* loader = nullptr;
    RecordingSomFactory recorded;
};

// A model that counts its drawings.
class CountingRenderable final : public SomBlockOnlyRenderable
{
public:
    void render(PixRenderer*, const SomDrawParams& params) override { distances.push_back(params.distance); }
    u32 listDrawItems(const GlobDrawRecord&, PixMaterial* const*, u32, SomDrawItem*, u32) override { return 0; }
    void drawBlock(PixRenderer*, PixMaterial* const*, u32, const Mat4Float&, const Mat4Float&, const GlobDrawRecord&,
                   int) override
    {
    }
    std::vector<double> distances;
};

class Avatar3HeadModelsGlTest : public Avatar3GazeDrawGlTest
{
protected:
    void SetUp() override
    {
        Avatar3GazeDrawGlTest::SetUp();
        if (rig == nullptr)
            return;
        models.loader = static_cast<PixSomFactory*>(rig->env->variable(GetStringId(u"somAssetManager")));
        rig->env->setVariable(GetStringId(u"somAssetManager"), static_cast<PixSomFactory*>(&models));
    }
    void TearDown() override
    {
        if (rig != nullptr) {
            if (rig->avatar != nullptr)
                rig->avatar->brain()->gait().table().clear();
            delete rig->avatar;
            rig->avatar = nullptr;
            rig->env->setVariable(GetStringId(u"somAssetManager"), models.loader);
        }
        Avatar3GazeDrawGlTest::TearDown();
    }
    void member(u32 code, u32 value)
    {
        Avatar3Dasp r{};
        r.code = code;
        r.commDisplay = value;
        r.afwDisplay = value;
        ASSERT_TRUE(Avatar3LoadRigFeed(rig->avatar, r));
    }
    // The placement of each drawing recorded by the renderer.
    static std::vector<Triple> Placements(const RecordingRenderer& r)
    {
        std::vector<Triple> out;
        for (const std::string& line : r.shapes) {
            double x = 0, y = 0, z = 0;
            if (std::sscanf(line.c_str(), "transform %lf,%lf,%lf", &x, &y, &z) == 3)
                out.emplace_back(x, y, z);
        }
        return out;
    }

    HeadModels models;
    CountingRenderable headsetDrawn;
    CountingRenderable monitorDrawn;
};

// The eye monitor is made with the viewable, the headset when the comm display first shows; each
// is drawn while its display member is 1, at the head of the drawn pose, 0.02 up the head on an
// "f" skeleton.
TEST_F(Avatar3HeadModelsGlTest, TheHeadsetAndEyeMonitorAreDrawnAtTheHeadWhileTheirDisplaysShow)
{
    PixRenSceneContext* deferred = system->newDeferredRenderer();
    rig->viewer.scene = deferred;
    ASSERT_TRUE(standingAvatar());
    steps(5);
    RecordingSom* monitor = models.model(u"cm/m416cm_eyemonitor.model");
    ASSERT_NE(monitor, nullptr);
    EXPECT_EQ(rig->avatar->eyeMonitorModel(), monitor);
    EXPECT_EQ(models.model(u"cm/m364cm_headset.model"), nullptr);
    monitor->renderableAnswer = &monitorDrawn;
    monitor->becomeReady();

    RecordingRenderer renderer;
    const Triple place(0, 0, -4);
    rig->avatar->drawHeadModels(&renderer, place, FastOri::identity());
    EXPECT_TRUE(monitorDrawn.distances.empty());

    member(37, 1);
    rig->avatar->viewable()->prerender(Triple(0, 0, 0));
    RecordingSom* headset = models.model(u"cm/m364cm_headset.model");
    ASSERT_NE(headset, nullptr);
    headset->renderableAnswer = &headsetDrawn;
    rig->avatar->drawHeadModels(&renderer, place, FastOri::identity());
    // Not loaded yet: not drawn.
    EXPECT_TRUE(headsetDrawn.distances.empty());
    headset->becomeReady();
    rig->avatar->drawHeadModels(&renderer, place, FastOri::identity());
    ASSERT_EQ(headsetDrawn.distances.size(), 1u);
    EXPECT_TRUE(monitorDrawn.distances.empty());
    member(38, 1);
    rig->avatar->drawHeadModels(&renderer, place, FastOri::identity());
    EXPECT_EQ(headsetDrawn.distances.size(), 2u);
    EXPECT_EQ(monitorDrawn.distances.size(), 1u);

    // At the head joint of the pose, raised 0.02 (the head stands upright).
    const SkeletonPoseResult* pose = rig->avatar->posedSkeleton();
    ASSERT_NE(pose, nullptr);
    Triple expected = pose->positions[23];
    expected.add(place);
    const std::vector<Triple> placed = Placements(renderer);
    ASSERT_EQ(placed.size(), 3u);
    for (const Triple& p : placed) {
        EXPECT_NEAR(p.x(), expected.x(), 1e-3);
        EXPECT_NEAR(p.y(), expected.y() + 0.02, 1e-3);
        EXPECT_NEAR(p.z(), expected.z(), 1e-3);
    }
    // Through the viewer: nothing on the two frames after hideForOneStep, then both again.
    PixRenderer* r = BeginRenReferenceFrame(system, deferred, Background);
    ASSERT_NE(r, nullptr);
    rig->avatar->hideForOneStep();
    u8 visible = 1;
    const auto frame = [&] {
        rig->avatar->viewable()->prerender(Triple(0, 0, 0));
        rig->avatar->viewable()->render(&visible);
    };
    frame();
    frame();
    EXPECT_EQ(headsetDrawn.distances.size(), 2u);
    EXPECT_EQ(monitorDrawn.distances.size(), 1u);
    frame();
    EXPECT_EQ(headsetDrawn.distances.size(), 3u);
    EXPECT_EQ(monitorDrawn.distances.size(), 2u);
    deferred->endScene();
    system->endFrame();

    // The viewable's stop lets go of both.
    rig->avatar->setRunMode(RunModeReboot);
    EXPECT_EQ(monitor->references, 0);
    EXPECT_EQ(headset->references, 0);
    EXPECT_EQ(rig->avatar->eyeMonitorModel(), nullptr);
    rig->viewer.scene = nullptr;
    deferred->deleteMe();
}

TEST_F(Avatar3GazeDrawGlTest, TheGazeTurnsTheDrawnHeadTowardsTheTargetItWasAskedToLookAt)
{
    ASSERT_TRUE(standingAvatar());
    PixAv3AnimatableSkeleton* self = skeletonFace();
    ASSERT_NE(self, nullptr);
    ASSERT_NE(rig->avatar->gaze(), nullptr);
    EXPECT_EQ(self->humanoidPointIndex(u"head"), 4);
    EXPECT_EQ(self->humanoidPointIndex(u"Pelvis"), 13);
    EXPECT_EQ(self->humanoidPointIndex(u"Tail"), -1);

    // Nobody to look at: the face looks ahead (the idle sway is a fraction of a degree).
    const std::vector<u8> ahead = stepsDrawn(40);
    ASSERT_FALSE(ahead.empty());
    Triple eye, place;
    FastOri head, body;
    ASSERT_TRUE(self->humanoidPointWorld(4, &eye, &head));
    ASSERT_TRUE(self->stateAtStep(static_cast<s64>(rig->avatar->physicsStep()), &place, &body));
    EXPECT_GT(Triple::dotProduct(head.front(), body.front()), std::cos(1.0 * 3.14159265358979323846 / 180));

    // Another avatar's head 3 away, 45 degrees to the avatar's left of its front and level with its eyes.
    target.head = LeftOfFront(eye, body);
    ASSERT_TRUE(rig->avatar->gaze()->requestLookAt(LookTarget::Doid, Av3GazeMouseOrScript));
    const std::vector<u8> turned = stepsDrawn(40);
    ASSERT_FALSE(turned.empty());
    // The head faces the target: within the sway and what the smoothing has left (0.8^40 of 45 degrees).
    ASSERT_TRUE(self->humanoidPointWorld(4, &eye, &head));
    Triple toTarget;
    toTarget.setToDifference(target.head, eye);
    toTarget.normalize();
    EXPECT_GT(Triple::dotProduct(head.front(), toTarget), std::cos(1.0 * 3.14159265358979323846 / 180));
    // The neck took 0.8 of the turn: the head still stands on it (0.1 above the neck, turned with it).
    const SkeletonPoseResult* pose = rig->avatar->posedSkeleton();
    ASSERT_NE(pose, nullptr);
    Triple neckToHead;
    neckToHead.setToDifference(pose->positions[23], pose->positions[22]);
    EXPECT_NEAR(neckToHead.length(), 0.1, 0.003);

    save(ahead, "av3-avatar-face-ahead");
    save(turned, "av3-avatar-face-turned");
    std::string failure = CompareWithGolden(ahead, CropW, CropH, "av3-avatar-face-ahead");
    EXPECT_TRUE(failure.empty()) << failure;
    failure = CompareWithGolden(turned, CropW, CropH, "av3-avatar-face-turned");
    EXPECT_TRUE(failure.empty()) << failure;
    // Each picture fails the other's golden.
    if (const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS"); !update || std::string(update) != "1") {
        EXPECT_FALSE(CompareWithGolden(turned, CropW, CropH, "av3-avatar-face-ahead").empty());
        EXPECT_FALSE(CompareWithGolden(ahead, CropW, CropH, "av3-avatar-face-turned").empty());
    }
}

// An emotion whose gesture raises the right arm, played by the avatar's emotion instance over the
// brain's standing pose.
class Avatar3EmotionGlTest : public Avatar3WalkingDrawGlTest
{
protected:
    void SetUp() override
    {
        Avatar3WalkingDrawGlTest::SetUp();
        if (rig == nullptr)
            return;
        PixEnvironment* env = rig->env;
        env->setVariable(EmotionAssetManagerEnvName(), static_cast<PixEmotionAssetManager*>(&emotions));
        SetAnimationAssetManager(&clips, env);
        emotionEngine = NewEmotionEngine();
        emotionEngine->setEnvironment(env);
        emotionEngine->setRunMode(RunModeOperating);
        env->setVariable(EmotionInstanceFactoryEnvName(), emotionEngine->instanceFactory(), true);
        env->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&target));
    }
    void TearDown() override
    {
        if (rig != nullptr) {
            if (rig->avatar != nullptr) {
                if (rig->avatar->emotionInstance() != nullptr)
                    rig->avatar->emotionInstance()->emotionCommandForAll(4, 7, true);
                rig->avatar->brain()->gait().table().clear();
            }
            delete rig->avatar;
            rig->avatar = nullptr;
            rig->env->setVariable(EmotionInstanceFactoryEnvName(), nullptr, true);
            rig->env->setVariable(EmotionAssetManagerEnvName(), nullptr);
            rig->env->setVariable(DoidDiraMapEnvName, nullptr);
            SetAnimationAssetManager(nullptr, rig->env);
        }
        if (emotionEngine != nullptr) {
            emotionEngine->setRunMode(RunModeReboot);
            emotionEngine->deleteMe();
        }
        Avatar3WalkingDrawGlTest::TearDown();
    }
    // The emotion "raise": one group of one gesture, the clip "av/raise#0" over every joint; the
    // group may hold the gaze still.
    static std::vector<u8> RaiseEmotion(bool gazeEnabled = true)
    {
        EmotionFileWriter w;
        w.header(6).groups(1);
        EmotionGroupData g{};
        g.groupName = EmotionTestName(u"g");
        g.probPlaying = 1.0f;
        g.canImmediatelyReplay = 1;
        g.gazeEnabled = gazeEnabled ? 1 : 0;
        g.maxTimeoutSteps = 4095;
        g.minPlayBackSpeed = 1.0f;
        g.maxPlayBackSpeed = 1.0f;
        g.numGestures = 1;
        w.put(g, EmotionGroupDataMarshal);
        EmotionGestureData d{};
        d.gestureName = EmotionTestName(u"av/raise#0");
        d.baseGestureName = EmotionTestName(u"");
        d.timingData = EmotionTimingData{0, 0, 0};
        d.subSkeletonBitField = 0xFFFFFFFFull;
        d.minAmplitudeMult = 1.0f;
        d.maxAmplitudeMult = 1.0f;
        w.put(d, EmotionGestureDataMarshal);
        return w.bytes;
    }
    // Joint 15's turn relative to its parent in the skeleton's pose at the physics step.
    FastOri upperArm()
    {
        const SkeletonPoseResult* pose =
            rig->avatar->skeleton()->poseFace()->skeletonPoseAtStep(static_cast<s64>(rig->avatar->physicsStep()));
        EXPECT_NE(pose, nullptr);
        if (pose == nullptr)
            return FastOri::identity();
        FastOri parentInverse, local;
        FastOri::invert(pose->orientations[14], &parentInverse);
        FastOri::apply(pose->orientations[15], parentInverse, &local);
        return local;
    }

    // Steps, the drawn pose taken at each as a frame would.
    void posedSteps(int n)
    {
        for (int i = 0; i < n; ++i) {
            stepOnce();
            rig->avatar->posedSkeleton();
        }
    }
    // The cosine between the drawn head's front and the direction to the point.
    double headTowards(const Triple& point)
    {
        auto* self = static_cast<PixAv3AnimatableSkeleton*>(
            rig->avatar->getInterface(InterfaceStringId<PixAv3AnimatableSkeleton>(), 0));
        Triple eye;
        FastOri head;
        EXPECT_TRUE(self->humanoidPointWorld(4, &eye, &head));
        Triple to;
        to.setToDifference(point, eye);
        to.normalize();
        return Triple::dotProduct(head.front(), to);
    }

    MemoryEmotionAssets emotions;
    EmotionTestNames emotionNames;
    EmotionEngine* emotionEngine = nullptr;
    LookTarget target;
};

TEST_F(Avatar3EmotionGlTest, APlayingGesturePosesTheBodyOverTheBrainsPose)
{
    ASSERT_TRUE(standingAvatar());
    Av3MakeBodyClip(&clips, "raise", 30, 0.0, 0.0, [](u32, FastOri* o) { o[15] = Av3AxisAngle(0, 0, 1, 40); });
    emotions.add("raise.emotion", RaiseEmotion());
    EmotionInstance* instance = rig->avatar->emotionInstance();
    ASSERT_NE(instance, nullptr);
    // Gesture and emotion files named as given.
    instance->setAssetNameProvider(&emotionNames);
    steps(10);
    // Standing: the upper arm hangs straight from its parent.
    EXPECT_NEAR(std::fabs(upperArm().w), 1.0, 1e-5);

    EmotionStartInfo start;
    start.emotionName = StringId(u"raise");
    start.parts = 2;
    instance->emotionSink()->emotionCommand(start);
    steps(5);
    // Turned 40 degrees about z: w = cos 20 degrees, z = sin 20 degrees.
    const FastOri raised = upperArm();
    EXPECT_NEAR(std::fabs(raised.w), std::cos(20.0 * 3.14159265358979323846 / 180), 1e-4);
    EXPECT_NEAR(std::fabs(raised.z), std::sin(20.0 * 3.14159265358979323846 / 180), 1e-4);

    // Stopped, the arm eases back to the brain's pose.
    instance->emotionCommandForAll(4, 7, true);
    steps(20);
    EXPECT_NEAR(std::fabs(upperArm().w), 1.0, 1e-5);
}

// An emotion whose group holds the gaze still: the head stays ahead while it plays and turns to the
// target once it stops.
TEST_F(Avatar3EmotionGlTest, AnEmotionThatHoldsTheGazeKeepsTheHeadAhead)
{
    ASSERT_TRUE(standingAvatar());
    Av3MakeBodyClip(&clips, "raise", 30, 0.0, 0.0, [](u32, FastOri* o) { o[15] = Av3AxisAngle(0, 0, 1, 40); });
    emotions.add("raise.emotion", RaiseEmotion(false));
    EmotionInstance* instance = rig->avatar->emotionInstance();
    ASSERT_NE(instance, nullptr);
    instance->setAssetNameProvider(&emotionNames);
    posedSteps(10);
    EmotionStartInfo start;
    start.emotionName = StringId(u"raise");
    start.parts = 2;
    instance->emotionSink()->emotionCommand(start);
    posedSteps(3);
    ASSERT_FALSE(instance->gazeAllowed());

    // A head 3 away, 45 degrees to the left of the avatar's front, level with its eyes.
    auto* self = static_cast<PixAv3AnimatableSkeleton*>(
        rig->avatar->getInterface(InterfaceStringId<PixAv3AnimatableSkeleton>(), 0));
    Triple eye, place;
    FastOri head, body;
    ASSERT_TRUE(self->humanoidPointWorld(4, &eye, &head));
    ASSERT_TRUE(self->stateAtStep(static_cast<s64>(rig->avatar->physicsStep()), &place, &body));
    target.head = LeftOfFront(eye, body);
    ASSERT_TRUE(rig->avatar->gaze()->requestLookAt(LookTarget::Doid, Av3GazeMouseOrScript));
    posedSteps(20);
    ASSERT_FALSE(instance->gazeAllowed());
    // Still about 45 degrees off the target (cos 45 = 0.707), give or take the sway.
    EXPECT_NEAR(headTowards(target.head), std::sqrt(0.5), 0.02);

    instance->emotionCommandForAll(4, 7, true);
    posedSteps(40);
    EXPECT_TRUE(instance->gazeAllowed());
    EXPECT_GT(headTowards(target.head), std::cos(1.0 * 3.14159265358979323846 / 180));
}

}  // namespace
