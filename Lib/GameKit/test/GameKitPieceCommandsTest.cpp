// Piece commands: the entries of a piece's command menu, what choosing one does, and on the
// source of truth the secure-action teleports from a piece's command list and the tip jars' tips
// and emptying, each only for the requester that sent them, the tip commands of a piece, and the
// catalog and tip-jar history pages its commands open.
#include "GameKitRequestsFixture.h"
#include "OutZamtaPageDoubles.h"
#include "RecordingEditBoxDialogs.h"
#include "RecordingWindowSpawner.h"

namespace {

// An avatar id other than the pilot's 42, for requests whose content names someone other than
// their sender.
constexpr u64 kStranger = 99;

// Feeds requests straight into the source of truth's receiving side and reads the outcome from two
// fake services, which keep each call with its command and query.
class GameKitPieceCommandsTest : public GameKitDropRequestsTest
{
protected:
    void SetUp() override
    {
        // The base class sets up first, since the services are added to the local host that it
        // provides.
        GameKitDropRequestsTest::SetUp();
        local.serve(&tipping);
        local.serve(&teleport);
        local.homeHere({500});
    }
    void tip(u64 avoid, u64 poid, u32 amount, bool anonymous)
    {
        // The braces zero the whole event, so fields that a helper doesn't set reach the receiver
        // as 0 and not as leftover bytes.
        GameKitFrameworkDeve e{};
        e.code = 29;
        e.tip.avoid = avoid;
        e.tip.tipjarDoid = poid;
        e.tip.tipAmount = amount;
        e.tip.isAnonymous = anonymous ? 1 : 0;
        receive(e);
        local.settle();
    }
    // The index n counts from 0 through the piece's command list. The request carries only this
    // index, so the destination is read from the receiver's own table and not from what the sender
    // says.
    void secureAction(u64 avoid, u32 component, u32 n)
    {
        GameKitFrameworkDeve e{};
        e.code = 27;
        e.secureAction.avoid = avoid;
        e.secureAction.component = component;
        e.secureAction.n = n;
        receive(e);
        local.settle();
    }

    // The pilot's two teleports: to object 500, then to the place (1.5, 2, -3.25).
    void expectVisitThenPlace()
    {
        // A failed ASSERT leaves only this helper and not the test that called it. Callers
        // therefore check the size again before they index the calls themselves.
        ASSERT_EQ(teleport.calls.size(), 2u);
        EXPECT_EQ(teleport.calls[0].command, u"gotoObject");
        EXPECT_EQ(QueryValue(teleport.calls[0].query, u"objdoid"), u"500");
        EXPECT_EQ(QueryValue(teleport.calls[0].query, u"doid"), u"42");
        EXPECT_EQ(teleport.calls[1].command, u"gotoDestination");
        // The coordinates are written with five decimals, so 1.5 appears as 1.50000 and -3.25 as
        // -3.25000.
        EXPECT_EQ(QueryValue(teleport.calls[1].query, u"destination"), u"(1.50000,2.00000,-3.25000)");
    }

