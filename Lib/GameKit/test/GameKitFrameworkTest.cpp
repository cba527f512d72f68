// The kit object: host configuration, run modes, the order of its step's items, the activity-zone
// lookup, the controller's and the ownership scan's timing, the highlighter registration, logic
// hosting by kit type, the routing of requests and broadcasts, and the service face's answers.
#include "GameKitTestDoubles.h"

#include "GameKitTestHost.h"
#include "RecordingGameKitControlPanel.h"
#include "RecordingSkeletonLinks.h"
#include "TestLogCapture.h"
#include "ZoneDouble.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Marshals into a generous buffer and trims it to the length returned. A refused record returns 0,
// so it shows up here as an empty vector.
std::vector<u8> DeveBytes(const GameKitFrameworkDeve& r)
{
    std::vector<u8> b(2048);
    b.resize(GameKitFrameworkDeveMarshal(r, b.data(), static_cast<unsigned>(b.size())));
    return b;
}

std::vector<u8> DaspBytes(const GameKitFrameworkDasp& r)
{
    std::vector<u8> b(2048);
    b.resize(GameKitFrameworkDaspMarshal(r, b.data(), static_cast<unsigned>(b.size())));
    return b;
}

// Builds the record that puts a piece of the given class into a slot. The slot travels in the
// selector, not in a field.
std::vector<u8> PieceStdBytes(u32 component, const WChar* pieceClass)
{
    GameKitFrameworkDasp r{};
    r.code = 144;
    // Slot 0 has code 16, so slot 4 has code 20 and slot 110, the last one, has 126. The service
    // face uses the same numbers as piece ids.
    r.pieceStdConfig.code = 16 + component;
    r.pieceStdConfig.data.pieceClass = StringIdToStringIdLeaky(GetStringId(pieceClass));
    r.pieceStdConfig.data.pieceScriptId = StringIdToStringIdLeaky(GetStringId(u""));
    return DaspBytes(r);
}

// A source-of-truth kit made by its host, with a zone that outlives it.
struct SourceOfTruthKit
{
    // The order of these members matters twice. The host takes the clock's address, and members
    // are destroyed in reverse, so the host goes before the clock and the zone. Tests also unpack
    // the struct with a structured binding, which assigns names by position.
    TestActivityZone zone;
    TestWobClock clock;
    GameKitTestHost host{&clock};
    GameKitFramework1* kit = host.makeKit(GameKitSob);
    PixGameKitFramework* face = kit->gameKitFramework();
};

// A lamp arrives for slot 4 and the next step makes its piece.
void LampInSlotFourAtTheNextStep(GameKitFramework1* kit, TestWobClock& clock)
{
    // The piece is afterwards found as piece(4) by slot and as 20 by id.
    const std::vector<u8> piece = PieceStdBytes(4, u"lamp");
    kit->receiveDasp(piece.data(), static_cast<u32>(piece.size()));
    clock.advance();
    kit->step();
}

// A kit whose step items and later features record when they run.
class StepRecordingKit final : public GameKitFramework1
{
public:
    // Each step override below appends its name before it calls the base, so this list gives the
    // order in which the items start while the kit still behaves as usual.
    std::vector<std::string> items;
    std::vector<s64> ownershipScans;
    // The step number last passed to stepActivityZone. startOwnershipScan has no argument of its
    // own and takes its time from here.
    s64 now = 0;

    using GameKitFramework1::dispatchDeve;

protected:
    // Being protected, the destructor rules out a kit on the stack or a plain delete in a test.
    // The tests create the kit with new and hand it to the host.
    ~StepRecordingKit() override = default;
    void stepRecordNotices() override {
        items.push_back("recordNotices");
        GameKitFramework1::stepRecordNotices();
    }
    void stepDigests() override {
        items.push_back("digests");
        GameKitFramework1::stepDigests();
    }
    void stepPublish() override {
        items.push_back("publish");
        GameKitFramework1::stepPublish();
    }
    void stepCheckRedigests(s64 s) override
    {
        items.push_back("checkRedigests");
        GameKitFramework1::stepCheckRedigests(s);
    }
    void stepPieceControllerMan() override {
        items.push_back("pieceControllerMan");
        GameKitFramework1::stepPieceControllerMan();
    }
    // Besides recording its name, this item notes the current step. It runs before
    // sanityAndOwnership, so a scan started later in the same step is logged with the right
    // number. The base's result is passed on unchanged.
    bool stepActivityZone(s64 s) override
    {
        items.push_back("activityZone");
        now = s;
        return GameKitFramework1::stepActivityZone(s);
    }
    void stepThisPlaceMenu(bool changed) override
    {
        items.push_back("thisPlaceMenu");
        GameKitFramework1::stepThisPlaceMenu(changed);
    }
    void stepReplacePieces() override {
        items.push_back("replacePieces");
        GameKitFramework1::stepReplacePieces();
    }
    void stepLogic(s64 s) override
    {
        items.push_back("logic");
        GameKitFramework1::stepLogic(s);
    }
    void stepRequestMachines() override {
        items.push_back("requestMachines");
        GameKitFramework1::stepRequestMachines();
    }
    void stepMagicPlacement() override {
        items.push_back("magicPlacement");
        GameKitFramework1::stepMagicPlacement();
    }
    void stepLayout() override {
        items.push_back("layout");
        GameKitFramework1::stepLayout();
    }
    void stepFirstStep(s64 s) override
    {
        items.push_back("firstStep");
        GameKitFramework1::stepFirstStep(s);
    }
    void stepSanityAndOwnership(s64 s) override
    {
        items.push_back("sanityAndOwnership");
        GameKitFramework1::stepSanityAndOwnership(s);
    }
    void stepDecoratorMode() override {
        items.push_back("decoratorMode");
        GameKitFramework1::stepDecoratorMode();
    }
    void stepHighlighter() override {
        items.push_back("highlighter");
        GameKitFramework1::stepHighlighter();
    }
    void stepPendingDeletes() override {
        items.push_back("pendingDeletes");
        GameKitFramework1::stepPendingDeletes();
    }
    void stepReevaluateControllers(s64 s) override
    {
        items.push_back("reevaluateControllers");
        GameKitFramework1::stepReevaluateControllers(s);
    }
    void stepPieces() override {
        items.push_back("pieces");
        GameKitFramework1::stepPieces();
    }
    void stepSwapChoices() override {
        items.push_back("swapChoices");
        GameKitFramework1::stepSwapChoices();
    }
    void stepKitScript() override {
        items.push_back("kitScript");
        GameKitFramework1::stepKitScript();
    }
    void stepPobRequests() override {
        items.push_back("pobRequests");
        GameKitFramework1::stepPobRequests();
    }
    void stepOverrideWindows() override {
        items.push_back("overrideWindows");
        GameKitFramework1::stepOverrideWindows();
    }
    // The one override that does not call its base: the start of the scan is recorded and the scan
    // itself does not run.
    void startOwnershipScan() override { ownershipScans.push_back(now); }

};

// The logic and piece factories are shared by the whole program, so the fixture installs recording
// ones before a test and takes them out again afterwards. Without that, one test's doubles would
// turn up in the next.
class GameKitFramework : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterGameLogicFactory(u"race", &RecordingLogic::Make);
        // Setting a factory returns the one it replaces, which is kept for TearDown.
        previousPieces_ = SetGamePieceFactory(&RecordingPiece::Make);
    }
    void TearDown() override
    {
        // Registering null removes a factory. "gun" is removed as well although SetUp does not add
        // it, because single tests register it for themselves.
        RegisterGameLogicFactory(u"race", nullptr);
        RegisterGameLogicFactory(u"gun", nullptr);
        SetGamePieceFactory(previousPieces_);
        // The log points at a vector local to the test body, which no longer exists when TearDown
        // runs.
        RecordingPiece::log = nullptr;
    }

    // A kit of the type, operating, switched on, with its script loaded.
    static GameKitFramework1* Running(GameKitTestHost& host, u32 role, const WChar* type,
                                      GameKitFramework1* made = nullptr)
    {
        // A test that needs its own kit class passes the object as made. Otherwise that stays null
        // and the host supplies the kit.
        return Start(host.makeKit(role, made), type);
    }
    // The same for a kit already made.
    static GameKitFramework1* Start(GameKitFramework1* kit, const WChar* type)
    {
        // Brings the kit up in a fixed sequence. The name reported as loaded at the end has to be
        // the one given to setGameKitScript, so change both together.
        kit->setRunMode(RunModeOperating);
        kit->setUseGameKit(true);
        kit->setGameKitScript(u"kit.zs");
        kit->setGameKitType(type);
        kit->onScriptLoaded(u"kit.zs");
        return kit;
    }

