// Participants of an activity zone on its source of truth: vouchers from the hosts' sectors make
// and remove participants, with their facts, welcomes, owner notices and listeners; stale sectors;
// node names and values that are no numbers.
#include "Activity/ActivobParticipants.h"

#include "ActivobTextRows.h"
#include "TestLogCapture.h"
#include "ActivityZoneDoubles.h"
#include "VirtualClock.h"
#include "ZoneApi/PixActivityZone.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// The zone's texts as the English table words them.
[[maybe_unused]] const ::testing::Environment* const sActivobRows = AddActivobTextRows();

constexpr u64 kZone = kActivityZone;
constexpr u64 kOwner = kActivityOwner;
constexpr u64 kIgnored = kActivityIgnored;
constexpr u64 kA = 7000010;
constexpr u64 kB = 7000011;

using Groups = IgnoringOwnerGroups;
using EntryOutlet = KeptDecisions;

// Keeps what the participants send, one list per kind. Tests can count each kind on its own, but
// the order between kinds is not recorded.
struct ParticipantOutlet final : PixActivobParticipantOutlet
{
    void sendParticipantFact(u32 fact, u64 doid) override { facts.push_back({fact, doid}); }
    void participantStayed(u64 doid, double minutes) override { stays.push_back({doid, minutes}); }
    void welcome(u64 doid, const std::u16string& text) override { welcomes.push_back({doid, text}); }
    void notifyOwnerEntered(u64 doid) override { ownerNotices.push_back(doid); }
    std::vector<std::pair<u32, u64>> facts;
    std::vector<std::pair<u64, double>> stays;
    std::vector<std::pair<u64, std::u16string>> welcomes;
    std::vector<u64> ownerNotices;
};

// Puts entries and exits into one list, marked + and -, so their order shows.
struct Listener final : PixActivityParticipantUser
{
    void participantEntered(u64 doid) override { events.push_back("+" + std::to_string(doid)); }
    void participantExited(u64 doid) override { events.push_back("-" + std::to_string(doid)); }
    std::vector<std::string> events;
};

// Node names are the avatar's id in decimal, which is the form nodeChanged() reads back.
std::u16string Text(u64 v)
{
    const std::string s = std::to_string(v);
    return std::u16string(s.begin(), s.end());
}

class ParticipantsFixture : public ::testing::Test
{
protected:
    ParticipantsFixture() : decisions(kZone, &clock, &groups, &entry), participants(&decisions, &clock, &out)
    {
        decisions.setOwnerDoid(kOwner);
        decisions.setZoneName(u"Lagoon");
        decisions.setEntryAreasReady(true);
        decisions.setAreaRegistered(0, true);
        // Hosts 1 and 2 start with current sectors because the nodes of a host without one are not
        // acted on until it is. Host 3 is left out, and one test relies on that.
        participants.sectorCurrent(1, 0);
        participants.sectorCurrent(2, 0);
    }

    // The node's value carries the moderator flag: "0" for an ordinary avatar, "1" for a
    // moderator. Removal is no value at all, so tests for it call nodeChanged() with nullopt
    // themselves.
    void vouch(u32 host, u64 doid, const char16_t* value = u"0")
    {
        participants.nodeChanged(host, Text(doid), std::u16string(value), step);
    }

    // Lets the clock run to a due re-evaluation and runs it.
    void settle()
    {
        // Only the clock moves, while the step number stays the same. Re-evaluations fall due by
        // the clock, whereas old sectors expire by steps, so settle() ages no sector.
        clock.step(1.0);
        participants.step(step);
    }

    // The order matters: decisions points to the clock, groups and entry outlet above it, and
    // participants points to decisions and out. They are built in this order and destroyed in
    // reverse.
    VirtualClock clock;
    Groups groups;
    EntryOutlet entry;
    ParticipantOutlet out;
    ActivobEntryDecisions decisions;
    ActivobParticipants participants;
    s64 step = 100;
};

TEST(ActivobNodeNumberTest, OnlyDecimalNumbersThatFitCount)
{
    // The largest 64-bit value is accepted, and one more gives 0 instead of wrapping round. The
    // last row is worth 1, yet its length alone makes it 0. As 0 also stands for "no number", an
    // avatar with id 0 cannot be told from a bad name.
    const std::pair<std::u16string, u64> rows[] = {
        {u"7000010", 7000010},   {u"0", 0},         {u"", 0},
        {u"12a", 0},             {u"-5", 0},        {u" 5", 0},
        {u"18446744073709551615", ~0ull},           {u"18446744073709551616", 0},
        {u"000000000000000000001", 0},
    };
    for (const auto& [text, value] : rows)
        EXPECT_EQ(ActivobNodeNumber(text), value) << std::string(text.begin(), text.end());
}

