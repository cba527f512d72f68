// The piece controllers of other objects: the manager over the kit's "n_extpieces" subtree and
// the proxies over each controller's piece states, on a source-of-truth kit and on a clone.
#include "GamePieceControllerRig.h"

#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace GamePieceRig;

// A class is read as a slash, a nonzero decimal poid, a slash and an index. Digits decide where
// the index ends, so "/77/3x" still gives 3. The poid may be the largest 64-bit value,
// 18446744073709551615, while one more is refused instead of wrapping round to 0. Index 20 is
// accepted here too: the range of the indexes is the manager's check, not the parser's.
TEST(GamePieceControllerClass, ReadsOnlyControlledPieceClasses)
{
    struct Case
    {
        const WChar* text;
        bool controlled;
        // The poid and index are compared for accepted texts alone; the zeros in the refused rows
        // are fillers.
        u64 poid;
        u32 index;
    } cases[] = {
        {u"/77/3", true, 77, 3},
        {u"/18446744073709551615/19", true, 18446744073709551615ull, 19},
        {u"/77/20", true, 77, 20},
        {u"/77/3x", true, 77, 3},
        {u"/0/3", false, 0, 0},
        {u"77/3", false, 0, 0},
        {u"/77", false, 0, 0},
        {u"/77/", false, 0, 0},
        {u"/x/3", false, 0, 0},
        {u"/18446744073709551616/1", false, 0, 0},
        {u"table", false, 0, 0},
        {u"", false, 0, 0},
    };
    for (const Case& c : cases) {
        u64 poid = 0;
        u32 index = 0;
        // The message shows just the first character of the text. For the empty text that is the
        // terminator, which still lies within the literal.
        EXPECT_EQ(GamePieceControllerParseClass(c.text, &poid, &index), c.controlled) << std::string(c.text, c.text + 1);
        if (c.controlled) {
            EXPECT_EQ(poid, c.poid);
            EXPECT_EQ(index, c.index);
        }
    }
}

// A controller needs its n_valid node before the manager makes a proxy for it. The test drives
// both directions, the node's arrival and its removal, through the callbacks of the subtree's
// user.
TEST(GamePieceControllerMan, ValidNodeAddedLaterCreatesTheControllerAndRemovingItDestroysIt)
{
    // True makes the rig's kit the source of truth, false a clone.
    ControllerRig rig(true);
    // The last argument leaves out n_valid, so the controller's node and locator are there at the
    // start but not yet complete.
    rig.announce(kController, kLocator, false);
    rig.man->startOperating();
    ASSERT_TRUE(rig.man->subscribed());
    EXPECT_EQ(rig.oidprops.made.size(), 1u);
    EXPECT_EQ(rig.oidprops.made[0], (std::pair<u64, std::u16string>{kKit, u"/n_extpieces"}));
    // The source of truth makes the subtree readable by all, writable by its owner.
    EXPECT_EQ(rig.ext().flags(), 9u);
    EXPECT_EQ(rig.man->controllerCount(), 0u);

    // The tree is edited first and the callback called by hand afterwards, so that the manager
    // finds the node in place when it looks the controller up again.
    rig.ext().root.find(u"77")->addSubtree(u"n_valid");
    rig.ext().users[0]->onChildSubtreeAdded(&rig.ext(), Id(u"77/n_valid"));
    ASSERT_EQ(rig.man->controllerCount(), 1u);
    ASSERT_NE(rig.proxy(), nullptr);
    EXPECT_TRUE(rig.proxy()->subscribed());
    // The locator stored at the controller's node has become the subtree from which the proxy
    // reads its piece states.
    EXPECT_EQ(rig.tramp()->piecesSubtree, Id(kLocator.c_str()));

    // The same order holds for the removal: the node is gone from the tree before the manager
    // hears of it.
    rig.ext().root.find(u"77")->children.erase(u"n_valid");
    rig.ext().users[0]->onChildSubtreeRemoved(&rig.ext(), Id(u"77/n_valid"));
    EXPECT_EQ(rig.man->controllerCount(), 0u);
    EXPECT_EQ(rig.man->proxiesDestroyed(), 1u);
    // Every request went through the causality adapter.
    EXPECT_GE(rig.adapter.adapted, 3);
}