private:
    GamePieceFactory previousPieces_ = nullptr;
};

// A new kit is frozen with no host; a reboot takes a running kit back to that state.
TEST_F(GameKitFramework, ANewKitIsFrozenAndARebootReturnsItToItsFirstState)
{
    // This kit is created without a host, so the test has to dispose of it itself with deleteMe
    // further down.
    GameKitFramework1* fresh = NewGameKitFramework1();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->runMode(), RunModeFrozen);
    EXPECT_EQ(fresh->diraType(), 0u);
    EXPECT_EQ(fresh->hostDira(), nullptr);
    EXPECT_EQ(fresh->environment(), nullptr);
    EXPECT_TRUE(fresh->layoutNotYetPlaced());
    // The values start away from the identity, so the check proves that the call wrote all four of
    // them.
    FastOri o(0.5f, 0.5f, 0.5f, 0.5f);
    fresh->kitOrientation(&o);
    EXPECT_TRUE(o.x == 0 && o.y == 0 && o.z == 0 && o.w == 1) << "the identity";
    fresh->deleteMe();

    TestWobClock clock;
    GameKitTestHost host(&clock);
    GameKitFramework1* kit = Running(host, GameKitSob, u"race");
    // The piece, the non-zero first step and the index taken below give the reboot something to
    // undo. Without them the checks after it would hold for a kit that had ignored the request.
    LampInSlotFourAtTheNextStep(kit, clock);
    ASSERT_NE(kit->piece(4), nullptr);
    ASSERT_NE(kit->firstStep(), 0);
    EXPECT_EQ(kit->allocatePieceIndex(), 156);

    // Reboot is a command and not a lasting mode: the kit already reads as frozen when the call
    // returns.
    kit->setRunMode(RunModeReboot);
    EXPECT_EQ(kit->runMode(), RunModeFrozen);
    EXPECT_EQ(kit->piece(4), nullptr);
    EXPECT_EQ(kit->pieceCount(), 0u);
    EXPECT_EQ(kit->diraType(), 0u);
    EXPECT_EQ(kit->hostDira(), nullptr);
    EXPECT_EQ(kit->environment(), nullptr);
    EXPECT_EQ(kit->firstStep(), 0);
    EXPECT_TRUE(kit->layoutNotYetPlaced());
    // 156 was handed out before the reboot, so an allocator that had not been reset would answer
    // 157 here.
    EXPECT_EQ(kit->allocatePieceIndex(), 156) << "the index allocator starts again";
}

TEST_F(GameKitFramework, StepRunsItsItemsInOrder)
{
    TestWobClock clock;
    GameKitTestHost host(&clock);
    // The kit is not deleted here, since it is given to the host through Running.
    auto* kit = new StepRecordingKit;
    Running(host, GameKitSob, u"race", kit);
    clock.advance(100);
    kit->step();
    // Comparing whole vectors catches a missing, repeated or misplaced item. A new step item needs
    // an override in StepRecordingKit as well as an entry here.
    const std::vector<std::string> expected = {
        "recordNotices", "digests", "publish", "checkRedigests", "pieceControllerMan", "activityZone",
        "thisPlaceMenu", "replacePieces", "logic", "requestMachines", "magicPlacement", "layout", "firstStep",
        "sanityAndOwnership", "decoratorMode", "highlighter", "pendingDeletes", "reevaluateControllers", "pieces",
        "swapChoices", "kitScript", "pobRequests", "overrideWindows"};
    EXPECT_EQ(kit->items, expected);

    // Nothing steps while the kit is off.
    kit->items.clear();
    // The list was cleared just before, so a single item run while the kit is off would show.
    kit->setUseGameKit(false);
    kit->step();
    EXPECT_TRUE(kit->items.empty());
}

TEST_F(GameKitFramework, ActivityZoneIsLookedUpAtMostOncePerSixtySteps)
{
    TestActivityZone zone;  // outlives the kit
    TestWobClock clock;
    GameKitTestHost host(&clock);
    GameKitFramework1* kit = Running(host, GameKitSob, u"");
    kit->setKitPosition(Triple(10, 10, 0));
    // The host has no zone yet, so every lookup fails, and a refresh is asked for before each
    // step. What spaces the queries is therefore the limit alone: 1, 62, 123, 184, with the next
    // one due at 245, beyond this loop.
    for (int i = 0; i < 200; ++i) {
        clock.advance();
        kit->requestActivityZoneRefresh();
        kit->step();
    }
    // Steps 1, 62, 123 and 184: each more than 60 after the one before.
    EXPECT_EQ(host.zoneQueries, 4);
    EXPECT_EQ(kit->lastZoneLookupStep(), 184);

    // Once found, the zone is kept and asked again only on request.
    host.zone = &zone;
    // The loop runs from step 201 to 270 and so passes 245, the first step at which another lookup
    // is allowed.
    for (int i = 0; i < 70; ++i) {
        clock.advance();
        kit->step();
    }
    EXPECT_EQ(kit->activityZone(), &zone);
    const int queries = host.zoneQueries;
    // 200 steps would leave room for several lookups. The unchanged count shows that a found zone
    // is not looked up again without a request.
    for (int i = 0; i < 200; ++i) {
        clock.advance();
        kit->step();
    }
    EXPECT_EQ(host.zoneQueries, queries);
    // The source of truth registers for the zone's participants.
    ASSERT_EQ(zone.users.size(), 1u);
}

// The doid decides the phase: the controller steps when the step number and the doid leave the
// same remainder by 32. This spreads kits with different doids over different steps.
TEST_F(GameKitFramework, ControllerStepsEveryThirtyTwoStepsOnStepsOfItsDoidAndNeverWithoutALogic)
{
    struct Case
    {
        u64 doid;
        const WChar* type;
        std::vector<s64> expected;
    };
    // 4660 leaves 20 and 4661 leaves 21. From step 61 on, the first match for 20 is 64 + 20 = 84,
    // followed by 116 and 148. "chess" has no logic, so its controller is not stepped at all.
    const Case cases[] = {
        {4660, u"race", {84, 116, 148}},  // 4660 = 145 * 32 + 20
        {4661, u"race", {85, 117, 149}},
        {4660, u"chess", {}},
    };
    for (const Case& c : cases) {
        TestWobClock clock;
        // Starting at 60 and advancing 100 times covers steps 61 to 160. The next match would be
        // 180 for the first doid.
        clock.currentStepNumber = 60;
        GameKitTestHost host(&clock, c.doid);
        GameKitFramework1* kit = Running(host, GameKitSob, c.type);
        RecordingController controller;
        kit->setController(&controller);
        std::vector<s64> seen;
        for (int i = 0; i < 100; ++i) {
            clock.advance();
            // The controller keeps only a running count, so comparing it around the step tells at
            // which step numbers it was called.
            const int before = controller.stepCalls;
            kit->step();
            if (controller.stepCalls != before)
                seen.push_back(clock.currentStepNumber);
        }
        EXPECT_EQ(seen, c.expected) << c.doid;
    }
}