TEST_F(ParticipantsFixture, AVoucherMakesAParticipantWithItsFactWelcomeOwnerNoticeAndListeners)
{
    // Registered before anyone has entered, so it hears of the entry as it happens, unlike the
    // late listener further down.
    Listener early;
    participants.addListener(&early);
    vouch(1, kA);
    ASSERT_TRUE(participants.isParticipant(kA));
    // The entry time is the clock's reading at admission, and this clock starts at 1000.
    EXPECT_EQ(participants.participant(kA)->entryTime, 1000.0);
    EXPECT_TRUE(decisions.isAllowedIn(kA));
    // Fact 175 goes out when a participant enters. Its counterpart on removal is 176.
    EXPECT_EQ(out.facts, (std::vector<std::pair<u32, u64>>{{175, kA}}));
    ASSERT_EQ(out.welcomes.size(), 1u);
    EXPECT_EQ(out.welcomes[0].second, u"System Message: Welcome to Lagoon!");
    EXPECT_EQ(out.ownerNotices, std::vector<u64>{kA});
    EXPECT_EQ(early.events, std::vector<std::string>{"+7000010"});

    // A second host vouching for the same avatar changes nothing.
    vouch(2, kA);
    // The fact, the notices and the listeners belong to the creation of a participant and not to
    // each voucher, so repeating them per host would count one visitor twice.
    EXPECT_EQ(out.facts.size(), 1u);
    EXPECT_EQ(early.events.size(), 1u);
    // A listener registered later hears of every current participant.
    Listener late;
    participants.addListener(&late);
    EXPECT_EQ(late.events, std::vector<std::string>{"+7000010"});

    // The zone's conversation makes the long welcome.
    participants.setUsesConversation(true);
    vouch(1, kB);
    ASSERT_EQ(out.welcomes.size(), 2u);
    EXPECT_EQ(out.welcomes[1].second,
              u"System Message: Welcome to Lagoon! Open Chat History from the Communicate menu to see nearby chat.   "
              u"To chat with everyone inside this FunZone, type in the window above.");

    // The welcome is the registered text as its row words it, the zone's name filled in.
    ActivobRewording worded(ActivobText::WelcomeWithConversation, u"Table: %s welcomes you.", u"key=zoneName");
    // A new id is needed, because an avatar already inside would get no second welcome.
    vouch(1, kB + 1);
    ASSERT_EQ(out.welcomes.size(), 3u);
    EXPECT_EQ(out.welcomes[2].second, u"Table: Lagoon welcomes you.");
}

TEST_F(ParticipantsFixture, NoWelcomeAndNoOwnerNoticeDuringTheGracePeriod)
{
    decisions.startGracePeriod();
    vouch(1, kA);
    EXPECT_TRUE(participants.isParticipant(kA));
    EXPECT_TRUE(out.welcomes.empty());
    EXPECT_TRUE(out.ownerNotices.empty());
    // Twenty seconds take the clock past the grace period.
    clock.step(20.0);
    vouch(1, kB);
    EXPECT_EQ(out.welcomes.size(), 1u);
    // Only kB is reported. The entry of kA during the grace period is not made up for afterwards.
    EXPECT_EQ(out.ownerNotices, std::vector<u64>{kB});
}

TEST_F(ParticipantsFixture, AModeratorVoucherAdmitsEvenAFullZone)
{
    // With room for one, kA fills the zone and the next ordinary voucher has to be refused.
    decisions.setUserCapacity(1);
    vouch(1, kA);
    ASSERT_TRUE(participants.isParticipant(kA));
    vouch(1, kB);
    EXPECT_FALSE(participants.isParticipant(kB));
    ASSERT_FALSE(entry.danims.empty());
    EXPECT_EQ(entry.danims.back().code, 16u);
    // A refusal for lack of room goes to the entry outlet, and the owner is not told.
    EXPECT_TRUE(entry.ownerRejections.empty());
    // Host 1's voucher with "0" for kB is still in place, so a single host vouching for a
    // moderator is enough to admit.
    vouch(2, kB, u"1");
    ASSERT_TRUE(participants.isParticipant(kB));
    EXPECT_EQ(participants.participant(kB)->moderator, 1u);
}

