// The user-uploaded dob manager's face: the host reports the user-uploaded objects it runs and the
// visibility records of the objects the manager makes visible flow to the manager's distributor.
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class PixDobDupSink;
class StringId;

class PixUuDobMan
{
public:
    // Whether the doid is among the objects made visible around the user.
    virtual bool isLocallyVisible(u64 doid) = 0;
    // Where the visibility records go.
    virtual void setDistributor(PixDobDupSink* sink) = 0;
    virtual void setPilotPosition(const Triple& position) = 0;
    virtual void checkVisibility() = 0;
    virtual void reloadUuDobDir() = 0;
    // An operating user-uploaded object the host runs, with its class, position, view radius,
    // upload version and vis class.
    virtual void noteUuDob(u64 doid, const StringId& clide, const Triple& position, double radius, u32 uuVersion,
                           u32 visClass) = 0;
    // An object that is not (or no longer) user-uploaded.
    virtual void forgetUuDob(u64 doid) = 0;

protected:
    ~PixUuDobMan() = default;
};
