// The in-memory file system that the document and source tests stand on.
#include "MemFileSystem.h"

#include "Tbuf/PoTbufChain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Takes over the chain: it is deleted here after its bytes are copied, so a caller must not use it
// again.
std::string Bytes(PoTbufChain* chain)
{
    std::string s(TbufChainLength(chain), '\0');
    if (chain && !s.empty())
        chain->copyChainData(0, s.data(), static_cast<u32>(s.size()));
    TbufChainDelete(chain, __FILE__, __LINE__);
    return s;
}

// Records callbacks as text in the order they arrive. The tests compare the whole list, so an
// extra, missing or reordered callback fails them.
struct FileLog final : PiTfsFileUser
{
    void onReadComplete(PiTfsFile* file, u32 offset, PoTbufChain* data) override
    {
        events.push_back("read " + std::to_string(offset) + " " + Bytes(data));
        // Releases the file while its read is still in progress, which is the case the second test
        // is about.
        if (releaseOnRead)
            file->releaseTfsFile();
    }
    void onReadError(PiTfsFile*, u32, TfsResult result, const WChar*) override
    {
        events.push_back("readError " + std::to_string(result));
    }
    void onEndOfFile(PiTfsFile*) override { events.push_back("eof"); }
    void onWriteComplete(PiTfsFile*) override { events.push_back("written"); }
    void onWriteError(PiTfsFile*, u32, TfsResult result, const WChar*) override
    {
        events.push_back("writeError " + std::to_string(result));
    }
    void onCacheInvalidateComplete(PiTfsFile*) override { events.push_back("invalidated"); }
    void onCacheInvalidateError(PiTfsFile*, const WChar*) override { events.push_back("invalidateError"); }
    std::vector<std::string> events;
    bool releaseOnRead = false;
};

TEST(MemFileSystem, ReadsWritesAndMissingFiles)
{
    MemFileSystem fs;
    fs.putFile(u"/d/f.txt", "abcdefg");
    FileLog log;
    PiTfsFile* file = fs.newFile(__FILE__, __LINE__);
    file->setFileUser(&log);
    file->setName(u"/d/f.txt");
    EXPECT_EQ(7u, file->size());
    // With no chunk size set, the whole file arrives in one piece, and an atomic read is not
    // followed by an end-of-file event.
    file->newReadRequest(TfsReadModeAtomic, 0, TfsReadLengthInfinity)->startRequest();
    fs.setChunkSize(3);
    // From offset 1 six of the seven bytes remain, so chunks of 3 arrive at offsets 1 and 4,
    // followed by the end of file.
    file->newReadRequest(TfsReadModeContinuous, 1, TfsReadLengthInfinity)->startRequest();
    file->newWriteRequest(TfsWriteModeAppend, nullptr)->startRequest();
    file->releaseTfsFile();
    const std::vector<std::string> expected = {"read 0 abcdefg", "read 1 bcd", "read 4 efg", "eof", "written"};
    // The log is already full here without any event loop having run, so the callbacks must come
    // from inside startRequest().
    EXPECT_EQ(expected, log.events);

    log.events.clear();
    file = fs.newFile(__FILE__, __LINE__);
    file->setFileUser(&log);
    file->setName(u"/nothing");
    // Naming a missing file raises no event; the error comes with the read. The handle still has
    // to be released for the count of open files to return to 0.
    file->newReadRequest(TfsReadModeAtomic)->startRequest();
    file->releaseTfsFile();
    EXPECT_EQ(std::vector<std::string>{"readError 2"}, log.events);
    EXPECT_EQ(0, fs.openFiles());
}

TEST(MemFileSystem, ReleaseInsideACallbackStopsTheRead)
{
    MemFileSystem fs;
    fs.putFile(u"/f", "abcdef");
    fs.setChunkSize(2);
    FileLog log;
    log.releaseOnRead = true;
    PiTfsFile* file = fs.newFile(__FILE__, __LINE__);
    file->setFileUser(&log);
    file->setName(u"/f");
    // Six bytes in chunks of 2 would make three reads. The callback releases the file in the
    // first, so neither the other two nor the end of file may follow. The test makes no release of
    // its own.
    file->newReadRequest(TfsReadModeContinuous)->startRequest();
    EXPECT_EQ(std::vector<std::string>{"read 0 ab"}, log.events);
    EXPECT_EQ(0, fs.openFiles());
}

