// An animated object's configuration file of 5 seats, 4 actions and 40 sounds: run in our script
// engine and its root keys read, beside Debian's Lua 5.4 running the same text and reading the same
// keys of every entry through its C API (lua_next, lua_getfield, typed reads).
#include "Animob/AnimobAconf.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Script/PoxScriptLuaEngine1.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <string>

namespace {

// Builds the text once per benchmark; both engines get the same string. Entry names carry an index
// (seat0 to seat4, act0 to act3, s0 to s39), so no key overwrites another and the counts checked
// after reading hold.
std::string AconfText()
{
    std::string t = "return { object = { productName = 'Bench', lodTable = { lod0 = 1, lod1 = 2, lod2 = 3, lod3 = 4 } },\n";
    t += " seats = {\n";
    for (int i = 0; i < 5; ++i)
        t += "  seat" + std::to_string(i) +
             " = { driver = 1, teleblurDuration = 2, joint = 'J', offset = { 1, 2, 3 }, getOnTitle = 'On',"
             " cameras = { near = { cameraMode = 2, upDistance = 3, backDistance = 4, desiredFov = 60 } } },\n";
    t += " },\n actions = {\n";
    for (int i = 0; i < 4; ++i)
        t += "  act" + std::to_string(i) + " = { teleblurDuration = 1, beginActionTitle = 'Go', inAction = { objectAnim = 'A' } },\n";
    t += " },\n Sounds3d = {\n";
    for (int i = 0; i < 40; ++i)
        t += "  s" + std::to_string(i) + " = { soundName = 's.wav', volume = 0.5, pitchBend = 0, radius = 12, looping = 1, ballSource = 'root' },\n";
    t += " },\n carriable = { controlPoint = 'RightHand', grabDropPerm = 'p' } }\n";
    return t;
}

// The engine and its environment are set up once; each iteration then runs the text from source
// and reads the result into a fresh AnimobAconf.
void BM_AconfRunAndRead(benchmark::State& st)
{
    FidEnableFidsInThread();
    PoxHashingEnvironment* store = NewHashingEnvironment();
    PoxScriptLuaEngine1* engine = NewScriptLuaEngine1();
    engine->setEnvironment(store->environment());
    engine->setRunMode(RunModeOperating);
    const std::string text = AconfText();
    {
        for (auto _ : st) {
            AnimobAconfRun run = RunAnimobAconf(engine, text, kAnimobDefaultAconfBudget);
            AnimobAconf conf;
            ReadAnimobAconf(engine->myScriptEngine(), run.table, u"bench", true, &conf);
            // Guards against a good time earned by reading nothing: the text holds exactly 40
            // sounds and 5 seats.
            if (conf.sounds.size() != 40 || conf.seats.size() != 5) st.SkipWithError("read wrong");
            benchmark::DoNotOptimize(conf);
        }
    }
    // The engine goes first, since it was given the store's environment.
    engine->deleteMe();
    store->deleteMe();
}
BENCHMARK(BM_AconfRunAndRead);

// Debian's Lua 5.4, reached through pointers to the functions used.
struct Lua54
{
    using State = void;
    // The signatures are written out by hand, with void in place of lua_State, so each must match
    // the Lua 5.4 C API exactly; the compiler cannot check them against the library.
    State* (*newstate)();
    void (*openlibs)(State*);
    int (*loadstring)(State*, const char*);
    // The last two parameters are the continuation context and function; passing 0 and null makes
    // this a plain lua_pcall.
    int (*pcallk)(State*, int, int, int, long, void*);
    int (*getfield)(State*, int, const char*);
    int (*next)(State*, int);
    void (*pushnil)(State*);
    void (*settop)(State*, int);
    int (*type)(State*, int);
    double (*tonumberx)(State*, int, int*);
    const char* (*tolstring)(State*, int, size_t*);
    int (*rawgeti)(State*, int, long long);
    void (*close)(State*);
    // These equal Lua's own type codes as returned by lua_type and lua_getfield, and must stay so.
    static constexpr int kNil = 0, kNumber = 3, kString = 4, kTable = 5;

