// The configuration file: name rules, running under the statement budget, and the root's keys.
#include <gtest/gtest.h>

#include "Animob/AnimobAconf.h"
#include "Animob/AnimalPhysMass1.h"
#include "Animob/AnimobFocusComponent.h"
#include "Env/PoxHashingEnvironment.h"
#include "Script/PixScriptEngine.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "TestLogCapture.h"

#include <string>

namespace {

// Runs short script texts on a live Lua engine and checks what the readers make of the table that
// comes back. The fixture keeps one store and one engine per test. read() chains the run and the
// root reader, while the camera, attachment and mass tests call RunAnimobAconf themselves and pass
// run.table to their own reader. Where entries have no order in the text, scriptKeyOrder() asks
// the same engine for the order of next(), and expectations are built from that. Recording and
// fixed-answer classes take the place of the camera and the skeleton, so that calls and positions
// can be compared exactly.
class AnimobAconfTest : public ::testing::Test
{
protected:
    AnimobAconfTest()
    {
        store = NewHashingEnvironment();
        engine = NewScriptLuaEngine1();
        engine->setEnvironment(store->environment());
        engine->setName(StringId(u"AnimobAconfTest"));
        engine->setRunMode(RunModeOperating);
    }
    // The engine was given the store's environment in the constructor, so it is released first and
    // the store after it.
    ~AnimobAconfTest() override
    {
        engine->deleteMe();
        store->deleteMe();
    }
    // The table of a fixture, read as the source of truth in directory "orb".
    AnimobAconf read(const std::string& text, bool sourceOfTruth = true)
    {
        // An expectation that aborts the test cannot be used in a function returning a value. A
        // failed run is therefore only recorded with its error text, and the reader still gets
        // whatever table the run left.
        AnimobAconfRun run = RunAnimobAconf(engine, text, kAnimobDefaultAconfBudget);
        EXPECT_TRUE(run.ok) << run.error;
        AnimobAconf conf;
        // The directory "orb" shows up in the results: a sound 'hum.wav' is read as "orb/hum.wav",
        // and a trigger without its own library gets "orb".
        ReadAnimobAconf(engine->myScriptEngine(), run.table, u"orb", sourceOfTruth, &conf);
        return conf;
    }
    // The keys of a table expression in the order the engine's own next() gives them.
    std::vector<std::u16string> scriptKeyOrder(const std::string& table)
    {
        PixScriptEngine* e = engine->myScriptEngine();
        // The expression builds a second table rather than the one read() sees. The comparison
        // works because both are built from the same text in the same engine. Each key is followed
        // by a comma, so keys used here must not contain one.
        const std::string code = "local t = " + table +
                                 " local s = '' local k = next(t, nil) while k do s = s .. k .. ',' k = next(t, k) end "
                                 "return s";
        ScriptValue result;
        EXPECT_EQ(e->runBufferWithResult(&result, code.c_str(), 0, "order"), 0);
        std::u16string all = static_cast<const WChar*>(result);
        std::vector<std::u16string> keys;
        size_t at = 0;
        // The comma after the last key lets the loop collect that key too. For "a,b," it takes "a"
        // at 0, moves to 2, takes "b", moves to 4 and finds no more. An empty table gives an empty
        // string and no keys.
        for (size_t comma; (comma = all.find(u',', at)) != std::u16string::npos; at = comma + 1)
            keys.push_back(all.substr(at, comma - at));
        return keys;
    }

