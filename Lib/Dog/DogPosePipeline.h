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
