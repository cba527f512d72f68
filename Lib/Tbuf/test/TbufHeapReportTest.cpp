/*
 * Checks the heap report by capturing the log lines of a dump and searching them for the totals
 * and for the records of single buffers. The totals are compared in this process with what the
 * managers themselves answer. The per-line records depend on a setting that is read at start, so
 * that test sets an environment variable and runs its checks in a fresh child process, which
 * reports the outcome as its exit code.
 */
#include "TbufTestHelpers.h"

#include "LogApi/Log.h"
#include "Zamta/PlatformStore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Lines final : PixLogCapture
{
    std::vector<std::u16string> lines;
    void onLogLine(const WChar*, int, const WChar* message) override { lines.push_back(message); }
    std::u16string find(const std::u16string& start) const
    {
        // Matches at the start of a line and answers the first hit, or an empty string when there
        // is none.
        for (const auto& l : lines)
            if (l.rfind(start, 0) == 0)
                return l;
        return u"";
    }
};

std::u16string Wide(const std::string& s)
{
    // Widens byte by byte, which is right for ASCII text such as the report's.
    return std::u16string(s.begin(), s.end());
}

TEST(TbufHeapReport, DumpShowsTheThreadsBuffersAndBlocks)
{
    PoTbufMan* man = DefaultTbufMan();
    PiTbufBlockMan* blocks = DefaultPiTbufBlockMan();
    std::vector<PoTbuf*> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(NewTbuf());
        held.back()->addTail(NewTbufBlock(10, TBUF_HERE));
    }
    Lines log;
    PixLogCapture* previous = LogSetCapture(&log);
    DebuggingNewDump(false);
    // The previous capture goes back before any check runs, because log is a local object that
    // must not receive lines after the test.
    LogSetCapture(previous);
    char expect[160];
    std::snprintf(expect, sizeof expect, "%-30s %8u (max is %u) which is 0%% of the total available\n",
                  "   TOTAL ALLOCATED TBUFS:", man->tbufsInUse(), man->maxTbufsInUse());
    EXPECT_EQ(Wide(expect), log.find(u"   TOTAL ALLOCATED TBUFS:"));
    std::snprintf(expect, sizeof expect, "%-30s %8d (max is %d)\n", "   TOTAL ALLOCATED TBUFBLOCKS:",
                  blocks->blocksInUse(), blocks->maxBlocksInUse());
    EXPECT_EQ(Wide(expect), log.find(u"   TOTAL ALLOCATED TBUFBLOCKS:"));
    EXPECT_GE(man->tbufsInUse(), 3u);
    EXPECT_GE(blocks->blocksInUse(), 3);
    for (PoTbuf* t : held)
        t->deleteMe(TBUF_HERE);
}

// The live count of the "PoTbuf" record made at this file's line, or -1 when the dump has none.
int LiveBuffersMadeAt(const Lines& log, int line)
{
    const std::u16string file = u"TbufHeapReportTest.cpp";
    for (const std::u16string& l : log.lines) {
        if (l.rfind(u"PoTbuf ", 0) != 0 || l.find(file) == std::u16string::npos)
            continue;
        // Name, file, line, count, peak count.
        std::vector<std::string> words;
        std::string word;
        // The added space ends the last word, which would otherwise never be stored.
        for (char16_t c : l + u" ") {
            if (c == u' ' || c == u'\t' || c == u'\n') {
                if (!word.empty())
                    words.push_back(word);
                word.clear();
            } else {
                word += static_cast<char>(c);
            }
        }
        // A line with another number of words is passed over, so a file name or type with a space
        // in it would not be found.
        if (words.size() == 5 && words[2] == std::to_string(line))
            return std::atoi(words[3].c_str());
    }
    return -1;
}

int DumpAndCount(int line)
{
    Lines log;
    PixLogCapture* previous = LogSetCapture(&log);
    DebuggingNewDump(false);
    LogSetCapture(previous);
    return LiveBuffersMadeAt(log, line);
}

// Runs in a copy of the program whose process store keeps statistics.
void ChildBuffersAreCountedAtTheirMakersLine()
{
    // Each failure leaves with its own code, so the parent's message tells which check went wrong;
    // 2 means that the setting did not take effect.
    if (!static_cast<PlatformStore*>(PlatformDefaultStore())->trackDebuggingInfo())
        std::_Exit(2);
    std::vector<PoTbuf*> held;
    // Must name the line of the NewTbuf call in the loop, two lines down. A line added between
    // them makes the search miss the records.
    const int line = __LINE__ + 2;
    for (int i = 0; i < 3; ++i)
        held.push_back(NewTbuf());
    if (DumpAndCount(line) != 3)
        std::_Exit(3);
    held.back()->deleteMe(TBUF_HERE);
    held.pop_back();
    if (DumpAndCount(line) != 2)
        std::_Exit(4);
    for (PoTbuf* t : held)
        t->deleteMe(TBUF_HERE);
    if (DumpAndCount(line) != 0)
        std::_Exit(5);
    std::_Exit(0);
}

TEST(TbufHeapReport, BuffersAreCountedAtTheirMakersLineWhileTheStoreKeepsStatistics)
{
    // The store reads its setting when the kernel loads: the child is a fresh copy of the program.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The value is copied to a string before setenv, which may invalidate the pointer from getenv.
    // Whether the variable existed is remembered by old itself, so an unset one is removed again
    // and not left empty.
    const char* old = std::getenv("ZAMTATRACKDEBUGGINGINFO");
    const std::string saved = old != nullptr ? old : "";
    setenv("ZAMTATRACKDEBUGGINGINFO", "1", 1);
    EXPECT_EXIT(ChildBuffersAreCountedAtTheirMakersLine(), ::testing::ExitedWithCode(0), "");
    if (old != nullptr)
        setenv("ZAMTATRACKDEBUGGINGINFO", saved.c_str(), 1);
    else
        unsetenv("ZAMTATRACKDEBUGGINGINFO");
    GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
