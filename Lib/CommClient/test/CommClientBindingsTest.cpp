// The communication client's script package on the real engine: its numbers and the display's maker.
#include "Script/test/ScriptEngineTestSupport.h"

#include "CommClient/CommUiFlashDisplay.h"

namespace {

// Runs script text on the engine and compares what comes back, first the package's filing, then
// its numbers, then a display made by a script, whose life is taken over from C++.
class CommClientBindings : public SharedStatesFixture
{
};

TEST(CommClientPackage, IsFiledAtLevelZeroAndClosesItsNames)
{
    ExpectPackageFiled("CommClient", 0);
    ExpectClosesRemove({"CommClient"}, {"NewCommUiFlashDisplay", "CommUiDisplayDefaultWidth", "CommUiModeMegaphone"});
}

TEST_F(CommClientBindings, TheNumbersOfTheDisplay)
{
    // The expected values are written out as text, so a change to a constant or to its binding
    // shows up here.
    const std::pair<const char*, const char*> cases[] = {
        {"CommUiDisplayDefaultWidth", "230"},
        {"CommUiDisplayDefaultHeightSmall", "225"},
        {"CommUiDisplayDefaultHeightLarge", "256"},
        {"CommUiDisplaySmallInZamtaNumDisplayedLines", "7"},
        {"CommUiDisplayLargeInZamtaNumDisplayedLines", "18"},
        {"CommClientMaxCalls", "5"},
        {"CommUiModeNull", "0"},
        {"CommUiModeIm", "1"},
        {"CommUiModeImOwner", "2"},
        {"CommUiModeHistory", "3"},
        {"CommUiModeMegaphone", "4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Eval(system, c.first), c.second) << c.first;
}

TEST_F(CommClientBindings, AScriptMakesADisplayItDoesNotOwn)
{
    RunOk(system, "D = NewCommUiFlashDisplay(); KIND = tolua.type(D)");
    EXPECT_EQ(Eval(system, "KIND"), "PoxCommUiFlashDisplay");
    // A cast through void* adjusts nothing, so the script has to hold the PoxCommUiDisplay address
    // itself.
    auto* made = static_cast<PoxCommUiDisplay*>(static_cast<void*>(system->getGlobal("D")));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->runMode(), RunModeFrozen);
    // Dropping the script's reference must leave the display alive, since deleteMe is called on it
    // next.
    RunOk(system, "D = nil");
    made->deleteMe();
    // Arguments are refused.
    EXPECT_NE(ErrorOf(system, "NewCommUiFlashDisplay(1)"), "");
}

}  // namespace
