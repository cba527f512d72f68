// The client host's search for its pilot: the cluster's answer connects the view server of the
// pilot's sector, a pilot without dups is searched for again, and no pilot drops the connections.
#include "HostManFixture.h"

#include "Tns/TnsHostId.h"
#include "ZamtaRequestApi/Request.h"

namespace {

constexpr u64 Pilot = 4242;

// Answers look-ups with the host and layer it is given, at once or when told.
struct Lookup final : PixHostSectorLookup
{
    struct Request final : PixRequest
    {
        Lookup* lookup;
        PixDobClusterSectorUser* user;
        Request(Lookup* l, PixDobClusterSectorUser* u) : lookup(l), user(u) {}
        void startRequest() override
        {
            if (lookup->hold) {
                lookup->held = this;
                return;
            }
            PixDobClusterSectorUser* u = user;
            Lookup* l = lookup;
            delete this;
            u->onDobClusterSectorFound(l->hostId, l->layer);
        }
        void cancelRequest() override
        {
            ++lookup->cancels;
            if (lookup->held == this)
                lookup->held = nullptr;
            delete this;
        }
    };
    std::vector<u64> asked;
    u32 hostId = 0;
    int layer = 0;
    bool hold = false;
    Request* held = nullptr;
    int cancels = 0;
    PixRequest* lookUpSectorOfDoid(u64 doid, PixDobClusterSectorUser* user) override
    {
        asked.push_back(doid);
        return new Request(this, user);
    }
};

class HostPilotTest : public HostManTest
{
public:
    HostPilotTest()
    {
        host->setServerRole(false);
        host->setSectorLookup(&lookup);
    }
    ~HostPilotTest() override
    {
        host->setPilotDoid(0);
        host->setSectorLookup(nullptr);
    }
    void runFor(double seconds)
    {
        for (double t = 0; t < seconds - 1e-9; t += 0.1)
            run(0.1);
    }
    size_t searches(const TestLogCapture& log, int seconds) const
    {
        const std::string line =
            "tag=8f8e0c37 zivoz: no pilot dups in " + std::to_string(seconds) + " seconds; searching for pilot\n";
        return log.count(std::u16string(line.begin(), line.end()));
    }

    Lookup lookup;
};

}  // namespace

TEST_F(HostPilotTest, PilotsSectorConnectsItsViewServerAndASilentPilotIsSearchedAgain)
{
    lookup.hostId = ZivozHostId(7);
    lookup.layer = 0;
    host->setPilotDoid(Pilot);
    ASSERT_EQ(lookup.asked, std::vector<u64>{Pilot});
    ASSERT_EQ(host->sectors().records().size(), 1u);
    const HostSectorRecord* r = host->sectors().records()[0].get();
    EXPECT_EQ(r->hostId, ViewServerHostId(7));
    EXPECT_EQ(r->kind, HostSectorPilot);
    EXPECT_EQ(r->layer, 0);
    EXPECT_EQ(host->layer(), 0);

    // Dups of the pilot keep it found.
    TestLogCapture log;
    for (int i = 0; i < 60; ++i) {
        host->receiveDup(MakeDup(Pilot, HostDupDasp, Record(20, 5000 + i, {1})));
        run(0.1);
    }
    EXPECT_EQ(searches(log, 5), 0u);
    EXPECT_EQ(lookup.asked.size(), 1u);
    // Silent for more than 5 s: searched for again.
    runFor(11.0);
    EXPECT_GE(searches(log, 5), 1u);
    EXPECT_GE(lookup.asked.size(), 2u);
}

TEST_F(HostPilotTest, SearchWaitsTenSecondsWhileALookUpRuns)
{
    lookup.hold = true;
    host->setPilotDoid(Pilot);
    ASSERT_NE(lookup.held, nullptr);
    EXPECT_TRUE(host->sectorRequestPending());
    TestLogCapture log;
    runFor(0.5);
    host->receiveDup(MakeDup(Pilot, HostDupDasp, Record(20, 5000, {1})));
    // The checks at 5 s (a dup came) and 10 s (9.5 s since it) search nothing.
    runFor(10.5);
    EXPECT_EQ(searches(log, 10) + searches(log, 5), 0u);
    // At 15 s the pilot has been silent for 14.5 s.
    runFor(5.0);
    EXPECT_EQ(searches(log, 10), 1u);
    EXPECT_EQ(searches(log, 5), 0u);
    // The search again cancelled the pending look-up.
    EXPECT_EQ(lookup.cancels, 1);
}

TEST_F(HostPilotTest, NoPilotDropsTheConnections)
{
    lookup.hostId = ZivozHostId(7);
    host->setPilotDoid(Pilot);
    ASSERT_EQ(host->sectors().records().size(), 1u);
    host->setPilotDoid(0);
    EXPECT_TRUE(host->sectors().records().empty());
    EXPECT_EQ(host->layer(), -1);
    // The no-pilot flag does the same and asks nothing.
    host->setNoPilot(true);
    host->setPilotDoid(Pilot);
    EXPECT_TRUE(host->sectors().records().empty());
    EXPECT_EQ(lookup.asked.size(), 1u);
    // A failed look-up is logged.
    host->setNoPilot(false);
    TestLogCapture log;
    host->onSectorIdQueryFailure(u"no such doid");
    EXPECT_TRUE(log.has(u"zivoz: onSectorIdQueryFailure: could not find pilot 4242 sector id: no such doid\n"));
}
