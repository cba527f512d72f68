// Binding runtime: the type system, registration, argument checks, getters, pushers and errors that
// generated binding packages call to make program classes visible to scripts.
#pragma once

#include "Lua/Lua.h"

// Basic tags of the script language.
#define TOLUA_TUSERDATA 0
#define TOLUA_TNIL 1
#define TOLUA_TNUMBER 2
#define TOLUA_TSTRING 3
#define TOLUA_TTABLE 4
#define TOLUA_TFUNCTION 5

// Registration.
ZAMTA_EXPORT_C int tolua_open(lua_State* L);
ZAMTA_EXPORT_C void tolua_usertype(lua_State* L, const char* type);
ZAMTA_EXPORT_C void tolua_module(lua_State* L, const char* name);
ZAMTA_EXPORT_C void tolua_cclass(lua_State* L, const char* name, const char* base);
ZAMTA_EXPORT_C void tolua_function(lua_State* L, const char* parent, const char* name, lua_CFunction func);
ZAMTA_EXPORT_C void tolua_constant(lua_State* L, const char* parent, const char* name, double value);
ZAMTA_EXPORT_C void tolua_globalvar(lua_State* L, const char* name, lua_CFunction get, lua_CFunction set);
ZAMTA_EXPORT_C void tolua_tablevar(lua_State* L, const char* table, const char* field, lua_CFunction get,
                                   lua_CFunction set);
ZAMTA_EXPORT_C void tolua_globalarray(lua_State* L, const char* name, lua_CFunction get, lua_CFunction set);
ZAMTA_EXPORT_C void tolua_tablearray(lua_State* L, const char* table, const char* field, lua_CFunction get,
                                     lua_CFunction set);

// Types and checks.
ZAMTA_EXPORT_C int tolua_tag(lua_State* L, const char* type);
ZAMTA_EXPORT_C const char* tolua_type(lua_State* L, int lo);
ZAMTA_EXPORT_C int tolua_istype(lua_State* L, int narg, int tag, int def);
ZAMTA_EXPORT_C int tolua_arrayistype(lua_State* L, int narg, int tag, int dim, int def);
// Any value, of whatever type, is present at narg (def: it may be missing).
ZAMTA_EXPORT_C int tolua_isvalue(lua_State* L, int narg, int def);
ZAMTA_EXPORT_C int tolua_isnoobj(lua_State* L, int narg);
// 1 when the value at narg is user data of the bound type named `type` or of a type bound as
// derived from it; 0 for anything else (nil, other user data, a name that is not a bound type).
// Sets no error data: for program code that takes an object from a script.
ZAMTA_EXPORT_C int tolua_isusertype(lua_State* L, int narg, const char* type);
// Whether the tag is the tag of an array field's or global array's accessor tables.
ZAMTA_EXPORT_C int tolua_isarraytag(lua_State* L, int tag);
// The tag of the hidden tables of global variables (tolua_globalvar).
ZAMTA_EXPORT_C int tolua_globalvartag(lua_State* L);

