// A card table in the world: the game-piece controller's slots and link in the game kit, and the
// 3-D translator's piece looks and animated moves.
#include "StoryKit/StoryKitGame3d.h"

#include "CardTableRig.h"
#include "FakeOidpropNode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr u64 kKit = 5001;

std::u16string Slot(int i)
{
    const std::string n = std::to_string(i);
    return std::u16string(n.begin(), n.end());
}

class Game3d : public ::testing::Test, public CardTableRig
{
protected:
    Game3d() { SetOidpropManager(env, &oidprops); }
    ~Game3d() override
    {
        if (translator == nullptr) return;
        if (table != nullptr) table->removeListener(translator->tableListener());
        translator->deleteMe();
    }
    FakeOidpropSubtree& pieces() { return oidprops.subtree(kStoryPoid, u"/n_pieces/n_8001"); }
    FakeOidpropSubtree& links() { return oidprops.subtree(kKit, u"/n_extpieces"); }
    std::string value(FakeOidpropSubtree& s, const std::u16string& path)
    {
        FakeOidpropNode* n = s.root.find(path);
        return n == nullptr || n->value_.isNull() ? "<none>" : NarrowText(n->value_.chars());
    }
    int run(PixTaskRequest* r)
    {
        RecordingOutcome done;
        r->setRequester(&done);
        r->startRequest();
        pump();
        return done.completes == 1 ? 0 : done.errors == 1 ? 1 : -1;
    }
    // A table of the seats with the translator listening and activated on the game kit.
    void activate(int seats)
    {
        make(seats);
        translator = NewStoryKitGame3dTranslator();
        translator->setEnvironment(env);
        translator->setStoryKitPoid(kStoryPoid);
        translator->setGameTableDoid(kTableDoid);
        translator->setGameTable(game());
        translator->setTaskService(fibers);
        translator->setScriptEngine(engine());
        table->addListener(translator->tableListener());
        translator->setGameKitDoid(kKit);
        ASSERT_EQ(run(translator->newActivateRequest()), 0);
        ASSERT_TRUE(translator->isActivated());
    }
    // The state of a slot: parts as "model|face|seat|node|marker" joined by " / ", then the emotion.
    std::string state(int slot)
    {
        FakeOidpropNode* n = pieces().root.find(Slot(slot));
        if (n == nullptr || n->value_.isNull()) return "<none>";
        GameKitControlledPieceState s;
        if (GameKitReadControlledPieceState(&s, n->value_.chars()) != 0) return "<unreadable>";
        auto text = [](const StringId& id) { return id.isNull() ? std::string() : NarrowText(id.chars()); };
        std::string out;
        for (u32 i = 0; i < s.numParts; ++i) {
            const GameKitControlledPiecePart& p = s.parts[i];
            out += (i ? " / " : "") + text(p.classId) + "|" + text(p.dynamicSurface) + "|" +
                   (p.slot == 255 ? std::string("-") : std::to_string(p.slot)) + "|" + text(p.node) + "|" + text(p.annotation);
        }
        if (!s.emotionTag.isNull()) out += " emotion " + text(s.emotionTag) + " by " + std::to_string(s.emotionSlot);
        if (s.masterPiece != 255) out += " follows " + std::to_string(s.masterPiece);
        return out;
    }
    void endEvent() { translator->tableListener()->onEventComplete(game()); }

    FakeOidpropManager oidprops;
    PoxStoryKitGame3dTranslator* translator = nullptr;
};

TEST_F(Game3d, ActivationLinksThePiecesAndShowsTheDeck)
{
    activate(2);
    EXPECT_EQ(value(links(), u"8001"), "7001:/n_pieces/n_8001");
    EXPECT_EQ(pieces().flags_, 9u);
    bool validMade = false;
    for (const auto& [oid, name] : oidprops.opened) validMade |= oid == kKit && name == u"n_extpieces/8001/n_valid";
    EXPECT_TRUE(validMade);
    EXPECT_EQ(value(pieces(), u"0"), "") << "the master piece, taken without a state";
    EXPECT_EQ(state(1), "std_sg_dk50||-|deck|");
    // Somebody clears the link: it is written again.
    links().change(u"8001", u"");
    pump();
    EXPECT_EQ(value(links(), u"8001"), "7001:/n_pieces/n_8001");
}

