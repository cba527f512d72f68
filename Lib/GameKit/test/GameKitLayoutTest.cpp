// Pieces laid out from a model's named nodes: the layout load and its reload, default pieces, the
// reaction to an owned item deployed elsewhere, the resting-piece pass and the furniture check.
#include "GameKitPiecesFixture.h"

#include "GameKit/SkeletonLayoutNodes.h"
#include "Som/Som1.h"
#include "SomLoadRig.h"
#include "SomWrittenModel.h"

#include <algorithm>

namespace {

// Fixture for pieces made from layout nodes. useLayout prepares the source of truth, the load
// itself happens in the steps after it, and the clone receives the resulting records.
class GameKitLayoutTest : public GameKitPiecesTest
{
protected:
    // The source of truth lays its pieces out from nodes.
    void useLayout(PixGameKitLayoutNodes* nodes)
    {
        sob()->records().std.useLayout = 1;
        sob()->records().flagStd(true, sob());
        sob()->setLayoutNodes(nodes);
        scriptLoaded();
    }
    // A null script id reads as an empty string, so tests can compare the result without checking
    // first.
    std::u16string ScriptOf(GameKitFramework1* kit, u32 slot)
    {
        const StringIdLeaky& c = kit->pieceRecords().pieces[slot].pieceScriptId;
        return c.isNull() ? std::u16string() : std::u16string(c.chars());
    }
    // The resting data is split into blocks of 32 slots. This picks the block, and the caller
    // still needs slot % 32 for the entry: slot 40 is entry 8 of block 1.
    const GameKitServerSecretConfig& Block(u32 slot) { return sob()->records().serverSecretConfig[slot / 32]; }

