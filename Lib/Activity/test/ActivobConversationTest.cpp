// The zone conversation on the source of truth: creation, invitations and removals with their
// gates, membership changes, a failed invitation ending the conversation, end retries up to 32 s,
// the call's name, and the club lookup.
#include "Activity/ActivobConversation.h"

#include "TestLogCapture.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr u64 kZone = 5000001;
constexpr u64 kA = 7000010;
constexpr u64 kB = 7000011;
// Never added as a participant, so its presence in the group is always a mismatch.
constexpr u64 kStranger = 7000099;

// Records what the conversation sends and never answers by itself; each test plays the server by
// calling the answer and failure methods.
struct Server final : PixActivobCallServer
{
    struct Sent
    {
        u64 id;
        std::u16string service;
        std::u16string command;
        u64 to;
        Query query;
    };
    u64 send(const std::u16string& service, const std::u16string& command, u64 to, const Query& query) override
    {
        // The stored id is the one returned, counting up from 1, so a test can match a
        // cancellation to its request.
        sent.push_back({next, service, command, to, query});
        return next++;
    }
    void cancel(u64 request) override { cancelled.push_back(request); }
    std::vector<std::u16string> commands() const
    {
        std::vector<std::u16string> out;
        for (const Sent& s : sent)
            out.push_back(s.command);
        return out;
    }
    std::u16string value(size_t i, const char16_t* key) const
    {
        for (const auto& [k, v] : sent[i].query)
            if (k == key)
                return v;
        // A marker rather than an empty string, so a missing key can be told from an empty value.
        return u"(none)";
    }
    u64 next = 1;
    std::vector<Sent> sent;
    std::vector<u64> cancelled;
};

class ConversationFixture : public ::testing::Test
{
protected:
    // The ampersand in the name is there for the escaping check: unescaped, it would start a new
    // pair in the call properties.
    ConversationFixture() : conversation(kZone, &server, &clock) { conversation.setZoneName(u"Lagoon & Bar"); }

    // A running conversation with group 44 and participants A and B in it.
    void running()
    {
        // The participants come before the create answer, which is what sends their invitations;
        // the members are then reported as joined. Clearing the sent list last means a test counts
        // only the requests it causes itself.
        conversation.setUseConversation(true);
        conversation.participantAdded(kA);
        conversation.participantAdded(kB);
        conversation.createConversation();
        conversation.onCreateAnswer(true, true, 44);
        conversation.setGroupMembers({kA, kB});
        conversation.memberAdded(kA);
        conversation.memberAdded(kB);
        server.sent.clear();
    }

    // The clock and server are declared before the conversation because it is built with their
    // addresses, and so they also outlive it.
    VirtualClock clock;
    Server server;
    ActivobConversation conversation;
};

TEST_F(ConversationFixture, CreatingTheConversationInvitesEveryParticipant)
{
    conversation.setUseConversation(true);
    conversation.participantAdded(kA);
    // Without a group there is nothing to invite to, so the participant waits for the create
    // answer.
    EXPECT_TRUE(server.sent.empty());
    conversation.createConversation();
    // The second call comes while the first is unanswered and must not send another request.
    conversation.createConversation();
    ASSERT_EQ(server.sent.size(), 1u);
    EXPECT_EQ(server.sent[0].service, u"CallServer");
    EXPECT_EQ(server.sent[0].command, u"createnewconversation");
    EXPECT_EQ(server.sent[0].to, kZone);
    EXPECT_EQ(server.value(0, u"initiatordoid"), u"5000001");
    EXPECT_EQ(server.value(0, u"donotincludeowner"), u"1");
    EXPECT_EQ(server.value(0, u"allowclose"), u"0");
    EXPECT_EQ(server.value(0, u"requestgroupid"), u"1");
    EXPECT_EQ(server.value(0, u"nonAvoidInitiated"), u"1");
    // The zone's name cannot add pairs of its own to the call's properties.
    EXPECT_EQ(server.value(0, u"callpropstring"),
              u"megaphoneScript=signs/NoSignMegaphone_meg.zs&conversationName=Lagoon %26 Bar&isZoneCall=1");
    // The last argument is the group id, which comes back as groupid 44 in the invitation.
    conversation.onCreateAnswer(true, true, 44);
    ASSERT_EQ(server.sent.size(), 2u);
    EXPECT_EQ(server.sent[1].command, u"invitetoconversation");
    EXPECT_EQ(server.value(1, u"inviteddoid"), u"7000010");
    EXPECT_EQ(server.value(1, u"donotask"), u"1");
    EXPECT_EQ(server.value(1, u"groupid"), u"44");
    // A create answer without a group id leaves the zone without a conversation.
    ActivobConversation other(kZone, &server, &clock);
    other.createConversation();
    other.onCreateAnswer(true, false, 0);
    EXPECT_EQ(other.groupId(), 0u);
    EXPECT_FALSE(other.createPending());
}

