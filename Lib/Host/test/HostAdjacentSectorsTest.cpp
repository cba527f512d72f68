// The host's connections to other hosts: a server connects the host of its own layer in each
// sector next to its own at every layering check and lets go of the others two minutes after
// they stop being next to it; a client weighs the ihosts a connection reports around the pilot
// and names its connected ones back.
#include "FakeSectorMap.h"
#include "HostManFixture.h"

#include "HostApi/PixHostManDira.h"
#include "Tns/TnsHostId.h"

#include <cstdio>
#include <map>
#include <tuple>

namespace {

struct FixedClock final : PixRemoteClock
{
    double at = 0;
    double delay = 0;
    double time() override { return at; }
    double latency() override { return delay; }
};

struct RecordingConnector final : PixHostSectorConnector
{
    std::vector<u32> made;
    std::vector<u32> gone;
    std::map<u32, double> weights;
    // Each host's vis client: connected or not, and its clock.
    std::map<u32, bool> up;
    std::map<u32, FixedClock> clocks;
    void connected(HostSectorRecord* record) override { made.push_back(record->hostId); }
    void setViewWeight(HostSectorRecord* record, double weight) override { weights[record->hostId] = weight; }
    void removing(HostSectorRecord* record) override { gone.push_back(record->hostId); }
    bool isConnected(const HostSectorRecord* record) override { return up[record->hostId]; }
    PixRemoteClock* remoteClock(const HostSectorRecord* record) override
    {
        auto it = clocks.find(record->hostId);
        return it != clocks.end() ? &it->second : nullptr;
    }
};

// Sector 1 is served by 0x11 (layer 0) and 0x12 (layer 1), sector 2 by 0x21 and 0x22; the
// fixture's host is 0x12.
class HostAdjacentSectorsTest : public HostManTest
{
public:
    HostAdjacentSectorsTest()
    {
        host->setSectorConnector(&connector);
        host->setSectorMap(&map);
    }
    ~HostAdjacentSectorsTest() override
    {
        delete host;
        host = nullptr;
    }
    void runFor(double seconds)
    {
        for (double t = 0; t < seconds - 1e-9; t += 0.5)
            run(0.5);
    }
    const HostSectorRecord* record(u32 hostId) { return host->sectors().find(hostId); }

    FakeSectorMap map{{0x11, 0x12}, {0x21, 0x22}};
    RecordingConnector connector;
};

}  // namespace

TEST_F(HostAdjacentSectorsTest, ServerConnectsItsLayerInTheNextSectorAndLetsGoTwoMinutesAfterItIsNoLongerNext)
{
    host->setSectorHost(0x12);
    EXPECT_EQ(host->layer(), 1);
    EXPECT_TRUE(connector.made.empty());
    runFor(5.0);
    // The first check connects the layer-1 host of sector 2, kind 1.
    ASSERT_EQ(connector.made, std::vector<u32>{0x22});
    const HostSectorRecord* r = record(0x22);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->kind, HostSectorAdjacent);
    EXPECT_EQ(r->layer, 1);
    EXPECT_EQ(r->sectorNumber, 2u);
    EXPECT_EQ(r->disconnectAt, 0.0);
    // Later checks find the records as listed: nothing new.
    runFor(20.0);
    EXPECT_EQ(connector.made.size(), 1u);
    EXPECT_EQ(host->sectors().records().size(), 1u);

    // No longer next to each other: the record goes 120 s after the check that saw it.
    map.adjacent = false;
    runFor(5.0);
    ASSERT_NE(record(0x22), nullptr);
    const double due = record(0x22)->disconnectAt;
    EXPECT_NEAR(due, host->now() + 120.0, 5.0);
    TestLogCapture log;
    while (host->now() < due - 2.5)
        run(0.5);
    EXPECT_NE(record(0x22), nullptr);
    EXPECT_TRUE(connector.gone.empty());
    runFor(5.0);
    EXPECT_EQ(record(0x22), nullptr);
    EXPECT_EQ(connector.gone, std::vector<u32>{0x22});
    EXPECT_TRUE(log.has(u"Delayed disconnecting from sector 2\n"));

    // Next to each other again: connected anew.
    map.adjacent = true;
    runFor(5.0);
    EXPECT_EQ(connector.made, (std::vector<u32>{0x22, 0x22}));
}

