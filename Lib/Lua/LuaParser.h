// Lexer, parser and code generator state.
#pragma once

#include "Lua/LuaOpcodes.h"

#include <string>

#define FIRST_RESERVED 257
#define RESERVEDMARK 3

enum RESERVED
{
    TK_AND = FIRST_RESERVED, TK_BREAK, TK_DO, TK_ELSE, TK_ELSEIF, TK_END, TK_FOR, TK_FUNCTION, TK_IF, TK_LOCAL,
    TK_NIL, TK_NOT, TK_OR, TK_REPEAT, TK_RETURN, TK_THEN, TK_UNTIL, TK_WHILE,
    TK_NAME, TK_CONCAT, TK_DOTS, TK_EQ, TK_GE, TK_LE, TK_NE, TK_NUMBER, TK_STRING, TK_EOS,
    TK_SHL, TK_SHR
};

#define NUM_RESERVED ((int)(TK_WHILE - FIRST_RESERVED + 1))

struct SemInfo
{
    Number r;
    TString* ts;
};

struct Token
{
    int token;
    SemInfo seminfo;
};

struct FuncState;

struct LexState
{
    int current;
    Token t;
    Token lookahead;
    FuncState* fs;
    lua_State* L;
    ZIO* z;
    int linenumber;
    int lastline;
    TString* source;
    std::string buff;
    int nesting;
};

void luaX_setinput(lua_State* L, LexState* LS, ZIO* z, TString* source);
int luaX_lex(LexState* LS, SemInfo* seminfo);
void luaX_checklimit(LexState* ls, int val, int limit, const char* msg);
[[noreturn]] void luaX_syntaxerror(LexState* ls, const char* s, const char* token);
[[noreturn]] void luaX_error(LexState* ls, const char* s, int token);
void luaX_token2str(int token, char* s);

// Expression descriptors.
enum expkind
{
    VGLOBAL,   // info: index of the name in kstr
    VLOCAL,    // info: local index
    VINDEXED,  // table and key on the stack
    VEXP,      // value on the stack (or an open call), with pending jump lists
    VJMP       // result is the condition of the jump at info (taken when true)
};

struct expdesc
{
    expkind k;
    int info;
    int t;
    int f;
};

struct Breaklabel
{
    Breaklabel* previous;
    int breaklist;
    int stacklevel;
};

struct FuncState
{
    Proto* f;
    FuncState* prev;
    LexState* ls;
    lua_State* L;
    int pc;
    int lasttarget;
    int stacklevel;
    int nactloc;
    int nupvalues;
    int lastline;
    Breaklabel* bl;
    expdesc upvalues[MAXUPVALUES];
    int actloc[MAXLOCALS];
    int sizecode;
};

#define NO_JUMP (-1)

// Code generator.
int luaK_code0(FuncState* fs, OpCode o);
int luaK_code1(FuncState* fs, OpCode o, int arg1);
int luaK_code2(FuncState* fs, OpCode o, int arg1, int arg2);
int luaK_jump(FuncState* fs);
void luaK_patchlist(FuncState* fs, int list, int target);
void luaK_concat(FuncState* fs, int* l1, int l2);
int luaK_getlabel(FuncState* fs);
void luaK_deltastack(FuncState* fs, int delta);
void luaK_kstr(LexState* ls, int c);
void luaK_number(FuncState* fs, Number f);
void luaK_adjuststack(FuncState* fs, int n);
int luaK_lastisopen(FuncState* fs);
void luaK_setcallreturns(FuncState* fs, int nresults);
void luaK_tostack(LexState* ls, expdesc* v, int onlyone);
void luaK_storevar(LexState* ls, const expdesc* var);
void luaK_goiftrue(FuncState* fs, expdesc* v, int keepvalue);
void luaK_goiffalse(FuncState* fs, expdesc* v, int keepvalue);
void luaK_prefix(LexState* ls, int op, expdesc* v);
void luaK_infix(LexState* ls, int op, expdesc* v);
void luaK_posfix(LexState* ls, int op, expdesc* v1, expdesc* v2);
int luaK_stringconstant(FuncState* fs, TString* s);

// Binary and unary operators.
enum BinOpr
{
    OPR_ADD, OPR_SUB, OPR_MULT, OPR_DIV, OPR_POW, OPR_CONCAT, OPR_NE, OPR_EQ, OPR_LT, OPR_LE, OPR_GT, OPR_GE,
    OPR_AND, OPR_OR, OPR_BAND, OPR_BOR, OPR_BXOR, OPR_SHL, OPR_SHR, OPR_NOBINOPR
};

enum UnOpr
{
    OPR_MINUS, OPR_NOT, OPR_BNOT, OPR_NOUNOPR
};
