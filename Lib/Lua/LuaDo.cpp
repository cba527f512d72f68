// Calls, protected execution, error delivery, the try-again status and chunk loading.
#include "Lua/LuaObject.h"

#include "Fid/FidExceptFilter.h"
#include "Os/OsFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Runs calls and chunks and carries errors back to the protected call around them.
// luaD_runprotected links one of these records into the state; luaD_breakrun stores the status in
// it and throws a LuaBreak that unwinds to it. Loading runs the parser or the undumper under the
// same protection, leaves the main function on the stack and then runs it through lua_call. A
// script error thus comes back as a status code, after lua_error has offered its message to the
// Lua error handler.
struct lua_longjmp
{
    lua_longjmp* previous;
    int status;
};

namespace {
// Thrown to unwind to the innermost protected call of a state.
struct LuaBreak
{
    lua_longjmp* target;
};
}  // namespace

void luaD_init(lua_State* L, int stacksize)
{
    L->stack = luaM_newvector(L, stacksize + EXTRA_STACK, TObject);
    L->stacksize = stacksize;
    L->Cbase = L->top = L->stack;
    L->stack_last = L->stack + (stacksize - 1);
}

// Nothing is reallocated, so StkId pointers held across calls stay valid. The first overflow opens
// the EXTRA_STACK reserve to give the error handler room; a second one, met with the limit already
// raised, ends with LUA_ERRERR. With stacksize 1000 and a reserve of 32, the limit goes from slot
// 999 to 1031.
void luaD_growstack(lua_State* L, int)
{
    if (L->stack_last - L->stack > (L->stacksize - 1)) luaD_breakrun(L, LUA_ERRERR);
    L->stack_last += EXTRA_STACK;
    lua_error(L, "stack overflow");
}

static void restore_stack_limit(lua_State* L)
{
    // The reserve is closed again only once top is back below the normal limit.
    if (L->top - L->stack < L->stacksize - 1) L->stack_last = L->stack + (L->stacksize - 1);
}

void luaD_adjusttop(lua_State* L, StkId base, int extra)
{
    // With one value above base and extra 3, diff is 2 and two nils are added; with five values,
    // top is cut to base + 3.
    int diff = extra - static_cast<int>(L->top - base);
    if (diff <= 0) L->top = base + extra;
    else {
        luaD_checkstack(L, diff);
        while (diff--) ttype(L->top++) = LUA_TNIL;
    }
}

static void luaD_openstack(lua_State* L, StkId pos)
{
    // Copying starts at the top so that no slot is overwritten before it is moved. The slot at pos
    // keeps its old value until the caller fills it.
    int i = static_cast<int>(L->top - pos);
    while (i--) pos[i + 1] = pos[i];
    incr_top;
}

static void dohook(lua_State* L, lua_Debug* ar, lua_Hook hook)
{
    StkId old_Cbase = L->Cbase;
    // The hook gets an empty frame starting at the present top. Hooks are off while it runs, or
    // its own calls would trigger it again; if it fails, luaD_runprotected restores allowhooks.
    StkId old_top = L->Cbase = L->top;
    luaD_checkstack(L, LUA_MINSTACK);
    L->allowhooks = 0;
    (*hook)(L, ar);
    L->allowhooks = 1;
    L->top = old_top;
    L->Cbase = old_Cbase;
}

void luaD_lineHook(lua_State* L, StkId func, int line, lua_Hook linehook)
{
    if (L->allowhooks) {
        lua_Debug ar;
        ar._func = func;
        ar.event = "line";
        ar.currentline = line;
        dohook(L, &ar, linehook);
    }
}

__attribute__((noinline, cold)) static void luaD_callHook(lua_State* L, StkId func, lua_Hook callhook,
                                                         const char* event)
{
    if (L->allowhooks) {
        lua_Debug ar;
        ar._func = func;
        ar.event = event;
        // With pc cleared, currentpc gives -1, so no line is reported from a function that has not
        // started or has already ended.
        infovalue(func)->pc = nullptr;
        dohook(L, &ar, callhook);
    }
}

static StkId callCclosure(lua_State* L, const Closure* cl, StkId base)
{
    int nup = cl->nupvalues;
    StkId old_Cbase = L->Cbase;
    L->Cbase = base;
    luaD_checkstack(L, nup + LUA_MINSTACK);
    // Upvalues are pushed after the arguments, so a C function finds them at the end of its frame.
    for (int n = 0; n < nup; n++) *(L->top++) = cl->upvalue[n];
    int n = (*cl->f.c)(L);
    L->Cbase = old_Cbase;
    return L->top - n;
}

void luaD_callTM(lua_State* L, Closure* f, int nParams, int nResults)
{
    StkId base = L->top - nParams;
    luaD_openstack(L, base);
    clvalue(base) = f;
    ttype(base) = LUA_TFUNCTION;
    luaD_call(L, base, nResults);
}

