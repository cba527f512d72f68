// A game logic's permission advisor kept registered with the activity zone its kit reports.
#pragma once

#include "GameKitApi/PixGameKitFramework.h"
#include "ZoneApi/PixActivityZone.h"

class PixPermChecker;

class GameKitZoneAdvisor
{
public:
    // At every step: follows the kit's zone. A zone the kit stopped reporting is gone with its
    // domain and is not called; one replaced by another is left first.
    void follow(PixGameKitFramework* kit, PixPermChecker* advisor)
    {
        PixActivityZone* zone = kit->activityZone();
        if (zone == zone_)
            return;
        if (zone_ != nullptr && zone != nullptr)
            zone_->removePermissionAdvisor(advisor);
        zone_ = zone;
        if (zone != nullptr)
            zone->addPermissionAdvisor(advisor);
    }
    // When the logic goes: leaves the zone if the kit still reports it.
    void leave(PixGameKitFramework* kit, PixPermChecker* advisor)
    {
        if (zone_ != nullptr && kit != nullptr && kit->activityZone() == zone_)
            zone_->removePermissionAdvisor(advisor);
        zone_ = nullptr;
    }

private:
    PixActivityZone* zone_ = nullptr;
};
