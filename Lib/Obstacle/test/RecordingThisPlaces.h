// A this-place manager that records the users registered with it and those that left.
#pragma once

#include "ZoneApi/PixThisPlaceManager.h"

#include <vector>

// Only adding and removing users leaves a trace; the other calls do nothing or return null, so
// code under test must cope with no menu and no pilot zone.
struct RecordingThisPlaces final : PixThisPlaceManager
{
    void addThisPlaceUser(PixThisPlaceUser* user, int priority, PixActivityZone* zone) override
    {
        added.push_back({user, priority, zone});
    }
    void removeThisPlaceUser(PixThisPlaceUser* user) override { removed.push_back(user); }
    void setZoneOfPilot(PixActivityZone*) override {}
    PixActivityZone* zoneOfPilot() override { return nullptr; }
    void rebuildMenu() override {}
    PixThisPlaceMenuContents* menuContents() override { return nullptr; }
    PixGuiMenuUser* menuUser() override { return nullptr; }
    void showZoneInfo(int) override {}
    void exitZone() override {}
    PixGuiMenu* menu() override { return nullptr; }
    void setThisPlaceFlashing(PixThisPlaceUser*, bool) override {}
    struct Added
    {
        PixThisPlaceUser* user;
        int priority;
        PixActivityZone* zone;
    };
    // Entries stay here after their user leaves, in call order. A user's departure shows only in
    // removed, and the pointers in both lists are not owned.
    std::vector<Added> added;
    std::vector<PixThisPlaceUser*> removed;
};
