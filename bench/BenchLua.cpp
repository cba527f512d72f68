// The script interpreter beside Debian's lua5.1 and lua5.4: the same small programs (recursive
// calls, arithmetic loops, table fill and read, string building, method calls through an index
// handler), ours in-process, the peers as separate processes that time their own runs with
// os.clock. Then compilation per KB of source beside `luac5.1 -p`.
//
// Each program is written once; a short prelude per dialect names the library functions
// (`strlen' here, `string.len' there) and sets up the index handler (a tag method here, a
// metatable there).
#include "Lua/Lua.h"
#include "Lua/LuaLib.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Internal state fields; last, since its short macros clash with library headers.
#include "Lua/LuaObject.h"

extern char** environ;

namespace {

struct Program
{
    const char* name;
    const char* body;  // defines bench()
};

const Program kPrograms[] = {
    {"fib", "function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
            "function bench() return fib(24) end\n"},
    {"loop", "function bench()\n"
             "  local s = 0\n"
             "  for i = 1, 1000000 do s = s + i * 2 - i / 3 end\n"
             "  local j = 0\n"
             "  while j < 200000 do j = j + 1 if j > 100000 then s = s - 1 else s = s + 1 end end\n"
             "  return s\n"
             "end\n"},
    {"table", "function bench()\n"
              "  local t = {}\n"
              "  for i = 1, 200000 do t[i] = i * 3 end\n"
              "  local h = {}\n"
              "  for i = 1, 20000 do h['k' .. i] = i end\n"
              "  local s = 0\n"
              "  for i = 1, 200000 do s = s + t[i] end\n"
              "  for i = 1, 20000 do s = s + h['k' .. i] end\n"
              "  return s\n"
              "end\n"},
    {"string", "function bench()\n"
               "  local n = 0\n"
               "  for i = 1, 50000 do\n"
               "    local s = 'item' .. i .. ':' .. strsub('abcdefgh', 2, 5)\n"
               "    s = s .. format('%d/%s', i, 'x')\n"
               "    n = n + strlen(s)\n"
               "  end\n"
               "  local acc = ''\n"
               "  for i = 1, 2000 do acc = acc .. 'ab' end\n"
               "  return n + strlen(acc)\n"
               "end\n"},
    {"method", "Point = {}\n"
               "function Point:add(d) self.x = self.x + d return self.x end\n"
               "function Point:get() return self.x end\n"
               "function bench()\n"
               "  local p = newpoint()\n"
               "  local s = 0\n"
               "  for i = 1, 100000 do p:add(1) s = s + p:get() end\n"
               "  return s\n"
               "end\n"},
    {"sieve", "function bench()\n"
              "  local n = 300000\n"
              "  local flags = {}\n"
              "  for i = 2, n do flags[i] = 1 end\n"
              "  local count = 0\n"
              "  for i = 2, n do\n"
              "    if flags[i] then\n"
              "      count = count + 1\n"
              "      local k = i + i\n"
              "      while k <= n do flags[k] = nil k = k + i end\n"
              "    end\n"
              "  end\n"
              "  return count\n"
              "end\n"},
    {"gsub", "function bench()\n"
             "  local n = 0\n"
             "  for i = 1, 5000 do\n"
             "    local s = gsub('the quick brown fox ' .. i, '(%w+)', '<%1>')\n"
             "    n = n + strlen(s)\n"
             "  end\n"
             "  return n\n"
             "end\n"},
    {"churn", "function bench()\n"
              "  local s = 0\n"
              "  for i = 1, 100000 do\n"
              "    local t = {i, i * 2; x = i, y = i + 1}\n"
              "    s = s + t.x + t.y + t[1] + t[2]\n"
              "  end\n"
              "  return s\n"
              "end\n"},
};

const char kOursPrelude[] = "ptag = newtag()\n"
                            "settagmethod(ptag, 'index', function(t, k) return Point[k] end)\n"
                            "function newpoint() local p = {x = 0} settag(p, ptag) return p end\n";

const char kPeerPrelude[] = "strlen, strsub, format, gsub = string.len, string.sub, string.format, string.gsub\n"
                            "PointMeta = {__index = function(t, k) return Point[k] end}\n"
                            "function newpoint() return setmetatable({x = 0}, PointMeta) end\n";

// Runs a program with an argument vector (no shell), gives its standard output, the processor
// time it used (user + system, seconds) and its exit status.
int RunProcess(const std::vector<std::string>& args, std::string* out, double* cpuSeconds = nullptr)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return -1;
    }
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        out->append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    struct rusage usage = {};
    wait4(pid, &status, 0, &usage);
    if (cpuSeconds)
        *cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string WriteTemp(const std::string& name, const std::string& text)
{
    const char* dir = std::getenv("TMPDIR");
    const std::string path = std::string(dir ? dir : "/tmp") + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return {};
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return path;
}

lua_State* OpenOurs()
{
    lua_OpenArgs args{0, 1, nullptr};
    lua_State* L = lua_open(args);
    lua_baselibopen(L);
    lua_strlibopen(L);
    lua_mathlibopen(L);
    return L;
}

