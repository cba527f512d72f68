// The client's entry to the parts of vehicles, published in the environment (GetPartsManager,
// SetPartsManager). A vehicle doid of 0 names the car the logged-in avatar sits in; every
// operation answers 0 or false when no such car or framework is found.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiPartsManager
{
public:
    virtual u32 installedPartCount(u64 vehicleDoid) = 0;
    virtual s32 attachPart(u64 poid, u64 pid, u64 vehicleDoid) = 0;
    virtual s32 detachPart(u64 poid, u64 pid, u64 vehicleDoid) = 0;
    // Whether an entry holds the item or the part model.
    virtual bool hasPart(u64 poid, u64 pid, u64 vehicleDoid) = 0;
    // Whether no entry holds the item or the part model yet.
    virtual bool canAttachPart(u64 poid, u64 pid, u64 vehicleDoid) = 0;
    // Whether an entry holds exactly this item of this part model.
    virtual bool isPartInstalled(u64 poid, u64 pid, u64 vehicleDoid) = 0;
    virtual bool offerPrepareForSale(u64 vehicleDoid) = 0;

protected:
    ~PiPartsManager() = default;
};
