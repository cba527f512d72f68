// Base library.
#include "Lua/LuaAuxLib.h"
#include "Lua/LuaLib.h"
#include "Lua/LuaObject.h"
#include "Os/OsFile.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// Gives scripts their basic global functions, which lua_baselibopen registers from one table. Each
// host function finds its arguments from stack index 1 upwards, leaves its results on top and
// returns their number, so much of the code is about what lies on top at the end. dostring and
// dofile both report through passresults. The directory that dofile reads from is shared by the
// whole process: LuaSetResourceRoot writes it and luaB_dofile copies it, both under the same
// mutex.
std::mutex& RootLock()
{
    // Allocated once and never deleted, like the text in RootText, so both can still be used while
    // static objects are being destroyed.
    static std::mutex* m = new std::mutex;
    return *m;
}

std::string& RootText()
{
    static std::string* s = new std::string(".");
    return *s;
}

int luaB__ALERT(lua_State* L)
{
    std::fputs(luaL_check_string(L, 1), stderr);
    return 0;
}

// Joins the prefix, the message, an optional source position and a newline into one string and
// passes it to the global alert function. If that global is not a function, the message is
// dropped.
int luaB__ERRORMESSAGE(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TSTRING);
    lua_getglobal(L, LUA_ALERT);
    if (lua_isfunction(L, -1)) {
        lua_Debug ar;
        lua_pushstring(L, "error: ");
        lua_pushvalue(L, 1);
        // Level 0 is this handler itself, so level 1 is the function that was running when the
        // error arose.
        if (lua_getstack(L, 1, &ar)) {
            lua_getinfo(L, "Sl", &ar);
            if (ar.source && ar.currentline > 0) {
                // The longest text is 4 + 70 + 7 + 10 + 1 = 92 characters, so it fits with its
                // terminator.
                char buff[100];
                std::snprintf(buff, sizeof buff, "\n  <%.70s: line %d>", ar.short_src, ar.currentline);
                lua_pushstring(L, buff);
                // Folds the position into the message, so that three pieces remain for the concat
                // below whether or not a position was found.
                lua_concat(L, 2);
            }
        }
        lua_pushstring(L, "\n");
        lua_concat(L, 3);
        lua_rawcall(L, 1, 0);
    }
    return 0;
}

// Looks up the global tostring on each call, so a script that replaces it also changes print. The
// line is collected first and then written with a single fwrite.
int luaB_print(lua_State* L)
{
    int n = lua_gettop(L);
    lua_getglobal(L, "tostring");
    std::string out;
    for (int i = 1; i <= n; i++) {
        // The function stays on top between rounds because each round pops its own result; index
        // -1 relies on that.
        lua_pushvalue(L, -1);
        lua_pushvalue(L, i);
        lua_rawcall(L, 1, 1);
        const char* s = lua_tostring(L, -1);
        if (s == nullptr) lua_error(L, "`tostring' must return a string to `print'");
        if (i > 1) out += '\t';
        // The explicit length keeps zero bytes inside a string.
        out.append(s, lua_strlen(L, -1));
        lua_pop(L, 1);
    }
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    return 0;
}

// Base 10, given or by default, takes whatever lua_isnumber accepts. Other bases parse an unsigned
// integer and allow only white space after it: with base 16, "ff " gives 255 and "12z" gives nil.
int luaB_tonumber(lua_State* L)
{
    int base = luaL_opt_int(L, 2, 10);
    if (base == 10) {
        luaL_checkany(L, 1);
        if (lua_isnumber(L, 1)) {
            lua_pushnumber(L, lua_tonumber(L, 1));
            return 1;
        }
    }
    else {
        const char* s1 = luaL_check_string(L, 1);
        luaL_arg_check(L, 2 <= base && base <= 36, 2, "base out of range");
        unsigned long n;
        const char* s2;
        if (luaO_strtoul(s1, base, &n, &s2)) {
            while (*s2 == ' ' || *s2 == '\t' || *s2 == '\n' || *s2 == '\r' || *s2 == '\f' || *s2 == '\v') s2++;
            if (*s2 == '\0') {
                lua_pushnumber(L, static_cast<double>(n));
                return 1;
            }
        }
    }
    lua_pushnil(L);
    return 1;
}

