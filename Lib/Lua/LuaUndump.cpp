// Loader and writer of precompiled chunks (Lua 4.0's format with this dialect's operations).
#include "Lua/LuaOpcodes.h"

#include <cstring>
#include <string>
#include <vector>

#define ID_CHUNK 27
#define SIGNATURE "Lua"
#define VERSION 0x40
#define VERSION0 0x40
#define TEST_NUMBER 3.14159265358979323846E8

namespace {

int NativeOrder()
{
    int x = 1;
    return *reinterpret_cast<char*>(&x) == 1;
}

struct Loader
{
    lua_State* L;
    ZIO* Z;
    int swap;
    std::string name;
};

[[noreturn]] void unexpectedEOZ(Loader* S)
{
    luaO_verror(S->L, "unexpected end of file in `%.99s'", S->name.c_str());
}

int ezgetc(Loader* S)
{
    int c = zgetc(S->Z);
    if (c == EOZ) unexpectedEOZ(S);
    return c;
}

void ezread(Loader* S, void* b, size_t n)
{
    if (zread(S->Z, b, n) != 0) unexpectedEOZ(S);
}

void LoadBlock(Loader* S, void* b, size_t size)
{
    if (S->swap) {
        unsigned char* p = static_cast<unsigned char*>(b) + size - 1;
        size_t n = size;
        while (n--) *p-- = static_cast<unsigned char>(ezgetc(S));
    }
    else ezread(S, b, size);
}

void LoadVector(Loader* S, void* b, int m, size_t size)
{
    ezread(S, b, m * size);
    if (S->swap) {
        unsigned char* q = static_cast<unsigned char*>(b);
        for (int k = 0; k < m; k++, q += size)
            for (size_t a = 0, z = size - 1; a < z; a++, z--) {
                unsigned char t = q[a];
                q[a] = q[z];
                q[z] = t;
            }
    }
}

int LoadInt(Loader* S)
{
    int32_t x;
    LoadBlock(S, &x, sizeof x);
    return x;
}

size_t LoadSize(Loader* S)
{
    uint32_t x;
    LoadBlock(S, &x, sizeof x);
    return x;
}

Number LoadNumber(Loader* S)
{
    Number x;
    LoadBlock(S, &x, sizeof x);
    return x;
}

TString* LoadString(Loader* S)
{
    size_t size = LoadSize(S);
    if (size == 0) return nullptr;
    char* s = luaO_openspace(S->L, size);
    ezread(S, s, size);
    return luaS_newlstr(S->L, s, size - 1);
}

int LoadCount(Loader* S)
{
    int n = LoadInt(S);
    if (n < 0) luaO_verror(S->L, "bad code in `%.99s'", S->name.c_str());
    return n;
}

Proto* LoadFunction(Loader* S, int depth);

void LoadLocals(Loader* S, Proto* f)
{
    int n = LoadCount(S);
    f->nlocvars = n;
    f->locvars = luaM_newvector(S->L, n, LocVar);
    for (int i = 0; i < n; i++) {
        f->locvars[i].varname = nullptr;
        f->locvars[i].startpc = f->locvars[i].endpc = 0;
    }
    for (int i = 0; i < n; i++) {
        f->locvars[i].varname = LoadString(S);
        f->locvars[i].startpc = LoadInt(S);
        f->locvars[i].endpc = LoadInt(S);
    }
}

void LoadLines(Loader* S, Proto* f)
{
    int n = LoadCount(S);
    f->lineinfo = luaM_newvector(S->L, n, int);
    f->nlineinfo = n;
    std::vector<int32_t> tmp(n);
    if (n) LoadVector(S, tmp.data(), n, sizeof(int32_t));
    for (int i = 0; i < n; i++) f->lineinfo[i] = tmp[i];
}

void LoadConstants(Loader* S, Proto* f, int depth)
{
    int n = LoadCount(S);
    f->kstr = luaM_newvector(S->L, n, TString*);
    for (int i = 0; i < n; i++) f->kstr[i] = nullptr;
    f->nkstr = n;
    for (int i = 0; i < n; i++) {
        f->kstr[i] = LoadString(S);
        if (!f->kstr[i]) f->kstr[i] = luaS_newliteral(S->L, "");
    }
    n = LoadCount(S);
    f->knum = luaM_newvector(S->L, n, Number);
    f->nknum = n;
    if (n) LoadVector(S, f->knum, n, sizeof(Number));
    n = LoadCount(S);
    f->kproto = luaM_newvector(S->L, n, Proto*);
    for (int i = 0; i < n; i++) f->kproto[i] = nullptr;
    f->nkproto = n;
    for (int i = 0; i < n; i++) f->kproto[i] = LoadFunction(S, depth + 1);
}

void LoadCode(Loader* S, Proto* f)
{
    int size = LoadCount(S);
    f->code = luaM_newvector(S->L, size, Instruction);
    f->ncode = size;
    if (size) LoadVector(S, f->code, size, sizeof(Instruction));
    if (size == 0 || GET_OPCODE(f->code[size - 1]) != OP_END)
        luaO_verror(S->L, "bad code in `%.99s'", S->name.c_str());
}

Proto* LoadFunction(Loader* S, int depth)
{
    if (depth > 200) luaO_verror(S->L, "bad code in `%.99s'", S->name.c_str());
    Proto* f = luaF_newproto(S->L);
    f->source = LoadString(S);
    if (!f->source) f->source = luaS_newliteral(S->L, "=?");
    f->lineDefined = LoadInt(S);
    f->numparams = static_cast<short>(LoadInt(S));
    f->is_vararg = static_cast<short>(ezgetc(S));
    f->maxstacksize = static_cast<short>(LoadInt(S));
    LoadLocals(S, f);
    LoadLines(S, f);
    LoadConstants(S, f, depth);
    LoadCode(S, f);
    if (f->nlineinfo != 0 && f->nlineinfo != f->ncode) luaO_verror(S->L, "bad code in `%.99s'", S->name.c_str());
    if (f->maxstacksize < 0 || f->maxstacksize > MAXSTACK + 8 || f->numparams < 0 || f->numparams > MAXPARAMS)
        luaO_verror(S->L, "bad code in `%.99s'", S->name.c_str());
    return f;
}

void LoadSignature(Loader* S)
{
    const char* s = SIGNATURE;
    while (*s != 0 && ezgetc(S) == *s) ++s;
    if (*s != 0) luaO_verror(S->L, "bad signature in `%.99s'", S->name.c_str());
}

void TestSize(Loader* S, int s, const char* what)
{
    int r = ezgetc(S);
    if (r != s)
        luaO_verror(S->L, "virtual machine mismatch in `%.99s':\n  %.20s is %d but read %d", S->name.c_str(), what, s,
                    r);
}

void LoadHeader(Loader* S)
{
    LoadSignature(S);
    int version = ezgetc(S);
    if (version > VERSION)
        luaO_verror(S->L, "`%.99s' too new:\n  read version %d.%d; expected at most %d.%d", S->name.c_str(),
                    version >> 4, version & 0x0F, VERSION >> 4, VERSION & 0x0F);
    if (version < VERSION0)
        luaO_verror(S->L, "`%.99s' too old:\n  read version %d.%d; expected at least %d.%d", S->name.c_str(),
                    version >> 4, version & 0x0F, VERSION0 >> 4, VERSION0 & 0x0F);
    S->swap = (NativeOrder() != ezgetc(S));
    TestSize(S, 4, "sizeof(int)");
    TestSize(S, 4, "sizeof(size_t)");
    TestSize(S, 4, "sizeof(Instruction)");
    TestSize(S, SIZE_INSTRUCTION, "SIZE_INSTRUCTION");
    TestSize(S, SIZE_OP, "SIZE_OP");
    TestSize(S, SIZE_B, "SIZE_B");
    TestSize(S, sizeof(Number), "sizeof(Number)");
    Number f = LoadNumber(S);
    Number tf = TEST_NUMBER;
    if (!(f == f) || f > 1e18 || f < -1e18 || static_cast<long long>(f) != static_cast<long long>(tf))
        luaO_verror(S->L, "unknown number format in `%.99s':\n  read %.16g; expected %.16g", S->name.c_str(), f, tf);
}

}  // namespace