TEST_F(Game3d, PieceLooksFollowTheCardsets)
{
    activate(3);
    StringId anim(u"");
    PixZsStoryKitCardset* deck = game()->deck();
    struct Row
    {
        const WChar* set;
        s32 style;
        u32 cards;
        std::string look;
    };
    game()->setDealer(seat(2));
    const Row rows[] = {
        {u"s19", StoryKitCardsetStyleStack, 19, "std_sg_dk5||-|s19|"},
        {u"s20", StoryKitCardsetStyleStack, 20, "std_sg_dk25||-|s20|"},
        {u"one", StoryKitCardsetStyleSingle, 1, "std_sg_xx|as|-|one|"},  // the deck's tail after 39
    };
    int slot = 2;
    for (const Row& r : rows) {
        PixZsStoryKitCardset* c = set(r.set);
        c->setStyle(r.style);
        deck->moveFirstCardsTo(r.cards, c, anim);
        endEvent();
        EXPECT_EQ(state(slot++), r.look) << NarrowText(r.set);
    }
    EXPECT_EQ(state(1), "std_sg_dk5||-|deck2|") << "12 cards left, on the dealer's deck node";
    // A player's fan hangs on the left hand of the seat; twenty cards show the fan of thirteen.
    game()->moveAllCardsToDeck(nullptr);
    deck->moveFirstCardsTo(20, seat(3)->hand(), anim);
    endEvent();
    EXPECT_EQ(state(slot), "std_sg_fn13||2|LeftFingers2|");
    // A hidden set gives its piece up at the next update.
    seat(3)->hand()->setStyle(StoryKitCardsetStyleHidden);
    endEvent();
    EXPECT_EQ(state(slot), "<none>");
}

TEST_F(Game3d, ADealIsPlayedAsTheDealersEmotion)
{
    activate(2);
    FakeStoryAv a(501, 0), b(502, 0);
    table->setAvatarInPlayerIndex(&a, 1);
    table->setAvatarInPlayerIndex(&b, 2);
    game()->setDealer(seat(1));
    PixZsStoryKitCardset* h1 = seat(1)->hand();
    PixZsStoryKitCardset* h2 = seat(2)->hand();
    endEvent();  // pieces for the two (empty) hands
    PixZsStoryKitCardsetMove* deal = game()->deck()->newDeal();
    deal->setNumCards(5);
    deal->addCardset(h1);
    deal->addCardset(h2);
    StringId anim(u"dealcards");
    deal->setAnimation(anim);
    deal->execute();
    // The master carries the ten cards in the dealer's left hand from "pickup" to "drop".
    EXPECT_EQ(state(0), "||-|| / std_sg_dk5||0|LeftFingers2|drop / ||-||pickup emotion dealcards by 0");
    // The deck (42 cards left: still the 50 model) shows nothing between "pickup" and "drop".
    EXPECT_EQ(state(1), "std_sg_dk50||-|deck1| / ||-||drop / std_sg_dk50||-|deck1|pickup follows 0");
    // Two seats: the hands receive at "deal6" and "deal12" (12 / 2 times the seat).
    EXPECT_EQ(state(2), "std_sg_fn5||0|LeftFingers2| / ||-||deal6 follows 0");
    EXPECT_EQ(state(3), "std_sg_fn5||1|LeftFingers2| / ||-||deal12 follows 0");
    // The hands' final looks equal their looks after the move: the next update keeps the states.
    const std::string animated = state(2);
    endEvent();
    EXPECT_EQ(state(2), animated);
}