TEST_F(HostAdjacentSectorsTest, NextSectorAgainBeforeTheDelayKeepsTheConnection)
{
    host->setSectorHost(0x12);
    runFor(5.0);
    ASSERT_NE(record(0x22), nullptr);
    map.adjacent = false;
    runFor(5.0);
    EXPECT_NE(record(0x22)->disconnectAt, 0.0);
    map.adjacent = true;
    runFor(5.0);
    ASSERT_NE(record(0x22), nullptr);
    EXPECT_EQ(record(0x22)->disconnectAt, 0.0);
    runFor(150.0);
    EXPECT_NE(record(0x22), nullptr);
    EXPECT_TRUE(connector.gone.empty());
    EXPECT_EQ(connector.made.size(), 1u);
}

TEST_F(HostAdjacentSectorsTest, NextSectorWithoutThisLayerOrAHostTheMapDoesNotListConnectsNothing)
{
    // Sector 2 has one layer: the layer-1 host of sector 1 has nobody to connect there.
    FakeSectorMap oneLayer{{0x11, 0x12}, {0x21}};
    host->setSectorMap(&oneLayer);
    host->setSectorHost(0x12);
    runFor(10.0);
    EXPECT_TRUE(connector.made.empty());

    // A host not in the map drops what it has.
    host->setSectorMap(&map);
    runFor(5.0);
    ASSERT_NE(record(0x22), nullptr);
    FakeSectorMap without{{0x11}, {0x21, 0x22}};
    host->setSectorMap(&without);
    runFor(5.0);
    EXPECT_TRUE(host->sectors().records().empty());
    EXPECT_EQ(connector.gone, std::vector<u32>{0x22});
    host->setSectorMap(&map);
}

TEST_F(HostAdjacentSectorsTest, ClientWeighsTheReportedIhostsOfItsOwnLayerAndNamesItsConnectedOnes)
{
    host->setServerRole(false);
    host->setPilotDoid(4242);
    // The pilot's sector: the view server of host index 3, layer 0.
    host->onSectorIdQuerySuccess(ZivozHostId(3), 0);
    HostSectorRecord* first = host->sectors().find(ViewServerHostId(3));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->kind, HostSectorPilot);

    // A report from another layer is ignored while the host's layer is known.
    host->onAdjacentSectors(first, {{ZivozHostId(7), 1.0}}, 1);
    EXPECT_EQ(host->sectors().records().size(), 1u);

    // Its own layer: index 3 is confirmed at 5 m, index 5 at 10 m becomes a connection of its own
    // with the share e^-0.5 / (e^-0.25 + e^-0.5).
    TestLogCapture log;
    host->onAdjacentSectors(first, {{ZivozHostId(3), 5.0}, {ZivozHostId(5), 10.0}}, 0);
    ASSERT_EQ(host->sectors().records().size(), 2u);
    const HostSectorRecord* added = host->sectors().find(ViewServerHostId(5));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->kind, HostSectorPilot);
    const double a = std::exp(-0.25), b = std::exp(-0.5);
    EXPECT_NEAR(connector.weights[ViewServerHostId(5)], b / (a + b), 1e-12);
    EXPECT_NEAR(connector.weights[ViewServerHostId(3)], a / (a + b), 1e-12);
    char line[200];
    std::snprintf(line, sizeof line,
                  "zivoz-sec-0x%08lx::onAdjacentSectors; ihost 0x%08lx dist 5.000; ihost 0x%08lx dist 10.000 layer 0\n",
                  static_cast<unsigned long>(ViewServerHostId(3)), static_cast<unsigned long>(ZivozHostId(3)),
                  static_cast<unsigned long>(ZivozHostId(5)));
    EXPECT_TRUE(log.has(std::u16string(line, line + std::strlen(line))));

    // Only connections whose vis client is connected are named: the ihost of their index and the
    // nearest distance.
    HostSectorEntry out[4];
    EXPECT_EQ(host->connectedSectors(out, 4), 0);
    host->sectors().find(ViewServerHostId(5))->connected = true;
    ASSERT_EQ(host->connectedSectors(out, 4), 1);
    EXPECT_EQ(out[0].hostId, ZivozHostId(5));
    EXPECT_EQ(out[0].distance, 10.0);
    host->sectors().find(ViewServerHostId(3))->connected = true;
    EXPECT_EQ(host->connectedSectors(out, 1), 1);
    host->setPilotDoid(0);
}

