// One step of the gun match's scoring for 55 participants in 7 teams: every score from its counters,
// the player ranking and the team ranking, beside std::stable_sort of the same player keys alone
// (the floor: the sort the ranking cannot avoid).
#include "GunGameLogic/GunGameRules.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

// Builds one fixed set of counters and feeds it to three timed loops, so that their times compare
// work on the same scores. The first loop recomputes scores and team totals on each pass and ranks
// players and teams; the second scores once before timing and measures GunRankPlayers alone; the
// third sorts plain pairs of score and index. Each benchmark makes its own Match, and the fixed
// seed gives them equal contents.
struct Match
{
    GunKitConfig config;
    std::vector<GunScoreInputs> inputs;
    std::vector<u8> teams;
};

Match MakeMatch()
{
    Match m;
    m.config.numTeams = 7;
    m.config.survivorPoints = 1;
    m.config.winBonus = 20;
    u64 x = 12345;
    auto next = [&x](u32 range) {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        // Drops the low 33 bits, because the low bits of a generator modulo a power of two repeat
        // with short periods.
        return static_cast<u32>((x >> 33) % range);
    };
    for (u32 i = 0; i < 55; ++i) {
        GunScoreInputs in;
        // Each call advances x, so reordering these assignments changes the match.
        in.zoneTimePoints = next(400000);
        in.numPlayersHit = next(40);
        in.numTimesHit = next(40);
        in.numKills = next(6);
        in.numDeaths = next(6);
        in.numSurvivals = next(10);
        in.zoneCapPts = next(3) * 30;
        m.inputs.push_back(in);
        // Teams count from 1: players 0 and 7 join team 1, player 6 joins team 7. Teams 1 to 6 get
        // 8 players and team 7 gets 7.
        m.teams.push_back(static_cast<u8>(1 + i % 7));
    }
    return m;
}

void BM_GunScoreAndRank55(benchmark::State& state)
{
    const Match m = MakeMatch();
    std::vector<GunRankEntry> entries(55);
    std::vector<GunTeamEntry> teams(7);
    for (auto _ : state) {
        // Totals restart at zero on each pass, or the += below would carry scores over.
        for (u8 t = 0; t < 7; ++t)
            teams[t] = {static_cast<u8>(t + 1), 0};
        for (u8 i = 0; i < 55; ++i) {
            const s32 score = GunScore(m.config, m.inputs[i]);
            entries[i] = {i, score, false};
            teams[m.teams[i] - 1].score += score;
        }
        std::vector<u8> order = GunRankPlayers(entries);
        std::vector<u8> teamOrder = GunRankTeams(teams, 3);
        benchmark::DoNotOptimize(order.data());
        benchmark::DoNotOptimize(teamOrder.data());
    }
}
BENCHMARK(BM_GunScoreAndRank55);

void BM_GunRankOnly55(benchmark::State& state)
{
    const Match m = MakeMatch();
    std::vector<GunRankEntry> entries(55);
    for (u8 i = 0; i < 55; ++i)
        entries[i] = {i, GunScore(m.config, m.inputs[i]), false};
    for (auto _ : state) {
        std::vector<u8> order = GunRankPlayers(entries);
        benchmark::DoNotOptimize(order.data());
    }
}
BENCHMARK(BM_GunRankOnly55);

void BM_StableSortSameKeys55(benchmark::State& state)
{
    const Match m = MakeMatch();
    std::vector<std::pair<s64, u8>> keys(55);
    for (u8 i = 0; i < 55; ++i)
        keys[i] = {GunScore(m.config, m.inputs[i]), i};
    for (auto _ : state) {
        // Sorting works in place, so each pass needs a fresh unsorted copy; its cost is part of
        // the time.
        std::vector<std::pair<s64, u8>> sorted = keys;
        // Highest score first; equal scores keep index order.
        std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        benchmark::DoNotOptimize(sorted.data());
    }
}
BENCHMARK(BM_StableSortSameKeys55);

}  // namespace

BENCHMARK_MAIN();