// Three nodes that have n_valid and still make no controller: a name that is no number, the number
// 0, and a good number whose value cannot be read as a locator. They stand in the tree before the
// start, so the manager has to judge nodes it finds as well as nodes added later.
TEST(GamePieceControllerMan, NamesThatAreNoControllerAreIgnored)
{
    TestLogCapture log(u"GameKit");
    ControllerRig rig(true);
    rig.ext().root.add(u"abc", kLocator.c_str())->addSubtree(u"n_valid");
    rig.ext().root.add(u"0", kLocator.c_str())->addSubtree(u"n_valid");
    rig.ext().root.add(u"5", u"not a locator")->addSubtree(u"n_valid");
    rig.man->startOperating();
    EXPECT_EQ(rig.man->controllerCount(), 0u);
    EXPECT_TRUE(log.has(u"GameKit[4660]::GamePieceControllerMan::controllerNodeCompleteAndCurrent: invalid game piece "
                        u"controller id 'abc', not complete",
                        3));
    EXPECT_TRUE(log.has(u"GameKit[4660]::GamePieceControllerMan::reevaluateController: nodeName = '0', name does not "
                        u"designate a valid game piece controller, not evaluating",
                        3));
}

// A change of the controller's node is compared with the locator in use. An equal one must not
// disturb the pieces on the table, a different one restarts the proxy in place, so that pointers
// to the proxy stay good.
TEST(GamePieceControllerMan, NewLocatorRebootsTheSameProxyAndTheSameOneDoesNothing)
{
    ControllerRig rig(true);
    rig.withController();
    rig.states().change(u"0", u"Ia");
    GamePieceControllerProxy* proxy = rig.proxy();
    ASSERT_NE(proxy, nullptr);
    ASSERT_EQ(rig.kit.added.size(), 1u);
    // The kit's slot of the controlled piece is kept to recognise that piece when the reboot picks
    // it up.
    const u32 slot = rig.kit.added[0];
    // The count of requests before the change shows whether the proxy asked for a subtree again.
    const int starts = rig.oidprops.starts;

    // The same locator again: no new request, and the piece stays in its slot.
    rig.ext().change(u"77", kLocator.c_str());
    EXPECT_EQ(rig.proxy(), proxy);
    EXPECT_EQ(rig.oidprops.starts, starts);
    EXPECT_TRUE(rig.kit.pickedUp.empty());

    // Another locator: the proxy's address and the count of destroyed proxies show that it was
    // rebooted and not replaced.
    rig.ext().change(u"77", u"901:/n_other");
    EXPECT_EQ(rig.proxy(), proxy);
    EXPECT_EQ(rig.man->proxiesDestroyed(), 0u);
    EXPECT_EQ(rig.tramp()->piecesSubtree, Id(u"901:/n_other"));
    // The reboot released the old subtree's piece; the proxy follows the new subtree.
    EXPECT_EQ(rig.kit.pickedUp, std::vector<u32>{slot});
    // The user must be gone from the old subtree, or later changes there would still reach the
    // proxy.
    EXPECT_EQ(rig.states().users.size(), 0u);
    EXPECT_EQ(rig.states(901, u"/n_other").users.size(), 1u);
    // The home piece belongs to the controller and not to the subtree, so it is still bound after
    // the reboot.
    EXPECT_EQ(rig.proxy()->homePiece(), rig.home);
}

