/*
 * Drives the stdio file system against a scratch folder on the real disk and compares what its
 * callbacks report with what the standard library then finds there. The fixture roots the file
 * system in that folder and gives it the queue of a virtual clock, so timed polling runs when a
 * test advances the clock. Small helpers open files and start listings and folder operations;
 * recorders turn the callbacks into event strings, bytes and text. Requests deliver their first
 * results inside startRequest, so the tests assert right after it, and a continuous read goes on
 * from the queue.
 */
#include "Tfs/PoStdioTfsFileSystem.h"

#include "TfsTestSupport.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace tfstest;

namespace {

// One file system per test. The destructor body deletes it while the queue and the scratch folder
// still exist, because members are destroyed after the body has run.
class StdioTfsTest : public ::testing::Test
{
protected:
    StdioTfsTest()
    {
        stdio = NewStdioTfsFileSystem();
        fs = stdio->tfsFileSystem();
        fs->setEventQueue(vq.queue());
        const std::u16string root = dir.wide();
        fs->setRoot(root.c_str());
    }
    ~StdioTfsTest() override { stdio->deleteMe(); }

    // The caller ends the returned file with releaseTfsFile, and the recorder must live until
    // then. A name that does not exist is no error here: the failure arrives with the first read.
    PiTfsFile* open(const char16_t* name, FileRecorder* user)
    {
        PiTfsFile* f = fs->newFile(__FILE__, __LINE__);
        f->setFileUser(user);
        f->setName(name);
        return f;
    }
    // The results are in the recorder when this returns, so the tests need not advance the clock
    // for a listing.
    void list(const char16_t* name, DirRecorder* user, bool statFiles)
    {
        PixTfsDirListRequest* r = fs->newTfsDirListRequest(__FILE__, __LINE__);
        r->setName(name);
        r->setUser(user);
        r->setStatFiles(statFiles);
        r->request()->startRequest();
    }
    // A null newName leaves the new name unset, as for the operations other than rename.
    void op(TfsDirOpType type, const char16_t* name, DirRecorder* user, const char16_t* newName = nullptr)
    {
        PixTfsDirOpRequest* r = fs->newTfsDirOpRequest(__FILE__, __LINE__);
        r->setName(name);
        if (newName)
            r->setNewName(newName);
        // Set for whatever type is asked for, so that the utime case needs no helper of its own.
        r->setTimes(1000000000, 1000000001);
        r->setUser(user);
        r->setOpType(type);
        r->request()->startRequest();
    }

    ScratchDir dir;
    VirtualQueue vq;
    PoStdioTfsFileSystem* stdio;
    PiTfsFileSystem* fs;
};

} // namespace

TEST_F(StdioTfsTest, ReadsAndWritesCallBackInsideStartRequest)
{
    dir.put("a/b.txt", "hello world");
    FileRecorder user;
    // The name differs in case from a/b.txt on disk and must still find it. The size is known
    // before a read has been made.
    PiTfsFile* f = open(u"/A/B.TXT", &user);
    EXPECT_EQ(f->size(), 11u);
    // Offset 6 of 11 bytes leaves 5, so the event holds the offset and the delivered count, not
    // the unlimited length asked for.
    f->newReadRequest(TfsReadModeAtomic, 6, TfsReadLengthInfinity)->startRequest();
    EXPECT_EQ(user.events, std::vector<std::string>({"read 6 5"}));
    EXPECT_EQ(user.bytes, "world");
    // The same file object takes further requests after a read. Both appends land at the end, one
    // after the other, giving 11 + 2 = 13 bytes.
    f->newWriteRequest(TfsWriteModeAppend, Chain("!"))->startRequest();
    f->newWriteRequest(TfsWriteModeAppend, Chain("?"))->startRequest();
    EXPECT_EQ(user.events.back(), "write");
    EXPECT_EQ(dir.get("a/b.txt"), "hello world!?");
    f->releaseTfsFile();
}

