// The travel-zone helper against a Python "Travel" service on 127.0.0.1: the configuration and
// ancestor answers, the checking period, the emergency safe place, the entry decisions, and the
// ticket phids read from the avatar's object properties.
#include "TravelZone/TravelZoneHelper.h"

#include "AvManClientsOverHttp.h"
#include "AvManFakes.h"
#include "FakeOidpropNode.h"
#include "HttpTestSupport.h"
#include "TestLogCapture.h"
#include "ZoneApi/PiZoneTravelZone.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace {

// The avatar doid keys the service's address and the ticket subtree, while the pilot id is what
// the service sees as pid=777. The two differ so that a mix-up shows in the logged requests.
constexpr u64 kAvatar = 4242;
constexpr u64 kPilot = 777;

// A travel zone that admits the phids it is given.
class TravelZone final : public PiZoneTravelZone
{
public:
    void* getInterface(const char*, int) override { return nullptr; }
    void release() override {}
    void setEntryPhid(u64 phid) override { entered.push_back(phid); }
    u64 phid() override { return own; }
    bool admitsPhid(u64 phid) override { return admits.count(phid) != 0; }
    void reserved5() override {}
    void reserved6() override {}
    void reserved7() override {}
    void reserved8() override {}
    void reserved9() override {}
    void reserved10() override {}
    void reserved11() override {}
    bool restrictsEntry() override { return restricts; }

    // Entry is restricted by default, so that mayEnter() has to look at phids; a test that wants
    // an open zone clears this.
    bool restricts = true;
    u64 own = 0;
    std::set<u64> admits;
    // The phids passed to setEntryPhid(), in call order; empty means that the helper named none.
    std::vector<u64> entered;
};

// Compares exactly, without a tolerance. That holds for the places used here, whole numbers and
// 4.5, since a double stores them without rounding.
void ExpectPlace(const Triple& place, double x, double y, double z)
{
    EXPECT_EQ(place.x(), x);
    EXPECT_EQ(place.y(), y);
    EXPECT_EQ(place.z(), z);
}

class TravelFixture : public HttpStackFixture
{
protected:
    void SetUp() override
    {
        // The base class goes first because the client factory is built on its stack and event
        // queue.
        HttpStackFixture::SetUp();
        clients = NewAvManClientsOverHttp(stack, vq.queue(), &http);
        clients->setDobHomeService(&home);
        helper = NewTravelZoneHelper(kAvatar);
        helper->setPilotId(kPilot);
    }
    void TearDown() override
    {
        // The helper goes before the factory because some tests end with a request still pending,
        // such as the one with a failed answer. The HTTP factory came back through the last
        // argument in SetUp() and is deleted separately, and the base class, whose stack both
        // factories were built on, comes last.
        delete helper;
        clients->deleteMe();
        http->deleteMe();
        peer.stop();
        HttpStackFixture::TearDown();
    }

    // Starts the peer with command=body answers and routes the avatar's requests to it.
    void serve(const std::vector<std::string>& answers)
    {
        std::vector<std::string> args{"/usr/bin/python3", "-u", ZAMTA_SERVICE_PEER, "Travel"};
        args.insert(args.end(), answers.begin(), answers.end());
        ASSERT_TRUE(peer.start(args));
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Waits up to 10 seconds for a whole first line, not just for some output: a port read
        // from a partial "PORT 50" of "PORT 50123" would parse without an error and be wrong.
        while (peer.out.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end && !peer.pump())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        int port = 0;
        std::istringstream line(peer.out);
        std::string word;
        line >> word >> port;
        ASSERT_EQ(word, "PORT") << peer.err;
        home.homes[kAvatar] = MakeHostAddr(InetAddrLoopback, NetPort(static_cast<u16>(port)));
    }
    // The requests the peer logged.
    std::vector<std::string> requests()
    {
        // Pumps first so that the log is current. The list is rebuilt from all output since the
        // peer started, so counts are cumulative: the second request of a test is awaited with 2,
        // not 1. A line "REQ /Travel/getxmlconfig pid=777" comes back without its first four
        // characters.
        peer.pump();
        std::vector<std::string> out;
        std::istringstream in(peer.out);
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("REQ ", 0) == 0)
                out.push_back(line.substr(4));
        return out;
    }
    // Fits only answers that succeed. After a failed answer or a service error pending() keeps its
    // value, so tests of those cases wait for a log line or a changed value instead.
    void answered()
    {
        ASSERT_TRUE(pollUntil([&] { return helper->pending() == TravelZonePendingNone; }));
    }
    bool waitForRequests(size_t n)
    {
        return pollUntil([&] { return requests().size() >= n; });
    }

    FakeDobHome home;
    PoxHttpClientFactory* http = nullptr;
    PoxAvManClientFactory* clients = nullptr;
    TravelZoneHelper* helper = nullptr;
    ChildPeer peer;
};

