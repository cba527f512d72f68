// Owned items of pieces: the record of where an item is deployed, written through the item's
// "/p_gamekit" subtree; claims and releases; retries of failed requests on the world clock; the
// source of truth that takes over reclaims its records.
#include "GameKitPiecesFixture.h"

#include "FakeOidpropNode.h"
#include "GameKit/GameKitExtensionPobInfo.h"
#include "ListPobBriefcase.h"
#include "OidpropOverMemoryChannel.h"
#include "Pob/PobBriefcase.h"
#include "PobMessage/Pob.h"
#include "PobMessage/PobMessageFunctions.h"

namespace {

// The source of truth and the clone get separate property managers, so a test can tell which of
// the two opened a subtree or wrote to it.
class GameKitOwnedItemsTest : public GameKitPiecesTest
{
protected:
    void SetUp() override
    {
        GameKitPiecesTest::SetUp();
        SetOidpropManager(kits.sob.env, &sobOidprops);
        SetOidpropManager(kits.clone.env, &cloneOidprops);
    }
    // Gives the source of truth's side; what the clone opens is looked up in cloneOidprops
    // instead.
    FakeOidpropSubtree& Subtree(u64 poid) { return sobOidprops.subtree(poid, u"/p_gamekit"); }
    // The pilot owns the kit's zone; a stool in slot 0 and a second piece in slot 1, one of the
    // pilot's items offered for chairs.
    void stoolAndAnother(TestActivityZone* zone, const WChar* second)
    {
        // Doid 42 is the pilot's. The zone is handed both to the clone and to the places, since
        // the kit looks at where it stands and at which place is the pilot's. Only the pointer is
        // kept here, so the zone has to live as long as the kits are stepped.
        zone->owner = 42;
        kits.clone.zone = zone;
        places.zone = zone;
        scriptLoaded();
        place(0, u"stool", Triple(0, 0, 0));
        place(1, second, Triple(2, 0, 0));
        epob.layoutEntries[u"chair"] = 1;
        // The clone is let go last, when script, pieces and offered items are all in place.
        clone()->setKitSuspended(false);
    }