void BM_Ours(benchmark::State& state, const Program* program)
{
    lua_State* L = OpenOurs();
    const std::string code = std::string(kOursPrelude) + program->body;
    if (lua_dostring(L, code.c_str()) != 0) {
        state.SkipWithError("program does not load");
        lua_close(L);
        return;
    }
    // Scripts run after the engine's freeze, which sends new strings to the state's local table
    // (swept by every collection); before it, every string lives until the owner closes.
    L->sharedstrtlocked = 1;
    for (auto _ : state) {
        lua_getglobal(L, "bench");
        if (lua_call(L, 0, 1) != 0) {
            state.SkipWithError("program failed");
            break;
        }
        benchmark::DoNotOptimize(lua_tonumber(L, -1));
        lua_settop(L, 0);
    }
    lua_close(L);
}

// The peer runs bench() once to warm up, then `reps' times under os.clock; each benchmark
// iteration is one such process, its time the measured time per run.
void BM_Peer(benchmark::State& state, const Program* program, const char* interpreter)
{
    const int reps = 10;
    const std::string script = std::string(kPeerPrelude) + program->body +
                               "local reps = tonumber(arg[1])\n"
                               "local check = bench()\n"
                               "local t0 = os.clock()\n"
                               "for r = 1, reps do bench() end\n"
                               "io.write(string.format('%.9f %.17g\\n', os.clock() - t0, check))\n";
    const std::string path = WriteTemp(std::string("BenchLua_") + program->name + ".lua", script);
    for (auto _ : state) {
        std::string out;
        if (RunProcess({interpreter, path, std::to_string(reps)}, &out) != 0 || out.empty()) {
            state.SkipWithError("peer failed");
            break;
        }
        state.SetIterationTime(std::strtod(out.c_str(), nullptr) / reps);
    }
    std::remove(path.c_str());
}

// ---------------------------------------------------------------------------------------------
// Compilation: a chunk of many small functions (valid in every dialect), wrapped in one function
// that is never called, so that running the compiled chunk costs next to nothing.

std::string CompileSource(int functions)
{
    std::string s = "return function()\n";
    for (int i = 0; i < functions; ++i) {
        const std::string n = std::to_string(i);
        s += "function f" + n + "(a, b, c)\n"
             "  local x, y = a * " + n + " + b, {c, 'text" + n + "'; n = " + n + "}\n"
             "  if x > b and not c then x = x - 1 elseif x == " + n + " then y.n = y.n .. 'z' else x = 0 end\n"
             "  while x > 10 do x = x / 2 end\n"
             "  return g" + n + "(x, y[1], y.n), 'done'\n"
             "end\n";
    }
    return s + "end\n";
}

const std::string& CompileText()
{
    static const std::string text = CompileSource(4000);
    return text;
}

void BM_Ours_Compile(benchmark::State& state)
{
    lua_State* L = OpenOurs();
    const std::string& text = CompileText();
    // Once: the chunk's function, called, defines the last of the functions.
    if (lua_dobuffer(L, text.data(), text.size(), "=compile") != 0 || lua_call(L, 0, 0) != 0 ||
        (lua_getglobal(L, "f3999"), !lua_isfunction(L, -1))) {
        state.SkipWithError("source does not compile");
        lua_close(L);
        return;
    }
    lua_settop(L, 0);
    for (auto _ : state) {
        if (lua_dobuffer(L, text.data(), text.size(), "=compile") != 0) {
            state.SkipWithError("source does not compile");
            break;
        }
        lua_settop(L, 0);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["us_per_KB"] = benchmark::Counter(
        static_cast<double>(text.size()) / 1024.0 * state.iterations(),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    lua_close(L);
}

// Processor time of a process (on a shared machine its wall time mostly measures the queue).
double ProcessSeconds(const std::vector<std::string>& args)
{
    std::string out;
    double cpu = 0;
    if (RunProcess(args, &out, &cpu) != 0)
        return -1;
    return cpu;
}

// `luac5.1 -p' parses without writing; the time of an empty file (process start-up) is taken off.
void BM_Luac51_Compile(benchmark::State& state)
{
    const std::string& text = CompileText();
    const std::string path = WriteTemp("BenchLua_compile.lua", text);
    const std::string empty = WriteTemp("BenchLua_empty.lua", "");
    for (auto _ : state) {
        const double full = ProcessSeconds({"/usr/bin/luac5.1", "-p", path});
        const double base = ProcessSeconds({"/usr/bin/luac5.1", "-p", empty});
        if (full < 0 || base < 0) {
            state.SkipWithError("luac5.1 failed");
            break;
        }
        state.SetIterationTime(full > base ? full - base : 0.0);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["us_per_KB"] = benchmark::Counter(
        static_cast<double>(text.size()) / 1024.0 * state.iterations(),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    std::remove(path.c_str());
    std::remove(empty.c_str());
}

void Register()
{
    for (const Program& p : kPrograms) {
        benchmark::RegisterBenchmark((std::string("Ours/") + p.name).c_str(), BM_Ours, &p)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("Lua51/") + p.name).c_str(), BM_Peer, &p, "/usr/bin/lua5.1")
            ->UseManualTime()
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("Lua54/") + p.name).c_str(), BM_Peer, &p, "/usr/bin/lua5.4")
            ->UseManualTime()
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("Ours/compile", BM_Ours_Compile)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Luac51/compile", BM_Luac51_Compile)
        ->UseManualTime()
        ->Iterations(10)
        ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv)
{
    Register();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
