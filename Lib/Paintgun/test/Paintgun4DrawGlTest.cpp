// The held paintgun as the viewer draws it on Mesa's llvmpipe: its model (a one-quad stand-in) in
// the holder's hand, compared with what plain OpenGL draws of the quad there; and its reticle while
// the holder aims: a 0.1 m square with the reticle's textures, 2 % of the way from the camera to
// the point 80 m along the barrel and 5 cm below the line of sight, facing the camera, against a
// golden picture; no reticle before the aiming camera has followed the barrel, nor while the
// barrel is blocked; and a flying paint ball seen from its side, its chain of fading sprites in
// the paint colour (the sprite's map through the texture cache), against a golden picture; and the
// dust arc of a pick-up, from where the gun lay to its taker, against a golden picture.
#include "Paintgun4HeldRig.h"

#include "Material/PixMaterialFactory.h"
#include "Ren/PixRenderer.h"
#include "Tex/TexAssetManager.h"
#include "Paintgun/Paintgun4Bullet.h"
#include "Fx/PiFxDustArc.h"
#include "Rnd/LxRandom.h"
#include "Roviv/RovivSimpleObject.h"
#include "Roviv/RovivSingleBall.h"
#include "Som/SomAssetManager.h"
#include "SwobArt/SwobArtHelper.h"
#include "Viewer/ViewableHelper1.h"

#include "DdsTestImage.h"
#include "FixedCameraView.h"
#include "GoldenCrop.h"
#include "GoldenImage.h"
#include "MemFs/MemFileSystem.h"
#include "PeerSkip.h"
#include "PlainGlPicture.h"
#include "RenReferenceRig.h"
#include "SomLoadRig.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int W = 160;
constexpr int H = 120;
// The horizontal field of view of the test's camera, in degrees.
constexpr double kFov = 12.0;
constexpr u32 kBackground = 0x404040;
// The barrel of the rig's hand (hand and aim unturned) and the camera 2 m behind it on its line.
const Triple kBarrel(500.17, 2.2, 198.99);
const Triple kEye(500.17, 2.2, 200.99);
// The reticle and a margin around it.
const GoldenCrop kCrop{"paintgun_reticle", 48, 52, 64, 62};

// A 4 x 4 cutout: opaque around the edge, clear in the middle (three bits a texel, 0 opaque).
std::string RingOpacity()
{
    const int rows[4][4] = {{0, 0, 0, 0}, {0, 1, 1, 0}, {0, 1, 1, 0}, {0, 0, 0, 0}};
    u64 bits = 0;
    for (int t = 0; t < 16; ++t)
        bits |= static_cast<u64>(rows[t / 4][t % 4]) << (3 * t);
    std::string block = {'\xFF', '\x00'};
    for (int i = 0; i < 6; ++i)
        block += static_cast<char>((bits >> (8 * i)) & 0xFF);
    return block;
}

// A pixel of the picture differs from the cleared background.
bool Covered(const std::vector<u8>& rgba, int x, int y)
{
    const u8* p = &rgba[(static_cast<size_t>(y) * W + x) * 4];
    return std::abs(p[0] - 0x40) > 8 || std::abs(p[1] - 0x40) > 8 || std::abs(p[2] - 0x40) > 8;
}

