// The channel client over real channel connections on 127.0.0.1 against the presence hub.
#include "WhosOnlineTestSupport.h"

#include "TestLogCapture.h"

namespace {

// The users outlive the connections, which tell them of their closing.
class WhosOnlineEtpClientTest : public PresenceFixture
{
protected:
    ~WhosOnlineEtpClientTest() override { dropAll(); }
    Strings both;
    RecordingPresenceUser user, older{&both, "old "}, newer{&both, "new "};
};

TEST_F(WhosOnlineEtpClientTest, RegistrationsMadeBeforeOpeningAreSentOnOpeningInOrder)
{
    TestLogCapture log(u"WhosOnlineClient");
    PresenceSide& a = newSide(42);
    a.presence->addWhosOnlineEtpClientUser(&user);
    for (u64 d : {7, 8, 7, 9})
        a.presence->registerForAvailabilityInfo(d);
    a.presence->unRegisterForAvailabilityInfo(8);
    a.presence->setPilotAvailability(1);
    connect(a);
    ASSERT_TRUE(pollUntil([&] { return hub.received.size() == 3 && user.heard.size() == 4; }));
    // The duplicate registration is kept; the unregistered doid and the availability are not.
    EXPECT_EQ(hub.received, (Strings{"1 42 7 4", "1 42 7 4", "1 42 9 4"}));
    EXPECT_EQ(user.take(), (Strings{"opened 42", "avail 7 4", "avail 7 4", "avail 9 4"}));
    // Open: requests go at once; unregistering removes the first registration of the doid.
    a.presence->unRegisterForAvailabilityInfo(7);
    a.presence->setPilotAvailability(2);
    ASSERT_TRUE(pollUntil([&] { return hub.received.size() == 5; }));
    EXPECT_EQ(hub.received[3], "2 42 7 4");
    EXPECT_EQ(hub.received[4], "5 0 42 2");
    EXPECT_EQ(hub.availability(42), 2);
    // The log lines begin with the pilot's doid.
    EXPECT_TRUE(log.contains(u"[42] unRegisterForAvailabilityInfo(7)"));
    EXPECT_TRUE(log.contains(u"[42] setPilotAvailability"));
    EXPECT_TRUE(log.contains(u"[42] registerForAvailabilityInfo(9)"));
}

TEST_F(WhosOnlineEtpClientTest, EachRecordTypeReachesItsCallbackNewestUserFirst)
{
    PresenceSide& a = newSide(42);
    a.presence->addWhosOnlineEtpClientUser(&older);
    WhosOnlineEtpClientUserHandle handle = a.presence->addWhosOnlineEtpClientUser(&newer);
    connect(a);
    ASSERT_TRUE(pollUntil([&] { return both.size() == 2; }));
    EXPECT_EQ(both, (Strings{"new opened 42", "old opened 42"}));
    a.presence->removeWhosOnlineEtpClientUser(handle);
    a.presence->removeWhosOnlineEtpClientUser(nullptr);
    older.take();

    struct Case
    {
        u32 type;
        u64 subject;
        u8 byte;
        const char* heard;  // empty: ignored
    } cases[] = {
        {3, 500, 2, "buddy in 500 2"},  {4, 500, 0, "buddy out 500"},   {6, 501, 3, "avail 501 3"},
        {8, 502, 1, "in 502 1"},        {9, 502, 0, "out 502"},         {1, 503, 4, ""},
        {2, 503, 4, ""},                {5, 503, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        WhosOnlineMessage m{};
        m.type = static_cast<WhosOnlineMessageType>(c.type);
        m.requesterDoid = 42;
        m.subjectDoid = c.subject;
        m.availability = c.byte;
        hub.sendRecord(42, m);
        // A marker after each record shows that the record itself was ignored, or heard first.
        WhosOnlineMessage marker{};
        marker.type = WhosOnlineMessageTypeAvailabilityIdleSettings;
        marker.idle.idleEnabled = true;
        marker.idle.idleMinutes = 5;
        hub.sendRecord(42, marker);
        ASSERT_TRUE(pollUntil([&] { return !older.heard.empty() && older.heard.back() == "idle on 5"; }));
        Strings expected;
        if (*c.heard != 0)
            expected.push_back(c.heard);
        expected.push_back("idle on 5");
        EXPECT_EQ(older.take(), expected);
    }
    WhosOnlineMessage off{};
    off.type = WhosOnlineMessageTypeAvailabilityIdleSettings;
    off.idle.idleEnabled = false;
    off.idle.idleMinutes = 0;
    // A malformed record (a type 6 cut short) is dropped.
    hub.sendRaw(42, std::string("\x06\x01\x02", 3));
    hub.sendRecord(42, off);
    ASSERT_TRUE(pollUntil([&] { return !older.heard.empty(); }));
    EXPECT_EQ(older.take(), Strings{"idle off 0"});
    EXPECT_TRUE(newer.heard.size() == 1);
}

TEST_F(WhosOnlineEtpClientTest, TheHubSendsIdleSettingsAtConnection)
{
    hub.idleSettings = std::make_pair(true, u8(15));
    PresenceSide& a = newSide(42);
    a.presence->addWhosOnlineEtpClientUser(&user);
    connect(a);
    ASSERT_TRUE(pollUntil([&] { return user.heard.size() == 2; }));
    EXPECT_EQ(user.take(), (Strings{"opened 42", "idle on 15"}));
}

TEST_F(WhosOnlineEtpClientTest, ClosingOutdatesAndReopeningRegistersAgain)
{
    TestLogCapture log(u"WhosOnlineClient");
    PresenceSide& a = newSide(42);
    a.presence->addWhosOnlineEtpClientUser(&user);
    a.presence->registerForAvailabilityInfo(7);
    a.presence->registerForAvailabilityInfo(7);
    connect(a);
    ASSERT_TRUE(pollUntil([&] { return hub.received.size() == 2; }));
    drop(a, 0);
    ASSERT_TRUE(pollUntil([&] { return !user.heard.empty() && user.heard.back() == "outdated"; }));
    EXPECT_TRUE(log.contains(u"[42] onEtpConnectionClosed"));
    // Closed: the pilot is forgotten and the availability dropped; registrations are remembered.
    a.presence->setPilotAvailability(1);
    a.presence->registerForAvailabilityInfo(9);
    EXPECT_TRUE(log.contains(u"[0] registerForAvailabilityInfo(9)"));
    user.take();
    hub.received.clear();
    connect(a);
    ASSERT_TRUE(pollUntil([&] { return hub.received.size() == 3; }));
    EXPECT_EQ(hub.received, (Strings{"1 42 7 4", "1 42 7 4", "1 42 9 4"}));
    EXPECT_EQ(user.heard.front(), "opened 42");
}

// Under the plain rule every opening replaced the endpoint and took its doid as the pilot's: a
// connection to another host (doid 0) ended presence on the pilot's own. Only the pilot's primary
// connection is taken; another opening of it releases the old endpoint first.
TEST_F(WhosOnlineEtpClientTest, OnlyThePilotsPrimaryConnectionIsTaken)
{
    TestLogCapture log(u"WhosOnlineClient");
    PresenceSide& a = newSide(42);
    a.presence->addWhosOnlineEtpClientUser(&user);
    a.presence->registerForAvailabilityInfo(7);
    connect(a);
    ASSERT_TRUE(pollUntil([&] { return hub.received.size() == 1 && user.heard.size() == 2; }));
    user.take();
    connect(a, MakeHostAddr(ParseInetAddr(u"10.0.0.9"), 0x5000));
    EXPECT_TRUE(log.contains(u"[42] onEtpConnectionOpened: not the pilot's connection (doid 0, "));
    EXPECT_TRUE(user.heard.empty());
    a.presence->setPilotAvailability(3);
    ASSERT_TRUE(pollUntil([&] { return hub.received.size() == 2; }));
    EXPECT_EQ(hub.received[1], "5 0 42 3");

    // A second primary connection: the old endpoint is released and the registrations go on
    // the new one.
    hub.received.clear();
    connect(a);
    ASSERT_TRUE(pollUntil([&] { return hub.received.size() >= 1; }));
    EXPECT_EQ(hub.received, Strings{"1 42 7 4"});
    EXPECT_EQ(user.heard.front(), "opened 42");
}

} // namespace
