// The obstacle's script packages on the real engine: their levels and closes, the factory maker,
// the sink-point constants, the sink record's fields (values, references into the record, pointer
// fields, type checks), the sign's faces with their argument checks, and a sign painter written
// in script (its table function, the global fallback, a missing function, and a painter deleted
// by its script while the program still holds it).
#include "Obstacle/Obstacle.h"
#include "Obstacle/ObstacleSinkInfo.h"

#include "HostApi/PiWobPresence.h"
#include "ObstacleApi/PixObstaclette.h"
#include "ObstacleApi/PixSignPainter.h"
#include "Script/LuaTramp.h"
#include "Script/test/ScriptEngineTestSupport.h"

#include "TestLogCapture.h"

#include <string>
#include <vector>

namespace {

// Each package is checked in two ways: that it is filed at the level given, and that closing it
// takes its globals away. The trampoline's package is expected at level 2, above the painter's
// class package at 1, and the obstacle's own package at 0.
TEST(ObstacleBindingPackages, AreFiledAtTheirLevelsAndClosesRemoveTheirGlobals)
{
    ExpectPackageFiled("Obstacle", 0);
    ExpectPackageFiled("PiCounterFunctions", 1);
    ExpectPackageFiled("PiSignDataProvider", 1);
    ExpectPackageFiled("PiSignPainter", 1);
    ExpectPackageFiled("LuaTrampForPixSignPainter", 2);
    // Only three of the sink-point constants are named here; SinkPointConstants reads the values
    // of the whole set.
    ExpectClosesRemove({"Obstacle"},
                       {"MakeObstacleFactory", "ObstacletteSinkPointNull", "ObstacletteSinkPointFloat",
                        "ObstacletteSinkPointCenter", "ObstacleSinkInfo", "newObstacleSinkInfo",
                        "deleteObstacleSinkInfo"});
    ExpectClosesRemove({"PiCounterFunctions"}, {"PixCounterFunctions", "castToPixCounterFunctions"});
    ExpectClosesRemove({"PiSignDataProvider"}, {"PixSignDataProvider", "castToPixSignDataProvider"});
    ExpectClosesRemove({"PiSignPainter"}, {"PixSignPainter", "castToPixSignPainter"});
    ExpectClosesRemove({"LuaTrampForPixSignPainter"}, {"DeriveFromPixSignPainter", "DeleteTrampPixSignPainter"});
}

struct Counters final : PixCounterFunctions
{
    void countAvatars(const WChar* zone, double radius, const WChar* slot) override
    {
        // The radius is kept as one character, '0' plus its whole part, so ('lobby', 5, 'count')
        // is recorded as "lobby|count|5". A radius of 10 or more would give a character past '9'.
        // Both texts are turned into strings at once, which needs non-null pointers, so the nil
        // cases below must be refused before the call arrives here.
        calls.push_back(std::u16string(zone) + u"|" + std::u16string(slot) + u"|" +
                        std::u16string(1, static_cast<char16_t>(u'0' + static_cast<int>(radius))));
    }
    std::vector<std::u16string> calls;
};

struct Slots final : PixSignDataProvider
{
    // A slot without text gives an empty string rather than null, and the script is expected to
    // read it as "".
    const WChar* slotText(int slot) override { return slot == 4 ? u"Open late" : u""; }
};

struct Painter final : PixSignPainter
{
    // Only the address is kept, so the test can check that the very presence given by the script
    // arrived.
    void notifySignNeedsUpdate(PiWobPresence* presence) override { told.push_back(presence); }
    std::vector<PiWobPresence*> told;
};

struct Presence final : PiWobPresence
{
    Triple presencePosition() override { return Triple(0, 0, 0); }
    u64 presenceDoid() override { return 9; }
    u64 presenceCurrentStep() override { return 0; }
    u64 presenceStep() override { return 0; }
    // The two pose queries return 1 and leave their outputs unwritten; nothing in these tests may
    // read a pose from this presence.
    int presencePositionAt(u64, Triple*, double*) override { return 1; }
    int presenceOrientationAt(u64, FastOri*) override { return 1; }
    void* presenceQueryInterface(const StringId&, s32) override { return nullptr; }
};

std::string FirstLine(const std::string& text)
{
    // Without a newline find() gives npos and the whole text is kept. Comparing first lines leaves
    // whatever follows in an error message out of the expectations.
    return text.substr(0, text.find('\n'));
}

class ObstacleBindingsTest : public ScriptEngineFixture
{
protected:
    void SetUp() override
    {
        // The override replaces the fixture's own set-up, so it has to be called here, before the
        // engine is started.
        ScriptEngineFixture::SetUp();
        engine = start(u"Sign")->myScriptEngine();
        // The cast picks the address of the interface part, the one that belongs to the class name
        // given with it. The objects are members of the test, so the script works on the same
        // memory that the C++ checks read.
        engine->setGlobalUserType("COUNTERS", static_cast<PixCounterFunctions*>(&counters), "PixCounterFunctions");
        engine->setGlobalUserType("SLOTS", static_cast<PixSignDataProvider*>(&slots), "PixSignDataProvider");
        engine->setGlobalUserType("PAINTER", static_cast<PixSignPainter*>(&painter), "PixSignPainter");
        engine->setGlobalUserType("PRESENCE", static_cast<PiWobPresence*>(&presence), "PiWobPresence");
        engine->setGlobalUserType("REC", &record, "ObstacleSinkInfo");
        engine->setGlobalUserType("T", &triple, "Triple");
    }
    PixScriptEngine* engine = nullptr;
    Counters counters;
    Slots slots;
    Painter painter;
    Presence presence;
    ObstacleSinkInfo record{};
    Triple triple{1.0, 2.0, 3.0};
};

TEST_F(ObstacleBindingsTest, SinkPointConstants)
{
    // Apart from Null, the points are single bits from 1 to 2048 and can be joined in one number;
    // all twelve together make 4095, the largest value SinkRecordFields writes. Center is a second
    // name for MidCenter, so 16 appears twice.
    const std::pair<const char*, const char*> cases[] = {
        {"ObstacletteSinkPointNull", "0"},          {"ObstacletteSinkPointFrontRight", "1"},
        {"ObstacletteSinkPointFrontCenter", "2"},   {"ObstacletteSinkPointFrontLeft", "4"},
        {"ObstacletteSinkPointMidRight", "8"},      {"ObstacletteSinkPointMidCenter", "16"},
        {"ObstacletteSinkPointMidLeft", "32"},      {"ObstacletteSinkPointBackRight", "64"},
        {"ObstacletteSinkPointBackCenter", "128"},  {"ObstacletteSinkPointBackLeft", "256"},
        {"ObstacletteSinkPointOrigin", "512"},      {"ObstacletteSinkPointUseLowest", "1024"},
        {"ObstacletteSinkPointFloat", "2048"},      {"ObstacletteSinkPointCenter", "16"},
    };
    for (const auto& [name, value] : cases)
        EXPECT_EQ(Eval(engine, name), value) << name;
}

TEST_F(ObstacleBindingsTest, MakeObstacleFactoryHandsOutANewFactory)
{
    RunOk(engine, "F = MakeObstacleFactory(); G = MakeObstacleFactory()");
    EXPECT_EQ(Eval(engine, "tolua.type(F)"), "PiDiraFactory");
    // A cast through void* checks nothing, so the tag read above is what shows that F is a
    // factory.
    auto* f = static_cast<PiDiraFactory*>(static_cast<void*>(engine->getGlobal("F")));
    auto* g = static_cast<PiDiraFactory*>(static_cast<void*>(engine->getGlobal("G")));
    // Stops the test on null, since f is called through below; g is only compared by address.
    ASSERT_NE(f, nullptr);
    EXPECT_NE(f, g);
    EXPECT_EQ(f->typeName(), GetStringId(u"Obstacle"));
    EXPECT_EQ(f->diraHeapSize(), 0x80000u);
    // One argument too many is enough for a refusal, and the message names the binding function
    // that refused.
    EXPECT_EQ(FirstLine(ErrorOf(engine, "MakeObstacleFactory(1)")),
              "error in function 'MakeObstacleFactory'. in func toluaI_Obstacle_MakeObstacleFactory00");
}

TEST_F(ObstacleBindingsTest, SinkRecordFields)
{
    // Numbers up to 4095 read back unchanged and without sign.
    for (const char* n : {"0", "1", "2048", "4095"}) {
        // The upper values are the telling ones: a signed field of 12 bits would read 2048 back as
        // -2048 and 4095 as -1.
        RunOk(engine, std::string("REC.obstacletteSinkToGroundFlags = ") + n);
        EXPECT_EQ(Eval(engine, "REC.obstacletteSinkToGroundFlags"), n);
    }
    RunOk(engine, "REC.offset = 0.25; REC.deeplyOffset = -3; REC.providedPos = 1");
    EXPECT_EQ(record.offset, 0.25);
    EXPECT_EQ(record.deeplyOffset, -3.0);
    EXPECT_TRUE(record.providedPos) << Eval(engine, "REC.providedPos");

    // newPos reads as a reference into the record; writing copies the value.
    RunOk(engine, "A = REC.newPos; B = REC.newPos");
    // Both reads must give the address of the field itself; a getter that handed out copies would
    // give two other addresses.
    EXPECT_EQ(static_cast<void*>(engine->getGlobal("A")), static_cast<void*>(&record.newPos));
    EXPECT_EQ(static_cast<void*>(engine->getGlobal("B")), static_cast<void*>(&record.newPos));
    RunOk(engine, "REC.newPos = T");
    EXPECT_EQ(record.newPos.y(), 2.0);
    // Changing the source after the assignment shows that a copy was made: y stays 2 in the record
    // while T now has 7.
    triple = Triple(7.0, 7.0, 7.0);
    EXPECT_EQ(record.newPos.y(), 2.0);
    RunOk(engine, "A:scale(2)");  // through the reference
    // The record held (1, 2, 3) from T, so scaling through A turns its z from 3 into 6.
    EXPECT_EQ(record.newPos.z(), 6.0);

    // newOri refuses a Triple and keeps its value.
    record.newOri = FastOri::identity();
    // The field is set to the identity first, so the check after the refusal has a known value to
    // compare with.
    EXPECT_EQ(FirstLine(ErrorOf(engine, "REC.newOri = T")),
              "invalid type in variable assignment. in func toluaI_set_Obstacle_ObstacleSinkInfo_newOri");
    EXPECT_EQ(record.newOri.w, FastOri::identity().w);

    // Pointer fields hold the given pointer; nil stores null.
    RunOk(engine, "REC.restingOn = PRESENCE");
    EXPECT_EQ(record.restingOn, &presence);
    EXPECT_EQ(Eval(engine, "tolua.type(REC.restingOn)"), "PiWobPresence");
    RunOk(engine, "REC.restingOn = nil; REC.sunkObstaclette = nil");
    // This field held the presence just before, so null here shows that nil really was written.
    EXPECT_EQ(record.restingOn, nullptr);
    EXPECT_EQ(record.sunkObstaclette, nullptr);
    EXPECT_EQ(Eval(engine, "REC.restingOn"), "nil");
    EXPECT_EQ(FirstLine(ErrorOf(engine, "REC.restingOn = 5")),
              "invalid type in variable assignment. in func toluaI_set_Obstacle_ObstacleSinkInfo_restingOn");
    // A reader or writer without a record names its accessor; nothing is written.
    EXPECT_EQ(FirstLine(ErrorOf(engine, "local x = ObstacleSinkInfo.newPos")),
              "invalid 'self' in accessing variable 'newPos' in func toluaI_get_Obstacle_ObstacleSinkInfo_newPos");
}

TEST_F(ObstacleBindingsTest, NewAndDeleteOfTheSinkRecord)
{
    RunOk(engine, "R = newObstacleSinkInfo(); R.offset = 1.5");
    EXPECT_EQ(Eval(engine, "tolua.type(R)"), "ObstacleSinkInfo");
    EXPECT_EQ(Eval(engine, "R.offset"), "1.5");
    const char* refused = "error in function 'deleteObstacleSinkInfo'. in func toluaI_Obstacle_deleteObstacleSinkInfo00";
    // The extra argument must be refused before anything is deleted, because the next line still
    // reads R.
    EXPECT_EQ(FirstLine(ErrorOf(engine, "deleteObstacleSinkInfo(R, 1)")), refused);
    EXPECT_EQ(Eval(engine, "R.offset"), "1.5");  // kept
    // T has the right argument count but the wrong type, so this refusal comes from the type
    // check.
    EXPECT_EQ(FirstLine(ErrorOf(engine, "deleteObstacleSinkInfo(T)")), refused);
    EXPECT_EQ(FirstLine(ErrorOf(engine, "newObstacleSinkInfo(1)")),
              "error in function 'newObstacleSinkInfo'. in func toluaI_Obstacle_newObstacleSinkInfo00");
    // The one accepted delete stands last: R must not be used after it.
    RunOk(engine, "deleteObstacleSinkInfo(R)");
}

TEST_F(ObstacleBindingsTest, SignFacesAndTheirArgumentChecks)
{
    RunOk(engine, "COUNTERS:countAvatars('lobby', 5, 'count')");
    // The script passes zone, radius, slot; the recorder writes zone, slot, radius.
    EXPECT_EQ(counters.calls, (std::vector<std::u16string>{u"lobby|count|5"}));
    // The cases cover a table where the number belongs, one argument too many, nil for either
    // text, and a call by the dot form with nil as the object. Each must raise an error, and the
    // count after the loop shows that none reached the C++ object.
    for (const char* bad : {"COUNTERS:countAvatars('lobby', {}, 'count')",
                            "COUNTERS:countAvatars('lobby', 5, 'count', 1)", "COUNTERS:countAvatars(nil, 5, 'count')",
                            "COUNTERS:countAvatars('lobby', 5, nil)", "PixCounterFunctions.countAvatars(nil, 'a', 5, 'b')"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ErrorOf(engine, bad).empty());
    }
    EXPECT_EQ(counters.calls.size(), 1u);
    // nil for a text the call reads is refused with the argument's name.
    EXPECT_EQ(FirstLine(ErrorOf(engine, "COUNTERS:countAvatars(nil, 5, 'count')")),
              "invalid 'zoneName' in function 'countAvatars' in func "
              "toluaI_PiCounterFunctions_PixCounterFunctions_countAvatars00");
    EXPECT_EQ(FirstLine(ErrorOf(engine, "COUNTERS:countAvatars('lobby', 5, nil)")),
              "invalid 'slotName' in function 'countAvatars' in func "
              "toluaI_PiCounterFunctions_PixCounterFunctions_countAvatars00");

    EXPECT_EQ(Eval(engine, "SLOTS:slotText(4)"), "Open late");
    EXPECT_EQ(Eval(engine, "SLOTS:slotText(5)"), "");
    RunOk(engine, "PAINTER:notifySignNeedsUpdate(PRESENCE)");
    EXPECT_EQ(painter.told, (std::vector<PiWobPresence*>{&presence}));
    EXPECT_EQ(FirstLine(ErrorOf(engine, "PAINTER:notifySignNeedsUpdate(nil)")),
              "invalid 'presence' in function 'notifySignNeedsUpdate' in func "
              "toluaI_PiSignPainter_PixSignPainter_notifySignNeedsUpdate00");
    // Still one entry: the nil call was refused before it reached the painter.
    EXPECT_EQ(painter.told.size(), 1u);
    // The casts hand the same object out under the class's tag.
    RunOk(engine, "C = castToPixSignPainter(PRESENCE)");
    // The cast does not check the class: PRESENCE is no sign painter and still gets the tag. Only
    // the tag may be read here; calling a painter's method through C would use the wrong object.
    EXPECT_EQ(Eval(engine, "tolua.type(C)"), "PixSignPainter");
}

TEST_F(ObstacleBindingsTest, AScriptPainterThroughTheTrampoline)
{
    // P is the script's object and FACE the C++ interface behind it. The function receives the
    // object itself and the presence, and N counts its runs so that a later unwanted call would
    // show.
    RunOk(engine, "P = DeriveFromPixSignPainter({ notifySignNeedsUpdate = function(self, p)\n"
                  "  SEEN = tolua.type(p); SELF = (self == P); N = (N or 0) + 1 end })\n"
                  "FACE = P.PixSignPainter");
    auto* face = static_cast<PixSignPainter*>(static_cast<void*>(engine->getGlobal("FACE")));
    ASSERT_NE(face, nullptr);
    // The call comes from C++ through the interface, the way the program would make it, and has to
    // end up in the script's table.
    face->notifySignNeedsUpdate(&presence);
    EXPECT_EQ(Eval(engine, "SEEN"), "PiWobPresence");
    // Eval gives a true comparison as "1".
    EXPECT_EQ(Eval(engine, "SELF"), "1");
    EXPECT_EQ(Eval(engine, "N"), "1") << Eval(engine, "SEEN");

    // Without a table function the global one runs, with the arguments alone.
    RunOk(engine, "Q = DeriveFromPixSignPainter({})\n"
                  "function notifySignNeedsUpdate(p) GLOBAL = tolua.type(p) end\n"
                  "QFACE = Q.PixSignPainter");
    auto* q = static_cast<PixSignPainter*>(static_cast<void*>(engine->getGlobal("QFACE")));
    // The empty table has no such function, so the global one runs. It takes p as its first
    // argument; if the object were passed too, GLOBAL would name the object's type instead of the
    // presence's.
    q->notifySignNeedsUpdate(&presence);
    EXPECT_EQ(Eval(engine, "GLOBAL"), "PiWobPresence");

    // With neither, the call runs nothing and says so.
    RunOk(engine, "notifySignNeedsUpdate = nil");
    // The capture starts after the global is removed, so the message counted below belongs to the
    // next call.
    TestLogCapture log;
    q->notifySignNeedsUpdate(&presence);
    EXPECT_GE(log.count(u"notifySignNeedsUpdate"), 1);
    // Q goes before the inert count is read, so it cannot disturb the difference checked for P.
    RunOk(engine, "DeleteTrampPixSignPainter(Q.OrigLuaTrampForPixSignPainter)");

    // Deleted by its script while the program holds it: inert, not freed under the holder.
    const int inertBefore = LuaTramp::inertCount();
    // The trampoline is taken from P before P is cleared, and the collection then runs at once, so
    // anything the collector would free is gone before face is used again.
    RunOk(engine, "DeleteTrampPixSignPainter(P.OrigLuaTrampForPixSignPainter); P = nil; collectgarbage()");
    EXPECT_EQ(LuaTramp::inertCount(), inertBefore + 1);
    face->notifySignNeedsUpdate(&presence);
    // N keeps its value from the first call: the C++ pointer could still be called, but the
    // script's function no longer ran.
    EXPECT_EQ(Eval(engine, "N"), "1");
}

}  // namespace
