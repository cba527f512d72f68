// Vouchers written by two hosts' copies of one zone and read by its source of truth: nodes set and
// removed as avatars are found inside or fail the rules, ejections with their texts, the periodic
// check and the write pass that mends the nodes.
#include "Activity/ActivobParticipants.h"
#include "Activity/ActivobVouching.h"

#include "ActivobTextRows.h"
#include "ActivityZoneDoubles.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// The zone's texts as the English table words them.
[[maybe_unused]] const ::testing::Environment* const sActivobRows = AddActivobTextRows();

constexpr u64 kZone = kActivityZone;
constexpr u64 kOwner = kActivityOwner;
constexpr u64 kIgnored = kActivityIgnored;
// Node names are these numbers in decimal digits, so the voucher for 7000010 is expected under
// u"7000010".
constexpr u64 kA = 7000010;
constexpr u64 kB = 7000011;
constexpr u64 kC = 7000012;

using Groups = IgnoringOwnerGroups;
using QuietEntry = KeptDecisions;

// Drops whatever the source of truth sends out. The tests ask ActivobParticipants directly who is
// a participant, so nothing needs recording here.
struct QuietParticipants final : PixActivobParticipantOutlet
{
    void sendParticipantFact(u32, u64) override {}
    void participantStayed(u64, double) override {}
    void welcome(u64, const std::u16string&) override {}
    void notifyOwnerEntered(u64) override {}
};

// One host's voucher nodes, each change passed on to the source of truth's sector for that host.
struct HostStore final : PixActivobVoucherStore
{
    // The map is updated before sob is told, and sob is told within the same call, so a test can
    // check isParticipant straight after participantInside with no step between.
    void setNode(const std::u16string& name, const std::u16string& value) override
    {
        nodes_[name] = value;
        ++writes;
        if (sob)
            sob->nodeChanged(host, name, value, 1);
    }
    // A removal reaches sob as an empty value under the same name. It also adds to writes, so that
    // counter covers sets and removals together.
    void removeNode(const std::u16string& name) override
    {
        nodes_.erase(name);
        ++writes;
        if (sob)
            sob->nodeChanged(host, name, std::nullopt, 1);
    }
    // Returns a copy, so the caller can set or remove nodes while walking the result.
    std::map<std::u16string, std::optional<std::u16string>> nodes() override { return nodes_; }

    u32 host = 0;
    ActivobParticipants* sob = nullptr;
    std::map<std::u16string, std::optional<std::u16string>> nodes_;
    int writes = 0;
};

struct Avatars final : PixActivobLocalAvatars
{
    // On a miss *out is left as it was, so the caller has to look at the result before reading the
    // facts.
    bool find(u64 doid, ActivobAvatarFacts* out) override
    {
        auto it = here.find(doid);
        if (it == here.end())
            return false;
        *out = it->second;
        return true;
    }
    // Only records the ejection. The avatar stays in here until the test takes it out, and just
    // the last pair of positions is kept while the texts pile up in order.
    void eject(u64 doid, const Triple& rejectPosition, double, const Triple& arrivalPosition, double,
               const std::u16string& text) override
    {
        ejected.push_back({doid, text});
        lastReject = rejectPosition;
        lastArrival = arrivalPosition;
    }
    std::map<u64, ActivobAvatarFacts> here;
    std::vector<std::pair<u64, std::u16string>> ejected;
    Triple lastReject{0, 0, 0};
    Triple lastArrival{0, 0, 0};
};

struct HostCopy
{
    // Members are built in declaration order, so entry, avatars and store exist before decisions
    // and vouching receive their addresses. Keep vouching last, so that it is also destroyed
    // first.
    HostCopy(u32 host, VirtualClock* clock, Groups* groups, ActivobParticipants* sob)
        : decisions(kZone, clock, groups, &entry), vouching(&decisions, &store, &avatars)
    {
        decisions.setOwnerDoid(kOwner);
        store.host = host;
        store.sob = sob;
        // The two heights differ, -40 and 30, so a test can tell the reject position from the
        // arrival position.
        vouching.setPositions({0, 0, -40}, 180.0, {0, 0, 30}, 0.0);
    }
    QuietEntry entry;
    Avatars avatars;
    HostStore store;
    ActivobEntryDecisions decisions;
    ActivobVouching vouching;
};

