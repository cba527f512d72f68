// Combat on the source of truth: scripted shots through the players' paint guns, hit points,
// knock-outs and respawns, invulnerability, scores, goal zones and the results they leave.
#include "GunMatchFixture.h"

namespace {

using GunCombat = GunMatch;

// Participant indexes: the operator entered first, then A and B (and C).
constexpr u8 IndexA = 1, IndexB = 2;

// Follows one hit from the gun to the record and the score, on both sides of the moment the
// invulnerability ends.
TEST_F(GunCombat, HitsCountOnceAndInvulnerabilityLocksTheTrigger)
{
    playingMatch(1000);
    const u8 a = ids[0], b = ids[1];
    // The match starts at 1000 and the lock lasts 450 steps, so 1449 is the last locked step and
    // 1450 the first free one.
    stepTo(1449);
    EXPECT_FALSE(gun(PlayerA).shoot(now, PlayerB));  // 450 steps after the start
    EXPECT_EQ(record(b).numTimesHit, 0u);
    stepTo(1450);
    EXPECT_TRUE(gun(PlayerA).shoot(now, PlayerB));
    EXPECT_TRUE(gun(PlayerA).shoot(now, 0));  // a miss is a shot
    // Both shots count as fired but only one as a hit, so a miss lowers the accuracy.
    EXPECT_EQ(record(a).numShotsFired, 2u);
    EXPECT_EQ(record(a).numPlayersHit, 1u);
    EXPECT_EQ(record(b).numTimesHit, 1u);
    // The records above change with the shot itself; hit points and scores are read after this
    // step.
    stepTo(1472);  // the next score step
    EXPECT_EQ(scores(b).hitPoints, 9u);
    // Scores are stored with 10000 added, so that a negative one fits an unsigned field: -1 is
    // kept as 9999.
    EXPECT_EQ(scores(a).score, 10000u + 2);  // 2 per hit
    EXPECT_EQ(scores(b).score, 10000u - 1);  // 1 per hit taken

    // A gun that is not registered counts nothing.
    ScriptedWeapon stray(999);
    auto* monitor = static_cast<PixGameKitWeaponMonitor*>(unit->getInterface(StringId(u"PixGameKitWeaponMonitor")));
    ASSERT_NE(monitor, nullptr);
    // The unit offers the monitor interface but answers null for the controls.
    EXPECT_EQ(unit->getInterface(StringId(u"PixGameKitWeaponControls")), nullptr);
    // Created before the call, as it has to be in place when the line is logged.
    TestLogCapture log;
    GameKitWeaponHit hit;
    hit.hitDoid = PlayerB;
    monitor->notifyTargetHit(&stray, hit, nullptr);
    // An unknown weapon reads as locked although the invulnerability ended at 1450.
    EXPECT_TRUE(monitor->isTriggerLocked(&stray, now));
    EXPECT_TRUE(log.contains(u"got notifyTargetHit from unregistered weapon 999"));
    EXPECT_EQ(record(b).numTimesHit, 1u);
}

// Walks through a whole knock-out: last hit, broadcast, teleport, restored hit points and a new
// invulnerability, then a teleport that no respawn explains.
TEST_F(GunCombat, KnockOutWithRespawn)
{
    // With 2 hit points the second hit, at 1451, knocks B out.
    configure([](GunKitConfig& c) { c.startingHP = 2; });
    playingMatch(1000);
    const u8 a = ids[0], b = ids[1];
    stepTo(1450);
    gun(PlayerA).shoot(now, PlayerB);
    stepTo(1451);
    gun(PlayerA).shoot(now, PlayerB);
    loop.run();  // the knock-out broadcast reaches every copy
    EXPECT_EQ(record(a).numKills, 1u);
    EXPECT_EQ(record(b).numDeaths, 1u);
    // Respawn 300 steps later at entry (1751 / 16) mod 9 of the spawn list: pad 16, slot 1.
    ASSERT_NE(lastBroadcast(GunBroadcastKnockedOut), nullptr);
    // 1451 + 300 gives 1751. 1751 / 16 is 109, and 109 mod 9 is 1, the second entry of the spawn
    // list.
    EXPECT_EQ(lastBroadcast(GunBroadcastKnockedOut)->bytes, GunEncodeKnockOut({1751, IndexB, IndexA, 16, 1}));
    ASSERT_FALSE(sob.teleports.empty());
    EXPECT_EQ(sob.teleports.back().doid, PlayerB);
    // The teleport permission opens 150 steps before the respawn step and ends on it: 1751 - 150 =
    // 1601.
    EXPECT_EQ(sob.teleports.back().from, 1601u);
    EXPECT_EQ(sob.teleports.back().until, 1751u);
    EXPECT_EQ(sob.teleports.back().position.x(), 1600.0);
    EXPECT_EQ(sob.teleports.back().position.z(), 2.0);
    EXPECT_FALSE(gun(PlayerB).shoot(now, PlayerA));  // no hit points: locked
    stepTo(1460);
    // The gun still fires at a knocked-out player, but the hit is not added to B's record.
    EXPECT_TRUE(gun(PlayerA).shoot(now, PlayerB));
    EXPECT_EQ(record(b).numTimesHit, 2u);  // nothing left to take
    stepTo(1700);
    // Falls inside the permitted span of 1601 to 1751, so the later weapon watch accepts it.
    vehicle(PlayerB).teleportStep = 1700;  // the kit moves it to the spawn point
    // One step before the respawn B still has no hit points.
    stepTo(1750);
    EXPECT_EQ(scores(b).hitPoints, 0u);
    stepTo(1760);  // the weapon watch after the respawn step
    stepTo(1792);
    // The respawn gives back the configured starting points, here 2.
    EXPECT_EQ(scores(b).hitPoints, 2u);
    EXPECT_EQ(positions().size(), 2u);  // the respawn is no illegal teleport
    gun(PlayerA).shoot(now, PlayerB);  // invulnerable until 1751 + 450
    EXPECT_EQ(record(b).numTimesHit, 2u);
    // 1751 + 450 = 2201 is the first step on which B can be hit again.
    stepTo(2201);
    gun(PlayerA).shoot(now, PlayerB);
    EXPECT_EQ(record(b).numTimesHit, 3u);

    TestLogCapture log;
    // No respawn is pending now, so the same kind of teleport costs B his place.
    vehicle(PlayerB).teleportStep = 2202;
    stepTo(2208);
    EXPECT_TRUE(log.contains(u"Gunkit player avatar 5003 has teleported illegally and is being removed from match."));
    // Only the offender is removed; A stays in the match.
    EXPECT_EQ(positions(), std::vector<u32>{a});
}

// Without respawn a knock-out is final, and with two players the first one decides the match.
TEST_F(GunCombat, FinalKnockOutEndsTheMatchAndLeavesResults)
{
    configure([](GunKitConfig& c) {
        c.startingHP = 2;
        c.respawn = 0;
    });
    playingMatch(1000);
    const u8 a = ids[0], b = ids[1];
    stepTo(1450);
    gun(PlayerA).shoot(now, PlayerB);
    gun(PlayerA).shoot(now, PlayerB);
    // Without a respawn the message carries step 0, pad 255 and slot 0 in place of a spawn point.
    EXPECT_EQ(lastBroadcast(GunBroadcastKnockedOut)->bytes, GunEncodeKnockOut({0, IndexB, IndexA, 255, 0}));
    // The course mode moves on one step at a time: knock-out at 1450, finished at 1451, results at
    // 1452. Stepping straight to 1452 would miss the finished mode.
    stepTo(1451);
    EXPECT_EQ(runtime().courseMode, GunCourseFinished);
    stepTo(1452);
    EXPECT_EQ(runtime().courseMode, GunCourseResults);
    // Two hits at 2 points and one knock-out at 10 make 14.
    EXPECT_EQ(scores(a).score, 10000u + 2 * 2 + 10);
    // B loses 1 for each of two hits and 10 for the knock-out, which makes -12.
    EXPECT_EQ(scores(b).score, 10000u - 2 - 10);
    // The results stay up for 450 steps before the course is idle again.
    stepTo(1452 + 450);
    EXPECT_EQ(runtime().courseMode, GunCourseIdle);
    // Table 0 holds the last match and table 1 the best scores. Both keep the plain signed score,
    // without the 10000 added in the score block.
    const auto* last = static_cast<GunKitHistory*>(unit->historyData(0));
    const auto* top = static_cast<GunKitHistory*>(unit->historyData(1));
    EXPECT_EQ(last->entries[0].doid, PlayerA);
    EXPECT_EQ(last->entries[0].score, 14.0);
    EXPECT_EQ(last->entries[1].doid, PlayerB);
    EXPECT_EQ(last->entries[1].score, -12.0);
    // A doid of 0 marks an unused entry.
    EXPECT_EQ(last->entries[2].doid, 0u);
    EXPECT_EQ(top->entries[0].doid, PlayerA);
    // A negative score enters the best scores too while there is room.
    EXPECT_EQ(top->entries[1].score, -12.0);
    const std::vector<u8> history = sob.redigested(RecordingGameKit::HistoryBlock);
    EXPECT_NE(std::find(history.begin(), history.end(), 17), history.end());

    // One report goes out for the match, with the players in ranking order.
    ASSERT_EQ(sob.eventResults.size(), 1u);
    const auto& results = sob.eventResults[0];
    EXPECT_EQ(results.matchType, u"gun");
    EXPECT_EQ(results.useScore, 1u);
    ASSERT_EQ(results.results.size(), 2u);
    EXPECT_EQ(results.results[0].doid, PlayerA);
    EXPECT_EQ(results.results[0].highScore, 14);
    EXPECT_EQ(results.results[1].highScore, -12);
    EXPECT_EQ(std::u16string(results.results[0].sport.chars()), u"PntGun");
    EXPECT_EQ(std::u16string(results.results[0].text2.chars()), u"Custom Rules");
    EXPECT_EQ(std::u16string(unit->formatScore(&results.results[1]).chars()), u"-12");
    EXPECT_EQ(std::u16string(unit->detailText(&results.results[0]).chars()), u"Custom Rules");
    // The sign follows the first argument: -1 when it is the worse result, 0 for equal ones, 1
    // when it is the better.
    EXPECT_EQ(unit->compareScores(&results.results[1], &results.results[0]), -1);
    EXPECT_EQ(unit->compareScores(&results.results[0], &results.results[0]), 0);
    EXPECT_EQ(unit->compareScores(&results.results[0], &results.results[1]), 1);
    // A real result ranks above an empty record even when its score is negative, as -12 is here.
    GameKitResultRecord empty;
    EXPECT_EQ(unit->compareScores(&results.results[1], &empty), 1);
}

TEST_F(GunCombat, RatingsAreFetchedForParticipantsWithoutOne)
{
    // Three cases: a normal rating, one above the largest value the record takes, and none at all
    // for C.
    sob.ratings[PlayerA] = 1500;
    sob.ratings[PlayerB] = 9000;
    const u8 a = enter(PlayerA), b = enter(PlayerB), c = enter(PlayerC);
    stepTo(16);
    EXPECT_EQ(record(a).rating, 1500u);
    // 9000 is cut to 8191 rather than wrapped.
    EXPECT_EQ(record(b).rating, 8191u);
    // A player without a known rating keeps 0.
    EXPECT_EQ(record(c).rating, 0u);
}

// A and C share a team and B is their opponent. The same shot at C is tried before and after the
// rule changes in mid-match.
TEST_F(GunCombat, TeammatesCountOnlyWhenFragsAreAllowed)
{
    configure([](GunKitConfig& c) { c.numTeams = 2; });
    teamMatch(1000);
    const u8 a = ids[0], b = ids[1], c = ids[2];
    stepTo(1450);
    ASSERT_EQ(runtime().courseMode, GunCoursePlaying);
    gun(PlayerA).shoot(now, PlayerC);
    // With frags off, a hit on a teammate leaves no trace in his record.
    EXPECT_EQ(record(c).numTimesHit, 0u);
    configure([](GunKitConfig& cfg) { cfg.fragAllowed = 1; });
    EXPECT_EQ(positions().size(), 3u);  // a points change keeps the match
    gun(PlayerA).shoot(now, PlayerC);
    // An allowed frag is counted twice for the shooter, as a frag and as a player hit.
    EXPECT_EQ(record(a).numFrags, 1u);
    EXPECT_EQ(record(a).numPlayersHit, 1u);
    EXPECT_EQ(record(c).numTimesHit, 1u);
    gun(PlayerA).shoot(now, PlayerB);
    // The hit on an opponent leaves the frag count alone.
    EXPECT_EQ(record(a).numFrags, 1u);
    EXPECT_EQ(record(b).numTimesHit, 1u);
    configure([](GunKitConfig& cfg) { cfg.numTeams = 3; });
    EXPECT_TRUE(positions().empty());  // a team change empties it
}

// A stays in the zone while B stays out, and the score follows the length of the stay.
TEST_F(GunCombat, AZoneStayEarnsPerMinuteOfItsWeight)
{
    playingMatch(1000);
    const u8 a = ids[0], b = ids[1];
    sob.positions[PlayerA] = Triple(5, 5, 5);
    sob.positions[PlayerB] = Triple(50, 0, 0);
    stepTo(1440);  // still invulnerable: not counted inside
    EXPECT_EQ(scores(a).inGoalZone, 0u);
    stepTo(1472);  // the stay opens
    // 1792 steps of the 1800 in a minute, at weight 100, give 99.55, cut to 99.
    stepTo(1472 + 1792);
    EXPECT_EQ(scores(a).score, 10000u + 1792 * 100 / 1800);  // 99
    EXPECT_EQ(scores(a).inGoalZone, 1u);
    EXPECT_EQ(scores(b).score, 10000u);
    // A is outside from here on, but the stay still counts up to the next zone step: 1824 x 100 /
    // 1800 = 101.3, cut to 101.
    sob.positions[PlayerA] = Triple(50, 0, 0);
    stepTo(1472 + 1824);  // scored while open, then closed by the zone step: 1824 steps
    EXPECT_EQ(scores(a).score, 10000u + 1824 * 100 / 1800);  // 101
    stepTo(1472 + 1824 + 32);
    EXPECT_EQ(scores(a).inGoalZone, 0u);
    // Once the stay is closed the score stands still.
    EXPECT_EQ(scores(a).score, 10101u);
}

// Two opponents inside block each other: neither earns, and no capture is announced until one has
// left.
TEST_F(GunCombat, AContestedZoneEarnsNothingWhenItMustBeHeldAlone)
{
    configure([](GunKitConfig& c) { c.soloGoalZone = 1; });
    playingMatch(1000);
    sob.positions[PlayerA] = Triple(5, 5, 5);
    sob.positions[PlayerB] = Triple(6, 6, 6);
    // A full minute of 1800 steps, which would have earned 100 points if the zone had paid out.
    stepTo(1472 + 1800);
    EXPECT_EQ(scores(ids[0]).score, 10000u);
    EXPECT_EQ(scores(ids[1]).score, 10000u);
    EXPECT_TRUE(broadcastsOf(GunBroadcastGoalZone).empty());
    sob.positions[PlayerB] = Triple(60, 0, 0);
    // With B gone, A holds the zone alone and the first zone broadcast of the match goes out.
    stepTo(1472 + 1824);
    ASSERT_NE(lastBroadcast(GunBroadcastGoalZone), nullptr);
    EXPECT_EQ(lastBroadcast(GunBroadcastGoalZone)->bytes, GunEncodeGoalZone({19, 0, 0, 0, 1, 255, IndexA}));
}

// Capturing ends the match at once when one team holds every zone, and the bonus is divided among
// its players inside.
TEST_F(GunCombat, ATeamHoldingEveryZoneWinsWithItsCaptureBonus)
{
    configure([](GunKitConfig& c) {
        c.numTeams = 2;
        c.zoneCaptureBonus = 60;
    });
    teamMatch(1000);
    const u8 a = ids[0], b = ids[1], c = ids[2];
    sob.positions[PlayerA] = Triple(1, 1, 1);
    sob.positions[PlayerC] = Triple(2, 2, 2);
    sob.positions[PlayerB] = Triple(50, 0, 0);
    stepTo(1472);
    ASSERT_NE(lastBroadcast(GunBroadcastGoalZone), nullptr);
    EXPECT_EQ(lastBroadcast(GunBroadcastGoalZone)->bytes, GunEncodeGoalZone({19, 1, 0, 1, 2, 0, 0}));
    EXPECT_EQ(record(a).numZoneCaptures, 1u);
    EXPECT_EQ(record(c).numZoneCaptures, 1u);
    // B stands outside and belongs to the other team, so the capture is not credited to him.
    EXPECT_EQ(record(b).numZoneCaptures, 0u);
    EXPECT_EQ(record(a).zoneCapPts, 30u);  // 60 shared by the two inside
    EXPECT_EQ(record(c).zoneCapPts, 30u);
    // As after a final knock-out, finished comes one step after the deciding event, and the
    // winners are checked one step later still.
    stepTo(1473);
    EXPECT_EQ(runtime().courseMode, GunCourseFinished);
    stepTo(1474);
    EXPECT_EQ(record(a).isWinner, 1u);
    EXPECT_EQ(record(c).isWinner, 1u);
    EXPECT_EQ(record(b).isWinner, 0u);
    // Only A's own share of 30 reaches his score, not the team's 60.
    EXPECT_EQ(scores(a).score, 10030u);
}

}  // namespace
