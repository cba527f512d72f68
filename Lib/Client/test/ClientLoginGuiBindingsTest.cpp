// The login form object's package on the real engine: new objects with their run-mode methods,
// the login manager face and login-data sink they offer, a script table hearing a quick-link login,
// and login and logout only from installed scripts.
#include "Client/ClientLoginGui.h"
#include "Script/test/ScriptEngineTestSupport.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "UiWin32/Win32UiManager.h"

#include <string>

namespace {

TEST(PoClientLoginGuiPackage, IsFiledAtLevelOneAndCloseRemovesItsGlobals)
{
    ExpectPackageFiled("PoClientLoginGui", 1);
    ExpectClosesRemove({"PoClientLoginGui"}, {"PoxClientLoginGui", "castToPoxClientLoginGui", "NewClientLoginGui"});
}

using PoClientLoginGuiBindings = SharedStatesFixture;

TEST_F(PoClientLoginGuiBindings, NewObjectsAnswerTheirRunModeMethodsAndOfferTheManagerFace)
{
    RunOk(system, "G = NewClientLoginGui(); H = NewClientLoginGui()");
    EXPECT_EQ(Eval(system, "tolua.type(G)"), "PoxClientLoginGui");
    auto* g = static_cast<PoxClientLoginGui*>(static_cast<void*>(system->getGlobal("G")));
    auto* h = static_cast<PoxClientLoginGui*>(static_cast<void*>(system->getGlobal("H")));
    ASSERT_TRUE(g && h);
    EXPECT_NE(g, h);
    // Run-mode methods without a cast.
    EXPECT_EQ(Eval(system, "G:runMode()"), std::to_string(static_cast<int>(g->runMode())));
    RunOk(system, "M = G:clientLoginManager()");
    EXPECT_EQ(Eval(system, "tolua.type(M)"), "PixClientLoginManager");
    EXPECT_EQ(static_cast<void*>(system->getGlobal("M")), static_cast<void*>(g->clientLoginManager()));
    EXPECT_EQ(ErrorOf(system, "NewClientLoginGui(1)"),
              "error in function 'NewClientLoginGui'. in func toluaI_PoClientLoginGui_NewClientLoginGui00\n"
              "     argument #1 is 'number'; '[no object]' expected.\n");
    RunOk(system, "G:deleteMe(); H:deleteMe()");
}

TEST_F(PoClientLoginGuiBindings, AQuickLinkLoginReachesTheScriptTablesRegisteredThroughTheManagerFace)
{
    RunOk(system, "Heard = ''\n"
                  "G = NewClientLoginGui(); M = G:clientLoginManager()\n"
                  "T = { onLoginDoidChange = function(self, doid, name, home)\n"
                  "        Heard = Heard .. doid .. ' [' .. name .. '] ' .. home .. ';'\n"
                  "      end }\n"
                  "DeriveFromPiClientLoginNotify(T)\n"
                  "R = M:addClientLoginNotify(T.PiClientLoginNotify)\n"
                  "G:quicklinkLogin(4294967297)");
    auto* g = static_cast<PoxClientLoginGui*>(static_cast<void*>(system->getGlobal("G")));
    ASSERT_NE(g, nullptr);
    // Registered, the table hears the current values at once; then the id becomes the logged-in id
    // with the name and dob home cleared.
    EXPECT_EQ(g->loginDoid(), 4294967297u);
    EXPECT_EQ(Eval(system, "Heard"), "0 [] 0;4294967297 [] 0;");

    // The login-data sink is the object's own: a file it cannot log in with (no login manager)
    // ends the login, and the table hears of it.
    RunOk(system, "S = G:myUiDynamicDataSink()");
    EXPECT_EQ(Eval(system, "tolua.type(S)"), "PixUiDynamicDataSink");
    PiUiDynamicDataSink* sink = g->myUiDynamicDataSink();
    ASSERT_NE(sink, nullptr);
    EXPECT_EQ(static_cast<void*>(system->getGlobal("S")), static_cast<void*>(sink));
    {
        PoPrintableTbufChain chain(__FILE__, __LINE__);
        chain.appendString(u"<login/>");
        sink->onDynamicData(chain.getTbufChain(), u"pilot.zamtalogin");
    }
    EXPECT_EQ(g->loginDoid(), 0u);
    const std::string heard = Eval(system, "Heard");
    EXPECT_EQ(heard.substr(0, 23), "0 [] 0;4294967297 [] 0;") << heard;
    EXPECT_EQ(heard.substr(heard.size() - 8), ";0 [] 0;") << heard;
    RunOk(system, "Heard = ''");

    // Unregistered, the table hears no more.
    RunOk(system, "M:removeClientLoginNotify(R); G:quicklinkLogin(5)");
    EXPECT_EQ(g->loginDoid(), 5u);
    EXPECT_EQ(Eval(system, "Heard"), "");
    EXPECT_EQ(ErrorOf(system, "G:quicklinkLogin('five')"),
              "error in function 'quicklinkLogin'. in func toluaI_PoClientLoginGui_PoxClientLoginGui_quicklinkLogin00\n"
              "     argument #2 is 'string'; 'number' expected.\n");
    RunOk(system, "G:doLogout(); DeleteTrampPiClientLoginNotify(T.PiClientLoginNotify); G:deleteMe()");
}

TEST_F(PoClientLoginGuiBindings, LoginAndLogoutOnlyFromInstalledScripts)
{
    RunOk(system, "G = NewClientLoginGui()");
    auto* g = static_cast<PoxClientLoginGui*>(static_cast<void*>(system->getGlobal("G")));
    ASSERT_NE(g, nullptr);
    borrower->setGlobalUserType("G", g, "PoxClientLoginGui");
    const char* refused[][2] = {{"G:doLogout()", "doLogout"}, {"G:quicklinkLogin(1234)", "quicklinkLogin"}};
    for (const auto& [call, member] : refused)
        EXPECT_EQ(ErrorOf(borrower, call), std::string("only installed scripts may call this in function '") + member +
                                               "' in func toluaI_PoClientLoginGui_PoxClientLoginGui_" + member + "00")
            << call;
    EXPECT_EQ(g->loginDoid(), 0u);
    EXPECT_EQ(ErrorOf(system, "G.doLogout(nil)"),
              "invalid 'self' in function 'doLogout' in func toluaI_PoClientLoginGui_PoxClientLoginGui_doLogout00");
    RunOk(system, "G:deleteMe()");
}

}  // namespace
