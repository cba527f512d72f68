// Binding runtime. Type tables live in the shared registry; the clone table and the mate tables
// live in each state's private registry, so that nothing in the shared registry refers to a table
// made by a state that closes before the system state.
#include "Tolua/Tolua.h"

#include "Fid/Fid.h"
#include "Lua/LuaHost.h"
#include "ZamtaCore/Fatal.h"

#include <atomic>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <string>
#include <unordered_set>
#include <new>
#include <type_traits>

namespace {

// Shared size of the static text buffers below. snprintf cuts longer text to 511 characters plus
// the terminator, so a very long type name is shortened rather than written past the end.
constexpr int kTextSize = 512;
// Scripts can set .base themselves through tolua_class, so a chain may lead back to its own start.
// With this bound such a lookup gives up after 256 steps instead of looping for ever.
constexpr int kMaxChain = 256;  // bound on base-class chains walked at run time

// Scratch text for "const X" names. tolua_usertype and tolua_cclass both write it, so its content
// holds just until the next format: tolua_cclass reads its own const tag before it reuses the
// buffer for the base's name.
char sConstName[kTextSize];
char sClassName[kTextSize];
char sOperatorName[kTextSize];
char sErrorText[kTextSize];
char sArrayProvided[kTextSize];
char sArrayExpected[kTextSize];
char sArraySelf[kTextSize];

// --- registry helpers ---------------------------------------------------------------------

int Abs(lua_State* L, int index) { return index < 0 ? lua_gettop(L) + index + 1 : index; }

// Pushes field `key` of the shared registry.
void RegGet(lua_State* L, const char* key)
{
    lua_getregistry(L);
    lua_pushstring(L, key);
    lua_rawget(L, -2);
    // Drops the registry from under the fetched value, so the net effect is one pushed value, nil
    // when the key is absent. The raw get keeps tag methods out of registry access.
    lua_remove(L, -2);
}

// Sets field `key` of the shared registry to the value on top (popped).
void RegSet(lua_State* L, const char* key)
{
    lua_getregistry(L);
    lua_pushstring(L, key);
    // With the registry and the key pushed, the caller's value sits at -3. A copy is stored, and
    // the final pop of two removes the registry and the original value.
    lua_pushvalue(L, -3);
    lua_rawset(L, -3);
    lua_pop(L, 2);
}

// Pushes the state's private registry; false (nothing pushed) when the state has none.
bool PrivateRegistry(lua_State* L)
{
    // A failed lua_getref returns 0 and leaves the stack alone, but a reference to something other
    // than a table has pushed a value. The comma expression pops that value before yielding false,
    // so callers need no cleanup on failure.
    return lua_getref(L, lua_privateref(L)) != 0 && (lua_istable(L, -1) || (lua_pop(L, 1), false));
}

// Pushes field `key` of the private registry (nil when missing or there is no private registry).
void PrivGet(lua_State* L, const char* key)
{
    if (!PrivateRegistry(L)) {
        lua_pushnil(L);
        return;
    }
    lua_pushstring(L, key);
    lua_rawget(L, -2);
    lua_remove(L, -2);
}

// --- registry cache -------------------------------------------------------------------------
//
// Every bound call looks up type names and registry tables. The registry's owner keeps a cache of
// them in a block of user data stored in the registry itself under a number key, so that the cache
// lives exactly as long as the registry and no state keeps an entry about a registry that is gone.
// It holds the type tables made by `tolua_open` (they are never replaced while the registry lives),
// the keys of the private tables, and a small table of type name → tag, cleared whenever a name is
// registered. A state uses it only when it interns strings in the same table as the registry's
// owner, so that the cached keys are the strings its own lookups would find.

constexpr int kCacheKey = -0x70c1a;  // registry key of the cache (all other registry keys are texts)
// Marks a block as a finished RegistryCache. MakeCache writes it after the other fields are set,
// and RegistryCacheOf rejects a block without it.
constexpr unsigned kCacheMagic = 0x70c1ac4eu;
// Number of slots in the name cache. Two names that fall on one slot evict each other, which costs
// a registry lookup but cannot give a wrong tag, since tolua_tag compares the text.
constexpr int kNameSlots = 64;
// Counts the terminator, so a name of 55 characters still fits and one of 56 is looked up in the
// registry on each call.
constexpr int kSlotName = 56;  // longer names are not cached

// One remembered answer of tolua_tag. The tag and name mean something only while used is true;
// ClearNames resets that flag and leaves the rest in place.
struct NameSlot
{
    bool used;
    // May be 0, the answer for a name that was not registered when it was looked up. Registering a
    // name therefore has to clear the slots, or the stale 0 would hide the new tag.
    int tag;
    char name[kSlotName];
};

// Field names of the binding tables that every access reads.
enum FixedKey { kKeyGet, kKeySet, kKeyBase, kKeyArray, kKeyOperatorGet, kKeyOperatorSet, kFixedKeys };
// Indexed by FixedKey, so the texts must stay in the order of the enumerators. A swap would make
// the cached lookups and the text lookups both read the wrong field, for example setters in place
// of getters.
constexpr const char* kFixedKeyText[kFixedKeys] = {".get", ".set", ".base", ".array", "operator_get", "operator_set"};

// Holds bare pointers to tables that the registry itself keeps alive. That works because
// tolua_open stores those tables once; code that replaced one of them in the registry would leave
// the cache pointing at the old table.
struct RegistryCache
{
    unsigned magic;
    // The registry this cache was built for, compared with the registry found at lookup time, so a
    // block that describes another registry is refused.
    lua_Table* registry;
    // String table the cached keys were interned in. CacheOf compares it with the asking state's
    // table, because a raw key lookup finds a string by identity and not by its text.
    stringtable* strings;
    lua_Table* itype;
    lua_Table* itag;
    lua_Table* constMap;
    lua_Table* hierarchy;
    lua_Table* classes;
    // For the two private tables just the key strings are kept, not the tables: the mate and clone
    // tables differ from state to state, while the cache is shared by the states that borrow the
    // registry.
    lua_Key* mateKey;
    lua_Key* cloneKey;
    lua_Key* fixedKeys[kFixedKeys];
    NameSlot names[kNameSlots];
};
static_assert(std::is_trivially_destructible_v<RegistryCache>, "freed by the collector without a destructor");

// The cache of L's shared registry, whether or not L may use it.
RegistryCache* RegistryCacheOf(lua_State* L)
{
    // Reference 0 stands for the shared registry here. The lookup runs no script and pushes
    // nothing, so it can be used in the middle of other stack work.
    lua_Table* reg = lua_reftable(L, 0);
    if (reg == nullptr) return nullptr;
    size_t size = 0;
    auto* c = static_cast<RegistryCache*>(lua_rawuserdatai(reg, kCacheKey, &size));
    // The size is checked before a field is read, so a smaller block stored under the same key is
    // not read beyond its end.
    if (c == nullptr || size != sizeof(RegistryCache)) return nullptr;
    return c->magic == kCacheMagic && c->registry == reg ? c : nullptr;
}

// Bumped whenever a cache is made or collected: a thread's memo of the last cache it found is good
// only while the generation it was taken in lasts, so it never names a cache that is gone.
std::atomic<unsigned> sCacheGeneration{1};

// Per-thread shortcut past the registry lookup in CacheOf. An entry is good for one combination of
// registry, string table and generation; a change in one of them forces a fresh lookup.
struct CacheMemo
{
    lua_Table* registry;
    stringtable* strings;
    // May be nullptr: "this state has no usable cache" is remembered too, so states without one do
    // not repeat the search on each bound call.
    RegistryCache* cache;
    unsigned generation;
};
// The memo starts with generation 0 while the counter starts at 1, so a thread's first call does
// the full lookup.
constinit thread_local CacheMemo tCacheMemo __attribute__((tls_model("initial-exec"))){nullptr, nullptr, nullptr, 0};

// Collector callback of the cache block. It does not touch the block; raising the generation is
// enough to make each thread drop its memo at its next CacheOf.
int CacheGc(lua_State*)
{
    sCacheGeneration.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

// The cache when L may use it: L finds the cached keys first when it interns their texts.
RegistryCache* CacheOf(lua_State* L)
{
    lua_Table* reg = lua_reftable(L, 0);
    stringtable* strings = lua_sharedstrings(L);
    // Read before the search. If another thread raises the counter in between, the memo is stored
    // with the older number and is simply refreshed next time, instead of passing an outdated
    // pointer off as current.
    const unsigned generation = sCacheGeneration.load(std::memory_order_relaxed);
    CacheMemo& memo = tCacheMemo;
    if (memo.registry == reg && memo.strings == strings && memo.generation == generation && reg != nullptr)
        return memo.cache;
    RegistryCache* c = RegistryCacheOf(L);
    // A state that interns elsewhere is given nullptr. Callers then take their slower path, which
    // looks the fields up by text and reaches the same tables.
    if (c != nullptr && c->strings != strings) c = nullptr;
    memo = CacheMemo{reg, strings, c, generation};
    return c;
}

// Goes through RegistryCacheOf and not CacheOf, since a state that may not use the cache can still
// register a name, and the states that do use it would otherwise keep an outdated tag.
void ClearNames(lua_State* L)
{
    if (RegistryCache* c = RegistryCacheOf(L))
        for (NameSlot& slot : c->names) slot.used = false;
}

// Hashes the address of the name, not its characters, which is cheap for literals passed again and
// again. Address 0x1000 gives 0x200 ^ 0x8 = 520, and 520 % 64 = slot 8. Equal text at two
// addresses may take two slots, which is harmless.
unsigned SlotOf(const char* name)
{
    const auto p = reinterpret_cast<uintptr_t>(name);
    return static_cast<unsigned>((p >> 3) ^ (p >> 9)) % kNameSlots;
}

// Returns the table's bare pointer after popping it, so the result is valid only because the
// registry still refers to the table. MakeCache must therefore run after the tables have been
// stored.
lua_Table* RegTable(lua_State* L, const char* key)
{
    RegGet(L, key);
    lua_Table* t = lua_totable(L, -1);
    lua_pop(L, 1);
    return t;
}

// Made by `tolua_open` in the state that owns the registry and interns into its own string table.
void MakeCache(lua_State* L)
{
    lua_Table* reg = lua_reftable(L, 0);
    // Without a cache the binding still works, since lookups that take a cache also accept
    // nullptr. A borrowing state must not build one: the keys have to come from the owner's string
    // table.
    if (reg == nullptr || lua_tableowner(reg) != L || lua_issharedlocked(L)) return;
    // The block stays on the stack while it is being filled, which keeps it from being collected
    // during the string and registry work below.
    auto* c = static_cast<RegistryCache*>(lua_newuserdata(L, sizeof(RegistryCache)));
    std::memset(static_cast<void*>(c), 0, sizeof *c);
    c->registry = reg;
    c->strings = lua_sharedstrings(L);
    c->itype = RegTable(L, "tolua_tbl_itype");
    c->itag = RegTable(L, "tolua_tbl_itag");
    c->constMap = RegTable(L, "tolua_tbl_const");
    c->hierarchy = RegTable(L, "tolua_tbl_hierarchy");
    c->classes = RegTable(L, "tolua_tbl_class");
    c->mateKey = lua_fixedkey(L, "tolua_tbl_mate");
    c->cloneKey = lua_fixedkey(L, "tolua_tbl_clone");
    for (int k = 0; k < kFixedKeys; ++k) c->fixedKeys[k] = lua_fixedkey(L, kFixedKeyText[k]);
    c->magic = kCacheMagic;
    // Its collection (when the registry's state closes) ends every thread's memo of it.
    const int tag = lua_newtag(L);
    lua_pushcfunction(L, CacheGc);
    lua_settagmethod(L, tag, "gc");
    // The tag is made for this one block, so CacheGc runs for the cache and not for other user
    // data.
    lua_settag(L, tag);
    // Ends memos that recorded "no cache" for this registry; without this step a thread that had
    // asked earlier would go on taking the slow path.
    sCacheGeneration.fetch_add(1, std::memory_order_relaxed);
    lua_getregistry(L);
    lua_insert(L, -2);
    // From here on the registry keeps the block alive. The insert above put the registry beneath
    // the block, the order lua_rawseti needs.
    lua_rawseti(L, -2, kCacheKey);
    lua_pop(L, 1);
}

// Pushes the private registry's "tolua_tbl_mate" (`mate`) or "tolua_tbl_clone" table; nil when
// missing or when the state has no private registry. `c` is CacheOf(L).
void PrivTable(lua_State* L, RegistryCache* c, bool mate)
{
    if (c != nullptr) {
        // The private registry is fetched afresh from the calling state, and the key alone comes
        // from the cache, so a state sees its own mates and clones.
        lua_Table* priv = lua_reftable(L, lua_privateref(L));
        if (priv == nullptr) lua_pushnil(L);
        else lua_pushrawkey(L, priv, mate ? c->mateKey : c->cloneKey);
        return;
    }
    PrivGet(L, mate ? "tolua_tbl_mate" : "tolua_tbl_clone");
}

void PrivTable(lua_State* L, bool mate) { PrivTable(L, CacheOf(L), mate); }

// The type test keeps strings out, including those Lua would convert to numbers. Nil and other
// types read as 0, which the tag maps use for "no entry".
int IntOf(lua_State* L, int index) { return lua_type(L, index) == LUA_TNUMBER ? static_cast<int>(lua_tonumber(L, index)) : 0; }

// tag → int value of a registry table keyed by tag (0 when absent).
int TagMap(lua_State* L, const char* table, lua_Table* RegistryCache::*cached, int tag)
{
    // The member pointer chooses which cached table to read; it must name the same table as the
    // text argument, or the two paths would give different answers.
    if (RegistryCache* c = CacheOf(L)) {
        int found = 0;
        return static_cast<int>(lua_rawnumberi(c->*cached, tag, &found));
    }
    RegGet(L, table);
    int r = 0;
    if (lua_istable(L, -1)) {
        lua_rawgeti(L, -1, tag);
        r = IntOf(L, -1);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return r;
}

void TagMapSet(lua_State* L, const char* table, int tag, int value)
{
    RegGet(L, table);
    lua_pushnumber(L, value);
    lua_rawseti(L, -2, tag);
    lua_pop(L, 1);
}

// Pushes the class table of a tag (nil when none). `c` is CacheOf(L).
void ClassOfTag(lua_State* L, RegistryCache* c, int tag)
{
    if (c != nullptr) {
        lua_pushrawi(L, c->classes, tag);
        return;
    }
    RegGet(L, "tolua_tbl_class");
    // When the registry has no class table, the value that was read stays as the result. Callers
    // test it with lua_istable, so it counts as "no class".
    if (!lua_istable(L, -1)) return;
    lua_rawgeti(L, -1, tag);
    lua_remove(L, -2);
}

void ClassOfTag(lua_State* L, int tag) { ClassOfTag(L, CacheOf(L), tag); }

// Keeps both directions in step: tag to name for messages, and name to tag for lookups.
// Registering a name again points the name at the new tag, while the old tag still maps back to
// the name.
void RegisterName(lua_State* L, const char* name, int tag)
{
    RegGet(L, "tolua_tbl_itype");
    lua_pushstring(L, name);
    lua_rawseti(L, -2, tag);
    lua_pop(L, 1);
    RegGet(L, "tolua_tbl_itag");
    lua_pushstring(L, name);
    lua_pushnumber(L, tag);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    ClearNames(L);
}

// Gives nullptr for a tag without a name. The returned characters belong to Lua and stay valid
// while the itype table holds the string, so callers must not free them.
const char* TagName(lua_State* L, int tag)
{
    if (RegistryCache* c = CacheOf(L)) {
        return lua_rawstringi(c->itype, tag);  // kept alive by the table
    }
    RegGet(L, "tolua_tbl_itype");
    const char* name = nullptr;
    if (lua_istable(L, -1)) {
        lua_rawgeti(L, -1, tag);
        if (lua_type(L, -1) == LUA_TSTRING) name = lua_tostring(L, -1);  // kept alive by the table
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return name;
}

// Reads a tag that tolua_open saved under a registry key; 0 means it is absent or not a number.
int RegTag(lua_State* L, const char* key)
{
    RegGet(L, key);
    int r = IntOf(L, -1);
    lua_pop(L, 1);
    return r;
}

// Reads the globals table directly. An ordinary global read would run the getglobal tag method of
// a bound variable and return its value instead of the table stored there.
void GlobalGetRaw(lua_State* L, const char* name)
{
    lua_getglobals(L);
    lua_pushstring(L, name);
    lua_rawget(L, -2);
    lua_remove(L, -2);
}

// Sets the global `name` to the value on top (popped), bypassing tag methods.
void GlobalSetRaw(lua_State* L, const char* name)
{
    lua_getglobals(L);
    lua_pushstring(L, name);
    lua_pushvalue(L, -3);
    lua_rawset(L, -3);
    lua_pop(L, 2);
}

void RawSetField(lua_State* L, int table, const char* key)
{
    // Resolved before the key is pushed, because a negative index counts from the top. With the
    // value on top and the table beneath it, callers pass -2. The value is popped and the table
    // stays.
    table = Abs(L, table);
    lua_pushstring(L, key);
    lua_insert(L, -2);
    lua_rawset(L, table);
}

void RawGetField(lua_State* L, int table, const char* key)
{
    table = Abs(L, table);
    lua_pushstring(L, key);
    lua_rawget(L, table);
}

// Pushes table[name] for a fixed field name, through the cached key when `c` is L's cache.
void FixedField(lua_State* L, RegistryCache* c, int table, FixedKey name)
{
    if (c != nullptr)
        if (lua_Table* t = lua_totable(L, table)) {
            lua_pushrawkey(L, t, c->fixedKeys[name]);
            return;
        }
    RawGetField(L, table, kFixedKeyText[name]);
}

// Tags the table and leaves it on the stack. In Lua the tag belongs to the table and not to a
// reference, so tagging the copy marks the one below as well.
void NewTaggedTable(lua_State* L, int tag)
{
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_settag(L, tag);
    lua_pop(L, 1);
}

// --- type match -----------------------------------------------------------------------------

bool Matches(lua_State* L, int index, int tag)
{
    // Decides whether an argument fits an expected tag. The tests run from cheap to costly: the
    // same tag, the built-in types and their conversions, the const form, and finally the base
    // chain.
    const int vt = lua_tag(L, index);
    const int type = lua_type(L, index);
    if (vt == tag) return true;
    // Nil passes for object types as a null pointer, and for bool as false. Numbers, tables and
    // functions have no such reading, so nil is refused there.
    if (type == LUA_TNIL && tag != TOLUA_TNUMBER && tag != TOLUA_TTABLE && tag != TOLUA_TFUNCTION) return true;
    if (tag == TOLUA_TSTRING && (type == LUA_TSTRING || type == LUA_TNUMBER)) return true;
    // lua_isnumber also accepts a string that converts to a number, so "12" passes where a number
    // is expected.
    if (tag == TOLUA_TNUMBER && lua_isnumber(L, index)) return true;
    if (tag == TOLUA_TUSERDATA && type == LUA_TUSERDATA) return true;
    // Bool has no value type of its own here: true travels as a number and false as nil. The
    // comparison with TOLUA_TFUNCTION spares the name lookup when a built-in tag is expected.
    if (type == LUA_TNUMBER && tag > TOLUA_TFUNCTION && tag == tolua_tag(L, "bool")) return true;
    const int plain = TagMap(L, "tolua_tbl_const", &RegistryCache::constMap, tag);  // T's tag when `tag` is "const T"
    if (plain != 0 && vt == plain) return true;
    int t = TagMap(L, "tolua_tbl_hierarchy", &RegistryCache::hierarchy, vt);
    // Say A has tag 20 and const A 21, and B, derived from A, has 22 and const B 23. A B passed
    // for const A gives plain = 20 and parent 20: accepted. A const B passed for A climbs from 23
    // to 21 and then to 0: refused, so constness is not lost.
    for (int depth = 0; t != 0 && depth < kMaxChain; ++depth) {
        if (t == tag || (plain != 0 && t == plain)) return true;
        t = TagMap(L, "tolua_tbl_hierarchy", &RegistryCache::hierarchy, t);
    }
    return false;
}

// Leaves the details of a failed check in a global table, where tolua_error picks them up to build
// its message. The check and the raising of the error are separate calls, so a later failed check
// replaces the details of an earlier one.
void SetErrorData(lua_State* L, int narg, const char* provided, const char* expected)
{
    GlobalGetRaw(L, "_toluaI_errordata");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        GlobalSetRaw(L, "_toluaI_errordata");
    }
    lua_pushnumber(L, narg);
    RawSetField(L, -2, "tolua_err_narg");
    lua_pushstring(L, provided);
    RawSetField(L, -2, "tolua_err_provided");
    lua_pushstring(L, expected);
    RawSetField(L, -2, "tolua_err_expected");
    lua_pop(L, 1);
}

const char* NameOrUndefined(lua_State* L, int tag)
{
    const char* name = TagName(L, tag);
    return name ? name : "[undefined]";
}

// --- class lookup ----------------------------------------------------------------------------

// Pushes the value of `key` for `self` looked up along the class chain starting at `cls`. Working
// values may stay below it: the callers return it as their one result. `cache` is CacheOf(L).
void ClassLookup(lua_State* L, RegistryCache* cache, int self, int cls, int key)
{
    self = Abs(L, self);
    cls = Abs(L, cls);
    key = Abs(L, key);
    // Number keys go to operator_get and other keys to the .get table, but the class's own raw
    // field comes first in both cases. Own entries are tried at each level before the base, so a
    // derived class hides what it redefines.
    const bool numberKey = lua_type(L, key) == LUA_TNUMBER;
    int c = cls;
    for (int depth = 0; depth < kMaxChain && lua_istable(L, c); ++depth) {
        lua_pushvalue(L, key);
        lua_rawget(L, c);
        if (!lua_isnil(L, -1)) return;
        lua_pop(L, 1);
        if (numberKey) {
            FixedField(L, cache, c, kKeyOperatorGet);
            if (lua_isfunction(L, -1)) {
                // self is the original object and not the class where the function was found, so
                // an inherited accessor works on the right instance.
                lua_pushvalue(L, self);
                lua_pushvalue(L, key);
                lua_rawcall(L, 2, 1);
                return;
            }
            lua_pop(L, 1);
        }
        else {
            FixedField(L, cache, c, kKeyGet);
            if (lua_istable(L, -1)) {
                lua_pushvalue(L, key);
                lua_rawget(L, -2);
                if (lua_isfunction(L, -1)) {
                    lua_pushvalue(L, self);
                    // The getter receives the key as well as the object. ArrayAccessor depends on
                    // this, since one function serves many array fields and learns the field name
                    // from the key.
                    lua_pushvalue(L, key);
                    lua_rawcall(L, 2, 1);
                    return;
                }
                lua_pop(L, 1);
            }
            lua_pop(L, 1);
        }
        FixedField(L, cache, c, kKeyBase);
        // Drops the level just left, so a long chain does not grow the stack. The starting class
        // is spared because its slot belongs to the caller.
        if (c != cls) lua_remove(L, c);
        c = lua_gettop(L);
    }
    lua_pushnil(L);
}

// Pushes the first function found under the field that `pushField(c)` pushes from class table c,
// indexed by key (or the field itself when key is 0), along the class chain of `cls`; nil when
// none.
template <typename PushField>
void ChainFindWith(lua_State* L, RegistryCache* cache, int cls, int key, PushField pushField)
{
    // Differs from ClassLookup in that it returns the function without calling it and leaves
    // exactly one value, so the caller can push its own arguments above it.
    cls = Abs(L, cls);
    key = key ? Abs(L, key) : 0;
    // Walks on a copy, because the loop removes each level it leaves and the caller's class must
    // stay where it is.
    lua_pushvalue(L, cls);
    for (int depth = 0; depth < kMaxChain && lua_istable(L, -1); ++depth) {
        const int c = lua_gettop(L);
        pushField(c);
        if (key != 0 && lua_istable(L, -1)) {
            lua_pushvalue(L, key);
            lua_rawget(L, -2);
            lua_remove(L, -2);
        }
        // A field that exists but is not a function does not end the search; the walk goes on to
        // the base.
        if (lua_isfunction(L, -1)) {
            lua_remove(L, c);
            return;
        }
        lua_pop(L, 1);
        FixedField(L, cache, c, kKeyBase);
        lua_remove(L, c);
    }
    lua_pop(L, 1);
    lua_pushnil(L);
}

// `cache` is CacheOf(L).
void ChainFind(lua_State* L, RegistryCache* cache, int cls, FixedKey field, int key)
{
    ChainFindWith(L, cache, cls, key, [&](int c) { FixedField(L, cache, c, field); });
}

void ChainFind(lua_State* L, int cls, const char* field, int key)
{
    // For names built at run time, such as operator_add, which have no cached key. The cache still
    // serves the steps along .base.
    ChainFindWith(L, CacheOf(L), cls, key, [&](int c) { RawGetField(L, c, field); });
}

// Pushes the mate table of the object at `index` (nil when it has none); makes it when `make`.
void MateOf(lua_State* L, int index, bool make)
{
    index = Abs(L, index);
    if (!make) {
        // The read path creates nothing, so reading fields of an object without a mate table does
        // not leave an empty table behind.
        PrivTable(L, true);
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            lua_pushnil(L);
            return;
        }
        lua_pushvalue(L, index);
        lua_rawget(L, -2);
        lua_remove(L, -2);
        return;
    }
    if (!PrivateRegistry(L)) {
        lua_pushnil(L);
        return;
    }
    const int priv = lua_gettop(L);
    RawGetField(L, priv, "tolua_tbl_mate");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        if (!make) {
            lua_remove(L, priv);
            lua_pushnil(L);
            return;
        }
        // The first write in a state creates the table of mates. It is stored before use so that
        // later reads through PrivTable find the same one.
        lua_newtable(L);
        lua_pushvalue(L, -1);
        RawSetField(L, priv, "tolua_tbl_mate");
    }
    const int mates = lua_gettop(L);
    lua_pushvalue(L, index);
    lua_rawget(L, mates);
    // The new mate table is pushed first and stored through a copy, so it is still on the stack as
    // the result.
    if (lua_isnil(L, -1) && make) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, index);
        lua_pushvalue(L, -2);
        lua_rawset(L, mates);
    }
    // The higher slot goes first: removing priv first would shift the other down by one and make
    // its saved index wrong.
    lua_remove(L, mates);
    lua_remove(L, priv);
}

