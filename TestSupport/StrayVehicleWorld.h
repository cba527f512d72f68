// A world around a kit for the sending away of parked vehicles: vehicles standing as presences
// with a step and a position, a presence directory that finds them within a sphere, and a zone
// manager whose one activity zone covers a square around the origin.
#pragma once

#include "GameKitApi/PixGameKitVehicleControls.h"
#include "Math/Triple.h"
#include "World/PixWobPresenceDirectory.h"
#include "ZamtaCore/StringId.h"
#include "ZoneApi/PixActivityZone.h"

#include "RecordingAvManClient.h"
#include "SteppedPresence.h"
#include "ZoneDouble.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// A presence that offers the vehicle's controls.
class VehiclePresence final : public SteppedPresence
{
public:
    VehiclePresence(PixGameKitVehicleControls* v, const Triple& at, u64 atStep) : vehicle(v)
    {
        current = at;
        step = atStep;
    }
    void* presenceQueryInterface(const StringId& name, s32) override
    {
        return std::u16string(name.chars()) == u"PixGameKitVehicleControls" ? vehicle : nullptr;
    }
    PixGameKitVehicleControls* vehicle;
};

class StrayVehicleDirectory final : public PixWobPresenceDirectory
{
public:
    bool addDirectoryUser(PixWobPresenceDirectoryUser*) override { return true; }
    void removeDirectoryUser(PixWobPresenceDirectoryUser*) override {}
    WobPresenceNode* addPresence(PiWobPresence*) override { return nullptr; }
    void updatePresence(WobPresenceNode*, const Triple&, double) override {}
    void removePresence(WobPresenceNode*) override {}
    PixWobPresenceIterator* presencesInSphere(const Triple& centre, double radius) override
    {
        auto* it = new Iterator;
        for (PiWobPresence* p : presences)
            if (Triple::distance(p->presencePosition(), centre) <= radius)
                it->list.push_back(p);
        return it;
    }
    PixWobPresenceIterator* presencesOnLine(const Triple&, const Triple&) override { return new Iterator; }
    void setNodeWatcher(WobPresenceNode*, PixWobPresenceNodeWatcher*) override {}
    void clearNodeWatcher(WobPresenceNode*, PixWobPresenceNodeWatcher*) override {}

    std::vector<PiWobPresence*> presences;

private:
    struct Iterator final : PixWobPresenceIterator
    {
        std::vector<PiWobPresence*> list;
        size_t next = 0;
        PiWobPresence* nextPresence() override { return next < list.size() ? list[next++] : nullptr; }
        PiWobPresence* nextPresenceWithPosition(Triple*, double*) override { return nextPresence(); }
        void releaseIterator() override { delete this; }
    };
};

// The activity zone covers |x| and |z| up to `half` around the origin.
class SquareZoneMan final : public ZoneManDouble
{
public:
    void* interfaceAt(const Triple& p, const char* name) override
    {
        if (std::strcmp(name, "PixActivityZone") == 0 && std::fabs(p.x()) <= half && std::fabs(p.z()) <= half)
            return zone;
        return nullptr;
    }
    PixActivityZone* zone = nullptr;
    double half = 100.0;
};

// The requests of the repositioning service among the clients a recording factory made, in order.
template <class Factory>
std::vector<RecordingClient*> RepossessionRequests(Factory& factory)
{
    std::vector<RecordingClient*> out;
    for (auto& c : factory.clients)
        if (c->service == u"reposervice")
            out.push_back(c.get());
    return out;
}

// One started request that sends the vehicle back to the requester, answered to nobody.
inline void ExpectRepossession(const RecordingClient& r, u64 vehicle, const char16_t* doid, const char16_t* requester)
{
    EXPECT_EQ(r.command, u"repositionobject");
    EXPECT_EQ(r.target, vehicle);
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.user, nullptr) << "nobody waits for the answer";
    EXPECT_EQ(std::u16string(r.query.value(u"requesterDoid")), requester);
    EXPECT_EQ(std::u16string(r.query.value(u"doidtoreposition")), doid);
    EXPECT_EQ(std::u16string(r.query.value(u"position")), u"avatar");
}
