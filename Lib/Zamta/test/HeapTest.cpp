/*
 * Exercises the allocation and release functions and inspects the 32-byte header that sits just
 * below the data. The fixture installs a runtime heap that passes requests on to malloc and free
 * but notes in gWatch when one chosen block is given back. The thread's current store decides the
 * owner when a block is made, while the header decides where a release goes. Many tests therefore
 * set a store, allocate, clear the store and then release. A block has to be watched after it is
 * made and before it is released.
 */
#include "HeapTestSupport.h"

#include "ZamtaCore/Heap.h"
#include "Zamta/PlatformStore.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

using namespace heaptest;

namespace {

// Runtime heap that notes what happens to one watched block.
struct Watch
{
    void* block = nullptr;        // start of the watched memory
    u32 magicAtRelease = 0;       // header magic when it was given back
    // Counts the times the watched block was given back, including those where keep left the
    // memory in place.
    int releases = 0;
    bool keep = false;            // leave the memory in place instead of freeing it
    size_t failFrom = ~size_t(0);  // allocations of this size or more fail
};
// Global because the runtime heap consists of plain functions without a context argument. Tests
// that use other threads join them before reading it.
Watch gWatch;

void* WatchAllocate(size_t size)
{
    // With the default limit just a request of the largest size_t value fails, so allocation works
    // normally until a test lowers failFrom.
    return size >= gWatch.failFrom ? nullptr : std::malloc(size);
}

void WatchRelease(void* memory)
{
    // The null check keeps a release of null from being counted while no block is watched, since
    // block is null then too.
    if (memory != nullptr && memory == gWatch.block) {
        // Read before the memory is freed. It takes the start of the memory for the header, which
        // holds when no alignment gap lies in front.
        gWatch.magicAtRelease = static_cast<HeapBlockHeader*>(memory)->magic;
        ++gWatch.releases;
        if (gWatch.keep)
            return;
    }
    std::free(memory);
}

const HeapRuntime kWatchRuntime{WatchAllocate, WatchRelease};

// Installs the watching runtime heap for one test and leaves the thread without a store.
class HeapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gWatch = Watch{};
        // The previous runtime heap is kept so that TearDown can put it back.
        previous_ = SetHeapRuntime(&kWatchRuntime);
        SetDefaultStore(nullptr);
    }
    void TearDown() override
    {
        SetDefaultStore(nullptr);
        // Turns releases on again even if a test that disabled them stopped early.
        SetDebuggingNewEnabled(true);
        SetHeapRuntime(previous_);
    }
    // The start of the memory is watched, not the data, because that is the address the runtime
    // heap gets back.
    void watch(void* data) { gWatch.block = HeapBlockStart(data); }

    // With tracking on, a store block may carry a record, so the test expects a null record only
    // when this is false.
    static bool tracking() { return static_cast<PlatformStore*>(PlatformDefaultStore())->trackDebuggingInfo(); }

    const HeapRuntime* previous_ = nullptr;
};

struct Widget
{
    explicit Widget(int v) : value(v) {}
    int value;
    char pad[20];
};

// An alignment of 64 exceeds that of plain operator new, so new and delete of this type use the
// aligned forms.
struct alignas(64) Wide
{
    double lanes[8];
};

using MakeFn = void* (*)(size_t);

struct FormCase
{
    const char* name;
    MakeFn make;
    // Alignment the form must deliver. Above 16 the header checks become ranges, because the size
    // may be rounded up and a gap may lie in front.
    size_t alignment;
};

const FormCase kForms[] = {
    {"scalar", [](size_t n) { return ::operator new(n); }, 16},
    {"array", [](size_t n) { return ::operator new[](n); }, 16},
    {"nothrow", [](size_t n) { return ::operator new(n, std::nothrow); }, 16},
    {"array nothrow", [](size_t n) { return ::operator new[](n, std::nothrow); }, 16},
    {"aligned 16", [](size_t n) { return ::operator new(n, std::align_val_t{16}); }, 16},
    {"aligned 32", [](size_t n) { return ::operator new(n, std::align_val_t{32}); }, 32},
    {"aligned 64", [](size_t n) { return ::operator new[](n, std::align_val_t{64}); }, 64},
    {"aligned 4096", [](size_t n) { return ::operator new(n, std::align_val_t{4096}, std::nothrow); }, 4096},
    {"zamta_malloc", [](size_t n) { return zamta_malloc(n, __FILE__, __LINE__, "raw", 0); }, 16},
};

}  // namespace

