// Placing a dropped obstacle: the point and heading in front of the avatar, the path and ground
// tests of the ray casts, and settling the point onto the ground.
#include "Obstacle/ObstacleDropPlacement.h"

#include "Fid/Fid.h"
#include "HostApi/PiWobPresence.h"
#include "Roviv/RovivSingleBall.h"
#include "ZamtaCore/Fatal.h"

#include "ObjectInOwnDomain.h"
#include "ObstacleFlatCompass.h"
#include "RovivTestTesters.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using FlatCompass = ObstacleFlatCompass;

class Avatar final : public PiWobPresence
{
public:
    u64 presenceCurrentStep() override { return step; }
    int presencePositionAt(u64, Triple* p, double* r) override
    {
        *p = position;
        *r = radius;
        return 0;
    }
    int presenceOrientationAt(u64, FastOri* o) override
    {
        if (faults)
            RaiseAccessFault();
        *o = orientation;
        return 0;
    }
    Triple presencePosition() override { return position; }

    u64 step = 100;
    Triple position{3, 0, 4};
    double radius = 0.5;
    FastOri orientation = FastOri::identity();
    bool faults = false;
};

// Ray casts answered from two scripted hits: one for rays going down, one for the others.
class ScriptedRays final : public PixObstacleRayCaster
{
public:
    struct Cast
    {
        Triple origin;
        Triple direction;
        double length;
    };
    bool rayCastDistance(const Triple& origin, const Triple& direction, s64, double length, double* distance) override
    {
        casts.push_back({origin, direction, length});
        const std::optional<double>& hit = direction.y() < -0.5 ? ground : obstruction;
        if (!hit)
            return false;
        *distance = *hit;
        return true;
    }
    std::vector<Cast> casts;
    std::optional<double> obstruction;
    std::optional<double> ground;
};

double Wrapped(double degrees)
{
    while (degrees > 180.0)
        degrees -= 360.0;
    while (degrees <= -180.0)
        degrees += 360.0;
    return degrees;
}

TEST(ObstacleDropPoint, InFrontOfTheAvatarFacingIt)
{
    FlatCompass frames;
    Avatar avatar;
    avatar.orientation.setHpr(90, 0, 0);
    Triple point;
    double heading = 0.0;
    Triple at;
    ASSERT_TRUE(ComputeObstacleDropPoint(&avatar, 1.5, Triple(0, 0, -1), &frames, &point, &heading, &at));
    EXPECT_TRUE(Triple::equal(at, avatar.position));
    // radius + distance = 2 along the avatar's front, then 1 more along its front (offset -z).
    const Triple front = avatar.orientation.front();
    EXPECT_NEAR(point.x(), 3 + 3 * front.x(), 1e-6);
    EXPECT_NEAR(point.y(), 0.0, 1e-6);
    EXPECT_NEAR(point.z(), 4 + 3 * front.z(), 1e-6);
    EXPECT_NEAR(Triple::distance(point, avatar.position), 3.0, 1e-6);
    // Turned half a circle from the avatar: it faces the avatar.
    EXPECT_NEAR(Wrapped(heading - (90 + 180)), 0.0, 1e-3);

    // In a local frame turned by 30 degrees the heading is measured from that frame.
    frames.frameHeading = 30;
    ASSERT_TRUE(ComputeObstacleDropPoint(&avatar, 1.5, Triple(0, 0, -1), &frames, &point, &heading, &at));
    EXPECT_NEAR(Wrapped(heading - (90 + 180 - 30)), 0.0, 1e-3);
}

TEST(ObstacleDropPoint, AvatarNotThereOrFaultingWritesNothing)
{
    FidEnableFidsInThread();
    FlatCompass frames;
    Avatar gone;
    gone.step = 0;
    Triple point(-1, -1, -1);
    double heading = -7.0;
    Triple at;
    EXPECT_FALSE(ComputeObstacleDropPoint(&gone, 1.5, Triple(0, 0, -1), &frames, &point, &heading, &at));
    EXPECT_TRUE(Triple::equal(point, Triple(-1, -1, -1)));
    EXPECT_EQ(heading, -7.0);

    ObjectInOwnDomain<Avatar> faulting;
    faulting.object->faults = true;
    EXPECT_FALSE(ComputeObstacleDropPoint(faulting.object, 1.5, Triple(0, 0, -1), &frames, &point, &heading, &at));
    EXPECT_TRUE(Triple::equal(point, Triple(-1, -1, -1)));
    EXPECT_EQ(heading, -7.0);
}