int luaB_error(lua_State* L)
{
    // A missing message and an explicit nil are treated alike; other values must pass the string
    // check.
    const char* msg = lua_isnull(L, 1) || lua_isnil(L, 1) ? nullptr : luaL_check_string(L, 1);
    lua_error(L, msg ? msg : "Somebody called error() without an error string.");
}

int luaB_tryagain(lua_State* L) { lua_tryagain(L, luaL_opt_string(L, 1, nullptr)); }

int luaB_setglobal(lua_State* L)
{
    luaL_checkany(L, 2);
    lua_setglobal(L, luaL_check_string(L, 1));
    return 0;
}

int luaB_getglobal(lua_State* L)
{
    lua_getglobal(L, luaL_check_string(L, 1));
    return 1;
}

int luaB_tag(lua_State* L)
{
    luaL_checkany(L, 1);
    lua_pushnumber(L, lua_tag(L, 1));
    return 1;
}

int luaB_settag(lua_State* L)
{
    luaL_checkany(L, 1);
    // As in Lua 4.0, a script cannot change the tag of user data: the tag is the type of a host
    // object, which the bindings check before they take the object.
    luaL_arg_check(L, lua_type(L, 1) != LUA_TUSERDATA, 1, "table expected, got userdata");
    // lua_settag works on the value on top, and the same copy of the table is then the result.
    lua_pushvalue(L, 1);
    lua_settag(L, luaL_check_int(L, 2));
    return 1;
}

int luaB_newtag(lua_State* L)
{
    lua_pushnumber(L, lua_newtag(L));
    return 1;
}

int luaB_copytagmethods(lua_State* L)
{
    lua_pushnumber(L, lua_copytagmethods(L, luaL_check_int(L, 1), luaL_check_int(L, 2)));
    return 1;
}

// The old table of globals is pushed before the new one is installed, so it is what remains on top
// as the result.
int luaB_globals(lua_State* L)
{
    lua_getglobals(L);
    if (!lua_isnull(L, 1)) {
        luaL_checktype(L, 1, LUA_TTABLE);
        lua_pushvalue(L, 1);
        lua_setglobals(L);
    }
    return 1;
}

int luaB_rawget(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_checkany(L, 2);
    // Drops extra arguments so that the key is on top, where lua_rawget expects it.
    lua_settop(L, 2);
    lua_rawget(L, 1);
    return 1;
}

int luaB_rawset(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_checkany(L, 2);
    luaL_checkany(L, 3);
    // Leaves exactly table, key and value; lua_rawset pops the last two, and the table becomes the
    // result.
    lua_settop(L, 3);
    lua_rawset(L, 1);
    return 1;
}

int luaB_settagmethod(lua_State* L)
{
    int tag = luaL_check_int(L, 1);
    const char* event = luaL_check_string(L, 2);
    luaL_arg_check(L, lua_isfunction(L, 3) || lua_isnil(L, 3), 3, "function or nil expected");
    if (std::strcmp(event, "gc") == 0) lua_error(L, "deprecated use: cannot set the `gc' tag method from Lua");
    // Pushed before the change, so that the previous method is left as the result once
    // lua_settagmethod has popped the new one.
    lua_gettagmethod(L, tag, event);
    lua_pushvalue(L, 3);
    lua_settagmethod(L, tag, event);
    return 1;
}

int luaB_gettagmethod(lua_State* L)
{
    int tag = luaL_check_int(L, 1);
    const char* event = luaL_check_string(L, 2);
    if (std::strcmp(event, "gc") == 0) lua_error(L, "deprecated use: cannot get the `gc' tag method from Lua");
    lua_gettagmethod(L, tag, event);
    return 1;
}

