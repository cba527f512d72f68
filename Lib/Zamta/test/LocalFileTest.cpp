/*
 * Checks finding, measuring, reading and writing local files in a temporary tree set as the root,
 * then the helpers that split path names. Object names are resolved against that root, while path
 * names are given in full. Failures come back as false, 0 or null, and many are also checked
 * through a log capture created just before the failing calls. The helper tests need no tree
 * because they work on the text of the path alone. The last test repeats the main cases with
 * interned names.
 */
#include "ZamtaProcessApi/LocalFile.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"

#include "TestLogCapture.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

class LocalFileTest : public ::testing::Test
{
protected:
    // gtest builds a new fixture for each test, so the root has to be pointed at the new tree
    // every time.
    void SetUp() override { ASSERT_TRUE(SetZamtaRootPath(tree.wide().c_str())); }
    std::u16string full(const std::string& rel) const { return tree.wide() + u"/" + TempTree::Wide(rel); }

    TempTree tree;
};

TEST_F(LocalFileTest, ExistsAndLength)
{
    tree.file("Resources/Data/a.bin", "hello");
    tree.dir("Resources/Folder");
    EXPECT_TRUE(LocalFileExistsAsPathName(full("Resources/Data/a.bin").c_str()));
    EXPECT_TRUE(LocalFileExistsAsObjectName(u"Resources/Data/a.bin"));
    // Either slash separates folders, and letter case need not match the names on disk.
    EXPECT_TRUE(LocalFileExistsAsObjectName(u"Resources\\data\\A.BIN"));
    EXPECT_TRUE(LocalFileExistsAsPathName((tree.wide() + u"\\resources\\DATA\\a.bin").c_str()));
    EXPECT_FALSE(LocalFileExistsAsObjectName(u"Resources/Data/b.bin"));
    // A folder does not count as an existing file. Only the OrDirectory form accepts it.
    EXPECT_FALSE(LocalFileExistsAsObjectName(u"Resources/Folder"));
    EXPECT_TRUE(LocalFileOrDirectoryExists(full("Resources/Folder").c_str()));
    EXPECT_FALSE(LocalFileOrDirectoryExists(full("Resources/Nothing").c_str()));

    EXPECT_EQ(LocalFileLengthAsObjectName(u"resources/data/a.bin"), 5u);
    EXPECT_EQ(LocalFileLengthAsPathName(full("Resources/Data/a.bin").c_str()), 5u);
    TestLogCapture log;
    // A missing file has length 0, just like an empty one. The log line is what tells them apart.
    EXPECT_EQ(LocalFileLengthAsObjectName(u"missing.txt"), 0u);
    EXPECT_TRUE(log.has(u"File not found: missing.txt\n", 4));
}

TEST_F(LocalFileTest, BloadIntoCallersBuffer)
{
    tree.file("f.txt", "0123456789");
    tree.file("empty.txt", "");
    char buf[16] = {};
    EXPECT_TRUE(LocalFileBloadAsObjectName(u"f.txt", buf, 10));
    EXPECT_EQ(std::string(buf, 10), "0123456789");
    EXPECT_TRUE(LocalFileBloadAsPathName(full("f.txt").c_str(), buf, sizeof buf));

    TestLogCapture log;
    // One byte too few for the 10 byte file. The read is refused outright rather than cut short,
    // and the message carries the name as the caller gave it.
    EXPECT_FALSE(LocalFileBloadAsObjectName(u"f.txt", buf, 9));
    EXPECT_TRUE(log.has(u"LocalFileBloadAsPathName: refusing to read file 'f.txt' of length 10 into buffer length 9\n", 3));
    // An empty file is refused even though the buffer has room, so false from this form does not
    // mean the file is missing.
    EXPECT_FALSE(LocalFileBloadAsObjectName(u"empty.txt", buf, sizeof buf));
    EXPECT_TRUE(log.has(u"LocalFileBloadAsPathName: refusing to read file 'empty.txt' of length 0 into buffer length 16\n", 3));
    EXPECT_FALSE(LocalFileBloadAsObjectName(u"none.txt", buf, sizeof buf));
    EXPECT_TRUE(log.has(u"LocalFileBloadAsPathName: file not found: none.txt\n", 3));
}

