// The cluster module's package: filed like every package, it adds and removes no global.
#include "Script/test/ScriptEngineTestSupport.h"


#include <set>
#include <string>

namespace {

std::set<std::string> Globals(lua_State* L)
{
    std::set<std::string> names;
    lua_getglobals(L);
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
        if (lua_isstring(L, -2)) names.insert(lua_tostring(L, -2));
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return names;
}

TEST(DobClusterPackage, IsFiledAtLevelZeroAndChangesNoGlobal)
{
    ExpectPackageFiled("DobCluster", 0);
    lua_State* L = lua_open(lua_OpenArgs{0, 1, nullptr});
    lua_baselibopen(L);
    tolua_open(L);
    const std::set<std::string> before = Globals(L);
    EXPECT_EQ(DefaultExtensionMan()->find(u"tolua_DobCluster_open")->function(L), 1);
    EXPECT_EQ(Globals(L), before);
    EXPECT_EQ(DefaultExtensionMan()->find(u"tolua_DobCluster_close")->function(L), 1);
    EXPECT_EQ(Globals(L), before);
    lua_close(L);
}

}  // namespace
