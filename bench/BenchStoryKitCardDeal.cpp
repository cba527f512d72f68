// A card table's shuffle and deal: the 52-card deck shuffled (ISAAC, as the table does) and dealt
// 13 cards to each of four hands, then gathered back, beside std::shuffle with std::mt19937 over
// an array of the same 52 cards, copied into four hands of 13 and back.
#include "StoryKit/StoryKitCardGame.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <random>

namespace {

void TableShuffleAndDeal(benchmark::State& state)
{
    PoxStoryKitGameTableHelper* table = NewStoryKitGameTableHelper();
    table->setNumPlayers(4);
    table->setRunMode(RunModeOperating);
    PixZsStoryKitGameTable* game = table->gameTable();
    StoryKitSeedCardShuffles(1);
    PixZsStoryKitCardset* deck = game->deck();
    PixZsStoryKitCardset* hands[4];
    for (int i = 0; i < 4; ++i) {
        StringId name(i == 0 ? u"hand1" : i == 1 ? u"hand2" : i == 2 ? u"hand3" : u"hand4");
        hands[i] = game->cardset(name);
    }
    StringId animation(u"deal");
    for (auto _ : state) {
        deck->shuffle();
        PixZsStoryKitCardsetMove* deal = deck->newDeal();
        deal->setNumCards(13);
        for (PixZsStoryKitCardset* h : hands) deal->addCardset(h);
        deal->setAnimation(animation);
        deal->execute();
        benchmark::DoNotOptimize(hands[3]->numCards());
        game->moveAllCardsToDeck(nullptr);
    }
    table->deleteMe();
}
BENCHMARK(TableShuffleAndDeal);

void StdShuffleAndDeal(benchmark::State& state)
{
    struct Card
    {
        char rank;
        char suit;
    };
    std::array<Card, 52> deck{};
    for (int i = 0; i < 52; ++i) deck[i] = {"23456789tjqka"[i % 13], "shdc"[i / 13]};
    std::array<std::array<Card, 13>, 4> hands{};
    std::mt19937 random(1);
    for (auto _ : state) {
        std::shuffle(deck.begin(), deck.end(), random);
        // Each hand takes 13 from the end, as the table's deal does.
        for (int h = 0; h < 4; ++h)
            for (int i = 0; i < 13; ++i) hands[h][i] = deck[51 - (h * 13 + i)];
        benchmark::DoNotOptimize(hands[3][12]);
        for (int h = 0; h < 4; ++h)
            for (int i = 0; i < 13; ++i) deck[h * 13 + i] = hands[h][i];
    }
}
BENCHMARK(StdShuffleAndDeal);

}  // namespace

BENCHMARK_MAIN();