// With no argument the threshold becomes 0, which is below the memory in use, so a collection runs
// at once.
int luaB_collectgarbage(lua_State* L)
{
    lua_setgcthreshold(L, luaL_opt_int(L, 1, 0));
    return 0;
}

int luaB_type(lua_State* L)
{
    luaL_checkany(L, 1);
    lua_pushstring(L, lua_typename(L, lua_type(L, 1)));
    return 1;
}

int luaB_next(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    // Turns a missing key into nil, which starts the traversal, and drops anything after the key.
    lua_settop(L, 2);
    if (lua_next(L, 1)) return 2;
    lua_pushnil(L);
    return 1;
}

// Turns the status of a chunk into results: its own values on success, or nil and an error name.
// oldtop is the stack height before the run, so the arguments are not counted as results.
int passresults(lua_State* L, int status, int oldtop)
{
    static const char* const errornames[] = {"ok", "run-time error", "file error", "syntax error", "memory error",
                                             "error in error handling"};
    // None of the names below stands for this status; it is passed up to the caller before the
    // lookup by status.
    if (status == LUA_EAGAIN) lua_tryagain(L, nullptr);
    if (status == 0) {
        int nresults = lua_gettop(L) - oldtop;
        if (nresults > 0) return nresults;
        // A chunk that returned nothing still has to give a value other than nil, or the script
        // would take success for failure.
        lua_newuserdata(L, 1);
        return 1;
    }
    lua_pushnil(L);
    lua_pushstring(L, errornames[status]);
    return 2;
}

int luaB_dostring(lua_State* L)
{
    int oldtop = lua_gettop(L);
    size_t l;
    const char* s = luaL_check_lstr(L, 1, &l);
    // Byte 27 opens a precompiled chunk. The length test comes first because the string may be
    // empty.
    if (l > 0 && *s == '\33') lua_error(L, "`dostring' cannot run pre-compiled code");
    // Without a second argument the source text itself serves as the chunk name.
    return passresults(L, lua_dobuffer(L, s, l, luaL_opt_string(L, 2, s)), oldtop);
}

// A missing or refused name does not raise an error: the script gets nil and the name for
// LUA_ERRFILE.
int luaB_dofile(lua_State* L)
{
    int oldtop = lua_gettop(L);
    size_t len = 0;
    // The length goes along with the name because a Lua string may hold zero bytes, where a C
    // string would end.
    const char* fname = luaL_opt_lstr(L, 1, nullptr, &len);
    if (!fname || !OsFileNameStaysBelow(fname, len)) return passresults(L, LUA_ERRFILE, oldtop);
    std::string path;
    {
        // Held only for the copy. The file may call dofile itself, and std::mutex cannot be locked
        // twice by one thread.
        std::lock_guard<std::mutex> lock(RootLock());
        path = RootText();
    }
    // The name stays below the resource root: the one rule for names below a root, links included.
    return passresults(L, lua_dofilebelow(L, path.c_str(), fname), oldtop);
}

// Calls argument 1 with the elements of table 2. Argument 3 holds option letters, and argument 4,
// if given, replaces the global error handler for the duration of the call.
int luaB_call(lua_State* L)
{
    const char* options = luaL_opt_string(L, 3, "");
    int err = 0;
    luaL_checktype(L, 2, LUA_TTABLE);
    int n = lua_getn(L, 2);
    if (!lua_isnull(L, 4)) {
        lua_pushvalue(L, 4);
        lua_getglobal(L, LUA_ERRORMESSAGE);
        lua_insert(L, 4);  // old method at 4, new one on top
        lua_setglobal(L, LUA_ERRORMESSAGE);
        err = 4;
    }
    // Taken after the handler swap and before the function is pushed. lua_call removes the
    // function and its n arguments, so what lies above this height afterwards is results only.
    int oldtop = lua_gettop(L);
    lua_pushvalue(L, 1);
    luaL_checkstack(L, n, "too many arguments");
    for (int i = 0; i < n; i++) lua_rawgeti(L, 2, i + 1);
    int status = lua_call(L, n, LUA_MULTRET);
    if (err != 0) {
        // Must come before the status test, because lua_error leaves this function and the
        // temporary handler would stay installed.
        lua_pushvalue(L, err);
        lua_setglobal(L, LUA_ERRORMESSAGE);
    }
    if (status != 0) {
        // With 'x' a failure becomes a nil result; otherwise it is raised again without a new
        // message.
        if (std::strchr(options, 'x')) lua_pushnil(L);
        else lua_error(L, nullptr);
        return 1;
    }
    if (std::strchr(options, 'p')) lua_error(L, "deprecated option `p' in `call'");
    return lua_gettop(L) - oldtop;
}