// Every form, with and without a store: the header sits just below the data, names the owner,
// carries the magic and the size, and any block goes back through plain delete.
TEST_F(HeapTest, HeaderOfEveryForm)
{
    for (bool withStore : {false, true}) {
        for (const FormCase& form : kForms) {
            // Size 0 is included because operator new must return a non-null pointer for it as
            // well.
            for (size_t size : {size_t(0), size_t(1), size_t(24), size_t(1000)}) {
                SCOPED_TRACE(std::string(form.name) + (withStore ? " with store" : " plain") + " size " +
                             std::to_string(size));
                SetDefaultStore(withStore ? PlatformDefaultStore() : nullptr);
                void* data = form.make(size);
                // Cleared before the checks, so the delete below runs without a current store and
                // has to find the owner in the header.
                SetDefaultStore(nullptr);
                ASSERT_NE(nullptr, data);
                EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(data) % form.alignment);
                HeapBlockHeader* header = HeapHeaderOf(data);
                EXPECT_EQ(static_cast<void*>(static_cast<char*>(data) - 32), static_cast<void*>(header));
                if (withStore) {
                    EXPECT_EQ(PlatformDefaultStore(), header->owner);
                    EXPECT_EQ(HeapMagicStore, header->magic);
                    if (!tracking()) {
                        EXPECT_EQ(nullptr, header->record);
                    }
                } else {
                    EXPECT_EQ(nullptr, header->owner);
                    EXPECT_EQ(HeapMagicPlain, header->magic);
                    EXPECT_EQ(nullptr, header->record);
                }
                if (form.alignment <= 16) {
                    EXPECT_EQ(size, header->size);
                    EXPECT_EQ(0u, header->gap);
                } else {
                    EXPECT_GE(header->size, size);
                    EXPECT_LE(header->gap, form.alignment);
                }
                EXPECT_LE(HeapBlockStart(data), static_cast<void*>(header));
                // Writes as many bytes as the header states, which may exceed the request, so the
                // stated size must really be usable.
                std::memset(data, 0x5a, header->size);
                // Clears the count of the previous block; the watch then has to be set again for
                // this one.
                gWatch = Watch{};
                watch(data);
                ::operator delete(data);
                EXPECT_EQ(1, gWatch.releases);
                // An over-aligned block may have a gap before its header, and then the word read
                // at the start of the memory would not be its magic.
                if (withStore && form.alignment <= 16) {
                    EXPECT_EQ(HeapMagicReleased, gWatch.magicAtRelease);
                }
            }
        }
    }
}

TEST_F(HeapTest, TaggedNewFormsKeepTheHeader)
{
    SetDefaultStore(PlatformDefaultStore());
    Widget* widget = ZAMTA_NEW(Widget)(7);
    u8* bytes = ZAMTA_NEW_ARRAY(u8, 100);
    Wide* wide = ZAMTA_NEW_LEAKY(Wide);
    // The macro supplies the part up to the type, so the type and its constructor arguments follow
    // it.
    Widget* tagged = ZAMTA_NEW_TAG("Widget tagged", UserNew, false) Widget(9);
    SetDefaultStore(nullptr);

    EXPECT_EQ(7, widget->value);
    EXPECT_EQ(9, tagged->value);
    // Sizes are compared exactly for the blocks of ordinary alignment; for Wide just the address
    // is checked, as its size may be rounded up.
    EXPECT_EQ(sizeof(Widget), HeapHeaderOf(widget)->size);
    EXPECT_EQ(100u, HeapHeaderOf(bytes)->size);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(wide) % 64);
    for (void* data : {static_cast<void*>(widget), static_cast<void*>(bytes), static_cast<void*>(wide),
                       static_cast<void*>(tagged)}) {
        EXPECT_EQ(PlatformDefaultStore(), HeapHeaderOf(data)->owner);
        EXPECT_EQ(HeapMagicStore, HeapHeaderOf(data)->magic);
    }
    // No store is current here, so the deletes rely on the owner word. The array and the
    // over-aligned object go through their own delete forms.
    delete widget;
    delete[] bytes;
    delete wide;
    delete tagged;
}