    FakeAvManService tipping{u"Tipping"};
    FakeAvManService teleport{u"teleport"};
};

TEST_F(GameKitPieceCommandsTest, TipGoesToTheTippingServiceForItsOwnSenderOnly)
{
    TestLogCapture log(u"GameKit");
    scriptLoaded();
    tip(kPilot, kItem, 250, true);
    ASSERT_EQ(tipping.calls.size(), 1u);
    EXPECT_EQ(tipping.calls[0].command, u"tip");
    // The call is made under the authority 1, and the pilot appears only as a value in the query.
    // The check of the sender therefore has to happen before this call.
    EXPECT_EQ(tipping.calls[0].authDoid, 1u);
    EXPECT_EQ(QueryValue(tipping.calls[0].query, u"tipperAvoid"), u"42");
    EXPECT_EQ(QueryValue(tipping.calls[0].query, u"tipjarPoid"), u"31");
    EXPECT_EQ(QueryValue(tipping.calls[0].query, u"tipAmount"), u"250");
    EXPECT_EQ(QueryValue(tipping.calls[0].query, u"anonymousTip"), u"1");

    // A tip naming another avatar than its sender is refused.
    tip(kStranger, kItem, 250, false);
    // The count is still that of the accepted tip. The log names both ids, the sender 42 and the
    // claimed 99, and holds exactly one refusal, so the first tip caused none.
    EXPECT_EQ(tipping.calls.size(), 1u);
    EXPECT_EQ(log.count(u" Ignoring request from authdoid 42 to give a tip for avoid 99.\n", 3), 1);
}

TEST_F(GameKitPieceCommandsTest, EmptyingAJarAsksTheTippingServiceForItsOwnSenderOnly)
{
    scriptLoaded();
    // The stranger's request goes first. If it were let through there would be two calls, and the
    // first would name 99 as its requestor.
    for (u64 avoid : {kStranger, kPilot}) {
        GameKitFrameworkDeve e{};
        e.code = 30;
        e.empty.avoid = avoid;
        e.empty.tipjarDoid = kItem;
        receive(e);
    }
    local.settle();
    ASSERT_EQ(tipping.calls.size(), 1u);
    EXPECT_EQ(tipping.calls[0].command, u"empty");
    EXPECT_EQ(QueryValue(tipping.calls[0].query, u"tipjarPoid"), u"31");
    EXPECT_EQ(QueryValue(tipping.calls[0].query, u"requestor"), u"42");
}

TEST_F(GameKitPieceCommandsTest, SecureActionsTeleportToTheCommandsObjectOrPlace)
{
    // The commands are appended to the fixture's script, because they add to a class table that
    // the script has to have built first. The second entry has 0 where the others have a label,
    // and its place still counts from the third element on.
    assets.put(u"furniture_kit.zs", ReadKitFixture("furniture_kit.zs") +
                                        "PIECE_CLASSES.stool.commands = { { 8, 'Visit', 500 },"
                                        " { 9, 0, 1.5, 2, -3.25, 90.5, 3 }, { 9, 'Short', 1, 2, 3 },"
                                        " { 8, 'Nowhere', 0 } }\n");
    scriptLoaded();
    place(5, u"stool", Triple(2, 0, 3));
    steps(2);
    const u32 component = GameKitFirstPieceBlockId + 5;
    ASSERT_NE(sob()->piece(5), nullptr);
    // Confirms that the piece can see its command list, so a refused request below can't be put
    // down to a missing table.
    ASSERT_TRUE(sob()->piecePropertyValue(component, "commands").isTable());
    secureAction(kPilot, component, 0);
    secureAction(kPilot, component, 1);
    // Four of the six requests must come to nothing. Entry 2 stops after three coordinates,
    // without the heading and layer that entry 1 has, and the last request asks for a valid entry
    // on behalf of another avatar.
    secureAction(kPilot, component, 2);  // too few elements
    secureAction(kPilot, component, 3);  // object 0
    secureAction(kPilot, component, 4);  // past the list
    secureAction(kStranger, component, 0);
    expectVisitThenPlace();
    ASSERT_EQ(teleport.calls.size(), 2u);
    EXPECT_EQ(QueryValue(teleport.calls[1].query, u"heading"), u"90.5");
    EXPECT_EQ(QueryValue(teleport.calls[1].query, u"layer"), u"3");
}

// A vase with labelled commands of every form, and a lab-only "nobject" probe with three
// commands, both droppable, on both copies; the clone's pilot owns the zone.
class GameKitPieceMenuTest : public GameKitPieceCommandsTest
{
protected:
    static constexpr u8 kVase = GameKitFirstPieceBlockId + 2;
    static constexpr u8 kProbe = GameKitFirstPieceBlockId + 3;

