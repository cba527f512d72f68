// A card table's state file: saved at checkpoints while the table has changes, read at setup, and
// a hand-made file's players beyond the seats, odd card texts and large cardsets.
#include "CardTableRig.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks that a card table's state survives the trip through its XML file, and how the table copes
// with a missing, odd or unwritable one. Setup events read the file and checkpoint events write
// it. Files stay in the rig when make() builds another table, which lets a test save with one
// table and load with the next. A checkpoint writes only while the table is dirty, so some tests
// plant known file contents first to tell a write from none.
const char16_t* const kPath = u"/usr/7001/private/gameTableState8001.xml";

class CardTableState : public ::testing::Test, public CardTableRig
{
protected:
    int setup() { return process(StoryKitEventSetup, nullptr, args(), ScriptValue()); }
    // Gives 0 when the save worked or there was nothing to save, and 1 when the write failed.
    int checkpoint() { return process(StoryKitEventCheckpoint, nullptr, args(), ScriptValue()); }
    std::string file() { return fs.fileBytes(kPath); }
    // Card texts in the order of a built deck: the rank changes fastest, then the suit, and after
    // 52 cards the sequence starts over. For i = 69 the rank index is 69 % 13 = 4 and the suit
    // index 69 / 13 % 4 = 1, which gives 6h.
    static std::string Cards(int count)
    {
        std::string text;
        for (int i = 0; i < count; ++i) {
            text.push_back("23456789tjqka"[i % 13]);
            text.push_back("shdc"[(i / 13) % 4]);
        }
        return text;
    }
};

TEST_F(CardTableState, AFreshTableWithoutAFileIsSavedAtTheNextCheckpoint)
{
    make(2);
    EXPECT_EQ(setup(), 0);
    // A missing file is logged once but is no failure: setup answers 0 and the table keeps its
    // built deck.
    EXPECT_EQ(log.count(u"::loadState: could not load state file '/usr/7001/private/gameTableState8001.xml', initial game "
                        u"state will be blank"),
              1);
    EXPECT_EQ(game()->deck()->numCards(), 52u);
    vq.advance(30);
    ASSERT_EQ(sink.count(StoryKitEventCheckpoint, kTableDoid), 1) << "the checkpoint 30 s after the first change";
    EXPECT_EQ(checkpoint(), 0);
    EXPECT_EQ(file(),
              "<StoryKitGameTable><State></State><Name>Hearts</Name><SerialNumber>0</SerialNumber><InProgress>0</InProgress>"
              "<Player><Id>1</Id></Player><Player><Id>2</Id></Player>"
              "<Cardset><Id>deck</Id><Style>4</Style><Facing>2</Facing><Access>2</Access><Cards>2s3s4s5s6s7s8s9stsjsqsksas"
              "2h3h4h5h6h7h8h9hthjhqhkhah2d3d4d5d6d7d8d9dtdjdqdkdad2c3c4c5c6c7c8c9ctcjcqckcac</Cards></Cardset>"
              "</StoryKitGameTable>");
    // Clean now: the next checkpoint writes nothing and schedules nothing.
    fs.putFile(kPath, "unchanged");
    EXPECT_EQ(checkpoint(), 0);
    EXPECT_EQ(file(), "unchanged");
}