TEST_F(Game3d, DealMarkersSpreadOverTwelveBySeat)
{
    activate(5);
    FakeStoryAv dealer(501, 0);
    table->setAvatarInPlayerIndex(&dealer, 1);
    game()->setDealer(seat(1));
    for (u32 i = 1; i <= 5; ++i) seat(i)->hand();
    endEvent();  // hands 1..5 on slots 2..6
    auto markers = [&](u32 seats) {
        PixZsStoryKitCardsetMove* deal = game()->deck()->newDeal();
        deal->setNumCards(1);
        for (u32 i = 1; i <= seats; ++i) deal->addCardset(seat(i)->hand());
        StringId anim(u"deal");
        deal->setAnimation(anim);
        deal->execute();
        std::string out;
        for (u32 i = 1; i <= seats; ++i) {
            // The marker of the state's first half: the last field before " follows".
            const std::string st = state(static_cast<int>(i) + 1);
            const std::string part1 = st.substr(0, st.find(" follows"));
            out += part1.substr(part1.rfind('|') + 1) + " ";
        }
        endEvent();
        return out;
    };
    EXPECT_EQ(markers(4), "deal3 deal6 deal9 deal12 ");
    EXPECT_EQ(markers(5), "deal2 deal4 deal6 deal8 deal10 ");
}

TEST_F(Game3d, WithoutAMasterPieceMovesAreShownAtTheEventsEnd)
{
    for (int i = 0; i < 20; ++i) pieces().root.add(Slot(i), u"taken");
    activate(2);
    // Three slots come free; the master piece stays missing.
    for (const WChar* n : {u"0", u"1", u"2"}) pieces().change(n, nullptr);
    FakeStoryAv a(501, 0);
    table->setAvatarInPlayerIndex(&a, 1);
    game()->setDealer(seat(1));
    endEvent();
    PixZsStoryKitCardsetMove* deal = game()->deck()->newDeal();
    deal->setNumCards(1);
    deal->addCardset(seat(1)->hand());
    StringId anim(u"dealcards");
    deal->setAnimation(anim);
    deal->execute();
    endEvent();
    EXPECT_EQ(state(0), "std_sg_dk50||-|deck1|");
    EXPECT_EQ(state(1), "std_sg_fn1||0|LeftFingers2|") << "a plain look, no animation to follow";
}

TEST_F(Game3d, TheControllerHandsOutTwentySlotsAndClearsThemWhenDeactivated)
{
    SetOidpropManager(env, &oidprops);
    PoxStoryKitGamePieceController* c = NewStoryKitGamePieceController();
    c->setEnvironment(env);
    c->setTaskService(fibers);
    c->setStoryKitPoid(kStoryPoid);
    c->setGameTableDoid(kTableDoid);
    c->setGameKitDoid(kKit);
    ASSERT_EQ(run(c->newActivateRequest()), 0);
    PixStoryKitGamePieces* p = c->pieces();
    for (int i = 0; i < 20; ++i) EXPECT_EQ(p->allocatePiece(), i);
    const size_t writes = pieces().updates.size();
    EXPECT_EQ(p->allocatePiece(), 255);
    EXPECT_EQ(pieces().updates.size(), writes) << "the twenty-first writes nothing";
    EXPECT_EQ(p->freePieceCount(), 0);
    p->releasePiece(7);
    EXPECT_EQ(p->allocatePiece(), 7) << "a released slot is found again";
    GameKitControlledPieceState s;
    s.numParts = 1;
    s.parts[0].classId = GetStringId(u"std_sg_xx");
    p->setPieceState(7, s);
    const u32 serial = p->pieceSerial(7);
    GameKitControlledPieceState back;
    p->pieceState(7, &back);
    EXPECT_EQ(back.numParts, 1u);
    EXPECT_EQ(back.parts[0].classId, GetStringId(u"std_sg_xx"));
    p->setPieceState(7, s);
    EXPECT_GT(p->pieceSerial(7), serial);
    ASSERT_EQ(run(c->newDeactivateRequest()), 0);
    for (const auto& [name, node] : pieces().root.children)
        EXPECT_TRUE(node->value_.isNull()) << NarrowText(name.c_str());
    EXPECT_EQ(value(links(), u"8001"), "<none>");
    EXPECT_TRUE(links().users.empty());
    c->deleteMe();
}

}  // namespace