// Follows one piece from its state node to the kit and back: the state makes a request, the source
// of truth adds a piece of class "/77/0" for it, and clearing the state releases that piece.
TEST(GamePieceControllerMan, SourceOfTruthCreatesTheRequestedPieceWithTheHomePiecesScript)
{
    ControllerRig rig(true);
    rig.withController();
    rig.states().change(u"0", u"Ipawn|Dgold");
    // The home piece sits in slot 0, so the new piece goes into slot 1.
    ASSERT_EQ(rig.kit.added, std::vector<u32>{1});
    const SlotKit::Slot& s = rig.kit.slots[1];
    EXPECT_EQ(Str(s.pieceClass), u"/77/0");
    EXPECT_EQ(s.poid, kController);
    EXPECT_EQ(Str(s.script), u"table.lua");
    // Two numberings meet here: the controller's piece 0 is the kit's slot 1. The tramp maps the
    // piece index to the slot, and pieceController goes the other way, from slot 1 back to poid 77
    // and index 0.
    EXPECT_EQ(rig.tramp()->realPieceIndexes[0], 1);
    EXPECT_EQ(rig.tramp()->homePieceIndex, 0);
    u64 poid = 0;
    u32 index = 0;
    ASSERT_TRUE(rig.man->pieceController(1, &poid, &index));
    EXPECT_EQ(poid, kController);
    EXPECT_EQ(index, 0u);
    // The piece shows its state: the class, the dynamic surface, at the home piece's placement.
    ControlledPiece* piece = rig.kit.piece(1);
    EXPECT_EQ(Str(piece->shown), u"pawn");
    EXPECT_EQ(piece->ownerPoid, kController);
    EXPECT_EQ(Str(piece->dynamicSurface), u"gold");
    EXPECT_GE(piece->reloads, 1);

    // A cleared state node releases the piece: the source of truth picks it up.
    rig.states().change(u"0", nullptr);
    EXPECT_EQ(rig.kit.pickedUp, std::vector<u32>{1});
    EXPECT_EQ(rig.tramp()->realPieceIndexes[0], GamePieceControllerNotRequested);
    EXPECT_FALSE(rig.man->pieceController(1, &poid, &index));
}

// A clone adds no pieces itself. It marks the index as requested and waits until a piece whose
// class names the same controller and index turns up in its kit.
TEST(GamePieceControllerMan, CloneBindsARequestWhenTheSourceOfTruthsPieceArrives)
{
    ControllerRig rig(false);
    rig.withController();
    EXPECT_TRUE(rig.oidprops.made.empty());  // a clone only reads
    rig.states().change(u"3", u"Ipawn");
    EXPECT_TRUE(rig.kit.added.empty());
    // Requested is a state of its own between not requested and a slot number; the arriving piece
    // is matched against it.
    EXPECT_EQ(rig.tramp()->realPieceIndexes[3], GamePieceControllerRequested);

    // Slot 5 has nothing to do with index 3: the match comes from the class "/77/3", and the slot
    // is then entered under index 3.
    ControlledPiece* piece = rig.kit.put(5, u"/77/3", kController);
    EXPECT_EQ(rig.tramp()->realPieceIndexes[3], 5);
    EXPECT_EQ(rig.proxy()->pieceTramp(3).piece, piece);
    EXPECT_EQ(Str(piece->shown), u"pawn");
    // The new piece took the home piece's script.
    EXPECT_EQ(Str(rig.kit.slots[5].script), u"table.lua");
    // A piece of another index nobody asked for stays unbound.
    rig.kit.put(6, u"/77/4", kController);
    u64 poid = 0;
    u32 index = 0;
    EXPECT_FALSE(rig.man->pieceController(6, &poid, &index));
}

// A slot's configuration can be there before its piece. The class alone must not bind the request,
// since there would be no piece to show the state on.
TEST(GamePieceControllerMan, CloneRequestOfAConfiguredSlotWaitsForItsPiece)
{
    ControllerRig rig(false);
    rig.kit.configure(7, u"/77/2", kController);
    rig.withController();
    rig.states().change(u"2", u"Ipawn");
    // Slot 7 already has the class "/77/2" but holds no piece, so index 2 stays requested until
    // the piece is put there.
    EXPECT_EQ(rig.tramp()->realPieceIndexes[2], GamePieceControllerRequested);
    rig.kit.put(7, u"/77/2", kController);
    EXPECT_EQ(rig.tramp()->realPieceIndexes[2], 7);
    // Releasing a request that never had a piece only clears it.
    rig.states().change(u"4", u"Ipawn");
    EXPECT_EQ(rig.tramp()->realPieceIndexes[4], GamePieceControllerRequested);
    rig.states().change(u"4", nullptr);
    EXPECT_EQ(rig.tramp()->realPieceIndexes[4], GamePieceControllerNotRequested);
    EXPECT_TRUE(rig.kit.pickedUp.empty());
}

