// The card game's script packages: a fixture genre script plays a two-seat game through them
// (expected cards from card_shuffle_model.py), and the packages' edges from a test script.
#include "CardTableRig.h"
#include "StoryKit/StoryKitScriptList.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// Drives the card table's script interface in two ways: whole story events handled by a genre
// script from a data file, and single Lua expressions whose results are compared as text. An event
// passes through the table's pre-processing, the script's OnCardEvent and the table's
// post-processing, in that order, on one fiber. Expressions go straight to the engine and reach
// the table through the global t, which a test has to set first.
class CardGameScript : public ::testing::Test, public CardTableRig
{
protected:
    // Stays void because the ASSERT macros return without a value; a failed one ends this helper,
    // not the calling test. A data file that cannot be opened reads as empty text and is caught by
    // the first check.
    void loadGenre()
    {
        std::ifstream in(std::string(ZAMTA_TEST_DATA_DIR) + "/two_seat_genre.zs");
        std::stringstream text;
        text << in.rdbuf();
        const std::string code = text.str();
        ASSERT_FALSE(code.empty());
        ASSERT_EQ(engine()->runBuffer(code.c_str(), static_cast<int>(code.size()), "two_seat_genre"), 0);
    }
    // One story event through the table and the genre script's OnCardEvent.
    int play(u64 id, PixZsStoryAv* source, ScriptValue a)
    {
        PixScriptEngine* e = engine();
        FakeStoryEvent event(id, source, a);
        return onFiber([&](PixFiber* f) {
            // The negative codes tell which stage stopped the event: -1 for the table's
            // pre-processing, -2 for the script call. Otherwise the post-processing's own result
            // is returned, so a 0 covers all three stages.
            if (table->storyEventProcessor()->onPreProcessStoryEvent(f, &event, a) != 0) return -1;
            // The call is built as text, so the argument value travels in a global that the text
            // names.
            e->setGlobal("eventArgs", a);
            ScriptValue response;
            const std::string call = "return OnCardEvent(" + std::to_string(id) + ", eventArgs)";
            if (e->runBufferWithResult(&response, call.c_str(), static_cast<int>(call.size()), "event") != 0) return -2;
            return table->storyEventProcessor()->onPostProcessStoryEvent(f, &event, response);
        });
    }
    // The value of a Lua expression over the global "t" (the table) as text.
    std::string eval(const std::string& expression)
    {
        ScriptValue result;
        // tostring looks at its first argument only, so an expression with several results yields
        // the first; second() is there to reach the other.
        const std::string code = "return tostring(" + expression + ")";
        // A failed expression becomes a text that no row expects, so the comparison reports it and
        // the remaining rows still run.
        if (engine()->runBufferWithResult(&result, code.c_str(), static_cast<int>(code.size()), "eval") != 0)
            return "<error>";
        return ScriptText(result);
    }
};

TEST_F(CardGameScript, AFixtureGenreScriptPlaysATwoSeatGame)
{
    make(2);
    loadGenre();
    // The seed fixes the shuffle and with it the hands checked below, so it has to be set before
    // the story begins.
    StoryKitSeedCardShuffles(12345);
    table->setHostDoid(501);
    FakeStoryAv ann(501, 1000.0), bo(502, 1000.0);
    EXPECT_EQ(play(StoryKitEventAvatarRequestsJoinStory, &ann, args({{"slot", ScriptValue(1)}})), 0);
    EXPECT_EQ(play(StoryKitEventAvatarRequestsJoinStory, &bo, args({{"slot", ScriptValue(2)}})), 0);
    EXPECT_EQ(play(StoryKitEventStoryBegin, nullptr, args()), 0);
    EXPECT_EQ(cards(u"hand1"), "kcah5h");
    EXPECT_EQ(cards(u"hand2"), "js3djd");
    EXPECT_EQ(listener.moves, std::vector<std::string>{"2 deck x3"});
    // Each picks a card on the HUD.
    EXPECT_EQ(play(StoryKitEventAvatarHudUi, &ann, args({{"cardset", ScriptValue("hand1")}, {"cards", ScriptValue("2")}})),
              0);
    EXPECT_EQ(play(StoryKitEventAvatarHudUi, &bo, args({{"cardset", ScriptValue("hand2")}, {"cards", ScriptValue("1")}})),
              0);
    // Positions sent from the HUD count from 1: card 2 of kcah5h is ah, and card 1 of js3djd is
    // js.
    EXPECT_EQ(cards(u"played1"), "ah");
    EXPECT_EQ(cards(u"played2"), "js");
    EXPECT_EQ(listener.messages, (std::vector<std::string>{"play ah", "play js"}));
    EXPECT_EQ(play(StoryKitEventStoryTimer, nullptr, args()), 0);
    EXPECT_EQ(cards(u"trick"), "ahjs");
    EXPECT_FALSE(game()->gameInProgress());
    // These 180 seconds become durationinminutes=3 in the leave fact, so they have to pass before
    // Bo leaves.
    vq.advance(180);
    EXPECT_EQ(play(StoryKitEventAvatarRequestsLeaveStory, &bo, args()), 0);

    // Both players joined before the story began, so these carry serial 0, while the queries about
    // the game itself carry serial 1.
    EXPECT_EQ(facts.queries(329), (std::vector<std::string>{"skoid=7001&avoid=501&tableoid=8001&serial=0",
                                                            "skoid=7001&avoid=502&tableoid=8001&serial=0"}));
    EXPECT_EQ(facts.queries(330), std::vector<std::string>{
                                      "skoid=7001&serial=1&host_avoid=501&tableoid=8001&gkdoid=0&avoid1=501&avoid2=502&"
                                      "avoid3=0&avoid4=0&avoid5=0&avoid6=0&avoid7=0&avoid8=0"});
    EXPECT_EQ(facts.queries(328), (std::vector<std::string>{"skoid=7001&avoid=501&tableoid=8001&serial=1&accepted=1",
                                                            "skoid=7001&avoid=502&tableoid=8001&serial=1&accepted=1"}));
    EXPECT_EQ(facts.queries(331), std::vector<std::string>{"skoid=7001&serial=1&host_avoid=501&winner_avoid1=501&"
                                                           "loser_avoid1=502"});
    EXPECT_EQ(facts.queries(332), std::vector<std::string>{
                                      "skoid=7001&avoid=502&tableoid=8001&serial=1&hostdoid=501&durationinminutes=3"});
    EXPECT_EQ(sink.count(StoryKitEventGameTableHostChanged, kTableDoid), 1);
    EXPECT_EQ(ann.holds + bo.holds, 0);
}

