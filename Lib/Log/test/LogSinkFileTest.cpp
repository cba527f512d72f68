// The File sink: opening, reopening, spilling, the exit message and the 8-bit conversion.
#include "ZamtaProcessApi/LocalPath.h"
#include "Os/OsFile.h"
#include "LogTestSupport.h"
#include "TestLogCapture.h"

#include "LogApi/Log.h"
#include "LogApi/LogSink.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

namespace {

namespace fs = std::filesystem;

// Stops before the number, so it matches the header of any roll count; counting it in a file gives
// the number of openings written there.
constexpr char kHeader[] = "Log file created, rollCount ";

// The search goes on one character after each hit, so overlapping hits count separately: "aa" is
// found twice in "aaa".
size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The sink gets the clock as a plain pointer. The tests declare the clock before the sink, so that
// the sink is destroyed first.
OwnedLogSink MakeSink(const std::string& path, bool append, FrozenClock* clock, int rollCount = 300)
{
    LogSinkFileSettings settings{path.c_str(), rollCount, append};
    return OwnedLogSink(NewLogSinkFileWithSettings(settings, clock));
}

PixLogFacility* Facility()
{
    return LogManager()->facility(u"FileSinkTest");
}

TEST(LogSinkFile, WritesHeaderAndLinesToAPrivateFile)
{
    TempFolder folder;
    FrozenClock clock(1000.0);
    const std::string path = folder.file("Zamta.log");
    OwnedLogSink sink = MakeSink(path, false, &clock, 300);
    EXPECT_EQ(std::u16string(sink->name()), u"File");
    sink->write(Facility(), 4, u"first line\n");
    sink->write(Facility(), 4, u"second line\n");
    // The sink is still open here, so the lines must have reached the file by the time write
    // returned.
    const std::vector<std::string> lines = SplitLines(ReadWholeFile(path));
    // Three header lines, an empty one and the two messages.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "Log file created, rollCount 300 (min 20, default 300; change with ZAMTALOGROLLCOUNT)");
    EXPECT_EQ(lines[1], "Log file mode: w+b path: " + path);
    // Only the shape of the time is compared, because its text depends on the local zone.
    EXPECT_THAT(lines[2], ::testing::MatchesRegex("time: [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]{2} [0-9:]{8} [0-9]{4}"));
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], "first line");
    EXPECT_EQ(lines[5], "second line");
    // Exactly read and write for the owner: any bit for group or others fails the comparison.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST(LogSinkFile, AppendSwitchKeepsTheOldFile)
{
    TempFolder folder;
    FrozenClock clock(1000.0);
    const std::string path = folder.file("a.log");
    WriteWholeFile(path, "old content\n");
    // The sink is a temporary and is destroyed at the end of the statement, before the file is
    // read and before the next sink opens it.
    MakeSink(path, true, &clock)->write(Facility(), 4, u"appended\n");
    std::string text = ReadWholeFile(path);
    // rfind with position 0 can match at the start only, so this asks whether the file still
    // begins with the old text.
    EXPECT_EQ(text.rfind("old content\n", 0), 0u);
    EXPECT_NE(text.find("Log file mode: a+b path: "), std::string::npos);
    EXPECT_NE(text.find("appended\n"), std::string::npos);

    MakeSink(path, false, &clock)->write(Facility(), 4, u"replaced\n");
    text = ReadWholeFile(path);
    EXPECT_EQ(text.find("old content"), std::string::npos);
    EXPECT_EQ(text.rfind(kHeader, 0), 0u);
    EXPECT_EQ(Count(text, "replaced\n"), 1u);
}

TEST(LogSinkFile, ReopensForAppendingAfterTheRollCount)
{
    TempFolder folder;
    FrozenClock clock(1000.0);
    const std::string path = folder.file("roll.log");
    OwnedLogSink sink = MakeSink(path, false, &clock, 20);
    clock.now = 1020.0;  // not more than 20 seconds
    sink->write(Facility(), 4, u"a\n");
    EXPECT_EQ(Count(ReadWholeFile(path), kHeader), 1u);
    // 20.5 seconds after the opening, which is more than the roll count of 20.
    clock.now = 1020.5;
    sink->write(Facility(), 4, u"b\n");
    // The line went to the old opening; the reopening wrote a new header after it.
    std::string text = ReadWholeFile(path);
    EXPECT_EQ(Count(text, kHeader), 2u);
    EXPECT_LT(text.find("b\n"), text.rfind(kHeader));
    // The sink was made without the append switch, yet it reopens with a+b; opening with w+b again
    // would erase the lines written so far.
    EXPECT_NE(text.find("Log file mode: a+b"), std::string::npos);
    // The interval starts anew at each opening: 1030.0 is 30 seconds after the first but only 9.5
    // after the second, so no third header appears.
    clock.now = 1030.0;
    sink->write(Facility(), 4, u"c\n");
    text = ReadWholeFile(path);
    EXPECT_EQ(Count(text, kHeader), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "c\n");
}