    PoxHashingEnvironment* store = nullptr;
    PoxScriptLuaEngine1* engine = nullptr;
};

// Records each call as "operation value".
struct RecordingCamera final : PixAnimobCameraAdvisable
{
    // std::to_string writes a double with six decimals, so 70 is recorded as "70.000000". Flags
    // and modes are widened to double on the way in, which makes true "1.000000".
    void put(const char* op, double v) { calls.push_back(std::string(op) + " " + std::to_string(v)); }
    // Packs both distances into one number: up 3 and back 6 give 3006, up 0 and back 6 give 6. The
    // two stay distinguishable while back is from 0 to below 1000.
    void setUpBackDistance(double up, double back) override { put("upBack", up * 1000 + back); }
    void setFocusPullTightness(double v) override { put("focusPull", v); }
    void setPitchFocusTightness(double v) override { put("pitchFocus", v); }
    void setUserControlledPitchFocusTightness(bool on) override { put("userPitch", on); }
    void setPositionPullTightness(double v) override { put("positionPull", v); }
    void setFovTightness(double v) override { put("fovTightness", v); }
    void setTightnessTightness(double v) override { put("tightness", v); }
    void setDesiredFov(double v) override { put("fov", v); }
    void setDesiredOrthographicWidth(double v) override { put("orthoWidth", v); }
    // The flag goes into the operation's name, so a changed flag fails the comparison even when
    // the distance is right.
    void setMinNearDistance(double v, bool flag) override { put(flag ? "minNear+" : "minNear-", v); }
    void setSubjectNonclipRadius(double v) override { put("nonclip", v); }
    void setAutomaticTeleportDistance(double v) override { put("teleport", v); }
    void setDesiredProjectionType(u32 type) override { put("projection", type); }
    void setCameraMode(u32 mode) override { put("mode", mode); }
    void setVisibilityEnsurerMode(u32 mode) override { put("visibility", mode); }
    void setSubjectPitchThreshold(double v) override { put("pitchThreshold", v); }
    void setSubjectPitchSpeedMax(double v) override { put("pitchMax", v); }
    void setSubjectPitchSlope(double v) override { put("pitchSlope", v); }
    void setSubjectPitchSensitivity(double v) override { put("pitchSensitivity", v); }
    void setSubjectPosUpThreshold(double v) override { put("upThreshold", v); }
    void setSubjectPosUpSpeedMax(double v) override { put("upMax", v); }
    void setSubjectPosUpSlope(double v) override { put("upSlope", v); }
    void setSubjectPosUpSensitivity(double v) override { put("upSensitivity", v); }
    std::vector<std::string> calls;
};

TEST(AnimobAconfName, NamesAndPaths)
{
    EXPECT_TRUE(AnimobAconfNameAcceptable(u"NightOrb/NightOrb.aconf"));
    // These two lines pin the length limit from both sides: 191 units pass, 192 do not.
    EXPECT_TRUE(AnimobAconfNameAcceptable(std::u16string(191, u'a')));
    EXPECT_FALSE(AnimobAconfNameAcceptable(std::u16string(192, u'a')));
    EXPECT_FALSE(AnimobAconfNameAcceptable(u""));
    EXPECT_FALSE(AnimobAconfNameAcceptable(u"/etc/orb.aconf"));
    EXPECT_FALSE(AnimobAconfNameAcceptable(u"orb/../../secret.aconf"));
    EXPECT_FALSE(AnimobAconfNameAcceptable(u".."));
    // Two dots at the start of a longer segment are part of an ordinary name; the refused names
    // above have ".." as a whole segment.
    EXPECT_TRUE(AnimobAconfNameAcceptable(u"orb/..x.aconf"));
    // The explicit count of 13 keeps the embedded zero: 5 units before it, the zero, and 7 after.
    // Without the count the string would end at the zero and the test would check the harmless
    // name "orb/a".
    EXPECT_FALSE(AnimobAconfNameAcceptable(std::u16string(u"orb/a\0b.aconf", 13)));

    EXPECT_EQ(AnimobAconfDirectory(u"hc/parts/hovercraft.aconf"), u"hc/parts");
    // A name without a slash has an empty directory.
    EXPECT_EQ(AnimobAconfDirectory(u"plain.aconf"), u"");

    EXPECT_EQ(AnimobAconfPath(u"orb", u"hum.wav"), u"orb/hum.wav");
    EXPECT_EQ(AnimobAconfPath(u"orb", u"sub/hum.wav"), u"orb/sub/hum.wav");
    // Capturing starts only after the accepted paths. The three refusals below must each write one
    // line as well as return an empty path.
    TestLogCapture log(u"Animal");
    EXPECT_EQ(AnimobAconfPath(u"orb", u"/etc/passwd"), u"");
    EXPECT_EQ(AnimobAconfPath(u"orb", u"../x.wav"), u"");
    EXPECT_EQ(AnimobAconfPath(u"orb", u"a\\b.wav"), u"");
    EXPECT_EQ(log.lines.size(), 3u);
}

TEST_F(AnimobAconfTest, AFileWithoutSeatsHasNoSeatsAndNoDriver)
{
    const AnimobAconf conf = read("return { object = { productName = 'Night Orb' } }");
    EXPECT_TRUE(conf.seats.empty());
    // -1 means no driver, since 0 is the index of the first seat.
    EXPECT_EQ(conf.driverSeat, -1);
    EXPECT_EQ(conf.productName, u"Night Orb");
    // A clone does not take the product name.
    EXPECT_EQ(read("return { object = { productName = 'Night Orb' } }", false).productName, u"");
}

TEST_F(AnimobAconfTest, SeatsAreNumberedInTheEnginesKeyOrderAndTheLastDriverWins)
{
    // Both front and left are drivers, so which one wins depends on the key order and cannot be
    // read off the text.
    const std::string seats = "{ front = { driver = 1 }, back = { joint = 'Tail', offset = { 1, 2, 3 } },"
                              " left = { driver = 1, teleblurDuration = 2 } }";
    const std::vector<std::u16string> order = scriptKeyOrder(seats);
    ASSERT_EQ(order.size(), 3u);
    const AnimobAconf conf = read("return { seats = " + seats + " }");
    ASSERT_EQ(conf.seats.size(), 3u);
    s32 lastDriver = -1;
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(conf.seats[i].name, order[i]);
        // Codes follow the position in the list, starting at 135, so the third seat has 137.
        EXPECT_EQ(conf.seats[i].code, 135u + i);
        // Only back is no driver. The order front, back, left would give 2; left, front, back
        // would give 1.
        if (order[i] != u"back") lastDriver = static_cast<s32>(i);
    }
    EXPECT_EQ(conf.driverSeat, lastDriver);
    // A seat without joint sits at the joint of its own name.
    EXPECT_EQ(conf.seatByName(u"front")->joint, u"front");
    EXPECT_TRUE(conf.seatByName(u"front")->driver);
    EXPECT_TRUE(conf.seatByName(u"left")->driver);
    const AnimobAconfSeat* back = conf.seatByName(u"back");
    EXPECT_EQ(back->joint, u"Tail");
    EXPECT_EQ(back->offset.y(), 2.0);
    EXPECT_EQ(back->offset.z(), 3.0);
    EXPECT_FALSE(back->driver);
    EXPECT_EQ(conf.seatByName(u"left")->teleblurDuration, 2.0);
    EXPECT_EQ(conf.seatByName(u"none"), nullptr);
}

