// Accessors of a state for the program that embeds the VM, so that it never reaches into the
// state's layout.
#pragma once

#include "Lua/Lua.h"

// Host data: one pointer the program keeps in a state, tagged with a kind of its own (the address
// of any object of the program's). A reader gets the pointer only for the kind it was stored with.
ZAMTA_EXPORT_C void lua_sethostdata(lua_State* L, const void* kind, void* data);
ZAMTA_EXPORT_C void* lua_gethostdata(lua_State* L, const void* kind);

// The reference of the state's private registry.
ZAMTA_EXPORT_C int lua_privateref(lua_State* L);
ZAMTA_EXPORT_C void lua_setprivateref(lua_State* L, int ref);

// The string table the state interns into when it is not locked.
ZAMTA_EXPORT_C struct stringtable* lua_sharedstrings(lua_State* L);
// Locks the shared string table and the tag-method table: later strings stay in each state and the
// tag methods can no longer change.
ZAMTA_EXPORT_C void lua_lockshared(lua_State* L);
// 1 when both tables are locked.
ZAMTA_EXPORT_C int lua_issharedlocked(lua_State* L);

// Makes B borrow the frozen state S as lua_borrowshared does, whatever S's current frame holds,
// without linking B into S's list of borrowers (S's tag-method table never moves again).
ZAMTA_EXPORT_C void lua_borrowfrozen(lua_State* B, lua_State* S);

// Pushes reference `ref` of `from` onto `to`, whatever `from`'s current frame holds.
ZAMTA_EXPORT_C void lua_transplantref(lua_State* to, lua_State* from, int ref);
// Runs f(L, ud), catching script errors: 0, or the error's status.
ZAMTA_EXPORT_C int lua_runprotected(lua_State* L, void (*f)(lua_State* L, void* ud), void* ud);

// Replaces the string on top of the stack with the global it names, as lua_getglobal reads it
// (getglobal tag methods included).
ZAMTA_EXPORT_C void lua_getglobalnamed(lua_State* L);

// With `count` keys on top of the stack, the first on top and the others below it in order (the
// first a string, the others strings or nil): reads the first as lua_getglobalnamed does, then each
// next key in the value before as lua_gettable does (tag methods included) while that value is a
// table. Gives 1 with the keys replaced by the value at the end, or 0 with the keys popped when a
// value before the last is no table; *tables counts the tables looked into as it goes.
ZAMTA_EXPORT_C int lua_getglobalpath(lua_State* L, int count, unsigned* tables);

// Compiles a text chunk as lua_dobuffer does without running it: pushes the chunk's function and
// gives 0, or gives the error's status with nothing pushed. Precompiled chunks are refused.
ZAMTA_EXPORT_C int lua_compilebuffer(lua_State* L, const char* buff, size_t size, const char* name);

// Number of reference slots in use, and of those that are locked.
ZAMTA_EXPORT_C int lua_refslots(lua_State* L);
ZAMTA_EXPORT_C int lua_lockedrefs(lua_State* L);

// Direct reads of tables that a caller keeps alive (for lookup caches on hot paths). A table
// handle stays valid while the table is reachable; a key made by lua_fixedkey lives as long as the
// string table it was interned in.
struct lua_Table;
struct lua_Key;
ZAMTA_EXPORT_C lua_Table* lua_reftable(lua_State* L, int ref);  // null unless ref holds a table
ZAMTA_EXPORT_C lua_Table* lua_totable(lua_State* L, int index);  // null unless a table
ZAMTA_EXPORT_C lua_State* lua_tableowner(const lua_Table* t);
ZAMTA_EXPORT_C lua_Key* lua_fixedkey(lua_State* L, const char* text);
ZAMTA_EXPORT_C void lua_pushrawi(lua_State* L, const lua_Table* t, int n);
ZAMTA_EXPORT_C void lua_pushrawkey(lua_State* L, const lua_Table* t, lua_Key* key);
// t[n] when it is a number (else 0 and *found 0), a string (else null), a user datum (else null).
ZAMTA_EXPORT_C double lua_rawnumberi(const lua_Table* t, int n, int* found);
ZAMTA_EXPORT_C const char* lua_rawstringi(const lua_Table* t, int n);
ZAMTA_EXPORT_C void* lua_rawuserdatai(const lua_Table* t, int n, size_t* size);
