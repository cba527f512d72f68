// Code generator: emits stack-machine instructions with small peephole merges, tracks the stack
// level, and keeps jump lists for conditions and logical operators.
#include "Lua/LuaParser.h"

#include <cstdlib>

// Turns the parser's expression descriptions into instructions. luaK_infix is for the point
// between two operands and luaK_posfix for the point after the second; variables are loaded and
// truth values built only when needed, so comparisons and logical operators can stay as jumps. An
// expdesc carries list t of jumps taken when it is true and list f when it is false, chained
// through the jumps' own offsets until patched. Instructions go through luaK_code2, which merges
// or calls luaK_emit, while FuncState holds the shared pc, stack level and last jump target.
[[noreturn]] static void luaK_error(LexState* ls, const char* msg) { luaX_error(ls, msg, ls->t.token); }

// Marks the current pc as a jump target. Merging into the instruction before it would hide the
// effect from code that jumps here, so canmerge refuses until another instruction has been
// emitted.
int luaK_getlabel(FuncState* fs)
{
    fs->lasttarget = fs->pc;
    return fs->pc;
}

// Must be called for each change in stack height, also when an instruction is merged away, because
// maxstacksize records the highest level reached.
void luaK_deltastack(FuncState* fs, int delta)
{
    fs->stacklevel += delta;
    if (fs->stacklevel > fs->f->maxstacksize) {
        if (fs->stacklevel > MAXSTACK) luaK_error(fs->ls, "function or expression too complex");
        fs->f->maxstacksize = static_cast<short>(fs->stacklevel);
    }
}

static bool canmerge(FuncState* fs) { return fs->pc > 0 && fs->pc > fs->lasttarget; }

// The pointer is good only until the next emit, which may move the code array. Call canmerge
// first; it also ensures that pc is above 0.
static Instruction* previous(FuncState* fs) { return &fs->f->code[fs->pc - 1]; }

static int luaK_emit(FuncState* fs, Instruction i, int delta)
{
    Proto* f = fs->f;
    luaK_deltastack(fs, delta);
    if (fs->pc >= fs->sizecode) {
        int newsize = fs->sizecode ? fs->sizecode * 2 : 64;
        // Keeps the size small enough for the next doubling to fit in an int.
        if (newsize > MAX_INT / 2) luaK_error(fs->ls, "code size overflow");
        luaM_reallocvector(fs->L, f->code, newsize, Instruction);
        // lineinfo runs parallel to code and must always have the same size.
        luaM_reallocvector(fs->L, f->lineinfo, newsize, int);
        fs->sizecode = newsize;
    }
    f->code[fs->pc] = i;
    f->lineinfo[fs->pc] = fs->ls->lastline;
    return fs->pc++;
}

static int fixeddelta(OpCode o)
{
    return luaK_opproperties[o].push - luaK_opproperties[o].pop;
}

int luaK_code0(FuncState* fs, OpCode o) { return luaK_code2(fs, o, 0, 0); }
int luaK_code1(FuncState* fs, OpCode o, int arg1) { return luaK_code2(fs, o, arg1, 0); }

