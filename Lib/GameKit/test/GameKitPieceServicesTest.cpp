// What the kit tells pieces and menus about piece classes (owned, used and remaining pieces, display
// names), the heights pieces report after sinking, the vehicle moves it queues, and the saved
// layouts it finds in a directory listing.
#include "GameKitPiecesFixture.h"
#include "GameKit/GameComponentIndexHelper.h"
#include "GameKitRequestsFixture.h"

#include "HostApi/PiWobPresence.h"
#include "ObstacleApi/PixObstacleDiraBase.h"

#include "Script/test/ScriptEngineTestSupport.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <tuple>

namespace {

class GameKitPieceServicesTest : public GameKitPiecesTest
{
protected:
    void SetUp() override
    {
        GameKitPiecesTest::SetUp();
        scriptLoaded();
        RunOk("PIECE_CLASSES.vase.name = 'Blue Vase'\n"
              "PIECE_CLASSES.rug.name = 7\n");
    }
};

TEST_F(GameKitPieceServicesTest, PieceClassNameIsTheClassTablesNameWhenItIsText)
{
    const std::tuple<const WChar*, std::optional<std::u16string>> cases[] = {
        {u"vase", u"Blue Vase"},
        {u"rug", std::nullopt},     // a name that is not text
        {u"table", std::nullopt},   // no name
        {u"nosuch", std::nullopt},  // no class table
        {u"", std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const auto& [pieceClass, name] : cases) {
        const StringId got = sob()->pieceClassName(pieceClass);
        if (name)
            EXPECT_EQ(GameKitText(got), *name) << Narrow(pieceClass);
        else
            EXPECT_TRUE(got.isNull()) << Narrow(pieceClass);
    }
}

TEST_F(GameKitPieceServicesTest, PiecesOfAClassCountExactMatchesAndSkipPiecesBeingDeleted)
{
    place(0, u"vase", Triple(1, 0, 1));
    place(3, u"vase", Triple(2, 0, 1));
    place(5, u"rug", Triple(3, 0, 1));
    EXPECT_EQ(sob()->countPiecesOfClass(u"vase"), 2u);
    EXPECT_EQ(sob()->countPiecesOfClass(u"rug"), 1u);
    EXPECT_EQ(sob()->countPiecesOfClass(u"vas"), 0u);
    EXPECT_EQ(sob()->countPiecesOfClass(u""), 0u);
    sob()->scheduleDeletePiece(GameKitFirstPieceBlockId + 3);
    EXPECT_EQ(sob()->countPiecesOfClass(u"vase"), 1u) << "a piece about to be deleted is not in use";
}

// The host's sign as the kit hands it out: what was reported, in order.
struct RecordingHostSign final : PixObstacleSwob
{
    void reportPieceValue(u32 value) override { values.push_back(value); }
    void setCellText(u32, const WChar*) override {}
    const WChar* cellText(u32) override { return nullptr; }
    std::vector<u32> values;
};

TEST_F(GameKitPieceServicesTest, AReportedPieceGivesTheHostItsModelsPresenceIdAndAnythingElseZero)
{
    RecordingHostSign sign;
    sob()->setHostSwob(&sign);
    place(0, u"vase", Triple(1, 0, 1));
    place(2, u"rug", Triple(2, 0, 1));
    PieceOf(sob(), 0)->presence = 9;
    PieceOf(sob(), 2)->presence = -1;  // no model yet
    PixGameKitFramework* face = sob()->gameKitFramework();
    for (const u8 id : {u8{16}, u8{18}, u8{17}, u8{255}, u8{144}, u8{16}})
        face->reportPieceValue(id);
    EXPECT_EQ(sign.values, (std::vector<u32>{9, 0, 0, 0, 0, 9}));
    sob()->setHostSwob(nullptr);
    face->reportPieceValue(16);  // no host sign: nothing to tell
    EXPECT_EQ(sign.values.size(), 6u);
}

TEST_F(GameKitPieceServicesTest, RemainingPiecesAreOwnedLessUsedWithTheKitsLimitWhenThePilotHasNone)
{
    // stool: free stock of 2; armchair: free stock of 0; vase and table: none.
    epob.owned[u"vase"] = 3;
    epob.owned[u"stool"] = 1;
    epob.owned[u"armchair"] = 5;
    place(0, u"vase", Triple(1, 0, 1));
    place(1, u"stool", Triple(2, 0, 1));
    place(2, u"table", Triple(3, 0, 1));
    struct Case
    {
        const WChar* pieceClass;
        u32 owned;
        u32 remaining;
    };
    const Case cases[] = {
        {u"vase", 3, 2},       // items only
        {u"stool", 3, 2},      // items and free stock
        {u"armchair", 0, 64},  // a free stock of 0: no own limit, the kit's 64
        {u"table", 0, 63},     // no items known: no own limit
    };
    for (const Case& c : cases) {
        u32 owned = 99;
        EXPECT_TRUE(sob()->ownedCountOfClass(c.pieceClass, &owned)) << Narrow(c.pieceClass);
        EXPECT_EQ(owned, c.owned) << Narrow(c.pieceClass);
        EXPECT_EQ(sob()->remainingOfClass(c.pieceClass), c.remaining) << Narrow(c.pieceClass);
    }
}

TEST_F(GameKitPieceServicesTest, AnOverUsedClassIsLoggedAndLeavesNothing)
{
    TestLogCapture log(u"GameKit");
    epob.owned[u"vase"] = 1;
    place(0, u"vase", Triple(1, 0, 1));
    place(1, u"vase", Triple(2, 0, 1));
    EXPECT_EQ(sob()->remainingOfClass(u"vase"), 0u);
    EXPECT_TRUE(log.contains(u"Of piece class vase we have used 2, but only own 1.", 3));
}

// A vase the pilot dropped from the menu stands in slot 0 of the source of truth, at (4, y, 3)
// in the kit (which stands at (10, 0, 20)), heading 90; its first height report is the drop's.
class GameKitRestingHeightTest : public GameKitDropRequestsTest
{
protected:
    // What the obstacle reports a piece rests on.
    struct Below final : PiWobPresence
    {
        Below(u64 d, u8 i) : doid(d), id(i) {}
        u64 presenceDoid() override { return doid; }
        u8 presenceKind() override { return id; }
        Triple presencePosition() override { return Triple(0, 0, 0); }
        u64 doid;
        u8 id;
    };
    void SetUp() override
    {
        GameKitDropRequestsTest::SetUp();
        scriptLoaded();
        dropFromMenu(u"vase", kItem);
        run(200);
        ASSERT_NE(sob()->piece(0), nullptr);
        ASSERT_EQ(sob()->slotFlags(0) & 0x04, 0x04);
    }
    // A free stool dropped where the pilot stands; its slot.
    u32 dropStool()
    {
        const u32 slot = sob()->firstFreeSlot();
        dropFromMenu(u"stool", 0, u"");
        run(8);
        EXPECT_NE(sob()->piece(slot), nullptr);
        EXPECT_EQ(sob()->slotFlags(slot) & 0x04, 0x04);
        return slot;
    }
    static GamePieceSinkResult At(double worldY, PiWobPresence* on)
    {
        GamePieceSinkResult sunk;
        sunk.position = Triple(14, worldY, 23);
        sunk.restingOn = on;
        return sunk;
    }
    const GameKitServerSecretConfig& Block() { return sob()->records().serverSecretConfig[0]; }
    const GamePieceStandardConfig& Record(u32 slot) { return sob()->pieceRecords().pieces[slot]; }
};

TEST_F(GameKitRestingHeightTest, ADropOnTheFloorIsRootedAndLaterReportsKeepTheirHeight)
{
    TestLogCapture log(u"GameKit");
    clone()->rehashPieceHeight(16, At(0.25, nullptr));
    EXPECT_EQ(sob()->slotFlags(0) & 0x04, 0x04) << "a clone writes nothing";

    sob()->rehashPieceHeight(16, At(0.25, nullptr));
    EXPECT_EQ(Block().persistentYs[0], 0.25);
    EXPECT_EQ(Block().restingPieceIndex[0], 127u);
    EXPECT_EQ(Block().rooted[0], 1u);
    EXPECT_EQ(sob()->slotFlags(0) & 0x14, 0) << "the drop's flag is consumed";
    EXPECT_NEAR(Record(0).pos.localX, 4.0, 1e-3);
    EXPECT_NEAR(Record(0).pos.localY, 0.25, 1e-3);
    EXPECT_NEAR(Record(0).pos.localZ, 3.0, 1e-3);
    EXPECT_NEAR(Record(0).heading, 90.0, 0.5);
    EXPECT_TRUE(log.has(u"4660 Piece idx 0 dropped to y-value 0.250000, restingOn=127(pyo=0.000000) rooted=1 "
                        u"x,z=4.000000,3.000000\n",
                        4));

    // A settling report: a rooted piece takes the height it sank to.
    sob()->rehashPieceHeight(16, At(0.1, nullptr));
    EXPECT_EQ(Block().persistentYs[0], 0.25);
    EXPECT_EQ(sob()->slotFlags(0) & 0x1a, 0x02) << "the settling pass's rewrite marks the slot done";
    EXPECT_NEAR(Record(0).pos.localY, 0.1, 1e-3);
    EXPECT_TRUE(log.has(u"4660 Piece idx 0 rehashed to y-value 0.100000 after sinking to 0.100000, restingOn=127 "
                        u"rooted=1 persistentY=0.250000 x,z=4.000000,3.000000\n",
                        4));
    // Not rooted and resting on nothing: never below its persistent height.
    sob()->setPieceRooted(0, false);
    sob()->rehashPieceHeight(16, At(0.1, nullptr));
    EXPECT_NEAR(Record(0).pos.localY, 0.25, 1e-3);
}

TEST_F(GameKitRestingHeightTest, ADropOnAnotherPieceOfTheKitKeepsItsHeightOverThatPiece)
{
    sob()->rehashPieceHeight(16, At(0.25, nullptr));
    // The vase's record has since moved up; it is not rooted.
    sob()->setComponentRecord(0, u"vase", u"pieces/vase.zs", kItem, Triple(4, 0.75, 3), 90.0, 255, -1);
    sob()->setPieceRooted(0, false);
    PieceOf(sob(), 0)->presence = 7;
    const u32 stool = dropStool();
    TestLogCapture log(u"GameKit");
    Below vase(4660, 7);
    sob()->rehashPieceHeight(static_cast<u8>(GameKitFirstPieceBlockId + stool), At(1.0, &vase));
    EXPECT_EQ(Block().restingPieceIndex[stool], 0u);
    EXPECT_EQ(Block().rooted[stool], 0u) << "the vase's";
    // Offset: the vase's persistent y 0.25 less its record's 0.75 (persistent heights travel in
    // steps of 2048 / 2^21 m).
    EXPECT_NEAR(Block().persistentYs[stool], 0.5, 1e-3);
    EXPECT_NEAR(Record(stool).pos.localY, 1.0, 1e-3);
    EXPECT_TRUE(log.contains(u"4660 Piece idx 1 dropped to y-value 1.000000, restingOn=0(pyo=-0.49", 4));
    EXPECT_TRUE(log.contains(u") rooted=0 x,z=4.000000,3.000000\n", 4));
}

TEST_F(GameKitRestingHeightTest, AnObjectThatIsNoPieceOfTheKitLeavesTheDropRootedOnNothing)
{
    sob()->rehashPieceHeight(16, At(0.25, nullptr));
    PieceOf(sob(), 0)->presence = 7;
    const struct
    {
        const char* name;
        u64 doid;
        u8 id;
    } cases[] = {
        {"another object with the vase's presence id", 999, 7},
        {"this kit, but no piece has the presence id", 4660, 9},
    };
    for (const auto& c : cases) {
        const u32 stool = dropStool();
        Below below(c.doid, c.id);
        sob()->rehashPieceHeight(static_cast<u8>(GameKitFirstPieceBlockId + stool), At(0.5, &below));
        EXPECT_EQ(Block().restingPieceIndex[stool], 127u) << c.name;
        EXPECT_EQ(Block().rooted[stool], 1u) << c.name;
        EXPECT_EQ(Block().persistentYs[stool], 0.5) << c.name;
    }
}

TEST_F(GameKitPieceServicesTest, AQueuedVehicleMoveIsRaisedOneUnitAlongItsUpAxis)
{
    sob()->queueVehicleMove(31, 500, Triple(0, 0, 0), FastOri::identity(), false);
    FastOri rolled;
    rolled.setHpr(0, 0, 90);
    sob()->queueVehicleMove(31, 600, Triple(10, 2, 3), rolled, true);
    const std::vector<GameKitVehicleMove> moves = sob()->vehicleMovesOf(31);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].step, 500u);
    EXPECT_DOUBLE_EQ(moves[0].position.x(), 0.0);
    EXPECT_DOUBLE_EQ(moves[0].position.y(), 1.0);
    EXPECT_DOUBLE_EQ(moves[0].position.z(), 0.0);
    EXPECT_FALSE(moves[0].bySeat);
    // Rolled a quarter turn, up is horizontal: the move goes one unit sideways, not up.
    EXPECT_NEAR(moves[1].position.y(), 2.0, 1e-6);  // single-precision orientation
    EXPECT_NEAR(std::fabs(moves[1].position.x() - 10.0), 1.0, 1e-6);
    EXPECT_NEAR(moves[1].position.z(), 3.0, 1e-6);
    EXPECT_TRUE(moves[1].bySeat);
    EXPECT_TRUE(sob()->vehicleMovesOf(32).empty());
}

