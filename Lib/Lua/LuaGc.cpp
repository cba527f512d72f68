// Mark-and-sweep collector. A state marks and frees only the objects it created: objects of
// another state reached through shared tables or moved values are left alone.
#include "Lua/LuaObject.h"

namespace {
// Collects the garbage of one state in two phases. markall starts from the globals, tag methods,
// stack and locked references and follows closures and tables through the work lists held here
// until both are empty. luaC_collect then sweeps each kind of object, dropping what is unmarked
// and resetting ordinary marks for the next cycle. A closure or table is unmarked when its mark
// field points to itself; once marked, the same field links the work list. Dead userdata pass
// through their tag's collected list so that a gc tag method can run before they are freed.
struct GCState
{
    lua_State* L;
    Hash* tmark;
    Closure* cmark;
};

bool InChain(const stringtable* tb, const TString* ts, unsigned long h)
{
    // An empty table has no chain to index, and the mask below needs a size that is a power of
    // two.
    if (tb->size == 0) return false;
    for (const TString* p = tb->hash[h & (tb->size - 1)]; p; p = p->nexthash)
        if (p == ts) return true;
    return false;
}

// Ownership is settled by finding the very object, by address, in this state's own chains; an
// equal string of another state does not count.
bool OwnsString(lua_State* L, const TString* ts) { return InChain(&L->localstrt, ts, ts->u.s.hash); }

bool OwnsUdata(lua_State* L, const TString* ts)
{
    // This must be the same hash that files userdata in udt, or living ones would seem foreign,
    // stay unmarked and be swept.
    return InChain(&L->udt, ts, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(ts->u.d.value) >> 3));
}

void strmark(lua_State* L, TString* s)
{
    if (s && s->marked == 0 && OwnsString(L, s)) s->marked = 1;
}

void udmark(lua_State* L, TString* s)
{
    if (s->marked == 0 && OwnsUdata(L, s)) s->marked = 1;
}

void protomark(lua_State* L, Proto* f)
{
    if (f->marked || f->owner != L) return;
    f->marked = 1;
    strmark(L, f->source);
    for (int i = 0; i < f->nkstr; i++) strmark(L, f->kstr[i]);
    for (int i = 0; i < f->nkproto; i++) protomark(L, f->kproto[i]);
    for (int i = 0; i < f->nlocvars; i++) strmark(L, f->locvars[i].varname);
}

void markclosure(GCState* st, Closure* cl)
{
    if (cl->owner != st->L || ismarked(cl)) return;
    if (!cl->isC) protomark(st->L, cl->f.l);
    // The prototype is marked at once, but the upvalues wait until markall takes the closure off
    // the list. This avoids deep recursion through long chains of closures and tables.
    cl->mark = st->cmark;
    st->cmark = cl;
}

void marktable(GCState* st, Hash* h)
{
    if (h->owner != st->L || ismarked(h)) return;
    h->mark = st->tmark;
    st->tmark = h;
}

void markobject(GCState* st, TObject* o)
{
    switch (ttype(o)) {
    case LUA_TUSERDATA: udmark(st->L, tsvalue(o)); break;
    case LUA_TSTRING: strmark(st->L, tsvalue(o)); break;
    // An active call appears on the stack as a mark, and its function must survive until the call
    // returns.
    case LUA_TMARK: markclosure(st, infovalue(o)->func); break;
    case LUA_TFUNCTION: markclosure(st, clvalue(o)); break;
    case LUA_TTABLE: marktable(st, hvalue(o)); break;
    default: break;
    }
}

void traversetable(GCState* st, Hash* h)
{
    for (int i = 0; i < h->size; i++) {
        Node* n = node(h, i);
        if (ttype(val(n)) == LUA_TNIL) {
            if (ttype(key(n)) != LUA_TNIL) {
                luaH_remove(h, key(n));
                // Kept keys (short strings) stay alive so that the chain can still hash them.
                if (ttype(key(n)) != LUA_TNUMBER) markobject(st, key(n));
            }
        }
        else {
            markobject(st, key(n));
            markobject(st, val(n));
        }
    }
}

