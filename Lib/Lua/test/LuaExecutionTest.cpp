// Calls, statuses, message delivery, try-again, stack overflow, chunk loading and the library
// changes of the dialect.
#include <gtest/gtest.h>

#include "LuaTestSupport.h"
#include "PathRuleTree.h"

#include "Lua/LuaAuxLib.h"
#include "Lua/LuaObject.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// Runs scripts and C functions in test states and checks the returned status together with the
// text captured in alerts or out, and often that the state still works afterwards. Table-driven
// suites cover statuses, library results and damaged chunk headers. The chunk tests dump a
// function with DumpFunction and feed the bytes, whole or damaged, back to a loader. Two things
// are shared between tests: gEvents, which is cleared before use, and the resource root, which is
// not tied to a state and is set back to null at the end.
std::vector<std::string> gEvents;

// Stands in for the script-visible error handler, with the message at index 1. Level 0 is this
// handler, so finding a level 1 shows that the function that raised the error has not been unwound
// yet.
int RecordMessage(lua_State* L)
{
    lua_Debug ar;
    // The raising function is still on the stack while its message is delivered.
    int active = lua_getstack(L, 1, &ar);
    gEvents.push_back(std::string("message:") + lua_tostring(L, 1) + (active ? ":active" : ":unwound"));
    return 0;
}

// A nil argument becomes a null message, which ends the call without delivering anything to the
// handler. lua_error does not come back, hence no return statement.
int RaiseError(lua_State* L)
{
    lua_error(L, lua_isnil(L, 1) ? nullptr : lua_tostring(L, 1));
}

// Same as RaiseError, but the call ends with the try-again status.
int RaiseTryAgain(lua_State* L)
{
    lua_tryagain(L, lua_isnil(L, 1) ? nullptr : lua_tostring(L, 1));
}

struct StatusCase
{
    const char* code;
    int status;

    // Compares the code pointers, not the text; a copy of a table entry still matches because it
    // points to the same literal.
    bool operator==(const StatusCase&) const = default;
};

class LuaStatusTest : public ::testing::TestWithParam<StatusCase>
{
};

TEST_P(LuaStatusTest, ChunkStatus)
{
    LuaTestState s;
    EXPECT_EQ(s.Run(GetParam().code), GetParam().status) << GetParam().code;
    // The state stays usable after any status.
    EXPECT_EQ(s.Run("ok = 1"), 0);
    EXPECT_EQ(s.Eval("ok"), "1");
}

// The "+ 1" after a recursive call keeps it from being a tail call, so the stack really grows.
// Overflowing inside _ERRORMESSAGE gives LUA_ERRERR, not LUA_ERRRUN. With 'x' call turns the error
// into a nil result and the chunk succeeds; without it the failure goes on to the chunk as
// LUA_ERRRUN, even when the inner function asked to try again.
const StatusCase kStatuses[] = {
    {"x = 1", 0},
    {"error('boom')", LUA_ERRRUN},
    {"x = ", LUA_ERRSYNTAX},
    {"tryagain('later')", LUA_EAGAIN},
    {"tryagain()", LUA_EAGAIN},
    {"function f() return f() + 1 end f()", LUA_ERRRUN},
    {"function g() return g() + 1 end _ERRORMESSAGE = function(m) g() end error('x')", LUA_ERRERR},
    {"x = call(error, {'inner'}, 'x') assert(x == nil)", 0},
    {"call(tryagain, {'inner'})", LUA_ERRRUN},
};

void PrintTo(const StatusCase& c, std::ostream* os)
{
    *os << LuaCaseName(kStatuses, c, c.code);
}

INSTANTIATE_TEST_SUITE_P(Cases, LuaStatusTest, ::testing::ValuesIn(kStatuses));

TEST(LuaExecution, MissingFileIsFileError)
{
    LuaTestState s;
    EXPECT_EQ(lua_dofile(s.L, "/nonexistent/dir/none.zs"), LUA_ERRFILE);
}

