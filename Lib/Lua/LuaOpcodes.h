// Instruction format and operations of the virtual machine.
#pragma once

#include "Lua/LuaObject.h"

#define SIZE_INSTRUCTION 32
#define SIZE_OP 6
#define SIZE_B 9
#define SIZE_U (SIZE_INSTRUCTION - SIZE_OP)
#define POS_U SIZE_OP
#define POS_B SIZE_OP
#define SIZE_A (SIZE_INSTRUCTION - (SIZE_OP + SIZE_B))
#define POS_A (SIZE_OP + SIZE_B)

#define MAXARG_U ((1 << SIZE_U) - 1)
#define MAXARG_S (MAXARG_U >> 1)
#define MAXARG_A ((1 << SIZE_A) - 1)
#define MAXARG_B ((1 << SIZE_B) - 1)

#define MASK1(n, p) ((~((~(Instruction)0) << (n))) << (p))
#define MASK0(n, p) (~MASK1(n, p))

#define CREATE_0(o) ((Instruction)(o))
#define GET_OPCODE(i) ((OpCode)((i) & MASK1(SIZE_OP, 0)))
#define SET_OPCODE(i, o) ((i) = (((i) & MASK0(SIZE_OP, 0)) | (Instruction)(o)))

#define CREATE_U(o, u) ((Instruction)(o) | ((Instruction)(u) << POS_U))
#define GETARG_U(i) ((int)((i) >> POS_U))
#define SETARG_U(i, u) ((i) = (((i) & MASK0(SIZE_U, POS_U)) | ((Instruction)(u) << POS_U)))

#define CREATE_S(o, s) CREATE_U((o), (s) + MAXARG_S)
#define GETARG_S(i) (GETARG_U(i) - MAXARG_S)
#define SETARG_S(i, s) SETARG_U((i), (s) + MAXARG_S)

#define CREATE_AB(o, a, b) ((Instruction)(o) | ((Instruction)(a) << POS_A) | ((Instruction)(b) << POS_B))
#define GETARG_A(i) ((int)((i) >> POS_A))
#define SETARG_A(i, a) ((i) = (((i) & MASK0(SIZE_A, POS_A)) | ((Instruction)(a) << POS_A)))
#define GETARG_B(i) ((int)(((i) >> POS_B) & MASK1(SIZE_B, 0)))
#define SETARG_B(i, b) ((i) = (((i) & MASK0(SIZE_B, POS_B)) | ((Instruction)(b) << POS_B)))

enum OpCode
{
    OP_END, OP_RETURN, OP_CALL, OP_TAILCALL, OP_PUSHNIL, OP_POP, OP_PUSHINT, OP_PUSHSTRING, OP_PUSHNUM,
    OP_PUSHNEGNUM, OP_PUSHUPVALUE, OP_GETLOCAL, OP_GETGLOBAL, OP_GETTABLE, OP_GETDOTTED, OP_GETINDEXED,
    OP_PUSHSELF, OP_CREATETABLE, OP_SETLOCAL, OP_SETGLOBAL, OP_SETTABLE, OP_SETLIST, OP_SETMAP, OP_ADD,
    OP_ADDI, OP_SUB, OP_MULT, OP_DIV, OP_POW, OP_CONCAT, OP_BAND, OP_BOR, OP_BXOR, OP_SHL, OP_SHR,
    OP_MINUS, OP_NOT, OP_BNOT, OP_JMPNE, OP_JMPEQ, OP_JMPLT, OP_JMPLE, OP_JMPGT, OP_JMPGE, OP_JMPT, OP_JMPF,
    OP_JMPONT, OP_JMPONF, OP_JMP, OP_PUSHNILJMP, OP_FORPREP, OP_FORLOOP, OP_LFORPREP, OP_LFORLOOP, OP_CLOSURE,
    NUM_OPCODES
};

#define ISJUMP(o) (OP_JMPNE <= (o) && (o) <= OP_JMP)

#define MULT_RET 255
#define LFIELDS_PER_FLUSH 62
#define RFIELDS_PER_FLUSH (LFIELDS_PER_FLUSH / 2)
#define MAXSTACK 250
#define MAXLOCALS 200
#define MAXUPVALUES 32
#define MAXPARAMS 100
#define MAXVARSLH 254
#define LOOKBACKNUMS 20

// Stack properties of the operations: how many values each one pushes and pops (VD: variable).
#define VD 100
struct OpProperties
{
    char mode;  // 'O' none, 'U', 'S', 'A' (A and B)
    signed char push;
    signed char pop;
};
extern const OpProperties luaK_opproperties[NUM_OPCODES];