struct Box
{
    int count = 0;
    int left = W, right = -1, top = H, bottom = -1;
};
Box CoveredBox(const std::vector<u8>& rgba)
{
    Box b;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (Covered(rgba, x, y)) {
                ++b.count;
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
    return b;
}

class Paintgun4DrawGl : public Paintgun4Held
{
protected:
    void SetUp() override
    {
        const std::string why = gl.open(W, H);
        if (!why.empty())
            ZAMTA_SKIP_WITHOUT_PEER(why);
        system = gl.system();
        scene = system->newImmediateRenderer();
        viewer.renderer = scene->renderer();
        // The reticle's colour (green, 565 0x07E0) and its cutout, DDS images under the names the
        // gun gives (the material factory goes by the data).
        const std::string green = {'\xE0', '\x07', '\xE0', '\x07', 0, 0, 0, 0};
        fs.putFile(u"/Resources/gn/t011gn_targetreticle001.png", DdsTestImage(4, 4, "DXT1", 1, green));
        fs.putFile(u"/Resources/gn/t011gnxx_retcl001cutout.png", DdsTestImage(4, 4, "DXA5", 1, RingOpacity()));
        // The paint ball's sprite: a white map the paint colour tints, under the name the
        // ammunition asks the texture cache for.
        const std::string white = {'\xFF', '\xFF', '\xFF', '\xFF', 0, 0, 0, 0};
        fs.putFile(u"/Resources/gn/bullet.dds", DdsTestImage(4, 4, "DXT1", 1, white));
        // The dust arc's particles: white.
        fs.putFile(u"/Resources/fx/magicDust.png", DdsTestImage(4, 4, "DXT1", 1, white));
        SetLocalFileSystem(env->environment(), &fs);
        PixRenTextureFactory* textures = gl.control()->renderCore()->textureFactory();
        tex = NewTexAssetManager();
        tex->setEventQueue(vq.queue());
        tex->setTextureFactory(textures);
        tex->setEnvironment(env->environment());
        tex->setRunMode(RunModeOperating);
        materials = NewImpMaterialFactory1();
        materials->setRootPath(u"Resources/");
        materials->setEventQueue(vq.queue());
        materials->setTexAssetManager(tex->manager());
        materials->setRenTextureFactory(textures);
        materials->setFileSystem(&fs);
        materials->start();
        env->environment()->setVariable(MaterialFactoryEnvName, materials->factory());
        // The stand-in for the gun's model.
        models.manager->setVbufFactory(system->vbufFactory());
        models.manager->setGraphicsEnabled(true);
        models.files.putFile(u"/Resources/quad.model", PlainGlQuadModel(1.0));
        SetSomAssetManager(models.manager->somFactory(), env->environment());
        env->environment()->setVariable(GetStringId(u"renVbufFactory"), system->vbufFactory());
        // This host's user aims; the camera advisor the gun starts is given the camera.
        camera.manager = &advisors;
        viewer.advisable = &camera;
        world.owner.first.mode = 2;
        world.owner.first.moreName = &InterfaceStringId<PixWobHumanoidAim>();
        world.owner.first.moreFace = static_cast<PixWobHumanoidAim*>(&world.holder.hand);
        viewer.textureService = tex->manager();
        viewer.cameraViews = &spriteCamera;
        if (particleBuffers)
            viewer.vertexBuffers = system->vbufFactory();
        start(true);
        ASSERT_TRUE(place(2, kHolder));
        run(1);
        viewable = static_cast<PixViewable*>(dira->getInterface(InterfaceStringId<PixViewable>(), 0));
        ASSERT_NE(viewable, nullptr);
    }
    void TearDown() override
    {
        stop();
        if (materials != nullptr)
            materials->factory()->destroy();
        if (tex != nullptr)
            tex->deleteMe();
        if (scene != nullptr)
            scene->deleteMe();
        RenFlushReleasedBuffers();
    }
    // The camera follows the barrel from the next step.
    void giveCamera()
    {
        ASSERT_EQ(advisors.advisors.size(), 1u);
        advisors.advisors[0].advisor->startControllingCamera(&camera, 0);
        run(1);
    }
    // One frame of the gun seen from eye, looking down the turned -z through a field of fov degrees.
    std::vector<u8> draw(const Triple& eye = kEye, const FastOri& turned = FastOri::identity(), double fov = kFov)
    {
        if (!system->beginFrame())
            return {};
        PixRenView* view = system->view();
        view->setCamera(&eye, &turned);
        view->setNearFar(0.5, 200);
        view->setFieldOfView(fov);
        view->clearColorAndDepth(kBackground);
        scene->beginScene();
        scene->setTint(0xFFFFFF);
        viewable->prerender(eye);
        u8 visible = 1;
        viewable->render(&visible);
        scene->endScene();
        system->endFrame();
        return gl.readWindow();
    }
    // Frames until the reticle's textures are built (the first frame makes the material).
    bool reticleLoaded()
    {
        for (int i = 0; i < 20; ++i) {
            draw();
            materials->step();
            vq.advance(0.01);
            if (gun->reticle() != nullptr && gun->reticle()->isLoaded())
                return true;
        }
        return false;
    }

    RenReferenceRig gl;
    RenderSystem* system = nullptr;
    PixRenSceneContext* scene = nullptr;
    MemFileSystem fs;
    VirtualQueue vq;
    PoxTexAssetManager* tex = nullptr;
    PoxMaterialFactory* materials = nullptr;
    // The model's quad through plain OpenGL, its corner at corner (camera-relative), unturned.
    std::vector<u8> plainGl(const Triple& corner)
    {
        BeginPlainGlPicture(gl, W, H);
        RenGl.glBegin(GL_TRIANGLES);
        for (int k : {0, 1, 2, 0, 2, 3}) {
            Triple p = PlainGlQuad[k];
            p.add(corner);
            RenGl.glVertex3d(p.x(), p.y(), p.z());
        }
        RenGl.glEnd();
        return PlainGlPictureRead(gl);
    }

    SomLoadRig models;
    // The render settings carry this window's vertex buffers, so that particle effects draw.
    bool particleBuffers = false;
    FixedCameraView spriteCamera;
    RecordingCameraAdvisors advisors;
    RecordingCameraAdvisable camera;
    PixViewable* viewable = nullptr;
};

TEST_F(Paintgun4DrawGl, TheGunsModelIsDrawnInTheHoldersHand)
{
    gun->artHelper()->setModelName(GetStringId(u"quad.model"));
    for (int i = 0; i < 4; ++i) {
        run(1);
        draw();  // the draws ask for the model's detail
        models.settle();
    }
    ASSERT_NE(gun->artHelper()->somModel(), nullptr);
    ASSERT_TRUE(gun->artHelper()->somModel()->isLoaded());
    // In the hand: the grab helper's carried pose. The camera stands 1.5 m before the middle of
    // the quad's face, turned with it.
    Triple at;
    FastOri o;
    gun->grabHelper()->carriedPose(now(), &at, &o);
    Triple eye;
    FastOri::apply(Triple(0.5, 0.5, 1.5), o, &eye);
    eye.add(at);
    const std::vector<u8> ours = draw(eye, o, 60.0);
    const std::vector<u8> there = plainGl(Triple(-0.5, -0.5, -1.5));
    // A tenth of a metre aside is plainly another picture.
    const std::vector<u8> wrong = plainGl(Triple(-0.4, -0.5, -1.5));
    const int covered = PlainGlCoveredCount(there, W, H);
    EXPECT_GT(covered, 1000);
    EXPECT_LE(PlainGlDiffering(ours, there, W, H), covered / 25);
    EXPECT_GT(PlainGlDiffering(ours, wrong, W, H), covered / 8);
}

TEST_F(Paintgun4DrawGl, TheReticleStandsBelowTheLineOfSightTwoPercentOfTheWayToTheAimPoint)
{
    ASSERT_TRUE(reticleLoaded());
    // Before the aiming camera has followed the barrel nothing is drawn.
    EXPECT_EQ(CoveredBox(draw()).count, 0);
    giveCamera();
    const std::vector<u8> ours = draw();
    ASSERT_EQ(ours.size(), size_t(W * H * 4));

    // Worked from the barrel: the aim point P lies 80 m along it (-z); Q = E + 0.02 (P - E), then
    // 0.05 m down (+y is up without a compass); the square's half side is 0.05 m at Q's distance,
    // through a horizontal field of kFov degrees.
    Triple q = kBarrel;
    q.add(Triple(0, 0, -80));
    q.subtract(kEye);
    q.scale(0.02);
    q.add(kEye);
    q.subtract(Triple(0, 0.05, 0));
    const double perMetre = (W / 2.0) / std::tan(kFov / 2 * M_PI / 180.0) / (kEye.z() - q.z());
    const double cx = W / 2.0 + (q.x() - kEye.x()) * perMetre;
    const double cy = H / 2.0 - (q.y() - kEye.y()) * perMetre;
    const double half = 0.05 * perMetre;
    const Box box = CoveredBox(ours);
    EXPECT_NEAR(box.left, cx - half, 1.5);
    EXPECT_NEAR(box.right + 1, cx + half, 1.5);
    EXPECT_NEAR(box.top, cy - half, 1.5);
    EXPECT_NEAR(box.bottom + 1, cy + half, 1.5);
    // The cutout leaves the middle clear; the edge shows the green map, blended.
    EXPECT_FALSE(Covered(ours, static_cast<int>(cx), static_cast<int>(cy)));
    const u8* edge = &ours[(static_cast<size_t>(cy) * W + static_cast<int>(cx - half + 2)) * 4];
    EXPECT_GT(edge[1], 0x80);
    EXPECT_LT(edge[0], 0x40);
    // All of it inside the crop.
    EXPECT_GE(box.left, kCrop.x);
    EXPECT_LT(box.right, kCrop.x + kCrop.width);
    EXPECT_GE(box.top, kCrop.y);
    EXPECT_LT(box.bottom, kCrop.y + kCrop.height);
    EXPECT_EQ(CompareWithGolden(CropRgba(ours, W, kCrop), kCrop.width, kCrop.height, kCrop.name), "");

    // The hand turned by one degree aims elsewhere: another picture.
    world.holder.hand.orientation.setHpr(1, 0, 0);
    run(1);
    const std::vector<u8> turned = draw();
    if (!std::getenv("ZAMTA_UPDATE_GOLDENS")) {
        EXPECT_NE(CompareWithGolden(CropRgba(turned, W, kCrop), kCrop.width, kCrop.height, kCrop.name), "");
    }
}

TEST_F(Paintgun4DrawGl, NoReticleIsDrawnWhileTheBarrelIsBlocked)
{
    ASSERT_TRUE(reticleLoaded());
    giveCamera();
    ASSERT_GT(CoveredBox(draw()).count, 500);
    blockBarrel(true);
    run(1);
    EXPECT_EQ(CoveredBox(draw()).count, 0);
    if (!std::getenv("ZAMTA_UPDATE_GOLDENS")) {
        EXPECT_NE(CompareWithGolden(CropRgba(draw(), W, kCrop), kCrop.width, kCrop.height, kCrop.name), "");
    }
    blockBarrel(false);
    run(1);
    EXPECT_GT(CoveredBox(draw()).count, 500);
}

// Seen from 4 m to its side, a ball two steps into its flight: 13 sprites of the paint colour
// (red, palette entry 5) 0.2 m apart back along the flight, each 0.95 the size of the one before
// and fainter; nothing behind the thirteenth.
TEST_F(Paintgun4DrawGl, AFlyingBallIsAChainOfFadingPaintSpritesBackAlongItsFlight)
{
    PaintgunAmmoHelper& ammo = *gun->ammoHelper();
    ApplyAmmoRecord(ammo, 36, [](PaintgunAmmoHelperDasp& r) { r.color.index = 5; });
    for (int i = 0; i < 20 && !(ammo.bulletTexture() != nullptr && ammo.bulletTexture()->isLoaded()); ++i)
        vq.advance(0.1);
    ASSERT_NE(ammo.bulletTexture(), nullptr);
    ASSERT_TRUE(ammo.bulletTexture()->isLoaded());
    gun->requestFire();
    run(3);
    Paintgun4Bullet* b = nullptr;
    for (int i = 0; i < Paintgun4ShotTable::SlotCount && b == nullptr; ++i)
        b = gun->shots()->slot(i).bullet.get();
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->ball);
    ASSERT_EQ(now() - static_cast<s64>(b->shotStep), 2);
    const Triple at = b->ball->positionAt(now());
    // Looking along -x (a quarter turn of heading): the screen's right is -z, the way it flies.
    constexpr double kSide = 4.0;
    constexpr double kWide = 40.0;
    const Triple eye(at.x() + kSide, at.y(), at.z() + 1.2);
    FastOri turned;
    turned.setHpr(90, 0, 0);
    spriteCamera.position = eye;
    const std::vector<u8> ours = draw(eye, turned, kWide);
    ASSERT_EQ(ours.size(), size_t(W * H * 4));

    const double perMetre = (W / 2.0) / std::tan(kWide / 2 * M_PI / 180.0) / kSide;
    const Triple back = TripleScaled(b->launchVel, -0.2 / b->launchVel.length());
    auto screen = [&](int i, int* x, int* y) {
        const Triple p = TripleSum(at, TripleScaled(back, i));
        *x = static_cast<int>(std::floor(W / 2.0 + (eye.z() - p.z()) * perMetre));
        *y = static_cast<int>(std::floor(H / 2.0 - (p.y() - eye.y()) * perMetre));
    };
    // Each sprite's middle: the paint colour (0xCF, 0x32, 0x28) blended over the background at
    // the sprite's alpha, (1 - i / 14) of 255 cut to a byte.
    const int paint[3] = {0xCF, 0x32, 0x28};
    for (int i = 0; i <= 12; ++i) {
        int x = 0, y = 0;
        screen(i, &x, &y);
        ASSERT_TRUE(x >= 0 && x < W && y >= 0 && y < H) << i;
        const double a = static_cast<int>((1.0 - i / 14.0) * 255.0) / 255.0;
        const u8* p = &ours[(static_cast<size_t>(y) * W + x) * 4];
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(p[c], a * paint[c] + (1 - a) * 0x40, 3) << "sprite " << i << " channel " << c;
    }
    // Between two sprites (0.1 m apart, the sprites 0.1 m wide at most) and behind the last.
    int x = 0, y = 0, x1 = 0, y1 = 0;
    screen(13, &x, &y);
    EXPECT_FALSE(Covered(ours, x, y));
    screen(0, &x, &y);
    screen(1, &x1, &y1);
    EXPECT_FALSE(Covered(ours, (x + x1) / 2, (y + y1) / 2));

    const GoldenCrop crop{"paintgun_ball_flying", 8, 52, 146, 16};
    const Box box = CoveredBox(ours);
    EXPECT_GE(box.left, crop.x);
    EXPECT_LT(box.right, crop.x + crop.width);
    EXPECT_GE(box.top, crop.y);
    EXPECT_LT(box.bottom, crop.y + crop.height);
    EXPECT_EQ(CompareWithGolden(CropRgba(ours, W, crop), crop.width, crop.height, crop.name), "");

    // A step later, seen from the same place, the ball has flown on: another picture.
    run(1);
    const std::vector<u8> moved = draw(eye, turned, kWide);
    if (!std::getenv("ZAMTA_UPDATE_GOLDENS")) {
        EXPECT_NE(CompareWithGolden(CropRgba(moved, W, crop), crop.width, crop.height, crop.name), "");
    }
}