TEST_F(CardGameScript, PackagesFromATestScript)
{
    make(2);
    engine()->setGlobalUserType("t", game(), "PixZsStoryKitGameTable");
    // The 34 is the length of the script text and has to change whenever the text does.
    ASSERT_EQ(engine()->runBuffer("function second(a, b) return b end", 34, "helpers"), 0);
    // The rows share one table and run from top to bottom, so a row can depend on those above it.
    // Moving 1 card and then 2 to pile gives 3, the nil list adds none, and moveAllCardsToDeck
    // takes the deck from 49 back to 52.
    const std::pair<const char*, const char*> rows[] = {
        // (The engine's true is 1.) nthProperty: 0 .. numProperties - 1 answers key and value; outside, the two texts as given.
        {"t:setProperty('round', '3')", "nil"},
        {"t:numProperties()", "1"},
        {"t:nthProperty(0, '', '')", "round"},
        {"second(t:nthProperty(0, '', ''))", "3"},
        {"t:nthProperty(1, 'k', 'v')", "k"},
        {"second(t:nthProperty(1, 'k', 'v'))", "v"},
        {"t:nthProperty(-1, 'k', 'v')", "k"},
        {"t:playerList()[1]:nthProperty(0, 'k', 'v')", "k"},
        {"t:team('red'):nthProperty(0, 'k', 'v')", "k"},
        {"t:deck():nthProperty(5, 'k', 'v')", "k"},
        // By-name lookups answer the object and the name.
        {"second(t:cardset('pile'))", "pile"},
        {"t:cardset('pile') == t:cardset('pile')", "1"},
        {"second(t:team('red'))", "red"},
        {"t:playerList()[2]:cardset('hand'):id()", "hand2"},
        {"t:deck():numCards()", "52"},
        {"t:deck():cardList()[52]:asString()", "ac"},
        {"t:deck():cardList()[1]:cardset():id()", "deck"},
        {"t:cardset('pile'):cardList()[1]", "nil"},
        {"t:deck():moveCardTo(t:deck():cardList()[1], t:cardset('pile'), 'deal')", "deal"},
        {"t:cardset('pile'):numCards()", "1"},
        {"t:deck():moveFirstCardsTo(2, t:cardset('pile'), 'slide')", "slide"},
        {"t:deck():moveCardListTo(nil, t:cardset('pile'), 'none')", "none"},
        {"t:cardset('pile'):numCards()", "3"},
        {"t:deck():newDeal():setAnimation('fan')", "fan"},
        {"t:setState('bidding')", "bidding"},
        {"t:state()", "bidding"},
        {"t:setName('Whist')", "Whist"},
        {"t:name()", "Whist"},
        {"t:id()", "8001"},
        {"t:sleep(6)", "nil"},
        {"t:sleep(-1)", "nil"},
        {"t:sleep(2) ~= nil", "1"},
        {"t:host()", "nil"},
        {"t:moveAllCardsToDeck() or 'gathered'", "gathered"},
        {"t:deck():numCards()", "52"},
        {"StoryKitCardsetStyleFan .. StoryKitCardsetFacingTypeFaceUp .. StoryKitCardsetAccessPrivate .. "
         "StoryKitCardsetMoveTypeManyToOne",
         "3123"},
    };
    for (const auto& [expression, expected] : rows) EXPECT_EQ(eval(expression), expected) << expression;
}

// A list the kit reads as cards keeps only the cards: a script that puts the table, a number or
// a table of its own among them has those left out, never read as cards.
TEST_F(CardGameScript, AListReadAsCardsKeepsOnlyTheCards)
{
    make(2);
    PixScriptEngine* e = engine();
    e->setGlobalUserType("t", game(), "PixZsStoryKitGameTable");
    const std::string code = "mixed = { t, t:deck():cardList()[1], 5, {}, t:deck():cardList()[2] }";
    ASSERT_EQ(e->runBuffer(code.c_str(), static_cast<int>(code.size()), "mixed"), 0);
    const ScriptValue mixed = e->getGlobal("mixed");
    // This local hides the rig's cards() helper for the rest of the test.
    const std::vector<PixZsStoryKitCard*> cards =
        StoryKitTypedList<PixZsStoryKitCard>(e, mixed, StoryKitBoundName<PixZsStoryKitCard>());
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(eval("t:deck():cardList()[1]:cardset():id()"), "deck");
    // The same list read for another type: it holds no cardset, so the cards are left out this
    // time as well.
    const std::vector<PixZsStoryKitCardset*> sets =
        StoryKitTypedList<PixZsStoryKitCardset>(e, mixed, StoryKitBoundName<PixZsStoryKitCardset>());
    EXPECT_TRUE(sets.empty());
    EXPECT_TRUE(StoryKitTypedList<PixZsStoryKitCard>(e, ScriptValue(3), "PixZsStoryKitCard").empty());
}

}  // namespace
