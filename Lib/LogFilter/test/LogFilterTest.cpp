// The log filter on small log files, read directly and through the in-memory file system: counts
// and directions, case-insensitive search, the first-match switch, long lines, the search text's
// cut and form, an empty file, and refusals while a collection runs.
#include "LogFilter/LogFilter.h"

#include "LogApi/LogSink.h"
#include "Os/OsEnvironment.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"

#include "MemFileSystem.h"
#include "Tbuf/PoTbufChain.h"
#include "ZamtaRequestApi/Request.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

const char* const kLogName = "filter-test.log";

PoTbufChain* ChainOf(const std::string& bytes)
{
    PoTbufChain* chain = MakeTbufChain(0, TBUF_HERE);
    for (size_t at = 0; at < bytes.size();) {
        const u32 n = static_cast<u32>(std::min<size_t>(60000, bytes.size() - at));
        std::memcpy(chain->extend(n, TBUF_HERE), bytes.data() + at, n);
        at += n;
    }
    return chain;
}

class Recorder final : public LogFilterResultSink
{
public:
    void onFilteredText(const char* text, u32 length) override
    {
        ++calls;
        this->text.assign(text, length);
        this->length = length;
    }
    int calls = 0;
    u32 length = 99;
    std::string text;
};

class LogFilterTest : public ::testing::TestWithParam<bool>
{
protected:
    static void SetUpTestSuite()
    {
        char pattern[] = "/tmp/zamta-logfilter-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        const std::u16string wide(root.begin(), root.end());
        SetZamtaRootPath(wide.c_str());
        OsSetenv("ZAMTALOGFILE", kLogName);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(root); }
    void SetUp() override
    {
        filter = NewLogFilter();
        filter->setFileSystem(&fs);
        filter->setRunMode(RunModeOperating);
        face = filter->logFilter();
        face->setResultSink(&recorder);
    }
    void TearDown() override { filter->deleteMe(); }
    bool local() const { return GetParam(); }
    void write(const std::string& bytes)
    {
        std::ofstream(root + "/" + kLogName, std::ios::binary) << bytes;
        fs.putFile(u"filter-test.log", bytes);
    }
    // Runs one collection over the bytes; the text the sink got.
    std::string run(const std::string& bytes, int maxLines, const WChar* search = nullptr, bool fromFirst = false)
    {
        write(bytes);
        EXPECT_TRUE(face->setMaxLines(maxLines));
        EXPECT_TRUE(face->setSearchText(search, fromFirst));
        const int before = recorder.calls;
        EXPECT_TRUE(face->startFilter(local()));
        EXPECT_EQ(recorder.calls, before + 1);
        u32 length = 0;
        const char* text = face->filteredText(&length);
        EXPECT_EQ(std::string(text ? text : "", length), recorder.text);
        return recorder.text;
    }
    static std::string lines(int from, int to)
    {
        std::string out;
        for (int i = from; i <= to; ++i)
            out += "line " + std::to_string(i) + "\n";
        return out;
    }

    static std::string root;
    MemFileSystem fs;
    LogFilter* filter = nullptr;
    PixLogFilter* face = nullptr;
    Recorder recorder;
};

std::string LogFilterTest::root;

