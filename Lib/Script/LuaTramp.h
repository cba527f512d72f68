// Base of the generated trampolines: program interfaces implemented by the functions of a script
// table. A trampoline belongs to the script state that made it and keeps its table alive until its
// delete function runs for it, explicitly or when its trampoline-tagged user data is collected.
#pragma once

#include "Lua/Lua.h"
#include "Script/ScriptValue.h"
#include "ZamtaText/Name.h"

class PixScriptEngine;

class ZAMTA_KERNEL_API LuaTramp
{
public:
    LuaTramp(const LuaTramp&) = delete;
    LuaTramp& operator=(const LuaTramp&) = delete;

    // Checks the arguments of a derive function: exactly one table. Raises the script error
    // `errorText` otherwise, and a script error when the state has no engine.
    static void checkDerive(lua_State* L, const char* errorText);
    // Deletes the trampoline whose user data is on top of the stack. User data of a trampoline
    // already deleted, or of another state, is ignored; a value that is not user data raises
    // `errorText`.
    static void deleteOnTop(lua_State* L, const char* errorText);
    // Deletes every trampoline of the state. For a state about to close without running the
    // collection methods of its user data.
    static void deleteAllOf(lua_State* L);
    // Trampolines alive in all states.
    static int liveCount();

    // Stores the trampoline in the table at `table`: `face` under `faceType` with the tag of
    // `faceType`, `object` under "Orig" + `packageType` with the tag of `packageType`; and makes
    // the trampoline known to its delete function.
    void attach(lua_State* L, int table, void* face, const char* faceType, void* object, const char* packageType);

    PixScriptEngine* engine() const { return engine_; }
    const ScriptValue& table() const { return table_; }
    lua_State* state() const { return state_; }

protected:
    // Keeps the table at `table` of the state.
    LuaTramp(lua_State* L, int table);
    virtual ~LuaTramp();

    // Calls the table's function `operation` with the table as self and the arguments; when the
    // table's field is not a function, the global function `operation` with the arguments alone.
    // The first result (nil when the call failed). At most 12 arguments.
    ScriptValue forward(const char* operation, const ScriptValue* args, int count);
    // The same; *called tells whether a script function (of the table or the global one) was
    // found and called.
    ScriptValue forward(const char* operation, const ScriptValue* args, int count, bool* called);
    // Prints the text of a string value ("%s") into the buffer; other values give an empty text.
    static void PrintText(Name& buffer, const ScriptValue& text);
    // The tag of a user type of the trampoline's state, kept after the first lookup; `typeName`
    // is a literal (its address is the key).
    int userTag(const char* typeName);

private:
    // Removes the trampoline from the live table (held by the caller).
    void forget(void* table);
    // The kept key of `operation` in the trampoline's state: the first few operations keep theirs;
    // null for the others.
    const ScriptValue* keptKey(const char* operation);

    static constexpr int kKeptKeys = 4;
    struct KeptKey
    {
        const char* operation = nullptr;
        ScriptValue key;
    };
    static constexpr int kKeptTags = 4;
    struct KeptTag
    {
        const char* typeName = nullptr;
        int tag = 0;
    };

    PixScriptEngine* engine_;
    ScriptValue table_;
    lua_State* state_;
    const void* keys_[2] = {nullptr, nullptr};  // face and object, while registered
    KeptKey operations_[kKeptKeys];
    KeptTag tags_[kKeptTags];
};
