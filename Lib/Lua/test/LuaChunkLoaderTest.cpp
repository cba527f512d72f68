// Loading precompiled chunks whose counts claim more than the chunk holds: the load ends at the end
// of the input with an error, without first taking memory for the claimed size.
#include "Lua/test/LuaTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

int Collect(void* ud, const void* p, size_t n)
{
    static_cast<std::string*>(ud)->append(static_cast<const char*>(p), n);
    return 0;
}

// The header our dumper writes, taken from a dumped function.
std::string ChunkHeader()
{
    LuaTestState s;
    std::string chunk;
    EXPECT_EQ(lua_dostring(s.L, "return function() end"), 0);
    EXPECT_EQ(lua_dumpchunk(s.L, Collect, &chunk), 0);
    return chunk.substr(0, 21);
}

void PutInt(std::string& out, int32_t v)
{
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// The fields of a function record in chunk order; the case puts its claim in one and ends there.
enum Field { kSourceLength, kLocals, kLines, kStrings, kStringLength, kNumbers, kFunctions, kCode };

struct ClaimCase
{
    const char* name;
    Field field;
};

std::string ChunkClaiming(Field field, int32_t claim)
{
    std::string c = ChunkHeader();
    if (field == kSourceLength) {
        PutInt(c, claim);
        return c + "abc";
    }
    PutInt(c, 0);     // no source
    PutInt(c, 0);     // line defined
    PutInt(c, 0);     // parameters
    c.push_back(0);   // not vararg
    PutInt(c, 2);     // stack size
    const Field counts[] = {kLocals, kLines, kStrings, kNumbers, kFunctions, kCode};
    for (Field f : counts) {
        if (f == kStrings && field == kStringLength) {
            PutInt(c, 1);
            PutInt(c, claim);
            return c + "abc";
        }
        if (f == field) {
            PutInt(c, claim);
            return c + "abcdefgh";
        }
        PutInt(c, 0);
    }
    return c;
}

class LuaChunkClaimTest : public ::testing::TestWithParam<ClaimCase>
{
};

TEST_P(LuaChunkClaimTest, EndsAtTheEndOfInputWithoutTakingTheClaimedMemory)
{
    LuaTestState s;
    const std::string chunk = ChunkClaiming(GetParam().field, 0x7FFFFFF0);
    const int before = lua_getgccount(s.L);
    EXPECT_EQ(lua_dotrustedbuffer(s.L, chunk.data(), chunk.size(), "=claim"), LUA_ERRSYNTAX);
    EXPECT_NE(s.alerts.find("unexpected end of file in `claim'"), std::string::npos) << s.alerts;
    // Memory the failed load still holds until the next collection, in KB.
    EXPECT_LT(lua_getgccount(s.L) - before, 256);
    EXPECT_EQ(s.Run("x = 1 + 2"), 0);
    EXPECT_EQ(s.Eval("x"), "3");
}

const ClaimCase kClaims[] = {
    {"SourceLength", kSourceLength}, {"Locals", kLocals},     {"Lines", kLines},         {"Strings", kStrings},
    {"StringLength", kStringLength}, {"Numbers", kNumbers},   {"Functions", kFunctions}, {"Code", kCode},
};

void PrintTo(const ClaimCase& c, std::ostream* os)
{
    *os << c.name;
}

INSTANTIATE_TEST_SUITE_P(Claims, LuaChunkClaimTest, ::testing::ValuesIn(kClaims));

TEST(LuaChunkLoader, ChunkWithEveryKindOfItemStillLoads)
{
    LuaTestState s;
    std::string chunk;
    ASSERT_EQ(lua_dostring(s.L, "return function() return function(a, ...) local t = {1.5, 'two'} "
                                "local f = function(x) return x * 2 end return f(a) + t[1], t[2], arg.n end end"),
              0);
    ASSERT_EQ(lua_dumpchunk(s.L, Collect, &chunk), 0);
    lua_settop(s.L, 0);
    LuaTestState t;
    ASSERT_EQ(lua_dotrustedbuffer(t.L, chunk.data(), chunk.size(), "=items"), 0) << t.alerts;
    lua_setglobal(t.L, "g");
    EXPECT_EQ(t.Eval("g(3, 7, 8)"), "7.5");
    EXPECT_EQ(t.Run("a, b, c = g(1, 2)"), 0);
    EXPECT_EQ(t.Eval("b .. c"), "two1");
}

}  // namespace
