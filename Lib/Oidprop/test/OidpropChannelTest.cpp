// The whole path: the database, the OVP client and the channel over 127.0.0.1 TCP, against the
// loopback property server, with updates through the service-request client.
#include "OidpropChannelFixture.h"

#include <tuple>

namespace {

// One get goes the whole way: the database subscribes through the client, the server sends its
// values over TCP, and the request completes once they are in.
TEST_F(OidpropChannelTest, PreferencesLoadWithTheServersValues)
{
    server.fill(kPilot, u"/p_preferences", u"ui/color", u"blue");
    server.fill(kPilot, u"/p_preferences", u"sound", u"on");
    ClientSide& c = newClient(u"A");
    connect(c);
    PixOidpropSubtree* s = nullptr;
    ASSERT_TRUE(get(c, kPilot, u"/p_preferences", &s));
    EXPECT_EQ(Value(s, u"ui/color"), "blue");
    EXPECT_EQ(Value(s, u"sound"), "on");
    // The server saw one Subscribe for the get, and reading the values afterwards sent nothing
    // more.
    EXPECT_EQ(server.received, Strings{"1 42 /p_preferences"});
    s->release();
    // A missing subtree fails with its error.
    PixOidpropSubtree* missing = nullptr;
    // get also returns false on a timeout, so what shows here is that no subtree was handed out.
    EXPECT_FALSE(get(c, kPilot, u"/p_missing", &missing));
    EXPECT_EQ(missing, nullptr);
}

// Two clients hold the same subtree over separate connections. The first updates two paths in one
// request, and the second must hear of both without asking.
TEST_F(OidpropChannelTest, AnUpdateCompletesWhenBothValuesCameBackAndAnotherClientSeesThem)
{
    server.fill(kPilot, u"/p_preferences", u"a", u"1");
    ClientSide& first = newClient(u"A");
    ClientSide& second = newClient(u"B");
    connect(first);
    connect(second);
    PixOidpropSubtree* mine = nullptr;
    PixOidpropSubtree* theirs = nullptr;
    ASSERT_TRUE(get(first, kPilot, u"/p_preferences", &mine));
    ASSERT_TRUE(get(second, kPilot, u"/p_preferences", &theirs));
    RecordingUser watcher;
    theirs->addUser(&watcher);
    OidpropUpdate updates[2];
    updates[0].type = 2;
    updates[0].path = Sid(u"a");
    // The value contains markup characters and has to reach both clients unchanged.
    updates[0].value = Sid(u"<2>");
    updates[1].type = 2;
    // Neither b nor b/c exists yet, so the update also has to bring the path into being on both
    // sides.
    updates[1].path = Sid(u"b/c");
    updates[1].value = Sid(u"new");
    RecordingRequester requester;
    PixTaskRequest* r = mine->newUpdateRequest(updates, 2);
    r->setRequester(&requester);
    r->startRequest();
    ASSERT_TRUE(pollUntil([&] { return requester.completed + requester.failed > 0; }));
    EXPECT_EQ(requester.completed, 1);
    EXPECT_EQ(Value(mine, u"a"), "<2>");
    EXPECT_EQ(Value(mine, u"b/c"), "new");
    // The request's completion says nothing about the second client, whose values travel on its
    // own connection, so this needs a wait of its own.
    ASSERT_TRUE(pollUntil([&] { return watcher.heard.size() == 2; }));
    // The values arrive in the order of the array. The versions fit one counter in the server that
    // each write moves on: the single fill gives 101, and the two updates give 102 and 103.
    EXPECT_EQ(watcher.take(), (Strings{"value a=<2>@102", "value b/c=new@103"}));
    mine->release();
    theirs->release();
}

// Covers what a client must catch up on after losing its connection: a deletion, a change, an
// untouched value and an update of its own that was sent meanwhile.
TEST_F(OidpropChannelTest, AfterAnOutageTheResyncTellsOfEveryChangeAndAPendingUpdateCompletes)
{
    server.fill(kPilot, u"/p_preferences", u"keep", u"k");
    server.fill(kPilot, u"/p_preferences", u"gone", u"g");
    server.fill(kPilot, u"/p_preferences", u"changed", u"c1");
    server.fill(kPilot, u"/n_live", u"x", u"1");
    ClientSide& c = newClient(u"A");
    connect(c);
    PixOidpropSubtree* s = nullptr;
    ASSERT_TRUE(get(c, kPilot, u"/p_preferences", &s));
    PixOidpropSubtree* live = nullptr;
    ASSERT_TRUE(get(c, kPilot, u"/n_live", &live));
    RecordingUser user;
    s->addUser(&user);
    // The subtrees stay held while the connection is gone, so there is something to resubscribe
    // later.
    drop(c);
    // While the connection is down: another user deletes one value and changes another, and our
    // update cannot reach the server's subscription yet.
    server.change(kPilot, u"/p_preferences", u"gone", std::nullopt);
    server.change(kPilot, u"/p_preferences", u"changed", u"c2");
    OidpropUpdate update;
    update.type = 2;
    update.path = Sid(u"mine");
    update.value = Sid(u"m");
    RecordingRequester requester;
    PixTaskRequest* r = s->newUpdateRequest(&update, 1);
    r->setRequester(&requester);
    r->startRequest();
    // Waits until the update has reached the service. It still must not be complete, because
    // completion needs the new value to come back over the channel, which is down.
    pollUntil([&] { return server.updateCalls == 1; });
    EXPECT_EQ(requester.completed, 0);
    // Forgets the first two Subscribes, so the check after reconnecting sees only what the new
    // connection caused.
    server.received.clear();
    connect(c);
    ASSERT_TRUE(pollUntil([&] { return requester.completed == 1; }));
    // Every subscription is sent again; the transient one asks for its subtree to be made.
    EXPECT_EQ(server.received, (Strings{"1 42 /p_preferences", "1 42 /n_live make"}));
    const Strings heard = user.take();
    // Worked numbers: four fills take 101 to 104, the deletion 105 and the change 106. The deleted
    // value is told with version 0. Each line is searched for by itself, so the order of the other
    // notifications does not matter.
    EXPECT_NE(std::find(heard.begin(), heard.end(), "value changed=c2@106"), heard.end());
    EXPECT_NE(std::find(heard.begin(), heard.end(), "value gone=<null>@0"), heard.end());
    // The value was sent again with the same text and version, which must stay silent.
    EXPECT_EQ(std::count_if(heard.begin(), heard.end(), [](const std::string& h) { return h.find("keep") != std::string::npos; }),
              0);
    EXPECT_EQ(Value(s, u"keep"), "k");
    EXPECT_EQ(Value(s, u"changed"), "c2");
    EXPECT_EQ(Value(s, u"mine"), "m");
    // The node outlives its value: child still finds it, and only the value is null.
    EXPECT_EQ(s->rootNode()->child(Sid(u"gone"))->value(), StringIdNull);
    EXPECT_EQ(Value(live, u"x"), "1");
    live->release();
    s->release();
}

} // namespace