// Works out the stack change, then folds the instruction into the previous one where it can.
// Returns the index of the instruction that holds the result, or NO_JUMP if nothing was needed.
int luaK_code2(FuncState* fs, OpCode o, int arg1, int arg2)
{
    Instruction i;
    int delta = 0;
    switch (o) {
    case OP_CALL:
        // The stack level was set to the function's slot by the caller.
        delta = (arg2 == MULT_RET) ? 0 : arg2;
        break;
    case OP_RETURN:
        // Returning an open call directly turns the call into a tail call, with the operand of the
        // return stored in place of the result count.
        if (canmerge(fs) && GET_OPCODE(*previous(fs)) == OP_CALL && GETARG_B(*previous(fs)) == MULT_RET) {
            SET_OPCODE(*previous(fs), OP_TAILCALL);
            SETARG_B(*previous(fs), arg1);
            return fs->pc - 1;
        }
        break;
    case OP_PUSHNIL:
        if (arg1 == 0) return NO_JUMP;
        delta = arg1;
        if (canmerge(fs) && GET_OPCODE(*previous(fs)) == OP_PUSHNIL) {
            // PUSHNIL 2 followed by PUSHNIL 1 becomes PUSHNIL 3; the stack level still has to rise
            // by the new part.
            SETARG_U(*previous(fs), GETARG_U(*previous(fs)) + arg1);
            luaK_deltastack(fs, delta);
            return fs->pc - 1;
        }
        break;
    case OP_POP:
        if (arg1 == 0) return NO_JUMP;
        delta = -arg1;
        if (canmerge(fs)) {
            Instruction* p = previous(fs);
            if (GET_OPCODE(*p) == OP_POP) {
                SETARG_U(*p, GETARG_U(*p) + arg1);
                luaK_deltastack(fs, delta);
                return fs->pc - 1;
            }
            // The B operand of SETTABLE is the number of values it removes, so a pop after it can
            // be added there: B = 3 and POP 2 give B = 5, as long as that fits the field.
            if (GET_OPCODE(*p) == OP_SETTABLE && GETARG_B(*p) + arg1 <= MAXARG_B) {
                SETARG_B(*p, GETARG_B(*p) + arg1);
                luaK_deltastack(fs, delta);
                return fs->pc - 1;
            }
        }
        break;
    case OP_SETTABLE: delta = -arg2; break;
    case OP_SETLIST: delta = -arg2; break;
    // arg1 counts pairs, each a key and a value.
    case OP_SETMAP: delta = -2 * arg1; break;
    // Takes arg2 captured values and leaves the closure.
    case OP_CLOSURE: delta = 1 - arg2; break;
    case OP_CONCAT:
        delta = 1 - arg1;
        if (canmerge(fs) && GET_OPCODE(*previous(fs)) == OP_CONCAT) {
            // The earlier result is one of the operands here, hence the minus one: a .. b .. c
            // yields two CONCAT 2, merged into CONCAT 3.
            SETARG_U(*previous(fs), GETARG_U(*previous(fs)) + arg1 - 1);
            luaK_deltastack(fs, delta);
            return fs->pc - 1;
        }
        break;
    case OP_GETTABLE:
        delta = -1;
        if (canmerge(fs)) {
            Instruction* p = previous(fs);
            if (GET_OPCODE(*p) == OP_PUSHSTRING) {
                // The string index stays in the operand and only the opcode changes. The key's
                // push was already counted, so the level still drops by one.
                SET_OPCODE(*p, OP_GETDOTTED);
                luaK_deltastack(fs, delta);
                return fs->pc - 1;
            }
            if (GET_OPCODE(*p) == OP_GETLOCAL) {
                SET_OPCODE(*p, OP_GETINDEXED);
                luaK_deltastack(fs, delta);
                return fs->pc - 1;
            }
        }
        break;
    case OP_ADD:
    case OP_SUB:
        delta = -1;
        if (canmerge(fs) && GET_OPCODE(*previous(fs)) == OP_PUSHINT) {
            int n = GETARG_S(*previous(fs));
            *previous(fs) = CREATE_S(OP_ADDI, o == OP_ADD ? n : -n);
            luaK_deltastack(fs, delta);
            return fs->pc - 1;
        }
        break;
    default: delta = fixeddelta(o); break;
    }
    switch (luaK_opproperties[o].mode) {
    case 'O': i = CREATE_0(o); break;
    case 'U': i = CREATE_U(o, arg1); break;
    case 'S': i = CREATE_S(o, arg1); break;
    default: i = CREATE_AB(o, arg1, arg2); break;
    }
    return luaK_emit(fs, i, delta);
}

// ---------------------------------------------------------------------------------------------
// Constants.

