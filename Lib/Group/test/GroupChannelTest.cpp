// The group protocol end to end: a client-mode manager loads groups over an authenticated channel
// from a host-mode manager that loads them from its group service.
#include "GroupChannelSupport.h"

#include "TestLogCapture.h"
#include "ZamtaCore/Heap.h"

#include <gtest/gtest.h>

namespace {

// Builds a predictable group: FixtureRow(77, 450) is named G77, is owned by 577 and has the
// members 10000 to 10449. The tests rely on these numbers.
GroupRow FixtureRow(u64 id, int members)
{
    GroupRow row;
    row.id = id;
    row.name = "G";
    row.name += std::to_string(id);
    row.owner = 500 + id;
    for (int i = 0; i < members; ++i)
        row.members.push_back(10000 + static_cast<u64>(i));
    return row;
}

// Adds two groups homed at the host to the channel fixture. Group 77 has 450 members, enough to
// need several member batches, and group 78 has 2. No connection is opened here, because some
// tests need requests to wait for one.
class GroupChannelTest : public GroupChannelFixture
{
protected:
    void SetUp() override
    {
        GroupChannelFixture::SetUp();
        for (const GroupRow& row : {FixtureRow(77, 450), FixtureRow(78, 2)}) {
            getter.rows.push_back(row);
            local.homeHere({row.id});
        }
    }
    // Starts the request at once. The answer arrives later through the requester, which must
    // therefore stay alive until the queue has been run.
    PixRequest* get(u64 id, RecordingRequester* requester)
    {
        PixRequest* r = client->groupManager()->getGroupById(id, requester);
        r->startRequest();
        return r;
    }
    // Interest is kept under the peer's doid with address 0, because that is how the host's end of
    // the connection was set up. False can also mean that the host no longer has the group at all,
    // so tests that care check the cache count as well.
    bool hostHasInterest(u64 id)
    {
        PixGroup* g = host->groupManager()->findGroupById(id);
        // The null check comes first, since a group the host has dropped has no interest list to
        // ask.
        return g != nullptr && host->groupInterestList(g)->hasConnectionPointInterest(0, kClientDoid);
    }
    // A group message sent by a second peer of the host, over its own authenticated connection.
    void sendFromIntruder(GroupMessage* m)
    {
        // The second connection is made on first use and then kept, so several messages from one
        // test arrive from the same peer.
        if (intruder == nullptr) {
            PoxEtpMemoryTransportPair* pair = NewEtpMemoryTransportPair();
            pairs.push_back(pair);
            // The peer uses doid 99, which the key directory does not know yet, so it gets a copy
            // of the client's entry before the connections are made.
            keys.entries[99] = keys.entries[kClientDoid];
            intruder = newConnection(kHostDoid, 0, pair->end(0));
            extra.push_back(intruder);
            PoxEtpConnection1* hostSide = newConnection(99, 0, pair->end(1));
            extra.push_back(hostSide);
            // Only the host's end is offered to the host manager, which then sees doid 99 as a
            // peer separate from the client's 42. Both ends are in extra, so TearDown deletes them
            // before the transport pair.
            hostServices.open(hostSide->castToPixEtpConnection());
        }
        PoTbuf* tbuf = MakeTbufForGroupMessage(m);
        // The message is already encoded in the buffer, and this function has taken it over from
        // the caller.
        delete m;
        EXPECT_TRUE(intruder->castToPixEtpConnection()->sendTbufChain(EtpControlIdGroup, PoTbufChain::fromTbuf(tbuf)));
        local.settle();
    }
    // The doids are used only for the add and remove types and are ignored for the others. The
    // caller owns the new message and must hand it on or delete it.
    static GroupMessage* Message(GroupMessageType type, u64 id, std::vector<u64> doids = {})
    {
        GroupMessage* m = ZAMTA_NEW(GroupMessage)();
        m->type = type;
        m->groupId = id;
        if (type == GroupMessageTypeAddMember || type == GroupMessageTypeRemoveMember) {
            m->addOrRemoveMember.numDoids = static_cast<int>(doids.size());
            m->addOrRemoveMember.doids = ZAMTA_NEW_ARRAY(u64, doids.size());
            std::copy(doids.begin(), doids.end(), m->addOrRemoveMember.doids);
        }
        return m;
    }