int luaB_tostring(lua_State* L)
{
    char buff[64];
    switch (lua_type(L, 1)) {
    case LUA_TNUMBER: lua_pushstring(L, lua_tostring(L, 1)); return 1;
    case LUA_TSTRING: lua_pushvalue(L, 1); return 1;
    case LUA_TTABLE: std::snprintf(buff, sizeof buff, "table: %p", lua_topointer(L, 1)); break;
    case LUA_TFUNCTION: std::snprintf(buff, sizeof buff, "function: %p", lua_topointer(L, 1)); break;
    case LUA_TUSERDATA:
        std::snprintf(buff, sizeof buff, "userdata(%d): %p", lua_tag(L, 1), lua_touserdata(L, 1));
        break;
    case LUA_TNIL: lua_pushstring(L, "nil"); return 1;
    // Reached when there is no argument at all; an explicit nil has its own case.
    default: luaL_argerror(L, 1, "value expected");
    }
    lua_pushstring(L, buff);
    return 1;
}

// Only nil fails, so 0 and the empty string pass. The message is cut to 90 characters.
int luaB_assert(lua_State* L)
{
    luaL_checkany(L, 1);
    if (lua_isnil(L, 1)) luaL_verror(L, "assertion failed!  %.90s", luaL_opt_string(L, 2, ""));
    return 0;
}

int luaB_getn(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_pushnumber(L, lua_getn(L, 1));
    return 1;
}

int luaB_foreachi(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    // Read once, so elements that the callback appends are not visited.
    int n = lua_getn(L, 1);
    for (int i = 1; i <= n; i++) {
        lua_pushvalue(L, 2);
        lua_pushnumber(L, i);
        lua_rawgeti(L, 1, i);
        lua_rawcall(L, 2, 1);
        // The first result other than nil ends the loop and becomes the result of foreachi.
        if (!lua_isnil(L, -1)) return 1;
        lua_pop(L, 1);
    }
    return 0;
}

int luaB_foreach(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    lua_settop(L, 2);
    lua_pushnil(L);
    for (;;) {
        if (lua_next(L, 1) == 0) return 0;
        lua_pushvalue(L, 2);
        // The same index picks two values: with key, value, function on the stack, -3 is the key;
        // once that copy is pushed, -3 is the value.
        lua_pushvalue(L, -3);
        lua_pushvalue(L, -3);
        lua_rawcall(L, 2, 1);
        if (!lua_isnil(L, -1)) return 1;
        // Removes the result and the value but keeps the key, which lua_next needs for the next
        // step.
        lua_pop(L, 2);
    }
}

int luaB_tinsert(lua_State* L)
{
    // The value is the last argument, so the argument count is also its index, with or without a
    // position.
    int v = lua_gettop(L);
    int pos;
    luaL_checktype(L, 1, LUA_TTABLE);
    int n = lua_getn(L, 1);
    if (v == 2) pos = n + 1;
    else pos = luaL_check_int(L, 2);
    lua_pushstring(L, "n");
    lua_pushnumber(L, n + 1);
    lua_rawset(L, 1);
    // Moves from the end down so that nothing is overwritten before it is copied. For {a, b, c}
    // and position 2, c goes to 4 and b to 3, and then slot 2 is filled.
    for (; n >= pos; n--) {
        lua_rawgeti(L, 1, n);
        lua_rawseti(L, 1, n + 1);
    }
    lua_pushvalue(L, v);
    lua_rawseti(L, 1, pos);
    return 0;
}

