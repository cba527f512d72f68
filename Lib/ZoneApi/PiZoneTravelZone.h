// A travel zone: an obstacle a pilot may only be in with a suitable ticket (phid).
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiZoneTravelZone
{
public:
    virtual void* getInterface(const char* name, int version) = 0;
    virtual void release() = 0;
    // Told the phid with which the pilot enters.
    virtual void setEntryPhid(u64 phid) = 0;
    // The zone's own phid.
    virtual u64 phid() = 0;
    // Whether the phid admits entry.
    virtual bool admitsPhid(u64 phid) = 0;
    virtual void reserved5() = 0;
    virtual void reserved6() = 0;
    virtual void reserved7() = 0;
    virtual void reserved8() = 0;
    virtual void reserved9() = 0;
    virtual void reserved10() = 0;
    virtual void reserved11() = 0;
    // Whether the zone restricts entry.
    virtual bool restrictsEntry() = 0;

protected:
    ~PiZoneTravelZone() = default;
};
