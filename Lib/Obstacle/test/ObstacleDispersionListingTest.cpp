// A dispersion point listed with the "Listings" service: the first "addListing" 10 seconds after
// the mode is switched on, the listing's text, retries after errors and none after a completion,
// the removal on deletion, and no listing from a clone.
#include "Obstacle/Obstacle.h"
#include "Obstacle/ObstacleDispersionListing.h"

#include "Env/EnvAccessors.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Tbuf/PoTbufChain.h"
#include "ZamtaRequestApi/Request.h"

#include "ObstacleRecordFixtures.h"
#include "ObstacleRig.h"
#include "ObstacleServicesFixture.h"
#include "ObstacleRecordingClient.h"
#include "TestLogCapture.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr u64 kDoid = 31337;

// The listing of doid 31337 at (12.34, 6000004, -7.5), as the service must receive it: one decimal.
const char* const kListing = "<Listing>\n"
                             " <ListingType>18</ListingType>\n"
                             " <ListingId>31337</ListingId>\n"
                             " <Searchable>\n"
                             "   <doid>\n"
                             "    <T>S</T>\n"
                             "    <V>31337</V>\n"
                             "   </doid>\n"
                             "   <pos>\n"
                             "    <T>3</T>\n"
                             "    <V>12.3,6000004.0,-7.5</V>\n"
                             "   </pos>\n"
                             " </Searchable>\n"
                             "</Listing>\n";

ObstacleDasp DispersionPoint(bool on)
{
    ObstacleDasp c = ConfigEmpty();
    c.config.groupStatus = 1;
    c.config.singleCustom.scale = 1.0;
    c.config.singleCustom.isDispersionPoint = on ? 1 : 0;
    return c;
}

struct Point
{
    explicit Point(u32 diraType = ObstacleSob, PoxAvManClientFactory* factory = nullptr)
        : rig(&host, kDoid, diraType)
    {
        PixEnvironment* e = rig.env->environment();
        SetAvManClientFactory(e, factory != nullptr ? factory : &clients);
        SetEventTimeClock(e, &clock);
        rig.connect();
        host.setSob([this](s64) { rig.obstacle->step(); });
        rig.obstacle->setRunMode(RunModeOperating);
        rig.obstacle->setPositionAndCarrier(Triple(12.34, 6000004.0, -7.5), 0);
        host.step();
    }
    void switchOn(bool on = true)
    {
        EXPECT_TRUE(rig.receive(DispersionPoint(on)));
        host.step();
    }
    // Steps the world, the clock moving by seconds each step.
    void run(double seconds, int steps = 1)
    {
        for (int i = 0; i < steps; ++i) {
            clock.step(seconds);
            host.step();
        }
    }
    size_t sent(const char16_t* command)
    {
        size_t n = 0;
        for (const auto& c : clients.clients)
            n += c->command == command;
        return n;
    }
    ObstacleDispersionListing* listing() { return rig.obstacle->dispersionListing(); }

    TestLogCapture log{u"Obstacle"};
    VirtualClock clock{1000.0};
    Clients clients;
    TwoCopyHost host;
    ObstacleRig rig;
};

TEST(ObstacleDispersionListing, TheFirstAddListingGoesOutTenSecondsAfterTheModeIsOn)
{
    Point p;
    p.switchOn();
    ASSERT_NE(p.listing(), nullptr);
    EXPECT_TRUE(p.listing()->registrationWanted());
    p.run(0.5, 19);
    EXPECT_TRUE(p.clients.clients.empty());
    p.run(0.5);
    ASSERT_EQ(p.clients.clients.size(), 1u);
    RecordingClient* c = p.clients.last();
    EXPECT_TRUE(c->started);
    EXPECT_EQ(c->service, u"Listings");
    EXPECT_EQ(c->command, u"addListing");
    EXPECT_EQ(c->target, kDoid);
    EXPECT_EQ(c->user, static_cast<PixAvManClientXmlUser*>(p.listing()));
    EXPECT_EQ(c->body, kListing);
    EXPECT_EQ(p.log.count(u"Obstacle::maybeSendDispersionPointRegistration: doid 31337, making the addListing request"),
              1);
    // The pending request blocks further attempts.
    p.run(30.0, 3);
    EXPECT_EQ(p.clients.clients.size(), 1u);
}