TEST(ObstacleDropPath, ObstructionsAndGroundAtTheirLimits)
{
    FlatCompass frames;
    const Triple start(0, 0, 0);
    const Triple end(0, 0, -2);
    struct Case
    {
        std::optional<double> obstruction;
        std::optional<double> ground;
        int result;
    } cases[] = {
        {std::nullopt, 1.0, ObstacleDropGround},
        {3.0, 1.0, ObstacleDropGround},           // exactly d + 1 away: not in the way
        {2.9, 1.0, ObstacleDropBlocked},          // closer: blocked
        {std::nullopt, 4.0, ObstacleDropGround},  // exactly maxDown below: ground
        {std::nullopt, 4.01, ObstacleDropNoGround},
        {std::nullopt, std::nullopt, ObstacleDropNoGround},
    };
    for (const Case& c : cases) {
        ScriptedRays rays;
        rays.obstruction = c.obstruction;
        rays.ground = c.ground;
        double hit = -1.0;
        EXPECT_EQ(TestObstacleDropPath(start, end, 4.0, &frames, &rays, 9, &hit, false), c.result);
        ASSERT_GE(rays.casts.size(), 1u);
        EXPECT_EQ(rays.casts[0].length, 3.0);
        EXPECT_TRUE(Triple::equal(rays.casts[0].direction, Triple(0, 0, -1)));
        if (c.result == ObstacleDropGround) {
            EXPECT_EQ(hit, *c.ground);
        }
    }
    // Skipping the path test casts only the ray down, from the end.
    ScriptedRays rays;
    rays.obstruction = 0.1;
    rays.ground = 1.0;
    double hit = 0.0;
    EXPECT_EQ(TestObstacleDropPath(start, end, 4.0, &frames, &rays, 9, &hit, true), ObstacleDropGround);
    ASSERT_EQ(rays.casts.size(), 1u);
    EXPECT_TRUE(Triple::equal(rays.casts[0].origin, end));
    EXPECT_TRUE(Triple::equal(rays.casts[0].direction, Triple(0, -1, 0)));
}

TEST(ObstacleDropPath, OneUnitAwayUsesTheDirectionAsItIs)
{
    FlatCompass frames;
    ScriptedRays rays;
    rays.ground = 0.5;
    double hit = 0.0;
    const Triple start(0.6, 0, 0);
    const Triple end(0, 0, 0.8);
    EXPECT_EQ(TestObstacleDropPath(start, end, 2.0, &frames, &rays, 9, &hit, false), ObstacleDropGround);
    ASSERT_EQ(rays.casts.size(), 2u);
    EXPECT_EQ(rays.casts[0].direction.x(), end.x() - start.x());
    EXPECT_EQ(rays.casts[0].direction.z(), end.z() - start.z());
    EXPECT_EQ(rays.casts[0].length, 2.0);
}

TEST(ObstacleDropSettle, RaisedThenPutOnTheGroundFound)
{
    FlatCompass frames;
    ScriptedRays rays;
    rays.ground = 3.0;
    const Triple start(0, 0, 0);
    Triple point(0, 0, -2);
    EXPECT_EQ(SettleObstacleDropPoint(start, &point, 0.25, &frames, &rays, 9, false, false), ObstacleDropGround);
    // Raised by 0.75 x 2; the ground searched 1.75 x 2 below that; 0.25 above the ground at 3.
    ASSERT_EQ(rays.casts.size(), 2u);
    EXPECT_TRUE(Triple::equal(rays.casts[1].origin, Triple(0, 1.5, -2)));
    EXPECT_EQ(rays.casts[1].length, 3.5);
    EXPECT_TRUE(Triple::equal(point, Triple(0, -1.25, -2)));

    // Without a search it stays that height above the raised point.
    ScriptedRays none;
    Triple raised(0, 0, -2);
    EXPECT_EQ(SettleObstacleDropPoint(start, &raised, 0.25, &frames, &none, 9, false, true), ObstacleDropGround);
    EXPECT_TRUE(none.casts.empty());
    EXPECT_TRUE(Triple::equal(raised, Triple(0, 1.75, -2)));

    // A blocked path or no ground leaves the point raised and reports why.
    ScriptedRays blocked;
    blocked.obstruction = 0.5;
    Triple p2(0, 0, -2);
    EXPECT_EQ(SettleObstacleDropPoint(start, &p2, 0.25, &frames, &blocked, 9, false, false), ObstacleDropBlocked);
    ScriptedRays deep;
    Triple p3(0, 0, -2);
    EXPECT_EQ(SettleObstacleDropPoint(start, &p3, 0.25, &frames, &deep, 9, false, false), ObstacleDropNoGround);
}

TEST(ObstacleDropSettle, ThroughTheWorldsPresences)
{
    FlatCompass frames;
    RovivTestPlane ground;
    RovivTestDirectory world;
    world.shapes.push_back(&ground);
    ObstacleDirectoryRays rays(&world, 77);
    const Triple start(0, 1.7, 0);

    // The physics root's probe is a unit sphere swept along the ray: from the raised point (1.7 +
    // 1.5) it touches the ground 2.2 down, and the point goes 0.1 above that.
    Triple point(0, 1.7, -2);
    EXPECT_EQ(SettleObstacleDropPoint(start, &point, 0.1, &frames, &rays, 9, false, false), ObstacleDropGround);
    EXPECT_NEAR(point.y(), 1.1, 1e-6);
    EXPECT_NEAR(point.z(), -2.0, 1e-12);

    // A wall between the avatar and the point.
    RovivTestBox wall;
    wall.lo = Triple(-1, 0, -3.2);
    wall.hi = Triple(1, 5, -2.8);
    world.shapes.push_back(&wall);
    Triple far(0, 1.7, -4);
    EXPECT_EQ(SettleObstacleDropPoint(start, &far, 0.1, &frames, &rays, 9, false, false), ObstacleDropBlocked);
    world.shapes.pop_back();

    // Ground deeper than 1.75 x the distance below the raised point.
    ground.offset = -10.0;
    Triple deep(0, 1.7, -2);
    EXPECT_EQ(SettleObstacleDropPoint(start, &deep, 0.1, &frames, &rays, 9, false, false), ObstacleDropNoGround);
}

}  // namespace