// When a slot changes to another class, its piece no longer belongs to the controller, but the
// state that asked for a piece is still there. The index therefore falls back to requested and not
// to not requested.
TEST(GamePieceControllerMan, ReclassedPieceIsUnboundAndItsRequestStands)
{
    ControllerRig rig(false);
    rig.withController();
    rig.states().change(u"1", u"Ipawn");
    rig.kit.put(4, u"/77/1", kController);
    ASSERT_EQ(rig.tramp()->realPieceIndexes[1], 4);
    // The slot now names piece 1 of controller 78. The manager is told by the call on the next
    // line, which looks at the class anew.
    rig.kit.configure(4, u"/78/1", 78);
    rig.man->onPieceConfigChanged(4, 78);
    EXPECT_EQ(rig.tramp()->realPieceIndexes[1], GamePieceControllerRequested);
    u64 poid = 0;
    u32 index = 0;
    EXPECT_FALSE(rig.man->pieceController(4, &poid, &index));
    EXPECT_EQ(rig.proxy()->pieceTramp(1).piece, nullptr);
    // The tramp's entry stays active without a piece, as it does for a request that has not been
    // met yet.
    EXPECT_TRUE(rig.proxy()->pieceTramp(1).active);
}

// Pieces with a controlled class may be in the kit although no controller is announced for them.
// The source of truth clears them at the start; a clone leaves them, since picking up is not its
// task.
TEST(GamePieceControllerMan, LeftoverPiecesArePickedUpWhenTheSourceOfTruthStarts)
{
    for (bool sob : {true, false}) {
        ControllerRig rig(sob);
        rig.kit.put(2, u"/55/0", 55);
        // An ordinary class is no controlled piece, so the chair stays even though its poid is
        // that of a leftover beside it.
        rig.kit.put(3, u"chair", 55);
        rig.kit.put(9, u"/56/19", 56);
        rig.man->startOperating();
        // Slots 2 and 9 hold "/55/0" and "/56/19", the lowest and the highest index a controller
        // can have.
        const std::vector<u32> expected = sob ? std::vector<u32>{2, 9} : std::vector<u32>{};
        EXPECT_EQ(rig.kit.pickedUp, expected) << sob;
    }
}

// Each pick-up changes the kit's slots and calls back into the manager in the middle of its own
// clean-up. A piece must neither be missed nor be picked up a second time on the way.
TEST(GamePieceControllerMan, EndingWithTwoControllersPicksUpEachOnesPiecesOnce)
{
    // The kit takes a picked-up piece away at once and tells the manager, while the manager is
    // still ending its controllers one by one.
    ControllerRig rig(true);
    // Controllers 77 and 78 get their home pieces in slots 0 and 1 and a subtree each, so their
    // requested pieces land in slots 2 and 3.
    for (u32 c = 0; c < 2; ++c) {
        rig.kit.put(c, u"table", kController + c, Id(u"table.lua"))->hasPose = true;
        rig.announce(kController + c, c == 0 ? kLocator : u"901:/n_pieces", true);
    }
    rig.man->startOperating();
    rig.states().change(u"0", u"Ipawn");
    rig.states(901).change(u"0", u"Iknight");
    ASSERT_EQ(rig.kit.added, (std::vector<u32>{2, 3}));
    // Destroying the manager ends its controllers, and this is what releases the pieces.
    rig.man.reset();
    std::vector<u32> pickedUp = rig.kit.pickedUp;
    // The order in which the controllers end is left open. Sorting removes it from the comparison,
    // while a piece picked up twice would still show as an extra entry.
    std::sort(pickedUp.begin(), pickedUp.end());
    EXPECT_EQ(pickedUp, (std::vector<u32>{2, 3}));
    EXPECT_NE(rig.kit.piece(0), nullptr) << "home pieces stay";
    EXPECT_NE(rig.kit.piece(1), nullptr);
    // The manager is gone, so the kit's pointer to it is cleared before the rig is torn down.
    rig.kit.man = nullptr;
}

// A failed request leaves the manager unsubscribed but running, and a later step asks again
// without a new start.
TEST(GamePieceControllerMan, FailedSubtreeRequestIsAskedAgainOnTheNextStep)
{
    TestLogCapture log(u"GameKit");
    ControllerRig rig(true);
    rig.oidprops.failing.insert(u"/n_extpieces");
    rig.man->startOperating();
    EXPECT_FALSE(rig.man->subscribed());
    EXPECT_TRUE(log.has(u"GameKit[4660]::GamePieceControllerMan::onRequestError: could not get game piece controller "
                        u"subtree! Error code: 1, message: subtree not found\n",
                        3));
    // From here the fake answers the request, so the step that follows can subscribe.
    rig.oidprops.failing.clear();
    rig.man->stepControllers();
    EXPECT_TRUE(rig.man->subscribed());
}

