// The client's sector connections as data: the weighting of the view servers around the pilot
// (connect by distance, drop beyond it), the disconnect rules and the choice of the connection
// that feeds a clone.
#include "Host/HostSectorTable.h"

#include "Tns/TnsHostId.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

constexpr u32 Reporter = 0x0300;

struct Connector final : PixHostSectorConnector
{
    std::vector<u32> connected_;
    std::map<u32, double> weights;
    std::vector<u32> removed;
    void connected(HostSectorRecord* r) override { connected_.push_back(r->hostId); }
    void setViewWeight(HostSectorRecord* r, double w) override { weights[r->hostId] = w; }
    void removing(HostSectorRecord* r) override { removed.push_back(r->hostId); }
};

// The distance whose weight e^(-0.05 d) is w.
double DistanceOf(double w) { return -20.0 * std::log(w); }

HostSectorEntry Entry(u32 index, double distance) { return {ZivozHostId(index), distance}; }

class HostSectorTableTest : public ::testing::Test
{
public:
    void report(const std::vector<HostSectorEntry>& entries, double now)
    {
        table.setSectorCapacities(Reporter, entries, 0, 0, false, true, now, u"client");
    }
    bool has(u32 index) const { return table.find(ViewServerHostId(index)) != nullptr; }

    Connector connector;
    HostSectorTable table{&connector};
};

}  // namespace

TEST_F(HostSectorTableTest, NearViewServersAreConnectedWithTheirShareOfTheWeight)
{
    // Two ihosts at distances 0 and 20: weights 1 and e^-1.
    report({Entry(1, 0), Entry(2, 20)}, 100);
    ASSERT_TRUE(has(1));
    ASSERT_TRUE(has(2));
    const double w2 = std::exp(-1.0);
    EXPECT_NEAR(connector.weights[ViewServerHostId(1)], 1 / (1 + w2), 1e-12);
    EXPECT_NEAR(connector.weights[ViewServerHostId(2)], w2 / (1 + w2), 1e-12);
    // A record knows its own host at 1,000 m and the reporting sector's distance.
    const HostSectorRecord* r = table.find(ViewServerHostId(2));
    EXPECT_EQ(r->kind, HostSectorPilot);
    ASSERT_EQ(r->distances.size(), 2u);
    EXPECT_DOUBLE_EQ(r->nearestDistance(), 20.0);
    // Newest first.
    EXPECT_EQ(table.records()[0]->hostId, ViewServerHostId(2));
}

TEST_F(HostSectorTableTest, OnlyTheFirst22EntriesAreWeighed)
{
    std::vector<HostSectorEntry> entries;
    for (u32 i = 1; i <= 22; ++i)
        entries.push_back(Entry(i, 100));
    // The 23rd would be the nearest of all.
    entries.push_back(Entry(23, 0));
    report(entries, 100);
    EXPECT_FALSE(has(23));
    // 22 equal candidates: the smallest share is dropped while under 0.1, which leaves ten.
    EXPECT_EQ(table.records().size(), 10u);
    for (const auto& [host, weight] : connector.weights)
        EXPECT_NEAR(weight, 0.1, 1e-12) << host;
}

TEST_F(HostSectorTableTest, CandidateIsConnectedFromAShareOfOneTenth)
{
    struct Case
    {
        double share;
        bool connected;
    } cases[] = {{0.09, false}, {0.1, true}, {0.3, true}};
    for (const Case& c : cases) {
        HostSectorTable fresh(&connector);
        // Shares: 1 - share for ihost 1, share for ihost 2.
        const double w2 = c.share / (1 - c.share);
        fresh.setSectorCapacities(Reporter, {Entry(1, 0), Entry(2, DistanceOf(w2))}, 0, 0, false, true, 100, u"client");
        EXPECT_NE(fresh.find(ViewServerHostId(1)), nullptr) << c.share;
        EXPECT_EQ(fresh.find(ViewServerHostId(2)) != nullptr, c.connected) << c.share;
    }
}

