// What a finished match reports: the ratings request with the rank-ordered avatars (leavers
// after) to the "Ratings" service, a fake on the local service host reached through the real
// request client, the new ratings it answers, and the reporting switch.
#include "GunMatchFixture.h"

#include "LocalServices.h"
#include "NamedActivityZone.h"
#include "RecordingAvManClient.h"
#include "RecordingAvManClientFactory.h"
#include "StrayVehicleWorld.h"

namespace {

std::u16string Value(const FakeServiceCall& call, const WChar* key)
{
    PoxHttpQuery q;
    q.setQueryString(call.query.c_str());
    const WChar* v = q.value(key);
    return v ? v : u"<none>";
}

// A match whose ratings requests end at a fake service. Requests are held by default, so a test
// decides when, in what order and with which text they are answered, or leaves them open to check
// cancelling.
class GunLeague : public GunMatch
{
protected:
    GunLeague()
    {
        SetAvManClientFactory(henv->environment(), local.factory);
        local.serve(&ratings);
        local.homeHere({GunKitDoid});
        ratings.hold = true;
    }
    // The unit cancels its pending requests: it goes before the services do.
    ~GunLeague() override
    {
        if (unit != nullptr)
            unit->deleteMe();
        unit = nullptr;
        // The factory belongs to this fixture's members, which are destroyed before the base
        // class, so the environment must let go of it here.
        SetAvManClientFactory(henv->environment(), nullptr);
    }

    // Two players; A knocks B out for good, which ends the match.
    void knockOutMatch()
    {
        // With one health point and no respawn a single hit decides the match.
        configure([](GunKitConfig& c) {
            c.startingHP = 1;
            c.respawn = 0;
        });
        playingMatch(1000);
        // Play begins 450 steps after the start step, so a shot before 1450 would come too early.
        // The result is there two steps later.
        stepTo(1450);
        gun(PlayerA).shoot(now, PlayerB);
        stepTo(1452);
        ASSERT_EQ(runtime().courseMode, GunCourseResults);
        // Lets the report travel to the service, so tests can look at ratings.calls right after
        // this method.
        local.settle();
    }

    // The service answers its n-th held request with xml.
    void answer(size_t n, const std::u16string& xml)
    {
        // The index counts the requests still held, not those ever made. Answering one moves the
        // later ones down.
        ASSERT_LT(n, ratings.held.size());
        FakeAvManService::Session* session = ratings.held[n];
        ratings.held.erase(ratings.held.begin() + static_cast<std::ptrdiff_t>(n));
        // The text must be set before the session answers. Settling and running the loop
        // afterwards bring the reply to the unit, so a caller can check the ratings at once.
        ratings.answer = xml;
        session->answer();
        local.settle();
        loop.run();
    }
    void answer(const std::u16string& xml) { answer(0, xml); }
    // Clearing the pointer keeps the destructor from deleting the unit a second time.
    void endUnit()
    {
        unit->deleteMe();
        unit = nullptr;
    }

