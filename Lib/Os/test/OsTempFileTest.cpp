/*
 * Tests OsTempFileWrite against a folder that the fixture makes for each test and names in TMPDIR.
 * The cases cover a normal write, the fall back to /tmp and two failures. Since the folder starts
 * empty, folderEmpty at the end of a test shows that no stray file was left behind.
 */
#include "Os/OsTempFile.h"
#include "Os/OsFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// $TMPDIR set to a folder of the test's own, restored afterwards.
class TempFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // getenv returns a pointer into the environment, which the setenv below may invalidate, so
        // the value is copied into old_. hadOld_ keeps an unset variable apart from an empty one.
        const char* old = std::getenv("TMPDIR");
        hadOld_ = old != nullptr;
        if (hadOld_)
            old_ = old;
        // Must run before TMPDIR is changed, since temp_directory_path itself reads TMPDIR.
        folder_ = fs::temp_directory_path() / ("temp-file-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder_);
        setenv("TMPDIR", folder_.c_str(), 1);
    }
    void TearDown() override
    {
        if (hadOld_)
            setenv("TMPDIR", old_.c_str(), 1);
        else
            unsetenv("TMPDIR");
        fs::remove_all(folder_);
    }
    bool folderEmpty() const { return fs::is_empty(folder_); }

    fs::path folder_;
    bool hadOld_ = false;
    std::string old_;
};

TEST_F(TempFolder, WritesAPrivateFileInTheFolderThatTheCallerRemoves)
{
    // 14 bytes: RIFF, three control bytes, six of text and the literal's closing zero. The zeros
    // inside show that the size counts, not a terminator.
    const std::string data("RIFF\0\x01\x02 bytes", 14);
    char path[512];
    ASSERT_EQ(OsTempFileWrite(data.data(), data.size(), "set-", path, sizeof path), 0);
    const fs::path file(path);
    EXPECT_EQ(file.parent_path(), folder_);
    const std::string name = file.filename().string();
    // Four characters of prefix and six that make the name unique; an unfilled template would
    // still end in XXXXXX.
    ASSERT_EQ(name.size(), 4u + 6u);
    EXPECT_EQ(name.substr(0, 4), "set-");
    EXPECT_NE(name.substr(4), "XXXXXX");
    struct stat st = {};
    ASSERT_EQ(stat(path, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // The mask also covers the setuid, setgid and sticky bits, so owner read and write must be the
    // only bits set.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), data);

    // A second file of the same prefix gets a name of its own.
    char other[512];
    ASSERT_EQ(OsTempFileWrite("", 0, "set-", other, sizeof other), 0);
    EXPECT_NE(std::string(other), std::string(path));
    EXPECT_EQ(fs::file_size(other), 0u);

    EXPECT_EQ(OsFileUnlink(path), 0);
    EXPECT_EQ(OsFileUnlink(other), 0);
    EXPECT_TRUE(folderEmpty());
}

TEST_F(TempFolder, AnUnsetOrEmptyFolderMeansTmp)
{
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        SCOPED_TRACE(value == nullptr ? "unset" : "empty");
        if (value == nullptr)
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", value, 1);
        char path[512];
        ASSERT_EQ(OsTempFileWrite("x", 1, "set-", path, sizeof path), 0);
        EXPECT_EQ(std::string(path).substr(0, 9), "/tmp/set-");
        EXPECT_EQ(OsFileUnlink(path), 0);
    }
}

TEST_F(TempFolder, FailuresLeaveNoFile)
{
    char path[512];
    // The name does not fit.
    char small[8];
    errno = 0;
    // Prefix and unique part alone take 10 characters, more than the 8 there are. errno is cleared
    // first so that an older value cannot pass for this one.
    EXPECT_EQ(OsTempFileWrite("x", 1, "set-", small, sizeof small), -1);
    EXPECT_EQ(errno, ENAMETOOLONG);
    // The folder does not exist.
    setenv("TMPDIR", (folder_ / "missing").c_str(), 1);
    errno = 0;
    EXPECT_EQ(OsTempFileWrite("x", 1, "set-", path, sizeof path), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_TRUE(folderEmpty());
}

}  // namespace
