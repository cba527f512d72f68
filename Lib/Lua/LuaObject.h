// Internal objects, state and cross-module entry points of the interpreter core.
#pragma once

#include "Lua/Lua.h"

#include <cstddef>
#include <cstdio>
#include <cstdint>

using Number = double;
using Instruction = uint32_t;
using lint32 = int32_t;

#define LUA_TMARK 6
#define NUM_TAGS 6
#define MAX_INT 2147483645
#define MAX_SIZET 4294967293u
#define EXTRA_STACK 40
#define MINPOWER2 4
#define MAXBUFFSIZE 4294967293u

struct TString;
struct Closure;
struct Hash;
struct CallInfo;
struct Proto;

struct lua_TObject
{
    int ttype;
    union
    {
        TString* ts;
        Closure* cl;
        Hash* a;
        CallInfo* i;
        Number n;
    } value;
};
using TObject = lua_TObject;
using StkId = TObject*;

#define ttype(o) ((o)->ttype)
#define nvalue(o) ((o)->value.n)
#define tsvalue(o) ((o)->value.ts)
#define clvalue(o) ((o)->value.cl)
#define hvalue(o) ((o)->value.a)
#define infovalue(o) ((o)->value.i)
#define svalue(o) (tsvalue(o)->str)

// Copies a value field by field. A value often has just been written as its type and its payload
// separately (arithmetic stores only the number); one 16-byte read of both would wait for those
// stores to retire instead of taking them from the store buffer.
inline void setobj(TObject* to, const TObject* from)
{
    to->ttype = from->ttype;
    to->value = from->value;
}

// Strings and user data share one record.
struct TString
{
    union
    {
        struct
        {
            unsigned long hash;
            int constindex;
        } s;
        struct
        {
            int tag;
            void* value;
        } d;
    } u;
    size_t len;
    TString* nexthash;
    int marked;
    char str[1];
};

struct stringtable
{
    int size;
    lint32 nuse;
    TString** hash;
};

// How many buckets ahead of a walk over a whole string table (a sweep, a resize) the next chain
// is fetched: the strings lie scattered.
constexpr int kStringChainFetchAhead = 8;

struct LocVar
{
    TString* varname;
    int startpc;
    int endpc;
};

struct Proto
{
    Number* knum;
    int nknum;
    TString** kstr;
    int nkstr;
    Proto** kproto;
    int nkproto;
    Instruction* code;
    int ncode;
    // The copy the interpreter runs (null when it would equal code): the same instructions at the
    // same positions, with the first of some common sequences replaced by one operation for the
    // whole sequence. Never dumped or read by the debug interface.
    Instruction* exec;
    short numparams;
    short is_vararg;
    short maxstacksize;
    short marked;
    Proto* next;
    int* lineinfo;
    int nlineinfo;
    int nlocvars;
    LocVar* locvars;
    int lineDefined;
    TString* source;
    lua_State* owner;
};

struct Closure
{
    union
    {
        lua_CFunction c;
        Proto* l;
    } f;
    Closure* next;
    Closure* mark;
    short isC;
    short nupvalues;
    lua_State* owner;
    TObject upvalue[1];
};

#define iscfunction(o) (ttype(o) == LUA_TFUNCTION && clvalue(o)->isC)

struct Node
{
    TObject key;
    TObject val;
    Node* next;
};

struct Hash
{
    Node* node;
    int htag;
    int size;
    Node* firstfree;
    Hash* next;
    Hash* mark;
    lua_State* owner;
};

#define ismarked(x) ((x)->mark != (x))
#define key(n) (&(n)->key)
#define val(n) (&(n)->val)

struct CallInfo
{
    Closure* func;
    const Instruction** pc;
    int lastpc;
    int line;
    int refi;
};

// Tag-method events.
enum TMS
{
    TM_GETTABLE = 0, TM_SETTABLE, TM_INDEX, TM_GETGLOBAL, TM_SETGLOBAL, TM_ADD, TM_SUB, TM_MUL, TM_DIV,
    TM_POW, TM_UNM, TM_LT, TM_CONCAT, TM_GC, TM_FUNCTION, TM_BINAND, TM_BINOR, TM_BINXOR, TM_BINNOT,
    TM_SHL, TM_SHR, TM_N
};

