// Entry decisions of an activity zone: the permission rules per type, the quick check, the entry
// privilege property, the source of truth's decisions (capacity, grace period, areas, event
// controller) and the decisions carried between two copies.
#include "Activity/ActivobEntryDecisions.h"

#include "ActivobTextRows.h"
#include "TestLogCapture.h"
#include "TwoCopyHost.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// The zone's texts as the English table words them.
[[maybe_unused]] const ::testing::Environment* const sActivobRows = AddActivobTextRows();

// The avatar ids are all different, and each avatar has one role, so every table column below
// tests one rule. kStranger is in no group, and kStranger + 1 and kStranger + 9 serve later as
// fresh avatars that are in none either.
constexpr u64 kZone = 5000001;
constexpr u64 kOwner = 7000001;
constexpr u64 kBuddy = 7000002;
constexpr u64 kIgnored = 7000003;
constexpr u64 kMember = 7000004;
constexpr u64 kStranger = 7000005;
constexpr u64 kAdmin = 999999;  // the highest administrator doid
// Bit 1 by itself gives no entry through mayEnter. It counts when the moderator flag goes with it,
// or when the privileges arrive through privilegesKnown.
constexpr u64 kModeratorBits = 1ull << 1;
// Bit 47 passes both the permission type and the capacity count.
constexpr u64 kPrivilegedBits = 1ull << 47;

// Group membership the tests can edit between calls. A role without a key in the map is a group
// that is not held, which differs from a role whose set is empty: held() says false for the first
// and true for the second.
struct Groups final : PixActivobGroupMembership
{
    bool held(ActivobGroupRole role) override { return members.count(role) != 0; }
    bool contains(ActivobGroupRole role, u64 doid) override
    {
        // Looked up with find because operator[] would insert an empty set, and held() would then
        // report a group the test had left out.
        auto it = members.find(role);
        return it != members.end() && it->second.count(doid) != 0;
    }
    std::map<ActivobGroupRole, std::set<u64>> members;
};

// Records what a zone sends out instead of acting on it. Each decision is kept twice, decoded in
// danims and as raw bytes in wire, so that a test can check its fields or pass the same bytes on
// to another copy.
struct Outlet final : PixActivobEntryOutlet
{
    void sendDanim(const u8* bytes, unsigned length) override
    {
        ActivobRootDanim d{};
        unsigned used = 0;
        // A host with a code base puts it ahead of the selector byte.
        ASSERT_GT(length, skip);
        // The length check above keeps length - skip from wrapping round. A failed assertion
        // returns from here before either push, so danims and wire stay in step with each other.
        ASSERT_EQ(ActivobRootDanimDemarshal(bytes + skip, length - skip, &d, &used), Ok);
        danims.push_back(d);
        wire.emplace_back(bytes, bytes + length);
    }
    void notifyOwnerRejected(u64 doid) override { ownerNotices.push_back(doid); }
    void teleportPilot(const Triple& position, double heading) override { teleports.push_back({position, heading}); }
    void ejectPilot(const Triple& position, double heading, const std::u16string& text) override
    {
        // The position and the text go into two vectors, and the same index in both belongs to one
        // ejection.
        ejections.push_back({position, heading});
        ejectTexts.push_back(text);
    }
    void sendSystemMessage(u64 doid, const std::u16string& text, ActivobMessageType type) override
    {
        messages.push_back({doid, text, type});
    }

    struct Move
    {
        Triple position;
        double heading;
    };
    struct Message
    {
        u64 doid;
        std::u16string text;
        ActivobMessageType type;
    };
    // Number of bytes ahead of the selector byte: 0 while the zone has no code base, 1 once
    // setCodeBase has been called, as the two-copy fixture does with 133.
    unsigned skip = 0;
    std::vector<ActivobRootDanim> danims;
    std::vector<std::vector<u8>> wire;
    std::vector<u64> ownerNotices;
    std::vector<Move> teleports;
    std::vector<Move> ejections;
    std::vector<std::u16string> ejectTexts;
    std::vector<Message> messages;
};

// An event controller that answers nothing by itself. It stores each lookup with the object to
// call back, and the test gives the answer later, which lets it change the zone or the clock
// between question and answer.
struct Controller final : PixActivobEventParticipantController
{
    bool controlsZone(u64 zone) override
    {
        lastZone = zone;
        return controls;
    }
    void lookUpParticipant(u64 zone, u64 doid, PixActivobParticipantLookupUser* user, bool teleport) override
    {
        lookups.push_back({zone, doid, user, teleport});
    }
    bool isRegistered(u64, u64) override { return false; }
    bool mayStay(u64, u64) override { return true; }
    void participantLeft(u64, u64) override {}

    struct Lookup
    {
        u64 zone;
        u64 doid;
        PixActivobParticipantLookupUser* user;
        bool teleport;
    };
    // While false, the zone's own capacity check still applies to event zones. True hands the
    // decision to the controller alone.
    bool controls = false;
    u64 lastZone = 0;
    std::vector<Lookup> lookups;
};

class EntryFixture : public ::testing::Test
{
protected:
    EntryFixture() : zone(kZone, &clock, &groups, &outlet)
    {
        zone.setOwnerDoid(kOwner);
        groups.members[ActivobGroupRole::Buddies] = {kBuddy};
        groups.members[ActivobGroupRole::Ignores] = {kIgnored};
        groups.members[ActivobGroupRole::Entry] = {kMember};
        // Without this, answers would depend on the grace period instead of the permission type.
        zone.setEntryAreasReady(true);
        // Areas 0 to 3 have a trigger. Any other number, such as 7, stands for an area without
        // one.
        for (u32 a = 0; a < 4; ++a)
            zone.setAreaRegistered(a, true);
    }