    FakeOidpropManager sobOidprops;
    FakeOidpropManager cloneOidprops;
};

TEST_F(GameKitOwnedItemsTest, TheKitWritesItsDoidOnceAndZeroWithoutFollowingTheRequest)
{
    scriptLoaded();
    // Item 31 is shown by the piece in slot 0. The source of truth makes a record for it and
    // subscribes to the item's subtree at once, before any location is registered.
    place(0, u"vase", Triple(0, 0, 0), 0.0, 31, u"pieces/vase.zs");
    ASSERT_NE(sob()->epobRecord(31), nullptr);
    EXPECT_TRUE(sob()->epobRecord(31)->subscribed());
    TestLogCapture log(u"GameKit");
    // 4660 is the kit's own doid. The second call finds that value already written and sends
    // nothing, so there is one update and one completion in the log.
    sob()->registerDeployedLocation(31);
    sob()->registerDeployedLocation(31);
    EXPECT_EQ(Subtree(31).updates, (std::vector<std::u16string>{u"2 =4660"})) << "the same doid twice: one update";
    EXPECT_TRUE(log.has(u"4660 registered as poid 31's deployed location\n", 4));
    EXPECT_EQ(log.count(u"GameKitExtensionPobInfo::onRequestComplete - updateReq_ completed\n"), 1);
    u64 where = 0;
    ASSERT_TRUE(sob()->deployedLocationOf(31, &where));
    EXPECT_EQ(where, 4660u);

    // The false asks for no follow-up: the update goes out, but its completion is not reported, so
    // the count in the log stays at one.
    sob()->epobRecord(31)->setDeployedDoid(0, false);
    EXPECT_EQ(Subtree(31).updates.back(), u"2 =0");
    EXPECT_EQ(log.count(u"GameKitExtensionPobInfo::onRequestComplete - updateReq_ completed\n"), 1)
        << "doid 0 is written without following the request";
    // No piece shows item 99, so there is no record to write through; the kit logs that and goes
    // on.
    sob()->registerDeployedLocation(99);
    EXPECT_TRUE(log.has(u"4660 asked to register as poid 99 deployed location, but poid was unknown\n", 3));
    ASSERT_TRUE(sob()->deployedLocationOf(0, &where));
    EXPECT_EQ(where, 4660u) << "no item: this kit";
}

TEST_F(GameKitOwnedItemsTest, AClaimIsKeptWhileAPieceShowsTheItemAndReleasedWithIt)
{
    scriptLoaded();
    place(0, u"vase", Triple(0, 0, 0), 0.0, 31, u"pieces/vase.zs");
    sob()->registerDeployedLocation(31);
    // A refused release leaves the record in place. Item 0 stands for no item and has no claim to
    // release, so it gives false as well.
    EXPECT_FALSE(sob()->releaseDeployedClaim(31)) << "a piece still shows it";
    EXPECT_NE(sob()->epobRecord(31), nullptr);
    EXPECT_FALSE(sob()->releaseDeployedClaim(0));
    // Component 16 is the piece in slot 0, the last one to show the item. Picking it up writes
    // doid 0, drops the record and releases the subtree once.
    sob()->pickUpComponent(16);
    EXPECT_EQ(Subtree(31).updates.back(), u"2 =0");
    EXPECT_EQ(sob()->epobRecord(31), nullptr);
    EXPECT_EQ(Subtree(31).releases, 1);
}

TEST_F(GameKitOwnedItemsTest, AnotherKitTakingTheItemPutsTheComponentBack)
{
    scriptLoaded();
    place(0, u"vase", Triple(0, 0, 0), 0.0, 31, u"pieces/vase.zs");
    sob()->registerDeployedLocation(31);
    // The change arrives as a notice from the subtree and not as a call on the kit. The kit sees a
    // doid other than its own 4660 and gives up the piece, so that the item is not shown in two
    // places.
    Subtree(31).change(u"", u"777");  // another kit writes its doid
    EXPECT_EQ(PieceOf(sob(), 0), nullptr) << "a droppable piece deployed elsewhere is picked up";
}

TEST_F(GameKitOwnedItemsTest, FailedRequestsAreRetriedAfterDoublingDelaysUpTo2048Steps)
{
    // The failure is set before the piece is placed, so that the very first subscription fails and
    // starts the waiting.
    sobOidprops.failing.insert(u"/p_gamekit");
    scriptLoaded();
    place(0, u"vase", Triple(0, 0, 0), 0.0, 31, u"pieces/vase.zs");
    ASSERT_EQ(sobOidprops.starts, 1);
    EXPECT_EQ(sob()->failedPobRequestCount(), 1u);
    const s64 failedAt = kits.loop.clock().currentStepNumber;
    std::vector<s64> retries;
    int seen = sobOidprops.starts;
    // 7000 steps are enough for eight retries: the first comes within 63 steps, and the next seven
    // gaps add up to 64 + 128 + 256 + 512 + 1024 + 2048 + 2048 = 6080, which makes 6143 at most.
    for (int i = 0; i < 7000; ++i) {
        kits.steps(1);
        if (sobOidprops.starts != seen) {
            seen = sobOidprops.starts;
            retries.push_back(kits.loop.clock().currentStepNumber);
        }
    }
    // Eight retries make seven gaps, the number that is copied for the comparison below.
    ASSERT_GE(retries.size(), 8u);
    // The list is walked every 32 steps: the first retry comes 32 steps after the failure, at the
    // first walk that finds them passed.
    EXPECT_GE(retries[0] - failedAt, 32);
    EXPECT_LT(retries[0] - failedAt, 64);
    std::vector<s64> gaps;
    for (size_t i = 1; i < retries.size(); ++i)
        gaps.push_back(retries[i] - retries[i - 1]);
    // The gaps are exact because each delay is a multiple of the 32 steps between walks. The delay
    // doubles with each failure until it reaches 2048 and then stays there.
    EXPECT_EQ(std::vector<s64>(gaps.begin(), gaps.begin() + 7),
              (std::vector<s64>{64, 128, 256, 512, 1024, 2048, 2048}));
    EXPECT_EQ(sob()->pobRetryDelay(31), 2048u);

    // A success sets the delay back.
    sobOidprops.failing.clear();
    // The longest wait is 2048 steps, and up to 32 more may pass until the list is walked, so 2100
    // steps cover the next retry.
    for (int i = 0; i < 2100 && !sob()->epobRecord(31)->subscribed(); ++i)
        kits.steps(1);
    EXPECT_TRUE(sob()->epobRecord(31)->subscribed());
    // The delay returns to its first value and the item leaves the list of failed requests, so a
    // later failure would start again from 32 steps.
    EXPECT_EQ(sob()->pobRetryDelay(31), 32u);
    EXPECT_EQ(sob()->failedPobRequestCount(), 0u);
}

TEST_F(GameKitOwnedItemsTest, ACloneThatBecomesTheSourceOfTruthReclaimsItsRecords)
{
    scriptLoaded();
    place(0, u"vase", Triple(0, 0, 0), 0.0, 31, u"pieces/vase.zs");
    // The steps carry the piece's record to the clone, which makes its own record for the item but
    // asks nothing of the property manager.
    steps(2);
    ASSERT_NE(clone()->epobRecord(31), nullptr);
    EXPECT_FALSE(clone()->epobRecord(31)->subscribed()) << "the pilot is not in the zone";
    EXPECT_TRUE(cloneOidprops.opened.empty());
    TestLogCapture log(u"GameKit");
    // Changing the type is what sets off the reclaiming: the record the clone already holds is
    // subscribed through the clone's own manager, without waiting for a step.
    clone()->subthob()->setDiraType(GameKitSob);
    EXPECT_TRUE(log.has(u"Gamekit Sob 4660 reclaiming 1 epobs\n", 4));
    EXPECT_EQ(cloneOidprops.opened, (std::vector<std::pair<u64, std::u16string>>{{31, u"/p_gamekit"}}));
    EXPECT_TRUE(clone()->epobRecord(31)->subscribed());
}

}  // namespace