    // Loads the library on the first call and remembers the outcome, a failure included: later
    // calls return the same pointer or the same null without trying again.
    static Lua54* get()
    {
        static Lua54* lua = [] {
            static Lua54 l;
            return l.load() ? &l : nullptr;
        }();
        return lua;
    }
    bool load()
    {
        // RTLD_NOW makes an unresolved symbol fail here instead of inside the timed loop.
        // RTLD_LOCAL and RTLD_DEEPBIND keep this library's symbols apart from any of the same name
        // elsewhere in the process. The handle stays open because the slots point into the
        // library.
        void* h = dlopen("liblua5.4.so.0", RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
        if (h == nullptr) return false;
        // Casts the looked-up address to the slot's own pointer type, so the name given must be
        // that of the function the slot was declared for.
        auto f = [&](auto& slot, const char* name) {
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(h, name));
            return slot != nullptr;
        };
        // Stops at the first missing symbol; get() then returns null, so a half-filled table is
        // never used.
        return f(newstate, "luaL_newstate") && f(openlibs, "luaL_openlibs") && f(loadstring, "luaL_loadstring") &&
               f(pcallk, "lua_pcallk") && f(getfield, "lua_getfield") && f(next, "lua_next") &&
               f(pushnil, "lua_pushnil") && f(settop, "lua_settop") && f(type, "lua_type") &&
               f(tonumberx, "lua_tonumberx") && f(tolstring, "lua_tolstring") && f(rawgeti, "lua_rawgeti") &&
               f(close, "lua_close");
    }
    // Same arithmetic as Lua's lua_pop: n = 1 gives settop(-2), which makes the second value the
    // top.
    void pop(State* L, int n) { settop(L, -n - 1); }
    // Reads the keys of the table on top (numbers and strings, type checked first).
    double readKeys(State* L, std::initializer_list<const char*> keys)
    {
        double sum = 0;
        for (const char* k : keys) {
            // Pushes exactly one value even for a missing key (nil), so the single pop below
            // always restores the stack.
            const int t = getfield(L, -1, k);
            // The type test has to come first: tolstring returns null for nil, and indexing that
            // would crash. A string adds its first byte, so 'Bench' adds 66; nil, booleans and
            // tables add nothing.
            if (t == kNumber) sum += tonumberx(L, -1, nullptr);
            else if (t == kString) sum += static_cast<double>(tolstring(L, -1, nullptr)[0]);
            pop(L, 1);
        }
        return sum;
    }
    // Walks the named table of tables on top, reading the keys of each entry.
    template <class Entry>
    int walk(State* L, const char* name, Entry entry)
    {
        int n = 0;
        if (getfield(L, -1, name) == kTable) {
            // A nil key starts the traversal. Each next replaces the key on the stack with the
            // following key and its value, and at the end it removes the key and pushes nothing.
            pushnil(L);
            while (next(L, -2) != 0) {
                // The key is tested by type and not read with tolstring, which would turn a
                // numeric key into a string in place and confuse next.
                if (type(L, -2) == kString && type(L, -1) == kTable) {
                    // Runs with the entry's table on top and must leave the stack as it found it,
                    // or next would be handed the wrong key.
                    entry();
                    ++n;
                }
                // Drops the value but keeps the key, which next needs to go on.
                pop(L, 1);
            }
        }
        // Removes what getfield pushed, whether that was the table or something else.
        pop(L, 1);
        return n;
    }
};

void BM_AconfRunAndRead_Lua54(benchmark::State& st)
{
    Lua54* lua = Lua54::get();
    if (lua == nullptr) {
        st.SkipWithError("liblua5.4.so.0 not available");
        return;
    }
    Lua54::State* L = lua->newstate();
    lua->openlibs(L);
    const std::string text = AconfText();
    for (auto _ : st) {
        // loadstring pushes the compiled chunk, and pcallk replaces it with its one result, the
        // configuration table, which stays on top for all the reads below.
        if (lua->loadstring(L, text.c_str()) != 0 || lua->pcallk(L, 0, 1, 0, 0, nullptr) != 0) {
            st.SkipWithError("lua5.4 script failed");
            break;
        }
        double sum = 0;
        if (lua->getfield(L, -1, "object") == Lua54::kTable) {
            sum += lua->readKeys(L, {"productName", "constrainMotionToUp"});
            if (lua->getfield(L, -1, "lodTable") == Lua54::kTable) sum += lua->readKeys(L, {"lod0", "lod1", "lod2", "lod3"});
            lua->pop(L, 1);
        }
        lua->pop(L, 1);
        const int seats = lua->walk(L, "seats", [&] {
            // Keys absent from the text, such as lockTitle, still cost a lookup and add 0. Each
            // seat adds 2 + 1 + 79 ('O') + 74 ('J') = 156 here.
            sum += lua->readKeys(L, {"teleblurDuration", "driver", "autoKickOff", "getOnActionModeChange", "getOnTitle",
                                     "getOffTitle", "lockedTitle", "lockTitle", "unlockTitle", "joint"});
            if (lua->getfield(L, -1, "offset") == Lua54::kTable)
                for (int i = 1; i <= 3; ++i) {
                    lua->rawgeti(L, -1, i);
                    sum += lua->tonumberx(L, -1, nullptr);
                    lua->pop(L, 1);
                }
            lua->pop(L, 1);
            if (lua->getfield(L, -1, "cameras") == Lua54::kTable) {
                lua->pushnil(L);
                // Reads just the first camera. As the traversal is not carried on, key and value
                // are both popped; when next returns 0 it has pushed neither.
                if (lua->next(L, -2) != 0) {
                    sum += lua->readKeys(L, {"upDistance", "backDistance", "desiredFov", "cameraMode", "pitchMax"});
                    lua->pop(L, 2);
                }
            }
            lua->pop(L, 1);
        });
        const int actions = lua->walk(L, "actions", [&] {
            sum += lua->readKeys(L, {"teleblurDuration", "beginActionTitle"});
            if (lua->getfield(L, -1, "inAction") == Lua54::kTable) sum += lua->readKeys(L, {"objectAnim", "userAnim"});
            lua->pop(L, 1);
        });
        const int sounds = lua->walk(L, "Sounds3d", [&] {
            // Each sound adds 115 ('s') + 0.5 + 0 + 12 + 1 + 114 ('r') = 242.5.
            sum += lua->readKeys(L, {"soundName", "volume", "pitchBend", "radius", "looping", "ballSource"});
        });
        if (lua->getfield(L, -1, "carriable") == Lua54::kTable)
            sum += lua->readKeys(L, {"icon", "grabDropPerm", "controlPoint", "carriableOnlyByOwner", "poseAdvice"});
        lua->pop(L, 1);
        // Drops the configuration table, so the next iteration starts with an empty stack and the
        // old table can be collected.
        lua->settop(L, 0);
        if (seats != 5 || actions != 4 || sounds != 40) st.SkipWithError("walked wrong");
        // Keeps the reads from being optimised away, since nothing else uses the sum.
        benchmark::DoNotOptimize(sum);
    }
    lua->close(L);
}
BENCHMARK(BM_AconfRunAndRead_Lua54);

}  // namespace
BENCHMARK_MAIN();
