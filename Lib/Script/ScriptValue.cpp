#include "Script/ScriptValue.h"

#include "Fid/Fid.h"
#include "Lua/LuaHost.h"
#include "Script/PixScriptEngine.h"
#include "UnicodeApi/StdlibU.h"
#include "UnicodeApi/UnicodeFunctions.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr int kMaxDumpDepth = 32;  // tables nested deeper (or containing themselves) print "..."

// The system fid on a thread without fids.
unsigned ActiveFid() { return FidActiveFidId(); }

// Allocates `bytes` in the heap of fid `owner`.
void* AllocateIn(unsigned owner, size_t bytes)
{
    if (!FidThreadHasFids() || owner == FidActiveFidId()) return ::operator new(bytes);
    void* token = FidPushEntry(owner);
    void* p = ::operator new(bytes);
    FidPopEntry(token);
    return p;
}

const WChar kEmptyWide[1] = {0};

}  // namespace

// --- construction ---------------------------------------------------------------------------

void ScriptValue::clearInternalState(bool recordFid)
{
    type_ = ScriptValueNil;
    tag_ = 0;
    keepAlive_ = LUA_NOREF;
    wide_ = nullptr;
    exploding_ = false;
    payload_.number = 0;
    mode_ = ModePlain;
    if (recordFid) ownerFid_ = ActiveFid();
    engine_ = nullptr;
    tableLength_ = 0;
}

ScriptValue::ScriptValue() { clearInternalState(true); }

ScriptValue::ScriptValue(int n) : ScriptValue(static_cast<double>(n)) {}
ScriptValue::ScriptValue(unsigned n) : ScriptValue(static_cast<double>(n)) {}
ScriptValue::ScriptValue(float n) : ScriptValue(static_cast<double>(n)) {}

ScriptValue::ScriptValue(double n)
{
    clearInternalState(true);
    type_ = ScriptValueNumber;
    payload_.number = n;
}

ScriptValue::ScriptValue(bool b)
{
    clearInternalState(true);
    type_ = ScriptValueNumber;
    payload_.number = b ? 1 : 0;
    mode_ = ModeBool;
}

ScriptValue::ScriptValue(u64 id)
{
    clearInternalState(true);
    type_ = ScriptValueNumber;
    payload_.number = static_cast<double>(static_cast<s64>(id));
}

ScriptValue::ScriptValue(const char* text)
{
    clearInternalState(true);
    type_ = ScriptValueString;
    payload_.text = text;
    mode_ = ModeBorrowedText;
}

ScriptValue::ScriptValue(const WChar* text)
{
    clearInternalState(true);
    type_ = ScriptValueString;
    mode_ = ModeBorrowedText;
    payload_.text = nullptr;
    if (text != nullptr) {
        payload_.text = wideToChar(text);
        mode_ = ModeOwnedText;
    }
}

ScriptValue::ScriptValue(lua_CFunction fn)
{
    clearInternalState(true);
    type_ = ScriptValueCFunction;
    payload_.function = fn;
}

ScriptValue::ScriptValue(void* pointer, int tag)
{
    clearInternalState(true);
    type_ = ScriptValueUserData;
    payload_.pointer = pointer;
    tag_ = tag;
}

ScriptValue::ScriptValue(int ref, ScriptValueType type)
{
    clearInternalState(true);
    type_ = type;
    payload_.ref = ref;
}

ScriptValue::ScriptValue(lua_State* L)
{
    clearInternalState(true);
    engine_ = ScriptEngineOfState(L);
    tableLength_ = -1;
    switch (lua_type(L, -1)) {
    case LUA_TUSERDATA:
        type_ = ScriptValueUserData;
        tag_ = lua_tag(L, -1);
        mode_ = ModeScriptUserData;
        payload_.pointer = lua_touserdata(L, -1);
        lua_pushvalue(L, -1);
        keepAlive_ = lua_ref(L, 1);
        break;
    case LUA_TNUMBER:
        type_ = ScriptValueNumber;
        payload_.number = lua_tonumber(L, -1);
        break;
    case LUA_TSTRING:
        type_ = ScriptValueString;
        mode_ = ModeScriptText;
        payload_.text = lua_tostring(L, -1);
        keepAlive_ = lua_ref(L, 1);  // takes the top; keeps the text alive while the value points into it
        return;
    case LUA_TTABLE:
        type_ = ScriptValueTable;
        mode_ = ModeOwnedRef;
        tableLength_ = lua_getn(L, -1);
        payload_.ref = lua_ref(L, 1);
        return;
    case LUA_TFUNCTION:
        if (lua_iscfunction(L, -1)) {
            type_ = ScriptValueCFunction;
            payload_.function = lua_tocfunction(L, -1);
            // A closure with upvalues is kept whole, so that pushing it back keeps them.
            lua_Debug info;
            lua_pushvalue(L, -1);
            if (lua_getinfo(L, ">u", &info) != 0 && info.nups > 0 && engine_ != nullptr) {
                mode_ = ModeScriptClosure;
                keepAlive_ = lua_ref(L, 1);
                return;
            }
            break;
        }
        type_ = ScriptValueLuaFunction;
        mode_ = ModeOwnedRef;
        payload_.ref = lua_ref(L, 1);
        return;
    default:
        break;
    }
    lua_pop(L, 1);
}

