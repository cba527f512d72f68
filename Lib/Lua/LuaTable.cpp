// Tables: hash part with chained scatter and Brent's variation, as the interpreter's only
// structured type.
#include "Lua/LuaObject.h"

#include <cstring>

// Implements Lua tables as one vector of nodes in which colliding keys are chained through next.
// Lookups start at a key's main position and follow the chain; luaH_set returns the address of a
// value slot and leaves the storing to its caller. Chains hold only if a key's main position stays
// the same, which luaH_remove respects when it replaces a key. An insertion that uses up the last
// free node rebuilds the vector, so slot addresses obtained before it become invalid.
#define TagDefault LUA_TTABLE

static inline Node* numberposition(const Hash* t, Number d)
{
    // The range test keeps the conversion defined; NaN fails it too and goes to node 0. The
    // fraction is cut off, so 1 and 1.5 share a chain.
    const long long v = (d >= -9.2e18 && d <= 9.2e18) ? static_cast<long long>(d) : 0;
    // The mask works as a remainder only because the size is a power of two.
    return &t->node[static_cast<unsigned long>(v) & static_cast<unsigned long>(t->size - 1)];
}

static Node* mainposition(const Hash* t, const TObject* key)
{
    unsigned long h;
    switch (ttype(key)) {
    case LUA_TNUMBER: return numberposition(t, nvalue(key));
    case LUA_TSTRING: h = tsvalue(key)->u.s.hash; break;
    // Objects hash by address; the shift drops low bits that alignment tends to leave equal.
    case LUA_TUSERDATA: h = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(tsvalue(key)) >> 3); break;
    case LUA_TTABLE: h = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(hvalue(key)) >> 3); break;
    case LUA_TFUNCTION: h = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(clvalue(key)) >> 3); break;
    // A key type without a main position, such as nil: reading gives nil, while luaH_set raises an
    // error.
    default: return nullptr;
    }
    return &t->node[h & (t->size - 1)];
}

unsigned long luaH_hash(lua_State*, const TObject* key)
{
    return static_cast<unsigned long>(ttype(key));
}

static const TObject* luaH_getany(const Hash* t, const TObject* key)
{
    Node* n = mainposition(t, key);
    if (!n) return &luaO_nilobject;
    do {
        if (luaO_equalObj(key, &n->key)) return &n->val;
        n = n->next;
    } while (n);
    return &luaO_nilobject;
}

const TObject* luaH_getnum(const Hash* t, Number key)
{
    Node* n = numberposition(t, key);
    do {
        if (ttype(&n->key) == LUA_TNUMBER && nvalue(&n->key) == key) return &n->val;
        n = n->next;
    } while (n);
    return &luaO_nilobject;
}

const TObject* luaH_get(lua_State*, const Hash* t, const TObject* key)
{
    switch (ttype(key)) {
    case LUA_TNUMBER: return luaH_getnum(t, nvalue(key));
    case LUA_TSTRING: return luaH_getstr(t, tsvalue(key));
    default: return luaH_getany(t, key);
    }
}

Node* luaH_next(lua_State* L, const Hash* t, const TObject* key)
{
    int i;
    if (ttype(key) == LUA_TNIL) i = 0;
    else {
        const TObject* v = luaH_get(L, t, key);
        if (v == &luaO_nilobject) lua_error(L, "invalid key for `next'");
        // Turns the slot address back into a node index. A key whose value has been set to nil
        // still has its node, so entries can be cleared during a traversal.
        i = static_cast<int>((reinterpret_cast<const char*>(v) - reinterpret_cast<const char*>(&t->node[0].val)) /
                             static_cast<long>(sizeof(Node))) + 1;
    }
    for (; i < t->size; i++) {
        Node* n = node(t, i);
        if (ttype(val(n)) != LUA_TNIL) return n;
    }
    return nullptr;
}

// Replaces a key by an unused number with the same main position, so the chain through its node
// stays intact. In a table of size 8, a key with main position 3 tries 3, 11, 19 and so on.
void luaH_remove(Hash* t, TObject* key)
{
    if (ttype(key) == LUA_TNUMBER || (ttype(key) == LUA_TSTRING && tsvalue(key)->len <= 30)) return;
    Node* mp = mainposition(t, key);
    int n = static_cast<int>(mp - &t->node[0]);
    while (luaH_getnum(t, n) != &luaO_nilobject) {
        if (n >= MAX_INT - t->size) return;
        n += t->size;
    }
    ttype(key) = LUA_TNUMBER;
    nvalue(key) = n;
}

static void setnodevector(lua_State* L, Hash* t, lint32 size)
{
    if (size > MAX_INT) lua_error(L, "table overflow");
    t->node = luaM_newvector(L, size, Node);
    for (int i = 0; i < size; i++) {
        ttype(&t->node[i].key) = ttype(&t->node[i].val) = LUA_TNIL;
        t->node[i].next = nullptr;
    }
    t->size = size;
    // Free nodes are handed out from the top of the vector downwards.
    t->firstfree = &t->node[size - 1];
}