TEST_F(StdioTfsTest, AtomicReadHonoursOffsetAndLength)
{
    std::string pattern;
    // The bytes repeat after 256, so data taken from a wrong offset differs unless the shift is a
    // multiple of 256.
    for (int i = 0; i < 70000; ++i)
        pattern += static_cast<char>(i & 255);
    dir.put("p.bin", pattern);
    // offset and length are what is asked for; from and count name the slice of the pattern that
    // must come back.
    struct Case
    {
        u32 offset, length;
        size_t from, count;
    };
    // From offset 30000 the rest is 70000 - 30000 = 40000 bytes. Offset 80000 lies past the end
    // and must still give one event, without bytes; its from is 0 because substr throws when the
    // start is beyond the string.
    for (const Case& c : {Case{0, TfsReadLengthInfinity, 0, 70000}, Case{30000, TfsReadLengthInfinity, 30000, 40000},
                          Case{25000, 30000, 25000, 30000}, Case{80000, TfsReadLengthInfinity, 0, 0}}) {
        FileRecorder user;
        PiTfsFile* f = open(u"p.bin", &user);
        f->newReadRequest(TfsReadModeAtomic, c.offset, c.length)->startRequest();
        ASSERT_EQ(user.events.size(), 1u);
        EXPECT_EQ(user.bytes, pattern.substr(c.from, c.count)) << c.offset;
        f->releaseTfsFile();
    }
}

TEST_F(StdioTfsTest, ReplaceCreatesFoldersKeepsTheModeAndLeavesNoTemporary)
{
    FileRecorder user;
    PiTfsFile* f = open(u"new/deep/file.txt", &user);
    f->newWriteRequest(TfsWriteModeTruncateAndReplace, Chain("one"))->startRequest();
    ASSERT_EQ(user.events, std::vector<std::string>({"write"}));
    EXPECT_EQ(dir.get("new/deep/file.txt"), "one");
    using std::filesystem::perms;
    // A new file starts with mode 0600 and the folders made on the way to it with 0700.
    EXPECT_EQ(std::filesystem::status(dir.at("new/deep/file.txt")).permissions(), perms::owner_read | perms::owner_write);
    // The mask drops bits outside 0777, such as a set-group-ID bit that a new folder can inherit
    // from its parent.
    EXPECT_EQ(std::filesystem::status(dir.at("new/deep")).permissions() & perms::all, perms::owner_all);
    // Mode 0640 differs from the 0600 of a new file, so the second replace shows that the mode
    // comes from the existing target.
    std::filesystem::permissions(dir.at("new/deep/file.txt"), perms::owner_read | perms::owner_write | perms::group_read);
    f->newWriteRequest(TfsWriteModeTruncateAndReplace, Chain("two"))->startRequest();
    EXPECT_EQ(dir.get("new/deep/file.txt"), "two");
    EXPECT_EQ(std::filesystem::status(dir.at("new/deep/file.txt")).permissions(),
              perms::owner_read | perms::owner_write | perms::group_read);
    // A temporary left beside the target would raise the count to 2.
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.at("new/deep")))
        entries += e.is_regular_file();
    EXPECT_EQ(entries, 1);
    f->releaseTfsFile();
}

TEST_F(StdioTfsTest, AnOwnerOnlyFileEndsWithModeSixHundredWhateverItHad)
{
    using std::filesystem::perms;
    const perms ownerOnly = perms::owner_read | perms::owner_write;
    const perms wide = ownerOnly | perms::group_read | perms::others_read;
    // Replace and append are both tried, since an append keeps the existing file, whose mode then
    // has to be narrowed.
    for (const TfsWriteMode mode : {TfsWriteModeTruncateAndReplace, TfsWriteModeAppend}) {
        SCOPED_TRACE(mode);
        dir.put("wide.xml", "old");
        // Each round starts from 0644 again, because the round before left the file at 0600.
        std::filesystem::permissions(dir.at("wide.xml"), wide);
        FileRecorder user;
        PiTfsFile* f = open(u"/wide.xml", &user);
        // Asked for before the write, and reported as accepted; the mode is then checked after the
        // write.
        EXPECT_TRUE(f->setOwnerOnly());
        f->newWriteRequest(mode, Chain("new"))->startRequest();
        ASSERT_EQ(user.events, std::vector<std::string>({"write"}));
        EXPECT_EQ(dir.get("wide.xml"), mode == TfsWriteModeAppend ? "oldnew" : "new");
        EXPECT_EQ(std::filesystem::status(dir.at("wide.xml")).permissions(), ownerOnly);
        f->releaseTfsFile();
    }
}

TEST_F(StdioTfsTest, FailedOpenReportsTheSystemText)
{
    FileRecorder user;
    PiTfsFile* f = open(u"missing.txt", &user);
    f->newReadRequest(TfsReadModeAtomic)->startRequest();
    // The open fails when the read starts, so it is reported as a read error, with the system's
    // own wording for ENOENT as its text.
    EXPECT_EQ(user.events, std::vector<std::string>({"readerror 0 2"}));
    EXPECT_EQ(user.text, u"No such file or directory");
    f->releaseTfsFile();
}