TEST_F(AnimobAconfTest, TheKeyOrderOfAFixtureIsPinned)
{
    // The engine hashes strings by content, so this order is the same on every machine.
    const AnimobAconf conf =
        read("return { seats = { pilot = {}, gunner = {}, rider = {}, cargo = {}, spare = {} } }");
    std::vector<std::u16string> names;
    for (const AnimobAconfSeat& s : conf.seats)
        names.push_back(s.name);
    // Two comparisons tell two causes apart. If the first fails, the reader no longer follows
    // next(); if only the second fails, the engine's own order has changed.
    const std::vector<std::u16string> engineOrder =
        scriptKeyOrder("{ pilot = {}, gunner = {}, rider = {}, cargo = {}, spare = {} }");
    EXPECT_EQ(names, engineOrder);
    // The order the engine's own next() walks this table in, written down once.
    EXPECT_EQ(engineOrder, (std::vector<std::u16string>{u"pilot", u"rider", u"gunner", u"cargo", u"spare"}));
}

TEST_F(AnimobAconfTest, EntriesBeyondTheCapacitiesAreDroppedWithOneLine)
{
    // Six entries exceed both limits, 5 seats and 4 actions, by different amounts, so the two
    // counts in the log cannot be mixed up.
    const std::string six = "{ a = {}, b = {}, c = {}, d = {}, e = {}, f = {} }";
    TestLogCapture log(u"Animal");
    const AnimobAconf conf = read("return { seats = " + six + ", actions = " + six + " }");
    const std::vector<std::u16string> order = scriptKeyOrder(six);
    ASSERT_EQ(conf.seats.size(), 5u);
    ASSERT_EQ(conf.actions.size(), 4u);
    for (u32 i = 0; i < 5; ++i)
        EXPECT_EQ(conf.seats[i].name, order[i]);
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(conf.actions[i].name, order[i]);
        // Action codes run from 140 to 143, directly after the seat codes 135 to 139. A sixth seat
        // numbered the same way would collide with the first action.
        EXPECT_EQ(conf.actions[i].code, 140u + i);
    }
    // One line per list, however many entries are dropped, with the seats reported first: 6 - 5 =
    // 1 and 6 - 4 = 2.
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_NE(log.lines[0].message.find(u"1 seats beyond the first 5 dropped"), std::u16string::npos);
    EXPECT_NE(log.lines[1].message.find(u"2 actions beyond the first 4 dropped"), std::u16string::npos);
}