TEST_F(GameKitPieceServicesTest, APieceDeployedMoreOftenThanItsItemAllowsIsRemovedWhenReady)
{
    TestLogCapture log(u"GameKit");
    RunOk("PIECE_CLASSES.vase.pobList = { { poid = 77, count = 2 } }\n");
    place(0, u"vase", Triple(1, 0, 1), 0.0, 77);
    place(1, u"vase", Triple(2, 0, 1), 0.0, 77);
    sob()->onComponentReady(GameKitFirstPieceBlockId + 1);
    EXPECT_FALSE(log.contains(u"Client might be hacked")) << "two of two";
    EXPECT_EQ(sob()->countPiecesOfClass(u"vase"), 2u);
    EXPECT_TRUE(log.contains(u"4660 Component 17 (vase) is ready\n", 5));

    place(2, u"vase", Triple(3, 0, 1), 0.0, 77);
    clone()->onComponentReady(GameKitFirstPieceBlockId + 2);
    EXPECT_FALSE(log.contains(u"Client might be hacked")) << "only the source of truth checks";
    sob()->onComponentReady(GameKitFirstPieceBlockId + 2);
    EXPECT_TRUE(log.contains(u"4660 Poid 77 allows only 2 of Piece (vase), but we found 3 deployed. Client might be "
                             u"hacked. Removing piece #2 .",
                             3));
    EXPECT_EQ(sob()->countPiecesOfClass(u"vase"), 2u) << "the third is on its way out";

    // A piece of a class that is not dropped by users is never checked.
    RunOk("PIECE_CLASSES.table.pobList = { { poid = 78, count = 1 } }\n");
    place(3, u"table", Triple(4, 0, 1), 0.0, 78);
    place(4, u"table", Triple(5, 0, 1), 0.0, 78);
    sob()->onComponentReady(GameKitFirstPieceBlockId + 4);
    EXPECT_EQ(sob()->countPiecesOfClass(u"table"), 2u);
}