TEST_F(HostSectorTableTest, FaintRecordIsDroppedOnlyAfterFiveSecondsUnused)
{
    report({Entry(1, 0), Entry(2, 10)}, 100);
    ASSERT_TRUE(has(2));
    // The pilot walks away from ihost 2: its share falls below 0.05.
    const double far = DistanceOf(0.04 / 0.96);
    report({Entry(1, 0), Entry(2, far)}, 103);
    HostSectorRecord* r = table.find(ViewServerHostId(2));
    EXPECT_FALSE(r->toRemove);
    // Its last use stays at 100 while its share is under 0.05.
    report({Entry(1, 0), Entry(2, far)}, 105.5);
    EXPECT_TRUE(r->toRemove);
    EXPECT_TRUE(r->unconfirmed);
    EXPECT_DOUBLE_EQ(r->weight, 0.0);
    // Dropped 10 s after its last use.
    table.disconnectCheck(109, 0);
    EXPECT_TRUE(has(2));
    table.disconnectCheck(110.5, 0);
    EXPECT_FALSE(has(2));
    EXPECT_EQ(connector.removed, std::vector<u32>{ViewServerHostId(2)});
}

TEST_F(HostSectorTableTest, StaleRecordAboveTheLimitEndsTheDroppingAndANearCandidateJoins)
{
    // Records: ihost 1 (fresh) and ihost 2 (last used 6 s ago).
    report({Entry(1, 0), Entry(2, 0)}, 100);
    table.find(ViewServerHostId(1))->lastUse = 106;
    // Shares 0.86, 0.06 and a new candidate at 0.08.
    report({Entry(1, DistanceOf(0.86)), Entry(2, DistanceOf(0.06)), Entry(3, DistanceOf(0.08))}, 106);
    EXPECT_TRUE(has(3));
    EXPECT_NEAR(connector.weights[ViewServerHostId(3)], 0.08, 1e-9);
    EXPECT_FALSE(table.find(ViewServerHostId(2))->toRemove);
}

TEST_F(HostSectorTableTest, ReportsThatDoNotWeighTheClientsConnections)
{
    report({Entry(1, 0)}, 100);
    // A report for another layer than the host's changes nothing.
    table.setSectorCapacities(Reporter, {Entry(5, 0)}, 1, 0, false, true, 101, u"client");
    EXPECT_FALSE(has(5));
    EXPECT_FALSE(table.find(ViewServerHostId(1))->toRemove);
    // When the host's layer changes, records of the old layer are marked.
    table.setSectorCapacities(Reporter, {}, 1, 1, false, true, 101, u"client");
    EXPECT_TRUE(table.find(ViewServerHostId(1))->toRemove);
    // A server weighs nothing; an empty report resets the reporter's distance.
    table.setSectorCapacities(Reporter, {Entry(6, 0)}, 0, 0, true, true, 101, u"server");
    EXPECT_FALSE(has(6));
    table.setSectorCapacities(Reporter, {}, 0, 0, false, true, 101, u"client");
    EXPECT_DOUBLE_EQ(table.find(ViewServerHostId(1))->nearestDistance(), 1000.0);
    // Without a pilot every connection is dropped.
    table.setSectorCapacities(Reporter, {Entry(1, 0)}, 0, 0, false, false, 101, u"client");
    EXPECT_TRUE(table.records().empty());
}

