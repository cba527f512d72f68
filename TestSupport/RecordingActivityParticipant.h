// An avatar taking part in activity zones as a test lays it out (its doid, whether it is the local
// pilot, the zone it stands in, the faces it answers) that records each ejection.
#pragma once

#include "HostApi/PixActivityParticipant.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaCore/StringId.h"

#include <map>
#include <string>
#include <vector>

class RecordingActivityParticipant final : public PixActivityParticipant
{
public:
    struct Ejection
    {
        std::u16string text;
        Triple position;
        double heading;
        // A zone's ejection of an avatar it found inside also gives the arrival point.
        bool fromZone = false;
        Triple arrival{0, 0, 0};
        double arrivalHeading = 0.0;
    };

    u64 participantDoid() override { return doid; }
    bool isLocalPilot() override { return localPilot; }
    bool isInsideActivityZone(PixActivityZone* zone) override { return zone != nullptr && zone == inside; }
    void ejectParticipant(const WChar* text, const Triple& position, double heading) override
    {
        ejections.push_back({text != nullptr ? text : u"", position, heading});
    }
    void ejectFromZone(const WChar* text, const Triple& rejectPosition, double rejectHeading,
                       const Triple& arrivalPosition, double arrivalHeading) override
    {
        ejections.push_back({text != nullptr ? text : u"", rejectPosition, rejectHeading, true, arrivalPosition,
                             arrivalHeading});
    }
    void* participantInterface(const StringId& name, int) override
    {
        auto found = faces.find(name.chars() != nullptr ? name.chars() : u"");
        return found == faces.end() ? nullptr : found->second;
    }
    // Answers face under its interface name.
    template <class Face>
    void answer(Face* face)
    {
        faces[InterfaceStringIdFromTypeInfo(typeid(Face)).chars()] = face;
    }

    u64 doid = 0;
    bool localPilot = true;
    PixActivityZone* inside = nullptr;
    std::map<std::u16string, void*> faces;
    std::vector<Ejection> ejections;
};