TEST(LuaExecution, MessageIsDeliveredBeforeUnwinding)
{
    LuaTestState s;
    lua_State* L = s.L;
    lua_register(L, LUA_ERRORMESSAGE, RecordMessage);
    gEvents.clear();
    lua_pushcfunction(L, RaiseError);
    lua_pushstring(L, "first");
    // The returned entry is added after the call ends, so its place in gEvents shows whether the
    // message came first.
    int status = lua_call(L, 1, 0);
    gEvents.push_back("returned:" + std::to_string(status));
    lua_pushcfunction(L, RaiseTryAgain);
    lua_pushstring(L, "second");
    status = lua_call(L, 1, 0);
    gEvents.push_back("returned:" + std::to_string(status));
    lua_pushcfunction(L, RaiseError);
    lua_pushnil(L);
    status = lua_call(L, 1, 0);
    gEvents.push_back("returned:" + std::to_string(status));
    lua_pushcfunction(L, RaiseTryAgain);
    lua_pushnil(L);
    status = lua_call(L, 1, 0);
    gEvents.push_back("returned:" + std::to_string(status));
    // Four calls give six events: the two with text record a message and a return, the two with
    // nil only a return.
    std::vector<std::string> expected = {"message:first:active", "returned:1", "message:second:active", "returned:6",
                                         "returned:1", "returned:6"};
    EXPECT_EQ(gEvents, expected);
    // A failed call must also remove its function and argument from the stack.
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST(LuaExecution, TryAgainFromScriptReachesTheCaller)
{
    LuaTestState s;
    lua_register(s.L, LUA_ERRORMESSAGE, RecordMessage);
    gEvents.clear();
    EXPECT_EQ(s.Run("loaded = 1 tryagain('asset not ready') loaded = 2"), LUA_EAGAIN);
    ASSERT_EQ(gEvents.size(), 1u);
    // This tests the beginning of the entry; what follows the message text is left open.
    EXPECT_EQ(gEvents[0].rfind("message:asset not ready", 0), 0u);
    // Assignments made before the try-again stay; the one after it never runs.
    EXPECT_EQ(s.Eval("loaded"), "1");
    // A nested dostring passes the try-again on.
    EXPECT_EQ(s.Run("dostring('tryagain()') after = 1"), LUA_EAGAIN);
    EXPECT_EQ(s.Eval("after"), "nil");
}

TEST(LuaExecution, StackOverflowRecovers)
{
    LuaTestState s(100);
    for (int i = 0; i < 3; i++) {
        // Without clearing, the overflow text of an earlier round would satisfy the check in a
        // later one.
        s.alerts.clear();
        EXPECT_EQ(s.Run("function deep(n) return deep(n + 1) + 1 end deep(1)"), LUA_ERRRUN);
        EXPECT_NE(s.alerts.find("stack overflow"), std::string::npos);
        // The stack limit must be back at the last slot of the allocated stack after the overflow,
        // or the next round would start from a wrong limit.
        EXPECT_EQ(s.L->stack_last, s.L->stack + (s.L->stacksize - 1));
        EXPECT_EQ(s.Run("local t = {} for i = 1, 50 do t[i] = i end x = getn(t)"), 0);
        EXPECT_EQ(s.Eval("x"), "50");
    }
}

TEST(LuaExecution, ErrorMessagesOfTheBaseLibrary)
{
    LuaTestState s;
    EXPECT_EQ(s.Run("error()"), LUA_ERRRUN);
    EXPECT_NE(s.alerts.find("error: Somebody called error() without an error string."), std::string::npos);
    s.alerts.clear();
    EXPECT_EQ(s.Run("error(nil)"), LUA_ERRRUN);
    EXPECT_NE(s.alerts.find("Somebody called error() without an error string."), std::string::npos);
    s.alerts.clear();
    EXPECT_EQ(s.Run("\nx = nil + 1"), LUA_ERRRUN);
    EXPECT_EQ(s.alerts, "error: attempt to perform arithmetic on a nil value\n  <string \"test\": line 2>\n");
    s.alerts.clear();
    EXPECT_EQ(s.Run("assert(nil, 'why')"), LUA_ERRRUN);
    EXPECT_NE(s.alerts.find("assertion failed!  why"), std::string::npos);
    s.alerts.clear();
    EXPECT_EQ(s.Run("strsub()"), LUA_ERRRUN);
    // A missing argument is reported as "no value", unlike an explicit nil.
    EXPECT_NE(s.alerts.find("bad argument #1 to `strsub' (string expected, got no value)"), std::string::npos)
        << s.alerts;
    s.alerts.clear();
    EXPECT_EQ(s.Run("foreachvar({}, print)"), LUA_ERRRUN);
    EXPECT_NE(s.alerts.find("function `foreachvar' is deprecated"), std::string::npos);
    EXPECT_EQ(s.Eval("_VERSION"), "Lua 4.0");
}

struct LibCase
{
    const char* expression;
    const char* expected;

    bool operator==(const LibCase&) const = default;
};

class LuaLibraryTest : public ::testing::TestWithParam<LibCase>
{
};

TEST_P(LuaLibraryTest, Evaluates)
{
    LuaTestState s;
    EXPECT_EQ(s.Eval(GetParam().expression), GetParam().expected) << GetParam().expression;
}

// Angles are in degrees, so sin(90) is 1 and atan(1) is 45. The operator ^ is exclusive or: 2 is
// binary 10, 3 is 11, and the result is 01; powers go through pow. A dostring without a return
// value yields a userdata and a failed one nil, so a script can tell them apart. getn takes the
// field n if there is one, otherwise the largest index, so {1, 2, nil, 4} gives 4.
const LibCase kLibCases[] = {
    {"sin(90)", "1"},
    {"cos(0)", "1"},
    {"floor(tan(45) * 1000 + 0.5)", "1000"},
    {"asin(1)", "90"},
    {"acos(1)", "0"},
    {"atan(1)", "45"},
    {"atan2(1, 1)", "45"},
    {"deg(PI)", "180"},
    {"2 ^ 3", "1"},
    {"pow(2, 10)", "1024"},
    {"abs(-3)", "3"},
    {"mod(7, 3)", "1"},
    {"min(3, 1, 2)", "1"},
    {"max(3, 1, 2)", "3"},
    {"floor(PI * 1e6)", "3141592"},
    {"type(dostring('return 1 + 1'))", "number"},
    {"type(dostring('x = 1'))", "userdata"},
    {"dostring('x = ')", "nil"},
    {"format('%q', 'a\\0b')", "\"a\\000b\""},
    {"tostring(nil)", "nil"},
    {"type(gettagmethod(tag(1), 'pow'))", "function"},
    {"call(function(a, b) return a + b end, {2, 3})", "5"},
    {"call(error, {}, 'x', function() end)", "nil"},
    {"getn({1, 2; n = 7})", "7"},
    {"getn({1, 2, nil, 4})", "4"},
    {"tremove({1, 2, 3})", "3"},
    {"random(1, 1)", "1"},
    {"strfind('a.b', '.', 1, 1)", "2"},
};

void PrintTo(const LibCase& c, std::ostream* os)
{
    *os << LuaCaseName(kLibCases, c, c.expression);
}

INSTANTIATE_TEST_SUITE_P(Cases, LuaLibraryTest, ::testing::ValuesIn(kLibCases));

TEST(LuaLibrary, DostringRefusesPrecompiledText)
{
    LuaTestState s;
    // The script sees a string that begins with byte 27, the mark of a precompiled chunk. The
    // refusal is an error that stops the script, not a nil result.
    EXPECT_EQ(s.Run("dostring('\\27Lua')"), LUA_ERRRUN);
    EXPECT_NE(s.alerts.find("`dostring' cannot run pre-compiled code"), std::string::npos);
    EXPECT_EQ(s.Run("x = dostring('return 7')"), 0);
    EXPECT_EQ(s.Eval("x"), "7");
}

TEST(LuaLibrary, InputOutputLibraryRefusesTmpname)
{
    LuaTestState s;
    lua_iolibopen(s.L);
    LuaTestState::Capture(s.L, &s);
    EXPECT_EQ(s.Run("tmpname()"), LUA_ERRRUN);
    EXPECT_NE(s.alerts.find("tmpname() is dangerous, and not supported"), std::string::npos);
    EXPECT_EQ(s.Eval("type(_STDOUT)"), "userdata");
    // The traceback replaces the plain error message.
    s.alerts.clear();
    EXPECT_EQ(s.Run("function inner() error('deep') end\nfunction outer() inner() end\nouter()"), LUA_ERRRUN);
    EXPECT_NE(s.alerts.find("error: deep\nstack traceback:\n"), std::string::npos) << s.alerts;
    EXPECT_NE(s.alerts.find("function `inner' at line 1"), std::string::npos) << s.alerts;
    EXPECT_NE(s.alerts.find("function `outer' at line 2"), std::string::npos) << s.alerts;
    EXPECT_NE(s.alerts.find("main of string"), std::string::npos) << s.alerts;
}

TEST(LuaLibrary, IoErrorLibraryOpensOnlyTheTraceback)
{
    LuaTestState s;
    lua_ioerrorlibopen(s.L);
    // The file functions must stay undefined although the traceback handler is installed.
    EXPECT_EQ(s.Eval("type(tmpname)"), "nil");
    EXPECT_EQ(s.Eval("type(openfile)"), "nil");
    EXPECT_EQ(s.Run("error('x')"), LUA_ERRRUN);
    EXPECT_NE(s.alerts.find("stack traceback:"), std::string::npos);
}

TEST(LuaLibrary, DofileStaysBelowTheResourceRoot)
{
    LuaTestState s;
    LuaSetResourceRoot(ZAMTA_TEST_DATA_DIR);
    EXPECT_EQ(s.Run("r = dofile('bits.zs')"), 0);
    EXPECT_EQ(s.out, "9\t8\t0\t0\n65535\t15\t15\n15\n");
    EXPECT_EQ(s.Eval("type(r)"), "userdata");
    EXPECT_EQ(s.Eval("dofile('../LuaCorpusTest.cpp')"), "nil");
    // A refused name gives nil and a reason. Eval takes one expression, so the second result is
    // fetched inside a function.
    EXPECT_EQ(s.Eval("call(function() local a, b = dofile('/etc/hostname') return b end, {})"), "file error");
    // The name starts below the root, but two steps up after one step down end outside it.
    EXPECT_EQ(s.Eval("dofile('sub/../../x.zs')"), "nil");
    // Names that leave the root are refused whichever separator they use.
    for (const char* name : {"..\\\\LuaCorpusTest.cpp", "\\\\etc\\\\hostname", "./../LuaCorpusTest.cpp", "data/../../LuaCorpusTest.cpp"})
        EXPECT_EQ(s.Eval(std::string("dofile('") + name + "')"), "nil") << name;
    // Leaving the name out also gives nil, so no other input is run in its place.
    EXPECT_EQ(s.Eval("dofile()"), "nil");
    EXPECT_EQ(s.Eval("call(function() local a, b = dofile('missing.zs') return b end, {})"), "file error");
    LuaSetResourceRoot(nullptr);
}

TEST(LuaLibrary, DofileRefusesLinksLeadingOutsideTheRoot)
{
    // The random suffix keeps runs that share the temporary directory apart.
    const std::filesystem::path root = std::filesystem::temp_directory_path() / ("dofile-root-" + std::to_string(std::random_device{}()));
    // The outside path begins with the full text of the root path, so a check that compares the
    // beginning of the names without a separator would take it for a place below the root.
    const std::filesystem::path outside = root.string() + "-outside";
    std::filesystem::create_directories(root / "sub");
    std::filesystem::create_directories(outside);
    std::ofstream(outside / "evil.zs") << "print('outside')\n";
    std::ofstream(root / "sub" / "good.zs") << "print('inside')\n";
    // Three kinds of link: to a file outside, to a directory outside, and a relative one that
    // stays below the root and must work.
    std::filesystem::create_symlink(outside / "evil.zs", root / "evil.zs");
    std::filesystem::create_directory_symlink(outside, root / "out");
    std::filesystem::create_symlink("sub/good.zs", root / "near.zs");

    LuaTestState s;
    LuaSetResourceRoot(root.c_str());
    EXPECT_EQ(s.Run("dofile('sub/good.zs')"), 0);
    EXPECT_EQ(s.Run("dofile('near.zs')"), 0);
    EXPECT_EQ(s.Eval("dofile('evil.zs')"), "nil");
    EXPECT_EQ(s.Eval("dofile('out/evil.zs')"), "nil");
    // The output is the real proof: Run returns 0 even when dofile gives nil, and "outside" must
    // not appear.
    EXPECT_EQ(s.out, "inside\ninside\n");
    LuaSetResourceRoot(nullptr);
    std::filesystem::remove_all(root);
    std::filesystem::remove_all(outside);
}

// dofile and lua_dofilebelow follow the one rule for names below a root: nothing outside the root
// runs, names below it (links that stay, other case) do.
TEST(LuaLibrary, DofileRunsNothingOutsideTheRoot)
{
    PathRuleTree tree;
    const std::string root = tree.root().string();
    LuaTestState s;
    LuaSetResourceRoot(root.c_str());
    for (const PathRuleTree::Name& name : tree.refused(true)) {
        EXPECT_EQ(s.Eval("dofile(" + PathRuleTree::ScriptLiteral(name.name) + ")"), "nil") << name.what;
        if (name.name.find(u'\0') == std::u16string::npos) {
            // This entry takes a C string, which would end at an embedded zero and test a
            // different name; such names go through dofile alone.
            EXPECT_EQ(lua_dofilebelow(s.L, root.c_str(), PathRuleTree::Narrow(name.name).c_str()), LUA_ERRFILE)
                << name.what;
        }
    }
    EXPECT_EQ(s.Eval("Leaked"), "nil");
    for (const PathRuleTree::Taken& taken : PathRuleTree::taken()) {
        // Read is cleared before each of the two entries runs, so a value found afterwards comes
        // from that entry and not from the one before.
        ASSERT_EQ(s.Run("Read = nil dofile(" + PathRuleTree::ScriptLiteral(taken.name) + ")"), 0);
        EXPECT_NE(s.Eval("Read"), "nil") << PathRuleTree::Narrow(taken.name);
        ASSERT_EQ(s.Run("Read = nil"), 0);
        EXPECT_EQ(lua_dofilebelow(s.L, root.c_str(), PathRuleTree::Narrow(taken.name).c_str()), 0);
        EXPECT_NE(s.Eval("Read"), "nil") << PathRuleTree::Narrow(taken.name);
    }
    LuaSetResourceRoot(nullptr);
    // The check needs the tree still on disk, so it comes before tree goes out of scope.
    EXPECT_TRUE(tree.outsideUntouched());
}

// Precompiled chunks.
int Collect(void* ud, const void* p, size_t n)
{
    auto* out = static_cast<std::string*>(ud);
    out->append(static_cast<const char*>(p), n);
    return 0;
}

// The source must return a function, since that result is what is dumped from the stack. Clearing
// the stack afterwards lets the caller go on with the same state.
std::string DumpFunction(LuaTestState& s, const char* source)
{
    std::string chunk;
    EXPECT_EQ(lua_dostring(s.L, source), 0);
    EXPECT_EQ(lua_dumpchunk(s.L, Collect, &chunk), 0);
    lua_settop(s.L, 0);
    return chunk;
}

TEST(LuaChunk, RoundTripThroughTheDumper)
{
    LuaTestState s;
    std::string chunk = DumpFunction(
        s, "return function() local t = {} for i = 1, 5 do t[i] = i << 1 end y = t[5] ^ 1 return y, 'ok' end");
    ASSERT_GT(chunk.size(), 40u);
    EXPECT_EQ(static_cast<unsigned char>(chunk[0]), 27);
    EXPECT_EQ(chunk.substr(1, 3), "Lua");
    // The high half of this byte is the major version and the low half the minor one, so 0x40 is
    // 4.0.
    EXPECT_EQ(static_cast<unsigned char>(chunk[4]), 0x40);
    // A second state makes sure that the chunk alone carries everything the function needs.
    LuaTestState t;
    ASSERT_EQ(lua_dotrustedbuffer(t.L, chunk.data(), chunk.size(), "=chunk"), 0) << t.alerts;
    // In the script t[5] is 5 << 1 = 10, and 10 ^ 1 is 11 there as in C++, because both use
    // exclusive or.
    EXPECT_EQ(lua_tonumber(t.L, 1), 10 ^ 1);
    EXPECT_STREQ(lua_tostring(t.L, 2), "ok");
}

TEST(LuaChunk, TextEntriesRefusePrecompiledChunks)
{
    LuaTestState s;
    std::string chunk = DumpFunction(s, "return function() z = 1 end");
    EXPECT_EQ(lua_dobuffer(s.L, chunk.data(), chunk.size(), "=asset"), LUA_ERRSYNTAX);
    EXPECT_NE(s.alerts.find("pre-compiled chunk refused in `=asset'"), std::string::npos) << s.alerts;
    std::string path = std::string(::testing::TempDir()) + "/lua_chunk_refused.zs";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(chunk.data(), 1, chunk.size(), f);
    std::fclose(f);
    s.alerts.clear();
    EXPECT_EQ(lua_dofile(s.L, path.c_str()), LUA_ERRSYNTAX);
    EXPECT_NE(s.alerts.find("pre-compiled chunk refused"), std::string::npos);
    std::remove(path.c_str());
    // Neither the buffer nor the file may have run, as either would have set z to 1.
    EXPECT_EQ(s.Eval("z"), "nil");
}

struct HeaderCase
{
    size_t offset;
    // Byte values are not negative, which leaves negative numbers free to select other kinds of
    // damage.
    int value;  // -1 truncates the chunk at offset, -2 appends a byte, -3 breaks the last instruction
    const char* message;

    bool operator==(const HeaderCase&) const = default;
};

class LuaChunkHeaderTest : public ::testing::TestWithParam<HeaderCase>
{
};

TEST_P(LuaChunkHeaderTest, RefusesDamagedChunk)
{
    LuaTestState s;
    std::string chunk = DumpFunction(s, "return function() return 1 end");
    const HeaderCase& c = GetParam();
    // Code comes last in a chunk and an instruction takes four bytes, so size - 4 is the first
    // byte of the last instruction.
    if (c.value == -1) chunk.resize(c.offset);
    else if (c.value == -2) chunk.push_back('x');
    else if (c.value == -3) chunk[chunk.size() - 4] = 1;
    else chunk[c.offset] = static_cast<char>(c.value);
    EXPECT_EQ(lua_dotrustedbuffer(s.L, chunk.data(), chunk.size(), "@damaged.zsc"), LUA_ERRSYNTAX);
    EXPECT_NE(s.alerts.find(c.message), std::string::npos) << s.alerts;
}

// Offsets 2 to 19 lie in the header, where one changed byte must be named in the message: 0x41 at
// the version byte reads as 4.1. Cutting at 30 leaves the 21-byte header whole and ends inside the
// function record. Cases that append a byte or break an instruction do not use the offset.
const HeaderCase kHeaderCases[] = {
    {2, 'x', "bad signature in `damaged.zsc'"},
    {4, 0x41, "`damaged.zsc' too new:\n  read version 4.1; expected at most 4.0"},
    {4, 0x31, "`damaged.zsc' too old:\n  read version 3.1; expected at least 4.0"},
    {6, 8, "virtual machine mismatch in `damaged.zsc':\n  sizeof(int) is 4 but read 8"},
    {7, 8, "sizeof(size_t) is 4 but read 8"},
    {8, 2, "sizeof(Instruction) is 4 but read 2"},
    {9, 16, "SIZE_INSTRUCTION is 32 but read 16"},
    {10, 7, "SIZE_OP is 6 but read 7"},
    {11, 8, "SIZE_B is 9 but read 8"},
    {12, 4, "sizeof(Number) is 8 but read 4"},
    {19, 0x40, "unknown number format in `damaged.zsc'"},
    {30, -1, "unexpected end of file in `damaged.zsc'"},
    {0, -2, "`damaged.zsc' apparently contains more than one chunk"},
    {0, -3, "bad code in `damaged.zsc'"},
};

void PrintTo(const HeaderCase& c, std::ostream* os)
{
    *os << LuaCaseName(kHeaderCases, c, c.message);
}

INSTANTIATE_TEST_SUITE_P(Cases, LuaChunkHeaderTest, ::testing::ValuesIn(kHeaderCases));

TEST(LuaExecutionDeath, ErrorOutsideProtectedCallEndsTheDomain)
{
    // With no lua_call around it, lua_error has nowhere to return to and the process ends.
    // EXPECT_DEATH runs the block in a child process, so the other tests go on.
    EXPECT_DEATH(
        {
            LuaTestState s;
            lua_pushstring(s.L, "x");
            lua_error(s.L, "outside");
        },
        "FidExit");
}

}  // namespace

