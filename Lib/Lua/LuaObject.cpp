// Memory, object helpers, number conversion, strings, user data, prototypes and closures.
#include "Lua/LuaObject.h"

#include "ZamtaCore/Heap.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// Provides the storage and basic values the interpreter core builds on. Blocks come from
// luaM_realloc_, which keeps L->nblocks current so that the collector knows when to run. Strings
// and user data hang in hash tables, while prototypes and closures hang in lists headed in the
// lua_State; the free functions here release memory without unlinking it. luaS_init has to run
// before any string or user datum is made, because the bucket masks need a table of at least one
// bucket. The stream functions at the end read bytes through a small buffer with a refill
// callback.
const TObject luaO_nilobject = {LUA_TNIL, {nullptr}};

// Indexed by type tag. The second "function" is for LUA_TMARK (6), the tag that a function's stack
// slot carries while its call runs.
const char* const luaO_typenames[] = {"userdata", "nil", "number", "string", "table", "function", "function"};

// ---------------------------------------------------------------------------------------------
// Memory. Every block carries its size in a 16-byte header so that the byte count uses real
// sizes.

namespace {
// More than a size_t needs, so that the address handed out keeps the heap's alignment up to 16
// bytes.
constexpr size_t kHeader = 16;
constexpr const char* kMemoryTag = "Lib/Lua/LuaObject.cpp";
}

size_t luaM_blocksize(void* block)
{
    if (!block) return 0;
    return *reinterpret_cast<size_t*>(static_cast<char*>(block) - kHeader);
}

// Allocates when block is null, frees when size is 0 and resizes otherwise. A failed allocation
// raises LUA_ERRMEM when there is a state; without one the caller gets null and must check for it.
void* luaM_realloc_(lua_State* L, void* block, size_t size, const char* file, int line)
{
    size_t old = luaM_blocksize(block);
    char* raw = block ? static_cast<char*>(block) - kHeader : nullptr;
    if (size == 0) {
        if (block) {
            zamta_free(raw);
            if (L) L->nblocks -= old;
        }
        return nullptr;
    }
    if (size >= MAX_SIZET) lua_error(L, "memory allocation error: block too big");
    raw = static_cast<char*>(zamta_realloc(raw, size + kHeader, file, line, kMemoryTag));
    if (!raw) {
        if (L) luaD_breakrun(L, LUA_ERRMEM);
        return nullptr;
    }
    *reinterpret_cast<size_t*>(raw) = size;
    // Also right when shrinking, as unsigned arithmetic wraps: going from 100 to 40 bytes lowers
    // the count by 60.
    if (L) L->nblocks += size - old;
    return raw + kHeader;
}

static size_t VectorCapacity(size_t n)
{
    size_t p = MINPOWER2;
    while (p < n) p <<= 1;
    return p;
}

// Makes room for inc more elements. The capacity is not stored but derived from nelems, the
// smallest power of two that holds it and at least 4: going from 5 to 6 elements stays within 8
// and returns the same block, going from 4 to 5 reallocates. A vector trimmed to its exact count
// must therefore not be grown again this way.
void* luaM_growaux(lua_State* L, void* block, size_t nelems, int inc, size_t size, const char* errormsg,
                   size_t limit, const char* file, int line)
{
    size_t newn = nelems + inc;
    if (newn > limit) lua_error(L, errormsg);
    if (block && nelems > 0 && VectorCapacity(newn) == VectorCapacity(nelems)) return block;
    return luaM_realloc_(L, block, VectorCapacity(newn) * size, file, line);
}

// ---------------------------------------------------------------------------------------------
// Objects.

lint32 luaO_power2(lint32 n)
{
    // The result is strictly greater than n, unlike VectorCapacity: 3 gives 4, but 4 gives 8.
    lint32 p = MINPOWER2;
    while (p <= n) p <<= 1;
    return p;
}

int luaO_equalObj(const TObject* t1, const TObject* t2)
{
    if (ttype(t1) != ttype(t2)) return 0;
    switch (ttype(t1)) {
    case LUA_TNUMBER: return nvalue(t1) == nvalue(t2);
    case LUA_TSTRING:
    // Comparing pointers is enough for strings because luaS_newlstr never makes a second record
    // for a text that it finds in either of its tables.
    case LUA_TUSERDATA: return tsvalue(t1) == tsvalue(t2);
    case LUA_TTABLE: return hvalue(t1) == hvalue(t2);
    case LUA_TFUNCTION: return clvalue(t1) == clvalue(t2);
    default: return 1;
    }
}