void markall(lua_State* L)
{
    GCState st{L, nullptr, nullptr};
    // A globals table owned by another state is left to that state. The null mark ends the work
    // list and still counts as marked, since it does not point to the table itself.
    if (L->gt->owner == L && !ismarked(L->gt)) {
        L->gt->mark = nullptr;
        st.tmark = L->gt;
    }
    if (L->TMtable)
        for (int e = 0; e < TM_N; e++)
            for (int t = 0; t <= L->last_tag; t++) {
                Closure* cl = luaT_gettm(L, t, e);
                if (cl) markclosure(&st, cl);
            }
    for (StkId o = L->stack; o < L->top; o++) markobject(&st, o);
    for (int i = 0; i < L->refSize; i++)
        if (L->refArray[i].st == LOCK) markobject(&st, &L->refArray[i].o);
    // Taking an object off a list leaves its mark field alone, so it still counts as marked and a
    // cycle of references cannot queue it twice.
    for (;;) {
        if (st.cmark) {
            Closure* f = st.cmark;
            st.cmark = f->mark;
            for (int i = 0; i < f->nupvalues; i++) markobject(&st, &f->upvalue[i]);
        }
        else if (st.tmark) {
            Hash* h = st.tmark;
            st.tmark = h->mark;
            traversetable(&st, h);
        }
        else break;
    }
}

// Foreign objects count as marked, so references to them are not declared collected by a state
// that will not free them.
int hasmark(lua_State* L, const TObject* o)
{
    switch (ttype(o)) {
    case LUA_TSTRING: return !OwnsString(L, tsvalue(o)) || tsvalue(o)->marked;
    case LUA_TUSERDATA: return !OwnsUdata(L, tsvalue(o)) || tsvalue(o)->marked;
    case LUA_TTABLE: return hvalue(o)->owner != L || ismarked(hvalue(o));
    case LUA_TFUNCTION: return clvalue(o)->owner != L || ismarked(clvalue(o));
    default: return 1;
    }
}

void invalidaterefs(lua_State* L)
{
    for (int i = 0; i < L->refSize; i++) {
        Ref* r = &L->refArray[i];
        // HOLD references do not keep their object alive. This step belongs between marking and
        // sweeping: earlier nothing is marked, later the marks are reset and dead objects freed.
        if (r->st == HOLD && !hasmark(L, &r->o)) r->st = COLLECTED;
    }
}

void collectproto(lua_State* L)
{
    // p points to the link that leads to the current object, so unlinking the head of the list
    // needs no special case.
    Proto** p = &L->rootproto;
    Proto* next;
    while ((next = *p) != nullptr) {
        if (next->marked) {
            next->marked = 0;
            p = &next->next;
        }
        else {
            *p = next->next;
            luaF_freeproto(L, next);
        }
    }
}

void collectclosure(lua_State* L)
{
    Closure** p = &L->rootcl;
    Closure* next;
    while ((next = *p) != nullptr) {
        if (ismarked(next)) {
            next->mark = next;
            p = &next->next;
        }
        else {
            *p = next->next;
            luaF_freeclosure(L, next);
        }
    }
}

void collecttable(lua_State* L)
{
    Hash** p = &L->roottable;
    Hash* next;
    while ((next = *p) != nullptr) {
        if (ismarked(next)) {
            next->mark = next;
            p = &next->next;
        }
        else {
            *p = next->next;
            luaH_free(L, next);
        }
    }
}

void collectstringtable(lua_State* L, stringtable* tb, int all)
{
    for (int i = 0; i < tb->size; i++) {
        const int ahead = i + kStringChainFetchAhead;
        if (ahead < tb->size && tb->hash[ahead]) __builtin_prefetch(tb->hash[ahead]);
        TString** p = &tb->hash[i];
        TString* next;
        while ((next = *p) != nullptr) {
            if (next->marked && !all) {
                // Only the value 1 is an ordinary mark. A higher one is left standing, so the
                // string outlives normal cycles and goes only when all is set.
                if (next->marked == 1) next->marked = 0;
                p = &next->nexthash;
            }
            else {
                *p = next->nexthash;
                tb->nuse--;
                luaM_free(L, next);
            }
        }
    }
    // At most one halving per sweep: 1024 chains holding 200 strings are below the limit of 256
    // and become 512.
    if (tb->nuse < static_cast<lint32>(tb->size / 4) && tb->size > 10) luaS_resize(L, tb, tb->size / 2);
}

