// Pieces of the dog's pose pipeline: the body levelled on the ground, the hip point and orientation
// trailing the chest, the head kept above the ground and aimed, and the pose output that turns the
// joints' world orientations into the model's joint-local ones.
#pragma once

#include "Dog/DogBody.h"
#include "Dog/DogPoseInput.h"

// Levels an orientation on the ground: its right axis made horizontal across up, its up axis the
// ground normal's side.
void DogLevelOnGround(const Triple& up, const Triple& normal, FastOri* orientation);

// A yaw (about y) or pitch (about x) from the half angle in degrees through the sine table.
FastOri DogYaw(double degrees);
FastOri DogPitch(double degrees);
// o turned by q.
void DogTurn(const FastOri& q, FastOri* o);

struct DogHipFrame
{
    Triple body, bodyBack, bodyUp;  // the chest and the body's axes
    Triple up;                      // the pose input's
    double bodyLength, hipClearance;
    double hipBob, hipSwing, gaitYaw;
};

struct DogHip
{
    Triple point{0, 0, 0}, velocity{0, 0, 0};
    FastOri orientation{0, 0, 0, 1};
};

// The hip point trails the chest at bodyLength, bobs, stays hipClearance above the ground, and faces
// halfway between its last facing and the chest.
void DogHipStage(const DogHipFrame& f, const DogGround& ground, DogHip* hip);

// The head at the end of the neck, at least headLength above the ground.
Triple DogHeadPosition(const Triple& neckBase, const FastOri& neck, double neckLength, double headLength,
                       double hipBob, const Triple& up, const DogGround& ground);

// Aims the head from its last front axis f toward the direction g at the rate; an aim behind the
// body's forward direction loses its backward part and keeps 1 + s of its upward one.
FastOri DogAimHead(const Triple& f, const Triple& g, double rate, const Triple& forward, const Triple& up);

// The model's joint-local orientations (and the chest's and pelvis's offsets) from the records'
// world state; Tongue1 gets the identity and the tongue offset.
void DogPoseOutput(DogSkeleton* skeleton, const DogPoseInput& input, const Triple& tongueOffset, FastOri* orientations,
                   FastTriple* positions);

// The rotation for (yaw, pitch, roll) in degrees: the roll, then the pitch, then the yaw.
FastOri DogAnglesToOrientation(double yaw, double pitch, double roll);

struct DogNeckFrame
{
    double w19, w21;        // posture weights
    bool lying, hold;
    int breed;
    double barkCounter;
    double turnChannel, gaitYaw;
    bool sneezeShake;       // the sneeze sequence is armed past sub-counter 30
};

// The neck pitch follows its target; the neck is the body's orientation turned by its yaw and pitch.
// Returns the neck orientation; pitch, target and yaw are updated.
FastOri DogNeckStage(const DogNeckFrame& f, const FastOri& body, double* pitch, double* pitchTarget, double* yaw);

struct DogKeyPoints
{
    Triple chest, hip, neckBase, head, jaw;
    FastOri body, hipOrientation, neck, headOrientation, jawOrientation;
};

struct DogLegs;

// Writes the key points and the legs into the joint records' world state (the chain joints are left
// to their chains).
void DogJointWorldState(const DogKeyPoints& k, const DogLegs& legs, DogSkeleton* skeleton);
