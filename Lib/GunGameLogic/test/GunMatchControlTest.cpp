// Match control on the source of truth: start, join, leave, stop, arcade matches, disqualification
// and the launch to spawn points, stepped on a virtual clock.
#include "GunMatchFixture.h"

#include "AdvisedActivityZone.h"
#include "NarrowText.h"
#include "RecordingHostSign.h"

namespace {

using GunMatchControl = GunMatch;

// Each refusal is met in turn with the same start step, 760: first the course isn't ready, then
// the requester isn't the operator, then only one player has joined. The second join is what lets
// the same request through.
TEST_F(GunMatchControl, StartNeedsTheOperatorAReadyCourseAndEnoughPlayers)
{
    TestLogCapture log;
    enter(Operator);
    const u8 a = enter(PlayerA);
    // Participant ids are even numbers counted up from 144. The operator entered first and holds
    // 144, so A gets 146; the odd number after each id names that participant's score block.
    EXPECT_EQ(a, 146);
    stepTo(10);
    startAt(760);
    EXPECT_TRUE(log.contains(u"GunKit: got request to play on course that's not ready"));
    buildCourse();
    request(PlayerA, GunRequestStart, GunPayloadWriter().u64Of(760).bytes());
    EXPECT_TRUE(log.contains(u"GunKit: got request to start game from non-operator 5002"));
    join(PlayerA);
    startAt(760);
    // One message in total means that the two earlier refusals went only to the log. Too few
    // players is told to the operator instead.
    ASSERT_EQ(sob.sysMesgs.sent.size(), 1u);
    EXPECT_EQ(sob.sysMesgs.sent[0],
              (std::pair<u64, std::u16string>{Operator,
                                              u"GunKit System Message: Cannot start match until enough players have joined."}));
    EXPECT_EQ(config().mode, 1u);
    EXPECT_EQ(runtime().courseMode, GunCourseIdle);

    enter(PlayerB);
    join(PlayerB);
    startAt(760);
    EXPECT_EQ(runtime().courseMode, GunCourseAnnounced);
    EXPECT_EQ(runtime().gameStartStep, 760u);
    EXPECT_TRUE(log.contains(u"SOB sees GunKit game starting at step 760"));
}

// At step 100 the accepted starts reach up to step 54100, which is 54000 steps or thirty minutes
// ahead at 1800 steps a minute. The current step itself is already too late.
TEST_F(GunMatchControl, StartStepsOutsideTheWindowAreRefused)
{
    buildCourse();
    enter(Operator);
    enter(PlayerA);
    enter(PlayerB);
    stepTo(100);
    join(PlayerA);
    join(PlayerB);
    TestLogCapture log;
    // The values are the current step, a past one, one step beyond the limit and the largest u64,
    // which would slip through if the limit check wrapped around.
    for (u64 start : {u64{100}, u64{50}, u64{100 + 54001}, ~u64{0}})
        startAt(start);
    // Three bytes cannot hold the u64 start step. The request changes nothing and doesn't add to
    // the four logged refusals counted below.
    request(Operator, GunRequestStart, {1, 2, 3});
    EXPECT_EQ(runtime().courseMode, GunCourseIdle);
    EXPECT_EQ(log.count(u"refused at step 100"), 4);
    startAt(100 + 54000);
    EXPECT_EQ(runtime().courseMode, GunCourseAnnounced);
}

// Three joined players are enough in number, but all chose team 1, so team 2 is empty and the
// start is refused. The unarmed avatar enters without joining and doesn't count.
TEST_F(GunMatchControl, TeamStartConditionsGoToTheOperator)
{
    buildCourse();
    configure([](GunKitConfig& c) { c.numTeams = 2; });
    enter(Operator);
    for (u64 p : {PlayerA, PlayerB, PlayerC, Unarmed})
        enter(p);
    stepTo(10);
    join(PlayerA, 1);
    join(PlayerB, 1);
    join(PlayerC, 1);
    startAt(760);
    startAt(760);
    // The same request sent twice gives two messages, so a repeated refusal is not suppressed.
    ASSERT_EQ(sob.sysMesgs.sent.size(), 2u);
    EXPECT_EQ(sob.sysMesgs.sent[0].second,
              u"GunKit System Message: Cannot start match until each team has at least one player.");
    // Uniform numbers run one below team numbers: team 1 wears 0 and team 2 wears 1.
    EXPECT_EQ(sob.uniforms[PlayerA], 0u);
    EXPECT_EQ(runtime().courseMode, GunCourseIdle);
}

// The fixture gives this avatar a vehicle but no gun. The refusal must reach the avatar itself,
// and no join may be broadcast to the others.
TEST_F(GunMatchControl, JoinWithoutAPaintGunAddsNothing)
{
    buildCourse();
    enter(Unarmed);
    join(Unarmed);
    EXPECT_TRUE(positions().empty());
    EXPECT_TRUE(broadcastsOf(GunBroadcastJoined).empty());
    ASSERT_EQ(sob.sysMesgs.sent.size(), 1u);
    EXPECT_EQ(sob.sysMesgs.sent[0],
              (std::pair<u64, std::u16string>{
                  Unarmed, u"GunKit System Message: You must be holding a paintgun in your hand before you join the match."}));
    // An unknown avatar and an undecodable request are ignored.
    join(PlayerC);
    // Two bytes are too few for a join payload, which carries a step and a team.
    request(PlayerA, GunRequestJoin, {1, 2});
    EXPECT_TRUE(positions().empty());
}

TEST_F(GunMatchControl, AutomaticTeamsGoToTheLowerSummedScore)
{
    buildCourse();
    configure([](GunKitConfig& c) { c.numTeams = 2; });
    const u8 a = enter(PlayerA), b = enter(PlayerB), c = enter(PlayerC);
    join(PlayerA, 1);
    EXPECT_EQ(record(a).teamIndex, 1u);
    EXPECT_EQ(sob.uniforms[PlayerA], 0u);
    // Scores as the kit receives them: blue 50, green none.
    scores(a).score = 10050;
    // Scores are stored with 10000 added, so 10050 means 50 points and a negative total stays
    // above zero. Block a + 1 holds A's scores, and this call tells the unit that the block has
    // arrived.
    unit->onComponentRuntimeStateUpdated(a + 1);
    // Team 255 asks for an automatic choice. Blue sums to 50 and green to 0, so B goes to green,
    // team 2.
    join(PlayerB, 255);
    EXPECT_EQ(record(b).teamIndex, 2u);
    EXPECT_EQ(sob.uniforms[PlayerB], 1u);
    scores(b).score = 10080;
    unit->onComponentRuntimeStateUpdated(b + 1);
    // Green now leads 80 to 50 with one player on each team, so the lower sum sends C to blue.
    join(PlayerC, 254);  // never had a team: automatic
    EXPECT_EQ(record(c).teamIndex, 1u);
    EXPECT_EQ(positions(), (std::vector<u32>{a, b, c}));
    // A team number no team can have is refused.
    TestLogCapture log;
    // C leaves first, so that the positions checked at the end show that the refused join added
    // nobody.
    request(PlayerC, GunRequestLeave);
    join(PlayerC, 9);
    EXPECT_TRUE(log.contains(u"join request for team 9 ignored"));
    EXPECT_EQ(positions(), (std::vector<u32>{a, b}));
}

// Positions are kept without holes: whoever stood behind a departed player moves up, and the order
// of joining is kept.
TEST_F(GunMatchControl, LeaveAndDisqualificationCloseTheGap)
{
    buildCourse();
    const u8 a = enter(PlayerA), b = enter(PlayerB), c = enter(PlayerC);
    join(PlayerA);
    join(PlayerB);
    join(PlayerC);
    EXPECT_EQ(positions(), (std::vector<u32>{a, b, c}));
    // Joining attaches one monitor to the player's gun and leaving takes it off again, so a former
    // player's shots are no longer watched through it.
    EXPECT_EQ(gun(PlayerA).monitors.size(), 1u);
    request(PlayerA, GunRequestLeave);
    EXPECT_EQ(positions(), (std::vector<u32>{b, c}));
    EXPECT_TRUE(gun(PlayerA).monitors.empty());
    ASSERT_NE(lastBroadcast(GunBroadcastLeft), nullptr);
    // A leave is broadcast with the avatar's 64-bit id, whereas a disqualification below carries
    // only a one-byte participant index.
    EXPECT_EQ(lastBroadcast(GunBroadcastLeft)->bytes, GunPayloadWriter().u64Of(PlayerA).bytes());

    // The flag is set in the participant's record, so the update names block b itself and not the
    // score block b + 1.
    record(b).disqualified = 1;
    unit->onComponentRuntimeStateUpdated(b);
    // The unit was called directly, without the request or step helpers that run the loop, so the
    // loop has to be run here before the effects are checked.
    loop.run();
    EXPECT_EQ(positions(), (std::vector<u32>{c}));
    ASSERT_NE(lastBroadcast(GunBroadcastDisqualified), nullptr);
    // The index counts participants from 0. No operator entered here, so A is 144, B is 146, and
    // (146 - 144) / 2 gives 1.
    EXPECT_EQ(lastBroadcast(GunBroadcastDisqualified)->bytes, std::vector<u8>{static_cast<u8>((b - 144) / 2)});
}

// In arcade mode nobody sends a start: the first join sets the start step and makes that player
// the announcer, who may then stop the match without being the operator.
TEST_F(GunMatchControl, ArcadeJoinAnnouncesAMinuteAheadAndTheAnnouncerMayStop)
{
    buildCourse();
    enter(Operator);
    const u8 a = enter(PlayerA), b = enter(PlayerB);
    stepTo(40);
    // The same request from a player has no effect; only the operator's below moves the course
    // from idle to waiting.
    request(PlayerA, GunRequestArcadeStart);
    EXPECT_EQ(runtime().courseMode, GunCourseIdle);
    request(Operator, GunRequestArcadeStart);
    EXPECT_EQ(config().mode, 2u);
    EXPECT_EQ(runtime().courseMode, GunCourseWaiting);
    join(PlayerA);
    EXPECT_EQ(runtime().courseMode, GunCourseAnnounced);
    // One minute is 1800 steps, so a join at step 40 announces a start at step 1840.
    EXPECT_EQ(runtime().gameStartStep, 40u + 1800);
    ASSERT_NE(lastBroadcast(GunBroadcastAnnounce), nullptr);
    EXPECT_EQ(lastBroadcast(GunBroadcastAnnounce)->bytes, GunEncodeAnnounce({PlayerA, 1840, 1}));
    join(PlayerB);
    // The second join finds a match already announced, so it adds a player but neither announces
    // again nor moves the start.
    EXPECT_EQ(broadcastsOf(GunBroadcastAnnounce).size(), 1u);
    EXPECT_EQ(positions(), (std::vector<u32>{a, b}));

    TestLogCapture log;
    // B is in the match but is neither its announcer nor the operator, so the stop is refused and
    // logged.
    request(PlayerB, GunRequestStop);
    EXPECT_TRUE(log.contains(u"GunKit: got unacceptable request to stop game from 5003"));
    request(PlayerA, GunRequestStop);
    // Stopping an arcade match clears its players and start step but leaves the mode at 2, so the
    // course waits for the next join. Only the arcade stop below brings back mode 1 and the idle
    // course.
    EXPECT_EQ(runtime().courseMode, GunCourseWaiting);
    EXPECT_EQ(config().mode, 2u);
    EXPECT_TRUE(positions().empty());
    EXPECT_EQ(runtime().gameStartStep, 0u);
    request(Operator, GunRequestArcadeStop);
    EXPECT_EQ(runtime().courseMode, GunCourseIdle);
    EXPECT_EQ(config().mode, 1u);
}

// The timeline for a start at 760: launch at 160, teleports between 400 and 610, play from 760,
// finished at 27760, results from 27761 and idle again at 28211.
TEST_F(GunMatchControl, LaunchPutsThePlayersOnSpawnPointsThenTheMatchRuns)
{
    buildCourse();
    enter(Operator);
    const u8 a = enter(PlayerA), b = enter(PlayerB);
    stepTo(10);
    join(PlayerA);
    join(PlayerB);
    startAt(760);
    // One step before the launch nobody may have been moved, which pins the launch to exactly 600
    // steps ahead of the start.
    stepTo(159);
    EXPECT_TRUE(sob.teleports.empty());
    stepTo(160);  // start - 600
    EXPECT_EQ(runtime().courseMode, GunCourseLaunched);
    ASSERT_EQ(sob.teleports.size(), 2u);
    for (const auto& t : sob.teleports) {
        EXPECT_EQ(t.from, 760u - 360);
        EXPECT_EQ(t.until, 760u - 150);
    }
    EXPECT_EQ(sob.teleports[0].doid, PlayerA);
    // Both players have no team and draw on the same pads, so they must differ in at least one
    // horizontal coordinate or they would stand on one another.
    EXPECT_FALSE(sob.teleports[0].position.x() == sob.teleports[1].position.x() &&
                 sob.teleports[0].position.z() == sob.teleports[1].position.z());
    // The brakes hold from the first step of the teleport window until the start, so nobody can
    // drive off the spawn point before play begins.
    EXPECT_EQ(vehicle(PlayerA).brakes, (std::vector<std::pair<u64, u64>>{{400, 760}}));
    EXPECT_GE(vehicle(PlayerA).watchResets, 1);
    EXPECT_EQ(sob.matchesStarting, 1);
    // Launch fills in the per-match data: the gun in hand, whose id the fixture sets to the
    // avatar's plus 1000, the hit points, and a score of zero stored as 10000.
    EXPECT_EQ(record(a).weaponDoid, PlayerA + 1000);
    EXPECT_EQ(scores(a).hitPoints, 10u);
    EXPECT_EQ(scores(b).score, 10000u);
    stepTo(759);
    EXPECT_EQ(runtime().courseMode, GunCourseLaunched);
    stepTo(760);
    EXPECT_EQ(runtime().courseMode, GunCoursePlaying);
    // Fifteen minutes later the match ends and shows its results for 450 steps.
    stepTo(760 + 15 * 1800 - 1);
    EXPECT_EQ(runtime().courseMode, GunCoursePlaying);
    // Finished lasts a single step. The results begin on the next one, and that later step is the
    // one recorded as the game's end.
    stepTo(760 + 15 * 1800);
    EXPECT_EQ(runtime().courseMode, GunCourseFinished);
    stepTo(760 + 15 * 1800 + 1);
    EXPECT_EQ(runtime().courseMode, GunCourseResults);
    EXPECT_EQ(runtime().gameOverStep, 760u + 15 * 1800 + 1);
    stepTo(760 + 15 * 1800 + 1 + 450);
    EXPECT_EQ(runtime().courseMode, GunCourseIdle);
    EXPECT_TRUE(positions().empty());
}

// With every player gone, the announced match must not wait for its launch at step 160. By step 20
// it has moved to the results, with a message and without teleports.
TEST_F(GunMatchControl, NobodyLeftCancelsWithoutALaunch)
{
    buildCourse();
    enter(Operator);
    enter(PlayerA);
    enter(PlayerB);
    stepTo(10);
    join(PlayerA);
    join(PlayerB);
    startAt(760);
    request(PlayerA, GunRequestLeave);
    request(PlayerB, GunRequestLeave);
    stepTo(20);
    EXPECT_EQ(runtime().courseMode, GunCourseResults);
    EXPECT_TRUE(sob.teleports.empty());
    EXPECT_NE(std::find(sob.pilotMessages.begin(), sob.pilotMessages.end(), u"Match cancelled."),
              sob.pilotMessages.end());
}

TEST_F(GunMatchControl, WithoutAnOperatorAnIdleKitTurnsToArcadeAfterAMinute)
{
    buildCourse();
    enter(PlayerA);
    stepTo(5);
    // An empty change still delivers a configuration update at step 5, and the expectations below
    // count the operator's absence from there.
    configure([](GunKitConfig&) {});
    TestLogCapture log;
    // Exactly 1800 steps of absence are not enough: the course is still idle at 1805 and turns to
    // arcade at 1806.
    stepTo(5 + 1800);
    EXPECT_EQ(runtime().courseMode, GunCourseIdle);
    stepTo(5 + 1801);
    EXPECT_EQ(runtime().courseMode, GunCourseWaiting);
    EXPECT_EQ(config().mode, 2u);
    EXPECT_TRUE(log.contains(u"Gunkit reverting to arcade mode after 60 second absence of operator"));
}

// A payload of 0 turns reporting off. The player's request must leave the setting at 1 and be
// logged with the requester's id.
TEST_F(GunMatchControl, LeagueReportingIsTheOperatorsChoice)
{
    enter(Operator);
    enter(PlayerA);
    TestLogCapture log;
    request(PlayerA, GunRequestLeagueReport, GunPayloadWriter().u32Of(0).bytes());
    EXPECT_EQ(config().leagueReport, 1u);
    EXPECT_TRUE(log.contains(u"change League reporting from non-operator 5002"));
    request(Operator, GunRequestLeagueReport, GunPayloadWriter().u32Of(0).bytes());
    EXPECT_EQ(config().leagueReport, 0u);
    EXPECT_TRUE(log.contains(u"GunKit got request from av5001 to turn League reporting OFF"));
}

// Ids 144 to 252 in steps of two give 55 participants. The value 255 is the answer when none is
// free, so it can never be a participant.
TEST_F(GunMatchControl, TheFiftySixthAvatarGetsNoParticipant)
{
    for (u64 d = 1; d <= 55; ++d)
        EXPECT_EQ(enter(10000 + d), 144 + 2 * (d - 1));
    EXPECT_EQ(enter(20000), 255);
    // Entering again returns the id the avatar already has, even with the table full. The third
    // avatar holds 144 + 2 * 2 = 148.
    EXPECT_EQ(enter(10003), 148);  // known already
    unit->notifyParticipantExitedZone(10003);
    EXPECT_EQ(unit->doidOfParticipant(148), 0u);
    // The id freed by the exit goes to the next avatar that enters, so an id identifies an avatar
    // only while it stays in the zone.
    EXPECT_EQ(enter(20000), 148);
    TestLogCapture log;
    unit->notifyParticipantExitedZone(777);
    EXPECT_TRUE(log.contains(u"GunKit: notified about unknown participant 777 leaving zone"));
}

}  // namespace