int luaK_stringconstant(FuncState* fs, TString* s)
{
    Proto* f = fs->f;
    // The string remembers its last constant index, which may belong to another function's table.
    // It counts only if that slot exists here and holds this very string; otherwise a new slot is
    // added and remembered.
    int c = s->u.s.constindex;
    if (c >= f->nkstr || c < 0 || f->kstr[c] != s) {
        luaM_growvector(fs->L, f->kstr, f->nkstr, 1, TString*, "constant table overflow", MAXARG_U);
        c = f->nkstr++;
        f->kstr[c] = s;
        s->u.s.constindex = c;
    }
    return c;
}

void luaK_kstr(LexState* ls, int c) { luaK_code1(ls->fs, OP_PUSHSTRING, c); }

static int number_constant(FuncState* fs, Number r)
{
    Proto* f = fs->f;
    int c = f->nknum;
    // Looks back over the last LOOKBACKNUMS entries only, which bounds the search; an older equal
    // number may be stored twice.
    int lim = c < LOOKBACKNUMS ? 0 : c - LOOKBACKNUMS;
    while (--c >= lim)
        if (f->knum[c] == r) return c;
    luaM_growvector(fs->L, f->knum, f->nknum, 1, Number, "constant table overflow", MAXARG_U);
    c = f->nknum++;
    f->knum[c] = r;
    return c;
}

void luaK_number(FuncState* fs, Number f)
{
    // The range test must come before the cast, since converting an out-of-range value to int is
    // undefined. 3 becomes PUSHINT 3, while 2.5 goes to the constant table.
    if (f <= static_cast<Number>(MAXARG_S) && f >= -static_cast<Number>(MAXARG_S) &&
        static_cast<Number>(static_cast<int>(f)) == f)
        luaK_code1(fs, OP_PUSHINT, static_cast<int>(f));
    else luaK_code1(fs, OP_PUSHNUM, number_constant(fs, f));
}

// n is the surplus of values: 2 pops two, -1 pushes one nil, 0 emits nothing.
void luaK_adjuststack(FuncState* fs, int n)
{
    if (n > 0) luaK_code1(fs, OP_POP, n);
    else if (n < 0) luaK_code1(fs, OP_PUSHNIL, -n);
}

// An open call is one whose number of results is not settled yet.
int luaK_lastisopen(FuncState* fs)
{
    if (fs->pc == 0) return 0;
    Instruction i = fs->f->code[fs->pc - 1];
    return GET_OPCODE(i) == OP_CALL && GETARG_B(i) == MULT_RET;
}

void luaK_setcallreturns(FuncState* fs, int nresults)
{
    if (luaK_lastisopen(fs)) {
        SETARG_B(fs->f->code[fs->pc - 1], nresults);
        // The open call was counted as leaving nothing, so its results are added to the level now.
        luaK_deltastack(fs, nresults);
    }
}

// ---------------------------------------------------------------------------------------------
// Jumps.

static int luaK_getjump(FuncState* fs, int pc)
{
    // An unpatched jump holds the link to the next jump of its list, stored like a real offset: at
    // pc 10, offset -6 leads to 5. NO_JUMP ends the list.
    int offset = GETARG_S(fs->f->code[pc]);
    if (offset == NO_JUMP) return NO_JUMP;
    return pc + 1 + offset;
}

static void luaK_fixjump(FuncState* fs, int pc, int dest)
{
    Instruction* jmp = &fs->f->code[pc];
    if (dest == NO_JUMP) SETARG_S(*jmp, NO_JUMP);
    else {
        // Offsets count from the instruction after the jump: from pc 12 to 20 is 7.
        int offset = dest - (pc + 1);
        if (std::abs(offset) > MAXARG_S) luaK_error(fs->ls, "control structure too long");
        SETARG_S(*jmp, offset);
    }
}

int luaK_jump(FuncState* fs) { return luaK_code1(fs, OP_JMP, NO_JUMP); }

