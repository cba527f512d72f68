/*
 * Exercises the platform module against the running system: thread identity, page rounding and
 * protection, the sleep setting, the memory query and the stack dump. Protection tests share a
 * fixture that owns three pages and ask the system for the resulting access, so they see what
 * really took effect. The stack dump is observed by a log capture that collects lines while it is
 * in scope.
 */
#include "LogApi/Log.h"
#include "Os/OsMemory.h"
#include "Os/OsProcMaps.h"
#include "Platform/Platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(PlatformMainThread, MarkedThreadOnly)
{
    // Starts as true so that the false expected below can only come from the thread. Joining
    // before the read makes the captured reference free of races.
    bool onNewThread = true;
    std::thread([&] { onNewThread = PlatformIsInMainThread(); }).join();
    EXPECT_FALSE(onNewThread);
    PlatformInitialize();
    EXPECT_TRUE(PlatformIsInMainThread());
    std::thread([&] { onNewThread = PlatformIsInMainThread(); }).join();
    EXPECT_FALSE(onNewThread);
}

TEST(PlatformThread, IdsDifferPerThread)
{
    u32 other = 0;
    std::thread([&] { other = PlatformCurrentThreadId(); }).join();
    EXPECT_NE(0u, PlatformCurrentThreadId());
    EXPECT_NE(other, PlatformCurrentThreadId());
    EXPECT_EQ(PlatformCurrentThreadId(), PlatformCurrentThreadId());
}

TEST(PlatformPages, RoundingTable)
{
    struct Case
    {
        uintptr_t address;
        size_t size;
        size_t page;
        uintptr_t begin;
        size_t length;
    };
    // The start is rounded down and the end up. For 0x1001 with size 0x1000 the end 0x2001 becomes
    // 0x3000, and from 0x1000 that makes 0x2000 bytes. An empty range at 0x1000 is already aligned
    // at both ends and stays empty.
    const Case cases[] = {
        {0x1FFF, 1, 0x1000, 0x1000, 0x1000},  // last byte of a page: that page only
        {0x1FFF, 2, 0x1000, 0x1000, 0x2000},  // across a boundary: both pages
        {0x1000, 0x1000, 0x1000, 0x1000, 0x1000},
        {0x1001, 0x1000, 0x1000, 0x1000, 0x2000},
        {0x1234, 0, 0x1000, 0x1000, 0x1000},  // empty range inside a page: rounded up to it
        {0x1000, 0, 0x1000, 0x1000, 0},
        {0x1235, 3, 0, 0x1235, 3},  // page size 0 counts as 1
    };
    for (const Case& c : cases) {
        const PlatformPageRange r = PlatformPagesOfRange(reinterpret_cast<void*>(c.address), c.size, c.page);
        EXPECT_EQ(c.begin, r.begin) << std::hex << c.address << " " << c.size;
        EXPECT_EQ(c.length, r.length) << std::hex << c.address << " " << c.size;
    }
}

// Three read-write pages for protection tests.
class MarkedPages : public testing::Test
{
protected:
    void SetUp() override
    {
        page = OsPageSize();
        block = static_cast<char*>(OsReserve(nullptr, 3 * page));
        ASSERT_NE(nullptr, block);
        // The pages start out read-write, so a test that later finds one without write access
        // knows that PlatformMarkMemoryRange changed it.
        ASSERT_TRUE(OsProtect(block, 3 * page, OsProtection::ReadWrite));
    }
    void TearDown() override { OsRelease(block, 3 * page); }
    bool writable(int index) { return OsQueryPageAccess(block + index * page).write; }

    size_t page = 0;
    char* block = nullptr;
};

TEST_F(MarkedPages, OneByteAtPageEndProtectsThatPageOnly)
{
    // The range is the last byte of page 0. Protecting one page too many would show in page 1.
    PlatformMarkMemoryRange(block + page - 1, 1, PlatformMemoryNoAccess);
    const OsPageAccess first = OsQueryPageAccess(block);
    EXPECT_TRUE(first.mapped);
    EXPECT_FALSE(first.read);
    EXPECT_TRUE(writable(1));
    EXPECT_TRUE(writable(2));
}