// One scratch buffer serves the whole state, so a later call may move it or have its contents
// overwritten; do not keep the pointer across calls.
char* luaO_openspace(lua_State* L, size_t n)
{
    if (n > L->Mbuffsize) {
        luaM_reallocvector(L, L->Mbuffer, n, char);
        L->Mbuffsize = n;
    }
    return L->Mbuffer;
}

static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool luaO_strtoul(const char* s, int base, unsigned long* out, const char** end)
{
    const char* p = s;
    while (IsSpace(*p)) p++;
    bool neg = false;
    if (*p == '+' || *p == '-') neg = (*p++ == '-');
    // The prefix is skipped only when a hex digit follows. "0xg" thus reads as 0 and stops at the
    // x.
    if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        int d = p[2];
        bool hex = (d >= '0' && d <= '9') || (d >= 'a' && d <= 'f') || (d >= 'A' && d <= 'F');
        if (hex) { p += 2; base = 16; }
    }
    if (base == 0) base = (p[0] == '0') ? 8 : 10;
    unsigned long long v = 0;
    bool any = false, over = false;
    for (;; p++) {
        int c = static_cast<unsigned char>(*p), d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'z') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'Z') d = c - 'A' + 10;
        else break;
        if (d >= base) break;
        any = true;
        v = v * base + d;
        if (v > 0xFFFFFFFFull) over = true, v = 0xFFFFFFFFull;
    }
    if (!any) {
        *end = s;
        *out = 0;
        return false;
    }
    // The flag separates a clamped value from a true 4294967295, which matters with a minus sign:
    // "-4294967295" wraps to 1, while "-4294967296" saturates at 4294967295.
    if (over) v = 0xFFFFFFFFull;
    else if (neg) v = (0x100000000ull - v) & 0xFFFFFFFFull;
    *out = static_cast<unsigned long>(v);
    *end = p;
    return true;
}

int luaO_str2d(const char* s, Number* result)
{
    // Hexadecimal is recognised only with a lower-case x as the second character. " 0x10" and
    // "0X10" go to the decimal path, which stops after the 0 and refuses them.
    if (s[0] && s[1] == 'x') {
        unsigned long v;
        const char* end;
        if (!luaO_strtoul(s, 0, &v, &end)) return 0;
        while (IsSpace(*end)) end++;
        if (*end) return 0;
        *result = static_cast<Number>(v);
        return 1;
    }
    const char* p = s;
    while (IsSpace(*p)) p++;
    bool neg = false;
    if (*p == '+' || *p == '-') neg = (*p++ == '-');
    // std::from_chars would also take "inf", "nan" and a second minus sign, so a digit, or a point
    // and a digit, is required first.
    if (!((*p >= '0' && *p <= '9') || (*p == '.' && p[1] >= '0' && p[1] <= '9'))) return 0;
    const char* e = p;
    while (*e && !IsSpace(*e)) e++;
    double v = 0;
    auto r = std::from_chars(p, e, v, std::chars_format::general);
    if (r.ec != std::errc() && r.ec != std::errc::result_out_of_range) return 0;
    // The whole word must have been used: "1e" and "12abc" end early and are refused.
    if (r.ptr != e) return 0;
    if (r.ec == std::errc::result_out_of_range) {
        // Overflow gives an infinity and underflow zero, as the C library's conversion does.
        const char* x = p;
        while (x < e && *x != 'e' && *x != 'E') x++;
        // The error code does not tell overflow from underflow, so the sign of the exponent
        // decides: 1e999 becomes infinity and 1e-999 zero.
        bool negexp = (x + 1 < e && x[1] == '-');
        v = negexp ? 0.0 : HUGE_VAL;
    }
    while (IsSpace(*e)) e++;
    if (*e) return 0;
    *result = neg ? -v : v;
    return 1;
}

