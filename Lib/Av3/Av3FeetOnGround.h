// The feet of an avatar on the ground: footprints where an ankle comes down, the point a sinking
// ankle is lifted to, the ankle laid onto the ground, and the fade of a foot that starts or stops
// being adjusted.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class ImpDecalPainter;

// Bends a leg so that its ankle reaches a target (the brain, with the animation's limb IK).
class PixAv3LegSolver
{
public:
    virtual void solveLeg(int foot, const Triple& target) = 0;

protected:
    ~PixAv3LegSolver() = default;
};

// The ground under the avatar: a plane, and the object it belongs to.
struct Av3Ground
{
    Triple point{0, 0, 0};
    Triple normal{0, 1, 0};  // unit
    u32 presence = 0;        // the ground object's decal presence id
    bool acceptsFootprints = true;
};

class Av3FeetOnGround
{
public:
    static constexpr int Feet = 2;  // 0: joints 1-4, 1: joints 5-8
    static constexpr double FootprintHeight = 0.04;
    static constexpr double FootprintSpacingSquared = 0.55;
    static constexpr double MinimumRootHeight = 0.25;

    // The footprint painter (null: no footprints); not owned.
    void setFootprintPainter(ImpDecalPainter* painter) { painter_ = painter; }
    void clearLastFootprint() { hasLastFootprint_ = false; }

    static double heightAbove(const Triple& p, const Av3Ground& ground);
    // The feet are fitted only while the root stands at least 0.25 above the ground.
    static bool rootHighEnough(const Triple& root, const Av3Ground& ground);

    // Paints a footprint of the foot when its ankle is down and far enough from the last one.
    void footprint(int foot, const Triple& ankle, const FastOri& ankleOrientation, const Av3Ground& ground);

    // Where the ankle of a sunken foot goes: up through the ankle onto the ground, lowered by how far
    // the root, less the pelvis height, lies below it. False when the line misses the plane.
    static bool liftTarget(const Triple& ankle, const Triple& up, const Triple& root, double pelvisHeight,
                           const Av3Ground& ground, Triple* target);
    // The ankle's orientation laid onto the ground: its right kept, its up the ground's normal.
    static FastOri onGround(const FastOri& ankle, const Triple& normal);

    // One foot's pass over the ground (only while the root stands high enough): a footprint when
    // the ankle is down, and when it sank in, the leg bent up to the ground and the ankle laid on
    // it. Marks the foot adjusted or not; true when it was.
    bool fitFoot(int foot, const Triple& ankle, FastOri* ankleOrientation, const Triple& root, const Triple& up,
                 double pelvisHeight, const Av3Ground& ground, PixAv3LegSolver* solver);

    // Marks the foot adjusted or not this pose; a change starts its fade.
    void setAdjusted(int foot, bool adjusted);
    // The blend toward the previous orientations this pose: false when the foot's fade is over;
    // otherwise the weights of hip and knee (0.2 x weight) and of ankle and toe (weight).
    bool fadeWeights(int foot, double* hipKnee, double* ankleToe);

private:
    ImpDecalPainter* painter_ = nullptr;
    bool hasLastFootprint_ = false;
    Triple lastFootprint_{0, 0, 0};
    bool adjusted_[Feet] = {false, false};
    float fade_[Feet] = {1.0f, 1.0f};
};