    PoxEtpConnection1* intruder = nullptr;
};

TEST_F(GroupChannelTest, RequestsWaitForTheConnectionAndGoOutNewestFirst)
{
    TestLogCapture log;
    RecordingRequester first, second, joined;
    get(77, &first);
    get(77, &joined);  // joins the loading entry: one message only
    local.vq.advance(1.0);
    get(78, &second);
    EXPECT_FALSE(log.contains(u"seconds old"));
    // The clock now stands at 3.5 seconds. Group 77 was asked for at 0 and group 78 at 1.0, which
    // gives the ages 3.5 and 2.5 expected below.
    local.vq.advance(2.5);
    client->checkPendingGroupMessages();
    // Three requests leave only two pending messages, since the second request for 77 shares the
    // first one's.
    EXPECT_EQ(log.count(u"GroupManager::checkPendingGroupMessages - pending group message for HostAddr: "), 2);
    EXPECT_TRUE(log.contains(u"GroupMessageType: 1, Age: 3.5000 seconds old"));
    EXPECT_TRUE(log.contains(u"GroupMessageType: 1, Age: 2.5000 seconds old"));
    EXPECT_TRUE(first.events.empty());

    connectInMemory();
    local.settle();
    const int asked78 = log.find(u"GroupManagerForwardedGetGroupRequest::go - asked to get groupId: 78, groupName:  for "
                                 u"connectionPointDoid: 42, connectionPointHostAddr: 0.0.0.0:0.\n");
    const int asked77 = log.find(u"GroupManagerForwardedGetGroupRequest::go - asked to get groupId: 77, groupName:  for "
                                 u"connectionPointDoid: 42, connectionPointHostAddr: 0.0.0.0:0.\n");
    ASSERT_GE(asked78, 0);
    ASSERT_GE(asked77, 0);
    // Group 78 was asked for last, yet its message reaches the host first.
    EXPECT_LT(asked78, asked77);

    ASSERT_EQ(first.events, std::vector<std::string>{"got"});
    ASSERT_EQ(joined.events, std::vector<std::string>{"got"});
    ASSERT_EQ(second.events, std::vector<std::string>{"got"});
    // Both waiters get the same cached object, not a copy each.
    EXPECT_EQ(first.got, joined.got);
    EXPECT_EQ(first.got->memberCount(), 450u);
    EXPECT_TRUE(first.got->isMember(10449));
    EXPECT_EQ(first.got->groupOwner(), 577u);
    EXPECT_EQ(second.got->memberCount(), 2u);
    // The host answered the forwarded request with the settings, three batches and the end.
    EXPECT_EQ(log.count(u"Etp Received message - Group 77 group settings, owner 577."), 1);
    // The 450 members travel as 200 + 200 + 50.
    EXPECT_EQ(log.count(u"Etp Received message - Add (200 doids) first is"), 2);
    EXPECT_EQ(log.count(u"Etp Received message - Add (50 doids) first is"), 1);
    EXPECT_EQ(log.count(u"Etp Received message - Group 77 group synched up now."), 1);
    EXPECT_TRUE(hostHasInterest(77));
    GroupManagerCachedGroup info;
    ASSERT_TRUE(client->cachedGroupInfo(0, &info));
    EXPECT_EQ(info.state, GroupManagerGroupInfoStateGroupLoaded);
}

TEST_F(GroupChannelTest, OverLoopbackTcp)
{
    connectOverTcp();
    RecordingRequester requester;
    get(77, &requester);
    // Real sockets deliver only when they are polled, so settling the virtual queue is not enough.
    // The wait is bounded in time.
    ASSERT_TRUE(pollUntil([&] { return !requester.events.empty(); }));
    ASSERT_EQ(requester.events, std::vector<std::string>{"got"});
    EXPECT_EQ(requester.got->memberCount(), 450u);
    EXPECT_TRUE(hostHasInterest(77));
}

TEST_F(GroupChannelTest, AGroupTheHostCannotLoadIsPurgedForTheWaiters)
{
    connectInMemory();
    TestLogCapture log(u"Group");
    RecordingRequester requester;
    get(999, &requester);  // no home for it
    local.settle();
    // The waiter hears only that the group was purged. The reason, that no home was found, stays
    // in the host's log, and neither side keeps an entry for the failed load.
    ASSERT_EQ(requester.errors, std::vector<std::string>{"Group was purged"});
    EXPECT_EQ(client->cachedGroupCount(), 0);
    EXPECT_EQ(host->cachedGroupCount(), 0);
    EXPECT_TRUE(log.contains(u"GroupManagerForwardedGetGroupRequest::onGroupManagerRequestError - error: "
                             u"'Group - unable to get ObHome for GroupId: 999: no home for doid' for GroupId: 999\n"));
}

TEST_F(GroupChannelTest, OnlyTheHostAnswersSettingsForAnUnknownGroup)
{
    connectInMemory();
    TestLogCapture log(u"Group");
    // Settings for a group the host does not know: it tells the sender to stop; the client, told
    // so about a group it does not know either, answers nothing.
    GroupMessage* settings = Message(GroupMessageTypeGroupSettings, 555);
    client->groupMessageSender()->sendGroupMessage(settings, 0, 0);
    local.settle();
    // One line comes from the host, on receiving the settings (type 6), and one from the client,
    // on receiving the reply (type 7). A third would mean that the client had answered, and two
    // sides ignorant of the group could go on answering each other.
    EXPECT_EQ(log.count(u"nothing known about GroupId: 555.  Telling sender to stop pestering me."), 2);
    EXPECT_TRUE(log.contains(u"GroupManager::notifyNewGroupMessageReceived sender is Doid: 42, HostAddr: 0.0.0.0:0, "
                             u"GroupMessageType: 6.\n"));
    EXPECT_TRUE(log.contains(u"GroupManager::notifyNewGroupMessageReceived sender is Doid: 0, HostAddr: 10.0.0.5:80, "
                             u"GroupMessageType: 7.\n"));
}

TEST_F(GroupChannelTest, LosingTheConnectionDropsTheClientsCacheAndTheHostsInterest)
{
    connectInMemory();
    RecordingRequester requester;
    get(77, &requester);
    local.settle();
    ASSERT_EQ(client->cachedGroupCount(), 1);
    closeClientSide();
    // The cache is empty as soon as the connection is deleted, without running the queue. The
    // host's own end is still open, so its interest lasts until that end goes too.
    EXPECT_EQ(client->cachedGroupCount(), 0);
    EXPECT_TRUE(hostHasInterest(77));
    hostConnection->deleteMe();
    // Cleared so that TearDown does not delete the connection a second time.
    hostConnection = nullptr;
    EXPECT_FALSE(hostHasInterest(77));
    EXPECT_EQ(host->cachedGroupCount(), 1);  // homed here: it depends on no connection
}

TEST_F(GroupChannelTest, UnusedGroupIsPurgedAfter180SecondsAndTheHostIsTold)
{
    connectInMemory();
    RecordingRequester requester;
    get(77, &requester);
    local.settle();
    ASSERT_EQ(requester.events, std::vector<std::string>{"got"});
    // Stops one second short of the purge check, to show that the group is not dropped early.
    local.vq.advance(GroupPurgeCheckSeconds - 1);
    EXPECT_EQ(client->cachedGroupCount(), 1);
    local.vq.advance(1);
    local.settle();
    EXPECT_EQ(client->cachedGroupCount(), 0);
    EXPECT_FALSE(hostHasInterest(77));
}

TEST_F(GroupChannelTest, GroupUsedByAWaitingRequestStaysCached)
{
    connectInMemory();
    RecordingRequester requester;
    get(77, &requester);
    local.settle();
    // Set after group 77 has loaded, so only the load of 78 gets stuck at the host's group
    // service.
    getter.hold = true;
    // A second group, still loading, keeps its entry while a request waits for it.
    RecordingRequester waiting;
    get(78, &waiting);
    local.vq.advance(GroupPurgeCheckSeconds);
    local.settle();
    // The idle group 77 has been purged; the entry left is 78, as its later answer shows.
    EXPECT_EQ(client->cachedGroupCount(), 1);
    getter.answerHeld();
    local.settle();
    EXPECT_EQ(waiting.events, std::vector<std::string>{"got"});
}

TEST_F(GroupChannelTest, HostAppliesUpdatesOnlyFromTheConnectionTheGroupDependsOn)
{
    connectInMemory();
    RecordingRequester requester;
    get(77, &requester);
    local.settle();
    PixGroup* hostGroup = host->groupManager()->findGroupById(77);
    ASSERT_NE(hostGroup, nullptr);
    TestLogCapture log(u"Group");
    sendFromIntruder(Message(GroupMessageTypeAddMember, 77, {123}));
    sendFromIntruder(Message(GroupMessageTypeGroupPurged, 77));
    EXPECT_FALSE(hostGroup->isMember(123));
    EXPECT_EQ(host->cachedGroupCount(), 1);
    // One line for the refused addition and one for the refused purge.
    EXPECT_EQ(log.count(u"not the connection the group depends on"), 2);
    // The client's copy is not touched either, and nothing reached it.
    EXPECT_FALSE(requester.got->isMember(123));
    // A message given through the local receiver face is applied.
    host->receiveGroupMessage(Message(GroupMessageTypeAddMember, 77, {124}));
    local.settle();
    EXPECT_TRUE(hostGroup->isMember(124));
    // ... and travels on to the client, which depends on the host.
    EXPECT_TRUE(requester.got->isMember(124));
}

TEST_F(GroupChannelTest, ClientAppliesUpdatesOnlyFromItsConnection)
{
    connectInMemory();
    RecordingRequester requester;
    get(77, &requester);
    local.settle();
    // A second connection in client mode: its messages for the group are dropped.
    PoxEtpMemoryTransportPair* pair = NewEtpMemoryTransportPair();
    pairs.push_back(pair);
    // This end plays a host that the client did not ask, while the other end is offered to the
    // client manager as peer 99.
    PoxEtpConnection1* other = newConnection(kClientDoid, 0, pair->end(0));
    extra.push_back(other);
    PoxEtpConnection1* clientSide = newConnection(99, 0, pair->end(1));
    extra.push_back(clientSide);
    keys.entries[99] = keys.entries[kClientDoid];
    clientServices.open(clientSide->castToPixEtpConnection());
    // 10000 is the first member of every fixture row, so a removal that was wrongly applied would
    // show.
    GroupMessage* m = Message(GroupMessageTypeRemoveMember, 77, {10000});
    PoTbuf* tbuf = MakeTbufForGroupMessage(m);
    delete m;
    other->castToPixEtpConnection()->sendTbufChain(EtpControlIdGroup, PoTbufChain::fromTbuf(tbuf));
    local.settle();
    EXPECT_TRUE(requester.got->isMember(10000));
}

}  // namespace