    void SetUp() override
    {
        GameKitPieceCommandsTest::SetUp();
        // The script has to be in place before scriptLoaded() runs. The vase gets eight list
        // elements, some of them malformed on purpose, and the probe gets three good ones.
        assets.put(u"furniture_kit.zs",
                   ReadKitFixture("furniture_kit.zs") +
                       "PIECE_CLASSES.vase.commands = { { 2, 0, 'For decorators', 5 }, { 2, 1, 'For visitors', 5 },"
                       " { 5, 'Catalog', 'http://example.com/' }, { 3, 7, 'Always', 9 }, { 1 }, { 2, 0 }, 'junk',"
                       " { 4, 1, 7 } }\n"
                       "PIECE_CLASSES.probe = { id = 'probe', layoutClass = 'nobject', commands = {"
                       " { 8, 'Visit', 500 }, { 11, 'Empty Jar' }, { 9, 'Go There', 1.5, 2, -3.25, 90.5, 3 } } }\n"
                       "LAYOUT_DESCRIPTORS.nobject = { droppable = 1, name = 'Object', pluralName = 'Objects' }\n");
        scriptLoaded();
        // Both pieces stand for the item kItem, which is the 31 that the tipping calls name later.
        place(2, u"vase", Triple(1, 0, 1), 0.0, kItem, u"pieces/vase.zs");
        place(3, u"probe", Triple(4, 0, 3), 0.0, kItem);
        // The pieces are placed first and reach the clone only through these steps. The menu tests
        // ask the clone, so they can't start without both pieces there.
        steps(2);
        ASSERT_NE(clone()->piece(2), nullptr);
        ASSERT_NE(clone()->piece(3), nullptr);
    }
    void decorate(bool on)
    {
        // The mode is switched through a variable of the clone's environment and shows only after
        // a step. The assertion stops a test from going on in the wrong mode.
        kits.clone.env->setIntegerVariable(GetStringId(u"decoratorMode"), on ? 4660 : 0);
        steps(1);
        ASSERT_EQ(clone()->decoratorMode(), on);
    }
    // The entries of a piece's menu as the piece asks for them: label, or "-" when not shown.
    std::vector<std::u16string> entries(u8 component, const WChar* pieceClass)
    {
        std::vector<std::u16string> out;
        bool open = false;
        const u32 n = clone()->pieceIsSwappable(component, pieceClass, &open);
        // The count includes entries that aren't shown, so k is the same index that
        // notifySwapRequest() takes. Skipping hidden entries here would shift every later one.
        for (u32 k = 0; k < n; ++k) {
            GameKitPieceChoice choice;
            const bool shown = clone()->pieceChoiceLabel(component, pieceClass, k, &choice);
            // A hidden entry becomes "-" and a shown entry without a label becomes an empty text,
            // so the two can be told apart in the expected lists.
            out.push_back(shown ? GameKitText(choice.label) : u"-");
        }
        return out;
    }
    // The requests the clone sent, decoded.
    std::vector<GameKitFrameworkDeve> sent()
    {
        std::vector<GameKitFrameworkDeve> out;
        // Reads everything recorded so far. A test that wants the requests of one action has to
        // clear the records just before it.
        for (const auto& record : kits.clone.events.records) {
            const std::vector<u8> part = GameKitTestHost::KitPart(record);
            GameKitFrameworkDeve e{};
            unsigned used = 0;
            EXPECT_EQ(GameKitFrameworkDeveDemarshal(part.data(), static_cast<unsigned>(part.size()), &e, &used), 0);
            out.push_back(e);
        }
        return out;
    }
};

TEST_F(GameKitPieceMenuTest, EntriesShowTheirLabelsByTheManipulationCondition)
{
    // A number as second element is a condition: 0 shows the entry to those who may manipulate, 1
    // to those who may not, and the 7 of "Always" to both. The entries that are too short and the
    // plain text are hidden but still take up their index.
    const std::vector<std::u16string> forOwner = {u"For decorators", u"-", u"Catalog", u"Always", u"-", u"-", u"-",
                                                  u"-"};
    EXPECT_EQ(entries(kVase, u"vase"), forOwner) << "not decorating: the list alone";
    // With another owner the pilot counts as a visitor, so the first two entries swap their
    // visibility while the rest of the list keeps its positions.
    zone.owner = 7;
    // The last entry is shown to visitors but has no label (its element 3 is a number).
    const std::vector<std::u16string> forVisitor = {u"-", u"For visitors", u"Catalog", u"Always", u"-", u"-", u"-",
                                                    u""};
    EXPECT_EQ(entries(kVase, u"vase"), forVisitor);
    EXPECT_EQ(clone()->pieceIsSwappable(kVase, nullptr, nullptr), 0u) << "no class";
    EXPECT_EQ(clone()->pieceIsSwappable(GameKitFirstPieceBlockId + 9, u"vase", nullptr), 0u) << "an empty slot";
}

TEST_F(GameKitPieceMenuTest, ThreeCommandsOfADroppableNobjectGiveSixEntriesAndTheFourthPicksItUp)
{
    EXPECT_EQ(entries(kProbe, u"probe"), (std::vector<std::u16string>{u"Visit", u"Empty Jar", u"Go There"}))
        << "not decorating: no built-in entries";
    // Decorating adds the built-in entries behind the listed ones: three commands and three
    // built-ins fill the indexes 0 to 5, so index 6 is refused below.
    decorate(true);
    EXPECT_EQ(entries(kProbe, u"probe"), (std::vector<std::u16string>{u"Visit", u"Empty Jar", u"Go There", u"Pick Up",
                                                                     u"Put Away", u"Change Assets"}));
    EXPECT_EQ(clone()->builtinCommandCount(kVase), 2u) << "a droppable vase: no Change Assets";
    GameKitPieceChoice past;
    EXPECT_FALSE(clone()->pieceChoiceLabel(kProbe, u"probe", 6, &past));
    zone.owner = 7;
    EXPECT_EQ(clone()->builtinCommandCount(kProbe), 0u) << "a pilot who may not manipulate";
    // The pilot gets the zone back before the request, since without the right to manipulate there
    // are no built-in entries and index 3 would name nothing.
    zone.owner = kPilot;

    kits.clone.events.records.clear();
    // Indexes 0 to 2 are the probe's own commands, so 3 is the first built-in entry, Pick Up. It
    // sends two requests in a fixed order: the pick-up first, then the placement that carries the
    // same class and item.
    clone()->notifySwapRequest(kProbe, 3);
    const std::vector<GameKitFrameworkDeve> events = sent();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].code, 18u) << "the pick-up";
    EXPECT_EQ(events[0].pickUp.component, kProbe);
    EXPECT_EQ(events[1].code, 22u) << "the placement that follows the pilot";
    EXPECT_EQ(events[1].place.subcode, 0u);
    EXPECT_EQ(GameKitText(events[1].place.pieceClassId), u"probe");
    EXPECT_EQ(events[1].place.piecePoid, kItem);
    EXPECT_EQ(events[1].place.isFudged, 0u);
    EXPECT_TRUE(clone()->carryStarted());
    // The pose the piece is put back to: the kit stands at (10, 0, 20), the probe at (4, 0, 3) in it.
    Triple world;
    ASSERT_EQ(clone()->piece(3)->posOri(&world, nullptr), 0);
    // The kit is not turned, so the offsets simply add up: 10 + 4 gives 14 and 20 + 3 gives 23.
    EXPECT_NEAR(world.x(), 14.0, 1e-3);
    EXPECT_NEAR(world.z(), 23.0, 1e-3);
}

