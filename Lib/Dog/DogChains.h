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
    // The same, written in place: a returned orientation would be read back before its four
    // fields reach memory.
    static void jointOrientation(const Triple& node, const Triple& next, const Triple& across, FastOri* out);

private:
    void release();

    TorqueChain* chains_[DogChainCount] = {};
    AnimoCob* cobs_[2] = {};
};

struct DogTail
{
    double wag = 0, raise = 0, backValue = 0.3, wagSpeed = 0, sway = 0;
};

struct DogChainDrive
{
    Triple base, target, force;
};

// The tail's oscillator (attitudes 1, 2, 3, 4, 6 and 7), draws r twice.
void DogTailOscillator(s64 frame, double r1, double r2, DogTail* tail);
// The tail's frame: raised by the posture weights (2 x (w19 + w20 + w21) + 0.3 x w14), aimed by wag,
// raise and back value in the hip's frame, based behind and above the hip point.
DogChainDrive DogTailDrive(const Triple& hip, const FastOri& hipOrientation, const Triple& up, double hipClearance,
                           double postureRaise, DogTail* tail);
// The tongue's frame for the pant level: target in the jaw's frame, base under the jaw.
DogChainDrive DogTongueDrive(const Triple& jaw, const FastOri& jawOrientation, const Triple& up, double jawLength,
                             double reach, double pantLevel);
// An ear's frame (side 0 left, 1 right); chain mode 0 aims the ear along the head's up axis.
DogChainDrive DogEarDrive(int side, const Triple& head, const FastOri& headOrientation, const Triple& up,
                          double headLength, int earChainMode, double earTarget, const Triple& earShake);

// The tongue's reach for the pant level and the panting sine, and the chain constant it runs with:
// reach = (s x level x 0.014 + 0.08) x level - 0.03; 0.06 above a level of 0.8, else 1.0.
double DogTongueReach(double pantLevel, double pantSine);
double DogTongueStiffness(double pantLevel);
