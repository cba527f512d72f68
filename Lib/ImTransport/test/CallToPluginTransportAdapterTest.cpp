// The conversation transport adapter over a recording channel: the session's operations as
// records, incoming records as conversation events and chat messages, group membership, and what
// is dropped and logged.
#include "ImTransport/CallToPluginTransportAdapter.h"

#include "ImTransportFakes.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Strings = std::vector<std::string>;

// The adapter stands between two fakes. A test pushes records into channel as if the server had
// sent them and reads the resulting events from session, or calls transport and a chat sink and
// reads the outgoing records from channel. The take() calls hand over what has gathered since the
// last one, so a leftover from an earlier step would show up in a later comparison.
class CallAdapterTest : public ::testing::Test
{
protected:
    // The collaborators are all set before the adapter is switched to operating, and the channel
    // opens last, so the adapter is already running when the connection comes up.
    CallAdapterTest()
    {
        adapter = NewCallToPluginTransportAdapter();
        adapter->setEtpServiceManager(&channel);
        adapter->setGroupManager(&groups);
        adapter->setIncomingChatMessageSink(&session);
        transport = adapter->conversationTransport();
        transport->setConversationTransportUser(&session);
        adapter->setRunMode(RunModeOperating);
        channel.open();
    }
    // The body of a destructor runs before the members are destroyed, so the adapter goes while
    // the channel, groups and session it was given still exist.
    ~CallAdapterTest() override { adapter->deleteMe(); }

    // A conversation the local avatar 10 asked for, request id 3, now group gid.
    void created(u64 gid)
    {
        // The request must come first: it puts id 3 in the pending table, and the pushed record is
        // taken as the answer only because it carries the same id. Without it the record would
        // count as an invitation. The two take() calls then discard the request record and the
        // created event, so the test starts with empty lists.
        EXPECT_TRUE(transport->requestNewConversation(10, 3));
        channel.push(NewCallMessageTypeNewConversation(gid, 3, 10, 0, false, true, nullptr, nullptr));
        channel.take();
        session.take();
    }
    // The length comes from the string's size, so zero bytes inside or at the end of data are part
    // of the message. The caller owns the result until a sink accepts it by returning true.
    PixImChatMessage* chat(int kind, const std::string& data, u64 author = 10)
    {
        PixImChatMessage* m = NewChatMessageZamta();
        m->setKind(kind);
        m->setAuthorDoid(author);
        m->setData(reinterpret_cast<const u8*>(data.data()), static_cast<u32>(data.size()));
        return m;
    }

    // Declared first and therefore destroyed last, so the capture outlives the other members.
    TestLogCapture log{u"CallToPlugin"};
    FakeCallChannel channel;
    FakeConvGroups groups;
    RecordingSessionUser session;
    PoxCallToPluginTransportAdapter* adapter = nullptr;
    // Obtained from the adapter and not released separately; it is usable only until deleteMe().
    PixImConversationTransport* transport = nullptr;
};

TEST_F(CallAdapterTest, TheSessionsOperationsLeaveAsTheirRecords)
{
    EXPECT_EQ(channel.controlId, 8);
    EXPECT_TRUE(transport->requestNewConversation(10, 7));
    EXPECT_TRUE(transport->inviteToConversation(10, 20, 500));
    EXPECT_TRUE(transport->acceptedConversationInvite(10, 500));
    std::vector<CallMsg> sent = channel.take();
    ASSERT_EQ(sent.size(), 3u);
    // No group exists yet, so the request leaves with group id 0 and is recognised later by its
    // initiation id alone.
    const CallMessage& nc = *sent[0];
    EXPECT_EQ(nc.type_, CallMessageTypeNewConversation);
    EXPECT_EQ(nc.groupId, 0u);
    EXPECT_EQ(nc.newConversation.initiationId, 7);
    EXPECT_EQ(nc.newConversation.ownerDoid, 10u);
    // The request names no participant; others are brought in afterwards by separate Invite
    // records.
    EXPECT_EQ(nc.newConversation.participatingDoid, 0u);
    EXPECT_FALSE(nc.newConversation.onlyCreatorCanSpeak);
    EXPECT_TRUE(nc.newConversation.allowParticipantsToLeave);
    EXPECT_EQ(sent[1]->type_, CallMessageTypeInvite);
    EXPECT_EQ(sent[1]->groupId, 500u);
    EXPECT_EQ(sent[1]->invite.invitedDoid, 20u);
    EXPECT_EQ(sent[1]->invite.invitingDoid, 10u);
    EXPECT_EQ(sent[2]->type_, CallMessageTypeInviteAccept);
    EXPECT_EQ(sent[2]->inviteAccept.acceptingDoid, 10u);

    // Leaving an unknown conversation sends nothing.
    EXPECT_FALSE(transport->leaveConversation(10, 999));
    EXPECT_TRUE(log.has(u"::leaveConversation: conversation id 999 not found in table\n", 3));
    // The three records were already taken above, so an empty list here proves that the failed
    // leave wrote nothing.
    EXPECT_TRUE(channel.take().empty());
}