// Sends the jumps of opcode special to special_target and the others to target. Redirected JMPONT
// and JMPONF become their popping forms, because code at target does not expect a value left by
// the jump.
static void luaK_patchlistaux(FuncState* fs, int list, int target, OpCode special, int special_target)
{
    while (list != NO_JUMP) {
        // Read before patching, which overwrites the link.
        int next = luaK_getjump(fs, list);
        Instruction* i = &fs->f->code[list];
        OpCode op = GET_OPCODE(*i);
        if (op == special) luaK_fixjump(fs, list, special_target);
        else {
            luaK_fixjump(fs, list, target);
            if (op == OP_JMPONT) SET_OPCODE(*i, OP_JMPT);
            else if (op == OP_JMPONF) SET_OPCODE(*i, OP_JMPF);
        }
        list = next;
    }
}

void luaK_patchlist(FuncState* fs, int list, int target)
{
    // OP_END is not a jump, so it matches nothing in the list and all jumps go to target.
    luaK_patchlistaux(fs, list, target, OP_END, 0);
}

// Appends list l2 to the end of l1; either may be empty.
void luaK_concat(FuncState* fs, int* l1, int l2)
{
    if (l2 == NO_JUMP) return;
    if (*l1 == NO_JUMP) *l1 = l2;
    else {
        int list = *l1;
        int next;
        while ((next = luaK_getjump(fs, list)) != NO_JUMP) list = next;
        luaK_fixjump(fs, list, l2);
    }
}

static OpCode invertjump(OpCode op)
{
    switch (op) {
    case OP_JMPNE: return OP_JMPEQ;
    case OP_JMPEQ: return OP_JMPNE;
    case OP_JMPLT: return OP_JMPGE;
    case OP_JMPLE: return OP_JMPGT;
    case OP_JMPGT: return OP_JMPLE;
    case OP_JMPGE: return OP_JMPLT;
    case OP_JMPT:
    // The inverse does not keep the value, because a jump keeps it only on the outcome it was made
    // for.
    case OP_JMPONT: return OP_JMPF;
    case OP_JMPF:
    case OP_JMPONF: return OP_JMPT;
    default: return op;
    }
}

// ---------------------------------------------------------------------------------------------
// Expressions.

static void discharge(FuncState* fs, expdesc* var)
{
    // A variable is loaded only here, when its value is wanted; until then the same description
    // can serve luaK_storevar as a target. For VINDEXED the table and key are already on the
    // stack.
    switch (var->k) {
    case VLOCAL: luaK_code1(fs, OP_GETLOCAL, var->info); break;
    case VGLOBAL: luaK_code1(fs, OP_GETGLOBAL, var->info); break;
    case VINDEXED: luaK_code0(fs, OP_GETTABLE); break;
    default: return;
    }
    var->k = VEXP;
    var->t = var->f = NO_JUMP;
}

static void discharge1(FuncState* fs, expdesc* var)
{
    // A comparison stays a pending jump, so the callers can use it without first building a value.
    if (var->k == VJMP) return;
    discharge(fs, var);
    if (var->t == NO_JUMP && var->f == NO_JUMP) luaK_setcallreturns(fs, 1);
}

// Tells whether some jump in the list arrives without a value of its own, so that nil or 1 must be
// pushed for it.
static int need_value(FuncState* fs, int list, OpCode hasvalue)
{
    for (; list != NO_JUMP; list = luaK_getjump(fs, list))
        if (GET_OPCODE(fs->f->code[list]) != hasvalue) return 1;
    return 0;
}

