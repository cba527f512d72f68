// Released blocks kept per thread and handed out again, on the thread that released them.
#include "Zamta/Heap.h"
#include "Zamta/PlatformStore.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Runs with the runtime heap of the C library and no store on the thread.
class HeapCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previous_ = SetHeapRuntime(nullptr);
        SetDefaultStore(nullptr);
    }
    void TearDown() override
    {
        SetDefaultStore(nullptr);
        SetHeapRuntime(previous_);
    }
    const HeapRuntime* previous_ = nullptr;
};

#if !defined(__SANITIZE_ADDRESS__)
TEST_F(HeapCacheTest, ReleasedBlockServesTheNextRequestOfItsClassWithAFreshHeader)
{
    for (bool withStore : {false, true}) {
        SCOPED_TRACE(withStore ? "process store" : "no store");
        // A new thread starts with an empty cache.
        std::thread worker([&] {
            if (withStore)
                SetDefaultStore(PlatformDefaultStore());
            void* first = opnew(1000);
            opdelete(first);
            // 1,000 and 1,008 bytes share a 16-byte class.
            auto* again = static_cast<char*>(opnew(1008));
            EXPECT_EQ(again, first);
            HeapBlockHeader* header = HeapHeaderOf(again);
            EXPECT_EQ(header->size, 1008u);
            EXPECT_EQ(header->gap, 0u);
            EXPECT_EQ(header->magic, withStore ? HeapMagicStore : HeapMagicPlain);
            EXPECT_EQ(header->owner, withStore ? PlatformDefaultStore() : nullptr);
            std::memset(again, 'x', 1008);
            opdelete(again);
            SetDefaultStore(nullptr);
        });
        worker.join();
    }
}
#endif

TEST_F(HeapCacheTest, BlocksReleasedOnAnotherThreadServeThatThread)
{
    constexpr int Count = 100;
    for (size_t size : {16u, 64u, 1000u, 4096u}) {
        SCOPED_TRACE(size);
        std::vector<unsigned char*> made;
        std::thread maker([&] {
            for (int i = 0; i < Count; ++i) {
                auto* p = static_cast<unsigned char*>(opnew(size));
                std::memset(p, i, size);
                made.push_back(p);
            }
        });
        maker.join();
        std::vector<void*> reused;
        std::thread releaser([&] {
            for (int i = 0; i < Count; ++i) {
                EXPECT_EQ(made[i][0], static_cast<unsigned char>(i));
                EXPECT_EQ(made[i][size - 1], static_cast<unsigned char>(i));
                opdelete(made[i]);
            }
            for (int i = 0; i < Count; ++i) {
                void* p = opnew(size);
                EXPECT_EQ(HeapHeaderOf(p)->size, size);
                EXPECT_EQ(HeapHeaderOf(p)->magic, HeapMagicPlain);
                std::memset(p, 0xAB, size);
                reused.push_back(p);
            }
            for (void* p : reused)
                opdelete(p);
        });
        releaser.join();
    }
}

TEST_F(HeapCacheTest, AlignedBlocksComeBackAligned)
{
    for (size_t alignment : {32u, 64u, 256u}) {
        for (int round = 0; round < 3; ++round) {
            void* p = opnewAligned(200, alignment);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
            EXPECT_GE(HeapHeaderOf(p)->size, 200u);
            std::memset(p, 1, 200);
            opdelete(p);
        }
    }
}

using HeapCacheDeathTest = HeapCacheTest;

TEST_F(HeapCacheDeathTest, SecondReleaseOfAPlainBlockEndsTheProcess)
{
    EXPECT_DEATH(
        {
            void* p = opnew(48);
            opdelete(p);
            opdelete(p);
            // A block kept twice would be handed out twice.
            void* a = opnew(48);
            void* b = opnew(48);
            if (a == b)
                std::fprintf(stderr, "handed out twice\n");
            std::_Exit(0);
        },
        "");
}

}  // namespace
