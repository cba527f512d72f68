// Application interface of the script interpreter (Lua 4.0 with the system's changes).
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <cstddef>

#define LUA_VERSION "Lua 4.0"
#define LUA_ERRORMESSAGE "_ERRORMESSAGE"

#define LUA_NOREF (-2)
#define LUA_REFNIL (-1)
#define LUA_ANYTAG (-1)
#define LUA_MULTRET (-1)
#define LUA_MINSTACK 20

// Statuses of calls and chunk runs.
#define LUA_ERRRUN 1
#define LUA_ERRFILE 2
#define LUA_ERRSYNTAX 3
#define LUA_ERRMEM 4
#define LUA_ERRERR 5
#define LUA_EAGAIN 6

// Types.
#define LUA_TUSERDATA 0
#define LUA_TNIL 1
#define LUA_TNUMBER 2
#define LUA_TSTRING 3
#define LUA_TTABLE 4
#define LUA_TFUNCTION 5
#define LUA_TNONE (-1)

struct lua_State;
using lua_CFunction = int (*)(lua_State* L);

// Parameter block of lua_open.
struct lua_OpenArgs
{
    int stacksize;
    int ownstrt;
    struct stringtable* sharedstrt;
};

// Debug records.
struct lua_Debug;
using lua_Hook = void (*)(lua_State* L, lua_Debug* ar);

#define LUA_IDSIZE 60

struct lua_Debug
{
    const char* event;
    int currentline;
    const char* name;
    const char* namewhat;
    int nups;
    int linedefined;
    const char* what;
    const char* source;
    char short_src[LUA_IDSIZE];
    struct lua_TObject* _func;
};

struct lua_Localvar
{
    int index;
    const char* name;
};

ZAMTA_EXPORT_C lua_State* lua_open(lua_OpenArgs args);
ZAMTA_EXPORT_C void lua_close(lua_State* L);
ZAMTA_EXPORT_C void lua_setref(lua_State* L, int ref);
ZAMTA_EXPORT_C void lua_transplant(lua_State* to, lua_State* from);
// Makes state B use the strings, tag methods and registry of the system state S (B opened with
// S's shared string table; S's current frame empty). Undone by lua_releaseshared before B closes.
ZAMTA_EXPORT_C void lua_borrowshared(lua_State* B, lua_State* S);
ZAMTA_EXPORT_C void lua_releaseshared(lua_State* B);

ZAMTA_EXPORT_C int lua_gettop(lua_State* L);
ZAMTA_EXPORT_C void lua_settop(lua_State* L, int index);
ZAMTA_EXPORT_C void lua_pushvalue(lua_State* L, int index);
ZAMTA_EXPORT_C void lua_remove(lua_State* L, int index);
ZAMTA_EXPORT_C void lua_insert(lua_State* L, int index);
ZAMTA_EXPORT_C int lua_stackspace(lua_State* L);

ZAMTA_EXPORT_C int lua_type(lua_State* L, int index);
ZAMTA_EXPORT_C const char* lua_typename(lua_State* L, int t);
ZAMTA_EXPORT_C int lua_isnumber(lua_State* L, int index);
ZAMTA_EXPORT_C int lua_isstring(lua_State* L, int index);
ZAMTA_EXPORT_C int lua_iscfunction(lua_State* L, int index);
ZAMTA_EXPORT_C int lua_tag(lua_State* L, int index);

ZAMTA_EXPORT_C int lua_equal(lua_State* L, int index1, int index2);
ZAMTA_EXPORT_C int lua_lessthan(lua_State* L, int index1, int index2);

ZAMTA_EXPORT_C double lua_tonumber(lua_State* L, int index);
ZAMTA_EXPORT_C const char* lua_tostring(lua_State* L, int index);
ZAMTA_EXPORT_C size_t lua_strlen(lua_State* L, int index);
ZAMTA_EXPORT_C lua_CFunction lua_tocfunction(lua_State* L, int index);
ZAMTA_EXPORT_C void* lua_touserdata(lua_State* L, int index);
ZAMTA_EXPORT_C const void* lua_topointer(lua_State* L, int index);

ZAMTA_EXPORT_C void lua_pushnil(lua_State* L);
ZAMTA_EXPORT_C void lua_pushnumber(lua_State* L, double n);
ZAMTA_EXPORT_C void lua_pushlstring(lua_State* L, const char* s, size_t len);
ZAMTA_EXPORT_C void lua_pushstring(lua_State* L, const char* s);
ZAMTA_EXPORT_C void lua_pushcclosure(lua_State* L, lua_CFunction fn, int n);
ZAMTA_EXPORT_C void lua_pushusertag(lua_State* L, void* u, int tag);

