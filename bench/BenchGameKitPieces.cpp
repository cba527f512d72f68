// A game kit's class-table lookups through the kit's script engine: a piece's property (its class
// table's "layoutClass", as the kit reads it) and the droppable answer, cold (the property and the
// descriptor walked again) and cached in the slot's flags, beside the same table walks through
// Debian's lua5.1 (5.1.5) C API.
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "GameKit/GameKitFramework1.h"
#include "Script/PixScriptEngine.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"

#include "GameKitTestHost.h"

#include <benchmark/benchmark.h>

#include "Lua51.h"

#include <cstring>

namespace {

// Compares looking up a piece's class data through the kit with the same lookups made directly in
// Lua. Both sides run this script, and both follow the same path: from the piece's class to its
// layoutClass, and from there to the descriptor's droppable value. The kit side shares one kit,
// built at first use, while each Lua benchmark opens its own state and closes it at the end. Each
// kit benchmark counts its successful answers, so a lookup that finds nothing is reported as an
// error and not as a fast result.
const char kKitScript[] =
    "PIECE_CLASSES = { vase = { id = 'vase', layoutClass = 'vase' }, chair = { id = 'chair', layoutClass = 'chair' } }\n"
    "LAYOUT_CLASSES = { vase = {}, chair = {} }\n"
    "LAYOUT_DESCRIPTORS = { vase = { droppable = 1, name = 'Vase' }, chair = { droppable = 0, name = 'Chair' } }\n";

// A piece that answers its class.
class ClassPiece final : public PixGamePiece
{
public:
    void setDiraType(u32) override {}
    void setHostParentId(u64) override {}
    void setHostDoid(u64) override {}
    void setSuspended(bool) override {}
    void createEffects() override {}
    void destroyEffects() override {}
    void stepPiece() override {}
    void* queryInterface(const StringId&, s32) override { return nullptr; }
    void deleteMe() override { delete this; }
    void setGameKitFramework(PixGameKitFramework*) override {}
    // The one setter that keeps its value, since the class is where the lookups begin.
    void setPieceClass(const StringId& c) override { pieceClass_ = c; }
    void setScriptName(const StringId&) override {}
    void setPoid(u64) override {}
    StringId pieceClass() override { return pieceClass_; }
    StringId scriptName() override { return StringIdNull; }
    u64 poid() override { return 0; }
    void setPosOri(const Triple&, const FastOri&) override {}
    void setOverridePosOri(const Triple&, const FastOri&) override {}
    void clearOverridePosOri() override {}
    int posOri(Triple*, FastOri*) override { return 1; }
    void notifyScriptLoaded() override {}
    void applySinkToGround(bool) override {}
    bool presenceId(u8*) override { return false; }
    void setUser(PixSubthobUser*) override {}
    void setDeployerDoid(u64) override {}
    u64 deployerDoid() override { return 0; }
    StringId nodePieceClass(u32) override { return StringIdNull; }
    void configDesc(const WChar** format, void** data) override
    {
        *format = nullptr;
        *data = nullptr;
    }

private:
    StringId pieceClass_;
};

PixGamePiece* MakePiece(PixGameKitFramework*, u32, const WChar*)
{
    return new ClassPiece;
}

// One source of truth with a vase in slot 0, its script run in the kit's engine.
struct Kit
{
    // The factory must be set before the component record is, as the record is what brings the
    // piece into being. The class tables are run into the engine before the kit is given it, so
    // they are there from the kit's first lookup.
    Kit()
    {
        FidEnableFidsInThread();
        SetZamtaRootPath(u"/nonexistent-bench-root");
        store = NewHashingEnvironment();
        engine = NewScriptLuaEngine1();
        engine->setEnvironment(store->environment());
        engine->setRunMode(RunModeOperating);
        engine->myScriptEngine()->runBuffer(kKitScript, 0, "kit");
        SetGamePieceFactory(&MakePiece);
        host = new GameKitTestHost(&clock);
        kit = host->makeKit(GameKitSob);
        kit->setRunMode(RunModeOperating);
        kit->setScriptEngine(engine->myScriptEngine());
        kit->setUseGameKit(true);
        // Slot 0 is component id 16, the id the benchmarks ask for.
        kit->setComponentRecord(0, u"vase", u"", 0, Triple(0, 0, 0), 0.0, 255, -1);
    }
    TestWobClock clock;
    PoxHashingEnvironment* store;
    PoxScriptLuaEngine1* engine;
    GameKitTestHost* host;
    GameKitFramework1* kit;
};

Kit& TheKit()
{
    // Made with new and kept until the process ends, so no destructor runs at exit and the order
    // in which the engine, host and kit would go away does not matter.
    static Kit* kit = new Kit;
    return *kit;
}

void BM_Ours_PieceProperty(benchmark::State& state)
{
    GameKitFramework1* kit = TheKit().kit;
    size_t n = 0;
    for (auto _ : state) {
        // The vase's layoutClass is a string, so each pass should add one. A missing class or
        // property would give another kind of value and leave n at 0.
        const ScriptValue v = kit->pieceLayoutClassValue(16);
        n += v.isString() ? 1 : 0;
    }
    benchmark::DoNotOptimize(n);
    if (n == 0)
        state.SkipWithError("no layout class");
}
BENCHMARK(BM_Ours_PieceProperty);

void BM_Ours_ComponentDroppableCold(benchmark::State& state)
{
    GameKitFramework1* kit = TheKit().kit;
    size_t n = 0;
    for (auto _ : state) {
        // The walk componentDroppable makes before it caches: the property, then the descriptor.
        bool known = false;
        // Counts only an answer that is both droppable and known. The flag starts as false in
        // every pass, so an earlier success cannot hide a failed walk.
        n += kit->readComponentDroppable(16, &known) && known ? 1 : 0;
    }
    benchmark::DoNotOptimize(n);
    if (n == 0)
        state.SkipWithError("not droppable");
}
BENCHMARK(BM_Ours_ComponentDroppableCold);

// Nothing fills the cache on purpose before the loop. If the first call still has to make the
// walk, its cost is spread over all the passes.
void BM_Ours_ComponentDroppableCached(benchmark::State& state)
{
    GameKitFramework1* kit = TheKit().kit;
    size_t n = 0;
    for (auto _ : state)
        n += kit->componentDroppable(16) ? 1 : 0;
    benchmark::DoNotOptimize(n);
    if (n == 0)
        state.SkipWithError("not droppable");
}
BENCHMARK(BM_Ours_ComponentDroppableCached);

// --- lua5.1: the same walks ---------------------------------------------------------------------

Lua51::State* LuaKit(benchmark::State& state, Lua51** out)
{
    // The library is looked for at run time, so a machine without it skips these benchmarks and
    // still runs the others.
    Lua51* lua = Lua51::get();
    if (lua == nullptr) {
        state.SkipWithError("liblua5.1.so.0 not available");
        return nullptr;
    }
    Lua51::State* L = lua->newstate();
    lua->openlibs(L);
    // The out argument is written only after the script has run. Callers must therefore test the
    // returned state for null before they use lua.
    if (!lua->run(L, kKitScript)) {
        state.SkipWithError("lua5.1 setup failed");
        return nullptr;
    }
    *out = lua;
    return L;
}

// PIECE_CLASSES[class].layoutClass, left on the stack; the class is what a piece answers.
const char* LayoutClass(Lua51& lua, Lua51::State* L, const char* pieceClass)
{
    // Each getfield pushes one value and the next reads from it at -1, so three values are left on
    // the stack. The returned text belongs to Lua and is sure to stay valid only while its string
    // is on the stack, so the caller clears the stack when it is done with it.
    lua.getfield(L, Lua51::kGlobals, "PIECE_CLASSES");
    lua.getfield(L, -1, pieceClass);
    lua.getfield(L, -1, "layoutClass");
    return lua.checklstring(L, -1, nullptr);
}

void BM_Lua51_PieceProperty(benchmark::State& state)
{
    Lua51* lua = nullptr;
    Lua51::State* L = LuaKit(state, &lua);
    if (!L)
        return;
    size_t n = 0;
    for (auto _ : state) {
        // Adds 4 in each pass, the length of "vase", so the result of the walk is used.
        n += std::strlen(LayoutClass(*lua, L, "vase"));
        // Drops the three values of the walk. Without this the stack would grow with every pass
        // and soon go past the room Lua guarantees.
        lua->settop(L, 0);
    }
    benchmark::DoNotOptimize(n);
    lua->close(L);
}
BENCHMARK(BM_Lua51_PieceProperty);

void BM_Lua51_ComponentDroppableCold(benchmark::State& state)
{
    Lua51* lua = nullptr;
    Lua51::State* L = LuaKit(state, &lua);
    if (!L)
        return;
    size_t n = 0;
    for (auto _ : state) {
        // The string stays on the stack below the values pushed next, so layout is still valid
        // when it serves as the key into LAYOUT_DESCRIPTORS.
        const char* layout = LayoutClass(*lua, L, "vase");
        lua->getfield(L, Lua51::kGlobals, "LAYOUT_DESCRIPTORS");
        lua->getfield(L, -1, layout);
        lua->getfield(L, -1, "droppable");
        // The vase's droppable is 1, so each pass adds one. A value that is missing or not a
        // number would read as 0 and add nothing.
        n += lua->tonumber(L, -1) != 0 ? 1 : 0;
        // Six values are on the stack by now, three from LayoutClass and three from the descriptor
        // walk, and all are dropped at once.
        lua->settop(L, 0);
    }
    benchmark::DoNotOptimize(n);
    lua->close(L);
}
BENCHMARK(BM_Lua51_ComponentDroppableCold);

}  // namespace

BENCHMARK_MAIN();