// --- tag methods -----------------------------------------------------------------------------

int GlobalGet(lua_State* L)  // (name, variable)
{
    // The second argument is the tagged table that tolua_globalvar stored as the global's value.
    // Its .get is called without arguments, as a global has no object.
    FixedField(L, CacheOf(L), 2, kKeyGet);
    lua_rawcall(L, 0, 1);
    return 1;
}

int GlobalSet(lua_State* L)  // (name, variable, value)
{
    FixedField(L, CacheOf(L), 2, kKeySet);
    // tolua_globalvar leaves .set out when no setter is given, and that absence is what marks the
    // variable as constant.
    if (!lua_isfunction(L, -1)) lua_error(L, "value of const variable cannot be changed");
    lua_pushvalue(L, 3);
    lua_rawcall(L, 1, 0);
    return 0;
}

// Runs for keys that have no raw entry in the module, so functions and constants are found without
// it. What is left are variables with a getter, and unknown names, which read as nil.
int ModuleIndex(lua_State* L)  // (module, key)
{
    FixedField(L, CacheOf(L), 1, kKeyGet);
    if (lua_istable(L, -1)) {
        lua_pushvalue(L, 2);
        lua_rawget(L, -2);
        if (lua_isfunction(L, -1)) {
            lua_rawcall(L, 0, 1);
            return 1;
        }
    }
    lua_pushnil(L);
    return 1;
}

