// What the avatar's physics faces compute from its body: the upright cylinder of the collision
// and target tests, the motion a controller gives the ball between its steps, and the offset
// that pushes a clone's drawn position out of the pilot's body after a collision.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

struct Av3SkeletonDescription;

constexpr double Avatar3CollisionRadius = 0.18;
constexpr double Avatar3TargetRadius = 0.3;
constexpr double Avatar3ActorRadius = 0.234;

// 2.3 times the summed lengths of the bones from joint 1 to 2 and from 2 to 3.
double Avatar3BodyLength(const Av3SkeletonDescription& description);

// The body at a step: the cylinder stands upright at the position, turned by the orientation.
struct Avatar3BodyShape
{
    Triple position{0, 0, 0};
    FastOri orientation = FastOri::identity();
    double length = 0.0;
};

// The target test: a line from p1 to p2 against the cylinder of radius 0.3.
bool Avatar3LineHitsTarget(const Avatar3BodyShape& body, const Triple& p1, const Triple& p2, Triple* hit);
// The collision test: a sphere against the cylinder of radius 0.18; the touching point and the
// normal when it touches.
bool Avatar3SphereTouchesBody(const Avatar3BodyShape& body, const Triple& centre, double radius, Triple* point,
                              Triple* normal);

// The motion of the ball under a controller: the last controlled step with its position and
// orientation give the estimates of the next one.
class Avatar3ControlledMotion
{
public:
    struct Estimate
    {
        Triple velocity{0, 0, 0};
        double pitchRate = 0.0;
        double headingRate = 0.0;
    };

    // A controlled step s with an absolute position (and an orientation when hasOrientation):
    // the velocity estimate (position - last) x 30 / d and the turn rates per step since the last
    // controlled step d steps before; zero for the first or for a step not after the last.
    Estimate step(s64 s, const Triple& position, bool hasOrientation, const FastOri& orientation);
    void reset() { *this = Avatar3ControlledMotion(); }
    s64 lastStep() const { return lastStep_; }
    const Triple& lastPosition() const { return lastPosition_; }

    // The force a controller pushes the ball with at a step: cleared at each ball step, set with
    // its present and add marks from the controller's second vector.
    void clearPendingForce() { forcePresent_ = forceAdded_ = false; }
    void setPendingForce(const Triple& force, bool add)
    {
        force_ = force;
        forcePresent_ = true;
        forceAdded_ = add;
    }
    // Added to the ball's force with the add mark, in its place with only the present mark.
    void applyPendingForce(Triple* ballForce) const
    {
        if (forceAdded_)
            ballForce->add(force_);
        else if (forcePresent_)
            *ballForce = force_;
    }
    bool pendingForce(Triple* force) const
    {
        if (forcePresent_)
            *force = force_;
        return forcePresent_;
    }

private:
    s64 lastStep_ = 0;
    Triple lastPosition_{0, 0, 0};
    FastOri lastOrientation_ = FastOri::identity();
    Triple force_{0, 0, 0};
    bool forcePresent_ = false;
    bool forceAdded_ = false;
};

// The drawn offset of a clone hit by another avatar.
class Avatar3DisplayOffset
{
public:
    // Where x is pushed along the sideways direction (relative velocity x up) to stand outside the
    // other's radius plus 0.5: the root of smaller size; x itself when the line misses.
    static Triple PushedOut(const Triple& x, const Triple& relativeVelocity, const Triple& up, const Triple& other,
                            double otherRadius);
    // The smoothed offset moves 0.35 of the way to (target - x); the displayed position.
    Triple display(const Triple& x, const Triple& target);
    const Triple& offset() const { return offset_; }
    void reset() { offset_.set(0, 0, 0); }

private:
    Triple offset_{0, 0, 0};
};
