// Saved layouts: the names a user may give, the files' paths, the tree a save writes, and what the
// reader takes from a file that may come from anyone.
#include "GameKit/GameKitLayoutFile.h"

#include "GameKitPiecesFixture.h"
#include "ListPobBriefcase.h"
#include "Pob/PobBriefcase.h"

#include "MemFileSystem.h"
#include "RecordingMessageBar.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// Binary mode keeps every byte as stored, line ends included, because the save test compares the
// whole file with what the kit wrote. A file that can't be opened gives an empty string, so a
// missing data file shows up as a failed comparison.
std::string ReadData(const char* name)
{
    std::ifstream in(std::string(ZAMTA_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A parsed document; the root lives as long as the holder.
class ParsedXml
{
public:
    explicit ParsedXml(const std::u16string& text)
    {
        PoPrintableTbufChain chain(TBUF_HERE);
        chain.appendString(text.c_str());
        document_ = NewXmlDocument(__FILE__, __LINE__);
        // When the text doesn't parse, root stays null, so a test must assert on it before reading
        // pieces. The document is released in the destructor either way.
        if (document_->readFromTbufChain(chain.getTbufChain()))
            root = document_->rootElement();
    }
    ~ParsedXml() { document_->release(); }
    // A copy would release the same document a second time.
    ParsedXml(const ParsedXml&) = delete;
    ParsedXml& operator=(const ParsedXml&) = delete;
    PoXmlElement* root = nullptr;

private:
    PoXmlDocument* document_ = nullptr;
};

// The first character must be a letter or digit; blanks, apostrophes, brackets and exclamation
// marks may follow. Since slashes and dots are refused, a name can't lead the file's path out of
// the layouts folder.
TEST(GameKitLayoutName, TheSaveDialogsCheckerAcceptsLettersDigitsBlanksAndFourMarks)
{
    struct Case
    {
        const WChar* name;
        bool accepted;
    } const cases[] = {
        {u"Den", true},          {u"Den 2", true},  {u"Bob's (Big)!", true}, {u"9 Lives", true},
        {u"", false},            {u" Den", false},  {u"_Den", false},        {u"Den-2", false},
        {u"a/b", false},         {u"..", false},    {u"Den<", false},        {u"'Den", false},
        {nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GameKitLayoutNameAccepted(c.name), c.accepted) << (c.name ? NarrowText(c.name) : "null");
    // A name of 32 characters is cut to 31, while a shorter one comes back unchanged.
    const std::u16string typed(32, u'a');
    EXPECT_EQ(GameKitLayoutEntryName(typed.c_str()), std::u16string(31, u'a'));
    EXPECT_EQ(GameKitLayoutEntryName(u"Den"), u"Den");
}

TEST(GameKitLayoutName, PathsNameTheSlotFromOneInTheKitsFolder)
{
    // The slot counts from zero and the file from one, in two digits: slot 4 gives 05 and slot 49
    // gives 50. The flag picks the folder, gk_layouts for true and hs_layouts for false.
    EXPECT_EQ(GameKitLayoutFilePath(false, 4, u"Den"), u"/gamekit/hs_layouts/05_Den.lay");
    EXPECT_EQ(GameKitLayoutFilePath(true, 0, u"Den"), u"/gamekit/gk_layouts/01_Den.lay");
    EXPECT_EQ(GameKitLayoutFilePath(true, 49, nullptr), u"/gamekit/gk_layouts/50_.lay");
    // Slot 50 is one past the last. An empty path is the sign of refusal, and an overlong name
    // gets it too instead of a shortened path.
    EXPECT_EQ(GameKitLayoutFilePath(false, 50, u"Den"), u"");
    const std::u16string longName(200, u'x');
    EXPECT_EQ(GameKitLayoutFilePath(false, 0, longName.c_str()), u"");
}

TEST(GameKitLayoutRead, PieceElementsAreBoundedAndTheListEndsAtAPieceWithoutPose)
{
    const std::u16string longClass(500, u'c');
    // One case per element: 0 has an overlong class, 1 is in world axes, 2 in the kit's frame, 3
    // has an id out of range, 4 lacks its heading and 5 is complete but lies behind the end.
    // NumPieces claims far more than there are.
    ParsedXml xml(u"<Layout><Version>3</Version><Pieces><NumPieces>100000</NumPieces>"
                  u"<Piece0><Version>1</Version><Pos>1,2,3</Pos><Hdg>10</Hdg><ClassId>" +
                  longClass +
                  u"</ClassId><Poid>5</Poid></Piece0>"
                  u"<Piece1><Version>1</Version><Pos>1,2,3</Pos><Hdg>10</Hdg><ClassId>vase</ClassId><Poid>5</Poid>"
                  u"</Piece1>"
                  u"<Piece2><Version>3</Version><Pos>1,0,0</Pos><Hdg>0</Hdg><ClassId>rug</ClassId><Poid>6</Poid>"
                  u"<Droppable>0</Droppable><Id>17</Id><ParentId>16</ParentId><ParentNodeIndex>2</ParentNodeIndex>"
                  u"</Piece2>"
                  u"<Piece3><Pos>1,0,0</Pos><Hdg>0</Hdg><ClassId>rug</ClassId><Poid>6</Poid><Id>300</Id></Piece3>"
                  u"<Piece4><Pos>1,0,0</Pos><ClassId>rug</ClassId><Poid>6</Poid></Piece4>"
                  u"<Piece5><Pos>1,0,0</Pos><Hdg>0</Hdg><ClassId>rug</ClassId><Poid>6</Poid></Piece5>"
                  u"</Pieces></Layout>");
    ASSERT_NE(xml.root, nullptr);
    FastOri quarter = FastOri::identity();
    // With a quarter turn a mix-up of frames can't go unnoticed: the point (1,0,0) ends up on the
    // z axis, whereas an unturned one would keep z at 0.
    quarter.setHpr(90.0, 0.0, 0.0);
    GameKitLayoutPiece p;
    std::u16string why;
    // Bad concerns this one element. The next index can still be read, unlike after End.
    EXPECT_EQ(ReadGameKitLayoutPiece(xml.root, 0, quarter, &p, &why), GameKitLayoutPieceRead::Bad);
    EXPECT_EQ(why, u"ClassId longer than 15 characters");

    // Version 1 keeps world axes; absent fields read as droppable, 255, 255, 0.
    ASSERT_EQ(ReadGameKitLayoutPiece(xml.root, 1, quarter, &p, &why), GameKitLayoutPieceRead::Piece);
    EXPECT_EQ(p.classId, u"vase");
    EXPECT_DOUBLE_EQ(p.pos.x(), 1.0);
    EXPECT_DOUBLE_EQ(p.pos.z(), 3.0);
    EXPECT_DOUBLE_EQ(p.heading, 10.0);
    EXPECT_TRUE(p.droppable);
    EXPECT_EQ(p.id, 255u);
    EXPECT_EQ(p.parentId, 255u);
    EXPECT_EQ(p.parentNodeIndex, 0u);

    // Version 3 is in the kit's frame: turned by the kit's orientation.
    ASSERT_EQ(ReadGameKitLayoutPiece(xml.root, 2, quarter, &p, &why), GameKitLayoutPieceRead::Piece);
    Triple expected(0, 0, 0);
    FastOri::apply(Triple(1, 0, 0), quarter, &expected);
    EXPECT_NEAR(p.pos.x(), expected.x(), 1e-6);
    EXPECT_NEAR(p.pos.z(), expected.z(), 1e-6);
    // The expected place comes from the same FastOri call, so this line makes sure that the turn
    // really moved the point.
    EXPECT_GT(std::fabs(p.pos.z()), 0.99);
    EXPECT_FALSE(p.droppable);
    EXPECT_EQ(p.id, 17u);
    EXPECT_EQ(p.parentId, 16u);
    EXPECT_EQ(p.parentNodeIndex, 2u);

    // Cut to eight bits, 300 would become 44, which is a valid id, so the range has to be checked
    // on the full number.
    EXPECT_EQ(ReadGameKitLayoutPiece(xml.root, 3, quarter, &p, &why), GameKitLayoutPieceRead::Bad);
    EXPECT_EQ(why, u"Id outside 16 to 126");
    // No heading: the list ends, later elements are not read.
    EXPECT_EQ(ReadGameKitLayoutPiece(xml.root, 4, quarter, &p, &why), GameKitLayoutPieceRead::End);
    // An index without an element also reads as End, so a caller counting upwards stops there
    // whatever NumPieces says.
    EXPECT_EQ(ReadGameKitLayoutPiece(xml.root, 99, quarter, &p, &why), GameKitLayoutPieceRead::End);
}

class GameKitLayoutFiles : protected ZoneOfTheKits, public GameKitPiecesTest
{
protected:
    void SetUp() override
    {
        GameKitPiecesTest::SetUp();
        kits.sob.zone = &zone;
        kits.clone.zone = &zone;
        fs.setRoot(u"/home/ann/.zamta");
        SetLocalUserDataFileSystem(kits.clone.env, &fs);
        SetGuiManMessageManager(kits.clone.env, &bar);
    }
    void TearDown() override
    {
        // The environment was given the addresses of fs and bar, members that are destroyed before
        // the base class, so both are taken out again first.
        SetLocalUserDataFileSystem(kits.clone.env, nullptr);
        SetGuiManMessageManager(kits.clone.env, nullptr);
        GameKitPiecesTest::TearDown();
    }
    // A table, a vase resting on it and a rug.
    void threePieces()
    {
        scriptLoaded();
        place(0, u"table", Triple(1, 0, 2));
        // Component numbers are the slot plus 16, so parent 16 is the table in slot 0; the last
        // argument is the node on it.
        sob()->setComponentRecord(1, u"vase", u"pieces/vase.zs", 31, Triple(1, 1, 2), 0.0, 16, 0);
        place(2, u"rug", Triple(5, 0, 5), 0.0, 32);
        steps(3);
        // The save runs on the clone, so its pieces must have arrived. A failed assertion leaves
        // just this helper, and the calling test runs on.
        ASSERT_NE(clone()->piece(2), nullptr);
    }

    MemFileSystem fs;
    RecordingMessageBar bar;
};

TEST_F(GameKitLayoutFiles, SaveWritesTheLayoutTreeAndTellsTheUserWhere)
{
    threePieces();
    clone()->saveLayoutNamed(4, u"Den");
    // The comparison is byte for byte, so a change to the writer's order, number format or spacing
    // needs a new data file as well.
    EXPECT_EQ(fs.fileBytes(u"/gamekit/hs_layouts/05_Den.lay"), ReadData("layout_three_pieces.lay"));
    ASSERT_FALSE(bar.posted.empty());
    EXPECT_EQ(bar.posted.back(),
              "2 *NO DATA*: RaceKit System Message: The layout has been saved to file: "
              "/home/ann/.zamta/gamekit/hs_layouts/05_Den.lay");
}

TEST_F(GameKitLayoutFiles, ARefusedNameOrAKitWithoutPiecesWritesNothing)
{
    scriptLoaded();
    clone()->saveLayoutNamed(0, u"Den");  // no pieces
    place(0, u"table", Triple(1, 0, 2));
    // The table must reach the clone first; otherwise the second save would again be refused for
    // want of pieces and the name would go untested.
    steps(3);
    clone()->saveLayoutNamed(1, u"../Den");
    EXPECT_FALSE(fs.hasFolder(u"/gamekit/hs_layouts"));
    EXPECT_TRUE(bar.posted.empty());
}

// Out of its zone the kit saves nothing: a file without pieces in the slot would clear the
// user's pieces when loaded.
TEST_F(GameKitLayoutFiles, OutOfItsZoneTheKitWritesNothing)
{
    // The zone is taken from the clone alone and before the pieces are made, so the save below
    // fails for lack of a zone and not of pieces.
    kits.clone.zone = nullptr;
    threePieces();
    ASSERT_EQ(clone()->activityZone(), nullptr);
    clone()->saveLayoutNamed(4, u"Attic");
    EXPECT_FALSE(fs.hasFolder(u"/gamekit/hs_layouts"));
    EXPECT_TRUE(bar.posted.empty());
}

// The pilot's saved layouts are listed when the clone's scan of the pilot's items finds the pilot
// free to decorate in the kit's zone, and again when the pilot comes back.
TEST_F(GameKitLayoutFiles, APilotWhoMayDecorateHereFindsTheSavedLayoutsListed)
{
    // layoutName takes the number in the file name, counted from one: 03 is listed under 3.
    // saveLayoutNamed counts slots from zero.
    fs.putFile(u"/gamekit/hs_layouts/03_Den.lay", "<layout/>");
    fs.putFile(u"/gamekit/hs_layouts/07_Garden.lay", "<layout/>");
    ListPobBriefcase briefcase;
    SetPobBriefcase(kits.clone.env, &briefcase);
    zone.owner = 42;
    kits.clone.pilotIn = true;
    scriptLoaded();
    clone()->setKitSuspended(false);
    // Further down 33 steps are enough for a listing, so after 40 an empty name is due to the
    // pilot's place and not to a scan still to come.
    steps(40);
    EXPECT_TRUE(clone()->layoutName(3).empty()) << "the pilot's place is elsewhere";

    places.zone = &zone;
    steps(33);
    EXPECT_EQ(clone()->layoutName(3), u"Den");
    EXPECT_EQ(clone()->layoutName(7), u"Garden");

    fs.putFile(u"/gamekit/hs_layouts/09_Attic.lay", "<layout/>");
    places.zone = nullptr;
    // These steps let the scan see the pilot away; without them there would be no return to set
    // off the second listing.
    steps(33);
    places.zone = &zone;
    steps(33);
    EXPECT_EQ(clone()->layoutName(9), u"Attic") << "listed again on the way back";
    SetPobBriefcase(kits.clone.env, nullptr);
}

}  // namespace
