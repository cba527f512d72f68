// A source of truth and a client copy joined by the loop: the client follows the match through the
// packed blocks and the broadcasts, and ends with the same records, scores, runtime and results.
#include "GunMatchFixture.h"

#include "LocalServices.h"
#include "NullSoundManager3.h"

#include <cstring>
#include <utility>

namespace {

// Keeps the name and volume of each one-shot sound. The two lists grow together, so the same index
// in both means the same sound.
class OneShotSounds final : public NullSoundManager3
{
public:
    void playOneShotDirect(const StringId& name, double volume, double, double, s32) override
    {
        played.push_back(name.chars());
        volumes.push_back(volume);
    }
    std::vector<std::u16string> played;
    std::vector<double> volumes;
};

class GunTwoCopies : public GunMatch
{
protected:
    // The client's pilot is PlayerA. The anchors and properties that buildCourse adds later are
    // not there yet, so tests that need them on the client assign them again after building the
    // course.
    GunTwoCopies() : client(GunKitDoid, 2, PlayerA)
    {
        client.guns = sob.guns;
        client.vehicles = sob.vehicles;
        client.names = sob.names;
        client.anchors = sob.anchors;
        clientEnv = NewHashingEnvironment();
        SetSoundManager3(clientEnv->environment(), &sounds);
        clientUnit = NewGunGameLogic1();
        clientUnit->setGameKitFramework(&client);
        clientUnit->setEnvironment(clientEnv->environment());
        loop.add(&client, clientUnit);
    }
    ~GunTwoCopies() override
    {
        // The unit is deleted before the environment it was given, and both before the client, a
        // member that is destroyed after this body.
        clientUnit->deleteMe();
        clientEnv->deleteMe();
    }

    // The operator and two players in the zone; both players joined by step 10. Returns their
    // record ids.
    std::pair<u8, u8> twoJoined()
    {
        enter(Operator);
        const u8 a = enter(PlayerA), b = enter(PlayerB);
        loop.run();
        stepTo(10);
        join(PlayerA);
        join(PlayerB);
        return {a, b};
    }
    // Two players; B knocks A out for good, which ends the match at step 1452. Returns their
    // record ids.
    std::pair<u8, u8> knockOutMatch()
    {
        configure([](GunKitConfig& c) {
            // One hit point and no respawn make the single shot at step 1450 decisive: A is out
            // and B is the only player left.
            c.startingHP = 1;
            c.respawn = 0;
        });
        loop.run();
        buildCourse();
        const auto [a, b] = twoJoined();
        startAt(1000);
        stepTo(1450);
        gun(PlayerB).shoot(now, PlayerA);
        stepTo(1452);
        return {a, b};
    }

    template <class Block>
    void expectSame(u8 id)
    {
        // Compares the blocks byte by byte, so a field added to a block later is covered without a
        // change here. Both must exist before they are compared. The id is printed as an int
        // because a u8 would come out as a character.
        auto* a = sob.runtimeBlock<Block>(id);
        auto* b = client.runtimeBlock<Block>(id);
        ASSERT_NE(a, nullptr) << int(id);
        ASSERT_NE(b, nullptr) << int(id);
        EXPECT_EQ(std::memcmp(a, b, sizeof(Block)), 0) << int(id);
    }