ZAMTA_EXPORT_C void lua_getglobal(lua_State* L, const char* name);
ZAMTA_EXPORT_C void lua_gettable(lua_State* L, int index);
ZAMTA_EXPORT_C void lua_rawget(lua_State* L, int index);
ZAMTA_EXPORT_C void lua_rawgeti(lua_State* L, int index, int n);
ZAMTA_EXPORT_C void lua_getglobals(lua_State* L);
ZAMTA_EXPORT_C void lua_gettagmethod(lua_State* L, int tag, const char* event);
ZAMTA_EXPORT_C int lua_getref(lua_State* L, int ref);
ZAMTA_EXPORT_C void lua_newtable(lua_State* L);

ZAMTA_EXPORT_C void lua_setglobal(lua_State* L, const char* name);
ZAMTA_EXPORT_C void lua_settable(lua_State* L, int index);
ZAMTA_EXPORT_C void lua_rawset(lua_State* L, int index);
ZAMTA_EXPORT_C void lua_rawseti(lua_State* L, int index, int n);
ZAMTA_EXPORT_C void lua_setglobals(lua_State* L);
ZAMTA_EXPORT_C void lua_settagmethod(lua_State* L, int tag, const char* event);
ZAMTA_EXPORT_C int lua_ref(lua_State* L, int lock);

ZAMTA_EXPORT_C int lua_call(lua_State* L, int nargs, int nresults);
ZAMTA_EXPORT_C void lua_rawcall(lua_State* L, int nargs, int nresults);
ZAMTA_EXPORT_C int lua_dofile(lua_State* L, const char* filename);
// Runs the file name below the folder root under the rule for names below a root (Os/OsFile.h):
// LUA_ERRFILE for a name refused, leading outside the root or missing.
ZAMTA_EXPORT_C int lua_dofilebelow(lua_State* L, const char* root, const char* name);
ZAMTA_EXPORT_C int lua_dostring(lua_State* L, const char* str);
ZAMTA_EXPORT_C int lua_dobuffer(lua_State* L, const char* buff, size_t size, const char* name);
// Runs a precompiled chunk that the program itself holds; the text entries refuse them.
ZAMTA_EXPORT_C int lua_dotrustedbuffer(lua_State* L, const char* buff, size_t size, const char* name);

ZAMTA_EXPORT_C int lua_getgcthreshold(lua_State* L);
ZAMTA_EXPORT_C int lua_getgccount(lua_State* L);
ZAMTA_EXPORT_C void lua_setgcthreshold(lua_State* L, int newthreshold);

ZAMTA_EXPORT_C int lua_newtag(lua_State* L);
ZAMTA_EXPORT_C int lua_copytagmethods(lua_State* L, int tagto, int tagfrom);
ZAMTA_EXPORT_C void lua_settag(lua_State* L, int tag);

ZAMTA_EXPORT_C void lua_error(lua_State* L, const char* s) __attribute__((noreturn));
ZAMTA_EXPORT_C void lua_tryagain(lua_State* L, const char* s) __attribute__((noreturn));

ZAMTA_EXPORT_C void lua_unref(lua_State* L, int ref);
ZAMTA_EXPORT_C int lua_next(lua_State* L, int index);
ZAMTA_EXPORT_C int lua_getn(lua_State* L, int index);
ZAMTA_EXPORT_C void lua_concat(lua_State* L, int n);
ZAMTA_EXPORT_C void* lua_newuserdata(lua_State* L, size_t size);

ZAMTA_EXPORT_C int lua_getstack(lua_State* L, int level, lua_Debug* ar);
ZAMTA_EXPORT_C int lua_getinfo(lua_State* L, const char* what, lua_Debug* ar);
ZAMTA_EXPORT_C const char* lua_getlocal(lua_State* L, const lua_Debug* ar, int n);
ZAMTA_EXPORT_C const char* lua_setlocal(lua_State* L, const lua_Debug* ar, int n);
ZAMTA_EXPORT_C lua_Hook lua_setcallhook(lua_State* L, lua_Hook func);
ZAMTA_EXPORT_C lua_Hook lua_setlinehook(lua_State* L, lua_Hook func);

// Writes the script function on the top of the stack as a precompiled chunk; 0 on success.
ZAMTA_EXPORT_C int lua_dumpchunk(lua_State* L, int (*writer)(void* ud, const void* p, size_t size), void* ud);

#define lua_pop(L, n) lua_settop(L, -(n)-1)
#define lua_register(L, n, f) (lua_pushcfunction(L, f), lua_setglobal(L, n))
#define lua_pushuserdata(L, u) lua_pushusertag(L, u, 0)
#define lua_pushcfunction(L, f) lua_pushcclosure(L, f, 0)
#define lua_clonetag(L, t) lua_copytagmethods(L, lua_newtag(L), (t))
#define lua_isfunction(L, n) (lua_type(L, n) == LUA_TFUNCTION)
#define lua_istable(L, n) (lua_type(L, n) == LUA_TTABLE)
#define lua_isuserdata(L, n) (lua_type(L, n) == LUA_TUSERDATA)
#define lua_isnil(L, n) (lua_type(L, n) == LUA_TNIL)
#define lua_isnull(L, n) (lua_type(L, n) == LUA_TNONE)
#define lua_getregistry(L) lua_getref(L, 0)
