#include "Zamta/MemoryBlockPool.h"
#include "ZamtaText/Name.h"
#include "Zamta/PlatformStore.h"

#include "LogApi/Log.h"
#include "NarrowText.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <set>
#include <vector>

namespace {

// A block kept after its pool went, reachable to the end of the process.
void* gKeptBlock = nullptr;

struct ChunkCase
{
    size_t asked;
    size_t blockSize;
    size_t perChunk;
};

// Blocks carry the free-list link in their first word, so the smallest block is one pointer
// (8 bytes here, where a 4-byte link made it 4): a pool asked for 2-byte blocks uses 8-byte ones.
const ChunkCase kChunkCases[] = {
    {2, 8, 510},
    {8, 8, 510},
    {13, 16, 255},
    {64, 64, 63},
    {1000, 1000, 4},
    {4000, 4000, 4},
};

template <class Pool>
void CheckChunks(Pool& pool, const ChunkCase& c)
{
    pool.setBlockSize(c.asked);
    EXPECT_EQ(c.blockSize, pool.blockSize());
    EXPECT_EQ(c.perChunk, MemoryBlockPoolBlocksPerChunk(c.blockSize));
    std::vector<void*> blocks;
    blocks.push_back(pool.newBlock());
    EXPECT_EQ(1u, pool.inUse());
    EXPECT_EQ(c.perChunk - 1, pool.free());
    while (blocks.size() < c.perChunk)
        blocks.push_back(pool.newBlock());
    EXPECT_EQ(0u, pool.free());
    blocks.push_back(pool.newBlock());  // a second chunk
    EXPECT_EQ(c.perChunk - 1, pool.free());
    EXPECT_EQ(c.perChunk + 1, pool.inUse());

    // Every block is usable over its whole size and distinct from the others.
    std::set<void*> distinct(blocks.begin(), blocks.end());
    EXPECT_EQ(blocks.size(), distinct.size());
    for (size_t i = 0; i < blocks.size(); ++i)
        std::memset(blocks[i], static_cast<int>(i), pool.blockSize());
    for (size_t i = 0; i < blocks.size(); ++i)
        EXPECT_EQ(static_cast<unsigned char>(i), static_cast<unsigned char*>(blocks[i])[pool.blockSize() - 1]);

    for (void* b : blocks)
        pool.deleteBlock(b);
    EXPECT_EQ(0u, pool.inUse());
    EXPECT_EQ(2 * c.perChunk, pool.free());
    // The most recently returned block comes back first.
    EXPECT_EQ(blocks.back(), pool.newBlock());
    pool.deleteBlock(blocks.back());
}

TEST(MemoryBlockPool, ChunkCounts)
{
    for (const ChunkCase& c : kChunkCases) {
        SCOPED_TRACE(c.asked);
        MemoryBlockPoolHelper first(__FILE__, __LINE__);
        CheckChunks(first, c);
        // This kind never gives its chunks back: the pool stays reachable with them to the end.
        static auto* kept = new std::vector<MemoryBlockPool2Helper*>;
        kept->push_back(new MemoryBlockPool2Helper(__FILE__, __LINE__, true));
        CheckChunks(*kept->back(), c);
    }
}

TEST(MemoryBlockPool, InternalRefillOnlyWhenEmpty)
{
    MemoryBlockPoolHelper pool(__FILE__, __LINE__);
    pool.setBlockSize(4000);
    void* a = pool.newBlockInternal();
    EXPECT_EQ(3u, pool.free());
    void* b = pool.newBlockInternal();  // not empty: no new chunk
    EXPECT_EQ(2u, pool.free());
    EXPECT_EQ(2u, pool.inUse());
    EXPECT_NE(a, b);
    pool.deleteBlock(a);
    pool.deleteBlock(b);
}

TEST(MemoryBlockPool, DestroyedPoolLeavesBlocksInUseAlone)
{
    auto* pool = new MemoryBlockPoolHelper(__FILE__, __LINE__);
    pool->setBlockSize(64);
    void* kept = pool->newBlock();
    delete pool;
    std::memset(kept, 0x5a, 64);  // still the user's memory (the sanitizer build checks)
    EXPECT_EQ(0x5a, static_cast<unsigned char*>(kept)[63]);
    // The user keeps it to the end, as a pool's users do when the pool goes first.
    gKeptBlock = kept;
}

TEST(MemoryBlockPool, BlockNameIsCutTo31Latin1Characters)
{
    MemoryBlockPoolHelper pool(__FILE__, __LINE__);
    EXPECT_STREQ("", pool.blockName());
    Name name(u"\u00c6bcdefghijklmnopqrstuvwxyz0123456789");
    pool.setBlockName(name);
    EXPECT_EQ(31u, std::strlen(pool.blockName()));
    EXPECT_EQ(static_cast<char>(0xc6), pool.blockName()[0]);
    EXPECT_STREQ("bcdefghijklmnopqrstuvwxyz01234", pool.blockName() + 1);
    pool.setBlockName(Name(u"x\u4e2dy"));
    EXPECT_STREQ("x?y", pool.blockName());
}

TEST(MemoryBlockPool, SecondPoolFlags)
{
    MemoryBlockPool2Helper pool(__FILE__, __LINE__, false);
    EXPECT_FALSE(pool.leaky());
    EXPECT_FALSE(pool.reporting());
    pool.setLeaky(true);
    EXPECT_TRUE(pool.leaky());
}

}  // namespace