namespace {

TEST_F(GunMatch, PiecesStayPutDuringAMatchAndAStopEndsTheResultsAtOnce)
{
    // With one hit point and no respawn, a single hit is enough to end the match below.
    configure([](GunKitConfig& c) {
        c.startingHP = 1;
        c.respawn = 0;
    });
    EXPECT_FALSE(unit->blocksPickUp(16));
    EXPECT_FALSE(unit->blocksDrop(16));
    playingMatch(1000);
    EXPECT_TRUE(unit->blocksPickUp(16));
    EXPECT_TRUE(unit->blocksDrop(16));
    EXPECT_NE(std::find(sob.pilotMessages.begin(), sob.pilotMessages.end(),
                        u"You are not allowed to pick up pieces during a match."),
              sob.pilotMessages.end());
    stepTo(1450);
    gun(PlayerA).shoot(now, PlayerB);
    stepTo(1452);
    ASSERT_EQ(runtime().courseMode, GunCourseResults);
    // The results would otherwise stay up for 450 steps. The operator's stop cuts them short and
    // also clears the recorded end step.
    request(Operator, GunRequestStop);
    EXPECT_EQ(runtime().courseMode, GunCourseIdle);
    EXPECT_EQ(runtime().gameOverStep, 0u);
    EXPECT_FALSE(unit->blocksDrop(16));
}

TEST_F(GunMatch, ATeamKnockedOutForGoodLosesTheMatch)
{
    // The win bonus is set to 40 so that it would stand out in A's score if it were paid for a
    // knock-out.
    configure([](GunKitConfig& c) {
        c.numTeams = 2;
        c.startingHP = 1;
        c.respawn = 0;
        c.winBonus = 40;
    });
    teamMatch(1000);
    const u8 a = ids[0], b = ids[1], c = ids[2];
    // B is green's only player, so one hit removes the whole team and ends the match, although
    // blue still has two players.
    stepTo(1450);
    gun(PlayerA).shoot(now, PlayerB);
    stepTo(1452);
    EXPECT_EQ(runtime().courseMode, GunCourseResults);
    // The winning team left standing; the win bonus goes with holding every zone only.
    EXPECT_EQ(record(a).isWinner, 0u);
    // C never fired, yet is credited with a survival for being left standing on the winning side.
    EXPECT_EQ(record(c).numSurvivals, 1u);
    EXPECT_EQ(record(b).numDeaths, 1u);
    EXPECT_EQ(scores(a).score, 10000u + 2 + 10);  // a hit and a knock-out
}

}  // namespace