// The subtree requests need the causality adapter from the environment. Without it the manager
// stops before the first request, which the count of 0 starts shows.
TEST(GamePieceControllerMan, NoCausalityAdapterAbortsTheHookUp)
{
    TestLogCapture log(u"GameKit");
    ControllerRig rig(true);
    SetAutoCausalityTaskRequestAdapter(rig.env, nullptr);
    rig.man->startOperating();
    EXPECT_EQ(rig.oidprops.starts, 0);
    EXPECT_TRUE(log.has(u"GameKit[4660]::GamePieceControllerMan::hookUpOidprops: missing causality adapter, aborting", 3));
}

// A class naming piece 20 or more of a controller is ignored: the tramp keeps 20 entries.
TEST(GamePieceControllerMan, ControlledPieceIndexOfTwentyIsIgnored)
{
    TestLogCapture log(u"GameKit");
    ControllerRig rig(false);
    rig.withController();
    // 20 is the first index out of range and 255 a far one. Both parse as controlled classes, so
    // the manager has to refuse them before it uses the index on the tramp's entries 0 to 19.
    rig.kit.put(8, u"/77/20", kController);
    rig.kit.put(9, u"/77/255", kController);
    u64 poid = 0;
    u32 index = 0;
    EXPECT_FALSE(rig.man->pieceController(8, &poid, &index));
    EXPECT_FALSE(rig.man->pieceController(9, &poid, &index));
    EXPECT_TRUE(log.has(u"GameKit[4660]::GamePieceControllerMan::onPieceCreated: controlled piece index 20 of poid 77 is "
                        u"past the 20 pieces of a controller, ignored",
                        3));
    // Nor does a request of piece 0 take the slot of an index out of range, or a reclass to one bind.
    rig.states().change(u"0", u"Ipawn");
    EXPECT_EQ(rig.tramp()->realPieceIndexes[0], GamePieceControllerRequested);
    rig.kit.put(10, u"/77/0", kController);
    ASSERT_EQ(rig.tramp()->realPieceIndexes[0], 10);
    // Slot 10 goes from piece 0 to piece 20 of the same controller. The old binding ends, index 0
    // is requested again, and no new binding is made.
    rig.kit.configure(10, u"/77/20", kController);
    rig.man->onPieceConfigChanged(10, kController);
    EXPECT_EQ(rig.tramp()->realPieceIndexes[0], GamePieceControllerRequested);
}

// A full kit leaves the request standing; it is made once a slot is free.
TEST(GamePieceControllerMan, RequestOnAFullKitIsRetriedOnLaterSteps)
{
    TestLogCapture log(u"GameKit");
    ControllerRig rig(true);
    rig.withController();
    // The home piece holds slot 0 and the chairs take the rest, which leaves no slot for the
    // request.
    for (u32 slot = 1; slot < GamePieceControllerSlots; ++slot)
        rig.kit.put(slot, u"chair", 1);
    rig.states().change(u"0", u"Ipawn");
    EXPECT_TRUE(rig.kit.added.empty());
    EXPECT_EQ(rig.tramp()->realPieceIndexes[0], GamePieceControllerRequested);
    EXPECT_TRUE(log.has(u"GameKit[4660]::GamePieceControllerMan::requestControlledPiece: controllerPoid = 77, "
                        u"controlledPieceIndex = 0, no free piece slot, trying again later",
                        3));
    // A step with the kit still full must change nothing and must not drop the request.
    rig.man->stepControllers();
    EXPECT_TRUE(rig.kit.added.empty());
    // Slot 40 is now the one free slot, so the retried request has to land there.
    rig.kit.remove(40);
    rig.man->stepControllers();
    EXPECT_EQ(rig.kit.added, std::vector<u32>{40});
    EXPECT_EQ(rig.tramp()->realPieceIndexes[0], 40);
    // The state waited with the request and is shown once the piece exists.
    EXPECT_EQ(Str(rig.kit.piece(40)->shown), u"pawn");
}

