#include "Script/LuaTramp.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Script/PixScriptEngine.h"
#include "Tolua/Tolua.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/Lock.h"
// Last: its macros (key, val) would clash with the library headers.

namespace {

// The value on top of a state's stack, which is popped.
struct StackValue : ScriptValue
{
    explicit StackValue(lua_State* L) : ScriptValue(L) {}
};

LogFacilityHandle sLog(u"LuaTramp");

// Trampolines not freed yet, by the addresses their user data carry. Made in the system fid and
// never destroyed; entries are added in the system fid, so that no node lives in a user fid's
// heap. The state of a trampoline whose domain has ended is null: no lookup by state finds it.
struct LiveTramp
{
    LuaTramp* tramp;
    lua_State* state;
    bool face;  // the address of the interface face (counted once per trampoline)
};

struct LiveTramps
{
    Lock lock{u"LuaTramp live table"};
    std::unordered_map<const void*, LiveTramp> byAddress;
    std::unordered_map<unsigned, void*> watchedFids;  // domain -> its termination registration
};

LiveTramps& Live()
{
    static LiveTramps* live = [] {
        FidSystemScope system;
        return ZAMTA_NEW_LEAKY(LiveTramps);
    }();
    return *live;
}

class LiveHold
{
public:
    LiveHold() : live_(Live()) { live_.lock.hold(); }
    ~LiveHold() { live_.lock.release(); }
    LiveTramps* operator->() { return &live_; }
    LiveTramps* get() { return &live_; }

private:
    LiveTramps& live_;
};

}  // namespace

// Makes the trampolines of a domain inert when the domain ends: their state and engine are gone.
struct LuaTrampDomainWatch final : PixFidTerminationNotify
{
    void fidTerminated(unsigned fidId, void*) override
    {
        FidSystemScope system;
        LiveHold live;
        live->watchedFids.erase(fidId);
        for (auto& [address, entry] : live->byAddress)
            if (entry.state != nullptr && entry.tramp->fid_ == fidId) {
                entry.tramp->inert_.store(true, std::memory_order_relaxed);
                entry.state = nullptr;
            }
    }
};

namespace {

LuaTrampDomainWatch* DomainWatch()
{
    static LuaTrampDomainWatch* watch = [] {
        FidSystemScope system;
        return ZAMTA_NEW_LEAKY(LuaTrampDomainWatch);
    }();
    return watch;
}

}  // namespace

void* LuaTramp::operator new(size_t size, const AllocTag& tag)
{
    FidSystemScope system;
    return ::operator new(size, tag);
}

void LuaTramp::operator delete(void* data, const AllocTag& tag) noexcept { ::operator delete(data, tag); }

void LuaTramp::operator delete(void* data) noexcept { ::operator delete(data); }

LuaTramp::LuaTramp(lua_State* L, int table)
    : engine_(ScriptEngineOfState(L)), table_([&] {
          lua_pushvalue(L, table);
          return StackValue(L);
      }()),
      state_(L), fid_(DefaultFidManager_ != nullptr ? FidManagerFidIdFromAddress(L) : 0)
{
}

LuaTramp::~LuaTramp()
{
    LiveHold live;
    for (const void* address : keys_)
        if (address != nullptr) {
            auto it = live->byAddress.find(address);
            if (it != live->byAddress.end() && it->second.tramp == this) live->byAddress.erase(it);
        }
}

void LuaTramp::checkDerive(lua_State* L, const char* errorText)
{
    if (lua_type(L, 1) != LUA_TTABLE || !tolua_isnoobj(L, 2)) {
        // Fills the details of the message from the failed check.
        if (lua_type(L, 1) != LUA_TTABLE) tolua_istype(L, 1, TOLUA_TTABLE, 0);
        tolua_error(L, errorText);
    }
    if (ScriptEngineOfState(L) == nullptr) lua_error(L, "trampoline made in a script state without an engine");
}

void LuaTramp::attach(lua_State* L, int table, void* face, const char* faceType, void* object, const char* packageType)
{
    {
        FidSystemScope system;
        LiveHold live;
        keys_[0] = face;
        keys_[1] = object != face ? object : nullptr;
        live->byAddress[keys_[0]] = LiveTramp{this, L, true};
        if (keys_[1] != nullptr) live->byAddress[keys_[1]] = LiveTramp{this, L, false};
        // A domain's state may end without closing: its trampolines are told.
        if (fid_ > FidIdSystem && live->watchedFids.find(fid_) == live->watchedFids.end())
            live->watchedFids[fid_] = DefaultFidTerminationNotifier()->addFidNotify(fid_, DomainWatch());
    }
    if (table < 0) table = lua_gettop(L) + table + 1;
    lua_pushstring(L, faceType);
    tolua_pushusertype(L, face, tolua_tag(L, faceType));
    lua_settable(L, table);
    const std::string orig = std::string("Orig") + packageType;
    lua_pushstring(L, orig.c_str());
    tolua_pushusertype(L, object, tolua_tag(L, packageType));
    lua_settable(L, table);
}

