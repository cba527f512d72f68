// One element of a system message's answer array read from a script loop on the kernel's script
// engine (`m.possibleResponses[2]`, system state, packages opened by the engine), beside the same
// read bound by hand for Debian's lua5.1: the record's index function gives an array proxy whose
// index function checks the number and the range and pushes the UTF-8 form of the UTF-16 text.
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"
#include "UnicodeApi/UnicodeFunctions.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"

#include <benchmark/benchmark.h>

#include "Lua51.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Runs the same script text on two engines and reports the time per element read. Each side
// publishes one shared record as the global M, asserts that element 2 reads correctly, and then
// times the loop. The empty loop measures looping and running the buffer alone, so its time can be
// taken off the read loop's. The kernel engine is built once and kept, while the lua5.1 side opens
// a new state per run and reaches its library through two global function tables that must be
// filled before a script runs.
constexpr int kReads = 10000;

// The loop sits inside the script so that the cost of running a buffer is spread over 10,000
// reads, and the local m keeps the look-up of the global out of the loop.
const std::string kRead = "local m = M for i = 1, " + std::to_string(kReads) + " do local x = m.possibleResponses[2] end";
const std::string kEmpty = "local m = M for i = 1, " + std::to_string(kReads) + " do local x = i end";

// Copies n + 1 units, so the terminating zero comes along. The caller owns the new array.
WChar* Copy(const char16_t* text)
{
    const size_t n = std::char_traits<char16_t>::length(text);
    WChar* copy = new WChar[n + 1];
    std::memcpy(copy, text, (n + 1) * sizeof(WChar));
    return copy;
}

// Built at first use and kept for the life of the process, so the pointers that both engines are
// given stay valid.
SysMesgMessage& Record()
{
    static SysMesgMessage* m = [] {
        auto* r = new SysMesgMessage;
        r->possibleResponses[0] = Copy(u"Yes");
        // Index 1 here is element 2 in the scripts, which count from 1.
        r->possibleResponses[1] = Copy(u"Not now");
        // A call into the network library keeps it linked, and with it the packages it files.
        if (SysMesgTypeDescriptor(0) == nullptr) std::abort();
        return r;
    }();
    return *m;
}

// --- Ours -----------------------------------------------------------------------------------------

PoxScriptLuaEngine1* TheEngine()
{
    static PoxScriptLuaEngine1* engine = [] {
        FidEnableFidsInThread();
        SetZamtaRootPath(u"/nonexistent-bench-root");
        PoxHashingEnvironment* store = NewHashingEnvironment();
        PoxScriptLuaEngine1* e = NewScriptLuaEngine1();
        e->setEnvironment(store->environment());
        e->setRunMode(RunModeOperating);
        e->myScriptEngine()->setGlobalUserType("M", &Record(), "SysMesgMessage");
        return e;
    }();
    return engine;
}

void RunOurs(benchmark::State& st, const std::string& code)
{
    PixScriptEngine* e = TheEngine()->myScriptEngine();
    // Run before the timed loop, so a binding that reads the wrong text shows as an error and not
    // as a good time.
    if (e->runBuffer("assert(M.possibleResponses[2] == 'Not now')", 0, "check") != 0) st.SkipWithError("reads wrong");
    for (auto _ : st)
        if (e->runBuffer(code.c_str(), 0, "bench") != 0) st.SkipWithError("script failed");
    // An item is one pass of the script's loop, for the empty loop too, which puts both results in
    // the same unit.
    st.SetItemsProcessed(st.iterations() * kReads);
}

void BM_Ours_ArrayElementRead(benchmark::State& st) { RunOurs(st, kRead); }
void BM_Ours_EmptyLoop(benchmark::State& st) { RunOurs(st, kEmpty); }

// --- lua5.1, bound by hand --------------------------------------------------------------------------

Lua51* gLua = nullptr;