TEST_P(LogFilterTest, CountsAndDirections)
{
    const std::string ten = lines(1, 10);
    const struct {
        int max;
        const WChar* search;
        std::string expected;
    } cases[] = {
        // The line that passes the maximum is collected too.
        {5, nullptr, lines(1, 6)},
        {0, nullptr, lines(1, 1)},
        // Backwards the empty text after the final line feed is the first line read.
        {-5, nullptr, lines(6, 10) + "\n"},
        {-10000, nullptr, lines(2, 10) + "\n"},
        {10000, nullptr, ten},
        // Case does not matter.
        {10, u"LINE 1", "line 1\nline 10\n"},
        {-1, u"line", lines(9, 10)},
        {3, u"nowhere", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(ten, c.max, c.search), c.expected) << c.max;
}

TEST_P(LogFilterTest, EndsOfTheFile)
{
    // Forwards an unterminated last line is never examined; backwards neither is the first line.
    EXPECT_EQ(run("first\nsecond\nthird", 100), "first\nsecond\n");
    EXPECT_EQ(run("first\nsecond\nthird", -100), "second\nthird\n");
    // An empty file gives an empty text of length 0, and the sink still hears of it.
    EXPECT_EQ(run("", -100), "");
    EXPECT_EQ(recorder.length, 0u);
    EXPECT_EQ(run("", 100), "");
}

TEST_P(LogFilterTest, FromTheFirstMatchEveryLaterLineCounts)
{
    const std::string text = "a 1\nb match\nc 3\nd match\ne 5\n";
    EXPECT_EQ(run(text, 100, u"MATCH", true), "b match\nc 3\nd match\ne 5\n");
    // Backwards: the last match and what lies before it, but for the first line, never examined.
    EXPECT_EQ(run(text, -100, u"match", true), "b match\nc 3\nd match\n");
    // The emptied search text stays empty until it is set again.
    face->setMaxLines(2);
    ASSERT_TRUE(face->startFilter(local()));
    EXPECT_EQ(recorder.text, "a 1\nb match\nc 3\n");
}

TEST_P(LogFilterTest, LongLinesArePiecesOfTheLineBuffersSize)
{
    const std::string big(60000, 'x');
    const std::string text = "before\n" + big + "\nafter\n";
    const std::string piece(LogFilterLineMax, 'x');
    const std::string rest(60000 - LogFilterLineMax, 'x');
    EXPECT_EQ(run(text, 100), "before\n" + piece + "\n" + rest + "\nafter\n");
    // Backwards the line's tail is the first piece.
    EXPECT_EQ(run(text, -100), rest + "\n" + piece + "\nafter\n\n");
    // Across chunk borders: 3 chunks and a bit.
    std::string many;
    for (int i = 0; i < 20000; ++i)
        many += "entry " + std::to_string(i) + "\n";
    ASSERT_GT(many.size(), 3u * LogFilterReadGranularity);
    EXPECT_EQ(run(many, -2), "entry 19998\nentry 19999\n\n");
    EXPECT_EQ(run(many, 10000, u"entry 1999"), "entry 1999\nentry 19990\nentry 19991\nentry 19992\nentry 19993\n"
                                               "entry 19994\nentry 19995\nentry 19996\nentry 19997\nentry 19998\n"
                                               "entry 19999\n");
}

TEST_P(LogFilterTest, SearchTextInTheSinksFormAndCut)
{
    // The file sink writes lines as 8-bit text; other units as their code.
    char written[256];
    LogConvertLine(u"user \u0141\u00f3d\u017a \u4e16 joined\n", written, sizeof written);
    const std::string text = std::string("other\n") + written + "last\n";
    EXPECT_EQ(run(text, 100, u"\u00d3D\u017a \u4e16"), std::string(written));
    EXPECT_EQ(run(text, 100, u"\u00f3d\u017a \u4e17"), "");
    // 128 bytes of the search text count.
    const std::u16string longSearch = std::u16string(128, u'y') + u"MISSING";
    const std::string line = std::string(130, 'y') + "\n";
    EXPECT_EQ(run("zz\n" + line, 100, longSearch.c_str()), line);
}

TEST_P(LogFilterTest, MaximumIsClampedAndItsSignIsUsedUp)
{
    const std::string many = lines(1, 30000);
    // Compared whole without printing them: they are long.
    EXPECT_TRUE(face->setMaxLines(20000));
    write(many);
    ASSERT_TRUE(face->startFilter(local()));
    EXPECT_TRUE(recorder.text == lines(1, 10001));
    // 10,001 entries from the end: the empty text after the last line feed and 10,000 lines.
    EXPECT_TRUE(face->setMaxLines(-20000));
    ASSERT_TRUE(face->startFilter(local()));
    EXPECT_TRUE(recorder.text == lines(20001, 30000) + "\n");
    // The next start without a new maximum reads forwards.
    ASSERT_TRUE(face->startFilter(local()));
    EXPECT_TRUE(recorder.text == lines(1, 10001));
}

INSTANTIATE_TEST_SUITE_P(Modes, LogFilterTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Local" : "FileSystem"; });

// A file system with one file whose reads wait until the test answers them.
class HeldFile final : public PiTfsFile, public PixRequest
{
public:
    void setFileUser(PiTfsFileUser* u) override { user = u; }
    void setName(const WChar* n) override { name = n; }
    const WChar* fileName() override { return name.c_str(); }
    void setAuthDoid(u64) override {}
    void setCacheTimeout(double) override {}
    void useDownloadManager() override {}
    void setAnticipatoryFlag() override {}
    void setTbufSink(PiTbufSink*) override {}
    u32 size() override { return static_cast<u32>(bytes.size()); }
    PixRequest* newReadRequest(TfsReadMode mode, u32 offset, u32 length) override
    {
        reads.push_back({offset, length});
        EXPECT_EQ(mode, TfsReadModeAtomic);
        return this;
    }
    PixRequest* newWriteRequest(TfsWriteMode, PoTbufChain*) override { return nullptr; }
    PixRequest* newCacheInvalidateRequest() override { return nullptr; }
    void releaseTfsFile() override { ++released; }
    void startRequest() override { ++started; }
    void cancelRequest() override { ++cancelled; }

    std::u16string name;
    std::string bytes;
    PiTfsFileUser* user = nullptr;
    std::vector<std::pair<u32, u32>> reads;
    int started = 0, cancelled = 0, released = 0;
};

class HeldFileSystem final : public PiTfsFileSystem
{
public:
    void setEventQueue(PiEventQueue*) override {}
    PiTfsFile* newFile(const char*, int) override { return &file; }
    PixTfsStatRequest* newTfsStatRequest(const char*, int) override { return nullptr; }
    PixTfsDirListRequest* newTfsDirListRequest(const char*, int) override { return nullptr; }
    PixTfsDirOpRequest* newTfsDirOpRequest(const char*, int) override { return nullptr; }
    void cacheInvalidate(const WChar*) override {}
    bool removeFile(const WChar*) override { return false; }
    TfsResult mkdir(const WChar*) override { return TfsResultOk; }
    void setRoot(const WChar*) override {}
    const WChar* getRoot() override { return u""; }
    HeldFile file;
};

TEST(LogFilterHeld, WhileAReadIsPendingTheFilterRefusesChangesAndAReadErrorEndsWithWhatWasFound)
{
    HeldFileSystem fs;
    std::string bytes;
    while (bytes.size() < 70000)
        bytes += "b\n";
    fs.file.bytes = bytes + "last\n";
    OsSetenv("ZAMTALOGFILE", kLogName);
    LogFilter* filter = NewLogFilter();
    filter->setFileSystem(&fs);
    filter->setRunMode(RunModeOperating);
    PixLogFilter* face = filter->logFilter();
    Recorder recorder;
    face->setResultSink(&recorder);
    ASSERT_TRUE(face->setSearchText(u"LAST", false));
    ASSERT_TRUE(face->startFilter(false));
    EXPECT_EQ(fs.file.name, u"filter-test.log");
    ASSERT_EQ(fs.file.reads.size(), 1u);
    const u32 tail = static_cast<u32>(fs.file.bytes.size()) - 65536;
    EXPECT_EQ(fs.file.reads[0], std::make_pair(tail, 65536u));
    EXPECT_FALSE(face->startFilter(false));
    EXPECT_FALSE(face->setMaxLines(3));
    EXPECT_FALSE(face->setSearchText(u"x", false));
    EXPECT_EQ(recorder.calls, 0);
    // The last chunk holds the one match; the read of the chunk before it fails.
    const std::string chunk = fs.file.bytes.substr(tail);
    fs.file.user->onReadComplete(&fs.file, tail, ChainOf(chunk));
    ASSERT_EQ(fs.file.reads.size(), 2u);
    EXPECT_EQ(fs.file.reads[1], std::make_pair(0u, tail));
    fs.file.user->onReadError(&fs.file, 0, TfsResultHardError, u"gone");
    EXPECT_EQ(recorder.calls, 1);
    EXPECT_EQ(recorder.text, "last\n");
    EXPECT_EQ(fs.file.released, 1);
    EXPECT_TRUE(face->setMaxLines(3));

    // Stopping during a read cancels it and lets the file go.
    ASSERT_TRUE(face->startFilter(false));
    filter->setRunMode(RunModeFrozen);
    EXPECT_EQ(fs.file.cancelled, 1);
    EXPECT_EQ(fs.file.released, 2);
    filter->deleteMe();
}

TEST(LogFilterMissing, ALocalFileThatCannotBeOpenedFails)
{
    LogFilter* filter = NewLogFilter();
    filter->setRunMode(RunModeOperating);
    OsSetenv("ZAMTALOGFILE", "no-such-file.log");
    EXPECT_FALSE(filter->logFilter()->startFilter(true));
    u32 length = 7;
    EXPECT_EQ(filter->logFilter()->filteredText(&length), nullptr);
    EXPECT_EQ(length, 0u);
    OsSetenv("ZAMTALOGFILE", kLogName);
    filter->deleteMe();
}

}  // namespace
