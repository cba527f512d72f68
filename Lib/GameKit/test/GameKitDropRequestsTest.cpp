// Drops, swaps and pick-ups asked of the source of truth: the walk through the script wait, the
// owned-item service's answer, the owner's confirmation and the limits, over the real service
// client to fake services, from a clone's menu choice to the piece on both copies.
#include "GameKitRequestsFixture.h"

#include <algorithm>

namespace {

// Sends requests from the clone, or hands events straight to the source of truth, and steps both
// copies until the outcome shows in records, logs and service calls. A drop runs through one state
// machine: 0 is idle, 1 waits for the script, 2 waits for the owner answer, and a finished or
// refused drop returns to 0. The fakes steer that walk by answering, failing or holding a call, so
// their answers are set before the request. Help messages, tips, zone lookups, teleports and the
// ownership scan are tested over the same fakes.
TEST_F(GameKitDropRequestsTest, AMenuDropReachesBothCopiesAfterTheOwnerCheck)
{
    RecordingSounds sounds;
    SetSoundManager3(kits.clone.env, &sounds);
    scriptLoaded();
    u64 best = 0;
    clone()->pickBestPoid(u"vase", 0, &best);  // the menu's choice of the vase class
    dropFromMenu(u"vase", kItem);
    run(200);
    EXPECT_EQ(states, (std::vector<u32>{1, 2, 3, 5, 6, 0})) << "the item is deployed nowhere: no confirmation";
    ASSERT_EQ(pobman.calls.size(), 1u);
    EXPECT_EQ(pobman.calls[0].command, u"checkpobowner");
    EXPECT_EQ(pobman.calls[0].authDoid, 1u);
    EXPECT_EQ(QueryValue(pobman.calls[0].query, u"poid"), u"31");
    EXPECT_EQ(QueryValue(pobman.calls[0].query, u"ownerdoid"), u"42");
    EXPECT_TRUE(message.calls.empty());

    ASSERT_EQ(piecesOf(sob(), u"vase"), 1u);
    ASSERT_EQ(piecesOf(clone(), u"vase"), 1u);
    const GamePieceStandardConfig& r = sob()->pieceRecords().pieces[0];
    EXPECT_EQ(r.piecePoid, kItem);
    EXPECT_EQ(GameKitText(r.pieceScriptId), u"pieces/vase.zs");
    // The record holds the position relative to the kit in packed form, so position and heading
    // are compared with a tolerance.
    EXPECT_NEAR(r.pos.localX, 4.0, 1e-3) << "world (14, 0, 23) in the kit at (10, 0, 20)";
    EXPECT_NEAR(r.pos.localZ, 3.0, 1e-3);
    EXPECT_NEAR(r.heading, 90.0, 0.5);
    EXPECT_EQ(sob()->slotFlags(0) & 0x04, 0x04);
    EXPECT_EQ(sob()->piece(0)->deployerDoid(), kPilot);
    EXPECT_EQ(Subtree(kItem).updates.back(), u"2 =4660") << "the kit claims the item as deployed here";
    ASSERT_EQ(sounds.played.size(), 1u);
    EXPECT_EQ(sounds.played[0], (std::pair<std::u16string, double>{u"GameKit/DropSounds/drop_furniture_small.ogg", 0.85}));
    // The recorder is a local of this test, so the clone's environment has to drop it before the
    // test returns.
    SetSoundManager3(kits.clone.env, nullptr);
}

TEST_F(GameKitDropRequestsTest, AFreePieceSkipsTheOwnershipChecks)
{
    scriptLoaded();
    dropFromMenu(u"stool", 0, u"");
    run(8);
    // The request arrives before the step, which finds the kit script loaded and leaves state 1 at once.
    EXPECT_EQ(states, (std::vector<u32>{5, 6, 0}));
    // Item 0 marks a free piece, so the walk skips the states that deal with the item and the
    // service hears nothing.
    EXPECT_TRUE(pobman.calls.empty());
    EXPECT_EQ(piecesOf(clone(), u"stool"), 1u);
}

TEST_F(GameKitDropRequestsTest, OwnershipAnswersThatAreNotOneRefuseTheDrop)
{
    struct Case
    {
        const char* name;
        std::u16string answer;
        std::u16string error;
    };
    // Only an owner value of 1 lets a drop through. Another number, a missing element, a failed
    // call and a cut-off answer all end the same way, so a service that is down cannot give pieces
    // away.
    const Case cases[] = {
        {"owner 0", u"<Answer><Owner>0</Owner></Answer>", u""},
        {"owner 2", u"<Answer><Owner>2</Owner></Answer>", u""},
        {"no owner element", u"<Answer><Result>1</Result></Answer>", u""},
        {"service error", u"", u"pobman down"},
        {"malformed answer", u"<Answer><Owner>1</Own", u""},
    };
    scriptLoaded();
    for (const Case& c : cases) {
        TestLogCapture log(u"GameKit");
        pobman.answer = c.answer;
        pobman.errorText = c.error;
        dropFromMenu(u"vase", kItem);
        run(200);
        EXPECT_TRUE(log.contains(u"av 42 attempted to drop piece from poid 31 they didn't own.")) << c.name;
        EXPECT_EQ(sob()->dropMachine().state, 0u) << c.name;
        EXPECT_EQ(piecesOf(sob(), u"vase"), 0u) << c.name;
        // The closing tag is missing in just the last two rows, the failed call and the truncated
        // answer. Those log a failed lookup besides the refusal that all five rows share.
        if (c.answer.find(u"</Answer>") == std::u16string::npos) {  // a failed or malformed answer
            EXPECT_TRUE(log.contains(u"4660 drop failed to find poid owner\n", 3)) << c.name;
        }
    }
}

TEST_F(GameKitDropRequestsTest, AnItemDeployedElsewhereNeedsTheOwnersYes)
{
    struct Case
    {
        const char* name;
        std::u16string answer;
        bool dropped;
    };
    const Case cases[] = {
        {"Yes", u"<Answer><Result>0</Result></Answer>", true},
        {"No", u"<Answer><Result>1</Result></Answer>", false},
        {"no result", u"<Answer></Answer>", false},
        {"malformed", u"<Answer><Result>0</Res", false},
    };
    scriptLoaded();
    for (const Case& c : cases) {
        TestLogCapture log(u"GameKit");
        // Slot 0 may still hold the vase of the previous case. It is picked up first, so that the
        // piece count at the end speaks for this case alone.
        sob()->pickUpComponent(GameKitFirstPieceBlockId);
        steps(2);
        // Removing old calls lets the test expect exactly one question and read it at index 0.
        message.calls.clear();
        message.answer = c.answer;
        Subtree(kItem).change(u"", u"777");  // another kit has it
        dropFromMenu(u"vase", kItem);
        run(200);
        ASSERT_EQ(message.calls.size(), 1u) << c.name;
        const std::u16string& q = message.calls[0].query;
        EXPECT_EQ(message.calls[0].command, u"add");
        EXPECT_EQ(QueryValue(q, u"doid"), u"42");
        EXPECT_EQ(QueryValue(q, u"initiatordoid"), u"1");
        EXPECT_EQ(QueryValue(q, u"timeout"), u"0");
        EXPECT_EQ(QueryValue(q, u"messagetype"), u"0");
        EXPECT_EQ(QueryValue(q, u"answer0"), GuiConstantsCommonWordYes.text());
        EXPECT_EQ(QueryValue(q, u"answer1"), GuiConstantsCommonWordNo.text());
        EXPECT_NE(QueryValue(q, u"text").find(u"This game piece can not be placed without removing it"),
                  std::u16string::npos);
        EXPECT_EQ(piecesOf(sob(), u"vase"), c.dropped ? 1u : 0u) << c.name;
        EXPECT_TRUE(log.contains(c.dropped ? u"Av 42 confirmed moving poid 31 to this gamekit."
                                           : u"Av 42 declined moving poid 31 to this gamekit."))
            << c.name;
        Subtree(kItem).change(u"", u"0");
    }
}

TEST_F(GameKitDropRequestsTest, TheScriptWaitGivesUpOnTheFirstStepAfterEighteenHundred)
{
    TestLogCapture log(u"GameKit");
    scriptLoaded();
    dropFromMenu(u"vase", kItem, u"pieces/missing.zs");
    run(2);
    ASSERT_EQ(sob()->dropMachine().state, 1u);
    const s64 start = sob()->dropMachine().startStep;
    // The second condition ends the loop 100 steps late if the machine never gives up, so the
    // check below fails instead of the test hanging.
    while (sob()->dropMachine().state == 1 && kits.loop.clock().currentStepNumber < start + 1900)
        kits.steps(1);
    // A wait of exactly 1800 steps is still allowed; the step that makes it 1801 aborts the drop.
    EXPECT_EQ(kits.loop.clock().currentStepNumber, start + 1801);
    EXPECT_TRUE(log.contains(u"aborting drop request for poid 31 due to inability to load script pieces/missing.zs"));
    // The script wait comes before the ownership check, so a drop that ends there never reaches
    // the service.
    EXPECT_TRUE(pobman.calls.empty());
}

TEST_F(GameKitDropRequestsTest, RefusalsBeforeAnyServiceIsAsked)
{
    TestLogCapture log(u"GameKit");
    scriptLoaded();
    // The rug's per-kit limit is 0: cancelled before the ownership check.
    dropFromMenu(u"rug", kItem, u"pieces/vase.zs");
    run(200);
    EXPECT_TRUE(log.contains(u"cancelling drop of piece class rug, piece cannot be dropped"));
    EXPECT_TRUE(pobman.calls.empty());

    // A second request while the first waits.
    pobman.hold = true;
    // The held answer keeps the first drop in state 2. The machine has room for one request, so
    // the next one is logged and ignored rather than queued.
    dropFromMenu(u"vase", kItem);
    run(200);
    ASSERT_EQ(sob()->dropMachine().state, 2u);
    dropFromMenu(u"vase", kItem);
    run(2);
    EXPECT_TRUE(log.contains(u"ignoring drop request from 42 while in dropState 2 (script pieces/vase.zs)"));

    // Stopping the kit cancels the outstanding check: nothing waits beyond the kit.
    sob()->setRunMode(RunModeFrozen);
    // Freezing the kit must cancel the call, return the machine to 0 and forget the request, or a
    // late answer would find a drop that no longer exists.
    EXPECT_EQ(pobman.cancels, 1);
    EXPECT_EQ(sob()->dropMachine().state, 0u);
    EXPECT_EQ(sob()->dropMachine().ownerRequest, nullptr);
}

TEST_F(GameKitDropRequestsTest, ARequesterWhoMayNotManipulateIsIgnored)
{
    TestLogCapture log(u"GameKit");
    // The zone now belongs to 7, so pilot 42 loses the right to change the kit.
    zone.owner = 7;
    scriptLoaded();
    dropFromMenu(u"stool", 0, u"");
    run(6);
    // One log line serves two refusals. State 0 here shows that the machine was free and the
    // requester was the reason; a busy machine logs the state it is in.
    EXPECT_TRUE(log.contains(u"ignoring drop request from 42 while in dropState 0"));
    EXPECT_EQ(piecesOf(sob(), u"stool"), 0u);
}

TEST_F(GameKitDropRequestsTest, ASingletonDropReplacesTheEarlierPiece)
{
    scriptLoaded();
    place(3, u"candle", Triple(1, 0, 1));
    dropFromMenu(u"candle", 0, u"");
    run(8);
    EXPECT_EQ(piecesOf(sob(), u"candle"), 1u);
    // The count alone would not tell which candle survived. The old one sat in slot 3, so the
    // empty slot shows that the new one replaced it.
    EXPECT_EQ(sob()->piece(3), nullptr);
}

TEST_F(GameKitDropRequestsTest, ASingletonOfThreeRefusesTheFourthDropAndTellsTheRequester)
{
    // The added line runs after the fixture's own script text, so this definition of candle
    // replaces the one used by the previous test.
    assets.put(u"furniture_kit.zs", ReadKitFixture("furniture_kit.zs") +
                                        "PIECE_CLASSES.candle = { id = 'candle', layoutClass = 'vase', singleton = 3 }\n");
    scriptLoaded();
    for (u32 s = 0; s < 3; ++s)
        place(s, u"candle", Triple(s, 0, 1));
    dropFromMenu(u"candle", 0, u"");
    run(8);
    EXPECT_EQ(piecesOf(sob(), u"candle"), 3u) << "none added, none picked up";
    EXPECT_EQ(sob()->dropMachine().state, 0u);
    ASSERT_FALSE(messages.texts.empty());
    EXPECT_EQ(messages.texts.back(), "42 2 This zone already has as many of that piece as is allowed.");
}

TEST_F(GameKitDropRequestsTest, AFinalDropWithEverySlotTakenIsRefused)
{
    TestLogCapture log(u"GameKit");
    scriptLoaded();
    // Fills the kit with lamps in rows of ten, so slot 23 stands at (3, 0, 2).
    for (u32 s = 0; s < GameKitPieceSlots; ++s)
        place(s, u"lamp", Triple(s % 10, 0, s / 10));
    sob()->records().std.maxPiecesAllowed = 200;  // no drop limit in the way
    dropFromMenu(u"stool", 0, u"");
    run(8);
    // The limits allow this drop and the item needs no owner check, so the search for a free slot
    // at the end is what refuses it.
    EXPECT_EQ(piecesOf(sob(), u"stool"), 0u);
    EXPECT_TRUE(log.contains(u"refused the drop of a stool for av 42: every piece slot is taken"));
    EXPECT_EQ(sob()->dropMachine().state, 0u);
}

TEST_F(GameKitDropRequestsTest, SwapsAndPickUpsOfComponentsThatAreNoPieceAreLoggedAndDropped)
{
    TestLogCapture log(u"GameKit");
    scriptLoaded();
    place(5, u"stool", Triple(2, 0, 3), 45.0);
    steps(2);
    // The ids 15 and 127 lie directly outside the range of pieces, which runs from 16 to 126, and
    // 200 lies well beyond it. A piece's slot is its component id minus 16, so an unchecked id
    // would point outside the slots.
    const struct
    {
        u32 component;
        const char16_t* swapLine;
        const char16_t* pickUpLine;
    } cases[] = {
        {GameKitFirstPieceBlockId - 1, u"dropped a swap of component 15: not a piece",
         u"dropped a pick-up of component 15 from 42: not a piece"},
        {GameKitLastPieceBlockId + 1, u"dropped a swap of component 127: not a piece",
         u"dropped a pick-up of component 127 from 42: not a piece"},
        {200, u"dropped a swap of component 200: not a piece", u"dropped a pick-up of component 200 from 42: not a piece"},
    };
    for (const auto& c : cases) {
        clone()->sendSwapRequest(c.component, u"armchair", u"", 0);
        run(8);
        EXPECT_TRUE(log.contains(c.swapLine)) << c.component;
        GameKitFrameworkDeve e{};
        // The swap travels from the clone, but the pick-up event is handed to the source of truth
        // directly, which tests the receiver's own check.
        e.code = 18;
        e.pickUp.component = c.component;
        receive(e);
        EXPECT_TRUE(log.contains(c.pickUpLine)) << c.component;
        EXPECT_EQ(sob()->dropMachine().state, 0u);
    }
    EXPECT_EQ(piecesOf(sob(), u"armchair"), 0u) << "no swap wrote a record";
    EXPECT_EQ(ClassOf(sob(), 5), u"stool") << "the piece in the slot is untouched";
    ASSERT_NE(sob()->piece(5), nullptr);
}

TEST_F(GameKitDropRequestsTest, SwapsKeepThePoseAndPickUpsTakePiecesOut)
{
    RecordingFacts facts;
    SetDataWarehouseFactSender(kits.sob.env, &facts);
    scriptLoaded();
    place(5, u"stool", Triple(2, 0, 3), 45.0);
    steps(2);
    clone()->sendSwapRequest(GameKitFirstPieceBlockId + 5, u"armchair", u"", 0);
    run(8);
    // A swap rewrites the record in the same slot, so slot 5 changes its class while position and
    // heading stay.
    const GamePieceStandardConfig& r = sob()->pieceRecords().pieces[5];
    EXPECT_EQ(GameKitText(r.pieceClass), u"armchair");
    EXPECT_NEAR(r.pos.localX, 2.0, 1e-3);
    EXPECT_NEAR(r.heading, 45.0, 0.5);
    EXPECT_EQ(ClassOf(clone(), 5), u"armchair");

    // The two invalid ids come first, to show that they do not keep the valid one, 16 + 5 = 21,
    // from being handled.
    for (u32 component : {0u, 200u, static_cast<u32>(GameKitFirstPieceBlockId + 5)}) {
        GameKitFrameworkDeve e{};
        e.code = 18;
        e.pickUp.component = component;
        receive(e);
    }
    EXPECT_EQ(sob()->piece(5), nullptr) << "components 0 and 200 are dropped, the piece is picked up";

    // The ignored ids 0 and 200 must not report anything, or there would be more than two facts.
    ASSERT_EQ(facts.facts.size(), 2u) << "one for the swap, one for the pick-up";
    EXPECT_EQ(facts.facts[0].type, GameKitDropFact());
    EXPECT_EQ(facts.facts[1].type, GameKitPutAwayFact());
    for (const RecordingFacts::Fact& f : facts.facts) {
        EXPECT_EQ(f.doid, kPilot);
        // The fact's own position is that of the kit, x 10, while relX in the query is the piece's
        // offset within it, 2.
        EXPECT_EQ(f.x, 10.0f) << "at the kit";
        EXPECT_EQ(QueryValue(f.query, u"gameKitDoid"), u"4660");
        EXPECT_EQ(QueryValue(f.query, u"funZoneDoid"), u"5000");
        EXPECT_EQ(QueryValue(f.query, u"pieceClass"), u"armchair");
        EXPECT_NEAR(std::stod(Narrow(QueryValue(f.query, u"relX").c_str())), 2.0, 1e-3) << "the record's 21-bit x";
        EXPECT_EQ(QueryValue(f.query, u"heading"), u"45");
    }
    EXPECT_EQ(QueryValue(facts.facts[0].query, u"swapFlag"), u"1");
    EXPECT_EQ(QueryValue(facts.facts[1].query, u"swapFlag"), u"") << "a put-away fact has no swap flag";
    // The fact recorder lives on this test's stack, so the environment must not keep its address.
    SetDataWarehouseFactSender(kits.sob.env, nullptr);
}

}  // namespace

