// The hoverboat viewable over a recording view link: boarding, thrust and its boost, the phaser,
// leaving, the axes, the roll filter and the driver seat switch, with the default tuning unless a
// case sets a value.
#include "Hoverboat/HoverboatViewable.h"

#include "RecordingHoverVehicleLinks.h"
#include "RecordingRenderCore.h"
#include "RecordingRenderer.h"
#include "Ren/TwodRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr u32 kDriver = 900, kBackRight = 904;

class HoverboatViewableTest : public ::testing::Test
{
protected:
    HoverboatViewableTest()
    {
        link.defineSounds({u"startUp", u"shutDown", u"thrust", u"thrustBoost", u"rise", u"roll", u"pitch", u"turn",
                           u"ambient", u"lock", u"unlock", u"ambientPhaser"});
        params.ambientSoundPhaserOn = 1;
        for (u32 i = 0; i < 5; ++i)
            block.seats[i].id = kDriver + i;
        link.occupiedSeat = kDriver;
        link.setShared(block);
    }
    void start()
    {
        link.setParams(params);
        view.initialize();
    }
    void analysis(bool thrusting, double rollTerm = 0.0)
    {
        block.analysis.thrusting = thrusting;
        block.analysis.rollTerm = rollTerm;
        link.setShared(block);
    }
    void steps(int n)
    {
        for (int i = 0; i < n; ++i)
            view.step();
    }
    const RecordingHoverVehicleViewLink::Axis& lastAxis(const char16_t* name)
    {
        for (auto it = link.axes.rbegin(); it != link.axes.rend(); ++it)
            if (it->name == name)
                return *it;
        static RecordingHoverVehicleViewLink::Axis none{u"", -9, -9, -9};
        return none;
    }

    HoverboatParams params;
    HoverboatSharedBlock block;
    RecordingHoverVehicleViewLink link;
    HoverboatViewable view{&link};
};

TEST_F(HoverboatViewableTest, ADriverBoards)
{
    start();
    EXPECT_EQ(link.sound(u"ambient").range, 40.0);
    EXPECT_EQ(link.sound(u"lock").volume, 0.0);
    steps(2);
    link.occupant = 5;
    view.step();
    EXPECT_EQ(link.sound(u"startUp").starts, 1);
    EXPECT_NEAR(link.sound(u"startUp").volume, 0.335, 1e-12);
    EXPECT_TRUE(link.animations[u"activated"]);
    EXPECT_TRUE(link.effects[1]);
    EXPECT_FALSE(link.effects[0]);
    const double before = link.sound(u"ambient").volume;
    view.step();
    EXPECT_EQ(link.sound(u"startUp").starts, 1);
    EXPECT_NEAR(link.sound(u"ambient").volume, std::min(before + 0.012, 0.2), 1e-12);
    EXPECT_EQ(link.sound(u"ambient").range, 40.0);
    steps(30);
    EXPECT_NEAR(link.sound(u"ambient").volume, 0.2, 1e-12);
}

// The master volume is held within [1e-12, 1] and scales what each sound is given: the start-up
// one-shot at 0.335 reaches the sound at 0.335 under a master of 2 (taken as 1), at 0.1675 under
// 0.5, and under 0 (taken as 1e-12) it is too quiet to start at all.
TEST_F(HoverboatViewableTest, TheMasterVolumeIsHeldWithinItsBoundsAndScalesEverySound)
{
    const struct
    {
        double master;
        double given;
        int starts;
    } cases[] = {{2.0, 0.335, 1}, {1.0, 0.335, 1}, {0.5, 0.1675, 1}, {0.0, 0.335e-12, 0}, {-3.0, 0.335e-12, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.master);
        link.sound(u"startUp") = {};
        link.occupant = 0;
        params.soundMasterVolumeScalar = c.master;
        start();
        view.step();
        link.occupant = 5;
        view.step();
        EXPECT_EQ(link.sound(u"startUp").starts, c.starts);
        EXPECT_NEAR(link.sound(u"startUp").volume, c.given, 1e-15);
        // The ambient hum climbs by the ramp step in logical units whatever the master.
        const double before = link.sound(u"ambient").volume;
        view.step();
        EXPECT_NEAR(link.sound(u"ambient").volume - before, 0.012 * std::clamp(c.master, 1e-12, 1.0), 1e-15);
    }
}