TEST_F(ConversationFixture, WithTheMegaphoneOffNothingIsSentAndTheLogSaysWhy)
{
    // The megaphone setting is left at its default. Group 44 exists by the time the participant is
    // added, so a missing group cannot be the cause of the silence.
    conversation.createConversation();
    conversation.onCreateAnswer(true, true, 44);
    server.sent.clear();
    TestLogCapture log(u"Activity");
    // Logging is switched on only around the one call under test, so exactly one line is expected.
    LogSetFacilityLevelSink(u"Activity", 5, LogSinkFile);
    conversation.participantAdded(kA);
    LogSetFacilityLevelSink(u"Activity", 5, LogSinkNull);
    EXPECT_TRUE(server.sent.empty());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].message, u"ActivobRoot[5000001]::addToConversation [7000010] - useConversation false, returning\n");
    // Turning it on invites, turning it off removes the participants in the conversation.
    conversation.setUseConversation(true);
    // Starting from an empty member list, A joins and so counts as being in the conversation,
    // which is what makes switching off send a removal.
    conversation.setGroupMembers({});
    conversation.memberAdded(kA);
    conversation.setUseConversation(false);
    EXPECT_EQ(server.commands(), (std::vector<std::u16string>{u"invitetoconversation", u"removefromconversation"}));
    // The removal is addressed to the avatar, whereas the create request goes to the zone.
    EXPECT_EQ(server.sent[1].to, kA);
}

TEST_F(ConversationFixture, MembershipChangesPutStrangersOutAndInviteDroppedParticipantsAgain)
{
    running();
    EXPECT_TRUE(conversation.inConversation(kA));
    conversation.memberAdded(kStranger);
    conversation.memberRemoved(kB);
    EXPECT_FALSE(conversation.inConversation(kB));
    // 7000099 joined the group without being a participant and is put out; 7000011 left the group
    // but is still a participant and is asked back. The requests follow the order of the two
    // events.
    ASSERT_EQ(server.commands(), (std::vector<std::u16string>{u"removefromconversation", u"invitetoconversation"}));
    EXPECT_EQ(server.value(0, u"inviteddoid"), u"7000099");
    EXPECT_EQ(server.value(1, u"inviteddoid"), u"7000011");
    // The periodic sync does the same from the member list.
    server.sent.clear();
    conversation.syncConversation();
    // The group now holds A and the stranger while the participants are A and B, so A needs
    // nothing. The sync sends invitations before removals, the reverse of the order above.
    EXPECT_EQ(server.commands(), (std::vector<std::u16string>{u"invitetoconversation", u"removefromconversation"}));
    // Not during the grace period.
    server.sent.clear();
    // The mismatch is still there, so only the grace setting keeps this sync quiet.
    conversation.setGraceOver(false);
    conversation.syncConversation();
    EXPECT_TRUE(server.sent.empty());
}