// Writes the decimal digits of v (below 10^16) and a terminating zero; returns the end.
static char* WriteDecimal(unsigned long long v, char* out)
{
    char digits[20];
    int k = 0;
    do {
        digits[k++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (k > 0) *out++ = digits[--k];
    *out = '\0';
    return out;
}

// The range tests for whole numbers come before the cast to long long, which is undefined for
// values that do not fit; a NaN fails them too and goes on to std::to_chars.
void luaO_num2str(Number n, char* out)
{
    // Whole numbers below 10^15 print as their plain digits with "%.16g"; -0 keeps its sign below.
    if (n > -1e15 && n < 1e15 && n == static_cast<Number>(static_cast<long long>(n)) && !(n == 0 && std::signbit(n))) {
        long long v = static_cast<long long>(n);
        if (v < 0) {
            *out++ = '-';
            v = -v;
        }
        WriteDecimal(static_cast<unsigned long long>(v), out);
        return;
    }
    auto r = std::to_chars(out, out + 31, n, std::chars_format::general, 16);
    *r.ptr = '\0';
    // Keep the C library's spelling of the exponent (two digits at least) and of infinities.
    char* e = std::strchr(out, 'e');
    // Turns "1e-5" into "1e-05", working from the back so that the digit is moved before its place
    // is overwritten.
    if (e && (e[1] == '+' || e[1] == '-') && e[2] && !e[3]) {
        e[4] = '\0';
        e[3] = e[2];
        e[2] = '0';
    }
    if (std::strcmp(out, "inf") == 0 || std::strcmp(out, "-inf") == 0 || std::strstr(out, "nan")) {
        std::snprintf(out, 32, "%s", n != n ? (std::signbit(n) ? "-nan" : "nan") : (n > 0 ? "inf" : "-inf"));
    }
}

void luaO_verror(lua_State* L, const char* fmt, ...)
{
    char buff[500];
    va_list argp;
    va_start(argp, fmt);
    std::vsnprintf(buff, sizeof buff, fmt, argp);
    va_end(argp);
    lua_error(L, buff);
}

void luaO_chunkid(char* out, const char* source, int bufflen)
{
    const int size = bufflen;
    if (*source == '=') {
        std::snprintf(out, size, "%s", source + 1);
    }
    else if (*source == '@') {
        source++;
        // The sizeof counts quotes, dots and the ending zero, 11 in all. With a buffer of 60 that
        // leaves 49 characters, and a longer path keeps its last 49, the more telling end.
        int room = size - static_cast<int>(sizeof("file `...'"));
        int l = static_cast<int>(std::strlen(source));
        if (l > room) std::snprintf(out, size, "file `...%s'", source + (l - room));
        else std::snprintf(out, size, "file `%s'", source);
    }
    else {
        int len = static_cast<int>(std::strcspn(source, "\n"));
        int room = size - static_cast<int>(sizeof("string \"...\""));
        if (len > room) len = room;
        // Dots appear whenever text was left out, by length or by a line end: "a=1\nb=2" shows as
        // string "a=1...".
        if (source[len] != '\0') std::snprintf(out, size, "string \"%.*s...\"", len, source);
        else std::snprintf(out, size, "string \"%s\"", source);
    }
}

// ---------------------------------------------------------------------------------------------
// Strings and user data.

unsigned long luaS_hash(const char* s, size_t l)
{
    u32 h = static_cast<u32>(l);
    // Bounds the work on long strings. Below 64 bytes every byte counts; at 100 the step is 3 and
    // 34 bytes are read. Texts that differ only in skipped bytes share a hash, so a lookup must
    // still compare the contents.
    size_t step = (l >> 5) | 1;
    for (size_t i = 0; i < l; i += step) h = h ^ ((h << 5) + (h >> 2) + static_cast<unsigned char>(s[i]));
    return h;
}

// The low three bits are dropped because they are zero in pointers aligned to 8 bytes and would
// leave buckets unused.
static unsigned long HashPointer(void* p) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p) >> 3); }

void luaS_init(lua_State* L)
{
    luaS_resize(L, &L->localstrt, 1);
    luaS_resize(L, &L->udt, 1);
    // The shared table may already hold another state's strings, so only an empty one is set up.
    if (L->sharedstrt->size == 0) luaS_resize(L, L->sharedstrt, 1);
}

// Releases the bucket array alone, not the strings chained from it.
void luaS_freeall(lua_State* L, stringtable* tb)
{
    luaM_free(L, tb->hash);
    tb->hash = nullptr;
    tb->size = 0;
}

