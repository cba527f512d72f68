// The virtual machine: conversions, table and global access with tag methods, arithmetic and
// bitwise operations, comparison, concatenation and the interpreter loop.
#include "Lua/LuaOpcodes.h"

#include <cstddef>
#include <cstring>

// Runs compiled Lua functions on a value stack. luaV_execute fetches instructions and works on a
// local top; it handles plain numbers and plain table reads in place and leaves other cases to
// helpers that look for a tag method and raise an error when none applies. The helpers find their
// operands relative to L->top or to a top passed in, so the loop has to supply its current one
// first. Before execution, luaV_prepare builds a second copy of the code in which common sequences
// start with a fused operation. Instructions keep their positions in it, so jumps and fallbacks
// work unchanged.
int luaV_tonumber(TObject* obj)
{
    // Zero means converted; 1 (not a string) and 2 (text that is no number) are both failures.
    if (ttype(obj) != LUA_TSTRING) return 1;
    if (!luaO_str2d(svalue(obj), &nvalue(obj))) return 2;
    ttype(obj) = LUA_TNUMBER;
    return 0;
}

// Converts a number in place to an interned string and returns 0. Any other type is left alone and
// gives 1, even a string, so callers go through the macro below, which tests for strings first.
int luaV_tostring(lua_State* L, TObject* obj)
{
    if (ttype(obj) != LUA_TNUMBER) return 1;
    char s[32];
    luaO_num2str(nvalue(obj), s);
    tsvalue(obj) = luaS_new(L, s);
    ttype(obj) = LUA_TSTRING;
    return 0;
}

// Both macros are true when the conversion fails, and they change the operand's slot when it
// succeeds. After a false result the slot can be read directly as a number or a string.
#define tonumber(o) ((ttype(o) != LUA_TNUMBER) && (luaV_tonumber(o) != 0))
#define tostring(L, o) ((ttype(o) != LUA_TSTRING) && (luaV_tostring(L, o) != 0))

// Calls the line hook when execution enters a new line or jumps backwards. The jump test makes a
// loop written on one line report each round.
static void traceexec(lua_State* L, StkId base, StkId top, lua_Hook linehook)
{
    CallInfo* ci = infovalue(base - 1);
    const Proto* f = ci->func->f.l;
    // The saved position already points past the fetched instruction: while the one at index 4
    // runs it is code + 5, and pc comes out as 4.
    int pc = static_cast<int>((*ci->pc - f->code) - 1);
    // At function entry lastpc is set ahead of pc, so the test below holds and the first
    // instruction reports its line whatever that line is.
    if (pc == 0) {
        ci->line = 0;
        ci->lastpc = pc + 1;
    }
    // Without line information the line stays as it was, so only the first instruction and
    // backward jumps call the hook.
    int newline = (pc < f->nlineinfo) ? f->lineinfo[pc] : ci->line;
    if (newline != ci->line || pc <= ci->lastpc) {
        ci->line = newline;
        // The hook works from L->top, so it has to lie above the values the loop still uses.
        L->top = top;
        luaD_lineHook(L, base - 1, newline, linehook);
    }
    ci->lastpc = pc;
}

int luaG_getline(int* lineinfo, int pc, int, int*) { return lineinfo ? lineinfo[pc] : -1; }

// Replaces the top nelems values with a C closure that holds them as upvalues, the lowest value
// becoming upvalue 0. With nelems 0 it is a plain push.
void luaV_Cclosure(lua_State* L, lua_CFunction c, int nelems)
{
    Closure* cl = luaF_newclosure(L, nelems);
    L->top -= nelems;
    while (nelems--) setobj(&cl->upvalue[nelems], L->top + nelems);
    // This slot held the first upvalue when there were any, so the closure is stored only after
    // the copying.
    clvalue(L->top) = cl;
    ttype(L->top) = LUA_TFUNCTION;
    cl->f.c = c;
    cl->isC = 1;
    incr_top;
}

void luaV_Lclosure(lua_State* L, Proto* l, int nelems)
{
    Closure* cl = luaF_newclosure(L, nelems);
    L->top -= nelems;
    while (nelems--) setobj(&cl->upvalue[nelems], L->top + nelems);
    clvalue(L->top) = cl;
    ttype(L->top) = LUA_TFUNCTION;
    cl->f.l = l;
    cl->isC = 0;
    incr_top;
}

// Reads t[key] with the key at L->top - 1. A "gettable" method replaces the whole access, while an
// "index" method is asked only after the raw lookup gave nil. The result points either into the
// table or at the stack slot of the key, so callers copy it at once.
const TObject* luaV_gettable(lua_State* L, StkId t)
{
    Closure* tm;
    int tg;
    // A table with the default tag skips the method lookup, because luaT_validevents does not
    // allow "gettable" there. The assignment to tg also serves the "index" test below.
    if (ttype(t) == LUA_TTABLE && ((tg = hvalue(t)->htag) == LUA_TTABLE || luaT_gettm(L, tg, TM_GETTABLE) == nullptr)) {
        const TObject* h = luaH_get(L, hvalue(t), L->top - 1);
        if (ttype(h) != LUA_TNIL || (tm = luaT_gettm(L, tg, TM_INDEX)) == nullptr) return h;
    }
    else tm = luaT_gettmbyObj(L, t, TM_GETTABLE);
    if (tm != nullptr) {
        luaD_checkstack(L, 2);
        // The arguments move up from the top down, so that the key is copied before the method
        // takes its slot. The stack becomes method, t, key.
        setobj(L->top + 1, L->top - 1);
        setobj(L->top, t);
        clvalue(L->top - 1) = tm;
        ttype(L->top - 1) = LUA_TFUNCTION;
        L->top += 2;
        luaD_call(L, L->top - 3, 1);
        return L->top - 1;
    }
    luaG_typeerror(L, t, "index");
}

// Stores the value at L->top - 1 into t[key]. The caller removes the operands, as t and key may
// lie further down the stack.
void luaV_settable(lua_State* L, StkId t, StkId key)
{
    int tg;
    // As for reading, a table with the default tag cannot have a "settable" method and is written
    // directly.
    if (ttype(t) == LUA_TTABLE && ((tg = hvalue(t)->htag) == LUA_TTABLE || luaT_gettm(L, tg, TM_SETTABLE) == nullptr)) {
        setobj(luaH_set(L, hvalue(t), key), L->top - 1);
    }
    else {
        Closure* tm = luaT_gettmbyObj(L, t, TM_SETTABLE);
        if (tm == nullptr) luaG_typeerror(L, t, "index");
        luaD_checkstack(L, 3);
        // The value moves first because the method overwrites its slot. The call sees method, t,
        // key, value.
        setobj(L->top + 2, L->top - 1);
        setobj(L->top + 1, key);
        setobj(L->top, t);
        clvalue(L->top - 1) = tm;
        ttype(L->top - 1) = LUA_TFUNCTION;
        L->top += 3;
        luaD_call(L, L->top - 4, 0);
    }
}

