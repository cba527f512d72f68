// The world and distributor of the object host's fuzz targets: objects of one class made plainly
// (freed by the world at the end of the input) and a distributor that checks and drops each dup.
#pragma once

#include "Host/HostMan.h"
#include "HostApi/PixDobDupSink.h"
#include "HostApi/PixHostWorld.h"
#include "Tbuf/PiTbufBlock.h"

#include <cstdlib>
#include <vector>

template <class Object>
struct FuzzHostWorld final : PixHostWorld
{
    std::vector<Object*> made;
    ~FuzzHostWorld()
    {
        for (Object* o : made)
            delete o;
    }
    u64 currentStepNumber() override { return 5000; }
    PiDira* newDira(const StringId&, const WChar*) override
    {
        made.push_back(new Object());
        return made.back();
    }
    void addDira(PiDira*) override {}
    void removeDira(PiDira*) override {}
};

struct FuzzHostDistributor final : PixDobDupSink
{
    void receiveDup(DobDup dup) override
    {
        if (dup.payload == nullptr)
            std::abort();
        dup.payload->release(TBUF_HERE);
    }
    void noteDaspDigest(u64, u32, u32, u64) override {}
    void setDupSource(PixDobDupSource*) override {}
    void resendDasps(u64, bool) override {}
};

// An operating server host named "fuzz" over the world and distributor.
inline HostMan* NewFuzzServerHost(PixHostWorld* world, PixDobDupSink* distributor)
{
    HostMan* host = NewHostMan();
    host->setName(u"fuzz");
    host->setWorld(world);
    host->setDistributor(distributor);
    host->setServerRole(true);
    host->setNoStartSpacing(true);
    host->setRunMode(RunModeOperating);
    return host;
}