void collectudata(lua_State* L, int all)
{
    for (int i = 0; i < L->udt.size; i++) {
        TString** p = &L->udt.hash[i];
        TString* next;
        while ((next = *p) != nullptr) {
            if (next->marked && !all) {
                next->marked = 0;
                p = &next->nexthash;
            }
            else {
                *p = next->nexthash;
                L->udt.nuse--;
                if (L->TMtable) {
                    int tag = next->u.d.tag;
                    // A tag outside the table goes to list 0, so the block still reaches
                    // callgcTMudata, which frees it.
                    if (tag < 0 || tag > L->last_tag) tag = 0;
                    next->nexthash = L->TMtable[tag].collected;
                    L->TMtable[tag].collected = next;
                }
                else luaM_free(L, next);
            }
        }
    }
}

// Moves the userdata of tags with a collector onto their tags' collected lists, leaving the rest
// (plain userdata among them) in place.
void separatecollected(lua_State* L)
{
    if (!L->TMtable) return;
    for (int i = 0; i < L->udt.size; i++) {
        TString** p = &L->udt.hash[i];
        TString* next;
        while ((next = *p) != nullptr) {
            const int tag = next->u.d.tag;
            if (tag <= 0 || tag > L->last_tag || luaT_gettm(L, tag, TM_GC) == nullptr) {
                p = &next->nexthash;
                continue;
            }
            *p = next->nexthash;
            L->udt.nuse--;
            next->nexthash = L->TMtable[tag].collected;
            L->TMtable[tag].collected = next;
        }
    }
}

void callgcTM(lua_State* L, const TObject* o)
{
    Closure* tm = luaT_gettmbyObj(L, o, TM_GC);
    if (tm != nullptr) {
        // The former value is put back rather than 1, as hooks may already be off around the
        // collection.
        int oldah = L->allowhooks;
        L->allowhooks = 0;
        luaD_checkstack(L, 2);
        clvalue(L->top) = tm;
        ttype(L->top) = LUA_TFUNCTION;
        *(L->top + 1) = *o;
        L->top += 2;
        luaD_call(L, L->top - 2, 0);
        L->allowhooks = oldah;
    }
}

void callgcTMudata(lua_State* L)
{
    if (!L->TMtable) return;
    TObject o;
    ttype(&o) = LUA_TUSERDATA;
    // Tag methods can allocate; raising the threshold first keeps them from starting a nested
    // collection at once.
    L->GCthreshold = 2 * L->nblocks;
    for (int tag = L->last_tag; tag >= 0; tag--) {
        TString* udata;
        while ((udata = L->TMtable[tag].collected) != nullptr) {
            // The userdata is unlinked before its tag method runs and freed right after, so the
            // method must not keep it.
            L->TMtable[tag].collected = udata->nexthash;
            tsvalue(&o) = udata;
            callgcTM(L, &o);
            luaM_free(L, udata);
        }
    }
}

void checkMbuffer(lua_State* L)
{
    // Shrinks by one step per collection: 2048 becomes 1024, then 512, where it stops.
    if (L->Mbuffsize > 512) {
        size_t newsize = L->Mbuffsize / 2;
        luaM_reallocvector(L, L->Mbuffer, newsize, char);
        L->Mbuffsize = newsize;
    }
}
}  // namespace

void luaC_collect(lua_State* L, int all)
{
    // Closing: the collectors run first, while the tables and plain userdata they look objects up
    // in (a binding's table of the objects a script owns) are still whole.
    if (all) separatecollected(L), callgcTMudata(L);
    // Userdata go before the rest because their tag methods run code that needs the strings,
    // tables and closures swept further down.
    collectudata(L, all);
    callgcTMudata(L);
    collectstringtable(L, &L->localstrt, all);
    // Ordinary cycles do not touch the shared string table; it is emptied on closing, and only by
    // the state that owns it.
    if (all && L->ownstrt && L->sharedstrt) collectstringtable(L, L->sharedstrt, all);
    collecttable(L);
    collectproto(L);
    collectclosure(L);
    if (all) collectudata(L, all), callgcTMudata(L);
}

void luaC_collectgarbage(lua_State* L)
{
    markall(L);
    invalidaterefs(L);
    luaC_collect(L, 0);
    checkMbuffer(L);
    // With nblocks at 300 the next collection is due at 600. The gc tag method for nil runs last,
    // as a signal that the cycle is over, and what it allocates counts towards the next one.
    L->GCthreshold = 2 * L->nblocks;
    callgcTM(L, &luaO_nilobject);
}
