// Dups that reach a client host through its sector connections: the connection that feeds a clone
// (its sector source of truth), the switch to another when the clone's sector changes, and the
// loss of the feeding connection.
#include "HostManFixture.h"

#include "Env/PoxHashingEnvironment.h"

#include "Tns/TnsHostId.h"
#include "UnicodeApi/StdlibU.h"

namespace {

constexpr u64 Doid = 7770001;

class HostDeliverTest : public HostManTest
{
public:
    HostDeliverTest()
    {
        host->setServerRole(false);
        r1 = host->sectors().connectToHost(ViewServerHostId(1), HostSectorPilot, 0, host->now());
        r2 = host->sectors().connectToHost(ViewServerHostId(2), HostSectorPilot, 0, host->now());
    }
    size_t got(u8 marker)
    {
        size_t n = 0;
        for (const TestDobReceived& r : objectOf(Doid)->dasps)
            n += r.length == 4 && r.data[0] == 20 && r.data[3] == marker;
        return n;
    }
    void deliver(HostSectorRecord* r, int type, const std::vector<u8>& bytes, u64 server = 0)
    {
        host->deliverDup(r, MakeDup(Doid, type, bytes), true, server);
    }

    HostSectorRecord* r1 = nullptr;
    HostSectorRecord* r2 = nullptr;
};

}  // namespace

TEST_F(HostDeliverTest, FeedingConnectionSwitchesWhenTheOtherOneTakesOver)
{
    deliver(r1, HostDupDasp, StaticDasp(TestDob::Clide, SobHost, true));
    run();
    run();
    HostManDira* d = host->findDira(Doid);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->state(), DiraStateOperating);
    EXPECT_EQ(d->deliveringSector(), r1);
    EXPECT_EQ(host->diraInfo(0).sectorHostLow, ViewServerHostId(1) & 0xFFFF);

    // While r1 delivers, r2's dups are refused.
    deliver(r1, HostDupDasp, Record(20, 5001, {1}));
    deliver(r2, HostDupDasp, Record(20, 5002, {2}));
    EXPECT_EQ(got(1), 1u);
    EXPECT_EQ(got(2), 0u);
    // The object moved: r1 falls silent, and after a second r2 feeds it.
    run(1.5);
    deliver(r2, HostDupDasp, Record(20, 5003, {3}));
    EXPECT_EQ(got(3), 1u);
    EXPECT_EQ(d->deliveringSector(), r2);
    deliver(r1, HostDupDasp, Record(20, 5004, {4}));
    EXPECT_EQ(got(4), 0u);

    // Broadcasts are hints: the second from r1 half a second after the first switches back.
    deliver(r1, HostDupDanim, Record(31, 5005, {5}));
    EXPECT_EQ(d->deliveringSector(), r2);
    run(0.6);
    deliver(r1, HostDupDanim, Record(31, 5006, {6}));
    EXPECT_EQ(d->deliveringSector(), r1);
    // A static dasp from the source of truth's own server switches at once.
    deliver(r2, HostDupDasp, StaticDasp(TestDob::Clide, SobHost, true), SobHost);
    EXPECT_EQ(d->deliveringSector(), r2);
    // The record's page names it as the sector host of truth.
    const std::u16string page = host->diraPage(Doid);
    WChar shot[64];
    SnprintfU(shot, 64, u"<tr><td>Sector host of truth (SHOT)</td><td>0x%08lx %s</td></tr>",
              static_cast<unsigned long long>(ViewServerHostId(2)), HostIdentifier(ViewServerHostId(2)).chars());
    EXPECT_NE(page.find(shot), std::u16string::npos);
}

TEST_F(HostDeliverTest, LosingTheFeedingConnectionPutsTheCloneInLimbo)
{
    deliver(r1, HostDupDasp, StaticDasp(TestDob::Clide, SobHost, true));
    run();
    run();
    HostManDira* d = host->findDira(Doid);
    ASSERT_EQ(d->state(), DiraStateOperating);
    TestLogCapture log;
    host->sectors().remove(r1);
    EXPECT_EQ(d->deliveringSector(), nullptr);
    EXPECT_EQ(d->state(), DiraStateLimbo);
    EXPECT_TRUE(log.has(u"zivoz-7770001: HostManDira::lostSectorSourceOfTruth: going limbo\n"));

    // From r2 it comes back; a dead static from its feeding connection sends it to Limbo again.
    deliver(r2, HostDupDasp, StaticDasp(TestDob::Clide, SobHost, true));
    run();
    run();
    ASSERT_EQ(d->state(), DiraStateOperating);
    EXPECT_EQ(d->deliveringSector(), r2);
    deliver(r2, HostDupDasp, StaticDasp(u"corpse", SobHost, true));
    EXPECT_EQ(d->deliveringSector(), nullptr);
    EXPECT_EQ(d->state(), DiraStateLimbo);
}