namespace {

// Turns the text into a buffer chain, parses it as XML and hands the root element to the default
// URL generator. The document is released only after configure has read it. The generator is
// shared between tests, so a test that adds a mapping has to put an empty one back.
void ConfigureUrls(const char16_t* text)
{
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    PoPrintableTbufChain chain(__FILE__, __LINE__);
    chain.appendString(text);
    ASSERT_TRUE(doc->readFromTbufChain(chain.getTbufChain()));
    DefaultUrlGenerator()->configure(doc->rootElement());
    doc->release();
}

TEST_F(GameKitDropRequestsTest, TheClonesPilotPicksAPieceUpThroughTheSourceOfTruth)
{
    TestLogCapture log(u"GameKit");
    scriptLoaded();
    place(3, u"vase", Triple(1, 0, 1));
    // The record needs these steps to reach the clone, which can only ask for a piece it knows.
    steps(3);
    ASSERT_EQ(piecesOf(clone(), u"vase"), 1u);
    // A request made on the source of truth has no effect. Only the clone turns it into an event,
    // which the source of truth then carries out.
    sob()->requestPickUp(GameKitFirstPieceBlockId + 3);
    steps(3);
    EXPECT_EQ(piecesOf(sob(), u"vase"), 1u) << "the source of truth does not ask itself";
    clone()->requestPickUp(GameKitFirstPieceBlockId + 3);
    steps(3);
    // The log names the slot, not the component: 19 - 16 = 3.
    EXPECT_TRUE(log.contains(u"pilot picking up gamepiece index #3\n", 4));
    EXPECT_EQ(piecesOf(sob(), u"vase"), 0u);
    EXPECT_EQ(piecesOf(clone(), u"vase"), 0u);
}

TEST_F(GameKitDropRequestsTest, TurningDecorateTagsOnFromTheCloneIsAnsweredWithItsHelp)
{
    scriptLoaded();
    // Switching off is tried first, while the list of calls is empty, so a message sent by mistake
    // would show at once.
    clone()->requestDecorate(false);
    steps(3);
    local.settle();
    EXPECT_TRUE(message.calls.empty());
    clone()->requestDecorate(true);
    steps(3);
    local.settle();
    ASSERT_EQ(message.calls.size(), 1u);
    EXPECT_EQ(QueryValue(message.calls[0].query, u"doid"), u"42");
    EXPECT_NE(QueryValue(message.calls[0].query, u"text").find(u"Enabled Decorate Tags"), std::u16string::npos);
}

TEST_F(GameKitDropRequestsTest, HelpMessagesOfferMoreInfoOnlyWhenTheTopicHasAPage)
{
    scriptLoaded();
    // Without a mapping no page address can be made, so the message must do without its second
    // button.
    ConfigureUrls(u"<UrlConfig><UrlMappings></UrlMappings></UrlConfig>");
    GameKitFrameworkDeve e{};
    e.code = 23;
    e.decorate.enabled = 1;
    receive(e);
    local.settle();
    ASSERT_EQ(message.calls.size(), 1u);
    std::u16string q = message.calls[0].query;
    EXPECT_EQ(message.calls[0].command, u"add");
    EXPECT_EQ(message.calls[0].authDoid, 1u);
    EXPECT_EQ(QueryValue(q, u"doid"), u"42");
    EXPECT_EQ(QueryValue(q, u"timeout"), u"30");
    EXPECT_EQ(QueryValue(q, u"messagetype"), u"0");
    EXPECT_EQ(QueryValue(q, u"text"), u"*NO DATA*: GameKit: Enabled Decorate Tags ");
    EXPECT_EQ(QueryValue(q, u"answer0"), GuiConstantsCommonWordOk.text());
    EXPECT_EQ(QueryValue(q, u"answer1"), u"") << "no help page: Ok only";
    EXPECT_EQ(QueryValue(q, u"oppath"),
              GameKitText(SprintfStringId(u"%u", PortableDataDrivenSprintfHandle(GameKitMessage(8)))));

    ConfigureUrls(u"<UrlConfig><UrlMappings><HelpForTopic>http://help.test/topic?id=%llu</HelpForTopic>"
                  u"</UrlMappings></UrlConfig>");
    e.decorate.enabled = 0;
    receive(e);
    local.settle();
    // The earlier message is still in the list, so an unchanged count of 1 means that nothing new
    // was sent.
    EXPECT_EQ(message.calls.size(), 1u) << "decorate tags switched off: no message";
    zone.owner = 7;
    e.decorate.enabled = 1;
    receive(e);
    local.settle();
    EXPECT_EQ(message.calls.size(), 1u) << "a requester who may not manipulate: no message";
    // The right to manipulate is given back to the pilot before the next part of the test.
    zone.owner = kPilot;
    // The topic 253 is put in place of the %llu of the mapping. A path given by the caller is used
    // as it is, while the message above used its own number as path.
    sob()->sendMessageWithHelpText(kPilot, u"Hello", u"shelf9", 253);
    local.settle();
    ASSERT_EQ(message.calls.size(), 2u);
    q = message.calls[1].query;
    EXPECT_EQ(QueryValue(q, u"answer1"), u"More Info");
    EXPECT_EQ(QueryValue(q, u"answerCmdType1"), u"1");
    EXPECT_EQ(QueryValue(q, u"answerCmd1"), u"http://help.test/topic?id=253");
    EXPECT_EQ(QueryValue(q, u"oppath"), u"shelf9");
    // The generator keeps its mapping after this test, so the help page is taken out again.
    ConfigureUrls(u"<UrlConfig><UrlMappings></UrlMappings></UrlConfig>");
}

// The uniform test of team games goes from the source of truth to the team-event service.
TEST_F(GameKitDropRequestsTest, TheSourceOfTruthAsksTheTeamEventServiceToTestAUniform)
{
    FakeAvManService ttd{u"TtdEvent"};
    local.serve(&ttd);
    clone()->gameKitFramework()->setTeamUniform(kPilot, 3);
    sob()->gameKitFramework()->setTeamUniform(0, 3);
    local.settle();
    // Both refused calls are settled before the valid one is made, so its single call cannot hide
    // one of theirs.
    EXPECT_TRUE(ttd.calls.empty()) << "a clone and doid 0 ask nothing";
    sob()->gameKitFramework()->setTeamUniform(kPilot, 3);
    local.settle();
    ASSERT_EQ(ttd.calls.size(), 1u);
    EXPECT_EQ(ttd.calls[0].command, u"testUniform");
    EXPECT_EQ(ttd.calls[0].authDoid, 1u);
    EXPECT_EQ(QueryValue(ttd.calls[0].query, u"avDoid"), u"42");
    EXPECT_EQ(QueryValue(ttd.calls[0].query, u"uniformId"), u"3");
}

// A tip starts with the owner's name; one tip at a time, and every answer ends it while no tip
// dialog opens.
TEST_F(GameKitDropRequestsTest, ATipAsksForTheOwnersNameOnceAndEveryAnswerEndsIt)
{
    FakeAvManService tipping{u"Tipping"};
    // Holding the answer keeps the first tip open, which the test needs to show that a second one
    // is refused.
    tipping.hold = true;
    local.serve(&tipping);
    local.homeHere({700});
    SetAvManClientFactory(kits.clone.env, local.factory);
    scriptLoaded();
    // Each of these three calls breaks one condition: the wrong copy, no pilot, no tip jar.
    sob()->requestTip(kPilot, 700, true);
    clone()->requestTip(0, 700, true);
    clone()->requestTip(kPilot, 0, true);
    local.settle();
    EXPECT_TRUE(tipping.calls.empty()) << "only a clone, with a pilot and a tip jar";

    clone()->requestTip(kPilot, 700, true);
    // Another jar makes no difference: the tip in progress belongs to the kit, not to the jar.
    clone()->requestTip(kPilot, 701, false);
    local.settle();
    ASSERT_EQ(tipping.calls.size(), 1u) << "a tip in progress refuses the second";
    EXPECT_EQ(tipping.calls[0].command, u"ownerName");
    EXPECT_EQ(QueryValue(tipping.calls[0].query, u"tipjarPoid"), u"700");
    EXPECT_EQ(clone()->tipper(), kPilot);

    struct Case
    {
        const char* name;
        std::u16string answer;
        bool error;
        const char* logged;
    };
    const Case cases[] = {
        {"the owner's name", u"<Answer><Result>1</Result><OwnerName>Bo</OwnerName></Answer>", false, nullptr},
        {"a refusal", u"<Answer><Result>0</Result></Answer>", false, nullptr},
        {"a failure", u"no such jar", true, "4660 tipjar owner name request failed: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case answers the question still held from above. Every answer ends the tip, so
        // each later case has to ask again.
        if (tipping.held.empty()) {
            clone()->requestTip(kPilot, 700, false);
            local.settle();
        }
        ASSERT_EQ(tipping.held.size(), 1u);
        ASSERT_EQ(clone()->tipper(), kPilot);
        tipping.hold = false;
        // In the failure row the answer field holds the error text, so it goes to the other member
        // of the fake.
        if (c.error)
            tipping.errorText = c.answer;
        else
            tipping.answer = c.answer;
        TestLogCapture log;
        // The fake's answer has to be set before the held call is released, and settling then
        // carries it back to the clone.
        tipping.answerHeld();
        local.settle();
        EXPECT_EQ(clone()->tipper(), 0u) << "the tip ended";
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged));
        }
        // The next request must be held again, and an error text left over would turn the next
        // answer into a failure.
        tipping.hold = true;
        tipping.errorText.clear();
    }
    // A kit that stops cancels the question and ends the tip.
    clone()->requestTip(kPilot, 700, false);
    local.settle();
    ASSERT_EQ(tipping.held.size(), 1u);
    // Freezing while the question is open must cancel it and clear the tipper, or the kit would go
    // on refusing tips.
    clone()->setRunMode(RunModeFrozen);
    EXPECT_EQ(tipping.cancels, 1);
    EXPECT_EQ(clone()->tipper(), 0u);
    clone()->setRunMode(RunModeOperating);
    SetAvManClientFactory(kits.clone.env, nullptr);
}