    RecordingGameKit client;
    OneShotSounds sounds;
    PoxHashingEnvironment* clientEnv = nullptr;
    PixGameLogicUnit* clientUnit = nullptr;
};

// Plays a long match with both copies in lockstep and compares their state while it is still
// running, then stops it and checks that the client goes idle as well.
TEST_F(GunTwoCopies, TheClientEndsWithTheSameBlocks)
{
    // Anchors and pieces known to both copies.
    buildCourse();
    client.anchors = sob.anchors;
    client.properties = sob.properties;
    client.pieceObjects = sob.pieceObjects;
    for (u8 piece : {16, 17, 18, 19}) {
        clientUnit->onPieceCreated(piece);
        clientUnit->onPieceReady(piece);
    }
    const auto [a, b] = twoJoined();
    startAt(760);
    while (now < 760 + 3600) {
        stepTo(now + 1);
        clientUnit->onStep(now);
        loop.run();
        // From step 1300 a shot is fired every 100 steps, by turns: at 1300 the remainder by 200
        // is 100, so A shoots B; at 1400 it is 0, so B shoots A. The last shot is at 4300, 60
        // steps before the loop ends, which leaves time for it to take effect on both copies.
        if (now > 760 + 450 && now % 100 == 0)
            gun(now % 200 ? PlayerA : PlayerB).shoot(now, now % 200 ? PlayerB : PlayerA);
    }
    EXPECT_EQ(runtime().courseMode, GunCoursePlaying);
    // A reference to the client's own runtime and not a copy, so the same name shows the idle mode
    // after the stop below.
    const auto& seen = *static_cast<GunKitRuntime*>(clientUnit->runtimeData());
    EXPECT_EQ(std::memcmp(&seen, &runtime(), sizeof seen), 0);
    expectSame<GunKitRecord>(a);
    expectSame<GunKitRecord>(b);
    // A player's scores block has the id that follows its record's id.
    expectSame<GunKitScores>(a + 1);
    expectSame<GunKitScores>(b + 1);
    // A fires 16 times, at 1300, 1500 and so on up to 4300, so more than 10 hits leaves room for
    // shots that do not count.
    EXPECT_GT(record(a).numPlayersHit, 10u);
    // With only two players, each hit A makes is a hit B takes.
    EXPECT_EQ(record(a).numPlayersHit, record(b).numTimesHit);
    // The launch and the respawns teleport alike on both copies.
    ASSERT_EQ(client.teleports.size(), sob.teleports.size());
    for (size_t t = 0; t < sob.teleports.size(); ++t) {
        EXPECT_EQ(client.teleports[t].doid, sob.teleports[t].doid);
        EXPECT_EQ(client.teleports[t].from, sob.teleports[t].from);
        EXPECT_EQ(client.teleports[t].position.x(), sob.teleports[t].position.x());
    }

    request(Operator, GunRequestStop);
    stepTo(now + 1);
    clientUnit->onStep(now);
    loop.run();
    EXPECT_EQ(seen.courseMode, GunCourseIdle);
    EXPECT_EQ(std::memcmp(clientUnit->configData(), unit->configData(), sizeof(GunKitConfig)), 0);
}

using GunIndicators = GunMatch;

// The zone's owner is shown by the state names set on the piece objects. The client gets pads of
// its own, so their states can be read directly from the local array.
TEST_F(GunIndicators, PadsGoDarkAndAHeldZoneShinesGoldDuringAMatch)
{
    // The client's pilot is the operator, a known participant outside the match.
    RecordingGameKit client(GunKitDoid, 2, Operator);
    client.operators = sob.operators;
    buildCourse();
    client.anchors = sob.anchors;
    client.properties = sob.properties;
    BoxZonePiece pads[3] = {{Triple(0, 0, 0), Triple(0, 0, 0)}, {Triple(0, 0, 0), Triple(0, 0, 0)},
                            {Triple(0, 0, 0), Triple(0, 0, 0)}};
    // The pads are pieces 16 to 18 and the zone is 19. They must be assigned before the view hears
    // that the pieces are ready.
    client.pieceObjects = {{16, &pads[0]}, {17, &pads[1]}, {18, &pads[2]}, {19, &zone}};
    PixGameLogicUnit* view = NewGunGameLogic1();
    view->setGameKitFramework(&client);
    for (u8 piece : {16, 17, 18, 19}) {
        view->onPieceCreated(piece);
        view->onPieceReady(piece);
    }
    loop.add(&client, view);
    enter(Operator);
    enter(PlayerA);
    enter(PlayerB);
    auto stepBoth = [&](u64 to) {
        while (now < to) {
            stepTo(now + 1);
            view->onStep(now);
            loop.run();
        }
    };
    stepBoth(16);
    EXPECT_EQ(pads[0].states[0], u"default");
    EXPECT_EQ(zone.states[0], u"default");
    join(PlayerA);
    join(PlayerB);
    startAt(1000);
    // PlayerA is moved onto the zone piece, and the zone turns gold while the match runs.
    sob.positions[PlayerA] = Triple(5, 5, 5);
    stepBoth(1472 + 16);
    EXPECT_EQ(pads[0].states[0], u"<none>");
    EXPECT_EQ(pads[2].states[0], u"<none>");
    EXPECT_EQ(zone.states[0], u"gold");
    // The view is deleted here because the client and the pads it works with are locals that end
    // with the test.
    view->deleteMe();
}

TEST_F(GunTwoCopies, ResultsReachTheClientsHistories)
{
    knockOutMatch();
    stepTo(1452 + 450);
    // Both histories are compared as whole blocks, 450 steps after the match ended at 1452.
    for (u32 h = 0; h < 2; ++h)
        EXPECT_EQ(std::memcmp(clientUnit->historyData(h), unit->historyData(h), sizeof(GunKitHistory)), 0) << h;
    EXPECT_EQ(static_cast<GunKitHistory*>(clientUnit->historyData(0))->entries[0].doid, PlayerB);
    // B's hit gave 2 points, and the final score holds 10 more.
    EXPECT_EQ(static_cast<GunKitHistory*>(clientUnit->historyData(0))->entries[0].score, 2.0 + 10);
}

// Both copies reach the "Ratings" service, a fake on the local service host, through the real
// request client.
class GunTwoCopiesRated : public GunTwoCopies
{
protected:
    GunTwoCopiesRated()
    {
        local.serve(&ratings);
        local.homeHere({GunKitDoid});
        // Holds back the service's answer, so the test can look at the request while it is pending
        // and choose the answer afterwards.
        ratings.hold = true;
        // Both copies get the same working factory. A report from the client would therefore reach
        // the service too, and the single call seen in the test shows that it sends none.
        SetAvManClientFactory(henv->environment(), local.factory);
        SetAvManClientFactory(clientEnv->environment(), local.factory);
    }
    // A pending request is cancelled with its unit: the units go before the service.
    ~GunTwoCopiesRated() override
    {
        unit->deleteMe();
        // Cleared because the base destructors still run after this one and must not delete the
        // unit a second time.
        unit = nullptr;
        // The factory belongs to local, which is destroyed before the base class deletes the
        // client unit and its environment, so neither environment may keep it.
        SetAvManClientFactory(henv->environment(), nullptr);
        SetAvManClientFactory(clientEnv->environment(), nullptr);
    }

