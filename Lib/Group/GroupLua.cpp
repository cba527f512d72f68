// The script function Group(ownerDoid, nameOrId): a cached group as its PixZsGroup; while the
// group is still loading, the running chunk stops with the try-again status and runs again later.
#include "Env/EnvAccessors.h"
#include "Group/PoxGroupManager.h"
#include "Lua/Lua.h"
#include "Script/PixScriptEngine.h"
#include "Script/ScriptExtensionMan.h"
#include "Script/ScriptValue.h"
#include "Tolua/Tolua.h"
#include "ZamtaText/Utf8.h"

#include <cmath>

namespace {

int GroupLuaGroup(lua_State* L)
{
    PixScriptEngine* engine = ScriptEngineOfState(L);
    if (engine == nullptr)
        lua_error(L, "Group(): can't find scriptEngine");
    PixEnvironment* env = engine->environment();
    if (env == nullptr)
        lua_error(L, "Group(): cannot find environment");
    if (lua_gettop(L) < 2 || lua_type(L, 2) == LUA_TNIL)
        lua_error(L, "Group(): group name not supplied");
    if (lua_type(L, 2) != LUA_TSTRING)
        lua_error(L, "Group(): group name not a string");
    PixGroupManager* manager = GetGroupManager(env);
    if (manager == nullptr)
        lua_error(L, "Group(): cannot find group manager");
    u64 owner = 0;
    if (lua_type(L, 1) == LUA_TNUMBER) {
        const double value = lua_tonumber(L, 1);
        if (std::isfinite(value) && value >= 1 && value < 18446744073709551616.0)
            owner = static_cast<u64>(value);
    }
    WChar text[GroupTextUnits + 1] = {};
    Utf8ToWchars(text, GroupTextUnits + 1, lua_tostring(L, 2));
    ScriptValue result;
    manager->scriptGroup(&result, text, owner, engine);
    if (result.isNil()) {
        lua_getglobal(L, "DontKnow");
        lua_tryagain(L, nullptr);
    }
    lua_pushusertag(L, static_cast<void*>(result), tolua_tag(L, "PixZsGroup"));
    return 1;
}

int GroupLua_open(lua_State* L)
{
    // Tags are made while the state opens; the shared tag table is locked afterwards.
    tolua_usertype(L, "PixZsGroup");
    lua_register(L, "Group", GroupLuaGroup);
    lua_register(L, "GroupLua", GroupLuaGroup);
    return 0;
}

int GroupLua_close(lua_State* L)
{
    lua_pushnil(L);
    lua_setglobal(L, "Group");
    return 0;
}

[[maybe_unused]] const bool gGroupLuaOpenAdded = (DefaultExtensionMan()->add(GroupLua_open, 0, u"GroupLua_open"), true);
[[maybe_unused]] const bool gGroupLuaCloseAdded =
    (DefaultExtensionMan()->add(GroupLua_close, ScriptExtensionMan::kCloseLevel, u"GroupLua_close"), true);

}  // namespace