TEST_F(GameKitFramework, OwnershipScanStartsOnlyMoreThan10800StepsAfterTheFirst)
{
    TestActivityZone zone;  // outlives the kit
    TestWobClock clock;
    GameKitTestHost host(&clock);
    host.zone = &zone;
    auto* kit = new StepRecordingKit;
    Running(host, GameKitSob, u"", kit);
    kit->setKitPosition(Triple(1, 1, 0));
    // A kit starts out suspended, and a suspended kit starts no scan, so this has to be lifted
    // before the timing can be tested.
    kit->setKitSuspended(false);
    clock.currentStepNumber = 1000;
    kit->step();
    // The wait is measured from this step, so it must be pinned before the clock jumps.
    ASSERT_EQ(kit->firstStep(), 1000);
    // Exactly 10800 steps later is still too early. The next number, 11801, is the first that
    // counts as more.
    clock.currentStepNumber = 1000 + 10800;
    kit->step();
    EXPECT_TRUE(kit->ownershipScans.empty());
    clock.currentStepNumber = 1000 + 10801;
    kit->step();
    EXPECT_EQ(kit->ownershipScans, std::vector<s64>{11801});
    // The condition still holds at 20000, yet the count stays at one: passing the limit starts a
    // single scan and not one per step.
    clock.currentStepNumber = 20000;
    kit->step();
    EXPECT_EQ(kit->ownershipScans.size(), 1u);
}

TEST_F(GameKitFramework, SuspendedKitNeverRegistersWithTheHighlighterButItsPiecesStep)
{
    TestActivityZone zone;  // these two outlive the kit
    std::vector<std::string> pieceLog;
    TestWobClock clock;
    GameKitTestHost host(&clock);
    host.zone = &zone;
    RecordingHighlighter highlighter;
    // The variable is given the address of the interface part, which can differ from that of the
    // whole double. The cast keeps the stored pointer in the type it is registered as.
    host.env->setVariable(GetStringId(u"labelObjectHighlights"), static_cast<PixObjectHighlighter*>(&highlighter));
    RecordingPiece::log = &pieceLog;
    auto* kit = new StepRecordingKit;
    Running(host, GameKitSob, u"", kit);
    const std::vector<u8> piece = PieceStdBytes(5, u"chair");
    kit->receiveDasp(piece.data(), static_cast<u32>(piece.size()));
    kit->setKitPosition(Triple(1, 1, 0));
    // 200 steps, 100 numbers apart, reach far beyond the 10800 of the ownership scan. If no scan
    // has started by the end, the suspension is the reason and not the time.
    for (int i = 0; i < 20000; i += 100) {
        clock.advance(100);
        kit->step();
    }
    EXPECT_TRUE(highlighter.registered.empty());
    EXPECT_FALSE(kit->highlighterRegistered());
    EXPECT_TRUE(kit->ownershipScans.empty());
    // The count equals the number of loop passes, so the piece is created and stepped within the
    // very first one. That fits the item order, in which replacePieces comes before pieces.
    EXPECT_EQ(std::count(pieceLog.begin(), pieceLog.end(), "step 5"), 200);

    // No step follows this call or the next one. Both the registration and its removal happen
    // within setKitSuspended itself.
    kit->setKitSuspended(false);
    EXPECT_EQ(highlighter.registered, std::vector<u64>{4660});
    kit->setKitSuspended(true);
    EXPECT_EQ(highlighter.unregistered, 1);
    // Suspending also strips the piece's effects, and does so once.
    EXPECT_EQ(std::count(pieceLog.begin(), pieceLog.end(), "destroyEffects 5"), 1);
}

// While its host holds it the kit's pieces lose their effects instead of stepping; the test face
// answers the host doid and whether a position lies in the kit's zone; a std record without a kit
// type that drops the layout is logged.
TEST_F(GameKitFramework, HeldHostTestFaceAndAStdRecordWithoutAType)
{
    TestActivityZone zone;  // these two outlive the kit
    std::vector<std::string> pieceLog;
    TestWobClock clock;
    GameKitTestHost host(&clock);
    RecordingPiece::log = &pieceLog;
    GameKitFramework1* kit = Running(host, GameKitSob, u"");
    // The test face is taken before there is a zone and used again after one is found, so its
    // answers follow the kit's present state.
    PiGameKitTest* test = kit->gameKitFramework()->gameKitTest();
    EXPECT_EQ(test->kitDoid(), 4660u);
    EXPECT_FALSE(test->isPilotAtPosition(Triple(1, 1, 0))) << "no zone yet";
    const std::vector<u8> piece = PieceStdBytes(5, u"chair");
    kit->receiveDasp(piece.data(), static_cast<u32>(piece.size()));
    // Setting the zone on the host is not enough. The kit looks for it during a step, which is why
    // the position check waits until after the step below.
    host.zone = &zone;
    kit->setKitPosition(Triple(1, 1, 0));
    clock.advance();
    kit->step();
    EXPECT_TRUE(test->isPilotAtPosition(Triple(1, 1, 0)));
    // The test zone contains x = 1 but not x = -1.
    EXPECT_FALSE(test->isPilotAtPosition(Triple(-1, 1, 0)));
    ASSERT_EQ(std::count(pieceLog.begin(), pieceLog.end(), "step 5"), 1);

    pieceLog.clear();
    // The effects go at once, before any step has run.
    kit->setHostHeld(true);
    EXPECT_EQ(pieceLog, std::vector<std::string>{"destroyEffects 5"});
    clock.advance();
    kit->step();
    EXPECT_EQ(std::count(pieceLog.begin(), pieceLog.end(), "step 5"), 0);
    // Two in total since the log was cleared: one from setHostHeld and one from the step made
    // while held, which removed effects in place of stepping the piece.
    EXPECT_EQ(std::count(pieceLog.begin(), pieceLog.end(), "destroyEffects 5"), 2);
    kit->setHostHeld(false);
    clock.advance();
    kit->step();
    EXPECT_EQ(std::count(pieceLog.begin(), pieceLog.end(), "step 5"), 1);

    TestLogCapture log(u"GameKit");
    // Code 33 selects the std record. Its type is left empty while the script is named, which is
    // the combination the log message reports.
    GameKitFrameworkDasp std{};
    std.code = 33;
    std.std.gameKitType.gameKitType = StringIdToStringIdLeaky(GetStringId(u""));
    std.std.gameKitScript.filename = StringIdToStringIdLeaky(GetStringId(u"kit.zs"));
    const std::vector<u8> bytes = DaspBytes(std);
    kit->receiveDasp(bytes.data(), static_cast<u32>(bytes.size()));
    // The record takes effect in the step, so the log is examined after it.
    clock.advance();
    kit->step();
    EXPECT_TRUE(log.has(u"tag=0a8122ea 4660 got useLayout = 0 with null KitType. (prev useLayout=0) (script "
                        u"'kit.zs').  Could be important!\n",
                        4));
    kit->setUseGameKit(false);
}