TEST_F(AnimobAconfTest, EntriesThatAreNotTablesAreSkipped)
{
    TestLogCapture log(u"Animal");
    // Two different reasons to skip: broken has a value that is not a table, and [3] has a table
    // under a key that is not a string. Each is logged, hence the two lines below.
    const AnimobAconf conf = read("return { seats = { front = {}, broken = 7, [3] = {} } }");
    ASSERT_EQ(conf.seats.size(), 1u);
    EXPECT_EQ(conf.seats[0].name, u"front");
    // A skipped entry uses up no code: front gets 135 wherever it falls in the key order.
    EXPECT_EQ(conf.seats[0].code, 135u);
    EXPECT_EQ(log.lines.size(), 2u);
}

TEST_F(AnimobAconfTest, OnlyTheFirstCameraCountsAndItsModesMap)
{
    // The values of near are usable except for the field of view, while each value of far is out
    // of range. Whichever camera the engine yields first, its branch below has something definite
    // to check.
    const std::string cameras = "{ near = { cameraMode = 2, visibilityEnsurerMode = 1, desiredProjectionType = 1,"
                                " upDistance = 3, pitchMax = 9, desiredFov = 'wide' },"
                                "  far = { cameraMode = 3, visibilityEnsurerMode = 5, desiredProjectionType = 2 } }";
    const std::vector<std::u16string> order = scriptKeyOrder(cameras);
    const AnimobAconf conf = read("return { seats = { s = { cameras = " + cameras + " } } }");
    ASSERT_EQ(conf.seats.size(), 1u);
    const AnimobAconfSeat& seat = conf.seats[0];
    ASSERT_TRUE(seat.hasCamera);
    EXPECT_EQ(seat.cameraName, order[0]);
    if (order[0] == u"near") {
        // The file's numbers are not the ones stored: camera mode 2 becomes 5 and visibility 1
        // becomes 2, while projection 1 stays 1.
        EXPECT_EQ(seat.camera.cameraMode, 5u);
        EXPECT_EQ(seat.camera.visibilityEnsurerMode, 2u);
        EXPECT_EQ(seat.camera.desiredProjectionType, 1u);
        EXPECT_EQ(seat.camera.upDistance, 3.0);
        EXPECT_EQ(seat.camera.pitchMax, 9.0);
        EXPECT_FALSE(seat.camera.desiredFov.has_value());  // a string is no number
    }
    else {
        // Mode 3, visibility 5 and projection 2 are ignored.
        EXPECT_FALSE(seat.camera.cameraMode.has_value());
        EXPECT_FALSE(seat.camera.visibilityEnsurerMode.has_value());
        EXPECT_FALSE(seat.camera.desiredProjectionType.has_value());
    }
    // Each mode table on its own.
    struct Case
    {
        const char* value;
        // An empty mode means the key is left unset. Only 0, 1 and 2 have a mapping, and the
        // string '2' is not converted to a number.
        std::optional<u32> mode;
    } cases[] = {{"0", 1u}, {"1", 2u}, {"2", 5u}, {"3", std::nullopt}, {"-1", std::nullopt}, {"'2'", std::nullopt}};
    for (const Case& c : cases) {
        AnimobAconfRun run =
            RunAnimobAconf(engine, std::string("return { cameraMode = ") + c.value + " }", kAnimobDefaultAconfBudget);
        ASSERT_TRUE(run.ok);
        // A new table for each case, so that a mode set by an earlier one cannot show through
        // where none is expected.
        AnimobCameraTable table;
        ReadAnimobCameraTable(engine->myScriptEngine(), run.table, &table);
        EXPECT_EQ(table.cameraMode, c.mode) << c.value;
    }
}