// Reads global s. The method is chosen by the type or tag of the current value, not by the name,
// and gets the name and that value.
const TObject* luaV_getglobal(lua_State* L, TString* s)
{
    const TObject* value = luaH_getstr(L->gt, s);
    Closure* tm = luaT_gettmbyObj(L, value, TM_GETGLOBAL);
    if (tm == nullptr) return value;
    luaD_checkstack(L, 3);
    clvalue(L->top) = tm;
    ttype(L->top) = LUA_TFUNCTION;
    tsvalue(L->top + 1) = s;
    ttype(L->top + 1) = LUA_TSTRING;
    setobj(L->top + 2, value);
    L->top += 3;
    luaD_call(L, L->top - 3, 1);
    return L->top - 1;
}

// Stores L->top - 1 into global s. The old value's tag selects the method, which gets the name,
// the old value and the new one. The caller's own top still counts the value afterwards.
void luaV_setglobal(lua_State* L, TString* s)
{
    const TObject* oldvalue = luaH_getstr(L->gt, s);
    Closure* tm = luaT_gettmbyObj(L, oldvalue, TM_SETGLOBAL);
    if (tm == nullptr) {
        // When the name already has an entry, the pointer leads to its slot and a second lookup is
        // saved. The shared nil object means there is no entry, and it must not be written to, so
        // luaH_set creates one instead.
        if (oldvalue != &luaO_nilobject) setobj(const_cast<TObject*>(oldvalue), L->top - 1);
        else {
            TObject key;
            ttype(&key) = LUA_TSTRING;
            tsvalue(&key) = s;
            setobj(luaH_set(L, L->gt, &key), L->top - 1);
        }
    }
    else {
        luaD_checkstack(L, 3);
        setobj(L->top + 2, L->top - 1);
        setobj(L->top + 1, oldvalue);
        ttype(L->top) = LUA_TSTRING;
        tsvalue(L->top) = s;
        clvalue(L->top - 1) = tm;
        ttype(L->top - 1) = LUA_TFUNCTION;
        L->top += 3;
        luaD_call(L, L->top - 4, 0);
    }
}

// Looks for a method on the first operand, then on the second, then on tag 0, which serves as the
// fallback. It is called with both operands and the event name, and its one result ends up in the
// first operand's slot. Returns 0 without calling anything when all three lookups fail.
static int call_binTM(lua_State* L, StkId top, TMS event)
{
    Closure* tm = luaT_gettmbyObj(L, top - 2, event);
    // The event name is pushed at L->top, so this must be the end of the two operands.
    L->top = top;
    if (tm == nullptr) {
        tm = luaT_gettmbyObj(L, top - 1, event);
        if (tm == nullptr) {
            tm = luaT_gettm(L, 0, event);
            if (tm == nullptr) return 0;
        }
    }
    lua_pushstring(L, luaT_eventname[event]);
    luaD_callTM(L, tm, 3, 1);
    return 1;
}

// Leaves the method's result at top - 2, or raises an error. A unary operation passes a filler as
// its second operand.
static void call_arith(lua_State* L, StkId top, TMS event)
{
    if (!call_binTM(L, top, event)) {
        if (event == TM_POW) lua_error(L, "undefined operation");
        luaG_binerror(L, top - 2, LUA_TNUMBER, "perform arithmetic on");
    }
}

static int luaV_strcomp(const TString* ls, const TString* rs)
{
    size_t ll = ls->len, lr = rs->len;
    // Bytes are compared over the shorter length, zeros included, and the length settles a tie:
    // "ab" and "abc" agree on two bytes, so "ab" is less.
    int r = std::memcmp(ls->str, rs->str, ll < lr ? ll : lr);
    if (r != 0) return r;
    return ll < lr ? -1 : (ll == lr ? 0 : 1);
}

int luaV_lessthan(lua_State* L, const TObject* l, const TObject* r, StkId top)
{
    if (ttype(l) == LUA_TNUMBER && ttype(r) == LUA_TNUMBER) return nvalue(l) < nvalue(r);
    if (ttype(l) == LUA_TSTRING && ttype(r) == LUA_TSTRING) return luaV_strcomp(tsvalue(l), tsvalue(r)) < 0;
    luaD_checkstack(L, 2);
    // The operands are copied above top in the order l, r, because a caller may have them swapped
    // on the stack, as JMPGT does. top must therefore lie above all live values.
    setobj(top++, l);
    setobj(top++, r);
    if (!call_binTM(L, top, TM_LT)) luaG_ordererror(L, top - 2);
    // Any method result other than nil counts as true. It is popped here, so L->top returns to the
    // top that was passed in.
    L->top--;
    return ttype(L->top) != LUA_TNIL;
}

namespace {
// Numbers of one concatenation run written as text without being interned: they only feed the
// result, so no string of theirs is ever seen.
constexpr int kConcatNumbers = 8;

// Holds the text of the first eight numbers of a run, in operand order. Only count starts with a
// value; an entry is valid once count has passed it.
struct ConcatText
{
    char text[kConcatNumbers][32];
    size_t len[kConcatNumbers];
    int count = 0;
};

inline bool IsConcatenable(const TObject* o) { return ttype(o) == LUA_TSTRING || ttype(o) == LUA_TNUMBER; }
}  // namespace

