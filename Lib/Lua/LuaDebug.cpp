// Debug interface, names of the variables involved in errors (by symbolic execution of the
// running function) and the type and order errors.
#include "Lua/LuaOpcodes.h"

#include <cstring>

// Answers questions about running functions and builds the messages for type errors. Active calls
// are marks on the Lua stack: aux_stackedfunction finds them by scanning downwards, and line,
// local and name lookups start from such a mark. To name a value, getobjname replays the
// function's code up to the current instruction, using the push and pop counts of this table, and
// looks at the instruction that filled the slot. Rows are indexed by opcode and must keep the
// opcode order; luaG_symbexec replaces the VD counts itself.
const OpProperties luaK_opproperties[NUM_OPCODES] = {
    {'O', 0, 0},   // END
    {'U', VD, VD}, // RETURN
    {'A', VD, VD}, // CALL
    {'A', VD, VD}, // TAILCALL
    {'U', VD, 0},  // PUSHNIL
    {'U', 0, VD},  // POP
    {'S', 1, 0},   // PUSHINT
    {'U', 1, 0},   // PUSHSTRING
    {'U', 1, 0},   // PUSHNUM
    {'U', 1, 0},   // PUSHNEGNUM
    {'U', 1, 0},   // PUSHUPVALUE
    {'U', 1, 0},   // GETLOCAL
    {'U', 1, 0},   // GETGLOBAL
    {'O', 1, 2},   // GETTABLE
    {'U', 1, 1},   // GETDOTTED
    {'U', 1, 1},   // GETINDEXED
    {'U', 2, 1},   // PUSHSELF
    {'U', 1, 0},   // CREATETABLE
    {'U', 0, 1},   // SETLOCAL
    {'U', 0, 1},   // SETGLOBAL
    {'A', 0, VD},  // SETTABLE
    {'A', 0, VD},  // SETLIST
    {'U', 0, VD},  // SETMAP
    {'O', 1, 2},   // ADD
    {'S', 1, 1},   // ADDI
    {'O', 1, 2},   // SUB
    {'O', 1, 2},   // MULT
    {'O', 1, 2},   // DIV
    {'O', 1, 2},   // POW
    {'U', 1, VD},  // CONCAT
    {'O', 1, 2},   // BAND
    {'O', 1, 2},   // BOR
    {'O', 1, 2},   // BXOR
    {'O', 1, 2},   // SHL
    {'O', 1, 2},   // SHR
    {'O', 1, 1},   // MINUS
    {'O', 1, 1},   // NOT
    {'O', 1, 1},   // BNOT
    {'S', 0, 2},   // JMPNE
    {'S', 0, 2},   // JMPEQ
    {'S', 0, 2},   // JMPLT
    {'S', 0, 2},   // JMPLE
    {'S', 0, 2},   // JMPGT
    {'S', 0, 2},   // JMPGE
    {'S', 0, 1},   // JMPT
    {'S', 0, 1},   // JMPF
    {'S', 0, 1},   // JMPONT
    {'S', 0, 1},   // JMPONF
    {'S', 0, 0},   // JMP
    {'O', 1, 0},   // PUSHNILJMP
    {'S', 0, 0},   // FORPREP
    {'S', 0, 3},   // FORLOOP
    {'S', 2, 0},   // LFORPREP
    {'S', 0, 3},   // LFORLOOP
    {'A', 1, VD},  // CLOSURE
};

// A slot holding LUA_TMARK is an active call, so the nearest one below top is level 0 and the next
// one its caller. With a slot inside a frame as top, level 0 yields the function that owns the
// slot. nullptr means fewer active calls than asked for.
static StkId aux_stackedfunction(lua_State* L, int level, StkId top)
{
    for (long i = (top - 1) - L->stack; i >= 0; i--) {
        if (ttype(L->stack + i) == LUA_TMARK) {
            if (level == 0) return L->stack + i;
            level--;
        }
    }
    return nullptr;
}

