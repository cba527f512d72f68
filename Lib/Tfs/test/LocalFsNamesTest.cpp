// The name rules that both local file systems share.
#include "Tfs/PoStdioTfsFileSystem.h"
#include "Tfs/PoxWin32AsyncLocalTfs.h"

#include "TfsTestSupport.h"

#include <gtest/gtest.h>

using namespace tfstest;

namespace {

class LocalFsNames : public ::testing::TestWithParam<LocalKind>
{
protected:
    // Runs a read of the name to its end.
    FileRecorder read(const std::u16string& name, std::u16string* resolved = nullptr)
    {
        FileRecorder user;
        PiTfsFile* f = fs->newFile(__FILE__, __LINE__);
        f->setFileUser(&user);
        f->setName(name.c_str());
        if (resolved)
            *resolved = f->fileName();
        f->newReadRequest(TfsReadModeAtomic)->startRequest();
        EXPECT_TRUE(Pump(vq, [&] { return !user.events.empty(); }));
        f->releaseTfsFile();
        return user;
    }

    ScratchDir dir;
    VirtualQueue vq;
    EitherLocalFs local{GetParam(), vq, dir.wide()};
    PiTfsFileSystem* fs = local.fs;
};

} // namespace

TEST_P(LocalFsNames, FindsExistingNamesWithoutRegardToCase)
{
    dir.put("resources/foo.xml", "<x/>");
    dir.put("a/b.txt", "ab");
    struct Case
    {
        std::u16string name;
        std::string path;
        std::string bytes;
    };
    for (const Case& c : {Case{u"/Resources/Foo.XML", "/resources/foo.xml", "<x/>"},
                          Case{u"a\\b.txt", "/a/b.txt", "ab"}, Case{u"\\A\\B.TXT", "/a/b.txt", "ab"}}) {
        std::u16string resolved;
        const FileRecorder user = read(c.name, &resolved);
        EXPECT_EQ(user.bytes, c.bytes) << Narrow(c.name);
        EXPECT_EQ(Narrow(resolved), dir.path().string() + c.path);
    }
}

TEST_P(LocalFsNames, RefusesBadNamesWithBadFilename)
{
    dir.put("x", "secret");
    const std::u16string names[] = {u"../x", u"/a/../../x", u"C:/x", u"\\filedescriptor=3",
                                    u"/" + std::u16string(5000, u'n')};
    for (const std::u16string& name : names) {
        const FileRecorder user = read(name);
        EXPECT_EQ(user.events, std::vector<std::string>({"readerror 0 2"})) << Narrow(name);
        EXPECT_EQ(user.text, u"Bad filename");
    }
    // Nothing outside the root is touched by a write either.
    FileRecorder user;
    PiTfsFile* f = fs->newFile(__FILE__, __LINE__);
    f->setFileUser(&user);
    f->setName(u"../escaped.txt");
    f->newWriteRequest(TfsWriteModeTruncateAndReplace, Chain("x"))->startRequest();
    EXPECT_TRUE(Pump(vq, [&] { return !user.events.empty(); }));
    EXPECT_EQ(user.events, std::vector<std::string>({"writeerror 2"}));
    EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "escaped.txt"));
    f->releaseTfsFile();
}

TEST_P(LocalFsNames, WriteThenReadBackAndReplaceAtomically)
{
    FileRecorder user;
    PiTfsFile* f = fs->newFile(__FILE__, __LINE__);
    f->setFileUser(&user);
    f->setName(u"Sub/Data.bin");
    const std::string big(300000, 'q');
    f->newWriteRequest(TfsWriteModeTruncateAndReplace, Chain(big))->startRequest();
    ASSERT_TRUE(Pump(vq, [&] { return user.events.size() == 1; }));
    f->newWriteRequest(TfsWriteModeAppend, Chain("tail"))->startRequest();
    ASSERT_TRUE(Pump(vq, [&] { return user.events.size() == 2; }));
    f->newReadRequest(TfsReadModeAtomic)->startRequest();
    ASSERT_TRUE(Pump(vq, [&] { return user.events.size() == 3; }));
    EXPECT_EQ(user.events, std::vector<std::string>({"write", "write", "read 0 300004"}));
    EXPECT_EQ(user.bytes, big + "tail");
    f->releaseTfsFile();
}

INSTANTIATE_TEST_SUITE_P(Both, LocalFsNames, ::testing::Values(LocalKind::Stdio, LocalKind::Async), LocalKindName);