int ModuleSettable(lua_State* L)  // (module, key, value)
{
    FixedField(L, CacheOf(L), 1, kKeySet);
    if (lua_istable(L, -1)) {
        lua_pushvalue(L, 2);
        lua_rawget(L, -2);
        if (lua_isfunction(L, -1)) {
            lua_pushvalue(L, 3);
            lua_rawcall(L, 1, 0);
            return 0;
        }
    }
    // Drops the failed setter lookup so that key and value are on top for the raw set. An ordinary
    // assignment would call this tag method again without end.
    lua_settop(L, 3);
    lua_rawset(L, 1);
    return 0;
}

// The class is passed both as the object and as the start of the chain, so static members and
// inherited ones are found by the same walk.
int ClassIndex(lua_State* L)  // (class, key)
{
    ClassLookup(L, CacheOf(L), 1, 1, 2);
    return 1;
}

int ClassSettable(lua_State* L)  // (class, key, value)
{
    // The setter found here is called with the class and the value. Without one, the field becomes
    // a plain entry of this class table, even where a base holds a field of the same name.
    ChainFind(L, CacheOf(L), 1, kKeySet, 2);
    if (lua_isfunction(L, -1)) {
        lua_pushvalue(L, 1);
        lua_pushvalue(L, 3);
        lua_rawcall(L, 2, 0);
        return 0;
    }
    lua_settop(L, 3);
    lua_rawset(L, 1);
    return 0;
}

int InstanceGettable(lua_State* L)  // (object, key)
{
    RegistryCache* const cache = CacheOf(L);
    // The object's own fields first: its mate table in the private registry's mate table.
    PrivTable(L, cache, true);
    // Fields a script stored on the object win over the class's members. A nil entry does not
    // count, so clearing such a field makes the class member visible again.
    if (lua_istable(L, -1)) {
        lua_pushvalue(L, 1);
        lua_rawget(L, -2);
        if (lua_istable(L, -1)) {
            lua_pushvalue(L, 2);
            lua_rawget(L, -2);
            if (!lua_isnil(L, -1)) return 1;
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    ClassOfTag(L, cache, lua_tag(L, 1));
    if (!lua_istable(L, -1)) {
        lua_pushnil(L);
        return 1;
    }
    // -1 is the class table just pushed; ClassLookup makes the index absolute before it pushes
    // anything itself.
    ClassLookup(L, cache, 1, -1, 2);
    return 1;
}

int InstanceSettable(lua_State* L)  // (object, key, value)
{
    RegistryCache* const cache = CacheOf(L);
    ClassOfTag(L, cache, lua_tag(L, 1));
    const int cls = lua_gettop(L);
    if (lua_istable(L, cls)) {
        // A number key is offered to operator_set first, which receives object, key and value.
        // Field setters get just object and value, because the field is already fixed by the
        // function chosen.
        if (lua_type(L, 2) == LUA_TNUMBER) {
            ChainFind(L, cache, cls, kKeyOperatorSet, 0);
            if (lua_isfunction(L, -1)) {
                lua_pushvalue(L, 1);
                lua_pushvalue(L, 2);
                lua_pushvalue(L, 3);
                lua_rawcall(L, 3, 0);
                return 0;
            }
            lua_pop(L, 1);
        }
        ChainFind(L, cache, cls, kKeySet, 2);
        if (lua_isfunction(L, -1)) {
            lua_pushvalue(L, 1);
            lua_pushvalue(L, 3);
            lua_rawcall(L, 2, 0);
            return 0;
        }
        lua_pop(L, 1);
    }
    // Neither an operator nor a setter took the value, so it becomes a field of this object in
    // this state. The mate table is made here if the object had none.
    MateOf(L, 1, true);
    if (!lua_istable(L, -1)) lua_error(L, "toluaI_privateregistry could not find private registry");
    lua_pushvalue(L, 2);
    lua_pushvalue(L, 3);
    lua_rawset(L, -3);
    return 0;
}

// Shared body of the arithmetic and comparison tag methods. It finds the operator function along
// the class chain and calls it with the operands in their original order.
int Operator(lua_State* L, const char* event, bool lessThan)
{
    std::snprintf(sOperatorName, sizeof sOperatorName, "operator_%s", event);
    ClassOfTag(L, lua_tag(L, 1));
    // The left operand may have no class, as in 2 * v. The class of the right operand then
    // supplies the operator, which must cope with a number as its first argument.
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        ClassOfTag(L, lua_tag(L, 2));
    }
    if (lua_istable(L, -1)) ChainFind(L, -1, sOperatorName, 0);
    else lua_pushnil(L);
    if (!lua_isfunction(L, -1)) {
        char text[kTextSize];
        // The precision limits keep both names within the 512-byte buffer: 100 and 300 characters
        // plus the fixed words. The type named is that of the first operand.
        std::snprintf(text, sizeof text, "no '%.100s' for type '%.300s'", sOperatorName, tolua_type(L, 1));
        lua_error(L, text);
    }
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 2);
    lua_rawcall(L, 2, 1);
    // Lua treats the number 0 as true, so a comparison that returned 0 has to be turned into nil
    // to count as false.
    if (lessThan && lua_type(L, -1) == LUA_TNUMBER && lua_tonumber(L, -1) == 0) {
        lua_pop(L, 1);
        lua_pushnil(L);
    }
    return 1;
}

int InstanceAdd(lua_State* L) { return Operator(L, "add", false); }
int InstanceSub(lua_State* L) { return Operator(L, "sub", false); }
int InstanceMul(lua_State* L) { return Operator(L, "mul", false); }
int InstanceDiv(lua_State* L) { return Operator(L, "div", false); }
int InstanceLt(lua_State* L) { return Operator(L, "lt", true); }

// Destructors of classes whose objects scripts own (tolua_adddestructor).
struct Destructor
{
    // Stored as a pointer and not copied, so the text must live as long as the process uses the
    // table; a literal meets this.
    const char* type;
    void (*destroy)(void*);
};
constexpr int kMaxDestructors = 256;
Destructor sDestructors[kMaxDestructors];
int sDestructorCount = 0;
std::mutex sDestructorLock;

void (*DestructorOf(const char* type))(void*)
{
    if (type == nullptr) return nullptr;
    // Objects of const X use the destructor of X. tolua_adddestructor stores names as given, so
    // they are expected without the prefix.
    if (std::strncmp(type, "const ", 6) == 0) type += 6;
    // The lock covers just the search. The function is returned and called by InstanceGc after the
    // lock is released, so a destructor may itself reach code that takes it.
    std::lock_guard<std::mutex> hold(sDestructorLock);
    for (int i = 0; i < sDestructorCount; ++i)
        if (std::strcmp(sDestructors[i].type, type) == 0) return sDestructors[i].destroy;
    return nullptr;
}