namespace {

TEST_F(GunMatch, InvitationsGoToKnownParticipantsOutsideTheMatch)
{
    buildCourse();
    enter(Operator);
    const u8 a = enter(PlayerA), b = enter(PlayerB);
    // Ten extra avatars bring those outside the match to twelve, more than the ten records one
    // invitation carries, so the list has to be split.
    for (u64 d = 1; d <= 10; ++d)
        enter(9000 + d);
    join(PlayerA);
    // A payload of 1 invites everybody outside the match; 0, used in the next test, repeats the
    // last match.
    request(Operator, GunRequestInvite, GunPayloadWriter().u32Of(1).bytes());
    EXPECT_EQ(sob.eventGroupRequests, 1);
    GameKitEventAnswer none;
    // The invite made the unit ask the kit for event group ids. The test plays the kit and gives
    // an empty answer, which must not hold the invitations back.
    unit->onEventGroupIds(&none);
    loop.run();
    // Twelve outside the match (the operator, B and ten more): ten, then two, to any team.
    std::vector<GunInvitation> sent;
    for (const auto& d : sob.danims)
        if (d.type == GunBroadcastInvitation)
            sent.push_back(*GunDecodeInvitation(d.bytes.data(), static_cast<u32>(d.bytes.size())));
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].count, 10);
    EXPECT_EQ(sent[1].count, 2);
    EXPECT_EQ(sent[0].records[0], 144);
    EXPECT_EQ(sent[0].records[1], b);
    EXPECT_EQ(sent[0].teams[9], 255);
    for (const GunInvitation& inv : sent)
        for (u8 n = 0; n < inv.count; ++n)
            EXPECT_NE(inv.records[n], a);

    // An avatar that is no participant may not invite.
    TestLogCapture log;
    request(7777, GunRequestInvite, GunPayloadWriter().u32Of(0).bytes());
    EXPECT_EQ(sent.size(), 2u);
    EXPECT_FALSE(log.contains(u"to invite"));
}

