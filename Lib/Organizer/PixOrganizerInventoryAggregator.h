// The organizer's view of the user's owned items (environment variable
// OrganizerInventoryAggregatorEnvName): runs the menu actions of an owned item.
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PiPob;
class PoXmlDocument;

// Kinds of items inventoryAsXml lists.
enum InventoryFilterType : int
{
    InventoryFilterTypeNull = 0,
    InventoryFilterTypeAll = 1,
    InventoryFilterTypeWardrobeOnly = 2,
    InventoryFilterTypeLooksetsOnly = 3,
    InventoryFilterTypeOutfitsOnly = 4,
    InventoryFilterTypeGearOnly = 5,
    InventoryFilterTypeAccoutrementsOnly = 6,
};

class PixOrganizerInventoryAggregator
{
public:
    // 0 when the item took the action; ids are poids, or doids for deeds.
    virtual int applyActivePobMenuAction(u64 poid, const StringId& verb) = 0;
    // The items of the kind as a document; null when there is none.
    virtual PoXmlDocument* inventoryAsXml(u64 poid, int filter) = 0;
    virtual void handleGive(u64 poid) = 0;
    virtual void handleTrade(u64 poid) = 0;
    virtual void handleAuction(u64 poid) = 0;
    virtual void handleReturn(u64 poid) = 0;
    virtual void handleAbout(u64 poid) = 0;
    virtual void notifyActivatablePobChanged(PiPob* pob) = 0;
    virtual void updateMenuItems() = 0;

protected:
    ~PixOrganizerInventoryAggregator() = default;
};