void luaD_callgeneral(lua_State* L, StkId func, int nResults)
{
    if (ttype(func) != LUA_TFUNCTION) {
        Closure* tm = luaT_gettmbyObj(L, func, TM_FUNCTION);
        if (tm == nullptr) luaG_typeerror(L, func, "call");
        // The tag method goes below the called object, which becomes its first argument: t(5) runs
        // tm(t, 5).
        luaD_openstack(L, func);
        clvalue(func) = tm;
        ttype(func) = LUA_TFUNCTION;
    }
    Closure* cl = clvalue(func);
    // The mark in func's slot points to this local, so it is good only until this function is
    // left.
    CallInfo ci;
    luaD_markcall(func, cl, &ci);
    lua_Hook callhook = L->callhook;
    if (callhook) luaD_callHook(L, func, callhook, "call");
    StkId firstResult = cl->isC ? callCclosure(L, cl, func + 1) : luaV_execute(L, cl, func + 1);
    if (callhook) luaD_callHook(L, func, callhook, "return");
    luaD_poscall(L, func, firstResult, nResults);
}

void luaD_deliver(lua_State* L, const char* s)
{
    TString* name = luaS_newliteral(L, LUA_ERRORMESSAGE);
    const TObject* em = luaV_getglobal(L, name);
    // The handler may already be on the stack top or live elsewhere; it must be there exactly once
    // before the message is pushed. If it is not a function, the message is dropped.
    bool onstack = (em == L->top - 1);
    if (ttype(em) == LUA_TFUNCTION) {
        if (!onstack) {
            *L->top = *em;
            incr_top;
        }
        lua_pushstring(L, s);
        luaD_call(L, L->top - 2, 0);
    }
    else if (onstack) L->top--;
}

void luaD_breakrun(lua_State* L, int errcode)
{
    if (L->errorJmp) {
        L->errorJmp->status = errcode;
        throw LuaBreak{L->errorJmp};
    }
    // With no protected call to return to, the process ends. The handler is skipped on memory
    // errors, since calling it may need memory.
    if (errcode != LUA_ERRMEM) luaD_deliver(L, "unable to recover; exiting\n");
    FidExit();
    std::abort();
}

int luaD_runprotected(lua_State* L, void (*f)(lua_State*, void*), void* ud)
{
    StkId oldCbase = L->Cbase;
    StkId oldtop = L->top;
    lua_longjmp lj;
    int allowhooks = L->allowhooks;
    lj.status = 0;
    lj.previous = L->errorJmp;
    L->errorJmp = &lj;
    try {
        (*f)(L, ud);
    }
    catch (const LuaBreak& b) {
        // The break is meant for another protected call, such as one of a different state further
        // out on the C++ stack, so this level unlinks itself and lets it pass.
        if (b.target != &lj) {
            L->errorJmp = lj.previous;
            throw;
        }
        L->allowhooks = allowhooks;
        L->Cbase = oldCbase;
        L->top = oldtop;
        restore_stack_limit(L);
    }
    catch (const std::bad_alloc&) {
        lj.status = LUA_ERRMEM;
        L->allowhooks = allowhooks;
        L->Cbase = oldCbase;
        L->top = oldtop;
        restore_stack_limit(L);
    }
    L->errorJmp = lj.previous;
    return lj.status;
}

// ---------------------------------------------------------------------------------------------

namespace {
struct CallS
{
    StkId func;
    int nresults;
};

void f_call(lua_State* L, void* ud)
{
    CallS* c = static_cast<CallS*>(ud);
    luaD_call(L, c->func, c->nresults);
}

struct ParserS
{
    ZIO* z;
    int bin;
};

void f_parser(lua_State* L, void* ud)
{
    ParserS* p = static_cast<ParserS*>(ud);
    Proto* tf = p->bin ? luaU_undump(L, p->z) : luaY_parser(L, p->z);
    luaV_Lclosure(L, tf, 0);
}

int protectedparser(lua_State* L, ZIO* z, int bin)
{
    ParserS p{z, bin};
    // The collector reaches prototypes through closures, so one still being built would look dead
    // to it; the check is made before parsing starts.
    luaC_checkGC(L);
    int status = luaD_runprotected(L, f_parser, &p);
    if (status == LUA_ERRRUN) status = LUA_ERRSYNTAX;
    return status;
}

void f_refuse(lua_State* L, void* ud)
{
    char buff[200];
    std::snprintf(buff, sizeof buff, "pre-compiled chunk refused in `%.99s'", static_cast<const char*>(ud));
    lua_error(L, buff);
}

// A precompiled chunk reaches the loader only from the program's own buffers.
int refusebinary(lua_State* L, const char* name)
{
    if (*name == '@') name++;
    // Raising the error inside a protected call gets the message to the handler, yet gives the
    // loader a status instead of unwinding it.
    int status = luaD_runprotected(L, f_refuse, const_cast<char*>(name));
    return status == LUA_ERRRUN ? LUA_ERRSYNTAX : status;
}

struct FileZ
{
    FILE* f;
};

int zffilbuf(ZIO* z)
{
    FILE* f = static_cast<FILE*>(z->u);
    size_t n = std::fread(z->buffer, 1, sizeof z->buffer, f);
    if (n == 0) return EOZ;
    // One byte is returned at once, so after reading 100 bytes n is 99 and p points to the second.
    z->n = n - 1;
    z->p = z->buffer;
    return *(z->p++);
}
}  // namespace