    // The one decision sent since the last call: 'A' admit, 'R' reject, '-' none.
    char decision()
    {
        if (outlet.danims.empty())
            return '-';
        // Code 17 is an admission and 16 a rejection. Just the last message is judged, but all are
        // dropped below, so a test that needs the area or the reason must read danims before it
        // calls this.
        const char d = outlet.danims.back().code == 17 ? 'A' : outlet.danims.back().code == 16 ? 'R' : '?';
        // Clearing lets the next call report on the next request alone. The raw copies in wire are
        // kept.
        outlet.danims.clear();
        return d;
    }

    // The zone is declared last because it holds pointers to the three members before it. Members
    // are destroyed in reverse order, so the zone goes first.
    VirtualClock clock;
    Groups groups;
    Outlet outlet;
    ActivobEntryDecisions zone;
};

TEST_F(EntryFixture, MayEnterFollowsThePermissionTypeForEveryKindOfAvatar)
{
    // Columns: owner, buddy, ignored, entry member, stranger, administrator.
    struct Row
    {
        u32 type;
        const char* expected;
    };
    // One letter per column, and anything but 'Y' means refused, so '.' and '-' count the same.
    // "YY.YYY" refuses index 2 alone, the ignored avatar. ActivobNoOne refuses even the owner.
    // ActivobUserSettableCutoff passes all six here, although handleEntryRequest refuses the owner
    // and a stranger in such a zone.
    const Row rows[] = {
        {ActivobOperatorOnly, "Y...-Y"},  {ActivobBuddies, "YY..-Y"}, {ActivobAnyoneButIgnores, "YY.YYY"},
        {ActivobGroup, "Y..Y-Y"},         {ActivobUserSettableCutoff, "YYYYYY"},
        {ActivobNoOne, "-....Y"},         {ActivobEvent, "YYYYYY"},   {ActivobEveryone, "YYYYYY"},
    };
    const u64 who[] = {kOwner, kBuddy, kIgnored, kMember, kStranger, kAdmin};
    for (const Row& row : rows) {
        zone.setPermissionType(row.type);
        for (int i = 0; i < 6; ++i) {
            const bool expected = row.expected[i] == 'Y';
            EXPECT_EQ(zone.mayEnter(nullptr, who[i], false, false), expected) << "type " << row.type << " column " << i;
            // A moderator and an avatar with privilege bit 0 or 47 enter whatever the type.
            EXPECT_TRUE(zone.mayEnter(nullptr, who[i], true, false));
            // Privileges are passed by pointer, and null means that they are not known. The calls
            // above with nullptr therefore test the type rule alone.
            const u64 privileged = kPrivilegedBits;
            EXPECT_TRUE(zone.mayEnter(&privileged, who[i], false, false));
            const u64 plain = kModeratorBits;  // bit 1 makes a moderator only through the flag
            EXPECT_EQ(zone.mayEnter(&plain, who[i], false, false), expected);
        }
    }
}

TEST_F(EntryFixture, MissingGroupsAdmitNobodyByBuddiesOrGroupAndEveryoneButIgnores)
{
    // This removes the keys and not just the ids, so held() is false for every role. Buddies and
    // Group then have nobody to admit, while AnyoneButIgnores has nobody to refuse.
    groups.members.clear();
    zone.setPermissionType(ActivobBuddies);
    EXPECT_FALSE(zone.mayEnter(nullptr, kBuddy, false, false));
    zone.setPermissionType(ActivobGroup);
    EXPECT_FALSE(zone.mayEnter(nullptr, kMember, false, false));
    zone.setPermissionType(ActivobAnyoneButIgnores);
    EXPECT_TRUE(zone.mayEnter(nullptr, kIgnored, false, false));
    // With no real owner the ignore group is not consulted.
    groups.members[ActivobGroupRole::Ignores] = {kIgnored};
    // An owner doid of 1 does not count as a real owner. The ignore group is held again and
    // contains kIgnored, who would be refused if the owner were still kOwner.
    zone.setOwnerDoid(1);
    EXPECT_TRUE(zone.mayEnter(nullptr, kIgnored, false, false));
}

TEST_F(EntryFixture, CanEnterIsTheQuickCheck)
{
    // Columns: owner, buddy, ignored, entry member, stranger, administrator.
    struct Row
    {
        u32 type;
        const char* expected;
    };
    // Differs from the mayEnter table in several places: an entry member passes under
    // OperatorOnly, Buddies and NoOne, and the owner passes under NoOne. The cut-off type gives
    // "Y..Y-Y" here instead of all yes. Code that swaps one check for the other changes who gets
    // in.
    const Row rows[] = {
        {ActivobOperatorOnly, "Y..Y-Y"}, {ActivobBuddies, "YY.Y-Y"}, {ActivobAnyoneButIgnores, "YY.YYY"},
        {ActivobGroup, "Y..Y-Y"},        {ActivobUserSettableCutoff, "Y..Y-Y"},
        {ActivobNoOne, "Y..Y-Y"},        {ActivobEvent, "YYYYYY"},   {ActivobEveryone, "YYYYYY"},
    };
    const u64 who[] = {kOwner, kBuddy, kIgnored, kMember, kStranger, kAdmin};
    for (const Row& row : rows) {
        zone.setPermissionType(row.type);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(zone.canEnter(who[i]), row.expected[i] == 'Y') << "type " << row.type << " column " << i;
    }
    // Capturing starts after the loop, because the loop has already put refused avatars through
    // the cut-off type and their log lines would upset the count of one.
    TestLogCapture log(u"Activity");
    zone.setPermissionType(ActivobUserSettableCutoff);
    EXPECT_FALSE(zone.canEnter(kStranger));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].message, u"CanEnter (avoid 7000005) got unknown permission type 4");
}

