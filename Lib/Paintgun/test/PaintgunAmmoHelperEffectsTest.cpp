// The ammunition's smoke trails and splash: the aim trail made while aiming on a host with a
// viewer and set up in the paint's smoke colour, the splash made once in the paint colour, its
// colour and drop count following the configuration, a paint's burst where it struck, a ball's
// trail from its launch point to where it struck, and the flying ball's chain of sprites.
#include "Paintgun/PaintgunAmmoHelper.h"
#include "Paintgun/PaintgunAmmoHelperBullet.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "ZamtaCore/RunMode.h"

#include "FixedCameraView.h"
#include "FixedViewableHelper.h"
#include "PaintgunAmmoRecords.h"
#include "RecordingFxEffects.h"
#include "RecordingPaintVictim.h"
#include "RecordingRenderer.h"
#include "StubTexAsset.h"
#include "StubTexAssetManager.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

int sViewerToken;
int sRendererToken;

class Effects : public ::testing::Test
{
protected:
    Effects()
    {
        env = NewHashingEnvironment();
        helper.setEnvironment(env->environment());
        helper.setDoid(81);
        helper.setEffectMakers({RecordingFxEffects::MakeTrail, RecordingFxEffects::MakeSplatter});
        viewable.block.rendererHandle = reinterpret_cast<PixRenderer*>(&sRendererToken);
        helper.setViewableHelper(&viewable);
        configure(36, [](PaintgunAmmoHelperDasp& r) { r.color.index = 5; });
        configure(40, [](PaintgunAmmoHelperDasp& r) { r.dropsMultiplier = 5; });
    }
    ~Effects() override { env->deleteMe(); }

    template <class F>
    void configure(u32 code, F set)
    {
        ApplyAmmoRecord(helper, code, set);
    }

    void withViewer() { SetViewer(env->environment(), reinterpret_cast<PixViewer*>(&sViewerToken)); }

    std::vector<std::string> takeCalls()
    {
        std::vector<std::string> out;
        out.swap(fx.calls);
        return out;
    }

    RecordingFxEffects fx;
    PoxHashingEnvironment* env;
    FixedViewableHelper viewable;
    PaintgunAmmoHelper helper;
};

TEST_F(Effects, AimingMakesASmokeTrailInThePaintsSmokeColour)
{
    withViewer();
    TestLogCapture log(u"Paintgun");
    helper.setAimState(0);
    EXPECT_TRUE(log.contains(std::string("PaintgunAmmoHelper 81: switching to aim state 0\n"), 4));
    // Red paint 0xFF2832CF: each byte b becomes trunc(b * 84 / 255 + 71).
    const std::vector<std::string> expected = {
        "trail 1 setRenderSettings",
        "trail 1 setPuffInitialRadius 0.06",
        "trail 1 setPuffRadiusGrowthRate 0.2",
        "trail 1 setDensity 0.4",
        "trail 1 setColor 0xff54578b",
        "trail 1 setPuffLifespan 1.2",
        "trail 1 setEnvironment",
        "trail 1 setPuffTexture Paintgun/smokeTrailPuff1.png",
        "trail 1 setStreakTexture Paintgun/smokeTrailStreak1.png",
        "trail 1 setStreakTextureCells {0,0.25,1,1.5} {0.125,0.375,1,1.5} {0,0.25,0.875,1.375} {0.125,0.375,0.875,1.375}",
        "trail 1 setTextureParameter 1 1",
        "trail 1 setSubviewableDesc",
        "trail 1 setRunMode 3",
    };
    EXPECT_EQ(takeCalls(), expected);
    ASSERT_EQ(fx.trails.size(), 1u);
    EXPECT_EQ(fx.trails[0]->settings.rendererHandle, viewable.block.rendererHandle);
    EXPECT_EQ(fx.trails[0]->environment, env->environment());
    EXPECT_EQ(helper.aimTrail(), fx.trails[0].get());
    // The trail steps with the helper; aiming again makes no second trail.
    helper.step(nullptr);
    helper.setAimState(0);
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"trail 1 step"});
    // Other states change nothing; putting the gun away releases the trail.
    helper.setAimState(7);
    EXPECT_TRUE(takeCalls().empty());
    helper.setAimState(1);
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"trail 1 deleteMe"});
    EXPECT_EQ(helper.aimTrail(), nullptr);
    helper.setAimState(1);
    EXPECT_TRUE(takeCalls().empty());
}