int luaB_tremove(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    int n = lua_getn(L, 1);
    int pos = luaL_opt_int(L, 2, n);
    if (n <= 0) return 0;
    // Stays at the bottom of the work below and is the result. Removing position 1 of {a, b, c}
    // returns a and leaves {b, c} with n = 2.
    lua_rawgeti(L, 1, pos);
    for (; pos < n; pos++) {
        lua_rawgeti(L, 1, pos + 1);
        lua_rawseti(L, 1, pos);
    }
    lua_pushstring(L, "n");
    lua_pushnumber(L, n - 1);
    lua_rawset(L, 1);
    lua_pushnil(L);
    lua_rawseti(L, 1, n);
    return 1;
}

// Quicksort over t[1..n].
void set2(lua_State* L, int i, int j)
{
    // Each lua_rawseti pops the top. Pushing t[i], then t[j], and calling this therefore swaps the
    // two.
    lua_rawseti(L, 1, i);
    lua_rawseti(L, 1, j);
}

// Tells whether the value at a sorts before the value at b. Both must be negative indexes; index 2
// must hold the order function or nil.
int sort_comp(lua_State* L, int a, int b)
{
    if (!lua_isnil(L, 2)) {
        lua_pushvalue(L, 2);
        // The pushed function shifts a by one, and the copy of a shifts b by two: -1 and -2 become
        // -2 and -4.
        lua_pushvalue(L, a - 1);
        lua_pushvalue(L, b - 2);
        lua_rawcall(L, 2, 1);
        int res = !lua_isnil(L, -1);
        lua_pop(L, 1);
        return res;
    }
    return lua_lessthan(L, a, b);
}

// Sorts t[l..u] in place. Each round partitions the range, recurses into the smaller part and
// loops on the larger, which keeps the recursion depth logarithmic.
void auxsort(lua_State* L, int l, int u)
{
    while (l < u) {
        luaL_checkstack(L, 10, "sort");
        lua_rawgeti(L, 1, l);
        lua_rawgeti(L, 1, u);
        if (sort_comp(L, -1, -2)) set2(L, l, u);
        else lua_pop(L, 2);
        if (u - l == 1) break;
        // Together with the swap above, this puts the lowest, middle and highest slots in order;
        // their median becomes the pivot, and three elements are then done.
        int i = (l + u) / 2;
        lua_rawgeti(L, 1, i);
        lua_rawgeti(L, 1, l);
        if (sort_comp(L, -2, -1)) set2(L, i, l);
        else {
            lua_pop(L, 1);
            lua_rawgeti(L, 1, u);
            if (sort_comp(L, -1, -2)) set2(L, i, u);
            else lua_pop(L, 2);
        }
        if (u - l == 2) break;
        // One copy of the pivot stays on the stack for the comparisons, the other goes to u - 1,
        // out of the way of the scans.
        lua_rawgeti(L, 1, i);
        lua_pushvalue(L, -1);
        lua_rawgeti(L, 1, u - 1);
        set2(L, i, u - 1);
        i = l;
        int j = u - 1;
        // With a consistent order function t[l] and t[u - 1] stop the scans. One that contradicts
        // itself can run past them, which the range tests report as an error.
        for (;;) {
            while (lua_rawgeti(L, 1, ++i), sort_comp(L, -1, -2)) {
                if (i > u) lua_error(L, "invalid order function for sorting");
                lua_pop(L, 1);
            }
            while (lua_rawgeti(L, 1, --j), sort_comp(L, -3, -1)) {
                if (j < l) lua_error(L, "invalid order function for sorting");
                lua_pop(L, 1);
            }
            if (j < i) {
                lua_pop(L, 3);
                break;
            }
            set2(L, i, j);
        }
        // Puts the pivot between the two parts, its final place.
        lua_rawgeti(L, 1, u - 1);
        lua_rawgeti(L, 1, i);
        set2(L, u - 1, i);
        // j..i becomes the smaller part and l..u the larger. With l = 1, u = 10 and the pivot at
        // 4, it recurses on 1..3 and goes on with 5..10.
        if (i - l < u - i) {
            j = l;
            i = i - 1;
            l = i + 2;
        }
        else {
            j = i + 1;
            i = u;
            u = j - 2;
        }
        auxsort(L, j, i);
    }
}