TEST_F(StdioTfsTest, ContinuousReadDeliversGrowthAboutOneSecondLater)
{
    dir.put("log.txt", "abc");
    FileRecorder user;
    PiTfsFile* f = open(u"log.txt", &user);
    f->newReadRequest(TfsReadModeContinuous)->startRequest();
    // The first pass runs inside startRequest: the three bytes present, then the end of the file,
    // after which the read stays active.
    EXPECT_EQ(user.events, std::vector<std::string>({"read 0 3", "eof"}));
    dir.append("log.txt", "defg");
    // At 0.9 s the growth has not been looked for; at 1.1 s the four new bytes come from offset 3,
    // followed by a second end of file.
    vq.advance(0.9);
    EXPECT_EQ(user.events.size(), 2u);
    vq.advance(0.2);
    EXPECT_EQ(user.events, std::vector<std::string>({"read 0 3", "eof", "read 3 4", "eof"}));
    EXPECT_EQ(user.bytes, "abcdefg");
    f->releaseTfsFile();
    // Two more seconds would be time enough for another poll, so the unchanged count shows that
    // the release ended the read.
    vq.advance(2.0);
    EXPECT_EQ(user.events.size(), 4u);
}

TEST_F(StdioTfsTest, FileReleasedInsideOnReadCompleteGetsNoFurtherCallback)
{
    dir.put("log.txt", "abc");
    FileRecorder user;
    PiTfsFile* f = open(u"log.txt", &user);
    // The release happens while the file is still inside its own callback. The object must outlive
    // that callback, so its name can still be read, and the end-of-file event that would follow is
    // dropped.
    user.onRead = [&] {
        f->releaseTfsFile();
        EXPECT_EQ(f->fileName()[0], u'/');
    };
    f->newReadRequest(TfsReadModeContinuous)->startRequest();
    vq.advance(3.0);
    EXPECT_EQ(user.events, std::vector<std::string>({"read 0 3"}));
}

TEST_F(StdioTfsTest, ListingComesInBatchesOfTwentyWithDotEntries)
{
    for (int i = 0; i < 25; ++i)
        dir.put("many/f" + std::to_string(i), "x");
    std::filesystem::create_directory(dir.at("many/sub"));
    DirRecorder user;
    list(u"Many", &user, true);
    // 25 files, one folder and the two dot entries make 28: a batch of 20, one of 8, and an empty
    // batch that marks the end.
    EXPECT_EQ(user.batches, std::vector<u32>({20, 8, 0}));
    const auto names = user.names();
    // Entry names start with the folder name as it was asked for, "Many", not as it is spelled on
    // disk.
    EXPECT_NE(std::find(names.begin(), names.end(), u"Many/."), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), u"Many/.."), names.end());
    for (const auto& e : user.entries) {
        if (std::u16string(e.name) == u"Many/sub") {
            EXPECT_TRUE(e.hasStat && e.stat.isDir);
        }
        if (std::u16string(e.name) == u"Many/f3") {
            EXPECT_TRUE(e.hasStat && e.stat.isRegFile && e.stat.size == 1);
        }
    }
}

TEST_F(StdioTfsTest, ListingOfAMissingFolderIsAnError)
{
    DirRecorder user;
    list(u"nothere", &user, false);
    EXPECT_EQ(user.events, std::vector<std::string>({"listerror"}));
}

TEST_F(StdioTfsTest, SymlinkedFolderIsNotReportedAsAFolder)
{
    ScratchDir outside;
    std::filesystem::create_directory(dir.at("top"));
    std::filesystem::create_directory_symlink(outside.path(), dir.at("top/link"));
    DirRecorder user;
    list(u"top", &user, true);
    // Without this flag the test would pass when the link is left out of the listing.
    bool seen = false;
    for (const auto& e : user.entries)
        if (std::u16string(e.name) == u"top/link") {
            seen = true;
            // The entry describes the link and not its target, so a walk that descends into
            // folders does not follow it out of the root.
            EXPECT_FALSE(e.stat.isDir);
        }
    EXPECT_TRUE(seen);
}

