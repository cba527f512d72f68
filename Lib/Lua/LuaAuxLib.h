// Auxiliary library: argument checks, registration and string buffers for host functions.
#pragma once

#include "Lua/Lua.h"

#include <cstdio>

// Declares what a host function needs to read its arguments, raise errors and build strings. The
// check macros are thin fronts that hand a null length pointer, a default or a cast to the
// functions declared here. A luaL_Buffer goes from luaL_buffinit through the add calls to
// luaL_pushresult, with p moving along the inner array as text arrives.
struct luaL_reg
{
    const char* name;
    lua_CFunction func;
};

ZAMTA_EXPORT_C void luaL_openlib(lua_State* L, const luaL_reg* l, int n);
ZAMTA_EXPORT_C void luaL_argerror(lua_State* L, int numarg, const char* extramsg) __attribute__((noreturn));
ZAMTA_EXPORT_C const char* luaL_check_lstr(lua_State* L, int numArg, size_t* len);
ZAMTA_EXPORT_C const char* luaL_opt_lstr(lua_State* L, int numArg, const char* def, size_t* len);
ZAMTA_EXPORT_C double luaL_check_number(lua_State* L, int numArg);
ZAMTA_EXPORT_C double luaL_opt_number(lua_State* L, int nArg, double def);
ZAMTA_EXPORT_C void luaL_checkstack(lua_State* L, int space, const char* msg);
ZAMTA_EXPORT_C void luaL_checktype(lua_State* L, int narg, int t);
ZAMTA_EXPORT_C void luaL_checkany(lua_State* L, int narg);
ZAMTA_EXPORT_C void luaL_verror(lua_State* L, const char* fmt, ...) __attribute__((noreturn, format(printf, 2, 3)));
ZAMTA_EXPORT_C int luaL_findstring(const char* name, const char* const list[]);
ZAMTA_EXPORT_C void luaL_chunkid(char* out, const char* source, int len);
ZAMTA_EXPORT_C void luaL_filesource(char* out, const char* filename, int len);

// luaL_argerror does not return, so code after the check can rely on cond.
#define luaL_arg_check(L, cond, numarg, extramsg) \
    if (!(cond)) luaL_argerror(L, numarg, extramsg)
#define luaL_check_string(L, n) (luaL_check_lstr(L, (n), nullptr))
#define luaL_opt_string(L, n, d) (luaL_opt_lstr(L, (n), (d), nullptr))
#define luaL_check_int(L, n) (luaL_check_intclamp(L, (n)))
#define luaL_check_long(L, n) (static_cast<long>(luaL_check_intclamp(L, (n))))
// Only an absent argument yields d; an explicit nil still goes to the check.
#define luaL_opt_int(L, n, d) (lua_isnull(L, n) ? (d) : luaL_check_intclamp(L, (n)))
#define luaL_opt_long(L, n, d) (static_cast<long>(luaL_opt_int(L, n, d)))
// Counts the entries with sizeof, so a must be a real array and not a pointer.
#define luaL_openl(L, a) luaL_openlib(L, a, (sizeof(a) / sizeof(a[0])))

// Number argument truncated to an int, clamped to the int range.
ZAMTA_EXPORT_C int luaL_check_intclamp(lua_State* L, int narg);

#define LUAL_BUFFERSIZE 512

struct luaL_Buffer
{
    char* p;
    int level;
    lua_State* L;
    char buffer[LUAL_BUFFERSIZE];
};

// With 511 bytes written one more fits; at 512 luaL_prepbuffer runs first to make room.
#define luaL_putchar(B, c) \
    ((void)((B)->p < ((B)->buffer + LUAL_BUFFERSIZE) || luaL_prepbuffer(B)), (*(B)->p++ = (char)(c)))
// Moves p only; the n bytes must already have been written there.
#define luaL_addsize(B, n) ((B)->p += (n))

ZAMTA_EXPORT_C void luaL_buffinit(lua_State* L, luaL_Buffer* B);
ZAMTA_EXPORT_C char* luaL_prepbuffer(luaL_Buffer* B);
ZAMTA_EXPORT_C void luaL_addlstring(luaL_Buffer* B, const char* s, size_t l);
ZAMTA_EXPORT_C void luaL_addstring(luaL_Buffer* B, const char* s);
ZAMTA_EXPORT_C void luaL_addvalue(luaL_Buffer* B);
ZAMTA_EXPORT_C void luaL_pushresult(luaL_Buffer* B);