int luaB_sort(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    int n = lua_getn(L, 1);
    if (!lua_isnull(L, 2)) luaL_checktype(L, 2, LUA_TFUNCTION);
    // Makes index 2 exist, as nil when no function was given, which sort_comp tests.
    lua_settop(L, 2);
    auxsort(L, 1, n);
    return 0;
}

int luaB_gcinfo(lua_State* L)
{
    lua_pushnumber(L, lua_getgccount(L));
    lua_pushnumber(L, lua_getgcthreshold(L));
    return 2;
}

// The name is the closure's single upvalue, which Lua 4 places on the stack after the arguments,
// hence index -1.
int deprecated_func(lua_State* L) { luaL_verror(L, "function `%.20s' is deprecated", lua_tostring(L, -1)); }

const luaL_reg base_funcs[] = {
    {LUA_ALERT, luaB__ALERT},
    {LUA_ERRORMESSAGE, luaB__ERRORMESSAGE},
    {"call", luaB_call},
    {"collectgarbage", luaB_collectgarbage},
    {"copytagmethods", luaB_copytagmethods},
    {"dofile", luaB_dofile},
    {"dostring", luaB_dostring},
    {"error", luaB_error},
    {"tryagain", luaB_tryagain},
    {"foreach", luaB_foreach},
    {"foreachi", luaB_foreachi},
    {"gcinfo", luaB_gcinfo},
    {"getglobal", luaB_getglobal},
    {"gettagmethod", luaB_gettagmethod},
    {"globals", luaB_globals},
    {"newtag", luaB_newtag},
    {"next", luaB_next},
    {"print", luaB_print},
    {"rawget", luaB_rawget},
    {"rawset", luaB_rawset},
    {"rawgettable", luaB_rawget},
    {"rawsettable", luaB_rawset},
    {"setglobal", luaB_setglobal},
    {"settag", luaB_settag},
    {"settagmethod", luaB_settagmethod},
    {"tag", luaB_tag},
    {"tonumber", luaB_tonumber},
    {"tostring", luaB_tostring},
    {"type", luaB_type},
    {"assert", luaB_assert},
    {"getn", luaB_getn},
    {"sort", luaB_sort},
    {"tinsert", luaB_tinsert},
    {"tremove", luaB_tremove},
};

}  // namespace

// Null or an empty string selects the current directory. A dofile that has already copied the old
// root keeps using it.
ZAMTA_KERNEL_API void LuaSetResourceRoot(const char* root)
{
    std::lock_guard<std::mutex> lock(RootLock());
    RootText() = (root && *root) ? root : ".";
}

ZAMTA_EXPORT_C void lua_baselibopen(lua_State* L)
{
    luaL_openl(L, base_funcs);
    lua_pushstring(L, LUA_VERSION);
    lua_setglobal(L, "_VERSION");
    static const char* const deprecated[] = {"foreachvar", "nextvar", "rawgetglobal", "rawsetglobal"};
    for (const char* name : deprecated) {
        lua_pushstring(L, name);
        // Pops the name and binds it to the closure, so one function can serve all four names.
        lua_pushcclosure(L, deprecated_func, 1);
        lua_setglobal(L, name);
    }
}