TEST_F(LocalFileTest, BloadIntoNewBuffer)
{
    // The explicit length keeps the NUL and the b after it; without it the string would end at a.
    tree.file("Sub/data.bin", std::string("a\0b", 3));
    // Starts at a wrong value so that the test sees the call write it: 3 after the read, and 0
    // after the failed read further down.
    u64 length = 99;
    u8* data = LocalFileBloadAsObjectName(u"sub/DATA.bin", &length);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 3), std::string("a\0b", 3));
    // The returned array belongs to the caller.
    delete[] data;

    TestLogCapture log;
    EXPECT_EQ(LocalFileBloadAsPathName(full("nothing").c_str(), &length), nullptr);
    EXPECT_EQ(length, 0u);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].priority, 2);
    // rfind from position 0 matches only at the start of the message. The rest holds the current
    // directory, which depends on where the test is run.
    EXPECT_EQ(log.lines[0].message.rfind(u"tag=f945ce73 File not found: '" + full("nothing") + u"', cwd = ", 0), 0u);
}

TEST_F(LocalFileTest, BsaveWritesAndMakesOneParentLevel)
{
    const std::string data = "payload";
    // NewDir does not exist yet and is made by the write.
    EXPECT_TRUE(LocalFileBsaveAsPathName(full("NewDir/out.bin").c_str(), data.data(), data.size()));
    EXPECT_EQ(tree.read("NewDir/out.bin"), data);
    EXPECT_TRUE(LocalFileBsaveAsObjectName(u"NewDir\\second.bin", data.data(), 3));
    EXPECT_EQ(tree.read("NewDir/second.bin"), "pay");
    // Writing through an existing folder of other case reaches it.
    EXPECT_TRUE(LocalFileBsaveAsObjectName(u"newdir/third.bin", data.data(), 1));
    EXPECT_EQ(tree.read("NewDir/third.bin"), "p");
    // Only one level is made.
    TestLogCapture log;
    // Both x and x/y are missing. The write fails without leaving x behind, so nothing is half
    // made.
    EXPECT_FALSE(LocalFileBsaveAsPathName(full("x/y/z.bin").c_str(), data.data(), data.size()));
    EXPECT_FALSE(std::filesystem::exists(tree.root() / "x"));
    EXPECT_FALSE(log.lines.empty());
    // A folder in the way is not written through.
    tree.dir("adir");
    EXPECT_FALSE(LocalFileBsaveAsObjectName(u"adir", data.data(), data.size()));
}

TEST_F(LocalFileTest, NamesLeavingTheRootAreRefused)
{
    tree.file("inside/secret.txt", "s");
    // The tree's own folder name is part of the file name, which keeps it apart from other files
    // in the shared parent folder. The check after the loop can then tell whether one of the
    // writes got out.
    const std::u16string outsideName = u"../" + TempTree::Wide(tree.root().filename().string()) + u"-outside.txt";
    // Covers climbing out, starting with either slash, a drive prefix and the empty name. In
    // inside/../../x.txt the first .. returns to the root and the second leaves it, so a check of
    // the first part alone would miss it.
    const std::u16string refused[] = {
        outsideName,
        u"/etc/passwd",
        u"\\etc\\passwd",
        u"inside/../../x.txt",
        u"inside\\..\\..\\x.txt",
        u"C:x.txt",
        u"",
    };
    const std::string data = "x";
    char buf[8];
    for (const std::u16string& name : refused) {
        TestLogCapture log;
        EXPECT_FALSE(LocalFileExistsAsObjectName(name.c_str()));
        EXPECT_EQ(LocalFileLengthAsObjectName(name.c_str()), 0u);
        EXPECT_FALSE(LocalFileBloadAsObjectName(name.c_str(), buf, sizeof buf));
        EXPECT_EQ(LocalFileBloadAsObjectName(name.c_str()), nullptr);
        EXPECT_FALSE(LocalFileBsaveAsObjectName(name.c_str(), data.data(), data.size()));
        // Asks for at least one line per name over the five calls, not one per call.
        EXPECT_FALSE(log.lines.empty());
    }
    EXPECT_FALSE(std::filesystem::exists(tree.root().parent_path() / (tree.root().filename().string() + "-outside.txt")));
    EXPECT_FALSE(LocalFileExistsAsObjectName(nullptr));
}