// --- copies and release ---------------------------------------------------------------------

void ScriptValue::copyScriptValue(const ScriptValue& source, bool recordFid)
{
    clearInternalState(recordFid);
    engine_ = source.engine_;
    mode_ = source.mode_;
    exploding_ = source.exploding_;
    tableLength_ = source.tableLength_;
    switch (source.type_) {
    case ScriptValueUserData:
        payload_.pointer = source.payload_.pointer;
        tag_ = source.tag_;
        if (mode_ == ModeScriptUserData && engine_ && source.keepAlive_ != LUA_NOREF)
            keepAlive_ = engine_->duplicateRef(source.keepAlive_);
        break;
    case ScriptValueNumber:
        payload_.number = source.payload_.number;
        break;
    case ScriptValueString:
        if (mode_ == ModeOwnedText && source.payload_.text != nullptr) {
            const size_t n = std::strlen(source.payload_.text) + 1;
            char* copy = static_cast<char*>(AllocateIn(ownerFid_, n));
            std::memcpy(copy, source.payload_.text, n);
            payload_.text = copy;
        }
        else {
            payload_.text = source.payload_.text;
            if (mode_ == ModeScriptText && engine_ && source.keepAlive_ != LUA_NOREF)
                keepAlive_ = engine_->duplicateRef(source.keepAlive_);
        }
        break;
    case ScriptValueCFunction:
        payload_.function = source.payload_.function;
        if (mode_ == ModeScriptClosure && engine_ && source.keepAlive_ != LUA_NOREF)
            keepAlive_ = engine_->duplicateRef(source.keepAlive_);
        break;
    case ScriptValueLuaFunction:
    case ScriptValueTable:
        payload_.ref = source.payload_.ref;
        if (mode_ == ModeOwnedRef) {
            if (engine_) payload_.ref = engine_->duplicateRef(source.payload_.ref);
            else mode_ = ModeBorrowedRef;
        }
        break;
    default:
        break;
    }
    type_ = source.type_;
}

ScriptValue::ScriptValue(const ScriptValue& other) { copyScriptValue(other, true); }

ScriptValue::ScriptValue(ScriptValue&& other) noexcept
{
    if (other.ownerFid_ != ActiveFid()) {
        copyScriptValue(other, true);
        return;
    }
    type_ = other.type_;
    tag_ = other.tag_;
    keepAlive_ = other.keepAlive_;
    wide_ = other.wide_;
    exploding_ = other.exploding_;
    payload_ = other.payload_;
    mode_ = other.mode_;
    ownerFid_ = other.ownerFid_;
    engine_ = other.engine_;
    tableLength_ = other.tableLength_;
    other.clearInternalState(false);
}

ScriptValue& ScriptValue::operator=(const ScriptValue& other)
{
    if (this == &other) return *this;
    doUnref();
    copyScriptValue(other, false);
    return *this;
}

ScriptValue::~ScriptValue() { doUnref(); }

void ScriptValue::doUnref()
{
    switch (mode_) {
    case ModeOwnedRef:
        if (engine_ && payload_.ref != LUA_NOREF) engine_->unref(payload_.ref);
        payload_.ref = LUA_NOREF;
        break;
    case ModeOwnedText:
        ::operator delete(const_cast<char*>(payload_.text));
        payload_.text = nullptr;
        break;
    case ModeScriptText:
    case ModeScriptUserData:
    case ModeScriptClosure:
        if (engine_ && keepAlive_ != LUA_NOREF) engine_->unref(keepAlive_);
        keepAlive_ = LUA_NOREF;
        break;
    default:
        break;
    }
    if (wide_ != nullptr) {
        ::operator delete(wide_);
        wide_ = nullptr;
    }
}

const ScriptValue& ScriptValue::nil()
{
    static const ScriptValue value;
    return value;
}

const ScriptValue& ScriptValue::invalid()
{
    static const ScriptValue value(LUA_NOREF, ScriptValueTable);
    return value;
}

char* ScriptValue::wideToChar(const WChar* text)
{
    if (text == nullptr) return nullptr;
    u32 count = 0;
    while (text[count] != 0) ++count;
    const u32 bytes = WcharToUtf8Length(text, count);
    char* out = static_cast<char*>(AllocateIn(ownerFid_, bytes + 1));
    const u32 written = ConvertWcharToUtf8(out, bytes, text, count);
    out[written] = 0;
    return out;
}