TEST_F(CallAdapterTest, APendingRequestBecomesAConversationAndIsSubscribedOnce)
{
    EXPECT_TRUE(transport->requestNewConversation(10, 3));
    channel.push(NewCallMessageTypeNewConversation(500, 3, 10, 0, false, true, nullptr, nullptr));
    // The event gives the new group id and then the request id the session chose, which lets the
    // session match the two.
    EXPECT_EQ(session.take(), (Strings{"created 500 3"}));
    ASSERT_EQ(groups.requests.size(), 1u);
    EXPECT_EQ(groups.requests[0]->groupId, 500u);
    EXPECT_TRUE(groups.requests[0]->started);
    // The chat sink is there as soon as the conversation is, although the group subscription is
    // still unanswered.
    EXPECT_NE(adapter->outgoingChatMessageSink(500), nullptr);
    EXPECT_EQ(adapter->outgoingChatMessageSink(501), nullptr);

    // The pending table no longer holds request 3: the same id with another group is an invitation.
    channel.push(NewCallMessageTypeNewConversation(600, 3, 30, 10, false, true, nullptr, nullptr));
    // The record names 30 as owner and 10 as participant; the event lists the invited local avatar
    // first and the inviter second.
    EXPECT_EQ(session.take(), (Strings{"invite 600 10 30"}));

    // The same group announced again: no event; the outstanding request is cancelled before the new one.
    channel.push(NewCallMessageTypeNewConversation(500, 9, 10, 0, false, true, nullptr, nullptr));
    EXPECT_TRUE(session.take().empty());
    // Request 0 was made for 500, request 1 for 600 and request 2 for the repeated 500. Cancelling
    // request 0 keeps two answers from arriving for one conversation.
    ASSERT_EQ(groups.requests.size(), 3u);
    EXPECT_TRUE(groups.requests[0]->cancelled);
    EXPECT_FALSE(groups.requests[2]->cancelled);

    // With three members: three joins with the flag set, in member order.
    FakeConvGroup group(500, {10, 20, 30});
    groups.complete(&group);
    EXPECT_EQ(session.take(), (Strings{"joined 500 10 1", "joined 500 20 1", "joined 500 30 1"}));
    // The adapter registers itself as a user of the group; the membership calls below go through
    // this entry.
    ASSERT_EQ(group.users.size(), 1u);
    // A conversation that has its group is not subscribed again.
    channel.push(NewCallMessageTypeNewConversation(500, 9, 10, 0, false, true, nullptr, nullptr));
    EXPECT_EQ(groups.requests.size(), 3u);
    group.users[0]->onMemberAdded(&group, 40);
    group.users[0]->onMemberRemoved(&group, 20);
    // A member who arrives later is reported with flag 0, which sets a newcomer apart from those
    // already present when the group was obtained.
    EXPECT_EQ(session.take(), (Strings{"joined 500 40 0", "left 500 20"}));

    // Leaving leaves the group and sends LeaveConversation with both doids.
    channel.take();
    EXPECT_TRUE(transport->leaveConversation(10, 500));
    // Once it has left the user list, the adapter gets no more membership calls from this group.
    EXPECT_TRUE(group.users.empty());
    std::vector<CallMsg> sent = channel.take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]->type_, CallMessageTypeLeaveConversation);
    EXPECT_EQ(sent[0]->leaveConversation.leaverDoid, 10u);
    // Leaver and requester are the same doid because the local avatar removes itself.
    EXPECT_EQ(sent[0]->leaveConversation.leaveRequesterDoid, 10u);
    EXPECT_EQ(adapter->outgoingChatMessageSink(500), nullptr);
}

