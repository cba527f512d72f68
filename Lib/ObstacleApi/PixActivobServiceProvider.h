// What an activity zone asks of the object that carries it.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixZone;

class PixActivobServiceProvider
{
public:
    // The type of the carrier's zone (0 without a zone): 10-13 real estate, 14 travel, 15 lab.
    virtual int activobZoneType() = 0;
    virtual u64 activobOwnerDoid() = 0;
    // The carrier's zone (capacity, named attributes, club id); null while it has none. The zone
    // tells its client of every change of its club id.
    virtual PixZone* activobZone() = 0;

protected:
    ~PixActivobServiceProvider() = default;
};