TEST_F(GameKitFramework, StopThenStartOperatingLeavesNoHudTeleportOrLinkBehind)
{
    TestActivityZone zone;  // outlives the kit
    RecordingGameKitControlPanel panel;
    TestWobClock clock;
    GameKitTestHost host(&clock);
    host.zone = &zone;
    host.env->setVariable(StringId(GameKitControlPanelEnvName), static_cast<PixGameKitControlPanel*>(&panel));
    GameKitFramework1* kit = Running(host, GameKitSob, u"race");
    kit->setKitPosition(Triple(1, 1, 0));
    clock.advance();
    kit->step();
    ASSERT_EQ(zone.users.size(), 1u);
    RecordingController controller;
    kit->setController(&controller);
    kit->createHudFromDescription(0, u"<hud></hud>");
    // 0 and 7 are both accepted, while 8 below is not, so the table has eight places and the count
    // stays at 2.
    kit->createHudFromDescription(7, u"<hud></hud>");
    kit->createHudFromDescription(8, u"<hud></hud>");  // beyond the table: ignored
    EXPECT_EQ(kit->hudCount(), 2u);
    // This leaves one queued vehicle move. With the HUDs and the link it gives the restart below
    // something of each kind to clear.
    kit->teleportAvatar(55, 1000, 1100, Triple(1, 2, 3), FastOri(), false);
    EXPECT_EQ(kit->vehicleMoveCount(), 1u);
    kit->addPendingLink(9, 55);

    kit->setRunMode(RunModeFrozen);
    // The checks come after both mode changes, so they state what must be gone once the kit
    // operates again and not which of the two changes removes it.
    kit->setRunMode(RunModeOperating);
    EXPECT_EQ(kit->hudCount(), 0u);
    EXPECT_EQ(kit->vehicleMoveCount(), 0u);
    EXPECT_EQ(kit->avatarInfoCount(), 0u);
    EXPECT_EQ(kit->clubInfoCount(), 0u);
    EXPECT_EQ(kit->pendingLinkCount(), 0u);
    EXPECT_EQ(kit->controller(), nullptr);
    // The link is given back through the host, with its id and doid, and not merely forgotten by
    // the kit.
    EXPECT_EQ(host.droppedLinks, (std::vector<std::pair<u32, u64>>{{9, 55}}));
    EXPECT_TRUE(zone.users.empty());
}

TEST_F(GameKitFramework, KitTypeChoosesTheLogicUnit)
{
    // SetUp registers only "race". With "gun" added, two types are served by the recording logic.
    RegisterGameLogicFactory(u"gun", &RecordingLogic::Make);
    struct Case
    {
        const WChar* type;
        bool logic;
        bool recording;  // one of the test logics registered for race and gun
    };
    // The type is matched without regard to case. "party" and "action" get a logic that is not the
    // recording one, and an unknown or empty type gets none.
    const Case cases[] = {{u"RACE", true, true},  {u"Race", true, true},    {u"gun", true, true},
                          {u"party", true, false}, {u"action", true, false}, {u"other", false, false},
                          {u"", false, false}};
    for (const Case& c : cases) {
        TestWobClock clock;
        GameKitTestHost host(&clock);
        GameKitFramework1* kit = host.makeKit(GameKitSob);
        // last is static and would still point at the logic of the previous case.
        RecordingLogic::last = nullptr;
        // Frozen: the logic is made at once.
        kit->setGameKitType(c.type);
        // The length serves as the failure label, since gtest does not print a char16_t string as
        // text.
        EXPECT_EQ(kit->logic() != nullptr, c.logic) << std::char_traits<WChar>::length(c.type);
        EXPECT_EQ(RecordingLogic::last != nullptr, c.recording);
        if (c.recording) {
            ASSERT_NE(RecordingLogic::last, nullptr);
            // The logic must be given its framework before any other call, because the later calls
            // may need it.
            EXPECT_EQ(RecordingLogic::last->calls.front(), "setGameKitFramework");
        }
    }
    // No logic for a kind whose unit is not there.
    RegisterGameLogicFactory(u"gun", nullptr);
    EXPECT_EQ(NewGameLogicUnit(u"gun"), nullptr);
    // "party" is not open to registration: the call reports false and the factory is not taken.
    EXPECT_FALSE(RegisterGameLogicFactory(u"party", &RecordingLogic::Make));
}

TEST_F(GameKitFramework, OnAnOperatingKitTheTypeOnlyChangesThePublishedRecord)
{
    TestWobClock clock;
    GameKitTestHost host(&clock);
    // The role matters here: this kit is a clone and gets its type by record, not through
    // setGameKitType.
    GameKitFramework1* kit = host.makeKit(GameKitClob);
    kit->setRunMode(RunModeOperating);
    kit->setUseGameKit(true);
    // A clone takes the type from the std record it receives.
    GameKitFrameworkDasp std{};
    std.code = 33;
    std.std.gameKitType.gameKitType = StringIdToStringIdLeaky(GetStringId(u"race"));
    std.std.gameKitScript.filename = StringIdToStringIdLeaky(GetStringId(u""));
    const std::vector<u8> bytes = DaspBytes(std);
    kit->receiveDasp(bytes.data(), static_cast<u32>(bytes.size()));
    // Receiving the record creates nothing. The logic appears in the step that follows.
    EXPECT_EQ(kit->logic(), nullptr);
    clock.advance();
    kit->step();
    ASSERT_NE(kit->logic(), nullptr);
    // An existing logic stays when the type changes.
    PixGameLogicUnit* logic = kit->logic();
    std.std.gameKitType.gameKitType = StringIdToStringIdLeaky(GetStringId(u"party"));
    const std::vector<u8> party = DaspBytes(std);
    kit->receiveDasp(party.data(), static_cast<u32>(party.size()));
    clock.advance();
    kit->step();
    // The pointer itself is compared, so a logic that had been replaced by another one would fail
    // even if its type were right.
    EXPECT_EQ(kit->logic(), logic);
}

TEST_F(GameKitFramework, FirstStepAnnouncesPresentPiecesThenStepsTheLogic)
{
    TestWobClock clock;
    GameKitTestHost host(&clock);
    GameKitFramework1* kit = Running(host, GameKitSob, u"race");
    RecordingLogic* logic = RecordingLogic::last;
    ASSERT_NE(logic, nullptr);
    // The slots arrive out of order on purpose. The notices below come in rising slot order and
    // carry ids, slot plus 16: 0, 3 and 110 become 16, 19 and 126.
    for (u32 c : {3u, 0u, 110u}) {
        const std::vector<u8> piece = PieceStdBytes(c, u"chair");
        kit->receiveDasp(piece.data(), static_cast<u32>(piece.size()));
    }
    clock.advance();
    kit->step();
    EXPECT_EQ(logic->only("pieceCreated"),
              (std::vector<std::string>{"pieceCreated 16", "pieceCreated 19", "pieceCreated 126"}));
    // The first step only announces the pieces. The logic's own steps begin with the next one,
    // number 2, so the logic knows its pieces before it runs.
    EXPECT_TRUE(logic->steps.empty());
    clock.advance();
    kit->step();
    EXPECT_EQ(logic->steps, std::vector<u64>{2});
    // The kit switched off releases its logic and its pieces.
    const int deleted = RecordingLogic::deleted;
    kit->setUseGameKit(false);
    EXPECT_EQ(RecordingLogic::deleted, deleted + 1);
    EXPECT_EQ(kit->logic(), nullptr);
    EXPECT_EQ(kit->piece(3), nullptr);
}

