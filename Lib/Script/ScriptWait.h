// Members of binding packages that wait on the calling script's fiber (the generator's "waits").
#pragma once

#include "FiberApi/PixFiber.h"
#include "Lua/Lua.h"

// The current fiber of the engine that runs the calling state; raises "Cannot call ScriptWait
// outside fiber context" when the script does not run on a fiber.
ZAMTA_KERNEL_API PixFiber* ScriptWaitFiber(lua_State* L);
// Returns for a completed wait; otherwise raises the fiber's failure text (failed), "Fiber was
// canceled during ScriptWait" (canceled) or "Unexpected WaitResult" (anything else).
ZAMTA_KERNEL_API void ScriptWaitDone(lua_State* L, PixFiber* fiber, WaitResult result);
