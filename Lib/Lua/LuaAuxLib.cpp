// Auxiliary library.
#include "Lua/LuaAuxLib.h"

#include "Lua/LuaObject.h"

#include <cstdarg>
#include <cstring>

ZAMTA_EXPORT_C int luaL_findstring(const char* name, const char* const list[])
{
    for (int i = 0; list[i]; i++)
        if (std::strcmp(list[i], name) == 0) return i;
    return -1;
}

ZAMTA_EXPORT_C void luaL_argerror(lua_State* L, int narg, const char* extramsg)
{
    lua_Debug ar;
    ar.name = nullptr;
    if (lua_getstack(L, 0, &ar)) lua_getinfo(L, "n", &ar);
    if (ar.name == nullptr) ar.name = "?";
    luaL_verror(L, "bad argument #%d to `%.50s' (%.100s)", narg, ar.name, extramsg);
}

static void type_error(lua_State* L, int narg, int t)
{
    char buff[50];
    std::snprintf(buff, sizeof buff, "%.8s expected, got %.8s", lua_typename(L, t), lua_typename(L, lua_type(L, narg)));
    luaL_argerror(L, narg, buff);
}

ZAMTA_EXPORT_C void luaL_checkstack(lua_State* L, int space, const char* mes)
{
    if (space > lua_stackspace(L)) luaL_verror(L, "stack overflow (%.30s)", mes);
}

ZAMTA_EXPORT_C void luaL_checktype(lua_State* L, int narg, int t)
{
    if (lua_type(L, narg) != t) type_error(L, narg, t);
}

ZAMTA_EXPORT_C void luaL_checkany(lua_State* L, int narg)
{
    if (lua_type(L, narg) == LUA_TNONE) luaL_argerror(L, narg, "value expected");
}

ZAMTA_EXPORT_C const char* luaL_check_lstr(lua_State* L, int narg, size_t* len)
{
    const char* s = lua_tostring(L, narg);
    if (!s) type_error(L, narg, LUA_TSTRING);
    if (len) *len = lua_strlen(L, narg);
    return s;
}

ZAMTA_EXPORT_C const char* luaL_opt_lstr(lua_State* L, int narg, const char* def, size_t* len)
{
    if (lua_type(L, narg) <= LUA_TNIL && lua_type(L, narg) != LUA_TUSERDATA) {
        if (len) *len = def ? std::strlen(def) : 0;
        return def;
    }
    return luaL_check_lstr(L, narg, len);
}

ZAMTA_EXPORT_C double luaL_check_number(lua_State* L, int narg)
{
    double d = lua_tonumber(L, narg);
    if (d == 0 && !lua_isnumber(L, narg)) type_error(L, narg, LUA_TNUMBER);
    return d;
}

ZAMTA_EXPORT_C double luaL_opt_number(lua_State* L, int narg, double def)
{
    if (lua_type(L, narg) == LUA_TNONE || lua_type(L, narg) == LUA_TNIL) return def;
    return luaL_check_number(L, narg);
}

ZAMTA_EXPORT_C int luaL_check_intclamp(lua_State* L, int narg)
{
    double d = luaL_check_number(L, narg);
    if (d != d) return 0;
    if (d >= 2147483647.0) return 2147483647;
    if (d <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(d);
}

ZAMTA_EXPORT_C void luaL_openlib(lua_State* L, const luaL_reg* l, int n)
{
    for (int i = 0; i < n; i++) lua_register(L, l[i].name, l[i].func);
}

ZAMTA_EXPORT_C void luaL_verror(lua_State* L, const char* fmt, ...)
{
    char buff[500];
    va_list argp;
    va_start(argp, fmt);
    std::vsnprintf(buff, sizeof buff, fmt, argp);
    va_end(argp);
    lua_error(L, buff);
}

ZAMTA_EXPORT_C void luaL_chunkid(char* out, const char* source, int len) { luaO_chunkid(out, source, len); }

ZAMTA_EXPORT_C void luaL_filesource(char* out, const char* filename, int len)
{
    if (filename == nullptr) filename = "(stdin)";
    std::snprintf(out, len, "@%.*s", len - 2, filename);
}

// String buffers.
#define buffempty(B) ((B)->p == (B)->buffer)
#define bufflen(B) (static_cast<size_t>((B)->p - (B)->buffer))
#define bufffree(B) (static_cast<size_t>(LUAL_BUFFERSIZE - bufflen(B)))
#define LIMIT (LUA_MINSTACK / 2)

static int emptybuffer(luaL_Buffer* B)
{
    size_t l = bufflen(B);
    if (l == 0) return 0;
    lua_pushlstring(B->L, B->buffer, l);
    B->p = B->buffer;
    B->level++;
    return 1;
}

static void adjuststack(luaL_Buffer* B)
{
    if (B->level > 1) {
        lua_State* L = B->L;
        int toget = 1;
        size_t toplen = lua_strlen(L, -1);
        do {
            size_t l = lua_strlen(L, -(toget + 1));
            if (B->level - toget + 1 >= LIMIT || toplen > l) {
                toplen += l;
                toget++;
            }
            else break;
        } while (toget < B->level);
        if (toget >= 2) {
            lua_concat(L, toget);
            B->level = B->level - toget + 1;
        }
    }
}

ZAMTA_EXPORT_C char* luaL_prepbuffer(luaL_Buffer* B)
{
    if (emptybuffer(B)) adjuststack(B);
    return B->buffer;
}

ZAMTA_EXPORT_C void luaL_addlstring(luaL_Buffer* B, const char* s, size_t l)
{
    while (l--) luaL_putchar(B, *s++);
}

ZAMTA_EXPORT_C void luaL_addstring(luaL_Buffer* B, const char* s) { luaL_addlstring(B, s, std::strlen(s)); }

ZAMTA_EXPORT_C void luaL_pushresult(luaL_Buffer* B)
{
    emptybuffer(B);
    if (B->level == 0) lua_pushlstring(B->L, "", 0);
    else if (B->level > 1) lua_concat(B->L, B->level);
    B->level = 1;
}

ZAMTA_EXPORT_C void luaL_addvalue(luaL_Buffer* B)
{
    lua_State* L = B->L;
    size_t vl = lua_strlen(L, -1);
    if (vl <= bufffree(B)) {
        std::memcpy(B->p, lua_tostring(L, -1), vl);
        B->p += vl;
        lua_pop(L, 1);
    }
    else {
        if (emptybuffer(B)) lua_insert(L, -2);
        B->level++;
        adjuststack(B);
    }
}

ZAMTA_EXPORT_C void luaL_buffinit(lua_State* L, luaL_Buffer* B)
{
    B->L = L;
    B->p = B->buffer;
    B->level = 0;
}