TEST_F(GameKitPieceServicesTest, AnAnchorIsThePiecesNamedPointAndAbsentWithoutPieceOrPoint)
{
    place(3, u"vase", Triple(1, 0, 1));
    RecordingPiece* vase = PieceOf(sob(), 3);
    ASSERT_NE(vase, nullptr);
    vase->anchors[u"RaceStart1"] = Triple(4, 5, 6);
    vase->orientation.setHpr(90, 0, 0);
    Triple position(0, 0, 0);
    FastOri orientation = FastOri::identity();
    ASSERT_EQ(sob()->pieceAnchorPosOri(GameKitFirstPieceBlockId + 3, u"RaceStart1", &position, &orientation), 0);
    EXPECT_EQ(position.x(), 4);
    EXPECT_EQ(position.y(), 5);
    EXPECT_EQ(position.z(), 6);
    EXPECT_EQ(orientation.w, vase->orientation.w);
    EXPECT_EQ(orientation.y, vase->orientation.y);
    EXPECT_EQ(sob()->pieceAnchorPosOri(GameKitFirstPieceBlockId + 3, u"RaceStart1", nullptr, nullptr), 0);
    struct Case
    {
        u32 block;
        const WChar* anchor;
    } absent[] = {
        {GameKitFirstPieceBlockId + 3, u"RaceStart2"},  // the piece has no such point
        {GameKitFirstPieceBlockId + 4, u"RaceStart1"},  // no piece in the slot
        {5, u"RaceStart1"},                              // not a piece block
        {GameKitFirstPieceBlockId + 3, nullptr},
    };
    for (const Case& c : absent)
        EXPECT_EQ(sob()->pieceAnchorPosOri(u8(c.block), c.anchor, &position, &orientation), 1) << c.block;
}

