#include "Script/ScriptWait.h"

#include <atomic>
#include <string>

#include "Script/PixScriptEngine.h"
#include "Script/ScriptCaller.h"
#include "UnicodeApi/UnicodeFunctions.h"

PixFiber* ScriptWaitFiber(lua_State* L)
{
    PixScriptEngine* engine = ScriptEngineOfState(L);
    PixFiber* fiber = engine != nullptr ? engine->currentFiber() : nullptr;
    if (fiber == nullptr) lua_error(L, "Cannot call ScriptWait outside fiber context");
    return fiber;
}

void ScriptWaitDone(lua_State* L, PixFiber* fiber, WaitResult result)
{
    switch (result) {
    case WaitResultCompleted:
        return;
    case WaitResultFailed: {
        int code = 0;
        const Name text = fiber->lastError(&code);
        const WChar* wide = text.text();
        u32 units = 0;
        while (wide[units] != 0) ++units;
        std::string utf8(WcharToUtf8Length(wide, units) + 1, '\0');
        utf8.resize(ConvertWcharToUtf8(utf8.data(), static_cast<u32>(utf8.size() - 1), wide, units));
        lua_error(L, utf8.c_str());
    }
    case WaitResultCanceled:
        lua_error(L, "Fiber was canceled during ScriptWait");
    default:
        lua_error(L, "Unexpected WaitResult");
    }
}

namespace {
std::atomic<lua_State*> sSystemState{nullptr};
}  // namespace

bool ScriptCallerIsSystem(lua_State* L) { return L != nullptr && L == sSystemState.load(std::memory_order_acquire); }

void ScriptCallerSetSystemState(lua_State* L) { sSystemState.store(L, std::memory_order_release); }
