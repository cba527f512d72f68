/*
 * Checks how the root folder is found, set and changed to, how partial paths are joined to it, and
 * how the version texts are read from a file below it. Temporary folder trees stand for
 * installations, and captured log lines show which way a search went. The root, the current folder
 * and the environment belong to the whole process, so tests that change the environment do it in a
 * child process, and the one that changes the folder here restores it.
 */
#include "ZamtaProcessApi/ZamtaRootPath.h"
#include "ZamtaProcessApi/ZamtaVersion.h"
#include "Unicode/UniString.h"

#include "TestLogCapture.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// Runs one search with explicit folders, leaving the process's own root out of it. The result is
// copied into a string before the local buffer goes away.
std::u16string Find(const std::u16string& cwd, const std::u16string& exe)
{
    WChar out[ZamtaPathUnits];
    FindZamtaRootPath(cwd.c_str(), exe.c_str(), out, ZamtaPathUnits);
    return out;
}

TEST(ZamtaRootPath, CurrentFolderWithAllRequiredFolders)
{
    TempTree tree;
    for (const char* d : {"x/Resources", "x/Prog", "x/Tool", "x/Dll"})
        tree.dir(d);
    TestLogCapture log;
    // The program path leads nowhere, so the result can only come from the current folder.
    EXPECT_EQ(Find(tree.wide() + u"/x", u"/nowhere/prog"), tree.wide() + u"/x");
    EXPECT_TRUE(log.has(u"Path: We found " + tree.wide() + u"/x/Resources, using " + tree.wide() + u"/x\n", 4));
}

TEST(ZamtaRootPath, ClimbsFromTheProgramFolder)
{
    // Started from x/Prog with x holding Resources: the current folder lacks Tool, the program's
    // folder x/Prog has no Resources, then x qualifies.
    TempTree tree;
    for (const char* d : {"x/Resources", "x/Prog", "x/Dll"})
        tree.dir(d);
    TestLogCapture log;
    EXPECT_EQ(Find(tree.wide() + u"/x/Prog", tree.wide() + u"/x/Prog/client"), tree.wide() + u"/x");
    // The result came from the program's side, so this log line is the evidence that the current
    // folder was tried first.
    EXPECT_TRUE(log.has(u"Trying to find required directories from current directory '" + tree.wide() +
                        u"/x/Prog'\n"));
}

TEST(ZamtaRootPath, CurrentFolderNeedsMoreThanResources)
{
    TempTree tree;
    tree.dir("x/Resources");
    tree.dir("elsewhere/bin");
    // The current folder holds only Resources; the climb from the program finds nothing below the
    // temporary tree that qualifies, so it reaches the file-system root and falls back.
    TestLogCapture log;
    EXPECT_EQ(Find(tree.wide() + u"/x", tree.wide() + u"/elsewhere/bin/client"), u"../..");
    EXPECT_TRUE(log.has(u"Path: reverting to default \"../..\"\n"));
}

// The climb from the program needs only a resources folder, in either case shown here: inst
// qualifies without Prog, Tool or Dll, which the current folder would need.
TEST(ZamtaRootPath, ProgramFolderWithLowerCaseResources)
{
    TempTree tree;
    tree.dir("inst/resources");
    tree.dir("inst/bin");
    EXPECT_EQ(Find(u"/nonexistent-folder", tree.wide() + u"/inst/bin/client"), tree.wide() + u"/inst");
}

// Neither empty nor relative paths give a folder to start from, so the search ends at the default.
TEST(ZamtaRootPath, NoCandidatesFallsBack)
{
    EXPECT_EQ(Find(u"", u""), u"../..");
    EXPECT_EQ(Find(u"relative", u"client"), u"../..");
}