// A source of truth with a logic asks the zone service where its activity zone lies, until it knows.
TEST_F(GameKitDropRequestsTest, AKitWithALogicLearnsItsZonesLocation)
{
    FakeAvManService zones{u"Zone"};
    local.serve(&zones);
    local.homeHere({5000});
    scriptLoaded();
    struct Case
    {
        const char* name;
        std::u16string answer;
        bool error;
        std::u16string location;  // empty: still unknown
        const char* logged;
    };
    // The order matters: a known location ends the questions, so the two rows that leave it
    // unknown come first. An answer without the zone's id is not used, even though it names a
    // place.
    const Case cases[] = {
        {"a failure", u"down", true, u"", "4660 Zone Info lookup failed"},
        {"no zone oid", u"<Answer><Zone><ZoneLocation>Harbor</ZoneLocation></Zone></Answer>", false, u"", nullptr},
        {"the location", u"<Answer><Zone><ZoneOid>5000</ZoneOid><ZoneLocation>Harbor</ZoneLocation></Zone></Answer>",
         false, u"Harbor", "4660 is in activity zone 5000: Harbor"},
    };
    EXPECT_TRUE(zones.calls.empty()) << "no logic: no question";
    // This call gives the source of truth a logic, which is what makes it ask for the location.
    forbidPickUps(sob());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zones.errorText = c.error ? c.answer : u"";
        zones.answer = c.answer;
        // Comparing with the earlier count shows that each refresh asks once more while the
        // location is unknown.
        const size_t before = zones.calls.size();
        TestLogCapture log;
        sob()->requestActivityZoneRefresh();
        run(62);  // zones are looked up again at most every 60 steps
        ASSERT_EQ(zones.calls.size(), before + 1);
        EXPECT_EQ(zones.calls.back().command, u"GetZone");
        EXPECT_EQ(QueryValue(zones.calls.back().query, u"ZoneOid"), u"5000");
        EXPECT_EQ(GameKitText(sob()->zoneLocation()), c.location);
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged));
        }
    }
    const size_t asked = zones.calls.size();
    sob()->requestActivityZoneRefresh();
    run(62);
    EXPECT_EQ(zones.calls.size(), asked) << "a known location is not asked again";
}

