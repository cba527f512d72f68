#include "ZamtaProcessApi/LocalPath.h"

#include "TempTree.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LocalPath, NamesThatStayBelowTheRoot)
{
    struct Case
    {
        std::u16string name;
        bool stays;
    };
    const Case cases[] = {
        {u"a", true},
        {u"Resources\\version.txt", true},
        {u"a/b/c.txt", true},
        {u"./a", true},
        {u"a..b/c", true},
        {u"..a", true},
        {u"", false},
        {u"/etc/passwd", false},
        {u"\\x", false},
        {u"C:x", false},
        {u"c:\\x", false},
        {u"..", false},
        {u"../x", false},
        {u"a/../../x", false},
        {u"a\\..\\x", false},
        {u"a/..", false},
        {std::u16string(u"a\0b", 3), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LocalPathNameStaysBelow(c.name.data(), c.name.size()), c.stays)
            << std::string(c.name.begin(), c.name.end());
    EXPECT_FALSE(LocalPathNameStaysBelow(nullptr, 0));
}

TEST(LocalPath, Utf8Conversions)
{
    char out[32];
    const std::u16string text = u"a\u00e9\u20ac\U0001F600";
    ASSERT_TRUE(LocalPathToUtf8(text.data(), text.size(), out, sizeof out));
    EXPECT_EQ(std::string(out), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    WChar back[32];
    ASSERT_TRUE(LocalPathFromUtf8(out, back, 32));
    EXPECT_EQ(std::u16string(back), text);

    // A lone surrogate has no file name.
    const WChar lone[] = {u'a', 0xD800, u'b'};
    EXPECT_FALSE(LocalPathToUtf8(lone, 3, out, sizeof out));
    // Too small: refused, never cut.
    EXPECT_FALSE(LocalPathToUtf8(text.data(), text.size(), out, 5));
    EXPECT_FALSE(LocalPathFromUtf8("abcdef", back, 6));
    EXPECT_TRUE(LocalPathFromUtf8("abcde", back, 6));
    // Malformed bytes become replacement characters.
    ASSERT_TRUE(LocalPathFromUtf8("a\xFF" "b", back, 32));
    EXPECT_EQ(std::u16string(back), u"a\uFFFDb");
}

TEST(LocalPath, ResolveKeepsCaseAndFindsMissingComponentsIgnoringCase)
{
    TempTree tree;
    tree.file("Resources/Data/Version.TXT", "x");
    tree.file("Other/file", "y");
    char out[LocalPathMax];
    const std::string base = tree.str();
    struct Case
    {
        const char* relative;
        std::string expected;
    };
    const Case cases[] = {
        {"Resources/Data/Version.TXT", base + "/Resources/Data/Version.TXT"},
        {"resources\\data\\version.txt", base + "/Resources/Data/Version.TXT"},
        {"RESOURCES/data/VERSION.txt", base + "/Resources/Data/Version.TXT"},
        // A missing component is kept as written, and so is the rest after it.
        {"resources/missing/Version.TXT", base + "/Resources/missing/Version.TXT"},
        {"other//./FILE", base + "/Other/file"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(LocalPathResolveBelow(base.c_str(), c.relative, out, sizeof out)) << c.relative;
        EXPECT_EQ(std::string(out), c.expected) << c.relative;
    }
}

TEST(LocalPath, ResolvePrefersTheExactNameAndIsDeterministic)
{
    TempTree tree;
    tree.file("abc", "1");
    tree.file("ABC", "2");
    tree.file("Abc", "3");
    char out[LocalPathMax];
    ASSERT_TRUE(LocalPathResolveBelow(tree.str().c_str(), "Abc", out, sizeof out));
    EXPECT_EQ(std::string(out), tree.str() + "/Abc");
    ASSERT_TRUE(LocalPathResolveBelow(tree.str().c_str(), "aBC", out, sizeof out));
    EXPECT_EQ(std::string(out), tree.str() + "/ABC");  // first in byte order
}

TEST(LocalPath, OverLongResultIsRefused)
{
    const std::string longName(LocalPathMax, 'x');
    char out[LocalPathMax];
    EXPECT_FALSE(LocalPathResolveBelow("/tmp", longName.c_str(), out, sizeof out));
    EXPECT_TRUE(LocalPathResolveBelow("/tmp", "x", out, 7));
    EXPECT_FALSE(LocalPathResolveBelow("/tmp", "x", out, 6));
}

}  // namespace
