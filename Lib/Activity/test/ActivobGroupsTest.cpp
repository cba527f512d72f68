// The zone's groups from the group manager: which are asked for and how, what a held group
// answers, failures, and the groups let go when the ids or the owner change.
#include "Activity/ActivobGroups.h"

#include "ActivityZoneDoubles.h"
#include "FakeGroup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The ids all differ, so a request or an event that carries the wrong one cannot pass unnoticed.
constexpr u64 kOwner = 7200001;
constexpr u64 kMember = 7200002;
constexpr u64 kEntryGroup = 610;
constexpr u64 kManipulateGroup = 620;
constexpr u64 kClubGroup = 630;

// Writes each callback as one line of text into a single log, so one comparison checks the kind of
// event, its role and the order in which they came.
struct Events final : PixActivobGroupEvents
{
    void groupRetrieved(ActivobGroupRole role) override { log.push_back("retrieved " + Name(role)); }
    void groupFailed(ActivobGroupRole role) override { log.push_back("failed " + Name(role)); }
    void groupLost(ActivobGroupRole role, bool deleted) override
    {
        log.push_back((deleted ? "deleted " : "lost ") + Name(role));
    }
    void groupMemberAdded(ActivobGroupRole role, u64 doid) override
    {
        log.push_back("added " + Name(role) + " " + std::to_string(doid));
    }
    void groupMemberRemoved(ActivobGroupRole role, u64 doid) override
    {
        log.push_back("removed " + Name(role) + " " + std::to_string(doid));
    }
    void groupRequestCompleted() override { log.push_back("completed"); }
    static std::string Name(ActivobGroupRole role)
    {
        // Indexed by the role's numeric value, so the names must follow the order of the enum. A
        // role past the sixth would read beyond the array.
        const char* names[] = {"buddies", "ignores", "entry", "manipulate", "club", "conversation"};
        return names[static_cast<unsigned>(role)];
    }
    std::vector<std::string> log;
};

class ActivobGroupsTest : public ::testing::Test
{
protected:
    ActivobGroupsTest() { groups.setManager(&manager); }

    // Wants under which each group that retrieve() handles is due. Tests change single fields of
    // this to see which group depends on which fact.
    ActivobGroupWants All() const
    {
        ActivobGroupWants w;
        w.hostConnected = true;
        w.owner = kOwner;
        w.permissionType = ActivobGroup;
        w.entryGroupId = kEntryGroup;
        w.manipulateGroupId = kManipulateGroup;
        w.clubMembersGroupId = kClubGroup;
        return w;
    }
    // The buddy and ignore groups are asked for by the names the group module gives an owner.
    static std::u16string Named(const char* prefix, u64 doid)
    {
        // Widening char by char is enough because the prefix and the digits are plain ASCII.
        const std::string text = prefix + std::to_string(doid);
        return std::u16string(text.begin(), text.end());
    }

    Events events;
    int fidAnchor = 0;
    AskedGroupManager manager;
    // The groups outlive the zone's hold on them.
    FakeGroup buddies, ignores, entry, manipulate, club, conversation, stale;
    // Declared last so that it is built after, and destroyed before, the events, the manager and
    // the fake groups it points to.
    ActivobGroups groups{&events, &fidAnchor};
};

}  // namespace

