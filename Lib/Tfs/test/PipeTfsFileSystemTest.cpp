#include "Tfs/PoPipeTfsFileSystem.h"

#include "Os/OsChildProcess.h"
#include "Os/OsFileIo.h"
#include "Os/OsRawFile.h"
#include "Tbuf/PiTbufSink.h"
#include "Tbuf/PoTbuf.h"
#include "TfsTestSupport.h"

#include <gtest/gtest.h>

using namespace tfstest;

namespace {

class PipeTfsTest : public ::testing::Test
{
protected:
    PipeTfsTest()
    {
        pipe = NewPipeTfsFileSystem();
        fs = pipe->tfsFileSystem();
        fs->setEventQueue(vq.queue());
    }
    ~PipeTfsTest() override { pipe->deleteMe(); }

    VirtualQueue vq;
    PoPipeTfsFileSystem* pipe;
    PiTfsFileSystem* fs;
};

// Takes buffers until told to refuse.
class Sink final : public PiTbufSink
{
public:
    bool doTbuf(PoTbuf* tbuf) override
    {
        if (refuse)
            return false;
        PoTbufChain* one = MakeTbufChain(tbuf);
        bytes += Bytes(one);
        one->deleteMe(TBUF_HERE);
        return true;
    }
    void setTbufSinkListener(PiTbufSinkListener* l) override { listener = l; }
    Name name() override { return Name(u"TestSink"); }
    bool refuse = false;
    std::string bytes;
    PiTbufSinkListener* listener = nullptr;
};

std::u16string DescriptorName(int fd)
{
    const std::string digits = std::to_string(fd);
    return u"\\filedescriptor=" + std::u16string(digits.begin(), digits.end());
}

} // namespace

TEST(PipeTfsName, ReadsTheDescriptorNumberWithItsBase)
{
    struct Case
    {
        std::u16string name;
        bool ok;
        u32 fd;
    };
    const Case cases[] = {
        {u"\\filedescriptor=0x1F", true, 31}, {u"\\filedescriptor=017", true, 15}, {u"\\filedescriptor=9", true, 9},
        {u"pipe\\filedescriptor=12x", true, 12}, {u"\\filedescriptor=0", true, 0}, {u"\\filedescriptor=", false, 0},
        {u"filedescriptor=3", false, 0}, {u"\\filedescriptor=99999999999", false, 0},
        {u"\\filedescriptor=08", true, 0},
    };
    for (const Case& c : cases) {
        u32 fd = 12345;
        EXPECT_EQ(TfsParseDescriptorName(c.name.data(), c.name.size(), &fd), c.ok) << Narrow(c.name);
        if (c.ok) {
            EXPECT_EQ(fd, c.fd) << Narrow(c.name);
        }
    }
}

TEST_F(PipeTfsTest, RefusesWhatIsNotAReadOfTheDescriptor)
{
    EXPECT_EQ(fs->newTfsStatRequest(__FILE__, __LINE__), nullptr);
    EXPECT_EQ(fs->newTfsDirListRequest(__FILE__, __LINE__), nullptr);
    EXPECT_EQ(fs->newTfsDirOpRequest(__FILE__, __LINE__), nullptr);
    EXPECT_EQ(fs->mkdir(u"x"), 2);
    EXPECT_FALSE(fs->removeFile(u"x"));
    fs->setRoot(u"/r");
    EXPECT_EQ(fs->getRoot(), nullptr);
    FileRecorder user;
    PiTfsFile* f = fs->newFile(__FILE__, __LINE__);
    f->setFileUser(&user);
    f->setName(u"anything\\filedescriptor=5");
    EXPECT_EQ(std::u16string(f->fileName()), u"PipeTfsFile\n");
    EXPECT_EQ(f->size(), 1u);
    EXPECT_EQ(f->newWriteRequest(TfsWriteModeAppend, Chain("dropped")), nullptr);
    EXPECT_EQ(f->newCacheInvalidateRequest(), nullptr);
    EXPECT_EQ(user.events, std::vector<std::string>({"invalidateerror"}));
    EXPECT_EQ(user.text, u"not used by pipetfs");
    f->releaseTfsFile();
}

TEST_F(PipeTfsTest, DeliversAChildsOutputThenEndOfFileAndLeavesTheDescriptorAlone)
{
    OsChildProcess child;
    ASSERT_EQ(OsSpawnWithPipes({"printf", "hello from the child"}, &child), 0);
    const int flags = OsFdStatusFlags(child.outFd);
    FileRecorder user;
    PiTfsFile* f = fs->newFile(__FILE__, __LINE__);
    f->setFileUser(&user);
    f->setName(DescriptorName(child.outFd).c_str());
    f->newReadRequest(TfsReadModeContinuous)->startRequest();
    EXPECT_TRUE(user.events.empty());
    for (int i = 0; i < 200 && (user.events.empty() || user.events.back() != "eof"); ++i) {
        vq.advance(0.5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(user.bytes, "hello from the child");
    ASSERT_FALSE(user.events.empty());
    EXPECT_EQ(user.events.back(), "eof");
    EXPECT_EQ(OsFdStatusFlags(child.outFd), flags);  // still open, flags unchanged
    f->releaseTfsFile();
    int status = 0;
    for (int i = 0; i < 2000 && !OsTryReapChild(child.pid, &status); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    OsClosePipe(&child.outFd);
    OsClosePipe(&child.errFd);
}

TEST_F(PipeTfsTest, DribbleKeepsARefusedBlockForTheSink)
{
    int fds[2];
    ASSERT_EQ(OsPipe(fds), 0);
    ASSERT_TRUE(OsRawWrite(fds[1], "abcdef", 6));
    Sink sink;
    sink.refuse = true;
    FileRecorder user;
    PiTfsFile* f = fs->newFile(__FILE__, __LINE__);
    f->setFileUser(&user);
    f->setTbufSink(&sink);
    EXPECT_NE(sink.listener, nullptr);
    f->setName(DescriptorName(fds[0]).c_str());
    f->newReadRequest(TfsReadModeDribble)->startRequest();
    vq.advance(0.5);
    vq.advance(0.5);
    EXPECT_EQ(sink.bytes, "");
    sink.refuse = false;
    sink.listener->tbufSinkReady(&sink);
    EXPECT_EQ(sink.bytes, "abcdef");
    OsCloseFd(fds[1]);
    vq.advance(0.5);
    EXPECT_EQ(user.events, std::vector<std::string>({"eof"}));
    f->setTbufSink(nullptr);
    f->releaseTfsFile();
    OsCloseFd(fds[0]);
}
