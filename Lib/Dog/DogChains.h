// The dog's four torque chains (tail, tongue, left and right ear): their set-up when the motion state
// is reset, their per-frame stages, and the world orientations of the chain joints.
#pragma once

#include "Dog/DogBody.h"

class AnimoCob;
class TorqueChain;

enum DogChainIndex
{
    DogChainTail,
    DogChainTongue,
    DogChainLeftEar,
    DogChainRightEar,
    DogChainCount
};

class DogChains
{
public:
    DogChains() = default;
    ~DogChains();
    DogChains(const DogChains&) = delete;
    DogChains& operator=(const DogChains&) = delete;

    // Makes the chains anew for the body (the ears with the breed's stiffness), rooted at the hip
    // point and the head position; each ear gets its own collision object of two spheres.
    void reset(const DogBodyDimensions& body, double earStiffness, const Triple& hip, const Triple& head);

    // One chain's frame: base point, target direction, extra force, one step.
    void drive(DogChainIndex chain, const Triple& base, const Triple& target, const Triple& force);
    void setStiffness(DogChainIndex chain, double stiffness);
    Triple node(DogChainIndex chain, unsigned index) const;
    TorqueChain* chain(DogChainIndex chain) const { return chains_[chain]; }
    AnimoCob* earCollision(int side) const { return cobs_[side]; }

    // Chain joints' world orientations: back from node i to node i + 1 reversed, up = back x across.
    static FastOri jointOrientation(const Triple& node, const Triple& next, const Triple& across);

private:
    void release();

    TorqueChain* chains_[DogChainCount] = {};
    AnimoCob* cobs_[2] = {};
};

// The tongue's reach for the pant level and the panting sine, and the chain constant it runs with:
// reach = (s x level x 0.014 + 0.08) x level - 0.03; 0.06 above a level of 0.8, else 1.0.
double DogTongueReach(double pantLevel, double pantSine);
double DogTongueStiffness(double pantLevel);