TEST_F(HoverboatViewableTest, ThrustPlaysItsBoostOncePerStart)
{
    start();
    link.occupant = 5;
    view.step();
    link.random = 0.25;
    analysis(true);
    view.step();
    EXPECT_EQ(link.sound(u"thrustBoost").starts, 1);
    EXPECT_NEAR(view.phaserOffset(), 0.09 + 0.25 * (0.12 - 0.09), 1e-12);
    link.random = 0.75;
    steps(5);
    EXPECT_EQ(link.sound(u"thrustBoost").starts, 1);
    // The phaser shadows the thrust sound's volume and bend.
    EXPECT_NEAR(link.sound(u"ambientPhaser").volume, link.sound(u"thrust").volume, 1e-12);
    EXPECT_NEAR(link.sound(u"ambientPhaser").pitch, link.sound(u"thrust").pitch + view.phaserOffset(), 1e-12);
    analysis(false);
    view.step();
    analysis(true);
    view.step();
    EXPECT_EQ(link.sound(u"thrustBoost").starts, 2);
    EXPECT_NEAR(view.phaserOffset(), 0.09 + 0.75 * 0.03, 1e-12);
}

TEST_F(HoverboatViewableTest, ForwardAndBackwardTogetherThrust)
{
    start();
    link.occupant = 5;
    link.word = HoverboatForward | HoverboatBackward;
    view.step();
    EXPECT_EQ(lastAxis(u"UiAxis").frontBack, 1.0);
    EXPECT_TRUE(link.effects[0]);
    link.word = HoverboatBackward2 | HoverboatLeft;
    view.step();
    EXPECT_EQ(lastAxis(u"UiAxis").frontBack, -1.0);
    EXPECT_EQ(lastAxis(u"UiAxis").leftRight, -1.0);
    EXPECT_FALSE(link.effects[0]);
}

TEST_F(HoverboatViewableTest, TheDriverLeaves)
{
    start();
    link.occupant = 5;
    analysis(true);
    link.word = HoverboatForward;
    steps(40);
    const double thrust = link.sound(u"thrust").volume;
    ASSERT_GT(thrust, 0.05);
    link.occupant = 0;
    view.step();
    EXPECT_EQ(link.sound(u"shutDown").starts, 1);
    EXPECT_NEAR(link.sound(u"shutDown").volume, 0.2, 1e-12);
    EXPECT_NEAR(link.sound(u"thrust").volume, thrust - 0.012, 1e-12);
    EXPECT_FALSE(link.animations[u"activated"]);
    EXPECT_FALSE(link.effects[0]);
    EXPECT_FALSE(link.effects[1]);
    const auto& ui = lastAxis(u"UiAxis");
    EXPECT_EQ(ui.leftRight, 0.0);
    EXPECT_EQ(ui.frontBack, 0.0);
    EXPECT_EQ(link.sound(u"ambient").range, 20.0);
    steps(60);
    EXPECT_EQ(link.sound(u"shutDown").starts, 1);
    EXPECT_FALSE(link.sound(u"thrust").playing);
    EXPECT_EQ(link.sound(u"thrust").volume, 0.0);
    EXPECT_NEAR(link.sound(u"ambient").volume, 0.12, 1e-12);
}

TEST_F(HoverboatViewableTest, BothPhaserPitchKeysZeroTurnThePhaserOff)
{
    params.ambientSoundPhaserRandomPitchMin = 0.0;
    params.ambientSoundPhaserRandomPitchMax = 0.0;
    start();
    EXPECT_EQ(view.params().ambientSoundPhaserOn, 0);
    link.occupant = 5;
    analysis(true);
    steps(5);
    EXPECT_EQ(link.sound(u"ambientPhaser").volume, -1.0);  // never touched
    EXPECT_FALSE(link.sound(u"ambientPhaser").playing);
}

// A steady roll falls silent; a change in roll sounds.
TEST_F(HoverboatViewableTest, TheRollSoundFollowsTheChangeOfRoll)
{
    params.rollSoundDifferentialScalar = 1.0;
    params.rollSoundHysteresisScalar = 0.0;
    params.rollSoundNaturalDifferentialMaximum = 0.1;
    start();
    link.occupant = 5;
    analysis(false, 0.3);
    steps(3);
    EXPECT_NEAR(link.sound(u"roll").volume, 0.0, 1e-12);
    EXPECT_FALSE(link.sound(u"roll").playing);
    analysis(false, 0.35);
    view.step();
    // The difference 0.05 over the maximum 0.1: half way up the cosine ease from -0.25 to 0.25.
    EXPECT_GT(link.sound(u"roll").volume, 0.05);
    EXPECT_TRUE(link.sound(u"roll").playing);
    view.step();
    EXPECT_NEAR(link.sound(u"roll").volume, 0.0, 1e-12);
    EXPECT_FALSE(link.sound(u"roll").playing);
}