TEST_F(CallAdapterTest, InvitationsAnswersAndRemoval)
{
    channel.push(NewCallMessageTypeInvite(700, 10, 20, nullptr));
    // A second invitation to a conversation already offered is swallowed, even from another
    // inviter: only the event naming 20 appears.
    channel.push(NewCallMessageTypeInvite(700, 10, 99, nullptr));
    EXPECT_EQ(session.take(), (Strings{"invite 700 10 20"}));
    // An invitation alone does not subscribe to the group; that waits for the NewConversation
    // record further down.
    EXPECT_TRUE(groups.requests.empty());

    channel.push(NewCallMessageTypeInviteAccept(700, 30));
    channel.push(NewCallMessageTypeInviteReject(700, 31, CallInviteRejectCodeTooManyCalls));
    channel.push(NewCallMessageTypeInviteFailure(700, 32, 10, u"gone", CallInviteFailureTypeUnknownError));
    // The events carry the local avatar 10 before the doid that answered. The reject code
    // TooManyCalls reaches the session as 99, and the failure text is passed on unchanged.
    EXPECT_EQ(session.take(), (Strings{"accepted 700 10 30", "rejected 700 10 31 99", "failed 700 10 32 gone"}));

    // After acceptance the NewConversation brings no event but a subscription.
    EXPECT_TRUE(transport->acceptedConversationInvite(10, 700));
    channel.push(NewCallMessageTypeNewConversation(700, 31, 20, 10, false, true, nullptr, nullptr));
    EXPECT_TRUE(session.take().empty());
    EXPECT_EQ(groups.requests.size(), 1u);

    channel.push(NewCallMessageTypeRemoveConversation(700, 20));
    EXPECT_EQ(session.take(), (Strings{"destroyed 700"}));
    // The group had not been delivered yet, so removal has to cancel the open request; a late
    // answer would find no conversation.
    EXPECT_TRUE(groups.requests[0]->cancelled);
    EXPECT_TRUE(log.has(u"::handleRemoveConversation: removing conversation for gid 700\n", 4));

    // Rejecting sends the declined code and forgets the conversation.
    channel.push(NewCallMessageTypeInvite(800, 10, 20, nullptr));
    channel.take();
    EXPECT_TRUE(transport->rejectedConversationInvite(10, 800));
    std::vector<CallMsg> sent = channel.take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]->type_, CallMessageTypeInviteReject);
    EXPECT_EQ(sent[0]->inviteReject.rejectCode, CallInviteRejectCodeDeclined);
    EXPECT_EQ(sent[0]->inviteReject.rejectingDoid, 10u);
    EXPECT_EQ(adapter->outgoingChatMessageSink(800), nullptr);
}