// Frees an object that the clone table marks as owned by scripts. User data that merely points at
// an object owned by the program has no entry there and is left alone.
int InstanceGc(lua_State* L)  // (object)
{
    const int tag = lua_tag(L, 1);
    void* object = lua_touserdata(L, 1);
    PrivTable(L, false);
    if (!lua_istable(L, -1) || object == nullptr) return 0;
    const int clones = lua_gettop(L);
    lua_pushuserdata(L, object);
    lua_rawget(L, clones);
    // The recorded tag must equal the tag of this user data. If an object was recorded with tag 20
    // and a cast made a second user data with tag 24, collecting the second does not free the
    // object.
    const bool owned = lua_type(L, -1) == LUA_TNUMBER && static_cast<int>(lua_tonumber(L, -1)) == tag;
    lua_pop(L, 1);
    if (!owned) return 0;
    // The entry goes before the object is destroyed. Otherwise other user data for the same
    // address could find it and free the object twice.
    lua_pushuserdata(L, object);
    lua_pushnil(L);
    lua_rawset(L, clones);
    ClassOfTag(L, tag);
    if (lua_istable(L, -1)) {
        // A bound release wins over a bound delete. Both must be C functions, so a script function
        // stored in the class under either name is not called by the collector. RawGetField looks
        // in this class alone, not in its bases.
        RawGetField(L, -1, "release");
        if (!lua_iscfunction(L, -1)) {
            lua_pop(L, 1);
            RawGetField(L, -1, "delete");
        }
        if (lua_iscfunction(L, -1)) {
            lua_pushvalue(L, 1);
            lua_rawcall(L, 1, 0);
            return 0;
        }
    }
    // Next choice is the destructor registered for the type's name. The plain operator delete that
    // follows runs no destructor and pairs with the memory tolua_copy allocates.
    if (void (*destroy)(void*) = DestructorOf(TagName(L, tag))) {
        destroy(object);
        return 0;
    }
    ::operator delete(object);
    return 0;
}

// For tables that tolua_instance tagged. The table's own fields are found by Lua without this
// call, so it handles what the instance itself lacks, through the class recorded under the tag.
int ScriptInstanceIndex(lua_State* L)  // (instance, key)
{
    RegistryCache* const cache = CacheOf(L);
    ClassOfTag(L, cache, lua_tag(L, 1));
    if (!lua_istable(L, -1)) {
        lua_pushnil(L);
        return 1;
    }
    ClassLookup(L, cache, 1, -1, 2);
    return 1;
}

// The global's value is the marker table that tolua_using stored. The ordinary gettable runs the
// module's tag methods, so a bound variable yields its current value and not a copy taken when the
// names were imported.
int IndirectGetGlobal(lua_State* L)  // (name, indirect)
{
    RawGetField(L, 2, ".module");
    lua_pushvalue(L, 1);
    lua_gettable(L, -2);
    return 1;
}

// Assigning to an imported name writes through to the module, so its setter runs and the marker
// stays in place as the global.
int IndirectSetGlobal(lua_State* L)  // (name, indirect, value)
{
    RawGetField(L, 2, ".module");
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 3);
    lua_settable(L, -3);
    return 0;
}

int ConstArrayError(lua_State* L) { lua_error(L, "value of const array cannot be changed"); }
int ConstFieldError(lua_State* L) { lua_error(L, "value of const field cannot be changed"); }

// The getter behind array fields. obj.field returns a small table whose tag carries the element
// getter and setter, and its .self field tells them which object to work on.
int ArrayAccessor(lua_State* L)  // (object, field name)
{
    if (lua_type(L, 2) != LUA_TSTRING) lua_error(L, "invalid 'field' in accessing array");
    // Reached when the accessor runs on something that carries no object pointer, for instance
    // when the field is read from the class table itself. The message names the field.
    if (lua_touserdata(L, 1) == nullptr) {
        std::snprintf(sArraySelf, sizeof sArraySelf, "invalid 'self' in accessing array '%s'", lua_tostring(L, 2));
        lua_error(L, sArraySelf);
    }
    lua_settop(L, 2);
    RegistryCache* const cache = CacheOf(L);
    ClassOfTag(L, lua_tag(L, 1));
    const int cls = lua_gettop(L);
    lua_pushvalue(L, cls);
    for (int depth = 0; depth < kMaxChain && lua_istable(L, -1); ++depth) {
        const int c = lua_gettop(L);
        FixedField(L, cache, c, kKeyArray);
        if (lua_istable(L, -1)) {
            lua_pushvalue(L, 2);
            lua_rawget(L, -2);
            if (lua_istable(L, -1)) {
                // A fresh accessor table per access: the class's own table is shared by every
                // state borrowing this one's registry and must not hold any state's objects.
                NewTaggedTable(L, lua_tag(L, -1));
                // Set raw because the accessor's tag has a settable method, which would take an
                // ordinary write for an assignment to an array element.
                lua_pushstring(L, ".self");
                lua_pushvalue(L, 1);
                lua_rawset(L, -3);
                return 1;
            }
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        FixedField(L, cache, c, kKeyBase);
        lua_remove(L, c);
    }
    lua_pushnil(L);
    return 1;
}

// Wrapper given to the saved `foreach': skips keys that are strings beginning with ".".
int ForeachFilter(lua_State* L)  // (key, value, upvalue function)
{
    // Returning no value reads as nil, which lets Lua's foreach go on. Names with a leading dot
    // are the binding's own fields, such as .get and .base.
    if (lua_type(L, 1) == LUA_TSTRING && lua_tostring(L, 1)[0] == '.') return 0;
    lua_pushvalue(L, 3);
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 2);
    // The callback's result is passed on, since Lua's foreach stops at the first result that is
    // not nil.
    lua_rawcall(L, 2, 1);
    return 1;
}

// --- the script module `tolua' ------------------------------------------------------------

void CheckLuaType(lua_State* L, int narg, int type, const char* expected, const char* fn)
{
    // Compares the plain Lua type, with no conversions and no type names, unlike tolua_istype. On
    // a mismatch it does not return: tolua_error raises the script error.
    if (lua_type(L, narg) == type) return;
    SetErrorData(L, narg, tolua_type(L, narg), expected);
    tolua_error(L, fn);
}

void CheckPresent(lua_State* L, int narg, const char* fn)
{
    if (lua_type(L, narg) != LUA_TNONE) return;
    SetErrorData(L, narg, "[no object]", "value");
    tolua_error(L, fn);
}

// Guards the position after the last parameter, so a call with too many arguments is an error.
// tolua_isnoobj has already filled in the details.
void CheckNoObj(lua_State* L, int narg, const char* fn)
{
    if (!tolua_isnoobj(L, narg)) tolua_error(L, fn);
}

int ModUsing(lua_State* L)
{
    CheckLuaType(L, 1, LUA_TTABLE, "table", "#ferror in function 'using'.");
    CheckNoObj(L, 2, "#ferror in function 'using'.");
    tolua_using(L, 1);
    return 0;
}

int ModType(lua_State* L)
{
    CheckPresent(L, 1, "#ferror in function 'type'.");
    CheckNoObj(L, 2, "#ferror in function 'type'.");
    // Pushes the registered name of the value's tag, for example "number" or a class name; a tag
    // without a name gives "[undefined]".
    lua_pushstring(L, tolua_type(L, 1));
    return 1;
}

int ModForeach(lua_State* L)
{
    // User data is let through as well, in which case tolua_foreach walks the fields a script
    // stored on the object.
    if (lua_type(L, 1) != LUA_TUSERDATA) CheckLuaType(L, 1, LUA_TTABLE, "table", "#ferror in function 'foreach'.");
    CheckLuaType(L, 2, LUA_TFUNCTION, "function", "#ferror in function 'foreach'.");
    CheckNoObj(L, 3, "#ferror in function 'foreach'.");
    tolua_foreach(L, 1, 2);
    return 0;
}

int ModClass(lua_State* L)
{
    CheckLuaType(L, 1, LUA_TTABLE, "table", "#ferror in function 'class'.");
    if (lua_type(L, 2) != LUA_TNONE && !lua_isnil(L, 2))
        CheckLuaType(L, 2, LUA_TTABLE, "table", "#ferror in function 'class'.");
    CheckNoObj(L, 3, "#ferror in function 'class'.");
    // Brings the stack to exactly two slots. A missing base becomes nil at index 2, so tolua_class
    // can read that index either way.
    lua_settop(L, 2);
    tolua_class(L, 1, 2);
    return 0;
}

int ModInstance(lua_State* L)
{
    CheckLuaType(L, 1, LUA_TTABLE, "table", "#ferror in function 'instance'.");
    CheckLuaType(L, 2, LUA_TTABLE, "table", "#ferror in function 'instance'.");
    CheckNoObj(L, 3, "#ferror in function 'instance'.");
    tolua_instance(L, 1, 2);
    return 0;
}

int ModBase(lua_State* L)
{
    CheckPresent(L, 1, "#ferror in function 'base'.");
    CheckNoObj(L, 2, "#ferror in function 'base'.");
    // A result of 0 means that nothing was pushed; nil fills in so that the function still returns
    // one value. ModCast follows the same rule.
    if (tolua_base(L, 1) == 0) lua_pushnil(L);
    return 1;
}

int ModCast(lua_State* L)
{
    CheckPresent(L, 1, "#ferror in function 'cast'.");
    CheckLuaType(L, 2, LUA_TSTRING, "string", "#ferror in function 'cast'.");
    CheckNoObj(L, 3, "#ferror in function 'cast'.");
    if (tolua_cast(L, 1, lua_tostring(L, 2)) == 0) lua_pushnil(L);
    return 1;
}

int ModTakeOwnership(lua_State* L)
{
    CheckPresent(L, 1, "#ferror in function 'takeownership'.");
    CheckNoObj(L, 2, "#ferror in function 'takeownership'.");
    tolua_takeownership(L, 1);
    return 0;
}

void SetTagMethod(lua_State* L, int tag, const char* event, lua_CFunction fn)
{
    lua_pushcfunction(L, fn);
    lua_settagmethod(L, tag, event);
}

// Makes a tag and files it twice: under its readable name, for checks and messages, and under a
// registry key, where RegTag finds it again.
int NewNamedTag(lua_State* L, const char* regKey, const char* name)
{
    const int tag = lua_newtag(L);
    RegisterName(L, name, tag);
    lua_pushnumber(L, tag);
    RegSet(L, regKey);
    return tag;
}

// --- script-made records --------------------------------------------------------------------
//
// A record that delete<Type> has freed keeps its user data in the script. That user data takes the
// tag of deleted records, so that a second delete, a field access or a method call is a script
// error instead of a use of freed memory; a new record at the same address gets new user data.

int DeletedRecordAccess(lua_State* L)
{
    lua_error(L, "invalid 'self': the record was deleted");
}

// The global delete<Type> function (its upvalue, last on the stack): runs it, then retags the
// record's user data.
int DeleteRecord(lua_State* L)
{
    // The closure's upvalue lies above the arguments, so the argument count is one less than the
    // stack height.
    const int n = lua_gettop(L) - 1;
    const bool record = n >= 1 && lua_type(L, 1) == LUA_TUSERDATA;
    const int deleted = RegTag(L, "tolua_tag_deletedrecord");
    // Checked before the wrapped function runs, so a second delete stops here and does not reach
    // the freed address.
    if (record && lua_tag(L, 1) == deleted) lua_error(L, "invalid 'self' in function 'delete': the record was deleted");
    // Moves the function below its arguments, as a call needs. With the record copied beneath it
    // the stack is record, function, arguments, and the call consumes everything but that first
    // copy.
    lua_insert(L, 1);
    if (record) {
        lua_pushvalue(L, 2);
        lua_insert(L, 1);
    }
    lua_rawcall(L, n, 0);
    // The kept copy is now on top, so this retags the record's own user data. Other variables that
    // hold the same user data see the change too.
    if (record && deleted != 0) lua_settag(L, deleted);
    lua_settop(L, 0);
    return 0;
}

}  // namespace

