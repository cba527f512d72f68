// The data binding packages from scripts on the kernel's script engine (system state, packages
// opened by the engine), beside the same work bound by hand as C functions of Debian's lua5.1:
// `q:value('key5')` on a query of ten pairs (the key converted to UTF-16, the value back to UTF-8);
// a walk of 1,000 children, `e:nthChild(i):attributeValue('id')`; and a read result delivered from
// C++ into a script's file user through its trampoline, `onReadComplete(file, offset, chain)`,
// beside lua5.1's table lookup and lua_call with light user data. Also the cost of the byte spans
// and of the file-tag pool: buffer calls that check or record a span, or pool their file tag,
// beside the same bindings registered here without the check, the record or the pooling.
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "Tbuf/PoTbuf.h"
#include "Tbuf/PoTbufChain.h"
#include "TfsApi/PiTfsFileSystem.h"
#include "Tolua/ToluaGuard.h"
#include "TxmlSources/PoXmlElement.h"
#include "UnicodeApi/UnicodeFunctions.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"

#include <benchmark/benchmark.h>

#include "Lua51.h"

#include <string>
#include <vector>

namespace {

constexpr int kCalls = 10000;
constexpr int kChildren = 1000;
constexpr int kSpanBytes = 64;

const std::string kValue =
    "local q = Q for i = 1, " + std::to_string(kCalls) + " do q:value('key5') end";
const std::string kWalk =
    "local e = E for i = 0, " + std::to_string(kChildren - 1) + " do e:nthChild(i):attributeValue('id') end";

// The kernel's engine with a query of ten pairs, an element of 1,000 children and a script file
// user.
struct Ours
{
    Ours()
    {
        FidEnableFidsInThread();
        SetZamtaRootPath(u"/nonexistent-bench-root");
        store = NewHashingEnvironment();
        system = NewScriptLuaEngine1();
        system->setEnvironment(store->environment());
        system->setRunMode(RunModeOperating);
        query = NewHttpQuery();
        for (int i = 0; i < 10; ++i) {
            const std::u16string key = u"key" + std::u16string(1, static_cast<char16_t>(u'0' + i));
            query->setValue(key.c_str(), u"some value", false);
        }
        root = NewXmlElement_(__FILE__, __LINE__);
        root->setTag(StringId(u"root"));
        for (int i = 0; i < kChildren; ++i) {
            PoXmlElement* c = NewXmlElement_(__FILE__, __LINE__);
            c->setTag(StringId(u"item"));
            c->setAttribute(StringId(u"id"), u"12345");
            root->appendChild(c);
        }
        PixScriptEngine* e = system->myScriptEngine();
        e->setGlobalUserType("Q", query, "PoxHttpQuery");
        e->setGlobalUserType("E", root, "PoXmlElement");
        e->runBuffer("U = DeriveFromPiTfsFileUser({ onReadComplete = function(self, file, offset, data) end })", 0,
                     "bench");
        user = static_cast<PiTfsFileUser*>(static_cast<void*>(e->getGlobal("U").get(ScriptValue("PiTfsFileUser"))));
        chain = MakeTbufChain(64, __FILE__, __LINE__);
        target = NewTbuf();
        target->extend(kSpanBytes, __FILE__, __LINE__);
        source = NewTbuf();
        source->extend(kSpanBytes, __FILE__, __LINE__);
        e->setGlobalUserType("A", target, "PoTbuf");
        e->setGlobalUserType("B", source, "PoTbuf");
        RegisterBaselines(system->luaState());
    }
    static void RegisterBaselines(lua_State* L);
    PoxHashingEnvironment* store;
    PoxScriptLuaEngine1* system;
    PoxHttpQuery* query;
    PoXmlElement* root;
    PiTfsFileUser* user;
    PoTbufChain* chain;
    PoTbuf* target;  // its bytes are the span the copies write into
    PoTbuf* source;
};

// The generated getData, copyData and setBytesAtFrontToSkip bindings of PoTbuf less what is
// measured: no span check or record, the file tag passed as the script's text.
struct ByteCall
{
    const PoTbuf* self;
    u32 offset;
    void* buffer;
    u32 length;
};

ByteCall ByteCallArguments(lua_State* L, const char* name)
{
    const int tag = tolua_tag(L, "const PoTbuf");
    if (!tolua_istype(L, 1, tag, 0) || !tolua_istype(L, 2, TOLUA_TNUMBER, 0) ||
        !tolua_istype(L, 3, TOLUA_TUSERDATA, 0) || !tolua_istype(L, 4, TOLUA_TNUMBER, 0) || !tolua_isnoobj(L, 5))
        tolua_error(L, name);
    ByteCall call{static_cast<const PoTbuf*>(tolua_getusertype(L, 1, nullptr)),
                  ToluaInteger32<u32>(tolua_getnumber(L, 2, 0)), tolua_getuserdata(L, 3, nullptr),
                  ToluaInteger32<u32>(tolua_getnumber(L, 4, 0))};
    if (!call.self) tolua_error(L, name);
    return call;
}

int BaselineGetData(lua_State* L)
{
    const ByteCall c = ByteCallArguments(L, "invalid call of BenchGetData");
    auto&& ret = ToluaCall(L, c.self, "fault in BenchGetData",
                           [&]() -> decltype(auto) { return c.self->getData(c.offset, c.buffer, c.length); });
    tolua_pushuserdata(L, const_cast<void*>(static_cast<const void*>(ret)));
    return 1;
}

int BaselineCopyData(lua_State* L)
{
    const ByteCall c = ByteCallArguments(L, "invalid call of BenchCopyData");
    ToluaCall(L, c.self, "fault in BenchCopyData",
              [&]() -> decltype(auto) { return c.self->copyData(c.offset, c.buffer, c.length); });
    return 0;
}

int BaselineSetSkip(lua_State* L)
{
    const int tag = tolua_tag(L, "PoTbuf");
    if (!tolua_istype(L, 1, tag, 0) || !tolua_istype(L, 2, TOLUA_TNUMBER, 0) ||
        !tolua_istype(L, 3, TOLUA_TSTRING, 0) || !tolua_istype(L, 4, TOLUA_TNUMBER, 0) || !tolua_isnoobj(L, 5))
        tolua_error(L, "#ferror in function 'BenchSetSkip'.");
    auto* self = static_cast<PoTbuf*>(tolua_getusertype(L, 1, nullptr));
    const u32 count = ToluaInteger32<u32>(tolua_getnumber(L, 2, 0));
    const char* file = tolua_getstring(L, 3, nullptr);
    const int line = ToluaInteger32<int>(tolua_getnumber(L, 4, 0));
    if (!self) tolua_error(L, "invalid 'self' in function 'BenchSetSkip'");
    tolua_dropbytes(L);
    ToluaCall(L, self, "fault in BenchSetSkip",
              [&]() -> decltype(auto) { return self->setBytesAtFrontToSkip(count, file, line); });
    return 0;
}

void Ours::RegisterBaselines(lua_State* L)
{
    tolua_function(L, nullptr, "BenchGetData", BaselineGetData);
    tolua_function(L, nullptr, "BenchCopyData", BaselineCopyData);
    tolua_function(L, nullptr, "BenchSetSkip", BaselineSetSkip);
}

Ours& TheEngine()
{
    static Ours* ours = new Ours;
    return *ours;
}

void RunOurs(benchmark::State& st, const std::string& code, int calls)
{
    PixScriptEngine* e = TheEngine().system->myScriptEngine();
    for (auto _ : st)
        if (e->runBuffer(code.c_str(), 0, "bench") != 0) st.SkipWithError("script failed");
    st.SetItemsProcessed(st.iterations() * calls);
}

void BM_Ours_QueryValue(benchmark::State& st) { RunOurs(st, kValue, kCalls); }

// Both forms are called as a local function with the same arguments (the bound classes are
// immutable, so the baselines are globals). A's bytes become a span (rwData); B's bytes are then
// copied into them kCalls times. getData, whose B is one block, returns B's bytes without copying
// and records them: each call's destination is the previous call's result.
std::string SpanLoop(const char* fn, bool chained)
{
    return std::string("local f = ") + fn + " local a = A:rwData(0, " + std::to_string(kSpanBytes) +
           ", 'bench', 1) local b = B for i = 1, " + std::to_string(kCalls) + " do " + (chained ? "a = " : "") +
           "f(b, 0, a, " + std::to_string(kSpanBytes) + ") end";
}
std::string SkipLoop(const char* fn)
{
    return std::string("local f = ") + fn + " local b = B for i = 1, " + std::to_string(kCalls) +
           " do f(b, 0, 'Scripts/bench.lua', 7) end";
}

void BM_Span_CopyData(benchmark::State& st) { RunOurs(st, SpanLoop("B.copyData", false), kCalls); }
void BM_Span_CopyDataUnchecked(benchmark::State& st) { RunOurs(st, SpanLoop("BenchCopyData", false), kCalls); }
void BM_Span_GetData(benchmark::State& st) { RunOurs(st, SpanLoop("B.getData", true), kCalls); }
void BM_Span_GetDataUnchecked(benchmark::State& st) { RunOurs(st, SpanLoop("BenchGetData", true), kCalls); }
void BM_Tag_SetSkip(benchmark::State& st) { RunOurs(st, SkipLoop("B.setBytesAtFrontToSkip"), kCalls); }
void BM_Tag_SetSkipUnpooled(benchmark::State& st) { RunOurs(st, SkipLoop("BenchSetSkip"), kCalls); }
void BM_Ours_ChildWalk(benchmark::State& st) { RunOurs(st, kWalk, kChildren); }

void BM_Ours_OnReadComplete(benchmark::State& st)
{
    Ours& o = TheEngine();
    if (o.user == nullptr) {
        st.SkipWithError("no file user");
        return;
    }
    int fileStandIn = 0;
    auto* file = reinterpret_cast<PiTfsFile*>(&fileStandIn);
    for (auto _ : st) o.user->onReadComplete(file, 4096, o.chain);
    st.SetItemsProcessed(st.iterations());
}

// --- lua5.1, bound by hand --------------------------------------------------------------------------

Lua51* gLua = nullptr;

// The UTF-16 form of a script text, as our bindings make it.
std::vector<WChar> Wide(const char* text, size_t bytes)
{
    std::vector<WChar> wide(Utf8ToWcharLength(text, static_cast<u32>(bytes)) + 1);
    const u32 units = ConvertUtf8ToWchar(wide.data(), static_cast<u32>(wide.size() - 1), text, static_cast<u32>(bytes));
    wide[units] = 0;
    return wide;
}

void PushWide(Lua51::State* L, const WChar* text)
{
    if (text == nullptr) {
        gLua->pushstring(L, nullptr);
        return;
    }
    u32 count = 0;
    while (text[count] != 0) ++count;
    char small[256];
    std::vector<char> large;
    const u32 bytes = WcharToUtf8Length(text, count);
    char* utf8 = small;
    if (bytes >= sizeof small) {
        large.resize(bytes + 1);
        utf8 = large.data();
    }
    utf8[ConvertWcharToUtf8(utf8, bytes, text, count)] = 0;
    gLua->pushstring(L, utf8);
}

int L51Value(Lua51::State* L)
{
    auto* q = *static_cast<PoxHttpQuery**>(gLua->checkudata(L, 1, "PoxHttpQuery"));
    size_t n = 0;
    const char* key = gLua->checklstring(L, 2, &n);
    PushWide(L, q->value(Wide(key, n).data()));
    return 1;
}

int L51NthChild(Lua51::State* L)
{
    auto* e = *static_cast<PoXmlElement**>(gLua->checkudata(L, 1, "PoXmlElement"));
    gLua->pushObject(L, e->nthChild(static_cast<u32>(gLua->tonumber(L, 2))), "PoXmlElement");
    return 1;
}

int L51AttributeValue(Lua51::State* L)
{
    auto* e = *static_cast<PoXmlElement**>(gLua->checkudata(L, 1, "PoXmlElement"));
    const char* text = gLua->checklstring(L, 2, nullptr);
    StringId name = ToluaStringId(text);
    PushWide(L, e->attributeValue(name));
    gLua->pushstring(L, text);
    return 2;
}

void RunLua51(benchmark::State& st, const std::string& code, int calls)
{
    gLua = Lua51::get();
    if (gLua == nullptr) {
        st.SkipWithError("liblua5.1.so.0 not available");
        return;
    }
    Ours& o = TheEngine();
    Lua51& lua = *gLua;
    Lua51::State* L = lua.newstate();
    lua.openlibs(L);
    const struct
    {
        const char* type;
        const char* method;
        Lua51::CFunction fn;
    } methods[] = {{"PoxHttpQuery", "value", L51Value},
                   {"PoXmlElement", "nthChild", L51NthChild},
                   {"PoXmlElement", "attributeValue", L51AttributeValue}};
    for (const auto& m : methods) lua.bindMethod(L, m.type, m.method, m.fn);
    lua.pushObject(L, o.query, "PoxHttpQuery");
    lua.setfield(L, Lua51::kGlobals, "Q");
    lua.pushObject(L, o.root, "PoXmlElement");
    lua.setfield(L, Lua51::kGlobals, "E");
    for (auto _ : st)
        if (!lua.run(L, code.c_str())) st.SkipWithError("lua5.1 script failed");
    st.SetItemsProcessed(st.iterations() * calls);
    lua.close(L);
}

void BM_Lua51_QueryValue(benchmark::State& st) { RunLua51(st, kValue, kCalls); }
void BM_Lua51_ChildWalk(benchmark::State& st) { RunLua51(st, kWalk, kChildren); }

// The table's onReadComplete looked up and called with self, the file and the chain as light user
// data and the offset.
void BM_Lua51_OnReadComplete(benchmark::State& st)
{
    gLua = Lua51::get();
    if (gLua == nullptr) {
        st.SkipWithError("liblua5.1.so.0 not available");
        return;
    }
    Lua51& lua = *gLua;
    Lua51::State* L = lua.newstate();
    lua.openlibs(L);
    if (!lua.run(L, "U = { onReadComplete = function(self, file, offset, data) end }")) {
        st.SkipWithError("lua5.1 setup failed");
        return;
    }
    lua.getfield(L, Lua51::kGlobals, "U");
    const int table = lua.ref(L, Lua51::kRegistry);
    int file = 0;
    PoTbufChain* chain = TheEngine().chain;
    for (auto _ : st) {
        lua.rawgeti(L, Lua51::kRegistry, table);
        lua.getfield(L, -1, "onReadComplete");
        lua.pushvalue(L, -2);
        lua.pushlightuserdata(L, &file);
        lua.pushnumber(L, 4096);
        lua.pushlightuserdata(L, chain);
        lua.call(L, 4, 0);
        lua.settop(L, -2);
    }
    st.SetItemsProcessed(st.iterations());
    lua.close(L);
}

BENCHMARK(BM_Ours_QueryValue);
BENCHMARK(BM_Lua51_QueryValue);
BENCHMARK(BM_Ours_ChildWalk);
BENCHMARK(BM_Lua51_ChildWalk);
BENCHMARK(BM_Ours_OnReadComplete);
BENCHMARK(BM_Lua51_OnReadComplete);
BENCHMARK(BM_Span_CopyData);
BENCHMARK(BM_Span_CopyDataUnchecked);
BENCHMARK(BM_Span_GetData);
BENCHMARK(BM_Span_GetDataUnchecked);
BENCHMARK(BM_Tag_SetSkip);
BENCHMARK(BM_Tag_SetSkipUnpooled);

}  // namespace

BENCHMARK_MAIN();