TEST_F(Effects, NoAimTrailWithoutAViewer)
{
    helper.setAimState(0);
    helper.step(nullptr);
    EXPECT_TRUE(fx.calls.empty());
    EXPECT_EQ(helper.aimTrail(), nullptr);
}

TEST_F(Effects, SplashIsMadeOnceAndFollowsTheConfiguration)
{
    EXPECT_FALSE(helper.splatterActive());
    helper.drawSplatter();
    ViewerSubviewableDescNode node{};
    ViewerSubviewableDescNode other{};
    helper.setUpSplatter(&node, viewable.block);
    const std::vector<std::string> expected = {
        "splatter setMemoryPool 7200", "splatter setSubviewableDesc", "splatter setColor 0xff2832cf",
        "splatter setRenderSettings",  "splatter setDropSizeSpread 0.1", "splatter setDropsPerBurst 15",
        "splatter setRunMode 3",
    };
    EXPECT_EQ(takeCalls(), expected);
    ASSERT_EQ(fx.splatters.size(), 1u);
    EXPECT_EQ(fx.splatters[0]->node, &node);
    helper.setUpSplatter(&other, viewable.block);
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"splatter setSubviewableDesc"});
    EXPECT_EQ(fx.splatters[0]->node, &other);
    EXPECT_EQ(fx.splatters.size(), 1u);
    fx.splatters[0]->active = true;
    EXPECT_TRUE(helper.splatterActive());
    helper.drawSplatter();
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"splatter step", "splatter render"}));
    // Blue paint and a smaller drop count reach the splash; the same colour again does not.
    configure(36, [](PaintgunAmmoHelperDasp& r) { r.color.index = 1; });
    configure(40, [](PaintgunAmmoHelperDasp& r) { r.dropsMultiplier = 2; });
    configure(36, [](PaintgunAmmoHelperDasp& r) { r.color.index = 1; });
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"splatter setColor 0xffdc8b64", "splatter setDropsPerBurst 6"}));
}

TEST_F(Effects, PaintBurstsWhereTheBallStruck)
{
    withViewer();
    ViewerSubviewableDescNode node{};
    PaintgunAmmoHelperBullet* bullet = helper.newBulletEffect(RenderSettingsBlock{});
    RecordingPaintVictim victim;
    // No splash set up yet: nothing to burst.
    bullet->paint(nullptr, &victim, Triple(1, 2, 3), Triple(0, 0, -50), Triple(0, 0, 1));
    EXPECT_TRUE(fx.calls.empty());
    helper.setUpSplatter(&node, viewable.block);
    takeCalls();
    bullet->paint(nullptr, &victim, Triple(1, 2, 3), Triple(0, 0, -50), Triple(0, 0, 1));
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"splatter setUpDirection (0,1,0)",
                                                     "splatter splat (1,2,3) (0,0,-50) (0,0,1)",
                                                     "splatter splatAt (1,2,3)"}));
    helper.splatterAt(Triple(4, 5, 6));
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"splatter setUpDirection (0,1,0)", "splatter splatAt (4,5,6)"}));
    bullet->release();
}

TEST_F(Effects, BallTrailIsMadeAtItsFirstPlacement)
{
    PaintgunAmmoHelperBullet* bullet = helper.newBulletEffect(viewable.block);
    ViewerSubviewableDescNode node{};
    bullet->setRenderPosition(&node, Triple(3, 4, 5));
    const std::vector<std::string> calls = takeCalls();
    ASSERT_EQ(calls.size(), 14u);
    EXPECT_EQ(calls.front(), "trail 1 setRenderSettings");
    EXPECT_EQ(calls[12], "trail 1 setRunMode 3");
    EXPECT_EQ(calls.back(), "trail 1 setSubviewableDesc");
    EXPECT_EQ(fx.trails[0]->node, &node);
    EXPECT_EQ(fx.trails[0]->settings.rendererHandle, viewable.block.rendererHandle);
    EXPECT_EQ(node.wordPair[0], 1u);
    EXPECT_EQ(node.wordPair[1], 0u);
    EXPECT_EQ(node.centre.x(), 3.0);
    EXPECT_EQ(node.centre.z(), 5.0);
    // A second placement makes no second trail.
    bullet->setRenderPosition(&node, Triple(4, 4, 5));
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"trail 1 setSubviewableDesc"});
    bullet->moveTo(Triple(4, 4, 5), Triple(1, 0, 0));
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"trail 1 setTextureParameter 1 1"});
    bullet->release();
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"trail 1 deleteMe"});
}

