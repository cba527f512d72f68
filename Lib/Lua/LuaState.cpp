// Interpreter state: opening with a shared or own string table, the two registries, closing,
// and the moves of values and registry entries between states.
#include "Lua/LuaObject.h"

#include <cstring>

namespace {
void f_luaopen(lua_State* L, void* ud)
{
    int stacksize = *static_cast<int*>(ud);
    if (stacksize == 0) stacksize = 1024;
    else stacksize += LUA_MINSTACK;
    L->gt = luaH_new(L, 10);
    luaD_init(L, stacksize);
    luaS_init(L);
    luaX_init(L);
    luaT_init(L);
    lua_newtable(L);
    lua_ref(L, 1);
    lua_newtable(L);
    L->privateref = lua_ref(L, 1);
}
}  // namespace

ZAMTA_EXPORT_C lua_State* lua_open(lua_OpenArgs args)
{
    lua_State* L = static_cast<lua_State*>(luaM_realloc(nullptr, nullptr, sizeof(lua_State)));
    if (L == nullptr) return nullptr;
    std::memset(L, 0, sizeof *L);
    if (args.ownstrt) {
        L->sharedstrt = static_cast<stringtable*>(luaM_realloc(nullptr, nullptr, sizeof(stringtable)));
        if (!L->sharedstrt) {
            luaM_realloc(nullptr, L, 0);
            return nullptr;
        }
        L->sharedstrt->size = 0;
        L->sharedstrt->nuse = 0;
        L->sharedstrt->hash = nullptr;
        L->ownstrt = 1;
    }
    else {
        // Strings that a state puts into a table it does not own would be freed by the owner;
        // a borrowing state keeps its new strings in its own table from the start.
        L->sharedstrt = args.sharedstrt;
        L->sharedstrtlocked = 1;
    }
    L->last_tag = -1;
    L->refFree = NONEXT;
    L->nblocks = sizeof(lua_State) + (L->ownstrt ? sizeof(stringtable) : 0);
    L->GCthreshold = MAX_INT;
    L->allowhooks = 1;
    if (!L->sharedstrt) {
        luaM_realloc(nullptr, L, 0);
        return nullptr;
    }
    int stacksize = args.stacksize;
    if (luaD_runprotected(L, f_luaopen, &stacksize) != 0) {
        lua_close(L);
        return nullptr;
    }
    L->GCthreshold = 2 * L->nblocks;
    return L;
}

static void unlinkborrower(lua_State* B)
{
    if (lua_State* S = B->tmowner) {
        lua_State** p = &S->borrowers;
        while (*p && *p != B) p = &(*p)->nextborrower;
        if (*p) *p = B->nextborrower;
        B->tmowner = nullptr;
        B->nextborrower = nullptr;
        B->TMtable = nullptr;
    }
}

ZAMTA_EXPORT_C void lua_close(lua_State* L)
{
    // A borrower never frees the owner's tag-method table; an owner leaves its borrowers unlinked.
    unlinkborrower(L);
    for (lua_State* b = L->borrowers; b;) {
        lua_State* next = b->nextborrower;
        b->tmowner = nullptr;
        b->nextborrower = nullptr;
        b = next;
    }
    L->borrowers = nullptr;
    if (L->stack) {
        L->top = L->stack;
        L->Cbase = L->stack;
    }
    luaC_collect(L, 1);
    // Objects that survived the full sweep (none normally) are released with the state.
    luaS_freeall(L, &L->localstrt);
    luaS_freeall(L, &L->udt);
    if (L->ownstrt && L->sharedstrt) luaS_freeall(L, L->sharedstrt);
    luaM_free(L, L->stack);
    if (L->TMtable) luaM_free(L, L->TMtable);
    luaM_free(L, L->refArray);
    if (L->ownstrt) luaM_realloc(nullptr, L->sharedstrt, 0);
    luaM_free(L, L->Mbuffer);
    luaM_realloc(nullptr, L, 0);
}

ZAMTA_EXPORT_C void lua_setref(lua_State* L, int ref)
{
    L->refArray[ref].o = *(L->top - 1);
    L->top--;
}

ZAMTA_EXPORT_C void lua_transplant(lua_State* to, lua_State* from)
{
    luaD_checkstack(to, 1);
    *to->top = *from->Cbase;
    to->top++;
    from->top--;
}

ZAMTA_EXPORT_C void lua_borrowshared(lua_State* B, lua_State* S)
{
    // The system state's registry becomes reference 0 of the borrower.
    lua_getref(S, 0);
    lua_transplant(B, S);
    lua_setref(B, 0);
    if (!B->TMlocked && B->TMtable != S->TMtable) luaM_free(B, B->TMtable);
    if (B->tmowner == nullptr) {
        B->tmowner = S;
        B->nextborrower = S->borrowers;
        S->borrowers = B;
    }
    B->TMtable = S->TMtable;
    B->TMlocked = 1;
    B->sharedstrt = S->sharedstrt;
    B->sharedstrtlocked = 1;
    B->last_tag = S->last_tag;
}

ZAMTA_EXPORT_C void lua_releaseshared(lua_State* B)
{
    unlinkborrower(B);
    B->TMtable = nullptr;
    lua_pushnil(B);
    lua_setref(B, 0);
}
