// Tag methods: the per-tag method table with its 21 events, and the lock of a shared table.
#include "Lua/LuaObject.h"

#include <cstring>

// Keeps one row of event handlers per tag and lets the host add tags, copy rows, and read or
// replace single handlers. The API calls turn an event name into an index, check the tag against
// last_tag, then consult the table of allowed events before they touch a slot. luaT_init has to
// run first, because the other functions rely on the TMtable and last_tag it sets. An event's
// index is its position in this name list, so the order has to match the TM_ constants and the
// columns below.
const char* const luaT_eventname[] = {
    "gettable", "settable", "index", "getglobal", "setglobal", "add", "sub", "mul", "div", "pow", "unm",
    "lt", "concat", "gc", "function", "binand", "binor", "binxor", "binnot", "shl", "shr",
    "le", "gt", "ge", nullptr};

static int findevent(const char* name)
{
    for (int i = 0; luaT_eventname[i]; i++)
        if (std::strcmp(luaT_eventname[i], name) == 0) return i;
    return -1;
}

static int luaI_checkevent(lua_State* L, const char* name, int t)
{
    int e = findevent(name);
    // The names `le', `gt' and `ge' stand after the first TM_N entries, so their index is 21 or
    // more and they end here. An index that is returned lies within 0 to TM_N - 1.
    if (e >= TM_N) luaO_verror(L, "event `%.50s' is deprecated", name);
    if (e == TM_GC && t == LUA_TTABLE) luaO_verror(L, "event `gc' for tables is deprecated");
    if (e < 0) luaO_verror(L, "`%.50s' is not a valid event name", name);
    return e;
}

// Events allowed on the default tags of the basic types.
static const char luaT_validevents[NUM_TAGS][TM_N] = {
    // get set idx gg  sg  add sub mul div pow unm lt  con gc  fun and or  xor not shl shr
    {1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1},  // userdata
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},  // nil
    {1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0},  // number
    {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0},  // string
    {0, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1},  // table
    {1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1},  // function
};

// Tags from NUM_TAGS up accept every event, lower ones go by their row. t must not be negative,
// which checktag ensures for the callers in this file.
int luaT_validevent(int t, int e) { return (t >= NUM_TAGS || luaT_validevents[t][e]); }

static void init_entry(lua_State* L, int tag)
{
    for (int i = 0; i < TM_N; i++) luaT_gettm(L, tag, i) = nullptr;
    L->TMtable[tag].collected = nullptr;
}

void luaT_init(lua_State* L)
{
    L->TMtable = luaM_newvector(L, NUM_TAGS, TM);
    L->last_tag = NUM_TAGS - 1;
    for (int t = 0; t <= L->last_tag; t++) init_entry(L, t);
}

ZAMTA_EXPORT_C int lua_newtag(lua_State* L)
{
    if (L->TMlocked) lua_error(L, "shared (immutble) tag table is locked");
    // Keeps last_tag + 2 below from overflowing an int.
    if (L->last_tag >= MAX_INT - 1) lua_error(L, "tag table overflow");
    // With last_tag 5, tags 0 to 5 exist, so room for 7 entries is requested and the new tag is 6.
    // last_tag moves only after the table has grown.
    luaM_reallocvector(L, L->TMtable, L->last_tag + 2, TM);
    L->last_tag++;
    init_entry(L, L->last_tag);
    // The table moved: states that borrow it follow.
    for (lua_State* b = L->borrowers; b; b = b->nextborrower) {
        b->TMtable = L->TMtable;
        b->last_tag = L->last_tag;
    }
    return L->last_tag;
}

static void checktag(lua_State* L, int tag)
{
    if (!(0 <= tag && tag <= L->last_tag)) luaO_verror(L, "%d is not a valid tag", tag);
}

void luaT_realtag(lua_State* L, int tag)
{
    if (!validtag(tag)) luaO_verror(L, "tag %d was not created by `newtag'", tag);
}

ZAMTA_EXPORT_C int lua_copytagmethods(lua_State* L, int tagto, int tagfrom)
{
    checktag(L, tagto);
    checktag(L, tagfrom);
    for (int e = 0; e < TM_N; e++)
        if (luaT_validevent(tagto, e)) luaT_gettm(L, tagto, e) = luaT_gettm(L, tagfrom, e);
    return tagto;
}

ZAMTA_EXPORT_C void lua_gettagmethod(lua_State* L, int t, const char* event)
{
    int e = luaI_checkevent(L, event, t);
    checktag(L, t);
    // An event the tag may not have reads as nil instead of raising an error, so one value is
    // pushed either way.
    if (luaT_validevent(t, e) && luaT_gettm(L, t, e)) {
        clvalue(L->top) = luaT_gettm(L, t, e);
        ttype(L->top) = LUA_TFUNCTION;
    }
    else ttype(L->top) = LUA_TNIL;
    incr_top;
}

ZAMTA_EXPORT_C void lua_settagmethod(lua_State* L, int t, const char* event)
{
    int e = luaI_checkevent(L, event, t);
    checktag(L, t);
    // Only a default tag can fail this test, so t is in range for luaO_typenames.
    if (!luaT_validevent(t, e))
        luaO_verror(L, "cannot change `%.20s' tag method for type `%.20s'%.20s", luaT_eventname[e], luaO_typenames[t],
                    (t == LUA_TTABLE || t == LUA_TUSERDATA) ? " with default tag" : "");
    switch (ttype(L->top - 1)) {
    case LUA_TNIL: luaT_gettm(L, t, e) = nullptr; break;
    case LUA_TFUNCTION:
        if (L->TMlocked) {
            // A locked table accepts only the re-installation of the host function already there.
            Closure* now = luaT_gettm(L, t, e);
            // The C function pointers are compared, not the closures: a new closure over the same
            // function is accepted, but the slot keeps the old one.
            Closure* fresh = clvalue(L->top - 1);
            if (!(now && now->isC && fresh->isC && now->f.c == fresh->f.c))
                lua_error(L, "The tag method table is locked, you may not change it");
        }
        else luaT_gettm(L, t, e) = clvalue(L->top - 1);
        break;
    default: lua_error(L, "tag method must be a function (or nil)");
    }
    L->top--;
}
