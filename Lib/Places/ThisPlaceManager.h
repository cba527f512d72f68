// The this-place manager: the "This Place" menu of the menu bar. It offers the pilot's activity
// zone's details page and exit, then the entries of the registered users by priority, and lets a
// user flash the menu's entry in its parent.
//
//     PoxThisPlaceManager* m = NewThisPlaceManager();
//     m->setPlacesManager(places);
//     m->setEnvironment(env);
//     m->setRunMode(RunModeOperating);
//     SetThisPlaceManager(env, m->thisPlaceManager());
//     m->thisPlaceManager()->menuContents()->fillMenu(submenu, bar, entry);   // when it opens
//
// Main thread only. Every call into a user or the zone runs in that object's domain.
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZoneApi/PixThisPlaceManager.h"

class PixEnvironment;
class PixPlacesManager;

// The flashing of the "This Place" entry.
constexpr int ThisPlaceFlashingColor = 0x5C868F;
constexpr s64 ThisPlaceFlashingRate = 10;

class PoxThisPlaceManager : public RunModeMixIn
{
public:
    // Kept, not used.
    virtual void setPlacesManager(PixPlacesManager* places) = 0;
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual PixThisPlaceManager* thisPlaceManager() = 0;
};

PoxThisPlaceManager* NewThisPlaceManager();