void luaK_tostack(LexState* ls, expdesc* v, int onlyone)
{
    FuncState* fs = ls->fs;
    discharge(fs, v);
    if (v->k == VEXP && v->t == NO_JUMP && v->f == NO_JUMP) {
        if (onlyone) luaK_setcallreturns(fs, 1);
        return;
    }
    // Both paths must leave the same stack height, so an open call is cut to one result.
    if (v->k == VEXP) luaK_setcallreturns(fs, 1);
    int j = NO_JUMP, p_nil = NO_JUMP, p_1 = NO_JUMP;
    if (v->k == VJMP || need_value(fs, v->f, OP_JMPONF) || need_value(fs, v->t, OP_JMPONT)) {
        if (v->k == VJMP) luaK_concat(fs, &v->t, v->info);
        else {
            // The value is already there when control falls through, so it skips the two pushes
            // below. The level drops by one because the jumps that land there bring no value.
            j = luaK_jump(fs);
            luaK_deltastack(fs, -1);
        }
        // This pushes nil and skips the next instruction, so only one of the two pushes runs; the
        // level correction accounts for that. For a < b with JMPLT at 5, nil is at 6, 1 at 7, and
        // the true jump goes to 7.
        p_nil = luaK_code0(fs, OP_PUSHNILJMP);
        luaK_deltastack(fs, -1);
        p_1 = luaK_code1(fs, OP_PUSHINT, 1);
        luaK_patchlist(fs, j, luaK_getlabel(fs));
    }
    // This label also keeps a following operator from merging into PUSHINT 1, which runs on only
    // one of the paths.
    int final = luaK_getlabel(fs);
    luaK_patchlistaux(fs, v->f, p_nil, OP_JMPONF, final);
    luaK_patchlistaux(fs, v->t, p_1, OP_JMPONT, final);
    v->k = VEXP;
    v->t = v->f = NO_JUMP;
}

void luaK_storevar(LexState* ls, const expdesc* var)
{
    FuncState* fs = ls->fs;
    switch (var->k) {
    case VLOCAL: luaK_code1(fs, OP_SETLOCAL, var->info); break;
    case VGLOBAL: luaK_code1(fs, OP_SETGLOBAL, var->info); break;
    // Table, key and value lie on the stack, and SETTABLE removes all three.
    case VINDEXED: luaK_code2(fs, OP_SETTABLE, 3, 3); break;
    default: luaK_error(ls, "syntax error");
    }
}

// Emits code that falls through when v is true and adds the false exits to v->f. keepvalue selects
// the jump that leaves the tested value behind, as the left side of "and" needs.
void luaK_goiftrue(FuncState* fs, expdesc* v, int keepvalue)
{
    if (v->k == VJMP) {
        Instruction* i = &fs->f->code[v->info];
        // A comparison jumps when it holds, so it is turned round to leave on false: JMPLT becomes
        // JMPGE.
        SET_OPCODE(*i, invertjump(GET_OPCODE(*i)));
        luaK_concat(fs, &v->f, v->info);
    }
    else {
        discharge1(fs, v);
        int j = luaK_code1(fs, keepvalue ? OP_JMPONF : OP_JMPF, NO_JUMP);
        luaK_concat(fs, &v->f, j);
    }
    // Jumps already waiting for a true result continue right here.
    luaK_patchlist(fs, v->t, luaK_getlabel(fs));
    v->t = NO_JUMP;
    v->k = VEXP;
}

void luaK_goiffalse(FuncState* fs, expdesc* v, int keepvalue)
{
    // No inversion is needed, since a comparison already jumps when it is true.
    if (v->k == VJMP) luaK_concat(fs, &v->t, v->info);
    else {
        discharge1(fs, v);
        int j = luaK_code1(fs, keepvalue ? OP_JMPONT : OP_JMPT, NO_JUMP);
        luaK_concat(fs, &v->t, j);
    }
    luaK_patchlist(fs, v->f, luaK_getlabel(fs));
    v->f = NO_JUMP;
    v->k = VEXP;
}

// The values that jumps keep are the operand's, not the negation's: make those jumps pop them.
static void dropvalues(FuncState* fs, int list)
{
    for (; list != NO_JUMP; list = luaK_getjump(fs, list)) {
        Instruction* i = &fs->f->code[list];
        if (GET_OPCODE(*i) == OP_JMPONT) SET_OPCODE(*i, OP_JMPT);
        else if (GET_OPCODE(*i) == OP_JMPONF) SET_OPCODE(*i, OP_JMPF);
    }
}