TEST_F(EntryFixture, TheEntryPrivilegePropertyGatesParticipantsByOneBit)
{
    // The type admits everyone, so a refusal below can come from the privilege property alone.
    zone.setPermissionType(ActivobEveryone);
    const u64 newbie = 1ull << 14;
    const u64 veteran = 0;
    struct Row
    {
        // The four values are: privilege set, its bit number, value set, and the value the bit
        // must have. {true, 14, true, 1} asks for bit 14 to be 1, which 1 << 14 meets and 0 does
        // not.
        ActivobEntryPrivilegeProperty property;
        u64 privileges;
        bool expected;
        // Null means that the row must log nothing at all.
        const char16_t* log;
    };
    // The last two rows guard against a bit number that wraps round at 64. With 64 taken as bit 0,
    // the veteran's 0 would match the wanted 0 and be admitted. With 200 taken as bit 8, the mask
    // would match the wanted 1. That mask leaves out bits 0 and 47, so that an override for
    // privileged avatars cannot affect the result.
    const Row rows[] = {
        {{true, 14, true, 1}, newbie, true, nullptr},
        {{true, 14, true, 1}, veteran, false, nullptr},
        {{true, 20, true, 0}, veteran, true, nullptr},
        {{true, 14, false, 0}, newbie, false,
         u"tag=09919992 Zone Error: value EntryPrivilege set without EntryPrivilegeValue also being set.\n"},
        {{true, 14, true, 2}, newbie, false,
         u"tag=d0c0dd9d Zone Error: value EntryPrivilegeValue set to 2, which is an invalid value (should be 1 or 0)\n"},
        {{true, 64, true, 0}, veteran, false,
         u"Zone Error: value EntryPrivilege set to 64, which names no privilege bit (should be 0 to 63)\n"},
        {{true, 200, true, 1}, ~0ull ^ 1ull ^ (1ull << 47), false,
         u"Zone Error: value EntryPrivilege set to 200, which names no privilege bit (should be 0 to 63)\n"},
    };
    for (const Row& row : rows) {
        // Created anew for each row, so that the count below covers this row's three calls and
        // nothing earlier.
        TestLogCapture log(u"Activity");
        zone.setEntryPrivilege(row.property);
        EXPECT_EQ(zone.mayEnter(&row.privileges, kStranger, false, true), row.expected) << row.property.privilege;
        // The check runs only for a known participant and only when asked for.
        EXPECT_TRUE(zone.mayEnter(nullptr, kStranger, false, true));
        EXPECT_TRUE(zone.mayEnter(&row.privileges, kStranger, false, false));
        if (row.log) {
            // One line for three calls also shows that the two calls which skip the check do not
            // report the faulty property.
            ASSERT_EQ(log.lines.size(), 1u);
            EXPECT_EQ(log.lines[0].message, row.log);
        } else {
            EXPECT_TRUE(log.lines.empty());
        }
    }
    // Refusals in the rows above were silent, including the one for a missing bit 14. A message to
    // the avatar comes in the opposite case below, where bit 14 is set and the zone wants it
    // clear.
    EXPECT_TRUE(outlet.messages.empty());
    // A former newbie at a newbie-only zone is told why.
    zone.setEntryPrivilege({true, 14, true, 0});
    EXPECT_FALSE(zone.mayEnter(&newbie, kStranger, false, true));
    ASSERT_EQ(outlet.messages.size(), 1u);
    EXPECT_EQ(outlet.messages[0].doid, kStranger);
    EXPECT_EQ(outlet.messages[0].text, u"FunZone System Message: You are no longer a newbie, but this is a newbie-only "
                                       u"FunZone, so you are not allowed in.");
    EXPECT_EQ(outlet.messages[0].type, ActivobMessageType::InformationWithAcknowledgement);
    // As its row words it.
    ActivobRewording newbieOnly(ActivobText::NoLongerNewbie, u"Table: newbies only.");
    EXPECT_FALSE(zone.mayEnter(&newbie, kStranger, false, true));
    ASSERT_EQ(outlet.messages.size(), 2u);
    EXPECT_EQ(outlet.messages[1].text, u"Table: newbies only.");
}

