// The session's conversations over the real conversation record adapter and a recording channel:
// cpids before server ids, invites by name, create requests, leaving early, members and the
// system lines, invitation results, incoming chat.
#include "ImTransport/ImSessionConversations.h"

#include "ImTransport/CallToPluginTransportAdapter.h"
#include "ImTransportFakes.h"
#include "RecordingAvatarDirectory.h"
#include "TestLogCapture.h"
#include "ZamtaText/Utf8Strings.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Strings = std::vector<std::string>;

// One object listens both to the session and to single conversations and writes their calls into
// one list, so a test can check the order across both.
struct Listener final : ImConversationsListener, PixImConversationListener
{
    void conversationCreated(ImPluginConversation* c) override
    {
        heard.push_back("created " + std::to_string(c->cpid()));
        // The pointer is kept because the listener side has to destroy the conversation; the
        // fixture's destructor does it.
        conversations.push_back(c);
    }
    void conversationInvited(ImPluginConversation* c) override
    {
        heard.push_back("invited " + std::to_string(c->cpid()));
        conversations.push_back(c);
        // Only invited conversations get this listener. Member events of created ones are not
        // recorded.
        c->setListener(this);
    }
    void conversationEnded(ImCpid cpid) override { heard.push_back("ended " + std::to_string(cpid)); }
    void chatMessage(PixImChatMessage* m) override
    {
        // The data is read as zero-terminated text, and null data is written as an empty string.
        const char* text = reinterpret_cast<const char*>(m->data());
        heard.push_back("line " + std::to_string(m->conversationId()) + " " + std::to_string(m->authorDoid()) + " " +
                        std::string(text != nullptr ? text : ""));
        // The text above stops at the first zero, so the full length, closing zero included, is
        // kept separately.
        lengths.push_back(m->dataLength());
        // The listener owns the message it is handed. The release comes last because text points
        // into its data.
        m->release();
    }
    void invitationResult(const char* invitee, const char* own, int kind, const char* text, ImCpid cpid,
                          u64 id) override
    {
        // The invitee and the text may be null and are then written as (null), which keeps a
        // missing name apart from an empty one.
        heard.push_back("result " + std::string(invitee ? invitee : "(null)") + " " + own + " " + std::to_string(kind) +
                        " " + (text ? text : "(null)") + " " + std::to_string(cpid) + " " + std::to_string(id));
    }
    void memberAdded(const char* name) override { heard.push_back(std::string("+") + name); }
    void memberRemoved(const char* name) override { heard.push_back(std::string("-") + name); }
    Strings take()
    {
        Strings out;
        out.swap(heard);
        return out;
    }
    Strings heard;
    // Not emptied by take(), so lengths add up over a whole test.
    std::vector<size_t> lengths;
    std::vector<ImPluginConversation*> conversations;
};

// The session runs on the real adapter, with fakes only at the outer ends: the channel, the groups
// and the name directory. A pushed record passes through the adapter to the session and on to the
// listener, and a session call comes out as records in the channel.
class SessionConversationsTest : public ::testing::Test
{
protected:
    SessionConversationsTest()
    {
        adapter = NewCallToPluginTransportAdapter();
        adapter->setEtpServiceManager(&channel);
        adapter->setGroupManager(&groups);
        adapter->setIncomingChatMessageSink(&session);
        adapter->conversationTransport()->setConversationTransportUser(&session);
        adapter->setRunMode(RunModeOperating);
        channel.open();
        session.setTransport(adapter);
        session.setAvatarDirectory(&directory);
        session.setListener(&listener);
        // Own doid and name. Doid 10 must match the one used in the pushed records, and "Ann"
        // returns as the originator and as the own name in results.
        session.setPilot(10, "Ann");
    }
    ~SessionConversationsTest() override
    {
        // The conversation objects go first and the adapter after them, while the session and the
        // fakes are still alive.
        for (ImPluginConversation* c : listener.conversations)
            c->destroy();
        adapter->deleteMe();
    }
    // The records sent since the last call, as "type groupId initiationId-or-doid".
    Strings sent()
    {
        // For example, "0 0 id 0" is a create request without a group and with request id 0, and
        // "2 500 invite 20" invites doid 20 into group 500. Other types show only type and group:
        // "3 700" is an acceptance, "6 500" a leave.
        Strings out;
        for (const CallMsg& m : channel.take()) {
            std::string s = std::to_string(m->type_) + " " + std::to_string(m->groupId);
            if (m->type_ == CallMessageTypeNewConversation)
                s += " id " + std::to_string(m->newConversation.initiationId);
            if (m->type_ == CallMessageTypeInvite)
                s += " invite " + std::to_string(m->invite.invitedDoid);
            out.push_back(s);
        }
        return out;
    }

