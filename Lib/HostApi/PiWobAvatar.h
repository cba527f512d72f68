// The avatar face of a world object, asked for by its interface name.
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class PiWobInteractable;
class PiWobPresence;
class StringId;

// An avatar world object: the user's own avatar as the world tracks it, and the avatar handed to
// scripts and to the helpers of world objects. The operations keep their slot order; those
// past doid answer neutral values unless an avatar overrides them.
class PiWobAvatar
{
public:
    virtual u64 doid() = 0;
    // The interface of that name and version, or null.
    virtual void* getInterface(const StringId&, int) { return nullptr; }
    virtual u32 visibleStepNumber() { return 0; }
    virtual PiWobPresence* avatarMainPresence() { return nullptr; }
    // The host that pilots the avatar and the pilot's UI distributor.
    virtual void setPilotMode(u64, void*) {}
    virtual int pilotMode() { return 0; }
    virtual u64 pilotHostAddr() { return 0; }
    virtual void* guiWindowManager() { return nullptr; }
    virtual void* inventory() { return nullptr; }
    virtual void* avCustManager() { return nullptr; }
    // Logged in or out, and when (world time).
    virtual void setLoginState(bool, double) {}
    // Whether logged in; the time of the last change through when (not null).
    virtual bool loginState(double*) { return true; }
    virtual void setForcefield(bool) {}
    virtual bool forcefield() { return false; }
    // At the step.
    virtual bool canUseForcefield(s64) { return false; }
    // The forcefield stopped damage at the position (the second vector: the hit's direction).
    virtual void notifyLocalForcefieldStoppedDamage(const Triple&, const Triple&) {}
    virtual void setAutoChatGroup(bool) {}
    virtual bool autoChatGroup() { return true; }
    // The flag, the box's size and its kind.
    virtual void setLotPreVis(bool, double, int) {}
    virtual bool lotPreVis() { return false; }
    virtual void setLotPreVisFlash(bool, double, int) {}
    virtual bool lotPreVisFlash() { return false; }
    virtual void hideForOneStep() {}
    virtual bool hiddenLocally() { return false; }
    virtual void* avatarDirectory() { return nullptr; }
    virtual void* uiDistributor() { return nullptr; }
    virtual u32 sinkId() { return 0; }
    virtual void setAvatarIsBeingIgnore(bool) {}
    virtual void onActivePobRequestsAction(u64, const WChar*) {}
    virtual void onActivePobRequestsActionSobHack(u64, const WChar*) {}
    virtual void onProductAction(u64, const WChar*) {}
    virtual void sendActivatablePobDeve(u64, const WChar*) {}
    virtual void onPobOwnershipLost(u64) {}
    // The avatar's privilege bit set: privilege n is bit n % 32 of word n / 32 (none by default).
    virtual void privileges(u32 (&words)[2])
    {
        words[0] = 0;
        words[1] = 0;
    }
    // Whether the privilege is suspended; the suspension's end time through endTime (not null).
    // None is recorded by default: no end time, not suspended.
    virtual bool privilegeSuspended(int, double* endTime)
    {
        *endTime = 0;
        return false;
    }
    virtual void addWobAvatarPrivilegesNotify(void*) {}
    virtual void removeWobAvatarPrivilegesNotify(void*) {}
    // What others may do with the avatar when nothing else offers more.
    virtual PiWobInteractable* avatarDefaultInteractions() { return nullptr; }
    virtual bool locallyAvailable() { return true; }
    // Whether the step lies in the avatar's parking-brake range.
    virtual bool stepInParkingBrakeRange(s64) { return false; }
    virtual bool canControlMusic() { return false; }
    virtual bool canHearMusic() { return false; }
    virtual bool isSpeakingDisplay() { return false; }

protected:
    ~PiWobAvatar() = default;
};