TEST_F(ConversationFixture, AFailedInvitationEndsTheConversationWithRetriesUpTo32Seconds)
{
    running();
    // The failure only schedules the end: nothing goes out until a step after the first delay of 1
    // second.
    conversation.onInviteOrRemoveFailed();
    EXPECT_TRUE(server.sent.empty());
    clock.step(1.0);
    conversation.step();
    ASSERT_EQ(server.commands(), std::vector<std::u16string>{u"removeconversation"});
    EXPECT_EQ(server.value(0, u"groupid"), u"44");
    // While ending, nobody is invited.
    conversation.participantAdded(7000020);
    // The one request counted is the removeconversation sent above.
    EXPECT_EQ(server.sent.size(), 1u);
    // Each failure doubles the wait, starting from 1 second, and the repeated 32s show that it
    // stays at the cap.
    const double expected[] = {2, 4, 8, 16, 32, 32, 32};
    for (double delay : expected) {
        conversation.onEndFailed();
        EXPECT_EQ(conversation.endRetryDelay(), delay);
        const size_t before = server.sent.size();
        // Half a second short of the delay nothing may be sent; the remaining half second must
        // bring exactly one retry.
        clock.step(delay - 0.5);
        conversation.step();
        EXPECT_EQ(server.sent.size(), before) << delay;
        clock.step(0.5);
        conversation.step();
        EXPECT_EQ(server.sent.size(), before + 1) << delay;
    }
    // Success clears the group, puts the delay back to 1 second for the next ending, and forgets
    // who was in the conversation, even though A was never removed as a participant.
    conversation.onEndAnswer();
    EXPECT_EQ(conversation.groupId(), 0u);
    EXPECT_EQ(conversation.endRetryDelay(), 1.0);
    EXPECT_FALSE(conversation.inConversation(kA));
    // The next fetch creates a new one.
    server.sent.clear();
    conversation.createConversation();
    EXPECT_EQ(server.commands(), std::vector<std::u16string>{u"createnewconversation"});
}

TEST_F(ConversationFixture, ARenamedZoneSendsItsNameOnceAndAnUnchangedOneNothing)
{
    running();
    // The name is still the one sent at creation, so there is nothing to update.
    conversation.setCallProperties();
    EXPECT_TRUE(server.sent.empty());
    conversation.setZoneName(u"Lagoon");
    conversation.setCallProperties();
    // The second call finds the same name already on its way and adds no request. After the answer
    // the name counts as known, so the count stays at 1.
    conversation.setCallProperties();
    ASSERT_EQ(server.commands(), std::vector<std::u16string>{u"setcallprops"});
    EXPECT_EQ(server.value(0, u"groupid"), u"44");
    conversation.onCallPropertiesAnswer();
    conversation.setCallProperties();
    EXPECT_EQ(server.sent.size(), 1u);
}

TEST_F(ConversationFixture, TheClubLookupGivesTheLeaderAndMembersGroup)
{
    // Club id 0 means no club, so no lookup is made.
    conversation.lookupClub(0, false);
    EXPECT_TRUE(server.sent.empty());
    conversation.lookupClub(300, false);
    // Asking again for the same club while the answer is pending sends nothing.
    conversation.lookupClub(300, false);
    ASSERT_EQ(server.sent.size(), 1u);
    EXPECT_EQ(server.sent[0].service, u"Club");
    EXPECT_EQ(server.sent[0].command, u"getClub");
    EXPECT_EQ(server.sent[0].to, 300u);
    EXPECT_EQ(server.value(0, u"ClubId"), u"300");
    // With true as the second argument the pending lookup is cancelled instead of being waited
    // for.
    conversation.lookupClub(300, true);
    EXPECT_EQ(server.cancelled, std::vector<u64>{server.sent[0].id});
    conversation.onClubAnswer(true, kA, true, 55);
    EXPECT_EQ(conversation.clubLeader(), kA);
    EXPECT_EQ(conversation.clubMembersGroup(), 55u);
    // Here the answer carries no members group, so the earlier 55 is replaced by 0 and not kept.
    conversation.onClubAnswer(true, kA, false, 0);
    EXPECT_EQ(conversation.clubMembersGroup(), 0u);
    // A failed lookup also clears the leader learned from the earlier answers.
    conversation.onClubFailed(u"timeout");
    EXPECT_EQ(conversation.clubLeader(), 0u);
}

}  // namespace