TEST_F(EntryFixture, SelfHandledTypesDecideAndNotifyTheOwnerOfPermissionRejections)
{
    zone.setPermissionType(ActivobBuddies);
    // The arguments are the avatar, the area, the moderator flag, the teleport flag and the
    // privileges. Area 1 and the teleport flag must come back unchanged in the admission.
    zone.handleEntryRequest(kBuddy, 1, false, true, 0);
    ASSERT_EQ(outlet.danims.size(), 1u);
    EXPECT_EQ(outlet.danims[0].admit.participant, kBuddy);
    EXPECT_EQ(outlet.danims[0].admit.area, 1u);
    EXPECT_EQ(outlet.danims[0].admit.teleport, 1u);
    // Read after the fields above, because this call empties danims.
    EXPECT_EQ(decision(), 'A');
    EXPECT_TRUE(zone.isAllowedIn(kBuddy));
    zone.handleEntryRequest(kStranger, 0, false, true, 0);
    EXPECT_EQ(decision(), 'R');
    // One entry, though two requests were answered: the owner hears of the rejection and not of
    // the buddy's admission.
    EXPECT_EQ(outlet.ownerNotices, std::vector<u64>{kStranger});
    // A moderator enters a zone where nobody may.
    zone.setPermissionType(ActivobNoOne);
    zone.handleEntryRequest(kStranger, 0, true, true, kModeratorBits);
    EXPECT_EQ(decision(), 'A');
    // The owner has no exception under ActivobNoOne, which matches the mayEnter table.
    zone.handleEntryRequest(kOwner, 0, false, true, 0);
    EXPECT_EQ(decision(), 'R');
    // An admitted avatar stays allowed in for a minute whatever the rule says now.
    zone.handleEntryRequest(kBuddy, 0, false, true, 0);
    EXPECT_EQ(decision(), 'A');
    // Everything so far happened at time zero, so this lands exactly on the minute. The allowance
    // has already ended at 60.0 seconds, and the current type decides again.
    clock.step(60.0);
    EXPECT_FALSE(zone.isAllowedIn(kBuddy));
    zone.handleEntryRequest(kBuddy, 0, false, true, 0);
    EXPECT_EQ(decision(), 'R');
}

TEST_F(EntryFixture, AFullZoneRejectsForCapacityWithoutTellingTheOwner)
{
    zone.setPermissionType(ActivobEveryone);
    // The lower limit of the two is 3, so the three avatars below fill the zone while its own
    // capacity of 10 is far off.
    zone.setUserCapacity(3);
    zone.setZoneCapacity(10);
    for (u64 d : {8000001ull, 8000002ull, 8000003ull}) {
        zone.handleEntryRequest(d, 0, false, true, 0);
        EXPECT_EQ(decision(), 'A');
    }
    TestLogCapture log(u"Activity");
    zone.handleEntryRequest(kStranger, 0, false, true, 0);
    ASSERT_EQ(outlet.danims.size(), 1u);
    EXPECT_EQ(outlet.danims[0].code, 16u);
    // Reason 1 stands for capacity. It selects the text about too many people, whatever the
    // permission type.
    EXPECT_EQ(outlet.danims[0].reject.reason, 1u);
    EXPECT_EQ(decision(), 'R');
    EXPECT_TRUE(outlet.ownerNotices.empty());
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0].message, u"ActivobRoot[5000001]::handleEntryRequest - Too many people in zone, rejecting 7000005.\n");
    // The check refuses once the current count reaches the maximum: 3 of 3 is full. Max is the
    // smaller of the zone and user limits.
    EXPECT_EQ(log.lines[1].message, u"Current: 3, Zone: 10, User: 3, Max: 3\n");
    // The owner and a privileged avatar pass the count.
    zone.handleEntryRequest(kOwner, 0, false, true, 0);
    EXPECT_EQ(decision(), 'A');
    zone.handleEntryRequest(kMember, 0, false, true, kPrivilegedBits);
    EXPECT_EQ(decision(), 'A');
    // The smaller of the two capacities counts.
    zone.setUserCapacity(100);
    zone.setZoneCapacity(5);
    // The zone now holds the first three, the owner and kMember, which makes 5 of 5. With a limit
    // of 5, this refusal shows that those who passed the count are still included in it.
    zone.handleEntryRequest(kStranger, 0, false, true, 0);
    EXPECT_EQ(decision(), 'R');
}

TEST_F(EntryFixture, BeforeItsAreasAreReadyTheZoneAdmitsOnlyDuringTheGracePeriod)
{
    zone.setEntryAreasReady(false);
    zone.setPermissionType(ActivobNoOne);
    // The type admits nobody, so an admission before the areas are ready can come from the grace
    // period alone.
    zone.startGracePeriod();
    clock.step(19.9);
    zone.handleEntryRequest(kStranger, 0, false, true, 0);
    EXPECT_EQ(decision(), 'A');
    // Brings the total to 20.0 seconds, at which the grace period is already over.
    clock.step(0.1);
    // A different avatar is needed here, because kStranger was admitted a moment ago and would
    // still count as allowed in.
    zone.handleEntryRequest(kStranger + 1, 0, false, true, 0);
    EXPECT_EQ(decision(), 'R');
    // Once ready, a request naming an area without a trigger gets no answer.
    zone.setEntryAreasReady(true);
    zone.setAreaRegistered(2, false);
    zone.setPermissionType(ActivobEveryone);
    zone.handleEntryRequest(kStranger, 2, false, true, 0);
    // Neither the administrator's standing nor kStranger's recent admission gets an answer, so the
    // trigger check comes ahead of both. The single check below covers all three requests.
    zone.handleEntryRequest(kAdmin, 2, false, true, 0);
    zone.handleEntryRequest(kAdmin, 7, false, true, 0);
    EXPECT_EQ(decision(), '-');
}

