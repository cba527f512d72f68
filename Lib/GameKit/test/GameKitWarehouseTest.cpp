// Opaque data blocks between a source of truth and a clone of one kit, over a loopback that
// carries the records as bytes through the generated codecs.
#include "GameKitTestDoubles.h"

#include "GameKitTestHost.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

namespace {

// Player block ids count up from 144: the tests log 147 as index 3 and 150 as index 6. Callbacks
// into the logic still carry the full id, 147.
constexpr u8 kPlayer3 = 147;

// Brings both kits to the point where each has a RecordingLogic. Script and type are set on the
// source of truth alone, so the steps in between have to carry them to the clone before either kit
// is told that the script has loaded.
void Ready(TwoGameKits& k)
{
    RegisterGameLogicFactory(u"race", &RecordingLogic::Make);
    for (GameKitTestHost* h : {&k.sob, &k.clone}) {
        h->kit->setRunMode(RunModeOperating);
        h->kit->setUseGameKit(true);
    }
    k.sob.kit->setGameKitScript(u"kit.zs");
    k.sob.kit->setGameKitType(u"race");
    // Ten steps also outlast the delay of a loop built with 6, which the latency test passes
    // through here.
    k.steps(10);
    k.sob.kit->onScriptLoaded(u"kit.zs");
    k.clone.kit->onScriptLoaded(u"kit.zs");
    k.steps(1);
}

RecordingLogic* LogicOf(GameKitTestHost& h)
{
    // The unchecked cast holds because the logic comes from the factory registered in Ready. A kit
    // without a logic yields null, which tests that must rule it out assert on.
    return static_cast<RecordingLogic*>(h.kit->logic());
}

class GameKitWarehouses : public ::testing::Test
{
protected:
    // The factory table is not tied to a kit, so the entry would outlive the test. The kits are
    // locals of the test body and are already destroyed when this runs.
    void TearDown() override { RegisterGameLogicFactory(u"race", nullptr); }
};

TEST_F(GameKitWarehouses, PackedBlockReachesTheCloneAndIsDigestedOnce)
{
    TwoGameKits k;
    Ready(k);
    RecordingLogic* sob = LogicOf(k.sob);
    RecordingLogic* clone = LogicOf(k.clone);
    ASSERT_NE(sob, nullptr);
    ASSERT_NE(clone, nullptr);
    ASSERT_NE(sob, clone);
    // Drops the calls recorded during setup, so that the final check for exactly one digest counts
    // this block alone.
    clone->calls.clear();

    sob->runtime = {1234, 56};
    k.sob.kit->scheduleGluRuntimeRedigest(0);
    // The packing copy is told at once as the others will be.
    EXPECT_EQ(sob->only("runtime"), std::vector<std::string>{"runtime 0"});
    // Counted after the redigest was scheduled, so the extra record below is the one the step
    // itself sends.
    const size_t sent = k.sob.state.records.size();
    k.steps(1);
    ASSERT_EQ(k.sob.state.records.size(), sent + 1);
    // This refers into the recorded list, so the bytes are checked before further steps can append
    // to it.
    const std::vector<u8>& bytes = k.sob.state.records.back();
    // [host member code][gluRuntime][block 0][length]...
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes[0], 134);
    EXPECT_EQ(bytes[1], 129);
    EXPECT_EQ(bytes[2], 0);
    // The single "runtime 0" after several steps shows that the block is digested on arrival and
    // not again on later steps.
    k.steps(3);
    EXPECT_EQ(clone->runtime.score, 1234u);
    EXPECT_EQ(clone->runtime.hitPoints, 56u);
    EXPECT_EQ(clone->only("runtime"), std::vector<std::string>{"runtime 0"});
}

