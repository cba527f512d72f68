// What an obstacle draws in a frame, on Mesa's llvmpipe: a single model; a group batched per model
// type or one instance at a time (the environment's "model" and "oneModel", or kill mode), with
// the same picture; killed instances blinking while the kill list is edited; nothing while
// carried; and each reason for not drawing logged once per 256 steps.
#include "Obstacle/Obstacle.h"

#include "Env/EnvAccessors.h"
#include "Viewer/ViewableHelper1.h"

#include "NarrowText.h"
#include "ObstacleGlPicture.h"
#include "ObstacleRecordFixtures.h"
#include "ObstacleRig.h"
#include "SomLoadRig.h"
#include "TestLogCapture.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ObstacleRenderDecisions : public ObstacleQuadPicture
{
protected:
    struct Shown
    {
        std::vector<u8> picture;
        std::vector<std::pair<Triple, FastOri>> poses;
        std::vector<std::string> reasons;
        // Logged when the same frame is drawn at the next step.
        std::vector<std::string> reasonsNextStep;
    };
    // The obstacle of the configuration with the quad, its model loaded; then the environment's
    // integers and the clock's time set, and one frame drawn (a pass that draws no models when
    // drawModels is 0).
    Shown show(const ObstacleDasp& config, const std::vector<std::pair<const char16_t*, s64>>& integers = {},
               double time = 1000.0, u64 doid = 77, u64 carrier = 0, double side = 1.0, u8 drawModels = 1)
    {
        Shown out;
        SomLoadRig models;
        putQuadModel(models, side);
        SceneViewer viewer;
        VirtualClock clock(time);
        {
            TwoCopyHost host;
            ObstacleRig rig(&host, doid, ObstacleSob);
            SetEventTimeClock(rig.env->environment(), &clock);
            start(host, rig, models, viewer);
            placeQuad(host, rig, models, viewer, config);
            if (outOfView >= 0)
                viewer.outOfView = rig.obstacle->viewableHelper()->subviewable(static_cast<unsigned>(outOfView));
            const ObstacleLayout& layout = rig.obstacle->layout();
            for (u32 i = 0; i < layout.count; ++i)
                out.poses.emplace_back(layout.poses[i].position, layout.poses[i].orientation);
            for (const auto& [name, value] : integers)
                rig.env->environment()->setIntegerVariable(GetStringId(name), value);
            if (carrier != 0) {
                ObstacleDasp carried = Arm(32);
                carried.carriableData.carriedByAfterTransitionStep = carrier;
                EXPECT_TRUE(rig.receive(carried));
            }
            // The reasons are logged at the step whose low 8 bits with the doid's are 0.
            host.clock().currentStepNumber = 1024 - static_cast<s64>(doid & 0xFF);
            out.reasons = drawLoggingReasons(viewer, &out.picture, drawModels);
            host.clock().currentStepNumber += 1;
            out.reasonsNextStep = drawLoggingReasons(viewer, nullptr, drawModels);
        }
        scene->deleteMe();
        scene = system->newImmediateRenderer();
        return out;
    }
    // The instance whose node the viewer finds out of view in the frames shown; none when negative.
    int outOfView = -1;
};

TEST_F(ObstacleRenderDecisions, ASingleModelIsDrawnAtItsPlace)
{
    const Shown one = show(ObstacleQuadGroup(1), {}, 1000.0, 77, 0, 2.0);
    ASSERT_EQ(one.poses.size(), 1u);
    EXPECT_TRUE(one.reasons.empty());
    const std::vector<u8> there = plainGl(one.poses, Triple(0, 0, 0), ObstacleQuadEye, 2.0);
    const std::vector<u8> aside = plainGl(one.poses, Triple(2, 0, 0), ObstacleQuadEye, 2.0);
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(one.picture, W, H, "/tmp/obstacle-single.png");
    expectPicture(one.picture, there, aside, "obstacle-single");
}