TEST_F(EntryFixture, EventZonesAskTheControllerAndRefuseWithoutIt)
{
    Controller controller;
    zone.setPermissionType(ActivobEvent);
    // Without a controller the type cannot be decided: a refusal, not silence.
    zone.handleEntryRequest(kStranger, 0, false, true, 0);
    // This refusal also reaches the owner, which is why kStranger heads the list of notices
    // checked further down.
    EXPECT_EQ(decision(), 'R');

    zone.setEventController(&controller);
    zone.handleEntryRequest(kStranger, 3, false, true, 0);
    // Silence here means that the request is pending, not that it was dropped. The answer is sent
    // when the controller calls back.
    EXPECT_EQ(decision(), '-');
    ASSERT_EQ(controller.lookups.size(), 1u);
    EXPECT_EQ(controller.lookups[0].zone, kZone);
    EXPECT_EQ(controller.lookups[0].doid, kStranger);
    EXPECT_TRUE(controller.lookups[0].teleport);
    // Handed to the controller, the avatar counts as allowed in until it answers.
    clock.step(3600.0);
    EXPECT_TRUE(zone.isAllowedIn(kStranger));
    controller.lookups[0].user->onParticipantEntryLookupResult(kStranger, true, true);
    ASSERT_EQ(outlet.danims.size(), 1u);
    // The callback carries no area, so the zone must have remembered area 3 from the request.
    EXPECT_EQ(outlet.danims[0].admit.area, 3u);
    EXPECT_EQ(decision(), 'A');

    zone.handleEntryRequest(kBuddy, 1, false, true, 0);
    controller.lookups.back().user->onParticipantEntryLookupResult(kBuddy, false, true);
    EXPECT_EQ(decision(), 'R');
    // A refusal ends the allowance that the pending lookup had given.
    EXPECT_FALSE(zone.isAllowedIn(kBuddy));
    zone.handleEntryRequest(kMember, 1, false, true, 0);
    // A lookup that fails is treated like a refusal: the avatar gets an answer and the owner is
    // told.
    controller.lookups.back().user->onParticipantEntryLookupFailure(kMember);
    EXPECT_EQ(decision(), 'R');
    EXPECT_EQ(outlet.ownerNotices, (std::vector<u64>{kStranger, kBuddy, kMember}));
    // An answer for an area whose trigger went away is dropped.
    zone.handleEntryRequest(kIgnored, 1, false, true, 0);
    zone.setAreaRegistered(1, false);
    controller.lookups.back().user->onParticipantEntryLookupResult(kIgnored, true, true);
    EXPECT_EQ(decision(), '-');

    // A full zone rejects for capacity unless the controller says it controls the zone, which
    // then decides alone.
    zone.setUserCapacity(1);
    // Taken before the capacity refusal. The later check for asked + 1 then proves that the
    // refused request did not reach the controller and the second one did.
    const size_t asked = controller.lookups.size();
    zone.handleEntryRequest(kStranger + 9, 0, false, true, 0);
    ASSERT_EQ(outlet.danims.size(), 1u);
    EXPECT_EQ(outlet.danims[0].reject.reason, 1u);
    EXPECT_EQ(decision(), 'R');
    controller.controls = true;
    zone.handleEntryRequest(kStranger + 9, 0, false, true, 0);
    EXPECT_EQ(decision(), '-');
    EXPECT_EQ(controller.lookups.size(), asked + 1);
    EXPECT_EQ(controller.lastZone, kZone);
}

TEST_F(EntryFixture, ACutOffZoneAnswersEveryRequestItCannotAdmit)
{
    Controller controller;
    zone.setEventController(&controller);
    zone.setPermissionType(ActivobUserSettableCutoff);
    struct Row
    {
        u64 doid;
        bool moderator;
        char expected;
    };
    // The third row asks for the avatar that the second row admitted as a moderator, with no time
    // passed, and is refused. In a cut-off zone an earlier admission does not carry over, unlike
    // under ActivobNoOne, where the buddy admitted earlier could return for a minute.
    const Row rows[] = {{kAdmin, false, 'A'}, {kStranger, true, 'A'}, {kStranger, false, 'R'}, {kOwner, false, 'R'}};
    for (const Row& row : rows) {
        zone.handleEntryRequest(row.doid, 0, row.moderator, true, row.moderator ? kModeratorBits : 0);
        EXPECT_EQ(decision(), row.expected) << row.doid;
    }
    // A controller is set, yet it is not asked, because this type is decided by the zone itself.
    EXPECT_TRUE(controller.lookups.empty());
}

TEST(ActivobRejectionTextTest, EachTypeHasItsTextAndCapacityItsOwn)
{
    const std::u16string permission =
        u"System Message: You are not allowed in because you do not have the operator's permission.";
    // Indexed by permission type. Entry 6, the event type, is empty on purpose, since a rejection
    // without text is not shown to the pilot. Entry 8 lies past the last type and falls back to
    // the unknown reason.
    const std::u16string expected[] = {
        u"System Message: You are not allowed in because you are not the operator of this zone.",
        permission,
        permission,
        permission,
        u"System Message: You are not allowed in for an unknown reason.",
        u"System Message: You are not allowed in because no one is allowed in at this time.",
        u"",
        u"System Message: You are not allowed in because the zone is full.",
        u"System Message: You are not allowed in for an unknown reason.",
    };
    for (u32 type = 0; type < 9; ++type) {
        EXPECT_EQ(ActivobRejectionText(type, 0, u"Lagoon"), expected[type]) << type;
        // The reason is looked at before the type, so even the event type has a text when the zone
        // is full.
        EXPECT_EQ(ActivobRejectionText(type, 1, u"Lagoon"), u"System Message: Sorry, there are too many people in here.");
    }
    // The texts are the registered ones as their rows word them, the zone's name an argument.
    {
        // The row's %s is filled with the argument named by the key. The zone name used below
        // contains %, $zoneName and %s itself, to show that an inserted name is not expanded a
        // second time.
        ActivobRewording full(ActivobText::ZoneFull, u"Table: %s is full.", u"key=zoneName");
        ActivobRewording crowd(ActivobText::TooManyPeople, u"Table: too many here.");
        EXPECT_EQ(ActivobRejectionText(ActivobEveryone, 0, u"50% $zoneName %s"), u"Table: 50% $zoneName %s is full.");
        EXPECT_EQ(ActivobRejectionText(ActivobEveryone, 1, u"Lagoon"), u"Table: too many here.");
    }
    // The rewordings ended with their block, so the registered wording must be back.
    EXPECT_EQ(ActivobRejectionText(ActivobEveryone, 0, u"Lagoon"), expected[ActivobEveryone]);
}

