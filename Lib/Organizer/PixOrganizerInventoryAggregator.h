// The organizer's view of the user's owned items (environment variable
// OrganizerInventoryAggregatorEnvName): runs the menu actions of an owned item.
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PixOrganizerInventoryAggregator
{
public:
    // 0 when the item took the action.
    virtual int applyActivePobMenuAction(u64 poid, const StringId& verb) = 0;

protected:
    ~PixOrganizerInventoryAggregator() = default;
};
