// The experience's script packages on the real engine: their levels and closes, the constants,
// a controller written in script installed through "experienceController" (its notifications in
// order, the global fallback, the controls it receives), a C++ controller called from script, and
// a script controller deleted by its script while the framework still holds it.
#include "Experience/ExperienceScriptLoader.h"
#include "Script/LuaTramp.h"
#include "Script/test/ScriptEngineTestSupport.h"

#include "ExperienceRig.h"
#include "MemScriptAssets.h"
#include "Env/EnvAccessors.h"
#include "VirtualQueue.h"
#include "TestLogCapture.h"

#include <string>

namespace {

TEST(ExperienceBindingPackages, AreFiledAtTheirLevelsAndClosesRemoveTheirGlobals)
{
    // The packages are expected at rising levels: constants at 0, the controller interface at 1,
    // the trampoline that derives from it at 2.
    ExpectPackageFiled("Experience", 0);
    ExpectPackageFiled("PiExperienceController", 1);
    ExpectPackageFiled("LuaTrampForPixExperienceController", 2);
    // The eleven names are the same as in the table of the constants test below, so a constant
    // added to the package belongs in both places.
    ExpectClosesRemove({"Experience"},
                       {"ExperienceCameraIdNull", "ExperienceSpaLeaveControllerEnvName", "ExperienceVersionZsRecycleCount",
                        "ExperienceFrameworkSecondsBetweenOidpropSync", "ExperienceCameraUiTypeNormal",
                        "ExperienceCameraUiTypeHorizontallyReversed", "ExperienceCameraUiTypeUsePrevious",
                        "ExperienceTurnLeft", "ExperienceTurnRight", "ExperienceTurnShortest", "ExperienceTurnLongest"});
    ExpectClosesRemove({"PiExperienceController"}, {"PixExperienceController", "castToPixExperienceController"});
    ExpectClosesRemove({"LuaTrampForPixExperienceController"},
                       {"DeriveFromPixExperienceController", "DeleteTrampPixExperienceController"});
}

// Starts one script context and keeps its engine for the test bodies. The pointer is borrowed from
// the started context, so it must not be used once the base fixture has torn down.
class ExperienceBindingsTest : public ScriptEngineFixture
{
protected:
    void SetUp() override
    {
        ScriptEngineFixture::SetUp();
        engine = start(u"ExperienceFramework1")->myScriptEngine();
    }
    PixScriptEngine* engine = nullptr;
};

TEST_F(ExperienceBindingsTest, ConstantsAndTheSpaLeaveControllerName)
{
    // Eval returns text, so the numbers are compared in their printed form: 64 must come back as
    // "64", not "64.0".
    const std::pair<const char*, const char*> values[] = {
        {"ExperienceCameraIdNull", "0"},
        {"ExperienceSpaLeaveControllerEnvName", "spaLeaveAdvisor"},
        {"ExperienceVersionZsRecycleCount", "64"},
        {"ExperienceFrameworkSecondsBetweenOidpropSync", "10"},
        {"ExperienceCameraUiTypeNormal", "0"},
        {"ExperienceCameraUiTypeHorizontallyReversed", "1"},
        {"ExperienceCameraUiTypeUsePrevious", "2"},
        {"ExperienceTurnLeft", "0"},
        {"ExperienceTurnRight", "1"},
        {"ExperienceTurnShortest", "2"},
        {"ExperienceTurnLongest", "3"},
    };
    for (const auto& [name, value] : values)
        EXPECT_EQ(Eval(engine, name), value) << name;
    // Assigning to the constant from script must raise an error, and reading it again shows that
    // the refused write changed nothing.
    EXPECT_FALSE(ErrorOf(engine, "ExperienceSpaLeaveControllerEnvName = 'other'").empty());
    EXPECT_EQ(Eval(engine, "ExperienceSpaLeaveControllerEnvName"), "spaLeaveAdvisor");
}

TEST_F(ExperienceBindingsTest, ACppControllerIsCalledFromScriptWithItsArgumentsChecked)
{
    // The engine receives a pointer to this local object, so script may call CTRL only while the
    // test body runs. The cast hands over the address of the interface part, which matches the
    // type name given with it.
    RecordingExperienceController controller;
    engine->setGlobalUserType("CTRL", static_cast<PixExperienceController*>(&controller), "PixExperienceController");
    // The pilot flag is passed as the number 1 and arrives as true: the recorder writes "pilot"
    // for it.
    RunOk(engine, "CTRL:onAvatarJoin(3, 4660, 1)\nCTRL:onMouseIdle()\nCTRL:onModelIndexSlotMapChanged(2)");
    EXPECT_EQ(controller.events, (std::vector<std::string>{"join 3 4660 pilot", "mouseIdle", "slotMap 2"}));
    // One argument too many. The error has to name the method, and the count staying at 3 shows
    // that the call was refused before it reached the object.
    const std::string error = ErrorOf(engine, "CTRL:onMouseIdle(1)");
    EXPECT_NE(error.find("onMouseIdle"), std::string::npos) << error;
    EXPECT_EQ(controller.events.size(), 3u);
}

// The framework with a script controller loaded from the resource root.
class ExperienceScriptControllerTest : public ExperienceBindingsTest
{
protected:
    void SetUp() override
    {
        // Calls the grandparent on purpose: the direct parent would start the context at once,
        // while here the event queue and the script files have to be in the environment first.
        ScriptEngineFixture::SetUp();
        env->setVariable(EventQueueEnvName, queue.queue(), true);
        assets = std::make_unique<MemScriptAssets>(env, queue.queue());
        // The table leaves out onAvatarLeave and a global function of that name stands beside it,
        // which exercises the global fallback. MinHeadPitch and the gravity well offset are plain
        // globals that the framework reads into its gaze settings.
        assets->put(u"exp/chat.zs",
                    "EVENTS = ''\n"
                    "function note(text) EVENTS = EVENTS .. text .. ';' end\n"
                    "T = DeriveFromPixExperienceController({\n"
                    "  setControls = function(self, c) CONTROLS = c; note('setControls ' .. tolua.type(c)) end,\n"
                    "  onAvatarStartJoin = function(self, s, a, p) note('startJoin ' .. s .. ' ' .. a) end,\n"
                    "  onAvatarJoin = function(self, s, a, p) note('join ' .. s .. ' ' .. a .. ' ' .. tostring(p)) end,\n"
                    "  onExperienceGenericDataChange = function(self, i, v) note('expData ' .. i .. ' ' .. v) end,\n"
                    "})\n"
                    "function onAvatarLeave(s, a, p) note('global leave ' .. s) end\n"
                    "MinHeadPitch = -20\n"
                    "AvatarGravityWellOffsetRightUpBack = { 1, 2, 3 }\n"
                    "function experienceController() return T.PixExperienceController end\n");
        engine = start(u"ExperienceFramework1")->myScriptEngine();
        loader = std::make_unique<ExperienceScriptLoader>(engine);
        two = std::make_unique<ExperienceTwoCopies>();
        two->sob.services.scripts = loader.get();
        two->sob.framework->setServices(two->sob.services);
    }
    // Alternates one step of both copies with 0.01 s of virtual time, so that work finished by the
    // queue in one round is visible to the framework in the next. Six rounds are enough here to
    // load and install the script.
    void settle(int steps)
    {
        for (int i = 0; i < steps; ++i) {
            two->steps(1);
            queue.advance(0.01);
        }
    }