    TestLogCapture log{u"ImPluginZamta"};
    FakeCallChannel channel;
    FakeConvGroups groups;
    RecordingAvatarDirectory directory;
    Listener listener;
    PoxCallToPluginTransportAdapter* adapter = nullptr;
    // Declared last and so destroyed first among the members, before the directory and listener it
    // points to.
    ImSessionConversations session{nullptr};
};

TEST_F(SessionConversationsTest, RequestIdsRunFrom0To253AndWrap)
{
    std::vector<int> ids;
    // No request is answered, so each round opens another conversation. Rounds 0 to 253 use those
    // ids, round 254 gets 0 again and round 255 gets 1.
    for (int i = 0; i < 256; ++i) {
        session.inviteByName("Bob", 0);
        directory.answer(u"Bob", 20);
        // The invite itself is not sent yet, as it needs the server's group id; each round leaves
        // one create request.
        for (const CallMsg& m : channel.take())
            ids.push_back(m->newConversation.initiationId);
    }
    ASSERT_EQ(ids.size(), 256u);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(ids[static_cast<size_t>(i)], i % 254) << i;
}

TEST_F(SessionConversationsTest, TwoInvitesBeforeCreationMakeOneRequestAndBothInvites)
{
    // A cpid of 0 asks for a new conversation. The returned number is valid at once, before the
    // server has given an id.
    const ImCpid cpid = session.inviteByName("Bob", 0);
    EXPECT_EQ(cpid, 1u);
    EXPECT_EQ(NarrowText(directory.lookups.back()->name.c_str()), "Bob");
    EXPECT_TRUE(directory.lookups.back()->started);
    directory.answer(u"Bob", 20);
    EXPECT_EQ(session.inviteByName("Cy", cpid), cpid);
    directory.answer(u"Cy", 30);
    // Both names are resolved by now, but the second joins the waiting list of the first request
    // instead of making its own.
    EXPECT_EQ(sent(), (Strings{"0 0 id 0"}));
    // A known cpid without a server id is treated like an unknown one here, hence the wording of
    // the log line.
    EXPECT_EQ(session.outgoingChatMessageSink(cpid), nullptr);
    EXPECT_TRUE(log.has(u"Unknown Cpid 1: cannot provide outgoingChatMessageSink\n", 3));
    EXPECT_EQ(session.conversationIdForCpid(cpid), ImConversationIdNone);

    // Request id 0 ties this answer to the waiting conversation. Its invites then leave in the
    // order in which the names were resolved.
    channel.push(NewCallMessageTypeNewConversation(500, 0, 10, 0, false, true, nullptr, nullptr));
    EXPECT_EQ(sent(), (Strings{"2 500 invite 20", "2 500 invite 30"}));
    EXPECT_EQ(listener.take(), (Strings{"created 1"}));
    EXPECT_EQ(session.conversationIdForCpid(cpid), 500u);
    EXPECT_EQ(session.cpidForConversationId(500), cpid);
    EXPECT_NE(session.outgoingChatMessageSink(cpid), nullptr);
    EXPECT_STREQ(listener.conversations[0]->originatorName(), "Ann");

    // A third invite into the created conversation invites at once and asks for nothing new.
    session.inviteByName("Dee", cpid);
    directory.answer(u"Dee", 40);
    EXPECT_EQ(sent(), (Strings{"2 500 invite 40"}));
}