    LocalServices local;
    FakeAvManService ratings{u"Ratings"};
};

// Seven presences are listed and two qualify. A vehicle must be in the course's zone, within 1000
// m, have an owner and not be driven by a player of the match; whether it is empty or driven by
// someone else makes no difference.
TEST_F(GunLeague, AtTheLaunchOwnedVehiclesInTheZoneNotDrivenByPlayersAreSentAway)
{
    NamedActivityZone arena;
    SquareZoneMan zones;
    zones.zone = &arena;
    StrayVehicleDirectory directory;
    SetZoneMan(&zones, henv->environment());
    SetWobPresenceDirectory(henv->environment(), &directory);
    sob.zone = &arena;
    RecordingVehicle kart(8001, PlayerA), parked(8002), driven(8003, PlayerC), ownerless(8004), outside(8005),
        far(8006);
    for (RecordingVehicle* v : {&kart, &parked, &driven, &ownerless, &outside, &far})
        v->kind = u"kart";
    kart.owner = PlayerA;
    parked.owner = outside.owner = far.owner = 42;
    driven.owner = PlayerC;
    VehiclePresence presences[] = {
        {&kart, Triple(5, 0, 5), 900},              // a player of the match drives it
        {&parked, Triple(20, 0, 30), 900},          // nobody in it
        {&driven, Triple(-40, 0, 10), 900},         // driven by an avatar outside the match
        {&ownerless, Triple(10, 0, 10), 900},       // no known owner
        {&vehicle(PlayerB), Triple(1, 0, 1), 900},  // an avatar
        {&outside, Triple(300, 0, 0), 900},         // in another zone
        {&far, Triple(0, 0, 1500), 900},            // beyond 1000 m
    };
    for (VehiclePresence& p : presences)
        directory.presences.push_back(&p);
    // Takes the place of the fixture's services here, so the requests can be read without being
    // answered.
    RecordingAvManClientFactory<RecordingClient> recorder;
    SetAvManClientFactory(henv->environment(), &recorder);
    const auto sentAway = [&] { return RepossessionRequests(recorder); };
    TestLogCapture log;
    buildCourse();
    enter(Operator);
    enter(PlayerA);
    enter(PlayerB);
    stepTo(10);
    join(PlayerA);
    join(PlayerB);
    startAt(1000);
    // Goes one step at a time to catch the launch itself and to show that nothing is sent before
    // it. The bound on now ends the loop if the launch does not come.
    while (runtime().courseMode < GunCourseLaunched && now < 1000) {
        EXPECT_TRUE(sentAway().empty()) << "nothing before the launch, step " << now;
        stepTo(now + 1);
    }
    ASSERT_EQ(runtime().courseMode, GunCourseLaunched);
    const auto requests = sentAway();
    ASSERT_EQ(requests.size(), 2u);
    // In directory order. The requester is the vehicle's owner, not the operator or the driver: 42
    // for the parked one.
    const struct
    {
        u64 vehicle;
        const char16_t* doid;
        const char16_t* requester;
    } expected[] = {{8002, u"8002", u"42"}, {8003, u"8003", u"5004"}};
    for (size_t i = 0; i < requests.size(); ++i)
        ExpectRepossession(*requests[i], expected[i].vehicle, expected[i].doid, expected[i].requester);
    EXPECT_TRUE(log.contains(u"Repossessing vehicle 8003 (owned by 5004) in zone"));
    EXPECT_TRUE(log.contains(u"starting repo request ("));
    stepTo(1100);
    EXPECT_EQ(sentAway().size(), 2u) << "once per launch";
    // The zone, the zone manager and the directory are locals of this test, so the longer-lived
    // objects must drop their pointers to them.
    sob.zone = nullptr;
    SetZoneMan(nullptr, henv->environment());
    SetWobPresenceDirectory(henv->environment(), nullptr);
    // The unit goes while the recording factory still exists, because deleting it may cancel
    // requests made through that factory.
    endUnit();
}

// New ratings pass through the same clamp as stored ones: 9000.5 becomes 8191 and 1480.7 becomes
// 1480, both in the match record and in the avatar's stored rating. The participant without a new
// rating is logged and skipped, and does not spoil the other two.
TEST_F(GunLeague, RatingsRequestListsTheRankedAndStoresTheAnswer)
{
    knockOutMatch();
    ASSERT_EQ(ratings.calls.size(), 1u);
    const FakeServiceCall& call = ratings.calls[0];
    EXPECT_EQ(call.service, u"Ratings");
    EXPECT_EQ(call.command, u"updateRatings");
    EXPECT_EQ(Value(call, u"SportId"), u"PntGun");
    EXPECT_EQ(Value(call, u"Avoids"), u"5002,5003");

    TestLogCapture log;
    answer(u"<Result><SportId>PntGun</SportId>"
           u"<Participant><Avoid>5002</Avoid><OldRating>1500</OldRating><NewRating>9000.5</NewRating></Participant>"
           u"<Participant><Avoid>5003</Avoid><OldRating>1500</OldRating><NewRating>1480.7</NewRating></Participant>"
           u"<Participant><Avoid>5004</Avoid><OldRating>1500</OldRating></Participant>"
           u"</Result>");
    EXPECT_EQ(record(ids[0]).rating, 8191u);
    EXPECT_EQ(record(ids[1]).rating, 1480u);
    EXPECT_EQ(sob.storedRatings, (std::vector<std::pair<u64, s32>>{{PlayerA, 8191}, {PlayerB, 1480}}));
    EXPECT_TRUE(log.contains(u"handleUpdateRatingsResult missing new rating"));
    EXPECT_FALSE(log.contains(u"Unknown Xml Result"));
    // Answered: nothing is left to cancel.
    endUnit();
    EXPECT_EQ(ratings.cancels, 0);
}

// Clubs are listed once per ranked player, not merged, so two members of club 900 give "900,900"
// and satisfy the minimum of two.
TEST_F(GunLeague, TheClubsOfTheRankedGoToTheClubLeague)
{
    TestLogCapture log;
    sob.clubs[PlayerA] = 900;
    sob.clubs[PlayerB] = 900;  // one club twice
    knockOutMatch();
    ASSERT_EQ(ratings.calls.size(), 2u);
    const FakeServiceCall& club = ratings.calls[1];
    EXPECT_EQ(club.command, u"updateRatings");
    EXPECT_EQ(Value(club, u"SportId"), u"clPntGun");
    EXPECT_EQ(Value(club, u"Avoids"), u"900,900");
    // The club answer only ends its request, even one that reads like an avatar answer; the avatar
    // request still takes its own.
    const std::u16string newRating = u"<Result><SportId>PntGun</SportId><Participant><Avoid>5002</Avoid>"
                                     u"<OldRating>1500</OldRating><NewRating>2000</NewRating></Participant></Result>";
    // The avatar report was made first and is held at 0, the club report at 1. The club's reply
    // comes first and names the avatar sport, which shows that a reply is matched by its request,
    // not by its content.
    answer(1, newRating);
    EXPECT_EQ(record(ids[0]).rating, 0u);
    EXPECT_TRUE(sob.storedRatings.empty());
    EXPECT_FALSE(log.contains(u"Unknown Xml Result"));
    answer(0, newRating);
    EXPECT_EQ(record(ids[0]).rating, 2000u);
    EXPECT_FALSE(log.contains(u"Unknown Xml Result"));
}

// The avatar report still goes out; the club report alone is skipped.
TEST_F(GunLeague, OneClubIsNoClubReport)
{
    TestLogCapture log;
    sob.clubs[PlayerA] = 900;
    knockOutMatch();
    EXPECT_EQ(ratings.calls.size(), 1u);
    EXPECT_TRUE(log.contains(u"Fewer than two clubs finished race, skipping league report"));
}

// The participant is one of the ranked players, so the sport id is the sole reason to ignore this
// answer.
TEST_F(GunLeague, AnAnswerForAnotherSportChangesNothing)
{
    knockOutMatch();
    answer(u"<Result><SportId>Hover</SportId><Participant><Avoid>5002</Avoid><OldRating>1</OldRating>"
           u"<NewRating>2000</NewRating></Participant></Result>");
    EXPECT_EQ(record(ids[0]).rating, 0u);
    EXPECT_TRUE(sob.storedRatings.empty());
}

TEST_F(GunLeague, AFailedRequestLeavesTheRatingsAsTheyWere)
{
    // Must be set before the match ends: the service then replies at once with the error, while
    // knockOutMatch settles.
    ratings.hold = false;
    ratings.errorText = u"ratings database offline";
    knockOutMatch();
    ASSERT_EQ(ratings.calls.size(), 1u);
    EXPECT_EQ(record(ids[0]).rating, 0u);
    EXPECT_EQ(record(ids[1]).rating, 0u);
    EXPECT_TRUE(sob.storedRatings.empty());
    // The failure ended the request: there is none left to cancel.
    endUnit();
    EXPECT_EQ(ratings.cancels, 0);
}

// Deleting the unit has to withdraw its open request, or a late reply would reach an object that
// is gone.
TEST_F(GunLeague, AnUnansweredRequestIsCancelledWithTheUnit)
{
    knockOutMatch();
    ASSERT_EQ(ratings.calls.size(), 1u);
    endUnit();
    EXPECT_EQ(ratings.cancels, 1);
    EXPECT_TRUE(ratings.held.empty());
    EXPECT_TRUE(sob.storedRatings.empty());
}

TEST_F(GunLeague, TheNextReportCancelsAnUnansweredOne)
{
    knockOutMatch();
    ASSERT_EQ(ratings.calls.size(), 1u);
    // A second match while the service still has not answered the first report.
    stepTo(1452 + 450 + 1);
    ASSERT_EQ(runtime().courseMode, GunCourseIdle);
    join(PlayerA);
    join(PlayerB);
    startAt(now + 750);
    // Kept before stepping, since now moves on. The first results last 450 steps from 1452, so the
    // course is idle at 1903; the new start is 2653 and play begins at 3103.
    const u64 start = now + 750;
    stepTo(start + 450);
    ASSERT_EQ(runtime().courseMode, GunCoursePlaying);
    TestLogCapture log;
    // The roles are swapped, so the new report lists 5003 first and cannot be mistaken for the old
    // one.
    gun(PlayerB).shoot(now, PlayerA);
    stepTo(now + 2);
    ASSERT_EQ(runtime().courseMode, GunCourseResults);
    local.settle();
    EXPECT_TRUE(log.contains(u"canceling stale updateRatingsRequest"));
    EXPECT_EQ(ratings.cancels, 1);
    ASSERT_EQ(ratings.calls.size(), 2u);
    EXPECT_EQ(Value(ratings.calls[1], u"Avoids"), u"5003,5002");
    // The answer to the new request is taken.
    ASSERT_EQ(ratings.held.size(), 1u);
    answer(u"<Result><SportId>PntGun</SportId><Participant><Avoid>5003</Avoid><OldRating>1500</OldRating>"
           u"<NewRating>1520</NewRating></Participant></Result>");
    EXPECT_EQ(record(ids[1]).rating, 1520u);
    EXPECT_FALSE(log.contains(u"Unknown Xml Result"));
}

TEST_F(GunLeague, ReportingOffSendsNothingButHistoriesAreWritten)
{
    // knockOutMatch configures again but sets just its own two fields, so this switch stays off.
    configure([](GunKitConfig& c) { c.leagueReport = 0; });
    TestLogCapture log;
    knockOutMatch();
    EXPECT_TRUE(ratings.calls.empty());
    EXPECT_TRUE(log.contains(u"This match not reported to league - reporting turned off by operator."));
    // The histories are read once the results period is over, 450 steps after the match ended.
    stepTo(1452 + 450);
    EXPECT_EQ(static_cast<GunKitHistory*>(unit->historyData(0))->entries[0].doid, PlayerA);
    EXPECT_EQ(static_cast<GunKitHistory*>(unit->historyData(1))->entries[1].doid, PlayerB);
}

// The hit gives the match a score, without which nothing would be reported. When the other player
// leaves, one is left and the match ends; the leaver is still listed, behind the finisher.
TEST_F(GunLeague, AFinisherAndALeaverAreReported)
{
    playingMatch(1000);
    stepTo(1450);
    gun(PlayerA).shoot(now, PlayerB);
    request(PlayerB, GunRequestLeave);
    stepTo(1452);
    local.settle();
    ASSERT_EQ(ratings.calls.size(), 1u);
    EXPECT_EQ(Value(ratings.calls[0], u"Avoids"), u"5002,5003");
}

// With no shot fired, the leaving player ends the match without a score. Unlike with reporting
// turned off, the history stays empty too, which the zero id shows after the results period.
TEST_F(GunLeague, NobodyScoringReportsNothing)
{
    TestLogCapture log;
    playingMatch(1000);
    request(PlayerB, GunRequestLeave);
    stepTo(1002);
    local.settle();
    EXPECT_EQ(runtime().courseMode, GunCourseResults);
    EXPECT_TRUE(ratings.calls.empty());
    EXPECT_TRUE(log.contains(u"Gunkit not reporting match since no points were scored"));
    stepTo(1002 + 450);
    EXPECT_EQ(static_cast<GunKitHistory*>(unit->historyData(0))->entries[0].doid, 0u);
}

}  // namespace