TEST_F(HostSectorTableTest, DisconnectRules)
{
    struct Case
    {
        double lastUse;
        bool toRemove;
        int layer;
        double disconnectAt;
        bool kept;
    } cases[] = {
        {50, false, 0, 0, true},     // used 50 s ago
        {9, false, 0, 0, false},     // more than 90 s ago
        {89, true, 0, 0, false},     // marked, more than 10 s ago
        {95, true, 0, 0, true},      // marked, 5 s ago
        {50, false, 1, 0, false},    // another layer
        {9, false, 0, 150, true},    // not due yet
    };
    u32 index = 1;
    for (const Case& c : cases) {
        HostSectorRecord* r = table.connectToHost(ViewServerHostId(index++), HostSectorPilot, c.layer, c.lastUse);
        r->toRemove = c.toRemove;
        r->disconnectAt = c.disconnectAt;
    }
    table.connectToHost(0, HostSectorUuDobMan, -1, 0);
    table.disconnectCheck(100, 0);
    index = 1;
    for (const Case& c : cases)
        EXPECT_EQ(has(index++), c.kept) << index - 1;
    EXPECT_NE(table.find(0), nullptr);
}

TEST(HostAcceptDupFrom, TheConnectionThatFeedsACloneAndWhenItSwitches)
{
    HostSectorRecord a, b, uu;
    a.hostId = 1;
    a.pathLength = 3;
    b.hostId = 2;
    b.pathLength = 3;
    uu.kind = HostSectorUuDobMan;
    const u64 serverA = 0xA, serverB = 0xB;
    HostSsotState s;
    // No feeding connection: the first one takes it.
    EXPECT_TRUE(HostAcceptDupFrom(&s, &a, false, true, 0, serverA, 3, false, true, 10));
    EXPECT_EQ(s.current, &a);
    // Sources of truth and connections that do not hold the doid are refused.
    HostSsotState other;
    EXPECT_FALSE(HostAcceptDupFrom(&other, &a, true, true, 0, serverA, 3, false, true, 10));
    EXPECT_FALSE(HostAcceptDupFrom(&other, &a, false, false, 0, serverA, 3, false, true, 10));
    // Another connection is refused while the current one delivered within a second...
    EXPECT_TRUE(HostAcceptDupFrom(&s, &a, false, true, 0, serverA, 3, false, true, 10.5));
    EXPECT_FALSE(HostAcceptDupFrom(&s, &b, false, true, 0, serverB, 3, false, true, 11.4));
    // ...or has a shorter path.
    EXPECT_FALSE(HostAcceptDupFrom(&s, &b, false, true, 0, serverB, 4, false, true, 20));
    EXPECT_EQ(s.current, &a);
    // After a second without dups it switches.
    EXPECT_TRUE(HostAcceptDupFrom(&s, &b, false, true, 0, serverB, 3, false, true, 20));
    EXPECT_EQ(s.current, &b);
    EXPECT_DOUBLE_EQ(s.switchTime, 20.0);
    // A dup whose source is the connection's own server switches at once.
    EXPECT_TRUE(HostAcceptDupFrom(&s, &a, false, true, serverA, serverA, 3, false, true, 20.1));
    EXPECT_EQ(s.current, &a);
    // A switching hint (a danim) on a client: the first makes b the candidate, a second one after
    // half a second switches.
    EXPECT_FALSE(HostAcceptDupFrom(&s, &b, false, true, 0, serverB, 3, true, true, 20.2));
    EXPECT_EQ(s.candidate, &b);
    EXPECT_FALSE(HostAcceptDupFrom(&s, &b, false, true, 0, serverB, 3, true, true, 20.5));
    EXPECT_TRUE(HostAcceptDupFrom(&s, &b, false, true, 0, serverB, 3, true, true, 20.75));
    EXPECT_EQ(s.current, &b);
    EXPECT_EQ(s.candidate, nullptr);
    // From the user-uploaded dob manager's record a switch needs no quiet second.
    HostSsotState u;
    EXPECT_TRUE(HostAcceptDupFrom(&u, &uu, false, true, 0, 0, 9999, false, true, 30));
    EXPECT_TRUE(HostAcceptDupFrom(&u, &a, false, true, 0, serverA, 3, false, true, 30.1));
    EXPECT_EQ(u.current, &a);
}