TEST_F(AnimobAconfTest, ObjectKeysLodAndMotionConstraint)
{
    AnimobAconf conf = read("return { object = { lodTable = { lod2 = 75 }, constrainMotionToUp = 'yes',"
                            " gameKitVehicleControls = { class = 'Kart' } } }");
    // An lod that is not given reads as 0, so the numbers alone cannot tell a missing lodTable
    // from one with gaps; this flag does.
    EXPECT_TRUE(conf.lodTablePresent);
    EXPECT_EQ(conf.lod[0], 0.0);
    EXPECT_EQ(conf.lod[1], 0.0);
    EXPECT_EQ(conf.lod[2], 75.0);
    EXPECT_EQ(conf.lod[3], 0.0);
    EXPECT_FALSE(conf.constrainMotionToUp);  // a string is ignored
    EXPECT_TRUE(conf.gameKitVehicleControls);
    EXPECT_EQ(conf.gameKitVehicleClass, u"Kart");
    conf = read("return { object = { constrainMotionToUp = 1 } }");
    EXPECT_TRUE(conf.constrainMotionToUp);
    EXPECT_FALSE(conf.lodTablePresent);
    EXPECT_FALSE(conf.gameKitVehicleControls);
}

TEST_F(AnimobAconfTest, SoundsTriggersCarryingAndActions)
{
    const AnimobAconf conf = read(
        "return { Sounds3d = { hum = { soundName = 'hum.wav', volume = 0.5, looping = 1 },"
        "                      ping = { soundName = '../../etc/x.wav', ballSource = 'tail', radius = 12 } },"
        "  pilot = { animationTriggers = { wave = { emotionName = 'Wave' }, bow = { emotionName = 'Bow', libName = 'lib' } } },"
        "  carriable = { icon = 'orb.png', controlPoint = 'righthand', carriableOnlyByOwner = 1, grabDropPerm = 'orbs' },"
        "  actions = { spin = { beginActionTitle = 'Spin it', inAction = { objectAnim = 'Spin' } } } }");
    ASSERT_EQ(conf.sounds.size(), 2u);
    // The two sounds come in the engine's key order, so they are found by name. The size check
    // above makes both indexes valid and leaves ping as the other one.
    const AnimobAconfSound* hum = conf.sounds[0].name == u"hum" ? &conf.sounds[0] : &conf.sounds[1];
    const AnimobAconfSound* ping = hum == &conf.sounds[0] ? &conf.sounds[1] : &conf.sounds[0];
    EXPECT_EQ(hum->soundName, u"orb/hum.wav");
    EXPECT_EQ(hum->volume, 0.5);
    // hum gives no radius and gets 40; ping below keeps its own 12.
    EXPECT_EQ(hum->radius, 40.0);
    EXPECT_TRUE(hum->looping);
    EXPECT_EQ(hum->ballSource, u"root");  // without ballSource
    EXPECT_EQ(ping->soundName, u"");      // climbing out of the directory is refused
    EXPECT_EQ(ping->ballSource, u"tail");
    EXPECT_EQ(ping->radius, 12.0);
    EXPECT_FALSE(ping->looping);

    ASSERT_NE(conf.pilotTrigger(u"wave"), nullptr);
    EXPECT_EQ(conf.pilotTrigger(u"wave")->emotionName, u"Wave");
    EXPECT_EQ(conf.pilotTrigger(u"wave")->libName, u"orb");
    EXPECT_EQ(conf.pilotTrigger(u"bow")->libName, u"lib");

    EXPECT_TRUE(conf.carriable.present);
    EXPECT_EQ(conf.carriable.icon, u"orb/orb.png");
    EXPECT_EQ(conf.carriable.controlPoint, 1);  // "RightHand", matched without regard to case
    EXPECT_TRUE(conf.carriable.carriableOnlyByOwner);
    EXPECT_EQ(conf.carriable.grabDropPerm, u"orbs");

    ASSERT_NE(conf.actionByName(u"spin"), nullptr);
    EXPECT_EQ(conf.actionByName(u"spin")->beginActionTitle, u"Spin it");
    EXPECT_TRUE(conf.actionByName(u"spin")->inAction.present);
    EXPECT_EQ(conf.actionByName(u"spin")->inAction.objectAnim, u"Spin");
}