// A controlled piece is placed by its home piece. Without one there is no placement, so the piece
// stays bound in its slot but shows no class.
TEST(GamePieceControllerProxy, LosingTheHomePieceShowsNoClassUntilItReturns)
{
    ControllerRig rig(true);
    rig.withController();
    rig.states().change(u"0", u"Ipawn");
    ControlledPiece* piece = rig.kit.piece(1);
    ASSERT_EQ(Str(piece->shown), u"pawn");
    rig.kit.remove(0);
    // 255 in homePieceIndex means that there is no home piece; slot 0 would be a valid value.
    EXPECT_EQ(rig.tramp()->homePieceIndex, 255);
    // The step brings the shown class in line with the loss of the home piece.
    rig.man->stepControllers();
    EXPECT_EQ(Str(piece->shown), u"<null>");
    // The new home piece is recognised by the controller's poid. It also needs a pose before
    // anything can be placed by it.
    rig.home = rig.kit.put(0, u"table", kController, Id(u"table.lua"));
    rig.home->hasPose = true;
    rig.man->stepControllers();
    EXPECT_EQ(Str(piece->shown), u"pawn");
    // A held home piece shows the piece without a class.
    rig.home->held = true;
    rig.man->onPieceReady(0, kController);
    rig.man->stepControllers();
    EXPECT_EQ(Str(piece->shown), u"<null>");
}

// N in the state names a node of the home piece, and the kit's framework supplies its anchor. The
// piece takes the anchor's position, here x 4 and z 6.
TEST(GamePieceControllerProxy, PieceAtANodeOfTheHomePieceFollowsTheKitsAnchor)
{
    ControllerRig rig(true);
    rig.withController();
    rig.kit.framework.anchors[{16, u"seat"}] = Triple(4, 5, 6);
    rig.states().change(u"0", u"Ipawn|Nseat");
    ControlledPiece* piece = rig.kit.piece(1);
    EXPECT_EQ(Str(piece->shown), u"pawn");
    EXPECT_EQ(piece->position.x(), 4);
    EXPECT_EQ(piece->position.z(), 6);
    // No anchor has this name, so the piece has no placement and shows no class, though the home
    // piece is there.
    rig.states().change(u"0", u"Ipawn|Nmissing");
    EXPECT_EQ(Str(piece->shown), u"<null>");
}

// The parts run from the last one listed to the first. A newer state shows "top" at the start of
// the emotion, the annotation "hit2" leads to "mid", "hit1" would lead to "rest", and the end of
// the emotion leads to "rest" from wherever the piece is.
TEST(GamePieceControllerProxy, CloneStepsThroughTheEmotionsPartsByAnnotation)
{
    TestLogCapture log(u"GameKit");
    ControllerRig rig(false);
    rig.withController();
    RecordingExperience experience;
    rig.home->experienceFace = &experience;
    // The controller has put its listener on the home piece; the test reports annotations and ends
    // of emotions through it.
    EXPECT_NE(rig.home->listener, nullptr);
    // Read from the left: the first part "rest" with the state's number 7, slot 1 and the emotion
    // "wave", then the parts "mid" and "top", each followed by the annotation that ends it.
    const WChar* kState = u"Irest:7|1|wave:Imid:hit1:Itop:hit2";
    rig.states().change(u"2", kState);
    ControlledPiece* piece = rig.kit.put(3, u"/77/2", kController);
    // Made on the clone: the first part at once and nothing played.
    EXPECT_EQ(Str(piece->shown), u"rest");
    EXPECT_TRUE(experience.plays.empty());

    // Just the number changes, from 7 to 8. That makes the state newer and starts the emotion,
    // although the parts are the same.
    rig.states().change(u"2", u"Irest:8|1|wave:Imid:hit1:Itop:hit2");
    ASSERT_EQ(experience.plays.size(), 1u);
    EXPECT_EQ(experience.plays[0].slot, 1u);
    // The request id is 230 plus the piece's index, so piece 2 has 232. The listener's calls are
    // matched to a piece by it.
    EXPECT_EQ(experience.plays[0].requestId, 232);
    EXPECT_EQ(experience.plays[0].emotion, u"wave");
    EXPECT_EQ(Str(piece->shown), u"top");

    PixGamePieceEmotionListener* listener = rig.home->listener;
    listener->onEmotionAnnotation(1, 231, u"hit2");  // another request
    rig.man->stepControllers();
    EXPECT_EQ(Str(piece->shown), u"top");
    listener->onEmotionAnnotation(1, 232, u"hit2");
    EXPECT_EQ(Str(piece->shown), u"top");  // changes at the next step
    rig.man->stepControllers();
    EXPECT_EQ(Str(piece->shown), u"mid");
    // Annotations up to 16 count; the seventeenth is logged and ignored.
    for (int i = 0; i < 15; ++i)
        listener->onEmotionAnnotation(1, 232, (u"other" + std::u16string(1, static_cast<WChar>(u'a' + i))).c_str());
    // This annotation would move the piece on to "rest"; that "mid" stays shows it was dropped.
    listener->onEmotionAnnotation(1, 232, u"hit1");
    rig.man->stepControllers();
    EXPECT_EQ(Str(piece->shown), u"mid");
    EXPECT_TRUE(log.has(u"tag=b739a388 GameKit[4660]::GamePieceControllerProxy[77]::setHasReachedAnnotation: emotion "
                        u"'wave' reached annotation 'hit1' but has more than the maximum allowed annotations per "
                        u"emotion (16), not triggering piece state change until end of emotion",
                        2));
    // The end of the emotion jumps to the first part.
    listener->onEmotionStopped(1, 232);
    rig.man->stepControllers();
    EXPECT_EQ(Str(piece->shown), u"rest");
}

