// One-dimensional point mass with damping and limits, stepped 30 times per second. A ball made by
// NewSingleBall starts in RunModeReboot without its point mass; settings made there wait as
// pending values and the point mass is made when the ball leaves that mode.
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

#include <limits>

class SinglePointMass
{
public:
    SinglePointMass(double position, double velocity, double mass);
    virtual ~SinglePointMass() = default;

    virtual void addForce(double force) { force_ += force; }
    // Applies the accumulated force over one step, moves, and clears the force.
    virtual void step();
    virtual double velocity() const { return velocity_; }
    virtual double position() const { return position_; }
    virtual void setPosition(double position) { position_ = position; }
    virtual void setVelocity(double velocity) { velocity_ = velocity; }
    virtual double mass() const { return mass_; }
    // Adds the force that takes the fraction of the velocity away over the next step.
    virtual void damp(double fraction);
    // Sets the mass terms; position, velocity and force stay.
    virtual void setMass(double mass);

private:
    double position_;
    double velocity_;
    double mass_ = 1.0;
    double inverseMass_ = 1.0;
    double stepFactor_ = 0.0;
    double inverseStepFactor_ = 0.0;
    double force_ = 0.0;
};

class SingleBall
{
public:
    SingleBall() = default;
    virtual ~SingleBall();
    SingleBall(const SingleBall&) = delete;
    SingleBall& operator=(const SingleBall&) = delete;

    // Returns to RunModeReboot (dropping the point mass) and deletes the ball.
    virtual void deleteMe();
    // Moves one mode at a time towards mode (RunModeReboot, RunModeFrozen or RunModeOperating).
    virtual void setRunMode(RunMode mode);
    virtual RunMode runMode() const { return runMode_; }
    // A side is clamped or reset, never both: setting one mode clears the other.
    virtual void setLowerLimit(double limit);
    virtual void setUpperLimit(double limit);
    virtual void setLowerReset(double limit, double resetPosition);
    virtual void setUpperReset(double limit, double resetPosition);
    virtual void clearLowerLimit() { lowerClamp_ = lowerReset_ = false; }
    virtual void clearUpperLimit() { upperClamp_ = upperReset_ = false; }
    // In RunModeReboot the start values of the point mass, else set on it.
    virtual void setPosition(double position);
    virtual void setVelocity(double velocity);
    virtual void setMass(double mass);
    virtual void setDamping(double fraction);
    // These reach the point mass; in RunModeReboot, where there is none, they are refused
    // (logged; the readers answer 0).
    virtual void addForce(double force);
    virtual double velocity() const;
    virtual double position() const;
    virtual double mass() const;
    // Damps and steps the point mass, then applies the upper limit or else the lower one.
    virtual void step();

private:
    bool refused(const char16_t* operation) const;

    double damping_ = 0.0;
    SinglePointMass* pointMass_ = nullptr;
    double mass_ = 1.0;
    bool massPending_ = false;
    bool dampingSet_ = false;
    bool positionPending_ = false;
    bool velocityPending_ = false;
    RunMode runMode_ = RunModeReboot;
    double pendingPosition_ = 0.0;
    double pendingVelocity_ = 0.0;
    bool lowerClamp_ = false;
    bool upperClamp_ = false;
    bool lowerReset_ = false;
    bool upperReset_ = false;
    // Unset limits lie beyond every position.
    double lowerLimit_ = -std::numeric_limits<double>::infinity();
    double upperLimit_ = std::numeric_limits<double>::infinity();
    double lowerResetPosition_ = 0.0;
    double upperResetPosition_ = 0.0;
};

SingleBall* NewSingleBall();