Proto* luaU_undump(lua_State* L, ZIO* Z)
{
    Loader S;
    S.L = L;
    S.Z = Z;
    S.swap = 0;
    S.name = Z->name ? Z->name : "?";
    if (!S.name.empty() && (S.name[0] == '@' || S.name[0] == '=')) S.name.erase(0, 1);
    else if (!S.name.empty() && static_cast<unsigned char>(S.name[0]) == ID_CHUNK) S.name = "?";
    int c = zgetc(Z);
    if (c != ID_CHUNK) luaO_verror(L, "bad signature in `%.99s'", S.name.c_str());
    LoadHeader(&S);
    Proto* f = LoadFunction(&S, 0);
    if (zgetc(Z) != EOZ) luaO_verror(L, "`%.99s' apparently contains more than one chunk", S.name.c_str());
    return f;
}

// ---------------------------------------------------------------------------------------------
// Writer.

namespace {
struct Dumper
{
    int (*writer)(void*, const void*, size_t);
    void* ud;
    int status;
};

void DumpBlock(Dumper* D, const void* b, size_t n)
{
    if (D->status == 0 && n > 0) D->status = D->writer(D->ud, b, n);
}

void DumpByte(Dumper* D, int c)
{
    unsigned char b = static_cast<unsigned char>(c);
    DumpBlock(D, &b, 1);
}

void DumpInt(Dumper* D, int x)
{
    int32_t v = x;
    DumpBlock(D, &v, sizeof v);
}

void DumpString(Dumper* D, const TString* s)
{
    if (s == nullptr) DumpInt(D, 0);
    else {
        DumpInt(D, static_cast<int>(s->len + 1));
        DumpBlock(D, s->str, s->len + 1);
    }
}

void DumpFunction(Dumper* D, const Proto* f)
{
    DumpString(D, f->source);
    DumpInt(D, f->lineDefined);
    DumpInt(D, f->numparams);
    DumpByte(D, f->is_vararg);
    DumpInt(D, f->maxstacksize);
    DumpInt(D, f->nlocvars);
    for (int i = 0; i < f->nlocvars; i++) {
        DumpString(D, f->locvars[i].varname);
        DumpInt(D, f->locvars[i].startpc);
        DumpInt(D, f->locvars[i].endpc);
    }
    DumpInt(D, f->nlineinfo);
    for (int i = 0; i < f->nlineinfo; i++) DumpInt(D, f->lineinfo[i]);
    DumpInt(D, f->nkstr);
    for (int i = 0; i < f->nkstr; i++) DumpString(D, f->kstr[i]);
    DumpInt(D, f->nknum);
    DumpBlock(D, f->knum, f->nknum * sizeof(Number));
    DumpInt(D, f->nkproto);
    for (int i = 0; i < f->nkproto; i++) DumpFunction(D, f->kproto[i]);
    DumpInt(D, f->ncode);
    DumpBlock(D, f->code, f->ncode * sizeof(Instruction));
}
}  // namespace

ZAMTA_EXPORT_C int lua_dumpchunk(lua_State* L, int (*writer)(void* ud, const void* p, size_t size), void* ud)
{
    if (L->top <= L->Cbase || ttype(L->top - 1) != LUA_TFUNCTION || clvalue(L->top - 1)->isC) return 1;
    const Proto* f = clvalue(L->top - 1)->f.l;
    Dumper D{writer, ud, 0};
    DumpByte(&D, ID_CHUNK);
    DumpBlock(&D, SIGNATURE, 3);
    DumpByte(&D, VERSION);
    DumpByte(&D, NativeOrder());
    DumpByte(&D, 4);
    DumpByte(&D, 4);
    DumpByte(&D, 4);
    DumpByte(&D, SIZE_INSTRUCTION);
    DumpByte(&D, SIZE_OP);
    DumpByte(&D, SIZE_B);
    DumpByte(&D, sizeof(Number));
    Number t = TEST_NUMBER;
    DumpBlock(&D, &t, sizeof t);
    DumpFunction(&D, f);
    return D.status;
}