namespace {

TEST(LuaIoLibrary, FilesWriteReadSeekAndClose)
{
    LuaTestState s;
    lua_iolibopen(s.L);
    LuaTestState::Capture(s.L, &s);
    std::string path = std::string(::testing::TempDir()) + "/lua_io_test.txt";
    lua_pushstring(s.L, path.c_str());
    lua_setglobal(s.L, "path");
    ASSERT_EQ(s.Run("local f = openfile(path, 'w') write(f, 'line one\\n', 42, ' 3.5 word\\nrest') closefile(f)"), 0)
        << s.alerts;
    // The file holds "line one", then "42 3.5 word", then "rest". The number reads skip leading
    // spaces and stop right after the digits, so after "word" the next three characters are the
    // newline and "re", which leaves "st" for '*a'. Offset 5 is just past "line ", so the last
    // read gives "one".
    ASSERT_EQ(s.Run("local f = openfile(path, 'r') a = read(f, '*l') n = read(f, '*n') "
                    "m, w = read(f, '*n', '*w') c = read(f, 3) r = read(f, '*a') "
                    "pos = seek(f, 'set', 5) tail = read(f, 3) closefile(f)"),
              0)
        << s.alerts;
    EXPECT_EQ(s.Eval("a"), "line one");
    EXPECT_EQ(s.Eval("n"), "42");
    EXPECT_EQ(s.Eval("m"), "3.5");
    EXPECT_EQ(s.Eval("w"), "word");
    EXPECT_EQ(s.Eval("c"), "\nre");
    EXPECT_EQ(s.Eval("r"), "st");
    EXPECT_EQ(s.Eval("pos"), "5");
    EXPECT_EQ(s.Eval("tail"), "one");
    // The handle still exists after closefile, and using it must raise an error.
    EXPECT_EQ(s.Run("local f = openfile(path, 'r') closefile(f) read(f)"), LUA_ERRRUN);
    EXPECT_NE(s.alerts.find("cannot access a closed file"), std::string::npos);
    EXPECT_EQ(s.Run("local f = openfile(path, 'r') seek(f, 'middle')"), LUA_ERRRUN);
    EXPECT_NE(s.alerts.find("invalid mode"), std::string::npos);
    EXPECT_EQ(s.Run("read('?x')"), LUA_ERRRUN);
    EXPECT_NE(s.alerts.find("read patterns are deprecated"), std::string::npos);
    EXPECT_EQ(s.Run("execute('true')"), LUA_ERRRUN);
    EXPECT_EQ(s.Eval("openfile('/nonexistent/x', 'r')"), "nil");
    std::remove(path.c_str());
}

TEST(LuaBorrowing, OwnerStringsLiveUntilTheOwnerCloses)
{
    lua_State* S = lua_open(lua_OpenArgs{0, 1, nullptr});
    lua_pushstring(S, "owner string that nobody keeps");
    lua_pop(S, 1);
    // Counted after the pop, when nothing refers to the string any more but it is still in the
    // table.
    int before = S->sharedstrt->nuse;
    lua_setgcthreshold(S, 0);
    // An ordinary collection would free the string and lower the count; strings of the owner state
    // stay until lua_close.
    EXPECT_EQ(S->sharedstrt->nuse, before);
    lua_close(S);
}

}  // namespace