TEST_F(ActivobGroupsTest, AsksForWhatIsDueOnceEach)
{
    // Each row departs from the first in one field. Without a host, the owner's two groups and the
    // club group are not asked for. An owner of 0 or 1 costs only the owner's two, and another
    // permission type costs only the entry group.
    const struct
    {
        const char* what;
        bool hostConnected;
        u64 owner;
        u32 type;
        // Buddies and ignores by name, then entry, manipulate and club by id.
        bool owners, entry, manipulate, club;
    } cases[] = {
        {"everything", true, kOwner, ActivobGroup, true, true, true, true},
        {"no host", false, kOwner, ActivobGroup, false, true, true, false},
        {"owner 1", true, 1, ActivobGroup, false, true, true, true},
        {"owner 0", true, 0, ActivobGroup, false, true, true, true},
        {"not type Group", true, kOwner, ActivobBuddies, true, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets its own manager, log and groups, since requests left pending by an earlier
        // row would spoil the counts. The groups come last here too, so they go before the manager
        // they use.
        AskedGroupManager m;
        Events e;
        ActivobGroups g(&e, &fidAnchor);
        g.setManager(&m);
        ActivobGroupWants w = All();
        w.hostConnected = c.hostConnected;
        w.owner = c.owner;
        w.permissionType = c.type;
        g.retrieve(w);
        // Groups asked for by name are looked up under id 0, and the name alone tells them apart.
        EXPECT_EQ(m.live(0, Named("Buddy", c.owner)) != nullptr, c.owners);
        EXPECT_EQ(m.live(0, Named("Ignore", c.owner)) != nullptr, c.owners);
        if (c.owners) {
            EXPECT_EQ(m.live(0, Named("Buddy", c.owner))->owner, c.owner);
            EXPECT_EQ(g.rememberedOwner(), c.owner);
        }
        EXPECT_EQ(m.live(kEntryGroup) != nullptr, c.entry);
        EXPECT_EQ(m.live(kManipulateGroup) != nullptr, c.manipulate);
        EXPECT_EQ(m.live(kClubGroup) != nullptr, c.club);
        const size_t asked = m.liveCount();
        // The total also catches a request that none of the lookups above would find. For
        // "everything" it is 2 + 1 + 1 + 1 = 5, for "no host" 0 + 1 + 1 + 0 = 2.
        EXPECT_EQ(asked, (c.owners ? 2u : 0u) + c.entry + c.manipulate + c.club);
        // Pending requests are not asked again.
        g.retrieve(w);
        EXPECT_EQ(m.asked.size(), asked);
    }
}

TEST_F(ActivobGroupsTest, AHeldGroupAnswersForItsMembersAndTellsOfChanges)
{
    groups.retrieve(All());
    // A pending request does not count as held, and a group not held has no members: contains()
    // answers false instead of failing.
    EXPECT_FALSE(groups.held(ActivobGroupRole::Buddies));
    EXPECT_FALSE(groups.contains(ActivobGroupRole::Buddies, kMember));
    // The member is put in before the answer arrives, so it belongs to the group from the start
    // and causes no "added" event.
    buddies.members = {kMember};
    AskedGroupManager::complete(manager.live(0, Named("Buddy", kOwner)), &buddies);
    EXPECT_EQ(events.log, std::vector<std::string>{"retrieved buddies"});
    EXPECT_TRUE(groups.held(ActivobGroupRole::Buddies));
    EXPECT_TRUE(groups.contains(ActivobGroupRole::Buddies, kMember));
    EXPECT_FALSE(groups.contains(ActivobGroupRole::Buddies, kOwner));
    // The ignore group is still pending, so membership of one role does not leak into another.
    EXPECT_FALSE(groups.contains(ActivobGroupRole::Ignores, kMember));
    // For a group asked for by name this is the owner's id, as there is no group id to give.
    EXPECT_EQ(groups.requestedFor(ActivobGroupRole::Buddies), kOwner);
    // The zone has put itself in as the group's user. Without that the changes made below would
    // not reach it.
    ASSERT_NE(buddies.user, nullptr);

    events.log.clear();
    buddies.added(kOwner);
    buddies.removed(kMember);
    EXPECT_EQ(events.log, (std::vector<std::string>{"added buddies 7200001", "removed buddies 7200002"}));
    // Membership follows the group as it is now and is not a copy from the time of completion: the
    // owner was refused above and is accepted here.
    EXPECT_TRUE(groups.contains(ActivobGroupRole::Buddies, kOwner));
    // Held: not asked for again.
    const size_t asked = manager.asked.size();
    groups.retrieve(All());
    EXPECT_EQ(manager.asked.size(), asked);
}

TEST_F(ActivobGroupsTest, AFailedRequestLeavesTheGroupAbsentUntilTheNextFetch)
{
    groups.retrieve(All());
    AskedGroupManager::fail(manager.live(kEntryGroup), u"no such group");
    EXPECT_EQ(events.log, std::vector<std::string>{"failed entry"});
    EXPECT_FALSE(groups.held(ActivobGroupRole::Entry));
    EXPECT_FALSE(groups.pending(ActivobGroupRole::Entry));
    // A failure clears the id along with the pending state, which is what lets the next retrieve()
    // ask again.
    EXPECT_EQ(groups.requestedFor(ActivobGroupRole::Entry), 0u);
    groups.retrieve(All());
    EXPECT_NE(manager.live(kEntryGroup), nullptr);

    // The owner stays remembered while one of the owner's groups is still asked for.
    AskedGroupManager::fail(manager.live(0, Named("Buddy", kOwner)), u"down");
    EXPECT_EQ(groups.rememberedOwner(), kOwner);
    AskedGroupManager::fail(manager.live(0, Named("Ignore", kOwner)), u"down");
    // With the second failure neither of the owner's groups is held or asked for, so the owner is
    // forgotten.
    EXPECT_EQ(groups.rememberedOwner(), 0u);
}

TEST_F(ActivobGroupsTest, AnAnswerToACancelledRequestIsIgnored)
{
    groups.retrieve(All());
    // Kept from before the change, so that this very request can still be answered after its
    // cancellation.
    AskedGroupManager::Asked* old = manager.live(kManipulateGroup);
    ActivobGroupWants w = All();
    w.manipulateGroupId = kManipulateGroup + 1;
    // False although a request was cancelled: the return value does not report every change. In
    // these tests it is true only when the owner has changed.
    EXPECT_FALSE(groups.releaseChanged(w));
    EXPECT_TRUE(old->cancelled);
    // The late answer must neither attach the zone to the stale group nor raise an event, or the
    // zone would hold a group whose id it no longer wants.
    AskedGroupManager::complete(old, &stale);
    EXPECT_FALSE(groups.held(ActivobGroupRole::Manipulate));
    EXPECT_EQ(stale.user, nullptr);
    EXPECT_TRUE(events.log.empty());
    // releaseChanged() only lets go. It takes a retrieve() afterwards to ask for the new id.
    groups.retrieve(w);
    EXPECT_NE(manager.live(kManipulateGroup + 1), nullptr);
}

TEST_F(ActivobGroupsTest, ChangedIdsAndANewOwnerLetTheirGroupsGo)
{
    groups.retrieve(All());
    AskedGroupManager::complete(manager.live(0, Named("Buddy", kOwner)), &buddies);
    AskedGroupManager::complete(manager.live(0, Named("Ignore", kOwner)), &ignores);
    AskedGroupManager::complete(manager.live(kEntryGroup), &entry);
    AskedGroupManager::complete(manager.live(kManipulateGroup), &manipulate);
    AskedGroupManager::complete(manager.live(kClubGroup), &club);

    // Nothing changed: everything is kept.
    EXPECT_FALSE(groups.releaseChanged(All()));
    // A set user is the sign that the zone still holds a group, a null user that it has let go.
    for (FakeGroup* g : {&buddies, &ignores, &entry, &manipulate, &club})
        EXPECT_NE(g->user, nullptr);

    // The type is no longer "Group": the entry group goes.
    ActivobGroupWants w = All();
    // The entry group's id is unchanged, so the permission type alone is enough to drop the group.
    w.permissionType = ActivobBuddies;
    EXPECT_FALSE(groups.releaseChanged(w));
    EXPECT_EQ(entry.user, nullptr);
    EXPECT_FALSE(groups.held(ActivobGroupRole::Entry));

    // A new owner: the owner's groups and the club members group go.
    w.owner = kOwner + 1;
    EXPECT_TRUE(groups.releaseChanged(w));
    EXPECT_EQ(buddies.user, nullptr);
    EXPECT_EQ(ignores.user, nullptr);
    EXPECT_EQ(club.user, nullptr);
    // The manipulate group hangs on its own id and not on the owner, so it survives the change.
    EXPECT_NE(manipulate.user, nullptr);
    // The old owner is forgotten at release, and the new one's groups are asked for only by the
    // following retrieve().
    EXPECT_EQ(groups.rememberedOwner(), 0u);
    groups.retrieve(w);
    EXPECT_NE(manager.live(0, Named("Buddy", kOwner + 1)), nullptr);

    // Without a host link the owner's groups are not judged.
    ActivobGroupWants off = w;
    // The owner differs again, kOwner + 2 against the requested kOwner + 1, yet with the host away
    // this must not cancel the pending requests.
    off.hostConnected = false;
    off.owner = kOwner + 2;
    EXPECT_FALSE(groups.releaseChanged(off));
    EXPECT_TRUE(groups.pending(ActivobGroupRole::Buddies));
}

TEST_F(ActivobGroupsTest, AStoppedGroupIsLostAndARemovedConversationIsDeleted)
{
    groups.retrieve(All());
    // retrieve() does not cover the conversation, which has to be asked for by its id.
    groups.requestById(ActivobGroupRole::Conversation, 900);
    AskedGroupManager::complete(manager.live(kManipulateGroup), &manipulate);
    AskedGroupManager::complete(manager.live(900), &conversation);
    // Drops the "retrieved" entries so that the final comparison sees only the two losses.
    events.log.clear();

    manipulate.stop();
    // The zone takes itself off the stopping group exactly once.
    EXPECT_EQ(manipulate.removals, 1);
    EXPECT_FALSE(groups.held(ActivobGroupRole::Manipulate));
    EXPECT_EQ(groups.requestedFor(ActivobGroupRole::Manipulate), 0u);

    // Removed by the service: deleted for the conversation.
    conversation.user->onGroupRemoved(&conversation, 900);
    EXPECT_FALSE(groups.held(ActivobGroupRole::Conversation));
    EXPECT_EQ(events.log, (std::vector<std::string>{"lost manipulate", "deleted conversation"}));

    // Asked for again at the next fetch.
    groups.retrieve(All());
    EXPECT_NE(manager.live(kManipulateGroup), nullptr);
}

TEST_F(ActivobGroupsTest, WithoutAManagerNothingIsAsked)
{
    // No setManager() call, so both ways of asking must return quietly. Nothing may stay pending
    // either, because a pending role is not asked for again.
    ActivobGroups none(&events, &fidAnchor);
    none.retrieve(All());
    none.requestById(ActivobGroupRole::Conversation, 900);
    EXPECT_FALSE(none.pending(ActivobGroupRole::Buddies));
    EXPECT_FALSE(none.pending(ActivobGroupRole::Conversation));
    EXPECT_TRUE(manager.asked.empty());
}

// A completion without a group counts as a failure, not as a request still pending.
TEST_F(ActivobGroupsTest, ACompletionWithoutAGroupIsAFailure)
{
    groups.retrieve(All());
    AskedGroupManager::complete(manager.live(kClubGroup), nullptr);
    EXPECT_EQ(events.log, std::vector<std::string>{"failed club"});
    EXPECT_FALSE(groups.pending(ActivobGroupRole::ClubMembers));
    EXPECT_FALSE(groups.held(ActivobGroupRole::ClubMembers));
    // Had the role stayed pending, this call would skip it and the club group would never arrive.
    groups.retrieve(All());
    EXPECT_NE(manager.live(kClubGroup), nullptr);
}