// The emotion's parts are a matter of the clones' display. On the source of truth even a newer
// number, 8 after 7, leaves the piece at its first part.
TEST(GamePieceControllerProxy, SourceOfTruthShowsTheFirstPartAndPlaysNothing)
{
    ControllerRig rig(true);
    rig.withController();
    RecordingExperience experience;
    rig.home->experienceFace = &experience;
    rig.states().change(u"0", u"Irest:7|1|wave:Itop:hit");
    rig.states().change(u"0", u"Irest:8|1|wave:Itop:hit");
    EXPECT_EQ(Str(rig.kit.piece(1)->shown), u"rest");
    EXPECT_TRUE(experience.plays.empty());
}

// With nothing to play the emotion on, no annotation and no end would ever be reported, and the
// piece would hang at "top". The proxy therefore treats the emotion as ended by itself.
TEST(GamePieceControllerProxy, WithoutAnExperienceTheEmotionEndsAtOnce)
{
    TestLogCapture log(u"GameKit");
    ControllerRig rig(false);
    rig.withController();
    rig.states().change(u"2", u"Irest:7|1|wave:Itop:hit");
    ControlledPiece* piece = rig.kit.put(3, u"/77/2", kController);
    rig.states().change(u"2", u"Irest:8|1|wave:Itop:hit");
    // The last part is still shown right after the change; the end takes effect with the next
    // step.
    EXPECT_EQ(Str(piece->shown), u"top");
    EXPECT_TRUE(log.has(u"GameKit[4660]::GamePieceControllerProxy[77]::updatePiece: index = 2, skipping emotion 'wave' "
                        u"on slot 1 because no experience present",
                        5));
    rig.man->stepControllers();
    EXPECT_EQ(Str(piece->shown), u"rest");
}

// A follower plays no emotion of its own. Its parts move on the annotations reported for its
// master's request.
TEST(GamePieceControllerProxy, FollowerStepsThroughItsPartsOnTheMastersEmotion)
{
    ControllerRig rig(false);
    rig.withController();
    RecordingExperience experience;
    rig.home->experienceFace = &experience;
    rig.states().change(u"0", u"Irest:7|1|wave:Itop:hit");
    // @0 stands where the other state has its slot and emotion, and names piece 0 of the same
    // controller as the master.
    rig.states().change(u"1", u"Ilow:7|@0:Ihigh:hit");
    ControlledPiece* master = rig.kit.put(3, u"/77/0", kController);
    ControlledPiece* follower = rig.kit.put(4, u"/77/1", kController);
    // The follower's new state first: the master's state is not newer, so it follows the emotion.
    rig.states().change(u"1", u"Ilow:8|@0:Ihigh:hit");
    rig.states().change(u"0", u"Irest:8|1|wave:Itop:hit");
    EXPECT_EQ(Str(master->shown), u"top");
    EXPECT_EQ(Str(follower->shown), u"high");
    // One report for the master's request, 230, moves both pieces to their first part.
    rig.home->listener->onEmotionAnnotation(1, 230, u"hit");
    rig.man->stepControllers();
    EXPECT_EQ(Str(master->shown), u"rest");
    EXPECT_EQ(Str(follower->shown), u"low");
}