TEST_F(GameKitDropRequestsTest, TeleportsGoToAnObjectOrAPlaceAndRepossessionsSkipNoOwner)
{
    FakeAvManService teleport{u"teleport"};
    FakeAvManService repo{u"reposervice"};
    local.serve(&teleport);
    local.serve(&repo);
    local.homeHere({500});
    scriptLoaded();
    // An object id selects gotoObject, and id 0 selects gotoDestination with position, heading and
    // layer. Avatar 0 is dropped, so three calls give two requests.
    sob()->sendTeleportRequest(kPilot, 500, Triple(1, 2, 3), 45.0, 7);
    sob()->sendTeleportRequest(kPilot, 0, Triple(1.5, 2, -3.25), 90.5, -1);
    sob()->sendTeleportRequest(0, 500, Triple(0, 0, 0), 0.0, 0);
    local.settle();
    ASSERT_EQ(teleport.calls.size(), 2u) << "avatar 0: nothing";
    EXPECT_EQ(teleport.calls[0].command, u"gotoObject");
    EXPECT_EQ(QueryValue(teleport.calls[0].query, u"objdoid"), u"500");
    EXPECT_EQ(QueryValue(teleport.calls[0].query, u"requester"), u"1");
    EXPECT_EQ(QueryValue(teleport.calls[0].query, u"destination"), u"") << "an object ignores the position";
    EXPECT_EQ(QueryValue(teleport.calls[0].query, u"doid"), u"42");
    EXPECT_EQ(teleport.calls[1].command, u"gotoDestination");
    EXPECT_EQ(QueryValue(teleport.calls[1].query, u"destination"), u"(1.50000,2.00000,-3.25000)");
    EXPECT_EQ(QueryValue(teleport.calls[1].query, u"heading"), u"90.5");
    // The layer passed was -1, which is replaced by the zone's own layer; further down that layer
    // is 3 and the same argument gives 3.
    EXPECT_EQ(QueryValue(teleport.calls[1].query, u"layer"), u"0");
    zone.layerValue = 3;
    sob()->sendTeleportRequest(kPilot, 0, Triple(0, 0, 0), 0.0, -1);
    sob()->sendTeleportRequest(kPilot, 0, Triple(0, 0, 0), 0.0, 5);
    local.settle();
    ASSERT_EQ(teleport.calls.size(), 4u);
    std::vector<std::u16string> layers{QueryValue(teleport.calls[2].query, u"layer"),
                                       QueryValue(teleport.calls[3].query, u"layer")};
    // Sorting frees the check from the order in which the two requests arrive.
    std::sort(layers.begin(), layers.end());
    EXPECT_EQ(layers, (std::vector<std::u16string>{u"3", u"5"})) << "-1 takes the activity zone's layer";

    sob()->repossessDoid(500, 0);
    sob()->repossessDoid(500, 1);
    sob()->repossessDoid(500, 88);
    local.settle();
    ASSERT_EQ(repo.calls.size(), 1u) << "owners 0 and 1 are refused";
    EXPECT_EQ(repo.calls[0].command, u"repositionobject");
    EXPECT_EQ(QueryValue(repo.calls[0].query, u"requesterDoid"), u"88");
    EXPECT_EQ(QueryValue(repo.calls[0].query, u"doidtoreposition"), u"500");
    EXPECT_EQ(QueryValue(repo.calls[0].query, u"position"), u"avatar");
}

}  // namespace

