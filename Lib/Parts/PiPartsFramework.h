// The part operations of a vehicle's parts framework, found through the vehicle's interface query
// (InterfaceStringId<PiPartsFramework>). Items are owned items (poid) of a part model (pid); a
// requester is the avatar whose request is served (0: none).
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiPartsFramework
{
public:
    // Entries holding an owned item (a custom part).
    virtual u32 installedPartCount() = 0;
    // The index of the entry that holds the item or its part model (which may be a default part),
    // else of the free entry it went into; -1 when no entry is free or the poid is 0. A clone
    // forwards the request to the source of truth and answers what its sink answered.
    virtual s32 attachPart(u64 poid, u64 pid, u64 requester) = 0;
    // The index of the entry taken off (a default of its class goes back in); -1 when none matched.
    virtual s32 detachPart(u64 poid, u64 pid, u64 requester) = 0;
    // Whether an entry holds the item or the part model (exact: both).
    virtual bool hasPart(u64 poid, u64 pid, bool exact) = 0;
    // The combined boost of index 0 to 7 (engine, suspension, turbo, wheel, four more).
    virtual double boostMultiplier(u32 index) = 0;
    // Asks the owner whether the custom parts should stay on the car for its sale; false.
    virtual bool offerPrepareForSale() = 0;

protected:
    ~PiPartsFramework() = default;
};
