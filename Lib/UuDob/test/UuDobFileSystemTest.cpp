/*
 * Queues reads and writes on files below a root folder and answers them through callbacks once the
 * owner runs the queue. The fixture's helpers take one request through its whole life: open a
 * file, start the request, run the queue, release the file. The answers are kept as strings in one
 * shared list, which the tests compare or clear between steps. The last test leaves this path to
 * cancel, release or delete while work is queued or being answered.
 */
#include "UuDob/UuDobFileSystem.h"

#include "Fid/Fid.h"
#include "Os/OsFile.h"
#include "ScratchFolder.h"
#include "Tbuf/PoTbuf.h"
#include "Tbuf/PoTbufChain.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Turns each answer into a line of text, so a test can compare order, offset, bytes and result at
// once. The two cache callbacks are left out of the list.
class RecordingUser final : public PiTfsFileUser
{
public:
    void onReadComplete(PiTfsFile*, u32 offset, PoTbufChain* data) override
    {
        const u32 n = TbufChainLength(data);
        std::string bytes(n, '\0');
        if (data != nullptr) {
            data->copyChainData(0, bytes.data(), n);
            // The chain belongs to the receiver, which deletes it once the bytes are copied out.
            data->deleteMe(__FILE__, __LINE__);
        }
        heard.push_back("read " + std::to_string(offset) + ":" + bytes);
        if (releaseOnAnswer != nullptr)
            releaseOnAnswer->releaseTfsFile();
    }
    void onReadError(PiTfsFile*, u32, TfsResult result, const WChar*) override
    {
        heard.push_back("read error " + std::to_string(result));
    }
    // Recorded so that an unexpected end-of-file answer would show up: read() returns the last
    // line heard.
    void onEndOfFile(PiTfsFile*) override { heard.push_back("eof"); }
    void onWriteComplete(PiTfsFile*) override { heard.push_back("written"); }
    void onWriteError(PiTfsFile*, u32, TfsResult result, const WChar*) override
    {
        heard.push_back("write error " + std::to_string(result));
    }
    void onCacheInvalidateComplete(PiTfsFile*) override {}
    void onCacheInvalidateError(PiTfsFile*, const WChar*) override {}
    std::vector<std::string> heard;
    PiTfsFile* releaseOnAnswer = nullptr;
};

// The chain is handed to a write request, which takes it over; the tests do not delete it.
PoTbufChain* Chain(const std::string& text)
{
    PoTbufChain* chain = PoTbufChain::fromTbuf(NewTbuf());
    // An empty text leaves the chain as it was made, with no extend of 0 bytes.
    if (!text.empty())
        std::memcpy(chain->extend(static_cast<u32>(text.size()), __FILE__, __LINE__), text.data(), text.size());
    return chain;
}

// Widens char by char, which is right only for ASCII names and paths.
std::u16string Wide(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

class UuDobFileSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FidEnableFidsInThread();
        // The root is a folder inside the scratch folder, which leaves room for files outside the
        // root.
        std::filesystem::create_directories(scratch.path / "root");
        fs = NewUuDobFileSystem(Wide((scratch.path / "root").string()).c_str());
    }
    // A test that deletes the file system itself must put a new one in fs, or this would delete it
    // twice.
    void TearDown() override { fs->deleteMe(); }
    // Only sets the user and the name; nothing is created on disk until a request runs. The caller
    // must release the file.
    PiTfsFile* open(const std::string& name)
    {
        PiTfsFile* file = fs->newFile(__FILE__, __LINE__);
        file->setFileUser(&user);
        file->setName(Wide(name).c_str());
        return file;
    }
    void write(const std::string& name, const std::string& text)
    {
        PiTfsFile* file = open(name);
        file->newWriteRequest(TfsWriteModeTruncateAndReplace, Chain(text))->startRequest();
        fs->runAll();
        // Released only after the queue has run, since releasing a file drops its queued
        // operation.
        file->releaseTfsFile();
    }
    std::string read(const std::string& name, u32 offset = 0, u32 length = TfsReadLengthInfinity)
    {
        PiTfsFile* file = open(name);
        file->newReadRequest(TfsReadModeAtomic, offset, length)->startRequest();
        fs->runAll();
        file->releaseTfsFile();
        // The newest line is this read's answer as long as the read answered at all; otherwise an
        // older line would be returned, which is why tests clear the list.
        return user.heard.empty() ? "" : user.heard.back();
    }

    ScratchFolder scratch;
    UuDobFileSystem* fs = nullptr;
    RecordingUser user;
};

