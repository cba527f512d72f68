// The application interface: stack access, pushes, table and global access, references,
// collection control and miscellaneous functions.
#include "Lua/LuaObject.h"

#include <climits>
#include <cstring>

#define Index(L, i) ((i) >= 0 ? (L->Cbase + ((i) - 1)) : (L->top + (i)))
#define tonumber(o) ((ttype(o) != LUA_TNUMBER) && (luaV_tonumber(o) != 0))
#define tostring(L, o) ((ttype(o) != LUA_TSTRING) && (luaV_tostring(L, o) != 0))

static TObject* luaA_indexAcceptable(lua_State* L, int index)
{
    if (index >= 0) {
        TObject* o = L->Cbase + (index - 1);
        if (index == 0 || o >= L->top) return nullptr;
        return o;
    }
    if (L->top + index < L->Cbase) return nullptr;
    return L->top + index;
}

ZAMTA_EXPORT_C int lua_stackspace(lua_State* L) { return static_cast<int>(L->stack_last - L->top); }
ZAMTA_EXPORT_C int lua_gettop(lua_State* L) { return static_cast<int>(L->top - L->Cbase); }

ZAMTA_EXPORT_C void lua_settop(lua_State* L, int index)
{
    if (index >= 0) luaD_adjusttop(L, L->Cbase, index);
    else L->top = L->top + index + 1;
}

ZAMTA_EXPORT_C void lua_remove(lua_State* L, int index)
{
    StkId p = Index(L, index);
    while (++p < L->top) *(p - 1) = *p;
    L->top--;
}

ZAMTA_EXPORT_C void lua_insert(lua_State* L, int index)
{
    StkId p = Index(L, index);
    for (StkId q = L->top; q > p; q--) *q = *(q - 1);
    *p = *L->top;
}

ZAMTA_EXPORT_C void lua_pushvalue(lua_State* L, int index)
{
    *L->top = *Index(L, index);
    incr_top;
}

ZAMTA_EXPORT_C int lua_type(lua_State* L, int index)
{
    StkId o = luaA_indexAcceptable(L, index);
    if (!o) return LUA_TNONE;
    return ttype(o) == LUA_TMARK ? LUA_TFUNCTION : ttype(o);
}

ZAMTA_EXPORT_C const char* lua_typename(lua_State*, int t)
{
    return (t == LUA_TNONE || t < 0 || t > LUA_TMARK) ? "no value" : luaO_typenames[t];
}

ZAMTA_EXPORT_C int lua_iscfunction(lua_State* L, int index)
{
    StkId o = luaA_indexAcceptable(L, index);
    return o ? iscfunction(o) : 0;
}

ZAMTA_EXPORT_C int lua_isnumber(lua_State* L, int index)
{
    TObject* o = luaA_indexAcceptable(L, index);
    return o ? (tonumber(o) == 0) : 0;
}

ZAMTA_EXPORT_C int lua_isstring(lua_State* L, int index)
{
    int t = lua_type(L, index);
    return t == LUA_TSTRING || t == LUA_TNUMBER;
}

ZAMTA_EXPORT_C int lua_tag(lua_State* L, int index)
{
    StkId o = luaA_indexAcceptable(L, index);
    return o ? luaT_tag(o) : -2;
}

ZAMTA_EXPORT_C int lua_equal(lua_State* L, int index1, int index2)
{
    StkId o1 = luaA_indexAcceptable(L, index1);
    StkId o2 = luaA_indexAcceptable(L, index2);
    if (!o1 || !o2) return 0;
    return luaO_equalObj(o1, o2);
}

ZAMTA_EXPORT_C int lua_lessthan(lua_State* L, int index1, int index2)
{
    StkId o1 = luaA_indexAcceptable(L, index1);
    StkId o2 = luaA_indexAcceptable(L, index2);
    if (!o1 || !o2) return 0;
    return luaV_lessthan(L, o1, o2, L->top);
}

ZAMTA_EXPORT_C double lua_tonumber(lua_State* L, int index)
{
    StkId o = luaA_indexAcceptable(L, index);
    return (!o || tonumber(o)) ? 0 : nvalue(o);
}

ZAMTA_EXPORT_C const char* lua_tostring(lua_State* L, int index)
{
    StkId o = luaA_indexAcceptable(L, index);
    return (!o || tostring(L, o)) ? nullptr : svalue(o);
}

ZAMTA_EXPORT_C size_t lua_strlen(lua_State* L, int index)
{
    StkId o = luaA_indexAcceptable(L, index);
    return (!o || tostring(L, o)) ? 0 : tsvalue(o)->len;
}

