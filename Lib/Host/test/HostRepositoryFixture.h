// A server host serving sector 5 (host 0x1234) of a single-sector map, with a test object
// repository ("dobRepository") served in process and objects whose editable face holds "size" 7.
#pragma once

#include "HostManFixture.h"

#include "LocalServices.h"
#include "Sec/SingleSectorMap.h"
#include "TestEditable.h"

namespace {

class HostRepositoryTest : public HostManTest
{
public:
    static constexpr u32 SectorHostId = 0x1234;

    HostRepositoryTest()
    {
        local.serve(&repository);
        host->setRequestFactory(local.factory);
        map = NewSingleSectorMap();
        map->setSectorId(5);
        map->setHostId(SectorHostId);
        map->setRunMode(RunModeOperating);
        host->setSectorMap(map->asPiSectorMap());
        host->setSectorHost(SectorHostId);
        editable.addInteger(u"size", 7);
        TestDobEditable = &editable;
    }
    ~HostRepositoryTest() override
    {
        host->deleteAllThobs();
        // Before the repository goes: the host cancels the requests it still has under way.
        delete host;
        host = nullptr;
        TestDobEditable = nullptr;
        map->deleteMe();
    }

    LocalServices local;
    FakeAvManService repository{u"dobRepository"};
    PoxSingleSectorMap* map = nullptr;
    TestEditable editable;
};

}  // namespace