ZAMTA_EXPORT_C int lua_call(lua_State* L, int nargs, int nresults)
{
    StkId func = L->top - (nargs + 1);
    CallS c{func, nresults};
    int status = luaD_runprotected(L, f_call, &c);
    // func's slot may still hold a mark whose CallInfo is gone; cutting top here drops it with the
    // arguments, so neither the collector nor a stack search meets it.
    if (status != 0) L->top = func;
    return status;
}

// An error here goes to the enclosing protected call, or ends the process if there is none.
ZAMTA_EXPORT_C void lua_rawcall(lua_State* L, int nargs, int nresults)
{
    StkId func = L->top - (nargs + 1);
    luaD_call(L, func, nresults);
}

int luaD_compilechunk(lua_State* L, const char* buff, size_t size, const char* name, bool allowBinary)
{
    ZIO z;
    if (!name) name = "?";
    bool bin = size > 0 && buff[0] == 27;
    if (bin && !allowBinary) return refusebinary(L, name);
    zmopen(&z, buff, size, name);
    return protectedparser(L, &z, bin);
}

int luaD_dochunk(lua_State* L, const char* buff, size_t size, const char* name, bool allowBinary)
{
    int status = luaD_compilechunk(L, buff, size, name, allowBinary);
    if (status == 0) status = lua_call(L, 0, LUA_MULTRET);
    return status;
}

ZAMTA_EXPORT_C int lua_dobuffer(lua_State* L, const char* buff, size_t size, const char* name)
{
    return luaD_dochunk(L, buff, size, name, false);
}

ZAMTA_EXPORT_C int lua_dotrustedbuffer(lua_State* L, const char* buff, size_t size, const char* name)
{
    return luaD_dochunk(L, buff, size, name, true);
}

ZAMTA_EXPORT_C int lua_dostring(lua_State* L, const char* str)
{
    return lua_dobuffer(L, str, std::strlen(str), str);
}

int luaD_dostream(lua_State* L, FILE* f, const char* name)
{
    int c = std::fgetc(f);
    // Pushing back EOF does nothing, so an empty file simply goes on to the parser.
    std::ungetc(c, f);
    std::string chunkname = std::string("@") + name;
    int status;
    if (c == 27) status = refusebinary(L, chunkname.c_str());
    else {
        ZIO z;
        z.n = 0;
        z.p = nullptr;
        z.filbuf = zffilbuf;
        z.u = f;
        z.name = chunkname.c_str();
        status = protectedparser(L, &z, 0);
    }
    // The stream is taken over from the caller and closed before the chunk runs, whether or not it
    // compiled; stdin is left open.
    if (f != stdin) std::fclose(f);
    if (status == 0) status = lua_call(L, 0, LUA_MULTRET);
    return status;
}

ZAMTA_EXPORT_C int lua_dofile(lua_State* L, const char* filename)
{
    FILE* f = filename ? std::fopen(filename, "r") : stdin;
    if (!f) return LUA_ERRFILE;
    return luaD_dostream(L, f, filename ? filename : "(stdin)");
}

ZAMTA_EXPORT_C int lua_dofilebelow(lua_State* L, const char* root, const char* name)
{
    char relative[OsFileNameMax];
    if (!root || !name || !OsFileResolveBelow(root, name, relative, sizeof relative)) return LUA_ERRFILE;
    FILE* f = OsFileOpenBelow(root, relative, "r");
    if (!f) return LUA_ERRFILE;
    std::string shown = root;
    // The slash is added only where needed: roots `data' and `data/' both show a.lua as
    // data/a.lua.
    if (!shown.empty() && shown.back() != '/' && relative[0]) shown += '/';
    return luaD_dostream(L, f, (shown + relative).c_str());
}

// Does not return. The handler runs before anything unwinds, so it can still inspect the failing
// calls; a null s skips the message.
ZAMTA_EXPORT_C void lua_error(lua_State* L, const char* s)
{
    if (s) luaD_deliver(L, s);
    luaD_breakrun(L, LUA_ERRRUN);
}

// LUA_EAGAIN passes through lua_call unchanged, so the host can tell this case from a failed run.
ZAMTA_EXPORT_C void lua_tryagain(lua_State* L, const char* s)
{
    if (s) luaD_deliver(L, s);
    luaD_breakrun(L, LUA_EAGAIN);
}
