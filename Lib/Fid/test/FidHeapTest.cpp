// A domain heap's blocks as the address checker of a sanitizer build sees them.
#include "Fid/FidHeap.h"

#include <gtest/gtest.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FID_HEAP_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define FID_HEAP_TEST_ASAN 1
#endif
#ifdef FID_HEAP_TEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

// Memory from one static buffer, moved up as asked.
struct BufferGrowth final : PixFidHeapGrowth
{
    alignas(16) char memory[0x8000];
    uintptr_t brk = reinterpret_cast<uintptr_t>(memory);
    uintptr_t extendHeap(s64 bytes) override
    {
        const uintptr_t end = reinterpret_cast<uintptr_t>(memory) + sizeof memory;
        if (bytes < 0 || brk + static_cast<uintptr_t>(bytes) > end)
            return FidHeapRefused;
        const uintptr_t old = brk;
        brk += static_cast<uintptr_t>(bytes);
        return old;
    }
};

}  // namespace

// The checker marks the cookie of an array of a type with a destructor (the count in front of its
// elements) and keeps the mark when the array is deleted; a heap of our own that hands the memory
// out again hands it out whole, so a string written over the old cookie is no overflow.
TEST(FidHeapTest, ABlockHandedOutAgainCarriesNoMarkOfTheArrayThatLivedThere)
{
#ifndef FID_HEAP_TEST_ASAN
    GTEST_SKIP() << "only the address checker marks memory";
#else
    static BufferGrowth growth;
    FidHeap heap;
    heap.bind(&growth);
    char* first = static_cast<char*>(heap.allocate(64));
    ASSERT_NE(first, nullptr);
    // What the instrumented new[] leaves in the block: eight bytes marked.
    __asan_poison_memory_region(first + 8, 8);
    ASSERT_NE(__asan_address_is_poisoned(first + 8), 0);
    heap.release(first);
    char* again = static_cast<char*>(heap.allocate(64));
    ASSERT_EQ(again, first);
    EXPECT_EQ(__asan_region_is_poisoned(again, FidHeap::usableSize(again)), nullptr);
    heap.release(again);
    heap.unbind();
#endif
}