void luaK_prefix(LexState* ls, int op, expdesc* v)
{
    FuncState* fs = ls->fs;
    if (op == OPR_NOT) {
        if (v->k == VJMP) {
            Instruction* i = &fs->f->code[v->info];
            // not (a < b) needs no new instruction: the jump is inverted and the two lists change
            // places.
            SET_OPCODE(*i, invertjump(GET_OPCODE(*i)));
            dropvalues(fs, v->t);
            dropvalues(fs, v->f);
            int temp = v->f;
            v->f = v->t;
            v->t = temp;
        }
        else {
            luaK_tostack(ls, v, 1);
            luaK_code0(fs, OP_NOT);
        }
        return;
    }
    luaK_tostack(ls, v, 1);
    if (op == OPR_MINUS) {
        // Ask only after luaK_tostack, which may have set a label. For a plain constant the sign
        // is folded in: 5 becomes PUSHINT -5, and a PUSHNUM changes opcode while its table entry
        // stays positive.
        Instruction* p = canmerge(fs) ? previous(fs) : nullptr;
        if (p && GET_OPCODE(*p) == OP_PUSHINT) SETARG_S(*p, -GETARG_S(*p));
        else if (p && GET_OPCODE(*p) == OP_PUSHNUM) SET_OPCODE(*p, OP_PUSHNEGNUM);
        else luaK_code0(fs, OP_MINUS);
    }
    else luaK_code0(fs, OP_BNOT);
}

// Must run before the code of the right operand is generated: the jump of "and" or "or" has to
// skip that code, and other operators need the left value beneath the right one.
void luaK_infix(LexState* ls, int op, expdesc* v)
{
    FuncState* fs = ls->fs;
    if (op == OPR_AND) luaK_goiftrue(fs, v, 1);
    else if (op == OPR_OR) luaK_goiffalse(fs, v, 1);
    else luaK_tostack(ls, v, 1);
}

// Indexed by operator number, so the order must match the operators' enumeration. The two OP_END
// entries are placeholders for operators that luaK_posfix handles in their own cases.
static const OpCode codes[] = {OP_ADD, OP_SUB, OP_MULT, OP_DIV, OP_POW, OP_CONCAT, OP_JMPNE, OP_JMPEQ, OP_JMPLT,
                               OP_JMPLE, OP_JMPGT, OP_JMPGE, OP_END, OP_END, OP_BAND, OP_BOR, OP_BXOR, OP_SHL,
                               OP_SHR};

void luaK_posfix(LexState* ls, int op, expdesc* v1, expdesc* v2)
{
    FuncState* fs = ls->fs;
    switch (op) {
    case OPR_AND:
        discharge1(fs, v2);
        v1->k = v2->k;
        v1->info = v2->info;
        // luaK_goiftrue emptied v1's true list, so v2's can simply replace it, while false exits
        // from both sides must be joined. The "or" case mirrors this.
        v1->t = v2->t;
        luaK_concat(fs, &v1->f, v2->f);
        break;
    case OPR_OR:
        discharge1(fs, v2);
        v1->k = v2->k;
        v1->info = v2->info;
        v1->f = v2->f;
        luaK_concat(fs, &v1->t, v2->t);
        break;
    default: {
        luaK_tostack(ls, v2, 1);
        OpCode o = codes[op];
        if (ISJUMP(o)) {
            // The comparison is left as a jump without a target; luaK_tostack makes it nil or 1
            // only if a value is needed.
            v1->info = luaK_code1(fs, o, NO_JUMP);
            v1->k = VJMP;
        }
        else {
            if (o == OP_CONCAT) luaK_code1(fs, OP_CONCAT, 2);
            else luaK_code0(fs, o);
            v1->k = VEXP;
        }
        v1->t = v1->f = NO_JUMP;
    }
    }
}
