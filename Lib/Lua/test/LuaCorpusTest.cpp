// Runs each small program of the corpus and compares what it prints with the expected output.
#include "LuaTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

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
    ASSERT_FALSE(code.empty()) << base;
    LuaTestState s;
    EXPECT_EQ(lua_dobuffer(s.L, code.data(), code.size(), GetParam()), 0) << s.alerts;
    EXPECT_EQ(s.out, expected);
}

INSTANTIATE_TEST_SUITE_P(Programs, LuaCorpusTest,
                         ::testing::Values("closures", "fornumeric", "fortable", "varargs", "tagmethods", "patterns",
                                           "bits"));

}  // namespace
