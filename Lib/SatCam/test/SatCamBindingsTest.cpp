// The satellite camera's script packages on the real script engine: the module's factory and
// environment name, the camera's operations, and listeners and tweakers that scripts implement.
#include "Camera/PixCameraAdvisor.h"
#include "SatCam/SatCam1.h"
#include "Script/test/ScriptEngineTestSupport.h"

#include <string>
#include <vector>

namespace {

// The module's own package is filed at level 0, the interfaces at 1 and the trampolines that let
// scripts implement them at 2.
TEST(SatCamBindingPackages, AreFiledAtTheirLevelsAndTheirClosesRemoveTheirNames)
{
    ExpectPackageFiled("SatCam", 0);
    ExpectPackageFiled("PiSatCam", 1);
    ExpectPackageFiled("PiSatCamNotify", 1);
    ExpectPackageFiled("PiSatCamTweaker", 1);
    ExpectPackageFiled("LuaTrampForPixSatCamNotify", 2);
    ExpectPackageFiled("LuaTrampForPixSatCamTweaker", 2);
    ExpectCloseRemoves("SatCam", {"NewSatCam1", "SatCamEnvName"});
    ExpectCloseRemoves("PiSatCam", {"PixSatCam", "castToPixSatCam"});
    ExpectCloseRemoves("PiSatCamTweaker", {"PixSatCamTweaker", "castToPixSatCamTweaker"});
    ExpectCloseRemoves("LuaTrampForPixSatCamNotify", {"DeriveFromPixSatCamNotify", "DeleteTrampPixSatCamNotify"});
}

class SatCamBindingsTest : public ScriptEngineFixture
{
protected:
    void SetUp() override
    {
        // The base fixture has to be set up before start() can give an engine.
        ScriptEngineFixture::SetUp();
        engine = start(u"System")->myScriptEngine();
    }
    PixScriptEngine* engine = nullptr;
};

// The camera gets no environment and no run mode, so it stays closed and barred, and the
// listener's first two values are nil throughout.
TEST_F(SatCamBindingsTest, AScriptMakesTheCameraAndListensToIt)
{
    EXPECT_EQ(Eval(engine, "SatCamEnvName"), "satCam");
    RunOk(engine, "CAM = NewSatCam1()\nKIND = tolua.type(CAM)\n");
    EXPECT_EQ(Eval(engine, "KIND"), "PoxSatCam1");
    auto* made = static_cast<PoxSatCam1*>(static_cast<void*>(engine->getGlobal("CAM")));
    ASSERT_NE(made, nullptr);
    // The operations belong to the PixSatCam face, so the script gets that face as a global of its
    // own beside CAM.
    engine->setGlobalUserType("SAT", made->satCam(), "PixSatCam");
    RunOk(engine, "HEARD = ''\n"
                  "L = DeriveFromPixSatCamNotify({ onSatCamStateChanged = function(self, on, allowed, zoom)\n"
                  "  HEARD = HEARD .. tostring(on) .. ',' .. tostring(allowed) .. ',' .. zoom .. ';' end })\n"
                  "ID = SAT:addSatCamNotify(L.PixSatCamNotify)\n"
                  "AGAIN = SAT:addSatCamNotify(L.PixSatCamNotify)\n"
                  "SAT:setZoom(0.25)\n");
    // The second registration finds the first and returns its number. Numbers start at 1, since 0
    // stands for a null listener.
    EXPECT_EQ(Eval(engine, "ID == AGAIN and ID > 0"), "1");
    // One entry from registering and one from the zoom; the repeated registration returns before
    // it reaches the camera.
    EXPECT_EQ(Eval(engine, "HEARD"), "nil,nil,0;nil,nil,0.25;");
    EXPECT_EQ(Eval(engine, "SAT:zoom()"), "0.25");
    EXPECT_EQ(Eval(engine, "SAT:active()"), "nil");
    EXPECT_EQ(Eval(engine, "SAT:allowedToUse()"), "nil");
    // No listener has the number ID + 1, so nothing is removed and the zoom of 0.4 is still heard.
    RunOk(engine, "SAT:removeSatCamNotify(ID + 1)\nSAT:setZoom(0.4)\n");
    EXPECT_EQ(Eval(engine, "HEARD"), "nil,nil,0;nil,nil,0.25;nil,nil,0.4;");
    // The fraction is cut off on the way to a u32, so ID + 0.7 removes ID and the zoom of 0.5 goes
    // unheard. The trampoline is deleted only after that, when neither the camera nor the
    // registrations point to it.
    RunOk(engine, "SAT:removeSatCamNotify(ID + 0.7)\nSAT:setZoom(0.5)\n"
                  "DeleteTrampPixSatCamNotify(L.OrigLuaTrampForPixSatCamNotify)");
    EXPECT_EQ(Eval(engine, "HEARD"), "nil,nil,0;nil,nil,0.25;nil,nil,0.4;");
    made->deleteMe();
}

TEST_F(SatCamBindingsTest, AScriptTweakerAnswersThroughItsTrampoline)
{
    RunOk(engine, "T = DeriveFromPixSatCamTweaker({ minHeight = function(self) return 40 end,\n"
                  "  maxHeight = function(self) return 400 end,\n"
                  "  configureCamera = function(self, advisor, camera) CONFIGURED = tolua.type(advisor) end })\n");
    // Deriving returns a table whose PixSatCamTweaker field is the C++ face. If T is no table, the
    // nil value becomes a null pointer and the assertion stops the test.
    auto* tweaker = static_cast<PixSatCamTweaker*>(static_cast<void*>(engine->getGlobal("T").isTable()
                                                                          ? engine->getTableValue(engine->getGlobal("T"),
                                                                                                  ScriptValue("PixSatCamTweaker"))
                                                                          : ScriptValue()));
    ASSERT_NE(tweaker, nullptr);
    // The virtual call goes through the trampoline into the script's function, and its number
    // comes back as a double.
    EXPECT_EQ(tweaker->minHeight(), 40.0);
    EXPECT_EQ(tweaker->maxHeight(), 400.0);
    tweaker->configureCamera(nullptr, nullptr);
    // Takes the trampoline object itself, not the face; tweaker must not be used after this.
    RunOk(engine, "DeleteTrampPixSatCamTweaker(T.OrigLuaTrampForPixSatCamTweaker)");
}

}  // namespace