// Each text is registered when the program starts with the arguments it takes.
TEST(ActivobTextsTest, TheTextsAreRegisteredWithTheirArguments)
{
    // Arguments are listed as name=%s pairs joined by &. A text may be registered with an argument
    // that its wording does not use, as NotOperator is with zoneName, so that a reworded row can
    // still insert it.
    const struct
    {
        ActivobText text;
        const char16_t* description;
        const char16_t* arguments;
    } rows[] = {
        {ActivobText::TooManyPeople, u"System Message: Sorry, there are too many people in here.", u""},
        {ActivobText::WelcomeWithConversation,
         u"System Message: Welcome to $zoneName! Open Chat History from the Communicate menu to see nearby chat.   To "
         u"chat with everyone inside this FunZone, type in the window above.",
         u"zoneName=%s"},
        {ActivobText::NoLongerNewbie,
         u"FunZone System Message: You are no longer a newbie, but this is a newbie-only FunZone, so you are not "
         u"allowed in.",
         u"zoneName=%s"},
        {ActivobText::Welcome, u"System Message: Welcome to $zoneName!", u"zoneName=%s"},
        {ActivobText::OwnerEntered, u"System Message: $avName has entered zone $zoneName", u"avName=%s&zoneName=%s"},
        {ActivobText::OwnerRejected, u"System Message: $avName was rejected from zone $zoneName",
         u"avName=%s&zoneName=%s"},
        {ActivobText::NotOperator,
         u"System Message: You are not allowed in because you are not the operator of this zone.", u"zoneName=%s"},
        {ActivobText::NoPermission,
         u"System Message: You are not allowed in because you do not have the operator's permission.", u"zoneName=%s"},
        {ActivobText::NoOneAllowed,
         u"System Message: You are not allowed in because no one is allowed in at this time.", u"zoneName=%s"},
        {ActivobText::ZoneFull, u"System Message: You are not allowed in because the zone is full.", u"zoneName=%s"},
        {ActivobText::UnknownReason, u"System Message: You are not allowed in for an unknown reason.", u"zoneName=%s"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.text));
        _dataDrivenSprintfHandle* handle = ActivobTextHandle(row.text);
        ASSERT_NE(handle, nullptr);
        // Compares pointers: looking up the description must find the very same registration, not
        // one with equal contents.
        EXPECT_EQ(RegisteredDataDrivenText(row.description), handle);
        EXPECT_EQ(handle->sampleQuery, StringId(row.arguments));
    }
    // Count is one past the last text and must give null instead of reading beyond the table.
    EXPECT_EQ(ActivobTextHandle(ActivobText::Count), nullptr);
}

// Two copies of one zone: the clone's pilot asks, the source of truth decides, the clone acts.
class TwoCopyEntry : public ::testing::Test
{
protected:
    // One side of the pair, with its own outlet so that a test can tell who sent or did what. The
    // outlet is declared before the zone, which is given its address. Clock and groups are shared
    // by both sides.
    struct Copy
    {
        explicit Copy(VirtualClock* clock, Groups* groups) : zone(kZone, clock, groups, &outlet) {}
        Outlet outlet;
        ActivobEntryDecisions zone;
    };

    TwoCopyEntry() : sob(&clock, &groups), clone(&clock, &groups)
    {
        groups.members[ActivobGroupRole::Ignores] = {kIgnored};
        for (Copy* c : {&sob, &clone}) {
            c->zone.setOwnerDoid(kOwner);
            // The code base adds one byte, 133, in front of each message, so the outlet has to
            // skip one byte before decoding.
            c->zone.setCodeBase(133);
            c->outlet.skip = 1;
            c->zone.setPermissionType(ActivobAnyoneButIgnores);
            c->zone.setEntryAreasReady(true);
            for (u32 a = 0; a < 4; ++a) {
                c->zone.setAreaRegistered(a, true);
                // Every area gets its own numbers so that a wrong area shows up. Area 2 has its
                // entry at x = 12 with heading 92, and area 1 has its exit at x = -11 with heading
                // 269.
                c->zone.setAreaPositions(a, {{10.0 + a, 0, 5}, 90.0 + a, {-10.0 - a, 0, 5}, 270.0 - a});
            }
            // No area uses z = -40, so this value identifies an ejection.
            c->zone.setRejectPosition({0, 0, -40}, 180.0);
        }
        host.setSobReceiver([this](const TwoCopyRecord& r) {
            ActivobRootDeve deve{};
            unsigned used = 0;
            // The host hands over the selector byte, after the owner's code base.
            ASSERT_GE(r.bytes.size(), 2u);
            EXPECT_EQ(r.bytes[0], 133);
            ASSERT_EQ(ActivobRootDeveDemarshal(r.bytes.data() + 1, static_cast<unsigned>(r.bytes.size() - 1), &deve, &used), Ok);
            // The requester comes from the host and not from the message, so the zone can compare
            // who sent a request with the avatar it names.
            sob.zone.receiveDeve(r.requester, deve);
        });
        host.setClone([](s64) {},
                      [this](const TwoCopyRecord& r) {
                          ActivobRootDanim danim{};
                          unsigned used = 0;
                          ASSERT_EQ(r.bytes[0], 133);
                          ASSERT_EQ(ActivobRootDanimDemarshal(r.bytes.data() + 1, static_cast<unsigned>(r.bytes.size() - 1),
                                                              &danim, &used),
                                    Ok);
                          // The pilot is read from the fixture on delivery, so a test can change
                          // it between two requests.
                          clone.zone.receiveDanim(danim, pilot);
                      });
    }