TEST_F(CardTableState, EverythingPersistentRoundTrips)
{
    make(3);
    StringId state(u"bidding"), red(u"red"), anim(u"");
    game()->setState(state);
    game()->setProperty(u"round", u"2");
    seat(2)->setProperty(u"score", u"17");
    PixZsStoryKitTeam* team = game()->team(red);
    StringId name(u"Red Team");
    team->setName(name);
    team->setProperty(u"colour", u"#f00");
    team->addPlayer(seat(3));
    team->addPlayer(seat(1));
    game()->setDealer(seat(2));
    game()->setCurrentPlayer(seat(3));
    game()->start();
    game()->setWinningTeam(team);
    // The first cards come from the end of the stored order. The deck's text ends in qckcac, so
    // the hand receives ac, kc and qc, written as ackcqc, and 49 cards stay behind.
    game()->deck()->moveFirstCardsTo(3, seat(2)->hand(), anim);
    PixZsStoryKitCardset* empty = set(u"pile");
    empty->setFacing(StoryKitCardsetFacingTypeFaceUp);
    EXPECT_EQ(checkpoint(), 0);
    const std::string saved = file();
    EXPECT_NE(saved.find("<Property><Key>round</Key><Value>2</Value></Property><CurrentPlayer>3</CurrentPlayer>"
                         "<Dealer>2</Dealer><WinningTeam>red</WinningTeam>"),
              std::string::npos)
        << saved;
    EXPECT_NE(saved.find("<Team><Id>red</Id><Name>Red Team</Name><Property><Key>colour</Key><Value>#f00</Value></Property>"
                         "<Player>3</Player><Player>1</Player></Team>"),
              std::string::npos)
        << saved;
    EXPECT_NE(saved.find("<Cardset><Id>hand2</Id><Style>3</Style><Facing>2</Facing><Access>2</Access><Player>2</Player>"
                         "<Cards>ackcqc</Cards></Cardset>"),
              std::string::npos)
        << saved;
    EXPECT_NE(saved.find("<Cardset><Id>pile</Id><Style>1</Style><Facing>1</Facing><Access>2</Access><Cards></Cards>"),
              std::string::npos)
        << "an empty set writes an empty card text: " << saved;

    // A new table of the same story and buoy reads it all back.
    make(3);
    // The pointers team and empty belong to the earlier table, so from here on the objects are
    // fetched again through game(), seat() and set().
    EXPECT_EQ(setup(), 0);
    EXPECT_EQ(std::string(NarrowText(game()->state().chars())), "bidding");
    EXPECT_TRUE(game()->gameInProgress());
    EXPECT_EQ(ScriptText(game()->property(u"round")), "2");
    EXPECT_EQ(ScriptText(seat(2)->property(u"score")), "17");
    EXPECT_EQ(game()->dealer(), seat(2));
    EXPECT_EQ(game()->currentPlayer(), seat(3));
    EXPECT_EQ(game()->leader(), nullptr);
    EXPECT_EQ(seat(1)->team(), seat(3)->team());
    // Two missing teams would compare equal above, so this makes sure there is one before its name
    // is read.
    ASSERT_NE(seat(1)->team(), nullptr);
    EXPECT_EQ(std::string(NarrowText(seat(1)->team()->name().chars())), "Red Team");
    EXPECT_EQ(cards(seat(2)->hand()), "ackcqc");
    EXPECT_EQ(seat(2)->hand()->player(), seat(2));
    EXPECT_EQ(game()->deck()->numCards(), 49u);
    EXPECT_EQ(set(u"pile")->numCards(), 0u);
    EXPECT_EQ(set(u"pile")->facing(), StoryKitCardsetFacingTypeFaceUp);
    // The setup marks the loaded table dirty: the next checkpoint writes the same state back.
    fs.putFile(kPath, "");
    // The file was blanked first, so a checkpoint that wrote nothing could not pass the comparison
    // with the saved text.
    EXPECT_EQ(checkpoint(), 0);
    EXPECT_EQ(file(), saved);
}