static int isLmark(StkId o) { return o && ttype(o) == LUA_TMARK && !infovalue(o)->func->isC; }

static int currentpc(StkId f)
{
    CallInfo* ci = infovalue(f);
    // The saved pointer is already past the instruction being run, hence the -1: a pointer to code
    // + 5 means instruction 4. A null pc gives -1, the state luaD_callHook sets up for call and
    // return hooks.
    if (ci->pc) return static_cast<int>((*ci->pc - ci->func->f.l->code) - 1);
    return -1;
}

static int currentline(StkId f)
{
    if (!isLmark(f)) return -1;
    CallInfo* ci = infovalue(f);
    int pc = currentpc(f);
    const Proto* p = ci->func->f.l;
    if (pc < 0 || pc >= p->nlineinfo) return -1;
    return p->lineinfo[pc];
}

ZAMTA_EXPORT_C int lua_getstack(lua_State* L, int level, lua_Debug* ar)
{
    // ar keeps a plain pointer to the mark, so it is usable only while that call is active.
    StkId f = aux_stackedfunction(L, level, L->top);
    if (!f) return 0;
    ar->_func = f;
    return 1;
}

// Returns the instruction that pushed stack slot `reg' before instruction `lastpc' runs.
static Instruction luaG_symbexec(const Proto* pt, int lastpc, int reg)
{
    int stack[MAXSTACK + 8];
    int top = pt->numparams + (pt->is_vararg ? 1 : 0);
    // Parameters were not pushed by an instruction; they carry -1 and end up as OP_END below.
    for (int i = 0; i < top && i < MAXSTACK; i++) stack[i] = -1;
    for (int pc = 0; pc < lastpc && pc < pt->ncode; pc++) {
        Instruction i = pt->code[pc];
        OpCode op = GET_OPCODE(i);
        int push = luaK_opproperties[op].push, pop = luaK_opproperties[op].pop;
        switch (op) {
        case OP_CALL:
        case OP_TAILCALL: {
            int n = GETARG_B(i);
            if (n == MULT_RET) n = 1;
            // A call removes function and arguments at once by setting top back to the function's
            // slot A, and its results take their place. With A = 3 and two results, slots 3 and 4
            // are credited to the call. An open result count is taken as one.
            top = GETARG_A(i);
            push = n;
            pop = 0;
            break;
        }
        case OP_RETURN: push = pop = 0; break;
        case OP_PUSHNIL: push = GETARG_U(i); pop = 0; break;
        case OP_POP: pop = GETARG_U(i); break;
        case OP_SETTABLE:
        case OP_SETLIST: pop = GETARG_B(i); break;
        case OP_SETMAP: pop = 2 * GETARG_U(i); break;
        case OP_CONCAT: pop = GETARG_U(i); break;
        case OP_CLOSURE: pop = GETARG_B(i); break;
        case OP_JMP:
            // The walk is linear and does not follow jumps. Here the jump leaps over code that
            // would fill the same slot again, so the value already there is dropped: top goes from
            // 3 to 2, then back to 3 at PUSHNILJMP.
            if (pc + 1 < pt->ncode && GET_OPCODE(pt->code[pc + 1]) == OP_PUSHNILJMP) pop = 1;
            break;
        // PUSHNILJMP skips the instruction after it, so the walk does too; counting both pushes
        // would shift the later slots by one.
        case OP_PUSHNILJMP: pc++; break;
        default: break;
        }
        top -= pop;
        if (top < 0) top = 0;
        for (int k = 0; k < push && top < MAXSTACK; k++) stack[top++] = pc;
    }
    if (reg < 0 || reg >= top || reg >= MAXSTACK || stack[reg] < 0) return CREATE_0(OP_END);
    return pt->code[stack[reg]];
}