    LocalServices local;
    FakeAvManService ratings{u"Ratings"};
};

// Only the source of truth reports, and the answered rating reaches the client.
TEST_F(GunTwoCopiesRated, TheSourceOfTruthReportsTheRankingAndTheClientLearnsTheNewRating)
{
    const auto [a, b] = knockOutMatch();
    local.settle();
    ASSERT_EQ(ratings.calls.size(), 1u) << "the client copy reports nothing";
    PoxHttpQuery sent;
    sent.setQueryString(ratings.calls[0].query.c_str());
    EXPECT_EQ(ratings.calls[0].command, u"updateRatings");
    EXPECT_EQ(std::u16string(sent.value(u"SportId")), u"PntGun");
    // PlayerB is 5003 and PlayerA is 5002; B made the knock-out and so ranks first.
    EXPECT_EQ(std::u16string(sent.value(u"Avoids")), u"5003,5002") << "the winner first";

    ratings.answer = u"<Result><SportId>PntGun</SportId>"
                     u"<Participant><Avoid>5003</Avoid><OldRating>1500</OldRating><NewRating>1516</NewRating></Participant>"
                     u"<Participant><Avoid>5002</Avoid><OldRating>1500</OldRating><NewRating>1484</NewRating></Participant>"
                     u"</Result>";
    // The answer text is set before the held call is let go, as this is the moment it is sent.
    ratings.answerHeld();
    local.settle();
    // The source of truth has the new ratings now; this run carries them to the client's records.
    loop.run();
    EXPECT_EQ(client.runtimeBlock<GunKitRecord>(b)->rating, 1516u);
    EXPECT_EQ(client.runtimeBlock<GunKitRecord>(a)->rating, 1484u);
    // Ratings are stored by the source of truth alone, in the order of the answer. The client has
    // them in its records but writes nothing.
    EXPECT_EQ(sob.storedRatings, (std::vector<std::pair<u64, s32>>{{PlayerB, 1516}, {PlayerA, 1484}}));
    EXPECT_TRUE(client.storedRatings.empty());
}

}  // namespace