    // Runs one full round: the request goes to the source of truth, a step delivers it, the
    // decisions it produced go to the clone, and a second step delivers those. The authenticated
    // sender is separate from the avatar packed in the bytes, so a test can make them differ.
    void ask(u64 authenticated, const u8* bytes, unsigned length)
    {
        // Length 0 is how the pack functions say that there is no request to send.
        ASSERT_GT(length, 0u);
        host.sendToSob(TwoCopyRecordKind::Deve, authenticated, 0, std::vector<u8>(bytes, bytes + length));
        host.step();
        for (const std::vector<u8>& w : sob.outlet.wire)
            host.send(TwoCopyRecordKind::Danim, 0, w);
        // Left in place, these decisions would be sent to the clone again on the next round. As
        // danims is emptied too, tests judge a round by its effects on the clone.
        sob.outlet.wire.clear();
        sob.outlet.danims.clear();
        host.step();
    }

    VirtualClock clock;
    Groups groups;
    Copy sob;
    Copy clone;
    TwoCopyHost host;
    ActivobLocalPilot pilot{kStranger, 0, false};
};

TEST_F(TwoCopyEntry, AnAdmittedPilotIsTeleportedToItsAreasEntryPoint)
{
    u8 bytes[32];
    // Makes the requester known with no privileges, so the decision falls within the same round.
    // An unknown requester would have to wait for the privilege lookup.
    sob.zone.setLocalParticipant(kStranger, 0);
    ask(kStranger, bytes, clone.zone.packEntryRequest(kStranger, 2, bytes, sizeof bytes));
    ASSERT_EQ(clone.outlet.teleports.size(), 1u);
    EXPECT_EQ(clone.outlet.teleports[0].position.x(), 12.0);
    EXPECT_EQ(clone.outlet.teleports[0].heading, 92.0);
    // Inside already: nothing more happens.
    pilot.insideZone = true;
    ask(kStranger, bytes, clone.zone.packEntryRequest(kStranger, 2, bytes, sizeof bytes));
    EXPECT_EQ(clone.outlet.teleports.size(), 1u);
    // Exit takes the pilot to the area's exit point.
    ask(kStranger, bytes, clone.zone.packExitRequest(kStranger, 1, bytes, sizeof bytes));
    ASSERT_EQ(clone.outlet.teleports.size(), 2u);
    EXPECT_EQ(clone.outlet.teleports[1].position.x(), -11.0);
    EXPECT_EQ(clone.outlet.teleports[1].heading, 269.0);
}

TEST_F(TwoCopyEntry, RequestsMadeForSomeoneElseAreIgnored)
{
    u8 bytes[32];
    sob.zone.setLocalParticipant(kStranger, 0);
    // The sender is kIgnored, but the packed avatar is kStranger, whom this zone would admit.
    // Nothing but the mismatch can explain the silence.
    ask(kIgnored, bytes, clone.zone.packEntryRequest(kStranger, 0, bytes, sizeof bytes));
    ask(kIgnored, bytes, clone.zone.packExitRequest(kStranger, 0, bytes, sizeof bytes));
    EXPECT_TRUE(clone.outlet.teleports.empty());
    EXPECT_FALSE(sob.zone.isAllowedIn(kStranger));
    // No pilot, no request.
    EXPECT_EQ(clone.zone.packEntryRequest(0, 0, bytes, sizeof bytes), 0u);
    EXPECT_EQ(clone.zone.packSummonRequest(kStranger, 0, bytes, sizeof bytes), 0u);
}

TEST_F(TwoCopyEntry, ARejectedPilotInsideIsEjectedWithTheTextOutsideItIsTold)
{
    u8 bytes[32];
    pilot = {kIgnored, 0, true};
    sob.zone.setLocalParticipant(kIgnored, 0);
    ask(kIgnored, bytes, clone.zone.packEntryRequest(kIgnored, 0, bytes, sizeof bytes));
    ASSERT_EQ(clone.outlet.ejections.size(), 1u);
    EXPECT_EQ(clone.outlet.ejections[0].position.z(), -40.0);
    EXPECT_EQ(clone.outlet.ejections[0].heading, 180.0);
    EXPECT_EQ(clone.outlet.ejectTexts[0],
              u"System Message: You are not allowed in because you do not have the operator's permission.");
    // The owner is notified on the side that decides, not on the clone.
    EXPECT_EQ(sob.outlet.ownerNotices, std::vector<u64>{kIgnored});
    pilot.insideZone = false;
    ask(kIgnored, bytes, clone.zone.packEntryRequest(kIgnored, 0, bytes, sizeof bytes));
    // The same refusal becomes a message for a pilot outside, and the ejection count stays at one.
    ASSERT_EQ(clone.outlet.messages.size(), 1u);
    EXPECT_EQ(clone.outlet.messages[0].type, ActivobMessageType::Information);
    EXPECT_EQ(clone.outlet.ejections.size(), 1u);
}

