// The data binding packages from scripts on the kernel's script engine (system state, packages
// opened by the engine), beside the same work bound by hand as C functions of Debian's lua5.1:
// `q:value('key5')` on a query of ten pairs (the key converted to UTF-16, the value back to UTF-8);
// a walk of 1,000 children, `e:nthChild(i):attributeValue('id')`; and a read result delivered from
// C++ into a script's file user through its trampoline, `onReadComplete(file, offset, chain)`,
// beside lua5.1's table lookup and lua_call with light user data.
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "Tbuf/PoTbufChain.h"
#include "Tfs/PiTfsFileSystem.h"
#include "Tolua/ToluaGuard.h"
#include "Txml/PoXmlElement.h"
#include "Unicode/UnicodeFunctions.h"
#include "Zamta/StringId.h"
#include "Zamta/ZamtaRootPath.h"

#include <benchmark/benchmark.h>

#include "Lua51.h"

#include <string>
#include <vector>

namespace {

constexpr int kCalls = 10000;
constexpr int kChildren = 1000;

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
    }
    PoxHashingEnvironment* store;
    PoxScriptLuaEngine1* system;
    PoxHttpQuery* query;
    PoXmlElement* root;
    PiTfsFileUser* user;
    PoTbufChain* chain;
};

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

}  // namespace

BENCHMARK_MAIN();