namespace {

// Words of the report line of the record (type name, file name) in what log recorded, or none.
std::vector<std::string> Record(const TestLogCapture& log, const std::string& type, const std::string& file)
{
    for (const TestLogCapture::Line& line : log.lines) {
        std::istringstream in(NarrowText(line.message.c_str()));
        std::vector<std::string> words;
        for (std::string w; in >> w;)
            words.push_back(w);
        if (words.size() >= 5 && words[0] == type && words[1] == file)
            return words;
    }
    return {};
}

// The heap's statistics count the blocks that pools have handed out. Tracking is chosen when the
// process store is made, so the variable is set before the child starts.
TEST(MemoryBlockPoolDeathTest, BlocksInUseAreCountedInTheHeapStatistics)
{
    auto child = [] {
        MemoryBlockPool2Helper reporting("/src/PoolReport.cpp", 7, true);
        reporting.setBlockSize(32);
        void* a = reporting.newBlock();
        void* b = reporting.newBlock();
        void* c = reporting.newBlock();
        reporting.deleteBlock(b);
        MemoryBlockPool2Helper silent("/src/PoolSilent.cpp", 8, false);
        silent.setBlockSize(32);
        silent.newBlock();
        MemoryBlockPoolHelper named("/src/PoolNamed.cpp", 9);
        named.setBlockSize(16);
        named.setBlockName(Name(u"TestPoolBlock"));
        void* x = named.newBlock();
        named.newBlock();
        named.deleteBlock(x);

        TestLogCapture log;
        DebuggingNewDump(false);
        const auto pool2 = Record(log, "MemoryBlockPool2", "PoolReport.cpp");
        const auto first = Record(log, "TestPoolBlock", "PoolNamed.cpp");
        bool ok = pool2.size() >= 5 && pool2[2] == "7" && pool2[3] == "2" && pool2[4] == "3" &&
                  first.size() >= 5 && first[2] == "9" && first[3] == "1" &&
                  Record(log, "MemoryBlockPool2", "PoolSilent.cpp").empty();
        if (!ok)
            for (const std::string& line : log.narrowLines())
                std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
        (void)a;
        (void)c;
        std::_Exit(ok ? 0 : 1);
    };
    setenv("ZAMTATRACKDEBUGGINGINFO", "1", 1);
    EXPECT_EXIT(child(), testing::ExitedWithCode(0), "");
    unsetenv("ZAMTATRACKDEBUGGINGINFO");
}

}  // namespace