static const char* getobjname(lua_State* L, StkId obj, const char** name)
{
    StkId func = aux_stackedfunction(L, 0, obj);
    if (!isLmark(func)) return nullptr;
    const Proto* p = infovalue(func)->func->f.l;
    int pc = currentpc(func);
    int stackpos = static_cast<int>(obj - (func + 1));
    Instruction i = luaG_symbexec(p, pc, stackpos);
    switch (GET_OPCODE(i)) {
    case OP_GETGLOBAL: *name = p->kstr[GETARG_U(i)]->str; return "global";
    // The operand numbers locals from 0 and luaF_getlocalname from 1, so local 0 is asked for as
    // 1.
    case OP_GETLOCAL:
        *name = luaF_getlocalname(p, GETARG_U(i) + 1, pc);
        return *name ? "local" : nullptr;
    case OP_PUSHSELF:
    case OP_GETDOTTED: *name = p->kstr[GETARG_U(i)]->str; return "field";
    default: return nullptr;
    }
}

static void funcinfo(lua_State* L, lua_Debug* ar, StkId func)
{
    Closure* cl = nullptr;
    switch (ttype(func)) {
    case LUA_TFUNCTION: cl = clvalue(func); break;
    case LUA_TMARK: cl = infovalue(func)->func; break;
    default: lua_error(L, "value for `lua_getinfo' is not a function");
    }
    if (cl->isC) {
        ar->source = "=C";
        ar->linedefined = -1;
        ar->what = "C";
    }
    else {
        ar->source = cl->f.l->source ? cl->f.l->source->str : "=?";
        ar->linedefined = cl->f.l->lineDefined;
        ar->what = ar->linedefined == 0 ? "main" : "Lua";
    }
    luaO_chunkid(ar->short_src, ar->source, sizeof(ar->short_src));
}

// Compares closure addresses; a closure set for several events is reported under the first one in
// event order.
static const char* travtagmethods(lua_State* L, const Closure* cl)
{
    if (!L->TMtable) return nullptr;
    for (int e = 0; e < TM_N; e++)
        for (int t = 0; t <= L->last_tag; t++)
            if (luaT_gettm(L, t, e) == cl) return luaT_eventname[e];
    return nullptr;
}

// Name of an active function: the variable it was called through, or the event of the tag
// method it runs for.
static const char* getfuncname(lua_State* L, StkId f, const char** name)
{
    StkId caller = aux_stackedfunction(L, 0, f);
    if (!isLmark(caller)) return nullptr;
    const Proto* p = infovalue(caller)->func->f.l;
    int pc = currentpc(caller);
    if (pc < 0 || pc >= p->ncode) return nullptr;
    Instruction i = p->code[pc];
    int stackpos = static_cast<int>(f - (caller + 1));
    // The caller's current instruction explains f only if it is a call whose function slot A is
    // f's own slot. Otherwise f may have been started by some other instruction as a tag method,
    // which the search below tries.
    if ((GET_OPCODE(i) == OP_CALL || GET_OPCODE(i) == OP_TAILCALL) && GETARG_A(i) == stackpos)
        return getobjname(L, f, name);
    const Closure* cl = ttype(f) == LUA_TMARK ? infovalue(f)->func : nullptr;
    if (cl && (*name = travtagmethods(L, cl)) != nullptr) return "tag-method";
    return nullptr;
}

