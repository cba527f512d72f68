// A replace never leaves a half-written target: not when a write fails, not when the process dies
// in the middle.
#include "Os/OsFileIo.h"
#include "Tfs/PoStdioTfsFileSystem.h"
#include "TfsTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

using namespace tfstest;

namespace {

// Replaces the file once with the bytes; true when the write was reported complete.
bool Replace(const ScratchDir& dir, const std::u16string& name, const std::string& bytes)
{
    PoStdioTfsFileSystem* stdio = NewStdioTfsFileSystem();
    PiTfsFileSystem* fs = stdio->tfsFileSystem();
    fs->setRoot(dir.wide().c_str());
    FileRecorder user;
    PiTfsFile* f = fs->newFile(__FILE__, __LINE__);
    f->setFileUser(&user);
    f->setName(name.c_str());
    f->newWriteRequest(TfsWriteModeTruncateAndReplace, Chain(bytes))->startRequest();
    f->releaseTfsFile();
    stdio->deleteMe();
    return user.events == std::vector<std::string>({"write"});
}

int EntriesIn(const std::filesystem::path& folder)
{
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder))
        ++n;
    return n;
}

} // namespace

TEST(ReplaceCrashSafety, FailedWriteLeavesTheTargetAndNoTemporary)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ScratchDir dir;
    const std::string old = "the old content, kept byte for byte";
    dir.put("target.dat", old);
    // The child may write at most 4 KiB per file: the 1 MiB replace must fail and say so.
    EXPECT_EXIT(
        {
            OsLimitFileSize(4096);
            std::_Exit(Replace(dir, u"target.dat", std::string(1 << 20, 'n')) ? 1 : 3);
        },
        ::testing::ExitedWithCode(3), "");
    EXPECT_EQ(dir.get("target.dat"), old);
    EXPECT_EQ(EntriesIn(dir.path()), 1);
}

TEST(ReplaceCrashSafety, ProcessKilledMidReplaceLeavesOldOrNewContent)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ScratchDir dir;
    const std::string old(1 << 20, 'o');
    const std::string fresh(1 << 20, 'n');
    for (int delayMs : {1, 3, 8}) {
        dir.put("target.dat", old);
        EXPECT_EXIT(
            {
                std::thread killer([delayMs] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                    OsKillSelf();
                });
                for (;;)
                    Replace(dir, u"target.dat", fresh);
            },
            ::testing::KilledBySignal(9), "");
        const std::string now = dir.get("target.dat");
        EXPECT_TRUE(now == old || now == fresh) << "size " << now.size();
    }
}
