// Openers of the standard libraries.
#pragma once

#include "Lua/Lua.h"

#define LUA_ALERT "_ALERT"

ZAMTA_EXPORT_C void lua_baselibopen(lua_State* L);
ZAMTA_EXPORT_C void lua_iolibopen(lua_State* L);
ZAMTA_EXPORT_C void lua_ioerrorlibopen(lua_State* L);
ZAMTA_EXPORT_C void lua_strlibopen(lua_State* L);
ZAMTA_EXPORT_C void lua_mathlibopen(lua_State* L);

// Folder under which the script function `dofile' finds its files (the current folder when
// never set). Names given to it must be relative and stay below that folder.
ZAMTA_KERNEL_API void LuaSetResourceRoot(const char* root);