TEST_F(AnimobAconfTest, RunsThatFail)
{
    struct Case
    {
        const char* text;
        // Null marks a text that must succeed. Otherwise this is the start of the expected error.
        const char* error;
    } cases[] = {
        {"while 1 do end", "statement budget exceeded"},
        {"local i = 0 while i < 10 do i = i + 1 end return {}", nullptr},
        {"return 7", "the file gave no table"},
        {"return {", "the file did not run"},
        {"error('broken')", "the file did not run"},
    };
    for (const Case& c : cases) {
        // All cases share one engine, so a run that was stopped or broke must leave it usable for
        // the next. The ten-turn loop fits into 1000 statements, while the endless one can end
        // only through the budget.
        AnimobAconfRun run = RunAnimobAconf(engine, c.text, 1000);
        if (c.error == nullptr)
            EXPECT_TRUE(run.ok) << c.text << ": " << run.error;
        else {
            EXPECT_FALSE(run.ok) << c.text;
            // rfind with position 0 tests for a prefix, so the message may continue with details
            // after the expected words.
            EXPECT_EQ(run.error.rfind(c.error, 0), 0u) << c.text << ": " << run.error;
        }
    }
    // The budget ends with the run: a later long loop without a budget finishes.
    EXPECT_TRUE(RunAnimobAconf(engine, "local i = 0 while i < 5000 do i = i + 1 end return {}", 0).ok);
}

TEST_F(AnimobAconfTest, TheCameraTableIsAppliedInItsOrderAndTheLastEightGoToTheHeldCamera)
{
    AnimobAconfRun run = RunAnimobAconf(engine,
                                        "return { cameraMode = 2, desiredFov = 70, backDistance = 6, pitchMax = 9,"
                                        " userControlledPitchFocus = 1, minNearDistance = 0.5, upSensitivity = 2,"
                                        " visibilityEnsurerMode = 3, focusPullTightness = 0.25 }",
                                        kAnimobDefaultAconfBudget);
    ASSERT_TRUE(run.ok);
    AnimobCameraTable table;
    ReadAnimobCameraTable(engine->myScriptEngine(), run.table, &table);
    RecordingCamera seat, held;
    ApplyAnimobCameraTable(table, &seat, &held);
    // The calls come in the function's own order, not the text's: cameraMode is written first but
    // applied last, as 5. Up is missing and counts as 0, so "upBack" is 0 * 1000 + 6. Visibility 3
    // has no mapping and causes no call.
    EXPECT_EQ(seat.calls, (std::vector<std::string>{"upBack 6.000000", "focusPull 0.250000", "userPitch 1.000000",
                                                    "fov 70.000000", "minNear+ 0.500000", "mode 5.000000"}));
    EXPECT_EQ(held.calls, (std::vector<std::string>{"pitchMax 9.000000", "upSensitivity 2.000000"}));
    // Without a held camera the last eight go nowhere; a missing distance is 0.
    RecordingCamera only;
    // With nothing set, the distances are still sent, while the other settings are skipped rather
    // than sent as 0.
    ApplyAnimobCameraTable(AnimobCameraTable(), &only, nullptr);
    EXPECT_EQ(only.calls, (std::vector<std::string>{"upBack 0.000000"}));
}

