// A stand-alone ball for fast projectiles: no per-step log and no root. It keeps one current
// state, advances it step by step on demand with explicit integration, and tells its user about
// every contact and every target its path crosses, including a hit its owner announced.
#pragma once

#include "Dira/PoxSubthobMan.h"
#include "Roviv/RovivBallHelper.h"
#include "Roviv/RovivContact.h"

class FastOri;
class PixEnvironment;
class PixWobPresenceDirectory;
class WobClock;

// The up direction at a position (the environment's "rovivCompass").
// The other operations default to the frame whose up is upAt's answer, on a planet of radius
// 6,000,000 m.
class PixRovivCompass
{
public:
    virtual void frameAt(const Triple& position, Triple* right, Triple* up, Triple* backward);
    virtual Triple* rightAt(Triple* out, const Triple& position);
    virtual Triple* upAt(Triple* out, const Triple& position, s64 step) = 0;
    virtual Triple* backwardAt(Triple* out, const Triple& position);
    virtual void orientationAt(const Triple& position, FastOri* out);
    // The point 10,000 m above the radius straight above position.
    virtual Triple* pointAbove(Triple* out, const Triple& position);
    virtual s64 currentStep() { return 0; }

protected:
    ~PixRovivCompass() = default;
};

// Right = (up.z, 0, -up.x) normalised, or (1, 0, 0) when that is shorter than 1e-12; backward =
// right x up.
void RovivFrameFromUp(const Triple& up, Triple* right, Triple* backward);

// An object whose target tester an expected hit names.
class PixRovivTargetOwner
{
public:
    virtual PixRovivTargetTester* targetTester() = 0;

protected:
    ~PixRovivTargetOwner() = default;
};

class PixRovivSingleBallUser
{
public:
    virtual void collided(s64 step, u64 value, bool expected, const RovivContactSlot& slot) = 0;

protected:
    ~PixRovivSingleBallUser() = default;
};

class PoxRovivSingleBall final : public PixSubthob, public PixRovivPosVelSource
{
public:
    PixSubthob* subthob() { return this; }
    PixRovivPosVelSource* posVelSource() { return this; }
    RovivBallContactState* contactState() { return &contact_; }
    void setCollisionClass(u32 c) { contact_.rootValue2 = c; }
    void setContactStateFirstValue(u32 v) { contact_.rootValue1 = v; }
    void setPosVel(s64 step, const Triple& position, const Triple& velocity);
    void expectHit(s64 hitStep, s64 shadowStep, PixRovivTargetOwner* target);
    void expectHitAndRedo(s64 hitStep, s64 shadowStep, PixRovivTargetOwner* target);
    void advanceTo(s64 step);
    void setSingleBallUser(PixRovivSingleBallUser* user) { user_ = user; }

    // Properties (what a custom properties source sets). A mass of 0 or less is refused.
    bool setMass(double mass);
    void setRadius(double radius);
    void setMinHitRadius(double r) { contact_.hitRadius = r; }
    void setDensity(double v) { contact_.density = v; }
    void setBounceFactor(double v) { contact_.bounceFactor = v; }
    void setStaticFrictionGain(double v) { contact_.staticFrictionGain = v; }
    void setKineticFrictionGain(double v) { contact_.kineticFrictionGain = v; }
    void setDenseMediumDragGain(double v) { contact_.denseDragGain = v; }
    void setThinMediumDragGain(double v) { contact_.thinDragGain = v; }
    void setDenseMediumFactor(double v) { contact_.denseMediumFactor = v; }
    // The radius shared by all single balls (the tie window of the target order).
    static double sharedRadius();

    // PixSubthob
    void setRunMode(int mode) override { runMode_ = mode; }
    int runMode() override { return runMode_; }
    void releaseSubthob() override { delete this; }
    void* queryInterface(const StringId& name, s32 index) override;
    void setUser(PixSubthobUser* user) override;
    void setEnvironment(PixEnvironment* environment) override;
    void setDoid(u64 doid) override { doid_ = doid; }
    void setDiraType(u32 type) override { diraType_ = type; }
    bool readyToGoOperating() override { return true; }
    int step() override { return 0; }

    // PixRovivPosVelSource
    bool activeAt(s64) override { return true; }
    Triple* positionAt(Triple* out, s64 step) override;
    Triple* velocityAt(Triple* out, s64 step) override;

    // For tests and owners without an environment.
    void setServices(PixWobPresenceDirectory* space, WobClock* clock, PixRovivCompass* compass)
    {
        space_ = space;
        clock_ = clock;
        compass_ = compass;
    }

private:
    friend PoxRovivSingleBall* NewRovivSingleBall();
    PoxRovivSingleBall();
    ~PoxRovivSingleBall() = default;

    bool inWindow(s64 step) const;
    void stepOnce();

    RovivBallContactState contact_;
    PixRovivSingleBallUser* user_ = nullptr;
    PixWobPresenceDirectory* space_ = nullptr;
    WobClock* clock_ = nullptr;
    PixRovivCompass* compass_ = nullptr;
    u64 doid_ = 0;
    int runMode_ = 1;
    u32 diraType_ = 0;
    s64 hitStep_ = 0;
    s64 shadowStep_ = 0;
    PixRovivTargetOwner* expectedTarget_ = nullptr;
    bool hasPosition_ = false;
    Triple lastPosition_{0, 0, 0};
    Triple lastVelocity_{0, 0, 0};
};

PoxRovivSingleBall* NewRovivSingleBall();