TEST(LogSinkFile, LargeFileIsMovedAsideAtOnce)
{
    TempFolder folder;
    FrozenClock clock(1234.75);
    const std::string path = folder.file("big.log");
    WriteWholeFile(path, "");
    fs::resize_file(path, 3 * (1ull << 29));  // 1.5 GiB, sparse
    OwnedLogSink sink = MakeSink(path, true, &clock);
    sink->write(Facility(), 4, u"fresh\n");
    // The suffix is the clock in whole seconds, with the fraction cut: 1234.75 gives 1234.
    const std::string spill = path + ".spill.1234";
    ASSERT_TRUE(fs::exists(spill));
    EXPECT_GE(fs::file_size(spill), 3 * (1ull << 29));
    const std::string text = ReadWholeFile(path);
    EXPECT_EQ(text.rfind(kHeader, 0), 0u);
    EXPECT_NE(text.find("fresh\n"), std::string::npos);
    // The new file holds little more than the header and the one line, so none of the old content
    // was carried over.
    EXPECT_LT(text.size(), 4096u);
}

TEST(LogSinkFile, SizeIsCheckedOnThe5001stLine)
{
    TempFolder folder;
    FrozenClock clock(2000.0);
    const std::string path = folder.file("grow.log");
    OwnedLogSink sink = MakeSink(path, true, &clock);
    // The file grows behind the sink's back; appended lines land beyond 1 GiB.
    fs::resize_file(path, 3 * (1ull << 29));
    // The growth goes unnoticed for LogFileLinesPerCheck lines, since the size is not looked at on
    // each write. The frozen clock keeps the roll count from reopening the file in the meantime.
    for (int i = 0; i < LogFileLinesPerCheck; ++i)
        sink->write(Facility(), 4, u"line\n");
    EXPECT_FALSE(fs::exists(path + ".spill.2000"));
    sink->write(Facility(), 4, u"line 5001\n");
    ASSERT_TRUE(fs::exists(path + ".spill.2000"));
    EXPECT_EQ(ReadFileTail(path + ".spill.2000", 15), "line\nline 5001\n");
    const std::string text = ReadWholeFile(path);
    EXPECT_EQ(text.rfind(kHeader, 0), 0u);
    EXPECT_EQ(text.find("line"), std::string::npos);
}

TEST(LogSinkFile, FileThatCannotBeOpenedIsRetriedAtTheNextReopening)
{
    TempFolder folder;
    FrozenClock clock(1000.0);
    const std::string path = folder.file("missing/x.log");
    std::vector<std::FILE*> streams;
    // The hook is a lambda without captures and reaches the local vector through this static
    // pointer.
    static std::vector<std::FILE*>* sStreams;
    sStreams = &streams;
    LogFileStreamHook previous = LogSetFileStreamHook([](std::FILE* stream) -> std::FILE* {
        sStreams->push_back(stream);
        return stream;
    });
    OwnedLogSink sink = MakeSink(path, false, &clock, 20);
    sink->write(Facility(), 4, u"lost\n");
    fs::create_directory(folder.path / "missing");
    // 21 seconds after the failed opening, more than the roll count of 20. As in the test of the
    // reopening, the line is handled before the file is opened again, so "lost too" is lost and
    // "kept" is the first to arrive.
    clock.now = 1021.0;
    sink->write(Facility(), 4, u"lost too\n");
    sink->write(Facility(), 4, u"kept\n");
    // Put back before the first ASSERT, which may leave the test early; the hook must not stay
    // installed once streams is gone.
    LogSetFileStreamHook(previous);
    ASSERT_EQ(streams.size(), 2u);
    // The hook is called for a failed opening as well, with a null stream.
    EXPECT_EQ(streams[0], nullptr);
    EXPECT_NE(streams[1], nullptr);
    const std::string text = ReadWholeFile(path);
    EXPECT_EQ(text.find("lost"), std::string::npos);
    EXPECT_NE(text.find("kept\n"), std::string::npos);
}

