// An obstacle's model group: the digested single-custom, group and group-custom values of its
// configuration, the kill list, and the seeded layout of its instances. The layout uses the two
// ISAAC generators and the kernel's math only, so every machine places the same instances.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"

class PixRovivCompass;

constexpr u32 ObstacleMaxInstances = 128;
constexpr u32 ObstacleMaxModelTypes = 4;
constexpr u32 ObstacleKillListBytes = 17;
// The killMsg number that leaves kill mode.
constexpr u32 ObstacleKillMsgLeave = 128;
// Tries of one instance's position before the least crowded try is taken.
constexpr int ObstacleLayoutTries = 50;

struct ObstacleGroupValues
{
    u32 status = 0;
    // Single custom.
    double scale = 1.0;
    bool megaphoneMode = false;
    bool torchMode = false;
    bool lightSourceMode = false;
    bool dispersionMode = false;
    double tiltX = 0.0;
    double tiltZ = 0.0;
    u64 megaphoneGroupId = 0;
    // Group.
    u32 numTypes = 1;
    u32 numInstances = 1;
    u32 seed = 12345;
    u32 widthX = 50;
    u32 widthZ = 50;
    bool killMode = false;
    bool showIdMode = false;
    bool resetKillListFlag = false;
    u32 killListCount = 0;
    u8 killList[ObstacleKillListBytes] = {};
    bool aggregateMesh = false;
    // Group custom.
    u32 minSpace = 0;
    double scaleMin = 1.0;
    double scaleMax = 1.0;
    u32 minSinkPercent = 1;
    u32 maxSinkPercent = 1;
    u32 maxSpinDegrees = 180;
    u32 maxTiltDegrees = 0;
    u32 tiltIterations = 1;

    bool isGroup() const { return status == 2 || status == 3; }
    // The instances laid out: the group's count (at most 128) in a group, else 1.
    u32 instanceCount() const;
    // The model types in use (1 to 4).
    u32 typeCount() const;
};

// Bit i % 8 of byte i / 8; only a group with a non-empty list kills.
bool ObstacleIsKilled(const ObstacleGroupValues& group, u32 index);
// 1 outside a group; else the instances below the count that are not killed.
u32 ObstacleLiveInstanceCount(const ObstacleGroupValues& group);
// floor(type x count / types).
u32 ObstacleFirstInstanceOfType(u32 type, u32 count, u32 types);

// The floor normal where an instance stands (world frame).
class PixObstacleFloorNormal
{
public:
    virtual Triple floorNormalAt(const Triple& position) = 0;

protected:
    ~PixObstacleFloorNormal() = default;
};

struct ObstacleInstancePose
{
    Triple position{0, 0, 0};
    FastOri orientation = FastOri::identity();
    Triple scale{1, 1, 1};
    // The angles the instance was turned by, in degrees.
    double spin = 0.0;
    double tiltX = 0.0;
    double tiltZ = 0.0;
    u32 modelType = 0;
};

struct ObstacleLayoutInput
{
    Triple position{0, 0, 0};
    FastOri orientation = FastOri::identity();
    // The local frame's reference direction at the object's position (its right axis); used with
    // a floor normal source only.
    Triple reference{1, 0, 0};
    // Set with useFloorNormal: each instance stands upright on its floor normal.
    PixObstacleFloorNormal* floorNormal = nullptr;
    // Floor offsets recorded by the source of truth: instance j (below floorOffsetCount) is
    // lowered by relative[j] x (max - min) + min.
    bool floorOffsetsValid = false;
    u32 floorOffsetCount = 0;
    double minFloorOffset = 0.0;
    double maxFloorOffset = 0.0;
    const double* relativeFloorOffsets = nullptr;
};

struct ObstacleLayout
{
    u32 count = 0;
    u32 firstOfType[ObstacleMaxModelTypes] = {};
    ObstacleInstancePose poses[ObstacleMaxInstances];
};

// A source of unsigned 32-bit random values, seeded before each layout.
class ObstacleLayoutRandom
{
public:
    virtual void seed(u32 value) = 0;
    virtual u32 next() = 0;

protected:
    ~ObstacleLayoutRandom() = default;
};

// Lays out the group's instances from its seed on the two ISAAC generators.
void ObstacleLayoutGroup(const ObstacleGroupValues& group, const ObstacleLayoutInput& input, ObstacleLayout* out);
// The same layout from other generators (both are seeded with the group's seed).
void ObstacleLayoutGroupFrom(const ObstacleGroupValues& group, const ObstacleLayoutInput& input, ObstacleLayout* out,
                             ObstacleLayoutRandom* first, ObstacleLayoutRandom* second);

// The sum of the positions of the instances that have handles over the live-instance count (1
// when none is live), and the largest distance from it to those positions.
void ObstacleGroupCentre(const ObstacleGroupValues& group, const ObstacleLayout& layout, const bool* hasHandle,
                         Triple* centre, double* radius);
