/*
 * Simulates one mass moving along a line in fixed steps of a thirtieth of a second, with damping
 * and a limit at either end. The point mass exists only outside the Reboot run mode: until then
 * position, velocity and mass are stored and used to build it, while forces, steps and readings
 * are refused with a log message. Each step damps, integrates and then applies the limits.
 */
#include "Animo/SingleBall.h"

#include "LogApi/Log.h"
#include "ZamtaCore/Heap.h"

namespace {

LogFacilityHandle sLog(u"Animation");

constexpr double kStepSeconds = 0.03333333333333333;

} // namespace

SinglePointMass::SinglePointMass(double position, double velocity, double mass)
    : position_(position), velocity_(velocity)
{
    setMass(mass);
}

// Keeps the factors derived from the mass in line with it, so the mass must not be zero. A mass of
// 2 gives a step factor of 1/60 and an inverse of 60.
void SinglePointMass::setMass(double mass)
{
    mass_ = mass;
    inverseMass_ = 1.0 / mass;
    stepFactor_ = (1.0 / mass) * kStepSeconds;
    inverseStepFactor_ = 1.0 / stepFactor_;
}

void SinglePointMass::damp(double fraction)
{
    // Changes the force so that the next step ends with (1 - fraction) of the velocity it would
    // have reached. With mass 1, velocity 2, no force and fraction 0.25 the force becomes -15, and
    // the step gives 2 - 15/30 = 1.5.
    force_ = force_ - (force_ * stepFactor_ + velocity_) * inverseStepFactor_ * fraction;
}

void SinglePointMass::step()
{
    // Velocity is updated first and the position moves with the new value. The force is then
    // cleared, so a lasting force has to be added again before each step.
    velocity_ = velocity_ + stepFactor_ * force_;
    position_ = position_ + velocity_ * kStepSeconds;
    force_ = 0.0;
}

SingleBall::~SingleBall()
{
    delete pointMass_;
}

void SingleBall::deleteMe()
{
    // Going back to Reboot first frees the point mass and leaves the pointer null, so the
    // destructor has nothing left to delete.
    setRunMode(RunModeReboot);
    delete this;
}

void SingleBall::setRunMode(RunMode mode)
{
    // Unknown modes must be turned away here: the loop below would switch between Frozen and
    // Operating for ever without reaching them.
    if (mode != RunModeReboot && mode != RunModeFrozen && mode != RunModeOperating) {
        ZLOG(sLog, 3, u"SingleBall: no run mode %d\n", static_cast<int>(mode));
        return;
    }
    // Moves one mode at a time, with Frozen always in between, so going from Reboot to Operating
    // builds the point mass on the way.
    while (runMode_ != mode) {
        switch (runMode_) {
        case RunModeReboot:
            pointMass_ = ZAMTA_NEW(SinglePointMass)(pendingPosition_, pendingVelocity_, mass_);
            runMode_ = RunModeFrozen;
            break;
        case RunModeFrozen:
            if (mode == RunModeReboot) {
                delete pointMass_;
                pointMass_ = nullptr;
                massPending_ = dampingSet_ = positionPending_ = velocityPending_ = false;
                lowerClamp_ = upperClamp_ = lowerReset_ = upperReset_ = false;
                runMode_ = RunModeReboot;
            } else {
                runMode_ = RunModeOperating;
            }
            break;
        default:
            runMode_ = RunModeFrozen;
            break;
        }
    }
}

void SingleBall::setLowerLimit(double limit)
{
    lowerLimit_ = limit;
    // Clamp and reset share one limit value, so choosing either turns the other off for that end.
    lowerClamp_ = true;
    lowerReset_ = false;
}

void SingleBall::setUpperLimit(double limit)
{
    upperLimit_ = limit;
    upperClamp_ = true;
    upperReset_ = false;
}

void SingleBall::setLowerReset(double limit, double resetPosition)
{
    lowerLimit_ = limit;
    lowerResetPosition_ = resetPosition;
    lowerReset_ = true;
    lowerClamp_ = false;
}

void SingleBall::setUpperReset(double limit, double resetPosition)
{
    upperLimit_ = limit;
    upperResetPosition_ = resetPosition;
    upperReset_ = true;
    upperClamp_ = false;
}

void SingleBall::setPosition(double position)
{
    if (pointMass_ == nullptr) {
        pendingPosition_ = position;
        positionPending_ = true;
        return;
    }
    pointMass_->setPosition(position);
}

void SingleBall::setVelocity(double velocity)
{
    if (pointMass_ == nullptr) {
        pendingVelocity_ = velocity;
        velocityPending_ = true;
        return;
    }
    pointMass_->setVelocity(velocity);
}

void SingleBall::setMass(double mass)
{
    mass_ = mass;
    if (pointMass_ == nullptr)
        massPending_ = true;
    else
        pointMass_->setMass(mass);
}

void SingleBall::setDamping(double fraction)
{
    damping_ = fraction;
    dampingSet_ = true;
}

bool SingleBall::refused(const char16_t* operation) const
{
    if (pointMass_ != nullptr)
        return false;
    ZLOG(sLog, 3, u"SingleBall: %s refused before the ball leaves its initial run mode\n", operation);
    return true;
}

void SingleBall::addForce(double force)
{
    if (!refused(u"addForce"))
        pointMass_->addForce(force);
}

double SingleBall::velocity() const
{
    return refused(u"velocity") ? 0.0 : pointMass_->velocity();
}

double SingleBall::position() const
{
    return refused(u"position") ? 0.0 : pointMass_->position();
}

double SingleBall::mass() const
{
    return refused(u"mass") ? 0.0 : pointMass_->mass();
}

void SingleBall::step()
{
    if (refused(u"step"))
        return;
    // Damping has to come before the step because it works by altering the force that the step
    // uses up.
    pointMass_->damp(damping_);
    pointMass_->step();
    const double p = pointMass_->position();
    if (p > upperLimit_) {
        if (upperClamp_) {
            pointMass_->setPosition(upperLimit_);
            pointMass_->setVelocity(0.0);
        } else if (upperReset_) {
            // A reset moves the ball but keeps its velocity, whereas a clamp stops it. The
            // comparison is strict, so a ball exactly on the limit is left alone.
            pointMass_->setPosition(upperResetPosition_);
        }
        return;
    }
    if (p < lowerLimit_) {
        if (lowerClamp_) {
            pointMass_->setPosition(lowerLimit_);
            pointMass_->setVelocity(0.0);
        } else if (lowerReset_) {
            pointMass_->setPosition(lowerResetPosition_);
        }
    }
}

SingleBall* NewSingleBall()
{
    return ZAMTA_NEW(SingleBall)();
}