// Relinks the records without moving them, so pointers to strings stay valid. newsize must be a
// power of two, since the bucket is chosen by masking with newsize - 1.
void luaS_resize(lua_State* L, stringtable* tb, int newsize)
{
    TString** newhash = luaM_newvector(L, newsize, TString*);
    for (int i = 0; i < newsize; i++) newhash[i] = nullptr;
    for (int i = 0; i < tb->size; i++) {
        const int ahead = i + kStringChainFetchAhead;
        if (ahead < tb->size && tb->hash[ahead]) __builtin_prefetch(tb->hash[ahead]);
        TString* p = tb->hash[i];
        while (p) {
            TString* next = p->nexthash;
            // User data store no hash: the tag and pointer occupy that part of the union, so the
            // hash is computed again from the pointer.
            unsigned long h = (tb == &L->udt) ? HashPointer(p->u.d.value) : p->u.s.hash;
            int h1 = static_cast<int>(h & (newsize - 1));
            p->nexthash = newhash[h1];
            newhash[h1] = p;
            p = next;
        }
    }
    luaM_free(L, tb->hash);
    tb->size = newsize;
    tb->hash = newhash;
}

static void newentry(lua_State* L, stringtable* tb, TString* ts, int h)
{
    ts->nexthash = tb->hash[h];
    tb->hash[h] = ts;
    tb->nuse++;
    // The table doubles once it holds more entries than buckets. The limit lets it reach 2^30 and
    // stops there, as the next doubling would overflow int. After a resize h no longer names the
    // entry's bucket.
    if (tb->nuse > static_cast<lint32>(tb->size) && tb->size < 1073741822) luaS_resize(L, tb, tb->size * 2);
}

// The first string of a chain (null for an empty table).
static inline TString* chainhead(const stringtable* tb, unsigned long h)
{
    return tb->size == 0 ? nullptr : tb->hash[h & (tb->size - 1)];
}

// The string equal to str in a chain; strings of another hash are passed without a comparison.
static inline TString* findinchain(TString* ts, const char* str, size_t l, unsigned long h)
{
    for (; ts; ts = ts->nexthash)
        if (ts->u.s.hash == h && ts->len == l && std::memcmp(str, ts->str, l) == 0) return ts;
    return nullptr;
}

// Returns the one record for this text, creating it if needed. The length is explicit, so str may
// contain zero bytes; a null str stands for the empty string and needs l = 0.
TString* luaS_newlstr(lua_State* L, const char* str, size_t l)
{
    if (!str) str = "";
    unsigned long h = luaS_hash(str, l);
    // Both chains' first strings are fetched before either is walked, so that their cache misses
    // overlap.
    TString* shared = chainhead(L->sharedstrt, h);
    TString* local = chainhead(&L->localstrt, h);
    if (local) __builtin_prefetch(local);
    TString* ts = findinchain(shared, str, l, h);
    if (ts) return ts;
    ts = findinchain(local, str, l, h);
    if (ts) return ts;
    ts = static_cast<TString*>(luaM_malloc(L, sizestring(l)));
    ts->marked = 0;
    ts->nexthash = nullptr;
    ts->len = l;
    ts->u.s.hash = h;
    ts->u.s.constindex = 0;
    std::memcpy(ts->str, str, l);
    ts->str[l] = 0;
    // While the shared table is locked, new strings go to the state's own table. The bucket is
    // computed afresh because the two tables may differ in size.
    stringtable* tb = L->sharedstrtlocked ? &L->localstrt : L->sharedstrt;
    newentry(L, tb, ts, static_cast<int>(h & (tb->size - 1)));
    return ts;
}

TString* luaS_new(lua_State* L, const char* str) { return luaS_newlstr(L, str, std::strlen(str)); }

TString* luaS_newfixed(lua_State* L, const char* str)
{
    TString* ts = luaS_new(L, str);
    // Only a mark of 0 is raised, so a string that already carries another mark keeps it.
    if (ts->marked == 0) ts->marked = 2;
    return ts;
}

TString* luaS_newudata(lua_State* L, size_t s, void* udata)
{
    TString* ts = static_cast<TString*>(luaM_malloc(L, sizeof(TString) + s));
    ts->marked = 0;
    ts->nexthash = nullptr;
    ts->len = s;
    ts->u.d.tag = 0;
    // Without a pointer from the caller, the datum's value is the s bytes directly behind the
    // record.
    ts->u.d.value = udata ? udata : static_cast<void*>(ts + 1);
    int h = static_cast<int>(HashPointer(ts->u.d.value) & (L->udt.size - 1));
    newentry(L, &L->udt, ts, h);
    return ts;
}