// --- registration -------------------------------------------------------------------------------

ZAMTA_EXPORT_C int tolua_open(lua_State* L)
{
    const int top = lua_gettop(L);
    RegGet(L, "TOLUA");
    const bool opened = !lua_isnil(L, -1);
    lua_pop(L, 1);
    // The marker lives in the shared registry, so a state that borrows a registry already set up
    // returns here and makes no second set of tags.
    if (opened) return 1;
    lua_pushnumber(L, 1);
    RegSet(L, "TOLUA");
    for (const char* table : {"tolua_tbl_itype", "tolua_tbl_itag", "tolua_tbl_const", "tolua_tbl_hierarchy",
                              "tolua_tbl_class", "tolua_tbl_clone", "tolua_tbl_mate", "tolua_tbl_arraytag"}) {
        lua_newtable(L);
        RegSet(L, table);
    }
    // Placed after the tables exist, because the cache takes their addresses, and before the
    // names, because the lookups that follow can then already use it.
    MakeCache(L);
    RegisterName(L, "nil", TOLUA_TNIL);
    RegisterName(L, "number", TOLUA_TNUMBER);
    RegisterName(L, "string", TOLUA_TSTRING);
    RegisterName(L, "userdata", TOLUA_TUSERDATA);
    RegisterName(L, "table", TOLUA_TTABLE);
    RegisterName(L, "function", TOLUA_TFUNCTION);
    // Bool gets a fresh tag since Lua has no such type here; Matches compares against it by name.
    RegisterName(L, "bool", lua_newtag(L));

    const int global = NewNamedTag(L, "tolua_tag_global", "generic variable");
    const int module = NewNamedTag(L, "tolua_tag_module", "generic module");
    const int cls = NewNamedTag(L, "tolua_tag_class", "generic class");
    const int indirect = NewNamedTag(L, "tolua_tag_indirect", "generic indirect");
    const int instance = NewNamedTag(L, "tolua_tag_instance", "generic instance");
    const int linstance = NewNamedTag(L, "tolua_tag_linstance", "generic lua instance");
    // This tag has no class and no entry in the hierarchy, so a deleted record also fails the type
    // check of a bound function that expects the original type.
    const int deleted = NewNamedTag(L, "tolua_tag_deletedrecord", "deleted record");

    // These tags are templates. tolua_cclass and tolua_class copy the class, instance and lua
    // instance methods to tags of their own, so a method set here later would not reach classes
    // that already exist.
    SetTagMethod(L, global, "getglobal", GlobalGet);
    SetTagMethod(L, global, "setglobal", GlobalSet);
    SetTagMethod(L, module, "index", ModuleIndex);
    SetTagMethod(L, module, "settable", ModuleSettable);
    // Class tables use index, which Lua calls for missing keys, while user data has no fields of
    // its own and uses gettable, called for each read.
    SetTagMethod(L, cls, "index", ClassIndex);
    SetTagMethod(L, cls, "settable", ClassSettable);
    SetTagMethod(L, instance, "gettable", InstanceGettable);
    SetTagMethod(L, instance, "settable", InstanceSettable);
    SetTagMethod(L, instance, "add", InstanceAdd);
    SetTagMethod(L, instance, "sub", InstanceSub);
    SetTagMethod(L, instance, "mul", InstanceMul);
    SetTagMethod(L, instance, "div", InstanceDiv);
    SetTagMethod(L, instance, "lt", InstanceLt);
    SetTagMethod(L, instance, "gc", InstanceGc);
    SetTagMethod(L, linstance, "index", ScriptInstanceIndex);
    SetTagMethod(L, indirect, "getglobal", IndirectGetGlobal);
    SetTagMethod(L, indirect, "setglobal", IndirectSetGlobal);
    SetTagMethod(L, deleted, "gettable", DeletedRecordAccess);
    SetTagMethod(L, deleted, "settable", DeletedRecordAccess);

    // Saved before scripts can replace the global, so tolua_foreach keeps working with the
    // original function.
    GlobalGetRaw(L, "foreach");
    RegSet(L, "tolua_orig_foreach");

    lua_newtable(L);
    const struct {
        const char* name;
        lua_CFunction fn;
    } functions[] = {{"using", ModUsing},   {"type", ModType},         {"foreach", ModForeach},
                     {"class", ModClass},   {"instance", ModInstance}, {"base", ModBase},
                     {"cast", ModCast},     {"takeownership", ModTakeOwnership}};
    for (const auto& f : functions) {
        lua_pushcfunction(L, f.fn);
        RawSetField(L, -2, f.name);
    }
    GlobalSetRaw(L, "tolua");
    lua_settop(L, top);
    return 1;
}

ZAMTA_EXPORT_C void tolua_usertype(lua_State* L, const char* type)
{
    // Makes a repeated registration harmless. A second pair of tags would separate new objects
    // from those already tagged and from the class recorded for the first pair.
    if (tolua_tag(L, type) != 0) return;
    std::snprintf(sConstName, sizeof sConstName, "const %s", type);
    const int tag = lua_newtag(L);
    const int ctag = lua_newtag(L);
    RegisterName(L, type, tag);
    RegisterName(L, sConstName, ctag);
    // Links const X to X in this direction only. That is why an X is accepted where const X is
    // expected, while the reverse fails.
    TagMapSet(L, "tolua_tbl_const", ctag, tag);
}

ZAMTA_EXPORT_C void tolua_module(lua_State* L, const char* name)
{
    GlobalGetRaw(L, name);
    const bool exists = lua_istable(L, -1);
    lua_pop(L, 1);
    // A table already stored under this name is kept, whether a script or an earlier call made it.
    // Otherwise the functions registered in it would be lost.
    if (exists) return;
    NewTaggedTable(L, RegTag(L, "tolua_tag_module"));
    lua_newtable(L);
    RawSetField(L, -2, ".get");
    lua_newtable(L);
    RawSetField(L, -2, ".set");
    GlobalSetRaw(L, name);
}

ZAMTA_EXPORT_C void tolua_cclass(lua_State* L, const char* name, const char* base)
{
    // Registers the const form as well, so both tags read below exist even when no one declared
    // the type before.
    if (tolua_tag(L, name) == 0) tolua_usertype(L, name);
    // A base that no package registered stays a name: the class gets no parent from it.
    const bool hasBase = base != nullptr && base[0] != '\0';
    const int tag = tolua_tag(L, name);
    std::snprintf(sConstName, sizeof sConstName, "const %s", name);
    const int ctag = tolua_tag(L, sConstName);

    lua_newtable(L);
    const int t = lua_gettop(L);
    lua_newtable(L);
    RawSetField(L, t, ".get");
    lua_newtable(L);
    RawSetField(L, t, ".set");
    lua_newtable(L);
    RawSetField(L, t, ".array");
    if (hasBase) {
        // Takes the base's class table as it is now, so a base has to be registered before the
        // classes derived from it. If the global is nil, no .base field is made and the chain ends
        // here.
        GlobalGetRaw(L, base);
        RawSetField(L, t, ".base");
    }
    const int classTag = RegTag(L, "tolua_tag_class");
    // A class table gets its own tag, named "class X", so messages can tell one class from
    // another. The hierarchy entry below still lets it pass where "generic class" is expected.
    const int own = lua_newtag(L);
    lua_copytagmethods(L, own, classTag);
    std::snprintf(sClassName, sizeof sClassName, "class %s", name);
    RegisterName(L, sClassName, own);
    TagMapSet(L, "tolua_tbl_hierarchy", own, classTag);
    lua_pushvalue(L, t);
    lua_settag(L, own);
    lua_pop(L, 1);

    RegGet(L, "tolua_tbl_class");
    // Both the plain and the const tag lead to the same class table, so members are found alike on
    // X and const X objects.
    lua_pushvalue(L, t);
    lua_rawseti(L, -2, tag);
    lua_pushvalue(L, t);
    lua_rawseti(L, -2, ctag);
    lua_pop(L, 1);
    const int instance = RegTag(L, "tolua_tag_instance");
    lua_copytagmethods(L, tag, instance);
    lua_copytagmethods(L, ctag, instance);
    if (hasBase && tolua_tag(L, base) != 0) {
        // Const tags climb through const tags: if B derives from A, B points to A and const B to
        // const A. Matches relies on the two chains staying separate.
        TagMapSet(L, "tolua_tbl_hierarchy", tag, tolua_tag(L, base));
        std::snprintf(sConstName, sizeof sConstName, "const %s", base);
        TagMapSet(L, "tolua_tbl_hierarchy", ctag, tolua_tag(L, sConstName));
    }
    // Stores the class table, which is still on the stack from the start of the function, as the
    // global that scripts use.
    GlobalSetRaw(L, name);
}

ZAMTA_EXPORT_C void tolua_function(lua_State* L, const char* parent, const char* name, lua_CFunction func)
{
    if (parent != nullptr) {
        GlobalGetRaw(L, parent);
        // If the parent is not a table the function is dropped without an error, so a module or
        // class must be registered before its members.
        if (lua_istable(L, -1)) {
            lua_pushcfunction(L, func);
            RawSetField(L, -2, name);
        }
        lua_pop(L, 1);
        return;
    }
    lua_pushcfunction(L, func);
    // For deletePoint the tail is Point; if that is a registered type, the function is wrapped by
    // DeleteRecord. A bare delete, or a tail that names no type, stays unwrapped. The type must
    // therefore be registered before its delete function.
    if (std::strncmp(name, "delete", 6) == 0 && name[6] != 0 && tolua_tag(L, name + 6) != 0)
        lua_pushcclosure(L, DeleteRecord, 1);  // a record's delete: its user data is retagged after
    GlobalSetRaw(L, name);
}

ZAMTA_EXPORT_C void tolua_constant(lua_State* L, const char* parent, const char* name, double value)
{
    if (parent != nullptr) {
        GlobalGetRaw(L, parent);
        if (lua_istable(L, -1)) {
            lua_pushnumber(L, value);
            RawSetField(L, -2, name);
        }
        lua_pop(L, 1);
        return;
    }
    lua_pushnumber(L, value);
    GlobalSetRaw(L, name);
}

ZAMTA_EXPORT_C void tolua_globalvar(lua_State* L, const char* name, lua_CFunction get, lua_CFunction set)
{
    // The tagged table itself becomes the global's value. Lua picks the getglobal and setglobal
    // methods by the tag of that value, and this is how reads and writes reach get and set.
    NewTaggedTable(L, RegTag(L, "tolua_tag_global"));
    lua_pushcfunction(L, get);
    RawSetField(L, -2, ".get");
    if (set != nullptr) {
        lua_pushcfunction(L, set);
        RawSetField(L, -2, ".set");
    }
    GlobalSetRaw(L, name);
}