namespace {

// The pilot's items as the briefcase lists them, with their notification source.
class ItemBriefcase final : public ListPobBriefcase, public PixPobNotificationSource
{
public:
    PixPobNotificationSource* notificationSource() override { return this; }
    void addPobNotificationSink(PixPobNotificationSink* sink) override { sinks.push_back(sink); }
    void removePobNotificationSink(PixPobNotificationSink* sink) override { std::erase(sinks, sink); }
    // The sinks are not owned. The list is open to the tests, which count the listeners and call
    // them directly with notices.
    std::vector<PixPobNotificationSink*> sinks;
};

TEST_F(GameKitOwnedItemsTest, TheDoidTheKitWritesIsTheStatusTheEpobManagerReads)
{
    ItemBriefcase briefcase;
    briefcase.add(31, PobTypeGameKitExtension, u"pieces/vase.zs");
    briefcase.ready = true;
    SetPobBriefcase(scripts.env, &briefcase);
    // The ePob manager gets the same property manager as the source of truth, so what the kit
    // writes for item 31 is what the manager reads back.
    SetOidpropManager(scripts.env, &sobOidprops);
    assets.put(u"gamekit/gamekitframework.zs", "PIECE_CLASSES = {} LAYOUT_CLASSES = {} KIT_CONTENTS = {}");
    assets.put(u"pieces/vase.zs", "X = 1");
    PoxEpobManager* manager = NewEpobManager();
    manager->setEnvironment(scripts.env);
    manager->setEventQueue(vq.queue());
    manager->setRunMode(RunModeOperating);
    manager->setPilotDoid(42);
    // The manager loads in stages that need both its own steps and time on the queue. The loop
    // stops at state 4, the ready state, or gives up after 40 rounds, which is 10 seconds of queue
    // time.
    for (int i = 0; i < 40 && manager->state() != 4; ++i) {
        manager->step();
        vq.advance(0.25);
    }
    ASSERT_EQ(manager->state(), 4);
    manager->pixEpobManager()->claim(31, 4660);

    scriptLoaded();
    place(0, u"vase", Triple(0, 0, 0), 0.0, 31, u"pieces/vase.zs");
    sob()->registerDeployedLocation(31);
    // Starts at 0, so that the 4660 below must have come from the property the kit wrote.
    u64 status = 0;
    ASSERT_TRUE(manager->pixEpobManager()->epobStatus(31, &status));
    EXPECT_EQ(status, 4660u);
    sob()->pickUpComponent(16);
    ASSERT_TRUE(manager->pixEpobManager()->epobStatus(31, &status));
    EXPECT_EQ(status, 0u) << "released with its piece";
    manager->deleteMe();
}

// The kit's record of an owned item through the object-property client and its channel to the
// loopback property server: the kit's doid reaches the server, another kit's doid written there
// takes the piece away, and the kit leaves that doid standing; the ePob manager reads the same
// values through the same client.
TEST_F(GameKitPiecesTest, TheDeployedDoidGoesThroughThePropertyServerBothWays)
{
    OidpropOverMemoryChannel props{{31, 42}, 42};
    // The server starts with the text "0" for the item, which is read as deployed nowhere.
    props.server.fill(31, u"/p_gamekit", u"", u"0");
    SetOidpropManager(kits.sob.env, props.manager());
    ItemBriefcase briefcase;
    briefcase.add(31, PobTypeGameKitExtension, u"pieces/vase.zs");
    briefcase.ready = true;
    SetPobBriefcase(scripts.env, &briefcase);
    SetOidpropManager(scripts.env, props.manager());
    assets.put(u"gamekit/gamekitframework.zs", "PIECE_CLASSES = {} LAYOUT_CLASSES = {} KIT_CONTENTS = {}");
    assets.put(u"pieces/vase.zs", "X = 1");
    PoxEpobManager* manager = NewEpobManager();
    manager->setEnvironment(scripts.env);
    manager->setEventQueue(vq.queue());
    manager->setRunMode(RunModeOperating);
    manager->setPilotDoid(42);
    for (int i = 0; i < 40 && manager->state() != 4; ++i) {
        manager->step();
        vq.advance(0.25);
        props.local.settle();
    }
    ASSERT_EQ(manager->state(), 4);
    manager->pixEpobManager()->claim(31, 4660);
    // One round lets the kits act, then the manager, then moves the waiting messages between
    // client and server. A request and its answer may take more than one round, so callers ask for
    // several.
    auto settle = [&](int n) {
        for (int i = 0; i < n; ++i) {
            steps(1);
            manager->step();
            props.local.settle();
        }
    };
    auto stored = [&]() -> std::u16string {
        const auto& values = props.server.oids[31][u"/p_gamekit"].values;
        const auto it = values.find(u"");
        return it == values.end() || !it->second.text ? u"<none>" : *it->second.text;
    };
    scriptLoaded();
    place(0, u"vase", Triple(0, 0, 0), 0.0, 31, u"pieces/vase.zs");
    settle(4);
    ASSERT_NE(sob()->epobRecord(31), nullptr);
    ASSERT_TRUE(sob()->epobRecord(31)->subscribed());
    EXPECT_EQ(props.server.received,
              (std::vector<std::string>{std::to_string(OVPMessageTypeSubscribe) + " 31 /p_gamekit"}))
        << "one subscription for the kit and the manager";
    // Starts at a value that is neither expected answer, so the 0 below must have been written by
    // the call.
    u64 where = 99;
    ASSERT_TRUE(sob()->deployedLocationOf(31, &where));
    EXPECT_EQ(where, 0u) << "deployed nowhere yet";

    sob()->registerDeployedLocation(31);
    settle(4);
    EXPECT_EQ(stored(), u"4660");
    // One call reached the server for the one registration; the same count is checked again after
    // the other kit's claim.
    EXPECT_EQ(props.server.updateCalls, 1);
    ASSERT_TRUE(sob()->deployedLocationOf(31, &where));
    EXPECT_EQ(where, 4660u);
    u64 status = 0;
    ASSERT_TRUE(manager->pixEpobManager()->epobStatus(31, &status));
    EXPECT_EQ(status, 4660u);

    TestLogCapture log(u"GameKit");
    // The change is made at the server, so the notice travels back through the channel to the kit
    // and to the manager, the opposite way from the kit's own write.
    props.server.change(31, u"/p_gamekit", u"", u"777");  // another kit claims the item
    settle(4);
    EXPECT_TRUE(log.has(u"GK4660 was told that poid: 31, is now deployed at: 777\n", 4));
    EXPECT_EQ(PieceOf(sob(), 0), nullptr) << "the droppable vase deployed elsewhere is picked up";
    EXPECT_EQ(sob()->epobRecord(31), nullptr) << "its record goes with it";
    EXPECT_EQ(stored(), u"777") << "the other kit's claim stands";
    // A piece picked up by its own kit writes 0 to the property. Here the count is still one: the
    // kit lets go without writing, because a 0 would wipe out the other kit's 777.
    EXPECT_EQ(props.server.updateCalls, 1);
    ASSERT_TRUE(manager->pixEpobManager()->epobStatus(31, &status));
    EXPECT_EQ(status, 777u);
    settle(2);
    EXPECT_EQ(PieceOf(clone(), 0), nullptr);
    // The manager goes first while its property manager and briefcase still exist. Both are locals
    // of this test, so the environments, which live on, must then let go of them.
    manager->deleteMe();
    SetOidpropManager(kits.sob.env, nullptr);
    SetOidpropManager(scripts.env, nullptr);
    SetPobBriefcase(scripts.env, nullptr);
}

}  // namespace