ZAMTA_EXPORT_C lua_CFunction lua_tocfunction(lua_State* L, int index)
{
    StkId o = luaA_indexAcceptable(L, index);
    return (!o || !iscfunction(o)) ? nullptr : clvalue(o)->f.c;
}

ZAMTA_EXPORT_C void* lua_touserdata(lua_State* L, int index)
{
    StkId o = luaA_indexAcceptable(L, index);
    return (!o || ttype(o) != LUA_TUSERDATA) ? nullptr : tsvalue(o)->u.d.value;
}

ZAMTA_EXPORT_C const void* lua_topointer(lua_State* L, int index)
{
    StkId o = luaA_indexAcceptable(L, index);
    if (!o) return nullptr;
    switch (ttype(o)) {
    case LUA_TTABLE: return hvalue(o);
    case LUA_TFUNCTION: return clvalue(o);
    default: return nullptr;
    }
}

ZAMTA_EXPORT_C void lua_pushnil(lua_State* L)
{
    ttype(L->top) = LUA_TNIL;
    incr_top;
}

ZAMTA_EXPORT_C void lua_pushnumber(lua_State* L, double n)
{
    nvalue(L->top) = n;
    ttype(L->top) = LUA_TNUMBER;
    incr_top;
}

ZAMTA_EXPORT_C void lua_pushlstring(lua_State* L, const char* s, size_t len)
{
    tsvalue(L->top) = luaS_newlstr(L, s, len);
    ttype(L->top) = LUA_TSTRING;
    incr_top;
}

ZAMTA_EXPORT_C void lua_pushstring(lua_State* L, const char* s)
{
    if (s == nullptr) lua_pushnil(L);
    else lua_pushlstring(L, s, std::strlen(s));
}

ZAMTA_EXPORT_C void lua_pushcclosure(lua_State* L, lua_CFunction fn, int n) { luaV_Cclosure(L, fn, n); }

ZAMTA_EXPORT_C void lua_pushusertag(lua_State* L, void* u, int tag)
{
    if (!(tag == LUA_ANYTAG || tag == LUA_TUSERDATA || validtag(tag)))
        luaO_verror(L, "invalid tag for a userdata (%d)", tag);
    tsvalue(L->top) = luaS_createudata(L, u, tag);
    ttype(L->top) = LUA_TUSERDATA;
    incr_top;
}

ZAMTA_EXPORT_C void lua_getglobal(lua_State* L, const char* name)
{
    StkId top = L->top;
    *top = *luaV_getglobal(L, luaS_new(L, name));
    L->top = top;
    incr_top;
}

ZAMTA_EXPORT_C void lua_gettable(lua_State* L, int index)
{
    StkId t = Index(L, index);
    StkId top = L->top;
    *(top - 1) = *luaV_gettable(L, t);
    L->top = top;
}

ZAMTA_EXPORT_C void lua_rawget(lua_State* L, int index)
{
    StkId t = Index(L, index);
    *(L->top - 1) = *luaH_get(L, hvalue(t), L->top - 1);
}

ZAMTA_EXPORT_C void lua_rawgeti(lua_State* L, int index, int n)
{
    StkId o = Index(L, index);
    *L->top = *luaH_getnum(hvalue(o), n);
    incr_top;
}

ZAMTA_EXPORT_C void lua_getglobals(lua_State* L)
{
    hvalue(L->top) = L->gt;
    ttype(L->top) = LUA_TTABLE;
    incr_top;
}

ZAMTA_EXPORT_C int lua_getref(lua_State* L, int ref)
{
    if (ref == LUA_REFNIL) ttype(L->top) = LUA_TNIL;
    else if (0 <= ref && ref < L->refSize && (L->refArray[ref].st == LOCK || L->refArray[ref].st == HOLD))
        *L->top = L->refArray[ref].o;
    else return 0;
    incr_top;
    return 1;
}

ZAMTA_EXPORT_C void lua_newtable(lua_State* L)
{
    hvalue(L->top) = luaH_new(L, 0);
    ttype(L->top) = LUA_TTABLE;
    incr_top;
}

ZAMTA_EXPORT_C void lua_setglobal(lua_State* L, const char* name)
{
    StkId top = L->top;
    luaV_setglobal(L, luaS_new(L, name));
    L->top = top - 1;
}

ZAMTA_EXPORT_C void lua_settable(lua_State* L, int index)
{
    StkId t = Index(L, index);
    StkId top = L->top;
    luaV_settable(L, t, top - 2);
    L->top = top - 2;
}