TEST_F(TwoCopyEntry, AnEventZonesRefusalCarriesNoTextButAFullZonesDoes)
{
    Controller controller;
    sob.zone.setEventController(&controller);
    for (Copy* c : {&sob, &clone})
        c->zone.setPermissionType(ActivobEvent);
    // Does the second half of ask on its own, because here the controller's answer comes after the
    // round has ended.
    const auto deliver = [this] {
        for (const std::vector<u8>& w : sob.outlet.wire)
            host.send(TwoCopyRecordKind::Danim, 0, w);
        sob.outlet.wire.clear();
        sob.outlet.danims.clear();
        host.step();
    };
    u8 bytes[32];
    pilot = {kStranger, 0, true};
    sob.zone.setLocalParticipant(kStranger, 0);
    ask(kStranger, bytes, clone.zone.packEntryRequest(kStranger, 0, bytes, sizeof bytes));
    ASSERT_EQ(controller.lookups.size(), 1u);
    {
        TestLogCapture log(u"Activity");
        controller.lookups[0].user->onParticipantEntryLookupResult(kStranger, false, true);
        deliver();
        // The rejection does reach the clone, but the event type has no text for it, so it is
        // logged and leads to neither an ejection nor a message.
        EXPECT_TRUE(log.has(u"rejectParticipant string is NULL ignoring.\n"));
    }
    EXPECT_TRUE(clone.outlet.ejections.empty());
    EXPECT_TRUE(clone.outlet.messages.empty());

    // Another avatar let in fills a zone for one; the pilot is then turned away for the crowd.
    sob.zone.handleEntryRequest(kBuddy, 0, false, true, 0);
    controller.lookups.back().user->onParticipantEntryLookupResult(kBuddy, true, true);
    // The buddy's admission is thrown away so that the clone, whose pilot is kStranger, does not
    // receive it in the next round.
    sob.outlet.wire.clear();
    sob.outlet.danims.clear();
    // Set after the buddy is in, so the count is 1 of 1 when the pilot asks. The controller does
    // not claim the zone, so capacity decides before any lookup.
    sob.zone.setUserCapacity(1);
    ask(kStranger, bytes, clone.zone.packEntryRequest(kStranger, 0, bytes, sizeof bytes));
    ASSERT_EQ(clone.outlet.ejections.size(), 1u);
    EXPECT_EQ(clone.outlet.ejections[0].position.z(), -40.0);
    EXPECT_EQ(clone.outlet.ejectTexts[0], u"System Message: Sorry, there are too many people in here.");
}

TEST_F(TwoCopyEntry, UnknownRequestersWaitForThePrivilegeServiceAndAFailureDropsTheRequest)
{
    std::vector<u64> asked;
    sob.zone.setPrivilegeLookup([&](u64 doid) { asked.push_back(doid); });
    u8 bytes[32];
    ask(kStranger, bytes, clone.zone.packEntryRequest(kStranger, 0, bytes, sizeof bytes));
    // kStranger was not made a local participant here, so the zone has to ask for the privileges
    // first and sends no decision yet.
    EXPECT_EQ(asked, std::vector<u64>{kStranger});
    EXPECT_TRUE(clone.outlet.teleports.empty());
    sob.zone.privilegesFailed(kStranger);
    // The failure already removed the waiting request, so privileges that arrive late have nothing
    // left to answer.
    sob.zone.privilegesKnown(kStranger, 0);
    EXPECT_TRUE(sob.outlet.danims.empty());

    ask(kStranger, bytes, clone.zone.packEntryRequest(kStranger, 0, bytes, sizeof bytes));
    // A moderator by its privileges enters a zone where nobody may.
    sob.zone.setPermissionType(ActivobNoOne);
    sob.zone.privilegesKnown(kStranger, kModeratorBits);
    ASSERT_EQ(sob.outlet.danims.size(), 1u);
    EXPECT_EQ(sob.outlet.danims[0].code, 17u);
    EXPECT_EQ(sob.outlet.wire[0][0], 133);
}

TEST_F(TwoCopyEntry, ASummonByAParticipantAdmitsTheSummoneeWithoutTeleport)
{
    u8 bytes[32];
    sob.zone.setLocalParticipant(kOwner, 0);
    // The summoned avatar must be known as well, or the decision would wait for its privileges.
    // Being a known participant does not make it allowed in; the summons does that.
    sob.zone.setLocalParticipant(kStranger, 0);
    pilot = {kStranger, 0, false};
    ask(kOwner, bytes, clone.zone.packSummonRequest(kOwner, kStranger, bytes, sizeof bytes));
    EXPECT_TRUE(sob.zone.isAllowedIn(kStranger));
    // The pilot is outside, so the missing teleport comes from the summons itself and not from
    // being inside already.
    EXPECT_TRUE(clone.outlet.teleports.empty());
    // From a non-participant, or for oneself: nothing.
    ask(kBuddy, bytes, clone.zone.packSummonRequest(kBuddy, kMember, bytes, sizeof bytes));
    ask(kOwner, bytes, clone.zone.packSummonRequest(kOwner, kOwner, bytes, sizeof bytes));
    EXPECT_FALSE(sob.zone.isAllowedIn(kMember));
    // The owner is a known participant, yet a summons for oneself leaves no allowance behind.
    EXPECT_FALSE(sob.zone.isAllowedIn(kOwner));
}

}  // namespace