// --- tests ------------------------------------------------------------------------------------

bool ScriptValue::isValid() const { return !(isReference() && payload_.ref == LUA_NOREF); }
bool ScriptValue::isFunction() const { return isValid() && (type_ == ScriptValueCFunction || type_ == ScriptValueLuaFunction); }
bool ScriptValue::isTable() const { return type_ == ScriptValueTable && isValid(); }

bool ScriptValue::isFalse() const
{
    if (type_ == ScriptValueNil) return true;
    if (type_ == ScriptValueNumber) return payload_.number == 0;
    if (type_ == ScriptValueString) return payload_.text == nullptr || payload_.text[0] == 0;
    return false;
}

bool ScriptValue::isTrue() const { return isValid() && !isFalse(); }

int ScriptValue::ref() const { return isReference() ? payload_.ref : LUA_NOREF; }

// --- conversions ----------------------------------------------------------------------------

ScriptValue::operator double() const { return isNumber() ? payload_.number : 0; }
ScriptValue::operator float() const { return isNumber() ? static_cast<float>(payload_.number) : 0; }

ScriptValue::operator int() const
{
    if (!isNumber() || std::isnan(payload_.number)) return 0;
    const double n = std::trunc(payload_.number);
    if (n >= 2147483647.0) return 2147483647;
    if (n <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(n);
}

ScriptValue::operator unsigned() const
{
    if (!isNumber() || !(payload_.number > 0)) return 0;
    return payload_.number >= 4294967295.0 ? 4294967295u : static_cast<unsigned>(payload_.number);
}

u64 ScriptValue::toUint64() const
{
    if (!isNumber() || !(payload_.number > 0)) return 0;
    return payload_.number >= 18446744073709551615.0 ? ~0ull : static_cast<u64>(payload_.number);
}

ScriptValue::operator const char*() const { return isString() ? payload_.text : nullptr; }

ScriptValue::operator const WChar*() const
{
    if (!isString() || payload_.text == nullptr) return nullptr;
    if (payload_.text[0] == 0) return kEmptyWide;
    if (wide_ == nullptr) {
        const u32 bytes = static_cast<u32>(std::strlen(payload_.text));
        const u32 units = Utf8ToWcharLength(payload_.text, bytes);
        WChar* w = static_cast<WChar*>(AllocateIn(ownerFid_, (units + 1) * sizeof(WChar)));
        const u32 n = ConvertUtf8ToWchar(w, units, payload_.text, bytes);
        w[n] = 0;
        wide_ = w;
    }
    return wide_;
}

ScriptValue::operator void*() const { return isUserData() ? payload_.pointer : nullptr; }
ScriptValue::operator lua_CFunction() const { return isCFunction() ? payload_.function : nullptr; }

// --- access through the engine ------------------------------------------------------------

ScriptValue ScriptValue::getTableIndex(unsigned index) const { return engine_->getTableIndex(*this, index); }

ScriptValue ScriptValue::operator[](const char* key) const { return engine_->getTableValue(*this, ScriptValue(key)); }

ScriptValue ScriptValue::operator[](const ScriptValue& key) const
{
    if (key.isNumber()) return getTableIndex(static_cast<unsigned>(key));
    return engine_->getTableValue(*this, key);
}

ScriptValue ScriptValue::get(const ScriptValue& key) const
{
    if (isTable()) return engine_->getTableValue(*this, key);
    return engine_->callValue(*this, key, invalid());
}

ScriptValue ScriptValue::getWithDefault(const ScriptValue& key, const ScriptValue& fallback) const
{
    ScriptValue v = get(key);
    return v.isNil() ? fallback : v;
}

void ScriptValue::set(const ScriptValue& key, const ScriptValue& value) const
{
    if (isTable()) engine_->setTableValue(*this, key, value);
    else engine_->callValue(*this, key, value);
}

int ScriptValue::getTableLength()
{
    tableLength_ = engine_->tableLength(*this);
    return tableLength_;
}

ScriptValue ScriptValue::operator()(const ScriptValue& a1, const ScriptValue& a2, const ScriptValue& a3, const ScriptValue& a4, const ScriptValue& a5, const ScriptValue& a6, const ScriptValue& a7, const ScriptValue& a8, const ScriptValue& a9, const ScriptValue& a10, const ScriptValue& a11, const ScriptValue& a12, const ScriptValue& a13) const
{
    if (isString()) return engine_->callGlobal(payload_.text, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13);
    if (isFunction()) return engine_->callValue(*this, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13);
    return *this;
}

ScriptKeyIterator* ScriptValue::newKeyIterator() const { return new ScriptKeyIterator(engine_, *this); }

int ScriptValue::getCount() const
{
    ScriptKeyIterator* it = newKeyIterator();
    int calls = 0;
    for (;;) {
        ++calls;
        if (!it->next()->isTrue()) break;
    }
    it->release();
    return calls - 1;
}

ScriptValue* ScriptKeyIterator::next()
{
    current_ = engine_->nextKey(table_, current_);
    last_ = current_;
    return &last_;
}

// --- printing -----------------------------------------------------------------------------------

namespace {
WChar* Put(WChar* out, WChar* end, const WChar* text)
{
    while (*text && out + 1 < end) *out++ = *text++;
    *out = 0;
    return out;
}
}  // namespace

WChar* ScriptValue::dumpRecursive(WChar* buffer, int size, int indent) const
{
    if (buffer == nullptr || size <= 0) return buffer;
    buffer[0] = 0;
    return dumpInto(buffer, buffer + size, indent, 0);
}

WChar* ScriptValue::dumpInto(WChar* out, WChar* end, int indent, int depth) const
{
    WChar text[64];
    if (!isTable()) {
        if (isFunction()) return Put(out, end, u"<function>");
        if (isUserData()) return Put(out, end, u"<userdata>");
        if (isNumber()) {
            SnprintfU(text, 64, u"%f", payload_.number);
            return Put(out, end, text);
        }
        if (isString()) {
            const WChar* w = static_cast<const WChar*>(*this);
            return w ? Put(out, end, w) : out;
        }
        return out;
    }
    if (depth >= kMaxDumpDepth) return Put(out, end, u"{...}");
    out = Put(out, end, u"{\n");
    ScriptKeyIterator* it = newKeyIterator();
    for (;;) {
        const ScriptValue key = *it->next();
        if (!key.isTrue() || out + 1 >= end) break;
        for (int i = 0; i <= indent; ++i) out = Put(out, end, u"  ");
        if (key.isNumber()) {
            const int n = static_cast<int>(key);
            SnprintfU(text, 64, u"%d", n < 0 ? 0 : n);
            out = Put(out, end, text);
        }
        else if (key.isString()) {
            const WChar* w = static_cast<const WChar*>(key);
            if (w) out = Put(out, end, w);
        }
        out = Put(out, end, u" = ");
        out = get(key).dumpInto(out, end, indent + 1, depth + 1);
        out = Put(out, end, u",\n");
    }
    it->release();
    for (int i = 0; i < indent; ++i) out = Put(out, end, u"  ");
    return Put(out, end, u"}");
}

namespace {
const char kEngineHostKind = 0;
}  // namespace

PixScriptEngine* ScriptEngineOfState(lua_State* L)
{
    return static_cast<PixScriptEngine*>(lua_gethostdata(L, &kEngineHostKind));
}

void SetScriptEngineOfState(lua_State* L, PixScriptEngine* engine) { lua_sethostdata(L, &kEngineHostKind, engine); }

ScriptValue ScriptValue::fromStack(lua_State* L, int index)
{
    if (lua_type(L, index) == LUA_TNONE) return ScriptValue();
    if (ScriptEngineOfState(L) != nullptr) {
        lua_pushvalue(L, index);
        return ScriptValue(L);
    }
    switch (lua_type(L, index)) {
    case LUA_TUSERDATA: return ScriptValue(lua_touserdata(L, index), lua_tag(L, index));
    case LUA_TNUMBER: return ScriptValue(lua_tonumber(L, index));
    case LUA_TSTRING: {
        ScriptValue v;
        const size_t length = std::strlen(lua_tostring(L, index));
        char* copy = static_cast<char*>(AllocateIn(v.ownerFid_, length + 1));
        std::memcpy(copy, lua_tostring(L, index), length + 1);
        v.type_ = ScriptValueString;
        v.mode_ = ModeOwnedText;
        v.payload_.text = copy;
        return v;
    }
    case LUA_TFUNCTION:
        if (lua_iscfunction(L, index)) return ScriptValue(lua_tocfunction(L, index));
        return ScriptValue();
    default: return ScriptValue();
    }
}

void ScriptValue::pushTo(lua_State* L) const
{
    if (PixScriptEngine* engine = ScriptEngineOfState(L)) {
        engine->push(*this);
        return;
    }
    switch (type_) {
    case ScriptValueUserData: lua_pushusertag(L, payload_.pointer, tag_); break;
    case ScriptValueNumber:
        if (mode_ == ModeBool && payload_.number == 0) lua_pushnil(L);
        else lua_pushnumber(L, payload_.number);
        break;
    case ScriptValueString: {
        const char* text = static_cast<const char*>(*this);
        if (exploding_) lua_error(L, text != nullptr ? text : "");
        if (text == nullptr) lua_pushnil(L);
        else lua_pushstring(L, text);
        break;
    }
    case ScriptValueCFunction: lua_pushcclosure(L, payload_.function, 0); break;
    default: lua_pushnil(L); break;
    }
}
