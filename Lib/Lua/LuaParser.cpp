// Recursive-descent parser of the script dialect; drives the code generator in one pass.
#include "Lua/LuaParser.h"

#include <cstring>

namespace {

struct Constdesc
{
    int n;
    int k;
};

void next(LexState* ls)
{
    ls->lastline = ls->linenumber;
    if (ls->lookahead.token != TK_EOS) {
        ls->t = ls->lookahead;
        ls->lookahead.token = TK_EOS;
    }
    else ls->t.token = luaX_lex(ls, &ls->t.seminfo);
}

void lookahead(LexState* ls)
{
    ls->lookahead.token = luaX_lex(ls, &ls->lookahead.seminfo);
}

[[noreturn]] void error_expected(LexState* ls, int token)
{
    char buff[100], t[TK_SHR - FIRST_RESERVED + 40];
    luaX_token2str(token, t);
    std::snprintf(buff, sizeof buff, "`%.20s' expected", t);
    luaX_error(ls, buff, ls->t.token);
}

void check(LexState* ls, int c)
{
    if (ls->t.token != c) error_expected(ls, c);
    next(ls);
}

void check_condition(LexState* ls, int c, const char* msg)
{
    if (!c) luaX_error(ls, msg, ls->t.token);
}

int optional(LexState* ls, int c)
{
    if (ls->t.token == c) {
        next(ls);
        return 1;
    }
    return 0;
}

void check_match(LexState* ls, int what, int who, int where)
{
    if (ls->t.token != what) {
        if (where == ls->linenumber) error_expected(ls, what);
        char buff[100];
        char t_what[TK_SHR - FIRST_RESERVED + 40], t_who[TK_SHR - FIRST_RESERVED + 40];
        luaX_token2str(what, t_what);
        luaX_token2str(who, t_who);
        std::snprintf(buff, sizeof buff, "`%.20s' expected (to close `%.20s' at line %d)", t_what, t_who, where);
        luaX_error(ls, buff, ls->t.token);
    }
    next(ls);
}

// Bounds the recursion of the parser on deeply nested input.
struct NestingGuard
{
    explicit NestingGuard(LexState* ls) : ls_(ls)
    {
        if (++ls->nesting > 200) luaX_error(ls, "function or expression too complex", ls->t.token);
    }
    ~NestingGuard() { ls_->nesting--; }
    LexState* ls_;
};

int string_constant(FuncState* fs, TString* s) { return luaK_stringconstant(fs, s); }

void code_string(LexState* ls, TString* s) { luaK_kstr(ls, string_constant(ls->fs, s)); }

TString* str_checkname(LexState* ls)
{
    check_condition(ls, ls->t.token == TK_NAME, "<name> expected");
    TString* ts = ls->t.seminfo.ts;
    next(ls);
    return ts;
}

int checkname(LexState* ls) { return string_constant(ls->fs, str_checkname(ls)); }

int luaI_registerlocalvar(LexState* ls, TString* varname)
{
    Proto* f = ls->fs->f;
    luaM_growvector(ls->L, f->locvars, f->nlocvars, 1, LocVar, "", MAX_INT);
    f->locvars[f->nlocvars].varname = varname;
    return f->nlocvars++;
}

void new_localvar(LexState* ls, TString* name, int n)
{
    FuncState* fs = ls->fs;
    luaX_checklimit(ls, fs->nactloc + n + 1, MAXLOCALS, "local variables");
    fs->actloc[fs->nactloc + n] = luaI_registerlocalvar(ls, name);
}

void adjustlocalvars(LexState* ls, int nvars)
{
    FuncState* fs = ls->fs;
    while (nvars--) fs->f->locvars[fs->actloc[fs->nactloc++]].startpc = fs->pc;
}

void removelocalvars(LexState* ls, int nvars)
{
    FuncState* fs = ls->fs;
    while (nvars--) fs->f->locvars[fs->actloc[--fs->nactloc]].endpc = fs->pc;
}

void new_localvarstr(LexState* ls, const char* name, int n) { new_localvar(ls, luaS_new(ls->L, name), n); }

int search_local(LexState* ls, TString* n, expdesc* var)
{
    FuncState* fs;
    int level = 0;
    for (fs = ls->fs; fs; fs = fs->prev) {
        for (int i = fs->nactloc - 1; i >= 0; i--) {
            if (n == fs->f->locvars[fs->actloc[i]].varname) {
                var->k = VLOCAL;
                var->info = i;
                var->t = var->f = NO_JUMP;
                return level;
            }
        }
        level++;
    }
    var->k = VGLOBAL;
    var->t = var->f = NO_JUMP;
    return -1;
}

void singlevar(LexState* ls, TString* n, expdesc* var)
{
    int level = search_local(ls, n, var);
    if (level >= 1) luaX_syntaxerror(ls, "cannot access a variable in outer scope", n->str);
    else if (level == -1) var->info = string_constant(ls->fs, n);
}

int indexupvalue(LexState* ls, expdesc* v)
{
    FuncState* fs = ls->fs;
    for (int i = 0; i < fs->nupvalues; i++)
        if (fs->upvalues[i].k == v->k && fs->upvalues[i].info == v->info) return i;
    luaX_checklimit(ls, fs->nupvalues + 1, MAXUPVALUES, "upvalues");
    fs->upvalues[fs->nupvalues] = *v;
    return fs->nupvalues++;
}

void pushupvalue(LexState* ls, TString* n)
{
    FuncState* fs = ls->fs;
    expdesc v;
    int level = search_local(ls, n, &v);
    if (level == -1) {
        if (fs->prev == nullptr) luaX_syntaxerror(ls, "cannot access upvalue in main", n->str);
        v.info = string_constant(fs->prev, n);
    }
    else if (level != 1) luaX_syntaxerror(ls, "upvalue must be global or local to immediately outer scope", n->str);
    luaK_code1(fs, OP_PUSHUPVALUE, indexupvalue(ls, &v));
}

void adjust_mult_assign(LexState* ls, int nvars, int nexps)
{
    FuncState* fs = ls->fs;
    int diff = nexps - nvars;
    if (nexps > 0 && luaK_lastisopen(fs)) {
        diff--;
        if (diff <= 0) {
            luaK_setcallreturns(fs, -diff);
            diff = 0;
        }
        else luaK_setcallreturns(fs, 0);
    }
    luaK_adjuststack(fs, diff);
}

void code_params(LexState* ls, int nparams, int dots)
{
    FuncState* fs = ls->fs;
    adjustlocalvars(ls, nparams);
    luaX_checklimit(ls, fs->nactloc, MAXPARAMS, "parameters");
    fs->f->numparams = static_cast<short>(fs->nactloc);
    fs->f->is_vararg = static_cast<short>(dots);
    if (dots) {
        new_localvarstr(ls, "arg", 0);
        adjustlocalvars(ls, 1);
    }
    luaK_deltastack(fs, fs->nactloc);
}

void enterbreak(FuncState* fs, Breaklabel* bl)
{
    bl->stacklevel = fs->stacklevel;
    bl->breaklist = NO_JUMP;
    bl->previous = fs->bl;
    fs->bl = bl;
}

void leavebreak(FuncState* fs, Breaklabel* bl)
{
    fs->bl = bl->previous;
    luaK_patchlist(fs, bl->breaklist, luaK_getlabel(fs));
}

void pushclosure(LexState* ls, FuncState* func)
{
    FuncState* fs = ls->fs;
    Proto* f = fs->f;
    for (int i = 0; i < func->nupvalues; i++) luaK_tostack(ls, &func->upvalues[i], 1);
    luaM_growvector(ls->L, f->kproto, f->nkproto, 1, Proto*, "constant table overflow", MAXARG_A);
    f->kproto[f->nkproto++] = func->f;
    luaK_code2(fs, OP_CLOSURE, f->nkproto - 1, func->nupvalues);
}

void open_func(LexState* ls, FuncState* fs)
{
    Proto* f = luaF_newproto(ls->L);
    fs->prev = ls->fs;
    fs->ls = ls;
    fs->L = ls->L;
    ls->fs = fs;
    fs->stacklevel = 0;
    fs->nactloc = 0;
    fs->nupvalues = 0;
    fs->bl = nullptr;
    fs->f = f;
    f->source = ls->source;
    fs->pc = 0;
    fs->lasttarget = 0;
    fs->lastline = 0;
    fs->sizecode = 0;
    f->code = nullptr;
    f->maxstacksize = 0;
    f->numparams = 0;
    f->is_vararg = 0;
}

void close_func(LexState* ls)
{
    lua_State* L = ls->L;
    FuncState* fs = ls->fs;
    Proto* f = fs->f;
    luaK_code0(fs, OP_END);
    luaM_reallocvector(L, f->code, fs->pc, Instruction);
    luaM_reallocvector(L, f->lineinfo, fs->pc, int);
    f->ncode = fs->pc;
    f->nlineinfo = fs->pc;
    luaM_reallocvector(L, f->kstr, f->nkstr, TString*);
    luaM_reallocvector(L, f->knum, f->nknum, Number);
    luaM_reallocvector(L, f->locvars, f->nlocvars, LocVar);
    luaM_reallocvector(L, f->kproto, f->nkproto, Proto*);
    luaV_prepare(L, f);
    removelocalvars(ls, fs->nactloc);
    ls->fs = fs->prev;
}

// Forward declarations.
int stat(LexState* ls);
void expr(LexState* ls, expdesc* v);
void chunk(LexState* ls);
void body(LexState* ls, int needself, int line);

int explist1(LexState* ls)
{
    int n = 1;
    expdesc v;
    expr(ls, &v);
    while (ls->t.token == ',') {
        luaK_tostack(ls, &v, 1);
        next(ls);
        expr(ls, &v);
        n++;
    }
    luaK_tostack(ls, &v, 0);
    return n;
}

void constructor(LexState* ls);

void funcargs(LexState* ls, int slf)
{
    FuncState* fs = ls->fs;
    int slevel = fs->stacklevel - slf - 1;
    switch (ls->t.token) {
    case '(': {
        int line = ls->linenumber;
        next(ls);
        if (ls->t.token != ')') explist1(ls);
        check_match(ls, ')', '(', line);
        break;
    }
    case '{': constructor(ls); break;
    case TK_STRING:
        code_string(ls, ls->t.seminfo.ts);
        next(ls);
        break;
    default: luaX_error(ls, "function arguments expected", ls->t.token);
    }
    fs->stacklevel = slevel;
    luaK_code2(fs, OP_CALL, slevel, MULT_RET);
}

// Table constructors.
void recfield(LexState* ls)
{
    FuncState* fs = ls->fs;
    switch (ls->t.token) {
    case TK_NAME: luaK_kstr(ls, checkname(ls)); break;
    case '[': {
        next(ls);
        expdesc v;
        expr(ls, &v);
        luaK_tostack(ls, &v, 1);
        check(ls, ']');
        break;
    }
    default: luaX_error(ls, "<name> or `[' expected", ls->t.token);
    }
    check(ls, '=');
    expdesc v;
    expr(ls, &v);
    luaK_tostack(ls, &v, 1);
    (void)fs;
}

int recfields(LexState* ls)
{
    FuncState* fs = ls->fs;
    int n = 1;
    int mod_n = 1;
    recfield(ls);
    while (ls->t.token == ',') {
        next(ls);
        if (ls->t.token == ';' || ls->t.token == '}') break;
        recfield(ls);
        n++;
        if (++mod_n == RFIELDS_PER_FLUSH) {
            luaK_code1(fs, OP_SETMAP, RFIELDS_PER_FLUSH);
            mod_n = 0;
        }
    }
    luaK_code1(fs, OP_SETMAP, mod_n);
    return n;
}

int listfields(LexState* ls)
{
    FuncState* fs = ls->fs;
    int n = 1;
    int mod_n = 1;
    expdesc v;
    expr(ls, &v);
    luaK_tostack(ls, &v, 1);
    while (ls->t.token == ',') {
        next(ls);
        if (ls->t.token == ';' || ls->t.token == '}') break;
        expr(ls, &v);
        luaK_tostack(ls, &v, 1);
        luaX_checklimit(ls, n, MAXARG_A * LFIELDS_PER_FLUSH, "`item groups' in a list initializer");
        n++;
        if (++mod_n == LFIELDS_PER_FLUSH) {
            luaK_code2(fs, OP_SETLIST, n / LFIELDS_PER_FLUSH - 1, LFIELDS_PER_FLUSH);
            mod_n = 0;
        }
    }
    if (mod_n > 0) luaK_code2(fs, OP_SETLIST, n / LFIELDS_PER_FLUSH, mod_n);
    return n;
}

void constructor_part(LexState* ls, Constdesc* cd)
{
    switch (ls->t.token) {
    case ';':
    case '}':
        cd->n = 0;
        cd->k = ls->t.token;
        break;
    case TK_NAME:
        lookahead(ls);
        if (ls->lookahead.token != '=') goto case_default;
        cd->n = recfields(ls);
        cd->k = 1;
        break;
    case '[':
        cd->n = recfields(ls);
        cd->k = 1;
        break;
    default:
    case_default:
        cd->n = listfields(ls);
        cd->k = 0;
        break;
    }
}

void constructor(LexState* ls)
{
    NestingGuard guard(ls);
    FuncState* fs = ls->fs;
    int line = ls->linenumber;
    int pc = luaK_code1(fs, OP_CREATETABLE, 0);
    int nelems;
    Constdesc cd;
    check(ls, '{');
    constructor_part(ls, &cd);
    nelems = cd.n;
    if (optional(ls, ';')) {
        Constdesc other_cd;
        constructor_part(ls, &other_cd);
        check_condition(ls, (cd.k != other_cd.k), "invalid constructor syntax");
        nelems += other_cd.n;
    }
    check_match(ls, '}', '{', line);
    luaX_checklimit(ls, nelems, MAXARG_U, "elements in a table constructor");
    SETARG_U(fs->f->code[pc], nelems);
}

// Expressions.
void primaryexp(LexState* ls, expdesc* v)
{
    FuncState* fs = ls->fs;
    switch (ls->t.token) {
    case TK_NUMBER: {
        Number r = ls->t.seminfo.r;
        next(ls);
        luaK_number(fs, r);
        break;
    }
    case TK_STRING:
        code_string(ls, ls->t.seminfo.ts);
        next(ls);
        break;
    case TK_NIL:
        luaK_adjuststack(fs, -1);
        next(ls);
        break;
    case '{': constructor(ls); break;
    case TK_FUNCTION:
        next(ls);
        body(ls, 0, ls->linenumber);
        break;
    case '(':
        next(ls);
        expr(ls, v);
        check(ls, ')');
        return;
    case TK_NAME: singlevar(ls, str_checkname(ls), v); return;
    case '%': {
        next(ls);
        pushupvalue(ls, str_checkname(ls));
        break;
    }
    default: luaX_error(ls, "<expression> expected", ls->t.token);
    }
    v->k = VEXP;
    v->t = v->f = NO_JUMP;
}

void var_or_func_tail(LexState* ls, expdesc* v)
{
    for (;;) {
        switch (ls->t.token) {
        case '.':
            next(ls);
            luaK_tostack(ls, v, 1);
            luaK_kstr(ls, checkname(ls));
            v->k = VINDEXED;
            break;
        case '[':
            next(ls);
            luaK_tostack(ls, v, 1);
            v->k = VINDEXED;
            {
                expdesc k;
                expr(ls, &k);
                luaK_tostack(ls, &k, 1);
            }
            check(ls, ']');
            break;
        case ':': {
            next(ls);
            int name = checkname(ls);
            luaK_tostack(ls, v, 1);
            luaK_code1(ls->fs, OP_PUSHSELF, name);
            funcargs(ls, 1);
            v->k = VEXP;
            v->t = v->f = NO_JUMP;
            break;
        }
        case '(':
        case TK_STRING:
        case '{':
            luaK_tostack(ls, v, 1);
            funcargs(ls, 0);
            v->k = VEXP;
            v->t = v->f = NO_JUMP;
            break;
        default: return;
        }
    }
}

void var_or_func(LexState* ls, expdesc* v)
{
    if (optional(ls, '%')) {
        pushupvalue(ls, str_checkname(ls));
        v->k = VEXP;
        v->t = v->f = NO_JUMP;
    }
    else singlevar(ls, str_checkname(ls), v);
    var_or_func_tail(ls, v);
}

void simpleexp(LexState* ls, expdesc* v)
{
    primaryexp(ls, v);
    var_or_func_tail(ls, v);
}

UnOpr getunopr(int op)
{
    switch (op) {
    case TK_NOT: return OPR_NOT;
    case '-': return OPR_MINUS;
    case '~': return OPR_BNOT;
    default: return OPR_NOUNOPR;
    }
}

BinOpr getbinopr(int op)
{
    switch (op) {
    case '+': return OPR_ADD;
    case '-': return OPR_SUB;
    case '*': return OPR_MULT;
    case '/': return OPR_DIV;
    case TK_CONCAT: return OPR_CONCAT;
    case TK_NE: return OPR_NE;
    case TK_EQ: return OPR_EQ;
    case '<': return OPR_LT;
    case TK_LE: return OPR_LE;
    case '>': return OPR_GT;
    case TK_GE: return OPR_GE;
    case TK_AND: return OPR_AND;
    case TK_OR: return OPR_OR;
    case '&': return OPR_BAND;
    case '|': return OPR_BOR;
    case '^': return OPR_BXOR;
    case TK_SHL: return OPR_SHL;
    case TK_SHR: return OPR_SHR;
    default: return OPR_NOBINOPR;
    }
}

const struct
{
    char left;
    char right;
} priority[] = {
    {7, 7}, {7, 7}, {8, 8}, {8, 8},                  // + - * /
    {11, 9}, {6, 5},                                 // power (no operator), ..
    {2, 2}, {2, 2}, {2, 2}, {2, 2}, {2, 2}, {2, 2},  // ~= == < <= > >=
    {1, 1}, {1, 1},                                  // and or
    {3, 3}, {3, 3}, {3, 3},                          // & | ^
    {4, 4}, {4, 4},                                  // << >>
};

#define UNARY_PRIORITY 7

BinOpr subexpr(LexState* ls, expdesc* v, int limit)
{
    NestingGuard guard(ls);
    BinOpr op;
    UnOpr uop = getunopr(ls->t.token);
    if (uop != OPR_NOUNOPR) {
        next(ls);
        subexpr(ls, v, UNARY_PRIORITY);
        luaK_prefix(ls, uop, v);
    }
    else simpleexp(ls, v);
    op = getbinopr(ls->t.token);
    while (op != OPR_NOBINOPR && priority[op].left > limit) {
        expdesc v2;
        BinOpr nextop;
        next(ls);
        luaK_infix(ls, op, v);
        nextop = subexpr(ls, &v2, priority[op].right);
        luaK_posfix(ls, op, v, &v2);
        op = nextop;
    }
    return op;
}

void expr(LexState* ls, expdesc* v) { subexpr(ls, v, -1); }

// Statements.
int block_follow(int token)
{
    switch (token) {
    case TK_ELSE:
    case TK_ELSEIF:
    case TK_END:
    case TK_UNTIL:
    case TK_EOS: return 1;
    default: return 0;
    }
}

void block(LexState* ls)
{
    FuncState* fs = ls->fs;
    int nactloc = fs->nactloc;
    chunk(ls);
    luaK_adjuststack(fs, fs->nactloc - nactloc);
    removelocalvars(ls, fs->nactloc - nactloc);
}

int assignment(LexState* ls, expdesc* v, int nvars)
{
    int left = 0;
    luaX_checklimit(ls, nvars, MAXVARSLH, "variables in a multiple assignment");
    if (ls->t.token == ',') {
        expdesc nv;
        next(ls);
        var_or_func(ls, &nv);
        check_condition(ls, (nv.k != VEXP), "syntax error");
        left = assignment(ls, &nv, nvars + 1);
    }
    else {
        check(ls, '=');
        int nexps = explist1(ls);
        adjust_mult_assign(ls, nvars, nexps);
    }
    if (v->k != VINDEXED) luaK_storevar(ls, v);
    else {
        luaK_code2(ls->fs, OP_SETTABLE, left + nvars + 2, 1);
        left += 2;
    }
    return left;
}

void cond(LexState* ls, expdesc* v)
{
    expr(ls, v);
    luaK_goiftrue(ls->fs, v, 0);
}

void whilestat(LexState* ls, int line)
{
    FuncState* fs = ls->fs;
    int while_init = luaK_getlabel(fs);
    expdesc v;
    Breaklabel bl;
    enterbreak(fs, &bl);
    next(ls);
    cond(ls, &v);
    check(ls, TK_DO);
    block(ls);
    luaK_patchlist(fs, luaK_jump(fs), while_init);
    luaK_patchlist(fs, v.f, luaK_getlabel(fs));
    check_match(ls, TK_END, TK_WHILE, line);
    leavebreak(fs, &bl);
}

void repeatstat(LexState* ls, int line)
{
    FuncState* fs = ls->fs;
    int repeat_init = luaK_getlabel(fs);
    expdesc v;
    Breaklabel bl;
    enterbreak(fs, &bl);
    next(ls);
    block(ls);
    check_match(ls, TK_UNTIL, TK_REPEAT, line);
    cond(ls, &v);
    luaK_patchlist(fs, v.f, repeat_init);
    leavebreak(fs, &bl);
}

void exp1(LexState* ls)
{
    expdesc v;
    expr(ls, &v);
    luaK_tostack(ls, &v, 1);
}

void forbody(LexState* ls, int nvar, OpCode prepfor, OpCode loopfor)
{
    FuncState* fs = ls->fs;
    int prep = luaK_code1(fs, prepfor, NO_JUMP);
    int blockinit = luaK_getlabel(fs);
    check(ls, TK_DO);
    adjustlocalvars(ls, nvar);
    block(ls);
    luaK_patchlist(fs, luaK_code1(fs, loopfor, NO_JUMP), blockinit);
    luaK_patchlist(fs, prep, luaK_getlabel(fs));
    removelocalvars(ls, nvar);
}

void fornum(LexState* ls, TString* varname)
{
    FuncState* fs = ls->fs;
    check(ls, '=');
    exp1(ls);
    check(ls, ',');
    exp1(ls);
    if (optional(ls, ',')) exp1(ls);
    else luaK_code1(fs, OP_PUSHINT, 1);
    new_localvar(ls, varname, 0);
    new_localvarstr(ls, "(limit)", 1);
    new_localvarstr(ls, "(step)", 2);
    forbody(ls, 3, OP_FORPREP, OP_FORLOOP);
}

void forlist(LexState* ls, TString* indexname)
{
    TString* valname;
    check(ls, ',');
    valname = str_checkname(ls);
    if (!(ls->t.token == TK_NAME && std::strcmp(ls->t.seminfo.ts->str, "in") == 0))
        luaX_error(ls, "`in' expected", ls->t.token);
    next(ls);
    exp1(ls);
    new_localvarstr(ls, "(table)", 0);
    new_localvar(ls, indexname, 1);
    new_localvar(ls, valname, 2);
    forbody(ls, 3, OP_LFORPREP, OP_LFORLOOP);
}

void forstat(LexState* ls, int line)
{
    FuncState* fs = ls->fs;
    TString* varname;
    Breaklabel bl;
    enterbreak(fs, &bl);
    next(ls);
    varname = str_checkname(ls);
    switch (ls->t.token) {
    case '=': fornum(ls, varname); break;
    case ',': forlist(ls, varname); break;
    default: luaX_error(ls, "`=' or `,' expected", ls->t.token);
    }
    check_match(ls, TK_END, TK_FOR, line);
    leavebreak(fs, &bl);
}

void test_then_block(LexState* ls, expdesc* v)
{
    next(ls);
    cond(ls, v);
    check(ls, TK_THEN);
    block(ls);
}

void ifstat(LexState* ls, int line)
{
    FuncState* fs = ls->fs;
    expdesc v;
    int escapelist = NO_JUMP;
    test_then_block(ls, &v);
    while (ls->t.token == TK_ELSEIF) {
        luaK_concat(fs, &escapelist, luaK_jump(fs));
        luaK_patchlist(fs, v.f, luaK_getlabel(fs));
        test_then_block(ls, &v);
    }
    if (ls->t.token == TK_ELSE) {
        luaK_concat(fs, &escapelist, luaK_jump(fs));
        luaK_patchlist(fs, v.f, luaK_getlabel(fs));
        next(ls);
        block(ls);
    }
    else luaK_concat(fs, &escapelist, v.f);
    luaK_patchlist(fs, escapelist, luaK_getlabel(fs));
    check_match(ls, TK_END, TK_IF, line);
}

int localnamelist(LexState* ls)
{
    int i = 1;
    new_localvar(ls, str_checkname(ls), 0);
    while (ls->t.token == ',') {
        next(ls);
        new_localvar(ls, str_checkname(ls), i++);
    }
    return i;
}

int decinit(LexState* ls)
{
    if (ls->t.token == '=') {
        next(ls);
        return explist1(ls);
    }
    return 0;
}

void localstat(LexState* ls)
{
    next(ls);
    int nvars = localnamelist(ls);
    int nexps = decinit(ls);
    adjust_mult_assign(ls, nvars, nexps);
    adjustlocalvars(ls, nvars);
}

int funcname(LexState* ls, expdesc* v)
{
    int needself = 0;
    singlevar(ls, str_checkname(ls), v);
    while (ls->t.token == '.' || ls->t.token == ':') {
        if (ls->t.token == ':') needself = 1;
        next(ls);
        luaK_tostack(ls, v, 1);
        luaK_kstr(ls, checkname(ls));
        v->k = VINDEXED;
        if (needself) break;
    }
    return needself;
}

void funcstat(LexState* ls, int line)
{
    expdesc v;
    next(ls);
    int needself = funcname(ls, &v);
    body(ls, needself, line);
    luaK_storevar(ls, &v);
}

void namestat(LexState* ls)
{
    FuncState* fs = ls->fs;
    expdesc v;
    var_or_func(ls, &v);
    if (v.k == VEXP) {
        check_condition(ls, luaK_lastisopen(fs), "syntax error");
        luaK_setcallreturns(fs, 0);
    }
    else {
        int left = assignment(ls, &v, 1);
        luaK_adjuststack(fs, left);
    }
}

void retstat(LexState* ls)
{
    FuncState* fs = ls->fs;
    next(ls);
    if (!block_follow(ls->t.token) && ls->t.token != ';') explist1(ls);
    luaK_code1(fs, OP_RETURN, ls->fs->nactloc);
    fs->stacklevel = fs->nactloc;
}

void breakstat(LexState* ls)
{
    FuncState* fs = ls->fs;
    int currentlevel = fs->stacklevel;
    Breaklabel* bl = fs->bl;
    if (!bl) luaX_error(ls, "no loop to break", ls->t.token);
    next(ls);
    luaK_adjuststack(fs, currentlevel - bl->stacklevel);
    luaK_concat(fs, &bl->breaklist, luaK_jump(fs));
    luaK_adjuststack(fs, bl->stacklevel - currentlevel);
}

int stat(LexState* ls)
{
    NestingGuard guard(ls);
    int line = ls->linenumber;
    switch (ls->t.token) {
    case TK_IF: ifstat(ls, line); return 0;
    case TK_WHILE: whilestat(ls, line); return 0;
    case TK_DO:
        next(ls);
        block(ls);
        check_match(ls, TK_END, TK_DO, line);
        return 0;
    case TK_FOR: forstat(ls, line); return 0;
    case TK_REPEAT: repeatstat(ls, line); return 0;
    case TK_FUNCTION: funcstat(ls, line); return 0;
    case TK_LOCAL: localstat(ls); return 0;
    case TK_NAME:
    case '%': namestat(ls); return 0;
    case TK_RETURN: retstat(ls); return 1;
    case TK_BREAK: breakstat(ls); return 1;
    default: luaX_error(ls, "<statement> expected", ls->t.token);
    }
}

void parlist(LexState* ls)
{
    int nparams = 0;
    int dots = 0;
    if (ls->t.token != ')') {
        do {
            switch (ls->t.token) {
            case TK_DOTS:
                next(ls);
                dots = 1;
                break;
            case TK_NAME: new_localvar(ls, str_checkname(ls), nparams++); break;
            default: luaX_error(ls, "<name> or `...' expected", ls->t.token);
            }
        } while (!dots && optional(ls, ','));
    }
    code_params(ls, nparams, dots);
}

void body(LexState* ls, int needself, int line)
{
    FuncState new_fs;
    open_func(ls, &new_fs);
    new_fs.f->lineDefined = line;
    check(ls, '(');
    if (needself) {
        new_localvarstr(ls, "self", 0);
        adjustlocalvars(ls, 1);
    }
    parlist(ls);
    check(ls, ')');
    chunk(ls);
    check_match(ls, TK_END, TK_FUNCTION, line);
    close_func(ls);
    pushclosure(ls, &new_fs);
}

void chunk(LexState* ls)
{
    int islast = 0;
    while (!islast && !block_follow(ls->t.token)) {
        islast = stat(ls);
        optional(ls, ';');
    }
}

}  // namespace

Proto* luaY_parser(lua_State* L, ZIO* z)
{
    LexState lexstate;
    FuncState funcstate;
    luaX_setinput(L, &lexstate, z, luaS_new(L, z->name));
    open_func(&lexstate, &funcstate);
    next(&lexstate);
    chunk(&lexstate);
    check_condition(&lexstate, (lexstate.t.token == TK_EOS), "<eof> expected");
    close_func(&lexstate);
    return funcstate.f;
}
