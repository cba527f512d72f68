// Piece slots on a source of truth and its clone: records written on the one make, place and
// configure pieces on the other; pick-ups, lookups over the slots, refused ids, and the kit's
// bookkeeping of indexes, links and node pieces.
#include "GameKitPiecesFixture.h"

#include <algorithm>
#include <cmath>

namespace {

// Matches one whole recorded call, argument included, so "setPoid 0" is not found in "setPoid 31".
// Neither the order of the calls nor how often one was made is checked.
bool Has(const std::vector<std::string>& calls, const std::string& call)
{
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

TEST_F(GameKitPiecesTest, ARecordWrittenOnTheSobCreatesPlacesAndConfiguresThePieceOnTheClone)
{
    scriptLoaded();
    FastOri kitOri = FastOri::identity();
    kitOri.setHpr(90.0, 0.0, 0.0);
    sob()->setKitOrientation(kitOri);
    clone()->setKitOrientation(kitOri);
    place(5, u"armchair", Triple(1.0, 0.5, 2.0), 30.0, 0, u"");
    place(6, u"vase", Triple(-1.0, 0.0, 0.0), 0.0, 31, u"pieces/vase.zs");
    // The records are written on the source of truth only. These steps carry them to the clone,
    // which makes its own pieces from them.
    steps(2);

    RecordingPiece* chair = PieceOf(clone(), 5);
    ASSERT_NE(chair, nullptr);
    EXPECT_EQ(clone()->pieceCount(), 2u);
    // An empty script gives the piece the kit script's name.
    EXPECT_TRUE(Has(chair->calls, "setScriptName furniture_kit.zs"));
    EXPECT_TRUE(Has(chair->calls, "setPieceClass armchair"));
    EXPECT_TRUE(Has(chair->calls, "setPoid 0"));
    EXPECT_TRUE(Has(chair->calls, "notifyScriptLoaded")) << "the kit script has loaded";
    // World pose: the kit's orientation applied to the local position, plus the kit's position.
    Triple expected(0, 0, 0);
    FastOri::apply(Triple(1.0, 0.5, 2.0), kitOri, &expected);
    ASSERT_TRUE(chair->hasPose);
    EXPECT_NEAR(chair->position.x(), 10.0 + expected.x(), 1e-3);
    // A turn in heading alone leaves height as it is and the kit stands at y 0, so the local 0.5
    // is also the world height.
    EXPECT_NEAR(chair->position.y(), 0.5, 1e-3);
    EXPECT_NEAR(chair->position.z(), 20.0 + expected.z(), 1e-3);
    // Back to the kit's frame: the heading comes back.
    Triple local(0, 0, 0);
    double heading = 0.0;
    // The inverse of the placing: the kit's position and its 90 degree turn are taken off again,
    // leaving the local (1, 2) in x and z and the heading of 30.
    clone()->worldToKit(chair->position, chair->orientation, &local, &heading);
    EXPECT_NEAR(local.x(), 1.0, 1e-3);
    EXPECT_NEAR(local.z(), 2.0, 1e-3);
    EXPECT_NEAR(heading, 30.0, 1.0);

    RecordingPiece* vase = PieceOf(clone(), 6);
    ASSERT_NE(vase, nullptr);
    EXPECT_TRUE(Has(vase->calls, "setScriptName pieces/vase.zs"));
    EXPECT_TRUE(Has(vase->calls, "setPoid 31"));
    EXPECT_FALSE(Has(vase->calls, "notifyScriptLoaded")) << "its owned item's script has not loaded";

    // An empty class removes it.
    sob()->pickUpComponent(21);
    // Component numbers run 16 ahead of slots, so 21 names slot 5, the armchair. The vase in slot
    // 6 stays, which leaves a count of one.
    steps(2);
    EXPECT_EQ(PieceOf(clone(), 5), nullptr);
    EXPECT_EQ(PieceOf(sob(), 5), nullptr);
    EXPECT_EQ(clone()->pieceCount(), 1u);
}

TEST_F(GameKitPiecesTest, RecordsCarryRoundedCoordinatesAndQuantisedHeadings)
{
    scriptLoaded();
    place(0, u"armchair", Triple(1.23456789, -3.0000001, 1023.9999), 12.345);
    const GamePieceStandardConfig& r = sob()->pieceRecords().pieces[0];
    // 21 bits over -1024..1024 and 9 bits over -180..331, as the records carry them.
    const double step = 2048.0 / 2097151.0;
    // Each stored coordinate must be a whole number of steps above -1024. A step is about 0.00098,
    // so 1.23456789 cannot be kept exactly and is compared within one step further down.
    for (double v : {r.pos.localX, r.pos.localY, r.pos.localZ}) {
        const double k = (v + 1024.0) / step;
        EXPECT_NEAR(k, std::round(k), 1e-6) << v;
    }
    EXPECT_NEAR(r.pos.localX, 1.23456789, step);
    // Nine bits give 512 values, and from -180 to 331 that is a spacing of exactly one degree, so
    // 12.345 loses its fraction but stays within 1.0.
    EXPECT_NEAR(r.heading, 12.345, 1.0);
    EXPECT_NEAR(r.heading + 180.0, std::round(r.heading + 180.0), 1e-9) << "whole degrees";
    // 255 marks a record with no parent and no node. The node passed as -1 is therefore not stored
    // by the plain "+ 1" used for real nodes.
    EXPECT_EQ(r.parentComponent, 255u);
    EXPECT_EQ(r.nodeIndex, 255u);
    sob()->setComponentRecord(1, u"vase", u"", 0, Triple(0, 0, 0), 0.0, 16, 0);
    EXPECT_EQ(sob()->pieceRecords().pieces[1].nodeIndex, 1u) << "node index + 1";
}

TEST_F(GameKitPiecesTest, PickingUpAPieceOthersRestOnPicksThemUpAndClearsTheirRestingEntries)
{
    scriptLoaded();
    place(0, u"table", Triple(0, 0, 0));
    place(1, u"vase", Triple(0, 1, 0));
    sob()->setComponentRecord(2, u"vase", u"", 0, Triple(0.2, 1, 0), 0.0, 16, 0);  // on node 0 of the table
    GameKitServerSecretConfig& block = sob()->records().serverSecretConfig[0];
    // Indexed by the resting piece's slot and holding the slot it rests on: the vase in slot 1
    // rests on the table in slot 0. 127 stands for resting on nothing.
    block.restingPieceIndex[1] = 0;
    block.rooted[1] = 1;
    steps(2);
    ASSERT_NE(PieceOf(clone(), 2), nullptr);

    // Component 16 is slot 0, the table. Slot 2 names it as parent and goes too, while slot 1 is
    // tied to it only through the resting entry.
    sob()->pickUpComponent(16);
    EXPECT_EQ(block.restingPieceIndex[1], 127u);
    EXPECT_EQ(block.rooted[1], 0u);
    EXPECT_EQ(PieceOf(sob(), 2), nullptr) << "the node piece went with its parent";
    EXPECT_NE(PieceOf(sob(), 1), nullptr) << "a piece resting on it stays, with its entry cleared";
    steps(2);
    EXPECT_EQ(PieceOf(clone(), 0), nullptr);
    EXPECT_EQ(PieceOf(clone(), 2), nullptr);
    // The secret block is replicated as well, so the cleared entry has to reach the clone along
    // with the removed pieces.
    EXPECT_EQ(clone()->records().serverSecretConfig[0].restingPieceIndex[1], 127u);
}

TEST_F(GameKitPiecesTest, LookupsOverTheSlots)
{
    scriptLoaded();
    place(0, u"armchair", Triple(0, 0, 0));
    place(1, u"vase", Triple(3, 0, 0));
    sob()->setComponentRecord(2, u"vase", u"", 0, Triple(9, 0, 0), 0.0, 16, 2);
    EXPECT_EQ(sob()->firstFreeSlot(), 3u);
    // Only this piece is given a presence, which is why the failed lookup below reports 1 tested
    // although three slots are filled.
    PieceOf(sob(), 1)->presence = 9;

    TestLogCapture log(u"GameKit");
    EXPECT_EQ(sob()->findPieceByPresenceId(9), 1u);
    EXPECT_EQ(sob()->findPieceByPresenceId(10), 255u);
    EXPECT_TRUE(log.has(u"4660 findPieceByPresenceId( 10 ) found no matching piece out of 1 tested. Probably this "
                        u"gamekit has a colliding model and we hit that instead",
                        3));

    const Triple nearChair(10.5, 0, 20);  // the kit stands at (10, 0, 20)
    // The armchair stands at the kit's position, 0.5 away from the point: inside a maximum of 5.0,
    // outside one of 0.4. A miss here returns 111, one past the last slot, not the 255 of the
    // presence lookup.
    EXPECT_EQ(sob()->findNearestPiece(nearChair, 5.0, nullptr, 255, 255), 0u);
    EXPECT_EQ(sob()->findNearestPiece(nearChair, 0.4, nullptr, 255, 255), 111u)
        << "every piece farther than the maximum, although below the starting best";
    // The class filter skips the nearer armchair. The vase in slot 1 is at x 13, 2.5 away; the one
    // in slot 2 is at x 19, 8.5 away and beyond the maximum.
    EXPECT_EQ(sob()->findNearestPiece(nearChair, 5.0, u"vase", 255, 255), 1u);
    // The node is given as stored, so 3 matches the record written with node 2. Counted as
    // distance 0, slot 2 beats slot 1 at 2.5.
    EXPECT_EQ(sob()->findNearestPiece(nearChair, 5.0, u"vase", 16, 3), 2u) << "the node's piece counts as distance 0";

    bool counted = false;
    EXPECT_EQ(sob()->countPiecesOfLayoutClass(u"vase", 2, &counted), 2u);
    EXPECT_TRUE(counted);
    // Component 18 is slot 2, whose parent is slot 0. The answer is read from the parent's current
    // record: 0 now, 55 once that record is rewritten.
    EXPECT_EQ(sob()->parentPoidOfComponent(18), 0u);
    sob()->setComponentRecord(0, u"armchair", u"pieces/armchair.zs", 55, Triple(0, 0, 0), 0.0, 255, -1);
    EXPECT_EQ(sob()->parentPoidOfComponent(18), 55u);
    EXPECT_EQ(std::u16string(sob()->parentScriptOfComponent(18).chars()), u"pieces/armchair.zs");
    // The parent is still component 16 and still has poid 55; losing the node alone turns the
    // answer to 0.
    sob()->setComponentRecord(2, u"vase", u"", 0, Triple(9, 0, 0), 0.0, 16, -1);
    EXPECT_EQ(sob()->parentPoidOfComponent(18), 0u) << "no node: no parent's poid";
}

TEST_F(GameKitPiecesTest, IdsOutsideThePieceRangeAreRefusedWithALog)
{
    scriptLoaded();
    TestLogCapture log(u"GameKit");
    // Slots run from 0 to 110, so 111 is the first one refused. The calls taking component numbers
    // accept 16 to 126, which makes 15 and 127 the nearest refused values on either side.
    sob()->setComponentRecord(111, u"vase", u"", 0, Triple(0, 0, 0), 0.0, 255, -1);
    sob()->pickUpComponent(127);
    sob()->pickUpComponent(15);
    sob()->gameKitFramework()->scheduleDeletePiece(15);
    sob()->gameKitFramework()->addPieceAtPose(u"vase", u"", 0, Triple(0, 0, 0), FastOri::identity(), 111, 0);
    sob()->gameKitFramework()->movePieceToPose(200, 0, Triple(0, 0, 0), FastOri::identity());
    EXPECT_EQ(sob()->pieceCount(), 0u);
    for (const char16_t* line :
         {u"4660 setComponentRecord: slot 111 out of range\n", u"4660 pickUpComponent: block 127 out of range\n",
          u"4660 pickUpComponent: block 15 out of range\n", u"4660 scheduleDeletePiece: block 15 out of range\n",
          u"4660 addPieceAtPose: slot 111 out of range\n", u"4660 movePieceToPose: slot 200 out of range\n"})
        EXPECT_TRUE(log.has(line, 3)) << Narrow(line);
}

TEST_F(GameKitPiecesTest, NodePiecesAreMadeOncePerNodeAndMovedInPlace)
{
    scriptLoaded();
    place(0, u"table", Triple(0, 0, 0));
    // Set before the node piece is made, because the new piece takes over its parent's deployer.
    PieceOf(sob(), 0)->deployer = 808;
    PixGameKitFramework* face = sob()->gameKitFramework();
    face->addPieceAtPose(u"vase", u"pieces/vase.zs", 31, Triple(11, 1, 20), FastOri::identity(), 0, 2);
    // Node 2 of slot 0 is already occupied, so this adds nothing and moves nothing: the count
    // stays at 2 and local x at 1.0, not 2.0.
    face->addPieceAtPose(u"vase", u"pieces/vase.zs", 31, Triple(12, 1, 20), FastOri::identity(), 0, 2);
    EXPECT_EQ(sob()->pieceCount(), 2u);
    const GamePieceStandardConfig& r = sob()->pieceRecords().pieces[1];
    EXPECT_EQ(r.parentComponent, 16u);
    EXPECT_EQ(r.nodeIndex, 3u);
    // Poses arrive in world coordinates and are stored in the kit's frame: 11 less the kit's 10
    // gives 1.
    EXPECT_NEAR(r.pos.localX, 1.0, 1e-3);
    EXPECT_EQ(PieceOf(sob(), 1)->deployer, 808u) << "the parent's deployer places it";
    EXPECT_TRUE(sob()->isPieceRooted(1));
    EXPECT_NEAR(sob()->records().serverSecretConfig[0].persistentYs[1], 1.0, 1e-3);

    // Finds the piece by parent slot and node and rewrites its record in the same slot, so the
    // reference r sees the change. World x 13 becomes local 3, while poid and script, which are
    // not passed, are kept.
    face->movePieceToPose(0, 2, Triple(13, 2, 20), FastOri::identity());
    EXPECT_NEAR(r.pos.localX, 3.0, 1e-3);
    EXPECT_NEAR(r.pos.localY, 2.0, 1e-3);
    EXPECT_EQ(r.piecePoid, 31u);
    EXPECT_EQ(std::u16string(r.pieceScriptId.chars()), u"pieces/vase.zs");

    // On a clone neither does anything.
    clone()->gameKitFramework()->addPieceAtPose(u"vase", u"", 0, Triple(0, 0, 0), FastOri::identity(), 0, 4);
    // No step has run since the table was placed, so the clone has no pieces yet and an added one
    // would show in the count.
    EXPECT_EQ(clone()->pieceCount(), 0u);
}

TEST_F(GameKitPiecesTest, NodePieceWithNoFreeSlotIsRefusedWithALog)
{
    scriptLoaded();
    // Fills slots 0 to 110 with parentless pieces. Node 1 of slot 0 is thus empty, and the lack of
    // a slot is the only ground for refusal.
    for (u32 s = 0; s < 111; ++s)
        place(s, u"vase", Triple(0, 0, 0));
    TestLogCapture log(u"GameKit");
    sob()->gameKitFramework()->addPieceAtPose(u"vase", u"", 0, Triple(0, 0, 0), FastOri::identity(), 0, 1);
    EXPECT_EQ(sob()->pieceCount(), 111u);
    EXPECT_TRUE(log.has(u"4660 addPieceAtPose( vase ): no free slot for the piece on node 1 of slot 0\n", 2));
}

TEST_F(GameKitPiecesTest, PieceIndexesFallBackWhenTheLastOnesReturn)
{
    PixGameKitFramework* face = sob()->gameKitFramework();
    EXPECT_EQ(face->allocatePieceIndex(), 156);
    EXPECT_EQ(face->allocatePieceIndex(), 157);
    EXPECT_EQ(face->allocatePieceIndex(), 158);
    // 158 was handed out after it, so 157 only waits in the free list until 158 comes back too.
    face->releasePieceIndex(157);
    face->releasePieceIndex(158);
    // 158 was the last handed out: the next index falls back to 158 and on to 157, which was free;
    // 156 is not free, so it stays at 157 and the free list is empty.
    EXPECT_EQ(face->allocatePieceIndex(), 157);
    EXPECT_EQ(face->allocatePieceIndex(), 158);
    face->releasePieceIndex(156);
    EXPECT_EQ(face->allocatePieceIndex(), 156) << "not the last one: it waits in the free list";
    // With 156 taken from the free list again, counting goes on after 158.
    EXPECT_EQ(face->allocatePieceIndex(), 159);
}

TEST_F(GameKitPiecesTest, PendingLinksAreAddedOnceAndDroppedAtZero)
{
    PixGameKitFramework* face = sob()->gameKitFramework();
    face->addPendingLink(3, 900);
    // Raises the count of the pair (3, 900) to two without reporting a second added link, so it
    // takes two releases before the drop is reported.
    face->addPendingLink(3, 900);
    face->addPendingLink(4, 901);
    EXPECT_EQ(kits.sob.addedLinks, (std::vector<std::pair<u32, u64>>{{3, 900}, {4, 901}}));
    face->releasePendingLink(3, 900);
    EXPECT_TRUE(kits.sob.droppedLinks.empty());
    face->releasePendingLink(3, 900);
    EXPECT_EQ(kits.sob.droppedLinks, (std::vector<std::pair<u32, u64>>{{3, 900}}));
    TestLogCapture log(u"GameKit");
    // The pair is already gone, so this release is logged and reports no second drop. The link (4,
    // 901) is untouched and remains the one pending.
    face->releasePendingLink(3, 900);
    EXPECT_TRUE(log.has(u"tag=e1ddb87f removed links past ref count of 0 for doid 900", 2));
    EXPECT_EQ(kits.sob.droppedLinks.size(), 1u);
    EXPECT_EQ(sob()->pendingLinkCount(), 1u);
}

}  // namespace