TEST_F(LocalFileTest, NamesInUtf8)
{
    // On disk the name is UTF-8: é becomes C3 A9 and the euro sign E2 82 AC. The lookup below
    // changes the case of the ASCII letters only.
    EXPECT_TRUE(LocalFileBsaveAsObjectName(u"caf\u00e9 \u20ac.txt", "x", 1));
    EXPECT_EQ(tree.read("caf\xC3\xA9 \xE2\x82\xAC.txt"), "x");
    EXPECT_TRUE(LocalFileExistsAsObjectName(u"CAF\u00e9 \u20ac.TXT"));
    // A lone surrogate has no file name.
    TestLogCapture log;
    // 0xD800 is the first half of a surrogate pair, but a plain b follows it, so the text can't be
    // turned into UTF-8.
    const WChar lone[] = {u'a', 0xD800, u'b', 0};
    EXPECT_FALSE(LocalFileBsaveAsObjectName(lone, "x", 1));
    EXPECT_FALSE(LocalFileExistsAsObjectName(lone));
    size_t refusals = 0;
    // The comparison adds 1 for each matching line. Two are expected, one from the write and one
    // from the lookup.
    for (const auto& line : log.lines)
        refusals += line.facility == u"OS" && line.message.find(u"LocalFile: refusing name") == 0;
    EXPECT_EQ(refusals, 2u);
}

TEST_F(LocalFileTest, OverLongNamesAreRefused)
{
    const std::u16string longName(5000, u'n');
    const std::string data = "x";
    TestLogCapture log;
    EXPECT_FALSE(LocalFileBsaveAsObjectName(longName.c_str(), data.data(), data.size()));
    EXPECT_FALSE(LocalFileBsaveAsPathName((tree.wide() + u"/" + longName).c_str(), data.data(), data.size()));
    EXPECT_FALSE(LocalFileExistsAsPathName(longName.c_str()));
    // Each of the three calls has to leave a trace in the log, the lookup included.
    EXPECT_GE(log.lines.size(), 3u);
}

TEST(LocalFilePaths, ParentDirectory)
{
    struct Case
    {
        const WChar* path;
        Result result;
        std::u16string name;
    };
    // The result is the name of the folder directly above the file, not its path:
    // x/folder/file.txt gives folder. A one-letter folder is taken deeper down, as b in a/b/c, but
    // is an Error at the very start, as in a/c. Empty folder names, a drive alone and a colon in
    // the last part are Errors too.
    const Case cases[] = {
        {u"a/b/c", Ok, u"b"},
        {u"ab/c", Ok, u"ab"},
        {u"x/folder/file.txt", Ok, u"folder"},
        {u"D:/games/file", Ok, u"games"},
        {u"a/c", Error, u""},
        {u"D:x", Error, u""},
        {u"D:/x", Error, u""},
        {u"a//c", Error, u""},
        {u"abc", Error, u""},
        {u"a", Error, u""},
        {u"", Error, u""},
        {u"ab/c:d", Error, u""},
    };
    for (const Case& c : cases) {
        WChar buf[16] = {u'?', 0};
        EXPECT_EQ(LocalFileParentDirectory(c.path, buf, 16), c.result)
            << std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path));
        if (c.result == Ok) {
            EXPECT_EQ(std::u16string(buf), c.name);
        }
    }
    // The size counts the closing NUL: ab needs 3 and fits, abc needs 4 and is an Error rather
    // than being cut.
    WChar small[3];
    EXPECT_EQ(LocalFileParentDirectory(u"x/ab/c", small, 3), Ok);
    EXPECT_EQ(LocalFileParentDirectory(u"x/abc/c", small, 3), Error);
    EXPECT_EQ(LocalFileParentDirectory(u"x/abc/c", small, 0), Error);
    EXPECT_EQ(LocalFileParentDirectory(nullptr, small, 3), Error);
}

