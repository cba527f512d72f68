// The ammunition's smoke trails and splash: the aim trail made while aiming on a host with a
// viewer and set up in the paint's smoke colour, the splash made once in the paint colour, its
// colour and drop count following the configuration, a paint's burst where it struck, and a
// ball's trail from its launch point to where it struck.
#include "Paintgun/PaintgunAmmoHelper.h"
#include "Paintgun/PaintgunAmmoHelperBullet.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "ZamtaCore/RunMode.h"

#include "FixedViewableHelper.h"
#include "PaintgunAmmoRecords.h"
#include "RecordingFxEffects.h"
#include "RecordingPaintVictim.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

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

}  // namespace