namespace {

// Adds to the drop tests a vase class whose item list has usable and broken entries, and a way to
// run the scan to its end. Item 31 allows two pieces, item 34 with count 0 allows any number, and
// an item not in the list allows none.
class GameKitOwnershipScanTest : public GameKitDropRequestsTest
{
protected:
    void SetUp() override
    {
        GameKitDropRequestsTest::SetUp();
        assets.put(u"furniture_kit.zs",
                   ReadKitFixture("furniture_kit.zs") +
                       "PIECE_CLASSES.vase.pobList = { { poid = 31, count = 2 }, 'junk', { poid = 'x' }, { poid = 34, count = 0 } }\n");
        sob()->setKitSuspended(false);
        local.homeHere({32, 34});
    }
    // The scan starts on the source of truth's own step once its delay has passed.
    void runScan()
    {
        const s64 first = sob()->firstStep();
        // The scan waits 10800 steps after the kit's first step. The loop ends as soon as a piece
        // has been checked or the delay is over, so it stops even if no scan starts.
        while (kits.loop.clock().currentStepNumber <= first + 10800 && sob()->ownershipScanChecked() == 0)
            kits.steps(1);
        // Answers arrive while settling and are acted on by the following step, so the two
        // alternate until the scan has dealt with its pieces.
        for (int i = 0; i < 20; ++i) {
            local.settle();
            kits.steps(1);
        }
    }
};

TEST_F(GameKitOwnershipScanTest, ItemsAllowingFewerPiecesOrPossessedByOutsidersTakeTheirPiecesAway)
{
    TestLogCapture log(u"GameKit");
    scriptLoaded();
    // Item possession is settled in favour of the zone's owner, so a piece can only go because of
    // the counts.
    pobman.answer = u"<Answer><Success>1</Success><Possessor>42</Possessor></Answer>";
    for (u32 s = 0; s < 3; ++s)
        place(s, u"vase", Triple(s, 0, 1), 0.0, 31, u"pieces/vase.zs");  // count 2: one too many
    place(3, u"vase", Triple(3, 0, 1), 0.0, 32, u"pieces/vase.zs");      // not in the list: none allowed
    place(4, u"vase", Triple(4, 0, 1), 0.0, 34, u"pieces/vase.zs");      // count 0: any number
    place(5, u"vase", Triple(5, 0, 1), 0.0, 34, u"pieces/vase.zs");
    place(6, u"stool", Triple(6, 0, 1));                                 // no item: not asked about
    steps(2);
    const s64 first = sob()->firstStep();
    runScan();
    // The scan must not start before its delay is over.
    EXPECT_GT(kits.loop.clock().currentStepNumber, first + 10800);
    EXPECT_TRUE(log.contains(u"starting ownership scan"));
    // Seven pieces are placed, but the stool has no item, which leaves six to check. The two
    // removed are one surplus vase of item 31 and the vase of item 32.
    EXPECT_TRUE(log.contains(u"ownership scan complete, checked 6 pieces, removed 2"));
    ASSERT_EQ(pobman.calls.size(), 6u);
    EXPECT_EQ(pobman.calls[0].command, u"findpobpossessor");
    EXPECT_EQ(QueryValue(pobman.calls[0].query, u"poid"), u"31");
    // Three pieces exceed the count of 2, so the first one checked goes. After that two remain,
    // which is within the limit, and slots 1 and 2 stay.
    EXPECT_EQ(sob()->piece(0), nullptr) << "the first of three with an item for two goes";
    EXPECT_NE(sob()->piece(1), nullptr);
    EXPECT_NE(sob()->piece(2), nullptr);
    EXPECT_EQ(sob()->piece(3), nullptr);
    EXPECT_NE(sob()->piece(4), nullptr);
    EXPECT_NE(sob()->piece(5), nullptr);
    // Entry 3 is a table whose poid is not a number, while entry 2 is plain text and gets the
    // other line. Neither stops the search, since item 34 in the fourth entry is still found.
    EXPECT_TRUE(log.contains(u"piece vase had mis-formatted poblist entry #3"));
    EXPECT_TRUE(log.contains(u"piece vase returned 0 since PIECE pobList entry was not a lua table"));
}

// One answer of the item service, or an error text in its place, and whether the piece is still
// there after the scan.
struct PossessorCase
{
    const char* name;
    const char16_t* answer;
    const char16_t* error;
    bool stays;
};

// An answer with success 0 counts as a result and costs the piece its place. A failed call says
// nothing about the possessor, so an outage does not empty the kit.
const PossessorCase kPossessorCases[] = {
    {"an outsider", u"<Answer><Success>1</Success><Possessor>555</Possessor></Answer>", u"", false},
    {"the zone's owner", u"<Answer><Success>1</Success><Possessor>42</Possessor></Answer>", u"", true},
    {"success 0", u"<Answer><Success>0</Success></Answer>", u"", false},
    {"service error", u"", u"pobman down", true},
};

class GameKitPossessorTest : public GameKitOwnershipScanTest, public ::testing::WithParamInterface<PossessorCase>
{
};

TEST_P(GameKitPossessorTest, OutsidersLoseThePieceAndFailedAnswersKeepTheOwner)
{
    const PossessorCase& c = GetParam();
    TestLogCapture log(u"GameKit");
    scriptLoaded();
    // One piece of an item that allows two cannot go because of the count, so its fate depends on
    // the possessor alone.
    place(0, u"vase", Triple(0, 0, 1), 0.0, 31, u"pieces/vase.zs");
    steps(2);
    pobman.answer = c.answer;
    pobman.errorText = c.error;
    runScan();
    EXPECT_TRUE(log.contains(u"ownership scan complete, checked 1 pieces"));
    EXPECT_EQ(sob()->piece(0) != nullptr, c.stays);
    // The failure line must appear exactly when the case has an error text. Success 0 removes the
    // piece without being logged as a failure.
    EXPECT_EQ(log.contains(u"ownershipScan result failed"), std::u16string(c.error).size() > 0);
}

// The tests are named by index because gtest allows only letters, digits and underscores in these
// names, and the case names contain spaces.
INSTANTIATE_TEST_SUITE_P(Cases, GameKitPossessorTest, ::testing::ValuesIn(kPossessorCases),
                         [](const auto& info) { return std::string("Case") + std::to_string(info.index); });

}  // namespace
