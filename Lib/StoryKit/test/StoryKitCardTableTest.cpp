// A story's card table: the standard deck, seeded shuffles and deals (expected orders from
// card_shuffle_model.py), cardset moves, seats with their facts, the host, the question to a
// lone newcomer, sleeps, and the table's part in story-event processing.
#include "CardTableRig.h"

#include "GuiConstants/GuiConstantsCommonWord.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each test calls make(n) first, which builds the rig's table with n seats; game(), seat(i),
// set(name) and cards() then refer to that table. Seats are numbered from 1. listener records
// moves and changes, facts the reported facts, sink the posted events and log the messages, so a
// test compares what these collected with the state of the table.
class CardTable : public ::testing::Test, public CardTableRig
{
};

// Two characters per card, rank then suit, spades first and clubs last. The tail is therefore ac,
// and moves take from the tail, so cards drawn from a fresh deck come as ac kc qc and so on down
// the clubs, then the diamonds.
const char* const kStandardDeck =
    "2s3s4s5s6s7s8s9stsjsqsksas2h3h4h5h6h7h8h9hthjhqhkhah2d3d4d5d6d7d8d9dtdjdqdkdad2c3c4c5c6c7c8c9ctcjcqckcac";

TEST_F(CardTable, FreshTableHoldsTheStandardDeckInOrder)
{
    make(4);
    PixZsStoryKitCardset* deck = game()->deck();
    EXPECT_EQ(deck->numCards(), 52u);
    EXPECT_EQ(cards(deck), kStandardDeck);
    EXPECT_EQ(deck->style(), StoryKitCardsetStyleStack);
    EXPECT_EQ(deck->facing(), StoryKitCardsetFacingTypeFaceDown);
    EXPECT_EQ(deck->accessType(), StoryKitCardsetAccessTypePrivate);
    // findCard takes the suit before the rank, the reverse of the card's text: (c, a) finds "ac".
    PixZsStoryKitCard* ace = deck->findCard(StringId(u"c"), StringId(u"a"));
    ASSERT_NE(ace, nullptr);
    EXPECT_EQ(ace->cardset(), deck);
    EXPECT_EQ(ace->game(), game());
}

TEST_F(CardTable, SeededShufflesAndDealGiveTheModelsOrders)
{
    make(2);
    // Both expected orders belong to this seed and this sequence of calls. Another shuffle between
    // the seeding and these two would make the strings below wrong.
    StoryKitSeedCardShuffles(12345);
    PixZsStoryKitCardset* deck = game()->deck();
    deck->shuffle();
    EXPECT_EQ(cards(deck), "7sts9sqh6s2cac3c8dkd6c2h8hqs6h4d8stc5c4c8c4s5sad7das3sqdksjcjh2d7c6d2s9ckh9h9d3htd7hth4h5dqcjd3djs5hahkc");
    deck->shuffle();
    EXPECT_EQ(cards(deck), "6hqcqd7c3h2s5c8c4ckhthjs4h3cah9hksqs7has6c4s8h2d5dtc3d5s9dacqhjd6s7sjh4d2c6d7djckdad2h8dtd9c3s8stskc5h9s");
    PixZsStoryKitCardsetMove* deal = deck->newDeal();
    ASSERT_NE(deal, nullptr);
    deal->setNumCards(5);
    deal->addCardset(seat(1)->hand());
    deal->addCardset(seat(2)->hand());
    deal->execute();
    // The deal fills one hand completely before the next instead of going round. The shuffled deck
    // ends in 2h 8d td 9c 3s 8s ts kc 5h 9s, so reading from the tail hand1 gets 9s 5h kc ts 8s
    // and hand2 the following five.
    EXPECT_EQ(cards(u"hand1"), "9s5hkcts8s");
    EXPECT_EQ(cards(u"hand2"), "3s9ctd8d2h");
    EXPECT_EQ(deck->numCards(), 42u);
    // A heard move starts with a number for its kind (1 for moveCardTo, 2 for a deal, 3 for a
    // gather), then the set it was made on, then the cards per set. Here that is x5, although ten
    // cards moved in total.
    EXPECT_EQ(listener.moves, std::vector<std::string>{"2 deck x5"});
}