TEST_F(HoverboatViewableTest, TheBackRightSeatCanDrive)
{
    params.debugDriveFromBackRight = 1;
    start();
    link.occupiedSeat = kBackRight;
    link.occupant = 5;
    view.step();
    EXPECT_EQ(link.sound(u"startUp").starts, 1);
    EXPECT_TRUE(link.animations[u"activated"]);
    link.occupiedSeat = kDriver;
    view.step();
    EXPECT_EQ(link.sound(u"shutDown").starts, 1);
}

TEST_F(HoverboatViewableTest, TheTiltAxisFollowsTheAnalysis)
{
    start();
    block.analysis.rollInput = 2.0;
    block.analysis.pitchTerm = -0.25;
    block.analysis.rollTerm = 0.5;
    link.setShared(block);
    view.step();
    const auto& tpr = lastAxis(u"TprAxis");
    EXPECT_EQ(tpr.leftRight, 1.0);
    EXPECT_EQ(tpr.upDown, -0.25);
    EXPECT_EQ(tpr.frontBack, -0.5);
}

// The debug picture: the three balls, the hull (outside, inside, rim) and the engine box.
TEST_F(HoverboatViewableTest, TheDebugPictureShowsBallsHullAndEngine)
{
    params.frontBallRadius = 0.3;
    params.rearBallRadius = 0.5;
    params.debugBoatWidth = 2.0;
    params.debugBoatHeight = 1.0;
    params.debugBoatLength = 4.0;
    params.debugBoatThickness = 0.2;
    params.debugBoatXOffset = 0.5;
    params.debugBoatYOffset = 0.0;
    params.debugBoatZOffset = 0.0;
    params.debugBoatEngineXOffset = 0.0;
    params.debugBoatEngineYOffset = 0.0;
    params.debugBoatEngineZOffset = 2.0;
    for (u32 k = 0; k < 3; ++k)
        block.balls[k] = k;
    link.setShared(block);
    link.ballPositions[0] = Triple(-1, 0, -2);
    link.ballPositions[1] = Triple(1, 0, -2);
    start();
    link.ballIds.clear();
    RecordingRenderer renderer;
    link.renderer = &renderer;
    link.position = Triple(1, 2, 3);
    view.step();
    ASSERT_EQ(renderer.shapes.size(), 4u);  // the alpha, then three spheres
    EXPECT_EQ(renderer.shapes[0], "alpha 128");
    EXPECT_EQ(renderer.shapes[1], "sphere -1,0,-2 r0.3 8 8");
    EXPECT_EQ(renderer.shapes[2], "sphere 1,0,-2 r0.3 8 8");
    EXPECT_EQ(renderer.shapes[3], "sphere 0,0,0 r0.5 8 8");
    ASSERT_EQ(renderer.primitives.size(), 20u);
    const struct
    {
        size_t from, to;
        u8 r, g, b;
    } colours[] = {{0, 5, 0xC0, 0xC0, 0x40}, {5, 10, 0x90, 0x50, 0x10}, {10, 14, 0xC0, 0xC0, 0x40}, {14, 20, 0x80, 0x40, 0x20}};
    for (const auto& c : colours)
        for (size_t i = c.from; i < c.to; ++i) {
            const auto& p = renderer.primitives[i];
            EXPECT_EQ(p.kind, 'q');
            EXPECT_EQ(p.red, c.r) << i;
            EXPECT_EQ(p.green, c.g) << i;
            EXPECT_EQ(p.blue, c.b) << i;
            EXPECT_EQ(p.lineWidth, 4.0f);
        }
    // The outside box's bottom starts at its front left corner: the hull's origin (the boat moved
    // 0.5 along its right axis) less half the width and half the length.
    const Triple& corner = renderer.primitives[0].points[0];
    EXPECT_DOUBLE_EQ(corner.x(), 1.5 - 1.0);
    EXPECT_DOUBLE_EQ(corner.y(), 2.0);
    EXPECT_DOUBLE_EQ(corner.z(), 3.0 - 2.0);
    // The inside box stands half the thickness up, shrunk by it on every side.
    const Triple& inner = renderer.primitives[5].points[0];
    EXPECT_DOUBLE_EQ(inner.x(), 1.5 - 0.8);
    EXPECT_DOUBLE_EQ(inner.y(), 2.1);
    EXPECT_DOUBLE_EQ(inner.z(), 3.0 - 1.8);
    // The engine box's top face lies at its height, 2 back from the hull's origin.
    const Triple& top = renderer.primitives[19].points[0];
    EXPECT_DOUBLE_EQ(top.y(), 2.0 + 0.1);
    EXPECT_DOUBLE_EQ(top.z(), 3.0 + 2.0 - 0.05);
}

