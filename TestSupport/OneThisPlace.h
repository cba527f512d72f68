// A This Place manager for tests: it keeps its last user with its priority, answers the pilot's
// zone as set, records the zones it is told are the pilot's and counts the menu rebuilds.
#pragma once

#include "ZoneApi/PixThisPlaceManager.h"

#include <vector>

class OneThisPlace final : public PixThisPlaceManager
{
public:
    void addThisPlaceUser(PixThisPlaceUser* u, int priority, PixActivityZone*) override
    {
        user = u;
        this->priority = priority;
    }
    void removeThisPlaceUser(PixThisPlaceUser* u) override
    {
        if (user == u)
            user = nullptr;
    }
    void setZoneOfPilot(PixActivityZone* zone) override { zonesTold.push_back(zone); }
    PixActivityZone* zoneOfPilot() override { return pilotZone; }
    void rebuildMenu() override { ++rebuilds; }
    PixThisPlaceMenuContents* menuContents() override { return nullptr; }
    PixGuiMenuUser* menuUser() override { return nullptr; }
    void showZoneInfo(int) override {}
    void exitZone() override {}
    PixGuiMenu* menu() override { return nullptr; }
    void setThisPlaceFlashing(PixThisPlaceUser*, bool) override {}
    PixThisPlaceUser* user = nullptr;
    PixActivityZone* pilotZone = nullptr;
    // Every zone given as the pilot's (the answer stays pilotZone).
    std::vector<PixActivityZone*> zonesTold;
    int priority = 0;
    int rebuilds = 0;
};
