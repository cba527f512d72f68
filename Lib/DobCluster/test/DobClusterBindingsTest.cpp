// The cluster module's package: filed like every package, it adds and removes no global.
#include "Script/test/ScriptEngineTestSupport.h"


#include <set>
#include <string>

namespace {

TEST(DobClusterPackage, IsFiledAtLevelZeroAndChangesNoGlobal)
{
    ExpectPackageFiled("DobCluster", 0);
    lua_State* L = lua_open(lua_OpenArgs{0, 1, nullptr});
    lua_baselibopen(L);
    tolua_open(L);
    const std::set<std::string> before = GlobalNames(L);
    EXPECT_EQ(DefaultExtensionMan()->find(u"tolua_DobCluster_open")->function(L), 1);
    EXPECT_EQ(GlobalNames(L), before);
    EXPECT_EQ(DefaultExtensionMan()->find(u"tolua_DobCluster_close")->function(L), 1);
    EXPECT_EQ(GlobalNames(L), before);
    lua_close(L);
}

}  // namespace
