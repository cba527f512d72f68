// The pet dog's fixed skeleton of 30 named joints, its joint records, the body dimensions of each
// breed with its animation parameters, and the measurements taken from a model's own skeleton.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

#include <functional>

enum DogJoint : int
{
    DogChest,
    DogLeftUpperArm,
    DogLeftForearm,
    DogLeftFrontPaw,
    DogNeck,
    DogHead,
    DogJaw,
    DogTongue1,
    DogTongue2,
    DogLeftEar1,
    DogLeftEar2,
    DogLeftEar3,
    DogRightEar1,
    DogRightEar2,
    DogRightEar3,
    DogPelvis,
    DogLeftThigh,
    DogLeftShin,
    DogLeftFoot,
    DogLeftBackPaw,
    DogRightThigh,
    DogRightShin,
    DogRightFoot,
    DogRightBackPaw,
    DogTail1,
    DogTail2,
    DogTail3,
    DogRightUpperArm,
    DogRightForearm,
    DogRightFrontPaw,
    DogJointTableSize
};

constexpr int DogJointRecordCapacity = 100;

// The model's joint names, in the order of DogJoint.
extern const char16_t* const DogJointNames[DogJointTableSize];
// Each table joint's parent (-1 for the chest).
extern const int DogJointParents[DogJointTableSize];

struct DogJointRecord
{
    int parent = -1;
    FastOri restOrientation{0, 0, 0, 1};
    FastOri worldOrientation{0, 0, 0, 1};
    FastOri combinedOrientation{0, 0, 0, 1};  // rest, then world
    u8 animated = 1;
    double boneLength = 1.0;
    Triple worldPosition{0, 0, 0};
    Triple localOffset{0, 0, 0};
    FastOri localOrientation{0, 0, 0, 1};  // what the pose output hands to the model
    // The pose output's note that normalising settledRest gives it back bit for bit.
    FastOri settledRest{0, 0, 0, 1};
    bool restSettled = false;
};

// In model units (metres in the shipped models).
struct DogBodyDimensions
{
    double hindLegLength, frontLegLength, bodyLength;
    double neckLength, headLength, jawLength, pawLength, tongueLength, earLength, tailLength;
    double shoulderHalfWidth, shoulderDepth, shoulderHeight;
    double hipHalfWidth, hipDepth, hipJointHeight;
    double lyingHeight, hipClearance, eyeRadius;
    double thighLength, shinLength, footLength;  // the hind-leg segments
    double upperArmLength, forearmLength;        // the front-leg segments
};

struct DogBreedParams
{
    double trotPhaseRate, walkPhaseRate;  // degrees per frame
    double footLift, footSwing;           // fractions of the leg length
    double pantRate;                      // radians per frame of the panting cycle
    double mode14Tilt;                    // degrees
    int earChainMode;
    double earStiffness;
    double neckRestPitch;  // degrees
    double walkBodyBob, walkYaw, trotBodyBob, walkHipBob, trotHipBob;
    double footFallPitch, barkPitch, pantPitch, whinePitch, growlPitch, sneezePitch;
};

// Breeds 1 to 5; any other number gives breed 1. Leg segments are equal shares of the leg lengths.
DogBodyDimensions DogBreedDimensions(int breed);
DogBreedParams DogBreedParameters(int breed);

// Rest offsets of model joints from their parents, by model joint index.
using DogRestOffsetReader = std::function<Triple(int modelJoint)>;

// The animator's skeleton: one field per table joint holding its index in the model, and the records
// indexed by model joint.
struct DogSkeleton
{
    int jointIndex[DogJointTableSize];
    int jointCount = 0;
    DogJointRecord records[DogJointRecordCapacity];

    // Numbers the table joints 1 to 30 (the count 31), clears their records, writes the parents and
    // the bone lengths of the body.
    void build(const DogBodyDimensions& body);
    // Writes the parent table into the records by the current indices.
    void writeParents();
    void writeBoneLengths(const DogBodyDimensions& body);
    DogJointRecord& record(DogJoint joint) { return records[jointIndex[joint]]; }
    const DogJointRecord& record(DogJoint joint) const { return records[jointIndex[joint]]; }
};

// Replaces the dimensions that the model's rest offsets determine (shoulders, hips, body, tail,
// tongue, ears, leg segments and leg lengths).
void DogMeasureModel(const DogSkeleton& skeleton, const DogRestOffsetReader& offset, DogBodyDimensions* body);