TEST_F(GunMatch, RepeatLastMatchInvitesTheRosterWithItsTeams)
{
    configure([](GunKitConfig& c) { c.numTeams = 2; });
    buildCourse();
    enter(Operator);
    const u8 a = enter(PlayerA), b = enter(PlayerB);
    join(PlayerA, 1);
    join(PlayerB, 2);
    startAt(1000);
    // The match has to be launched for its roster to be kept. The stop that follows empties the
    // positions but not that roster.
    stepTo(1000);
    request(Operator, GunRequestStop);
    ASSERT_TRUE(positions().empty());
    request(Operator, GunRequestInvite, GunPayloadWriter().u32Of(0).bytes());
    ASSERT_NE(lastBroadcast(GunBroadcastInvitation), nullptr);
    // The expected invitation names the same two participants, with the teams they played in
    // rather than 255 for any team.
    GunInvitation want;
    want.count = 2;
    want.records[0] = a;
    want.records[1] = b;
    want.teams[0] = 1;
    want.teams[1] = 2;
    EXPECT_EQ(lastBroadcast(GunBroadcastInvitation)->bytes, GunEncodeInvitation(want));
}

}  // namespace

namespace {

TEST_F(GunMatch, TheDriverOfAVehicleIsItsParticipant)
{
    const u8 a = enter(PlayerA);
    // Each vehicle is built from its own id and its driver's: one driven by A, one with nobody in
    // it, and one whose driver never entered the zone. Only the first leads to a participant, and
    // the unregistered 7004 gives 255 too.
    RecordingVehicle buggy(7001, PlayerA), empty(7002, 0), stranger(7003, 8888);
    sob.vehicles[7001] = &buggy;
    sob.vehicles[7002] = &empty;
    sob.vehicles[7003] = &stranger;
    EXPECT_EQ(unit->participantOfObject(7001, 5), a);
    EXPECT_EQ(unit->participantOfObject(7002, 5), 255);
    EXPECT_EQ(unit->participantOfObject(7003, 5), 255);
    EXPECT_EQ(unit->participantOfObject(7004, 5), 255);
    EXPECT_EQ(unit->doidOfParticipant(a), PlayerA);
}

}  // namespace

