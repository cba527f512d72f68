// An activity zone as the objects inside it use it, and the notices it gives a registered
// participant user. The zone manager finds the one at a world point through interfaceAt
// ("PixActivityZone").
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class FastOri;
class PixActivityParticipant;
class PixPermChecker;
class PixZone;
class Triple;

// What an activity zone checks of the objects placed in it.
class PixZoneQuery
{
public:
    // Whether an object's box is to be widened by the object's extent buffers before it is fitted.
    virtual bool widensBoxesByExtents() = 0;
    // Whether a box (its corners in the object's frame; widened: by the object's extent buffers)
    // fits in the zone with the object at a world pose, within tolerance metres.
    virtual bool fitsBox(bool widened, const Triple& minimum, const Triple& maximum, const Triple& position,
                         const FastOri& orientation, double tolerance) = 0;
    // Moves the position where an object came to rest by the zone's offset.
    virtual void adjustSinkPosition(Triple* position) = 0;

protected:
    ~PixZoneQuery() = default;
};

class PixActivityParticipantUser
{
public:
    virtual void participantEntered(u64 doid) = 0;
    virtual void participantExited(u64 doid) = 0;

protected:
    ~PixActivityParticipantUser() = default;
};

class PixActivityZone
{
public:
    virtual u64 doid() = 0;
    virtual u64 ownerDoid() = 0;
    // Whether the avatar may manipulate (decorate) in the zone.
    virtual bool canManipulate(u64 doid) = 0;
    // The zone's name into the buffer (size units with the terminator); the units written.
    virtual int name(WChar* buffer, u32 size) = 0;
    virtual void registerParticipantUser(PixActivityParticipantUser* user) = 0;
    virtual void unregisterParticipantUser(PixActivityParticipantUser* user) = 0;
    // Whether the world point lies inside the zone's area.
    virtual bool containsPoint(const Triple& position) = 0;
    // An avatar of this host stands inside the zone: the zone's copy here vouches for it while
    // it may be there. A zone that keeps no participants ignores it.
    virtual void participantInside(PixActivityParticipant*) {}
    // 1 on the source of truth, 2 on a copy, 0 before either.
    virtual u32 diraType() { return 0; }
    // The area it keeps (none unless it has one).
    virtual PixZone* zone() { return nullptr; }
    // What it checks of objects placed in it (none unless it checks them).
    virtual PixZoneQuery* zoneQuery() { return nullptr; }
    // The quick check whether the avatar may come in, and whether it belongs to the zone's club.
    virtual bool canEnter(u64) { return false; }
    virtual bool isClubMember(u64) { return false; }
    virtual u32 entryPermissionType() { return 0; }
    // The local pilot asks to leave, or to have another avatar let in.
    virtual void requestExit() {}
    virtual void requestSummon(u64) {}
    // Whether the object of that doid stands inside this zone.
    virtual bool objectIsInside(u64) { return false; }
    // Advisors on what may be done in the zone, asked in the order added when the zone's
    // permission checks are made; removing takes out the first entry holding the advisor.
    virtual void addPermissionAdvisor(PixPermChecker*) {}
    virtual void removePermissionAdvisor(PixPermChecker*) {}
    // Whether the pilot's menu offers leaving the zone and its details.
    virtual bool showExitOption() { return false; }
    virtual bool showInfoOption() { return false; }
    virtual u32 layer() { return 0; }
    // The zone's type (15: a lab zone); 0 when it has none.
    virtual int zoneType() { return 0; }
    // The height of the zone's floor along the vertical; false when the zone has no floor.
    virtual bool floorHeight(double* height)
    {
        (void)height;
        return false;
    }
    // Whether the zone has a details page, which page (2: a portable zone's), whether the pilot
    // may leave it, and leaving it. A zone offers none of these unless it says so.
    virtual bool offersInformation() { return false; }
    virtual int informationKind() { return 0; }
    virtual bool canBeLeft() { return false; }
    virtual void leave() {}

protected:
    ~PixActivityZone() = default;
};