TEST(LocalFilePaths, FileNameFromPathName)
{
    struct Case
    {
        const WChar* path;
        std::u16string name;
    };
    // The name starts after the last slash that has something behind it. In a/b/ the final slash
    // is passed over, giving b/, and a/ has no earlier slash, so it comes back whole.
    const Case cases[] = {
        {u"a/b", u"b"}, {u"abc", u"abc"}, {u"", u""}, {u"/x", u"x"}, {u"a/b/", u"b/"}, {u"a/", u"a/"}, {u"/", u"/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::u16string(LocalFileFileNameFromPathName(c.path)), c.name);
}

TEST(LocalFilePaths, InSameParentDirectory)
{
    EXPECT_TRUE(LocalFileInSameParentDirectory(u"a/x", u"a/y"));
    // Compares the parts before the last slash: here a against a/x. Names without a slash share
    // the same empty parent, so x and y match.
    EXPECT_FALSE(LocalFileInSameParentDirectory(u"a/x", u"a/x/y"));
    EXPECT_TRUE(LocalFileInSameParentDirectory(u"a/x", u"a/x"));
    EXPECT_FALSE(LocalFileInSameParentDirectory(u"a/x", u"b/x"));
    EXPECT_TRUE(LocalFileInSameParentDirectory(u"x", u"y"));
}

}  // namespace

namespace {

TEST_F(LocalFileTest, InternedNameForms)
{
    tree.file("Resources/n.txt", "abc");
    // Differs in case from the file on disk, so the interned forms must match names as loosely as
    // the text forms do.
    const StringId name(u"resources/N.TXT");
    EXPECT_TRUE(LocalFileExistsAsObjectName(name));
    EXPECT_EQ(LocalFileLengthAsObjectName(name), 3u);
    const StringId path((tree.wide() + u"/Resources/n.txt").c_str());
    EXPECT_TRUE(LocalFileExistsAsPathName(path));
    // Exactly the size of the file. Reading adds no closing NUL, so no extra room is needed.
    char buf[3];
    EXPECT_TRUE(LocalFileBloadAsPathName(path, buf, 3));
    u64 n = 0;
    u8* data = LocalFileBloadAsObjectName(name, &n);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(n, 3u);
    delete[] data;
    EXPECT_TRUE(LocalFileBsaveAsObjectName(StringId(u"out.txt"), "xy", 2));
    EXPECT_EQ(tree.read("out.txt"), "xy");
    EXPECT_FALSE(LocalFileBsaveAsObjectName(StringId(u"../out.txt"), "xy", 2));
    // The null id is answered with false, like a null pointer in the text form.
    EXPECT_FALSE(LocalFileExistsAsObjectName(StringIdNull));

    // The interned form returns an id, so results are compared as ids. A name without a slash, or
    // the empty one, gives back an equal id.
    EXPECT_EQ(LocalFileFileNameFromPathName(StringId(u"a/b")), StringId(u"b"));
    EXPECT_EQ(LocalFileFileNameFromPathName(StringId(u"abc")), StringId(u"abc"));
    EXPECT_EQ(LocalFileFileNameFromPathName(StringIdEmpty), StringIdEmpty);
    EXPECT_TRUE(LocalFileInSameParentDirectory(StringId(u"a/x"), StringId(u"a/y")));
    EXPECT_TRUE(LocalFileInSameParentDirectory(StringId(u"a/x"), StringId(u"a/x")));
    EXPECT_FALSE(LocalFileInSameParentDirectory(StringId(u"a/x"), StringId(u"a/x/y")));
    WChar parent[8];
    EXPECT_EQ(LocalFileParentDirectory(StringId(u"a/b/c"), parent, 8), Ok);
    EXPECT_EQ(std::u16string(parent), u"b");
    EXPECT_EQ(LocalFileParentDirectory(StringIdNull, parent, 8), Error);
}

}  // namespace