TEST_F(GameKitWarehouses, ClonesOwnRuntimeChangeIsUndoneSixtyStepsLaterUnlessABlockArrives)
{
    TwoGameKits k;
    Ready(k);
    RecordingLogic* sob = LogicOf(k.sob);
    RecordingLogic* clone = LogicOf(k.clone);
    sob->runtime = {700, 7};
    k.sob.kit->scheduleGluRuntimeRedigest(0);
    k.steps(2);
    ASSERT_EQ(clone->runtime.score, 700u);

    clone->runtime.score = 9;
    // Redigesting on a clone sends nothing that lasts: it starts a countdown after which the last
    // received block is read back over the local data.
    k.clone.kit->scheduleGluRuntimeRedigest(0);
    // The local 9 must still stand after step 59 and give way to the received 700 on step 60.
    k.steps(59);
    EXPECT_EQ(clone->runtime.score, 9u);
    k.steps(1);
    EXPECT_EQ(clone->runtime.score, 700u);

    // A fresh block replaces the clone's change before the re-read is due, and the re-read is off.
    clone->runtime.score = 9;
    k.clone.kit->scheduleGluRuntimeRedigest(0);
    // The new block is sent at step 10 of the 60 and has arrived by step 12, well before the
    // re-read would run.
    k.steps(10);
    sob->runtime.score = 800;
    k.sob.kit->scheduleGluRuntimeRedigest(0);
    k.steps(2);
    EXPECT_EQ(clone->runtime.score, 800u);
    // Written without scheduling a redigest, so no new countdown starts. The 60 steps that follow
    // run to step 72 of the old one; had it still been pending, 5 would have been overwritten with
    // 800.
    clone->runtime.score = 5;
    k.steps(60);
    EXPECT_EQ(clone->runtime.score, 5u);
}

TEST_F(GameKitWarehouses, PlayerBlocksAreDiscoveredOnceDigestedAfterRegistrationAndForgottenWhenEmpty)
{
    // Declared before the kits, so it is capturing while they are built and is destroyed after
    // them.
    TestLogCapture log(u"GameKit");
    TwoGameKits k;
    Ready(k);
    RecordingLogic* sob = LogicOf(k.sob);
    RecordingLogic* clone = LogicOf(k.clone);
    // The clone's logic is told of the player but gives the kit no place to unpack to, so the
    // received bytes wait in the warehouse undigested.
    clone->registerOnDiscovery = false;

    sob->players[3] = {321, 9};
    // The kit is given the address of the player's data, so later changes are made in place and
    // announced with a redigest.
    k.sob.kit->setGluRuntimeDesc(kPlayer3, TestRuntimeFormat, &sob->players[3]);
    k.sob.kit->scheduleGluRuntimeRedigest(kPlayer3);
    k.steps(5);
    EXPECT_EQ(clone->only("discovered"), std::vector<std::string>{"discovered 147"});
    EXPECT_TRUE(clone->only("runtime 147").empty());
    EXPECT_TRUE(log.has(u"4660 calling logic->onParticipantDiscovered, idx = 3\n", 4));

    // The logic registers the player: the bytes already received are unpacked at once.
    k.clone.kit->setGluRuntimeDesc(kPlayer3, TestRuntimeFormat, &clone->players[3]);
    EXPECT_EQ(clone->players[3].score, 321u);
    EXPECT_EQ(clone->players[3].hitPoints, 9u);
    EXPECT_EQ(clone->only("runtime 147"), std::vector<std::string>{"runtime 147"});
    k.steps(5);
    EXPECT_EQ(clone->only("discovered").size(), 1u);

    // Withdrawn on the source of truth: an empty block, and the clone's logic forgets the player.
    k.sob.kit->setGluRuntimeDesc(kPlayer3, u"", nullptr);
    k.steps(3);
    EXPECT_EQ(clone->only("forgotten"), std::vector<std::string>{"forgotten 147"});
    EXPECT_TRUE(log.has(u"4660 calling logic->onParticipantForgotten, idx = 3\n", 4));
}

