// Released blocks kept per thread and handed out again, on the thread that released them.
#include "Os/OsHeapSupport.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/HeapInternal.h"
#include "Zamta/PlatformStore.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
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

#ifndef ZAMTA_ADDRESS_SANITIZER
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

// Blocks made on one thread and released on another, plain or of the process store: the releasing
// thread reuses them, each with a fresh header of its form.
TEST_F(HeapCacheTest, BlocksReleasedOnAnotherThreadServeThatThread)
{
    constexpr int Count = 100;
    for (bool withStore : {false, true}) {
        PixStore* const store = withStore ? PlatformDefaultStore() : nullptr;
        for (size_t size : {16u, 64u, 1000u, 4096u}) {
            SCOPED_TRACE(std::string(withStore ? "process store, " : "no store, ") + std::to_string(size));
            std::vector<unsigned char*> made;
            made.reserve(Count);
            std::thread maker([&] {
                SetDefaultStore(store);
                for (int i = 0; i < Count; ++i) {
                    auto* p = static_cast<unsigned char*>(opnew(size));
                    std::memset(p, i, size);
                    made.push_back(p);
                }
                SetDefaultStore(nullptr);
            });
            maker.join();
            std::thread releaser([&] {
                std::vector<void*> starts;
                std::vector<void*> reused;
                starts.reserve(Count);
                reused.reserve(Count);
                SetDefaultStore(store);
                for (int i = 0; i < Count; ++i) {
                    EXPECT_EQ(HeapHeaderOf(made[i])->owner, store);
                    EXPECT_EQ(made[i][0], static_cast<unsigned char>(i));
                    EXPECT_EQ(made[i][size - 1], static_cast<unsigned char>(i));
                    starts.push_back(HeapBlockStart(made[i]));
                    opdelete(made[i]);
                }
#ifndef ZAMTA_ADDRESS_SANITIZER
                // Blocks kept in the cache carry the released magic there.
                for (int i = 0; i < 32; ++i)
                    EXPECT_EQ(HeapHeaderOf(made[i])->magic, HeapMagicReleased) << i;
#endif
                for (int i = 0; i < Count; ++i) {
                    void* p = opnew(size);
                    EXPECT_EQ(HeapHeaderOf(p)->owner, store);
                    EXPECT_EQ(HeapHeaderOf(p)->magic, withStore ? HeapMagicStore : HeapMagicPlain);
                    EXPECT_EQ(HeapHeaderOf(p)->record, nullptr);
                    EXPECT_EQ(HeapHeaderOf(p)->size, size);
                    std::memset(p, 0xAB, size);
                    reused.push_back(p);
                }
#ifndef ZAMTA_ADDRESS_SANITIZER
                // The cache keeps the first 32 blocks of a class released: those come back, the
                // most recent first.
                for (int i = 0; i < 32; ++i)
                    EXPECT_EQ(HeapBlockStart(reused[i]), starts[31 - i]) << i;
#endif
                for (void* p : reused)
                    opdelete(p);
                SetDefaultStore(nullptr);
            });
            releaser.join();
        }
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

#ifndef ZAMTA_ADDRESS_SANITIZER
// A runtime heap of the C library's own functions, installed for a moment by some cases below.
const HeapRuntime kMallocRuntime{[](size_t size) { return std::malloc(size); }, [](void* memory) { std::free(memory); }};

// How a block of the case is made; the block is then released with opdelete on the same thread.
struct MadeBlockCase
{
    const char* name;
    bool withStore;  // the thread's current store is the process store
    std::function<void*(size_t)> make;
};

const MadeBlockCase kMadeBlocks[] = {
    {"plain", false, [](size_t n) { return opnew(n); }},
    {"process store", true, [](size_t n) { return opnew(n); }},
    // Domain code asks the process store directly for blocks of ended domains.
    {"process store's own alloc", true,
     [](size_t n) { return PlatformDefaultStore()->alloc(n, "Direct", __FILE__, __LINE__, false); }},
    {"plain, made under a runtime heap since removed", false,
     [](size_t n) {
         const HeapRuntime* previous = SetHeapRuntime(&kMallocRuntime);
         void* data = opnew(n);
         SetHeapRuntime(previous);
         return data;
     }},
    {"aligned", true, [](size_t n) { return opnewAligned(n, 64); }},
};

// A released block goes to the class its header names; whoever takes it next may ask for the
// largest request of that class, so the memory behind it must hold that much.
TEST_F(HeapCacheTest, EveryReleasedBlockHoldsTheLargestRequestOfItsClass)
{
    for (const MadeBlockCase& c : kMadeBlocks) {
        for (size_t size : {1u, 17u, 40u, 49u, 1000u, 1009u, 4095u}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(size) + " bytes");
            std::thread worker([&] {
                if (c.withStore)
                    SetDefaultStore(PlatformDefaultStore());
                void* first = c.make(size);
                const HeapBlockHeader* header = HeapHeaderOf(first);
                const size_t largest = HeapBlockBytes(header->size + header->gap) - HeapHeaderSize;
                void* start = HeapBlockStart(first);
                opdelete(first);
                void* again = opnew(largest);
                EXPECT_EQ(HeapBlockStart(again), start);
                EXPECT_GE(OsMallocBlockSize(HeapBlockStart(again)), largest + HeapHeaderSize);
                std::memset(again, 'y', largest);
                opdelete(again);
                SetDefaultStore(nullptr);
            });
            worker.join();
        }
    }
}
#endif

using HeapCacheDeathTest = HeapCacheTest;

// Releases a block twice, then takes two blocks of its class: a block kept twice would be handed
// out twice. Reaching the end means the second release went unnoticed.
void ReleaseTwiceThenTakeTwo()
{
    void* p = opnew(48);
    opdelete(p);
    opdelete(p);
    void* a = opnew(48);
    void* b = opnew(48);
    if (a == b)
        std::fprintf(stderr, "handed out twice\n");
    std::_Exit(0);
}

TEST_F(HeapCacheDeathTest, SecondReleaseOfAProcessStoreBlockEndsTheProcess)
{
    EXPECT_DEATH(
        {
            SetDefaultStore(PlatformDefaultStore());
            ReleaseTwiceThenTakeTwo();
        },
        "");
}

TEST_F(HeapCacheDeathTest, SecondReleaseOfAPlainBlockEndsTheProcess)
{
    EXPECT_DEATH(ReleaseTwiceThenTakeTwo(), "");
}

}  // namespace
