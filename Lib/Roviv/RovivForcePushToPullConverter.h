// A helper that keeps the forces pushed for each step until the physics pulls them.
#pragma once

#include "Dira/PoxSubthobMan.h"
#include "Math/Triple.h"
#include "Roviv/PixRovivForceSource.h"
#include "ZamtaBase/ZamtaBase.h"

class PixRovivStateMan;

class PixRovivForceSink
{
public:
    virtual void pushForce(s64 step, u32 unused0, u32 unused1, const Triple& force) = 0;

protected:
    ~PixRovivForceSink() = default;
};

class PixRovivForcePushToPullConverter
{
public:
    virtual PixSubthob* subthob() = 0;
    virtual PixRovivForceSink* forceSink() = 0;
    // Answers, for a step, the force stored for it, or (0, 0, 0).
    virtual PixRovivForceSource* forceSource() = 0;
    virtual void setStateMan(PixRovivStateMan* stateMan) = 0;

protected:
    ~PixRovivForcePushToPullConverter() = default;
};

// Freed through its subthob's releaseSubthob.
PixRovivForcePushToPullConverter* NewRovivForcePushToPullConverter();