TEST_F(GameKitWarehouses, WithdrawingOnACloneKeepsTheReceivedBytes)
{
    TestLogCapture log(u"GameKit");
    TwoGameKits k;
    Ready(k);
    RecordingLogic* sob = LogicOf(k.sob);
    RecordingLogic* clone = LogicOf(k.clone);
    clone->registerOnDiscovery = true;
    sob->players[3] = {11, 12};
    k.sob.kit->setGluRuntimeDesc(kPlayer3, TestRuntimeFormat, &sob->players[3]);
    k.sob.kit->scheduleGluRuntimeRedigest(kPlayer3);
    k.steps(3);
    ASSERT_EQ(clone->players[3].score, 11u);
    // Warehouses are looked up by index within their kind, so player block 147 is found at 3.
    const GameKitOpaqueDataWarehouse* w = k.clone.kit->warehouseHelper(GameKitWarehouseGluPlayerRuntime).warehouse(3);
    ASSERT_NE(w, nullptr);
    const u32 length = w->length;
    ASSERT_GT(length, 0u);

    // The same call that empties the block on the source of truth only detaches the local data on
    // a clone. The length stays, so the bytes could still be unpacked if the player were described
    // again.
    k.clone.kit->setGluRuntimeDesc(kPlayer3, u"", nullptr);
    EXPECT_EQ(w->length, length);
    EXPECT_TRUE(w->desc.empty());
    EXPECT_EQ(w->data, nullptr);
    // The length is written as one character, u'0' + length, so this expected text works for
    // packed sizes from 1 to 9. A longer test format would need real number formatting here and in
    // the line below.
    const std::u16string line = u"4660 CLOB setWarehouseDesc: (i=3) desc: curdesc:" + std::u16string(TestRuntimeFormat) +
                                u" curlen:" + std::u16string(1, static_cast<WChar>(u'0' + length)) + u"\n";
    EXPECT_TRUE(log.has(line.c_str(), 5));
    EXPECT_TRUE(log.has(u"GameKit 4660 created new opaque data warehouse, index = 3\n", 5));
    const std::u16string received =
        u"4660: receiveDataDasp( idx: 3, len: " + std::u16string(1, static_cast<WChar>(u'0' + length)) + u" )\n";
    EXPECT_TRUE(log.has(received.c_str(), 5));
    // An index without a warehouse changes nothing and says so.
    k.clone.kit->setGluRuntimeDesc(150, u"", nullptr);
    EXPECT_TRUE(log.has(u"4660 CLOB setWarehouseDesc: (i=6) desc: no current warehouse\n", 5));
}

TEST_F(GameKitWarehouses, BlocksSurviveLatencyAndReordering)
{
    TwoGameKits k(6);
    Ready(k);
    RecordingLogic* sob = LogicOf(k.sob);
    RecordingLogic* clone = LogicOf(k.clone);
    ASSERT_NE(clone, nullptr);
    clone->registerOnDiscovery = true;
    // Switched on after Ready, so the setup traffic is delayed but not reordered.
    k.loop.setReorder(true);
    sob->runtime = {5000, 200};
    sob->players[3] = {17, 18};
    k.sob.kit->setGluRuntimeDesc(kPlayer3, TestRuntimeFormat, &sob->players[3]);
    k.sob.kit->scheduleGluRuntimeRedigest(0);
    k.sob.kit->scheduleGluRuntimeRedigest(kPlayer3);
    // Five steps are fewer than the loop's delay of 6, so the clone must still hold its initial
    // zero; by step 8 both blocks must be in.
    k.steps(5);
    EXPECT_EQ(clone->runtime.score, 0u);
    k.steps(3);
    EXPECT_EQ(clone->runtime.score, 5000u);
    EXPECT_EQ(clone->runtime.hitPoints, 200u);
    EXPECT_EQ(clone->players[3].score, 17u);
    EXPECT_EQ(clone->players[3].hitPoints, 18u);
    EXPECT_EQ(clone->only("discovered"), std::vector<std::string>{"discovered 147"});
}