TEST_F(GameKitFramework, LogicAndActionRequestsAndBroadcastsReachTheirReceivers)
{
    TwoGameKits k;
    for (GameKitTestHost* h : {&k.sob, &k.clone})
        Start(h->kit, u"race");
    k.clone.kit->receiveDasp(nullptr, 0);
    // The downcast is valid because the factory that SetUp registered for "race" makes
    // RecordingLogic objects.
    RecordingLogic* sobLogic = static_cast<RecordingLogic*>(k.sob.kit->logic());
    RecordingLogic* cloneLogic = static_cast<RecordingLogic*>(k.clone.kit->logic());
    ASSERT_NE(sobLogic, nullptr);
    ASSERT_NE(cloneLogic, nullptr);
    RecordingController sobController, cloneController;
    k.sob.kit->setController(&sobController);
    k.clone.kit->setController(&cloneController);

    // A logic request from the clone reaches the SOB's logic with the requester.
    const u8 data[] = {7, 8, 9};
    // Block id 3 and length 3. The received text puts the requester, 42, in front of both.
    k.clone.kit->sendLogicDeve(3, 3, data);
    k.steps(1);
    EXPECT_EQ(sobLogic->only("deve"), std::vector<std::string>{"deve 42 3 [7,8,9]"});
    // A logic broadcast from the SOB reaches every copy's logic.
    k.sob.kit->sendLogicDanim(200, 2, data);
    k.steps(1);
    EXPECT_EQ(sobLogic->only("danim"), std::vector<std::string>{"danim 200 [7,8]"});
    EXPECT_EQ(cloneLogic->only("danim"), std::vector<std::string>{"danim 200 [7,8]"});

    // Action requests reach the SOB's controller; action broadcasts reach a clone's controller only
    // while the pilot is in the zone.
    // A request carries nine numbers (to, code, num1..num7) and arrives after its requester.
    auto* cloneControls = static_cast<PixGameKitControls*>(k.clone.kit);
    auto* sobControls = static_cast<PixGameKitControls*>(k.sob.kit);
    cloneControls->sendDeve(5, 6, 11, 12, 13, 14, 15, 16, 17);
    k.steps(1);
    // The requester's doid leads here too, followed by the nine numbers in the order they were
    // sent.
    EXPECT_EQ(sobController.calls.back(), "deve 42 5 6 11 12 13 14 15 16 17");
    // The clone's pilot is still outside the zone, so this first broadcast must leave no trace in
    // its controller. Repeating it after pilotIn is set changes that one condition.
    sobControls->sendDanim(5, 6, 11, 12, 13, 14, 15, 16, 17, 88);
    k.steps(1);
    EXPECT_EQ(std::count_if(cloneController.calls.begin(), cloneController.calls.end(),
                            [](const std::string& c) { return c.rfind("danim", 0) == 0; }),
              0);
    k.clone.pilotIn = true;
    sobControls->sendDanim(5, 6, 11, 12, 13, 14, 15, 16, 17, 88);
    k.steps(1);
    // The broadcast has a tenth number, 88, and no requester in front.
    EXPECT_EQ(cloneController.calls.back(), "danim 5 6 11 12 13 14 15 16 17 88");
    // The SOB's own controller never hears the broadcast.
    EXPECT_EQ(std::count_if(sobController.calls.begin(), sobController.calls.end(),
                            [](const std::string& c) { return c.rfind("danim", 0) == 0; }),
              0);
}

TEST_F(GameKitFramework, RequestsWithoutAReceiverAreIgnoredOrAnsweredWith130)
{
    TestLogCapture log(u"GameKit");
    TestWobClock clock;
    GameKitTestHost host(&clock);
    // StepRecordingKit is used because it makes dispatchDeve callable from a test, which gives
    // access to the result and the detail.
    auto* kit = new StepRecordingKit;
    Running(host, GameKitSob, u"other", kit);
    ASSERT_EQ(kit->logic(), nullptr);
    GameKitFrameworkDeve r{};
    r.code = 19;
    r.logicData.blockId = 1;
    r.logicData.blockLen = 2;
    const std::vector<u8> bytes = DeveBytes(r);
    kit->receiveDeve(42, bytes.data(), static_cast<u32>(bytes.size()));
    u32 detail = 0;
    // Without a logic the request is dropped and still answered with 0, the same as one that was
    // handled.
    EXPECT_EQ(kit->dispatchDeve(42, r, &detail), 0u);

    struct Case
    {
        u32 code;
        u32 result;
        u32 detail;
    };
    // An unknown code gives 130, with the code less 16 as detail: 31 gives 15 and 129 gives 113.
    // For 15 the unsigned subtraction wraps round to 0xFFFFFFFF.
    const Case cases[] = {{16, 0, 0}, {28, 0, 0}, {30, 0, 0}, {31, 130, 15}, {15, 130, 0xFFFFFFFFu}, {129, 130, 113}};
    for (const Case& c : cases) {
        GameKitFrameworkDeve d{};
        d.code = c.code;
        EXPECT_EQ(kit->dispatchDeve(42, d, &detail), c.result) << c.code;
        EXPECT_EQ(detail, c.detail) << c.code;
    }
    // The tip jar is emptied only at its owner's request.
    GameKitFrameworkDeve empty{};
    empty.code = 30;
    empty.empty.avoid = 7;
    const std::vector<u8> emptyBytes = DeveBytes(empty);
    kit->receiveDeve(42, emptyBytes.data(), static_cast<u32>(emptyBytes.size()));
    // The requester 42 is not the owner. The log line is the visible sign that the request was
    // turned down.
    EXPECT_TRUE(log.has(u"4660 Ignoring request from authdoid 42 to empty tipjar.\n", 4));
    // Bytes that are no request are dropped.
    const u8 junk[] = {0x13, 0xFF};
    kit->receiveDeve(42, junk, sizeof junk);
    kit->receiveDeve(42, nullptr, 0);
}

TEST_F(GameKitFramework, ServiceFaceAnswersWithoutPieces)
{
    SourceOfTruthKit rig;
    // The binding is a reference, so the names stand for the members of rig and nothing is copied.
    auto& [zone, clock, host, kit, face] = rig;
    // No logic: no participant.
    EXPECT_EQ(face->participantOfObject(12, 100, 0, 0), 255);
    EXPECT_EQ(face->maxPiecesAllowed(), 64u);
    EXPECT_EQ(face->hostMemberCode(), 134u * 256);
    EXPECT_EQ(face->diraType(), GameKitSob);
    EXPECT_EQ(face->kitDoid(), 4660u);
    EXPECT_EQ(face->hostDira(), static_cast<PixObstacleDira*>(&host));
    EXPECT_EQ(face->environment(), host.env);
    EXPECT_EQ(face->hostHelperInfo(), 0u);
    EXPECT_EQ(face->gameKitTest(), static_cast<PiGameKitTest*>(kit));
    // 16 is the id of slot 0, which is empty. 200 is not the id of a piece slot. Both get the same
    // answer.
    EXPECT_EQ(face->pieceObject(16), nullptr);
    EXPECT_EQ(face->pieceObject(200), nullptr);
    EXPECT_EQ(face->activityZone(), nullptr);
    // Without a zone the two permissions differ: manipulating pieces is refused to 77, while
    // decorating is allowed.
    EXPECT_FALSE(face->playerCanManipulate(77));
    EXPECT_TRUE(face->playerMayDecorate(77));
    EXPECT_EQ(face->pilotDoid(), 0u);
    // The pilot is read from the environment at the time of the call, so the new value shows
    // without a step.
    host.env->setIntegerVariable(GetStringId(u"pilotDoid"), 42);
    EXPECT_EQ(face->pilotDoid(), 42u);

    // Piece indexes from 156 upwards, given-back ones first, 255 when none is left.
    EXPECT_EQ(face->allocatePieceIndex(), 156);
    EXPECT_EQ(face->allocatePieceIndex(), 157);
    face->releasePieceIndex(156);
    // 255 is not an index, so giving it back must not add it to the free ones. The next
    // allocations are 156 and then 158.
    face->releasePieceIndex(255);
    EXPECT_EQ(face->allocatePieceIndex(), 156);
    // 156 and 157 are out again at this point, so the fresh ones run from 158 to 254. That makes
    // 99 indexes in total, and running out is a lasting state, as the two checks after the loop
    // show.
    for (int i = 158; i < 255; ++i)
        ASSERT_EQ(face->allocatePieceIndex(), i);
    EXPECT_EQ(face->allocatePieceIndex(), 255);
    EXPECT_EQ(face->allocatePieceIndex(), 255);

    // The owner follows the activity zone.
    EXPECT_EQ(face->ownerDoid(), 99u);
    EXPECT_EQ(face->zoneOwnerDoid(), 99u);
    host.zone = &zone;
    kit->setUseGameKit(true);
    kit->setKitPosition(Triple(1, 1, 0));
    clock.advance();
    // The zone is taken up in this step. Until then the owner, the name and the permissions would
    // still be those of a kit without a zone.
    kit->step();
    EXPECT_EQ(face->ownerDoid(), 77u);
    EXPECT_EQ(face->zoneOwnerDoid(), 77u);
    EXPECT_TRUE(face->playerCanManipulate(77));
    // Doid 0 stands for nobody and gets no rights even when a zone is present.
    EXPECT_FALSE(face->playerCanManipulate(0));
    EXPECT_EQ(std::u16string(face->zoneName().chars()), u"Test Zone");

    // Deleting a piece twice before the step is logged.
    TestLogCapture log(u"GameKit");
    face->scheduleDeletePiece(20);
    // No step runs between the two calls, so the first deletion is still pending when the second
    // is asked for.
    face->scheduleDeletePiece(20);
    EXPECT_TRUE(log.has(u"4660 tried to delete a piece (id=20) while delete still pending on it", 4));
    // A pending link is dropped when its last reference goes.
    face->addPendingLink(3, 8);
    face->addPendingLink(3, 8);
    face->releasePendingLink(3, 8);
    EXPECT_TRUE(host.droppedLinks.empty());
    face->releasePendingLink(3, 8);
    EXPECT_EQ(host.droppedLinks.size(), 1u);
}

