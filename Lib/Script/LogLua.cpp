// The log service's script face: "Log" and "LogDefaultFacility" exist for scripts and do nothing.
#include "Lua/Lua.h"
#include "Script/ScriptExtensionMan.h"

namespace {

int LogLuaNothing(lua_State*)
{
    return 0;
}

int LogLua_open(lua_State* L)
{
    lua_register(L, "Log", LogLuaNothing);
    lua_register(L, "LogDefaultFacility", LogLuaNothing);
    return 0;
}

int LogLua_close(lua_State* L)
{
    lua_pushnil(L);
    lua_setglobal(L, "Log");
    return 0;
}

[[maybe_unused]] const bool gLogLuaOpenAdded = (DefaultExtensionMan()->add(LogLua_open, 0, u"LogLua_open"), true);
[[maybe_unused]] const bool gLogLuaCloseAdded =
    (DefaultExtensionMan()->add(LogLua_close, ScriptExtensionMan::kCloseLevel, u"LogLua_close"), true);

}  // namespace
