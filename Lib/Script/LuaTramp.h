// Base of the generated trampolines: program interfaces implemented by the functions of a script
// table. A trampoline belongs to the script state that made it and keeps its table alive until its
// delete function runs for it, explicitly or when its trampoline-tagged user data is collected.
// Program code may still hold the trampoline then: the delete releases the table and makes the
// trampoline inert (it runs no script and gives neutral results), and its memory, from the system
// heap, is freed only when its state closes (deleteAllOf). A trampoline whose state's domain ends
// becomes inert and is never freed, since nothing tells its holders.
#pragma once

#include <atomic>

#include "Lua/Lua.h"
#include "Script/ScriptValue.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaText/Name.h"

class PixScriptEngine;

class ZAMTA_KERNEL_API LuaTramp
{
public:
    LuaTramp(const LuaTramp&) = delete;
    LuaTramp& operator=(const LuaTramp&) = delete;

    // Trampolines live in the system heap whatever domain makes them: a domain's heap dies with
    // the domain while program code may still hold them.
    static void* operator new(size_t size, const AllocTag& tag);
    static void operator delete(void* data, const AllocTag& tag) noexcept;
    static void operator delete(void* data) noexcept;

    // Checks the arguments of a derive function: exactly one table. Raises the script error
    // `errorText` otherwise, and a script error when the state has no engine.
    static void checkDerive(lua_State* L, const char* errorText);
    // Makes the trampoline whose user data is on top of the stack inert, releasing its table. User
    // data of a trampoline already inert, or of another state, is ignored; a value that is not user
    // data raises `errorText`.
    static void deleteOnTop(lua_State* L, const char* errorText);
    // Frees every trampoline of the state, inert or not. For a state about to close, once the
    // program objects that may hold its trampolines are gone.
    static void deleteAllOf(lua_State* L);
    // Trampolines alive (not inert) in all states.
    static int liveCount();
    // Inert trampolines not freed yet, in all states (those of ended domains included).
    static int inertCount();

    // Whether the trampoline has been deleted by its script or lost its state's domain.
    bool isInert() const { return inert_.load(std::memory_order_relaxed); }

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
    // The neutral result of a call to an inert trampoline; its first call is logged.
    ScriptValue inertCall(const char* operation, bool* called);
    friend struct LuaTrampDomainWatch;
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
    unsigned fid_;  // the domain of the state
    std::atomic<bool> inert_{false};
    bool inertCallLogged_ = false;
    const void* keys_[2] = {nullptr, nullptr};  // face and object, while registered
    KeptKey operations_[kKeptKeys];
    KeptTag tags_[kKeptTags];
};