// These are the starting values of a helper that has heard nothing. The height 6000450 belongs to
// this state alone; an answer without a readable place gives 6000250, so the two tell whether an
// answer has been handled. The starting period of 1 makes both calls due.
TEST_F(TravelFixture, BeforeAnyAnswerEverythingIsAllowed)
{
    TravelZone zone;
    EXPECT_TRUE(helper->mayEnter(&zone));
    EXPECT_TRUE(helper->outsideZonesAllowed());
    EXPECT_FALSE(helper->configReceived());
    Triple place;
    helper->emergencySafePlace(&place);
    ExpectPlace(place, 0.0, 0.0, 6000450.0);
    EXPECT_TRUE(helper->checkDue());
    EXPECT_TRUE(helper->checkDue());
}

TEST_F(TravelFixture, ConfigurationClosesTheNozoneAndSetsThePeriod)
{
    // The peer serves the two answers in turn, one for each request. NoZoneEnabled 1 is the value
    // that closes the nozone; the test with a period of zero sends 0 and finds it open.
    serve({"getxmlconfig=<Answer><Result>1</Result><NoZoneEnabled>1</NoZoneEnabled>"
           "<NumStepsBeforeChecking>3</NumStepsBeforeChecking><EmergencySafePlace>1,2,3</EmergencySafePlace>"
           "</Answer>",
           "getxmlconfig=<Answer><Result>1</Result><NoZoneEnabled>1</NoZoneEnabled>"
           "<NumStepsBeforeChecking>3</NumStepsBeforeChecking><nozoneallowed>55</nozoneallowed></Answer>"});
    helper->requestXmlConfig(clients);
    EXPECT_EQ(helper->pending(), TravelZonePendingConfig);
    answered();
    ASSERT_EQ(requests(), std::vector<std::string>{"/Travel/getxmlconfig pid=777"});
    EXPECT_TRUE(helper->configReceived());
    EXPECT_FALSE(helper->outsideZonesAllowed());
    Triple place;
    helper->emergencySafePlace(&place);
    ExpectPlace(place, 1.0, 2.0, 3.0);
    // Every third call is due.
    const bool due[] = {false, false, true, false, false, true};
    // Six calls cover two periods of 3, which shows that the count carries on after the first due
    // call.
    for (bool d : due)
        EXPECT_EQ(helper->checkDue(), d);

    // An allowance phid the pilot holds opens the nozone; the answer had no safe place.
    helper->addPhid(55);
    // Holding 55 is not enough yet, because the first answer listed no allowance. The second
    // answer names 55, and only then do the two match.
    EXPECT_FALSE(helper->outsideZonesAllowed());
    helper->requestXmlConfig(clients);
    answered();
    EXPECT_TRUE(helper->outsideZonesAllowed());
    helper->emergencySafePlace(&place);
    ExpectPlace(place, 0.0, 0.0, 6000250.0);
}

// Each answer sets the safe place from its text in either form, or the default when the text is
// missing or unreadable (logged with the text).
TEST_F(TravelFixture, SafePlaceTexts)
{
    serve({"getxmlconfig=<Answer><Result>1</Result><EmergencySafePlace>(4.5,-5,6)</EmergencySafePlace></Answer>",
           "getxmlconfig=<Answer><Result>0</Result><EmergencySafePlace>7,8,9</EmergencySafePlace></Answer>",
           "getxmlconfig=<Answer><Result>1</Result><EmergencySafePlace>north</EmergencySafePlace></Answer>"});
    TestLogCapture log;
    Triple place;
    helper->requestXmlConfig(clients);
    answered();
    helper->emergencySafePlace(&place);
    ExpectPlace(place, 4.5, -5.0, 6.0);
    // A failed answer still sets it.
    helper->requestXmlConfig(clients);
    ASSERT_TRUE(waitForRequests(2));
    // Waiting on pending() would not work here, as the failed answer leaves it at the
    // configuration request. The first answer set x to 4.5, so 7 can only come from the second.
    ASSERT_TRUE(pollUntil([&] {
        helper->emergencySafePlace(&place);
        return place.x() == 7.0;
    }));
    ExpectPlace(place, 7.0, 8.0, 9.0);
    helper->requestXmlConfig(clients);
    ASSERT_TRUE(waitForRequests(3));
    ASSERT_TRUE(pollUntil([&] { return log.contains(std::u16string(u"(setting=north)")); }));
    EXPECT_TRUE(log.contains(std::u16string(u"Travel Helper for doid 4242 using default emergency safe place"), 3));
    helper->emergencySafePlace(&place);
    ExpectPlace(place, 0.0, 0.0, 6000250.0);
}