TEST_F(HeapTest, StandardLibraryAllocationsReachTheProcessStore)
{
    SetDefaultStore(PlatformDefaultStore());
    std::vector<int> numbers(100, 3);
    // Long enough not to fit inside the string object, so the text really is on the heap.
    std::string text(200, 'x');
    // The object shares its block with the control block, so its address is not the start of the
    // data and its header is not inspected; the block just takes part in the release at the end.
    auto shared = std::make_shared<Widget>(4);
    SetDefaultStore(nullptr);

    for (const void* data : {static_cast<const void*>(numbers.data()), static_cast<const void*>(text.data())}) {
        const HeapBlockHeader* header = HeapHeaderOf(const_cast<void*>(data));
        EXPECT_EQ(PlatformDefaultStore(), header->owner);
        EXPECT_EQ(HeapMagicStore, header->magic);
    }
    // 100 ints of 4 bytes make 400; the string needs 200 characters and a terminator, 201.
    EXPECT_EQ(400u, HeapHeaderOf(numbers.data())->size);
    EXPECT_EQ(201u, HeapHeaderOf(text.data())->size);
    // Released on a thread without a store: the owner word routes them back.
}

TEST_F(HeapTest, PlainBlockReleasedOnAThreadWithAStore)
{
    void* data = nullptr;
    std::thread maker([&] {
        SetDefaultStore(nullptr);
        data = opnew(48);
    });
    // The join makes the pointer written by the other thread visible here before it is read.
    maker.join();
    ASSERT_EQ(nullptr, HeapHeaderOf(data)->owner);
    ASSERT_EQ(HeapMagicPlain, HeapHeaderOf(data)->magic);
    watch(data);
    std::thread releaser([&] {
        SetDefaultStore(PlatformDefaultStore());
        opdelete(data);
        SetDefaultStore(nullptr);
    });
    releaser.join();
    EXPECT_EQ(1, gWatch.releases);
    EXPECT_EQ(HeapMagicReleased, gWatch.magicAtRelease);
    // Computes with the old address without reading the released memory: the memory of a plain
    // block starts at its header.
    EXPECT_EQ(static_cast<void*>(static_cast<char*>(data) - 32), gWatch.block);
}

TEST_F(HeapTest, DomainBlockIsRoutedThroughItsOwnerWord)
{
    for (bool withStore : {true, false}) {
        SCOPED_TRACE(withStore ? "thread with the process store" : "thread without store");
        // A new store for each round, so its counters start from zero.
        FakeDomainStore domain;
        void* data = domain.alloc(64, "class InDomain", __FILE__, __LINE__, false);
        std::memset(data, 1, 64);
        SetDefaultStore(withStore ? PlatformDefaultStore() : nullptr);
        // The store of the thread is either the process store or none, yet the block must reach
        // the domain store that made it.
        delete static_cast<char*>(data);
        SetDefaultStore(nullptr);
        EXPECT_EQ(1, domain.released);
        EXPECT_EQ(data, domain.lastReleased);
        EXPECT_EQ(0, domain.foreign);
    }
}

TEST_F(HeapTest, ProcessStoreHandsForeignBlocksToTheirOwner)
{
    FakeDomainStore domain;
    void* data = domain.alloc(8, nullptr, __FILE__, __LINE__, false);
    // Called on a store that does not own the block; it must pass the block on and not release it
    // itself.
    PlatformDefaultStore()->free(data);
    EXPECT_EQ(1, domain.released);
}