namespace {

TEST_F(GunMatch, TheLeaderboardPieceIsReportedEveryStep)
{
    sob.properties[{20, u"leaderBoard"}] = ScriptValue(1);
    unit->onPieceCreated(20);
    unit->onPieceReady(20);
    // The report made before any step is 255, meaning no leaderboard piece. From then on, each
    // step reports piece 20.
    EXPECT_EQ(sob.reportedPieces, std::vector<u8>{255});
    stepTo(3);
    EXPECT_EQ(sob.reportedPieces, (std::vector<u8>{255, 20, 20, 20}));
    EXPECT_EQ(sob.configDescs[20].format, u"%{reserved}0,255u");
    unit->onPieceDestroyed(20);
    EXPECT_EQ(sob.configDescs.count(20), 0u);  // withdrawn
    stepTo(4);
    EXPECT_EQ(sob.reportedPieces.size(), 4u);  // a destroyed leaderboard is not reported
}

// The source of truth writes the leaderboard's cells through the kit's host every 32 steps.
TEST_F(GunMatch, TheLeaderboardShowsTheMatchThenItsResults)
{
    using Cells = std::vector<std::u16string>;
    RecordingHostSign sign;
    sob.hostSign = &sign;
    sob.zoneTitle = u"";
    sob.ratings[PlayerA] = 1500;
    configure([](GunKitConfig& c) {
        c.startingHP = 2;
        c.respawn = 0;
    });
    buildCourse();
    sob.properties[{20, u"leaderBoard"}] = ScriptValue(1);
    unit->onPieceCreated(20);
    unit->onPieceReady(20);
    enter(Operator);
    enter(PlayerA);
    enter(PlayerB);
    // The kit's id is divisible by 32, so the sign is refreshed on steps divisible by 32 and must
    // be untouched at 31.
    stepTo(31);
    EXPECT_EQ(sign.totalWrites(), 0u);
    stepTo(32);
    EXPECT_EQ(sign.text(0), u"GunCourse");
    EXPECT_EQ(sign.text(1), u"NO MATCH RESULTS");
    // The cells are laid out in blocks: 0 is the title, 1 the match state, 2 to 5 the headings,
    // then five rows each of places from 6, names from 11, scores from 16 and ratings from 21.
    EXPECT_EQ(sign.texts(2, 4), (Cells{u"Place", u"Name", u"Score", u"Rating"}));
    EXPECT_EQ(sign.texts(6, 5), (Cells{u"1st", u"2nd", u"3rd", u"4th", u"5th"}));
    EXPECT_EQ(sign.texts(11, 15), Cells(15));

    join(PlayerA);
    join(PlayerB);
    startAt(1000);
    stepTo(64);
    EXPECT_EQ(sign.text(1), u"MATCH STARTING SOON!");
    // Every course-mode change resets the kit's leaderboard piece; the next step reports it again.
    stepTo(1000);
    ASSERT_EQ(runtime().courseMode, GunCoursePlaying);
    EXPECT_EQ(sob.reportedPieces.back(), 255);
    stepTo(1001);
    EXPECT_EQ(sob.reportedPieces.back(), 20);
    // The match began at 1000, between two refreshes, and 1024 is the first multiple of 32 after
    // it.
    stepTo(1024);
    EXPECT_EQ(sign.text(1), u"MATCH IN PROGRESS!");
    EXPECT_EQ(sign.texts(11, 3), (Cells{u"av2", u"av3", u""}));
    EXPECT_EQ(sign.texts(16, 3), (Cells{u"0", u"0", u""}));
    // Only A was given a rating, so B's cell stays blank instead of showing a zero.
    EXPECT_EQ(sign.texts(21, 3), (Cells{u"1500", u"", u""}));

    // A knocks B out for good: 2 a hit and 10 a knock-out against 1 a hit taken and 10.
    stepTo(1450);
    gun(PlayerA).shoot(now, PlayerB);
    gun(PlayerA).shoot(now, PlayerB);
    // Two shots use up B's two hit points. A earns 2 + 2 + 10 = 14 and B loses 1 + 1 + 10 = 12,
    // which the refresh at 1472 shows.
    stepTo(1472);
    ASSERT_EQ(runtime().courseMode, GunCourseResults);
    EXPECT_EQ(sign.text(1), u"FINAL RESULTS!");
    EXPECT_EQ(sign.texts(2, 4), (Cells{u"", u"Name", u"Score", u"Rating"}));
    EXPECT_EQ(sign.texts(11, 3), (Cells{u"av2", u"av3", u""}));
    EXPECT_EQ(sign.texts(16, 3), (Cells{u"14", u"-12", u""}));
    EXPECT_EQ(sign.texts(21, 3), (Cells{u"1500", u"", u""}));

    // Back to the idle course: the last results as stored.
    stepTo(1920);
    // The results last 450 steps from shortly after 1450, so the course is idle soon after 1900
    // and 1920 is the next refresh.
    ASSERT_EQ(runtime().courseMode, GunCourseIdle);
    EXPECT_EQ(sign.text(1), u"FINAL RESULTS!");
    EXPECT_EQ(sign.texts(11, 3), (Cells{u"av2", u"av3", u""}));
    EXPECT_EQ(sign.texts(16, 3), (Cells{u"14", u"-12", u""}));
    // Texts that did not change were written once.
    EXPECT_EQ(sign.writesOf(0), 1u);
    EXPECT_EQ(sign.writesOf(6), 1u);
    EXPECT_EQ(sign.writesOf(11), 1u);
    // The refresh at 1952 finds the same texts as the one at 1920, so the total number of writes
    // must not grow.
    const u32 writes = sign.totalWrites();
    stepTo(1952);
    EXPECT_EQ(sign.totalWrites(), writes);
}

// An answer of 0 forbids an action and -1 leaves the decision to others. Outside a match the logic
// has no opinion at all.
TEST_F(GunMatchControl, DuringAMatchTheZoneAsksTheLogicWhatMayBeDone)
{
    AdvisedActivityZone place;
    sob.zone = &place;
    configure([](GunKitConfig& c) {
        c.startingHP = 1;
        c.respawn = 0;
    });
    stepTo(1);
    // The logic puts its advisor on the zone by the first step, and the zone must hold just one.
    ASSERT_EQ(place.advisors.size(), 1u);
    PixPermChecker* advisor = place.advisors[0];
    EXPECT_EQ(place.ask(advisor, u"ObjectDrop", Unarmed), -1.0) << "no match: no opinion";
    playingMatch(1000);
    // C is in the zone but has not joined, which makes C the bystander in the cases below.
    enter(PlayerC);
    // Players may ride and carry but not teleport, a bystander may teleport but not ride or carry,
    // and dropping is refused even to the operator. Avatar 0 is treated like a bystander for
    // riding.
    const struct
    {
        const WChar* action;
        u64 avatar;
        double answer;
    } cases[] = {
        {u"ObjectRide", PlayerA, -1.0},  {u"ObjectRide", PlayerC, 0.0},        {u"ObjectDrop", Operator, 0.0},
        {u"ObjectCarry", PlayerA, -1.0}, {u"ObjectCarry", PlayerC, 0.0},       {u"canTeleport", PlayerA, 0.0},
        {u"canTeleport", PlayerC, -1.0}, {u"ForcefieldAllowed", PlayerB, 0.0}, {u"ObjectRide", 0, 0.0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(place.ask(advisor, c.action, c.avatar), c.answer) << NarrowText(c.action) << " " << c.avatar;
    // Carrying a foreign object, or knocked out without a respawn, a player may carry nothing.
    sob.carrying.insert(PlayerA);
    EXPECT_EQ(place.ask(advisor, u"ObjectCarry", PlayerA), 0.0);
    sob.carrying.clear();
    stepTo(1450);
    // With one hit point and no respawn, this shot puts B out for good, while A keeps the right to
    // carry.
    gun(PlayerA).shoot(now, PlayerB);
    loop.run();
    EXPECT_EQ(place.ask(advisor, u"ObjectCarry", PlayerB), 0.0);
    EXPECT_EQ(place.ask(advisor, u"ObjectCarry", PlayerA), -1.0);

    // A logic that goes leaves its zone.
    unit->deleteMe();
    // The unit is already deleted, and the null pointer keeps the fixture's destructor from
    // deleting it a second time.
    unit = nullptr;
    EXPECT_TRUE(place.advisors.empty());
    // The zone is a local of this test and dies before the recording kit does, so the kit must not
    // keep pointing to it.
    sob.zone = nullptr;
}

}  // namespace