TEST_F(SessionConversationsTest, ANewerInviteReplacesARunningLookup)
{
    const ImCpid cpid = session.inviteByName("Bob", 0);
    // Kept so that the old lookup can still be answered by hand after the newer one has replaced
    // it.
    RecordingAvatarDirectory::Lookup* first = directory.lookups.back().get();
    session.inviteByName("Cy", cpid);
    directory.answer(u"Cy", 30);
    // The replacement happened before any answer, so Bob never counts as invited and the one
    // create request is made for Cy.
    EXPECT_EQ(sent(), (Strings{"0 0 id 0"}));
    // The earlier name's answer only fills the name cache.
    first->user->nameAndDoidResponse(first, u"Bob", 20);
    EXPECT_TRUE(sent().empty());
    EXPECT_STREQ(session.cachedName(20), "Bob");
    channel.push(NewCallMessageTypeNewConversation(500, 0, 10, 0, false, true, nullptr, nullptr));
    // Had the late answer been treated as an invite, doid 20 would appear here as well.
    EXPECT_EQ(sent(), (Strings{"2 500 invite 30"}));
}

TEST_F(SessionConversationsTest, LeavingBeforeCreationLeavesWhenItIsCreated)
{
    const ImCpid cpid = session.inviteByName("Bob", 0);
    directory.answer(u"Bob", 20);
    sent();
    // There is no server id to leave with yet, so the wish is noted by cpid and carried out when
    // the answer arrives.
    session.leaveConversation(cpid);
    EXPECT_TRUE(log.contains(u"to conLeaving table\n", 4));
    channel.push(NewCallMessageTypeNewConversation(500, 0, 10, 0, false, true, nullptr, nullptr));
    // The waiting invite still goes out, and the leave follows it. The listener is not told of a
    // conversation that ends at once.
    EXPECT_EQ(sent(), (Strings{"2 500 invite 20", "6 500"}));
    EXPECT_TRUE(listener.take().empty());
    EXPECT_TRUE(log.contains(u"Found conversation cpid 1 in con leaving table.\n"));

    // Unknown cpids are only logged.
    session.leaveConversation(77);
    EXPECT_TRUE(log.has(u"SessionZamta::leaveConversation - Cannot find ImConversationId for cpid 77\n", 3));
    EXPECT_TRUE(sent().empty());
}