TEST_F(HeapTest, ReallocCases)
{
    struct Case
    {
        const char* name;
        size_t from;  // 0: start from null
        size_t to;
    };
    const Case cases[] = {
        {"null pointer allocates", 0, 24},
        {"size 0 releases", 40, 0},
        {"shrink copies the new size", 64, 16},
        {"grow copies the old size", 16, 64},
        {"same size", 32, 32},
    };
    for (bool withStore : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (withStore ? " with store" : " plain"));
            gWatch = Watch{};
            SetDefaultStore(withStore ? PlatformDefaultStore() : nullptr);
            char* old = nullptr;
            if (c.from != 0) {
                old = static_cast<char*>(ZAMTA_MALLOC(c.from));
                for (size_t i = 0; i < c.from; ++i)
                    old[i] = static_cast<char>('a' + i % 26);
                watch(old);
            }
            auto* fresh = static_cast<char*>(ZAMTA_REALLOC(old, c.to));
            SetDefaultStore(nullptr);
            // Nothing was allocated for size 0, so there is no new block to check or free.
            if (c.to == 0) {
                EXPECT_EQ(nullptr, fresh);
                EXPECT_EQ(1, gWatch.releases);
                continue;
            }
            ASSERT_NE(nullptr, fresh);
            EXPECT_EQ(c.to, HeapHeaderOf(fresh)->size);
            EXPECT_EQ(withStore ? PlatformDefaultStore() : nullptr, HeapHeaderOf(fresh)->owner);
            // The smaller of the two sizes: 64 to 16 and 16 to 64 both keep 16 bytes, and a start
            // from null keeps none.
            const size_t kept = c.from < c.to ? c.from : c.to;
            for (size_t i = 0; i < kept; ++i)
                ASSERT_EQ(static_cast<char>('a' + i % 26), fresh[i]) << "byte " << i;
            // The old block is released even when the size stays at 32, so a caller must go on
            // with the returned pointer.
            EXPECT_EQ(c.from != 0 ? 1 : 0, gWatch.releases);
            ZAMTA_FREE(fresh);
        }
    }
}

TEST_F(HeapTest, CallocOverflowGivesNull)
{
    // With a 64-bit size_t the product is (2^63 - 1) x 4 = 2^65 - 4, beyond the range; the next
    // line has the large factor second.
    EXPECT_EQ(nullptr, zamta_calloc(~size_t(0) / 2, 4, __FILE__, __LINE__, nullptr));
    EXPECT_EQ(nullptr, zamta_calloc(3, ~size_t(0) / 2, __FILE__, __LINE__, nullptr));
}

TEST_F(HeapTest, CallocStrdupWcsdup)
{
    auto* zeroes = static_cast<u8*>(ZAMTA_CALLOC(10, 7));
    ASSERT_NE(nullptr, zeroes);
    // 10 x 7 = 70 bytes, the product of count and element size.
    EXPECT_EQ(70u, HeapHeaderOf(zeroes)->size);
    for (int i = 0; i < 70; ++i)
        ASSERT_EQ(0, zeroes[i]);
    ZAMTA_FREE(zeroes);

    char* copy = ZAMTA_STRDUP("hello heap");
    EXPECT_STREQ("hello heap", copy);
    // Ten characters and the terminator.
    EXPECT_EQ(11u, HeapHeaderOf(copy)->size);
    ZAMTA_FREE(copy);

    WChar* wide = ZAMTA_WCSDUP(u"w\u00e9de");
    EXPECT_EQ(std::u16string(u"w\u00e9de"), std::u16string(wide));
    // The escape takes exactly four hex digits, so the text has four units; with the terminator
    // that is 5 x 2 = 10 bytes.
    EXPECT_EQ(10u, HeapHeaderOf(wide)->size);
    ZAMTA_FREE(wide);

    WChar* empty = zamta_wcsdup(u"", __FILE__, __LINE__, "empty", 1);
    EXPECT_EQ(0, empty[0]);
    // An empty text still gets a block of its own, holding the 2-byte terminator.
    EXPECT_EQ(2u, HeapHeaderOf(empty)->size);
    ZAMTA_FREE(empty);
}