TEST_F(CardTable, ShufflingFewerThanTwoCardsChangesNothing)
{
    make(2);
    PixZsStoryKitCardset* one = set(u"one");
    StringId anim(u"");
    game()->deck()->moveFirstCardsTo(1, one, anim);
    // Read after the setup move, so that only a change reported by shuffle() itself can make the
    // comparison below fail.
    const int changes = listener.changes;
    one->shuffle();
    EXPECT_EQ(listener.changes, changes) << "not marked dirty";
    EXPECT_EQ(cards(one), "ac");
}

// Each case runs its moves on a table whose deck holds the standard cards; the outcome lists the
// named sets' cards and what the listeners heard.
TEST_F(CardTable, CardsetMoves)
{
    struct Case
    {
        const char* what;
        std::function<void(CardTableRig&)> moves;
        std::vector<const WChar*> sets;
        std::string cardsAfter;  // "name=cards;" per set
        std::vector<std::string> heard;
    };
    // Fills a set from the tail of the deck. moveFirstCardsTo does not reach listener.moves, so
    // this setup never shows up in a case's heard list.
    auto take = [](CardTableRig& t, const WChar* to, u32 n) {
        StringId a(u"");
        t.game()->deck()->moveFirstCardsTo(n, t.set(to), a);
    };
    const Case cases[] = {
        {"moveFirstCardsTo takes from the tail, arriving reversed",
         [&](CardTableRig& t) {
             take(t, u"a", 3);  // a = ac kc qc
             StringId anim(u"x");
             // From a = ac kc qc the tail qc leaves first and kc second, so b reads qc kc and a
             // keeps ac.
             t.set(u"a")->moveFirstCardsTo(2, t.set(u"b"), anim);
         },
         {u"a", u"b"}, "a=ac;b=qckc;", {}},
        {"more cards than held, or onto itself, move nothing",
         [&](CardTableRig& t) {
             take(t, u"a", 2);
             StringId anim(u"");
             // Asking for three of two cards is refused as a whole; the two that are there do not
             // move either.
             t.set(u"a")->moveFirstCardsTo(3, t.set(u"b"), anim);
             t.set(u"a")->moveFirstCardsTo(1, t.set(u"a"), anim);
         },
         {u"a", u"b"}, "a=ackc;b=;", {}},
        {"a deal of 5 to 4 sets from 19 cards aborts and resets the move",
         [&](CardTableRig& t) {
             take(t, u"src", 19);
             PixZsStoryKitCardsetMove* m = t.set(u"src")->newDeal();
             // Five cards for four sets need 20 and src has 19. The check covers the whole deal
             // before anything moves, so even p1, whose five cards were available, stays empty.
             m->setNumCards(5);
             for (const WChar* n : {u"p1", u"p2", u"p3", u"p4"}) m->addCardset(t.set(n));
             m->execute();
             EXPECT_EQ(m->cardsetMoveType(), StoryKitCardsetMoveTypeNull);
             // Getting the same pointer back shows that the set reuses one move object. It is
             // available again once execute() has put its type back to Null, which also happens
             // when the move is aborted.
             EXPECT_EQ(t.set(u"src")->newDeal(), m) << "the reset move can be prepared again";
         },
         {u"p1"}, "p1=;", {}},
        {"a second newDeal while one is pending gets none; the pending move blocks gather and moveCardTo",
         [&](CardTableRig& t) {
             take(t, u"src", 2);
             // This deal is prepared but never executed, so src stays occupied for the rest of the
             // case and every later request on it is turned down.
             EXPECT_NE(t.set(u"src")->newDeal(), nullptr);
             EXPECT_EQ(t.set(u"src")->newDeal(), nullptr);
             EXPECT_EQ(t.set(u"src")->newGather(), nullptr);
             StringId anim(u"drop");
             t.set(u"src")->moveCardTo(t.set(u"src")->findCard(StringId(u"c"), StringId(u"a")), t.set(u"dst"), anim);
         },
         {u"src", u"dst"}, "src=ackc;dst=;", {}},
        {"addCardset is ignored for one-to-one moves and beyond ten sets",
         [&](CardTableRig& t) {
             take(t, u"src", 30);  // ac kc .. 2c, ad .. 2d, ah kh qh jh
             PixZsStoryKitCardsetMove* m = t.set(u"src")->newDeal();
             m->setCardsetMoveType(StoryKitCardsetMoveTypeOneToOne);
             m->addCardset(t.set(u"x"));
             // A one-to-one move does not take its target through addCardset, so the list stays
             // empty until the type is set back to one-to-many below.
             EXPECT_EQ(t.engine()->tableLength(m->cardsetList()), 0);
             m->setCardsetMoveType(StoryKitCardsetMoveTypeOneToMany);
             // The same set is added eleven times: duplicates are kept as separate entries and
             // only the eleventh is dropped. With one card per entry x receives ten cards, from
             // the tail jh qh kh ah and then 2d up to 7d.
             for (int i = 0; i < 11; ++i) m->addCardset(t.set(u"x"));
             EXPECT_EQ(t.engine()->tableLength(m->cardsetList()), 10);
             m->setNumCards(1);
             m->execute();
         },
         {u"x"}, "x=jhqhkhah2d3d4d5d6d7d;", {"2 src x1"}},
        {"a gather takes numCards from the tail of each listed set in turn",
         [&](CardTableRig& t) {
             take(t, u"h1", 3);  // ac kc qc
             take(t, u"h2", 3);  // jc tc 9c
             // A gather is made on the set that receives the cards; the sets added to it are the
             // sources. For a deal it is the other way round.
             PixZsStoryKitCardsetMove* m = t.set(u"pile")->newGather();
             m->setNumCards(2);
             m->addCardset(t.set(u"h1"));
             m->addCardset(t.set(u"h2"));
             // Two sets with two cards each give four entries. The execution below takes from the
             // tails instead: qc kc from h1, then 9c tc from h2, which leaves ac and jc behind.
             EXPECT_EQ(t.engine()->tableLength(m->cardList()), 4) << "the heads of each set";
             StringId anim(u"gather");
             m->setAnimation(anim);
             m->execute();
         },
         {u"h1", u"h2", u"pile"}, "h1=ac;h2=jc;pile=qckc9ctc;", {"3 pile x2"}},
        {"moveCardTo moves one held card to the target's tail and tells the listeners",
         [&](CardTableRig& t) {
             take(t, u"hand", 3);  // ac kc qc
             take(t, u"other", 1); // jc
             StringId anim(u"play");
             PixZsStoryKitCardset* hand = t.set(u"hand");
             // hand does not hold jc, so this call does nothing, and neither does the next one,
             // whose target is hand itself. Only the third call moves a card and is heard. It
             // takes kc out of the middle, and ac qc keep their order.
             hand->moveCardTo(t.set(u"other")->findCard(StringId(u"c"), StringId(u"j")), t.set(u"table"), anim);
             hand->moveCardTo(hand->findCard(StringId(u"c"), StringId(u"k")), hand, anim);
             hand->moveCardTo(hand->findCard(StringId(u"c"), StringId(u"k")), t.set(u"table"), anim);
             // The caller's animation id must still read the same after the calls.
             EXPECT_EQ(std::string(NarrowText(anim.chars())), "play");
         },
         {u"hand", u"table"}, "hand=acqc;table=kc;", {"1 hand x1"}},
        {"an unknown move type logs and moves nothing",
         [&](CardTableRig& t) {
             PixZsStoryKitCardsetMove* m = t.game()->deck()->newDeal();
             // The setter accepts any number; the type is only judged by execute(), which logs it
             // and leaves the cards alone.
             m->setCardsetMoveType(7);
             m->addCardset(t.set(u"x"));
             m->setNumCards(1);
             m->execute();
             EXPECT_EQ(t.log.count(u"::execute: unknown move type (7), aborting move"), 1);
         },
         {u"x"}, "x=;", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CardTableRig& t = *this;
        // A new table for each case gives a full deck in standard order and empty records. Without
        // it the gather case would also hear the move of the deal case before it.
        t.make(4);
        c.moves(t);
        std::string after;
        for (const WChar* n : c.sets) after += NarrowText(n) + "=" + t.cards(n) + ";";
        EXPECT_EQ(after, c.cardsAfter);
        EXPECT_EQ(t.listener.moves, c.heard);
        // The case is picked by the start of its description, so rewording that text would
        // silently skip this check.
        if (std::string(c.what).rfind("a deal of 5", 0) == 0) {
            EXPECT_EQ(t.log.count(u"::execute: not enough cards in source cardset, aborting move"), 1);
        }
    }
}

TEST_F(CardTable, PlayersOwnCardsetsNamedAfterTheirSeat)
{
    make(3);
    StringId played(u"played");
    // The seat's number is appended to the name, giving "played3", so seats can use the same name
    // without sharing a set. The StringId passed in keeps its own text.
    PixZsStoryKitCardset* p = seat(3)->cardset(played);
    EXPECT_EQ(std::string(NarrowText(p->id().chars())), "played3");
    EXPECT_EQ(std::string(NarrowText(played.chars())), "played");
    EXPECT_EQ(p->style(), StoryKitCardsetStyleSingle);
    EXPECT_EQ(p->accessType(), StoryKitCardsetAccessTypePublic);
    EXPECT_EQ(p->player(), seat(3));
    p->setPlayer(seat(1));
    // The set is looked up by its id, not by its owner. Seat 3 still finds it after it was given
    // to seat 1, and the lookup does not take the ownership back.
    EXPECT_EQ(seat(3)->cardset(played), p) << "an existing set is returned unchanged";
    EXPECT_EQ(p->player(), seat(1));
    EXPECT_EQ(seat(2)->hand()->style(), StoryKitCardsetStyleFan);
    EXPECT_EQ(seat(2)->hand()->accessType(), StoryKitCardsetAccessTypePrivate);
    // Seats form a ring in id order.
    EXPECT_EQ(seat(3)->next(), seat(1));
    EXPECT_EQ(seat(1)->prev(), seat(3));
    // Slots count from 0 while seat ids count from 1, so seat 2 has slot 1.
    EXPECT_EQ(seat(2)->slot(), 1u);
}

TEST_F(CardTable, MoveAllCardsToDeckGathersEverySet)
{
    make(2);
    StringId a(u"");
    game()->deck()->moveFirstCardsTo(5, seat(1)->hand(), a);
    game()->deck()->moveFirstCardsTo(5, seat(2)->hand(), a);
    game()->moveAllCardsToDeck(nullptr);
    EXPECT_EQ(game()->deck()->numCards(), 52u);
    EXPECT_EQ(seat(1)->hand()->numCards(), 0u);
}

TEST_F(CardTable, SeatingSendsJoinedAndLeftFacts)
{
    make(4);
    FakeStoryAv ann(501, 1000.0);  // joined at the start of the virtual clock
    table->setAvatarInPlayerIndex(&ann, 1);
    ASSERT_EQ(facts.queries(329), std::vector<std::string>{"skoid=7001&avoid=501&tableoid=8001&serial=0"});
    // Again on the same seat: no fact, but the table is marked dirty.
    const int changes = listener.changes;
    table->setAvatarInPlayerIndex(&ann, 1);
    EXPECT_EQ(facts.facts.size(), 1u);
    EXPECT_GT(listener.changes, changes);
    // Moving seats through two calls: left for the emptied seat, joined for the new one.
    vq.advance(125);
    // The clock stands 125 seconds after ann joined, so the left fact reports 2 whole minutes.
    // Emptying the seat sends that fact, and sitting down on seat 2 sends a second joined fact.
    table->setAvatarInPlayerIndex(nullptr, 1);
    table->setAvatarInPlayerIndex(&ann, 2);
    EXPECT_EQ(facts.queries(332),
              std::vector<std::string>{"skoid=7001&avoid=501&tableoid=8001&serial=0&hostdoid=0&durationinminutes=2"});
    EXPECT_EQ(facts.queries(329).size(), 2u);
    EXPECT_EQ(facts.facts.back().subject, 501u);
}

TEST_F(CardTable, StartAndFinishFactsNameSeatsWinnersAndLosers)
{
    make(8);
    FakeStoryAv a(501, 0), b(502, 0);
    table->setAvatarInPlayerIndex(&a, 1);
    table->setAvatarInPlayerIndex(&b, 3);
    table->setHostDoid(502);
    // Drops the joined facts of the two seatings, so that the emptiness check below is about
    // finish() alone.
    facts.facts.clear();
    game()->finish();
    EXPECT_TRUE(facts.facts.empty()) << "no game in progress";
    game()->start();
    EXPECT_TRUE(game()->gameInProgress());
    // Starting raises the serial from 0 to 1. The fact has a field for each of the eight seats,
    // with 0 where nobody sits.
    EXPECT_EQ(facts.queries(330), std::vector<std::string>{
                                      "skoid=7001&serial=1&host_avoid=502&tableoid=8001&gkdoid=0&avoid1=501&avoid2=0&"
                                      "avoid3=502&avoid4=0&avoid5=0&avoid6=0&avoid7=0&avoid8=0"});
    StringId red(u"red"), blue(u"blue");
    PixZsStoryKitTeam* winners = game()->team(red);
    PixZsStoryKitTeam* losers = game()->team(blue);
    for (u32 i = 1; i <= 6; ++i) winners->addPlayer(seat(i));
    for (u32 i = 7; i <= 8; ++i) losers->addPlayer(seat(i));
    game()->setWinningTeam(winners);
    game()->finish();
    EXPECT_FALSE(game()->gameInProgress());
    // The winning team has six players but the fact only four winner fields, so seats 5 and 6 are
    // not named. Fields are numbered by place within the team: loser_avoid1 is seat 7, which is
    // empty and gives 0.
    EXPECT_EQ(facts.queries(331), std::vector<std::string>{
                                      "skoid=7001&serial=1&host_avoid=502&winner_avoid1=501&winner_avoid2=0&"
                                      "winner_avoid3=502&winner_avoid4=0&loser_avoid1=0&loser_avoid2=0"});
    EXPECT_EQ(seat(7)->team(), losers);
}

TEST_F(CardTable, HostChangesArePostedOnce)
{
    make(2);
    EXPECT_EQ(game()->host(), nullptr);
    FakeStoryAv a(501, 0);
    table->setAvatarInPlayerIndex(&a, 2);
    table->setHostDoid(501);
    // Naming the same host again posts nothing, hence the count of 1. The host itself is found
    // through the avatar: 501 sits on seat 2, so host() is that seat.
    table->setHostDoid(501);
    EXPECT_EQ(game()->host(), seat(2));
    EXPECT_EQ(sink.count(StoryKitEventGameTableHostChanged, kTableDoid), 1);
}

TEST_F(CardTable, ALoneNewcomerAtAGameInProgressIsAskedAndNewGameResets)
{
    make(2);
    // The canned reply has to be set before pump(), which lets the queued question run and be
    // answered. Its Result is the number of the chosen answer: 0 for Continue, 1 for New Game.
    messages.answer = u"<Answer><Result>1</Result></Answer>";
    game()->start();
    FakeStoryAv a(501, 0), b(502, 0);
    table->setAvatarInPlayerIndex(&a, 1);
    pump();
    ASSERT_EQ(messages.calls.size(), 1u);
    PoxHttpQuery q;
    q.setQueryString(messages.calls[0].query.c_str());
    EXPECT_EQ(NarrowText(q.value(u"initiatordoid")), "1");
    EXPECT_EQ(NarrowText(q.value(u"doid")), "501");
    EXPECT_EQ(NarrowText(q.value(u"messagetype")), "0");
    EXPECT_EQ(NarrowText(q.value(u"answer0")), NarrowText(GuiConstantsCommonWordContinue.text()));
    EXPECT_EQ(NarrowText(q.value(u"answer1")), NarrowText(GuiConstantsCommonWordNewGame.text()));
    EXPECT_NE(NarrowText(q.value(u"text")).find("There is a game of Hearts in progress at this table."), std::string::npos);
    EXPECT_EQ(sink.count(StoryKitEventGameTableResetGame, kTableDoid), 1) << "answer 1 is New Game";
    // Someone else already sits at the table: not asked.
    table->setAvatarInPlayerIndex(&b, 2);
    pump();
    EXPECT_EQ(messages.calls.size(), 1u);
    // Continue (0) resets nothing.
    messages.answer = u"<Answer><Result>0</Result></Answer>";
    // Both seats are emptied first, so that b arrives alone and is asked again. The reset count is
    // cumulative and must stay at the 1 from the first question.
    table->setAvatarInPlayerIndex(nullptr, 2);
    table->setAvatarInPlayerIndex(nullptr, 1);
    table->setAvatarInPlayerIndex(&b, 2);
    pump();
    EXPECT_EQ(messages.calls.size(), 2u);
    EXPECT_EQ(sink.count(StoryKitEventGameTableResetGame, kTableDoid), 1);
}

TEST_F(CardTable, ATableWithoutSeatsRefusesSeating)
{
    make(0);
    FakeStoryAv a(501, 0);
    table->setAvatarInPlayerIndex(&a, 1);
    EXPECT_EQ(log.count(u"::setAvatarInPlayerIndex: no seat 1 at a table of 0 seats, ignoring"), 1);
    EXPECT_TRUE(facts.facts.empty());
    std::string error;
    // With no seats every slot is out of range. Pre-processing fails with 101 and its error text,
    // and the host lookup below must also cope with the empty table.
    EXPECT_EQ(process(StoryKitEventAvatarRequestsJoinStory, &a, args({{"slot", ScriptValue(1)}}), ScriptValue(2), &error),
              101);
    EXPECT_EQ(error, "StoryKitGameTableHelper::onPreProcessStoryEvent: got join event but slot = 1, max players = 0, ");
    EXPECT_EQ(game()->host(), nullptr);
}

TEST_F(CardTable, SleepsUpToFiveSeconds)
{
    make(2);
    // Five seconds is the longest sleep granted; a longer one gets no request at all, so callers
    // have to check for null.
    EXPECT_EQ(game()->sleep(6), nullptr);
    PixTaskRequest* r = game()->sleep(5);
    ASSERT_NE(r, nullptr);
    RecordingOutcome done;
    r->setRequester(&done);
    r->startRequest();
    // The two steps stop at 4.9 and 5.1 seconds, on either side of the limit, so the test does not
    // depend on what happens at exactly 5.
    vq.advance(4.9);
    EXPECT_EQ(done.completes, 0);
    vq.advance(0.2);
    EXPECT_EQ(done.completes, 1);
}

TEST_F(CardTable, PropertiesOfEveryObjectAndTheirIndexRange)
{
    make(2);
    game()->setProperty(u"round", u"3");
    EXPECT_EQ(ScriptText(game()->property(u"round")), "3");
    EXPECT_TRUE(game()->property(u"none").isNil());
    game()->setProperty(u"round", u"4");  // replaces: still one entry
    EXPECT_EQ(game()->numProperties(), 1u);
    StringId key(u"k"), value(u"v");
    // The name and value are written into the two arguments, replacing k and v. The index starts
    // at 0.
    game()->nthProperty(0, key, value);
    EXPECT_EQ(std::string(NarrowText(key.chars())), "round");
    EXPECT_EQ(std::string(NarrowText(value.chars())), "4");
    // Outside 0 .. numProperties - 1 both texts stay as given.
    for (int index : {1, -1, 1000}) {
        StringId k(u"k"), v(u"v");
        seat(1)->nthProperty(index, k, v);
        EXPECT_EQ(std::string(NarrowText(k.chars())), "k") << index;
        EXPECT_EQ(std::string(NarrowText(v.chars())), "v") << index;
    }
}

TEST_F(CardTable, PreProcessingPutsTheTableIntoEveryEvent)
{
    make(4);
    // The ids are a mere sample, since the table is added whatever the event. The last one does
    // not fit in 32 bits, so an id cut short on the way would matter.
    for (u64 id : {u64{2}, u64{25}, u64{99}, u64{1} << 40}) {
        ScriptValue a = args();
        EXPECT_EQ(process(id, nullptr, a, ScriptValue()), 0) << id;
        EXPECT_EQ(static_cast<void*>(engine()->getTableValue(a, ScriptValue("gameTable"))), static_cast<void*>(game()))
            << id;
    }
}

TEST_F(CardTable, JoinsSeatThePlayerAndRefusedJoinsGiveTheSeatBack)
{
    make(4);
    FakeStoryAv a(501, 0);
    // The slot may arrive as text, as here, or as a number, as in the refused join below. Both
    // name seat 2.
    ScriptValue joinArgs = args({{"slot", ScriptValue("2")}});
    EXPECT_EQ(process(StoryKitEventAvatarRequestsJoinStory, &a, joinArgs, ScriptValue(StoryEventResponseCodeAcceptAvatar)),
              0);
    // Processing writes into the argument table it was given, so the seat can be read from
    // joinArgs afterwards.
    EXPECT_EQ(static_cast<void*>(engine()->getTableValue(joinArgs, ScriptValue("player"))), static_cast<void*>(seat(2)));
    PixZsStoryAv* seated = seat(2)->avatar();
    EXPECT_EQ(seated, &a);
    // avatar() hands out a hold that the caller has to give back. Without this release the final
    // check that a.holds is 0 would fail.
    seated->release();
    // Refused by the script: post-processing empties the seat again.
    EXPECT_EQ(process(StoryKitEventAvatarRequestsJoinStory, &a, args({{"slot", ScriptValue(2)}}),
                      ScriptValue(StoryEventResponseCodeRejectAvatar)),
              0);
    EXPECT_EQ(seat(2)->avatar(), nullptr);
    EXPECT_EQ(log.count(u"rejected join event with slot = 2, max players = 4, adjusting player table"), 1);
    // A slot beyond the seats is an error.
    std::string error;
    EXPECT_EQ(process(StoryKitEventAvatarRequestsJoinStory, &a, args({{"slot", ScriptValue(5)}}), ScriptValue(2), &error),
              101);
    EXPECT_EQ(error, "StoryKitGameTableHelper::onPreProcessStoryEvent: got join event but slot = 5, max players = 4, ");
    EXPECT_EQ(a.holds, 0) << "every hold on the source is given back";
}

TEST_F(CardTable, LeavesAndResetsEmptySeats)
{
    make(3);
    FakeStoryAv a(501, 0), b(502, 0);
    table->setAvatarInPlayerIndex(&a, 1);
    table->setAvatarInPlayerIndex(&b, 3);
    FakeStoryAv stranger(503, 0);
    // A leave from somebody without a seat is no error: it returns 0, logs, and sends no left
    // fact.
    EXPECT_EQ(process(StoryKitEventAvatarRequestsLeaveStory, &stranger, args(), ScriptValue()), 0);
    EXPECT_EQ(log.count(u"got leave event with avatar = 503, was not in a slot, not adjusting player table"), 1);
    EXPECT_EQ(process(StoryKitEventAvatarRequestsLeaveStory, &b, args(), ScriptValue()), 0);
    EXPECT_EQ(seat(3)->avatar(), nullptr);
    EXPECT_EQ(process(StoryKitEventResetProgress, nullptr, args(), ScriptValue()), 0);
    EXPECT_EQ(seat(1)->avatar(), nullptr);
    // One fact comes from b's leave and one from the reset, which empties seat 1.
    EXPECT_EQ(facts.queries(332).size(), 2u);
}

TEST_F(CardTable, HudAnswersResolveCardSelectionsAndSendTheUiFact)
{
    make(2);
    FakeStoryAv a(501, 0), stranger(503, 0);
    table->setAvatarInPlayerIndex(&a, 1);
    StringId anim(u"");
    game()->deck()->moveFirstCardsTo(5, seat(1)->hand(), anim);  // ac kc qc jc tc
    // The numbers are positions in hand1 counted from 1, and both commas and semicolons separate
    // them. With ac kc qc jc tc, 3 gives qc and 1 gives ac, in the order chosen; 9 is beyond the
    // five cards and is logged and left out.
    ScriptValue ui = args({{"cardset", ScriptValue("hand1")}, {"cards", ScriptValue("3, 1;9")}});
    EXPECT_EQ(process(StoryKitEventAvatarHudUi, &a, ui, ScriptValue(StoryEventResponseCodeAvatarHudUiAccepted)), 0);
    PixScriptEngine* e = engine();
    // Processing replaces the texts in ui: "cards" becomes a table of card objects, indexed from
    // 1, and "cardset" the set itself.
    const ScriptValue selected = e->getTableValue(ui, ScriptValue("cards"));
    ASSERT_EQ(e->tableLength(selected), 2);
    auto card = [&](unsigned i) {
        return NarrowText(static_cast<PixZsStoryKitCard*>(static_cast<void*>(e->getTableIndex(selected, i)))->asString().chars());
    };
    EXPECT_EQ(card(1), "qc");
    EXPECT_EQ(card(2), "ac");
    EXPECT_EQ(static_cast<void*>(e->getTableValue(ui, ScriptValue("cardset"))), static_cast<void*>(seat(1)->hand()));
    EXPECT_EQ(log.count(u"cardset 'hand1' does not contain a card with index '9', not including in cards selected"), 1);
    // A set that does not exist: no cards, no set.
    ScriptValue missing = args({{"cardset", ScriptValue("nowhere")}, {"cards", ScriptValue("1")}});
    // An unknown set does not fail the event. "cards" becomes an empty table, not nil, so a script
    // can still loop over it, while "cardset" becomes nil.
    EXPECT_EQ(process(StoryKitEventAvatarHudUi, &a, missing, ScriptValue(StoryEventResponseCodeAvatarHudUiRejected)), 0);
    EXPECT_EQ(e->tableLength(e->getTableValue(missing, ScriptValue("cards"))), 0);
    EXPECT_TRUE(e->getTableValue(missing, ScriptValue("cardset")).isNil());
    // The accepted field follows the response code passed to process(), not whether any cards were
    // found.
    EXPECT_EQ(facts.queries(328), (std::vector<std::string>{
                                      "skoid=7001&avoid=501&tableoid=8001&serial=0&accepted=1",
                                      "skoid=7001&avoid=501&tableoid=8001&serial=0&accepted=0",
                                  }));
    // Somebody who sits nowhere, and no avatar at all.
    std::string error;
    EXPECT_EQ(process(StoryKitEventAvatarHudUi, &stranger, args(), ScriptValue(8), &error), 101);
    EXPECT_EQ(error, "StoryKitGameHelper::onPreProcessStoryEvent returning Error: no player found for avatar 503");
    EXPECT_EQ(process(StoryKitEventAvatarHudUi, nullptr, args(), ScriptValue(8), &error), 101);
    EXPECT_EQ(error, "StoryKitGameHelper::onPreProcessStoryEvent returning Error: no avatar provided");
}

TEST_F(CardTable, AFailingListenerRequestEndsPostProcessing)
{
    make(2);
    RecordingTableListener second;
    // Added after the rig's own listener, so it comes later in the round and shows whether the
    // round goes on after a failure.
    table->addListener(&second);
    // The host's avatar sits down after the host was named: the next completed event reports it.
    table->setHostDoid(501);
    FakeStoryAv a(501, 0);
    table->setAvatarInPlayerIndex(&a, 1);
    listener.fail = u"translator failed";
    std::string error;
    EXPECT_EQ(process(StoryKitEventStoryTimer, nullptr, args(), ScriptValue(), &error), 1);
    EXPECT_EQ(error, "translator failed");
    EXPECT_EQ(second.completes, 0) << "the remaining listeners are skipped";
    EXPECT_EQ(sink.count(StoryKitEventGameTableHostChanged, kTableDoid), 0) << "and so is the host check";
    // With the failure removed, the next event completes the round and posts the host change once.
    // The aborted event only delayed it and did not lose it.
    listener.fail = nullptr;
    EXPECT_EQ(process(StoryKitEventStoryTimer, nullptr, args(), ScriptValue()), 0);
    EXPECT_EQ(second.completes, 1);
    EXPECT_EQ(sink.count(StoryKitEventGameTableHostChanged, kTableDoid), 1);
    // second is a local object and the table belongs to the fixture, which outlives it, so it has
    // to be taken off the list before the test returns.
    table->removeListener(&second);
}

}  // namespace
