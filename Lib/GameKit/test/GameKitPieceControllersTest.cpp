// The kit's piece controllers on a source of truth and a clone: a controller's piece state makes a
// controlled piece on the source of truth, the clone binds it when the record arrives, and both
// show the state's class.
#include "GameKitPiecesFixture.h"

#include "FakeOidpropNode.h"
#include "GameKit/GamePieceControllerProxy.h"

namespace {

constexpr u64 kController = 77;

struct PassAdapter final : PixTaskRequestAdapter
{
    PixTaskRequest* adaptTaskRequest(PixTaskRequest* request) override { return request; }
    void deleteMe() override {}
};

// Outlives the kits, whose proxies hold its subtrees until they go.
struct ControllerOidprops
{
    FakeOidpropManager oidprops;
    PassAdapter adapter;
};

class GameKitPieceControllersTest : protected ControllerOidprops, public GameKitPiecesTest
{
protected:
    void SetUp() override
    {
        GameKitPiecesTest::SetUp();
        for (GameKitTestHost* host : {&kits.sob, &kits.clone}) {
            SetOidpropManager(host->env, &oidprops);
            SetAutoCausalityTaskRequestAdapter(host->env, &adapter);
        }
    }
    void TearDown() override
    {
        GameKitPiecesTest::TearDown();
    }
    // The kit's external pieces subtree, as the source of truth asked for it.
    FakeOidpropSubtree& ext()
    {
        EXPECT_FALSE(oidprops.made.empty());
        return oidprops.subtree(oidprops.made.empty() ? 0 : oidprops.made[0].first, u"/n_extpieces");
    }
    FakeOidpropSubtree& states() { return oidprops.subtree(900, u"/n_pieces"); }
    // The slot of the controlled piece of the class; GameKitPieceSlots when none.
    u32 slotOf(GameKitFramework1* kit, const std::u16string& pieceClass)
    {
        for (u32 s = 0; s < GameKitPieceSlots; ++s)
            if (kit->piece(s) && ClassOf(kit, s) == pieceClass)
                return s;
        return GameKitPieceSlots;
    }
};

TEST_F(GameKitPieceControllersTest, ControllerPieceIsMadeOnTheSourceOfTruthAndBoundOnTheClone)
{
    scriptLoaded();
    place(3, u"table", Triple(1, 0, 1), 0.0, kController);
    ext().root.make(u"77")->addSubtree(u"n_valid");
    ext().change(u"77", u"900:/n_pieces");
    steps(2);
    GameKitGamePieceControllerTramp* sobTramp = sob()->pieceControllers().controller(kController);
    GameKitGamePieceControllerTramp* cloneTramp = clone()->pieceControllers().controller(kController);
    ASSERT_NE(sobTramp, nullptr);
    ASSERT_NE(cloneTramp, nullptr);
    EXPECT_EQ(sobTramp->homePieceIndex, 3);
    EXPECT_EQ(cloneTramp->homePieceIndex, 3);

    states().change(u"0", u"Ipawn");
    steps(3);
    const u32 slot = slotOf(sob(), u"/77/0");
    ASSERT_LT(slot, GameKitPieceSlots);
    EXPECT_EQ(sob()->pieceRecords().pieces[slot].piecePoid, kController);
    EXPECT_EQ(slotOf(clone(), u"/77/0"), slot);
    EXPECT_EQ(sobTramp->realPieceIndexes[0], slot);
    EXPECT_EQ(cloneTramp->realPieceIndexes[0], slot);
    EXPECT_EQ(RecordingPiece::Narrow(PieceOf(sob(), slot)->pieceClass()), "pawn");
    EXPECT_EQ(RecordingPiece::Narrow(PieceOf(clone(), slot)->pieceClass()), "pawn");

    // Clearing the state picks the piece up on every copy.
    states().change(u"0", nullptr);
    steps(3);
    EXPECT_EQ(sob()->piece(slot), nullptr);
    EXPECT_EQ(clone()->piece(slot), nullptr);
    EXPECT_EQ(cloneTramp->realPieceIndexes[0], GamePieceControllerNotRequested);
}

TEST_F(GameKitPieceControllersTest, LeftoverControlledPiecesArePickedUpWhenTheSourceOfTruthStarts)
{
    scriptLoaded();
    place(4, u"/77/0", Triple(0, 0, 0), 0.0, kController);
    place(5, u"table", Triple(1, 0, 1), 0.0, kController);
    steps(2);
    ASSERT_NE(clone()->piece(4), nullptr);
    sob()->setRunMode(RunModeFrozen);
    sob()->setRunMode(RunModeOperating);
    steps(2);
    EXPECT_EQ(ClassOf(sob(), 4), u"");
    EXPECT_EQ(clone()->piece(4), nullptr);
    EXPECT_NE(clone()->piece(5), nullptr);
}

}  // namespace
