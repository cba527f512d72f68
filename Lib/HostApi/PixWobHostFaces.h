// Optional faces of world objects that the object host asks for by interface name (the class name
// as text) inside the object's fault-isolation domain: the avatar's login notice, the notice of
// being deleted, and the automatic return to the owner's inventory.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class StringId;

// The login state of an avatar changed: logged in or out, at time (world step number / 30).
class PiWobAvatarLogin
{
public:
    virtual void onLoginChange(bool loggedIn, double time) = 0;

protected:
    ~PiWobAvatarLogin() = default;
};

// The object's source of truth is being given up.
class PixWobDeleteNotifiable
{
public:
    virtual void onBeingDeleted() = 0;

protected:
    ~PixWobDeleteNotifiable() = default;
};

// Objects that return to their owner's inventory after a negotiated time.
class PixWobAutoRepossessable
{
public:
    // Whether the object says it takes part; the host's return does not ask.
    virtual bool autoReturnEnabled() { return true; }
    virtual bool inUse() = 0;
    // Reward number and multiplier of the negotiation; left as given when the object has none.
    virtual void retrieveParameters(int* rewardNumber, int* multiplier) = 0;
    // A negotiation ended at the base step with that offset (world steps) before the return; the
    // object may write the offset it wants instead.
    virtual void negotiatedOffset(u64 /*baseStep*/, s64* /*offset*/) {}
    // True to postpone; the delay (world steps) and a name (as a StringId text) may be changed.
    virtual bool postpone(s64* delaySteps, StringId* name) = 0;
    virtual bool flag() = 0;
    virtual void setFlag(int value) = 0;
    // The object went back to its owner: it tells whoever was using it.
    virtual void repossessedNotice() {}

protected:
    ~PixWobAutoRepossessable() = default;
};
