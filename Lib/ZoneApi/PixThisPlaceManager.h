// The this-place manager (service ThisPlaceManager): fills the main menu's "This Place" submenu
// with the pilot's activity zone's own choices and those of the parts that registered as users.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixActivityZone;
class PixGuiMenu;
class PixGuiMenuUser;

// A component that adds its entries to the "This Place" menu.
class PixThisPlaceUser
{
public:
    // isPrimary: this user claimed the place ahead of the others.
    virtual void addThisPlaceMenuItems(PixGuiMenu* menu, PixActivityZone* zone, bool isPrimary) = 0;
    // Hears what happens to the menu and its choices.
    virtual PixGuiMenuUser* thisPlaceMenuUser() = 0;
    // Whether the user claims the place, and (in exclusive) whether no later user may.
    virtual bool claimsThisPlace(bool* exclusive) = 0;

protected:
    ~PixThisPlaceUser() = default;
};

// What fills a submenu when it opens.
class PixThisPlaceMenuContents
{
public:
    // entryId: the submenu's entry in parent.
    virtual void fillMenu(PixGuiMenu* menu, PixGuiMenu* parent, u32 entryId) = 0;
    virtual bool hasContents() = 0;
    virtual const WChar* title() = 0;

protected:
    ~PixThisPlaceMenuContents() = default;
};

class PixThisPlaceManager
{
public:
    // Users are ordered by priority, highest first; a new one goes after those of equal priority.
    // The menu is rebuilt when zone is the pilot's zone.
    virtual void addThisPlaceUser(PixThisPlaceUser* user, int priority, PixActivityZone* zone) = 0;
    virtual void removeThisPlaceUser(PixThisPlaceUser* user) = 0;
    virtual void setZoneOfPilot(PixActivityZone* zone) = 0;
    virtual PixActivityZone* zoneOfPilot() = 0;
    virtual void rebuildMenu() = 0;
    virtual PixThisPlaceMenuContents* menuContents() = 0;
    virtual PixGuiMenuUser* menuUser() = 0;
    // Opens the zone's details page (the zone is asked for its kind itself).
    virtual void showZoneInfo(int kind) = 0;
    virtual void exitZone() = 0;
    // The menu being filled, or null.
    virtual PixGuiMenu* menu() = 0;
    // Flashes the parent menu's "This Place" entry for the user; only that user turns it off.
    virtual void setThisPlaceFlashing(PixThisPlaceUser* user, bool on) = 0;

protected:
    ~PixThisPlaceManager() = default;
};