TEST_F(ParticipantsFixture, AnIgnoredAvatarsVoucherIsRejectedWithoutTellingTheOwner)
{
    // Set up before the voucher, since the line looked for is written while the node is being
    // handled.
    TestLogCapture log(u"Activity");
    vouch(1, kIgnored);
    EXPECT_FALSE(participants.isParticipant(kIgnored));
    ASSERT_FALSE(entry.danims.empty());
    EXPECT_EQ(entry.danims.back().reject.participant, kIgnored);
    bool logged = false;
    // All captured lines are searched, so the test does not depend on what else is logged or in
    // which order.
    for (const auto& line : log.lines)
        logged = logged || line.message == u"ActivobRoot[5000001]::onVoucherAdded - not allowed in, rejecting 7000003\n";
    EXPECT_TRUE(logged);
    // No entry fact goes out, because the avatar never became a participant.
    EXPECT_TRUE(out.facts.empty());
}

TEST_F(ParticipantsFixture, ALostVoucherRemovesTheParticipantWithinASecondAndKeepsItAllowedForAMinute)
{
    Listener listener;
    participants.addListener(&listener);
    vouch(1, kA);
    vouch(1, kB);
    clock.step(120.0);
    participants.nodeChanged(1, Text(kA), std::nullopt, step);
    // Losing the last voucher does not remove at once. It leads to a re-evaluation, and until that
    // runs the avatar stays a participant.
    EXPECT_TRUE(participants.isParticipant(kA));
    settle();
    EXPECT_FALSE(participants.isParticipant(kA));
    EXPECT_TRUE(participants.isParticipant(kB));
    EXPECT_EQ(listener.events.back(), "-7000010");
    ASSERT_EQ(out.stays.size(), 1u);
    // The stay lasts from entry to actual removal: 120 seconds before the voucher went plus 1
    // until the re-evaluation, 121 seconds or about 2.02 minutes.
    EXPECT_DOUBLE_EQ(out.stays[0].second, 121.0 / 60.0);
    EXPECT_EQ(out.facts.back(), (std::pair<u32, u64>{176, kA}));
    // Back within the minute: admitted without counting heads.
    EXPECT_TRUE(decisions.isAllowedIn(kA));
    // kB is still inside and fills the single place, so kA can only return because it is still on
    // the allowed list.
    decisions.setUserCapacity(1);
    vouch(2, kA);
    EXPECT_TRUE(participants.isParticipant(kA));
    // One that asked to leave is off the list once removed.
    participants.markLeaving(kB);
    participants.nodeChanged(1, Text(kB), std::nullopt, step);
    settle();
    EXPECT_FALSE(participants.isParticipant(kB));
    EXPECT_FALSE(decisions.isAllowedIn(kB));
}

TEST_F(ParticipantsFixture, AHostThatWentAwayKeepsVouchingFor1050Steps)
{
    vouch(1, kA);
    vouch(2, kB);
    TestLogCapture log(u"Activity");
    participants.sectorGoneOld(2, step);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].message, u"ActivobRoot[5000001]::onChildSubtreeRemoved - Sector 0x00000002 going old\n");
    // The sector went old at step 100. At 1150 its age is exactly 1050 and its vouchers still
    // count, and from 1151 they do not: the limit is passed only above 1050.
    participants.reevaluate(step + 1050);
    EXPECT_TRUE(participants.isParticipant(kB));
    // reevaluate() drops participants and sweep() drops the sectors' own records. Both must use
    // the same limit, or a sector could vanish while its vouchers still count.
    participants.sweep(step + 1050);
    EXPECT_EQ(participants.sectorCount(), 2u);
    participants.reevaluate(step + 1051);
    EXPECT_FALSE(participants.isParticipant(kB));
    // Host 1's sector never went old, so kA is untouched by the loss of host 2.
    EXPECT_TRUE(participants.isParticipant(kA));
    participants.sweep(step + 1051);
    EXPECT_EQ(participants.sectorCount(), 1u);
}

TEST_F(ParticipantsFixture, NodesThatAreNoNumbersAreIgnoredOrCountAsNoModerator)
{
    // All three carry the moderator value, which would admit even to a full zone, so only the name
    // can be what stops them. They are passed over without a rejection, as there is no avatar to
    // send one to.
    participants.nodeChanged(1, u"someone", std::u16string(u"1"), step);
    participants.nodeChanged(1, u"99999999999999999999999", std::u16string(u"1"), step);
    participants.nodeChanged(1, u"0", std::u16string(u"1"), step);
    EXPECT_EQ(participants.participantCount(), 0u);
    EXPECT_TRUE(entry.danims.empty());
    // An unreadable value costs only the moderator flag. The name is a valid id, so the avatar is
    // admitted as an ordinary participant.
    vouch(1, kA, u"yes");
    ASSERT_TRUE(participants.isParticipant(kA));
    EXPECT_EQ(participants.participant(kA)->moderator, 0u);
}

