#include "TbufTestHelpers.h"

#include "Log/Log.h"
#include "Zamta/PlatformStore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Lines final : PixLogCapture
{
    std::vector<std::u16string> lines;
    void onLogLine(const WChar*, int, const WChar* message) override { lines.push_back(message); }
    std::u16string find(const std::u16string& start) const
    {
        for (const auto& l : lines)
            if (l.rfind(start, 0) == 0)
                return l;
        return u"";
    }
};

std::u16string Wide(const std::string& s)
{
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

}  // namespace