ZAMTA_EXPORT_C void lua_rawset(lua_State* L, int index)
{
    StkId t = Index(L, index);
    *luaH_set(L, hvalue(t), L->top - 2) = *(L->top - 1);
    L->top -= 2;
}

ZAMTA_EXPORT_C void lua_rawseti(lua_State* L, int index, int n)
{
    StkId o = Index(L, index);
    *luaH_setint(L, hvalue(o), n) = *(L->top - 1);
    L->top--;
}

ZAMTA_EXPORT_C void lua_setglobals(lua_State* L)
{
    StkId newtable = --L->top;
    L->gt = hvalue(newtable);
}

ZAMTA_EXPORT_C int lua_ref(lua_State* L, int lock)
{
    int ref;
    if (ttype(L->top - 1) == LUA_TNIL) ref = LUA_REFNIL;
    else {
        if (L->refFree != NONEXT) {
            ref = L->refFree;
            L->refFree = L->refArray[ref].st;
        }
        else {
            luaM_growvector(L, L->refArray, L->refSize, 1, Ref, "reference table overflow", MAX_INT);
            ref = L->refSize++;
        }
        L->refArray[ref].o = *(L->top - 1);
        L->refArray[ref].st = lock ? LOCK : HOLD;
    }
    L->top--;
    return ref;
}

ZAMTA_EXPORT_C void lua_unref(lua_State* L, int ref)
{
    if (ref >= 0 && ref < L->refSize && L->refArray[ref].st < 0) {
        L->refArray[ref].st = L->refFree;
        L->refFree = ref;
    }
}

#define GCscale(x) (static_cast<int>((x) >> 10))
#define GCunscale(x) (static_cast<unsigned long>(x) << 10)

ZAMTA_EXPORT_C int lua_getgcthreshold(lua_State* L) { return GCscale(L->GCthreshold); }
ZAMTA_EXPORT_C int lua_getgccount(lua_State* L) { return GCscale(L->nblocks); }

ZAMTA_EXPORT_C void lua_setgcthreshold(lua_State* L, int newthreshold)
{
    if (newthreshold < 0) newthreshold = 0;
    L->GCthreshold = GCunscale(newthreshold);
    luaC_checkGC(L);
}

ZAMTA_EXPORT_C void lua_settag(lua_State* L, int tag)
{
    luaT_realtag(L, tag);
    switch (ttype(L->top - 1)) {
    case LUA_TTABLE: hvalue(L->top - 1)->htag = tag; break;
    case LUA_TUSERDATA: tsvalue(L->top - 1)->u.d.tag = tag; break;
    default: luaO_verror(L, "cannot change the tag of a %.20s", luaO_typename(L->top - 1));
    }
}

ZAMTA_EXPORT_C int lua_next(lua_State* L, int index)
{
    StkId t = Index(L, index);
    Node* n = luaH_next(L, hvalue(t), L->top - 1);
    if (n) {
        *(L->top - 1) = *key(n);
        *L->top = *val(n);
        incr_top;
        return 1;
    }
    L->top -= 1;
    return 0;
}

ZAMTA_EXPORT_C int lua_getn(lua_State* L, int index)
{
    Hash* h = hvalue(Index(L, index));
    const TObject* value = luaH_getstr(h, luaS_newliteral(L, "n"));
    if (ttype(value) == LUA_TNUMBER) return static_cast<int>(nvalue(value));
    Number max = 0;
    for (int i = 0; i < h->size; i++) {
        Node* n = &h->node[i];
        if (ttype(key(n)) == LUA_TNUMBER && ttype(val(n)) != LUA_TNIL && nvalue(key(n)) > max) max = nvalue(key(n));
    }
    return max > INT_MAX ? INT_MAX : static_cast<int>(max);
}

ZAMTA_EXPORT_C void lua_concat(lua_State* L, int n)
{
    if (n < 2) {
        if (n == 0) lua_pushstring(L, "");
        return;
    }
    StkId top = L->top;
    luaV_strconc(L, n, top);
    L->top = top - (n - 1);
    luaC_checkGC(L);
}

ZAMTA_EXPORT_C void* lua_newuserdata(lua_State* L, size_t size)
{
    TString* ts = luaS_newudata(L, size == 0 ? 1 : size, nullptr);
    tsvalue(L->top) = ts;
    ttype(L->top) = LUA_TUSERDATA;
    incr_top;
    return ts->u.d.value;
}