// The face's further answers on a kit that holds no piece.
TEST_F(GameKitFramework, ServiceFaceFurtherAnswersWithoutPieces)
{
    SourceOfTruthKit rig;
    auto& [zone, clock, host, kit, face] = rig;

    // Host links and services as the host and the environment set them.
    EXPECT_EQ(face->hostSwob(), nullptr);
    EXPECT_EQ(face->hostHelper(), nullptr);
    EXPECT_EQ(face->scriptEngine(), nullptr);
    EXPECT_EQ(face->rovivCompass(), nullptr);
    int compass = 0;
    // An arbitrary address is enough, because the face hands back the stored pointer without using
    // it.
    host.env->setVariable(GetStringId(u"rovivCompass"), &compass);
    EXPECT_EQ(face->rovivCompass(), &compass);
    EXPECT_FALSE(face->pilotInZone());
    host.pilotIn = true;
    EXPECT_TRUE(face->pilotInZone());

    // The kit's pose as the host last gave it.
    kit->setKitPosition(Triple(4, 5, 6));
    // 0.6 and 0.8 make a unit quaternion (0.36 + 0.64 = 1), so the values can be compared
    // unchanged.
    const FastOri turned(0.0f, 0.6f, 0.0f, 0.8f);
    kit->setKitOrientation(turned);
    Triple position;
    FastOri orientation = FastOri::identity();
    face->kitPosition(&position);
    face->kitOrientation(&orientation);
    EXPECT_TRUE(position.x() == 4 && position.y() == 5 && position.z() == 6);
    EXPECT_EQ(orientation.y, 0.6f);
    EXPECT_EQ(orientation.w, 0.8f);

    // The kit type is the std record's.
    EXPECT_TRUE(face->gameKitType().isNull() || *face->gameKitType().chars() == 0);
    kit->setGameKitType(u"party");
    EXPECT_EQ(std::u16string(face->gameKitType().chars()), u"party");

    // No piece in a piece slot: nothing to answer.
    bool swap = true;
    GameKitPieceChoice choice;
    Triple p(7, 7, 7);
    FastOri o = FastOri::identity();
    EXPECT_EQ(face->slotsUsed(), 0u);
    EXPECT_FALSE(face->pieceNoDefault(16));
    EXPECT_EQ(face->pieceIsSwappable(16, u"lamp", &swap), 0u);
    EXPECT_FALSE(swap);
    // Here 1 is the answer for failure, unlike the neighbouring calls, which return false, null or
    // 0.
    EXPECT_EQ(face->pieceAnchorPosOri(16, u"seat", &p, &o), 1);
    EXPECT_EQ(face->pieceProperty(16, StringId(u"name")), nullptr);
    EXPECT_FALSE(face->componentPosition(16, &p, &o));
    // A player block of a logic that names no avatar has no position.
    EXPECT_FALSE(face->componentPosition(150, &p, &o));
    // A slot whose record rests on nothing has the empty layout class.
    StringId layoutClass(u"x");
    EXPECT_TRUE(face->pieceLayoutClass(0, &layoutClass));
    EXPECT_TRUE(layoutClass.isNull() || *layoutClass.chars() == 0);
    face->cancelPlacement();
    EXPECT_EQ(kit->pieceCount(), 0u);

    // Avatars are found through the doid-to-dira map.
    EXPECT_EQ(face->avatarSkeleton(42), nullptr);
    EXPECT_EQ(face->vehicleControls(42), nullptr);
    EXPECT_EQ(face->weaponControls(42), nullptr);
    EXPECT_FALSE(face->avatarPosition(42, nullptr, nullptr));
    // From here on the host knows avatar 42. Position and vehicle are separate entries, so the
    // vehicle is still missing until it is added below.
    host.positions[42] = Triple(1, 2, 3);
    EXPECT_TRUE(face->avatarPosition(42, nullptr, nullptr)) << "nothing asked: found is enough";
    EXPECT_TRUE(face->avatarPosition(42, &p, &o));
    EXPECT_TRUE(p.x() == 1 && p.y() == 2 && p.z() == 3);
    RecordingVehicle car;
    host.vehicles[42] = &car;
    EXPECT_EQ(face->vehicleControls(42), static_cast<PixGameKitVehicleControls*>(&car));

    // Without a zone: no zone, no location, and the zone manager is asked for a point.
    EXPECT_TRUE(face->zoneName().isNull());
    EXPECT_TRUE(face->zoneLocation().isNull());
    EXPECT_EQ(face->positionInActivityZone(Triple(1, 1, 0)), nullptr);
    ZoneDouble area;
    area.interfaces["PixActivityZone"] = static_cast<PixActivityZone*>(&zone);
    // The area ends at x = 10, so the point at 1 lies inside and the one at 20 outside.
    area.containsFn = [](const Triple& at) { return at.x() < 10; };
    ZoneManDouble zones;
    zones.zones.push_back(&area);
    host.env->setVariable(ZoneManEnvName, static_cast<PixZoneMan*>(&zones));
    kit->subthob()->setEnvironment(host.env);
    EXPECT_EQ(face->positionInActivityZone(Triple(1, 1, 0)), static_cast<PixActivityZone*>(&zone));
    EXPECT_EQ(face->positionInActivityZone(Triple(20, 1, 0)), nullptr);
    // area and zones are declared after rig and are destroyed before it. Removing the variable and
    // handing the environment over again keeps the kit from holding on to them.
    host.env->setVariable(ZoneManEnvName, nullptr);
    kit->subthob()->setEnvironment(host.env);
}

// The vehicle an avatar rides and what it carries are read from its skeleton.
TEST_F(GameKitFramework, SeatVehicleAndCarriedObjectAreTheAvatarSkeletons)
{
    TestWobClock clock;
    GameKitTestHost host(&clock);
    GameKitFramework1* kit = host.makeKit(GameKitSob);
    PixGameKitFramework* face = kit->gameKitFramework();
    RecordingSkeletonLinks skeleton;
    RecordingVehicle buggy;
    // The host answers by doid and interface name. Doid 41 has no entry and so stands for an
    // avatar that is not there.
    host.faces[{42, u"PixAnimatableSkeleton"}] = static_cast<PixAnimatableSkeleton*>(&skeleton);
    host.vehicles[900] = &buggy;
    // No avatar, or one that rides and holds nothing.
    EXPECT_EQ(face->seatVehicleControls(41, 100), nullptr);
    EXPECT_FALSE(face->carriesNonVehicle(41));
    EXPECT_EQ(face->seatVehicleControls(42, 100), nullptr);
    EXPECT_FALSE(face->carriesNonVehicle(42));
    // One question, although both 41 and 42 were asked about: the call for 41 ended before it
    // reached a skeleton.
    EXPECT_EQ(skeleton.vehicleAsked, 1);
    EXPECT_EQ(skeleton.heldAsked, std::vector<u32>{0});

    skeleton.vehicle = 900;
    EXPECT_EQ(face->seatVehicleControls(42, 100), static_cast<PixGameKitVehicleControls*>(&buggy));
    // 901 has no entry among the host's vehicles, so the skeleton names an object for which no
    // controls exist.
    skeleton.vehicle = 901;
    EXPECT_EQ(face->seatVehicleControls(42, 100), nullptr) << "an object that is no vehicle";

    // Only the first attachment counts, and a vehicle held there is no "non-vehicle".
    skeleton.held = {{0, 900}};
    EXPECT_FALSE(face->carriesNonVehicle(42));
    skeleton.held = {{0, 901}};
    EXPECT_TRUE(face->carriesNonVehicle(42));
    skeleton.held = {{2, 901}};
    EXPECT_FALSE(face->carriesNonVehicle(42));
}