TEST(ZamtaRootPath, EnvironmentVariableIsTakenUnchanged)
{
    // The statement runs in a child process, so the variable does not leak into later tests. The
    // backslash must survive: the value is not converted to this platform's separators.
    EXPECT_EXIT(
        {
            setenv("ZamtaRootPath", "D:\\games", 1);
            std::exit(std::u16string(ZamtaRootPath()) == u"D:\\games" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ZamtaRootPath, SetAndChangeToRoot)
{
    TempTree tree;
    tree.dir("a/b");
    // ChangeToRootPath moves the whole process, so the starting folder is saved here and restored
    // at the end.
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_TRUE(SetZamtaRootPath((tree.wide() + u"/a").c_str()));
    EXPECT_EQ(std::u16string(ZamtaRootPath()), tree.wide() + u"/a");
    EXPECT_EQ(ChangeToRootPath(), 0);
    // A root beginning with '.' becomes absolute once changed to.
    ASSERT_TRUE(SetZamtaRootPath(u"./b"));
    // The relative root is resolved against the folder left by the change above: from a, "./b"
    // gives a/b.
    EXPECT_EQ(ChangeToRootPath(), 0);
    EXPECT_EQ(std::u16string(ZamtaRootPath()), tree.wide() + u"/a/b");
    ASSERT_TRUE(SetZamtaRootPath(u"./missing"));
    EXPECT_NE(ChangeToRootPath(), 0);
    // A failed change leaves the root as it was set, still relative.
    EXPECT_EQ(std::u16string(ZamtaRootPath()), u"./missing");
    ASSERT_EQ(chdir(saved), 0);
}

TEST(ZamtaRootPath, OverLongRootIsRefused)
{
    ASSERT_TRUE(SetZamtaRootPath(u"/kept"));
    // A text of ZamtaPathUnits characters leaves no unit for the terminator, so it is one too
    // long; one character less is the longest root accepted. A refusal logs one line and keeps the
    // earlier root.
    const std::u16string tooLong(ZamtaPathUnits, u'x');
    TestLogCapture log;
    EXPECT_FALSE(SetZamtaRootPath(tooLong.c_str()));
    EXPECT_EQ(std::u16string(ZamtaRootPath()), u"/kept");
    EXPECT_EQ(log.lines.size(), 1u);
    const std::u16string fits(ZamtaPathUnits - 1, u'y');
    EXPECT_TRUE(SetZamtaRootPath(fits.c_str()));
}

// The last check relies on the test executable having TestZamta in its path.
TEST(ZamtaRootPath, ExecutablePathIsThisProgram)
{
    const std::u16string exe = ZamtaExecutableFullPath();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(exe[0], u'/');
    EXPECT_NE(exe.find(u"TestZamta"), std::u16string::npos);
}

// The version texts are computed once per process: each case runs in a child.
void ExpectVersionWithRoot(const std::string& root, const std::u16string& resource)
{
    // The child can report only its exit code, so the root is streamed to tell which case failed.
    // With resource "17" the full text must be "2.0.9240r17".
    EXPECT_EXIT(
        {
            setenv("ZamtaRootPath", root.c_str(), 1);
            const bool ok = std::u16string(ZamtaVersionResourceNumberString()) == resource &&
                            std::u16string(ZamtaVersionString()) == u"2.0.9240r" + resource;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << root;
}

// A missing file gives "00", unlike an empty file, which gives an empty text in the next test.
TEST(ZamtaVersion, WithoutVersionFile)
{
    TempTree tree;
    tree.dir("Resources");
    ExpectVersionWithRoot(tree.str(), u"00");
}

TEST(ZamtaVersion, VersionFileFirstWord)
{
    struct Case
    {
        std::string content;
        std::u16string resource;
    };
    // The word ends at a space, CR, LF or NUL and is cut to nine characters, so 1234567890123
    // gives 123456789. The NUL case passes its length of 3, since the string would otherwise end
    // at the NUL.
    const Case cases[] = {
        {"17 more text", u"17"},
        {"17", u"17"},
        {"42\r\n", u"42"},
        {"5\nsecond line", u"5"},
        {std::string("7\0x", 3), u"7"},
        {"1234567890123", u"123456789"},
        {"", u""},
    };
    for (const Case& c : cases) {
        TempTree tree;
        tree.file("Resources/version.txt", c.content);
        ExpectVersionWithRoot(tree.str(), c.resource);
    }
}

TEST(ZamtaVersion, VersionFileFoundIgnoringCase)
{
    TempTree tree;
    tree.file("resources/VERSION.TXT", "33");
    ExpectVersionWithRoot(tree.str(), u"33");
}

TEST(ZamtaVersion, FixedNumbers)
{
    EXPECT_EQ(ZamtaVersionBuildNumber(), 9240u);
    EXPECT_EQ(std::u16string(ZamtaVersionMajorString()), u"trunk");
    EXPECT_EQ(std::u16string(ZamtaVersionBuildNumberString()), u"9240");
    EXPECT_EQ(ZamtaVersionBuildMode(), BuildMode::Final);
    EXPECT_STREQ(ZamtaBuildModeName(), "Final");
    EXPECT_STREQ(ZamtaBuildModeName(BuildMode::Debug), "Debug");
    EXPECT_STREQ(ZamtaBuildModeName(BuildMode::Release), "Release");
    // A value outside the enumeration falls back to the name of Final.
    EXPECT_STREQ(ZamtaBuildModeName(static_cast<BuildMode>(7)), "Final");
}

}  // namespace

namespace {

TEST(ZamtaRootPath, PartialPathToFullPath)
{
    ASSERT_TRUE(SetZamtaRootPath(u"/inst/root"));
    // Backslashes in the partial path become slashes, and one slash joins it to the root. A null
    // id therefore gives the root with that slash at its end.
    EXPECT_EQ(PartialPathToFullPath(StringId(u"Resources\\models\\a.mdl")), StringId(u"/inst/root/Resources/models/a.mdl"));
    EXPECT_EQ(PartialPathToFullPath(StringId(u"x")), StringId(u"/inst/root/x"));
    EXPECT_EQ(PartialPathToFullPath(StringIdNull), StringId(u"/inst/root/"));
    ASSERT_TRUE(SetZamtaRootPath(u"C:\\games"));  // a root that is not absolute here
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // Without a leading slash "C:\games" counts as relative here, so the current folder is put
    // before it.
    EXPECT_EQ(PartialPathToFullPath(StringId(u"a")), StringId((TempTree::Wide(cwd) + u"/C:/games/a").c_str()));

    ASSERT_TRUE(SetZamtaRootPath(u"/inst/root"));
    TestLogCapture log;
    // Refused are a climb out of the root, an absolute path, a climb hidden behind a folder (a,
    // back to the root, then above it) and a drive prefix. Each gives a null id and one log line.
    for (const WChar* bad : {u"../etc/passwd", u"/etc/passwd", u"a\\..\\..\\b", u"D:x"})
        EXPECT_TRUE(PartialPathToFullPath(StringId(bad)).isNull());
    int refusals = 0;
    // Only lines with this facility and beginning are counted, so other log output does not
    // disturb the result.
    for (const auto& l : log.lines)
        refusals += l.facility == u"Zamta" && l.message.rfind(u"PartialPathToFullPath: refusing '", 0) == 0;
    EXPECT_EQ(refusals, 4);
    const std::u16string longName(ZamtaPathUnits, u'n');
    EXPECT_TRUE(PartialPathToFullPath(StringId(longName.c_str())).isNull());
    // The 11 is the length of "/inst/root/". The full path then has ZamtaPathUnits - 1 characters,
    // the most that fit with a terminator.
    const std::u16string fits(ZamtaPathUnits - 1 - 11, u'n');
    EXPECT_EQ(StringLength(PartialPathToFullPath(StringId(fits.c_str()))), static_cast<int>(ZamtaPathUnits - 1));
}

}  // namespace

namespace {

// A log capture that asks for the root while the root is being searched, as a log sink may.
class ReenteringCapture final : public PixLogCapture
{
public:
    void onLogLine(const WChar*, int, const WChar*) override
    {
        ++calls;
        // This calls back into ZamtaRootPath on the same thread while its search is still logging,
        // so the search must tolerate being entered again.
        seen = ZamtaRootPath();
    }
    int calls = 0;
    std::u16string seen;
};

TEST(ZamtaRootPath, SearchLogLinesMayAskForTheRoot)
{
    TempTree tree;
    tree.dir("r/Resources");
    tree.dir("r/bin");
    const std::string exe = tree.str() + "/r/bin";
    // The variable is removed so that the root has to come from a search, and calls > 0 proves
    // that the search logged. Exit code 2 tells a failed folder change from a failed check, which
    // gives 1.
    EXPECT_EXIT(
        {
            if (chdir(exe.c_str()) != 0)
                std::exit(2);
            unsetenv("ZamtaRootPath");
            ReenteringCapture capture;
            LogSetCapture(&capture);
            const std::u16string root = ZamtaRootPath();
            LogSetCapture(nullptr);
            // The search logged (and asked for the root meanwhile); its result is kept.
            std::exit(capture.calls > 0 && !root.empty() && std::u16string(ZamtaRootPath()) == root ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