namespace {

// With the single channel off, each oid is served over the connection of its own home host. The
// gets start before any connection exists and have to wait for theirs.
TEST_F(OidpropChannelTest, PerHostModeSubscribesAtEachOidsHomeFoundByTheObjectHomeService)
{
    LoopbackOidpropServer other;
    // The two addresses serve only as distinct keys for hosts. The sockets opened by connectTo use
    // ports chosen by the stack, not 7101 or 7102.
    const u64 hostA = MakeHostAddr(InetAddrLoopback, InetPortToNet(7101));
    const u64 hostB = MakeHostAddr(InetAddrLoopback, InetPortToNet(7102));
    server.fill(100, u"/p_a", u"k", u"on A");
    other.fill(200, u"/p_b", u"k", u"on B");
    FakeDobHome home;
    // Oid 300 is left out on purpose of the lookup, so its get finds no home.
    home.homes = {{100, hostA}, {200, hostB}};
    OVPHomeLookupOverDobHome lookup(&home);
    ClientSide& c = newClient(u"A");
    // The ClientSide constructor turned the single channel on, so it has to be switched off here
    // before the first request.
    c.ovp->setSingleChannel(false);
    c.ovp->setHomeLookupService(&lookup);
    RecordingRequester gotA, gotB, gotNone;
    PixOidpropSubtree* a = nullptr;
    PixOidpropSubtree* b = nullptr;
    PixOidpropSubtree* none = nullptr;
    // Three independent gets, each with its own requester and result pointer, so one that stays
    // unanswered cannot hide behind the others.
    for (auto [oid, name, out, requester] :
         {std::tuple{u64(100), u"/p_a", &a, &gotA}, std::tuple{u64(200), u"/p_b", &b, &gotB},
          std::tuple{u64(300), u"/p_c", &none, &gotNone}}) {
        PixTaskRequest* r = c.db->asOidpropManager()->newGetSubtreeRequest(oid, Sid(name), StringIdNull, out);
        r->setRequester(requester);
        r->startRequest();
    }
    // Each home host's connection is asked for; the oid without a home is only logged.
    EXPECT_EQ(c.connections.asked, (std::vector<u64>{hostA, hostB}));
    // Oid 100 lives on server and oid 200 on other, so a Subscribe sent to the wrong host would
    // show up in the wrong received list.
    connectTo(c, server, hostA);
    connectTo(c, other, hostB);
    ASSERT_TRUE(pollUntil([&] { return gotA.completed + gotB.completed == 2; }));
    EXPECT_EQ(Value(a, u"k"), "on A");
    EXPECT_EQ(Value(b, u"k"), "on B");
    EXPECT_EQ(server.received, Strings{"1 100 /p_a"});
    EXPECT_EQ(other.received, Strings{"1 200 /p_b"});
    // No failure is reported for a missing home by itself, and the request is still waiting at
    // this point.
    EXPECT_EQ(gotNone.completed + gotNone.failed, 0);
    // Its load waits until the database hears of the subscription's end.
    c.db->asOidpropSink()->oidpropSubscriptionCancelled(300, Sid(u"/p_c"), 5);
    EXPECT_EQ(gotNone.failed, 1);
    a->release();
    b->release();
    // Must happen inside the test: the second link points at other, a local that is gone when the
    // fixture's destructor runs.
    drop(c);
}

} // namespace