// Checks the first bytes of the record per kind. One setter can serve several kinds, chosen by
// block id: setGluRuntimeDesc sends 0 as member 129, 30 as 148 and 254 as 149. Player ids are also
// shifted on the wire by 128, so 254 travels as 126, while the other ids go out unchanged.
TEST_F(GameKitWarehouses, EveryKindIsSentWithItsMemberCodeAndWireIndex)
{
    struct Case
    {
        const char* name;
        void (GameKitFramework1::*describe)(u8, const WChar*, void*);
        void (GameKitFramework1::*schedule)(u8);
        u8 blockId;
        u8 member;
        u8 wireIndex;
    };
    const Case cases[] = {
        {"piece config", &GameKitFramework1::setPieceConfigDesc, &GameKitFramework1::schedulePieceConfigRedigest, 20,
         145, 20},
        {"piece runtime", &GameKitFramework1::setPieceRuntimeDesc, &GameKitFramework1::schedulePieceRuntimeRedigest,
         126, 147, 126},
        {"logic config", &GameKitFramework1::setGluConfigDesc, &GameKitFramework1::scheduleGluConfigRedigest, 0, 128, 0},
        {"logic piece config", &GameKitFramework1::setGluConfigDesc, &GameKitFramework1::scheduleGluConfigRedigest, 16,
         146, 16},
        {"logic runtime", &GameKitFramework1::setGluRuntimeDesc, &GameKitFramework1::scheduleGluRuntimeRedigest, 0, 129,
         0},
        {"logic piece runtime", &GameKitFramework1::setGluRuntimeDesc, &GameKitFramework1::scheduleGluRuntimeRedigest,
         30, 148, 30},
        {"player runtime", &GameKitFramework1::setGluRuntimeDesc, &GameKitFramework1::scheduleGluRuntimeRedigest, 254,
         149, 126},
        {"history", &GameKitFramework1::setGluHistoryDesc, &GameKitFramework1::scheduleGluHistoryRedigest, 19, 150, 19},
    };
    for (const Case& c : cases) {
        TestWobClock clock;
        // A new host per case keeps blocks described by earlier cases from adding records.
        GameKitTestHost host(&clock);
        GameKitFramework1* kit = host.makeKit(GameKitSob);
        kit->setUseGameKit(true);
        TestLogicRuntime data{3, 4};
        (kit->*c.describe)(c.blockId, TestRuntimeFormat, &data);
        (kit->*c.schedule)(c.blockId);
        clock.advance();
        // Removes whatever was recorded before the step, so the count of one belongs to the
        // scheduled block.
        host.state.records.clear();
        kit->step();
        // A failed ASSERT leaves the whole test, so later cases are not run; a failed EXPECT lets
        // the loop go on. The case name tells which row failed.
        ASSERT_EQ(host.state.records.size(), 1u) << c.name;
        const std::vector<u8>& b = host.state.records[0];
        ASSERT_GE(b.size(), 4u) << c.name;
        EXPECT_EQ(b[0], 134) << c.name;
        EXPECT_EQ(b[1], c.member) << c.name;
        EXPECT_EQ(b[2], c.wireIndex) << c.name;
        EXPECT_GT(b[3], 0) << c.name;
    }
}

// The ids sit just outside ranges whose edges the previous test uses: 127 is one above piece 126,
// 20 one above history 19, 255 one above player 254. Block 130 lies in the gap between piece and
// player ids.
TEST_F(GameKitWarehouses, OutOfRangeIdsAreLoggedAndIgnored)
{
    TestLogCapture log(u"GameKit");
    TestWobClock clock;
    GameKitTestHost host(&clock);
    GameKitFramework1* kit = host.makeKit(GameKitSob);
    kit->setUseGameKit(true);
    TestLogicRuntime data{};
    kit->setPieceConfigDesc(127, TestRuntimeFormat, &data);
    kit->setPieceRuntimeDesc(15, TestRuntimeFormat, &data);
    kit->setGluRuntimeDesc(130, TestRuntimeFormat, &data);
    kit->setGluHistoryDesc(20, TestRuntimeFormat, &data);
    kit->scheduleGluRuntimeRedigest(255);
    kit->scheduleDeletePiece(127);
    clock.advance();
    // The step would send anything that had been queued, so an empty record list shows that the
    // rejected calls left nothing behind.
    kit->step();
    EXPECT_TRUE(host.state.records.empty());
    EXPECT_TRUE(log.has(u"4660 setPieceConfigDesc: block 127 out of range\n", 3));
    EXPECT_TRUE(log.has(u"4660 setGluRuntimeDesc: block 130 out of range\n", 3));
    EXPECT_TRUE(log.has(u"4660 scheduleDeletePiece: block 127 out of range\n", 3));
}

}  // namespace

// Storage for the doubles' static members. They need exactly one definition in the test program,
// so another source file linked with this one must not repeat them.
RecordingLogic* RecordingLogic::last = nullptr;
int RecordingLogic::deleted = 0;
std::vector<std::string>* RecordingPiece::log = nullptr;
std::map<std::pair<const void*, u32>, RecordingPiece*> RecordingPiece::made;