TEST_F(UuDobFileSystemTest, WritesAndReadsRunWhenTheOwnerRunsTheQueue)
{
    PiTfsFile* file = open("/dir.bin");
    file->newWriteRequest(TfsWriteModeTruncateAndReplace, Chain("hello world"))->startRequest();
    EXPECT_TRUE(fs->hasQueuedWork());
    EXPECT_TRUE(user.heard.empty());
    EXPECT_FALSE(std::filesystem::exists(scratch.path / "root/dir.bin"));
    // runOne does one queued operation and returns true; with an empty queue it returns false.
    EXPECT_TRUE(fs->runOne());
    EXPECT_FALSE(fs->hasQueuedWork());
    EXPECT_FALSE(fs->runOne());
    EXPECT_EQ(user.heard, std::vector<std::string>{"written"});
    file->releaseTfsFile();
    // Written for the owner only.
    unsigned mode = 0;
    ASSERT_EQ(OsFilePermissionsBelow((scratch.path / "root").c_str(), "dir.bin", &mode), 0);
    EXPECT_EQ(mode & 0777, 0600u);

    EXPECT_EQ(read("/dir.bin"), "read 0:hello world");
    struct Case
    {
        u32 offset, length;
        const char* expected;
    };
    // The file has 11 bytes. A read of 100 from offset 6 is cut to the 5 that are left, and a read
    // at the end (11) or beyond it (40) completes with no bytes instead of failing.
    for (const Case c : {Case{6, 3, "read 6:wor"}, Case{6, 100, "read 6:world"}, Case{11, 5, "read 11:"},
                         Case{40, 5, "read 40:"}, Case{0, 0, "read 0:"}})
        EXPECT_EQ(read("/dir.bin", c.offset, c.length), c.expected) << c.offset << "+" << c.length;

    // A rewrite replaces the whole file.
    write("/dir.bin", "new");
    // Three bytes written over the old eleven would read "newlo world" had the file not been
    // truncated.
    EXPECT_EQ(read("/dir.bin"), "read 0:new");
}

TEST_F(UuDobFileSystemTest, ALargeFileIsReadInChunks)
{
    // The letters repeat after 23 bytes, so a chunk that is lost, doubled or misplaced changes the
    // text unless the shift is a multiple of 23.
    std::string big(10000, 'x');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>('a' + i % 23);
    write("/big", big);
    EXPECT_EQ(read("/big"), "read 0:" + big);
    // Covers bytes 4095 to 8192, so it begins one byte before a multiple of 4096 and ends on the
    // first byte after the next one.
    EXPECT_EQ(read("/big", 4095, 4098), "read 4095:" + big.substr(4095, 4098));
}

TEST_F(UuDobFileSystemTest, NamesThatLeaveTheRootFail)
{
    scratch.write("outside.txt", "secret");
    for (const char* name : {"/../outside.txt", "/a/../../outside.txt", "../outside.txt", "/", ""}) {
        user.heard.clear();
        // The same result as for a missing file: the caller cannot tell from it that the name led
        // outside.
        EXPECT_EQ(read(name), "read error 2") << name;
        user.heard.clear();
        write(name, "overwrite");
        EXPECT_EQ(user.heard, std::vector<std::string>{"write error 2"}) << name;
    }
    std::ifstream in(scratch.path / "outside.txt");
    std::string text;
    in >> text;
    // Neither the writes above nor a truncation reached the file.
    EXPECT_EQ(text, "secret");
    // A link inside the root that leads out is not followed.
    std::filesystem::create_symlink(scratch.path / "outside.txt", scratch.path / "root/link");
    user.heard.clear();
    EXPECT_EQ(read("/link"), "read error 2");
}

TEST_F(UuDobFileSystemTest, FailuresReportErrorsAndDropTheOperation)
{
    EXPECT_EQ(read("/missing"), "read error 2");
    EXPECT_FALSE(fs->hasQueuedWork());
    user.heard.clear();
    // A name of 521 characters with its slash fails like a missing file.
    EXPECT_EQ(read("/" + std::string(520, 'n')), "read error 2");
    user.heard.clear();
    // A write does not create the folders on the way to its file.
    write("/no-such-folder/file", "x");
    EXPECT_EQ(user.heard, std::vector<std::string>{"write error 2"});
}

TEST_F(UuDobFileSystemTest, CancelledAndReleasedOperationsNeverRun)
{
    scratch.write("root/a", "aaa");
    PiTfsFile* first = open("/a");
    PixRequest* request = first->newReadRequest(TfsReadModeAtomic, 0, TfsReadLengthInfinity);
    request->startRequest();
    // A started request can still be cancelled while it waits; it is not used again afterwards.
    request->cancelRequest();
    PiTfsFile* second = open("/a");
    second->newReadRequest(TfsReadModeAtomic, 0, TfsReadLengthInfinity)->startRequest();
    // Releasing the file is enough to drop its queued read.
    second->releaseTfsFile();
    EXPECT_FALSE(fs->hasQueuedWork());
    fs->runAll();
    // Dropped operations are silent: neither a result nor an error is reported.
    EXPECT_TRUE(user.heard.empty());
    first->releaseTfsFile();

    // A user may release the file from its callback.
    PiTfsFile* third = open("/a");
    // The callback releases this file, so the test must not release it again.
    user.releaseOnAnswer = third;
    third->newReadRequest(TfsReadModeAtomic, 0, TfsReadLengthInfinity)->startRequest();
    fs->runAll();
    EXPECT_EQ(user.heard, std::vector<std::string>{"read 0:aaa"});

    // Deleting the file system cancels what is queued.
    user.releaseOnAnswer = nullptr;
    PiTfsFile* fourth = open("/a");
    fourth->newReadRequest(TfsReadModeAtomic, 0, TfsReadLengthInfinity)->startRequest();
    fs->deleteMe();
    // Gives TearDown a file system to delete. The file opened on the deleted one can still be
    // released.
    fs = NewUuDobFileSystem(u"/nonexistent");
    fourth->releaseTfsFile();
    // Still only the third file's answer; the fourth read was dropped without one.
    EXPECT_EQ(user.heard.size(), 1u);
}

}  // namespace