TfsDirectoryEntry Entry(const std::u16string& name, bool isDir = false)
{
    TfsDirectoryEntry e{};
    std::memcpy(e.name, name.c_str(), std::min<size_t>(name.size(), TfsNameMaxLength) * sizeof(WChar));
    e.hasStat = 1;
    e.stat.isDir = isDir ? 1 : 0;
    e.stat.isRegFile = isDir ? 0 : 1;
    return e;
}

TEST_F(GameKitPieceServicesTest, ADirectoryListingFillsTheLayoutNamesOfSlotsOneToFifty)
{
    TestLogCapture log(u"GameKit");
    const TfsDirectoryEntry entries[] = {
        Entry(u"Layouts/07_Garden.lay"),
        Entry(u"Layouts/51_Big.lay"),
        Entry(u"Layouts/07_.lay"),            // too short after the separator
        Entry(u"Layouts/12_Attic.lay", true),  // a directory
        Entry(u"Layouts\\50_Hall.v2.lay"),     // backslash; only the last extension is cut
        Entry(u"Layouts/03_Porch"),            // no extension
        Entry(u"13_Yard.lay"),                 // no separator
        Entry(u"Layouts/ab_Name.lay"),         // no slot number
    };
    sob()->onTfsDirListPartial(nullptr, entries, std::size(entries));
    EXPECT_EQ(sob()->layoutName(7), u"Garden");
    EXPECT_EQ(sob()->layoutName(50), u"Hall.v2");
    EXPECT_TRUE(log.contains(u"Found layout for slot 7, name Garden", 5));
    EXPECT_TRUE(log.contains(u"Found layout for slot 51, name Big", 5)) << "logged, not stored";
    EXPECT_EQ(log.count(u"Found layout for slot"), 3);
    EXPECT_TRUE(log.contains(u"Layout file without a slot number: Layouts/ab_Name.lay"));
    for (u32 slot : {0u, 3u, 12u, 13u, 51u})
        EXPECT_TRUE(sob()->layoutName(slot).empty()) << slot;

    sob()->onTfsDirListPartial(nullptr, nullptr, 0);
    EXPECT_EQ(sob()->layoutName(7), u"Garden") << "an empty listing changes nothing";
    sob()->onTfsDirListError(nullptr, u"not found");
    EXPECT_TRUE(log.contains(u"No Layout Directory found: not found", 4));
}

}  // namespace

