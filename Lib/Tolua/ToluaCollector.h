// The collector's hold on objects a script owns (tolua_doclone): given back without running the
// release or destructor the collector would run, for an object released another way.
#pragma once

#include "Lua/Lua.h"

// Nothing for an object the collector does not hold.
ZAMTA_EXPORT_C void tolua_undoclone(lua_State* L, void* value);
