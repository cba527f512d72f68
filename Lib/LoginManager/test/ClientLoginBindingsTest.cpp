// The client login packages on the real engine, over a recording client login manager: a script
// table hears of login changes through the trampoline (its own function, else the global one), log-out
// only from installed scripts, and the frame's errors.
#include "ObjectInOwnDomain.h"
#include "RecordingClientLoginManager.h"
#include "Script/test/ScriptEngineTestSupport.h"
#include "TestLogCapture.h"

#include <string>

namespace {

// Runs Lua snippets in script states over a recording C++ login manager that is published to them
// as the global LM. Login changes go from the recorder's tell through a registered notify object
// into a Lua function, while script calls go the other way through the bound methods and come back
// as counts or error texts. The fixture runs the base SetUp before it touches the script state,
// and its recorder is shared by the states a test publishes it to. The first test needs no manager
// and checks the packages' registration and clean-up.
TEST(ClientLoginBindingPackages, AreFiledAtTheirLevelsAndClosesRemoveTheirGlobals)
{
    ExpectPackageFiled("PiClientLoginManager", 1);
    ExpectPackageFiled("PiClientLoginNotify", 1);
    ExpectPackageFiled("LuaTrampForPiClientLoginNotify", 2);
    ExpectClosesRemove({"PiClientLoginManager", "PiClientLoginNotify", "LuaTrampForPiClientLoginNotify"},
                       {"PixClientLoginManager", "castToPixClientLoginManager", "PiClientLoginNotify",
                        "castToPiClientLoginNotify", "DeriveFromPiClientLoginNotify", "DeleteTrampPiClientLoginNotify"});
}

class ClientLoginBindings : public SharedStatesFixture
{
protected:
    void SetUp() override
    {
        SharedStatesFixture::SetUp();
        // The pointer is passed as the interface that the type name states, since the address of a
        // base class inside an object may differ from that of the object.
        system->setGlobalUserType("LM", static_cast<PixClientLoginManager*>(&manager), "PixClientLoginManager");
    }
    RecordingClientLoginManager manager;
};

TEST_F(ClientLoginBindings, AScriptTableHearsLoginChangesThroughTheTrampoline)
{
    RunOk(system, "Heard = ''\n"
                  "T = { onLoginDoidChange = function(self, doid, name, home)\n"
                  "        Heard = Heard .. (self == T and 'self' or 'other') .. ' ' .. doid .. ' ' .. name .. ' ' .. home .. ';'\n"
                  "      end }\n"
                  "DeriveFromPiClientLoginNotify(T)\n"
                  "R = LM:addClientLoginNotify(T.PiClientLoginNotify)");
    EXPECT_EQ(Eval(system, "tolua.type(T.PiClientLoginNotify)"), "PiClientLoginNotify");
    ASSERT_EQ(manager.notifies.size(), 1u);
    // 4294967297 is 2 to the 32nd plus 1, so a doid cut to 32 bits on its way to Lua would be
    // heard as 1.
    manager.tell(4294967297, u"Pilot", 77);
    manager.tell(0, u"", 0);
    // The empty name of the second change leaves two blanks between the zeros. The word "self"
    // proves that the function got T itself as its first argument.
    EXPECT_EQ(Eval(system, "Heard"), "self 4294967297 Pilot 77;self 0  0;");

    // The number unregisters it.
    RunOk(system, "LM:removeClientLoginNotify(R)");
    EXPECT_TRUE(manager.notifies.empty());
    manager.tell(5, u"Other", 6);
    EXPECT_EQ(Eval(system, "Heard"), "self 4294967297 Pilot 77;self 0  0;");
    // Deleted after it was unregistered, so the manager no longer holds a pointer to it.
    RunOk(system, "DeleteTrampPiClientLoginNotify(T.PiClientLoginNotify)");
}

TEST_F(ClientLoginBindings, WithoutATableFunctionTheGlobalOneIsCalledOrTheMissingOneLogged)
{
    // E has no function of its own, so the global one is called, and it gets doid, name and home
    // with no self in front.
    RunOk(system, "Heard = ''\n"
                  "function onLoginDoidChange(doid, name, home) Heard = Heard .. doid .. ' ' .. name .. ';' end\n"
                  "E = {}; DeriveFromPiClientLoginNotify(E); LM:addClientLoginNotify(E.PiClientLoginNotify)");
    manager.tell(42, u"Pilot", 1);
    EXPECT_EQ(Eval(system, "Heard"), "42 Pilot;");

    // Now neither E nor the globals have the function. The change must leave a log line that names
    // it and must not add to Heard.
    RunOk(system, "onLoginDoidChange = nil");
    TestLogCapture log;
    manager.tell(43, u"Pilot", 1);
    bool logged = false;
    for (const auto& line : log.lines) logged = logged || line.message.find(u"onLoginDoidChange") != std::u16string::npos;
    EXPECT_TRUE(logged);
    EXPECT_EQ(Eval(system, "Heard"), "42 Pilot;");
    RunOk(system, "DeleteTrampPiClientLoginNotify(E.PiClientLoginNotify)");
}

TEST_F(ClientLoginBindings, LogOutOnlyFromInstalledScripts)
{
    // Both states hold the same recorder, so its counts add up the calls that got through from
    // either one.
    borrower->setGlobalUserType("LM", static_cast<PixClientLoginManager*>(&manager), "PixClientLoginManager");
    RunOk(system, "LM:doLogout(); LM:showExitDialog()");
    EXPECT_EQ(manager.logouts, 1);
    EXPECT_EQ(ErrorOf(borrower, "LM:doLogout()"),
              "only installed scripts may call this in function 'doLogout' in func "
              "toluaI_PiClientLoginManager_PixClientLoginManager_doLogout00");
    // Still 1: the refusal came before the call reached the manager. The exit dialog has no such
    // limit and counts a call from each state.
    EXPECT_EQ(manager.logouts, 1);
    RunOk(borrower, "LM:showExitDialog()");
    EXPECT_EQ(manager.exitDialogs, 2);
}

TEST_F(ClientLoginBindings, FrameErrors)
{
    EXPECT_EQ(ErrorOf(system, "LM:addClientLoginNotify(nil)"),
              "invalid 'notify' in function 'addClientLoginNotify' in func "
              "toluaI_PiClientLoginManager_PixClientLoginManager_addClientLoginNotify00");
    // The dot call hands nil over in the place of self, which a colon call on LM could not do.
    EXPECT_EQ(ErrorOf(system, "LM.showExitDialog(nil)"),
              "invalid 'self' in function 'showExitDialog' in func "
              "toluaI_PiClientLoginManager_PixClientLoginManager_showExitDialog00");
    // The colon call passes LM as argument 1, so the text 'x' is reported as argument 2.
    EXPECT_EQ(ErrorOf(system, "LM:removeClientLoginNotify('x')"),
              "error in function 'removeClientLoginNotify'. in func "
              "toluaI_PiClientLoginManager_PixClientLoginManager_removeClientLoginNotify00\n"
              "     argument #2 is 'string'; 'number' expected.\n");
    EXPECT_EQ(manager.exitDialogs, 0);
    // A manager whose domain has ended faults inside the guard, and the script hears of it.
    ObjectInOwnDomain<RecordingClientLoginManager> doomed;
    system->setGlobalUserType("D", static_cast<PixClientLoginManager*>(doomed.object), "PixClientLoginManager");
    RunOk(system, "D:showExitDialog()");
    // The count is read here because end() takes away the domain that the object lives in.
    EXPECT_EQ(doomed.object->exitDialogs, 1);
    doomed.end();
    EXPECT_EQ(ErrorOf(system, "D:showExitDialog()"),
              "FID error calling from system into user space at "
              "toluaI_PiClientLoginManager_PixClientLoginManager_showExitDialog00");
    // The state goes on working after the caught fault. LM's recorder counts its first dialog, as
    // the doomed manager had a counter of its own.
    RunOk(system, "LM:showExitDialog()");
    EXPECT_EQ(manager.exitDialogs, 1);
}

}  // namespace
