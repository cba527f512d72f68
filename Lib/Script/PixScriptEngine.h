// The script engine: one script state with the operations that program code needs to run
// scripts, exchange data with them as ScriptValues and call script functions. Every operation
// runs inside the engine's own fault-isolation domain.
#pragma once

#include "Script/ScriptValue.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;
class PixFiber;
class PixTaskRequest;

// Status of running a chunk or calling a function.
enum ScriptStatus : int
{
    ScriptStatusOk = 0,
    ScriptStatusRuntimeError = 1,
    ScriptStatusFileError = 2,
    ScriptStatusSyntaxError = 3,
    ScriptStatusOutOfMemory = 4,
    ScriptStatusErrorHandlerError = 5,
    ScriptStatusTryAgain = 6,
};

// The text of a status ("Lua Runtime Error", ...); "Unknown error" outside 1 to 6, "" for 0.
ZAMTA_KERNEL_API const char* ScriptStatusText(int status);

// Receives the outcome of a script request (newGetAndExecuteScriptRequest).
class ZAMTA_KERNEL_API PixScriptEngineUser
{
public:
    // The script ran for the first time; `result` is its chunk's result.
    virtual void onGetAndExecuteScriptComplete(StringId name, void* userData, ScriptValue result) = 0;
    // Loading or running the script failed.
    virtual void onGetAndExecuteScriptError(StringId name, void* userData, int code, const WChar* text) = 0;
    // The script ran again after its assets were reloaded.
    virtual void onScriptReload(StringId name, void* userData, ScriptValue result) = 0;

protected:
    ~PixScriptEngineUser() = default;
};

