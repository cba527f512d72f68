// Calls from zones and the manager into listeners run guarded: a listener whose domain ends during
// the call leaves the manager and the other listeners working.
#include "Fid/FidExceptFilter.h"

#include "ObjectInOwnDomain.h"
#include "ZoneFixture.h"

namespace {

class EndingListener final : public PixZoneManListener
{
public:
    void onZoneManChanged(PixZoneMan*) override
    {
        ++told;
        FidExit();
    }
    int told = 0;
};

class CountingListener final : public PixZoneManListener
{
public:
    void onZoneManChanged(PixZoneMan*) override { ++told; }
    int told = 0;
};

using ZoneGuard = ZoneFixture;

TEST_F(ZoneGuard, AListenerWhoseDomainEndsDoesNotStopTheOthers)
{
    ObjectInOwnDomain<EndingListener> doomed;
    CountingListener other;
    man_.addZoneManListener(doomed.object);
    man_.addZoneManListener(&other);
    man_.zoneChanged();
    EXPECT_EQ(other.told, 1);
    man_.removeZoneManListener(doomed.object);
    man_.zoneChanged();
    EXPECT_EQ(other.told, 2);
    man_.removeZoneManListener(&other);
}

}  // namespace
