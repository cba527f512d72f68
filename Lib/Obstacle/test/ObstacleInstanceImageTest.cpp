// A group of four instances of a one-quad model, drawn by the obstacle through its viewable helper
// on Mesa's llvmpipe: the picture covers what plain OpenGL draws of the quad at each instance's
// pose, and not what it draws of them one unit aside.
#include "Obstacle/Obstacle.h"

#include "Env/EnvAccessors.h"
#include "Obstacle/ObstacleTrampoline.h"
#include "Som/SomAssetManager.h"
#include "SwobArt/SwobArtHelper.h"
#include "Viewer/ViewableHelper1.h"

#include "ObstacleGlPicture.h"
#include "ObstacleRecordFixtures.h"
#include "ObstacleRig.h"
#include "SomLoadRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

const Triple kObstacle = ObstacleQuadPlace;
// The camera looks down -z at the group from 9 m.
const Triple kEye = ObstacleQuadEye;

class ObstacleInstanceImage : public ObstacleQuadPicture
{
protected:
    // A group of four quads placed, its model not loaded yet.
    void placeGroup(TwoCopyHost& host, ObstacleRig& rig)
    {
        EXPECT_TRUE(rig.receive(ObstacleQuadGroup(4)));
        EXPECT_TRUE(rig.receive(ObstacleQuadArt()));
        rig.obstacle->setPositionAndCarrier(kObstacle, 0);
        host.step();
        host.step();
        ASSERT_FALSE(rig.obstacle->modelTypeShown(0));
    }
    // The model loads (the draws ask for its detail) and shows.
    void loadModel(TwoCopyHost& host, ObstacleRig& rig, SomLoadRig& models, SceneViewer& viewer)
    {
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(drawFromEye(viewer, kEye));
            models.settle();
            host.step();
        }
        ASSERT_TRUE(rig.obstacle->modelTypeShown(0));
    }
};

bool IsRed(const std::vector<u8>& rgba, int x, int y)
{
    const u8* p = &rgba[(static_cast<size_t>(y) * ObstaclePictureWidth + x) * 4];
    return p[0] > 128 && p[1] < 64 && p[2] < 64;
}

// Red pixels within 3 of where at projects (the camera's frustum as in plainGl; the picture's
// rows run from the top), and red pixels anywhere.
std::pair<int, int> RedAt(const std::vector<u8>& rgba, const Triple& at)
{
    const int W = ObstaclePictureWidth;
    const int H = ObstaclePictureHeight;
    const double tanX = std::tan(30.0 * 3.14159265358979 / 180.0);
    Triple d = at;
    d.subtract(kEye);
    const int px = static_cast<int>(std::lround(W / 2.0 + d.x() / -d.z() / tanX * W / 2.0));
    const int py = static_cast<int>(std::lround(H / 2.0 - d.y() / -d.z() / (tanX * H / W) * H / 2.0));
    int nearAt = 0;
    int all = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (IsRed(rgba, x, y)) {
                ++all;
                nearAt += std::abs(x - px) <= 3 && std::abs(y - py) <= 3;
            }
    return {nearAt, all};
}

