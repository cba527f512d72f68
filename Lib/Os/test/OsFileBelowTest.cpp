#include "Os/OsFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

// A root folder with links inside it that stay below it and links that leave it.
class ResolvesBelow : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        const std::string tag = std::to_string(std::random_device{}());
        root_ = fs::temp_directory_path() / ("below-root-" + tag);
        outside_ = fs::temp_directory_path() / ("below-outside-" + tag);
        fs::create_directories(root_ / "sub");
        fs::create_directories(outside_);
        std::ofstream(root_ / "sub" / "file") << "x";
        std::ofstream(outside_ / "secret") << "x";
        fs::create_symlink("sub/file", root_ / "near");
        fs::create_symlink("../sub/file", root_ / "sub" / "up");
        fs::create_symlink(outside_ / "secret", root_ / "far");
        fs::create_symlink("../" + outside_.filename().string() + "/secret", root_ / "relfar");
        fs::create_directory_symlink(outside_, root_ / "outdir");
        fs::create_symlink(outside_ / "missing", root_ / "dangling");
        fs::create_symlink("loop", root_ / "loop");
    }
    void TearDown() override
    {
        fs::remove_all(root_);
        fs::remove_all(outside_);
    }

    fs::path root_;
    fs::path outside_;
};

TEST_P(ResolvesBelow, LinksMayNotLeaveTheRoot)
{
    const bool openat2 = GetParam();
    const std::string root = root_.string();
    struct Case
    {
        const char* name;
        bool below;
    } cases[] = {
        {"sub/file", true},    {"near", true},       {"sub/up", true},     {"sub", true},
        {"missing", true},     {"sub/missing/x", true}, {"far", false},    {"relfar", false},
        {"outdir/secret", false}, {"outdir", false}, {"dangling", false}, {"loop", false},
        {"/etc/hostname", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OsFileResolvesBelow(root.c_str(), c.name, openat2), c.below) << c.name << (openat2 ? " openat2" : " paths");
}

// Opening checks and opens in one step: the same names are refused, and nothing outside is read,
// created or truncated through a link.
TEST_P(ResolvesBelow, OpenBelowRefusesWhatTheCheckRefuses)
{
    const bool openat2 = GetParam();
    const std::string root = root_.string();
    for (const char* name : {"sub/file", "near", "sub/up"}) {
        FILE* f = OsFileOpenBelow(root.c_str(), name, "rb", openat2);
        ASSERT_NE(f, nullptr) << name;
        EXPECT_EQ(std::fgetc(f), 'x') << name;
        std::fclose(f);
    }
    for (const char* name : {"far", "relfar", "outdir/secret", "dangling", "loop", "/etc/hostname", "missing"}) {
        errno = 0;
        EXPECT_EQ(OsFileOpenBelow(root.c_str(), name, "rb", openat2), nullptr) << name;
        EXPECT_NE(errno, 0) << name;
    }
    for (const char* name : {"far", "outdir/made", "dangling"})
        EXPECT_EQ(OsFileOpenBelow(root.c_str(), name, "wb", openat2), nullptr) << name;
    EXPECT_EQ(fs::file_size(outside_ / "secret"), 1u);
    EXPECT_FALSE(fs::exists(outside_ / "made"));
    EXPECT_FALSE(fs::exists(outside_ / "missing"));

    FILE* made = OsFileOpenBelow(root.c_str(), "sub/made", "wb", openat2);
    ASSERT_NE(made, nullptr);
    EXPECT_GE(std::fputs("yz", made), 0);
    EXPECT_EQ(std::fclose(made), 0);
    EXPECT_EQ(fs::file_size(root_ / "sub" / "made"), 2u);
}

INSTANTIATE_TEST_SUITE_P(BothChecks, ResolvesBelow, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Openat2" : "ResolvedPaths"; });

}  // namespace