// The few lua5.1 functions the peer needs beyond the shared loader's.
struct Lua51Extra
{
    double (*checknumber)(Lua51::State*, int);
    int (*error)(Lua51::State*, const char*, ...);
    void (*pushnil)(Lua51::State*);
    bool load()
    {
        // RTLD_NOLOAD finds the library only if it is already in the process, so the shared loader
        // has to run first. The functions then come from the same copy that made the state.
        void* lib = dlopen("liblua5.1.so.0", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
        if (lib == nullptr) return false;
        checknumber = reinterpret_cast<decltype(checknumber)>(dlsym(lib, "luaL_checknumber"));
        error = reinterpret_cast<decltype(error)>(dlsym(lib, "luaL_error"));
        pushnil = reinterpret_cast<decltype(pushnil)>(dlsym(lib, "lua_pushnil"));
        return checknumber != nullptr && error != nullptr && pushnil != nullptr;
    }
} gExtra;

// The userdata holds a pointer to the record, hence the double indirection. A key other than
// possibleResponses reads as nil.
int L51RecordIndex(Lua51::State* L)
{
    auto* m = *static_cast<SysMesgMessage**>(gLua->checkudata(L, 1, "SysMesgMessage"));
    const char* key = gLua->checklstring(L, 2, nullptr);
    if (std::strcmp(key, "possibleResponses") != 0) {
        gExtra.pushnil(L);
        return 1;
    }
    // The proxy is the same record pointer under another type name; that name's metatable sends
    // the following number index to L51ResponsesIndex.
    gLua->pushObject(L, m, "SysMesgResponses");
    return 1;
}

int L51ResponsesIndex(Lua51::State* L)
{
    auto* m = *static_cast<SysMesgMessage**>(gLua->checkudata(L, 1, "SysMesgResponses"));
    const double index = gExtra.checknumber(L, 2);
    // Written as a negation so that NaN, which fails both comparisons, is refused as well.
    // Fractions are cut off: 2.9 reads element 2, stored at index 1.
    if (!(index >= 1 && index < 4)) return gExtra.error(L, "array indexing out of range");
    const WChar* text = m->possibleResponses[static_cast<int>(index) - 1];
    if (text == nullptr) {
        gExtra.pushnil(L);
        return 1;
    }
    const u32 units = static_cast<u32>(std::char_traits<char16_t>::length(text));
    char utf8[256];
    const u32 bytes = WcharToUtf8Length(text, units);
    // A length of 255 is the largest accepted, which leaves a byte for the zero. "Not now" takes 7
    // bytes and its zero goes to utf8[7].
    if (bytes >= sizeof utf8) return gExtra.error(L, "text too long");
    utf8[ConvertWcharToUtf8(utf8, bytes, text, units)] = 0;
    gLua->pushstring(L, utf8);
    return 1;
}

void RunLua51(benchmark::State& st, const std::string& code)
{
    // Set before anything else, because the interpreter calls the index functions with nothing but
    // its state and they find the library through this pointer.
    gLua = Lua51::get();
    if (gLua == nullptr || !gExtra.load()) {
        st.SkipWithError("liblua5.1.so.0 not available");
        return;
    }
    Lua51& lua = *gLua;
    Lua51::State* L = lua.newstate();
    lua.openlibs(L);
    const struct
    {
        const char* type;
        Lua51::CFunction index;
    } types[] = {{"SysMesgMessage", L51RecordIndex}, {"SysMesgResponses", L51ResponsesIndex}};
    for (const auto& t : types) {
        // With the metatable below it, the closure is on top of the stack when the field is set,
        // hence -2. Clearing the stack lets the next type start from the same position.
        lua.newmetatable(L, t.type);
        lua.pushcclosure(L, t.index, 0);
        lua.setfield(L, -2, "__index");
        lua.settop(L, 0);
    }
    lua.pushObject(L, &Record(), "SysMesgMessage");
    lua.setfield(L, Lua51::kGlobals, "M");
    if (!lua.run(L, "assert(M.possibleResponses[2] == 'Not now')")) st.SkipWithError("lua5.1 peer reads wrong");
    for (auto _ : st)
        if (!lua.run(L, code.c_str())) st.SkipWithError("lua5.1 script failed");
    st.SetItemsProcessed(st.iterations() * kReads);
    lua.close(L);
}

void BM_Lua51_ArrayElementRead(benchmark::State& st) { RunLua51(st, kRead); }
void BM_Lua51_EmptyLoop(benchmark::State& st) { RunLua51(st, kEmpty); }

BENCHMARK(BM_Ours_ArrayElementRead);
BENCHMARK(BM_Lua51_ArrayElementRead);
BENCHMARK(BM_Ours_EmptyLoop);
BENCHMARK(BM_Lua51_EmptyLoop);

}  // namespace

BENCHMARK_MAIN();