namespace {

// A game logic written in script, installed on the source of truth: what it asks of the kit's
// controls about the pieces comes from the kit's pieces and their poses.
TEST_F(GameKitPieceServicesTest, AScriptLogicAsksTheKitAboutItsPieces)
{
    place(0, u"vase", Triple(1, 0, 1));
    place(3, u"vase", Triple(2, 0, 1));
    place(5, u"rug", Triple(3, 0, 1));
    steps(2);
    RunOk("KITLOGIC = DeriveFromPixGameKitController({ setControls = function(self, c) CONTROLS = c end })\n"
          "FACE = KITLOGIC.PixGameKitController");
    auto* face = static_cast<PixGameKitController*>(static_cast<void*>(engine->getGlobal("FACE")));
    ASSERT_NE(face, nullptr);
    sob()->setController(face);
    ASSERT_EQ(Eval(engine, "tolua.type(CONTROLS)"), "PixGameKitControls");

    const std::pair<const char*, const char*> cases[] = {
        {"CONTROLS:iAmSob()", "1"},
        {"CONTROLS:numPiecesOfClass('vase')", "2"},
        {"CONTROLS:numPiecesOfClass('')", "3"},
        {"CONTROLS:nthPieceOfClass(1, 'vase')", "3"},
        {"CONTROLS:nthPieceOfClass(2, '')", "5"},
        {"CONTROLS:nthPieceOfClass(2, 'vase')", "4294967295"},  // no third vase: -1 as unsigned
        {"CONTROLS:piecePos(7, 1, 1, 1):x()", "0"},             // no piece in slot 7
    };
    for (const auto& [code, value] : cases)
        EXPECT_EQ(Eval(engine, code), value) << code;

    // The point is given in the piece's frame: turned half a circle about the up axis, x and z flip.
    RecordingPiece* vase = PieceOf(sob(), 3);
    ASSERT_NE(vase, nullptr);
    FastOri halfTurn = FastOri::identity();
    halfTurn.setHpr(180.0, 0.0, 0.0);
    vase->setPosOri(Triple(10.0, 2.0, 5.0), halfTurn);
    RunOk("Q = CONTROLS:piecePos(3, 1, 0.5, 2)");
    const auto* q = static_cast<const Triple*>(static_cast<void*>(engine->getGlobal("Q")));
    ASSERT_NE(q, nullptr);
    EXPECT_NEAR(q->x(), 9.0, 1e-9);
    EXPECT_NEAR(q->y(), 2.5, 1e-9);
    EXPECT_NEAR(q->z(), 3.0, 1e-9);
    sob()->setController(nullptr);
    RunOk("DeleteTrampPixGameKitController(KITLOGIC.OrigLuaTrampForPixGameKitController); KITLOGIC = nil; FACE = nil");
}

}  // namespace

