/*
 * Builds four torque chains and works out, frame by frame, what should pull them. The free
 * functions turn a hip, jaw or head frame into a DogChainDrive of base, target and force, and
 * DogChains::drive hands such a triple to one chain and steps it. The chains exist only after
 * reset, so the accessors here tolerate empty slots. DogTail carries the tail's motion from one
 * frame to the next; the tongue and ear functions keep no state.
 */
#include "Dog/DogChains.h"

#include "Animo/AnimoCob.h"
#include "Animo/TorqueChain.h"
#include "Dog/DogLegs.h"

DogChains::~DogChains()
{
    release();
}

void DogChains::release()
{
    // The ear chains were given collision objects that come from the cobs, so the chains go first.
    // Each slot is nulled, which lets reset and the destructor both call this, even on slots that
    // were never filled.
    for (TorqueChain*& c : chains_) {
        if (c != nullptr)
            c->deleteMe();
        c = nullptr;
    }
    for (AnimoCob*& c : cobs_) {
        if (c != nullptr)
            c->deleteMe();
        c = nullptr;
    }
}

void DogChains::reset(const DogBodyDimensions& b, double earStiffness, const Triple& hip, const Triple& head)
{
    // Drops the previous set first, so a repeated reset does not leak it.
    release();
    TorqueChain* tail = chains_[DogChainTail] = NewTorqueChain();
    tail->setUnitReach(true);
    tail->setLength(b.tailLength);
    // The divisors 0.1 here, 0.05 for the tongue and 2.0 for the ears are also the sizes of the
    // downward forces built by the drive functions below.
    tail->setGravityDivisor(0.1);
    tail->setFollow(0.1);
    tail->setInertia(0.8);
    tail->setGravityScale(0.02);
    tail->setNumRods(4);
    // In all three set-ups the length and the rod count are set before this layout call; keep that
    // order.
    tail->setRootPositionAndLayOut(hip);
    tail->setGravityOn(true);

    TorqueChain* tongue = chains_[DogChainTongue] = NewTorqueChain();
    tongue->setUnitReach(true);
    tongue->setLength(b.tongueLength);
    tongue->setFollow(0.06);
    tongue->setInertia(0.9);
    tongue->setGravityDivisor(0.05);
    tongue->setNumRods(3);
    tongue->setRootPositionAndLayOut(head);
    tongue->setGravityOn(true);
    tongue->setGravityScale(0.02);

    for (int side = 0; side < 2; ++side) {
        AnimoCob* cob = cobs_[side] = NewAnimoCob();
        // Both spheres start at the origin with radius 0; earCollision gives access to the object
        // for placing them.
        cob->addSphere(Triple(0, 0, 0), 0);
        cob->addSphere(Triple(0, 0, 0), 0);
        TorqueChain* ear = chains_[DogChainLeftEar + side] = NewTorqueChain();
        ear->setUnitReach(true);
        ear->setLength(b.earLength);
        ear->setFollow(earStiffness);
        ear->setInertia(0.8);
        ear->setGravityDivisor(2.0);
        ear->setNumRods(4);
        ear->setRootPositionAndLayOut(head);
        ear->setGravityOn(true);
        ear->setPlaneHoldOn(true);
        ear->setCollisionObject(cob->pointCollision());
        ear->setGravityScale(0.02);
        ear->setPlaneNormal(Triple(1, 0, 0));
    }
}

void DogChains::drive(DogChainIndex index, const Triple& base, const Triple& target, const Triple& force)
{
    TorqueChain* c = chains_[index];
    // Before the first reset there is no chain and the call does nothing.
    if (c == nullptr)
        return;
    c->setRootPosition(base);
    c->setRootDirection(target);
    c->setGravity(force);
    c->step();
}

void DogChains::setStiffness(DogChainIndex index, double stiffness)
{
    if (chains_[index] != nullptr)
        chains_[index]->setFollow(stiffness);
}

Triple DogChains::node(DogChainIndex index, unsigned i) const
{
    // Without a chain the result stays the origin.
    Triple t{0, 0, 0};
    if (chains_[index] != nullptr)
        chains_[index]->rodPosition(&t, i);
    return t;
}

FastOri DogChains::jointOrientation(const Triple& node, const Triple& next, const Triple& across)
{
    FastOri o;
    jointOrientation(node, next, across, &o);
    return o;
}