TEST_F(CallAdapterTest, RecordsForUnknownConversationsAreLoggedAndDropped)
{
    // Raw data travels with an explicit length, here 2, so the zero counts as data.
    const u8 data[2] = {'a', 0};
    channel.push(NewCallMessageTypeRemoveConversation(5, 1));
    channel.push(NewCallMessageTypeInviteAccept(5, 6));
    channel.push(NewCallMessageTypeInviteReject(5, 6, 1));
    channel.push(NewCallMessageTypeInviteFailure(5, 7, 8, u"x", CallInviteFailureTypeUnknownError));
    channel.push(NewCallMessageTypeMessage(5, 6, u"hi", true));
    channel.push(NewCallMessageTypeRaw(5, 6, u"word", 2, data, true));
    // This record and the CallProps record after it must not reach the session either, but the
    // list below asks for no log line from them.
    channel.push(NewCallMessageTypeLeaveConversation(5, 6, 6));
    channel.push(NewCallMessageTypeCallProps(5, u"a=1"));
    EXPECT_TRUE(session.take().empty());
    EXPECT_TRUE(session.delivered.empty());
    for (const char16_t* line :
         {u"::handleRemoveConversation: no conversation for gid 5 found in table\n",
          u"CallToPluginTransportAdapter: received InviteAccept for unknown conversation 5 from Doid 6\n",
          u"CallToPluginTransportAdapter: received InviteReject for unknown conversation 5 from Doid 6\n",
          u"CallToPluginTransportAdapter: received InviteFailure for unknown conversation 5 from Doid 7\n",
          u"CallToPluginTransportAdapter: received message for unknown conversation 5 from Doid 6\n",
          u"CallToPluginTransportAdapter: received raw message for unknown conversation 5 from Doid 6\n"}) {
        // The trace names the expected line in a failure report, since the check inside the loop
        // has the same source position for each of them.
        SCOPED_TRACE(NarrowText(line));
        EXPECT_TRUE(log.has(line, 3));
    }
}

TEST_F(CallAdapterTest, IncomingChatBecomesChatMessagesExceptOwnAndUnknownTypes)
{
    // This makes 10 the local avatar, so messages written by 10 below count as the adapter's own
    // and must not come back to the session.
    created(500);
    // A whole message of 7 bytes arrives as 8, the last one zero.
    channel.push(NewCallMessageTypeMessage(500, 20, u"hey you", true));
    channel.push(NewCallMessageTypeMessage(500, 10, u"mine", true));
    // The zero in the middle would cut the data short if it were handled as text; all three bytes
    // must arrive.
    const u8 bytes[3] = {1, 0, 0xFF};
    // Type names are compared with case: "word" and "bin" become kinds 2 and 3, while "Word" and
    // "BIN" are unknown. The last row has a valid type and is dropped for its author alone.
    struct Raw
    {
        const char16_t* type;
        u64 author;
        int kind;  // 0: dropped
    } raws[] = {{u"word", 20, 2}, {u"bin", 21, 3}, {u"Word", 20, 0}, {u"BIN", 20, 0}, {u"word", 10, 0}};
    for (const Raw& r : raws)
        channel.push(NewCallMessageTypeRaw(500, r.author, r.type, 3, bytes, true));

    // Seven records go in and three come out: two were written by 10 and two have unknown types.
    ASSERT_EQ(session.delivered.size(), 3u);
    PixImChatMessage* whole = session.delivered[0].get();
    EXPECT_EQ(whole->kind(), 1);
    EXPECT_EQ(whole->conversationId(), 500u);
    EXPECT_EQ(whole->authorDoid(), 20u);
    ASSERT_EQ(whole->dataLength(), 8u);
    EXPECT_EQ(std::memcmp(whole->data(), "hey you\0", 8), 0);
    EXPECT_EQ(session.delivered[1]->kind(), 2);
    EXPECT_EQ(session.delivered[2]->kind(), 3);
    EXPECT_EQ(session.delivered[2]->authorDoid(), 21u);
    ASSERT_EQ(session.delivered[2]->dataLength(), 3u);
    EXPECT_EQ(std::memcmp(session.delivered[2]->data(), bytes, 3), 0);
    // Whole messages and raw ones are suppressed in separate places, each with its own line.
    EXPECT_TRUE(log.has(u"convertAndDeliverCallMessage - suppressing message from localParticipantDoid_ 10\n", 5));
    EXPECT_TRUE(log.has(u"convertAndDeliverRaw - suppressing message from localParticipantDoid_ 10\n", 5));
    EXPECT_TRUE(log.has(u"CallToPluginTransportAdapter: received raw message of unknown type 'Word' from Doid 20\n", 4));
    EXPECT_TRUE(log.has(u"CallToPluginTransportAdapter: received raw message of unknown type 'BIN' from Doid 20\n", 4));
}

