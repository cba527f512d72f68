// Loader and writer of precompiled chunks (Lua 4.0's format with this dialect's operations).
#include "Lua/LuaOpcodes.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// Turns a binary chunk into a tree of function prototypes and writes such a tree back out.
// luaU_undump takes the marker byte, checks the header, then reads the main function, which reads
// its nested ones recursively. lua_dumpchunk emits the same fields in the same order, so a change
// on one side needs its match on the other. The Loader carries the input, the chunk name for
// messages and the swap flag, which the header sets before the first multi-byte value is read. The
// Dumper carries the writer callback and the first failure it reports.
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
        // Fills the block from its last byte to its first, so the input 01 02 03 04 is stored as
        // 04 03 02 01.
        unsigned char* p = static_cast<unsigned char*>(b) + size - 1;
        size_t n = size;
        while (n--) *p-- = static_cast<unsigned char>(ezgetc(S));
    }
    else ezread(S, b, size);
}

// Reads n bytes in pieces, so that a count claiming more than the chunk holds ends at the end of
// the input instead of first asking for a block of the claimed size.
void LoadBytes(Loader* S, std::string& out, size_t n)
{
    constexpr size_t kPiece = 64 * 1024;
    out.clear();
    while (out.size() < n) {
        // A count of 100000 is read as 65536 bytes and then 34464.
        const size_t at = out.size();
        out.resize(at + std::min(kPiece, n - at));
        ezread(S, out.data() + at, out.size() - at);
    }
}

// Loads m items of the given size into a new vector of the state.
template <typename T>
T* LoadVector(Loader* S, int m)
{
    std::string bytes;
    // m must not be negative, because the cast would turn it into a huge size. The callers get it
    // from LoadCount, which rejects such values.
    LoadBytes(S, bytes, static_cast<size_t>(m) * sizeof(T));
    if (S->swap) {
        // The bytes are reversed within each item, so the items themselves keep their order.
        for (size_t k = 0; k < bytes.size(); k += sizeof(T))
            std::reverse(bytes.begin() + k, bytes.begin() + k + sizeof(T));
    }
    T* v = luaM_newvector(S->L, m, T);
    if (m) std::memcpy(v, bytes.data(), bytes.size());
    return v;
}

int LoadInt(Loader* S)
{
    int32_t x;
    LoadBlock(S, &x, sizeof x);
    return x;
}

size_t LoadSize(Loader* S)
{
    // A size takes 32 bits in the chunk even where size_t is wider, which is why the header is
    // tested against a fixed 4.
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
    // The stored size includes the closing zero: 0 stands for no string, 1 for an empty one, and
    // "abc" is stored as 4 and interned with length 3.
    size_t size = LoadSize(S);
    if (size == 0) return nullptr;
    std::string s;
    LoadBytes(S, s, size);
    return luaS_newlstr(S->L, s.data(), size - 1);
}

int LoadCount(Loader* S)
{
    int n = LoadInt(S);
    if (n < 0) luaO_verror(S->L, "bad code in `%.99s'", S->name.c_str());
    return n;
}

Proto* LoadFunction(Loader* S, int depth);

// The items of a list are gathered before the state's vector is made, which then has the size of
// what the chunk really holds.
void LoadLocals(Loader* S, Proto* f)
{
    int n = LoadCount(S);
    std::vector<LocVar> vars;
    for (int i = 0; i < n; i++) {
        LocVar v;
        v.varname = LoadString(S);
        v.startpc = LoadInt(S);
        v.endpc = LoadInt(S);
        vars.push_back(v);
    }
    f->locvars = luaM_newvector(S->L, n, LocVar);
    if (n) std::memcpy(f->locvars, vars.data(), n * sizeof(LocVar));
    f->nlocvars = n;
}

void LoadLines(Loader* S, Proto* f)
{
    int n = LoadCount(S);
    int32_t* lines = LoadVector<int32_t>(S, n);
    static_assert(sizeof(int32_t) == sizeof(int));
    f->lineinfo = reinterpret_cast<int*>(lines);
    f->nlineinfo = n;
}

