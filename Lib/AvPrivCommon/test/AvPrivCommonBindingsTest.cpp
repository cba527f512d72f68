// The privilege package on the real engine: the privilege numbers and the assistant's factory.
#include "Script/test/ScriptEngineTestSupport.h"

#include "AvPrivCommon/AvPrivCommon.h"

#include <string>

namespace {

TEST(AvPrivCommonPackage, IsFiledAtLevelZero) { ExpectPackageFiled("AvPrivCommon", 0); }

TEST_F(SharedStatesFixture, AvPrivCommonNumbersOfThePrivileges)
{
    const struct
    {
        const char* name;
        const char* value;
    } cases[] = {
        {"AvPrivIdModerator", "0"},          {"AvPrivCanHostEvents", "15"},      {"AvPrivListingsInvisible", "31"},
        {"NumDefinedAvPrivIds", "32"},       {"AvPrivArtKitApprover", "43"},     {"AvPrivPromoVoiceEnabled", "45"},
        {"AvPrivTeleportShuffleExempt", "46"}, {"AvPrivEventVIP", "47"},         {"AvPrivZamtaImUser", "48"},
        {"AvPrivStaffIcon", "49"},           {"AvPrivGreeterIcon", "50"},        {"AvPrivCanPaypalIPN", "51"},
        {"NumAvPrivIds", "64"},              {"AvPrivIdNull", "64"},
    };
    // Every name is looked up in both script states. Eval gives text, which is why the expected
    // numbers are strings.
    for (PixScriptEngine* e : {system, borrower})
        for (const auto& c : cases) EXPECT_EQ(Eval(e, c.name), c.value) << c.name;
    // Nothing is named 44.
    RunOk(system, "N44 = 0; foreach(globals(), function(k, v) if v == 44 and strsub(k, 1, 6) == 'AvPriv' then N44 = N44 + 1 end end)");
    // The script counts globals that equal 44 and whose first six letters are AvPriv; the prefix
    // keeps unrelated globals of that value out of the count.
    EXPECT_EQ(Eval(system, "N44"), "0");
}

TEST_F(SharedStatesFixture, AvPrivCommonMakesTheAssistant)
{
    RunOk(system, "A = NewAvPrivClientAssistant1()");
    EXPECT_EQ(Eval(system, "tolua.type(A)"), "PoxAvPrivClientAssistant1");
    // A cast through void* adjusts nothing, so the pointer stored in the script must be the
    // PoxAvPrivClientAssistant1 itself and not one of its two bases.
    auto* made = static_cast<PoxAvPrivClientAssistant1*>(static_cast<void*>(system->getGlobal("A")));
    ASSERT_NE(made, nullptr);
    // The test frees the object itself, so the script global A must not be used afterwards.
    made->deleteMe();
    // A surplus argument must raise an error instead of being ignored.
    EXPECT_EQ(ErrorOf(system, "NewAvPrivClientAssistant1(1)"),
              "error in function 'NewAvPrivClientAssistant1'. in func toluaI_AvPrivCommon_NewAvPrivClientAssistant100\n"
              "     argument #1 is 'number'; '[no object]' expected.\n");
}

TEST(AvPrivCommonPackage, CloseRemovesTheFactoryAndTheNumbers)
{
    // The factory and numbers from both ends of the enum stand for the whole package.
    ExpectCloseRemoves("AvPrivCommon", {"NewAvPrivClientAssistant1", "AvPrivIdModerator", "AvPrivCanPaypalIPN", "AvPrivIdNull"});
}

}  // namespace
