// Binding the dog's animator to the skeleton of the model it wears: the table joints and the eyes
// found by name, each bone's rest orientation derived from the model's rest offsets, and the body
// measured from them.
#pragma once

#include "Dog/DogBody.h"

class ViewableHelper;

struct DogEyeBinding
{
    int leftEyeJoint = -1, rightEyeJoint = -1;
    Triple leftEyeRest{0, 0, 0}, rightEyeRest{0, 0, 0};
    bool eyesBound = false;
};

// The orientation whose backward axis is minus the part of aim across reference, with reference as
// its right axis's partner: up = backward x reference, right = up x backward.
FastOri DogOrientationFromAxes(const Triple& aim, const Triple& reference);

struct DogBinding
{
    DogSkeleton* skeleton;
    DogEyeBinding* eyes;
    Triple* tongueRest;
    Triple* tongueOffset;
    DogBodyDimensions* body;  // measured dimensions replace the breed's
    double neckRestPitch;     // degrees
};

// False, with one log line and nothing changed, when the model lacks a table joint or an eye, or
// has more joints than the records hold: such a dog is drawn unposed.
bool DogBindSkeleton(ViewableHelper* host, const DogBinding& binding);
