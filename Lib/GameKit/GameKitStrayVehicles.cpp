/*
 * Finds the vehicles standing in a kit's own activity zone by filtering a sphere query of the
 * presence directory, and builds and starts the web request that sends one vehicle back. The two
 * functions share no state: the doid and owner in a list entry are the values the request takes.
 * Both return an empty result when an environment service they need is missing.
 */
#include "GameKit/GameKitStrayVehicles.h"

#include "AvManClient/PoxAvManClientFactory.h"
#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "GameKitApi/PixGameKitFramework.h"
#include "GameKitApi/PixGameKitVehicleControls.h"
#include "HostApi/PiWobPresence.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Math/Triple.h"
#include "World/PixWobPresenceDirectory.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaRequestApi/Request.h"
#include "ZoneApi/PixActivityZone.h"
#include "ZoneApi/PixZoneMan.h"

namespace {

constexpr double StrayVehicleRadius = 1000.0;

}  // namespace

std::vector<GameKitStrayVehicle> GameKitStrayVehicles(PixEnvironment* env, PixGameKitFramework* kit,
                                                      const std::function<bool(u64 driver, u64 owner)>& keep)
{
    std::vector<GameKitStrayVehicle> out;
    PixZoneMan* zones = env != nullptr ? GetZoneMan(env) : nullptr;
    PixWobPresenceDirectory* directory = env != nullptr ? GetWobPresenceDirectory(env) : nullptr;
    PixActivityZone* own = kit != nullptr ? kit->activityZone() : nullptr;
    if (zones == nullptr || directory == nullptr || own == nullptr)
        return out;
    Triple centre(0, 0, 0);
    kit->kitPosition(&centre);
    PixWobPresenceIterator* it = directory->presencesInSphere(centre, StrayVehicleRadius);
    if (it == nullptr)
        return out;
    static const StringId vehicleFace(u"PixGameKitVehicleControls");
    static const StringId avatarClass(u"avatar");
    // There is no early return in this loop, because the iterator must reach releaseIterator()
    // below.
    while (PiWobPresence* presence = it->nextPresence()) {
        GameKitStrayVehicle found;
        bool stray = false;
        // A return in the guarded lambda skips only this presence. stray turns true in its last
        // step, so a fault before that leaves the presence out of the list.
        FidGuardedCall(presence, [&] {
            auto* vehicle = static_cast<PixGameKitVehicleControls*>(presence->presenceQueryInterface(vehicleFace, 0));
            if (vehicle == nullptr || vehicle->getVehicleClassIndex() == avatarClass)
                return;
            const u64 step = presence->presenceStep();
            Triple position(0, 0, 0);
            double radius = 0.0;
            if (step == 0 || presence->presencePositionAt(step, &position, &radius) != 0)
                return;
            // The sphere can reach into neighbouring zones, so the zone at the vehicle's position
            // has to be the kit's own.
            if (static_cast<PixActivityZone*>(zones->interfaceAt(position, "PixActivityZone")) != own)
                return;
            found = {vehicle->doid(), vehicle->vehicleOwner(step), vehicle->vehicleDriver(step)};
            // Without a keep function every vehicle that got this far is stray; calling an empty
            // std::function would throw.
            stray = !keep || !keep(found.driver, found.owner);
        });
        if (stray)
            out.push_back(found);
    }
    it->releaseIterator();
    return out;
}

std::u16string GameKitRequestRepossession(PixEnvironment* env, u64 vehicle, u64 owner)
{
    PoxAvManClientFactory* factory = env != nullptr ? GetAvManClientFactory(env) : nullptr;
    if (factory == nullptr)
        return {};
    PixAvManClient* client = factory->newAvManClient(__FILE__, __LINE__);
    client->setService(u"reposervice");
    client->setCommand(u"repositionobject");
    client->setAvManDoid(vehicle);
    client->setAuthDoid(1);
    PoxHttpQuery* query = client->httpQuery();
    // A vehicle with owner 0 is requested in the name of doid 1.
    query->setNumericValue(u"requesterDoid", owner != 0 ? owner : 1, true);
    query->setNumericValue(u"doidtoreposition", vehicle, true);
    query->setValue(u"position", u"avatar", true);
    // The query text is copied before the request starts, so the result does not depend on the
    // query object afterwards.
    std::u16string text = query->queryString() != nullptr ? query->queryString() : u"";
    client->avManClientRequest()->startRequest();
    return text;
}