TEST_F(Effects, TrailRunsFromTheLaunchPointToWhereTheBallStruck)
{
    withViewer();
    PaintgunAmmoHelperBullet* bullet = helper.newBulletEffect(viewable.block);
    RecordingPaintVictim victim;
    ViewerSubviewableDescNode node{};
    // A move before any node: kept as the start; no trail yet, so a frame draws nothing.
    bullet->moveTo(Triple(0, 0, 0), Triple(10, 0, 0));
    bullet->updateTrail(Triple(0, 0, 0), true, Triple(0.5, 0, 0), Triple(10, 0, 0));
    EXPECT_TRUE(takeCalls().empty());
    bullet->setRenderPosition(&node, Triple(0.5, 0, 0));
    takeCalls();
    // The frame starts the trail at the launch point; the flying ball's sprite is not drawn here.
    bullet->updateTrail(Triple(0, 0, 0), true, Triple(0.5, 0, 0), Triple(10, 0, 0));
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"trail 1 addPuff (0,0,0)", "trail 1 step"}));
    // The ball strikes 10 m on: the gap is filled every max(0.1 x 10, 0.4) = 1 m, short of the end.
    bullet->paint(nullptr, &victim, Triple(10, 0, 0), Triple(10, 0, 0), Triple(-1, 0, 0));
    std::vector<std::string> expected;
    for (int i = 1; i <= 9; ++i) {
        expected.push_back("trail 1 addPuff (" + std::to_string(i) + ",0,0)");
        expected.push_back("trail 1 step");
    }
    expected.push_back("trail 1 addPuff (10,0,0)");
    EXPECT_EQ(takeCalls(), expected);
    EXPECT_TRUE(bullet->hit());
    // Once struck, the sprite is hidden and the trail is stepped and drawn every frame.
    bullet->setRenderPosition(&node, Triple(10, 0, 0));
    takeCalls();
    bullet->updateTrail(Triple(0, 0, 0), true, Triple(10, 0, 0), Triple(0, 0, 0));
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"trail 1 step", "trail 1 render"}));
    bullet->release();
}

TEST_F(Effects, HitBeforeTheTrailHadPointsEndsItAtTheNextFrame)
{
    withViewer();
    PaintgunAmmoHelperBullet* bullet = helper.newBulletEffect(viewable.block);
    RecordingPaintVictim victim;
    ViewerSubviewableDescNode node{};
    bullet->paint(nullptr, &victim, Triple(1, 0, 0), Triple(10, 0, 0), Triple(-1, 0, 0));
    bullet->setRenderPosition(&node, Triple(1, 0, 0));
    takeCalls();
    // From the launch point to the hit 1 m on: points every 0.4 m, then the hit point.
    bullet->updateTrail(Triple(0, 0, 0), true, Triple(1, 0, 0), Triple(0, 0, 0));
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"trail 1 addPuff (0,0,0)", "trail 1 step",
                                                     "trail 1 addPuff (0.4,0,0)", "trail 1 step",
                                                     "trail 1 addPuff (0.8,0,0)", "trail 1 step",
                                                     "trail 1 addPuff (1,0,0)", "trail 1 step", "trail 1 render"}));
    // The end is drawn once.
    bullet->updateTrail(Triple(0, 0, 0), true, Triple(1, 0, 0), Triple(0, 0, 0));
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"trail 1 step", "trail 1 render"}));
    bullet->release();
}

// The bullet sprite's texture: the settings it was made with, the values passed to it, whether it
// has loaded.
class SpriteTexture final : public StubTexAsset
{
public:
    const TexSettings* settings() override { return &made; }
    PixRenTexture* renTexture() override { return reinterpret_cast<PixRenTexture*>(this); }
    bool isLoaded() override { return loaded; }
    bool isPending() override { return !loaded; }
    const WChar* name() override { return name_.c_str(); }
    int width() override { return made.width; }
    int height() override { return made.height; }
    void release() override { ++released; }
    void setParameter(double value) override { parameters.push_back(value); }

    std::u16string name_;
    TexSettings made{};
    bool loaded = true;
    int released = 0;
    std::vector<double> parameters;
};

class SpriteTextures final : public StubTexAssetManager
{
public:
    SpriteTextures() { preset = TexSettings{64, 64, 2, 1, 0x300, 7}; }
    PixTexAsset* getOrMakeTexAsset(const WChar* name, const TexSettings* settings) override
    {
        made.push_back(std::make_unique<SpriteTexture>());
        made.back()->name_ = name;
        made.back()->made = *settings;
        return made.back().get();
    }
    std::vector<std::unique_ptr<SpriteTexture>> made;
};