struct DirLog final : PixTfsDirUser
{
    void onTfsStatComplete(PixTfsStatRequest*, TfsStatBuf stat) override
    {
        events.push_back("stat " + std::to_string(stat.size) + (stat.isDir ? " dir" : " file"));
    }
    void onTfsStatError(PixTfsStatRequest*, TfsStatErrorCode code, const WChar*) override
    {
        events.push_back("statError " + std::to_string(code));
    }
    void onTfsDirListPartial(PixTfsDirListRequest*, const TfsDirectoryEntry* entries, u32 count) override
    {
        batches.push_back(count);
        for (u32 i = 0; i < count; ++i) {
            // A folder is marked with a slash only if the entry carries a stat, so a listing has
            // to ask for stats for the marks to appear.
            std::u16string n(entries[i].name);
            names.push_back(std::string(n.begin(), n.end()) + (entries[i].hasStat && entries[i].stat.isDir ? "/" : ""));
        }
    }
    void onTfsDirListError(PixTfsDirListRequest*, const WChar* details) override
    {
        std::u16string d(details);
        events.push_back("listError " + std::string(d.begin(), d.end()));
    }
    void onTfsDirOpComplete(PixTfsDirOpRequest*, const WChar*) override {}
    void onTfsDirOpError(PixTfsDirOpRequest*, const WChar*) override {}
    std::vector<std::string> events;
    std::vector<std::string> names;
    std::vector<u32> batches;
};

TEST(MemFileSystem, ListingsStatsAndCacheInvalidation)
{
    MemFileSystem fs;
    // The names run from fa to fy, which makes 25 files. With "made" and the folder "sub", which
    // exists only through the file below it, the listing has 27 entries.
    for (int i = 0; i < 25; ++i)
        fs.putFile(u"/r/f" + std::u16string(1, static_cast<char16_t>(u'a' + i)), "x");
    fs.putFile(u"/r/sub/deep.xml", "12345");
    ASSERT_EQ(TfsResultOk, fs.mkdir(u"/r/made"));

    DirLog log;
    PixTfsDirListRequest* list = fs.newTfsDirListRequest(__FILE__, __LINE__);
    list->setName(u"/r");
    list->setUser(&log);
    list->setStatFiles(true);
    list->request()->startRequest();
    // The 27 entries arrive as 20 and 7, and an empty batch marks the end of the listing.
    EXPECT_EQ((std::vector<u32>{20, 7, 0}), log.batches);
    ASSERT_EQ(27u, log.names.size());
    // Entries are full paths in sorted order: the files take 0 to 24, then come "made" and "sub".
    // The file inside "sub" is not listed.
    EXPECT_EQ("/r/fa", log.names[0]);
    EXPECT_EQ("/r/made/", log.names[25]);
    EXPECT_EQ("/r/sub/", log.names[26]);

    list = fs.newTfsDirListRequest(__FILE__, __LINE__);
    list->setName(u"/nope");
    list->setUser(&log);
    list->request()->startRequest();
    EXPECT_EQ(std::vector<std::string>{"listError directory not found: /nope"}, log.events);

    log.events.clear();
    for (const char16_t* name : {u"/r/sub/deep.xml", u"/r/sub", u"/r/zz"}) {
        PixTfsStatRequest* stat = fs.newTfsStatRequest(__FILE__, __LINE__);
        stat->setName(name);
        stat->setUser(&log);
        stat->request()->startRequest();
    }
    // The size is that of the content, five bytes for "12345"; a folder has size 0.
    EXPECT_EQ((std::vector<std::string>{"stat 5 file", "stat 0 dir", "statError 1"}), log.events);

    // Reads mark names as cached; invalidating a folder drops the marks below it only.
    FileLog fileLog;
    for (const char16_t* name : {u"/r/sub/deep.xml", u"/r/fa"}) {
        PiTfsFile* file = fs.newFile(__FILE__, __LINE__);
        file->setFileUser(&fileLog);
        file->setName(name);
        file->newReadRequest(TfsReadModeAtomic)->startRequest();
        file->releaseTfsFile();
    }
    EXPECT_TRUE(fs.cached(u"/r/sub/deep.xml"));
    fs.cacheInvalidate(u"/r/sub");
    EXPECT_FALSE(fs.cached(u"/r/sub/deep.xml"));
    EXPECT_TRUE(fs.cached(u"/r/fa"));
    // The record holds the name that was passed in, not the files whose marks were dropped.
    EXPECT_EQ(std::vector<std::u16string>{u"/r/sub"}, fs.invalidated());

    // The second removal returns false because the file is already gone.
    EXPECT_TRUE(fs.removeFile(u"/r/fa"));
    EXPECT_FALSE(fs.removeFile(u"/r/fa"));
    PixTfsDirOpRequest* op = fs.newTfsDirOpRequest(__FILE__, __LINE__);
    ASSERT_NE(nullptr, op);
    // The request is only checked for existence, so it is cancelled without being started, and the
    // empty handlers in DirLog do not run.
    op->request()->cancelRequest();
}

} // namespace
