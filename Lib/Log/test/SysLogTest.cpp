// The system log "syslog.txt".
#include "LogTestSupport.h"

#include "LogApi/SysLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Writes entries to a file in a temporary folder and matches its whole content, so missing, extra
// or reordered entries fail. The path is a process-wide setting: each test in this process sets it
// before writing and sets it to null before reading the file. The exit test writes in child
// processes and reads their files in the parent.
TEST(SysLog, EntryHasTimeTagTextAndAnEmptyLine)
{
    TempFolder folder;
    const std::string path = folder.file("syslog.txt");
    SysLogSetPath(path.c_str());
    SysLogWrite(SysLogSubsysBoot, "started %d\n", 3);
    SysLogWrite(SysLogSubsysAGP, "no newline");
    SysLogClose();
    // Appended to, never truncated.
    SysLogWrite(SysLogSubsysClient, "again\n");
    SysLogSetPath(nullptr);
    const std::string text = ReadWholeFile(path);
    // A newline is added after the text as given: "started 3\n" gets an empty line after it, "no
    // newline" just its line end. The third entry shows that a write after closing opens the same
    // path again.
    EXPECT_THAT(text, ::testing::MatchesRegex("@[0-9]+;BOOT\nstarted 3\n\n"
                                              "@[0-9]+;AGP\nno newline\n"
                                              "@[0-9]+;CLIENT\nagain\n\n"));
    // Owner read and write must be the only permission bits set.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_STREQ(SysLogSubsysBoot, "BOOT");
    EXPECT_STREQ(SysLogSubsysClient, "CLIENT");
    EXPECT_STREQ(SysLogSubsysAGP, "AGP");
}

TEST(SysLog, UnopenableFileDropsTheEntryAndIsRetried)
{
    TempFolder folder;
    // The folder "later" does not exist yet, so the first write cannot open the file. Once it is
    // created, the next write succeeds without a new SysLogSetPath, and the lost entry is not made
    // up for.
    const std::string path = folder.file("later/syslog.txt");
    SysLogSetPath(path.c_str());
    SysLogWrite(SysLogSubsysBoot, "lost\n");
    fs::create_directory(folder.path / "later");
    SysLogWrite(SysLogSubsysBoot, "kept\n");
    SysLogSetPath(nullptr);
    EXPECT_THAT(ReadWholeFile(path), ::testing::MatchesRegex("@[0-9]+;BOOT\nkept\n\n"));
}

// At exit an open system log gets the QUIT entry; a closed one does not.
TEST(SysLog, QuitEntryAtExitUnlessClosed)
{
    TempFolder folder;
    const std::string open = folder.file("open.txt");
    const std::string closed = folder.file("closed.txt");
    // The style is a global flag, so it is saved and put back. "fast" forks the child from this
    // point with the same paths; a child that ran the test anew could make a differently named
    // folder, and the parent would find no files.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "fast");
    // std::exit runs the exit handlers but does not destroy the locals of the test, so the child
    // leaves the folder in place for the parent.
    EXPECT_EXIT(
        {
            SysLogSetPath(open.c_str());
            SysLogWrite(SysLogSubsysBoot, "up\n");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            SysLogSetPath(closed.c_str());
            SysLogWrite(SysLogSubsysBoot, "up\n");
            SysLogClose();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
    // The closing entry carries the CLIENT tag although the only explicit write used BOOT.
    EXPECT_THAT(ReadWholeFile(open), ::testing::MatchesRegex("@[0-9]+;BOOT\nup\n\n@[0-9]+;CLIENT\nQUIT=atexit\n\n"));
    EXPECT_THAT(ReadWholeFile(closed), ::testing::MatchesRegex("@[0-9]+;BOOT\nup\n\n"));
}

}  // namespace