TEST_F(ObstacleRenderDecisions, OneByOneDrawsWhatTheBatchDraws)
{
    const Shown batched = show(ObstacleQuadGroup(4));
    ASSERT_EQ(batched.poses.size(), 4u);
    const std::vector<u8> there = plainGl(batched.poses, Triple(0, 0, 0));
    const int covered = ObstaclePictureCoveredCount(there);
    ASSERT_GT(covered, 300);
    EXPECT_LE(ObstaclePictureDiffering(batched.picture, there), covered / 25);
    struct Case
    {
        const char* description;
        std::vector<std::pair<const char16_t*, s64>> integers;
    };
    for (const Case& c : {Case{"\"model\" set", {{u"model", 1}}}, Case{"\"oneModel\" is this doid", {{u"oneModel", 77}}},
                          Case{"\"oneModel\" is another doid", {{u"oneModel", 78}}}}) {
        const Shown s = show(ObstacleQuadGroup(4), c.integers);
        EXPECT_LE(ObstaclePictureDiffering(s.picture, batched.picture), covered / 100) << c.description;
        EXPECT_TRUE(s.reasons.empty()) << c.description;
    }
}

TEST_F(ObstacleRenderDecisions, APassWithoutModelsLeavesOnlyTheBatchUndrawn)
{
    // The one-by-one path draws whatever the request says; the batch keeps to it. So the switches
    // and kill mode show in a pass that draws no models, and only for the obstacle they name.
    const Shown all = show(ObstacleQuadGroup(4));
    const int covered = ObstaclePictureCoveredCount(all.picture);
    ASSERT_GT(covered, 300);
    struct Case
    {
        const char* description;
        ObstacleDasp config;
        std::vector<std::pair<const char16_t*, s64>> integers;
        bool drawn;
    };
    for (const Case& c : {Case{"batched", ObstacleQuadGroup(4), {}, false},
                          Case{"\"model\" set", ObstacleQuadGroup(4), {{u"model", 1}}, true},
                          Case{"\"oneModel\" is this doid", ObstacleQuadGroup(4), {{u"oneModel", 77}}, true},
                          Case{"\"oneModel\" is another doid", ObstacleQuadGroup(4), {{u"oneModel", 78}}, false},
                          Case{"kill mode, nothing killed", ObstacleQuadGroup(4, true), {}, true}}) {
        const Shown s = show(c.config, c.integers, 1000.0, 77, 0, 1.0, 0);
        if (c.drawn)
            EXPECT_LE(ObstaclePictureDiffering(s.picture, all.picture), covered / 100) << c.description;
        else
            EXPECT_EQ(ObstaclePictureCoveredCount(s.picture), 0) << c.description;
        EXPECT_TRUE(s.reasons.empty()) << c.description;
    }
}

TEST_F(ObstacleRenderDecisions, OneByOneLeavesOutAnInstanceOutOfView)
{
    outOfView = 0;
    const Shown s = show(ObstacleQuadGroup(4), {{u"model", 1}});
    ASSERT_EQ(s.poses.size(), 4u);
    const std::vector<u8> all = plainGl(s.poses, Triple(0, 0, 0));
    const std::vector<u8> others =
        plainGl(std::vector<std::pair<Triple, FastOri>>(s.poses.begin() + 1, s.poses.end()), Triple(0, 0, 0));
    const int gap = ObstaclePictureCoveredCount(all) - ObstaclePictureCoveredCount(others);
    ASSERT_GT(gap, 50);
    EXPECT_LE(ObstaclePictureDiffering(s.picture, others), gap / 4);
    EXPECT_TRUE(s.reasons.empty());
}

