/*
 * Checks the texts of result codes and how wide names become local paths below a root. The
 * resolver takes the root, a name with its length and an output buffer, and returns false for a
 * name it refuses; a root has its own normalising step.
 */
#include "Tfs/TfsLocalName.h"

#include "TfsTestSupport.h"

#include <gtest/gtest.h>

using namespace tfstest;

TEST(TfsResultText, NamesEveryResultAndUnknownOthers)
{
    EXPECT_EQ(std::u16string(TfsResultToString(0)), u"Ok");
    EXPECT_EQ(std::u16string(TfsResultToString(1)), u"SoftError");
    EXPECT_EQ(std::u16string(TfsResultToString(2)), u"HardError");
    EXPECT_EQ(std::u16string(TfsResultToString(7)), u"Unknown");
    EXPECT_EQ(std::u16string(TfsResultToString(255)), u"Null");
}

TEST(TfsLocalName, ResolvesBelowTheRootWithoutRegardToCase)
{
    ScratchDir dir;
    dir.put("resources/foo.xml", "x");
    const std::string root = dir.path().string();
    struct Case
    {
        std::u16string name;
        std::string expected;  // below the root
    };
    // Parts that exist take their spelling from the disk; the rest keep the spelling asked for, as
    // New.txt does below the existing resources folder.
    const Case cases[] = {
        {u"/Resources/Foo.XML", "/resources/foo.xml"},
        {u"\\resources\\FOO.xml", "/resources/foo.xml"},
        {u"a\\b.txt", "/a/b.txt"},
        {u"resources/New.txt", "/resources/New.txt"},
        {u"./a//b", "/a/b"},
        {u"", ""},
    };
    for (const Case& c : cases) {
        char out[TfsPathMax];
        ASSERT_TRUE(TfsResolveLocalName(root.c_str(), c.name.data(), c.name.size(), out, sizeof out))
            << Narrow(c.name);
        EXPECT_EQ(std::string(out), root + c.expected) << Narrow(c.name);
    }
}

TEST(TfsLocalName, RefusesNamesThatLeaveTheRootOrCannotBeKept)
{
    // The explicit length keeps the embedded zero, which would otherwise end the string after "a".
    const std::u16string nul(u"a\0b", 3);
    // Half of a surrogate pair, which stands for no character by itself.
    const std::u16string lone(1, static_cast<char16_t>(0xD800));
    const std::u16string cases[] = {u"../x",         u"/a/../../x",     u"a/..",  u"C:/x",
                                    u"c:x",          u"/D:/x",          nul,      u"\\filedescriptor=3",
                                    u"a\\FileDescriptor=3", lone,       std::u16string(5000, u'a')};
    for (const std::u16string& name : cases) {
        char out[TfsPathMax] = "unchanged";
        EXPECT_FALSE(TfsResolveLocalName("/tmp", name.data(), name.size(), out, sizeof out)) << Narrow(name);
    }
}

TEST(TfsLocalName, RootIsNormalisedAndAnOverLongRootRefused)
{
    char root[TfsPathMax] = "old";
    ASSERT_TRUE(TfsLocalRootFromWide(u"\\data\\x\\", 8, root, sizeof root));
    EXPECT_EQ(std::string(root), "/data/x");
    // TfsPathMax characters leave no room for the terminating zero. The refusal must leave the
    // earlier root in the buffer.
    const std::u16string longRoot(TfsPathMax, u'r');
    EXPECT_FALSE(TfsLocalRootFromWide(longRoot.data(), longRoot.size(), root, sizeof root));
    EXPECT_EQ(std::string(root), "/data/x");
}