namespace {

TEST_F(GameKitOwnedItemsTest, APieceShowsFreeStockThenAParentsDefaultThenThePilotsBestItem)
{
    scriptLoaded();
    kits.clone.pilotIn = true;  // a clone asks the ePob manager where items are
    // Starts at 99, so that a result of 0, which means free stock without an item, is seen to have
    // been written.
    u64 poid = 99;
    // "stool" has free stock of 2.
    ASSERT_TRUE(clone()->pickBestPoid(u"stool", 16, &poid));
    EXPECT_EQ(poid, 0u);
    EXPECT_EQ(clone()->dropSoundClass(), 3u) << "the chair's drop sound";
    // A vase on a table whose class offers vases takes the table's item.
    place(0, u"table", Triple(0, 0, 0), 0.0, 66, u"pieces/table.zs");
    // The vase in slot 1 names component 16, the table in slot 0, as its parent. It has no item
    // and no script of its own, so both come from the table: item 66 and the table's script.
    sob()->setComponentRecord(1, u"vase", u"", 0, Triple(0, 1, 0), 0.0, 16, 0);
    steps(2);
    ASSERT_TRUE(clone()->pickBestPoid(u"vase", 17, &poid));
    EXPECT_EQ(poid, 66u);
    EXPECT_EQ(std::u16string(clone()->scriptForPoid(66, u"vase", 17).chars()), u"pieces/table.zs");

    // "throne" has neither: the pilot's items, in the manager's order.
    TestLogCapture log(u"GameKit");
    EXPECT_FALSE(clone()->pickBestPoid(u"throne", 18, &poid));
    EXPECT_TRUE(log.has(u"4660 Pilot owns no suitable epobs for this piece(throne).\n", 4));
    // The list holds a deployed item, an empty entry, an unknown one, a free one and another
    // deployed one. 91 wins over 92 because it comes first and an unknown status counts as not
    // deployed. The log counts entries from 1, so the empty one is number 2.
    epob.pobs[u"throne"] = {{90, 1}, {0, 0}, {91, 1}, {92, 1}, {93, 1}};
    epob.statuses = {{90, 555}, {92, 0}, {93, 556}};  // 91: unknown
    ASSERT_TRUE(clone()->pickBestPoid(u"throne", 18, &poid));
    EXPECT_EQ(poid, 91u) << "the first not deployed or unknown";
    EXPECT_TRUE(log.has(u"4660 found defective entry in epobManager.pobList[ 2 ] for piece 'throne'\n", 3));
    // Both items are deployed in other kits. Neither is free, yet the call still succeeds and
    // gives the last one of the list.
    epob.pobs[u"throne"] = {{90, 1}, {93, 1}};
    ASSERT_TRUE(clone()->pickBestPoid(u"throne", 18, &poid));
    EXPECT_EQ(poid, 93u) << "deployed elsewhere: the last one seen";
    // 91 would do as an unknown item, but 94 is already deployed in this kit 4660 and is
    // preferred. The search must therefore look past the first usable item.
    epob.pobs[u"throne"] = {{91, 1}, {94, 1}, {90, 1}};
    epob.statuses[94] = 4660;
    ASSERT_TRUE(clone()->pickBestPoid(u"throne", 18, &poid));
    EXPECT_EQ(poid, 94u) << "already here wins";
    epob.scripts[94] = u"pieces/throne.zs";
    EXPECT_EQ(std::u16string(clone()->scriptForPoid(94, u"throne", 18).chars()), u"pieces/throne.zs");
    // Free stock has no item to give a script, so the result is null.
    EXPECT_TRUE(clone()->scriptForPoid(0, u"throne", 18).isNull());
}

TEST_F(GameKitOwnedItemsTest, SwapChoicesCountTheManagersEntriesFreeStockAndTheParentsDefault)
{
    scriptLoaded();
    place(0, u"table", Triple(0, 0, 0));
    sob()->setComponentRecord(1, u"vase", u"", 0, Triple(0, 1, 0), 0.0, 16, 0);
    place(2, u"stool", Triple(3, 0, 0));
    epob.layoutEntries[u"chair"] = 2;
    // The second number is the slot, which tells the kit which parent to ask. Both terms are added
    // up: 2 entries from the manager and 2 free chairs make 4.
    EXPECT_EQ(sob()->countSwapChoices(u"chair", 2), 2u + 2u) << "two items, armchair and stool stock";
    EXPECT_EQ(sob()->countSwapChoices(u"vase", 1), 1u) << "the table's default vase";
    EXPECT_EQ(sob()->countSwapChoices(u"", 1), 0u);
    // The class is taken away while the table's piece stays in place, so the count must cope with
    // a parent that has no entry in PIECE_CLASSES.
    RunOk("PIECE_CLASSES.table = nil");
    EXPECT_EQ(sob()->countSwapChoices(u"vase", 1), 0u) << "a parent without a class table offers nothing yet";
}

}  // namespace

