// An avatar as the activity zones it takes part in see it, asked for by its interface name: its
// doid, whether it is this copy's pilot, whether it stands inside a zone, and ejecting it with a
// text. The avatar's own faces (its privileges) come through the interface query.
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class PixActivityZone;
class StringId;

class PixActivityParticipant
{
public:
    virtual u64 participantDoid() = 0;
    // Whether the avatar is piloted on this copy.
    virtual bool isLocalPilot() = 0;
    virtual bool isInsideActivityZone(PixActivityZone* zone) = 0;
    // Tells the pilot the text and moves the avatar to the position with the heading (degrees).
    virtual void ejectParticipant(const WChar* text, const Triple& position, double heading) = 0;
    // A zone that finds the avatar inside while refusing it sends it out to the reject position
    // and heading, the arrival position and heading beside them, with the text for the pilot.
    virtual void ejectFromZone(const WChar* text, const Triple& rejectPosition, double rejectHeading,
                               const Triple& arrivalPosition, double arrivalHeading) = 0;
    // The avatar's interface of that name and version ("PiWobAvatar"), or null.
    virtual void* participantInterface(const StringId& name, int version) = 0;

protected:
    ~PixActivityParticipant() = default;
};