Hash* luaH_new(lua_State* L, int size)
{
    Hash* t = luaM_new(L, Hash);
    t->htag = TagDefault;
    t->next = L->roottable;
    L->roottable = t;
    t->mark = t;
    // Size and node are set before the allocation below, which can raise an error while the table
    // is already in L's list.
    t->size = 0;
    t->node = nullptr;
    t->owner = L;
    setnodevector(L, t, luaO_power2(size));
    return t;
}

// Does not take the table out of L->roottable; that is left to the caller.
void luaH_free(lua_State* L, Hash* t)
{
    luaM_free(L, t->node);
    luaM_free(L, t);
}

static int numuse(const Hash* t)
{
    int realuse = 0;
    for (int i = 0; i < t->size; i++)
        if (ttype(&t->node[i].val) != LUA_TNIL) realuse++;
    return realuse;
}

static TObject* insertkey(lua_State* L, Hash* t, Node* mp, const TObject* key);

static void rehash(lua_State* L, Hash* t)
{
    int oldsize = t->size;
    Node* nold = t->node;
    int nelems = numuse(t);
    // Only non-nil values count. At size 16, 12 or more double the vector, 4 or fewer halve it,
    // and anything between rebuilds it at 16, which clears out dead keys.
    if (nelems >= oldsize - oldsize / 4) setnodevector(L, t, static_cast<lint32>(oldsize) * 2);
    else if (nelems <= oldsize / 4 && oldsize > MINPOWER2) setnodevector(L, t, oldsize / 2);
    else setnodevector(L, t, oldsize);
    // The keys are distinct and the new vector is large enough: each goes straight in.
    for (int i = 0; i < oldsize; i++) {
        Node* old = nold + i;
        if (ttype(&old->val) != LUA_TNIL) *insertkey(L, t, mainposition(t, &old->key), &old->key) = old->val;
    }
    luaM_free(L, nold);
}

// The slot of key (or null): numbers and strings, the usual keys, compare in place.
static inline Node* findkey(Node* n, const TObject* key)
{
    switch (ttype(key)) {
    case LUA_TNUMBER: {
        const Number k = nvalue(key);
        do {
            if (ttype(&n->key) == LUA_TNUMBER && nvalue(&n->key) == k) return n;
            n = n->next;
        } while (n);
        return nullptr;
    }
    case LUA_TSTRING: {
        const TString* k = tsvalue(key);
        do {
            // Strings compare by address, so equal text in two TString objects makes two different
            // keys.
            if (ttype(&n->key) == LUA_TSTRING && tsvalue(&n->key) == k) return n;
            n = n->next;
        } while (n);
        return nullptr;
    }
    default:
        do {
            if (luaO_equalObj(key, &n->key)) return n;
            n = n->next;
        } while (n);
        return nullptr;
    }
}

TObject* luaH_set(lua_State* L, Hash* t, const TObject* key)
{
    Node* mp = mainposition(t, key);
    if (!mp) lua_error(L, "table index is nil");
    // A key whose value is nil is found as well, and its node is used again.
    if (Node* n = findkey(mp, key)) return &n->val;
    return insertkey(L, t, mp, key);
}

// Puts a key that the table does not hold at its main position mp (moving a colliding node that
// is not in its own main position), growing the table when no free node is left.
static TObject* insertkey(lua_State* L, Hash* t, Node* mp, const TObject* key)
{
    Node* n;
    if (ttype(&mp->key) != LUA_TNIL) {
        Node* othern;
        n = t->firstfree;
        // Overflow nodes come from firstfree, which only moves down, so a displaced node can lie
        // only above it. Such a node moves to the free place and the new key gets its main
        // position.
        if (mp > n && (othern = mainposition(t, &mp->key)) != mp) {
            while (othern->next != mp) othern = othern->next;
            othern->next = n;
            *n = *mp;
            mp->next = nullptr;
        }
        else {
            // The colliding node is at home, so the new key takes the free node and is linked in
            // right behind it.
            n->next = mp->next;
            mp->next = n;
            mp = n;
        }
    }
    mp->key = *key;
    ttype(&mp->val) = LUA_TNIL;
    for (;;) {
        // Each insertion ends with a free node in reserve, which the next collision relies on.
        if (ttype(&t->firstfree->key) == LUA_TNIL) return &mp->val;
        else if (t->firstfree == t->node) break;
        else t->firstfree--;
    }
    // The new key still has a nil value, so rehash drops it and luaH_set has to insert it again.
    rehash(L, t);
    return luaH_set(L, t, key);
}

TObject* luaH_setint(lua_State* L, Hash* t, int key)
{
    TObject index;
    ttype(&index) = LUA_TNUMBER;
    nvalue(&index) = key;
    return luaH_set(L, t, &index);
}

void luaH_setstrnum(lua_State* L, Hash* t, TString* key, Number val)
{
    TObject index;
    ttype(&index) = LUA_TSTRING;
    tsvalue(&index) = key;
    TObject* value = luaH_set(L, t, &index);
    ttype(value) = LUA_TNUMBER;
    nvalue(value) = val;
}

// An absent global gives the address of luaO_nilobject, not a null pointer.
const TObject* luaH_getglobal(lua_State* L, const char* name) { return luaH_getstr(L->gt, luaS_new(L, name)); }