struct TM
{
    Closure* method[TM_N];
    TString* collected;
};

struct Ref
{
    TObject o;
    int st;
};

#define LOCK (-4)
#define HOLD (-2)
#define COLLECTED (-3)
#define NONEXT (-1)

struct lua_longjmp;

struct lua_State
{
    StkId top;
    StkId stack;
    StkId stack_last;
    int stacksize;
    StkId Cbase;
    lua_longjmp* errorJmp;
    char* Mbuffer;
    size_t Mbuffsize;
    Proto* rootproto;
    Closure* rootcl;
    Hash* roottable;
    stringtable* sharedstrt;
    int sharedstrtlocked;
    stringtable localstrt;
    stringtable udt;
    Hash* gt;
    TM* TMtable;
    int TMlocked;
    int last_tag;
    Ref* refArray;
    int refSize;
    int refFree;
    unsigned long GCthreshold;
    unsigned long nblocks;
    lua_Hook callhook;
    lua_Hook linehook;
    int allowhooks;
    void* hostdata;
    const void* hostkind;  // the program's tag for hostdata
    int privateref;
    int ownstrt;
    // States that borrow this state's tag-method table, kept current when the table moves.
    lua_State* borrowers;
    lua_State* nextborrower;
    lua_State* tmowner;
};

// Unwinding record of an error.
struct LuaUnwind
{
    int status;
};

extern const TObject luaO_nilobject;
extern const char* const luaO_typenames[];
extern const char* const luaT_eventname[];

#define luaO_typename(o) luaO_typenames[ttype(o)]

// Memory.
void* luaM_realloc_(lua_State* L, void* block, size_t size, const char* file, int line);
#define luaM_realloc(L, b, s) luaM_realloc_((L), (b), (s), __FILE__, __LINE__)
#define luaM_free(L, b) luaM_realloc(L, (b), 0)
#define luaM_malloc(L, t) luaM_realloc(L, nullptr, (t))
#define luaM_new(L, t) static_cast<t*>(luaM_malloc(L, sizeof(t)))
#define luaM_newvector(L, n, t) static_cast<t*>(luaM_malloc(L, (n) * sizeof(t)))
#define luaM_reallocvector(L, v, n, t) ((v) = static_cast<t*>(luaM_realloc(L, v, (n) * sizeof(t))))
void* luaM_growaux(lua_State* L, void* block, size_t nelems, int inc, size_t size, const char* errormsg,
                   size_t limit, const char* file, int line);
#define luaM_growvector(L, v, nelems, inc, t, e, l) \
    ((v) = static_cast<t*>(luaM_growaux(L, v, nelems, inc, sizeof(t), e, l, __FILE__, __LINE__)))
size_t luaM_blocksize(void* block);