TEST(ObstacleDispersionListing, AnErrorIsRetriedTenSecondsLaterACompletionEndsIt)
{
    Point p;
    p.switchOn();
    p.run(10.0);
    ASSERT_EQ(p.sent(u"addListing"), 1u);
    RecordingClient* first = p.clients.last();
    first->user->onAvManClientXmlUserError(first, u"no listings today");
    EXPECT_EQ(p.listing()->pendingRequest(), nullptr);
    p.run(9.0);
    EXPECT_EQ(p.sent(u"addListing"), 1u);
    p.run(1.0);
    ASSERT_EQ(p.sent(u"addListing"), 2u);
    // An error answered with code 5 arms another attempt as well.
    RecordingClient* second = p.clients.last();
    second->user->onAvManClientXmlUserResult(second, nullptr);
    EXPECT_FALSE(p.listing()->registrationWanted());
    EXPECT_EQ(p.log.count(u"Obstacle-31337::handleDispersionPointRegistration: "), 1);
    p.run(10.0, 5);
    EXPECT_EQ(p.sent(u"addListing"), 2u);
    p.listing()->handleRegistration(nullptr, 5);
    EXPECT_TRUE(p.listing()->registrationWanted());
    p.run(10.0);
    EXPECT_EQ(p.sent(u"addListing"), 3u);
    // An answer to a request that is not the pending one is not the listing's.
    RecordingClient* third = p.clients.last();
    third->user->onAvManClientXmlUserResult(first, nullptr);
    EXPECT_EQ(p.listing()->pendingRequest(), static_cast<PixRequest*>(third));
}

TEST(ObstacleDispersionListing, DeletionCancelsTheRequestInFlightAndRemovesTheListing)
{
    Point p;
    p.switchOn();
    p.run(10.0);
    ASSERT_EQ(p.clients.clients.size(), 1u);
    RecordingClient* add = p.clients.last();
    auto* face = static_cast<PixWobDeleteNotifiable*>(
        p.rig.obstacle->getInterface(GetStringId(u"PixWobDeleteNotifiable"), -1));
    ASSERT_NE(face, nullptr);
    face->onBeingDeleted();
    EXPECT_TRUE(add->cancelled);
    ASSERT_EQ(p.clients.clients.size(), 2u);
    RecordingClient* remove = p.clients.last();
    EXPECT_TRUE(remove->started);
    EXPECT_EQ(remove->service, u"Listings");
    EXPECT_EQ(remove->command, u"removeListing");
    EXPECT_EQ(remove->target, kDoid);
    EXPECT_EQ(remove->user, nullptr);
    EXPECT_EQ(std::u16string(remove->query.value(u"ListingType")), u"18");
    EXPECT_EQ(std::u16string(remove->query.value(u"ListingId")), u"31337");
    // Nothing more is listed.
    p.run(10.0, 3);
    EXPECT_EQ(p.sent(u"addListing"), 1u);
}

TEST(ObstacleDispersionListing, SwitchedOffOrACloneListsNothing)
{
    Point off;
    off.switchOn(false);
    off.run(10.0, 3);
    EXPECT_TRUE(off.clients.clients.empty());
    EXPECT_EQ(off.rig.obstacle->getInterface(GetStringId(u"PixWobDeleteNotifiable"), -1), nullptr);
    // Switched off after being on: the mode only; a deletion then removes nothing.
    Point p;
    p.switchOn();
    p.switchOn(false);
    p.run(10.0, 3);
    EXPECT_TRUE(p.clients.clients.empty());
    static_cast<PixWobDeleteNotifiable*>(p.rig.obstacle->getInterface(GetStringId(u"PixWobDeleteNotifiable"), -1))
        ->onBeingDeleted();
    EXPECT_TRUE(p.clients.clients.empty());
    Point clone(ObstacleClob);
    clone.switchOn();
    clone.run(10.0, 3);
    EXPECT_TRUE(clone.clients.clients.empty());
}

}  // namespace

namespace {

// The same exchange over HTTP with an in-test "Listings" service on loopback.
class ObstacleDispersionHttpTest : public ObstacleServicesFixture
{
protected:
    void SetUp() override
    {
        ObstacleServicesFixture::SetUp();
        homeHere(kDoid);
        serve(&listings, u"Listings");
        auto inner = server->handler;
        server->handler = [this, inner](PoxHttpdConn* conn, SeenRequest& r) {
            bodies.push_back(r.body);
            inner(conn, r);
        };
    }
    FakeAvManService listings{u"Listings"};
    std::vector<std::string> bodies;
};

TEST_F(ObstacleDispersionHttpTest, TheServiceReceivesTheListingOnce)
{
    listings.answer = u"<Answer><Result>1</Result></Answer>";
    Point p(ObstacleSob, clients);
    p.switchOn();
    p.run(10.0);
    ASSERT_TRUE(pollUntil([&] { return !p.listing()->registrationWanted(); }));
    ASSERT_EQ(listings.calls.size(), 1u);
    EXPECT_EQ(listings.calls[0].command, u"addListing");
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0], kListing);
    EXPECT_EQ(p.listing()->pendingRequest(), nullptr);
    // Completed: no further attempt.
    p.run(10.0, 2);
    EXPECT_EQ(listings.calls.size(), 1u);
}

}  // namespace
