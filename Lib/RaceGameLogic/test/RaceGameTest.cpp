// The race logic on a source of truth and a client copy over recording kits, on a virtual step
// clock: a course recorded by driving a scripted vehicle through the gates, a race announced,
// launched to the pole positions, started, raced in two laps and finished, with the same places,
// times and record lists on both copies.
#include "RaceGameLogic/RaceGameLogic1.h"
#include "RaceGameLogic/RaceKitBlocks.h"
#include "RaceGameLogic/RaceKitPayloads.h"

#include "../../AdaPages/test/DialogScene.h"
#include "AdvisedActivityZone.h"
#include "ConfigureTestUrls.h"
#include "DataDriven/DataDrivenSprintf.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "GameKit/GameKitLayoutFile.h"
#include "GameKit/PixGameLogicUnit.h"
#include "GameKitApi/GameKitEventResults.h"
#include "GameKitApi/PixGameKitControlPanel.h"
#include "Gui/RecordingMenuTree.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LocalServices.h"
#include "MemFileSystem.h"
#include "NamedActivityZone.h"
#include "NarrowText.h"
#include "NullSoundManager3.h"
#include "OneThisPlace.h"
#include "OutZamtaPageDoubles.h"
#include "RecordingAvManClient.h"
#include "RecordingAvManClientFactory.h"
#include "RecordingGameKit.h"
#include "RecordingGameKitControlPanel.h"
#include "RecordingHostSign.h"
#include "RecordingMessageBar.h"
#include "RecordingWindowSpawner.h"
#include "ScriptedVehicleControls.h"
#include "StrayVehicleWorld.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TestLogCapture.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "TxmlSources/XmlFunctions.h"
#include "ZamtaCore/HashFunctions.h"
#include "ZoneApi/PixThisPlaceManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