// The order of next follows the table's node layout; growth (with colliding keys moved and keys
// removed between doublings) must keep giving it.
TEST(LuaTables, NextOrderAfterGrowthAndRemovals)
{
    LuaTestState s;
    // The first loop stores 3 to 120 in steps of 3, ten of those keys (3, 15, 27 up to 111) are
    // removed, and 123 to 180 are added so that the table grows with gaps in it. The walk does not
    // change t, which next needs to find its place again.
    ASSERT_EQ(0, s.Run("t = {}\n"
                       "for i = 1, 40 do t[i * 3] = i end\n"
                       "t.a = 1 t.bb = 2 t[-7] = 3 t[2.5] = 4 t[1024] = 5\n"
                       "for i = 1, 40, 4 do t[i * 3] = nil end\n"
                       "for i = 41, 60 do t[i * 3] = i end\n"
                       "order = ''\n"
                       "local k = next(t, nil)\n"
                       "while k do order = order .. k .. ',' k = next(t, k) end\n"));
    // The string lists the 55 remaining keys by node position. A change to hashing, collision
    // handling or growth shows here even when every lookup still works.
    EXPECT_EQ("a,129,2.5,132,6,135,9,138,12,141,144,18,147,21,150,24,153,156,30,159,33,162,36,165,168,42,171,"
              "45,174,48,177,180,54,57,60,66,69,72,78,81,84,90,93,96,102,105,108,114,117,120,-7,123,1024,126,"
              "bb,",
              s.Eval("order"));
}
