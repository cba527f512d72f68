// The user-uploaded dob manager's face: the host reports the user-uploaded objects it runs and the
// visibility records of the objects the manager makes visible flow to the manager's distributor.
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

#include <functional>

class PixDobDupSink;
class PixDobDupSource;
class StringId;

class PixUuDobMan
{
public:
    // Whether the doid is among the objects made visible around the user.
    virtual bool isLocallyVisible(u64 doid) = 0;
    // Where the visibility records go; the sink is given the state-provider face as its source.
    virtual void setDistributor(PixDobDupSink* sink) = 0;
    // The source of the visibility records: a doid's record again, all of them, or one as a block.
    virtual PixDobDupSource* stateProviderFace() = 0;
    virtual void setPilotPosition(const Triple& position) = 0;
    virtual void checkVisibility() = 0;
    virtual void reloadUuDobDir() = 0;
    // Installs from the harvest: the scene dobs listed in the cluster's install list are moved to
    // their doids, running the file system and the stash until done; progress is called once per
    // step.
    virtual void copyAllUuDobs(const std::function<void()>& progress) = 0;
    // An operating user-uploaded object the host runs, with its class, position, view radius,
    // upload version and vis class.
    virtual void noteUuDob(u64 doid, const StringId& clide, const Triple& position, double radius, u32 uuVersion,
                           u32 visClass) = 0;
    // An object that is not (or no longer) user-uploaded.
    virtual void forgetUuDob(u64 doid) = 0;

protected:
    ~PixUuDobMan() = default;
};
