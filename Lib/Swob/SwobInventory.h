// What an avatar carries: the carrier face that carried objects begin and end carrying on, the
// items it keeps for them, and the purchase actions that run once their object is carried.
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"

class PiWobCarriable;
class PiWobCarrier;
class PiWobPresence;
class PixEnvironment;
class StringId;

// The avatar's world-object face as the inventory uses it; the operations keep their slot order.
class PixSwobInventoryUser
{
public:
    virtual u64 doid() = 0;
    virtual char* name(char* buffer, u32 length) = 0;
    virtual void* queryInterface(const StringId& name, s32 index) = 0;
    virtual void* physicsPeer() = 0;
    virtual PiWobPresence* presence() = 0;
    virtual void hideCarriable(PiWobCarriable* carriable, bool hidden) = 0;
    virtual void reserved6() {}
    virtual bool proposeDropPose(PiWobCarriable* carriable, s64 step, Triple* position, FastOri* orientation,
                                 u32 flags) = 0;

protected:
    ~PixSwobInventoryUser() = default;
};

// Told when a carriable joins or leaves the inventory.
class PixSwobInventoryListener
{
public:
    virtual void carriableAdded(PiWobCarriable* carriable) = 0;
    virtual void carriableRemoved(PiWobCarriable* carriable) = 0;

protected:
    ~PixSwobInventoryListener() = default;
};

class PixSwobInventoryListenerRegistry
{
public:
    // Appends the listener (the same one may stand twice).
    virtual void addListener(PixSwobInventoryListener* listener) = 0;
    // Removes its first entry.
    virtual void removeListener(PixSwobInventoryListener* listener) = 0;
    // The carriable of the newest item with that doid, or null.
    virtual PiWobCarriable* carriableByDoid(u64 doid) = 0;

protected:
    ~PixSwobInventoryListenerRegistry() = default;
};

class PoSwobInventory : public RunModeMixIn
{
public:
    virtual void setUser(PixSwobInventoryUser* user) = 0;
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual PiWobCarrier* carrier() = 0;
    virtual void setFirstValue(u32 value) = 0;
    virtual void setSecondValue(u32 value) = 0;
    virtual u32 secondValue() = 0;
    virtual void setDiraType(u32 type) = 0;
    virtual u32 itemCount() = 0;
    // The index-th item's carriable, newest first; null for an index at or past the count.
    virtual PiWobCarriable* carriableAt(u32 index) = 0;
    virtual void raiseCarriableFlag(PiWobCarriable* carriable) = 0;
    virtual void lowerCarriableFlag(PiWobCarriable* carriable) = 0;
    // Makes the object of doid perform the named interaction with the avatar as its pilot: now when
    // it is carried, else when it begins to be carried. The name keeps its first 191 characters.
    virtual void purchaseAction(u64 doid, const WChar* action) = 0;
    virtual PixSwobInventoryListenerRegistry* listenerRegistry() = 0;
    virtual bool reserved() { return false; }
    virtual void reservedPair1(u32, u32) {}
    virtual void reservedPair2(u32, u32) {}
    virtual void reservedPair3(u32, u32) {}
    virtual void reservedPair4(u32, u32) {}
    virtual void setItemFlagAt(u32 index, u8 flag) = 0;
    // 0 for an index at or past the count.
    virtual u8 itemFlagAt(u32 index) = 0;
};

// Frozen, with nothing carried.
PoSwobInventory* NewSwobInventory();

// The longest purchase action name kept, in characters.
constexpr u32 SwobInventoryActionMaxChars = 191;