void LoadConstants(Loader* S, Proto* f, int depth)
{
    int n = LoadCount(S);
    std::vector<TString*> strings;
    for (int i = 0; i < n; i++) {
        TString* ts = LoadString(S);
        // The interpreter pushes kstr entries as strings without testing for null, so an absent
        // string becomes an empty one here.
        strings.push_back(ts ? ts : luaS_newliteral(S->L, ""));
    }
    f->kstr = luaM_newvector(S->L, n, TString*);
    if (n) std::memcpy(f->kstr, strings.data(), n * sizeof(TString*));
    f->nkstr = n;
    n = LoadCount(S);
    f->knum = LoadVector<Number>(S, n);
    f->nknum = n;
    n = LoadCount(S);
    std::vector<Proto*> protos;
    for (int i = 0; i < n; i++) protos.push_back(LoadFunction(S, depth + 1));
    f->kproto = luaM_newvector(S->L, n, Proto*);
    if (n) std::memcpy(f->kproto, protos.data(), n * sizeof(Proto*));
    f->nkproto = n;
}

void LoadCode(Loader* S, Proto* f)
{
    int size = LoadCount(S);
    f->code = LoadVector<Instruction>(S, size);
    f->ncode = size;
    // luaV_execute does not compare its position with ncode, so straight-line code needs this
    // closing OP_END to stop. The size is tested first because index size - 1 requires at least
    // one instruction.
    if (size == 0 || GET_OPCODE(f->code[size - 1]) != OP_END)
        luaO_verror(S->L, "bad code in `%.99s'", S->name.c_str());
}

Proto* LoadFunction(Loader* S, int depth)
{
    // Each nesting level is a recursive C++ call, so the depth is bounded. The main function has
    // depth 0 and 200 is the deepest accepted.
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
    // Line information is looked up by instruction position, so it is either absent or has one
    // entry per instruction.
    if (f->nlineinfo != 0 && f->nlineinfo != f->ncode) luaO_verror(S->L, "bad code in `%.99s'", S->name.c_str());
    if (f->maxstacksize < 0 || f->maxstacksize > MAXSTACK + 8 || f->numparams < 0 || f->numparams > MAXPARAMS)
        luaO_verror(S->L, "bad code in `%.99s'", S->name.c_str());
    // Builds the execution copy from code and ncode, so it has to follow LoadCode.
    luaV_prepare(S->L, f);
    return f;
}

void LoadSignature(Loader* S)
{
    // luaU_undump has already taken the ID_CHUNK byte in front of these letters. Reading stops at
    // the first byte that differs.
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
    // The high four bits are the major number and the low four the minor, so 0x40 prints as 4.0.
    // Both bounds are equal, which leaves one accepted version.
    if (version > VERSION)
        luaO_verror(S->L, "`%.99s' too new:\n  read version %d.%d; expected at most %d.%d", S->name.c_str(),
                    version >> 4, version & 0x0F, VERSION >> 4, VERSION & 0x0F);
    if (version < VERSION0)
        luaO_verror(S->L, "`%.99s' too old:\n  read version %d.%d; expected at least %d.%d", S->name.c_str(),
                    version >> 4, version & 0x0F, VERSION0 >> 4, VERSION0 & 0x0F);
    // The size bytes that follow do not depend on the byte order; the test number is the first
    // value that does.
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
    // Only the integer parts are compared, here 314159265. NaN and values beyond 1e18 are turned
    // away first, because converting a value that long long cannot hold is undefined.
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
    // The main function has to end exactly where the input ends.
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
    // The first nonzero status sticks and later writes are skipped, so the functions below need no
    // failure tests. Empty blocks never reach the writer.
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
    // The plain code is written, not the execution copy, so fused operations do not get into a
    // chunk; luaV_prepare makes them again on loading.
    DumpBlock(D, f->code, f->ncode * sizeof(Instruction));
}
}  // namespace

// Writes the Lua function on top of the stack and leaves it there. The result is 0 on success and
// otherwise the writer's status; 1 also reports that the top holds no Lua function, in which case
// nothing is written. Only the prototype goes out, not the closure's upvalues.
ZAMTA_EXPORT_C int lua_dumpchunk(lua_State* L, int (*writer)(void* ud, const void* p, size_t size), void* ud)
{
    if (L->top <= L->Cbase || ttype(L->top - 1) != LUA_TFUNCTION || clvalue(L->top - 1)->isC) return 1;
    const Proto* f = clvalue(L->top - 1)->f.l;
    Dumper D{writer, ud, 0};
    DumpByte(&D, ID_CHUNK);
    DumpBlock(&D, SIGNATURE, 3);
    DumpByte(&D, VERSION);
    DumpByte(&D, NativeOrder());
    // These three are the stored sizes of int, size_t and Instruction, in the order LoadHeader
    // tests them.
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