// Joins the top total values from right to left and leaves the result in the lowest slot. Each
// pass folds n operands into one. For t .. "a" .. "b" with a table t, the first pass makes "ab"
// and the second hands t and "ab" to a tag method.
void luaV_strconc(lua_State* L, int total, StkId top)
{
    do {
        int n = 2;
        if (!IsConcatenable(top - 2) || !IsConcatenable(top - 1)) {
            // The tag method sees the operands converted as far as the conversion got.
            if (tostring(L, top - 2) || tostring(L, top - 1)) {
                if (!call_binTM(L, top, TM_CONCAT)) luaG_binerror(L, top - 2, LUA_TSTRING, "concat");
            }
        }
        else if (ttype(top - 1) == LUA_TSTRING && tsvalue(top - 1)->len == 0) {
            // Concatenating an empty string gives the other operand as a string.
            tostring(L, top - 2);
        }
        else {
            // The run: the two top operands and every string or number below them.
            while (n < total && IsConcatenable(top - n - 1)) n++;
            ConcatText numbers;
            unsigned long long tl = 0;
            for (int k = n; k > 0; k--) {
                StkId o = top - k;
                if (ttype(o) == LUA_TNUMBER && numbers.count < kConcatNumbers) {
                    const int m = numbers.count++;
                    luaO_num2str(nvalue(o), numbers.text[m]);
                    numbers.len[m] = std::strlen(numbers.text[m]);
                    tl += numbers.len[m];
                }
                else {
                    // A string passes through unchanged. A ninth number no longer fits into the
                    // buffer, so it becomes an interned string in its own slot.
                    tostring(L, o);
                    tl += tsvalue(o)->len;
                }
            }
            if (tl >= MAX_SIZET + 1ull) lua_error(L, "string size overflow");
            char* buffer = luaO_openspace(L, static_cast<size_t>(tl));
            tl = 0;
            int m = 0;
            for (int k = n; k > 0; k--) {
                StkId o = top - k;
                const char* text;
                size_t l;
                // A slot that is still a number is one of those written as text above. This walk
                // has to follow the same order as the first, since m only counts along.
                if (ttype(o) == LUA_TNUMBER) {
                    text = numbers.text[m];
                    l = numbers.len[m++];
                }
                else {
                    text = tsvalue(o)->str;
                    l = tsvalue(o)->len;
                }
                std::memcpy(buffer + tl, text, l);
                tl += l;
            }
            tsvalue(top - n) = luaS_newlstr(L, buffer, static_cast<size_t>(tl));
            ttype(top - n) = LUA_TSTRING;
        }
        // n operands became one value. A run of three with total 3 leaves total 1 and ends the
        // loop.
        total -= n - 1;
        top -= n - 1;
    } while (total > 1);
}

// Builds the table of extra arguments: keys 1 to nvararg and the count in field n. With no extra
// arguments the table holds just n = 0.
static void luaV_pack(lua_State* L, StkId firstelem, int nvararg, TObject* tab)
{
    Hash* htab = luaH_new(L, 0);
    ttype(tab) = LUA_TTABLE;
    hvalue(tab) = htab;
    for (int i = 0; i < nvararg; i++) *luaH_setint(L, htab, i + 1) = *(firstelem + i);
    luaH_setstrnum(L, htab, luaS_newliteral(L, "n"), nvararg);
}

// Puts the extra arguments into one table behind the fixed ones. With one fixed parameter and the
// arguments 10, 20, 30, slot base holds 10 and slot base + 1 a table with 20, 30 and n = 2.
static void adjust_varargs(lua_State* L, StkId base, int nfixargs)
{
    int nvararg = static_cast<int>(L->top - base) - nfixargs;
    // Missing fixed arguments are filled up, and the table is then empty.
    if (nvararg < 0) {
        luaD_adjusttop(L, base, nfixargs);
        nvararg = 0;
    }
    TObject tab;
    ttype(&tab) = LUA_TNIL;
    // Keep the extra arguments on the stack while the table is built.
    luaV_pack(L, base + nfixargs, nvararg, &tab);
    *(base + nfixargs) = tab;
    L->top = base + nfixargs + 1;
}

// Bit operations work on the low 32 bits of the value truncated toward zero.
static u32 ToBits(Number d)
{
    // Converting NaN or a value outside the range of long long is undefined, so NaN becomes 0 and
    // large values stop at 9.2e18, just inside the range.
    if (d != d) return 0;
    long long v;
    if (d >= 9.2e18) v = 9200000000000000000ll;
    else if (d <= -9.2e18) v = -9200000000000000000ll;
    else v = static_cast<long long>(d);
    // Negative values wrap as in two's complement: -1.5 is cut to -1 and gives 4294967295.
    return static_cast<u32>(static_cast<unsigned long long>(v) & 0xFFFFFFFFull);
}

// pc has already moved past the jump, so the offset counts from the following instruction. Offset
// 0 does nothing.
#define dojump(pc, i) ((pc) += GETARG_S(i))

// Operations of the execution copy only: each stands at the first position of the sequence it
// replaces and keeps that instruction's argument; the sequence's other instructions stay in place
// behind it, so a jump into the sequence runs them one by one, and the operation reads their
// arguments from there. Whenever its operands are not plain numbers, the operation runs the
// sequence's first instruction as it is instead, and the rest follow unfused.
enum ExecOpCode
{
    // Numbering starts after the last plain operation so that both kinds share one dispatch range.
    // The order has to match the labels at the end of kExecDispatch.
    OPX_GETLOCAL2 = NUM_OPCODES,  // GETLOCAL a; GETLOCAL b
    OPX_LOCALADDI,                // GETLOCAL a; ADDI k
    OPX_INCLOCAL,                 // GETLOCAL a; ADDI k; SETLOCAL a
    OPX_LOCALMULTK,               // GETLOCAL a; PUSHINT k; MULT
    OPX_LOCALDIVK,                // GETLOCAL a; PUSHINT k; DIV
    OPX_ARITHSETLOCAL,            // ADD or SUB (argument 1); SETLOCAL a
    OPX_ARITHSETLOCALFORLOOP,     // ADD or SUB (argument 1); SETLOCAL a; FORLOOP
    OPX_LOCALJMPK,                // GETLOCAL a; PUSHINT k; JMPNE..JMPGE
    OPX_LOCALJMPLOCAL,            // GETLOCAL a; GETLOCAL b; JMPNE..JMPGE
    NUM_EXEC_OPCODES
};
static_assert(NUM_EXEC_OPCODES <= (1 << SIZE_OP), "execution operations fit the operation field");

// Relies on the six compare-and-jump operations having consecutive numbers.
static bool IsCompareJump(OpCode o) { return OP_JMPNE <= o && o <= OP_JMPGE; }