TEST_F(GameKitFramework, GetInterfaceAsksPiecesFirstAndAnswersOwnFacesOnlyForTheKit)
{
    TestWobClock clock;
    GameKitTestHost host(&clock);
    GameKitFramework1* kit = Running(host, GameKitSob, u"");
    LampInSlotFourAtTheNextStep(kit, clock);
    ASSERT_NE(kit->piece(4), nullptr);
    PixSubthob* part = kit->subthob();
    const StringId test = GetStringId(u"PiGameKitTest");
    // Id 0 addresses the kit itself. 1 is neither the kit nor a piece, so the same question gets
    // no answer.
    EXPECT_EQ(part->queryInterface(InterfaceStringId<PiGameKitTest>(), 0), static_cast<PiGameKitTest*>(kit));
    EXPECT_EQ(part->queryInterface(InterfaceStringId<PiGameKitTest>(), 1), nullptr);
    // 20 is the id of slot 4. The piece answers for itself, and the kit's own test face is not
    // given in its place.
    EXPECT_EQ(part->queryInterface(InterfaceStringId<PiGameKitTest>(), 20), static_cast<void*>(kit->piece(4)));
    // 21 belongs to slot 5, which is empty. The kit does not step in for a missing piece.
    EXPECT_EQ(part->queryInterface(test, 21), nullptr);
}

TEST_F(GameKitFramework, VehicleMovesAreCarriedOutAtTheirStepAndTeleportEffectsLast)
{
    TestWobClock clock;
    GameKitTestHost host(&clock);
    RecordingVehicle car;
    car.vehicleDoid = 55;
    host.vehicles[55] = &car;
    GameKitFramework1* kit = Running(host, GameKitSob, u"race");
    clock.currentStepNumber = 200;
    // The first step goes to announcing pieces, so it is spent before the timing begins.
    kit->step();  // announces pieces
    // Move at 300 + (400 - 300) / 4 = 325, raised by one along the orientation's up axis.
    kit->teleportAvatar(55, 300, 400, Triple(1, 2, 3), FastOri(), false);
    // 325 - 305 = 20, one more than the window allows. At 306 the distance is 19 and the move is
    // carried out.
    clock.currentStepNumber = 305;  // 325 lies beyond the window (at most 19 ahead)
    kit->step();
    EXPECT_TRUE(car.moves.empty());
    clock.currentStepNumber = 306;
    kit->step();
    ASSERT_EQ(car.moves.size(), 1u);
    // The move is passed on early but carries its own step, 325, and not the step at which it was
    // sent.
    EXPECT_EQ(car.moves[0].step, 325u);
    const Triple up = FastOri().up();
    EXPECT_DOUBLE_EQ(car.moves[0].position.x(), 1 + up.x());
    EXPECT_DOUBLE_EQ(car.moves[0].position.y(), 2 + up.y());
    EXPECT_DOUBLE_EQ(car.moves[0].position.z(), 3 + up.z());
    EXPECT_EQ(kit->vehicleMoveCount(), 0u);
    // A move already past the window stays queued.
    kit->teleportAvatar(55, 100, 104, Triple(0, 0, 0), FastOri(), false);
    clock.currentStepNumber = 400;
    kit->step();
    EXPECT_EQ(car.moves.size(), 1u);
    EXPECT_EQ(kit->vehicleMoveCount(), 1u);
    // Doid 0 does nothing.
    kit->teleportAvatar(0, 500, 600, Triple(0, 0, 0), FastOri(), false);
    EXPECT_EQ(kit->vehicleMoveCount(), 1u);

    // A clone schedules the pilot's teleport effect: 300 to 390 plays (390 - 300) / 30 - 1 = 2 s.
    TestWobClock cloneClock;
    GameKitTestHost cloneHost(&cloneClock);
    // The effect concerns the clone's own pilot, so the environment has to name one before the
    // teleport.
    cloneHost.env->setIntegerVariable(GetStringId(u"pilotDoid"), 42);
    GameKitFramework1* clone = Running(cloneHost, GameKitClob, u"race");
    cloneClock.currentStepNumber = 200;
    clone->step();
    clone->teleportAvatar(42, 300, 390, Triple(5, 5, 5), FastOri(), false);
    EXPECT_TRUE(clone->teleportEffectPending());
    EXPECT_DOUBLE_EQ(clone->teleportSeconds(), 2.0);
    // One step before the start nothing may show yet. The effect begins at 300 exactly.
    cloneClock.currentStepNumber = 299;
    clone->step();
    EXPECT_TRUE(cloneHost.effects.empty());
    cloneClock.currentStepNumber = 300;
    clone->step();
    ASSERT_EQ(cloneHost.effects.size(), 1u);
    EXPECT_DOUBLE_EQ(cloneHost.effects[0].seconds, 2.0);
    EXPECT_DOUBLE_EQ(cloneHost.effects[0].fadeIn, 0.5);
    EXPECT_DOUBLE_EQ(cloneHost.effects[0].fadeOut, 0.5);
    // Another avatar's teleport is not the clone's to show.
    clone->teleportAvatar(43, 500, 590, Triple(5, 5, 5), FastOri(), false);
    // It also shows that the effect played at 300 is no longer pending.
    EXPECT_FALSE(clone->teleportEffectPending());
}

TEST_F(GameKitFramework, ZoneParticipantsReachTheLogicOnTheSourceOfTruth)
{
    TestLogCapture log(u"GameKit");
    TestActivityZone zone;  // outlives the kit
    TestWobClock clock;
    GameKitTestHost host(&clock);
    host.zone = &zone;
    GameKitFramework1* kit = Running(host, GameKitSob, u"race");
    kit->setKitPosition(Triple(1, 1, 0));
    clock.advance();
    kit->step();
    ASSERT_EQ(zone.users.size(), 1u);
    EXPECT_TRUE(log.has(u"4660 maybeRegisterForActivityParticipants registering with activOb 5000\n", 4));
    // The notices enter through the user registered with the zone, so the whole way from the zone
    // to the logic is tested.
    zone.users[0]->participantEntered(31);
    zone.users[0]->participantExited(31);
    // The filter "e" takes in both kinds of notice, so their order is checked along with their
    // content.
    EXPECT_EQ(RecordingLogic::last->only("e"), (std::vector<std::string>{"entered 31", "exited 31"}));
    EXPECT_TRUE(log.has(u"4660 calling logic->notifyParticipantEnteredZone( doid: 31 )\n", 4));
}

TEST_F(GameKitFramework, TheControllerHearsOfParticipantsInsideTheLogicsNoticesAndOnlyWithALogic)
{
    TestLogCapture log(u"GameKit");
    TestActivityZone zone;
    TestWobClock clock;
    GameKitTestHost host(&clock);
    host.zone = &zone;
    GameKitFramework1* kit = Running(host, GameKitSob, u"race");
    RecordingController c;
    kit->setController(&c);
    // The controller writes into the logic's own list of calls, so the two can be compared in one
    // sequence. On entering, the logic comes first and the controller second. On leaving it is the
    // other way round.
    c.journal = &RecordingLogic::last->calls;
    kit->participantEntered(31);
    kit->participantExited(31);
    std::vector<std::string> seen;
    for (const std::string& call : RecordingLogic::last->calls)
        if (call.find(" 31") != std::string::npos)
            seen.push_back(call);
    EXPECT_EQ(seen, (std::vector<std::string>{"entered 31", "player entered 31", "player left 31", "exited 31"}));
    EXPECT_TRUE(log.has(u"4660 calling logic->notifyParticipantExitedZone( doid: 31 )\n", 4));

    GameKitTestHost bare(&clock);
    GameKitFramework1* noLogic = Running(bare, GameKitSob, u"");
    RecordingController unheard;
    noLogic->setController(&unheard);
    // setController itself makes calls to the controller. They are cleared so that the list holds
    // only what the participant notices cause.
    unheard.calls.clear();
    noLogic->participantEntered(31);
    noLogic->participantExited(31);
    EXPECT_TRUE(unheard.calls.empty()) << "without a logic unit the controller is not told";
}