struct TwoJoints final : PixAnimobJointSkeleton
{
    s32 jointIndex(const char16_t* name) override
    {
        // "root" is unknown here and gives -1, yet the cases below expect it to be found. It must
        // therefore be resolved without relying on this skeleton.
        const std::u16string n = name;
        return n == u"Tail" ? 0 : n == u"Seat" ? 1 : -1;
    }
    int jointQuery(s32 index, Triple* position, FastOri* orientation) override
    {
        *position = index == 0 ? Triple(5.0, 0.0, 0.0) : Triple(0.0, 2.0, 0.0);
        *orientation = FastOri(0.0f, 0.0f, 0.70710677f, 0.70710677f);
        return 0;
    }
};

TEST_F(AnimobAconfTest, AttachmentPointsAddTheOffsetUnrotatedToTheJoint)
{
    TwoJoints joints;
    PixScriptEngine* e = engine->myScriptEngine();
    struct Case
    {
        // Tail lies at (5, 0, 0), so the offset (0, 1, 0) gives (5, 1, 0); turning the offset with
        // the joint would give another point. An empty table uses the default joint, Seat at (0,
        // 2, 0), and so does a joint that is not a string. For the unknown Wing the result is
        // false, but the point is still filled with the bare offset and no turn.
        const char* table;
        const char16_t* defaultJoint;
        bool found;
        double x, y, z;
        bool identity;
    } cases[] = {
        {"{ joint = 'root', offset = { 1, 2, 3 } }", u"Seat", true, 1, 2, 3, true},
        {"{ joint = 'Tail', offset = { 0, 1, 0 } }", u"Seat", true, 5, 1, 0, false},
        {"{}", u"Seat", true, 0, 2, 0, false},
        {"{ joint = 'Wing', offset = { 1, 1, 1 } }", u"Seat", false, 1, 1, 1, true},
        {"{ joint = 7 }", u"root", true, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        AnimobAconfRun run = RunAnimobAconf(engine, std::string("return ") + c.table, kAnimobDefaultAconfBudget);
        ASSERT_TRUE(run.ok) << c.table;
        Triple at;
        // Starts as neither the identity nor the skeleton's turn, so the cases expecting the
        // identity pass only if the call writes it, including the one that returns false.
        FastOri turn(0.5f, 0.5f, 0.5f, 0.5f);
        EXPECT_EQ(AnimobAttachmentPoint(e, run.table, &joints, c.defaultJoint, &at, &turn), c.found) << c.table;
        EXPECT_EQ(at.x(), c.x) << c.table;
        EXPECT_EQ(at.y(), c.y) << c.table;
        EXPECT_EQ(at.z(), c.z) << c.table;
        EXPECT_EQ(turn.w == 1.0f && turn.z == 0.0f, c.identity) << c.table;
    }
}

// The physical mass's balls and springs from a fixture: properties only when numbers, the
// collision entry's three forms, the fluid description, offsets and the springs in list order.
// The file's language has no boolean values: true is written 1, and a name like "true" is nil.
TEST_F(AnimobAconfTest, TheMassReadsItsBallsAndSpringsFromTheFile)
{
    // Strings such as 'high', 'low' and 'x' stand where numbers belong and must leave their
    // properties unset. The key local is a reserved word in Lua, hence the brackets and quotes.
    const char* text = R"(return {
        balls = {
            moveObjectAsWholeOnActorCollision = 1,
            root = { mass = 50, radius = 0.5, restitution = 'high' },
            head = { offset = { 0, 1.5, -0.25 }, radius = 0.3, collision = 0,
                     volumeDesc = { fluidDensity = 1000, gravityAcceleration = 'low' } },
            tail = { ['local'] = 1, offset = { 0, 0, 1 }, collision = 1, collisionRadius = 0.1 },
            broken = 5,
        },
        springs = {
            { ball1 = 'root', ball2 = 'head', contractionForce = 400 },
            { ball1 = 'root', ball2 = 'tail', idealLength = 1.2, dampingCoefficient = 'x' },
            'not a table',
            { ball1 = 'ignored after the gap' },
        },
    })";
    AnimobAconfRun run = RunAnimobAconf(engine, text, kAnimobDefaultAconfBudget);
    ASSERT_TRUE(run.ok) << run.error;
    AnimobMassConfig c;
    ReadAnimobMassConfig(engine->myScriptEngine(), run.table, &c);
    EXPECT_TRUE(c.moveObjectAsWholeOnActorCollision);
    // root, head, tail and broken. The collision flag sits in the same table but is not counted as
    // a ball.
    ASSERT_EQ(c.balls.size(), 4u);
    // Balls are looked up by name because their table has no written order. The pointers refer
    // into c.balls and must not be used after c is read again at the end.
    auto ball = [&](const std::u16string& name) -> const AnimobBallConfig* {
        for (const AnimobBallConfig& b : c.balls)
            if (b.name == name) return &b;
        return nullptr;
    };
    const AnimobBallConfig* root = ball(u"root");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->mass, 50.0);
    EXPECT_EQ(root->radius, 0.5);
    EXPECT_FALSE(root->restitution.has_value());
    EXPECT_FALSE(root->local);
    // The three forms, by example: no collision key gives Absent, 0 gives Other on head, and 1
    // gives NilOrTrue on tail.
    EXPECT_EQ(root->collision, AnimobBallConfig::Collision::Absent);
    const AnimobBallConfig* head = ball(u"head");
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->offset.y(), 1.5);
    EXPECT_EQ(head->offset.z(), -0.25);
    EXPECT_EQ(head->collision, AnimobBallConfig::Collision::Other);
    // Comparing an optional with a number also checks that it is set, as an empty one equals no
    // number.
    EXPECT_EQ(head->fluidDensity, 1000.0);
    EXPECT_FALSE(head->gravityAcceleration.has_value());
    EXPECT_FALSE(head->collisionRadius.has_value());
    const AnimobBallConfig* tail = ball(u"tail");
    ASSERT_NE(tail, nullptr);
    EXPECT_TRUE(tail->local);
    EXPECT_EQ(tail->collision, AnimobBallConfig::Collision::NilOrTrue);
    EXPECT_EQ(tail->collisionRadius, 0.1);
    const AnimobBallConfig* broken = ball(u"broken");
    ASSERT_NE(broken, nullptr);
    // Unlike a seat that is no table, such a ball stays in the list and is only marked.
    EXPECT_FALSE(broken->isTable);

    // Reading stops at the first entry that is not a table. The string in third place ends the
    // list, so the valid table after it is not read either.
    ASSERT_EQ(c.springs.size(), 2u);
    EXPECT_EQ(c.springs[0].ball2, u"head");
    EXPECT_EQ(c.springs[0].contractionForce, 400.0);
    EXPECT_FALSE(c.springs[0].idealLength.has_value());
    EXPECT_EQ(c.springs[1].ball2, u"tail");
    EXPECT_EQ(c.springs[1].idealLength, 1.2);
    EXPECT_FALSE(c.springs[1].dampingCoefficient.has_value());

    // Without either table: nothing.
    run = RunAnimobAconf(engine, "return {}", kAnimobDefaultAconfBudget);
    ASSERT_TRUE(run.ok);
    // c still holds the four balls, two springs and the flag from before, so this also checks that
    // reading resets what it finds there.
    ReadAnimobMassConfig(engine->myScriptEngine(), run.table, &c);
    EXPECT_FALSE(c.moveObjectAsWholeOnActorCollision);
    EXPECT_TRUE(c.balls.empty());
    EXPECT_TRUE(c.springs.empty());
}

}  // namespace