void DogChains::jointOrientation(const Triple& node, const Triple& next, const Triple& across, FastOri* out)
{
    Triple back;
    // The rod must not lie along across, or the cross product has no direction. For node (0, 0,
    // 0), next (0, 0, -1) and across (1, 0, 0), back is (0, 0, 1), up is (0, 1, 0) and right comes
    // out as (1, 0, 0). Right needs no normalising, being the product of two perpendicular unit
    // vectors.
    back.setToDifference(node, next);
    DogNormalize(&back);
    Triple up;
    up.setToCrossProduct(back, across);
    DogNormalize(&up);
    Triple right;
    right.setToCrossProduct(up, back);
    out->setRightUpBackward(right, up, back);
}

double DogTongueReach(double level, double s)
{
    // At level 0 this is -0.03, which sets the tongue's base back into the jaw; at level 1 it
    // swings between 0.036 and 0.064 as s goes from -1 to 1.
    return (s * level * 0.014 + 0.08) * level - 0.03;
}

double DogTongueStiffness(double level)
{
    // The 0.8 limit is the one at which DogTongueDrive tips the target upward, so change both
    // together.
    return level > 0.8 ? 0.06 : 1.0;
}

namespace {

// v.x right + v.y up + v.z back of the frame, normalised.
Triple inFrame(const FastOri& o, double x, double y, double z)
{
    Triple t;
    FastOri::apply(Triple(x, y, z), o, &t);
    DogNormalize(&t);
    return t;
}

}  // namespace

void DogTailOscillator(s64 frame, double r1, double r2, DogTail* t)
{
    // The 0.9 damps both values: with r1 held at 1, wagSpeed settles at 0.045. An r2 of 0.5 gives
    // sway no push. The wag itself is damped in DogTailDrive, so the two functions belong to the
    // same frame.
    t->wagSpeed = (t->wagSpeed + 0.005 * r1) * 0.9;
    t->sway = (t->sway + (2 * r2 - 1) * 0.2) * 0.9;
    t->wag += DogSin(0.05 * double(frame) + t->sway) * t->wagSpeed;
}

DogChainDrive DogTailDrive(const Triple& hip, const FastOri& o, const Triple& up, double hipClearance,
                           double postureRaise, DogTail* t)
{
    DogChainDrive d;
    // The raise is added before use and damped after it, so a steady posture raise builds up to
    // ten times its value: 0.1 per frame settles at a raise of 1.
    t->raise += postureRaise;
    d.target = inFrame(o, t->wag, t->raise, t->backValue);
    t->wag *= 0.9;
    t->raise *= 0.9;
    d.base.setToScaledSum(hip, o.back(), 0.6 * hipClearance);
    d.base.addScaled(o.up(), 0.7 * hipClearance);
    d.force.setToScaled(up, -0.1);
    return d;
}

DogChainDrive DogTongueDrive(const Triple& jaw, const FastOri& o, const Triple& up, double jawLength, double reach,
                             double pantLevel)
{
    DogChainDrive d;
    d.target = pantLevel > 0.8 ? inFrame(o, 0, 0.5, -1) : inFrame(o, 0, 0, -1);
    d.base.setToScaledSum(jaw, o.up(), 0.2 * jawLength);
    d.base.addScaled(o.back(), -reach);
    d.force.setToScaled(up, -0.05);
    return d;
}

DogChainDrive DogEarDrive(int side, const Triple& head, const FastOri& o, const Triple& up, double headLength,
                          int earChainMode, double earTarget, const Triple& earShake)
{
    DogChainDrive d;
    if (earChainMode == 0) {
        d.target = o.up();
    } else {
        // (x, t, 2t) in the head's right, up and front axes.
        const double x = side == 0 ? -0.2 : 0.2;
        // The sideways part is mirrored between the ears. With earTarget 0.5 the left ear aims at
        // (-0.2, 0.5, -1) before normalising, up and to the front.
        d.target = inFrame(o, x, earTarget, -2 * earTarget);
    }
    d.base.setToScaledSum(head, o.back(), 0.1 * headLength);
    d.base.addScaled(o.up(), 0.8 * headLength);
    d.base.addScaled(o.right(), (side == 0 ? -0.4 : 0.4) * headLength);
    d.force.setToScaledSum(earShake, up, -2);
    return d;
}