TEST_F(GameKitFramework, PilotGuiIdReachesACloneControllerPlus1001)
{
    TestWobClock clock;
    GameKitTestHost host(&clock);
    host.env->setIntegerVariable(GetStringId(u"pilotDoid"), 42);
    GameKitFramework1* kit = Running(host, GameKitClob, u"");
    // The position has to be set before the controller, because the "loaded" call made by
    // setController already carries it.
    kit->setKitPosition(Triple(1, 2, 3));
    RecordingController c;
    kit->setController(&c);
    kit->notifyPilotGuiId(5);
    // 5 + 1001 = 1006, preceded by the pilot's doid. The first two entries come from
    // setController.
    EXPECT_EQ(c.calls, (std::vector<std::string>{"setControls", "loaded 4660 1 2 3", "gui 42 1006"}));
}

}  // namespace

namespace {

// Block ids, component ids and slots outside their ranges answer nothing and touch nothing (the
// sanitizer build sees any indexing past the tables).
// A logic that names the avatar of player block 147.
class ParticipantLogic final : public EmptyGameLogic
{
public:
    static PixGameLogicUnit* Make() { return new ParticipantLogic; }
    // 0 means that nobody holds the block, which is the answer for every block other than 147.
    u64 doidOfParticipant(u8 blockId) override { return blockId == 147 ? 42 : 0; }
};

// A player block's position is its avatar's, as the logic names the avatar.
TEST_F(GameKitFramework, APlayersPositionIsItsAvatarsAsTheLogicNamesIt)
{
    // TearDown removes this registration again together with that of "race".
    RegisterGameLogicFactory(u"gun", &ParticipantLogic::Make);
    TestWobClock clock;
    GameKitTestHost host(&clock);
    GameKitFramework1* kit = Running(host, GameKitSob, u"gun");
    PixGameKitFramework* face = kit->gameKitFramework();
    host.positions[42] = Triple(5, 6, 7);
    Triple p(0, 0, 0);
    clock.advance();
    kit->step();
    ASSERT_NE(kit->logic(), nullptr);
    EXPECT_TRUE(face->componentPosition(147, &p, nullptr));
    EXPECT_EQ(p.x(), 5.0);
    EXPECT_EQ(p.y(), 6.0);
    EXPECT_EQ(p.z(), 7.0);
    // Both outputs may be null. The call then merely tells whether the player has a position.
    EXPECT_TRUE(face->componentPosition(147, nullptr, nullptr));
    EXPECT_FALSE(face->componentPosition(148, &p, nullptr)) << "no participant";
    // The logic still names avatar 42, but the host no longer knows it. Both links are needed for
    // a position.
    host.positions.erase(42);
    EXPECT_FALSE(face->componentPosition(147, &p, nullptr)) << "the avatar is not present";
    kit->setUseGameKit(false);
}

TEST_F(GameKitFramework, OutOfRangeIdsOnTheServiceFaceAnswerNothing)
{
    TestWobClock clock;
    GameKitTestHost host(&clock);
    GameKitFramework1* kit = Running(host, GameKitSob, u"");
    PixGameKitFramework* face = kit->gameKitFramework();
    const StringId key(u"name");
    // Piece ids run from 16 to 126, slot plus 16. 15 and 127 lie directly beside that range. For
    // 15, taking away 16 without a check would wrap round to a huge index.
    for (const u8 id : {u8{0}, u8{15}, u8{127}, u8{143}, u8{144}, u8{254}, u8{255}}) {
        // The outputs are set up anew for each id, so no value carries over from the one before.
        bool swap = true;
        GameKitPieceChoice choice;
        Triple p(7, 7, 7);
        FastOri o = FastOri::identity();
        EXPECT_FALSE(face->pieceNoDefault(id)) << int(id);
        EXPECT_EQ(face->pieceIsSwappable(id, u"lamp", &swap), 0u) << int(id);
        EXPECT_FALSE(face->pieceChoiceLabel(id, u"lamp", 0, &choice)) << int(id);
        EXPECT_EQ(face->pieceAnchorPosOri(id, u"seat", &p, &o), 1) << int(id);
        EXPECT_EQ(face->pieceProperty(id, key), nullptr) << int(id);
        EXPECT_EQ(face->pieceObject(id), nullptr) << int(id);
        EXPECT_FALSE(face->componentPosition(id, &p, &o)) << int(id);
        // These calls return nothing that could be compared. What counts is that they leave the
        // tables alone, which the loop over the slots at the end confirms.
        face->rehashPieceHeight(id, GamePieceSinkResult{});
        face->notifySwapRequest(id, 0);
        face->requestPickUp(id);
        face->reportDetectorTrigger(5, id, 1, 2);
        face->onComponentReady(id);
        face->reportPieceValue(id);
        face->scheduleDeletePiece(id);
        face->schedulePieceConfigRedigest(id);
        face->schedulePieceRuntimeRedigest(id);
    }
    // Slots run from 0 to 110.
    for (const u8 slot : {u8{111}, u8{127}, u8{200}, u8{255}}) {
        StringId out;
        EXPECT_FALSE(face->pieceLayoutClass(slot, &out)) << int(slot);
        // A valid class name is used, so the slot is the only thing wrong with the request to add
        // a piece.
        face->movePieceToPose(slot, 0, Triple(1, 2, 3), FastOri::identity());
        face->addPieceAtPose(u"lamp", u"", 5, Triple(1, 2, 3), FastOri::identity(), slot, 0);
    }
    host.state.records.clear();
    clock.advance();
    // Work that had been queued in spite of its bad id would be carried out in this step, so the
    // slots are examined after it.
    kit->step();
    for (u32 i = 0; i < GameKitPieceSlots; ++i)
        ASSERT_EQ(kit->piece(i), nullptr) << i;
}

TEST_F(GameKitFramework, LogicRequestLongerThanItsBytesIsDropped)
{
    TestLogCapture log(u"GameKit");
    TestWobClock clock;
    GameKitTestHost host(&clock);
    auto* kit = new StepRecordingKit;
    Running(host, GameKitSob, u"race", kit);
    RecordingLogic* logic = RecordingLogic::last;
    ASSERT_NE(logic, nullptr);
    GameKitFrameworkDeve r{};
    r.code = 19;
    r.logicData.blockId = 2;
    // The record is passed to dispatchDeve as a struct, so this length reaches the kit's own check
    // without going through the wire form first.
    r.logicData.blockLen = 253;  // the record holds 252 bytes at most
    u32 detail = 0;
    // The request is dropped with the result 0, so the log line is what tells it apart from one
    // that was delivered.
    EXPECT_EQ(kit->dispatchDeve(42, r, &detail), 0u);
    EXPECT_TRUE(logic->only("deve").empty());
    EXPECT_TRUE(log.has(u"4660 dropped a logic request of 253 bytes\n", 3));
    // The largest length that fits, 252, must still be delivered, which pins the limit from the
    // other side.
    r.logicData.blockLen = 252;
    kit->dispatchDeve(42, r, &detail);
    EXPECT_EQ(logic->only("deve").size(), 1u);
}

}  // namespace