// Reuses the record of the same pointer and tag, so that the values compare equal in scripts.
// LUA_ANYTAG accepts the first record for the pointer; if there is none, the new one keeps tag 0.
TString* luaS_createudata(lua_State* L, void* udata, int tag)
{
    int h1 = static_cast<int>(HashPointer(udata) & (L->udt.size - 1));
    for (TString* ts = L->udt.hash[h1]; ts; ts = ts->nexthash)
        if (udata == ts->u.d.value && (tag == ts->u.d.tag || tag == LUA_ANYTAG)) return ts;
    TString* ts = luaS_newudata(L, 0, udata);
    if (tag != LUA_ANYTAG) ts->u.d.tag = tag;
    return ts;
}

// ---------------------------------------------------------------------------------------------
// Prototypes and closures.

Proto* luaF_newproto(lua_State* L)
{
    Proto* f = luaM_new(L, Proto);
    // Zeroed pointers let luaF_freeproto release a prototype that was only partly built.
    std::memset(f, 0, sizeof *f);
    f->owner = L;
    f->next = L->rootproto;
    L->rootproto = f;
    return f;
}

// Frees the arrays but not what kstr and kproto point to: nested prototypes are in the rootproto
// list themselves. The caller must already have unlinked f.
void luaF_freeproto(lua_State* L, Proto* f)
{
    luaM_free(L, f->code);
    luaM_free(L, f->exec);
    luaM_free(L, f->locvars);
    luaM_free(L, f->kstr);
    luaM_free(L, f->knum);
    luaM_free(L, f->kproto);
    luaM_free(L, f->lineinfo);
    luaM_free(L, f);
}

Closure* luaF_newclosure(lua_State* L, int nelems)
{
    // Closure itself holds one upvalue, so 3 need room for 2 more, and 0 must not count as -1. The
    // slots are left unset for the caller to fill.
    size_t size = sizeof(Closure) + (nelems > 0 ? nelems - 1 : 0) * sizeof(TObject);
    Closure* c = static_cast<Closure*>(luaM_malloc(L, size));
    c->next = L->rootcl;
    L->rootcl = c;
    // Pointing at itself means unmarked, see ismarked.
    c->mark = c;
    c->nupvalues = static_cast<short>(nelems);
    c->owner = L;
    c->isC = 0;
    c->f.l = nullptr;
    return c;
}

void luaF_freeclosure(lua_State* L, Closure* c) { luaM_free(L, c); }

// Counts, from 1, the variables alive at pc. With a over [0,10), b over [2,5) and c over [6,10),
// number 2 at pc 7 is c, since b has ended. The early stop relies on locvars being ordered by
// startpc.
const char* luaF_getlocalname(const Proto* f, int local_number, int pc)
{
    for (int i = 0; i < f->nlocvars && f->locvars[i].startpc <= pc; i++) {
        if (pc < f->locvars[i].endpc) {
            local_number--;
            if (local_number == 0) return f->locvars[i].varname->str;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Input streams.

int zgetc(ZIO* z)
{
    if (z->n > 0) {
        z->n--;
        return *z->p++;
    }
    return z->filbuf(z);
}

int zpeek(ZIO* z)
{
    if (z->n == 0) {
        int c = z->filbuf(z);
        if (c == EOZ) return EOZ;
        // filbuf returns the first new byte as already consumed, so count and pointer step back to
        // leave it unread. It must therefore leave p just past that byte.
        z->n++;
        z->p--;
    }
    return *z->p;
}

// Returns the number of bytes still missing, so 0 means success. A request may span several
// refills.
size_t zread(ZIO* z, void* b, size_t n)
{
    unsigned char* out = static_cast<unsigned char*>(b);
    while (n) {
        if (z->n == 0) {
            if (z->filbuf(z) == EOZ) return n;
            z->n++;
            z->p--;
        }
        size_t m = n <= z->n ? n : z->n;
        std::memcpy(out, z->p, m);
        z->n -= m;
        z->p += m;
        out += m;
        n -= m;
    }
    return 0;
}

static int zmfilbuf(ZIO*) { return EOZ; }

// Keeps the pointers without copying, so the text and the name must outlive the stream. A null b
// gives an empty stream.
void zmopen(ZIO* z, const char* b, size_t size, const char* name)
{
    z->n = b ? size : 0;
    z->p = reinterpret_cast<const unsigned char*>(b);
    z->filbuf = zmfilbuf;
    z->u = nullptr;
    z->name = name;
}