namespace {

TEST_F(GameKitOwnedItemsTest, TheClonesStepRecountsSwapChoicesWhenThePilotIsThere)
{
    TestActivityZone zone;
    stoolAndAnother(&zone, u"rug");
    steps(2);
    EXPECT_FALSE(clone()->pilotHasSwapChoices()) << "the pilot is not in the zone";
    // The pilot's arrival alone doesn't renew the counts; the finished script load below does
    // that, and the next steps count again.
    kits.clone.pilotIn = true;
    clone()->completeScriptLoad(u"furniture_kit.zs");  // marks the choices stale
    TestLogCapture log(u"GameKit");
    steps(2);
    EXPECT_TRUE(clone()->pilotHasSwapChoices());
    // One entry for chairs was set up in stoolAndAnother, and armchair and stool add two, which
    // gives 3. One slot with choices is enough for pilotHasSwapChoices.
    EXPECT_EQ(clone()->swapChoiceCount(0), 3u) << "one item and two free-stock chairs";
    EXPECT_EQ(clone()->swapChoiceCount(1), 0u) << "rugs offer no choice";
    EXPECT_TRUE(log.has(u"GK 4660 Pilot has at least one furniture swap choice.\n", 4));
}

}  // namespace

namespace {

// Two stools (chairs are not droppable) while the pilot decorates with this kit: one of the
// pilot's items and two free-stock chairs to swap in.
TEST_F(GameKitOwnedItemsTest, AFurniturePieceOffersOneEntryUntilItsChoicesAreOpened)
{
    TestActivityZone zone;
    stoolAndAnother(&zone, u"stool");
    PobExtensionDescriptor throne;
    throne.id = u"throne";
    throne.layoutClass = u"chair";
    throne.name = u"Throne";
    throne.script = u"pieces/throne.zs";
    // The count comes from layoutEntries and the labels from layoutItems, so the two must agree:
    // one entry was counted for chairs, and one item, the throne, is listed.
    epob.layoutItems[u"chair"] = {throne};
    kits.clone.pilotIn = true;
    // The pilot decorates with this kit when the variable holds the kit's doid, 4660. It is set
    // before the script load and the steps, so that they find it.
    kits.clone.env->setIntegerVariable(GetStringId(u"decoratorMode"), 4660);
    clone()->completeScriptLoad(u"furniture_kit.zs");
    steps(2);
    ASSERT_TRUE(clone()->decoratorMode());
    ASSERT_EQ(clone()->swapChoiceCount(0), 3u);
    const u8 first = GameKitFirstPieceBlockId, second = GameKitFirstPieceBlockId + 1;

    // Starts at true, so that the false below is seen to come from the call.
    bool open = true;
    EXPECT_EQ(clone()->pieceIsSwappable(first, u"stool", &open), 1u);
    EXPECT_FALSE(open);
    GameKitPieceChoice opener;
    ASSERT_TRUE(clone()->pieceChoiceLabel(first, u"stool", 0, &opener));
    EXPECT_EQ(GameKitText(opener.label), u" Show choices ");
    const size_t before = kits.clone.events.records.size();
    // While the choices are closed, index 0 is the entry " Show choices ". Asking for it opens the
    // list on this clone alone, so no event goes out.
    clone()->notifySwapRequest(first, 0);
    EXPECT_EQ(kits.clone.events.records.size(), before) << "opening the choices sends nothing";
    EXPECT_EQ(clone()->pieceIsSwappable(first, u"stool", &open), 3u);
    EXPECT_TRUE(open);

    const struct
    {
        const char16_t* label;
        const char16_t* pieceClass;
        const char16_t* script;
    } choices[] = {
        {u"Throne", u"throne", u"pieces/throne.zs"},  // the pilot's item first
        {u"Armchair", u"armchair", u""},              // then the free stock
        {u"Stool", u"stool", u""},
    };
    for (u32 k = 0; k < 3; ++k) {
        GameKitPieceChoice c;
        ASSERT_TRUE(clone()->pieceChoiceLabel(first, u"stool", k, &c)) << k;
        EXPECT_EQ(GameKitText(c.label), choices[k].label);
        EXPECT_EQ(GameKitText(c.pieceClass), choices[k].pieceClass);
        EXPECT_EQ(GameKitText(c.layoutClass), u"chair");
        EXPECT_EQ(GameKitText(c.scriptId), choices[k].script);
    }
    GameKitPieceChoice past;
    // The three choices have the indexes 0 to 2. Index 3 would be the place of a parent's default
    // piece, and the stool has no parent.
    EXPECT_FALSE(clone()->pieceChoiceLabel(first, u"stool", 3, &past)) << "no parent with a default piece";

    // Opening the second stool's choices closes the first's.
    clone()->notifySwapRequest(second, 0);
    EXPECT_EQ(clone()->pieceIsSwappable(first, u"stool", &open), 1u);
    EXPECT_FALSE(open);
    EXPECT_EQ(clone()->pieceIsSwappable(second, u"stool", &open), 3u);

    // The free armchair is swapped in.
    clone()->notifySwapRequest(second, 1);
    ASSERT_EQ(kits.clone.events.records.size(), before + 1);
    // The kit's part is cut out of the recorded event and decoded, so the check covers what is
    // really sent. Poid 0 says that the armchair is free stock and no item of the pilot's.
    const std::vector<u8> part = GameKitTestHost::KitPart(kits.clone.events.records.back());
    GameKitFrameworkDeve e{};
    unsigned used = 0;
    ASSERT_EQ(GameKitFrameworkDeveDemarshal(part.data(), static_cast<unsigned>(part.size()), &e, &used), 0);
    EXPECT_EQ(e.code, 16u);
    EXPECT_EQ(e.swap.component, second);
    EXPECT_EQ(GameKitText(e.swap.pieceClassId), u"armchair");
    EXPECT_EQ(e.swap.piecePoid, 0u);

    // The pilot owns no throne: nothing is sent, and without a message sender the kit logs it.
    TestLogCapture log(u"GameKit");
    // Index 0 is the throne, which is listed as a choice but has no entry among the pilot's items,
    // so no item can be picked for the swap. The choices are still open after the armchair was
    // sent, or this would just have opened them.
    clone()->notifySwapRequest(second, 0);
    EXPECT_EQ(kits.clone.events.records.size(), before + 1);
    EXPECT_TRUE(log.has(u"4660, could not inform user that they have no more pieces to swap\n", 3));
}

}  // namespace