TEST_F(MarkedPages, TwoBytesAcrossBoundaryProtectBothPages)
{
    PlatformMarkMemoryRange(block + page - 1, 2, PlatformMemoryNoAccess);
    EXPECT_FALSE(OsQueryPageAccess(block).read);
    EXPECT_FALSE(OsQueryPageAccess(block + page).read);
    EXPECT_TRUE(writable(2));
}

TEST_F(MarkedPages, ExecutableIsNeverWritable)
{
    PlatformMarkMemoryRange(block + page, 10, PlatformMemoryExecutable);
    const OsPageAccess code = OsQueryPageAccess(block + page);
    EXPECT_TRUE(code.read);
    EXPECT_TRUE(code.execute);
    EXPECT_FALSE(code.write);
    // Going back to read-write must also take away execution, so that the page is not writable and
    // executable at once.
    PlatformMarkMemoryRange(block + page, 10, PlatformMemoryReadWrite);
    const OsPageAccess data = OsQueryPageAccess(block + page);
    EXPECT_TRUE(data.write);
    EXPECT_FALSE(data.execute);
    block[page] = 1;  // writable again
}

TEST(PlatformReliableSleep, ReadsZamtaSleep)
{
    struct Case
    {
        const char* value;
        bool expected;
    };
    // The value counts as a number that must not be zero: "2.5" is on, while "0.0" and the
    // non-numeric "x" are off. The variable changes within one process, so the answer has to
    // follow it on each call.
    const Case cases[] = {{nullptr, false}, {"0", false}, {"1", true}, {"2.5", true}, {"0.0", false}, {"x", false}};
    for (const Case& c : cases) {
        if (c.value)
            setenv("ZAMTASLEEP", c.value, 1);
        else
            unsetenv("ZAMTASLEEP");
        EXPECT_EQ(c.expected, PlatformSupportsReliableSleep()) << (c.value ? c.value : "(unset)");
    }
    unsetenv("ZAMTASLEEP");
}

TEST(PlatformAvailableVirtualMemory, AnswersErrorAndLeavesOutputUnset)
{
    u64 bytes = 12345;
    EXPECT_EQ(Error, PlatformAvailableVirtualMemory(&bytes));
    // The starting value 12345 would reveal a write to the output on the error path.
    EXPECT_EQ(12345u, bytes);
}

// Installs itself as the log capture for its lifetime and puts the previous one back when
// destroyed. Captures can therefore be nested, provided they end in reverse order, as locals do.
struct Lines : PixLogCapture
{
    Lines() { previous = LogSetCapture(this); }
    ~Lines() { LogSetCapture(previous); }
    void onLogLine(const WChar* facility, int priority, const WChar* message) override
    {
        if (std::u16string(facility) != u"Platform" || priority != 4)
            return;
        std::string s;
        for (; *message; ++message)
            s += static_cast<char>(*message);
        lines.push_back(s);
    }
    PixLogCapture* previous;
    std::vector<std::string> lines;
};

TEST(PlatformDumpStack, HeadingThenNumberedFrames)
{
    Lines log;
    DumpStack(0);
    ASSERT_GE(log.lines.size(), 2u);
    EXPECT_EQ("Stack Backtrace:\n", log.lines[0]);
    EXPECT_EQ(0u, log.lines[1].find("  #0 0x"));
    // At most 21 lines: the heading and up to 20 frames.
    EXPECT_LE(log.lines.size(), 21u);
    const size_t all = log.lines.size();

    // Takes over from log, so the second dump does not add to the first one's lines.
    Lines skipped;
    DumpStack(2);
    ASSERT_GE(skipped.lines.size(), 1u);
    EXPECT_EQ("Stack Backtrace:\n", skipped.lines[0]);
    // Both dumps start from this same function, so skipping two frames must shorten the output by
    // two lines. The numbering still begins at #0.
    EXPECT_EQ(all - 2, skipped.lines.size());
    if (skipped.lines.size() > 1) {
        EXPECT_EQ(0u, skipped.lines[1].find("  #0 "));
    }
}

}  // namespace
