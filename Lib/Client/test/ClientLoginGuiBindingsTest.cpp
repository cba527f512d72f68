// The login form object's package on the real engine: new objects with their run-mode methods,
// the login manager face they offer, and login and logout only from installed scripts.
#include "Client/ClientLoginGui.h"
#include "Script/test/ScriptEngineTestSupport.h"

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