TEST_F(ObstacleInstanceImage, EachInstanceIsDrawnAtItsPose)
{
    SomLoadRig models;
    putQuadModel(models, 1.0);
    SceneViewer viewer;
    std::vector<u8> ours;
    std::vector<u8> spider;
    std::vector<std::pair<Triple, FastOri>> poses;
    {
        TwoCopyHost host;
        ObstacleRig rig(&host, 77, ObstacleSob);
        start(host, rig, models, viewer);
        ASSERT_NE(rig.obstacle->viewableHelper(), nullptr);
        ASSERT_EQ(viewer.viewable, rig.obstacle->viewable());
        placeGroup(host, rig);
        // Before the model loads, the spider stands in at instance 0 (red lines on the grey).
        EXPECT_TRUE(drawFromEye(viewer, kEye));
        spider = gl.readWindow();
        loadModel(host, rig, models, viewer);
        const ObstacleLayout& layout = rig.obstacle->layout();
        ASSERT_EQ(layout.count, 4u);
        for (u32 i = 0; i < 4; ++i) {
            poses.emplace_back(layout.poses[i].position, layout.poses[i].orientation);
            // Render node i stands at instance i and is switched on.
            ViewerSubviewableDescNode* node = rig.obstacle->viewableHelper()->subviewable(i);
            ASSERT_NE(node, nullptr);
            EXPECT_TRUE(Triple::equal(node->centre, layout.poses[i].position)) << i;
            EXPECT_EQ(rig.obstacle->viewableHelper()->renderDesc(i)->enabled, 1) << i;
        }
        EXPECT_EQ(rig.obstacle->viewableHelper()->renderDesc(4)->enabled, 0);
        // The viewer culls by the sphere about the instances' average once the radii succeed.
        Triple sum(0, 0, 0);
        for (const auto& pose : poses)
            sum.add(pose.first);
        sum.scale(0.25);
        ASSERT_NE(viewer.desc, nullptr);
        EXPECT_EQ(viewer.desc->hasSphere, 1);
        EXPECT_NEAR(Triple::distance(viewer.desc->sphereCentre, sum), 0.0, 1e-6);
        Triple centre;
        double physics = 0;
        double view = 0;
        ASSERT_EQ(rig.obstacle->calculatePhysicsAndViewRadius(&centre, &physics, &view, nullptr), 0);
        // The view radius is the group's size, not a draw distance: the eye stands farther away than
        // it and the sphere still lets the group be drawn from there.
        const double eyeDistance = Triple::distance(kEye, viewer.desc->sphereCentre);
        EXPECT_GT(eyeDistance, view);
        EXPECT_GT(viewer.desc->maxDrawDistance, eyeDistance);
        EXPECT_TRUE(drawFromEye(viewer, kEye));
        EXPECT_TRUE(drawFromEye(viewer, kEye));
        ours = gl.readWindow();
    }
    EXPECT_EQ(viewer.viewable, nullptr);  // the obstacle left the viewer
    scene->deleteMe();
    scene = nullptr;
    const std::vector<u8> there = plainGl(poses, Triple(0, 0, 0));
    const std::vector<u8> aside = plainGl(poses, Triple(1, 0, 0));
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS")) {
        SavePng(ours, W, H, "/tmp/obstacle-instances.png");
        SavePng(there, W, H, "/tmp/obstacle-instances-gl.png");
        SavePng(aside, W, H, "/tmp/obstacle-instances-aside.png");
        SavePng(spider, W, H, "/tmp/obstacle-instances-spider.png");
    }
    // The spider's red diagonals cross where instance 0 projects: the box about it is mostly red.
    EXPECT_GT(RedAt(spider, poses[0].first).first, 12);
    EXPECT_EQ(RedAt(ours, poses[0].first).second, 0);
    expectPicture(ours, there, aside, "obstacle-instances");
}