namespace {

TEST_F(GameKitOwnedItemsTest, AClonesScanFollowsThePilotsItemsWhileThePilotMayDecorateHere)
{
    TestActivityZone zone;
    zone.owner = 42;
    kits.clone.zone = &zone;
    ItemBriefcase briefcase;
    // Item 31 has the kit item type and counts; item 40 has another type and is passed over. That
    // is why the log speaks of 2 entries and 1 relevant one.
    briefcase.add(31, PobTypeGameKitExtension, u"pieces/vase.zs");
    briefcase.add(40, 5, u"hat.zs");
    briefcase.ready = true;
    SetPobBriefcase(kits.clone.env, &briefcase);
    scriptLoaded();
    clone()->setKitSuspended(false);
    place(0, u"vase", Triple(0, 0, 0), 0.0, 31, u"pieces/vase.zs");
    // Item 32 is shown by a piece but is not in the briefcase. The scan joins both sources and
    // takes each item once: 31 from both and 32 from the piece make the 2 relevant ones.
    place(1, u"vase", Triple(1, 0, 0), 0.0, 32, u"pieces/vase.zs");
    steps(40);
    EXPECT_TRUE(cloneOidprops.opened.empty()) << "the pilot's place is elsewhere: no scan";
    EXPECT_TRUE(briefcase.sinks.empty());

    // From here the pilot's place is the kit's zone, whose owner is the pilot, so the clone may
    // scan.
    places.zone = &zone;
    TestLogCapture log(u"GameKit");
    // The scan is not done at every step; 33 steps give it time to run once, and each check below
    // waits as long.
    steps(33);
    EXPECT_TRUE(log.has(u"4660 Scanning PobBriefcase for ePobs (2 entries)\n", 4));
    EXPECT_TRUE(log.has(u"4660 Found 1 relevant ePobs in PobBriefcase\n", 4));
    EXPECT_TRUE(log.has(u"4660 Found 2 relevant ePobs\n", 4));
    EXPECT_EQ(cloneOidprops.opened, (std::vector<std::pair<u64, std::u16string>>{{31, u"/p_gamekit"}, {32, u"/p_gamekit"}}));
    EXPECT_EQ(briefcase.sinks.size(), 1u) << "it listens to the briefcase";
    steps(33);
    EXPECT_EQ(log.count(u"Scanning PobBriefcase"), 1) << "nothing changed";
    // Notices of kit items added, removed or changed (with no flags), and a dropped cache, rescan;
    // other notices change nothing.
    struct Notice
    {
        s32 kind;
        u64 itemType;
        u64 flags;
        bool rescans;
    };
    // Kind, item type and flags decide together. A change with flag 1 does nothing, while a
    // dropped cache scans again even with another item type and a flag set.
    const Notice notices[] = {
        {PobMessageTypeAdd, PobTypeGameKitExtension, 0, true},
        {PobMessageTypeRemove, PobTypeGameKitExtension, 0, true},
        {PobMessageTypeChange, PobTypeGameKitExtension, 0, true},
        {PobMessageTypeInvalidateCache, 5, 1, true},
        {PobMessageTypeChangeResources, PobTypeGameKitExtension, 0, false},
        {PobMessageTypeZamtabucksBalance, PobTypeGameKitExtension, 0, false},
        {PobMessageTypeAdd, 5, 0, false},
        {PobMessageTypeChange, PobTypeGameKitExtension, 1, false},
    };
    // Starts at 1 for the scan already made. Four of the notices scan again, so the count ends at
    // 5.
    int scans = 1;
    for (const Notice& n : notices) {
        SCOPED_TRACE(n.kind);
        // Scanning again must not add the kit as a second listener, or one notice would reach it
        // twice.
        ASSERT_EQ(briefcase.sinks.size(), 1u);
        PobMessage m;
        m.type = n.kind;
        m.pobType = n.itemType;
        m.flags = n.flags;
        briefcase.sinks[0]->onPobNotification(&m, false);
        steps(33);
        scans += n.rescans ? 1 : 0;
        EXPECT_EQ(log.count(u"Scanning PobBriefcase"), scans);
    }
    briefcase.sinks[0]->onPobNotification(nullptr, false);
    steps(33);
    EXPECT_EQ(log.count(u"Scanning PobBriefcase"), scans) << "no notice, no change";
    EXPECT_EQ(briefcase.sinks.size(), 1u);
    // Without a place the pilot can't decorate here, and the kit takes its listener away by
    // itself.
    places.zone = nullptr;
    steps(33);
    EXPECT_TRUE(briefcase.sinks.empty()) << "the pilot left: it stops listening";
    // The briefcase is a local of this test, so the clone's environment must not keep pointing to
    // it.
    SetPobBriefcase(kits.clone.env, nullptr);
}

}  // namespace
