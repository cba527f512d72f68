// The value type by which program code and scripts exchange data.
#pragma once

#include "Lua/Lua.h"

class PixScriptEngine;
class ScriptKeyIterator;

enum ScriptValueType
{
    ScriptValueUserData = 0,
    ScriptValueNil = 1,
    ScriptValueNumber = 2,
    ScriptValueString = 3,
    ScriptValueCFunction = 4,
    ScriptValueLuaFunction = 5,
    ScriptValueTable = 6
};

class ZAMTA_KERNEL_API ScriptValue
{
public:
    // How the payload is held.
    enum Mode
    {
        ModePlain = 0,
        ModeBool = 1,
        ModeOwnedRef = 2,
        ModeBorrowedRef = 3,
        ModeBorrowedText = 4,
        ModeOwnedText = 5,
        ModeScriptText = 6,
        ModeTypedPointer = 7,
        ModeScriptUserData = 8,
        // A native function of a script with upvalues: the keep-alive reference holds the closure,
        // which pushes back with its upvalues.
        ModeScriptClosure = 9
    };

    ScriptValue();
    ScriptValue(int n);
    ScriptValue(unsigned n);
    ScriptValue(float n);
    ScriptValue(double n);
    ScriptValue(bool b);
    ScriptValue(u64 id);
    ScriptValue(const char* text);
    ScriptValue(const WChar* text);
    ScriptValue(lua_CFunction fn);
    ScriptValue(void* pointer, int tag = 0);
    ScriptValue(const ScriptValue& other);
    // Takes over the other value's contents, which is left nil; a value owned by another fid than
    // the active one is copied, as the copy constructor does.
    ScriptValue(ScriptValue&& other) noexcept;
    ScriptValue& operator=(const ScriptValue& other);
    ~ScriptValue();

    // The value at `index` of a script state's stack (nil when there is none). In a state without an
    // engine, tables and script functions give nil (no engine would release their references) and
    // texts are copied.
    static ScriptValue fromStack(lua_State* L, int index);
    // In a state with an engine: the value on top of the stack, which is popped (`fromStack` of the
    // top without the copy).
    static ScriptValue takeTop(lua_State* L) { return ScriptValue(L); }
    // Pushes the value onto a script state: through the state's engine when it has one; in a state
    // without an engine, references (tables, script functions) push nil.
    void pushTo(lua_State* L) const;

    static const ScriptValue& nil();
    static const ScriptValue& invalid();

    ScriptValueType type() const { return type_; }
    int mode() const { return mode_; }
    bool isNil() const { return type_ == ScriptValueNil; }
    bool isNumber() const { return type_ == ScriptValueNumber; }
    bool isString() const { return type_ == ScriptValueString; }
    bool isUserData() const { return type_ == ScriptValueUserData; }
    bool isCFunction() const { return type_ == ScriptValueCFunction; }
    bool isLuaFunction() const { return type_ == ScriptValueLuaFunction; }
    bool isReference() const { return type_ == ScriptValueLuaFunction || type_ == ScriptValueTable; }
    bool isValid() const;
    bool isFunction() const;
    bool isTable() const;
    bool isFalse() const;
    bool isTrue() const;
    bool isExplodingError() const { return exploding_; }
    void setExplodingError(bool on) { exploding_ = on; }
    int ref() const;
    // The reference that keeps a script text, script user data or a native closure alive
    // (LUA_NOREF when none).
    int keptRef() const { return keepAlive_; }
    int tag() const { return tag_; }
    PixScriptEngine* engine() const { return engine_; }
    int cachedTableLength() const { return tableLength_; }

    operator double() const;
    operator float() const;
    operator int() const;
    operator unsigned() const;
    u64 toUint64() const;
    explicit operator bool() const { return isTrue(); }
    operator const char*() const;
    operator const WChar*() const;
    operator void*() const;
    operator lua_CFunction() const;

    // Access through the engine the value came from.
    ScriptValue getTableIndex(unsigned index) const;
    ScriptValue operator[](unsigned index) const { return getTableIndex(index); }
    ScriptValue operator[](const char* key) const;
    ScriptValue operator[](const ScriptValue& key) const;
    ScriptValue get(const ScriptValue& key) const;
    ScriptValue getWithDefault(const ScriptValue& key, const ScriptValue& fallback) const;
    void set(const ScriptValue& key, const ScriptValue& value) const;
    int getTableLength();
    // Calls through the engine: a string calls the global of that name, a function calls itself;
    // any other value gives a copy of itself. The first result.
    ScriptValue operator()(const ScriptValue& a1 = invalid(),
                           const ScriptValue& a2 = invalid(),
                           const ScriptValue& a3 = invalid(),
                           const ScriptValue& a4 = invalid(),
                           const ScriptValue& a5 = invalid(),
                           const ScriptValue& a6 = invalid(),
                           const ScriptValue& a7 = invalid(),
                           const ScriptValue& a8 = invalid(),
                           const ScriptValue& a9 = invalid(),
                           const ScriptValue& a10 = invalid(),
                           const ScriptValue& a11 = invalid(),
                           const ScriptValue& a12 = invalid(),
                           const ScriptValue& a13 = invalid()) const;
    ScriptKeyIterator* newKeyIterator() const;
    int getCount() const;

    void dump() const {}
    // Prints the value into `buffer` (`size` units); returns the position after the text.
    WChar* dumpRecursive(WChar* buffer, int size, int indent) const;

protected:
    // The value on top of the state's stack, which is popped.
    explicit ScriptValue(lua_State* L);
    // A reference of the given type (mode 0).
    ScriptValue(int ref, ScriptValueType type);

    void clearInternalState(bool recordFid);
    void copyScriptValue(const ScriptValue& source, bool recordFid);
    void doUnref();
    char* wideToChar(const WChar* text);

private:
    WChar* dumpInto(WChar* out, WChar* end, int indent, int depth) const;

    ScriptValueType type_;
    int tag_;
    int keepAlive_;
    mutable WChar* wide_;
    bool exploding_;
    union {
        double number;
        const char* text;
        void* pointer;
        lua_CFunction function;
        int ref;
    } payload_;
    int mode_;
    unsigned ownerFid_;
    PixScriptEngine* engine_;
    int tableLength_;
};

// Walks the keys of a table value.
class ZAMTA_KERNEL_API ScriptKeyIterator
{
public:
    ScriptKeyIterator(PixScriptEngine* engine, const ScriptValue& table) : engine_(engine), table_(table) {}
    // The next key (nil after the last).
    ScriptValue* next();
    void release() { delete this; }

private:
    PixScriptEngine* engine_;
    ScriptValue table_;
    ScriptValue current_;
    ScriptValue last_;
};
