// Who calls a binding: the system engine's state runs the installed scripts; every other state
// (a per-domain engine's) runs world content fetched for objects. Members that only installed
// scripts may use check it (a "check FN" rule of their binding description).
#pragma once

#include "Lua/Lua.h"

// Whether L is the system engine's state.
ZAMTA_KERNEL_API bool ScriptCallerIsSystem(lua_State* L);
// Records the state of the system engine (null when it closes).
ZAMTA_KERNEL_API void ScriptCallerSetSystemState(lua_State* L);