TEST_F(GameKitPieceMenuTest, PutAwayAsksForThePickUpUnlessTheLogicBlocksIt)
{
    decorate(true);
    kits.clone.events.records.clear();
    clone()->notifySwapRequest(kVase, 8 + 1);  // eight listed commands, then Pick Up, Put Away
    std::vector<GameKitFrameworkDeve> events = sent();
    // Put Away sends the pick-up alone. The placement that Pick Up sends after it is missing, so
    // nothing is carried afterwards.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, 18u);
    EXPECT_EQ(events[0].pickUp.component, kVase);

    forbidPickUps(clone());
    // The mode is set and checked once more after the block, so the empty result below comes from
    // the block and not from built-in entries that are gone.
    decorate(true);
    kits.clone.events.records.clear();
    clone()->notifySwapRequest(kVase, 9);
    clone()->notifySwapRequest(kVase, 8);
    EXPECT_TRUE(sent().empty()) << "neither Put Away nor Pick Up";
    EXPECT_FALSE(clone()->carryStarted());
}

TEST_F(GameKitPieceMenuTest, SecureActionsAndEmptyingRunOnTheSourceOfTruthForThePilot)
{
    // The requests start on the clone and are carried out on the source of truth, hence the run
    // before the services are read. The two teleports are asked for in the order that the helper
    // expects; the emptying goes to the other service, so its position doesn't matter.
    clone()->notifySwapRequest(kProbe, 0);  // Visit
    clone()->notifySwapRequest(kProbe, 2);  // a place
    clone()->notifySwapRequest(kProbe, 1);  // Empty Jar
    run(4);
    expectVisitThenPlace();
    ASSERT_EQ(teleport.calls.size(), 2u);
    ASSERT_EQ(tipping.calls.size(), 1u);
    EXPECT_EQ(tipping.calls[0].command, u"empty");
    EXPECT_EQ(QueryValue(tipping.calls[0].query, u"tipjarPoid"), u"31") << "the piece's item";
    EXPECT_EQ(QueryValue(tipping.calls[0].query, u"requestor"), u"42");

    // The source of truth itself sends nothing.
    sob()->notifySwapRequest(kProbe, 0);
    sob()->notifySwapRequest(kProbe, 1);
    run(4);
    // The counts are those of the clone's requests, so asking the source of truth directly has
    // added nothing.
    EXPECT_EQ(teleport.calls.size(), 2u);
    EXPECT_EQ(tipping.calls.size(), 1u);
}