TEST_F(TravelFixture, APeriodOfZeroMakesEveryCallDue)
{
    serve({"getxmlconfig=<Answer><Result>1</Result><NoZoneEnabled>0</NoZoneEnabled>"
           "<NumStepsBeforeChecking>0</NumStepsBeforeChecking></Answer>"});
    helper->requestXmlConfig(clients);
    answered();
    // The period is kept as 0 and not raised to 1, so checkDue() itself has to cope with a period
    // of zero.
    EXPECT_EQ(helper->stepsBeforeChecking(), 0u);
    EXPECT_TRUE(helper->outsideZonesAllowed());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(helper->checkDue());
}

// A period below zero cannot serve either: after a period of 3, an answer of -2 makes every call due.
TEST_F(TravelFixture, APeriodBelowZeroMakesEveryCallDue)
{
    const auto configure = [&](const char* period) {
        // Each call starts a fresh peer with one answer. The old output must be cleared, because
        // serve() reads the port from the first line of peer.out and would otherwise find the
        // stopped peer's port again.
        peer.stop();
        peer.out.clear();
        peer.err.clear();
        serve({std::string("getxmlconfig=<Answer><Result>1</Result><NoZoneEnabled>0</NoZoneEnabled>"
                           "<NumStepsBeforeChecking>") +
               period + "</NumStepsBeforeChecking></Answer>"});
        helper->requestXmlConfig(clients);
        answered();
    };
    configure("3");
    // Elements of a braced list are evaluated from left to right, so the three calls run in the
    // order in which their results are compared.
    EXPECT_EQ((std::vector<bool>{helper->checkDue(), helper->checkDue(), helper->checkDue()}),
              (std::vector<bool>{false, false, true}));
    // The period is held in an unsigned 64-bit field, where -2 taken as it is would become
    // 18446744073709551614 and practically no call would be due.
    configure("-2");
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(helper->checkDue()) << i;
}

TEST_F(TravelFixture, AncestorsAreAskedOnceAtATime)
{
    serve({"getticketphidancestors=<Answer><Result>1</Result><isallzone>0</isallzone>"
           "<Phids><Phid>5</Phid><Phid>6</Phid></Phids></Answer>"});
    // Both calls run before the event queue is polled, so no answer can come between them. The
    // second returns 1, and the peer's log below confirms that one request was sent.
    EXPECT_EQ(helper->requestTicketPhidAncestors(clients), 0);
    EXPECT_EQ(helper->requestTicketPhidAncestors(clients), 1);
    answered();
    EXPECT_EQ(requests(), std::vector<std::string>{"/Travel/getticketphidancestors pid=777"});
    EXPECT_TRUE(helper->hasPhid(5));
    EXPECT_TRUE(helper->hasPhid(6));
    EXPECT_EQ(helper->phidCount(), 2u);

    TravelZone zone;
    // The pilot holds 5 and 6 but not the zone's own 9. The zone admits 6 alone, so the helper
    // must pass over 5 and name 6 as the entry phid.
    zone.own = 9;
    zone.admits = {6};
    EXPECT_TRUE(helper->mayEnter(&zone));
    EXPECT_EQ(zone.entered, std::vector<u64>{6});
    TravelZone closed;
    // Neither 5 nor 6 is admitted, so entry is refused. Clearing restricts below changes nothing
    // else, which shows that an unrestricted zone needs no matching phid.
    closed.admits = {99};
    EXPECT_FALSE(helper->mayEnter(&closed));
    closed.restricts = false;
    EXPECT_TRUE(helper->mayEnter(&closed));
    // The zone's own phid, held and admitted, needs no entry phid.
    TravelZone own;
    own.own = 5;
    own.admits = {5, 6};
    EXPECT_TRUE(helper->mayEnter(&own));
    EXPECT_TRUE(own.entered.empty());
}

TEST_F(TravelFixture, TheAllZonePassAdmitsEverywhere)
{
    serve({"getticketphidancestors=<Answer><Result>1</Result><isallzone>1</isallzone><Phids></Phids></Answer>"});
    helper->requestTicketPhidAncestors(clients);
    answered();
    TravelZone zone;
    EXPECT_TRUE(helper->mayEnter(&zone));
}