namespace {

TEST_F(GunTwoCopies, TheInvitedPilotLearnsItsTeam)
{
    configure([](GunKitConfig& c) { c.numTeams = 2; });
    loop.run();
    buildCourse();
    enter(Operator);
    enter(PlayerA);
    enter(PlayerB);
    loop.run();
    TestLogCapture log;
    request(Operator, GunRequestInvite, GunPayloadWriter().u32Of(1).bytes());
    // The test itself hands the unit the event group answer, here an empty one, and the loop then
    // carries the invitation to the client, whose pilot is PlayerA.
    GameKitEventAnswer none;
    unit->onEventGroupIds(&none);
    loop.run();
    EXPECT_EQ(log.count(u"gunkit pilot has been invited to join team: 255"), 1);
}

}  // namespace

namespace {

TEST_F(GunTwoCopies, ThePilotHearsTheMatch)
{
    configure([](GunKitConfig& c) {
        // With two hit points and no respawn, B falls to the hits at 1450 and 1504, while A takes
        // one at 1472 and stays in. That way one match contains scoring, being hit, a knock-out
        // and the end.
        c.startingHP = 2;
        c.respawn = 0;
    });
    loop.run();
    buildCourse();
    client.properties = sob.properties;
    for (u8 piece : {16, 17, 18, 19}) {
        clientUnit->onPieceCreated(piece);
        clientUnit->onPieceReady(piece);
    }
    enter(Operator);
    enter(PlayerA);
    enter(PlayerB);
    loop.run();
    auto stepBoth = [&](u64 to) {
        while (now < to) {
            stepTo(now + 1);
            clientUnit->onStep(now);
            loop.run();
        }
    };
    stepBoth(10);
    join(PlayerA);
    join(PlayerB);
    startAt(1000);
    stepBoth(1450);
    gun(PlayerA).shoot(now, PlayerB);  // the pilot scores
    stepBoth(1472);
    gun(PlayerB).shoot(now, PlayerA);  // the pilot is hit
    stepBoth(1504);
    gun(PlayerA).shoot(now, PlayerB);  // knocked out for good: the match ends
    stepBoth(1540);
    const std::vector<std::u16string> expected = {
        u"GameKit/GunKit/game_announce.ogg", u"GameKit/GunKit/game_starting_soon.ogg",
        u"GameKit/GunKit/game_start.ogg",
        u"GameKit/GunKit/game_almostDead.ogg",  // 2 hit points from the start: 1 to 4 is low
        u"GameKit/GunKit/game_gotPoints.ogg", u"GameKit/GunKit/game_gotHit.ogg",
        u"GameKit/GunKit/game_knockout.ogg", u"GameKit/GunKit/game_over.ogg",
    };
    // Reduces what was played to the first hearing of each expected sound. Repeats and other
    // sounds are left out, so the comparison checks that all eight were heard and in which order
    // they first came.
    std::vector<std::u16string> heard;
    for (const auto& p : sounds.played)
        if (std::find(expected.begin(), expected.end(), p) != expected.end() &&
            std::find(heard.begin(), heard.end(), p) == heard.end())
            heard.push_back(p);
    EXPECT_EQ(heard, expected);
    // Looks at the very first one-shot played, before any filtering, and expects full volume.
    EXPECT_EQ(sounds.volumes.front(), 1.0);
}

}  // namespace