// What the sprites are drawn with; a base of the fixture so that it outlives the helper, which
// lets its texture go last.
struct SpriteServices
{
    RecordingRenderer renderer;
    SpriteTextures textures;
    FixedCameraView camera;
};

class Sprites : public SpriteServices, public Effects
{
protected:
    Sprites()
    {
        withViewer();
        viewable.block.rendererHandle = &renderer;
        viewable.block.textureService = &textures;
        viewable.block.currentViewProvider = &camera;
        camera.position = Triple(0, 0, 50);
        // The colour's report makes the sprite on a host with a viewer.
        configure(36, [](PaintgunAmmoHelperDasp& r) { r.color.index = 5; });
        bullet = helper.newBulletEffect(viewable.block);
        bullet->setRenderPosition(&node, Triple(0, 0, 0));
        takeCalls();
    }
    ~Sprites() override { bullet->release(); }

    // The sprites drawn: their placements and alphas, in order.
    std::vector<Triple> placed() const
    {
        std::vector<Triple> out;
        for (const std::string& line : renderer.shapes) {
            double x, y, z;
            if (std::sscanf(line.c_str(), "transform %lf,%lf,%lf", &x, &y, &z) == 3)
                out.emplace_back(x, y, z);
        }
        return out;
    }

    ViewerSubviewableDescNode node{};
    PaintgunAmmoHelperBullet* bullet = nullptr;
};

TEST_F(Sprites, SpriteTextureIsMadeWithThePaintColour)
{
    ASSERT_EQ(textures.made.size(), 1u);
    const SpriteTexture& texture = *textures.made[0];
    EXPECT_EQ(texture.name_, u"gn/bullet.dds");
    // The preset with a 16 x 16 size, the third word 5 and the low flag byte 1.
    EXPECT_EQ(texture.made.width, 16);
    EXPECT_EQ(texture.made.height, 16);
    EXPECT_EQ(texture.made.format, 5);
    EXPECT_EQ(texture.made.mipmapped, 1);
    EXPECT_EQ(texture.made.flags, 0x301);
    EXPECT_EQ(texture.made.reserved, 7);
    EXPECT_EQ(texture.parameters, std::vector<double>{1.0});
    EXPECT_EQ(helper.bulletTexture(), textures.made[0].get());
    // A new colour makes it again and lets the old one go.
    configure(36, [](PaintgunAmmoHelperDasp& r) { r.color.index = 1; });
    ASSERT_EQ(textures.made.size(), 2u);
    EXPECT_EQ(textures.made[0]->released, 1);
    EXPECT_EQ(helper.bulletTexture(), textures.made[1].get());
}

TEST_F(Sprites, NoSpriteTextureWithoutAViewer)
{
    PoxHashingEnvironment* bare = NewHashingEnvironment();
    PaintgunAmmoHelper other;
    other.setEnvironment(bare->environment());
    other.setViewableHelper(&viewable);
    ApplyAmmoRecord(other, 36, [](PaintgunAmmoHelperDasp& r) { r.color.index = 2; });
    EXPECT_EQ(other.bulletTexture(), nullptr);
    EXPECT_EQ(textures.made.size(), 1u);
    bare->deleteMe();
}