// A master of 20 or more names no piece: the state counts as one without a master.
TEST(GamePieceControllerProxy, MasterPieceOfTwentyIsNoMaster)
{
    ControllerRig rig(false);
    rig.withController();
    RecordingExperience experience;
    rig.home->experienceFace = &experience;
    // Piece 20 lies one past the tramp's last entry, so it must not be looked up there.
    rig.states().change(u"1", u"Ilow:7|@20:Ihigh:hit");
    ControlledPiece* piece = rig.kit.put(4, u"/77/1", kController);
    rig.states().change(u"1", u"Ilow:8|@20:Ihigh:hit");
    EXPECT_EQ(Str(piece->shown), u"high");
    ASSERT_EQ(experience.plays.size(), 1u);
    // 231 is the id of piece 1 itself: the emotion was requested for the piece and not for a
    // master.
    EXPECT_EQ(experience.plays[0].requestId, 231);
}

// The hotspot is chosen by falling back: the node's name with the avatar's looks, the node's name
// alone, h_Default, and at last the piece's origin. The third row has no looks, so the hotspot for
// "female" is passed over although it is there.
TEST(GamePieceControllerProxy, PieceOnAnAvatarUsesTheBestHotspot)
{
    struct Case
    {
        const WChar* looks;
        // The order matters: each hotspot gets its offset by its place in this list.
        std::vector<std::u16string> hotspots;
        const WChar* used;  // null: the origin
    } cases[] = {
        {u"female", {u"h_hand_female", u"h_hand", u"h_Default"}, u"h_hand_female"},
        {u"female", {u"h_hand", u"h_Default"}, u"h_hand"},
        {u"", {u"h_hand_female", u"h_hand"}, u"h_hand"},
        {u"female", {u"h_Default"}, u"h_Default"},
        {u"female", {}, nullptr},
    };
    for (const Case& c : cases) {
        ControllerRig rig(true);
        rig.withController();
        RecordingExperience experience;
        experience.looks = c.looks;
        rig.home->experienceFace = &experience;
        rig.states().change(u"0", u"Ipawn|X2|Nhand");
        ControlledPiece* piece = rig.kit.piece(1);
        ASSERT_NE(piece->provider, nullptr);
        double offset = 0;
        // The offsets are 0.5, 1.0 and 1.5, all different, so the position tells which hotspot was
        // used.
        for (const std::u16string& h : c.hotspots)
            piece->hotspots[h] = Triple(0, 0, offset += 0.5);
        // Velocity and spin start at 9, so that the zeros checked below must have been written by
        // the provider.
        Triple position(0, 0, 0), velocity(9, 9, 9), spin(9, 9, 9);
        FastOri orientation;
        ASSERT_EQ(piece->provider->computePosOri(0, &position, &velocity, &orientation, &spin), 0);
        // The avatar's node lies at z 3 and the hotspot's offset is taken off it, so that the
        // hotspot meets the node. In the third row h_hand is second with 1.0, which gives 2.0;
        // without a hotspot z stays 3.
        double expectedZ = 3;
        if (c.used)
            expectedZ -= piece->hotspots[c.used].z();
        EXPECT_EQ(position.x(), 1);
        // Six characters are within every name used here, since the shortest, "h_hand", has
        // exactly six.
        EXPECT_EQ(position.z(), expectedZ) << (c.used ? std::string(c.used, c.used + 6) : "origin");
        EXPECT_EQ(velocity.x(), 0);
        EXPECT_EQ(spin.z(), 0);
        // Without the avatar's node there is no pose.
        experience.nodeName = u"foot";
        // The result 1 means no pose, against 0 for a pose. Velocity and spin are optional and may
        // be null.
        EXPECT_EQ(piece->provider->computePosOri(0, &position, nullptr, &orientation, nullptr), 1);
    }
}

}  // namespace