TEST_F(HostDeliverTest, ConnectionsSourceHearsTheDistributionTypesAndGetsDigestVerifiedDaspsAgain)
{
    RecordingSource source;
    r1->dupSource = &source;
    deliver(r1, HostDupDasp, StaticDasp(TestDob::Clide, SobHost, true));
    run();
    run();
    HostManDira* d = host->findDira(Doid);
    ASSERT_NE(d, nullptr);
    // The clone reports to the connection that feeds it.
    EXPECT_EQ(d->sectorSourceOfTruth(), &source);
    deliver(r1, HostDupDasp, Record(20, 5001, {1}));
    d->setDaspDistType(20, DaspDistTypeDigestVerified);

    // A live static record again: the source hears the type of every slot the record holds.
    source.distTypes.clear();
    deliver(r1, HostDupDasp, StaticDasp(TestDob::Clide, SobHost, true));
    std::vector<std::pair<u32, u32>> expected;
    for (const HostDaspState* s : d->slotList())
        expected.push_back({static_cast<u32>(s->code), s->distType});
    EXPECT_EQ(source.distTypes, expected);
    EXPECT_NE(std::find(expected.begin(), expected.end(), std::make_pair(20u, DaspDistTypeDigestVerified)),
              expected.end());

    // Asked to resend without the flag: nothing; with it: the types, and the digest-verified
    // record's bytes.
    source.distTypes.clear();
    host->resendDaspsTo(r1, Doid, false);
    EXPECT_TRUE(source.distTypes.empty());
    EXPECT_TRUE(source.replaced.empty());
    host->resendDaspsTo(r1, Doid, true);
    EXPECT_EQ(source.distTypes, expected);
    ASSERT_EQ(source.replaced.size(), 1u);
    EXPECT_EQ(source.replaced[0].first, 20u);
    EXPECT_EQ(source.replaced[0].second, Record(20, 5001, {1}));

    // The connection goes: the clone no longer reports to its source.
    host->sectors().remove(r1);
    EXPECT_EQ(d->sectorSourceOfTruth(), nullptr);
}

TEST_F(HostDeliverTest, PilotsSwitchIsLoggedWhenAskedFor)
{
    PoxHashingEnvironment* store = NewHashingEnvironment();
    PixEnvironment* env = store->environment();
    host->setEnvironment(env);
    host->setPilotDoid(Doid);
    deliver(r1, HostDupDasp, StaticDasp(TestDob::Clide, SobHost, true));
    run();
    run();
    ASSERT_EQ(host->findDira(Doid)->deliveringSector(), r1);
    WChar line[64];
    SnprintfU(line, 64, u"tag=8c27b19c SSoT now 0x%08lx\n", static_cast<unsigned long long>(ViewServerHostId(2)));
    {
        // Not asked for: no line.
        TestLogCapture log;
        deliver(r2, HostDupDasp, StaticDasp(TestDob::Clide, SobHost, true), SobHost);
        EXPECT_EQ(host->findDira(Doid)->deliveringSector(), r2);
        EXPECT_FALSE(log.contains(u"tag=8c27b19c"));
        deliver(r1, HostDupDasp, StaticDasp(TestDob::Clide, SobHost, true), SobHost);
        EXPECT_EQ(host->findDira(Doid)->deliveringSector(), r1);
    }
    env->setIntegerVariable(StringId(u"showMig"), 1, true);
    TestLogCapture log;
    deliver(r2, HostDupDasp, StaticDasp(TestDob::Clide, SobHost, true), SobHost);
    EXPECT_EQ(host->findDira(Doid)->deliveringSector(), r2);
    EXPECT_TRUE(log.has(line, 2));
    // No switch, no line.
    deliver(r2, HostDupDasp, Record(20, 5001, {1}));
    EXPECT_EQ(log.count(u"tag=8c27b19c"), 1);
    host->setPilotDoid(0);
    delete host;
    host = nullptr;
    store->deleteMe();
}