// A gun lying 1.5 m beside its taker, seen from 4 m in front, looking down -z.
const Triple kLying(501.5, 0.6, 200.0);
const Triple kTaker(500.0, 0.0, 200.0);
const Triple kArcEye(500.75, 0.3, 204.0);
constexpr double kArcFov = 60.0;
// The arc travels 10 steps from the gun to its taker, stepped from the step after the pick-up:
// five steps on it is 4/10 of its way, about halfway.
constexpr int kArcHalfway = 5;
const GoldenCrop kArcCrop{"paintgun_dust_arc", 40, 30, 90, 60};

class Paintgun4DustArcGl : public Paintgun4DrawGl
{
protected:
    Paintgun4DustArcGl() { particleBuffers = true; }
    // The window after the holder has picked the lying gun up and its arc has run steps steps, a
    // frame drawn at each; and the number of frames in which the arc had run and nothing was drawn.
    std::vector<u8> arcAfter(int steps, int* blankWhileOn = nullptr)
    {
        EdpropPosOrDel lying{};
        lying.posMode = 0;
        lying.position = kLying;
        EXPECT_TRUE(gun->setEdpropPosOrDel(lying));
        spriteCamera.position = kArcEye;
        // Frames until the particles' texture is in.
        for (int i = 0; i < 10; ++i) {
            run(1);
            draw(kArcEye, FastOri::identity(), kArcFov);
            vq.advance(0.1);
        }
        PiFxDustArc* arc = gun->grabHelper()->dustArcEffect();
        EXPECT_NE(arc, nullptr);
        if (arc == nullptr)
            return {};
        EXPECT_FALSE(arc->isOn());
        LxRandom::resetRandom12();
        EXPECT_TRUE(menu()->executeNthInteraction(0, avatar(kHolder)));
        std::vector<u8> window;
        int blank = 0;
        bool stepped = false;
        for (int i = 0; i < steps; ++i) {
            run(1);
            window = draw(kArcEye, FastOri::identity(), kArcFov);
            vq.advance(0.01);
            // The arc's first dust comes with its first step after it starts.
            if (stepped && CoveredBox(window).count == 0)
                ++blank;
            stepped = arc->isOn();
        }
        EXPECT_TRUE(arc->isOn());
        if (blankWhileOn != nullptr)
            *blankWhileOn = blank;
        return window;
    }
    // Where a point shows in the window.
    static void pixelOf(const Triple& p, double* x, double* y)
    {
        const double perMetre = (W / 2.0) / std::tan(kArcFov / 2 * M_PI / 180.0) / (kArcEye.z() - p.z());
        *x = W / 2.0 + (p.x() - kArcEye.x()) * perMetre;
        *y = H / 2.0 - (p.y() - kArcEye.y()) * perMetre;
    }
};