TEST_F(StdioTfsTest, StatReportsSizeKindAndTime)
{
    dir.put("s.txt", "12345");
    std::filesystem::last_write_time(dir.at("s.txt"), std::filesystem::file_time_type::clock::now());
    DirRecorder user;
    PixTfsStatRequest* r = fs->newTfsStatRequest(__FILE__, __LINE__);
    r->setName(u"S.txt");
    r->setUser(&user);
    r->request()->startRequest();
    ASSERT_EQ(user.events, std::vector<std::string>({"stat"}));
    EXPECT_EQ(user.stat.size, 5u);
    EXPECT_TRUE(user.stat.isRegFile);
    EXPECT_FALSE(user.stat.isDir);
    EXPECT_TRUE(user.stat.writable);
    EXPECT_GT(user.stat.modificationTime, 1600000000u);
    DirRecorder missing;
    r = fs->newTfsStatRequest(__FILE__, __LINE__);
    r->setName(u"none");
    r->setUser(&missing);
    r->request()->startRequest();
    // Code 1 is TfsStatErrorCodeCantFindFile.
    EXPECT_EQ(missing.events, std::vector<std::string>({"staterror 1"}));
}

TEST_F(StdioTfsTest, FolderOperations)
{
    DirRecorder u;
    op(TfsDirOpTypeMkdir, u"d", &u);
    EXPECT_TRUE(std::filesystem::is_directory(dir.at("d")));
    dir.put("d/f", "x");
    op(TfsDirOpTypeRename, u"d/f", &u, u"d/g");
    // The completed operation reports the resulting name, with a leading slash even though the
    // request had none.
    EXPECT_EQ(u.text, u"/d/g");
    EXPECT_EQ(dir.get("d/g"), "x");
    op(TfsDirOpTypeUtime, u"d/g", &u);
    EXPECT_EQ(std::filesystem::last_write_time(dir.at("d/g")).time_since_epoch().count() != 0, true);
    op(TfsDirOpTypeTmpfile, u"d/tmpXXXXXX", &u);
    EXPECT_EQ(u.events.back(), "op");
    // The trailing X characters are replaced to make a unique name, and the file is created under
    // it. The reported name begins with a slash, so it can be joined directly to the folder's
    // path.
    EXPECT_EQ(u.text.substr(0, 6), u"/d/tmp");
    EXPECT_NE(u.text, u"/d/tmpXXXXXX");
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.path().string() + Narrow(u.text)));
    // Removed here because the folder must be empty for the rmdir below to succeed.
    std::filesystem::remove(dir.path().string() + Narrow(u.text));
    op(TfsDirOpTypeUnlink, u"d/g", &u);
    EXPECT_FALSE(dir.exists("d/g"));
    op(TfsDirOpTypeRmdir, u"d", &u);
    EXPECT_FALSE(dir.exists("d"));
    // Six successes: mkdir, rename, utime, tmpfile, unlink and rmdir. The repeated rmdir that
    // follows is the first failure.
    EXPECT_EQ(std::count(u.events.begin(), u.events.end(), "op"), 6);
    op(TfsDirOpTypeRmdir, u"d", &u);
    EXPECT_EQ(u.events.back(), "operror");
    EXPECT_EQ(u.text, u"unable to perform file operation");
    op(TfsDirOpTypeNull, u"d", &u);
    EXPECT_EQ(u.text, u"bad TfsDirOpType");
}

TEST_F(StdioTfsTest, ImmediateOperations)
{
    dir.put("x.txt", "x");
    EXPECT_TRUE(fs->removeFile(u"X.txt"));
    // The file is already gone, so a second removal fails; the next name is refused for leaving
    // the root.
    EXPECT_FALSE(fs->removeFile(u"x.txt"));
    EXPECT_FALSE(fs->removeFile(u"../x.txt"));
    EXPECT_EQ(fs->mkdir(u"m"), TfsResultOk);
    EXPECT_EQ(fs->mkdir(u"m"), TfsResultHardError);
    FileRecorder user;
    PiTfsFile* f = open(u"x.txt", &user);
    // No request is made: the error reaches the file's user during the call, and the caller must
    // expect null.
    EXPECT_EQ(f->newCacheInvalidateRequest(), nullptr);
    EXPECT_EQ(user.events, std::vector<std::string>({"invalidateerror"}));
    EXPECT_EQ(user.text, u"not used by stdiotfs");
    f->releaseTfsFile();
}

TEST_F(StdioTfsTest, RootIsCreatedAndAnOverLongRootKeepsTheOldOne)
{
    const std::u16string sub = dir.wide() + u"/r1/r2";
    fs->setRoot(sub.c_str());
    EXPECT_TRUE(std::filesystem::is_directory(dir.at("r1/r2")));
    // 5001 characters with the slash, too long to be kept as a root; getRoot must still give the
    // earlier one.
    const std::u16string tooLong = u"/" + std::u16string(5000, u'x');
    fs->setRoot(tooLong.c_str());
    EXPECT_EQ(std::u16string(fs->getRoot()), sub);
}