TEST_F(ParticipantsFixture, AnInitialPassDoesNotReaddExistingParticipants)
{
    vouch(1, kA);
    // Nodes of a host whose sector is not yet current wait for it.
    vouch(3, kB);
    EXPECT_FALSE(participants.isParticipant(kB));
    // Making a current sector current again goes through its nodes once more, and kA must not be
    // announced a second time.
    participants.sectorCurrent(1, step);
    EXPECT_EQ(out.facts.size(), 1u);
    // The node that came in early was kept, and it is acted on now without being sent again.
    participants.sectorCurrent(3, step);
    EXPECT_TRUE(participants.isParticipant(kB));
    EXPECT_EQ(out.facts.size(), 2u);
}

TEST_F(ParticipantsFixture, AReevaluationAlreadyDueSoonerIsKept)
{
    double when = 0.0;
    EXPECT_FALSE(participants.reevaluationDue(&when));
    // Due at once, at the clock's 1000.0. The request after it would mean 1001.0 and must not push
    // the earlier one back.
    participants.scheduleReevaluation(0.0);
    participants.scheduleReevaluation(1.0);
    ASSERT_TRUE(participants.reevaluationDue(&when));
    EXPECT_EQ(when, 1000.0);
    participants.step(step);
    // Running the re-evaluation clears the due time even though there was nobody to remove, so it
    // does not run again at the next step.
    EXPECT_FALSE(participants.reevaluationDue(&when));
}

}  // namespace

namespace {

// An event controller whose answers come from two sets, so a test decides for each avatar whether
// it is registered and whether it may stay. Lookups are only recorded and never answered.
struct PollController final : PixActivobEventParticipantController
{
    bool controlsZone(u64) override { return true; }
    void lookUpParticipant(u64, u64 doid, PixActivobParticipantLookupUser*, bool teleport) override
    {
        lookedUp.push_back(doid);
        // The poll concerns avatars already inside, so its lookups must not ask for a teleport.
        EXPECT_FALSE(teleport);
    }
    bool isRegistered(u64, u64 doid) override { return registered.count(doid) != 0; }
    bool mayStay(u64, u64 doid) override { return staying.count(doid) != 0; }
    void participantLeft(u64, u64 doid) override { left.push_back(doid); }
    std::set<u64> registered;
    std::set<u64> staying;
    std::vector<u64> lookedUp;
    std::vector<u64> left;
};

TEST_F(ParticipantsFixture, TheEventPollRejectsLeaversAndThoseNotLetStayAndLooksUpTheUnregistered)
{
    PollController controller;
    decisions.setEventController(&controller);
    decisions.setPermissionType(ActivobEvent);
    const u64 leaver = 7000020, moderator = 7000021, unregistered = 7000022, unwelcome = 7000023, welcome = 7000024;
    // Added directly, without vouchers, because the poll works on the participants and not on the
    // nodes.
    for (u64 d : {leaver, moderator, unregistered, unwelcome, welcome})
        participants.addParticipant(d, d == moderator ? 1 : 0);
    participants.markLeaving(leaver);
    // The leaver is both registered and allowed to stay, so its rejection can come only from the
    // mark. The moderator is in neither set and is still expected to be neither rejected nor
    // looked up.
    controller.registered = {leaver, unwelcome, welcome};
    controller.staying = {leaver, welcome};
    // Forgets anything sent so far, so that only the poll's own rejections are counted.
    entry.danims.clear();
    participants.pollEventParticipants();
    std::vector<u64> rejected;
    for (const ActivobRootDanim& d : entry.danims) {
        EXPECT_EQ(d.code, 16u);
        rejected.push_back(d.reject.participant);
    }
    EXPECT_EQ(rejected, (std::vector<u64>{leaver, unwelcome}));
    EXPECT_TRUE(entry.ownerRejections.empty());
    // An avatar the controller does not know is looked up and not rejected, although it is missing
    // from the staying set as well: registration is asked about first.
    EXPECT_EQ(controller.lookedUp, std::vector<u64>{unregistered});
    // Removing a participant of an event zone tells the controller.
    participants.removeParticipant(welcome, true);
    EXPECT_EQ(controller.left, std::vector<u64>{welcome});
    // Self-handled zones are not polled.
    decisions.setPermissionType(ActivobEveryone);
    entry.danims.clear();
    participants.pollEventParticipants();
    EXPECT_TRUE(entry.danims.empty());
}

}  // namespace