// The fused operation that can stand at position k, and the length of its sequence (0: none).
static int FusedAt(const Instruction* code, int n, int k, Instruction* fused)
{
    const Instruction c0 = code[k];
    const OpCode o0 = GET_OPCODE(c0);
    // Past the end OP_END is used, which is no second or third member of any pattern, so a match
    // never reaches beyond the code.
    const OpCode o1 = k + 1 < n ? GET_OPCODE(code[k + 1]) : OP_END;
    const OpCode o2 = k + 2 < n ? GET_OPCODE(code[k + 2]) : OP_END;
    int xop = 0;
    int len = 0;
    if (o0 == OP_GETLOCAL) {
        // The longer patterns are tried before the pairs, because GETLOCAL; ADDI is also the start
        // of an increment. SETLOCAL has to name the same local that was read; otherwise only the
        // pair is fused.
        if (o1 == OP_ADDI && o2 == OP_SETLOCAL && GETARG_U(code[k + 2]) == GETARG_U(c0)) xop = OPX_INCLOCAL, len = 3;
        else if (o1 == OP_PUSHINT && (o2 == OP_MULT || o2 == OP_DIV))
            xop = o2 == OP_MULT ? OPX_LOCALMULTK : OPX_LOCALDIVK, len = 3;
        else if (o1 == OP_PUSHINT && IsCompareJump(o2)) xop = OPX_LOCALJMPK, len = 3;
        else if (o1 == OP_GETLOCAL && IsCompareJump(o2)) xop = OPX_LOCALJMPLOCAL, len = 3;
        else if (o1 == OP_ADDI) xop = OPX_LOCALADDI, len = 2;
        else if (o1 == OP_GETLOCAL) xop = OPX_GETLOCAL2, len = 2;
        // The local's index stays as the argument.
        *fused = c0;
        // With no match this still writes to fused, but the length 0 tells the caller to ignore
        // it.
        SET_OPCODE(*fused, xop);
        return len;
    }
    // The argument field is free in ADD and SUB, so it records which of the two was replaced. The
    // target local is read later from the SETLOCAL that stays behind.
    if ((o0 == OP_ADD || o0 == OP_SUB) && o1 == OP_SETLOCAL) {
        *fused = CREATE_U(o2 == OP_FORLOOP ? OPX_ARITHSETLOCALFORLOOP : OPX_ARITHSETLOCAL, o0 == OP_SUB ? 1 : 0);
        return o2 == OP_FORLOOP ? 3 : 2;
    }
    return 0;
}

// Builds f->exec from finished code. It stays null when nothing can be fused, and luaV_execute
// then runs the plain code.
void luaV_prepare(lua_State* L, Proto* f)
{
    const int n = f->ncode;
    // Code with an unknown operation runs as it is (and fails there as bad code).
    for (int k = 0; k < n; k++)
        if (GET_OPCODE(f->code[k]) >= NUM_OPCODES) return;
    Instruction* exec = nullptr;
    for (int k = 0; k < n;) {
        Instruction fused = 0;
        int len = FusedAt(f->code, n, k, &fused);
        // A pair gives way to a longer sequence starting at its second instruction.
        Instruction next = 0;
        // In GETLOCAL a; GETLOCAL b; PUSHINT k; MULT the first two form a pair, but the last three
        // save more, so the first GETLOCAL stays plain. A pair guarantees that k + 1 is inside the
        // code.
        if (len == 2 && FusedAt(f->code, n, k + 1, &next) == 3) len = 0;
        if (len == 0) {
            k++;
            continue;
        }
        // The copy is made at the first match, so a function without one costs no memory.
        if (exec == nullptr) {
            exec = luaM_newvector(L, n, Instruction);
            std::memcpy(exec, f->code, n * sizeof(Instruction));
        }
        // Only the first position changes. The instructions behind it are skipped by the scan and
        // stay plain, as fallbacks and jumps into the sequence need them.
        exec[k] = fused;
        k += len;
    }
    // Releases an earlier copy, so preparing the same function again does not leak it.
    luaM_free(L, f->exec);
    f->exec = exec;
}

// Whether a compare-and-jump operation jumps for two numbers, exactly as its own case decides.
static inline bool NumberJumps(OpCode o, Number x, Number y)
{
    // JMPLE is written as !(y < x) because that differs from x <= y for NaN: the first is true,
    // the second false. Fused and plain code have to take the same branch.
    switch (o) {
    case OP_JMPNE: return !(x == y);
    case OP_JMPEQ: return x == y;
    case OP_JMPLT: return x < y;
    case OP_JMPLE: return !(y < x);
    case OP_JMPGT: return y < x;
    default: return !(x < y);
    }
}

// Two numbers compare in place; everything else goes through the full comparison.
static inline int lessthan(lua_State* L, const TObject* l, const TObject* r, StkId top)
{
    if (ttype(l) == LUA_TNUMBER && ttype(r) == LUA_TNUMBER) return nvalue(l) < nvalue(r);
    return luaV_lessthan(L, l, r, top);
}

// The value of t[key] when the table gives it without a tag method (a table whose tag has no
// "gettable" method, holding a value that is not nil or without an "index" method); null when
// luaV_gettable must call one.
static inline const TObject* RawGet(lua_State* L, const TObject* t, const TObject* key)
{
    // Null means that the value must come from luaV_gettable, not that it is nil. An absent key
    // gives a pointer to a nil value.
    if (ttype(t) != LUA_TTABLE) return nullptr;
    const Hash* h = hvalue(t);
    if (h->htag != LUA_TTABLE && luaT_gettm(L, h->htag, TM_GETTABLE) != nullptr) return nullptr;
    const TObject* v = ttype(key) == LUA_TSTRING ? luaH_getstr(h, tsvalue(key)) : luaH_get(L, h, key);
    return ttype(v) != LUA_TNIL || luaT_gettm(L, h->htag, TM_INDEX) == nullptr ? v : nullptr;
}