// The spider stands in on render node 0 after whichever path draws the group (batched, one by one,
// or a pass that draws no models), and is let go once the model shows.
TEST_F(ObstacleInstanceImage, TheSpiderStandsInOnEitherPathUntilTheModelShows)
{
    struct Case
    {
        const char* name;
        s64 oneByOne;
        u8 drawModels;
    };
    const Case cases[] = {{"batched", 0, 1}, {"one by one", 1, 1}, {"no models drawn", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SomLoadRig models;
        putQuadModel(models, 1.0);
        SceneViewer viewer;
        std::vector<u8> loading;
        std::vector<u8> shown;
        Triple at;
        {
            TwoCopyHost host;
            ObstacleRig rig(&host, 77, ObstacleSob);
            start(host, rig, models, viewer);
            rig.env->environment()->setIntegerVariable(GetStringId(u"model"), c.oneByOne);
            placeGroup(host, rig);
            ASSERT_NE(rig.obstacle->configurationSpider(), nullptr);
            at = rig.obstacle->layout().poses[0].position;
            EXPECT_TRUE(drawFromEye(viewer, kEye, c.drawModels));
            loading = gl.readWindow();
            loadModel(host, rig, models, viewer);
            EXPECT_EQ(rig.obstacle->configurationSpider(), nullptr);
            EXPECT_TRUE(drawFromEye(viewer, kEye, c.drawModels));
            shown = gl.readWindow();
        }
        if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
            SavePng(loading, W, H, std::string("/tmp/obstacle-spider-") + std::to_string(c.oneByOne) + "-" +
                                       std::to_string(c.drawModels) + ".png");
        EXPECT_GT(RedAt(loading, at).first, 12);
        EXPECT_EQ(RedAt(shown, at).second, 0);
    }
}

// Far from the camera a group's merged mesh stands in for its instances: with the model type's
// art helper hidden, only the merged mesh can draw, and its picture is that of the instances drawn
// one by one (collisions viewed) and of plain OpenGL of the quads at their poses.
TEST_F(ObstacleInstanceImage, FarAwayTheMergedMeshDrawsTheGroup)
{
    // Quads of 4 m in a group 12 m across, seen from 45 m: more than the merging distance beyond
    // the group's radius.
    constexpr double kSide = 4.0;
    const Triple far(0.0, 6000000.5, 45.0);
    SomLoadRig models;
    putQuadModel(models, kSide);
    SceneViewer viewer;
    std::vector<u8> merged;
    std::vector<u8> each;
    std::vector<u8> nearHidden;
    std::vector<std::pair<Triple, FastOri>> poses;
    {
        TwoCopyHost host;
        ObstacleRig rig(&host, 77, ObstacleSob);
        start(host, rig, models, viewer);
        PixEnvironment* env = rig.env->environment();
        ObstacleDasp config = ObstacleQuadGroup(4);
        ObstacleDaspGroupCustom& c = config.config.groupCustom;
        c.stockGroup.groupWidthX = c.stockGroup.groupWidthZ = 12;
        c.stockGroup.useAggregateMesh = 1;
        c.minSpace = 5;
        EXPECT_TRUE(rig.receive(config));
        EXPECT_TRUE(rig.receive(ObstacleQuadArt()));
        rig.obstacle->setPositionAndCarrier(kObstacle, 0);
        host.step();
        host.step();
        for (int i = 0; i < 3; ++i) {
            env->setIntegerVariable(GetStringId(u"colView"), 1);  // the draws ask for the model's detail
            EXPECT_TRUE(drawFromEye(viewer, far));
            models.settle();
            host.step();
        }
        host.step();
        ASSERT_TRUE(rig.obstacle->modelTypeShown(0));
        ASSERT_NE(rig.obstacle->aggregateMesh(), nullptr);
        const ObstacleLayout& layout = rig.obstacle->layout();
        ASSERT_EQ(layout.count, 4u);
        for (u32 i = 0; i < 4; ++i)
            poses.emplace_back(layout.poses[i].position, layout.poses[i].orientation);
        ASSERT_GT(Triple::distance(far, rig.obstacle->groupCentre()) - rig.obstacle->groupRadius(),
                  ObstacleAggregateDistance);
        // Collisions viewed: the instances themselves.
        EXPECT_TRUE(drawFromEye(viewer, far));
        each = gl.readWindow();
        // Otherwise the merged mesh, with nothing drawn by the hidden art helper.
        env->setIntegerVariable(GetStringId(u"colView"), 0);
        rig.obstacle->artHelper(0)->setHidden(true);
        EXPECT_TRUE(drawFromEye(viewer, far));
        merged = gl.readWindow();
        // Within the merging distance the instances draw, here none as their helper is hidden.
        EXPECT_TRUE(drawFromEye(viewer, kEye));
        nearHidden = gl.readWindow();
    }
    scene->deleteMe();
    scene = nullptr;
    const std::vector<u8> there = plainGl(poses, Triple(0, 0, 0), far, kSide);
    const std::vector<u8> aside = plainGl(poses, Triple(kSide, 0, 0), far, kSide);
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS")) {
        SavePng(merged, W, H, "/tmp/obstacle-merged.png");
        SavePng(each, W, H, "/tmp/obstacle-merged-each.png");
        SavePng(there, W, H, "/tmp/obstacle-merged-gl.png");
        SavePng(aside, W, H, "/tmp/obstacle-merged-aside.png");
    }
    EXPECT_EQ(ObstaclePictureCoveredCount(nearHidden), 0);
    const int covered = ObstaclePictureCoveredCount(each);
    EXPECT_LE(ObstaclePictureDiffering(merged, each), covered / 100);
    expectPicture(merged, there, aside, "obstacle-merged");
}

}  // namespace