TEST_F(CallAdapterTest, OutgoingChatLeavesAsMessageOrRawAndTheCallerKeepsWhatIsNotSent)
{
    created(500);
    PixImChatMessageSink* out = adapter->outgoingChatMessageSink(500);
    ASSERT_NE(out, nullptr);
    // The count 12 takes in the literal's closing zero after 11 letters. The record's text is then
    // "hello there" without it.
    EXPECT_TRUE(out->deliverChatMessage(chat(1, std::string("hello there", 12))));
    // Four characters and the closing zero make 5 bytes. Unlike a whole message, a word keeps its
    // zero in the record, as dataLen shows.
    EXPECT_TRUE(out->deliverChatMessage(chat(2, std::string("hey ", 5))));
    EXPECT_TRUE(out->deliverChatMessage(chat(3, std::string("\x01\x02", 2))));
    // Kind 4 has no record form, so the sink returns false and the message remains the test's to
    // release at the end.
    PixImChatMessage* odd = chat(4, "x");
    EXPECT_FALSE(out->deliverChatMessage(odd));
    std::vector<CallMsg> sent = channel.take();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0]->type_, CallMessageTypeMessage);
    EXPECT_EQ(NarrowText(sent[0]->message), "hello there");
    EXPECT_EQ(sent[0]->mesg.authorDoid, 10u);
    EXPECT_TRUE(sent[0]->mesg.forward);
    EXPECT_EQ(sent[1]->type_, CallMessageTypeRaw);
    EXPECT_EQ(NarrowText(sent[1]->rawType), "word");
    EXPECT_EQ(sent[1]->dataLen, 5u);
    EXPECT_EQ(NarrowText(sent[2]->rawType), "bin");
    EXPECT_EQ(sent[2]->dataLen, 2u);

    // Without a channel nothing is sent: the record is freed by the adapter, the chat message
    // stays with the caller (a leak or double free shows under the sanitizers).
    adapter->transportManager()->setRunMode(RunModeFrozen);
    PixImChatMessage* kept = chat(1, "unsent");
    EXPECT_FALSE(out->deliverChatMessage(kept));
    // Reading the message after the refusal would be a use after free if the sink had released it.
    EXPECT_EQ(kept->kind(), 1);
    kept->release();
    odd->release();
    EXPECT_FALSE(transport->inviteToConversation(10, 20, 500));
}

// Three states are torn down together: 500 has its group, 600 still waits for one, and request 4
// has no answer yet.
TEST_F(CallAdapterTest, StoppingTearsEveryConversationDownQuietly)
{
    created(500);
    FakeConvGroup group(500, {10});
    groups.complete(&group);
    channel.push(NewCallMessageTypeInvite(600, 10, 20, nullptr));
    channel.push(NewCallMessageTypeNewConversation(600, 30, 20, 10, false, true, nullptr, nullptr));
    EXPECT_TRUE(transport->requestNewConversation(10, 4));
    // Both lists are emptied before the stop, so whatever appears afterwards comes from the
    // teardown.
    session.take();
    channel.take();
    adapter->setRunMode(RunModeFrozen);
    EXPECT_TRUE(group.users.empty());
    // The newest group request belongs to 600, because 500 was subscribed before it.
    EXPECT_TRUE(groups.requests.back()->cancelled);
    // Stopping tells neither side: the session hears no destroyed event and the server gets no
    // LeaveConversation record.
    EXPECT_TRUE(session.take().empty());
    EXPECT_TRUE(channel.take().empty());
    EXPECT_EQ(adapter->outgoingChatMessageSink(500), nullptr);
    EXPECT_EQ(adapter->outgoingChatMessageSink(600), nullptr);
}

TEST_F(CallAdapterTest, ARemovedGroupLeavesTheConversation)
{
    created(500);
    FakeConvGroup group(500, {10, 20});
    groups.complete(&group);
    session.take();
    // The loss of the group is treated like a departure of the local avatar: the adapter sends the
    // leave record itself and forgets the conversation, without a call from the session.
    group.users[0]->onGroupRemoved(&group, 500);
    std::vector<CallMsg> sent = channel.take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]->type_, CallMessageTypeLeaveConversation);
    EXPECT_EQ(adapter->outgoingChatMessageSink(500), nullptr);
    EXPECT_TRUE(log.has(u"::onGroupRemoved - GroupId 500\n", 4));
}

} // namespace