// About halfway, the dust lies along the way from where the gun lay to the point the arc has
// reached (4/10 of the way to its taker), and not yet at the taker.
TEST_F(Paintgun4DustArcGl, PickedUpTheGunDrawsItsDustArcFromWhereItLayToItsTaker)
{
    int blank = 0;
    const std::vector<u8> ours = arcAfter(kArcHalfway, &blank);
    ASSERT_EQ(ours.size(), size_t(W * H * 4));
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(ours, W, H, "/tmp/paintgun-dust-arc.png");
    EXPECT_EQ(blank, 0) << "frames in which the arc ran and nothing was drawn";
    Triple halfway = kLying;
    halfway.addScaled(TripleDifference(kTaker, kLying), (kArcHalfway - 1) / 10.0);
    double sx = 0, sy = 0, hx = 0, hy = 0, tx = 0, ty = 0;
    pixelOf(kLying, &sx, &sy);
    pixelOf(halfway, &hx, &hy);
    pixelOf(kTaker, &tx, &ty);
    const double perMetre = std::hypot(hx - sx, hy - sy) / Triple::distance(halfway, kLying);
    int nearStart = 0, nearHalfway = 0, nearTaker = 0, off = 0, outside = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (!Covered(ours, x, y))
                continue;
            const double px = x + 0.5, py = y + 0.5;
            const double dx = hx - sx, dy = hy - sy;
            const double t = std::clamp(((px - sx) * dx + (py - sy) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
            nearStart += std::hypot(px - sx, py - sy) < 0.3 * perMetre;
            nearHalfway += std::hypot(px - hx, py - hy) < 0.3 * perMetre;
            nearTaker += std::hypot(px - tx, py - ty) < 0.3 * perMetre;
            off += std::hypot(px - sx - t * dx, py - sy - t * dy) > 1.0 * perMetre;
            outside += x < kArcCrop.x || x >= kArcCrop.x + kArcCrop.width || y < kArcCrop.y ||
                       y >= kArcCrop.y + kArcCrop.height;
        }
    EXPECT_GT(nearStart, 5);
    EXPECT_GT(nearHalfway, 5);
    EXPECT_EQ(nearTaker, 0);
    EXPECT_EQ(off, 0);
    EXPECT_EQ(outside, 0) << "the crop holds the whole arc";
    EXPECT_EQ(CompareWithGolden(CropRgba(ours, W, kArcCrop), kArcCrop.width, kArcCrop.height, kArcCrop.name), "");
}

TEST_F(Paintgun4DustArcGl, TheArcTwoStepsEarlierOrLaterFailsTheGolden)
{
    if (std::getenv("ZAMTA_UPDATE_GOLDENS"))
        GTEST_SKIP() << "goldens are being rewritten";
    for (const int steps : {kArcHalfway - 2, kArcHalfway + 2}) {
        const std::vector<u8> other = CropRgba(arcAfter(steps), W, kArcCrop);
        EXPECT_NE(CompareWithGolden(other, kArcCrop.width, kArcCrop.height, kArcCrop.name), "") << steps;
        // Back in the world for the next pick-up; its arc has ended.
        for (int i = 0; i < 30; ++i)
            run(1);
    }
}

}  // namespace
