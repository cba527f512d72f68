// The hoverpack viewable over a recording view link with the default tuning: animation, axis,
// effects and the nine sounds through mounting, riding, nitro, dismounting and locking.
#include "Hoverpack/HoverpackViewable.h"

#include "Hoverpack/HoverpackRecords.h"
#include "RecordingHoverVehicleLinks.h"
#include "RecordingRenderer.h"
#include "ScriptConfigTable.h"

#include <gtest/gtest.h>

namespace {

class HoverpackViewableTest : public ::testing::Test
{
protected:
    HoverpackViewableTest()
    {
        link.defineSounds({u"nitro", u"nitroLoop", u"idle", u"start", u"stop", u"yaw", u"ground", u"engine", u"lock"});
        view.initialize();
    }
    void steps(int n)
    {
        for (int i = 0; i < n; ++i)
            view.step();
    }
    RecordingHoverVehicleViewLink link;
    HoverpackViewable view{&link};
};

TEST_F(HoverpackViewableTest, InitializeSetsEachSoundsRangeAndSilencesIt)
{
    const std::pair<const char16_t*, double> ranges[] = {{u"nitro", 100}, {u"nitroLoop", 100}, {u"idle", 35},
                                                         {u"start", 100}, {u"stop", 100},      {u"yaw", 20},
                                                         {u"ground", 20}, {u"engine", 100},    {u"lock", 100}};
    for (const auto& [name, range] : ranges) {
        EXPECT_EQ(link.sound(name).range, range) << std::string(name, name + 3);
        EXPECT_EQ(link.sound(name).volume, 0.0);
    }
}

TEST_F(HoverpackViewableTest, MountingAndDismounting)
{
    steps(3);
    link.occupant = 5;
    view.step();
    EXPECT_TRUE(link.animations[u"activated"]);
    EXPECT_EQ(link.sound(u"start").starts, 1);
    EXPECT_NEAR(link.sound(u"start").volume, 0.35, 1e-12);
    EXPECT_TRUE(link.sound(u"idle").playing);
    EXPECT_EQ(link.sound(u"idle").pitch, 0.0);
    // The ground sound stays silent on the first driven step.
    EXPECT_FALSE(link.sound(u"ground").playing);
    EXPECT_EQ(link.effects[1], true);
    EXPECT_EQ(link.effects[0], false);
    steps(5);
    EXPECT_EQ(link.sound(u"start").starts, 1);

    link.occupant = 0;
    const double idle = link.sound(u"idle").volume;
    view.step();
    EXPECT_FALSE(link.animations[u"activated"]);
    EXPECT_EQ(link.sound(u"stop").starts, 1);
    EXPECT_NEAR(link.sound(u"stop").volume, 0.35, 1e-12);
    EXPECT_NEAR(link.sound(u"idle").volume, std::max(idle - 0.012, 0.5 * 0.085), 1e-12);
    EXPECT_EQ(link.sound(u"idle").pitch, -0.5);
    EXPECT_EQ(link.effects[1], false);
    steps(60);
    EXPECT_NEAR(link.sound(u"idle").volume, 0.5 * 0.085, 1e-12);
}

TEST_F(HoverpackViewableTest, TheEngineRampsToFullIn30Steps)
{
    link.occupant = 5;
    link.word = HoverpackThrust;
    link.ballVelocities[0] = Triple(0, 0, -20);  // speed 20 / 16: held at 0.999
    steps(29);
    const double full = 0.1 + (0.35 - 0.1) * 0.999;
    EXPECT_NEAR(link.sound(u"engine").volume, 29 * 0.012, 1e-9);
    view.step();
    EXPECT_NEAR(link.sound(u"engine").volume, full, 1e-9);
    EXPECT_EQ(link.effects[0], true);
    // Releasing the thrust ramps it down.
    link.word = 0;
    view.step();
    EXPECT_NEAR(link.sound(u"engine").volume, full - 0.012, 1e-9);
}

TEST_F(HoverpackViewableTest, ForwardWithBrakePlaysNitroOnceAndTheLoop)
{
    link.occupant = 5;
    view.step();
    link.word = HoverpackForward | HoverpackBrake;
    steps(40);
    EXPECT_EQ(link.sound(u"nitro").starts, 1);
    EXPECT_NEAR(link.sound(u"nitro").volume, 0.45, 1e-12);
    EXPECT_NEAR(link.sound(u"nitroLoop").volume, 0.45, 1e-12);
    link.word = 0;
    view.step();
    EXPECT_NEAR(link.sound(u"nitroLoop").volume, 0.45 - 0.012, 1e-12);
}

TEST_F(HoverpackViewableTest, ALockChangeEitherWayPlaysTheLock)
{
    link.lock = true;
    view.step();
    EXPECT_EQ(link.sound(u"lock").starts, 1);
    EXPECT_NEAR(link.sound(u"lock").volume, 0.45, 1e-12);
    view.step();
    EXPECT_EQ(link.sound(u"lock").starts, 1);
    link.lock = false;
    view.step();
    EXPECT_EQ(link.sound(u"lock").stops, 1);
    EXPECT_EQ(link.sound(u"lock").starts, 2);
}

TEST_F(HoverpackViewableTest, HiddenSilencesAllButTheLock)
{
    link.occupant = 5;
    link.word = HoverpackThrust;
    link.lock = true;
    steps(3);
    link.display = 2;
    link.axes.clear();
    view.step();
    for (const auto& [name, s] : link.sounds)
        EXPECT_EQ(s.playing, name == u"lock") << std::string(name.begin(), name.end());
    EXPECT_TRUE(link.axes.empty());
}

TEST_F(HoverpackViewableTest, TheAxisLeansWithTheTurnAndTheMotion)
{
    link.config = ScriptValue();
    link.occupant = 5;
    // The driver looks a quarter turn to the right: the board's right axis is the goal's front.
    link.goal.setRightUpBackward(Triple(0, 0, 1), Triple(0, 1, 0), Triple(-1, 0, 0));
    link.ballVelocities[0] = Triple(0, 2, 0);
    view.step();
    ASSERT_EQ(link.axes.size(), 1u);
    EXPECT_EQ(link.axes[0].name, u"UiAxis");
    EXPECT_NEAR(link.axes[0].leftRight, 1.0, 1e-6);
    EXPECT_EQ(link.axes[0].upDown, 0.0);
    // 2 * 0.1 + 0 + 0 + 0.1 (the default scales and offset).
    EXPECT_NEAR(link.axes[0].frontBack, 0.3, 1e-9);
}

TEST_F(HoverpackViewableTest, TheDebugPictureShowsBallsContactsLiftAndBoard)
{
    link.config = ScriptValue();
    RecordingRenderer renderer;
    link.renderer = &renderer;
    link.ballPositions[0] = Triple(0, 2, 0);
    link.ballPositions[1] = Triple(0, 1, 0);
    view.drawDebug();  // "renderDebug" is 0 by default: only the reset
    EXPECT_TRUE(renderer.primitives.empty());
    EXPECT_TRUE(renderer.shapes.empty());

    HoverpackParams params;
    params.renderDebug = 1;
    HoverpackSimState state;
    state.cruise = 1.0;
    link.state.assign(reinterpret_cast<const u8*>(&state), reinterpret_cast<const u8*>(&state) + sizeof state);
    link.doid = 8801;
    RovivBallContactState ball;
    ball.positionBefore = Triple(0, 2, 0);
    ball.slots[0].kind = 3;
    ball.slots[0].point = Triple(0, 1.5, 0);
    ball.slots[0].normal = Triple(0, 1, 0);
    ball.deepest = &ball.slots[0];
    HoverpackBallStateTable::Shared().write(8801, state, 0, ball, 1);
    link.ground = 1.5;
    ScriptConfigTable script;
    link.config = script.make("{ renderDebug = 1, boardBallRadius = 0.2, hangingBallRadius = 0.15,"
                              " idleFieldDropOffHeight = 0.5, turboFieldHeightMax = 4 }");
    view.initialize();
    view.drawDebug();
    HoverpackBallStateTable::Shared().remove(8801);
    link.config = ScriptValue();

    // Spheres: hang ball, board ball, the two centre dots, the contact's dot, the field's foot.
    ASSERT_EQ(renderer.shapes.size(), 6u);
    EXPECT_EQ(renderer.shapes[0], "sphere 0,1,0 r0.15 8 8");
    EXPECT_EQ(renderer.shapes[1], "sphere 0,2,0 r0.2 8 8");
    EXPECT_EQ(renderer.shapes[4], "sphere 0,1.5,0 r0.05 8 8");
    EXPECT_EQ(renderer.shapes[5], "sphere 0,0.5,0 r0.1 8 8");
    // Lines: hang to board, contact to ball, the arrow and its two head lines, the field; quads:
    // the field's top, the board's top face.
    std::string kinds;
    for (const auto& p : renderer.primitives)
        kinds += p.kind;
    EXPECT_EQ(kinds, "llllllqq");
    const auto& arrow = renderer.primitives[2];
    EXPECT_DOUBLE_EQ(arrow.points[1].y(), 2.0);  // half the normal up from the contact point
    EXPECT_EQ(arrow.lineWidth, 2.0f);
    EXPECT_EQ(arrow.red, 255);  // kind 3: white
    EXPECT_EQ(arrow.green, 255);
    const auto& field = renderer.primitives[5];
    EXPECT_DOUBLE_EQ(field.points[1].y(), 0.5 + 1.5);  // ground, then the fade's height over the cruise
    EXPECT_EQ(field.red, 224);
}

}  // namespace