TEST_F(HoverboatViewableTest, NoDebugPictureWhenTheTuningOrTheMassSaysNo)
{
    params.debugRender = 0;
    start();
    RecordingRenderer renderer;
    link.renderer = &renderer;
    view.step();
    EXPECT_TRUE(renderer.primitives.empty());
    EXPECT_TRUE(renderer.shapes.empty());
    params.debugRender = 1;
    start();
    link.mass = false;
    view.step();
    EXPECT_TRUE(renderer.primitives.empty());
}

// The number panel: the level speed and the lift demand, one row each in seven-segment glyphs,
// then the dark strip behind them. 8.0 prints "8.000000" (7 + 1 + 6 * 6 segments) and -1.0
// "-1.000000" (1 + 2 + 1 + 6 * 6): 84 lines; the strip reaches the third line's top, y 60.
class HoverboatPanelTest : public HoverboatViewableTest
{
protected:
    HoverboatPanelTest()
    {
        core.sorter.attach(nullptr, &core);
        core.width = 800;
        core.height = 600;
        twod.refreshScreenSize();
        params.debugRender = 0;
        params.debugRenderHud = 1;
        block.analysis.levelSpeed = 8.0;
        link.setShared(block);
        HoverboatSimState state;
        state.heightBias = -1.0;
        link.state.assign(reinterpret_cast<const u8*>(&state), reinterpret_cast<const u8*>(&state) + sizeof state);
        link.twod = &twod;
        link.renderer = reinterpret_cast<PixRenderer*>(&frame);
    }
    // The queued overlay items: lines, and the strip's corners when one is queued.
    int lines(std::vector<Triple>* strip = nullptr)
    {
        struct Capture final : public RecordingRenderCore
        {
            int lines = 0;
            std::vector<Triple> quad;
            void drawLine(const Triple*, const Triple*) override { ++lines; }
            void drawQuad(const Triple* a, const Triple* b, const Triple* c, const Triple* d) override
            {
                quad = {*a, *b, *c, *d};
            }
        } capture;
        for (RenOp* op = core.sorter.overlayOps(); op != nullptr; op = op->next)
            op->draw(&capture);
        if (strip)
            *strip = capture.quad;
        return capture.lines;
    }

    RecordingRenderCore core;
    TwodRenderer twod{&core.sorter, &core};
    int frame = 0;
};

TEST_F(HoverboatPanelTest, TheLevelSpeedAndLiftDemandRowsAndTheirStrip)
{
    start();
    view.step();
    std::vector<Triple> strip;
    EXPECT_EQ(lines(&strip), 84);
    ASSERT_EQ(strip.size(), 4u);
    const double corners[4][2] = {{0.745, 0.02}, {0.745, 0.075}, {0.9325, 0.075}, {0.9325, 0.02}};
    for (int i = 0; i < 4; ++i) {
        // The first corner snaps to a pixel edge (1/800).
        EXPECT_NEAR(strip[i].x(), corners[i][0], 0.00125) << i;
        EXPECT_NEAR(strip[i].y(), corners[i][1], 0.00125) << i;
    }
}

TEST_F(HoverboatPanelTest, NoPanelOutsideTheRenderPassWithoutMassOrWhenTheTuningSaysNo)
{
    struct Case
    {
        const char* name;
        bool renderer;
        bool mass;
        s32 hud;
    };
    const Case cases[] = {
        {"not rendered", false, true, 1},
        {"no mass", true, false, 1},
        {"panel off", true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core.sorter.reset();
        params.debugRenderHud = c.hud;
        start();
        link.renderer = c.renderer ? reinterpret_cast<PixRenderer*>(&frame) : nullptr;
        link.mass = c.mass;
        view.step();
        EXPECT_EQ(core.sorter.overlayOps(), nullptr);
    }
}

}  // namespace
