// The facts a match leaves: their types as registered, and the values each carries (the query
// keeps its keys in lower case).
#include "GunMatchFixture.h"

namespace {

using GunFacts = GunMatch;

// Renders each fact as name, actor and query in one string, so that a whole sequence can be
// compared at once and a mismatch prints readably.
std::vector<std::u16string> Summaries(const std::vector<RecordingGunFacts::Fact>& facts)
{
    std::vector<std::u16string> out;
    for (const auto& f : facts) {
        const std::string actor = std::to_string(f.actor);
        // The actor's digits are plain ASCII, so widening them character by character is enough.
        out.push_back(std::u16string(f.type->shortDescription.chars()) + u" " +
                      std::u16string(actor.begin(), actor.end()) + u" " + f.query);
    }
    return out;
}

TEST_F(GunFacts, JoinStartShotCompleteLeaveAndAbort)
{
    sob.positions[PlayerA] = Triple(30, 0, 0);
    // The offset from A is (0, 4, 3), and the square root of 16 + 9 gives the distance of 5
    // expected below.
    sob.positions[PlayerB] = Triple(30, 4, 3);  // 5 units away
    playingMatch(1000);
    stepTo(1450);
    gun(PlayerA).shoot(now, PlayerB);
    // The stop is the operator's fact, and A's leave comes after it. B never asks to leave, so he
    // has no leave fact.
    request(Operator, GunRequestStop);
    request(PlayerA, GunRequestLeave);
    // Compares the complete list, so an extra, missing or reordered fact fails as well.
    EXPECT_EQ(Summaries(facts.facts),
              (std::vector<std::u16string>{
                  u"GunKit:GameJoin 5002 gamekitdoid=30100064&weapondoid=6002",
                  u"GunKit:GameJoin 5003 gamekitdoid=30100064&weapondoid=6003",
                  u"GunKit:GameStart 5001 gamekitdoid=30100064&numplayers=2",
                  u"GameKit:ShotOpponent 5002 gamekitdoid=30100064&weapondoid=6002&shooter=5002&target=5003&distance=5",
                  u"GameKit:GameAbort 5001 gamekitdoid=30100064",
                  u"GunKit:GameLeave 5002 gamekitdoid=30100064",
              }));
    // Sample queries keep their mixed case, unlike the recorded queries above.
    const struct
    {
        u32 code;
        const char16_t* name;
        const char16_t* sample;
    } types[] = {
        {254, u"GunKit:GameJoin", u"GameKitDoid=30100003&WeaponDoid=301000004"},
        {256, u"GunKit:GameStart", u"GameKitDoid=30100003&NumPlayers=8"},
        {301, u"GameKit:ShotOpponent",
         u"GameKitDoid=30100003&WeaponDoid=30100004&Shooter=30100005&Target=30100006&Distance=1234"},
        {258, u"GameKit:GameAbort", u"GameKitDoid=30100003"},
        {255, u"GunKit:GameLeave", u"GameKitDoid=30100003"},
    };
    // Looks each type up by its code among the recorded facts, so each listed type must have
    // occurred in this match.
    for (const auto& t : types) {
        const RegisteredFactData* found = nullptr;
        for (const auto& f : facts.facts)
            if (f.type->factCode == t.code)
                found = f.type;
        // Stops the test before the null pointer is used.
        ASSERT_NE(found, nullptr) << t.code;
        EXPECT_EQ(std::u16string(found->shortDescription.chars()), t.name);
        EXPECT_EQ(std::u16string(found->sampleQuery.chars()), t.sample);
    }
}

// With 1 hit point and no respawn, B's single hit decides the match.
TEST_F(GunFacts, CompleteNamesTheFirstRanked)
{
    configure([](GunKitConfig& c) {
        c.startingHP = 1;
        c.respawn = 0;
    });
    playingMatch(1000);
    stepTo(1450);
    gun(PlayerB).shoot(now, PlayerA);
    // Knocked out at 1450, finished at 1451, results at 1452.
    stepTo(1452);
    ASSERT_FALSE(facts.facts.empty());
    // Only the newest fact is compared. Its actor is B, the winner, although the operator was the
    // actor of the start.
    EXPECT_EQ(Summaries({facts.facts.back()}), std::vector<std::u16string>{u"GunKit:GameComplete 5003 gamekitdoid=30100064"});
    EXPECT_EQ(facts.facts.back().type->factCode, 257u);
}

}  // namespace
