// The module's script package: filed at level 0, its numbers as scripts read them, and closing it
// takes them away again.
#include "Script/test/ScriptEngineTestSupport.h"

#include <set>
#include <string>
#include <utility>

namespace {

// Each pair holds a global's name and the text that Eval must return for it. The same rows are the
// exact set of names that opening the package may add, so a new constant needs a row here or the
// set comparison in the first test fails.
const std::pair<const char*, const char*> kNumbers[] = {
    {"AnimobActionModeChangeNone", "0"},
    {"AnimobActionModeChangeNotify", "1"},
    {"AnimobActionModeChangeToActionMode", "2"},
    {"AnimobActionModeChangeMax", "3"},
    {"AnimobCameraProjectionTypePerspective", "0"},
    {"AnimobCameraProjectionTypeOrthographic", "1"},
    {"AnimobCameraModeChase", "0"},
    {"AnimobCameraModeAim", "1"},
    {"AnimobCameraModeVehicle", "2"},
    {"AnimobVisibilityEnsurerModeTightenToFocus", "0"},
    {"AnimobVisibilityEnsurerModeTightenToFocusNoAnticipation", "1"},
    {"AnimobVisibilityEnsurerModeAvoidTerrain", "2"},
    {"AnimobGroupEmpty", "1"},
};

TEST(AnimobBindingPackage, IsFiledAtLevelZeroAndAddsOnlyItsNumbers)
{
    ExpectPackageFiled("Animob", 0);
    // A fatal assertion inside a helper leaves only that helper, so the test has to stop itself
    // before it dereferences what find returns.
    if (HasFatalFailure()) return;
    lua_State* L = lua_open(lua_OpenArgs{0, 1, nullptr});
    lua_baselibopen(L);
    tolua_open(L);
    // Taken after the base library and tolua have opened, so their globals do not count as added
    // by the package.
    const std::set<std::string> before = GlobalNames(L);
    ASSERT_EQ(DefaultExtensionMan()->find(u"tolua_Animob_open")->function(L), 1);
    std::set<std::string> added;
    for (const std::string& name : GlobalNames(L))
        if (before.count(name) == 0) added.insert(name);
    std::set<std::string> expected;
    for (const auto& number : kNumbers)
        expected.insert(number.first);
    EXPECT_EQ(added, expected);
    ASSERT_EQ(DefaultExtensionMan()->find(u"tolua_Animob_close")->function(L), 1);
    // Comparing whole sets catches both a constant left behind and a base library name removed by
    // mistake.
    EXPECT_EQ(GlobalNames(L), before);
    lua_close(L);
}

class AnimobBindingsTest : public ScriptEngineFixture
{
protected:
    void SetUp() override
    {
        ScriptEngineFixture::SetUp();
        engine = start(u"System")->myScriptEngine();
    }
    PixScriptEngine* engine = nullptr;
};

TEST_F(AnimobBindingsTest, TheNumbersAsScriptsReadThem)
{
    // The name itself is the script expression.
    for (const auto& [name, value] : kNumbers)
        EXPECT_EQ(Eval(engine, name), value) << name;
}

TEST(AnimobBindingPackage, AfterClosingTheCameraModeReadsNil)
{
    ExpectClosesRemove({"Animob"}, {"AnimobCameraModeVehicle", "AnimobGroupEmpty", "AnimobActionModeChangeNone"});
}

}  // namespace