ZAMTA_EXPORT_C int lua_getinfo(lua_State* L, const char* what, lua_Debug* ar)
{
    StkId func;
    // A leading `>' asks about the function on top of the stack instead of an active call. It has
    // no current line or calling name, and a successful run ends by lowering top by one.
    int isactive = (*what != '>');
    if (isactive) func = ar->_func;
    else {
        what++;
        func = L->top - 1;
    }
    for (; *what; what++) {
        switch (*what) {
        case 'S': funcinfo(L, ar, func); break;
        case 'l': ar->currentline = isactive ? currentline(func) : -1; break;
        case 'u':
            ar->nups = ttype(func) == LUA_TFUNCTION ? clvalue(func)->nupvalues
                       : ttype(func) == LUA_TMARK  ? infovalue(func)->func->nupvalues
                                                   : 0;
            break;
        case 'n': {
            ar->name = nullptr;
            ar->namewhat = isactive ? getfuncname(L, func, &ar->name) : nullptr;
            if (!ar->namewhat) ar->namewhat = "";
            break;
        }
        case 'f':
            *L->top = *func;
            // A mark points to a CallInfo that is a local of luaD_callgeneral and dies with the
            // call, so the copy handed out is turned into an ordinary function value.
            if (ttype(L->top) == LUA_TMARK) {
                Closure* cl = infovalue(func)->func;
                ttype(L->top) = LUA_TFUNCTION;
                clvalue(L->top) = cl;
            }
            incr_top;
            break;
        default: return 0;
        }
    }
    if (!isactive) L->top--;
    return 1;
}

// Locals are numbered from 1, and number 1 lies right above the mark. A value is pushed only when
// a name is found.
ZAMTA_EXPORT_C const char* lua_getlocal(lua_State* L, const lua_Debug* ar, int localnum)
{
    StkId f = ar->_func;
    if (!isLmark(f)) return nullptr;
    const Proto* fp = infovalue(f)->func->f.l;
    const char* name = luaF_getlocalname(fp, localnum, currentpc(f));
    if (!name) return nullptr;
    *L->top = *((f + 1) + (localnum - 1));
    incr_top;
    return name;
}

ZAMTA_EXPORT_C const char* lua_setlocal(lua_State* L, const lua_Debug* ar, int localnum)
{
    StkId f = ar->_func;
    if (!isLmark(f)) return nullptr;
    const Proto* fp = infovalue(f)->func->f.l;
    const char* name = luaF_getlocalname(fp, localnum, currentpc(f));
    // Names starting with `(' can be read through lua_getlocal but not set. On failure the new
    // value stays on the stack; it is popped only when it is stored.
    if (!name || name[0] == '(') return nullptr;
    *((f + 1) + (localnum - 1)) = *(--L->top);
    return name;
}

ZAMTA_EXPORT_C lua_Hook lua_setcallhook(lua_State* L, lua_Hook func)
{
    lua_Hook oldhook = L->callhook;
    L->callhook = func;
    return oldhook;
}

ZAMTA_EXPORT_C lua_Hook lua_setlinehook(lua_State* L, lua_Hook func)
{
    lua_Hook oldhook = L->linehook;
    L->linehook = func;
    return oldhook;
}

void luaG_typeerror(lua_State* L, StkId o, const char* op)
{
    const char* name = nullptr;
    const char* kind = getobjname(L, o, &name);
    const char* t = luaO_typename(o);
    if (kind) luaO_verror(L, "attempt to %.30s %.20s `%.40s' (a %.10s value)", op, kind, name, t);
    else luaO_verror(L, "attempt to %.30s a %.10s value", op, t);
}

void luaG_binerror(lua_State* L, StkId p1, int t, const char* op)
{
    // The operands sit at p1 and p1 + 1. If the first is acceptable the second is to blame, and a
    // number is acceptable where a string is wanted: for 5 .. nil the error names nil.
    if (ttype(p1) == t || (t == LUA_TSTRING && ttype(p1) == LUA_TNUMBER)) p1++;
    luaG_typeerror(L, p1, op);
}

void luaG_ordererror(lua_State* L, StkId top)
{
    const char* t1 = luaO_typename(top - 2);
    const char* t2 = luaO_typename(top - 1);
    // The third letter is enough to tell the type names apart, such as r in string and m in
    // number.
    if (t1[2] == t2[2]) luaO_verror(L, "attempt to compare two %.10s values", t1);
    else luaO_verror(L, "attempt to compare %.10s with %.10s", t1, t2);
}
