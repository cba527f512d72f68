// A buggy wheel's contact response: after the ball's standard contact resolution each surface
// contact gets the tyre model (load carried by the surface, lateral grip or slide, braking, drive
// or wheel spin along the wheel's back axis laid onto the surface); and the chassis ball's own
// handling: the floor it may not sink below, the engine-start push and timed impulses.
#pragma once

#include "Math/Triple.h"
#include "Roviv/RovivBallHelper.h"
#include "Roviv/RovivContact.h"
#include "ZamtaBase/ZamtaBase.h"

// What the buggy gives a wheel for a step (from its pose and the driver's controls of the step
// before).
struct BuggyWheelInputs
{
    double brake = 0.0;
    // Signed drive before the contact test.
    double drive = 0.0;
    Triple back{0, 0, 1};
    Triple up{0, 1, 0};
};

// The drive of a wheel: none while a gear change is under way; else the drive value times the
// nitro factor while the nitro bit is set, signed as the gas pedal.
double BuggyWheelDrive(u32 shiftStepsLeft, double driveValue, bool nitro, double nitroFactor, double gasPedal);

// Brake level of a step: full while the buggy is held.
inline double BuggyWheelBrake(bool held, double brake)
{
    return held ? 1.0 : brake;
}

struct BuggyWheelFlags
{
    bool touching = false;        // a kind 3 or 4 surface
    bool severalTouching = false; // more than one kind 3 or 4 contact
    bool touchingApart = false;   // a kind 2 surface
    bool spinning = false;
    bool spinningForward = false; // spinning while not rolling backward
    bool sliding = false;
    bool locked = false;
};

// One wheel's parameters for the tyre model.
struct BuggyTyre
{
    double staticFriction = 10.0;   // the wheel's lateral static friction
    double dynamicFriction = 0.25;  // and dynamic
    double brake = 0.0;
    double appliedDrive = 0.0;
    Triple back{0, 0, 1};
    Triple up{0, 1, 0};
};

// The tyre model on one contact slot (kinds 2 to 4; others untouched).
void BuggyTyreContact(RovivBallContactState* state, RovivContactSlot* slot, const BuggyTyre& tyre,
                      BuggyWheelFlags* flags);

class PixBuggyWheelOwner
{
public:
    virtual BuggyWheelInputs wheelInputsAt(s64 step, bool front) = 0;

protected:
    ~PixBuggyWheelOwner() = default;
};

class BuggyWheel final : public PixRovivContactResponder
{
public:
    BuggyWheel();

    // Front wheels take the steering frame, rear wheels the chassis frame.
    void setOwner(PixBuggyWheelOwner* owner, bool front)
    {
        owner_ = owner;
        front_ = front;
    }
    // At most seven characters are kept.
    void setName(const char* name);
    const char* name() const { return name_; }
    bool isFront() const { return front_; }
    void setFrictions(double staticFriction, double dynamicFriction)
    {
        tyre_.staticFriction = staticFriction;
        tyre_.dynamicFriction = dynamicFriction;
    }
    const BuggyTyre& tyre() const { return tyre_; }
    const BuggyWheelFlags& flags() const { return flags_; }
    s64 step() const { return step_; }
    int contactCount() const { return contactCount_; }

    // PixRovivContactResponder: the ball's response for the state's step.
    void respond(RovivBallContactState* state) override;

private:
    PixBuggyWheelOwner* owner_ = nullptr;
    bool front_ = false;
    char name_[8] = "Default";
    BuggyTyre tyre_;
    BuggyWheelFlags flags_;
    s64 step_ = 0;
    int contactCount_ = 0;
};

// What the chassis ball reads of the buggy's pose of the step before.
struct BuggyChassisInputs
{
    Triple up{0, 1, 0};
    Triple front{0, 0, -1};
    Triple presence{0, 0, 0};
    double radius = 0.5;
    u32 engineState = 4;
};

class PixBuggyChassisOwner
{
public:
    virtual BuggyChassisInputs chassisInputsAt(s64 step) = 0;

protected:
    ~PixBuggyChassisOwner() = default;
};

// The push of a starting engine: 1500 along front + up.
constexpr double BuggyStartPush = 1500.0;

class BuggyChassisBallUser final : public PixRovivContactResponder
{
public:
    void setOwner(PixBuggyChassisOwner* owner) { owner_ = owner; }

    // Adds the step's forces (the start push, an active impulse), resolves the deepest contact
    // (the floor constraint), and keeps the force off the floor's normal while the chassis rests on
    // it.
    void applyForces(RovivBallContactState* state);
    // The floor under the chassis: a surface contact below the ball along the chassis up axis
    // keeps the ball at least its radius above the wheels' mean position.
    void floorConstraint(RovivBallContactState* state);
    // Flags contacts above the ball.
    void classifyContacts(RovivBallContactState* state);
    // Accepted only when the start lies more than the duration after the last impulse's start.
    bool addTimedImpulse(s64 start, s64 duration, const Triple& vector);

    bool onFloor() const { return floor_; }
    bool contactAbove() const { return above_; }
    bool severalContacts() const { return several_; }
    bool apartContactAbove() const { return apartAbove_; }
    bool impulseActive() const { return impulseActive_; }
    s64 step() const { return step_; }

    // PixRovivContactResponder: the medium's forces, then the step's forces with the floor.
    void respond(RovivBallContactState* state) override
    {
        RovivApplyMediumForces(state);
        applyForces(state);
    }

private:
    PixBuggyChassisOwner* owner_ = nullptr;
    bool floor_ = false;
    bool above_ = false;
    bool several_ = false;
    bool apartAbove_ = false;
    s64 step_ = 0;
    Triple impulse_{0, 0, 0};
    s64 impulseStart_ = 0;
    s64 impulseDuration_ = 0;
    bool impulseActive_ = false;
};