TEST_F(HeapTest, DisabledReleasesLeaveBlocksInPlace)
{
    SetDefaultStore(PlatformDefaultStore());
    auto* stored = static_cast<char*>(opnew(32));
    SetDefaultStore(nullptr);
    auto* plain = static_cast<char*>(opnew(32));
    std::memset(stored, 'S', 32);
    std::memset(plain, 'P', 32);
    gWatch.block = HeapBlockStart(stored);

    // From here on opdelete and zamta_free leave a block and its header alone, which is why the
    // same block can be passed to both and read afterwards.
    SetDebuggingNewEnabled(false);
    opdelete(plain);
    SetDefaultStore(PlatformDefaultStore());
    opdelete(stored);
    zamta_free(stored);
    EXPECT_EQ(HeapMagicStore, HeapHeaderOf(stored)->magic);
    EXPECT_EQ(HeapMagicPlain, HeapHeaderOf(plain)->magic);
    EXPECT_EQ('S', stored[31]);
    EXPECT_EQ('P', plain[31]);

    // Straight to the store: only the magic changes, the memory stays.
    PlatformDefaultStore()->free(stored);
    SetDefaultStore(nullptr);
    EXPECT_EQ(HeapMagicReleased, HeapHeaderOf(stored)->magic);
    EXPECT_EQ('S', stored[0]);
    EXPECT_EQ(0, gWatch.releases);

    SetDebuggingNewEnabled(true);
    // The header already says released, so opdelete would leave the block alone; its memory goes
    // straight back to the runtime heap.
    HeapRuntimeRelease(HeapBlockStart(stored));
    // The plain block still carries its plain magic, so the normal release works once releases are
    // enabled again.
    opdelete(plain);
}

TEST_F(HeapTest, ReleasedBlockOnAThreadWithoutStoreIsLeftAlone)
{
    SetDefaultStore(PlatformDefaultStore());
    void* data = opnew(16);
    SetDefaultStore(nullptr);
    gWatch.block = HeapBlockStart(data);
    // Releasing to the store while releases are disabled produces a block marked as released whose
    // memory can still be read.
    SetDebuggingNewEnabled(false);
    PlatformDefaultStore()->free(data);
    SetDebuggingNewEnabled(true);
    opdelete(data);  // magic 0xfeebdead: nothing happens
    EXPECT_EQ(0, gWatch.releases);
    // Gives back the memory that both releases above left in place.
    HeapRuntimeRelease(HeapBlockStart(data));
}

using HeapDeathTest = HeapTest;

TEST_F(HeapDeathTest, SecondReleaseOfAStoreBlockRaisesAnAccessFault)
{
    void* data = PlatformDefaultStore()->alloc(40, "class Twice", __FILE__, __LINE__, false);
    gWatch.block = HeapBlockStart(data);
    gWatch.keep = true;  // the memory stays readable, so only the header check can stop the second release
    // The two releases happen in a child process, so the block and the counters of this process
    // are untouched. If the second release went unnoticed, the child would exit normally and the
    // expected signal would be missing.
    EXPECT_EXIT(
        {
            PlatformDefaultStore()->free(data);
            PlatformDefaultStore()->free(data);
            std::fprintf(stderr, "released %d times\n", gWatch.releases);
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    gWatch.keep = false;
    // The first release in this process, with keep off so that the memory is really freed.
    PlatformDefaultStore()->free(data);
    EXPECT_EQ(1, gWatch.releases);
}

TEST_F(HeapDeathTest, PlainAllocationFailureAbortsWithAMessage)
{
    // The limit is lowered in the child process alone. A request for 5000 bytes exceeds it, the
    // runtime heap returns null, and the message must name the size the caller asked for, without
    // the header.
    EXPECT_DEATH(
        {
            gWatch.failFrom = 1000;
            opnew(5000);
        },
        "out of memory allocating 5000 bytes without a store");
}