// Objects.
int luaO_equalObj(const TObject* t1, const TObject* t2);
lint32 luaO_power2(lint32 n);
char* luaO_openspace(lua_State* L, size_t n);
int luaO_str2d(const char* s, Number* result);
void luaO_num2str(Number n, char* out);  // out holds at least 32 bytes
void luaO_chunkid(char* out, const char* source, int len);
[[noreturn]] void luaO_verror(lua_State* L, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Strings.
#define sizestring(l) (sizeof(TString) + (l))
#define gcsizeudata (sizeof(TString))
void luaS_init(lua_State* L);
void luaS_resize(lua_State* L, stringtable* tb, int newsize);
TString* luaS_newudata(lua_State* L, size_t s, void* udata);
TString* luaS_createudata(lua_State* L, void* udata, int tag);
void luaS_freeall(lua_State* L, stringtable* tb);
TString* luaS_newlstr(lua_State* L, const char* str, size_t l);
TString* luaS_new(lua_State* L, const char* str);
TString* luaS_newfixed(lua_State* L, const char* str);
unsigned long luaS_hash(const char* s, size_t l);
#define luaS_newliteral(L, s) luaS_newlstr(L, "" s, (sizeof(s)) - 1)

// Tables.
Hash* luaH_new(lua_State* L, int nhash);
void luaH_free(lua_State* L, Hash* t);
const TObject* luaH_get(lua_State* L, const Hash* t, const TObject* key);
const TObject* luaH_getnum(const Hash* t, Number key);
inline const TObject* luaH_getstr(const Hash* t, TString* key)
{
    const Node* n = &t->node[key->u.s.hash & (t->size - 1)];
    do {
        if (ttype(&n->key) == LUA_TSTRING && tsvalue(&n->key) == key) return &n->val;
        n = n->next;
    } while (n);
    return &luaO_nilobject;
}
void luaH_remove(Hash* t, TObject* key);
TObject* luaH_set(lua_State* L, Hash* t, const TObject* key);
Node* luaH_next(lua_State* L, const Hash* t, const TObject* r);
TObject* luaH_setint(lua_State* L, Hash* t, int key);
void luaH_setstrnum(lua_State* L, Hash* t, TString* key, Number val);
unsigned long luaH_hash(lua_State* L, const TObject* key);
const TObject* luaH_getglobal(lua_State* L, const char* name);
#define node(t, i) (&(t)->node[i])
#define luaH_size(t) ((t)->size)

// Functions and closures.
Proto* luaF_newproto(lua_State* L);
Closure* luaF_newclosure(lua_State* L, int nelems);
void luaF_freeproto(lua_State* L, Proto* f);
void luaF_freeclosure(lua_State* L, Closure* c);
const char* luaF_getlocalname(const Proto* func, int local_number, int pc);

// Tag methods.
#define luaT_gettm(L, tag, event) (L->TMtable[tag].method[event])
#define luaT_gettmbyObj(L, o, e) (luaT_gettm((L), luaT_tag(o), (e)))
#define validtag(t) (NUM_TAGS <= (t) && (t) <= L->last_tag)
void luaT_init(lua_State* L);
void luaT_realtag(lua_State* L, int tag);
inline int luaT_tag(const TObject* o)
{
    const int t = ttype(o);
    switch (t) {
    case LUA_TUSERDATA: return tsvalue(o)->u.d.tag;
    case LUA_TTABLE: return hvalue(o)->htag;
    case LUA_TMARK: return LUA_TFUNCTION;
    default: return t;
    }
}
int luaT_validevent(int t, int e);

// Execution.
#define incr_top \
    { \
        if (L->top == L->stack_last) luaD_checkstack(L, 1); \
        L->top++; \
    }
void luaD_init(lua_State* L, int stacksize);
void luaD_adjusttop(lua_State* L, StkId base, int extra);
void luaD_lineHook(lua_State* L, StkId func, int line, lua_Hook linehook);
void luaD_callgeneral(lua_State* L, StkId func, int nResults);
void luaD_callTM(lua_State* L, Closure* f, int nParams, int nResults);
void luaD_growstack(lua_State* L, int n);
// Room for n more values above the top, or the "stack overflow" error.
inline void luaD_checkstack(lua_State* L, int n)
{
    if (__builtin_expect(L->stack_last - L->top <= n, 0)) luaD_growstack(L, n);
}
[[noreturn]] void luaD_breakrun(lua_State* L, int errcode);
int luaD_runprotected(lua_State* L, void (*f)(lua_State*, void*), void* ud);
void luaD_deliver(lua_State* L, const char* msg);
// Compiles without running: pushes the chunk's function and gives 0, or gives the error's status.
int luaD_compilechunk(lua_State* L, const char* buff, size_t size, const char* name, bool allowBinary);
int luaD_dochunk(lua_State* L, const char* buff, size_t size, const char* name, bool allowBinary);
// Runs the source text read from f (closed here) as a chunk named "@" + name; precompiled code is
// refused.
int luaD_dostream(lua_State* L, FILE* f, const char* name);

// Collector.
void luaC_collect(lua_State* L, int all);
void luaC_collectgarbage(lua_State* L);
inline void luaC_checkGC(lua_State* L)
{
    if (L->nblocks >= L->GCthreshold) luaC_collectgarbage(L);
}

// Ends a call: moves its results from firstResult (up to the top) to func, as many as nResults
// asks (LUA_MULTRET: all), filling with nil, then gives the collector its chance.
inline void luaD_poscall(lua_State* L, StkId func, StkId firstResult, int nResults)
{
    // The results were just written, often as a type and a number apart: copied field by field.
    if (nResults == LUA_MULTRET) {
        while (firstResult < L->top) setobj(func++, firstResult++);
        L->top = func;
    }
    else {
        for (; nResults > 0 && firstResult < L->top; nResults--) setobj(func++, firstResult++);
        L->top = func;
        for (; nResults > 0; nResults--) {
            ttype(L->top) = LUA_TNIL;
            incr_top;
        }
    }
    luaC_checkGC(L);
}

StkId luaV_execute(lua_State* L, const Closure* cl, StkId base);

// Turns the slot of a function being called into the mark of its call, with a fresh call record.
inline void luaD_markcall(StkId func, Closure* cl, CallInfo* ci)
{
    ci->func = cl;
    ci->pc = nullptr;
    ci->lastpc = 0;
    ci->line = 0;
    ci->refi = 0;
    infovalue(func) = ci;
    ttype(func) = LUA_TMARK;
}

// Calls the value at func with the values above it as arguments, leaving nResults results
// (LUA_MULTRET: all) from func on. A script function without a call hook starts here; every
// other call (C functions, the "function" tag method, hooks) takes the general path.
inline void luaD_call(lua_State* L, StkId func, int nResults)
{
    if (ttype(func) != LUA_TFUNCTION || clvalue(func)->isC || L->callhook != nullptr) {
        luaD_callgeneral(L, func, nResults);
        return;
    }
    Closure* cl = clvalue(func);
    CallInfo ci;
    luaD_markcall(func, cl, &ci);
    luaD_poscall(L, func, luaV_execute(L, cl, func + 1), nResults);
}

// Virtual machine.
int luaV_tonumber(TObject* obj);
int luaV_tostring(lua_State* L, TObject* obj);
const TObject* luaV_getglobal(lua_State* L, TString* s);
void luaV_setglobal(lua_State* L, TString* s);
const TObject* luaV_gettable(lua_State* L, StkId t);
void luaV_settable(lua_State* L, StkId t, StkId key);
void luaV_prepare(lua_State* L, Proto* f);
void luaV_Cclosure(lua_State* L, lua_CFunction c, int nelems);
void luaV_Lclosure(lua_State* L, Proto* l, int nelems);
int luaV_lessthan(lua_State* L, const TObject* l, const TObject* r, StkId top);
void luaV_strconc(lua_State* L, int total, StkId top);

// Debug.
[[noreturn]] void luaG_typeerror(lua_State* L, StkId o, const char* op);
[[noreturn]] void luaG_binerror(lua_State* L, StkId p1, int t, const char* op);
int luaG_getline(int* lineinfo, int pc, int refline, int* refi);
[[noreturn]] void luaG_ordererror(lua_State* L, StkId top);

// Compiler and loader.
struct ZIO;
Proto* luaY_parser(lua_State* L, ZIO* z);
Proto* luaU_undump(lua_State* L, ZIO* z);
void luaX_init(lua_State* L);

// Input streams.
#define EOZ (-1)
struct ZIO
{
    size_t n;
    const unsigned char* p;
    int (*filbuf)(ZIO* z);
    void* u;
    const char* name;
    unsigned char buffer[256];
};
int zgetc(ZIO* z);
int zpeek(ZIO* z);
size_t zread(ZIO* z, void* b, size_t n);
void zmopen(ZIO* z, const char* b, size_t size, const char* name);

// String to unsigned with the automatic base; saturates at 4294967295.
bool luaO_strtoul(const char* s, int base, unsigned long* out, const char** end);