TEST_F(CardTableState, AHandMadeFileIsReadWithinTheTablesSeats)
{
    // Player 9 is named as a player, a cardset's owner, a team member and the dealer. With 4 seats
    // each mention comes to nothing, yet hand9 itself still loads, without an owner, and blue
    // keeps player 2.
    fs.putFile(kPath,
               "<StoryKitGameTable><State>s</State><InProgress>1</InProgress>"
               "<Player><Id>2</Id><Property><Key>a</Key><Value>1</Value></Property>"
               "<Property><Key></Key><Value>skipped</Value></Property><Property><Key>novalue</Key></Property></Player>"
               "<Player><Id>9</Id><Property><Key>lost</Key><Value>1</Value></Property></Player>"
               "<Cardset><Id>hand9</Id><Player>9</Player><Cards>2s3</Cards></Cardset>"
               "<Team><Id>blue</Id><Player>2</Player><Player>9</Player></Team>"
               "<Dealer>9</Dealer><WinningTeam>green</WinningTeam></StoryKitGameTable>");
    make(4);
    EXPECT_EQ(setup(), 0);
    EXPECT_EQ(log.count(u"::initFromXml: xml contained a player with id 9, but player table only supports 4 members"), 1);
    EXPECT_EQ(log.count(u"is missing numeric key name SerialNumber"), 1);
    // The file gives this player three properties, but the one with an empty key and the one
    // without a value are skipped.
    EXPECT_EQ(seat(2)->numProperties(), 1u);
    EXPECT_EQ(ScriptText(seat(2)->property(u"a")), "1");
    PixZsStoryKitCardset* hand = set(u"hand9");
    EXPECT_EQ(cards(hand), "2s") << "the odd last character is dropped";
    EXPECT_EQ(hand->player(), nullptr);
    EXPECT_EQ(hand->style(), StoryKitCardsetStyleHidden);
    EXPECT_EQ(game()->deck()->numCards(), 0u) << "the built deck's cards are freed";
    StringId blue(u"blue"), green(u"green");
    EXPECT_EQ(engine()->tableLength(game()->team(blue)->playerList()), 1);
    EXPECT_EQ(game()->dealer(), nullptr);
    EXPECT_EQ(engine()->tableLength(game()->team(green)->playerList()), 0) << "the winning team is made, empty";
    // Loading the same file again gives the same table.
    EXPECT_EQ(setup(), 0);
    EXPECT_EQ(cards(set(u"hand9")), "2s");
    // Loading replaces and does not add: after two loads there are still just blue and green, and
    // hand9 holds 2s once.
    EXPECT_EQ(engine()->tableLength(game()->teamList()), 2);
}

TEST_F(CardTableState, ACardsetOfSeventyCardsKeepsEveryCard)
{
    // Seventy cards are more than one deck, so the 52 are followed by 18 repeats, and these
    // duplicates have to survive loading and saving.
    const std::string seventy = Cards(70);
    fs.putFile(kPath, "<StoryKitGameTable><Cardset><Id>shoe</Id><Style>4</Style><Cards>" + seventy +
                          "</Cards></Cardset></StoryKitGameTable>");
    make(2);
    EXPECT_EQ(setup(), 0);
    ASSERT_EQ(set(u"shoe")->numCards(), 70u);
    EXPECT_EQ(checkpoint(), 0);
    EXPECT_NE(file().find("<Cards>" + seventy + "</Cards>"), std::string::npos) << file();
    make(2);
    EXPECT_EQ(setup(), 0);
    EXPECT_EQ(cards(u"shoe"), seventy);
    // The shuffle's scratch holds the whole set (expected order from card_shuffle_model.py, seed 7).
    StoryKitSeedCardShuffles(7);
    set(u"shoe")->shuffle();
    EXPECT_EQ(cards(u"shoe"),
              "4s6dad8d2sqstc5djs8s5s2hth4h8skckd4h9d2djh6h8c7d6skh2sts4c3dqh3hastsks6s4d9s3c3hac5c5hjsqd9s3sqs7s9c7c2h3"
              "sjc5s8h9hks7hjd7s6htd2cahqc4sas5h6c");
}

TEST_F(CardTableState, AFailedSaveKeepsTheTableDirtyForTheNextCheckpoint)
{
    make(2);
    fs.failWrites(kPath, TfsResultHardError, u"disk full");
    // A table that was just made already counts as changed, so this checkpoint tries to write
    // without any edit before it.
    EXPECT_EQ(checkpoint(), 1);
    EXPECT_EQ(log.count(u"onRequestError: failed to save state for game table, will attempt save next time, error ="), 1);
    EXPECT_EQ(file(), "");
    vq.advance(30);
    EXPECT_EQ(sink.count(StoryKitEventCheckpoint, kTableDoid), 1);
    // The write failure set above is still in force, so the retry fails too. The log keeps both
    // messages, hence the count of 2 below.
    EXPECT_EQ(checkpoint(), 1) << "still dirty: it tries again";
    EXPECT_EQ(log.count(u"failed to save state for game table, will attempt save next time"), 2);
}

}  // namespace