namespace {

// The last digits of these numbers matter to the expectations below: RecordingFacts writes just
// the last digit of the actor, so 5002 appears as 2, and an avatar's car is its own number plus
// 2000.
constexpr u64 KitDoid = 30100064;
constexpr u64 Operator = 5001;
constexpr u64 RacerA = 5002;
constexpr u64 RacerB = 5003;
constexpr u64 RacerC = 5004;
constexpr u64 Walker = 5005;  // no vehicle
// Component ids of the pieces. 19 is left free here for the finish gate that the drag course test
// adds.
constexpr u8 Start = 16, GateOne = 17, GateTwo = 18, Board = 20;

// Turns the facts the race logic reports into lines that can be compared as text, in the order of
// sending. The unregistered facts and the events are dropped, so a test that compares the whole
// list speaks for registered facts alone.
class RecordingFacts final : public PixDataWarehouseFactSender
{
public:
    void sendDataWarehouseFact(u32, u64, const float*, double, PoxHttpQuery*) override {}
    void sendDataWarehouseEvent(const DataWarehouseEvent&, u64, const float*, double) override {}
    void sendRegisteredFact(const RegisteredFactData* type, u64 actor, const float*, double,
                            PoxHttpQuery* query) override
    {
        // A missing type is written as a word instead of being followed, so a fact sent without
        // its registration shows up as a difference in the text and not as a crash of the test.
        std::u16string line = type != nullptr ? type->shortDescription.chars() : u"<none>";
        // One digit is enough to name the actor as long as the avatars of a test differ in their
        // last one: 5003 becomes 3.
        line += u" " + std::u16string(1, static_cast<char16_t>(u'0' + actor % 10)) + u" ";
        line += query != nullptr && query->queryString() != nullptr ? query->queryString() : u"";
        facts.push_back(line);
    }
    std::vector<std::u16string> facts;
};

std::string Fixture(const char* name)
{
    // Opened in binary so that the bytes arrive unchanged. A file that cannot be opened gives an
    // empty string here without failing, and the trouble appears later as vehicles that do not
    // qualify.
    std::ifstream in(std::string(ZAMTA_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Two logics run side by side, each on a kit of its own: the source of truth, which decides
// requests, and a client, which follows through the messages that the loop carries. Tests act on
// the first and then compare the second, so an expectation on the client also proves that the
// change was sent.
class RaceGame : public ::testing::Test
{
protected:
    RaceGame() : sob(KitDoid, 1), client(KitDoid, 2, RacerB)
    {
        FidEnableFidsInThread();
        // The vehicle list has to be in the file system before the logics get their environment,
        // because joining and launching depend on which vehicles qualify for the race.
        fs.putFile(u"/resources/gamekit/racekit/vehicles.xml", Fixture("vehicles.xml"));
        henv = NewHashingEnvironment();
        henv->environment()->setVariable(FileSystemResourcesEnvName, &fs);
        // Both logics share this environment and so this one list of facts. A fact sent by the
        // client as well would appear twice, which the exact comparison in the two-lap race would
        // notice.
        SetDataWarehouseFactSender(henv->environment(), &facts);
        // The walker gets no car on purpose. The cars lie in the order of this list, so cars[1] is
        // racer A's, and their numbers are 7001 to 7004.
        for (u64 doid : {Operator, RacerA, RacerB, RacerC}) {
            cars.push_back(std::make_unique<ScriptedVehicleControls>(doid + 2000, u"buggy_stock", doid));
        }
        // Both kits are given the same pieces, operators and positions, since each logic works out
        // gates and vehicles from its own kit. A difference here would make the copies disagree
        // for reasons that have nothing to do with the messages.
        for (RecordingGameKit* kit : {&sob, &client}) {
            kit->operators.insert(Operator);
            kit->properties[{Start, u"raceStart"}] = ScriptValue(1);
            kit->properties[{GateOne, u"raceGate"}] = ScriptValue(1);
            kit->properties[{GateTwo, u"raceGate"}] = ScriptValue(1);
            kit->properties[{Board, u"leaderBoard"}] = ScriptValue(1);
            kit->slots = 4;
            kit->otherName = u"racer";
            // These positions give the course lengths expected later. Start to gate one is 50 m
            // (30 across, 40 along), gate one to gate two 40 m, and gate two back to the start 30
            // m: 120 m for the loop.
            kit->componentPositions[Start] = Triple(0, 0, 0);
            kit->componentPositions[GateOne] = Triple(30, 0, 40);
            kit->componentPositions[GateTwo] = Triple(30, 0, 0);
            kit->componentPositions[Board] = Triple(-5, 0, 0);
            // Eight pole positions in a row beside the start gate, two metres apart: RaceStart1 at
            // x -2 down to RaceStart8 at x -16. The teleport and fence tests rely on these
            // numbers.
            for (int i = 1; i <= 8; ++i)
                kit->anchors[{Start, u"RaceStart" + std::u16string(1, static_cast<char16_t>(u'0' + i))}] =
                    Triple(-2.0 * i, 0, -3);
            for (auto& car : cars) {
                // A car is entered twice: by driver, for finding what an avatar sits in, and by
                // its own number, for finding the vehicle that set off a gate.
                kit->seats[car->driver] = car.get();
                kit->vehicles[car->doid()] = car.get();
            }
        }
        sobUnit = NewRaceGameLogic1();
        clientUnit = NewRaceGameLogic1();
        for (auto [kit, unit] : {std::pair{&sob, sobUnit}, std::pair{&client, clientUnit}}) {
            // The kit and the environment come first, as the pieces announced below are looked up
            // through them. Each piece is created and then ready, the order in which the tests
            // that add pieces later also report them.
            unit->setGameKitFramework(kit);
            unit->setEnvironment(henv->environment());
            for (u8 piece : {Start, GateOne, GateTwo, Board}) {
                unit->onPieceCreated(piece);
                unit->onPieceReady(piece);
            }
        }
        loop.add(&sob, sobUnit);
        loop.add(&client, clientUnit);
        for (u64 doid : {Operator, RacerA, RacerB, RacerC, Walker}) {
            // The source of truth hands out the slot and the client must arrive at the same id on
            // its own, because the player blocks are addressed by it. Entering in another order on
            // one copy would mix up the racers.
            const u8 id = sobUnit->notifyParticipantEnteredZone(doid, 0);
            ids[doid] = id;
            EXPECT_EQ(clientUnit->notifyParticipantEnteredZone(doid, 0), id);
        }
        // Delivers what the entries have sent, so that a test starts with both copies in
        // agreement.
        loop.run();
    }
    ~RaceGame() override
    {
        // The logics go while the kits and the environment they refer to still exist. Fixtures
        // whose own members the logics use must therefore let them go earlier, in their own
        // destructors.
        sobUnit->deleteMe();
        clientUnit->deleteMe();
        henv->deleteMe();
    }

    void stepTo(u64 step)
    {
        // A step is run on the source of truth, then on the client, and then the messages are
        // carried, so what is sent in one step has arrived before the next. A target that is not
        // ahead of the clock does nothing.
        while (now < step) {
            ++now;
            sobUnit->onStep(now);
            clientUnit->onStep(now);
            loop.run();
        }
    }
    // The avatar drives its car through a gate at the next step, seen by both copies.
    void drive(u64 avatar, u8 gate, u64 at)
    {
        stepTo(at);
        for (PixGameLogicUnit* unit : {sobUnit, clientUnit}) {
            // The gate reports the vehicle, not the avatar, and each copy resolves it to a slot by
            // itself. The step passed on is the clock after stepTo, so a passage asked for in the
            // past happens now.
            const u8 by = unit->participantOfObject(avatar + 2000, now);
            unit->onDetectorTriggered(now, gate, 0, by);
        }
        loop.run();
    }
    void request(u64 from, u8 code, const std::vector<u8>& payload = {})
    {
        // The request goes straight into the source of truth as if it had come from that avatar.
        // The client's own checks are bypassed, which is how the tests reach the refusals on the
        // other side.
        sobUnit->onLogicDeve(from, code, static_cast<u32>(payload.size()), payload.empty() ? nullptr : payload.data());
        loop.run();
    }
    // A configuration as the kit delivers it to both copies.
    void configure(u32 mode, u32 laps)
    {
        // Writing into both copies and telling each of them that component 0 changed stands for a
        // delivered configuration. Without the call the logic would not learn of the new values.
        for (PixGameLogicUnit* unit : {sobUnit, clientUnit}) {
            auto* config = static_cast<RaceKitConfig*>(unit->configData());
            config->mode = mode;
            config->opModeNumLaps = laps;
            unit->onComponentConfigStateUpdated(0);
        }
    }
    RaceKitRuntime& runtime(PixGameLogicUnit* unit) { return *static_cast<RaceKitRuntime*>(unit->runtimeData()); }
    RaceKitPlayer& player(RecordingGameKit& kit, u64 doid)
    {
        // Reads the block from the kit that is passed in, so the same racer can be looked up on
        // either copy. The avatar must be one that entered in the constructor: for an unknown one
        // the map would supply id 0.
        return *static_cast<RaceKitPlayer*>(kit.runtimeDescs.at(ids[doid]).data);
    }
    // The piece that follows in the course, or 255 when the piece has no link.
    u32 nextGate(RecordingGameKit& kit, u8 piece)
    {
        return static_cast<RaceKitPieceBlock*>(kit.configDescs.at(piece).data)
            ->nextGate;
    }
    void recordLoop()
    {
        request(Operator, RaceRequestRecord);
        // The first passage falls 20 steps from now, since the time is raised before each call,
        // and the last 50 steps from now. From the initial clock of 1000 the course is therefore
        // complete at step 1050.
        u64 at = now + 10;
        for (u8 gate : {Start, GateOne, GateTwo, Start})
            drive(Operator, gate, at += 10);
    }

    MemFileSystem fs;
    RecordingFacts facts;
    PoxHashingEnvironment* henv;
    std::vector<std::unique_ptr<ScriptedVehicleControls>> cars;
    RecordingGameKit sob, client;
    PixGameLogicUnit* sobUnit;
    PixGameLogicUnit* clientUnit;
    GameKitLoop loop;
    // The component id of each avatar's player block. The block with its target gate sits one id
    // higher, which is why the slots are two apart.
    std::map<u64, u8> ids;
    // The virtual clock. It starts well above zero so that steps in the past can be formed, and it
    // moves nowhere but in stepTo.
    u64 now = 1000;
};

TEST_F(RaceGame, DataDrivenTextsAreRegistered)
{
    // Registering a second time must give the same handle, because both logics of a process do so
    // and the prompts are compared by handle.
    _dataDrivenSprintfHandle* prompt = RegisterRaceTexts();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(RegisterRaceTexts(), prompt);
    PoxHttpQuery args;
    args.setCaseSensitive(true);
    args.setValue(u"raceType", u"Stock Buggy", true);
    // Without a row of the data-driven table a text is its description, marked, with its arguments.
    EXPECT_EQ(std::u16string(StringIdDataDrivenSprintf(prompt, args).chars()),
              u"*NO DATA*: RaceKit System Message: A Stock Buggy race is about to start. Do you want to race or just "
              u"watch?");
    for (const char16_t* text : {u"RaceKit Dialog Title: Erase Course?", u"RaceKit System Message Response: Watch",
                                 u"RaceKit System Message: See This Place menu for special race commands",
                                 u"RaceKit System Message: You must be driving a $vehicleType to race. Please get in "
                                 u"a $vehicleType and then press Race."}) {
        // Registered by the race logic: found in the table by the hash of its description.
        _dataDrivenSprintfHandle* h = DataDrivenSprintfTable().findKey(StringHashPortable(text, -1));
        ASSERT_NE(h, nullptr) << std::string(text, text + 20);
        // A text with a placeholder cannot be compared without arguments, so its sample query is
        // checked instead. The second of the two placeholders has the same name and adds no second
        // argument.
        if (std::u16string(text).find(u'$') == std::u16string::npos)
            EXPECT_EQ(std::u16string(StringIdDataDrivenSprintf(h, PoxHttpQuery()).chars()),
                      u"*NO DATA*: " + std::u16string(text));
        else
            EXPECT_EQ(std::u16string(h->sampleQuery.chars()), u"vehicleType=%s");
        // The handle has to survive the trip to its portable form and back, since that form is
        // what can be passed between processes.
        EXPECT_EQ(DataDrivenSprintfHandleFromPortableHandle(PortableDataDrivenSprintfHandle(h)), h);
    }
}

TEST_F(RaceGame, ParticipantsGetRacerSlotsWithTheirBlocks)
{
    // Slots begin at component 144 and take two ids each: 144, 146, 148, 150 and 152 for the five
    // who entered in the constructor, and 144 + 2 * 54 = 252 for the last slot.
    EXPECT_EQ(ids[Operator], 144);
    EXPECT_EQ(ids[RacerA], 146);
    EXPECT_EQ(ids[Walker], 152);
    EXPECT_EQ(sobUnit->notifyParticipantEnteredZone(RacerA, 0), 146);  // entering twice keeps the slot
    EXPECT_EQ(sobUnit->doidOfParticipant(146), RacerA);
    EXPECT_EQ(sobUnit->participantOfObject(RacerA + 2000, now), 146);
    // 255 is the answer for an object that no racer sits in; the same value means "no slot" when a
    // participant enters.
    EXPECT_EQ(sobUnit->participantOfObject(999, now), 255);
    EXPECT_EQ(player(client, RacerA).doid, RacerA);
    // Racer A's second block, at 146 + 1. It is checked on the client, which must have both blocks
    // of a slot to receive the target gate.
    EXPECT_TRUE(client.runtimeDescs.count(147));
    // Slots 0..54 carry blocks; the 56th participant gets none.
    TestLogCapture log;
    // Five participants are already in, so these fifty fill the 55 slots exactly and the next one
    // is turned away with a log line instead of an id.
    for (u64 doid = 6000; doid < 6050; ++doid)
        EXPECT_NE(sobUnit->notifyParticipantEnteredZone(doid, 0), 255) << doid;
    EXPECT_EQ(sobUnit->notifyParticipantEnteredZone(6050, 0), 255);
    EXPECT_TRUE(log.contains(u"no racer slot with blocks left for 6050"));
    // Leaving must give the slot back. 6049 was the last to enter and held slot 54, and as no
    // other is free the newcomer can only get that one.
    sobUnit->notifyParticipantExitedZone(6049);
    EXPECT_EQ(sobUnit->notifyParticipantEnteredZone(6050, 0), 252);  // slot 54, freed by 6049
}

TEST_F(RaceGame, RecordingACourseByDrivingThroughTheGates)
{
    TestLogCapture log;
    request(RacerA, RaceRequestRecord);
    EXPECT_TRUE(log.contains(u"RaceKit: got request to record course from non-operator 5002"));
    EXPECT_EQ(runtime(sobUnit).courseMode, RaceClosed);
    request(Operator, RaceRequestRecord);
    EXPECT_EQ(runtime(sobUnit).courseMode, RaceRecording);
    EXPECT_EQ(runtime(clientUnit).courseMode, RaceRecording);
    // The recording has to begin at the start gate, so this passage is answered with a message and
    // leaves no link behind. The next one through the start gate begins the course.
    drive(Operator, GateOne, now + 5);
    EXPECT_TRUE(sob.saw(u"You must begin by going through the green Start gate."));
    drive(Operator, Start, now + 5);
    EXPECT_TRUE(sob.saw(u"Proceed to the next gate to continue recording."));
    drive(Operator, GateOne, now + 5);
    // The gate fires a second time during the recording. It is already linked from the start, and
    // taking it again would make a course that runs in a circle without reaching the start.
    drive(Operator, GateOne, now + 5);
    EXPECT_TRUE(sob.saw(u"This gate is already part of the course recording."));
    // While a recording runs, the passages of other avatars are ignored. Gate one is the last
    // recorded gate and its open link of 255 shows that racer A added nothing.
    drive(RacerA, GateTwo, now + 5);  // not the operator: no effect
    EXPECT_EQ(nextGate(sob, GateOne), 255u);
    drive(Operator, GateTwo, now + 5);
    // The start gate closes the loop and with it the recording: the track goes back to closed and
    // the length is worked out from the legs, 50 + 40 + 30.
    drive(Operator, Start, now + 5);
    EXPECT_TRUE(sob.saw(u"Recording complete.  Racecourse is 120.0 M long."));
    EXPECT_EQ(runtime(sobUnit).courseMode, RaceClosed);
    // The links reach the client through the piece blocks, the length through the configuration.
    EXPECT_EQ(nextGate(client, Start), GateOne);
    EXPECT_EQ(nextGate(client, GateOne), GateTwo);
    EXPECT_EQ(nextGate(client, GateTwo), Start);
    EXPECT_EQ(static_cast<RaceKitConfig*>(clientUnit->configData())->courseLength, 120u);
    EXPECT_EQ(static_cast<RaceKitConfig*>(clientUnit->configData())->mode, 1u);
    // The course is protected: picking up its start gate asks first, a leader board is free.
    EXPECT_TRUE(sobUnit->blocksPickUp(Start));
    EXPECT_FALSE(sobUnit->blocksPickUp(Board));
    // Erasing takes an operator.
    request(RacerA, RaceRequestErase);
    // The links are still there after racer A's request. Only then does the operator's request
    // clear them to 255, and the length in the configuration falls back to 0 with them.
    EXPECT_EQ(nextGate(client, Start), GateOne);
    request(Operator, RaceRequestErase);
    EXPECT_EQ(nextGate(client, Start), 255u);
    EXPECT_EQ(nextGate(client, GateTwo), 255u);
    EXPECT_TRUE(sob.saw(u"Racecourse recording erased."));
    EXPECT_EQ(static_cast<RaceKitConfig*>(clientUnit->configData())->courseLength, 0u);
}

// The texts the kit's results and leader board windows take from the race logic, on both copies.
TEST_F(RaceGame, ResultTextsAreTheRaceLogics)
{
    // A null id is written as a word, so a missing text fails the comparison with a readable line.
    auto text = [](StringId id) { return id.isNull() ? std::u16string(u"<null>") : std::u16string(id.chars()); };
    recordLoop();
    // The client must give the same texts as the source of truth. The summary depends on the
    // course length, which the client knows through the configuration alone.
    for (PixGameLogicUnit* unit : {sobUnit, clientUnit}) {
        SCOPED_TRACE(unit == sobUnit ? "source of truth" : "client");
        const std::vector<std::pair<std::u16string, std::u16string>> titles = {
            {text(unit->scoreTitle()), u"Best Time"},
            {text(unit->detailTitle()), u"Vehicle"},
            {text(unit->summaryText()), u"Course length: 120 meters"},
            {text(unit->sportTitle()), u"Races"},
            {text(unit->showTagsLabel()), u"Show Tags"},
            {text(unit->hideTagsLabel()), u"Hide Tags"},
        };
        for (const auto& [got, want] : titles)
            EXPECT_EQ(got, want);

        // Best times in steps (30 a second), tenths (steps / 3) mod 10.
        const std::vector<std::pair<s32, std::u16string>> times = {
            {0, u"---"}, {1234, u"0:41.1"}, {107999, u"59:59.9"}, {108000, u"1:00:00.0"}, {110000, u"1:01:06.6"},
        };
        for (const auto& [steps, want] : times) {
            GameKitResultRecord r;
            r.doid = RacerA;
            r.bestTime = steps;
            r.text2 = StringId(u"Stock Buggy");
            EXPECT_EQ(text(unit->formatScore(&r)), want) << steps;
            EXPECT_EQ(text(unit->detailText(&r)), u"Stock Buggy");
        }

        // A faster time ranks first; any record before an empty one.
        struct Order
        {
            s32 a;
            u64 bDoid;
            s32 b;
            int want;
        };
        // 1 puts the first record ahead, -1 the second, and 0 is a tie. The fourth row shows that
        // a record without an avatar loses to any time, even a slower one, and the last that it
        // also loses to a record with no time.
        for (const Order& o : {Order{900, RacerB, 1000, 1}, Order{1000, RacerB, 1000, 0}, Order{1100, RacerB, 1000, -1},
                               Order{1100, 0, 1000, 1}, Order{0, 0, 0, 1}}) {
            GameKitResultRecord a, b;
            a.doid = RacerA;
            a.bestTime = o.a;
            b.doid = o.bDoid;
            b.bestTime = o.b;
            EXPECT_EQ(unit->compareScores(&a, &b), o.want) << o.a << " against " << o.b << " of " << o.bDoid;
        }
    }
    request(Operator, RaceRequestErase);
    EXPECT_EQ(text(clientUnit->summaryText()), u"Course length: 0 meters");
}

TEST_F(RaceGame, RequestsAreCheckedOnTheSourceOfTruth)
{
    TestLogCapture log;
    // No course has been recorded yet, so even the operator's well-formed request is turned down.
    request(Operator, RaceRequestStart, RaceEncodeStep(now + 750));
    EXPECT_TRUE(log.contains(u"RaceKit: got request to race on course that's not ready"));
    recordLoop();
    request(RacerA, RaceRequestStart, RaceEncodeStep(now + 750));
    EXPECT_TRUE(log.contains(u"RaceKit: got request to start race from non-operator 5002"));
    // Three starts that the operator may not have: one more than 54000 steps, or half an hour,
    // ahead, one at the present step, which leaves no time to launch, and one whose payload is too
    // short to hold a step.
    request(Operator, RaceRequestStart, RaceEncodeStep(now + 54001));
    request(Operator, RaceRequestStart, RaceEncodeStep(now));
    request(Operator, RaceRequestStart, {1, 2, 3});
    EXPECT_EQ(runtime(sobUnit).courseMode, RaceClosed);
    request(6001, RaceRequestJoin, RaceEncodeStep(now));  // no racer slot
    EXPECT_EQ(runtime(sobUnit).pos[0], 255u);
    // The course list has a fixed size of 128 bytes whatever the number of gates. One byte less is
    // refused before its contents are looked at.
    request(Operator, RaceRequestFullCourse, std::vector<u8>(127, 0));
    EXPECT_TRUE(log.contains(u"RaceKit: course list of 127 bytes from 5001 ignored"));
    std::vector<u8> list(128, 0);
    // The first byte is the number of entries that follow, here three: the start, gate two, and
    // the start again to close the loop. The rest of the 128 bytes is unused.
    list[0] = 3;
    list[1] = Start;
    list[2] = GateTwo;
    list[3] = Start;
    // The same list is sent by a racer first, so that its refusal cannot be put down to the
    // contents. The old course is still in place afterwards.
    request(RacerA, RaceRequestFullCourse, list);
    EXPECT_TRUE(log.contains(u"RaceKit: got request to set full course from non-operator 5002"));
    EXPECT_EQ(nextGate(client, Start), GateOne);
    request(Operator, RaceRequestFullCourse, list);
    EXPECT_EQ(nextGate(client, Start), GateTwo);
    EXPECT_EQ(nextGate(client, GateTwo), Start);
    // A full course replaces the old one. Gate one is not in the list and must lose its link,
    // otherwise it would still point into the course.
    EXPECT_EQ(nextGate(client, GateOne), 255u);
}

// A course saved with a layout comes back through the kit's layout file: the gates in the order
// driven, renumbered as the loaded pieces were.
TEST_F(RaceGame, ASavedCourseIsRestoredFromTheLayoutFile)
{
    recordLoop();
    GameKitLayoutSave save;
    save.hasZone = true;
    save.zone.doid = 77;
    PoXmlElement* logic = nullptr;
    // Builds the surrounding file and gives back through the second argument the element that the
    // logic writes into.
    PoXmlElement* saved = NewGameKitLayoutXml(save, &logic);
    ASSERT_NE(logic, nullptr);
    EXPECT_TRUE(sobUnit->writeLayoutXml(logic));
    // The gates stand in driving order, found by following the links from the start. The closing
    // passage is not written, because it follows from the first entry.
    EXPECT_EQ(NarrowText(GetXmlStringValueAtPath(logic, u"race/Gates")), "16,17,18,");
    PoXmlDocument* file = NewXmlDocument(__FILE__, __LINE__);
    file->setRootElement(saved);
    // The file is turned into text and parsed again, so the course has to survive as real XML and
    // not just as a tree in memory. The text is taken before the document is released.
    PoTbufChain* text = file->tbufChain(true, false);
    file->release();
    PoXmlDocument* loaded = NewXmlDocument(__FILE__, __LINE__);
    ASSERT_TRUE(loaded->readFromTbufChain(text));
    PoXmlElement* logicRead = loaded->rootElement()->searchTreeForXmlElement(u"Logic", 1);
    ASSERT_NE(logicRead, nullptr);

    // The old course is erased before reading. Without this the links expected below could be left
    // over from the recording and would prove nothing.
    request(Operator, RaceRequestErase);
    ASSERT_EQ(nextGate(client, Start), 255u);
    // The saved pieces 17 and 18 came back as 18 and 17.
    GameKitComponentRemap remap;
    // 255 marks a saved piece that was not loaded. The three entries set below are the only ones
    // the saved course uses, and two of them are swapped on purpose.
    std::fill(std::begin(remap.component), std::end(remap.component), u8(255));
    remap.component[16] = Start;
    remap.component[17] = GateTwo;
    remap.component[18] = GateOne;
    // Reading the layout makes the client send a full-course request. The source of truth takes
    // one from operators alone, so the pilot must be the operator here.
    client.pilot = Operator;
    EXPECT_TRUE(clientUnit->readLayoutXml(logicRead, &remap));
    loop.run();
    for (RecordingGameKit* kit : {&sob, &client}) {
        // Saved as 16, 17, 18 and renumbered, the course now runs 16, 18, 17. The length stays 120
        // m, because the same loop is driven the other way round.
        EXPECT_EQ(nextGate(*kit, Start), GateTwo);
        EXPECT_EQ(nextGate(*kit, GateTwo), GateOne);
        EXPECT_EQ(nextGate(*kit, GateOne), Start);
    }
    EXPECT_EQ(static_cast<RaceKitConfig*>(clientUnit->configData())->courseLength, 120u);
    loaded->release();

    // No "race" element, or one without "Gates": nothing to read, nothing sent.
    PoXmlElement* empty = NewXmlElement();
    empty->setTag(u"Logic");
    PoXmlElement* bare = NewXmlElement();
    bare->setTag(u"Logic");
    AddComplexSubElement(bare, u"race");
    // The number of requests sent so far. It must not grow when there is nothing to read, as an
    // empty list sent from here would wipe out the course that was just restored.
    const size_t sent = client.deves.size();
    EXPECT_FALSE(clientUnit->readLayoutXml(empty, &remap));
    EXPECT_FALSE(clientUnit->readLayoutXml(bare, &remap));
    EXPECT_EQ(client.deves.size(), sent);
    empty->deleteMe();
    bare->deleteMe();
}

// A drag course is saved without its finish gate, so it comes back as a loop through the gates listed.
TEST_F(RaceGame, ASavedDragCourseComesBackAsALoop)
{
    constexpr u8 Finish = 19;
    // The finish gate is not part of the common setup. Its property, position and the larger slot
    // count go into both kits first, because the logics read them when the piece is reported
    // below.
    for (RecordingGameKit* kit : {&sob, &client}) {
        kit->properties[{Finish, u"raceFinish"}] = ScriptValue(1);
        kit->componentPositions[Finish] = Triple(60, 0, 80);
        kit->slots = 5;
    }
    for (PixGameLogicUnit* unit : {sobUnit, clientUnit}) {
        unit->onPieceCreated(Finish);
        unit->onPieceReady(Finish);
    }
    loop.run();
    request(Operator, RaceRequestRecord);
    u64 at = now + 10;
    // Passing the finish gate ends this recording, without coming back to the start.
    for (u8 gate : {Start, GateOne, Finish})
        drive(Operator, gate, at += 10);
    // The finish gate is linked back to the start, so the links alone form a ring for a drag
    // course too.
    ASSERT_EQ(nextGate(sob, Finish), Start);
    PoXmlElement* logic = NewXmlElement();
    logic->setTag(u"Logic");
    EXPECT_TRUE(sobUnit->writeLayoutXml(logic));
    EXPECT_EQ(NarrowText(GetXmlStringValueAtPath(logic, u"race/Gates")), "16,17,");
    request(Operator, RaceRequestErase);
    client.pilot = Operator;
    // Without a remap the saved ids are used as they are. The list 16, 17 is closed through the
    // start, giving 50 m out and 50 m back, so 100 m, and the finish gate stays without a link.
    EXPECT_TRUE(clientUnit->readLayoutXml(logic, nullptr));
    loop.run();
    logic->deleteMe();
    EXPECT_EQ(nextGate(client, Start), GateOne);
    EXPECT_EQ(nextGate(client, GateOne), Start);
    EXPECT_EQ(nextGate(client, Finish), 255u);
    EXPECT_EQ(static_cast<RaceKitConfig*>(clientUnit->configData())->courseLength, 100u);
}

// A saved list longer than the request holds is cut to 126 gates with a log; the start gate closes it.
TEST_F(RaceGame, ASavedCourseOfMoreThan126GatesIsCut)
{
    TestLogCapture log;
    std::u16string gates;
    // Start and gate one in turn, 130 entries in all, so that each byte of the request can be
    // predicted from its position.
    for (int i = 0; i < 130; ++i)
        gates += (i % 2 == 0 ? u"16," : u"17,");
    PoXmlElement* logic = NewXmlElement();
    logic->setTag(u"Logic");
    AddWcharSubElement(AddComplexSubElement(logic, u"race"), u"Gates", gates.c_str());
    const size_t sent = client.deves.size();
    // The read still counts as done although the list was cut, and one request goes out. The loop
    // is not run, as the bytes sent are what matters here.
    EXPECT_TRUE(clientUnit->readLayoutXml(logic, nullptr));
    logic->deleteMe();
    ASSERT_EQ(client.deves.size(), sent + 1);
    const RecordingGameKit::Sent& r = client.deves.back();
    EXPECT_EQ(r.type, RaceRequestFullCourse);
    ASSERT_EQ(r.bytes.size(), 128u);
    // 126 gates and the closing start gate make 127 entries. With the count byte in front that
    // fills the 128 bytes of the request exactly.
    EXPECT_EQ(r.bytes[0], 127u);
    for (size_t i = 1; i <= 126; ++i)
        EXPECT_EQ(r.bytes[i], i % 2 == 1 ? Start : GateOne) << i;
    EXPECT_EQ(r.bytes[127], Start);
    EXPECT_TRUE(log.contains(u"RaceKit: saved course of more than 126 gates cut to 126"));
}

TEST_F(RaceGame, ANewSortOrderSortsThePolePositions)
{
    recordLoop();
    for (u64 racer : {RacerA, RacerB, RacerC}) {
        // The joins are ten steps apart so that the join step puts the three in a definite order,
        // which the second half of the test reverses.
        request(racer, RaceRequestJoin, RaceEncodeStep(now));
        stepTo(now + 10);  // later joins have later join steps
    }
    // Method 0 with the admitted kind's league: ratings highest first, all unknown (counted as 1),
    // so the lower component id goes first.
    const u32 byId[3] = {ids[RacerA], ids[RacerB], ids[RacerC]};
    EXPECT_TRUE(std::equal(byId, byId + 3, runtime(clientUnit).pos));
    // The new method is written on the source of truth alone. The client sorts nothing here; it
    // receives the new positions with the next runtime block.
    auto* config = static_cast<RaceKitConfig*>(sobUnit->configData());
    config->racerSortMethod = 3;  // join steps, reversed: the latest first
    config->racerSortReverse = 1;
    sobUnit->onComponentConfigStateUpdated(0);
    stepTo(now + 1);
    const u32 latestFirst[3] = {ids[RacerC], ids[RacerB], ids[RacerA]};
    EXPECT_TRUE(std::equal(latestFirst, latestFirst + 3, runtime(clientUnit).pos));
}

TEST_F(RaceGame, AnnouncedRaceWithoutRacersIsCancelled)
{
    recordLoop();
    request(Operator, RaceRequestStart, RaceEncodeStep(now + 750));
    EXPECT_EQ(runtime(clientUnit).courseMode, RaceAnnounced);
    // One step is enough: an announced race with an empty field is called off at once instead of
    // counting down to the start.
    stepTo(now + 1);
    EXPECT_EQ(runtime(sobUnit).courseMode, RaceOver);
    EXPECT_TRUE(sob.saw(u"Race cancelled."));
    // The cancelled race stays in its over state for about 15 seconds, so that the message can be
    // read, and then the track closes by itself on both copies.
    stepTo(now + 452);
    EXPECT_EQ(runtime(sobUnit).courseMode, RaceClosed);
    EXPECT_EQ(runtime(clientUnit).courseMode, RaceClosed);
}

TEST_F(RaceGame, TwoLapRaceWithTheSamePlacesAndRecordsOnBothCopies)
{
    recordLoop();
    configure(1, 2);
    // The walker may join without a car. Whether a racer sits in a fitting vehicle is settled at
    // the launch, which is why four positions are filled until then.
    for (u64 racer : {RacerA, RacerB, RacerC, Walker})
        request(racer, RaceRequestJoin, RaceEncodeStep(now));
    // The start is 750 steps, or 25 seconds, ahead. This leaves 150 steps of announcement before
    // the launch, and all later times in the test are counted from it.
    const u64 S = now + 750;
    request(Operator, RaceRequestStart, RaceEncodeStep(S));
    EXPECT_EQ(runtime(clientUnit).courseMode, RaceAnnounced);
    EXPECT_EQ(runtime(clientUnit).raceStartStep, S);
    // Joined in order, sorted by join step highest first (all joined at one step: by component id).
    EXPECT_EQ(runtime(sobUnit).pos[0], ids[RacerA]);
    EXPECT_EQ(runtime(sobUnit).pos[3], ids[Walker]);

    // Launch 20 s before the start: the walker has no vehicle and leaves the race.
    stepTo(S - 600);
    EXPECT_EQ(runtime(sobUnit).courseMode, RaceAnnounced);
    // The launch comes when fewer than 600 steps remain, so S - 600 is still announced and S - 599
    // is not. The walker's position is cleared and the rest of the eight read 255.
    stepTo(S - 599);
    EXPECT_EQ(runtime(sobUnit).courseMode, RaceLaunched);
    EXPECT_EQ(runtime(clientUnit).courseMode, RaceLaunched);
    const u32 expected[8] = {ids[RacerA], ids[RacerB], ids[RacerC], 255, 255, 255, 255, 255};
    EXPECT_TRUE(std::equal(expected, expected + 8, runtime(clientUnit).pos));
    // The source of truth moves the racers, one teleport for each in pole order. The third goes to
    // the third anchor at x -6, and the window for moving them opens 12 seconds and closes 5
    // seconds before the start.
    ASSERT_EQ(sob.teleports.size(), 3u);
    EXPECT_EQ(sob.teleports[0].doid, RacerA);
    EXPECT_EQ(sob.teleports[2].doid, RacerC);
    EXPECT_EQ(sob.teleports[2].position.x(), -6.0);  // RaceStart3
    EXPECT_EQ(sob.teleports[0].from, S - 360);
    EXPECT_EQ(sob.teleports[0].until, S - 150);
    EXPECT_EQ(cars[1]->brakeFrom, S - 360);
    // The brakes hold from the beginning of the teleport window to the start itself, so a car that
    // has been moved early cannot roll over the line.
    EXPECT_EQ(cars[1]->brakeUntil, S);
    // The launch notes which car a racer starts in. Later checks compare against this number to
    // see whether the racer changed vehicles.
    EXPECT_EQ(player(client, RacerB).vehicleDoid, RacerB + 2000);
    EXPECT_EQ(sob.matchesStarting, 1);

    // At S itself the race is still in its launch state; racing begins with the step after it.
    stepTo(S);
    EXPECT_EQ(runtime(sobUnit).courseMode, RaceLaunched);
    stepTo(S + 1);
    EXPECT_EQ(runtime(sobUnit).courseMode, RaceRacing);
    EXPECT_EQ(runtime(clientUnit).courseMode, RaceRacing);

    // Lap times from the start signal: A 150, B 160, C 170; then A 210, B 190, C 210.
    const struct
    {
        u64 racer;
        u8 gate;
        u64 at;
    } passages[] = {
        {RacerA, Start, S + 10},    {RacerB, Start, S + 12},    {RacerC, Start, S + 15},    {RacerA, GateOne, S + 50},
        {RacerB, GateOne, S + 55},  {RacerC, GateOne, S + 60},  {RacerA, GateTwo, S + 90},  {RacerB, GateTwo, S + 100},
        {RacerC, GateTwo, S + 110}, {RacerA, Start, S + 150},   {RacerB, Start, S + 160},   {RacerC, Start, S + 170},
        {RacerB, GateOne, S + 240}, {RacerA, GateOne, S + 250}, {RacerC, GateOne, S + 260}, {RacerB, GateTwo, S + 280},
        {RacerA, GateTwo, S + 290}, {RacerC, GateTwo, S + 300}, {RacerB, Start, S + 350},   {RacerA, Start, S + 360},
        {RacerC, Start, S + 380},
    };
    for (const auto& p : passages) {
        drive(p.racer, p.gate, p.at);
        if (p.racer == RacerB && p.at == S + 350) {
            // The first finisher moves the race into its finishing state and its step is kept,
            // because the time left to the others is counted from there.
            EXPECT_EQ(runtime(sobUnit).courseMode, RaceFinishing);
            EXPECT_EQ(runtime(clientUnit).firstFinishStep, S + 350);
        }
    }
    EXPECT_EQ(player(client, RacerB).totalRaceSteps, 350u);
    EXPECT_EQ(player(client, RacerA).totalRaceSteps, 360u);
    EXPECT_EQ(player(client, RacerC).totalRaceSteps, 380u);
    // Two laps done leave the lap number at 3, one more than the race has. This is how a finished
    // racer is recognised.
    EXPECT_EQ(player(client, RacerA).lapNum, 3u);
    // With all three home, the race is over at the next step and does not wait out the minute for
    // stragglers.
    stepTo(S + 381);
    EXPECT_EQ(runtime(sobUnit).courseMode, RaceOver);
    stepTo(S + 381 + 451);
    EXPECT_EQ(runtime(sobUnit).courseMode, RaceClosed);
    EXPECT_EQ(runtime(clientUnit).courseMode, RaceClosed);
    EXPECT_EQ(runtime(clientUnit).pos[0], 255u);

    // The facts of the race: joins with the vehicle sat in (none for the walker), the start by the
    // operator with three racers in two laps, the completion by the winner.
    const std::vector<std::u16string> expectedFacts = {
        u"RaceKit:RaceJoin 2 GameKitDoid=30100064&VehicleDoid=7002",
        u"RaceKit:RaceJoin 3 GameKitDoid=30100064&VehicleDoid=7003",
        u"RaceKit:RaceJoin 4 GameKitDoid=30100064&VehicleDoid=7004",
        u"RaceKit:RaceJoin 5 GameKitDoid=30100064&VehicleDoid=0",
        u"RaceKit:RaceStart 1 GameKitDoid=30100064&NumRacers=3&NumLaps=2",
        u"RaceKit:RaceComplete 3 GameKitDoid=30100064",
    };
    EXPECT_EQ(facts.facts, expectedFacts);

    // Results, fastest laps and fastest races, the same bytes on both copies.
    const RaceKitTimeEntry results[] = {{RacerB, 350}, {RacerA, 360}, {RacerC, 380}, {0, 0}};
    const RaceKitTimeEntry lapsToday[] = {{RacerA, 150}, {RacerB, 160}, {RacerC, 170}, {0, 0}};
    for (PixGameLogicUnit* unit : {sobUnit, clientUnit}) {
        // The three lists are the race results, today's fastest laps and the fastest races. With a
        // single race run, the last one must equal the results.
        const auto& h0 = *static_cast<RaceKitResults*>(unit->historyData(0));
        const auto& h1 = *static_cast<RaceKitTopTenList*>(unit->historyData(1));
        const auto& h2 = *static_cast<RaceKitTopTenList*>(unit->historyData(2));
        for (u32 i = 0; i < 4; ++i) {
            EXPECT_EQ(h0.entries[i].doid, results[i].doid) << i;
            EXPECT_EQ(h0.entries[i].steps, results[i].steps) << i;
            EXPECT_EQ(h1.entries[i].doid, lapsToday[i].doid) << i;
            EXPECT_EQ(h1.entries[i].steps, lapsToday[i].steps) << i;
            EXPECT_EQ(h2.entries[i].doid, results[i].doid) << i;
            EXPECT_EQ(h2.entries[i].steps, results[i].steps) << i;
        }
    }
}

TEST_F(RaceGame, TheSourceOfTruthsRuntimeCorrectsAClone)
{
    recordLoop();
    request(RacerA, RaceRequestJoin, RaceEncodeStep(now));
    // A race announcement that only the clone saw: it counts down and launches on its own.
    const auto announced = RaceEncodeAnnouncement({now + 700, Operator, 0});
    // Handing the broadcast to the client alone makes the copies drift apart, as a stray message
    // would. The source of truth still has a closed track.
    clientUnit->onLogicDanim(RaceBroadcastAnnounced, static_cast<u32>(announced.size()), announced.data());
    // 102 steps on, 598 remain to the start the clone believes in. That is below the 600 of the
    // launch, so the clone now takes the race to be under way.
    stepTo(now + 102);
    const std::u16string refusal = u"You are not allowed to pick up pieces of the course in the middle of a race.";
    EXPECT_TRUE(clientUnit->blocksPickUp(Start));
    EXPECT_TRUE(client.saw(refusal));             // the clone thinks the race was launched
    // Both copies say true, but for different reasons: the client refuses because of the race,
    // while the source of truth merely asks before a course piece is taken. The messages tell them
    // apart.
    EXPECT_TRUE(sobUnit->blocksPickUp(GateOne));  // the source of truth is closed: it asks
    EXPECT_FALSE(sob.saw(refusal));
    // The next runtime block of the source of truth puts the clone back to the closed track.
    request(RacerB, RaceRequestJoin, RaceEncodeStep(now));
    // Cleared because the refusal from before is still in the list and would make the check after
    // the next call fail.
    client.pilotMessages.clear();
    EXPECT_TRUE(clientUnit->blocksPickUp(Start));  // asks for confirmation instead
    EXPECT_FALSE(client.saw(refusal));
    EXPECT_EQ(runtime(clientUnit).courseMode, RaceClosed);
}

TEST_F(RaceGame, ArcadeModeJoinAnnouncesAMinuteAhead)
{
    recordLoop();
    request(Operator, RaceRequestArcadeStart);
    EXPECT_EQ(runtime(clientUnit).courseMode, RaceOpen);
    EXPECT_EQ(static_cast<RaceKitConfig*>(clientUnit->configData())->mode, 2u);
    request(RacerA, RaceRequestJoin, RaceEncodeStep(now));
    EXPECT_EQ(runtime(clientUnit).courseMode, RaceAnnounced);
    // On the open track a join announces the race itself, with the start 1800 steps, one minute,
    // after the join.
    EXPECT_EQ(runtime(clientUnit).raceStartStep, now + 1800);
    // The racer who started it may stop it; another racer may not.
    TestLogCapture log;
    request(RacerB, RaceRequestStop);
    EXPECT_TRUE(log.contains(u"RaceKit: got unacceptable request to stop race from 5003"));
    request(RacerA, RaceRequestStop);
    // Stopping a race in arcade mode leads back to the open track and not to the closed one, so
    // the next join can announce a race again.
    EXPECT_EQ(runtime(sobUnit).courseMode, RaceOpen);  // back to the open track
    EXPECT_EQ(facts.facts.back(), u"RaceKit:RaceAbort 2 GameKitDoid=30100064");
    request(RacerA, RaceRequestLeave);
    EXPECT_EQ(facts.facts.back(), u"RaceKit:RaceLeave 2 GameKitDoid=30100064");
}

TEST_F(RaceGame, ArcadeModeStartsWhenNoOperatorWasSeenForAMinute)
{
    recordLoop();
    configure(1, 3);  // the configuration has been received
    // The operator leaves on both copies, as each has its own list of participants.
    sobUnit->notifyParticipantExitedZone(Operator);
    clientUnit->notifyParticipantExitedZone(Operator);
    const u64 lastSeen = now;  // the last step run with the operator in the zone
    // The limit is checked from both sides: after exactly 1800 steps without an operator nothing
    // has changed, and one step later the track opens by itself.
    stepTo(lastSeen + 1800);
    EXPECT_EQ(runtime(clientUnit).courseMode, RaceClosed);
    stepTo(lastSeen + 1801);
    EXPECT_EQ(runtime(sobUnit).courseMode, RaceOpen);
    EXPECT_EQ(runtime(clientUnit).courseMode, RaceOpen);
    EXPECT_EQ(static_cast<RaceKitConfig*>(clientUnit->configData())->mode, 2u);
    // On the open track every racer's target gate becomes the start gate.
    stepTo((now / 16 + 1) * 16);
    EXPECT_EQ(static_cast<RaceKitTargetGate*>(
                  client.runtimeDescs.at(static_cast<u8>(ids[RacerA] + 1)).data)
                  ->targetGate,
              Start);
}

TEST_F(RaceGame, ARacerLeavingItsVehicleIsTakenOutOfTheRace)
{
    recordLoop();
    for (u64 racer : {RacerA, RacerB})
        request(racer, RaceRequestJoin, RaceEncodeStep(now));
    const u64 S = now + 750;
    request(Operator, RaceRequestStart, RaceEncodeStep(S));
    stepTo(S + 1);
    ASSERT_EQ(runtime(sobUnit).courseMode, RaceRacing);
    // A climbs into another car that qualifies: out of its launch vehicle for 3600 steps.
    ScriptedVehicleControls other(9000, u"buggy_stock", RacerA);
    sob.seats[RacerA] = &other;
    // The first check that can notice the change, on the next multiple of 16. From there the racer
    // has 3600 steps, two minutes; 3600 is itself a multiple of 16, so the limit falls exactly on
    // a check.
    const u64 seen = (now / 16 + 1) * 16;
    stepTo(seen + 3599);
    EXPECT_EQ(runtime(sobUnit).pos[0], ids[RacerA]);
    stepTo(seen + 3600);
    // B moves up into the freed first position and the second one is empty, so the positions stay
    // without gaps.
    EXPECT_EQ(runtime(sobUnit).pos[0], ids[RacerB]);
    EXPECT_EQ(runtime(clientUnit).pos[0], ids[RacerB]);
    EXPECT_EQ(runtime(sobUnit).pos[1], 255u);
    EXPECT_TRUE(client.saw(u"racer is no longer in a qualifying vehicle."));
}

TEST_F(RaceGame, TheOperatorTakesRacersOutOfTheRace)
{
    recordLoop();
    for (u64 racer : {RacerA, RacerB, RacerC})
        request(racer, RaceRequestJoin, RaceEncodeStep(now));
    // Positions written from outside the kit: B (the client's pilot) and C are gone.
    auto& arriving = runtime(sobUnit);
    arriving.pos[1] = 255;
    arriving.pos[2] = 255;
    sobUnit->onComponentRuntimeStateUpdated(0);
    loop.run();
    EXPECT_TRUE(client.saw(u"The operator has disqualified you from the race!"));
    EXPECT_TRUE(client.saw(u"The operator has disqualified racer from the race!"));
    EXPECT_EQ(runtime(sobUnit).pos[0], ids[RacerA]);
    EXPECT_EQ(runtime(sobUnit).pos[1], 255u);
    // A disqualified flag arriving in A's player block takes A out and tells its slot.
    player(sob, RacerA).disqualified = 1;
    sobUnit->onComponentRuntimeStateUpdated(ids[RacerA]);
    loop.run();
    EXPECT_EQ(runtime(clientUnit).pos[0], 255u);
}

// The race entries of the This Place menu on the client, flown by a racer or the operator.
TEST_F(RaceGame, PickingUpACoursePieceAsksFirstAndIsRefusedInARace)
{
    DialogScene scene;
    SetGuiWindowManager(henv->environment(), scene.manager());
    SetViewportWindow(henv->environment(), &scene.viewport);
    client.pilot = Operator;
    recordLoop();
    PixGameLogicUnit* unit = clientUnit;
    // The number of windows ever opened in the scene. Comparing it shows whether a call opened a
    // dialog, whatever has been closed since.
    const size_t before = scene.windows.size();
    EXPECT_FALSE(unit->blocksPickUp(Board)) << "not part of the course";
    EXPECT_EQ(scene.windows.size(), before);
    // A course gate: a confirmation, and the pick-up waits for its answer.
    EXPECT_TRUE(unit->blocksPickUp(GateOne));
    ASSERT_EQ(scene.windows.size(), before + 1);
    PiGuiWindow* w = scene.last();
    EXPECT_EQ(std::u16string(DialogScene::basic(w)->titleBarText()), u"Piece is part of course");
    {
        TestLogCapture log;
        // A second question while the first is open is not asked. The call still blocks the
        // pick-up, otherwise the piece could be taken past the open dialog.
        EXPECT_TRUE(unit->blocksPickUp(Start));
        EXPECT_TRUE(log.contains(u"User requested Pickup piece when confirmation dialog already open."));
        EXPECT_EQ(scene.windows.size(), before + 1);
    }
    // Cancel: nothing is picked up.
    DialogScene::user(w)->onLeftClick(u"Button2", w);
    EXPECT_FALSE(scene.open(w));
    EXPECT_TRUE(client.pickUps.empty());
    // OK: the kit picks the gate up.
    EXPECT_TRUE(unit->blocksPickUp(GateOne));
    w = scene.last();
    DialogScene::user(w)->onLeftClick(u"Button1", w);
    EXPECT_FALSE(scene.open(w));
    EXPECT_EQ(client.pickUps, (std::vector<u8>{GateOne}));

    // During a race a course piece is refused with a word, and no dialog opens.
    request(RacerA, RaceRequestJoin, RaceEncodeStep(now));
    const u64 S = now + 750;
    request(Operator, RaceRequestStart, RaceEncodeStep(S));
    stepTo(S - 599);
    ASSERT_EQ(runtime(clientUnit).courseMode, RaceLaunched);
    // Counted again, because the windows opened above stay in the list and the race must add none
    // to it.
    const size_t open = scene.windows.size();
    EXPECT_TRUE(unit->blocksPickUp(GateTwo));
    EXPECT_EQ(scene.windows.size(), open);
    EXPECT_TRUE(client.saw(u"You are not allowed to pick up pieces of the course in the middle of a race."));
    // The scene is local to this test and is gone before the logics are, so the environment must
    // stop pointing at it.
    SetGuiWindowManager(henv->environment(), nullptr);
    SetViewportWindow(henv->environment(), nullptr);
}

TEST_F(RaceGame, AnOperatorIsWarnedOfAStartGateThatPutsPolePositionsOutsideTheZone)
{
    RecordingMessageBar bar;
    SetGuiManMessageManager(henv->environment(), &bar);
    NamedActivityZone zone;
    client.zone = &zone;
    double fence = -9.0;  // the zone ends here: RaceStart5 to RaceStart8 (x -10 to -16) lie beyond it
    // The fence is captured by reference, so moving it further down changes the answer without a
    // new function. Points beyond it belong to no zone.
    client.zoneAt = [&](const Triple& p) -> PixActivityZone* { return p.x() >= fence ? &zone : nullptr; };
    // The data-driven text with its default words (no text data loaded).
    const std::string warning =
        "2 *NO DATA*: RaceKit Dialog Text: One or more of your pole positions are outside the funzone.  "
        "Move your start gate further from the fence.";
    TestLogCapture log;
    client.pilot = RacerB;  // no operator: not told
    // Reporting the start gate as ready again is what sets off the check. The pilot decides
    // whether anyone is told, so the same call is silent for a racer and warns an operator.
    clientUnit->onPieceReady(Start);
    EXPECT_TRUE(bar.posted.empty());
    client.pilot = Operator;
    clientUnit->onPieceReady(GateOne);  // not a start gate
    EXPECT_TRUE(bar.posted.empty());
    clientUnit->onPieceReady(Start);
    EXPECT_EQ(bar.posted, (std::vector<std::string>{warning}));
    EXPECT_TRUE(log.contains(u"Operator has placed start gate 16 too close to fence."));
    // RaceStart8 lies exactly on the fence at x -16 and still counts as inside. The count of one
    // message is the earlier warning, not a new one.
    fence = -16.0;  // every anchor inside
    clientUnit->onPieceReady(Start);
    EXPECT_EQ(bar.posted.size(), 1u);
    // The zone and the message bar are locals of this test, so they are taken out before the
    // logics outlive them.
    client.zone = nullptr;
    client.zoneAt = nullptr;
    SetGuiManMessageManager(henv->environment(), nullptr);
}

TEST_F(RaceGame, ARequestOfTheWrongSizeIsLoggedAndChangesNothing)
{
    recordLoop();
    request(RacerA, RaceRequestJoin, RaceEncodeStep(now));
    // A copy and not a reference, so that it keeps the values from before the bad requests.
    const RaceKitRuntime before = runtime(sobUnit);
    const u32 report = static_cast<RaceKitConfig*>(sobUnit->configData())->leagueReport;
    const struct
    {
        u8 code;
        u32 size;
    } cases[] = {
        {RaceRequestErase, 1}, {RaceRequestStart, 4},       {RaceRequestStart, 9},        {RaceRequestJoin, 0},
        {RaceRequestLeave, 8}, {RaceRequestArcadeStart, 2}, {RaceRequestLeagueReport, 1},
    };
    for (const auto& c : cases) {
        TestLogCapture log;
        // The bytes are filled with ones and the sender is the operator, so neither an empty
        // payload nor a missing right can be the cause of the refusal.
        const std::vector<u8> payload(c.size, 1);
        request(Operator, c.code, payload);
        char expected[80];
        // The expected log line is put together from the code and the size, so a row fails if
        // another row's message was logged.
        std::snprintf(expected, sizeof expected, "RaceKit: request %d of %u bytes from 5001 ignored", c.code, c.size);
        const std::string narrow(expected);
        EXPECT_TRUE(log.contains(std::u16string(narrow.begin(), narrow.end()))) << expected;
    }
    EXPECT_EQ(runtime(sobUnit).courseMode, before.courseMode);
    EXPECT_EQ(runtime(sobUnit).raceStartStep, before.raceStartStep);
    EXPECT_TRUE(std::equal(before.pos, before.pos + 8, runtime(sobUnit).pos));
    EXPECT_EQ(static_cast<RaceKitConfig*>(sobUnit->configData())->leagueReport, report);
    EXPECT_EQ(nextGate(sob, Start), static_cast<u32>(GateOne)) << "the course stays";
}

TEST_F(RaceGame, ABroadcastOfTheWrongSizeIsLoggedAndChangesNothing)
{
    recordLoop();
    request(RacerA, RaceRequestJoin, RaceEncodeStep(now));
    const RaceKitRuntime before = runtime(clientUnit);
    // One byte is added to a well-formed announcement. Its contents are valid, so nothing but the
    // length can make the client ignore it.
    std::vector<u8> announced = RaceEncodeAnnouncement({now + 700, Operator, 0});
    announced.push_back(0);
    const struct
    {
        u8 code;
        std::vector<u8> payload;
    } cases[] = {
        {RaceBroadcastAnnounced, announced},
        {RaceBroadcastAnnounced, std::vector<u8>(announced.begin(), announced.begin() + 23)},
        {RaceBroadcastErased, {0}},
        {RaceBroadcastStopped, {0}},
        {RaceBroadcastLeft, std::vector<u8>(9, 0)},
        {RaceBroadcastArcadeStarted, {1, 2}},
        {RaceBroadcastDisqualified, {0, 0}},
    };
    for (const auto& c : cases) {
        TestLogCapture log;
        // The broadcasts go to the client directly, without the source of truth, and so test the
        // client's own size check.
        clientUnit->onLogicDanim(c.code, static_cast<u32>(c.payload.size()), c.payload.data());
        char expected[80];
        std::snprintf(expected, sizeof expected, "RaceKit: broadcast %d of %zu bytes ignored", c.code,
                      c.payload.size());
        const std::string narrow(expected);
        EXPECT_TRUE(log.contains(std::u16string(narrow.begin(), narrow.end()))) << expected;
    }
    // One more step is run so that a change taken over by mistake would have taken effect before
    // the comparison.
    stepTo(now + 1);
    EXPECT_EQ(runtime(clientUnit).courseMode, before.courseMode);
    EXPECT_EQ(runtime(clientUnit).raceStartStep, before.raceStartStep);
    EXPECT_TRUE(std::equal(before.pos, before.pos + 8, runtime(clientUnit).pos));
    EXPECT_EQ(nextGate(client, Start), static_cast<u32>(GateOne)) << "the course stays";
}

TEST_F(RaceGame, OnlyAnOperatorSwitchesLeagueReporting)
{
    const u32 report = static_cast<RaceKitConfig*>(sobUnit->configData())->leagueReport;
    TestLogCapture log;
    // The request asks for the opposite of the present setting, so that it would be seen if it
    // were carried out.
    request(RacerA, RaceRequestLeagueReport, RaceEncodeLeagueReport(report == 0));
    EXPECT_TRUE(log.contains(u"RaceKit: got request to change League reporting from non-operator 5002"));
    EXPECT_EQ(static_cast<RaceKitConfig*>(sobUnit->configData())->leagueReport, report);
    EXPECT_EQ(static_cast<RaceKitConfig*>(clientUnit->configData())->leagueReport, report);
    request(Operator, RaceRequestLeagueReport, RaceEncodeLeagueReport(report == 0));
    EXPECT_EQ(static_cast<RaceKitConfig*>(sobUnit->configData())->leagueReport, report == 0 ? 1u : 0u);
}

TEST_F(RaceGame, DuringARaceOnlyRacersRideAndNobodyDropsObjects)
{
    AdvisedActivityZone zone;
    sob.zone = client.zone = &zone;
    // The logics attach themselves to their zone in a step, not in the moment the kit gets one, so
    // a step has to pass before the advisors are there.
    stepTo(now + 1);
    ASSERT_EQ(zone.advisors.size(), 2u) << "every copy advises its zone";
    const auto ask = [&](PixPermChecker* advisor, const WChar* action, u64 avatar) {
        return zone.ask(advisor, action, avatar);
    };
    for (PixPermChecker* advisor : zone.advisors) {
        // 2.0 is the answer for "no opinion" and leaves the decision to others; 0.0 forbids. The
        // logics do not answer anything that would grant a right.
        EXPECT_EQ(ask(advisor, u"ObjectRide", Walker), 2.0) << "no race: no opinion";
        EXPECT_EQ(ask(advisor, u"ObjectDrop", RacerA), 2.0);
    }
    recordLoop();
    for (u64 racer : {RacerA, RacerB})
        request(racer, RaceRequestJoin, RaceEncodeStep(now));
    const u64 S = now + 750;
    request(Operator, RaceRequestStart, RaceEncodeStep(S));
    EXPECT_EQ(ask(zone.advisors[0], u"ObjectDrop", Walker), 2.0) << "announced: no opinion yet";
    const struct
    {
        const WChar* action;
        u64 avatar;
        double answer;
    } cases[] = {
        {u"ObjectRide", RacerA, 2.0},  {u"ObjectRide", Walker, 0.0}, {u"ObjectRide", RacerC, 0.0},
        {u"ObjectRide", 0, 0.0},       {u"ObjectDrop", RacerA, 0.0}, {u"ObjectDrop", Operator, 0.0},
        {u"ObjectCarry", Walker, 2.0}, {u"objectride", Walker, 2.0},
    };
    // The rule must hold in both states, once right after the launch and once right after the
    // start.
    for (u64 at : {S - 599, S + 1}) {
        stepTo(at);
        ASSERT_TRUE(runtime(sobUnit).courseMode == RaceLaunched || runtime(sobUnit).courseMode == RaceRacing);
        for (PixPermChecker* advisor : zone.advisors)
            for (const auto& c : cases)
                EXPECT_EQ(ask(advisor, c.action, c.avatar), c.answer)
                    << NarrowText(c.action) << " " << c.avatar << " at S"
                    << static_cast<long long>(at) - static_cast<long long>(S);
    }
    request(Operator, RaceRequestStop);
    stepTo(now + 1);
    EXPECT_EQ(ask(zone.advisors[0], u"ObjectRide", Walker), 2.0) << "stopped: no opinion";

    // A logic that goes leaves its zone.
    PixPermChecker* clientAdvisor = zone.advisors[1];
    // Deleting the logic must take its advisor out of the zone, otherwise the zone would ask an
    // object that no longer exists. A new logic is put in its place for the fixture to delete.
    sobUnit->deleteMe();
    sobUnit = NewRaceGameLogic1();
    ASSERT_EQ(zone.advisors.size(), 1u);
    EXPECT_EQ(zone.advisors[0], clientAdvisor);
    client.zone = nullptr;
}

// Adds the This Place menu of the client, with a zone the menu belongs to and recorders for the
// windows it opens. The choices pass through the client's own checks here, before anything reaches
// the source of truth.
class RaceMenu : public RaceGame
{
protected:
    RaceMenu()
    {
        client.zone = &zone;
        henv->environment()->setVariable(StringId(u"outZamtaWindowSpawner"), &spawner);
        henv->environment()->setVariable(StringId(u"outZamtaTransitionManager"), &transitions);
        // The test addresses take the kit's number, so the opened page shows that the number was
        // put in.
        ConfigureTestUrls(u"<UrlConfig><UrlMappings><GameKitSetup>http://kits.test/setup?kit=%llu</GameKitSetup>"
                          u"<GameKitResults>http://kits.test/results?kit=%llu</GameKitResults></UrlMappings></UrlConfig>");
    }
    ~RaceMenu() override
    {
        // The zone belongs to this class and is destroyed before the base class deletes the
        // logics, which would then reach for it.
        client.zone = nullptr;  // gone before the logics
        ConfigureTestUrls(u"<UrlConfig><UrlMappings><Unused>http://kits.test/</Unused></UrlMappings></UrlConfig>");
    }
    // The menu side of the logic is a separate interface, so this is a cast across to it. It gives
    // null if the logic did not offer it.
    PixThisPlaceUser* user() { return dynamic_cast<PixThisPlaceUser*>(clientUnit); }
    // Each call builds a new menu for the pilot of the moment. A menu kept from before keeps its
    // entries, and several tests use this to choose with a pilot who could not have built it.
    std::unique_ptr<RecordingMenuTree> build(PixActivityZone* in = nullptr)
    {
        auto menu = std::make_unique<RecordingMenuTree>();
        user()->addThisPlaceMenuItems(menu.get(), in != nullptr ? in : &zone, false);
        return menu;
    }
    // Chooses the entry (in a submenu when one is named) and carries what it sent.
    void choose(RecordingMenuTree& menu, const std::u16string& sub, const std::u16string& entry)
    {
        RecordingMenuTree* m = sub.empty() ? &menu : menu.entry(sub).submenu;
        ASSERT_NE(m, nullptr);
        ASSERT_NE(m->idOf(entry), 0u) << NarrowText(entry.c_str());
        ASSERT_NE(m->user, nullptr);
        // The entry is activated even when it is greyed, so the checks behind a choice can be
        // tested apart from how the menu looks.
        m->user->activateChoice(m, m->idOf(entry));
        loop.run();
    }
    bool greyed(RecordingMenuTree& menu, const std::u16string& sub, const std::u16string& entry)
    {
        RecordingMenuTree* m = sub.empty() ? &menu : menu.entry(sub).submenu;
        return m->entry(entry).greyed;
    }
    // Records the loop course through the operator's own menu.
    void recordThroughMenu()
    {
        // The pilot has to be the operator to get the Course submenu. Racer B is put back at the
        // end whoever was the pilot before, so a test that needs the operator must set it again.
        client.pilot = Operator;
        auto menu = build();
        choose(*menu, u"Course", u"Record");
        u64 at = now + 10;
        for (u8 gate : {Start, GateOne, GateTwo, Start})
            drive(Operator, gate, at += 10);
        client.pilot = RacerB;
    }

    NamedActivityZone zone, elsewhere;
    RecordingWindowSpawner spawner;
    RecordingTransitions transitions;
};

TEST_F(RaceMenu, OperatorsGetTheCourseRaceAndArcadeSubmenusEveryPilotTheRaceEntries)
{
    using Texts = std::vector<std::u16string>;
    auto racer = build();
    // Without operator rights the submenus are missing altogether, not just greyed.
    EXPECT_EQ(racer->texts(), (Texts{u"Race Results", u"Join Race", u"Leave Race"}));
    client.pilot = Operator;
    auto op = build();
    EXPECT_EQ(op->texts(), (Texts{u"Course", u"Race", u"Arcade Mode", u"Race Results", u"Join Race", u"Leave Race"}));
    EXPECT_EQ(op->entry(u"Course").submenu->texts(), (Texts{u"Record", u"Erase"}));
    // League reporting is on by default: the check sign.
    EXPECT_EQ(op->entry(u"Race").submenu->texts(), (Texts{u"Setup", u"Start", u"Stop", u"Ratings \u221a"}));
    EXPECT_EQ(op->entry(u"Arcade Mode").submenu->texts(), (Texts{u"Start", u"Stop"}));
    // The menu of another zone gets nothing.
    EXPECT_TRUE(build(&elsewhere)->texts().empty());
    // Without a course only recording (and erasing in state 0) is offered to the operator.
    EXPECT_FALSE(greyed(*op, u"Course", u"Record"));
    EXPECT_FALSE(greyed(*op, u"Course", u"Erase"));
    EXPECT_FALSE(greyed(*op, u"Race", u"Setup"));
    for (const char16_t* e : {u"Start", u"Stop"})
        EXPECT_TRUE(greyed(*op, u"Race", e)) << NarrowText(e);
    EXPECT_FALSE(greyed(*op, u"Race", u"Ratings \u221a"));
    for (const char16_t* e : {u"Start", u"Stop"})
        EXPECT_TRUE(greyed(*op, u"Arcade Mode", e)) << NarrowText(e);
    // Without a course there is nothing to join and so nothing to leave, for the operator as for
    // anyone else.
    EXPECT_TRUE(greyed(*op, u"", u"Join Race"));
    EXPECT_TRUE(greyed(*op, u"", u"Leave Race"));
    EXPECT_FALSE(greyed(*op, u"", u"Race Results"));
}

TEST_F(RaceMenu, ChoicesAreCheckedOnTheClientAndSentToTheSourceOfTruth)
{
    TestLogCapture log;
    client.pilot = Operator;
    {
        auto menu = build();
        // The entry is greyed at this point, yet choosing it must still be answered: the pilot
        // reads the reason, the log keeps it, and no request is sent.
        choose(*menu, u"Race", u"Start");
        EXPECT_TRUE(client.saw(u"You must record the course first."));
        EXPECT_TRUE(log.contains(u"Gamekit can't start race: You must record the course first."));
        EXPECT_TRUE(log.contains(u"Gamekit errorMessage: You must record the course first."));
        EXPECT_TRUE(client.deves.empty());
    }
    client.pilot = RacerB;
    recordThroughMenu();
    // Recording through the menu sends a single request. The passages through the gates are seen
    // by both copies and need none.
    EXPECT_EQ(client.deves.at(0).type, RaceRequestRecord);
    EXPECT_EQ(nextGate(client, GateTwo), Start);
    {
        // Recording again over the valid course is refused.
        client.pilot = Operator;
        auto menu = build();
        // Start stays greyed although the course is valid, because the field is still empty.
        EXPECT_TRUE(greyed(*menu, u"Race", u"Start"));  // nobody has joined yet
        choose(*menu, u"Course", u"Record");
        EXPECT_TRUE(client.saw(u"You must first erase the current course."));
        EXPECT_TRUE(log.contains(u"Gamekit cannot record course: You must first erase the current course."));
        EXPECT_EQ(client.deves.size(), 1u);
    }
    client.pilot = RacerB;
    auto menu = build();
    EXPECT_FALSE(greyed(*menu, u"", u"Join Race"));
    EXPECT_TRUE(greyed(*menu, u"", u"Leave Race"));
    stepTo(now + 5);
    choose(*menu, u"", u"Join Race");
    EXPECT_EQ(client.deves.back().type, RaceRequestJoin);
    // The join carries the step at which it was chosen, since the pole positions can be sorted by
    // it.
    EXPECT_EQ(client.deves.back().bytes, RaceEncodeStep(now));
    EXPECT_EQ(runtime(clientUnit).pos[0], ids[RacerB]);
    // Joined, the pilot may leave and not join again.
    menu = build();
    EXPECT_TRUE(greyed(*menu, u"", u"Join Race"));
    EXPECT_FALSE(greyed(*menu, u"", u"Leave Race"));
    choose(*menu, u"", u"Join Race");
    EXPECT_TRUE(client.saw(u"You are already in the race."));
    EXPECT_EQ(client.deves.back().type, RaceRequestJoin);
    const size_t sent = client.deves.size();

    // Not the operator: the operator's words, nothing sent.
    client.pilot = Operator;
    // This menu is built by the operator and then used with racer B as pilot. The refusal shows
    // that the right is checked when an entry is chosen and not just when the menu is made.
    auto op = build();
    EXPECT_FALSE(greyed(*op, u"Race", u"Start"));
    client.pilot = RacerB;
    choose(*op, u"Race", u"Start");
    EXPECT_TRUE(client.saw(u"Only the operator can start race."));
    EXPECT_EQ(client.deves.size(), sent);
    // The operator starts the race 750 steps ahead.
    client.pilot = Operator;
    choose(*op, u"Race", u"Start");
    EXPECT_EQ(client.deves.back().type, RaceRequestStart);
    // The start is set 25 seconds after the choice by the client, and the source of truth takes
    // over exactly that step.
    EXPECT_EQ(client.deves.back().bytes, RaceEncodeStep(now + 750));
    EXPECT_EQ(runtime(clientUnit).courseMode, RaceAnnounced);
    EXPECT_EQ(runtime(clientUnit).raceStartStep, now + 750);
    op = build();
    EXPECT_FALSE(greyed(*op, u"Race", u"Stop"));
    EXPECT_TRUE(greyed(*op, u"Race", u"Start"));
    choose(*op, u"Race", u"Stop");
    EXPECT_EQ(client.deves.back().type, RaceRequestStop);
    EXPECT_EQ(runtime(clientUnit).courseMode, RaceClosed);
    EXPECT_TRUE(client.saw(u"Operator stopped the race."));
}

TEST_F(RaceMenu, AnOpenMenuFollowsTheRaceAtTheNextStep)
{
    auto menu = build();
    EXPECT_TRUE(greyed(*menu, u"", u"Join Race")) << "no course yet";
    recordLoop();
    // The messages have arrived by now, but the entries are refreshed in a step, so an open menu
    // lags behind the race until the next one.
    EXPECT_TRUE(greyed(*menu, u"", u"Join Race")) << "until the next step";
    stepTo(now + 1);
    EXPECT_FALSE(greyed(*menu, u"", u"Join Race"));
    EXPECT_TRUE(greyed(*menu, u"", u"Leave Race"));
    request(RacerB, RaceRequestJoin, RaceEncodeStep(now));
    stepTo(now + 1);
    EXPECT_TRUE(greyed(*menu, u"", u"Join Race")) << "holds a pole position";
    EXPECT_FALSE(greyed(*menu, u"", u"Leave Race"));
    // Without the pilot in the zone the entries wait.
    client.pilotInZoneAnswer = false;
    request(RacerB, RaceRequestLeave);
    stepTo(now + 1);
    EXPECT_FALSE(greyed(*menu, u"", u"Leave Race"));
    client.pilotInZoneAnswer = true;
    stepTo(now + 1);
    EXPECT_TRUE(greyed(*menu, u"", u"Leave Race"));
}

TEST_F(RaceMenu, StartInArcadeModeAsksToStopPracticeFirst)
{
    recordThroughMenu();
    auto racer = build();
    // Racer B joins so that the field is not empty. Otherwise the operator could be refused for
    // want of racers and not because of the practice mode, which is mode 2.
    choose(*racer, u"", u"Join Race");
    configure(2, 1);
    client.pilot = Operator;
    auto op = build();
    const size_t sent = client.deves.size();
    choose(*op, u"Race", u"Start");
    EXPECT_TRUE(client.saw(u"Please stop Practice mode first."));
    EXPECT_EQ(client.deves.size(), sent);
}

TEST_F(RaceMenu, RatingsSwitchesLeagueReportingAndItsSign)
{
    client.pilot = Operator;
    auto op = build();
    TestLogCapture log;
    // The label carries the check sign while reporting is on, so the entry has to be looked up by
    // its current text.
    choose(*op, u"Race", u"Ratings \u221a");
    EXPECT_EQ(client.deves.back().type, RaceRequestLeagueReport);
    EXPECT_EQ(client.deves.back().bytes, RaceEncodeLeagueReport(false));
    EXPECT_TRUE(log.contains(u"30100064 RaceKit got request from av5001 to turn League reporting OFF"));
    EXPECT_EQ(static_cast<RaceKitConfig*>(clientUnit->configData())->leagueReport, 0u);
    // The menu is rebuilt when it next opens.
    op = build();
    EXPECT_EQ(op->entry(u"Race").submenu->texts().back(), u"Ratings");
    choose(*op, u"Race", u"Ratings");
    EXPECT_EQ(client.deves.back().bytes, RaceEncodeLeagueReport(true));
    EXPECT_EQ(static_cast<RaceKitConfig*>(clientUnit->configData())->leagueReport, 1u);
}

TEST_F(RaceMenu, SetupAndResultsOpenTheKitsPagesBesideTheWorld)
{
    auto racer = build();
    choose(*racer, u"", u"Race Results");
    // The results are open to any pilot. The page goes into the kit's named window, which is used
    // again for the setup page, so no second one appears.
    EXPECT_EQ(spawner.calls, (std::vector<std::string>{"reuse Zamta_GameKit http://kits.test/results?kit=30100064 bar"}));
    EXPECT_EQ(transitions.states, (std::vector<u32>{1}));
    client.pilot = Operator;
    auto op = build();
    choose(*op, u"Race", u"Setup");
    EXPECT_EQ(spawner.calls.back(), "reuse Zamta_GameKit http://kits.test/setup?kit=30100064 bar");
    // A racer's choice of a stale operator menu opens nothing.
    client.pilot = RacerB;
    // The entry from the operator's menu is chosen by a racer. The count of two windows shows that
    // the right is checked again at this moment.
    choose(*op, u"Race", u"Setup");
    EXPECT_EQ(spawner.calls.size(), 2u);
    // Without a mapping no window opens and the log says so.
    ConfigureTestUrls(u"<UrlConfig><UrlMappings><Unused>http://kits.test/</Unused></UrlMappings></UrlConfig>");
    TestLogCapture log;
    racer = build();
    choose(*racer, u"", u"Race Results");
    EXPECT_TRUE(log.contains(u"tag=082cd3df RaceGameLogic1::openRaceResults - GenerateUrlWithDoid returned NULL."));
    EXPECT_EQ(spawner.calls.size(), 2u);
}

}  // namespace

namespace {

// The lights the client's unit gives the gate pieces (indicator 0), seen every 16 steps.
class RaceLights : public RaceGame
{
protected:
    RaceLights()
    {
        // Only the client gets piece objects here, as the lights are drawn for the pilot of a
        // copy. The boxes are in the order start, gate one, gate two, leader board, the order of
        // the expected lists.
        for (u8 id : {Start, GateOne, GateTwo, Board}) {
            boxes.push_back(std::make_unique<BoxZonePiece>(Triple(0, 0, 0), Triple(1, 1, 1)));
            client.pieceObjects[id] = boxes.back().get();
        }
    }
    // The states of the start, the two gates and the leader board after the next 16-step check.
    std::vector<std::u16string> lightsAtNextCheck()
    {
        // The lights are refreshed on multiples of 16, so a change made now is visible at the next
        // one at the latest.
        stepTo((now / 16 + 1) * 16);
        std::vector<std::u16string> out;
        for (auto& box : boxes)
            out.push_back(box->states[0]);
        return out;
    }
    std::vector<std::unique_ptr<BoxZonePiece>> boxes;
};

using Lights = std::vector<std::u16string>;

TEST_F(RaceLights, TheOpenTrackShowsTheTargetGreenTheNextYellowAndTheRestOfTheCourseRed)
{
    EXPECT_EQ(lightsAtNextCheck(), (Lights{u"<none>", u"<none>", u"<none>", u"<none>"}));
    // The leader board's piece is reported every step, on every copy.
    for (RecordingGameKit* kit : {&sob, &client}) {
        // Two entries are needed to tell a report in each step from a single one at the beginning.
        ASSERT_GE(kit->reportedPieces.size(), 2u);
        EXPECT_EQ(kit->reportedPieces.back(), Board);
        EXPECT_EQ(kit->reportedPieces[kit->reportedPieces.size() - 2], Board);
    }
    recordLoop();
    request(Operator, RaceRequestArcadeStart);
    // Target the start: the gate before it (gate two) is dark, the next (gate one) yellow.
    EXPECT_EQ(lightsAtNextCheck(), (Lights{u"green", u"yellow", u"<none>", u"<none>"}));
    // Passing the target moves the lights on by one gate: the start goes dark, gate one turns
    // green and gate two yellow. With three gates none is left over to be red.
    drive(RacerB, Start, now + 1);
    EXPECT_EQ(lightsAtNextCheck(), (Lights{u"<none>", u"green", u"yellow", u"<none>"}));
    drive(RacerB, GateOne, now + 1);
    EXPECT_EQ(lightsAtNextCheck(), (Lights{u"yellow", u"<none>", u"green", u"<none>"}));
    // A pilot without a racer slot leaves the lights alone.
    client.pilot = 6001;
    for (auto& box : boxes)
        box->states[0] = u"<unset>";
    EXPECT_EQ(lightsAtNextCheck(), (Lights{u"<unset>", u"<unset>", u"<unset>", u"<unset>"}));
}

TEST_F(RaceLights, TheStartGateCountsDownRedThenYellowInTheLastThreeSeconds)
{
    recordLoop();
    request(RacerB, RaceRequestJoin, RaceEncodeStep(now));
    const u64 start = now + 750;
    request(Operator, RaceRequestStart, RaceEncodeStep(start));
    EXPECT_EQ(lightsAtNextCheck(), (Lights{u"<none>", u"<none>", u"<none>", u"<none>"}));  // announced
    // Steps singly until the launch shows on the client. The second condition ends the loop at the
    // start if the launch does not come, and the assertion after it then fails.
    while (runtime(clientUnit).courseMode != RaceLaunched && now < start)
        stepTo(now + 1);
    ASSERT_EQ(runtime(clientUnit).courseMode, RaceLaunched);
    // The next check may be 16 steps away, and it must still lie more than 90 steps, three
    // seconds, before the start, or the gate would already be yellow.
    ASSERT_LT(now + 16 + 90, start);
    EXPECT_EQ(lightsAtNextCheck(), (Lights{u"red", u"<none>", u"<none>", u"<none>"}));
    // 31 to 46 steps before the start: (S - now) / 30 + 1 = 2 seconds.
    stepTo((start - 31) / 16 * 16 - 1);
    EXPECT_EQ(lightsAtNextCheck(), (Lights{u"yellow", u"<none>", u"<none>", u"<none>"}));
}

}  // namespace

namespace {

// The heads-up windows and the guide arrow of the client's racer in the kit's place.
class RaceHuds : public RaceMenu
{
protected:
    RaceHuds()
    {
        henv->environment()->setVariable(StringId(GameKitControlPanelEnvName), &panel);
        SetThisPlaceManager(henv->environment(), &places);
        SetSoundManager3(henv->environment(), &sounds);
        // The windows exist while the pilot is in the kit's zone. Setting this to null later is
        // how a test makes the pilot leave.
        places.pilotZone = &zone;
        for (RecordingGameKit* kit : {&sob, &client}) {
            kit->names[RacerA] = u"Al";
            kit->names[RacerB] = u"Bea";
        }
    }
    ~RaceHuds() override
    {
        // The units leave the manager before it goes.
        sobUnit->deleteMe();
        clientUnit->deleteMe();
        sobUnit = NewRaceGameLogic1();
        clientUnit = NewRaceGameLogic1();
    }
    bool called(const std::string& call) const
    {
        return std::find(panel.calls.begin(), panel.calls.end(), call) != panel.calls.end();
    }
    // The window's visibility as last set ("" when never set).
    std::string visibility(const std::string& hud) const
    {
        // Searched from the end, as a window is shown and hidden many times and the latest call
        // counts. A match at position 0 means that the call begins with the window's name.
        for (auto it = panel.calls.rbegin(); it != panel.calls.rend(); ++it)
            if (it->rfind(hud + " setVisible", 0) == 0)
                return it->substr(hud.size() + 1);
        return "";
    }
    std::string lastArrowCall(const std::string& kind) const
    {
        for (auto it = panel.calls.rbegin(); it != panel.calls.rend(); ++it)
            if (it->rfind(kind, 0) == 0)
                return *it;
        return "";
    }

    // The one-shot sounds played, by file and volume.
    struct Sounds final : NullSoundManager3
    {
        void playOneShotDirect(const StringId& name, double volume, double, double, s32) override
        {
            // A volume of 0 is kept apart from any other, because sounds are loaded by playing
            // them silently and those must not be counted as heard.
            played.push_back(NarrowText(name.chars()) + (volume == 0.0 ? " 0" : " 1"));
        }
        std::vector<std::string> played;
    };
    size_t count(const std::string& sound) const
    {
        return static_cast<size_t>(std::count(sounds.played.begin(), sounds.played.end(), sound));
    }

    RecordingGameKitControlPanel panel;
    OneThisPlace places;
    Sounds sounds;
};

TEST_F(RaceHuds, ARacersClientShowsRaceInfoLeadersAndCourseStatusByTheRacesState)
{
    stepTo(now + 1);
    EXPECT_EQ(std::count(panel.calls.begin(), panel.calls.end(), "newHudWindow"), 3);
    // Each window is made for the logic, so that it closes when the logic's domain ends.
    ASSERT_EQ(panel.windowHolders.size(), 3u);
    EXPECT_NE(panel.windowHolders[0], nullptr);
    EXPECT_EQ(std::count(panel.windowHolders.begin(), panel.windowHolders.end(), panel.windowHolders[0]), 3);
    EXPECT_EQ(places.rebuilds, 1);
    for (const char* call :
         {"hud1 setPositionAndName 20 20 Race Info", "hud1 addTextCell 1 1 Place:", "hud1 addTextCell 2 1 Lap:",
          "hud1 addTextCell 3 1 Time:", "hud2 setPositionAndName 20 -106 Leaders",
          "hud2 addPictureRect 0,0,215,8 GameKit/RaceKit/checker_strip.png", "hud2 addTextCell 1 1 1st:",
          "hud2 addTextCell 8 1 8th:", "hud2 addTextRect 0,0,215,26 Leader Info", "hud3 addTextCell 1 1 Course Loading", "hud3 addTextCell 2 1 Please Wait...",
          "hud3 addTextCell 4 1 Your patience is appreciated."})
        EXPECT_TRUE(called(call)) << call;
    // No course: only the course status.
    EXPECT_EQ(visibility("hud1"), "setVisible 0");
    EXPECT_EQ(visibility("hud2"), "setVisible 0");
    EXPECT_EQ(visibility("hud3"), "setVisible 1");
    EXPECT_EQ(lastArrowCall("showGuideArrow"), "showGuideArrow 0");
    // A new racer first reads where the race commands are.
    EXPECT_TRUE(called("hud3 setElementText 3 Look in This Place menu for special race commands."));
    EXPECT_TRUE(called("hud3 setElementText 1 "));

    recordLoop();
    configure(1, 2);
    for (u64 racer : {RacerA, RacerB})
        request(racer, RaceRequestJoin, RaceEncodeStep(now));
    // The windows are refilled in a step, so one is needed after the joins before the texts can be
    // expected.
    stepTo(now + 1);
    // A course and the pilot in a pole position: the next race's field, without ratings yet.
    EXPECT_EQ(visibility("hud2"), "setVisible 1");
    EXPECT_TRUE(called("hud2 setElementText 2 -- Next Stock Race --"));
    EXPECT_TRUE(called("hud2 setElementText 4 Al"));
    EXPECT_TRUE(called("hud2 setElementText 7 Bea"));
    // After 600 steps the hint gives way to the closed track's lines.
    stepTo(now + 600);
    EXPECT_TRUE(called("hud3 setElementText 1 Stock Race"));
    EXPECT_TRUE(called("hud3 setElementText 2 Operator will start race"));
    EXPECT_TRUE(called("hud3 setElementText 3 You have joined the race. Select LEAVE to exit race."));
    EXPECT_EQ(visibility("hud3"), "setVisible 1");

    const u64 S = now + 750;
    request(Operator, RaceRequestStart, RaceEncodeStep(S));
    // 45 / 30 + 1 gives 2 seconds, which reads READY!, while SET! belongs to 1 second and must not
    // have appeared. At S - 15 the same sum gives 1.
    stepTo(S - 45);
    EXPECT_TRUE(called("hud3 setElementText 3 Prepare to be teleported to start."));
    EXPECT_TRUE(called("hud3 setElementText 1 READY!"));
    EXPECT_TRUE(called("hud3 setElementText 2 starting in 2 secs."));
    EXPECT_FALSE(called("hud3 setElementText 1 SET!"));
    stepTo(S - 15);
    EXPECT_TRUE(called("hud3 setElementText 1 SET!"));
    // 60 steps after the start the race clock reads 0:02. The lap shows as 1 of 2 although no
    // racer has crossed the line yet.
    stepTo(S + 60);
    EXPECT_TRUE(called("hud3 setElementText 1 GO! GO! GO!"));
    EXPECT_TRUE(called("hud3 setElementText 2 Punch it!"));
    EXPECT_TRUE(called("hud3 setElementText 3 Drive across the green Start line!"));
    ASSERT_EQ(runtime(clientUnit).courseMode, RaceRacing);
    // Racing: Race Info for the racer, the leaders hidden; lap 1 of 2, two seconds since the start.
    EXPECT_EQ(visibility("hud1"), "setVisible 1");
    EXPECT_EQ(visibility("hud2"), "setVisible 0");
    EXPECT_TRUE(called("hud1 setElementText 5 of 2"));
    EXPECT_TRUE(called("hud1 setElementText 6 1/2"));
    EXPECT_TRUE(called("hud1 setElementText 7 0:02"));
    EXPECT_TRUE(called("hud2 setElementText 2 -- Stock Race In Progress --"));
    // The arrow points the pilot at the racer's target, the start gate at the origin.
    EXPECT_EQ(lastArrowCall("setGuideArrowSubject"), "setGuideArrowSubject 5003");
    EXPECT_EQ(lastArrowCall("setGuideArrowTarget"), "setGuideArrowTarget 0 0 0");
    EXPECT_EQ(lastArrowCall("showGuideArrow"), "showGuideArrow 1");
    // The passage makes gate one the target, and the arrow follows within the 20 steps run next,
    // which include a check on a multiple of 16.
    drive(RacerB, Start, now + 1);
    stepTo(now + 20);
    EXPECT_EQ(lastArrowCall("setGuideArrowTarget"), "setGuideArrowTarget 30 0 40");  // gate one

    // Leaving the place closes the windows and gives the arrow back.
    places.pilotZone = nullptr;
    stepTo(now + 1);
    int released = 0;
    // Adds up the release flags of the windows made so far, so a window left open would make the
    // sum fall short of three.
    for (const auto& w : panel.windows)
        released += w->released();
    EXPECT_EQ(released, 3);
    EXPECT_EQ(panel.calls.back(), "releaseGuideArrow");
    places.pilotZone = &zone;
    stepTo(now + 1);
    // Coming back makes three new windows and not one more, so the old ones are not taken up
    // again. The count includes the first three.
    EXPECT_EQ(std::count(panel.calls.begin(), panel.calls.end(), "newHudWindow"), 6);
    EXPECT_EQ(places.rebuilds, 2);
}

}  // namespace

namespace {

// The league reports of the source of truth when a race is over, and the ratings they bring back.
class RaceLeague : public RaceGame
{
protected:
    RaceLeague() { SetAvManClientFactory(henv->environment(), &ratings); }
    ~RaceLeague() override
    {
        // The units cancel their pending requests before the recorded clients go.
        sobUnit->deleteMe();
        clientUnit->deleteMe();
        sobUnit = NewRaceGameLogic1();
        clientUnit = NewRaceGameLogic1();
    }
    // A one-lap race of the racers; the first finishes, the others only cross the start.
    void race(std::initializer_list<u64> racers)
    {
        // A valid course cannot be recorded over, so a test that runs two races records it for the
        // first one only.
        if (!recorded) {
            recordLoop();
            recorded = true;
        }
        configure(1, 1);
        for (u64 racer : racers)
            request(racer, RaceRequestJoin, RaceEncodeStep(now));
        const u64 S = now + 750;
        request(Operator, RaceRequestStart, RaceEncodeStep(S));
        u64 at = S + 10;
        // The racers cross the start one step apart, the first at S + 10. With two of them the
        // first then finishes 90 steps after S + 12, at S + 102, the time expected in the results.
        for (u64 racer : racers)
            drive(racer, Start, at++);
        for (u8 gate : {GateOne, GateTwo, Start})
            drive(*racers.begin(), gate, at += 30);
        // The others have crossed the start but not finished, so the race waits. It is over 1800
        // steps after the first finish, and the loop below allows one step more.
        ASSERT_EQ(runtime(sobUnit).courseMode, RaceFinishing);
        const u64 grace = now + 1801;  // the others get a minute to finish
        while (runtime(sobUnit).courseMode != RaceOver && now < grace)
            stepTo(now + 1);
        ASSERT_EQ(runtime(sobUnit).courseMode, RaceOver);
        // Longer than the time a finished race stays in its over state, so that the results are
        // stored and the next race can be set up.
        stepTo(now + 500);  // back to the closed track
    }
    // Racers A and B joined, the race started for S, which is answered.
    u64 launchTwoRacers()
    {
        recordLoop();
        configure(1, 1);
        for (u64 racer : {RacerA, RacerB})
            request(racer, RaceRequestJoin, RaceEncodeStep(now));
        const u64 S = now + 750;
        request(Operator, RaceRequestStart, RaceEncodeStep(S));
        return S;
    }
    void answer(const std::u16string& xml)
    {
        PoPrintableTbufChain text(TBUF_HERE);
        text.appendString(xml.c_str());
        PoXmlDocument* document = NewXmlDocument(__FILE__, __LINE__);
        ASSERT_TRUE(document->readFromTbufChain(text.getTbufChain()));
        // The answer goes to the most recent request. With a club report after the players' report
        // that would be the club's, so the tests with clubs address the clients by index.
        RecordingClient* c = ratings.last();
        c->user->onAvManClientXmlUserResult(c, document->rootElement());
        document->release();
        loop.run();
    }

    RecordingAvManClientFactory<RecordingClient> ratings;
    bool recorded = false;
};

TEST_F(RaceLeague, TheFieldIsReportedFinishersFirstAndTheNewRatingsComeBackCapped)
{
    TestLogCapture log;
    race({RacerA, RacerB});
    ASSERT_EQ(ratings.clients.size(), 1u);
    RecordingClient& r = *ratings.last();
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.service, u"Ratings");
    EXPECT_EQ(r.command, u"updateRatings");
    EXPECT_EQ(r.target, KitDoid);
    EXPECT_EQ(r.auth, 1u);
    EXPECT_EQ(std::u16string(r.query.value(u"SportId")), u"Buggy League");
    // The finisher comes before the racer who did not finish, as the order in this list is what
    // tells the service the places.
    EXPECT_EQ(std::u16string(r.query.value(u"Avoids")), u"5002,5003");
    // The kit knows no clubs: no club report.
    EXPECT_TRUE(log.contains(u"30100064 Fewer than two clubs finished race, skipping league report"));

    // The three participants cover the cases: 9000.7 is above the limit and becomes 8191, 1500.9
    // loses its fraction, and the last one has no new rating and is passed over with a log line.
    answer(u"<Result><SportId>Buggy League</SportId><RaceId>77</RaceId>"
           u"<Participant><Avoid>5002</Avoid><OldRating>1500</OldRating><NewRating>9000.7</NewRating></Participant>"
           u"<Participant><Avoid>5003</Avoid><OldRating>1500</OldRating><NewRating>1500.9</NewRating></Participant>"
           u"<Participant><Avoid>5004</Avoid><OldRating>1500</OldRating></Participant></Result>");
    EXPECT_EQ(player(client, RacerA).rating, 8191u);
    EXPECT_EQ(player(client, RacerB).rating, 1500u);
    EXPECT_EQ(sob.storedRatings, (std::vector<std::pair<u64, s32>>{{RacerA, 8191}, {RacerB, 1500}}));
    EXPECT_TRUE(log.contains(u"handleUpdateRatingsResult missing new rating"));
    // The zone event's results of the race: the finisher only, with the race's leagues and type.
    ASSERT_EQ(sob.eventResults.size(), 1u);
    EXPECT_EQ(sob.eventResults[0].matchType, u"race");
    EXPECT_EQ(sob.eventResults[0].useScore, 0u);
    ASSERT_EQ(sob.eventResults[0].results.size(), 1u);
    const GameKitResultRecord& first = sob.eventResults[0].results[0];
    EXPECT_EQ(first.doid, RacerA);
    EXPECT_EQ(std::u16string(first.sport.chars()), u"Buggy League");
    EXPECT_EQ(std::u16string(first.text1.chars()), u"Buggy Club League");
    EXPECT_EQ(std::u16string(first.text2.chars()), u"Stock");
    EXPECT_EQ(first.bestTime, 102);  // from the start signal to the finish at S + 102
    // The client has seen the same race but must report nothing, or the results would be counted
    // twice.
    EXPECT_TRUE(client.eventResults.empty());
    // An answer for another league changes nothing.
    race({RacerA, RacerB});
    // The answer names another league. Its rating of 100 for racer A would be visible at once if
    // it were taken over.
    answer(u"<Result><SportId>Hover League</SportId><Participant><Avoid>5002</Avoid><OldRating>1</OldRating>"
           u"<NewRating>100</NewRating></Participant></Result>");
    EXPECT_EQ(player(client, RacerA).rating, 8191u);
    // The race id the service answered goes with the next stored results.
    EXPECT_EQ(static_cast<RaceKitResults*>(clientUnit->historyData(0))->raceid, 77u);
}

TEST_F(RaceLeague, TheRacersClubsGoToTheClubLeague)
{
    sob.clubs[RacerA] = 800;
    sob.clubs[RacerB] = 800;  // one club twice counts twice
    race({RacerA, RacerB});
    ASSERT_EQ(ratings.clients.size(), 2u);
    // The first request is the players' report and the second the one for the clubs, which uses
    // the club league's name and the clubs' numbers in the racers' order.
    RecordingClient& club = *ratings.clients[1];
    EXPECT_TRUE(club.started);
    EXPECT_EQ(club.command, u"updateRatings");
    EXPECT_EQ(std::u16string(club.query.value(u"SportId")), u"Buggy Club League");
    EXPECT_EQ(std::u16string(club.query.value(u"Avoids")), u"800,800");
    // Its answer ends it without touching the ratings.
    TestLogCapture log;
    // The club report may even be answered without a document. It has to be recognised as a known
    // request and ended, and no racer's rating may change.
    club.user->onAvManClientXmlUserResult(&club, nullptr);
    EXPECT_FALSE(log.contains(u"unknown request"));
    EXPECT_EQ(player(client, RacerA).rating, 0u);
    // The event results carry each finisher's club.
    ASSERT_EQ(sob.eventResults.size(), 1u);
    EXPECT_EQ(sob.eventResults[0].results[0].clubDoid, 800u);
}

TEST_F(RaceLeague, NoReportForALonelyRacerOrWithReportingOff)
{
    TestLogCapture log;
    // One racer finishing alone gives nothing to compare, so the report is left out with a line in
    // the log.
    race({RacerA});
    EXPECT_TRUE(ratings.clients.empty());
    EXPECT_TRUE(log.contains(u"30100064 Fewer than two players finished race, skipping league report"));
    // Reporting is switched off in both copies by hand. The second race has two racers, so only
    // the setting can be the reason that nothing is sent.
    for (PixGameLogicUnit* unit : {sobUnit, clientUnit}) {
        static_cast<RaceKitConfig*>(unit->configData())->leagueReport = 0;
        unit->onComponentConfigStateUpdated(0);
    }
    race({RacerA, RacerB});
    EXPECT_TRUE(ratings.clients.empty());
    EXPECT_TRUE(log.contains(u"30100064 This race not reported to league - reporting turned off by operator."));
}

// The course's zone with vehicles parked, driven and walking in and around it, and two racers
// launched towards a start at S.
class StrayVehiclesOnTheCourse
{
public:
    StrayVehiclesOnTheCourse(PixEnvironment* env, RecordingGameKit* sob, RecordingGameKit* client,
                             PiWobPresence* racersCar)
        : env_(env), sob_(sob), client_(client)
    {
        zones.zone = &course;
        SetZoneMan(&zones, env);
        SetWobPresenceDirectory(env, &directory);
        sob->zone = client->zone = &course;
        // The racer's own car comes first, a vehicle in the zone that belongs to the field and
        // must be left alone.
        directory.presences.push_back(racersCar);
        for (VehiclePresence& p : presences)
            directory.presences.push_back(&p);
    }
    ~StrayVehiclesOnTheCourse()
    {
        // The zone, the zone manager and the directory are members here, so the kits and the
        // environment have to forget them before they are destroyed.
        sob_->zone = client_->zone = nullptr;
        SetZoneMan(nullptr, env_);
        SetWobPresenceDirectory(env_, nullptr);
    }

    NamedActivityZone course;
    SquareZoneMan zones;
    StrayVehicleDirectory directory;
    // These are declared before the presences, which point to them, so they exist when the array
    // is filled.
    ScriptedVehicleControls parked{7001, u"buggy_stock"}, driven{7002, u"hover_stock", RacerC}, walker{7003, u"avatar"},
        outside{7004, u"buggy_stock"}, far{7005, u"buggy_stock"}, unseen{7006, u"buggy_stock"};
    // A presence is a vehicle, its place and the step it was last heard of. Only the first two are
    // strays; each of the others fails one single condition.
    VehiclePresence presences[6] = {
        {&parked, Triple(20, 0, 30), 900},   // nobody in it, nobody owns it
        {&driven, Triple(40, 0, 10), 900},   // C holds a slot but did not join
        {&walker, Triple(10, 0, 10), 900},   // an avatar is never sent away
        {&outside, Triple(300, 0, 0), 900},  // in another zone
        {&far, Triple(0, 0, 1500), 900},     // beyond 1000 m
        {&unseen, Triple(5, 0, 5), 0},       // no step yet
    };

private:
    PixEnvironment* env_;
    RecordingGameKit* sob_;
    RecordingGameKit* client_;
};

TEST_F(RaceLeague, AtTheLaunchVehiclesOnTheCourseWithoutARacerAreSentAway)
{
    VehiclePresence racersCar(cars[1].get(), Triple(-2, 0, -3), 900);  // racer A's car on its pole position
    StrayVehiclesOnTheCourse strays(henv->environment(), &sob, &client, &racersCar);
    const u64 S = launchTwoRacers();
    TestLogCapture log;
    const auto sentAway = [&] { return RepossessionRequests(ratings); };
    // One step before the launch no request may have been made. The count taken afterwards
    // therefore belongs to the launch itself.
    stepTo(S - 600);
    EXPECT_TRUE(sentAway().empty()) << "nothing before the launch";
    stepTo(S - 599);
    ASSERT_EQ(runtime(sobUnit).courseMode, RaceLaunched);
    const auto requests = sentAway();
    ASSERT_EQ(requests.size(), 2u) << "only the source of truth, only the stray vehicles";
    const struct
    {
        u64 vehicle;
        const char16_t* doid;
        // The requester is the vehicle's driver, 5004 for the car C sits in. The parked car has
        // nobody, and 1 stands in for the missing one.
        const char16_t* requester;
    } expected[] = {{7001, u"7001", u"1"}, {7002, u"7002", u"5004"}};
    for (size_t i = 0; i < requests.size(); ++i)
        ExpectRepossession(*requests[i], expected[i].vehicle, expected[i].doid, expected[i].requester);
    EXPECT_TRUE(log.contains(u"Repossessing vehicle 7002 (owned by 5004) in zone"));
    EXPECT_TRUE(log.contains(u"RaceGameLogic1::repossessVehicle starting repo request ("));
}

// The league report through the real request client to a "Ratings" service on the local host.
class RaceLeagueService : public RaceLeague
{
protected:
    RaceLeagueService()
    {
        // Takes the place of the recorder that the base class has just set. The tests check that
        // the recorder stays empty.
        SetAvManClientFactory(henv->environment(), local.factory);
        local.serve(&service);
        local.serve(&repositioning);
        // The requests are addressed to an object: the ratings to the kit, the repositioning to
        // the two stray vehicles. Each of these has to be at home on the local host for a service
        // there to be reached.
        local.homeHere({KitDoid, 7001, 7002});
    }
    ~RaceLeagueService() override
    {
        // The units let go of their requests before the local host goes.
        sobUnit->deleteMe();
        clientUnit->deleteMe();
        sobUnit = NewRaceGameLogic1();
        clientUnit = NewRaceGameLogic1();
    }
    static std::u16string Value(const FakeServiceCall& call, const WChar* key)
    {
        PoxHttpQuery q;
        q.setQueryString(call.query.c_str());
        const WChar* v = q.value(key);
        return v ? v : u"<none>";
    }

    LocalServices local;
    FakeAvManService service{u"Ratings"};
    FakeAvManService repositioning{u"reposervice"};
};

TEST_F(RaceLeagueService, TheServiceHearsTheFieldAndItsNewRatingsReachTheRacerBlocks)
{
    // The participants are listed in B, A order to match the race below. 8500 is cut to 8191 and
    // 1612.4 becomes 1612.
    service.answer = u"<Result><SportId>Buggy League</SportId><RaceId>78</RaceId>"
                     u"<Participant><Avoid>5003</Avoid><OldRating>1500</OldRating><NewRating>8500</NewRating></Participant>"
                     u"<Participant><Avoid>5002</Avoid><OldRating>1500</OldRating><NewRating>1612.4</NewRating></Participant>"
                     u"</Result>";
    race({RacerB, RacerA});
    local.settle();
    // The ratings are set on the source of truth when the answer comes in. This run carries the
    // player blocks to the client, which is checked along with it.
    loop.run();
    ASSERT_EQ(service.calls.size(), 1u);
    const FakeServiceCall& call = service.calls[0];
    EXPECT_EQ(call.service, u"Ratings");
    EXPECT_EQ(call.command, u"updateRatings");
    EXPECT_EQ(call.authDoid, 1u);
    EXPECT_EQ(Value(call, u"SportId"), u"Buggy League");
    EXPECT_EQ(Value(call, u"Avoids"), u"5003,5002") << "the finisher first";
    EXPECT_TRUE(ratings.clients.empty()) << "nothing went to the recording client";
    // Capped at 8191, the fraction dropped, on every copy.
    for (RecordingGameKit* kit : {&sob, &client}) {
        EXPECT_EQ(player(*kit, RacerB).rating, 8191u);
        EXPECT_EQ(player(*kit, RacerA).rating, 1612u);
    }
    EXPECT_EQ(sob.storedRatings, (std::vector<std::pair<u64, s32>>{{RacerB, 8191}, {RacerA, 1612}}));
    // The second race is needed for the race id, which is stored with the results of the race
    // after the one it was answered for.
    race({RacerB, RacerA});
    local.settle();
    loop.run();
    EXPECT_EQ(service.calls.size(), 2u);
    EXPECT_EQ(static_cast<RaceKitResults*>(clientUnit->historyData(0))->raceid, 78u);
}

// With two clubs in the field the club league hears of it as well; its answer touches no rating.
TEST_F(RaceLeagueService, TheClubLeagueHearsTheRacersClubs)
{
    sob.clubs[RacerA] = 800;
    sob.clubs[RacerB] = 801;
    // The answer depends on the league asked about. The club's answer deliberately claims to be
    // for the players' league and offers 2000 for racer A, so it can be ignored only by knowing
    // which request it belongs to.
    service.reply = [](const FakeServiceCall& call) {
        const bool club = Value(call, u"SportId") == u"Buggy Club League";
        return FakeAvManService::Reply{club ? u"<Result><SportId>Buggy League</SportId><Participant><Avoid>5002</Avoid>"
                                              u"<OldRating>1</OldRating><NewRating>2000</NewRating></Participant></Result>"
                                            : u"<Result><SportId>Buggy League</SportId></Result>"};
    };
    race({RacerA, RacerB});
    local.settle();
    loop.run();
    ASSERT_EQ(service.calls.size(), 2u);
    EXPECT_EQ(Value(service.calls[0], u"SportId"), u"Buggy League");
    EXPECT_EQ(Value(service.calls[0], u"Avoids"), u"5002,5003");
    EXPECT_EQ(service.calls[1].command, u"updateRatings");
    EXPECT_EQ(Value(service.calls[1], u"SportId"), u"Buggy Club League");
    EXPECT_EQ(Value(service.calls[1], u"Avoids"), u"800,801");
    // Racer A still has no rating, so neither the players' empty answer nor the club's misleading
    // one has changed it.
    EXPECT_EQ(player(client, RacerA).rating, 0u);
}

// A failing service leaves the ratings as they were.
TEST_F(RaceLeagueService, AFailedReportChangesNoRating)
{
    service.errorText = u"service down";
    race({RacerA, RacerB});
    local.settle();
    loop.run();
    ASSERT_EQ(service.calls.size(), 1u);
    EXPECT_EQ(player(client, RacerA).rating, 0u);
    EXPECT_EQ(player(client, RacerB).rating, 0u);
    // Nothing may be stored either, as a stored zero would replace a rating known from before.
    EXPECT_TRUE(sob.storedRatings.empty());
}

// The stray vehicles' owners get them back through the repositioning service.
TEST_F(RaceLeagueService, StrayVehiclesAreSentToTheRepositioningService)
{
    VehiclePresence racersCar(cars[1].get(), Triple(-2, 0, -3), 900);
    StrayVehiclesOnTheCourse strays(henv->environment(), &sob, &client, &racersCar);
    const u64 S = launchTwoRacers();
    stepTo(S - 599);
    // The launch has only started the requests. They reach the service and are recorded when the
    // local host has settled.
    local.settle();
    ASSERT_EQ(repositioning.calls.size(), 2u);
    const std::pair<const char16_t*, const char16_t*> expected[] = {{u"7001", u"1"}, {u"7002", u"5004"}};
    for (size_t i = 0; i < 2; ++i) {
        const FakeServiceCall& call = repositioning.calls[i];
        // One request for each stray, with the vehicle as the object and its driver, or 1 for
        // none, as the requester. The loop above it compares them in the order of the directory.
        EXPECT_EQ(call.command, u"repositionobject");
        EXPECT_EQ(Value(call, u"doidtoreposition"), expected[i].first);
        EXPECT_EQ(Value(call, u"requesterDoid"), expected[i].second);
        EXPECT_EQ(Value(call, u"position"), u"avatar");
    }
    EXPECT_TRUE(ratings.clients.empty());
}

TEST_F(RaceLeague, KnownRatingsAreFetchedIntoTheRacerBlocks)
{
    sob.ratings[RacerA] = 9500;
    sob.ratings[RacerB] = 1234;
    // Two checks on multiples of 16 are allowed for: the rating has to be asked for and then has
    // to reach the client's block. The limit of 8191 applies to fetched ratings too, and C without
    // one stays at 0.
    stepTo((now / 16 + 2) * 16);
    EXPECT_EQ(player(client, RacerA).rating, 8191u);
    EXPECT_EQ(player(client, RacerB).rating, 1234u);
    EXPECT_EQ(player(client, RacerC).rating, 0u);
}

}  // namespace

namespace {

// The leader board's sign, written by the source of truth through the kit's host.
class RaceSign : public RaceGame
{
protected:
    RaceSign()
    {
        sob.hostSign = &sign;
        client.hostSign = &clientSign;
        sob.names[RacerA] = u"Ann";
        sob.names[RacerB] = u"Bob";
        sob.ratings[RacerA] = 1500;
    }
    // Steps to the next write of the sign (every 32 steps).
    void nextWrite() { stepTo((now / 32 + 1) * 32); }

    RecordingHostSign sign, clientSign;
};

using Cells = std::vector<std::u16string>;

TEST_F(RaceSign, TwoFinishersAreOnTheSignDuringAndAfterTheRace)
{
    // From the initial step 1000 up to 1023 there is no multiple of 32; the first is 1024, reached
    // by the call below.
    stepTo(1023);
    EXPECT_EQ(sign.totalWrites(), 0u) << "written every 32 steps";
    nextWrite();
    EXPECT_EQ(sign.text(0), u"Plaza");
    EXPECT_EQ(sign.text(1), u"COURSE NOT RECORDED");
    EXPECT_EQ(sign.texts(2, 4), (Cells{u"Place", u"Name", u"Lap", u"Rating"}));
    // Twenty empty texts: the four columns of five rows, from cell 6 to the last one, 25.
    EXPECT_EQ(sign.texts(6, 20), Cells(20));

    recordLoop();
    configure(1, 2);
    nextWrite();
    EXPECT_EQ(sign.text(1), u"NO RACE RESULTS");
    for (u64 racer : {RacerA, RacerB})
        request(racer, RaceRequestJoin, RaceEncodeStep(now));
    const u64 S = now + 750;
    request(Operator, RaceRequestStart, RaceEncodeStep(S));
    nextWrite();
    EXPECT_EQ(sign.text(1), u"Stock RACE STARTING SOON!");

    // Two laps: A leads by a lap after S + 150 and finishes at S + 305, B at S + 334.
    const struct
    {
        u64 racer;
        u8 gate;
        u64 at;
    } passages[] = {
        {RacerA, Start, S + 10},   {RacerB, Start, S + 12},   {RacerA, GateOne, S + 50}, {RacerB, GateOne, S + 55},
        {RacerA, GateTwo, S + 90}, {RacerB, GateTwo, S + 100}, {RacerA, Start, S + 150}, {RacerB, Start, S + 199},
        {RacerA, GateOne, S + 200}, {RacerA, GateTwo, S + 240}, {RacerB, GateOne, S + 250}, {RacerB, GateTwo, S + 280},
        {RacerA, Start, S + 305},  {RacerB, Start, S + 334},
    };
    for (const auto& p : passages) {
        drive(p.racer, p.gate, p.at);
        if (p.at == S + 150) {
            nextWrite();
            // If the write came later than this, B would have begun the second lap and the laps 2
            // and 1 expected below would not hold.
            ASSERT_LT(now, S + 199);
            EXPECT_EQ(runtime(sobUnit).courseMode, RaceRacing);
            EXPECT_EQ(sign.text(1), u"Stock RACE IN PROGRESS!");
            EXPECT_EQ(sign.texts(2, 4), (Cells{u"Place", u"Name", u"Lap", u"Rating"}));
            EXPECT_EQ(sign.texts(6, 3), (Cells{u"1st", u"2nd", u""}));
            EXPECT_EQ(sign.texts(11, 3), (Cells{u"Ann", u"Bob", u""}));
            EXPECT_EQ(sign.texts(16, 3), (Cells{u"2", u"1", u""}));
            EXPECT_EQ(sign.texts(21, 3), (Cells{u"1500", u"", u""}));
        }
    }
    stepTo(now + 1);
    ASSERT_EQ(runtime(sobUnit).courseMode, RaceOver);
    nextWrite();
    // No results stored yet: the standing without laps.
    EXPECT_EQ(sign.text(1), u"NO RACE RESULTS");
    EXPECT_EQ(sign.texts(11, 2), (Cells{u"Ann", u"Bob"}));
    EXPECT_EQ(sign.texts(16, 2), (Cells{u"", u""}));

    // The race was over one step after B's finish. Once the over state has run out, the results
    // are stored and the board can show times.
    stepTo(S + 335 + 451);
    ASSERT_EQ(runtime(sobUnit).courseMode, RaceClosed);
    nextWrite();
    EXPECT_EQ(sign.text(0), u"Plaza");
    EXPECT_EQ(sign.text(1), u"FINAL RESULTS!");
    EXPECT_EQ(sign.texts(2, 4), (Cells{u"", u"Name", u"Time", u"Rating"}));
    EXPECT_EQ(sign.texts(6, 3), (Cells{u"1st", u"2nd", u""}));
    EXPECT_EQ(sign.texts(11, 3), (Cells{u"Ann", u"Bob", u""}));
    // 305 steps are 10 seconds with 5 over, so 0:10.1, and 334 steps are 11 seconds with 4 over,
    // so 0:11.1.
    EXPECT_EQ(sign.texts(16, 3), (Cells{u"0:10.1", u"0:11.1", u""}));
    EXPECT_EQ(sign.texts(21, 3), (Cells{u"1500", u"", u""}));
    // A text that did not change is not written again.
    EXPECT_EQ(sign.writesOf(0), 1u);
    EXPECT_EQ(sign.writesOf(6), 1u);
    EXPECT_EQ(sign.writesOf(11), 1u);
    const u32 writes = sign.totalWrites();
    // A whole round with nothing new must not touch the sign at all, which the total shows for the
    // remaining cells.
    nextWrite();
    EXPECT_EQ(sign.totalWrites(), writes);
    // Only the source of truth writes; every copy reports the board.
    EXPECT_EQ(clientSign.totalWrites(), 0u);
    EXPECT_EQ(client.reportedPieces.back(), Board);
}

TEST_F(RaceSign, WithoutALeaderBoardNothingIsWritten)
{
    // The board goes on both copies. The steps run next pass two writing times, 1024 and 1056, and
    // 255 is reported in place of the missing piece.
    sobUnit->onPieceDestroyed(Board);
    clientUnit->onPieceDestroyed(Board);
    stepTo(1056);
    EXPECT_EQ(sign.totalWrites(), 0u);
    EXPECT_EQ(sob.reportedPieces.back(), 255);
}

}  // namespace

namespace {

// The prompts a new racer's client posts on the message bar, and their answers.
class RacePrompts : public RaceHuds
{
protected:
    RacePrompts() { SetGuiManMessageManager(henv->environment(), &bar); }
    // The bar goes before the logics do.
    ~RacePrompts() override { SetGuiManMessageManager(henv->environment(), nullptr); }
    void answer(int button)
    {
        ASSERT_NE(bar.lastUser, nullptr);
        // Messages are numbered from 1 in the order of posting, so the number posted so far is the
        // id of the latest. The button counts from 0.
        bar.lastUser->onMessageResponse(bar.posted.size(), button);
        loop.run();
    }
    void toCheck() { stepTo((now / 16 + 1) * 16); }

    RecordingMessageBar bar;
};

// The beginning of a text that has no row in the data-driven table; no table is loaded in these
// tests, so the messages appear as their descriptions. The digit in front of a posted line comes
// from the bar and is added in the tests.
const std::string NoData = "*NO DATA*: RaceKit System Message";

TEST_F(RacePrompts, ANewRacerIsPointedAtTheMenuThenAskedToRaceOrWatch)
{
    toCheck();
    ASSERT_EQ(bar.posted.size(), 1u);
    EXPECT_EQ(bar.posted[0], "3 " + NoData + ": See This Place menu for special race commands");
    answer(0);
    // The next check finds no race to offer, so after the answered hint the bar stays quiet until
    // there is a course.
    toCheck();
    EXPECT_EQ(bar.posted.size(), 1u);  // no course: nothing to join

    recordLoop();
    toCheck();
    ASSERT_EQ(bar.posted.size(), 2u);
    EXPECT_EQ(bar.posted[1], "3 " + NoData + ": A Stock Buggy race is about to start. Do you want to race or just watch?");
    EXPECT_EQ(bar.buttons.back(),
              "*NO DATA*: RaceKit System Message Response: Race|*NO DATA*: RaceKit System Message Response: Watch");
    // Button 1 is Watch. It sends no join and is followed by a last pointer to the menu.
    answer(1);
    ASSERT_EQ(bar.posted.size(), 3u);
    EXPECT_EQ(bar.posted[2], "2 " + NoData + ": In the future you can use the This Place menu to join a race.");
    toCheck();
    EXPECT_EQ(bar.posted.size(), 3u);  // once in this state
}

TEST_F(RacePrompts, RaceJoinsTheRace)
{
    toCheck();
    answer(0);
    recordLoop();
    toCheck();
    ASSERT_EQ(bar.posted.size(), 2u);
    stepTo(now + 1);
    // Button 0 is Race here, and it sends the same join request as the menu entry would. The
    // prompt counts as done then, so the following check has nothing to take back.
    answer(0);
    EXPECT_EQ(client.deves.back().type, RaceRequestJoin);
    EXPECT_EQ(runtime(clientUnit).pos[0], ids[RacerB]);
    // The prompt goes from the bar when the pilot can no longer join.
    toCheck();
    EXPECT_TRUE(bar.cancelled.empty());  // it was answered
}

TEST_F(RacePrompts, JoiningWithoutAQualifyingVehicleSaysWhichVehicle)
{
    recordLoop();
    // The walker has a slot but no car. The client sees this before anything is sent, so no join
    // request may be among those recorded.
    client.pilot = Walker;
    auto menu = build();
    choose(*menu, u"", u"Join Race");
    EXPECT_EQ(bar.posted.back(), "3 " + NoData + ": You must be driving a Stock Buggy to race. Please get in a Stock "
                                                 "Buggy and then press Race.");
    EXPECT_TRUE(client.deves.empty() || client.deves.back().type != RaceRequestJoin);
    // A racer with a rating is told on the spot.
    sob.ratings[Walker] = 1300;
    toCheck();
    ASSERT_EQ(player(client, Walker).rating, 1300u);
    menu = build();
    choose(*menu, u"", u"Join Race");
    EXPECT_TRUE(client.saw(u"You must be driving a Stock Buggy to join this race."));
}

}  // namespace

namespace {

TEST_F(RaceHuds, TheRacersClientPlaysTheRacesSounds)
{
    stepTo(now + 1);
    // Loaded silently when the Course Status window is made.
    EXPECT_EQ(count("GameKit/RaceKit/race_countdown.ogg 0"), 1u);
    EXPECT_EQ(count("GameKit/RaceKit/course_erased.ogg 0"), 1u);
    // Clears the silent plays from the loading, so that the counts below start from zero.
    sounds.played.clear();
    recordLoop();
    configure(1, 2);
    request(RacerB, RaceRequestJoin, RaceEncodeStep(now));
    const u64 S = now + 750;
    request(Operator, RaceRequestStart, RaceEncodeStep(S));
    EXPECT_EQ(count("GameKit/RaceKit/race_announce.ogg 1"), 1u);
    stepTo(S - 599);  // launched
    EXPECT_EQ(count("GameKit/RaceKit/race_starting_soon.ogg 1"), 1u);
    stepTo(S);
    // One sound for each of the last three seconds. The counts are totals since the list was
    // cleared, so three here means that none was played twice.
    EXPECT_EQ(count("GameKit/RaceKit/race_countdown.ogg 1"), 3u);  // at 3, 2 and 1 seconds
    stepTo(S + 1);
    EXPECT_EQ(count("GameKit/RaceKit/race_start.ogg 1"), 1u);
    // Two laps: the last begins at the second crossing, the finish ends the race.
    drive(RacerB, Start, S + 10);
    // The first crossing begins lap one of two and must be quiet. The second, at S + 100, begins
    // the last lap.
    EXPECT_EQ(count("GameKit/RaceKit/last_lap.ogg 1"), 0u);
    drive(RacerB, GateOne, S + 40);
    drive(RacerB, GateTwo, S + 70);
    drive(RacerB, Start, S + 100);
    EXPECT_EQ(count("GameKit/RaceKit/last_lap.ogg 1"), 1u);
    drive(RacerB, GateOne, S + 130);
    drive(RacerB, GateTwo, S + 160);
    drive(RacerB, Start, S + 190);
    // B is alone in the race, so its finish ends it. The last-lap sound is still at one, as the
    // finish is a crossing of the start gate too.
    EXPECT_EQ(count("GameKit/RaceKit/race_over.ogg 1"), 1u);
    EXPECT_EQ(count("GameKit/RaceKit/last_lap.ogg 1"), 1u);
}

TEST_F(RaceHuds, RecordingAndGatePassagesSoundAndAGateFiringTwiceIsNoWrongGate)
{
    stepTo(now + 1);
    sounds.played.clear();
    // Counts a message instead of looking for it, because a message given twice for one passage is
    // the fault to be caught.
    const auto messages = [&](const std::u16string& text) {
        return std::count(client.pilotMessages.begin(), client.pilotMessages.end(), text);
    };
    // The client's pilot drives the recording here, so the sounds of the recording are those the
    // operator hears.
    client.pilot = Operator;
    request(Operator, RaceRequestRecord);
    EXPECT_EQ(count("GameKit/RaceKit/course_record_start.ogg 1"), 1u);
    const struct
    {
        u8 gate;
        // Totals after each passage, not single events. In the fourth row neither number rises,
        // because a gate already in the recording is answered with words alone.
        size_t right, wrong;
    } recording[] = {
        {GateOne, 0, 1},                                    // not the start gate
        {Start, 1, 1},   {GateOne, 2, 1}, {GateOne, 2, 1},  // already recorded: told, no sound
        {GateTwo, 3, 1}, {Start, 4, 1},
    };
    u64 at = now + 10;
    for (const auto& r : recording) {
        drive(Operator, r.gate, at += 10);
        EXPECT_EQ(count("GameKit/RaceKit/right_gate.ogg 1"), r.right) << int(r.gate) << " at " << at;
        EXPECT_EQ(count("GameKit/RaceKit/wrong_gate.ogg 1"), r.wrong) << int(r.gate) << " at " << at;
    }
    EXPECT_EQ(count("GameKit/RaceKit/course_record_stop.ogg 1"), 1u);
    EXPECT_EQ(messages(u"This gate is already part of the course recording."), 1);
    ASSERT_EQ(runtime(clientUnit).courseMode, RaceClosed);

    // The open track: B's client confirms the right gate and says so once per wrong one.
    client.pilot = RacerB;
    request(Operator, RaceRequestArcadeStart);
    ASSERT_EQ(runtime(clientUnit).courseMode, RaceOpen);
    // One step past the check, so the start gate has been given out as the target and has reached
    // the client before B drives.
    stepTo((now / 16 + 1) * 16 + 1);  // the racers get the start gate as their target
    sounds.played.clear();
    const std::u16string wrong = u"Went through wrong gate.  Go through gate with green light.";
    drive(RacerB, Start, now + 5);
    EXPECT_EQ(count("GameKit/RaceKit/right_gate_local.ogg 1"), 1u);
    // A step after the right passage the target is already gate one, so the same gate firing again
    // looks like a wrong one. It must be taken as part of the passage before it.
    drive(RacerB, Start, now + 1);  // a second detector of the same gate
    EXPECT_EQ(messages(wrong), 0);
    EXPECT_EQ(count("GameKit/RaceKit/wrong_gate.ogg 1"), 0u);
    // The target is gate one and 30 steps have passed, so this is a real mistake: one message and
    // one sound. The target does not move, as the passage of gate one afterwards still counts as
    // right.
    drive(RacerB, GateTwo, now + 30);  // the green light is on gate one
    EXPECT_EQ(messages(wrong), 1);
    EXPECT_EQ(count("GameKit/RaceKit/wrong_gate.ogg 1"), 1u);
    drive(RacerB, GateOne, now + 30);
    EXPECT_EQ(count("GameKit/RaceKit/right_gate_local.ogg 1"), 2u);
}

TEST_F(RacePrompts, ALogicThatGoesTakesBackItsPromptsAndTheGuideArrow)
{
    recordLoop();
    toCheck();
    ASSERT_EQ(bar.posted.size(), 1u);  // the hint, answered by this logic
    // The bar keeps a pointer to the logic for the answer. That is why the logic has to take the
    // message back when it goes.
    ASSERT_EQ(bar.lastUser, dynamic_cast<PixGuiManMessageUser*>(clientUnit));
    EXPECT_NE(panel.holder, nullptr) << "the arrow points the racer at the course";
    clientUnit->deleteMe();
    clientUnit = NewRaceGameLogic1();
    // The hint was the first message posted and so has the number 1. It was never answered, and
    // the arrow is given back in the same way.
    EXPECT_EQ(bar.cancelled, (std::vector<u64>{1}));
    EXPECT_EQ(panel.holder, nullptr);
}

}  // namespace
