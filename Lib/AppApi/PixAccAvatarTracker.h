// The avatar tracker as the client's services see it (published as "avatarTracker"): one record
// per avatar near the user, with its names, positions and screen positions.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class PiWobInteractable;

constexpr int AccNickNameLength = 6;
constexpr int AccAvatarNameUnits = 32;

struct AccAvatarInfo
{
    // 0 until the first body update.
    u8 valid = 0;
    u64 doid = 0;
    u8 isPilot = 0;
    // Null until a non-empty name arrived; then they point at the two fields below.
    const WChar* accName = nullptr;
    const WChar* accNickName = nullptr;
    WChar accNameOrUnknown[AccAvatarNameUnits] = {};
    WChar accNickNameOrUnknown[AccNickNameLength + 1] = {};
    Triple pos{0, 0, 0};
    FastOri ori{0, 0, 0, 0};
    // Displacement since the previous body update, and its length.
    Triple vel{0, 0, 0};
    double speed = 0.0;
    Triple headPos{0, 0, 0};
    FastOri headOri{0, 0, 0, 0};
    // Projections of pos and headPos; outside 0 ... 1 off screen.
    float screenX = 0.0f, screenY = 0.0f, headScreenX = 0.0f, headScreenY = 0.0f;
};

class PixAccAvatarTrackerUser
{
public:
    virtual void onAvatarNewlyAvailable(u64 doid) = 0;
    virtual void onAvatarNoLongerAvailable(u64 doid) = 0;

protected:
    ~PixAccAvatarTrackerUser() = default;
};

class PixAccAvatarTracker
{
public:
    virtual void addAvatarTrackerUser(PixAccAvatarTrackerUser* user) = 0;
    virtual void removeAvatarTrackerUser(PixAccAvatarTrackerUser* user) = 0;
    virtual void addAvatar(PiWobInteractable* avatar) = 0;
    virtual void setAvatarBodyInfo(u64 doid, const Triple& pos, const FastOri& ori) = 0;
    virtual void setAvatarHeadInfo(u64 doid, const Triple& headPos, const FastOri& headOri) = 0;
    // The first valid record whose six-character nickname matches, regardless of case.
    virtual const AccAvatarInfo& avatarInfoByName(const WChar* name) = 0;
    // Unknown doids give the invalid record (all zero), never null.
    virtual const AccAvatarInfo& avatarInfo(u64 doid) = 0;
    virtual int numAvatars() = 0;
    virtual const AccAvatarInfo& nthAvatarInfo(int index) = 0;
    virtual PiWobInteractable* avatarDefaultInteractions(u64 doid) = 0;

protected:
    ~PixAccAvatarTracker() = default;
};

constexpr const WChar* AccAvatarTrackerEnvName = u"avatarTracker";