TEST(LogSinkFile, OverlongPathIsNotOpened)
{
    FrozenClock clock(1000.0);
    // Longer than LocalPathMax by the five characters of "/tmp/", so it cannot fit whatever is
    // kept for the terminator.
    const std::string path = "/tmp/" + std::string(LocalPathMax, 'x');
    ::testing::internal::CaptureStderr();
    OwnedLogSink sink = MakeSink(path, false, &clock);
    sink->write(Facility(), 4, u"nowhere\n");
    const std::string err = ::testing::internal::GetCapturedStderr();
    // One message in all: the opening reports the path, and the write without a file adds nothing.
    EXPECT_EQ(Count(err, "\n"), 1u);
    EXPECT_NE(err.find("too long"), std::string::npos);
}

// Every File sink gets the exit message at process exit.
TEST(LogSinkFile, ExitMessage)
{
    TempFolder folder;
    const std::string path = folder.file("exit.log");
    // The child is forked, so that it writes to this folder.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "fast");
    // release keeps the sink from being destroyed at the end of its statement; it has to exist
    // still when std::exit runs the exit handlers, or it would get no message.
    EXPECT_EXIT(
        {
            FrozenClock clock(1.0);
            MakeSink(path, false, &clock).release()->write(Facility(), 4, u"before exit\n");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // The style is a flag of the whole process, so it is put back for the death tests that follow.
    GTEST_FLAG_SET(death_test_style, style);
    const std::vector<std::string> lines = SplitLines(ReadWholeFile(path));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "before exit");
    EXPECT_THAT(lines.back(), ::testing::MatchesRegex("Log object 0x[0-9a-f]{8,16} gets terminateMessage \\(from atexit\\(\\)\\)"));
}

// A line that is not all 8-bit reaches the file with hexadecimal codes; the sink then logs a
// line of its own at priority 4 on "Log", and the sinks after it still get the original line.
class Chain final : public PixLogSink
{
public:
    explicit Chain(OwnedLogSink file) : file_(std::move(file)) {}
    void write(PixLogFacility* facility, int priority, const WChar* line) override
    {
        // Copied before the File sink runs, because its report is a log line of its own and must
        // not be built over the buffer line points to.
        const std::u16string before = line;
        file_->write(facility, priority, line);
        intact = before == line;
        // What a sink placed after the File sink would receive.
        after = line;
    }
    const WChar* name() override { return u"Chain"; }

    bool intact = false;
    std::u16string after;

private:
    OwnedLogSink file_;
};

TEST(LogSinkFile, BadCharactersFallBackAndAreReported)
{
    TempFolder folder;
    FrozenClock clock(1000.0);
    const std::string path = folder.file("wide.log");
    Chain chain(MakeSink(path, false, &clock));
    static LogFacilityHandle sLog(u"FileSinkWide");
    TestLogCapture capture;
    LogTo(&chain, sLog, 4, u"wide \u4e2d char \u00e9");
    EXPECT_TRUE(chain.intact);
    EXPECT_NE(chain.after.find(u"wide \u4e2d char \u00e9\n"), std::u16string::npos);
    const std::string text = ReadWholeFile(path);
    EXPECT_NE(text.find("wide 0x4e2d char \xe9\n"), std::string::npos);
    // The capture sees the outer message first and then the report, which the File sink logs
    // during its write.
    ASSERT_EQ(capture.lines.size(), 2u);
    EXPECT_EQ(capture.narrowLines(true)[1], "Log 4 Bad characters in previous log message\n");
}

TEST(LogConvertLine, Table)
{
    struct Case
    {
        std::u16string line;
        size_t size;
        std::string expected;
        bool clean;
    };
    // Units up to 0xFF become the byte of the same value, others "0x" and four hexadecimal digits;
    // \U0001F600 is two units in UTF-16 and gives two codes. A code may be cut in the middle: with
    // size 6, "ab" leaves room for "0x4" and the terminator.
    const Case cases[] = {
        {u"plain\n", 64, "plain\n", true},
        {u"caf\u00e9", 64, "caf\xe9", true},
        {u"\u4e2d", 64, "0x4e2d", false},
        {u"a\u0100b", 64, "a0x0100b", false},
        {u"\U0001F600", 64, "0xd83d0xde00", false},
        // Stops with one byte left for the terminator.
        {u"abcdef", 4, "abc", true},
        {u"ab\u4e2d", 6, "ab0x4", false},
        {u"", 4, "", true},
    };
    for (const Case& c : cases) {
        // Filled with '#', so that the terminator must come from the conversion.
        std::string out(c.size, '#');
        EXPECT_EQ(LogConvertLine(c.line.c_str(), out.data(), out.size()), c.clean) << c.expected;
        EXPECT_EQ(std::string(out.c_str()), c.expected);
    }
}

// The length returned is that of the text written, terminator not counted, cut or not.
TEST(LogConvertLineLength, Table)
{
    struct Case
    {
        std::u16string line;
        size_t size;
        std::string expected;
        bool clean;
    };
    const Case cases[] = {
        {u"plain\n", 64, "plain\n", true},
        {u"caf\u00e9\u00ff", 64, "caf\xe9\xff", true},
        {u"\u4e2d\u4e2d", 64, "0x4e2d0x4e2d", false},
        {u"a\u0100b", 64, "a0x0100b", false},
        {u"abcdef", 4, "abc", true},
        {u"abc\u4e2d", 4, "abc", true},
        {u"ab\u4e2d", 6, "ab0x4", false},
        {u"ab\u4e2dc", 10, "ab0x4e2dc", false},
        {u"ab\u4e2dc", 9, "ab0x4e2d", false},
        {u"x", 1, "", true},
        {u"", 4, "", true},
    };
    for (const Case& c : cases) {
        std::string out(c.size, '#');
        // Starts as the opposite of the expected value, so a call that does not set it fails.
        bool clean = !c.clean;
        EXPECT_EQ(LogConvertLineLength(c.line.c_str(), out.data(), out.size(), &clean), c.expected.size()) << c.expected;
        EXPECT_EQ(clean, c.clean) << c.expected;
        EXPECT_EQ(std::string(out.c_str()), c.expected);
    }
}

TEST(LogSinkFileSettings, RollCountTable)
{
    // Unset gives the default of 300. A value that is set is held to at least 20, which is also
    // what text without a number and negative numbers end at; a number too large for an int gives
    // the largest int.
    const struct
    {
        const char* value;
        int expected;
    } cases[] = {{nullptr, 300}, {"5", 20}, {"20", 20}, {"21", 21}, {"1000", 1000}, {"", 20}, {"abc", 20},
                 {"-7", 20}, {"99999999999", 2147483647}};
    for (const auto& c : cases)
        EXPECT_EQ(LogRollCountFromValue(c.value), c.expected) << (c.value ? c.value : "unset");
}

TEST(LogSinkFileSettings, AppendSwitchTable)
{
    // Words are compared whole and without regard to case, so "TrUe" switches on and "yess" does
    // not. A number switches on unless it is 0, even when negative; an empty value is the same as
    // unset.
    const struct
    {
        const char* value;
        bool expected;
    } cases[] = {{nullptr, false}, {"no", false}, {"0", false}, {"", false}, {"off", false},
                 {"YES", true},    {"Ja", true},  {"2", true},  {"on", true}, {"TrUe", true},
                 {"yess", false},  {"-1", true}};
    for (const auto& c : cases)
        EXPECT_EQ(LogAppendFromValue(c.value), c.expected) << (c.value ? c.value : "unset");
}

TEST(LogSinkFileSettings, PathTable)
{
    const struct
    {
        const WChar* root;
        const char* file;
        size_t size;
        const char* expected;
        bool ok;
    } cases[] = {
        {u"/games/zamta", "my.log", 64, "/games/zamta/my.log", true},
        {u".", "my.log", 64, "./my.log", true},
        {u"../..", "Zamta.log", 64, "./Zamta.log", true},
        {u"/r\u00e9", "a", 64, "/r\xc3\xa9/a", true},
        {u"/abc", "d.log", 11, "/abc/d.log", true},
        {u"/abc", "d.log", 10, "", false},
    };
    for (const auto& c : cases) {
        // The call is given c.size as the limit, so no case may use more than these 64.
        char out[64];
        EXPECT_EQ(LogFilePath(c.root, c.file, out, c.size), c.ok) << c.expected;
        EXPECT_STREQ(out, c.expected);
    }
}

TEST(LogSinkFileSettings, FileNameFromTheEnvironment)
{
    // Runs in a child because it changes the environment. The unset result is compared before
    // setenv, and the second call must see the new value, so the name may not be kept from the
    // first.
    EXPECT_EXIT(
        {
            unsetenv("ZAMTALOGFILE");
            const bool unset = std::string(LogFileName()) == "Zamta.log";
            setenv("ZAMTALOGFILE", "my.log", 1);
            std::exit(unset && std::string(LogFileName()) == "my.log" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
