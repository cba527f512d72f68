#include "Lua/LuaHost.h"

#include "Lua/LuaObject.h"

namespace {
Hash* H(const lua_Table* t) { return reinterpret_cast<Hash*>(const_cast<lua_Table*>(t)); }
}  // namespace

ZAMTA_EXPORT_C void lua_sethostdata(lua_State* L, const void* kind, void* data)
{
    L->hostkind = kind;
    L->hostdata = data;
}

ZAMTA_EXPORT_C void* lua_gethostdata(lua_State* L, const void* kind)
{
    return L->hostkind == kind ? L->hostdata : nullptr;
}

ZAMTA_EXPORT_C int lua_privateref(lua_State* L) { return L->privateref; }
ZAMTA_EXPORT_C void lua_setprivateref(lua_State* L, int ref) { L->privateref = ref; }

ZAMTA_EXPORT_C stringtable* lua_sharedstrings(lua_State* L) { return L->sharedstrt; }

ZAMTA_EXPORT_C void lua_lockshared(lua_State* L)
{
    L->sharedstrtlocked = 1;
    L->TMlocked = 1;
}

ZAMTA_EXPORT_C int lua_issharedlocked(lua_State* L) { return L->sharedstrtlocked && L->TMlocked; }

ZAMTA_EXPORT_C void lua_borrowfrozen(lua_State* B, lua_State* S)
{
    StkId savedBase = S->Cbase;
    S->Cbase = S->top;
    lua_borrowshared(B, S);
    S->Cbase = savedBase;
    if (B->tmowner == S) {
        lua_State** p = &S->borrowers;
        while (*p && *p != B) p = &(*p)->nextborrower;
        if (*p) *p = B->nextborrower;
        B->nextborrower = nullptr;
        B->tmowner = nullptr;
    }
}

ZAMTA_EXPORT_C void lua_transplantref(lua_State* to, lua_State* from, int ref)
{
    StkId savedBase = from->Cbase;
    from->Cbase = from->top;
    lua_getref(from, ref);
    lua_transplant(to, from);
    from->Cbase = savedBase;
}

ZAMTA_EXPORT_C int lua_runprotected(lua_State* L, void (*f)(lua_State* L, void* ud), void* ud)
{
    return luaD_runprotected(L, f, ud);
}

ZAMTA_EXPORT_C void lua_getglobalnamed(lua_State* L)
{
    StkId slot = L->top - 1;
    const TObject* value = luaV_getglobal(L, tsvalue(slot));
    *slot = *value;
    L->top = slot + 1;
}

ZAMTA_EXPORT_C int lua_getglobalpath(lua_State* L, int count, unsigned* tables)
{
    StkId value = L->top - 1;
    *value = *luaV_getglobal(L, tsvalue(value));
    L->top = value + 1;
    for (int i = 1; i < count; ++i) {
        // The value on top, the next key below it.
        StkId top = L->top;
        if (ttype(top - 1) != LUA_TTABLE) {
            L->top = top - (count - i + 1);
            return 0;
        }
        ++*tables;
        const TObject table = *(top - 1);
        *(top - 1) = *(top - 2);
        *(top - 2) = table;
        *(top - 1) = *luaV_gettable(L, top - 2);
        *(top - 2) = *(top - 1);
        L->top = top - 1;
    }
    return 1;
}

ZAMTA_EXPORT_C int lua_compilebuffer(lua_State* L, const char* buff, size_t size, const char* name)
{
    return luaD_compilechunk(L, buff, size, name, false);
}

ZAMTA_EXPORT_C int lua_refslots(lua_State* L) { return L->refSize; }

ZAMTA_EXPORT_C int lua_lockedrefs(lua_State* L)
{
    int n = 0;
    for (int i = 0; i < L->refSize; ++i) n += L->refArray[i].st == LOCK;
    return n;
}

ZAMTA_EXPORT_C lua_Table* lua_reftable(lua_State* L, int ref)
{
    if (ref < 0 || ref >= L->refSize) return nullptr;
    const Ref& r = L->refArray[ref];
    if ((r.st != LOCK && r.st != HOLD) || ttype(&r.o) != LUA_TTABLE) return nullptr;
    return reinterpret_cast<lua_Table*>(hvalue(&r.o));
}

ZAMTA_EXPORT_C lua_Table* lua_totable(lua_State* L, int index)
{
    if (lua_type(L, index) != LUA_TTABLE) return nullptr;
    const TObject* o = index > 0 ? L->Cbase + (index - 1) : L->top + index;
    return reinterpret_cast<lua_Table*>(hvalue(o));
}

ZAMTA_EXPORT_C lua_State* lua_tableowner(const lua_Table* t) { return H(t)->owner; }

ZAMTA_EXPORT_C lua_Key* lua_fixedkey(lua_State* L, const char* text) { return reinterpret_cast<lua_Key*>(luaS_newfixed(L, text)); }

namespace {
void Push(lua_State* L, const TObject* o)
{
    *L->top = *o;
    incr_top;
}
}  // namespace

ZAMTA_EXPORT_C void lua_pushrawi(lua_State* L, const lua_Table* t, int n) { Push(L, luaH_getnum(H(t), n)); }

ZAMTA_EXPORT_C void lua_pushrawkey(lua_State* L, const lua_Table* t, lua_Key* key)
{
    Push(L, luaH_getstr(H(t), reinterpret_cast<TString*>(key)));
}

ZAMTA_EXPORT_C double lua_rawnumberi(const lua_Table* t, int n, int* found)
{
    const TObject* o = luaH_getnum(H(t), n);
    *found = ttype(o) == LUA_TNUMBER;
    return *found ? nvalue(o) : 0;
}

ZAMTA_EXPORT_C const char* lua_rawstringi(const lua_Table* t, int n)
{
    const TObject* o = luaH_getnum(H(t), n);
    return ttype(o) == LUA_TSTRING ? svalue(o) : nullptr;
}

ZAMTA_EXPORT_C void* lua_rawuserdatai(const lua_Table* t, int n, size_t* size)
{
    const TObject* o = luaH_getnum(H(t), n);
    if (ttype(o) != LUA_TUSERDATA) return nullptr;
    *size = tsvalue(o)->len;
    return tsvalue(o)->u.d.value;
}