void LuaTramp::deleteOnTop(lua_State* L, const char* errorText)
{
    const int top = lua_gettop(L);
    if (top < 1 || lua_type(L, top) != LUA_TUSERDATA) {
        tolua_istype(L, top < 1 ? 1 : top, TOLUA_TUSERDATA, 0);
        tolua_error(L, errorText);
    }
    const void* address = lua_touserdata(L, top);
    LuaTramp* tramp = nullptr;
    {
        LiveHold live;
        auto it = live->byAddress.find(address);
        // The user data of a trampoline is unique in its state for as long as the trampoline
        // lives (its table holds it); user data carried into another state is not its owner.
        if (it != live->byAddress.end() && it->second.state == L && !it->second.tramp->isInert()) {
            tramp = it->second.tramp;
            tramp->inert_.store(true, std::memory_order_relaxed);
        }
    }
    // Program code may still hold it: only its references into the state go.
    if (tramp != nullptr) {
        tramp->table_ = ScriptValue();
        for (KeptKey& kept : tramp->operations_) kept.key = ScriptValue();
    }
}

void LuaTramp::deleteAllOf(lua_State* L)
{
    std::vector<LuaTramp*> doomed;
    {
        FidSystemScope system;
        LiveHold live;
        for (const auto& [address, entry] : live->byAddress)
            if (entry.state == L && entry.face) doomed.push_back(entry.tramp);
        for (LuaTramp* tramp : doomed) tramp->forget(live.get());
    }
    for (LuaTramp* tramp : doomed) delete tramp;
}

void LuaTramp::forget(void* table)
{
    auto* live = static_cast<LiveTramps*>(table);
    for (const void*& address : keys_)
        if (address != nullptr) {
            live->byAddress.erase(address);
            address = nullptr;
        }
}

int LuaTramp::liveCount()
{
    LiveHold live;
    int n = 0;
    for (const auto& entry : live->byAddress) n += entry.second.face && !entry.second.tramp->isInert();
    return n;
}

int LuaTramp::inertCount()
{
    LiveHold live;
    int n = 0;
    for (const auto& entry : live->byAddress) n += entry.second.face && entry.second.tramp->isInert();
    return n;
}

ScriptValue LuaTramp::inertCall(const char* operation, bool* called)
{
    if (called != nullptr) *called = false;
    if (!inertCallLogged_) {
        inertCallLogged_ = true;
        ZLOG(sLog, 2, u"LuaTramp: %a called on trampoline %p after its script deleted it; nothing runs\n", operation,
             static_cast<const void*>(this));
    }
    return ScriptValue();
}

ScriptValue LuaTramp::forward(const char* operation, const ScriptValue* args, int count)
{
    return forward(operation, args, count, nullptr);
}

ScriptValue LuaTramp::forward(const char* operation, const ScriptValue* args, int count, bool* called)
{
    // Deleted by its script, or its domain has ended: neither table nor engine may be touched.
    if (isInert()) return inertCall(operation, called);
    const ScriptValue* a[13];
    const int n = count < 12 ? count : 12;
    for (int i = 0; i < n; ++i) a[i] = &args[i];
    bool found = true;
    const ScriptValue* key = keptKey(operation);
    ScriptValue result = key != nullptr ? engine_->callMethodArgs(table_, *key, a, n, &found)
                                        : engine_->callMethodArgs(table_, ScriptValue(operation), a, n, &found);
    if (!found) {
        // No function in the table: the global function of that name, without self.
        const ScriptValue& none = ScriptValue::invalid();
        for (int i = n; i < 13; ++i) a[i] = &none;
        if (called != nullptr) found = engine_->getGlobal(operation).isFunction();
        result = engine_->callGlobal(operation, *a[0], *a[1], *a[2], *a[3], *a[4], *a[5], *a[6], *a[7], *a[8], *a[9],
                                     *a[10], *a[11], *a[12]);
    }
    if (called != nullptr) *called = found;
    return result;
}

const ScriptValue* LuaTramp::keptKey(const char* operation)
{
    for (KeptKey& kept : operations_) {
        if (kept.operation == operation) return &kept.key;
        if (kept.operation != nullptr) continue;
        // Interned once, in the engine's fid as everything the engine's state holds; pushed again
        // by its reference.
        FidInnerScope scope(engine_);
        lua_pushstring(state_, operation);
        kept.key = ScriptValue::takeTop(state_);
        kept.operation = operation;
        return &kept.key;
    }
    return nullptr;
}

int LuaTramp::userTag(const char* typeName)
{
    for (const KeptTag& kept : tags_)
        if (kept.typeName == typeName) return kept.tag;
    const int tag = tolua_tag(state_, typeName);
    if (tag == 0) return 0;  // not registered yet: looked up again next time
    for (KeptTag& kept : tags_)
        if (kept.typeName == nullptr) {
            kept = KeptTag{typeName, tag};
            break;
        }
    return tag;
}

void LuaTramp::PrintText(Name& buffer, const ScriptValue& text)
{
    const WChar* s = text.isString() ? static_cast<const WChar*>(text) : nullptr;
    buffer.sprintf(u"%s", s != nullptr ? s : u"");
}