TEST_F(SessionConversationsTest, TheTextsOfMembersAndResults)
{
    // Offered: joined at once, members named as their lookups answer.
    channel.push(NewCallMessageTypeInvite(700, 10, 20, nullptr));
    EXPECT_EQ(listener.take(), (Strings{"invited 1"}));
    // The session accepts the offer itself; the test made no call for it.
    EXPECT_EQ(sent(), (Strings{"3 700"}));
    // The inviter is known only by doid 20 until the lookup answers, so there is no name to give.
    EXPECT_EQ(listener.conversations[0]->originatorName(), nullptr);
    channel.push(NewCallMessageTypeNewConversation(700, 9, 20, 10, false, true, nullptr, nullptr));
    FakeConvGroup group(700, {20});
    groups.complete(&group);
    directory.answer(u"Bob", 20);
    group.users[0]->onMemberAdded(&group, 30);
    directory.answer(u"Cy", 30);
    EXPECT_EQ(listener.take(), (Strings{"+Bob", "line 1 1 Bob is participating in the conversation.", "+Cy",
                                        "line 1 1 Cy has been added to the conversation."}));
    EXPECT_EQ(listener.conversations[0]->memberCount(), 2);
    EXPECT_STREQ(listener.conversations[0]->member(1), "Cy");
    // An index at or past the member count gives null.
    EXPECT_EQ(listener.conversations[0]->member(2), nullptr);
    group.users[0]->onMemberRemoved(&group, 30);
    // Doid 10 is the local avatar, who is not in the member list, so this removal produces neither
    // an event nor a line.
    group.users[0]->onMemberRemoved(&group, 10);
    EXPECT_EQ(listener.take(), (Strings{"-Cy", "line 1 1 Cy has left the conversation."}));

    // Results of invitations in that conversation.
    channel.push(NewCallMessageTypeInviteAccept(700, 20));
    channel.push(NewCallMessageTypeInviteReject(700, 30, 1));
    channel.push(NewCallMessageTypeInviteFailure(700, 40, 10, u"busy", CallInviteFailureTypeUnknownError));
    // Kinds 1, 2 and 3 stand for accepted, rejected and failed. Cy has left, but the name is still
    // cached; doid 40 was never looked up and gives null. The last two numbers are cpid and server
    // id.
    EXPECT_EQ(listener.take(), (Strings{"result Bob Ann 1 (null) 1 700", "result Cy Ann 2 Your chat invitation was not accepted 1 700",
                                        "result (null) Ann 3 Your chat invitation failed.\nReason: busy 1 700"}));

    // An unknown name, and a create request the channel refuses.
    const ImCpid second = session.inviteByName("Nobody", 0);
    // A null name with doid 0 is the directory's answer for an unknown person. No create request
    // follows, so the result has a cpid but no conversation id.
    directory.answer(nullptr, 0);
    EXPECT_EQ(listener.take(), (Strings{"result (null) Ann 3 The person you are trying to call does not exist.  Please try "
                                        "calling someone else. " + std::to_string(second) + " " +
                                        std::to_string(ImConversationIdNone)}));
    // With the channel gone the create request fails at once, and the invitation is reported as
    // failed although the name was found.
    adapter->transportManager()->setRunMode(RunModeFrozen);
    const ImCpid third = session.inviteByName("Bob", 0);
    directory.answer(u"Bob", 20);
    EXPECT_EQ(listener.take(), (Strings{"result Bob Ann 3 The invitation failed due to a network or server problem. " +
                                        std::to_string(third) + " " + std::to_string(ImConversationIdNone)}));
    EXPECT_TRUE(log.has(u"requestNewConversation failed.  Maybe the server is down?", 3));
    // The conversations leave their group while it still exists.
    adapter->setRunMode(RunModeFrozen);
    EXPECT_TRUE(group.users.empty());
}

TEST_F(SessionConversationsTest, SystemLinesAreCutAt2048BytesAndChatGoesToTheCpid)
{
    channel.push(NewCallMessageTypeInvite(700, 10, 20, nullptr));
    listener.take();
    // 1,100 two-byte characters: cut to whole characters within 2,047 bytes.
    session.postSystemLine(1, std::u16string(1100, u'\u00e9'));
    ASSERT_EQ(listener.lengths.size(), 1u);
    EXPECT_EQ(listener.lengths[0], 2047u);  // 1,023 characters and the zero
    listener.take();

    channel.push(NewCallMessageTypeNewConversation(700, 9, 20, 10, false, true, nullptr, nullptr));
    channel.push(NewCallMessageTypeMessage(700, 20, u"hello there", true));
    // The message arrives for server id 700 and is passed on under cpid 1, the number the listener
    // knows; the author stays the real doid.
    EXPECT_EQ(listener.take(), (Strings{"line 1 20 hello there"}));
    // A message for a conversation the session does not know is dropped with a line.
    PixImChatMessage* stray = session.newChatMessage();
    stray->setConversationId(999);
    stray->setAuthorDoid(20);
    // True means the message was taken over, even though it is dropped, so the test must not
    // release it.
    EXPECT_TRUE(session.deliverChatMessage(stray));
    EXPECT_TRUE(listener.take().empty());
    // 0 stands for no conversation; cpids given out start at 1.
    EXPECT_EQ(session.cpidForConversationId(999), 0u);
    EXPECT_TRUE(log.has(u"SessionZamta: chat message for unknown conversation 999 from 20 dropped\n", 3));

    // The server ends it.
    channel.push(NewCallMessageTypeRemoveConversation(700, 20));
    EXPECT_EQ(listener.take(), (Strings{"ended 1"}));
}

} // namespace
