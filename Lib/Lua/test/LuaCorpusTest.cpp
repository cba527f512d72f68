// Runs each small program of the corpus and compares what it prints with the expected output.
#include "LuaTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// Runs each corpus script in a fresh Lua state and compares the captured output, byte for byte,
// with a stored .out file. One suite runs the scripts plainly; the other runs the same list with a
// line hook that forces collections, so a difference between the two points at the collector.
// ReadFile gives an empty string for a file that cannot be opened.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class LuaCorpusTest : public ::testing::TestWithParam<const char*>
{
};

TEST_P(LuaCorpusTest, PrintsExpectedOutput)
{
    std::string base = std::string(ZAMTA_TEST_DATA_DIR) + "/" + GetParam();
    std::string code = ReadFile(base + ".zs");
    std::string expected = ReadFile(base + ".out");
    // Were both files missing, an empty program would match an empty expectation and pass.
    ASSERT_FALSE(code.empty()) << base;
    LuaTestState s;
    EXPECT_EQ(lua_dobuffer(s.L, code.data(), code.size(), GetParam()), 0) << s.alerts;
    EXPECT_EQ(s.out, expected);
}

INSTANTIATE_TEST_SUITE_P(Programs, LuaCorpusTest,
                         ::testing::Values("closures", "fornumeric", "fortable", "varargs", "tagmethods", "patterns",
                                           "bits", "statements", "upvalues"));

}  // namespace

namespace {

int gLines = 0;
void CollectEveryLine(lua_State* L, lua_Debug*)
{
    gLines++;
    // Zero is below any amount in use, so the collection starts here.
    lua_setgcthreshold(L, 0);
}

class LuaCorpusUnderCollection : public ::testing::TestWithParam<const char*>
{
};

// The same programs with a full collection at every new line: nothing reachable may be lost.
TEST_P(LuaCorpusUnderCollection, PrintsExpectedOutput)
{
    std::string base = std::string(ZAMTA_TEST_DATA_DIR) + "/" + GetParam();
    std::string code = ReadFile(base + ".zs");
    std::string expected = ReadFile(base + ".out");
    LuaTestState s;
    // The counter outlives a state and would carry over from the previous program.
    gLines = 0;
    lua_setlinehook(s.L, CollectEveryLine);
    EXPECT_EQ(lua_dobuffer(s.L, code.data(), code.size(), GetParam()), 0) << s.alerts;
    lua_setlinehook(s.L, nullptr);
    // Without line events no collection was forced, and matching output would prove nothing.
    EXPECT_GT(gLines, 5);
    EXPECT_EQ(s.out, expected);
}

INSTANTIATE_TEST_SUITE_P(Programs, LuaCorpusUnderCollection,
                         ::testing::Values("closures", "fornumeric", "fortable", "varargs", "tagmethods", "patterns",
                                           "bits", "statements", "upvalues"));

}  // namespace
