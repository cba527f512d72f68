// The sun's screen position, edge fade, occlusion and visibility easing.
#include "TerrainRen/SunlightTracker.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class Wall : public PixSunOcclusion
{
public:
    bool hidesSegment(const Triple&, const Triple&) override
    {
        ++asked;
        return present;
    }
    bool present = false;
    int asked = 0;
};

// 90 degrees: tan 45 = 1, so a direction (x, y, -1) lands at (x, y).
SunlightViewInput View()
{
    SunlightViewInput view;
    view.fovDegrees = 90;
    view.verticalLimit = 0.75;
    view.nearDistance = 2;
    return view;
}

TEST(SunlightTracker, ProjectsTheSunAndFadesAtTheEdges)
{
    struct Row
    {
        double sx, sy, sz;  // towards the sun, camera space
        bool onScreen, nearScreen;
        float x, y, measured;
    };
    const Row rows[] = {
        {0.5, 0.25, -1, true, true, 0.5f, 0.25f, 1.0f},
        {1.0, 0.0, -1, true, true, 1.0f, 0.0f, 0.0f},     // |x| = 1: on screen, faded to 0
        {0.95, 0.0, -1, true, true, 0.95f, 0.0f, 0.5f},   // (0.95 - 1) x -10
        {0.0, 0.7, -1, true, true, 0.0f, 0.7f, 0.5f},     // |y| beyond limit - 0.1
        {1.1, 0.0, -1, false, true, 1.1f, 0.0f, 0.0f},
        {0.0, 0.0, 1, false, false, -10.0f, 0.0f, 0.0f},  // behind the camera
    };
    for (const Row& row : rows) {
        SunlightTracker t;
        t.setSunDirection(-row.sx, -row.sy, -row.sz);
        t.update(View(), nullptr);
        EXPECT_EQ(t.onScreen(), row.onScreen) << row.sx << " " << row.sy;
        EXPECT_EQ(t.nearScreen(), row.nearScreen) << row.sx << " " << row.sy;
        EXPECT_NEAR(t.x(), row.x, 1e-5) << row.sx;
        EXPECT_NEAR(t.y(), row.y, 1e-5) << row.sy;
        EXPECT_NEAR(t.measured(), row.measured, 1e-5) << row.sx << " " << row.sy;
        EXPECT_EQ(t.flareScale(), 2.0);
    }
}

TEST(SunlightTracker, VisibilityEasesByATenthPerUpdate)
{
    SunlightTracker t;
    t.setSunDirection(0, 0, 1);  // travelling +z: the sun straight ahead
    Wall wall;
    for (int i = 1; i <= 12; ++i) {
        t.update(View(), &wall);
        EXPECT_NEAR(t.visibility(), std::min(1.0, 0.1 * i), 1e-5) << i;
    }
    EXPECT_EQ(wall.asked, 12);
    wall.present = true;
    for (int i = 1; i <= 10; ++i) {
        t.update(View(), &wall);
        EXPECT_NEAR(t.visibility(), std::max(0.0, 1.0 - 0.1 * i), 1e-5) << i;
    }
    // Flares are drawn only from 0.03 on: after ten updates behind the wall they are not.
    EXPECT_LT(t.visibility(), 0.03f);
}

TEST(SunlightTracker, FieldOfViewIsClampedBeforeTheTangent)
{
    SunlightTracker t;
    t.setSunDirection(0, 0, 1);
    SunlightViewInput view = View();
    view.fovDegrees = 180;
    t.update(view, nullptr);
    EXPECT_NEAR(t.tangent(), std::tan(179.0 * M_PI / 360.0), 1e-2);
    EXPECT_TRUE(std::isfinite(t.tangent()));
    view.fovDegrees = -5;
    t.update(view, nullptr);
    EXPECT_GT(t.tangent(), 0.0f);
    EXPECT_TRUE(t.onScreen());
}

} // namespace
