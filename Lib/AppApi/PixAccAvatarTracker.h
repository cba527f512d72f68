// The avatar tracker as the client's services see it (published as "avatarTracker"): the record
// of an avatar by doid.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

struct AccAvatarRecord
{
    bool complete = false;
    u64 doid = 0;
    double x = 0.0, y = 0.0, z = 0.0;
};

class PixAccAvatarTracker
{
public:
    // Null when the avatar is unknown; the record stays valid until the tracker next changes.
    virtual const AccAvatarRecord* avatarRecord(u64 doid) = 0;

protected:
    ~PixAccAvatarTracker() = default;
};

constexpr const WChar* AccAvatarTrackerEnvName = u"avatarTracker";