    // Takes things down against the order of their making: the framework holds the loader, and the
    // loader holds the engine. Left to the destructors, these members would go only after the base
    // fixture had already torn down.
    void TearDown() override
    {
        two.reset();
        loader.reset();
        assets.reset();
        ExperienceBindingsTest::TearDown();
    }

    VirtualQueue queue;
    std::unique_ptr<MemScriptAssets> assets;
    std::unique_ptr<ExperienceScriptLoader> loader;
    std::unique_ptr<ExperienceTwoCopies> two;
};

TEST_F(ExperienceScriptControllerTest, NotificationsReachTheScriptTableInOrder)
{
    // Set before there is a controller, so the value has to be delivered on installation. It shows
    // up in EVENTS as "expData 1 9", right after setControls.
    two->sob.framework->setExperienceGenericData(1, 9);
    two->sob.framework->setScriptFileName(u"exp/chat.zs");
    settle(6);
    ASSERT_NE(two->sob.framework->controller(), nullptr) << Eval(engine, "EVENTS");
    EXPECT_EQ(two->sob.framework->gaze().minHeadPitch, -20);
    EXPECT_EQ(two->sob.framework->gaze().wellOffset[2], 3.0);
    // Joining takes several steps, hence the thirty rounds before the leave: startJoin comes first
    // and join later. The stamp is read from the clock afresh for the leave.
    two->sob.framework->setWarehouseSlot(2, ExperiencePilotB, static_cast<u64>(two->now() + 1));
    settle(30);
    two->sob.framework->setWarehouseSlot(2, 0, static_cast<u64>(two->now() + 1));
    settle(3);
    // The whole string is compared, so a missing, repeated or reordered notification fails. The
    // pilot flag reaches the script as the number 1, not as true.
    EXPECT_EQ(Eval(engine, "EVENTS"),
              "setControls PixExperienceControls;expData 1 9;startJoin 2 178;join 2 178 1;global leave 2;");
    EXPECT_EQ(Eval(engine, "CONTROLS:numSlots()"), "4");  // the controls the script received work
    two->sob.framework->setController(nullptr);
}

TEST_F(ExperienceScriptControllerTest, AControllerDeletedByItsScriptStaysSafeWhileTheFrameworkHoldsIt)
{
    two->sob.framework->setScriptFileName(u"exp/chat.zs");
    settle(6);
    PixExperienceController* held = two->sob.framework->controller();
    ASSERT_NE(held, nullptr);
    // The count is shared by all trampolines, so the test compares it with its value before the
    // deletion instead of with a fixed number.
    const int inertBefore = LuaTramp::inertCount();
    // Dropping T and collecting garbage removes the script's own references too. The trampoline
    // must then be counted as inert and remain callable, because the framework still holds its
    // address.
    RunOk(engine, "DeleteTrampPixExperienceController(T.OrigLuaTrampForPixExperienceController); T = nil; collectgarbage()");
    EXPECT_EQ(LuaTramp::inertCount(), inertBefore + 1);
    // Clears the notes made during installation, so that anything found in EVENTS later must come
    // from a call made after the deletion.
    RunOk(engine, "EVENTS = ''");
    // The framework still calls it: nothing reaches the script and nothing breaks.
    two->sob.framework->setWarehouseSlot(1, ExperiencePilotB, static_cast<u64>(two->now() + 1));
    // The same thirty rounds bring startJoin and join in the test above, so the silence here is
    // not just a join that has yet to happen.
    settle(30);
    EXPECT_EQ(two->sob.framework->controller(), held);
    EXPECT_EQ(Eval(engine, "EVENTS"), "");
    two->sob.framework->setController(nullptr);
}

TEST_F(ExperienceScriptControllerTest, AScriptThatDoesNotLoadCountsAsAFailure)
{
    TestLogCapture log(u"Experience");
    two->sob.framework->setScriptFileName(u"exp/missing.zs");
    // No such file was put among the assets. Naming it once leads to three counted failures within
    // these twenty rounds, so the framework tries again without being asked.
    settle(20);
    EXPECT_EQ(two->sob.framework->controller(), nullptr);
    EXPECT_EQ(two->sob.framework->scriptFailures(), 3);
}

}  // namespace