    // The part of a name before the dot is the layout class and the part after it the piece class.
    // Without a second part the layout class's default is used, so "chair" makes a stool.
    TableLayoutNodes furniture{{
        {u"chair.armchair", Triple(1, 0, 1), 0.0},
        {u"chair", Triple(2, 0, 1), 90.0},
        {u"table", Triple(0, 0, 3), 0.0},
        {u"vase", Triple(0, 0.75, 3), 0.0},
        {u"rug", Triple(4, 0, 4), 0.0},
        {u"door", Triple(6, 0, 6), 0.0},  // no such layout class: no piece
    }};
};

TEST_F(GameKitLayoutTest, AFurnitureModelMakesOnePiecePerNodeWithRootedEntries)
{
    // The capture has to exist before useLayout, or lines logged during the load could be missed.
    TestLogCapture log(u"GameKit");
    useLayout(&furniture);
    steps(3);
    ASSERT_TRUE(sob()->layoutLoaded());
    // Six nodes make five pieces, because the door has no layout class.
    EXPECT_EQ(sob()->pieceCount(), 5u);
    const std::u16string classes[5] = {u"armchair", u"stool", u"table", u"vase", u"rug"};
    for (u32 s = 0; s < 5; ++s) {
        EXPECT_EQ(ClassOf(sob(), s), classes[s]) << s;
        EXPECT_TRUE(sob()->isPieceRooted(s)) << s;
        EXPECT_EQ(ClassOf(clone(), s), classes[s]) << s;
        EXPECT_NE(PieceOf(clone(), s), nullptr) << s;
    }
    EXPECT_EQ(ScriptOf(sob(), 0), u"pieces/armchair.zs");
    EXPECT_EQ(sob()->pieceRecords().pieces[1].piecePoid, 12u);
    EXPECT_NEAR(sob()->pieceRecords().pieces[1].heading, 90.0, 1.0);
    // The height is kept twice, in the resting entry and in the piece's record. The resting pass
    // works out new heights from the first, so both must start at the node's 0.75.
    EXPECT_NEAR(Block(3).persistentYs[3], 0.75, 1e-3);
    EXPECT_NEAR(sob()->pieceRecords().pieces[3].pos.localY, 0.75, 1e-3);
    EXPECT_TRUE(log.has(u"4660 LoadLayout(layout:chair default:armchair)\n", 5));
    EXPECT_TRUE(log.has(u"4660 LoadLayout(layout:chair default:)\n", 5));
    // A repeated load would show here as a count above five.
    steps(5);
    EXPECT_EQ(sob()->pieceCount(), 5u) << "the layout loads once";
}

// The model's skeleton as the asset a skeleton builds from.
struct SomSkeletonAsset final : PixSkeletonAssetProvider
{
    explicit SomSkeletonAsset(PixSom* s) : som(s) {}
    // Null until the model is loaded, so the skeleton can be built only after the loads have
    // settled. The model is borrowed, not owned.
    PixSkeletonAssetQuery* skeletonAsset() override { return som->isLoaded() ? som->skeleton(0) : nullptr; }
    PixSom* som;
};

TEST_F(GameKitLayoutTest, AWrittenFurnitureModelsJointsLayFivePiecesOut)
{
    // Five named joints under the model's root, at their places in the model; the vase hangs from
    // the table, 0.75 above it.
    SomLoadRig models;
    models.files.putFile(u"/Resources/room.model",
                         SomWrittenJointModel({u"chair.armchair", u"chair", u"table", u"vase", u"rug"},
                                              {Triple(1, 0, 1), Triple(2, 0, 1), Triple(0, 0, 3), Triple(0, 0.75, 3),
                                               Triple(4, 0, 4)},
                                              {-1, -1, -1, 2, -1}));
    PixSom* som = models.manager->somFactory()->makeSom(GetStringId(u"room.model"));
    models.settle();
    ASSERT_TRUE(som->isLoaded());
    SomSkeletonAsset asset(som);
    PixSkeleton* skeleton = NewSkeleton();
    skeleton->setAssetProvider(&asset);
    ASSERT_TRUE(skeleton->ensureBuilt());
    SkeletonLayoutNodes nodes(skeleton);
    // The model's root is not among the nodes; if it were counted there would be six and the slots
    // would no longer match the joints.
    ASSERT_EQ(nodes.nodeCount(), 5u) << "the five named joints";

    useLayout(&nodes);
    steps(3);
    ASSERT_TRUE(sob()->layoutLoaded());
    EXPECT_EQ(sob()->pieceCount(), 5u);
    struct Expected
    {
        const char16_t* pieceClass;
        Triple local;
    };
    // Places are in the model's frame even for a joint with a parent. The vase is expected at (0,
    // 0.75, 3); read relative to the table at (0, 0, 3) it would be (0, 0.75, 0).
    const Expected expected[5] = {{u"armchair", Triple(1, 0, 1)},
                                  {u"stool", Triple(2, 0, 1)},
                                  {u"table", Triple(0, 0, 3)},
                                  {u"vase", Triple(0, 0.75, 3)},
                                  {u"rug", Triple(4, 0, 4)}};
    for (u32 s = 0; s < 5; ++s) {
        const GamePieceStandardConfig& r = sob()->pieceRecords().pieces[s];
        EXPECT_EQ(ClassOf(sob(), s), expected[s].pieceClass) << s;
        EXPECT_NEAR(r.pos.localX, expected[s].local.x(), 1e-3) << s;
        EXPECT_NEAR(r.pos.localY, expected[s].local.y(), 1e-3) << s;
        EXPECT_NEAR(r.pos.localZ, expected[s].local.z(), 1e-3) << s;
        EXPECT_NEAR(r.heading, 0.0, 1.0) << s;
        // 255 means no parent. The vase's joint hangs from the table's, but that link between
        // joints doesn't make the table piece its parent.
        EXPECT_EQ(r.parentComponent, 255u) << s;
        EXPECT_TRUE(sob()->isPieceRooted(s)) << s;
        EXPECT_NEAR(Block(s).persistentYs[s % 32], expected[s].local.y(), 1e-3) << s;
        EXPECT_EQ(ClassOf(clone(), s), expected[s].pieceClass) << s;
        EXPECT_NE(PieceOf(clone(), s), nullptr) << s;
    }
    EXPECT_EQ(ScriptOf(sob(), 0), u"pieces/armchair.zs");
    EXPECT_EQ(sob()->pieceRecords().pieces[1].piecePoid, 12u) << "the chair layout's default table";

    // The order matters: the kit lets go of the nodes, which read the skeleton, then the skeleton
    // goes, and last the model that supplies its asset.
    sob()->setLayoutNodes(nullptr);
    skeleton->release();
    som->releaseSom();
}

TEST_F(GameKitLayoutTest, ASkeletonChangePicksEveryPieceUpAndLoadsTheNewNodes)
{
    useLayout(&furniture);
    steps(3);
    place(9, u"vase", Triple(7, 0, 7));  // dropped by a user
    ASSERT_EQ(sob()->pieceCount(), 6u);
    TableLayoutNodes other{{{u"table", Triple(1, 0, 1), 0.0}, {u"rug.rug", Triple(2, 0, 2), 0.0}}};
    // Changing the nodes empties the kit within the call, before any step runs. The new pieces
    // come with the following steps and start again at slot 0.
    sob()->setLayoutNodes(&other);
    EXPECT_EQ(sob()->pieceCount(), 0u) << "the user's piece too";
    EXPECT_TRUE(sob()->layoutNotYetPlaced());
    steps(3);
    EXPECT_EQ(sob()->pieceCount(), 2u);
    EXPECT_EQ(ClassOf(sob(), 0), u"table");
    EXPECT_EQ(ClassOf(sob(), 1), u"rug");
    EXPECT_EQ(clone()->pieceCount(), 2u);
}

TEST_F(GameKitLayoutTest, LoadingStopsWhenNoSlotIsFree)
{
    TableLayoutNodes many;
    // 113 nodes meet 111 slots: nodes 0 to 110 get a piece, and the load stops at node 111 with a
    // single line that covers node 112 too.
    for (int i = 0; i < 113; ++i)
        many.nodes.push_back({u"vase", Triple(i * 0.1, 0, 0), 0.0});
    TestLogCapture log(u"GameKit");
    useLayout(&many);
    steps(2);
    EXPECT_EQ(sob()->pieceCount(), 111u);
    EXPECT_TRUE(log.has(u"4660 LoadLayout: no free slot left for node 111 (vase), the remaining nodes make no piece\n", 2));
}

TEST_F(GameKitLayoutTest, DefaultPieceClassIsTheNodesWithinHalfASquaredUnit)
{
    useLayout(&furniture);
    steps(3);
    // This lookup takes a component number, slot plus 16, while isComponentAtDefault and
    // restoreComponentDefault take the slot itself. Number 16 and slot 0 are the same armchair.
    EXPECT_EQ(std::u16string(sob()->getComponentDefaultPieceClass(16).chars()), u"armchair");
    EXPECT_EQ(std::u16string(sob()->getComponentDefaultPieceClass(17).chars()), u"") << "a node without a piece class";
    EXPECT_TRUE(sob()->isComponentAtDefault(0));
    EXPECT_FALSE(sob()->isComponentAtDefault(3)) << "a droppable vase is never at its default";
    // A chair 1 unit above the armchair's node: squared distance 1 is not below 0.5.
    sob()->setComponentRecord(0, u"stool", u"", 0, Triple(1, 1, 1), 0.0, 255, -1);
    EXPECT_TRUE(sob()->getComponentDefaultPieceClass(16).isNull());
    // Raised by 0.6 the squared distance is 0.36, below 0.5, so the node is found again. The
    // lookup goes by place: the record's class is stool, yet the answer is armchair.
    sob()->setComponentRecord(0, u"stool", u"", 0, Triple(1, 0.6, 1), 0.0, 255, -1);
    EXPECT_EQ(std::u16string(sob()->getComponentDefaultPieceClass(16).chars()), u"armchair");
    EXPECT_FALSE(sob()->allComponentsAtDefault());
    sob()->restoreComponentDefault(0);
    EXPECT_EQ(ClassOf(sob(), 0), u"armchair");
}

TEST_F(GameKitLayoutTest, AnItemDeployedElsewhereIsPickedUpOrItsComponentRestored)
{
    scriptLoaded();
    // No layout: a table with an owned item, a chair on its node 0 and a vase, both of other items.
    place(0, u"table", Triple(0, 0, 0), 0.0, 66, u"pieces/table.zs");
    // The stool and the vase carry the same item, 44, so one call shows both outcomes: a droppable
    // piece is removed, and a fixed one goes back to its node's default.
    sob()->setComponentRecord(1, u"stool", u"pieces/stool.zs", 44, Triple(0.5, 0, 0), 0.0, 16, 0);
    place(2, u"vase", Triple(0, 1, 0), 0.0, 44);
    // The recording table has no model, so the class of its node 0 is supplied here; restoring the
    // chair takes its new class from this list.
    PieceOf(sob(), 0)->nodeClasses = {"armchair"};
    TestLogCapture log(u"GameKit");
    // 4660 is this kit's own number, as in its log lines, so the item is reported where it already
    // is.
    sob()->restoreFurnitureToDefault(44, 4660);
    EXPECT_EQ(ClassOf(sob(), 1), u"stool") << "deployed here: nothing to do";
    sob()->restoreFurnitureToDefault(44, 999);
    EXPECT_TRUE(log.has(u"GK4660 was told that poid: 44, is now deployed at: 999\n", 4));
    EXPECT_EQ(PieceOf(sob(), 2), nullptr) << "the droppable vase is picked up";
    // The fixed chair returns to its node's default with the parent's poid and script.
    const GamePieceStandardConfig& chair = sob()->pieceRecords().pieces[1];
    EXPECT_EQ(ClassOf(sob(), 1), u"armchair");
    // Item 44 is now elsewhere, so the restored chair can't keep it and takes item 66 from the
    // table it sits on.
    EXPECT_EQ(chair.piecePoid, 66u);
    EXPECT_EQ(ScriptOf(sob(), 1), u"pieces/table.zs");
    EXPECT_EQ(chair.parentComponent, 16u);
    EXPECT_EQ(chair.nodeIndex, 1u);
    steps(2);
    EXPECT_EQ(ClassOf(clone(), 1), u"armchair");
    EXPECT_EQ(PieceOf(clone(), 2), nullptr);
    // A clone only logs.
    clone()->restoreFurnitureToDefault(66, 999);
    EXPECT_EQ(ClassOf(clone(), 0), u"table");
}

// Three vases, each resting on the one before; the first rests on nothing.
class GameKitRestingTest : public GameKitLayoutTest
{
protected:
    void SetUp() override
    {
        GameKitLayoutTest::SetUp();
        scriptLoaded();
        for (u32 s = 0; s < 3; ++s)
            place(s, u"vase", Triple(0, 1.0 + s, 0));
    }
    // Writes straight into block 0, so the slot must be below 32. The second argument is the slot
    // underneath, or 127 for a piece that rests on nothing.
    void rest(u32 slot, u32 on, double persistentY)
    {
        GameKitServerSecretConfig& block = sob()->records().serverSecretConfig[0];
        block.restingPieceIndex[slot] = on;
        block.persistentYs[slot] = persistentY;
    }
    double RecordY(u32 slot) { return sob()->pieceRecords().pieces[slot].pos.localY; }
    // Counts exact matches among the calls the source of truth's piece has recorded. The slot must
    // hold a piece, as the pointer isn't checked.
    int Count(u32 slot, const std::string& call)
    {
        const std::vector<std::string>& c = PieceOf(sob(), slot)->calls;
        return static_cast<int>(std::count(c.begin(), c.end(), call));
    }
};

TEST_F(GameKitRestingTest, AChainSettlesBottomUpInOnePass)
{
    rest(0, 127, 1.0);
    rest(1, 0, 2.0);
    rest(2, 1, 3.0);
    sob()->gameKitFramework()->requestRehashPass();
    // The cursor is the slot the pass has reached, and 255 means that no pass is running. The
    // first step just starts the pass, and the sink request follows in the second.
    steps(1);
    EXPECT_EQ(sob()->rehashCursor(), 0) << "the pass starts";
    EXPECT_EQ(Count(0, "applySinkToGround 0"), 0);
    steps(1);
    EXPECT_EQ(sob()->rehashCursor(), 0) << "the pass waits for the bottom piece to sink";
    EXPECT_EQ(Count(0, "applySinkToGround 0"), 1);
    steps(2);
    EXPECT_EQ(Count(0, "applySinkToGround 0"), 1) << "asked once";
    // The piece sinks to 1.5 (world y; the kit stands at y 0) and reports it.
    sob()->pieceSettled(16, Triple(10, 1.5, 20));
    EXPECT_NEAR(RecordY(0), 1.5, 1e-3);
    EXPECT_EQ(sob()->slotFlags(0) & 0x1a, 0x02);
    steps(1);
    EXPECT_EQ(sob()->rehashCursor(), 255);
    // Each keeps its height over the one below: own persistent y + below's record y - below's persistent y.
    EXPECT_NEAR(RecordY(1), 2.0 + 1.5 - 1.0, 1e-3);
    // In numbers: slot 1 becomes 2.0 + 1.5 - 1.0 = 2.5, and slot 2 then 3.0 + 2.5 - 2.0 = 3.5.
    // Slot 1 must be done first; with its old height of 2.0, slot 2 would end at 3.0.
    EXPECT_NEAR(RecordY(2), 3.0 + 2.5 - 2.0, 1e-3);
    // Pieces resting on another are moved by this sum and are not asked to sink.
    EXPECT_EQ(Count(1, "applySinkToGround 0"), 0);
    EXPECT_EQ(Count(2, "applySinkToGround 0"), 0);
    steps(2);
    EXPECT_NEAR(clone()->pieceRecords().pieces[2].pos.localY, 3.5, 1e-3);
}

TEST_F(GameKitRestingTest, ACycleEndsWithTheRecursionDepthLineAndWaits)
{
    // Slots 0 and 1 rest on each other, so the search for a bottom piece would go round without
    // end. The depth limit breaks it off, and the cursor stays at 0 until the piece asked to sink
    // reports back.
    rest(0, 1, 1.0);
    rest(1, 0, 2.0);
    TestLogCapture log(u"GameKit");
    sob()->gameKitFramework()->requestRehashPass();
    steps(2);
    EXPECT_TRUE(log.has(u"4660 rehashPiece( idx 0 )[slot 0], resting on 1, exceeded recursion depth\n", 3));
    EXPECT_EQ(sob()->rehashCursor(), 0);
    EXPECT_EQ(Count(0, "applySinkToGround 0"), 1) << "the piece that was too deep sinks";
}

TEST_F(GameKitRestingTest, ThePassWaitsOnAPieceWhoseScriptIsNotLoaded)
{
    rest(0, 127, 1.0);
    sob()->setComponentRecord(1, u"vase", u"pieces/vase.zs", 31, Triple(0, 2, 0), 0.0, 255, -1);
    sob()->gameKitFramework()->requestRehashPass();
    sob()->pieceSettled(16, Triple(10, 1.0, 20));
    steps(1);
    // Slot 0 is reported settled once more after the pass has started, so that it doesn't hold the
    // pass and the wait seen below belongs to slot 1.
    sob()->pieceSettled(16, Triple(10, 1.0, 20));
    steps(3);
    // The pass stops at the piece instead of passing over it, so slot 2 has to wait as well.
    EXPECT_EQ(sob()->rehashCursor(), 1) << "waiting for pieces/vase.zs";
    EXPECT_EQ(Count(1, "applySinkToGround 0"), 0);
}

TEST_F(GameKitRestingTest, AFrozenLayoutTakesNoPassRequest)
{
    sob()->setLayoutFrozen(true);
    sob()->gameKitFramework()->requestRehashPass();
    steps(2);
    // The request is dropped, not put off: the cursor still reads 255, no pass.
    EXPECT_EQ(sob()->rehashCursor(), 255);
    EXPECT_EQ(Count(0, "applySinkToGround 0"), 0);
}

TEST_F(GameKitLayoutTest, TheSourceOfTruthPublishesFourCompleteRestingBlocksWhenItStarts)
{
    steps(2);
    for (u32 b = 0; b < 4; ++b) {
        for (GameKitFramework1* kit : {sob(), clone()}) {
            const GameKitServerSecretConfig& block = kit->records().serverSecretConfig[b];
            // Four blocks of 32 give 128 entries, enough for all 111 slots. The count is asserted
            // because the loop below reads every entry, and even a kit without pieces must publish
            // them filled in.
            ASSERT_EQ(block.numPieces, 32u) << b;
            for (u32 e = 0; e < 32; ++e) {
                EXPECT_EQ(block.restingPieceIndex[e], 127u) << b << " " << e;
                EXPECT_EQ(block.rooted[e], 0u) << b << " " << e;
                // 0 to the record's 21 bits over -1024..1024 on the clone.
                EXPECT_NEAR(block.persistentYs[e], 0.0, 1e-3) << b << " " << e;
            }
        }
    }
}

// The furniture check against one armchair node with a piece on it, moved by an offset.
struct SanityCase
{
    const char* what;
    double offset;  // metres along x from the node
    double nodeHeading;
    double pieceHeading;
    // False means that a new piece takes this one's place; the node doesn't stay empty.
    bool stays;
};

class GameKitSanityTest : public GameKitLayoutTest, public ::testing::WithParamInterface<SanityCase>
{
};

TEST_P(GameKitSanityTest, TheFurnitureCheckKeepsPiecesOnTheirNodesAndRefillsEmptyNodes)
{
    const SanityCase& c = GetParam();
    TableLayoutNodes node{{{u"chair.armchair", Triple(1, 0, 1), c.nodeHeading}}};
    useLayout(&node);
    steps(2);
    place(5, u"vase", Triple(6, 0, 6));  // droppable and on no node: it stays
    RecordingPiece* piece = PieceOf(sob(), 0);
    ASSERT_NE(piece, nullptr);
    // The kit stands at (10, 0, 20) and the node at (1, 0, 1) in it. Just the live piece is moved
    // and its record stays as it was, so the check has to look at the piece itself.
    piece->position = Triple(10 + 1 + c.offset, 0, 20 + 1);
    piece->orientation.setHpr(c.pieceHeading, 0.0, 0.0);
    piece->presence = 77;  // marks the piece that was there
    TestLogCapture log(u"GameKit");
    const s64 first = sob()->sanityCheckStep();
    ASSERT_NE(first, 0);
    // The clock is set forward to spare thousands of steps. The next step is first + 9000, still
    // too early, and the one after it, first + 9001, runs the check.
    kits.loop.clock().currentStepNumber = first + 8999;
    steps(1);  // step first + 9000
    EXPECT_TRUE(sob()->sanityCheckPending()) << "not before 9001 steps";
    steps(1);
    EXPECT_FALSE(sob()->sanityCheckPending());
    EXPECT_TRUE(log.has(u"4660 beginning furniture kit sanity check\n", 4));
    ASSERT_NE(PieceOf(sob(), 0), nullptr);
    // Both outcomes leave an armchair in slot 0, so the class can't tell them apart. The mark can,
    // as a new piece doesn't carry it.
    EXPECT_EQ(PieceOf(sob(), 0)->presence == 77, c.stays);
    EXPECT_EQ(ClassOf(sob(), 0), u"armchair") << "the node has its piece either way";
    EXPECT_NE(PieceOf(sob(), 5), nullptr);
    EXPECT_TRUE(sob()->isPieceRooted(0));
    steps(1);
    EXPECT_EQ(log.count(u"4660 beginning furniture kit sanity check\n"), 1) << "once per run";
}

TEST_F(GameKitLayoutTest, TheCheckFillsANodeWithoutAPieceClassWithItsLayoutsDefault)
{
    TableLayoutNodes node{{{u"chair", Triple(2, 0, 1), 0.0}}};
    useLayout(&node);
    steps(2);
    ASSERT_EQ(ClassOf(sob(), 0), u"stool");
    // Emptying the node by hand leaves the check to refill it; the layout has already loaded and
    // won't do so again.
    sob()->pickUpComponent(16);
    ASSERT_EQ(sob()->pieceCount(), 0u);
    kits.loop.clock().currentStepNumber = sob()->sanityCheckStep() + 9001;
    steps(1);
    EXPECT_FALSE(sob()->sanityCheckPending());
    EXPECT_EQ(ClassOf(sob(), 0), u"stool") << "the layout class's default, not an empty record";
    EXPECT_NE(PieceOf(sob(), 0), nullptr);
    EXPECT_NEAR(sob()->pieceRecords().pieces[0].pos.localX, 2.0, 1e-3);
}

TEST_F(GameKitLayoutTest, TheCheckTakesAPieceOfAnotherLayoutClassOffItsNodeAndFillsTheNode)
{
    TableLayoutNodes node{{{u"chair.armchair", Triple(1, 0, 1), 0.0}}};
    useLayout(&node);
    steps(2);
    ASSERT_EQ(ClassOf(sob(), 0), u"armchair");
    sob()->setComponentRecord(0, u"table", u"", 0, Triple(1, 0, 1), 0.0, 255, -1);  // a table on the chair's node
    steps(1);
    RecordingPiece* table = PieceOf(sob(), 0);
    ASSERT_NE(table, nullptr);
    // Place and heading match the node exactly, which leaves the layout class as the sole reason
    // to take the table away.
    table->position = Triple(11, 0, 21);
    table->orientation = FastOri::identity();
    table->presence = 77;  // marks the table's piece
    TestLogCapture log(u"GameKit");
    kits.loop.clock().currentStepNumber = sob()->sanityCheckStep() + 9001;
    steps(1);
    // One line serves both reasons, so it prints the headings even when they agree, as here with a
    // difference of 0.00.
    EXPECT_TRUE(log.has(u"4660 Sanity check found piece (#0, table: table) close to node 0 but heading (0.00 != 0.00 "
                        u"diff: 0.00) or Layout( 'table' != 'chair' )",
                        4));
    EXPECT_TRUE(log.has(u"4660 Sanity Check picking up piece (#0 table: table) from (1.000, 0.000, 1.000) hdg: 0.00 "
                        u"which matches no layout node\n",
                        4));
    // The table's slot, emptied, is the first free one: the node's default piece takes it.
    ASSERT_NE(PieceOf(sob(), 0), nullptr);
    EXPECT_NE(PieceOf(sob(), 0)->presence, 77) << "a new piece";
    EXPECT_EQ(ClassOf(sob(), 0), u"armchair");
    // One piece, not two: the table went before the armchair was made.
    EXPECT_EQ(sob()->pieceCount(), 1u);
    EXPECT_TRUE(sob()->isPieceRooted(0));
    steps(2);
    EXPECT_EQ(ClassOf(clone(), 0), u"armchair");
    EXPECT_EQ(clone()->pieceCount(), 1u);
}

TEST_F(GameKitLayoutTest, TheCheckOfAModelWithMoreThan111UsableNodesChangesNothing)
{
    TableLayoutNodes many;
    for (int i = 0; i < 112; ++i)
        many.nodes.push_back({u"chair", Triple(i * 0.1, 0, 0), 0.0});
    useLayout(&many);
    steps(2);
    ASSERT_EQ(sob()->pieceCount(), 111u);
    // A check that got as far as matching would pick this table up, since it is fixed and on no
    // node. It replaces the piece in slot 0, so the count stays at 111.
    place(0, u"table", Triple(50, 0, 50));  // on no node, not droppable
    steps(1);
    TestLogCapture log(u"GameKit");
    kits.loop.clock().currentStepNumber = sob()->sanityCheckStep() + 9001;
    steps(1);
    EXPECT_TRUE(log.has(u"4660 beginning furniture kit sanity check\n", 4));
    EXPECT_TRUE(log.has(u"4660 Furniture layout model contained too many layout nodes (>111)\n", 2));
    // The line that opens the matching must be absent: with 112 usable nodes the check gives up
    // before it compares or removes a piece.
    EXPECT_EQ(log.count(u"4660 Layout nodes determined, matching existing 111 pieces to 111 nodes\n"), 0);
    EXPECT_EQ(ClassOf(sob(), 0), u"table") << "nothing is taken away";
    EXPECT_EQ(sob()->pieceCount(), 111u);
}

// The limits lie between 0.005 and 0.02 metres and between 1 and 2 degrees. In the last case plain
// subtraction gives 359 degrees, but round the circle the headings are 1 degree apart, so the
// piece stays. The labels become test names, so they must be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(Cases, GameKitSanityTest,
                         ::testing::Values(SanityCase{"near", 0.005, 0.0, 1.0, true},
                                           SanityCase{"tooFar", 0.02, 0.0, 0.0, false},
                                           SanityCase{"turned", 0.0, 0.0, 2.0, false},
                                           SanityCase{"acrossTheSeam", 0.0, 179.5, -179.5, true}),
                         [](const ::testing::TestParamInfo<SanityCase>& info) { return info.param.what; });

}  // namespace