TEST_F(ObstacleRenderDecisions, KilledInstancesBlinkWhileTheListIsEdited)
{
    // Instance 0 is killed: hidden while frac(5 t) < 0.5, drawn otherwise; the others always.
    const Shown hidden = show(ObstacleQuadGroup(4, true, {0x01}), {}, 1000.05);
    const Shown shown = show(ObstacleQuadGroup(4, true, {0x01}), {}, 1000.15);
    ASSERT_EQ(hidden.poses.size(), 4u);
    const std::vector<u8> all = plainGl(hidden.poses, Triple(0, 0, 0));
    const std::vector<u8> others =
        plainGl(std::vector<std::pair<Triple, FastOri>>(hidden.poses.begin() + 1, hidden.poses.end()), Triple(0, 0, 0));
    const int covered = ObstaclePictureCoveredCount(all);
    const int gap = covered - ObstaclePictureCoveredCount(others);
    ASSERT_GT(gap, 50);
    EXPECT_LE(ObstaclePictureDiffering(hidden.picture, others), gap / 4);
    EXPECT_LE(ObstaclePictureDiffering(shown.picture, all), gap / 4);
    EXPECT_EQ(hidden.reasons,
              (std::vector<std::string>{"Obstacle: doid 77, didn't render obstaclette 0 because: doNotRenderThisFrame "
                                        "is true.\n"}));
    EXPECT_TRUE(hidden.reasonsNextStep.empty()) << "once in 256 steps";
    EXPECT_TRUE(shown.reasons.empty());
}

TEST_F(ObstacleRenderDecisions, ACarriedObstacleDrawsNothing)
{
    // With no visible step the doid alone decides when the reason is logged: every frame for a
    // doid whose low 8 bits are 0, never for another.
    const Shown carried = show(ObstacleQuadGroup(4), {}, 1000.0, 256, 5000001);
    EXPECT_EQ(ObstaclePictureCoveredCount(carried.picture), 0);
    const std::vector<std::string> reason{"Obstacle: doid 256, didn't render because: visible step number is Null.\n"};
    EXPECT_EQ(carried.reasons, reason);
    EXPECT_EQ(carried.reasonsNextStep, reason);
    const Shown other = show(ObstacleQuadGroup(4), {}, 1000.0, 257, 5000001);
    EXPECT_EQ(ObstaclePictureCoveredCount(other.picture), 0);
    EXPECT_TRUE(other.reasons.empty());
}

TEST_F(ObstacleRenderDecisions, AModelTypeWithoutModelIsReported)
{
    // Two types, only type 0 has an art helper: type 0's instances draw, type 1 is reported.
    const Shown s = show(ObstacleQuadGroup(4, false, {}, 2));
    EXPECT_GT(ObstaclePictureCoveredCount(s.picture), 0);
    EXPECT_EQ(s.reasons, (std::vector<std::string>{
                             "Obstacle: doid 77, didn't render obstaclette 1 because: models_[ modeli ] is Null.\n"}));
    EXPECT_TRUE(s.reasonsNextStep.empty()) << "once in 256 steps";
}

TEST(ObstacleRenderLog, EachReasonIsLoggedOnceEvery256Steps)
{
    // Carried: the visible step number is 0 at every step, so the doid alone decides.
    for (const u64 doid : {256ull, 257ull}) {
        // The viewer outlives the obstacle registered with it.
        RecordingViewer viewer;
        TwoCopyHost host;
        ObstacleRig rig(&host, doid, ObstacleSob);
        SetViewer(rig.env->environment(), &viewer);
        rig.connect();
        rig.obstacle->setRunMode(RunModeOperating);
        EXPECT_TRUE(rig.receive(ObstacleQuadGroup(1)));
        ObstacleDasp carried = Arm(32);
        carried.carriableData.carriedByAfterTransitionStep = 5000001;
        EXPECT_TRUE(rig.receive(carried));
        host.setSob([&rig](s64) { rig.obstacle->step(); });
        host.step();
        ASSERT_NE(rig.obstacle->viewableHelper(), nullptr);
        TestLogCapture log(u"Obstacle");
        u8 visible = 1;
        for (int i = 0; i < 300; ++i) {
            host.clock().currentStepNumber = 1000 + i;
            rig.obstacle->viewable()->render(&visible);
        }
        size_t count = 0;
        for (const TestLogCapture::Line& l : log.lines)
            count += l.message.find(u"visible step number is Null") != std::u16string::npos;
        EXPECT_EQ(count, doid == 256 ? 300u : 0u) << doid;
    }
}

}  // namespace
