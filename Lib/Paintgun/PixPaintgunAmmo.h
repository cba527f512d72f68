// The paintgun's ammunition as the gun sees it, and the faces the ammunition asks of the gun: who
// holds it and fires at a step, and the step the gun shows.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixRovivBallCustomPhysPropsSink;

// Who uses the ammunition at a step.
class PixPaintgunAmmoUser
{
public:
    virtual u64 doid() = 0;
    // True when the gun fires at that step.
    virtual bool hasShotAt(s64 step) = 0;

protected:
    ~PixPaintgunAmmoUser() = default;
};

// The gun that owns the ammunition.
class PixPaintgunAmmoHelperUser
{
public:
    virtual u64 thirdStepNumber() = 0;
    // The step of the state that the gun shows.
    virtual s64 viewStepNumber() = 0;
    virtual const char* name() = 0;
    // Null when nobody uses the ammunition at that step.
    virtual PixPaintgunAmmoUser* ammoUser(s64 step) = 0;

protected:
    ~PixPaintgunAmmoHelperUser() = default;
};

// Gives a paint ball its physical properties.
class PixPaintgunAdvisor
{
public:
    virtual void adviseBall(PixRovivBallCustomPhysPropsSink* ball) = 0;

protected:
    ~PixPaintgunAdvisor() = default;
};

// Shots left per step (251: unlimited) and the ammunition's configuration.
class PixPaintgunAmmo
{
public:
    virtual PixPaintgunAdvisor* advisor() = 0;
    virtual u32 ammoAtStep(s64 step) = 0;
    // The doid of whoever uses the ammunition at that step; 0 for nobody.
    virtual u64 holderDoidAtStep(s64 step) = 0;
    // Fills the ammunition to its maximum at that step.
    virtual void refillAtStep(s64 step) = 0;
    virtual u32 maxAmmo() = 0;
    // The least number of steps between two shots.
    virtual u32 minDelay() = 0;
    virtual double initVel() = 0;
    virtual bool explodes() = 0;

protected:
    ~PixPaintgunAmmo() = default;
};
