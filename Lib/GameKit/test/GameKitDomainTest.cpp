// The kit's fault-isolation domain: named after the kit's doid, and restarted when the domain of
// the activity zone the kit holds ends, without the kit ever calling the dead zone again.
#include "GameKit/GameKitFramework1.h"
#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "GameKitTestHost.h"
#include "TestLogCapture.h"
#include "TestWobClock.h"
#include "ZamtaCore/Heap.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

namespace {

// A kit whose domain restart is recorded instead of made.
class RestartRecordingKit final : public GameKitFramework1
{
public:
    void restartKitFid() override { ++restarts; }
    int restarts = 0;
};

unsigned NewDomain(const WChar* name)
{
    FidEnableFidsInThread();
    FidSystemScope system;
    const unsigned fid = FidProcessManager()->newFid(0x100000);
    FidProcessManager()->setFidName(fid, name);
    return fid;
}

std::u16string DomainName(unsigned fid)
{
    return FidProcessManager()->fidName(fid);
}

// Allocations go to the active domain's store while it lives.
struct StoreScope
{
    StoreScope() : previous(DefaultStore()) { SetDefaultStore(PlatformDefaultStore()); }
    ~StoreScope() { SetDefaultStore(previous); }
    PixStore* previous;
};

TEST(GameKitDomain, TheKitNamesItsDomainAfterItsDoid)
{
    StoreScope stores;
    const unsigned fid = NewDomain(u"host obstacle");
    TestWobClock clock;
    GameKitTestHost host(&clock);
    // Made in the domain, as a host obstacle makes it inside its own.
    void* entry = FidPushEntry(fid);
    GameKitFramework1* kit = NewGameKitFramework1();
    FidPopEntry(entry);
    ASSERT_EQ(FidManagerFidIdFromAddress(kit), fid);
    host.makeKit(GameKitSob, kit);
    EXPECT_EQ(DomainName(fid), u"GameKit:4660");
    kit->subthob()->setDoid(1234567890123ull);
    EXPECT_EQ(DomainName(fid), u"GameKit:1234567890123");
    host.kit = nullptr;
    kit->deleteMe();
    FidProcessManager()->terminateFid(fid);
}

TEST(GameKitDomain, AKitInTheSystemDomainRenamesNothing)
{
    FidEnableFidsInThread();
    TestWobClock clock;
    GameKitTestHost host(&clock);
    GameKitFramework1* kit = host.makeKit(GameKitSob);
    ASSERT_EQ(FidManagerFidIdFromAddress(kit), FidIdSystem);
    EXPECT_EQ(DomainName(FidIdSystem), u"System");
}

class GameKitZoneDomain : public ::testing::Test
{
protected:
    void SetUp() override
    {
        zoneFid_ = NewDomain(u"activity zone");
        zone_ = new (FidProcessManager()->allocateIn(zoneFid_, sizeof(TestActivityZone))) TestActivityZone;
        ASSERT_EQ(FidManagerFidIdFromAddress(zone_), zoneFid_);
        host.zone = zone_;
        host.makeKit(GameKitSob, kit);
        kit->setRunMode(RunModeOperating);
        kit->setUseGameKit(true);
        kit->setKitPosition(Triple(10, 0, 20));
        steps(2);
    }
    void steps(int n)
    {
        for (int i = 0; i < n; ++i) {
            clock.advance();
            kit->step();
        }
    }
    // Ends the zone's domain; the host no longer answers the dead zone either.
    void endZoneDomain()
    {
        host.zone = nullptr;
        // The zone's list lives on the plain heap: kept here, as the domain's end runs no destructor.
        keptUsers_.swap(zone_->users);
        FidProcessManager()->terminateFid(zoneFid_);
        zone_ = nullptr;
    }

    TestWobClock clock;
    GameKitTestHost host{&clock};
    RestartRecordingKit* kit = new RestartRecordingKit;
    unsigned zoneFid_ = 0;
    TestActivityZone* zone_ = nullptr;
    std::vector<PixActivityParticipantUser*> keptUsers_;
};

TEST_F(GameKitZoneDomain, ALostActivityZoneRestartsTheKitsDomainAtItsNextStep)
{
    ASSERT_EQ(kit->activityZone(), zone_);
    ASSERT_EQ(zone_->users.size(), 1u) << "the source of truth listens to the zone's participants";
    TestLogCapture log(u"GameKit");
    endZoneDomain();
    EXPECT_TRUE(log.has(u"4660, ActivityZone safe pointer died, restarting fid\n", 2));
    EXPECT_EQ(kit->activityZone(), nullptr);
    EXPECT_EQ(kit->restarts, 0) << "not from inside the termination notice";
    steps(1);
    EXPECT_EQ(kit->restarts, 1);
    // Once: the later steps look the zone up again and find none.
    steps(200);
    EXPECT_EQ(kit->restarts, 1);
    EXPECT_EQ(kit->activityZone(), nullptr);
    // Stopping and destroying the kit does not unregister from the dead zone (its memory is
    // unmapped: a call would fault).
    kit->setRunMode(RunModeFrozen);
}

TEST_F(GameKitZoneDomain, AZoneTheKitLeftNoLongerRestartsIt)
{
    ASSERT_EQ(kit->activityZone(), zone_);
    TestActivityZone other;
    other.zoneDoid = 5001;
    host.zone = &other;
    kit->requestActivityZoneRefresh();
    steps(61);
    ASSERT_EQ(kit->activityZone(), &other);
    TestLogCapture log(u"GameKit");
    endZoneDomain();
    host.zone = &other;
    steps(2);
    EXPECT_EQ(log.count(u"ActivityZone safe pointer died"), 0);
    EXPECT_EQ(kit->restarts, 0);
    EXPECT_EQ(kit->activityZone(), &other);
    kit->setRunMode(RunModeFrozen);
}

}  // namespace