TEST_F(Sprites, FlyingBallIsAChainOfThirteenFadingSprites)
{
    bullet->updateTrail(Triple(0, 0, 0), true, Triple(10, 0, 0), Triple(100, 0, 0));
    // Red paint 0xFF2832CF with red and blue exchanged for the renderer, then the old colour back.
    ASSERT_GE(renderer.shapes.size(), 2u);
    EXPECT_EQ(renderer.shapes.front(), "color FFCF3228");
    EXPECT_EQ(renderer.shapes.back(), "color 00000000");
    // Sprites 0.2 m apart back along the flight, each smaller by 0.95 and fading by 1/14.
    const std::vector<Triple> at = placed();
    ASSERT_EQ(at.size(), 13u);
    ASSERT_EQ(renderer.primitives.size(), 13u);
    const u8 alphas[13] = {255, 236, 218, 200, 182, 163, 145, 127, 109, 91, 72, 54, 36};
    for (int i = 0; i < 13; ++i) {
        EXPECT_NEAR(at[i].x(), 10.0 - 0.2 * i, 1e-9) << i;
        EXPECT_EQ(at[i].y(), 0.0);
        const RecordingRenderer::Primitive& quad = renderer.primitives[i];
        EXPECT_EQ(quad.kind, 'q');
        EXPECT_EQ(quad.alpha, alphas[i]) << i;
        EXPECT_EQ(quad.texture, reinterpret_cast<PixRenTexture*>(textures.made[0].get()));
        const double half = 0.05 * std::pow(0.95, i);
        EXPECT_NEAR(quad.points[0].x(), -half, 1e-12) << i;
        EXPECT_NEAR(quad.points[0].y(), half, 1e-12) << i;
        EXPECT_NEAR(quad.points[2].x(), half, 1e-12) << i;
        EXPECT_NEAR(quad.points[2].y(), -half, 1e-12) << i;
    }
    const auto lighting = std::count(renderer.state.begin(), renderer.state.end(), "lighting 0");
    EXPECT_EQ(lighting, 2);
}

TEST_F(Sprites, ChainLengthFollowsTheFlightFromItsStart)
{
    struct Case
    {
        const char* what;
        Triple launch;
        bool launched;
        Triple position;
        Triple velocity;
        size_t sprites;
    };
    const Case cases[] = {
        {"not moved from its start", Triple(2, 0, 0), true, Triple(2, 0, 0), Triple(100, 0, 0), 1},
        {"never launched here: starts where it is", Triple(0, 0, 0), false, Triple(3, 0, 0), Triple(100, 0, 0), 1},
        // Flying back toward its start at 45 degrees: 0.2 x i x cos 45 passes 1 at i = 8.
        {"flying back toward its start", Triple(0, 0, 0), true, Triple(1, 1, 0), Triple(-10, 0, 0), 8},
        {"still ball, moved", Triple(0, 0, 0), true, Triple(1, 0, 0), Triple(0, 0, 0), 13},
    };
    for (const Case& c : cases) {
        renderer.shapes.clear();
        renderer.primitives.clear();
        bullet->updateTrail(c.launch, c.launched, c.position, c.velocity);
        EXPECT_EQ(placed().size(), c.sprites) << c.what;
        EXPECT_EQ(renderer.primitives.size(), c.sprites) << c.what;
    }
}

TEST_F(Sprites, NothingIsDrawnUntilTheSpriteHasLoaded)
{
    textures.made[0]->loaded = false;
    bullet->updateTrail(Triple(0, 0, 0), true, Triple(1, 0, 0), Triple(100, 0, 0));
    EXPECT_TRUE(renderer.primitives.empty());
    EXPECT_TRUE(takeCalls().empty());
    textures.made[0]->loaded = true;
    bullet->updateTrail(Triple(0, 0, 0), true, Triple(1, 0, 0), Triple(100, 0, 0));
    EXPECT_EQ(renderer.primitives.size(), 13u);
}

TEST_F(Sprites, FlyingBallsTrailFollowsItFrameByFrame)
{
    // The first point is where the ball is; the next frame fills the jump every
    // max(0.1 x 5, 0.4) = 0.5 m; later frames add the ball's point alone.
    bullet->updateTrail(Triple(0, 0, 0), true, Triple(1, 0, 0), Triple(100, 0, 0));
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"trail 1 addPuff (1,0,0)", "trail 1 step", "trail 1 render"}));
    bullet->updateTrail(Triple(0, 0, 0), true, Triple(6, 0, 0), Triple(100, 0, 0));
    std::vector<std::string> expected;
    for (double x = 1.5; x < 6.0; x += 0.5) {
        char text[48];
        std::snprintf(text, sizeof text, "trail 1 addPuff (%g,0,0)", x);
        expected.push_back(text);
        expected.push_back("trail 1 step");
    }
    expected.insert(expected.end(), {"trail 1 addPuff (6,0,0)", "trail 1 step", "trail 1 render"});
    EXPECT_EQ(takeCalls(), expected);
    bullet->updateTrail(Triple(0, 0, 0), true, Triple(7, 0, 0), Triple(100, 0, 0));
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"trail 1 addPuff (7,0,0)", "trail 1 step", "trail 1 render"}));
    // The same place again adds nothing.
    bullet->updateTrail(Triple(0, 0, 0), true, Triple(7, 0, 0), Triple(100, 0, 0));
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"trail 1 step", "trail 1 render"}));
}

}  // namespace