// Runs one Lua function whose arguments start at base, with its call record in the slot below. The
// returned pointer marks the first result, and the results run up to L->top. Calls to other
// functions go through luaD_call.
StkId luaV_execute(lua_State* L, const Closure* cl, StkId base)
{
    const Proto* const tf = cl->f.l;
    StkId top;
    // Read once per call, so a hook changed during the call does not affect this activation.
    const lua_Hook linehook = L->linehook;
    // Without a line hook the loop runs the execution copy; with one, the code itself, so that
    // every instruction reports its line. Both have the same positions.
    const bool fused = linehook == nullptr && tf->exec != nullptr;
    const Instruction* const run = fused ? tf->exec : tf->code;
    // Turns a position in the running copy into the same position in the plain code: pc = run + 7
    // becomes tf->code + 7. It is 0 when the plain code runs.
    const ptrdiff_t toCode = tf->code - run;
    // The debug interface reads the position in the code through savedpc; the loop works on pc
    // in a register and stores the code position at each fetch, before anything the instruction
    // calls can look.
    const Instruction* pc = run;
    const Instruction* savedpc = tf->code;
    TString** const kstr = tf->kstr;
    // traceexec reads the position through this pointer, so savedpc must stay a local whose
    // address remains valid for the whole call.
    infovalue(base - 1)->pc = &savedpc;
    // The extra slots leave room for operands written just above top, such as the key in GETDOTTED
    // or the filler in MINUS.
    luaD_checkstack(L, tf->maxstacksize + 8);
    // Afterwards the fixed parameters fill their slots: surplus arguments are packed into a table
    // or cut off, and missing ones are filled in.
    if (tf->is_vararg) adjust_varargs(L, base, tf->numparams);
    else if (L->top >= base + tf->numparams) L->top = base + tf->numparams;
    else luaD_adjusttop(L, base, tf->numparams);
    top = L->top;
    // Threaded dispatch: every operation ends by fetching and jumping to the next one, so each
    // has its own indirect branch.
#define VM_CODE_LABELS                                                                              \
    &&L_OP_END, &&L_OP_RETURN, &&L_OP_CALL, &&L_OP_TAILCALL, &&L_OP_PUSHNIL, &&L_OP_POP, &&L_OP_PUSHINT,     \
        &&L_OP_PUSHSTRING, &&L_OP_PUSHNUM, &&L_OP_PUSHNEGNUM, &&L_OP_PUSHUPVALUE, &&L_OP_GETLOCAL,          \
        &&L_OP_GETGLOBAL, &&L_OP_GETTABLE, &&L_OP_GETDOTTED, &&L_OP_GETINDEXED, &&L_OP_PUSHSELF,            \
        &&L_OP_CREATETABLE, &&L_OP_SETLOCAL, &&L_OP_SETGLOBAL, &&L_OP_SETTABLE, &&L_OP_SETLIST,             \
        &&L_OP_SETMAP, &&L_OP_ADD, &&L_OP_ADDI, &&L_OP_SUB, &&L_OP_MULT, &&L_OP_DIV, &&L_OP_POW,            \
        &&L_OP_CONCAT, &&L_OP_BAND, &&L_OP_BOR, &&L_OP_BXOR, &&L_OP_SHL, &&L_OP_SHR, &&L_OP_MINUS,         \
        &&L_OP_NOT, &&L_OP_BNOT, &&L_OP_JMPNE, &&L_OP_JMPEQ, &&L_OP_JMPLT, &&L_OP_JMPLE, &&L_OP_JMPGT,      \
        &&L_OP_JMPGE, &&L_OP_JMPT, &&L_OP_JMPF, &&L_OP_JMPONT, &&L_OP_JMPONF, &&L_OP_JMP,                  \
        &&L_OP_PUSHNILJMP, &&L_OP_FORPREP, &&L_OP_FORLOOP, &&L_OP_LFORPREP, &&L_OP_LFORLOOP, &&L_OP_CLOSURE
    // Indexed directly by the operation number, so the labels must follow the order of the
    // opcodes. The remaining entries lead to L_BAD, which gives each value of the operation field
    // a target.
    static const void* const kCodeDispatch[1 << SIZE_OP] = {
        VM_CODE_LABELS, &&L_BAD, &&L_BAD, &&L_BAD, &&L_BAD, &&L_BAD, &&L_BAD, &&L_BAD, &&L_BAD, &&L_BAD};
    static_assert(NUM_OPCODES + 9 == (1 << SIZE_OP), "one dispatch entry per operation code");
    static const void* const kExecDispatch[1 << SIZE_OP] = {
        VM_CODE_LABELS,
        &&L_OPX_GETLOCAL2, &&L_OPX_LOCALADDI, &&L_OPX_INCLOCAL, &&L_OPX_LOCALMULTK, &&L_OPX_LOCALDIVK,
        &&L_OPX_ARITHSETLOCAL, &&L_OPX_ARITHSETLOCALFORLOOP, &&L_OPX_LOCALJMPK, &&L_OPX_LOCALJMPLOCAL};
    // The fused operations use up the field completely. This table has no L_BAD entry and needs
    // none, because luaV_prepare makes no copy of code with unknown operations.
    static_assert(NUM_EXEC_OPCODES == (1 << SIZE_OP), "one dispatch entry per execution operation");
    const void* const* const dispatch = fused ? kExecDispatch : kCodeDispatch;
    Instruction i;
#define VM_CASE(op) L_##op:
// savedpc is updated before the hook runs, since traceexec derives the current instruction from
// it.
#define VM_NEXT                                           \
    do {                                                  \
        i = *pc++;                                        \
        savedpc = pc + toCode;                            \
        if (linehook) traceexec(L, base, top, linehook);  \
        goto* dispatch[GET_OPCODE(i)];                    \
    } while (0)
    VM_NEXT;
    {
        // Returning top itself means there are no results.
        VM_CASE(OP_END) L->top = top; return top;
        VM_CASE(OP_RETURN) L->top = top; return base + GETARG_U(i);
        VM_CASE(OP_CALL) {
            // The argument field has its own value for an open number of results, which is
            // translated for luaD_call.
            int nres = GETARG_B(i);
            if (nres == MULT_RET) nres = LUA_MULTRET;
            L->top = top;
            luaD_call(L, base + GETARG_A(i), nres);
            // The callee and its arguments have been replaced by the results, and with an open
            // count only L->top tells where they end.
            top = L->top;
            VM_NEXT;
        }
        VM_CASE(OP_TAILCALL)
            L->top = top;
            // Runs as a nested luaD_call with all results kept. They are then handed on as this
            // function's own, starting at base + B.
            luaD_call(L, base + GETARG_A(i), LUA_MULTRET);
            return base + GETARG_B(i);
        VM_CASE(OP_PUSHNIL) {
            int n = GETARG_U(i);
            // The body runs before the test, so at least one nil is pushed.
            do {
                ttype(top++) = LUA_TNIL;
            } while (--n > 0);
            VM_NEXT;
        }
        VM_CASE(OP_POP) top -= GETARG_U(i); VM_NEXT;
        VM_CASE(OP_PUSHINT)
            ttype(top) = LUA_TNUMBER;
            nvalue(top) = static_cast<Number>(GETARG_S(i));
            top++;
            VM_NEXT;
        VM_CASE(OP_PUSHSTRING)
            ttype(top) = LUA_TSTRING;
            tsvalue(top) = kstr[GETARG_U(i)];
            top++;
            VM_NEXT;
        VM_CASE(OP_PUSHNUM)
            ttype(top) = LUA_TNUMBER;
            nvalue(top) = tf->knum[GETARG_U(i)];
            top++;
            VM_NEXT;
        VM_CASE(OP_PUSHNEGNUM)
            ttype(top) = LUA_TNUMBER;
            nvalue(top) = -tf->knum[GETARG_U(i)];
            top++;
            VM_NEXT;
        VM_CASE(OP_PUSHUPVALUE) setobj(top++, &cl->upvalue[GETARG_U(i)]); VM_NEXT;
        VM_CASE(OP_GETLOCAL) setobj(top++, base + GETARG_U(i)); VM_NEXT;
        VM_CASE(OP_GETGLOBAL) {
            TString* name = kstr[GETARG_U(i)];
            const TObject* value = luaH_getstr(L->gt, name);
            // The common case without a method copies the value directly. Otherwise L->top must be
            // current, because the method call is built there.
            if (luaT_gettmbyObj(L, value, TM_GETGLOBAL) == nullptr) setobj(top, value);
            else {
                L->top = top;
                setobj(top, luaV_getglobal(L, name));
            }
            top++;
            VM_NEXT;
        }
        VM_CASE(OP_GETTABLE) {
            // The fast path calls no tag method, so L->top need not be set for it.
            if (const TObject* v = RawGet(L, top - 2, top - 1)) {
                top--;
                setobj(top - 1, v);
                VM_NEXT;
            }
            L->top = top;
            // L->top keeps the key on the stack while the local top already excludes it. top - 1
            // is then the table, whose slot takes the result.
            top--;
            setobj(top - 1, luaV_gettable(L, top - 1));
            VM_NEXT;
        }
        VM_CASE(OP_GETDOTTED) {
            // The key is written above top without raising it; it is scratch space for this one
            // access. Only the slow path has to include it in L->top.
            ttype(top) = LUA_TSTRING;
            tsvalue(top) = kstr[GETARG_U(i)];
            if (const TObject* v = RawGet(L, top - 1, top)) {
                setobj(top - 1, v);
                VM_NEXT;
            }
            L->top = top + 1;
            setobj(top - 1, luaV_gettable(L, top - 1));
            VM_NEXT;
        }
        VM_CASE(OP_GETINDEXED)
            setobj(top, base + GETARG_U(i));
            L->top = top + 1;
            setobj(top - 1, luaV_gettable(L, top - 1));
            VM_NEXT;
        VM_CASE(OP_PUSHSELF) {
            // The object is saved because its slot receives the method. The stack goes from obj to
            // obj, name and ends as method, obj, ready for a call with obj as first argument.
            TObject receiver;
            setobj(&receiver, top - 1);
            ttype(top) = LUA_TSTRING;
            tsvalue(top++) = kstr[GETARG_U(i)];
            L->top = top;
            setobj(top - 2, luaV_gettable(L, top - 2));
            setobj(top - 1, &receiver);
            VM_NEXT;
        }
        VM_CASE(OP_CREATETABLE)
            L->top = top;
            // Collection runs before the table is created, since the new table is not on the stack
            // yet and could not be found there.
            luaC_checkGC(L);
            hvalue(top) = luaH_new(L, GETARG_U(i));
            ttype(top) = LUA_TTABLE;
            top++;
            VM_NEXT;
        VM_CASE(OP_SETLOCAL) setobj(base + GETARG_U(i), --top); VM_NEXT;
        VM_CASE(OP_SETGLOBAL)
            L->top = top;
            luaV_setglobal(L, kstr[GETARG_U(i)]);
            top--;
            VM_NEXT;
        VM_CASE(OP_SETTABLE) {
            // A is the distance from top down to the table, B the number of values to drop. A
            // plain t[k] = v with A 3 and B 3 has the table at top - 3, the key at top - 2 and the
            // value at top - 1, and removes all three.
            StkId t = top - GETARG_A(i);
            L->top = top;
            luaV_settable(L, t, t + 1);
            top -= GETARG_B(i);
            VM_NEXT;
        }
        VM_CASE(OP_SETLIST) {
            // A counts the full batches already stored. With A 1 and B 3 the values go to the
            // indices LFIELDS_PER_FLUSH + 1 to + 3, from the last one down, and the table stays on
            // the stack.
            int aux = GETARG_A(i) * LFIELDS_PER_FLUSH;
            int n = GETARG_B(i);
            Hash* arr = hvalue(top - n - 1);
            L->top = top - n;
            for (; n; n--) setobj(luaH_setint(L, arr, n + aux), --top);
            VM_NEXT;
        }
        VM_CASE(OP_SETMAP) {
            int n = GETARG_U(i);
            StkId finaltop = top - 2 * n;
            Hash* arr = hvalue(finaltop - 1);
            L->top = finaltop;
            // Pairs are stored from the last to the first, so when a key occurs twice the earlier
            // pair is written later and wins.
            for (; n; n--) {
                top -= 2;
                setobj(luaH_set(L, arr, top), top + 1);
            }
            VM_NEXT;
        }
        VM_CASE(OP_ADD)
            if (tonumber(top - 2) || tonumber(top - 1)) call_arith(L, top, TM_ADD);
            else nvalue(top - 2) += nvalue(top - 1);
            top--;
            VM_NEXT;
        VM_CASE(OP_ADDI)
            if (tonumber(top - 1)) {
                // The constant is pushed as a second operand so that the method sees an ordinary
                // addition. The result replaces the operand, so top does not change.
                ttype(top) = LUA_TNUMBER;
                nvalue(top) = static_cast<Number>(GETARG_S(i));
                call_arith(L, top + 1, TM_ADD);
            }
            else nvalue(top - 1) += static_cast<Number>(GETARG_S(i));
            VM_NEXT;
        VM_CASE(OP_SUB)
            if (tonumber(top - 2) || tonumber(top - 1)) call_arith(L, top, TM_SUB);
            else nvalue(top - 2) -= nvalue(top - 1);
            top--;
            VM_NEXT;
        VM_CASE(OP_MULT)
            if (tonumber(top - 2) || tonumber(top - 1)) call_arith(L, top, TM_MUL);
            else nvalue(top - 2) *= nvalue(top - 1);
            top--;
            VM_NEXT;
        VM_CASE(OP_DIV)
            if (tonumber(top - 2) || tonumber(top - 1)) call_arith(L, top, TM_DIV);
            else nvalue(top - 2) /= nvalue(top - 1);
            top--;
            VM_NEXT;
        VM_CASE(OP_POW)
            call_arith(L, top, TM_POW);
            top--;
            VM_NEXT;
        VM_CASE(OP_BAND)
        VM_CASE(OP_BOR)
        VM_CASE(OP_BXOR)
        VM_CASE(OP_SHL)
        VM_CASE(OP_SHR) {
            OpCode op = GET_OPCODE(i);
            if (tonumber(top - 2) || tonumber(top - 1)) {
                // Indexed by the distance from OP_BAND, so this order has to match that of the
                // five operations.
                static const TMS events[] = {TM_BINAND, TM_BINOR, TM_BINXOR, TM_SHL, TM_SHR};
                call_arith(L, top, events[op - OP_BAND]);
            }
            else {
                u32 a = ToBits(nvalue(top - 2)), b = ToBits(nvalue(top - 1)), r;
                switch (op) {
                case OP_BAND: r = a & b; break;
                case OP_BOR: r = a | b; break;
                case OP_BXOR: r = a ^ b; break;
                // Only the low five bits of the count are used, because shifting a 32-bit value by
                // 32 or more is undefined. A shift by 33 therefore moves by 1.
                case OP_SHL: r = a << (b & 31); break;
                default: r = a >> (b & 31); break;
                }
                // The result is unsigned, so it lies between 0 and 4294967295 and is never
                // negative.
                nvalue(top - 2) = static_cast<Number>(r);
            }
            top--;
            VM_NEXT;
        }
        VM_CASE(OP_CONCAT) {
            int n = GETARG_U(i);
            luaV_strconc(L, n, top);
            top -= n - 1;
            // The joined operands are gone and the result is counted as live before a collection
            // may run.
            L->top = top;
            luaC_checkGC(L);
            VM_NEXT;
        }
        VM_CASE(OP_MINUS)
            if (tonumber(top - 1)) {
                // A nil takes the place of the second operand, as call_binTM always works on two.
                ttype(top) = LUA_TNIL;
                call_arith(L, top + 1, TM_UNM);
            }
            else nvalue(top - 1) = -nvalue(top - 1);
            VM_NEXT;
        VM_CASE(OP_BNOT)
            if (tonumber(top - 1)) {
                ttype(top) = LUA_TNIL;
                call_arith(L, top + 1, TM_BINNOT);
            }
            else nvalue(top - 1) = static_cast<Number>(static_cast<u32>(~ToBits(nvalue(top - 1))));
            VM_NEXT;
        VM_CASE(OP_NOT)
            ttype(top - 1) = (ttype(top - 1) == LUA_TNIL) ? LUA_TNUMBER : LUA_TNIL;
            // True is represented by the number 1. In the nil case the stored number has no
            // meaning.
            nvalue(top - 1) = 1;
            VM_NEXT;
        VM_CASE(OP_JMPNE)
            top -= 2;
            // The two operands are already popped but still intact in their slots. Both outcomes
            // leave the same stack height.
            if (!luaO_equalObj(top, top + 1)) dojump(pc, i);
            VM_NEXT;
        VM_CASE(OP_JMPEQ)
            top -= 2;
            if (luaO_equalObj(top, top + 1)) dojump(pc, i);
            VM_NEXT;
        VM_CASE(OP_JMPLT)
            top -= 2;
            // The method's copies go to top + 2, above the two popped operands that are still
            // being read.
            if (lessthan(L, top, top + 1, top + 2)) dojump(pc, i);
            VM_NEXT;
        VM_CASE(OP_JMPLE)
            top -= 2;
            // a <= b is computed as not (b < a), so one "lt" method serves all four orderings.
            if (!lessthan(L, top + 1, top, top + 2)) dojump(pc, i);
            VM_NEXT;
        VM_CASE(OP_JMPGT)
            top -= 2;
            if (lessthan(L, top + 1, top, top + 2)) dojump(pc, i);
            VM_NEXT;
        VM_CASE(OP_JMPGE)
            top -= 2;
            if (!lessthan(L, top, top + 1, top + 2)) dojump(pc, i);
            VM_NEXT;
        VM_CASE(OP_JMPT)
            if (ttype(--top) != LUA_TNIL) dojump(pc, i);
            VM_NEXT;
        VM_CASE(OP_JMPF)
            if (ttype(--top) == LUA_TNIL) dojump(pc, i);
            VM_NEXT;
        VM_CASE(OP_JMPONT)
            if (ttype(top - 1) == LUA_TNIL) top--;
            else dojump(pc, i);
            VM_NEXT;
        VM_CASE(OP_JMPONF)
            if (ttype(top - 1) != LUA_TNIL) top--;
            else dojump(pc, i);
            VM_NEXT;
        VM_CASE(OP_JMP) dojump(pc, i); VM_NEXT;
        VM_CASE(OP_PUSHNILJMP)
            ttype(top++) = LUA_TNIL;
            // Skips exactly one instruction, without an offset.
            pc++;
            VM_NEXT;
        VM_CASE(OP_FORPREP)
            L->top = top;
            // The stack holds start, limit and step. Numeric strings are converted in place here,
            // so the loop step can read limit and step as numbers.
            if (tonumber(top - 1)) lua_error(L, "`for' step must be a number");
            if (tonumber(top - 2)) lua_error(L, "`for' limit must be a number");
            if (tonumber(top - 3)) lua_error(L, "`for' initial value must be a number");
            // A loop that would not run at all drops its three values and jumps past the body:
            // from 1 to 0 with step 1, 1 > 0 holds. A step of 0 is treated like a negative one.
            if (nvalue(top - 1) > 0 ? nvalue(top - 3) > nvalue(top - 2) : nvalue(top - 3) < nvalue(top - 2)) {
                top -= 3;
                dojump(pc, i);
            }
            VM_NEXT;
        VM_CASE(OP_FORLOOP) {
            // The index is tested in each round, since its slot may have been given another type
            // in the meantime.
            if (ttype(top - 3) != LUA_TNUMBER) {
                L->top = top;
                lua_error(L, "`for' index must be a number");
            }
            Number step = nvalue(top - 1);
            Number limit = nvalue(top - 2);
            // With start 1, limit 3 and step 2 the index becomes 3 and the body runs again; then
            // it becomes 5, and the three loop values are dropped.
            nvalue(top - 3) += step;
            Number idx = nvalue(top - 3);
            if (step > 0 ? idx > limit : idx < limit) top -= 3;
            else dojump(pc, i);
            VM_NEXT;
        }
        VM_CASE(OP_LFORPREP) {
            L->top = top;
            if (ttype(top - 1) != LUA_TTABLE) lua_error(L, "`for' table must be a table");
            // Starting from nil asks for the first entry. An empty table is dropped and the body
            // skipped; otherwise the stack becomes table, key, value.
            Node* node = luaH_next(L, hvalue(top - 1), &luaO_nilobject);
            if (node == nullptr) {
                top--;
                dojump(pc, i);
            }
            else {
                top += 2;
                setobj(top - 2, key(node));
                setobj(top - 1, val(node));
            }
            VM_NEXT;
        }
        VM_CASE(OP_LFORLOOP) {
            L->top = top;
            // The key slot is the loop's only record of its place in the table, and the next entry
            // is looked up from it.
            Node* node = luaH_next(L, hvalue(top - 3), top - 2);
            if (node == nullptr) top -= 3;
            else {
                setobj(top - 2, key(node));
                setobj(top - 1, val(node));
                dojump(pc, i);
            }
            VM_NEXT;
        }
        VM_CASE(OP_CLOSURE)
            L->top = top;
            luaV_Lclosure(L, tf->kproto[GETARG_A(i)], GETARG_B(i));
            // luaV_Lclosure worked on L->top, replacing B upvalues with the closure. The
            // collection waits until the closure is on the stack.
            top = L->top;
            luaC_checkGC(L);
            VM_NEXT;
        VM_CASE(OPX_GETLOCAL2)
            setobj(top, base + GETARG_U(i));
            // pc already points to the second GETLOCAL, which still stands in the copy and
            // supplies b.
            setobj(top + 1, base + GETARG_U(*pc));
            top += 2;
            pc += 1;
            VM_NEXT;
        VM_CASE(OPX_INCLOCAL) {
            TObject* v = base + GETARG_U(i);
            // The fallback needs no repair: i still carries the local's index and pc still points
            // at the plain ADDI, so the sequence simply runs unfused.
            if (ttype(v) != LUA_TNUMBER) goto L_OP_GETLOCAL;
            // The local changes in place without using the stack. For x = x + 1 this replaces a
            // push, an addition and a pop.
            nvalue(v) += static_cast<Number>(GETARG_S(*pc));
            pc += 2;
            VM_NEXT;
        }
        // GETLOCAL a; ADDI k, or GETLOCAL a; PUSHINT k; op: k is in the instruction after a
#define VM_LOCAL_K(op, length)                                              \
    {                                                                       \
        const TObject* v = base + GETARG_U(i);                              \
        if (ttype(v) != LUA_TNUMBER) goto L_OP_GETLOCAL;                    \
        ttype(top) = LUA_TNUMBER;                                           \
        nvalue(top) = nvalue(v) op static_cast<Number>(GETARG_S(*pc));      \
        top++;                                                              \
        pc += (length) - 1;                                                 \
        VM_NEXT;                                                            \
    }
        // The second number is the length of the sequence. The fetch has already passed one
        // instruction, so length - 1 more are skipped.
        VM_CASE(OPX_LOCALADDI) VM_LOCAL_K(+, 2)
        VM_CASE(OPX_LOCALMULTK) VM_LOCAL_K(*, 3)
        VM_CASE(OPX_LOCALDIVK) VM_LOCAL_K(/, 3)
        // ADD or SUB (argument 1); SETLOCAL a
#define VM_ARITH_SETLOCAL                                                         \
    if (ttype(top - 2) != LUA_TNUMBER || ttype(top - 1) != LUA_TNUMBER) {         \
        if (GETARG_U(i) != 0) goto L_OP_SUB;                                      \
        goto L_OP_ADD;                                                            \
    }                                                                             \
    {                                                                             \
        TObject* d = base + GETARG_U(*pc);                                        \
        const Number y = nvalue(top - 1);                                         \
        const Number r = GETARG_U(i) != 0 ? nvalue(top - 2) - y : nvalue(top - 2) + y; \
        ttype(d) = LUA_TNUMBER;                                                   \
        nvalue(d) = r;                                                            \
        top -= 2;                                                                 \
    }
        VM_CASE(OPX_ARITHSETLOCAL)
            VM_ARITH_SETLOCAL
            pc += 1;
            // The macro took both operands off the stack and wrote the local, and SETLOCAL is
            // skipped. Operands that are not both numbers went to the plain ADD or SUB, with
            // SETLOCAL still to come.
            VM_NEXT;
        // ... and the loop step, run as its own instruction would be, at its own position
        VM_CASE(OPX_ARITHSETLOCALFORLOOP)
            VM_ARITH_SETLOCAL
            i = *(pc + 1);
            // i already holds the FORLOOP instruction, whose offset counts from the position after
            // it, so pc must stand there before the jump. savedpc follows, so that an error in the
            // loop step belongs to the right instruction.
            pc += 2;
            savedpc = pc + toCode;
            goto L_OP_FORLOOP;
        // GETLOCAL a; PUSHINT k or GETLOCAL b; a compare-and-jump
#define VM_LOCAL_JUMP(second, secondIsNumber)                                  \
    {                                                                          \
        const TObject* v = base + GETARG_U(i);                                 \
        if (ttype(v) != LUA_TNUMBER || !(secondIsNumber)) goto L_OP_GETLOCAL;  \
        const Number y = (second);                                             \
        const Instruction jump = *(pc + 1);                                    \
        pc += 2;                                                               \
        if (NumberJumps(GET_OPCODE(jump), nvalue(v), y)) dojump(pc, jump);     \
        VM_NEXT;                                                               \
    }
        // pc moves past the compare before its offset is added, exactly as in plain code. The
        // operands never reach the stack. In the second form the other local's number is read only
        // after its type test.
        VM_CASE(OPX_LOCALJMPK) VM_LOCAL_JUMP(static_cast<Number>(GETARG_S(*pc)), true)
        VM_CASE(OPX_LOCALJMPLOCAL)
            VM_LOCAL_JUMP(nvalue(base + GETARG_U(*pc)), ttype(base + GETARG_U(*pc)) == LUA_TNUMBER)
    }
// Reached only through kCodeDispatch, for an operation number without a meaning.
L_BAD:
    lua_error(L, "bad code");
    return top;
#undef VM_CASE
#undef VM_NEXT
#undef VM_CODE_LABELS
#undef VM_LOCAL_K
#undef VM_ARITH_SETLOCAL
#undef VM_LOCAL_JUMP
}
