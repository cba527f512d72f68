// Whether a decided transition of the grab helper's state may happen: the carriers involved must
// agree, the owner must allow it, and a transition back into the world needs a place to put the
// object (the validated drop pose, kept for the owner's drop event).
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class PiWobCarriable;
class PiWobCarrier;
class PiWobPresence;

// What the checks ask of the helper: carriers, the owner's permissions and drop places.
class PixDswobGrabLegalityContext
{
public:
    virtual PiWobCarriable* carriable() = 0;
    // The carrier of that doid (null for 0 or an unknown doid).
    virtual PiWobCarrier* carrierByDoid(u64 doid) = 0;
    // The carrier in a carried state at step, or null.
    virtual PiWobCarrier* carrierAt(s64 step) = 0;
    // The owner's own drop place at step, when it knows one.
    virtual bool ownerDropPose(s64 step, Triple* position, FastOri* orientation) = 0;
    // The place along the carrier's ray at step.
    virtual bool computeDropPose(s64 step, Triple* position, FastOri* orientation) = 0;
    virtual bool mayPickUp(s64 step, PiWobCarrier* carrier) = 0;
    virtual bool mayDrop(s64 step, PiWobCarrier* carrier) = 0;
    virtual bool mayTakeToHand(s64 step, PiWobCarrier* carrier) = 0;
    virtual bool mayPutAway(s64 step, PiWobCarrier* carrier) = 0;
    virtual bool holdable() = 0;
    // The step at which interactions are evaluated (0: none).
    virtual s64 actionStep() = 0;
    // The object's position and size at step, when known.
    virtual bool positionAndSize(s64 step, Triple* position, double* size) = 0;

protected:
    ~PixDswobGrabLegalityContext() = default;
};

class DswobGrabHelperLegality
{
public:
    explicit DswobGrabHelperLegality(PixDswobGrabLegalityContext* context) : context_(context) {}

    // True when from -> to at step with the carrier of carrierDoid may happen; otherwise false
    // with *suggested the state to stay in (one that keeps the object's carry mode; 0 for a
    // state the helper does not know).
    bool acceptTransition(u8 fromState, u8 toState, s64 step, u64 carrierDoid, u8* suggested);

    // Whether requester may ask for from -> to: an avatar needs the carry privilege to take the
    // object into the hand or out of a carried state, and picking up from the world needs a
    // carrier in reach at the action step (else *message is the refusal's text).
    bool canTransition(u8 fromState, u8 toState, PiWobPresence* requester, const WChar** message);

    // The drop pose validated for step (0: none).
    s64 validDropStep() const { return validDropStep_; }
    bool validDropPose(Triple* position, FastOri* orientation) const;
    void clearValidDrop() { validDropStep_ = 0; }

private:
    bool findDropPose(s64 step);
    bool refuseClearing(u8 state, u8* suggested);

    PixDswobGrabLegalityContext* context_;
    s64 validDropStep_ = 0;
    Triple dropPosition_{0, 0, 0};
    FastOri dropOrientation_ = FastOri::identity();
};