class TwoHostVouching : public ::testing::Test
{
protected:
    // Both host copies keep a pointer to sob, and sob keeps one to sobDecisions. The declaration
    // order below makes each exist before its users and outlive them.
    TwoHostVouching()
        : sobDecisions(kZone, &clock, &groups, &sobEntry), sob(&sobDecisions, &clock, &sobOut),
          host1(1, &clock, &groups, &sob), host2(2, &clock, &groups, &sob)
    {
        sobDecisions.setOwnerDoid(kOwner);
        sobDecisions.setEntryAreasReady(true);
        sobDecisions.setAreaRegistered(0, true);
        // The sector numbers match the host numbers 1 and 2 that HostStore passes to nodeChanged.
        sob.sectorCurrent(1, 0);
        sob.sectorCurrent(2, 0);
    }

    // Each ActivobEntryDecisions holds its own permission type, so it has to be set on the source
    // of truth and on both hosts for them to agree.
    void setType(u32 type)
    {
        for (ActivobEntryDecisions* d : {&sobDecisions, &host1.decisions, &host2.decisions})
            d->setPermissionType(type);
    }

    VirtualClock clock;
    Groups groups;
    QuietEntry sobEntry;
    QuietParticipants sobOut;
    ActivobEntryDecisions sobDecisions;
    ActivobParticipants sob;
    HostCopy host1;
    HostCopy host2;
};

TEST_F(TwoHostVouching, EachHostVouchesForItsAvatarsAndTheSourceOfTruthMakesThemParticipants)
{
    host1.avatars.here[kA] = {0, true};
    // The value 1 << 1 is 2, yet the node reads "1" and moderator is 1: the node carries a flag,
    // not the number itself. The 0 given for the other avatar yields "0".
    host2.avatars.here[kB] = {1ull << 1, true};
    host1.vouching.participantInside(kA);
    host2.vouching.participantInside(kB);
    EXPECT_EQ(host1.store.nodes_, (std::map<std::u16string, std::optional<std::u16string>>{{u"7000010", u"0"}}));
    EXPECT_EQ(host2.store.nodes_, (std::map<std::u16string, std::optional<std::u16string>>{{u"7000011", u"1"}}));
    EXPECT_TRUE(sob.isParticipant(kA));
    ASSERT_TRUE(sob.isParticipant(kB));
    EXPECT_EQ(sob.participant(kB)->moderator, 1u);
    // Inside again: the node is written once.
    host1.vouching.participantInside(kA);
    EXPECT_EQ(host1.store.writes, 1);
    // An avatar unknown on this host is not vouched for.
    host1.vouching.participantInside(kC);
    EXPECT_FALSE(host1.vouching.vouches(kC));
}

TEST_F(TwoHostVouching, AnAvatarThatFailsTheRulesIsEjectedAndLosesItsVoucher)
{
    host1.avatars.here[kIgnored] = {0, true};
    host1.vouching.participantInside(kIgnored);
    EXPECT_TRUE(host1.store.nodes_.empty());
    ASSERT_EQ(host1.avatars.ejected.size(), 1u);
    EXPECT_EQ(host1.avatars.ejected[0].second,
              u"System Message: You are not allowed in because you do not have the operator's permission.");
    EXPECT_EQ(host1.avatars.lastReject.z(), -40.0);
    EXPECT_EQ(host1.avatars.lastArrival.z(), 30.0);

    // The second half starts with an avatar that is let in, then changes the rules under it. The
    // repeated participantInside call must judge it again and take the voucher back.
    host1.avatars.here[kA] = {0, true};
    host1.vouching.participantInside(kA);
    ASSERT_TRUE(sob.isParticipant(kA));
    setType(ActivobOperatorOnly);
    host1.vouching.participantInside(kA);
    EXPECT_TRUE(host1.store.nodes_.empty());
    // Uses back() because the list still holds the ejection from the first half.
    EXPECT_EQ(host1.avatars.ejected.back().second,
              u"System Message: You are not allowed in because you are not the operator of this zone.");
    // The source of truth is questioned only after its own step, one second after the node went
    // away.
    clock.step(1.0);
    sob.step(1);
    EXPECT_FALSE(sob.isParticipant(kA));
}