// Getters: an index beyond the top gives the default.
ZAMTA_EXPORT_C double tolua_getnumber(lua_State* L, int narg, double def);
ZAMTA_EXPORT_C const char* tolua_getstring(lua_State* L, int narg, const char* def);
ZAMTA_EXPORT_C void* tolua_getuserdata(lua_State* L, int narg, void* def);
// A copy of `text` that lives as long as the process, for callees that keep the file tag they are
// given: cut to 255 bytes, pooled by text; past 4,096 distinct names every new one is "<script>".
// Null stays null.
ZAMTA_EXPORT_C const char* tolua_filetag(const char* text);
// Byte spans: the byte-pointer results of a state's bindings, the only places that byte arguments
// of that state may point into. A span is recorded with its length (nothing for null or an empty
// one; a state keeps its latest 32); all of a state's spans are dropped when its outermost script
// call returns and when one of its bindings frees or moves buffer memory.
ZAMTA_EXPORT_C void tolua_recordbytes(lua_State* L, const void* data, long long length);
// 1 when the user datum at narg and the `length` bytes from it lie inside one span of L (nil only
// with length 0); otherwise 0, with the argument's error data set for the "#f" text.
ZAMTA_EXPORT_C int tolua_isbytes(lua_State* L, int narg, long long length);
ZAMTA_EXPORT_C void tolua_dropbytes(lua_State* L);
// Pointer conversions between bound types whose base does not start at the object's own address,
// registered by the packages that know both types (process-wide; texts of static storage).
ZAMTA_EXPORT_C void tolua_addconversion(const char* from, const char* to, void* (*convert)(void*));
// The user datum at narg as a pointer to type `to`: converted when a conversion from its own type is
// registered, else unchanged.
ZAMTA_EXPORT_C void* tolua_castpointer(lua_State* L, int narg, const char* to);
ZAMTA_EXPORT_C void* tolua_getusertype(lua_State* L, int narg, void* def);
ZAMTA_EXPORT_C int tolua_getvalue(lua_State* L, int narg, int def);
ZAMTA_EXPORT_C int tolua_getbool(lua_State* L, int narg, int def);
ZAMTA_EXPORT_C double tolua_getfieldnumber(lua_State* L, int lo, int index, double def);
ZAMTA_EXPORT_C const char* tolua_getfieldstring(lua_State* L, int lo, int index, const char* def);
ZAMTA_EXPORT_C void* tolua_getfielduserdata(lua_State* L, int lo, int index, void* def);
ZAMTA_EXPORT_C void* tolua_getfieldusertype(lua_State* L, int lo, int index, void* def);
ZAMTA_EXPORT_C int tolua_getfieldvalue(lua_State* L, int lo, int index, int def);
ZAMTA_EXPORT_C int tolua_getfieldbool(lua_State* L, int lo, int index, int def);

// Pushers.
ZAMTA_EXPORT_C void tolua_pushnumber(lua_State* L, double value);
ZAMTA_EXPORT_C void tolua_pushstring(lua_State* L, const char* value);
ZAMTA_EXPORT_C void tolua_pushuserdata(lua_State* L, void* value);
ZAMTA_EXPORT_C void tolua_pushusertype(lua_State* L, void* value, int tag);
ZAMTA_EXPORT_C void tolua_pushvalue(lua_State* L, int lo);
ZAMTA_EXPORT_C void tolua_pushbool(lua_State* L, int value);
ZAMTA_EXPORT_C void tolua_pushfieldnumber(lua_State* L, int lo, int index, double v);
ZAMTA_EXPORT_C void tolua_pushfieldstring(lua_State* L, int lo, int index, const char* v);
ZAMTA_EXPORT_C void tolua_pushfielduserdata(lua_State* L, int lo, int index, void* v);
ZAMTA_EXPORT_C void tolua_pushfieldusertype(lua_State* L, int lo, int index, void* v, int tag);
ZAMTA_EXPORT_C void tolua_pushfieldvalue(lua_State* L, int lo, int index, int v);
ZAMTA_EXPORT_C void tolua_pushfieldbool(lua_State* L, int lo, int index, int v);

// Objects.
// Gives the user type a collector for the copies a script owns (tolua_doclone): value cells of a
// type without a class table, freed with the allocator that made them.
ZAMTA_EXPORT_C void tolua_cellcollector(lua_State* L, const char* type);
ZAMTA_EXPORT_C void* tolua_doclone(lua_State* L, void* value, int tag);
// The destructor that the collector runs on an object of the class (by name, process-wide; a text
// of static storage) that a script owns, when its class table has no "release" or "delete".
ZAMTA_EXPORT_C void tolua_adddestructor(const char* type, void (*destroy)(void*));
ZAMTA_EXPORT_C void* tolua_copy(lua_State* L, void* value, unsigned int size);
ZAMTA_EXPORT_C void tolua_takeownership(lua_State* L, int lo);
ZAMTA_EXPORT_C int tolua_cast(lua_State* L, int lo, const char* type);
ZAMTA_EXPORT_C int tolua_base(lua_State* L, int lo);
ZAMTA_EXPORT_C void tolua_class(lua_State* L, int lo, int lb);
ZAMTA_EXPORT_C void tolua_instance(lua_State* L, int instance, int classobj);
ZAMTA_EXPORT_C void tolua_foreach(lua_State* L, int lo, int f);
ZAMTA_EXPORT_C void tolua_using(lua_State* L, int module);

// Errors: raises a script error and does not return.
ZAMTA_EXPORT_C void tolua_error(lua_State* L, const char* msg) __attribute__((noreturn));