TEST_F(TravelFixture, AFailedAnswerChangesNothing)
{
    // The values served, a closed nozone and a period of 3, differ from the starting ones, so
    // applying them by mistake would show in the checks below.
    serve({"getxmlconfig=<Answer><Result>0</Result><NoZoneEnabled>1</NoZoneEnabled>"
           "<NumStepsBeforeChecking>3</NumStepsBeforeChecking></Answer>"});
    TestLogCapture log;
    helper->requestXmlConfig(clients);
    ASSERT_TRUE(waitForRequests(1));
    ASSERT_TRUE(pollUntil([&] { return log.contains(std::u16string(u"using default emergency safe place")); }));
    EXPECT_TRUE(log.contains(std::u16string(u"(setting=none)")));
    EXPECT_EQ(helper->pending(), TravelZonePendingConfig);
    EXPECT_FALSE(helper->configReceived());
    EXPECT_TRUE(helper->outsideZonesAllowed());
    EXPECT_EQ(helper->stepsBeforeChecking(), 1u);
}

TEST_F(TravelFixture, AServiceErrorIsLoggedAndChangesNothing)
{
    // With no answers given to the peer, the request ends in the helper's error callback instead
    // of its result callback.
    serve({});
    TestLogCapture log;
    helper->requestTicketPhidAncestors(clients);
    ASSERT_TRUE(pollUntil([&] { return log.contains(std::u16string(u"TravelZoneHelper got xmlUserError")); }));
    EXPECT_TRUE(log.contains(std::u16string(u"unexpected/erroneous Travel Zone Service Opinion")));
    EXPECT_EQ(helper->pending(), TravelZonePendingAncestors);
    EXPECT_FALSE(helper->configReceived());
}

TEST_F(TravelFixture, NoFactoryOrDoidMakesNoRequest)
{
    // Must start as null: newTravelRequest() first cancels whatever request the pointer holds.
    PixAvManClient* request = nullptr;
    helper->newTravelRequest(&request, nullptr, helper, u"getxmlconfig", kAvatar, kPilot);
    EXPECT_EQ(request, nullptr);
    helper->newTravelRequest(&request, clients, helper, u"getxmlconfig", 0, kPilot);
    EXPECT_EQ(request, nullptr);
}

TEST(TravelTickets, TicketPhidsComeFromTheSubtreeAndFollowIt)
{
    FakeOidpropManagerOf<> oidprops;
    FakeOidpropSubtree& tickets = oidprops.subtree(kAvatar, u"/p_traveltickets");
    // Of these three nodes only the first yields a phid: a ticket value of 0 is skipped, and so is
    // a node not named ticket. The count of 1 below checks both.
    tickets.root.setValueByPath(GetStringId(u"a/ticket"), GetStringId(u"77"));
    tickets.root.setValueByPath(GetStringId(u"b/ticket"), GetStringId(u"0"));
    tickets.root.setValueByPath(GetStringId(u"c/other"), GetStringId(u"5"));
    TravelZoneHelper* helper = NewTravelZoneHelper(kAvatar);
    helper->getAvatarPhids(nullptr, &oidprops);
    ASSERT_EQ(oidprops.opened.size(), 1u);
    EXPECT_EQ(oidprops.opened[0], (std::pair<u64, std::u16string>{kAvatar, u"/p_traveltickets"}));
    EXPECT_EQ(helper->phidCount(), 1u);
    EXPECT_TRUE(helper->hasPhid(77));
    // No service was asked; adding the phid is what marks the configuration received.
    EXPECT_TRUE(helper->configReceived());
    ASSERT_EQ(tickets.users.size(), 1u);

    // A changed ticket is read again.
    tickets.change(u"b/ticket", u"88");
    EXPECT_TRUE(helper->hasPhid(88));
    // Two, not three: reading the tickets again keeps 77 without adding it twice.
    EXPECT_EQ(helper->phidCount(), 2u);

    // Stopping gives the subtree back exactly once and removes the helper from its users, which
    // has to happen while the manager still exists.
    helper->stop();
    EXPECT_TRUE(tickets.users.empty());
    EXPECT_EQ(tickets.releases, 1);
    EXPECT_EQ(helper->phidCount(), 0u);
    delete helper;
}

TEST(TravelTickets, AFailedTicketRequestIsLogged)
{
    FakeOidpropManagerOf<> oidprops;
    // The fake manager reports the failure during getAvatarPhids(), so the log capture has to be
    // in place before the call and no polling is needed.
    oidprops.failing.insert(u"/p_traveltickets");
    TestLogCapture log;
    TravelZoneHelper* helper = NewTravelZoneHelper(kAvatar);
    helper->getAvatarPhids(nullptr, &oidprops);
    EXPECT_TRUE(log.contains(std::u16string(u"4242 TravelZoneHelper got onRequestError with errorCode 1 subtree not found")));
    EXPECT_EQ(helper->phidCount(), 0u);
    delete helper;
}

}  // namespace