TEST_F(HostAdjacentSectorsTest, RemoteClockIsThePrimaryConnectionsAndTheLatencyTheFirstConnectedOnes)
{
    host->setServerRole(false);
    const u32 one = ViewServerHostId(1), two = ViewServerHostId(2), adjacent = ZivozHostId(9);
    for (const auto& [h, at, delay] : {std::tuple{one, 500.0, 0.02}, {two, 600.0, 0.03}, {adjacent, 700.0, 0.04}}) {
        connector.clocks[h].at = at;
        connector.clocks[h].delay = delay;
    }
    HostSectorRecord* r1 = host->sectors().connectToHost(one, HostSectorPilot, 0, host->now());
    host->sectors().connectToHost(two, HostSectorPilot, 0, host->now());
    host->sectors().connectToHost(adjacent, HostSectorAdjacent, 0, host->now());
    // Nothing connected: the host's own clock and no latency.
    EXPECT_EQ(host->time(), host->now());
    EXPECT_EQ(host->latency(), 0.0);
    EXPECT_EQ(host->primarySector(), nullptr);
    // An adjacent connection never serves.
    connector.up[adjacent] = true;
    EXPECT_EQ(host->time(), host->now());
    EXPECT_EQ(host->latency(), 0.0);

    struct Step
    {
        const char* what;
        std::vector<std::pair<u32, bool>> changes;
        u32 primary;
        double time;
        double latency;
    } steps[] = {
        {"the first connected", {{one, true}}, one, 500.0, 0.02},
        // The list is newest first: two's latency, but the primary stays.
        {"the primary chosen stays", {{two, true}}, one, 500.0, 0.03},
        {"the primary's client went", {{one, false}}, two, 600.0, 0.03},
        {"back, but the primary stays", {{one, true}}, two, 600.0, 0.03},
    };
    for (const Step& st : steps) {
        for (const auto& [h, on] : st.changes)
            connector.up[h] = on;
        ASSERT_NE(host->primarySector(), nullptr) << st.what;
        EXPECT_EQ(host->primarySector()->hostId, st.primary) << st.what;
        EXPECT_EQ(host->time(), st.time) << st.what;
        EXPECT_EQ(host->latency(), st.latency) << st.what;
    }

    // Without a primary, the connection that feeds the pilot comes first, ahead of the list (whose
    // newest connected pilot connection is now three).
    const u32 three = ViewServerHostId(3);
    connector.clocks[three].at = 800.0;
    connector.up[three] = true;
    host->sectors().connectToHost(three, HostSectorPilot, 0, host->now());
    constexpr u64 Pilot = 4242;
    host->setPilotDoid(Pilot);
    host->deliverDup(r1, MakeDup(Pilot, HostDupDasp, StaticDasp(TestDob::Clide, SobHost, true)), true, 0);
    run();
    ASSERT_NE(host->findDira(Pilot), nullptr);
    EXPECT_EQ(host->findDira(Pilot)->deliveringSector(), r1);
    EXPECT_EQ(host->primarySector()->hostId, two);
    host->sectors().remove(host->sectors().find(two));
    EXPECT_EQ(host->primarySector(), r1);
    EXPECT_EQ(host->time(), 500.0);
    host->setPilotDoid(0);
}