// Code 10 tips the piece's item, anonymously as the entry's last element says (element 4 after a
// condition, else element 3); an entry too short for its form does nothing.
TEST_F(GameKitPieceMenuTest, TipCommandsTipThePiecesItemAsTheirEntrySays)
{
    // The list is replaced after the script has loaded, and the clone uses the new entries without
    // a reload.
    RunOk("PIECE_CLASSES.probe.commands = { { 10, 'Tip', 1 }, { 10, 0, 'Tip quietly', 1 }, { 10, 0, 'Short' },"
          " { 10, 'Named', 0 }, { 10, 'Bare' } }\n");
    SetAvManClientFactory(kits.clone.env, local.factory);
    RecordingEditBoxDialogs dialogs;
    kits.clone.env->setVariable(StringId(NoticeDialogWithEditBoxMakerEnvName),
                                static_cast<PixNoticeDialogWithEditBoxMaker*>(&dialogs), true);
    // This answers the question for the owner's name, which comes before the dialog in which the
    // amount is typed.
    tipping.answer = u"<Answer><Result>1</Result><OwnerName>Bo</OwnerName></Answer>";
    // Both the name question and the tip go to the same service, so the calls have to be sorted by
    // command before they are counted.
    const auto calls = [&](const WChar* command) {
        std::vector<FakeServiceCall> out;
        for (const FakeServiceCall& c : tipping.calls)
            if (c.command == command)
                out.push_back(c);
        return out;
    };
    // Entry 1 has the condition 0 in second place, so its flag is the fourth element, 1. Entry 2
    // has the condition but ends at its label, and entry 4 has neither condition nor flag, so both
    // do nothing. Entry 3 has no condition, and its third element, 0, makes the tip a named one.
    const struct
    {
        u32 n;
        const WChar* anonymous;  // null: nothing asked
    } cases[] = {{0, u"1"}, {1, u"1"}, {2, nullptr}, {3, u"0"}, {4, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        const size_t asked = calls(u"ownerName").size();
        clone()->notifySwapRequest(kProbe, c.n);
        local.settle();
        if (!c.anonymous) {
            EXPECT_EQ(calls(u"ownerName").size(), asked);
            // No tipper is noted either, so an entry that is too short leaves no half-started tip
            // behind.
            EXPECT_EQ(clone()->tipper(), 0u);
            continue;
        }
        ASSERT_EQ(calls(u"ownerName").size(), asked + 1);
        EXPECT_EQ(QueryValue(calls(u"ownerName").back().query, u"tipjarPoid"), u"31") << "the piece's item";
        ASSERT_NE(dialogs.last(), nullptr);
        // Confirming the amount is the second half of the tip. Only then does the request go to
        // the source of truth, which calls the service during the steps that follow.
        ASSERT_TRUE(dialogs.last()->ok(u"5"));
        run(3);
        ASSERT_FALSE(calls(u"tip").empty());
        EXPECT_EQ(QueryValue(calls(u"tip").back().query, u"anonymousTip"), c.anonymous);
        EXPECT_EQ(QueryValue(calls(u"tip").back().query, u"tipjarPoid"), u"31");
    }
    // Three of the five entries are complete. The total shows that each of them tipped once, which
    // looking at the last call alone would not.
    EXPECT_EQ(calls(u"tip").size(), 3u);
    // The dialog maker is a local object, so the environment must let go of it before the test
    // returns. The client factory is taken back for the same reason of leaving the clone as it
    // was.
    kits.clone.env->setVariable(StringId(NoticeDialogWithEditBoxMakerEnvName), nullptr, true);
    SetAvManClientFactory(kits.clone.env, nullptr);
}

// Catalog commands open the generator's page of their number in the catalog window (code 4 the
// purchase confirmation), code 5 the text as the address, code 6 the text as the page's key, code
// 12 the tip jar's history for the pilot; each brings the browser forward.
TEST_F(GameKitPieceMenuTest, CatalogCommandsOpenTheirPagesAndBringTheBrowserForward)
{
    RunOk("PIECE_CLASSES.probe.commands = { { 2, 'View', 123 }, { 4, 'Buy', 124 }, { 7, 'Rent', 125 },"
          " { 3, 'Photo', 126 }, { 5, 'Web', 'http://example.test/a?b=1' }, { 6, 'Keyed', 'SpecialUrl' },"
          " { 2, 0, 'Labelled', 9 }, { 5, 'Empty', '' }, { 6, 'Unknown', 'NoSuchUrl' }, { 12, 'History' },"
          " { 2, 'No number' } }\n");
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    PoPrintableTbufChain chain(__FILE__, __LINE__);
    chain.appendString(u"<UrlConfig><UrlMappings>"
                       u"<CatalogViewPidUrl>http://shop.test/view/%llu</CatalogViewPidUrl>"
                       u"<CatalogViewPhidUrl>http://shop.test/photo/%llu</CatalogViewPhidUrl>"
                       u"<CatalogViewPidConfirmUrl>http://shop.test/buy/%llu</CatalogViewPidConfirmUrl>"
                       u"<CatalogRentPidConfirmUrl>http://shop.test/rent/%llu</CatalogRentPidConfirmUrl>"
                       u"<SpecialUrl>http://shop.test/special/%llu</SpecialUrl>"
                       u"<TipjarHistoryUrl>http://shop.test/tips/%llu/%llu</TipjarHistoryUrl>"
                       u"</UrlMappings></UrlConfig>");
    ASSERT_TRUE(doc->readFromTbufChain(chain.getTbufChain()));
    PoxUrlGenerator* urls = NewUrlGenerator();
    ASSERT_EQ(urls->configure(doc->rootElement()), Ok);
    // The document is released as soon as the generator is configured, so the pages below are
    // built from what the generator has taken out of it.
    doc->release();
    RecordingWindowSpawner windows;
    RecordingTransitions transitions;
    PixEnvironment* env = kits.clone.env;
    env->setVariable(StringId(u"urlGenerator"), urls->urlGenerate(), true);
    env->setVariable(OutZamtaWindowSpawnerEnvName, static_cast<PixOutZamtaWindowSpawner*>(&windows), true);
    env->setVariable(OutZamtaTransitionManagerEnvName, static_cast<PixOutZamtaTransitionManager*>(&transitions), true);

    // Entry 4 keeps its address as written, query part included. Entry 5 names a page by key and
    // has no number, so its placeholder becomes 0. Entry 9 fills two placeholders, the jar's item
    // 31 and then the pilot 42. The empty address and the unknown key log the error, while entries
    // that lack their number are dropped silently.
    const struct
    {
        u32 n;
        const char* opened;  // null: nothing opens
        bool error;          // the getUrl error is logged
    } cases[] = {
        {0, "window Zamta_Catalog http://shop.test/view/123 raise", false},
        {1, "window Zamta_Confirm_Purchase http://shop.test/buy/124 raise", false},
        {2, "window Zamta_Catalog http://shop.test/rent/125 raise", false},
        {3, "window Zamta_Catalog http://shop.test/photo/126 raise", false},
        {4, "window Zamta_Catalog http://example.test/a?b=1 raise", false},
        {5, "window Zamta_Catalog http://shop.test/special/0 raise", false},
        {6, nullptr, false},  // element 3 is the label, not a number
        {7, nullptr, true},
        {8, nullptr, true},
        {9, "window Zamta_Catalog http://shop.test/tips/31/42 raise", false},
        {10, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        windows.calls.clear();
        transitions.states.clear();
        // A new capture for each entry keeps an error of one command from being counted for the
        // next.
        TestLogCapture log;
        clone()->notifySwapRequest(kProbe, c.n);
        EXPECT_EQ(log.count(u" GameKitFramework1::openCatalogPage - getUrl returned Error.\n", 3), c.error ? 1 : 0);
        if (!c.opened) {
            EXPECT_TRUE(windows.calls.empty());
            EXPECT_TRUE(transitions.states.empty());
            continue;
        }
        // The whole list is compared, so a page that opened twice, or in a second window as well,
        // would fail here.
        EXPECT_EQ(windows.calls, (std::vector<std::string>{c.opened}));
        EXPECT_EQ(transitions.states, (std::vector<u32>{1}));
    }
    // Without a generator no page opens.
    env->setVariable(StringId(u"urlGenerator"), nullptr, true);
    windows.calls.clear();
    // One entry uses a catalog number and the other the tip jar's history, so both ways of
    // building an address are tried without a generator.
    clone()->notifySwapRequest(kProbe, 0);
    clone()->notifySwapRequest(kProbe, 9);
    EXPECT_TRUE(windows.calls.empty());
    // The spawner and the transitions are local objects and the generator is deleted next. All
    // three are out of the environment before they go, so the clone can't reach them while the
    // fixture is taken down.
    env->setVariable(OutZamtaWindowSpawnerEnvName, nullptr, true);
    env->setVariable(OutZamtaTransitionManagerEnvName, nullptr, true);
    urls->deleteMe();
}

}  // namespace
