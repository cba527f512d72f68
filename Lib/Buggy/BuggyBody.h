// The buggy's body as five balls held by ten springs: the chassis frame read off the four wheel
// positions, the springs' rest lengths, forces and damping from the tuning members, where a
// placement puts the balls, the upright orientation of a reset, and the inverted test.
#pragma once

#include "Buggy/BuggyDasp.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

// a - b and a x b as values.
inline Triple BuggyDifference(const Triple& a, const Triple& b)
{
    Triple d;
    d.setToDifference(a, b);
    return d;
}
inline Triple BuggyCross(const Triple& a, const Triple& b)
{
    Triple c;
    c.setToCrossProduct(a, b);
    return c;
}

// An orientation as its three axes (x right, y up, z back).
struct BuggyFrame
{
    Triple right{1, 0, 0};
    Triple up{0, 1, 0};
    Triple back{0, 0, 1};

    // The frame applied to a vector of the buggy's own axes.
    Triple apply(const Triple& v) const;
};

// Ball indexes: the chassis, then the wheels.
enum BuggyBall : u32
{
    BuggyBallChassis = 0,
    BuggyBallFrontLeft = 1,
    BuggyBallFrontRight = 2,
    BuggyBallRearLeft = 3,
    BuggyBallRearRight = 4,
    BuggyBallCount = 5,
};

constexpr u32 BuggySpringCount = 10;
// The balls each spring joins.
extern const u32 BuggySpringBalls[BuggySpringCount][2];

// The chassis frame of four wheel positions; the identity (false returned) when an axis cannot be
// normalised, non-finite positions included.
bool BuggyChassisFrame(const Triple& frontLeft, const Triple& frontRight, const Triple& rearLeft,
                       const Triple& rearRight, BuggyFrame* frame);

struct BuggySpringValues
{
    double restLength[BuggySpringCount] = {};
    double force[BuggySpringCount] = {};
    double damping[BuggySpringCount] = {};
};

// Rest lengths and forces from the chassis member; damping as well when the wheel members are
// given (either may be null: its mass then counts as the other's).
BuggySpringValues BuggySprings(const BuggyDaspPhysProps& body, const BuggyDaspWheels* front,
                               const BuggyDaspWheels* rear);

// Where a visible placement at position p with frame o puts the five balls; returns the mean of
// the four wheel positions.
Triple BuggyPlaceBalls(const Triple& p, const BuggyFrame& o, const BuggyDaspPhysProps& body,
                       Triple balls[BuggyBallCount]);

// Upright at a place whose up direction is up: the current back axis laid perpendicular to it.
BuggyFrame BuggyUprightFrame(const Triple& up, const Triple& currentBack);

// Whether the inverted and stuck tests run at the step: every 64 steps, staggered by the doid.
inline bool BuggyPeriodicTestStep(s64 step, u64 doid)
{
    return ((static_cast<u64>(step) ^ doid) & 63u) == 0;
}

// What the inverted test reads at a step.
struct BuggyInvertedInputs
{
    Triple position;        // chassis
    Triple velocity;        // chassis
    Triple up;              // chassis up axis
    Triple groundNormal;    // of the ground near the chassis (zero when none)
    Triple groundPoint;     // below the chassis
    double radius = 0.5;    // chassis radius
};

// On its roof: slow across its up axis, the ground's normal against that axis, and the chassis
// close to the ground (squared distance below 1.5 x radius).
bool BuggyInverted(const BuggyInvertedInputs& in);

// What the free-spot search asks of the world.
class PixBuggyFreeSpotWorld
{
public:
    // Whether a sphere of the radius at the position touches nothing.
    virtual bool sphereFree(const Triple& position, double radius) = 0;
    // The ground point below the position and the up direction there.
    virtual Triple groundBelow(const Triple& position) = 0;
    virtual Triple upAt(const Triple& position) = 0;

protected:
    ~PixBuggyFreeSpotWorld() = default;
};

// Where a stuck buggy of the given length goes: rings of radius R = 1.75 x length, 2R, ... below
// 15 around p, behind, ahead, right and left in turn; a free candidate with ground within 15 gives
// the ground point raised by 0.7; with none, p lifted by the last ring's distance.
Triple BuggyFreeSpot(const Triple& p, const BuggyFrame& o, double length, PixBuggyFreeSpotWorld* world);