ZAMTA_EXPORT_C void tolua_tablevar(lua_State* L, const char* table, const char* field, lua_CFunction get,
                                   lua_CFunction set)
{
    GlobalGetRaw(L, table);
    if (lua_istable(L, -1)) {
        // Class and module tables share the .get and .set layout, so this one function serves
        // both. A field without a setter simply has no entry in .set.
        RawGetField(L, -1, ".get");
        if (lua_istable(L, -1)) {
            lua_pushcfunction(L, get);
            RawSetField(L, -2, field);
        }
        lua_pop(L, 1);
        if (set != nullptr) {
            RawGetField(L, -1, ".set");
            if (lua_istable(L, -1)) {
                lua_pushcfunction(L, set);
                RawSetField(L, -2, field);
            }
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
}

namespace {
// Records a tag of array accessor tables (their "settable" is the array's setter, not a write).
void RecordArrayTag(lua_State* L, int tag)
{
    RegGet(L, "tolua_tbl_arraytag");
    if (lua_istable(L, -1)) {
        lua_pushnumber(L, tag);
        lua_pushnumber(L, 1);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
}
}  // namespace

// Tells an array accessor apart from other tagged tables, using the tags that tolua_globalarray
// and tolua_tablearray recorded. It leaves the stack as it found it.
ZAMTA_EXPORT_C int tolua_isarraytag(lua_State* L, int tag)
{
    RegGet(L, "tolua_tbl_arraytag");
    int found = 0;
    if (lua_istable(L, -1)) {
        lua_pushnumber(L, tag);
        lua_rawget(L, -2);
        found = lua_isnil(L, -1) ? 0 : 1;
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return found;
}

ZAMTA_EXPORT_C int tolua_globalvartag(lua_State* L) { return RegTag(L, "tolua_tag_global"); }

ZAMTA_EXPORT_C void tolua_globalarray(lua_State* L, const char* name, lua_CFunction get, lua_CFunction set)
{
    // Each array has a tag of its own, because its element getter and setter are attached to the
    // tag and not to the table.
    const int tag = lua_newtag(L);
    RecordArrayTag(L, tag);
    NewTaggedTable(L, tag);
    GlobalSetRaw(L, name);
    SetTagMethod(L, tag, "gettable", get);
    SetTagMethod(L, tag, "settable", set ? set : ConstArrayError);
}

ZAMTA_EXPORT_C void tolua_tablearray(lua_State* L, const char* table, const char* field, lua_CFunction get,
                                     lua_CFunction set)
{
    // The table kept in .array acts as a template that carries the tag. ArrayAccessor reads the
    // tag from it and hands scripts a new table with the object attached.
    const int tag = lua_newtag(L);
    RecordArrayTag(L, tag);
    GlobalGetRaw(L, table);
    if (lua_istable(L, -1)) {
        RawGetField(L, -1, ".array");
        if (lua_istable(L, -1)) {
            NewTaggedTable(L, tag);
            RawSetField(L, -2, field);
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    SetTagMethod(L, tag, "gettable", get);
    SetTagMethod(L, tag, "settable", set ? set : ConstFieldError);
    // Makes a read of the field run ArrayAccessor. No setter is registered for the field itself;
    // element writes go through the settable method set above.
    tolua_tablevar(L, table, field, ArrayAccessor, nullptr);
}

// --- types and checks ---------------------------------------------------------------------------

namespace {
// The uncached lookup by name; an unknown or null name gives 0.
int LookUpTag(lua_State* L, const char* type)
{
    RegGet(L, "tolua_tbl_itag");
    int tag = 0;
    if (lua_istable(L, -1) && type != nullptr) {
        lua_pushstring(L, type);
        lua_rawget(L, -2);
        tag = IntOf(L, -1);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return tag;
}
}  // namespace

ZAMTA_EXPORT_C int tolua_tag(lua_State* L, const char* type)
{
    // A null name skips the cache, since hashing and comparing need a real string.
    RegistryCache* c = type != nullptr ? CacheOf(L) : nullptr;
    if (c == nullptr) return LookUpTag(L, type);
    NameSlot& slot = c->names[SlotOf(type)];
    // The slot is chosen by address, so the text is compared as well: a buffer that is filled
    // again with another name keeps its address.
    if (slot.used && std::strcmp(slot.name, type) == 0) return slot.tag;
    const int tag = LookUpTag(L, type);
    const size_t length = std::strlen(type);
    // The length bound leaves room for the terminator, which is copied along. The flag goes up
    // last, and a tag of 0 is stored too, so repeated questions about an unknown name stay cheap.
    if (length < sizeof slot.name) {
        std::memcpy(slot.name, type, length + 1);
        slot.tag = tag;
        slot.used = true;
    }
    return tag;
}

ZAMTA_EXPORT_C const char* tolua_type(lua_State* L, int lo)
{
    // A slot past the last argument has no value and so no tag to name; it gets this fixed text,
    // which the argument errors also use.
    if (lua_type(L, lo) == LUA_TNONE) return "[no object]";
    return NameOrUndefined(L, lua_tag(L, lo));
}

// Returns 1 for a match. For a missing argument the answer is def itself, so a nonzero def marks
// the parameter as optional. On failure the details wait for tolua_error.
ZAMTA_EXPORT_C int tolua_istype(lua_State* L, int narg, int tag, int def)
{
    if (lua_type(L, narg) == LUA_TNONE) {
        // A missing required argument is reported as "[no object]"; an optional one is left alone.
        if (!def) SetErrorData(L, narg, "[no object]", NameOrUndefined(L, tag));
        return def;
    }
    if (Matches(L, narg, tag)) return 1;
    SetErrorData(L, narg, tolua_type(L, narg), NameOrUndefined(L, tag));
    return 0;
}

ZAMTA_EXPORT_C int tolua_isusertype(lua_State* L, int narg, const char* type)
{
    // Stricter than tolua_istype: nil and plain numbers are refused, and no error details are
    // recorded, so it can be used to probe a value without spoiling an earlier report.
    if (type == nullptr || lua_type(L, narg) != LUA_TUSERDATA) return 0;
    const int tag = tolua_tag(L, type);
    // An unregistered name gives tag 0 and fails the first test, as do the built-in types, so the
    // match is made against user types alone.
    return tag > TOLUA_TFUNCTION && Matches(L, narg, tag) ? 1 : 0;
}

ZAMTA_EXPORT_C int tolua_arrayistype(lua_State* L, int narg, int tag, int dim, int def)
{
    if (lua_type(L, narg) == LUA_TNONE) return def;
    narg = Abs(L, narg);
    if (!lua_istable(L, narg)) {
        std::snprintf(sArrayProvided, sizeof sArrayProvided, "%s", tolua_type(L, narg));
        std::snprintf(sArrayExpected, sizeof sArrayExpected, "array of %s (dimension=%d)", NameOrUndefined(L, tag), dim);
        SetErrorData(L, narg, sArrayProvided, sArrayExpected);
        return 0;
    }
    // Reads elements 1 to dim raw and stops at the first that does not fit. Elements beyond dim
    // are not looked at, and a dim of 0 accepts a table of whatever content.
    for (int i = 1; i <= dim; ++i) {
        lua_rawgeti(L, narg, i);
        const int e = lua_gettop(L);
        // With def set, a nil element passes too. This matters for numbers, tables and functions,
        // where Matches alone refuses nil.
        if (!(Matches(L, e, tag) || (def && lua_isnil(L, e)))) {
            // The text is built before the element is popped, since its type is still needed.
            std::snprintf(sArrayProvided, sizeof sArrayProvided, "array of %s", tolua_type(L, e));
            std::snprintf(sArrayExpected, sizeof sArrayExpected, "array of %s (dimension=%d)", NameOrUndefined(L, tag), dim);
            lua_pop(L, 1);
            SetErrorData(L, narg, sArrayProvided, sArrayExpected);
            return 0;
        }
        lua_pop(L, 1);
    }
    return 1;
}

ZAMTA_EXPORT_C int tolua_isvalue(lua_State* L, int narg, int def)
{
    if (lua_type(L, narg) != LUA_TNONE) return 1;
    if (!def) SetErrorData(L, narg, "[no object]", "value");
    return def;
}

ZAMTA_EXPORT_C int tolua_isnoobj(lua_State* L, int narg)
{
    if (lua_type(L, narg) == LUA_TNONE) return 1;
    // The roles are reversed here: the value that was found is reported as provided, and "[no
    // object]" as what was expected.
    SetErrorData(L, narg, tolua_type(L, narg), "[no object]");
    return 0;
}

// --- getters ------------------------------------------------------------------------------------

namespace {
bool NumberTruth(lua_State* L, int index)
{
    const int type = lua_type(L, index);
    // A number, or a string that reads as one, is true when it is not zero. Nil, tables and user
    // data are false, so "0" and nil give the same answer.
    if (type != LUA_TNUMBER && !(type == LUA_TSTRING && lua_isnumber(L, index))) return false;
    return lua_tonumber(L, index) != 0;
}

// Pushes element `index` of the table at `lo`.
void FieldGet(lua_State* L, int lo, int index)
{
    // The index is made absolute before the number is pushed. lua_gettable honours tag methods, so
    // an array accessor works here as well as a plain table.
    lo = Abs(L, lo);
    lua_pushnumber(L, index);
    lua_gettable(L, lo);
}

// Sets element `index` of the table at `lo` to the value on top (popped).
void FieldSet(lua_State* L, int lo, int index)
{
    lo = Abs(L, lo);
    lua_pushnumber(L, index);
    // Puts the key beneath the value, the order lua_settable takes.
    lua_insert(L, -2);
    lua_settable(L, lo);
}
}  // namespace

ZAMTA_EXPORT_C double tolua_getnumber(lua_State* L, int narg, double def)
{
    // The default replaces a missing argument, not a nil one: an explicit nil goes on to
    // lua_tonumber. The other argument getters draw the same line.
    return lua_type(L, narg) == LUA_TNONE ? def : lua_tonumber(L, narg);
}

ZAMTA_EXPORT_C const char* tolua_getstring(lua_State* L, int narg, const char* def)
{
    // The characters belong to Lua, so the caller must copy them if they are to outlive the value
    // on the stack.
    return lua_type(L, narg) == LUA_TNONE ? def : lua_tostring(L, narg);
}

ZAMTA_EXPORT_C void* tolua_getuserdata(lua_State* L, int narg, void* def)
{
    return lua_type(L, narg) == LUA_TNONE ? def : lua_touserdata(L, narg);
}

ZAMTA_EXPORT_C void* tolua_getusertype(lua_State* L, int narg, void* def)
{
    return lua_type(L, narg) == LUA_TNONE ? def : lua_touserdata(L, narg);
}

ZAMTA_EXPORT_C int tolua_getvalue(lua_State* L, int narg, int def)
{
    // Returns a stack position and not the value, for functions that work on Lua values directly.
    return lua_type(L, narg) == LUA_TNONE ? def : narg;
}

ZAMTA_EXPORT_C int tolua_getbool(lua_State* L, int narg, int def)
{
    return lua_type(L, narg) == LUA_TNONE ? def : NumberTruth(L, narg);
}

ZAMTA_EXPORT_C double tolua_getfieldnumber(lua_State* L, int lo, int index, double def)
{
    FieldGet(L, lo, index);
    // Here nil does mean the default, unlike in the argument getters, because a table has no other
    // way to show that an element is missing.
    const double r = lua_isnil(L, -1) ? def : lua_tonumber(L, -1);
    lua_pop(L, 1);
    return r;
}

ZAMTA_EXPORT_C const char* tolua_getfieldstring(lua_State* L, int lo, int index, const char* def)
{
    FieldGet(L, lo, index);
    const char* r = lua_isnil(L, -1) ? def : lua_tostring(L, -1);  // the table keeps it alive
    lua_pop(L, 1);
    return r;
}

ZAMTA_EXPORT_C void* tolua_getfielduserdata(lua_State* L, int lo, int index, void* def)
{
    FieldGet(L, lo, index);
    void* r = lua_isnil(L, -1) ? def : lua_touserdata(L, -1);
    lua_pop(L, 1);
    return r;
}

ZAMTA_EXPORT_C void* tolua_getfieldusertype(lua_State* L, int lo, int index, void* def)
{
    return tolua_getfielduserdata(L, lo, index, def);
}

ZAMTA_EXPORT_C int tolua_getfieldvalue(lua_State* L, int lo, int index, int def)
{
    FieldGet(L, lo, index);
    const bool nil = lua_isnil(L, -1);
    lua_pop(L, 1);
    return nil ? def : lo;
}

ZAMTA_EXPORT_C int tolua_getfieldbool(lua_State* L, int lo, int index, int /*def*/)
{
    FieldGet(L, lo, index);
    // The default is not consulted; a nil element reads as 0.
    const int r = NumberTruth(L, -1);
    lua_pop(L, 1);
    return r;
}

// --- pushers ------------------------------------------------------------------------------------

ZAMTA_EXPORT_C void tolua_pushnumber(lua_State* L, double value) { lua_pushnumber(L, value); }

ZAMTA_EXPORT_C void tolua_pushstring(lua_State* L, const char* value)
{
    // A null pointer becomes nil, so scripts can test the result directly. The user data pushers
    // below do the same.
    if (value == nullptr) lua_pushnil(L);
    else lua_pushstring(L, value);
}

ZAMTA_EXPORT_C void tolua_pushuserdata(lua_State* L, void* value)
{
    if (value == nullptr) lua_pushnil(L);
    else lua_pushusertag(L, value, 0);
}

ZAMTA_EXPORT_C void tolua_pushusertype(lua_State* L, void* value, int tag)
{
    if (value == nullptr) lua_pushnil(L);
    else lua_pushusertag(L, value, tag);
}

ZAMTA_EXPORT_C void tolua_pushvalue(lua_State* L, int lo) { lua_pushvalue(L, lo); }

ZAMTA_EXPORT_C void tolua_pushbool(lua_State* L, int value)
{
    // False has to be nil, because 0 counts as true in Lua. Other values are pushed as the number
    // given.
    if (value == 0) lua_pushnil(L);
    else lua_pushnumber(L, value);
}

ZAMTA_EXPORT_C void tolua_pushfieldnumber(lua_State* L, int lo, int index, double v)
{
    // Must come before the push. With three values on the stack, -1 means slot 3; once the value
    // is pushed, -1 would mean the value itself.
    lo = Abs(L, lo);
    tolua_pushnumber(L, v);
    FieldSet(L, lo, index);
}

ZAMTA_EXPORT_C void tolua_pushfieldstring(lua_State* L, int lo, int index, const char* v)
{
    lo = Abs(L, lo);
    tolua_pushstring(L, v);
    FieldSet(L, lo, index);
}

ZAMTA_EXPORT_C void tolua_pushfielduserdata(lua_State* L, int lo, int index, void* v)
{
    lo = Abs(L, lo);
    tolua_pushuserdata(L, v);
    FieldSet(L, lo, index);
}

ZAMTA_EXPORT_C void tolua_pushfieldusertype(lua_State* L, int lo, int index, void* v, int tag)
{
    lo = Abs(L, lo);
    tolua_pushusertype(L, v, tag);
    FieldSet(L, lo, index);
}

ZAMTA_EXPORT_C void tolua_pushfieldvalue(lua_State* L, int lo, int index, int v)
{
    // Only the table index needs fixing. v is read by the very next push, while a relative index
    // still points where the caller meant.
    lo = Abs(L, lo);
    lua_pushvalue(L, v);
    FieldSet(L, lo, index);
}

ZAMTA_EXPORT_C void tolua_pushfieldbool(lua_State* L, int lo, int index, int v)
{
    lo = Abs(L, lo);
    tolua_pushbool(L, v);
    FieldSet(L, lo, index);
}

// --- objects ------------------------------------------------------------------------------------

ZAMTA_EXPORT_C void tolua_cellcollector(lua_State* L, const char* type)
{
    const int tag = tolua_tag(L, type);
    // An unknown or built-in type is ignored, so the collector hook is not attached to the tag of
    // plain values.
    if (tag > TOLUA_TFUNCTION) SetTagMethod(L, tag, "gc", InstanceGc);
}

ZAMTA_EXPORT_C void tolua_adddestructor(const char* type, void (*destroy)(void*))
{
    std::lock_guard<std::mutex> hold(sDestructorLock);
    // The first registration of a type wins and later ones are ignored, so calling this again for
    // the same type is harmless. The lookup compares text, not addresses.
    for (int i = 0; i < sDestructorCount; ++i)
        if (std::strcmp(sDestructors[i].type, type) == 0) return;
    // A dropped destructor would free objects without running it.
    if (sDestructorCount == kMaxDestructors) ZAMTA_FATAL("tolua: too many destructors");
    sDestructors[sDestructorCount++] = Destructor{type, destroy};
}

// Records that scripts own value: the clone table maps its address to tag, and InstanceGc later
// frees it. Recording the same address again replaces the tag. The clone table must already exist;
// unlike the mate table it is not made on demand.
ZAMTA_EXPORT_C void* tolua_doclone(lua_State* L, void* value, int tag)
{
    if (RegistryCache* c = CacheOf(L)) {
        lua_Table* priv = lua_reftable(L, lua_privateref(L));
        if (priv == nullptr) lua_error(L, "toluaI_privateregistry could not find private registry");
        // Fills the slot that the other branch uses for the private registry, so one pop of two
        // balances the stack for both.
        lua_pushnil(L);  // in place of the private registry
        lua_pushrawkey(L, priv, c->cloneKey);
    }
    else {
        if (!PrivateRegistry(L)) lua_error(L, "toluaI_privateregistry could not find private registry");
        RawGetField(L, -1, "tolua_tbl_clone");
    }
    if (!lua_istable(L, -1)) lua_error(L, "toluaI_getprivateregistry failed");
    // The address is pushed without the object's type tag, the same way as in InstanceGc and
    // tolua_undoclone. All three must build the key alike or the entry would not be found.
    lua_pushuserdata(L, value);
    lua_pushnumber(L, tag);
    lua_rawset(L, -3);
    lua_pop(L, 2);
    return value;
}

// Gives ownership back to the program: with the entry gone, collecting the user data no longer
// frees the object. A value that was not recorded, or a missing table, changes nothing.
ZAMTA_EXPORT_C void tolua_undoclone(lua_State* L, void* value)
{
    const int top = lua_gettop(L);
    PrivTable(L, false);
    if (lua_istable(L, -1)) {
        lua_pushuserdata(L, value);
        lua_pushnil(L);
        lua_rawset(L, -3);
    }
    lua_settop(L, top);
}

ZAMTA_EXPORT_C void* tolua_copy(lua_State* L, void* value, unsigned int size)
{
    // A plain block from operator new, matching the operator delete that InstanceGc falls back to.
    // The content is copied byte by byte and no copy constructor runs.
    void* block = ::operator new(size, std::nothrow);
    if (block == nullptr) lua_error(L, "insuficient memory");
    std::memcpy(block, value, size);
    return block;
}

ZAMTA_EXPORT_C void tolua_takeownership(lua_State* L, int lo)
{
    const int tag = lua_tag(L, lo);
    // The tag must be a named one, since InstanceGc uses the tag to find the class or destructor
    // that frees the object.
    if (lua_type(L, lo) != LUA_TUSERDATA || tag == 0 || TagName(L, tag) == nullptr)
        lua_error(L, "cannot take ownership of specified obejct.");
    void* object = lua_touserdata(L, lo);
    // A threshold of zero asks Lua for a collection now. The object at lo is still on the stack,
    // so it survives this pass and is recorded afterwards.
    lua_setgcthreshold(L, 0);
    tolua_doclone(L, object, tag);
}

ZAMTA_EXPORT_C int tolua_cast(lua_State* L, int lo, const char* type)
{
    if (lua_type(L, lo) != LUA_TUSERDATA) return 0;
    // Pushes user data for the same address under the requested tag; the original value keeps its
    // own. Unlike tolua_castpointer it does not adjust the address. The result -1 is the index of
    // the new value, and 0 means nothing was pushed.
    tolua_pushusertype(L, lua_touserdata(L, lo), tolua_tag(L, type));
    return -1;
}

ZAMTA_EXPORT_C int tolua_base(lua_State* L, int lo)
{
    const int type = lua_type(L, lo);
    if (type == LUA_TUSERDATA) {
        // For an object the answer is the class table of its own tag; for a table it is the .base
        // field, which may be nil. Nonzero results are stack indexes of the pushed value.
        ClassOfTag(L, lua_tag(L, lo));
        if (lua_istable(L, -1)) return lua_gettop(L);
        lua_pop(L, 1);
        return 0;
    }
    if (type == LUA_TTABLE) {
        RawGetField(L, lo, ".base");
        return -1;
    }
    return 0;
}

// Turns a script's table into a class. The table gets the general class tag, and a new tag is made
// for its instances, recorded in the class table so that ScriptInstanceIndex can find the way
// back.
ZAMTA_EXPORT_C void tolua_class(lua_State* L, int lo, int lb)
{
    lo = Abs(L, lo);
    lb = Abs(L, lb);
    lua_pushvalue(L, lo);
    lua_settag(L, RegTag(L, "tolua_tag_class"));
    lua_pop(L, 1);
    const int itag = lua_newtag(L);
    lua_copytagmethods(L, itag, RegTag(L, "tolua_tag_linstance"));
    RegGet(L, "tolua_tbl_class");
    lua_pushvalue(L, lo);
    lua_rawseti(L, -2, itag);
    lua_pop(L, 1);
    // Written raw, since the table now carries the class tag and an ordinary write would run
    // ClassSettable. A nil base leaves the class without a parent.
    lua_pushvalue(L, lb);
    RawSetField(L, lo, ".base");
    lua_pushnumber(L, itag);
    RawSetField(L, lo, ".itag");
}

ZAMTA_EXPORT_C void tolua_instance(lua_State* L, int instance, int classobj)
{
    // Read raw on purpose of meaning: an ordinary read would climb to the base class and return
    // the base's .itag, and the instance would then skip the members of its own class.
    RawGetField(L, classobj, ".itag");
    if (lua_type(L, -1) != LUA_TNUMBER) lua_error(L, "unregistered 'classobj' in function 'tolua_instance'.");
    const int itag = static_cast<int>(lua_tonumber(L, -1));
    lua_pop(L, 1);
    lua_pushvalue(L, instance);
    // From here on a missing field of the instance is looked up in the class. Calling this again
    // with another class moves the instance over to it.
    lua_settag(L, itag);
    lua_pop(L, 1);
}

ZAMTA_EXPORT_C void tolua_foreach(lua_State* L, int lo, int f)
{
    lo = Abs(L, lo);
    f = Abs(L, f);
    const int top = lua_gettop(L);
    if (lua_type(L, lo) == LUA_TUSERDATA) {
        // An object's own fields live in its mate table, so that is what gets walked. Without one
        // there is nothing to visit and the function returns quietly.
        MateOf(L, lo, false);
        if (!lua_istable(L, -1)) {
            lua_settop(L, top);
            return;
        }
    }
    else lua_pushvalue(L, lo);
    const int table = lua_gettop(L);
    RegGet(L, "tolua_orig_foreach");
    // Calls the saved foreach with the table and a filter that holds the callback as its upvalue,
    // which is why ForeachFilter finds it at index 3.
    lua_pushvalue(L, table);
    lua_pushvalue(L, f);
    lua_pushcclosure(L, ForeachFilter, 1);
    lua_rawcall(L, 2, 0);
    lua_settop(L, top);
}

ZAMTA_EXPORT_C void tolua_using(lua_State* L, int module)
{
    module = Abs(L, module);
    const int top = lua_gettop(L);
    NewTaggedTable(L, RegTag(L, "tolua_tag_indirect"));
    const int indirect = lua_gettop(L);
    lua_pushvalue(L, module);
    RawSetField(L, indirect, ".module");
    RawGetField(L, module, ".get");
    const int get = lua_gettop(L);
    // Two passes: the module table holds functions and constants, while variables appear just as
    // names in its .get table.
    for (int source : {module, get}) {
        if (!lua_istable(L, source)) continue;
        lua_pushnil(L);
        while (lua_next(L, source) != 0) {
            lua_pop(L, 1);  // the value
            // The type test comes first, because lua_tostring would change a number key in place
            // and confuse lua_next. Dotted names are internal and stay out of the globals.
            if (lua_type(L, -1) == LUA_TSTRING && lua_tostring(L, -1)[0] != '.') {
                lua_getglobals(L);
                lua_pushvalue(L, -2);
                lua_pushvalue(L, indirect);
                // The same marker table is stored for each name, since the tag method is told
                // which global was used. A global that already has the name is replaced.
                lua_rawset(L, -3);
                lua_pop(L, 1);
            }
        }
    }
    lua_settop(L, top);
}

// --- errors -------------------------------------------------------------------------------------

namespace {
// Adjusts an object pointer from one class to another, as needed when a base does not start at the
// object's own address. Names are kept as pointers, so the strings must outlive the table.
struct Conversion
{
    const char* from;
    const char* to;
    void* (*convert)(void*);
};
constexpr int kMaxConversions = 256;
Conversion sConversions[kMaxConversions];
int sConversionCount = 0;
std::mutex sConversionLock;
}  // namespace

namespace {
// Longest tag in bytes, without the terminator.
constexpr size_t kFileTagBytes = 255;
// Upper bound on the pool. Its strings are not released, so endless new names must not be able to
// fill memory.
constexpr size_t kFileTags = 4096;
std::mutex sFileTagLock;
}  // namespace

// Returns a lasting pointer for a piece of text, so callers may keep it after their own string is
// gone. Equal texts give the same pointer.
ZAMTA_EXPORT_C const char* tolua_filetag(const char* text)
{
    if (text == nullptr) return nullptr;
    size_t n = std::strlen(text);
    if (n > kFileTagBytes) {
        // UTF-8 continuation bytes have the form 10xxxxxx. If a three-byte character starts at
        // offset 254, text[255] is a continuation byte, so the cut moves back to 254 and drops the
        // whole character.
        n = kFileTagBytes;
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;  // whole characters only
    }
    const std::string tag(text, n);
    std::lock_guard<std::mutex> hold(sFileTagLock);
    // Made in the system domain: the pool outlives every user domain.
    static std::unordered_set<std::string>* pool = [] {
        FidSystemScope system;
        return new std::unordered_set<std::string>;
    }();
    auto it = pool->find(tag);
    if (it != pool->end()) return it->c_str();
    // A full pool still finds the tags it already holds; new ones share this fixed text.
    if (pool->size() >= kFileTags) return "<script>";
    FidSystemScope system;
    // Elements of an unordered_set keep their address when it grows, and nothing is erased here,
    // so earlier results stay valid. The scope above covers the memory of the new node and its
    // string.
    return pool->insert(tag).first->c_str();
}

namespace {
// The byte spans of a state, a block of user data in its private registry (freed with the state).
constexpr int kSpans = 32;
constexpr unsigned kSpanMagic = 0x5ba45u;
// A number key: every bound byte call looks the spans up, and a text key would be interned each time.
constexpr int kSpanKey = -0x5ba45;

// Ring of the latest 32 spans. After 33 records count stays at 32 and next is 1: the first span
// has been overwritten and the second is the next to go.
struct ByteSpans
{
    unsigned magic;
    int count;  // live spans, at most kSpans
    int next;   // slot of the next span (the oldest once all are live)
    struct
    {
        uintptr_t begin;
        // One past the last byte, so the length of a span is end minus begin.
        uintptr_t end;
    } spans[kSpans];
};
static_assert(std::is_trivially_destructible_v<ByteSpans>, "freed by the collector without a destructor");

// Live spans recorded by the states of this thread, summed: while 0, dropping has nothing to do.
constinit thread_local int tLiveSpans __attribute__((tls_model("initial-exec"))) = 0;

ByteSpans* SpansOf(lua_State* L, bool make)
{
    if (!PrivateRegistry(L)) return nullptr;
    lua_rawgeti(L, -1, kSpanKey);
    auto* spans = static_cast<ByteSpans*>(lua_touserdata(L, -1));
    // Accepts the block only with tag 0 and the right mark; the tag is tested first, so the mark
    // is not read from user data of another kind.
    if (spans != nullptr && (lua_tag(L, -1) != 0 || spans->magic != kSpanMagic)) spans = nullptr;
    lua_pop(L, 1);
    if (spans == nullptr && make) {
        spans = static_cast<ByteSpans*>(lua_newuserdata(L, sizeof(ByteSpans)));
        // Zeroed memory is an empty ring: no live spans, and the first one goes to slot 0.
        std::memset(static_cast<void*>(spans), 0, sizeof *spans);
        spans->magic = kSpanMagic;
        lua_rawseti(L, -2, kSpanKey);
    }
    lua_pop(L, 1);
    return spans;
}
}  // namespace

ZAMTA_EXPORT_C void tolua_recordbytes(lua_State* L, const void* data, long long length)
{
    if (data == nullptr || length <= 0) return;
    const auto begin = reinterpret_cast<uintptr_t>(data);
    // Refuses a span whose end would wrap past the top of the address space, which would make end
    // smaller than begin and break the range test.
    if (static_cast<unsigned long long>(length) > UINTPTR_MAX - begin) return;
    ByteSpans* spans = SpansOf(L, true);
    if (spans == nullptr) return;
    spans->spans[spans->next].begin = begin;
    spans->spans[spans->next].end = begin + static_cast<uintptr_t>(length);
    spans->next = (spans->next + 1) % kSpans;
    // Once the ring is full a new span replaces an old one, so neither counter moves.
    if (spans->count < kSpans) {
        ++spans->count;
        ++tLiveSpans;
    }
}

ZAMTA_EXPORT_C int tolua_isbytes(lua_State* L, int narg, long long length)
{
    const void* data = lua_touserdata(L, narg);
    // Nil together with length 0 stands for an empty buffer and passes without a recorded span.
    if (data == nullptr && length == 0 && lua_isnil(L, narg)) return 1;
    if (data != nullptr && length >= 0 && tLiveSpans > 0) {
        if (ByteSpans* spans = SpansOf(L, false)) {
            const auto begin = reinterpret_cast<uintptr_t>(data);
            for (int i = 0; i < spans->count; ++i) {
                // The length is compared with the space left, which avoids an overflow in begin +
                // length. For a span 1000 to 1100, start 1040 with length 60 passes and 61 fails;
                // start 1100 passes with length 0.
                const auto& s = spans->spans[i];
                if (begin >= s.begin && begin <= s.end && static_cast<unsigned long long>(length) <= s.end - begin) return 1;
            }
        }
    }
    SetErrorData(L, narg, lua_type(L, narg) == LUA_TNONE ? "[no object]" : tolua_type(L, narg), "bytes");
    return 0;
}

// Forgets the spans recorded for this state, so pointers into those bytes no longer pass
// tolua_isbytes. The slots are not cleared, since count decides which are read.
ZAMTA_EXPORT_C void tolua_dropbytes(lua_State* L)
{
    if (tLiveSpans == 0) return;
    if (ByteSpans* spans = SpansOf(L, false)) {
        tLiveSpans -= spans->count;
        // The counter belongs to the thread and the spans to the state, so the subtraction is held
        // at zero. A negative count would make both zero tests give the wrong answer.
        if (tLiveSpans < 0) tLiveSpans = 0;
        spans->count = 0;
        spans->next = 0;
    }
}

ZAMTA_EXPORT_C void tolua_addconversion(const char* from, const char* to, void* (*convert)(void*))
{
    std::lock_guard<std::mutex> hold(sConversionLock);
    // The first function for a pair of types stays; a repeated registration is ignored.
    for (int i = 0; i < sConversionCount; ++i)
        if (std::strcmp(sConversions[i].from, from) == 0 && std::strcmp(sConversions[i].to, to) == 0) return;
    // A dropped conversion would hand scripts wrong object addresses.
    if (sConversionCount == kMaxConversions) ZAMTA_FATAL("tolua: too many pointer conversions");
    sConversions[sConversionCount++] = Conversion{from, to, convert};
}

// Returns the object's address as a pointer to the type named by to. The source type comes from
// the tag of the user data, so it is the type the object was pushed with.
ZAMTA_EXPORT_C void* tolua_castpointer(lua_State* L, int narg, const char* to)
{
    void* p = lua_touserdata(L, narg);
    if (p == nullptr) return nullptr;
    const char* from = TagName(L, lua_tag(L, narg));
    if (from == nullptr) return p;
    // A const object uses the conversion of the plain type, so pairs are registered without the
    // prefix.
    if (std::strncmp(from, "const ", 6) == 0) from += 6;
    std::lock_guard<std::mutex> hold(sConversionLock);
    for (int i = 0; i < sConversionCount; ++i)
        if (std::strcmp(sConversions[i].from, from) == 0 && std::strcmp(sConversions[i].to, to) == 0)
            return sConversions[i].convert(p);
    // No registered pair means the address is used unchanged, which fits a type that needs no
    // adjustment.
    return p;
}

// Raises a script error and does not return. A message that begins with #f or #v is completed with
// the details of the last failed check; other text is passed on as it is.
ZAMTA_EXPORT_C void tolua_error(lua_State* L, const char* msg)
{
    if (msg != nullptr && msg[0] == '#' && (msg[1] == 'f' || msg[1] == 'v')) {
        GlobalGetRaw(L, "_toluaI_errordata");
        // Defaults for the case that no check has left its details, so the message can still be
        // formatted.
        int narg = 0;
        const char* provided = "";
        const char* expected = "";
        if (lua_istable(L, -1)) {
            RawGetField(L, -1, "tolua_err_narg");
            narg = IntOf(L, -1);
            lua_pop(L, 1);
            RawGetField(L, -1, "tolua_err_provided");
            // The pointer outlives the pop because the error table still holds the string; it is
            // used before that table can change.
            if (lua_isstring(L, -1)) provided = lua_tostring(L, -1);
            lua_pop(L, 1);
            RawGetField(L, -1, "tolua_err_expected");
            if (lua_isstring(L, -1)) expected = lua_tostring(L, -1);
            lua_pop(L, 1);
        }
        // "#ferror in function 'using'." with argument 1 a number becomes "error in function
        // 'using'.", then "argument #1 is 'number'; 'table' expected." on the next line. The #v
        // form leaves out the argument number.
        if (msg[1] == 'f')
            std::snprintf(sErrorText, sizeof sErrorText, "%s\n     argument #%d is '%s'; '%s' expected.\n", msg + 2, narg,
                          provided, expected);
        else std::snprintf(sErrorText, sizeof sErrorText, "%s\n     value is '%s'; '%s' expected.\n", msg + 2, provided, expected);
        lua_error(L, sErrorText);
    }
    lua_error(L, msg);
}
