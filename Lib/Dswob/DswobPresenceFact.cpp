/*
 * Sends one fact stamped with the presence's doid, its position and the clock's time at the call,
 * with the object's doid as a query value.
 */
#include "Dswob/DswobPresenceFact.h"

#include "DataWarehouse/DataWarehouseFactSender.h"
#include "HostApi/PiWobPresence.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "TimeApi/TimeClock.h"

void DswobSendPresenceFact(PixDataWarehouseFactSender* sender, u32 code, PiWobPresence* presence, u64 objectDoid)
{
    if (sender == nullptr || presence == nullptr || presence->presenceDoid() == 0)
        return;
    const Triple at = presence->presencePosition();
    // Narrowing to float rounds large coordinates; whole numbers above 16,777,216 may no longer be
    // exact.
    const float position[3] = {static_cast<float>(at.x()), static_cast<float>(at.y()), static_cast<float>(at.z())};
    PoxHttpQuery query;
    query.setNumericValue(u"objectDoid", objectDoid, true);
    sender->sendDataWarehouseFact(code, presence->presenceDoid(), position, PlatformDefaultTimeClock()->time(), &query);
}