TEST_F(TwoHostVouching, TheEntryPrivilegeIsCheckedOnlyAsAnAvatarIsFirstVouchedFor)
{
    host1.avatars.here[kA] = {0, true};
    host1.vouching.participantInside(kA);
    // Set on host1 after the first avatar has its voucher. That avatar passes a repeated call,
    // while the second, with equal facts, is refused, so the single ejection belongs to the
    // second.
    host1.decisions.setEntryPrivilege({true, 14, true, 1});
    host1.vouching.participantInside(kA);
    EXPECT_TRUE(host1.vouching.vouches(kA));
    host1.avatars.here[kB] = {0, true};
    host1.vouching.participantInside(kB);
    EXPECT_FALSE(host1.vouching.vouches(kB));
    EXPECT_EQ(host1.avatars.ejected.size(), 1u);
}

TEST_F(TwoHostVouching, EventAndCutOffZonesVouchForEveryoneInside)
{
    // Uses the avatar that is ejected under the fixture's starting type. The fixture is not
    // rebuilt between rounds, so the second type meets a voucher already held from the first.
    for (u32 type : {ActivobUserSettableCutoff, ActivobEvent}) {
        setType(type);
        host1.avatars.here[kIgnored] = {0, true};
        host1.vouching.participantInside(kIgnored);
        EXPECT_TRUE(host1.vouching.vouches(kIgnored)) << type;
        EXPECT_TRUE(host1.avatars.ejected.empty());
    }
}

TEST_F(TwoHostVouching, TheCheckDropsVouchersOfAvatarsNoLongerInside)
{
    host1.avatars.here[kA] = {0, true};
    host1.avatars.here[kB] = {0, true};
    host1.vouching.participantInside(kA);
    host1.vouching.participantInside(kB);
    // Two ways of being gone: the first avatar is still found but no longer inside, the second is
    // not found at all. Both lose their vouchers, and neither is ejected.
    host1.avatars.here[kA].insideThisZone = false;
    host1.avatars.here.erase(kB);
    host1.vouching.checkVouchers();
    EXPECT_EQ(host1.vouching.count(), 0u);
    EXPECT_TRUE(host1.store.nodes_.empty());
    EXPECT_TRUE(host1.avatars.ejected.empty());
    clock.step(1.0);
    sob.step(1);
    EXPECT_EQ(sob.participantCount(), 0u);
}

TEST_F(TwoHostVouching, TheWritePassRestoresMissingNodesAndRemovesForeignOnes)
{
    host1.avatars.here[kA] = {1ull << 0, true};
    host1.vouching.participantInside(kA);
    // Editing nodes_ directly goes round setNode and removeNode, so sob hears nothing and writes
    // does not move. Only the node map drifts from what vouching holds.
    host1.store.nodes_.clear();
    host1.store.nodes_[u"7000099"] = u"0";
    host1.store.nodes_[u"notadoid"] = u"0";
    host1.store.nodes_[u"7000098"] = std::nullopt;
    host1.vouching.writeVouchers();
    // The held voucher is written back as "1", and 7000099, a number without a voucher, is
    // removed. A name that is not a number is left alone, and so is 7000098, whose value is
    // already empty; removing it would have erased its entry.
    EXPECT_EQ(host1.store.nodes_, (std::map<std::u16string, std::optional<std::u16string>>{
                                      {u"7000010", u"1"}, {u"7000098", std::nullopt}, {u"notadoid", u"0"}}));
}

}  // namespace