// The argument places of calls are filled from the front; unused places hold
// ScriptValue::invalid(), and only valid arguments are handed to the script.
class ZAMTA_KERNEL_API PixScriptEngine
{
public:
    virtual PixEnvironment* environment() = 0;
    virtual void setGlobal(const char* name, const ScriptValue& value) = 0;
    // Sets the global to user data tagged with the binding type `typeName`.
    virtual void setGlobalUserType(const char* name, void* object, const char* typeName) = 0;
    // The global, or `fallback` when it is nil.
    virtual ScriptValue getGlobalWithDefault(const char* name, const ScriptValue& fallback) = 0;
    virtual ScriptValue getGlobal(const char* name) = 0;
    virtual void push(const ScriptValue& value) = 0;
    // Pushes and pops the value; user data is handed to the script's collector, which deletes it.
    virtual ScriptValue transferToScript(const ScriptValue& value) = 0;
    // Takes the top of the stack.
    virtual ScriptValue pop() = 0;
    // Calls a function value (a string names a global); the first result, nil on failure.
    virtual ScriptValue callValue(const ScriptValue& function,
        const ScriptValue& a1 = ScriptValue::invalid(),
        const ScriptValue& a2 = ScriptValue::invalid(),
        const ScriptValue& a3 = ScriptValue::invalid(),
        const ScriptValue& a4 = ScriptValue::invalid(),
        const ScriptValue& a5 = ScriptValue::invalid(),
        const ScriptValue& a6 = ScriptValue::invalid(),
        const ScriptValue& a7 = ScriptValue::invalid(),
        const ScriptValue& a8 = ScriptValue::invalid(),
        const ScriptValue& a9 = ScriptValue::invalid(),
        const ScriptValue& a10 = ScriptValue::invalid(),
        const ScriptValue& a11 = ScriptValue::invalid(),
        const ScriptValue& a12 = ScriptValue::invalid(),
        const ScriptValue& a13 = ScriptValue::invalid()) = 0;
    // Calls a global function; a non-function is logged and gives nil.
    virtual ScriptValue callGlobal(const char* name,
        const ScriptValue& a1 = ScriptValue::invalid(),
        const ScriptValue& a2 = ScriptValue::invalid(),
        const ScriptValue& a3 = ScriptValue::invalid(),
        const ScriptValue& a4 = ScriptValue::invalid(),
        const ScriptValue& a5 = ScriptValue::invalid(),
        const ScriptValue& a6 = ScriptValue::invalid(),
        const ScriptValue& a7 = ScriptValue::invalid(),
        const ScriptValue& a8 = ScriptValue::invalid(),
        const ScriptValue& a9 = ScriptValue::invalid(),
        const ScriptValue& a10 = ScriptValue::invalid(),
        const ScriptValue& a11 = ScriptValue::invalid(),
        const ScriptValue& a12 = ScriptValue::invalid(),
        const ScriptValue& a13 = ScriptValue::invalid()) = 0;
    // As callGlobal, but a missing function is logged at a lower priority.
    virtual ScriptValue callFunctionIfDefined(const char* name,
        const ScriptValue& a1 = ScriptValue::invalid(),
        const ScriptValue& a2 = ScriptValue::invalid(),
        const ScriptValue& a3 = ScriptValue::invalid(),
        const ScriptValue& a4 = ScriptValue::invalid(),
        const ScriptValue& a5 = ScriptValue::invalid(),
        const ScriptValue& a6 = ScriptValue::invalid(),
        const ScriptValue& a7 = ScriptValue::invalid(),
        const ScriptValue& a8 = ScriptValue::invalid(),
        const ScriptValue& a9 = ScriptValue::invalid(),
        const ScriptValue& a10 = ScriptValue::invalid(),
        const ScriptValue& a11 = ScriptValue::invalid(),
        const ScriptValue& a12 = ScriptValue::invalid(),
        const ScriptValue& a13 = ScriptValue::invalid()) = 0;
    // Calls on a task's fiber, where the statement budget may make the task give way. Returns the
    // fiber's status afterwards (0 ok).
    virtual int callOnFiber(PixFiber* fiber, const ScriptValue& function, ScriptValue* result,
        const ScriptValue& a1 = ScriptValue::invalid(),
        const ScriptValue& a2 = ScriptValue::invalid(),
        const ScriptValue& a3 = ScriptValue::invalid(),
        const ScriptValue& a4 = ScriptValue::invalid(),
        const ScriptValue& a5 = ScriptValue::invalid(),
        const ScriptValue& a6 = ScriptValue::invalid(),
        const ScriptValue& a7 = ScriptValue::invalid(),
        const ScriptValue& a8 = ScriptValue::invalid(),
        const ScriptValue& a9 = ScriptValue::invalid(),
        const ScriptValue& a10 = ScriptValue::invalid(),
        const ScriptValue& a11 = ScriptValue::invalid(),
        const ScriptValue& a12 = ScriptValue::invalid(),
        const ScriptValue& a13 = ScriptValue::invalid()) = 0;
    virtual int runFile(StringId directory, StringId name) = 0;
    virtual int runWideBuffer(const WChar* text, int length, const char* chunkName) = 0;
    // Length 0 or less: `text` is zero-terminated.
    virtual int runBuffer(const char* text, int length, const char* chunkName) = 0;
    virtual int runWideBufferWithResult(ScriptValue* result, const WChar* text, int length,
                                        const char* chunkName) = 0;
    virtual int runBufferWithResult(ScriptValue* result, const char* text, int length, const char* chunkName) = 0;
    // A request that loads the script through the script asset manager and runs it, reporting to
    // `user` (may be null).
    virtual PixTaskRequest* newGetAndExecuteScriptRequest(StringId name, PixScriptEngineUser* user,
                                                          void* userData) = 0;
    virtual PixTaskRequest* newGetAndExecuteScriptRequest(StringId name) = 0;
    virtual void clearStack() = 0;
    virtual ScriptValue makeUserTypeValue(void* object, const char* typeName) = 0;
    virtual void unref(int ref) = 0;
    virtual ScriptValue getRef(int ref) = 0;
    // A new locked reference to the referenced value.
    virtual int duplicateRef(int ref) = 0;
    virtual ScriptValue newTable() = 0;
    // Lookup with tag methods.
    virtual ScriptValue getTableValue(const ScriptValue& table, const ScriptValue& key) = 0;
    // The values of several text keys of one table, in order, each as getTableValue gives it.
    virtual void getTableValues(const ScriptValue& table, const char* const* keys, unsigned count, ScriptValue* out)
    {
        for (unsigned i = 0; i < count; ++i) out[i] = getTableValue(table, ScriptValue(keys[i]));
    }
    // Raw lookup by integer.
    virtual ScriptValue getTableIndex(const ScriptValue& table, unsigned index) = 0;
    virtual void setTableValue(const ScriptValue& table, const ScriptValue& key, const ScriptValue& value) = 0;
    virtual void setTableIndex(const ScriptValue& table, unsigned index, const ScriptValue& value) = 0;
    virtual int tableLength(const ScriptValue& table) = 0;
    // The key after `key` in a table (nil after the last).
    virtual ScriptValue nextKey(const ScriptValue& table, const ScriptValue& key) = 0;
    virtual bool hasStackValues() = 0;
    // Reloads the scripts of every open script request and runs them again.
    virtual void reloadAssets() = 0;
    // The fiber of the callOnFiber in progress, or null.
    virtual PixFiber* currentFiber() = 0;
    virtual void reserved() = 0;
    virtual void requestGarbageCollection() = 0;
    // callValue with the arguments as an array of `count` (at most 13) values, without the unused
    // places; an invalid value still ends the arguments. Reached through ScriptCall (ScriptCall.h).
    virtual ScriptValue callValueArgs(const ScriptValue& function, const ScriptValue* const* args, int count)
    {
        const ScriptValue* a[13];
        for (int i = 0; i < 13; ++i) a[i] = i < count ? args[i] : &ScriptValue::invalid();
        return callValue(function, *a[0], *a[1], *a[2], *a[3], *a[4], *a[5], *a[6], *a[7], *a[8], *a[9], *a[10],
                         *a[11], *a[12]);
    }
    // Calls the function under `key` of a table (looked up with tag methods) with the table as self
    // and `count` (at most 12) arguments; an invalid value ends the arguments. The first result;
    // nil when the field is not a function or the call failed. *found (when given) is false only
    // when the field was looked up and is not a function.
    virtual ScriptValue callMethodArgs(const ScriptValue& table, const ScriptValue& key, const ScriptValue* const* args,
                                       int count, bool* found)
    {
        if (found != nullptr) *found = false;
        if (count < 0 || count > 12 || (count > 0 && args == nullptr)) return ScriptValue();
        const ScriptValue function = getTableValue(table, key);
        if (!function.isFunction()) return ScriptValue();
        if (found != nullptr) *found = true;
        const ScriptValue* a[13] = {&table};
        for (int i = 0; i < count; ++i) a[i + 1] = args[i];
        return callValueArgs(function, a, count + 1);
    }
    // Whether the value is an object of the bound type `typeName` or of a type bound as derived
    // from it: program code checks this before it takes an object that a script handed over.
    virtual bool isUserType(const ScriptValue& value, const char* typeName) = 0;

protected:
    ~PixScriptEngine() = default;
};

struct lua_State;
// The engine that owns a script state, or null for a state of another host (a plain state, the
// compatibility checker's).
ZAMTA_KERNEL_API PixScriptEngine* ScriptEngineOfState(lua_State* L);
ZAMTA_KERNEL_API void SetScriptEngineOfState(lua_State* L, PixScriptEngine* engine);