namespace {

// The kit script's "gamekitController" makes the controller of each copy once the script has
// loaded: it is set (told the kit's controls and that the kit loaded) on both.
TEST_F(GameKitPiecesTest, TheKitScriptsGamekitControllerBecomesTheKitsController)
{
    RunOk("KITLOGIC = DeriveFromPixGameKitController({\n"
          "  setControls = function(self, c) CONTROLS = (CONTROLS or 0) + 1 end,\n"
          "  onActionKitLoaded = function(self, d, x, y, z) LOADED = x .. ' ' .. y .. ' ' .. z end })\n"
          "function gamekitController() return KITLOGIC.PixGameKitController end\n"
          "FACE = KITLOGIC.PixGameKitController");
    auto* face = static_cast<PixGameKitController*>(static_cast<void*>(engine->getGlobal("FACE")));
    ASSERT_NE(face, nullptr);
    scriptLoaded();
    EXPECT_EQ(sob()->controller(), face);
    EXPECT_EQ(clone()->controller(), face);
    EXPECT_EQ(Eval(engine, "CONTROLS"), "2");
    EXPECT_EQ(Eval(engine, "LOADED"), "10 0 20");
    sob()->setController(nullptr);
    clone()->setController(nullptr);
    RunOk("DeleteTrampPixGameKitController(KITLOGIC.OrigLuaTrampForPixGameKitController); KITLOGIC = nil; FACE = nil\n"
          "gamekitController = nil");
}

// A kit script whose "gamekitController" answers no controller leaves the kit without one.
TEST_F(GameKitPiecesTest, AGamekitControllerThatAnswersNoControllerSetsNone)
{
    RunOk("function gamekitController() return 42 end");
    scriptLoaded();
    EXPECT_EQ(sob()->controller(), nullptr);
    EXPECT_EQ(clone()->controller(), nullptr);
    RunOk("gamekitController = nil");
}

// A controller's sound plays on a clone whose pilot is in the kit's zone, never on the source of truth.
TEST_F(GameKitPieceServicesTest, AControllersSoundPlaysOnACloneWhosePilotIsInTheZone)
{
    RecordingSounds sobSounds, cloneSounds;
    SetSoundManager3(kits.sob.env, &sobSounds);
    SetSoundManager3(kits.clone.env, &cloneSounds);
    auto* sobControls = static_cast<PixGameKitControls*>(sob());
    auto* cloneControls = static_cast<PixGameKitControls*>(clone());
    kits.sob.pilotIn = true;
    sobControls->playSFX(u"Sounds/horn.ogg");
    cloneControls->playSFX(u"Sounds/horn.ogg");
    EXPECT_TRUE(cloneSounds.played.empty()) << "the pilot is not in the zone";
    kits.clone.pilotIn = true;
    cloneControls->playSFX(u"Sounds/horn.ogg");
    cloneControls->playSFX(u"");
    cloneControls->playSFX(nullptr);
    EXPECT_TRUE(sobSounds.played.empty());
    ASSERT_EQ(cloneSounds.played.size(), 1u);
    EXPECT_EQ(cloneSounds.played[0].first, u"Sounds/horn.ogg");
    SetSoundManager3(kits.sob.env, nullptr);
    SetSoundManager3(kits.clone.env, nullptr);
}

// The avatar in a slot of a piece's experience; 0 without piece, experience or avatar.
TEST_F(GameKitPieceServicesTest, TheAvatarInASlotIsTheOneThePiecesExperienceSeats)
{
    place(2, u"armchair", Triple(0, 0, 0));
    place(3, u"vase", Triple(1, 0, 0));
    PieceOf(sob(), 2)->seated[1] = 4242;
    auto* controls = static_cast<PixGameKitControls*>(sob());
    EXPECT_EQ(controls->avoidInSlot(2, 1), 4242);
    EXPECT_EQ(controls->avoidInSlot(2, 0), 0) << "an empty seat";
    EXPECT_EQ(controls->avoidInSlot(3, 1), 0) << "a piece whose experience seats nobody";
    EXPECT_EQ(controls->avoidInSlot(4, 1), 0) << "an empty slot";
    EXPECT_EQ(controls->avoidInSlot(-1, 1), 0);
    EXPECT_EQ(controls->avoidInSlot(111, 1), 0);
    EXPECT_EQ(controls->avoidInSlot(2, -1), 0) << "no such seat";
    EXPECT_EQ(std::count(PieceOf(sob(), 2)->calls.begin(), PieceOf(sob(), 2)->calls.end(), "avatarInSlot 1"), 1);
}

// A logic's component index over the kit script's class tables: any value but nil gives the role.
TEST_F(GameKitPieceServicesTest, ARoleIsAnyClassValueButNilEvenZero)
{
    RunOk("PIECE_CLASSES.vase.raceStart = 0 PIECE_CLASSES.stool.raceStart = {} "
          "PIECE_CLASSES.table.raceStart = 'yes' PIECE_CLASSES.rug.raceStart = nil");
    place(0, u"vase", Triple(0, 0, 0));
    place(1, u"stool", Triple(1, 0, 0));
    place(2, u"rug", Triple(2, 0, 0));
    place(3, u"table", Triple(3, 0, 0));
    GameComponentIndexHelper* index = NewGameComponentIndexHelper();
    const StringId start = GetStringId(u"raceStart");
    index->registerComponentNames(&start, 1);
    index->setGameKitFramework(sob()->gameKitFramework());
    for (u8 c : {16, 17, 18, 19})
        index->onComponentReady(c);
    EXPECT_EQ(index->componentWithName(start, 0), 16);
    EXPECT_EQ(index->componentWithName(start, 1), 17);
    EXPECT_EQ(index->componentWithName(start, 2), 19) << "the rug has no value";
    EXPECT_EQ(index->componentWithName(start, 3), 255);
    delete index;
}

// The value a property answer holds comes from the kit's engine; handed another engine, the kit lets
// it go while the first engine still lives (the sanitizer sees a release into the freed one).
TEST_F(GameKitPieceServicesTest, APropertyAnswerDoesNotOutliveTheEngineItCameFrom)
{
    auto* other = NewScriptLuaEngine1();
    other->setEnvironment(scripts.env);
    other->setEventQueue(vq.queue());
    other->setName(StringId(u"Other"));
    other->setRunMode(RunModeOperating);
    ASSERT_EQ(other->myScriptEngine()->runBuffer("PIECE_CLASSES = { vase = { id = 'vase', name = 'Other Vase' } }", 0,
                                                 "other"),
              0);
    place(0, u"vase", Triple(0, 0, 0));
    sob()->setScriptEngine(other->myScriptEngine());
    const auto* name = static_cast<const ScriptValue*>(sob()->pieceProperty(16, StringId(u"name")));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(GameKitText(*name), u"Other Vase");
    sob()->setScriptEngine(engine);
    other->deleteMe();
    const auto* again = static_cast<const ScriptValue*>(sob()->pieceProperty(16, StringId(u"name")));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(GameKitText(*again), u"Blue Vase");
}

}  // namespace
